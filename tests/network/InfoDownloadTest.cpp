// Login downloads end to end against the local info server: a login on an empty user folder fetches
// the market table, states, name tables, trading codes, finance, configuration files, blocks and
// bonds, the market store then resolves every simulated security, and a second login fetches only
// what changed. Configuration files outside the allow-list never replace local files.
#include "../../sim/infoserver/InfoServer.h"
#include "../marketdata/MarketFixture.h"
#include "foundation/BaseLib.h"
#include "foundation/Configure.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketFiles.h"
#include "marketdata/StockLookup.h"
#include "network/InfoDispatch.h"
#include "network/InfoDownloads.h"
#include "network/InfoFiles.h"
#include "network/NetConfig.h"
#include "network/RequestQueue.h"
#include "network/TNormalClnt.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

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
    c.nameRecordsPerReply = 60; // name tables over several requests of several packets
    c.nameRecordsPerPacket = 25;
    c.statePacketSize = 4;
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
    std::string big;
    for (int i = 0; big.size() < 70000; ++i)
        big += "[Rate" + std::to_string(i) + "]\r\nValue=" + std::to_string(i * 7) + "\r\n";
    c.files["forex.ini"] = sim::ServedFile{big, 2024060507};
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
        QueueClient = nullptr;
        client_.reset();
        io_.reset();
        ResetQueue();
        server_.reset();
        DestroySocketWindow();
        plat::IniFlushCache();
        ClearMarkets();
    }

    // One login as the login thread runs it: connect, log in, the system files, the market load.
    // stockTables: the two stock exchanges' tables and finance are fetched (the refresh box is on).
    void Login(bool stockTables = true) {
        client_ = std::make_unique<TNormalClnt>();
        TNormalClnt& client = *client_;
        ASSERT_EQ(client.ConnectAndLogin(0), LINK_OK) << plat::GbkToUtf8(client.GetErrorText());
        ASSERT_EQ(client.DownloadSystemFiles(0), 0);
        EXPECT_EQ(client.CheckVersion(), 0); // newer, but nobody agreed to an update
        EXPECT_EQ(client.NewestVersion(), 30000001u);
        InfoMarketDownloader downloader(&client);
        InfoDownloader = &downloader;
        io_.reset();
        io_ = std::make_unique<TDataIO>(0); // the frame keeps the loaded markets
        EXPECT_EQ(MarketTable.loadState.error, 0);
        CheckStore(stockTables);
        InfoDownloader = nullptr;
        EXPECT_FALSE(downloader.Failed());
    }

    void CheckStore(bool stockFinance) {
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
                    EXPECT_EQ(std::string(md->tradeCodes[s->securityIndex].code),
                              plat::Utf8ToGbk(in.tradeCode));
                }
            }
        }
        EXPECT_EQ(resolved, data_->Market().InstrumentCount());
        const TMarketData* sh = FindMarketData(MARKET_SH);
        ASSERT_NE(sh, nullptr);
        ASSERT_NE(sh->finance, nullptr);
        if (!stockFinance) return;
        float shares = 0;
        for (int i = 0; i < sh->count; ++i)
            shares = std::max(shares, sh->finance[i].totalShares);
        EXPECT_GT(shares, 0.0f);
    }

    std::unique_ptr<TNormalClnt> client_;
    std::unique_ptr<TDataIO> io_;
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
            EXPECT_EQ(stage_.Read(stage_.MarketFile(m.shortName, "nametble.qz")).size(),
                      n * sizeof(STKTRADECODE));
        }
    }
    EXPECT_EQ(stage_.Read(stage_.Cfg("holiday.ini")), ReadRepoCfg("holiday.ini"));
    EXPECT_FALSE(stage_.Read(stage_.Cfg("forfur.ini")).empty());
    EXPECT_EQ(stage_.Read(stage_.Cfg("usrmkt.dat")), data_->Files()->files.at("usrmkt.dat").data);
    EXPECT_FALSE(stage_.Read(stage_.MarketFile("ZJSO", "option.xml")).empty());
    EXPECT_FALSE(plat::FileExists(stage_.Cfg("ZJSO_option.xml")));
    ASSERT_FALSE(data_->BlockFiles().empty());
    for (const auto& [name, bytes] : data_->BlockFiles()) // every block file arrived as the server has it
        EXPECT_EQ(stage_.Read(stage_.Cfg("Block/" + name)), bytes) << name;
    EXPECT_EQ(stage_.Read(stage_.Cfg("BondsInfo.dat")).size() % 117, 0u);
    EXPECT_FALSE(stage_.Read(stage_.Cfg("BondsInfo.dat")).empty());

    // Files the server may not replace stayed as they were; nothing was written outside the folders.
    EXPECT_EQ(stage_.Read(stage_.Cfg("Trading.ini")), keptTrading);
    EXPECT_EQ(stage_.Read(stage_.Cfg("Setting.ini")), keptSetting);
    EXPECT_FALSE(plat::PathExists(stage_.Path() + "/evil.ini"));
    EXPECT_FALSE(plat::PathExists(stage_.Path() + "/cfg/evil.ini"));
    EXPECT_FALSE(plat::PathExists(stage_.Path() + "/bin/updt.tmp"));

    // The second login with the login window's "refresh the codes at every login" box off: the server
    // sends headers only where nothing changed, and the two stock exchanges' tables are kept as they are.
    ASSERT_TRUE(plat::IniWriteString("Parameter", "DownEach", "0", stage_.Cfg("Setting.ini")));
    plat::IniFlushCache();
    ConfigureMgr::Instance()->ClearCaches();
    server_->ClearRequestLog();
    ClearMarkets();
    Login(false);
    size_t markets = 0;
    for (const auto& m : data_->Market().Markets())
        markets += m.code != MARKET_SH && m.code != MARKET_SZ;
    EXPECT_EQ(server_->BytesSent(60), 10u);           // the market table is current
    EXPECT_EQ(server_->BytesSent(51), 14u * markets); // every name table asked for is current
    EXPECT_EQ(server_->BytesSent(111), 0u);           // no block member file changed
    std::vector<uint8_t> asked = server_->RequestTypes();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 34), 0); // trading codes come with new tables only
    int cfgRequests = static_cast<int>(std::count(asked.begin(), asked.end(), 206));
    // Every configuration file is current but the option file, which moved into its market folder.
    size_t option = data_->Config().files.at("ZJSO_option.xml").data.size();
    EXPECT_EQ(server_->BytesSent(206), 48u * cfgRequests + option);
}

