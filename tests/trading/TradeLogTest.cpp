// The trade log through the logger library: every record code written and read back, purging by the
// date in the file name, and a log that cannot be opened.
#include "trading/connection/TradeLog.h"
#include "ProgramFolder.h"
#include "TradeLogReader.h"
#include "TraderFolder.h"
#include "foundation/DamagedFiles.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TraderApi.h"
#include "trading/orders/PendingOrders.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace {

class TradeLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.UseUserFolder();
        SetTraderLibraryFolderForTest(libraries_.Path());
        ASSERT_TRUE(LoadTradeLogger());
        SetTradeMessageHandler([this](const std::string& text, const std::string& title, uint32_t) {
            boxes_.push_back(title + "|" + text);
            return plat::IDOK;
        });
        SetTradeLogStateListener([this](bool open) { flag_ = open; });
    }
    void TearDown() override {
        CloseTradeLog();
        SetTradeLogStateListener(nullptr);
        SetTradeMessageHandler(nullptr);
        SetTraderLibraryFolderForTest("");
        GetTradeBooks().OrderBook.Clear();
    }
    std::string LogFile(const char* name, uint32_t date) {
        return folder_.User() + name + "/tradelog/" + std::to_string(date) + ".qhl";
    }
    ProgramFolder folder_;
    TraderFolder libraries_{13795};
    std::vector<std::string> boxes_;
    bool flag_ = false;
};

