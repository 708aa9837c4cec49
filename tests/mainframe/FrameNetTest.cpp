// The frame against the local info and push servers on loopback: the start-up's push login, quotes
// reaching the panes through the frame, the subscription the panes and the status bar build, the
// heartbeats on an injected clock, and the window and page a restart brings back.
#include "FrameCoreFixture.h"

#include "../../sim/infoserver/InfoServer.h"
#include "../../sim/pushserver/PushServer.h"
#include "../../sim/pushserver/SimStore.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/DataCenter.h"
#include "marketdata/StockLookup.h"
#include "network/ESock.h"
#include "network/LinkControl.h"
#include "network/NetConfig.h"
#include "network/RequestQueue.h"
#include "network/TNormalClnt.h"
#include "network/TRealDataClnt.h"
#include "platform/Text.h"
#include "quotelist/Reptform.h"
#include "views/Cview.h"
#include "views/PageCommands.h"

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace {

class FrameNetTest : public FrameCoreFixture {
protected:
    void SetUp() override {
        FrameCoreFixture::SetUp();
        SetNetUserDataPath(pf.User());
        SetNetCommandLine({});
        ASSERT_TRUE(CreateSocketWindow());
        saved_ = Steps();
        Steps().versionCheck = [](TNormalClnt&, plat::WndHandle) { return 0; };
        Steps().downloadConfig = [](TNormalClnt&, plat::WndHandle) { return 0; };
        Steps().requestMarketStatus = [](TNormalClnt&) { return 0; };
        Steps().loadMarkets = [](plat::WndHandle) { return true; };

        registry_ = std::make_shared<sim::SessionRegistry>();
        sim::PushServerConfig pc;
        pc.port = 0;
        pc.sessions = registry_;
        pc.quotesPerSecond = QuotesPerSecond();
        pc.serverTimeMs = Idle() ? 0 : 1000;
        // A night session running fast, or a market standing still between its sessions.
        pc.clock = Idle() ? sim::SimClock::LatestWeekdayAt(170000, 0.0) : sim::SimClock::NightSession(120);
        pc.fault = PushFaultMode();
        pc.faultCount = pc.fault == sim::PushFault::None ? 0 : 1;
        push_ = std::make_unique<sim::PushServer>(pc);
        ASSERT_TRUE(push_->Start());
        ASSERT_TRUE(sim::InstallUniverseStore(push_->Model()));
        for (int m = 0; m < MarketTable.count; ++m)
            MarketTable.markets[m]->status = 2;

        sim::InfoServerConfig ic;
        ic.port = 0;
        ic.sessions = registry_;
        sim::InfoAccount a;
        a.name = "demo";
        a.password = "pw";
        for (int m = 0; m < MarketTable.count; ++m)
            a.classRights.push_back({static_cast<uint16_t>(MarketTable.markets[m]->marketCode), 0xFFFFFFFFu});
        ic.accounts = {a};
        ic.fault = InfoFaultMode();
        ic.faultCount = ic.fault == sim::InfoFault::None ? 0 : 1;
        info_ = std::make_unique<sim::InfoServer>(ic);
        ASSERT_TRUE(info_->Start());
        plat::IniWriteString("Server", "Address", "127.0.0.1", ".\\server.ini");
        plat::IniWriteInt("Server", "Port", info_->Port(), ".\\server.ini");
        plat::IniWriteInt("Server", "Port2", push_->Port(), ".\\server.ini");
        plat::IniWriteString("Server", "UserName", "demo", NetUserServerIni());
        plat::IniWriteString("Server", "Password", "pw", NetUserServerIni());
    }
    void TearDown() override {
        StopFrame();
        DeleteInfoClient();
        DeletePushClient();
        push_.reset();
        info_.reset();
        Steps() = saved_;
        ClearAccountRights();
        DestroySocketWindow();
        FrameCoreFixture::TearDown();
    }
    // The login as the frame's start-up runs it, without the window.
    void StartOnline() {
        FrameStartOptions o;
        o.title = "测试终端";
        o.unattended = true;
        o.runLogin = [](QWidget*, int, std::unique_ptr<TDataIO>*) {
            LoadCredentials();
            if (LoginInfoClient(0, false) != 0) return 0;
            return CreateDataClients(0, false) ? 1 : 0;
        };
        frame = std::make_unique<TMFrame>(o);
        frame->FormCreate();
        frame->show();
        plat::ProcessPendingMessages();
    }
    // An idle push server sends nothing after the login.
    virtual bool Idle() const { return false; }
    // The push server's records per second at most.
    virtual double QuotesPerSecond() const { return 2000; }
    // Hostile servers.
    virtual sim::PushFault PushFaultMode() const { return sim::PushFault::None; }
    virtual sim::InfoFault InfoFaultMode() const { return sim::InfoFault::None; }
    TRealDataClnt* Push() { return PushClient() ? PushClient()->Client() : nullptr; }
    bool Wait(const std::function<bool()>& cond, int ms = 10000) { return plat::RunUntil(cond, ms); }
    // The first n securities of the first futures market.
    std::vector<STKPTR> Futures(int n) {
        for (int m = 0; m < MarketTable.count; ++m) {
            TMarketData& md = *MarketTable.markets[m];
            if (md.info.marketType != MARKET_TYPE_FUTURES || md.count < n) continue;
            std::vector<STKPTR> out;
            for (int i = 0; i < n; ++i)
                out.emplace_back(m, 0, i);
            return out;
        }
        return {};
    }
    static std::set<uint32_t> Keys(const EArray<STKMS>& l) {
        std::set<uint32_t> out;
        for (int i = 0; i < l.GetCount(); ++i)
            out.insert(l.GetAt(i).market | uint32_t(l.GetAt(i).index) << 16);
        return out;
    }

    // The clock a test sets: the links' reading threads read it until the tear-down ends them and puts
    // the system's clock back, so it lives as long as the fixture.
    plat::ManualClock& TestClock() {
        plat::SetClockSource(&testClock_);
        return testClock_;
    }

    LoginSteps saved_;
    std::shared_ptr<sim::SessionRegistry> registry_;
    std::unique_ptr<sim::InfoServer> info_;
    std::unique_ptr<sim::PushServer> push_;
    plat::ManualClock testClock_{100000};
};

TEST_F(FrameNetTest, QuotesFlowFromThePushServerToThePanes) {
    StartOnline();
    ASSERT_NE(Push(), nullptr);
    ASSERT_TRUE(Wait([&] { return push_->Logins() == 1; }));
    EXPECT_EQ(frame->Link->Countdown(), LinkControl::kCountdownStart) << "reconnection armed";
    ShowLoggingPanes(4);
    std::vector<STKPTR> shown = Futures(12);
    ASSERT_EQ(shown.size(), 12u);
    for (int i = 0; i < 4; ++i)
        Pane(i)->shows.assign(shown.begin() + 3 * i, shown.begin() + 3 * i + 3);
    frame->UpdateSubscription(false);
    ASSERT_TRUE(Wait([&] { return Pane(0)->quotes > 20 && Pane(3)->quotes > 20; }));
    // Every pane hears every quote; the panes decide what concerns them.
    EXPECT_GT(Pane(1)->quotes, 0);
    EXPECT_EQ(push_->LastSubscription().size(), 12u);
}

TEST_F(FrameNetTest, SubscriptionStaysWithinTheLimitWithoutDuplicatesAndNewFirst) {
    StartOnline();
    ASSERT_NE(Push(), nullptr);
    ShowLoggingPanes(3);
    std::vector<STKPTR> all;
    for (int m = 0; m < MarketTable.count && all.size() < 320; ++m)
        for (int i = 0; i < MarketTable.markets[m]->count && all.size() < 320; ++i)
            all.emplace_back(m, 0, i);
    ASSERT_GE(all.size(), 300u);
    // The same securities in three panes, and more than the limit in all.
    Pane(0)->shows.assign(all.begin(), all.begin() + 100);
    Pane(1)->shows.assign(all.begin(), all.begin() + 100);
    Pane(2)->shows.assign(all.begin() + 50, all.end());
    frame->UpdateSubscription(false);
    const EArray<STKMS>* sent = Push()->GetSubscription();
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->GetCount(), 256);
    EXPECT_EQ(Keys(*sent).size(), 256u) << "no duplicates";
    const int subscriptions = push_->Subscriptions();

    // A status-bar security joins once, and only within the limit.
    auto* sb = static_cast<SBStockDataCenter*>(DataCenter::Instance()->CreateCenter(DC_STATUS_BAR));
    ASSERT_NE(sb, nullptr);
    sb->Init(0);
    const STKINFO* shown = all[5].GetInfo();
    const STKINFO* extra = all[310].GetInfo();
    sb->SetStock(0, "a," + std::to_string(MarketTable.markets[all[5].market]->marketCode) + "," +
                        shown->code + ",0");
    sb->SetStock(1, "b," + std::to_string(MarketTable.markets[all[310].market]->marketCode) + "," +
                        extra->code + ",0");
    for (int slot : {2, 3})
        sb->SetStock(slot, "c," + std::to_string(MarketTable.markets[all[5].market]->marketCode) + "," +
                               shown->code + ",0");
    frame->UpdateSubscription(false);
    sent = Push()->GetSubscription();
    EXPECT_EQ(sent->GetCount(), 256);
    EXPECT_EQ(Keys(*sent).size(), 256u);
    EXPECT_EQ(Keys(*sent).count(all[310].market | uint32_t(all[310].index) << 16), 0u) << "beyond the limit";
    Pane(2)->shows.clear();
    Pane(0)->shows.assign(all.begin(), all.begin() + 10);
    Pane(1)->shows.clear();
    frame->UpdateSubscription(false);
    sent = Push()->GetSubscription();
    EXPECT_EQ(sent->GetCount(), 11) << "ten shown, the shown status-bar security once, the other one added";
    EXPECT_EQ(Keys(*sent).size(), 11u);
    DataCenter::Instance()->Clear();

    // The same set in another order sends nothing.
    Pane(0)->shows.assign(all.begin(), all.begin() + 30);
    Pane(1)->shows.assign(all.begin() + 30, all.begin() + 60);
    Pane(2)->shows.clear();
    frame->UpdateSubscription(false);
    sent = Push()->GetSubscription();
    ASSERT_EQ(sent->GetCount(), 60);
    std::swap(Pane(0)->shows, Pane(1)->shows);
    frame->UpdateSubscription(true);
    EXPECT_EQ(Push()->GetSubscription(), sent) << "nothing changed, nothing sent";
    (void)subscriptions;

    // A smaller set: the kept entries go with no new ones.
    for (int i = 0; i < 3; ++i)
        Pane(i)->shows.assign(all.begin(), all.begin() + 10);
    frame->UpdateSubscription(true);
    sent = Push()->GetSubscription();
    EXPECT_EQ(sent->GetCount(), 10);
    // Two new securities come first.
    Pane(0)->shows.push_back(all[200]);
    Pane(0)->shows.push_back(all[201]);
    frame->UpdateSubscription(true);
    sent = Push()->GetSubscription();
    ASSERT_EQ(sent->GetCount(), 12);
    EXPECT_EQ(sent->GetAt(0).index, all[200].index);
    EXPECT_EQ(sent->GetAt(1).index, all[201].index);
    // The server may still be sending the snapshots of the big sets (slow sanitizer builds).
    ASSERT_TRUE(Wait([&] { return push_->LastSubscription().size() == 12u; }, 60000));
}

