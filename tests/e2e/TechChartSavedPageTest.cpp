// A K-line pane is saved and restored with its page: a contract's day chart turned to five-minute bars is
// saved with 保存页面 as a page of the user's, the program left with 退出系统; at the next start the page
// comes back with the chart of the same contract, the same period and the same indicator panes, its bars
// loaded.
#include "ChartSteps.h"
#include "E2eHarness.h"

#include "chart/Techfm.h"
#include "controls/Xpbutton.h"
#include "controls/Xpedit.h"
#include "formula/Qzindex.h"
#include "mainframe/Mainform.h"
#include "views/Mvmain.h"
#include "views/Pagemanager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <string>

namespace {

using namespace e2e::chart;

constexpr const char* kSavedChart = "e2e-saved-chart.txt";

// "code period pane names" of a chart (UI thread).
std::string ChartState(TTechForm* v) {
    std::string s = v->securityInfo ? std::string(v->securityInfo->code) : std::string("?");
    s += " " + std::to_string(v->attr.period);
    for (int i = 0; i < v->PaneCount(); ++i)
        s += std::string(" ") + (v->Chain(i) ? v->Chain(i)->name : "-");
    return s;
}

} // namespace

E2E_TEST_RUNS(TechChart, APageWithAKLinePaneComesBackWithItsContractPeriodAndPanes, 2) {
    e2e::Session s({.chinaTime = 100500});
    s.StartServers();
    const bool first = e2e::RunNumber() == 0;
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        if (!first) {
            const std::string saved = s.ReadFile(kSavedChart);
            ASSERT_FALSE(saved.empty());
            TTechForm* v = nullptr;
            EXPECT_TRUE(d.WaitFor("the saved chart with its bars", [&] {
                v = TechPane(d);
                return v && v->ready && v->barCount > 20 && ChartState(v) == saved;
            })) << "saved " << saved << ", shown " << d.Ui([&] {
                TTechForm* t = TechPane(d);
                return t ? ChartState(t) : std::string("no chart");
            });
            d.SaveShot(f, "tech_saved_page_second_start");
            return;
        }
        STKPTR picked{};
        TTechForm* v = OpenDayChartOfAFuturesRow(d, f, &picked);
        ASSERT_NE(v, nullptr);
        PressPeriod(d, f, "Cycle8");
        ASSERT_TRUE(d.WaitFor("five-minute bars", [&] { return v->attr.period == CYCLE_MIN5 && v->barCount > 20; }));
        const std::string state = d.Ui([&] { return ChartState(v); });
        ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "保存页面(&S)"}));
        TPageMngr* form = nullptr;
        ASSERT_TRUE(d.WaitFor("the save form", [&] { return (form = d.Find<TPageMngr>()) != nullptr; }));
        d.Ui([&] {
            form->Edit1->setText(QString::fromUtf8("五分钟图"));
            return 0;
        });
        d.ClickLater(form->Button1);
        ASSERT_TRUE(d.WaitFor("the user's page written", [&] {
            return f->PageContainer->pagePath != "..\\cfg\\qzpage0.qpg" && QApplication::activeModalWidget() == nullptr;
        })) << d.Ui([&] { return f->PageContainer->pagePath; });
        s.WriteFile(kSavedChart, state);
        d.SaveShot(f, "tech_saved_page_first_start");
        ASSERT_TRUE(d.ChooseMenuItem(f, {"系统", "退出系统"}));
        QMessageBox* box = nullptr;
        ASSERT_TRUE(d.WaitFor("the question", [&] {
            return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr;
        }));
        QWidget* yes = d.Ui([&]() -> QWidget* {
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::YesRole) return b;
            return nullptr;
        });
        ASSERT_NE(yes, nullptr);
        d.ClickLater(yes);
        for (int i = 0; i < 600 && e2e::ProgramAlive(); ++i)
            d.Sleep(100);
        EXPECT_FALSE(e2e::ProgramAlive()) << "the program did not end after 退出系统";
    });
}
