// The price distribution: bars per traded price in descending order with the sides split, the day's
// totals, and the trade natures by open-interest change, side and volume unit.
#include "chart/DistributePrice.h"
#include "ChartFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace chartt;

// Build hands the ticks to SetTicks and then computes bars and natures, so a test only lists ticks
// and reads the results from dist. The attributes are taken from the security after its quote is
// filled.
class DistributePriceTest : public ::testing::Test {
protected:
    void SetUp() override {
        s = mk.Add(kNight, "cu2409", 1, 0);
        // The reference for a bar's kind: a price above 100 gives 1, 100 itself 2, and a price
        // below it 3.
        s.GetQuote()->prevClose = 100;
        // Ticks with an open interest of 1000 therefore show no change, not even the first of the
        // day, and count as turnover.
        s.GetQuote()->prevOpenInterest = 1000;
        a = AttrOf(s);
    }
    void Build(const std::vector<TICK>& t) {
        ASSERT_TRUE(dist.SetTicks(t.data(), static_cast<int>(t.size()), a));
        dist.Build(a);
    }
    ChartMarkets mk;
    STKPTR s;
    VIEW_ATTR_15 a;
    CDistributePrice dist;
};

TEST_F(DistributePriceTest, BarsOfADayWithTotals) {
    Build({Tick(100, 3, 1, 1000), Tick(101, 2, 2, 1000), Tick(99, 4, 1, 1000), Tick(100, 5, 3, 1000),
           Tick(101, 1, 1, 1000)});
    ASSERT_EQ(dist.bars.size(), 3u);
    EXPECT_EQ(dist.bars[0].price, 101);
    EXPECT_EQ(dist.bars[1].price, 100);
    EXPECT_EQ(dist.bars[2].price, 99);
    EXPECT_EQ(dist.bars[0].kind, 1);
    EXPECT_EQ(dist.bars[1].kind, 2);
    EXPECT_EQ(dist.bars[2].kind, 3);
    // A buy of 3 and an undirected 5 at 100: buy trunc(3 + 2.5), sell trunc(0 + 2.5).
    EXPECT_EQ(dist.bars[1].buyVolume, 5u);
    EXPECT_EQ(dist.bars[1].sellVolume, 2u);
    EXPECT_EQ(dist.bars[0].buyVolume, 1u);
    EXPECT_EQ(dist.bars[0].sellVolume, 2u);
    // The total adds the traded volumes, 3 + 2 + 4 + 5 + 1 = 15. The largest bar is measured by
    // its truncated sides, 5 + 2 = 7, although 8 were traded at 100.
    EXPECT_EQ(dist.totalVolume, 15u);
    EXPECT_EQ(dist.maxBarVolume, 7u);
    // The agent's records are never changed: the copy's open interest became changes.
    EXPECT_EQ(dist.ticks.Get()[0].openInterest, 0u);
}

struct NatureCase {
    const char* name;
    uint16_t unit;
    double volume;
    int32_t oiChange;
    uint8_t side;
    // The slot of natureVolumes that must hold the volume. -2 stands for an undirected turnover,
    // which is expected in slots 0 and 1 together.
    int index;
    // With index -2 this is the volume of each of the two slots, so 5 for a trade of 10.
    uint64_t volumeIn;
    int part; // -1 none
    // What the volume exceeds the open-interest change by: 10 traded with a change of 4 leaves 6.
    // A change larger than the volume leaves 0, not a negative number.
    uint64_t partValue;
};

class TradeNatureTest : public ::testing::TestWithParam<NatureCase> {};

TEST_P(TradeNatureTest, TickCountsAsItsNature) {
    const NatureCase& c = GetParam();
    ChartMarkets mk;
    STKPTR s = mk.Add(kNight, "cu2409", 1, 0);
    s.GetInfoMutable()->volumeUnit = c.unit;
    s.GetQuote()->prevOpenInterest = 1000;
    VIEW_ATTR_15 a = AttrOf(s);
    // The first tick of the day is compared with the previous day's open interest of the quote.
    std::vector<TICK> t = {Tick(100, c.volume, c.side, static_cast<uint32_t>(1000 + c.oiChange))};
    CDistributePrice d;
    ASSERT_TRUE(d.SetTicks(t.data(), 1, a));
    d.Build(a);
    // All eight slots are compared, so volume counted under a second nature fails as well.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(d.natureVolumes[i],
                  i == c.index ? c.volumeIn : (c.index == -2 && (i == 0 || i == 1) ? c.volumeIn : 0u))
            << "nature " << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(d.natureParts[i], i == c.part ? c.partValue : 0u) << "part " << i;
}

