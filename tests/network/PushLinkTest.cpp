// The push client against the local info and push servers on loopback: login with the info
// server's session id, subscriptions the stream follows, heartbeat after silence on an injected
// clock, links the server drops or takes over, refused sessions, notices and send-buffer limits, and links
// through a proxy or the relay channel.
#include "../../sim/common/SimNet.h"
#include "../../sim/infoserver/InfoServer.h"
#include "../../sim/proxy/TestProxy.h"
#include "../../sim/pushserver/PushServer.h"
#include "../../sim/pushserver/SimStore.h"
#include "TempDir.h"
#include "foundation/BaseLib.h"
#include "marketdata/StockLookup.h"
#include "network/NetConfig.h"
#include "network/TNormalClnt.h"
#include "network/TRealDataClnt.h"
#include "platform/Clock.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kUser = "demo";

class PushLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldDir_ = plat::CurrentDirectory();
        for (const char* sub : {"/bin", "/cfg", "/user"})
            std::filesystem::create_directories(dir_.Path() + sub);
        ASSERT_TRUE(plat::SetCurrentDirectory(dir_.Path() + "/bin"));
        SetNetUserDataPath(dir_.Path() + "/user/");
        SetMarketUserPath(dir_.Path() + "/user/");
        SetNetCommandLine({});
        plat::IniFlushCache();
        ASSERT_TRUE(CreateSocketWindow());
        notify_ = plat::CreateReceiver([this](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
            if (msg == WM_DATA_NOTIFY && w == DATA_QUOTE) {
                const auto* slot = reinterpret_cast<const QZMSGPKG*>(l);
                seen_.insert(slot->stock.GetKey() & 0xFFFF00FFu);
                ++quotes_;
            } else if (msg == WM_LINK_STATE && w == LINK_STATE_TAKEOVER && l) {
                MemFree(reinterpret_cast<void*>(l));
                links_.push_back({msg, w});
            } else if (msg == WM_LINK_STATE && l == 1) { // the push link; the info link posts lParam 0
                links_.push_back({msg, w});
            } else if (w == (DATA_NOTICE | NOTICE_FORCED_RESTART)) {
                ++restarts_;
            }
            return plat::LResult(0);
        });
        SetNetMainFrame(notify_);

        registry_ = std::make_shared<sim::SessionRegistry>();
        sim::InfoServerConfig ic;
        ic.port = 0;
        sim::InfoAccount a;
        a.name = kUser;
        a.password = "pw";
        ic.accounts = {a};
        ic.sessions = registry_;
        info_ = std::make_unique<sim::InfoServer>(ic);
        ASSERT_TRUE(info_->Start());
        plat::IniWriteString("Server", "Address", "127.0.0.1", ".\\server.ini");
        plat::IniWriteInt("Server", "Port", info_->Port(), ".\\server.ini");
        plat::IniWriteString("Server", "UserName", kUser, NetUserServerIni());
        plat::IniWriteString("Server", "Password", "pw", NetUserServerIni());
    }
    void TearDown() override {
        push_.reset();
        info_.reset();
        SetNetMainFrame(0);
        plat::DestroyWindow(notify_);
        DestroySocketWindow();
        DeleteAllMarkets();
        ClearFuturesMarketList();
        MarketTable.count = 0;
        plat::SetCurrentDirectory(oldDir_);
        plat::IniFlushCache();
    }

    void StartPush(double qps, int serverTimeMs = 1000, sim::PushFault fault = sim::PushFault::None,
                   const sim::SimClock* clock = nullptr) {
        sim::PushServerConfig pc;
        pc.fault = fault;
        pc.faultCount = fault == sim::PushFault::None ? 0 : 1;
        pc.port = 0;
        pc.sessions = registry_;
        pc.quotesPerSecond = qps;
        pc.serverTimeMs = serverTimeMs;
        // A night session running fast: every security trades several times a second.
        pc.clock = clock ? *clock : sim::SimClock::NightSession(120);
        pc.compression = sim::PushCompression::Mixed;
        push_ = std::make_unique<sim::PushServer>(pc);
        ASSERT_TRUE(push_->Start());
        ASSERT_TRUE(sim::InstallUniverseStore(push_->Model()));
        plat::IniWriteInt("Server", "Port2", push_->Port(), ".\\server.ini");
    }
    // The info login that issues the session id the push login carries.
    void InfoLogin() {
        TNormalClnt info;
        ASSERT_EQ(info.ConnectAndLogin(0), LINK_OK) << info.GetErrorText();
    }
    bool Wait(const std::function<bool()>& cond, int ms = 10000) { return plat::RunUntil(cond, ms); }
    int LinkStates(plat::WParam w) const {
        int n = 0;
        for (auto& [msg, p] : links_)
            n += msg == WM_LINK_STATE && p == w;
        return n;
    }
    // The first n securities of the first futures market that has them.
    std::vector<STKMS> Futures(int first, int n) {
        for (int m = 0; m < MarketTable.count; ++m) {
            TMarketData& md = *MarketTable.markets[m];
            if (md.info.marketType != MARKET_TYPE_FUTURES || md.count < first + n) continue;
            std::vector<STKMS> out;
            for (int i = first; i < first + n; ++i)
                out.emplace_back(m, i);
            return out;
        }
        return {};
    }
    static std::set<uint32_t> Keys(const std::vector<STKMS>& list) {
        std::set<uint32_t> out;
        for (const STKMS& s : list)
            out.insert(s.market | static_cast<uint32_t>(s.index) << 16);
        return out;
    }
    static EArray<STKMS>* ListOf(const std::vector<STKMS>& v) {
        auto* a = new EArray<STKMS>(16);
        for (const STKMS& s : v)
            a->Add(s);
        return a;
    }
    // Waits until every wanted security has been seen after the call, then watches the next
    // updates: true when all of them are of wanted securities.
    bool StreamIsExactly(const std::set<uint32_t>& wanted, int updates) {
        seen_.clear();
        if (!Wait([&] { return std::includes(seen_.begin(), seen_.end(), wanted.begin(), wanted.end()); }))
            return false;
        seen_.clear();
        // At least that many more updates, and every wanted security again: a slower machine's server
        // sends a security's trades since its last turn one by one, so a round of the subscription can
        // take more than that many.
        int until = quotes_ + updates;
        if (!Wait([&] {
                return quotes_ >= until && std::includes(seen_.begin(), seen_.end(), wanted.begin(), wanted.end());
            }))
            return false;
        return seen_ == wanted;
    }

    TempDir dir_;
    std::string oldDir_;
    plat::WndHandle notify_ = 0;
    std::shared_ptr<sim::SessionRegistry> registry_;
    std::unique_ptr<sim::InfoServer> info_;
    std::unique_ptr<sim::PushServer> push_;
    std::set<uint32_t> seen_;
    int quotes_ = 0;
    int restarts_ = 0;
    std::vector<std::pair<uint32_t, plat::WParam>> links_;
};