// A reconnect reads the markets' state on the login's own thread while the push link's records move the
// same clocks on the UI thread: what it read is set there, ahead of what the thread posts after it.
TEST_F(InfoDownloadTest, AReconnectsMarketStatusIsSetOnTheUiThread) {
    Login();
    TMarketData& md = *MarketTable.markets[0];
    md.status = 0;
    int read = -1;
    std::thread relogin([&] { read = client_->RequestMarketStatus(true, true); });
    relogin.join();
    EXPECT_EQ(read, GetMarketCount());
    EXPECT_EQ(md.status, 0); // nothing written from the thread
    plat::ProcessPendingMessages();
    EXPECT_EQ(md.status, 2);
}

// A quote code an exchange gives again: CFFEX names a contract by its month alone, so IF2712 has the code
// IF2612 had (040112). At a login after IF2612 has ended and IF2712 is listed, the day bars kept under the
// code are IF2612's: they move to IF2612's own name and the new contract's history starts without them (a
// bar request would else join IF2712's bars onto them).
TEST_F(InfoDownloadTest, BarsKeptUnderACodeGivenAgainStayWithTheEndedContract) {
    auto serve = [&](int ymd) {
        server_.reset();
        sim::InfoDataConfig c = DataConfig();
        c.ymd = ymd;
        data_ = std::make_shared<sim::InfoData>(c);
        sim::InfoServerConfig config;
        config.port = 0;
        sim::InfoAccount a;
        a.name = "demo";
        a.password = "Pw-1";
        for (const auto& m : data_->Market().Markets())
            a.classRights.push_back({static_cast<uint16_t>(m.code), 0xFFFFFFFFu});
        config.accounts = {a};
        config.data = data_;
        server_ = std::make_unique<sim::InfoServer>(config);
        ASSERT_TRUE(server_->Start());
        plat::IniWriteInt("Server", "Port", server_->Port(), ".\\server.ini");
        plat::IniFlushCache();
    };
    auto tradeCodeOf = [](const char* code) {
        const TMarketData* md = FindMarketData(2300);
        const STKINFO* s = md ? FindStkInfo(code, md->marketIndex) : nullptr;
        return s ? std::string(md->tradeCodes[s->securityIndex].code) : std::string();
    };
    serve(20261216);
    Login();
    ASSERT_EQ(tradeCodeOf("040112"), "IF2612");
    // The day bars the program kept of IF2612.
    const std::string ended(3 * sizeof(BARREC), '\x11');
    MakePath((stage_.MarketFile("ZJS", "day")).c_str());
    stage_.WriteMarketFile("ZJS", "day/040112.da2", ended);

    // October 2027: IF2612 ended long ago, IF2712 is listed under its code.
    serve(20271020);
    ClearMarkets();
    Login();
    ASSERT_EQ(tradeCodeOf("040112"), "IF2712");
    EXPECT_FALSE(plat::FileExists(stage_.MarketFile("ZJS", "day/040112.da2"))) << "IF2712 starts without bars";
    EXPECT_EQ(stage_.Read(stage_.MarketFile("ZJS", "day/IF2612.da2")), ended) << "IF2612's bars are kept";
}

