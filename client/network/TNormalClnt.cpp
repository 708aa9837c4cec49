// TNormalClnt: link set-up through proxies and the relay, the login exchange, request frames and
// the asynchronous info link.
#include "TNormalClnt.h"

#include "Base64.h"
#include "InfoFiles.h"
#include "NetConfig.h"
#include "RequestQueue.h"
#include "ServerList.h"
#include "foundation/SettingDefaults.h"
#include "platform/Clock.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace {

constexpr int kMaxHostLen = 253;
constexpr char kRelayRequest[] = "CONNECT 127.0.0.1:80 HTTP/1.0\r\nUser-Agent: Xemo/1.0\r\n\r\n";
// OpenLink sends the request with the literal length 55, without the terminating zero; this check
// ties that number to the text.
static_assert(sizeof(kRelayRequest) - 1 == 55);

// The Put helpers write at p and move it on, so the length of a body is the distance p has
// travelled. They check no room: the caller's buffer must hold the whole body.
void Put8(uint8_t*& p, uint32_t v) {
    *p++ = static_cast<uint8_t>(v);
}
// memcpy because p may be unaligned; the bytes go out in the machine's own order.
void Put16(uint8_t*& p, uint32_t v) {
    uint16_t x = static_cast<uint16_t>(v);
    std::memcpy(p, &x, 2);
    p += 2;
}
void Put32(uint8_t*& p, uint32_t v) {
    std::memcpy(p, &v, 4);
    p += 4;
}
// Fills exactly width bytes: at most width - 1 of text, then zeros, so the field stays terminated
// and what follows keeps its offset.
void PutText(uint8_t*& p, const char* s, size_t width) {
    std::memset(p, 0, width);
    size_t n = strnlen(s, width - 1);
    std::memcpy(p, s, n);
    p += width;
}
void PutZeros(uint8_t*& p, size_t n) {
    std::memset(p, 0, n);
    p += n;
}

// The cut to maxLen bytes is what lets callers copy the text into fixed buffers and fields.
std::string ReadText(const char* section, const char* key, const std::string& file, size_t maxLen) {
    std::string v = plat::IniReadString(section, key, "", file);
    if (v.size() > maxLen) v.resize(maxLen);
    return v;
}

std::string ReadText(const TextSetting& setting, const std::string& file, size_t maxLen) {
    std::string v = ReadSetting(setting, file);
    if (v.size() > maxLen) v.resize(maxLen);
    return v;
}

// The first bytes of a file, or false when it cannot be read or is shorter.
bool ReadFilePrefix(const std::string& path, uint8_t* out, size_t n) {
    std::string data;
    if (!plat::ReadWholeFile(plat::ResolvePath(path), &data) || data.size() < n) return false;
    std::memcpy(out, data.data(), n);
    return true;
}

void PostTo(plat::WndHandle wnd, uint32_t msg, plat::WParam w) {
    if (wnd) plat::PostMessage(wnd, msg, w, 0);
}

// Searches by length and not by terminator, since an answer from the network may contain zero
// bytes.
bool ContainsText(const char* hay, int len, const char* needle) {
    return std::search(hay, hay + len, needle, needle + std::strlen(needle)) != hay + len;
}

// A steady clock, so setting the system time neither shortens nor stretches a deadline.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Zero or a negative setting falls back to the default, so the setting cannot switch the timeout
// off.
int ReadReplyTimeoutMs() {
    int ms = plat::IniReadInt("Option", "ReplyTimeout", kDefaultReplyTimeoutMs, NetServerIni());
    return ms > 0 ? ms : kDefaultReplyTimeoutMs;
}

int ReadLinkSilenceMs() {
    int ms = plat::IniReadInt("Option", "LinkSilence", kDefaultLinkSilenceMs, NetServerIni());
    return ms > 0 ? ms : kDefaultLinkSilenceMs;
}

namespace {
// The servers that have answered a heartbeat are remembered for the life of the process, across
// clients, so a new link to one of them can expect answers from the start. The mutex guards the
// set against clients on different threads.
std::mutex g_answeringMutex;
std::set<std::string>& AnsweringServers() {
    static std::set<std::string> servers;
    return servers;
}
} // namespace

// server is the "address:port" text that ConnectAndLogin puts in server_; both functions must be
// given the same form.
void NoteHeartbeatAnswered(const std::string& server) {
    std::lock_guard<std::mutex> lock(g_answeringMutex);
    AnsweringServers().insert(server);
}

bool AnsweredHeartbeatBefore(const std::string& server) {
    std::lock_guard<std::mutex> lock(g_answeringMutex);
    return AnsweringServers().count(server) != 0;
}

// One record for the whole process, zeroed on first use and filled by TakeOverLoginRecord. No lock
// is taken here.
InfoLoginShared& InfoLogin() {
    static InfoLoginShared shared{};
    return shared;
}

// A client's construction leaves the shared rights alone: a client built for a check of its own (the
// speed test, the account check) runs beside the logged-in one; the login replaces them.
TNormalClnt::TNormalClnt() : lzw_(new (std::nothrow) LCompressLite()) {}

// A link opener gets no decompressor, so DecodeBody refuses compressed bodies. It reads the reply
// timeout itself because it may open a link without going through ConnectAndLogin, and its close
// posts no WM_LINK_STATE.
TNormalClnt::TNormalClnt(LinkOpenerOnly) : replyTimeoutMs_(ReadReplyTimeoutMs()), linkOpenerOnly_(true) {}

TNormalClnt::~TNormalClnt() {
    // Closes a link that is still open, with the notice to the main frame that goes with it; on a
    // closed client it does nothing.
    OnClose(0);
    if (!sortFile_.empty()) std::remove(sortFile_.c_str());
    lzw_.reset();
    EnableSocketLock();
    // A request not yet sent, possibly a login with its password, may still be in the buffer.
    WipeSecret(sendBuffer_, sizeof(sendBuffer_));
}

void TNormalClnt::SetError(const char* utf8) {
    std::string gbk = plat::Utf8ToGbk(utf8);
    plat::GbkCopy(errorText_, sizeof(errorText_), gbk);
}

// Text from a server need not be terminated, so the search for its end is bounded by maxLen as
// well as by the size of errorText_.
void TNormalClnt::SetErrorGbk(const char* gbk, size_t maxLen) {
    size_t n = strnlen(gbk, std::min(maxLen, sizeof(errorText_) - 1));
    plat::GbkCopy(errorText_, sizeof(errorText_), std::string_view(gbk, n));
}

