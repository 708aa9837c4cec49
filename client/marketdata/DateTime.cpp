// Date-time records of the market store: conversions, comparisons and day and hour stepping.
#include "marketdata/DateTime.h"

#include "foundation/BaseLib.h"
#include "platform/Ini.h"
#include "platform/SysTime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Converts between packed times, tick times and plain date fields, steps them over day, month and
// year ends, and loads two holiday tables. DATETIME is the working form: a packed or tick value is
// unpacked into it, stepped or compared, and packed again. ExtendedToNormal and NormalToExtended
// change between calendar time and the night form, where hours 24 to 47 still count to the day
// before. Stepping leaves a date alone when its month is outside 1 to 12 or its day outside 1 to
// 31. CurrentDateTime and the holiday tables are shared globals, empty until
// SetCurrentTimeFromSystem and LoadHolidayIni have run.
PACKTIME CurrentDateTime = 0;
int32_t HolidayDayTable[kHolidayDayMax];
int HolidayDayCount = 0;
int32_t HolidayPairTable[kHolidayPairMax][2];
int HolidayPairCount = 0;

namespace {

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Tests the day against 31 whatever the month, so February 30 passes, and NextDay then turns it
// into March 1.
bool StepCheck(int month, int day) {
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool PackedStepCheck(PACKTIME t) {
    return StepCheck(PackedMonth(t), PackedDay(t)) && PackedHour(t) <= 23 && PackedMinute(t) <= 59;
}

} // namespace

int DaysOfMonth(int year, int month) {
    // A month outside 1 to 12 must not index kMonthDays; with the 0 returned, no day from 1 up
    // fits the month.
    if (month < 1 || month > 12) return 0;
    if (month == 2 && DATETIME::IsLeapYear(year)) return 29;
    return kMonthDays[month - 1];
}

// TMarketData::InitMarketTime reads CurrentDateTime, so this has to run before it.
void SetCurrentTimeFromSystem() {
    plat::SystemTime st = plat::GetUtcTime();
    CurrentDateTime = MakePackedTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
}

void NextPackedDay(PACKTIME& t) {
    if (!PackedStepCheck(t)) return;
    int y = PackedYear(t), m = PackedMonth(t), d = PackedDay(t);
    if (d < DaysOfMonth(y, m)) {
        ++d;
    } else {
        d = 1;
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    t = MakePackedTime(y, m, d, PackedHour(t), PackedMinute(t));
}

void PrevPackedDay(PACKTIME& t) {
    if (!PackedStepCheck(t)) return;
    int y = PackedYear(t), m = PackedMonth(t), d = PackedDay(t);
    if (d > 1) {
        --d;
    } else {
        if (--m < 1) {
            m = 12;
            --y;
        }
        // The length is looked up after month and year have moved: from March 1, 2024, m is 2 and
        // d becomes 29.
        d = DaysOfMonth(y, m);
    }
    t = MakePackedTime(y, m, d, PackedHour(t), PackedMinute(t));
}

bool IsValidPackedDate(PACKTIME t) {
    int m = PackedMonth(t), d = PackedDay(t);
    return m >= 1 && m <= 12 && d >= 1 && d <= DaysOfMonth(PackedYear(t), m) && PackedHour(t) <= 23 &&
           PackedMinute(t) <= 59;
}

// A tick time holds no year, so the result has year 0. Nothing is written when either pointer is
// null.
void TickTimeToPackTime(PACKTIME* out, const TICKTIME* in) {
    if (!out || !in) return;
    int hour = TickHour(*in);
    if (hour >= 25) hour -= 24;
    *out = MakePackedTime(0, TickMonth(*in), TickDay(*in), hour, TickMinute(*in));
}

void PACKTIMEX::FromPackTimeFields(int year, int month, int day, int hour, int minute) {
    FromPackTime(MakePackedTime(year, month, day, hour, minute));
}

void DATETIME::Clear() {
    second = minute = hour = day = month = year = 0;
}

void DATETIME::SetDate(int y, int m, int d) {
    Set(y, m, d, 0, 0, 0);
}

void DATETIME::Set(int y, int m, int d, int h, int mi, int s) {
    year = y;
    month = m;
    day = d;
    hour = h;
    minute = mi;
    second = s;
}

void DATETIME::FromPackTime(PACKTIME t) {
    Set(PackedYear(t), PackedMonth(t), PackedDay(t), PackedHour(t), PackedMinute(t), 0);
}

void DATETIME::FromTickTime(TICKTIME t) {
    Set(0, TickMonth(t), TickDay(t), TickHour(t), TickMinute(t), TickSecond(t));
}

// Splits the decimal digits: 20240301 and 93005 give March 1, 2024, 09:30:05.
void DATETIME::FromYmdHms(uint32_t ymd, uint32_t hms) {
    Set(static_cast<int>(ymd / 10000), static_cast<int>(ymd / 100 % 100), static_cast<int>(ymd % 100),
        static_cast<int>(hms / 10000), static_cast<int>(hms / 100 % 100), static_cast<int>(hms % 100));
}

// Seconds are dropped, so a trip through PACKTIME and back returns the time with second 0.
PACKTIME DATETIME::ToPackTime() const {
    return MakePackedTime(year, month, day, hour, minute);
}

TICKTIME DATETIME::ToTickTime() const {
    return MakeTickTime(month, day, hour, minute, second);
}

bool DATETIME::operator==(const DATETIME& o) const {
    return second == o.second && minute == o.minute && hour == o.hour && day == o.day && month == o.month &&
           year == o.year;
}

// Compares the stored fields, so both sides must use the same hour form: March 1 at 25:00 sorts
// before March 2 at 00:00, although it means 01:00 on March 2.
bool DATETIME::operator<(const DATETIME& o) const {
    if (year != o.year) return year < o.year;
    if (month != o.month) return month < o.month;
    if (day != o.day) return day < o.day;
    if (hour != o.hour) return hour < o.hour;
    if (minute != o.minute) return minute < o.minute;
    return second < o.second;
}

void DATETIME::NextDay() {
    if (!StepCheck(month, day)) return;
    if (day < DaysOfMonth(year, month)) {
        ++day;
        return;
    }
    day = 1;
    if (++month > 12) {
        month = 1;
        ++year;
    }
}

void DATETIME::PrevDay() {
    if (!StepCheck(month, day)) return;
    if (day > 1) {
        --day;
        return;
    }
    if (--month < 1) {
        month = 12;
        --year;
    }
    day = DaysOfMonth(year, month);
}

void DATETIME::PrevMonth() {
    if (!StepCheck(month, day)) return;
    if (--month < 1) {
        month = 12;
        --year;
    }
    // Keeps the day inside the shorter month: March 31, 2024 becomes February 29.
    if (day > DaysOfMonth(year, month)) day = DaysOfMonth(year, month);
}

void DATETIME::NextHour() {
    if (!StepCheck(month, day)) return;
    // Hour 47 is 23:00 of the next calendar day, so the following hour is written as hour 24 of
    // that next day. Hour 23 goes on to 24 with the date unchanged.
    if (hour == 47) {
        NextDay();
        hour = 24;
        return;
    }
    ++hour;
}

void DATETIME::PrevHour() {
    if (!StepCheck(month, day)) return;
    if (hour == 0) {
        PrevDay();
        hour = 23;
        return;
    }
    --hour;
}

void DATETIME::PrevMinute() {
    if (!StepCheck(month, day) || hour < 0 || hour > 47) return;
    if (minute == 0) {
        // The borrow goes through PrevHour and from there PrevDay, so 00:00 on March 1, 2024
        // becomes 23:59 on February 29.
        minute = 59;
        PrevHour();
        return;
    }
    --minute;
}

// Returns 0 for Sunday to 6 for Saturday by Zeller's rule, in which January and February count as
// months 13 and 14 of the year before; the 156 is 13 times those 12 months.
int DATETIME::DayOfWeek() const {
    int m = month;
    int y = m < 3 ? year - 1 : year;
    int w =
        day + (13 * m - 27 + (m < 3 ? 156 : 0)) / 5 + y % 100 + (y % 100) / 4 + (y / 100) / 4 - 2 * (y / 100);
    // The sum can be negative, and so can its remainder: March 1, 2000 gives -32, then -4, and
    // adding 7 makes it 3, Wednesday.
    return ((w % 7) + 7) % 7;
}

bool DATETIME::IsWeekend() const {
    int w = DayOfWeek();
    return w == 0 || w == 6;
}

bool DATETIME::IsLeapYear(int y) {
    return y % 400 == 0 || (y % 4 == 0 && y % 100 != 0);
}

bool DATETIME::IsValid() const {
    return month >= 1 && month <= 12 && day >= 1 && day <= DaysOfMonth(year, month) && hour >= 0 &&
           hour <= 23 && minute >= 0 && minute <= 59;
}

DATETIME DATETIME::ExtendedToNormal(int fridayEx) const {
    DATETIME out = *this;
    if (out.hour >= 24) {
        out.NextDay();
        out.hour -= 24;
    }
    // The weekday and minute are those of the unconverted time. With fridayEx 1020, Friday 25:30
    // is first Saturday 01:30, then two more days make it Monday 01:30.
    if (fridayEx > 0 && DayOfWeek() == 5 && hour * 60 + minute > fridayEx) {
        out.NextDay();
        out.NextDay();
    }
    return out;
}

DATETIME DATETIME::NormalToExtended(int fridayEx, bool isNightMarket, int closeMinute) const {
    DATETIME out = *this;
    int c = hour * 60 + minute + 1440;
    if (hour >= 24 || !isNightMarket || c >= closeMinute) return out;
    out.PrevDay();
    out.hour += 24;
    // The way back over the weekend: Monday 01:30 has become Sunday 25:30, and two more days give
    // Friday 25:30.
    if (fridayEx > 0 && DayOfWeek() == 1 && c > fridayEx) {
        out.PrevDay();
        out.PrevDay();
    }
    return out;
}

void LoadHolidayIni() {
    LoadHolidayIni("..\\cfg\\hldy.ini", "..\\cfg\\hldyex.ini");
}

void LoadHolidayIni(const char* dayFile, const char* pairFile) {
    std::memset(HolidayDayTable, 0, sizeof(HolidayDayTable));
    std::memset(HolidayPairTable, 0, sizeof(HolidayPairTable));
    HolidayDayCount = 0;
    HolidayPairCount = 0;
    char key[8];
    for (int i = 0; i < kHolidayDayMax; ++i) {
        std::snprintf(key, sizeof(key), "%d", i + 1);
        int32_t v = plat::IniReadInt("JJR", key, 0, dayFile);
        // The 0 that ends the list is stored and counted too, so three holidays give a count of 4;
        // a list that fills the table has no ending 0.
        HolidayDayTable[HolidayDayCount++] = v;
        if (v == 0) break;
    }
    for (int i = 0; i < kHolidayPairMax; ++i) {
        std::snprintf(key, sizeof(key), "%d", i + 1);
        char buf[16] = {};
        if (!plat::IniHasKey("WKND", key, pairFile)) break;
        plat::IniReadString("WKND", key, "", buf, sizeof(buf), pairFile);
        const char* comma = std::strchr(buf, ',');
        if (!comma) break;
        // The two numbers are stored in reverse order: "5,9" puts 9 in column 0 and 5 in column 1.
        // A missing key or a value without a comma ends the list.
        HolidayPairTable[HolidayPairCount][0] = static_cast<int32_t>(std::atol(comma + 1));
        HolidayPairTable[HolidayPairCount][1] = static_cast<int32_t>(std::atol(buf));
        ++HolidayPairCount;
    }
}
