// The trade parameters: read from the account's Consign.ini with the installation's defaults where they
// apply, the order-entry mode of the installation, the per-product defaults and automatic stops of the
// contract table, and the storing rules (general settings, list layout, per-product values).
#include "TradeFixture.h"
#include "platform/Ini.h"
#include "trading/orders/TradeParameters.h"

#include <gtest/gtest.h>

namespace {

// Fixture for settings stored in two files under the fixture's folder, the account's and the
// installation's. A test writes one or both, calls Load and checks the global TradeSettings. That
// global is shared by the tests, so a field which loading did not set would keep whatever was put
// there before.
class Settings : public TradeClient {
public:
    std::string Account() { return folder_.User() + "demo/Consign.ini"; }
    std::string Install() { return folder_.Cfg() + "Consign.ini"; }
    void Load(int kind = 0) {
        // The tests write the files directly, so the ini cache is flushed first to keep earlier
        // contents from answering the load.
        plat::IniFlushCache();
        LoadTradeSettings(Account(), Install(), kind);
    }
};

TEST_F(Settings, AnEmptyAccountFileGivesTheDefaults) {
    // A stale value is planted so that the 5 below proves loading resets the field instead of
    // leaving it alone.
    TradeSettings.TimeOut = 99;
    Load();
    const TradeSettingsData& t = TradeSettings;
    EXPECT_EQ(t.TimeOut, 5);
    // These three fall back on another loaded field when their own key is absent, so they are
    // compared with that field and not with a fixed number.
    EXPECT_EQ(t.TimeOutS, t.TimeOut);
    EXPECT_EQ(t.PriceOffsetS, t.PriceOffset);
    EXPECT_EQ(t.PriceOffsetSSell, t.PriceOffset);
    EXPECT_EQ(t.PPercent, 500000);
    EXPECT_EQ(t.LayOut1, 0);
    EXPECT_EQ(t.LayOut2, 1);
    EXPECT_EQ(t.OrderTag, 10);
    EXPECT_EQ(t.FloatUIAutoHide, 1);
    EXPECT_EQ(t.QuickDeal, 1);
    EXPECT_EQ(t.StopTrigger, 2);
    EXPECT_EQ(t.StopTriggerMethodP, 1);
    EXPECT_EQ(t.FocusInputOrder, 3);
    EXPECT_EQ(t.DealSound, plat::Utf8ToGbk(".\\成交.wav"));
}

TEST_F(Settings, TheAccountWinsOverTheInstallationWhichGivesTheDefaults) {
    // TimeOut=30 must have no effect here: the account's 8 wins below, and plain settings are not
    // taken from this file.
    folder_.Write(
        "prog/cfg/Consign.ini",
        "[Script]\nFloatUI=1\nQuickDeal=0\nFloatUIAutoHide=0\nTimeOut=30\n[UI]\nHideTradePanel=1\n");
    // PriceOffsetSSell is left out on purpose: it then follows PriceOffset and becomes -2, not the
    // 4 of PriceOffsetS. Both shares lie above their upper limits and are cut down to them.
    folder_.Write("user/demo/Consign.ini", "[Script]\nFloatUI=0\nTimeOut=8\nPriceOffset=-2\nPriceOffsetS=4\n"
                                           "Autopending1=1\n[UI]\nPPercent=900000\nPPercentWidth=700000\n"
                                           "Left=1\nLayOut1=2\n[Config]\nExpressOrder=1\n");
    Load();
    const TradeSettingsData& t = TradeSettings;
    EXPECT_EQ(t.FloatUI, 0);         // the account's
    EXPECT_EQ(t.QuickDeal, 0);       // the installation's, the account has none
    EXPECT_EQ(t.FloatUIAutoHide, 0); // the installation's
    EXPECT_EQ(t.HideTradePanel, 1);
    EXPECT_EQ(t.TimeOut, 8); // only the account's file holds the plain settings
    EXPECT_EQ(t.TimeOutS, 8);
    EXPECT_EQ(t.PriceOffsetS, 4);
    EXPECT_EQ(t.PriceOffsetSSell, -2);
    EXPECT_EQ(t.PPercent, kHeightShareMax);
    EXPECT_EQ(t.PPercentWidth, kWidthShareMax);
    EXPECT_EQ(t.Left, 1);
    EXPECT_EQ(t.LayOut1, 2);
    EXPECT_EQ(t.ExpressOrder, 1);
    EXPECT_EQ(t.Autopending1, 1);
    // A trade system of kind 2 never queues orders for the open.
    Load(2);
    // The file still says 1, so the 2 comes from the kind passed to Load alone.
    EXPECT_EQ(TradeSettings.Autopending1, 2);
}

TEST_F(Settings, AShareThatIsNoNumberReadsAsTheLeastShare) {
    folder_.Write("user/demo/Consign.ini", "[UI]\nPPercent=abc\nPPercentWidth=100\n");
    Load();
    // A key that is present but unreadable does not get the 500000 of an absent key; it ends at
    // the lower limit, just as the too small 100 does.
    EXPECT_EQ(TradeSettings.PPercent, kShareMin);
    EXPECT_EQ(TradeSettings.PPercentWidth, kShareMin);
}

TEST(OrderUiModes, SimpleUIValues) {
    // The arbitrage layout is written "3" and read as the normal mode.
    const std::pair<const char*, int> cases[] = {{"0", 1}, {"1", 0}, {"2", 2}, {"3", 0}, {"7", 0}, {"", 0}};
    // The file value and the mode are swapped for the first two: "0" is mode 1 and "1" is mode 0.
    // Unknown and empty values fall back to mode 0.
    for (auto [value, mode] : cases) {
        EXPECT_EQ(OrderUiModeOfSimpleUI(value), mode) << value;
        // Only the other modes can be checked backwards here, because "1", "3", "7" and the empty
        // value all read as mode 0 and the writer has one answer for it.
        if (*value && mode != 0) EXPECT_STREQ(SimpleUIOfOrderUiMode(mode), value);
    }
    EXPECT_STREQ(SimpleUIOfOrderUiMode(0), "1");
    EXPECT_STREQ(SimpleUIOfOrderUiMode(3), "3");
}

TEST_F(Settings, StoredSettingsReadBackTheSame) {
    Load();
    TradeSettingsData& t = TradeSettings;
    t.FloatUI = 1;
    t.TimeOut = 12;
    t.TimeOutS = 7;
    t.PriceOffset = -3;
    t.PriceOffsetS = 2;
    t.StopTrigger = 4;
    t.DefaultPrice = 1;
    t.OrderColor = 2;
    t.ExpressOrder = 1;
    t.DealSound = "d:\\ding.wav";
    OrderUiMode = 1;
    // A real copy is needed, since t refers to the global that is wiped below.
    TradeSettingsData stored = t;
    StoreTradeSettings(Account(), Install());
    // Without this reset the expectations would pass on values still in memory, even if nothing
    // had been stored.
    t = TradeSettingsData();
    Load();
    EXPECT_EQ(t.FloatUI, stored.FloatUI);
    EXPECT_EQ(t.TimeOut, 12);
    EXPECT_EQ(t.TimeOutS, 7);
    EXPECT_EQ(t.PriceOffset, -3);
    EXPECT_EQ(t.PriceOffsetS, 2);
    EXPECT_EQ(t.StopTrigger, 4);
    EXPECT_EQ(t.DefaultPrice, 1);
    EXPECT_EQ(t.OrderColor, 2);
    EXPECT_EQ(t.ExpressOrder, 1);
    EXPECT_EQ(t.DealSound, "d:\\ding.wav");
    // The order-entry mode is kept outside TradeSettings and goes to the installation's file,
    // where mode 1 is written as "0".
    EXPECT_EQ(plat::IniReadString("Script", "SimpleUI", "", Install()), "0");
    // PriceOffsetSSell was written too: it no longer follows PriceOffset.
    EXPECT_TRUE(plat::IniHasKey("Script", "PriceOffsetSSell", Account()));
}

TEST_F(Settings, TheListLayoutIsWrittenAtOnceAndMemoryStays) {
    Load();
    StoreListLayout(Account(), 1, 3, 2);
    // Storing the layout changes the file only; the loaded settings keep the old Left.
    EXPECT_EQ(TradeSettings.Left, 0);
    plat::IniFlushCache();
    // The default of -1 makes a missing key fail the check instead of passing for a stored value.
    EXPECT_EQ(plat::IniReadInt("UI", "Left", -1, Account()), 1);
    EXPECT_EQ(plat::IniReadInt("UI", "LayOut1", -1, Account()), 3);
    EXPECT_EQ(plat::IniReadInt("UI", "LayOut2", -1, Account()), 2);
}

TEST_F(Settings, ProductDefaultsAndAutomaticStopsOfContractEntries) {
    std::string cu = ContractOf(universe_, "cu"), iron = ContractOf(universe_, "i");
    // Each stop line holds stop, profit and trailing distance in ticks. Buy goes to index 0 and
    // sell to index 1, so "4,6,2" gives 4, 6 and 2 at index 1.
    folder_.Write("user/demo/Consign.ini", "[DefVol]\ncu=3\n[DefCloseVol]\ncu=2\n[DefaultHeage]\ncu=1\n"
                                           "[AutoBuyStop]\ncu=0,5,3\n[AutoSellStop]\ncu=4,6,2\n");
    plat::IniFlushCache();
    auto entry = [&](const std::string& code) {
        CXemoInstrumentField in{};
        std::strncpy(in.Contract, code.c_str(), 31);
        std::strcpy(in.ExchangeId, "SHFE");
        in.VolumeMultiple = 5;
        in.PriceTick = 10;
        in.Tradable = 1;
        CContractInfo e{};
        EXPECT_TRUE(MakeContractInfo(in, Account(), &e)) << code;
        return e;
    };
    CContractInfo c = entry(cu);
    EXPECT_EQ(c.DefVol, 3);
    EXPECT_EQ(c.DefCloseVol, 2);
    EXPECT_EQ(c.DefaultHeage, 1);
    EXPECT_EQ(c.AutoStopTicks[0], 0u);
    EXPECT_EQ(c.AutoProfitTicks[0], 5u);
    EXPECT_EQ(c.AutoTrailTicks[0], 0u); // a trailing distance needs a stop
    EXPECT_EQ(c.AutoStopTicks[1], 4u);
    EXPECT_EQ(c.AutoProfitTicks[1], 6u);
    EXPECT_EQ(c.AutoTrailTicks[1], 2u);
    EXPECT_EQ(c.VolumeMultiple, 5);
    EXPECT_TRUE(c.Security.IsValid());
    // This product has no keys in the file, so it shows the defaults: 1 lot to open, 0 to close
    // and no stop.
    CContractInfo i = entry(iron);
    EXPECT_EQ(i.DefVol, 1);
    EXPECT_EQ(i.DefCloseVol, 0);
    EXPECT_EQ(i.AutoStopTicks[0], 0u);
    CXemoInstrumentField unknown{};
    std::strcpy(unknown.Contract, "zz9999");
    CContractInfo none{};
    EXPECT_FALSE(MakeContractInfo(unknown, Account(), &none));
}

TEST_F(Settings, AProductValueGoesToItsSectionAndEveryEntryOfTheProduct) {
    std::vector<std::string> codes = MakeTable({{"cu", "SHFE"}, {"i", "DCE"}});
    // A second contract of cu.
    std::string cu2 = ContractOf(universe_, "cu", 2);
    ASSERT_FALSE(cu2.empty());
    auto* block = static_cast<CContractInfo*>(MemAlloc(3 * sizeof(CContractInfo)));
    std::memcpy(static_cast<void*>(block), ContractTable.entries, 2 * sizeof(CContractInfo));
    // The third entry starts as a byte copy of the first and then gets another contract code, so a
    // store that matched by code instead of product would miss one of the two.
    std::memcpy(static_cast<void*>(&block[2]), &block[0], sizeof(CContractInfo));
    std::strncpy(block[2].Contract, cu2.c_str(), 31);
    SetContractTable(block, 3);
    StoreProductValue(Account(), "cu", ProductValue::DefVol, 7);
    // The arguments after the product are the side, with 1 for sell, then stop 0, profit 9 and
    // trailing distance 4.
    StoreProductAutoStops(Account(), "cu", 1, 0, 9, 4);
    int cuEntries = 0;
    for (int k = 0; k < ContractTable.count; ++k) {
        const CContractInfo& e = ContractTable.entries[k];
        if (std::string(ProductKeyOfContract(&e)) == "cu") {
            ++cuEntries;
            EXPECT_EQ(e.DefVol, 7);
            EXPECT_EQ(e.AutoProfitTicks[1], 9u);
            // The table drops the trailing distance because the stop is 0, while the file below
            // keeps the 4 as it was given.
            EXPECT_EQ(e.AutoTrailTicks[1], 0u);
        } else {
            EXPECT_EQ(e.DefVol, 1);
        }
    }
    // The count ensures that both entries of the product were really checked in the loop.
    EXPECT_EQ(cuEntries, 2);
    plat::IniFlushCache();
    EXPECT_EQ(plat::IniReadInt("DefVol", "cu", 0, Account()), 7);
    EXPECT_EQ(plat::IniReadString("AutoSellStop", "cu", "", Account()), "0,9,4");
}

} // namespace
