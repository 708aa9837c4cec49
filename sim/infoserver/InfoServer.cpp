// The local info server's login and heartbeat handling.
#include "InfoServer.h"

#include "platform/Ini.h"
#include "platform/Text.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <sstream>
#include <thread>
#include <utility>

namespace sim {

namespace {

// Gives 0 when the bytes from at are not all there: an offset at 40 needs a body of 44 bytes. The
// copy goes through memcpy because at need not be aligned for a uint32_t.
uint32_t Get32At(const std::vector<uint8_t>& v, size_t at) {
    uint32_t x = 0;
    if (v.size() >= at + 4) std::memcpy(&x, v.data() + at, 4);
    return x;
}

void Append(std::vector<uint8_t>& v, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    v.insert(v.end(), b, b + n);
}

// Writes a 32-bit count and then the items as they lie in memory, so T must be a plain record in
// wire layout. Three one-byte rights make 7 bytes; an empty list still writes its count of 0, so
// the reader can find the next block.
template <class T> void AppendBlock(std::vector<uint8_t>& v, const std::vector<T>& items) {
    uint32_t count = static_cast<uint32_t>(items.size());
    Append(v, &count, 4);
    if (!items.empty()) Append(v, items.data(), items.size() * sizeof(T));
}

// The local date as a yyyymmdd number, 20240305 for 5 March 2024, so that it compares with an
// account's expiry as a plain integer.
uint32_t Today() {
    time_t t = time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return static_cast<uint32_t>((tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday);
}

// Base 0 lets each item choose its own notation: "1,,0x10,010" gives 1, 16 and 8, the empty item
// being skipped. Only the low byte is kept, so 300 becomes 44, and text that is no number becomes
// 0.
std::vector<uint8_t> ParseBytes(const std::string& text) {
    std::vector<uint8_t> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ','))
        if (!item.empty()) out.push_back(static_cast<uint8_t>(std::strtoul(item.c_str(), nullptr, 0)));
    return out;
}

} // namespace

