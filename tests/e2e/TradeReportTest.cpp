// The trade and account report as a user meets it: logged in to trading, 交易统计 opens 交易及账户报告,
// 生成报告 asks the server's statements of the last week (three of its days with trades, in the server's
// layout), and the report's tables and summary agree with those statements; the page is written to
// toji.html with the same figures; a second report takes every day from the account's statement cache. A
// week without a statement still names the account in the report's header.
#include "E2eHarness.h"
#include "TradeServerProbe.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"
#include "platform/SysTime.h"
#include "platform/Text.h"
#include "trading/connection/Tojidlg.h"
#include "trading/connection/TradeReport.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace e2e::trading;

void LogInToTrading(e2e::Driver& d, TMFrame* frame) {
    ASSERT_TRUE(ShowTradingPanel(d, frame));
    TypeLogin(d, "demo", "demo123");
    ASSERT_TRUE(PassTextPages(d, nullptr)) << d.Ui([&] { return TradeView().Text(TradeCtl::Label10); });
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Logged in to quotes and trading, 交易统计 in the navigation opens the report window over the frame; null
// (with a failure) when it does not open.
TTongJiDlg* OpenTheReport(e2e::Driver& d) {
    d.Login("demo", "demo123");
    TMFrame* frame = d.WaitForFrame();
    if (!frame) return nullptr;
    LogInToTrading(d, frame);
    if (::testing::Test::HasFatalFailure()) return nullptr;
    auto* nav = Named<QTreeWidget>(d, "XPTreeView1");
    const QRect item = nav ? NavItemRect(d, nav, "交易统计") : QRect();
    EXPECT_FALSE(item.isNull());
    if (item.isNull()) return nullptr;
    d.ClickLater(nav->viewport(), item.center());
    TTongJiDlg* dlg = nullptr;
    EXPECT_TRUE(d.WaitFor("the report window", [&] { return (dlg = TTongJiDlg::Current()) != nullptr; }));
    return dlg;
}

// 生成报告 clicked, and the report shown; false (with a failure) when it is not.
bool MakeTheReport(e2e::Driver& d, TTongJiDlg* dlg) {
    auto* button = d.Ui([&] { return dlg->findChild<QPushButton*>("XPButton1"); });
    auto* browser = d.Ui([&] { return dlg->findChild<QTextBrowser*>("CppWebBrowser1"); });
    if (!button || !browser) {
        ADD_FAILURE() << "no 生成报告 or no browser";
        return false;
    }
    d.Click(button);
    return d.WaitFor(
        "the report shown",
        [&] { return !dlg->Busy() && browser->toPlainText().contains(QStringLiteral("交易账户报告")); }, 120000);
}

int CountFiles(const std::string& folder) {
    std::error_code ec;
    int n = 0;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

} // namespace

E2E_TEST(TradeReport, WeekReportFromTheServersStatementsAndFromTheCache) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 300000});
    const std::string rb = FirstContract(s, "rb");
    ASSERT_FALSE(rb.empty());
    // Three past days with trades: 3 lots bought three weekdays back, one closed on each of the next two.
    s.EditFile("bin/tradeserver.ini", [&](std::string t) {
        return AddToSection(t, "Account:demo",
                            "Past1=3," + rb + ",0,0,3500,3,093000\nPast2=2," + rb +
                                ",1,1,3550,1,100000\nPast3=1," + rb + ",1,1,3580,1,140000\n");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        // 交易统计 in the navigation opens the report window over the frame.
        TTongJiDlg* dlg = OpenTheReport(d);
        ASSERT_TRUE(dlg);
        e2e::TradeServerProbe probe;
        ASSERT_TRUE(probe.Login(s.Trade().Port(), "demo", "demo123"));
        EXPECT_EQ(d.Ui([&] { return dlg->windowTitle().toStdString(); }), "交易及账户报告");
        auto* button = d.Ui([&] { return dlg->findChild<QPushButton*>("XPButton1"); });
        auto* browser = d.Ui([&] { return dlg->findChild<QTextBrowser*>("CppWebBrowser1"); });
        // 从 … 到 stand at the last thirty days up to the program's today.
        EXPECT_EQ(d.Ui([&] {
            const plat::SystemTime t = plat::GetLocalTime();
            const QDate today(t.wYear, t.wMonth, t.wDay);
            return dlg->findChild<QDateEdit*>("DateTimePicker1")->date() == today.addDays(-30) &&
                   dlg->findChild<QDateEdit*>("DateTimePicker2")->date() == today;
        }),
                  true)
            << d.Ui([&] {
                   return dlg->findChild<QDateEdit*>("DateTimePicker1")->date().toString().toStdString() +
                          " .. " +
                          dlg->findChild<QDateEdit*>("DateTimePicker2")->date().toString().toStdString();
               });

        // The report's lists are emptied once the page is written: the page's figures are checked
        // against the statements the server gives for the same days.
        ASSERT_TRUE(MakeTheReport(d, dlg)) << d.Ui([&] { return button->text().toStdString(); });
        d.SaveShot(dlg, "trade_report_week");

        // The server's statements of the week, read by the same readers: the expected figures.
        TradeReportData expect;
        int kind = 0;
        {
            const std::string ini = s.ReadFile("bin/tradeserver.ini");
            const size_t at = ini.find("Kind=");
            if (at != std::string::npos) kind = std::atoi(ini.c_str() + at + 5);
        }
        std::vector<std::string> days;
        const std::string folder = s.Path("user/demo/settle");
        for (auto& e : std::filesystem::directory_iterator(folder))
            days.push_back(e.path().filename().string());
        std::sort(days.begin(), days.end());
        ASSERT_GE(days.size(), 3u);
        for (const std::string& day : days) {
            const std::string text = probe.Statement(day);
            ASSERT_FALSE(text.empty()) << day;
            ParseStatement(kind, text, expect);
        }
        ASSERT_EQ(expect.ChengJiaoJiLu.size(), 3u);
        ASSERT_EQ(expect.PingCangMingXi.size(), 2u);

        const std::string html = d.Ui([&] { return dlg->PagePath(); });
        ASSERT_FALSE(html.empty());
        const std::string page = plat::GbkToUtf8(ReadAll(html));
        const std::string shown = d.Ui([&] { return browser->toPlainText().toStdString(); });
        SortClosings(expect);
        BuildCloseStatistics(kind, expect);
        SumMarkToMarket(expect);
        ReportPageInfo info;
        info.account = expect.Account;
        info.holder = expect.HolderName;
        info.chartImage = "images/Report_05.bmp";
        info.kind = kind;
        const std::string expectedPage = plat::GbkToUtf8(BuildReportPage(info, expect));
        // The same tables, row for row, apart from the range in the head.
        auto body = [](const std::string& p) {
            const size_t at = p.find("账户概要");
            return at == std::string::npos ? std::string() : p.substr(at);
        };
        EXPECT_EQ(body(page), body(expectedPage));
        for (const char* section : {"交易统计", "期末持仓", "转让记录", "盯市盈亏汇总"})
            EXPECT_NE(shown.find(section), std::string::npos) << section;
        EXPECT_NE(shown.find(rb), std::string::npos);
        EXPECT_NE(page.find("账号: demo"), std::string::npos);
        EXPECT_NE(page.find("姓名: 演示客户"), std::string::npos);
        EXPECT_TRUE(
            std::filesystem::exists(std::filesystem::path(html).parent_path() / "images/Report_05.bmp"));

        // Every statement day is cached; a second report takes them all from the cache, at once.
        const int cached = CountFiles(folder);
        std::filesystem::remove(html);
        d.Click(button);
        ASSERT_TRUE(d.WaitFor(
            "the second report", [&] { return !dlg->Busy() && std::filesystem::exists(html); }, 60000));
        EXPECT_EQ(body(plat::GbkToUtf8(ReadAll(html))), body(page));
        EXPECT_EQ(CountFiles(folder), cached);

        d.Key(dlg, Qt::Key_Escape);
        ASSERT_TRUE(d.WaitFor("the window closed", [] { return TTongJiDlg::Current() == nullptr; }));
    });
}

