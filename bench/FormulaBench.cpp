// Speed of the formula engine: compiling a 20-line formula, and calculating indicators over 15000
// bars, each beside a hand-written loop that computes the same values from the same bars, the two
// timed in turn in each iteration; and the incremental update of the last bar.
#include "TwoWays.h"
#include "formula/IndexFunctions.h"
#include "formula/Qzindex.h"
#include "foundation/BaseLib.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBars = 15000;
constexpr uint32_t kDivisor = 100;

const std::vector<KLineBar>& Bars() {
    static const std::vector<KLineBar> bars = [] {
        std::vector<KLineBar> v;
        uint64_t s = 42;
        auto next = [&s] {
            s = s * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<uint32_t>(s >> 33);
        };
        int32_t price = 350000;
        uint32_t t = MakePackedTime(1980, 1, 1);
        for (uint32_t i = 0; i < kBars; ++i) {
            KLineBar b{};
            b.time = t;
            b.open = price;
            b.close = std::max<int32_t>(1000, price + static_cast<int32_t>(next() % 2001) - 1000);
            b.high = std::max(b.open, b.close) + static_cast<int32_t>(next() % 400);
            b.low = std::min(b.open, b.close) - static_cast<int32_t>(next() % 400);
            b.volume = 1000 + next() % 5000;
            price = b.close;
            t = PackedDateAddDay(t);
            v.push_back(b);
        }
        return v;
    }();
    return bars;
}


STKINFO& Instrument() {
    static STKINFO info = [] {
        STKINFO s{};
        std::strcpy(s.code, "CU2701");
        s.divisor = kDivisor;
        s.marketIndex = 200;
        return s;
    }();
    return info;
}

// An indicator compiled once; Calculate runs it over all bars.
class Engine {
public:
    explicit Engine(const char* formula) { ok_ = idx_.Compile(formula, true); }
    bool Calculate(bool incremental = false, const KLineBar* bars = nullptr) {
        const STKINFO& info = Instrument();
        return idx_.Calculate(0, info.code, SERIES_DAY, 1, &info, bars ? bars : Bars().data(), kBars, false,
                              incremental);
    }
    double Value(int line, uint32_t bar) const { return idx_.GetVariable(line)->GetValue(bar); }
    bool ok() const { return ok_; }
    const CQzIndex& Index() const { return idx_; }

private:
    CQzIndex idx_;
    bool ok_ = false;
};

// The engine's line against the hand loop's values, to a relative 1e-9.
bool Same(const Engine& e, int line, const std::vector<double>& want) {
    for (uint32_t i = 0; i < kBars; ++i) {
        double got = e.Value(line, i);
        if (std::fabs(got - want[i]) > 1e-9 * std::max(1.0, std::fabs(want[i]))) {
            std::fprintf(stderr, "bar %u: engine %.12g, hand loop %.12g\n", i, got, want[i]);
            return false;
        }
    }
    return true;
}

// ---- Hand-written loops, written as a careful programmer writes them: no division per bar where a
// factor can be taken once, one pass where several lines follow each other. They read the bars
// themselves (the price is the bar's whole number times the factor 1 / divisor, taken once) and are
// compiled for the same instruction sets the engine's kernels choose from when the program starts:
// each loop in a clone for AVX-512, one for AVX2 with FMA and one for plain x86-64, the one the
// processor runs picked at the start as the engine picks its kernels.

// The file is compiled without contraction of products and sums into FMA: the loops fuse exactly where
// the engine does, written out (std::fma, one instruction in the clones that have it).
#define HAND_LOOP __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))

using Field = int32_t KLineBar::*;

struct BarPrices {
    const KLineBar* bars = Bars().data();
    double k = 1.0 / kDivisor;
    double operator()(Field f, uint32_t i) const { return bars[i].*f * k; }
};

