// The values of the common indicators over long series, to the bit: digests of every line value
// taken from the engine's plain arithmetic (each price and each moving average divided as written,
// the recursive averages stepped with their weights taken once), so that a faster way of computing
// them that changes a single bit of a single value shows; and the whole-range evaluation against
// the bar-by-bar one over prices that go to zero, below zero and to the ends of the raw range, for
// several price divisors.
#include "FormulaFixture.h"

#include "formula/IndexQuotient.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// Bars whose raw prices mix a random walk with zeros, negative prices and values near the ends of
// the 32-bit range; volumes include zero.
std::vector<KLineBar> HardBars(uint32_t n, uint32_t seed) {
    std::vector<KLineBar> bars = GeneratedBars(n, seed);
    uint64_t s = seed * 7919ULL + 1;
    auto next = [&s] {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(s >> 33);
    };
    for (KLineBar& b : bars) {
        switch (next() % 16) {
        case 0:
            b.close = 0;
            break;
        case 1:
            b.close = -b.close;
            b.low = -b.high;
            break;
        case 2:
            b.close = static_cast<int32_t>(next() | 0x40000000u);
            b.high = INT32_MAX;
            break;
        case 3:
            b.close = INT32_MIN + static_cast<int32_t>(next() % 1000);
            b.low = INT32_MIN;
            break;
        case 4:
            b.volume = 0;
            b.open = 0;
            break;
        default:
            break;
        }
    }
    return bars;
}

uint64_t Digest(const CQzIndex& idx, uint32_t n) {
    uint64_t h = 1469598103934665603ULL;
    for (int l = 0; l < idx.GetVariableCount(); ++l)
        for (uint32_t i = 0; i < n; ++i) {
            double v = idx.GetVariable(l)->GetValue(i);
            uint64_t bits;
            std::memcpy(&bits, &v, sizeof(bits));
            for (int k = 0; k < 8; ++k) {
                h ^= (bits >> (8 * k)) & 0xFF;
                h *= 1099511628211ULL;
            }
        }
    return h;
}

const char* const kIndicators[] = {
    "X:MA(C,5);",
    "X:MA(C,60);",
    "X:EMA(C,12);",
    "DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2;",
    "RSV:=(C-LLV(L,9))/(HHV(H,9)-LLV(L,9))*100;K:SMA(RSV,3,1);D:SMA(K,3,1);J:3*K-2*D;",
    "LC:=REF(C,1);RSI:SMA(MAX(C-LC,0),6,1)/SMA(ABS(C-LC),6,1)*100;",
    "MID:MA(C,20);UPPER:MID+2*STD(C,20);LOWER:MID-2*STD(C,20);",
    "R:HHV(H,50)-LLV(L,50);S:STD(C,50);W:R/S;",
    "A:MA(C,0);B:SUM(C,0);E:MA(C,1024);F:MA(C,1025);G:MA(V,10);I:MA(O,3)/7;",
    "A:EMA(C,0);B:EMA(C,-1);E:EMA(C,-5);F:EMA(C,1);G:EMA(V,3);I:EMA(C,2.7);",
    "A:SMA(C,7,3);B:SMA(C,5,5);E:SMA(C,4,0.5);F:SMA(O-C,10,1);",
};

struct DigestCase {
    uint32_t divisor;
    bool hard;
    uint64_t digest[std::size(kIndicators)];
};

