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

#include "chart/Dynform.h"
#include "mainframe/Mainform.h"
#include "quotelist/Reptform.h"
#include "trading/orders/ContractTable.h"
#include "trading/orders/OrderPrices.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>

#include <cmath>
#include <filesystem>
#include <regex>

namespace {

using namespace e2e::trading;

TRendForm* TrendPaneOf(e2e::Driver& d, const STKPTR& s) {
    for (TMultiViewChild* p : d.Panes())
        if (auto* t = dynamic_cast<TRendForm*>(p);
            t && t->isVisible() && t->attr.stock.market == s.market && t->attr.stock.index == s.index)
            return t;
    return nullptr;
}

// The header's ask 1 cell (hit rectangle 4) lies inside the header as it shows.
bool AskCellShown(TRendForm* v) {
    const plat::Rect& r = v->headerHitRects[4];
    return v->Panel1->isVisible() && v->MsgPage->isVisible() && r.right > r.left && r.bottom > r.top &&
           r.bottom <= v->MsgPage->height() && r.bottom <= v->Panel1->height() &&
           v->MsgPage->mapTo(v, QPoint(0, r.bottom)).y() < v->height();
}

E2E_TEST(ChartPriceOrder, AskClickedInTheIntradayHeaderIsThePriceOfTheOrder) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    std::filesystem::create_directories(s.Path("user/demo"));
    s.WriteFile("user/demo/Consign.ini", "[Config]\r\nExpressOrder=1\r\n");
    s.EditFile("cfg/Consign.ini", [](std::string t) {
        t = std::regex_replace(t, std::regex("SimpleUI=\\d"), "SimpleUI=1");
        return t.find("SimpleUI") == std::string::npos ? AddToSection(t, "Script", "SimpleUI=1\r\n") : t;
    });
    s.StartServers();
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        TReport* list = ClickTheContractInTheQuoteList(d, cu);
        ASSERT_TRUE(list);
        const STKPTR security = d.Ui([&] { return FindContract(cu.c_str())->Security; });
        ASSERT_TRUE(d.WaitFor("the list's security is the contract",
                              [&] { return list->attr.stock.index == security.index; }));
        const QRect trend = d.Ui([&] { return frame->ToolBar1->Find("CycleTrend")->rect; });
        ASSERT_FALSE(trend.isEmpty());
        d.Click(frame->ToolBar1, trend.center());
        TRendForm* v = nullptr;
        ASSERT_TRUE(d.WaitFor("the contract's intraday chart with its quote", [&] {
            v = TrendPaneOf(d, security);
            return v && v->ready && ReadQuotePrices(security).ask1 > 0;
        }));
        // 窗口缩放 (F7) gives the pane the page, and its quote header room beside the chart.
        d.Key(v, Qt::Key_F7);
        ASSERT_TRUE(d.WaitFor("the pane enlarged", [&] { return v->width() > frame->width() / 2; }));
        if (!d.Ui([&] { return v->Panel1->isVisibleTo(v); })) {
            // The pane hides its information panel: 信息窗口 of its context menu shows it.
            // A right click, as the window system reports it: the pane's context-menu event.
            d.Ui([&] {
                const QPoint at(v->width() / 3, v->height() / 2);
                QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, v->mapToGlobal(at));
                QApplication::sendEvent(v, &menuEvent);
                return 0;
            });
            QMenu* menu = nullptr;
            ASSERT_TRUE(d.WaitFor("the chart's menu", [&] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu && menu->isVisible();
            }));
            const QRect item = d.Ui([&] {
                for (QAction* a : menu->actions())
                    if (a->objectName() == "N5") return menu->actionGeometry(a);
                return QRect();
            });
            ASSERT_FALSE(item.isEmpty()) << "信息窗口 in the chart's menu";
            d.ClickLater(menu, item.center());
            ASSERT_TRUE(d.WaitFor("the information panel", [&] { return v->Item("N5")->isChecked(); }));
        }
        ASSERT_TRUE(d.WaitFor("the header's ask 1 shown", [&] { return AskCellShown(v); }))
            << d.SaveShot(frame, "chart_price_no_header") << d.Ui([&] {
                   return "panel " + std::to_string(v->Panel1->width()) + " pane " + std::to_string(v->width()) +
                          " checked " + std::to_string(v->Item("N5")->isChecked()) + " visible " +
                          std::to_string(v->Panel1->isVisible()) + " msg " + std::to_string(v->MsgPage->height()) +
                          " rect " + std::to_string(v->headerHitRects[4].top) + "-" +
                          std::to_string(v->headerHitRects[4].bottom);
               });
        d.SaveShot(frame, "chart_price_header");
        // 信息窗口 by its hot key over the chart: the frame hands Ctrl+L to the intraday chart, which hides
        // its information panel and shows it again (no message that the command is missing).
        d.Key(v, Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(d.WaitFor("Ctrl+L hides the information panel", [&] { return !v->Panel1->isVisible(); }))
            << d.SaveShot(frame, "chart_price_ctrl_l");
        d.Key(v, Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(d.WaitFor("Ctrl+L shows it again", [&] { return AskCellShown(v); }));
        const QPoint at = d.Ui([&] {
            const plat::Rect& r = v->headerHitRects[4];
            return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        });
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
