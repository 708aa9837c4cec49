// Option-code rules of each exchange: the four splitters and the underlying finders on a table of
// real and wrong codes, and the option-market test.
#include "OptionsFixture.h"

namespace {

enum class Rule { Prefix, Dash, Letter, Index };

struct CodeCase {
    int market;       // the option market that lists the code
    const char* code; // its trading code
    Rule rule;
    std::vector<std::string> parts; // empty: the code does not follow the rule
    const char* underlying;         // quote code of the underlying found, "" for none
    int underlyingMarket;
};

const CodeCase kCases[] = {
    // Shanghai: letter first, strike, then the contract; strikes of two to five digits.
    {2001, "C78000cu2509", Rule::Prefix, {"cu2509", "C", "78000c"}, "CU2509", 2000},
    {2001, "P78000cu2509", Rule::Prefix, {"cu2509", "P", "78000c"}, "CU2509", 2000},
    {2001, "c5cu2509", Rule::Prefix, {}, "", 0}, // a one-digit strike is not found
    {2001, "p12au2512", Rule::Prefix, {"au2512", "P", "12a"}, "AU2512", 2000},
    {2001, "C123au2512", Rule::Prefix, {"au2512", "C", "123a"}, "AU2512", 2000},
    {2001, "P1234cu2509", Rule::Prefix, {"cu2509", "P", "1234c"}, "CU2509", 2000},
    {2001, "C78000xx2509", Rule::Prefix, {}, "", 0}, // no such contract
    {2001, "X78000cu2509", Rule::Prefix, {}, "", 0}, // no call or put letter
    {2001, "Ccu2509", Rule::Prefix, {}, "", 0},      // no strike
    {2001, "C78000", Rule::Prefix, {}, "", 0},       // no contract
    // Dalian: pieces joined by hyphens.
    {2101, "m2509-C-5", Rule::Dash, {"m2509", "C", "5"}, "M2509", 2100},
    {2101, "m2509-P-29", Rule::Dash, {"m2509", "P", "29"}, "M2509", 2100},
    {2101, "m2509-c-12345", Rule::Dash, {"m2509", "c", "12345"}, "M2509", 2100},
    {2101, "m2509--C-290", Rule::Dash, {"m2509", "C", "290"}, "M2509", 2100},     // empty pieces dropped
    {2101, "jm2509-C-1200", Rule::Dash, {"jm2509", "C", "1200"}, "JM2509", 2101}, // the second market
    {2101, "m2509-C", Rule::Dash, {}, "", 0},
    {2101, "m2509-C-2900-1", Rule::Dash, {}, "", 0},
    {2101, "x2509-C-2900", Rule::Dash, {}, "", 0},
    // Zhengzhou: contract with a three-digit month, letter and strike run together.
    {2201, "SR509C5500", Rule::Letter, {"SR509", "C", "5500"}, "SR2509", 2200},
    {2201, "SR509P5", Rule::Letter, {}, "", 0}, // the strike needs two characters
    {2201, "SR509c12", Rule::Letter, {"SR509", "c", "12"}, "SR2509", 2200},
    {2201, "CF509P123", Rule::Letter, {"CF509", "P", "123"}, "CF2509", 2200},
    {2201, "CF509C13000", Rule::Letter, {"CF509", "C", "13000"}, "CF2509", 2200},
    {2201, "SR509C", Rule::Letter, {}, "", 0},
    {2201, "SRC5500", Rule::Letter, {}, "", 0},
    {2201, "XX509C5500", Rule::Letter, {}, "", 0},
    // Index options on the CSI 300 (IO) and SSE 50 (HO).
    {2301, "IO2509-C-4600", Rule::Index, {"IO2509", "C", "4600"}, "000300", 1000},
    {2301, "io2509-p-5", Rule::Index, {"io2509", "p", "5"}, "000300", 1000},
    {2301, "HO2509-C-30000", Rule::Index, {"HO2509", "C", "30000"}, "000016", 1000},
    {2301, "IO2509-C-4600-X", Rule::Index, {"IO2509", "C", "4600", "X"}, "000300", 1000},
    {2301, "IO2509", Rule::Index, {"IO2509"}, "", 0}, // one piece: split, but no underlying
    {2301, "IO-C-3500", Rule::Index, {}, "", 0},
    {2301, "IF2509-C-4600", Rule::Index, {}, "", 0},
};

class OptionCodesTest : public OptionsFixture {
protected:
    void SetUp() override {
        OptionsFixture::SetUp();
        std::vector<TestMarket> markets = StandardMarkets();
        for (const CodeCase& c : kCases)
            for (TestMarket& m : markets)
                if (m.info.marketCode == c.market)
                    m.securities.push_back({c.code, c.code, "case", 0, 1, 0, 0});
        Install(markets);
    }
    // The case's option: the last security listed under its code (the standard set may hold the
    // same code too).
    static STKPTR CaseStock(const CodeCase& c) {
        TMarketData& md = *MarketTable.markets[GetMarketIndex(c.market)];
        for (int i = md.count - 1; i >= 0; --i)
            if (std::string(md.stkInfo[i].code) == c.code) return STKPTR(&md.stkInfo[i]);
        return STKPTR();
    }
    static std::vector<std::string> SplitBy(Rule r, STKPTR s) {
        switch (r) {
        case Rule::Prefix:
            return Calc().SplitPrefixOptionCode(s);
        case Rule::Dash:
            return Calc().SplitDashOptionCode(s);
        case Rule::Letter:
            return Calc().SplitLetterOptionCode(s);
        case Rule::Index:
            return Calc().SplitIndexOptionCode(s);
        }
        return {};
    }
    static const STKINFO* FindBy(Rule r, STKPTR s) {
        switch (r) {
        case Rule::Prefix:
            return Calc().FindPrefixOptionUnderlying(s);
        case Rule::Dash:
            return Calc().FindDashOptionUnderlying(s);
        case Rule::Letter:
            return Calc().FindLetterOptionUnderlying(s);
        case Rule::Index:
            return Calc().FindIndexOptionUnderlying(s);
        }
        return nullptr;
    }
};

TEST_F(OptionCodesTest, EachExchangesCodesSplitAndFindTheirUnderlying) {
    for (const CodeCase& c : kCases) {
        STKPTR option = CaseStock(c);
        ASSERT_TRUE(option.IsValid()) << c.code;
        EXPECT_EQ(SplitBy(c.rule, option), c.parts) << c.code;
        const STKINFO* u = FindBy(c.rule, option);
        if (!*c.underlying) {
            EXPECT_EQ(u, nullptr) << c.code;
            continue;
        }
        ASSERT_NE(u, nullptr) << c.code;
        EXPECT_STREQ(u->code, c.underlying) << c.code;
        EXPECT_EQ(GetMarketCode(u->marketIndex), c.underlyingMarket) << c.code;
    }
}

TEST_F(OptionCodesTest, ASplitterReadsOnlyItsOwnExchangesCoding) {
    // Codes of one exchange do not pass another exchange's rule.
    STKPTR dash = Stock(2101, "m2509-C-2900"), letter = Stock(2201, "SR509C5500"),
           prefix = Stock(2001, "C78000cu2509"), index = Stock(2301, "IO2509-C-4600");
    EXPECT_TRUE(Calc().SplitPrefixOptionCode(dash).empty());
    EXPECT_TRUE(Calc().SplitLetterOptionCode(dash).empty());
    EXPECT_TRUE(Calc().SplitIndexOptionCode(dash).empty());
    EXPECT_TRUE(Calc().SplitDashOptionCode(letter).empty());
    EXPECT_TRUE(Calc().SplitPrefixOptionCode(letter).empty());
    EXPECT_TRUE(Calc().SplitDashOptionCode(prefix).empty());
    EXPECT_TRUE(Calc().SplitLetterOptionCode(prefix).empty());
    EXPECT_TRUE(Calc().SplitDashOptionCode(index).empty()) << "IO2509 is no Dalian contract";
    // Securities without a trading code (stock markets) or outside the store split into nothing.
    EXPECT_TRUE(Calc().SplitIndexOptionCode(Stock(1000, "000300")).empty());
    EXPECT_TRUE(Calc().SplitDashOptionCode(STKPTR()).empty());
    EXPECT_EQ(Calc().FindIndexOptionUnderlying(STKPTR(0, 0, 999)), nullptr);
}

TEST_F(OptionCodesTest, OptionMarketsAreThoseWithFuturesOrIndexOptionClasses) {
    struct Case {
        int16_t code;
        bool options;
    } cases[] = {{2001, true},
                 {2101, true},
                 {2201, true},
                 {2301, true},
                 {2000, false},
                 {1000, false},
                 {1500, false} /* stock options only */,
                 {9999, false} /* no market */};
    for (const Case& c : cases)
        EXPECT_EQ(Calc().IsOptionMarket(c.code), c.options) << c.code;
}

} // namespace