// Opens the link, falls back on the stored DirectIP when a host name cannot be connected, logs in
// through any redirects, then publishes the record and saves the address. Every failure return
// leaves the socket closed and gives a LINK_ code; notify receives the progress messages.
int TNormalClnt::ConnectAndLogin(plat::WndHandle notify) {
    // A new login holds no rights until its server grants them.
    ClearAccountRights();
    if (!Create()) {
        SetError("网络初始化失败。");
        ESock::Close();
        return LINK_NO_SOCKET;
    }
    const std::string ini = NetServerIni();
    replyTimeoutMs_ = ReadReplyTimeoutMs();
    // However the server paces its packets, the login and its downloads end by this time.
    int deadlineMs = plat::IniReadInt("Option", "LoginDeadline", kDefaultLoginDeadlineMs, ini);
    if (deadlineMs <= 0) deadlineMs = kDefaultLoginDeadlineMs;
    // Stays set after this method returns, so that the downloads read with ReadReply count against
    // it too; StartAsync clears it.
    loginDeadline_ = SteadyMs() + deadlineMs;
    downloadedBytes_ = 0;
    configFilesAsked_ = 0;
    configBytes_ = 0;
    SetStep("登录");
    std::string address = ReadText("Server", "Address", ini, kMaxHostLen);
    uint16_t port = static_cast<uint16_t>(ReadSetting(kInfoServerPort, ini));
    PostTo(notify, WM_LOGIN_CONNECTING, 0);
    const auto& args = NetCommandLine();
    // "/d" followed by an address on the command line overrides the configured one, while "0" in
    // its place keeps the configured one.
    if (args.size() >= 2 && args[0].rfind("/d", 0) == 0 && args[1] != "0")
        address = args[1].substr(0, kMaxHostLen);

    server_ = address + ":" + std::to_string(port);
    LOGINRECORD record{};
    uint32_t resolved = 0;
    bool viaDirectIP = false;
    int result = OpenLink(address.c_str(), port, &resolved);
    // A proxy's refusal has other codes and is not retried. The second attempt is for a configured
    // host name, where an address from an earlier login may still connect.
    if (result == LINK_FAILED) {
        std::string directIP = ReadText("Server", "DirectIP", ini, 63);
        if (!directIP.empty() && directIP != address && !plat::ParseDottedIPv4(address.c_str(), nullptr)) {
            PostTo(notify, WM_LOGIN_CONNECTING, 1);
            // The failed attempt's socket is given up; the second attempt starts from a fresh one.
            ESock::Close();
            if (!Create()) {
                SetError("网络初始化失败。");
                ESock::Close();
                return LINK_NO_SOCKET;
            }
            result = OpenLink(directIP.c_str(), port, &resolved);
            if (result != LINK_OK) {
                ESock::Close();
                return result;
            }
            viaDirectIP = true;
        }
    }
    if (result == LINK_OK) {
        std::memcpy(record.serverAddr, &resolved, 4);
        result = LoginWithRedirect(notify, &record);
    }
    // LoginWithRedirect leaves LINK_REDIRECT when its redirects are used up; callers of this
    // method see a plain failure.
    if (result == LINK_REDIRECT) result = LINK_FAILED;
    if (result != LINK_OK) {
        ESock::Close();
        return result;
    }
    // The shared rights are filled once the login has fully succeeded; until then they stay
    // cleared.
    TakeOverLoginRecord(record);
    uint32_t now = 0;
    plat::IniEdit addresses(ini); // one write of the file
    // While the name resolves, DirectIP follows its current address. A dotted address needs no
    // fallback, so DirectIP is emptied; after a login through DirectIP whose name still does not
    // resolve it is kept, being the one way known to reach the server.
    if (!plat::ParseDottedIPv4(address.c_str(), nullptr) && plat::ResolveIPv4(address.c_str(), &now)) {
        std::string dotted = plat::FormatDottedIPv4(now);
        addresses.Write("Server", "DirectIP", dotted.c_str());
        addresses.Write("Server", "dsAddr", dotted.c_str());
    } else {
        addresses.Write("Server", "dsAddr", address.c_str());
        if (!viaDirectIP) addresses.Write("Server", "DirectIP", "");
    }
    addresses.Commit();
    return LINK_OK;
}

// Connects directly or through a proxy, and with the relay on first to the relay, whose HTTP
// answer must be read to its end before the info protocol begins. out is passed on for a
// connection without a proxy; with one it is left as it was.
int TNormalClnt::OpenLink(const char* host, uint16_t port, uint32_t* out) {
    const std::string user = NetUserServerIni();
    const std::string ini = NetServerIni();
    std::string gc = ReadText(kRelayHost, ini, kMaxHostLen);
    int gcPort = ReadSetting(kRelayPort, ini);
    bool relay = ReadSetting(kUseRelay, user) != 0 && !gc.empty() && gcPort != 0;
    std::string target = relay ? gc : std::string(host ? host : "").substr(0, kMaxHostLen);
    uint16_t targetPort = relay ? static_cast<uint16_t>(gcPort) : port;

    // Bytes left from an earlier link must not be taken for the start of this one's frames.
    frames_.Clear();
    const std::string outerStep = step_;
    int useProxy = ReadSetting(kUseProxy, user);
    int result;
    if (useProxy != 0) {
        SetStep("连接代理服务器");
        result = ConnectThroughProxy(target.c_str(), targetPort, useProxy);
    } else {
        result = ESock::Connect(target.c_str(), targetPort, out) ? LINK_OK : LINK_FAILED;
    }
    // Replies come in several frames: none waits for our acknowledgement of the one before.
    if (result == LINK_OK) plat::SockSetLowLatency(GetSocket());
    // The step's name goes back to the caller's on success; after a failure it keeps naming the
    // stage that failed.
    if (result == LINK_OK && !relay) step_ = outerStep;
    if (result != LINK_OK || !relay) return result;
    SetStep("绿色通道中转");
    // Clears the reply deadline on every return below; left armed, it would time out later reads
    // that have nothing to do with the relay.
    struct Disarm {
        int64_t& deadline;
        ~Disarm() { deadline = 0; }
    } disarm{replyDeadline_};
    // Armed once for the whole answer, so a relay that sends byte after byte gains no extra time.
    ArmReplyTimer();

    if (Send(kRelayRequest, 55) != 55) {
        ESock::Close();
        SetError("发送数据失败，无法通过绿色通道中转。");
        return LINK_FAILED;
    }
    char* answer = reinterpret_cast<char*>(frames_.buffer);
    frames_.count = 0;
    answer[0] = 0;
    for (;;) {
        if (frames_.count >= kRecvBufferSize) {
            frames_.count = 0;
            ESock::Close();
            SetError("接收数据失败，无法通过绿色通道中转。");
            return LINK_FAILED;
        }
        // Read one byte at a time: whatever follows the blank line belongs to the info protocol
        // and has to stay in the socket for ReadHeader.
        if (Recv(answer + frames_.count, 1) != 1) {
            frames_.count = 0;
            ESock::Close();
            SetError("接收数据失败，无法通过绿色通道中转。");
            return LINK_FAILED;
        }
        answer[++frames_.count] = 0;
        // Judged as soon as the 13 bytes of the expected status line are there, without waiting
        // for the rest of a refusal.
        if (frames_.count == 13 && std::memcmp(answer, "HTTP/1.0 200 ", 13) != 0) {
            frames_.count = 0;
            ESock::Close();
            SetError("认证失败，无法通过绿色通道中转。");
            return LINK_AUTH_REFUSED;
        }
        if (frames_.count >= 4 && std::memcmp(answer + frames_.count - 4, "\r\n\r\n", 4) == 0) break;
    }
    if (frames_.count < 13) { // an answer ended before its status line was complete
        frames_.count = 0;
        ESock::Close();
        SetError("认证失败，无法通过绿色通道中转。");
        return LINK_AUTH_REFUSED;
    }
    frames_.count = 0;
    step_ = outerStep;
    return LINK_OK;
}

// Sends a handshake request and receives one answer of at most answerMax bytes into the receive
// buffer; the number of bytes received, or -1 when the request could not be sent whole.
int TNormalClnt::Handshake(const void* request, int length, int answerMax) {
    if (Send(request, length) != length) return -1;
    ArmReplyTimer();
    // One byte of the buffer is kept back for the terminator that the HTTP branch writes after the
    // answer.
    int n = Recv(frames_.buffer, std::min(answerMax, kRecvBufferSize - 1));
    replyDeadline_ = 0;
    // A failed receive counts as an empty answer, so -1 tells the caller just one thing: the
    // request did not go out whole.
    return n < 0 ? 0 : n;
}

