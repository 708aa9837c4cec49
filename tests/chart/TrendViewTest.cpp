// The intraday chart pane offscreen: a night futures contract's day with its information panel on each of
// its tabs, the panel hidden with the header line in its place, two overlays on the day, and a change of
// security that starts afresh.
#include "TempDir.h"
#include "TrendViewFixture.h"
#include "controls/Xemotabset.h"
#include "foundation/BaseLib.h"
#include "platform/Text.h"
#include "quotelist/QuoteColumns.h"
#include "views/Mvpage.h"

#include <QLabel>
#include <QPrinter>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

using namespace chartt;

constexpr int32_t kSettle = 70000;

// A day of prices swinging around the settlement, n minutes long.
std::vector<int32_t> Swing(int n, int32_t base = kSettle, int amplitude = 300) {
    std::vector<int32_t> out(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        out[static_cast<size_t>(k)] =
            base + static_cast<int32_t>(amplitude * std::sin(k / 40.0) + (k % 7) * 10 - 30);
    return out;
}

// Today's records of a day with the average the server sends (the running mean of the prices).
std::vector<TRENDPOINT> DayOf(const std::vector<int32_t>& prices) {
    std::vector<TRENDPOINT> day = Trend(prices);
    for (TRENDPOINT& t : day)
        t.average = static_cast<int32_t>(std::lround(t.amount / t.volume));
    return day;
}

// Distinct colours for the roles the trend paints with, on a black background.
void SetChartColours() {
    const std::vector<std::pair<int, plat::Color>> roles = {
        {1, plat::Rgb(0, 0, 0)},      {12, plat::Rgb(90, 0, 0)},    {14, plat::Rgb(160, 0, 0)},
        {16, plat::Rgb(0, 200, 200)}, {33, plat::Rgb(200, 200, 0)}, {44, plat::Rgb(255, 255, 255)},
        {45, plat::Rgb(255, 128, 0)}, {51, plat::Rgb(255, 0, 255)}, {6, plat::Rgb(0, 255, 0)},
        {7, plat::Rgb(0, 128, 255)},  {61, plat::Rgb(20, 20, 20)},  {30, plat::Rgb(192, 192, 192)}};
    for (auto [n, c] : roles)
        DisplaySettings.colors[n - 1] = c;
}

class TrendViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetChartColours();
        cu = mk.Add(kNight, "cu2409", 1, 0);
        cu2 = mk.Add(kNight, "cu2410", 1, 0);
        mk.SetClock(kNight, Dt(2024, 6, 6, 35, 0)); // Friday 11:00, the night began on Thursday
        prices = Swing(minutes);
        SetQuote(cu, prices);
        files.WriteTrend(cu, DayOf(prices), kSettle - 50, kSettle, 1000);
        for (int k = 0; k < 300; ++k)
            ticks.push_back(Tick(kSettle + static_cast<int32_t>(150 * std::sin(k / 15.0)), 1 + k % 5,
                                 static_cast<uint8_t>(1 + k % 2), 1000 + k, 33 + k / 150,
                                 (k % 150) * 60 / 150));
        files.WriteTicks(cu, ticks);
        files.WriteTicks(cu, ticks, true);
    }
    static void SetQuote(STKPTR s, const std::vector<int32_t>& p) {
        STKQUOTE& q = *s.GetQuote();
        q = STKQUOTE{};
        q.prevSettle = kSettle;
        q.prevClose = kSettle - 50;
        q.prevOpenInterest = 1000;
        q.open = static_cast<uint32_t>(p.front());
        q.limitUp = kSettle + 5000;
        q.limitDown = kSettle - 5000;
        for (uint32_t i = 0; i < 5; ++i) {
            q.bid[i] = {static_cast<uint32_t>(kSettle + 90) - 10 * i, 5 + i};
            q.ask[i] = {static_cast<uint32_t>(kSettle + 100) + 10 * i, 7 + i};
        }
        q.last = static_cast<uint32_t>(p.back());
        q.high = static_cast<uint32_t>(*std::max_element(p.begin(), p.end()));
        q.low = static_cast<uint32_t>(*std::min_element(p.begin(), p.end()));
        q.volume = 10.0 * static_cast<double>(p.size());
        q.openInterest = 1000 + static_cast<uint32_t>(p.size());
    }
    // The price of day point k as the chart shows it.
    static QPoint At(const TrendPoint& p) { return {p.x, p.y}; }

    ViewSettings settings;
    ChartMarkets mk;
    ChartFiles files{mk};
    STKPTR cu, cu2;
    const int minutes = 400;
    std::vector<int32_t> prices;
    std::vector<TICK> ticks;
};

