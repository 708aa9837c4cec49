// The tick chart model: window, scales, axis rows, points and cursor.
#include "chart/TickModel.h"

#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "marketdata/MarketData.h"
#include "views/ViewRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Text reported when a tick or point buffer can't be allocated: "Out of memory, the chart cannot
// be shown."
constexpr const char* kNoMemory = "内存不足，图形无法显示。";

} // namespace

float _Tick::ZoomOfLevel(int level) {
    if (level == 0) return 0.25f;
    if (level == 1) return 0.5f;
    return static_cast<float>(level - 1);
}

// The zoom level is read from the settings once, here; a later change of the setting reaches an
// existing model only if someone writes zoom.
_Tick::_Tick() {
    zoom = ZoomOfLevel(ConfigureMgr::Instance()->GetInt(kTickZoomLevel));
}

_Tick::~_Tick() = default;

// Copies the ticks, so the caller's array need not outlive the call. A null array or a negative
// count gives an empty chart. Nothing is laid out here: rows, points and window still describe the
// old ticks until Layout runs.
bool _Tick::SetTicks(const TICK* t, int count, const VIEW_ATTR_15& attr) {
    if (count < 0 || !t) count = 0;
    const STKINFO* info = attr.stock.GetInfo();
    if (info) {
        decimals = info->decimals;
        priceDivisor = info->divisor;
        if (const TMarketData* m = MarketOf(attr.stock))
            slotCount = m->ClassTotalMinutes(info->classIndex) + 1;
    }
    // Frees a buffer that is too small, so that the test below allocates a new one. Old contents
    // need no saving because the whole series is copied again. A third is added as spare room for
    // growth: 1000 ticks reserve 1330, and small series reserve 120.
    if (ticks && ticks.Capacity() < static_cast<size_t>(count)) ticks.Free();
    if (!ticks && !ticks.Allocate(static_cast<size_t>(std::max(count * 133 / 100, 120)))) {
        tickCount = 0;
        ReportChartModelError(kNoMemory, "错误");
        return false;
    }
    if (count > 0) std::memcpy(static_cast<void*>(ticks.Get()), t, sizeof(TICK) * static_cast<size_t>(count));
    tickCount = count;
    return true;
}

// Stores the geometry without applying it; Layout has to follow. Layout may set topMargin or
// bottomMargin to 0 in a low window, and this call is what gives them their full size again.
void _Tick::SetRectAndMargins(const RECT& r, int left, int right, int top, int bottom) {
    rect = r;
    leftMargin = left;
    rightMargin = right;
    topMargin = top;
    bottomMargin = bottom;
}

void _Tick::SplitPanes() {
    // The margins are taken out before the ratio is applied and the two top margins are then added
    // back. With height 400, margins of 20 and ratio 0.5, the price pane gets (400 - 40 - 20) *
    // 0.5 + 40 = 210 pixels.
    priceRect = {rect.left, rect.top, rect.right,
                 static_cast<int32_t>(rect.top + (rect.Height() - 2 * topMargin - bottomMargin) * priceRatio +
                                      2 * topMargin)};
    volumeRect = {rect.left, priceRect.bottom, rect.right, rect.bottom};
    separatorY = priceRect.bottom;
    // Above 0.9 the price pane takes everything down to the bottom margin, and the separator is
    // moved to -10, outside the drawing area.
    if (priceRatio > 0.9f) {
        priceRect.bottom = rect.bottom - bottomMargin;
        separatorY = -10;
    }
    captions[0].x = rect.left + 2;
    captions[0].y = rect.top + 3;
    captions[1].x = priceRect.left + leftMargin + 3;
    captions[1].y = priceRect.top + topMargin + 4;
    captions[2].x = volumeRect.left + leftMargin + 3;
    captions[2].y = volumeRect.top + 4;
    priceTopLine[0] = priceRect.left;
    priceTopLine[1] = priceTopLine[3] = priceRect.top + topMargin;
    priceTopLine[2] = priceRect.right;
}

