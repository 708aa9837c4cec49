// The tick chart model: zoom levels, the window of the newest or scrolled-back trades, the price axis of
// four to six whole steps, the open-interest scale, the average line and the cursor.
#include "chart/TickModel.h"
#include "ChartFixture.h"
#include "foundation/Configure.h"

#include <gtest/gtest.h>

namespace {

using namespace chartt;

struct ZoomCase {
    int level;
    float zoom;
};

// Each level runs as its own test. Halving below level 2 and whole steps from there on both appear
// in the cases: level 0 gives 0.25, level 2 gives 1, and level 5 gives 4.
class TickZoomTest : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(TickZoomTest, LevelGivesPixelsPerTick) {
    EXPECT_FLOAT_EQ(_Tick::ZoomOfLevel(GetParam().level), GetParam().zoom);
}

INSTANTIATE_TEST_SUITE_P(Levels, TickZoomTest,
                         ::testing::Values(ZoomCase{0, 0.25f}, ZoomCase{1, 0.5f}, ZoomCase{2, 1.0f},
                                           ZoomCase{5, 4.0f}, ZoomCase{7, 6.0f}));

// Tests fill the model with Load and then call Lay, since the window, rows and points they check
// are read after a layout. Calling the pair again on the same model shows how an existing window
// reacts to new ticks.
class TickModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        s = mk.Add(kNight, "cu2409", 100, 2);
        s.GetQuote()->prevClose = 1000;
        s.GetQuote()->prevOpenInterest = 5000;
        a = AttrOf(s);
        // A fixed zoom keeps the pixel sums below independent of the chart settings.
        model.zoom = 4;
    }
    // Builds n ticks with repeating values: prices run from base to base + 6, volumes from 1 to 3,
    // and the side alternates between 1 and 2. Open interest rises by one per tick, starting at
    // 5000.
    void Load(int n, int32_t base = 1000) {
        ticks.clear();
        for (int i = 0; i < n; ++i)
            ticks.push_back(Tick(base + i % 7, 1 + i % 3, static_cast<uint8_t>(1 + i % 2), 5000 + i));
        ASSERT_TRUE(model.SetTicks(ticks.data(), n, a));
    }
    // A plot 400 pixels wide: 100 ticks a page at zoom 4.
    void Lay() {
        // The side margins of 60 and 50 are added to the width, so exactly 400 pixels remain for
        // the plot, and 400 / 4 = 100 ticks.
        model.SetRectAndMargins({0, 0, 400 + 60 + 50, 500}, 60, 50, 18, 16);
        ASSERT_TRUE(model.Layout(a));
    }
    ChartMarkets mk;
    STKPTR s;
    VIEW_ATTR_15 a;
    _Tick model;
    std::vector<TICK> ticks;
};

TEST_F(TickModelTest, FollowingShowsNinetyPercentOfAPageOfTheNewestTicks) {
    Load(500);
    Lay();
    EXPECT_EQ(model.pageTicks, 100);
    // Ninety of the 100 ticks in a page are filled, so the window starts at 500 - 90 = 410 and
    // leaves a tenth of the page free.
    EXPECT_EQ(model.firstVisible, 410);
    EXPECT_EQ(model.endVisible, 500);
    EXPECT_EQ(model.GetVisibleCount(), 90);
    EXPECT_EQ(model.followLatest, 1);
    // New ticks: the window moves with them.
    Load(520);
    Lay();
    EXPECT_EQ(model.firstVisible, 430);
    EXPECT_EQ(model.endVisible, 520);
}

// A full page of 100 ticks away from the end counts as scrolled back and is kept. The narrower
// windows tried below return to the newest ticks.
TEST_F(TickModelTest, ScrolledBackWindowStaysUntilItShowsAboutNinetyPercent) {
    Load(500);
    model.firstVisible = 100;
    model.endVisible = 200;
    Lay();
    EXPECT_EQ(model.firstVisible, 100);
    EXPECT_EQ(model.endVisible, 200);
    EXPECT_EQ(model.followLatest, 0);
    for (int window : {89, 90, 91}) {
        // Both ends are set again on every pass because Lay has moved the window in the pass
        // before.
        model.firstVisible = 100;
        model.endVisible = 100 + window;
        Lay();
        EXPECT_EQ(model.endVisible, 500) << window << " ticks snap back to the newest";
    }
    // Near the end the window keeps at least 90% of a page.
    model.firstVisible = 480;
    // Only 20 ticks are asked for here, so the start moves back from 480 to 410 while the end
    // stays at 500.
    model.endVisible = 500;
    Lay();
    EXPECT_EQ(model.firstVisible, 410);
}

