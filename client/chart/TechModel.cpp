/*
 * Computes what the K-line chart shows without touching a window: page sizes, pane shares, the
 * merged time axis, price adjustment, arbitrage lines and interval figures. The functions keep no
 * state between calls and work on the arrays they are handed, several of them in place. Records
 * from ReadWeightFile feed the two bar adjusters, which convert prices through ApplyExRights or
 * UndoExRights. The binary searches and AdjustBarsBackward need times and dates in ascending
 * order, and nothing here checks that. Times are packed integers with the year from bit 20, then
 * four bits of month, five of day, five of hour and six of minute.
 */
#include "chart/TechModel.h"

#include "foundation/BaseLib.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketFiles.h"
#include "marketdata/ReferMgr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

// Width and gap share the level as index, and TechPitch adds them: level 16 is 5 + 1 = 6 pixels a
// bar. Below level 8 the pitch is under one pixel, so neighbouring bars share a pixel column (two
// at level 0).
const double kTechBarWidth[kTechZoomLevels] = {
    0.5, 0.533333333, 0.571428571, 0.61538461, 0.666666667, 0.727272727, 0.8, 0.888888889,
    1,   1.142857,    1.333333333, 1.5,        1.5,         2.166666667, 2.4, 3,
    5,   5.5,         6,           7,          9,           11,          13,  15,
    17,  19,          21,          23,         25};
const double kTechBarGap[kTechZoomLevels] = {0, 0, 0,   0, 0, 0, 0, 0, 0, 0, 0, 0.1, 0.5, 0.5, 0.8,
                                             1, 1, 1.5, 2, 2, 2, 2, 2, 2, 3, 3, 3,   3,   3};

// At level 16 a plot 620 pixels wide gives 620 x 0.93 / 6 = 96.1, so 96 bars; the remaining 7 %
// stays free after the newest bar.
int32_t TechPageBars(int32_t plotWidth, uint32_t level) {
    if (plotWidth <= 0) return 0;
    return static_cast<int32_t>(plotWidth * kTechVisibleShare / TechPitch(level));
}

// With 500 times and a page of 96, a stored -1 gives 404. When all times fit one page the result
// is 0. The comparison is widened to 64 bits so that signed and unsigned values do not mix.
int32_t TechFirstVisible(int32_t stored, int32_t plotWidth, uint32_t level, uint32_t timeCount) {
    if (stored != -1) return stored;
    const int32_t n = TechPageBars(plotWidth, level);
    return static_cast<int64_t>(timeCount) > n ? static_cast<int32_t>(timeCount) - n : 0;
}

// Unlike TechPageBars this uses the full width: 620 / 6 gives 103 bars. From bar 404 of 500 only
// 96 are left, so 96 is returned; a first bar past the end gives 0.
int32_t TechVisibleCount(int32_t first, int32_t plotWidth, uint32_t level, uint32_t timeCount) {
    const int32_t v = plotWidth > 0 ? static_cast<int32_t>(plotWidth / TechPitch(level)) : 0;
    if (static_cast<int64_t>(first) + v > timeCount) return std::max<int32_t>(0, int32_t(timeCount) - first);
    return v;
}

// The tables are indexed by n - 1. Three panes without stored ratios get 0.6 and 0.16, and the
// last pane 1 - 0.76 = 0.24. Entries past n are set to 0.
void TechPaneRatios(int n, const float* stored, double* ratios) {
    static const double kFirst[kTechMaxPanes] = {1.0, 0.7, 0.6, 0.52, 0.44, 0.4};
    static const double kMiddle[kTechMaxPanes] = {0, 0, 0.16, 0.16, 0.14, 0.12};
    n = std::clamp(n, 1, kTechMaxPanes);
    for (int i = 0; i < kTechMaxPanes; ++i)
        ratios[i] = 0;
    double sum = 0;
    for (int i = 0; i + 1 < n; ++i) {
        ratios[i] = stored && stored[0] != 0 && i < 5 ? stored[i] : (i == 0 ? kFirst[n - 1] : kMiddle[n - 1]);
        sum += ratios[i];
    }
    ratios[n - 1] = n == 1 ? 1.0 : 1.0 - sum;
}