// Walks from newest to oldest so that a run of zeros is filled from the next known value on its
// right: 5, 0, 0, 8 becomes 5, 8, 8, 8. Zeros at the very end stay, having no later value. It
// changes the model's own copy of the ticks.
void _Tick::FillOpenInterestGaps() {
    TICK* t = ticks.Get();
    if (!t) return;
    const int low = firstVisible < 0 ? 0 : firstVisible;
    for (int i = tickCount - 2; i >= low; --i)
        if (t[i].openInterest == 0) t[i].openInterest = t[i + 1].openInterest;
}

// Turns firstVisible into a real index, sets endVisible (exclusive) and finds the raw price range
// of that window. f is the number of raw units in one display unit.
void _Tick::ComputeVisibleRange(int f) {
    const double ninety = 0.9 * pageTicks;
    // A negative firstVisible means "follow the newest": the window then fills 90% of the page and
    // leaves a gap at the right. With 500 ticks and a page of 100 it becomes 410 to 500.
    if (firstVisible < 0) {
        firstVisible = std::max(0, static_cast<int>(tickCount - ninety));
        endVisible = tickCount;
    } else {
        endVisible = std::min(firstVisible + pageTicks, tickCount);
    }
    // The series may have become shorter since the last layout, so the start is first pulled
    // inside it. A window with less than 90% of a page is then extended to the left: start 450 of
    // 500 ticks with a page of 100 goes back to 410.
    if (firstVisible > endVisible) firstVisible = endVisible;
    if (ninety > endVisible - firstVisible) firstVisible = std::max(0, static_cast<int>(endVisible - ninety));
    axisLow = axisHigh = 0;
    const TICK* t = ticks.Get();
    if (!t) return;
    for (int i = firstVisible; i < endVisible; ++i) {
        if (i == firstVisible || t[i].price < axisLow) axisLow = t[i].price;
        if (i == firstVisible || t[i].price > axisHigh) axisHigh = t[i].price;
    }
    if (!showAverage) return;
    double sum = 0, weight = 0;
    // The average runs from the first tick of the series, not of the window, so scrolling doesn't
    // change its value at a given tick. Ticks without volume weigh 1. BuildPriceChart must use the
    // same sums, or the curve could leave the range found here.
    for (int i = 0; i < endVisible; ++i) {
        const double w = t[i].volume < 0.001 ? 1 : t[i].volume;
        sum += t[i].price * w;
        weight += w;
        if (i < firstVisible) continue;
        const double avg = weight < 0.001 ? sum : sum / weight;
        // The extra f makes up for the fraction lost in the cast, so the average lies inside the
        // axis and not on or beyond its edge.
        if (avg < axisLow) axisLow = static_cast<int32_t>(avg) - f;
        if (avg > axisHigh) axisHigh = static_cast<int32_t>(avg) + f;
    }
}

// Needs the window from ComputeVisibleRange and the values from FillOpenInterestGaps; an unfilled
// zero would pull the minimum down to 0.
void _Tick::GetOpenInterestRange() {
    oiMin = oiMax = 0;
    const TICK* t = ticks.Get();
    for (int i = firstVisible; t && i < endVisible; ++i) {
        if (i == firstVisible || t[i].openInterest < oiMin) oiMin = t[i].openInterest;
        if (i == firstVisible || t[i].openInterest > oiMax) oiMax = t[i].openInterest;
    }
}

void _Tick::GetMaxVolume() {
    volumeScaleMax = 0;
    const TICK* t = ticks.Get();
    for (int i = firstVisible; t && i < endVisible; ++i)
        volumeScaleMax = std::max(volumeScaleMax, double{t[i].volume});
}