// Speaks SOCKS5, SOCKS4 or, for other types, HTTP CONNECT, with the proxy's host and port from the
// user's settings. The lambda returns an Outcome from wherever the exchange ends, so that wiping,
// closing and the error text are handled once, after it.
int TNormalClnt::ConnectThroughProxy(const char* host, uint16_t port, int proxyType) {
    const std::string user = NetUserServerIni();
    std::string proxy = ReadText(kProxyAddress, user, kMaxHostLen);
    std::string name = ReadText(kProxyUser, user, 31);
    char password[32] = {};
    NetReadPassword("ProxyServer", "Password", user, password, sizeof(password));
    uint16_t proxyPort = static_cast<uint16_t>(ReadSetting(kProxyPort, user));
    bool certUser = ReadSetting(kProxyCertUser, user) != 0;

    struct Outcome {
        int result;
        const char* text;
    };
    const Outcome unreachable{LINK_REFUSED, "无法连接代理服务器。"};
    const Outcome authFailed{LINK_AUTH_REFUSED, "代理服务器认证失败。"};
    const Outcome authNeeded{LINK_AUTH_REFUSED, "代理服务器需要身份验证。"};
    const Outcome connectFailed{LINK_FAILED, "通过代理连接服务器失败。"};
    const Outcome ok{LINK_OK, nullptr};

    auto run = [&]() -> Outcome {
        if (!ESock::Connect(proxy.c_str(), proxyPort, nullptr)) return unreachable;
        // The longest SOCKS request takes 262 bytes: 4 of header, a length byte, a name of up to
        // 255 and 2 for the port.
        uint8_t req[600];
        uint8_t* ans = frames_.buffer;
        uint32_t hostAddr = 0;
        bool dotted = plat::ParseDottedIPv4(host, &hostAddr);
        if (proxyType == PROXY_SOCKS5) {
            // Offers a single method: 2 for user and password, or 0 for no authentication.
            uint8_t hello[3] = {5, 1, static_cast<uint8_t>(certUser ? 2 : 0)};
            int n = Handshake(hello, 3, 2);
            if (n < 0) return unreachable;
            if (n < 2 || ans[0] != 5 || (ans[1] != 0 && ans[1] != 2)) return authFailed;
            // The proxy chose user and password. If it chose 0, the exchange goes straight on to
            // the connect request.
            if (ans[1] == 2) {
                if (!certUser) return authNeeded;
                size_t ul = name.size(), pl = strnlen(password, 31);
                uint8_t* p = req;
                Put8(p, 1);
                Put8(p, static_cast<uint32_t>(ul));
                std::memcpy(p, name.data(), ul);
                p += ul;
                Put8(p, static_cast<uint32_t>(pl));
                std::memcpy(p, password, pl);
                p += pl;
                n = Handshake(req, static_cast<int>(p - req), 2);
                WipeSecret(req, sizeof(req));
                if (n < 0) return unreachable;
                if (n < 2 || ans[0] != 1 || ans[1] != 0) return authFailed;
            }
            uint8_t* p = req;
            Put8(p, 5);
            Put8(p, 1);
            Put8(p, 0);
            // Address type 1 carries the four bytes of an IPv4 address; type 3 carries a length
            // and a name, which the proxy resolves.
            if (dotted) {
                Put8(p, 1);
                std::memcpy(p, &hostAddr, 4);
                p += 4;
            } else {
                size_t hl = std::min<size_t>(std::strlen(host), 255);
                Put8(p, 3);
                Put8(p, static_cast<uint32_t>(hl));
                std::memcpy(p, host, hl);
                p += hl;
            }
            // The port goes high byte first: 13792 is 0x35E0 and is sent as 0x35, 0xE0.
            Put8(p, port >> 8);
            Put8(p, port & 0xFF);
            n = Handshake(req, static_cast<int>(p - req), 10);
            if (n < 0) return unreachable;
            return n > 1 && ans[1] == 0 ? ok : connectFailed;
        }
        if (proxyType == PROXY_SOCKS4) {
            // The SOCKS4 request has room for an IPv4 address but none for a name.
            if (!dotted) return Outcome{LINK_FAILED, "SOCKS4 代理不支持域名。"};
            uint8_t* p = req;
            Put8(p, 4);
            Put8(p, 1);
            Put8(p, port >> 8);
            Put8(p, port & 0xFF);
            std::memcpy(p, &hostAddr, 4);
            p += 4;
            // An empty user id, just its terminator, which completes the 9 bytes: 1 + 1 + 2 + 4 +
            // 1.
            Put8(p, 0);
            int n = Handshake(req, 9, 8);
            if (n < 0) return unreachable;
            // 90 is the SOCKS4 code for a granted request.
            return n > 1 && ans[1] == 90 ? ok : connectFailed;
        }
        char text[700];
        int len = std::snprintf(text, sizeof(text), "CONNECT %s:%u HTTP/1.0\r\n", host,
                                static_cast<unsigned>(port));
        if (certUser) {
            char pair[64], encoded[100];
            // User and password are at most 31 bytes each, so the pair takes at most 63 and its
            // Base64 form 84; both fit with their terminators.
            std::snprintf(pair, sizeof(pair), "%s:%s", name.c_str(), password);
            Base64Encode(pair, encoded);
            len += std::snprintf(text + len, sizeof(text) - len, "Proxy-Authorization:Basic %s\r\n", encoded);
            WipeSecret(pair, sizeof(pair));
            WipeSecret(encoded, sizeof(encoded));
        }
        len += std::snprintf(text + len, sizeof(text) - len, "\r\n");
        int n = Handshake(text, len, kRecvBufferSize - 1);
        WipeSecret(text, sizeof(text));
        // "HTTP/1.0 200" is 12 characters long, so a shorter answer cannot hold a status.
        if (n <= 11) return unreachable;
        char* a = reinterpret_cast<char*>(ans);
        a[n] = 0;
        // Upper-cased so that a status line in small letters matches the texts below.
        for (int i = 0; i < n; ++i)
            a[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(a[i])));
        // 407 asks for credentials: if they were sent they were wrong, otherwise they are needed.
        if (ContainsText(a, n, "HTTP/1.0 407") || ContainsText(a, n, "HTTP/1.1 407"))
            return certUser ? authFailed : authNeeded;
        if (ContainsText(a, n, "HTTP/1.0 200") || ContainsText(a, n, "HTTP/1.1 200")) return ok;
        return connectFailed;
    };

    Outcome o = run();
    WipeSecret(password, sizeof(password));
    // The handshake used the frame buffer, and its bytes must not be counted as the start of a
    // frame.
    frames_.count = 0;
    if (o.result != LINK_OK) {
        ESock::Close();
        SetError(o.text);
    }
    return o.result;
}

// Logs in and follows at most three redirects, so there are at most four logins. Each redirect
// closes the link, opens one to the address named and resets the request queue before logging in
// again. A fourth redirect is returned as LINK_REDIRECT.
int TNormalClnt::LoginWithRedirect(plat::WndHandle notify, LOGINRECORD* record) {
    // Where the login came from: the address the direct connection resolved, else the configured one.
    uint32_t origin = 0;
    std::memcpy(&origin, record->serverAddr, 4);
    if (origin == 0) {
        const std::string configured = ReadText("Server", "Address", NetServerIni(), kMaxHostLen);
        if (!plat::ParseDottedIPv4(configured.c_str(), &origin))
            plat::ResolveIPv4(configured.c_str(), &origin);
    }
    // Requests left from an earlier link would be matched to replies of this one.
    ResetRequestQueue();
    int result = Login(record);
    for (int redirects = 0; result == LINK_REDIRECT && redirects < 3; ++redirects) {
        char addr[32];
        std::snprintf(addr, sizeof(addr), "%u.%u.%u.%u", record->serverAddr[0], record->serverAddr[1],
                      record->serverAddr[2], record->serverAddr[3]);
        // The account and password go only to a server of the user's own list (or back where they came
        // from); a server naming any other address is not followed.
        uint32_t target = 0;
        std::memcpy(&target, record->serverAddr, 4);
        if (target != origin && !IsListedServerAddress(NetServerIni(), target)) {
            SetError(("服务器要求转到不在服务器列表中的地址 " + std::string(addr) + "，已拒绝登录该地址。")
                         .c_str());
            ESock::Close();
            return LINK_REFUSED;
        }
        ESock::Close();
        if (!Create()) {
            SetError("网络初始化失败。");
            ESock::Close();
            return LINK_NO_SOCKET;
        }
        PostTo(notify, WM_LOGIN_LINKING, 0);
        uint16_t port =
            static_cast<uint16_t>(ReadSetting(kInfoServerPort, NetServerIni()));
        // No resolved address is asked for: Login has already put the redirect's target in
        // record->serverAddr, where the next login expects it.
        result = OpenLink(addr, port, nullptr);
        if (result != LINK_OK) {
            ESock::Close();
            return result;
        }
        ResetRequestQueue();
        result = Login(record);
    }
    return result;
}

