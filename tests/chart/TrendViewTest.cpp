// The intraday chart pane offscreen: a night futures contract's day with its information panel, pixels of
// the price, average, reference, volume and open-interest lines at the model's coordinates, the panel
// hidden, the tick chart at two zooms, the crosshair and its labels under keys and mouse, the divider, the
// security order, past days from the history file, overlays, the price-volume box and printing.
#include "TempDir.h"
#include "TrendViewFixture.h"
#include "chart/ChartServices.h"
#include "chart/ChartText.h"
#include "chart/Pricevolumesetting.h"
#include "controls/Xemotabset.h"
#include "foundation/BaseLib.h"
#include "marketdata/BlockGroup.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "quotelist/QuoteColumns.h"
#include "views/FrameServices.h"
#include "views/Mvpage.h"

#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QRadioButton>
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

TEST_F(TrendViewTest, DrawsTheLinesOfTheDayAtTheModelsCoordinates) {
    TrendPage p(cu);
    TRendForm& v = *p.view;
    ASSERT_TRUE(v.ready);
    ASSERT_EQ(v.trendSet.DayCount(), 1);
    const _TickData& day = *v.trendSet.Last();
    ASSERT_EQ(day.GetRecordCount(), minutes);
    EXPECT_EQ(day.refPrice, kSettle) << "futures draw around the previous settlement";
    const QImage shot = p.Save("trend-day");
    const QRgb price = Px(DisplayColor(44)), average = Px(DisplayColor(45)), volume = Px(DisplayColor(33)),
               oi = Px(DisplayColor(51)), grid = Px(DisplayColor(12));
    const TrendPoint* pts = day.GetPoints();
    const TrendPoint* avg = day.GetAveragePoints();
    const TrendPoint* vol = day.GetVolumePoints();
    const TrendPoint* ois = day.GetOpenInterestPoints();
    ASSERT_TRUE(pts && avg && vol && ois);
    int band = 0, bandBottom = 0;
    day.GetVolumeBand(&band, &bandBottom);
    for (int k : {1, 60, 150, 233, 331, 398}) {
        EXPECT_TRUE(ColourNear(shot, pts[k].x, pts[k].y, price)) << "price point " << k;
        EXPECT_TRUE(ColourNear(shot, avg[k].x, avg[k].y, average, 2)) << "average point " << k;
        EXPECT_TRUE(ColourNear(shot, ois[k].x, ois[k].y, oi, 2)) << "open interest " << k;
        EXPECT_EQ(shot.pixel(vol[k].x, (vol[k].y + bandBottom) / 2), volume) << "volume bar " << k;
    }
    // Points lie left to right across the day, one slot per minute on the merged axis.
    EXPECT_LT(pts[0].x, pts[100].x);
    EXPECT_EQ(pts[0].x, day.GetTimeLines()[0].x1 + 1);
    // The reference row is a double line: grid coloured where nothing else is drawn (right of the day).
    const int refY = day.PriceToY(kSettle);
    const int freeX = (pts[minutes - 1].x + day.priceRect.right - v.trendSet.rightMargin) / 2 + 3;
    EXPECT_EQ(shot.pixel(freeX, refY), grid);
    EXPECT_EQ(shot.pixel(freeX, refY - 1), grid);
    // Nothing of the day right of its last minute but the grid.
    const QRect after(pts[minutes - 1].x + 3, day.priceRect.top + 40, 100, 200);
    EXPECT_EQ(CountColour(shot, after, price), 0);
    // The panel shows the header and the newest ticks; the time axis labels read the night's clock.
    EXPECT_TRUE(v.Panel1->isVisible());
    EXPECT_EQ(std::string(day.GetTimeLabels()[0].text), "21:00");
    const TICK* newest = v.TickOfRow(v.StringGrid1->RowCount() - 1, nullptr);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->price, ticks.back().price) << "the grid's last row is the newest tick";
}

TEST_F(TrendViewTest, HidingThePanelWidensTheChartAndShowsTheHeaderLine) {
    TrendPage p(cu);
    TRendForm& v = *p.view;
    const int withPanel = v.chartRect.Width();
    const int lastX = v.trendSet.Last()->GetPoints()[minutes - 1].x;
    v.ToggleInfoPanelItem();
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
    v.ToggleInfoPanelItem();
    p.Settle();
    EXPECT_TRUE(v.Panel1->isVisible());
    EXPECT_EQ(v.chartRect.Width(), withPanel);
    // 信息窗口 of the pane's menu does the same, its check mark following the panel.
    for (bool shown : {false, true}) {
        v.Item("N5")->trigger();
        p.Settle();
        EXPECT_EQ(v.Panel1->isVisible(), shown);
        EXPECT_EQ(v.Item("N5")->isChecked(), shown);
    }
}