HAND_LOOP void HandMa(const BarPrices& p, uint32_t n, double* out) {
    double sum = 0;
    const uint32_t head = std::min<uint32_t>(n, kBars);
    for (uint32_t i = 0; i < head; ++i) {
        sum += p(&KLineBar::close, i);
        out[i] = sum / (i + 1);
    }
    const double k = 1.0 / n;
    for (uint32_t i = head; i < kBars; ++i) {
        sum += p(&KLineBar::close, i) - p(&KLineBar::close, i - n);
        out[i] = sum * k;
    }
}

HAND_LOOP void HandEma(const BarPrices& p, double n, double* out) {
    const double a = (n - 1) / (n + 1), b = 2 / (n + 1);
    double y = p(&KLineBar::close, 0);
    out[0] = y;
    for (uint32_t i = 1; i < kBars; ++i) {
        y = std::fma(a, y, b * p(&KLineBar::close, i));
        out[i] = y;
    }
}

// MACD in one pass: both averages, the difference, its average and the bar.
HAND_LOOP void HandMacd(const BarPrices& p, double* dif, double* dea, double* macd) {
    const double a12 = 11.0 / 13, b12 = 2.0 / 13, a26 = 25.0 / 27, b26 = 2.0 / 27, a9 = 8.0 / 10, b9 = 2.0 / 10;
    double e12 = p(&KLineBar::close, 0), e26 = e12, d = 0, e = 0;
    for (uint32_t i = 0; i < kBars; ++i) {
        if (i > 0) {
            const double c = p(&KLineBar::close, i);
            e12 = std::fma(a12, e12, b12 * c);
            e26 = std::fma(a26, e26, b26 * c);
        }
        d = e12 - e26;
        e = i == 0 ? d : std::fma(a9, e, b9 * d);
        dif[i] = d;
        dea[i] = e;
        macd[i] = (d - e) * 2;
    }
}

const char* const kMacd = "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;";

// ---- Compiling.

const char* const kTwentyLines =
    "RSV:=(CLOSE-LLV(LOW,9))/(HHV(HIGH,9)-LLV(LOW,9))*100;K:SMA(RSV,3,1);D:SMA(K,3,1);J:3*K-2*D;"
    "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;"
    "MID:MA(CLOSE,20);UPPER:MID+2*STD(CLOSE,20);LOWER:MID-2*STD(CLOSE,20);"
    "LC:=REF(CLOSE,1);RSI:SMA(MAX(CLOSE-LC,0),6,1)/SMA(ABS(CLOSE-LC),6,1)*100,COLORRED;"
    "MA5:MA(CLOSE,5);MA10:MA(CLOSE,10);MA20:MA(CLOSE,20),LINETHICK2;MA60:MA(CLOSE,60),PRECIS2;"
    "UP:=CROSS(MA5,MA10) AND VOL>MA(VOL,5);DN:=CROSS(MA10,MA5) OR CLOSE<LOWER;"
    "SIG:IF(UP,1,IF(DN,-1,0)),COLORSTICK;{twenty lines}VR:SUM(IF(CLOSE>LC,VOL,0),26)/SUM(VOL,26)*100;";

void BM_CompileFormula20Lines(benchmark::State& state) {
    CQzIndex idx;
    if (!idx.Compile(kTwentyLines, true) || idx.GetVariableCount() != 20) {
        state.SkipWithError("the formula does not compile to 20 lines");
        return;
    }
    for (auto _ : state) {
        bool ok = idx.Compile(kTwentyLines, true);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::strlen(kTwentyLines)));
}
BENCHMARK(BM_CompileFormula20Lines);

// ---- Calculating, engine beside hand loop: both in turn in each iteration, under the same load.

