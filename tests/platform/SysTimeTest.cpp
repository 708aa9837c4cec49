// Broken-down wall-clock times and their conversions.
#include "platform/SysTime.h"

#include <gtest/gtest.h>

using namespace plat;

// Checks conversions between SystemTime and Unix milliseconds, the adjustable clock offset and the
// calendar helpers.
TEST(SysTime, UtcRoundTripAndDayOfWeek) {
    SystemTime st{};
    st.wYear = 2024;
    st.wMonth = 2;
    st.wDay = 29;
    st.wHour = 21;
    st.wMinute = 5;
    st.wSecond = 7;
    st.wMilliseconds = 250;
    int64_t ms = UtcToUnix(st);
    SystemTime back = UnixToUtc(ms);
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wMonth, 2);
    EXPECT_EQ(back.wDay, 29);
    EXPECT_EQ(back.wHour, 21);
    EXPECT_EQ(back.wSecond, 7);
    EXPECT_EQ(back.wMilliseconds, 250);
    EXPECT_EQ(back.wDayOfWeek, 4); // a Thursday
    // One millisecond before the epoch is still 1969; rounding towards zero would give 1970.
    EXPECT_EQ(UnixToUtc(-1).wYear, 1969);
}

TEST(SysTime, WallClockOffsetMovesLocalAndUtcTime) {
    int64_t before = UnixTimeMs();
    SetWallClockOffsetMs(86400000);
    EXPECT_GE(UnixTimeMs() - before, 86400000);
    // The offset outlasts the call, so it is reset for later tests.
    SetWallClockOffsetMs(0);
}

TEST(SysTime, LeapYearsAndMonthLengths) {
    // 2000 divides by 400; 1900 only by 100.
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2024, 13), 0);
}
