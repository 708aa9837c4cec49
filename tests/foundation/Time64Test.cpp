// CTime32 and CTime64: packing, stepping across months and years, ordering.
#include "foundation/Time64.h"

#include <gtest/gtest.h>

namespace {
// Checks the two packed time types through times built by St. Packing, stepping by a minute or a
// day, and comparing are tested on dates around month ends, leap days and year ends. St sets the
// milliseconds to 999 in each time, so equality with a time built from a bare date also shows that
// they do not enter the value.
plat::SystemTime St(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    plat::SystemTime st{};
    st.wYear = static_cast<uint16_t>(y);
    st.wMonth = static_cast<uint16_t>(mo);
    st.wDay = static_cast<uint16_t>(d);
    st.wHour = static_cast<uint16_t>(h);
    st.wMinute = static_cast<uint16_t>(mi);
    st.wSecond = static_cast<uint16_t>(s);
    st.wMilliseconds = 999;
    return st;
}
} // namespace

TEST(CTime32, PacksTheFieldsIntoTheirBits) {
    CTime32 t(St(2024, 5, 6, 7, 8, 9));
    EXPECT_EQ(t.value & 0x3F, 9u);
    EXPECT_EQ((t.value >> 6) & 0x3F, 8u);
    EXPECT_EQ((t.value >> 12) & 0x1F, 7u);
    EXPECT_EQ((t.value >> 17) & 0x1F, 6u);
    EXPECT_EQ((t.value >> 22) & 0xF, 5u);
    // The year is stored as its distance from 2000 in six bits: 2024 gives 24, and 2064 gives 64,
    // which wraps to 0.
    EXPECT_EQ(t.value >> 26, 24u);
    EXPECT_EQ(CTime32(St(2064, 1, 1)).value >> 26, 0u); // the year field wraps modulo 64
}

// The starting minute is 0 in four rows, so the step has to borrow from the hour and, at midnight,
// from the day, month or year. Seconds stay as they are: 10:00:30 becomes 9:59:30.
TEST(CTime32, DecMinuteCrossesHoursDaysMonthsAndYears) {
    struct {
        plat::SystemTime from;
        plat::SystemTime to;
    } cases[] = {
        {St(2024, 3, 1), St(2024, 2, 29, 23, 59)},
        {St(2023, 3, 1), St(2023, 2, 28, 23, 59)},
        {St(2023, 1, 1), St(2022, 12, 31, 23, 59)},
        {St(2023, 5, 1, 10, 0, 30), St(2023, 5, 1, 9, 59, 30)},
        {St(2023, 5, 1, 10, 5), St(2023, 5, 1, 10, 4)},
    };
    for (auto& c : cases) {
        CTime32 t(c.from);
        t.DecMinute();
        EXPECT_EQ(t.value, CTime32(c.to).value) << c.from.wYear << "-" << c.from.wMonth;
    }
}

// The year sits in the highest bits and the second in the lowest, so comparing the plain numbers
// compares the times while the year field does not wrap.
TEST(CTime32, OrdersByTime) {
    EXPECT_LT(CTime32(St(2024, 1, 31, 23, 59, 59)).value, CTime32(St(2024, 2, 1)).value);
    EXPECT_LT(CTime32(St(2024, 12, 31)).value, CTime32(St(2025, 1, 1)).value);
}

TEST(CTime64, IncDayStepsAcrossLeapFebruaryAndTheYearEnd) {
    CTime64 t(2024, 2, 28);
    t.IncDay();
    EXPECT_EQ(t, CTime64(2024, 2, 29));
    t.IncDay();
    EXPECT_EQ(t, CTime64(2024, 3, 1));
    CTime64 y(2023, 12, 31);
    y.IncDay();
    EXPECT_EQ(y, CTime64(2024, 1, 1));
    // 2100 divides by 100 but not by 400, so it has no 29 February.
    CTime64 n(2100, 2, 28);
    n.IncDay();
    EXPECT_EQ(n, CTime64(2100, 3, 1));
}

TEST(CTime64, FromSystemTimeRoundTripAndOrdering) {
    CTime64 t = CTime64::FromSystemTime(St(2024, 5, 6, 7, 8, 9));
    EXPECT_EQ(t.Year(), 2024);
    EXPECT_EQ(t.Month(), 5);
    EXPECT_EQ(t.Day(), 6);
    EXPECT_EQ(t.Hour(), 7);
    EXPECT_EQ(t.Minute(), 8);
    EXPECT_EQ(t.Second(), 9);
    EXPECT_EQ(t.low & 0x03FFFFFF, 0u);

    CTime64 day = CTime64::FromSystemTime(St(2024, 5, 6, 0, 0, 0));
    CTime64 next = day;
    next.IncDay();
    EXPECT_LT(day, next);
    EXPECT_EQ(day, CTime64(2024, 5, 6));
    EXPECT_LT(CTime64::FromSystemTime(St(2024, 5, 6, 0, 0, 1)), CTime64::FromSystemTime(St(2024, 5, 6, 0, 1, 0)));
}