// engine_us and hand_us per calculation over the 15000 bars, and engine/hand, the engine's time over the
// hand loop's (the goal: at most 1.5).
template <typename Hand> void RunPair(benchmark::State& state, const char* formula, int line, Hand hand) {
    std::vector<double> want(kBars);
    hand(want.data());
    Engine e(formula);
    if (!e.ok() || !e.Calculate() || !Same(e, line, want)) {
        state.SkipWithError("the engine's values differ from the hand loop's");
        return;
    }
    TwoWays ways;
    for (auto _ : state) {
        ways.TimeNew([&] {
            bool ok = e.Calculate();
            benchmark::DoNotOptimize(ok);
        });
        ways.TimeOld([&] {
            hand(want.data());
            benchmark::DoNotOptimize(want.data());
        });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["engine_us"] = ways.NewSeconds() * 1e6 / n;
    state.counters["hand_us"] = ways.OldSeconds() * 1e6 / n;
    state.counters["engine/hand"] = ways.NewSeconds() / ways.OldSeconds();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBars);
}

void BM_MA5(benchmark::State& state) {
    RunPair(state, "X:MA(CLOSE,5);", 0, [](double* out) { HandMa(BarPrices(), 5, out); });
}
void BM_MA60(benchmark::State& state) {
    RunPair(state, "X:MA(CLOSE,60);", 0, [](double* out) { HandMa(BarPrices(), 60, out); });
}
void BM_EMA12(benchmark::State& state) {
    RunPair(state, "X:EMA(CLOSE,12);", 0, [](double* out) { HandEma(BarPrices(), 12, out); });
}
void BM_MACD(benchmark::State& state) {
    static std::vector<double> dif(kBars), dea(kBars);
    RunPair(state, kMacd, 2, [](double* out) { HandMacd(BarPrices(), dif.data(), dea.data(), out); });
}
BENCHMARK(BM_MA5);
BENCHMARK(BM_MA60);
BENCHMARK(BM_EMA12);
BENCHMARK(BM_MACD);

// ---- The indicators of the library, engine beside hand loop.

// Rescans of the window, oldest first, as a plain loop writes them.
inline double WindowMax(const BarPrices& p, Field f, uint32_t t, uint32_t n) {
    uint32_t s = t + 1 < n ? 0 : t + 1 - n;
    double r = p(f, s);
    for (uint32_t i = s + 1; i <= t; ++i)
        r = p(f, i) > r ? p(f, i) : r;
    return r;
}
inline double WindowMin(const BarPrices& p, Field f, uint32_t t, uint32_t n) {
    uint32_t s = t + 1 < n ? 0 : t + 1 - n;
    double r = p(f, s);
    for (uint32_t i = s + 1; i <= t; ++i)
        r = p(f, i) < r ? p(f, i) : r;
    return r;
}
inline double WindowStd(const BarPrices& p, Field f, uint32_t t, uint32_t n) {
    uint32_t s = t + 1 < n ? 0 : t + 1 - n;
    double sum = 0, sumSq = 0;
    for (uint32_t i = s; i <= t; ++i) {
        const double x = p(f, i);
        sum += x;
        sumSq += x * x;
    }
    double m = t - s + 1;
    double v = m == 1 ? 0.0 : (m * sumSq - sum * sum) / (m * (m - 1));
    return v > 0 ? std::sqrt(v) : 0.0;
}
// SMA(X,N,M): y = ((N-M)·y + M·x) / N with the weights taken once.
struct SmaStep {
    double a, b;
    SmaStep(double n, double m) : a((n - m) / n), b(m / n) {}
    double operator()(double y, double x) const { return std::fma(a, y, b * x); }
};

const char* const kKdj =
    "RSV:=(CLOSE-LLV(LOW,9))/(HHV(HIGH,9)-LLV(LOW,9))*100;K:SMA(RSV,3,1);D:SMA(K,3,1);J:3*K-2*D;";
const char* const kRsi = "LC:=REF(CLOSE,1);RSI:SMA(MAX(CLOSE-LC,0),6,1)/SMA(ABS(CLOSE-LC),6,1)*100;";
const char* const kBoll = "MID:MA(CLOSE,20);UPPER:MID+2*STD(CLOSE,20);LOWER:MID-2*STD(CLOSE,20);";
const char* const kChannel = "R:HHV(HIGH,50)-LLV(LOW,50);S:STD(CLOSE,50);W:R/S;";

