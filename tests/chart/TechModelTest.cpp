// The K-line chart's arithmetic: zoom tables and pages, pane ratios, the shared time axis, ex-rights
// adjustment from worked examples, the ex-rights texts and the arbitrage lines with their gaps.
#include "chart/TechModel.h"
#include "foundation/BaseLib.h"
#include "marketdata/MarketFiles.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

uint32_t Day(int y, int m, int d) {
    return MakePackedTime(y, m, d);
}

BAR Bar(uint32_t time, int32_t price) {
    BAR b{};
    b.time = time;
    b.open = b.high = b.low = b.close = price;
    return b;
}

TEST(TechZoom, TablesGiveWidthGapAndPitchOfEveryLevel) {
    struct Level {
        uint32_t level;
        double width, gap, pitch;
    } levels[] = {{0, 0.5, 0, 0.5},
                  {1, 0.533333333, 0, 0.533333333},
                  {8, 1, 0, 1},
                  {10, 1.333333333, 0, 1.333333333},
                  {11, 1.5, 0.1, 1.6},
                  {12, 1.5, 0.5, 2},
                  {13, 2.166666667, 0.5, 2.666666667},
                  {14, 2.4, 0.8, 3.2},
                  {15, 3, 1, 4},
                  {16, 5, 1, 6},
                  {17, 5.5, 1.5, 7},
                  {20, 9, 2, 11},
                  {24, 17, 3, 20},
                  {28, 25, 3, 28}};
    for (const Level& l : levels) {
        EXPECT_DOUBLE_EQ(kTechBarWidth[l.level], l.width) << l.level;
        EXPECT_DOUBLE_EQ(kTechBarGap[l.level], l.gap) << l.level;
        EXPECT_NEAR(TechPitch(l.level), l.pitch, 1e-9) << l.level;
    }
    for (uint32_t k = 1; k < kTechZoomLevels; ++k)
        EXPECT_GT(TechPitch(k), TechPitch(k - 1)) << k;
}

TEST(TechZoom, VisibleBarsForAChartWidth) {
    struct Case {
        int32_t plotWidth;
        uint32_t level, timeCount;
        int32_t stored, first, visible;
    } cases[] = {
        {930, 16, 1000, -1, 1000 - 144, 144}, // trunc(930 x 0.93 / 6) = 144 on the last page
        {930, 16, 100, -1, 0, 100},           // fewer bars than a page
        {930, 16, 1000, 10, 10, 155},         // a stored first bar stays
        {930, 16, 1000, 900, 900, 100},       // bounded by the time count
        {1539, 0, 15000, -1, 15000 - 2862, 2862},
        {1539, 28, 15000, -1, 15000 - 51, 51},
        {1539, 28, 15000, 100, 100, 54},
        {0, 16, 50, -1, 50, 0},
    };
    for (const Case& c : cases) {
        const int32_t first = TechFirstVisible(c.stored, c.plotWidth, c.level, c.timeCount);
        EXPECT_EQ(first, c.first) << c.plotWidth << " " << c.level;
        EXPECT_EQ(TechVisibleCount(first, c.plotWidth, c.level, c.timeCount), c.visible) << c.plotWidth;
    }
    EXPECT_EQ(TechSlotAt(100 + 13, 100, 16), 2);
    EXPECT_EQ(TechSlotCentre(100, 2, 16), 100 + 15); // trunc(2.5 + 1 + 12)
}

TEST(TechPanes, RatiosByPaneCountAndFromTheStoredRecord) {
    double r[kTechMaxPanes];
    TechPaneRatios(1, nullptr, r);
    EXPECT_DOUBLE_EQ(r[0], 1.0);
    TechPaneRatios(3, nullptr, r);
    EXPECT_DOUBLE_EQ(r[0], 0.6);
    EXPECT_DOUBLE_EQ(r[1], 0.16);
    EXPECT_NEAR(r[2], 0.24, 1e-12);
    TechPaneRatios(6, nullptr, r);
    EXPECT_DOUBLE_EQ(r[0], 0.4);
    EXPECT_NEAR(r[5], 0.6 - 4 * 0.12 + 0.0, 1e-12);
    const float stored[5] = {0.5f, 0.3f, 0, 0, 0};
    TechPaneRatios(3, stored, r);
    EXPECT_NEAR(r[0], 0.5, 1e-6);
    EXPECT_NEAR(r[1], 0.3, 1e-6);
    EXPECT_NEAR(r[2], 0.2, 1e-6);
    TechPaneRatios(9, nullptr, r); // more than six keeps six
    EXPECT_DOUBLE_EQ(r[0], 0.4);
}