TEST_F(TradeLogTest, EveryRecordCodeIsWrittenAndReadBack) {
    TradeLog(TLOG_VERSION, "0|1.0.0"); // no log open: dropped
    ASSERT_TRUE(OpenTradeLog("8001", 20260107));
    EXPECT_TRUE(flag_);
    EXPECT_TRUE(TradeLogIsOpen());

    CXemoOrderField pending{};
    std::strcpy(pending.Contract, "cu2606");
    pending.OrderStatus = OrderStatusCode::OpenTrigger;
    pending.LimitPrice = 78000;
    pending.Direction = '0';
    pending.OffsetFlag = '0';
    pending.Volume = 2;
    GetTradeBooks().OrderBook.Add(pending);

    STKQUOTE q{};
    // The store keeps a price in its security's divisor: here 1, so the prices are logged as they stand.
    q.last = 78000;
    q.bid[0] = {77990, 5};
    q.ask[0] = {78010, 7};
    STKPREVQUOTE prev{};
    prev.last[0] = static_cast<int32_t>(0x80000000); // a missing price prints as 0
    prev.bid1[0] = 77980;

    ConditionLogEntry cond;
    cond.contract = "rb2610";
    cond.trigger = 1;
    cond.priceSource = 2;
    cond.ticks = 3;
    cond.triggerPrice = 3100;
    cond.priceKind = 2;
    cond.fixedPrice = 3101;
    cond.direction = '1';
    cond.offset = '1';
    cond.volume = 4;
    cond.tradeDate = 20260107;
    cond.flags = 1;

    TradeLogMessage(TLOG_ERROR, "内存不足，部分委托未能保存");
    LogDiskSpace();
    LogProgramVersion(10000022);
    LogQuoteRecord("cu2606", q, &prev, 1);
    LogTradeSettings(TradeSettingsLogFields{});
    LogPendingOrders();
    LogStopOrders({{"cu2606", '2', '1', 2, 77000, 0, 79000, 0, 20260107}});
    LogConditionOrders({cond});
    TradeLog(TLOG_PENDING_ORDER, "0|手动|" + OrderLogArgs("12", "cu2606", 78000, '0', '0', '1', 2));
    TradeLog(TLOG_STOP_ORDER,
             StopFiredText(false, "cu2606", '2', '1', 0, 2, 77000, 50, 0, 2026, 1, 7, 9, 30, 5));
    TradeLog(TLOG_CONDITION_ORDER, "7|自动|" + ConditionLogText(cond, true));
    TradeLog(TLOG_ORDER_REQUEST, OrderRequestText("cu2606", '0', '0', '1', 78000, 2, "手动"));
    TradeLogPair(TLOG_ORDER_RESULT, "1||", "报单失败：不是交易时间。");
    TradeLog(TLOG_CANCEL_REQUEST, "12|手动");
    TradeLogPair(TLOG_CANCEL_RESULT, "1|", "撤单失败：委托已全部成交或已撤单。");
    TradeLog(TLOG_TASK, TaskLogText(1, TLOG_NOTE, "全部成交"));
    TradeLog(TLOG_EXCHANGE_STATUS, "1|SHFE");
    LogAutoStopSetting("cu", '2', 10, 20, 5);
    TradeLog(TLOG_QUOTE_LINK, "1|1|");

    std::vector<LogRecord> r = ReadLog(LogFile("8001", 20260107));
    std::vector<std::pair<int32_t, std::string>> want = {
        {0, "2|内存不足，部分委托未能保存"},
        {3003,
         "cu2606|78000.000|77990.000|5|78010.000|7|0.000|77980.000|0.000|0.000|0.000|0.000|0.000|0.000|0.000|"
         "0.000|0.000|0.000|0.000|0.000|0.000"},
        {3004, "0|1|0|1|0|0|0|0|0|1|0|0|5|1|0|0|2|0|0|5|1|0|1|1|0|0|5|1|0|1|0|0|0|0|"},
        {3005, "cu2606|78000.000|0|0|2"},
        {3005, ""},
        {3006, "cu2606|2|1|2|77000.000|0.000|79000.000|0.000|20260107"},
        {3006, ""},
        {3007, "rb2610|1|2|3|3100.000|0|2|0|3101.000|1|1|4|20260107|1|0.000|0.000|0.000|0|0|0|0|0|0|0|0|0|0|"
               "0|0|0|0|0|0|"},
        {3007, ""},
        {3008, "0|手动|12|cu2606|78000.000|0|0|1|2"},
        {3009, "7|自动|cu2606|2|1|0|2|77000.000|50.000|0.000|2026-01-07 09:30:05"},
        {3010,
         "7|自动|rb2610|1|2|3|3100.000|0|2|0|3101.000|1|1|4|20260107|0|0.000|0.000|0.000|0|0|0|0|0|0|0|0|0"},
        {3011, "cu2606|0|0|1|78000.000|2|手动"},
        {3012, "1||报单失败：不是交易时间。"},
        {3013, "12|手动"},
        {3014, "1|撤单失败：委托已全部成交或已撤单。"},
        {3015, "0|1|0|全部成交"},
        {3016, "1|SHFE"},
        {3018, "cu|2|10|20|5"},
        {3072, "1|1|"},
    };
    // The disk-space and version records carry figures of this machine and program.
    ASSERT_EQ(r.size(), want.size() + 2);
    EXPECT_EQ(r[1].code, TLOG_DISK_SPACE);
    EXPECT_EQ(r[1].text.substr(0, 2), "1|");
    EXPECT_EQ(r[1].text.back(), 'M');
    // Where the record has the drive of the user folder, it has the volume the folder lies on: the folder
    // that volume is mounted on, a leading part of the folder's own path.
    const std::string volume = plat::VolumeOfPath(folder_.User());
    ASSERT_FALSE(volume.empty());
    EXPECT_EQ(volume.front(), '/');
    EXPECT_EQ(r[1].text.substr(0, 2 + volume.size() + 2), "1|" + volume + ":|") << r[1].text;
    char real[PATH_MAX];
    ASSERT_TRUE(::realpath(folder_.User().c_str(), real));
    EXPECT_EQ(std::string(real).compare(0, volume.size(), volume), 0) << real << " on " << volume;
    EXPECT_EQ(r[2].code, TLOG_VERSION);
    EXPECT_EQ(r[2].text, "0|1.0.22");
    r.erase(r.begin() + 1, r.begin() + 3);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(r[i].code, want[i].first) << i;
        EXPECT_EQ(r[i].text, want[i].second) << i;
    }

    CloseTradeLog();
    EXPECT_FALSE(flag_);
    TradeLog(TLOG_VERSION, "0|1.0.0"); // closed: dropped
    EXPECT_EQ(ReadLog(LogFile("8001", 20260107)).size(), want.size() + 2);
    // Opened again the same day, the log goes on after its records.
    ASSERT_TRUE(OpenTradeLog("8001", 20260107));
    TradeLog(TLOG_QUOTE_LINK, "1|0|");
    CloseTradeLog();
    EXPECT_EQ(ReadLog(LogFile("8001", 20260107)).back().text, "1|0|");
}

