// The main frame's life cycle and its roads: start-up and the given-up login, the close questions and
// what closing stores, the window placement, the real-time dispatch order, market states, server time,
// the forced restart, the timers on an injected clock and the connection indicator.
#include "FrameCoreFixture.h"

#include "marketdata/BlockGroup.h"
#include "marketdata/DataAgent.h"
#include "network/LinkControl.h"
#include "quotelist/Selstock.h"
#include "network/NetRecords.h"
#include "network/PushRecords.h"
#include "network/RequestQueue.h"
#include "platform/Clock.h"
#include "views/PageCommands.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

namespace {

// Adds nothing to the fixture. GoogleTest groups tests by the class TEST_F names, so the plain
// frame tests get a suite apart from the parameterized close tests on the same base.
class FrameTest : public FrameCoreFixture {};

TEST_F(FrameTest, GivenUpLoginClosesTheFrameWithoutQuestions) {
    // Set before StartFrame, because the login runs during start-up.
    loginResult = 0;
    StartFrame(false);
    EXPECT_TRUE(frame->ClosingSilently);
    EXPECT_FALSE(frame->Timer1Enabled);
    EXPECT_EQ(frame->BlockGroup, nullptr);
    // The close is posted, not carried out inside StartFrame, so the frame is still alive here.
    // Showing it first gives the later isVisible check a meaning: a frame that was not shown would
    // pass without closing.
    frame->show();
    plat::ProcessPendingMessages(); // the posted WM_CLOSE
    EXPECT_EQ(frame->PageContainer, nullptr);
    EXPECT_FALSE(frame->isVisible());
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
}

TEST_F(FrameTest, StartUpLoadsBlocksOpensTheLastPageAndRunsTheTimer) {
    StartFrame();
    EXPECT_FALSE(frame->ClosingSilently);
    EXPECT_TRUE(frame->Timer1Enabled);
    EXPECT_TRUE(frame->Timer2Enabled);
    EXPECT_NE(frame->BlockGroup, nullptr);
    // ASSERT rather than EXPECT, because the next check dereferences the container.
    ASSERT_NE(frame->PageContainer, nullptr);
    EXPECT_GE(frame->PageContainer->panes.GetCount(), 1);
    EXPECT_EQ(frame->windowTitle(), QString::fromUtf8("测试终端"));
    EXPECT_EQ(frame->BrandText, "xemo");
    // The menus the settings check.
    EXPECT_TRUE(frame->MenuItem94->isChecked());
    EXPECT_TRUE(frame->N17->isChecked());
    EXPECT_FALSE(frame->N37->isVisible()) << "no trader library";
}

// One closing scenario: the page that is open, the answers given to the boxes, and the outcome.
// The test compares the texts in asked with the boxes shown, so a missing, extra or reordered
// question fails.
struct CloseCase {
    const char* name;
    bool userPage;
    std::vector<int> answers; // the boxes' answers in order
    // True splits off a pane without a view just before closing.
    bool emptyPane;
    bool closes;
    std::vector<std::string> asked;
};

class FrameCloseTest : public FrameCoreFixture, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(FrameCloseTest, AsksWhatThePageNeeds) {
    const CloseCase& c = GetParam();
    StartFrame();
    if (c.userPage) {
        frame->PageContainer->pagePath = std::string(UserDataPath) + "qzpage3.qpg";
    } else {
        frame->PageContainer->pagePath = "Default";
    }
    // Runs before the split, so that the empty pane a case adds below is not filled again.
    FillEmptyPanes();
    if (c.emptyPane) {
        VIEW_ATTR_15 none;
        none.viewType = VIEW_TYPE_NONE;
        // Splits the first pane at half its size and gives the new part the viewless attributes.
        frame->PageContainer->SplitPane(frame->PageContainer->panes.GetAt(0)->node, none, 0.5f, 1);
    }
    // Queued right before the close, so start-up cannot use up an answer meant for the close
    // questions.
    answers = c.answers;
    frame->close();
    plat::ProcessPendingMessages();
    EXPECT_EQ(!frame->isVisible(), c.closes);
    std::vector<std::string> asked;
    for (const Box& b : boxes)
        asked.push_back(b.text);
    // Compares whole lists, which fixes the number and the order of the questions along with their
    // wording.
    EXPECT_EQ(asked, c.asked);
}

// The two trailing blanks are part of each text. The comparison is exact, so trimming them here or
// in the frame breaks the cases.
const std::string kExit = "退出檀舟终端？  ";
const std::string kSaveDefault = "对默认页面所作的修改不会被保存，是否另存当前页面？  ";
const std::string kEmpty = "请先指定空白窗口的内容。  ";

// A user page asks the exit question, the default page the save-as question instead. Yes closes a
// user page, while on the default page No closes and Cancel keeps the frame open. With Yes and an
// empty pane the save is refused by a second box, so two texts are expected and the frame stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameCloseTest,
    ::testing::Values(
        CloseCase{"UserPageYes", true, {plat::IDYES}, false, true, {kExit}},
        CloseCase{"UserPageNo", true, {plat::IDNO}, false, false, {kExit}},
        CloseCase{"DefaultNo", false, {plat::IDNO}, false, true, {kSaveDefault}},
        CloseCase{"DefaultCancel", false, {plat::IDCANCEL}, false, false, {kSaveDefault}},
        CloseCase{"DefaultYesWithEmptyPane", false, {plat::IDYES}, true, false, {kSaveDefault, kEmpty}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTest, ClosingStoresTheWindowTheBoardAndTheLastPage) {
    StartFrame();
    frame->PageContainer->pagePath = "..\\cfg\\qzpage0.qpg";
    // Leaves a maximized state first, so that the rectangle set next is the one the frame has when
    // it closes.
    frame->setWindowState(Qt::WindowNoState);
    frame->setGeometry(40, 50, 700, 500);
    answers = {plat::IDYES};
    frame->close();
    plat::ProcessPendingMessages();
    ConfigureMgr* c = ConfigureMgr::Instance();
    // The stored form is state, x, y, width, height: setGeometry(40, 50, 700, 500) in the normal
    // state 0 gives "0,40,50,700,500".
    EXPECT_EQ(c->GetString(CFG_SETTING, "Parameter", "WndPos", ""), "0,40,50,700,500");
    // The fallback is also "", so this holds whether the key was stored empty or is absent.
    EXPECT_EQ(c->GetString(CFG_SETTING, "Parameter", "QuoteBlock", ""), "");
    // The path must come back exactly as it was set, backslashes and leading dots included.
    EXPECT_EQ(ReadLastPage(), "..\\cfg\\qzpage0.qpg");
    EXPECT_FALSE(frame->Timer1Enabled);
    EXPECT_EQ(InfoClient(), nullptr);
}

// A stored WndPos text and whether start-up should take it over.
struct PlacementCase {
    const char* text;
    bool restored;
};

TEST_F(FrameTest, SavedPlacementRestoresOnlyASoundRectangle) {
    // The cases close in on the limits: width 249 fails and 250 passes, height 274 fails and 275
    // passes. States 1 and 2 are refused even with a good rectangle, and so are a position far off
    // the screen and a text without numbers.
    const PlacementCase cases[] = {
        {"", false},
        {"2,10,10,800,600", false},
        {"1,10,10,800,600", false},
        {"0,10,20,249,300", false},
        {"0,10,20,250,274", false},
        {"0,10,20,250,275", true},
        {"0,-5000,-5000,300,300", false},
        {"0,garbage", false},
    };
    for (const PlacementCase& pc : cases) {
        // Written anew in each round, so whatever the previous frame stored on closing has no
        // effect on this one.
        ConfigureMgr::Instance()->SetString(CFG_SETTING, "Parameter", "WndPos", pc.text);
        StartFrame();
        // A refused placement shows as a maximized window, so "not maximized" stands for
        // "restored".
        EXPECT_EQ(!(frame->windowState() & Qt::WindowMaximized), pc.restored) << pc.text;
        // A fixed rectangle is enough, since one case in the table is restored.
        if (pc.restored) EXPECT_EQ(frame->geometry(), QRect(10, 20, 250, 275));
        StopFrame();
    }
}

// ---- the real-time road

TEST_F(FrameTest, QuoteReachesEveryReceiverInOrder) {
    StartFrame();
    std::vector<std::string> log;
    // Set before the logging panes are shown. Seams, agent window and panes all write into this
    // one vector, which is what makes their relative order visible.
    paneLog = &log;
    ShowLoggingPanes(2);
    FrameSeams& s = GetFrameSeams();
    s.checkAutoOrdersOnQuote = [&](const STKPTR&, const STKQUOTE*, const STKINFO*) {
        log.push_back("orders");
    };
    // Claims every security for the order panel, so the panel's step cannot be skipped for this
    // stock.
    s.isOrderPanelStock = [](const STKPTR&) { return true; };
    s.updateOrderPanelQuote = [&](const STKPTR&, const STKQUOTE*) { log.push_back("panel"); };
    s.alarmsExist = [] { return true; };
    s.checkAlarmQuote = [&](const STKPTR&, const STKQUOTE*) { log.push_back("alarm"); };
    STKPTR stock(0, 0, 1);
    plat::WndHandle agentWindow =
        plat::CreateReceiver([&](plat::WndHandle, uint32_t msg, plat::WParam, plat::LParam) {
            if (msg == WM_AGENT_UPDATE) log.push_back("agent");
            return plat::LResult(0);
        });
    AgentSubscription sub;
    sub.stock = stock;
    sub.kind = AGENT_TREND;
    sub.subscriber = agentWindow;
    // The returned number identifies the subscription and is needed again to unsubscribe; a
    // negative one means failure.
    int agent = CDataAgent::Subscribe(sub);
    ASSERT_GE(agent, 0);

    // The values go straight into the stock's quote record. The message below carries just the
    // security and its change flags, so the record has to be filled before it is sent.
    STKQUOTE& q = *stock.GetQuote();
    q.last = 4321;
    q.volume = 10;
    q.time = MakeTickTime(1, 5, 10, 1, 0);
    QZMSGPKG slot{stock, QUOTE_CHG_LAST | QUOTE_CHG_CURVOL | QUOTE_FLAG_TRADE};
    // Drops what opening the panes may have logged, so that positions in the log count from this
    // quote.
    log.clear();
    plat::SendMessage(frame->Handle(), WM_DATA_NOTIFY, DATA_QUOTE, reinterpret_cast<plat::LParam>(&slot));
    // The engines at once in their fixed order; the panes, last to first, when the turn ends.
    std::vector<std::string> want = {"orders", "panel", "alarm"};
    ASSERT_GE(log.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3), want);
    // The agent's message may not have arrived yet, which the test allows; but if a fourth entry
    // exists now, it must be the agent's.
    if (log.size() > 3) EXPECT_EQ(log[3], "agent");
    EXPECT_EQ(std::count(log.begin(), log.end(), "pane0:quote"), 0) << "not before the turn ends";
    plat::ProcessPendingMessages();
    // Three engines and two panes make at least five entries; the agent's may come on top. The
    // size is asserted before the last two entries are read.
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), (std::vector<std::string>{"pane1:quote", "pane0:quote"}));

    // Static data repaints but never fires a stop or condition order.
    log.clear();
    slot.flags = 0x800;
    plat::SendMessage(frame->Handle(), WM_DATA_NOTIFY, DATA_STATIC, reinterpret_cast<plat::LParam>(&slot));
    plat::ProcessPendingMessages();
    // The order check stays silent while the panel and the panes still hear of the change once.
    EXPECT_EQ(std::count(log.begin(), log.end(), "orders"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "panel"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "pane0:quote"), 1);

    // Alarms switched off by 预警开关 are not checked.
    log.clear();
    frame->O1->setChecked(false);
    plat::SendMessage(frame->Handle(), WM_DATA_NOTIFY, DATA_QUOTE, reinterpret_cast<plat::LParam>(&slot));
    // No message pump is needed here, because the alarm check runs inside SendMessage.
    EXPECT_EQ(std::count(log.begin(), log.end(), "alarm"), 0);
    // The subscription goes before the window it points to, so no update can be sent to a
    // destroyed window.
    CDataAgent::Unsubscribe(agent, agentWindow, SUBSCRIBE_WINDOW);
    plat::DestroyWindow(agentWindow);
}

