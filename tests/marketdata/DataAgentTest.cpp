// Data agents: shared subscriptions, full subscriber lists, the real-time trend merge, tick
// re-timing, history arrivals and requests, and the K-line series built from files and snapshot.
#include "SeriesFixture.h"

#include "foundation/UtilData.h"
#include "platform/Paths.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const std::vector<std::pair<int, int>> kOneSegment = {{540, 900}};

struct RecordingRequester : SeriesRequester {
    std::vector<std::string> sent;
    bool barsUnderWay = false; // a request for the same bars is out: a new one is not made
    void RequestTicks(int, int, uint32_t) override { sent.push_back("ticks"); }
    void RequestDetail(int, int, int n, uint32_t) override { sent.push_back("detail " + std::to_string(n)); }
    void RequestTrend(int, int, uint32_t) override { sent.push_back("trend"); }
    bool trendOut = false; // a trend request is out: one asked after a gap is not made
    bool RequestTrendAfterGap(int, int, uint32_t) override {
        if (trendOut) return false;
        sent.push_back("trend after gap");
        return true;
    }
    bool RequestBars(int, int, int force, int cycle, int mult, int older, uint32_t) override {
        if (barsUnderWay) return false;
        sent.push_back("bars " + std::to_string(cycle) + "x" + std::to_string(mult) +
                       (older ? " older" : "") + (force ? " after" : ""));
        return true;
    }
    void RequestHistoryTrend(int, int, PACKTIME day, uint32_t cookie) override {
        sent.push_back("htrend " + std::to_string(day) + " " + std::to_string(cookie));
    }
};

class DataAgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = plat::CreateReceiver([this](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
            if (msg == WM_AGENT_UPDATE) codes.emplace_back(static_cast<int>(w), static_cast<int>(l));
            return plat::LResult(0);
        });
        InfoSeriesRequester = &requests;
    }
    void TearDown() override {
        InfoSeriesRequester = nullptr;
        KlineHalfCount = false;
        KlineHistoryOnly = false;
        plat::DestroyWindow(window);
    }
    int Sub(uint8_t kind, uint32_t param, plat::WndHandle w = 0) {
        return CDataAgent::Subscribe({cu, kind, param, w ? w : window, SUBSCRIBE_WINDOW});
    }
    int Count(int agent) {
        const void* r = nullptr;
        int n = 0;
        CDataAgent::GetRecords(agent, &r, &n);
        return n;
    }
    void Quote(uint32_t last, double volume, uint32_t flags = QUOTE_FLAG_TRADE, float tradeVolume = 1) {
        STKQUOTE& q = *cu.GetQuote();
        q.last = last;
        q.volume = volume;
        q.lastVolume = tradeVolume;
        q.amount = volume * last;
        CDataAgent::DispatchQuote(cu, &q, flags);
    }

    SeriesMarket mk{MARKET_TYPE_FUTURES, 540, 900, kOneSegment};
    STKPTR cu = mk.AddStock("cu2701");
    RecordingRequester requests;
    plat::WndHandle window = 0;
    std::vector<std::pair<int, int>> codes;
};

TEST_F(DataAgentTest, ChartsOfOneSecurityAndPeriodShareAnAgentAndItsBase) {
    mk.SetClock(Dt(2026, 12, 14, 10, 0));
    int a = Sub(AGENT_MINUTE, 5, 101);
    int b = Sub(AGENT_MINUTE, 5, 102);
    ASSERT_GE(a, 0);
    EXPECT_EQ(a, b);
    int base = g_DataAgents.GetData()[a].baseAgent;
    ASSERT_GE(base, 0);
    EXPECT_EQ(g_DataAgents.GetData()[base].kind, AGENT_TREND);
    int c = Sub(AGENT_MINUTE, 15, 101);
    EXPECT_NE(c, a);
    CDataAgent::Unsubscribe(a, 101, SUBSCRIBE_WINDOW);
    EXPECT_TRUE(g_DataAgents.GetData()[a].IsLive());
    CDataAgent::Unsubscribe(a, 102, SUBSCRIBE_WINDOW);
    EXPECT_FALSE(g_DataAgents.GetData()[a].IsLive());
    EXPECT_EQ(g_DataAgents.GetData()[a].records, nullptr);
    EXPECT_TRUE(g_DataAgents.GetData()[base].IsLive()); // still the base of the 15-minute agent
    CDataAgent::Unsubscribe(c, 101, SUBSCRIBE_WINDOW);
    EXPECT_FALSE(g_DataAgents.GetData()[base].IsLive());
}

