// The push server streams the one simulated market: the snapshot of a subscription of any size, the same
// figures for every link and every re-subscription, and trades as they happen.
#include "../../sim/pushserver/PushServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// What a link saw of one security.
struct Seen {
    int statics = 0, quotes = 0;
    std::vector<uint32_t> staticDays; // the day of its market's server time before each static record
    uint32_t prevSettle = 0, last = 0;
    double volume = 0;
    std::vector<double> volumes;
};

// A push client on a plain socket: logs in, subscribes and reads uncompressed record streams.
class RawLink {
public:
    ~RawLink() {
        if (fd_ >= 0) close(fd_);
    }
    bool Open(uint16_t port, const std::string& account, uint32_t session) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return false;
        PUSHLOGIN login{};
        login.version = 1;
        login.sessionId = session;
        std::memcpy(login.account, account.data(), std::min<size_t>(account.size(), 16));
        return Send(PUSH_FRAME_LOGIN, &login, sizeof(login));
    }
    // newCount: the entries at the front the request counts as new; all of them when negative.
    bool Subscribe(const std::vector<PUSHSUBENTRY>& entries, int newCount = -1) {
        PUSHSUBSCRIBE s{};
        for (size_t i = 0; i < entries.size(); ++i)
            s.entries[i] = entries[i];
        s.count = static_cast<uint16_t>(entries.size());
        s.newCount = newCount < 0 ? s.count : static_cast<uint16_t>(newCount);
        return Send(PUSH_FRAME_SUBSCRIBE, &s, sizeof(s));
    }
    // Reads for ms milliseconds, or until done() holds; the frames read.
    int Read(int ms, const std::function<bool()>& done = nullptr) {
        int frames = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until && !(done && done())) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            PKGHEAD h;
            if (!Recv(&h, sizeof(h))) break;
            std::vector<uint8_t> body(h.bodyLength);
            if (h.bodyLength && !Recv(body.data(), body.size())) break;
            EXPECT_LE(h.bodyLength, kMaxFrameBody);
            ++frames;
            if (h.type == PUSH_FRAME_SUBSCRIBE) ++snapshotFrames;
            if (h.type == PUSH_FRAME_TAKEOVER) ++takeovers;
            Records(body);
        }
        return frames;
    }
    std::map<std::pair<int, std::string>, Seen> seen;
    std::map<int, uint32_t> serverDay; // by market code: the date of its last server time
    int snapshotFrames = 0;
    int takeovers = 0;

private:
    bool Send(uint8_t type, const void* body, size_t n) {
        std::vector<uint8_t> f =
            sim::PushFrame(type, std::vector<uint8_t>(static_cast<const uint8_t*>(body),
                                                      static_cast<const uint8_t*>(body) + n));
        return write(fd_, f.data(), f.size()) == static_cast<ssize_t>(f.size());
    }
    bool Recv(void* p, size_t n) {
        auto* b = static_cast<uint8_t*>(p);
        while (n > 0) {
            ssize_t r = read(fd_, b, n);
            if (r <= 0) return false;
            b += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }
    void Records(const std::vector<uint8_t>& body) {
        for (size_t at = 0; at + 2 <= body.size();) {
            uint16_t head;
            std::memcpy(&head, body.data() + at, 2);
            const uint8_t* r = body.data() + at + 2;
            const uint8_t type = PushRecType(head);
            if (type == PUSHREC_STATIC) {
                PUSHSTATIC s;
                std::memcpy(&s, r, sizeof(s));
                Seen& x = seen[{s.market, s.code}];
                ++x.statics;
                std::memcpy(&x.prevSettle, s.quoteHead + 4, 4);
                x.staticDays.push_back(serverDay[s.market]);
            } else if (type == PUSHREC_SERVERTIME) {
                PUSHSERVERTIME t;
                std::memcpy(&t, r, sizeof(t));
                serverDay[t.market] = t.date;
            } else if (type == PUSHREC_MARKETSTATE) {
                PUSHMARKETSTATE t;
                std::memcpy(&t, r, sizeof(t));
                serverDay[t.market] = t.date;
            } else if (type >= PUSHREC_QUOTE1 && type <= PUSHREC_QUOTE5S) {
                const bool settle = type == PUSHREC_QUOTE1S || type == PUSHREC_QUOTE5S;
                PUSHQUOTES q{};
                if (settle) {
                    std::memcpy(&q, r, sizeof(q));
                } else {
                    PUSHQUOTE p;
                    std::memcpy(&p, r, sizeof(p));
                    q.market = p.market;
                    q.last = p.last;
                    q.volume = p.volume;
                    std::memcpy(q.code, p.code, sizeof(q.code));
                }
                Seen& x = seen[{q.market, q.code}];
                ++x.quotes;
                x.last = q.last;
                x.volume = q.volume;
                x.volumes.push_back(q.volume);
            } else if (type == PUSHREC_TRADE) {
                PUSHTRADE t;
                std::memcpy(&t, r, sizeof(t));
                Seen& x = seen[{t.market, t.code}];
                ++x.quotes;
                x.last = t.last;
                x.volume = t.volume;
                x.volumes.push_back(t.volume);
            }
            at += 2 + static_cast<size_t>(PushRecLength(head));
        }
    }
    int fd_ = -1;
};

