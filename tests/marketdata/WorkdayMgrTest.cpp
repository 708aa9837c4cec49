// Trading calendar: holidays and extra workdays per exchange-year, the FridayEx setting, and which
// trading day a night session belongs to, on small files and on the shipped calendar.
#include "marketdata/WorkdayMgr.h"

#include "MarketFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

// Writes small calendar files into a temporary directory, has a CWorkdayMgr load them and compares
// its answers with dates worked out by hand. Markets are asked for by their index in the shared
// market table, so SetUp installs them before a test loads its files, and TearDown clears the
// table again. Load can be called more than once in a test, and the later files must then replace
// what the manager held. The second fixture asks the same kind of questions of the repository's
// own calendar files.
class WorkdayTest : public ::testing::Test {
protected:
    // Session times are minutes from midnight and run past 1440 into the next day: 2340 - 1440 =
    // 900, which is 15:00.
    void SetUp() override {
        // 0: day market X, 1: night market N (21:00 to 15:00 next day), 2: night market M without FridayEx.
        InstallMarkets({MakeMarketInfo(2100, 1, "X", 8, 540, 900),
                        MakeMarketInfo(2000, 1, "N", 8, 1260, 2340),
                        MakeMarketInfo(2200, 1, "M", 8, 1260, 2340)},
                       false);
        // Load only passes this file's path on, so it has to exist before the first Load. A test
        // that needs other settings overwrites it and calls Load again.
        dir.Write("FridayEx.ini", "[N]\r\nFlag=1\r\nValue=230\r\n[M]\r\nFlag=0\r\nValue=230\r\n");
    }
    void TearDown() override { ClearMarkets(); }

    // Both files are rewritten on each call, so leaving out the second argument gives an empty
    // list of extra workdays and not the one from an earlier call.
    void Load(const std::string& holidays, const std::string& extra = "") {
        dir.Write("holiday.ini", holidays);
        dir.Write("exwkday.ini", extra);
        mgr.Load(dir.File("holiday.ini").c_str(), dir.File("exwkday.ini").c_str(),
                 dir.File("FridayEx.ini").c_str());
    }

    TempDir dir;
    CWorkdayMgr mgr;
};

TEST_F(WorkdayTest, HolidaysExtraWorkdaysAndWeekends) {
    // The 5th and 6th are left out of the list because they are a weekend: 5 October 2024 is
    // closed by the weekend rule alone, and so is Sunday the 13th.
    Load("[X-2024]\r\n10=01,02,03,04,07\r\n[x-2025]\r\n01=01\r\n", "[X-2024]\r\n10=12\r\n");
    struct Case {
        DATETIME date;
        bool trading;
    } cases[] = {
        {Dt(2024, 10, 1), false},  {Dt(2024, 10, 5), false},
        {Dt(2024, 10, 8), true},   {Dt(2024, 10, 12), true}, // a Saturday listed as an extra workday
        {Dt(2025, 1, 1), false},                             // section name in another letter case
        {Dt(2026, 1, 1), true},                              // no section for the year: weekend rule alone
        {Dt(2024, 10, 13), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mgr.IsTradingDay(0, c.date), c.trading) << c.date.Ymd();
    // 1 October 2024 is a Tuesday that market 0 has as a holiday. Index 9 has no market and so no
    // list, which leaves an ordinary weekday.
    EXPECT_TRUE(mgr.IsTradingDay(9, Dt(2024, 10, 1))) << "market out of range: weekend rule only";

    // The 12th now stands in both files. It was a trading day under the first load, so this also
    // shows that the holiday list was read anew.
    Load("[X-2024]\r\n10=12\r\n", "[X-2024]\r\n10=12\r\n");
    EXPECT_FALSE(mgr.IsTradingDay(0, Dt(2024, 10, 12))) << "holidays win over extra workdays";
}

TEST_F(WorkdayTest, OneDigitMonthsAndDaysMatch) {
    struct Case {
        const char* line;
        std::vector<int> aprilDays;
    } cases[] = {
        {"04=4,5", {4, 5}}, {"04=4,5,6", {4, 5, 6}}, {"04=04,05", {4, 5}},
        {"4=4,5", {4, 5}},  {"04= 4, 05", {4, 5}},   {"04=\"4\",'5'", {4, 5}},
    };
    for (const auto& c : cases) {
        Load(std::string("[X-2024]\r\n") + c.line + "\r\n");
        // The whole month is walked, not just the listed days, so that a day matched by mistake
        // fails as well.
        for (int day = 1; day <= 30; ++day) {
            bool listed = std::find(c.aprilDays.begin(), c.aprilDays.end(), day) != c.aprilDays.end();
            EXPECT_EQ(mgr.IsHoliday(0, Dt(2024, 4, day)), listed) << c.line << " day " << day;
        }
    }
}

TEST_F(WorkdayTest, MalformedDayListsAreSkipped) {
    // A piece is read as far as its number goes: "7x" gives 7 and the unclosed quote still gives
    // 8. Text, empty pieces and the numbers 99, -3 and 0 give no day, and the bad month and
    // section names must not disturb the good lines.
    Load("[X-2024]\r\n04=ab,,7x, 99,-3,0,\"8\r\n05=\r\n13=1\r\n[X-20x4]\r\n01=02\r\n[]\r\n");
    for (int day = 1; day <= 30; ++day)
        EXPECT_EQ(mgr.IsHoliday(0, Dt(2024, 4, day)), day == 7 || day == 8) << day;
    EXPECT_FALSE(mgr.IsHoliday(0, Dt(2024, 5, 1)));
    // April has no 31st, and asking for it must simply answer no.
    EXPECT_FALSE(mgr.IsHoliday(0, Dt(2024, 4, 31)));
}

// The return value tells whether the quotes were closed; the pieces are delivered either way. A
// separator inside quotes does not split, a backslash makes a quote an ordinary character, and
// empty pieces are dropped.
TEST(XDayInfo, SplitStringHandlesQuotesAndEmptyPieces) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
        bool closed;
    } cases[] = {
        {"a,,b", {"a", "b"}, true},
        {"\"a,b\",c", {"a,b", "c"}, true},
        {"'x", {"x"}, false},
        {"a\\\"b,c", {"a\"b", "c"}, true},
        {"", {}, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> out;
        EXPECT_EQ(CXDayInfo::SplitString(c.text, ",", out), c.closed) << c.text;
        EXPECT_EQ(out, c.pieces) << c.text;
    }
}

