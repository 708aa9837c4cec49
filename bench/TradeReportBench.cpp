// 交易统计 as a new user meets it: logged in to trading on the demo account of the local trading server,
// the click on 交易统计 in the trading panel's navigation to the painted report window, and the click on
// 生成报告 to the painted report (no statement cached yet, every trading day of the range asked of the
// server, one after another).
// Run: bench_trade_report [--gtest_repeat=N]; every run prints one line of figures.
#include "../tests/e2e/E2eHarness.h"
#include "../tests/e2e/TradingSteps.h"
#include "ProgramSteps.h"

#include "mainframe/Mainform.h"
#include "trading/connection/Tojidlg.h"

#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>

#include <cstdio>

namespace {

using namespace e2e::trading;

using bench::Await;
using bench::BootMs;
using bench::StampFirstPaint;

// The demo account as shipped (one statement in the month), or with a fill on every weekday of the month
// before (a statement with trades and closings each day).
void ReportOfTheDemoAccount(bool month, bool fillEveryDay) {
    e2e::Session s({.chinaTime = kDaySession});
    if (fillEveryDay) {
        const std::string rb = FirstContract(s, "rb");
        std::string past;
        for (int day = 1; day <= 22; ++day)
            past += "Past" + std::to_string(day) + "=" + std::to_string(23 - day) + "," + rb + "," +
                    std::to_string(day % 2) + ",0,3500,1,093000\n";
        s.EditFile("bin/tradeserver.ini", [&](std::string t) { return AddToSection(t, "Account:demo", past); });
    }
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        auto* nav = Named<QTreeWidget>(d, "XPTreeView1");
        ASSERT_TRUE(nav);
        const QRect item = NavItemRect(d, nav, "交易统计");
        ASSERT_FALSE(item.isNull());
        auto* window = StampFirstPaint<TTongJiDlg>(d, [](TTongJiDlg* w) { return w->isVisible(); });
        const double navClick = BootMs();
        d.ClickLater(nav->viewport(), item.center());
        ASSERT_TRUE(Await(d, [&] { return window->at.load() > 0; })) << "the report window was never painted";
        TTongJiDlg* dlg = d.Ui([] { return TTongJiDlg::Current(); });
        ASSERT_TRUE(dlg);
        auto* button = d.Ui([&] { return dlg->findChild<QPushButton*>("XPButton1"); });
        if (month) {
            auto* radio = d.Ui([&] { return dlg->findChild<QWidget*>("XPRadioButton3"); });
            d.Click(radio);
        }
        auto* painted = StampFirstPaint<QTextBrowser>(d, [](QTextBrowser* b) {
            return b->toPlainText().contains(QStringLiteral("交易账户报告"));
        });
        const double click = BootMs();
        d.ClickLater(button);
        ASSERT_TRUE(Await(d, [&] { return painted->at.load() > 0; })) << "the report was never painted";
        std::printf("trade report (%s%s): click on 交易统计 to the painted window %.1f ms; click on 生成报告 to the "
                    "painted report %.1f ms\n",
                    month ? "最近一月" : "最近一周", fillEveryDay ? ", a fill every day" : "", window->at.load() - navClick, painted->at.load() - click);
        std::fflush(stdout);
        d.Key(dlg, Qt::Key_Escape);
        ASSERT_TRUE(d.WaitFor("the window closed", [] { return TTongJiDlg::Current() == nullptr; }));
    });
}

E2E_TEST(TradeReportBench, WeekOfTheDemoAccount) {
    ReportOfTheDemoAccount(false, false);
}

E2E_TEST(TradeReportBench, MonthOfTheDemoAccount) {
    ReportOfTheDemoAccount(true, false);
}

E2E_TEST(TradeReportBench, MonthWithAFillEveryDay) {
    ReportOfTheDemoAccount(true, true);
}

} // namespace