class FrameIdleNetTest : public FrameNetTest {
protected:
    bool Idle() const override { return true; }
};

TEST_F(FrameIdleNetTest, HeartbeatsKeepIdleLinksOpen) {
    plat::ManualClock& clock = TestClock();
    StartOnline();
    ASSERT_NE(Push(), nullptr);
    ASSERT_TRUE(Wait([&] { return push_->Logins() == 1; }));
    plat::KillTimer(frame->Handle(), 1); // the test ticks the frame's one-second timer itself
    const int pushBeats = push_->Heartbeats();
    const int infoBeats = info_->Heartbeats();
    // Ten seconds in which neither server said anything: one heartbeat on each link.
    plat::ProcessPendingMessages();
    const uint64_t quiet = Push()->GetLastActivity();
    ASSERT_EQ(Push()->LastReceive(), quiet);
    ASSERT_EQ(InfoClient()->LastReceive(), quiet);
    clock.Set(quiet + 9999);
    frame->Timer1Timer();
    EXPECT_EQ(push_->Heartbeats(), pushBeats);
    EXPECT_EQ(info_->Heartbeats(), infoBeats);
    clock.Set(quiet + 10000);
    frame->Timer1Timer();
    EXPECT_TRUE(Wait([&] { return push_->Heartbeats() == pushBeats + 1; }));
    EXPECT_TRUE(Wait([&] { return info_->Heartbeats() == infoBeats + 1; }));
    // Each server answers its heartbeat: the links have heard from them now.
    EXPECT_TRUE(Wait([&] { return Push()->LastReceive() == quiet + 10000; }));
    EXPECT_TRUE(Wait([&] { return InfoClient()->LastReceive() == quiet + 10000; }));
    // Every 57th tick the info link gets one too.
    frame->TickCounter = 55;
    frame->Timer1Timer(); // 56
    plat::ProcessPendingMessages();
    EXPECT_EQ(info_->Heartbeats(), infoBeats + 1);
    frame->Timer1Timer(); // 57
    EXPECT_TRUE(Wait([&] { return info_->Heartbeats() == infoBeats + 2; }));
    EXPECT_NE(InfoClient(), nullptr);
    EXPECT_NE(PushClient(), nullptr);
}