// The panes hear of each security once per turn of the event loop, with every change bit of its quotes
// and the bits of the last quote that carried any; the engines hear of every quote as it comes; a market
// reset hands the panes what came before it.
TEST_F(FrameTest, PanesHearEachSecurityOncePerTurnTheEnginesEveryQuote) {
    StartFrame();
    std::vector<std::string> log;
    paneLog = &log;
    ShowLoggingPanes(2);
    int orders = 0;
    GetFrameSeams().checkAutoOrdersOnQuote = [&](const STKPTR&, const STKQUOTE*, const STKINFO*) { ++orders; };
    // a and b share the first index, c has another, so the merging is tried within one market and
    // across two.
    const STKPTR a(0, 0, 1), b(0, 0, 2), c(1, 0, 0);
    // The slot lives only as long as this call. What the panes hear later must therefore rest on
    // copied values, not on its address.
    auto send = [&](const STKPTR& s, uint32_t flags) {
        QZMSGPKG slot{s, flags};
        plat::SendMessage(frame->Handle(), WM_DATA_NOTIFY, DATA_QUOTE, reinterpret_cast<plat::LParam>(&slot));
    };
    // The quotes sent within one turn and the merged changes each pane should then report.
    struct Case {
        std::vector<std::pair<STKPTR, uint32_t>> quotes;
        std::vector<QuoteChange> heard; // by each pane, in this order
    };
    // In the second case a comes with LAST, then CURVOL, then 0. Its merged flags are LAST |
    // CURVOL, and its last bits stay CURVOL because the final 0 carries none. b came with 0 and is
    // still reported. The order is that of each security's first quote, so a comes before b.
    const std::vector<Case> cases = {
        {{{a, QUOTE_CHG_LAST}}, {{a, QUOTE_CHG_LAST, QUOTE_CHG_LAST}}},
        {{{a, QUOTE_CHG_LAST}, {b, 0}, {a, QUOTE_CHG_CURVOL}, {a, 0}},
         {{a, QUOTE_CHG_LAST | QUOTE_CHG_CURVOL, QUOTE_CHG_CURVOL}, {b, 0, 0}}},
        {{{c, QUOTE_FIRST_VALUE | QUOTE_CHG_LAST}, {c, QUOTE_CHG_BID1}, {a, 0}, {b, QUOTE_CHG_ASK1}},
         {{c, QUOTE_FIRST_VALUE | QUOTE_CHG_LAST | QUOTE_CHG_BID1, QUOTE_CHG_BID1}, {a, 0, 0}, {b, QUOTE_CHG_ASK1, QUOTE_CHG_ASK1}}},
        {{{b, QUOTE_CHG_LAST}, {b, QUOTE_FIRST_VALUE}}, {{b, QUOTE_CHG_LAST | QUOTE_FIRST_VALUE, QUOTE_FIRST_VALUE}}},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        for (int i = 0; i < 2; ++i)
            Pane(i)->heard.clear();
        orders = 0;
        for (const auto& [s, flags] : cases[k].quotes)
            send(s, flags);
        // Engines do not merge: the second case counts four order checks for its four quotes,
        // although each pane hears of two securities.
        EXPECT_EQ(orders, static_cast<int>(cases[k].quotes.size())) << "case " << k;
        EXPECT_TRUE(Pane(0)->heard.empty()) << "case " << k << ": not before the turn ends";
        plat::ProcessPendingMessages();
        for (int i = 0; i < 2; ++i) {
            const std::vector<QuoteChange>& heard = Pane(i)->heard;
            // ASSERT, because the loop below indexes both lists up to this size.
            ASSERT_EQ(heard.size(), cases[k].heard.size()) << "case " << k << ", pane " << i;
            for (size_t j = 0; j < heard.size(); ++j) {
                EXPECT_EQ(heard[j].stock.GetKey(), cases[k].heard[j].stock.GetKey()) << k << "/" << i << "/" << j;
                EXPECT_EQ(heard[j].flags, cases[k].heard[j].flags) << k << "/" << i << "/" << j;
                EXPECT_EQ(heard[j].last, cases[k].heard[j].last) << k << "/" << i << "/" << j;
            }
        }
    }
    // What came before a market's reset reaches the panes before the reset.
    Pane(0)->heard.clear();
    send(a, QUOTE_CHG_LAST);
    // The reset must hand over the waiting change by itself, so the count is checked before any
    // message is pumped. The second check shows that the change was also taken off the waiting
    // list.
    frame->ResetMarketQuotes(0);
    EXPECT_EQ(Pane(0)->heard.size(), 1u);
    plat::ProcessPendingMessages();
    EXPECT_EQ(Pane(0)->heard.size(), 1u) << "and only once";
}

