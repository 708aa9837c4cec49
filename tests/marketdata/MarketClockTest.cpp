// Market clock and trading sessions: minute indexes of the segments, the clock's start in the
// exchange zone with the weekend rule, its advance between trades and the trade date.
#include "marketdata/MarketData.h"
#include "marketdata/ReferMgr.h"
#include "marketdata/WorkdayMgr.h"
#include "platform/Clock.h"

#include "MarketFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

// Day segments 09:00-10:15, 10:30-11:30, 13:30-15:00; the night class adds 21:00-02:30 and has
// its day segments counted from the previous midnight.
const TestClass kDayClass{100, "DAY", {{540, 615}, {630, 690}, {810, 900}}};
// Day minutes are those of the day class plus 1440: 540 becomes 1980 and 900 becomes 2340. The end
// of a segment is exclusive.
const TestClass kNightClass{100, "NIGHT", {{1260, 1590}, {1980, 2055}, {2070, 2130}, {2250, 2340}}};

// Installs a day market and a night market on a clock that is moved by hand, so that elapsed time
// is exact. The markets, calendar, zones and clock source are shared by the whole program, which
// is why they are set up and put back around each test.
class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMarketUserPath(dir.Path() + "/");
        plat::SetClockSource(&clock);
        InstallMarkets({MakeMarketInfo(2100, 1, "DAYM", 8, 540, 900, {kDayClass}),
                        MakeMarketInfo(2000, 1, "NIGHT", 8, 1260, 2340, {kNightClass, kDayClass})},
                       true);
        // Value 230 is 02:30, which the extended clock shows as 26:30 on Friday. The weekend cases
        // below expect the clock to rest there. The file must be written before the calendar is
        // loaded.
        dir.Write("FridayEx.ini", "[NIGHT]\r\nFlag=1\r\nValue=230\r\n");
        WorkdayMgr().Load(dir.File("holiday.ini").c_str(), dir.File("exwkday.ini").c_str(),
                          dir.File("FridayEx.ini").c_str());
        ReferMgr().Load(dir.File("TimeZone.ini").c_str(), dir.File("daylight.ini").c_str());
    }
    // The clock source must be detached because the clock is a member and dies with the fixture.
    // Loading from a name that is never written keeps this test's holidays out of the next one.
    void TearDown() override {
        ClearMarkets();
        plat::SetClockSource(nullptr);
        WorkdayMgr().Load(dir.File("x").c_str(), dir.File("x").c_str(), dir.File("x").c_str());
    }
    TMarketData& Day() { return *MarketTable.markets[0]; }
    TMarketData& Night() { return *MarketTable.markets[1]; }

    TempDir dir;
    // The manual clock counts milliseconds; only the differences made by Advance matter here.
    plat::ManualClock clock{100000};
};

TEST_F(ClockTest, MinuteIndexesOfDaySegments) {
    // A minute inside a break goes to the nearer segment. The break from 690 to 810 has its middle
    // at 750, so 749 gives 134, the last index of the second segment (75 + 60 - 1), and 750 gives
    // 135, the first of the third. Minutes before the open give 0 and those from the close on give
    // 224.
    struct Case {
        int minute, index;
    } cases[] = {{600, 60}, {620, 74}, {625, 75}, {900, 224}, {500, 0},
                 {540, 0},  {614, 74}, {630, 75}, {749, 134}, {750, 135}};
    for (const auto& c : cases)
        EXPECT_EQ(Day().MinuteToIndex(c.minute, 0), c.index) << c.minute;
    EXPECT_EQ(Day().ClassTotalMinutes(0), 225);
    EXPECT_EQ(Day().IndexToMinute(75, 0), 630);
    // An index past the end is held at the last trading minute, 899, because the close at 900 is
    // exclusive.
    EXPECT_EQ(Day().IndexToMinute(500, 0), 899);
}

