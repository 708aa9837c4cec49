// Chart options that indicator painting reads (clrfont.ini [Parameter]): hollow rising candles and
// anti-aliased one-pixel lines.
#pragma once

struct IndexPaintOptions {
    bool hollowRising = false; // KLineMode
    bool antiAlias = true;     // AntiAlias
};

// Read from the settings at the first paint; the chart reloads them when the user changes them.
const IndexPaintOptions& GetIndexPaintOptions();
void LoadIndexPaintOptions();
