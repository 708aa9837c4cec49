// Indicator formulas of any text over bars of any content, painted on a chart panel as the K-line chart
// paints them: the value range, the background, the value, percentage and logarithmic scales, the lines
// and drawing statements with the trading overlays, and the hit test. Every paint ends (no loop of the
// painter runs past what the panel can show), whatever the values.
//
// Input: a header of 32 bytes (panel and chart choices, a range and a base of its own for the scales,
// an order and a position price), the formula text up to a zero byte (GBK), then bars as 48-byte records.
#include "FuzzSupport.h"
#include "formula/IndexPaint.h"
#include "formula/IndexScale.h"
#include "formula/Qzindex.h"
#include "foundation/EDibBitmap.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 32;
constexpr size_t kMaxFormula = 4096;
constexpr size_t kMaxBars = 600;

struct Header {
    uint8_t flags;  // bit 0 reversed axis, 1 right-aligned labels, 2 logarithmic axis, 3 anti-aliasing
    uint8_t height; // plot height in pixels / 2 (the caption band above it)
    uint8_t width;  // bar width in quarter pixels
    uint8_t gap;    // bar gap in quarter pixels
    uint8_t first;  // first visible bar
    uint8_t divisor;
    uint8_t pad[2];
    double lowest, highest, base; // a range and a percentage base handed to the scales directly
};
static_assert(sizeof(Header) == kHeaderSize);

double Finite(double v) {
    return std::isfinite(v) ? v : 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QApplication* app = new QApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderSize + 1) return 0;
    Header h;
    std::memcpy(&h, data, kHeaderSize);
    const char* text = reinterpret_cast<const char*>(data + kHeaderSize);
    const size_t rest = size - kHeaderSize;
    const size_t textLength = strnlen(text, rest);
    if (textLength > kMaxFormula) return 0;
    const std::string formula(text, textLength);
    const uint8_t* barBytes = data + kHeaderSize + std::min(rest, textLength + 1);
    const size_t barCount = std::min<size_t>((size - (barBytes - data)) / sizeof(KLineBar), kMaxBars);

    // The chart's own series: its bars in time order, one per time, as the chart holds them.
    std::vector<KLineBar> bars(barCount);
    if (barCount) std::memcpy(bars.data(), barBytes, barCount * sizeof(KLineBar));
    std::stable_sort(bars.begin(), bars.end(), [](const KLineBar& a, const KLineBar& b) {
        return static_cast<uint32_t>(a.time) < static_cast<uint32_t>(b.time);
    });
    bars.erase(std::unique(bars.begin(), bars.end(),
                           [](const KLineBar& a, const KLineBar& b) { return a.time == b.time; }),
               bars.end());
    std::vector<uint32_t> times;
    for (const KLineBar& b : bars)
        times.push_back(static_cast<uint32_t>(b.time));
    const uint32_t n = static_cast<uint32_t>(bars.size());

    STKINFO info{};
    std::strcpy(info.code, "CU2701");
    info.divisor = h.divisor ? h.divisor : 1;
    info.decimals = h.divisor % 5;
    info.marketIndex = 200; // no market of the table

    CQzIndex index;
    if (!index.Compile(formula.c_str(), true)) return 0;
    index.Calculate(0, info.code, SERIES_DAY, 1, &info, bars.data(), n, true, false);

    static EDibBitmap* surface = [] {
        auto* s = new EDibBitmap;
        s->Create(nullptr, 640, 560);
        return s;
    }();
    const bool reversed = h.flags & 1, right = h.flags & 2, logarithmic = h.flags & 4, smooth = h.flags & 8;
    const plat::Rect panel{0, 10, 580, 10 + kIndexCaptionHeight + 2 * h.height};
    const plat::Rect strip{580, panel.top, 640, panel.bottom};
    const double width = h.width / 4.0, gap = h.gap / 4.0;
    const uint32_t first = n ? h.first % n : 0;
    const uint32_t visible = width + gap > 0 ? static_cast<uint32_t>(0.93 * 580 / (width + gap)) : n;

    index.PaintBackground(surface, info.code, SERIES_DAY, 1, &info, panel, first, visible, times.data(), n,
                          bars.data(), n, reversed, true);
    double lo = 0, hi = 0;
    const bool found = index.GetValueRange(panel, first, visible, times.data(), n, bars.data(), n, &lo, &hi,
                                           reversed, true);
    FUZZ_CHECK(found || (lo == 0 && hi == 0));

    ChartBookOrder order{};
    order.volume = 1;
    order.price1000 = static_cast<int32_t>(h.pad[0]) * 1000;
    ChartBookPosition position{};
    position.quantity = 2;
    position.direction = h.pad[1] & 1 ? '1' : '0';
    position.openPrice1000 = static_cast<int32_t>(h.pad[1]) * 997;
    position.volumeMultiple = 10;
    IndexBookOverlay book;
    book.orders = &order;
    book.orderCount = 1;
    book.positions = &position;
    book.positionCount = 1;
    book.lastPrice = Finite(h.base);
    book.showLastPrice = true;

    // The ranges a panel gets: its own, and any other (an overlay's, a converted one) given directly.
    const double ranges[][2] = {{lo, hi}, {h.lowest, h.highest}};
    for (const auto& r : ranges) {
        for (int32_t mode = 0; mode < 3; ++mode)
            index.PaintScale(surface, panel, strip, r[0], r[1], mode == 1 ? h.base : 0, mode, right ? 1 : 0,
                             reversed, 1.0);
        index.Paint(surface, panel, first, visible, times.data(), n, bars.data(), n, width, gap, r[0], r[1],
                    reversed, 1.0, true, smooth, &book, logarithmic);
        for (int y = panel.top; y < panel.bottom; y += 37)
            index.HitTest({h.first % 580, y}, panel, first, visible, times.data(), n, bars.data(), n, width, gap,
                          r[0], r[1], reversed, logarithmic);
    }
    return 0;
}
