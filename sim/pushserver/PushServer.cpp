// The local push server: push logins, subscriptions and the live record stream of each link.
#include "PushServer.h"

#include "../common/WmcEncoder.h"
#include "DataSet.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <zlib.h>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// Taken from the steady clock, so the link's timers do not jump when the wall clock is set.
int64_t MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The stream of one frame stays well inside the client's decompression buffer.
constexpr size_t kStreamBytes = 7800;
// How often a link's markets are looked at for a new day.
constexpr int64_t kNewDayCheckMs = 250;

// The target must hold 21 bytes. They are zeroed first and at most 20 are copied, so a longer code
// is cut and the end stays a zero byte.
void CopyCode(char* dst, const std::string& code) {
    std::memset(dst, 0, 21);
    std::memcpy(dst, code.data(), std::min<size_t>(code.size(), 20));
}

} // namespace

// Most settings fall back to what c already holds, so the caller fills in its defaults before the
// call. SessionSecret and Fault do not: they are replaced even when the ini lacks them.
void LoadPushServerConfig(const std::string& ini, PushServerConfig* c) {
    c->port = static_cast<uint16_t>(plat::IniReadInt("Push", "Port", c->port, ini));
    c->seed = static_cast<uint64_t>(plat::IniReadInt("Push", "Seed", static_cast<int>(c->seed), ini));
    c->quotesPerSecond =
        plat::IniReadInt("Push", "QuotesPerSecond", static_cast<int>(c->quotesPerSecond), ini);
    c->recordsPerFrame = plat::IniReadInt("Push", "RecordsPerFrame", c->recordsPerFrame, ini);
    // Clamped before the cast: 9 is taken as 3, and -1 as 0.
    c->compression = static_cast<PushCompression>(
        std::clamp(plat::IniReadInt("Push", "Compression", static_cast<int>(c->compression), ini), 0, 3));
    c->serverTimeMs = plat::IniReadInt("Push", "ServerTimeMs", c->serverTimeMs, ini);
    c->tradeEvery = plat::IniReadInt("Push", "TradeEvery", c->tradeEvery, ini);
    c->optionEvery = plat::IniReadInt("Push", "OptionEvery", c->optionEvery, ini);
    c->slowMarkerEvery = plat::IniReadInt("Push", "SlowMarkerEvery", c->slowMarkerEvery, ini);
    c->webMessageEvery = plat::IniReadInt("Push", "WebMessageEvery", c->webMessageEvery, ini);
    c->idleTimeoutMs = plat::IniReadInt("Push", "IdleTimeout", c->idleTimeoutMs, ini);
    // Serve casts this to an unsigned bound, where a negative value would turn into a huge one.
    c->tradesPerRound = std::max(0, plat::IniReadInt("Push", "TradesPerRound", c->tradesPerRound, ini));
    c->sessionSecret = plat::IniReadString("Server", "SessionSecret", "", ini);
    const std::string fault = plat::IniReadString("Push", "Fault", "", ini);
    // A name that matches none of these means no fault.
    c->fault = fault == "silent-after-login" ? PushFault::SilentAfterLogin
               : fault == "half-frame"       ? PushFault::HalfFrame
               : fault == "heartbeats-unanswered" ? PushFault::HeartbeatsUnanswered
               : fault == "oversize-at-login" ? PushFault::OversizeAtLogin
               : fault == "unreadable-frame"  ? PushFault::UnreadableFrame
                                             : PushFault::None;
    // A named fault without a count hits one login; the logins after it are served normally.
    c->faultCount = plat::IniReadInt("Push", "FaultCount", c->fault == PushFault::None ? 0 : 1, ini);
    // A relative path is taken from the ini's directory: with /tmp/t/push.ini, "path.txt" becomes
    // /tmp/t/path.txt. Empty and absolute paths stay as they are, and so does a relative one when
    // the ini's own path has no slash.
    auto besideTheIni = [&ini](std::string path) {
        if (!path.empty() && path[0] != '/') {
            const size_t slash = ini.find_last_of('/');
            if (slash != std::string::npos) path = ini.substr(0, slash + 1) + path;
        }
        return path;
    };
    c->pricePath = besideTheIni(plat::IniReadString("Push", "PricePath", c->pricePath, ini));
    c->noticePath = besideTheIni(plat::IniReadString("Push", "NoticeFile", c->noticePath, ini));
}

// Two clocks are at work: now is the configured clock and selects the model's quote, while the
// scripted path is timed by the steady clock, the one its steps are counted from. On false the
// script is not applied.
bool PushServer::QuoteOf(const Security& s, int64_t now, SimQuote* q) {
    if (!s.model->QuoteAt(s.market->code, s.index, now, q)) return false;
    if (!path_.Empty()) {
        const int64_t steady = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count();
        path_.Apply(*s.in, steady, q);
    }
    return true;
}

