// Aggregation of file bars into chart periods: minute periods within a trading day (night sessions
// across midnight, Friday nights belonging to Monday, holidays), any-minutes and any-days periods,
// and weeks, months and quarters of day bars.
#include "SeriesFixture.h"

#include <gtest/gtest.h>

namespace {

// Day market: 09:00-10:15, 10:30-11:30, 13:30-15:00 (225 minutes).
const std::vector<std::pair<int, int>> kDay = {{540, 615}, {630, 690}, {810, 900}};
// Night market: 21:00-02:30, then 09:00-10:15, 10:30-11:30, 13:30-15:00 of the next morning.
const std::vector<std::pair<int, int>> kNight = {{1260, 1590}, {1980, 2055}, {2070, 2130}, {2250, 2340}};
// Minutes count from midnight of the evening date, so the next morning lies beyond 1440: 1980 is
// 1440 + 540, or 09:00. These are the sessions of a night market's trading day that has no evening
// part.
const std::vector<std::pair<int, int>> kNightDayOnly = {{1980, 2055}, {2070, 2130}, {2250, 2340}};

// The two vectors run in parallel and must stay equally long. The day number is kept separately
// because a night bar's calendar date does not tell its trading day.
struct TaggedBars {
    std::vector<BAR> bars;
    std::vector<int> day; // trading-day number of each bar
};

// One-minute bars of a trading day whose first segment starts on the evening date (calendar time,
// each stamped with the end of its minute; the morning after a Friday night is Monday).
void AddDay(TaggedBars& t, DATETIME evening, const std::vector<std::pair<int, int>>& segments, int dayNo) {
    for (auto [s, e] : segments)
        for (int m = s; m < e; ++m) {
            // Each minute starts again from the evening date, so the day steps below never add up
            // from one bar to the next.
            DATETIME d = evening;
            int end = m + 1;
            // Tested on the end of the minute, not its start: the bar from 23:59 ends at 1440 and
            // is therefore stamped 00:00 of the next date. Minute 1980 ends at 1981, which becomes
            // 541, or 09:01.
            if (end >= 1440) {
                d.NextDay();
                end -= 1440;
            }
            // The step above already led to Saturday, and two more reach Monday. The limit 1590 is
            // the end of the night session at 02:30, so bars between midnight and then keep their
            // Saturday date. A day market's minutes stay below 900 and are never moved.
            if (evening.DayOfWeek() == 5 && m >= 1590) { // the morning after a Friday night
                d.NextDay();
                d.NextDay();
            }
            d.hour = end / 60;
            d.minute = end % 60;
            // The price rises by one with every bar, so a group's open, close, high and low each
            // point to a definite bar and a group shifted by one shows up at once.
            int price = static_cast<int>(t.bars.size()) + 100;
            BAR b = MakeBar(d.ToPackTime(), price, price + 2, price - 2, price + 1, 1 + t.bars.size() % 3,
                            static_cast<uint32_t>(t.bars.size()));
            t.bars.push_back(b);
            t.day.push_back(dayNo);
        }
}

// The expected groups: up to g consecutive bars of one trading day.
std::vector<BAR> Expected(const TaggedBars& t, int g) {
    std::vector<BAR> out;
    int inGroup = 0;
    for (size_t i = 0; i < t.bars.size(); ++i) {
        const BAR& b = t.bars[i];
        // Groups are counted in bars and not by the clock, so a break between sessions does not
        // end one. With 30 bars on the day market, the third group takes the 15 minutes up to
        // 10:15 and the 15 after 10:30. Only a full group or a new trading day starts the next.
        if (inGroup == g || (i > 0 && t.day[i] != t.day[i - 1])) inGroup = 0;
        if (inGroup == 0) {
            out.push_back(b);
        } else {
            BAR& x = out.back();
            // The group keeps the open of its first bar and takes time, close, open interest and
            // settlement from its latest, while volume and amount add up.
            x.time = b.time;
            x.close = b.close;
            x.high = std::max(x.high, b.high);
            x.low = std::min(x.low, b.low);
            x.volume += b.volume;
            x.amount += b.amount;
            x.openInterest = b.openInterest;
            x.settle = b.settle;
        }
        ++inGroup;
    }
    return out;
}

void ExpectSameBars(const std::vector<BAR>& want, const BAR* got, int n, const std::string& what) {
    // A wrong count ends only this helper, before it could read past the expected bars; the
    // calling test goes on with its next period.
    ASSERT_EQ(n, static_cast<int>(want.size())) << what;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(got[i].time, want[i].time) << what << " group " << i;
        EXPECT_EQ(got[i].open, want[i].open) << what << " group " << i;
        EXPECT_EQ(got[i].close, want[i].close) << what << " group " << i;
        EXPECT_EQ(got[i].high, want[i].high) << what << " group " << i;
        EXPECT_EQ(got[i].low, want[i].low) << what << " group " << i;
        EXPECT_EQ(got[i].volume, want[i].volume) << what << " group " << i;
        EXPECT_EQ(got[i].openInterest, want[i].openInterest) << what << " group " << i;
    }
}

