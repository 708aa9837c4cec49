// CTime32 and CTime64 arithmetic.
#include "Time64.h"

#include "BaseLib.h"

namespace {

// Moves packed date-times by one calendar unit, borrowing or carrying into the next larger field.
// DecMinute borrows through DecHour and DecDay, so 1 March 2024 00:00 becomes 29 February 23:59.
// Day steps unpack the date, change it and pack it again with the time kept. A month outside 1 to
// 12, as in a zero value, counts as 31 days here.
int MonthLength(int year, int month) { return month >= 1 && month <= 12 ? plat::DaysInMonth(year, month) : 31; }

} // namespace

uint32_t CTime32::Pack(int year, int month, int day, int hour, int minute, int second) {
    // The double remainder keeps years before 2000 in range: 1999 gives -1, then 63, and reads
    // back as 2063.
    uint32_t y = static_cast<uint32_t>(((year - 2000) % 64 + 64) % 64);
    // Masking keeps an oversized field out of its neighbour's bits; values are not checked.
    return (static_cast<uint32_t>(second) & 0x3F) | ((static_cast<uint32_t>(minute) & 0x3F) << 6) |
           ((static_cast<uint32_t>(hour) & 0x1F) << 12) | ((static_cast<uint32_t>(day) & 0x1F) << 17) |
           ((static_cast<uint32_t>(month) & 0xF) << 22) | (y << 26);
}

uint32_t CTime32::SetFromSystemTime(const plat::SystemTime& st) {
    value = Pack(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    return value;
}

void CTime32::DecMinute() {
    int m = Minute();
    if (m == 0) {
        value = (value & ~(0x3Fu << 6)) | (59u << 6);
        DecHour();
    } else {
        value = (value & ~(0x3Fu << 6)) | (static_cast<uint32_t>(m - 1) << 6);
    }
}

void CTime32::DecHour() {
    int h = Hour();
    if (h == 0) {
        value = (value & ~(0x1Fu << 12)) | (23u << 12);
        DecDay();
    } else {
        value = (value & ~(0x1Fu << 12)) | (static_cast<uint32_t>(h - 1) << 12);
    }
}

void CTime32::DecDay() {
    int d = Day(), m = Month(), y = Year();
    if (d > 1) {
        --d;
    } else if (m > 1) {
        --m;
        d = MonthLength(y, m);
    } else {
        m = 12;
        d = 31;
        --y;
    }
    value = Pack(y, m, d, Hour(), Minute(), Second());
}

CTime64::CTime64(int year, int month, int day) : low(0), high(MakePackedTime(year, month, day, 0, 0)) {}

CTime64 CTime64::FromSystemTime(const plat::SystemTime& st) {
    CTime64 t;
    t.low = (static_cast<uint32_t>(st.wSecond) & 0x3F) << 26;
    t.high = MakePackedTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
    return t;
}

void CTime64::IncDay() {
    int y = Year(), m = Month(), d = Day();
    // The test is for equality, so the date must be a real one. The seconds in low are untouched.
    if (d == MonthLength(y, m)) {
        d = 1;
        if (++m > 12) {
            m = 1;
            ++y;
        }
    } else {
        ++d;
    }
    high = MakePackedTime(y, m, d, Hour(), Minute());
}