TEST_F(DataAgentTest, SixtyFifthWindowGetsASecondAgentWithTheSameSeries) {
    mk.SetClock(Dt(2026, 12, 14, 10, 0));
    std::vector<TICK> t(3);
    for (int i = 0; i < 3; ++i) {
        t[i].time = MakeTickTime(12, 14, 9, 30 + i, 0);
        t[i].price = 100 + i;
        t[i].volume = 10 * (i + 1);
    }
    TICKFILEHEAD h{};
    h.created = Dt(2026, 12, 14, 9, 30);
    ASSERT_TRUE(WriteTickFile(TickFilePath(mk.M(), "cu2701"), h, t.data(), 3, nullptr));
    int first = Sub(AGENT_TICK, 0, 1);
    for (int w = 2; w <= 64; ++w)
        ASSERT_EQ(Sub(AGENT_TICK, 0, static_cast<plat::WndHandle>(w)), first);
    int second = Sub(AGENT_TICK, 0, 65);
    ASSERT_NE(second, first);
    ASSERT_EQ(Count(first), 3);
    ASSERT_EQ(Count(second), 3);
    const TICK* r = static_cast<const TICK*>(g_DataAgents.GetData()[second].records);
    EXPECT_EQ(r[2].volume, 10); // per trade
    EXPECT_EQ(r[2].price, 102);
}

TEST_F(DataAgentTest, NewMinuteAfterAGapInsertsFlatPoints) {
    cu.GetQuote()->open = 100;
    mk.SetClock(Dt(2026, 12, 14, 9, 0, 5));
    int trend = Sub(AGENT_TREND, 0);
    Quote(100, 10);
    ASSERT_EQ(Count(trend), 2);
    mk.SetClock(Dt(2026, 12, 14, 9, 4, 5));
    Quote(104, 15);
    ASSERT_EQ(Count(trend), 6);
    const TRENDPOINT* p = static_cast<const TRENDPOINT*>(g_DataAgents.GetData()[trend].records);
    for (int i = 2; i <= 4; ++i) {
        EXPECT_EQ(p[i].price, 100) << i;
        EXPECT_EQ(p[i].high, 100) << i;
        EXPECT_EQ(p[i].volume, 10) << i;
    }
    EXPECT_EQ(p[5].price, 104);
    EXPECT_EQ(p[5].volume, 15);
    // A later correction below the previous minute moves volume as the volume rule says.
    Quote(105, 12);
    EXPECT_EQ(p[4].volume, 10);
    EXPECT_EQ(p[5].volume, 15); // no trade of a lower total reaches the series
}

// The server's trend answer holds the trades up to the moment it was made; the trades the push link
// brought after that moment and before the answer was read keep their minutes when the trend is built
// again from it, whichever minute the clock has reached meanwhile.
TEST_F(DataAgentTest, TradesThatCameWhileTheTrendAnswerWasOnItsWayOutliveItsRebuild) {
    cu.GetQuote()->open = 100;
    cu.GetQuote()->prevClose = 100;
    auto trade = [&](int minute, int second, uint32_t last, double volume) {
        mk.SetClock(Dt(2026, 12, 14, 9, minute, second));
        cu.GetQuote()->time = MakeTickTime(12, 14, 9, minute, second);
        Quote(last, volume);
    };
    for (bool clockMoved : {false, true}) {
        SCOPED_TRACE(clockMoved ? "the clock in the next minute when the answer comes" : "in the same minute");
        mk.SetClock(Dt(2026, 12, 14, 9, 0, 5));
        std::remove(TrendFilePath(mk.M(), "cu2701").c_str());
        int a = Sub(AGENT_TREND, 0);
        trade(0, 10, 100, 10);
        trade(0, 40, 101, 12);
        // The server's answer, made at 09:00:45.
        TRENDHEAD head{};
        head.time = Dt(2026, 12, 14, 9, 0, 45);
        head.prevClose = 100;
        TRENDPOINT pts[2] = {};
        pts[0].price = pts[0].open = pts[0].high = pts[0].low = pts[0].average = 100;
        pts[1].open = 100;
        pts[1].price = pts[1].high = 101;
        pts[1].low = 100;
        pts[1].average = 100;
        pts[1].volume = 12;
        pts[1].amount = 12 * 101;
        ASSERT_TRUE(WriteTrendFile(TrendFilePath(mk.M(), "cu2701"), head, pts, 2, nullptr));
        trade(0, 50, 102, 14);
        if (clockMoved) trade(1, 5, 99, 15);
        CDataAgent::DispatchHistory(cu, AGENT_TREND, 0, 100, 1);
        ASSERT_EQ(Count(a), clockMoved ? 3 : 2);
        const TRENDPOINT* p = static_cast<const TRENDPOINT*>(g_DataAgents.GetData()[a].records);
        EXPECT_EQ(p[1].price, 102);
        EXPECT_EQ(p[1].high, 102);
        EXPECT_EQ(p[1].volume, 14);
        if (clockMoved) {
            EXPECT_EQ(p[2].price, 99);
            EXPECT_EQ(p[2].volume, 15);
        }
        CDataAgent::Unsubscribe(a, window, SUBSCRIBE_WINDOW);
    }
}