// Taken from the plain code: every price and every moving average divided as written, the
// recursive averages stepped with their weights taken once, before any faster way was added.
const DigestCase kDigests[] = {
    {100,
     false,
     {0x44e5af24915014c2ULL, 0xb98cf0caaa4f1a38ULL, 0x740d5879d63dbe7aULL, 0xf907574f78401580ULL,
      0x50c911034d4fd412ULL, 0xb0e3b083d91290d9ULL, 0xfed3ec2ec609c990ULL, 0x5fd1e3d68440d671ULL,
      0x5cbc662b068de2a2ULL, 0x241f7104ebde71f4ULL, 0xb9327a8fd9ffcf7bULL}},
    {1,
     true,
     {0xe0873ed0cf8be1c4ULL, 0x065f10dc3152a1c6ULL, 0xeefe29ea43db16afULL, 0x961b3c79a2de4fe1ULL,
      0x4cd1f5b62bd35a3bULL, 0x85e876a56ada084bULL, 0x93de7c6b10387be2ULL, 0xf1c1293282487b20ULL,
      0x7acfebd98f25dd3dULL, 0x33191fc937784441ULL, 0x248fcac4094f6162ULL}},
    {3,
     true,
     {0xb543552967de0ba3ULL, 0x3694514490117996ULL, 0xa85ad615dab71878ULL, 0x1b1a6dcab4e3e7caULL,
      0x9e13e793d909d10fULL, 0x1ed765e5b0987b78ULL, 0x66974e5dc5e6405fULL, 0x837b17931c4ff0daULL,
      0x226ec0633b43da60ULL, 0xa7ae5bded28160bfULL, 0xf7668800fa340174ULL}},
    {100,
     true,
     {0xd2a119e506cacdc3ULL, 0x58f98ee211995a20ULL, 0xe450add5839da2eaULL, 0x12f573adae0419efULL,
      0xdc51f5cff1974af1ULL, 0x4c9600869afebff2ULL, 0xe4bf91319d6fad62ULL, 0x487be17dc4df8fe2ULL,
      0xaebf4f0f91e8c6cbULL, 0xf5d5dd4c4e7058c7ULL, 0x8a61afc6bbc1b2f6ULL}},
    {1000,
     true,
     {0xe7877f04a8cdab2bULL, 0x3a3237909e870a7fULL, 0x984f106fc9cf59ddULL, 0x8496201ad0335705ULL,
      0x5f971ab2a9ab7b10ULL, 0x75bf5460fb97ed6fULL, 0x1cab01e30a053ac8ULL, 0x3cb725b5467294daULL,
      0xf138f0d75d5aabd4ULL, 0xe9fd7d71ca81e106ULL, 0xb38318b4b70cdf83ULL}},
};

} // namespace

TEST(ReferenceValues, TheCommonIndicatorsKeepEveryBitOverFifteenThousandBars) {
    constexpr uint32_t kBars = 15000;
    for (const DigestCase& c : kDigests) {
        std::vector<KLineBar> bars = c.hard ? HardBars(kBars, 77) : GeneratedBars(kBars, 42);
        STKINFO info = TestInstrument(c.divisor);
        std::string got;
        for (size_t f = 0; f < std::size(kIndicators); ++f) {
            for (bool series : {true, false}) {
                SeriesMode mode(series);
                CQzIndex idx;
                ASSERT_TRUE(idx.Compile(kIndicators[f], true)) << kIndicators[f] << ": " << ErrorOf(idx);
                ASSERT_TRUE(
                    idx.Calculate(0, info.code, SERIES_DAY, 1, &info, bars.data(), kBars, false, false));
                uint64_t d = Digest(idx, kBars);
                char text[32];
                std::snprintf(text, sizeof(text), "0x%016" PRIx64 "ULL, ", d);
                if (series) got += text;
                EXPECT_EQ(d, c.digest[f])
                    << kIndicators[f] << " divisor " << c.divisor << (c.hard ? " hard" : "")
                    << (series ? " whole-range" : " bar by bar");
            }
        }
        if (HasFailure()) std::printf("divisor %u%s: {%s}\n", c.divisor, c.hard ? " hard" : "", got.c_str());
    }
}

