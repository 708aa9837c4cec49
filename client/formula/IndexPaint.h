// Chart options that indicator painting reads (clrfont.ini [Parameter]): hollow rising candles and
// anti-aliased one-pixel lines.
#pragma once

#include <cstdint>

struct IndexPaintOptions {
    bool hollowRising = false; // KLineMode
    bool antiAlias = true;     // AntiAlias
};

// Read from the settings at the first paint; the chart reloads them when the user changes them.
const IndexPaintOptions& GetIndexPaintOptions();
void LoadIndexPaintOptions();

// The chart's book of the displayed security, filled from the trading account: open positions and working
// orders (a table ends at the first entry whose volume is not positive).
struct ChartBookPosition {
    char side = '0'; // '0' long, else short
    char flag = 0;
    uint8_t pad[2] = {};
    int32_t volume = 0;
    int32_t averagePrice = 0; // price x 1000
    int32_t multiplier = 0;
};
static_assert(sizeof(ChartBookPosition) == 16);

struct ChartBookOrder {
    int32_t number = 0;
    char side = '0';   // '0' buy, else sell
    char offset = '0'; // '1' close, '3' close today, else open
    uint8_t pad[2] = {};
    int32_t volume = 0;
    int32_t reserved = 0;
    int32_t price = 0; // price x 1000
};
static_assert(sizeof(ChartBookOrder) == 20);

// The trading overlays of the price panel: position and order lines and the last-price line.
struct IndexBookOverlay {
    const ChartBookPosition* positions = nullptr;
    int positionCount = 0;
    const ChartBookOrder* orders = nullptr;
    int orderCount = 0;
    double lastPrice = 0;
    bool showLastPrice = false;
};
