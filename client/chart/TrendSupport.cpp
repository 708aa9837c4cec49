// Price factor, per-minute conversion, history records, gap filling and the average-price mode of the
// intraday series.
#include "chart/TrendSupport.h"

#include "marketdata/MarketData.h"
#include "views/ViewRecords.h"

#include <cmath>
#include <cstring>

// Raw price units per display unit, from the digits of the divisor that the shown decimals don't
// use. Divisor 1000 with 2 decimals gives 4 - 2 - 1 = 1 power of ten, so f is 10 and a raw 12340
// is shown as 1234 units. Unknown securities give 0, which callers must replace before dividing.
int PriceUnitFactorOf(STKPTR stock) {
    const STKINFO* info = stock.GetInfo();
    if (!info) return 0;
    int digits = 0;
    for (uint32_t d = info->divisor; d > 0; d /= 10)
        ++digits;
    int f = 1;
    for (int e = digits - static_cast<int>(info->decimals) - 1; e > 0; --e)
        f *= 10;
    return f;
}

int PriceUnitFactor(const VIEW_ATTR_15& attr) {
    return PriceUnitFactorOf(attr.stock);
}

// One reporter for the whole process, returned by reference so it can be installed by assignment.
// Until then ReportChartModelError drops its messages.
ChartModelReporter& GetChartModelReporter() {
    static ChartModelReporter r;
    return r;
}

void ReportChartModelError(const char* text, const char* title) {
    if (auto& r = GetChartModelReporter()) r(text, title);
}

AvgCalcMenu& GetAvgCalcMenu() {
    static AvgCalcMenu m;
    return m;
}

// The market's own setting wins when serverFirst is set; otherwise menu values other than 1 and 2
// count as 0.
int GetAvgCalcMode(const TMarketData& market) {
    const AvgCalcMenu& m = GetAvgCalcMenu();
    if (m.serverFirst) return static_cast<int>(market.GetAvgSet());
    return m.mode == 1 || m.mode == 2 ? m.mode : 0;
}

// Turns running totals into amounts per point. src and dst may be the same array or overlap.
int ToPerMinuteVolume(STKPTR, const TRENDPOINT* src, int n, TRENDPOINT* dst) {
    if (n <= 0 || !src || !dst) return 0;
    if (src != dst) std::memmove(static_cast<void*>(dst), src, sizeof(TRENDPOINT) * static_cast<size_t>(n));
    // Goes backwards because each difference needs the predecessor's running total, which a
    // forward pass would already have replaced. Totals of 100, 250, 240 become 100, 150, 0: a drop
    // counts as 0 and the first point stays.
    for (int i = n - 1; i >= 1; --i) {
        double v = dst[i].volume - dst[i - 1].volume;
        double a = dst[i].amount - dst[i - 1].amount;
        dst[i].volume = v > 0 ? v : 0;
        dst[i].amount = a > 0 ? a : 0;
    }
    return n;
}

// Converts at most kDayRecords records and returns how many were written; dst needs room for that
// many. Fields without a source stay zero.
int ConvertHistoryTrend(const HTRENDPOINT* src, int n, TRENDPOINT* dst) {
    if (n > kDayRecords) n = kDayRecords;
    if (n <= 0 || !src || !dst) return 0;
    for (int i = 0; i < n; ++i) {
        TRENDPOINT& p = dst[i];
        std::memset(static_cast<void*>(&p), 0, sizeof(p));
        p.price = src[i].price;
        p.volume = src[i].volume;
        p.openInterest = src[i].openInterest;
        p.amount = src[i].amount;
        // The numbers in the names differ between the two records: value32 goes to carry34 and
        // value34 to carry36.
        p.carry34 = src[i].value32;
        p.carry36 = src[i].value34;
        p.carry32 = static_cast<int32_t>(src[i].value28);
        p.average = static_cast<int32_t>(src[i].value4);
    }
    return n;
}

// Codes 100 to 199 except 130 use the previous settlement, or the previous close if that is 0.
// Other codes, including the -1 that FillTrendGaps passes for an unknown class, use the close.
int32_t HeaderRefPrice(int classCode, const TRENDHEAD& header) {
    if (classCode < 100 || classCode >= 200 || classCode == 130)
        return static_cast<int32_t>(header.prevClose);
    return static_cast<int32_t>(header.prevSettle ? header.prevSettle : header.prevClose);
}