TEST_F(PushLinkTest, StreamFollowsTheSubscriptionAndADroppedLinkIsReported) {
    StartPush(400);
    InfoLogin();
    TRealDataClnt c;
    ASSERT_TRUE(c.ConnectAndLogin(kUser));
    ASSERT_TRUE(Wait([&] { return push_->Logins() == 1; }));

    std::vector<STKMS> first = Futures(0, 10);
    ASSERT_EQ(first.size(), 10u);
    ASSERT_EQ(c.Subscribe(ListOf(first), 10), 0);
    EXPECT_TRUE(StreamIsExactly(Keys(first), 300));
    std::vector<PUSHSUBENTRY> sent = push_->LastSubscription();
    ASSERT_EQ(sent.size(), 10u);
    EXPECT_EQ(+sent[3].market, static_cast<uint16_t>(GetMarketCode(first[3].market))); // codes on the wire
    EXPECT_EQ(c.GetSubscription()->GetAt(3).market, first[3].market);                  // indexes kept

    std::vector<STKMS> second = Futures(5, 10); // five kept, five new
    ASSERT_EQ(c.Subscribe(ListOf(second), 5), 0);
    ASSERT_TRUE(Wait([&] { return push_->Subscriptions() == 2; }));
    EXPECT_TRUE(StreamIsExactly(Keys(second), 300));
    EXPECT_EQ(c.Stats().badFrames, 0u);
    EXPECT_EQ(c.Stats().unknownStock, 0u);

    push_->DropAll();
    ASSERT_TRUE(Wait([&] { return LinkStates(0) > 0; }));
    plat::ProcessPendingMessages();
    EXPECT_EQ(LinkStates(0), 1);
    EXPECT_FALSE(c.IsOpen());
    EXPECT_EQ(c.ReceivedCount(), 0);
    EXPECT_EQ(c.PendingCount(), 0);
    c.OnClose(0); // a second close reports nothing
    plat::ProcessPendingMessages();
    EXPECT_EQ(LinkStates(0), 1);
}