// For the range 10 to 20 in a plot of 200 pixels the top share becomes 7 / 200 = 0.035 and the
// bottom share 14 / 200 = 0.07, giving about 9.22 to 20.39.
void TechPadRange(double* lo, double* hi, int plotHeight, bool reversed) {
    double a = reversed ? 0.03 : 0.02, b = reversed ? 0.02 : 0.03;
    if (plotHeight > 0) {
        const double h = plotHeight;
        const double minA = reversed ? 14 : 7, minB = reversed ? 7 : 14;
        if (minA > h * a) a = minA / h;
        if (minB > h * b) b = minB / h;
    }
    // In a plot 20 pixels high the shares would be 0.35 and 0.7; without this test the divisor
    // below would be zero or negative and the range would turn over.
    if (a + b >= 1) a = b = 0;
    // The margins are shares of the widened range, not of the original one, hence the division by
    // what they leave over.
    const double s = (*hi - *lo) / (1 - a - b);
    *hi += a * s;
    *lo -= b * s;
}

uint32_t LowerBoundU32(const uint32_t* values, uint32_t count, uint32_t value) {
    if (!values || !count) return 0;
    return static_cast<uint32_t>(std::lower_bound(values, values + count, value) - values);
}

// Times already on the axis are skipped, so duplicates never arise: an axis of 10, 30 merged with
// 20, 30 becomes 10, 20, 30. Each insertion shifts the later elements.
void MergeTimes(std::vector<uint32_t>* axis, const BAR* bars, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t t = bars[k].time;
        auto it = std::lower_bound(axis->begin(), axis->end(), t);
        if (it != axis->end() && *it == t) continue;
        axis->insert(it, t);
    }
}

// ---- ex-rights

namespace {
struct Shares {
    double B, R, T, Pr, D;
};
// Brings the share counts from their 1/10000 units to shares per ten, so a stored 30000 becomes
// 3.0; price and dividend keep the raw unit of the bars.
Shares SharesOf(const WeightRecord& w) {
    return {w.bonus * 0.0001, w.rights * 0.0001, w.converted * 0.0001, static_cast<double>(w.rightsPrice),
            static_cast<double>(w.dividend)};
}
// Converting a NaN or an out-of-range double to an integer is undefined in C++, so such values
// become 0 or the nearest limit before the cast.
int32_t Truncated(double v) {
    if (!std::isfinite(v)) return 0;
    v = std::trunc(v);
    return static_cast<int32_t>(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}
// Only the four traded prices are converted; settlement, volume and amount keep their values.
void ConvertPrices(BAR& b, int32_t (*f)(const WeightRecord&, int32_t), const WeightRecord& w) {
    b.close = f(w, b.close);
    b.open = f(w, b.open);
    b.high = f(w, b.high);
    b.low = f(w, b.low);
}
} // namespace

// A price of 1000 with 3 bonus shares per ten and a dividend of 500 gives (10000 - 500) / 13 =
// 730.77, cut to 730.
int32_t ApplyExRights(const WeightRecord& w, int32_t price) {
    const Shares s = SharesOf(w);
    return Truncated((s.R * s.Pr + 10.0 * price - s.D) / (10.0 + s.B + s.R + s.T));
}

// Solves the formula of ApplyExRights for the old price. Going back from 730 gives (13 x 730 +
// 500) / 10 = 999 and not 1000, because both directions cut the fraction.
int32_t UndoExRights(const WeightRecord& w, int32_t price) {
    const Shares s = SharesOf(w);
    return Truncated(((10.0 + s.B + s.R + s.T) * price - s.R * s.Pr + s.D) * 0.1);
}

// A bar takes on each record dated after it, in array order, so the newest prices stay as traded.
// A bar on the ex-rights day itself is left alone.
void AdjustBarsForward(BAR* bars, uint32_t count, const WeightRecord* w, uint32_t wn) {
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t k = 0; k < wn; ++k)
            if (CompareDate(bars[i].time, w[k].date) < 0) ConvertPrices(bars[i], ApplyExRights, w[k]);
}