// EMA and SMA take their weights once and step y = a * y' + b * x with one rounding less than the
// written division form ((N - 1) * Y' + 2 * X) / (N + 1): over 15000 bars of ordinary and of hard
// prices (zeros, negative, the ends of the raw range) every value stays within 1e-12 of the
// division form's, relative to the largest price so far (the average of prices near zero after
// huge ones is near zero itself, where a relative difference says nothing).
TEST(ReferenceValues, RecursiveAveragesStayWithinOnePartInATrillionOfTheDivisionForm) {
    constexpr uint32_t kBars = 15000;
    struct Average {
        const char* formula;
        double n, m; // m = 0: EMA(C, n)
    };
    const Average averages[] = {{"X:EMA(C,2);", 2, 0},     {"X:EMA(C,12);", 12, 0},
                                {"X:EMA(C,26);", 26, 0},   {"X:EMA(C,250);", 250, 0},
                                {"X:SMA(C,3,1);", 3, 1},   {"X:SMA(C,6,1);", 6, 1},
                                {"X:SMA(C,20,2);", 20, 2}, {"X:SMA(C,4,0.5);", 4, 0.5}};
    for (uint32_t divisor : {1u, 3u, 100u, 1000u})
        for (bool hard : {false, true}) {
            std::vector<KLineBar> bars = hard ? HardBars(kBars, 31 + divisor) : GeneratedBars(kBars, divisor);
            STKINFO info = TestInstrument(divisor);
            for (const Average& a : averages) {
                CQzIndex idx;
                ASSERT_TRUE(idx.Compile(a.formula, true)) << a.formula;
                ASSERT_TRUE(
                    idx.Calculate(0, info.code, SERIES_DAY, 1, &info, bars.data(), kBars, false, false));
                double y = 0, scale = 0, worst = 0;
                for (uint32_t i = 0; i < kBars; ++i) {
                    const double x = static_cast<double>(bars[i].close) / divisor;
                    y = i == 0     ? x
                        : a.m == 0 ? ((a.n - 1) * y + 2 * x) / (a.n + 1)
                                   : ((a.n - a.m) * y + a.m * x) / a.n;
                    scale = std::max(scale, std::fabs(x));
                    const double got = idx.GetVariable(0)->GetValue(i);
                    const double off = std::fabs(got - y) / std::max(scale, 1e-300);
                    worst = std::max(worst, off);
                    ASSERT_LE(off, 1e-12) << a.formula << " divisor " << divisor << (hard ? " hard" : "")
                                          << " bar " << i << ": " << got << " vs " << y;
                }
                char worstText[32];
                std::snprintf(worstText, sizeof(worstText), "%.3g", worst);
                RecordProperty(std::string(a.formula) + " divisor " + std::to_string(divisor) +
                                   (hard ? " hard" : ""),
                               worstText);
            }
        }
}

void CheckHardPrices();

// Every value of the whole-range evaluation equals the bar-by-bar one, also where prices are zero,
// negative or huge and for divisors whose reciprocals are inexact.
// Limits the quotient kernels for a scope.
struct KernelLimit {
    explicit KernelLimit(int level) { LimitQuotientKernels(level); }
    ~KernelLimit() { LimitQuotientKernels(2); }
};

TEST(ReferenceValues, WholeRangeEqualsBarByBarOnHardPrices) {
    for (int level = QuotientKernelLevel(); level >= 0; --level) {
        SCOPED_TRACE("quotient kernels " + std::to_string(level));
        KernelLimit limit(level);
        CheckHardPrices();
    }
}

void CheckHardPrices() {
    constexpr uint32_t kBars = 5000;
    const char* const extra[] = {"X:C/3+O/7-H/1000;Y:MA(C*3,7)/9;Z:EMA(C/3,4)+SMA(H,9,2);"};
    for (uint32_t divisor : {1u, 3u, 7u, 10u, 100u, 1000u, 10000u, 65536u}) {
        std::vector<KLineBar> bars = HardBars(kBars, divisor);
        STKINFO info = TestInstrument(divisor);
        std::vector<const char*> formulas(std::begin(kIndicators), std::end(kIndicators));
        formulas.insert(formulas.end(), std::begin(extra), std::end(extra));
        for (const char* f : formulas) {
            CQzIndex a, b;
            ASSERT_TRUE(a.Compile(f, true)) << f;
            ASSERT_TRUE(b.Compile(f, true));
            {
                SeriesMode on(true);
                ASSERT_TRUE(
                    a.Calculate(0, info.code, SERIES_DAY, 1, &info, bars.data(), kBars, false, false));
            }
            {
                SeriesMode off(false);
                ASSERT_TRUE(
                    b.Calculate(0, info.code, SERIES_DAY, 1, &info, bars.data(), kBars, false, false));
            }
            for (int l = 0; l < a.GetVariableCount(); ++l)
                for (uint32_t i = 0; i < kBars; ++i) {
                    double x = a.GetVariable(l)->GetValue(i), y = b.GetVariable(l)->GetValue(i);
                    ASSERT_EQ(std::memcmp(&x, &y, sizeof(x)), 0)
                        << f << " divisor " << divisor << " line " << l << " bar " << i << ": " << x << " vs "
                        << y;
                }
        }
    }
}