TEST_F(ClockTest, SessionsAcrossMidnightHaveNoGaps) {
    TMarketData& m = Night();
    EXPECT_TRUE(m.HasNightSession());
    EXPECT_EQ(m.ClassTotalMinutes(0), 330 + 225);
    // The largest class decides: 555 minutes of the night class against 225 of the day class.
    EXPECT_EQ(m.maxClassMinutes, 555);
    // The index runs on across segments without a reset, so the loop proves both directions for
    // every trading minute and that breaks take no index.
    int expected = 0;
    for (int s = 0; s < 4; ++s) {
        for (int minute = kNightClass.segments[s].first; minute < kNightClass.segments[s].second; ++minute) {
            ASSERT_EQ(m.MinuteToIndex(minute, 0), expected) << minute;
            ASSERT_EQ(m.IndexToMinute(expected, 0), minute) << expected;
            ++expected;
        }
    }
    EXPECT_EQ(expected, 555);
    EXPECT_EQ(m.MinuteToIndex(1439, 0), 179) << "23:59 is inside the night segment";
    EXPECT_EQ(m.MinuteToIndex(1440, 0), 180) << "midnight follows without a gap";
}

// Pairs a wall-clock time with the market clock expected for it, where an hour of 24 or more
// belongs to the night that began on the given date.
struct InitCase {
    DATETIME local; // exchange time (zone 8)
    DATETIME clock;
};

// Before the evening open the clock still counts from the previous date: Tuesday 10:00 is Monday
// 34:00. From Friday 26:30 it stands still until Monday morning, which then reads Friday 33:00 and
// not Sunday 33:00.
TEST_F(ClockTest, NightMarketClockStartsInExtendedFormAndRestsOverTheWeekend) {
    // 2024-03-12 is a Tuesday; 2024-03-08 a Friday.
    const InitCase cases[] = {
        {Dt(2024, 3, 12, 10, 0), Dt(2024, 3, 11, 34, 0)}, {Dt(2024, 3, 12, 16, 0), Dt(2024, 3, 11, 40, 0)},
        {Dt(2024, 3, 12, 22, 0), Dt(2024, 3, 12, 22, 0)}, {Dt(2024, 3, 9, 1, 0), Dt(2024, 3, 8, 25, 0)},
        {Dt(2024, 3, 9, 10, 0), Dt(2024, 3, 8, 26, 30)},  {Dt(2024, 3, 10, 22, 0), Dt(2024, 3, 8, 26, 30)},
        {Dt(2024, 3, 11, 9, 0), Dt(2024, 3, 8, 33, 0)},
    };
    for (const auto& c : cases) {
        DATETIME utc = c.local;
        // Going back hour by hour lets the date roll as well: Saturday 01:00 in zone 8 becomes
        // Friday 17:00 UTC.
        for (int i = 0; i < 8; ++i)
            utc.PrevHour();
        // InitMarketTime takes no argument; it starts from this global, which holds UTC.
        CurrentDateTime = utc.ToPackTime();
        Night().InitMarketTime();
        EXPECT_EQ(Night().marketTime, c.clock) << c.local.Ymd() << " " << c.local.hour;
        EXPECT_EQ(Night().minuteOfDay, c.clock.hour * 60 + c.clock.minute);
    }
    // Friday 26:30, the very minute of the close, already counts as weekend, and so does Sunday
    // 25:00, which is Monday 01:00.
    const DATETIME weekend[] = {Dt(2024, 3, 8, 26, 30), Dt(2024, 3, 9, 10, 0), Dt(2024, 3, 10, 25, 0)};
    for (const auto& t : weekend)
        EXPECT_TRUE(Night().IsWeekendNight(&t)) << t.Ymd();
    // Sunday 33:00 is Monday 09:00, when the day session opens, so the weekend is over.
    const DATETIME notWeekend[] = {Dt(2024, 3, 10, 33, 0), Dt(2024, 3, 8, 22, 0), Dt(2024, 3, 11, 10, 0)};
    for (const auto& t : notWeekend)
        EXPECT_FALSE(Night().IsWeekendNight(&t)) << t.Ymd();
    // The same Saturday morning is no weekend night for a market without a night session.
    EXPECT_FALSE(Day().IsWeekendNight(&weekend[1]));
}

