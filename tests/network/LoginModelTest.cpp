// Server list rules, the order of automatic server changes, row texts, reply-line fields, sealed
// passwords and their migration, and the relay listener.
#include "TempDir.h"
#include "network/AccountVerify.h"
#include "network/PasswordStore.h"
#include "network/ServerList.h"
#include "platform/Ini.h"
#include "platform/Socket.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

namespace {

TEST(ServerListTest, ListEndsAtFirstGapAndReadsDefaults) {
    TempDir dir;
    std::string ini = dir.File("server.ini");
    dir.Write("server.ini",
              "[RIGHT]\nsvraddr0=127.0.0.1\ncompany0=A\nsvraddr1=10.0.0.2\ncompany1=B\nsvrport1=999\n"
              "Network1=2\nsvraddr2=10.0.0.3\nsvraddr3=10.0.0.4\ncompany3=D\n");
    ServerEntry e[kMaxServers];
    ASSERT_EQ(ReadServerList(ini, e), 2);
    EXPECT_EQ(e[0].port, 13792);
    EXPECT_EQ(e[0].network, 1);
    EXPECT_EQ(e[1].port, 999);
    EXPECT_EQ(e[1].network, 2);
    dir.Write("server.ini", "[RIGHT]\n");
    EXPECT_EQ(ReadServerList(ini, e), 0);
}

TEST(ServerListTest, TryOrderPrefersUnmeasuredThenFastestAndSkipsOverLimit) {
    struct Case {
        std::vector<int> speeds;
        int start;
        std::vector<int> order;
    } cases[] = {
        {{0, 40, 2000}, 1, {0, 2}},
        {{30, 30, 30}, 2, {0, 1}},
        {{2001, 5, 0}, 1, {2}},
        {{10}, 0, {}},
    };
    for (const Case& c : cases) {
        ServerEntry e[kMaxServers]{};
        for (size_t i = 0; i < c.speeds.size(); ++i)
            e[i].speed = c.speeds[i];
        TryOrder order;
        order.Build(e, static_cast<int>(c.speeds.size()), c.start);
        std::vector<int> got;
        for (int n; (n = order.Next()) >= 0;)
            got.push_back(n);
        EXPECT_EQ(got, c.order);
    }
}

TEST(ServerListTest, RowTextsShowSpeedClass) {
    struct Case {
        int speed;
        const char* text;
    } cases[] = {
        {0, "AB"},
        {2000, "AB    测试失败"},
        {-1, "AB    测试失败"},
        {1999, "AB1999ms  较慢"},
        {100, "AB 100ms  较慢"},
        {99, "AB  99ms  一般"},
        {50, "AB  50ms  一般"},
        {1, "AB   1ms  很快"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::GbkToUtf8(FormatSpeedResult("AB", c.speed, 6, kSettingsPatterns)), c.text) << c.speed;
    // Widths count the GBK bytes of the name.
    EXPECT_EQ(plat::GbkToUtf8(FormatSpeedResult(G("电信"), 45, 8, kSettingsPatterns)), "电信  45ms  很快");
}

TEST(ServerListTest, NextPipeFieldTrimsCutsAndWalksPastTheEnd) {
    char buf[8];
    const char* rest = NextPipeField("RV|-1|  a b  ", buf, sizeof(buf));
    EXPECT_STREQ(buf, "RV");
    rest = NextPipeField(rest, buf, sizeof(buf));
    EXPECT_STREQ(buf, "-1");
    rest = NextPipeField(rest, buf, sizeof(buf));
    EXPECT_STREQ(buf, "a b");
    EXPECT_STREQ(rest, "");
    rest = NextPipeField(rest, buf, sizeof(buf));
    EXPECT_STREQ(buf, "");
    rest = NextPipeField("0123456789|x", buf, sizeof(buf));
    EXPECT_STREQ(buf, "0123456");
    NextPipeField(rest, buf, sizeof(buf));
    EXPECT_STREQ(buf, "x");
    NextPipeField("   |", buf, sizeof(buf));
    EXPECT_STREQ(buf, "");
}

TEST(ServerListTest, DaysBetweenDates) {
    EXPECT_EQ(DaysBetweenYmd(20240101, 20240301), 60);
    EXPECT_EQ(DaysBetweenYmd(20240301, 20240101), 0);
    EXPECT_EQ(DaysBetweenYmd(0, 20240101), 0);
}

class PasswordStoreTest : public ::testing::Test {
protected:
    void SetUp() override { SetPasswordKeyFile(dir_.File("keys/password.key")); }
    void TearDown() override {
        SetPasswordKeyFile("");
        plat::IniFlushCache();
    }
    TempDir dir_;
};

TEST_F(PasswordStoreTest, SealedValueOpensAndKeyIsPrivate) {
    std::string sealed = ProtectPassword("s3cret");
    ASSERT_TRUE(IsProtectedPassword(sealed));
    EXPECT_EQ(sealed.find("s3cret"), std::string::npos);
    EXPECT_NE(ProtectPassword("s3cret"), sealed); // a fresh nonce each time
    std::string clear;
    ASSERT_TRUE(UnprotectPassword(sealed, &clear));
    EXPECT_EQ(clear, "s3cret");
    struct stat st {};
    ASSERT_EQ(::stat(PasswordKeyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A value changed on disk does not open.
    std::string bad = sealed;
    bad[bad.size() - 1] = bad.back() == '0' ? '1' : '0';
    EXPECT_FALSE(UnprotectPassword(bad, &clear));
    // A key that others can read is not used.
    ::chmod(PasswordKeyFile().c_str(), 0644);
    EXPECT_FALSE(UnprotectPassword(sealed, &clear));
}

TEST_F(PasswordStoreTest, ClearPasswordIsMigratedAndLeavesTheFile) {
    std::string ini = dir_.File("SERVER.INI");
    dir_.Write("SERVER.INI", "[Server]\nUserName=demo\nPassword=demo123\n");
    EXPECT_TRUE(MigrateClearPassword("Server", "Password", ini));
    plat::IniFlushCache();
    EXPECT_EQ(dir_.Read("SERVER.INI").find("demo123"), std::string::npos);
    std::string stored = plat::IniReadString("Server", "Password", "", ini), clear;
    ASSERT_TRUE(UnprotectPassword(stored, &clear));
    EXPECT_EQ(clear, "demo123");
    EXPECT_FALSE(MigrateClearPassword("Server", "Password", ini)); // already sealed
}

TEST(RelayListenerTest, CapturesOneLineFromLoopbackAndTimesOutWithoutPeer) {
    SetRelayAcceptTimeout(3000);
    RelayShared shared;
    std::thread t(RelayListenProc, &shared);
    int port = 0;
    {
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.changed.wait(lock, [&] { return shared.record.port || shared.record.error; });
        port = shared.record.port;
    }
    ASSERT_GE(port, 800);
    plat::SocketHandle c = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_STREAM, 0);
    uint32_t lo = 0;
    plat::ParseDottedIPv4("127.0.0.1", &lo);
    ASSERT_TRUE(plat::SockConnect(c, lo, static_cast<uint16_t>(port), 2000));
    plat::SockSend(c, "VERIFY|a|b\n", 11);
    t.join();
    plat::SockClose(c);
    EXPECT_EQ(shared.record.ready, 1);
    EXPECT_STREQ(shared.record.line, "VERIFY|a|b\n");

    SetRelayAcceptTimeout(200);
    RelayShared idle;
    std::thread t2(RelayListenProc, &idle);
    t2.join();
    EXPECT_EQ(idle.record.error, 5);
    EXPECT_EQ(idle.record.ready, 0);
    SetRelayAcceptTimeout(10000);
}

} // namespace
