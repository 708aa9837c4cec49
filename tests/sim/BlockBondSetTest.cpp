// The simulated market's default block and bond files: written by the data-set tool, loaded by the
// terminal's loaders and written back unchanged; deliverable bonds with the exchange's conversion
// factors; a last trading day for every dated contract of the universe.
#include "BlockSet.h"
#include "BondSet.h"
#include "MarketModel.h"

#include "foundation/BaseLib.h"
#include "foundation/UtilData.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/BondCalc.h"
#include "marketdata/BondData.h"
#include "marketdata/DataIO.h"
#include "marketdata/StockLookup.h"
#include "marketdata/UserMarket.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace {

constexpr int kDate = 20261214;

class BlockBondStage : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = plat::CurrentDirectory();
        for (const char* sub : {"bin", "cfg", "user"})
            MakePath((dir_.Path() + "/" + sub).c_str());
        std::string holidays;
        plat::ReadWholeFile(std::string(XEMO_STAGE_DIR) + "/cfg/holiday.ini", &holidays);
        dir_.Write("cfg/holiday.ini", holidays);
        plat::SetCurrentDirectory(dir_.Path() + "/bin");
        SetMarketUserPath(dir_.Path() + "/user/");
        std::snprintf(UserDataPath, sizeof(UserDataPath), "%s/user/", dir_.Path().c_str());
        std::string cmd = std::string("'") + XEMO_MKDATA + "' --cfg '" + dir_.Path() + "/cfg' --user '" +
                          dir_.Path() + "/user' --date " + std::to_string(kDate) + " > /dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        plat::IniFlushCache();
    }
    void TearDown() override {
        TBlockGroup::ClearAll(true);
        CUserMarketMgr::Release();
        DeleteAllMarkets();
        MarketTable.count = 0;
        UserDataPath[0] = '\0';
        plat::SetCurrentDirectory(old_);
        plat::IniFlushCache();
    }
    TempDir dir_;
    std::string old_;
    sim::Universe u_ = sim::Universe::Build(kDate);
};

