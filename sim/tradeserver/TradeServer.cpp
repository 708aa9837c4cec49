// The local trading server's links and sessions.
#include "TradeServer.h"

#include "platform/Ini.h"
#include "platform/Text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/socket.h>

namespace sim {

// One accepted connection. Serve and sessions_ share it by shared_ptr, so a thread that copied the
// list may still use the object after Serve has taken it out. sendMutex guards the socket and
// keeps frames whole.
struct TradeServer::Session {
    plat::SocketHandle socket = plat::kInvalidSocket;
    std::mutex sendMutex;
    std::string investor;
    uint32_t token = 0;
    bool loggedIn = false;
    int64_t loginMs = 0;
    bool opened = false;
    int tradeDate = 0;                  // the trading day the session was last told of
    std::atomic<int64_t> lastSentMs{0}; // steady time: the scripted clock may stand still
};

namespace {

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The facts of a session as the library takes them: token, investor id and name, trading day, the next
// order reference, the exchanges with their close-today flags.
std::string SessionFacts(uint32_t token, const SessionInfo& info) {
    vt::Writer w;
    w.U32(token)
        .Str(info.reportedId.empty() ? info.investor : info.reportedId)
        .Str(plat::Utf8ToGbk(info.name))
        .I32(info.tradeDate)
        .I32(info.nextOrderRef);
    // The count comes before the pairs, and the order of the list matters: the high word of event
    // 30 is an index into it.
    w.U32(static_cast<uint32_t>(Exchanges().size()));
    for (const ExchangeInfo& x : Exchanges())
        w.Str(x.id).U8(x.closeToday ? 1 : 0);
    return w.Take();
}

// Returns 0, which the constructor takes as no start time, for text that is too short or lacks the
// dash. "20240607-093000" is split into 20240607 and 93000.
int64_t ParseStartTime(const std::string& v) {
    // yyyymmdd-hhmmss, China time
    if (v.size() < 15 || v[8] != '-') return 0;
    return FromChinaTime(std::atoi(v.substr(0, 8).c_str()), std::atoi(v.substr(9, 6).c_str()));
}

} // namespace

// Port, seed and the two intervals keep the value already in *c when the ini has none, while the
// scenario times fall back to 0. The result is that of the broker's settings alone.
bool LoadTradeServerConfig(const std::string& ini, TradeServerConfig* c) {
    c->port = static_cast<uint16_t>(plat::IniReadInt("Server", "Port", c->port, ini));
    c->seed = static_cast<uint64_t>(plat::IniReadInt("Server", "Seed", static_cast<int>(c->seed), ini));
    // Seconds become milliseconds, widened to 64 bits before the multiplication: 3000000 seconds
    // is 3000000000 ms, too much for a 32-bit int.
    c->clockOffsetMs = static_cast<int64_t>(plat::IniReadInt("Server", "ClockOffset", 0, ini)) * 1000;
    c->startAtMs = ParseStartTime(plat::IniReadString("Server", "StartTime", "", ini));
    c->clockFile = plat::IniReadString("Server", "ClockFile", "", ini);
    // The floor of 20 ms keeps a zero or negative setting from turning MatchLoop into a busy loop.
    c->matchIntervalMs = std::max(20, plat::IniReadInt("Server", "MatchIntervalMs", c->matchIntervalMs, ini));
    c->heartbeatMs = std::max(20, plat::IniReadInt("Server", "HeartbeatMs", c->heartbeatMs, ini));
    c->dropLinkAfterMs = plat::IniReadInt("Scenario", "DropLinkAfterMs", 0, ini);
    c->endSessionAfterMs = plat::IniReadInt("Scenario", "EndSessionAfterMs", 0, ini);
    c->exchangeOpenAfterMs = plat::IniReadInt("Scenario", "ExchangeOpenAfterMs", 0, ini);
    c->exchangeOpenIndex = plat::IniReadInt("Scenario", "ExchangeOpenIndex", 0, ini);
    // The paths are numbered from 1 without gaps: with PricePath1 and PricePath3 alone, reading
    // stops at the missing 2 and the third is not read.
    for (int n = 1;; ++n) {
        std::string v = plat::IniReadString("Scenario", "PricePath" + std::to_string(n), "", ini);
        if (v.empty()) break;
        PriceRamp p;
        char code[64] = {};
        // The width 63 leaves room for the terminating zero in code. A line without all five
        // values is passed over.
        if (std::sscanf(v.c_str(), "%63[^,],%lf,%lf,%d,%d", code, &p.from, &p.to, &p.startHhmmss,
                        &p.seconds) == 5) {
            p.contract = code;
            c->paths.push_back(p);
        }
    }
    c->priceFile = plat::IniReadString("Scenario", "PriceFile", "", ini);
    return LoadBrokerConfig(ini, &c->broker);
}

// The clock is chosen in this order: the one passed in, the shared clock file, the start time, the
// system clock with its offset. A clock file that cannot be opened leaves the choice to the last
// two.
TradeServer::TradeServer(TradeServerConfig config, std::shared_ptr<MarketFeed> feed, ClockFn clock)
    : config_(std::move(config)) {
    std::shared_ptr<const SharedClock> shared;
    if (!clock && !config_.clockFile.empty() && !(shared = SharedClock::Open(config_.clockFile, false)))
        std::fprintf(stderr, "xemo_tradeserver: cannot open the clock file %s\n", config_.clockFile.c_str());
    if (clock) {
        clock_ = std::move(clock);
    } else if (shared) {
        clock_ = [shared] { return shared->NowMs(); };
    } else if (config_.startAtMs) {
        int64_t origin = SystemNowMs(), start = config_.startAtMs;
        // The time run since the construction is added to the start: with origin 1000 and start
        // 500000, a system time of 1250 reads 500250.
        clock_ = [origin, start] { return start + (SystemNowMs() - origin); };
    } else {
        int64_t offset = config_.clockOffsetMs;
        clock_ = [offset] { return SystemNowMs() + offset; };
    }
    // Each further feed is built over the one before, so the step file is outermost and the seeded
    // model innermost. A feed passed in is used as it is, and the configured paths do not apply.
    if (!feed) {
        feed = std::make_shared<ModelFeed>(config_.seed);
        if (!config_.paths.empty()) feed = std::make_shared<PathFeed>(feed, config_.paths);
        if (!config_.priceFile.empty()) feed = std::make_shared<StepFileFeed>(feed, config_.priceFile);
    }
    feed_ = feed;
    broker_ = std::make_unique<Broker>(config_.broker, feed_, clock_);
    broker_->SetSink([this](const std::string& investor, const BrokerEvent& e) { ToInvestor(investor, e); });
}

TradeServer::~TradeServer() {
    Stop();
}

bool TradeServer::Start() {
    stop_ = false;
    if (!listener_.Start(LoopbackAddr(), config_.port, [this](plat::SocketHandle s) { Serve(s); }))
        return false;
    matcher_ = std::thread([this] { MatchLoop(); });
    return true;
}

void TradeServer::Stop() {
    {
        // The flag changes under waitMutex_, so it cannot slip in between the matcher's test of
        // stop_ and its going to sleep, where the notification would be lost.
        std::lock_guard<std::mutex> lock(waitMutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (matcher_.joinable()) matcher_.join();
    // mutex_ is taken only after the listener has stopped, because Serve needs it to remove its
    // session on the way out.
    listener_.Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.clear();
}

int TradeServer::LiveSessions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count_if(sessions_.begin(), sessions_.end(),
                                          [](const std::shared_ptr<Session>& s) { return s->loggedIn; }));
}

bool TradeServer::Send(Session& s, const std::string& frame) {
    // The matcher and the thread serving the link may send at the same time; the lock keeps one
    // frame from breaking into another.
    std::lock_guard<std::mutex> lock(s.sendMutex);
    s.lastSentMs = SteadyMs();
    return s.socket != plat::kInvalidSocket && SendAll(s.socket, frame.data(), frame.size());
}

void TradeServer::SendEvents(Session& s, uint32_t reqId, const BrokerEvents& events) {
    for (const BrokerEvent& e : events)
        Send(s,
             vt::Frame(vt::kEventBase + e.type, e.status, e.value, reqId, vt::EventBody(e.form, e.payload)));
}

void TradeServer::ToInvestor(const std::string& investor, const BrokerEvent& e) {
    // Targets are collected under mutex_ and served after its release, so that a slow link does
    // not hold up the logins and the other sessions.
    std::vector<std::shared_ptr<Session>> targets;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& s : sessions_)
            if (s->loggedIn && s->investor == investor) targets.push_back(s);
    }
    for (auto& s : targets)
        SendEvents(*s, 0, {e});
}