class PushServerTest : public ::testing::Test {
protected:
    void Start(sim::SimClock clock) {
        sim::PushServerConfig c;
        c.port = 0;
        c.sessions = registry;
        c.clock = clock;
        c.serverTimeMs = 0;
        server = std::make_unique<sim::PushServer>(c);
        ASSERT_TRUE(server->Start());
    }
    // A clock rule standing still at a China-time moment.
    static sim::ClockRule StandingAt(uint32_t ymd, int secondOfDay) {
        sim::ClockRule rule;
        rule.simAtMs = rule.standAtMs = sim::FromZone(ymd, secondOfDay, 8);
        rule.speed = 0;
        return rule;
    }
    // The server on a clock file of the test's own standing at Friday 2026-12-18 14:45, the index futures'
    // last trading day; the test moves it on with Set (null when the file cannot be made).
    std::shared_ptr<sim::SharedClock> StartOnTheDeliveryDay(const std::string& name) {
        auto shared = sim::SharedClock::Open(::testing::TempDir() + "/" + name, true,
                                             StandingAt(20261218, 14 * 3600 + 45 * 60));
        if (shared) Start(sim::SimClock(shared));
        return shared;
    }
    std::unique_ptr<RawLink> Link(const std::string& account) {
        auto l = std::make_unique<RawLink>();
        EXPECT_TRUE(l->Open(server->Port(), account, registry->Issue(account)));
        l->Read(200); // the market states
        return l;
    }
    // The first n securities of the futures markets, in table order.
    std::vector<PUSHSUBENTRY> Futures(size_t n) {
        std::vector<PUSHSUBENTRY> out;
        for (const sim::MarketDef& m : server->Model().Markets())
            for (size_t i = 0; i < m.instruments.size() && out.size() < n; ++i)
                if (m.type == 1) out.push_back({static_cast<uint16_t>(m.code), static_cast<uint16_t>(i)});
        return out;
    }
    std::string Code(const PUSHSUBENTRY& e) {
        return server->Model().FindMarket(static_cast<int16_t>(e.market))->instruments[e.index].code;
    }
    std::shared_ptr<sim::SessionRegistry> registry = std::make_shared<sim::SessionRegistry>();
    std::unique_ptr<sim::PushServer> server;
};

// Terminals of the account library log in to the info server with the one service account, each for its
// own user, and name that user on the push link: each user keeps the link while the others log in, and a
// user who logs in again takes the first link over.
TEST_F(PushServerTest, UsersOfTheServiceAccountKeepTheirLinksAndTheSameUserAgainTakesOver) {
    Start(sim::SimClock{});
    RawLink first, second, again;
    ASSERT_TRUE(first.Open(server->Port(), "demo", registry->IssueShared()));
    ASSERT_TRUE(second.Open(server->Port(), "demo2", registry->IssueShared()));
    first.Read(5000, [&] { return server->Logins() + server->Refusals() >= 2; });
    EXPECT_EQ(server->Logins(), 2);
    EXPECT_EQ(server->Refusals(), 0);
    second.Read(300);
    first.Read(300);
    EXPECT_EQ(first.takeovers, 0) << "another user's login took the link over";
    ASSERT_TRUE(again.Open(server->Port(), "demo", registry->IssueShared()));
    first.Read(5000, [&] { return first.takeovers > 0; });
    EXPECT_EQ(first.takeovers, 1) << "the same user's second login";
    second.Read(300);
    EXPECT_EQ(second.takeovers, 0);
}