// The head's length field has 16 bits, so the caller must keep the body within them;
// AppendStreamFrame checks its bodies against kMaxFrameBody first. An empty body gives a bare
// head, which is what a heartbeat answer is.
std::vector<uint8_t> PushFrame(uint8_t type, const std::vector<uint8_t>& body, uint8_t flags,
                               uint8_t marker) {
    PKGHEAD h{};
    h.marker = marker;
    h.type = type;
    h.packetCount = 1;
    h.bodyLength = static_cast<uint16_t>(body.size());
    h.flags = flags;
    std::vector<uint8_t> out(sizeof(h) + body.size());
    std::memcpy(out.data(), &h, sizeof(h));
    if (!body.empty()) std::memcpy(out.data() + sizeof(h), body.data(), body.size());
    return out;
}

// A record is a two-byte head made from type and length, then the body. Records are simply strung
// together, so length must be the exact size of body.
void AppendRecord(std::vector<uint8_t>& stream, uint8_t type, const void* body, int length) {
    uint16_t head = MakePushRecHead(type, length);
    const auto* h = reinterpret_cast<const uint8_t*>(&head);
    stream.insert(stream.end(), h, h + 2);
    const auto* b = static_cast<const uint8_t*>(body);
    stream.insert(stream.end(), b, b + length);
}

// A registry or market given in the config is shared with its other holders; otherwise the server
// builds its own, the market for today's date in zone 8. listed_ is built on market_, so it has to
// come after it.
PushServer::PushServer(PushServerConfig config) : config_(std::move(config)) {
    registry_ =
        config_.sessions ? config_.sessions : std::make_shared<SessionRegistry>(config_.sessionSecret);
    market_ = config_.market
                  ? config_.market
                  : std::make_shared<MarketModel>(config_.seed, ToZone(config_.clock.NowMs(), 8).ymd);
    listed_ = std::make_unique<ListedMarkets>(market_, config_.clock.NowMs());
    // At least 1, so that Serve's frame limit means something, and at most 40.
    config_.recordsPerFrame = std::clamp(config_.recordsPerFrame, 1, 40);
    path_.SetFile(config_.pricePath);
}

PushServer::~PushServer() {
    Stop();
}

// Listens on loopback addresses only and returns false for another one. The notice thread starts
// after the listener is up, and only if none is running, as assigning to a joinable std::thread
// would end the process.
bool PushServer::Start() {
    uint32_t addr = config_.bindAddr ? config_.bindAddr : LoopbackAddr(1);
    if (!IsLoopback(addr)) return false;
    if (!listener_.Start(addr, config_.port, [this](plat::SocketHandle c) { Serve(c); })) return false;
    // Must come before the thread starts: after an earlier Stop the flag is still set, and
    // WatchNotices would leave its loop at once.
    stopping_ = false;
    if (!config_.noticePath.empty() && !noticeWatch_.joinable())
        noticeWatch_ = std::thread([this] { WatchNotices(); });
    return true;
}

// The watcher looks at the flag once a round, so the join usually waits for little more than its
// 50 ms sleep. A second call, such as the destructor's after an explicit Stop, finds nothing to
// join.
void PushServer::Stop() {
    stopping_ = true;
    if (noticeWatch_.joinable()) noticeWatch_.join();
    listener_.Stop();
}

// The notice file works as a mailbox: a test writes one code per line, the server sends each to
// the live links and removes the file. While no link is live the file is left alone, so a notice
// written early waits for the first login.
void PushServer::WatchNotices() {
    while (!stopping_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (LiveLinks() == 0) continue;
        std::ifstream in(config_.noticePath, std::ios::binary);
        if (!in) continue;
        std::stringstream text;
        text << in.rdbuf();
        in.close();
        // Only whole lines count: a file still being written waits for its line's end.
        const std::string all = text.str();
        const size_t end = all.rfind('\n');
        if (end == std::string::npos) continue;
        // Removed before the codes are sent, so the next round does not send them again.
        std::remove(config_.noticePath.c_str());
        std::istringstream lines(all.substr(0, end + 1));
        for (std::string line; std::getline(lines, line);) {
            char* rest = nullptr;
            const long code = std::strtol(line.c_str(), &rest, 10);
            // A line that does not begin with a number is skipped, as is a code that would not fit
            // 16 bits: "12 abc" sends 12, "70000" sends nothing.
            if (rest != line.c_str() && code >= 0 && code <= 0xFFFF) SendNotice(static_cast<uint16_t>(code));
        }
    }
}

// Counts logged-in links only, as Serve enters a link after its login has passed.
int PushServer::LiveLinks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(links_.size());
}

// Returns a copy made under the lock, since the link threads replace the list in Subscribe.
std::vector<PUSHSUBENTRY> PushServer::LastSubscription() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastSubscription_;
}

// A link is written to by its own thread, by the notice thread and by another login's takeover.
// The link's mutex keeps each write whole, so frames do not mix on the wire.
bool PushServer::SendBytes(Link& link, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(link.sendMutex);
    return SendAll(link.socket, bytes.data(), bytes.size());
}

// The pointers in links_ lead to objects on the stacks of the Serve threads, which take them out
// under this same mutex before they return. Holding it through the sends keeps them alive. The
// order is mutex_ first, then sendMutex, and no caller may already hold mutex_. Returns how many
// sends succeeded.
int PushServer::SendToAll(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (Link* l : links_)
        n += SendBytes(*l, bytes);
    return n;
}