namespace {

// Values of every kind a quotient meets: prices, sums, whole numbers, zeros of both signs, the
// smallest and largest magnitudes, subnormals, infinities, NaN and arbitrary bit patterns.
std::vector<double> AnyValues(size_t n, uint64_t seed) {
    std::vector<double> v;
    uint64_t s = seed;
    auto next = [&s] {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return s;
    };
    const double specials[] = {0.0,
                               -0.0,
                               1.0,
                               -1.0,
                               std::numeric_limits<double>::denorm_min(),
                               -std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               0x1p-968,
                               0x1p-969,
                               4503599627370496.0,
                               9007199254740993.0};
    while (v.size() < n) {
        uint64_t r = next();
        switch (r % 8) {
        case 0:
            v.push_back(specials[(r >> 8) % std::size(specials)]);
            break;
        case 1:
            v.push_back(static_cast<double>(static_cast<int32_t>(r >> 16)));
            break;
        case 2: {
            uint64_t bits = next();
            double d;
            std::memcpy(&d, &bits, sizeof(d));
            v.push_back(d);
            break;
        }
        case 3:
            v.push_back(static_cast<double>((r >> 20) % 1000000) / 100.0 * ((r & 1) ? -1 : 1));
            break;
        default:
            v.push_back(std::ldexp(static_cast<double>(r >> 11), static_cast<int>((r >> 3) % 64) - 80));
            break;
        }
    }
    return v;
}

// Every bit the same; any NaN equals any NaN (which of two NaN operands a sum passes on is the
// compiler's choice of operand order, in the plain code as much as in the kernels).
bool SameBits(const std::vector<double>& a, const std::vector<double>& b, size_t* at) {
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0 && !(a[i] != a[i] && b[i] != b[i])) {
            *at = i;
            return false;
        }
    return true;
}

} // namespace

