// The local push server: push logins, subscriptions and the live record stream of each link.
#include "PushServer.h"

#include "../common/WmcEncoder.h"
#include "DataSet.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <zlib.h>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

uint32_t Units(const Instrument& in, double price) {
    if (price <= 0) return 0;
    return static_cast<uint32_t>(std::llround(price * in.divisor));
}

uint64_t NextRandom(uint64_t& s) {
    s += 0x9E3779B97F4A7C15ULL;
    uint64_t z = s;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Date and time of the exchange's zone now, as yyyymmdd and hhmmss.
void ZoneNow(int zone, uint32_t* ymd, uint32_t* hms) {
    time_t t = time(nullptr) + static_cast<time_t>(zone) * 3600;
    std::tm tm{};
    gmtime_r(&t, &tm);
    *ymd = static_cast<uint32_t>((tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday);
    *hms = static_cast<uint32_t>(tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec);
}

int TodayYmd() {
    uint32_t ymd, hms;
    ZoneNow(8, &ymd, &hms);
    return static_cast<int>(ymd);
}

void CopyCode(char* dst, const std::string& code) {
    std::memset(dst, 0, 21);
    std::memcpy(dst, code.data(), std::min<size_t>(code.size(), 20));
}

} // namespace

void LoadPushServerConfig(const std::string& ini, PushServerConfig* c) {
    c->port = static_cast<uint16_t>(plat::IniReadInt("Push", "Port", c->port, ini));
    c->seed = static_cast<uint64_t>(plat::IniReadInt("Push", "Seed", static_cast<int>(c->seed), ini));
    c->quotesPerSecond =
        plat::IniReadInt("Push", "QuotesPerSecond", static_cast<int>(c->quotesPerSecond), ini);
    c->recordsPerFrame = plat::IniReadInt("Push", "RecordsPerFrame", c->recordsPerFrame, ini);
    c->compression = static_cast<PushCompression>(
        std::clamp(plat::IniReadInt("Push", "Compression", static_cast<int>(c->compression), ini), 0, 3));
    c->serverTimeMs = plat::IniReadInt("Push", "ServerTimeMs", c->serverTimeMs, ini);
    c->tradeEvery = plat::IniReadInt("Push", "TradeEvery", c->tradeEvery, ini);
    c->optionEvery = plat::IniReadInt("Push", "OptionEvery", c->optionEvery, ini);
    c->slowMarkerEvery = plat::IniReadInt("Push", "SlowMarkerEvery", c->slowMarkerEvery, ini);
    c->idleTimeoutMs = plat::IniReadInt("Push", "IdleTimeout", c->idleTimeoutMs, ini);
    c->sessionSecret = plat::IniReadString("Server", "SessionSecret", "", ini);
}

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

void AppendRecord(std::vector<uint8_t>& stream, uint8_t type, const void* body, int length) {
    uint16_t head = MakePushRecHead(type, length);
    const auto* h = reinterpret_cast<const uint8_t*>(&head);
    stream.insert(stream.end(), h, h + 2);
    const auto* b = static_cast<const uint8_t*>(body);
    stream.insert(stream.end(), b, b + length);
}

PushServer::PushServer(PushServerConfig config) : config_(std::move(config)), gen_(config_.seed) {
    registry_ =
        config_.sessions ? config_.sessions : std::make_shared<SessionRegistry>(config_.sessionSecret);
    int ymd = config_.ymd ? config_.ymd : TodayYmd();
    universe_ = Universe::Build(ymd);
    prevYmd_ = PrevWeekday(ymd);
    config_.recordsPerFrame = std::clamp(config_.recordsPerFrame, 1, 40);
}

PushServer::~PushServer() {
    Stop();
}

bool PushServer::Start() {
    uint32_t addr = config_.bindAddr ? config_.bindAddr : LoopbackAddr(1);
    if (!IsLoopback(addr)) return false;
    return listener_.Start(addr, config_.port, [this](plat::SocketHandle c) { Serve(c); });
}

void PushServer::Stop() {
    listener_.Stop();
}

int PushServer::LiveLinks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(links_.size());
}

std::vector<PUSHSUBENTRY> PushServer::LastSubscription() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastSubscription_;
}

bool PushServer::SendBytes(Link& link, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(link.sendMutex);
    return SendAll(link.socket, bytes.data(), bytes.size());
}

int PushServer::SendToAll(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (Link* l : links_)
        n += SendBytes(*l, bytes);
    return n;
}

