// Date-time records of the market store: PACKTIME, TICKTIME, PACKTIMEX and DATETIME with the
// extended night-session hours 24-47, day and hour stepping, and the two holiday tables.
#pragma once

#include "foundation/BaseLib.h"

#include <cstdint>

// Packed date-time: minute bits 0-5, hour 6-10, day 11-15, month 16-19, year 20-31.
using PACKTIME = uint32_t;
// Packed time of ticks and quotes: second 0-5, minute 6-11, hour 12-17 (0-47), day 18-22, month 23-26.
using TICKTIME = uint32_t;

// The current date and time in UTC (minute resolution).
extern PACKTIME CurrentDateTime;
// Sets CurrentDateTime from the system's UTC clock (seconds are not kept).
void SetCurrentTimeFromSystem();

void NextPackedDay(PACKTIME& t);
void PrevPackedDay(PACKTIME& t);
bool IsValidPackedDate(PACKTIME t);

inline constexpr uint32_t MakeTickTime(int month, int day, int hour, int minute, int second) {
    return (static_cast<uint32_t>(second) & 0x3F) | ((static_cast<uint32_t>(minute) & 0x3F) << 6) |
           ((static_cast<uint32_t>(hour) & 0x3F) << 12) | ((static_cast<uint32_t>(day) & 0x1F) << 18) |
           ((static_cast<uint32_t>(month) & 0xF) << 23);
}
inline constexpr int TickSecond(TICKTIME t) {
    return static_cast<int>(t & 0x3F);
}
inline constexpr int TickMinute(TICKTIME t) {
    return static_cast<int>((t >> 6) & 0x3F);
}
inline constexpr int TickHour(TICKTIME t) {
    return static_cast<int>((t >> 12) & 0x3F);
}
inline constexpr int TickDay(TICKTIME t) {
    return static_cast<int>((t >> 18) & 0x1F);
}
inline constexpr int TickMonth(TICKTIME t) {
    return static_cast<int>((t >> 23) & 0xF);
}

void TickTimeToPackTime(PACKTIME* out, const TICKTIME* in);

#pragma pack(push, 1)
// A request's 48-bit time: a u16 left 0, then a PACKTIME.
struct PACKTIMEX {
    uint16_t low;
    uint32_t time;

    void Clear() {
        low = 0;
        time = 0;
    }
    void FromPackTime(PACKTIME t) {
        low = 0;
        time = t;
    }
    void FromPackTimeFields(int year, int month, int day, int hour, int minute);
};
static_assert(sizeof(PACKTIMEX) == 6);

struct DATETIME {
    int32_t second;
    int32_t minute;
    int32_t hour; // 24-47: hours of the next calendar day in a night market's extended form
    int32_t day;
    int32_t month;
    int32_t year;

    void Clear();
    void SetDate(int y, int m, int d);
    void Set(int y, int m, int d, int h, int mi, int s);
    void Assign(const DATETIME& o) { *this = o; }
    void FromPackTime(PACKTIME t);
    void FromTickTime(TICKTIME t);
    void FromYmdHms(uint32_t ymd, uint32_t hms);
    PACKTIME ToPackTime() const;
    TICKTIME ToTickTime() const;

    bool operator==(const DATETIME& o) const;
    bool operator!=(const DATETIME& o) const { return !(*this == o); }
    bool operator<(const DATETIME& o) const;
    bool operator>(const DATETIME& o) const { return o < *this; }
    bool operator<=(const DATETIME& o) const { return !(o < *this); }
    bool operator>=(const DATETIME& o) const { return !(*this < o); }
    bool SameDate(const DATETIME& o) const { return year == o.year && month == o.month && day == o.day; }

    void ClearTime() { hour = minute = second = 0; }
    void NextDay();
    void PrevDay();
    void PrevMonth();
    void NextHour();
    void PrevHour();
    void PrevMinute();
    int DayOfWeek() const;
    bool IsWeekend() const;
    bool IsLeapYear() const { return IsLeapYear(year); }
    static bool IsLeapYear(int y);
    bool IsValid() const;
    // yyyymmdd of the date.
    // (Worked in 64 bits: a damaged file's date must not overflow.)
    uint32_t Ymd() const {
        return static_cast<uint32_t>(static_cast<int64_t>(year) * 10000 + static_cast<int64_t>(month) * 100 + day);
    }

    // A night-session time (hours 24-47 and late Friday night) as a calendar time.
    DATETIME ExtendedToNormal(int fridayEx) const;
    // A calendar time in the extended form of a night market whose trading day closes at closeMinute.
    DATETIME NormalToExtended(int fridayEx, bool isNightMarket, int closeMinute) const;
};
static_assert(sizeof(DATETIME) == 24);
#pragma pack(pop)

int DaysOfMonth(int year, int month);

// Holiday tables of hldy.ini [JJR] and hldyex.ini [WKND].
inline constexpr int kHolidayDayMax = 64;
inline constexpr int kHolidayPairMax = 127;
extern int32_t HolidayDayTable[kHolidayDayMax];
extern int HolidayDayCount;
extern int32_t HolidayPairTable[kHolidayPairMax][2];
extern int HolidayPairCount;
void LoadHolidayIni();
void LoadHolidayIni(const char* dayFile, const char* pairFile);