// Fills config from the ini file. Accounts are appended to those config already holds, and the
// result is false only when there is none at all afterwards; a missing key just takes its default.
bool LoadInfoServerConfig(const std::string& iniPath, InfoServerConfig* config) {
    config->port = static_cast<uint16_t>(plat::IniReadInt("Server", "Port", 13792, iniPath));
    config->idleTimeoutMs = plat::IniReadInt("Server", "IdleTimeout", 180000, iniPath);
    config->replyDelayMs = plat::IniReadInt("Server", "ReplyDelay", 0, iniPath);
    config->redirectTo = plat::IniReadString("Server", "RedirectTo", "", iniPath);
    config->logRequests = plat::IniReadInt("Server", "LogRequests", 0, iniPath) != 0;
    config->sessionSecret = plat::IniReadString("Server", "SessionSecret", "", iniPath);
    // A fault met by the first FaultCount logins, for tests of the program against a broken server.
    static const std::pair<const char*, InfoFault> kFaults[] = {
        {"close-mid-login", InfoFault::CloseMidLoginReply},
        {"close-mid-frame", InfoFault::CloseMidFrameAfterLogin},
        {"oversize", InfoFault::OversizeAfterLogin},
        {"stall-mid-login", InfoFault::StallMidLoginReply},
        {"many-big-files", InfoFault::ManyBigFiles},
        {"slow-packets", InfoFault::SlowPackets},
        {"unrequested-replies", InfoFault::UnrequestedReplies},
        {"silent-after-login", InfoFault::SilentAfterLogin},
        {"heartbeats-unanswered", InfoFault::HeartbeatsUnanswered},
    };
    const std::string fault = plat::IniReadString("Server", "Fault", "", iniPath);
    // A name that is not in the table leaves config->fault as the caller set it.
    for (const auto& [name, f] : kFaults)
        if (fault == name) config->fault = f;
    // Has to follow the lookup above, because the default depends on it: one login meets the fault
    // when a fault is set, none otherwise.
    config->faultCount =
        plat::IniReadInt("Server", "FaultCount", config->fault == InfoFault::None ? 0 : 1, iniPath);
    // The value already in config serves as the default here and in the next two lines, so a
    // missing key changes nothing.
    config->faultBytes = plat::IniReadInt("Server", "FaultBytes", config->faultBytes, iniPath);
    config->faultFrames = plat::IniReadInt("Server", "FaultFrames", config->faultFrames, iniPath);
    config->faultIntervalMs = plat::IniReadInt("Server", "FaultInterval", config->faultIntervalMs, iniPath);
    for (const std::string& section : plat::IniSectionNames(iniPath)) {
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        // "Account:demo" passes and, with the 8 characters of the prefix cut off, names the
        // account "demo".
        if (section.rfind("Account:", 0) != 0) continue;
        InfoAccount a;
        a.name = section.substr(8);
        a.password = plat::IniReadString(section, "Password", "", iniPath);
        a.expiry = static_cast<uint32_t>(plat::IniReadInt(section.c_str(), "Expiry", 20991231, iniPath));
        a.disabled = plat::IniReadInt(section.c_str(), "Disabled", 0, iniPath) != 0;
        a.service = plat::IniReadInt(section.c_str(), "Service", 0, iniPath) != 0;
        std::stringstream rights(plat::IniReadString(section, "Rights", "", iniPath));
        std::string item;
        // Each item is a market code in decimal, a colon and a class mask in hex: "1000:1f" gives
        // code 1000 and mask 0x1f. An item without a colon is skipped.
        while (std::getline(rights, item, ',')) {
            size_t colon = item.find(':');
            if (colon == std::string::npos) continue;
            MARKETRIGHT r{};
            // strtoul stops at the colon by itself, so the item needs no splitting.
            r.marketCode = static_cast<uint16_t>(std::strtoul(item.c_str(), nullptr, 10));
            r.classMask = static_cast<uint32_t>(std::strtoul(item.c_str() + colon + 1, nullptr, 16));
            a.classRights.push_back(r);
        }
        a.newsRights = ParseBytes(plat::IniReadString(section, "NewsRights", "", iniPath));
        a.userRights = ParseBytes(plat::IniReadString(section, "UserRights", "", iniPath));
        config->accounts.push_back(std::move(a));
    }
    return !config->accounts.empty();
}

// Sessions come from the registry handed in with the config, so that other servers can share it,
// or else from a new one made with the configured secret. The body must read config_, since the
// parameter has been moved from by then.
InfoServer::InfoServer(InfoServerConfig config) : config_(std::move(config)) {
    registry_ =
        config_.sessions ? config_.sessions : std::make_shared<SessionRegistry>(config_.sessionSecret);
}

// The listener's callback runs Serve on this object, so the listener is stopped while the members
// Serve uses still exist.
InfoServer::~InfoServer() {
    Stop();
}

// Without a configured address the server binds to loopback, and an address that is not loopback
// is refused before the listener is touched. Each accepted connection is then handled by one call
// of Serve.
bool InfoServer::Start() {
    uint32_t addr = config_.bindAddr ? config_.bindAddr : LoopbackAddr(1);
    if (!IsLoopback(addr)) return false;
    return listener_.Start(addr, config_.port, [this](plat::SocketHandle c) { Serve(c); });
}

void InfoServer::Stop() {
    listener_.Stop();
}

// Counts links that have logged in. A link that is connected but has no session yet still has 0
// there and is left out.
int InfoServer::LiveSessions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (Link* l : links_)
        n += l->session != 0;
    return n;
}

// Gives the session last issued to the name, or 0 if it has had none. The entry outlives the
// connection, and a later login under the same name replaces it.
uint32_t InfoServer::SessionOf(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(name);
    return it == sessions_.end() ? 0 : it->second;
}

// The types of the requests made after login, in order of arrival over all links. Logins,
// heartbeats and speed probes are handled earlier in Serve and do not appear.
std::vector<uint8_t> InfoServer::RequestTypes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requestTypes_;
}