TEST_F(WorkdayTest, FridayExValues) {
    dir.Write("FridayEx.ini",
              "[N]\r\nFlag=1\r\nValue=230\r\n[M]\r\nFlag=1\r\nValue=-5\r\n[X]\r\nFlag=1\r\nValue=2575\r\n");
    Load("");
    // Value is hours and minutes written as one number, and the result counts from the evening's
    // midnight: 230 is 2 * 60 + 30 = 150, plus 1440 makes 1590.
    EXPECT_EQ(mgr.GetFridayEx(1), 1590);
    EXPECT_EQ(mgr.GetFridayEx(2), -1);
    EXPECT_EQ(mgr.GetFridayEx(0), -1) << "not a time of day";
    // An index without a market gives 0, unlike the -1 of a market whose setting is off or
    // unusable.
    EXPECT_EQ(mgr.GetFridayEx(7), 0);
    dir.Write("FridayEx.ini", "[n]\r\nFlag=0\r\nValue=230\r\n");
    Load("");
    EXPECT_EQ(mgr.GetFridayEx(1), -1);
}

TEST_F(WorkdayTest, NightSessionsMapToTheirTradingDay) {
    // With no holidays loaded, only weekends and the FridayEx setting decide the results below.
    Load("");
    struct Case {
        int market;
        DATETIME night;
        DATETIME tradeDay;
    } toTrade[] = {
        {1, Dt(2024, 3, 8, 21, 0), Dt(2024, 3, 11)}, // Friday night -> Monday
        {1, Dt(2024, 3, 9), Dt(2024, 3, 11)},        // Saturday -> Monday
        {1, Dt(2024, 3, 7), Dt(2024, 3, 8)},         // Thursday -> Friday
        {2, Dt(2024, 3, 8), Dt(2024, 3, 9)},         // no FridayEx: Friday -> Saturday
        {0, Dt(2024, 3, 8, 21, 0), Dt(2024, 3, 8)},  // day market: the date itself
    };
    for (const auto& c : toTrade)
        EXPECT_EQ(mgr.NightToTradeDay(c.market, c.night), c.tradeDay) << c.night.Ymd();
    EXPECT_EQ(mgr.TradeDayToNight(1, Dt(2024, 3, 11)), Dt(2024, 3, 8));
    // Sunday the 10th leads back to the same Friday as Monday does, so the two mappings are not
    // exact inverses.
    EXPECT_EQ(mgr.TradeDayToNight(1, Dt(2024, 3, 10)), Dt(2024, 3, 8));
    EXPECT_EQ(mgr.TradeDayToNight(0, Dt(2024, 3, 11, 10, 0)), Dt(2024, 3, 11));
}

