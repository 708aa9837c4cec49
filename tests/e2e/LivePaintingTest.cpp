// Painting as quotes come: the rows of a live quote list are repainted in place on the steady paint tick
// and every face is painted from its window's face buffer, only where something changed. What that leaves
// on the screen of a quote list and of a day chart is, pixel for pixel, what painting both panes whole
// the old way (every face drawn whole into a fresh bitmap) gives; the list pane's scroll bar, copied from
// the picture it keeps, shows what the style draws of it in every state the mouse and the keys bring.
#include "../support/ScrollBarPart.h"
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "OnScreen.h"
#include "TradingSteps.h"

#include "controls/Cachedscrollbar.h"
#include "controls/Controlpack.h"
#include "controls/Painttick.h"
#include "controls/Xemoscrollbar.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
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

// The scroll bar drawn by the style this once, as a plain scroll bar is on every paint.
QImage DrawnByTheStyle(QWidget* w) {
    controls::TCachedScrollBar::SetKeptFaces(false);
    QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    controls::TCachedScrollBar::SetKeptFaces(true);
    return image;
}

// Empty when the screen shows what painting the widget afresh paints (a whole repaint of a face, the
// style's drawing of a scroll bar); else where they first differ (both pictures saved under the shots
// folder).
std::string Differs(QWidget* w, const std::string& name, QImage (*paint)(QWidget*)) {
    const QImage screen = e2e::OnScreen(w), whole = paint(w);
    if (screen.size() != whole.size())
        return name + ": the screen shows " + std::to_string(screen.width()) + "x" +
               std::to_string(screen.height()) + ", painted afresh " + std::to_string(whole.width()) + "x" +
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

// Waits until nothing waits for the paint tick and the screen shows what painting the widget afresh
// paints (what: the wait's words); both pictures are taken in the same turn of the event loop.
void ExpectScreenIsPaintedAfresh(e2e::Driver& d, QWidget* w, const std::string& name, const std::string& what,
                                 QImage (*paint)(QWidget*)) {
    std::string differs;
    EXPECT_TRUE(d.WaitFor(
        what,
        [&] {
            if (controls::TickedUpdatesPending()) return false;
            differs = Differs(w, "live_painting_" + name, paint);
            return differs.empty();
        },
        20000))
        << differs;
}

void ExpectScreenIsAWholeRepaint(e2e::Driver& d, QWidget* w, const std::string& name) {
    ExpectScreenIsPaintedAfresh(
        d, w, name, "the screen showing what a whole repaint of the " + name + " paints", PaintedWhole);
}

// Logs in and waits for the main frame and its futures list; null frame or list when they do not come.
TReport* LogInToTheFuturesList(e2e::Driver& d, TMFrame** frame) {
    d.Login("demo", "demo123");
    *frame = d.WaitForFrame();
    TReport* list = nullptr;
    if (*frame) d.WaitFor("the futures list", [&] { return (list = e2e::chart::FuturesList(d)) != nullptr; });
    return list;
}

// Logs in and opens the day chart of a contract of the futures list; null when it does not come.
TTechForm* LogInToTheDayChart(e2e::Driver& d, STKPTR* picked) {
    TMFrame* frame = nullptr;
    if (!LogInToTheFuturesList(d, &frame)) return nullptr;
    return e2e::chart::OpenDayChartOfAFuturesRow(d, frame, picked);
}

// Starts the servers and the program in the day session, logs in and runs the script on the main frame
// and its futures list.
void OnTheFuturesList(const std::function<void(e2e::Session&, e2e::Driver&, TMFrame*, TReport*)>& script) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* frame = nullptr;
        TReport* list = LogInToTheFuturesList(d, &frame);
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(list, nullptr);
        script(s, d, frame, list);
    });
}

} // namespace

