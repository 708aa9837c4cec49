// 区间换手 of the K-line chart's interval statistics as a user reaches it: a share's code typed over the page
// (600000 of Shanghai, then 000858 of Shenzhen, each followed by Enter), 日线 on the tool bar, 区间统计 of
// the chart's menu. The share's market carries finance records: the turnover row shows the interval's volume
// over the share's floating shares (worked out here from the chart's bars and the finance record the program
// downloaded at login), and follows the interval when its end is moved. A futures contract's statistics do
// not show the row (see TechChartPanesTest).
#include "ChartMenuSteps.h"
#include "ChartSteps.h"
#include "E2eHarness.h"

#include "chart/Techfm.h"
#include "chart/ZoneStatDlg.h"
#include "mainframe/Mainform.h"
#include "marketdata/MarketData.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <cstdio>
#include <string>

namespace {

using namespace e2e::chart;

std::string Percent(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.2f%%", v);
    return b;
}

} // namespace

E2E_TEST(TechChart, IntervalStatisticsOfAShareShowItsTurnover) {
    e2e::Session s({.chinaTime = 100500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(d.WaitFor("the futures list", [&] { return FuturesList(d) != nullptr; }));

        // A share of Shanghai, then one of Shenzhen (both markets carry finance records).
        for (const char* code : {"600000", "000858"}) {
            // The share's code typed over the active pane, Enter: the share in a chart; 日线: its day bars.
            SCOPED_TRACE(code);
            TTechForm* v = OpenDayChartOfAShare(d, frame, code);
            ASSERT_NE(v, nullptr);
            const double floatShares = d.Ui([&] {
                const TMarketData* m = MarketTable.markets[v->attr.stock.market].get();
                return m->HasFinance() && m->finance ? double(m->finance[v->attr.stock.index].floatShares)
                                                     : 0.0;
            });
            ASSERT_GT(floatShares, 0) << "the share's finance record came with the login";

            // 区间统计 of the chart's menu: the visible bars; the turnover row is there.
            const plat::Rect plot = d.Ui([&] { return v->PaneGeometries()[0].plot; });
            ASSERT_TRUE(ChooseTechMenuItem(
                d, v, QPoint((plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2), {"区间统计"}));
            TZoneStatDlg* dlg = nullptr;
            ASSERT_TRUE(
                d.WaitFor("the statistics", [&] { return (dlg = d.Find<TZoneStatDlg>()) != nullptr; }));
            EXPECT_TRUE(d.Ui([&] { return dlg->turnoverLabel->isVisible() && dlg->figures[9]->isVisible(); }))
                << "区间换手 is shown for a share of Shanghai or Shenzhen";
            EXPECT_EQ(d.Ui([&] { return dlg->turnoverLabel->text().toStdString(); }), "区间换手");
            // Today's bar follows the market: with the end moved one bar back only settled days count.
            const std::pair<int32_t, int32_t> range =
                d.Ui([&] { return std::pair(dlg->stats.first, dlg->stats.last); });
            ASSERT_GT(range.second - range.first, 10);
            QToolButton* endDown =
                d.Ui([&] { return dlg->findChild<QToolButton*>(QStringLiteral("end down")); });
            ASSERT_NE(endDown, nullptr);
            d.Click(endDown);
            ASSERT_TRUE(
                d.WaitFor("the end a bar earlier", [&] { return dlg->stats.last == range.second - 1; }));
            const double volume = d.Ui([&] {
                double sum = 0;
                for (int32_t k = range.first; k < range.second; ++k)
                    sum += v->bars[k].volume;
                return sum;
            });
            ASSERT_GT(volume, 0);
            EXPECT_EQ(d.Ui([&] { return dlg->figures[9]->text().toStdString(); }),
                      Percent(volume / floatShares))
                << "the volume of the interval (lots of 100 shares) over the floating shares (10 000 shares)";
            EXPECT_EQ(d.Ui([&] { return dlg->countLabel->text().toStdString(); }),
                      "共" + std::to_string(range.second - range.first) + "个");
            d.SaveShot(dlg, std::string("tech_zone_stats_share_") + code);

            ASSERT_TRUE(CloseZoneStats(d, dlg)) << "关闭 on the statistics";
            ASSERT_TRUE(
                d.WaitFor("the statistics closed", [&] { return d.Find<TZoneStatDlg>() == nullptr; }));
            ASSERT_TRUE(d.WaitFor("the chart without the interval", [&] { return v->zoneFrom == 0; }));
        }
    });
}
