// Drawn lines as a user draws them: on a futures contract's day chart, 画线工具 shows the tool box; a tool
// is picked, a line placed with two clicks, its anchor dragged, the whole line moved, a second line
// placed and deleted with the delete tool; after a restart the chart shows the line again. A text label
// takes its text from its dialog, and a line's own menu edits its end points and deletes all lines. 数据刷新
// between a line's two clicks leaves the line being placed.
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "chart/Techfm.h"
#include "chart/lines/LineFile.h"
#include "chart/lines/Lineproperty.h"
#include "chart/lines/Linetool.h"
#include "chart/lines/Textline.h"
#include "controls/Xpbutton.h"
#include "mainframe/Mainform.h"
#include "marketdata/MarketData.h"
#include "platform/Text.h"
#include "quotelist/Reptform.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <cmath>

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
        TLineToolBox* box = ShowLineToolBox(d, frame);
        ASSERT_NE(box, nullptr);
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

template <class T> T* ModalOf(e2e::Driver& d, const char* what) {
    T* dlg = nullptr;
    d.WaitFor(what, [&] { return (dlg = dynamic_cast<T*>(QApplication::activeModalWidget())) != nullptr; });
    return dlg;
}

} // namespace

// A text label placed with 文字 takes the text typed into its dialog; 画线属性 from a line's menu sets its
// end point's price and date; 全部删除 from the menu asks first, and deletes every line only on 是.
E2E_TEST(DrawnLines, TextLabelPropertiesAndDeleteAllFromTheLineMenu) {
    e2e::Session s({.chinaTime = kDaySession, .chinaDate = 20261215});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        TTechForm* v = OpenDayChart(d, frame);
        ASSERT_NE(v, nullptr);
        TLineToolBox* box = ShowLineToolBox(d, frame);
        ASSERT_NE(box, nullptr);
        const TechPaneGeometry g = d.Ui([&] { return v->PaneGeometries()[0]; });
        const QPoint at(g.plot.left + 120, g.plot.top + 60);

        // 文字: the click opens the text dialog; what is typed there is the label.
        d.Click(d.Ui([&] { return static_cast<QWidget*>(box->Buttons[LINE_TEXT - 1]); }));
        d.ClickLater(v, at);
        TTextLineDlg* text = ModalOf<TTextLineDlg>(d, "the text dialog");
        ASSERT_NE(text, nullptr);
        d.Type(text->Edit1, QString::fromUtf8("支撑位"));
        d.ClickLater(text->Button1);
        ASSERT_TRUE(d.WaitFor("the label saved", [&] { return StoredLines(d, v).size() == 1; }));
        const LKEEPER label = StoredLines(d, v)[0];
        EXPECT_EQ(label.Type, LINE_TEXT);
        EXPECT_EQ(std::string(label.Text), plat::Utf8ToGbk("支撑位"));
        d.SaveShot(v, "lines_text_label");

        // 画线属性 on the label: a price typed into its dialog is the label's price, on the same bar.
        const QPoint on = d.Ui([&] {
            const TechPaneGeometry now = v->PaneGeometries()[0];
            for (uint32_t k = 0; k < now.timeCount; ++k)
                if (now.times[k] == label.Times[0]) return QPoint(now.X(k) + 3, now.Y(label.Prices[0]) + 3);
            return QPoint(-1, -1);
        });
        ASSERT_GE(on.x(), 0);
        ASSERT_TRUE(ChooseInLineMenu(d, v, on, "N35"));
        TLinePropertyDlg* props = ModalOf<TLinePropertyDlg>(d, "the line's properties");
        ASSERT_NE(props, nullptr);
        EXPECT_FALSE(d.Ui([&] { return props->Edit2->isVisibleTo(props); })) << "a label has one end point";
        const double price = std::floor(g.minimum + (g.maximum - g.minimum) / 3);
        d.Ui([&] {
            props->Edit1->setText(QString::number(price, 'f', 0));
            return 0;
        });
        d.ClickLater(props->XPButton2);
        ASSERT_TRUE(d.WaitFor("the new price saved", [&] {
            auto l = StoredLines(d, v);
            return l.size() == 1 && std::fabs(l[0].Prices[0] - price) < 0.5 && l[0].Times[0] == label.Times[0];
        }));

        // 全部删除 from the menu: 否 keeps the lines, 是 deletes them.
        const LKEEPER moved = StoredLines(d, v)[0];
        const QPoint now = d.Ui([&] {
            const TechPaneGeometry p = v->PaneGeometries()[0];
            for (uint32_t k = 0; k < p.timeCount; ++k)
                if (p.times[k] == moved.Times[0]) return QPoint(p.X(k) + 3, p.Y(moved.Prices[0]) + 3);
            return QPoint(-1, -1);
        });
        ASSERT_TRUE(ChooseInLineMenu(d, v, now, "A1"));
        e2e::trading::AnswerBox(d, QMessageBox::NoRole);
        EXPECT_EQ(StoredLines(d, v).size(), 1u);
        ASSERT_TRUE(ChooseInLineMenu(d, v, now, "A1"));
        e2e::trading::AnswerBox(d, QMessageBox::YesRole);
        EXPECT_TRUE(d.WaitFor("every line deleted", [&] { return StoredLines(d, v).empty(); }));
    });
}

// 数据刷新 between the two clicks of a line takes the bars again and leaves the line being placed: the
// second click places it.
E2E_TEST(DrawnLines, ALineBeingPlacedOutlivesADataRefresh) {
    e2e::Session s({.chinaTime = kDaySession, .chinaDate = 20261215});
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
        const int midY = (plot.top + plot.bottom) / 2;
        const QPoint a(plot.left + (plot.right - plot.left) * 3 / 10, midY + 30);
        const QPoint b(plot.left + (plot.right - plot.left) * 6 / 10, midY - 30);
        d.Click(d.Ui([&] { return static_cast<QWidget*>(box->Buttons[1]); })); // 两点线段
        d.Click(v, a);
        // The refresh takes the bars from the server again: the second click waits for a bar under it (a
        // click past the last bar places nothing).
        d.Click(frame->ToolBar1, d.Ui([&] { return frame->ToolBar1->Find("ToolButton9")->rect.center(); }));
        ASSERT_TRUE(d.WaitFor("a bar under the second point", [&] {
            const TechPaneGeometry g = v->PaneGeometries()[0];
            return g.BarAt(b.x()) < g.timeCount;
        }));
        Move(d, v, b - QPoint(20, 0));
        d.Click(v, b);
        EXPECT_TRUE(d.WaitFor("the line in linerec.dat", [&] { return StoredLines(d, v).size() == 1; }));
        d.SaveShot(frame, "lines_placed_over_a_refresh");
    });
}

E2E_TEST(DrawnLines, PlacedDraggedMovedDeletedAndBackAfterARestart) {
    PlaceMoveAndRestart(20261215);
}

// The next day's data puts the bars and the price range elsewhere: the line still comes back on its bars.
E2E_TEST(DrawnLines, BackAfterARestartOnTheNextDaysData) {
    PlaceMoveAndRestart(20261216);
}