// A trade whose quote moves the day's volume by more than the trade's own volume comes after trades the
// link never brought (a subscription taken up again sends only the latest state): the minute those trades
// closed would keep a wrong price, so the trend is asked for again. A trade that accounts for the whole
// move asks for nothing.
TEST_F(DataAgentTest, ATradeAfterTradesTheLinkNeverBroughtAsksForTheTrendAgain) {
    cu.GetQuote()->open = 100;
    cu.GetQuote()->prevClose = 100;
    std::remove(TrendFilePath(mk.M(), "cu2701").c_str());
    mk.SetClock(Dt(2026, 12, 14, 9, 30, 0));
    const int a = Sub(AGENT_TREND, 0);
    Quote(100, 10, QUOTE_FLAG_TRADE, 10);
    struct Case {
        const char* what;
        uint32_t last;
        double volume;
        float tradeVolume;
        bool asks;
    };
    for (const Case& c : {Case{"the trade's own volume", 101, 12, 2, false},
                          Case{"two trades' volume, one of them never brought", 102, 20, 3, true},
                          Case{"the next trade's own volume", 101, 23, 3, false}}) {
        SCOPED_TRACE(c.what);
        requests.sent.clear();
        Quote(c.last, c.volume, QUOTE_FLAG_TRADE, c.tradeVolume);
        EXPECT_EQ(std::count(requests.sent.begin(), requests.sent.end(), "trend after gap"), c.asks ? 1 : 0);
    }
    CDataAgent::Unsubscribe(a, window, SUBSCRIBE_WINDOW);
}

// A gap noticed while the trend is being asked for: that answer may have been made before the trades the gap
// cut. Once it is in, the trend is asked again, once, when the trades taken since still come after trades
// the answer lacks; not when the answer holds them. An answer that never comes (an error, an expiry, a lost
// link) leaves the next trade to ask.
TEST_F(DataAgentTest, AGapWhileTheTrendIsBeingAskedForAsksAgainOnlyWhenTheAnswerLacksTheTradesItCut) {
    cu.GetQuote()->open = 100;
    cu.GetQuote()->prevClose = 100;
    auto asked = [&] { return std::count(requests.sent.begin(), requests.sent.end(), "trend after gap"); };
    // The server's answer: its points up to the volume it holds at 09:30.
    auto answer = [&](double volume) {
        TRENDHEAD head{};
        head.time = Dt(2026, 12, 14, 9, 30, 30);
        head.prevClose = 100;
        std::vector<TRENDPOINT> pts(31);
        for (TRENDPOINT& p : pts)
            p.price = p.open = p.high = p.low = p.average = 100;
        pts.back().price = pts.back().high = 102;
        pts.back().volume = volume;
        ASSERT_TRUE(WriteTrendFile(TrendFilePath(mk.M(), "cu2701"), head, pts.data(), 31, nullptr));
    };
    enum class Then { LacksTheTrades, HoldsThem, ComesAfterTheClose, NeverComes };
    for (Then then : {Then::LacksTheTrades, Then::HoldsThem, Then::ComesAfterTheClose, Then::NeverComes}) {
        SCOPED_TRACE(then == Then::LacksTheTrades       ? "the answer lacks the trades"
                     : then == Then::HoldsThem          ? "the answer holds them"
                     : then == Then::ComesAfterTheClose ? "the answer comes after the close"
                                                        : "the answer never comes");
        std::remove(plat::ResolvePath(TrendFilePath(mk.M(), "cu2701")).c_str());
        mk.SetClock(Dt(2026, 12, 14, 9, 30, 0));
        const int a = Sub(AGENT_TREND, 0);
        requests.sent.clear();
        Quote(100, 10, QUOTE_FLAG_TRADE, 10);
        requests.trendOut = true;
        Quote(102, 20, QUOTE_FLAG_TRADE, 3); // 7 lots never brought
        ASSERT_EQ(asked(), 0) << "asked while one is out";
        requests.trendOut = false;
        if (then == Then::NeverComes) {
            Quote(103, 21, QUOTE_FLAG_TRADE, 1);
            EXPECT_EQ(asked(), 1) << "the next trade asks";
            Quote(104, 22, QUOTE_FLAG_TRADE, 1);
            EXPECT_EQ(asked(), 1);
        } else {
            // Out of the session the trades taken again judge nothing: asked again.
            const int wanted = then == Then::HoldsThem ? 0 : 1;
            answer(then == Then::LacksTheTrades ? 10 : 20);
            if (then == Then::ComesAfterTheClose) mk.SetClock(Dt(2026, 12, 14, 15, 0, 30));
            CDataAgent::DispatchHistory(cu, AGENT_TREND, 0, 40, 0); // a packet of the answer, not its last
            EXPECT_EQ(asked(), 0);
            CDataAgent::DispatchHistory(cu, AGENT_TREND, 0, 100, 0);
            EXPECT_EQ(asked(), wanted);
            CDataAgent::DispatchHistory(cu, AGENT_TREND, 0, 100, 0);
            Quote(103, 21, QUOTE_FLAG_TRADE, 1);
            EXPECT_EQ(asked(), wanted) << "asked again only for the gap";
        }
        CDataAgent::Unsubscribe(a, window, SUBSCRIBE_WINDOW);
    }
}

