// 交易统计 as a new user meets it: logged in to trading on the demo account of the local trading server,
// the click on 交易统计 in the trading panel's navigation to the painted report window, and the click on
// 生成报告 to the painted report (no statement cached yet, every trading day of the range asked of the
// server, one after another).
// Run: bench_trade_report [--gtest_repeat=N]; every run prints one line of figures.
#include "../tests/e2e/E2eHarness.h"
#include "../tests/e2e/TradingSteps.h"

#include "mainframe/Mainform.h"
#include "trading/connection/Tojidlg.h"

#include <QApplication>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <cstdio>
#include <ctime>

#include <unistd.h>

namespace {

using namespace e2e::trading;

double BootMs() {
    timespec t{};
    clock_gettime(CLOCK_BOOTTIME, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Polls cond on the UI thread until it holds (a tight loop: the figure is the time it first holds).
bool Await(e2e::Driver& d, const std::function<bool()>& cond, double timeoutMs = 60000) {
    const double until = BootMs() + timeoutMs;
    while (!d.Ui(cond)) {
        if (BootMs() > until) return false;
        usleep(500);
    }
    return true;
}

// Stamps the end of the first paint of a widget of class W for which shows(w) holds when it begins.
template <class W> class FirstPaintWhen : public QObject {
public:
    explicit FirstPaintWhen(std::function<bool(W*)> shows) : shows_(std::move(shows)) {}
    std::atomic<double> at{0};

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() != QEvent::Paint || at.load() > 0 || armed_) return false;
        for (QObject* o = obj; o; o = o->parent())
            if (auto* w = dynamic_cast<W*>(o)) {
                if (!shows_(w)) return false;
                armed_ = true;
                QTimer::singleShot(0, this, [this] { at = BootMs(); });
                return false;
            }
        return false;
    }

private:
    std::function<bool(W*)> shows_;
    bool armed_ = false;
};

template <class W> FirstPaintWhen<W>* StampFirstPaint(e2e::Driver& d, std::function<bool(W*)> shows) {
    return d.Ui([&] {
        auto* f = new FirstPaintWhen<W>(std::move(shows));
        f->setParent(qApp);
        qApp->installEventFilter(f);
        return f;
    });
}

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
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        ASSERT_TRUE(ShowTradingPanel(d, frame));
        TypeLogin(d, "demo", "demo123");
        ASSERT_TRUE(PassTextPages(d, nullptr));
        auto* nav = Named<QTreeWidget>(d, "XPTreeView1");
        ASSERT_TRUE(nav);
        const QRect item = d.Ui([&] {
            for (int i = 0; i < nav->topLevelItemCount(); ++i)
                if (nav->topLevelItem(i)->text(0) == QStringLiteral("交易统计"))
                    return nav->visualItemRect(nav->topLevelItem(i));
            return QRect();
        });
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
