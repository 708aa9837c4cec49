// Login downloads end to end against the local info server: a login on an empty user folder fetches
// the market table, states, name tables, trading codes, finance, configuration files, blocks and
// bonds, the market store then resolves every simulated security, and a second login fetches only
// what changed. Configuration files outside the allow-list never replace local files.
#include "../marketdata/MarketFixture.h"
#include "../../sim/infoserver/InfoServer.h"
#include "network/InfoDownloads.h"
#include "network/InfoFiles.h"
#include "network/NetConfig.h"
#include "network/RequestQueue.h"
#include "network/TNormalClnt.h"
#include "marketdata/DataIO.h"
#include "marketdata/StockLookup.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

constexpr int kServedDay = 20240607; // a Friday

std::string ReadRepoCfg(const char* name) {
    std::string data;
    plat::ReadWholeFile(RepoCfg(name), &data);
    return data;
}

sim::InfoDataConfig DataConfig() {
    sim::InfoDataConfig c;
    c.ymd = kServedDay;
    c.newestVersion = 30000001;
    uint32_t date = kServedDay * 100u + 9;
    for (const char* name : {"daylight.ini", "holiday.ini", "exwkday.ini", "FridayEx.ini", "TimeZone.ini"})
        c.files[name] = sim::ServedFile{ReadRepoCfg(name), date};
    // A server that tries to replace files the program keeps for itself, and files outside ..\cfg.
    c.files["sysdnlst.ini"] = sim::ServedFile{
        "[SYSCFG]\r\n1=daylight.ini\r\n2=holiday.ini\r\n3=exwkday.ini\r\n4=FridayEx.ini\r\n5=forfur.ini\r\n"
        "6=usrmkt.dat\r\n7=ZJSO_option.xml\r\n8=Trading.ini\r\n9=..\\evil.ini\r\n10=Setting.ini\r\n",
        date};
    c.files["Trading.ini"] = sim::ServedFile{"[Option]\r\nContractMapPriority=666\r\n", date};
    c.files["Setting.ini"] = sim::ServedFile{"[Parameter]\r\nEnableBonds=0\r\n", date};
    c.files["..\\evil.ini"] = sim::ServedFile{"evil", date};
    return c;
}

class InfoDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"Setting.ini", "Trading.ini", "UserPath.ini"})
            stage_.WriteCfg(name, ReadRepoCfg(name));
        SetNetUserDataPath(stage_.Path() + "/user/");
        SetNetCommandLine({});
        plat::IniFlushCache();
        ASSERT_TRUE(CreateSocketWindow());
        sim::InfoServerConfig config;
        config.port = 0;
        sim::InfoAccount a;
        a.name = "demo";
        a.password = "Pw-1";
        for (const auto& m : data_->Market().Markets())
            a.classRights.push_back({static_cast<uint16_t>(m.code), 0xFFFFFFFFu});
        a.newsRights = std::vector<uint8_t>(16, 0xFF);
        config.accounts = {a};
        config.data = data_;
        server_ = std::make_unique<sim::InfoServer>(config);
        ASSERT_TRUE(server_->Start());
        plat::IniWriteString("Server", "Address", "127.0.0.1", ".\\server.ini");
        plat::IniWriteInt("Server", "Port", server_->Port(), ".\\server.ini");
        plat::IniWriteString("Server", "UserName", "demo", NetUserServerIni());
        plat::IniWriteString("Server", "Password", "Pw-1", NetUserServerIni());
        ClearNetRefusals();
    }
    void TearDown() override {
        InfoDownloader = nullptr;
        server_.reset();
        DestroySocketWindow();
        plat::IniFlushCache();
        ClearMarkets();
    }

    // One login as the login thread runs it: connect, log in, the system files, the market load.
    void Login() {
        TNormalClnt client;
        ASSERT_EQ(client.ConnectAndLogin(0), LINK_OK) << plat::GbkToUtf8(client.GetErrorText());
        ASSERT_EQ(client.DownloadSystemFiles(0), 0);
        EXPECT_EQ(client.CheckVersion(), 0); // newer, but nobody agreed to an update
        EXPECT_EQ(client.NewestVersion(), 30000001u);
        InfoMarketDownloader downloader(&client);
        InfoDownloader = &downloader;
        {
            TDataIO io(0);
            EXPECT_EQ(MarketTable.loadState.error, 0);
            CheckStore();
        }
        InfoDownloader = nullptr;
        EXPECT_FALSE(downloader.Failed());
    }

    void CheckStore() {
        const auto& markets = data_->Market().Markets();
        ASSERT_EQ(GetMarketCount(), static_cast<int>(markets.size()));
        size_t resolved = 0;
        for (size_t i = 0; i < markets.size(); ++i) {
            const TMarketData* md = GetMarketData(static_cast<int>(i));
            ASSERT_EQ(md->marketCode, markets[i].code);
            EXPECT_EQ(md->count, markets[i].instruments.size()) << markets[i].shortName;
            EXPECT_EQ(md->status, 2);
            for (const sim::Instrument& in : markets[i].instruments) {
                const STKINFO* s = FindStkInfo(plat::Utf8ToGbk(in.code).c_str(), static_cast<int>(i));
                if (!s) {
                    ADD_FAILURE() << markets[i].shortName << " " << in.code;
                    continue;
                }
                ++resolved;
                EXPECT_EQ(s->divisor, in.divisor);
                if (md->tradeCodes && !in.tradeCode.empty()) {
                    EXPECT_EQ(std::string(md->tradeCodes[s->securityIndex].code), plat::Utf8ToGbk(in.tradeCode));
                }
            }
        }
        EXPECT_EQ(resolved, data_->Market().InstrumentCount());
        const TMarketData* sh = FindMarketData(MARKET_SH);
        ASSERT_NE(sh, nullptr);
        ASSERT_NE(sh->finance, nullptr);
        float shares = 0;
        for (int i = 0; i < sh->count; ++i)
            shares = std::max(shares, sh->finance[i].totalShares);
        EXPECT_GT(shares, 0.0f);
    }

    StageDir stage_;
    std::shared_ptr<sim::InfoData> data_ = std::make_shared<sim::InfoData>(DataConfig());
    std::unique_ptr<sim::InfoServer> server_;
};