// Rebuilds everything derived from ticks, geometry and zoom. The order matters: the panes give the
// width, the width gives pageTicks, that gives the window, and the window gives the ranges from
// which the two build methods make rows and points.
bool _Tick::Layout(const VIEW_ATTR_15& attr) {
    std::memset(priceRows, 0, sizeof(priceRows));
    std::memset(volumeRows, 0, sizeof(volumeRows));
    std::memset(refLine, 0, sizeof(refLine));
    pricePoints.Zero();
    averagePoints.Zero();
    volumePoints.Zero();
    openInterestPoints.Zero();
    priceRowCount = volumeRowCount = visibleCount = 0;
    axisHigh = axisLow = 0;
    volumeScaleMax = 0;
    oiMax = oiMin = 0;
    SplitPanes();
    const int W = priceRect.Width() - leftMargin - rightMargin;
    // A page is the number of ticks that fit the plot width: 800 pixels at zoom 4 hold 200. Zoom 0
    // would divide by zero and gets a fixed 50; a page is at least one tick.
    pageTicks = zoom == 0 ? 50 : static_cast<int>(W / zoom);
    if (pageTicks < 1) pageTicks = 1;
    const int P = static_cast<int>(0.9 * pageTicks);
    // ComputeVisibleRange replaces the -1 of a following window by an index. If that index is
    // unchanged since the last layout, nobody has scrolled, and -1 is restored so that new ticks
    // keep moving the window.
    if (followedLast_ && firstVisible == firstAtLastLayout_) firstVisible = -1;
    // A window whose length is within one tick of 90% of a page is also taken as following. That
    // is the length ComputeVisibleRange gives a window it has pulled back to the end.
    if (firstVisible >= 0 && std::abs((endVisible - firstVisible) - P) <= 1) firstVisible = -1;
    // When less than or exactly one page remains after a scrolled start, followLatest keeps its
    // earlier value.
    if (firstVisible < 0)
        followLatest = 1;
    else if (pageTicks < tickCount - firstVisible)
        followLatest = 0;
    followedLast_ = firstVisible < 0;
    FillOpenInterestGaps();
    // PriceUnitFactor returns 0 for an unknown security; 1 keeps the divisions by f valid.
    int f = PriceUnitFactor(attr);
    if (f <= 0) f = 1;
    ComputeVisibleRange(f);
    firstAtLastLayout_ = firstVisible;
    GetOpenInterestRange();
    GetMaxVolume();

    const int t = topMargin, b = bottomMargin;
    // Normal case: both panes have room for their margins and at least one pixel. A ratio above
    // 0.9 also comes here, whatever the height of the volume pane; BuildVolumeChart copes with
    // having no room.
    if (priceRatio > 0.9f || (priceRect.Height() > 2 * t + 1 && volumeRect.Height() > t + b + 1)) {
        BuildPriceChart(attr);
        BuildVolumeChart(attr);
        return true;
    }
    // The price pane is too low, so it gets a fixed height and the volume pane starts below it.
    // With t = 20 that is 61 pixels if the volume pane can spare them, otherwise 41. At 41 the
    // price chart is built without a top margin, which comes back for the volume chart if that has
    // room.
    if (priceRect.Height() <= 2 * t + 1) {
        priceRect = {rect.left, rect.top, rect.right,
                     volumeRect.Height() > 3 * t + b + 1 ? 3 * t + 1 : 2 * t + 1};
        volumeRect.top = priceRect.bottom;
        if (2 * t + 1 >= priceRect.Height()) topMargin = 0;
        if (t + b + 1 >= volumeRect.Height()) bottomMargin = 0;
        BuildPriceChart(attr);
        if (t + b + 1 < volumeRect.Height()) topMargin = t;
        BuildVolumeChart(attr);
    } else {
        // The volume pane is too low, so it gets a fixed height from the bottom up. With t and b
        // both 20 it takes 61 pixels when the price pane is higher than 81, otherwise 41 with no
        // margins of its own.
        volumeRect = {rect.left, 0, rect.right, rect.bottom};
        if (priceRect.Height() > 4 * t + 1) {
            volumeRect.top = rect.bottom - (2 * t + b + 1);
        } else {
            volumeRect.top = rect.bottom - (t + b + 1);
            bottomMargin = 0;
        }
        priceRect.bottom = volumeRect.top;
        if (2 * t + 1 >= priceRect.Height()) topMargin = 0;
        BuildPriceChart(attr);
        if (t + b + 1 >= volumeRect.Height()) topMargin = 0;
        BuildVolumeChart(attr);
        if (2 * t + 1 < priceRect.Height()) topMargin = t;
    }
    // SplitPanes placed the captions for panes that have since moved, so they are set again. A
    // caption whose pane has no room is parked at -16, outside the drawing area.
    captions[0] = {rect.left + 2, rect.top + 3, {}};
    captions[1] = {priceRect.left + leftMargin + 3, priceRect.top + topMargin + 4, {}};
    captions[2] = {volumeRect.left + leftMargin + 3, volumeRect.top + 4, {}};
    if (2 * t + 1 >= priceRect.Height()) {
        captions[0].x = captions[0].y = -16;
        captions[1].x = captions[1].y = -16;
    }
    if (t + b + 1 >= volumeRect.Height()) captions[2].x = captions[2].y = -16;
    return true;
}