E2E_TEST(LivePainting, QuoteListAndDayChartOnTheScreenAreWhatAWholeRepaintPaints) {
    OnTheFuturesList([&](e2e::Session& s, e2e::Driver& d, TMFrame* frame, TReport* list) {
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

// The list pane's own scroll bar keeps the style's picture while its look is unchanged: what the screen
// shows of it is, in every state the mouse and the keys bring it to, what the style draws of it then.
E2E_TEST(LivePainting, TheListsScrollBarOnTheScreenIsWhatTheStyleDrawsInEveryState) {
    OnTheFuturesList([&](e2e::Session& s, e2e::Driver& d, TMFrame* frame, TReport* list) {
        controls::TXemoScrollBar* bar = list->ScrollBar2;
        ASSERT_TRUE(d.WaitFor("the list's vertical scroll bar with rows to scroll",
                              [&] { return bar->isVisible() && bar->maximum() > bar->minimum() + 2; }));
        // The whole bar painted again (a pointer or a press repaints only the parts it changes, as with
        // any scroll bar), twice: the second paint copies the kept picture (unless a button is held on the
        // bar), which has to be the state's.
        auto expectStyleFace = [&](const std::string& state, bool held = false) {
            const bool copied = d.Ui([&] {
                bar->repaint();
                const int64_t draws = bar->StyleDraws();
                bar->repaint();
                return bar->StyleDraws() == draws;
            });
            EXPECT_EQ(copied, !held) << state;
            ExpectScreenIsPaintedAfresh(d, bar, "scroll_bar",
                                        "the list's scroll bar on the screen as the style draws it " + state,
                                        DrawnByTheStyle);
        };
        auto move = [&](QPoint at, const char* where) {
            d.Ui([&] { QTest::mouseMove(bar, at); });
            expectStyleFace(std::string("with the pointer ") + where);
        };
        expectStyleFace("at rest");
        move(d.Ui([&] { return ScrollBarPart(bar, QStyle::SC_ScrollBarSlider); }), "over the slider");
        move(d.Ui([&] { return ScrollBarPart(bar, QStyle::SC_ScrollBarAddPage); }),
             "over the groove below it");
        // A click on the groove pages down; the pointer stays over the groove, then goes back to the slider.
        const int top = d.Ui([&] { return bar->value(); });
        d.Click(bar, d.Ui([&] { return ScrollBarPart(bar, QStyle::SC_ScrollBarAddPage); }));
        ASSERT_TRUE(d.WaitFor("the list paged down", [&] { return bar->value() > top; }));
        expectStyleFace("after a click on the groove");
        move(d.Ui([&] { return ScrollBarPart(bar, QStyle::SC_ScrollBarSlider); }), "back over the slider");
        // The slider dragged: drawn sunk while held, kept again once let go.
        const QPoint slider = d.Ui([&] { return ScrollBarPart(bar, QStyle::SC_ScrollBarSlider); });
        const int dragged = d.Ui([&] { return bar->value(); });
        d.Ui([&] { QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, slider); });
        d.Ui([&] { QTest::mouseMove(bar, slider + QPoint(0, 30)); });
        expectStyleFace("while its slider is held", true);
        d.Ui([&] { QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, slider + QPoint(0, 30)); });
        EXPECT_TRUE(d.WaitFor("the slider dragged down", [&] { return bar->value() != dragged; }));
        expectStyleFace("once its slider is let go");
        // The keys scroll the list; the pointer leaves the bar.
        const int before = d.Ui([&] { return bar->value(); });
        d.Key(list->DrawGrid1, Qt::Key_PageUp);
        EXPECT_TRUE(d.WaitFor("the list paged up", [&] { return bar->value() < before; }));
        expectStyleFace("after Page Up over the list");
        move(QPoint(-40, 40), "gone to the list");
        d.Key(list->DrawGrid1, Qt::Key_PageDown);
        expectStyleFace("after Page Down over the list");
        // A smaller window makes the bar shorter.
        const int height = d.Ui([&] { return bar->height(); });
        d.Ui([&] {
            frame->resize(frame->width() - 120, frame->height() - 160);
            return 0;
        });
        EXPECT_TRUE(d.WaitFor("a shorter scroll bar", [&] { return bar->height() < height; }));
        expectStyleFace("in a smaller window");
        d.SaveShot(frame, "live_painting_scroll_bar");
    });
}

// A live quote of the day chart's contract is drawn on the next paint tick, not in the turn it comes in:
// caught between the two, the chart has taken the quote and not yet drawn it; the tick then draws it.
E2E_TEST(LivePainting, ALiveQuoteOfTheDayChartIsDrawnOnTheNextTick) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        STKPTR picked{};
        TTechForm* chart = LogInToTheDayChart(d, &picked);
        ASSERT_NE(chart, nullptr);
        int64_t updates = d.Ui([&] { return chart->LiveUpdates(); });
        int64_t renders = d.Ui([&] { return chart->Renders(); });
        // Looked at turn after turn (a wait's polls could fall on either side of the tick every time).
        bool caught = false;
        for (int look = 0; look < 2000000 && !caught; ++look)
            caught = d.Ui([&] {
                const bool waiting = chart->LiveUpdates() > updates && chart->Renders() == renders &&
                                     controls::TickedUpdatesPending();
                updates = chart->LiveUpdates();
                renders = chart->Renders();
                return waiting;
            });
        ASSERT_TRUE(caught) << "no live quote of the chart's contract was seen waiting for the tick";
        ASSERT_TRUE(d.WaitFor("the quote drawn on the tick", [&] { return chart->Renders() > renders; }));
        s.Push().Stop();
        ExpectScreenIsAWholeRepaint(d, chart, "chart_after_tick");
    });
}

