// Speed of the formula engine: compiling a 20-line formula, and calculating indicators over 15000
// bars, each beside a hand-written loop that computes the same values over the same bars in the
// same run; and the incremental update of the last bar.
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

std::vector<double> Field(int32_t KLineBar::*field) {
    std::vector<double> v;
    for (const KLineBar& b : Bars())
        v.push_back(static_cast<double>(b.*field) / kDivisor);
    return v;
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
// factor can be taken once, one pass where several lines follow each other.

void HandMa(const std::vector<double>& x, uint32_t n, std::vector<double>& out) {
    double sum = 0;
    const uint32_t head = std::min<uint32_t>(n, static_cast<uint32_t>(x.size()));
    for (uint32_t i = 0; i < head; ++i) {
        sum += x[i];
        out[i] = sum / (i + 1);
    }
    const double k = 1.0 / n;
    for (uint32_t i = head; i < x.size(); ++i) {
        sum += x[i] - x[i - n];
        out[i] = sum * k;
    }
}

void HandEma(const std::vector<double>& x, double n, std::vector<double>& out) {
    const double a = (n - 1) / (n + 1), b = 2 / (n + 1);
    double y = x[0];
    out[0] = y;
    for (size_t i = 1; i < x.size(); ++i) {
        y = a * y + b * x[i];
        out[i] = y;
    }
}

// MACD in one pass: both averages, the difference, its average and the bar.
struct Macd {
    std::vector<double> dif, dea;
    Macd() : dif(kBars), dea(kBars) {}
    void Run(const std::vector<double>& c, std::vector<double>& macd) {
        const double a12 = 11.0 / 13, b12 = 2.0 / 13, a26 = 25.0 / 27, b26 = 2.0 / 27, a9 = 8.0 / 10, b9 = 2.0 / 10;
        double e12 = c[0], e26 = c[0], d = 0, e = 0;
        for (uint32_t i = 0; i < kBars; ++i) {
            if (i > 0) {
                e12 = a12 * e12 + b12 * c[i];
                e26 = a26 * e26 + b26 * c[i];
            }
            d = e12 - e26;
            e = i == 0 ? d : a9 * e + b9 * d;
            dif[i] = d;
            dea[i] = e;
            macd[i] = (d - e) * 2;
        }
    }
};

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

// ---- Calculating, engine beside hand loop.

template <typename Hand>
void RunPair(benchmark::State& state, const char* formula, int line, Hand hand, bool engine) {
    std::vector<double> want(kBars);
    hand(want);
    if (!engine) {
        for (auto _ : state) {
            hand(want);
            benchmark::DoNotOptimize(want.data());
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBars);
        return;
    }
    Engine e(formula);
    if (!e.ok() || !e.Calculate() || !Same(e, line, want)) {
        state.SkipWithError("the engine's values differ from the hand loop's");
        return;
    }
    for (auto _ : state) {
        bool ok = e.Calculate();
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBars);
}

void MaPair(benchmark::State& state, uint32_t n, bool engine) {
    static const std::vector<double> close = Field(&KLineBar::close);
    std::string f = "X:MA(CLOSE," + std::to_string(n) + ");";
    RunPair(
        state, f.c_str(), 0, [n](std::vector<double>& out) { HandMa(close, n, out); }, engine);
}

void BM_Engine_MA5(benchmark::State& state) {
    MaPair(state, 5, true);
}
void BM_Hand_MA5(benchmark::State& state) {
    MaPair(state, 5, false);
}
void BM_Engine_MA60(benchmark::State& state) {
    MaPair(state, 60, true);
}
void BM_Hand_MA60(benchmark::State& state) {
    MaPair(state, 60, false);
}
BENCHMARK(BM_Engine_MA5);
BENCHMARK(BM_Hand_MA5);
BENCHMARK(BM_Engine_MA60);
BENCHMARK(BM_Hand_MA60);

void EmaPair(benchmark::State& state, bool engine) {
    static const std::vector<double> close = Field(&KLineBar::close);
    RunPair(
        state, "X:EMA(CLOSE,12);", 0, [](std::vector<double>& out) { HandEma(close, 12, out); }, engine);
}
void BM_Engine_EMA12(benchmark::State& state) {
    EmaPair(state, true);
}
void BM_Hand_EMA12(benchmark::State& state) {
    EmaPair(state, false);
}
BENCHMARK(BM_Engine_EMA12);
BENCHMARK(BM_Hand_EMA12);

void MacdPair(benchmark::State& state, bool engine) {
    static const std::vector<double> close = Field(&KLineBar::close);
    static Macd m;
    RunPair(
        state, kMacd, 2,
        [](std::vector<double>& out) { m.Run(close, out); },
        engine);
}
void BM_Engine_MACD(benchmark::State& state) {
    MacdPair(state, true);
}
void BM_Hand_MACD(benchmark::State& state) {
    MacdPair(state, false);
}
BENCHMARK(BM_Engine_MACD);
BENCHMARK(BM_Hand_MACD);

// ---- The indicators of the library, engine beside hand loop.

// Rescans of the window, oldest first, as a plain loop writes them.
double WindowMax(const std::vector<double>& x, uint32_t t, uint32_t n) {
    uint32_t s = t + 1 < n ? 0 : t + 1 - n;
    double r = x[s];
    for (uint32_t i = s + 1; i <= t; ++i)
        if (x[i] > r) r = x[i];
    return r;
}
double WindowMin(const std::vector<double>& x, uint32_t t, uint32_t n) {
    uint32_t s = t + 1 < n ? 0 : t + 1 - n;
    double r = x[s];
    for (uint32_t i = s + 1; i <= t; ++i)
        if (x[i] < r) r = x[i];
    return r;
}
double WindowStd(const std::vector<double>& x, uint32_t t, uint32_t n) {
    uint32_t s = t + 1 < n ? 0 : t + 1 - n;
    double sum = 0, sumSq = 0;
    for (uint32_t i = s; i <= t; ++i) {
        sum += x[i];
        sumSq += x[i] * x[i];
    }
    double m = t - s + 1;
    double v = m == 1 ? 0.0 : (m * sumSq - sum * sum) / (m * (m - 1));
    return v > 0 ? std::sqrt(v) : 0.0;
}
double SmaStep(double y, double x, double n, double m) {
    return ((n - m) * y + m * x) / n;
}

const char* const kKdj =
    "RSV:=(CLOSE-LLV(LOW,9))/(HHV(HIGH,9)-LLV(LOW,9))*100;K:SMA(RSV,3,1);D:SMA(K,3,1);J:3*K-2*D;";
const char* const kRsi = "LC:=REF(CLOSE,1);RSI:SMA(MAX(CLOSE-LC,0),6,1)/SMA(ABS(CLOSE-LC),6,1)*100;";
const char* const kBoll = "MID:MA(CLOSE,20);UPPER:MID+2*STD(CLOSE,20);LOWER:MID-2*STD(CLOSE,20);";
const char* const kChannel = "R:HHV(HIGH,50)-LLV(LOW,50);S:STD(CLOSE,50);W:R/S;";

void KdjPair(benchmark::State& state, bool engine) {
    static const std::vector<double> c = Field(&KLineBar::close), h = Field(&KLineBar::high),
                                     l = Field(&KLineBar::low);
    RunPair(
        state, kKdj, 3,
        [](std::vector<double>& j) {
            double k = 0, d = 0;
            for (uint32_t t = 0; t < kBars; ++t) {
                double lo = WindowMin(l, t, 9), range = WindowMax(h, t, 9) - lo;
                double rsv = range == 0 ? 0.0 : (c[t] - lo) / range * 100;
                k = t == 0 ? rsv : SmaStep(k, rsv, 3, 1);
                d = t == 0 ? k : SmaStep(d, k, 3, 1);
                j[t] = 3 * k - 2 * d;
            }
        },
        engine);
}
void BM_Engine_KDJ(benchmark::State& state) {
    KdjPair(state, true);
}
void BM_Hand_KDJ(benchmark::State& state) {
    KdjPair(state, false);
}
BENCHMARK(BM_Engine_KDJ);
BENCHMARK(BM_Hand_KDJ);

void RsiPair(benchmark::State& state, bool engine) {
    static const std::vector<double> c = Field(&KLineBar::close);
    RunPair(
        state, kRsi, 1,
        [](std::vector<double>& rsi) {
            double up = 0, all = 0;
            for (uint32_t t = 0; t < kBars; ++t) {
                double diff = c[t] - c[t == 0 ? 0 : t - 1];
                double u = diff > 0 ? diff : 0, a = std::fabs(diff);
                up = t == 0 ? u : SmaStep(up, u, 6, 1);
                all = t == 0 ? a : SmaStep(all, a, 6, 1);
                rsi[t] = all == 0 ? 0.0 : up / all * 100;
            }
        },
        engine);
}
void BM_Engine_RSI(benchmark::State& state) {
    RsiPair(state, true);
}
void BM_Hand_RSI(benchmark::State& state) {
    RsiPair(state, false);
}
BENCHMARK(BM_Engine_RSI);
BENCHMARK(BM_Hand_RSI);

void BollPair(benchmark::State& state, bool engine) {
    static const std::vector<double> c = Field(&KLineBar::close);
    static std::vector<double> mid(kBars), upper(kBars);
    RunPair(
        state, kBoll, 2,
        [](std::vector<double>& lower) {
            HandMa(c, 20, mid);
            for (uint32_t t = 0; t < kBars; ++t) {
                double sd = WindowStd(c, t, 20);
                upper[t] = mid[t] + 2 * sd;
                lower[t] = mid[t] - 2 * sd;
            }
        },
        engine);
}
void BM_Engine_BOLL(benchmark::State& state) {
    BollPair(state, true);
}
void BM_Hand_BOLL(benchmark::State& state) {
    BollPair(state, false);
}
BENCHMARK(BM_Engine_BOLL);
BENCHMARK(BM_Hand_BOLL);

void ChannelPair(benchmark::State& state, bool engine) {
    static const std::vector<double> c = Field(&KLineBar::close), h = Field(&KLineBar::high),
                                     l = Field(&KLineBar::low);
    RunPair(
        state, kChannel, 2,
        [](std::vector<double>& w) {
            for (uint32_t t = 0; t < kBars; ++t) {
                double r = WindowMax(h, t, 50) - WindowMin(l, t, 50);
                double s = WindowStd(c, t, 50);
                w[t] = s == 0 ? 0.0 : r / s;
            }
        },
        engine);
}
void BM_Engine_HHV_LLV_STD(benchmark::State& state) {
    ChannelPair(state, true);
}
void BM_Hand_HHV_LLV_STD(benchmark::State& state) {
    ChannelPair(state, false);
}
BENCHMARK(BM_Engine_HHV_LLV_STD);
BENCHMARK(BM_Hand_HHV_LLV_STD);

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