// The frame's side of the queued requests: every notice the dispatcher posts or sends.
struct Notices {
    std::vector<std::pair<uint32_t, plat::WParam>> seen;
    std::vector<uint32_t> historyDays;
    bool Has(uint32_t msg, plat::WParam w) const {
        return std::find(seen.begin(), seen.end(), std::make_pair(msg, w)) != seen.end();
    }
};

TEST_F(InfoDownloadTest, QueuedRequestsWriteTheirFilesAndTellTheFrame) {
    plat::IniWriteInt("Parameter", "EnableWebMsg", 1, "..\\cfg\\Setting.ini");
    Login();
    Notices notices;
    plat::WndHandle frame =
        plat::CreateReceiver([&](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
            notices.seen.push_back({msg, w});
            if (msg == WM_INFO_NOTIFY && w == (31u << 16)) {
                uint32_t day;
                std::memcpy(&day, reinterpret_cast<const uint8_t*>(l) + 4, 4);
                notices.historyDays.push_back(day);
            }
            // The main frame's answers to the table continuations.
            if (msg == WM_DOWNLOAD_PROGRESS) {
                int market = static_cast<int>(w >> 16);
                if ((w & 0xFFFF) == 1) {
                    client_->RequestNameTable(market, reinterpret_cast<const NTBLHEAD*>(l));
                    MemFree(reinterpret_cast<void*>(l));
                } else if ((w & 0xFFFF) == 2) {
                    client_->RequestTradeCodes(market);
                } else if ((w & 0xFFFF) == 3) {
                    client_->RequestBondValue(market);
                }
            }
            return plat::LResult(0);
        });
    std::vector<std::pair<plat::WParam, plat::LParam>> sorts;
    plat::WndHandle pane =
        plat::CreateReceiver([&](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
            if (msg == WM_SORT_RESULT) sorts.push_back({w, l});
            return plat::LResult(0);
        });
    SetNetMainFrame(frame);
    SetNetTempFolder(stage_.Path() + "/");
    TNormalClnt& c = *client_;
    ASSERT_TRUE(c.StartAsync());
    AttachInfoClient(&c);

    const TMarketData* sqs = FindMarketDataByName("SQS");
    const TMarketData* sh = FindMarketData(MARKET_SH);
    ASSERT_TRUE(sqs && sh);
    int m = sqs->marketIndex;
    const STKINFO& fut = sqs->stkInfo[0];
    int stock = -1;
    for (int i = 0; i < sh->count && stock < 0; ++i)
        if (data_->FindInstrument(sh->marketIndex, sh->stkInfo[i].code)->kind == sim::InstrumentKind::Stock)
            stock = i;
    ASSERT_GE(stock, 0);
    // The Shanghai futures trade at night: a past day is named by the evening that began it (Wednesday's
    // evening for Thursday's trading day).
    DATETIME prev{};
    prev.Set(2024, 6, 5, 0, 0, 0);

    c.RequestTrend(m, 0, 1);
    c.RequestTicks(m, 0, 2);
    c.RequestDetail(m, 0, 50, 3);
    c.RequestBars(m, 0, false, 8, 0, false, 4);
    c.RequestBars(m, 0, false, 1, 1, false, 5);
    c.RequestHistoryTrend(m, 0, prev.ToPackTime(), 6);
    c.RequestWeight(sh->marketIndex, stock, 7);
    c.RequestSystemMessages();
    uint32_t keys[2] = {STKPTR(m, 0, 0).GetKey(), STKPTR(m, 0, 1).GetKey()};
    c.RequestData(77, 10, 2, keys, pane, 2);
    c.RequestPasswordChange("");
    c.RequestNameTable(m, nullptr); // the whole table again, in several replies, then its trading codes
    ASSERT_TRUE(plat::RunUntil(
        [&] { return GetRequestQueueState().count == 0 && notices.Has(WM_INFO_NOTIFY, 51u << 16); }, 10000));
    plat::ProcessPendingMessages();

    std::string code = fut.code;
    auto file = [&](const char* sub, const std::string& name) {
        return stage_.Read(stage_.MarketFile("SQS", std::string(sub) + "/" + name));
    };
    std::string trend = file("trend", code + ".tr4");
    ASSERT_GT(trend.size(), 49u);
    EXPECT_EQ((trend.size() - 49) % 56, 0u);
    EXPECT_TRUE(notices.Has(WM_INFO_NOTIFY, (10u << 16) | 100));
    std::string ticks = file("tick", code + ".tk1");
    ASSERT_GT(ticks.size(), 28u);
    uint32_t dayCount;
    std::memcpy(&dayCount, ticks.data() + 24, 4);
    EXPECT_EQ((ticks.size() - 28) / 21, dayCount); // the rest was asked for until the day was complete
    EXPECT_TRUE(notices.Has(WM_INFO_NOTIFY, (20u << 16) | 100));
    std::string details = file("tick", code + ".nt2");
    EXPECT_EQ(details.size(), 28u + 50u * 21u);
    for (const char* name : {"day/.da2", "min1/.m12"}) {
        std::string n(name);
        std::string bars = file(n.substr(0, n.find('/')).c_str(), code + n.substr(n.find('/') + 1));
        ASSERT_GT(bars.size(), 0u) << name;
        EXPECT_EQ(bars.size() % 48, 0u);
        uint32_t last = 0;
        for (size_t off = 0; off < bars.size(); off += 48) {
            uint32_t t;
            std::memcpy(&t, bars.data() + off, 4);
            EXPECT_GT(t, last) << name;
            last = t;
        }
    }
    EXPECT_EQ(file("day", code + ".da2").size(), 200u * 48u);
    // The market data files read what the dispatcher wrote.
    EXPECT_EQ(CountTicks(*sqs, 0), static_cast<int>(dayCount));
    EXPECT_EQ(CountDetails(*sqs, 0), 50);
    EXPECT_EQ(CountTrendPoints(*sqs, 0), static_cast<int>((trend.size() - 49) / 56));
    std::vector<BAR> dayBars;
    EXPECT_TRUE(ReadBarFile(BarFilePath(*sqs, code.c_str(), BAR_FILE_DAY), dayBars, nullptr));
    EXPECT_EQ(dayBars.size(), 200u);
    // The downloaded day joined the history file and its day file is gone.
    EXPECT_FALSE(plat::PathExists(
        stage_.MarketFile("SQS", "htrend/" + code + std::to_string(prev.ToPackTime()) + ".ot4")));
    std::string htrend = file("htrend", code + ".ot4");
    ASSERT_GT(htrend.size(), 4u);
    uint32_t perDay;
    std::memcpy(&perDay, htrend.data(), 4);
    EXPECT_EQ(htrend.size(), 4u + 49u + 52u * perDay);
    EXPECT_EQ(notices.historyDays, std::vector<uint32_t>{prev.ToPackTime()});
    EXPECT_EQ(stage_.Read(stage_.MarketFile("SH", std::string("weight/") + sh->stkInfo[stock].code + ".wgt"))
                  .size(),
              36u);
    EXPECT_EQ(stage_.Read(stage_.Path() + "/bin/SYSMSG.TMP").size(), 3u * 234u);
    EXPECT_TRUE(notices.Has(WM_INFO_NOTIFY, (120u << 16) | 1));
    ASSERT_EQ(sorts.size(), 1u);
    EXPECT_EQ(sorts[0].second, 77);
    EXPECT_EQ(stage_.Read(stage_.Path() + "/" + std::to_string(sorts[0].first) + ".tmp").size(), 24u);
    EXPECT_TRUE(notices.Has(WM_INFO_MESSAGE, 0)); // the refused password change
    EXPECT_EQ(sqs->count, data_->Market().Markets()[m].instruments.size());
    EXPECT_EQ(stage_.Read(stage_.MarketFile("SQS", "nametbl.qz")).size(), sqs->count * sizeof(STKINFO));
    EXPECT_FALSE(plat::PathExists(stage_.MarketFile("SQS", "codetemp.qz")));
    EXPECT_STRNE(sqs->tradeCodes[0].code, "");
    EXPECT_EQ(plat::GbkToUtf8(c.GetErrorText()), "新密码不能为空。");
    EXPECT_TRUE(c.IsOpen());

    AttachInfoClient(nullptr);
    SetNetMainFrame(0);
    plat::DestroyWindow(frame);
    plat::DestroyWindow(pane);
}