void TradeServer::Serve(plat::SocketHandle socket) {
    auto session = std::make_shared<Session>();
    session->socket = socket;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sessions_.push_back(session);
    }
    for (;;) {
        vt::FrameHead h;
        if (!RecvAll(socket, &h, sizeof(h)) || h.magic != vt::kMagic || h.length > vt::kMaxBody) break;
        std::string body(h.length, '\0');
        if (h.length && !RecvAll(socket, body.data(), h.length)) break;
        if (!Dispatch(*session, h, body)) break;
    }
    {
        // Under sendMutex no Send is under way; later ones see the invalid handle and do not write
        // to a descriptor number the system may have given to another connection.
        std::lock_guard<std::mutex> lock(session->sendMutex);
        session->socket = plat::kInvalidSocket; // the listener closes it
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Threads holding a copy of the list skip the session by this flag. Its token stays in
    // tokens_, which is what lets a new link resume it.
    session->loggedIn = false;
    sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
}

// False ends the link, as Serve leaves its loop. A login or a resume must come first; any other
// request before it ends the link.
bool TradeServer::Dispatch(Session& s, const vt::FrameHead& h, const std::string& body) {
    vt::Reader r(body);
    if (h.kind == vt::REQ_LOGIN || h.kind == vt::REQ_RESUME) {
        SessionInfo info;
        BrokerEvents events;
        uint32_t token = 0;
        if (h.kind == vt::REQ_LOGIN) {
            std::string account = r.Str(), password = r.Str();
            events = broker_->Login(account, password, &info);
            if (info.investor.empty()) { // refused: the answer, then the link ends
                SendEvents(s, h.reqId, events);
                return false;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            // The generator is shared by all links and guarded by mutex_. Setting the low bit
            // keeps the token from being 0, the value of a session without one: 4 becomes 5.
            static std::mt19937 rng(std::random_device{}());
            token = rng() | 1u;
            tokens_.emplace_back(token, info.investor);
            ++logins_;
        } else {
            token = r.U32();
            std::string investor;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (auto& [t, who] : tokens_)
                    if (t == token) investor = who;
            }
            // An unknown token, or an investor the broker does not describe, is answered with
            // status 1 and the link ends.
            if (investor.empty() || !broker_->DescribeSession(investor, &info)) {
                Send(s, vt::Frame(vt::NOTICE_SESSION_ENDED, 1, 0, h.reqId, {}));
                return false;
            }
            ++resumes_;
        }
        // The session facts come first, so that the library knows them before the login reply.
        {
            std::lock_guard<std::mutex> lock(mutex_);
            s.investor = info.investor;
            s.token = token;
            s.loginMs = clock_();
            s.tradeDate = info.tradeDate;
        }
        Send(s, vt::Frame(vt::NOTICE_SESSION, 0, 0, h.reqId, SessionFacts(token, info)));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Raised only after the facts are out: broadcasts pick sessions by this flag, so no
            // event can overtake them.
            s.loggedIn = true;
        }
        SendEvents(s, h.reqId, events);
        return true;
    }
    if (!s.loggedIn) return false;
    if (h.kind == vt::REQ_LOGOUT) {
        std::lock_guard<std::mutex> lock(mutex_);
        s.loggedIn = false;
        // Without its token the session cannot be resumed after the logout; a dropped link keeps
        // it.
        tokens_.erase(
            std::remove_if(tokens_.begin(), tokens_.end(), [&](auto& t) { return t.first == s.token; }),
            tokens_.end());
        return false;
    }
    if (h.kind == vt::REQ_HEARTBEAT) {
        ++heartbeats_;
        return Send(s, vt::Frame(vt::NOTICE_HEARTBEAT, 0, 0, h.reqId, {}));
    }
    BrokerEvents events = broker_->Handle(s.investor, h.kind, body);
    if (h.kind == vt::REQ_ORDER_INSERT) {
        // The insert is answered first: refused at once with the front's text, or taken (its reports follow).
        auto refused = std::find_if(events.begin(), events.end(), [](const BrokerEvent& e) { return e.atOnce; });
        if (refused != events.end()) {
            // Status 0 means taken, so a refusal that carries 0 is sent as 1.
            Send(s, vt::Frame(vt::NOTICE_ANSWER, refused->status ? refused->status : 1, 0, h.reqId,
                              refused->payload));
            // Already sent as the answer; left in the list it would go out again as an event.
            events.erase(refused);
        } else {
            Send(s, vt::Frame(vt::NOTICE_ANSWER, 0, 0, h.reqId, {}));
        }
    }
    SendEvents(s, h.reqId, events);
    return true;
}

