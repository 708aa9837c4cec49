// Column values from a table of quotes: changes against the reference, ratios, empty books, night
// times, the treasury-futures basis and yield, tax rates and titles.
#include "quotelist/QuoteColumns.h"
#include "QuoteListFixture.h"
#include "marketdata/ReferMgr.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using namespace qlt;

// Gives each test a freshly built set of markets. GoogleTest creates a new fixture object per
// test, so the constructor of the member fills the global market table before the body runs and
// its destructor empties it afterwards. The tests write raw quote fields and then read cells
// through GetQuoteColumnValue, which reports by its return value whether the cell has a value at
// all.
class QuoteColumnsTest : public ::testing::Test {
protected:
    QuoteListMarkets markets;
};

// One row of the table test: setup edits a zeroed quote, has is the expected return value, and
// value is looked at only when has is true, so the 0 in rows without a value is mere filling.
struct ValueCase {
    const char* name;
    int market, index, column;
    std::function<void(STKQUOTE&)> setup;
    bool has;
    double value;
};

TEST_F(QuoteColumnsTest, ValuesFollowTheQuoteFieldsAndTheirGaps) {
    // Prices are raw integers over the divisor that the fixture gives the security, 10 for cu2409.
    // In the first row (701230 - 700000) / 10 = 123.0; had the previous close of 690000 been the
    // reference, the result would be 1123.0.
    const ValueCase cases[] = {
        {"change against the previous settlement", kFutures, kCu2409, COL_CHANGE,
         [](STKQUOTE& q) { q.prevSettle = 700000, q.prevClose = 690000, q.last = 701230; }, true, 123.0},
        {"change percent", kFutures, kCu2409, COL_CHANGE_PCT,
         [](STKQUOTE& q) { q.prevSettle = 800000, q.last = 808000; }, true, 1.0},
        {"no change without a last price", kFutures, kCu2409, COL_CHANGE,
         [](STKQUOTE& q) { q.prevSettle = 800000; }, false, 0},
        {"open shown without a last price", kFutures, kCu2409, COL_OPEN, [](STKQUOTE& q) { q.open = 700010; },
         true, 70001.0},
        {"change percent with zero reference", kFutures, kCu2409, COL_CHANGE_PCT,
         [](STKQUOTE& q) { q.last = 700000; }, false, 0},
        {"amplitude with zero reference", kFutures, kCu2409, COL_AMPLITUDE,
         [](STKQUOTE& q) { q.last = q.high = 710000, q.low = 690000; }, false, 0},
        {"no-value mark as reference", kFutures, kCu2409, COL_CHANGE_PCT,
         [](STKQUOTE& q) { q.last = 700000, q.prevSettle = 0x80000000u; }, false, 0},
        {"volume ratio without past volume", kStocks, kBank, COL_VOLUME_RATIO,
         [](STKQUOTE& q) { q.volume = 500; }, true, 1.0},
        {"volume ratio of a futures market", kFutures, kCu2409, COL_VOLUME_RATIO,
         [](STKQUOTE& q) { q.volume = 500, q.avgVolume = 1000; }, false, 0},
        {"bid price of an empty book", kFutures, kCu2409, COL_BID, [](STKQUOTE&) {}, false, 0},
        {"bid volume of an empty book is a value", kFutures, kCu2409, COL_BID_VOL, [](STKQUOTE&) {}, true, 0},
        {"ask of a book", kFutures, kCu2409, COL_ASK,
         [](STKQUOTE& q) {
             // A level is written as price, then volume: 700100 / 10 = 70010.0 is the expected
             // ask, and the 3 plays no part in it.
             q.ask[0] = {700100, 3};
         },
         true, 70010.0},
        {"bid of an exchange index has no value", kStocks, kIndex, COL_BID_VOL,
         [](STKQUOTE& q) {
             // The level is filled on purpose, so the missing value comes from the security being
             // an index and not from an empty book, whose bid volume counts as a value of 0.
             q.bid[0] = {300000, 5};
         },
         false, 0},
        {"order ratio of five levels", kFutures, kCu2409, COL_ORDER_RATIO,
         [](STKQUOTE& q) { q.bid[0].volume = 30, q.ask[4].volume = 10; }, true, 50.0},
        {"order ratio ignores levels six to ten", kFutures, kCu2409, COL_ORDER_RATIO,
         [](STKQUOTE& q) { q.bid[5].volume = 30, q.ask[9].volume = 10; }, false, 0},
        {"open interest change", kFutures, kCu2409, COL_OI_CHANGE,
         [](STKQUOTE& q) { q.openInterest = 1000, q.prevOpenInterest = 1200; }, true, -200.0},
        {"open interest change of a stock market", kStocks, kBank, COL_OI_CHANGE, [](STKQUOTE&) {}, false, 0},
        {"title-only column", kFutures, kCu2409, COL_LS_BALANCE, [](STKQUOTE& q) { q.last = 1; }, false, 0},
        {"id past the table", kFutures, kCu2409, 90, [](STKQUOTE& q) { q.last = 1; }, false, 0},
        {"average price of 0 is a value", kFutures, kCu2409, COL_AVG_PRICE, [](STKQUOTE&) {}, true, 0},
    };
    // The order ratio row shows the formula: bid volume 30 on level one and ask volume 10 on level
    // five give (30 - 10) / (30 + 10) * 100 = 50. With volume only on levels six and ten both sums
    // are 0, and the cell has no value.
    for (const ValueCase& c : cases) {
        STKQUOTE& q = Quote(c.market, c.index);
        // Cases share the same few quotes, so each starts from zero; otherwise a last price left
        // by one row would give the next "no last price" row a value.
        std::memset(&q, 0, sizeof(q));
        c.setup(q);
        double v = -1;
        bool has = GetQuoteColumnValue(STKPTR(c.market, 0, c.index), c.column, &v);
        EXPECT_EQ(has, c.has) << c.name;
        // The number is compared only when a value was both expected and returned. A wrong return
        // value is already reported by the check above, under the name of the case.
        if (c.has && has) EXPECT_NEAR(v, c.value, 1e-9) << c.name;
    }
}

