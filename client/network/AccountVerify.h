// The account-verification library (loaded at run time from the program folder when installed), the
// local relay listener that carries its request through a proxy or relay, and the account checks of the
// login and of the password change built on them.
#pragma once

#include "LoginRecords.h"

#include <condition_variable>
#include <mutex>
#include <string>

using RVVerifyAccountFn = int (*)(char* message, const char* user, const char* password, const char* host,
                                  int port, int flags);
using RVModifyAccountPWFn = int (*)(char* message, const char* user, const char* oldPassword,
                                    const char* newPassword, const char* host, int port, int flags);

// File name of the library in the program folder.
inline constexpr const char* kAccountLibraryFile = "RVAccountDll.so";

class AccountLibrary {
public:
    // Loads the library once; false when it is not installed.
    static bool Load();
    static bool Loaded();
    static RVVerifyAccountFn Verify();   // null when the export is missing
    static RVModifyAccountPWFn Modify(); // null when the export is missing
    // Tests point the look-up at another folder and drop what was loaded.
    static void ResetForTest(const std::string& folder);
};

// The listener's accept waits at most this long (the library connects at once or not at all); 10 s.
void SetRelayAcceptTimeout(int ms);

// Listens on 127.0.0.1 (first free port from 800 up), accepts one loopback peer and captures one line.
// Error codes 1-6 as the login reports them. Fills the record for a polling UI thread: port first, ready
// last.
struct RelayShared {
    std::mutex mutex;
    std::condition_variable changed;
    RelayCapture record{};
};
void RelayListenProc(RelayShared* shared);

// Outcome of an account check or a password change by the library.
struct AccountOutcome {
    int code = 0;        // <0 refused, 0 accepted, >0 accepted with a notice
    std::string message; // GBK text of the library or the account server
    std::string failure; // UTF-8 text of a local failure (then code is -1 and message empty)
};

enum class AccountAction { Verify, ChangePassword };

// Runs the library call, directly or through the relay listener when the proxy or the relay is in use;
// reads the route from <user>SERVER.INI [ProxyServer] and .\Server.ini [Server].
AccountOutcome RunAccountCheck(AccountAction action, const std::string& user, const std::string& password,
                               const std::string& newPassword);

// The failure texts of the two actions for listener errors 1-6 and route failures 6-9.
std::string RelayFailureText(AccountAction action, int code);