// Expects running totals, so it belongs before ToPerMinuteVolume. A price of 0 marks a gap. Going
// forward lets a long gap fill from its already repaired predecessor; a gap at the start takes the
// reference price with no volume.
void FillTrendGaps(STKPTR stock, TRENDPOINT* points, int n, const TRENDHEAD& header) {
    if (!points || n <= 0) return;
    int classCode = -1;
    if (const STKINFO* info = stock.GetInfo()) {
        if (stock.market < GetMarketCount() && MarketTable.markets[stock.market])
            classCode = MarketTable.markets[stock.market]->ClassCode(info->classIndex);
    }
    for (int i = 0; i < n; ++i) {
        TRENDPOINT& p = points[i];
        if (p.price == 0) {
            if (i == 0) {
                p.price = HeaderRefPrice(classCode, header);
                p.volume = 0;
                p.amount = 0;
                p.openInterest = header.prevOpenInterest;
                p.carry34 = 0;
                p.carry36 = 0;
                p.carry32 = 0;
            } else {
                const TRENDPOINT& q = points[i - 1];
                p.price = q.price;
                p.volume = q.volume;
                p.openInterest = q.openInterest;
                p.amount = q.amount;
                p.carry34 = q.carry34;
                p.carry36 = q.carry36;
                p.carry32 = q.carry32;
                p.average = q.average;
            }
        }
        // Comes before the comparisons below, because a NaN would pass them unnoticed.
        if (!std::isfinite(p.amount)) p.amount = i > 0 ? points[i - 1].amount : 0;
        if (!std::isfinite(p.volume)) p.volume = i > 0 ? points[i - 1].volume : 0;
        if (i > 0) {
            const TRENDPOINT& q = points[i - 1];
            // Totals may not fall: volumes of 100, gap, 90, 130 become 100, 100, 100, 130.
            if (p.volume < q.volume) p.volume = q.volume;
            if (p.amount < q.amount) p.amount = q.amount;
        }
        if (p.average == 0) p.average = i > 0 ? points[i - 1].average : p.price;
    }
}

bool IsBond(const STKINFO* info) {
    if (!info || info->marketIndex >= GetMarketCount() || !MarketTable.markets[info->marketIndex])
        return false;
    const int c = MarketTable.markets[info->marketIndex]->ClassCode(info->classIndex);
    // The first range is the one HeaderRefPrice handles through the settlement price; 204 counts
    // here but not there.
    return (c >= 100 && c <= 199 && c != 130) || c == 204;
}

// The market table keeps ownership. The result is null for an index past the table and for an
// empty slot, so callers must test it.
const TMarketData* MarketOf(STKPTR s) {
    if (s.market >= GetMarketCount()) return nullptr;
    return MarketTable.markets[s.market].get();
}

bool IsIndexSecurity(STKPTR s) {
    const STKINFO* info = s.GetInfo();
    const TMarketData* m = MarketOf(s);
    return info && m && m->IsIndexClass(info->classIndex);
}

// Expects rows from top to bottom with falling values. For 1001 at y 40 and 997 at y 80, y 60
// gives 997 + 20 * 4 / 40 = 999. The integer division yields whole units, and multiplying first
// keeps the precision. A y outside the rows gives -1.
double RowValueAtY(const ChartRow* rows, int count, int y, bool wholeResult) {
    for (int i = 0; i + 1 < count; ++i) {
        const ChartRow &a = rows[i], &b = rows[i + 1];
        if (!(a.y1 <= y && y <= b.y1)) continue;
        const int64_t d = static_cast<int64_t>(a.value - b.value);
        const int dy = b.y1 - a.y1;
        const int64_t part = (y == b.y1 || dy == 0) ? 0 : (b.y1 - y) * d / dy;
        const double v = b.value + static_cast<double>(part);
        return wholeResult ? static_cast<double>(static_cast<int64_t>(v)) : v;
    }
    return -1;
}
