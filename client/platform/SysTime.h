// Wall-clock time: broken-down local and UTC times and conversions to and from Unix time.
#pragma once

#include <cstdint>

namespace plat {

// Broken-down date-time with the field names the program's records were written against.
struct SystemTime {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;     // 1-12
    uint16_t wDayOfWeek = 0; // 0 Sunday - 6 Saturday
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

SystemTime GetLocalTime();
SystemTime GetUtcTime();

// Milliseconds since 1970-01-01 UTC of the wall clock (offset for tests by SetWallClockOffsetMs, or read
// from a source of a test's own by SetWallClockSource).
int64_t UnixTimeMs();
void SetWallClockOffsetMs(int64_t offset);
// A test's clock in the system clock's place (one a test moves, shared with the servers it runs); nullptr
// gives the system clock back.
using WallClockSource = int64_t (*)();
void SetWallClockSource(WallClockSource source);

// Conversions; the day of week is filled in. Out-of-range fields are normalised.
SystemTime UnixToUtc(int64_t unixMs);
SystemTime UnixToLocal(int64_t unixMs);
int64_t UtcToUnix(const SystemTime& utc);
int64_t LocalToUnix(const SystemTime& local);

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

} // namespace plat