TEST_F(InfoDownloadTest, LargeConfigurationFileArrivesInSeveralRequestsWithTheServersDate) {
    TNormalClnt c;
    ASSERT_EQ(c.ConnectAndLogin(0), LINK_OK);
    server_->ClearRequestLog();
    ASSERT_TRUE(c.DownloadConfigFile("forex.ini", "..\\cfg"));
    const sim::ServedFile& served = data_->Config().files.at("forex.ini");
    EXPECT_EQ(stage_.Read(stage_.Cfg("forex.ini")), served.data);
    std::vector<uint8_t> asked = server_->RequestTypes();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 206), 3); // offsets 0, 32768 and 65536
    int64_t mtime = 0;
    ASSERT_TRUE(FileMTime("..\\cfg\\forex.ini", &mtime));
    time_t t = static_cast<time_t>(mtime);
    std::tm tm{};
    gmtime_r(&t, &tm);
    EXPECT_EQ((tm.tm_year + 1900) * 1000000 + (tm.tm_mon + 1) * 10000 + tm.tm_mday * 100 + tm.tm_hour,
              2024060507);
    EXPECT_FALSE(plat::PathExists(stage_.Path() + "/bin/updt.tmp"));
    // Now current: the server sends the header only.
    server_->ClearRequestLog();
    ASSERT_TRUE(c.DownloadConfigFile("forex.ini", "..\\cfg"));
    EXPECT_EQ(server_->BytesSent(206), 48u);
}