// Strength is the security's change percent minus that of the security at index 0 of its market:
// 1050 against 1000 is +5 %, 303000 against 300000 is +1 %, which leaves 4.0.
TEST_F(QuoteColumnsTest, StrengthIsMeasuredAgainstTheFirstSecurityOfTheSameExchange) {
    Quote(kStocks, kIndex) = {};
    Quote(kStocks, kIndex).prevClose = 300000;
    Quote(kStocks, kIndex).last = 303000; // +1 %
    Quote(kStocks, kBank).prevClose = 1000;
    Quote(kStocks, kBank).last = 1050; // +5 %
    double v = 0;
    ASSERT_TRUE(GetQuoteColumnValue(STKPTR(kStocks, 0, kBank), COL_STRENGTH, &v));
    EXPECT_NEAR(v, 4.0, 1e-9);
    // Both references are set, so the contract has a change of +10 % whichever one is used. The
    // missing value can then only come from the kind of market.
    Quote(kFutures, kCu2409).prevClose = Quote(kFutures, kCu2409).prevSettle = 1000;
    Quote(kFutures, kCu2409).last = 1100;
    EXPECT_FALSE(GetQuoteColumnValue(STKPTR(kFutures, 0, kCu2409), COL_STRENGTH, &v))
        << "not a stock exchange";
}

TEST_F(QuoteColumnsTest, NightSessionTimeFillsTheSlotAndShowsAsClockTime) {
    // Hours run on past 24 within a night session, so 25:30:05 stands for 01:30:05 of the next day
    // and still compares later than 21:00:00.
    Quote(kFutures, kCu2409).time = MakeTickTime(6, 7, 25, 30, 5); // 01:30:05 after midnight
    double v = 0;
    ASSERT_TRUE(GetQuoteColumnValue(STKPTR(kFutures, 0, kCu2409), COL_TIME, &v));
    uint32_t slot = 0;
    // The time column does not return a number: the first four bytes of the double hold the packed
    // 32-bit time as it is. It has to be copied out bytewise, as reading v as a double would give
    // a meaningless value.
    std::memcpy(&slot, &v, 4);
    EXPECT_EQ(slot, Quote(kFutures, kCu2409).time);
    EXPECT_EQ(QuoteTimeText(kFutures, slot), "01:30:05");
    EXPECT_EQ(QuoteTimeText(kFutures, MakeTickTime(6, 7, 21, 0, 0)), "21:00:00");
}

class TreasuryBasisTest : public QuoteColumnsTest {
protected:
    // Runs after the markets of the base fixture are built, so the table entries it writes to
    // exist. It prepares one deliverable bond and the contract it is delivered into.
    void SetUp() override {
        // The bond: 101.50 with a 2.5 % coupon and a TF09 conversion factor of 1.02.
        TMarketData& sh = *MarketTable.markets[kStocks];
        // The code marks the entry as filled: once its first character is 0, basis and interest
        // have no value, whatever the other fields hold.
        std::strcpy(sh.bondInfo[kBond].rec.code, "019547");
        sh.bondInfo[kBond].rec.coupon = 2.5f;
        sh.bondInfo[kBond].accrued = 0.75;
        // Factors are integers in millionths, so 1020000 is 1.02. Slot 2 belongs to the TF09
        // columns; the other slots are not set here, which the tests of blank months rely on.
        sh.bondValue[kBond].factor[2] = 1020000;
        Quote(kStocks, kBond).last = 10150;
        Quote(kStocks, kBond).prevSettle = 10100;
        Quote(kCffex, kTreasury).last = 98500; // 98.500, last trading day 2024-09-13
        Quote(kCffex, kTreasury).prevSettle = 98000;
    }
    // Replaces the clock of the quote list, so day counts do not depend on the date of the run.
    // The lambda copies its arguments, as it is called after this method has returned; the
    // destructor of QuoteListMarkets removes it.
    void SetToday(int y, int m, int d) {
        QuoteListToday() = [=] { return MakePackedTime(y, m, d); };
    }
    // Reads one cell of the bond kBond. The returned number means something only when *has is
    // true, so a test must check the flag before it relies on the number.
    static double Value(int column, bool* has) {
        double v = 0;
        *has = GetQuoteColumnValue(STKPTR(kStocks, 0, kBond), column, &v);
        return v;
    }
};