TEST_F(TradeLogTest, PurgingGoesByTheDateInTheNameAcrossMonthAndYearEnds) {
    std::string dir = folder_.User() + "8001/tradelog";
    fs::create_directories(dir);
    const char* names[] = {"20251208.qhl", "20251207.qhl", "20251130.qhl", "20260101.qhl", "1234.qhl",
                           "2025120.qhl",  "notes.txt",    "20251207.txt", "20251301.qhl", "20251207.QHL"};
    for (const char* n : names)
        std::ofstream(dir + "/" + n) << "x";
    fs::create_directories(dir + "/20200101.qhl"); // a folder is never touched
    fs::create_symlink(dir + "/notes.txt", dir + "/20200102.qhl");
    PurgeTradeLogFolder(dir, 20260107);
    // 2025-12-08 is exactly 30 days before 2026-01-07 and stays; one day older goes.
    EXPECT_TRUE(fs::exists(dir + "/20251208.qhl"));
    EXPECT_FALSE(fs::exists(dir + "/20251207.qhl"));
    EXPECT_FALSE(fs::exists(dir + "/20251207.QHL"));
    EXPECT_FALSE(fs::exists(dir + "/20251130.qhl"));
    EXPECT_TRUE(fs::exists(dir + "/20260101.qhl"));
    // A short name reads as a small date and goes; a month past December carries into the next year.
    EXPECT_FALSE(fs::exists(dir + "/1234.qhl"));
    EXPECT_FALSE(fs::exists(dir + "/2025120.qhl"));
    EXPECT_TRUE(fs::exists(dir + "/20251301.qhl"));
    // Other files, folders and links stay.
    for (const char* n : {"notes.txt", "20251207.txt", "20200101.qhl"})
        EXPECT_TRUE(fs::exists(dir + "/" + n)) << n;
    EXPECT_TRUE(fs::is_symlink(dir + "/20200102.qhl"));
    // Leap years: 2024-02-29 plus 30 days is 2024-03-30.
    std::ofstream(dir + "/20240229.qhl") << "x";
    PurgeTradeLogFolder(dir, 20240330);
    EXPECT_TRUE(fs::exists(dir + "/20240229.qhl"));
    PurgeTradeLogFolder(dir, 20240331);
    EXPECT_FALSE(fs::exists(dir + "/20240229.qhl"));
}

// Which names the purge of a date takes: the name read as a number up to its first non-digit is the date.
TEST(TradeLogPurge, NamesGoByTheNumberTheyBeginWith) {
    const struct {
        const char* name;
        uint32_t date;
        bool purged;
    } cases[] = {
        {"20251208.qhl", 20260107, false}, // exactly 30 days
        {"20251207.qhl", 20260107, true},
        {"20251207.QHL", 20260107, true},
        {"20260107.qhl", 20260107, false},
        {"20260108.qhl", 20260107, false},
        {"1234.qhl", 20260107, true},       // day 34 of December of the year 0
        {"2025120.qhl", 20260107, true},    // year 202
        {"abc.qhl", 20260107, true},        // no digits: 0
        {"20251130-old.qhl", 20260107, true},
        {"20251301.qhl", 20260107, false},  // the 13th month is January 2026
        {"20251232.qhl", 20260107, false},  // the 32nd of December is the 1st of January
        {"99999999.qhl", 20260107, false},
        {"20240229.qhl", 20240330, false},  // leap year: plus 30 days is the 30th of March
        {"20240229.qhl", 20240331, true},
        {"20251207.txt", 20260107, false},
        {"20251207.qhl.bak", 20260107, false},
        {"qhl", 20260107, false},
        {"20251207.qhl", 20261301, false},  // no valid date to purge by
    };
    for (const auto& c : cases)
        EXPECT_EQ(TradeLogPurged(c.name, c.date), c.purged) << c.name << " " << c.date;
}