TEST_F(FrameTest, PanesThatAreNotReadyOrEmptyGetNoBroadcast) {
    StartFrame();
    std::vector<std::string> log;
    paneLog = &log;
    ShowLoggingPanes(2);
    // Only the first pane is held back; the second proves that the broadcast itself went out.
    frame->PageContainer->panes.GetAt(0)->ready = 0;
    frame->NotifyAllViews(NOTIFY_TIMER, STKPTR(), TIMER_SORT, 0);
    EXPECT_EQ(log, std::vector<std::string>{"pane1:timer"});
}

TEST_F(FrameTest, MarketStateResetsAndSchedulesTheMarketItNames) {
    StartFrame();
    TMarketData* futures = MarketTable.markets[0].get();
    TMarketData* other = MarketTable.markets[1].get();
    // 500 is a marker that a reset would wipe. The messages below pack the state into the low byte
    // of lParam and the market index above it: (2 << 0) | (77 << 8) is 19714, state 2 for market
    // 77.
    futures->quotes[1].last = 500;
    // A market index the table does not hold changes nothing (not market 0).
    plat::SendMessage(frame->Handle(), WM_DATA_NOTIFY, DATA_MARKET_STATE, (2 << 0) | (77 << 8));
    EXPECT_EQ(futures->quotes[1].last, 500u);
    EXPECT_EQ(futures->reinitDue, 0);
    // Sleeping is not acted on.
    plat::SendMessage(frame->Handle(), WM_DATA_NOTIFY, DATA_MARKET_STATE, (0 << 0) | (0 << 8));
    EXPECT_EQ(futures->reinitDue, 0);
    // Running: a futures market waits for its name-table reload, another type does not. The quotes stay:
    // the push link gave them the new day's reference where it met the new day, and what the server sent
    // of the new day since must not be wiped.
    plat::SendMessage(frame->Handle(), WM_DATA_NOTIFY, DATA_MARKET_STATE, (2 << 0) | (0 << 8));
    EXPECT_EQ(futures->quotes[1].last, 500u);
    EXPECT_EQ(futures->reinitDue, 1);
    plat::SendMessage(frame->Handle(), WM_DATA_NOTIFY, DATA_MARKET_STATE, (2 << 0) | (1 << 8));
    EXPECT_EQ(other->reinitDue, 0);
}

