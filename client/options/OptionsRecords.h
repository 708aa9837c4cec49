// Records of the options analytics that are shared with the block store and with the info server's
// data answers: the T-quote board's security entry and row, and the screening answer records.
#pragma once

#include "marketdata/MarketData.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// A call, a put or the underlying of the T-quote board; the layout of a block member, so a row can go
// into a user block as it stands.
struct BLKSTKPTR {
    uint16_t market;
    uint8_t cls;
    uint16_t index;
    uint16_t sequence;    // position among the series' calls and puts
    uint16_t changeTick;  // the board's change tick when the last quote change arrived
    uint32_t changeFlags; // that update's change flags; 0 when nothing is marked

    STKPTR Stock() const { return STKPTR(market, cls, index); }
    bool Is(const STKPTR& s) const { return market == s.market && index == s.index; }
};
static_assert(sizeof(BLKSTKPTR) == 13);
static_assert(offsetof(BLKSTKPTR, sequence) == 5 && offsetof(BLKSTKPTR, changeTick) == 7 &&
              offsetof(BLKSTKPTR, changeFlags) == 9);

// Data answers of the info server for option screening, one per requested security in request order.
struct ScreenPriceRecord { // data code 10
    int16_t marketCode;
    uint16_t index;
    int32_t last;
    int32_t prevSettle;
};
static_assert(sizeof(ScreenPriceRecord) == 12);

struct ScreenVolumeRecord { // data code 7
    int16_t marketCode;
    uint16_t index;
    double volume;
};
static_assert(sizeof(ScreenVolumeRecord) == 12);

struct ScreenOpenInterestRecord { // data code 59
    int16_t marketCode;
    uint16_t index;
    int32_t openInterest;
};
static_assert(sizeof(ScreenOpenInterestRecord) == 8);

#pragma pack(pop)

// One strike of the T-quote board: its call and its put, either of which may be absent.
struct TStlStk {
    BLKSTKPTR call;
    uint32_t callPresent;
    BLKSTKPTR put;
    uint32_t putPresent;
};