TEST_F(TradeLogTest, ALogThatCannotBeOpenedIsReportedWithTheLibrarysText) {
    // A file that is no log stands where the log would be: it is kept aside with the library's text, told
    // by the keeper of damaged files, and the day's log starts anew.
    std::vector<std::string> told;
    SetDamagedFileReporter([&](const std::string& m) { told.push_back(m); });
    fs::create_directories(folder_.User() + "8001/tradelog");
    std::ofstream(LogFile("8001", 20260107)) << "not a log";
    EXPECT_TRUE(OpenTradeLog("8001", 20260107));
    EXPECT_TRUE(flag_);
    EXPECT_TRUE(boxes_.empty());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("文件不是交易日志"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("20260107.qhl.damaged"), std::string::npos) << told[0];
    std::ifstream kept(LogFile("8001", 20260107) + ".damaged");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not a log");
    CloseTradeLog();
    SetDamagedFileReporter(nullptr);
    // A folder of that name.
    fs::create_directories(LogFile("8001", 20260108));
    EXPECT_FALSE(OpenTradeLog("8001", 20260108));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("无法打开或创建文件"), std::string::npos);
    // A name that would lead out of the user folder is no folder name.
    EXPECT_FALSE(OpenTradeLog("../outside", 20260107));
    EXPECT_FALSE(fs::exists(folder_.Root() + "/outside"));
    EXPECT_EQ(boxes_.size(), 2u);
}

} // namespace

#include "mainframe/FrameSeams.h"
#include "trading/connection/TradeInstall.h"

namespace {

TEST_F(TradeLogTest, TheProgramsSeamsWriteTheQuoteLinkRecords) {
    InstallTradingConnection();
    FrameSeams& s = GetFrameSeams();
    ASSERT_TRUE(s.tradeLog && s.onTradeEvent && s.traderLibraryBound && s.initTradePanel &&
                s.finalizeTrading);
    SetTradeLogStateListener([this](bool open) { flag_ = open; }); // the installed one follows the frame
    ASSERT_TRUE(OpenTradeLog("8001", 20260109));
    s.tradeLog("1|0|");
    s.tradeLog("1|1|");
    CloseTradeLog();
    std::vector<LogRecord> r = ReadLog(LogFile("8001", 20260109));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].code, 3072);
    EXPECT_EQ(r[0].text, "1|0|");
    EXPECT_EQ(r[1].text, "1|1|");
    s = FrameSeams{};
}

} // namespace

// The records of the login and of the arming of the automatic orders, in their order: the login opens with
// the quote link's record and marks the three automatic-order logs; arming writes the snapshots of the
// settings, the stops, the condition orders and the open-trigger orders, then marks the three logs again.
TEST_F(TradeLogTest, LoginAndArmingWriteTheirRecordsInOrder) {
    ASSERT_TRUE(OpenTradeLog("8001", 20260107));
    LogQuoteLinkAtLogin(true);
    LogQuoteLinkAtLogin(false);
    LogAutoOrderMarkers();
    ArmLocalAutoOrders(false);
    CloseTradeLog();
    std::vector<std::pair<int32_t, std::string>> got;
    for (const LogRecord& r : ReadLog(LogFile("8001", 20260107)))
        got.emplace_back(r.code, r.text);
    const std::vector<std::pair<int32_t, std::string>> want = {
        {TLOG_QUOTE_LINK, "1|1|"},     {TLOG_QUOTE_LINK, "1|0|"},       {TLOG_PENDING_ORDER, "3|"},
        {TLOG_STOP_ORDER, "3|"},       {TLOG_CONDITION_ORDER, "3|"},    {TLOG_SNAPSHOT_SETTINGS, ""},
        {TLOG_SNAPSHOT_STOPS, ""},     {TLOG_SNAPSHOT_CONDITIONS, ""},  {TLOG_SNAPSHOT_PENDING, ""},
        {TLOG_PENDING_ORDER, "4|"},    {TLOG_STOP_ORDER, "4|"},         {TLOG_CONDITION_ORDER, "4|"},
    };
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].first, want[i].first) << i;
        // The settings snapshot carries the settings; the empty lists write only their closing record.
        if (want[i].first != TLOG_SNAPSHOT_SETTINGS) {
            EXPECT_EQ(got[i].second, want[i].second) << i;
        }
    }
    EXPECT_NE(got[5].second.find('|'), std::string::npos);
}