TEST_F(TrendViewTest, HidingThePanelWidensTheChartAndShowsTheHeaderLine) {
    TrendPage p(cu);
    TRendForm& v = *p.view;
    const int withPanel = v.chartRect.Width();
    const int lastX = v.trendSet.Last()->GetPoints()[minutes - 1].x;
    v.N5Click();
    p.Settle();
    EXPECT_FALSE(v.Panel1->isVisible());
    EXPECT_GT(v.chartRect.Width(), withPanel + 200);
    EXPECT_GT(v.trendSet.Last()->GetPoints()[minutes - 1].x, lastX) << "the day spreads over the width";
    const QImage shot = p.Save("trend-nopanel");
    // The header line: text in the top strip right of the title.
    const QRect strip(v.headerOrigin.x, 2, 500, 14);
    int lit = 0;
    for (int y = strip.top(); y <= strip.bottom(); ++y)
        for (int x = strip.left(); x <= strip.right(); ++x)
            lit += shot.pixel(x, y) != Px(DisplayColor(1));
    EXPECT_GT(lit, 200) << "the header line is drawn";
    v.N5Click();
    p.Settle();
    EXPECT_TRUE(v.Panel1->isVisible());
    EXPECT_EQ(v.chartRect.Width(), withPanel);
}

TEST_F(TrendViewTest, PageDownShowsTheNextSecurityOfTheMarket) {
    files.WriteTrend(cu2, DayOf(Swing(200, kSettle + 500)), kSettle, kSettle + 400);
    SetQuote(cu2, Swing(200, kSettle + 500));
    cu2.GetQuote()->prevSettle = kSettle + 400;
    TrendPage p(cu);
    TRendForm& v = *p.view;
    const int updates = p.subscriptionUpdates;
    QTest::keyClick(&v, Qt::Key_PageDown);
    p.Settle();
    EXPECT_EQ(v.attr.stock.index, cu2.index);
    EXPECT_STREQ(v.stockCode, "cu2410");
    EXPECT_EQ(v.trendSet.Last()->GetRecordCount(), 200);
    EXPECT_EQ(v.trendSet.Last()->refPrice, kSettle + 400);
    EXPECT_GT(p.subscriptionUpdates, updates) << "the frame subscribes the new security";
    QTest::keyClick(&v, Qt::Key_PageUp);
    p.Settle();
    EXPECT_EQ(v.attr.stock.index, cu.index);
    EXPECT_EQ(v.trendSet.Last()->GetRecordCount(), minutes);
}

TEST_F(TrendViewTest, OverlaysDrawOnTheSameAxis) {
    const std::vector<int32_t> other = Swing(380, kSettle + 600, 400);
    files.WriteTrend(cu2, DayOf(other), kSettle + 500, kSettle + 600);
    SetQuote(cu2, other);
    cu2.GetQuote()->prevSettle = kSettle + 600;
    const STKPTR al = mk.Add(kNight, "al2409", 1, 0);
    const std::vector<int32_t> third = Swing(390, kSettle - 500, 250);
    files.WriteTrend(al, DayOf(third), kSettle - 500, kSettle - 500);
    SetQuote(al, third);
    TrendPage p(cu);
    TRendForm& v = *p.view;
    v.AddOverlay(cu2, true);
    v.AddOverlay(al, true);
    p.Settle();
    ASSERT_TRUE(v.OverlaysShown());
    ASSERT_EQ(v.trendSet.Last()->overlayCount, 2);
    ASSERT_EQ(v.trendSet.Last()->GetOverlayRecordCount(1), 390);
    const _TickData& d = *v.trendSet.Last();
    ASSERT_EQ(d.GetOverlayRecordCount(0), 380);
    const QImage shot = p.Save("trend-two-overlays");
    const TrendPoint* o = d.GetOverlayPoints(0);
    ASSERT_NE(o, nullptr);
    for (int k : {10, 190, 370})
        EXPECT_TRUE(ColourNear(shot, o[k].x, o[k].y, Px(DisplayColor(6)), 1)) << "overlay point " << k;
    // Overlays share the main security's price axis, which grows to hold both.
    for (int k : {10, 190, 370})
        EXPECT_NEAR(o[k].y, d.PriceToY(other[static_cast<size_t>(k)]), 1);
    EXPECT_GE(v.trendSet.GetAxisHigh(), *std::max_element(other.begin(), other.end()));
    EXPECT_LE(v.trendSet.GetAxisLow(), *std::min_element(third.begin(), third.end()));
    const TrendPoint* o2 = d.GetOverlayPoints(1);
    for (int k : {10, 200})
        EXPECT_TRUE(ColourNear(shot, o2[k].x, o2[k].y, Px(DisplayColor(7)), 1)) << "second overlay " << k;
    v.N15Click();
    p.Settle();
    EXPECT_FALSE(v.OverlaysShown());
}