// The frame is built once, uncompressed, and shared by the links, so it does not advance a link's
// frame count or its compression cycle. Returns the number of links it went out to.
int PushServer::SendNotice(uint16_t code) {
    PUSHNOTICE notice{};
    notice.code = code;
    std::vector<uint8_t> stream;
    AppendRecord(stream, PUSHREC_NOTICE, &notice, sizeof(notice));
    return SendToAll(PushFrame(PUSH_FRAME_QUOTES, stream));
}

// Shuts the sockets down without closing them. Each link's own thread then sees its read fail,
// leaves its loop and takes the link out of links_, so the count returned is that of the links at
// the moment of the call.
int PushServer::DropAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Link* l : links_)
        ::shutdown(l->socket, SHUT_RDWR);
    return static_cast<int>(links_.size());
}

// The first frame must be a login of exactly the expected size; the body is read only after the
// head has passed. Every failure returns false without an answer, and Serve then ends the
// connection's service.
bool PushServer::Login(Link& link) {
    PKGHEAD h;
    if (!RecvAll(link.socket, &h, sizeof(h))) return false;
    if (h.marker != kFrameMarker || h.type != PUSH_FRAME_LOGIN || h.bodyLength != sizeof(PUSHLOGIN))
        return false;
    PUSHLOGIN body;
    if (!RecvAll(link.socket, &body, sizeof(body))) return false;
    if (body.version != 1) return false;
    // The field may be filled to its last byte with no terminator, so the length is bounded by the
    // field's size.
    link.account.assign(body.account, strnlen(body.account, sizeof(body.account)));
    link.session = body.sessionId;
    return registry_->Verify(link.account, link.session);
}

// Keeps an account to its newest link. Each older link gets a frame naming its own session, is
// marked, and has only its sending side shut, so the client can still read the message before the
// stream ends. Serve calls this before it enters the new link in links_.
void PushServer::TakeOverOthers(Link& link) {
    PUSHTAKEOVER t{};
    plat::GbkCopy(t.text, sizeof(t.text), plat::Utf8ToGbk("您的账号已在其他地方登录，行情连接已断开。"));
    std::lock_guard<std::mutex> lock(mutex_);
    for (Link* other : links_) {
        if (other == &link || other->account != link.account || other->takenOver) continue;
        t.sessionId = other->session;
        std::vector<uint8_t> body(sizeof(t));
        std::memcpy(body.data(), &t, sizeof(t));
        SendBytes(*other, PushFrame(PUSH_FRAME_TAKEOVER, body));
        // The other link's Serve loop tests this flag and ends on it; it also keeps a further
        // login from telling the same link twice.
        other->takenOver = true;
        ::shutdown(other->socket, SHUT_WR);
    }
}

// A request replaces the whole subscription. A security held before keeps its record of what was
// last sent, so only its changes follow; new ones start unsent and get a full snapshot here. False
// makes Serve end the link.
bool PushServer::Subscribe(Link& link, const PUSHSUBSCRIBE& sub) {
    int count = std::min<int>(sub.count, kMaxSubscription);
    std::vector<Security> next;
    std::vector<PUSHSUBENTRY> entries(sub.entries, sub.entries + count);
    // The entries the client counts as new (at the front; all of them in a full request) get their static
    // record and quote again, also those this link had: the client may have cleared what it held of them.
    const int fresh = std::min<int>(sub.newCount, count);
    // Indexes name the securities of each market as it is listed now (the client reloads a market's table
    // when its day turns); a security of an earlier listing at the same index is another one.
    const int64_t at = config_.clock.NowMs();
    for (int i = 0; i < count; ++i) {
        const PUSHSUBENTRY& e = entries[static_cast<size_t>(i)];
        const std::shared_ptr<const MarketModel> listed = listed_->At(static_cast<int16_t>(e.market), at);
        // The model pointer is part of the identity: after a new listing, the same market and
        // index no longer match the security held so far.
        auto same = [&](const Security& s) {
            return s.market->code == static_cast<int16_t>(e.market) && s.index == e.index && s.model == listed;
        };
        // A repeated entry is dropped, so one security does not get its records twice a round.
        if (std::find_if(next.begin(), next.end(), same) != next.end()) continue;
        auto kept = std::find_if(link.subscribed.begin(), link.subscribed.end(), same);
        if (kept != link.subscribed.end()) {
            next.push_back(*kept);
            if (i < fresh) next.back().sent = false;
            continue;
        }
        Security s;
        s.model = listed;
        s.in = listed->Find(static_cast<int16_t>(e.market), e.index, &s.market);
        // An index the listing does not know is passed over; the rest of the request still counts.
        if (!s.in) continue;
        s.index = e.index;
        next.push_back(s);
    }
    link.subscribed = std::move(next);
    // The cursor is a position in the old list and says nothing about the new one.
    link.cursor = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lastSubscription_ = entries;
    }
    ++subscriptions_;
    // Every newly subscribed security gets its day's static record and its quote at once, in as many
    // frames as that takes.
    // The frames go out in one write.
    const int64_t now = config_.clock.NowMs();
    std::vector<uint8_t> stream, frames;
    // Turns the records gathered so far into one frame at the end of frames; nothing is written to
    // the socket yet.
    auto flush = [&] {
        if (!AppendStreamFrame(link, PUSH_FRAME_SUBSCRIBE, stream, frames)) return false;
        stream.clear();
        return true;
    };
    std::set<int16_t> announced;
    for (Security& s : link.subscribed) {
        if (s.sent) continue;
        SimQuote q;
        // A security without a quote now stays unsent and is left to Serve's later rounds.
        if (!QuoteOf(s, now, &q)) continue;
        std::vector<uint8_t> records;
        // The market's clock first: the client places what follows in the trading day it tells.
        if (announced.insert(s.market->code).second) AppendClock(*s.market, now, records);
        // Built aside first, so that a security's clock, static record and quote share one frame:
        // with 7700 bytes gathered and 150 to add, the 7700 go out as a frame and the 150 open the
        // next.
        AppendChanges(s, q, true, records);
        if (stream.size() + records.size() > kStreamBytes && !flush()) return false;
        stream.insert(stream.end(), records.begin(), records.end());
    }
    if (!flush()) return false;
    return frames.empty() || SendBytes(link, frames);
}