// Body bytes without the frame heads, keyed by the type of the reply frame rather than of the
// request. Serve adds them just before it sends, so a write that then fails is counted too.
uint64_t InfoServer::BytesSent(uint8_t type) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = bytesSent_.find(type);
    return it == bytesSent_.end() ? 0 : it->second;
}

// Clears the types and byte counts only; the list behind Sequences() keeps growing.
void InfoServer::ClearRequestLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    requestTypes_.clear();
    bytesSent_.clear();
}

std::vector<uint16_t> InfoServer::Sequences() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sequences_;
}

int InfoServer::SendToAll(const std::vector<uint8_t>& bytes) {
    std::vector<Link*> links;
    {
        // Held over the sends as well, not just the collecting: a Link lives on the stack of its
        // Serve call, which takes this mutex to unregister it, so no collected pointer can dangle.
        // The lock order is mutex_ first, then the link's sendMutex; code holding a sendMutex must
        // not ask for mutex_.
        std::lock_guard<std::mutex> lock(mutex_);
        for (Link* l : links_)
            if (l->session) links.push_back(l);
        int n = 0;
        for (Link* l : links)
            n += Send(*l, bytes);
        // The number of links whose write succeeded, which may be less than the number logged in.
        return n;
    }
}

// Puts the head in front of the body. The length field has 16 bits, so a body above 65535 bytes
// would wrap; longer replies must be split into several frames first, with count and index telling
// their places.
std::vector<uint8_t> InfoServer::Frame(uint8_t type, const std::vector<uint8_t>& body, uint8_t count,
                                       uint8_t index, uint8_t flags, uint16_t seq) {
    PKGHEAD h{};
    h.marker = kFrameMarker;
    h.type = type;
    h.packetCount = count;
    h.packetIndex = index;
    h.bodyLength = static_cast<uint16_t>(body.size());
    h.sequence = seq;
    h.flags = flags;
    std::vector<uint8_t> out;
    Append(out, &h, sizeof(h));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Lays out the request's type, two zero bytes and the text in GBK with its closing NUL. The third
// byte is a code for the client, which HandleChangePassword overwrites.
std::vector<uint8_t> InfoServer::ErrorBody(uint8_t requestType, const char* utf8Text) {
    std::vector<uint8_t> body = {requestType, 0, 0};
    std::string gbk = plat::Utf8ToGbk(utf8Text);
    Append(body, gbk.c_str(), gbk.size() + 1);
    return body;
}

// A link can be written by its own Serve call and by SendToAll at the same time; the mutex keeps
// the bytes of one write together, so frames do not interleave.
bool InfoServer::Send(Link& link, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(link.sendMutex);
    return SendAll(link.socket, bytes.data(), bytes.size());
}

// Since the joined frames take the link's send lock once, a frame from SendToAll cannot land
// between two packets of the same reply. A single frame is sent as it is, without the copy.
bool InfoServer::SendReply(Link& link, const std::vector<std::vector<uint8_t>>& frames) {
    if (frames.size() == 1) return Send(link, frames.front());
    // The frames of one reply in one write: the client reads the whole reply at once, and no frame
    // waits for the acknowledgement of the one before.
    Bytes all;
    size_t size = 0;
    for (const Bytes& f : frames)
        size += f.size();
    all.reserve(size);
    for (const Bytes& f : frames)
        all.insert(all.end(), f.begin(), f.end());
    return Send(link, all);
}

// Takes no lock itself, because VerifyAccount calls it with mutex_ held and a second lock would
// deadlock. The pointer leads into config_.accounts and holds only while that vector is not
// resized.
const InfoAccount* InfoServer::FindAccount(const std::string& name) const {
    for (const InfoAccount& a : config_.accounts)
        if (a.name == name) return &a;
    return nullptr;
}

// Tests and counts down under one lock, so logins arriving together cannot take more faults than
// configured. With a count of 2 the first two takers get true and the third gets false.
bool InfoServer::TakeFault(InfoFault f) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (config_.fault != f || config_.faultCount <= 0) return false;
    --config_.faultCount;
    return true;
}