// One blocking exchange: sends the login request and reads its reply, which is an error text, a
// redirect or the account's data. On a redirect the address alone is stored in *record; otherwise
// *record changes once every block has been read, so a cut reply leaves it as it was.
int TNormalClnt::Login(LOGINRECORD* record) {
    SetError("网络连接发生错误。");
    INFOREQ req{};
    req.kind = REQ_LOGIN;
    if (SendRequest(req) < 0) {
        SetError("发送登录请求失败。");
        return LINK_FAILED;
    }
    if (!ReadHeader() || ReadBody() < 0) {
        SetError("接收登录请求回应失败。");
        return LINK_FAILED;
    }
    const uint8_t* body = body_;
    const int len = bodyLength_;
    if (frames_.head.type == INFO_TYPE_ERROR) {
        // The server's text, already GBK, starts at the fourth byte and runs to the end of the
        // body without a promised terminator.
        if (len > 3)
            SetErrorGbk(reinterpret_cast<const char*>(body + 3), static_cast<size_t>(len - 3));
        else
            errorText_[0] = 0;
        return LINK_REFUSED;
    }
    if (frames_.head.type != INFO_TYPE_LOGIN) {
        SetError("未知错误。");
        return LINK_FAILED;
    }
    LOGINREPLYHEAD head{};
    if (len < static_cast<int>(sizeof(head))) {
        SetError("接收登录请求回应失败。");
        return LINK_FAILED;
    }
    std::memcpy(&head, body, sizeof(head));
    errorText_[0] = 0;
    if (head.redirect) {
        std::memcpy(record->serverAddr, head.redirectAddr, 4);
        return LINK_REDIRECT;
    }
    LOGINRECORD r = *record;
    // Clears the fields laid out before serverAddr and keeps serverAddr, which holds the address
    // this link goes to. The order of LOGINRECORD's members therefore matters here.
    std::memset(&r, 0, offsetof(LOGINRECORD, serverAddr));
    r.accountA = head.accountA;
    r.sessionId = head.sessionId;
    r.accountB = head.accountB;
    r.expiry = head.expiry;
    struct Block {
        uint8_t bit;
        void* dest;
        int itemSize;
        int maxItems;
    };
    // The table's order is the order of the blocks in the reply. Changing it would read one
    // block's bytes as another's.
    const Block blocks[] = {
        {LOGIN_BLOCK_CLASS_RIGHTS, r.classRights, 6, kMaxMarketRights},
        {LOGIN_BLOCK_NEWS_RIGHTS, r.newsRights, 1, 16},
        {LOGIN_BLOCK_ACCOUNT_C, r.accountC, 4, 50},
        {LOGIN_BLOCK_ACCOUNT_D, r.accountD, 2, 50},
        {LOGIN_BLOCK_USER_RIGHTS, r.userRights, 1, 100},
    };
    int offset = sizeof(head);
    for (const Block& b : blocks) {
        // A block whose bit is off takes up no bytes, so offset stays where it is.
        if (!(head.blockBits & b.bit)) continue;
        int used = CopyCountedBlock(b.dest, body + offset, len - offset, b.itemSize, b.maxItems);
        if (used < 0) {
            SetError("接收登录请求回应失败。");
            return LINK_FAILED;
        }
        offset += used;
    }
    *record = r;
    // The client keeps rights of its own; the shared ones wait for TakeOverLoginRecord, which a
    // client that just checks an account does not reach through Login.
    std::memcpy(classRights_, r.classRights, sizeof(classRights_));
    std::memcpy(newsRights_, r.newsRights, sizeof(newsRights_));
    uint32_t server;
    std::memcpy(&server, r.serverAddr, 4);
    plat::IniWriteString("Server", "dsActual", plat::FormatDottedIPv4(server).c_str(), NetServerIni());
    return LINK_OK;
}

// Copies a block made of a 4-byte count and its items, and returns the bytes it takes up in the
// reply, or -1 when it is cut short. Items beyond maxItems are skipped but counted: 3 items of 6
// bytes with maxItems 2 copy 12 bytes and return 22.
int TNormalClnt::CopyCountedBlock(void* dest, const uint8_t* src, int avail, int itemSize, int maxItems) {
    if (avail < 4) return -1;
    uint32_t count;
    std::memcpy(&count, src, 4);
    // Worked out in 64 bits: in 32 a huge count could wrap round to a small size and pass the
    // check.
    uint64_t size = 4 + static_cast<uint64_t>(count) * static_cast<uint64_t>(itemSize);
    if (size > static_cast<uint64_t>(avail)) return -1;
    uint32_t keep = std::min<uint32_t>(count, static_cast<uint32_t>(maxItems));
    std::memcpy(dest, src + 4, static_cast<size_t>(keep) * itemSize);
    return static_cast<int>(size);
}

// Publishes a finished login: to this client, to the shared record that InfoLogin returns, to the
// request queue's rights and to dsinfo.dat.
void TNormalClnt::TakeOverLoginRecord(const LOGINRECORD& record) {
    record_ = record;
    InfoLoginShared& s = InfoLogin();
    std::memcpy(s.classRights, record.classRights, sizeof(s.classRights));
    std::memcpy(s.newsRights, record.newsRights, sizeof(s.newsRights));
    std::memcpy(s.accountC, record.accountC, sizeof(s.accountC));
    std::memcpy(s.accountD, record.accountD, sizeof(s.accountD));
    std::memcpy(s.userRights, record.userRights, sizeof(s.userRights));
    s.expiry = record.expiry;
    s.sessionId = record.sessionId;
    SetAccountRights(record.classRights, kMaxMarketRights, record.newsRights);
    // The file holds the struct byte for byte, so a change to LOGINRECORD's layout changes the
    // file's format as well.
    plat::WriteFileAtomic(plat::ResolvePath(NetCfgFile("dsinfo.dat")),
                          std::string_view(reinterpret_cast<const char*>(&record), sizeof(record)));
}

// ---- Request bodies

