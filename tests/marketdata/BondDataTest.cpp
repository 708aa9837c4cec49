// Bond reference files placed into the market table, the treasury-futures slots and the notional
// bond of each treasury-futures contract.
#include "marketdata/BondData.h"
#include "MarketFixture.h"
#include "foundation/UtilData.h"
#include "marketdata/BondCalc.h"
#include "marketdata/DataIO.h"
#include "marketdata/StockLookup.h"
#include "marketdata/WorkdayMgr.h"
#include "platform/Ini.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Fixture with a staged configuration directory and two installed markets: code 1000 at table
// index 0 with two bonds, code 2300 at index 1 with two futures. The loaders work on the global
// market table, so the tests write a file, load it and read the table back through Bond().
class BondDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::snprintf(UserDataPath, sizeof(UserDataPath), "%s/user/", stage_.Path().c_str());
        stage_.WriteCfg("none.ini", "");
        // One empty file serves all three arguments, so no entry in it can shift the day counts
        // expected below.
        WorkdayMgr().Load("..\\cfg\\none.ini", "..\\cfg\\none.ini", "..\\cfg\\none.ini");
        InstallMarkets({MakeMarketInfo(1000, 0, "SH", 8, 570, 900, {{202, "SHBOND", {}}}),
                        MakeMarketInfo(2300, 1, "ZJS", 8, 570, 915, {{102, "BONDFUT", {}}})},
                       true);
        FillMarket(0, {{"019611", "25附息国债05", ""}, {"019612", "25附息国债14", ""}});
        FillMarket(1, {{"040203", "五债2403", "TF2403"}, {"040206", "五债2406", "TF2406"}});
    }
    void TearDown() override {
        ClearMarkets();
        UserDataPath[0] = '\0';
        // Drops cached settings so that the next test does not read this test's values.
        plat::IniFlushCache();
    }
    // The filler in extra lets a whole-record comparison notice lost or altered bytes. The code is
    // copied without a length check, so it must fit its field with the terminator.
    static BONDINFO_RECORD Info(int market, const char* code, uint32_t value, uint32_t maturity,
                                float coupon) {
        BONDINFO_RECORD r{};
        r.marketCode = static_cast<int16_t>(market);
        std::strcpy(r.code, code);
        std::memset(r.extra, 0x5A, sizeof(r.extra));
        r.issueDate = r.valueDate = value;
        r.maturityDate = maturity;
        r.term = 5;
        r.issuePrice = 100;
        r.face = 100;
        r.coupon = coupon;
        r.payType = PAY_PERIODIC;
        r.paymentsPerYear = 1;
        return r;
    }
    // Takes the table index (0 or 1), not the market code, and checks neither argument.
    const STKBONDINFO& Bond(int market, int index) { return MarketTable.markets[market]->bondInfo[index]; }
    StageDir stage_;
};

TEST_F(BondDataTest, SlotsTakeDefaultsAndCutLongSettings) {
    LoadTFContractCodes();
    EXPECT_STREQ(GetTFContractCode(0), "040203");
    EXPECT_STREQ(GetTFContractCode(3), "040212");
    EXPECT_STREQ(GetTFContractCode(4), "");
    stage_.WriteCfg("Setting.ini", "[Flexibility]\r\nTF06=0123456789ABCDEFGHIJKLMNO\r\n");
    // Setting.ini has just been rewritten; without the flush the reload could still answer from
    // the cached file.
    plat::IniFlushCache();
    LoadTFContractCodes();
    // The setting has 25 characters and the slot keeps the first 20, 0 to 9 and A to J.
    EXPECT_STREQ(GetTFContractCode(1), "0123456789ABCDEFGHIJ");
    // Reloading from an empty file puts the defaults back, so the cut code does not stay in the
    // slots for later tests.
    stage_.WriteCfg("Setting.ini", "");
    plat::IniFlushCache();
    LoadTFContractCodes();
}