TEST_F(TreasuryBasisTest, NetBasisAndImpliedYieldCountDaysToTheLastTradingDay) {
    // From 3 to 13 September are 10 days, and the last day is counted too, which makes 11.
    SetToday(2024, 9, 3); // 10 days ahead, 11 counted
    bool has = false;
    double basis = Value(COL_TF09_BASIS, &has);
    ASSERT_TRUE(has);
    // Bond price minus futures price times factor, minus the coupon for the counted days: 101.5 -
    // 100.47 - 0.0753 = about 0.9547. The yield turns the sign and scales to a year: -0.9547 / 11
    // * 365 = about -31.68.
    const double expected = 101.5 - 98.5 * 1.02 - 11 * 2.5 / 365;
    EXPECT_NEAR(basis, expected, 1e-6);
    EXPECT_NEAR(Value(COL_TF09_YIELD, &has), -expected / 11 * 365, 1e-6);
    EXPECT_TRUE(has);
    EXPECT_NEAR(Value(COL_INTEREST, &has), 0.75, 1e-12);
    EXPECT_NEAR(Value(COL_FULL_PRICE, &has), 102.25, 1e-9);

    // The count is 1 and not 0 on the last day, so the division in the yield stays defined: the
    // basis is about 1.0232 and the yield about -373.45.
    SetToday(2024, 9, 13); // the last trading day counts once
    EXPECT_NEAR(Value(COL_TF09_BASIS, &has), 101.5 - 98.5 * 1.02 - 2.5 / 365, 1e-6);
    EXPECT_NEAR(Value(COL_TF09_YIELD, &has), -(101.5 - 98.5 * 1.02 - 2.5 / 365) * 365, 1e-6);
}

TEST_F(TreasuryBasisTest, MissingFactorOrPastContractGivesNoValue) {
    SetToday(2024, 9, 3);
    // Starts as true, so that the first false must have come from the call.
    bool has = true;
    Value(COL_TF06_BASIS, &has);
    EXPECT_FALSE(has) << "no TF06 factor";
    Value(COL_TF06_YIELD, &has);
    EXPECT_FALSE(has);

    SetToday(2024, 9, 20); // the contract has expired: no day count to divide by
    Value(COL_TF09_YIELD, &has);
    EXPECT_FALSE(has);

    // The date goes back before the expiry, so the next missing values are due to the cleared bond
    // code alone. The coupon and accrued interest are still stored at that point.
    SetToday(2024, 9, 3);
    MarketTable.markets[kStocks]->bondInfo[kBond].rec.code[0] = 0; // no bond information
    Value(COL_TF09_BASIS, &has);
    EXPECT_FALSE(has);
    Value(COL_INTEREST, &has);
    EXPECT_FALSE(has);
}