namespace {

// What a request's body is written from: the request, its market's code on the wire and its security's
// code (at most 20 bytes, terminated).
struct BodyArgs {
    const INFOREQ& r;
    uint16_t mcode;
    const char* code;
};

void MarketInfoBody(const BodyArgs& a, uint8_t*& p) {
    Put32(p, a.r.c);
    Put32(p, a.r.d);
}

void NoBody(const BodyArgs&, uint8_t*&) {}

void NameTableBody(const BodyArgs& a, uint8_t*& p) {
    Put32(p, a.r.e);
    Put16(p, a.r.g);
    Put16(p, a.mcode);
    Put16(p, a.r.h);
    Put16(p, a.r.i);
    Put16(p, a.r.j);
}

void HistoryBarsBody(const BodyArgs& a, uint8_t*& p) {
    Put8(p, a.r.a);
    Put16(p, a.mcode);
    PutText(p, a.code, 21);
    // Asks for 500 when c is set and d is zero, and for 200 otherwise.
    Put32(p, a.r.c != 0 && a.r.d == 0 ? 500 : 200);
    Put16(p, 0);
    Put32(p, a.r.c);
    Put16(p, 0);
    Put32(p, a.r.d);
}

void TrendBody(const BodyArgs& a, uint8_t*& p) {
    Put16(p, a.mcode);
    PutText(p, a.code, 21);
    Put16(p, a.r.h);
    PutZeros(p, 1); // the body is 26 bytes: the fields above and one zero byte
}

void DetailBody(const BodyArgs& a, uint8_t*& p) {
    Put16(p, a.mcode);
    PutText(p, a.code, 21);
    Put32(p, a.r.c);
}

void WeightBody(const BodyArgs& a, uint8_t*& p) {
    Put16(p, a.mcode);
    // Here the number comes before the code, the reverse of DetailBody. Both bodies are 27 bytes
    // long, so swapping them would not show in the length.
    Put32(p, a.r.c);
    PutText(p, a.code, 21);
}

void TicksBody(const BodyArgs& a, uint8_t*& p) {
    Put16(p, a.mcode);
    PutText(p, a.code, 21);
    Put32(p, a.r.c);
    Put16(p, 2000);
    PutZeros(p, 4); // the body is 33 bytes: the fields above and four zero bytes
}

// The account of the login (the service account's, or the user's with the installation's prefix); the
// secrets are wiped from every buffer once copied.
void LoginBody(const BodyArgs&, uint8_t*& p) {
    LOGINBODY lb{};
    std::string name;
    char password[32] = {};
    if (ServiceAccountMode()) {
        name = ServiceAccountName();
        NetReadPassword("ServiceAccount", "Password", NetServerIni(), password, 12);
    } else {
        name = ReadText("UserInfo", "fix", NetCfgFile("usersetting.ini"), 4) +
               ReadText(kLoginUser, NetUserServerIni(), 15);
        NetReadUserPassword(password, 12);
    }
    // At most 15 bytes of the name and 11 of the password are copied; lb was zeroed, so what they
    // leave of their fields is zero.
    std::memcpy(lb.userName, name.data(), std::min<size_t>(name.size(), 15));
    std::memcpy(lb.password, password, strnlen(password, 11));
    lb.one = 1;
    lb.version = NetProgramVersion();
    std::memcpy(lb.clientName, "XemoClient", 10);
    std::memcpy(p, &lb, sizeof(lb));
    p += sizeof(lb);
    // Two copies remain after this: SendRequest wipes the one in its body, and FlushSendBuffer
    // clears the send buffer behind what has gone out.
    WipeSecret(&lb, sizeof(lb));
    WipeSecret(password, sizeof(password));
    WipeSecret(name.data(), name.size());
}

void VersionCheckBody(const BodyArgs&, uint8_t*& p) {
    Put32(p, 0);
}

void ClientVersionBody(const BodyArgs&, uint8_t*& p) {
    uint32_t v = NetProgramVersion();
    char text[72] = {};
    // The number packs three parts: 20150123 becomes "2.15.123". The text fills 72 bytes,
    // zero-padded.
    std::snprintf(text, sizeof(text), "%u.%u.%u", v / 10000000, v % 10000000 / 10000, v % 10000);
    std::memcpy(p, text, 72);
    p += 72;
}

// The real-time messages: all of them, or those after the last one kept in RTMSG.TMP.
void WebMessageBody(const BodyArgs& a, uint8_t*& p) {
    uint16_t mode = 0;
    uint32_t lastId = 0;
    // With b = 2, market 1 asks for all messages (mode 1). Other markets do so too, unless the
    // kept file yields a last id, which makes it mode 2.
    if (a.r.b == 2 && a.r.market == 1) {
        mode = 1;
    } else if (a.r.b == 2) {
        mode = 1;
        std::string data;
        if (plat::ReadWholeFile(plat::ResolvePath(".\\RTMSG.TMP"), &data) && !data.empty() &&
            data.size() % 234 == 0) {
            // The file is a row of 234-byte records, each starting with its id. With 702 bytes the
            // last of three records starts at 468; a size that is no multiple of 234 is not used.
            std::memcpy(&lastId, data.data() + data.size() - 234, 4);
            mode = 2;
        }
    }
    Put16(p, static_cast<uint16_t>(a.r.b));
    Put16(p, mode);
    Put32(p, lastId);
    PutZeros(p, 4); // the body is 12 bytes: the fields above and four zero bytes
}

void ChangePasswordBody(const BodyArgs& a, uint8_t*& p) {
    std::string name = ReadText(kLoginUser, NetUserServerIni(), 15);
    char password[32] = {};
    NetReadUserPassword(password, 12);
    char newPassword[12] = {};
    // The new password travels in the request's code field, while the old one is read from the
    // settings.
    std::memcpy(newPassword, a.r.code, strnlen(a.r.code, 11));
    PutText(p, name.c_str(), 16);
    PutText(p, password, 12);
    PutText(p, newPassword, 12);
    WipeSecret(password, sizeof(password));
    WipeSecret(newPassword, sizeof(newPassword));
}

// A configuration file with the size and date of the copy the program holds (when asked from the start).
void ConfigFileBody(const BodyArgs& a, uint8_t*& p) {
    uint32_t size = static_cast<uint32_t>(a.r.c), date = static_cast<uint32_t>(a.r.e);
    char name[32] = {};
    std::memcpy(name, a.r.fileName, strnlen(a.r.fileName, 31));
    // A request for a later part sends the size and date it was given in c and e, not those of the
    // file on disk.
    if (a.r.a == 0) {
        struct stat st {};
        std::string path = plat::ResolvePath(NetCfgFile(name));
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            std::tm tm{};
            time_t t = st.st_mtime;
            // UTC, so that the stamp does not depend on the machine's time zone.
            gmtime_r(&t, &tm);
            size = static_cast<uint32_t>(st.st_size);
            // The date is packed as yyyymmddhh: 14:25 on 5 March 2024 becomes 2024030514, which
            // still fits in 32 bits.
            date = static_cast<uint32_t>(tm.tm_year + 1900) * 1000000u + (tm.tm_mon + 1) * 10000u +
                   tm.tm_mday * 100u + tm.tm_hour;
        }
    }
    std::memcpy(p, name, 32);
    p += 32;
    Put32(p, size);
    Put32(p, date);
    Put32(p, a.r.a);
    Put32(p, 32768);
}

void BlockTypesBody(const BodyArgs&, uint8_t*& p) {
    // Zeros stand in for an index that is missing or shorter than four bytes.
    if (!ReadFilePrefix(NetCfgFile("Block\\BlockType.idx"), p, 4)) std::memset(p, 0, 4);
    p += 4;
}

void BlockIndexBody(const BodyArgs& a, uint8_t*& p) {
    char file[64];
    std::snprintf(file, sizeof(file), "Block\\Block%d.idx", a.r.a);
    // Without a usable index the body still names the block, in its first byte, followed by zeros.
    if (!ReadFilePrefix(NetCfgFile(file), p, 9)) {
        std::memset(p, 0, 9);
        p[0] = static_cast<uint8_t>(a.r.a);
    }
    p += 9;
}

void HistoryTrendBody(const BodyArgs& a, uint8_t*& p) {
    Put16(p, a.mcode);
    PutText(p, a.code, 21);
    Put32(p, static_cast<uint32_t>(a.r.c) & ~0x7FFu); // the day: minute and hour cleared
    Put8(p, 0);
}

void TradeCodesBody(const BodyArgs& a, uint8_t*& p) {
    Put16(p, a.mcode);
    Put32(p, 0);
}

