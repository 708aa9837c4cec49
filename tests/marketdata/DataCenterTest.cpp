// The data-centre registry and the status-bar centre: settings, fallbacks, and replacement of
// centres without leaks.
#include "marketdata/DataCenter.h"
#include "platform/Window.h"

#include "MarketFixture.h"

#include <gtest/gtest.h>

namespace {

// CountingCenter raises this in its constructor and lowers it in its destructor, so a replaced
// centre that was not deleted would leave it above 1. SetUp zeroes both counters before each test.
int liveCenters = 0;
int initCalls = 0;

class CountingCenter : public CommonDataCenter {
public:
    CountingCenter() { ++liveCenters; }
    ~CountingCenter() override { --liveCenters; }
    void Init(plat::WndHandle) override { ++initCalls; }
};

class DataCenterTest : public ::testing::Test {
protected:
    // The user path points at the temporary directory, so the Setting.ini a test writes there is
    // the one the status-bar centre reads. Tests call Init themselves, after writing that file.
    void SetUp() override {
        liveCenters = 0;
        initCalls = 0;
        SetMarketUserPath(dir.Path() + "/");
        InstallMarkets({MakeMarketInfo(1000, 0, "SH", 8, 570, 900, {{10, "IDX", {}}}),
                        MakeMarketInfo(1001, 0, "SZ", 8, 570, 900, {{10, "IDX", {}}})},
                       true);
        Put(0, 0, "000001");
        Put(0, 1, "000300");
        Put(1, 0, "399001");
        DataCenter::SetFactory(DC_OPTIONS, [] { return std::make_unique<CountingCenter>(); });
    }
    // Release comes first, so the centres go while the market tables they draw securities from
    // still stand. The factory is static and outlives the fixture; it is reset so that the next
    // test does not inherit it.
    void TearDown() override {
        DataCenter::Release();
        DataCenter::SetFactory(DC_OPTIONS, nullptr);
        ClearMarkets();
    }
    // The count grows to the highest index plus one, so the order of calls does not matter: index
    // 1 gives 2, and a later index 0 leaves it at 2.
    void Put(int market, int index, const char* code) {
        TMarketData& m = *MarketTable.markets[market];
        m.stkInfo[index] = MakeStock(code, code);
        m.stkInfo[index].marketIndex = static_cast<uint8_t>(market);
        m.stkInfo[index].securityIndex = static_cast<uint16_t>(index);
        m.count = static_cast<uint16_t>(std::max<int>(m.count, index + 1));
    }
    // The cast is unchecked and holds just for the DC_STATUS_BAR kind; a null centre stays null.
    SBStockDataCenter* StatusBar() {
        return static_cast<SBStockDataCenter*>(DataCenter::Instance()->Get(DC_STATUS_BAR));
    }
    TempDir dir;
};

TEST_F(DataCenterTest, StatusBarSlotsFromSettingsWithDefaults) {
    // Keys count from 1 and slots from 0, so Stock1 fills slot 0. Stock4 is absent and its slot
    // keeps the default.
    dir.Write("Setting.ini", "[StatusBar]\r\nStock1=A,4242,000001,1\r\nStock2=B,1001,399001\r\n"
                             "Stock3=C,1001,399001,x\r\n");
    DataCenter::Instance()->Init(0);
    SBStockDataCenter* sb = StatusBar();
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(sb->SlotCount(), 4u);
    EXPECT_EQ(sb->GetName(0), "A");
    EXPECT_EQ(sb->GetStkInfo(0), nullptr) << "market 4242 is not loaded";
    EXPECT_EQ(sb->GetColumn(0), COL_OPEN_INT);
    EXPECT_EQ(sb->GetName(1), "\xc9\xee") << "three fields: the default";
    ASSERT_NE(sb->GetStkInfo(1), nullptr);
    EXPECT_STREQ(sb->GetStkInfo(1)->code, "399001");
    EXPECT_EQ(sb->GetColumn(1), COL_AMOUNT);
    EXPECT_EQ(sb->GetColumn(2), COL_VOLUME) << "text reads as 0";
    ASSERT_NE(sb->GetStkInfo(3), nullptr);
    EXPECT_STREQ(sb->GetStkInfo(3)->code, "000300");

    sb->SetStock(2, "D,1000,000300,7");
    EXPECT_EQ(sb->GetName(2), "D");
    EXPECT_STREQ(sb->GetStkInfo(2)->code, "000300");
    EXPECT_EQ(sb->GetColumn(2), COL_AMOUNT);
    sb->SetStock(2, "E,1000,NOPE,0");
    EXPECT_STREQ(sb->GetStkInfo(2)->code, "000300") << "an unknown code keeps the slot's security";
    // The whole text is refused when it has three fields, so the name "E" set by the previous call
    // stays. That call did change the name although its code was unknown.
    sb->SetStock(2, "only,three,fields");
    EXPECT_EQ(sb->GetName(2), "E");
    // Slot 9 lies beyond the four slots: the write is ignored, and reading outside the range gives
    // an empty name or null.
    sb->SetStock(9, "F,1000,000300,0");
    EXPECT_EQ(sb->GetName(9), "");
    EXPECT_EQ(sb->GetStkInfo(-1), nullptr);
}

TEST_F(DataCenterTest, InitReplacesEveryCentreWithoutLeaks) {
    plat::WndHandle sink = 0;
    std::vector<plat::WParam> progress;
    // The lambda writes to progress by reference, so progress is declared before the receiver and
    // outlives it.
    sink = plat::CreateReceiver([&](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam) {
        if (msg == WM_DATACENTER_INIT) progress.push_back(w);
        return plat::LResult(0);
    });
    DataCenter* dc = DataCenter::Instance();
    EXPECT_EQ(dc->Init(sink), 1);
    plat::ProcessPendingMessages();
    EXPECT_EQ(progress, (std::vector<plat::WParam>{0, 2}));
    EXPECT_EQ(liveCenters, 1);
    EXPECT_EQ(initCalls, 1);
    CommonDataCenter* first = dc->Get(DC_OPTIONS);
    // Init and CreateCenter each build a new options centre: three have been built by now and two
    // must be gone.
    dc->Init(0);
    dc->CreateCenter(DC_OPTIONS);
    EXPECT_EQ(liveCenters, 1) << "the replaced centres are deleted";
    EXPECT_NE(dc->Get(DC_OPTIONS), nullptr);
    (void)first;
    EXPECT_EQ(dc->Get(3), nullptr);
    EXPECT_EQ(dc->Count(), 2u) << "kind 3 registers nothing";
    // TearDown calls Release once more, so it must bear being called with nothing left.
    DataCenter::Release();
    EXPECT_EQ(liveCenters, 0);
    plat::DestroyWindow(sink);
}

TEST_F(DataCenterTest, GetCreatesAMissingCentreUninitialised) {
    DataCenter* dc = DataCenter::Instance();
    initCalls = 0;
    CommonDataCenter* c = dc->Get(DC_OPTIONS);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(initCalls, 0);
    EXPECT_EQ(dc->Get(DC_OPTIONS), c);
    DataCenter::SetFactory(DC_OPTIONS, nullptr);
    // Clear drops the centre made above, so Get has to turn to the factory again, which is now
    // empty.
    dc->Clear();
    EXPECT_EQ(dc->Get(DC_OPTIONS), nullptr) << "without the options subsystem there is no options centre";
}

} // namespace
