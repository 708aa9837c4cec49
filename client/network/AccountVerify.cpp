// Account checks through the account-verification library, directly or through the local relay listener.
#include "AccountVerify.h"

#include "NetConfig.h"
#include "ServerList.h"
#include "TNormalClnt.h"
#include "foundation/SettingDefaults.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/Socket.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <thread>

namespace {

// Guards g_lib, g_tried and g_folder; it is held for a look-up, not while a library function runs.
std::mutex g_libMutex;
void* g_lib = nullptr;
// Stays set after a failed load too, so a library installed while the program runs is not picked
// up until ResetForTest clears this.
bool g_tried = false;
std::string g_folder;
// Atomic because the listener thread reads it while another thread may set it. RunAccountCheck
// also bounds its exchange with the account server by it.
std::atomic<int> g_acceptTimeoutMs{10000};

// Ends a listener run with a line or an error code; error is ignored when a line is given. A port
// already in the record stays there, so a late failure leaves both port and error set.
void Finish(RelayShared* shared, int error, const char* line) {
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (line) {
        std::memcpy(shared->record.line, line, std::min<size_t>(std::strlen(line), 126));
        shared->record.ready = 1;
    } else {
        shared->record.error = error;
    }
    shared->changed.notify_all();
}

// Indexed by listener code. Code 3 has wording without a number, so the printed numbers lag after
// it: code 4 prints (3) and code 6 prints (5).
const char* const kLoginTexts[] = {
    "",
    "网络初始化失败(1)，无法登录服务器。  ",
    "网络初始化失败(2)，无法登录服务器。  ",
    "网络错误，没有可用的端口。无法登录服务器。  ",
    "网络初始化失败(3)，无法登录服务器。  ",
    "网络初始化失败(4)，无法登录服务器。  ",
    "网络初始化失败(5)，无法登录服务器。  ",
};
const char* const kChangeTexts[] = {
    "",
    "网络初始化失败(1)，无法修改密码。  ",
    "网络初始化失败(2)，无法修改密码。  ",
    "网络错误，没有可用的端口。无法修改密码。  ",
    "网络初始化失败(3)，无法修改密码。  ",
    "网络初始化失败(4)，无法修改密码。  ",
    "网络初始化失败(5)，无法修改密码。  ",
};

// Route failures 6 (no socket) to 9 (no complete reply) come after the listener's six.
int RouteCode(int n) {
    // The offset keeps route failure 6 apart from listener code 6: it travels as 106 and prints
    // (6), the number after the listener's last (5).
    return 100 + n;
}

AccountOutcome Fail(AccountAction action, int code) {
    AccountOutcome o;
    o.code = -1;
    o.failure = RelayFailureText(action, code);
    return o;
}

int CallLibrary(AccountAction action, char* message, const std::string& user, const std::string& password,
                const std::string& newPassword, const char* host, int port) {
    // At most 31 bytes go into each zeroed 32-byte array, so a terminator remains; a longer name
    // or password is cut without notice.
    char u[32] = {}, p[32] = {}, n[32] = {};
    std::memcpy(u, user.data(), std::min<size_t>(user.size(), 31));
    std::memcpy(p, password.data(), std::min<size_t>(password.size(), 31));
    std::memcpy(n, newPassword.data(), std::min<size_t>(newPassword.size(), 31));
    int r = action == AccountAction::Verify ? AccountLibrary::Verify()(message, u, p, host, port, 8)
                                            : AccountLibrary::Modify()(message, u, p, n, host, port, 8);
    WipeSecret(p, sizeof(p));
    WipeSecret(n, sizeof(n));
    message[511] = 0;
    return r;
}

} // namespace

bool AccountLibrary::Load() {
    std::lock_guard<std::mutex> lock(g_libMutex);
    if (g_lib) return true;
    if (g_tried) return false;
    g_tried = true;
    std::string folder = g_folder.empty() ? plat::ExecutableFolder() : g_folder;
    std::string path = plat::JoinPath(folder, kAccountLibraryFile);
    if (!plat::FileExists(path)) return false;
    g_lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return g_lib != nullptr;
}

