// Wall-clock time on the C library's time functions.
#include "SysTime.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace plat {
namespace {

// Applied to the system clock alone; UnixTimeMs returns a source's value without it.
std::atomic<int64_t> g_offsetMs{0};
std::atomic<WallClockSource> g_source{nullptr};

// The C library counts years from 1900 and months from 0, so 2024 arrives as 124 and January as 0;
// ToTm reverses both shifts.
SystemTime FromTm(const std::tm& t, int ms) {
    SystemTime st;
    st.wYear = static_cast<uint16_t>(t.tm_year + 1900);
    st.wMonth = static_cast<uint16_t>(t.tm_mon + 1);
    st.wDayOfWeek = static_cast<uint16_t>(t.tm_wday);
    st.wDay = static_cast<uint16_t>(t.tm_mday);
    st.wHour = static_cast<uint16_t>(t.tm_hour);
    st.wMinute = static_cast<uint16_t>(t.tm_min);
    st.wSecond = static_cast<uint16_t>(t.tm_sec);
    st.wMilliseconds = static_cast<uint16_t>(ms);
    return st;
}

std::tm ToTm(const SystemTime& st) {
    std::tm t{};
    t.tm_year = st.wYear - 1900;
    t.tm_mon = st.wMonth - 1;
    t.tm_mday = st.wDay;
    t.tm_hour = st.wHour;
    t.tm_min = st.wMinute;
    t.tm_sec = st.wSecond;
    // A negative value lets mktime work out whether summer time holds on that date; 0 would claim
    // standard time and shift summer times.
    t.tm_isdst = -1;
    return t;
}

// Rounds down for a positive b, where plain division rounds towards zero: -1 over 1000 gives -((1
// + 999) / 1000) = -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

} // namespace

int64_t UnixTimeMs() {
    using namespace std::chrono;
    // Loaded once into a local, so a concurrent reset to nullptr cannot fall between the test and
    // the call.
    if (const WallClockSource source = g_source.load()) return source();
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + g_offsetMs.load();
}

void SetWallClockOffsetMs(int64_t offset) { g_offsetMs.store(offset); }

void SetWallClockSource(WallClockSource source) {
    g_source.store(source);
}

SystemTime UnixToUtc(int64_t unixMs) {
    time_t secs = static_cast<time_t>(FloorDiv(unixMs, 1000));
    std::tm t{};
    gmtime_r(&secs, &t);
    // Since the seconds were rounded down, the remainder stays within 0 to 999 before 1970 too: -1
    // gives second -1 and 999 ms.
    return FromTm(t, static_cast<int>(unixMs - static_cast<int64_t>(secs) * 1000));
}

SystemTime UnixToLocal(int64_t unixMs) {
    time_t secs = static_cast<time_t>(FloorDiv(unixMs, 1000));
    std::tm t{};
    localtime_r(&secs, &t);
    return FromTm(t, static_cast<int>(unixMs - static_cast<int64_t>(secs) * 1000));
}

int64_t UtcToUnix(const SystemTime& utc) {
    std::tm t = ToTm(utc);
    return static_cast<int64_t>(timegm(&t)) * 1000 + utc.wMilliseconds;
}

// mktime reads the fields in the process's time zone. wDayOfWeek plays no part, and the
// milliseconds are added afterwards because tm has no place for them.
int64_t LocalToUnix(const SystemTime& local) {
    std::tm t = ToTm(local);
    return static_cast<int64_t>(mktime(&t)) * 1000 + local.wMilliseconds;
}

SystemTime GetLocalTime() { return UnixToLocal(UnixTimeMs()); }
SystemTime GetUtcTime() { return UnixToUtc(UnixTimeMs()); }

bool IsLeapYear(int year) { return (year % 400 == 0) || (year % 4 == 0 && year % 100 != 0); }

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Keeps the table index within 0 to 11; a month out of range has 0 days.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

} // namespace plat