TEST_F(BlockBondStage, DefaultBlocksLoadAndSaveBackByteForByte) {
    TDataIO io(0);
    ASSERT_EQ(MarketTable.loadState.error, 0);
    std::string userBefore = dir_.Read("user/blocks.ini");
    std::string systemBefore = dir_.Read("cfg/blocks.ini");
    {
        TBlockGroup blocks;
        EXPECT_TRUE(TBlockGroup::Warnings().empty()) << TBlockGroup::Warnings().front();
        // Exchange blocks: a whole-market block for every market of the universe.
        for (const sim::MarketDef& m : u_.Markets()) {
            int mi = GetMarketIndex(m.code);
            bool found = false;
            for (int i = 0; i < g_BlockCount; ++i)
                found = found ||
                        (g_Blocks[i].inUse && g_Blocks[i].kind == BLOCK_MARKET && g_Blocks[i].market == mi &&
                         g_Blocks[i].Count() == static_cast<int>(m.instruments.size()));
            EXPECT_TRUE(found) << m.shortName;
        }
        // Product blocks: every member of every block file resolves.
        BLOCKGROUP* products = TBlockGroup::FindGroupByType(1);
        ASSERT_NE(products, nullptr);
        EXPECT_EQ(products->count, 8); // the heading and seven sectors
        BLOCKINFO* metals = TBlockGroup::FindBlockByName(plat::Utf8ToGbk("有色金属").c_str());
        ASSERT_NE(metals, nullptr);
        std::string dat = dir_.Read("cfg/Block/1001.dat");
        EXPECT_EQ(metals->Count(), static_cast<int>((dat.size() - 7) / 23));
        EXPECT_GT(metals->Count(), 30);
        // Commodity blocks: a block of each commodity product of the domestic exchanges, more than a
        // menu column of sixteen holds; each holds its product's contracts.
        BLOCKGROUP* commodities = TBlockGroup::FindGroupByType(3);
        ASSERT_NE(commodities, nullptr);
        EXPECT_EQ(plat::GbkToUtf8(std::string(commodities->name, strnlen(commodities->name, sizeof commodities->name))),
                  "商品板块");
        std::set<std::string> commodityCodes;
        for (const sim::MarketDef& m : u_.Markets())
            if (m.type == 1 && m.code != 2300)
                for (const sim::Instrument& in : m.instruments)
                    if (in.kind == sim::InstrumentKind::Future) commodityCodes.insert(in.product);
        EXPECT_EQ(commodities->count, static_cast<int>(commodityCodes.size()) + 1); // the heading, the products
        EXPECT_GT(commodityCodes.size(), 32u);
        BLOCKINFO* copper = TBlockGroup::FindBlockByName(plat::Utf8ToGbk("沪铜期货").c_str());
        ASSERT_NE(copper, nullptr);
        EXPECT_EQ(copper->kind, BLOCK_TYPED);
        for (int i = 0; i < copper->Count(); ++i) {
            const STKINFO* info = STKPTR(copper->members[i].market, copper->members[i].cls, copper->members[i].index).GetInfo();
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(std::string(info->code, 2), "CU");
        }
        EXPECT_GT(copper->Count(), 6);
        BLOCKINFO* bonds = TBlockGroup::FindBlockByName(plat::Utf8ToGbk("国债期货").c_str());
        ASSERT_NE(bonds, nullptr); // the list block of the tree comes before the typed one
        EXPECT_EQ(bonds->kind, BLOCK_LIST);
        EXPECT_EQ(bonds->Count(), 12);
        // The user block and the CSI 300 weights.
        BLOCKGROUP* user = TBlockGroup::GetUserGroup();
        ASSERT_NE(user, nullptr);
        ASSERT_EQ(user->count, 1);
        EXPECT_EQ(TBlockGroup::FindBlock(user->blockIds[0])->Count(), 6);
        EXPECT_FLOAT_EQ(MarketTable.markets[GetMarketIndex(1000)]->finance[7].indexWeight, 0.035f);

        ASSERT_TRUE(TBlockGroup::SaveUserBlocks());
        for (int g = 0; g < g_BlockGroupCount; ++g) {
            if (g_BlockGroups[g].kind == GROUP_SYSTEM_INI) {
                ASSERT_TRUE(TBlockGroup::SaveIniGroup(g_BlockGroups[g]));
            }
        }
    }
    EXPECT_EQ(dir_.Read("user/blocks.ini"), userBefore);
    EXPECT_EQ(dir_.Read("cfg/blocks.ini"), systemBefore);
}

// The block tree's class groups: each class of a market with several is a block named by its caption,
// found through the class's name, holding the class's securities; no block shows a class's name, and no
// two blocks share a name.
TEST_F(BlockBondStage, ClassBlocksAreNamedByTheExchangesGroupsOfProducts) {
    TDataIO io(0);
    ASSERT_EQ(MarketTable.loadState.error, 0);
    TBlockGroup blocks;
    std::set<std::string> classNames, captions;
    int classBlocks = 0;
    for (const sim::MarketDef& m : u_.Markets()) {
        for (size_t c = 0; c < m.classes.size(); ++c) {
            classNames.insert(m.classes[c].name);
            if (m.classes.size() < 2) continue;
            SCOPED_TRACE(m.shortName + " " + m.classes[c].name);
            const int id = TBlockGroup::GetClassBlockId(m.code, m.classes[c].name.c_str());
            BLOCKINFO* b = TBlockGroup::FindBlock(id);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->kind, BLOCK_CLASS);
            EXPECT_EQ(plat::GbkToUtf8(std::string(b->name, strnlen(b->name, sizeof(b->name)))),
                      m.classes[c].caption);
            int members = 0;
            for (const sim::Instrument& in : m.instruments)
                members += in.classIndex == static_cast<int>(c);
            EXPECT_EQ(b->Count(), members);
            captions.insert(m.classes[c].caption);
            ++classBlocks;
        }
    }
    EXPECT_GE(classBlocks, 25);
    std::map<std::string, int> named;
    for (int i = 0; i < g_BlockCount; ++i) {
        if (!g_Blocks[i].inUse) continue;
        const std::string name(g_Blocks[i].name, strnlen(g_Blocks[i].name, sizeof(g_Blocks[i].name)));
        EXPECT_EQ(classNames.count(name), 0u) << name;
        ++named[plat::GbkToUtf8(name)];
    }
    for (const std::string& caption : captions)
        EXPECT_EQ(named[caption], 1) << caption << ": another block has the class block's name";
}

