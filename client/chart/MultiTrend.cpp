// The series set: loading today's trend, overlays and past days, the common scales and the layout of
// the days side by side, and the cursor.
#include "chart/MultiTrend.h"

#include "marketdata/MarketFiles.h"
#include "views/ViewRecords.h"

#include <algorithm>
#include <cmath>
#include <new>

// Keeps one series per shown trading day and derives common scales from all of them, so that days
// drawn side by side share one price, volume and open-interest axis. The loaders fill the days
// vector, past days going in at the front. Layout then places each day while gathering extremes,
// widens the price range by the quote or day bar, makes it symmetric around the reference price,
// rounds the scales and hands the results to each series. Every step works on the axis fields the
// step before it left, so their order matters. The cursor look-ups search the day rects of the
// last Layout.
CMultiTrend::CMultiTrend() {
    days.reserve(16);
    dayRects.reserve(16);
}

CMultiTrend::~CMultiTrend() = default;

// The owner is also stored for a series that NewestOrNew creates later. Past days are skipped
// because AddHistoryDay leaves them without an owner.
void CMultiTrend::SetOwner(SeriesOwner* o) {
    owner = o;
    for (auto& d : days)
        if (!d->isHistory) d->owner = o;
}

// Returns the last series whatever kind it is, so callers must first rule out a past day there, or
// its records would be overwritten. Null means the allocation failed and the message was already
// shown.
_TickData* CMultiTrend::NewestOrNew() {
    if (!days.empty()) return days.back().get();
    std::unique_ptr<_TickData> d(new (std::nothrow) _TickData);
    if (!d) {
        ReportChartModelError("内存不足，图形无法显示。", "错误");
        return nullptr;
    }
    d->owner = owner;
    days.push_back(std::move(d));
    return days.back().get();
}

void CMultiTrend::SetTrend(const TRENDPOINT* records, int count, const VIEW_ATTR_15& attr) {
    // With a past day at the end the records are ignored; the days only take over the new stock.
    if (!days.empty() && days.back()->isHistory) {
        for (auto it = days.rbegin(); it != days.rend(); ++it)
            (*it)->stock = attr.stock;
        return;
    }
    _TickData* t = NewestOrNew();
    if (!t) return;
    const STKQUOTE* q = attr.stock.GetQuote();
    // Without a quote or a last price the series is still set up for the stock, but with no
    // records.
    if (!q || QuotePrice(q->last) == 0) count = 0;
    t->SetTrend(records, count, attr);
    if (const TMarketData* md = MarketOf(attr.stock)) t->tradeDate = md->NightToTradeDay(md->tradeDate);
}

bool CMultiTrend::AddOverlayTrend(const TRENDPOINT* records, int count, STKPTR overlay, int slot) {
    if (slot < 0 || slot >= kMaxOverlays) return false;
    // For past days only the overlay's stock is noted, and the result is false although the slot
    // was taken. The count follows the slot, so slots are to be filled in ascending order: slot 2
    // gives a count of 3.
    if (!days.empty() && days.back()->isHistory) {
        for (auto& d : days) {
            d->hasOverlays = 1;
            d->overlayCount = slot + 1;
            d->overlayStocks[slot] = overlay;
        }
        return false;
    }
    _TickData* t = NewestOrNew();
    if (!t) return false;
    const STKQUOTE* q = overlay.GetQuote();
    if (!q || QuotePrice(q->last) == 0) count = 0;
    return t->SetOverlayTrend(records, count, overlay, slot);
}

void CMultiTrend::ClearOverlays() {
    for (auto& d : days) {
        d->hasOverlays = 0;
        d->overlayCount = 0;
        for (STKPTR& s : d->overlayStocks)
            s = STKPTR();
        d->stock = STKPTR();
    }
}

// Inserting at the front means days must be added newest first: adding Wednesday and then Tuesday
// leaves Tuesday, Wednesday. The local pointer owns the day until the insert, so a failed load
// leaves the set as it was.
bool CMultiTrend::AddHistoryDay(const TRENDPOINT* records, int count, const VIEW_ATTR_15& attr) {
    std::unique_ptr<_TickData> d(new (std::nothrow) _TickData);
    if (!d) {
        ReportChartModelError("内存不足，无法显示更多数据。", "提示");
        return false;
    }
    if (!d->SetRawTrend(records, count, attr)) return false;
    d->isHistory = 1;
    d->owner = nullptr;
    days.insert(days.begin(), std::move(d));
    return true;
}