// With a unit of 10, a fall of 5 stays below one unit and counts as turnover, while a fall of 15
// closes one side and leaves 30 - 15 = 15 as its part. A change equal to the volume is an opening
// or closing of both sides.
INSTANTIATE_TEST_SUITE_P(
    Natures, TradeNatureTest,
    ::testing::Values(
        NatureCase{"BuyWithoutChangeIsLongTurnover", 1, 10, 0, 1, NATURE_LONG_TURNOVER, 10, -1, 0},
        NatureCase{"SellWithoutChangeIsShortTurnover", 1, 10, 0, 2, NATURE_SHORT_TURNOVER, 10, -1, 0},
        NatureCase{"UndirectedTurnoverIsHalfEach", 1, 10, 0, 3, -2, 5, -1, 0},
        NatureCase{"RiseByTheVolumeIsBothOpening", 1, 10, 10, 2, NATURE_BOTH_OPEN, 10, -1, 0},
        NatureCase{"FallByTheVolumeIsBothClosing", 1, 10, -10, 1, NATURE_BOTH_CLOSE, 10, -1, 0},
        NatureCase{"BuyWithASmallerRiseIsLongOpening", 1, 10, 4, 1, NATURE_LONG_OPEN, 10, 0, 6},
        NatureCase{"BuyWithALargerRiseHasNoPart", 1, 10, 12, 1, NATURE_LONG_OPEN, 10, 0, 0},
        NatureCase{"SellWithASmallerRiseIsShortOpening", 1, 10, 4, 2, NATURE_SHORT_OPEN, 10, 1, 6},
        NatureCase{"SellWithAFallIsLongClosing", 1, 10, -4, 2, NATURE_LONG_CLOSE, 10, 3, 6},
        NatureCase{"BuyWithAFallIsShortClosing", 1, 10, -4, 1, NATURE_SHORT_CLOSE, 10, 2, 6},
        NatureCase{"UnitOfTenSmallFallIsTurnover", 10, 30, -5, 1, NATURE_LONG_TURNOVER, 30, -1, 0},
        NatureCase{"UnitOfTenLargerFallClosesOneSide", 10, 30, -15, 1, NATURE_SHORT_CLOSE, 30, 2, 15}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(DistributePriceTest, CountersHoldADayOfABusyContract) {
    // Five billion shares in one price: more than 32 bits hold.
    Build({Tick(100, 3e9, 1, 1000), Tick(100, 2e9, 1, 1000)});
    EXPECT_EQ(dist.totalVolume, 5000000000ull);
    EXPECT_EQ(dist.bars[0].buyVolume, 5000000000ull);
    EXPECT_EQ(dist.natureVolumes[NATURE_LONG_TURNOVER], 5000000000ull);
}

TEST_F(DistributePriceTest, AnotherSecurityStartsFromNothing) {
    Build({Tick(100, 3, 1, 1000)});
    ASSERT_EQ(dist.bars.size(), 1u);
    STKPTR other = mk.Add(kNight, "al2409", 1, 0);
    VIEW_ATTR_15 b = AttrOf(other);
    // No ticks is valid input, even with a null pointer. The bars and totals of the first security
    // must be gone already here, before Build runs.
    ASSERT_TRUE(dist.SetTicks(nullptr, 0, b));
    EXPECT_TRUE(dist.bars.empty());
    EXPECT_EQ(dist.totalVolume, 0u);
    EXPECT_EQ(dist.natureVolumes[NATURE_LONG_TURNOVER], 0u);
    dist.Build(b);
    EXPECT_TRUE(dist.bars.empty());
}

} // namespace