// The one-second timer samples its tick first and asks the links whether they are silent afterwards;
// meanwhile bytes keep arriving (the push link's reading thread stamps each receive, a nested message loop
// reads the info link). A receive stamped after the timer's tick is the opposite of silence: both links,
// whose servers have answered a heartbeat, stay up, and no heartbeat is due on them.
TEST_F(FrameIdleNetTest, AReceiveStampedAfterTheTimersTickIsNoSilence) {
    plat::ManualClock clock(100000);
    plat::SetClockSource(&clock);
    StartOnline();
    ASSERT_NE(Push(), nullptr);
    ASSERT_TRUE(Wait([&] { return push_->Logins() == 1; }));
    plat::KillTimer(frame->Handle(), 1); // the test ticks the frame's one-second timer itself
    plat::ProcessPendingMessages();
    const uint32_t quiet = Push()->GetLastActivity();
    // Heartbeats out, answers in: the servers have been heard at quiet + 10000.
    clock.Set(quiet + 10000);
    frame->Timer1Timer();
    ASSERT_TRUE(Wait([&] { return Push()->HeartbeatAnswered() && InfoClient()->HeartbeatAnswered(); }));
    ASSERT_EQ(Push()->LastReceive(), quiet + 10000);
    ASSERT_EQ(InfoClient()->LastReceive(), quiet + 10000);
    // The timer's tick taken a few milliseconds before those receives were stamped.
    for (const uint32_t before : {1u, 5u, 2000u}) {
        const uint32_t now = quiet + 10000 - before;
        EXPECT_FALSE(Push()->Silent(now)) << before;
        EXPECT_FALSE(InfoClient()->Silent(now)) << before;
        EXPECT_FALSE(Push()->HeartbeatDue(now)) << before;
        EXPECT_FALSE(InfoClient()->HeartbeatDue(now)) << before;
        clock.Set(now);
        frame->Timer1Timer();
        plat::ProcessPendingMessages();
        ASSERT_TRUE(InfoClient() && PushClient()) << "a link closed as silent, " << before << " ms early";
        EXPECT_TRUE(Push()->IsOpen() && InfoClient()->IsOpen()) << before;
    }
    EXPECT_GT(frame->Panel5Tag, 0);
    // Silence still counts from the last receive.
    clock.Set(quiet + 10000 + 30000);
    EXPECT_TRUE(Push()->Silent(plat::TickCount()));
    EXPECT_TRUE(InfoClient()->Silent(plat::TickCount()));
}