void CMultiTrend::DeleteAll() {
    days.clear();
}

void CMultiTrend::DeleteFirst() {
    if (!days.empty()) days.erase(days.begin());
}

void CMultiTrend::DeleteAllButLast() {
    // The size check keeps end() - 1 valid; an empty set or a single day stays untouched.
    if (days.size() >= 2) days.erase(days.begin(), days.end() - 1);
}

float CMultiTrend::GetPriceRatio() const {
    // Answers from the first series, not from the priceRatio member that SetPriceRatio changes;
    // that one reaches the series only as an argument in Layout.
    return days.empty() ? 0.7f : days.front()->priceRatio;
}

int CMultiTrend::GetSeparatorY() const {
    return days.empty() ? 0 : days.front()->separatorY;
}

double CMultiTrend::PriceAtY(int y) const {
    // The first day can answer for all, since Layout gives every day the same axis. -1 stands for
    // an empty set.
    return days.empty() ? -1 : days.front()->PriceAtY(y);
}

double CMultiTrend::VolumeAtY(int y) const {
    return days.empty() ? -1 : days.front()->VolumeAtY(y);
}

RECT CMultiTrend::GetPlotRect() const {
    // The top margin counts twice, as it does in the height that ScalePriceAxis divides into rows.
    return {rect.left + leftMargin, rect.top + 2 * topMargin, rect.right - rightMargin,
            rect.bottom - bottomMargin};
}

// Besides returning the reference price, this rewrites axisHigh and axisLow so that they lie
// equally far from it. Without stock info or market data it returns 0 and leaves both as they are.
// The work is done in 64 bits because the mirroring doubles prices.
int32_t CMultiTrend::ComputeRefPrice(const VIEW_ATTR_15& attr) {
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* md = MarketOf(attr.stock);
    if (!info || !md) return 0;
    const int64_t D = info->divisor;
    int64_t U = axisHigh, L = axisLow;
    int64_t ref;
    // A single past day needs the reference of that day, not the current one: first from its trend
    // header, then the first record's price, then the middle of the range.
    if (days.size() == 1 && days[0]->isHistory) {
        TRENDHEAD h{};
        const DATETIME night = md->TradeDayToNight(days[0]->tradeDate);
        if (ReadTrendHeader(attr.stock.market, info->code, night, &h)) {
            ref = IsBond(info) ? h.prevSettle : h.prevClose;
        } else if (days[0]->GetRecords() && days[0]->GetRecordCount() > 0) {
            ref = days[0]->GetRecords()[0].price;
        } else {
            ref = (U + L) / 2;
        }
    } else {
        ref = GetRefPrice(info);
    }
    // With neither a reference nor a range, 100 times the divisor serves as the start, so the axis
    // still gets a band.
    if (ref == 0 && U == 0 && L == 0)
        ref = D * 100;
    else if (ref == 0 || (attr.propertyFlags & PROP_MIDLINE_NOT_CLOSE))
        ref = (U + L) / 2;
    const int f = PriceUnitFactor(attr);
    // Rounds up from half a price unit; smaller remainders stay, as ScalePriceAxis drops them in
    // its division. With f = 10, 1237 becomes 1240, while 1234 stays and later counts as 123
    // units.
    if (f > 1) {
        const int64_t rem = ref % f;
        if (rem >= f * 5 / 10) ref += f - rem;
    }
    // No prices yet: a band of 10 percent each way, so 1000 gives 900 to 1100.
    if (U == 0 && L == 0) {
        U = static_cast<int64_t>(ref + ref * 0.1);
        L = static_cast<int64_t>(ref - ref * 0.1);
    }
    // The code below divides by the reference and mirrors around it, so a reference of zero or
    // less is replaced by the middle of the range, or by one divisor within 0 to two divisors.
    if (ref <= 0) {
        if (U != 0 && L != 0) {
            ref = (U + L) / 2;
        } else {
            ref = D;
            U = 2 * D;
            L = 0;
        }
    }
    // The four cases make the range symmetric by moving the nearer side out. For a reference of
    // 1000: a range of 960 to 990 becomes 960 to 1040, 1010 to 1050 becomes 950 to 1050, and 990
    // to 1030 becomes 970 to 1030. A range lying flat on the reference has no distance to mirror
    // and gets 10 percent each way.
    if (ref == U && ref == L) {
        U = static_cast<int64_t>(ref + ref * 0.1);
        L = static_cast<int64_t>(ref - ref * 0.1);
    } else if (ref >= U) {
        U = 2 * ref - L;
    } else if (ref <= L) {
        L = 2 * ref - U;
    } else {
        const int64_t up = U - ref, down = ref - L;
        if (up >= down)
            L = ref - up;
        else
            U = ref + down;
    }
    // Keeps each half at no less than a ten-thousandth of the reference: at 100000, a half of 5
    // grows to 10.
    if (ref != 0 && static_cast<double>(U - ref) / ref < 0.0001) {
        U = static_cast<int64_t>(ref + ref * 0.0001);
        L = static_cast<int64_t>(ref - ref * 0.0001);
    }
    axisHigh = static_cast<int32_t>(U);
    axisLow = static_cast<int32_t>(L);
    return static_cast<int32_t>(ref);
}

