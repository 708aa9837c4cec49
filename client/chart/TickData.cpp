// One day of the minute trend: loading, the slots of the time axis (merged with the overlays'), and the
// geometry of the price and volume panes.
#include "chart/TickData.h"

#include "marketdata/ReferMgr.h"
#include "marketdata/StockLookup.h"
#include "views/ViewRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kNoMemory = "内存不足，图形无法显示。";

int MarketZone(const TMarketData& m) {
    return m.info.zoneHours == NO_ZONE ? 0 : m.info.zoneHours;
}

bool HasZone(const TMarketData& m) {
    return m.info.zoneHours != NO_ZONE;
}

TimeKey KeyOf(int minuteOfDay) {
    // Keys compare unsigned: a minute pushed before midnight by a zone shift sorts after every other.
    int h = minuteOfDay >= 0 ? minuteOfDay / 60 : -((59 - minuteOfDay) / 60);
    int mi = minuteOfDay - h * 60;
    return {static_cast<uint32_t>(mi), static_cast<uint32_t>(h)};
}

int TimeValue(int minuteOfDay) {
    return minuteOfDay / 60 * 100 + minuteOfDay % 60 * 100 / 60;
}

} // namespace

int FindTimeKey(const TimeKey* keys, int count, uint32_t minute, uint32_t hour) {
    if (!keys || count <= 0) return -1;
    const TimeKey k{minute, hour};
    int lo = 0, hi = count - 1;
    if (k < keys[lo] || keys[hi] < k) return -1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        if (keys[mid] == k) return mid;
        if (keys[mid] < k)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

int TimeKeyInsertPos(const TimeKey* keys, int count, uint32_t minute, uint32_t hour) {
    if (!keys || count <= 0) return 0;
    const TimeKey k{minute, hour};
    return static_cast<int>(std::lower_bound(keys, keys + count, k) - keys);
}

int ClassSlotMinutes(const TMarketData& market, int classIndex, int* minutes) {
    const int total = market.ClassTotalMinutes(classIndex);
    if (total <= 0 || !minutes) return 0;
    const int slots = std::min(total + 1, kDayRecords);
    int p = market.IndexToMinute(0, classIndex);
    for (int k = 0; k < slots; ++k) {
        const int base = market.IndexToMinute(k, classIndex);
        const int m = k == slots - 1 ? base + 1 : base;
        minutes[k] = p + 1 < m ? p + 1 : m;
        p = base;
    }
    return slots;
}

_TickData::_TickData() = default;
_TickData::~_TickData() = default;

bool _TickData::EnsureRecordBuffer(GuardedBuffer<TRENDPOINT>& buffer) {
    if (buffer.Reserve(kDayRecords)) return true;
    ReportChartModelError(kNoMemory, "错误");
    return false;
}

bool _TickData::SetTrend(const TRENDPOINT* rec, int count, const VIEW_ATTR_15& attr) {
    recordCount = 0;
    if (!EnsureRecordBuffer(records)) return false;
    if (rec && count > 0) {
        count = std::min(count, kDayRecords);
        ToPerMinuteVolume(attr.stock, rec, count, records.Get());
        recordCount = count;
        stock = attr.stock;
    }
    return true;
}

bool _TickData::SetOverlayTrend(const TRENDPOINT* rec, int count, STKPTR overlay, int slot) {
    if (slot < 0 || slot >= kMaxOverlays) return false;
    OverlaySeries& o = overlayRecords[slot];
    o.count = 0;
    if (!EnsureRecordBuffer(o.records)) return false;
    if (rec && count > 0) {
        count = std::min(count, kDayRecords);
        ToPerMinuteVolume(overlay, rec, count, o.records.Get());
        o.count = count;
        hasOverlays = 1;
        overlayCount = slot + 1;
        overlayStocks[slot] = overlay;
    }
    return true;
}

bool _TickData::SetRawTrend(const TRENDPOINT* rec, int count, const VIEW_ATTR_15& attr) {
    if (const STKINFO* info = attr.stock.GetInfo()) {
        decimals = info->decimals;
        priceDivisor = info->divisor;
        if (const TMarketData* m = MarketOf(attr.stock))
            timeKeyCount = static_cast<uint32_t>(m->ClassTotalMinutes(info->classIndex) + 1);
    }
    if (!EnsureRecordBuffer(records)) return false;
    for (OverlaySeries& o : overlayRecords) {
        if (!EnsureRecordBuffer(o.records)) return false;
        o.count = 0;
    }
    recordCount = 0;
    if (rec && count > 0) {
        count = std::min(count, kDayRecords);
        std::memmove(static_cast<void*>(records.Get()), rec, sizeof(TRENDPOINT) * static_cast<size_t>(count));
        recordCount = count;
    }
    return true;
}

void _TickData::SetMargins(int left, int right, int top, int width, int bottom) {
    leftMargin = left;
    rightMargin = right;
    topMargin = top;
    labelWidth = width;
    bottomMargin = bottom;
}

TRENDPOINT* _TickData::GetOverlayRecords(int i) const {
    return i >= 0 && i < kMaxOverlays ? overlayRecords[i].records.Get() : nullptr;
}

void _TickData::SetOverlayRecordCount(int i, int n) {
    if (i >= 0 && i < kMaxOverlays) overlayRecords[i].count = n;
}

int _TickData::GetOverlayRecordCount(int i) const {
    if (i < 0 || i >= overlayCount || i >= kMaxOverlays || !overlayPoints[i]) return 0;
    return overlayRecords[i].count;
}

bool _TickData::HasOverlayBuffer(int i) const {
    return i >= 0 && i < kMaxOverlays && static_cast<bool>(overlayRecords[i].records);
}

const TrendPoint* _TickData::GetOverlayPoints(int i) const {
    return i >= 0 && i < overlayCount && i < kMaxOverlays ? overlayPoints[i].Get() : nullptr;
}

void _TickData::FillOpenInterestGaps() {
    TRENDPOINT* r = records.Get();
    if (!r) return;
    for (int i = std::min(recordCount, kDayRecords) - 2; i >= 0; --i)
        if (r[i].openInterest == 0) r[i].openInterest = r[i + 1].openInterest;
}

// ---- measures

int32_t _TickData::ExtremePrice(int32_t base, bool highest) const {
    auto pick = [highest](auto a, auto b) { return highest ? std::max(a, b) : std::min(a, b); };
    const TRENDPOINT* r = records.Get();
    const int n = std::min(recordCount, kDayRecords);
    if (!r || n <= 0) return 0;
    int32_t m = r[0].price;
    for (int i = 1; i < n; ++i) {
        m = pick(m, r[i].price);
        if (base != 0) m = pick(m, static_cast<int32_t>((r[i].carry32 * 0.0001 + 1) * base));
    }
    const double d = priceDivisor ? priceDivisor : 1;
    double v = m / d;
    if (hasOverlays) {
        for (int i = 0; i < overlayCount && i < kMaxOverlays; ++i) {
            const TRENDPOINT* o = overlayRecords[i].records.Get();
            const STKINFO* info = overlayStocks[i].GetInfo();
            if (!o || !info || overlayRecords[i].count <= 0) continue;
            int32_t om = o[0].price;
            for (int k = 1; k < std::min(overlayRecords[i].count, kDayRecords); ++k)
                om = pick(om, o[k].price);
            v = pick(v, om / static_cast<double>(info->divisor ? info->divisor : 1));
        }
    }
    return static_cast<int32_t>(d * v);
}

int32_t _TickData::GetMaxPrice(int32_t base) const {
    return ExtremePrice(base, true);
}

int32_t _TickData::GetMinPrice(int32_t base) const {
    return ExtremePrice(base, false);
}

double _TickData::GetMaxVolume() const {
    const TRENDPOINT* r = records.Get();
    double m = 0;
    for (int i = 0; r && i < std::min(recordCount, kDayRecords); ++i)
        m = std::max(m, double{r[i].volume});
    return m;
}

uint32_t _TickData::GetMaxOpenInterest() const {
    const TRENDPOINT* r = records.Get();
    const int n = std::min(recordCount, kDayRecords);
    if (!r || n <= 0) return 0;
    uint32_t m = r[0].openInterest;
    for (int i = 1; i < n; ++i)
        m = std::max(m, uint32_t{r[i].openInterest});
    return m;
}

uint32_t _TickData::GetMinOpenInterest() const {
    const TRENDPOINT* r = records.Get();
    const int n = std::min(recordCount, kDayRecords);
    if (!r || n <= 0) return 0;
    uint32_t m = r[0].openInterest;
    for (int i = 1; i < n; ++i)
        m = std::min(m, uint32_t{r[i].openInterest});
    return m;
}

// ---- coordinates

int _TickData::PriceToY(double p) const {
    const int n = priceRowCount;
    if (n <= 0) return 0;
    const ChartRow* r = priceRows;
    for (int i = 0; i + 1 < n; ++i) {
        if (!(r[i + 1].value <= p && p <= r[i].value)) continue;
        const int dy = r[i + 1].y1 - r[i].y1;
        const double dv = r[i].value - r[i + 1].value;
        int c = dv == 0 ? 0 : static_cast<int>(dy * (p - r[i + 1].value) / dv);
        if (i == 0 && c == dy) c = dy - 1;
        if (i == n - 2 && c == 0) c = 2;
        return r[i + 1].y1 - c;
    }
    if (p > r[0].value) return r[0].y1 + 1;
    return r[n - 1].y1 - 2;
}

int _TickData::OpenInterestToY(uint32_t v) const {
    const int n = volumeRowCount;
    if (n <= 0) return 0;
    const ChartRow* r = volumeRows;
    for (int i = 0; i + 1 < n; ++i) {
        const uint32_t hi = r[i].openInterest, lo = r[i + 1].openInterest;
        if (!(lo <= v && v <= hi)) continue;
        const int64_t dy = r[i + 1].y1 - r[i].y1;
        int64_t c = hi == lo ? 0 : static_cast<int64_t>(v - lo) * dy / static_cast<int64_t>(hi - lo);
        if (i == 0 && c == dy) c -= 1;
        return r[i + 1].y1 - static_cast<int>(c);
    }
    return r[n - 1].y1;
}

double _TickData::PriceAtY(int y) const {
    return RowValueAtY(priceRows, priceRowCount, y, false);
}

double _TickData::VolumeAtY(int y) const {
    return RowValueAtY(volumeRows, volumeRowCount, y, true);
}

int _TickData::FindIndexOverlay(const VIEW_ATTR_15& attr) const {
    const TMarketData* m = MarketOf(attr.stock);
    if (!m || (m->marketCode != 2300 && m->marketCode != 21004) || attr.stock.cls != 0) return -1;
    const STKINFO* index = FindCsi300Index();
    if (!index) return -1;
    for (int i = 0; i < overlayCount && i < kMaxOverlays; ++i)
        if (overlayStocks[i].market == index->marketIndex && overlayStocks[i].index == index->securityIndex)
            return i;
    return -1;
}

void _TickData::GetVolumeBand(int* top, int* bottom) const {
    const bool none = priceRatio > 0.9f;
    if (top) *top = none ? -1 : volumeRect.top + topMargin;
    if (bottom) *bottom = none ? -1 : volumeRect.bottom - bottomMargin;
}

RECT _TickData::GetVolumePlotRect() const {
    RECT r = volumeRect;
    r.bottom -= bottomMargin;
    return r;
}

// ---- layout

void _TickData::ClearGeometry() {
    std::memset(priceRows, 0, sizeof(priceRows));
    std::memset(volumeRows, 0, sizeof(volumeRows));
    std::memset(timeLines, 0, sizeof(timeLines));
    std::memset(timeLabels, 0, sizeof(timeLabels));
    points.Zero();
    for (auto& o : overlayPoints)
        o.Zero();
    volumePoints.Zero();
    averagePoints.Zero();
    breadthPoints.Zero();
    openInterestPoints.Zero();
    timeLabelCount = priceRowCount = volumeRowCount = timeLineCount = 0;
}

bool _TickData::Layout(const VIEW_ATTR_15& attr, float ratio, int halfRows) {
    priceRatio = ratio;
    if (records)
        std::snprintf(dateText, sizeof(dateText), "%02d/%02d", tradeDate.month % 100, tradeDate.day % 100);
    ClearGeometry();
    const int t0 = topMargin, b0 = bottomMargin;
    priceRect = {rect.left, rect.top, rect.right,
                 static_cast<int32_t>(rect.top + (rect.Height() - 2 * t0 - b0) * ratio + 2 * t0)};
    volumeRect = {rect.left, priceRect.bottom, rect.right, rect.bottom};
    if (ratio > 0.9f) {
        bool ok = BuildPriceChart(attr, halfRows);
        BuildVolumeChart(attr);
        return ok;
    }
    if (priceRect.Height() > 2 * t0 + 1 && volumeRect.Height() > t0 + b0 + 1) {
        bool ok = BuildPriceChart(attr, halfRows);
        BuildVolumeChart(attr);
        return ok;
    }
    bool ok;
    if (priceRect.Height() <= 2 * t0 + 1) {
        priceRect = {rect.left, rect.top, rect.right, priceRect.bottom};
        if (volumeRect.Height() > 3 * t0 + b0 + 1) priceRect.bottom = 3 * t0 + 1;
        volumeRect.top = priceRect.bottom;
        if (priceRect.Height() <= 2 * t0 + 1) topMargin = 0;
        if (t0 + b0 + 1 >= volumeRect.Height()) bottomMargin = 0;
        ok = BuildPriceChart(attr, halfRows);
        if (volumeRect.Height() > t0 + b0 + 1) topMargin = t0;
        BuildVolumeChart(attr);
    } else {
        volumeRect = {rect.left, volumeRect.top, rect.right, rect.bottom};
        if (priceRect.Height() > 4 * t0 + 1) {
            volumeRect.top = rect.bottom - (2 * t0 + b0 + 1);
        } else {
            volumeRect.top = rect.bottom - (t0 + b0 + 1);
            bottomMargin = 0;
        }
        priceRect.bottom = volumeRect.top;
        if (priceRect.Height() <= 2 * t0 + 1) topMargin = 0;
        ok = BuildPriceChart(attr, halfRows);
        if (t0 + b0 + 1 >= volumeRect.Height()) topMargin = 0;
        BuildVolumeChart(attr);
    }
    if (2 * t0 + 1 >= priceRect.Height()) {
        captions[0].x = captions[0].y = -16;
        captions[1].x = captions[1].y = -16;
    }
    if (t0 + b0 + 1 >= volumeRect.Height()) captions[2].x = captions[2].y = -16;
    return ok;
}

int _TickData::SlotX(int position, int slots) const {
    const int plot = priceRect.Width() - leftMargin - rightMargin;
    const int span = slots > 1 ? slots - 1 : 1;
    return static_cast<int>(static_cast<int64_t>(position) * plot / span) + priceRect.left + leftMargin;
}

int _TickData::ClampX(int x) const {
    const int edge = priceRect.right - rightMargin;
    return x >= edge ? edge - 1 : x;
}

bool _TickData::BuildPriceChart(const VIEW_ATTR_15& attr, int halfRows) {
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* md = MarketOf(attr.stock);
    if (!info || !md) return false;
    decimals = info->decimals;
    priceDivisor = info->divisor;
    if (!points.Reserve(kDayPoints)) {
        ReportChartModelError(kNoMemory, "错误");
        return false;
    }
    for (auto& o : overlayPoints) {
        if (!o.Reserve(kDayPoints)) {
            ReportChartModelError(kNoMemory, "错误");
            return false;
        }
    }
    int slotMinutes[kDayRecords];
    int slots = ClassSlotMinutes(*md, info->classIndex, slotMinutes);
    if (slots <= 0) {
        slotMinutes[0] = md->info.openMinute;
        slots = 1;
    }
    const int n = std::min(std::max(recordCount, 0), kDayRecords);
    hoursShifted = 0;
    if (hasOverlays) {
        if (!BuildTimeKeys(attr, slotMinutes, slots)) return false;
    } else {
        timeKeyCount = static_cast<uint32_t>(slots);
        for (int k = 0; k < n; ++k)
            mainMinutes_[k] = slotMinutes[std::min(k, slots - 1)];
        mainMinuteCount_ = n;
    }

    priceTopLine[0] = priceRect.left - 1;
    priceTopLine[1] = priceTopLine[3] = priceRect.top + topMargin;
    priceTopLine[2] = priceRect.right + 1;
    priceBottomLine[0] = priceRect.left - 1;
    priceBottomLine[1] = priceBottomLine[3] = priceRect.bottom;
    priceBottomLine[2] = priceRect.right + 1;
    separatorY = priceRatio > 0.9f ? -10 : priceRect.bottom;
    captions[0].x = rect.left + 2;
    captions[0].y = rect.top + 2;
    captions[1].x = priceRect.left + leftMargin + 2;
    captions[1].y = rect.top + topMargin + 4;

    BuildPriceRows(attr, halfRows);
    BuildTimeLines(attr, slotMinutes, slots);
    ThinTimeLabels();

    int f = PriceUnitFactor(attr);
    if (f <= 0) f = 1;
    const int axisSlots = hasOverlays ? static_cast<int>(timeKeyCount) : slots;
    TrendPoint* pts = points.Get();
    const TRENDPOINT* rec = records.Get();
    for (int k = 0; rec && k < n && k < kDayPoints; ++k) {
        TrendPoint& p = pts[k];
        const int m = mainMinutes_[k];
        const TimeKey key = KeyOf(m);
        int pos = std::min(k, slots - 1);
        if (hasOverlays)
            pos = std::max(0,
                           FindTimeKey(timeKeys.Get(), static_cast<int>(timeKeyCount), key.minute, key.hour));
        p.x = ClampX(SlotX(pos, axisSlots));
        p.y = PriceToY(static_cast<double>((rec[k].price + f * 5 / 10) / f));
        p.price = priceDivisor ? static_cast<float>(rec[k].price) / priceDivisor : 0.0f;
        p.hour = static_cast<int32_t>(key.hour);
        p.minute = static_cast<int32_t>(key.minute);
        p.rawPrice = rec[k].price;
        p.volume = rec[k].volume;
        p.openInterest = rec[k].openInterest;
        p.amount = rec[k].amount;
    }

    if (hasOverlays) {
        for (int i = 0; i < overlayCount && i < kMaxOverlays; ++i) {
            const TRENDPOINT* o = overlayRecords[i].records.Get();
            const STKINFO* oinfo = overlayStocks[i].GetInfo();
            TrendPoint* op = overlayPoints[i].Get();
            if (!o || !oinfo || !op) continue;
            const double od = oinfo->divisor ? oinfo->divisor : 1;
            for (int k = 0; k < std::min(overlayRecords[i].count, kDayPoints); ++k) {
                TrendPoint& p = op[k];
                const double inMain = o[k].price / od * priceDivisor;
                p.y = PriceToY((inMain + f * 5 * 0.1) / f);
                int pos = FindTimeKey(timeKeys.Get(), static_cast<int>(timeKeyCount),
                                      static_cast<uint32_t>(p.minute), static_cast<uint32_t>(p.hour));
                p.x = ClampX(SlotX(std::max(pos, 0), axisSlots));
                p.price = static_cast<float>(o[k].price / od);
                p.rawPrice = static_cast<int32_t>(
                    (static_cast<uint32_t>(o[k].price) / static_cast<uint32_t>(od)) * priceDivisor);
                p.volume = o[k].volume;
                p.openInterest = o[k].openInterest;
                p.amount = o[k].amount;
            }
        }
    }
    BuildAverageAndBreadth(attr);
    return true;
}

bool _TickData::BuildTimeKeys(const VIEW_ATTR_15& attr, const int* mainSlots, int mainCount) {
    const TMarketData* md = MarketOf(attr.stock);
    if (!md) return false;
    if (!timeKeys.Reserve(static_cast<size_t>(mainCount))) {
        timeKeyCount = 0;
        ReportChartModelError("内存不足，图形无法显示。  ", "错误");
        return false;
    }
    hoursShifted = 0;
    bool night = md->HasNightSession();
    if (!night) {
        for (int i = 0; i < overlayCount && i < kMaxOverlays; ++i) {
            const TMarketData* om = MarketOf(overlayStocks[i]);
            if (om && overlayStocks[i].GetInfo() && om->HasNightSession()) {
                night = true;
                hoursShifted = -1;
                break;
            }
        }
    }
    const int mainShift = night && !md->HasNightSession() ? 1440 : 0;
    TimeKey* keys = timeKeys.Get();
    for (int k = 0; k < mainCount; ++k)
        keys[k] = KeyOf(mainSlots[k] + mainShift);
    timeKeyCount = static_cast<uint32_t>(mainCount);
    const int n = std::min(std::max(recordCount, 0), kDayRecords);
    for (int k = 0; k < n; ++k)
        mainMinutes_[k] = mainSlots[std::min(k, mainCount - 1)] + mainShift;
    mainMinuteCount_ = n;

    int ovSlots[kDayRecords];
    for (int i = 0; i < overlayCount && i < kMaxOverlays; ++i) {
        const STKINFO* oinfo = overlayStocks[i].GetInfo();
        const TMarketData* om = MarketOf(overlayStocks[i]);
        if (!oinfo || !om) continue;
        const int count = ClassSlotMinutes(*om, oinfo->classIndex, ovSlots);
        if (count <= 0) continue;
        const int zoneShift = HasZone(*om) && HasZone(*md) ? (MarketZone(*om) - MarketZone(*md)) * 60 : 0;
        const int shift = (night && !om->HasNightSession() ? 1440 : 0) - zoneShift;
        if (TrendPoint* op = overlayPoints[i].Get()) {
            for (int k = 0; k < std::min(overlayRecords[i].count, kDayPoints); ++k) {
                const TimeKey t = KeyOf(ovSlots[std::min(k, count - 1)] + shift);
                op[k].hour = static_cast<int32_t>(t.hour);
                op[k].minute = static_cast<int32_t>(t.minute);
            }
        }
        for (int s = 0; s < count; ++s) {
            const TimeKey t = KeyOf(ovSlots[s] + shift);
            keys = timeKeys.Get();
            const int pos = TimeKeyInsertPos(keys, static_cast<int>(timeKeyCount), t.minute, t.hour);
            if (pos < static_cast<int>(timeKeyCount) && keys[pos] == t) continue;
            // Only a key that would lengthen the axis past one day fails the merge.
            if (pos > 1440 || timeKeyCount > 1440) {
                if (owner) owner->OverlayAxisTooLong();
                return false;
            }
            if (timeKeyCount >= timeKeys.Capacity()) {
                GuardedBuffer<TimeKey> grown;
                if (!grown.Allocate(std::max<size_t>(timeKeys.Capacity() * 2, 16))) {
                    timeKeyCount = 0;
                    ReportChartModelError("内存不足，图形无法显示。  ", "错误");
                    return false;
                }
                std::memcpy(static_cast<void*>(grown.Get()), timeKeys.Get(), sizeof(TimeKey) * timeKeyCount);
                timeKeys.Swap(grown);
                keys = timeKeys.Get();
            }
            std::memmove(static_cast<void*>(keys + pos + 1), keys + pos,
                         sizeof(TimeKey) * (timeKeyCount - pos));
            keys[pos] = t;
            ++timeKeyCount;
        }
    }
    return true;
}

void _TickData::BuildPriceRows(const VIEW_ATTR_15& attr, int h) {
    const int H = priceRect.Height() - 2 * topMargin;
    int n = h > 0 ? 2 * h + 1 : std::max(3, 2 * (H / 60) + 1);
    if (n > kAxisRows) n = kAxisRows - ((kAxisRows % 2) ? 0 : 1);
    const int K = n / 2;
    int f = PriceUnitFactor(attr);
    if (f <= 0) f = 1;
    const int64_t R = refPrice, U = axisHigh, L = axisLow;
    const int S = axisStep;
    const int64_t rf = R / f;
    for (int k = 0; k < n; ++k) {
        ChartRow& row = priceRows[k];
        row.x1 = priceRect.left + leftMargin;
        row.x2 = priceRect.right - rightMargin;
        row.y1 = row.y2 =
            priceRect.top + 2 * topMargin + static_cast<int>(static_cast<int64_t>(k) * H / (n - 1));
        double v;
        if (k == K) {
            row.kind = 2;
            v = static_cast<double>(rf);
        } else if (k > K) {
            row.kind = 3;
            v = S == 0 ? static_cast<double>(R) / f - std::trunc(static_cast<double>(R - L) * (k - K) / K / f)
                       : static_cast<double>(rf - static_cast<int64_t>(k - K) * S);
        } else {
            row.kind = 1;
            v = S == 0 ? (R + std::trunc(static_cast<double>(U - R) * (K - k) / K)) / f
                       : static_cast<double>(R) / f + static_cast<double>(S) * (K - k);
        }
        row.value = static_cast<float>(v);
        row.percent = (R == 0 || rf == 0) ? 0.0f : static_cast<float>((v - rf) * 100.0 / rf);
        row.visible = 1;
    }
    priceRowCount = n;
    if (n >= 2 && priceRows[1].y1 - priceRows[0].y1 < 18)
        for (int k = 0; k < n; ++k)
            priceRows[k].visible = 0;
}

void _TickData::BuildTimeLines(const VIEW_ATTR_15& attr, const int* slotMinutes, int slots) {
    struct Line {
        int position;
        int minuteOfDay;
    };
    Line lines[kTimeLines];
    int count = 0;
    auto add = [&](int position, int minuteOfDay) {
        if (count >= kTimeLines) return;
        if (count > 0 && lines[count - 1].position == position) return;
        lines[count++] = {position, minuteOfDay};
    };
    int axisSlots = slots;
    const TMarketData* md = MarketOf(attr.stock);
    const STKINFO* info = attr.stock.GetInfo();
    if (hasOverlays) {
        axisSlots = static_cast<int>(timeKeyCount);
        const TimeKey* keys = timeKeys.Get();
        for (int j = 0; j < axisSlots; ++j) {
            if (keys[j].minute == 0 || keys[j].minute == 30 || j == 0 || j == axisSlots - 1)
                add(j, static_cast<int>(keys[j].hour * 60 + keys[j].minute));
        }
    } else if (md && info) {
        for (int k = 0; k < slots; ++k) {
            const int m = md->IndexToMinute(k, info->classIndex);
            int time, position;
            if (k == 0) {
                time = m;
                position = 0;
            } else if (k == slots - 2) {
                time = m;
                position = k;
            } else if (k == slots - 1) {
                time = m + 1;
                position = k;
            } else {
                time = m + 1;
                position = k + 1;
            }
            if (k == 0 || k == slots - 1 || time % 30 == 0) add(position, time);
        }
    }
    (void)slotMinutes;
    for (int j = 0; j < count; ++j) {
        TimeLine& l = timeLines[j];
        l.x1 = l.x2 = SlotX(lines[j].position, axisSlots);
        l.y1 = (j == 0 && (dayPosition == 1 || dayPosition == 2)) ? priceRect.top + topMargin
                                                                  : priceRect.top + 2 * topMargin;
        l.y2 = priceRect.bottom;
        l.timeValue = TimeValue(lines[j].minuteOfDay);
        int hour = lines[j].minuteOfDay / 60;
        const int minute = lines[j].minuteOfDay % 60;
        if (hour >= 24) hour -= 24;
        hour = ReferMgr().ExchangeToReferHour(attr.stock.market, hour);
        TimeLabel& t = timeLabels[j];
        std::snprintf(t.text, sizeof(t.text), "%02d:%02d", ((hour % 24) + 24) % 24, minute);
        t.x = l.x1 - labelWidth / 2;
        t.y = volumeRect.bottom - bottomMargin + 2;
        t.minute = minute;
    }
    timeLineCount = count;
    timeLabelCount = count;
    if (count > 0) {
        if (dayPosition == 1 || dayPosition == 3) timeLines[count - 1].y1 = priceRect.top + topMargin;
        timeLines[0].x1 -= 1;
        timeLines[0].x2 -= 1;
        timeLabels[0].x -= 1;
    }
}

void _TickData::ThinTimeLabels() {
    const int count = timeLabelCount;
    if (count <= 0) return;
    int step = 1;
    for (; step < count; ++step) {
        bool fits = true;
        for (int j = step; j < count && fits; j += step)
            fits = timeLines[j].x1 - timeLines[j - step].x1 >= labelWidth + 5;
        if (fits) break;
    }
    if (step != 1 && step < count && timeLabels[step].minute != timeLabels[0].minute) ++step;
    for (int k = 0; k < count; ++k)
        timeLabels[k].visible = k % step == 0 ? 1 : 0;
}

void _TickData::BuildAverageAndBreadth(const VIEW_ATTR_15& attr) {
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* md = MarketOf(attr.stock);
    if (!info || !md) return;
    if (!averagePoints.Reserve(kDayPoints)) {
        ReportChartModelError(kNoMemory, "错误");
        return;
    }
    if (!breadthPoints.Reserve(kDayPoints + 1)) {
        ReportChartModelError("内存不足, 图形无法显示。", "错误");
        return;
    }
    const int classCode = md->ClassCode(info->classIndex);
    const bool mainIndex = IsMainIndex(attr.stock.market, info->code);
    const int n = std::min(std::max(recordCount, 0), kDayPoints);
    if (classCode == 205 || (classCode == 10 && !mainIndex) || md->IsClass211(info->classIndex) || n == 0) {
        averagePoints.Free();
        breadthPoints.Free();
        return;
    }
    int f = PriceUnitFactor(attr);
    if (f <= 0) f = 1;
    const double D = info->divisor ? info->divisor : 1;
    const TRENDPOINT* rec = records.Get();
    const TrendPoint* pts = points.Get();
    TrendPoint* avg = averagePoints.Get();
    TrendPoint* br = breadthPoints.Get();
    const double R = refPrice, U = axisHigh, L = axisLow;
    auto breadthValue = [&](const TRENDPOINT& r) {
        return R + (static_cast<int>(static_cast<uint16_t>(r.carry34)) -
                    static_cast<int>(static_cast<uint16_t>(r.carry36))) *
                       (U - L) / 300.0;
    };
    if (mainIndex) {
        double B = 0;
        if (const STKQUOTE* q = attr.stock.GetQuote()) B = QuotePrice(q->prevClose);
        if (isHistory && historyRefPrice != 0) B = historyRefPrice;
        for (int k = 0; k < n; ++k) {
            const double value = (1 + rec[k].carry32 / 10000.0) * B;
            avg[k].y = PriceToY(value / f);
            avg[k].x = pts[k].x;
            avg[k].price = static_cast<float>(value);
            const double b = breadthValue(rec[k]);
            br[k + 1].y = PriceToY(b / f);
            br[k + 1].x = pts[k].x;
            br[k + 1].price = static_cast<float>(b);
        }
        br[0].y = PriceToY(static_cast<double>(static_cast<int64_t>(R) / f));
        return;
    }
    const int indexSlot = FindIndexOverlay(attr);
    if (indexSlot >= 0) {
        const TRENDPOINT* o = overlayRecords[indexSlot].records.Get();
        const TrendPoint* op = overlayPoints[indexSlot].Get();
        for (int k = 0; o && op && k < std::min(overlayRecords[indexSlot].count, kDayPoints); ++k) {
            const double b = breadthValue(o[k]);
            br[k + 1].y = PriceToY(b / f);
            br[k + 1].x = op[k].x;
            br[k + 1].price = static_cast<float>(b);
        }
        br[0].y = PriceToY(static_cast<double>(static_cast<int64_t>(R) / f));
    }
    const bool serverFirst = GetAvgCalcMenu().serverFirst;
    const int mode = serverFirst ? 0 : GetAvgCalcMode(*md);
    const double mult = info->multiplier ? info->multiplier : 1;
    double sum = 0, count = 0;
    for (int k = 0; k < n; ++k) {
        double value;
        if (serverFirst) {
            value = rec[k].average;
        } else {
            if (mode == 1) {
                sum += rec[k].amount;
                count += rec[k].volume;
            } else if (mode == 2) {
                sum += rec[k].price * rec[k].volume * mult / D;
                count += rec[k].volume;
            } else {
                sum += rec[k].price * mult / D;
                count += 1;
            }
            value = count > 0 ? D * sum / (mult * count) : rec[k].price;
        }
        avg[k].y = PriceToY(value / f);
        avg[k].x = pts[k].x;
        avg[k].price = static_cast<float>(value);
    }
}

bool _TickData::BuildVolumeChart(const VIEW_ATTR_15& attr) {
    const int H = volumeRect.Height() - topMargin - bottomMargin;
    volumeRowCount = 0;
    if (H <= 0) return true;
    captions[2].x = priceRect.left + leftMargin + 2;
    captions[2].y = volumeRect.top + 4;
    int n = std::max(2, 2 * (H / 60));
    if (n > kAxisRows - 1) n = kAxisRows - 1;
    const double V = volumeScaleMax;
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* md = MarketOf(attr.stock);
    const bool withOi = md && info && (md->info.marketType == 1 || md->info.marketType == 5) &&
                        !md->IsIndexClass(info->classIndex);
    const int q = (attr.propertyFlags & PROP_OI_FULL_HEIGHT) ? n : n / 2;
    for (int i = 0; i <= n; ++i) {
        ChartRow& r = volumeRows[i];
        r.x1 = volumeRect.left + leftMargin;
        r.x2 = volumeRect.right - rightMargin;
        r.y1 = r.y2 = volumeRect.top + topMargin + H * i / n;
        r.percent = static_cast<float>(100 - (100.0 / n) * i);
        r.value = static_cast<float>(V == 0 ? n - i : V - i * (V / n));
        if (i == n) {
            r.x1 = priceRect.left;
            r.x2 = priceRect.right;
        }
        if (withOi && q > 0 && i <= q)
            r.openInterest =
                oiScaleMin + static_cast<uint32_t>(static_cast<uint64_t>(oiScaleMax - oiScaleMin) *
                                                   static_cast<uint64_t>(q - i) / static_cast<uint64_t>(q));
        r.visible = 1;
    }
    volumeRowCount = n + 1;
    if (volumeRows[1].y1 - volumeRows[0].y1 < 18)
        for (int i = 0; i <= n; ++i)
            volumeRows[i].visible = 0;

    const int count = std::min(std::max(recordCount, 0), kDayPoints);
    const TRENDPOINT* rec = records.Get();
    const TrendPoint* pts = points.Get();
    if (!rec || !pts) return true;
    if (!volumePoints.Reserve(kDayPoints)) {
        ReportChartModelError(kNoMemory, "错误");
        return false;
    }
    const double scale = (V == 0 || H - 2 <= 0) ? 0 : (H - 2) / V;
    TrendPoint* vp = volumePoints.Get();
    for (int k = 0; k < count; ++k) {
        vp[k].y = static_cast<int>(volumeRect.bottom - bottomMargin - rec[k].volume * scale);
        vp[k].x = pts[k].x;
    }
    if (!withOi) return true;
    if (!openInterestPoints.Reserve(kDayPoints)) {
        ReportChartModelError(kNoMemory, "错误");
        return false;
    }
    TrendPoint* op = openInterestPoints.Get();
    const int edge = volumeRect.right - rightMargin;
    for (int k = 0; k < count; ++k) {
        op[k].y = OpenInterestToY(rec[k].openInterest);
        op[k].x = pts[k].x >= edge ? edge - 1 : pts[k].x;
    }
    return true;
}
