// The login and re-login threads, the two global quote clients they fill, and the steps of a login.
#pragma once

#include "TNormalClnt.h"
#include "foundation/MyThread.h"
#include "platform/Types.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class TDataIO;
class TRealDataClnt;

// The push link as the login needs it; the push client implements it.
class PushLink {
public:
    virtual ~PushLink() = default;
    virtual bool ConnectAndLogin(const char* user, const char* password) = 0;
    // The two halves of ConnectAndLogin: Open connects and logs in on any thread, StartReceiving (the UI
    // thread) then lets what the server sends in.
    virtual bool Open(const char* user, const char* password) { return ConnectAndLogin(user, password); }
    virtual bool StartReceiving() { return Connected(); }
    virtual void CloseSocket() = 0;
    // Another thread's cancel: the link's blocking calls fail at once; the thread that opens it closes it.
    virtual void CutSocket() { CloseSocket(); }
    virtual bool Connected() const = 0;
    virtual TRealDataClnt* Client() { return nullptr; }

    // The login's attempt to open the link: none made, open, or failed.
    enum class LoginOpen { None, Open, Failed };
    LoginOpen OpenedByLogin() const { return openedByLogin_; }
    void SetOpenedByLogin(LoginOpen v) { openedByLogin_ = v; }

private:
    LoginOpen openedByLogin_ = LoginOpen::None;
};

// The global clients. The UI thread reads them without a lock; each is replaced by one atomic store.
TNormalClnt* InfoClient();
PushLink* PushClient();
void SetInfoClient(TNormalClnt* c); // does not delete the old one
void SetPushClient(PushLink* c);
void DeleteInfoClient(); // closes, deletes and clears
void DeletePushClient();
// Both links up; while the program has no push client (no factory), the info link alone.
bool LinksUp();
// bit 0 the info client exists, bit 1 the push client exists.
int GetLinkState();
// Cuts the sockets of both global clients (ESock::Cut), so that a blocking call on them fails at once; the
// thread that drives them closes them.
void CutClientSockets();

// The credentials the login used (16 bytes each), for the push login and the re-login.
struct FrameCredentials {
    char user[16];
    char password[16];
};
FrameCredentials& Credentials();
// Reads <user>SERVER.INI [Server] UserName and Password (sealed values opened) into Credentials().
void LoadCredentials();
// UI thread, once the login is done: the push link up and receiving. A link the login opened starts
// receiving, one whose opening failed stays down, one the login did not try is connected here.
bool StartPushLink(PushLink& push);

// What a login does beyond the info client's own login; replaceable by the program and by tests.
struct LoginSteps {
    std::function<std::unique_ptr<TNormalClnt>()> makeInfoClient;
    std::function<std::unique_ptr<PushLink>()> makePushClient; // empty: the program has no push link
    // 0 up to date, 1 needs an update, 2 the updater could not start.
    std::function<int(TNormalClnt&, plat::WndHandle)> versionCheck;
    // 0 when the configuration files are current.
    std::function<int(TNormalClnt&, plat::WndHandle)> downloadConfig;
    std::function<int(TNormalClnt&)> requestMarketStatus;
    // Loads the markets (posting WM_MARKET_LOADED per market) and initialises the data centres.
    std::function<bool(plat::WndHandle)> loadMarkets;
    // The user confirmed a quote server of this carrier network (the login window, before the login).
    std::function<void(int network)> serverChosen;
};
LoginSteps& Steps();
// Frees the markets the login loaded (at exit, before the market table goes).
void ReleaseLoginData();

int LoginInfoClient(plat::WndHandle window, bool reconnect);
bool CreateDataClients(plat::WndHandle window, bool reconnect);

class LoginThread : public MyThread {
public:
    LoginThread(plat::WndHandle window, bool reconnect) : window_(window), reconnect_(reconnect) {}
    ~LoginThread() override;
    void Run() override;
    void Cancel();

private:
    plat::WndHandle window_;
    bool reconnect_;
};

// One re-login attempt: builds fresh clients in its own slots; the UI thread takes them over with
// TakeClients when WM_RELOGIN_DONE arrives, so the globals change only on the UI thread.
// The re-login of the links that are missing: the info link, the push link or both. A link that is
// still up is left as it is (its server keeps its session and its subscriptions).
class ReLoginThread : public MyThread {
public:
    explicit ReLoginThread(plat::WndHandle frame, bool info = true, bool push = true)
        : frame_(frame), makeInfo_(info), makePush_(push) {}
    ~ReLoginThread() override;
    void Run() override;
    // Closes the sockets of the clients under construction (under the mutex), then waits.
    void Stop() override;
    // UI thread: moves the finished clients into the globals (a new info client to asynchronous work).
    // False when nothing was finished (a stop came first) or a link kept meanwhile went, so that the
    // links are not all up.
    bool TakeClients();

private:
    int Relogin();

    plat::WndHandle frame_;
    bool makeInfo_, makePush_;
    MyMutex mutex_;
    std::unique_ptr<TNormalClnt> info_;
    std::unique_ptr<PushLink> push_;
    bool done_ = false;
};
