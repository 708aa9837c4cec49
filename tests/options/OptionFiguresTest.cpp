// Option figures from a table: calls and puts in, at and out of the money, zero and missing prices,
// strikes and ratios, plus short codes, series expiry and the figures of options whose strike is
// scaled differently from their underlying's prices.
#include "OptionsFixture.h"

#include <optional>

namespace {

using Opt = std::optional<double>;

class OptionFiguresTest : public OptionsFixture {
protected:
    void SetUp() override {
        OptionsFixture::SetUp();
        InstallStandard();
        Center().Init(0);
        option_ = Stock(2001, "C78000cu2509");
        underlying_ = Stock(2000, "CU2509");
    }
    OptionsData& Record(const STKPTR& s) { return *Center().GetOptionsData(s); }
    // The option and its underlying at these prices (raw units, divisor 1); last 0 and reference 0.
    void Set(int32_t callPut, uint32_t s, int32_t k, uint32_t p, int32_t ratio) {
        OptionsData& d = Record(option_);
        d.CallPut = callPut;
        d.StrikePrice = k;
        d.ExerciseRatio = ratio;
        Quote(underlying_).last = s;
        Quote(underlying_).prevSettle = Quote(underlying_).prevClose = 0;
        Quote(option_).last = p;
        Quote(option_).prevSettle = Quote(option_).prevClose = 0;
    }
    template <typename F> static Opt Figure(F f) {
        double v = -12345;
        if (!f(v)) {
            EXPECT_EQ(v, -12345) << "output untouched without a figure";
            return std::nullopt;
        }
        return v;
    }
    STKPTR option_, underlying_;
};

void ExpectFigure(const Opt& got, const Opt& want, const char* what, int row) {
    ASSERT_EQ(got.has_value(), want.has_value()) << what << " row " << row;
    if (want) {
        EXPECT_NEAR(*got, *want, 1e-9) << what << " row " << row;
    }
}

TEST_F(OptionFiguresTest, FiguresOfCallsAndPutsFromTheirPrices) {
    struct Row {
        int32_t cp;
        uint32_t s;
        int32_t k;
        uint32_t p;
        int32_t r;
        Opt signedIntrinsic, intrinsic, time, leverage, premium;
        std::optional<int> moneyness;
    } rows[] = {
        // in the money call, the same strike as a put (out of the money), at the money, a put in the money
        {OPTION_CALL, 3000, 2800, 50, 10, 200, 200, 0, 6, -6.5, 1},
        {OPTION_PUT, 3000, 2800, 50, 10, -200, 0, 50, 6, (1 - 2795.0 / 3000) * 100, -1},
        {OPTION_CALL, 3000, 3000, 80, 1, 0, 0, 80, 37.5, (3080.0 / 3000 - 1) * 100, 0},
        {OPTION_PUT, 2500, 3000, 520, 5, 500, 500, 20, 2500.0 / 2600, (1 - 2896.0 / 2500) * 100, 1},
        // no underlying price: nothing at all
        {OPTION_CALL, 0, 2800, 50, 10, {}, {}, {}, {}, {}, {}},
        // no strike: only the leverage
        {OPTION_CALL, 3000, 0, 50, 10, {}, {}, {}, 6, {}, {}},
        // no option price: intrinsic value only
        {OPTION_CALL, 3000, 2800, 0, 10, 200, 200, {}, {}, {}, 1},
        // no exercise ratio
        {OPTION_PUT, 3000, 2800, 50, 0, -200, 0, 50, {}, {}, -1},
        // neither call nor put
        {0, 3000, 2800, 50, 10, {}, {}, {}, 6, {}, {}},
    };
    OptionsCalculator& c = Calc();
    const double delta = 0.4;
    int n = 0;
    for (const Row& row : rows) {
        ++n;
        Set(row.cp, row.s, row.k, row.p, row.r);
        Record(option_).Delta = delta;
        ExpectFigure(Figure([&](double& v) { return c.CalcIntrinsic(option_, v); }), row.signedIntrinsic,
                     "signed", n);
        ExpectFigure(Figure([&](double& v) { return c.GetIntrinsicValue(option_, v); }), row.intrinsic,
                     "intrinsic", n);
        ExpectFigure(Figure([&](double& v) { return c.GetTimeValue(option_, v); }), row.time, "time value",
                     n);
        ExpectFigure(Figure([&](double& v) { return c.GetLeverageRatio(option_, v); }), row.leverage,
                     "leverage", n);
        ExpectFigure(Figure([&](double& v) { return c.GetPremiumRate(option_, v); }), row.premium, "premium",
                     n);
        Opt real = row.leverage ? Opt(*row.leverage * delta) : std::nullopt;
        ExpectFigure(Figure([&](double& v) { return c.GetRealLeverage(option_, v); }), real, "real leverage",
                     n);
        int32_t state = 99;
        EXPECT_EQ(c.GetMoneynessState(option_, state), row.moneyness.has_value()) << n;
        if (row.moneyness) {
            EXPECT_EQ(state, *row.moneyness) << n;
        }
    }
}

TEST_F(OptionFiguresTest, MissingLastPricesFallBackToTheReferencePrice) {
    Set(OPTION_CALL, 0, 2800, 0, 10);
    Quote(underlying_).prevSettle = Quote(underlying_).prevClose = 3000;
    Quote(option_).prevSettle = Quote(option_).prevClose = 50;
    double v = 0;
    ASSERT_TRUE(Calc().GetLeverageRatio(option_, v));
    EXPECT_DOUBLE_EQ(v, 6.0);
    ASSERT_TRUE(Calc().GetTimeValue(option_, v));
    EXPECT_DOUBLE_EQ(v, 0.0) << "a call priced below its intrinsic value has no negative time value";
}

TEST_F(OptionFiguresTest, SecuritiesWithoutRecordsHaveNoFigures) {
    OptionsCalculator& c = Calc();
    for (STKPTR s : {Stock(2000, "CU2509"), Stock(2301, "IO-C-3500"), STKPTR()}) {
        double v = 7;
        int32_t i = 7;
        PACKTIME t = 7;
        EXPECT_FALSE(c.GetIntrinsicValue(s, v));
        EXPECT_FALSE(c.GetLeverageRatio(s, v));
        EXPECT_FALSE(c.GetImpliedVolatility(s, v));
        EXPECT_FALSE(c.GetDelta(s, v));
        EXPECT_FALSE(c.GetExerciseRatio(s, i));
        EXPECT_FALSE(c.GetExpireDate(s, t));
        EXPECT_FALSE(c.GetMoneynessState(s, i));
        EXPECT_EQ(v, 7);
        EXPECT_EQ(i, 7);
        EXPECT_EQ(t, 7u);
        EXPECT_EQ(c.GetCallPut(s), 0);
        EXPECT_EQ(c.GetStrikePrice(s), 0);
        EXPECT_FALSE(c.IsExpireDateConfirmed(s));
        EXPECT_EQ(c.GetShortCode(s), "");
        EXPECT_FALSE(c.IsOption(s));
    }
    EXPECT_TRUE(c.IsUnderlying(Stock(2000, "CU2509")));
    EXPECT_STREQ(c.GetUnderlyingOf(option_)->code, "CU2509");
}

TEST_F(OptionFiguresTest, StrikesCompareWithPricesInTheOptionsOwnUnit) {
    // Dalian's options are priced in tenths, their contracts in whole units: the strike 2900 is held
    // as 29000 and compares with the contract at 2900 as equal.
    STKPTR m = Stock(2101, "m2509-C-2900");
    Quote(Stock(2100, "M2509")).last = 2900;
    EXPECT_EQ(Calc().GetStrikePrice(m), 29000);
    double k = 0;
    ASSERT_TRUE(Calc().GetStrike(m, k));
    EXPECT_DOUBLE_EQ(k, 2900.0);
    int32_t state = 9;
    ASSERT_TRUE(Calc().GetMoneynessState(m, state));
    EXPECT_EQ(state, 0);
    Quote(Stock(2100, "M2509")).last = 2950;
    double v = 0;
    ASSERT_TRUE(Calc().GetIntrinsicValue(m, v));
    EXPECT_DOUBLE_EQ(v, 50.0);
}

TEST_F(OptionFiguresTest, ShortCodesAndSeriesExpiry) {
    EXPECT_EQ(Calc().GetShortCode(option_), "C78000");
    EXPECT_EQ(Calc().GetShortCode(Stock(2001, "P78000cu2509")), "P78000");
    EXPECT_EQ(Calc().GetShortCode(Stock(2301, "IO2509-C-4600")), "09C4600");
    EXPECT_EQ(Calc().GetShortCode(Stock(2301, "IO2509-P-4600")), "09P4600");
    OptionsData& io = Record(Stock(2301, "IO2509-C-4600"));
    io.StrikePrice = 35005; // 3500.5 in tenths: the fraction is dropped
    io.UnderlyingCode = "IO1509";
    EXPECT_EQ(Calc().GetShortCode(Stock(2301, "IO2509-C-4600")), "09C3500");
    io.UnderlyingCode = "9";
    EXPECT_EQ(Calc().GetShortCode(Stock(2301, "IO2509-C-4600")), "9C3500");
    Record(option_).CallPut = 0;
    EXPECT_EQ(Calc().GetShortCode(option_), "");

    // The first confirmed expiry of the series, else the first option's.
    const std::string name = plat::Utf8ToGbk("沪铜"), month = plat::Utf8ToGbk("沪铜2509");
    std::vector<STKPTR> series = Calc().GetSeriesOptions(name, month);
    ASSERT_EQ(series.size(), 2u);
    Record(series[0]).ExpireDate = 111;
    Record(series[1]).ExpireDate = 222;
    PACKTIME t = 0;
    ASSERT_TRUE(Calc().GetSeriesExpireDate(name, month, t));
    EXPECT_EQ(t, 111u);
    Record(series[1]).ExpireDateConfirmed = 1;
    ASSERT_TRUE(Calc().GetSeriesExpireDate(name, month, t));
    EXPECT_EQ(t, 222u);
    EXPECT_FALSE(Calc().GetSeriesExpireDate(name, "none", t));
}

} // namespace