int PushServer::SendNotice(uint16_t code) {
    PUSHNOTICE notice{};
    notice.code = code;
    std::vector<uint8_t> stream;
    AppendRecord(stream, PUSHREC_NOTICE, &notice, sizeof(notice));
    return SendToAll(PushFrame(PUSH_FRAME_QUOTES, stream));
}

int PushServer::DropAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Link* l : links_)
        ::shutdown(l->socket, SHUT_RDWR);
    return static_cast<int>(links_.size());
}

bool PushServer::Login(Link& link) {
    PKGHEAD h;
    if (!RecvAll(link.socket, &h, sizeof(h))) return false;
    if (h.marker != kFrameMarker || h.type != PUSH_FRAME_LOGIN || h.bodyLength != sizeof(PUSHLOGIN))
        return false;
    PUSHLOGIN body;
    if (!RecvAll(link.socket, &body, sizeof(body))) return false;
    if (body.version != 1) return false;
    link.account.assign(body.account, strnlen(body.account, sizeof(body.account)));
    link.session = body.sessionId;
    return registry_->Verify(link.account, link.session);
}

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
        other->takenOver = true;
        ::shutdown(other->socket, SHUT_WR);
    }
}

PushServer::Security PushServer::MakeSecurity(uint16_t marketCode, uint16_t index) const {
    Security s;
    s.market = universe_.FindMarket(static_cast<int16_t>(marketCode));
    if (!s.market || index >= s.market->instruments.size()) {
        s.market = nullptr;
        return s;
    }
    s.in = &s.market->instruments[index];
    s.index = index;
    s.prevClose = gen_.DayClose(*s.in, prevYmd_);
    if (!(s.prevClose > 0)) s.prevClose = s.in->basePrice > 0 ? s.in->basePrice : 100;
    s.price = s.high = s.low = s.prevClose;
    s.settle = s.prevClose;
    s.openInterest = s.in->kind == InstrumentKind::Future ? 10000 + index * 37 : 0;
    s.rng = config_.seed ^ (static_cast<uint64_t>(marketCode) << 32) ^ (index * 0x9E3779B1u);
    return s;
}

void PushServer::Subscribe(Link& link, const PUSHSUBSCRIBE& sub) {
    int count = std::min<int>(sub.count, kMaxSubscription);
    std::vector<Security> next;
    std::vector<uint8_t> snapshot;
    std::vector<PUSHSUBENTRY> entries(sub.entries, sub.entries + count);
    for (const PUSHSUBENTRY& e : entries) {
        auto same = [&](const Security& s) {
            return s.market && s.market->code == static_cast<int16_t>(e.market) && s.index == e.index;
        };
        auto kept = std::find_if(link.subscribed.begin(), link.subscribed.end(), same);
        if (kept != link.subscribed.end()) {
            next.push_back(*kept);
            continue;
        }
        if (std::find_if(next.begin(), next.end(), same) != next.end()) continue;
        Security s = MakeSecurity(e.market, e.index);
        if (!s.market) continue;
        next.push_back(s);
        // A new entry gets its day's reference prices and a first quote at once.
        if (snapshot.size() + 2 * 300 < kMaxFrameBody) {
            AppendStatic(s, snapshot);
            AppendQuote(link, next.back(), snapshot);
        }
    }
    link.subscribed = std::move(next);
    link.cursor = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lastSubscription_ = entries;
    }
    if (!snapshot.empty()) SendStream(link, PUSH_FRAME_SUBSCRIBE, snapshot);
    ++subscriptions_;
}

void PushServer::AppendStatic(const Security& s, std::vector<uint8_t>& stream) const {
    const Instrument& in = *s.in;
    PUSHSTATIC r{};
    r.market = static_cast<uint16_t>(s.market->code);
    uint32_t head[8] = {};
    head[0] = Units(in, s.prevClose);
    head[1] = Units(in, s.prevClose);
    head[2] = static_cast<uint32_t>(s.openInterest);
    head[3] = Units(in, s.prevClose);
    if (in.limitPct > 0) {
        head[6] = Units(in, PriceGenerator::Round(in, s.prevClose * (1 + in.limitPct)));
        head[7] = Units(in, PriceGenerator::Round(in, s.prevClose * (1 - in.limitPct)));
    }
    std::memcpy(r.quoteHead, head, sizeof(head));
    CopyCode(r.code, in.code);
    r.avgVolume = 1000 + s.index;
    AppendRecord(stream, PUSHREC_STATIC, &r, sizeof(r));
}