// The quotient kernels, each kind the processor has, against the division itself.
TEST(Quotients, EveryKernelGivesTheDivisionsValuesToTheBit) {
    const double divisors[] = {1,    2,    3,     7,  10,          13,  27,           100,
                               1000, 1025, 65536, 99, 1e4,         1e6, 2147483647.0, 2147483648.0,
                               3.5,  0.1,  -4,    0,  4294967296.0};
    for (int level = QuotientKernelLevel(); level >= 0; --level) {
        SCOPED_TRACE("quotient kernels " + std::to_string(level));
        KernelLimit limit(level);
        for (double d : divisors) {
            std::vector<double> a = AnyValues(20011, static_cast<uint64_t>(d * 977) + 5);
            std::vector<double> want(a.size()), got(a.size());
            for (size_t i = 0; i < a.size(); ++i)
                want[i] = a[i] / d;
            DivideByWhole(a.data(), d, got.data(), a.size());
            size_t at = 0;
            ASSERT_TRUE(SameBits(got, want, &at))
                << a[at] << " / " << d << ": " << got[at] << " vs " << want[at];
            // In place.
            got = a;
            DivideByWhole(got.data(), d, got.data(), got.size());
            ASSERT_TRUE(SameBits(got, want, &at)) << a[at] << " / " << d << " in place";
        }
        // The recursions of EMA (N = 12, 26, 9, 0, -5, 1) and SMA (N, M = 3, 1; 5, 5; 4, 0.5; 1e9, 2).
        const RecursionWeights weights[] = {
            EmaWeights(12), EmaWeights(26),   EmaWeights(9),    EmaWeights(0),      EmaWeights(-5),
            EmaWeights(1),  SmaWeights(3, 1), SmaWeights(5, 5), SmaWeights(4, 0.5), SmaWeights(1e9, 2)};
        for (const RecursionWeights& w : weights) {
            for (uint64_t seed : {1u, 2u}) {
                std::vector<double> x = seed == 1 ? AnyValues(5003, 11) : std::vector<double>(5003, 0.0);
                if (seed == 2)
                    for (size_t i = 0; i < x.size(); ++i)
                        x[i] = 3500 + static_cast<double>((i * 7919) % 2001) / 100;
                std::vector<double> want(x.size()), got(x.size());
                double y = 12.5;
                for (size_t i = 0; i < x.size(); ++i)
                    want[i] = y = std::fma(w.a, y, w.b * x[i]);
                LinearRecursion(x.data(), x.size(), 12.5, w, got.data());
                size_t at = 0;
                ASSERT_TRUE(SameBits(got, want, &at))
                    << "recursion " << w.a << "," << w.b << " at " << at << ": " << got[at] << " vs "
                    << want[at] << " x " << x[at];
            }
        }
        // Two recursions side by side, each as it runs alone.
        for (size_t p = 0; p + 1 < std::size(weights); ++p) {
            const RecursionWeights w1 = weights[p];
            const RecursionWeights w2 = weights[p + 1];
            std::vector<double> x1 = AnyValues(3001, 17 + p), x2(3001);
            for (size_t i = 0; i < x2.size(); ++i)
                x2[i] = i % 5 == 0 ? 0.0 : 3500 + static_cast<double>((i * 7919) % 2001) / 100;
            std::vector<double> want1(x1.size()), want2(x1.size()), got1(x1.size()), got2(x1.size());
            LinearRecursion(x1.data(), x1.size(), 3.25, w1, want1.data());
            LinearRecursion(x2.data(), x2.size(), -7.5, w2, want2.data());
            LinearRecursionPair(x1.data(), x2.data(), x1.size(), 3.25, -7.5, w1, w2, got1.data(),
                                got2.data());
            size_t at = 0;
            ASSERT_TRUE(SameBits(got1, want1, &at)) << "first of pair " << p << " at " << at;
            ASSERT_TRUE(SameBits(got2, want2, &at)) << "second of pair " << p << " at " << at;
        }
        // Prices: whole numbers of every size over whole divisors, taken from records with gaps.
        for (double d : {1.0, 3.0, 7.0, 100.0, 1000.0, 65536.0, 99991.0, 2147483647.0, 2147483648.0}) {
            std::vector<int32_t> raw(2 * 4099);
            uint64_t s = static_cast<uint64_t>(d) + 3;
            for (size_t i = 0; i < raw.size(); i += 2) {
                s = s * 6364136223846793005ULL + 1442695040888963407ULL;
                const int32_t edge[] = {0, 1, -1, INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1};
                raw[i] = i % 10 == 0  ? edge[(s >> 40) % std::size(edge)]
                         : i % 3 == 0 ? static_cast<int32_t>(s >> 32)
                                      : static_cast<int32_t>((s >> 33) % 2000000) - 1000000;
            }
            PriceColumn col;
            col.first = reinterpret_cast<const unsigned char*>(raw.data());
            col.stride = 2 * sizeof(int32_t);
            col.divisor = d;
            const size_t n = raw.size() / 2;
            std::vector<double> want(n), got(n);
            for (size_t i = 0; i < n; ++i)
                want[i] = static_cast<double>(raw[2 * i]) / d;
            Prices(col, n, got.data());
            size_t at = 0;
            ASSERT_TRUE(SameBits(got, want, &at))
                << raw[2 * at] << " / " << d << ": " << got[at] << " vs " << want[at];
        }
        // Recursions that take the prices themselves, alone and two at a time, against the prices
        // taken first, for lengths around the blocks the kernels take.
        for (double d : {1.0, 7.0, 100.0}) {
            std::vector<int32_t> raw(1100);
            for (size_t i = 0; i < raw.size(); ++i)
                raw[i] = i % 7 == 0 ? 0 : static_cast<int32_t>((i * 7919) % 200001) - 50000;
            PriceColumn col;
            col.first = reinterpret_cast<const unsigned char*>(raw.data());
            col.stride = sizeof(int32_t);
            col.divisor = d;
            for (size_t n : {0u, 1u, 7u, 8u, 15u, 16u, 17u, 23u, 24u, 25u, 33u, 1099u}) {
                std::vector<double> x(n), want1(n), want2(n), got1(n), got2(n);
                for (size_t i = 0; i < n; ++i)
                    x[i] = static_cast<double>(raw[i]) / d;
                const RecursionWeights w1 = EmaWeights(12), w2 = SmaWeights(6, 1);
                LinearRecursion(x.data(), n, 2.5, w1, want1.data());
                LinearRecursion(x.data(), n, -1.5, w2, want2.data());
                PriceRecursion(col, n, 2.5, w1, got1.data());
                size_t at = 0;
                ASSERT_TRUE(SameBits(got1, want1, &at)) << "price recursion over " << n << " at " << at;
                PriceRecursionPair(col, n, 2.5, -1.5, w1, w2, got1.data(), got2.data());
                ASSERT_TRUE(SameBits(got1, want1, &at)) << "first of price pair over " << n << " at " << at;
                ASSERT_TRUE(SameBits(got2, want2, &at)) << "second of price pair over " << n << " at " << at;
            }
        }
        // Sliding means of prices, and of sums that cancel to zero.
        for (uint32_t n : {1u, 5u, 60u, 1024u}) {
            std::vector<double> x(6000);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = i % 3 == 0 ? 0.0 : 3500 + static_cast<double>((i * 7919) % 2001) / 100;
            double acc = 0;
            for (uint32_t i = 0; i < n; ++i)
                acc += x[i];
            const size_t count = x.size() - n;
            std::vector<double> want(count), got(count);
            double sum = acc;
            for (size_t i = 0; i < count; ++i) {
                sum += x[n + i] - x[i];
                want[i] = sum / n;
            }
            SlidingMean(x.data() + n, count, n, acc, got.data());
            size_t at = 0;
            ASSERT_TRUE(SameBits(got, want, &at)) << "mean of " << n << " at " << at;
        }
    }
}

