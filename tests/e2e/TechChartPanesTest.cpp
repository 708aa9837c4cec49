// The K-line chart's interval statistics and pane splitters as a user works them: a contract's day chart
// opened from the futures list; 区间统计 of the chart's context menu shows the figures of the visible bars
// (checked against sums of the chart's bars worked out here) while the chart highlights the interval; a
// pane splitter dragged shows its guide line across the plot until it is let go, and the panes take the
// new heights.
#include "ChartMenuSteps.h"
#include "ChartSteps.h"
#include "E2eHarness.h"

#include "chart/Techfm.h"
#include "chart/ZoneStatDlg.h"
#include "mainframe/Mainform.h"
#include "marketdata/MarketData.h"
#include "views/Cview.h"
#include "views/Mvchild.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdio>

namespace {

using namespace e2e::chart;

constexpr int kDaySession = 100500;

std::string Fixed(double v, int decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// Opens the chart's context menu at a point of its main pane (queued: the menu runs its own loop).
QMenu* OpenChartMenu(e2e::Driver& d, TTechForm* v, QPoint at) {
    d.Ui([&] {
        QPointer<TTechForm> view(v);
        QMetaObject::invokeMethod(
            v,
            [view, at] {
                if (!view) return;
                QContextMenuEvent e(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
                QApplication::sendEvent(view, &e);
            },
            Qt::QueuedConnection);
        return 0;
    });
    QMenu* menu = nullptr;
    d.WaitFor("the chart's menu",
              [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; });
    return menu;
}

plat::Color PixelAt(const QImage& shot, int x, int y) {
    const QRgb p = shot.pixel(x, y);
    return plat::Rgb(qRed(p), qGreen(p), qBlue(p));
}

} // namespace

E2E_TEST(TechChart, IntervalStatisticsFromTheMenuAndASplitterDraggedWithItsGuideLine) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        // A futures contract's row, then Enter twice: its intraday chart, then its K-line chart of days.
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("the futures list with its rows", [&] { return (list = FuturesList(d)) != nullptr; }));
        d.Click(list->DrawGrid1,
                d.Ui([&] { return QPoint(40, list->DrawGrid1->RowTop(2) + list->DrawGrid1->RowHeights(2) / 2); }));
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
        ASSERT_TRUE(d.WaitFor("the contract's day chart with bars and its panes", [&] {
            v = TechPane(d);
            return v && v->ready && v->attr.stock.index == picked.index && v->attr.period == CYCLE_DAY &&
                   HoldsServerHistory(v) && v->PaneCount() >= 2;
        }));
        ASSERT_GE(d.Ui([&] { return v->PaneCount(); }), 2);

