// The K-line chart's cursor feedback and pane commands as a user works them on a futures contract's day
// chart: a double click in the price pane brings the crosshair and the data window with the bar's prices,
// the pointer carries the value and date labels on the axes; F1 shows the bar table at its last row and Esc
// goes back; a click on a sub-chart's caption selects its indicator, and Delete asks before the pane goes;
// the pane command box's period pop-up changes the period; the keys' crosshair names the bar under its line
// after a zoom or a scroll.
#include "ChartSteps.h"
#include "E2eHarness.h"

#include "chart/ChartGrid.h"
#include "chart/Dynform.h"
#include "chart/Techfm.h"
#include "formula/Qzindex.h"
#include "mainframe/Mainform.h"
#include "platform/Window.h"
#include "quotelist/Reptform.h"
#include "views/PaneInterface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <string>

namespace {

using namespace e2e::chart;

constexpr int kDaySession = 100500;

std::string DateOf(uint32_t t) {
    char date[16];
    std::snprintf(date, sizeof date, "%04u%02u%02u", t >> 20, (t >> 16) & 0xF, (t >> 11) & 0x1F);
    return date;
}

// Queues a key press on the chart, for a key whose handler opens a modal box.
void KeyLater(e2e::Driver& d, TTechForm* v, Qt::Key key) {
    d.Ui([&] {
        QPointer<TTechForm> view(v);
        QTimer::singleShot(0, [view, key] {
            if (view) QTest::keyClick(view, key);
        });
        return 0;
    });
}

// Answers the question box that is up with the button of the role.
bool Answer(e2e::Driver& d, const std::string& text, QMessageBox::ButtonRole role) {
    QMessageBox* box = nullptr;
    if (!d.WaitFor("the question " + text, [&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && box->text().toStdString().find(text) != std::string::npos;
        }))
        return false;
    QWidget* button = d.Ui([&]() -> QWidget* {
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == role) return b;
        return nullptr;
    });
    if (!button) return false;
    d.ClickLater(button);
    return d.WaitFor("the question answered", [&] { return QApplication::activeModalWidget() == nullptr; });
}