// The shipped calendar of the Chinese exchanges.
class RealCalendarTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallMarkets(
            {MakeMarketInfo(2000, 1, "SQS", 8, 1260, 2340), MakeMarketInfo(2100, 1, "DSS", 8, 1260, 2340),
             MakeMarketInfo(2300, 1, "ZJS", 8, 570, 915), MakeMarketInfo(1000, 0, "SH", 8, 570, 900)},
            false);
        // The expectations of this fixture hold for the contents of these files, so a change to
        // the calendar may need one here too.
        mgr.Load(RepoCfg("holiday.ini").c_str(), RepoCfg("exwkday.ini").c_str(),
                 RepoCfg("FridayEx.ini").c_str());
    }
    void TearDown() override { ClearMarkets(); }
    CWorkdayMgr mgr;
};

TEST_F(RealCalendarTest, ClosedDaysOf2026) {
    // These dates all fall on weekdays, so the weekend rule cannot close them and each one proves
    // an entry in the holiday list.
    const DATETIME closed[] = {Dt(2026, 1, 1),  Dt(2026, 1, 2),  Dt(2026, 2, 16), Dt(2026, 2, 20),
                               Dt(2026, 2, 23), Dt(2026, 4, 6),  Dt(2026, 5, 1),  Dt(2026, 5, 5),
                               Dt(2026, 6, 19), Dt(2026, 9, 25), Dt(2026, 10, 1), Dt(2026, 10, 7),
                               Dt(2027, 1, 1),  Dt(2027, 10, 7)};
    // Mostly the days right beside a holiday, to catch a list that runs a day too long.
    const DATETIME open[] = {Dt(2026, 1, 5), Dt(2026, 2, 13), Dt(2026, 2, 24), Dt(2026, 9, 30),
                             Dt(2026, 10, 8)};
    // Holidays are listed per exchange, so each market is checked against the same dates.
    for (int market = 0; market < 4; ++market) {
        for (const auto& d : closed)
            EXPECT_FALSE(mgr.IsTradingDay(market, d)) << market << " " << d.Ymd();
        for (const auto& d : open)
            EXPECT_TRUE(mgr.IsTradingDay(market, d)) << market << " " << d.Ymd();
        // Weekend workdays of the holiday arrangement are not trading days at the exchanges.
        EXPECT_FALSE(mgr.IsTradingDay(market, Dt(2026, 2, 14)));
        EXPECT_FALSE(mgr.IsTradingDay(market, Dt(2026, 10, 10)));
    }
}

TEST_F(RealCalendarTest, NightSessionsBelongToTheNextTradingDay) {
    EXPECT_EQ(mgr.GetFridayEx(0), 1590);
    // 1440 is midnight itself, while the 1590 above is 02:30 on the next day.
    EXPECT_EQ(mgr.GetFridayEx(1), 1440);
    EXPECT_EQ(mgr.GetFridayEx(2), -1);
    struct Case {
        int market;
        DATETIME night;
        DATETIME tradingDay;
    } cases[] = {
        {0, Dt(2026, 3, 6, 21, 0), Dt(2026, 3, 9)}, // Friday night -> Monday
        {1, Dt(2026, 3, 6, 21, 0), Dt(2026, 3, 9)},
        {0, Dt(2026, 3, 10, 21, 0), Dt(2026, 3, 11)}, // Tuesday night -> Wednesday
        {0, Dt(2026, 2, 13, 21, 0), Dt(2026, 2, 24)}, // before the Spring Festival week
        {1, Dt(2026, 9, 30, 21, 0), Dt(2026, 10, 8)}, // before the National Day week
        {0, Dt(2026, 9, 24, 21, 0), Dt(2026, 9, 28)}, // Thursday before the Mid-Autumn Friday
        {2, Dt(2026, 2, 14), Dt(2026, 2, 24)}, // a day market: a closed date moves to the next trading day
    };
    // NightToTradingDay skips holidays as well as weekends. From Thursday 24 September the next
    // day is a closed Friday, then comes the weekend, so the session belongs to Monday the 28th.
    for (const auto& c : cases)
        EXPECT_EQ(mgr.NightToTradingDay(c.market, c.night), c.tradingDay) << c.night.Ymd();
}

} // namespace
