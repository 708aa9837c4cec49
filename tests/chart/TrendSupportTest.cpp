// The helpers the series share: the stored-to-display price factor, history records as trend points,
// the gaps of a past day filled, and the average-price mode.
#include "ChartFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace chartt;

// One price scale and the factor expected from it. A stored price holds divisor units per whole
// price, so one shown digit is worth divisor / 10^decimals of them: 1000 with 2 decimals gives
// 1000 / 100 = 10.
struct FactorCase {
    uint32_t divisor;
    int decimals;
    int factor;
};

class PriceUnitFactorTest : public ::testing::TestWithParam<FactorCase> {};

TEST_P(PriceUnitFactorTest, StoredUnitsPerShownDigit) {
    ChartMarkets mk;
    STKPTR s = mk.Add(kNight, "cu2409", GetParam().divisor, GetParam().decimals);
    EXPECT_EQ(PriceUnitFactor(AttrOf(s)), GetParam().factor);
}

// The last row would divide to 1/100. The factor stops at 1 there, because 0 is the answer for an
// unknown security.
INSTANTIATE_TEST_SUITE_P(Divisors, PriceUnitFactorTest,
                         ::testing::Values(FactorCase{1000, 2, 10}, FactorCase{1000, 3, 1},
                                           FactorCase{100, 2, 1}, FactorCase{10000, 1, 1000},
                                           FactorCase{1, 0, 1},
                                           FactorCase{1, 2, 1})); // more decimals than the divisor holds

TEST(TrendSupportTest, UnknownSecurityHasNoFactor) {
    VIEW_ATTR_15 a;
    a.Clear();
    // A cleared attribute names no security, so code that divides by the factor has to check for 0
    // first.
    EXPECT_EQ(PriceUnitFactor(a), 0);
}

TEST(TrendSupportTest, HistoryRecordsBecomeTrendPoints) {
    HTRENDPOINT h{};
    // Each field gets a different value, so a copy into the wrong target field shows up below.
    h.price = 4321;
    h.value4 = 4300;
    h.openInterest = 777;
    h.volume = 12.5;
    h.amount = 99.5;
    h.value28 = 55;
    h.value32 = 3;
    h.value34 = 4;
    TRENDPOINT p{};
    ASSERT_EQ(ConvertHistoryTrend(&h, 1, &p), 1);
    EXPECT_EQ(p.price, 4321);
    EXPECT_EQ(p.average, 4300);
    EXPECT_EQ(p.openInterest, 777u);
    EXPECT_EQ(p.volume, 12.5);
    EXPECT_EQ(p.amount, 99.5);
    EXPECT_EQ(p.carry32, 55);
    EXPECT_EQ(p.carry34, 3);
    EXPECT_EQ(p.carry36, 4);
    std::vector<HTRENDPOINT> many(1500, h);
    std::vector<TRENDPOINT> out(kDayRecords);
    // The output holds just kDayRecords points, so the conversion must cut the 1500 records short
    // or it would write past the end.
    EXPECT_EQ(ConvertHistoryTrend(many.data(), 1500, out.data()), kDayRecords) << "a day has 1441 minutes";
}

TEST(TrendSupportTest, GapsOfAPastDayAreFilled) {
    ChartMarkets mk;
    STKPTR fut = mk.Add(kNight, "cu2409", 1, 0);
    TRENDHEAD head{};
    head.prevClose = 500;
    head.prevSettle = 510;
    head.prevOpenInterest = 2000;
    std::vector<TRENDPOINT> p(4);
    for (auto& x : p)
        std::memset(static_cast<void*>(&x), 0, sizeof(x));
    // Minutes 0 and 2 stay all zero: one gap with no minute before it and one in the middle.
    p[1].price = 520;
    p[1].volume = 10;
    p[1].amount = 5200;
    p[1].openInterest = 2010;
    p[1].average = 515;
    p[3].price = 530;
    // Volume and amount run up over the day, so neither may fall: 8 is raised to the 10 of the
    // filled minute 2, and the NaN amount becomes its 5200.
    p[3].volume = 8; // dips below the minute before
    p[3].amount = std::numeric_limits<double>::quiet_NaN();
    FillTrendGaps(fut, p.data(), 4, head);
    // Futures (class code 100) start at the previous settlement.
    EXPECT_EQ(p[0].price, 510);
    // With no earlier minute to copy, open interest comes from the header and the average equals
    // the reference price, 510.
    EXPECT_EQ(p[0].openInterest, 2000u);
    EXPECT_EQ(p[0].average, 510);
    EXPECT_EQ(p[2].price, 520);
    EXPECT_EQ(p[2].volume, 10);
    EXPECT_EQ(p[2].openInterest, 2010u);
    EXPECT_EQ(p[2].average, 515);
    EXPECT_EQ(p[3].volume, 10);
    EXPECT_EQ(p[3].amount, 5200);
    EXPECT_EQ(p[3].average, 515);
    // Index and stock classes start at the previous close.
    EXPECT_EQ(HeaderRefPrice(10, head), 500);
    EXPECT_EQ(HeaderRefPrice(130, head), 500);
    EXPECT_EQ(HeaderRefPrice(204, head), 500);
    // Without a previous settlement, a futures class falls back to the previous close, 500.
    head.prevSettle = 0;
    EXPECT_EQ(HeaderRefPrice(100, head), 500);
}

TEST(TrendSupportTest, AverageModeFollowsTheFrameMenu) {
    ChartMarkets mk;
    // The market's mode differs from the menu's 1, so the result shows which of the two was used.
    mk.M(kNight).avgSet = 2;
    GetAvgCalcMenu() = {true, 1};
    EXPECT_EQ(GetAvgCalcMode(mk.M(kNight)), 2) << "服务端优先: the market's AVGSET";
    GetAvgCalcMenu() = {false, 1};
    EXPECT_EQ(GetAvgCalcMode(mk.M(kNight)), 1);
    GetAvgCalcMenu() = {false, 2};
    EXPECT_EQ(GetAvgCalcMode(mk.M(kNight)), 2);
    // A menu mode of 0 is a choice of its own and does not fall back to the market's 2.
    GetAvgCalcMenu() = {false, 0};
    EXPECT_EQ(GetAvgCalcMode(mk.M(kNight)), 0);
}

TEST(TrendSupportTest, PerMinuteConversionOfNothing) {
    TRENDPOINT p{};
    // A count of zero or less gives 0 points, even with no security and one buffer as both input
    // and output.
    EXPECT_EQ(ToPerMinuteVolume(STKPTR(), &p, 0, &p), 0);
    EXPECT_EQ(ToPerMinuteVolume(STKPTR(), &p, -3, &p), 0);
}

} // namespace
