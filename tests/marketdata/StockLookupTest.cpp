// Security look-ups by index, code and name, and trading codes through each mapping rule.
#include "marketdata/StockLookup.h"

#include "MarketFixture.h"

#include <gtest/gtest.h>

namespace {

// Checks how markets and securities are found by index, code, name and trading code. SetUp
// installs six markets with their objects and fills them by hand, with codes chosen to collide or
// differ between markets, so a result shows which market and which field answered. The order
// matters: the user path is set first, the table is built next, and FillMarket needs the built
// objects. Trading.ini, with the mapping rules, is written to the user folder by the test that
// needs it. The MatchCodes test works without the fixture, on the bare comparison functions.
class LookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMarketUserPath(dir.Path() + "/");
        InstallMarkets({MakeMarketInfo(1000, 0, "SH", 8, 570, 900, {{10, "SHIDX", {}}, {20, "SHSE2", {}}}),
                        MakeMarketInfo(1001, 0, "SZ", 8, 570, 900, {{10, "SZIDX", {}}}),
                        MakeMarketInfo(2300, 1, "ZJS", 8, 570, 915, {{100, "IDXFUT", {}}}),
                        MakeMarketInfo(2000, 1, "SQS", 8, 1260, 2340, {{100, "SQS1", {}}}),
                        MakeMarketInfo(2200, 1, "ZSS", 8, 1260, 2340, {{100, "ZSS1", {}}}),
                        MakeMarketInfo(2100, 1, "DSS", 8, 1260, 2340, {{100, "DSS1", {}}})},
                       true);
        FillMarket(0, {{"000001", "上证指数", ""}, {"000300", "沪深300", ""}, {"600000", "浦发银行", ""}});
        FillMarket(1, {{"399001", "深证成指", ""}, {"000001", "平安银行", ""}});
        // Quote code and trading code differ here, 040106 against IF2606, so a match tells which
        // of the two was compared.
        FillMarket(
            2,
            {{"040106", "沪深2606", "IF2606"}, {"040203", "五债2603", "TF2603"}, {"IF2406", "旧", "IF2406"}});
        // SR2409 is a trap: this market has no year-month rule, so SR409 must not reach it.
        FillMarket(
            3,
            {{"CU2601", "沪铜2601", "cu2601"}, {"AU2602", "沪金2602", "au2602"}, {"SR2409", "X", "SR2409"}});
        FillMarket(4, {{"SR2605", "白糖2605", "SR2605"}, {"CF2605", "棉花2605", "CF2605"}});
        FillMarket(5, {{"M2605", "豆粕2605", "m2605"}, {"ONLY5", "只在此", "only5"}});
    }
    void TearDown() override { ClearMarkets(); }

    void Trading(const std::string& text) { dir.Write("Trading.ini", text); }
    TempDir dir;
};

TEST_F(LookupTest, MarketsByIndexCodeAndName) {
    EXPECT_EQ(GetMarketIndex(2300), 2);
    // 255 marks an unknown market code, while GetMarketCode below answers 0 for a bad index.
    EXPECT_EQ(GetMarketIndex(4242), 255);
    // An index out of range falls back to the first market instead of null.
    EXPECT_EQ(GetMarketData(200), MarketTable.markets[0].get());
    EXPECT_EQ(GetMarketCode(3), 2000);
    EXPECT_EQ(GetMarketCode(99), 0);
    EXPECT_EQ(FindMarketData(2200), MarketTable.markets[4].get());
    EXPECT_EQ(FindMarketData(1), nullptr);
    EXPECT_EQ(FindMarketDataByName("zjs"), MarketTable.markets[2].get());
    EXPECT_EQ(FindMarketDataByName(""), nullptr);
    EXPECT_EQ(FindClassIndexByName(0, "shse2"), 1);
    EXPECT_EQ(FindClassIndexByName(0, "nothing"), -1);
    EXPECT_TRUE(IsMainIndex(0, "000300"));
    // The same code counts as a main index in one market and not in another, so the market has to
    // be passed with it.
    EXPECT_FALSE(IsMainIndex(1, "000300"));
    EXPECT_TRUE(IsMainIndex(1, "399001"));
    EXPECT_FALSE(IsMainIndex(2, "000001"));
}

