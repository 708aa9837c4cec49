// Date-time records: packed and broken-down stepping, tick times, the extended night form and the
// holiday tables.
#include "marketdata/DateTime.h"
#include "platform/SysTime.h"

#include "MarketFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

// One input with the results of both directions, so each boundary is crossed forwards and
// backwards.
struct PackedStep {
    PACKTIME in;
    PACKTIME next;
    PACKTIME prev;
};

TEST(PackTime, DaySteppingCrossesMonthsYearsAndLeapDays) {
    // 2024 is a leap year and 2100 is not, so the day before 1 March is the 29th in one and the
    // 28th in the other. The hour and minute must come through unchanged.
    const PackedStep cases[] = {
        {MakePackedTime(2024, 2, 28, 23, 59), MakePackedTime(2024, 2, 29, 23, 59),
         MakePackedTime(2024, 2, 27, 23, 59)},
        {MakePackedTime(2023, 12, 31, 10, 0), MakePackedTime(2024, 1, 1, 10, 0),
         MakePackedTime(2023, 12, 30, 10, 0)},
        {MakePackedTime(2024, 3, 1), MakePackedTime(2024, 3, 2), MakePackedTime(2024, 2, 29)},
        {MakePackedTime(2100, 3, 1), MakePackedTime(2100, 3, 2), MakePackedTime(2100, 2, 28)},
        {MakePackedTime(2024, 1, 1), MakePackedTime(2024, 1, 2), MakePackedTime(2023, 12, 31)},
        // Hour 24 and month 13 are not valid: nothing moves.
        {MakePackedTime(2024, 3, 1, 24, 0), MakePackedTime(2024, 3, 1, 24, 0),
         MakePackedTime(2024, 3, 1, 24, 0)},
        {MakePackedTime(2024, 13, 1), MakePackedTime(2024, 13, 1), MakePackedTime(2024, 13, 1)},
    };
    for (const auto& c : cases) {
        // Stepping changes its argument in place, so each direction gets its own copy of the
        // input.
        PACKTIME n = c.in, p = c.in;
        NextPackedDay(n);
        PrevPackedDay(p);
        EXPECT_EQ(n, c.next) << std::hex << c.in;
        EXPECT_EQ(p, c.prev) << std::hex << c.in;
    }
    EXPECT_TRUE(IsValidPackedDate(MakePackedTime(2024, 2, 29)));
    EXPECT_FALSE(IsValidPackedDate(MakePackedTime(2023, 2, 29)));
}

// The larger units sit in the higher bits, so a plain integer comparison puts times in calendar
// order, also across a year's end.
TEST(PackTime, OrdersAsUnsignedIntegers) {
    EXPECT_LT(MakePackedTime(2024, 5, 6, 10, 1), MakePackedTime(2024, 5, 6, 10, 2));
    EXPECT_LT(MakePackedTime(2023, 12, 31, 23, 59), MakePackedTime(2024, 1, 1, 0, 0));
    PACKTIMEX x;
    x.FromPackTime(MakePackedTime(2024, 5, 6));
    EXPECT_EQ(x.low, 0);
    EXPECT_EQ(+x.time, MakePackedTime(2024, 5, 6));
}

TEST(TickTime, ConvertsWithExtendedHours) {
    DATETIME t = Dt(2024, 3, 15, 26, 30, 5);
    TICKTIME tt = t.ToTickTime();
    // Seconds start at bit 0, minutes at 6, hours at 12, the day at 18 and the month at 23. Six
    // bits for the hour leave room for 26. The month ends below bit 27 and the year has no place,
    // so it comes back as 0.
    EXPECT_EQ(tt, 5u | (30u << 6) | (26u << 12) | (15u << 18) | (3u << 23));
    EXPECT_EQ(tt >> 27, 0u);
    DATETIME back{};
    back.FromTickTime(tt);
    EXPECT_EQ(back, Dt(0, 3, 15, 26, 30, 5));

    PACKTIME p = 0;
    // Hour 25 comes down to 1 while the day stays the 15th, so the date is not carried forward.
    // Hour 24 is kept as 24, which the validity check refuses.
    TICKTIME h25 = MakeTickTime(3, 15, 25, 10, 0), h24 = MakeTickTime(3, 15, 24, 10, 0);
    TickTimeToPackTime(&p, &h25);
    EXPECT_EQ(p, MakePackedTime(0, 3, 15, 1, 10));
    TickTimeToPackTime(&p, &h24);
    EXPECT_EQ(PackedHour(p), 24);
    EXPECT_EQ(PackedYear(p), 0);
}

TEST(DateTimeRecord, HourMinuteAndMonthStepping) {
    // 2024-03-11 is a Monday.
    DATETIME t = Dt(2024, 3, 11, 47, 0);
    t.NextHour();
    EXPECT_EQ(t, Dt(2024, 3, 12, 24, 0));
    t = Dt(2024, 3, 11, 23, 0);
    t.NextHour();
    EXPECT_EQ(t, Dt(2024, 3, 11, 24, 0));
    t = Dt(2024, 3, 12, 0, 0);
    t.PrevMinute();
    EXPECT_EQ(t, Dt(2024, 3, 11, 23, 59));
    // February has no 31st, so the day is cut to the last one of the month, 28 in 2023.
    t = Dt(2023, 3, 31);
    t.PrevMonth();
    EXPECT_EQ(t, Dt(2023, 2, 28));
    t = Dt(2024, 1, 15);
    t.PrevMonth();
    EXPECT_EQ(t, Dt(2023, 12, 15));
    t = Dt(2024, 0, 15);
    t.NextDay();
    EXPECT_EQ(t, Dt(2024, 0, 15)) << "an invalid month is left alone";
    EXPECT_FALSE(Dt(2023, 2, 29).IsValid());
    // Hour 24 is not valid here, although the hour stepping above produces it.
    EXPECT_FALSE(Dt(2024, 3, 1, 24).IsValid());
    EXPECT_TRUE(Dt(2024, 2, 29, 23, 59).IsValid());
    EXPECT_LT(Dt(2024, 3, 1, 9, 0, 1), Dt(2024, 3, 1, 9, 1, 0));
}

