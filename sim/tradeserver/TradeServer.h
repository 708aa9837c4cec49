// The local trading server: the broker of the trader library. It accepts the library's connections on
// 127.0.0.1, logs investors in, carries each request to the simulated broker and its answers, order
// reports and fills back as trade events, runs the matching on its own clock, announces, as a broker's
// front does, every open and close of every exchange's sessions on that clock (the market's sessions:
// day open, the morning break, the afternoon, the night session; days without trading stay closed), and
// plays the scripted link scenarios (a link dropped and resumed, a session ended, an exchange opening).
#pragma once

#include "Broker.h"

#include "../common/SimNet.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

inline constexpr uint16_t kDefaultTradePort = 13795;

struct TradeServerConfig {
    uint16_t port = kDefaultTradePort;
    uint64_t seed = 20260101;  // the market model's seed (the push server's)
    int64_t clockOffsetMs = 0; // added to the system clock
    int64_t startAtMs = 0;     // non-zero: the clock starts at this moment (UTC ms) and runs on
    std::string clockFile;     // non-empty: the session's shared clock (SharedClock), whatever the above say
    int matchIntervalMs = 250;
    int heartbeatMs = 1000;      // a logged-in link that got nothing for this long gets a heartbeat
    int dropLinkAfterMs = 0;     // every link is cut this long after its login (once per session)
    int endSessionAfterMs = 0;   // every session is ended this long after its login
    int exchangeOpenAfterMs = 0; // an exchange reports it opened this long after each login
    int exchangeOpenIndex = 0;
    std::vector<PriceRamp> paths;
    std::string priceFile; // the push server's scripted price path file; empty: none
    BrokerConfig broker;
};

// [Server] Port, Seed, ClockOffset (seconds), StartTime (yyyymmdd-hhmmss China time), MatchIntervalMs,
// HeartbeatMs;
// [Scenario] DropLinkAfterMs, EndSessionAfterMs, ExchangeOpenAfterMs, ExchangeOpenIndex, PricePath<n>
// (contract,from,to,hhmmss,seconds), PriceFile (a step file as the push server's PricePath, relative to the
// working folder); and the broker's settings.
bool LoadTradeServerConfig(const std::string& iniPath, TradeServerConfig* config);

class TradeServer {
public:
    // Without a feed the server runs the seeded market model (with the configured price paths).
    explicit TradeServer(TradeServerConfig config, std::shared_ptr<MarketFeed> feed = nullptr,
                         ClockFn clock = nullptr);
    ~TradeServer();
    bool Start();
    void Stop();
    uint16_t Port() const { return listener_.Port(); }
    Broker& GetBroker() { return *broker_; }
    int64_t NowMs() const { return clock_(); }

    int Logins() const { return logins_.load(); }
    int Resumes() const { return resumes_.load(); }
    int Heartbeats() const { return heartbeats_.load(); } // heartbeats of the library answered
    int LiveSessions() const;
    // Scripted events for every logged-in session.
    int DropLinks();   // the connections end; the sessions stay (the library may resume them)
    int EndSessions(); // the sessions end
    int SendEvent(uint16_t type, uint16_t status, int32_t value, vt::EventForm form,
                  const std::string& payload);

private:
    struct Session;
    void Serve(plat::SocketHandle s);
    bool Dispatch(Session& s, const vt::FrameHead& h, const std::string& body);
    bool Send(Session& s, const std::string& frame);
    void SendEvents(Session& s, uint32_t reqId, const BrokerEvents& events);
    void ToInvestor(const std::string& investor, const BrokerEvent& e);
    void MatchLoop();
    void RunScenarios();
    void SendHeartbeats();
    // Event 30 to every logged-in session when an exchange's state changes on the server's clock: low
    // word 1 when it opens, 2 when its trading stops; high word its index in the session's exchange list.
    void AnnounceExchangeStates();
    // The session facts again to every logged-in session whose account has moved to a new trading day.
    void AnnounceTradingDays();

    TradeServerConfig config_;
    ClockFn clock_;
    std::shared_ptr<MarketFeed> feed_;
    std::unique_ptr<Broker> broker_;
    Listener listener_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Session>> sessions_;
    std::vector<std::pair<uint32_t, std::string>> tokens_; // session token -> investor
    std::atomic<int> logins_{0}, resumes_{0}, heartbeats_{0};
    std::atomic<bool> stop_{false};
    bool endedOnce_ = false, droppedOnce_ = false; // the matcher's thread only
    std::vector<SessionState> exchangeStates_;     // the matcher's thread only; empty until the first pass
    std::mutex waitMutex_;
    std::condition_variable wake_;
    std::thread matcher_;
};

} // namespace sim
