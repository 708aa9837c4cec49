// Painting as quotes come: the rows of a live quote list are repainted in place on the steady paint tick
// and every face is painted from its window's face buffer, only where something changed. What that leaves
// on the screen of a quote list and of a day chart is, pixel for pixel, what painting both panes whole
// the old way (every face drawn whole into a fresh bitmap) gives.
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "OnScreen.h"

#include "controls/Controlpack.h"
#include "controls/Painttick.h"

#include <QPixmap>
#include <QScreen>

#include <string>

namespace {

constexpr int kDaySession = 100500;

// The widget painted whole the old way.
QImage PaintedWhole(QWidget* w) {
    controls::SetWholeFaces(true);
    QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    controls::SetWholeFaces(false);
    return image;
}

// Empty when the screen shows what a whole repaint paints; else where they first differ (both pictures
// saved under the shots folder).
std::string Differs(QWidget* w, const std::string& name) {
    const QImage screen = e2e::OnScreen(w), whole = PaintedWhole(w);
    if (screen.size() != whole.size())
        return name + ": the screen shows " + std::to_string(screen.width()) + "x" +
               std::to_string(screen.height()) + ", a whole repaint " + std::to_string(whole.width()) + "x" +
               std::to_string(whole.height()) + "\n";
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if (screen.pixel(x, y) != whole.pixel(x, y)) {
                screen.save(QString::fromStdString(e2e::ShotsFolder() + "/" + name + "_screen.png"), "PNG");
                whole.save(QString::fromStdString(e2e::ShotsFolder() + "/" + name + "_whole.png"), "PNG");
                return name + ": first differs at (" + std::to_string(x) + ", " + std::to_string(y) + ")\n";
            }
    return {};
}

// Waits until nothing waits for the paint tick and the screen shows what a whole repaint of the widget
// paints; both pictures are taken in the same turn of the event loop.
void ExpectScreenIsAWholeRepaint(e2e::Driver& d, QWidget* w, const std::string& name) {
    std::string differs;
    EXPECT_TRUE(d.WaitFor(
        "the screen showing what a whole repaint of the " + name + " paints",
        [&] {
            if (controls::TickedUpdatesPending()) return false;
            differs = Differs(w, "live_painting_" + name);
            return differs.empty();
        },
        20000))
        << differs;
}

// Logs in and waits for the main frame and its futures list; null frame or list when they do not come.
TReport* LogInToTheFuturesList(e2e::Driver& d, TMFrame** frame) {
    d.Login("demo", "demo123");
    *frame = d.WaitForFrame();
    TReport* list = nullptr;
    if (*frame) d.WaitFor("the futures list", [&] { return (list = e2e::chart::FuturesList(d)) != nullptr; });
    return list;
}

} // namespace

E2E_TEST(LivePainting, QuoteListAndDayChartOnTheScreenAreWhatAWholeRepaintPaints) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* frame = nullptr;
        TReport* list = LogInToTheFuturesList(d, &frame);
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(list, nullptr);
        // Quotes repaint rows of the list in place, tick after tick.
        const int64_t cells = d.Ui([&] { return list->DrawGrid1->CellsPainted(); });
        ASSERT_TRUE(d.WaitFor("rows of the list repainted in place as quotes come",
                              [&] { return list->DrawGrid1->CellsPainted() > cells + 100; }));
        d.SaveShot(frame, "live_painting");
        // Once quotes stop, the screen holds what was painted piece by piece.
        s.Push().Stop();
        ExpectScreenIsAWholeRepaint(d, list, "list");
        // The day chart opened from the list is painted in parts as its bars, indicators and quotes come.
        ASSERT_TRUE(s.Push().Start());
        STKPTR picked{};
        TTechForm* chart = e2e::chart::OpenDayChartOfAFuturesRow(d, frame, &picked);
        ASSERT_NE(chart, nullptr);
        s.Push().Stop();
        ExpectScreenIsAWholeRepaint(d, chart, "chart");
    });
}
