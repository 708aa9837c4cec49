// The local push server: accepts push logins that carry a session id issued by the info server,
// follows each link's subscription and streams quote, trade, static, option-field, server-time and
// market-state records generated live from the seeded market model, in plain, LZW or zlib frames at
// a configurable rate. Notices, take-overs and dropped links can be scripted for tests.
#pragma once

#include "../common/SessionRegistry.h"
#include "../common/SimNet.h"
#include "PriceGen.h"
#include "Universe.h"
#include "network/PushRecords.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

enum class PushCompression { Plain = 0, Lzw = 1, Zlib = 2, Mixed = 3 };

struct PushServerConfig {
    uint32_t bindAddr = 0; // 0: 127.0.0.1
    uint16_t port = kDefaultPushPort;
    std::shared_ptr<SessionRegistry>
        sessions; // shared with the info server; made from sessionSecret if empty
    std::string sessionSecret;
    uint64_t seed = 20260101;
    int ymd = 0;                // trading day of the model; 0: today
    double quotesPerSecond = 4; // per link; 0 or less: as fast as the link takes them
    int recordsPerFrame = 16;   // at most, 1 to 40
    PushCompression compression = PushCompression::Plain;
    int serverTimeMs = 1000;   // server-time records of the subscribed markets; 0: none
    int tradeEvery = 5;        // every n-th update of a future is a trade record; 0: none
    int optionEvery = 10;      // every n-th update of an option also carries its figures; 0: none
    int slowMarkerEvery = 0;   // every n-th frame has the slow-network marker '#'; 0: none
    int idleTimeoutMs = 60000; // a link that sends nothing for this long is closed
};

// Reads [Push] Port, Seed, QuotesPerSecond, RecordsPerFrame, Compression (0-3), ServerTimeMs,
// TradeEvery, OptionEvery, SlowMarkerEvery, IdleTimeout and [Server] SessionSecret.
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

    const Universe& Model() const { return universe_; }

private:
    struct Security {
        const MarketDef* market = nullptr;
        const Instrument* in = nullptr;
        uint16_t index = 0;
        double price = 0, settle = 0, prevClose = 0, high = 0, low = 0;
        double volume = 0, amount = 0, openInterest = 0, lastVolume = 0;
        uint64_t rng = 0;
        uint32_t updates = 0;
    };
    struct Link {
        plat::SocketHandle socket = plat::kInvalidSocket;
        std::string account;
        uint32_t session = 0;
        std::mutex sendMutex;
        std::vector<Security> subscribed;
        size_t cursor = 0;
        uint32_t frames = 0;
        bool takenOver = false;
    };

    void Serve(plat::SocketHandle c);
    bool Login(Link& link);
    void TakeOverOthers(Link& link);
    bool HandleFrame(Link& link, const PKGHEAD& h, const std::vector<uint8_t>& body);
    void Subscribe(Link& link, const PUSHSUBSCRIBE& s);
    Security MakeSecurity(uint16_t marketCode, uint16_t index) const;
    void AppendQuote(Link& link, Security& s, std::vector<uint8_t>& stream);
    void AppendStatic(const Security& s, std::vector<uint8_t>& stream) const;
    // The option's extended record: volatilities and Black-76 Greeks at its price and its underlying's.
    void AppendOptionFigures(const Link& link, const Security& s, std::vector<uint8_t>& stream) const;
    void AppendServerTimes(Link& link, std::vector<uint8_t>& stream, bool withState) const;
    bool SendStream(Link& link, uint8_t type, const std::vector<uint8_t>& stream);
    bool SendBytes(Link& link, const std::vector<uint8_t>& bytes);

    PushServerConfig config_;
    std::shared_ptr<SessionRegistry> registry_;
    Universe universe_;
    PriceGenerator gen_;
    int prevYmd_ = 0;
    Listener listener_;
    std::atomic<int> logins_{0}, refusals_{0}, heartbeats_{0}, subscriptions_{0};
    std::atomic<int64_t> recordsSent_{0};
    mutable std::mutex mutex_;
    std::vector<Link*> links_;
    std::vector<PUSHSUBENTRY> lastSubscription_;
};

} // namespace sim