// A week without a statement (in the night session the local server has none of the week's days): the
// report still names the account in its header (账号 and 姓名 of the account logged in).
E2E_TEST(TradeReport, AWeekWithoutStatementsNamesTheAccountLoggedIn) {
    e2e::Session s({.chinaTime = 220000, .scriptTimeoutMs = 200000});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TTongJiDlg* dlg = OpenTheReport(d);
        ASSERT_TRUE(dlg);
        ASSERT_TRUE(MakeTheReport(d, dlg));
        auto* browser = d.Ui([&] { return dlg->findChild<QTextBrowser*>("CppWebBrowser1"); });
        d.SaveShot(dlg, "trade_report_without_statements");
        const std::string shown = d.Ui([&] { return browser->toPlainText().toStdString(); });
        EXPECT_NE(shown.find("账号: demo"), std::string::npos) << shown.substr(0, 400);
        EXPECT_NE(shown.find("姓名: 演示客户"), std::string::npos) << shown.substr(0, 400);
        const std::string page = plat::GbkToUtf8(ReadAll(d.Ui([&] { return dlg->PagePath(); })));
        EXPECT_NE(page.find("账号: demo<br/>"), std::string::npos);
        EXPECT_NE(page.find("姓名: 演示客户</td>"), std::string::npos);
        d.Key(dlg, Qt::Key_Escape);
        ASSERT_TRUE(d.WaitFor("the window closed", [] { return TTongJiDlg::Current() == nullptr; }));
    });
}

