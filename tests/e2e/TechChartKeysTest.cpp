// The K-line chart's keys and its time axis as a user works them on a futures contract's day chart: Right
// with no crosshair puts it on the page's last bar, Ctrl+Left scrolls by the bars the plot holds less five,
// the pane command box's arrows by half a page, a drag of the time axis from the last page first holds the
// page; a click in a sub-chart pane frames its axis column in the active-pane colour; a drawn line under the
// pointer shows its handles, Delete takes off a line grabbed or pointed at by an anchor (not one the pointer
// merely lies on), and grabbing a line takes the crosshair and the data window away.
#include "ChartSteps.h"
#include "E2eHarness.h"

#include "chart/Techfm.h"
#include "chart/lines/LineFile.h"
#include "chart/lines/Linetool.h"
#include "foundation/UtilData.h"
#include "mainframe/Mainform.h"
#include "platform/Window.h"
#include "views/Mvcmdbox.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

namespace {

using namespace e2e::chart;

constexpr int kDaySession = 100500;

// A pointer move over the chart with the buttons given held.
void Move(e2e::Driver& d, QWidget* w, QPoint at, Qt::MouseButtons held = Qt::NoButton) {
    d.Ui([&] {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, held,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        return 0;
    });
}

int32_t BarsThePlotHolds(TTechForm* v) {
    return static_cast<int32_t>(v->PlotWidth() / TechPitch(v->ZoomLevel()));
}

// The pixels of a saved anchor on the main pane.
QPoint AnchorAt(e2e::Driver& d, TTechForm* v, const LKEEPER& line, int i) {
    return d.Ui([&] {
        const TechPaneGeometry g = v->PaneGeometries()[0];
        for (uint32_t k = 0; k < g.timeCount; ++k)
            if (g.times[k] == line.Times[i]) return QPoint(g.X(k), g.Y(line.Prices[i]));
        return QPoint(-1, -1);
    });
}

// Pixels that differ between two pictures in the box of 9 by 9 around p.
int ChangedAround(const QImage& a, const QImage& b, QPoint p) {
    int n = 0;
    for (int y = p.y() - 4; y <= p.y() + 4; ++y)
        for (int x = p.x() - 4; x <= p.x() + 4; ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

E2E_TEST(TechChart, KeysTimeAxisDragAndDeleteOfADrawnLine) {
    e2e::Session s({.chinaTime = kDaySession, .chinaDate = 20261215});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        STKPTR picked{};
        TTechForm* v = OpenDayChartOfAFuturesRow(d, frame, &picked);
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(d.WaitFor("the server's history", [&] { return HoldsServerHistory(v); }));

        // One level in, then Ctrl+Left on the last page: back by the bars the plot holds less five.
        const uint32_t zoom = d.Ui([&] { return v->ZoomLevel(); });
        d.Key(v, Qt::Key_Up);
        ASSERT_EQ(d.Ui([&] { return v->ZoomLevel(); }), zoom + 1);
        const int32_t lastStart = d.Ui([&] { return v->FirstVisibleBar(); });
        const int32_t holds = d.Ui([&] { return BarsThePlotHolds(v); });
        ASSERT_GT(lastStart, holds);
        d.Key(v, Qt::Key_Left, Qt::ControlModifier);
        EXPECT_EQ(d.Ui([&] { return v->firstVisible; }), lastStart - (holds - 5));
        // Right with no crosshair: the crosshair on the page's last bar, with the data window.
        d.Key(v, Qt::Key_Right);
        ASSERT_TRUE(d.WaitFor("the crosshair and its data window", [&] { return v->crosshairOn && v->BarInfoBoxShown(); }));
        EXPECT_EQ(d.Ui([&] { return v->cursorBar; }), lastStart - (holds - 5) + holds - 1);
        d.Key(v, Qt::Key_Left);
        EXPECT_EQ(d.Ui([&] { return v->cursorBar; }), lastStart - (holds - 5) + holds - 2);
        d.Key(v, Qt::Key_Escape);
        ASSERT_TRUE(d.WaitFor("the crosshair off", [&] { return !v->crosshairOn; }));

        // The time axis dragged to the right from the last page: the first step holds the page, the second
        // moves it.
        d.Key(v, Qt::Key_End, Qt::ControlModifier);
        ASSERT_EQ(d.Ui([&] { return v->firstVisible; }), -1);
        const TechPaneGeometry g = d.Ui([&] { return v->PaneGeometries()[0]; });
        const int strip = d.Ui([&] { return v->chartRect.bottom - 8; });
        const int x0 = g.plot.left + 40;
        const int step = static_cast<int>(2 * g.Pitch());
        d.Ui([&] {
            QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, QPoint(x0, strip));
            return 0;
        });
        Move(d, v, QPoint(x0 + step, strip), Qt::LeftButton);
        EXPECT_EQ(d.Ui([&] { return v->firstVisible; }), lastStart) << "the first step holds the page";
        Move(d, v, QPoint(x0 + 2 * step, strip), Qt::LeftButton);
        EXPECT_EQ(d.Ui([&] { return v->firstVisible; }), lastStart - 2);
        d.Ui([&] {
            QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, QPoint(x0 + 2 * step, strip));
            return 0;
        });
        d.Key(v, Qt::Key_End, Qt::ControlModifier);

        // The pane command box's arrows: half a page back, and forward again to the last page.
        QWidget* cmdBox = d.Ui([&] { return plat::GetWidget(v->chartCmdBox->GetHandle()); });
        ASSERT_NE(cmdBox, nullptr);
        auto arrow = [&](int index) {
            return d.Ui([&] {
                for (int x = 0; x < cmdBox->width(); ++x)
                    if (v->chartCmdBox->ButtonAt(x) == index) return QPoint(x + 3, cmdBox->height() / 2);
                return QPoint(-1, -1);
            });
        };
        d.Click(cmdBox, arrow(2));
        EXPECT_TRUE(d.WaitFor("half a page back", [&] { return v->firstVisible == lastStart - holds / 2; }));
        d.Click(cmdBox, arrow(3));
        EXPECT_TRUE(d.WaitFor("the last page again", [&] { return v->firstVisible == -1; }));

        // A click on the second sub-chart pane's axis column makes it the active one, the column framed in
        // the active-pane colour (nothing is selected).
        const plat::Rect sub = d.Ui([&] { return v->paneRects[2]; });
        d.Click(v, QPoint(sub.left + 10, sub.top + 30));
        ASSERT_TRUE(d.WaitFor("the pane active", [&] { return v->activePane == 2; }));
        const plat::Color framed = d.Ui([&] { return static_cast<plat::Color>(DisplaySettings.colors[14]); });
        EXPECT_EQ(QColor(d.Grab(v).pixel(sub.left, sub.top + 10)),
                  QColor(plat::RedOf(framed), plat::GreenOf(framed), plat::BlueOf(framed)));

        // Two segments drawn with the tool box.
        TLineToolBox* box = ShowLineToolBox(d, frame);
        ASSERT_NE(box, nullptr);
        const int midY = (g.plot.top + g.plot.bottom) / 2, w = g.plot.right - g.plot.left;
        for (int k = 0; k < 2; ++k) {
            d.Click(d.Ui([&] { return static_cast<QWidget*>(box->Buttons[LINE_DOT_DOT - 1]); }));
            d.Click(v, QPoint(g.plot.left + w * (2 + 4 * k) / 10, midY + 40));
            d.Click(v, QPoint(g.plot.left + w * (4 + 4 * k) / 10, midY - 40));
            ASSERT_TRUE(d.WaitFor("the segment saved", [&] { return StoredLines(d, v).size() == size_t(k) + 1; }));
        }
        const LKEEPER first = StoredLines(d, v)[0];
        const QPoint a = AnchorAt(d, v, first, 0), b = AnchorAt(d, v, first, 1), mid = (a + b) / 2;
        ASSERT_GE(a.x(), 0);
        // The pointer on the line: its handles show.
        Move(d, v, QPoint(g.plot.left + 5, g.plot.top + 5));
        const QImage plain = d.Grab(v);
        Move(d, v, mid);
        const QImage hovered = d.Grab(v);
        EXPECT_GT(ChangedAround(plain, hovered, a), 6) << "a handle at the first anchor";
        EXPECT_GT(ChangedAround(plain, hovered, b), 6) << "a handle at the second anchor";
        d.SaveShot(frame, "tech_keys_line_hovered");
        // Delete with the pointer merely on the line leaves it.
        d.Key(v, Qt::Key_Delete);
        EXPECT_EQ(StoredLines(d, v).size(), 2u) << "the pointer over a line's body does not delete it";
        // The crosshair on, the line grabbed by its body: the crosshair goes; Delete takes the line off.
        d.DoubleClick(v, QPoint(g.plot.left + w / 2, g.plot.top + 20));
        ASSERT_TRUE(d.WaitFor("the crosshair", [&] { return v->crosshairOn && v->BarInfoBoxShown(); }));
        Move(d, v, mid);
        d.Click(v, mid);
        EXPECT_TRUE(d.WaitFor("the crosshair and data window gone", [&] { return !v->crosshairOn && !v->BarInfoBoxShown(); }));
        d.Key(v, Qt::Key_Delete);
        ASSERT_TRUE(d.WaitFor("the grabbed line deleted", [&] {
            auto l = StoredLines(d, v);
            return l.size() == 1 && l[0].Times[0] != first.Times[0];
        }));
        // The pointer on the other line's anchor: Delete takes it off.
        const LKEEPER second = StoredLines(d, v)[0];
        Move(d, v, AnchorAt(d, v, second, 1));
        d.Key(v, Qt::Key_Delete);
        EXPECT_TRUE(d.WaitFor("the line under the pointer deleted", [&] { return StoredLines(d, v).empty(); }));
    });
}

} // namespace