// Answers a login and returns whether Serve should keep the connection. Refusals, redirects and
// the faults that cut the login short return false, after sending whatever the client is meant to
// see.
bool InfoServer::HandleLogin(Link& link, const std::vector<uint8_t>& body) {
    if (body.size() != sizeof(LOGINBODY)) {
        ++refusals_;
        Send(link, Frame(INFO_TYPE_ERROR, ErrorBody(INFO_TYPE_LOGIN, kTextBadRequest)));
        return false;
    }
    LOGINBODY lb;
    std::memcpy(&lb, body.data(), sizeof(lb));
    // strnlen bounds the read, as a name or password that fills its field has no closing NUL.
    std::string name(lb.userName, strnlen(lb.userName, sizeof(lb.userName)));
    std::string password(lb.password, strnlen(lb.password, sizeof(lb.password)));
    std::memset(&lb, 0, sizeof(lb));

    // A redirecting server sends every well-formed login on without looking at the account. The
    // reply is the bare head, with no session and no rights blocks.
    if (!config_.redirectTo.empty()) {
        uint32_t addr = 0;
        plat::ParseDottedIPv4(config_.redirectTo.c_str(), &addr);
        LOGINREPLYHEAD r{};
        r.redirect = 1;
        std::memcpy(r.redirectAddr, &addr, 4);
        std::vector<uint8_t> reply;
        Append(reply, &r, sizeof(r));
        ++redirects_;
        Send(link, Frame(INFO_TYPE_LOGIN, reply));
        return false;
    }
    const InfoAccount* a = FindAccount(name);
    const char* refusal = nullptr;
    // The first test that fails picks the text, so a wrong password is reported even for a
    // disabled account. The expiry day itself still counts: 20240305 is refused from 6 March on.
    if (!a)
        refusal = kTextNoSuchUser;
    else if (a->password != password)
        refusal = kTextWrongPassword;
    else if (a->disabled)
        refusal = kTextDisabled;
    else if (a->expiry < Today())
        refusal = kTextExpired;
    if (refusal) {
        ++refusals_;
        Send(link, Frame(INFO_TYPE_ERROR, ErrorBody(INFO_TYPE_LOGIN, refusal)));
        return false;
    }

    LOGINREPLYHEAD r{};
    uint32_t session;
    {
        // The session is on record before the reply leaves, so a client that has read its session
        // id will already be found by SessionOf and by the password change.
        std::lock_guard<std::mutex> lock(mutex_);
        session = a->service ? registry_->IssueShared() : registry_->Issue(name);
        sessions_[name] = session;
        sessionNames_[session] = name;
    }
    r.accountA = a->accountA;
    r.sessionId = session;
    r.accountB = a->accountB;
    r.expiry = a->expiry;
    // The bits announce the blocks that follow, so they must change together with the AppendBlock
    // calls below. All three are announced even if a list is empty, since its count is still
    // written.
    r.blockBits = LOGIN_BLOCK_CLASS_RIGHTS | LOGIN_BLOCK_NEWS_RIGHTS | LOGIN_BLOCK_USER_RIGHTS;
    std::vector<uint8_t> reply;
    Append(reply, &r, sizeof(r));
    AppendBlock(reply, a->classRights);
    AppendBlock(reply, a->newsRights);
    AppendBlock(reply, a->userRights);
    std::vector<uint8_t> frame = Frame(INFO_TYPE_LOGIN, reply);
    if (TakeFault(InfoFault::CloseMidLoginReply)) {
        // The head still states the full body length while only half of the body follows: of 100
        // bytes the client gets 50, and then the connection closes.
        frame.resize(kFrameHeadSize + reply.size() / 2);
        Send(link, frame);
        return false;
    }
    if (TakeFault(InfoFault::StallMidLoginReply)) {
        frame.resize(kFrameHeadSize + reply.size() / 2);
        Send(link, frame);
        uint8_t byte;
        // Keeps the half-sent reply hanging: bytes from the client are read and dropped until a
        // receive brings nothing or the listener is stopping.
        while (!listener_.Stopping() && plat::SockRecv(link.socket, &byte, 1) > 0) {
        }
        return false;
    }
    if (!Send(link, frame)) return false;
    // Set only after the reply has been written, because a non-zero session makes SendToAll
    // include this link; nothing pushed that way can overtake the login reply.
    link.session = session;
    ++logins_;
    // These faults show later in the connection, so the link remembers them for Serve. At most one
    // can be taken, since config_.fault holds a single value.
    for (InfoFault f : {InfoFault::ManyBigFiles, InfoFault::SlowPackets, InfoFault::UnrequestedReplies,
                        InfoFault::SilentAfterLogin, InfoFault::HeartbeatsUnanswered})
        if (TakeFault(f)) link.hostile = f;
    if (TakeFault(InfoFault::CloseMidFrameAfterLogin)) {
        // The head promises 100 body bytes and 40 of them are sent before the connection closes.
        std::vector<uint8_t> partial = Frame(INFO_TYPE_ERROR, std::vector<uint8_t>(100, 0x41));
        partial.resize(kFrameHeadSize + 40);
        Send(link, partial);
        return false;
    }
    // Announces 9000 body bytes but sends 64, and unlike the faults above leaves the connection
    // open, so it is up to the client to react to the head.
    if (TakeFault(InfoFault::OversizeAfterLogin)) {
        PKGHEAD h{kFrameMarker, INFO_TYPE_ERROR, 1, 0, 9000, 0, 0, 0};
        std::vector<uint8_t> bad;
        Append(bad, &h, sizeof(h));
        bad.resize(bad.size() + 64, 0);
        Send(link, bad);
    }
    return true;
}