// The window sums of STD and VAR, each kernel the processor has, against the plain loop that adds each
// window oldest first: values of every kind (NaN, infinities, zeros of both signs, subnormals) and
// ordinary prices, no window at all, fewer windows than a block of the kernels and a few blocks.
TEST(WindowSums, EveryKernelGivesThePlainLoopsSumsToTheBit) {
    for (int level = QuotientKernelLevel(); level >= 0; --level) {
        SCOPED_TRACE("kernels " + std::to_string(level));
        KernelLimit limit(level);
        for (bool anyValues : {true, false}) {
            std::vector<double> x = AnyValues(1200, 29);
            if (!anyValues)
                for (size_t i = 0; i < x.size(); ++i)
                    x[i] = 3500 + static_cast<double>((i * 7919) % 2001) / 100;
            for (uint32_t n : {1u, 2u, 20u, 50u})
                for (size_t count : {0u, 1u, 15u, 16u, 17u, 33u, 1000u}) {
                    std::vector<double> want(count), wantSq(count), got(count, 1.0), gotSq(count, 1.0);
                    for (size_t k = 0; k < count; ++k) {
                        double s = 0, q = 0;
                        for (uint32_t i = 0; i < n; ++i) {
                            s += x[k + i];
                            q += x[k + i] * x[k + i];
                        }
                        want[k] = s;
                        wantSq[k] = q;
                    }
                    WindowSums(x.data(), count, n, got.data(), gotSq.data());
                    size_t at = 0;
                    ASSERT_TRUE(SameBits(got, want, &at)) << "window " << n << " of " << count << " at " << at;
                    ASSERT_TRUE(SameBits(gotSq, wantSq, &at))
                        << "squares, window " << n << " of " << count << " at " << at;
                }
        }
    }
}

