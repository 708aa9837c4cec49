// The calculator registry and the general calculator: one calculator per kind, the quote-aware
// splitter, the no-value test, prices and letter prefixes.
#include "OptionsFixture.h"

namespace {

// The registry is a single shared object, so the test ends with Release to leave no calculators
// behind for later tests. Kinds are told apart by dynamic_cast, because GetCalculator returns the
// common base type for each of them.
TEST(CalcCenter, OneCalculatorPerKindMadeOnFirstRequest) {
    CalcCenter* center = CalcCenter::Instance();
    EXPECT_EQ(center, CalcCenter::Instance());
    CommonCalculator* options = center->GetCalculator(CALC_OPTIONS);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(center->GetCalculator(CALC_OPTIONS), options);
    EXPECT_NE(dynamic_cast<OptionsCalculator*>(options), nullptr);
    EXPECT_NE(dynamic_cast<ArbitrageCalculator*>(center->GetCalculator(CALC_ARBITRAGE)), nullptr);
    CommonCalculator* common = center->GetCalculator(CALC_COMMON);
    EXPECT_EQ(dynamic_cast<OptionsCalculator*>(common), nullptr);
    EXPECT_EQ(center->GetCalculator(3), nullptr) << "an unknown kind gives none and stores nothing";
    EXPECT_EQ(center->GetCalculator(255), nullptr);
    center->Clear();
    // Only non-null is checked: comparing with the earlier pointer would prove nothing, since a
    // new object may get the old address.
    EXPECT_NE(center->GetCalculator(CALC_OPTIONS), nullptr) << "a fresh one after Clear";
    CalcCenter::Release();
    CalcCenter* again = CalcCenter::Instance();
    EXPECT_NE(again->GetCalculator(CALC_COMMON), nullptr);
    CalcCenter::Release();
}

TEST(CommonCalculatorSplit, PiecesBetweenDelimitersQuotesAndEscapes) {
    struct Case {
        const char* text;
        const char* delimiters;
        std::vector<std::string> pieces;
        // Expected return value of Split: false when the text ends inside an open quote. The
        // pieces are still delivered then, as "'a,b" gives "a,b" with false.
        bool closed;
    } cases[] = {
        {"a,,b", ",", {"a", "b"}, true},
        {",a,b,", ",", {"a", "b"}, true},
        {"'a,b',c", ",", {"a,b", "c"}, true},
        {"\"a b\" c", " ", {"a b", "c"}, true},
        {"'a,b", ",", {"a,b"}, false},
        {"x 'it\\'s' y", " ", {"x", "it's", "y"}, true},
        {"say \\\"hi\\\"", " ", {"say", "\"hi\""}, true},
        {"2015-06-01  09:30:00", " ", {"2015-06-01", "09:30:00"}, true},
        {"a;b c", "; ", {"a", "b", "c"}, true},
        {"", ",", {}, true},
        {",,,", ",", {}, true},
        {"a'b'c", ",", {"abc"}, true},
        {"\xb0\xd7\xcc\xc7,1", ",", {"\xb0\xd7\xcc\xc7", "1"}, true}, // GBK text is kept byte for byte
    };
    CommonCalculator calc;
    for (const Case& c : cases) {
        // The seeded element would vanish if Split cleared its output.
        std::vector<std::string> out = {"kept"};
        EXPECT_EQ(calc.Split(c.text, c.delimiters, out), c.closed) << c.text;
        std::vector<std::string> want = {"kept"};
        want.insert(want.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(out, want) << c.text << ": pieces are appended";
    }
}

TEST(CommonCalculator, NoValueReadsAsZeroAndLetterPrefixes) {
    CommonCalculator calc;
    EXPECT_EQ(calc.NoValue, INT32_MIN);
    EXPECT_EQ(calc.ValueOrZero(INT32_MIN), 0);
    EXPECT_EQ(calc.ValueOrZero(-1), -1);
    EXPECT_EQ(calc.ValueOrZero(123), 123);
    std::string out = "old";
    EXPECT_FALSE(calc.GetLetterPrefix("", out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(calc.GetLetterPrefix(nullptr, out));
    struct Case {
        const char* code;
        // Letters up to the first non-letter, case kept: "SR509C6000" gives "SR", without the
        // later C. "1509" gives an empty prefix yet returns true, so success means only that the
        // code was not empty.
        const char* letters;
    } cases[] = {{"IO1509", "IO"}, {"cu2509", "cu"}, {"SR509C6000", "SR"}, {"1509", ""}, {"ab", "ab"}};
    for (const Case& c : cases) {
        EXPECT_TRUE(calc.GetLetterPrefix(c.code, out)) << c.code;
        EXPECT_EQ(out, c.letters) << c.code;
    }
}

class CommonPriceTest : public OptionsFixture {};

TEST_F(CommonPriceTest, LastPriceElseReferenceElseZero) {
    InstallStandard();
    const CommonCalculator& calc = *CalcCenter::Instance()->GetCalculator(CALC_COMMON);
    STKPTR cu = Stock(2000, "CU2509");
    ASSERT_TRUE(cu.IsValid());
    EXPECT_EQ(calc.GetPrice(cu), 78000);
    Quote(cu).last = 0;
    EXPECT_EQ(calc.GetPrice(cu), 77900) << "before the first trade: the previous settlement";
    // 0x80000000 has the same bits as INT32_MIN, the calculator's NoValue, but is non-zero, so a
    // test for zero alone would let it through as a price.
    Quote(cu).last = 0x80000000u;
    EXPECT_EQ(calc.GetPrice(cu), 77900) << "a no-value last price is no price";
    Quote(cu).prevSettle = Quote(cu).prevClose = 0;
    EXPECT_EQ(calc.GetPrice(cu), 0);
    EXPECT_EQ(calc.GetStockPrice(*Stock(2100, "M2509").GetInfo()), 2900);
    EXPECT_EQ(calc.GetPrice(STKPTR()), 0) << "no security";
    EXPECT_EQ(calc.GetPrice(STKPTR(0, 0, 999)), 0) << "outside the market";
}

} // namespace