void AdjustBarsBackward(BAR* bars, uint32_t count, const WeightRecord* w, uint32_t wn) {
    uint32_t k = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // k is not reset between bars: it counts the records dated on or before the current bar
        // and only grows, which is why bars and records must both ascend.
        while (k < wn && CompareDate(bars[i].time, w[k].date) >= 0)
            ++k;
        // Newest record first, so the steps are undone in the reverse of the order in which they
        // took effect.
        for (uint32_t j = k; j-- > 0;)
            ConvertPrices(bars[i], UndoExRights, w[j]);
    }
}

namespace {
// Compares the packed values whole, time of day included, unlike the adjusters, which go through
// CompareDate. Gives wn when no record is late enough.
uint32_t FirstOnOrAfter(const WeightRecord* w, uint32_t wn, uint32_t from) {
    uint32_t lo = 0, hi = wn;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (w[mid].date < from)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}
} // namespace

bool HasWeightBetween(const WeightRecord* w, uint32_t wn, uint32_t from, uint32_t to) {
    if (!w || !wn || to < w[0].date || w[wn - 1].date < from) return false;
    const uint32_t f = FirstOnOrAfter(w, wn, from);
    // The range can lie between two records: with records on the 5th and 9th, the range 6th to 8th
    // passes the first test but finds the 9th and fails here.
    return f < wn && (w[f].date == from || w[f].date <= to);
}

bool FormatWeightText(const WeightRecord* w, uint32_t wn, char* buffer, size_t length, uint32_t from,
                      uint32_t to, uint32_t divisor, int decimals) {
    // Leaves buffer untouched when nothing falls in the range; past this point a terminated string
    // is written.
    if (!w || !wn || !buffer || !length || to < w[0].date || w[wn - 1].date < from) return false;
    const uint32_t f = FirstOnOrAfter(w, wn, from);
    uint32_t l = f;
    while (l + 1 < wn && w[l + 1].date <= to)
        ++l;
    if (f >= wn || w[f].date > to) return false;
    std::string text;
    bool full = false;
    // Once a piece does not fit, the later ones are refused too, so the text ends early but never
    // has a hole. The >= keeps one byte for the terminator.
    auto add = [&](const std::string& piece) {
        if (full) return;
        if (text.size() + piece.size() >= length) {
            full = true;
            return;
        }
        text += piece;
    };
    auto fmt = [](const char* format, auto... args) {
        char b[256];
        std::snprintf(b, sizeof(b), format, args...);
        return std::string(b);
    };
    const double div = divisor ? divisor : 1;
    const int dec = std::clamp(decimals, 0, 8);
    for (uint32_t j = f; j <= l && j <= f + 2 && !full; ++j) {
        const WeightRecord& r = w[j];
        if (j != f) add("\r\n");
        const int year = static_cast<int>(r.date >> 20), month = (r.date >> 16) & 0xF,
                  day = (r.date >> 11) & 0x1F;
        add(fmt("\xb3\xfd\xc8\xa8\xc8\xd5 %04d-%02d-%02d\r\n", year, month, day)); // 除权日
        if (r.bonus)
            add(fmt("\xc3\xbf"
                    "10\xb9\xc9\xcb\xcd%.3f\xb9\xc9\r\n",
                    r.bonus * 0.0001)); // 每10股送%.3f股
        if (r.rights)
            add(fmt("\xc3\xbf"
                    "10\xb9\xc9\xc5\xe4%.3f\xb9\xc9\r\n",
                    r.rights * 0.0001)); // 每10股配%.3f股
        if (r.rightsPrice) {
            // The format is built in two steps: %% survives as a single % and dec is filled in, so
            // 2 decimals give "%-.2f" for the next call.
            const std::string format =
                fmt("\xc5\xe4\xb9\xc9\xbc\xdb%%-.%df\xd4\xaa\r\n", dec); // 配股价%-.Nf元
            add(fmt(format.c_str(), r.rightsPrice / div));
        }
        if (r.dividend) {
            // 每10股送红利%-.Nf元
            const std::string format = fmt("\xc3\xbf"
                                           "10\xb9\xc9\xcb\xcd\xba\xec\xc0\xfb%%-.%df\xd4\xaa\r\n",
                                           dec);
            add(fmt(format.c_str(), r.dividend / div));
        }
        if (r.converted)
            add(fmt("\xc3\xbf"
                    "10\xb9\xc9\xd7\xaa\xd4\xf6%.3f\xb9\xc9\r\n",
                    r.converted * 0.0001)); // 每10股转增
        // Share totals are shown just for a record that carries no bonus, rights, price, dividend
        // or conversion.
        if (!r.bonus && !r.rights && !r.rightsPrice && !r.dividend && !r.converted) {
            // 上市后流通股本%u万股, 上市后总股本%u万股
            if (r.tradableShares)
                add(fmt("\xc9\xcf\xca\xd0\xba\xf3\xc1\xf7\xcd\xa8\xb9\xc9\xb1\xbe%u\xcd\xf2\xb9\xc9\r\n",
                        r.tradableShares));
            if (r.totalShares)
                add(fmt("\xc9\xcf\xca\xd0\xba\xf3\xd7\xdc\xb9\xc9\xb1\xbe%u\xcd\xf2\xb9\xc9\r\n",
                        r.totalShares));
        }
    }
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
    // add kept the text shorter than length, so the terminator fits. If no piece fitted, the
    // buffer holds an empty string and the result is false.
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return !text.empty();
}