// A flood of quotes while the program is held up (a long paint, a modal loop): the reading thread goes on
// receiving while the timer, once the program runs again, takes the backlog and asks whether the link is
// silent. On a clock that moves on at every look (so that a receive is always stamped after the tick the
// timer took before it) the busy link stays up through every hold and every record comes through.
class FrameFloodTest : public FrameNetTest {
protected:
    double QuotesPerSecond() const override { return 40000; }
};

TEST_F(FrameFloodTest, AFloodWhileTheProgramIsHeldKeepsTheLinkAndItsRecords) {
    struct Moving : plat::ClockSource {
        std::atomic<uint64_t> now{100000};
        uint64_t NowMs() override { return now.fetch_add(1) + 1; }
    } clock;
    plat::SetClockSource(&clock);
    StartOnline();
    ASSERT_NE(Push(), nullptr);
    ASSERT_TRUE(Wait([&] { return push_->Logins() == 1; }));
    plat::KillTimer(frame->Handle(), 1); // the test ticks the frame's one-second timer itself
    ShowLoggingPanes(2);
    std::vector<STKPTR> all;
    for (int m = 0; m < MarketTable.count && all.size() < 200; ++m)
        for (int i = 0; i < MarketTable.markets[m]->count && all.size() < 200; ++i)
            all.emplace_back(m, 0, i);
    Pane(0)->shows = all;
    frame->UpdateSubscription(false);
    TRealDataClnt* const link = Push();
    // Records have come: the silence limit holds for the link.
    ASSERT_TRUE(Wait([&] { return link->Stats().records > 1000; }));
    for (int hold = 0; hold < 6; ++hold) {
        const uint64_t before = link->Stats().records;
        std::this_thread::sleep_for(std::chrono::milliseconds(400)); // the program held: nothing is taken
        frame->Timer1Timer();
        ASSERT_EQ(Push(), link) << "the link was closed after hold " << hold + 1;
        ASSERT_TRUE(link->IsOpen()) << "hold " << hold + 1;
        EXPECT_GT(link->Stats().records, before) << "hold " << hold + 1;
        plat::RunUntil([] { return false; }, 50);
    }
    EXPECT_EQ(link->Stats().badFrames, 0u);
    plat::SetClockSource(nullptr);
}