bool AccountLibrary::Loaded() {
    std::lock_guard<std::mutex> lock(g_libMutex);
    return g_lib != nullptr;
}

RVVerifyAccountFn AccountLibrary::Verify() {
    std::lock_guard<std::mutex> lock(g_libMutex);
    return g_lib ? reinterpret_cast<RVVerifyAccountFn>(::dlsym(g_lib, "RVVerifyAccount")) : nullptr;
}

RVModifyAccountPWFn AccountLibrary::Modify() {
    std::lock_guard<std::mutex> lock(g_libMutex);
    return g_lib ? reinterpret_cast<RVModifyAccountPWFn>(::dlsym(g_lib, "RVModifyAccountPW")) : nullptr;
}

// Closing the library invalidates the function pointers handed out by Verify and Modify, so no
// account check may be running. Clearing g_tried lets the next Load look again, in the program
// folder when folder is empty.
void AccountLibrary::ResetForTest(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_libMutex);
    if (g_lib) ::dlclose(g_lib);
    g_lib = nullptr;
    g_tried = false;
    g_folder = folder;
}

void SetRelayAcceptTimeout(int ms) {
    g_acceptTimeoutMs = ms;
}

void RelayListenProc(RelayShared* shared) {
    plat::SocketHandle s = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_STREAM, 0);
    if (s == plat::kInvalidSocket) return Finish(shared, 2, nullptr);
    uint32_t loopback = 0;
    plat::ParseDottedIPv4("127.0.0.1", &loopback);
    int port = 800;
    // A failed bind, whatever its reason, moves on to the next port. The counter is an int so that
    // it can reach 65536 and end the loop; a uint16_t would wrap to 0.
    while (port <= 65535 && !plat::SockBind(s, loopback, static_cast<uint16_t>(port)))
        ++port;
    if (port > 65535) {
        plat::SockClose(s);
        return Finish(shared, 3, nullptr);
    }
    if (!plat::SockListen(s, 5)) {
        plat::SockClose(s);
        return Finish(shared, 4, nullptr);
    }
    {
        // The port is published only once the socket listens, so the library's connect cannot come
        // too early.
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->record.port = port;
        shared->changed.notify_all();
    }
    // Only a program on this machine may hand us its line, and only for a bounded time.
    plat::SockSetTimeouts(s, g_acceptTimeoutMs.load(), 0);
    // The socket time-out bounds one accept; the deadline also stops a run of refused peers from
    // renewing that wait without end.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_acceptTimeoutMs.load());
    plat::SocketHandle c = plat::kInvalidSocket;
    while (std::chrono::steady_clock::now() < deadline) {
        uint32_t peer = 0;
        c = plat::SockAccept(s, &peer, nullptr);
        if (c == plat::kInvalidSocket) break;
        if ((peer & 0xFF) == 127) break; // network order: first byte is the first octet
        plat::SockClose(c);
        c = plat::kInvalidSocket;
    }
    plat::SockClose(s);
    if (c == plat::kInvalidSocket) return Finish(shared, 5, nullptr);
    plat::SockSetTimeouts(c, g_acceptTimeoutMs.load(), 0);
    char line[127] = {};
    int n = 0;
    // TCP may deliver the line in pieces, so reading goes on until the newline. Stopping at 126
    // bytes keeps the last element for the terminator; 126 bytes without a closing newline end as
    // error 6.
    while (n < 126) {
        int r = plat::SockRecv(c, line + n, 126 - n);
        if (r <= 0) break;
        n += r;
        if (line[n - 1] == '\n') break;
    }
    plat::SockClose(c);
    if (n == 0 || line[n - 1] != '\n') return Finish(shared, 6, nullptr);
    line[n] = 0;
    Finish(shared, 0, line);
}

