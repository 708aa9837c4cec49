// Drawn lines as a user draws them: on a futures contract's day chart, 画线工具 shows the tool box; a tool
// is picked, a line placed with two clicks, its anchor dragged, the whole line moved, a second line
// placed and deleted with the delete tool; after a restart the chart shows the line again.
#include "ChartSteps.h"
#include "E2eHarness.h"

#include "chart/Techfm.h"
#include "chart/lines/LineFile.h"
#include "chart/lines/Linetool.h"
#include "mainframe/Mainform.h"
#include "marketdata/MarketData.h"
#include "quotelist/Reptform.h"

#include <QTest>
#include <QToolButton>

namespace {

using namespace e2e::chart;

constexpr int kDaySession = 100500;

// Opens the day chart of the futures list's second row.
TTechForm* OpenDayChart(e2e::Driver& d, TMFrame* frame) {
    STKPTR picked{};
    TTechForm* v = OpenDayChartOfAFuturesRow(d, frame, &picked);
    if (v) d.WaitFor("the day chart with bars", [&] { return v->barCount > 40; });
    return v;
}

std::vector<LKEEPER> StoredLines(e2e::Driver& d, TTechForm* v) {
    return d.Ui([&] {
        LineFileKey key;
        const STKINFO* info = v->attr.stock.GetInfo();
        key.market = MarketTable.markets[v->attr.stock.market]->ShortName();
        key.code.assign(info->code, strnlen(info->code, sizeof(info->code)));
        key.period = CYCLE_DAY;
        return LoadDrawnLines(DrawnLineFilePath(), key, nullptr);
    });
}

// Whether the chart shows the line through both of its saved anchors: each anchor's time is a bar of the
// chart, and the line lies at that bar's centre and the anchor's price.
bool ShownAtItsAnchors(e2e::Driver& d, TTechForm* v, const LKEEPER& line) {
    return d.Ui([&] {
        if (!v->lineLayer) return false;
        const std::vector<TechPaneGeometry> panes = v->PaneGeometries();
        const TechPaneGeometry& g = panes[0];
        for (int i = 0; i < 2; ++i) {
            int64_t bar = -1;
            for (uint32_t k = 0; k < g.timeCount && bar < 0; ++k)
                if (g.times[k] == line.Times[i]) bar = k;
            if (bar < 0 || !v->lineLayer->HitTest(g.X(bar), g.Y(line.Prices[i]), panes)) return false;
        }
        return true;
    });
}

void Move(e2e::Driver& d, QWidget* w, QPoint at) {
    d.Ui([&] {
        QTest::mouseMove(w, at);
        return 0;
    });
}

// Where the chart draws a saved anchor of the line (its bar's centre at its price), in the chart's pixels;
// (-1, -1) when its time is no bar of the chart. Anchors snap to the bars' prices, so an anchor need not be
// where the click that placed it was.
QPoint AnchorPoint(e2e::Driver& d, TTechForm* v, const LKEEPER& line, int i) {
    return d.Ui([&] {
        const std::vector<TechPaneGeometry> panes = v->PaneGeometries();
        const TechPaneGeometry& g = panes[0];
        for (uint32_t k = 0; k < g.timeCount; ++k)
            if (g.times[k] == line.Times[i]) return QPoint(g.X(k), g.Y(line.Prices[i]));
        return QPoint(-1, -1);
    });
}

// On one day's market data: the line is placed, dragged, moved and a second one deleted; after a restart
// the chart shows it again at the bars and prices it was saved at.
void PlaceMoveAndRestart(int chinaDate) {
    e2e::Session s({.chinaTime = kDaySession, .chinaDate = chinaDate});
    s.StartServers();
    // Where the line was left, in the chart's terms: the bar times and prices of its anchors as saved.
    // The page's size after a restart need not be the same (the trading panel below it comes back at its
    // own height), so pixels are not kept.
    LKEEPER left{};
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        TTechForm* v = OpenDayChart(d, frame);
        ASSERT_NE(v, nullptr);
        // 画线工具 shows the tool box.
        const QRect lineBtn = d.Ui([&] { return frame->ToolBar1->Find("LineBtn")->rect; });
        d.Click(frame->ToolBar1, lineBtn.center());
        TLineToolBox* box = nullptr;
        ASSERT_TRUE(d.WaitFor("the line tool box", [&] { return (box = d.Find<TLineToolBox>()) != nullptr; }));
        const plat::Rect plot = d.Ui([&] { return v->PaneGeometries()[0].plot; });
        const int midY = (plot.top + plot.bottom) / 2;
        const QPoint a(plot.left + (plot.right - plot.left) * 3 / 10, midY + 30);
        const QPoint b(plot.left + (plot.right - plot.left) * 6 / 10, midY - 30);

        // 两点线段: two clicks place it; it is saved at once.
        d.Click(d.Ui([&] { return static_cast<QWidget*>(box->Buttons[1]); }));
        d.Click(v, a);
        Move(d, v, b - QPoint(20, 0));
        d.Click(v, b);
        ASSERT_TRUE(d.WaitFor("one line in linerec.dat", [&] { return StoredLines(d, v).size() == 1; }));
        const LKEEPER placed = StoredLines(d, v)[0];
        EXPECT_EQ(placed.Type, 2);
        EXPECT_FALSE(d.Ui([&] { return box->ButtonDown(2); })) << "the tool is raised once the line is placed";
        d.SaveShot(frame, "lines_placed_" + std::to_string(chinaDate));

        // Its second anchor dragged 5 bars to the right, from where the chart shows it.
        const double pitch = d.Ui([&] { return v->PaneGeometries()[0].Pitch(); });
        const QPoint bAnchor = AnchorPoint(d, v, placed, 1);
        ASSERT_GE(bAnchor.x(), 0);
        const QPoint b2 = bAnchor + QPoint(static_cast<int>(5 * pitch), 0);
        d.Click(v, bAnchor);
        Move(d, v, b2);
        d.Click(v, b2);
        ASSERT_TRUE(d.WaitFor("the dragged anchor saved", [&] {
            auto l = StoredLines(d, v);
            return l.size() == 1 && l[0].Times[1] > placed.Times[1] && l[0].Times[0] == placed.Times[0];
        }));
        // The whole line moved by its middle, 3 bars to the left.
        const LKEEPER dragged = StoredLines(d, v)[0];
        const QPoint m = (AnchorPoint(d, v, dragged, 0) + AnchorPoint(d, v, dragged, 1)) / 2;
        const QPoint m2 = m - QPoint(static_cast<int>(3 * pitch), 0);
        d.Click(v, m);
        Move(d, v, m2);
        d.Click(v, m2);
        ASSERT_TRUE(d.WaitFor("the moved line saved", [&] {
            auto l = StoredLines(d, v);
            return l.size() == 1 && l[0].Times[0] < dragged.Times[0] && l[0].Times[1] < dragged.Times[1];
        }));
        // Its anchors snap to the bars they are dropped on: the line is where its saved anchors put it,
        // not necessarily under the pointer that moved it.
        left = StoredLines(d, v)[0];
        EXPECT_TRUE(ShownAtItsAnchors(d, v, left)) << "the moved line lies over the bars it was saved at";

        // A horizontal line placed, then deleted with 删除画线.
        const QPoint h(plot.left + 40, plot.top + 30);
        d.Click(d.Ui([&] { return static_cast<QWidget*>(box->Buttons[23]); }));
        d.Click(v, h);
        ASSERT_TRUE(d.WaitFor("two lines saved", [&] { return StoredLines(d, v).size() == 2; }));
        d.Click(d.Ui([&] { return static_cast<QWidget*>(box->Buttons[17]); }));
        d.Click(v, QPoint(plot.left + 200, h.y()));
        ASSERT_TRUE(d.WaitFor("the horizontal line deleted", [&] { return StoredLines(d, v).size() == 1; }));
        d.SaveShot(frame, "lines_moved_" + std::to_string(chinaDate));
    });
    // After a restart the day chart reads its line back.
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        TTechForm* v = TechPane(d);
        if (!v) v = OpenDayChart(d, frame);
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(d.WaitFor("the chart ready", [&] { return v->ready && v->barCount > 40; }));
        EXPECT_TRUE(d.WaitFor("the line at the bars and prices where it was left",
                              [&] { return ShownAtItsAnchors(d, v, left); }));
        d.SaveShot(frame, "lines_after_restart_" + std::to_string(chinaDate));
    });
}

} // namespace

E2E_TEST(DrawnLines, PlacedDraggedMovedDeletedAndBackAfterARestart) {
    PlaceMoveAndRestart(20261215);
}

// The next day's data puts the bars and the price range elsewhere: the line still comes back on its bars.
E2E_TEST(DrawnLines, BackAfterARestartOnTheNextDaysData) {
    PlaceMoveAndRestart(20261216);
}
