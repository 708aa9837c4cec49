// The account's book on the charts as a user meets it. On the K-line chart: logged in to quotes and to
// trading on the local servers, a contract bought from the order panel after a click on its quote-list
// row, then 日线 on the tool bar: the contract's day chart draws the position as a two-pixel line across
// the price pane at its average price, with its box of text at the pane's left edge; a second buy while
// the chart is open reaches the chart's book without moving the chart. On the intraday chart: a position
// and a working order stand where the chart's price line stands at their prices, the position's box
// telling the profit of its lots.
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "TradingSteps.h"
#include "TrendHeaderSteps.h"

#include "../../sim/market/MarketModel.h"
#include "chart/Dynform.h"
#include "chart/Techfm.h"
#include "foundation/UtilData.h"
#include "mainframe/Mainform.h"
#include "platform/Canvas.h"
#include "platform/Text.h"
#include "trading/connection/TradeBooks.h"
#include "views/Cview.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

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

// The prices (in the security's unit) at which the contract's minutes so far have closed on the market's
// clock at the session's time, as the servers' trend holds them.
std::vector<double> MinuteClosesSoFar(const e2e::Session& s, const std::string& contract) {
    const int64_t now = s.ClockOffsetMs() + NowMs();
    const sim::MarketModel model(sim::kMarketSeed, sim::ToZone(now, 8).ymd);
    for (const sim::MarketDef& m : model.Markets().Markets())
        for (const sim::Instrument& in : m.instruments) {
            if (in.tradeCode != contract) continue;
            std::vector<double> out;
            const sim::DaySeries day = model.DayOf(m, in, now);
            for (size_t k = 1; k < day.trend.size(); ++k)
                if (day.trend[k].price > 0) out.push_back(day.trend[k].price / double(in.divisor));
            return out;
        }
    return {};
}