// With 30 ticks the window is short because there is no more data, which must not be taken for
// scrolling back. After the reload it starts at 150 - 90 = 60.
TEST_F(TickModelTest, FewTicksKeepFollowingAsMoreArrive) {
    Load(30);
    Lay();
    EXPECT_EQ(model.firstVisible, 0);
    EXPECT_EQ(model.endVisible, 30);
    Load(150);
    Lay();
    EXPECT_EQ(model.endVisible, 150) << "still the newest";
    EXPECT_EQ(model.firstVisible, 60);
}

TEST_F(TickModelTest, PriceAxisHasFourToSixWholeSteps) {
    ticks = {Tick(1000, 1, 1, 5000), Tick(1003, 1, 2, 5000), Tick(1001, 1, 1, 5000)};
    ASSERT_TRUE(model.SetTicks(ticks.data(), 3, a));
    model.showAverage = 0;
    // A price plot 120 pixels high.
    model.SetRectAndMargins({0, 0, 510, static_cast<int>(120 / 0.7f) + 2 * 18 + 16 + 1}, 60, 50, 18, 16);
    ASSERT_TRUE(model.Layout(a));
    // The 36 is the margin of 18 above and below the plot. 120 / 0.7 is cut to 171, and 0.7 of
    // that is only 119.7; the one extra pixel in the height lifts it to 120.4.
    ASSERT_EQ(model.priceRect.Height() - 36, 120);
    ASSERT_EQ(model.GetPriceRowCount(), 5);
    // The prices span 1000 to 1003, which is three steps of 1. Four steps are the minimum, so the
    // axis gains a row below the lowest price, at 999.
    const float want[5] = {1003, 1002, 1001, 1000, 999};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(model.GetPriceRows()[i].value, want[i]) << i;
    EXPECT_EQ(model.axisHigh, 1003);
    EXPECT_EQ(model.axisLow, 999);
    // The reference line stands on the row of the previous close.
    EXPECT_EQ(model.refLine[1], model.GetPriceRows()[3].y1);
    // Prices: the top row's price one pixel below the top row, the bottom's two above the bottom.
    EXPECT_EQ(model.PriceToY(1003, 1), model.GetPriceRows()[0].y1 + 1);
    EXPECT_EQ(model.PriceToY(999, 1), model.GetPriceRows()[4].y1 - 2);
    EXPECT_EQ(model.GetPricePoints()[1].y, model.PriceToY(1003, 1));
    // A point's x is its index times the zoom, plus the left margin and one pixel: 2 * 4 + 60 + 1
    // = 69.
    EXPECT_EQ(model.GetPricePoints()[2].x, 2 * 4 + 60 + 1);
}

// Every tick has an open interest of 5000, equal to the previous one, so the plain range would be
// zero. The scale runs from 5000 to 10000 instead, which puts the line on its minimum.
TEST_F(TickModelTest, EqualOpenInterestWidensTheScale) {
    ticks = {Tick(1000, 1, 1, 5000), Tick(1001, 2, 2, 5000), Tick(1002, 1, 1, 5000)};
    ASSERT_TRUE(model.SetTicks(ticks.data(), 3, a));
    // A volume plot of 120 to 179 pixels: four steps, h = 2.
    model.SetRectAndMargins({0, 0, 510, 600}, 60, 50, 18, 16);
    model.priceRatio = 0.7f;
    ASSERT_TRUE(model.Layout(a));
    ASSERT_EQ(model.GetVolumeRowCount(), 5);
    EXPECT_EQ(model.oiMin, 5000u);
    EXPECT_EQ(model.oiMax, 10000u);
    // By default the minimum lies on the middle one of the five rows; with PROP_OI_FULL_HEIGHT it
    // lies on the last. The flag takes effect at the next Layout, without setting the ticks again.
    EXPECT_EQ(model.GetOpenInterestPoints()[0].y, model.GetVolumeRows()[2].y1);
    a.propertyFlags = PROP_OI_FULL_HEIGHT;
    ASSERT_TRUE(model.Layout(a));
    EXPECT_EQ(model.GetOpenInterestPoints()[0].y, model.GetVolumeRows()[4].y1);
}