TEST(TechTimeAxis, OverlayTimesJoinTheAxisInOrderOnce) {
    EXPECT_EQ(LowerBoundU32(nullptr, 0, 5), 0u);
    const uint32_t v[] = {10, 20, 30};
    EXPECT_EQ(LowerBoundU32(v, 3, 20), 1u);
    EXPECT_EQ(LowerBoundU32(v, 3, 31), 3u);
    std::vector<uint32_t> axis = {Day(2024, 6, 3), Day(2024, 6, 5), Day(2024, 6, 7)};
    const BAR overlay[] = {Bar(Day(2024, 6, 4), 1), Bar(Day(2024, 6, 5), 1), Bar(Day(2024, 6, 6), 1)};
    MergeTimes(&axis, overlay, 3);
    EXPECT_EQ(axis, (std::vector<uint32_t>{Day(2024, 6, 3), Day(2024, 6, 4), Day(2024, 6, 5), Day(2024, 6, 6),
                                           Day(2024, 6, 7)}));
}

WeightRecord Weight(uint32_t date) {
    WeightRecord w{};
    w.date = date;
    return w;
}

TEST(TechExRights, WorkedExamplesForwardAndBackward) {
    // A cash dividend of 10 yuan per 10 shares (raw 10000 at divisor 1000), ex-date 2014-06-20.
    WeightRecord dividend = Weight(Day(2014, 6, 20));
    dividend.dividend = 10000;
    EXPECT_EQ(ApplyExRights(dividend, 20000), 19000); // trunc((10 x 20000 - 10000) / 10)
    EXPECT_EQ(UndoExRights(dividend, 19000), 20000);  // trunc((10 x 19000 + 10000) x 0.1)
    // Bonus shares 10 per 10: the price halves.
    WeightRecord bonus = Weight(Day(2015, 5, 4));
    bonus.bonus = 100000;
    EXPECT_EQ(ApplyExRights(bonus, 20000), 10000);
    EXPECT_EQ(UndoExRights(bonus, 10000), 20000);
    // Rights 3 per 10 at 8.000 (raw 8000) and 2 converted per 10: (3 x 8000 + 10 x 20000) / 15 = 14933.33.
    WeightRecord rights = Weight(Day(2016, 3, 1));
    rights.rights = 30000;
    rights.rightsPrice = 8000;
    rights.converted = 20000;
    EXPECT_EQ(ApplyExRights(rights, 20000), 14933);
    EXPECT_EQ(UndoExRights(rights, 14933), 19999); // (15 x 14933 - 24000) x 0.1 = 19999.5
    // Bars around the dividend's date: forward changes the bar before it; backward the bar on it.
    BAR bars[] = {Bar(Day(2014, 6, 19), 20000), Bar(Day(2014, 6, 20), 19000)};
    BAR forward[2], backward[2];
    std::memcpy(forward, bars, sizeof bars);
    std::memcpy(backward, bars, sizeof bars);
    AdjustBarsForward(forward, 2, &dividend, 1);
    EXPECT_EQ(forward[0].close, 19000);
    EXPECT_EQ(forward[0].high, 19000);
    EXPECT_EQ(forward[1].close, 19000);
    AdjustBarsBackward(backward, 2, &dividend, 1);
    EXPECT_EQ(backward[0].close, 20000);
    EXPECT_EQ(backward[1].close, 20000);
    // Two records: a bar before both is converted by each, earliest first; backward, latest first.
    const WeightRecord two[] = {dividend, bonus};
    BAR early = Bar(Day(2014, 1, 2), 30000);
    AdjustBarsForward(&early, 1, two, 2);
    EXPECT_EQ(early.close, ApplyExRights(bonus, ApplyExRights(dividend, 30000)));
    BAR late = Bar(Day(2015, 6, 1), 10000);
    AdjustBarsBackward(&late, 1, two, 2);
    EXPECT_EQ(late.close, UndoExRights(dividend, UndoExRights(bonus, 10000)));
    // Volume is never adjusted.
    BAR v = Bar(Day(2014, 1, 2), 30000);
    v.volume = 123;
    AdjustBarsForward(&v, 1, two, 2);
    EXPECT_EQ(v.volume, 123);
}

