// Packed date-times of the base library: CTime32 (seconds, years 2000-2063) and CTime64 (a PACKTIME
// in the upper word, the second in the top bits of the lower word). Both order as unsigned integers.
#pragma once

#include "platform/SysTime.h"

#include <cstdint>

// Holds dates and times as bit fields that compare as plain numbers, because the year sits in the
// highest bits and smaller units follow downwards. CTime32 fits everything into one word, so its
// order holds only within 2000 to 2063: 2064 packs as 2000. CTime64 spreads the fields over two
// words and joins them in Value for its comparisons. Default values are zero, with month and day
// 0, which is no real date.
class CTime32 {
public:
    CTime32() = default;
    explicit CTime32(uint32_t v) : value(v) {}
    explicit CTime32(const plat::SystemTime& st) { SetFromSystemTime(st); }

    uint32_t SetFromSystemTime(const plat::SystemTime& st);
    void DecMinute();
    void DecHour();
    void DecDay();

    int Second() const { return static_cast<int>(value & 0x3F); }
    int Minute() const { return static_cast<int>((value >> 6) & 0x3F); }
    int Hour() const { return static_cast<int>((value >> 12) & 0x1F); }
    int Day() const { return static_cast<int>((value >> 17) & 0x1F); }
    int Month() const { return static_cast<int>((value >> 22) & 0xF); }
    int Year() const { return 2000 + static_cast<int>(value >> 26); }

    static uint32_t Pack(int year, int month, int day, int hour, int minute, int second);

    bool operator==(const CTime32& o) const { return value == o.value; }
    bool operator<(const CTime32& o) const { return value < o.value; }
    bool operator>(const CTime32& o) const { return value > o.value; }

    uint32_t value = 0;
};
static_assert(sizeof(CTime32) == 4);

class CTime64 {
public:
    CTime64() = default;
    // Midnight of the given day; low stays 0.
    CTime64(int year, int month, int day);

    static CTime64 FromSystemTime(const plat::SystemTime& st);
    void IncDay();

    int Second() const { return static_cast<int>(low >> 26); }
    int Minute() const { return static_cast<int>(high & 0x3F); }
    int Hour() const { return static_cast<int>((high >> 6) & 0x1F); }
    int Day() const { return static_cast<int>((high >> 11) & 0x1F); }
    int Month() const { return static_cast<int>((high >> 16) & 0xF); }
    // The year takes the top 12 bits, above 4 for the month, 5 each for day and hour, and 6 for
    // the minute.
    int Year() const { return static_cast<int>(high >> 20); }

    // Widening before the shift keeps the high word from being lost.
    uint64_t Value() const { return (static_cast<uint64_t>(high) << 32) | low; }
    // This compares the whole of low, so its unused bits must stay 0 for equal times to match.
    bool operator==(const CTime64& o) const { return Value() == o.Value(); }
    bool operator<(const CTime64& o) const { return Value() < o.Value(); }
    bool operator>(const CTime64& o) const { return Value() > o.Value(); }
    bool operator<=(const CTime64& o) const { return Value() <= o.Value(); }

    uint32_t low = 0;  // bits 26-31 the second, the rest 0
    uint32_t high = 0; // PACKTIME
};
static_assert(sizeof(CTime64) == 8);