// Alarms that fired in a trading day fire again in the next one: a market's new trading day arms those of
// its securities. A night session that runs past midnight is still one trading day: midnight arms none.
TEST_F(FrameTest, AMarketsNewTradingDayReArmsItsAlarmsAndMidnightDoesNot) {
    StartFrame();
    std::vector<int> rearmed;
    GetFrameSeams().rearmAlarms = [&](int market) { rearmed.push_back(market); };
    // Minutes count from midnight UTC: 15 * 60 + 59 = 959 is 23:59 in China, and 960 is the first
    // minute of the next day there.
    auto time = [&](int utcMinutes) {
        plat::SendMessage(frame->Handle(), WM_DATA_NOTIFY, DATA_SERVER_TIME, utcMinutes);
    };
    time(15 * 60 + 59);
    time(16 * 60); // 00:00 in China
    // Shows that the time message was taken in, so the empty list below does not come from a lost
    // message.
    EXPECT_EQ(frame->ServerTimeMinutes, 960);
    EXPECT_EQ(rearmed, std::vector<int>{}) << "midnight in a night session";
    // Running again without a new day arms nothing; the push link's new trading day of market 1 does.
    plat::SendMessage(frame->Handle(), WM_DATA_NOTIFY, DATA_MARKET_STATE, (2 << 0) | (1 << 8));
    EXPECT_EQ(rearmed, std::vector<int>{});
    // Sets by hand the flag that the push link raises on a new trading day.
    MarketTable.markets[1]->newDay = 1;
    plat::SendMessage(frame->Handle(), WM_DATA_NOTIFY, DATA_MARKET_STATE, (2 << 0) | (1 << 8));
    EXPECT_EQ(rearmed, std::vector<int>{1});
    // The flag is used up with the re-arming. Left at 1, it would arm the alarms again on the next
    // running state of the same day.
    EXPECT_EQ(MarketTable.markets[1]->newDay, 0);
}