int TradeServer::DropLinks() {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (auto& s : sessions_) {
        // mutex_ first, then sendMutex: taking them the other way round elsewhere could deadlock.
        std::lock_guard<std::mutex> l(s->sendMutex);
        if (s->socket != plat::kInvalidSocket) {
            ::shutdown(s->socket, SHUT_RDWR);
            ++n;
        }
    }
    return n;
}

int TradeServer::EndSessions() {
    std::vector<std::shared_ptr<Session>> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        all = sessions_;
        // Cleared before the notices go out, so that a program that reconnects at once finds no
        // token to resume.
        tokens_.clear();
    }
    int n = 0;
    for (auto& s : all) {
        if (!s->loggedIn) continue;
        Send(*s, vt::Frame(vt::NOTICE_SESSION_ENDED, 0, 0, 0, {}));
        // Send locks sendMutex itself and has released it by now; std::mutex cannot be locked
        // twice by one thread.
        std::lock_guard<std::mutex> l(s->sendMutex);
        if (s->socket != plat::kInvalidSocket) ::shutdown(s->socket, SHUT_RDWR);
        ++n;
    }
    return n;
}

int TradeServer::SendEvent(uint16_t type, uint16_t status, int32_t value, vt::EventForm form,
                           const std::string& payload) {
    std::vector<std::shared_ptr<Session>> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        all = sessions_;
    }
    int n = 0;
    for (auto& s : all) {
        if (!s->loggedIn) continue;
        SendEvents(*s, 0, {BrokerEvent{type, status, value, form, payload}});
        ++n;
    }
    return n;
}

