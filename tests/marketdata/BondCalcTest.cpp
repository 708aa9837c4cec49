// Bond arithmetic against values worked out by hand from the conventions (365-day years, coupon in
// percent, yield as a fraction), and contract expiries from codes across holidays.
#include "marketdata/BondCalc.h"
#include "MarketFixture.h"
#include "marketdata/WorkdayMgr.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

PACKTIME Day(int y, int m, int d) {
    DATETIME t{};
    t.SetDate(y, m, d);
    return t.ToPackTime();
}

uint32_t YmdOf(PACKTIME t) {
    return YmdOfPacked(t);
}

STKBONDINFO MakeBond(uint32_t value, uint32_t maturity, float coupon, int perYear, int type = PAY_PERIODIC) {
    STKBONDINFO b{};
    b.rec.marketCode = 1000;
    std::strcpy(b.rec.code, "019611");
    b.rec.issueDate = value;
    b.rec.valueDate = value;
    b.rec.maturityDate = maturity;
    b.rec.term = 5;
    b.rec.face = 100;
    b.rec.coupon = coupon;
    b.rec.payType = static_cast<uint8_t>(type);
    b.rec.paymentsPerYear = static_cast<uint8_t>(perYear);
    return b;
}

TEST(BondDayCount, CountsIn365DayYears) {
    EXPECT_EQ(DaysBetweenYmd(20231110, 20240205), 87);
    EXPECT_EQ(DaysBetweenYmd(20240205, 20231110), 0);
    EXPECT_EQ(DaysBetweenPacked(Day(2023, 2, 28), Day(2023, 3, 1)), 1);
    EXPECT_EQ(DaysBetweenPacked(Day(2024, 2, 28), Day(2024, 3, 1)), 1);
    EXPECT_EQ(DaysBetweenPacked(Day(2024, 3, 1), Day(2024, 2, 28)), -1);
    EXPECT_EQ(DaysBetweenPacked(Day(2020, 6, 15), Day(2024, 6, 15)), 4 * 365);
    EXPECT_EQ(CountDaysBetween(Day(2023, 12, 31), Day(2024, 1, 1)), 1);
    EXPECT_EQ(CountDaysBetween(Day(2024, 1, 1), Day(2023, 12, 31)), 0);
}

TEST(BondSchedule, CouponDatesOfAnnualAndSemiannualBonds) {
    STKBONDINFO annual = MakeBond(20200615, 20250615, 3.0f, 1);
    uint32_t prev = GetPrevCouponDate(annual, Day(2024, 6, 15), true);
    EXPECT_EQ(prev, 20230615u);
    EXPECT_EQ(GetNextCouponDate(prev, annual, Day(2024, 6, 15), true), 20240615u);
    EXPECT_EQ(GetNextCouponDate(prev, annual, Day(2024, 6, 15), false), 0u);
    EXPECT_EQ(GetPrevCouponDate(annual, Day(2020, 6, 15), true), 20200615u);
    EXPECT_EQ(GetPrevCouponDate(annual, Day(2019, 1, 1), true), 0u);

    // Month ends: the walk shortens 31 January to the 28th, the dates keep the 31st.
    STKBONDINFO semi = MakeBond(20230131, 20280131, 2.0f, 2);
    prev = GetPrevCouponDate(semi, Day(2023, 8, 1), true);
    EXPECT_EQ(prev, 20230731u);
    EXPECT_EQ(GetNextCouponDate(prev, semi, Day(2023, 8, 1), true), 20240131u);
    EXPECT_EQ(GetPrevCouponDate(semi, Day(2023, 7, 30), true), 20230731u);

    STKBONDINFO none = semi;
    none.rec.code[0] = '\0';
    EXPECT_EQ(GetPrevCouponDate(none, Day(2023, 8, 1), true), 0u);
}

// A five-year annual 2.5 % bond, 15 August 2023 to 15 August 2028, face 100. Expected values were
// computed apart from this code: accrued = days/365 x 2.5; price = the coupon left of the current
// period (days to the next coupon / 365 x 2.5), the full coupons and the face, each discounted by
// (1 + y)^(years); the yield solves that price; modified duration and convexity over the same flows.
struct SettlementCase {
    int y, m, d;
    uint32_t prev, next;
    int daysToNext;
    int payments;
    double accrued;
    double priceAt21;  // at a yield of 0.021
    double yieldAt995; // at a price of 99.5
    double duration, convexity;
};

