// The local info server: login with its own accounts, refusals, rights and class masks per market,
// session ids, redirects and heartbeats, on 127.0.0.x. Faults can be scripted for tests.
#pragma once

#include "../common/SessionRegistry.h"
#include "../common/SimNet.h"
#include "InfoData.h"
#include "network/NetRecords.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

struct InfoAccount {
    std::string name; // GBK, as the login body carries it
    std::string password;
    uint32_t expiry = 20991231; // yyyymmdd; an account past it is refused
    bool disabled = false;
    // A service account (Service=1): terminals log in with it for users the account library checked;
    // its sessions are good for each user's push login.
    bool service = false;
    std::vector<MARKETRIGHT> classRights; // market code -> class mask
    std::vector<uint8_t> newsRights;
    std::vector<uint8_t> userRights;
    uint32_t accountA = 0;
    uint16_t accountB = 0;
};

enum class InfoFault {
    None,
    CloseMidLoginReply,      // the login reply's header and half its body, then the link closes
    CloseMidFrameAfterLogin, // after a good login: half of a frame, then the link closes
    OversizeAfterLogin,      // after a good login: a header announcing 9000 body bytes
    StallMidLoginReply,      // the login reply's header and half its body, then nothing while the link lasts
    // Hostile servers, met for the whole of a link whose login took the fault:
    ManyBigFiles,       // a file list of hundreds of entries (known names again and again, and names of no
                        // use); every file asked for is FaultBytes long and always newer than the client's
    SlowPackets,        // every configuration file comes in 255 packets of one byte, one each FaultInterval ms
    UnrequestedReplies, // at the first heartbeat: FaultFrames bond-information replies nobody asked for
    SilentAfterLogin,   // the answer to the first heartbeat, then nothing at all (the link stays open)
    HeartbeatsUnanswered, // requests answered, heartbeats never
};

struct InfoServerConfig {
    uint32_t bindAddr = 0; // 0: 127.0.0.1
    uint16_t port = 13792; // 0: any free port
    std::vector<InfoAccount> accounts;
    std::string redirectTo;     // dotted address: every login is sent there
    int idleTimeoutMs = 180000; // a link that sends nothing for this long is closed
    InfoFault fault = InfoFault::None;
    int faultCount = 0;   // how many logins meet the fault (then it is spent)
    int faultBytes = 4000000;   // [Server] FaultBytes: size of each file of ManyBigFiles
    int faultFrames = 3000;     // [Server] FaultFrames: replies of UnrequestedReplies
    int faultIntervalMs = 3000; // [Server] FaultInterval: pause between the packets of SlowPackets
    int replyDelayMs = 0; // speed-test echoes wait this long (a slower server for speed tests)
    // The market the server serves after a login; null: every other request is refused.
    std::shared_ptr<const InfoData> data;
    // Scripted replies for tests: when it returns true, its frames go out instead of the reply.
    std::function<bool(uint8_t type, const Bytes& body, std::vector<Bytes>* frames)> script;
    // Issues the session ids; shared with a push server of the same process. Made from
    // sessionSecret when not given.
    std::shared_ptr<SessionRegistry> sessions;
    std::string sessionSecret; // [Server] SessionSecret: shared with push servers of other processes
    bool logRequests = false;  // [Server] LogRequests: each request's type and first bytes on the output
};

// Reads [Server] Port, IdleTimeout, RedirectTo, SessionSecret, LogRequests, Fault (close-mid-login,
// close-mid-frame, oversize, stall-mid-login, many-big-files, slow-packets, unrequested-replies or
// silent-after-login) with FaultCount, FaultBytes, FaultFrames and FaultInterval, and one section [Account:<name>]
// per account with Password, Expiry, Disabled, Rights ("code:mask,code:mask" with hexadecimal masks),
// NewsRights and UserRights (comma-separated bytes). False when the file has no account.
bool LoadInfoServerConfig(const std::string& iniPath, InfoServerConfig* config);