// The link's reading thread meets a compressed frame no decoder opens (after a frame of server times, and
// before another): the link is closed and reported once, nothing of it is left behind, the error says why,
// and the same client logs in again and follows its subscription.
TEST_F(PushLinkTest, AnUnreadableFrameClosesTheLinkAndTheClientLogsInAgain) {
    StartPush(400, 1000, sim::PushFault::UnreadableFrame);
    InfoLogin();
    TRealDataClnt c;
    ASSERT_TRUE(c.ConnectAndLogin(kUser));
    EXPECT_TRUE(c.ReadingThreadRunning());
    ASSERT_TRUE(Wait([&] { return LinkStates(0) > 0; }));
    plat::ProcessPendingMessages();
    EXPECT_EQ(LinkStates(0), 1);
    EXPECT_FALSE(c.IsOpen());
    EXPECT_FALSE(c.ReadingThreadRunning());
    EXPECT_EQ(c.Stats().badFrames, 1u);
    EXPECT_GT(c.Stats().records, 0u) << "the frame before the unreadable one";
    EXPECT_EQ(c.ReceivedCount(), 0);
    EXPECT_EQ(plat::GbkToUtf8(c.GetPushErrorText()), "收到无法解读的行情数据包，已断开行情连接。");

    ASSERT_TRUE(c.ConnectAndLogin(kUser));
    EXPECT_STREQ(c.GetPushErrorText(), "");
    ASSERT_TRUE(Wait([&] { return push_->Logins() == 2; }));
    std::vector<STKMS> list = Futures(0, 10);
    ASSERT_EQ(c.Subscribe(ListOf(list), 10), 0);
    EXPECT_TRUE(StreamIsExactly(Keys(list), 300));
    EXPECT_EQ(c.Stats().badFrames, 1u);
    EXPECT_EQ(LinkStates(0), 1);
}

// The link's owner closes its socket while quotes stream in (the link is dropped, or a login is cancelled):
// the reading thread has ended by then, as the number of a closed socket is soon another's. The same client
// logs in again and reads on.
TEST_F(PushLinkTest, ClosingTheSocketEndsTheReadingThreadFirst) {
    StartPush(400);
    InfoLogin();
    TRealDataClnt c;
    ASSERT_TRUE(c.ConnectAndLogin(kUser));
    ASSERT_TRUE(c.ReadingThreadRunning());
    ASSERT_EQ(c.Subscribe(ListOf(Futures(0, 10)), 10), 0);
    ASSERT_TRUE(Wait([&] { return quotes_ > 0; }));
    c.Close();
    EXPECT_FALSE(c.IsOpen());
    EXPECT_FALSE(c.ReadingThreadRunning());
    EXPECT_EQ(c.TakeQueuedFrames(), 0) << "nothing of the closed link is left";

    InfoLogin();
    ASSERT_TRUE(c.ConnectAndLogin(kUser));
    EXPECT_TRUE(c.ReadingThreadRunning());
    ASSERT_TRUE(Wait([&] { return push_->Logins() == 2; }));
    const std::vector<STKMS> list = Futures(0, 10);
    ASSERT_EQ(c.Subscribe(ListOf(list), 10), 0);
    EXPECT_TRUE(StreamIsExactly(Keys(list), 300));
    EXPECT_EQ(c.Stats().badFrames, 0u);
}

