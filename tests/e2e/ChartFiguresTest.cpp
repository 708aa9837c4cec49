// The K-line chart as a user meets it: 商品叠加 (Ctrl+O) opens the picker with its scale choice, relative
// by default, and the overlay comes in that scale; the data window tells a minute bar's month, day, hour and
// minute in the reference zone as eight digits; a drawn line deleted from its own menu (a right click on it)
// leaves no chart menu behind.
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "TextFit.h"

#include "chart/Techfm.h"
#include "chart/lines/LineFile.h"
#include "chart/lines/Linetool.h"
#include "mainframe/Mainform.h"
#include "marketdata/ReferMgr.h"
#include "quotelist/Selstock.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <atomic>

namespace {

using namespace e2e::chart;

constexpr int kDaySession = 100500;

// Gives null only when no chart opened. The wait's result is not passed on, so a caller learns
// nothing here about a chart that stayed short. More than 40 bars cannot come from the twenty days
// of the program's own files, so passing the wait means the server's history is in.
TTechForm* OpenDayChart(e2e::Driver& d, TMFrame* frame) {
    STKPTR picked{};
    TTechForm* v = OpenDayChartOfAFuturesRow(d, frame, &picked);
    if (v) d.WaitFor("the day chart with bars", [&] { return v->barCount > 40; });
    return v;
}

} // namespace

E2E_TEST(ChartFigures, OverlayPickerIsRelativeByDefault) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        TTechForm* v = OpenDayChart(d, frame);
        ASSERT_NE(v, nullptr);
        // Ctrl+O: the picker with 绝对坐标 / 相对坐标, 相对坐标 chosen.
        d.KeyLater(v, Qt::Key_O, Qt::ControlModifier);
        TSelStockDlg* picker = nullptr;
        // The search stores its result in picker on each poll, so the pointer used below is the
        // dialog that ended the wait.
        ASSERT_TRUE(d.WaitFor("the security picker", [&] { return (picker = d.Find<TSelStockDlg>()) != nullptr; }));
        EXPECT_TRUE(d.Ui([&] { return picker->Panel3->isVisible() && picker->RadioButton1->isVisible(); }));
        EXPECT_EQ(d.Ui([&] { return picker->RadioButton1->text().toStdString(); }), "绝对坐标");
        EXPECT_EQ(d.Ui([&] { return picker->RadioButton2->text().toStdString(); }), "相对坐标");
        EXPECT_TRUE(d.Ui([&] { return picker->RadioButton2->isChecked(); }));
        d.SaveShot(picker, "overlay_picker");
        const std::vector<e2e::TextFault> faults = d.Ui([&] { return e2e::TextFaults(picker); });
        EXPECT_TRUE(faults.empty()) << e2e::Describe(faults);
        // Another contract of the list, taken with OK.
        ASSERT_TRUE(d.WaitFor("members listed", [&] { return picker->ListBox1->count() > 3; }));
        const QRect row = d.Ui([&] {
            // An empty first row shifts the choice down by one: row 3 is clicked when row 0 has no
            // text, otherwise row 2. The wait for more than 3 rows makes both indexes valid.
            const int chosen = picker->ListBox1->item(0)->text().isEmpty() ? 1 : 0;
            return picker->ListBox1->visualItemRect(picker->ListBox1->item(chosen + 2));
        });
        // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to
        // the list box around it.
        d.Click(picker->ListBox1->viewport(), row.center());
        d.Click(picker->Button1);
        ASSERT_TRUE(d.WaitFor("the overlay on the chart", [&] { return v->overlays != nullptr; }));
        // Starts false, so the check below passes only if OverlayCount sets it through the
        // pointer.
        bool relative = false;
        EXPECT_GE(d.Ui([&] { return v->OverlayCount(&relative); }), 1);
        EXPECT_TRUE(relative) << "the overlay comes in relative scale";
        d.SaveShot(frame, "overlay_relative");
    });
}

