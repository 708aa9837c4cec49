// Chart options that indicator painting reads (clrfont.ini [Parameter]): hollow rising candles and
// anti-aliased one-pixel lines.
#pragma once

#include "marketdata/BookRecords.h"

#include <cstdint>

struct IndexPaintOptions {
    bool hollowRising = false; // KLineMode
    bool antiAlias = true;     // AntiAlias
};

// Read from the settings at the first paint; the chart reloads them when the user changes them.
const IndexPaintOptions& GetIndexPaintOptions();
void LoadIndexPaintOptions();

// The trading overlays of the price panel: position and order lines and the last-price line.
struct IndexBookOverlay {
    const ChartBookPosition* positions = nullptr;
    int positionCount = 0;
    const ChartBookOrder* orders = nullptr;
    int orderCount = 0;
    double lastPrice = 0;
    bool showLastPrice = false;
};