TEST_F(DataAgentTest, QuoteWithoutATradeChangesNothingButNotifies) {
    mk.SetClock(Dt(2026, 12, 14, 9, 30));
    int ticks = Sub(AGENT_TICK, 0);
    Quote(100, 10);
    ASSERT_EQ(Count(ticks), 1);
    codes.clear();
    Quote(101, 10, 0);
    EXPECT_EQ(Count(ticks), 1);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0], std::make_pair(0, ticks));
}

TEST_F(DataAgentTest, NightTicksAreShownAtTheirCalendarTime) {
    SeriesMarket night(MARKET_TYPE_FUTURES, 1260, 2340, {{1260, 1590}, {1980, 2340}});
    night.UseFridayEx();
    STKPTR ag = night.AddStock("ag2702");
    struct Case {
        DATETIME evening;
        int hour, minute;
        int wantMonth, wantDay, wantHour;
    };
    for (Case c : {Case{Dt(2026, 12, 9), 25, 0, 12, 10, 1}, Case{Dt(2026, 12, 11), 33, 5, 12, 14, 9}}) {
        night.SetClock(Dt(c.evening.year, c.evening.month, c.evening.day, 21, 30));
        TICK t{};
        t.time = MakeTickTime(c.evening.month, c.evening.day, c.hour, c.minute, 0);
        t.price = 10;
        t.volume = 1;
        TICKFILEHEAD h{};
        h.created = night.M().marketTime;
        ASSERT_TRUE(WriteTickFile(TickFilePath(night.M(), "ag2702"), h, &t, 1, nullptr));
        int a = CDataAgent::Subscribe({ag, AGENT_TICK, 0, window, SUBSCRIBE_WINDOW});
        const TICK* r = static_cast<const TICK*>(g_DataAgents.GetData()[a].records);
        ASSERT_EQ(g_DataAgents.GetData()[a].count, 1);
        EXPECT_EQ(TickMonth(r[0].time), c.wantMonth);
        EXPECT_EQ(TickDay(r[0].time), c.wantDay);
        EXPECT_EQ(TickHour(r[0].time), c.wantHour);
        CDataAgent::Unsubscribe(a, window, SUBSCRIBE_WINDOW);
    }
}

TEST_F(DataAgentTest, RealTimeTicksSurviveTheRebuildNearCapacityWithoutAFile) {
    mk.SetClock(Dt(2026, 12, 14, 9, 30));
    int a = Sub(AGENT_TICK, 0);
    const int total = 20000; // past the first rebuild at 12800 - 64 ticks
    for (int i = 1; i <= total; ++i)
        Quote(100 + i % 7, i);
    ASSERT_EQ(Count(a), total);
    const TICK* t = static_cast<const TICK*>(g_DataAgents.GetData()[a].records);
    EXPECT_EQ(t[0].price, 101);
    EXPECT_EQ(t[total - 1].price, 100 + total % 7);
    EXPECT_EQ(t[total - 1].volume, 1);
    EXPECT_GE(MemSize(g_DataAgents.GetData()[a].records) / sizeof(TICK), static_cast<size_t>(total + 64));
}

TEST_F(DataAgentTest, MissingPastDayIsAskedOfTheServerWithTheCallersCookie) {
    HTRENDPOINT buf[400];
    int n = 0;
    uint32_t ref = 0;
    EXPECT_FALSE(LoadHistoryTrendOf(cu, Dt(2026, 12, 9, 10, 30), buf, &n, &ref, 42));
    EXPECT_EQ(requests.sent,
              std::vector<std::string>{"htrend " + std::to_string(MakePackedTime(2026, 12, 9)) + " 42"});
    EXPECT_FALSE(plat::PathExists(mk.DataFile("htrend/cu2701.ot4")));
    TRENDHEAD h{};
    EXPECT_FALSE(ReadTrendHeader(0, "nosuch", Dt(2026, 12, 9), &h));
    EXPECT_FALSE(ReadTrendHeader(7, "cu2701", Dt(2026, 12, 9), &h));
}

