// Bond, contract and expiry functions against bond records, valuation records and trading codes
// placed in a market table built by the test.
#include "FormulaFixture.h"

#include "marketdata/BondCalc.h"

namespace {

// Formulas are run against a small market table that is rebuilt for each test. SetUp fills the
// global MarketTable through markets, then writes bond and valuation records into the slot given
// by an instrument's securityIndex, so a formula finds them from the STKINFO alone. At evaluates
// one expression for an instrument over a list of bars and returns the value at one bar. The tests
// take either stored fields, the results of the bond calculations, or last trading days worked out
// from trading codes. Some expiry results depend on the wall clock, the historical ones on the
// bar's date.
class BondExpiry : public ::testing::Test {
protected:
    void SetUp() override {
        int sh = markets.AddMarket(1000, MARKET_TYPE_STOCK, "SH", {0, 30});
        bond = markets.AddStock(sh, "019547", 1, 100);
        stock = markets.AddStock(sh, "600100", 0, 100);
        TMarketData& m = *MarketTable.markets[sh];
        STKBONDINFO& b = m.bondInfo[bond->securityIndex];
        std::strcpy(b.rec.code, "019547");
        b.rec.marketCode = 1000;
        b.rec.issueDate = 20200110;
        b.rec.valueDate = 20200115;
        b.rec.maturityDate = 20300115;
        b.rec.term = 10;
        b.rec.issuePrice = 99.5f;
        b.rec.face = 100;
        b.rec.coupon = 3.5f;
        b.rec.payType = PAY_PERIODIC;
        b.rec.paymentsPerYear = 1;
        // Stored as a count, so BONDSINFO(9) and DAYSTOEXPIRED both return 1234 whatever the clock
        // says.
        b.daysToMaturity = 1234;
        b.accrued = 1.25;
        STKBONDVALUE& v = m.bondValue[bond->securityIndex];
        const float values[3] = {1.5f, 2.5f, 3.5f};
        // The three floats go in as raw bytes, and indexes 33 to 35 read them back in this order.
        std::memcpy(v.extra, values, sizeof(values));
        // Factors are held in millionths: 1012345 reads back as 1.012345 at index 40. factor[1] is
        // not set, so index 41 gives 0 between two filled neighbours.
        v.factor[0] = 1012345;
        v.factor[2] = 987654;

        int cffex = markets.AddMarket(2300, MARKET_TYPE_FUTURES, "CFFEX", {100, 102});
        // The last argument is the trading code from which the expiry functions work. The SH
        // instruments are added without one, which is why the stock has no expiry date.
        indexFutures = markets.AddStock(cffex, "IF1009", 0, 10, "IF1009");
        treasury = markets.AddStock(cffex, "T2609", 1, 1000, "T2609");
        // A future with a bond record of its own: coupon, term and payment terms but no issue or
        // maturity date. BONDYIELD therefore has to value it as a notional bond.
        STKBONDINFO& nb = MarketTable.markets[cffex]->bondInfo[treasury->securityIndex];
        std::strcpy(nb.rec.code, "T2609");
        nb.rec.face = 100;
        nb.rec.coupon = 3;
        nb.rec.term = 5;
        nb.rec.payType = PAY_PERIODIC;
        nb.rec.paymentsPerYear = 1;
        int shfe = markets.AddMarket(2000, MARKET_TYPE_FUTURES, "SHFE", {100});
        copper = markets.AddStock(shfe, "CU2609", 0, 1, "cu2609");
        oldCopper = markets.AddStock(shfe, "CU1009", 0, 1, "cu1009");
        int dce = markets.AddMarket(2100, MARKET_TYPE_FUTURES, "DCE", {100});
        soy = markets.AddStock(dce, "A1009", 0, 1, "a1009");
        // Three letters before the digits, for the case where no contract month can be read.
        odd = markets.AddStock(dce, "ABC1009", 0, 1, "abc1009");
    }

    // Two bars: the second has no close, so the bond's reference price is its settlement.
    std::vector<KLineBar> BondBars() const {
        // Bar prices are integers in the instrument's scale, 100 for this bond: 10000 is 100.00
        // and 9950 is 99.50. The last argument is the settlement.
        return {MakeKBar(MakePackedTime(2026, 3, 2), 10000, 10000, 10000, 10000, 1, 0, 0, 10000),
                MakeKBar(MakePackedTime(2026, 3, 3), 9950, 9950, 9950, 0, 1, 0, 0, 9950)};
    }
    double At(const std::string& formula, const STKINFO& s, const std::vector<KLineBar>& bars,
              size_t bar = 0) {
        // The expression becomes the single output line X, which yields one value for each bar.
        return ValuesFor("X:" + formula + ";", bars, s)[bar];
    }