bool CMultiTrend::Layout(const VIEW_ATTR_15& attr, const char*, int a, int b, int c, int d, int e) {
    // Zero means "not found yet" to the steps below, so leftovers of an earlier layout must go
    // first.
    axisLow = axisHigh = 0;
    volumeScaleMax = 0;
    oiScaleMax = oiScaleMin = 0;
    leftMargin = a;
    rightMargin = b;
    topMargin = c;
    labelWidth = d;
    bottomMargin = e;
    dayRects.clear();
    const int n = static_cast<int>(days.size());
    if (n == 0) return true;
    PlaceDays(attr);
    WidenToQuote(attr);
    // Both stay 0 when ScalePriceAxis finds no price range or no whole step that fits.
    int halfRows = 0, step = 0;
    ScalePriceAxis(attr, &halfRows, &step);
    ScaleVolumeAxes(attr);
    // The shared scales must be in each series before its own Layout runs. The first day that
    // fails ends the pass with false.
    for (auto& s : days) {
        s->axisHigh = axisHigh;
        s->axisLow = axisLow;
        s->refPrice = refPrice;
        s->volumeScaleMax = volumeScaleMax;
        s->oiScaleMax = oiScaleMax;
        s->oiScaleMin = oiScaleMin;
        s->axisStep = step;
        if (!s->Layout(attr, priceRatio, halfRows)) return false;
    }
    for (int i = 0; i < n; ++i) {
        _TickData& s = *days[i];
        TimeLine* lines = s.GetTimeLines();
        // Side by side, a day keeps just its first and last time line; a single day shows all.
        for (int j = 0; j < s.GetTimeLineCount(); ++j)
            lines[j].visible = (n == 1 || j == 0 || j == s.GetTimeLineCount() - 1) ? 1 : 0;
    }
    return true;
}

