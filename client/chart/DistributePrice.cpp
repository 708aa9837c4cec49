// The day's volume per traded price and per trade nature.
#include "chart/DistributePrice.h"

#include "chart/TrendSupport.h"
#include "marketdata/MarketData.h"
#include "views/ViewRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// counter = trunc(counter + amount); an amount that would take it below 0 leaves 0.
void AddTo(uint64_t& counter, double amount) {
    // The fraction is cut at each addition: a counter of 10 plus 1.5 becomes 11.
    const double v = static_cast<double>(counter) + amount;
    counter = v > 0 ? static_cast<uint64_t>(v) : 0;
}

} // namespace

// Copies the day's trades into the model's own buffer, as Build later overwrites their open
// interest. A null pointer or negative count is taken as no trades; false means the buffer could
// not be allocated.
bool CDistributePrice::SetTicks(const TICK* records, int count, const VIEW_ATTR_15& attr) {
    if (count < 0 || !records) count = 0;
    if (const STKINFO* info = attr.stock.GetInfo()) {
        decimals = info->decimals;
        priceDivisor = static_cast<float>(info->divisor);
    }
    if (built_.market != attr.stock.market || built_.index != attr.stock.index) {
        // Nothing of another security's day may show while this one's is being read.
        bars.clear();
        maxBarVolume = totalVolume = 0;
        std::memset(natureVolumes, 0, sizeof(natureVolumes));
        std::memset(natureParts, 0, sizeof(natureParts));
        built_ = attr.stock;
    }
    // A buffer that is too small is released and allocated anew with a third to spare, at least
    // 120 records: 1000 trades get room for 1330, so a growing day does not reallocate at each
    // call.
    if (ticks && ticks.Capacity() < static_cast<size_t>(count)) ticks.Free();
    if (!ticks && !ticks.Allocate(static_cast<size_t>(std::max(count * 133 / 100, 120)))) {
        tickCount = 0;
        ReportChartModelError("内存不足，图形无法显示。", "错误");
        return false;
    }
    if (count > 0)
        std::memcpy(static_cast<void*>(ticks.Get()), records, sizeof(TICK) * static_cast<size_t>(count));
    tickCount = count;
    return true;
}

// Turns each trade's open interest from a level into the change since the trade before. It works
// backwards because each step needs its predecessor's level untouched. With 100 at the previous
// close, levels 105 and 103 become +5 and -2. It may run once per copy, so SetTicks must come
// before each Build.
void CDistributePrice::ToOpenInterestChange(STKPTR stock) {
    TICK* t = ticks.Get();
    if (!t || tickCount <= 0) return;
    for (int n = tickCount - 1; n >= 1; --n)
        t[n].openInterest -= t[n - 1].openInterest;
    const STKQUOTE* q = stock.GetQuote();
    t[0].openInterest -= q ? q->prevOpenInterest : 0;
}

// Adds the trade to its price's bar, making the bar if needed, and returns the volume for the
// day's total. The search goes up from the lowest price and stops at the first higher one: with
// bars 105 and 103, a trade at 104 stops at 105 and goes in behind it.
uint64_t CDistributePrice::AddTick(const TICK& tick, int32_t refPrice) {
    const double v = tick.volume;
    auto fill = [&](PriceBar& b) {
        if (tick.side == 1) {
            AddTo(b.buyVolume, v);
        } else if (tick.side == 2) {
            AddTo(b.sellVolume, v);
        } else {
            AddTo(b.buyVolume, v * 0.5);
            AddTo(b.sellVolume, v * 0.5);
        }
    };
    int i = static_cast<int>(bars.size()) - 1;
    for (; i >= 0; --i) {
        if (bars[i].price == tick.price) {
            fill(bars[i]);
            return v > 0 ? static_cast<uint64_t>(v) : 0;
        }
        if (bars[i].price > tick.price) break;
    }
    PriceBar b{tick.price, 0, 0, 0};
    b.kind = tick.price > refPrice ? 1 : tick.price == refPrice ? 2 : 3;
    fill(b);
    // If no higher price was met, i is -1 and the bar becomes the first, which keeps the highest
    // price on top.
    bars.insert(bars.begin() + (i + 1), b);
    return v > 0 ? static_cast<uint64_t>(v) : 0;
}