TEST(TechExRights, RangeQueryAndTexts) {
    WeightRecord a = Weight(Day(2014, 6, 20));
    a.dividend = 10000;
    a.bonus = 50000;
    WeightRecord b = Weight(Day(2014, 6, 23));
    b.tradableShares = 5000;
    WeightRecord c = Weight(Day(2014, 7, 1));
    c.converted = 30000;
    WeightRecord d = Weight(Day(2014, 7, 2));
    d.rights = 10000;
    const WeightRecord w[] = {a, b, c, d};
    EXPECT_TRUE(HasWeightBetween(w, 4, Day(2014, 6, 21), Day(2014, 6, 23) | 0x5FB));
    EXPECT_FALSE(HasWeightBetween(w, 4, Day(2014, 6, 24), Day(2014, 6, 30)));
    EXPECT_FALSE(HasWeightBetween(w, 4, Day(2015, 1, 1), Day(2015, 2, 1)));
    EXPECT_FALSE(HasWeightBetween(nullptr, 0, 0, ~0u));
    char text[1024];
    ASSERT_TRUE(
        FormatWeightText(w, 4, text, sizeof text, Day(2014, 6, 21), Day(2014, 6, 23) | 0x5FB, 1000, 2));
    EXPECT_EQ(plat::GbkToUtf8(text), "除权日 2014-06-23\r\n上市后流通股本5000万股");
    ASSERT_TRUE(FormatWeightText(w, 4, text, sizeof text, Day(2014, 6, 1), Day(2014, 7, 31), 1000, 2));
    // Four records in range show the first three only.
    EXPECT_EQ(plat::GbkToUtf8(text), "除权日 2014-06-20\r\n每10股送5.000股\r\n每10股送红利10.00元\r\n\r\n"
                                     "除权日 2014-06-23\r\n上市后流通股本5000万股\r\n\r\n"
                                     "除权日 2014-07-01\r\n每10股转增3.000股");
    // A short buffer keeps what fits.
    char small[24];
    ASSERT_TRUE(FormatWeightText(w, 4, small, sizeof small, Day(2014, 6, 1), Day(2014, 7, 31), 1000, 2));
    EXPECT_EQ(plat::GbkToUtf8(small), "除权日 2014-06-20");
    EXPECT_FALSE(FormatWeightText(w, 4, text, sizeof text, Day(2014, 6, 24), Day(2014, 6, 30), 1000, 2));
}

TEST(TechArbitrage, UnmatchedPartnerBarsAreGapsAndKindTwoSharesTheDifferenceScale) {
    const uint32_t times[] = {Day(2024, 6, 3), Day(2024, 6, 4), Day(2024, 6, 5)};
    const BAR chart[] = {Bar(times[0], 2000), Bar(times[1], 2200), Bar(times[2], 2400)};
    const BAR partner[] = {Bar(times[0], 1000), Bar(Day(2024, 6, 1), 1000), Bar(times[2], 0),
                           Bar(times[1], 1100)};
    double l1[4], l2[4], ranges[4] = {};
    ArbitrageLines(times, chart, 3, 100, partner, 4, 100, 3, 0, l1, nullptr, ranges);
    EXPECT_DOUBLE_EQ(l1[0], 2.0);
    EXPECT_TRUE(std::isnan(l1[1])); // never a ratio of 1
    EXPECT_DOUBLE_EQ(l1[2], 0.0);   // a zero partner price
    ArbitrageLines(times, chart, 3, 100, partner, 4, 100, 3, 1, l1, nullptr, ranges);
    EXPECT_DOUBLE_EQ(l1[0], 10.0);
    EXPECT_TRUE(std::isnan(l1[1])); // never a difference of 0
    ArbitrageLines(times, chart, 3, 100, partner, 4, 100, 3, 2, l1, l2, ranges);
    EXPECT_DOUBLE_EQ(ranges[0], 10.0); // difference 20-10, 24-0, 22-11
    EXPECT_DOUBLE_EQ(ranges[1], 24.0);
    EXPECT_DOUBLE_EQ(ranges[2], 0.0); // ratio 2, 0, 2
    EXPECT_DOUBLE_EQ(ranges[3], 2.0);
    EXPECT_DOUBLE_EQ(l2[0], 24.0); // ratio 2 at the top of the difference range
    EXPECT_DOUBLE_EQ(l2[2], 10.0);
    EXPECT_TRUE(std::isnan(l2[1]));
    // Every partner bar unmatched: the ranges stay finite and apart.
    const BAR none[] = {Bar(Day(2020, 1, 1), 5)};
    ArbitrageLines(times, chart, 3, 100, none, 1, 100, 3, 2, l1, l2, ranges);
    EXPECT_TRUE(std::isnan(l1[0]) && std::isnan(l2[0]));
    EXPECT_DOUBLE_EQ(ranges[1] - ranges[0], 0.0001);
}