// STD, STDP, VAR and VARP over series shorter than their window, as long as it and a little longer, and
// over prices that go to zero, below zero and to the ends of the raw range: the whole-range evaluation
// gives the bar-by-bar values with every kernel.
TEST(WindowSums, DeviationsOfShortSeriesAreTheBarByBarValues) {
    const char* const formula = "A:STD(C,20);B:STDP(H,20);E:VAR(L,3);F:VARP(C-O,50);G:STD(C,1);";
    for (int level = QuotientKernelLevel(); level >= 0; --level) {
        SCOPED_TRACE("kernels " + std::to_string(level));
        KernelLimit limit(level);
        for (uint32_t bars : {1u, 2u, 19u, 20u, 21u, 36u, 37u, 300u}) {
            std::vector<KLineBar> series = HardBars(bars, bars + 5);
            STKINFO info = TestInstrument(100);
            CQzIndex a, b;
            ASSERT_TRUE(a.Compile(formula, true) && b.Compile(formula, true));
            {
                SeriesMode on(true);
                ASSERT_TRUE(a.Calculate(0, info.code, SERIES_DAY, 1, &info, series.data(), bars, false, false));
            }
            {
                SeriesMode off(false);
                ASSERT_TRUE(b.Calculate(0, info.code, SERIES_DAY, 1, &info, series.data(), bars, false, false));
            }
            for (int l = 0; l < a.GetVariableCount(); ++l)
                for (uint32_t i = 0; i < bars; ++i) {
                    double x = a.GetVariable(l)->GetValue(i), y = b.GetVariable(l)->GetValue(i);
                    ASSERT_EQ(std::memcmp(&x, &y, sizeof(x)), 0)
                        << bars << " bars, line " << l << " bar " << i << ": " << x << " vs " << y;
                }
        }
    }
}

// MACD's two averages, their difference and its average in one pass, each kernel the processor has,
// against the three taken one after the other: no price, fewer prices than a block of the kernels, a few
// blocks; zeros, negative prices and the ends of the raw range; averages of any weights.
TEST(FollowedRecursions, OnePassGivesThePairTheDifferenceAndItsAverageToTheBit) {
    for (int level = QuotientKernelLevel(); level >= 0; --level) {
        SCOPED_TRACE("kernels " + std::to_string(level));
        KernelLimit limit(level);
        for (double d : {1.0, 7.0, 100.0, 3.5}) {
            std::vector<int32_t> raw(1100);
            for (size_t i = 0; i < raw.size(); ++i)
                raw[i] = i % 7 == 0    ? 0
                         : i % 11 == 0 ? (i % 2 ? INT32_MAX : INT32_MIN)
                                       : static_cast<int32_t>((i * 7919) % 200001) - 50000;
            PriceColumn col;
            col.first = reinterpret_cast<const unsigned char*>(raw.data());
            col.stride = sizeof(int32_t);
            col.divisor = d;
            for (size_t n : {0u, 1u, 2u, 7u, 8u, 15u, 16u, 17u, 24u, 25u, 33u, 1099u}) {
                const RecursionWeights w1 = EmaWeights(12), w2 = EmaWeights(26), w3 = SmaWeights(9, 2);
                std::vector<double> want1(n), want2(n), wantDif(n), wantFollow(n);
                PriceRecursionPair(col, n, 2.5, -1.5, w1, w2, want1.data(), want2.data());
                for (size_t i = 0; i < n; ++i)
                    wantDif[i] = want1[i] - want2[i];
                LinearRecursion(wantDif.data(), n, 0.25, w3, wantFollow.data());
                std::vector<double> got1(n), got2(n), gotDif(n), gotFollow(n);
                PriceRecursionPairFollowed(col, n, 2.5, -1.5, 0.25, w1, w2, w3, got1.data(), got2.data(),
                                           gotDif.data(), gotFollow.data());
                size_t at = 0;
                ASSERT_TRUE(SameBits(got1, want1, &at)) << "first over " << n << " at " << at;
                ASSERT_TRUE(SameBits(got2, want2, &at)) << "second over " << n << " at " << at;
                ASSERT_TRUE(SameBits(gotDif, wantDif, &at)) << "difference over " << n << " at " << at;
                ASSERT_TRUE(SameBits(gotFollow, wantFollow, &at)) << "its average over " << n << " at " << at;
            }
        }
    }
}