// The frame's timer looks at the link while another thread may still log it in: a link that is open but not
// yet receiving wants no heartbeat (it would go out before the login frame) and is never silent.
TEST_F(PushLinkTest, HeartbeatGoesOutAfterTenSecondsOfSilenceAndNoneWhileTheLinkLogsIn) {
    plat::ManualClock clock(50000);
    plat::SetClockSource(&clock);
    StartPush(0, 0);
    InfoLogin();
    TRealDataClnt c;
    ASSERT_TRUE(c.Open(kUser));
    ASSERT_TRUE(c.IsOpen());
    clock.Advance(120000);
    EXPECT_FALSE(c.HeartbeatDue(plat::TickCount()));
    EXPECT_FALSE(c.Silent(plat::TickCount()));
    EXPECT_FALSE(c.CatchUpAfterPause(plat::TickCount()));
    ASSERT_TRUE(c.StartReceiving());
    ASSERT_TRUE(Wait([&] { return c.GetLastActivity() == plat::TickCount() && push_->Logins() == 1; }));
    clock.Advance(9999);
    EXPECT_FALSE(c.HeartbeatDue(plat::TickCount()));
    clock.Advance(1);
    ASSERT_TRUE(c.HeartbeatDue(plat::TickCount()));
    EXPECT_TRUE(c.SendHeartbeat());
    EXPECT_FALSE(c.HeartbeatDue(plat::TickCount()));
    EXPECT_TRUE(Wait([&] { return push_->Heartbeats() == 1; }));
    plat::SetClockSource(nullptr);
}

// The link's first heartbeat goes out a third of the silence limit after the link started, however many
// quotes came. A server that answered one is expected to answer on every later link of the run: a new link
// to it that is silent from its first second is lost at the limit, while a new link to a server that never
// answered a heartbeat keeps its quiet (a market at rest).
TEST_F(PushLinkTest, AServerThatAnsweredAHeartbeatLosesASilentNewLinkAtTheLimit) {
    plat::ManualClock clock(50000);
    plat::SetClockSource(&clock);
    StartPush(400);
    InfoLogin();
    const uint16_t port = push_->Port();
    {
        TRealDataClnt c;
        ASSERT_TRUE(c.ConnectAndLogin(kUser));
        ASSERT_EQ(c.Subscribe(ListOf(Futures(0, 10)), 10), 0);
        for (int second = 1; second <= 10; ++second) {
            clock.Advance(1000);
            const int before = quotes_;
            ASSERT_TRUE(Wait([&] { return quotes_ > before; })) << second;
            EXPECT_EQ(c.HeartbeatDue(plat::TickCount()), second == 10) << second;
        }
        ASSERT_TRUE(c.SendHeartbeat());
        ASSERT_TRUE(Wait([&] { return c.HeartbeatAnswered(); }));
        // Later heartbeats follow the traffic as before.
        clock.Advance(10000);
        const int before = quotes_;
        ASSERT_TRUE(Wait([&] { return quotes_ > before; }));
        EXPECT_FALSE(c.HeartbeatDue(plat::TickCount()));
    }
    // A server on the same address that says nothing at all, and one elsewhere that never answered.
    auto silentServer = [&](uint16_t at) {
        sim::PushServerConfig pc;
        pc.port = at;
        pc.sessions = registry_;
        pc.clock = sim::SimClock::NightSession(120);
        pc.fault = sim::PushFault::HeartbeatsUnanswered;
        pc.faultCount = 10;
        auto server = std::make_unique<sim::PushServer>(pc);
        EXPECT_TRUE(server->Start());
        return server;
    };
    push_.reset();
    push_ = silentServer(port);
    std::unique_ptr<sim::PushServer> other = silentServer(0);
    struct Case {
        const char* name;
        uint16_t port;
        bool lost;
    } cases[] = {{"the server that answered before", port, true},
                 {"a server that never answered", other->Port(), false}};
    for (const Case& k : cases) {
        plat::IniWriteInt("Server", "Port2", k.port, ".\\server.ini");
        TRealDataClnt c;
        ASSERT_TRUE(c.ConnectAndLogin(kUser)) << k.name;
        plat::RunUntil([] { return false; }, 300);
        const uint32_t start = plat::TickCount();
        ASSERT_EQ(c.LastReceive(), start) << k.name;
        clock.Advance(29999);
        EXPECT_FALSE(c.Silent(plat::TickCount())) << k.name;
        clock.Advance(1);
        EXPECT_EQ(c.Silent(plat::TickCount()), k.lost) << k.name;
        clock.Advance(60000);
        EXPECT_EQ(c.Silent(plat::TickCount()), k.lost) << k.name;
        EXPECT_FALSE(c.HeartbeatAnswered()) << k.name;
    }
    plat::SetClockSource(nullptr);
}