TEST_F(FrameTest, ForcedRestartClosesSilentlyAndAsksForARestart) {
    StartFrame();
    // wParam joins the notice marker with a notice code; this code is not the restart one.
    plat::SendMessage(frame->Handle(), WM_DATA_NOTIFY, DATA_NOTICE | 1234, 0);
    EXPECT_FALSE(frame->RestartRequested) << "other notices are ignored";
    plat::SendMessage(frame->Handle(), WM_DATA_NOTIFY, DATA_NOTICE | NOTICE_FORCED_RESTART, 0);
    plat::ProcessPendingMessages();
    EXPECT_TRUE(frame->RestartRequested);
    EXPECT_TRUE(frame->ClosingSilently);
    // The loops stand down and the entry closes the frame: no question.
    frame->close();
    EXPECT_FALSE(frame->isVisible());
    // The box list covers the whole test, so a single entry also rules out a box for the ignored
    // notice.
    ASSERT_EQ(boxes.size(), 1u) << "only the notice, no close question";
    EXPECT_EQ(boxes[0].text, "因系统重要数据升级，客户端必须立刻重启，点击确定完成重启。");
}

TEST_F(FrameTest, OpenViewRequestReplacesTheActivePane) {
    StartFrame();
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_NEWS, &a);
    // The attributes live on the test's stack, which works because SendMessage returns only after
    // the frame has handled them.
    plat::SendMessage(frame->Handle(), WM_DATA_NOTIFY, DATA_OPEN_VIEW, reinterpret_cast<plat::LParam>(&a));
    ASSERT_NE(frame->PageContainer->activePane, nullptr);
    EXPECT_EQ(frame->PageContainer->activePane->attr.viewType, VIEW_TYPE_NEWS);
    plat::SendMessage(frame->Handle(), WM_DATA_NOTIFY, DATA_OPEN_VIEW, 0); // dropped
}

// ---- timers

TEST_F(FrameTest, PaneTicksFollowTheRefreshSettings) {
    // Both intervals are stored before StartFrame so that the new frame runs with them.
    ConfigureMgr::Instance()->SetInt(CFG_SETTING, "Parameter", "SortTime", 30);
    ConfigureMgr::Instance()->SetInt(CFG_SETTING, "Parameter", "RefreshTime", 20);
    StartFrame();
    std::vector<std::string> log;
    paneLog = &log;
    ShowLoggingPanes(1);
    std::vector<uint32_t> sorts, refreshes, pages;
    // Notes the tick at which each kind of timer notice arrives, which lets the checks name exact
    // ticks instead of counts.
    timerLog = [&](int sub) {
        uint32_t t = frame->TickCounter;
        if (sub == TIMER_SORT) sorts.push_back(t);
        if (sub == TIMER_REFRESH) refreshes.push_back(t);
        if (sub == TIMER_PAGE) pages.push_back(t);
    };
    // 61 ticks reach one past 60, the tick on which both intervals fall due: 30 and 60 for
    // sorting, 20, 40 and 60 for refreshing.
    for (int i = 0; i < 61; ++i)
        frame->Timer1Timer();
    EXPECT_EQ(sorts, (std::vector<uint32_t>{30, 60}));
    EXPECT_EQ(refreshes, (std::vector<uint32_t>{20, 40, 60}));
    EXPECT_TRUE(pages.empty()) << "paging only in cycle-quote mode";
    // Cycle quotes page at once (the last page tick lies far back), then every PageTime seconds.
    frame->CycleQuoteOn = true;
    for (int i = 0; i < 16; ++i)
        frame->Timer1Timer();
    // Tick 62 is the first after the mode is switched on and pages at once; the next page comes 15
    // ticks later, at 77. The 16 ticks run from 62 to 77 and so just include it.
    EXPECT_EQ(pages, (std::vector<uint32_t>{62, 77}));
}