TEST_F(DataAgentTest, DetailAgentExposesTheLastFifty) {
    mk.SetClock(Dt(2026, 12, 14, 9, 30));
    int a = Sub(AGENT_DETAIL, 0);
    for (int i = 1; i <= 51; ++i)
        Quote(100 + i, i);
    const void* r = nullptr;
    int n = 0;
    CDataAgent::GetRecords(a, &r, &n);
    ASSERT_EQ(n, 50);
    EXPECT_EQ(static_cast<const TICK*>(r)[0].price, 102);
}

TEST_F(DataAgentTest, HistoryArrivalsRebuildOrPassOnTheProgress) {
    mk.SetClock(Dt(2026, 12, 14, 9, 30));
    int a = Sub(AGENT_TICK, 0);
    EXPECT_EQ(requests.sent, std::vector<std::string>{"ticks"});
    codes.clear();
    CDataAgent::DispatchHistory(cu, AGENT_TICK, 0, 40, 0);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0], std::make_pair(40, a));
    EXPECT_EQ(Count(a), 0);
    std::vector<TICK> t(2);
    t[0].time = MakeTickTime(12, 14, 9, 29, 0);
    t[1].time = MakeTickTime(12, 14, 9, 29, 30);
    t[0].price = t[1].price = 7;
    TICKFILEHEAD h{};
    h.created = mk.M().marketTime;
    ASSERT_TRUE(WriteTickFile(TickFilePath(mk.M(), "cu2701"), h, t.data(), 2, nullptr));
    CDataAgent::DispatchHistory(cu, AGENT_TICK, 0, 100, 0);
    EXPECT_EQ(codes.back(), std::make_pair(100, a));
    EXPECT_EQ(Count(a), 2);
}

TEST_F(DataAgentTest, KlineKindsWithoutAPeriodStayEmptyAndAskNothing) {
    mk.SetClock(Dt(2026, 12, 14, 9, 30));
    for (uint8_t kind : {AGENT_KLINE_5, AGENT_KLINE_11}) {
        requests.sent.clear();
        int a = Sub(kind, 1);
        ASSERT_GE(a, 0);
        EXPECT_EQ(Count(a), 0);
        CDataAgent::RequestHistory(a);
        for (const std::string& s : requests.sent)
            EXPECT_EQ(s.rfind("bars", 0), std::string::npos) << s;
    }
}

TEST_F(DataAgentTest, RequestHistoryAsksForTheBasePeriodUntilTheBufferIsFull) {
    mk.SetClock(Dt(2026, 12, 14, 9, 30));
    struct Case {
        uint8_t kind;
        uint32_t n;
        const char* want;
    };
    for (Case c : {Case{AGENT_MINUTE, 120, "bars 7x2 older"}, Case{AGENT_MINUTE, 15, "bars 4x3 older"},
                   Case{AGENT_MINUTE, 7, "bars 1x7 older"}, Case{AGENT_DAY, 3, "bars 8x3 older"},
                   Case{AGENT_QUARTER, 1, "bars 11x1 older"}}) {
        int a = Sub(c.kind, c.n);
        requests.sent.clear();
        CDataAgent::RequestHistory(a);
        EXPECT_EQ(requests.sent, std::vector<std::string>{c.want});
        g_DataAgents.GetData()[a].count = MaxDataRecords;
        requests.sent.clear();
        CDataAgent::RequestHistory(a);
        EXPECT_TRUE(requests.sent.empty());
        g_DataAgents.GetData()[a].count = 0;
    }
}

// Older bars asked for without an info link, or lost with it, are asked for again when the agent is
// reloaded with a link (as after a reconnection), until the server's answer has come.
TEST_F(DataAgentTest, HistoryAskedWithoutALinkIsAskedAgainOnReloadUntilItComes) {
    mk.SetClock(Dt(2026, 12, 14, 9, 30));
    int a = Sub(AGENT_DAY, 1);
    ASSERT_GE(a, 0);
    const std::vector<std::string> older = {"bars 8x1 older"};
    auto reloaded = [&] {
        requests.sent.clear();
        CDataAgent::Reload(a);
        std::vector<std::string> asked; // the request for older bars (the reload asks for newer ones)
        for (const std::string& s : requests.sent)
            if (s.ends_with(" older")) asked.push_back(s);
        return asked;
    };
    EXPECT_TRUE(reloaded().empty()) << "nothing wanted yet";
    InfoSeriesRequester = nullptr;
    CDataAgent::RequestHistory(a); // no link: nothing can go out
    InfoSeriesRequester = &requests;
    EXPECT_EQ(reloaded(), older);
    EXPECT_EQ(reloaded(), older) << "sent, its answer lost with the link";
    CDataAgent::DispatchHistory(cu, AGENT_DAY, 1, 40, 0);
    EXPECT_EQ(reloaded(), older) << "a part of the answer";
    CDataAgent::DispatchHistory(cu, AGENT_DAY, 1, 100, 0);
    EXPECT_TRUE(reloaded().empty()) << "the answer came";
    InfoSeriesRequester = nullptr;
    EXPECT_TRUE(reloaded().empty());
    CDataAgent::RequestHistory(a);
    EXPECT_TRUE(reloaded().empty()) << "still no link";
    InfoSeriesRequester = &requests;
}