E2E_TEST(TechChart, CrosshairDataWindowBarTableAndPaneDeletion) {
    e2e::Session s({.chinaTime = kDaySession, .chinaDate = 20261215});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        // A futures contract's row, then Enter twice: its intraday chart, then its K-line chart.
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("the futures list with its rows", [&] { return (list = FuturesList(d)) != nullptr; }));
        const QPoint row =
            d.Ui([&] { return QPoint(40, list->DrawGrid1->RowTop(2) + list->DrawGrid1->RowHeights(2) / 2); });
        d.Click(list->DrawGrid1, row);
        const STKPTR picked = d.Ui([&] { return list->attr.stock; });
        d.Key(list->DrawGrid1, Qt::Key_Return);
        TMultiViewChild* trend = nullptr;
        ASSERT_TRUE(d.WaitFor("the contract's intraday chart", [&] {
            for (TMultiViewChild* p : d.Panes())
                if (p->isVisible() && p->attr.viewType == VIEW_TYPE_TREND && p->attr.stock.index == picked.index)
                    trend = p;
            return trend != nullptr;
        }));
        d.Key(trend, Qt::Key_Return);
        TTechForm* v = nullptr;
        ASSERT_TRUE(d.WaitFor("the contract's K-line chart with bars and its panes", [&] {
            v = TechPane(d);
            return v && v->ready && v->attr.stock.index == picked.index && v->barCount > 20 && v->PaneCount() >= 2;
        }));
        ASSERT_EQ(d.Ui([&] { return v->attr.period; }), CYCLE_DAY) << "a new K-line chart shows day bars";

        // A double click in the price pane: the crosshair and the data window of the bar under it.
        const QPoint at = d.Ui([&] {
            const TechPaneGeometry g = v->PaneGeometries()[0];
            return QPoint(g.X(g.first + g.visible / 2), v->paneRects[0].top + 90);
        });
        d.DoubleClick(v, at);
        ASSERT_TRUE(d.WaitFor("the crosshair and the data window",
                              [&] { return v->crosshairOn && v->BarInfoBoxShown() && v->cursorBar >= 0; }));
        // Bars still coming in move the bar under the crosshair; the window follows it.
        d.WaitFor("the data window showing the bar under the crosshair", [&] {
            return v->cursorBar >= 0 && static_cast<size_t>(v->cursorBar) < v->bars.size() &&
                   v->BarInfoLabel(11)->text().toStdString() ==
                       DateOf(v->bars[static_cast<size_t>(v->cursorBar)].time);
        });
        d.Ui([&] {
            const BAR& b = v->bars[static_cast<size_t>(v->cursorBar)];
            const STKINFO* info = v->attr.stock.GetInfo();
            char close[32];
            std::snprintf(close, sizeof close, "%.*f", info->decimals, b.close / double(info->divisor));
            EXPECT_EQ(v->BarInfoLabel(14)->text().toStdString(), close);
            EXPECT_EQ(v->BarInfoLabel(11)->text().toStdString(), DateOf(b.time));
            EXPECT_EQ(v->BarInfoLabel(9)->text().toStdString(), "持    仓");
            return 0;
        });
        // The pointer 40 pixels lower: the value label on the price row, the date label below the bars.
        d.Ui([&] {
            QMouseEvent move(QEvent::MouseMove, QPointF(at.x(), at.y() + 40), v->mapToGlobal(QPointF(at.x(), at.y() + 40)),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(v, &move);
            return 0;
        });
        ASSERT_TRUE(d.WaitFor("the labels on the axes", [&] {
            return v->priceLabel.bottom == at.y() + 40 && !v->priceLabelText.empty() &&
                   !v->timeLabelText.empty();
        }));
        d.SaveShot(frame, "tech_crosshair_data_window");
        // Ctrl+Home scrolls to the oldest bars, the crosshair staying where it is over another bar (the
        // data window follows); Ctrl+End goes back to the newest page.
        const int32_t held = d.Ui([&] { return v->cursorBar; });
        d.Key(v, Qt::Key_Home, Qt::ControlModifier);
        ASSERT_TRUE(d.WaitFor("the oldest bars under the crosshair", [&] {
            return v->firstVisible == 0 && v->crosshairOn && v->cursorBar >= 0 && v->cursorBar < held &&
                   v->BarInfoLabel(11)->text().toStdString() == DateOf(v->bars[size_t(v->cursorBar)].time);
        }));
        d.Key(v, Qt::Key_End, Qt::ControlModifier);
        ASSERT_TRUE(d.WaitFor("the newest page again",
                              [&] { return v->firstVisible == -1 && v->cursorBar == held; }));
        // With the crosshair on, Home and End alone are the chart's: the crosshair to the first and the
        // last bar of the page (not the hot keys 指标上翻 and 指标下翻).
        const int32_t pageFirst = d.Ui([&] { return v->FirstVisibleBar(); });
        const int32_t pageLast = d.Ui([&] { return v->FirstVisibleBar() + std::max(1, v->VisibleBarCount()) - 1; });
        ASSERT_NE(held, pageFirst);
        d.Key(v, Qt::Key_Home);
        ASSERT_TRUE(d.WaitFor("the crosshair on the page's first bar",
                              [&] { return v->crosshairOn && v->cursorBar == pageFirst; }));
        d.Key(v, Qt::Key_End);
        ASSERT_TRUE(d.WaitFor("the crosshair on the page's last bar",
                              [&] { return v->crosshairOn && v->cursorBar == pageLast; }));
        d.Key(v, Qt::Key_Escape);
        ASSERT_TRUE(d.WaitFor("the crosshair off", [&] { return !v->crosshairOn && !v->BarInfoBoxShown(); }));
        // Without the crosshair Shift+Home and Shift+End scroll too, and bring no crosshair.
        d.Key(v, Qt::Key_Home, Qt::ShiftModifier);
        ASSERT_TRUE(d.WaitFor("the oldest bars", [&] { return v->firstVisible == 0; }));
        d.Key(v, Qt::Key_End, Qt::ShiftModifier);
        ASSERT_TRUE(d.WaitFor("the newest page", [&] { return v->firstVisible == -1; }));
        EXPECT_FALSE(d.Ui([&] { return v->crosshairOn; }));

        // F1 (成交明细) on a K-line chart: the bar table, one row per bar; Esc goes back to the chart.
        d.Key(v, Qt::Key_F1);
        ASSERT_TRUE(d.WaitFor("the bar table", [&] {
            return v->BarTableShown() && v->DrawGrid1->RowCount() == static_cast<int>(v->barCount) + 1;
        }));
        // The last bar's row is selected and in view, also once the chart has drawn again (as a live update
        // draws it).
        for (const char* when : {"opened", "drawn again"})
            d.Ui([&] {
                if (std::strcmp(when, "drawn again") == 0) v->Redraw();
                const int last = v->DrawGrid1->RowCount() - 1;
                const plat::Rect cell = v->DrawGrid1->CellRect(0, last);
                EXPECT_EQ(v->DrawGrid1->Row(), last) << when;
                EXPECT_FALSE(cell.IsEmpty())
                    << when << ": top row " << v->DrawGrid1->TopRow() << " of " << last;
                EXPECT_LE(cell.bottom, v->DrawGrid1->ClientHeight()) << when;
            });
        d.SaveShot(frame, "tech_bar_table");
        d.Key(v->DrawGrid1, Qt::Key_Escape);
        ASSERT_TRUE(d.WaitFor("the chart back", [&] { return !v->BarTableShown(); }));

        // A click on the first sub-chart's caption selects its indicator; Delete asks first.
        const int panes = d.Ui([&] { return v->PaneCount(); });
        ASSERT_GE(panes, 2);
        const std::string name = d.Ui([&] { return std::string(v->Chain(1)->name); });
        const plat::Rect caption = d.Ui([&] { return v->Chain(1)->captionRect; });
        ASSERT_GT(caption.right, caption.left);
        d.Click(v, QPoint(caption.left + 3, caption.top + 5));
        ASSERT_TRUE(d.WaitFor("the sub-chart's indicator selected", [&] { return v->Chain(1)->selected; }));
        KeyLater(d, v, Qt::Key_Delete);
        ASSERT_TRUE(Answer(d, "删除副图", QMessageBox::NoRole));
        EXPECT_EQ(d.Ui([&] { return v->PaneCount(); }), panes) << "否 keeps the pane";
        KeyLater(d, v, Qt::Key_Delete);
        ASSERT_TRUE(Answer(d, "删除副图", QMessageBox::YesRole));
        ASSERT_TRUE(d.WaitFor("the pane gone", [&] { return v->PaneCount() == panes - 1; }));
        if (panes > 2) {
            EXPECT_NE(d.Ui([&] { return std::string(v->Chain(1)->name); }), name);
        }

        // The pane command box's period pop-up: 周线 from it turns the chart into weekly bars.
        d.Ui([&] {
            QTimer::singleShot(0, [v] {
                const QPoint g = v->mapToGlobal(QPoint(200, 200));
                plat::PostMessage(v->Handle(), WM_PANE_PERIOD_MENU, 0, plat::MakeLParam(g.x(), g.y()));
            });
            return 0;
        });
        QMenu* menu = nullptr;
        ASSERT_TRUE(d.WaitFor("the period pop-up", [&] {
            return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr;
        }));
        const QRect week = d.Ui([&] {
            for (QAction* a : menu->actions())
                if (a->text().startsWith(QString::fromUtf8("周线"))) return menu->actionGeometry(a);
            return QRect();
        });
        ASSERT_FALSE(week.isEmpty()) << "周线 in the pop-up";
        d.ClickLater(menu, week.center());
        EXPECT_TRUE(d.WaitFor("weekly bars", [&] { return v->attr.period == CYCLE_WEEK && v->barCount > 0; }));
        d.SaveShot(frame, "tech_week_from_pane_menu");
    });
}