// The speed test carries the moment it was sent (UTC).
void SpeedTestBody(const BodyArgs&, uint8_t*& p) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    gmtime_r(&ts.tv_sec, &tm);
    // The fields follow SYSTEMTIME's order, with the weekday between month and day. ProbeSpeed
    // reads them back from the echo by position and expects at least these 32 bytes, padding
    // included.
    Put16(p, tm.tm_year + 1900);
    Put16(p, tm.tm_mon + 1);
    Put16(p, tm.tm_wday);
    Put16(p, tm.tm_mday);
    Put16(p, tm.tm_hour);
    Put16(p, tm.tm_min);
    Put16(p, tm.tm_sec);
    Put16(p, static_cast<uint32_t>(ts.tv_nsec / 1000000));
    PutZeros(p, 16);
}

void BondsInfoBody(const BodyArgs& a, uint8_t*& p) {
    Put8(p, static_cast<uint32_t>(a.r.b));
    Put32(p, a.r.c);
    PutZeros(p, 23);
}

void BondValueBody(const BodyArgs& a, uint8_t*& p) {
    Put8(p, 1);
    // With b = 1 the market goes out as the request holds it, with b = 2 as its code on the wire,
    // and otherwise as zero.
    Put16(p, a.r.b == 1 ? a.r.market : a.r.b == 2 ? a.mcode : 0);
    PutZeros(p, 21);
}

void FinanceBody(const BodyArgs& a, uint8_t*& p) {
    Put8(p, 1);
    Put16(p, a.mcode);
    Put32(p, a.r.c); // the market clock as a PACKTIME
    Put16(p, 0);
}

// The wire type of each request kind and the writer of its body.
struct BodyRule {
    int kind;
    uint8_t wireType;
    void (*write)(const BodyArgs& a, uint8_t*& p);
};
// REQ_DATA and REQ_BLOCK_MEMBERS have no row, as BuildBody writes them itself. Any other kind
// without a row cannot be sent.
constexpr BodyRule kBodyRules[] = {
    {REQ_MKINFO, 60, MarketInfoBody},
    {REQ_MARKET_STATUS, 61, NoBody},
    {REQ_NAME_TABLE, 51, NameTableBody},
    {REQ_HISTORY_BARS, 12, HistoryBarsBody},
    {REQ_TREND, 10, TrendBody},
    {REQ_DETAIL, 11, DetailBody},
    {REQ_WEIGHT, 18, WeightBody},
    {REQ_TICKS, 20, TicksBody},
    {REQ_LOGIN, 3, LoginBody},
    {REQ_VERSION_CHECK, 70, VersionCheckBody},
    {REQ_CLIENT_VERSION, 53, ClientVersionBody},
    {REQ_WEB_MSG, 120, WebMessageBody},
    {REQ_CHANGE_PASSWORD, 30, ChangePasswordBody},
    {REQ_CFG_FILE, 206, ConfigFileBody},
    {REQ_BLOCK_TYPES, 113, BlockTypesBody},
    {REQ_BLOCK_INDEX, 114, BlockIndexBody},
    {REQ_HISTORY_TREND, 31, HistoryTrendBody},
    {REQ_TRADE_CODES, 34, TradeCodesBody},
    {REQ_SPEED_TEST, 122, SpeedTestBody},
    {REQ_BONDS_INFO, 121, BondsInfoBody},
    {REQ_BOND_VALUE, 123, BondValueBody},
    {REQ_FINANCE, 14, FinanceBody},
};

} // namespace

// Writes the body of r and its wire type and returns the length, or -1 for a kind it does not know
// or a missing member batch. The writers in the table are given no cap: their bodies have fixed
// lengths, which must fit in the caller's buffer.
int TNormalClnt::BuildBody(INFOREQ& r, uint8_t* body, int cap, uint8_t* wireType) {
    if (r.kind == REQ_DATA) {
        *wireType = 101;
        return BuildDataBody(r, body);
    }
    if (r.kind == REQ_BLOCK_MEMBERS) {
        *wireType = 111;
        // The batch is prepared beforehand and copied as it stands, so an empty or oversized one
        // is refused here.
        if (!memberBatch_ || memberBatchBytes_ <= 0 || memberBatchBytes_ > cap) return -1;
        std::memcpy(body, memberBatch_, static_cast<size_t>(memberBatchBytes_));
        return memberBatchBytes_;
    }
    for (const BodyRule& rule : kBodyRules) {
        if (rule.kind != r.kind) continue;
        // One byte longer than the code it can hold, so the writers get a terminated text even
        // when r.code fills its field.
        char code[21] = {};
        std::memcpy(code, r.code, std::min<size_t>(strnlen(r.code, sizeof(r.code)), 20));
        *wireType = rule.wireType;
        uint8_t* p = body;
        rule.write({r, NetMarketCode(static_cast<uint8_t>(r.market & 0xFF)), code}, p);
        return static_cast<int>(p - body);
    }
    return -1;
}

// Builds the frame behind whatever still waits in the send buffer and tries to send it. Returns
// FlushSendBuffer's result, so 0 means the frame is kept for later and a negative value means
// failure. The sequence number is used up even when the body cannot be built.
int TNormalClnt::SendRequest(INFOREQ& r) {
    uint16_t seq = sequence_++;
    uint8_t body[kMaxFrameBody];
    uint8_t wireType = 0;
    int len = BuildBody(r, body, sizeof(body), &wireType);
    if (len < 0) return -1;
    // Checked before the buffer is touched, so that a frame goes in whole or not at all; half a
    // frame would put the server out of step.
    if (len + kFrameHeadSize > kMaxFrameBody || sendCount_ + kFrameHeadSize + len > kSendBufferSize) {
        WipeSecret(body, static_cast<size_t>(len));
        return -1;
    }
    PKGHEAD h = MakeHead(wireType, static_cast<uint16_t>(len), seq);
    std::memcpy(sendBuffer_ + sendCount_, &h, kFrameHeadSize);
    std::memcpy(sendBuffer_ + sendCount_ + kFrameHeadSize, body, static_cast<size_t>(len));
    sendCount_ += kFrameHeadSize + len;
    WipeSecret(body, static_cast<size_t>(len));
    return FlushSendBuffer();
}

// Sends the send buffer; bytes sent, 0 when the socket would block, -1 on another error.
int TNormalClnt::FlushSendBuffer() {
    if (sendCount_ == 0) return 0;
    int n = Send(sendBuffer_, sendCount_);
    if (n < 0) {
        if (GetSocketError() != plat::WSAEWOULDBLOCK) return -1;
        // Selecting again brings a write notice once the socket has room, and OnWrite then sends
        // what is left.
        if (async_) StartAsync();
        return 0;
    }
    // The socket may take just a part: of 100 bytes with 60 sent, the other 40 move to the front
    // and go first next time.
    std::memmove(sendBuffer_, sendBuffer_ + n, static_cast<size_t>(sendCount_ - n));
    sendCount_ -= n;
    WipeSecret(sendBuffer_ + sendCount_, static_cast<size_t>(kSendBufferSize - sendCount_)); // login bodies
    if (async_) StartAsync();
    return n;
}

// Collects exactly len bytes over as many receives as it takes. On false, the bytes already read
// are gone from the stream, so the exchange cannot be picked up again.
bool TNormalClnt::RecvExact(void* buf, int len) {
    auto* p = static_cast<uint8_t*>(buf);
    int got = 0;
    while (got < len) {
        int n = Recv(p + got, len - got);
        if (n <= 0) return false;
        got += n;
    }
    return true;
}

// LinkFault puts this text behind the fault to say what was going on when the link failed.
void TNormalClnt::SetStep(const std::string& utf8) {
    step_ = utf8;
}

void TNormalClnt::ArmReplyTimer() {
    replyDeadline_ = SteadyMs() + replyTimeoutMs_;
}