// The longest run of pixels of a colour on a row of an image.
int LongestRun(const QImage& image, int row, plat::Color colour) {
    const QRgb want = qRgb(plat::RedOf(colour), plat::GreenOf(colour), plat::BlueOf(colour));
    int best = 0, run = 0;
    for (int x = 0; row >= 0 && row < image.height() && x < image.width(); ++x) {
        run = image.pixel(x, row) == want ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// Pixels of a colour on a row of an image between two columns.
int PixelsBetween(const QImage& image, int row, int from, int to, plat::Color colour) {
    const QRgb want = qRgb(plat::RedOf(colour), plat::GreenOf(colour), plat::BlueOf(colour));
    int n = 0;
    for (int x = std::max(from, 0); row >= 0 && row < image.height() && x < std::min(to, image.width()); ++x)
        n += image.pixel(x, row) == want;
    return n;
}

// The width the intraday chart's box font gives a GBK text.
int BoxTextWidth(const std::string& gbk) {
    QImage scratch(8, 8, QImage::Format_RGB32);
    plat::Canvas dc(&scratch);
    dc.SelectFont(plat::CreateFont({"Tahoma", -12, 400}));
    return dc.GetTextExtent(gbk).cx;
}

} // namespace

// The evening's trader holds two lots of a contract from before, bought at a price the day has traded at,
// and has a buy order working at another such price. 走势图 on the contract's quote-list row: the intraday
// chart draws the position's two-pixel line and the order's dotted line exactly where its own price line
// stands at those prices, and the position's box tells the profit of the two lots at the last price (the
// contract's multiplier times the lots times the move), as the K-line chart does.
E2E_TEST(IntradayChart, ThePositionAndTheOrderLinesStandAtTheirPricesWithTheProfitOfTheLots) {
    e2e::Session s({.chinaTime = 100500, .scriptTimeoutMs = 200000});
    const std::string contract = FirstContract(s, "cu");
    ASSERT_FALSE(contract.empty());
    e2e::chart::PreferTheMinuteTrend(s);
    // The highest and the lowest minute so far: the two lines lie as far apart as the day allows.
    const std::vector<double> closes = MinuteClosesSoFar(s, contract);
    ASSERT_GT(closes.size(), 10u);
    const double held = *std::max_element(closes.begin(), closes.end());
    const double bid = *std::min_element(closes.begin(), closes.end());
    ASSERT_GT(held, bid) << "a day without a move";
    char lines[256];
    std::snprintf(lines, sizeof(lines), "Position1=%s,2,2,%.0f\nOrder1=%s,0,0,%.0f,1,0,090500,3,3\n",
                  contract.c_str(), held, contract.c_str(), bid);
    s.EditFile("bin/tradeserver.ini", [&](std::string t) { return AddToSection(t, "Account:demo", lines); });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(ClickTheContractInTheQuoteList(d, contract));
        const STKPTR stock = d.Ui([&] { return FindContract(contract.c_str())->Security; });
        const int multiplier = d.Ui([&] { return FindContract(contract.c_str())->VolumeMultiple; });
        d.Click(frame->ToolBar1, d.Ui([&] { return frame->ToolBar1->Find("CycleTrend")->rect.center(); }));
        TRendForm* v = nullptr;
        ASSERT_TRUE(d.WaitFor("the contract's intraday chart with the account's book", [&] {
            v = TrendPaneOf(d, stock);
            const _TickData* day = v ? v->trendSet.Last() : nullptr;
            return day && v->ready && day->GetRecordCount() > 10 && v->chartBookPositions[0].quantity == 2 &&
                   v->chartBookOrders[0].volume == 1;
        }));
        struct Seen {
            int positionRow = -1, orderRow = -1, positionRows = 0, orderPixels = 0, plotWidth = 0;
            int box = 0, expectedBox = 0;
            std::string caption, profit;
        };
        // The rows of the chart's price line at a price (in stored units), -1 when no minute closed there.
        auto rowOf = [&](const _TickData* day, double price) {
            const int32_t raw = static_cast<int32_t>(std::lround(price * day->priceDivisor));
            for (int k = 0; k < day->GetRecordCount(); ++k)
                if (day->GetPoints()[k].rawPrice == raw) return day->GetPoints()[k].y - v->chartRect.top;
            return -1;
        };
        auto look = [&] {
            Seen r;
            const _TickData* day = v->trendSet.Last();
            const QImage chart = v->ChartImage();
            if (!day || chart.isNull() || day->GetPriceRowCount() < 2) return r;
            const int left = day->GetPriceRows()[0].x1 - v->chartRect.left;
            const int right = day->GetPriceRows()[0].x2 - v->chartRect.left;
            r.plotWidth = right - left;
            r.positionRow = rowOf(day, held);
            r.orderRow = rowOf(day, bid);
            const plat::Color position = DisplayColor(45), order = DisplayColor(44);
            for (int y = r.positionRow - 1; r.positionRow >= 0 && y <= r.positionRow + 1; ++y)
                r.positionRows += PixelsBetween(chart, y, left, right, position) > r.plotWidth * 3 / 4;
            for (int y = r.orderRow - 1; r.orderRow >= 0 && y <= r.orderRow + 1; ++y)
                r.orderPixels = std::max(r.orderPixels, PixelsBetween(chart, y, left, right, order));
            // The box of text on the position's line (or under it near the top): its caption and the profit
            // of the lots at the last price.
            const STKQUOTE* q = stock.GetQuote();
            const double last =
                q && q->last ? q->last / double(day->priceDivisor ? day->priceDivisor : 1) : 0;
            const double profit = multiplier * 2 * (last - held);
            char amount[32];
            std::snprintf(amount, sizeof(amount), "%.0f", std::fabs(profit));
            r.caption = plat::Utf8ToGbk(std::to_string(static_cast<long long>(held)) + " 买2手");
            r.profit = plat::Utf8ToGbk(std::string(profit < 0 ? "亏" : "盈") + amount);
            r.expectedBox = BoxTextWidth(r.caption) + BoxTextWidth(r.profit) + 8;
            r.box = std::max(LongestRun(chart, r.positionRow - 16, position),
                             LongestRun(chart, r.positionRow + 15, position));
            return r;
        };
        Seen seen;
        const bool drawn = d.WaitFor("the lines at their prices and the profit at the last price", [&] {
            seen = look();
            return seen.positionRows == 2 && seen.orderPixels > seen.plotWidth / 3 &&
                   std::abs(seen.box - seen.expectedBox) <= 1;
        });
        d.SaveShot(v, "trend_position_and_order_lines");
        EXPECT_TRUE(drawn) << "position at row " << seen.positionRow << " (" << seen.positionRows
                           << " full rows), order at row " << seen.orderRow << " (" << seen.orderPixels
                           << " of " << seen.plotWidth << " pixels), box " << seen.box << " wide for "
                           << plat::GbkToUtf8(seen.caption) << plat::GbkToUtf8(seen.profit) << " ("
                           << seen.expectedBox << ")";
    });
}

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
