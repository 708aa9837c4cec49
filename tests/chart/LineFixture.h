// A fake chart pane for the drawn lines: 60 daily bars, a plot of 600 x 300 pixels at (50, 30), bars
// 8 pixels wide with a 2-pixel gap (pitch 10), prices 100 to 160 (5 pixels a unit on the linear axis).
#pragma once

#include "chart/lines/Line.h"
#include "foundation/BaseLib.h"

#include <cmath>
#include <vector>

struct FakePane {
    std::vector<PACKTIME> times;
    std::vector<KLineBar> bars;
    CLineContext ctx;

    enum Axis { LINEAR, LOG, INVERTED };

    explicit FakePane(Axis axis = LINEAR, int count = 60) {
        for (int i = 0; i < count; ++i) {
            const PACKTIME t = MakePackedTime(2026, 1 + i / 28, 1 + i % 28);
            times.push_back(t);
            KLineBar b{};
            b.time = t;
            const double c = 130 + 20 * std::sin(i / 6.0);
            b.close = static_cast<int32_t>(std::lround(c * 100));
            b.open = static_cast<int32_t>(std::lround((c - 1.5) * 100));
            b.high = static_cast<int32_t>(std::lround((c + 3) * 100));
            b.low = static_cast<int32_t>(std::lround((c - 3) * 100));
            bars.push_back(b);
        }
        ctx.PriceDivisor = 100;
        ctx.Decimals = 2;
        ctx.Times = times.data();
        ctx.TimeCount = count;
        ctx.Bars = bars.data();
        ctx.BarCount = count;
        ctx.FirstBar = 0;
        ctx.VisibleBars = count;
        ctx.Chart = {50, 30, 650, 330};
        ctx.PriceMin = 100;
        ctx.PriceMax = 160;
        ctx.BarWidth = 8;
        ctx.BarGap = 2;
        ctx.Logarithmic = axis == LOG;
        ctx.Inverted = axis == INVERTED;
    }

    // Pixels of bar i at a price.
    plat::Point At(int bar, double price) const {
        LINEANCHOR a;
        a.Time = times[bar];
        a.Price = static_cast<float>(price);
        ctx.AnchorToScreen(a);
        return a.Pt();
    }
};