TEST_F(FrameTest, LostLinkIsRetriedTwelveTimesThenTheUserIsAsked) {
    StartFrame();
    // Queued now for the question that comes after the last attempt.
    answers = {plat::IDNO};
    frame->Link->SetCountdown(LinkControl::kCountdownStart);
    // The next tick is 101, so an attempt there can only be the immediate first one, not one of
    // the later ones that fall on multiples of 5.
    frame->TickCounter = 100; // not a multiple of 5 after the next tick
    std::vector<uint32_t> attempts;
    int before = frame->Link->Relogins();
    // 70 ticks cover 101 to 170, with 14 multiples of 5, more than the 11 attempts that follow the
    // first. The loop ends early once the countdown turns negative.
    for (int i = 0; i < 70 && frame->Link->Countdown() >= 0; ++i) {
        frame->Timer1Timer();
        // An attempt is recognised by a change in the relogin counter across one tick.
        if (frame->Link->Relogins() != before) attempts.push_back(frame->TickCounter);
        before = frame->Link->Relogins();
    }
    ASSERT_EQ(attempts.size(), 12u);
    EXPECT_EQ(attempts[0], 101u) << "the first attempt at once";
    for (size_t i = 1; i < attempts.size(); ++i)
        EXPECT_EQ(attempts[i] % 5, 0u);
    EXPECT_TRUE(frame->Timer3Enabled || frame->Link->Countdown() == -1);
    EXPECT_EQ(frame->Link->Countdown(), -1);
    // The question is posted, so it appears only when messages are pumped, after the countdown has
    // run out.
    plat::ProcessPendingMessages(); // WM_LINK_STATE (1): the question
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "网络故障，与服务器的连接已断开。是否重新连接？  ");
    EXPECT_EQ(frame->Panel5Tag, 0);
    EXPECT_EQ(frame->Panel5->toolTip(), QString::fromUtf8("未联机"));
    // Taken after the answer No; 20 more ticks span several multiples of 5 and must not raise it.
    int after = frame->Link->Relogins();
    for (int i = 0; i < 20; ++i)
        frame->Timer1Timer();
    EXPECT_EQ(frame->Link->Relogins(), after) << "No leaves the program offline";
}

TEST_F(FrameTest, TakeOverByAServerEndsAutomaticReconnection) {
    StartFrame();
    frame->Link->SetCountdown(LinkControl::kCountdownStart);
    // The record comes from MemAlloc and travels with the message; the test does not free it.
    auto* record = static_cast<uint8_t*>(MemAlloc(148));
    // The text starts at byte 20. Seven bytes are copied: three two-byte characters and the
    // literal's closing zero, which ends the string in the record.
    std::memcpy(record + 20, "\xB1\xBB\xB6\xCF\xBF\xAA", 7); // 被断开
    plat::SendMessage(frame->Handle(), WM_LINK_STATE, LINK_STATE_TAKEOVER,
                      reinterpret_cast<plat::LParam>(record));
    EXPECT_EQ(frame->Link->Countdown(), -1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "被断开");
    // Without a record there is no server text to show, and the built-in sentence takes its place.
    plat::SendMessage(frame->Handle(), WM_LINK_STATE, LINK_STATE_TAKEOVER, 0);
    EXPECT_EQ(boxes.back().text, "由于其他同名用户登录，您已被行情服务器断开。  ");
}

// The size of the tag is the light's place from 1 to 4 and its sign marks congestion. A step moves
// on by one and wraps after 4, whatever the sign: 2 becomes -3, then -4, then -1, and back in the
// normal state 2. The flag turns true on the steps where the congestion state changes.
TEST(ConnectionIndicatorTest, LightWalksThroughTheTitleAndKeepsItsPlace) {
    bool hint = false;
    std::vector<int> seen;
    int tag = 0;
    for (int i = 0; i < 6; ++i)
        seen.push_back(tag = NextIndicatorTag(tag, false, 4, &hint));
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 1, 2}));
    tag = NextIndicatorTag(tag, true, 4, &hint); // congested: same place, negative
    EXPECT_EQ(tag, -3);
    EXPECT_TRUE(hint);
    tag = NextIndicatorTag(tag, true, 4, &hint);
    EXPECT_EQ(tag, -4);
    EXPECT_FALSE(hint);
    tag = NextIndicatorTag(tag, true, 4, &hint);
    EXPECT_EQ(tag, -1);
    tag = NextIndicatorTag(tag, false, 4, &hint);
    EXPECT_EQ(tag, 2);
    EXPECT_TRUE(hint);
    // From the offline tag 0 the first step lands on place 1, here negative because the link is
    // congested.
    EXPECT_EQ(NextIndicatorTag(0, true, 4, &hint), -1);
}

} // namespace

