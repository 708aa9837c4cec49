// The K-line chart's own context menu as a user meets it: every item is there (the view base's items
// included, the 技术分析 submenu with the library's groups), and each one acts: a dialog it opens comes up
// (and is closed again with Esc), a choice it makes shows on the chart. The pane-count items give new panes
// their places' default indicators and make the last pane active when the main pane was.
#include "ChartMenuSteps.h"
#include "ChartSteps.h"
#include "E2eHarness.h"

#include "chart/Techfm.h"
#include "chart/lines/Linetool.h"
#include "formula/IndexLibrary.h"
#include "formula/Qzindex.h"
#include "mainframe/Mainform.h"
#include "platform/Text.h"
#include "quotelist/Selstock.h"

#include <QAbstractButton>
#include <QScreen>
#include <QScreen>
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>

#include <cstdio>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace e2e::chart;

// What the test does after choosing an item: wait for the change on the chart, or for a modal window
// (closed again with Esc).
struct MenuRow {
    std::vector<std::string> path;
    const char* acted;           // what shows that the item acted
    std::function<bool()> check; // on the UI thread; null: a modal window comes up
};

bool LineToolBoxShown() {
    for (QWidget* w : QApplication::allWidgets())
        if (dynamic_cast<TLineToolBox*>(w) && w->isVisible()) return true;
    return false;
}

// Closes the modal windows up (a message box with its button, a dialog with Esc); what each said goes to
// the log.
void CloseModals(e2e::Driver& d) {
    for (int k = 0; k < 4; ++k) {
        QWidget* modal = d.Ui([] { return QApplication::activeModalWidget(); });
        if (!modal) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            std::printf("e2e: closing the box %s\n", d.Ui([&] { return box->text().toStdString(); }).c_str());
            QAbstractButton* b = d.Ui([&] { return box->buttons().isEmpty() ? nullptr : box->buttons().front(); });
            if (b) d.ClickLater(b);
        } else {
            d.Key(modal, Qt::Key_Escape);
        }
        d.WaitFor("the modal window closed", [&] { return QApplication::activeModalWidget() != modal; });
    }
}

bool HasPane(TTechForm* v, int pane, const char* name) {
    return v->PaneCount() > pane && v->Chain(pane) && std::string(v->Chain(pane)->name) == name;
}

} // namespace