// A statement of the cache that is damaged (it no longer unpacks): the next report moves it aside, tells
// the user which file it was and where it went (full paths), asks the server for that day again and caches
// it anew, so that the report is the one before the damage and names no day unread.
E2E_TEST(TradeReport, ADamagedStatementOfTheCacheIsMovedAsideAndAskedForAgain) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 300000});
    const std::string rb = FirstContract(s, "rb");
    ASSERT_FALSE(rb.empty());
    s.EditFile("bin/tradeserver.ini", [&](std::string t) {
        return AddToSection(t, "Account:demo", "Past1=3," + rb + ",0,0,3500,3,093000\n");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TTongJiDlg* dlg = OpenTheReport(d);
        ASSERT_TRUE(dlg);
        ASSERT_TRUE(MakeTheReport(d, dlg));
        const std::string html = d.Ui([&] { return dlg->PagePath(); });
        const std::string first = plat::GbkToUtf8(ReadAll(html));
        std::vector<std::string> days;
        for (auto& e : std::filesystem::directory_iterator(s.Path("user/demo/settle")))
            days.push_back(e.path().filename().string());
        std::sort(days.begin(), days.end());
        ASSERT_FALSE(days.empty());
        const std::string day = days.front(), file = "user/demo/settle/" + day;
        const std::string cached = s.ReadFile(file), damaged("\x10\0\0\0not a zlib stream", 22);
        s.WriteFile(file, damaged);
        auto* note = d.Ui([&] { return dlg->findChild<QLabel*>("LabelNote"); });
        ASSERT_TRUE(note);
        std::filesystem::remove(html);
        d.Click(d.Ui([&] { return dlg->findChild<QPushButton*>("XPButton1"); }));
        const std::string told = AnswerBox(d);
        const std::string full = (std::filesystem::canonical(s.Folder()) / file).string();
        EXPECT_EQ(told,
                  "文件 " + full + " 已损坏，该日的结算单将重新查询，原文件已移至 " + full + ".damaged。");
        ASSERT_TRUE(d.WaitFor(
            "the report again", [&] { return !dlg->Busy() && std::filesystem::exists(html); }, 120000));
        EXPECT_FALSE(d.Ui([&] { return note->isVisible(); }))
            << d.Ui([&] { return note->text().toStdString(); });
        auto body = [](const std::string& p) {
            const size_t at = p.find("账户概要");
            return at == std::string::npos ? std::string() : p.substr(at);
        };
        EXPECT_EQ(body(plat::GbkToUtf8(ReadAll(html))), body(first));
        EXPECT_EQ(s.ReadFile(file), cached) << "the day cached anew";
        EXPECT_EQ(s.ReadFile(file + ".damaged"), damaged);
        d.SaveShot(dlg, "trade_report_damaged_statement");
        d.Key(dlg, Qt::Key_Escape);
        ASSERT_TRUE(d.WaitFor("the window closed", [] { return TTongJiDlg::Current() == nullptr; }));
    });
}