// With the pointer over the chart, the keys carry it with the crosshair, and Enter opens the intraday
// chart of the bar the keys chose, not of the bar the pointer was left over.
E2E_TEST(TechChart, EnterOpensTheDayOfTheKeysCursorBar) {
    e2e::Session s({.chinaTime = kDaySession, .chinaDate = 20261215});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        STKPTR picked;
        TTechForm* v = OpenDayChartOfAFuturesRow(d, frame, &picked);
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(d.WaitFor("the server's history", [&] { return HoldsServerHistory(v); }));
        // The pointer rests over the price pane near the page's first bar.
        d.Ui([&] {
            const TechPaneGeometry g = v->PaneGeometries()[0];
            QCursor::setPos(v->mapToGlobal(QPoint(g.X(g.first + 2), v->paneRects[0].top + 90)));
            return 0;
        });
        d.Key(v, Qt::Key_Right);
        d.Key(v, Qt::Key_Left);
        d.Key(v, Qt::Key_Left);
        d.Key(v, Qt::Key_Left);
        int32_t bar = -1;
        ASSERT_TRUE(d.WaitFor("the crosshair three bars before the page's last", [&] {
            const TechPaneGeometry g = v->PaneGeometries()[0];
            bar = v->cursorBar;
            return v->crosshairOn && bar == g.first + g.visible - 4;
        })) << d.Ui([&] { return "bar " + std::to_string(v->cursorBar); });
        // The pointer went with it.
        EXPECT_TRUE(d.WaitFor("the pointer on the crosshair", [&] {
            const QPoint p = v->mapFromGlobal(QCursor::pos());
            return p.x() == v->crosshairPoint.x && p.y() == v->crosshairPoint.y;
        })) << d.Ui([&] {
            const QPoint p = v->mapFromGlobal(QCursor::pos());
            return "pointer " + std::to_string(p.x()) + "," + std::to_string(p.y()) + " crosshair " +
                   std::to_string(v->crosshairPoint.x) + "," + std::to_string(v->crosshairPoint.y);
        });
        EXPECT_EQ(d.Ui([&] { return v->cursorBar; }), bar)
            << "the pointer's move took the crosshair elsewhere";
        const std::string day = d.Ui([&] { return DateOf(v->timeAxis[static_cast<size_t>(bar)]); });
        d.Key(v, Qt::Key_Return);
        std::string shown;
        EXPECT_TRUE(d.WaitFor("the intraday chart of " + day,
                              [&] {
                                  for (TMultiViewChild* p : d.Panes())
                                      if (auto* t = dynamic_cast<TRendForm*>(p);
                                          t && t->isVisible() && t->trendSet.DayCount() > 0) {
                                          const DATETIME& td = t->trendSet.Last()->tradeDate;
                                          char b[16];
                                          std::snprintf(b, sizeof b, "%04d%02d%02d", td.year, td.month,
                                                        td.day);
                                          shown = b;
                                          return shown == day;
                                      }
                                  return false;
                              }))
            << "shown " << shown;
    });
}