    TestMarkets markets;
    STKINFO* bond = nullptr;
    STKINFO* stock = nullptr;
    STKINFO* indexFutures = nullptr;
    STKINFO* treasury = nullptr;
    STKINFO* copper = nullptr;
    STKINFO* oldCopper = nullptr;
    STKINFO* soy = nullptr;
    STKINFO* odd = nullptr;
};

TEST_F(BondExpiry, BondsInfoReadsTheBondRecordByIndex) {
    std::vector<KLineBar> bars = BondBars();
    struct Case {
        int index;
        double want;
    };
    // Index 20 is the price with accrued interest, 100 + 1.25 = 101.25, while 21 is the price
    // alone. The zeros at the end are indexes with no field behind them, including a negative one.
    const Case cases[] = {
        {2, 20200110}, {3, 20200115},  {4, 20300115}, {5, 10},        {6, 99.5}, {7, 100},  {8, 3.5},
        {9, 1234},     {10, 2},        {11, 1},       {20, 101.25},   {21, 100}, {33, 1.5}, {34, 2.5},
        {35, 3.5},     {40, 1.012345}, {41, 0},       {42, 0.987654}, {43, 0},   {1, 0},    {12, 0},
        {19, 0},       {26, 0},        {32, 0},       {36, 0},        {39, 0},   {44, 0},   {-3, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(At("BONDSINFO(" + std::to_string(c.index) + ")", *bond, bars), c.want, 1e-6) << c.index;
    EXPECT_NEAR(At("BONDSINFO(21)", *bond, bars, 1), 99.5, 1e-9) << "the settlement when there is no close";
    // A fractional index is cut, not rounded: 4.9 reads the maturity date of index 4, where 5
    // would give the term, 10.
    EXPECT_NEAR(At("BONDSINFO(4.9)", *bond, bars), 20300115, 1e-9);
}

TEST_F(BondExpiry, BondValuationsComeFromTheStoresCalculations) {
    std::vector<KLineBar> bars = BondBars();
    const STKBONDINFO& b = MarketTable.markets[bond->marketIndex]->bondInfo[bond->securityIndex];
    // The expected values come from the same calculation functions, so this checks which function,
    // price and unit the formula uses, not the bond mathematics. Yields are fractions there and
    // percentages in formulas, hence the factor 100.
    EXPECT_NEAR(At("BONDSINFO(22)", *bond, bars), CalcNotionalBondYield(b, 100.0) * 100, 1e-9);
    double duration = 0, convexity = 0;
    CalcBondDuration(b, 100.0, false, &duration, &convexity);
    // Keeps the comparisons below from passing on two zeros.
    EXPECT_GT(duration, 0);
    EXPECT_NEAR(At("BONDSINFO(23)", *bond, bars), duration, 1e-9);
    EXPECT_NEAR(At("BONDSINFO(24)", *bond, bars), convexity, 1e-9);
    // The price change for one basis point of yield, taken on the price with accrued interest
    // (101.25) and not on 100.
    EXPECT_NEAR(At("BONDSINFO(25)", *bond, bars), duration * 101.25 * 0.0001, 1e-9);
    EXPECT_NEAR(At("BONDYIELD", *bond, bars), CalcBondYieldToday(b, 100.0) * 100, 1e-9);
    const STKBONDINFO& nb = MarketTable.markets[treasury->marketIndex]->bondInfo[treasury->securityIndex];
    std::vector<KLineBar> tf = {MakeKBar(MakePackedTime(2026, 3, 2), 98500, 98500, 98500, 98500)};
    // This instrument's scale is 1000, so the close 98500 is the price 98.5.
    EXPECT_NEAR(At("BONDYIELD", *treasury, tf), CalcNotionalBondYield(nb, 98.5) * 100, 1e-9);
    EXPECT_EQ(At("BONDYIELD", *stock, bars), 0.0);
}

TEST_F(BondExpiry, AnInstrumentWithoutBondDataGivesZeroForEveryIndex) {
    std::vector<KLineBar> bars = BondBars();
    // Runs past both ends of the indexes in use, 2 and 42, so a missing record is covered for
    // unused indexes too.
    for (int i = 0; i <= 45; ++i)
        EXPECT_EQ(At("BONDSINFO(" + std::to_string(i) + ")", *stock, bars), 0.0) << i;
}

TEST_F(BondExpiry, BondsInfo2NamesTheInstrumentByCode) {
    std::vector<KLineBar> bars = BondBars();
    EXPECT_EQ(At("BONDSINFO2('',9)", *bond, bars), At("BONDSINFO(9)", *bond, bars));
    // The formula runs on the stock, yet the code in its first argument selects the bond's record.
    EXPECT_EQ(At("BONDSINFO2('019547',4)", *stock, bars), 20300115);
    // The price comes from the calculation's own bar.
    EXPECT_NEAR(At("BONDSINFO2('019547',20)", *stock, bars), 101.25, 1e-9);
    EXPECT_EQ(At("BONDSINFO2('NOSUCH',4)", *stock, bars), 0.0);
    // A number where the code belongs gives 0, even on an instrument that has bond data.
    EXPECT_EQ(At("BONDSINFO2(1,4)", *bond, bars), 0.0);
    EXPECT_EQ(At("BONDSINFO2('600100',4)", *bond, bars), 0.0);
}

TEST_F(BondExpiry, DaysToExpiryCountTheLastTradingDay) {
    std::vector<KLineBar> bars = BarsFromCloses({1});
    struct Case {
        int y, m, d;
        double want;
    };
    // cu2609 stops trading on 15 September 2026, a Tuesday.
    for (Case c : {Case{2026, 9, 15, 1}, Case{2026, 9, 14, 2}, Case{2026, 9, 20, 1}, Case{2026, 9, 1, 15}}) {
        // The bars stay the same in all four cases, so the count follows this clock. It is in
        // calendar days and includes both ends: 1 to 15 September gives 15, and 14 September gives
        // 2. After the last day it stays at 1, as 20 September shows.
        WallClockAt day(c.y, c.m, c.d, 12);
        EXPECT_EQ(At("DAYSTOEXPIRED('')", *copper, bars), c.want) << c.m << "-" << c.d;
        EXPECT_EQ(At("DAYSTOEXPIRED('CU2609')", *stock, bars), c.want) << c.m << "-" << c.d;
    }
    EXPECT_EQ(At("EXPIREDATE('')", *copper, bars), 20260915);
    EXPECT_EQ(At("EXPIREDATE('CU2609')", *bond, bars), 20260915);
    // A bond counts the days to its maturity as stored.
    EXPECT_EQ(At("DAYSTOEXPIRED('')", *bond, bars), 1234);
    EXPECT_EQ(At("EXPIREDATE('')", *bond, bars), 20300115);
    // Neither a bond nor a contract: no date; an unknown code: nothing.
    EXPECT_EQ(At("DAYSTOEXPIRED('')", *stock, bars), 0.0);
    EXPECT_EQ(At("EXPIREDATE('')", *stock, bars), 0.0);
    EXPECT_EQ(At("DAYSTOEXPIRED('NOSUCH')", *copper, bars), 0.0);
    // C is a price series, not a code, so no contract is named and the result is 0.
    EXPECT_EQ(At("EXPIREDATE(C)", *copper, bars), 0.0);
}

TEST_F(BondExpiry, HistoricalExpiryFindsTheContractOfTheBarsDate) {
    // One bar on the given date. Its prices do not matter here, only the date picks the contract.
    auto bar = [](int y, int m, int d) {
        return std::vector<KLineBar>{MakeKBar(MakePackedTime(y, m, d), 1, 1, 1, 1)};
    };
    // Month 09 lies before October: the year rolls to 2009.
    EXPECT_EQ(At("HISEXPDATE", *oldCopper, bar(2008, 10, 15)), 20090915);
    // Only the month of cu1009 counts; the year comes from the bar, so August 2008 leads to
    // September 2008 and not to 2010.
    EXPECT_EQ(At("HISEXPDATE", *oldCopper, bar(2008, 8, 15)), 20080915);
    // In the delivery month itself, after the day on which the contract stops.
    EXPECT_EQ(At("HISEXPDATE", *oldCopper, bar(2008, 9, 20)), 20090915);
    // From 15 August to 15 September is 31 days, plus one because both ends count. On the last
    // trading day itself the result is 1, and the year does not roll yet.
    EXPECT_EQ(At("HISEXPDAYS", *oldCopper, bar(2008, 8, 15)), 32);
    EXPECT_EQ(At("HISEXPDAYS", *oldCopper, bar(2008, 9, 15)), 1);
    // Two letters and one letter before the digits; three letters fail.
    EXPECT_EQ(At("HISEXPDATE", *indexFutures, bar(2010, 8, 2)), 20100917);
    // For the DCE contract it is the tenth weekday of the month, 14 September 2010, counted from
    // Wednesday the 1st.
    EXPECT_EQ(At("HISEXPDATE", *soy, bar(2010, 8, 2)), 20100914);
    EXPECT_EQ(At("HISEXPDATE", *odd, bar(2010, 8, 2)), 0.0);
    EXPECT_EQ(At("HISEXPDATE", *oldCopper, bar(1999, 8, 2)), 0.0);
    EXPECT_EQ(At("HISEXPDATE", *stock, bar(2010, 8, 2)), 0.0);
    EXPECT_EQ(At("HISEXPDAYS", *stock, bar(2010, 8, 2)), 0.0);
}

} // namespace