// Compares the quote with what the link was last sent and appends only what differs: the static
// record when the quote's leading bytes or the day changed, the quote when a trade came. A
// snapshot or an unsent security gets both. The number returned is what Serve charges to its
// budget; state is updated even though the stream has not been sent yet.
int PushServer::AppendChanges(Security& s, const SimQuote& q, bool snapshot,
                              std::vector<uint8_t>& stream) const {
    int records = 0;
    if (snapshot || !s.sent || s.tradeYmd != q.tradeYmd ||
        std::memcmp(s.head, &q.quote, sizeof(s.head)) != 0) {
        AppendStatic(s, q, stream);
        std::memcpy(s.head, &q.quote, sizeof(s.head));
        ++records;
    }
    // The day is compared too, as the new day's trade count may happen to equal the old one.
    const bool traded = q.trades != s.trades || s.tradeYmd != q.tradeYmd;
    if (snapshot || !s.sent || traded) {
        const bool future = s.in->kind == InstrumentKind::Future;
        // A trade record stands for one trade; a quote that folds the trades since the last one sent (a
        // gap) goes as a quote record, whose last volume is its own trade's.
        const bool oneTrade = q.trades == (s.tradeYmd == q.tradeYmd ? s.trades + 1 : 1);
        // With tradeEvery 3, going from trade 5 to 6 gives a trade record; going from 4 to 6 gives
        // a quote record, as two trades are folded. On a new day only trade 1 counts as a single
        // step.
        const bool asTrade = !snapshot && s.sent && future && config_.tradeEvery > 0 && q.trades > 0 &&
                             oneTrade && q.trades % static_cast<uint32_t>(config_.tradeEvery) == 0;
        AppendQuote(s, q, asTrade, stream);
        ++records;
        // With optionEvery 10 the figures go with trades 1, 11, 21 and so on, and with each
        // snapshot.
        if (s.in->kind == InstrumentKind::Option && config_.optionEvery > 0 &&
            (snapshot || (q.trades - 1) % static_cast<uint32_t>(config_.optionEvery) == 0)) {
            AppendOptionFigures(s, q, stream);
            ++records;
        }
    }
    // Set last, because the tests above need the values of the previous sending.
    s.trades = q.trades;
    s.tradeYmd = q.tradeYmd;
    s.sent = true;
    return records;
}

void PushServer::AppendStatic(const Security& s, const SimQuote& q, std::vector<uint8_t>& stream) const {
    PUSHSTATIC r{};
    r.market = static_cast<uint16_t>(s.market->code);
    // Copies the quote's leading bytes as they lie in memory, so this part of both structures must
    // keep the same layout.
    std::memcpy(r.quoteHead, &q.quote, sizeof(r.quoteHead));
    CopyCode(r.code, s.in->code);
    r.avgVolume = q.quote.avgVolume;
    AppendRecord(stream, PUSHREC_STATIC, &r, sizeof(r));
}