// A link busy with quotes has no silence to break, but the push server drops a link on which the client has
// sent nothing for a minute: a heartbeat goes out 20 s after the link's last send, however many quotes
// come, so that a pause of the program of up to 40 s leaves the link standing.
TEST_F(PushLinkTest, ABusyLinkSendsAHeartbeatTwentySecondsAfterItsLastSend) {
    plat::ManualClock clock(50000);
    plat::SetClockSource(&clock);
    StartPush(400);
    InfoLogin();
    TRealDataClnt c;
    ASSERT_TRUE(c.ConnectAndLogin(kUser));
    ASSERT_EQ(c.Subscribe(ListOf(Futures(0, 10)), 10), 0);
    std::vector<int> sent;
    for (int second = 1; second <= 45; ++second) {
        clock.Advance(1000);
        const int before = quotes_;
        ASSERT_TRUE(Wait([&] { return quotes_ > before; })) << second;
        if (!c.HeartbeatDue(plat::TickCount())) continue;
        ASSERT_TRUE(c.SendHeartbeat()) << second;
        sent.push_back(second);
    }
    // The link's first one a third of the silence limit after its start, then one 20 s after each.
    EXPECT_EQ(sent, (std::vector<int>{10, 30}));
    plat::SetClockSource(nullptr);
}

TEST_F(PushLinkTest, LoginWithoutTheIssuedSessionIsRefused) {
    StartPush(50);
    InfoLogin();
    ::InfoLogin().sessionId ^= 0x5A5A;
    TRealDataClnt c;
    ASSERT_TRUE(c.ConnectAndLogin(kUser)); // no answer is awaited
    ASSERT_TRUE(Wait([&] { return LinkStates(0) == 1; }));
    EXPECT_EQ(push_->Refusals(), 1);
    EXPECT_EQ(push_->Logins(), 0);
}