namespace {

std::string Text(const QLabel* l) {
    return l ? l->text().toStdString() : std::string("(no label)");
}

// What the data window shows of the bar under the crosshair, beside the bar the chart holds; empty when
// they agree or no bar is under the crosshair.
std::string DataWindowBehind(TTechForm* chart) {
    if (chart->cursorBar < 0 || static_cast<uint32_t>(chart->cursorBar) >= chart->barCount) return {};
    const BAR& bar = chart->bars[static_cast<size_t>(chart->cursorBar)];
    const STKINFO* info = chart->attr.stock.GetInfo();
    char date[16], close[32], volume[32];
    std::snprintf(date, sizeof date, "%04u%02u%02u", bar.time >> 20, (bar.time >> 16) & 0xF,
                  (bar.time >> 11) & 0x1F);
    std::snprintf(close, sizeof close, "%.*f", info->decimals,
                  bar.close / double(info->divisor ? info->divisor : 1));
    std::snprintf(volume, sizeof volume, "%.0f", static_cast<double>(bar.volume));
    const std::string shown = Text(chart->BarInfoLabel(11)) + " close " + Text(chart->BarInfoLabel(14)) +
                              " volume " + Text(chart->BarInfoLabel(18));
    const std::string held = std::string(date) + " close " + close + " volume " + volume;
    return shown == held ? std::string()
                         : "the data window shows " + shown + ", the bar under the crosshair is " + held;
}

// The push server trades the chart's contract on a scripted path once the test writes it.
void LetTheTestTradeTheContract(e2e::Session& s) {
    s.WriteFile("bin/pricepath.txt", "# the model's own prices until the test trades the contract\n");
    s.EditFile("bin/pushserver.ini", [](std::string t) {
        return e2e::trading::AddToSection(t, "Push", "PricePath=pricepath.txt\n");
    });
}

// The push server's price path for the contract: a trade every 100 ms for two minutes, each a price unit
// above the one before.
std::string TradesEvery100Ms(e2e::Driver& d, const STKPTR& picked) {
    return d.Ui([&] {
        const STKINFO* info = picked.GetInfo();
        const STKQUOTE* q = picked.GetQuote();
        const uint32_t price = q->last && q->last != 0xFFFFFFFF ? q->last : q->prevClose;
        std::string text;
        char line[96];
        for (int i = 1; i <= 1200; ++i) {
            std::snprintf(line, sizeof line, "%d %.*s %.4f\n", i * 100,
                          static_cast<int>(strnlen(info->code, sizeof info->code)), info->code,
                          (price + i) / double(info->divisor ? info->divisor : 1));
            text += line;
        }
        return text;
    });
}

} // namespace