// Checks an account without opening a session: 0 with an empty text when accepted, -1 with the
// reason otherwise. Here a disabled account is reported before a wrong password, the other way
// round from HandleLogin.
int InfoServer::VerifyAccount(const std::string& name, const std::string& password, std::string* text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const InfoAccount* a = FindAccount(name);
    const char* refusal = !a                        ? kTextNoSuchUser
                          : a->disabled             ? kTextDisabled
                          : a->password != password ? kTextWrongPassword
                          : a->expiry < Today()     ? kTextExpired
                                                    : nullptr;
    *text = refusal ? refusal : "";
    return refusal ? -1 : 0;
}

// Changes the password in the running server's account list only; the ini file is not written. A
// new password of 6 to 11 bytes is accepted, one of 5 or 12 is refused, and on refusal the old one
// stays.
int InfoServer::ChangeAccountPassword(const std::string& name, const std::string& oldPw,
                                      const std::string& newPw, std::string* text) {
    std::lock_guard<std::mutex> lock(mutex_);
    InfoAccount* account = nullptr;
    for (auto& a : config_.accounts)
        if (a.name == name) account = &a;
    const char* refusal = !account                                ? kTextNoSuchUser
                          : account->password != oldPw            ? kTextOldPasswordWrong
                          : newPw.size() < 6 || newPw.size() > 11 ? kTextNewPasswordBad
                                                                  : nullptr;
    if (refusal) {
        *text = refusal;
        return -1;
    }
    account->password = newPw;
    text->clear();
    return 0;
}

std::string InfoServer::PasswordOf(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& a : config_.accounts)
        if (a.name == name) return a.password;
    return "";
}