TEST_F(BondDataTest, BondsInfoIsPlacedWithDerivedFieldsAndNotionalRecords) {
    // Only the first record has a home: 9999 is no installed market and NOSUCH is no listed code.
    // Their coupon of 9.0 would show if the second overwrote 019611.
    std::vector<BONDINFO_RECORD> recs = {Info(1000, "019611", 20230815, 20280815, 2.5f),
                                         Info(9999, "019611", 20230815, 20280815, 9.0f),
                                         Info(1000, "NOSUCH", 20230815, 20280815, 9.0f)};
    std::string bytes = RecordBytes(recs);
    bytes += std::string(50, '\x7F'); // a record cut short at the end
    stage_.WriteCfg("BondsInfo.dat", bytes);
    LoadTFContractCodes();
    DATETIME today = Dt(2024, 3, 1);
    ASSERT_TRUE(LoadBondsInfo(&today));
    const STKBONDINFO& b = Bond(0, 0);
    EXPECT_EQ(std::memcmp(&b.rec, &recs[0], sizeof(BONDINFO_RECORD)), 0); // carried byte for byte
    // With one payment a year on 15 August, the last one before 1 March 2024 falls on the value
    // date itself. The unary plus passes a copy, since the macro binds references and a packed
    // field cannot supply one.
    EXPECT_EQ(+b.prevCoupon, 20230815u);
    // From 1 March to 15 August 2024: 30 + 30 + 31 + 30 + 31 + 15 = 167.
    EXPECT_EQ(+b.daysToNextCoupon, 167u);
    // The calendar distance from 15 August 2023 is 199 days; 198 leaves out 29 February. The
    // result is about 1.356.
    EXPECT_NEAR(b.accrued, 198.0 / 365 * 2.5, 1e-9);
    EXPECT_EQ(Bond(0, 1).rec.code[0], '\0');

    // TF2403: the second Friday of March 2024 is the 8th, 7 days ahead; counted inclusively 8.
    const STKBONDINFO& n = Bond(1, 0);
    EXPECT_STREQ(n.rec.code, "040203");
    EXPECT_EQ(+n.rec.maturityDate, 0u);
    EXPECT_EQ(+n.daysToMaturity, 8);
    EXPECT_EQ(+n.rec.term, 5.0f);
    EXPECT_EQ(+n.rec.face, 100.0f);
    EXPECT_EQ(+n.rec.coupon, 3.0f);
    EXPECT_EQ(n.rec.payType, PAY_PERIODIC);
    EXPECT_EQ(n.rec.paymentsPerYear, 1);
    // 105 days ahead, plus one for the inclusive count.
    EXPECT_EQ(+Bond(1, 1).daysToMaturity, 106); // TF2406: 14 June 2024
}

TEST_F(BondDataTest, MissingFileChangesNothing) {
    DATETIME today = Dt(2024, 3, 1);
    EXPECT_FALSE(LoadBondsInfo(&today));
    // The notional records are absent too, not just those read from the file.
    EXPECT_EQ(Bond(1, 0).rec.code[0], '\0');
    EXPECT_FALSE(LoadBondValue());
}

TEST_F(BondDataTest, BondValueKeepsWholeRecords) {
    STKBONDVALUE v{};
    v.marketCode = 1000;
    std::strcpy(v.code, "019612");
    std::memset(v.extra, 0x33, sizeof(v.extra));
    v.factor[0] = 978400;
    v.factor[2] = 981200;
    STKBONDVALUE other = v;
    // The file holds 019612 first while the table holds it second, so the checks below pass only
    // if records are placed by code, not by position.
    std::strcpy(other.code, "019611");
    other.factor[0] = 1;
    std::string bytes = RecordBytes(std::vector<STKBONDVALUE>{v, other}) + std::string(12, '\0');
    // Two records of 59 bytes plus a 12-byte tail too short to be a third.
    ASSERT_EQ(bytes.size(), 130u);
    stage_.WriteCfg("BondValue.dat", bytes);
    ASSERT_TRUE(LoadBondValue());
    EXPECT_EQ(std::memcmp(&MarketTable.markets[0]->bondValue[1], &v, sizeof(v)), 0);
    EXPECT_EQ(+MarketTable.markets[0]->bondValue[0].factor[0], 1);
}

TEST_F(BondDataTest, ContractWithoutARuleGetsNoNotionalRecord) {
    FillMarket(1, {{"040299", "坏代码", "XX2403"}});
    // Warnings may remain from earlier tests, so only the increase is checked.
    size_t before = TDataIO::Warnings().size();
    BuildNotionalBondInfo(2300, "040299", Dt(2024, 3, 1));
    EXPECT_EQ(Bond(1, 0).rec.code[0], '\0');
    EXPECT_EQ(TDataIO::Warnings().size(), before + 1);
}

} // namespace
