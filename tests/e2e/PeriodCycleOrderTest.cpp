// 工具 → 周期设置 opens 周期循环次序, where the user orders and ticks the periods F8 steps through. With one
// period ticked, 确定 warns and the dialog stays open with nothing saved; with 日线, 月线 and 周线 ticked
// and 月线 moved above 周线, 确定 saves the order and F8 on a day chart steps 月线, 周线, 日线.
#include "ChartSteps.h"
#include "E2eHarness.h"

#include "chart/Cycleorderdlg.h"
#include "controls/Xpbutton.h"
#include "controls/Xpchecklistbox.h"
#include "foundation/Configure.h"
#include "foundation/UtilData.h"

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <string>

namespace {

using namespace e2e::chart;

QPushButton* Button(QWidget* dlg, const char* caption) {
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8(caption)) return b;
    return nullptr;
}

// Ticks exactly the periods named, in the dialog's list (UI thread).
void TickOnly(TCycleOrder* dlg, const std::vector<int>& codes) {
    QListWidget* l = dlg->XPCheckListBox1;
    for (int i = 0; i < l->count(); ++i) {
        const int code = l->item(i)->data(Qt::UserRole).toInt();
        const bool on = std::find(codes.begin(), codes.end(), code) != codes.end();
        l->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

std::string SavedOrder() {
    return ConfigureMgr::Instance()->GetString(CFG_SETTING, "Parameter", "CycleOrder", "");
}

} // namespace

E2E_TEST(PeriodCycleOrder, TheDialogWarnsBelowTwoPeriodsAndF8FollowsTheSavedOrder) {
    e2e::Session s({.chinaTime = 100500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        STKPTR picked{};
        TTechForm* v = OpenDayChartOfAFuturesRow(d, f, &picked);
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(d.Ui([&] { return int(v->attr.period); }), int(CYCLE_DAY));

        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "周期设置(&Y)"}));
        TCycleOrder* dlg = nullptr;
        ASSERT_TRUE(d.WaitFor("周期循环次序", [&] {
            return (dlg = dynamic_cast<TCycleOrder*>(QApplication::activeModalWidget())) != nullptr;
        }));
        EXPECT_EQ(d.Ui([&] { return dlg->windowTitle(); }), QString::fromUtf8("周期循环次序"));
        // The program's own flat controls, as in its other dialogs.
        EXPECT_TRUE(d.Ui([&] {
            bool flat = dynamic_cast<controls::TXPCheckListBox*>(dlg->XPCheckListBox1) != nullptr;
            for (const char* caption : {"上移", "下移", "确定", "取消"})
                flat = flat && dynamic_cast<controls::TXPButton*>(Button(dlg, caption)) != nullptr;
            return flat;
        }));
        const std::string before = d.Ui([] { return SavedOrder(); });

        // One period ticked: the warning, and the dialog stays with nothing saved.
        d.Ui([&] {
            TickOnly(dlg, {CYCLE_DAY});
            return 0;
        });
        d.ClickLater(d.Ui([&] { return Button(dlg, "确定"); }));
        QMessageBox* box = nullptr;
        ASSERT_TRUE(d.WaitFor("the warning", [&] {
            return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr;
        }));
        EXPECT_EQ(d.Ui([&] { return box->text().trimmed(); }),
                  QString::fromUtf8("请至少勾选 2 种周期，以实现周期的循环。"));
        d.Ui([&] {
            box->accept();
            return 0;
        });
        ASSERT_TRUE(d.WaitFor("the dialog again", [&] { return QApplication::activeModalWidget() == dlg; }));
        EXPECT_EQ(d.Ui([] { return SavedOrder(); }), before) << "nothing saved";

        // 日线, 周线, 月线 ticked, 月线 moved above 周线: saved, and F8 follows that order.
        d.Ui([&] {
            TickOnly(dlg, {CYCLE_DAY, CYCLE_WEEK, CYCLE_MONTH});
            QListWidget* l = dlg->XPCheckListBox1;
            l->clearSelection();
            for (int i = 0; i < l->count(); ++i)
                if (l->item(i)->data(Qt::UserRole).toInt() == CYCLE_MONTH) l->item(i)->setSelected(true);
            return 0;
        });
        d.Click(d.Ui([&] { return Button(dlg, "上移"); }));
        d.ClickLater(d.Ui([&] { return Button(dlg, "确定"); }));
        ASSERT_TRUE(
            d.WaitFor("the dialog closed", [&] { return QApplication::activeModalWidget() == nullptr; }));
        EXPECT_NE(d.Ui([] { return SavedOrder(); }), before);

        for (int expected : {CYCLE_MONTH, CYCLE_WEEK, CYCLE_DAY}) {
            d.Key(v, Qt::Key_F8);
            EXPECT_TRUE(d.WaitFor("F8 to the next ticked period", [&] { return v->attr.period == expected; }))
                << "expected period " << expected << ", the chart shows " << int(v->attr.period);
        }
    });
}