TEST_F(InfoDownloadTest, UpdaterStartsOnlyForANewerVersionAndOnlyWithTheUsersConsent) {
    const std::string marker = stage_.Path() + "/updater-ran";
    stage_.WriteCfg("../bin/VARar.exe", "#!/bin/sh\necho \"$@\" > '" + marker + "'\n");
    std::filesystem::permissions(stage_.Path() + "/bin/VARar.exe", std::filesystem::perms::owner_all);
    struct Case {
        const char* local;
        bool consent;
        int result;
    } cases[] = {{"30000001", true, 0},
                 {"40000000", true, 0},
                 {"30000000", false, 0},
                 {"", true, 1},
                 {"30000000", true, 1}};
    for (const Case& k : cases) {
        std::remove(marker.c_str());
        stage_.WriteCfg("../bin/version.txt", k.local);
        int asked = 0;
        SetUpdateConsent([&](uint32_t newest, uint32_t) {
            ++asked;
            EXPECT_EQ(newest, 30000001u);
            return k.consent;
        });
        TNormalClnt c;
        ASSERT_EQ(c.ConnectAndLogin(0), LINK_OK);
        EXPECT_EQ(c.CheckVersion(), k.result) << k.local;
        if (k.result == 1) {
            EXPECT_TRUE(plat::RunUntil([&] { return stage_.Read(marker).size() >= 21; }, 5000));
            EXPECT_EQ(stage_.Read(marker), "-Silently -runbyxemo\n");
        } else {
            EXPECT_FALSE(plat::FileExists(marker));
        }
    }
    SetUpdateConsent(nullptr);
}