TEST(TechFiles, EveryPeriodRefreshesItsOwnBarFile) {
    EXPECT_EQ(TechBarFileKind(CYCLE_ANY_MINUTES, 120), BAR_FILE_MIN60);
    EXPECT_EQ(TechBarFileKind(CYCLE_ANY_MINUTES, 10), BAR_FILE_MIN5);
    EXPECT_EQ(TechBarFileKind(CYCLE_ANY_MINUTES, 7), BAR_FILE_MIN1);
    EXPECT_EQ(TechBarFileKind(CYCLE_MIN3, 0), BAR_FILE_MIN1);
    EXPECT_EQ(TechBarFileKind(CYCLE_MIN30, 0), BAR_FILE_MIN5);
    EXPECT_EQ(TechBarFileKind(CYCLE_MIN240, 0), BAR_FILE_MIN60);
    EXPECT_EQ(TechBarFileKind(CYCLE_QUARTER, 0), BAR_FILE_DAY);
}

} // namespace

namespace {

TEST(TechZoneStats, FiguresOverTheIntervalMatchSumsOfItsBars) {
    std::vector<BAR> bars;
    uint32_t t = MakePackedTime(2024, 6, 3);
    for (int k = 0; k < 12; ++k, t = PackedDateAddDay(t)) {
        BAR b{};
        b.time = t;
        b.open = 1000 + 10 * k;
        b.close = 1005 + 10 * k + (k % 3) * 7;
        b.high = b.close + 20 + k;
        b.low = b.open - 15 - k;
        b.volume = 100 + 17 * k;
        b.amount = static_cast<float>(b.volume * b.close);
        b.openInterest = 5000 + 40 * static_cast<uint32_t>(k);
        b.settle = k == 3 ? 1030 : 0;
        bars.push_back(b);
    }
    // From bar 3 to bar 8 of a futures day chart: the reference is bar 3's settlement price.
    const ZoneStats z = ComputeZoneStats(bars.data(), 12, bars[3].time, bars[8].time, 7, 10, 1);
    ASSERT_EQ(z.first, 3);
    ASSERT_EQ(z.last, 8);
    EXPECT_EQ(z.count, 6u);
    double volume = 0, weighted = 0;
    int32_t high = INT32_MIN, low = INT32_MAX;
    for (int k = 3; k <= 8; ++k) {
        volume += bars[k].volume;
        weighted += bars[k].close / 10.0 * bars[k].volume;
        high = std::max(high, bars[k].high);
        low = std::min(low, bars[k].low);
    }
    EXPECT_DOUBLE_EQ(z.volume, volume);
    EXPECT_DOUBLE_EQ(z.average, weighted / volume);
    EXPECT_DOUBLE_EQ(z.high, high / 10.0);
    EXPECT_DOUBLE_EQ(z.low, low / 10.0);
    EXPECT_DOUBLE_EQ(z.open, bars[3].open / 10.0);
    EXPECT_DOUBLE_EQ(z.close, bars[8].close / 10.0);
    EXPECT_DOUBLE_EQ(z.interestChange, 5 * 40.0);
    EXPECT_DOUBLE_EQ(z.change, (bars[8].close - 1030) * 100.0 / 1030);
    EXPECT_DOUBLE_EQ(z.amplitude, (high - low) * 100.0 / 1030);
    // Ends between bars step inward to the nearest bars; one bar alone is an interval too.
    const ZoneStats inner = ComputeZoneStats(bars.data(), 12, MakePackedTime(2024, 6, 2),
                                             MakePackedTime(2024, 6, 3, 12, 0), 7, 10, 0);
    EXPECT_EQ(inner.first, 0);
    EXPECT_EQ(inner.last, 0);
    EXPECT_EQ(inner.count, 1u);
    EXPECT_DOUBLE_EQ(inner.change, (bars[0].close - bars[0].close) * 100.0 / bars[0].close);
    // No bar inside: nothing found, and no division by a zero count or volume.
    const ZoneStats none =
        ComputeZoneStats(bars.data(), 12, MakePackedTime(2025, 1, 1), MakePackedTime(2025, 2, 1), 7, 10, 0);
    EXPECT_EQ(none.first, -1);
    EXPECT_EQ(none.count, 0u);
    // Minute bars across a break: the start steps minute by minute to the first bar after it.
    std::vector<BAR> minutes(3);
    minutes[0].time = MakePackedTime(2024, 6, 3, 11, 29);
    minutes[1].time = MakePackedTime(2024, 6, 3, 13, 31);
    minutes[2].time = MakePackedTime(2024, 6, 3, 13, 32);
    const ZoneStats m = ComputeZoneStats(minutes.data(), 3, MakePackedTime(2024, 6, 3, 11, 45),
                                         MakePackedTime(2024, 6, 3, 23, 59), 6, 1, 1);
    EXPECT_EQ(m.first, 1);
    EXPECT_EQ(m.last, 2);
    EXPECT_FALSE(m.hasAverage); // no volume
    // A time that is no date-time ends the search instead of stepping for ever.
    const ZoneStats bad =
        ComputeZoneStats(minutes.data(), 3, 0x3F, MakePackedTime(2024, 6, 3, 13, 0), 6, 1, 1);
    EXPECT_EQ(bad.first, -1);
}

} // namespace

