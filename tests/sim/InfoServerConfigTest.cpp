// The local info server's account file and its shipped example.
#include "../../sim/infoserver/InfoServer.h"
#include "../../sim/pushserver/PushServer.h"
#include "TempDir.h"
#include "marketdata/MarketRecords.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "trading/connection/TradeRights.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

TEST(InfoServerConfigTest, AccountsRightsAndServerKeysAreRead) {
    TempDir dir;
    dir.Write("info.ini", "[Server]\nPort=14000\nIdleTimeout=5000\nRedirectTo=127.0.0.2\n"
                          "[Account:alice]\nPassword=a1\nExpiry=20301231\nRights=1:FFFF0000,31:3\n"
                          "NewsRights=255,0x0f\nUserRights=1,2,3\n"
                          "[Account:bob]\nPassword=b2\nDisabled=1\n"
                          "[Other]\nKey=1\n");
    sim::InfoServerConfig c;
    ASSERT_TRUE(sim::LoadInfoServerConfig(dir.File("info.ini"), &c));
    EXPECT_EQ(c.port, 14000);
    EXPECT_EQ(c.idleTimeoutMs, 5000);
    EXPECT_EQ(c.redirectTo, "127.0.0.2");
    ASSERT_EQ(c.accounts.size(), 2u);
    const sim::InfoAccount& a = c.accounts[0];
    EXPECT_EQ(a.name, "alice");
    EXPECT_EQ(a.password, "a1");
    EXPECT_EQ(+a.expiry, 20301231u);
    ASSERT_EQ(a.classRights.size(), 2u);
    EXPECT_EQ(+a.classRights[0].classMask, 0xFFFF0000u);
    EXPECT_EQ(+a.classRights[1].marketCode, 31);
    EXPECT_EQ(a.newsRights, (std::vector<uint8_t>{255, 15}));
    EXPECT_EQ(a.userRights.size(), 3u);
    EXPECT_TRUE(c.accounts[1].disabled);
}

TEST(InfoServerConfigTest, FileWithoutAccountsIsRefused) {
    TempDir dir;
    dir.Write("info.ini", "[Server]\nPort=1\n");
    sim::InfoServerConfig c;
    EXPECT_FALSE(sim::LoadInfoServerConfig(dir.File("info.ini"), &c));
    EXPECT_FALSE(sim::LoadInfoServerConfig(dir.File("missing.ini"), &c));
}

TEST(InfoServerConfigTest, ShippedExampleHasADemoAccount) {
    sim::InfoServerConfig c;
    ASSERT_TRUE(sim::LoadInfoServerConfig(XEMO_INFOSERVER_INI, &c));
    EXPECT_EQ(c.port, 13792);
    ASSERT_FALSE(c.accounts.empty());
    EXPECT_EQ(c.accounts[0].name, "demo");
    EXPECT_FALSE(c.accounts[0].classRights.empty());
}

// The shipped demo account must see every market the shipped market table lists, every class of it:
// a market left out shows its rows without quotes.
TEST(InfoServerConfigTest, ShippedDemoAccountGrantsEveryClassOfTheShippedMarketTable) {
    sim::InfoServerConfig c;
    ASSERT_TRUE(sim::LoadInfoServerConfig(XEMO_INFOSERVER_INI, &c));
    const sim::InfoAccount* demo = nullptr;
    for (const sim::InfoAccount& a : c.accounts)
        if (a.name == "demo") demo = &a;
    ASSERT_NE(demo, nullptr);
    std::string bytes;
    ASSERT_TRUE(plat::ReadWholeFile(std::string(XEMO_STAGE_DIR) + "/cfg/mkinfo.cfg", &bytes));
    ASSERT_EQ(bytes.size(), sizeof(MKINFO_FILE));
    auto table = std::make_unique<MKINFO_FILE>();
    std::memcpy(table.get(), bytes.data(), sizeof(MKINFO_FILE));
    ASSERT_GT(table->count, 0);
    for (int i = 0; i < table->count; ++i) {
        const MKINFO& m = table->markets[i];
        uint32_t mask = 0;
        for (const MARKETRIGHT& r : demo->classRights)
            if (r.marketCode == static_cast<uint16_t>(m.marketCode)) mask = r.classMask;
        for (int k = 0; k < m.classCount; ++k)
            EXPECT_TRUE(mask & (1u << (31 - k))) << "market " << m.marketCode << " class " << k;
    }
    // The info and the push server trade one market.
    sim::PushServerConfig push;
    sim::LoadPushServerConfig(XEMO_PUSHSERVER_INI, &push);
    EXPECT_EQ(sim::LoadInfoDataConfig(XEMO_INFOSERVER_INI).seed, push.seed);
}

// The shipped demo account holds the trading right of every feature the terminal offers (the stop dialog
// and the automatic stops, condition orders, the quick order panel): without one the feature only says
// that the user has no right to it.
TEST(InfoServerConfigTest, ShippedDemoAccountHoldsTheRightOfEveryTradingFeature) {
    sim::InfoServerConfig c;
    ASSERT_TRUE(sim::LoadInfoServerConfig(XEMO_INFOSERVER_INI, &c));
    const sim::InfoAccount* demo = nullptr;
    for (const sim::InfoAccount& a : c.accounts)
        if (a.name == "demo") demo = &a;
    ASSERT_NE(demo, nullptr);
    ASSERT_FALSE(demo->userRights.empty());
    const struct {
        uint8_t right;
        const char* feature;
    } features[] = {{RIGHT_STOP_ORDERS, "止损止盈"}, {RIGHT_CONDITION_ORDERS, "条件单"},
                    {RIGHT_QUICK_ORDER_UI, "迅指板"}};
    for (const auto& f : features)
        EXPECT_TRUE(demo->userRights[0] & f.right) << f.feature;
}
