// Fixed-size records of the local market data files and of the data agents' series: ticks, trend
// points, history-trend points, bars, ex-rights weights and news headlines.
#pragma once

#include "marketdata/DateTime.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// tick\<code>.tk1 and .nt2 header.
struct TICKFILEHEAD {
    DATETIME created;  // the market clock when the file was created
    uint32_t dayCount; // .tk1: ticks the server announced for the day; .nt2: 0
};
static_assert(sizeof(TICKFILEHEAD) == 28);

struct TICK {
    TICKTIME time; // in files the hour may be 24-47
    uint8_t side;  // 1 buyer-initiated, 2 seller-initiated, 3 undetermined
    int32_t price;
    double volume; // files: the day's cumulative volume; agents: this trade's volume
    uint32_t openInterest;
};
static_assert(sizeof(TICK) == 21);
static_assert(offsetof(TICK, side) == 4);
static_assert(offsetof(TICK, price) == 5);
static_assert(offsetof(TICK, volume) == 9);
static_assert(offsetof(TICK, openInterest) == 17);

// trend\<code>.tr4 header, also the header of each day block of htrend\<code>.ot4.
struct TRENDHEAD {
    DATETIME time;
    uint8_t layout; // 2: index-style points
    uint32_t prevClose;
    uint32_t prevSettle;
    uint32_t prevOpenInterest;
    float sellTotal;
    float buyTotal;
    uint32_t count; // a count of the server's header, kept as received
};
static_assert(sizeof(TRENDHEAD) == 49);
static_assert(offsetof(TRENDHEAD, layout) == 24);
static_assert(offsetof(TRENDHEAD, prevClose) == 25);
static_assert(offsetof(TRENDHEAD, prevSettle) == 29);
static_assert(offsetof(TRENDHEAD, prevOpenInterest) == 33);
static_assert(offsetof(TRENDHEAD, sellTotal) == 37);
static_assert(offsetof(TRENDHEAD, buyTotal) == 41);
static_assert(offsetof(TRENDHEAD, count) == 45);

// One minute of the day's trend; point 0 is the opening point.
struct TRENDPOINT {
    int32_t price;
    double volume; // cumulative for the day
    uint32_t openInterest;
    double amount; // cumulative for the day
    int32_t open;
    int32_t high;
    int32_t low;
    float server1; // as the server sent them, 0 in points the agent fills in
    float server2;
    int16_t carry34; // quote values at offsets 34, 36 and 32 when the point was made
    int16_t carry36;
    int32_t carry32;
    int32_t average;
};
static_assert(sizeof(TRENDPOINT) == 56);
static_assert(offsetof(TRENDPOINT, volume) == 4);
static_assert(offsetof(TRENDPOINT, openInterest) == 12);
static_assert(offsetof(TRENDPOINT, amount) == 16);
static_assert(offsetof(TRENDPOINT, open) == 24);
static_assert(offsetof(TRENDPOINT, server1) == 36);
static_assert(offsetof(TRENDPOINT, carry34) == 44);
static_assert(offsetof(TRENDPOINT, carry32) == 48);
static_assert(offsetof(TRENDPOINT, average) == 52);

// One minute of a past day in htrend\<code>.ot4.
struct HTRENDPOINT {
    int32_t price; // 0: no data
    uint32_t value4;
    uint32_t openInterest;
    double volume;
    double amount;
    uint32_t value28;
    int16_t value32;
    int16_t value34;
    double value36;
    double value44;
};
static_assert(sizeof(HTRENDPOINT) == 52);
static_assert(offsetof(HTRENDPOINT, openInterest) == 8);
static_assert(offsetof(HTRENDPOINT, volume) == 12);
static_assert(offsetof(HTRENDPOINT, amount) == 20);
static_assert(offsetof(HTRENDPOINT, value28) == 28);
static_assert(offsetof(HTRENDPOINT, value32) == 32);
static_assert(offsetof(HTRENDPOINT, value36) == 36);

struct BAR {
    PACKTIME time; // day bars: the date
    int32_t close;
    int32_t open;
    int32_t high;
    int32_t low;
    double volume;
    uint32_t openInterest;
    float amount;
    int32_t settle;
    uint8_t reserved[8];
};
static_assert(sizeof(BAR) == 48);
static_assert(offsetof(BAR, close) == 4);
static_assert(offsetof(BAR, open) == 8);
static_assert(offsetof(BAR, high) == 12);
static_assert(offsetof(BAR, low) == 16);
static_assert(offsetof(BAR, volume) == 20);
static_assert(offsetof(BAR, openInterest) == 28);
static_assert(offsetof(BAR, amount) == 32);
static_assert(offsetof(BAR, settle) == 36);

// weight\<code>.wgt: ex-rights weight, sorted by its date.
struct WEIGHT {
    uint32_t date;
    uint8_t data[32];
};
static_assert(sizeof(WEIGHT) == 36);

struct NEWS_ENTRY {
    int32_t type;      // news type << 1, bit 0: important
    uint32_t dateTime; // bits 0-19 decimal ...mmdd, bits 20-31 hhmm
    uint32_t sortKey;
    char title[80]; // GBK, NUL-terminated
};
static_assert(sizeof(NEWS_ENTRY) == 92);
static_assert(offsetof(NEWS_ENTRY, title) == 12);
#pragma pack(pop)

// Period codes of a chart pane.
enum ChartCycle : uint8_t {
    CYCLE_TICK = 0,
    CYCLE_MIN1 = 1,
    CYCLE_MIN3 = 2,
    CYCLE_ANY_MINUTES = 3,
    CYCLE_MIN5 = 4,
    CYCLE_MIN15 = 5,
    CYCLE_MIN30 = 6,
    CYCLE_MIN60 = 7,
    CYCLE_DAY = 8,
    CYCLE_WEEK = 9,
    CYCLE_MONTH = 10,
    CYCLE_QUARTER = 11,
    CYCLE_ANY_DAYS = 12,
    CYCLE_MIN120 = 13,
    CYCLE_MIN240 = 14,
};