const SettlementCase kSettlements[] = {
    {2024, 3, 1, 20230815, 20240815, 167, 5, 1.3561643836, 101.6916683644, 0.0262222447, 4.16028525,
     21.81907275},
    // On a coupon date the period just ended is the previous one and its coupon is accrued whole.
    {2024, 8, 15, 20230815, 20240815, 0, 5, 2.5, 101.5194025691, 0.0263333610, 3.75668448, 18.07499175},
    {2025, 1, 10, 20240815, 20250815, 217, 4, 1.0136986301, 101.3772596051, 0.0264995781, 3.38891809,
     15.01285600},
    // The last coupon period: one payment of coupon and face is left.
    {2028, 3, 1, 20270815, 20280815, 167, 1, 1.3561643836, 100.1866449022, 0.0364626910, 0.44143822,
     0.62077616},
};

TEST(BondCalc, AccruedPriceYieldDurationOfAGovernmentBond) {
    for (const SettlementCase& c : kSettlements) {
        SCOPED_TRACE(c.y * 10000 + c.m * 100 + c.d);
        STKBONDINFO b = MakeBond(20230815, 20280815, 2.5f, 1);
        DATETIME now = Dt(c.y, c.m, c.d, 10, 30);
        UpdateBondDates(b, now, true);
        EXPECT_EQ(+b.prevCoupon, c.prev);
        EXPECT_EQ(+b.nextCoupon, c.next);
        EXPECT_EQ(+b.daysToNextCoupon, static_cast<uint32_t>(c.daysToNext));
        EXPECT_EQ(+b.payments, static_cast<uint32_t>(c.payments));
        EXPECT_NEAR(b.accrued, c.accrued, 1e-9);
        EXPECT_NEAR(static_cast<double>(BondPriceAtYield(100, 2.5, 0.021, c.daysToNext, 1, c.payments)),
                    c.priceAt21, 1e-8);
        PACKTIME today = Day(c.y, c.m, c.d);
        EXPECT_NEAR(CalcBondYield(b, 99.5, today), c.yieldAt995, 2e-6);
        // The yield found prices the bond back to the price given.
        double y = CalcBondYield(b, 101.0, today);
        EXPECT_NEAR(static_cast<double>(BondPriceAtYield(100, 2.5, y, c.daysToNext, 1, c.payments)), 101.0,
                    5e-4);
        double d = 0, cx = 0;
        ASSERT_EQ(CalcBondDurationAt(b, 99.5, false, today, &d, &cx), 1);
        EXPECT_NEAR(d, c.duration, 2e-5);
        EXPECT_NEAR(cx, c.convexity, 2e-4);
    }
}

TEST(BondCalc, PriceAtTheCouponRateCountsTheRemainingPayments) {
    STKBONDINFO b = MakeBond(20230815, 20280815, 2.5f, 1);
    UpdateBondDates(b, Dt(2024, 3, 1), true);
    EXPECT_EQ(+b.payments, 5u);
    EXPECT_NEAR(b.priceAtCoupon, static_cast<double>(BondPriceAtYield(100, 2.5, 0.025, 167, 1, 5)), 1e-9);
    // At its own coupon rate a bond priced without its accrued coupon stands at par.
    EXPECT_NEAR(b.priceAtCoupon, 100.0, 0.02);
    // The count matters as soon as the yield differs from the coupon: five payments at 2.1 %.
    EXPECT_NEAR(static_cast<double>(BondPriceAtYield(100, 2.5, 0.021, 167, 1, b.payments)), 101.6916683644,
                1e-8);
}

TEST(BondCalc, SemiannualPriceDiscountsPerPeriod) {
    // Two payments of 1 each and the face: at 2 % a half-year, 1 + 101 discounted by 1.01 and 1.01^2
    // when the next coupon is a whole period away (days 182.5 are not whole: use 365/2 exactly below).
    long double p = BondPriceAtYield(100, 2.0, 0.02, 0, 2, 3);
    double expected = 0.0 + 1.0 / 1.01 + 101.0 / (1.01 * 1.01);
    EXPECT_NEAR(static_cast<double>(p), expected, 1e-9);
}