HAND_LOOP void HandKdj(const BarPrices& p, double* j) {
    const SmaStep sma(3, 1);
    double k = 0, d = 0;
    for (uint32_t t = 0; t < kBars; ++t) {
        double lo = WindowMin(p, &KLineBar::low, t, 9), range = WindowMax(p, &KLineBar::high, t, 9) - lo;
        double rsv = range == 0 ? 0.0 : (p(&KLineBar::close, t) - lo) / range * 100;
        k = t == 0 ? rsv : sma(k, rsv);
        d = t == 0 ? k : sma(d, k);
        j[t] = 3 * k - 2 * d;
    }
}
void BM_KDJ(benchmark::State& state) {
    RunPair(state, kKdj, 3, [](double* j) { HandKdj(BarPrices(), j); });
}
BENCHMARK(BM_KDJ);

HAND_LOOP void HandRsi(const BarPrices& p, double* rsi) {
    const SmaStep sma(6, 1);
    double up = 0, all = 0;
    for (uint32_t t = 0; t < kBars; ++t) {
        double diff = p(&KLineBar::close, t) - p(&KLineBar::close, t == 0 ? 0 : t - 1);
        double u = diff > 0 ? diff : 0, a = std::fabs(diff);
        up = t == 0 ? u : sma(up, u);
        all = t == 0 ? a : sma(all, a);
        rsi[t] = all == 0 ? 0.0 : up / all * 100;
    }
}
void BM_RSI(benchmark::State& state) {
    RunPair(state, kRsi, 1, [](double* rsi) { HandRsi(BarPrices(), rsi); });
}
BENCHMARK(BM_RSI);

HAND_LOOP void HandBoll(const BarPrices& p, double* mid, double* upper, double* lower) {
    HandMa(p, 20, mid);
    for (uint32_t t = 0; t < kBars; ++t) {
        double sd = WindowStd(p, &KLineBar::close, t, 20);
        upper[t] = mid[t] + 2 * sd;
        lower[t] = mid[t] - 2 * sd;
    }
}
void BM_BOLL(benchmark::State& state) {
    static std::vector<double> mid(kBars), upper(kBars);
    RunPair(state, kBoll, 2, [](double* lower) { HandBoll(BarPrices(), mid.data(), upper.data(), lower); });
}
BENCHMARK(BM_BOLL);

HAND_LOOP void HandChannel(const BarPrices& p, double* w) {
    for (uint32_t t = 0; t < kBars; ++t) {
        double r = WindowMax(p, &KLineBar::high, t, 50) - WindowMin(p, &KLineBar::low, t, 50);
        double s = WindowStd(p, &KLineBar::close, t, 50);
        w[t] = s == 0 ? 0.0 : r / s;
    }
}
void BM_HHV_LLV_STD(benchmark::State& state) {
    RunPair(state, kChannel, 2, [](double* w) { HandChannel(BarPrices(), w); });
}
BENCHMARK(BM_HHV_LLV_STD);

// A quote on the last bar: the chart recalculates its indicator incrementally.
void BM_Engine_MACD_IncrementalLastBar(benchmark::State& state) {
    Engine e(kMacd);
    std::vector<KLineBar> live = Bars();
    if (!e.ok() || !e.Calculate(false, live.data())) {
        state.SkipWithError("no MACD");
        return;
    }
    int32_t tick = 0;
    for (auto _ : state) {
        live[kBars - 1].close = Bars()[kBars - 1].close + (++tick % 7) * 10;
        bool ok = e.Calculate(true, live.data());
        benchmark::DoNotOptimize(ok);
    }
    Engine full(kMacd);
    full.Calculate(false, live.data());
    if (std::fabs(full.Value(2, kBars - 1) - e.Value(2, kBars - 1)) > 1e-9)
        state.SkipWithError("incremental and full calculation differ");
}
BENCHMARK(BM_Engine_MACD_IncrementalLastBar);

} // namespace

BENCHMARK_MAIN();