// Sends one quote in one of two shapes: a trade record without order book, or a quote record whose
// type, and with it the number of book levels, follows the kind of instrument.
void PushServer::AppendQuote(const Security& s, const SimQuote& sq, bool asTrade,
                             std::vector<uint8_t>& stream) const {
    const Instrument& in = *s.in;
    const STKQUOTE& x = sq.quote;
    const uint16_t mcode = static_cast<uint16_t>(s.market->code);
    // A quote that carries no time of its own is stamped with the market's clock.
    const uint32_t time = sq.hhmmss ? sq.hhmmss : market_->ClockAt(*s.market, config_.clock.NowMs()).hhmmss;
    if (asTrade) {
        PUSHTRADE t{};
        t.market = mcode;
        t.time = time;
        t.high = x.high;
        t.low = x.low;
        t.last = x.last;
        t.volume = x.volume;
        t.amount = x.amount;
        t.extra[0] = static_cast<int16_t>(x.lastVolume);
        CopyCode(t.code, in.code);
        AppendRecord(stream, PUSHREC_TRADE, &t, sizeof(t));
        return;
    }
    const bool index = in.kind == InstrumentKind::Index;
    // Futures mix two sizes: trades 3, 10, 17 go with one level, the others with five. Kinds not
    // named here, options among them, get five levels without settlement price.
    uint8_t type = index ? PUSHREC_QUOTE1
                   : in.kind == InstrumentKind::Future
                       ? (sq.trades % 7 == 3 ? PUSHREC_QUOTE1S : PUSHREC_QUOTE5S)
                   : in.kind == InstrumentKind::Stock ? PUSHREC_QUOTE10
                   : in.kind == InstrumentKind::Fund  ? PUSHREC_QUOTE3
                                                      : PUSHREC_QUOTE5;
    const int levels = PushQuoteLevels(type);
    const bool withSettle = type == PUSHREC_QUOTE1S || type == PUSHREC_QUOTE5S;
    // Each level takes 16 bytes, 8 for the bid and 8 for the ask; the buffer has room for the
    // deepest book and starts zeroed.
    uint8_t body[sizeof(PUSHQUOTES) + 16 * kBookLevels] = {};
    PUSHQUOTES q{};
    q.market = mcode;
    q.time = time;
    q.high = x.high;
    q.low = x.low;
    q.last = x.last;
    q.settle = x.settle;
    q.volume = x.volume;
    q.openInterest = x.openInterest;
    q.amount = x.amount;
    q.lastVolume = x.lastVolume;
    CopyCode(q.code, in.code);
    q.average = x.average;
    int fixed;
    // The two fixed parts differ in layout, the second having no settlement price, so it is filled
    // field by field instead of being copied as a block.
    if (withSettle) {
        std::memcpy(body, &q, sizeof(q));
        fixed = sizeof(PUSHQUOTES);
    } else {
        PUSHQUOTE a{};
        a.market = q.market;
        a.time = q.time;
        a.high = q.high;
        a.low = q.low;
        a.last = q.last;
        a.volume = q.volume;
        a.openInterest = q.openInterest;
        a.amount = q.amount;
        a.lastVolume = q.lastVolume;
        std::memcpy(a.code, q.code, sizeof(a.code));
        a.average = q.average;
        std::memcpy(body, &a, sizeof(a));
        fixed = sizeof(PUSHQUOTE);
    }
    // An index has no book: its level bytes stay zero but still count in the record's length.
    if (!index) {
        std::memcpy(body + fixed, x.bid, 8 * static_cast<size_t>(levels));
        // The bids come as one block, the asks behind it: with 5 levels the asks start 40 bytes
        // after the fixed part, and the record is 80 bytes longer than that part.
        std::memcpy(body + fixed + 8 * levels, x.ask, 8 * static_cast<size_t>(levels));
    }
    AppendRecord(stream, type, body, fixed + 16 * levels);
}

void PushServer::AppendClock(const MarketDef& m, int64_t now, std::vector<uint8_t>& stream) const {
    const MarketClock c = market_->ClockAt(m, now);
    PUSHSERVERTIME t{static_cast<uint16_t>(m.code), c.ymd, c.hhmmss};
    AppendRecord(stream, PUSHREC_SERVERTIME, &t, sizeof(t));
}

// With state, every market is announced and its day noted for the link; this opens a link.
// Without, only the clocks of subscribed markets go out. The set names a market once however many
// of its securities are subscribed.
void PushServer::AppendServerTimes(Link& link, std::vector<uint8_t>& stream, bool withState) const {
    std::set<int16_t> markets;
    if (withState) {
        for (const MarketDef& m : market_->Markets().Markets())
            markets.insert(m.code);
    } else {
        for (const Security& s : link.subscribed)
            markets.insert(s.market->code);
    }
    const int64_t now = config_.clock.NowMs();
    for (int16_t code : markets) {
        const MarketDef* m = market_->Markets().FindMarket(code);
        if (!m) continue;
        if (withState) {
            const MarketClock c = market_->ClockAt(*m, now);
            PUSHMARKETSTATE st{static_cast<uint16_t>(code), 2, c.ymd, c.hhmmss};
            AppendRecord(stream, PUSHREC_MARKETSTATE, &st, sizeof(st));
            // AppendNewDays compares with this, so it stays quiet until the market's date moves
            // past the one told here.
            link.toldDay[code] = c.ymd;
        } else {
            AppendClock(*m, now, stream);
        }
    }
}