// Ends a blocking exchange that has gone wrong. It closes the socket directly and not through
// OnClose, so no WM_LINK_STATE is posted from here.
void TNormalClnt::LinkFault(const char* whatUtf8) {
    // The first fault keeps its text; those that follow from it must not cover up the cause.
    if (!faulted_) {
        faulted_ = true;
        std::string text = plat::Utf8ToGbk(std::string(whatUtf8) + "：" + step_);
        plat::GbkCopy(faultText_, sizeof(faultText_), text);
        LogNetRefusal(std::string(whatUtf8) + ": " + step_);
    }
    ESock::Close();
    frames_.Clear();
    blockingOrder_.Reset();
}

// While a reply deadline is armed on a blocking link, a receive waits no longer than that deadline
// or the login's; otherwise it is the plain receive.
int32_t TNormalClnt::Recv(void* buffer, int32_t size, int32_t flags) {
    if (async_ || replyDeadline_ == 0) return ESock::Recv(buffer, size, flags);
    // A server that stops half-way through a reply must not hold the login for ever, nor one that sends
    // a packet now and then: each reply has its time, and the whole login its deadline.
    int64_t deadline = replyDeadline_;
    const char* what = "服务器回应超时";
    // The nearer deadline sets both the wait and the text: with 10 s left for the reply and 4 s
    // for the login, the wait is 4 s and the fault is the login's.
    if (loginDeadline_ != 0 && loginDeadline_ <= deadline) {
        deadline = loginDeadline_;
        what = "登录超时";
    }
    int64_t left = deadline - SteadyMs();
    // The socket's timeout is set anew to the time left on each call, so packets that arrive now
    // and then do not prolong the whole.
    if (left <= 0 || !plat::SockSetTimeouts(GetSocket(), static_cast<int>(left), replyTimeoutMs_)) {
        if (left <= 0 && IsOpen()) LinkFault(what);
        plat::SockSetLastError(plat::WSAETIMEDOUT);
        return -1;
    }
    int32_t n = ESock::Recv(buffer, size, flags);
    if (n < 0 && plat::SockLastError() == plat::WSAETIMEDOUT) {
        LinkFault(what);
        // Set again because the logging and closing in LinkFault may have changed the error that
        // the caller looks at.
        plat::SockSetLastError(plat::WSAETIMEDOUT);
    }
    return n;
}

// Arms the reply timer and, after a good header, leaves it armed for ReadBody, so header and body
// share one deadline.
bool TNormalClnt::ReadHeader() {
    ArmReplyTimer();
    if (!RecvExact(&frames_.head, kFrameHeadSize)) {
        replyDeadline_ = 0;
        return false;
    }
    return IsValidHead(frames_.head, false);
}

// Points out at the body itself when it is plain, or at decompressed_ when it was packed. Nothing
// is copied, so the result lasts until that buffer is used again. Returns -1 when there is no
// decompressor or the data does not unpack.
int TNormalClnt::DecodeBody(const PKGHEAD& head, const uint8_t* body, int len, const uint8_t** out,
                            int* outLen) {
    if (!(head.flags & kFlagCompressed)) {
        *out = body;
        *outLen = len;
        return 0;
    }
    if (!lzw_) return -1;
    int n = 0;
    if (lzw_->Decompress(body, len, decompressed_, kDecompressCapacity, &n) != LCompressLite::LZW_OK)
        return -1;
    *out = decompressed_;
    *outLen = n;
    return 0;
}

// Must follow ReadHeader, whose head gives the length. Returns the unpacked length or -1; body_
// then points into a buffer that the next read overwrites. On failure bodyLength_ is 0.
int TNormalClnt::ReadBody() {
    bodyLength_ = 0;
    int len = frames_.head.bodyLength;
    // The length comes from the server, so it is checked before anything is received.
    bool received = len <= kMaxFrameBody && RecvExact(frames_.buffer, len);
    replyDeadline_ = 0;
    if (!received) return -1;
    const uint8_t* out = nullptr;
    int outLen = 0;
    if (DecodeBody(frames_.head, frames_.buffer, len, &out, &outLen) < 0) return -1;
    body_ = out;
    bodyLength_ = outLen;
    return outLen;
}

// The first call turns the blocking link into an asynchronous one; later calls just ask for the
// socket's notices again, leaving the timers alone. When the select fails the link is closed and
// the result is false.
bool TNormalClnt::StartAsync() {
    DisableSocketLock();
    if (!async_) {
        // The login is over; from here on the server's silence is what is watched. The link's state is
        // whole before the select hands the socket to the socket window's thread (the login thread may
        // be the one that selects).
        loginDeadline_ = 0;
        silenceMs_ = ReadLinkSilenceMs();
        lastReceive_ = lastHeartbeat_ = plat::TickCount();
        heartbeatAnswered_ = heartbeatSent_ = false;
        expectAnswers_ = AnsweredHeartbeatBefore(server_);
        pause_.Start(lastReceive_);
        async_ = 1;
    }
    if (AsyncSelect(plat::FD_READ | plat::FD_WRITE | plat::FD_CLOSE)) return true;
    OnClose(0);
    return false;
}

// Due when a full interval has passed since the last heartbeat and, after the first one, nothing
// has been received for as long either. Received data already shows that the link lives.
bool TNormalClnt::HeartbeatDue(uint32_t now) const {
    if (!async_ || !IsOpen()) return false;
    const uint32_t interval = HeartbeatIntervalFor(silenceMs_);
    if (plat::TicksSince(now, lastHeartbeat_) < interval) return false;
    // The first one asks early whether this server answers, however busy the link.
    return !heartbeatSent_ || plat::TicksSince(now, lastReceive_) >= interval;
}

// Silence counts against a server that has answered a heartbeat, on this link or an earlier one,
// or that stopped in the middle of a frame. One that does not answer heartbeats may simply have
// nothing to send.
bool TNormalClnt::Silent(uint32_t now) const {
    return async_ && IsOpen() && (heartbeatAnswered_ || expectAnswers_ || frames_.count > 0) &&
           plat::TicksSince(now, lastReceive_) >= static_cast<uint32_t>(silenceMs_) &&
           !pause_.Answering(now, HeartbeatIntervalFor(silenceMs_));
}

bool TNormalClnt::CatchUpAfterPause(uint32_t now) {
    if (!async_ || !IsOpen() || !pause_.Look(now, HeartbeatIntervalFor(silenceMs_))) return false;
    // What already waits in the socket is read first, so the silence is judged by what really
    // arrived. Reading may close the link, hence the second look at IsOpen.
    OnRead(0);
    return IsOpen() && SendHeartbeat();
}

// Sends a frame without a body, numbered 0 so that it takes nothing from the requests' sequence.
// It goes behind the unsent bytes, since it must not cut into a half-sent frame.
bool TNormalClnt::SendHeartbeat() {
    // Not even room for a header: the server has stopped taking data, and the link is closed.
    if (sendCount_ + kFrameHeadSize > kSendBufferSize) {
        OnClose(0);
        return false;
    }
    PKGHEAD h = MakeHead(INFO_TYPE_HEARTBEAT, 0, 0);
    std::memcpy(sendBuffer_ + sendCount_, &h, kFrameHeadSize);
    sendCount_ += kFrameHeadSize;
    lastHeartbeat_ = plat::TickCount();
    heartbeatSent_ = true;
    if (FlushSendBuffer() < 0) {
        OnClose(0);
        return false;
    }
    return true;
}

// Reads until the socket would block, handing each chunk to AnalyzeInfoHead, which takes the
// complete frames out and makes room for more. A handled reply may close the link, so IsOpen is
// checked on each round. A receive of 0 means the server closed the link.
void TNormalClnt::OnRead(int error) {
    while (IsOpen() && frames_.count < kRecvBufferSize) {
        int n = Recv(frames_.buffer + frames_.count, frames_.Free());
        if (n == 0) {
            OnClose(0);
            return;
        }
        if (n < 0) {
            if (GetSocketError() == plat::WSAEWOULDBLOCK)
                StartAsync();
            else
                OnClose(GetSocketError());
            return;
        }
        frames_.count += n;
        // Any bytes count as a sign of life, even part of a frame, so a slow reply is not mistaken
        // for silence.
        lastReceive_ = plat::TickCount();
        if (!AnalyzeInfoHead()) {
            OnClose(0);
            return;
        }
    }
}