// The average is weighted by volume, so a total volume of zero leaves nothing to divide by and the
// line is absent.
TEST_F(TickModelTest, AverageLineNeedsSomeVolume) {
    ticks = {Tick(1000, 0, 1, 5000), Tick(1010, 0, 2, 5000)};
    ASSERT_TRUE(model.SetTicks(ticks.data(), 2, a));
    Lay();
    EXPECT_EQ(model.GetAveragePoints(), nullptr);
    ticks = {Tick(1000, 1, 1, 5000), Tick(1010, 3, 2, 5000)};
    ASSERT_TRUE(model.SetTicks(ticks.data(), 2, a));
    Lay();
    ASSERT_NE(model.GetAveragePoints(), nullptr);
    // (1 * 1000 + 3 * 1010) / 4 = 1007.5 is kept as a fraction in the point, while AverageAtX
    // gives the whole number 1007.
    EXPECT_FLOAT_EQ(model.GetAveragePoints()[1].price, (1000 + 3 * 1010) / 4.0f);
    EXPECT_EQ(model.AverageAtX(model.GetPricePoints()[1].x), (1000 + 3 * 1010) / 4);
    // The volume bars carry the trade's side.
    EXPECT_EQ(model.GetVolumePoints()[1].rawPrice, 2);
}

TEST_F(TickModelTest, CursorStepsThroughTheVisibleTicks) {
    Load(50);
    Lay();
    // All 50 ticks fit in the window, which starts at tick 0, so a point and its tick share the
    // same index here.
    const TrendPoint* p = model.GetPricePoints();
    ASSERT_NE(model.SetCursorAtX(p[10].x), nullptr);
    EXPECT_EQ(model.cursorIndex, 10);
    int x, y;
    const TICK* t = model.CursorNext(&x, &y);
    EXPECT_EQ(t, model.GetTicks() + 11);
    EXPECT_EQ(x, p[11].x);
    EXPECT_EQ(y, p[11].y);
    model.SetCursorAtX(p[49].x);
    t = model.CursorNext(&x, &y);
    EXPECT_EQ(t, model.GetTicks() + 49) << "the last tick stays";
    model.SetCursorAtX(p[0].x);
    t = model.CursorPrev(&x, &y);
    EXPECT_EQ(t, model.GetTicks());
    // The cursor is on the first tick, and with true the result is that tick's price, although y
    // is 0.
    EXPECT_EQ(model.PriceAtY(0, true), model.GetTicks()[0].price);
    // Twenty pixels are five ticks at zoom 4, well past the last point, so no tick is found.
    EXPECT_EQ(model.SetCursorAtX(p[49].x + 20), nullptr);
}

TEST_F(TickModelTest, NoTicksGiveAnEmptyWindow) {
    ASSERT_TRUE(model.SetTicks(nullptr, 0, a));
    Lay();
    EXPECT_EQ(model.firstVisible, 0);
    EXPECT_EQ(model.endVisible, 0);
    EXPECT_EQ(model.GetVisibleCount(), 0);
    int x, y;
    // With no tick to step to the result is null, so x and y must not be read afterwards.
    EXPECT_EQ(model.CursorNext(&x, &y), nullptr);
}

TEST_F(TickModelTest, ZoomComesFromTheChartSettings) {
    ConfigureMgr::Instance()->ClearCaches();
    // A new model is built after the caches are cleared, because SetUp has already overwritten the
    // zoom of the fixture's model.
    _Tick fresh;
    EXPECT_FLOAT_EQ(fresh.zoom, 4.0f) << "TickZoomLevel 5 by default";
    // The -1 marks a window not laid out yet; an empty chart that has been laid out has 0 instead.
    EXPECT_EQ(fresh.firstVisible, -1);
    EXPECT_EQ(fresh.separatorY, -1);
    EXPECT_FLOAT_EQ(fresh.priceRatio, 0.7f);
}

} // namespace
