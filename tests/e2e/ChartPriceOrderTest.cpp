// A price taken from a chart into the order panel as a user takes it: logged in to the local trading server
// in the normal layout, a contract clicked in the futures list and shown as its intraday chart (走势图 of the
// tool bar), the chart's pane enlarged (F7) with its quote header beside the chart (信息窗口 of the pane's
// menu when the pane hides it), a click on the header (the chart becomes the active pane) and a double click
// on the header's ask 1 loads the contract and that price into the normal panel, and 买入 sends the order
// at exactly that price, as the trading server sees it. Ctrl+L over the chart hides and shows its
// information panel.
#include "E2eHarness.h"
#include "TradeServerProbe.h"
#include "TradingSteps.h"
#include "TrendHeaderSteps.h"

#include <QPushButton>

#include <cmath>
#include <filesystem>

namespace {

using namespace e2e::trading;

E2E_TEST(ChartPriceOrder, AskClickedInTheIntradayHeaderIsThePriceOfTheOrder) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    std::filesystem::create_directories(s.Path("user/demo"));
    s.WriteFile("user/demo/Consign.ini", "[Config]\r\nExpressOrder=1\r\n");
    UseOrderInterface(s, "1");
    s.StartServers();
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        const STKPTR security = d.Ui([&] { return FindContract(cu.c_str())->Security; });
        TRendForm* v = OpenTrendWithQuoteHeader(d, frame, cu);
        ASSERT_TRUE(v);
        d.SaveShot(frame, "chart_price_header");
        // 信息窗口 by its hot key over the chart: the frame hands Ctrl+L to the intraday chart, which hides
        // its information panel and shows it again (no message that the command is missing).
        d.Key(v, Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(d.WaitFor("Ctrl+L hides the information panel", [&] { return !v->Panel1->isVisible(); }))
            << d.SaveShot(frame, "chart_price_ctrl_l");
        d.Key(v, Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(d.WaitFor("Ctrl+L shows it again", [&] { return QuoteCellShown(v); }));
        const QPoint at = QuoteCellCentre(d, v, 4);
        // The header keeps showing the latest ask: the price the double click takes is the one drawn at
        // that moment, which the panel must show.
        d.Click(v->MsgPage, at);
        ASSERT_TRUE(d.WaitFor("the chart is the active pane", [&] { return v->active != 0; }));
        d.DoubleClick(v->MsgPage, at);
        ASSERT_TRUE(d.WaitFor("the contract and a price in the normal panel", [&] {
            return TradeView().Text(TradeCtl::ComboBox1001) == cu &&
                   ParsePrice(TradeView().Text(TradeCtl::XPEdit1002)) > 0;
        })) << d.Ui([&] {
            return TradeView().Text(TradeCtl::XPEdit1002) + " active " + std::to_string(v->active) + " at " +
                   std::to_string(at.x()) + "," + std::to_string(at.y());
        });
        const std::string priceText = d.Ui([] { return TradeView().Text(TradeCtl::XPEdit1002); });
        const double price = ParsePrice(priceText);
        // The panel's price is an ask the header showed: on the contract's tick, near the quote.
        const double ask = d.Ui([&] { return ReadQuotePrices(security).ask1; });
        EXPECT_NEAR(price, ask, ask * 0.01) << priceText;
        d.SaveShot(frame, "chart_price_in_panel");
        e2e::TradeServerProbe probe;
        ASSERT_TRUE(probe.Login(s.Trade().Port(), "demo", "demo123"));
        d.ClickLater(Named<QPushButton>(d, "XPButton1032"));
        double sent = 0;
        ASSERT_TRUE(d.WaitFor("the buy at that price on the trading server", [&] {
            for (const CXemoOrderField& o : probe.Orders())
                if (cu == o.Contract && o.Direction == '0') sent = o.LimitPrice;
            return sent > 0;
        }));
        EXPECT_NEAR(sent, price, 1e-6);
    });
}

} // namespace
