// The market store: security references with their recomputed class, keys, navigation, quote
// reset, reference prices and allocation failure.
#include "marketdata/MarketData.h"

#include "MarketFixture.h"

#include <gtest/gtest.h>

namespace {

// Holds four markets of different types with a few securities each. Tests refer to markets by
// their place in the install list, so a new market belongs at its end.
class MarketStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMarketUserPath(dir.Path() + "/");
        // 0: stocks, 1: futures with settlement-priced class 100, 2: spot (type 5), 3: a futures market
        // used for references to class 2.
        InstallMarkets(
            {MakeMarketInfo(1000, 0, "SH", 8, 570, 900, {{10, "IDX", {}}, {20, "SHSE2", {}}}),
             MakeMarketInfo(2000, 1, "SQS", 8, 1260, 2340, {{100, "FUT", {}}}),
             MakeMarketInfo(2400, 5, "SPOT", 8, 540, 900, {{204, "TD", {}}}),
             MakeMarketInfo(2100, 1, "DSS", 8, 540, 900, {{100, "A", {}}, {110, "B", {}}, {102, "C", {}}})},
            true);
        Fill(0, {0, 1, 1});
        Fill(1, {0, 0});
        // The security at index 7 has class 2 (code 102) and the one at index 8 class 1 (code
        // 110); the reference tests rely on both. The spot market gets no securities, as only its
        // class tests are used.
        Fill(3, {0, 0, 0, 0, 0, 0, 0, 2, 1});
    }
    void TearDown() override { ClearMarkets(); }
    // Writes the records straight into the market's table, so the list must not exceed its
    // capacity. Each record carries its own market and security index.
    void Fill(int market, std::vector<int> classes) {
        TMarketData& m = *MarketTable.markets[market];
        for (size_t i = 0; i < classes.size(); ++i) {
            m.stkInfo[i] = MakeStock(("C" + std::to_string(i)).c_str(), "N", classes[i]);
            m.stkInfo[i].marketIndex = static_cast<uint8_t>(market);
            m.stkInfo[i].securityIndex = static_cast<uint16_t>(i);
        }
        m.count = static_cast<uint16_t>(classes.size());
    }
    TempDir dir;
};

TEST_F(MarketStoreTest, ReferencesRecomputeTheirClass) {
    // The class passed in, 99, is ignored; the class is taken from the security's record.
    STKPTR p(3, 99, 7);
    EXPECT_EQ(p.cls, 2);
    EXPECT_EQ(STKPTR(3, 0, 9).cls, INVALID_CLASS) << "index = security count";
    EXPECT_EQ(STKPTR(9, 0, 0).cls, INVALID_CLASS) << "no such market";
    EXPECT_EQ(STKPTR(9, 0, 0).GetInfo(), nullptr);
    STKPTR copy = p;
    EXPECT_EQ(copy.cls, 2);
    // Changing the record does not touch references made earlier; they take the new class only
    // when assigned or built again.
    MarketTable.markets[3]->stkInfo[7].classIndex = 1;
    copy = p;
    EXPECT_EQ(copy.cls, 1) << "assignment recomputes";

    // The key is 300 * 65536 + 2 * 256 + 1: market in the low byte, then class, then a 16-bit
    // index. Index 300 lies beyond the two securities of market 1, so the class 2 stored in the
    // key is dropped.
    STKPTR key(uint32_t{19661313});
    EXPECT_EQ(key.market, 1);
    EXPECT_EQ(key.index, 300);
    EXPECT_EQ(key.cls, INVALID_CLASS);
    STKPTR q(1, 0, 1);
    EXPECT_EQ(q.GetKey(), 1u | (0u << 8) | (1u << 16));
    // The same key as four bytes in memory, where 0x2C and 1 give 44 + 256 = 300. This holds on a
    // little-endian machine.
    const uint8_t bytes[4] = {1, 2, 0x2C, 1};
    uint32_t packed;
    std::memcpy(&packed, bytes, 4);
    EXPECT_EQ(packed, 19661313u);

    STKMS ms(q);
    EXPECT_EQ(ms, STKMS(1, 1));
    STKPTR fromInfo(&MarketTable.markets[0]->stkInfo[2]);
    EXPECT_EQ(fromInfo.market, 0);
    EXPECT_EQ(fromInfo.cls, 1);
    EXPECT_EQ(fromInfo.index, 2);
}

TEST_F(MarketStoreTest, NavigationWrapsWithinTheMarket) {
    TMarketData& m = *MarketTable.markets[0];
    // Market 0 has three securities, so index 2 is the last and index 0 follows it.
    EXPECT_EQ(m.NextStock(STKPTR(0, 0, 2)).index, 0);
    EXPECT_EQ(m.NextStock(STKPTR(0, 0, 0)).index, 1);
    EXPECT_EQ(m.PrevStock(STKPTR(0, 0, 0)).index, 2);
    EXPECT_EQ(m.PrevStock(STKPTR(0, 0, 2)).cls, 1);
    EXPECT_EQ(m.NextStock(STKPTR(1, 0, 0)).market, 1) << "another market's reference is returned as it is";
}