TEST(BondCalc, NotionalFiveYearThreePercentBond) {
    EXPECT_NEAR(static_cast<double>(NotionalBondPrice(100, 3, 0.03)), 100.0, 1e-12);
    EXPECT_NEAR(static_cast<double>(NotionalBondPrice(100, 3, 0.025)), 102.3229142478, 1e-9);
    EXPECT_NEAR(SolveNotionalYield(100.0), 0.03, 1e-6);
    EXPECT_NEAR(SolveNotionalYield(97.0), 0.0366760119, 2e-6);
    STKBONDINFO any{};
    EXPECT_EQ(CalcNotionalBondYield(any, 0.000001), 0.0);
    double d = 0, c = 0;
    ASSERT_EQ(CalcBondDurationAt(any, 100.0, true, Day(2024, 1, 2), &d, &c), 1);
    EXPECT_NEAR(d, 4.5797071872, 1e-5);
    EXPECT_NEAR(c, 26.1523935851, 1e-3);
}

// A treasury-futures contract is priced against the notional bond of its product's term that its reference
// record carries: at par a 3 % bond of n years yields 3 % and has the modified duration of an annuity,
// (1 - 1.03^-n) / 0.03; a longer bond is the more convex.
TEST(BondCalc, NotionalBondOfTheContractsTerm) {
    struct Case {
        float term;
        double duration;
    };
    const Case cases[] = {{2, 1.9134697}, {5, 4.5797072}, {10, 8.5302028}, {30, 19.6004413}};
    double convexity = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.term);
        STKBONDINFO b{};
        b.rec.term = k.term;
        b.rec.coupon = 3.0f;
        b.rec.face = 100.0f;
        EXPECT_NEAR(CalcNotionalBondYield(b, 100.0), 0.03, 1e-6);
        const double y = CalcNotionalBondYield(b, 97.0);
        EXPECT_NEAR(static_cast<double>(NotionalBondPrice(100, 3, y, static_cast<int>(k.term))), 97.0, 1e-3);
        double d = 0, c = 0;
        ASSERT_EQ(CalcBondDurationAt(b, 100.0, true, Day(2024, 1, 2), &d, &c), 1);
        EXPECT_NEAR(d, k.duration, 1e-4);
        EXPECT_GT(c, convexity);
        convexity = c;
    }
}

TEST(BondCalc, ImpossibleInputGivesZero) {
    STKBONDINFO b = MakeBond(20230815, 20280815, 2.5f, 1);
    PACKTIME today = Day(2024, 3, 1);
    EXPECT_EQ(CalcBondYield(b, 0.0, today), 0.0);
    // Previous coupon after the maturity: no payments left.
    STKBONDINFO over = MakeBond(20230815, 20240815, 2.5f, 1);
    EXPECT_EQ(CalcBondYield(over, 99.0, Day(2025, 3, 1)), 0.0);
    STKBONDINFO zero = MakeBond(20230815, 20280815, 0.0f, 1);
    double d = 7, c = 7;
    EXPECT_EQ(CalcBondDurationAt(zero, 99.0, false, today, &d, &c), 0);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(static_cast<double>(BondPriceAtYield(100, 2.5, 0.02, 100, 1, 0)), 0.0);
}

TEST(BondCalc, DiscountAndAtMaturityBonds) {
    STKBONDINFO disc = MakeBond(20240101, 20250101, 0.0f, 0, PAY_DISCOUNT);
    UpdateBondDates(disc, Dt(2024, 7, 2), true);
    EXPECT_EQ(+disc.daysToMaturity, 183);
    EXPECT_EQ(+disc.accrued, 0.0);
    // (100 / 99)^(365/183) - 1
    EXPECT_NEAR(CalcBondYield(disc, 99.0, Day(2024, 7, 2)), 0.0202480172, 1e-8);

    STKBONDINFO atMat = MakeBond(20240101, 20260101, 2.0f, 0, PAY_AT_MATURITY);
    UpdateBondDates(atMat, Dt(2024, 7, 2), true);
    EXPECT_EQ(+atMat.prevCoupon, 20240101u);
    EXPECT_EQ(+atMat.accruedDays, 182u);
    EXPECT_NEAR(atMat.accrued, 182.0 / 365 * 2.0, 1e-9);
    EXPECT_EQ(+atMat.daysToMaturity, 548);
}

// ---- Contract expiries.