// Tells the link of markets whose date has advanced: told 20240105 and now 20240108 gives one
// state record. A date that stays or goes back gives none. A market not told before counts as 0
// and is announced.
void PushServer::AppendNewDays(Link& link, std::vector<uint8_t>& stream) const {
    const int64_t now = config_.clock.NowMs();
    for (const MarketDef& m : market_->Markets().Markets()) {
        const MarketClock c = market_->ClockAt(m, now);
        uint32_t& told = link.toldDay[m.code];
        if (c.ymd <= told) continue;
        told = c.ymd;
        PUSHMARKETSTATE st{static_cast<uint16_t>(m.code), 2, c.ymd, c.hhmmss};
        AppendRecord(stream, PUSHREC_MARKETSTATE, &st, sizeof(st));
    }
}

// An empty stream sends nothing and counts as success, so callers need not test for it.
bool PushServer::SendStream(Link& link, uint8_t type, const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> frame;
    if (!AppendStreamFrame(link, type, stream, frame)) return false;
    return frame.empty() || SendBytes(link, frame);
}

// Packs the records into one frame at the end of out, compressed as configured. False means that
// even the plain records exceed a frame, and out is then unchanged.
bool PushServer::AppendStreamFrame(Link& link, uint8_t type, const std::vector<uint8_t>& stream,
                                   std::vector<uint8_t>& out) {
    if (stream.empty()) return true;
    PushCompression method = config_.compression;
    // Mixed takes the three methods in turn by the link's own frame count, so a few frames on one
    // link exercise them all.
    if (method == PushCompression::Mixed) method = static_cast<PushCompression>(link.frames % 3);
    // With slowMarkerEvery 5, frames 4, 9, 14 of the link, counted from 0, carry the slow marker.
    uint8_t marker = config_.slowMarkerEvery > 0 && link.frames % config_.slowMarkerEvery ==
                                                        static_cast<uint32_t>(config_.slowMarkerEvery - 1)
                         ? kSlowNetMarker
                         : kFrameMarker;
    ++link.frames;
    std::vector<uint8_t> body;
    uint8_t flags = 0;
    if (method == PushCompression::Lzw) {
        body = WmcCompress(stream.data(), stream.size());
        flags = kFlagCompressed;
    } else if (method == PushCompression::Zlib) {
        // size goes in as the buffer's capacity and comes back as the compressed length, hence the
        // second resize.
        uLongf size = compressBound(static_cast<uLong>(stream.size()));
        body.resize(size);
        if (compress2(body.data(), &size, stream.data(), static_cast<uLong>(stream.size()), 6) == Z_OK) {
            body.resize(size);
            flags = kFlagCompressed;
        } else {
            body.clear();
        }
    }
    // Falls back to the plain records when nothing was compressed or the result is too large for a
    // frame; the flag must be cleared with it, or the client would try to unpack them.
    if (flags == 0 || body.size() > static_cast<size_t>(kMaxFrameBody)) {
        body = stream;
        flags = 0;
    }
    if (body.size() > static_cast<size_t>(kMaxFrameBody)) return false;
    const std::vector<uint8_t> frame = PushFrame(type, body, flags, marker);
    out.insert(out.end(), frame.begin(), frame.end());
    return true;
}

// Sends a frame of Serve's rounds. With webMessageEvery 4, the 4th, 8th and 12th such frame of a
// link has a web message record added to the caller's stream, which is why the caller leaves room
// in it.
bool PushServer::SendTrades(Link& link, std::vector<uint8_t>& stream) {
    // Now and then a frame announces new web messages, which the client then asks the info server for.
    if (config_.webMessageEvery > 0 &&
        ++link.tradeFrames % static_cast<uint32_t>(config_.webMessageEvery) == 0) {
        const uint8_t message[kPushWebMsgLength] = {};
        AppendRecord(stream, PUSHREC_WEBMSG, message, sizeof(message));
    }
    return SendStream(link, PUSH_FRAME_QUOTES, stream);
}

// Each login that is to misbehave uses up one count. Links log in on threads of their own, so test
// and decrement are done under the lock.
bool PushServer::TakeFault() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (config_.fault == PushFault::None || config_.faultCount <= 0) return false;
    --config_.faultCount;
    return true;
}