TEST_F(TrendViewTest, TickChartShowsTheTicksAndZooms) {
    TrendPage p(cu);
    TRendForm& v = *p.view;
    v.SetTickMode(true);
    p.Settle();
    ASSERT_TRUE(v.TickChartShown());
    ASSERT_EQ(v.tickChart.GetTickCount(), static_cast<int>(ticks.size()));
    const QImage one = p.Save("tick-zoom4");
    const int shownAtOne = v.tickChart.GetVisibleCount();
    EXPECT_GT(shownAtOne, 0);
    EXPECT_EQ(v.tickChart.endVisible, v.tickChart.GetTickCount()) << "the newest ticks are shown";
    const TrendPoint* pp = v.tickChart.GetPricePoints();
    ASSERT_NE(pp, nullptr);
    const QRgb price = Px(DisplayColor(44));
    for (int k : {0, shownAtOne / 2, shownAtOne - 1})
        EXPECT_TRUE(ColourNear(one, pp[k].x, pp[k].y, price, 1)) << "tick " << k;
    const float zoom = v.tickChart.zoom;
    EXPECT_EQ(zoom, 4.0f) << "four pixels a tick at first";
    QTest::keyClick(&v, Qt::Key_Up);
    p.Settle();
    EXPECT_EQ(v.tickChart.zoom, 5.0f);
    const QImage two = p.Save("tick-zoom5");
    EXPECT_LT(v.tickChart.GetVisibleCount(), shownAtOne) << "a closer zoom shows fewer ticks";
    EXPECT_EQ(v.tickChart.endVisible, v.tickChart.GetTickCount());
    QTest::keyClick(&v, Qt::Key_Up);
    EXPECT_EQ(v.tickChart.zoom, 5.0f) << "five is the closest";
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&v, Qt::Key_Down);
    p.Settle();
    EXPECT_EQ(v.tickChart.zoom, 1.0f) << "no closer than one pixel a tick while the whole day fits";
    EXPECT_EQ(v.tickChart.GetVisibleCount(), static_cast<int>(ticks.size()));
    p.Save("tick-zoom-half");
    // Back to the minute trend.
    v.SetTickMode(false);
    p.Settle();
    EXPECT_FALSE(v.TickChartShown());
    EXPECT_EQ(v.trendSet.Last()->GetRecordCount(), minutes);
}

TEST_F(TrendViewTest, ArrowKeysStepTheCrosshairOneMinute) {
    TrendPage p(cu);
    TRendForm& v = *p.view;
    const TrendPoint* pts = v.trendSet.Last()->GetPoints();
    QTest::keyClick(&v, Qt::Key_End);
    p.Settle(50);
    EXPECT_TRUE(v.crossHairOn);
    EXPECT_EQ(v.mousePosChart.x, pts[minutes - 1].x);
    QTest::keyClick(&v, Qt::Key_Left);
    QTest::keyClick(&v, Qt::Key_Left);
    p.Settle(50);
    EXPECT_EQ(v.mousePosChart.x, pts[minutes - 3].x);
    EXPECT_EQ(v.trendSet.cursorPoint, minutes - 3);
    QTest::keyClick(&v, Qt::Key_Right);
    p.Settle(50);
    EXPECT_EQ(v.mousePosChart.x, pts[minutes - 2].x);
    // The floating window reads the minute: 10:08 on Friday (slot 398, the night's 34:08).
    EXPECT_TRUE(v.WatchPage->isVisible());
    EXPECT_EQ(v.WatchLabels[6]->text().toStdString(), "20240607");
    EXPECT_EQ(v.WatchLabels[13]->text().toStdString(), "10:08");
    EXPECT_EQ(v.WatchLabels[7]->text().trimmed().toStdString(), std::to_string(prices[minutes - 2]));
    // The crosshair: its lines in the chart, its labels on the axes.
    const QImage shot = p.Save("trend-crosshair");
    const RECT plot = v.trendSet.GetPlotRect();
    const QRgb line = Px(DisplayColor(16));
    const int x = pts[minutes - 2].x;
    EXPECT_EQ(shot.pixel(x, plot.top + 5), line) << "vertical line over the background";
    EXPECT_FALSE(v.labelValue_.isEmpty());
    EXPECT_FALSE(v.labelTime_.isEmpty());
    EXPECT_EQ(shot.pixel(v.labelValue_.x() + 1, v.labelValue_.y() + 1), Px(plat::Rgb(0, 97, 255)));
    // Home goes to the first minute; Escape takes the crosshair away and leaves the chart as it was.
    QTest::keyClick(&v, Qt::Key_Home);
    EXPECT_EQ(v.mousePosChart.x, pts[0].x);
    QTest::keyClick(&v, Qt::Key_Escape);
    p.Settle(50);
    EXPECT_FALSE(v.crossHairOn);
    EXPECT_FALSE(v.WatchPage->isVisible());
    const QImage clean = p.Shot();
    EXPECT_EQ(
        CountColour(clean, QRect(plot.left, plot.top, plot.right - plot.left, plot.bottom - plot.top), line),
        0)
        << "no crosshair line left";
}