std::vector<WeightRecord> ReadWeightFile(const std::string& path) {
    std::vector<WeightRecord> out;
    std::ifstream f(path, std::ios::binary);
    if (!f) return out;
    f.seekg(0, std::ios::end);
    const std::streamoff size = f.tellg();
    if (size <= 0) return out;
    f.seekg(0);
    out.resize(static_cast<size_t>(size) / sizeof(WeightRecord));
    f.read(reinterpret_cast<char*>(out.data()),
           static_cast<std::streamsize>(out.size() * sizeof(WeightRecord)));
    // Keeps the whole records really read, should the read stop short of the measured size; a
    // trailing part of a record is dropped.
    out.resize(static_cast<size_t>(f.gcount()) / sizeof(WeightRecord));
    return out;
}

// ---- arbitrage

void ArbitrageLines(const uint32_t* chartTimes, const BAR* chartBars, uint32_t chartCount,
                    uint32_t chartDivisor, const BAR* partner, uint32_t partnerCount, uint32_t partnerDivisor,
                    uint32_t priceField, int kind, double* line1, double* line2, double ranges[4]) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double cd = chartDivisor ? chartDivisor : 1, pd = partnerDivisor ? partnerDivisor : 1;
    auto price = [priceField](const BAR& b) {
        switch (priceField) {
        case 0:
            return b.open;
        case 1:
            return b.high;
        case 2:
            return b.low;
        default:
            return b.close;
        }
    };
    double dmin = INFINITY, dmax = -INFINITY, rmin = INFINITY, rmax = -INFINITY;
    for (uint32_t i = 0; i < partnerCount; ++i) {
        // The index found in chartTimes is used for chartBars as well, so the two arrays must run
        // in step.
        const uint32_t j = LowerBoundU32(chartTimes, chartCount, partner[i].time);
        if (j >= chartCount || chartTimes[j] != partner[i].time) {
            line1[i] = nan;
            if (line2) line2[i] = nan;
            continue;
        }
        const double a = price(chartBars[j]) / cd, b = price(partner[i]) / pd;
        const double ratio = b == 0 ? 0.0 : a / b, diff = a - b;
        if (kind == 0) {
            line1[i] = ratio;
        } else if (kind == 1) {
            line1[i] = diff;
        } else {
            line1[i] = diff;
            if (line2) line2[i] = ratio;
            dmin = std::min(dmin, diff);
            dmax = std::max(dmax, diff);
            rmin = std::min(rmin, ratio);
            rmax = std::max(rmax, ratio);
        }
    }
    if (kind != 2) return;
    // With no matching bar the limits are still infinite and the comparison fails, so both ranges
    // fall back to 0.
    if (!(dmin <= dmax)) dmin = dmax = 0;
    if (!(rmin <= rmax)) rmin = rmax = 0;
    // A minimum span keeps the mapping below from dividing by zero when all values are equal.
    if (dmin + 0.0001 > dmax) dmax = dmin + 0.0001;
    if (rmin + 0.0001 > rmax) rmax = rmin + 0.0001;
    ranges[0] = dmin;
    ranges[1] = dmax;
    ranges[2] = rmin;
    ranges[3] = rmax;
    // Needs a second pass because the ranges are known only after the first. With differences of
    // 10 to 20 and ratios of 1.0 to 1.2, a ratio of 1.1 lands on 15.
    if (line2)
        for (uint32_t i = 0; i < partnerCount; ++i)
            if (!std::isnan(line2[i])) line2[i] = dmin + (line2[i] - rmin) / (rmax - rmin) * (dmax - dmin);
}

