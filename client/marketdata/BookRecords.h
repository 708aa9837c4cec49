// The chart book: an account's positions and working orders as the charts draw them over the price panel
// (the chart, the indicator painting) and as the peer trading link sends them.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// A position of the chart book; the same record is the peer trading link's position record.
struct ChartBookPosition {
    uint8_t peer[16];
    char contract[32];
    char direction; // '0' long, '1' short
    char flag;
    uint8_t zero[2];
    int32_t quantity; // in use while above 0
    int32_t openPrice1000;
    int32_t volumeMultiple;
};
static_assert(sizeof(ChartBookPosition) == 64);
static_assert(offsetof(ChartBookPosition, contract) == 16 && offsetof(ChartBookPosition, direction) == 48);
static_assert(offsetof(ChartBookPosition, quantity) == 52 &&
              offsetof(ChartBookPosition, volumeMultiple) == 60);

// A working order of the chart book; the same record is the peer trading link's order record.
struct ChartBookOrder {
    uint8_t zero1[4];
    char exchange[8];
    uint8_t zero2[4];
    char contract[32];
    int32_t orderRef;
    char direction; // '0' buy, '1' sell
    char offset;    // '0' open, '1' close, '3' close today
    uint8_t zero3[2];
    int32_t volume; // in use while above 0
    int32_t traded;
    int32_t price1000;
};
static_assert(sizeof(ChartBookOrder) == 68);
static_assert(offsetof(ChartBookOrder, contract) == 16 && offsetof(ChartBookOrder, orderRef) == 48);
static_assert(offsetof(ChartBookOrder, volume) == 56 && offsetof(ChartBookOrder, price1000) == 64);
#pragma pack(pop)