TEST_F(TrendViewTest, PanelShowsEachOfItsTabs) {
    // Four options on cu2409 (class 1 of the market: futures options), with the queries the options
    // subsystem answers.
    std::vector<STKPTR> options;
    for (int i = 0; i < 4; ++i) {
        char code[16];
        std::snprintf(code, sizeof(code), "cu2409%c%d", i % 2 ? 'P' : 'C', 69000 + 1000 * (i / 2));
        const STKPTR o = mk.Add(kNight, code, 1, 1, 1);
        STKQUOTE& q = *o.GetQuote();
        q = STKQUOTE{};
        q.prevSettle = 12000 + 1000 * i;
        q.last = 12500 + 900 * i;
        q.volume = 20;
        options.push_back(o);
    }
    OptionQueries& oq = GetOptionQueries();
    oq.optionsOf = [&](STKPTR s) {
        return s.market == cu.market && s.index == cu.index ? options : std::vector<STKPTR>{};
    };
    oq.kind = [&](STKPTR o, int* category, int* callPut) {
        for (size_t i = 0; i < options.size(); ++i)
            if (options[i].index == o.index) {
                *category = 110;
                *callPut = i % 2 ? 1 : -1;
                return true;
            }
        return false;
    };
    oq.shortCode = [&](STKPTR o) {
        const STKINFO* info = o.GetInfo();
        return std::string(info->code + 6);
    };
    oq.strikePrice = [&](STKPTR o) {
        return static_cast<uint32_t>(69000 + 1000 * ((o.index - options[0].index) / 2));
    };
    oq.date = [](STKPTR, int, PACKTIME* d) {
        *d = MakePackedTime(2024, 8, 26);
        return true;
    };
    oq.exerciseStyle = [](STKPTR, int* style) {
        *style = 1;
        return true;
    };
    oq.greek = [](STKPTR, int which, double* v) {
        *v = 0.01 * (which + 1);
        return true;
    };
    oq.figure = [](STKPTR, int column, double* v) {
        *v = column;
        return true;
    };
    {
        TrendPage p(cu);
        TRendForm& v = *p.view;
        ASSERT_EQ(v.TabChooser->Tabs.size(), 3) << "笔, 价 and 权";
        p.Save("panel-tab-ticks");
        v.TabChooser->SetTabIndex(2);
        v.TabChooserChange(2);
        EXPECT_EQ(plat::GbkToUtf8(v.CurrentTabCaption()), "权");
        EXPECT_TRUE(v.StringGrid2->isVisible());
        EXPECT_EQ(v.StringGrid2->RowCount(), 5);
        p.Save("panel-tab-options");
        // The options sort by the clicked column; the order is a strict weak one.
        for (size_t i = 0; i < v.relatedContracts.size(); ++i)
            EXPECT_FALSE(CompareRelatedContracts(v.relatedContracts[i], v.relatedContracts[i]));
    }
    mk.SetClock(kNight, Dt(2024, 6, 6, 35, 0));
    files.WriteTrend(options[0], DayOf(Swing(400, 12000, 400)), 12000, 12000);
    TrendPage p(options[0]);
    TRendForm& v = *p.view;
    ASSERT_EQ(v.TabChooser->Tabs.size(), 3) << "笔, 价 and 资";
    v.TabChooser->SetTabIndex(2);
    v.TabChooserChange(2);
    EXPECT_EQ(plat::GbkToUtf8(v.CurrentTabCaption()), "资");
    EXPECT_TRUE(v.PaintBox1->isVisible());
    const QImage shot = p.Save("panel-tab-detail");
    const QRect box = v.PaintBox1->geometry().translated(v.Panel1->pos());
    int lit = 0;
    for (int y = box.top(); y < box.top() + 120; ++y)
        for (int x = box.left(); x < box.right(); ++x)
            lit += shot.pixel(x, y) != Px(DisplayColor(1));
    EXPECT_GT(lit, 300) << "the detail box has its rows";
    GetOptionQueries() = OptionQueries();
}

} // namespace