// On the treasury-futures exchange's list the treasury-futures contract of a month shows, in that month's
// columns, the net basis and yield of its cheapest bond to deliver; its other months' cells and the
// index futures' cells are left blank, as nothing of them concerns those securities.
TEST_F(TreasuryBasisTest, ATreasuryFuturesContractShowsItsCheapestBondInItsMonthsColumns) {
    SetToday(2024, 9, 3);
    // A second deliverable bond, dearer against the contract: its basis is higher.
    TMarketData& sh = *MarketTable.markets[kStocks];
    // The second bond's basis is 103 - 98.5 * 1.01 - 11 * 3 / 365 = about 3.4246, against about
    // 0.9547 for the first. The lower basis makes the first bond the cheapest, though it stands
    // later in the table.
    std::strcpy(sh.bondInfo[kBrewer].rec.code, "019548");
    sh.bondInfo[kBrewer].rec.coupon = 3.0f;
    sh.bondValue[kBrewer].factor[2] = 1010000;
    Quote(kStocks, kBrewer).last = 10300;
    bool has = false;
    const double cheapest = Value(COL_TF09_BASIS, &has);
    ASSERT_TRUE(has);
    double other = 0;
    ASSERT_TRUE(GetQuoteColumnValue(STKPTR(kStocks, 1, kBrewer), COL_TF09_BASIS, &other));
    ASSERT_GT(other, cheapest);
    const STKPTR contract(kCffex, 0, kTreasury), index(kCffex, 1, kIf2409);
    double v = 0;
    ASSERT_TRUE(GetQuoteColumnValue(contract, COL_TF09_BASIS, &v));
    EXPECT_NEAR(v, cheapest, 1e-9);
    ASSERT_TRUE(GetQuoteColumnValue(contract, COL_TF09_YIELD, &v));
    EXPECT_NEAR(v, -cheapest / 11 * 365, 1e-6);
    // Whether a column applies depends on the security and the month, not on data: the bond's TF03
    // cell applies although this test sets no TF03 factor.
    struct Case {
        STKPTR stock;
        int column;
        bool applies;
    } cases[] = {{contract, COL_TF09_BASIS, true}, {contract, COL_TF09_YIELD, true},
                 {contract, COL_TF03_BASIS, false}, {contract, COL_TF06_YIELD, false},
                 {index, COL_TF09_BASIS, false},    {index, COL_TF03_YIELD, false},
                 {STKPTR(kStocks, 0, kBond), COL_TF03_BASIS, true}};
    for (const Case& c : cases)
        EXPECT_EQ(TreasuryBasisApplies(c.stock, c.column), c.applies) << c.stock.index << " " << c.column;
    EXPECT_FALSE(GetQuoteColumnValue(contract, COL_TF03_BASIS, &v));
    EXPECT_FALSE(GetQuoteColumnValue(index, COL_TF09_BASIS, &v));
    // The bonds a list subscribes for the contract's figures: both deliverable ones, for its month only.
    std::vector<int> bonds;
    // The second argument is the month slot, with the same numbering as the factor array: 2 is
    // TF09.
    for (const STKPTR& b : DeliverableBonds(contract, 2))
        bonds.push_back(b.index);
    // The comparison includes the order: the bonds come by rising table index, not by rising
    // basis.
    EXPECT_EQ(bonds, (std::vector<int>{kBrewer, kBond}));
    EXPECT_TRUE(DeliverableBonds(contract, 0).empty());
    EXPECT_TRUE(DeliverableBonds(index, 2).empty());
    // Without a price a bond gives no basis: the contract's figure comes from the bonds that have one.
    Quote(kStocks, kBond).last = 0;
    // Both the last price and the previous settlement are cleared, so neither is left as a price
    // for the bond. The contract's figure then moves from about 0.9547 to the other bond's 3.4246.
    Quote(kStocks, kBond).prevSettle = 0;
    ASSERT_TRUE(GetQuoteColumnValue(contract, COL_TF09_BASIS, &v));
    EXPECT_NEAR(v, other, 1e-9);
}

TEST_F(QuoteColumnsTest, TaxRateReadsItsNumberWithOneAsDefault) {
    // Three different outcomes: a number is read as it stands, text that is no number gives 0, and
    // only an absent key gives the default of 1.
    markets.Folder().Write("prog/cfg/CustomColumn.ini", "[TAXRATE]\ncu2409=1.13\nal2409=abc\n");
    plat::IniFlushCache();
    EXPECT_DOUBLE_EQ(GetTaxRate("cu2409"), 1.13);
    EXPECT_DOUBLE_EQ(GetTaxRate("al2409"), 0.0);
    EXPECT_DOUBLE_EQ(GetTaxRate("zn2409"), 1.0);
}

// Needs no markets, so it runs without the fixture. Titles are kept in GBK and are converted
// before they are compared with the UTF-8 literals here.
TEST(QuoteColumnTitles, TitlesAreSixteenByteGbk) {
    EXPECT_EQ(plat::GbkToUtf8(QuoteColumnTitle(COL_CHANGE_PCT)), "幅度%");
    EXPECT_EQ(plat::GbkToUtf8(QuoteColumnTitle(COL_REAL_LEVERAGE)), "真实杠杆率");
    EXPECT_EQ(plat::GbkToUtf8(QuoteColumnTitle(COL_TF12_YIELD)), "TF12收益%");
    // An id outside the table gives an empty string, not a null pointer, which this comparison
    // would reject.
    EXPECT_STREQ(QuoteColumnTitle(90), "");
    // At most 15 bytes leave room for the closing zero in 16. A Chinese character takes two bytes
    // in GBK, so the title with TF12 above needs 4 + 4 + 1 = 9.
    for (int id = 0; id < kQuoteColumnCount; ++id)
        EXPECT_LT(std::strlen(QuoteColumnTitle(id)), 16u) << id;
}

} // namespace