// Between the sessions the market stands still: a subscription of 256 securities gets each one's static
// record and quote once, in as many frames as that takes, and nothing more.
TEST_F(PushServerTest, SnapshotOfASubscriptionOfAnySize) {
    Start(sim::SimClock::LatestWeekdayAt(170000, 0.0));
    auto link = Link("demo");
    std::vector<PUSHSUBENTRY> all = Futures(256);
    ASSERT_EQ(all.size(), 256u);
    ASSERT_TRUE(link->Subscribe(all));
    auto complete = [&] {
        int quotes = 0;
        for (auto& [key, seen] : link->seen)
            quotes += seen.quotes;
        return quotes >= 256;
    };
    // Building 256 trading days is slow under the sanitizers: the wait ends as soon as all are in.
    link->Read(90000, complete);
    link->Read(300); // and nothing more
    EXPECT_GE(link->snapshotFrames, 7) << "256 static records and quotes take several frames";
    ASSERT_EQ(link->seen.size(), 256u);
    for (const PUSHSUBENTRY& e : all) {
        const Seen& s = link->seen[{e.market, Code(e)}];
        SCOPED_TRACE(Code(e));
        EXPECT_EQ(s.statics, 1);
        EXPECT_EQ(s.quotes, 1);
        EXPECT_GT(s.prevSettle, 0u);
        EXPECT_GT(s.last, 0u);
        EXPECT_GT(s.volume, 0);
    }
}

// Every link, and every subscription of a link, sees a security where the market stands: none starts it
// afresh.
TEST_F(PushServerTest, ResubscribingOrAnotherLinkNeverResetsASecurity) {
    const sim::SimClock clock = sim::SimClock::LatestWeekdayAt(223000, 0.0);
    Start(clock);
    std::vector<PUSHSUBENTRY> x = Futures(3), y = {Futures(10).back()};
    auto a = Link("demo");
    auto seenAll = [&](RawLink& l, const std::vector<PUSHSUBENTRY>& list, int times) {
        return [&l, &list, times, this] {
            for (const PUSHSUBENTRY& e : list) {
                auto it = l.seen.find({e.market, Code(e)});
                if (it == l.seen.end() || it->second.statics < times) return false;
            }
            return true;
        };
    };
    ASSERT_TRUE(a->Subscribe(x));
    a->Read(20000, seenAll(*a, x, 1));
    const Seen first = a->seen[{x[0].market, Code(x[0])}];
    ASSERT_EQ(first.quotes, 1);
    sim::SimQuote model;
    ASSERT_TRUE(
        server->Market().QuoteAt(static_cast<int16_t>(x[0].market), x[0].index, clock.NowMs(), &model));
    EXPECT_EQ(first.volume, model.quote.volume);
    EXPECT_EQ(first.last, model.quote.last);
    EXPECT_GT(first.volume, 0);
    // Away and back again.
    ASSERT_TRUE(a->Subscribe(y));
    a->Read(20000, seenAll(*a, y, 1));
    ASSERT_TRUE(a->Subscribe(x));
    a->Read(20000, seenAll(*a, x, 2));
    const Seen again = a->seen[{x[0].market, Code(x[0])}];
    EXPECT_EQ(again.statics, 2);
    EXPECT_EQ(again.volume, first.volume);
    EXPECT_EQ(again.last, first.last);
    // Another link.
    auto b = Link("other");
    ASSERT_TRUE(b->Subscribe(x));
    b->Read(20000, seenAll(*b, x, 1));
    for (const PUSHSUBENTRY& e : x) {
        const Seen& sa = a->seen[{e.market, Code(e)}];
        const Seen& sb = b->seen[{e.market, Code(e)}];
        EXPECT_EQ(sb.volume, sa.volume) << Code(e);
        EXPECT_EQ(sb.prevSettle, sa.prevSettle) << Code(e);
    }
}

