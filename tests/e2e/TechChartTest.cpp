// The K-line chart as a user opens it: log in as demo on the local servers, pick a contract in the futures
// list, press 日线 on the tool bar; the pane becomes the contract's day chart with its indicator panes;
// today's day bar (already in the server's history) follows the pushed trades; 属性(&O) of its menu opens
// the K-line display options; 5分钟 turns it into five-minute bars whose last bar follows the pushed trades,
// and F8 steps the period.
#include "ChartSteps.h"
#include "E2eHarness.h"

#include "chart/Techfm.h"
#include "chart/lines/LineFile.h"
#include "chart/lines/Linetool.h"
#include "controls/Xpbutton.h"
#include "controls/Xplistbox.h"
#include "formula/Qzindex.h"
#include "mainframe/Mainform.h"
#include "mainframe/Quoteoption.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "quotelist/Reptform.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using namespace e2e::chart;

constexpr int kDaySession = 100500; // the futures trade

// The last bar closes at the quote's last price and is its agent's last record (UI thread).
bool LastBarFollows(TTechForm* v, STKPTR s) {
    const STKQUOTE* q = s.GetQuote();
    const void* rec = nullptr;
    int n = 0;
    if (!v->barCount || !q || !q->last || !CDataAgent::GetRecords(v->mainAgent, &rec, &n) || n <= 0)
        return false;
    const BAR& b = v->bars[v->barCount - 1];
    const BAR& a = static_cast<const BAR*>(rec)[n - 1];
    return b.close == static_cast<int32_t>(q->last) && b.time == a.time && b.close == a.close &&
           b.volume == a.volume && b.high >= b.close && b.low <= b.close;
}

std::string Describe(TTechForm* v, STKPTR s) {
    const STKQUOTE* q = s.GetQuote();
    char text[512];
    const BAR* b = v->barCount ? &v->bars[v->barCount - 1] : nullptr;
    const void* rec = nullptr;
    int n = 0;
    CDataAgent::GetRecords(v->mainAgent, &rec, &n);
    const BAR* a = n > 0 ? static_cast<const BAR*>(rec) + n - 1 : nullptr;
    const void* trec = nullptr;
    int tn = 0;
    CDataAgent::GetRecords(v->trendAgent, &trec, &tn);
    std::snprintf(
        text, sizeof text,
        "bars %u last close %d high %d low %d volume %.0f; agent %d bars close %d volume %.0f; trend %d "
        "points (history %d of %d, last times %x %x, quote ready %d) (last volume %.0f, dependents %u, base "
        "of bars %d, trend agent %d); quote %u %u %u %.0f; in session %d status %d",
        v->barCount, b ? b->close : 0, b ? b->high : 0, b ? b->low : 0, b ? b->volume : 0.0, n,
        a ? a->close : 0, a ? a->volume : 0.0, tn,
        v->mainAgent >= 0 ? g_DataAgents.GetData()[v->mainAgent].historyCount : -1, n,
        n > 1 ? static_cast<const BAR*>(rec)[n - 2].time : 0u, a ? a->time : 0u,
        MarketTable.markets[s.market]->IsQuoteReady() ? 1 : 0,
        tn > 0 ? static_cast<const TRENDPOINT*>(trec)[tn - 1].volume : 0.0,
        v->trendAgent >= 0 ? g_DataAgents.GetData()[v->trendAgent].dependentCount : 0u,
        v->mainAgent >= 0 ? g_DataAgents.GetData()[v->mainAgent].baseAgent : -9, v->trendAgent,
        q ? q->last : 0, q ? q->high : 0, q ? q->low : 0, q ? q->volume : 0.0,
        MarketTable.markets[s.market]->IsInSession() ? 1 : 0, MarketTable.markets[s.market]->status);
    return text;
}

} // namespace

