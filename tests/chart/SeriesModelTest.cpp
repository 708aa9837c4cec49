// The day series and the series set: slots and time lines of each kind of trading day, the series'
// trading day, the merged axis of overlays and of several days, the common price axis and its reference,
// the volume and open-interest scales, the average line and the cursor.
#include "ChartFixture.h"
#include "chart/MultiTrend.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace chartt;

// Pixel sizes passed to the layouts below. The top strip counts twice in a height, once for the
// price pane and once for the volume pane, which is why 2 * kTop appears in the sums.
constexpr int kTop = 18, kBottom = 16, kLabel = 30;

// Turns a time value, hours times 100 plus hundredths of an hour, into minutes of the day. The 59
// rounds up what was lost when the hundredths were cut: 925 gives 540 + 1559 / 100 = 555, or
// 09:15, and 916 gives 540 + 1019 / 100 = 550, or 09:10.
int DecodeTimeValue(int v) {
    return v / 100 * 60 + (v % 100 * 60 + 59) / 100;
}

// One kind of trading day with its expected slots. Minutes of a session after midnight count on
// past 1440, so 1981 is 33:01, one minute past nine the next morning.
struct SlotCase {
    const char* name;
    int market;
    int slots;
    std::vector<std::pair<int, int>> slotAt; // slot index, minute of day
    std::vector<int> lines;                  // minutes of day of the time lines
};

class SlotTest : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SlotTest, SlotsAndTimeLinesFollowTheSessions) {
    const SlotCase& c = GetParam();
    ChartMarkets mk;
    // The last argument picks the class within the market. Stocks are class 1 there; class 0 is
    // the one the index test below uses.
    STKPTR s = mk.Add(c.market, "X1", 1, 0, c.market == kStocks ? 1 : 0);
    int minutes[kDayRecords];
    const STKINFO* info = s.GetInfo();
    ASSERT_NE(info, nullptr);
    // Fills the minute of each slot and returns how many there are. The buffer holds a full day's
    // records, the most a class may need here.
    ASSERT_EQ(ClassSlotMinutes(mk.M(c.market), info->classIndex, minutes), c.slots);
    for (auto [k, m] : c.slotAt)
        EXPECT_EQ(minutes[k], m) << "slot " << k;

    _TickData d;
    VIEW_ATTR_15 a = AttrOf(s);
    // Position 1 is used for a day standing alone. Days side by side take 2 for the first, 4 for
    // the middle and 3 for the last, as the test with three days shows.
    d.dayPosition = 1;
    d.SetMargins(60, 50, kTop, kLabel, kBottom);
    d.SetRect({0, 0, 1200, 600});
    // Without a series set around it, the day gets its reference price and axis bounds by hand.
    // They have to be there before Layout.
    d.refPrice = 100;
    d.axisHigh = 110;
    d.axisLow = 90;
    ASSERT_TRUE(d.Layout(a, 0.7f, 0));
    std::vector<int> lines;
    for (int j = 0; j < d.GetTimeLineCount(); ++j)
        lines.push_back(DecodeTimeValue(d.GetTimeLines()[j].timeValue));
    EXPECT_EQ(lines, c.lines);
    // Lines stand at their slots: the first one pixel left of the plot's left edge, the last at its right.
    EXPECT_EQ(d.GetTimeLines()[0].x1, 60 - 1);
    // The plot is 1200 - 60 - 50 = 1090 pixels wide, so the last line stands at x 1150.
    EXPECT_EQ(d.GetTimeLines()[d.GetTimeLineCount() - 1].x1, 60 + (1200 - 60 - 50));
}

// Both ends are included: 1260 to 1590 gives twelve values, 21:00 to 02:30.
std::vector<int> Every30(int from, int to) {
    std::vector<int> out;
    for (int m = from; m <= to; m += 30)
        out.push_back(m);
    return out;
}

std::vector<SlotCase> SlotCases() {
    // The night part runs on without a break past 1440. The morning and afternoon lines are listed
    // one by one with a day added: 2010 is 09:30 and 2340 is 15:00. 09:00 has no line of its own,
    // since the slot after 02:30 is already 09:01.
    std::vector<int> night = Every30(1260, 1590);
    for (int m : {2010, 2040, 2100, 2130, 2280, 2310, 2340})
        night.push_back(m);
    // The first minute of a session after a break has no slot. Index futures go from 690 (11:30)
    // straight to 781 (13:01), so two sessions of 135 minutes and the opening minute make 271
    // slots. Stocks have 120 + 120 + 1 = 241.
    return {
        {"IndexFuturesWithLunchBreak",
         kIndexFutures,
         271,
         {{0, 555}, {1, 556}, {135, 690}, {136, 781}, {270, 915}},
         {555, 570, 600, 630, 660, 690, 810, 840, 870, 900, 915}},
        {"NightSessionCrossingMidnight",
         kNight,
         556,
         {{0, 1260}, {180, 1440}, {330, 1590}, {331, 1981}, {555, 2340}},
         night},
        {"StocksWithLunchBreak",
         kStocks,
         241,
         {{0, 570}, {120, 690}, {121, 781}, {240, 900}},
         {570, 600, 630, 660, 690, 810, 840, 870, 900}},
    };
}