// Names a trade by comparing its open interest change with its volume, both in whole units. With
// unit 1 and volume 10, a change of 0 is turnover, +10 both sides opening and -10 both sides
// closing. A change of +4 on an active buy counts 10 as long opening and 6, the volume beyond the
// change, in natureParts[0].
void CDistributePrice::Classify(const TICK& tick, uint32_t unit) {
    const double v = tick.volume;
    const int32_t d = static_cast<int32_t>(tick.openInterest);
    const int64_t g = d / static_cast<int64_t>(unit);
    const int64_t m = static_cast<int64_t>(v / unit);
    const uint8_t side = tick.side;
    auto bySide = [&](int buyIndex, int sellIndex, double amount) {
        if (side == 1) {
            AddTo(natureVolumes[buyIndex], amount);
        } else if (side == 2) {
            AddTo(natureVolumes[sellIndex], amount);
        } else {
            AddTo(natureVolumes[buyIndex], amount * 0.5);
            AddTo(natureVolumes[sellIndex], amount * 0.5);
        }
    };
    auto partBySide = [&](int buyPart, int sellPart, double amount) {
        if (side == 1) {
            AddTo(natureParts[buyPart], amount);
        } else if (side == 2) {
            AddTo(natureParts[sellPart], amount);
        } else {
            AddTo(natureParts[buyPart], amount * 0.5);
            AddTo(natureParts[sellPart], amount * 0.5);
        }
    };
    if (g == 0) {
        bySide(NATURE_LONG_TURNOVER, NATURE_SHORT_TURNOVER, v);
    } else if (g == m) {
        AddTo(natureVolumes[NATURE_BOTH_OPEN], v);
    } else if (g == -m) {
        AddTo(natureVolumes[NATURE_BOTH_CLOSE], v);
    } else if (g > 0) {
        const double part = std::fabs(v) >= std::fabs(static_cast<double>(d)) ? v - d : 0;
        bySide(NATURE_LONG_OPEN, NATURE_SHORT_OPEN, v);
        partBySide(0, 1, part);
    } else {
        // The change is negative here, so the sum is the volume beyond the fall: volume 10 and
        // change -4 leave 6.
        const double part = std::fabs(v) >= std::fabs(static_cast<double>(d)) ? d + v : 0;
        bySide(NATURE_SHORT_CLOSE, NATURE_LONG_CLOSE, v);
        partBySide(2, 3, part);
    }
}

void CDistributePrice::GetMaxBarVolume(uint64_t* out) const {
    uint64_t m = 0;
    for (const PriceBar& b : bars)
        m = std::max(m, b.sellVolume + b.buyVolume);
    if (out) *out = m;
}

void CDistributePrice::Build(const VIEW_ATTR_15& attr) {
    if (!ticks) return;
    const STKINFO* info = attr.stock.GetInfo();
    if (!info) return;
    decimals = info->decimals;
    priceDivisor = static_cast<float>(info->divisor);
    const int32_t R = static_cast<int32_t>(GetRefPrice(info));
    bars.clear();
    std::memset(natureVolumes, 0, sizeof(natureVolumes));
    std::memset(natureParts, 0, sizeof(natureParts));
    uint64_t total = 0;
    // A volume unit of 0 is replaced by 1 because Classify divides by it.
    const uint32_t unit = info->volumeUnit ? info->volumeUnit : 1;
    // Must come before the loop: Classify reads openInterest as a change, not a level.
    ToOpenInterestChange(attr.stock);
    const TICK* t = ticks.Get();
    for (int i = 0; i < tickCount; ++i) {
        total += AddTick(t[i], R);
        Classify(t[i], unit);
    }
    totalVolume = total;
    GetMaxBarVolume(&maxBarVolume);
    built_ = attr.stock;
}