// A chart opened with its file behind the server asks for the newer days and at once for older bars: the
// second request is not made while the first is out, and goes out when the first one's answer is in,
// once.
TEST_F(DataAgentTest, OlderBarsAskedWhileNewerOnesAreOutAreAskedOnceTheyAreIn) {
    mk.SetClock(Dt(2026, 12, 14, 9, 30));
    int a = Sub(AGENT_DAY, 1);
    ASSERT_GE(a, 0);
    // The requests for older bars made since the last look (a rebuild asks for newer ones as well).
    auto olderAsked = [&] {
        int n = 0;
        for (const std::string& s : requests.sent)
            n += s == "bars 8x1 older";
        requests.sent.clear();
        return n;
    };
    olderAsked();
    requests.barsUnderWay = true;
    CDataAgent::RequestHistory(a);
    EXPECT_EQ(olderAsked(), 0);
    requests.barsUnderWay = false;
    CDataAgent::DispatchHistory(cu, AGENT_DAY, 1, 40, 0);
    EXPECT_EQ(olderAsked(), 0) << "a part of the newer days' answer";
    CDataAgent::DispatchHistory(cu, AGENT_DAY, 1, 100, 0);
    EXPECT_EQ(olderAsked(), 1) << "the newer days' answer is in";
    CDataAgent::DispatchHistory(cu, AGENT_DAY, 1, 100, 0);
    EXPECT_EQ(olderAsked(), 0) << "the older bars' answer asks for nothing more";
}

// An answer from a first bar that holds as many bars as were asked for may have more after it: the bars
// after it are asked for, until an answer holds fewer. When another request for the period's bars is out
// (the older bars a chart asks for as the first answer comes in), they are asked for once that one's
// answer is in, ahead of older bars that wait behind it. Every minute period that the one-, five- and
// sixty-minute bars make does so.
TEST_F(DataAgentTest, BarsAfterAFullAnswerAreAskedForUntilAnAnswerIsShort) {
    mk.SetClock(Dt(2026, 12, 14, 9, 30));
    struct Case {
        uint8_t kind;
        uint32_t n;
        uint32_t answer; // the period of the file the answer is in
        const char* base;
    };
    for (Case c : {Case{AGENT_MINUTE, 1, 1, "bars 1x1"}, Case{AGENT_MINUTE, 5, 5, "bars 4x1"},
                   Case{AGENT_MINUTE, 15, 5, "bars 4x3"}, Case{AGENT_MINUTE, 30, 5, "bars 4x6"},
                   Case{AGENT_MINUTE, 60, 60, "bars 7x1"}, Case{AGENT_MINUTE, 7, 1, "bars 1x7"},
                   Case{AGENT_DAY, 1, 1, "bars 8x1"}}) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.n));
        const int a = Sub(c.kind, c.n);
        ASSERT_GE(a, 0);
        const std::string after = std::string(c.base) + " after", older = std::string(c.base) + " older";
        const uint8_t kind = c.kind == AGENT_DAY ? AGENT_DAY : AGENT_MINUTE;
        // The requests of each kind made since the last look.
        auto asked = [&](const std::string& what) {
            int n = 0;
            for (const std::string& r : requests.sent)
                n += r == what;
            return n;
        };
        requests.sent.clear();
        CDataAgent::DispatchHistory(cu, kind, c.answer, 255, 0);
        EXPECT_EQ(asked(after), 1) << "a full answer";
        requests.sent.clear();
        CDataAgent::DispatchHistory(cu, kind, c.answer, 100, 0);
        EXPECT_EQ(asked(after), 0) << "the next answer, short";
        // The full answer's end comes as the chart's request for older bars is out.
        CDataAgent::DispatchHistory(cu, kind, c.answer, 100, 0);
        requests.barsUnderWay = true;
        CDataAgent::RequestHistory(a);
        CDataAgent::DispatchHistory(cu, kind, c.answer, 255, 0);
        requests.barsUnderWay = false;
        requests.sent.clear();
        CDataAgent::DispatchHistory(cu, kind, c.answer, 50, 0);
        EXPECT_EQ(asked(after), 0) << "a part of the answer out";
        CDataAgent::DispatchHistory(cu, kind, c.answer, 100, 0);
        EXPECT_EQ(asked(after), 1) << "the answer out is in";
        EXPECT_EQ(asked(older), 1);
        ASSERT_GE(requests.sent.size(), 2u);
        EXPECT_EQ(requests.sent[requests.sent.size() - 2], after) << "the newer bars go first";
        requests.sent.clear();
        CDataAgent::DispatchHistory(cu, kind, c.answer, 100, 0);
        EXPECT_EQ(asked(after), 0) << "asked for once";
        EXPECT_EQ(asked(older), 0);
        CDataAgent::Unsubscribe(a, window, SUBSCRIBE_WINDOW);
    }
}

