// The values of the common indicators over long series, to the bit: digests of every line value
// taken from the engine's plain arithmetic (each price and each average divided as written), so
// that a faster way of computing them that changes a single bit of a single value shows; and the
// whole-range evaluation against the bar-by-bar one over prices that go to zero, below zero and to
// the ends of the raw range, for several price divisors.
#include "FormulaFixture.h"

#include <cinttypes>
#include <cstdio>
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

// Every value of the whole-range evaluation equals the bar-by-bar one, also where prices are zero,
// negative or huge and for divisors whose reciprocals are inexact.
TEST(ReferenceValues, WholeRangeEqualsBarByBarOnHardPrices) {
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
