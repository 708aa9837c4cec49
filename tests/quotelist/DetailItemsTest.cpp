// The detail-panel item lists per security: each security's class and market choose its set, and the
// list is loaded and saved under that set.
#include "marketdata/DetailItems.h"
#include "QuoteListFixture.h"
#include "foundation/UtilData.h"

#include <gtest/gtest.h>

namespace {

TEST(DetailItemsTest, EachSecurityUsesTheListOfItsSet) {
    qlt::QuoteListMarkets markets;
    auto at = [](int m, int i) { return STKPTR(&qlt::Info(m, i)); };
    EXPECT_EQ(GetDetailItemSet(at(qlt::kFutures, qlt::kCu2409)), 0);
    EXPECT_EQ(GetDetailItemSet(at(qlt::kStocks, qlt::kBank)), 1);
    EXPECT_EQ(GetDetailItemSet(at(qlt::kStocks, qlt::kBond)), 7);
    EXPECT_EQ(GetDetailItemSet(at(qlt::kCffex, qlt::kTreasury)), 8);
    EXPECT_EQ(GetDetailItemSet(STKPTR()), 0);

    const uint8_t mine[] = {5, 6, 200, 0};
    SaveDetailItemsFor(at(qlt::kCffex, qlt::kTreasury), mine);
    uint8_t items[128];
    LoadDetailItems(8, items, false);
    EXPECT_EQ(std::vector<uint8_t>(items, items + 4), std::vector<uint8_t>(mine, mine + 4));
    LoadDetailItemsFor(at(qlt::kFutures, qlt::kCu2410), items, false);
    EXPECT_EQ(items[0], 31) << "the futures set keeps the default list";
    LoadDetailItemsFor(at(qlt::kCffex, qlt::kTreasury), items, true);
    EXPECT_EQ(items[0], 31) << "default only";
    LoadDetailItemsFor(at(qlt::kCffex, qlt::kTreasury), items, false);
    EXPECT_EQ(items[2], 200);
}

} // namespace