// Servers that fall silent after the login: the client's heartbeats (its own sends) go on, and the link
// is lost when its server, which has answered a heartbeat, has sent nothing for the silence limit (30 s),
// or when half a frame has waited that long: the frame drops both clients and the indicator goes
// offline; the link of the server that answers is kept until then.
struct SilenceCase {
    const char* name;
    sim::PushFault push;
    sim::InfoFault info;
};

class FrameSilenceTest : public FrameNetTest, public ::testing::WithParamInterface<SilenceCase> {
protected:
    bool Idle() const override { return true; }
    sim::PushFault PushFaultMode() const override { return GetParam().push; }
    sim::InfoFault InfoFaultMode() const override { return GetParam().info; }
    bool PushIsSilent() const { return GetParam().push != sim::PushFault::None; }
    bool SilentLinkOpen() {
        return PushIsSilent() ? Push() && Push()->IsOpen() : InfoClient() && InfoClient()->IsOpen();
    }
    // The silent link's last receive, while it lasts.
    uint32_t SilentLastReceive() {
        return PushIsSilent() ? Push()->LastReceive() : InfoClient()->LastReceive();
    }
};

TEST_P(FrameSilenceTest, ASilentServerLosesItsLinkAtTheSilenceLimit) {
    plat::ManualClock& clock = TestClock();
    StartOnline();
    ASSERT_NE(Push(), nullptr);
    ASSERT_TRUE(Wait([&] { return push_->Logins() == 1; }));
    plat::RunUntil([] { return false; }, 300); // the first bytes (or half a frame) arrive
    ASSERT_EQ(Push()->LastReceive(), 100000u);
    uint32_t last = 0;
    uint32_t t = 1000;
    for (; t <= 60000; t += 1000) {
        ASSERT_TRUE(InfoClient() && PushClient()) << GetParam().name << " at " << t << " ms";
        last = SilentLastReceive();
        clock.Set(100000 + t);
        frame->Timer1Timer();
        if (!SilentLinkOpen()) break;
        plat::RunUntil([] { return false; }, 20);
    }
    // The link was given up exactly when its server had been silent for the limit.
    EXPECT_EQ(100000 + t, last + 30000) << GetParam().name;
    EXPECT_LE(t, 40000u) << GetParam().name;
    // The silent server got heartbeats all the while: the client's sends did not keep its link.
    EXPECT_GE(PushIsSilent() ? push_->Heartbeats() : info_->Heartbeats(), 1);
    // The silent link's client goes; the other, still up, stays for the re-login of the lost one alone.
    EXPECT_TRUE(Wait([&] {
        return PushIsSilent() ? !PushClient() && InfoClient() : !InfoClient() && PushClient();
    })) << GetParam().name;
    EXPECT_EQ(frame->Panel5Tag, 0);
    EXPECT_EQ(frame->Panel5->toolTip().toStdString(), "未联机");
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, FrameSilenceTest,
    ::testing::Values(SilenceCase{"silent push server", sim::PushFault::SilentAfterLogin, sim::InfoFault::None},
                      SilenceCase{"half a push frame", sim::PushFault::HalfFrame, sim::InfoFault::None},
                      SilenceCase{"silent info server", sim::PushFault::None, sim::InfoFault::SilentAfterLogin}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& c : n)
            if (c == ' ') c = '_';
        return n;
    });