TEST(DateTimeRecord, DayOfWeekAgreesWithTheSystemCalendar) {
    // The conversion gives milliseconds, and dividing by 1000 turns them into the seconds the loop
    // steps by. The count starts below zero, as 1950 lies before 1970.
    int64_t day = plat::UtcToUnix(plat::SystemTime{1950, 1, 0, 1}) / 1000;
    // 73,200 days run a little past 2149, so the walk takes in 2000, a leap year, and 2100, which
    // is not.
    for (int i = 0; i < 200 * 366; ++i, day += 86400) {
        plat::SystemTime st = plat::UnixToUtc(day * 1000);
        DATETIME d = Dt(st.wYear, st.wMonth, st.wDay);
        ASSERT_EQ(d.DayOfWeek(), st.wDayOfWeek) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
    }
}

// Each table below uses one field as input and the other as the expected result.
struct ExtendedCase {
    DATETIME normal;
    DATETIME extended;
};

// Close 2340 (15:00 next day), FridayEx 1590 (02:30 after midnight). 2024-03-08 is a Friday.
TEST(DateTimeRecord, NightSessionExtendedFormFollowsTheFridayRule) {
    // A time before the close moves back a day and gains 24 hours: 9:30 becomes 33:30. On Monday
    // that is minute 2010, past 1590, so it goes back to Friday; 1:00 becomes 25:00, minute 1500,
    // and goes back just to Sunday. The close 2340 - 1440 = 900 is 15:00 itself, which no longer
    // moves.
    const ExtendedCase toExtended[] = {
        {Dt(2024, 3, 12, 9, 30), Dt(2024, 3, 11, 33, 30)}, // Tuesday morning -> Monday night's day
        {Dt(2024, 3, 11, 9, 30), Dt(2024, 3, 8, 33, 30)},  // Monday morning -> Friday night's day
        {Dt(2024, 3, 11, 1, 0), Dt(2024, 3, 10, 25, 0)},   // weekend pause
        {Dt(2024, 3, 11, 22, 0), Dt(2024, 3, 11, 22, 0)},  // evening stays
        {Dt(2024, 3, 11, 15, 0), Dt(2024, 3, 11, 15, 0)},  // after the close stays
    };
    for (const auto& c : toExtended)
        EXPECT_EQ(c.normal.NormalToExtended(1590, true, 2340), c.extended);
    EXPECT_EQ(Dt(2024, 3, 12, 9, 30).NormalToExtended(1590, false, 900), Dt(2024, 3, 12, 9, 30));

    // The way back from a Friday: 33:30 is minute 2010, past 1590, and lands on Monday, while
    // 25:00 is minute 1500 and lands on Saturday.
    const ExtendedCase toNormal[] = {
        {Dt(2024, 3, 11, 9, 30), Dt(2024, 3, 8, 33, 30)},
        {Dt(2024, 3, 9, 1, 0), Dt(2024, 3, 8, 25, 0)},
        {Dt(2024, 3, 12, 9, 30), Dt(2024, 3, 11, 33, 30)},
        {Dt(2024, 3, 8, 22, 0), Dt(2024, 3, 8, 22, 0)},
    };
    for (const auto& c : toNormal)
        EXPECT_EQ(c.extended.ExtendedToNormal(1590), c.normal);
    EXPECT_EQ(Dt(2024, 3, 8, 33, 30).ExtendedToNormal(-1), Dt(2024, 3, 9, 9, 30)) << "no FridayEx";
}

TEST(HolidayTables, LoadPairsAndStopAtTheFirstBadEntry) {
    TempDir dir;
    // A zero date is stored and counted before reading stops, hence three days; the fourth is not
    // reached. In the pair file the entry without a comma ends the list uncounted, hence two.
    dir.Write("hldy.ini", "[JJR]\r\n1=20240101\r\n2=20240210\r\n3=0\r\n4=20241001\r\n");
    dir.Write("hldyex.ini", "[WKND]\r\n1=20240101,3\r\n2=20240204, 5\r\n3=nocomma\r\n4=20241012,1\r\n");
    LoadHolidayIni(dir.File("hldy.ini").c_str(), dir.File("hldyex.ini").c_str());
    EXPECT_EQ(HolidayDayCount, 3);
    EXPECT_EQ(HolidayDayTable[1], 20240210);
    EXPECT_EQ(HolidayDayTable[2], 0);
    ASSERT_EQ(HolidayPairCount, 2);
    // The pair is stored the other way round from the file: the number first, then the date.
    EXPECT_EQ(HolidayPairTable[0][0], 3);
    EXPECT_EQ(HolidayPairTable[0][1], 20240101);
    EXPECT_EQ(HolidayPairTable[1][0], 5);

    // Loading again from missing files must wipe the earlier entries, or old holidays would remain
    // in force.
    LoadHolidayIni(dir.File("missing.ini").c_str(), dir.File("missing2.ini").c_str());
    EXPECT_EQ(HolidayPairCount, 0);
    EXPECT_EQ(HolidayDayTable[0], 0);
}

} // namespace
