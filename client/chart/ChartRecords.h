// The geometry records the intraday series models hand to the chart painters, the intraday view and
// property flags, and the guarded-heap buffer the models keep their records and points in (the chart
// book's records, shared with the indicator painting and the peer trading link, are marketdata's).
#pragma once

#include "foundation/BaseLib.h"
#include "marketdata/BookRecords.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

// ---- View flags of an intraday view (the view-flags word of VIEW_ATTR_15, saved with the page).
inline constexpr uint32_t VIEW_FLAG_TICK_REPORT = 0x2;
inline constexpr uint32_t VIEW_FLAG_PRICE_VOLUME = 0x4;
inline constexpr uint32_t VIEW_FLAG_TICK_CHART = 0x8;
inline constexpr uint32_t VIEW_FLAG_TICK_PENDING = 0x10;
inline constexpr uint32_t VIEW_FLAG_PAGES = VIEW_FLAG_TICK_REPORT | VIEW_FLAG_PRICE_VOLUME;

// ---- Property flags (defui.ini [UI] Property) the chart views read.
inline constexpr uint32_t PROP_TICKS_BOTTOM_UP = 0x1;
inline constexpr uint32_t PROP_PANEL_LEFT = 0x4;
inline constexpr uint32_t PROP_MIDLINE_NOT_CLOSE = 0x8;
inline constexpr uint32_t PROP_TODAY_MINUTES = 0x10; // 分钟线只显示当日数据
inline constexpr uint32_t PROP_AXIS_HIDDEN = 0x20;
inline constexpr uint32_t PROP_AXIS_RIGHT = 0x40;
inline constexpr uint32_t PROP_NO_ENTER_CYCLE = 0x200;
inline constexpr uint32_t PROP_HIDE_TICK_AVERAGE = 0x400;
inline constexpr uint32_t PROP_RED_GREEN_VOLUME = 0x1000;
inline constexpr uint32_t PROP_OI_FULL_HEIGHT = 0x2000;
inline constexpr uint32_t PROP_HIDE_BOOK_LINES = 0x4000;
inline constexpr uint32_t PROP_NO_OPTION_BOARD = 0x8000;

// The rectangles of the models are the platform's.
using RECT = plat::Rect;

// One slot of a merged time axis; hours 24-47 are the morning after a night session's midnight.
struct TimeKey {
    uint32_t minute;
    uint32_t hour;
};
inline bool operator<(const TimeKey& a, const TimeKey& b) {
    return a.hour != b.hour ? a.hour < b.hour : a.minute < b.minute;
}
inline bool operator==(const TimeKey& a, const TimeKey& b) {
    return a.hour == b.hour && a.minute == b.minute;
}

// One point of any drawable line.
struct TrendPoint {
    int32_t x;
    int32_t y;
    float price; // real price on price lines; the line's value in stored units on average and breadth lines
    int32_t hour;
    int32_t minute;
    int32_t rawPrice; // stored units; the tick chart's volume bars carry the trade's side here
    double volume;
    uint32_t openInterest;
    double amount;
};

// One horizontal row of an axis.
struct ChartRow {
    int32_t x1, y1, x2, y2;
    float value;   // price in display units, or volume
    float percent; // change in percent (price axis) or share of the scale (volume axis)
    uint32_t openInterest;
    uint8_t kind;    // price axis: 1 above the reference row, 2 the reference row, 3 below it
    uint8_t visible; // 1: the row's label is drawn
};

// One vertical time line.
struct TimeLine {
    int32_t x1, y1, x2, y2;
    int32_t timeValue; // hour x 100 + minute x 100 / 60
    uint8_t visible;
};

// One label under the time axis.
struct TimeLabel {
    int32_t x, y;
    char text[7]; // "%02d:%02d"
    uint8_t visible;
    int32_t minute;
};

// A caption anchor; the view writes the text.
struct ChartCaption {
    int32_t x, y;
    char text[40];
};

// A block of the guarded heap holding plain records: reused while large enough, replaced otherwise.
template <typename T> class GuardedBuffer {
public:
    GuardedBuffer() = default;
    ~GuardedBuffer() { Free(); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    // Room for at least n records; false (and the old block kept) when it cannot be had.
    bool Reserve(size_t n) {
        if (data_ && MemSize(data_) >= n * sizeof(T)) return true;
        T* block = static_cast<T*>(MemAlloc(n * sizeof(T)));
        if (!block) return false;
        Free();
        data_ = block;
        return true;
    }
    // A fresh zeroed block of exactly n records, or false.
    bool Allocate(size_t n) {
        Free();
        data_ = static_cast<T*>(MemAlloc(n * sizeof(T)));
        return data_ != nullptr;
    }
    void Free() {
        if (data_) MemFree(data_);
        data_ = nullptr;
    }
    void Zero() {
        if (data_) std::memset(static_cast<void*>(data_), 0, MemSize(data_));
    }
    void Swap(GuardedBuffer& o) {
        T* t = data_;
        data_ = o.data_;
        o.data_ = t;
    }
    size_t Capacity() const { return data_ ? MemSize(data_) / sizeof(T) : 0; }
    T* Get() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }
    T& operator[](size_t i) const { return data_[i]; }

private:
    T* data_ = nullptr;
};