void CMultiTrend::PlaceDays(const VIEW_ATTR_15& attr) {
    const int a = leftMargin, b = rightMargin, c = topMargin, d = labelWidth, e = bottomMargin;
    const int n = static_cast<int>(days.size());
    // Position codes: 1 a single day, 2 the first of several, 3 the last, 4 one in between.
    days[0]->dayPosition = n > 1 ? 2 : 1;
    // The width all days share, without the outer margins; 0 when the margins take up the whole
    // rect. With a width of 1000, margins of 50 and three days, w is 900 and the rects run 1 to
    // 350, 351 to 650 and 651 to 1000: the first also holds the left margin, the last the right
    // one.
    const int64_t w = std::max<int64_t>(0, rect.Width() - a - b);
    const RECT& R = rect;
    bool priceStarted = false, oiStarted = false;
    for (int i = 0; i < n; ++i) {
        _TickData& s = *days[i];
        RECT r;
        if (n == 1) {
            s.SetMargins(a, b, c, d, e);
            r = {R.left + 1, R.top, R.right, R.bottom};
        } else if (i == 0) {
            s.SetMargins(a, 0, c, d, e);
            r = {R.left + 1, R.top, static_cast<int32_t>(R.left + a + w / n), R.bottom};
        } else if (i == n - 1) {
            s.SetMargins(0, b, c, d, e);
            r = {static_cast<int32_t>(R.left + a + i * w / n + 1), R.top,
                 static_cast<int32_t>(R.left + a + b + (i + 1) * w / n), R.bottom};
            s.dayPosition = 3;
        } else {
            s.SetMargins(0, 0, c, d, e);
            r = {static_cast<int32_t>(R.left + a + i * w / n + 1), R.top,
                 static_cast<int32_t>(R.left + a + (i + 1) * w / n), R.bottom};
            s.dayPosition = 4;
        }
        dayRects.push_back(r);
        s.SetRect(r);
        s.FillOpenInterestGaps();
        // A past day is measured against its own reference price, today's against the stock's
        // current one.
        const int32_t base =
            s.isHistory ? s.historyRefPrice : static_cast<int32_t>(GetRefPriceOf(attr.stock));
        const int32_t lo = s.GetMinPrice(base), hi = s.GetMaxPrice(base);
        const double vmax = s.GetMaxVolume();
        const uint32_t oiLo = s.GetMinOpenInterest(), oiHi = s.GetMaxOpenInterest();
        s.minOpenInterest = oiLo;
        s.maxOpenInterest = oiHi;
        // Zero is "no value" and must not become the low. A day without prices is passed over, and
        // the first one with prices sets the range outright: lows of 0, 980 and 990 give 980.
        if (lo != 0 && (!priceStarted || lo < axisLow)) axisLow = lo;
        if (hi != 0 && (!priceStarted || hi > axisHigh)) axisHigh = hi;
        if (hi != 0) priceStarted = true;
        volumeScaleMax = std::max(volumeScaleMax, vmax);
        if (oiLo != 0 && (!oiStarted || oiLo < oiScaleMin)) oiScaleMin = oiLo;
        if (oiHi != 0 && (!oiStarted || oiHi > oiScaleMax)) oiScaleMax = oiHi;
        if (oiHi != 0) oiStarted = true;
    }
}

void CMultiTrend::WidenToQuote(const VIEW_ATTR_15& attr) {
    const int n = static_cast<int>(days.size());
    const STKQUOTE* q = attr.stock.GetQuote();
    const STKINFO* info = attr.stock.GetInfo();
    const int32_t qLow = q ? QuotePrice(q->low) : 0, qHigh = q ? QuotePrice(q->high) : 0;
    if (n == 1 && days[0]->isHistory) {
        if (info) {
            // Day bars are dated by their trading day, which for a night market is the day after the
            // evening its session opened: the bar of the series' own trading day, not of that evening.
            DATETIME day = days[0]->tradeDate;
            day.ClearTime();
            BAR bars[2] = {};
            if (ReadDayBars(attr.stock.market, info->code, day.ToPackTime(), bars)) {
                if (bars[1].low != 0 && (axisLow == 0 || bars[1].low < axisLow)) axisLow = bars[1].low;
                if (bars[1].high != 0 && bars[1].high > axisHigh) axisHigh = bars[1].high;
            }
        }
    } else if (n == 1 && !days[0]->hasOverlays) {
        // For today alone the quote also corrects a range that is far off: with a quote low of
        // 1000, an axis low of 400 is under half of it and becomes 1000. The high is treated
        // likewise beyond twice the quote's.
        if (qLow != 0 && (qLow < axisLow || axisLow < qLow / 2)) axisLow = qLow;
        if (qHigh != 0 && (qHigh > axisHigh || 2LL * qHigh < axisHigh)) axisHigh = qHigh;
    } else {
        // With several days or overlays the range need not belong to today's quote, so the quote
        // may only widen it.
        if (qLow != 0 && axisLow != 0) axisLow = std::min(axisLow, qLow);
        if (qHigh != 0 && axisHigh != 0) axisHigh = std::max(axisHigh, qHigh);
    }
}