TEST_F(BlockBondStage, BondFilesCarryDeliverableBondsWithExchangeFactors) {
    TDataIO io(0);
    ASSERT_EQ(MarketTable.loadState.error, 0);
    std::vector<sim::TreasuryBond> list = sim::TreasuryBonds(kDate);
    ASSERT_EQ(list.size(), 14u);
    std::string values = dir_.Read("cfg/BondValue.dat");
    // Listed on the Shanghai exchange and beside the treasury futures.
    ASSERT_EQ(values.size(), 2 * list.size() * sizeof(STKBONDVALUE));
    int sh = GetMarketIndex(1000), zjs = GetMarketIndex(2300);
    int deliverable = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const sim::TreasuryBond& b = list[i];
        SCOPED_TRACE(b.code);
        const STKINFO* s = FindStkInfo(b.code.c_str(), sh);
        ASSERT_NE(s, nullptr);
        const STKBONDINFO& info = MarketTable.markets[sh]->bondInfo[s->securityIndex];
        EXPECT_EQ(+info.rec.maturityDate, static_cast<uint32_t>(b.maturityDate));
        EXPECT_GT(+info.payments, 0u);
        EXPECT_GT(+info.nextCoupon, static_cast<uint32_t>(kDate - 1));
        const STKBONDVALUE& v = MarketTable.markets[sh]->bondValue[s->securityIndex];
        const STKINFO* listed = FindStkInfo(b.code.c_str(), zjs);
        ASSERT_NE(listed, nullptr);
        const STKBONDVALUE& w = MarketTable.markets[zjs]->bondValue[listed->securityIndex];
        EXPECT_EQ(std::memcmp(w.factor, v.factor, sizeof(v.factor)), 0);
        EXPECT_EQ(+MarketTable.markets[zjs]->bondInfo[listed->securityIndex].rec.maturityDate,
                  static_cast<uint32_t>(b.maturityDate));
        for (int slot = 0; slot < 4; ++slot) {
            int ym = sim::NextDeliveryMonth(kDate, 3 * (slot + 1));
            if (!sim::DeliverableForFiveYear(b, ym)) {
                EXPECT_EQ(+v.factor[slot], 0);
                continue;
            }
            ++deliverable;
            // Coupons below the notional 3 % give factors below 1.
            EXPECT_GT(+v.factor[slot], 900000);
            EXPECT_LT(+v.factor[slot], 1000000);
            EXPECT_EQ(v.factor[slot] % 100, 0); // four decimals
        }
    }
    EXPECT_GE(deliverable, 6);
    // The treasury-futures contracts listed carry their notional bonds.
    const TMarketData& cffex = *MarketTable.markets[GetMarketIndex(2300)];
    const STKINFO* tf = FindStkInfo("040203", GetMarketIndex(2300));
    ASSERT_NE(tf, nullptr);
    const STKBONDINFO& n = cffex.bondInfo[tf->securityIndex];
    EXPECT_EQ(+n.rec.coupon, 3.0f);
    EXPECT_GT(+n.daysToMaturity, 60);
    EXPECT_LT(+n.daysToMaturity, 100);
}