TEST_F(DataAgentTest, WeekBarsAppendOnMondayAndMergeLaterInTheWeek) {
    // History up to Friday 11 December; today Monday 14, then Tuesday 15 with Monday in the file.
    std::vector<BAR> days = {MakeBar(MakePackedTime(2026, 12, 10), 10, 12, 9, 11, 100),
                             MakeBar(MakePackedTime(2026, 12, 11), 11, 13, 10, 12, 100)};
    ASSERT_TRUE(WriteBarFile(BarFilePath(mk.M(), "cu2701", BAR_FILE_DAY), days.data(), 2, nullptr));
    STKQUOTE& q = *cu.GetQuote();
    q.open = 12;
    q.high = 20;
    q.low = 12;
    q.last = 15;
    q.volume = 7;
    mk.SetClock(Dt(2026, 12, 14, 10, 0));
    int week = Sub(AGENT_WEEK, 1);
    Quote(15, 7); // today's bars need the trend of the day
    const BAR* b = static_cast<const BAR*>(g_DataAgents.GetData()[week].records);
    ASSERT_EQ(Count(week), 2);
    EXPECT_EQ(b[1].time, MakePackedTime(2026, 12, 14));
    EXPECT_EQ(b[1].volume, 7);

    days.push_back(MakeBar(MakePackedTime(2026, 12, 14), 12, 20, 12, 15, 7));
    ASSERT_TRUE(WriteBarFile(BarFilePath(mk.M(), "cu2701", BAR_FILE_DAY), days.data(), 3, nullptr));
    mk.SetClock(Dt(2026, 12, 15, 10, 0));
    q.volume = 5;
    q.high = 25;
    CDataAgent::Reload(week);
    Quote(15, 5);
    b = static_cast<const BAR*>(g_DataAgents.GetData()[week].records);
    ASSERT_EQ(Count(week), 2);
    EXPECT_EQ(b[1].time, MakePackedTime(2026, 12, 15));
    EXPECT_EQ(b[1].volume, 12); // Monday's 7 from the file plus today's 5
    EXPECT_EQ(b[1].high, 25);
    EXPECT_EQ(b[1].open, 12);
}

TEST_F(DataAgentTest, HistoryBarOfTodayFollowsTheTradesOfTheDay) {
    // The server already keeps today's bar (Monday 14 December, 4 lots so far) after Friday's.
    const std::vector<BAR> days = {MakeBar(MakePackedTime(2026, 12, 11), 11, 13, 10, 12, 100),
                                   MakeBar(MakePackedTime(2026, 12, 14), 12, 14, 11, 13, 4)};
    ASSERT_TRUE(WriteBarFile(BarFilePath(mk.M(), "cu2701", BAR_FILE_DAY), days.data(), 2, nullptr));
    STKQUOTE& q = *cu.GetQuote();
    q.open = 12;
    q.high = 20;
    q.low = 11;
    mk.SetClock(Dt(2026, 12, 14, 10, 0));
    const int day = Sub(AGENT_DAY, 1);
    const int week = Sub(AGENT_WEEK, 1);
    struct Step {
        uint32_t last;
        double volume;
    };
    for (const Step step : {Step{15, 7}, Step{16, 9}}) {
        SCOPED_TRACE(step.last);
        Quote(step.last, step.volume);
        const BAR* d = static_cast<const BAR*>(g_DataAgents.GetData()[day].records);
        ASSERT_EQ(Count(day), 2); // no second bar of the same day
        EXPECT_EQ(d[1].time, MakePackedTime(2026, 12, 14));
        EXPECT_EQ(d[1].close, static_cast<int32_t>(step.last));
        EXPECT_EQ(d[1].volume, step.volume); // the day's volume, not added to the file's 4
        EXPECT_EQ(d[1].open, 12);
        EXPECT_EQ(d[1].high, 20);
        EXPECT_EQ(d[1].low, 11);
        EXPECT_EQ(d[0].close, 12); // Friday untouched
        // The week holds Friday's bar (another week) and this week's bar made of today alone.
        const BAR* w = static_cast<const BAR*>(g_DataAgents.GetData()[week].records);
        ASSERT_EQ(Count(week), 2);
        EXPECT_EQ(w[1].close, static_cast<int32_t>(step.last));
        EXPECT_EQ(w[1].volume, step.volume);
    }
}