// The case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Days, SlotTest, ::testing::ValuesIn(SlotCases()),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(SeriesModelTest, NightLabelsAfterMidnightShowTheClockOfTheMorning) {
    ChartMarkets mk;
    STKPTR s = mk.Add(kNight, "cu2409", 1, 0);
    _TickData d;
    d.dayPosition = 1;
    d.SetMargins(60, 50, kTop, kLabel, kBottom);
    d.SetRect({0, 0, 2400, 600}); // wide enough for every label
    d.refPrice = 100;
    d.axisHigh = 110;
    d.axisLow = 90;
    ASSERT_TRUE(d.Layout(AttrOf(s), 0.7f, 0));
    std::vector<std::string> texts;
    for (int j = 0; j < d.GetTimeLabelCount(); ++j)
        texts.push_back(d.GetTimeLabels()[j].text);
    // Guards the index 11 below. With a label each half hour from 21:00, the seventh is midnight
    // and the twelfth 02:30; hours past 24 are shown as clock time.
    ASSERT_GE(texts.size(), 12u);
    EXPECT_EQ(texts[0], "21:00");
    EXPECT_EQ(texts[6], "00:00");
    EXPECT_EQ(texts[11], "02:30");
    EXPECT_EQ(texts.back(), "15:00");
    // Labels sit under the volume pane, centred on their lines.
    EXPECT_EQ(d.GetTimeLabels()[1].y, 600 - kBottom + 2);
    // A label is 30 pixels wide, so it starts 15 to the left of its line.
    EXPECT_EQ(d.GetTimeLabels()[1].x, d.GetTimeLines()[1].x1 - kLabel / 2);
}

TEST(SeriesModelTest, LabelsThinOutWhenTheyWouldTouch) {
    ChartMarkets mk;
    STKPTR s = mk.Add(kNight, "cu2409", 1, 0);
    _TickData d;
    d.dayPosition = 1;
    d.SetMargins(60, 50, kTop, kLabel, kBottom);
    // Leaves 390 pixels for the plot, too few for a label at each of the night market's time
    // lines.
    d.SetRect({0, 0, 500, 600});
    ASSERT_TRUE(d.Layout(AttrOf(s), 0.7f, 0));
    const TimeLabel* l = d.GetTimeLabels();
    // Starts far to the left so that the first visible label passes the distance check.
    int lastX = -1000;
    int shown = 0;
    for (int j = 0; j < d.GetTimeLabelCount(); ++j) {
        if (!l[j].visible) continue;
        // Visible labels keep at least 35 pixels from start to start, their own width and a gap of
        // 5.
        EXPECT_GE(l[j].x - lastX, kLabel + 5) << l[j].text;
        lastX = l[j].x;
        ++shown;
    }
    EXPECT_GT(shown, 2);
    // At least one label has to be hidden, otherwise the narrow plot would not have tested the
    // thinning at all.
    EXPECT_LT(shown, d.GetTimeLabelCount());
}

TEST(SeriesModelTest, SeriesTradingDayOfANightMarket) {
    ChartMarkets mk;
    STKPTR s = mk.Add(kNight, "cu2409", 1, 0);
    s.GetQuote()->last = 70000;
    CMultiTrend set;
    auto t = Trend({70000, 70010});
    // Friday evening: the night belongs to Monday's trading day.
    mk.SetClock(kNight, Dt(2024, 6, 7, 21, 30));
    // The trading day is worked out from the market's clock when the trend is set. That is why
    // SetTrend is called again after each change of the clock, and why the date can be checked
    // before any Layout.
    set.SetTrend(t.data(), 2, AttrOf(s));
    ASSERT_EQ(set.DayCount(), 1);
    EXPECT_TRUE(set.Last()->tradeDate.SameDate(Dt(2024, 6, 10)));
    // The evening before the October holidays has no night session: the trading day stays that day's.
    mk.SetClock(kNight, Dt(2024, 9, 30, 21, 30));
    set.SetTrend(t.data(), 2, AttrOf(s));
    EXPECT_TRUE(set.Last()->tradeDate.SameDate(Dt(2024, 9, 30)));
    // The first night after them belongs to the next day.
    mk.SetClock(kNight, Dt(2024, 10, 8, 21, 30));
    set.SetTrend(t.data(), 2, AttrOf(s));
    EXPECT_TRUE(set.Last()->tradeDate.SameDate(Dt(2024, 10, 9)));
    VIEW_ATTR_15 a = AttrOf(s);
    set.SetRect({0, 0, 800, 500});
    ASSERT_TRUE(set.Layout(a, "", 60, 50, kTop, kLabel, kBottom));
    // The text shows the trading day, 9 October, although the clock stands on the evening of the
    // 8th.
    EXPECT_STREQ(set.Last()->dateText, "10/09");
}

// ---- the merged axis

class OverlayAxisOwner : public SeriesOwner {
public:
    // The set calls this when the merged axis does not fit. Counting the calls lets the tests tell
    // one notice from none or several.
    void OverlayAxisTooLong() override { ++failures; }
    int failures = 0;
};

