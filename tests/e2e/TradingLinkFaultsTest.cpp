// The trading link going silent under a logged-in panel, with the test relay between the trader library
// and the trading server: a buy into the silent link is not shown as sent (the user is told that it went
// nowhere or that its outcome is unknown) and never reaches the server, the splitter over the docked panel
// says the link is down and the user is warned, and the link comes back by itself.
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "../../sim/proxy/TradeRelay.h"
#include "mainframe/Mainform.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeLogin.h"
#include "trading/connection/TradePanelForm.h"
#include "trading/orders/StopEngine.h"

#include <QMessageBox>
#include <QPushButton>

#include <filesystem>
#include <regex>
#include <string>

namespace {

using namespace e2e::trading;

int BuyOrders(const std::string& contract) {
    int n = 0;
    for (int i = 0; i < GetTradeBooks().OrderBook.GetCount(); ++i) {
        const CXemoOrderField& o = GetTradeBooks().OrderBook.GetData()[i];
        n += contract == o.Contract && o.Direction == '0';
    }
    return n;
}

E2E_TEST(TradingLinkFaults, ABuyIntoASilentLinkIsNotShownAsSentAndTheLossIsShown) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    std::filesystem::create_directories(s.Path("user/demo"));
    s.WriteFile("user/demo/Consign.ini", "[Config]\r\nExpressOrder=1\r\n");
    s.StartServers();
    // The library reaches the trading server through the relay; it hears the server every 200 ms and
    // gives the link up after 5 s of silence.
    sim::TradeRelay relay(static_cast<uint16_t>(s.Trade().Port()));
    ASSERT_TRUE(relay.Start());
    s.EditFile("bin/TradeBridge.ini", [&](std::string t) {
        t = std::regex_replace(t, std::regex("Port=[0-9]+"), "Port=" + std::to_string(relay.Port()));
        t = std::regex_replace(t, std::regex("HeartbeatMs=[0-9]+"), "HeartbeatMs=200");
        t = std::regex_replace(t, std::regex("LinkTimeoutMs=[0-9]+"), "LinkTimeoutMs=5000");
        return std::regex_replace(t, std::regex("ReconnectDelayMs=[0-9]+"), "ReconnectDelayMs=500");
    });
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        EXPECT_TRUE(d.Ui([] { return AutoOrdersArmed; }));
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        ASSERT_GE(relay.Links(), 1);
        EXPECT_TRUE(d.Ui([&] { return frame->Splitter2->Notice.isEmpty(); }));

        // The link goes silent; the user buys at once.
        relay.SetMode(sim::RelayMode::Silent);
        BuyFromTheQuoteList(d, cu);
        QMessageBox* box = nullptr;
        ASSERT_TRUE(d.WaitFor(
            "the order's box", [&] { return (box = d.Find<QMessageBox>()) != nullptr; }, 30000));
        d.SaveShot(box, "trading_silent_link_order");
        EXPECT_EQ(d.Ui([&] { return box->windowTitle().toStdString(); }), "错误");
        const std::string told = AnswerBox(d);
        EXPECT_TRUE(told.find("委托未发出") != std::string::npos ||
                    told.find("委托状态未知") != std::string::npos)
            << told;
        EXPECT_EQ(d.Ui([&] { return BuyOrders(cu); }), 0);

        // The loss shows over the docked panel, and the user is warned (once a day).
        ASSERT_TRUE(d.WaitFor(
            "the notice over the panel",
            [&] { return TradePanel().linkState < 0 && !frame->Splitter2->Notice.isEmpty(); }, 30000));
        EXPECT_EQ(d.Ui([&] { return frame->Splitter2->Notice.toStdString(); }),
                  "交易服务器已断开。正在自动重连，请等待...");
        d.SaveShot(frame, "trading_silent_link_lost");
        const std::string warning = AnswerBox(d);
        EXPECT_NE(warning.find("与交易服务器的网络连接已断开，正在重新连接"), std::string::npos) << warning;

        // A new link passes: the session is taken up again, the notice goes, the lists are refreshed, and
        // the buy is nowhere: neither on the server nor in the orders list.
        ASSERT_TRUE(d.WaitFor(
            "the link back, the notice gone",
            [&] { return TradePanel().linkState > 0 && frame->Splitter2->Notice.isEmpty(); }, 60000));
        d.Sleep(2000);
        EXPECT_EQ(relay.OrdersPassed(), 0);
        EXPECT_EQ(d.Ui([&] { return BuyOrders(cu); }), 0);
        // The link's return and the refresh after it leave the automatic orders armed.
        EXPECT_TRUE(d.WaitFor(
            "the refresh done", [] { return TradePanel().refreshing == 0; }, 60000));
        EXPECT_TRUE(d.Ui([] { return AutoOrdersArmed; })) << "the link's return switched them off";
    });
    relay.Stop();
}

} // namespace