// One run of trading days. The session lists are pointers to the constant tables above, which
// outlive every copy of a scenario.
struct Scenario {
    const char* name;
    bool night;
    // evening dates and sessions of the trading days in order
    std::vector<std::pair<DATETIME, const std::vector<std::pair<int, int>>*>> days;
};

std::vector<Scenario> Scenarios() {
    return {
        {"day market, two weekdays", false, {{Dt(2026, 12, 10), &kDay}, {Dt(2026, 12, 11), &kDay}}},
        {"day market across a weekend", false, {{Dt(2026, 12, 11), &kDay}, {Dt(2026, 12, 14), &kDay}}},
        {"day market across a holiday", false, {{Dt(2026, 9, 30), &kDay}, {Dt(2026, 10, 8), &kDay}}},
        {"night sessions across midnight", true, {{Dt(2026, 12, 8), &kNight}, {Dt(2026, 12, 9), &kNight}}},
        {"Friday night belongs to Monday",
         true,
         {{Dt(2026, 12, 10), &kNight}, {Dt(2026, 12, 11), &kNight}, {Dt(2026, 12, 14), &kNight}}},
        {"no night before a holiday", true, {{Dt(2026, 9, 29), &kNight}, {Dt(2026, 10, 8), &kNightDayOnly}}},
    };
}

struct PeriodCase {
    int cycle;
    int multiple;
    int group; // bars of one minute per group
};

// The multiple matters for the any-minutes period only. Seven does not divide the 225 minutes of a
// day market: 32 full groups leave one bar, which forms a group of its own. 240 and 100000 exceed
// that day altogether and must give one group per day instead of running into the next.
const std::vector<PeriodCase> kMinutePeriods = {
    {CYCLE_MIN1, 1, 1},
    {CYCLE_MIN3, 1, 3},
    {CYCLE_MIN5, 1, 5},
    {CYCLE_MIN15, 1, 15},
    {CYCLE_MIN30, 1, 30},
    {CYCLE_MIN60, 1, 60},
    {CYCLE_MIN120, 1, 120},
    {CYCLE_MIN240, 1, 240},
    {CYCLE_ANY_MINUTES, 7, 7},
    {CYCLE_ANY_MINUTES, 1, 1},
    {CYCLE_ANY_MINUTES, 100000, 100000},
};

class AggregationTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(AggregationTest, MinuteBarsGroupWithinTradingDays) {
    const Scenario& sc = GetParam();
    // The session bounds use the same count of minutes as the tables, so a night market runs from
    // 1260 to 2340.
    SeriesMarket mk(MARKET_TYPE_FUTURES, sc.night ? 1260 : 540, sc.night ? 2340 : 900,
                    sc.night ? kNight : kDay);
    if (sc.night) mk.UseFridayEx();
    TaggedBars t;
    int no = 0;
    for (auto& [evening, seg] : sc.days)
        AddDay(t, evening, *seg, no++);
    // There can be no more groups than source bars, so this size is enough for every period. The
    // buffer is reused, and only the first n entries belong to the current call.
    std::vector<BAR> out(t.bars.size());
    for (const PeriodCase& pc : kMinutePeriods) {
        std::string what = std::string(sc.name) + ", period " + std::to_string(pc.cycle) + " x" +
                           std::to_string(pc.multiple);
        int n = AggregateMinuteBars(&mk.M(), t.bars.data(), static_cast<int>(t.bars.size()), out.data(),
                                    pc.cycle, pc.multiple);
        ExpectSameBars(Expected(t, pc.group), out.data(), n, what);
    }
    // The file-bar path: 5-minute and hourly source bars grouped further within the day.
    const std::vector<BAR> five = Expected(t, 5);
    TaggedBars t5;
    // Finds the trading day of each 5-minute bar through its time, which equals that of the last
    // one-minute bar in it. Both lists run in the same order, so k only moves forward.
    for (size_t i = 0, k = 0; i < five.size(); ++i) {
        t5.bars.push_back(five[i]);
        while (k + 1 < t.bars.size() && t.bars[k].time != five[i].time)
            ++k;
        t5.day.push_back(t.day[k]);
    }
    struct FileCase {
        int cycle, multiple, group;
    };
    // Group sizes now count 5-minute bars while the multiple still counts minutes: 15 minutes are
    // 3 bars, any-minutes with 10 are 2, and with 5 each bar stays as it is.
    for (FileCase fc : {FileCase{CYCLE_MIN15, 1, 3}, FileCase{CYCLE_MIN30, 1, 6},
                        FileCase{CYCLE_ANY_MINUTES, 10, 2}, FileCase{CYCLE_ANY_MINUTES, 5, 1}}) {
        int n = AggregateBars(&mk.M(), t5.bars.data(), static_cast<int>(t5.bars.size()), out.data(), fc.cycle,
                              fc.multiple, nullptr);
        ExpectSameBars(Expected(t5, fc.group), out.data(), n,
                       std::string(sc.name) + ", from 5-minute bars, period " + std::to_string(fc.cycle));
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, AggregationTest, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& i) {
                             // Test names may not hold the spaces and commas of the scenario
                             // names, so the index is used; the readable name appears in the
                             // failure messages.
                             return "S" + std::to_string(i.index);
                         });

TEST(AggregateBars, FifteenMinutesFromFiveMinuteBarsEndAtTheDayBoundary) {
    SeriesMarket mk(MARKET_TYPE_FUTURES, 540, 900, kDay);
    std::vector<BAR> src = {MakeBar(MakePackedTime(2026, 12, 14, 9, 5), 10, 11, 9, 10, 1),
                            MakeBar(MakePackedTime(2026, 12, 14, 9, 10), 20, 21, 19, 20, 2),
                            MakeBar(MakePackedTime(2026, 12, 14, 9, 15), 30, 31, 29, 30, 3),
                            MakeBar(MakePackedTime(2026, 12, 14, 9, 20), 40, 41, 39, 40, 4),
                            MakeBar(MakePackedTime(2026, 12, 15, 9, 5), 50, 51, 49, 50, 5)};
    BAR out[5];
    // The first three bars fill a group with volume 1 + 2 + 3 = 6. The fourth, at 09:20, stays
    // alone because the next bar belongs to the following day.
    ASSERT_EQ(AggregateBars(&mk.M(), src.data(), 5, out, CYCLE_MIN15, 1, nullptr), 3);
    EXPECT_EQ(out[0].time, MakePackedTime(2026, 12, 14, 9, 15));
    EXPECT_EQ(out[0].open, 10);
    EXPECT_EQ(out[0].close, 30);
    EXPECT_EQ(out[0].volume, 6);
    EXPECT_EQ(out[1].time, MakePackedTime(2026, 12, 14, 9, 20));
    EXPECT_EQ(out[2].time, MakePackedTime(2026, 12, 15, 9, 5));
}