TEST_F(InfoDownloadTest, OnlyKnownFilesOfTheConfigurationFolder) {
    // Option definitions are known only for the markets the market table lists.
    client_ = std::make_unique<TNormalClnt>();
    ASSERT_EQ(client_->ConnectAndLogin(0), LINK_OK);
    ASSERT_GT(client_->DownloadMarketTable(), 0);
    struct Case {
        const char* name;
        bool allowed;
    } cases[] = {
        {"holiday.ini", true},
        {"HOLIDAY.INI", true},
        {"usrmkt.dat", true},
        {"ZJSO_option.xml", true},
        {"zjso_OPTION.XML", true},
        {"NOPE_option.xml", false},       // no such market
        {"ZJSO_x_option.xml", false},     // no use for it
        {"big7_option.xml", false},
        {"Trading.ini", false},
        {"Setting.ini", false},
        {"..\\holiday.ini", false},
        {"a/b.ini", false},
        {"/etc/passwd", false},
        {"C:holiday.ini", false},
        {"", false},
        {"_option.xml", false},
        {"x..y_option.xml", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDownloadableConfigFile(c.name), c.allowed) << c.name;
}

// Hostile servers at login, each with the bound the client holds to.
class HostileDownloadTest : public InfoDownloadTest {
protected:
    void StartHostile(sim::InfoFault fault, int faultIntervalMs = 3000) {
        server_.reset();
        sim::InfoServerConfig config;
        config.port = 0;
        sim::InfoAccount a;
        a.name = "demo";
        a.password = "Pw-1";
        config.accounts = {a};
        config.data = data_;
        config.fault = fault;
        config.faultCount = 1;
        config.faultIntervalMs = faultIntervalMs;
        server_ = std::make_unique<sim::InfoServer>(config);
        ASSERT_TRUE(server_->Start());
        plat::IniWriteInt("Server", "Port", server_->Port(), ".\\server.ini");
    }
};

TEST_F(HostileDownloadTest, ManyBigFilesStopAtTheLoginsBudget) {
    StartHostile(sim::InfoFault::ManyBigFiles);
    // The login's deadline far off: the byte and file budgets stop it, however slowly the machine runs.
    plat::IniWriteInt("Option", "LoginDeadline", 600000, ".\\server.ini");
    client_ = std::make_unique<TNormalClnt>();
    ASSERT_EQ(client_->ConnectAndLogin(0), LINK_OK);
    EXPECT_EQ(client_->DownloadSystemFiles(0), 0);
    EXPECT_FALSE(client_->LinkFaulted()) << client_->FaultText();
    EXPECT_LE(client_->ConfigBytes(), kMaxLoginConfigBytes);
    EXPECT_GT(client_->ConfigBytes(), kMaxLoginConfigBytes - 4000000);
    EXPECT_LE(client_->DownloadedBytes(), kMaxLoginDownloadBytes);
    EXPECT_EQ(client_->ConfigFilesAsked(), kMaxLoginConfigFiles);
    uint64_t cfgBytes = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(stage_.Path()))
        if (e.is_regular_file()) {
            cfgBytes += e.file_size();
            EXPECT_EQ(e.path().filename().string().find("big"), std::string::npos) << e.path();
        }
    EXPECT_LE(cfgBytes, static_cast<uint64_t>(kMaxLoginConfigBytes) + (2u << 20));
    const auto refusals = NetRefusals();
    auto logged = [&](const std::string& part) {
        return std::any_of(refusals.begin(), refusals.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(logged("configuration file refused: big4_option.xml"));
    EXPECT_TRUE(logged("configuration file refused: SQS_big_option.xml"));
    EXPECT_TRUE(logged("over what this login may still download"));
    EXPECT_TRUE(logged("more than 64 files in one login"));
}

TEST_F(HostileDownloadTest, APacketNowAndThenMeetsTheLoginDeadline) {
    StartHostile(sim::InfoFault::SlowPackets, 300);
    plat::IniWriteInt("Option", "LoginDeadline", 2000, ".\\server.ini");
    client_ = std::make_unique<TNormalClnt>();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(client_->ConnectAndLogin(0), LINK_OK);
    client_->DownloadSystemFiles(0); // the login thread asks the client whether its link faulted
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(client_->LinkFaulted());
    EXPECT_EQ(plat::GbkToUtf8(client_->FaultText()), "登录超时：更新配置文件 sysdnlst.ini");
    EXPECT_LT(took, 2.0 + 1.5); // each packet came in time (0.3 s); the login's deadline ended it
    EXPECT_FALSE(client_->IsOpen());
}

} // namespace
