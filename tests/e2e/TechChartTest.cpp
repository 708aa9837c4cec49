// The K-line chart as a user opens it: log in as demo on the local servers, pick a contract in the futures
// list, press 日线 on the tool bar; the pane becomes the contract's day chart with its indicator panes;
// today's day bar (already in the server's history) follows the pushed trades; 属性(&O) of its menu opens
// the K-line display options; 5分钟 turns it into five-minute bars whose last bar follows the pushed trades,
// and F8 steps the period.
#include "ChartSteps.h"
#include "E2eHarness.h"

#include "chart/Techfm.h"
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

#include <cstdio>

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