void TradeServer::RunScenarios() {
    if (!config_.dropLinkAfterMs && !config_.endSessionAfterMs && !config_.exchangeOpenAfterMs) return;
    int64_t now = clock_();
    std::vector<std::shared_ptr<Session>> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        all = sessions_;
    }
    auto cut = [](Session& s) {
        std::lock_guard<std::mutex> l(s.sendMutex);
        if (s.socket != plat::kInvalidSocket) ::shutdown(s.socket, SHUT_RDWR);
    };
    for (auto& s : all) {
        if (!s->loggedIn) continue;
        int64_t age = now - s->loginMs;
        if (config_.exchangeOpenAfterMs && !s->opened && age >= config_.exchangeOpenAfterMs) {
            s->opened = true;
            // High word the exchange index, low word 1 for opened: index 3 gives 196609.
            int32_t value =
                static_cast<int32_t>((static_cast<uint32_t>(config_.exchangeOpenIndex) << 16) | 1u);
            SendEvents(*s, 0, {BrokerEvent{30, 0, value, vt::FORM_NONE, {}}});
        }
        // The ended session and the cut link happen once per run, so that the logins that follow stay.
        if (config_.endSessionAfterMs && !endedOnce_ && age >= config_.endSessionAfterMs) {
            endedOnce_ = true;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                tokens_.erase(std::remove_if(tokens_.begin(), tokens_.end(),
                                             [&](auto& t) { return t.first == s->token; }),
                              tokens_.end());
            }
            Send(*s, vt::Frame(vt::NOTICE_SESSION_ENDED, 0, 0, 0, {}));
            cut(*s);
            // The link is already cut; going on could use up the one scripted drop on it.
            continue;
        }
        if (config_.dropLinkAfterMs && !droppedOnce_ && age >= config_.dropLinkAfterMs) {
            droppedOnce_ = true;
            cut(*s);
        }
    }
}

