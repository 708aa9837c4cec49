// Deterministic price generator: daily trends from a few seeded waves plus noise, intraday paths
// from a seeded bridge between open and close.
#include "PriceGen.h"

#include "DataSet.h"
#include "OptionModel.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

uint64_t HashText(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

constexpr double kPi = 3.14159265358979323846;

} // namespace

int64_t DayNumber(int ymd) {
    int y = ymd / 10000, m = ymd / 100 % 100, d = ymd % 100;
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

double PriceGenerator::Noise(const Instrument& in, uint64_t a, uint64_t b) const {
    uint64_t h = Mix(seed_ ^ Mix(HashText(in.code) ^ Mix(a * 0x100000001B3ull + b)));
    return static_cast<double>(h >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

double PriceGenerator::Round(const Instrument& in, double price) {
    double tick = in.tick > 0 ? in.tick : 1;
    return std::max(tick, std::round(price / tick) * tick);
}

double PriceGenerator::OptionPrice(const Instrument& option, double underlyingPrice, int tradeYmd) {
    const double tick = option.tick > 0 ? option.tick : 1;
    const double k = option.strike;
    const double intrinsic = std::max(0.0, option.call ? underlyingPrice - k : k - underlyingPrice);
    const double model = Black76Price(underlyingPrice, k, YearsToExpiry(tradeYmd, option.lastTradingYmd),
                                      kOptionRiskFreeRate, option.volatility, option.call);
    // The intrinsic value may lie between two ticks (an index level in hundredths, a tick of 0.2): the
    // tick above it.
    const double floor = std::ceil(intrinsic / tick - 1e-9) * tick;
    return std::max({tick, std::round(model / tick) * tick, floor});
}

double PriceGenerator::Derived(const Instrument& in, double underlyingPrice, int ymd) const {
    if (in.kind == InstrumentKind::Option) return OptionPrice(in, underlyingPrice, ymd);
    // A future on an index: the index with a basis that shrinks with the calendar days left to its last
    // trading day, where the contract settles at the index itself.
    const int64_t days =
        in.lastTradingYmd ? std::max<int64_t>(0, DayNumber(in.lastTradingYmd) - DayNumber(ymd)) : 0;
    const double annual = 0.03 * Noise(in, 41, 0);
    return Round(in, underlyingPrice * (1 + annual * static_cast<double>(days) / 365.0));
}

double PriceGenerator::DayClose(const Instrument& in, int ymd) const {
    if (in.underlyingPath) return DayBar(in, ymd, PrevWeekday(ymd)).close;
    double d = static_cast<double>(DayNumber(ymd));
    // Two slow waves make the trends (periods of months and weeks), a small daily noise the rest;
    // the amplitudes follow the instrument's volatility.
    double p1 = 120 + 80 * (Noise(in, 1, 0) + 1), p2 = 18 + 10 * (Noise(in, 2, 0) + 1);
    double f1 = kPi * Noise(in, 3, 0), f2 = kPi * Noise(in, 4, 0);
    double v = in.volatility;
    double logMove = 0.45 * v * std::sin(2 * kPi * d / p1 + f1) + 0.15 * v * std::sin(2 * kPi * d / p2 + f2) +
                     0.02 * v * Noise(in, 5, static_cast<uint64_t>(d));
    return Round(in, in.basePrice * std::exp(logMove));
}

SimBar PriceGenerator::DayBar(const Instrument& in, int ymd, int prevYmd) const {
    SimBar bar;
    bar.ymd = ymd;
    bar.minute = -1;
    if (in.underlyingPath) {
        // A call rises and a put falls with the underlying: the underlying's high and low give the
        // option's extremes one way or the other.
        const SimBar u = DayBar(*in.underlyingPath, ymd, prevYmd);
        bar.open = Derived(in, u.open, ymd);
        bar.close = Derived(in, u.close, ymd);
        const double a = Derived(in, u.high, ymd), b = Derived(in, u.low, ymd);
        bar.high = std::max({a, b, bar.open, bar.close});
        bar.low = std::min({a, b, bar.open, bar.close});
        FillDayVolume(in, ymd, bar);
        return bar;
    }
    double prev = DayClose(in, prevYmd);
    uint64_t day = static_cast<uint64_t>(DayNumber(ymd));
    bar.close = DayClose(in, ymd);
    bar.open = Round(in, prev * (1 + 0.004 * in.volatility * Noise(in, 6, day)));
    double range = std::abs(bar.close - bar.open) + prev * in.volatility * 0.02 * (1.2 + Noise(in, 7, day));
    bar.high = Round(in, std::max(bar.open, bar.close) + range * 0.5 * (1 + Noise(in, 8, day)) / 2);
    bar.low = Round(in, std::min(bar.open, bar.close) - range * 0.5 * (1 + Noise(in, 9, day)) / 2);
    if (in.limitPct > 0) {
        double up = Round(in, prev * (1 + in.limitPct)), down = Round(in, prev * (1 - in.limitPct));
        bar.high = std::min(bar.high, up);
        bar.low = std::max(bar.low, down);
        bar.open = std::clamp(bar.open, bar.low, bar.high);
        bar.close = std::clamp(bar.close, bar.low, bar.high);
    }
    bar.high = std::max({bar.high, bar.open, bar.close});
    bar.low = std::min({bar.low, bar.open, bar.close});
    FillDayVolume(in, ymd, bar);
    return bar;
}

void PriceGenerator::FillDayVolume(const Instrument& in, int ymd, SimBar& bar) const {
    const uint64_t day = static_cast<uint64_t>(DayNumber(ymd));
    bar.volume = std::round(20000 * (1.5 + Noise(in, 10, day)));
    // Volumes count single securities (shares, bonds, contracts): the amount is what they traded for.
    bar.amount = bar.volume * (bar.open + bar.close) / 2 * in.multiplier;
    if (in.kind == InstrumentKind::Future || in.kind == InstrumentKind::Option)
        bar.openInterest = std::round(60000 * (1.5 + Noise(in, 11, 0)) + 2000 * Noise(in, 12, day));
}

std::vector<SimBar> PriceGenerator::MinuteBars(const Instrument& in, int ymd, int prevYmd,
                                               const std::vector<std::pair<int, int>>& segments) const {
    SimBar day = DayBar(in, ymd, prevYmd);
    if (in.underlyingPath) {
        std::vector<SimBar> bars = MinuteBars(*in.underlyingPath, ymd, prevYmd, segments);
        for (SimBar& b : bars) {
            b.open = Derived(in, b.open, ymd);
            b.close = Derived(in, b.close, ymd);
            const double hi = Derived(in, b.high, ymd), lo = Derived(in, b.low, ymd);
            b.high = std::max(hi, lo);
            b.low = std::min(hi, lo);
        }
        FillMinuteVolumes(in, ymd, prevYmd, day, bars);
        return bars;
    }
    int total = 0;
    for (auto [s, e] : segments)
        total += std::max(0, e - s);
    std::vector<SimBar> bars;
    if (total <= 0) return bars;
    bars.reserve(total);
    uint64_t dayNo = static_cast<uint64_t>(DayNumber(ymd));
    // A random walk pinned at both ends (a bridge), then kept inside the day's high and low.
    std::vector<double> walk(total + 1, 0.0);
    for (int i = 1; i <= total; ++i)
        walk[i] = walk[i - 1] + Noise(in, 13 + dayNo, i);
    double span = std::max(day.high - day.low, in.tick);
    double lo = *std::min_element(walk.begin(), walk.end()), hi = *std::max_element(walk.begin(), walk.end());
    double scale = hi > lo ? span * 0.6 / (hi - lo) : 0;
    std::vector<double> path(total + 1);
    for (int i = 0; i <= total; ++i) {
        double t = static_cast<double>(i) / total;
        double bridge = (walk[i] - t * walk[total]) * scale;
        path[i] = std::clamp(day.open + t * (day.close - day.open) + bridge, day.low, day.high);
    }
    int k = 0;
    for (auto [s, e] : segments) {
        for (int m = s; m < e; ++m, ++k) {
            SimBar b;
            b.ymd = ymd;
            b.minute = m;
            b.open = Round(in, path[k]);
            b.close = Round(in, path[k + 1]);
            double wiggle = std::abs(Noise(in, 17 + dayNo, k)) * in.tick * 2;
            b.high = std::min(day.high, Round(in, std::max(b.open, b.close) + wiggle));
            b.low = std::max(day.low, Round(in, std::min(b.open, b.close) - wiggle));
            b.high = std::max({b.high, b.open, b.close});
            b.low = std::min({b.low, b.open, b.close});
            bars.push_back(b);
        }
    }
    FillMinuteVolumes(in, ymd, prevYmd, day, bars);
    bars.front().open = day.open;
    bars.back().close = day.close;
    return bars;
}

void PriceGenerator::FillMinuteVolumes(const Instrument& in, int ymd, int prevYmd, const SimBar& day,
                                       std::vector<SimBar>& bars) const {
    const int total = static_cast<int>(bars.size());
    if (total == 0) return;
    const uint64_t dayNo = static_cast<uint64_t>(DayNumber(ymd));
    // Open interest walks from the previous day's close to this day's, so that each day begins where
    // the last one ended.
    const double oiStart = DayBar(in, prevYmd, prevYmd).openInterest, oiEnd = day.openInterest;
    std::vector<double> oiWalk(total + 1, 0.0);
    for (int i = 1; i <= total; ++i)
        oiWalk[i] = oiWalk[i - 1] + day.volume / total * 0.1 * Noise(in, 23 + dayNo, i - 1);
    for (int k = 0; k < total; ++k) {
        SimBar& b = bars[k];
        b.volume = std::round(day.volume / total * (1 + 0.8 * Noise(in, 19 + dayNo, k)));
        b.amount = b.volume * (b.open + b.close) / 2 * in.multiplier;
        if (oiEnd > 0) {
            const double t = static_cast<double>(k + 1) / total;
            b.openInterest = std::max(
                0.0, std::round(oiStart + t * (oiEnd - oiStart) + oiWalk[k + 1] - t * oiWalk[total]));
        }
    }
}

std::vector<SimTick> PriceGenerator::Ticks(const Instrument& in, int ymd, int prevYmd,
                                           const std::vector<std::pair<int, int>>& segments,
                                           int ticksPerMinute) const {
    std::vector<SimTick> ticks;
    if (ticksPerMinute <= 0) return ticks;
    if (in.underlyingPath) {
        // The option trades with each trade of its underlying, at its price then; each minute's
        // trades share the minute's volume and open interest.
        ticks = Ticks(*in.underlyingPath, ymd, prevYmd, segments, ticksPerMinute);
        const std::vector<SimBar> bars = MinuteBars(in, ymd, prevYmd, segments);
        for (size_t i = 0; i < ticks.size(); ++i) {
            SimTick& t = ticks[i];
            const SimBar& b = bars[std::min(bars.size() - 1, i / static_cast<size_t>(ticksPerMinute))];
            t.price = Derived(in, t.price, ymd);
            t.bid = Round(in, t.price - in.tick);
            t.ask = Round(in, t.price + in.tick);
            t.volume = std::max(1.0, std::round(b.volume / ticksPerMinute));
            t.openInterest = b.openInterest;
        }
        return ticks;
    }
    uint64_t dayNo = static_cast<uint64_t>(DayNumber(ymd));
    // Each security trades at its own seconds, so that a market's quotes do not all change at once.
    const int spacing = 60 / ticksPerMinute;
    const int phase = std::clamp(static_cast<int>((Noise(in, 31, 0) + 1) / 2 * spacing), 0, spacing - 1);
    for (const SimBar& b : MinuteBars(in, ymd, prevYmd, segments)) {
        for (int j = 0; j < ticksPerMinute; ++j) {
            SimTick t;
            t.minute = b.minute;
            t.second = std::min(59, 60 * j / ticksPerMinute + phase);
            double frac = ticksPerMinute == 1 ? 1.0 : static_cast<double>(j) / (ticksPerMinute - 1);
            double price = b.open + (b.close - b.open) * frac;
            if (j > 0 && j + 1 < ticksPerMinute)
                price +=
                    (Noise(in, 29 + dayNo, b.minute * 64 + j) > 0 ? b.high - price : b.low - price) * 0.5;
            t.price = Round(in, std::clamp(price, b.low, b.high));
            t.bid = Round(in, t.price - in.tick);
            t.ask = Round(in, t.price + in.tick);
            t.volume = std::max(1.0, std::round(b.volume / ticksPerMinute));
            t.openInterest = b.openInterest;
            ticks.push_back(t);
        }
    }
    return ticks;
}

} // namespace sim