std::string RelayFailureText(AccountAction action, int code) {
    bool login = action == AccountAction::Verify;
    if (code >= 1 && code <= 6) return login ? kLoginTexts[code] : kChangeTexts[code];
    int n = code - 100;
    char buf[96];
    std::snprintf(buf, sizeof(buf),
                  login ? "网络初始化失败(%d)，无法登录服务器。  " : "网络初始化失败(%d)，无法修改密码。  ",
                  n);
    return buf;
}

AccountOutcome RunAccountCheck(AccountAction action, const std::string& user, const std::string& password,
                               const std::string& newPassword) {
    const std::string userIni = NetUserServerIni(), serverIni = NetServerIni();
    int useProxy = ReadSetting(kUseProxy, userIni);
    int relayWanted = ReadSetting(kUseRelay, userIni);
    std::string gc = ReadSetting(kRelayHost, serverIni);
    int gcPort = ReadSetting(kRelayPort, serverIni);
    std::string loginHost = plat::IniReadString("Server", "LoginServer", "", serverIni).substr(0, 15);
    int loginPort = plat::IniReadInt("Server", "LoginPort", 0, serverIni);
    bool viaRelay = relayWanted && !gc.empty() && gcPort != 0;
    AccountOutcome out;
    char message[512] = {};
    if (!useProxy && !viaRelay) {
        out.code = CallLibrary(action, message, user, password, newPassword, loginHost.c_str(), loginPort);
        out.message = message;
        return out;
    }
    RelayShared shared;
    std::thread listener(RelayListenProc, &shared);
    int port = 0, error = 0;
    {
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.changed.wait(lock, [&] { return shared.record.port || shared.record.error; });
        port = shared.record.port;
        error = shared.record.error;
    }
    if (error) {
        // The thread uses shared, and destroying a std::thread that was not joined ends the
        // program, so each path joins before it returns.
        listener.join();
        return Fail(action, error);
    }
    // The library is pointed at the listener, which captures its request line. Its result is not
    // the verdict on this path and is dropped; the server's reply overwrites message below.
    CallLibrary(action, message, user, password, newPassword, "127.0.0.1", port);
    listener.join();
    std::string line;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        // The listener may have failed after giving its port, for instance with error 5 when
        // nobody connected in time.
        if (shared.record.error) return Fail(action, shared.record.error);
        line = shared.record.line;
    }
    // A client of its own that only opens the link: the logged-in client's market rights stay as they are.
    TNormalClnt client{TNormalClnt::LinkOpenerOnly{}};
    if (!client.Create()) return Fail(action, RouteCode(6));
    // OpenLink goes through the proxy or the relay server itself when they are configured.
    if (client.OpenLink(loginHost.c_str(), static_cast<uint16_t>(loginPort), nullptr) != LINK_OK)
        return Fail(action, RouteCode(7));
    if (client.Send(line.data(), static_cast<int32_t>(line.size())) != static_cast<int32_t>(line.size()))
        return Fail(action, RouteCode(8));
    plat::SockSetTimeouts(client.GetSocket(), g_acceptTimeoutMs.load(), g_acceptTimeoutMs.load());
    int n = 0;
    // Each pass adds at least one byte or returns, so n - 1 is a valid index after the loop. The
    // limit of 511 leaves room for the terminator.
    while (n < 511) {
        int r = client.Recv(message + n, 511 - n);
        if (r <= 0) return Fail(action, RouteCode(9));
        n += r;
        if (message[n - 1] == '\n') break;
    }
    if (message[n - 1] != '\n') return Fail(action, RouteCode(9));
    message[n] = 0;
    client.Close();
    char field[512];
    const char* rest = NextPipeField(message, field, sizeof(field));
    // The first field is passed over; the second gives the code and the third the message.
    rest = NextPipeField(rest, field, sizeof(field));
    out.code = std::atoi(field);
    NextPipeField(rest, field, sizeof(field));
    out.message = field;
    return out;
}