TEST_F(ClockTest, ClockAdvancesByTheWholeElapsedTimeAndNeverBack) {
    TMarketData& m = Day();
    DATETIME base = Dt(2024, 3, 12, 10, 16, 0);
    m.SetMarketTime(&base);
    m.status = 1;
    // The argument is a trade time as hhmmss. It is ignored with status 1 although 10:30:00 lies
    // ahead of the clock.
    m.UpdateMarketTime(103000);
    EXPECT_EQ(m.marketTime, base) << "not running: nothing moves";
    m.status = 2;
    m.UpdateMarketTime(101500);
    EXPECT_EQ(m.marketTime, base) << "never back";
    clock.Advance(150 * 1000);
    // Zero brings no trade time, so only the elapsed 150 seconds move the clock, from 10:16:00 to
    // 10:18:30.
    m.UpdateMarketTime(0);
    EXPECT_EQ(m.marketTime, Dt(2024, 3, 12, 10, 18, 30));
    // Two hours pass between two calls and must be added in full, not as one step of a fixed size.
    clock.Advance(2 * 3600 * 1000);
    m.UpdateMarketTime(0);
    EXPECT_EQ(m.marketTime, Dt(2024, 3, 12, 12, 18, 30));
    EXPECT_EQ(m.minuteOfDay, 12 * 60 + 18);
    // 12:18 is minute 738, in the break from 690 to 810 and nearer its start, so the class index
    // rests at 134.
    EXPECT_EQ(m.info.classes[0].currentIndex, m.MinuteToIndex(12 * 60 + 18, 0));

    TMarketData& n = Night();
    // 47:59:30 plus 61 seconds passes the end of the extended day. The date then moves on by one
    // and the hour falls back to 24, not to 0, because the new night is still running.
    DATETIME late = Dt(2024, 3, 11, 47, 59, 30);
    n.SetMarketTime(&late);
    n.status = 2;
    clock.Advance(61 * 1000);
    n.UpdateMarketTime(0);
    EXPECT_EQ(n.marketTime, Dt(2024, 3, 12, 24, 0, 31));
}

TEST_F(ClockTest, TradeDateStepsBackToATradingDay) {
    TMarketData& m = Day();
    // At 08:00 the market has not opened, so the trade date is the last trading day, and from
    // Monday that is Friday.
    DATETIME mondayEarly = Dt(2024, 3, 11, 8, 0);
    m.SetMarketTime(&mondayEarly);
    m.UpdateTradeDate();
    EXPECT_EQ(m.tradeDate, Dt(2024, 3, 8));
    DATETIME mondayOpen = Dt(2024, 3, 11, 9, 30);
    m.SetMarketTime(&mondayOpen);
    m.UpdateTradeDate();
    EXPECT_EQ(m.tradeDate, Dt(2024, 3, 11));
    EXPECT_TRUE(m.IsInSession());
    EXPECT_TRUE(m.IsTradingTime());
    // A session spans the breaks between its segments, while trading time does not: noon is inside
    // the first and outside the second.
    DATETIME inBreak = Dt(2024, 3, 11, 12, 0);
    m.SetMarketTime(&inBreak);
    EXPECT_TRUE(m.IsInSession());
    EXPECT_FALSE(m.IsTradingTime());
    EXPECT_FALSE(m.IsBeforeClassOpen(0));

    TMarketData& n = Night();
    // The trade date of a night is the date it began on; the day its trades count for is the next
    // trading day, Wednesday here and Monday after a Friday night.
    DATETIME tuesdayNight = Dt(2024, 3, 12, 22, 0);
    n.SetMarketTime(&tuesdayNight);
    n.UpdateTradeDate();
    EXPECT_EQ(n.tradeDate, Dt(2024, 3, 12));
    EXPECT_EQ(n.NightTradeDayOfTradeDate(), Dt(2024, 3, 13));
    DATETIME fridayNight = Dt(2024, 3, 8, 26, 30);
    n.SetMarketTime(&fridayNight);
    n.UpdateTradeDate();
    EXPECT_EQ(n.NightTradeDayOfTradeDate(), Dt(2024, 3, 11));
    EXPECT_TRUE(n.IsWeekendNight(&n.marketTime));
}