void PushServer::AppendQuote(Link& link, Security& s, std::vector<uint8_t>& stream) {
    const Instrument& in = *s.in;
    double tick = in.tick > 0 ? in.tick : 1;
    uint64_t r = NextRandom(s.rng);
    int step = static_cast<int>(r % 5) - 2; // -2 .. 2 ticks, mostly small
    if (step == 2 || step == -2) step /= 2;
    double next = PriceGenerator::Round(in, s.price + step * tick);
    if (in.limitPct > 0)
        next = std::clamp(next, s.prevClose * (1 - in.limitPct), s.prevClose * (1 + in.limitPct));
    if (next < tick) next = tick;
    s.price = PriceGenerator::Round(in, next);
    s.high = std::max(s.high, s.price);
    s.low = std::min(s.low, s.price);
    s.lastVolume = static_cast<double>(1 + (r >> 8) % 40);
    s.volume += s.lastVolume;
    s.amount += s.lastVolume * s.price * std::max<int>(1, in.multiplier);
    if (in.kind == InstrumentKind::Future)
        s.openInterest += static_cast<double>(static_cast<int>((r >> 16) % 7) - 3);
    ++s.updates;

    uint32_t ymd, hms;
    ZoneNow(s.market->zone, &ymd, &hms);
    const uint16_t mcode = static_cast<uint16_t>(s.market->code);
    const bool index = in.kind == InstrumentKind::Index;
    if (in.kind == InstrumentKind::Future && config_.tradeEvery > 0 && s.updates % config_.tradeEvery == 0) {
        PUSHTRADE t{};
        t.market = mcode;
        t.time = hms;
        t.high = Units(in, s.high);
        t.low = Units(in, s.low);
        t.last = Units(in, s.price);
        t.volume = s.volume;
        t.amount = s.amount;
        t.extra[0] = static_cast<int16_t>(s.lastVolume);
        CopyCode(t.code, in.code);
        AppendRecord(stream, PUSHREC_TRADE, &t, sizeof(t));
        return;
    }
    uint8_t type = index ? PUSHREC_QUOTE1
                   : in.kind == InstrumentKind::Future
                       ? (s.updates % 7 == 3 ? PUSHREC_QUOTE1S : PUSHREC_QUOTE5S)
                   : in.kind == InstrumentKind::Stock ? PUSHREC_QUOTE10
                   : in.kind == InstrumentKind::Fund  ? PUSHREC_QUOTE3
                                                      : PUSHREC_QUOTE5;
    const int levels = PushQuoteLevels(type);
    const bool withSettle = type == PUSHREC_QUOTE1S || type == PUSHREC_QUOTE5S;
    uint8_t body[sizeof(PUSHQUOTES) + 16 * kBookLevels] = {};
    PUSHQUOTES q{};
    q.market = mcode;
    q.time = hms;
    q.high = Units(in, s.high);
    q.low = Units(in, s.low);
    q.last = Units(in, s.price);
    q.settle = Units(in, s.settle);
    q.volume = s.volume;
    q.openInterest = static_cast<uint32_t>(std::max(0.0, s.openInterest));
    q.amount = s.amount;
    q.lastVolume = static_cast<float>(s.lastVolume);
    CopyCode(q.code, in.code);
    q.average = s.volume > 0 ? Units(in, s.amount / s.volume / std::max<int>(1, in.multiplier)) : q.last;
    int fixed;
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
    if (!index) {
        bool atBid = (r >> 24) & 1;
        for (int i = 0; i < levels; ++i) {
            BOOKLEVEL b{Units(in, s.price - (atBid ? i : i + 1) * tick),
                        static_cast<uint32_t>(1 + (r >> (i + 3)) % 200)};
            BOOKLEVEL a{Units(in, s.price + (atBid ? i + 1 : i) * tick),
                        static_cast<uint32_t>(1 + (r >> (i + 13)) % 200)};
            std::memcpy(body + fixed + 8 * i, &b, 8);
            std::memcpy(body + fixed + 8 * (levels + i), &a, 8);
        }
    }
    AppendRecord(stream, type, body, fixed + 16 * levels);

    if (in.kind == InstrumentKind::Option && config_.optionEvery > 0 &&
        (s.updates - 1) % config_.optionEvery == 0)
        AppendOptionFigures(link, s, stream);
}

void PushServer::AppendServerTimes(Link& link, std::vector<uint8_t>& stream, bool withState) const {
    std::set<int16_t> markets;
    if (withState) {
        for (const MarketDef& m : universe_.Markets())
            markets.insert(m.code);
    } else {
        for (const Security& s : link.subscribed)
            markets.insert(s.market->code);
    }
    for (int16_t code : markets) {
        const MarketDef* m = universe_.FindMarket(code);
        uint32_t ymd, hms;
        ZoneNow(m ? m->zone : 8, &ymd, &hms);
        if (withState) {
            PUSHMARKETSTATE st{static_cast<uint16_t>(code), 2, ymd, hms};
            AppendRecord(stream, PUSHREC_MARKETSTATE, &st, sizeof(st));
        } else {
            PUSHSERVERTIME t{static_cast<uint16_t>(code), ymd, hms};
            AppendRecord(stream, PUSHREC_SERVERTIME, &t, sizeof(t));
        }
    }
}