// Makes room for the whole series and not just the window, so scrolling needs no new buffer. At
// least one element is asked for, so the buffer exists even without ticks. A regrown buffer loses
// its old points; the build methods write the window again.
bool _Tick::EnsurePoints(GuardedBuffer<TrendPoint>& buffer) {
    const size_t need = static_cast<size_t>(std::max(tickCount, 1));
    if (buffer && buffer.Capacity() >= need) return true;
    buffer.Free();
    if (buffer.Allocate(static_cast<size_t>(std::max(tickCount * 133 / 100, 120)))) return true;
    ReportChartModelError(kNoMemory, "错误");
    return false;
}

// k counts from firstVisible, not from the start of the series. The cast drops fractions, so at
// zoom 0.25 ticks 0 to 3 share a pixel column and tick 4 starts the next. The added 1 keeps the
// first point off the axis line.
int _Tick::PointX(int k) const {
    return static_cast<int>(k * zoom) + priceRect.left + leftMargin + 1;
}

// Replaces the raw range in axisHigh and axisLow by the ends of a rounded axis, then places rows,
// reference line, price curve and average curve on it. Rows and priceRowCount must be complete
// before the points, because PriceToY interpolates between them.
bool _Tick::BuildPriceChart(const VIEW_ATTR_15& attr) {
    int f = PriceUnitFactor(attr);
    if (f <= 0) f = 1;
    const int64_t D = priceDivisor ? priceDivisor : 1;
    int64_t R = QuotePrice(GetRefPriceOf(attr.stock));
    visibleCount = std::max(0, endVisible - firstVisible);
    int64_t high = axisHigh, low = axisLow;
    // Without prices the axis spans two priceDivisor steps on either side of the reference price.
    if (high == 0 && low == 0) {
        high = R + 2 * D;
        low = R - 2 * D;
    }
    // A reference price that isn't positive is replaced by the middle of the range. It can still
    // be 0 afterwards, for example when the range was just made as 2 * D either side of 0, which
    // is why the percent below tests for it.
    if (R <= 0) {
        if (high != 0 && low != 0) {
            R = (high + low) / 2;
        } else {
            high = 2 * D;
            low = 0;
            R = D;
        }
    }
    const int H = std::max(0, priceRect.Height() - 2 * topMargin);
    int g = std::max(2, 2 * (H / 60)) + 1;
    // From here on top, bottom and span count display units. A flat price of 100 units becomes 101
    // to 99, and the span of 2 is later widened to 102 to 98, giving four steps of one unit.
    int64_t top = high / f, bottom = low / f;
    if (top == bottom) {
        ++top;
        --bottom;
    }
    // Fewer rows for a narrow range; a range upside down (high below low) leaves a row or two.
    while (g > 1 && g >= 1.2 * static_cast<double>(top - bottom))
        g = g * 5 / 6;
    if (g > top - bottom) {
        top += g - (top - bottom) / 2;
        bottom -= g - (top - bottom) / 2;
    }
    g = std::clamp(g, 4, 6);
    int64_t span = top - bottom;
    // A step must be at least one whole unit, so there can't be more steps than units: a span of 5
    // gets five steps, while a span below 4 is widened instead.
    if (g > span) {
        if (span >= 4) {
            g = static_cast<int>(span);
        } else {
            const int64_t extra = g - span;
            top += extra / 2;
            bottom -= extra - extra / 2;
            span = g;
        }
    }
    // The span has to divide evenly into g steps. For 1000 down to 977 with six steps the
    // remainder is 5; lowering the top to 995 would cut off the highest price, so it rises to
    // 1001, and 24 units make six steps of 4.
    int64_t r = span % g;
    if (r < g / 2 && g > 4) {
        g = 4;
        r = span % 4;
    }
    if (r != 0) top = (high / f > top - r) ? top + g - r : top - r;
    axisHigh = static_cast<int32_t>(top * f);
    axisLow = static_cast<int32_t>(bottom * f);
    const int64_t rf = R / f;
    for (int i = 0; i <= g; ++i) {
        ChartRow& row = priceRows[i];
        row.x1 = priceRect.left + leftMargin;
        row.x2 = priceRect.right - rightMargin;
        row.y1 = row.y2 = priceRect.top + 2 * topMargin + H * i / g;
        const double value = std::trunc((axisHigh - static_cast<double>(axisHigh - axisLow) * i / g) / f);
        row.value = static_cast<float>(value);
        // kind is 3 for rows below the reference price and 1 for those at or above it.
        row.kind = rf > value ? 3 : 1;
        row.percent = R == 0 ? 0.0f : static_cast<float>((value - rf) * 100.0 * f / R);
        row.visible = 1;
    }
    priceRowCount = g + 1;
    // Rows closer than 18 pixels are hidden but keep their positions and values, since PriceToY
    // and PriceAtY still read them.
    if (priceRows[1].y1 - priceRows[0].y1 < 18)
        for (int i = 0; i < priceRowCount; ++i)
            priceRows[i].visible = 0;
    // Places the reference line by interpolating between the two rows around it. If the price lies
    // outside the axis, refLine keeps the zeros set by Layout.
    const double refValue = static_cast<double>(R) / f;
    for (int i = 0; i + 1 < priceRowCount; ++i) {
        if (!(priceRows[i].value >= refValue && refValue >= priceRows[i + 1].value)) continue;
        const int dy = priceRows[i + 1].y1 - priceRows[i].y1;
        const double dv = priceRows[i].value - priceRows[i + 1].value;
        const int c = dv == 0 ? 0 : static_cast<int>(dy * (refValue - priceRows[i + 1].value) / dv);
        refLine[0] = priceRows[i].x1;
        refLine[2] = priceRows[i].x2;
        refLine[1] = refLine[3] = priceRows[i + 1].y1 - c;
        break;
    }

    if (!EnsurePoints(pricePoints)) return false;
    const TICK* t = ticks.Get();
    TrendPoint* pp = pricePoints.Get();
    for (int j = firstVisible; t && j < endVisible; ++j) {
        TrendPoint& p = pp[j - firstVisible];
        p.y = PriceToY(static_cast<double>(t[j].price / f), f);
        p.x = PointX(j - firstVisible);
        p.price = static_cast<float>(static_cast<double>(t[j].price) / f);
        p.rawPrice = t[j].price;
        p.volume = t[j].volume;
        p.openInterest = t[j].openInterest;
    }
    // If no tick of the whole series has volume, there is no weighted average; the buffer is
    // released and AverageAtX answers 0.
    int silent = 0;
    for (int i = 0; t && i < tickCount; ++i)
        if (t[i].volume < 0.001) ++silent;
    if (tickCount > 0 && silent == tickCount) {
        averagePoints.Free();
        return true;
    }
    if (!EnsurePoints(averagePoints)) return false;
    TrendPoint* ap = averagePoints.Get();
    double sum = 0, weight = 0;
    for (int i = 0; t && i < endVisible; ++i) {
        const double w = t[i].volume < 0.001 ? 1 : t[i].volume;
        sum += t[i].price * w;
        weight += w;
        if (i < firstVisible) continue;
        const double value = weight < 0.001 ? sum : sum / weight;
        TrendPoint& p = ap[i - firstVisible];
        p.y = PriceToY(value / f, f);
        p.x = PointX(i - firstVisible);
        // Kept in raw price units, unlike the price points, which are divided by f; AverageAtX
        // returns it as it is. Ticks at 100 with volume 2 and at 103 with volume 1 give 101.
        p.price = static_cast<float>(value);
    }
    return true;
}