TEST(SeriesModelTest, OverlayFromANightMarketShiftsTheDaySessionPastMidnight) {
    ChartMarkets mk;
    STKPTR main = mk.Add(kIndexFutures, "IF2406", 10, 1);
    STKPTR night = mk.Add(kNight, "cu2409", 1, 0);
    main.GetQuote()->last = 35000;
    night.GetQuote()->last = 70000;
    // Both trends fill all slots of their classes, 271 and 556, so each minute of either axis has
    // a point.
    auto tm = Trend(std::vector<int32_t>(271, 35000));
    auto tn = Trend(std::vector<int32_t>(556, 70000));
    CMultiTrend set;
    OverlayAxisOwner owner;
    set.SetOwner(&owner);
    VIEW_ATTR_15 a = AttrOf(main);
    set.SetTrend(tm.data(), 271, a);
    ASSERT_TRUE(set.AddOverlayTrend(tn.data(), 556, night, 0));
    set.SetRect({0, 0, 1200, 600});
    ASSERT_TRUE(set.Layout(a, "", 60, 50, kTop, kLabel, kBottom));
    const _TickData& d = *set.Last();
    // Here the main series is the one moved, by a whole day, and the value is -1. In the next test
    // the overlay's hours move and it stays 0.
    EXPECT_EQ(d.hoursShifted, -1);
    // The union of both axes, the day session's minutes moved by a day.
    std::set<int> keys;
    int m[kDayRecords];
    int n = ClassSlotMinutes(mk.M(kIndexFutures), 0, m);
    for (int k = 0; k < n; ++k)
        keys.insert(m[k] + 1440);
    n = ClassSlotMinutes(mk.M(kNight), 0, m);
    for (int k = 0; k < n; ++k)
        keys.insert(m[k]);
    EXPECT_EQ(d.timeKeyCount, keys.size());
    // 9 + 24 = 33: the hour keeps growing past midnight so that times sort in the order they
    // happen.
    EXPECT_EQ(d.GetPoints()[0].hour, 33); // 09:15 of the morning after the night
    EXPECT_EQ(d.GetPoints()[0].minute, 15);
    // Looks up the overlay's point at the x of the main series' first minute. The same hour there
    // shows that both use one axis.
    EXPECT_EQ(set.OverlayPointAtX(d.GetPoints()[0].x, 0, nullptr)->hour, 33);
    EXPECT_EQ(owner.failures, 0);
    // Points of both securities stand where their times are on the one axis.
    int firstNight = d.GetOverlayPoints(0)[0].x;
    EXPECT_LT(firstNight, d.GetPoints()[0].x);
}

TEST(SeriesModelTest, OverlayOneZoneHourAheadMovesItsHoursBack) {
    ChartMarkets mk;
    STKPTR main = mk.Add(kStocks, "600000", 100, 2, 1);
    STKPTR ahead = mk.Add(kAhead, "NK", 1, 0);
    main.GetQuote()->last = 1000;
    ahead.GetQuote()->last = 38000;
    auto tm = Trend(std::vector<int32_t>(241, 1000));
    auto ta = Trend(std::vector<int32_t>(241, 38000));
    CMultiTrend set;
    VIEW_ATTR_15 a = AttrOf(main);
    set.SetTrend(tm.data(), 241, a);
    set.AddOverlayTrend(ta.data(), 241, ahead, 0);
    set.SetRect({0, 0, 1200, 600});
    ASSERT_TRUE(set.Layout(a, "", 60, 50, kTop, kLabel, kBottom));
    const _TickData& d = *set.Last();
    EXPECT_EQ(d.hoursShifted, 0);
    // On the main market's clock the overlay opens at 08:30, an hour before the stocks' 09:30, so
    // its first point lies further left.
    EXPECT_EQ(d.GetOverlayPoints(0)[0].hour, 8);
    EXPECT_EQ(d.GetOverlayPoints(0)[0].minute, 30);
    EXPECT_LT(d.GetOverlayPoints(0)[0].x, d.GetPoints()[0].x);
}

TEST(SeriesModelTest, MergedAxisLongerThanOneDayFailsTheLayoutAndTellsTheOwner) {
    ChartMarkets mk;
    // A class trading round the clock, one zone hour ahead of a night market.
    STKCLASS& k = MarketTable.info[kAhead].classes[MarketTable.info[kAhead].classCount++];
    k.classCode = 101;
    k.segmentCount = 1;
    k.segmentStart[0] = 0;
    k.segmentEnd[0] = 1440;
    // The market object is built anew from the extended table. This has to come before a security
    // of the new class is added.
    MarketTable.markets[kAhead] = std::make_unique<TMarketData>(kAhead, &MarketTable.info[kAhead]);
    STKPTR main = mk.Add(kNight, "cu2409", 1, 0);
    STKPTR round = mk.Add(kAhead, "FX", 1, 0, 1);
    main.GetQuote()->last = 70000;
    round.GetQuote()->last = 7000;
    // Ten minutes of data are enough, because the length of the merged axis comes from the
    // sessions of the classes and not from the records. A round-the-clock class joined to the
    // night market's times exceeds the limit.
    auto tm = Trend(std::vector<int32_t>(10, 70000));
    CMultiTrend set;
    OverlayAxisOwner owner;
    set.SetOwner(&owner);
    VIEW_ATTR_15 a = AttrOf(main);
    set.SetTrend(tm.data(), 10, a);
    set.AddOverlayTrend(tm.data(), 10, round, 0);
    set.SetRect({0, 0, 1200, 600});
    // An axis that is too long must end in a failed layout and one notice to the owner.
    EXPECT_FALSE(set.Layout(a, "", 60, 50, kTop, kLabel, kBottom));
    EXPECT_EQ(owner.failures, 1);
}