// While quotes of its contract come, the day chart's data window shows at every turn the bar under the
// crosshair as the chart drew it, its close moving with the trades; the bar table shown with F1 holds a
// row for every bar drawn.
E2E_TEST(LivePainting, TheDataWindowAndTheBarTableFollowTheDrawnBars) {
    e2e::Session s({.chinaTime = kDaySession});
    LetTheTestTradeTheContract(s);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        STKPTR picked{};
        TTechForm* chart = LogInToTheDayChart(d, &picked);
        ASSERT_NE(chart, nullptr);
        ASSERT_TRUE(d.WaitFor("the server's history", [&] { return e2e::chart::HoldsServerHistory(chart); }));
        // Left brings the crosshair onto the last bar with the data window.
        d.Key(chart, Qt::Key_Left);
        ASSERT_TRUE(d.WaitFor("the crosshair on the last bar with the data window", [&] {
            return chart->crosshairOn && chart->BarInfoBoxShown() &&
                   chart->cursorBar == static_cast<int32_t>(chart->barCount) - 1;
        }));
        // A trade of the contract every 100 ms, each a price unit above the one before.
        s.WriteFile("bin/pricepath.txt", TradesEvery100Ms(d, picked));
        std::string behind;
        std::set<std::string> closes;
        ASSERT_TRUE(d.WaitFor(
            "the last bar's close moving three times in the data window",
            [&] {
                if (behind.empty()) behind = DataWindowBehind(chart);
                closes.insert(Text(chart->BarInfoLabel(14)));
                return !behind.empty() || closes.size() > 3;
            },
            60000));
        EXPECT_EQ(behind, "");
        // F1: the bar table, a row for each bar drawn as trades keep coming.
        d.Key(chart, Qt::Key_F1);
        ASSERT_TRUE(d.WaitFor("the bar table", [&] { return chart->BarTableShown(); }));
        const int64_t renders = d.Ui([&] { return chart->Renders(); });
        std::string rows;
        ASSERT_TRUE(d.WaitFor(
            "the bar table drawn again with live quotes",
            [&] {
                if (rows.empty() && chart->DrawGrid1->RowCount() != static_cast<int>(chart->barCount) + 1)
                    rows = std::to_string(chart->DrawGrid1->RowCount()) + " rows for " +
                           std::to_string(chart->barCount) + " bars";
                return !rows.empty() || chart->Renders() > renders + 3;
            },
            60000));
        EXPECT_EQ(rows, "");
    });
}

// Live quotes of a day chart never wait for a tick that does not come: they are drawn as they come before
// and after F8 switches the chart to another period, and once Escape has left the chart and the push
// server stops, nothing waits for the tick.
E2E_TEST(LivePainting, ALiveChartSwitchedToAnotherPeriodOrLeftLeavesNothingWaiting) {
    e2e::Session s({.chinaTime = kDaySession});
    LetTheTestTradeTheContract(s);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        STKPTR picked{};
        TTechForm* opened = LogInToTheDayChart(d, &picked);
        ASSERT_NE(opened, nullptr);
        QPointer<TTechForm> chart(opened);
        ASSERT_TRUE(d.WaitFor("the server's history", [&] { return e2e::chart::HoldsServerHistory(chart); }));
        s.WriteFile("bin/pricepath.txt", TradesEvery100Ms(d, picked));
        // Live quotes drawn as they come, before and after the period changes.
        auto drawsLiveQuotes = [&](const char* what) {
            const int64_t updates = d.Ui([&] { return chart->LiveUpdates(); });
            const int64_t renders = d.Ui([&] { return chart->Renders(); });
            EXPECT_TRUE(d.WaitFor(
                what,
                [&] { return chart && chart->LiveUpdates() > updates + 2 && chart->Renders() > renders + 2; },
                60000));
        };
        drawsLiveQuotes("live quotes of the day chart drawn");
        const uint8_t before = d.Ui([&] { return chart->attr.period; });
        d.Key(chart, Qt::Key_F8);
        ASSERT_TRUE(d.WaitFor("another period after F8", [&] {
            return chart && chart->attr.period != before && chart->ready && chart->barCount > 0;
        }));
        drawsLiveQuotes("live quotes of the other period drawn");
        d.Key(chart, Qt::Key_Escape);
        ASSERT_TRUE(d.WaitFor("the chart left", [&] { return !chart || !chart->isVisible(); }));
        s.Push().Stop();
        EXPECT_TRUE(d.WaitFor(
            "nothing waiting for the tick", [&] { return !controls::TickedUpdatesPending(); }, 20000));
        if (chart) {
            // What came was taken in: drawing it again takes nothing new.
            const int64_t renders = d.Ui([&] { return chart->Renders(); });
            EXPECT_FALSE(d.Ui([&] { return chart->TakeLiveUpdates(); }));
            EXPECT_EQ(d.Ui([&] { return chart->Renders(); }), renders);
        }
    });
}