// The keys' crosshair stays where it stands while the page is zoomed or scrolled under it: the bar it names
// (the cursor bar, the time label below the bars and the data window) is the bar now under its line.
E2E_TEST(TechChart, TheKeysCrosshairNamesTheBarUnderItsLineAfterAZoomOrAScroll) {
    e2e::Session s({.chinaTime = kDaySession, .chinaDate = 20261215});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        STKPTR picked;
        TTechForm* v = OpenDayChartOfAFuturesRow(d, frame, &picked);
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(d.WaitFor("the server's history", [&] { return HoldsServerHistory(v); }));
        d.Click(v, d.Ui([&] {
            const TechPaneGeometry g = v->PaneGeometries()[0];
            return QPoint((g.plot.left + g.plot.right) / 2, (g.plot.top + g.plot.bottom) / 2);
        }));
        d.Key(v, Qt::Key_Left);
        d.Key(v, Qt::Key_Left);
        ASSERT_TRUE(d.WaitFor("the keys' crosshair", [&] { return v->crosshairOn && v->cursorBar >= 0; }));
        struct Step {
            const char* what;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int times;
        };
        const Step steps[] = {
            {"three levels in", Qt::Key_Up, Qt::NoModifier, 3},
            {"a page back", Qt::Key_Left, Qt::ControlModifier, 1},
            {"one level out", Qt::Key_Down, Qt::NoModifier, 1},
            {"half a page on", Qt::Key_Right, Qt::ShiftModifier, 1},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            const uint32_t zoom = d.Ui([&] { return v->ZoomLevel(); });
            const int32_t first = d.Ui([&] { return v->FirstVisibleBar(); });
            for (int i = 0; i < step.times; ++i)
                d.Key(v, step.key, step.modifiers);
            ASSERT_TRUE(d.Ui([&] { return v->ZoomLevel() != zoom || v->FirstVisibleBar() != first; }))
                << "the page moved under the crosshair";
            // What the chart shows once it is painted after the keys, before anything else can come in.
            d.Ui([&] {
                v->repaint();
                const TechPaneGeometry g = v->PaneGeometries()[0];
                const int64_t under = g.BarAt(v->crosshairPoint.x);
                ASSERT_TRUE(v->crosshairOn && under >= 0 && under < g.timeCount);
                const uint32_t t = g.times[under];
                char label[16];
                std::snprintf(label, sizeof label, "%u-%02u-%02u(", t >> 20, (t >> 16) & 0xF,
                              (t >> 11) & 0x1F);
                EXPECT_EQ(v->cursorBar, under);
                EXPECT_EQ(v->timeLabelText.substr(0, std::strlen(label)), label);
                EXPECT_EQ(v->BarInfoLabel(11)->text().toStdString(), DateOf(t));
            });
        }
    });
}

} // namespace