// The push link goes out as the info link does: through the proxy the user set, or through the relay
// channel, and the quotes come through it.
TEST_F(PushLinkTest, LinkGoesThroughTheProxyOrTheRelayChannelAsTheInfoLinkDoes) {
    struct Case {
        const char* name;
        sim::ProxyKind kind;
        int useProxy; // 0: the relay channel
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"SOCKS5", sim::ProxyKind::Socks5, PROXY_SOCKS5, "", ""},
        {"SOCKS5 with user", sim::ProxyKind::Socks5, PROXY_SOCKS5, "proxyuser", "Px-secret1"},
        {"SOCKS4", sim::ProxyKind::Socks4, PROXY_SOCKS4, "", ""},
        {"HTTP CONNECT", sim::ProxyKind::Http, PROXY_HTTP, "proxyuser", "Px-secret1"},
        {"relay channel", sim::ProxyKind::Relay, 0, "", ""},
    };
    StartPush(400);
    const std::string pushTarget = "127.0.0.1:" + std::to_string(push_->Port());
    const std::string user = NetUserServerIni();
    for (const Case& k : cases) {
        sim::ProxyConfig pc;
        pc.kind = k.kind;
        pc.user = k.user;
        pc.password = k.password;
        pc.relayTargetPort = push_->Port(); // the relay leads every link to one place
        sim::TestProxy proxy(pc);
        ASSERT_TRUE(proxy.Start()) << k.name;
        plat::IniWriteInt("ProxyServer", "UseProxy", 0, user);
        plat::IniWriteInt("ProxyServer", "VerirEde", 0, user);
        if (k.useProxy == 0) {
            InfoLogin(); // directly: the relay would lead it to the push server
            plat::IniWriteInt("ProxyServer", "VerirEde", 1, user);
            plat::IniWriteString("Server", "GC", "127.0.0.1", ".\\server.ini");
            plat::IniWriteInt("Server", "GCPort", proxy.Port(), ".\\server.ini");
        } else {
            plat::IniWriteInt("ProxyServer", "UseProxy", k.useProxy, user);
            plat::IniWriteString("ProxyServer", "Address", "127.0.0.1", user);
            plat::IniWriteInt("ProxyServer", "Port", proxy.Port(), user);
            plat::IniWriteInt("ProxyServer", "CertUser", *k.user ? 1 : 0, user);
            plat::IniWriteString("ProxyServer", "UserName", k.user, user);
            plat::IniWriteString("ProxyServer", "Password", k.password, user);
            InfoLogin();
            ASSERT_EQ(proxy.Tunnels(), 1) << k.name << ": the info link";
        }
        const int tunnels = proxy.Tunnels(), logins = push_->Logins();
        TRealDataClnt c;
        ASSERT_TRUE(c.ConnectAndLogin(kUser)) << k.name;
        // The proxy counts a tunnel before it passes anything on: by the server's login it has.
        ASSERT_TRUE(Wait([&] { return push_->Logins() == logins + 1; })) << k.name;
        EXPECT_EQ(proxy.Tunnels(), tunnels + 1) << k.name;
        EXPECT_EQ(proxy.LastTarget(), pushTarget) << k.name;
        std::vector<STKMS> list = Futures(0, 5);
        ASSERT_EQ(c.Subscribe(ListOf(list), 5), 0) << k.name;
        EXPECT_TRUE(StreamIsExactly(Keys(list), 50)) << k.name;
    }
}

