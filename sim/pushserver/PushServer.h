// The local push server: accepts push logins that carry a session id issued by the info server,
// follows each link's subscription and streams the simulated market (sim/market MarketModel) as it
// trades: a newly subscribed security gets its day's static record and its quote at once (in as many
// frames as that takes), then every trade of a subscribed security is sent as it happens, with the
// markets' server times, in plain, LZW or zlib frames. Every link sees the same market; nothing a link
// does resets a security. Notices, take-overs and dropped links can be scripted for tests.
#pragma once

#include "../common/SessionRegistry.h"
#include "../common/SimNet.h"
#include "MarketModel.h"
#include "PricePath.h"
#include "network/PushRecords.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

enum class PushCompression { Plain = 0, Lzw = 1, Zlib = 2, Mixed = 3 };

// Hostile servers for tests, met by the first FaultCount logins.
enum class PushFault {
    None,
    SilentAfterLogin,     // after the login: the answer to the first heartbeat, then nothing (the link stays
                          // open)
    HalfFrame,            // after the login: half of a frame, then nothing
    HeartbeatsUnanswered, // after the login: nothing, and no heartbeat answered (a quiet market)
    OversizeAtLogin,      // after the login: a frame header announcing a body over the limit, then nothing
    UnreadableFrame,      // after the login: a frame of server times, a compressed frame no decoder opens,
                          // the server times again, then nothing
};

struct PushServerConfig {
    uint32_t bindAddr = 0; // 0: 127.0.0.1
    uint16_t port = kDefaultPushPort;
    std::shared_ptr<SessionRegistry>
        sessions; // shared with the info server; made from sessionSecret if empty
    std::string sessionSecret;
    uint64_t seed = kMarketSeed;
    SimClock clock; // the market's time
    // The market; shared with an info server of the same process. Made from seed and clock if empty.
    std::shared_ptr<const MarketModel> market;
    double quotesPerSecond = 0; // records per link and second at most; 0: every trade as it happens
    int recordsPerFrame = 16;   // at most, 1 to 40, in the live stream
    PushCompression compression = PushCompression::Plain;
    int serverTimeMs = 1000;   // server-time records of the subscribed markets; 0: none
    int tradeEvery = 5;        // every n-th trade of a future goes out as a trade record; 0: none
    int optionEvery = 10;      // every n-th trade of an option also carries its figures; 0: none
    int slowMarkerEvery = 0;   // every n-th frame has the slow-network marker '#'; 0: none
    int webMessageEvery = 0;   // every n-th frame of trades announces new web messages; 0: none
    int idleTimeoutMs = 60000; // a link that sends nothing for this long is closed
    // The most trades of one security a round sends one by one since its last turn; the older ones of a
    // longer gap go with the latest (a gap in the stream, as a loaded server makes). 0: only the latest.
    int tradesPerRound = 256;
    std::string pricePath;     // a file of scripted price steps (PricePath); empty: the model's prices
    // A file a test drops notices into: each whole line a notice code, sent to every logged-in link once
    // one is, the file then removed. Empty: none.
    std::string noticePath;
    PushFault fault = PushFault::None;
    int faultCount = 0;
};

// Reads [Push] Port, Seed, QuotesPerSecond, RecordsPerFrame, Compression (0-3), ServerTimeMs,
// TradeEvery, OptionEvery, SlowMarkerEvery, WebMessageEvery, IdleTimeout, TradesPerRound, PricePath (relative
// to the ini's folder), Fault (silent-after-login, half-frame, heartbeats-unanswered, oversize-at-login or
// unreadable-frame) with
// FaultCount (default 1), NoticeFile (relative to the ini's folder) and [Server] SessionSecret. A logged-in
// link answers each heartbeat with one.
void LoadPushServerConfig(const std::string& iniPath, PushServerConfig* config);

// Record bodies as the server builds them (tests build their own frames with these too).
std::vector<uint8_t> PushFrame(uint8_t type, const std::vector<uint8_t>& body, uint8_t flags = 0,
                               uint8_t marker = kFrameMarker);
void AppendRecord(std::vector<uint8_t>& stream, uint8_t type, const void* body, int length);

class PushServer {
public:
    explicit PushServer(PushServerConfig config);
    ~PushServer();
    bool Start();
    void Stop();
    uint16_t Port() const { return listener_.Port(); }