// The keys' cursor on one recalled past day, then Down to the next trading day: the floating window reads
// the new day's minute under the cursor and the crosshair is drawn again on the new day's chart.
TEST_F(TrendViewTest, TheFloatingWindowFollowsTheKeysCursorOntoTheNextDay) {
    files.WriteHistory(cu, {{Dt(2024, 6, 4), Swing(556, kSettle - 200, 250), 0, kSettle - 400},
                            {Dt(2024, 6, 5), Swing(556, kSettle + 300, 150), 0, kSettle - 200}});
    TrendPage p(cu);
    TRendForm& v = *p.view;
    v.ShowHistoryDay(Dt(2024, 6, 5));
    p.Settle();
    ASSERT_EQ(v.trendSet.DayCount(), 1);
    ASSERT_TRUE(v.trendSet.Last()->isHistory);
    QTest::keyClick(&v, Qt::Key_End);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&v, Qt::Key_Left);
    p.Settle(50);
    ASSERT_TRUE(v.crossHairOn);
    const QString before = v.WatchLabels[6]->text() + " " + v.WatchLabels[13]->text();
    const int x = v.mousePosChart.x;
    // Down: the next trading day, alone; the cursor stays where the keys left it.
    QTest::keyClick(&v, Qt::Key_Down);
    p.Settle();
    ASSERT_TRUE(v.trendSet.Last()->tradeDate.SameDate(Dt(2024, 6, 6)));
    EXPECT_TRUE(v.crossHairOn);
    EXPECT_EQ(v.mousePosChart.x, x);
    EXPECT_TRUE(v.WatchPage->isVisible());
    const QString after = v.WatchLabels[6]->text() + " " + v.WatchLabels[13]->text();
    EXPECT_NE(after.toStdString(), before.toStdString()) << "the floating window still reads the day before";
    // The new day's point at the cursor is what the window reads.
    bool past = false;
    const TrendPoint* point = v.trendSet.PointAtX(x, &past);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(v.WatchLabels[7]->text().trimmed().toStdString(),
              std::to_string(point->rawPrice ? point->rawPrice : static_cast<int32_t>(point->price)));
    const QImage shot = p.Save("trend-keys-next-day");
    const RECT plot = v.trendSet.GetPlotRect();
    // The crosshair's vertical line: the column at the cursor differs from its neighbour nearly all the way.
    int differ = 0;
    for (int y = plot.top; y < plot.bottom; ++y)
        differ += shot.pixel(x, y) != shot.pixel(x + 3, y);
    EXPECT_GT(differ, (plot.bottom - plot.top) * 3 / 4) << "the crosshair's vertical line";
    EXPECT_FALSE(v.labelTime_.isEmpty()) << "the crosshair's time label";
}