// Texts of refused logins (UTF-8; sent in GBK).
inline constexpr const char* kTextNoSuchUser = "用户名不存在。";
inline constexpr const char* kTextWrongPassword = "密码错误。";
inline constexpr const char* kTextExpired = "账户已过期。";
inline constexpr const char* kTextDisabled = "账户已停用。";
inline constexpr const char* kTextBadRequest = "请求格式错误。";
inline constexpr const char* kTextNotLoggedIn = "请先登录。";
inline constexpr const char* kTextUnsupported = "不支持的请求。";
inline constexpr const char* kTextOldPasswordWrong = "原密码错误，密码未修改。";
inline constexpr const char* kTextNewPasswordBad = "新密码不符合要求，密码未修改。";

class InfoServer {
public:
    explicit InfoServer(InfoServerConfig config);
    ~InfoServer();
    bool Start();
    void Stop();
    uint16_t Port() const { return listener_.Port(); }

    int Logins() const { return logins_.load(); }
    int Refusals() const { return refusals_.load(); }
    int Redirects() const { return redirects_.load(); }
    int Heartbeats() const { return heartbeats_.load(); }
    int Requests() const { return requests_.load(); }
    int Connections() const { return listener_.Connections(); }
    int LiveSessions() const;
    // Account checks of the account server: <0 refused (text says why), 0 accepted.
    int VerifyAccount(const std::string& name, const std::string& password, std::string* text) const;
    int ChangeAccountPassword(const std::string& name, const std::string& oldPw, const std::string& newPw,
                              std::string* text);
    // The account's password as it stands now (after changes).
    std::string PasswordOf(const std::string& name) const;
    // Session id of the account's latest login, 0 when none.
    uint32_t SessionOf(const std::string& name) const;
    // Wire types of the requests after the logins, in order.
    std::vector<uint8_t> RequestTypes() const;
    // Body bytes sent in replies of one type.
    uint64_t BytesSent(uint8_t type) const;
    void ClearRequestLog();
    // Sequence numbers of every frame received, in order (heartbeats included).
    std::vector<uint16_t> Sequences() const;
    // Sends raw bytes to every logged-in link; the number of links reached.
    int SendToAll(const std::vector<uint8_t>& bytes);

    // A reply frame (or error reply) as the server builds it.
    static std::vector<uint8_t> Frame(uint8_t type, const std::vector<uint8_t>& body, uint8_t count = 1,
                                      uint8_t index = 0, uint8_t flags = 0, uint16_t seq = 0);
    static std::vector<uint8_t> ErrorBody(uint8_t requestType, const char* utf8Text);

private:
    struct Link {
        plat::SocketHandle socket;
        uint32_t session = 0;
        std::mutex sendMutex;
        InfoFault hostile = InfoFault::None; // the hostile behaviour of this link, from its login on
        bool silent = false;
    };
    // The hostile link's answer to a request; false when the link is to end.
    bool ServeHostile(Link& link, const PKGHEAD& h, const std::vector<uint8_t>& body);
    void Serve(plat::SocketHandle c);
    bool HandleLogin(Link& link, const std::vector<uint8_t>& body);
    void HandleChangePassword(Link& link, const PKGHEAD& h, const std::vector<uint8_t>& body);
    bool Send(Link& link, const std::vector<uint8_t>& bytes);
    // The frames of one reply, in one write.
    bool SendReply(Link& link, const std::vector<std::vector<uint8_t>>& frames);
    const InfoAccount* FindAccount(const std::string& name) const;
    bool TakeFault(InfoFault f);

    InfoServerConfig config_;
    Listener listener_;
    std::atomic<int> logins_{0}, refusals_{0}, redirects_{0}, heartbeats_{0}, requests_{0};
    mutable std::mutex mutex_;
    std::vector<Link*> links_;
    std::map<std::string, uint32_t> sessions_;
    std::map<uint32_t, std::string> sessionNames_;
    std::vector<uint16_t> sequences_;
    std::vector<uint8_t> requestTypes_;
    std::map<uint8_t, uint64_t> bytesSent_;
    std::shared_ptr<SessionRegistry> registry_;
};

} // namespace sim
