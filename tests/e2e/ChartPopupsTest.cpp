// A K-line chart's pop-ups as a user works them with the mouse and the keys: the period pop-up of the pane's
// command box follows the pointer (the item under it lit) and takes a click; a right-click menu closed with
// the pointer off the chart leaves no crosshair labels behind; the security picker of 商品叠加 (Ctrl+O) and
// 套利分析 (Ctrl+A) on a contract's chart shows a block of that contract with the block's first member picked. The mouse
// here goes through the window system's way (a press on a window at a point), as a user's does.
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "chart/Techfm.h"
#include "mainframe/Mainform.h"
#include "platform/Window.h"
#include "marketdata/BlockGroup.h"
#include "quotelist/BlockTree.h"
#include "quotelist/Selstock.h"
#include "views/Mvcmdbox.h"
#include "views/PaneInterface.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <string>

namespace {

using namespace e2e::chart;

// The point of a widget in its window, and the window.
QWindow* WindowOf(QWidget* w) {
    return w->window()->windowHandle();
}
QPoint InWindow(QWidget* w, QPoint at) {
    return WindowOf(w)->mapFromGlobal(w->mapToGlobal(at));
}

// The pointer moved to a point of a widget, as the window system moves it (UI thread).
void MoveOver(QWidget* w, QPoint at) {
    QTest::mouseMove(WindowOf(w), InWindow(w, at));
}

// A press and release at a point of a widget, queued: the press may open a menu that runs a loop of its own.
void ClickLaterAt(e2e::Driver& d, QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    d.Ui([&] {
        QPointer<QWidget> guard(w);
        QMetaObject::invokeMethod(
            w,
            [guard, at, button] {
                if (!guard) return;
                QWindow* win = WindowOf(guard);
                const QPoint p = InWindow(guard, at);
                QTest::mouseMove(win, p);
                QTest::mousePress(win, button, Qt::NoModifier, p);
                QTest::mouseRelease(win, button, Qt::NoModifier, p);
            },
            Qt::QueuedConnection);
        return 0;
    });
}

// The menu that is up, with the item showing the caption; null when none.
QMenu* MenuWith(e2e::Driver& d, const QString& caption, QAction** item) {
    return d.Ui([&]() -> QMenu* {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) return nullptr;
        for (QAction* a : menu->actions())
            if (e2e::ShowsCaption(a->text(), caption)) {
                *item = a;
                return menu;
            }
        return nullptr;
    });
}

// The button of the chart's command box that carries the code, in the box's coordinates.
QPoint CommandButton(e2e::Driver& d, TTechForm* chart, int32_t code, QWidget** boxWidget) {
    return d.Ui([&] {
        TMVCmdBox* b = chart->chartCmdBox.get();
        QWidget* box = b ? plat::GetWidget(b->GetHandle()) : nullptr;
        *boxWidget = box;
        for (int x = 0; box && x < box->width(); ++x) {
            const int i = b->ButtonAt(x);
            if (i >= 0 && i < b->buttonCount && b->buttons[i] == code)
                return QPoint(x + 3, box->height() / 2);
        }
        return QPoint(-1, -1);
    });
}

} // namespace

// The period pop-up of the command box: the pointer over 周线 lights it, a click on it shows the week's bars;
// opened again, a click on 日线 goes back to the days.
E2E_TEST(ChartPopups, ThePeriodPopUpTakesTheMouse) {
    e2e::Session s({.chinaTime = 100500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        STKPTR picked{};
        TTechForm* v = OpenDayChartOfAFuturesRow(d, f, &picked);
        ASSERT_NE(v, nullptr);
        struct Choice {
            const char* caption;
            uint8_t period;
        };
        for (const Choice& c : {Choice{"周线", CYCLE_WEEK}, Choice{"日线", CYCLE_DAY}}) {
            SCOPED_TRACE(c.caption);
            QWidget* box = nullptr;
            const QPoint at = CommandButton(d, v, MVCMD_PERIOD, &box);
            ASSERT_GE(at.x(), 0) << "the period button of the command box";
            ClickLaterAt(d, box, at);
            QMenu* menu = nullptr;
            QAction* item = nullptr;
            ASSERT_TRUE(d.WaitFor("the period pop-up", [&] {
                return (menu = MenuWith(d, QString::fromUtf8(c.caption), &item)) != nullptr;
            }));
            const QPoint over = d.Ui([&] { return menu->actionGeometry(item).center(); });
            d.Ui([&] {
                MoveOver(menu, over + QPoint(0, 1));
                MoveOver(menu, over);
                return 0;
            });
            EXPECT_TRUE(
                d.WaitFor("the item under the pointer lit", [&] { return menu->activeAction() == item; }));
            d.SaveShot(menu,
                       std::string("chart_period_popup_hover_") + (c.period == CYCLE_WEEK ? "week" : "day"));
            ClickLaterAt(d, menu, over);
            EXPECT_TRUE(d.WaitFor("the chart's period", [&] { return v->attr.period == c.period; }))
                << "period " << int(d.Ui([&] { return v->attr.period; }));
            EXPECT_TRUE(
                d.WaitFor("the pop-up closed", [] { return QApplication::activePopupWidget() == nullptr; }));
        }
    });
}