// Serves a link that drew a fault: sends the fault's bytes, if it has any, then reads what the
// client sends until the link or the server ends. Subscriptions are read but not answered.
void PushServer::ServeHostile(Link& link) {
    if (config_.fault == PushFault::HalfFrame) {
        std::vector<uint8_t> stream;
        AppendServerTimes(link, stream, true);
        std::vector<uint8_t> frame = PushFrame(PUSH_FRAME_QUOTES, stream);
        // The head stays whole and still announces the full length, so the client waits for a rest
        // that never comes: of a 60-byte body, 30 go out.
        frame.resize(kFrameHeadSize + (frame.size() - kFrameHeadSize) / 2);
        if (!SendBytes(link, frame)) return;
    }
    if (config_.fault == PushFault::OversizeAtLogin) {
        std::vector<uint8_t> frame = PushFrame(PUSH_FRAME_QUOTES, {});
        PKGHEAD h;
        std::memcpy(&h, frame.data(), sizeof(h));
        // A bare head announcing one byte more than a frame may hold; no body follows.
        h.bodyLength = static_cast<uint16_t>(kMaxFrameBody + 1);
        std::memcpy(frame.data(), &h, sizeof(h));
        if (!SendBytes(link, frame)) return;
    }
    if (config_.fault == PushFault::UnreadableFrame) {
        std::vector<uint8_t> stream;
        AppendServerTimes(link, stream, true);
        std::vector<uint8_t> bytes;
        if (!AppendStreamFrame(link, PUSH_FRAME_QUOTES, stream, bytes)) return;
        // The bad frame has a correct head and length and stands between two readable ones, all in
        // one write, so a client can find the third frame only by getting past the second.
        const std::vector<uint8_t> bad = PushFrame(PUSH_FRAME_QUOTES, std::vector<uint8_t>(40, 0xA5), kFlagCompressed);
        bytes.insert(bytes.end(), bad.begin(), bad.end());
        if (!AppendStreamFrame(link, PUSH_FRAME_QUOTES, stream, bytes) || !SendBytes(link, bytes)) return;
    }
    // Nothing more is sent until the client gives the link up. The silent server answers the first
    // heartbeat (so the client knows it answers them) and no later one; heartbeats are counted.
    bool answered = config_.fault != PushFault::SilentAfterLogin;
    // (The server of a quiet market that never answers heartbeats sends nothing at all.)
    while (!listener_.Stopping()) {
        // Waits at most 100 ms at a time, so a stop of the listener is noticed on a quiet link.
        pollfd p{link.socket, POLLIN, 0};
        int ready = poll(&p, 1, 100);
        if (ready < 0) return;
        if (ready == 0) continue;
        PKGHEAD h;
        if (!RecvAll(link.socket, &h, sizeof(h)) || h.marker != kFrameMarker || h.bodyLength > kMaxFrameBody)
            return;
        std::vector<uint8_t> body(h.bodyLength);
        // The body is read even for a frame that is then ignored, or the next head would be read
        // from the middle of it.
        if (h.bodyLength && !RecvAll(link.socket, body.data(), body.size())) return;
        if (h.type != PUSH_FRAME_HEARTBEAT) continue;
        ++heartbeats_;
        if (!answered) {
            answered = true;
            if (!SendBytes(link, PushFrame(PUSH_FRAME_HEARTBEAT, {}))) return;
        }
    }
}

// False ends the link in Serve. A subscription must have exactly the size of its structure and a
// count within the limit; a frame of unknown type does no harm to the link.
bool PushServer::HandleFrame(Link& link, const PKGHEAD& h, const std::vector<uint8_t>& body) {
    if (h.type == PUSH_FRAME_HEARTBEAT) {
        ++heartbeats_;
        // The answer shows the client that a quiet link lives.
        return SendBytes(link, PushFrame(PUSH_FRAME_HEARTBEAT, {}));
    }
    if (h.type == PUSH_FRAME_SUBSCRIBE) {
        if (body.size() != sizeof(PUSHSUBSCRIBE)) return false;
        PUSHSUBSCRIBE s;
        std::memcpy(&s, body.data(), sizeof(s));
        if (s.count > kMaxSubscription) return false;
        return Subscribe(link, s);
    }
    return true; // other frames are read and ignored
}