bool PushServer::SendStream(Link& link, uint8_t type, const std::vector<uint8_t>& stream) {
    if (stream.empty()) return true;
    PushCompression method = config_.compression;
    if (method == PushCompression::Mixed) method = static_cast<PushCompression>(link.frames % 3);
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
        uLongf size = compressBound(static_cast<uLong>(stream.size()));
        body.resize(size);
        if (compress2(body.data(), &size, stream.data(), static_cast<uLong>(stream.size()), 6) == Z_OK) {
            body.resize(size);
            flags = kFlagCompressed;
        } else {
            body.clear();
        }
    }
    if (flags == 0 || body.size() > static_cast<size_t>(kMaxFrameBody)) {
        body = stream;
        flags = 0;
    }
    if (body.size() > static_cast<size_t>(kMaxFrameBody)) return false;
    return SendBytes(link, PushFrame(type, body, flags, marker));
}

bool PushServer::HandleFrame(Link& link, const PKGHEAD& h, const std::vector<uint8_t>& body) {
    if (h.type == PUSH_FRAME_HEARTBEAT) {
        ++heartbeats_;
        return true;
    }
    if (h.type == PUSH_FRAME_SUBSCRIBE) {
        if (body.size() != sizeof(PUSHSUBSCRIBE)) return false;
        PUSHSUBSCRIBE s;
        std::memcpy(&s, body.data(), sizeof(s));
        if (s.count > kMaxSubscription) return false;
        Subscribe(link, s);
    }
    return true; // other frames are read and ignored
}

void PushServer::Serve(plat::SocketHandle c) {
    Link link;
    link.socket = c;
    plat::SockSetTimeouts(c, 10000, 10000);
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
    std::vector<uint8_t> stream;
    AppendServerTimes(link, stream, true);
    bool alive = SendStream(link, PUSH_FRAME_QUOTES, stream);

    const double qps = config_.quotesPerSecond;
    auto lastRecv = Clock::now(), lastTime = Clock::now(), lastEmit = Clock::now();
    double owed = 0; // updates due but not yet sent
    while (alive && !listener_.Stopping() && !link.takenOver) {
        int waitMs = 100;
        if (!link.subscribed.empty()) waitMs = qps > 0 ? std::clamp(static_cast<int>(1000 / qps), 1, 100) : 0;
        pollfd p{c, POLLIN, 0};
        int ready = poll(&p, 1, waitMs);
        if (ready < 0) break;
        if (ready > 0) {
            PKGHEAD h;
            if (!RecvAll(c, &h, sizeof(h))) break;
            if ((h.marker != kFrameMarker) || h.bodyLength > kMaxFrameBody) break;
            std::vector<uint8_t> body(h.bodyLength);
            if (h.bodyLength && !RecvAll(c, body.data(), body.size())) break;
            if (!HandleFrame(link, h, body)) break;
            lastRecv = Clock::now();
        }
        if (MsSince(lastRecv) > config_.idleTimeoutMs) break;
        if (config_.serverTimeMs > 0 && MsSince(lastTime) >= config_.serverTimeMs &&
            !link.subscribed.empty()) {
            lastTime = Clock::now();
            stream.clear();
            AppendServerTimes(link, stream, false);
            if (!SendStream(link, PUSH_FRAME_QUOTES, stream)) break;
        }
        if (link.subscribed.empty()) continue;
        int batch = config_.recordsPerFrame;
        if (qps > 0) {
            owed += static_cast<double>(MsSince(lastEmit)) * qps / 1000.0;
            lastEmit = Clock::now();
            owed = std::min(owed, static_cast<double>(config_.recordsPerFrame) * 4);
            batch = std::min(static_cast<int>(owed), config_.recordsPerFrame);
            if (batch <= 0) continue;
            owed -= batch;
        }
        stream.clear();
        for (int i = 0; i < batch; ++i) {
            Security& s = link.subscribed[link.cursor++ % link.subscribed.size()];
            AppendQuote(link, s, stream);
        }
        recordsSent_ += batch;
        if (!SendStream(link, PUSH_FRAME_QUOTES, stream)) break;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    links_.erase(std::remove(links_.begin(), links_.end(), &link), links_.end());
}

} // namespace sim