// Body: user name (16), old password (12), new password (12), each NUL-padded. Only the logged-in
// account may change its own password.
void InfoServer::HandleChangePassword(Link& link, const PKGHEAD& h, const std::vector<uint8_t>& body) {
    // Gives an empty string if the body ends before the field does. The three fields end at byte
    // 40, which is the length tested below.
    auto field = [&](size_t off, size_t len) {
        if (body.size() < off + len) return std::string();
        const char* p = reinterpret_cast<const char*>(body.data()) + off;
        return std::string(p, strnlen(p, len));
    };
    std::string name = field(0, 16), oldPw = field(16, 12), newPw = field(28, 12);
    const char* refusal = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = sessionNames_.find(link.session);
        InfoAccount* account = nullptr;
        for (auto& a : config_.accounts)
            if (a.name == name) account = &a;
        // Must stay the first test: the later ones read account, which may be null until this has
        // passed. It also ties the request to the name this link's session was issued for.
        if (body.size() < 40 || !account || it == sessionNames_.end() || it->second != name)
            refusal = kTextBadRequest;
        else if (newPw.empty())
            refusal = "新密码不能为空。";
        else if (account->password != oldPw)
            refusal = kTextOldPasswordWrong;
        else if (newPw.size() < 6 || newPw.size() > 11)
            refusal = kTextNewPasswordBad;
        else
            account->password = newPw;
    }
    if (refusal) {
        // Code 21 asks the client to show the text to the user.
        std::vector<uint8_t> error = ErrorBody(30, refusal);
        error[2] = 21;
        Send(link, Frame(INFO_TYPE_ERROR, error, 1, 0, 0, h.sequence));
        return;
    }
    // Success is a type 30 frame with four zero bytes, under the sequence of the request it
    // answers.
    Send(link, Frame(30, {0, 0, 0, 0}, 1, 0, 0, h.sequence));
}