E2E_TEST(TechChart, TheChartsMenuHoldsEveryItemAndEachActs) {
    e2e::Session s({.chinaTime = 100500, .scriptTimeoutMs = 260000});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        STKPTR picked{};
        TTechForm* v = OpenDayChartOfAFuturesRow(d, f, &picked);
        ASSERT_NE(v, nullptr);
        const plat::Rect main = d.Ui([&] { return v->PaneGeometries()[0].plot; });
        const QPoint at((main.left + main.right) / 2, (main.top + main.bottom) / 2);

        // Every item of the menu, and every group of the library in 技术分析.
        QMenu* menu = OpenTechMenu(d, v, at);
        ASSERT_NE(menu, nullptr);
        d.SaveShot(menu, "tech_menu");
        const std::vector<std::string> top = d.Ui([&] { return MenuCaptions(menu); });
        const std::vector<std::string> analysis = d.Ui([&] { return MenuCaptions(MenuItemOf(menu, "Nanaly")->menu()); });
        const std::vector<std::string> layouts = d.Ui([&] { return MenuCaptions(MenuItemOf(menu, "N6")->menu()); });
        d.Ui([&] {
            menu->close();
            return 0;
        });
        auto holds = [](const std::vector<std::string>& items, const std::string& start) {
            for (const std::string& i : items)
                if (i.rfind(start, 0) == 0) return true;
            return false;
        };
        for (const char* item : {"后退", "变换画面", "成交报表", "变更商品", "加入自选", "加入预警", "商品叠加",
                                 "套利分析", "区间统计", "画线工具", "技术分析", "主图坐标", "坐标反转", "变换周期",
                                 "除权状态", "视图组合", "信息窗口", "大单提取", "联动", "打印", "属性"})
            EXPECT_TRUE(holds(top, item)) << item << " in the chart's menu";
        for (const char* item : {"指标参数", "参考线", "指标管理"})
            EXPECT_TRUE(holds(analysis, item)) << item << " in 技术分析";
        const std::vector<std::string> groups = d.Ui([] {
            std::vector<std::string> g;
            for (CQzIndexGroup* k = IndexLibrary.firstGroup; k; k = k->next)
                g.push_back(plat::GbkToUtf8(k->name));
            return g;
        });
        ASSERT_FALSE(groups.empty());
        for (const std::string& g : groups)
            EXPECT_TRUE(holds(analysis, g)) << "the library's group " << g << " in 技术分析";
        EXPECT_EQ(layouts.size(), 6u);

        auto modalGone = [] { return QApplication::activeModalWidget() == nullptr; };
        const std::vector<MenuRow> rows = {
            {{"成交报表"}, "the bar table", [&] { return v->BarTableShown(); }},
            {{"变更商品"}, "the security picker", nullptr},
            {{"加入预警"}, "the alarm dialog", nullptr},
            {{"区间统计"}, "the statistics", nullptr},
            {{"套利分析"}, "the arbitrage picker", nullptr},
            {{"画线工具"}, "the line tool box shown", [&] { return LineToolBoxShown(); }},
            {{"画线工具"}, "the line tool box hidden", [&] { return !LineToolBoxShown(); }},
            {{"技术分析", "指标参数"}, "the note that no indicator is selected", nullptr},
            {{"技术分析", "参考线"}, "the reference-line dialog", nullptr},
            {{"技术分析", "指标管理"}, "the indicator manager", nullptr},
            {{"技术分析", "超买超卖", "RSI"}, "RSI in the active sub-chart",
             [&] { return HasPane(v, v->activePane, "RSI"); }},
            {{"主图坐标", "百分比坐标"}, "the percentage scale", [&] { return v->axisMode == 1; }},
            {{"主图坐标", "数值坐标"}, "the value scale", [&] { return v->axisMode == 0; }},
            {{"坐标反转", "启用"}, "the axis upside down", [&] { return v->flipAxis; }},
            {{"坐标反转", "启用"}, "the axis upright", [&] { return !v->flipAxis; }},
            {{"坐标反转", "反转副图"}, "sub-charts not inverted", [&] { return !TTechForm::ReverseSub; }},
            {{"坐标反转", "反转副图"}, "sub-charts inverted", [&] { return TTechForm::ReverseSub; }},
            {{"变换周期", "周线"}, "week bars", [&] { return v->attr.period == CYCLE_WEEK && v->barCount > 0; }},
            {{"变换周期", "日线"}, "day bars", [&] { return v->attr.period == CYCLE_DAY && v->barCount > 0; }},
            {{"除权状态", "前复权"}, "forward adjustment", [&] { return v->adjustMode == 1; }},
            {{"除权状态", "不除权"}, "no adjustment", [&] { return v->adjustMode == 0; }},
            {{"视图组合", "一图组合"}, "one pane, the main pane active",
             [&] { return v->PaneCount() == 1 && v->activePane == 0; }},
            {{"视图组合", "四图组合"}, "four panes with VOL, MACD and AMOUNT, the last active",
             [&] { return v->PaneCount() == 4 && HasPane(v, 1, "VOL") && HasPane(v, 2, "MACD") &&
                          HasPane(v, 3, "AMOUNT") && v->activePane == 3; }},
            {{"视图组合", "六图组合"}, "six panes with RSI and DMA, the active pane kept",
             [&] { return v->PaneCount() == 6 && HasPane(v, 4, "RSI") && HasPane(v, 5, "DMA") && v->activePane == 3; }},
            {{"视图组合", "三图组合"}, "three panes, the last active",
             [&] { return v->PaneCount() == 3 && v->activePane == 2; }},
            {{"联动"}, "linked", [&] { return v->linked != 0; }},
            {{"联动"}, "not linked", [&] { return v->linked == 0; }},
            {{"属性"}, "the display options", nullptr},
            {{"商品叠加"}, "the overlay picker", nullptr},
        };
        for (const MenuRow& row : rows) {
            SCOPED_TRACE(row.path.back());
            ASSERT_TRUE(ChooseTechMenuItem(d, v, at, row.path));
            if (row.check) {
                EXPECT_TRUE(d.WaitFor(row.acted, row.check));
                if (row.path.front() == "成交报表") {
                    d.Key(v->DrawGrid1, Qt::Key_Escape);
                    EXPECT_TRUE(d.WaitFor("the chart again", [&] { return !v->BarTableShown(); }));
                }
                continue;
            }
            QWidget* modal = nullptr;
            EXPECT_TRUE(d.WaitFor(row.acted, [&] { return (modal = QApplication::activeModalWidget()) != nullptr; }));
            if (!modal) continue;
            d.SaveShot(modal, "tech_menu_" + std::to_string(&row - rows.data()));
            CloseModals(d);
            EXPECT_TRUE(d.WaitFor("closed again", modalGone));
        }

        // 信息窗口 and 大单提取 (which works on the information panel's tick list).
        const bool panel = d.Ui([&] { return v->Panel1->isVisibleTo(v); });
        ASSERT_TRUE(ChooseTechMenuItem(d, v, at, {"信息窗口"}));
        ASSERT_TRUE(d.WaitFor("the information panel toggled", [&] { return v->Panel1->isVisibleTo(v) != panel; }));
        if (panel) {
            ASSERT_TRUE(ChooseTechMenuItem(d, v, at, {"信息窗口"}));
            ASSERT_TRUE(d.WaitFor("the information panel back", [&] { return v->Panel1->isVisibleTo(v); }));
        }
        ASSERT_TRUE(ChooseTechMenuItem(d, v, at, {"大单提取"}));
        QWidget* big = nullptr;
        EXPECT_TRUE(d.WaitFor("the big-order filter", [&] { return (big = QApplication::activeModalWidget()) != nullptr; }));
        if (big) {
            CloseModals(d);
            EXPECT_TRUE(d.WaitFor("closed again", modalGone));
        }

        // 加入自选: the user's first block gets the contract.
        menu = OpenTechMenu(d, v, at);
        ASSERT_NE(menu, nullptr);
        const std::vector<std::string> blocks = d.Ui([&] { return MenuCaptions(MenuItemOf(menu, "AddBk")->menu()); });
        d.Ui([&] {
            menu->close();
            return 0;
        });
        if (!blocks.empty()) {
            ASSERT_TRUE(ChooseTechMenuItem(d, v, at, {"加入自选", blocks.front()}));
            d.Sleep(300);
        }

        // 变换画面 > 分时图: the contract's intraday chart; 日线 brings the K-line chart back; 后退 leaves it.
        ASSERT_TRUE(ChooseTechMenuItem(d, v, at, {"变换画面", "分时图"}));
        ASSERT_TRUE(d.WaitFor("the intraday chart", [&] {
            for (TMultiViewChild* p : d.Panes())
                if (p->isVisible() && p->attr.viewType == VIEW_TYPE_TREND) return true;
            return false;
        }));
        PressPeriod(d, f, "Cycle1");
        ASSERT_TRUE(d.WaitFor("the K-line chart again", [&] {
            v = TechPane(d);
            return v && v->ready && v->barCount > 20;
        }));
        ASSERT_TRUE(ChooseTechMenuItem(d, v, at, {"后退"}));
        EXPECT_TRUE(d.WaitFor("the chart left", [&] { return TechPane(d) == nullptr; }));
    });
}