    int Logins() const { return logins_.load(); }
    int Refusals() const { return refusals_.load(); }
    int Heartbeats() const { return heartbeats_.load(); }
    int Subscriptions() const { return subscriptions_.load(); }
    int64_t RecordsSent() const { return recordsSent_.load(); }
    int LiveLinks() const;
    // The last subscription received on any link, as {market code, security index}.
    std::vector<PUSHSUBENTRY> LastSubscription() const;

    // Scripted events for every logged-in link.
    int SendToAll(const std::vector<uint8_t>& bytes);
    int SendNotice(uint16_t code);
    int DropAll(); // the server ends every link

    // The markets as the server started (a market's listing rolls at each of its new days).
    const Universe& Model() const { return market_->Markets(); }
    const MarketModel& Market() const { return *market_; }
    const SimClock& Clock() const { return config_.clock; }

private:
    // A subscribed security as this link last sent it.
    struct Security {
        std::shared_ptr<const MarketModel> model; // the listing the subscription was made under
        const MarketDef* market = nullptr;
        const Instrument* in = nullptr;
        uint16_t index = 0;
        uint32_t trades = 0;   // trades of its day sent
        int tradeYmd = 0;      // its day sent
        uint8_t head[32] = {}; // the static part sent
        bool sent = false;
    };
    struct Link {
        plat::SocketHandle socket = plat::kInvalidSocket;
        std::string account;
        uint32_t session = 0;
        std::mutex sendMutex;
        std::vector<Security> subscribed;
        size_t cursor = 0;
        uint32_t frames = 0;
        uint32_t tradeFrames = 0;
        std::atomic<bool> takenOver{false}; // set by the link that takes this one over
        std::map<int16_t, uint32_t> toldDay; // by market code: the date of its clock this link was told
    };

    void Serve(plat::SocketHandle c);
    bool TakeFault();
    // A hostile link after its login: what the fault sends, then only reads until the link ends.
    void ServeHostile(Link& link);
    // The model's quote of a security with the scripted price path applied.
    bool QuoteOf(const Security& s, int64_t now, SimQuote* q);
    bool Login(Link& link);
    void TakeOverOthers(Link& link);
    bool HandleFrame(Link& link, const PKGHEAD& h, const std::vector<uint8_t>& body);
    bool Subscribe(Link& link, const PUSHSUBSCRIBE& s);
    // Appends what a security's link has not seen yet: its static record when its day or reference
    // prices changed, its quote (or trade) when it traded; everything when snapshot is set.
    int AppendChanges(Security& s, const SimQuote& q, bool snapshot, std::vector<uint8_t>& stream) const;
    void AppendQuote(const Security& s, const SimQuote& q, bool asTrade, std::vector<uint8_t>& stream) const;
    void AppendStatic(const Security& s, const SimQuote& q, std::vector<uint8_t>& stream) const;
    // The option's extended record: volatilities and Black-76 Greeks at its price and its underlying's.
    void AppendOptionFigures(const Security& s, const SimQuote& q, std::vector<uint8_t>& stream) const;
    void AppendServerTimes(Link& link, std::vector<uint8_t>& stream, bool withState) const;
    // The market state of every market whose clock has reached a date the link was not told yet, whatever
    // the link subscribed: the client begins that market's new day (and reloads its tables) on it.
    void AppendNewDays(Link& link, std::vector<uint8_t>& stream) const;
    // A market's server time at now.
    void AppendClock(const MarketDef& m, int64_t now, std::vector<uint8_t>& stream) const;
    bool SendStream(Link& link, uint8_t type, const std::vector<uint8_t>& stream);
    // The stream's frame (compressed as the link's frames are) appended to out; false when too big.
    bool AppendStreamFrame(Link& link, uint8_t type, const std::vector<uint8_t>& stream,
                           std::vector<uint8_t>& out);
    bool SendTrades(Link& link, std::vector<uint8_t>& stream);
    bool SendBytes(Link& link, const std::vector<uint8_t>& bytes);
    // Sends the notices dropped into the notice file, until the server stops.
    void WatchNotices();

    PushServerConfig config_;
    std::shared_ptr<SessionRegistry> registry_;
    std::shared_ptr<const MarketModel> market_;
    std::unique_ptr<ListedMarkets> listed_; // the listings as the clock runs on from market_
    Listener listener_;
    std::atomic<int> logins_{0}, refusals_{0}, heartbeats_{0}, subscriptions_{0};
    std::atomic<int64_t> recordsSent_{0};
    mutable std::mutex mutex_;
    std::vector<Link*> links_;
    std::vector<PUSHSUBENTRY> lastSubscription_;
    PricePath path_;
    std::atomic<bool> stopping_{false};
    std::thread noticeWatch_;
};

} // namespace sim