namespace {

TEST(TechMargins, TheMainPaneKeepsItsTopAndBottomFree) {
    struct Case {
        const char* what;
        double lo, hi;
        int height;
        bool reversed;
        double wantLo, wantHi;
    };
    const Case cases[] = {
        {"a tall plot keeps 2 % above and 3 % below", 0, 95, 1000, false, -3, 97},
        {"reversed, the sides swap with the values", 0, 95, 1000, true, -2, 98},
        {"100 pixels: 7 and 14 pixels instead of 2 % and 3 %", 0, 79, 100, false, -14, 86},
        {"100 pixels reversed: 14 at the maximum's side (the bottom), 7 at the top", 0, 79, 100, true, -7, 93},
        {"20 pixels: the margins would fill the plot, so none", 10, 20, 20, false, 10, 20},
        {"a flat range stays flat", 5, 5, 300, false, 5, 5},
    };
    for (const Case& c : cases) {
        double lo = c.lo, hi = c.hi;
        TechPadRange(&lo, &hi, c.height, c.reversed);
        EXPECT_NEAR(lo, c.wantLo, 1e-9) << c.what;
        EXPECT_NEAR(hi, c.wantHi, 1e-9) << c.what;
    }
}

// The bars' times are China time as the exchanges keep them; the labels never pass through the machine's
// own zone, so a machine on UTC labels a night-session bar with its Chinese date.
TEST(TechTimeLabels, KeyChangesOfDayWeekAndMinuteBarsAcrossTheYearEnd) {
    const char* oldTz = std::getenv("TZ");
    const std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    auto width = [](const std::string& t) { return static_cast<int>(t.size()) * 6; };
    struct Slot {
        int y, m, d, hh, mm, x;
    };
    struct Case {
        const char* what;
        bool daily;
        int plotLeft, rightLimit;
        std::vector<Slot> bars;
        std::vector<std::pair<int, std::string>> labels;
    };
    const std::vector<Case> cases = {
        {"day bars: YYYYMM at the first key, a month change too close to it is skipped, YYYYMM again at the "
         "new year, then the month alone",
         true, 10, 1000,
         {{2025, 11, 28, 0, 0, 100}, {2025, 12, 1, 0, 0, 140}, {2025, 12, 2, 0, 0, 180}, {2025, 12, 31, 0, 0, 220},
          {2026, 1, 2, 0, 0, 260}, {2026, 1, 5, 0, 0, 300}, {2026, 2, 2, 0, 0, 340}, {2026, 2, 3, 0, 0, 380}},
         {{82, "202511"}, {242, "202601"}, {334, "02"}}},
        {"week bars across the year end",
         true, 10, 1000,
         {{2025, 12, 19, 0, 0, 100}, {2025, 12, 26, 0, 0, 150}, {2026, 1, 2, 0, 0, 200}, {2026, 1, 9, 0, 0, 250},
          {2026, 1, 30, 0, 0, 400}, {2026, 2, 6, 0, 0, 450}},
         {{82, "202512"}, {182, "202601"}, {444, "02"}}},
        {"week bars: a label that would run into the price axis is left out; the first keeps off the left edge",
         true, 10, 420,
         {{2025, 12, 19, 0, 0, 20}, {2026, 1, 2, 0, 0, 200}, {2026, 2, 6, 0, 0, 450}},
         {{12, "202512"}, {182, "202601"}}},
        {"five-minute bars: the night session keeps its Chinese date (21:05 is 13:05 UTC), MMDD at a month "
         "change, the day alone within the month, a day too close to the last label skipped",
         false, 10, 1000,
         {{2025, 12, 31, 14, 55, 100}, {2025, 12, 31, 15, 0, 110}, {2025, 12, 31, 21, 5, 120},
          {2026, 1, 2, 9, 5, 200}, {2026, 1, 2, 21, 5, 260}, {2026, 1, 5, 9, 5, 300}, {2026, 1, 6, 9, 5, 340},
          {2026, 1, 7, 9, 5, 400}},
         {{88, "1231"}, {188, "0102"}, {294, "05"}, {394, "07"}}},
        {"one-minute bars of one day after the first give no label but the first",
         false, 10, 1000,
         {{2026, 1, 7, 9, 1, 100}, {2026, 1, 7, 9, 2, 200}, {2026, 1, 7, 9, 3, 300}},
         {{88, "0107"}}},
    };
    for (const Case& c : cases) {
        std::vector<TechTimeSlot> bars;
        for (const Slot& s : c.bars)
            bars.push_back({MakePackedTime(s.y, s.m, s.d, s.hh, s.mm), s.x});
        const std::vector<TechTimeLabel> got = TechTimeLabels(bars, c.daily, c.plotLeft, c.rightLimit, width);
        std::vector<std::pair<int, std::string>> shown;
        for (const TechTimeLabel& l : got)
            shown.emplace_back(l.left, l.text);
        EXPECT_EQ(shown, c.labels) << c.what;
    }
    if (oldTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace

// The data window tells a bar's time as year, month and day for the daily periods and as month, day, hour
// and minute for the minute periods (the minute periods read the time already in the reference zone).
TEST(TechBarInfo, TimeTextPerPeriod) {
    const uint32_t exchange = MakePackedTime(2026, 12, 15, 14, 55);
    const uint32_t refer = MakePackedTime(2026, 12, 15, 15, 55); // an hour later in the reference zone
    struct Case {
        uint8_t cycle;
        const char* text;
    };
    const Case cases[] = {
        {CYCLE_MIN1, "12151555"},    {CYCLE_MIN3, "12151555"},     {CYCLE_ANY_MINUTES, "12151555"},
        {CYCLE_MIN5, "12151555"},    {CYCLE_MIN15, "12151555"},    {CYCLE_MIN30, "12151555"},
        {CYCLE_MIN60, "12151555"},   {CYCLE_MIN120, "12151555"},   {CYCLE_MIN240, "12151555"},
        {CYCLE_DAY, "20261215"},     {CYCLE_WEEK, "20261215"},     {CYCLE_MONTH, "20261215"},
        {CYCLE_QUARTER, "20261215"}, {CYCLE_ANY_DAYS, "20261215"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BarInfoTimeText(c.cycle, exchange, refer), c.text) << int(c.cycle);
    // Single-digit months, days, hours and minutes keep their leading zeros.
    EXPECT_EQ(BarInfoTimeText(CYCLE_MIN1, 0, MakePackedTime(2027, 1, 4, 9, 5)), "01040905");
    EXPECT_EQ(BarInfoTimeText(CYCLE_DAY, MakePackedTime(2027, 1, 4), 0), "20270104");
}