// Runs one link from login to its end. The Link lives on this stack while links_ holds its
// address, so each way out after it is entered must take it out under the mutex.
void PushServer::Serve(plat::SocketHandle c) {
    Link link;
    link.socket = c;
    // Bounds by 10 s how long a client that stops halfway through a frame, or stops reading, can
    // hold this thread in one receive or send.
    plat::SockSetTimeouts(c, 10000, 10000);
    // Each frame leaves at once, whether the client has acknowledged the one before or not.
    plat::SockSetNoDelay(c, true);
    if (!Login(link)) {
        ++refusals_;
        return;
    }
    TakeOverOthers(link);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        links_.push_back(&link);
    }
    ++logins_;
    if (TakeFault()) {
        ServeHostile(link);
        std::lock_guard<std::mutex> lock(mutex_);
        links_.erase(std::remove(links_.begin(), links_.end(), &link), links_.end());
        return;
    }
    std::vector<uint8_t> stream;
    // The first frame tells the state of every market and fills toldDay, before any quote is sent.
    AppendServerTimes(link, stream, true);
    bool alive = SendStream(link, PUSH_FRAME_QUOTES, stream);

    const double qps = config_.quotesPerSecond;
    auto lastRecv = Clock::now(), lastTime = Clock::now(), lastEmit = Clock::now(), lastDay = Clock::now();
    double owed = 0; // records due but not yet sent
    while (alive && !listener_.Stopping() && !link.takenOver) {
        pollfd p{c, POLLIN, 0};
        // The wait also sets the pace of the rounds: about 50 ms with a subscription, 100 ms
        // without, sooner when the client sends something.
        int ready = poll(&p, 1, link.subscribed.empty() ? 100 : 50);
        if (ready < 0) break;
        if (ready > 0) {
            PKGHEAD h;
            if (!RecvAll(c, &h, sizeof(h))) break;
            // After a wrong marker or length there is no telling where the next frame starts, so
            // the link ends.
            if ((h.marker != kFrameMarker) || h.bodyLength > kMaxFrameBody) break;
            std::vector<uint8_t> body(h.bodyLength);
            if (h.bodyLength && !RecvAll(c, body.data(), body.size())) break;
            if (!HandleFrame(link, h, body)) break;
            lastRecv = Clock::now();
        }
        // Only frames from the client count; what the server sends does not keep a link open. A
        // quiet client must send heartbeats within this time.
        if (MsSince(lastRecv) > config_.idleTimeoutMs) break;
        // Each market's new day reaches every link, also one that subscribed nothing of that market.
        if (MsSince(lastDay) >= kNewDayCheckMs) {
            lastDay = Clock::now();
            stream.clear();
            AppendNewDays(link, stream);
            if (!SendStream(link, PUSH_FRAME_QUOTES, stream)) break;
        }
        if (config_.serverTimeMs > 0 && MsSince(lastTime) >= config_.serverTimeMs &&
            !link.subscribed.empty()) {
            lastTime = Clock::now();
            stream.clear();
            AppendServerTimes(link, stream, false);
            if (!SendStream(link, PUSH_FRAME_QUOTES, stream)) break;
        }
        // Also guards the divisions by n below.
        if (link.subscribed.empty()) continue;
        // The trades since the last round, securities in turn from where the last round stopped.
        size_t budget = SIZE_MAX;
        // At 200 records a second, 50 ms earn 10 records. What is owed is capped at four frames,
        // so a long pause does not end in a flood; the fraction stays in owed for the next round.
        // A rate of 0 means no limit.
        if (qps > 0) {
            owed = std::min(owed + static_cast<double>(MsSince(lastEmit)) * qps / 1000.0,
                            static_cast<double>(config_.recordsPerFrame) * 4);
            budget = static_cast<size_t>(owed);
        }
        lastEmit = Clock::now();
        const int64_t now = config_.clock.NowMs();
        // With 5 securities and the cursor at 3, the round visits 3, 4, 0, 1, 2, so a small budget
        // does not always serve the same first ones.
        const size_t n = link.subscribed.size(), start = link.cursor % n;
        stream.clear();
        int inFrame = 0;
        size_t sent = 0;
        // A full frame goes out at once.
        auto append = [&](Security& s, const SimQuote& q) {
            const int records = AppendChanges(s, q, false, stream);
            inFrame += records;
            sent += static_cast<size_t>(records);
            // The 1200 bytes held back leave room for the next records and a web message before
            // the frame is full.
            if (inFrame >= config_.recordsPerFrame || stream.size() > kStreamBytes - 1200) {
                if (!SendTrades(link, stream)) return false;
                stream.clear();
                inFrame = 0;
            }
            return true;
        };
        std::set<int16_t> announced;
        for (size_t i = 0; i < n && sent < budget && alive; ++i) {
            Security& s = link.subscribed[(start + i) % n];
            SimQuote q;
            if (!QuoteOf(s, now, &q)) continue;
            // Nothing new since the last sending: the security costs no budget and does not move
            // the cursor.
            if (q.trades == s.trades && q.tradeYmd == s.tradeYmd &&
                std::memcmp(s.head, &q.quote, sizeof(s.head)) == 0)
                continue;
            // A security's new trading day goes out after its market's clock of that day, as an
            // exchange's day begins before its first record: the client takes the new day first.
            if (s.sent && s.tradeYmd != q.tradeYmd && announced.insert(s.market->code).second)
                AppendClock(*s.market, now, stream);
            // The day's trades since the last round go out one by one, as they happened (a busy machine, a
            // fast clock), up to the bound of a round; older ones of a longer gap go with the latest one.
            const uint32_t bound = static_cast<uint32_t>(config_.tradesPerRound);
            // With 10 sent and 15 now, trades 11 to 14 go out before 15; with a bound of 2 only 13
            // and 14 do, and with 0 none. A scripted path rules this out, as its steps raise the
            // count by over a million each, far beyond the trades the model has.
            if (s.sent && q.tradeYmd == s.tradeYmd && q.trades > s.trades + 1 && path_.Empty())
                for (uint32_t k = std::max(s.trades + 1, q.trades - std::min(q.trades, bound));
                     k < q.trades && alive; ++k) {
                    SimQuote between;
                    if (s.model->QuoteAfterTrade(s.market->code, s.index, now, k, &between))
                        alive = append(s, between);
                }
            // The present quote goes last, so the link's state ends on it.
            alive = alive && append(s, q);
            // The next round starts behind the last security handled, also when the budget cut
            // this one short.
            link.cursor = (start + i + 1) % n;
        }
        // The budget is tested between securities, so a round can send more than was owed; the
        // debt carries over and thins out the following rounds.
        if (qps > 0) owed -= static_cast<double>(sent);
        recordsSent_ += static_cast<int64_t>(sent);
        if (alive && !stream.empty() && !SendTrades(link, stream)) break;
    }
    // Takes the link out before the stack object goes; SendToAll, DropAll and TakeOverOthers use
    // its address under this mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    links_.erase(std::remove(links_.begin(), links_.end(), &link), links_.end());
}

} // namespace sim