class ContractExpiry : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<MKINFO> infos;
        for (auto [code, name] : std::vector<std::pair<int, const char*>>{{2000, "SQS"},
                                                                          {2001, "SQSO"},
                                                                          {2100, "DSS"},
                                                                          {2101, "DSSO"},
                                                                          {2200, "ZSS"},
                                                                          {2201, "ZSSO"},
                                                                          {2300, "ZJS"},
                                                                          {2301, "ZJSO"},
                                                                          {2400, "NYZX"},
                                                                          {2500, "GQS"}})
            infos.push_back(MakeMarketInfo(code, 1, name, 8, 540, 900));
        InstallMarkets(infos, true);
        // The 2024 closures: Spring Festival, Mid-Autumn and National Day, the same on every exchange; and
        // the Spring Festival of 2027 as the shipped calendar has it (14 trading days in February).
        std::string text;
        for (const char* m : {"SQS", "SQSO", "DSS", "DSSO", "ZSS", "ZSSO", "ZJS", "ZJSO", "NYZX", "GQS"})
            text += std::string("[") + m +
                    "-2024]\n02=09,12,13,14,15,16\n06=10,17\n09=16,17,30\n10=01,02,03,04,07\n[" + m +
                    "-2027]\n02=05,08,09,10,11,12\n";
        dir_.Write("holiday.ini", text);
        dir_.Write("none.ini", "");
        WorkdayMgr().Load((dir_.Path() + "/holiday.ini").c_str(), (dir_.Path() + "/none.ini").c_str(),
                          (dir_.Path() + "/none.ini").c_str());
        saved_ = CurrentDateTime;
        CurrentDateTime = Day(2024, 1, 10);
    }
    void TearDown() override {
        CurrentDateTime = saved_;
        ClearMarkets();
        WorkdayMgr().Load((dir_.Path() + "/none.ini").c_str(), (dir_.Path() + "/none.ini").c_str(),
                          (dir_.Path() + "/none.ini").c_str());
    }
    TempDir dir_;
    PACKTIME saved_ = 0;
};

TEST_F(ContractExpiry, LastTradingDayOfEachMarketAcrossHolidays) {
    struct Case {
        int market;
        const char* code;
        bool option;
        uint32_t expected;
    } cases[] = {
        {2000, "au2406", false, 20240618}, // the 15th is a Saturday, the 17th closed
        {2000, "cu2408", false, 20240815},
        {2000, "fu2410", false, 20240927},      // the last trading day before October: 30 September closed
        {2001, "C78000cu2410", true, 20240923}, // fifth-last trading day of September
        {2100, "m2410", false, 20241021},       // tenth trading day of October after National Day
        {2101, "m2410-C-2900", true, 20240924}, // fifteenth trading day of September after Mid-Autumn
        {2101, "m2703-C-2700", true, 20270226}, // February has 14 trading days: its last, never March's
        {2200, "SR2410", false, 20241021},
        {2200, "TC2410", false, 20241014},    // fifth trading day
        {2201, "SR409C5500", true, 20240731}, // last trading day of July for a September option
        {2300, "IF2403", false, 20240315},
        {2300, "TF2403", false, 20240308},
        {2300, "IC2403", false, 20240315},
        {2300, "IF2402", false, 20240219}, // third Friday falls in Spring Festival
        {2300, "T2410", false, 20241011},
        {2300, "TL2406", false, 20240614},
        {2301, "IO2403-C-3500", true, 20240315},
        {2400, "sc2410", false, 20240927},
        {2400, "ec2410", false, 20241028}, // last Monday
        {2400, "nr2406", false, 20240618},
        {2500, "lc2410", false, 20241021},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ExpiryStatus status = ExpiryStatus::NoRule;
        EXPECT_EQ(YmdOf(CalcContractExpiry(c.market, c.code, c.option, &status)), c.expected);
        EXPECT_EQ(status, ExpiryStatus::Ok);
    }
}

TEST_F(ContractExpiry, MarketsAndCodesWithoutARuleAreReported) {
    struct Case {
        int market;
        const char* code;
        bool option;
        ExpiryStatus status;
    } cases[] = {
        {2000, "ABC2403", false, ExpiryStatus::BadCode}, // more than two letters
        {1000, "600000", false, ExpiryStatus::BadCode},  {3000, "CA3M", false, ExpiryStatus::BadCode},
        {3100, "GC2412", false, ExpiryStatus::NoRule},   {1000, "IF2412", false, ExpiryStatus::NoRule},
        {2300, "XX2412", false, ExpiryStatus::NoRule},   {2000, "cu2413", false, ExpiryStatus::BadCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ExpiryStatus status = ExpiryStatus::Ok;
        std::string problem;
        EXPECT_EQ(CalcContractExpiry(c.market, c.code, c.option, &status, &problem), 0u);
        EXPECT_EQ(status, c.status);
        EXPECT_FALSE(problem.empty());
    }
    EXPECT_FALSE(HasContractExpiryRule(3100, false));
    EXPECT_TRUE(HasContractExpiryRule(2500, false));
}

} // namespace