// A login is cancelled while the push link waits on a proxy that takes the connection and never answers:
// the cut reaches the link being opened, which ends at once rather than at the reply time-out.
TEST_F(PushLinkTest, ACutEndsTheOpeningOfALinkOnAProxyThatNeverAnswers) {
    StartPush(50);
    InfoLogin();
    sim::Listener silent;
    ASSERT_TRUE(silent.Start(sim::LoopbackAddr(1), 0, [&](plat::SocketHandle) {
        for (int i = 0; i < 2400 && !silent.Stopping(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }));
    const std::string user = NetUserServerIni();
    plat::IniWriteInt("ProxyServer", "UseProxy", PROXY_SOCKS5, user);
    plat::IniWriteString("ProxyServer", "Address", "127.0.0.1", user);
    plat::IniWriteInt("ProxyServer", "Port", silent.Port(), user);
    plat::IniWriteInt("Option", "ReplyTimeout", 120000, ".\\server.ini");
    TRealDataClnt c;
    std::atomic<bool> ended{false}, opened{false};
    std::thread opener([&] {
        opened = c.Open(kUser);
        ended = true;
    });
    const bool reached = Wait([&] { return silent.Connections() == 1; });
    c.Cut();
    const bool endedByTheCut = Wait([&] { return ended.load(); }, 30000);
    silent.Stop(); // the opening ends now in any case
    opener.join();
    EXPECT_TRUE(reached);
    EXPECT_TRUE(endedByTheCut);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(c.IsOpen());
    EXPECT_EQ(push_->Logins(), 0);
}

TEST_F(PushLinkTest, MissingServerAddressSendsNoLogin) {
    StartPush(50);
    TRealDataClnt c;
    EXPECT_FALSE(c.ConnectAndLogin(kUser));
    EXPECT_FALSE(c.IsOpen());
    EXPECT_STRNE(c.GetPushErrorText(), "");
}

TEST_F(PushLinkTest, SameNameLoginTakesTheOlderLinkOver) {
    StartPush(20);
    InfoLogin();
    TRealDataClnt older;
    ASSERT_TRUE(older.ConnectAndLogin(kUser));
    ASSERT_TRUE(Wait([&] { return push_->Logins() == 1; }));
    InfoLogin();
    TRealDataClnt newer;
    ASSERT_TRUE(newer.ConnectAndLogin(kUser));
    ASSERT_TRUE(Wait([&] { return LinkStates(LINK_STATE_TAKEOVER) == 1 && LinkStates(0) == 1; }));
    EXPECT_FALSE(older.IsOpen());
    EXPECT_TRUE(newer.IsOpen());
}

TEST_F(PushLinkTest, RestartNoticeReachesTheFrameOnce) {
    StartPush(50);
    InfoLogin();
    TRealDataClnt c;
    ASSERT_TRUE(c.ConnectAndLogin(kUser));
    ASSERT_TRUE(Wait([&] { return push_->Logins() == 1; }));
    push_->SendNotice(NOTICE_FORCED_RESTART);
    push_->SendNotice(NOTICE_FORCED_RESTART);
    ASSERT_TRUE(Wait([&] { return restarts_ > 0; }));
    plat::RunUntil([] { return false; }, 100);
    EXPECT_EQ(restarts_, 1);
    EXPECT_TRUE(c.IsOpen());
}

TEST_F(PushLinkTest, FullSendBufferClosesTheLinkInsteadOfQueueing) {
    StartPush(50);
    InfoLogin();
    TRealDataClnt c;
    ASSERT_TRUE(c.ConnectAndLogin(kUser));
    std::vector<uint8_t> filler(2040, 0);
    ASSERT_TRUE(c.QueueForTest(filler.data(), static_cast<int>(filler.size())));
    EXPECT_FALSE(c.SendHeartbeat());
    EXPECT_FALSE(c.IsOpen());
    plat::ProcessPendingMessages();
    EXPECT_EQ(LinkStates(0), 1);
    EXPECT_EQ(c.Subscribe(ListOf(Futures(0, 3)), 3), -1);
    EXPECT_EQ(c.GetSubscription()->GetCount(), 3);
}

// A relay between the client and the push server forwards every frame and, once told, sends the last 64
// quote frames again between the genuine ones, round after round (a flood of replayed frames). No stored
// quote ever shows more than the server's day volume, and after the flood every security follows the
// server's trades again.
TEST_F(PushLinkTest, AFloodOfReplayedFramesLeavesEveryQuoteTheServers) {
    const sim::SimClock clock = sim::SimClock::NightSession(120);
    StartPush(400, 1000, sim::PushFault::None, &clock);
    std::mutex mutex;
    std::deque<std::vector<uint8_t>> kept;
    std::atomic<int> rounds{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    sim::Listener relay;
    ASSERT_TRUE(relay.Start(sim::LoopbackAddr(1), 0, [&](plat::SocketHandle down) {
        const plat::SocketHandle up = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_STREAM, 0);
        if (up == plat::kInvalidSocket || !plat::SockConnect(up, sim::LoopbackAddr(1), push_->Port(), 5000))
            return;
        auto sendAll = [&](const std::vector<uint8_t>& f) {
            std::lock_guard<std::mutex> lock(mutex);
            size_t done = 0;
            while (done < f.size()) {
                const int32_t n =
                    plat::SockSend(down, f.data() + done, static_cast<int32_t>(f.size() - done));
                if (n <= 0) return false;
                done += static_cast<size_t>(n);
            }
            return true;
        };
        std::thread toServer([&, up] {
            uint8_t b[4096];
            for (int32_t n; (n = plat::SockRecv(down, b, sizeof(b))) > 0;)
                if (plat::SockSend(up, b, n) != n) break;
            plat::SockShutdown(up);
        });
        std::thread replay([&] {
            while (!stop) {
                if (rounds.load() == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                std::deque<std::vector<uint8_t>> frames;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    frames = kept;
                }
                for (const auto& f : frames)
                    if (!sendAll(f)) return;
                --rounds;
            }
        });
        std::vector<uint8_t> buf;
        uint8_t b[8192];
        for (int32_t n; (n = plat::SockRecv(up, b, sizeof(b))) > 0;) {
            buf.insert(buf.end(), b, b + n);
            while (buf.size() >= kFrameHeadSize) {
                const size_t len = kFrameHeadSize + (buf[4] | buf[5] << 8);
                if (buf.size() < len) break;
                std::vector<uint8_t> f(buf.begin(), buf.begin() + static_cast<long>(len));
                buf.erase(buf.begin(), buf.begin() + static_cast<long>(len));
                if (f[1] == PUSH_FRAME_QUOTES) {
                    std::lock_guard<std::mutex> lock(mutex);
                    kept.push_back(f);
                    if (kept.size() > 64) kept.pop_front();
                }
                if (!sendAll(f)) break;
            }
        }
        stop = true;
        plat::SockShutdown(down);
        replay.join();
        toServer.join();
        plat::SockClose(up);
    }));
    plat::IniWriteInt("Server", "Port2", relay.Port(), ".\\server.ini");
    InfoLogin();
    TRealDataClnt c;
    ASSERT_TRUE(c.ConnectAndLogin(kUser));
    std::vector<STKMS> list;
    for (int m = 0; m < MarketTable.count && list.empty(); ++m)
        if (MarketTable.markets[m]->info.marketType == MARKET_TYPE_FUTURES)
            list = Futures(0, std::min<int>(MarketTable.markets[m]->count, 80));
    std::printf("%zu securities\n", list.size());
    ASSERT_EQ(c.Subscribe(ListOf(list), static_cast<int>(list.size())), 0);
    ASSERT_TRUE(StreamIsExactly(Keys(list), 300));
    ASSERT_TRUE(Wait([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return kept.size() == 64;
    }));

    // No stored day volume above the server's, read after the stored one.
    auto inflated = [&] {
        std::vector<std::string> out;
        for (const STKMS& s : list) {
            const TMarketData& md = *MarketTable.markets[s.market];
            const double stored = md.quotes[s.index].volume;
            sim::SimQuote q;
            if (!push_->Market().QuoteAt(static_cast<int16_t>(md.marketCode), static_cast<uint16_t>(s.index),
                                         clock.NowMs(), &q))
                continue;
            if (stored > q.quote.volume + 0.5)
                out.push_back(std::string(md.stkInfo[s.index].code) + " " + std::to_string(stored) + " > " +
                              std::to_string(q.quote.volume));
        }
        return out;
    };
    const uint64_t recordsBefore = c.Stats().records;
    rounds = 2000;
    ASSERT_TRUE(Wait(
        [&] {
            EXPECT_EQ(inflated(), std::vector<std::string>{});
            return rounds.load() == 0;
        },
        120000));
    EXPECT_GT(c.Stats().records - recordsBefore, 64u * 2000u) << "the replayed records were read";
    EXPECT_EQ(inflated(), std::vector<std::string>{});
    // Every security takes the server's trades again: its volume rises past where the flood ended.
    std::vector<double> after;
    for (const STKMS& s : list)
        after.push_back(MarketTable.markets[s.market]->quotes[s.index].volume);
    EXPECT_TRUE(Wait(
        [&] {
            for (size_t i = 0; i < list.size(); ++i)
                if (!(MarketTable.markets[list[i].market]->quotes[list[i].index].volume > after[i]))
                    return false;
            return true;
        },
        30000));
    EXPECT_EQ(inflated(), std::vector<std::string>{});
    EXPECT_EQ(c.Stats().badFrames, 0u);
    c.Close();
    relay.Stop();
}

} // namespace