// A request that counts a security as new gets its static record and quote again, also when the link
// had it (a client that cleared its quotes asks again in full); one that does not count it, nothing.
TEST_F(PushServerTest, ASecurityTheRequestCountsAsNewIsSentAgain) {
    Start(sim::SimClock::LatestWeekdayAt(170000, 0.0));
    auto link = Link("demo");
    const std::vector<PUSHSUBENTRY> some = Futures(3);
    auto statics = [&](int times) {
        return [&, times] {
            for (const PUSHSUBENTRY& e : some) {
                auto it = link->seen.find({e.market, Code(e)});
                if (it == link->seen.end() || it->second.statics < times) return false;
            }
            return true;
        };
    };
    ASSERT_TRUE(link->Subscribe(some));
    link->Read(20000, statics(1));
    ASSERT_TRUE(statics(1)());
    ASSERT_TRUE(link->Subscribe(some, 0)); // the same list, nothing new
    link->Read(500);
    for (const PUSHSUBENTRY& e : some)
        EXPECT_EQ((link->seen[{e.market, Code(e)}].statics), 1) << Code(e);
    ASSERT_TRUE(link->Subscribe(some, 1)); // the first counted as new
    link->Read(20000, [&] { return link->seen[{some[0].market, Code(some[0])}].statics == 2; });
    link->Read(300);
    EXPECT_EQ((link->seen[{some[0].market, Code(some[0])}].statics), 2);
    EXPECT_EQ((link->seen[{some[0].market, Code(some[0])}].quotes), 2);
    EXPECT_EQ((link->seen[{some[1].market, Code(some[1])}].statics), 1);
    ASSERT_TRUE(link->Subscribe(some)); // in full
    link->Read(20000, statics(3));
    for (const PUSHSUBENTRY& e : some)
        EXPECT_GE((link->seen[{e.market, Code(e)}].statics), e.index == some[0].index ? 3 : 2) << Code(e);
}

// At the night open a subscribed contract's reference of the new trading day comes after its market's
// server time of that day, never before it: the client places it in the day the clock tells.
TEST_F(PushServerTest, ANewTradingDayComesAfterItsMarketsClock) {
    Start(sim::SimClock::LatestWeekdayAt(205958, 2.0));
    auto link = Link("demo");
    const std::vector<PUSHSUBENTRY> some = Futures(3);
    ASSERT_TRUE(link->Subscribe(some));
    link->Read(20000, [&] {
        for (const PUSHSUBENTRY& e : some) {
            auto it = link->seen.find({e.market, Code(e)});
            if (it == link->seen.end() || it->second.statics < 2) return false;
        }
        return true;
    });
    for (const PUSHSUBENTRY& e : some) {
        const Seen& x = link->seen[{e.market, Code(e)}];
        SCOPED_TRACE(Code(e));
        ASSERT_EQ(x.statics, 2) << "the day's reference, then the new day's";
        EXPECT_LT(x.staticDays[0], x.staticDays[1]) << "the new day's after the clock of the new day";
    }
}

// In a session every trade of a subscribed security goes out as it happens, the volume never falling.
TEST_F(PushServerTest, TradesGoOutAsTheyHappen) {
    Start(sim::SimClock::NightSession(120));
    auto link = Link("demo");
    std::vector<PUSHSUBENTRY> some = Futures(5);
    ASSERT_TRUE(link->Subscribe(some));
    link->Read(20000, [&] {
        for (const PUSHSUBENTRY& e : some) {
            auto it = link->seen.find({e.market, Code(e)});
            if (it == link->seen.end() || it->second.quotes <= 5) return false;
        }
        return true;
    });
    for (const PUSHSUBENTRY& e : some) {
        const Seen& s = link->seen[{e.market, Code(e)}];
        SCOPED_TRACE(Code(e));
        EXPECT_GT(s.quotes, 5);
        EXPECT_TRUE(std::is_sorted(s.volumes.begin(), s.volumes.end()));
        EXPECT_GT(s.volumes.back(), s.volumes.front());
    }
    EXPECT_EQ(server->Subscriptions(), 1);
}

} // namespace

// ---- the scripted price path

TEST(PricePath, StepsTakeOverFromTheirTimeAndARewrittenFileStartsAgain) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("xemo-pricepath-" + std::to_string(::getpid()) + ".txt"))
            .string();
    auto write = [&](const std::string& text) {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << text;
    };
    write("# held, then up\n0 CU2701 3500\n500 cu2701 3510\nbad line\n");
    sim::Instrument in;
    in.code = "cu2701";
    in.tradeCode = "cu2701";
    in.divisor = 10;
    in.tick = 10;
    sim::Instrument other = in;
    other.code = other.tradeCode = "al2701";
    sim::PricePath p;
    p.SetFile(path);
    auto at = [&](const sim::Instrument& i, int64_t ms) {
        sim::SimQuote q;
        q.quote.last = 12345;
        p.Apply(i, ms, &q);
        return q;
    };
    const sim::SimQuote first = at(in, 1000);
    EXPECT_EQ(first.quote.last, 35000u);
    EXPECT_EQ(first.quote.bid[0].price, 34900u);
    EXPECT_EQ(first.quote.ask[0].price, 35100u);
    EXPECT_EQ(at(other, 1000).quote.last, 12345u); // another contract keeps the model's price
    const sim::SimQuote later = at(in, 1600);
    EXPECT_EQ(later.quote.last, 35100u);
    EXPECT_NE(later.trades, first.trades); // each step is a trade of its own
    // Written again: its times count from the new reading.
    write("0 cu2701 3490\n10000 cu2701 4000\n");
    EXPECT_EQ(at(in, 1800).quote.last, 34900u);
    EXPECT_EQ(at(in, 5000).quote.last, 34900u);
    std::filesystem::remove(path);
}