// The trading day before a date steps over weekends and holidays; a calendar the server closed for
// years ends the walk after a year instead of keeping the program walking back day by day.
TEST_F(ClockTest, PrevTradingDayStepsOverClosedDaysWithinAYear) {
    std::string closed;
    for (int year = 2021; year <= 2024; ++year) {
        closed += "[DAYM-" + std::to_string(year) + "]\r\n";
        // Month keys have two digits. Days 1 to 31 are listed for every month, including those
        // that are shorter.
        for (int m = 1; m <= 12; ++m)
            closed += (m < 10 ? "0" : "") + std::to_string(m) +
                      "=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31\r\n";
    }
    closed += "[DAYM-2025]\r\n01=6\r\n";
    dir.Write("holiday.ini", closed);
    // SetUp loaded the calendar before this file was written, so it has to be loaded again.
    WorkdayMgr().Load(dir.File("holiday.ini").c_str(), dir.File("exwkday.ini").c_str(),
                      dir.File("FridayEx.ini").c_str());
    TMarketData& m = Day();
    // From 7 January 2025 the walk passes Monday the 6th, closed by the file, then Sunday and
    // Saturday, and stops on Friday the 3rd.
    struct Case {
        DATETIME from, expected;
    } cases[] = {
        {Dt(2025, 1, 8, 10, 0), Dt(2025, 1, 7)},  // a plain weekday
        {Dt(2025, 1, 13, 8, 0), Dt(2025, 1, 10)}, // Monday: back over the weekend
        {Dt(2025, 1, 7, 9, 0), Dt(2025, 1, 3)},   // over the holiday and the weekend
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.PrevTradingDay(c.from), c.expected);
    // Every day of four years closed: the walk gives up after a year, at a day it did not skip to.
    DATETIME back = m.PrevTradingDay(Dt(2025, 1, 1, 9, 0));
    // The expected day is counted with the same constant the walk uses, so the limit can change as
    // long as the landing day stays inside the closed years.
    DATETIME limit = Dt(2025, 1, 1);
    for (int i = 0; i < TMarketData::kMaxClosedDays; ++i)
        limit.PrevDay();
    EXPECT_EQ(back, limit);
    // Callers can get a closed day back when the limit is reached, so the result is not proof of a
    // trading day.
    EXPECT_FALSE(m.IsTradingDay(back));
}

// The shipped calendar: the night before the National Day week is no session, and the clock
// standing in the holiday keeps the trade date of the last trading day.
TEST_F(ClockTest, HolidayWeekOnTheShippedCalendar) {
    // This replaces the two markets from SetUp, so market 0 is now the night market.
    InstallMarkets({MakeMarketInfo(2000, 1, "SQS", 8, 1260, 2340, {kNightClass})}, true);
    WorkdayMgr().Load(RepoCfg("holiday.ini").c_str(), RepoCfg("exwkday.ini").c_str(),
                      RepoCfg("FridayEx.ini").c_str());
    TMarketData& m = *MarketTable.markets[0];
    // The night of 30 September does not trade, so the last night that did began on the 29th and
    // counts for the 30th. These dates follow the shipped calendar files and change with them.
    DATETIME holiday = Dt(2026, 10, 2, 26, 30);
    m.SetMarketTime(&holiday);
    m.UpdateTradeDate();
    EXPECT_EQ(m.tradeDate, Dt(2026, 9, 29));
    EXPECT_EQ(m.NightTradeDayOfTradeDate(), Dt(2026, 9, 30));
    EXPECT_FALSE(m.IsInSession());
    DATETIME eve = Dt(2026, 9, 30, 22, 0);
    m.SetMarketTime(&eve);
    EXPECT_FALSE(m.IsInSession()) << "the night before the holiday week does not trade";
    // This look-up starts from the market clock, not from the trade date, and so steps over the
    // whole holiday week.
    EXPECT_EQ(m.NightTradeDayOfMarketTime(), Dt(2026, 10, 8));
}

} // namespace