int TechBarFileKind(uint8_t cycle, uint32_t n) {
    switch (cycle) {
    case CYCLE_MIN1:
    case CYCLE_MIN3:
        return BAR_FILE_MIN1;
    case CYCLE_MIN5:
    case CYCLE_MIN15:
    case CYCLE_MIN30:
        return BAR_FILE_MIN5;
    case CYCLE_MIN60:
    case CYCLE_MIN120:
    case CYCLE_MIN240:
        return BAR_FILE_MIN60;
    // Picks the coarsest file whose bars divide the period: 120 minutes use the 60-minute file, 15
    // the 5-minute one and 7 the 1-minute one.
    case CYCLE_ANY_MINUTES:
        if (n && n % 60 == 0) return BAR_FILE_MIN60;
        if (n && n % 5 == 0) return BAR_FILE_MIN5;
        return BAR_FILE_MIN1;
    default:
        return BAR_FILE_DAY;
    }
}

namespace {
bool ValidMinute(uint32_t t) {
    const uint32_t month = (t >> 16) & 0xF, day = (t >> 11) & 0x1F, hour = (t >> 6) & 0x1F, minute = t & 0x3F;
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59;
}
// One minute on or back; false on a time that is no valid date-time.
bool StepMinute(uint32_t* t, bool forward) {
    if (!ValidMinute(*t)) return false;
    uint32_t minute = *t & 0x3F, hour = (*t >> 6) & 0x1F;
    uint32_t date = *t & ~0x7FFu;
    if (forward) {
        if (++minute == 60) {
            minute = 0;
            if (++hour == 24) {
                hour = 0;
                NextPackedDay(date);
            }
        }
    } else if (minute-- == 0) {
        // The post-decrement has already wrapped the unsigned minute past zero here, so it is set
        // anew; the hour is treated the same way below.
        minute = 59;
        if (hour-- == 0) {
            hour = 23;
            PrevPackedDay(date);
        }
    }
    *t = (date & ~0x7FFu) | (hour << 6) | minute;
    return true;
}
int32_t FindBar(const BAR* bars, uint32_t count, uint32_t time) {
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (bars[mid].time < time)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < count && bars[lo].time == time ? static_cast<int32_t>(lo) : -1;
}
} // namespace