bool _Tick::BuildVolumeChart(const VIEW_ATTR_15& attr) {
    const int H = volumeRect.Height() - topMargin - bottomMargin;
    volumeRowCount = 0;
    if (H <= 0) return true;
    // An even number of steps, two for every full 60 pixels. The limit of 60 steps means 61 rows,
    // exactly the size of volumeRows.
    const int n = std::min(std::max(2, 2 * (H / 60)), 60);
    // The scale is at least n and is rounded up to a multiple of n, so that rows show whole
    // numbers: a maximum of 1001 over four steps becomes 1004, in steps of 251.
    double scale = std::max(volumeScaleMax, static_cast<double>(n));
    if (static_cast<int64_t>(scale) % n != 0)
        scale = (static_cast<int64_t>(scale) / n + 1) * static_cast<double>(n);
    volumeScaleMax = scale;
    const double step = scale / n;
    const uint32_t h = static_cast<uint32_t>(n / 2);
    if (oiMax - oiMin < h) oiMax = h < oiMax ? 2 * oiMax - h + 1 : h - 1;
    // Rounds the open-interest span up to a multiple of h. The comparison comes first because
    // these values are unsigned and a negative difference would wrap to a huge number.
    if (h > 0 && oiMax >= oiMin) {
        const uint32_t r = (oiMax - oiMin) % h;
        if (r > 0) oiMax += h - r;
    }
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* md = MarketOf(attr.stock);
    const bool withOi = md && info && (md->info.marketType == 1 || md->info.marketType == 5) &&
                        !md->IsIndexClass(info->classIndex);
    // Open interest uses the full height or the upper half of the rows. With n = 4, q = 2 and a
    // range of 1000 to 1400, the rows carry 1400, 1200 and 1000; those below keep the 0 set by
    // Layout.
    const int q = (attr.propertyFlags & PROP_OI_FULL_HEIGHT) ? n : n / 2;
    for (int i = 0; i <= n; ++i) {
        ChartRow& row = volumeRows[i];
        row.x1 = volumeRect.left + leftMargin;
        row.x2 = volumeRect.right - rightMargin;
        row.y1 = row.y2 = volumeRect.top + topMargin + H * i / n;
        const int percent = 100 - (100 / n) * i;
        row.percent = static_cast<float>(percent);
        row.value = static_cast<float>(scale == 0 ? percent : scale - i * step);
        if (withOi && q > 0 && i <= q)
            row.openInterest =
                oiMin + static_cast<uint32_t>(static_cast<uint64_t>(oiMax - oiMin) *
                                              static_cast<uint64_t>(q - i) / static_cast<uint64_t>(q));
        // The last row is the base line and runs across the whole pane, margins included.
        if (i == n) {
            row.x1 = volumeRect.left;
            row.x2 = volumeRect.right;
        }
        row.visible = 1;
    }
    volumeRowCount = n + 1;
    if (volumeRows[1].y1 - volumeRows[0].y1 < 18)
        for (int i = 0; i <= n; ++i)
            volumeRows[i].visible = 0;

    if (!EnsurePoints(volumePoints)) return false;
    const TICK* t = ticks.Get();
    TrendPoint* vp = volumePoints.Get();
    // Two pixels are held back, so a volume equal to the scale maximum ends just below the top
    // row.
    const double factor = (scale == 0 || H - 2 <= 0) ? 0 : (H - 2) / scale;
    for (int j = firstVisible; t && j < endVisible; ++j) {
        TrendPoint& p = vp[j - firstVisible];
        p.y = static_cast<int>(volumeRect.bottom - bottomMargin - t[j].volume * factor);
        p.x = PointX(j - firstVisible);
        // In volume points rawPrice carries the side of the trade, not a price.
        p.rawPrice = t[j].side;
    }
    if (!withOi) return true;
    if (!EnsurePoints(openInterestPoints)) return false;
    TrendPoint* op = openInterestPoints.Get();
    for (int j = firstVisible; t && j < endVisible; ++j) {
        TrendPoint& p = op[j - firstVisible];
        p.y = oiMax == oiMin ? volumeRect.bottom - bottomMargin : OpenInterestToY(t[j].openInterest);
        p.x = PointX(j - firstVisible);
    }
    return true;
}