TEST_F(LookupTest, SecuritiesByCode) {
    struct Case {
        const char* code;
        int market; // where the search starts
        bool searchAll;
        int foundMarket; // -1: not found
        int foundIndex;
    } cases[] = {
        {"600000", 0, false, 0, 2},                             // exact code
        {"if2406", 2, false, 2, 2},                             // letter case ignored
        {"cu2601", 3, false, 3, 0}, {"000001", 1, false, 1, 1}, // the same code in another market
        {"ONLY5", 2, false, -1, 0},                             // not in the market searched
        {"only5", 2, true, 5, 1},                               // found by searching every market
        {"", 0, true, -1, 0},       {"NOPE", 0, true, -1, 0},
    };
    // Once as filled (no hash: the scan answers) and once with every market's hash built.
    for (int pass = 0; pass < 2; ++pass)
    for (const auto& c : cases) {
        // The hashes are built at the first case of the second pass, after the first pass has run
        // all cases by scan; both ways must give the same answers.
        if (pass == 1 && &c == &cases[0])
            for (int m = 0; m < MarketTable.count; ++m)
                MarketTable.markets[m]->IndexCodes();
        // A copy, because the look-up overwrites it with the market where the code was found.
        int market = c.market;
        STKPTR p;
        bool found = FindSecurityRef(c.code, &market, &p, c.searchAll);
        EXPECT_EQ(found, c.foundMarket >= 0) << c.code;
        if (!found) continue;
        EXPECT_EQ(market, c.foundMarket) << c.code;
        EXPECT_EQ(p.index, c.foundIndex) << c.code;
        EXPECT_NE(p.cls, INVALID_CLASS) << c.code;
        // market now holds the found market, so this second look-up starts there.
        EXPECT_EQ(FindStkInfoAny(c.code, &market, c.searchAll), p.GetInfo());
    }
    // The search starts at market 1, moves on to the others and reports the finding market, 3,
    // through from.
    int from = 1;
    EXPECT_EQ(FindStkInfoFrom("AU2602", &from), &MarketTable.markets[3]->stkInfo[1]);
    EXPECT_EQ(from, 3);
    EXPECT_EQ(MarketTable.markets[0]->FindCodeIndex("000300"), 1);
    EXPECT_EQ(MarketTable.markets[0]->FindCodeIndex(""), -1);
}

TEST_F(LookupTest, TradingCodesThroughEachMappingRule) {
    // ABC is replaced by a real trading code, LONG by 40 characters that match no security.
    Trading("[CodeMapping]\r\nABC=m2605\r\nLONG=" + std::string(40, 'x') +
            "\r\n"
            "[MarketCodeMapRule]\r\n2300=0,2\r\n"
            "[Option]\r\nContractMapByQZCode=2300\r\n");
    struct Case {
        const char* trade;
        int market;
        const char* quoteCode; // nullptr: no security
    } cases[] = {
        {"cu2601", 3, "CU2601"}, // rule 0: equal
        {"CU2601", 3, "CU2601"}, // rule 0 ignores letter case
        {"SR605", 4, "SR2605"},  // rule 1 (the default of 2200): four-digit year-month cut to three
        {"SR409", 3, nullptr},   // 2000 has only rule 0
        {"IF06", 2, "040106"},   // rule 2 set for 2300: cut to two
        {"040203", 2, "040203"}, // 2300 also matches quote codes
        {"ABC", 5, "M2605"},     // [CodeMapping] replaces the code
        {"LONG", 5, nullptr},    {"ZZ9999", 3, nullptr}, // maps to nothing
        {"", 3, nullptr},        {"SR605", 0, nullptr},  // a market without trading codes
    };
    // IF06 fits two securities of market 2, as IF2606 and IF2406 are both cut to IF06; the
    // expected 040106 is the first in table order.
    for (const auto& c : cases) {
        const STKINFO* s = FindStkInfoByTradeCode(c.trade, c.market);
        // Ends the case here, since the checks below read through s.
        if (!c.quoteCode) {
            EXPECT_EQ(s, nullptr) << c.trade;
            continue;
        }
        ASSERT_NE(s, nullptr) << c.trade;
        EXPECT_STREQ(s->code, c.quoteCode) << c.trade;
    }
    // Market 3 holds SR2409 but not SR2605, so the match comes from market 4, whose default rule
    // cuts SR2605 to SR605.
    const STKINFO* all = FindStkInfoByTradeCodeAll("SR605");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->marketIndex, 4);
    EXPECT_EQ(FindStkInfoByTradeCodeAll(""), nullptr);
}

TEST(MatchCodes, YearMonthRules) {
    struct Case {
        const char* a;
        const char* b;
        int n;
        bool match;
    } cases[] = {
        {"SR2409", "SR409", 3, true}, {"SR409", "sr2409", 3, true},  {"IF2406", "IF06", 2, true},
        {"AB2406", "AB06", 3, false}, {"SR2409", "SR419", 3, false}, {"SR2409", "SR2409", 3, false},
        {"2409", "409", 3, true},     {"409", "09", 3, false},
    };
    // One code must have a four-digit year-month and the other n digits, in either order. With n =
    // 3, SR2409 loses its 2 and equals SR409. Two equal four-digit codes do not match here, as
    // neither is the short form; 409 and 09 fail because neither has four digits.
    for (const auto& c : cases)
        EXPECT_EQ(MatchYearMonthCode(c.a, c.b, 4, c.n), c.match) << c.a << " " << c.b;
    // The list names the rules to try: rule 1 accepts the three-digit form, rule 0 alone wants
    // equal codes, and an unknown rule such as 7 matches nothing.
    EXPECT_TRUE(MatchTradeCode("SR2409", "SR409", {0, 1}));
    EXPECT_FALSE(MatchTradeCode("SR2409", "SR409", {0}));
    EXPECT_FALSE(MatchTradeCode("SR2409", "SR409", {7}));
}

} // namespace