namespace {

// The id becomes a folder name, so anything that could lead elsewhere is refused: separators, a
// colon, "..", and also an empty text or a line break. Inner blanks, hyphens and underscores are
// allowed.
TEST(InvestorIdTest, OnlyPlainIdsNameAFolder) {
    for (const char* ok : {"88001234", "ab_12-x", "a b"})
        EXPECT_TRUE(IsPlainInvestorId(ok)) << ok;
    for (const char* bad : {"", "..", "../etc", "a\\b", "a/b", "c:x", "..\\x", "a\nb"})
        EXPECT_FALSE(IsPlainInvestorId(bad)) << bad;
}

TEST_F(FrameTest, ShutDownHandsOnlyAPlainInvestorIdToTheTradingPanel) {
    std::vector<std::string> saved;
    GetFrameSeams().saveTradePanelPlacement = [&](const std::string& id) { saved.push_back(id); };
    // The id is handed over during shutdown, so each start and stop pair below tries one value.
    GetFrameSeams().finalizeTrading = [] { return std::string("..\\..\\x"); };
    StartFrame();
    StopFrame();
    EXPECT_TRUE(saved.empty());
    // Only this seam is replaced; the one that records the saved ids stays in place for the second
    // run.
    GetFrameSeams().finalizeTrading = [] { return std::string("88001234"); };
    StartFrame();
    StopFrame();
    EXPECT_EQ(saved, std::vector<std::string>{"88001234"});
}

} // namespace

namespace {

TEST_F(FrameTest, StyleButtonCyclesTheColourSchemes) {
    StartFrame();
    // Set after start-up, so the cycle begins at the first scheme whatever the settings loaded.
    // Two clicks lead from 0 to 1 and back to 0.
    LastTheme = 0;
    frame->ToolButton15Click();
    EXPECT_EQ(LastTheme, 1);
    EXPECT_EQ(DisplaySettings.colors[0], 0xFFFFFF) << "the light scheme's background";
    frame->ToolButton15Click();
    EXPECT_EQ(LastTheme, 0) << "after the last scheme the first";
    EXPECT_EQ(DisplaySettings.colors[0], 0);
}

} // namespace

namespace {

TEST_F(FrameTest, ToolButtonUnderTheMouseGivesItsHint) {
    StartFrame();
    const FrameToolButton* b = frame->ToolBar1->Find("ToolButton4");
    ASSERT_NE(b, nullptr);
    // An empty rectangle would mean the bar is not laid out, and its centre would be no usable
    // mouse position.
    ASSERT_FALSE(b->rect.isEmpty());
    QTest::mouseMove(frame->ToolBar1, b->rect.center());
    EXPECT_EQ(frame->ToolBar1->toolTip(), QString::fromUtf8("起始页"));
    // A point two pixels from the right edge, clear of the buttons: the hint must go away again
    // instead of staying from the last button.
    QTest::mouseMove(frame->ToolBar1, QPoint(frame->ToolBar1->width() - 2, 2));
    EXPECT_TRUE(frame->ToolBar1->toolTip().isEmpty());
}

} // namespace

namespace {

TEST_F(FrameTest, DownloadChainRecordsAreFreedFromTheGuardedHeap) {
    StartFrame();
    // Static, because a lambda without captures can still reach it; a plain local would have to be
    // captured.
    static int corrupted = 0;
    SetMemCorruptionHook([](const void*) { ++corrupted; });
    // Without an info client the record is still the frame's to free (from the guarded heap).
    for (int i = 0; i < 3; ++i) {
        // Each round needs a record of its own, since the frame frees the one it receives.
        void* range = MemAlloc(sizeof(NTBLHEAD));
        ASSERT_NE(range, nullptr);
        plat::SendMessage(frame->Handle(), WM_DOWNLOAD_PROGRESS, (0u << 16) | 1,
                          reinterpret_cast<plat::LParam>(range));
    }
    // Messages without a record must pass too, here with high word 0 and low word 1, then with 200
    // and 2.
    plat::SendMessage(frame->Handle(), WM_DOWNLOAD_PROGRESS, (0u << 16) | 1, 0);
    plat::SendMessage(frame->Handle(), WM_DOWNLOAD_PROGRESS, (200u << 16) | 2, 0);
    // Removes the hook before the check, so it does not stay installed for later tests.
    SetMemCorruptionHook(nullptr);
    EXPECT_EQ(corrupted, 0) << "each record went back to the guarded heap whole";
}

} // namespace