TEST_F(MarketStoreTest, ClassTestsAndTheFuturesList) {
    const TMarketData& stocks = *MarketTable.markets[0];
    const TMarketData& futures = *MarketTable.markets[3];
    EXPECT_TRUE(stocks.IsIndexClass(0));
    EXPECT_TRUE(stocks.IsPriceTickClass(0));
    EXPECT_FALSE(stocks.IsTradableClass(1));
    EXPECT_TRUE(stocks.HasFinance());
    EXPECT_NE(stocks.finance, nullptr);
    EXPECT_TRUE(futures.IsTradableClass(0));
    EXPECT_TRUE(futures.IsTradableClass(2));
    EXPECT_FALSE(futures.IsTradableClass(1));
    EXPECT_TRUE(futures.IsClass110To112(1));
    EXPECT_TRUE(futures.IsClass102Or202(2));
    EXPECT_TRUE(futures.NeedsBondInfo());
    EXPECT_TRUE(MarketTable.markets[2]->IsTradableClass(0));
    // Markets 1 and 3 are counted; the spot market of type 5 is not, although its class is
    // tradable.
    EXPECT_EQ(GetFuturesMarketCount(), 2);
    EXPECT_NE(MarketTable.markets[1]->tradeCodes, nullptr);
    EXPECT_EQ(MarketTable.markets[0]->tradeCodes, nullptr);
    EXPECT_EQ(futures.GetClassIndex(99), 2) << "out of range: the last class";
    // The settlement classes are not one unbroken range: 110 and 131 belong to them and 130
    // between them does not. The second list also takes 99, 200 and 205 from just outside.
    for (int c : {100, 101, 102, 110, 131, 199, 204})
        EXPECT_TRUE(IsSettlementClass(c)) << c;
    for (int c : {10, 20, 99, 130, 200, 205})
        EXPECT_FALSE(IsSettlementClass(c)) << c;
}

TEST_F(MarketStoreTest, ResetKeepsOpenInterestOfFuturesAndSpot) {
    // Both markets start from the same values, so the different open interest afterwards comes
    // from the market type alone.
    for (int market : {0, 1}) {
        STKQUOTE& q = MarketTable.markets[market]->quotes[0];
        q.openInterest = 777;
        q.prevOpenInterest = 5;
        q.last = 3500;
        q.bid[0].price = 3499;
        MarketTable.markets[market]->prevQuotes[0].last[0] = 3500;
    }
    // The folder is made first, since otherwise the check that the reset removes it would prove
    // nothing.
    MakePath((dir.Path() + "/data/SQS/tick").c_str());
    MarketTable.markets[1]->ResetQuotes(false);
    MarketTable.markets[0]->ResetQuotes(true);
    const STKQUOTE& fut = MarketTable.markets[1]->quotes[0];
    // The unary plus hands EXPECT_EQ a temporary value in place of a reference to the field.
    EXPECT_EQ(+fut.openInterest, 777u);
    EXPECT_EQ(fut.prevOpenInterest, 0u);
    EXPECT_EQ(+fut.last, 0u);
    EXPECT_EQ(+fut.bid[0].price, 0u);
    EXPECT_EQ(MarketTable.markets[1]->prevQuotes[0].last[0], 0);
    EXPECT_EQ(+MarketTable.markets[0]->quotes[0].openInterest, 0u);
    EXPECT_FALSE(plat::DirectoryExists(dir.Path() + "/data/SQS/tick"));
    std::string real;
    ASSERT_TRUE(plat::ReadWholeFile(dir.Path() + "/data/SQS/real.qz", &real));
    // Two securities are in use, yet all 16 places are written, so the file size follows the
    // capacity and not the count.
    EXPECT_EQ(real.size(), 16 * sizeof(STKQUOTE)) << "the whole capacity is written";
}

// Futures use the previous settlement and fall back to the previous close when it is zero; stocks
// do the reverse. A null record gives zero.
TEST_F(MarketStoreTest, ReferencePriceFollowsTheClass) {
    STKQUOTE& fut = MarketTable.markets[1]->quotes[0];
    fut.prevSettle = 0;
    fut.prevClose = 3500;
    EXPECT_EQ(GetRefPrice(&MarketTable.markets[1]->stkInfo[0]), 3500u);
    fut.prevSettle = 3600;
    EXPECT_EQ(GetRefPriceOf(STKPTR(1, 0, 0)), 3600u);
    STKQUOTE& stock = MarketTable.markets[0]->quotes[1];
    stock.prevClose = 1000;
    stock.prevSettle = 1100;
    EXPECT_EQ(GetRefPrice(&MarketTable.markets[0]->stkInfo[1]), 1000u);
    stock.prevClose = 0;
    EXPECT_EQ(GetRefPrice(&MarketTable.markets[0]->stkInfo[1]), 1100u);
    EXPECT_EQ(GetRefPrice(nullptr), 0u);
}

// Small blocks still succeed, so only the large tables of a market are refused.
bool FailLargeBlocks(size_t size) {
    return size >= 1000;
}

TEST_F(MarketStoreTest, AllocationFailureLeavesAMarketWithoutTables) {
    SetMemFailHook(&FailLargeBlocks);
    // With a capacity of 200 the tables pass the 1000 bytes at which the hook refuses.
    MKINFO info = MakeMarketInfo(2000, 1, "BIG", 8, 540, 900, {{100, "A", {}}}, 200);
    TMarketData m(0, &info);
    // The hook acts on the whole program, so it is taken off as soon as the constructor has run.
    SetMemFailHook(nullptr);
    EXPECT_EQ(m.error, MARKET_ALLOC_FAILED);
    EXPECT_EQ(m.FindStock("X"), nullptr);
    // There is no market 200, so the reference answers with null and does not read a table.
    EXPECT_EQ(STKPTR(200, 0, 0).GetQuote(), nullptr);
}

} // namespace