TEST(SeriesModelTest, ThreeRecalledDaysSideBySideShareOneAxis) {
    ChartMarkets mk;
    STKPTR s = mk.Add(kIndexFutures, "IF2406", 1, 0);
    s.GetQuote()->last = 3050;
    s.GetQuote()->prevClose = 3000;
    CMultiTrend set;
    VIEW_ATTR_15 a = AttrOf(s);
    auto today = Trend({3000, 3050});
    set.SetTrend(today.data(), 2, a);
    auto past1 = Trend({2900, 2950});
    auto past2 = Trend({3000, 3100});
    ASSERT_TRUE(set.AddHistoryDay(past1.data(), 2, a));
    ASSERT_TRUE(set.AddHistoryDay(past2.data(), 2, a));
    // The recalled days carry their own reference price, set here by hand; today's comes from the
    // quote.
    set.Day(0)->historyRefPrice = 3000;
    set.Day(1)->historyRefPrice = 3000;
    // 903 - 60 - 50 leaves 793 pixels for three days, 264 each with one left over. The days start
    // at 60, 324 and 588 plus one pixel, and the last one takes the extra pixel.
    set.SetRect({0, 0, 903, 600});
    ASSERT_TRUE(set.Layout(a, "", 60, 50, kTop, kLabel, kBottom));
    ASSERT_EQ(set.dayRects.size(), 3u);
    EXPECT_EQ(set.dayRects[0].left, 1);
    EXPECT_EQ(set.dayRects[1].left, 60 + 264 + 1);
    EXPECT_EQ(set.dayRects[2].left, 60 + 528 + 1);
    EXPECT_EQ(set.dayRects[2].right, 60 + 50 + 793);
    // The position tells a day which axes it carries: 2 is the first with the left axis, 4 lies
    // between two days, 3 is the last with the right axis.
    EXPECT_EQ(set.Day(0)->dayPosition, 2);
    EXPECT_EQ(set.Day(1)->dayPosition, 4);
    EXPECT_EQ(set.Day(2)->dayPosition, 3);
    EXPECT_TRUE(set.Day(0)->isHistory && set.Day(1)->isHistory && !set.Day(2)->isHistory);
    // One axis for all: its bounds hold every day's prices, and every day has the same rows.
    EXPECT_LE(set.GetAxisLow(), 2900);
    EXPECT_GE(set.GetAxisHigh(), 3100);
    for (int i = 0; i < 3; ++i) {
        const _TickData& d = *set.Day(i);
        EXPECT_EQ(d.axisHigh, set.GetAxisHigh());
        EXPECT_EQ(d.GetPriceRowCount(), set.Day(0)->GetPriceRowCount());
        int visible = 0;
        for (int j = 0; j < d.GetTimeLineCount(); ++j)
            visible += d.GetTimeLines()[j].visible;
        // With several days side by side the lines within a day are hidden, which leaves two
        // visible in each.
        EXPECT_EQ(visible, 2) << "only the day boundaries";
    }
    // The first day has no right axis, the last no left one.
    EXPECT_EQ(set.Day(0)->rightMargin, 0);
    EXPECT_EQ(set.Day(2)->leftMargin, 0);
}

// ---- reference and range

struct RefCase {
    const char* name;
    uint32_t prevClose;
    // The range before the call; the test writes it straight into the set's axis bounds. Both zero
    // means no prices yet.
    int32_t high, low;
    uint32_t props;
    uint32_t divisor;
    int decimals;
    int32_t ref, wantHigh, wantLow;
};

class RefPriceTest : public ::testing::TestWithParam<RefCase> {};

// ComputeRefPrice returns the reference and also rewrites the axis bounds. The larger distance
// from the reference is used on both sides, which keeps the reference in the middle.
TEST_P(RefPriceTest, RangeIsSymmetricAroundTheReference) {
    const RefCase& c = GetParam();
    ChartMarkets mk;
    STKPTR s = mk.Add(kIndexFutures, "IF2406", c.divisor, c.decimals);
    s.GetQuote()->prevClose = c.prevClose;
    CMultiTrend set;
    set.axisHigh = c.high;
    set.axisLow = c.low;
    EXPECT_EQ(set.ComputeRefPrice(AttrOf(s, c.props)), c.ref);
    EXPECT_EQ(set.axisHigh, c.wantHigh);
    EXPECT_EQ(set.axisLow, c.wantLow);
}