TEST_F(TrendViewTest, MouseMovesTheCrosshairAndDragsTheDivider) {
    TrendPage p(cu);
    TRendForm& v = *p.view;
    const TrendPoint* pts = v.trendSet.Last()->GetPoints();
    QTest::mouseDClick(&v, Qt::LeftButton, {}, QPoint(pts[100].x, pts[100].y));
    EXPECT_TRUE(v.crossHairOn);
    QTest::mouseMove(&v, QPoint(pts[200].x, pts[200].y - 10));
    p.Settle(50);
    EXPECT_EQ(v.mousePosChart.x, pts[200].x);
    EXPECT_EQ(v.WatchLabels[7]->text().trimmed().toStdString(), std::to_string(prices[200]));
    QTest::mouseDClick(&v, Qt::LeftButton, {}, QPoint(pts[200].x, pts[200].y - 10));
    EXPECT_FALSE(v.crossHairOn);

    const int sep = v.trendSet.GetSeparatorY();
    const float before = v.trendSet.GetPriceRatio();
    QTest::mousePress(&v, Qt::LeftButton, {}, QPoint(300, sep + 1));
    EXPECT_TRUE(v.trendSet.IsDividerDrag());
    QTest::mouseMove(&v, QPoint(300, sep + 60));
    QTest::mouseRelease(&v, Qt::LeftButton, {}, QPoint(300, sep + 60));
    p.Settle();
    EXPECT_FALSE(v.trendSet.IsDividerDrag());
    EXPECT_GT(v.trendSet.GetPriceRatio(), before);
    EXPECT_NEAR(v.trendSet.GetSeparatorY(), sep + 60, 3);
    const QImage shot = p.Save("trend-divider");
    EXPECT_EQ(
        CountColour(shot, QRect(v.chartRect.left, sep - 2, v.chartRect.Width(), 5), Px(DisplayColor(16))), 0)
        << "no drag line left behind";

    // The split is kept with the page: written to a page file and read back into a new page.
    const float ratio = v.trendSet.GetPriceRatio();
    EXPECT_FLOAT_EQ(v.paneData->paneHeights[0], ratio);
    const std::string file = std::string(UserDataPath) + "qzpage7.qpg";
    std::string error;
    ASSERT_TRUE(WritePageFile(p.page.get(), file, "chart", &error)) << error;
    InstallPageFileReader();
    auto reread = std::make_unique<TMultiViewMain>(nullptr, 0, file);
    TMultiViewMain::ReadPageFileHook() = nullptr;
    reread->resize(1600, 900);
    reread->show();
    ASSERT_EQ(reread->panes.GetCount(), 1);
    auto* again = dynamic_cast<TRendForm*>(reread->panes.GetAt(0));
    ASSERT_NE(again, nullptr);
    plat::RunUntil([&] { return again->ready != 0; }, 3000);
    EXPECT_EQ(again->attr.stock.index, cu.index);
    EXPECT_FLOAT_EQ(again->trendSet.GetPriceRatio(), ratio);
    EXPECT_TRUE(again->Panel1->isVisible());
    EXPECT_EQ(again->trendSet.Last()->GetRecordCount(), minutes);
    reread.reset();
    // The one-graph layout forgets the dragged split.
    v.N7Click(1);
    EXPECT_EQ(v.paneData->paneHeights[0], 0.0f);
    EXPECT_EQ(v.trendSet.GetPriceRatio(), 1.0f);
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

TEST_F(TrendViewTest, PageKeysFollowTheOrderOfTheListThePaneCameFrom) {
    const STKPTR al = mk.Add(kNight, "al2409", 1, 0);
    SetQuote(al, Swing(100, 20000, 50));
    files.WriteTrend(al, DayOf(Swing(100, 20000, 50)), 20000, 20000);
    SetQuote(cu2, Swing(200, kSettle + 500));
    // The list shows al2409 first, then cu2409, then cu2410; the pane shows its second row.
    TrendPage p(cu, 1600, 900, 0, 2, StkListCreate({al, cu, cu2}), 1);
    TRendForm& v = *p.view;
    QTest::keyClick(&v, Qt::Key_PageUp);
    p.Settle(50);
    EXPECT_EQ(v.attr.stock.index, al.index);
    EXPECT_EQ(v.trendSet.Last()->GetRecordCount(), 100);
    QTest::keyClick(&v, Qt::Key_PageUp);
    p.Settle(50);
    EXPECT_EQ(v.attr.stock.index, cu2.index) << "the list wraps round";
    EXPECT_EQ(v.trendSet.Last()->GetRecordCount(), 0) << "no stale rows of the previous security";
    QTest::keyClick(&v, Qt::Key_PageDown);
    p.Settle(50);
    EXPECT_EQ(v.attr.stock.index, al.index);
}

// A linked intraday chart told of a security by a view that hands on its source list takes the list (its
// reference counted up by the sender); a notice of the security it already shows gives that reference back.
TEST_F(TrendViewTest, ANoticeOfItsOwnSecurityGivesTheSendersListBack) {
    TrendPage p(cu);
    TRendForm& v = *p.view;
    const uint32_t list = StkListCreate({cu, cu2});
    StkListAddRef(list); // the list of the view that made it
    auto send = [&](STKPTR s, int index) {
        VIEW_ATTR_15 a;
        SetDefaultViewAttr(VIEW_TYPE_REPORT, &a);
        a.stock = s;
        a.SetSource(list, index);
        StkListAddRef(list); // counted up for the receiver
        v.Notify(NOTIFY_SHOW_STOCK, s, a.currentBlock, reinterpret_cast<intptr_t>(&a));
        p.Settle();
    };
    send(cu2, 1);
    EXPECT_EQ(v.attr.stock.index, cu2.index);
    EXPECT_EQ(v.sourceList, list);
    EXPECT_EQ(StkListRefCount(list), 2);
    send(cu2, 1);
    EXPECT_EQ(StkListRefCount(list), 2) << "the reference for a notice that changed nothing went back";
    StkListRelease(list);
}

// 加入自选 of a chart: the frame tells every view of every page (and the quote board) that the block
// changed, so a list of that block on another page shows the security too.
TEST_F(TrendViewTest, AddingTheSecurityToABlockIsToldToEveryPage) {
    TrendPage p(cu);
    BLOCKINFO* b = TBlockGroup::NewBlock();
    ASSERT_NE(b, nullptr);
    std::vector<int> told;
    GetFrameQueries().notifyAllViews = [&](int code, STKPTR, int param, intptr_t) {
        if (code == NOTIFY_BLOCK_CHANGED) told.push_back(param);
    };
    p.view->AddToBlock(b->blockId);
    p.view->AddToBlock(b->blockId); // already a member: told all the same
    GetFrameQueries().notifyAllViews = nullptr;
    EXPECT_EQ(b->Count(), 1);
    EXPECT_EQ(told, (std::vector<int>{b->blockId, b->blockId}));
    b->inUse = 0;
}

TEST_F(TrendViewTest, PastDaysComeFromTheHistoryFile) {
    // Trading days Tuesday to Thursday, keyed by the night they began on.
    files.WriteHistory(cu, {{Dt(2024, 6, 3), Swing(556, kSettle - 400, 200), 0, kSettle - 500},
                            {Dt(2024, 6, 4), Swing(556, kSettle - 200, 250), 0, kSettle - 400},
                            {Dt(2024, 6, 5), Swing(556, kSettle, 150), 0, kSettle - 200}});
    TrendPage p(cu);
    TRendForm& v = *p.view;
    v.RecallHistory(2); // 最近3日
    p.Settle();
    ASSERT_EQ(v.trendSet.DayCount(), 3);
    EXPECT_TRUE(v.trendSet.Day(0)->tradeDate.SameDate(Dt(2024, 6, 5)));
    EXPECT_TRUE(v.trendSet.Day(1)->tradeDate.SameDate(Dt(2024, 6, 6)));
    EXPECT_EQ(v.trendSet.Day(0)->isHistory, 1);
    EXPECT_EQ(v.trendSet.Day(0)->GetRecordCount(), 556);
    EXPECT_EQ(v.trendSet.Day(2)->isHistory, 0);
    const QImage shot = p.Save("trend-3days");
    // Each day's price line sits in its own third of the chart.
    for (int i = 0; i < 3; ++i) {
        const _TickData& d = *v.trendSet.Day(i);
        const TrendPoint& mid = d.GetPoints()[d.GetRecordCount() / 2];
        EXPECT_GE(mid.x, v.trendSet.dayRects[i].left);
        EXPECT_LE(mid.x, v.trendSet.dayRects[i].right);
        EXPECT_TRUE(ColourNear(shot, mid.x, mid.y, Px(DisplayColor(44)))) << "day " << i;
    }
    // Down adds the day before; up takes the oldest away.
    QTest::keyClick(&v, Qt::Key_Down);
    p.Settle();
    ASSERT_EQ(v.trendSet.DayCount(), 4);
    EXPECT_TRUE(v.trendSet.Day(0)->tradeDate.SameDate(Dt(2024, 6, 4)));
    QTest::keyClick(&v, Qt::Key_Up);
    QTest::keyClick(&v, Qt::Key_Up);
    p.Settle();
    EXPECT_EQ(v.trendSet.DayCount(), 2);
    // One past day on its own, and stepping to the next trading day and back to today.
    v.ShowHistoryDay(Dt(2024, 6, 5));
    p.Settle();
    ASSERT_EQ(v.trendSet.DayCount(), 1);
    EXPECT_EQ(v.trendSet.Last()->isHistory, 1);
    EXPECT_TRUE(v.trendSet.Last()->tradeDate.SameDate(Dt(2024, 6, 5)));
    EXPECT_EQ(v.trendSet.Last()->historyRefPrice, kSettle - 400);
    p.Save("trend-pastday");
    QTest::keyClick(&v, Qt::Key_Down);
    p.Settle();
    EXPECT_TRUE(v.trendSet.Last()->tradeDate.SameDate(Dt(2024, 6, 6)));
    QTest::keyClick(&v, Qt::Key_Down);
    p.Settle();
    EXPECT_EQ(v.trendSet.Last()->isHistory, 0) << "today again";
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

TEST_F(TrendViewTest, PriceVolumeBoxSumsTheTicksByPrice) {
    TrendPage p(cu);
    TRendForm& v = *p.view;
    ASSERT_GE(v.TabChooser->Tabs.size(), 2);
    v.TabChooser->SetTabIndex(1);
    v.TabChooserChange(1);
    p.Settle();
    EXPECT_EQ(v.CurrentTabCaption(), plat::Utf8ToGbk("价"));
    double total = 0, expected = 0;
    for (auto [price, volume] : v.pvTotalVolumes)
        total += volume;
    for (const TICK& t : ticks)
        expected += t.volume;
    EXPECT_EQ(total, expected);
    double at = 0;
    for (const TICK& t : ticks)
        if (t.price == ticks[100].price) at += t.volume;
    EXPECT_EQ(v.pvTotalVolumes[ticks[100].price], at);
    // The box spans the chart's price axis.
    EXPECT_EQ(v.pvTopPrice, v.trendSet.GetAxisHigh());
    EXPECT_EQ(v.pvBottomPrice, v.trendSet.GetAxisLow());
    p.Save("trend-pricevolume");
}

// 价量分布图设置 refuses a volume limit past 32767 with its message, also one of ten digits (read whole,
// never as 0).
TEST_F(TrendViewTest, PriceVolumeSettingsRefuseAVolumeLimitPast32767) {
    struct Case {
        const char* text;
        bool refused;
    } cases[] = {{"32767", false}, {"32768", true}, {"9999999999", true}, {"0", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TPriceVolumeSettingDialog dlg(nullptr, cu);
        dlg.show();
        dlg.All->setChecked(true);
        dlg.VolumeLimit->setText(QString::fromLatin1(c.text));
        settings.boxes.clear();
        EXPECT_EQ(dlg.OKClick(), !c.refused);
        EXPECT_EQ(settings.boxes, c.refused ? std::vector<std::string>{"数量限制不能超过 32767。  "}
                                            : std::vector<std::string>{});
    }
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

TEST_F(TrendViewTest, TickReportPagesThroughTheTrades) {
    TrendPage p(cu);
    TRendForm& v = *p.view;
    v.ExecTrendCommand(HK_TICK_DETAIL);
    p.Settle();
    EXPECT_TRUE(v.Panel2->isVisible());
    EXPECT_EQ(v.ownerDrawTag, -1) << "the newest trades first";
    p.Save("tick-report");
    QTest::keyClick(&v, Qt::Key_PageUp);
    EXPECT_GE(v.ownerDrawTag, 0);
    QTest::keyClick(&v, Qt::Key_Home);
    EXPECT_EQ(v.ownerDrawTag, 0);
    p.Save("tick-report-first");
    QTest::keyClick(&v, Qt::Key_End);
    EXPECT_EQ(v.ownerDrawTag, -1);
    QTest::keyClick(&v, Qt::Key_Escape);
    p.Settle();
    EXPECT_FALSE(v.Panel2->isVisible());
    EXPECT_EQ(v.attr.viewFlags, 0u);
}

// The tick report's 开仓 and 平仓 figures are halves of a trade's volume and its change of open interest:
// one that rounds to nothing reads 0, never -0.
TEST(TickReportFigures, AFigureThatRoundsToNothingReadsZero) {
    struct Case {
        double volume, oiChange; // a trade of volume lots that changes the open interest by oiChange
        const char* open;
        const char* close;
    } cases[] = {{1, -2, "0", "2"}, {1, -1, "0", "1"}, {3, -4, "0", "4"}, {1, 0, "0", "0"},
                 {2, 2, "2", "0"},  {5, -9, "-2", "7"}, {1, 2, "2", "0"}};
    for (const Case& c : cases) {
        EXPECT_EQ(WholeNumberText((c.volume + c.oiChange) / 2), c.open) << c.volume << " " << c.oiChange;
        EXPECT_EQ(WholeNumberText((c.volume - c.oiChange) / 2), c.close) << c.volume << " " << c.oiChange;
    }
    EXPECT_EQ(WholeNumberText(-0.0), "0");
    EXPECT_EQ(WholeNumberText(-0.4), "0");
    EXPECT_EQ(WholeNumberText(-3), "-3");
}

// A page over the tick chart kept with the page file: read back, the pane shows that page again over the
// tick chart it was opened from, not the tick chart alone.
TEST_F(TrendViewTest, APageOverTheTickChartComesBackWithThePageFile) {
    struct Case {
        int command;
        uint32_t page;
    } cases[] = {{HK_PRICE_VOLUME, VIEW_FLAG_PRICE_VOLUME}, {HK_TICK_DETAIL, VIEW_FLAG_TICK_REPORT}};
    InstallPageFileReader();
    for (const Case& c : cases) {
        const std::string file = std::string(UserDataPath) + "qzpage8.qpg";
        {
            TrendPage p(cu, 1600, 900, VIEW_FLAG_TICK_CHART);
            p.Settle();
            ASSERT_TRUE(p.view->TickChartShown());
            p.view->ExecTrendCommand(c.command);
            p.Settle();
            ASSERT_EQ(p.view->attr.viewFlags, VIEW_FLAG_TICK_CHART | c.page);
            std::string error;
            ASSERT_TRUE(WritePageFile(p.page.get(), file, "pages", &error)) << error;
        }
        auto reread = std::make_unique<TMultiViewMain>(nullptr, 0, file);
        reread->resize(1600, 900);
        reread->show();
        ASSERT_EQ(reread->panes.GetCount(), 1);
        auto* again = dynamic_cast<TRendForm*>(reread->panes.GetAt(0));
        ASSERT_NE(again, nullptr);
        plat::RunUntil([&] { return again->ready != 0 && again->TickChartShown(); }, 3000);
        plat::RunUntil([] { return false; }, 300);
        plat::ProcessPendingMessages();
        EXPECT_EQ(again->attr.viewFlags, VIEW_FLAG_TICK_CHART | c.page) << c.command;
        EXPECT_EQ(again->Panel3->isVisible(), c.page == VIEW_FLAG_PRICE_VOLUME) << c.command;
        EXPECT_EQ(again->Panel2->isVisible(), c.page == VIEW_FLAG_TICK_REPORT) << c.command;
        reread.reset();
        ReleaseAllAgents();
    }
    TMultiViewMain::ReadPageFileHook() = nullptr;
}

TEST_F(TrendViewTest, PriceVolumePageShowsItsGridsThroughResizesAndDisplaySettings) {
    TrendPage p(cu);
    TRendForm& v = *p.view;
    v.ExecTrendCommand(HK_PRICE_VOLUME);
    p.Settle();
    ASSERT_TRUE(v.Panel3->isVisible());
    EXPECT_TRUE(v.DrawGrid2->isVisible());
    EXPECT_GT(v.DrawGrid2->RowCount(), 2) << "a title row and the traded prices";
    EXPECT_TRUE(v.DrawGrid3->isVisible()) << "the trade natures of a futures contract";
    EXPECT_EQ(v.DrawGrid3->RowCount(), 9);
    EXPECT_EQ(v.DrawGrid2->Row(), v.DrawGrid2->RowCount() - 1) << "the lowest price selected";
    EXPECT_EQ(v.DrawGrid3->geometry().bottom(), v.Panel3->height() - 1) << "the natures at the bottom";
    EXPECT_EQ(v.DrawGrid3->height(), 9 * v.DrawGrid3->DefaultRowHeight()) << "all nine rows of natures";
    EXPECT_LE(v.DrawGrid2->geometry().bottom(), v.DrawGrid3->geometry().top());
    p.Save("price-volume");
    // The page follows the pane's size and the display settings without refreshing itself endlessly.
    const int before = v.Panel3->width();
    v.resize(v.width() - 100, v.height() - 40);
    p.Settle();
    EXPECT_EQ(v.Panel3->width(), v.chartRect.Width());
    EXPECT_LT(v.Panel3->width(), before);
    v.ApplyDisplaySettings();
    p.Settle();
    EXPECT_TRUE(v.Panel3->isVisible());
    EXPECT_EQ(v.DrawGrid3->geometry().bottom(), v.Panel3->height() - 1);
    // A narrow pane: the price and rate columns keep the room of their texts, the bars' column gives way
    // down to nothing, and each cell paints inside itself (the pictures show no text over another).
    const int priceText = plat::TextExtent(plat::CreateFont(DisplayFontSpec(DisplaySettings.fonts[15])),
                                           plat::Utf8ToGbk("成交价"))
                              .cx;
    for (int narrow : {250, 160, 60}) {
        v.resize(v.width() - v.chartRect.Width() + narrow, v.height());
        p.Settle();
        p.Save(("price-volume-narrow-" + std::to_string(narrow)).c_str());
        for (TChartGrid* g : {v.DrawGrid2, v.DrawGrid3}) {
            EXPECT_GE(g->ColWidths(0), priceText) << narrow;
            EXPECT_GE(g->ColWidths(1), 0) << narrow;
        }
    }
    // Esc goes back to the minute trend.
    QTest::keyClick(&v, Qt::Key_Escape);
    p.Settle();
    EXPECT_FALSE(v.Panel3->isVisible());
    EXPECT_EQ(v.attr.viewFlags, 0u);
}

TEST_F(TrendViewTest, PrintsThePaneToAPdfFile) {
    TempDir dir;
    TrendPage p(cu);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string file = dir.Path() + "/trend.pdf";
    printer.setOutputFileName(QString::fromStdString(file));
    ASSERT_TRUE(p.view->PrintTo(printer));
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_GT(std::filesystem::file_size(file), 4000u);
    std::string head;
    plat::ReadWholeFile(file, &head);
    EXPECT_EQ(head.substr(0, 5), "%PDF-");
    std::filesystem::copy_file(file, XEMO_SHOT_DIR "/trend.pdf",
                               std::filesystem::copy_options::overwrite_existing);
    // The same page on an image: black on white, the price line where the chart has it.
    QImage page(1240, 1754, QImage::Format_RGB32);
    page.fill(Qt::white);
    ASSERT_TRUE(p.view->PrintTo(page));
    page.save(QStringLiteral(XEMO_SHOT_DIR "/trend-print.png"));
    const QRgb black = qRgb(0, 0, 0);
    EXPECT_GT(CountColour(page, page.rect(), black), 20000) << "grid, lines and texts";
    // The landscape pane turns on the portrait page: the chart's price points are black there.
    const int W = page.width(), H = page.height(), mx = W / 20, my = H / 20;
    const int w = p.view->width(), h = p.view->height();
    const float scale = std::min(static_cast<float>(H - 2 * my) / w, static_cast<float>(W - 2 * mx) / h);
    const TrendPoint* pts = p.view->trendSet.Last()->GetPoints();
    int found = 0;
    for (int k : {20, 120, 220, 320}) {
        // Rotated: screen (x, y) lands at page (mx + (h - 1 - y) * s, my + x * s).
        const int px = mx + static_cast<int>((h - 1 - pts[k].y) * scale),
                  py = my + static_cast<int>(pts[k].x * scale);
        found += ColourNear(page, px, py, black, 2);
    }
    EXPECT_EQ(found, 4) << "the price line is on the page";
    // The pane on screen is as it was.
    EXPECT_EQ(p.view->trendSet.Last()->GetRecordCount(), minutes);
}

// A past day beside today prints as today does: white paper with its lines in black, not a black block
// where the screen shades the past day.
TEST_F(TrendViewTest, APastDayPrintsWhiteWithItsLines) {
    files.WriteHistory(cu, {{Dt(2024, 6, 5), Swing(556, kSettle, 150), 0, kSettle - 200}});
    TrendPage p(cu);
    TRendForm& v = *p.view;
    v.RecallHistory(1); // 最近2日
    p.Settle();
    ASSERT_EQ(v.trendSet.DayCount(), 2);
    ASSERT_EQ(v.trendSet.Day(0)->isHistory, 1);
    ASSERT_GT(v.trendSet.Day(0)->GetRecordCount(), 0);
    QImage page(1754, 1240, QImage::Format_RGB32); // landscape: the pane is not turned
    page.fill(Qt::white);
    ASSERT_TRUE(v.PrintTo(page));
    page.save(QStringLiteral(XEMO_SHOT_DIR "/trend-print-pastday.png"));
    const int W = page.width(), H = page.height(), mx = W / 20, my = H / 20;
    const float s = std::min(static_cast<float>(W - 2 * mx) / v.width(), static_cast<float>(H - 2 * my) / v.height());
    // The middle of the past day's price pane, on the page.
    const _TickData& d = *v.trendSet.Day(0);
    const QRect area(mx + static_cast<int>((d.priceRect.left + d.priceRect.Width() / 4) * s),
                     my + static_cast<int>((d.priceRect.top + d.priceRect.Height() / 4) * s),
                     static_cast<int>(d.priceRect.Width() / 2 * s), static_cast<int>(d.priceRect.Height() / 2 * s));
    const int black = CountColour(page, area, qRgb(0, 0, 0));
    EXPECT_LT(black, area.width() * area.height() / 5) << "black " << black << " of " << area.width() * area.height();
    EXPECT_GT(black, 0) << "the past day's price line";
}

TEST_F(TrendViewTest, APrinterThatRefusesTheDocumentIsAnErrorOfThePreparation) {
    TempDir dir;
    TrendPage p(cu);
    std::vector<std::string> boxes;
    plat::SetMessageBoxHook([&](const std::string& text, const std::string& title, uint32_t) {
        boxes.push_back(title + "|" + text);
        return plat::IDOK;
    });
    struct Case {
        std::string file;
        const char* box; // nothing when the pane is printed
    } cases[] = {{dir.Path() + "/no-such-folder/trend.pdf", "错误|准备打印时出现错误。  "},
                 {dir.Path() + "/trend.pdf", nullptr}};
    for (const Case& c : cases) {
        boxes.clear();
        GetChartFrameHooks().runPrintDialog = [&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(c.file));
            return true;
        };
        p.view->Print();
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u) << c.file;
            EXPECT_EQ(boxes[0], c.box);
        } else {
            EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
            EXPECT_TRUE(std::filesystem::exists(c.file));
        }
        EXPECT_EQ(p.view->renderFlags, 2) << "the next paint renders normally";
    }
    GetChartFrameHooks().runPrintDialog = nullptr;
    plat::SetMessageBoxHook(nullptr);
}

} // namespace