namespace {

TEST_F(FrameTest, OpenedIntradayChartFollowsTheTickPreference) {
    StartFrame();
    std::vector<bool> modes;
    // Logs each call, so an open that leaves the chart mode alone adds no entry: three opens, two
    // entries.
    GetFrameSeams().setTrendTickMode = [&](TMultiViewChild*, bool tick) { modes.push_back(tick); };
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_TREND, &a);
    frame->T1->setChecked(true);
    plat::SendMessage(frame->Handle(), WM_DATA_NOTIFY, DATA_OPEN_VIEW, reinterpret_cast<plat::LParam>(&a));
    frame->T1->setChecked(false);
    plat::SendMessage(frame->Handle(), WM_DATA_NOTIFY, DATA_OPEN_VIEW, reinterpret_cast<plat::LParam>(&a));
    // Reuses the same attributes for a news view, which must not receive a tick mode.
    SetDefaultViewAttr(VIEW_TYPE_NEWS, &a);
    plat::SendMessage(frame->Handle(), WM_DATA_NOTIFY, DATA_OPEN_VIEW, reinterpret_cast<plat::LParam>(&a));
    EXPECT_EQ(modes, (std::vector<bool>{true, false})) << "other views are left alone";
}

} // namespace

namespace {

TEST_F(FrameTest, NameTableReloadKeepsTheQuoteBoardsBlockShownOrNot) {
    // Written before the frame starts, since the blocks are loaded at start-up.
    pf.Write("user/blocks.ini", "[FileInfo]\r\nVersion=1\r\n\r\n[Mine]\r\nI1=TF CU2601\r\nI2=TF AL2601\r\n");
    ConfigureMgr::Instance()->SetString(CFG_SETTING, "Parameter", "QuoteBlock", "Mine");
    // Runs once with the board hidden and once with it shown. The block must be held in both, or
    // closing with a hidden board would lose the setting.
    for (bool shown : {false, true}) {
        ConfigureMgr::Instance()->SetInt(CFG_SETTING, "Parameter", "QuoteBoard", shown ? 1 : 0);
        StartFrame();
        ASSERT_NE(frame->QuoteBoardBlock, nullptr) << shown;
        // The high word of wParam is the notice code 51, which sets off the name-table reload.
        plat::SendMessage(frame->Handle(), WM_INFO_NOTIFY, 51u << 16, 0);
        ASSERT_NE(frame->QuoteBoardBlock, nullptr) << shown;
        EXPECT_EQ(std::string(frame->QuoteBoardBlock->name), "Mine");
        // The reload may replace the block object, so the pointer is read from the frame again and
        // the remembered id must belong to the block now held.
        EXPECT_EQ(frame->QuoteBoardBlockId, frame->QuoteBoardBlock->blockId);
        StopFrame();
        // The block name is set once, before the loop, so the second round also starts from what
        // the first one stored.
        EXPECT_EQ(ConfigureMgr::Instance()->GetString(CFG_SETTING, "Parameter", "QuoteBlock", ""), "Mine");
    }
}

} // namespace

namespace {

// A security picker open while a market's name table is reloaded shows the reloaded blocks, and what it had
// picked before (by position in the old tables) is dropped rather than handed over as another security.
TEST_F(FrameTest, NameTableReloadRebuildsAnOpenSecurityPicker) {
    pf.Write("user/blocks.ini", "[FileInfo]\r\nVersion=1\r\n\r\n[Mine]\r\nI1=TF CU2601\r\nI2=TF AL2601\r\n");
    StartFrame();
    {
        // Lives in a scope of its own, so that it is destroyed before the second reload, which
        // must then find no open picker.
        TSelStockDlg picker(frame.get(), -1, 0);
        ASSERT_EQ(OpenStockPicker(), &picker);
        // A marker that no block table contains: it survives if the tree is merely added to, and
        // disappears if it is rebuilt. The tree owns the item.
        picker.XPTreeView1->addTopLevelItem(new QTreeWidgetItem(QStringList(QStringLiteral("stale"))));
        const STKPTR before(0, 0, 0);
        // The pick must be valid beforehand, or its being invalid afterwards would prove nothing.
        ASSERT_TRUE(before.IsValid());
        // Sets the pick directly, as a choice made before the reload.
        picker.picked = before;
        plat::SendMessage(frame->Handle(), WM_INFO_NOTIFY, 51u << 16, 0);
        EXPECT_TRUE(picker.XPTreeView1->findItems(QStringLiteral("stale"), Qt::MatchExactly).isEmpty())
            << "the tree was not built anew";
        // The pick follows what the rebuilt picker shows: nothing when its list is empty.
        if (picker.ListBox1->count() == 0) EXPECT_FALSE(picker.picked.IsValid()) << "the old pick survived";
    }
    // Without a picker the reload goes on as before.
    plat::SendMessage(frame->Handle(), WM_INFO_NOTIFY, 51u << 16, 0);
}

} // namespace