E2E_TEST(ChartFigures, MinuteBarsShowDateAndTimeInTheDataWindow) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        TTechForm* v = OpenDayChart(d, frame);
        ASSERT_NE(v, nullptr);
        PressPeriod(d, frame, "Cycle8");
        // The same pane is reused for the new period. The period is tested together with the bar
        // count because the day bars alone would already satisfy the count.
        ASSERT_TRUE(d.WaitFor("the 5-minute chart with bars", [&] {
            return v->ready && v->attr.period == CYCLE_MIN5 && v->barCount > 20;
        }));
        const QPoint at = d.Ui([&] {
            // Aims at the middle visible bar, so the double click has a bar under it: with first
            // 100 and 60 visible, that is bar 130.
            const TechPaneGeometry g = v->PaneGeometries()[0];
            return QPoint(g.X(g.first + g.visible / 2), v->paneRects[0].top + 90);
        });
        d.DoubleClick(v, at);
        // cursorBar must not be negative, since it is cast to size_t below to index timeAxis.
        ASSERT_TRUE(d.WaitFor("the crosshair and the data window",
                              [&] { return v->crosshairOn && v->BarInfoBoxShown() && v->cursorBar >= 0; }));
        std::string time;
        // The label and the bar's time are read in one call on the UI thread, so both belong to
        // the same cursor position.
        const std::string bar = d.Ui([&] {
            time = v->BarInfoLabel(11)->text().toStdString();
            const PACKTIME r = ReferMgr().ExchangeToReferPacked(
                v->attr.stock.market, v->timeAxis[static_cast<size_t>(v->cursorBar)]);
            char b[16];
            // Month, day, hour and minute are cut out of the packed time, and the masks drop the
            // bits above the month. For example 225925 holds 3, 14, 10 and 5 and gives 03141005.
            std::snprintf(b, sizeof b, "%02u%02u%02u%02u", (r >> 16) & 0xF, (r >> 11) & 0x1F, (r >> 6) & 0x1F,
                          r & 0x3F);
            return std::string(b);
        });
        EXPECT_EQ(time, bar);
        // The whole text shows inside the window.
        EXPECT_TRUE(d.Ui([&] {
            QLabel* l = v->BarInfoLabel(11);
            return l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width() &&
                   l->geometry().right() < l->parentWidget()->width();
        }));
        d.SaveShot(frame, "data_window_minutes");
    });
}

E2E_TEST(ChartFigures, DeletingALineFromItsMenuOpensNoChartMenu) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        TTechForm* v = OpenDayChart(d, frame);
        ASSERT_NE(v, nullptr);
        TLineToolBox* box = ShowLineToolBox(d, frame);
        ASSERT_NE(box, nullptr);
        const plat::Rect plot = d.Ui([&] { return v->PaneGeometries()[0].plot; });
        const QPoint h(plot.left + 40, plot.top + 30);
        // The later checks compare with this count, so lines already stored for the contract do
        // not matter.
        const size_t before = StoredLines(d, v).size();
        // A horizontal line.
        d.Click(d.Ui([&] { return static_cast<QWidget*>(box->Buttons[23]); }));
        d.Click(v, h);
        ASSERT_TRUE(d.WaitFor("the line saved", [&] { return StoredLines(d, v).size() == before + 1; }));
        // A right click on it, as the window system delivers it (press, then the context-menu request).
        const QPoint on(plot.left + 200, h.y());
        std::atomic<bool> pressDone{false};
        QPointer<QWidget> chart(v);
        d.Ui([&] {
            // The press runs from the event loop, so this Ui call returns at once even if a menu
            // keeps the press from finishing. It goes to the QWindow in window coordinates because
            // Qt makes the context-menu request from window events, which a press sent straight to
            // the widget would bypass.
            QTimer::singleShot(0, chart, [chart, on, &pressDone] {
                QWindow* win = chart->window()->windowHandle();
                const QPoint p = chart->mapTo(chart->window(), on);
                QTest::mousePress(win, Qt::RightButton, Qt::NoModifier, p);
                QTest::mouseRelease(win, Qt::RightButton, Qt::NoModifier, p);
                pressDone = true;
            });
            return 0;
        });
        QMenu* menu = nullptr;
        ASSERT_TRUE(d.WaitFor("the line's menu", [&] {
            // The cast gives null both when no popup is open and when the popup is not a menu, so
            // the wait goes on in either case.
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        }));
        EXPECT_EQ(d.Ui([&] { return menu->objectName().toStdString(); }), "DelPopMenu");
        d.SaveShot(menu, "line_menu");
        const QRect del = d.Ui([&] {
            for (QAction* a : menu->actions())
                if (a->objectName() == QStringLiteral("DelLine")) return menu->actionGeometry(a);
            // An empty rectangle means the menu has no such action, and the assertion stops the
            // test before a click at a meaningless place.
            return QRect();
        });
        ASSERT_FALSE(del.isEmpty());
        d.ClickLater(menu, del.center());
        // The press ends after the line's menu without another menu coming up.
        auto otherMenu = [] {
            QWidget* p = QApplication::activePopupWidget();
            return p && p->objectName() != QStringLiteral("DelPopMenu");
        };
        // Either outcome ends the wait: a second menu may hold the press open, and then pressDone
        // would not be set until that menu closes.
        ASSERT_TRUE(d.WaitFor("the right click handled", [&] { return pressDone.load() || otherMenu(); }));
        EXPECT_FALSE(d.Ui([&] { return otherMenu(); })) << "a menu came up after the line's menu";
        EXPECT_TRUE(pressDone.load());
        EXPECT_TRUE(d.WaitFor("the line deleted", [&] { return StoredLines(d, v).size() == before; }));
        // Whatever came up is closed so that the program can end.
        d.Ui([&] {
            if (QWidget* p = QApplication::activePopupWidget()) p->close();
            return 0;
        });
        // The handler writes pressDone by reference, so the script waits for that write before its
        // local goes out of scope.
        d.WaitFor("the press finished", [&] { return pressDone.load(); });
    });
}