// Every treasury-futures contract carries the record of its notional bond: 3 %, the product's term, from
// its last trading day (the second Friday of its month) on.
TEST_F(BlockBondStage, TreasuryFuturesCarryTheirNotionalBonds) {
    TDataIO io(0);
    ASSERT_EQ(MarketTable.loadState.error, 0);
    const sim::MarketDef& m = *u_.FindMarket(2300);
    const int zjs = GetMarketIndex(2300);
    const std::map<std::string, int> terms = {{"TS", 2}, {"TF", 5}, {"T", 10}, {"TL", 30}};
    int contracts = 0;
    for (const sim::Instrument& in : m.instruments) {
        if (!terms.count(in.product)) continue;
        SCOPED_TRACE(in.code);
        ++contracts;
        const STKINFO* s = FindStkInfo(in.code.c_str(), zjs);
        ASSERT_NE(s, nullptr);
        const STKBONDINFO& b = MarketTable.markets[zjs]->bondInfo[s->securityIndex];
        EXPECT_EQ(+b.rec.coupon, 3.0f);
        if (in.product == "TF") continue; // the program makes the five-year contracts' records itself
        EXPECT_EQ(+b.rec.term, static_cast<float>(terms.at(in.product)));
        const uint32_t delivery = b.rec.valueDate;
        EXPECT_EQ(static_cast<int>(delivery / 100), in.expiryYm);
        EXPECT_EQ(sim::WeekdayOf(static_cast<int>(delivery)), 5);
        EXPECT_TRUE(delivery % 100 >= 8 && delivery % 100 <= 14) << delivery;
        EXPECT_EQ(+b.rec.maturityDate, delivery + static_cast<uint32_t>(terms.at(in.product)) * 10000);
        EXPECT_EQ(+b.accrued, 0.0) << "no interest before its first day";
    }
    EXPECT_EQ(contracts, 12);
}

// The exchange's formula worked by hand for two bonds.
TEST(ConversionFactor, ExchangeFormula) {
    sim::TreasuryBond annual;
    annual.coupon = 2.5;
    annual.perYear = 1;
    annual.valueDate = 20210815;
    annual.maturityDate = 20310815;
    // x = 8 months to August 2027, n = 5 payments: 0.978443 -> 0.9784.
    EXPECT_DOUBLE_EQ(sim::ConversionFactor(annual, 202612), 0.9784);
    sim::TreasuryBond semi;
    semi.coupon = 1.98;
    semi.perYear = 2;
    semi.valueDate = 20251120;
    semi.maturityDate = 20551120;
    semi.maturityDate = 20550520;
    // x = 2 months to May 2027, n = 57 payments: 0.806952 -> 0.8070.
    EXPECT_DOUBLE_EQ(sim::ConversionFactor(semi, 202703), 0.807);
}

TEST(UniverseExpiry, EveryDatedContractHasALastTradingDay) {
    PACKTIME saved = CurrentDateTime;
    for (int date : {20240110, 20261214}) {
        // Three-digit contract months are read in the decade of the present.
        CurrentDateTime = PackedDateOfYmd(static_cast<uint32_t>(date));
        sim::Universe u = sim::Universe::Build(date);
        for (const sim::MarketDef& m : u.Markets()) {
            for (const sim::Instrument& in : m.instruments) {
                SCOPED_TRACE(m.shortName + " " + in.tradeCode);
                bool option = in.kind == sim::InstrumentKind::Option;
                ExpiryStatus status = ExpiryStatus::Ok;
                std::string problem;
                PACKTIME t =
                    CalcContractExpiry(m.code, (in.tradeCode.empty() ? in.code : in.tradeCode).c_str(),
                                       option, &status, &problem);
                if (in.expiryYm == 0) {
                    // Securities without a contract month are reported, never given a date.
                    EXPECT_NE(status, ExpiryStatus::Ok);
                    EXPECT_EQ(t, 0u);
                    continue;
                }
                ASSERT_EQ(status, ExpiryStatus::Ok) << problem;
                int ym = static_cast<int>(YmdOfPacked(t) / 100);
                int months = (in.expiryYm / 100 - ym / 100) * 12 + in.expiryYm % 100 - ym % 100;
                EXPECT_GE(months, 0);
                EXPECT_LE(months, option ? 2 : 1);
            }
        }
    }
    CurrentDateTime = saved;
}

} // namespace