// Answers requests on a link marked ManyBigFiles or SlowPackets; false tells Serve to close. Type
// 206 is the file request, whose first 48 bytes hold the name (32 bytes), the total size at 32,
// the date at 36 and the offset at 40; they are sent back at the head of each packet, with size
// and date filled in.
bool InfoServer::ServeHostile(Link& link, const PKGHEAD& h, const std::vector<uint8_t>& body) {
    if (h.type != 206 || body.size() < 48) {
        // Everything but the configuration files is answered as by a sound server.
        std::vector<Bytes> frames = config_.data ? config_.data->Reply(h.type, body)
                                                 : std::vector<Bytes>{Frame(INFO_TYPE_ERROR,
                                                                            ErrorBody(h.type, kTextUnsupported))};
        return SendReply(link, frames);
    }
    const std::string name(reinterpret_cast<const char*>(body.data()),
                           strnlen(reinterpret_cast<const char*>(body.data()), 32));
    std::vector<uint8_t> echo(body.begin(), body.begin() + 48);
    const uint32_t offset = Get32At(body, 40);
    if (link.hostile == InfoFault::SlowPackets) {
        // 255 packets of one byte each, FaultInterval ms apart: each packet is in time, the whole never.
        const uint32_t total = 255, date = 2099010100;
        std::memcpy(echo.data() + 32, &total, 4);
        std::memcpy(echo.data() + 36, &date, 4);
        // 255 is the largest count the head's one-byte field can hold, and it matches the
        // announced total of 255 bytes. At 1000 ms between packets the file takes over four
        // minutes.
        for (int i = 0; i < 255; ++i) {
            std::vector<uint8_t> packet = echo;
            packet.push_back(';');
            if (!Send(link, Frame(206, packet, 255, static_cast<uint8_t>(i)))) return false;
            // Sleeps in steps of 50 ms so that a stop is noticed soon; an interval of 120 ms
            // therefore takes three steps, 150 ms.
            for (int waited = 0; waited < config_.faultIntervalMs; waited += 50) {
                if (listener_.Stopping()) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return true;
    }
    // ManyBigFiles: the list names hundreds of files; every file is big and always newer.
    std::string data;
    if (name == "sysdnlst.ini") {
        static const char* const kKnown[] = {"forfur.ini", "forex.ini", "hs300w.ini", "webnews.ini",
                                             "NewsType.ini"};
        data = "[SYSCFG]\r\n";
        for (int key = 1; key <= 300; ++key) {
            std::string value;
            // Half of the 300 entries name known files and a quarter each the two other kinds. Key
            // 4 gives big4_option.xml, key 5 SQS_big_option.xml, key 6 forex.ini (6 % 5 = 1).
            switch (key % 4) {
            case 0:
                value = "big" + std::to_string(key) + "_option.xml"; // no market of that name
                break;
            case 1:
                value = "SQS_big_option.xml"; // a name the program has no use for
                break;
            default:
                value = kKnown[key % 5];
            }
            data += std::to_string(key) + "=" + value + "\r\n";
        }
    } else {
        // Comment lines: an ini file that reads as empty, as big as asked.
        const std::string line = "; filler filler filler filler filler filler filler filler filler\r\n";
        // Whole lines are added until the size is reached, then the end is cut to exactly
        // faultBytes. The content is the same on each request, so parts fetched at different
        // offsets fit together.
        while (data.size() < static_cast<size_t>(config_.faultBytes))
            data += line;
        data.resize(static_cast<size_t>(config_.faultBytes));
    }
    const uint32_t total = static_cast<uint32_t>(data.size());
    static std::atomic<uint32_t> stamp{2099010100};
    // A download's first request takes a new, higher date from the counter shared by all links,
    // which makes the file look newer each time. Later parts repeat the date the client sent
    // along, so one download keeps one date.
    const uint32_t date = offset == 0 ? stamp.fetch_add(1) : Get32At(body, 36);
    std::memcpy(echo.data() + 32, &total, 4);
    std::memcpy(echo.data() + 36, &date, 4);
    // At or past the end there is nothing left to send; the reply is the 48-byte head alone. This
    // also keeps the subtraction below from wrapping.
    if (offset >= total) return Send(link, Frame(206, echo));
    // One request yields at most 32768 bytes. A file of 100000 bytes takes four, at offsets 0,
    // 32768, 65536 and 98304, the last bringing 1696.
    const uint32_t n = std::min<uint32_t>(32768, total - offset);
    const std::vector<uint8_t> chunk(data.begin() + offset, data.begin() + offset + n);
    for (const Bytes& f : InfoData::Packets(206, echo, chunk, 1, 8192))
        if (!Send(link, f)) return false;
    return true;
}

// Runs one connection from accept to close. Its Link is a local that other threads reach through
// links_, so every way out of the loop is a break, leading to the code at the end that unregisters
// it; a return in between would leave a dangling pointer.
void InfoServer::Serve(plat::SocketHandle c) {
    Link link;
    link.socket = c;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        links_.push_back(&link);
    }
    plat::SockSetTimeouts(c, config_.idleTimeoutMs, 10000);
    plat::SockSetNoDelay(c, true);
    std::vector<uint8_t> body;
    for (;;) {
        PKGHEAD h;
        if (!RecvAll(c, &h, sizeof(h))) break;
        // Checked before the body is read, since a wrong head means its length cannot be relied on
        // to find the next frame. The index test also turns away a packet count of 0.
        if (h.marker != kFrameMarker || h.bodyLength > kMaxFrameBody || h.packetIndex >= h.packetCount) break;
        body.resize(h.bodyLength);
        if (h.bodyLength && !RecvAll(c, body.data(), body.size())) break;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            sequences_.push_back(h.sequence);
        }
        if (h.type == INFO_TYPE_HEARTBEAT) {
            // Heartbeats are counted apart and do not add to requests_. Before login they are
            // counted but get no answer.
            ++heartbeats_;
            if (link.hostile == InfoFault::UnrequestedReplies) {
                // Reset first, so the flood is sent on one heartbeat only; the heartbeat itself is
                // still answered afterwards.
                link.hostile = InfoFault::None;
                // Bond information the client never asked for, one full reply after another.
                std::vector<uint8_t> reply(28, 0);
                // A 28-byte head and 60 records of 117 bytes, 7048 bytes in all. Each record
                // begins with a two-byte market code, followed by the security code in 21 bytes
                // with its NUL.
                reply.resize(28 + 60 * 117, 0x20);
                for (int i = 0; i < 60; ++i) {
                    uint8_t* r = reply.data() + 28 + i * 117;
                    const uint16_t market = 1000;
                    std::memcpy(r, &market, 2);
                    std::snprintf(reinterpret_cast<char*>(r + 2), 21, "X%05d", i);
                }
                bool sent = true;
                for (int i = 0; i < config_.faultFrames && sent; ++i) {
                    // Rewrites the first record's code for each frame (U00000000, U00000001 and so
                    // on), so that no two frames of the flood are alike.
                    std::snprintf(reinterpret_cast<char*>(reply.data() + 28 + 2), 21, "U%08d", i);
                    sent = Send(link, Frame(121, reply));
                }
                // A failed send ends only the inner loop; this break then leaves the receive loop.
                if (!sent) break;
            }
            // A logged-in link answers each heartbeat with one, so that a quiet link is known to live.
            if (link.session && !link.silent && link.hostile != InfoFault::HeartbeatsUnanswered &&
                !Send(link, Frame(INFO_TYPE_HEARTBEAT, {})))
                break;
            // The silent server answers the first heartbeat (so the client knows it answers them) and
            // nothing after it.
            if (link.hostile == InfoFault::SilentAfterLogin) link.silent = true;
            continue;
        }
        // A silent link goes on reading and dropping requests, so the client sees an open
        // connection without answers rather than a closed one.
        if (link.silent) continue;
        ++requests_;
        if (h.type == INFO_TYPE_LOGIN) {
            bool ok = HandleLogin(link, body);
            // The buffer is reused for the whole connection and still holds the password from the
            // login body.
            std::memset(body.data(), 0, body.size());
            if (!ok) break;
            continue;
        }
        if (h.type == 'z') {
            // The speed probe needs no login: the body's first 16 bytes (the send time) come back.
            if (config_.replyDelayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(config_.replyDelayMs));
            Send(link, Frame('z', body, 1, 0, 0, h.sequence));
            continue;
        }
        // Everything below needs a session. A request without one gets an error under its own
        // sequence, and the connection is closed.
        if (!link.session) {
            Send(link, Frame(INFO_TYPE_ERROR, ErrorBody(h.type, kTextNotLoggedIn), 1, 0, 0, h.sequence));
            break;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requestTypes_.push_back(h.type);
        }
        if (config_.logRequests) {
            // The request's type and its first body bytes, for a test that runs this server as a program.
            std::string line = "xemo_infoserver: request " + std::to_string(h.type);
            // Room for a space, two hex digits and the NUL.
            char hex[4];
            for (size_t i = 0; i < body.size() && i < 8; ++i) {
                std::snprintf(hex, sizeof(hex), " %02x", body[i]);
                line += hex;
            }
            std::printf("%s\n", line.c_str());
            // Output to a pipe is buffered, so without the flush a program reading it would see
            // the line late.
            std::fflush(stdout);
        }
        // Only the faults of the login's files serve them their own way; the others answer as a sound server
        // until their fault is due.
        if (link.hostile == InfoFault::ManyBigFiles || link.hostile == InfoFault::SlowPackets) {
            if (!ServeHostile(link, h, body)) break;
            continue;
        }
        // Password changes act on the server's own accounts.
        if (h.type == 30) {
            HandleChangePassword(link, h, body);
            continue;
        }
        std::vector<Bytes> frames;
        // A configured script gets the request first and its frames stand if it returns true;
        // otherwise the market data answers, or an error if there is none.
        if (!(config_.script && config_.script(h.type, body, &frames))) {
            if (config_.data)
                frames = config_.data->Reply(h.type, body);
            else
                frames = {Frame(INFO_TYPE_ERROR, ErrorBody(h.type, kTextUnsupported), 1, 0, 0, h.sequence)};
        }
        for (const Bytes& f : frames) {
            // Skipping frames shorter than a head keeps the unsigned subtraction below from
            // wrapping. Byte 1 of a frame is its type.
            if (f.size() < kFrameHeadSize) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            bytesSent_[f[1]] += f.size() - kFrameHeadSize;
        }
        if (!SendReply(link, frames)) break;
    }
    // LiveSessions and SendToAll use Link pointers only under this mutex, so once the entry is
    // gone nobody can reach the Link and it may go out of scope. The session records by name are
    // kept.
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < links_.size(); ++i) {
        if (links_[i] == &link) {
            links_.erase(links_.begin() + static_cast<long>(i));
            break;
        }
    }
}

} // namespace sim