// The servers run on over an index future's last trading day: a subscription made after the day has turned
// names the securities of the new day's listing by their indexes (the ended contract is gone, the new month
// is there).
TEST_F(PushServerTest, ASubscriptionAfterTheDayTurnedNamesTheNewDaysListing) {
    const auto shared = StartOnTheDeliveryDay("listing-roll.clock");
    ASSERT_NE(shared, nullptr);
    auto link = Link("demo");
    const sim::MarketDef& started = *server->Model().FindMarket(2300);
    const size_t count = started.instruments.size();
    std::vector<PUSHSUBENTRY> cffex;
    for (size_t i = 0; i < count; ++i)
        cffex.push_back({2300, static_cast<uint16_t>(i)});
    ASSERT_TRUE(link->Subscribe(cffex));
    link->Read(20000, [&] { return link->seen.count({2300, "040112"}) > 0; });
    ASSERT_EQ(link->seen.count({2300, "040112"}), 1u) << "IF2612 is listed on its last trading day";

    shared->Set(StandingAt(20261221, 9 * 3600 + 35 * 60));
    const sim::MarketModel listed(sim::kMarketSeed, 20261221);
    const sim::MarketDef& now = *listed.Markets().FindMarket(2300);
    std::vector<PUSHSUBENTRY> again;
    for (size_t i = 0; i < now.instruments.size(); ++i)
        again.push_back({2300, static_cast<uint16_t>(i)});
    auto later = Link("demo2");
    ASSERT_TRUE(later->Subscribe(again));
    later->Read(20000, [&] {
        for (const sim::Instrument& in : now.instruments)
            if (!later->seen.count({2300, in.code})) return false;
        return true;
    });
    for (const sim::Instrument& in : now.instruments)
        EXPECT_EQ(later->seen.count({2300, in.code}), 1u) << in.tradeCode << " as the new day lists it";
    EXPECT_EQ(later->seen.count({2300, "040102"}), 1u) << "IF2702 joins the listing";
    EXPECT_EQ(later->seen.count({2300, "040112"}), 0u) << "IF2612 ended on Friday";
}

// A link is told each market's new day whatever it subscribed: after the clock passes from the index
// futures' last trading day into Monday, the market states of the markets the link has nothing of (the
// index options, a night market, the stock exchange) carry their new dates as the subscribed one does.
TEST_F(PushServerTest, EveryMarketsNewDayReachesALinkWhateverItSubscribed) {
    const auto shared = StartOnTheDeliveryDay("new-day-told.clock");
    ASSERT_NE(shared, nullptr);
    auto link = Link("demo");
    // market code, its date on Friday afternoon and on Monday morning (a night market's trading day began
    // on Friday evening)
    const struct {
        int code;
        uint32_t friday, monday;
    } markets[] = {{2300, 20261218, 20261221},
                   {2301, 20261218, 20261221},
                   {1000, 20261218, 20261221},
                   {2000, 20261217, 20261218}};
    for (const auto& m : markets)
        EXPECT_EQ(link->serverDay[m.code], m.friday) << m.code << " at the login";
    ASSERT_TRUE(link->Subscribe({{2300, 0}}));
    link->Read(20000, [&] { return !link->seen.empty(); });

    shared->Set(StandingAt(20261221, 9 * 3600 + 35 * 60));
    link->Read(20000, [&] {
        for (const auto& m : markets)
            if (link->serverDay[m.code] != m.monday) return false;
        return true;
    });
    for (const auto& m : markets)
        EXPECT_EQ(link->serverDay[m.code], m.monday) << m.code << (m.code == 2300 ? " (subscribed)" : "");
}