ZoneStats ComputeZoneStats(const BAR* bars, uint32_t count, uint32_t start, uint32_t end, uint8_t agentKind,
                           uint32_t divisor, int marketType) {
    ZoneStats z;
    if (!bars || !count) return z;
    // Bars of these kinds are searched by date alone, so both ends lose their time bits; FindBar
    // matches whole values only.
    const bool daily = agentKind > 6;
    if (daily) {
        start &= ~0x7FFu;
        end &= ~0x7FFu;
    }
    auto step = [daily](uint32_t* t, bool forward) {
        if (!daily) return StepMinute(t, forward);
        if (!IsValidPackedDate(*t)) return false;
        if (forward)
            NextPackedDay(*t);
        else
            PrevPackedDay(*t);
        return true;
    };
    int32_t first = FindBar(bars, count, start);
    // The start moves first and keeps its new place, so the end never steps back past it.
    while (first < 0 && start < end && step(&start, true))
        first = FindBar(bars, count, start);
    int32_t last = FindBar(bars, count, end);
    while (last < 0 && start < end && step(&end, false))
        last = FindBar(bars, count, end);
    if (first < 0 || last < 0 || last < first) return z;
    z.first = first;
    z.last = last;
    z.foundStart = bars[first].time;
    z.foundEnd = bars[last].time;
    z.count = static_cast<uint32_t>(last - first + 1);
    const double div = divisor ? divisor : 1;
    const BAR& a = bars[first];
    // The percentages refer to the first bar's close, or to its settlement price for these market
    // types and this agent kind when one is present.
    const double reference =
        (marketType == 1 || marketType == 5) && agentKind == 7 && a.settle != 0 ? a.settle : a.close;
    int32_t high = a.high, low = a.low;
    double weighted = 0;
    for (int32_t k = first; k <= last; ++k) {
        high = std::max(high, int32_t{bars[k].high});
        low = std::min(low, int32_t{bars[k].low});
        z.volume += bars[k].volume;
        z.amount += bars[k].amount;
        weighted += bars[k].close / div * bars[k].volume;
    }
    z.open = a.open / div;
    z.close = bars[last].close / div;
    z.high = high / div;
    z.low = low / div;
    // Both sides become double before the subtraction, so a fall comes out negative whatever
    // integer type the field has.
    z.interestChange = static_cast<double>(bars[last].openInterest) - static_cast<double>(a.openInterest);
    z.hasAverage = z.volume != 0;
    z.average = z.hasAverage ? weighted / z.volume : 0;
    // A reference of 2000 and a last close of 2100 give 5 percent; a zero reference gives 0
    // instead of a division.
    z.change = reference != 0 ? (bars[last].close - reference) * 100.0 / reference : 0;
    z.amplitude = reference != 0 ? (high - low) * 100.0 / reference : 0;
    return z;
}

uint32_t ZoneEndToExchange(int market, uint32_t referTime) {
    DATETIME t{};
    t.FromPackTime(referTime);
    // A market number outside the table counts as having no Friday value, so the index is checked
    // before the table is read.
    const int fridayEx = market >= 0 && market < GetMarketCount() && MarketTable.markets[market]
                             ? MarketTable.markets[market]->GetFridayExValue()
                             : 0;
    return ReferMgr().ReferToExchange(market, t).ExtendedToNormal(fridayEx).ToPackTime();
}

std::string BarInfoTimeText(uint8_t cycle, uint32_t exchangeTime, uint32_t referTime) {
    char t[32];
    if (IsDailyCycle(cycle))
        std::snprintf(t, sizeof t, "%04u%02u%02u", exchangeTime >> 20, (exchangeTime >> 16) & 0xF,
                      (exchangeTime >> 11) & 0x1F);
    else
        std::snprintf(t, sizeof t, "%02u%02u%02u%02u", (referTime >> 16) & 0xF, (referTime >> 11) & 0x1F,
                      (referTime >> 6) & 0x1F, referTime & 0x3F);
    return t;
}
