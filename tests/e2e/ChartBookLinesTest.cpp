// The account's position on the K-line chart as a user meets it: logged in to quotes and to trading on the
// local servers, a contract bought from the order panel after a click on its quote-list row, then 日线 on
// the tool bar: the contract's day chart draws the position as a two-pixel line across the price pane at
// its average price, with its box of text at the pane's left edge; a second buy while the chart is open
// reaches the chart's book without moving the chart.
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "chart/Techfm.h"
#include "foundation/UtilData.h"
#include "mainframe/Mainform.h"
#include "trading/connection/TradeBooks.h"

#include <QTest>

#include <cmath>
#include <filesystem>

namespace {

using namespace e2e::chart;
using namespace e2e::trading;

int Held(const std::string& contract) {
    int n = 0;
    for (int i = 0; i < Positions.GetCount(); ++i)
        if (contract == Positions.GetData()[i].Contract && Positions.GetData()[i].Direction == '2')
            n += Positions.GetData()[i].Quantity;
    return n;
}

TTechForm* DayChartOf(e2e::Driver& d, STKPTR stock) {
    for (TMultiViewChild* p : d.Panes())
        if (auto* t = dynamic_cast<TTechForm*>(p); t && t->isVisible() && t->ready &&
                                                   t->attr.stock.market == stock.market &&
                                                   t->attr.stock.index == stock.index && t->barCount > 0)
            return t;
    return nullptr;
}

// The row of the price pane at a price, as the chart maps it (UI thread).
int RowOf(TTechForm* v, double price) {
    const TechPaneGeometry g = v->PaneGeometries().front();
    const int top = g.plot.top - 17, bottom = g.plot.bottom; // the rectangle the indicator paints in
    const double k = (bottom - top - 17) / (g.maximum - g.minimum);
    const double clamped = std::fmin(std::fmax(price, g.minimum), g.maximum);
    return g.reversed ? top + 17 + static_cast<int>(std::trunc((clamped - g.minimum) * k))
                      : bottom - static_cast<int>(std::trunc((clamped - g.minimum) * k));
}

// Pixels of a colour on a row of the price pane's plot, and the plot's width (UI thread).
int PixelsOnRow(TTechForm* v, int row, plat::Color colour, int* width) {
    const TechPaneGeometry g = v->PaneGeometries().front();
    *width = g.plot.right - g.plot.left;
    int n = 0;
    for (int x = g.plot.left; x < g.plot.right; ++x)
        n += v->Surface().GetPixel(x, row) == colour;
    return n;
}

} // namespace

E2E_TEST(TechChart, APositionBoughtThroughTheProgramIsDrawnOnTheContractsDayChart) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 240000});
    const std::string contract = FirstContract(s, "cu");
    ASSERT_FALSE(contract.empty());
    // Orders go out without a confirmation box.
    std::filesystem::create_directories(s.Path("user/demo"));
    s.WriteFile("user/demo/Consign.ini", "[Config]\r\nExpressOrder=1\r\n");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        BuyFromTheQuoteList(d, contract);
        ASSERT_TRUE(d.WaitFor(
            "the long position", [&] { return Held(contract) >= 1; }, 60000));
        const STKPTR stock = d.Ui([&] { return FindContract(contract.c_str())->Security; });

        // 日线 turns the active pane (the quote list clicked) into the contract's day chart.
        TMFrame* frame = d.WaitForFrame();
        PressPeriod(d, frame, "Cycle1");
        TTechForm* v = nullptr;
        ASSERT_TRUE(
            d.WaitFor("the contract's day chart", [&] { return (v = DayChartOf(d, stock)) != nullptr; }));
        ASSERT_TRUE(d.WaitFor("the chart's book holds the position", [&] {
            return v->chartBookPositions[0].quantity >= 1 && v->chartBookPositions[0].direction == '0';
        }));
        const plat::Color line = static_cast<plat::Color>(DisplaySettings.colors[44]);
        struct Seen {
            int row, full, width, boxTop;
            double price;
        };
        // The two-pixel line across the plot at the average price, and its box of text at the left edge.
        auto look = [&] {
            return d.Ui([&] {
                v->Redraw();
                Seen r{};
                r.price = v->chartBookPositions[0].openPrice1000 / 1000.0;
                r.row = RowOf(v, r.price);
                // Rows at the price (and one either side) that the line's colour crosses.
                r.full = 0;
                for (int y = r.row - 1; y <= r.row + 1; ++y)
                    r.full += PixelsOnRow(v, y, line, &r.width) > r.width * 3 / 4;
                // The box stands on the line (16 pixels high) unless the line is near the plot's top.
                r.boxTop = 0;
                const TechPaneGeometry g = v->PaneGeometries().front();
                const int top = r.row - g.plot.top < 16 ? r.row + 15 : r.row - 16;
                for (int x = g.plot.left + 1; x < g.plot.left + 61; ++x)
                    r.boxTop += v->Surface().GetPixel(x, top) == line;
                return r;
            });
        };
        Seen first = look();
        EXPECT_GT(first.price, 0);
        EXPECT_EQ(first.full, 2) << "two pixels thick at row " << first.row << ", price " << first.price;
        EXPECT_GE(first.boxTop, 50) << "the edge of the box of text";
        d.SaveShot(v, "tech_position_line");

        // A second buy while the chart is open and scrolled back to its first bars: the book follows the
        // fill and the chart stays where the user put it.
        // Home and End are the frame's 指标上翻/指标下翻 over a K-line pane: the user pages back with Ctrl+Left.
        ASSERT_TRUE(d.WaitFor("the chart at its first bar", [&] {
            // The whole series is in when it no longer fits the plot (the history may come after the bars of
            // the last days).
            if (v->FirstVisibleBar() == 0 && v->VisibleBarCount() < static_cast<int32_t>(v->barCount)) return true;
            QTest::keyClick(v, Qt::Key_Left, Qt::ControlModifier);
            return false;
        }));
        d.ClickLater(Named<QPushButton>(d, "XPButton1032"));
        ASSERT_TRUE(d.WaitFor(
            "the position grows", [&] { return Held(contract) >= 2; }, 60000));
        ASSERT_TRUE(d.WaitFor("the chart's book follows", [&] {
            int n = 0;
            for (const ChartBookPosition& p : v->chartBookPositions)
                n += p.direction == '0' ? p.quantity : 0;
            return n >= 2;
        }));
        EXPECT_EQ(d.Ui([&] { return v->FirstVisibleBar(); }), 0);
        // Back to the latest bars, where the average price is inside the pane's range.
        ASSERT_TRUE(d.WaitFor("the chart at its last bars", [&] {
            const int32_t first = v->FirstVisibleBar();
            QTest::keyClick(v, Qt::Key_Right, Qt::ControlModifier);
            return v->FirstVisibleBar() == first;
        }));
        Seen second = look();
        EXPECT_EQ(second.full, 2) << "row " << second.row << ", price " << second.price;
    });
}