// The line tool box belongs to the K-line chart: shown with 画线工具 over a chart, it goes when the pane
// shows another view, and what it covered is drawn again (the screen shows the new view there, not the
// box); back on a K-line chart with the button still down, it is shown again.
E2E_TEST(TechChart, TheLineToolBoxLeavesWithTheChartAndLeavesNothingBehind) {
    e2e::Session s({.chinaTime = 100500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        STKPTR picked{};
        TTechForm* v = OpenDayChartOfAFuturesRow(d, f, &picked);
        ASSERT_NE(v, nullptr);
        const plat::Rect main = d.Ui([&] { return v->PaneGeometries()[0].plot; });
        const QPoint at((main.left + main.right) / 2, (main.top + main.bottom) / 2);
        ASSERT_TRUE(ChooseTechMenuItem(d, v, at, {"画线工具"}));
        ASSERT_TRUE(d.WaitFor("the line tool box", [] { return LineToolBoxShown(); }));
        const QRect box = d.Ui([&] {
            for (QWidget* w : QApplication::allWidgets())
                if (dynamic_cast<TLineToolBox*>(w) && w->isVisible()) return QRect(w->mapTo(f, QPoint(0, 0)), w->size());
            return QRect();
        });
        ASSERT_FALSE(box.isEmpty());
        ASSERT_TRUE(ChooseTechMenuItem(d, v, at, {"变换画面", "分时图"}));
        TMultiViewChild* trend = nullptr;
        ASSERT_TRUE(d.WaitFor("the intraday chart", [&] {
            for (TMultiViewChild* p : d.Panes())
                if (p->isVisible() && p->attr.viewType == VIEW_TYPE_TREND) trend = p;
            return trend != nullptr;
        }));
        ASSERT_TRUE(d.WaitFor("the box gone with the chart", [] { return !LineToolBoxShown(); }));
        d.Sleep(500);
        // What the screen shows where the box was is what the frame draws there now.
        const std::pair<QImage, QImage> shots = d.Ui([&] {
            QImage screen = f->screen()->grabWindow(f->winId()).toImage().convertToFormat(QImage::Format_RGB32);
            QImage drawn = f->grab().toImage().convertToFormat(QImage::Format_RGB32);
            return std::pair(screen, drawn);
        });
        const QImage& screen = shots.first;
        const QImage& drawn = shots.second;
        ASSERT_FALSE(screen.isNull());
        const QRect r =
            box.intersected(QRect(QPoint(0, 0), drawn.size())).intersected(QRect(QPoint(0, 0), screen.size()));
        int differ = 0, all = 0;
        for (int y = r.top(); y <= r.bottom(); y += 2)
            for (int x = r.left(); x <= r.right(); x += 2, ++all)
                differ += screen.pixel(x, y) != drawn.pixel(x, y);
        screen.copy(r).save(QString::fromStdString(e2e::ShotsFolder() + "/tech_linebox_left_screen.png"));
        EXPECT_LT(differ, all / 50) << differ << " of " << all << " pixels where the box was still differ";
        d.SaveShot(f, "tech_linebox_left");
        // Back on the K-line chart the box comes back with it.
        PressPeriod(d, f, "Cycle1");
        ASSERT_TRUE(d.WaitFor("the K-line chart again", [&] { return TechPane(d) != nullptr; }));
        EXPECT_TRUE(d.WaitFor("the box back with the chart", [] { return LineToolBoxShown(); }));
    });
}