void CMultiTrend::ScalePriceAxis(const VIEW_ATTR_15& attr, int* halfRows, int* step) {
    int f = PriceUnitFactor(attr);
    if (f <= 0) f = 1;
    const int H = rect.Height() - 2 * topMargin - bottomMargin;
    const int P = static_cast<int>(H * priceRatio);
    // Limits for the rows in each half, aiming at 35 to 45 pixels a row: a price area 420 high
    // gives 5 to 6.
    const int maxHalf = std::max(1, static_cast<int>(P * 0.5 / 35 + 0.5));
    const int minHalf = std::max(1, static_cast<int>(P * 0.5 / 45 + 0.5));
    // The reference price may widen the range, which then gives the rows: whether there is a range to divide
    // is asked before.
    const bool range = axisLow != 0 && axisHigh != 0;
    refPrice = ComputeRefPrice(attr);
    if (!range) return;
    // From here on prices count in units of f, the top rounded to the nearest unit and the bottom
    // down. With f = 10, 964 to 1036 becomes 96 to 104 and is written back as 960 to 1040.
    const int64_t top = (f * 5 / 10 + static_cast<int64_t>(axisHigh)) / f;
    const int64_t bottom = axisLow / f;
    const int64_t r = refPrice / f;
    const int64_t span = r - bottom;
    const int c2 = std::max(minHalf, std::min(maxHalf, 7));
    // Fewer units than rows: each row is one unit, since a step cannot be smaller.
    if (span <= c2) {
        *halfRows = c2;
        *step = 1;
    } else {
        // Takes the fewest rows that divide the span evenly. With 5 to 6 rows, a span of 36 gives
        // 6 rows of 6 units; 37 fits neither, and both results stay 0.
        for (int i = minHalf; i <= maxHalf; ++i) {
            if (span % i == 0) {
                *halfRows = i;
                *step = static_cast<int>(span / i);
                break;
            }
        }
    }
    axisHigh = static_cast<int32_t>(top * f);
    axisLow = static_cast<int32_t>(bottom * f);
}

void CMultiTrend::ScaleVolumeAxes(const VIEW_ATTR_15& attr) {
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* md = MarketOf(attr.stock);
    const int c = topMargin, e = bottomMargin;
    const int H = rect.Height() - 2 * c - e;
    const int P = static_cast<int>(H * priceRatio);
    const int Hv = rect.bottom - P - e - 3 * c;
    // An even count, at least 2, so that the open-interest scale can use half of it: a height of
    // 200 gives 6.
    const int nv = std::max(2, 2 * (Hv / 60));
    // A volume smaller than the row count would give rows of less than one, so the scale is raised
    // to one per row, or to 100 per row for the market types and index classes tested here.
    if (nv > volumeScaleMax) {
        const bool hundreds = md && (md->info.marketType == 0 || md->info.marketType == 3 ||
                                     (info && md->IsIndexClass(info->classIndex)));
        volumeScaleMax = hundreds ? nv * 100.0 : nv;
    }
    // Rounds up to a multiple of the rows so that row labels are whole: 1000 over 6 rows becomes
    // 1002.
    if (std::fmod(volumeScaleMax, nv) != 0) volumeScaleMax = (std::floor(volumeScaleMax / nv) + 1) * nv;

    const uint32_t h2 = static_cast<uint32_t>(nv / 2);
    if (oiScaleMax == oiScaleMin) oiScaleMax += h2;
    if (oiScaleMax - oiScaleMin < h2) oiScaleMax = h2 < oiScaleMax ? 2 * oiScaleMax - h2 : h2;
    if (h2 > 0 && oiScaleMax >= oiScaleMin) {
        const uint64_t span = oiScaleMax - oiScaleMin;
        // The low end stays and the high end moves up until the span divides by h2: with h2 = 3, a
        // span of 1000 becomes 1002.
        const uint64_t rounded = (span + h2 - 1) / h2 * h2;
        oiScaleMax = static_cast<uint32_t>(oiScaleMin + rounded);
    }
}

// ---- cursor

int CMultiTrend::DayAtX(int x) const {
    // Both edges belong to a day; neighbouring rects start one pixel apart, so they do not
    // compete. Both sizes are checked because days can be added or removed after the rects were
    // made.
    for (size_t i = 0; i < dayRects.size() && i < days.size(); ++i)
        if (dayRects[i].left <= x && x <= dayRects[i].right) return static_cast<int>(i);
    return -1;
}

// Expects x ascending. An x between two points goes to the right one: with points at 10 and 14, 12
// gives index 1. Outside the points, or with fewer than two, the result is -1.
int CMultiTrend::IndexAtX(const TrendPoint* pts, int count, int x) {
    if (!pts) return -1;
    count = std::min(count, kDayPoints);
    for (int j = 0; j + 1 < count; ++j) {
        if (x == pts[j].x) return j;
        if (pts[j].x < x && x <= pts[j + 1].x) return j + 1;
    }
    return -1;
}