void TradeServer::AnnounceExchangeStates() {
    const ChinaTime t = ToChinaTime(clock_());
    const std::vector<ExchangeInfo>& exchanges = Exchanges();
    std::vector<SessionState> now(exchanges.size(), SessionState::Closed);
    // An exchange counts as trading as soon as one of its contracts trades; otherwise the last
    // state found other than closed stands, and without one it is closed.
    for (const TradeContract& c : broker_->Contracts()) {
        size_t i = 0;
        while (i < exchanges.size() && exchanges[i].id != c.exchange)
            ++i;
        if (i == exchanges.size() || now[i] == SessionState::Trading) continue;
        const SessionState state = SessionOf(c, t);
        if (state != SessionState::Closed) now[i] = state;
    }
    // The states found at the start are where the server stands: only what changes later is announced.
    if (exchangeStates_.size() != now.size()) {
        exchangeStates_ = now;
        return;
    }
    // Only steps into or out of Trading are announced; a change between two other states is just
    // stored. For index 2 an opening sends 131073 and a stop 131074.
    for (size_t i = 0; i < now.size(); ++i) {
        const bool opened = now[i] == SessionState::Trading && exchangeStates_[i] != SessionState::Trading;
        const bool stopped = now[i] != SessionState::Trading && exchangeStates_[i] == SessionState::Trading;
        exchangeStates_[i] = now[i];
        if (!opened && !stopped) continue;
        const int32_t value = static_cast<int32_t>((static_cast<uint32_t>(i) << 16) | (opened ? 1u : 2u));
        SendEvent(30, 0, value, vt::FORM_NONE, {});
    }
}

// When an account's trading day turns (its day settled: positions delivered, margins released), each of its
// logged-in sessions is told the session facts again with the new day, as at a login: the program then
// takes up the new day's books.
void TradeServer::AnnounceTradingDays() {
    std::vector<std::shared_ptr<Session>> live;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& s : sessions_)
            if (s->loggedIn) live.push_back(s);
    }
    for (auto& s : live) {
        SessionInfo info;
        if (!broker_->DescribeSession(s->investor, &info) || info.tradeDate == 0) continue;
        uint32_t token;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Compared and stored in one hold of mutex_, under which a login writes the same
            // field. Storing the day makes the notice go out once per turn.
            if (info.tradeDate == s->tradeDate) continue;
            s->tradeDate = info.tradeDate;
            token = s->token;
        }
        Send(*s, vt::Frame(vt::NOTICE_SESSION, 0, 0, 0, SessionFacts(token, info)));
    }
}

// Heartbeats both ways, as a broker's front keeps its links: the library hears the server at least once a
// heartbeat, however quiet the account.
void TradeServer::SendHeartbeats() {
    std::vector<std::shared_ptr<Session>> live;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& s : sessions_)
            if (s->loggedIn) live.push_back(s);
    }
    // Any frame sent restarts the wait, so busy links get no heartbeat. The check runs once a
    // pass: with 1000 and 250 ms a quiet link may wait about 1250 ms.
    const int64_t now = SteadyMs();
    for (auto& s : live)
        if (now - s->lastSentMs >= config_.heartbeatMs)
            Send(*s, vt::Frame(vt::NOTICE_HEARTBEAT, 0, 0, 0, {}));
}

void TradeServer::MatchLoop() {
    std::unique_lock<std::mutex> lock(waitMutex_);
    while (!stop_) {
        wake_.wait_for(lock, std::chrono::milliseconds(config_.matchIntervalMs),
                       [this] { return stop_.load(); });
        if (stop_) break;
        // Stop needs waitMutex_ to set the flag, so it is free during the pass and Stop waits only
        // for the work in hand.
        lock.unlock();
        broker_->OnMarket();
        AnnounceTradingDays();
        AnnounceExchangeStates();
        RunScenarios();
        SendHeartbeats();
        lock.lock();
    }
}

} // namespace sim
