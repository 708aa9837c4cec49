// The time-cycle box (螺历) on a contract's day chart, as a user turns it on: 画线工具 shows the tool box, its
// 螺历 button puts the box over the main pane below the caption line, framed and filled with dates; the
// box follows the crosshair's bar (its first row, the bar's date, changes when the crosshair moves back a
// few bars: the box is drawn exactly as the table of that bar's date); the button pressed again takes the
// box away.
#include "ChartSteps.h"
#include "E2eHarness.h"

#include "chart/Techfm.h"
#include "chart/lines/Line.h"
#include "chart/lines/Linetool.h"
#include "chart/lines/Luoli.h"
#include "foundation/UtilData.h"
#include "mainframe/Mainform.h"
#include "platform/Canvas.h"

#include <QToolButton>

namespace {

using namespace e2e::chart;

QRgb Rgb(uint32_t colour) {
    return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// The time-cycle table of the chart's bar i as the box draws it, on its own (UI thread).
QImage TableOfBar(TTechForm* v, int32_t i, const plat::Rect& r) {
    const uint32_t t = v->timeAxis[static_cast<size_t>(i)];
    const double date = (t >> 20) * 10000.0 + ((t >> 16) & 0xF) * 100.0 + ((t >> 11) & 0x1F);
    QImage img(r.right - r.left, r.bottom - r.top, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        plat::Canvas dc(&img);
        DrawLuoliTable(&dc, 0, 0, date);
    }
    return img;
}

} // namespace

E2E_TEST(DrawnLines, TheTimeCycleBoxFollowsTheCrosshairBar) {
    e2e::Session s({.chinaTime = 100500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        STKPTR picked{};
        TTechForm* v = OpenDayChartOfAFuturesRow(d, f, &picked);
        ASSERT_NE(v, nullptr);
        const QRect lineBtn = d.Ui([&] { return f->ToolBar1->Find("LineBtn")->rect; });
        d.Click(f->ToolBar1, lineBtn.center());
        TLineToolBox* box = nullptr;
        ASSERT_TRUE(d.WaitFor("the line tool box", [&] { return (box = d.Find<TLineToolBox>()) != nullptr; }));
        QWidget* luoli = d.Ui([&] { return static_cast<QWidget*>(box->Buttons[LINE_TOOL_LUOLI - 1]); });

        d.Click(luoli);
        plat::Rect r{};
        ASSERT_TRUE(d.WaitFor("the box over the main pane", [&] {
            r = v->luoliRect;
            return v->luoliOn && r.right - r.left > 100 && r.top == v->paneRects[0].top + 17;
        }));
        const int s10 = d.Ui([] { return DisplaySettings.fonts[9].size > 0 ? DisplaySettings.fonts[9].size : 12; });
        EXPECT_EQ(r.right - r.left, 4 * (4 * s10 + 5) - 2);
        EXPECT_EQ(r.bottom - r.top, 11 * (s10 + 1));
        const QRgb frame = Rgb(d.Ui([] { return DisplaySettings.colors[12]; }));
        const QRgb text = Rgb(d.Ui([] { return DisplaySettings.colors[29]; }));
        // The frame at both sides; the dates in the text colour.
        const QImage shot = d.Grab(v).convertToFormat(QImage::Format_RGB32);
        const int midY = (r.top + r.bottom) / 2;
        EXPECT_EQ(shot.pixel(r.left, midY), frame);
        EXPECT_EQ(shot.pixel(r.right - 1, midY), frame);
        int ink = 0;
        for (int y = r.top + 2 * (s10 + 1); y < r.bottom - 1; ++y)
            for (int x = r.left + 1; x < r.right - 1; ++x)
                ink += shot.pixel(x, y) == text;
        EXPECT_GT(ink, 9 * 4 * 20) << "nine rows of four dates";
        d.SaveShot(v, "tech_time_cycle_box");
        // The box on the chart is the table of the bar under the crosshair, or of the last bar without one.
        auto drawnAsTableOf = [&](int32_t bar) {
            const QImage drawn = d.Grab(v).convertToFormat(QImage::Format_RGB32).copy(
                r.left, r.top, r.right - r.left, r.bottom - r.top);
            return drawn == d.Ui([&] { return TableOfBar(v, bar, r); });
        };
        const int32_t last = d.Ui([&] { return static_cast<int32_t>(v->timeAxis.size()) - 1; });
        EXPECT_TRUE(drawnAsTableOf(last));
        EXPECT_FALSE(drawnAsTableOf(last - 3)) << "another bar, another table";

        // The crosshair on the last bar, then three bars back: the box shows that bar's dates.
        d.Key(v, Qt::Key_Left);
        ASSERT_TRUE(d.WaitFor("the crosshair on the last bar", [&] { return v->crosshairOn && v->cursorBar == last; }));
        for (int k = 0; k < 3; ++k)
            d.Key(v, Qt::Key_Left);
        ASSERT_TRUE(d.WaitFor("the crosshair three bars back", [&] { return v->cursorBar == last - 3; }));
        EXPECT_TRUE(drawnAsTableOf(last - 3));
        d.SaveShot(v, "tech_time_cycle_box_cursor");

        d.Click(luoli);
        EXPECT_TRUE(d.WaitFor("the box gone", [&] { return !v->luoliOn && v->luoliRect.right == v->luoliRect.left; }));
    });
}