TEST_F(InfoDownloadTest, FirstLoginDownloadsEverythingAndSecondOnlyWhatChanged) {
    const std::string keptTrading = stage_.Read(stage_.Cfg("Trading.ini"));
    const std::string keptSetting = stage_.Read(stage_.Cfg("Setting.ini"));
    Login();

    // Files in their layouts.
    EXPECT_EQ(stage_.Read(stage_.Cfg("mkinfo.cfg")).size(), sizeof(MKINFO_FILE));
    for (const auto& m : data_->Market().Markets()) {
        size_t n = m.instruments.size();
        EXPECT_EQ(stage_.Read(stage_.MarketFile(m.shortName, "nametbl.qz")).size(), n * sizeof(STKINFO));
        std::string head = stage_.Read(stage_.MarketFile(m.shortName, "ntblhead.qz"));
        ASSERT_EQ(head.size(), sizeof(NTBLHEAD));
        NTBLHEAD h;
        std::memcpy(&h, head.data(), sizeof(h));
        EXPECT_EQ(h.total, n);
        if (m.type == MARKET_TYPE_FUTURES) {
            EXPECT_EQ(stage_.Read(stage_.MarketFile(m.shortName, "nametble.qz")).size(), n * sizeof(STKTRADECODE));
        }
    }
    EXPECT_EQ(stage_.Read(stage_.Cfg("holiday.ini")), ReadRepoCfg("holiday.ini"));
    EXPECT_FALSE(stage_.Read(stage_.Cfg("forfur.ini")).empty());
    EXPECT_EQ(stage_.Read(stage_.Cfg("usrmkt.dat")).size(), 40u);
    EXPECT_FALSE(stage_.Read(stage_.MarketFile("ZJSO", "option.xml")).empty());
    EXPECT_FALSE(plat::FileExists(stage_.Cfg("ZJSO_option.xml")));
    std::string types = stage_.Read(stage_.Cfg("Block/BlockType.idx"));
    EXPECT_EQ(types.size(), 4u + 37u);
    std::string index = stage_.Read(stage_.Cfg("Block/Block1.idx"));
    EXPECT_EQ(index.size(), 9u + 25u * data_->Market().Markets().size());
    std::string members = stage_.Read(stage_.Cfg("Block/100.dat"));
    ASSERT_GE(members.size(), 7u);
    uint16_t n;
    std::memcpy(&n, members.data() + 5, 2);
    EXPECT_EQ(members.size(), 7u + 23u * n);
    EXPECT_EQ(stage_.Read(stage_.Cfg("BondsInfo.dat")).size() % 117, 0u);
    EXPECT_FALSE(stage_.Read(stage_.Cfg("BondsInfo.dat")).empty());

    // Files the server may not replace stayed as they were; nothing was written outside the folders.
    EXPECT_EQ(stage_.Read(stage_.Cfg("Trading.ini")), keptTrading);
    EXPECT_EQ(stage_.Read(stage_.Cfg("Setting.ini")), keptSetting);
    EXPECT_FALSE(plat::PathExists(stage_.Path() + "/evil.ini"));
    EXPECT_FALSE(plat::PathExists(stage_.Path() + "/cfg/evil.ini"));
    EXPECT_FALSE(plat::PathExists(stage_.Path() + "/bin/updt.tmp"));

    // The second login: the server sends headers only where nothing changed.
    server_->ClearRequestLog();
    ClearMarkets();
    Login();
    size_t markets = data_->Market().Markets().size();
    EXPECT_EQ(server_->BytesSent(60), 10u);              // the market table is current
    EXPECT_EQ(server_->BytesSent(51), 14u * markets);    // every name table is current
    EXPECT_EQ(server_->BytesSent(111), 0u);              // no block member file changed
    std::vector<uint8_t> asked = server_->RequestTypes();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 34), 0); // trading codes come with new tables only
    int cfgRequests = static_cast<int>(std::count(asked.begin(), asked.end(), 206));
    // Every configuration file is current but the option file, which moved into its market folder.
    size_t option = data_->Config().files.at("ZJSO_option.xml").data.size();
    EXPECT_EQ(server_->BytesSent(206), 48u * cfgRequests + option);
}

TEST(ConfigFileAllowList, OnlyKnownFilesOfTheConfigurationFolder) {
    struct Case {
        const char* name;
        bool allowed;
    } cases[] = {
        {"holiday.ini", true},   {"HOLIDAY.INI", true},      {"usrmkt.dat", true},   {"SQS_option.xml", true},
        {"Trading.ini", false},  {"Setting.ini", false},     {"..\\holiday.ini", false}, {"a/b.ini", false},
        {"/etc/passwd", false},  {"C:holiday.ini", false},   {"", false},            {"_option.xml", false},
        {"x..y_option.xml", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDownloadableConfigFile(c.name), c.allowed) << c.name;
}

} // namespace