E2E_TEST(TechChart, OpensDayBarsOfAFuturesContractFollowsThePushAndChangesPeriod) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        STKPTR picked{};
        TTechForm* v = OpenDayChartOfAFuturesRow(d, frame, &picked);
        ASSERT_NE(v, nullptr);
        d.Ui([&] {
            EXPECT_STREQ(v->Chain(0)->name, "K");
            EXPECT_EQ(v->timeAxis.size(), v->barCount);
            uint32_t ascending = 1;
            while (ascending < v->barCount && v->bars[ascending - 1].time < v->bars[ascending].time)
                ++ascending;
            EXPECT_EQ(ascending, v->barCount) << "bar times ascend";
            return 0;
        });
        d.SaveShot(frame, "tech_day");
        // The info server already keeps a bar of today: that bar takes the push server's trades.
        ASSERT_TRUE(d.WaitFor(
            "the day bar at the quote's price", [&] { return LastBarFollows(v, picked); }, 60000))
            << d.Ui([&] { return Describe(v, picked); });
        const double dayVolume = d.Ui([&] { return v->bars[v->barCount - 1].volume; });
        const uint32_t dayBars = d.Ui([&] { return v->barCount; });
        ASSERT_TRUE(d.WaitFor(
            "more trades in today's day bar",
            [&] {
                return v->barCount == dayBars && v->bars[v->barCount - 1].volume > dayVolume &&
                       LastBarFollows(v, picked);
            },
            90000))
            << d.Ui([&] { return Describe(v, picked); });

        // 属性(&O) of the chart's menu: the display options on the K-line page alone.
        d.Ui([&] {
            QPointer<TTechForm> view(v);
            QMetaObject::invokeMethod(
                v,
                [view] {
                    if (!view) return;
                    const QPoint at = view->rect().center();
                    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
                    QApplication::sendEvent(view, &menuEvent);
                },
                Qt::QueuedConnection);
            return 0;
        });
        QMenu* menu = nullptr;
        ASSERT_TRUE(d.WaitFor("the chart's menu", [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        }));
        const QRect property = d.Ui([&] {
            for (QAction* a : menu->actions())
                if (a->text() == QStringLiteral("属性(&O)")) return menu->actionGeometry(a);
            return QRect();
        });
        ASSERT_FALSE(property.isEmpty()) << "属性(&O) in the chart's menu";
        d.ClickLater(menu, property.center());
        TQuoteOptionDlg* options = nullptr;
        ASSERT_TRUE(d.WaitFor("the display options",
                              [&] { return (options = d.Find<TQuoteOptionDlg>()) != nullptr; }));
        EXPECT_FALSE(d.Ui([&] { return options->XPListBox1->isVisible(); })) << "the reduced form";
        EXPECT_TRUE(d.Ui([&] { return options->KLineGroup->isVisible(); })) << "the K-line options";
        EXPECT_FALSE(d.Ui([&] { return options->TrendGroup->isVisible(); })) << "no intraday options";
        d.SaveShot(options, "options_from_kline");
        d.Click(options->XPButton2);
        ASSERT_TRUE(d.WaitFor("the options closed", [&] { return d.Find<TQuoteOptionDlg>() == nullptr; }));

        // 5分钟 of the same group: five-minute bars of the same contract, today's from the day's trend.
        PressPeriod(d, frame, "Cycle8");
        ASSERT_TRUE(d.WaitFor("the five-minute bars", [&] {
            v = TechPane(d);
            if (!v || v->attr.period != CYCLE_MIN5 || v->barCount < 2) return false;
            const uint32_t a = v->bars[v->barCount - 2].time, b = v->bars[v->barCount - 1].time;
            return (a & 0x7FF) != 0 && a < b;
        }));
        // The push server's trades move the last bar: its close is the quote's last price and its volume
        // grows, and the chart's bars stay its agent's.
        ASSERT_TRUE(d.WaitFor(
            "the last bar at the quote's price", [&] { return LastBarFollows(v, picked); }, 60000))
            << d.Ui([&] { return Describe(v, picked); });
        const double volume = d.Ui([&] { return v->bars[v->barCount - 1].volume; });
        const uint32_t time = d.Ui([&] { return v->bars[v->barCount - 1].time; });
        ASSERT_TRUE(d.WaitFor(
            "more trades in the last bar",
            [&] {
                const BAR& b = v->bars[v->barCount - 1];
                return (b.time > time || b.volume > volume) && LastBarFollows(v, picked);
            },
            90000))
            << d.Ui([&] { return Describe(v, picked); });
        d.SaveShot(frame, "tech_min5");
        // F8 takes the next period of the saved order.
        const uint8_t before = d.Ui([&] { return v->attr.period; });
        d.Key(v, Qt::Key_F8);
        EXPECT_TRUE(d.WaitFor("another period after F8", [&] { return v->attr.period != before; }));
    });
}