// Takes a price in display units. Prices at or beyond the axis ends are pinned just inside the
// frame. Between rows of 1001 at y 40 and 997 at y 80, a price of 999 lies 20 pixels above the
// lower row and gives 80 - 20 - 1 = 59.
int _Tick::PriceToY(double p, int f) const {
    const int n = priceRowCount;
    if (n <= 0) return 0;
    if (n < 2) return priceRows[n - 1].y1 - 2;
    if (f <= 0) f = 1;
    if (p >= static_cast<double>(axisHigh) / f) return priceRows[0].y1 + 1;
    if (p <= static_cast<double>(axisLow) / f) return priceRows[n - 1].y1 - 2;
    for (int i = 0; i + 1 < n; ++i) {
        if (!(priceRows[i].value >= p && p >= priceRows[i + 1].value)) continue;
        const int dy = priceRows[i + 1].y1 - priceRows[i].y1;
        const double dv = priceRows[i].value - priceRows[i + 1].value;
        int c = dv == 0 ? 0 : static_cast<int>(dy * (p - priceRows[i + 1].value) / dv);
        // These two corrections keep the curve off the bottom and top frame lines.
        if (c == 0 && i == n - 2) c = 2;
        if (c == dy && i == 0) c = dy - 2;
        return priceRows[i + 1].y1 - c - 1;
    }
    return priceRows[n - 1].y1 - 2;
}

