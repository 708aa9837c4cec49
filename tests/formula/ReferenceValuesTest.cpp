// The values of the common indicators over long series, to the bit: digests of every line value
// taken from the engine's plain arithmetic (each price and each average divided as written), so
// that a faster way of computing them that changes a single bit of a single value shows; and the
// whole-range evaluation against the bar-by-bar one over prices that go to zero, below zero and to
// the ends of the raw range, for several price divisors.
#include "FormulaFixture.h"

#include "formula/IndexQuotient.h"

#include <cinttypes>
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

// Taken from the plain division of every price and every average, before any other way of
// computing them was added.
const DigestCase kDigests[] = {
    {100,
     false,
     {0x44e5af24915014c2ULL, 0xb98cf0caaa4f1a38ULL, 0x21f1fdbef10086adULL, 0x466caa81e71cc025ULL,
      0xfb18e0d413948132ULL, 0x4ddbb4b58469cc6aULL, 0xfed3ec2ec609c990ULL, 0x5fd1e3d68440d671ULL,
      0x5cbc662b068de2a2ULL, 0x2234ad12470aee03ULL, 0xcf6c26b99b93b181ULL}},
    {1,
     true,
     {0xe0873ed0cf8be1c4ULL, 0x065f10dc3152a1c6ULL, 0x7db262380489a511ULL, 0x702651f3a9255ee2ULL,
      0x45a318417c4c7e87ULL, 0x0fa8a488bd9fd256ULL, 0x93de7c6b10387be2ULL, 0xf1c1293282487b20ULL,
      0x7acfebd98f25dd3dULL, 0x935194381cc828a0ULL, 0x2a69da27aecc203aULL}},
    {3,
     true,
     {0xb543552967de0ba3ULL, 0x3694514490117996ULL, 0xfc8841a65e1d2ba1ULL, 0x84cb296fa429a802ULL,
      0xff1126d3256a884eULL, 0x940d20542917843dULL, 0x66974e5dc5e6405fULL, 0x837b17931c4ff0daULL,
      0x226ec0633b43da60ULL, 0x301a611a5187cf36ULL, 0xd64b22455fde42d2ULL}},
    {100,
     true,
     {0xd2a119e506cacdc3ULL, 0x58f98ee211995a20ULL, 0xa55c84646ac8ac21ULL, 0x183fe667355de13aULL,
      0x08181657b0dcfff1ULL, 0x83f9f9637c9be31bULL, 0xe4bf91319d6fad62ULL, 0x487be17dc4df8fe2ULL,
      0xaebf4f0f91e8c6cbULL, 0xa5f6eb91144988e5ULL, 0x94eaada2e46bd374ULL}},
    {1000,
     true,
     {0xe7877f04a8cdab2bULL, 0x3a3237909e870a7fULL, 0x8e4895db9ed77ba9ULL, 0xb853beaeeaba3e10ULL,
      0x1a5b4dc1638f48d6ULL, 0x4bca773af4670261ULL, 0x1cab01e30a053ac8ULL, 0x3cb725b5467294daULL,
      0xf138f0d75d5aabd4ULL, 0xa88dc8ccb58e85f2ULL, 0xb143ab49f049aa25ULL}},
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
        // The recursions of EMA (a = N - 1, b = 2, d = N + 1) and SMA (a = N - M, b = M, d = N).
        const double weights[][3] = {{11, 2, 13}, {25, 2, 27}, {8, 2, 10},    {0, 2, 2}, {-6, 2, -4},
                                     {2, 1, 3},   {0, 5, 5},   {3.5, 0.5, 4}, {1, 2, 3}, {1e9, 2, 1e9 + 2}};
        for (const auto& w : weights) {
            for (uint64_t seed : {1u, 2u}) {
                std::vector<double> x = seed == 1 ? AnyValues(5003, 11) : std::vector<double>(5003, 0.0);
                if (seed == 2)
                    for (size_t i = 0; i < x.size(); ++i)
                        x[i] = 3500 + static_cast<double>((i * 7919) % 2001) / 100;
                std::vector<double> want(x.size()), got(x.size());
                double y = 12.5;
                for (size_t i = 0; i < x.size(); ++i)
                    want[i] = y = (w[0] * y + w[1] * x[i]) / w[2];
                LinearRecursion(x.data(), x.size(), 12.5, w[0], w[1], w[2], got.data());
                size_t at = 0;
                ASSERT_TRUE(SameBits(got, want, &at))
                    << "recursion " << w[0] << "," << w[1] << "," << w[2] << " at " << at << ": " << got[at]
                    << " vs " << want[at] << " x " << x[at];
            }
        }
        // Two recursions side by side, each as it runs alone.
        for (size_t p = 0; p + 1 < std::size(weights); ++p) {
            const double* w1 = weights[p];
            const double* w2 = weights[p + 1];
            std::vector<double> x1 = AnyValues(3001, 17 + p), x2(3001);
            for (size_t i = 0; i < x2.size(); ++i)
                x2[i] = i % 5 == 0 ? 0.0 : 3500 + static_cast<double>((i * 7919) % 2001) / 100;
            std::vector<double> want1(x1.size()), want2(x1.size()), got1(x1.size()), got2(x1.size());
            LinearRecursion(x1.data(), x1.size(), 3.25, w1[0], w1[1], w1[2], want1.data());
            LinearRecursion(x2.data(), x2.size(), -7.5, w2[0], w2[1], w2[2], want2.data());
            LinearRecursionPair(x1.data(), x2.data(), x1.size(), 3.25, -7.5, w1, w2, got1.data(),
                                got2.data());
            size_t at = 0;
            ASSERT_TRUE(SameBits(got1, want1, &at)) << "first of pair " << p << " at " << at;
            ASSERT_TRUE(SameBits(got2, want2, &at)) << "second of pair " << p << " at " << at;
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