// Two averages side by side that divide one by the other as they go (RSI's SMA(..)/SMA(..)), each kernel
// the processor has, against the pair and then the division operator: values of every kind (NaN,
// infinities, zeros of both signs), no value, a few.
TEST(FollowedRecursions, AveragesDividedAsTheyGoAreThePairAndTheDivision) {
    for (int level = QuotientKernelLevel(); level >= 0; --level) {
        SCOPED_TRACE("kernels " + std::to_string(level));
        KernelLimit limit(level);
        std::vector<double> any = AnyValues(600, 41), prices(600);
        for (size_t i = 0; i < prices.size(); ++i)
            prices[i] = i % 4 == 0 ? 0.0 : static_cast<double>((i * 7919) % 2001) / 100;
        for (size_t n : {0u, 1u, 2u, 17u, 600u}) {
            const RecursionWeights w1 = SmaWeights(6, 1), w2 = SmaWeights(6, 1);
            std::vector<double> want1(n), want2(n), want(n), got1(n), got2(n), got(n);
            LinearRecursionPair(any.data(), prices.data(), n, 0.0, 0.0, w1, w2, want1.data(), want2.data());
            for (size_t i = 0; i < n; ++i) {
                const double q = want1[i] / want2[i];
                want[i] = want2[i] == 0.0 ? 0.0 : q;
            }
            LinearRecursionPairQuotient(any.data(), prices.data(), n, 0.0, 0.0, w1, w2, got1.data(), got2.data(),
                                        got.data());
            size_t at = 0;
            ASSERT_TRUE(SameBits(got1, want1, &at)) << "first over " << n << " at " << at;
            ASSERT_TRUE(SameBits(got2, want2, &at)) << "second over " << n << " at " << at;
            ASSERT_TRUE(SameBits(got, want, &at)) << "quotient over " << n << " at " << at;
        }
    }
}

// MACD- and RSI-shaped indicators over one, two, three and a few hundred bars, whole and then
// incrementally with the last bar moving: every line as the bar-by-bar evaluation gives it, also for
// lines that only look like them (another price, a line that is not the difference, a second average of
// something else, a division that is not of the pair) and for prices that several lines read.
TEST(FollowedRecursions, FusedLinesOverShortAndGrowingSeriesAreTheBarByBarValues) {
    const char* const formulas[] = {
        "DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2;",
        "LC:=REF(C,1);RSI:SMA(MAX(C-LC,0),6,1)/SMA(ABS(C-LC),6,1)*100;",
        "A:SMA(C-O,3,1)/SMA(H-L,5,2)*100+REF(L,2);B:REF(C,0)+REF(C,400);",
        "A:100*SMA(C,3,1)/SMA(C,5,2);B:SMA(C,3,1)/(SMA(O,5,2)-H);",
        "A:SMA(H,6,1)-EMA(H,3);B:SMA(A,4,2);",
        "A:EMA(C,12)-EMA(O,26);B:EMA(A,9);",
        "A:EMA(C,12)+EMA(C,26);B:EMA(A,9);",
        "A:EMA(C,12)-EMA(C,26);B:EMA(C,9);",
        "A:EMA(C,12)-EMA(C,-1);B:EMA(A,9);",
        "A:EMA(C,12)-EMA(C,26);B:EMA(A,-1);C2:A;",
    };
    STKINFO info = TestInstrument(100);
    for (const char* f : formulas)
        for (uint32_t bars : {1u, 2u, 3u, 4u, 300u}) {
            std::vector<KLineBar> series = HardBars(bars + 1, bars + 11);
            CQzIndex a, b;
            ASSERT_TRUE(a.Compile(f, true) && b.Compile(f, true)) << f;
            auto same = [&](const char* step) {
                for (int l = 0; l < a.GetVariableCount(); ++l)
                    for (uint32_t i = 0; i < a.calcCount; ++i) {
                        double x = a.GetVariable(l)->GetValue(i), y = b.GetVariable(l)->GetValue(i);
                        ASSERT_EQ(std::memcmp(&x, &y, sizeof(x)), 0)
                            << f << " " << step << ", " << bars << " bars, line " << l << " bar " << i << ": " << x
                            << " vs " << y;
                    }
            };
            for (bool incremental : {false, true}) {
                if (incremental) series[bars].close += 700; // the last bar moves, one more bar comes
                const uint32_t n = incremental ? bars + 1 : bars;
                {
                    SeriesMode on(true);
                    ASSERT_TRUE(a.Calculate(0, info.code, SERIES_DAY, 1, &info, series.data(), n, false, incremental));
                }
                {
                    SeriesMode off(false);
                    ASSERT_TRUE(b.Calculate(0, info.code, SERIES_DAY, 1, &info, series.data(), n, false, incremental));
                }
                same(incremental ? "incremental" : "whole");
            }
        }
}