// Uses the first pair of rows, from the top, that encloses v. A value outside the scale falls to
// the bottom row; one at the very top is moved down a pixel.
int _Tick::OpenInterestToY(uint32_t v) const {
    const int n = volumeRowCount;
    if (n <= 0) return 0;
    for (int i = 0; i + 1 < n; ++i) {
        const uint32_t hi = volumeRows[i].openInterest, lo = volumeRows[i + 1].openInterest;
        if (!(lo <= v && v <= hi)) continue;
        const int64_t dy = volumeRows[i + 1].y1 - volumeRows[i].y1;
        int64_t c = hi == lo ? 0 : static_cast<int64_t>(v - lo) * dy / static_cast<int64_t>(hi - lo);
        if (i == 0 && c == dy) c -= 1;
        return volumeRows[i + 1].y1 - static_cast<int>(c);
    }
    return volumeRows[n - 1].y1;
}

// The two modes answer in different units: the cursor tick's price is raw, while the value read
// from the rows is in display units. No valid cursor gives 0, and a y outside the rows gives -1.
double _Tick::PriceAtY(int y, bool useCursor) const {
    if (useCursor) {
        const TICK* t = ticks.Get();
        if (!t || cursorIndex < 0 || cursorIndex >= tickCount) return 0;
        return t[cursorIndex].price;
    }
    return RowValueAtY(priceRows, priceRowCount, y, false);
}

double _Tick::VolumeAtY(int y) const {
    return RowValueAtY(volumeRows, volumeRowCount, y, true);
}

// An x between two points belongs to the right one: with points at 10 and 14, 11 to 14 select the
// second. Points are indexed from firstVisible, ticks from the start of the series. Without a hit
// the cursor stays where it was. The result points into the model's buffer and is valid until
// SetTicks changes it.
const TICK* _Tick::SetCursorAtX(int x) {
    const TrendPoint* pp = pricePoints.Get();
    const TICK* t = ticks.Get();
    if (!pp || !t) return nullptr;
    for (int i = firstVisible; i >= 0 && i + 1 < endVisible; ++i) {
        const int k = i - firstVisible;
        int hit = -1;
        if (x == pp[k].x)
            hit = i;
        else if (pp[k].x < x && x <= pp[k + 1].x)
            hit = i + 1;
        if (hit < 0) continue;
        cursorIndex = hit;
        cursorX = x;
        return t + hit;
    }
    return nullptr;
}