// The crosshair follows the pointer with its price and time labels; a right-click menu chosen from with the
// pointer moved off the chart (the menu up, a command clicked): once it has closed, the labels are gone.
E2E_TEST(ChartPopups, ACommandChosenWithThePointerOffTheChartLeavesNoCrosshairLabels) {
    e2e::Session s({.chinaTime = 100500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        STKPTR picked{};
        TTechForm* v = OpenDayChartOfAFuturesRow(d, f, &picked);
        ASSERT_NE(v, nullptr);
        const QPoint inside = d.Ui([&] {
            const plat::Rect& r = v->paneRects[0];
            return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        });
        d.Ui([&] {
            MoveOver(v, inside + QPoint(-3, 0));
            MoveOver(v, inside);
            return 0;
        });
        ASSERT_TRUE(d.WaitFor("the crosshair's labels",
                              [&] { return !v->priceLabelText.empty() && !v->timeLabelText.empty(); }));
        d.SaveShot(v, "chart_crosshair_labels");
        ClickLaterAt(d, v, inside, Qt::RightButton);
        QMenu* menu = nullptr;
        QAction* item = nullptr;
        ASSERT_TRUE(d.WaitFor("the chart's menu", [&] {
            return (menu = MenuWith(d, QStringLiteral("联动(&S)"), &item)) != nullptr;
        }));
        // The pointer off the chart, over the tool bar; the command clicked where it stands in the menu.
        d.Ui([&] {
            QCursor::setPos(f->ToolBar1->mapToGlobal(QPoint(5, 5)));
            return 0;
        });
        ASSERT_TRUE(d.Ui([] { return e2e::ClickOpenMenuItem(QStringLiteral("联动(&S)"), true); }));
        ASSERT_TRUE(
            d.WaitFor("the menu closed", [] { return QApplication::activePopupWidget() == nullptr; }));
        EXPECT_TRUE(d.WaitFor(
            "the labels gone",
            [&] { return v->priceLabelText.empty() && v->timeLabelText.empty() && v->mousePoint.x < 0; }))
            << "price label \"" << d.Ui([&] { return v->priceLabelText; }) << "\"";
        d.SaveShot(v, "chart_crosshair_labels_gone");
    });
}

namespace {

// The second listed contract of a product as the servers name it for the day.
std::string SecondContract(const e2e::Session& s, const std::string& product) {
    const sim::Universe u =
        sim::Universe::Build(sim::ToZone(s.ClockOffsetMs() + e2e::trading::NowMs(), 8).ymd);
    int n = 0;
    for (const sim::TradeContract& c : sim::TradeContractsOf(u))
        if (c.product == product && ++n == 2) return c.code;
    return std::string();
}

} // namespace

// On the day chart of cu's second contract, Ctrl+O (商品叠加) and Ctrl+A (套利分析) open the security picker
// on a block that holds that contract, the block's first member picked.
E2E_TEST(ChartPopups, ThePickerOfACopperChartShowsABlockOfThatContract) {
    e2e::Session s({.chinaTime = 100500});
    s.StartServers();
    const std::string cu = SecondContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_NE(ShowTypedCode(d, f, cu.c_str()), nullptr);
        PressPeriod(d, f, "Cycle1");
        TTechForm* v = nullptr;
        ASSERT_TRUE(d.WaitFor("the contract's day chart", [&] {
            v = TechPane(d);
            return v && v->ready && Shows(v, cu.c_str()) && v->attr.period == CYCLE_DAY;
        }));
        for (Qt::Key key : {Qt::Key_O, Qt::Key_A}) {
            SCOPED_TRACE(key == Qt::Key_O ? "Ctrl+O" : "Ctrl+A");
            d.KeyLater(v, key, Qt::ControlModifier);
            TSelStockDlg* picker = nullptr;
            ASSERT_TRUE(
                d.WaitFor("the security picker", [&] { return (picker = OpenStockPicker()) != nullptr; }));
            // A block that holds the chart's contract is shown, with its first member picked.
            EXPECT_TRUE(d.WaitFor("a block of the chart's contract, its first member picked",
                                  [&] {
                                      const BLOCKINFO* b = TBlockGroup::FindBlock(
                                          BlockIdOf(picker->XPTreeView1->currentItem()));
                                      bool holds = false;
                                      for (int i = 0; b && i < b->Count(); ++i)
                                          holds = holds || (b->members[i].market == v->attr.stock.market &&
                                                            b->members[i].index == v->attr.stock.index);
                                      return holds && picker->ListBox1->currentRow() == 0 &&
                                             picker->picked.market == b->members[0].market &&
                                             picker->picked.index == b->members[0].index;
                                  }))
                << "picked " << d.Ui([&] {
                       const STKINFO* i = picker->picked.GetInfo();
                       return i ? std::string(i->code) : std::string("nothing");
                   });
            d.SaveShot(picker, std::string("chart_picker_") + (key == Qt::Key_O ? "overlay" : "arbitrage"));
            d.Click(picker->Button2);
            ASSERT_TRUE(d.WaitFor("the picker closed", [] { return OpenStockPicker() == nullptr; }));
        }
    });
}