TEST_F(DataAgentTest, WeekBarWithTodayInItsHistoryCountsTodayOnce) {
    // Monday 14 in the file, today Tuesday 15 with 3 lots already kept by the server.
    const std::vector<BAR> days = {MakeBar(MakePackedTime(2026, 12, 14), 12, 20, 12, 15, 7),
                                   MakeBar(MakePackedTime(2026, 12, 15), 15, 16, 14, 16, 3)};
    ASSERT_TRUE(WriteBarFile(BarFilePath(mk.M(), "cu2701", BAR_FILE_DAY), days.data(), 2, nullptr));
    STKQUOTE& q = *cu.GetQuote();
    q.open = 15;
    q.high = 26;
    q.low = 14;
    mk.SetClock(Dt(2026, 12, 15, 10, 0));
    const int week = Sub(AGENT_WEEK, 1);
    Quote(17, 5);
    const BAR* w = static_cast<const BAR*>(g_DataAgents.GetData()[week].records);
    ASSERT_EQ(Count(week), 1);
    EXPECT_EQ(w[0].volume, 12); // Monday's 7 and the 5 of today, the file's 3 of today not again
    EXPECT_EQ(w[0].close, 17);
    EXPECT_EQ(w[0].high, 26);
    EXPECT_EQ(w[0].open, 12);
}

TEST_F(DataAgentTest, HalfCountItemExposesTheFirstHalf) {
    std::vector<BAR> days;
    DATETIME d = Dt(2026, 1, 1);
    for (int i = 0; i < 101; ++i, d.NextDay())
        days.push_back(MakeBar(d.ToPackTime(), 1, 2, 1, 2));
    ASSERT_TRUE(WriteBarFile(BarFilePath(mk.M(), "cu2701", BAR_FILE_DAY), days.data(), 101, nullptr));
    mk.SetClock(Dt(2026, 12, 14, 10, 0), 1); // initialising: no bar of today
    KlineHalfCount = true;
    int a = Sub(AGENT_DAY, 1);
    EXPECT_EQ(Count(a), 50);
}

// K线仅历史数据: the day bars end with the file's; today's bar from the quote comes back with the switch off.
TEST_F(DataAgentTest, HistoryOnlyItemLeavesTodaysBarOut) {
    std::vector<BAR> days;
    DATETIME d = Dt(2026, 12, 1);
    for (int i = 0; i < 10; ++i, d.NextDay())
        days.push_back(MakeBar(d.ToPackTime(), 1, 2, 1, 2));
    ASSERT_TRUE(WriteBarFile(BarFilePath(mk.M(), "cu2701", BAR_FILE_DAY), days.data(), 10, nullptr));
    mk.SetClock(Dt(2026, 12, 14, 10, 0));
    KlineHistoryOnly = true;
    const int a = Sub(AGENT_DAY, 1);
    Quote(17, 5);
    EXPECT_EQ(Count(a), 10);
    KlineHistoryOnly = false;
    Quote(18, 6);
    EXPECT_EQ(Count(a), 11);
}

} // namespace

namespace {

TEST(CycleToAgentKind, EveryChartPeriodMapsToItsAgent) {
    struct Case {
        uint8_t cycle;
        uint32_t n;
        AgentKindParam expected;
    };
    const Case cases[] = {
        {CYCLE_MIN1, 9, {AGENT_MINUTE, 1}},        {CYCLE_MIN3, 9, {AGENT_MINUTE, 3}},
        {CYCLE_ANY_MINUTES, 7, {AGENT_MINUTE, 7}}, {CYCLE_MIN5, 9, {AGENT_MINUTE, 5}},
        {CYCLE_MIN15, 9, {AGENT_MINUTE, 15}},      {CYCLE_MIN30, 9, {AGENT_MINUTE, 30}},
        {CYCLE_MIN60, 9, {AGENT_MINUTE, 60}},      {CYCLE_MIN120, 9, {AGENT_MINUTE, 120}},
        {CYCLE_MIN240, 9, {AGENT_MINUTE, 240}},    {CYCLE_DAY, 9, {AGENT_DAY, 1}},
        {CYCLE_WEEK, 9, {AGENT_WEEK, 1}},          {CYCLE_MONTH, 9, {AGENT_MONTH, 1}},
        {CYCLE_QUARTER, 9, {AGENT_QUARTER, 1}},    {CYCLE_ANY_DAYS, 45, {AGENT_DAY, 45}},
        {CYCLE_TICK, 9, {AGENT_DAY, 1}},           {200, 9, {AGENT_DAY, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CycleToAgentKind(c.cycle, c.n), c.expected) << int(c.cycle);
}

} // namespace