const TICK* _Tick::CursorNext(int* x, int* y) {
    const TICK* t = ticks.Get();
    const TrendPoint* pp = pricePoints.Get();
    if (!t || !pp || endVisible <= firstVisible || firstVisible < 0) {
        if (x) *x = cursorX;
        if (y) *y = cursorY;
        return nullptr;
    }
    // The window may have moved since the cursor was set, so the index is brought inside before
    // the step; otherwise the index into the points could be out of range. At the last visible
    // tick the cursor stays put.
    cursorIndex = std::clamp(cursorIndex, firstVisible, endVisible - 1);
    if (cursorIndex < endVisible - 1) {
        ++cursorIndex;
        cursorX = pp[cursorIndex - firstVisible].x;
        cursorY = pp[cursorIndex - firstVisible].y;
    }
    if (x) *x = cursorX;
    if (y) *y = cursorY;
    return t + cursorIndex;
}

// Mirror of CursorNext: stops at firstVisible. With nothing to show, both return null but still
// hand out the last cursor position.
const TICK* _Tick::CursorPrev(int* x, int* y) {
    const TICK* t = ticks.Get();
    const TrendPoint* pp = pricePoints.Get();
    if (!t || !pp || endVisible <= firstVisible || firstVisible < 0) {
        if (x) *x = cursorX;
        if (y) *y = cursorY;
        return nullptr;
    }
    cursorIndex = std::clamp(cursorIndex, firstVisible, endVisible - 1);
    if (cursorIndex > firstVisible) {
        --cursorIndex;
        cursorX = pp[cursorIndex - firstVisible].x;
        cursorY = pp[cursorIndex - firstVisible].y;
    }
    if (x) *x = cursorX;
    if (y) *y = cursorY;
    return t + cursorIndex;
}

// Picks the point by the same rule as SetCursorAtX, without moving the cursor. The result is in
// raw price units with the fraction dropped, or 0 if x hits no point.
int32_t _Tick::AverageAtX(int x) const {
    const TrendPoint* ap = averagePoints.Get();
    if (!ap) return 0;
    for (int i = firstVisible; i >= 0 && i + 1 < endVisible; ++i) {
        const int k = i - firstVisible;
        if (x == ap[k].x) return static_cast<int32_t>(ap[k].price);
        if (ap[k].x < x && x <= ap[k + 1].x) return static_cast<int32_t>(ap[k + 1].price);
    }
    return 0;
}

void _Tick::GetPlotBounds(int* left, int* right, int* top, int* bottom) const {
    if (left) *left = rect.left + leftMargin;
    if (right) *right = rect.right - rightMargin;
    if (top) *top = rect.top + topMargin;
    if (bottom) *bottom = rect.bottom - bottomMargin;
}

// Starts two top margins down, where BuildPriceChart puts its first row; GetPlotBounds starts one
// margin higher.
RECT _Tick::GetPlotRect() const {
    return {rect.left + leftMargin, rect.top + 2 * topMargin, rect.right - rightMargin,
            rect.bottom - bottomMargin};
}

RECT _Tick::GetVolumePlotRect() const {
    return {volumeRect.left + leftMargin, volumeRect.top, volumeRect.right - rightMargin,
            volumeRect.bottom - bottomMargin};
}

RECT _Tick::GetTimeAxisRect() const {
    return {volumeRect.left, volumeRect.bottom - bottomMargin, volumeRect.right, volumeRect.bottom};
}

// Leaves out the top margin that GetVolumePlotRect includes, so the band matches the first and
// last volume rows.
void _Tick::GetVolumeBand(int* top, int* bottom) const {
    if (top) *top = volumeRect.top + topMargin;
    if (bottom) *bottom = volumeRect.bottom - bottomMargin;
}
