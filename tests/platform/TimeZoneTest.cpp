// Time zones from the system's tz database: offsets at instants, summer-time periods, bad names
// and malformed zone files.
#include "platform/TimeZone.h"
#include "platform/SysTime.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace plat;

namespace {

// UtcToUnix counts in milliseconds; the division gives the whole seconds that ZoneOffsetAt takes.
int64_t Unix(int y, int mo, int d, int h = 0, int mi = 0) {
    SystemTime st;
    st.wYear = static_cast<uint16_t>(y);
    st.wMonth = static_cast<uint16_t>(mo);
    st.wDay = static_cast<uint16_t>(d);
    st.wHour = static_cast<uint16_t>(h);
    st.wMinute = static_cast<uint16_t>(mi);
    return UtcToUnix(st) / 1000;
}

TEST(TimeZone, OffsetsAroundTheSwitches) {
    // The instants are UTC and stand in pairs a minute apart around a switch. Chicago changes at
    // 2:00 local time: 08:00 UTC in spring, when the offset is still -6 hours, and 07:00 UTC in
    // autumn, when it is -5 hours.
    struct Case {
        const char* zone;
        int64_t t;
        int32_t offset;
        bool dst;
    } cases[] = {
        {"America/Chicago", Unix(2027, 3, 14, 7, 59), -6 * 3600, false},
        {"America/Chicago", Unix(2027, 3, 14, 8, 0), -5 * 3600, true},
        {"America/Chicago", Unix(2027, 11, 7, 6, 59), -5 * 3600, true},
        {"America/Chicago", Unix(2027, 11, 7, 7, 0), -6 * 3600, false},
        {"Europe/London", Unix(2027, 3, 28, 0, 59), 0, false},
        {"Europe/London", Unix(2027, 3, 28, 1, 0), 3600, true},
        {"Europe/London", Unix(2027, 10, 31, 1, 0), 0, false},
        {"Asia/Shanghai", Unix(2027, 7, 1), 8 * 3600, false},
        // Past the last listed transition the zone's rule string decides.
        {"America/Chicago", Unix(2045, 7, 1), -5 * 3600, true},
        {"Europe/London", Unix(2045, 12, 1), 0, false},
    };
    for (const auto& c : cases) {
        ZoneOffset off;
        ASSERT_TRUE(ZoneOffsetAt(c.zone, c.t, &off)) << c.zone;
        EXPECT_EQ(off.utcOffsetSeconds, c.offset) << c.zone << " " << c.t;
        EXPECT_EQ(off.isDst, c.dst) << c.zone << " " << c.t;
    }
}

TEST(TimeZone, DaylightPeriodsAsLocalDates) {
    // Dates are packed as year, month, day: 20270314 is 14 March 2027. The end is the day of the
    // switch back.
    struct Case {
        const char* zone;
        int year;
        uint32_t begin, end;
    } cases[] = {
        {"America/Chicago", 2026, 20260308, 20261101}, {"America/Chicago", 2027, 20270314, 20271107},
        {"Europe/London", 2026, 20260329, 20261025},   {"Europe/London", 2027, 20270328, 20271031},
        {"America/Chicago", 2045, 20450312, 20451105},
    };
    for (const auto& c : cases) {
        uint32_t b = 0, e = 0;
        int32_t bias = 0;
        ASSERT_TRUE(ZoneDaylightPeriod(c.zone, c.year, &b, &e, &bias)) << c.zone << c.year;
        EXPECT_EQ(b, c.begin) << c.zone;
        EXPECT_EQ(e, c.end) << c.zone;
        // The bias is in minutes, while the offsets elsewhere in these tests are in seconds.
        EXPECT_EQ(bias, 60);
    }
    // A zone without summer time in that year gives false; the caller may pass null for the
    // outputs it does not want.
    EXPECT_FALSE(ZoneDaylightPeriod("Asia/Shanghai", 2027, nullptr, nullptr, nullptr));
    int32_t std = 0;
    ASSERT_TRUE(ZoneStandardOffset("America/Chicago", 2027, &std));
    EXPECT_EQ(std, -6 * 3600);
}

TEST(TimeZone, UnknownAndUnsafeNamesAndMalformedFilesAreRefused) {
    ZoneOffset off;
    EXPECT_FALSE(ZoneOffsetAt("Nowhere/City", 0, &off));
    EXPECT_FALSE(ZoneOffsetAt("../../etc/passwd", 0, &off));
    EXPECT_FALSE(ZoneOffsetAt("/etc/passwd", 0, &off));
    EXPECT_FALSE(ZoneOffsetAt("", 0, &off));

    TempDir dir;
    dir.Write("Short", "TZif2");
    // The magic, the version and 39 zero bytes fill the 44-byte TZif header, so the 0xFF bytes
    // begin where the data would.
    dir.Write("Garbage", std::string("TZif2") + std::string(39, '\0') + std::string(200, '\xff'));
    std::string header = std::string("TZif") + std::string(16, '\0');
    std::string counts(24, '\0');
    // The counts are six big-endian 32-bit numbers. Bytes 12 to 15 hold the number of transitions
    // and bytes 16 to 19 the number of local time types, so setting the last byte of each gives 5
    // and 1.
    counts[15] = 5; // five transitions but no room for them
    counts[19] = 1;
    dir.Write("Truncated", header + counts + "abc");
    setenv("TZDIR", dir.Path().c_str(), 1);
    // The cache is emptied after each change of TZDIR, so that no lookup is answered from a zone
    // read under the other directory.
    ZoneCacheClear();
    for (const char* name : {"Short", "Garbage", "Truncated"})
        EXPECT_FALSE(ZoneOffsetAt(name, 0, &off)) << name;
    unsetenv("TZDIR");
    ZoneCacheClear();
    EXPECT_TRUE(ZoneOffsetAt("Europe/London", 0, &off));
}

} // namespace