// The program stood still (a stopped process, a suspended machine) for 35 s and for 65 s, beyond the silence
// limit, while its servers went on: the info server's answer to a request waits in the socket, the push
// server's quotes with the link's reading thread. The first tick after the pause reads what waited before
// it judges the links' silence and asks each server once: both links stay, the answer is taken (not
// dropped as unrequested), the quotes come through, and the links hear their servers on.
TEST_F(FrameNetTest, AfterTheProgramStoodStillWhatWaitedIsReadAndTheLinksStay) {
    plat::ManualClock& clock = TestClock();
    StartOnline();
    ASSERT_NE(Push(), nullptr);
    ASSERT_TRUE(Wait([&] { return push_->Logins() == 1; }));
    plat::KillTimer(frame->Handle(), 1); // the test ticks the frame's one-second timer itself
    TNormalClnt* const info = InfoClient();
    TRealDataClnt* const link = Push();
    // Quotes of a shown list flow.
    ShowLoggingPanes(1);
    Pane(0)->shows = Futures(10);
    frame->UpdateSubscription(false);
    ASSERT_TRUE(Wait([&] { return link->Stats().records > 100; }));
    // The first heartbeats are answered: the servers' silence counts from here on.
    clock.Set(clock.NowMs() + 10000);
    frame->Timer1Timer();
    ASSERT_TRUE(Wait([&] { return info->HeartbeatAnswered() && link->HeartbeatAnswered(); }));
    const STKPTR security = Futures(1).at(0);
    for (const uint32_t pauseMs : {35000u, 65000u}) {
        const uint64_t records = link->Stats().records;
        const uint64_t unrequested = info->UnrequestedReplies();
        const int infoBeats = info_->Heartbeats(), pushBeats = push_->Heartbeats();
        ASSERT_TRUE(Wait([] { return GetRequestQueueState().inFlight == 0; })) << pauseMs;
        info->RequestTrend(security.market, security.index, 0);
        ASSERT_EQ(GetRequestQueueState().inFlight, 1) << pauseMs;
        // The answer arrives while the program stands still: nothing reads it.
        uint32_t waiting = 0;
        for (int i = 0; i < 2000 && waiting == 0; ++i) {
            ASSERT_TRUE(info->IOCtlAvailable(&waiting));
            if (waiting == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GT(waiting, 0u) << pauseMs;
        // And the push server speaks meanwhile.
        const int64_t pushed = push_->RecordsSent();
        for (int i = 0; i < 2000 && push_->RecordsSent() == pushed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GT(push_->RecordsSent(), pushed) << pauseMs;
        clock.Set(clock.NowMs() + pauseMs);
        frame->Timer1Timer();
        ASSERT_EQ(InfoClient(), info) << "the info link was closed after a pause of " << pauseMs << " ms";
        ASSERT_EQ(Push(), link) << "the push link was closed after a pause of " << pauseMs << " ms";
        EXPECT_TRUE(info->IsOpen() && link->IsOpen()) << pauseMs;
        EXPECT_EQ(GetRequestQueueState().inFlight, 0) << pauseMs;
        EXPECT_EQ(info->UnrequestedReplies(), unrequested) << pauseMs;
        // Each server was asked once, and answers; what the push server sent came through whole.
        EXPECT_TRUE(Wait([&] {
            return info_->Heartbeats() == infoBeats + 1 && push_->Heartbeats() == pushBeats + 1;
        })) << pauseMs;
        EXPECT_TRUE(Wait([&] { return link->Stats().records > records; })) << pauseMs;
        EXPECT_EQ(link->Stats().badFrames, 0u) << pauseMs;
        const uint32_t resumed = plat::TickCount();
        EXPECT_TRUE(Wait([&] { return info->LastReceive() == resumed && link->LastReceive() == resumed; }))
            << pauseMs;
        // The program runs on: the links stay past the servers' time to answer.
        for (int tick = 1; tick <= 15; ++tick) {
            clock.Set(clock.NowMs() + 1000);
            frame->Timer1Timer();
            plat::RunUntil([] { return false; }, 10);
            ASSERT_TRUE(InfoClient() == info && Push() == link) << pauseMs << " ms, tick " << tick;
        }
    }
    EXPECT_GT(frame->Panel5Tag, 0);
}

// The program stood still for 35 s or 65 s and its server has really fallen silent: the tick after the
// pause asks it once, and when no answer comes within the heartbeat interval (a third of the limit) the
// link is lost.
struct StoodStillCase {
    SilenceCase silence;
    uint32_t pauseMs;
};

class FrameStoodStillSilenceTest : public FrameNetTest, public ::testing::WithParamInterface<StoodStillCase> {
protected:
    bool Idle() const override { return true; }
    sim::PushFault PushFaultMode() const override { return GetParam().silence.push; }
    sim::InfoFault InfoFaultMode() const override { return GetParam().silence.info; }
    bool PushIsSilent() const { return GetParam().silence.push != sim::PushFault::None; }
    bool SilentLinkOpen() {
        return PushIsSilent() ? Push() && Push()->IsOpen() : InfoClient() && InfoClient()->IsOpen();
    }
    int SilentServerHeartbeats() const { return PushIsSilent() ? push_->Heartbeats() : info_->Heartbeats(); }
};

TEST_P(FrameStoodStillSilenceTest, ASilentServerIsAskedOnceAndLosesItsLinkWhenNoAnswerComes) {
    const StoodStillCase& c = GetParam();
    plat::ManualClock& clock = TestClock();
    StartOnline();
    ASSERT_NE(Push(), nullptr);
    ASSERT_TRUE(Wait([&] { return push_->Logins() == 1; }));
    plat::KillTimer(frame->Handle(), 1);       // the test ticks the frame's one-second timer itself
    plat::RunUntil([] { return false; }, 300); // the first bytes (or half a frame) arrive
    // The first heartbeats, which even the silent server answers.
    clock.Set(100000 + 10000);
    frame->Timer1Timer();
    plat::RunUntil([] { return false; }, 300);
    ASSERT_TRUE(SilentLinkOpen());
    const int beats = SilentServerHeartbeats();
    const uint32_t resumed = 100000 + 10000 + c.pauseMs;
    clock.Set(resumed);
    frame->Timer1Timer();
    ASSERT_TRUE(InfoClient() && PushClient() && SilentLinkOpen())
        << c.silence.name << ": lost at the first tick after a pause of " << c.pauseMs << " ms";
    EXPECT_TRUE(Wait([&] { return SilentServerHeartbeats() == beats + 1; })) << c.silence.name;
    uint32_t t = 1000;
    for (; t <= 20000; t += 1000) {
        clock.Set(resumed + t);
        frame->Timer1Timer();
        if (!SilentLinkOpen()) break;
        plat::RunUntil([] { return false; }, 20);
    }
    // Lost once the server has had the heartbeat interval to answer.
    EXPECT_EQ(t, 10000u) << c.silence.name;
    EXPECT_TRUE(Wait([&] {
        return PushIsSilent() ? !PushClient() && InfoClient() : !InfoClient() && PushClient();
    })) << c.silence.name;
    EXPECT_EQ(frame->Panel5Tag, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, FrameStoodStillSilenceTest,
    ::testing::Values(
        StoodStillCase{{"silent push server", sim::PushFault::SilentAfterLogin, sim::InfoFault::None}, 35000},
        StoodStillCase{{"silent push server", sim::PushFault::SilentAfterLogin, sim::InfoFault::None}, 65000},
        StoodStillCase{{"half a push frame", sim::PushFault::HalfFrame, sim::InfoFault::None}, 35000},
        StoodStillCase{{"silent info server", sim::PushFault::None, sim::InfoFault::SilentAfterLogin}, 35000},
        StoodStillCase{{"silent info server", sim::PushFault::None, sim::InfoFault::SilentAfterLogin},
                       65000}),
    [](const auto& info) {
        std::string n =
            std::string(info.param.silence.name) + " " + std::to_string(info.param.pauseMs / 1000) + "s";
        for (char& c : n)
            if (c == ' ') c = '_';
        return n;
    });

// A server that never answers a heartbeat and has nothing to send (a quiet market): its silence says
// nothing about the link, which stays up well past the silence limit.
class FrameQuietTest : public FrameSilenceTest {};

TEST_P(FrameQuietTest, AServerThatNeverAnswersHeartbeatsKeepsAQuietLink) {
    plat::ManualClock& clock = TestClock();
    StartOnline();
    ASSERT_NE(Push(), nullptr);
    ASSERT_TRUE(Wait([&] { return push_->Logins() == 1; }));
    plat::RunUntil([] { return false; }, 300);
    for (uint32_t t = 1000; t <= 100000; t += 1000) {
        clock.Set(100000 + t);
        frame->Timer1Timer();
        plat::RunUntil([] { return false; }, 5);
        ASSERT_TRUE(InfoClient() && PushClient()) << GetParam().name << " at " << t << " ms";
    }
    EXPECT_FALSE(PushIsSilent() ? Push()->HeartbeatAnswered() : InfoClient()->HeartbeatAnswered());
    EXPECT_GE(PushIsSilent() ? push_->Heartbeats() : info_->Heartbeats(), 1);
    EXPECT_GT(frame->Panel5Tag, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, FrameQuietTest,
    ::testing::Values(
        SilenceCase{"push server without heartbeat answers", sim::PushFault::HeartbeatsUnanswered, sim::InfoFault::None},
        SilenceCase{"info server without heartbeat answers", sim::PushFault::None, sim::InfoFault::HeartbeatsUnanswered}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& c : n)
            if (c == ' ') c = '_';
        return n;
    });

TEST_F(FrameNetTest, RestartBringsBackTheWindowAndThePage) {
    StartOnline();
    frame->setWindowState(Qt::WindowNoState);
    frame->setGeometry(30, 40, 720, 520);
    frame->PageContainer->LoadPage("..\\cfg\\qzpage0.qpg", 0);
    answers = {plat::IDYES};
    frame->close();
    plat::ProcessPendingMessages();
    EXPECT_EQ(ReadLastPage(), "..\\cfg\\qzpage0.qpg");
    frame.reset();
    DeleteInfoClient();
    DeletePushClient();

    StartOnline();
    EXPECT_FALSE(frame->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(frame->geometry(), QRect(30, 40, 720, 520));
    ASSERT_NE(frame->PageContainer, nullptr);
    EXPECT_EQ(frame->PageContainer->pagePath, "..\\cfg\\qzpage0.qpg");
}

} // namespace

namespace {

TEST_F(FrameNetTest, MainWindowWithLiveQuoteLists) {
    // The installation's skin and a page with a quote list of the copper exchange.
    std::filesystem::copy(std::string(XEMO_STAGE_BIN) + "/skin", pf.Bin() + "skin",
                          std::filesystem::copy_options::recursive);
    RegisterQuoteListViews();
    LoadDisplaySettings();
    CreateViewFonts();
    DataCenter::Instance()->Init(0);
    StartOnline();
    frame->setWindowState(Qt::WindowNoState);
    frame->setGeometry(0, 0, 1280, 800);
    ASSERT_NE(Push(), nullptr);
    const int block =
        TBlockGroup::AddMarketBlock(plat::Utf8ToGbk("上海期货交易所").c_str(), GetMarketIndex(2000));
    ASSERT_GE(block, 0);
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_REPORT, &a);
    a.tabCount = 1;
    a.tabBlockIds[0] = static_cast<uint16_t>(block);
    a.currentBlock = block;
    a.stock = STKPTR();
    frame->PageContainer->ReplaceView(frame->PageContainer->panes.GetAt(0)->node, a, 0, 0, 0);
    plat::ProcessPendingMessages();
    ASSERT_TRUE(Wait([&] { return push_->Logins() == 1; }));
    // The page's quote list subscribes what it shows; quotes arrive and the indicator lights up.
    frame->UpdateSubscription(false);
    const uint64_t before = Push()->Stats().updates;
    ASSERT_TRUE(Wait([&] { return Push()->Stats().updates > before + 200; }));
    for (int i = 0; i < 3; ++i)
        frame->Timer1Timer();
    EXPECT_GT(frame->Panel5Tag, 0) << "online, link normal";
    ASSERT_TRUE(Wait([&] { return Push()->Stats().updates > before + 400; }));
    QImage shot = frame->grab().toImage();
    shot.save(QString(XEMO_SHOT_DIR) + "/frame-live.png");
    EXPECT_EQ(shot.size(), QSize(1280, 800));
    DataCenter::Instance()->Clear();
}

} // namespace

namespace {

TEST_F(FrameNetTest, DeliverableBondsComeBeforeThePanes) {
    StartOnline();
    ASSERT_NE(Push(), nullptr);
    ShowLoggingPanes(1);
    const int tf = GetMarketIndex(2300);
    ASSERT_LT(tf, MarketTable.count);
    TMarketData& md = *MarketTable.markets[tf];
    ASSERT_GE(md.count, 2);
    GetFrameSeams().deliverableCode = [&](int slot) -> std::string {
        if (slot < 2) return md.stkInfo[slot].code;
        return slot == 2 ? "NOSUCH" : "";
    };
    Pane(0)->shows = Futures(3);
    frame->UpdateSubscription(false);
    const EArray<STKMS>* sent = Push()->GetSubscription();
    ASSERT_EQ(sent->GetCount(), 5);
    EXPECT_EQ(sent->GetAt(0).market, tf);
    EXPECT_EQ(sent->GetAt(0).index, 0);
    EXPECT_EQ(sent->GetAt(1).index, 1);
}

} // namespace