TEST(AggregateBars, DayBarsIntoWeeksMonthsQuartersAndAnyDays) {
    // Weekdays from 2026-09-21 to 2026-10-20 without the 1-7 October holiday.
    std::vector<BAR> days;
    for (DATETIME d = Dt(2026, 9, 21); d < Dt(2026, 10, 21); d.NextDay()) {
        // Leaves 5 + 3 + 2 + 5 + 2 = 17 days in five calendar weeks, 8 of them in September and 9
        // in October. The quarter ends with September, so it splits at the same place as the
        // month.
        if (d.IsWeekend() || (d.month == 10 && d.day <= 7)) continue;
        // Rising prices make the high of a group that of its last day and the low that of its
        // first, which the loop at the end relies on.
        int p = static_cast<int>(days.size()) + 10;
        days.push_back(MakeBar(d.ToPackTime(), p, p + 5, p - 5, p + 1, 10, static_cast<uint32_t>(p)));
    }
    ASSERT_EQ(days.size(), 17u);
    struct Case {
        int cycle, multiple;
        std::vector<int> sizes; // day bars per group
        bool complete;
    };
    // Any-days groups are counted from the first bar: 17 days by 3 leave a last group of 2, and
    // the flag is then false. A short last week, month or quarter still counts as complete.
    const std::vector<Case> cases = {
        {CYCLE_DAY, 1, std::vector<int>(17, 1), true},
        {CYCLE_ANY_DAYS, 1, std::vector<int>(17, 1), true},
        {CYCLE_WEEK, 1, {5, 3, 2, 5, 2}, true}, // the holiday week keeps its two trading days
        {CYCLE_MONTH, 1, {8, 9}, true},
        {CYCLE_QUARTER, 1, {8, 9}, true},
        {CYCLE_ANY_DAYS, 3, {3, 3, 3, 3, 3, 2}, false},
        {CYCLE_ANY_DAYS, 17, {17}, true},
    };
    for (const Case& c : cases) {
        std::vector<BAR> out(days.size());
        // Starts as the opposite of the expected value, so a call that never writes the flag fails
        // the check.
        bool complete = !c.complete;
        // Day bars are grouped by their dates or by number alone, so no market is passed.
        int n = AggregateBars(nullptr, days.data(), static_cast<int>(days.size()), out.data(), c.cycle,
                              c.multiple, &complete);
        ASSERT_EQ(n, static_cast<int>(c.sizes.size())) << "cycle " << c.cycle << " x" << c.multiple;
        EXPECT_EQ(complete, c.complete) << "cycle " << c.cycle;
        size_t first = 0;
        for (int g = 0; g < n; ++g) {
            // The sizes are turned into index ranges: for weeks the first group covers days 0 to
            // 4, the second 5 to 7, and so on.
            size_t last = first + static_cast<size_t>(c.sizes[g]) - 1;
            EXPECT_EQ(out[g].open, days[first].open) << "cycle " << c.cycle << " group " << g;
            EXPECT_EQ(out[g].close, days[last].close) << "cycle " << c.cycle << " group " << g;
            EXPECT_EQ(out[g].time, days[last].time) << "cycle " << c.cycle << " group " << g;
            EXPECT_EQ(out[g].volume, 10.0 * c.sizes[g]) << "cycle " << c.cycle << " group " << g;
            EXPECT_EQ(out[g].high, days[last].high) << "cycle " << c.cycle << " group " << g;
            EXPECT_EQ(out[g].low, days[first].low) << "cycle " << c.cycle << " group " << g;
            first = last + 1;
        }
    }
}

} // namespace