        // 区间统计 of the chart's menu: the visible bars.
        const plat::Rect plot = d.Ui([&] { return v->PaneGeometries()[0].plot; });
        QMenu* menu = OpenChartMenu(d, v, QPoint((plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2));
        ASSERT_NE(menu, nullptr);
        const QRect item = d.Ui([&] {
            for (QAction* a : menu->actions())
                if (a->text() == QString::fromUtf8("区间统计(&Q)")) return menu->actionGeometry(a);
            return QRect();
        });
        ASSERT_FALSE(item.isEmpty()) << "区间统计 in the chart's menu";
        const std::pair<int32_t, int32_t> range =
            d.Ui([&] { return std::pair(std::max(0, v->FirstVisibleBar()), std::max(1, v->VisibleBarCount())); });
        const int32_t first = range.first, visible = range.second;
        d.ClickLater(menu, item.center());
        TZoneStatDlg* dlg = nullptr;
        ASSERT_TRUE(d.WaitFor("the statistics", [&] { return (dlg = d.Find<TZoneStatDlg>()) != nullptr; }));
        const int32_t last =
            d.Ui([&] { return std::min<int32_t>(first + visible, static_cast<int32_t>(v->timeAxis.size())) - 1; });
        ASSERT_GT(last - first, 10);
        ASSERT_TRUE(d.WaitFor("the interval highlighted", [&] {
            return v->zoneFrom == v->timeAxis[first] && v->zoneTo == v->timeAxis[last];
        }));
        EXPECT_EQ(d.Ui([&] { return dlg->countLabel->text().toStdString(); }),
                  "共" + std::to_string(last - first + 1) + "个");
        EXPECT_TRUE(d.Ui([&] { return dlg->turnoverLabel->isHidden() && dlg->figures[9]->isHidden(); }))
            << "no 区间换手 for a futures contract (its market has no finance records)";
        // Today's bar follows the market: the end moved one bar back leaves only settled days, summed here.
        QToolButton* endDown =
            d.Ui([&] { return dlg->findChild<QToolButton*>(QStringLiteral("end down")); });
        ASSERT_NE(endDown, nullptr);
        d.Click(endDown);
        ASSERT_TRUE(d.WaitFor("the end a bar earlier", [&] { return v->zoneTo == v->timeAxis[last - 1]; }));
        d.Ui([&] {
            const STKINFO* info = v->attr.stock.GetInfo();
            const double div = info->divisor ? info->divisor : 1;
            double volume = 0;
            int32_t high = v->bars[first].high, low = v->bars[first].low;
            for (int32_t k = first; k < last; ++k) {
                volume += v->bars[k].volume;
                high = std::max(high, v->bars[k].high);
                low = std::min(low, v->bars[k].low);
            }
            EXPECT_EQ(dlg->countLabel->text().toStdString(), "共" + std::to_string(last - first) + "个");
            EXPECT_EQ(dlg->figures[0]->text().toStdString(), Fixed(v->bars[first].open / div, info->decimals));
            EXPECT_EQ(dlg->figures[1]->text().toStdString(), Fixed(high / div, info->decimals));
            EXPECT_EQ(dlg->figures[2]->text().toStdString(), Fixed(low / div, info->decimals));
            EXPECT_EQ(dlg->figures[3]->text().toStdString(), Fixed(v->bars[last - 1].close / div, info->decimals));
            EXPECT_EQ(dlg->figures[4]->text().toStdString(), Fixed(volume, 0));
            EXPECT_EQ(dlg->figures[5]->text().toStdString(),
                      Fixed(static_cast<double>(v->bars[last - 1].openInterest) - static_cast<double>(v->bars[first].openInterest), 0))
                << "仓差 of a futures contract";
            return 0;
        });
        d.SaveShot(frame, "tech_zone_stats_menu");
        d.SaveShot(dlg, "tech_zone_stats_dialog");
        // The frame's hot keys rest while the statistics are open: F8 (the next period) leaves the chart under
        // them on its days and bars.
        const uint32_t barsBefore = d.Ui([&] { return v->barCount; });
        d.Key(dlg, Qt::Key_F8);
        d.Key(dlg, Qt::Key_6);
        EXPECT_EQ(d.Ui([&] { return int(v->attr.period); }), int(CYCLE_DAY)) << "F8 with the statistics open";
        EXPECT_EQ(d.Ui([&] { return v->barCount; }), barsBefore);
        ASSERT_TRUE(CloseZoneStats(d, dlg)) << "关闭 on the statistics";
        ASSERT_TRUE(d.WaitFor("the statistics closed and the highlight gone",
                              [&] { return d.Find<TZoneStatDlg>() == nullptr && v->zoneFrom == 0; }));

        // The splitter under the price pane dragged 50 pixels up: a guide line follows the pointer across
        // the plot; the panes change when the button is let go.
        const plat::Rect p0 = d.Ui([&] { return v->paneRects[0]; });
        const plat::Rect p1 = d.Ui([&] { return v->paneRects[1]; });
        const int x = (plot.left + plot.right) / 2, y = p1.top, to = y - 50;
        d.Ui([&] {
            QTest::mouseMove(v, QPoint(x, y));
            QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
            return 0;
        });
        ASSERT_TRUE(d.WaitFor("the splitter held", [&] { return v->splitterDrag == 1; }));
        const QImage grabbed = d.Grab(v);
        d.Ui([&] {
            QMouseEvent move(QEvent::MouseMove, QPointF(x, to), v->mapToGlobal(QPointF(x, to)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(v, &move);
            return 0;
        });
        const QImage during = d.Grab(v);
        d.SaveShot(v, "tech_splitter_guide");
        EXPECT_EQ(d.Ui([&] { return v->paneRects[0].bottom; }), p0.bottom) << "no pane moves while held";
        const plat::Color pen = d.Ui([] { return DisplayColor(16); });
        int across = 0, all = 0;
        for (int px = plot.left; px < plot.right; px += 5, ++all)
            if (PixelAt(during, px, to) == (PixelAt(grabbed, px, to) ^ pen)) ++across;
        EXPECT_GT(across, all * 9 / 10) << "the guide line on the pointer's row (" << across << " of " << all << ")";
        d.Ui([&] {
            QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, QPoint(x, to));
            return 0;
        });
        ASSERT_TRUE(d.WaitFor("the panes resized", [&] {
            return v->splitterDrag == 0 && v->paneRects[0].bottom == to && v->paneRects[1].top == to;
        }));
        EXPECT_EQ(d.Ui([&] { return v->paneRects[1].bottom; }), p1.bottom);
        d.SaveShot(frame, "tech_splitter_released");
    });
}

// The main window closed (as the desktop closes it) while the statistics are still open: the chart and its
// statistics go with the window and the program ends cleanly.
E2E_TEST(TechChart, TheProgramClosedWithIntervalStatisticsOpenEndsCleanly) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        STKPTR picked;
        TTechForm* v = OpenDayChartOfAFuturesRow(d, frame, &picked);
        ASSERT_NE(v, nullptr);
        const plat::Rect plot = d.Ui([&] { return v->PaneGeometries()[0].plot; });
        ASSERT_TRUE(
            ChooseTechMenuItem(d, v, QPoint((plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2), {"区间统计"}));
        ASSERT_TRUE(d.WaitFor("the statistics", [&] { return d.Find<TZoneStatDlg>() != nullptr; }));
        d.Ui([&] {
            frame->ClosingSilently = true;
            frame->close();
            return 0;
        });
        // The program's process ending with success is the check (the harness reads its exit).
    });
}