// RisingDay lies 80 above and 50 below 3000, so 80 goes both ways: 3080 and 2920. Without a range
// a tenth of the reference is used, 3300 and 2700 for 3000, and with no data at all the reference
// is 100. A span of 5 at 100000 is widened to 10. For the midline case the reference is (3100 +
// 3050) / 2 = 3075. With divisor 1000 and two decimals the last shown digit is 10, so 30005
// becomes 30010.
INSTANTIATE_TEST_SUITE_P(Days, RefPriceTest,
                         ::testing::Values(RefCase{"RisingDay", 3000, 3080, 2950, 0, 1, 0, 3000, 3080, 2920},
                                           RefCase{"FallingDay", 3000, 3020, 2900, 0, 1, 0, 3000, 3100, 2900},
                                           RefCase{"FlatDay", 3000, 3000, 3000, 0, 1, 0, 3000, 3300, 2700},
                                           RefCase{"NoRangeYet", 2500, 0, 0, 0, 1, 0, 2500, 2750, 2250},
                                           RefCase{"NoDataAtAll", 0, 0, 0, 0, 1, 0, 100, 110, 90},
                                           RefCase{"NarrowerThanATenthOfAPermille", 100000, 100005, 100000, 0,
                                                   1, 0, 100000, 100010, 99990},
                                           RefCase{"MidlineNotTheClose", 3000, 3100, 3050,
                                                   PROP_MIDLINE_NOT_CLOSE, 1, 0, 3075, 3100, 3050},
                                           RefCase{"ReferenceRoundedToTheShownDigit", 30005, 30100, 29900, 0,
                                                   1000, 2, 30010, 30120, 29900}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- the price axis

struct AxisCase {
    const char* name;
    int32_t low, high;
    // Rows in each half and the price step between them. Zero for both means that no whole step
    // fits and the rows are placed automatically.
    int halfRows, step;
    int32_t top, bottom;       // the axis bounds
    int32_t rowTop, rowBottom; // the values of the first and last rows
};

class PriceAxisTest : public ::testing::TestWithParam<AxisCase> {};

TEST_P(PriceAxisTest, RowsInWholeStepsWhereTheSpanAllows) {
    const AxisCase& c = GetParam();
    ChartMarkets mk;
    STKPTR s = mk.Add(kIndexFutures, "IF2406", 1, 0);
    s.GetQuote()->prevClose = 3000;
    s.GetQuote()->last = c.high;
    auto t = Trend({c.low, c.high});
    CMultiTrend set;
    VIEW_ATTR_15 a = AttrOf(s);
    set.SetTrend(t.data(), 2, a);
    // A price pane of 350 pixels: five rows a half at most, four at least.
    set.SetRect({0, 0, 800, 500 + 2 * kTop + kBottom});
    ASSERT_TRUE(set.Layout(a, "", 60, 50, kTop, kLabel, kBottom));
    const _TickData& d = *set.Last();
    EXPECT_EQ(d.axisStep, c.step);
    // For automatic rows the count and the row values are not fixed by the case, so only the step
    // and the axis bounds are checked.
    if (c.halfRows > 0) {
        ASSERT_EQ(d.GetPriceRowCount(), 2 * c.halfRows + 1);
        EXPECT_FLOAT_EQ(d.GetPriceRows()[0].value, static_cast<float>(c.rowTop));
        EXPECT_FLOAT_EQ(d.GetPriceRows()[d.GetPriceRowCount() - 1].value, static_cast<float>(c.rowBottom));
        // The middle row is the reference row, marked by kind 2, and holds the previous close
        // exactly.
        EXPECT_EQ(d.GetPriceRows()[c.halfRows].kind, 2);
        EXPECT_EQ(d.GetPriceRows()[c.halfRows].value, 3000);
    }
    // The axis bounds are kept apart from the row values: in the third case the bounds are 3004
    // and 2996 while the rows reach 3005 and 2995.
    EXPECT_EQ(set.GetAxisHigh(), c.top);
    EXPECT_EQ(set.GetAxisLow(), c.bottom);
}

// 2988 is 12 below the reference of 3000, and 12 splits into four rows of 3. A distance of 13
// divides by neither 4 nor 5, so the step is 0. For a distance of 4 the step cannot go below one
// unit, and five rows of 1 reach beyond the span.
INSTANTIATE_TEST_SUITE_P(
    Spans, PriceAxisTest,
    ::testing::Values(AxisCase{"TwelveUnitsGiveFourRowsOfThree", 2988, 3005, 4, 3, 3012, 2988, 3012, 2988},
                      AxisCase{"ThirteenUnitsGiveAutomaticRows", 2987, 3005, 0, 0, 3013, 2987, 0, 0},
                      // Rows in whole units reach beyond a span smaller than the rows.
                      AxisCase{"FourUnitsGiveFiveRowsOfOne", 2996, 3002, 5, 1, 3004, 2996, 3005, 2995}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(SeriesModelTest, PricesMapInsideTheTopAndBottomRows) {
    ChartMarkets mk;
    STKPTR s = mk.Add(kIndexFutures, "IF2406", 1, 0);
    s.GetQuote()->prevClose = 3000;
    s.GetQuote()->last = 3005;
    auto t = Trend({2988, 3005});
    CMultiTrend set;
    VIEW_ATTR_15 a = AttrOf(s);
    set.SetTrend(t.data(), 2, a);
    // The height is 500 + 2 * 18 + 16, the same as in the axis test, so the rows are again four of
    // 3 units in each half: row 0 is 3012, row 4 is 3000 and row 8 is 2988.
    set.SetRect({0, 0, 800, 552});
    ASSERT_TRUE(set.Layout(a, "", 60, 50, kTop, kLabel, kBottom));
    const _TickData& d = *set.Last();
    const ChartRow* r = d.GetPriceRows();
    const int n = d.GetPriceRowCount();
    EXPECT_EQ(d.PriceToY(r[0].value), r[0].y1 + 1);
    // Prices beyond the axis are held at the outer rows, one pixel inside the top one and two
    // inside the bottom one, so a curve cannot leave its pane.
    EXPECT_EQ(d.PriceToY(r[0].value + 50), r[0].y1 + 1);
    EXPECT_EQ(d.PriceToY(r[n - 1].value), r[n - 1].y1 - 2);
    EXPECT_EQ(d.PriceToY(r[n - 1].value - 50), r[n - 1].y1 - 2);
    // The reference row is two rows' worth of halves down; a price between two rows lies between them.
    const int mid = d.PriceToY(3001.5);
    // 3001.5 lies between row 3 at 3003 and row 4 at 3000. A larger y is further down.
    EXPECT_GT(mid, r[3].y1);
    EXPECT_LT(mid, r[4].y1);
    EXPECT_DOUBLE_EQ(d.PriceAtY(r[4].y1), 3000);
    // Above the top row there is no price, and -1 says so.
    EXPECT_EQ(d.PriceAtY(r[0].y1 - 1), -1);
    // Points: the first minute's price at its row, x at the plot's left edge.
    EXPECT_EQ(d.GetPoints()[0].y, d.PriceToY(2988));
    EXPECT_EQ(d.GetPoints()[0].x, 1 + 60);
}

TEST(SeriesModelTest, VolumeScaleAndPanes) {
    ChartMarkets mk;
    STKPTR stock = mk.Add(kStocks, "600000", 100, 2, 1);
    stock.GetQuote()->last = 1000;
    // The second argument is the volume of each minute; zero leaves the volume scale without data.
    auto t = Trend({1000, 1001}, 0);
    CMultiTrend set;
    VIEW_ATTR_15 a = AttrOf(stock);
    set.SetTrend(t.data(), 2, a);
    set.SetRect({0, 0, 800, 600});
    ASSERT_TRUE(set.Layout(a, "", 60, 50, kTop, kLabel, kBottom));
    // No volume yet on a stock market: the scale is the row count in hundreds.
    const int P = static_cast<int>((600 - 2 * kTop - kBottom) * 0.7f);
    // P is 548 * 0.7 cut to 383, which leaves 147 pixels for volume rows. 147 / 60 is 2, so nv is
    // 4 and the scale ends at 400. The lower limit of 2 keeps a scale in a pane too small for a
    // row.
    const int nv = std::max(2, 2 * ((600 - P - kBottom - 3 * kTop) / 60));
    EXPECT_EQ(set.Last()->volumeScaleMax, nv * 100.0);
    int top, bottom;
    set.Last()->GetVolumeBand(&top, &bottom);
    EXPECT_EQ(top, set.Last()->volumeRect.top + kTop);
    EXPECT_EQ(bottom, 600 - kBottom);
    EXPECT_EQ(set.GetSeparatorY(), set.Last()->priceRect.bottom);

    // Without a volume pane.
    set.SetPriceRatio(0.95f);
    // At this ratio the volume pane is dropped. The separator and the band then answer with
    // negative values, which cannot be mistaken for a position in the window.
    ASSERT_TRUE(set.Layout(a, "", 60, 50, kTop, kLabel, kBottom));
    EXPECT_EQ(set.GetSeparatorY(), -10);
    set.Last()->GetVolumeBand(&top, &bottom);
    EXPECT_EQ(top, -1);
    EXPECT_EQ(bottom, -1);

    // Too small for labels: rows closer than 18 pixels are all unlabelled.
    set.SetPriceRatio(0.7f);
    // Leaves 26 pixels for the price pane, too few to hold its rows 18 pixels apart.
    set.SetRect({0, 0, 800, 90});
    ASSERT_TRUE(set.Layout(a, "", 60, 50, kTop, kLabel, kBottom));
    for (int k = 0; k < set.Last()->GetPriceRowCount(); ++k)
        EXPECT_EQ(set.Last()->GetPriceRows()[k].visible, 0);
}

TEST(SeriesModelTest, EmptySetAnswersWithDefaults) {
    // No trend is set and no layout made. Each query must still answer, with -1 or a null pointer
    // where there is no value or point, so callers can ask before data arrives.
    CMultiTrend set;
    EXPECT_FLOAT_EQ(set.GetPriceRatio(), 0.7f);
    EXPECT_EQ(set.GetSeparatorY(), 0);
    EXPECT_EQ(set.PriceAtY(100), -1);
    EXPECT_EQ(set.VolumeAtY(100), -1);
    EXPECT_EQ(set.PointAtX(100, nullptr), nullptr);
    int x = 7;
    EXPECT_EQ(set.CursorNext(&x), nullptr);
}

TEST(SeriesModelTest, OpenInterestScaleAndLine) {
    ChartMarkets mk;
    STKPTR s = mk.Add(kNight, "cu2409", 1, 0);
    s.GetQuote()->last = 70000;
    // Open interest rises by one a minute from 5000: 5000, 5001, 5002. The gap made on the next
    // line must therefore become 5002, the figure after it, and not 5000.
    auto t = Trend({70000, 70010, 70020}, 10, 5000);
    t[1].openInterest = 0; // a gap takes the next minute's figure
    CMultiTrend set;
    VIEW_ATTR_15 a = AttrOf(s, PROP_OI_FULL_HEIGHT);
    set.SetTrend(t.data(), 3, a);
    set.SetRect({0, 0, 800, 600});
    ASSERT_TRUE(set.Layout(a, "", 60, 50, kTop, kLabel, kBottom));
    const _TickData& d = *set.Last();
    EXPECT_EQ(d.GetRecords()[1].openInterest, 5002u);
    EXPECT_EQ(set.oiScaleMin, 5000u);
    // Rows in half of the volume pane. The scale's span has to be a multiple of it, so that those
    // steps fall on whole numbers.
    const uint32_t h2 = static_cast<uint32_t>((d.GetVolumeRowCount() - 1) / 2);
    EXPECT_EQ((set.oiScaleMax - set.oiScaleMin) % h2, 0u);
    // Full height: the top row carries the scale's top, the bottom row its bottom.
    EXPECT_EQ(d.GetVolumeRows()[0].openInterest, set.oiScaleMax);
    EXPECT_EQ(d.GetVolumeRows()[d.GetVolumeRowCount() - 1].openInterest, set.oiScaleMin);
    const TrendPoint* oi = d.GetOpenInterestPoints();
    ASSERT_NE(oi, nullptr);
    EXPECT_EQ(oi[0].y, d.OpenInterestToY(5000));
    // y grows downwards, so the larger figure has the smaller y.
    EXPECT_GT(oi[0].y, oi[2].y) << "more open interest stands higher";
}

// ---- per-minute values and the average line

TEST(SeriesModelTest, CumulativeVolumeThatDipsGivesNoNegativeMinute) {
    ChartMarkets mk;
    STKPTR s = mk.Add(kNight, "cu2409", 1, 0);
    // The trend's volumes are cumulative: 10, 20, 30, 40. With the third lowered to 5 the minutes
    // become 10, 10, 0 and 35. The drop is held at 0, and the next minute is counted from the
    // lowered figure, 40 - 5.
    auto t = Trend({1, 2, 3, 4});
    t[2].volume = 5; // below the minute before
    t[2].amount = 1;
    _TickData d;
    ASSERT_TRUE(d.SetTrend(t.data(), 4, AttrOf(s)));
    EXPECT_EQ(d.GetRecords()[0].volume, 10);
    EXPECT_EQ(d.GetRecords()[1].volume, 10);
    EXPECT_EQ(d.GetRecords()[2].volume, 0);
    EXPECT_EQ(d.GetRecords()[3].volume, 35);
    EXPECT_EQ(d.GetRecords()[2].amount, 0);
    // A count beyond a day's minutes is clamped to the buffer.
    std::vector<TRENDPOINT> many(2000, t[0]);
    ASSERT_TRUE(d.SetTrend(many.data(), 2000, AttrOf(s)));
    EXPECT_EQ(d.GetRecordCount(), kDayRecords);
}

struct AvgCase {
    const char* name;
    // When set, the average sent with the data is used and the mode plays no part, as the first
    // case shows with mode 1.
    bool serverFirst;
    int mode;
    double want; // the average after the third minute
};

class AverageLineTest : public ::testing::TestWithParam<AvgCase> {};

TEST_P(AverageLineTest, AverageFollowsTheCalculationMode) {
    const AvgCase& c = GetParam();
    ChartMarkets mk;
    // The last argument is the contract multiplier, 5. Amounts contain it, so it has to be divided
    // out again to get a price.
    STKPTR s = mk.Add(kNight, "cu2409", 1, 0, 0, 5);
    s.GetQuote()->last = 100;
    s.GetQuote()->prevClose = 100;
    GetAvgCalcMenu().serverFirst = c.serverFirst;
    GetAvgCalcMenu().mode = c.mode;
    // Minutes at 100, 110, 130 with volumes 1, 3, 6 (per minute); amounts carry the multiplier.
    std::vector<TRENDPOINT> t(3);
    const int32_t price[3] = {100, 110, 130};
    const double vol[3] = {1, 3, 6};
    double cv = 0, ca = 0;
    for (int k = 0; k < 3; ++k) {
        // Clears the fields the test does not fill. The cast to void* keeps the compiler from
        // warning about a memset on a class type.
        std::memset(static_cast<void*>(&t[k]), 0, sizeof(TRENDPOINT));
        cv += vol[k];
        // After the third minute the amount is (100 + 330 + 780) * 5 = 6050 and the volume 10, so
        // 6050 / 10 / 5 gives an average of 121.
        ca += vol[k] * price[k] * 5;
        t[k].price = price[k];
        t[k].volume = cv;
        t[k].amount = ca;
        // Lies far from any computed average, so a result of 777 can only have come from this
        // field.
        t[k].average = 777;
    }
    CMultiTrend set;
    VIEW_ATTR_15 a = AttrOf(s);
    set.SetTrend(t.data(), 3, a);
    set.SetRect({0, 0, 800, 600});
    ASSERT_TRUE(set.Layout(a, "", 60, 50, kTop, kLabel, kBottom));
    ASSERT_NE(set.Last()->GetAveragePoints(), nullptr);
    EXPECT_NEAR(set.Last()->GetAveragePoints()[2].price, c.want, 1e-3);
    // The lookup by x must give the same average as the point itself.
    EXPECT_NEAR(set.AverageAtX(set.Last()->GetPoints()[2].x), c.want, 1e-3);
}

// Amount over volume and price times volume both give 1210 / 10 = 121 on this data. The plain mean
// ignores the volumes and gives 340 / 3, about 113.33.
INSTANTIATE_TEST_SUITE_P(Modes, AverageLineTest,
                         ::testing::Values(AvgCase{"ServerFirstTakesTheServersAverage", true, 1, 777},
                                           AvgCase{"AmountOverVolume", false, 1, (100 + 330 + 780) / 10.0},
                                           AvgCase{"PriceTimesVolume", false, 2, (100 + 330 + 780) / 10.0},
                                           AvgCase{"MeanOfTheMinutes", false, 0, (100 + 110 + 130) / 3.0}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(SeriesModelTest, MainIndexDrawsTheUnweightedLineAndBreadth) {
    ChartMarkets mk;
    STKPTR idx = mk.Add(kStocks, "000300", 100, 2, 0);
    // The code has to be recognised as a main index first; the two extra lines below depend on it.
    ASSERT_TRUE(IsMainIndex(kStocks, "000300"));
    idx.GetQuote()->prevClose = 350000;
    idx.GetQuote()->last = 351000;
    auto t = Trend({350000, 351000, 352000});
    t[1].carry32 = 100; // +1%
    t[1].carry34 = 200; // advancing
    t[1].carry36 = 50;  // declining
    CMultiTrend set;
    VIEW_ATTR_15 a = AttrOf(idx);
    set.SetTrend(t.data(), 3, a);
    set.SetRect({0, 0, 800, 600});
    ASSERT_TRUE(set.Layout(a, "", 60, 50, kTop, kLabel, kBottom));
    const _TickData& d = *set.Last();
    ASSERT_NE(d.GetAveragePoints(), nullptr);
    // The field counts hundredths of a percent from the previous close: 100 is 1%, so 350000
    // becomes 353500.
    EXPECT_NEAR(d.GetAveragePoints()[1].price, 350000 * 1.01, 1);
    ASSERT_NE(d.GetBreadthPoints(), nullptr);
    // 200 advancing less 50 declining is 150. That is scaled by the axis height over 300 and added
    // to the reference. The figures of record 1 are found at breadth point 2.
    const double want = set.refPrice + 150.0 * (set.GetAxisHigh() - set.GetAxisLow()) / 300.0;
    EXPECT_NEAR(d.GetBreadthPoints()[2].price, want, 1);
    EXPECT_LT(d.GetBreadthPoints()[2].y, d.GetBreadthPoints()[0].y) << "more advancing: above the base";
}

// ---- cursor

TEST(SeriesModelTest, CursorWalksAcrossDaysAndNeverPastAShortDay) {
    ChartMarkets mk;
    STKPTR s = mk.Add(kIndexFutures, "IF2406", 1, 0);
    s.GetQuote()->last = 3000;
    s.GetQuote()->prevClose = 3000;
    CMultiTrend set;
    VIEW_ATTR_15 a = AttrOf(s);
    auto today = Trend({3000, 3001, 3002});
    set.SetTrend(today.data(), 3, a);
    // The recalled day has two minutes and becomes day 0, and today with three minutes moves to
    // day 1.
    auto past = Trend({2990, 2991});
    ASSERT_TRUE(set.AddHistoryDay(past.data(), 2, a));
    set.SetRect({0, 0, 1000, 600});
    ASSERT_TRUE(set.Layout(a, "", 60, 50, kTop, kLabel, kBottom));
    const TrendPoint* p0 = set.Day(0)->GetPoints();
    // Puts the cursor on the first point. The walk below goes on from this place, so the order of
    // the calls matters.
    set.SetCursorAtX(p0[0].x);
    EXPECT_EQ(set.cursorDay, 0);
    EXPECT_EQ(set.cursorPoint, 0);
    int x = 0;
    const TrendPoint* p = set.CursorNext(&x);
    ASSERT_NE(p, nullptr);
    // Points are compared by address, which shows that the cursor hands out the day's own points.
    EXPECT_EQ(p, p0 + 1);
    p = set.CursorNext(&x); // past the short day: today's first minute
    EXPECT_EQ(p, set.Day(1)->GetPoints());
    EXPECT_EQ(x, set.Day(1)->GetPoints()[0].x);
    p = set.CursorPrev(&x); // back to the past day's last point
    EXPECT_EQ(p, p0 + 1);
    // The first step back reaches p0. The second has nowhere to go and must stay there instead of
    // returning null.
    set.CursorPrev(&x);
    p = set.CursorPrev(&x);
    EXPECT_EQ(p, p0) << "the first point of the first day stays";
    // Right of a day's last minute (the axis goes on to 15:15) there is no point.
    bool pastDay = false;
    EXPECT_EQ(set.PointAtX(set.dayRects[1].right - 60, &pastDay), nullptr);
    // The second argument reports whether the point found belongs to a recalled day, as this one
    // does.
    EXPECT_NE(set.PointAtX(p0[1].x, &pastDay), nullptr);
    EXPECT_TRUE(pastDay);
}

} // namespace