void CMultiTrend::SetCursorAtX(int x) {
    const int d = DayAtX(x);
    // A miss leaves the old cursor in place. On a hit cursorX keeps the x asked for, not that of
    // the point.
    if (d < 0) return;
    const int j = IndexAtX(days[d]->GetPoints(), days[d]->GetRecordCount(), x);
    if (j < 0) return;
    cursorDay = d;
    cursorPoint = j;
    cursorX = x;
}

const TrendPoint* CMultiTrend::PointAtX(int x, bool* pastDay) const {
    const int d = DayAtX(x);
    if (d < 0) return nullptr;
    const int j = IndexAtX(days[d]->GetPoints(), days[d]->GetRecordCount(), x);
    if (j < 0) return nullptr;
    // Written only on a hit, so callers must not read it after a null result.
    if (pastDay) *pastDay = days[d]->isHistory != 0;
    return days[d]->GetPoints() + j;
}

const TrendPoint* CMultiTrend::OverlayPointAtX(int x, int slot, bool* pastDay) const {
    const int d = DayAtX(x);
    if (d < 0) return nullptr;
    const TrendPoint* pts = days[d]->GetOverlayPoints(slot);
    // IndexAtX turns a null array into -1, which covers a slot without points.
    const int j = IndexAtX(pts, days[d]->GetOverlayRecordCount(slot), x);
    if (j < 0) return nullptr;
    if (pastDay) *pastDay = days[d]->isHistory != 0;
    return pts + j;
}

double CMultiTrend::AverageAtX(int x) const {
    const int d = DayAtX(x);
    if (d < 0) return 0.0;
    const TrendPoint* avg = days[d]->GetAveragePoints();
    const int j = IndexAtX(avg, days[d]->GetRecordCount(), x);
    return j < 0 ? 0.0 : avg[j].price;
}

// Steps to the next point, or from a day's last point to the first of the following day. At the
// very end nothing moves, and the current point is returned again.
const TrendPoint* CMultiTrend::CursorNext(int* x) {
    const int n = static_cast<int>(days.size());
    if (cursorDay < 0 || cursorDay >= n) {
        if (x) *x = cursorX;
        return nullptr;
    }
    bool moved = false;
    const int count = std::min(days[cursorDay]->GetRecordCount(), kDayPoints);
    if (cursorPoint < count - 1) {
        ++cursorPoint;
        moved = true;
    } else if (cursorDay + 1 < n) {
        ++cursorDay;
        cursorPoint = 0;
        moved = true;
    }
    const _TickData& d = *days[cursorDay];
    // A day without points gives null, but the cursor has already entered it, so the next call
    // moves on to the day after.
    if (!d.GetPoints() || cursorPoint >= std::min(d.GetRecordCount(), kDayPoints) || cursorPoint < 0) {
        if (x) *x = cursorX;
        return nullptr;
    }
    const TrendPoint* p = d.GetPoints() + cursorPoint;
    // Without a move the x given to SetCursorAtX is kept.
    if (moved) cursorX = p->x;
    if (x) *x = cursorX;
    return p;
}

const TrendPoint* CMultiTrend::CursorPrev(int* x) {
    const int n = static_cast<int>(days.size());
    if (cursorDay < 0 || cursorDay >= n) {
        if (x) *x = cursorX;
        return nullptr;
    }
    bool moved = false;
    if (cursorPoint > 0) {
        --cursorPoint;
        moved = true;
    } else if (cursorDay > 0) {
        --cursorDay;
        const int count = std::min(days[cursorDay]->GetRecordCount(), kDayPoints);
        // An empty day gives index 0, which the check below turns into null; from 0 the next call
        // goes on to the day before.
        cursorPoint = count < 2 ? 0 : count - 1;
        moved = true;
    }
    const _TickData& d = *days[cursorDay];
    if (!d.GetPoints() || cursorPoint >= std::min(d.GetRecordCount(), kDayPoints)) {
        if (x) *x = cursorX;
        return nullptr;
    }
    const TrendPoint* p = d.GetPoints() + cursorPoint;
    if (moved) cursorX = p->x;
    if (x) *x = cursorX;
    return p;
}