// The chart's axis and mouse as a user works them: 对数坐标 from the 分析 menu draws the price pane on a
// logarithmic axis, and a horizontal line placed on it keeps the price of the logarithmic row; a rubber
// band dragged over 20 bars and 区间放大 zooms in on them; Page Down steps to the next contract.
E2E_TEST(TechChart, LogAxisCarriesTheDrawnLinesBandZoomsAndPageDownStepsTheContract) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        TReport* list = nullptr;
        ASSERT_TRUE(
            d.WaitFor("the futures list with its rows", [&] { return (list = FuturesList(d)) != nullptr; }));
        d.Click(list->DrawGrid1, d.Ui([&] {
            return QPoint(40, list->DrawGrid1->RowTop(2) + list->DrawGrid1->RowHeights(2) / 2);
        }));
        d.Click(frame->ToolBar1, d.Ui([&] { return frame->ToolBar1->Find("Cycle1")->rect.center(); }));
        TTechForm* v = nullptr;
        ASSERT_TRUE(d.WaitFor("the day chart with bars", [&] {
            v = TechPane(d);
            return v && v->ready && v->attr.period == CYCLE_DAY && v->barCount > 40;
        }));

        ASSERT_TRUE(d.ChooseMenuItem(frame, {"分析", "主图坐标", "对数坐标"}));
        ASSERT_TRUE(d.WaitFor("the price pane on a logarithmic axis",
                              [&] { return v->PaneGeometries()[0].logarithmic; }));
        d.SaveShot(frame, "tech_log_axis");

        // A 水平线 at a row of the price pane stores the price of that row on the logarithmic axis.
        TLineToolBox* box = ShowLineToolBox(d, frame);
        ASSERT_NE(box, nullptr);
        const TechPaneGeometry g = d.Ui([&] { return v->PaneGeometries()[0]; });
        const int y = g.plot.top + (g.plot.bottom - g.plot.top) / 4;
        const double logPrice = g.Value(y);
        TechPaneGeometry linear = g;
        linear.logarithmic = false;
        const double linearPrice = linear.Value(y);
        d.Click(d.Ui([&] { return static_cast<QWidget*>(box->Buttons[23]); }));
        d.Click(v, QPoint(g.plot.left + 60, y));
        std::vector<LKEEPER> stored;
        ASSERT_TRUE(d.WaitFor("the line saved", [&] {
            LineFileKey key;
            const STKINFO* info = v->attr.stock.GetInfo();
            key.market = MarketTable.markets[v->attr.stock.market]->ShortName();
            key.code.assign(info->code, strnlen(info->code, sizeof(info->code)));
            key.period = CYCLE_DAY;
            stored = LoadDrawnLines(DrawnLineFilePath(), key);
            return stored.size() == 1;
        }));
        const double step = (g.maximum - g.minimum) / (g.plot.bottom - g.plot.top);
        EXPECT_NEAR(stored[0].Prices[0], logPrice, 2 * step);
        EXPECT_GT(std::abs(stored[0].Prices[0] - linearPrice), 2 * step) << "not the linear row's price";
        EXPECT_TRUE(d.Ui([&] { return v->lineLayer->HitTest(g.plot.left + 200, y, v->PaneGeometries()); }));
        d.Click(frame->ToolBar1, d.Ui([&] { return frame->ToolBar1->Find("LineBtn")->rect.center(); }));

        // The rubber band over 20 bars; its menu's 区间放大 zooms so that they fill the pane.
        const uint32_t zoom = d.Ui([&] { return v->ZoomLevel(); });
        const int x0 = g.plot.left + 100, x1 = x0 + static_cast<int>(20 * g.Pitch());
        const int by = g.plot.top + (g.plot.bottom - g.plot.top) * 3 / 4;
        d.Ui([&] {
            QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, QPoint(x0, by));
            QMouseEvent move(QEvent::MouseMove, QPointF(x1, by + 30), QPointF(x1, by + 30), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(v, &move);
            // The release opens the band's menu, which runs until an item is chosen.
            QTimer::singleShot(0, v, [v, x1, by] {
                QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, QPoint(x1, by + 30));
            });
            return 0;
        });
        QMenu* menu = nullptr;
        ASSERT_TRUE(d.WaitFor("the band's menu", [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        }));
        const QRect item = d.Ui([&] {
            for (QAction* a : menu->actions())
                if (a->text().startsWith(QString::fromUtf8("区间放大"))) return menu->actionGeometry(a);
            return QRect();
        });
        ASSERT_FALSE(item.isEmpty()) << "区间放大 in the band's menu";
        EXPECT_TRUE(d.Ui([&] {
            for (QAction* a : menu->actions())
                if (a->text().startsWith(QString::fromUtf8("区间统计"))) return true;
            return false;
        }));
        d.ClickLater(menu, item.center());
        ASSERT_TRUE(d.WaitFor("the chart zoomed in on the band", [&] { return v->ZoomLevel() > zoom; }));
        EXPECT_LE(d.Ui([&] { return v->VisibleBarCount(); }), 40);
        d.SaveShot(frame, "tech_band_zoom");

        // Page Down: the next contract of the list, loaded when the key is released.
        const uint32_t before = d.Ui([&] { return v->attr.stock.GetKey(); });
        d.Key(v, Qt::Key_PageDown);
        ASSERT_TRUE(d.WaitFor("another contract's chart", [&] {
            return v->attr.stock.GetKey() != before && !v->stockStepping && v->barCount > 0;
        }));
    });
}