// Sends what an earlier call had to leave behind, then lets the queue send its next requests.
void TNormalClnt::OnWrite(int error) {
    if (sendCount_ > 0) {
        int n = Send(sendBuffer_, sendCount_);
        if (n < 0 && GetSocketError() != plat::WSAEWOULDBLOCK) {
            OnClose(GetSocketError());
            return;
        }
        if (n > 0) {
            std::memmove(sendBuffer_, sendBuffer_ + n, static_cast<size_t>(sendCount_ - n));
            sendCount_ -= n;
        }
    }
    if (async_) StartAsync();
    // Other clients may run beside the logged-in one; they must not set off the queue, which sends
    // through QueueClient.
    if (async_ && QueueClient == this) PumpRequests();
}

void TNormalClnt::OnClose(int error) {
    // A second close of the same link ends here, so the main frame is not told twice.
    if (!IsOpen()) return;
    ESock::Close();
    frames_.Clear();
    // Requests not yet sent go with the link; half a frame would make no sense on the next one.
    sendCount_ = 0;
    bodyLength_ = 0;
    heartbeatAnswered_ = false;
    // A link opener is no info link: its close, on whatever path, must not make the frame drop the
    // logged-in info client.
    if (NetMainFrame() && !linkOpenerOnly_) plat::PostMessage(NetMainFrame(), WM_LINK_STATE, 0, 0);
}

// Works through the complete frames in the buffer. For each one, 0 from the handler goes on to the
// next and a negative result makes this method return false, upon which OnRead closes the link.
bool TNormalClnt::AnalyzeInfoHead() {
    int r = ReadFrames(frames_, false, [this](const PKGHEAD& head, const uint8_t* body, int len) {
        const uint8_t* out = nullptr;
        int outLen = 0;
        // The server's answer to a heartbeat only shows that the link lives.
        if (head.type == INFO_TYPE_HEARTBEAT) {
            if (!heartbeatAnswered_) NoteHeartbeatAnswered(server_);
            heartbeatAnswered_ = true;
            return 0;
        }
        // A reply that answers no request in flight is not the client's: it is dropped unread.
        if (IsReplyUnrequested(head.type)) {
            // Logs the 1st, the 1001st, the 2001st and so on, so that a stream of such replies
            // does not flood the log.
            if (unrequested_++ % 1000 == 0)
                LogNetRefusal("unrequested type-" + std::to_string(head.type) + " reply dropped (" +
                              std::to_string(unrequested_) + " so far)");
            return 0;
        }
        // Unpacked after the checks above, so dropped replies cost no decompression. A body that
        // does not unpack ends the link.
        if (DecodeBody(head, body, len, &out, &outLen) < 0) return -1;
        // A refused packet is left out, but the link goes on: its frame was whole, so the stream
        // is still in step.
        if (!AcceptAsyncPacket(head, out, outLen)) return 0;
        // Refused packets do not get this far, so they do not prolong the request's wait.
        NoteReplyProgress(head);
        body_ = out;
        bodyLength_ = outLen;
        return DispatchReply(head, out, outLen);
    });
    return r == FRAME_OK;
}

void TNormalClnt::ResetRequestQueue() {
    ResetQueue();
}

// Reads one packet of a blocking reply into body_ and bodyLength_. False means either that the
// link was closed by a fault or that the reply was too big and has been skipped; in the second
// case the link can still be used, so callers tell the two apart by IsOpen.
bool TNormalClnt::ReadReply() {
    // A header or body the client cannot take leaves the rest of the stream unreadable.
    auto readPacket = [this] {
        if (ReadHeader() && ReadBody() >= 0) return true;
        // After a timeout Recv has already reported the fault and closed the link.
        if (IsOpen()) LinkFault("服务器回应有误");
        return false;
    };
    if (!readPacket()) return false;
    // The whole download of a login is bounded, whatever the server announces.
    downloadedBytes_ += bodyLength_;
    // The sum is of unpacked bytes and runs over all replies read here since ConnectAndLogin set
    // it to zero.
    if (downloadedBytes_ > kMaxLoginDownloadBytes) {
        LogNetRefusal("the login's downloads passed " + std::to_string(kMaxLoginDownloadBytes) + " bytes (" +
                      step_ + ")");
        LinkFault("下载的数据超过上限");
        return false;
    }
    const PKGHEAD& h = frames_.head;
    switch (blockingOrder_.Accept(h, bodyLength_)) {
    case PACKET_OK:
        return true;
    case PACKET_OUT_OF_ORDER:
        LogNetRefusal("packet " + std::to_string(h.packetIndex) + " of " + std::to_string(h.packetCount) +
                      " of a type-" + std::to_string(h.type) + " reply out of turn");
        LinkFault("服务器回应有误");
        return false;
    default:
        break;
    }
    // A reply too big to hold fails its download; its remaining packets are read and dropped so that the
    // next exchange starts in step.
    LogNetRefusal("type-" + std::to_string(h.type) + " reply over " + std::to_string(kMaxReplyBytes) +
                  " bytes refused (" + step_ + ")");
    while (blockingOrder_.Open()) {
        if (!readPacket()) return false;
        if (blockingOrder_.Accept(frames_.head, bodyLength_) == PACKET_OUT_OF_ORDER) {
            LinkFault("服务器回应有误");
            return false;
        }
    }
    // What is left in body_ is the last dropped packet; a length of 0 keeps it from being used as
    // data.
    bodyLength_ = 0;
    return false;
}

// Decides whether a packet of the asynchronous link may be dispatched: it must be in turn, within
// the size limit and for the same security as the packets before it.
bool TNormalClnt::AcceptAsyncPacket(const PKGHEAD& head, const uint8_t* body, int length) {
    int r = asyncOrder_.Accept(head, length);
    // Security replies that span packets name their security (and day) in every packet; a later packet
    // naming another one would be appended to the wrong file.
    size_t keyLength = head.type == 31 ? 27 : head.type == 10 || head.type == 11 || head.type == 20 ? 23 : 0;
    // The 23 bytes are the market code (2) and the security's code (21); type 31 adds 4 for the
    // day. A reply of a single packet has nothing to be compared with.
    if (r == PACKET_OK && keyLength && head.packetCount > 1) {
        // A body shorter than the key gives a shorter string, which then differs from the first
        // packet's. Being compared by length, zero bytes inside the key count as well.
        std::string key(reinterpret_cast<const char*>(body), std::min<size_t>(keyLength, length));
        if (head.packetIndex == 0) {
            replyKey_ = key;
        } else if (key != replyKey_) {
            // The packet had already been accepted as next in turn, so the order is reset to give
            // up the reply under way.
            asyncOrder_.Reset();
            r = PACKET_OUT_OF_ORDER;
        }
    }
    if (r == PACKET_OK) return true;
    if (r == PACKET_OUT_OF_ORDER)
        LogNetRefusal("packet " + std::to_string(head.packetIndex) + " of " +
                      std::to_string(head.packetCount) + " of a type-" + std::to_string(head.type) +
                      " reply out of turn: refused");
    else
        LogNetRefusal("type-" + std::to_string(head.type) + " reply over " + std::to_string(kMaxReplyBytes) +
                      " bytes: packet refused");
    // The request that the refused reply answers is done with, so the queue goes on.
    if (head.packetIndex + 1 >= head.packetCount) CompleteRequest(head);
    // False drops this packet without ending the link: AnalyzeInfoHead goes on to the next frame.
    return false;
}
