// The trading link going silent under a logged-in panel, with the test relay between the trader library
// and the trading server: a buy into the silent link is not shown as sent (the user is told that it went
// nowhere or that its outcome is unknown) and never reaches the server, the splitter over the docked panel
// says the link is down and the user is warned, and the link comes back by itself.
// The trading server away for longer than the library's own tries to take the link up again: the panel
// logs in again by itself once the server is back, the stop of the held position armed as before.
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

#include <cmath>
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

        // The loss shows over the docked panel, and the user is warned (once a day). The notice is read as
        // it shows: the new link may take it away again at once.
        std::string notice;
        ASSERT_TRUE(d.WaitFor(
            "the notice over the panel",
            [&] {
                notice = frame->Splitter2->Notice.toStdString();
                return TradePanel().linkState < 0 && !notice.empty();
            },
            30000));
        EXPECT_EQ(notice, "交易服务器已断开。正在自动重连，请等待...");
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

// The trading server killed and started again after an outage. The account holds one lot long with a
// stop kept from before, armed at the login; the library's own tries to take the link up again end after
// about five seconds. While the server is away the panel tries to log in again, each try further apart (at
// most 30 s), the login page saying when the next one comes and the notice over the panel that the link
// is being re-established; once the server is back the panel logs in by itself, without the confirmation
// page, the stop armed on the position, and the stop fires once when the market falls through it.
struct OutageCase {
    const char* name;
    int seconds;
};

void ServerAwayThenBack(const OutageCase& c) {
    e2e::Session s({.chinaTime = 93000, .scriptTimeoutMs = 240000});
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    // The price the market stands at (the trading server's model, the push server's seed), held there.
    const sim::Universe u = sim::Universe::Build(sim::ToZone(s.ClockOffsetMs() + NowMs(), 8).ymd);
    const std::vector<sim::TradeContract> contracts = sim::TradeContractsOf(u);
    const auto c0 = std::find_if(contracts.begin(), contracts.end(), [&](const sim::TradeContract& t) {
        return t.code == cu;
    });
    ASSERT_NE(c0, contracts.end());
    sim::ModelFeed model(20260101);
    const sim::MarketQuote q = model.Current(*c0, s.ClockOffsetMs() + NowMs());
    ASSERT_TRUE(q.valid && q.last > 0);
    const double tick = c0->tick, held = std::round(q.last / tick) * tick, stop = held - 20 * tick;
    HoldPrice(s, cu, held);
    FollowThePricePath(s);
    std::filesystem::create_directories(s.Path("user/demo/stoporder"));
    s.WriteFile("user/demo/Consign.ini", "[Script]\r\nStopTrigger=1\r\n");
    OneLotLongWithAStop(s, "bin/tradeserver.ini", cu, held, stop);
    s.EditFile("bin/TradeBridge.ini", [](std::string t) {
        t = std::regex_replace(t, std::regex("ReconnectTries=[0-9]+"), "ReconnectTries=5");
        return std::regex_replace(t, std::regex("ReconnectDelayMs=[0-9]+"), "ReconnectDelayMs=1000");
    });
    s.StartServers();
    auto stopArmed = [&] {
        const InvestorPosition_Lite* row = LongRow(cu);
        return AutoOrdersArmed && row && row->Quantity == 1 && row->Stops && row->Stops->First &&
               std::fabs(row->Stops->First->StopPrice - stop) < tick / 2;
    };
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        ASSERT_TRUE(d.WaitFor("the position with its stop, armed", stopArmed));
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);

        s.Trade().Stop();
        const auto down = std::chrono::steady_clock::now();
        ASSERT_TRUE(d.WaitFor(
            "the link noticed lost", [] { return TradePanel().linkState < 0; }, 30000));
        // The warning of a lost link comes once a day.
        const std::string warning = AnswerBox(d);
        EXPECT_NE(warning.find("与交易服务器的网络连接已断开"), std::string::npos) << warning;
        // The library gives up; the panel's own tries fail while the server is away, and say when the
        // next one comes.
        ASSERT_TRUE(d.WaitFor(
            "a try of the re-login failed",
            [] { return TradeLogin().reloginWaiting && TradePanel().page == PAGE_LOGIN; }, 60000))
            << d.Ui([] { return TradeView().Text(TradeCtl::Label10); });
        const std::string told = d.Ui([] { return TradeView().Text(TradeCtl::Label10); });
        EXPECT_NE(told.find("连接交易服务器失败。"), std::string::npos) << told;
        EXPECT_NE(told.find("自动重试"), std::string::npos) << told;
        EXPECT_EQ(d.Ui([&] { return frame->Splitter2->Notice.toStdString(); }),
                  "交易服务器已断开。正在自动重连，请等待...");
        d.SaveShot(frame, std::string("trading_relogin_waiting_") + c.name);
        const auto back = down + std::chrono::seconds(c.seconds);
        while (std::chrono::steady_clock::now() < back)
            d.Sleep(200);
        // The tries came further and further apart: a handful in the outage, not one a second.
        const int failed = d.Ui([] { return TradeLogin().reloginFailures; });
        EXPECT_GE(failed, 1);
        EXPECT_LE(failed, c.seconds >= 60 ? 7 : 4) << "tries while the server was away";
        ASSERT_TRUE(s.Trade().Start());

        // The next try logs in: the trading page, no confirmation page, the stop armed on the position.
        bool confirmationShown = false;
        ASSERT_TRUE(d.WaitFor(
            "logged in again by itself, the stop armed",
            [&] {
                confirmationShown = confirmationShown || TradePanel().page == PAGE_ARM_CONFIRM;
                return TradePanel().page >= PAGE_TRADING && TradePanel().linkState >= 0 && stopArmed();
            },
            90000))
            << d.Ui([] { return std::to_string(TradePanel().page) + " " + TradeView().Text(TradeCtl::Label10); });
        EXPECT_FALSE(confirmationShown);
        EXPECT_FALSE(d.Ui([] { return TradeLogin().reloginWaiting; }));
        EXPECT_TRUE(d.Ui([&] { return frame->Splitter2->Notice.isEmpty(); }));

        // The market falls through the stop: the position is closed by one order.
        HoldPrice(s, cu, stop - 20 * tick);
        ASSERT_TRUE(d.WaitFor(
            "the stop fires and the position is closed", [&] { return LongRow(cu) == nullptr; }, 90000));
        ExpectClosedOnce(s, d, cu, 1);
    });
}

const OutageCase kOutages[] = {{"12s", 12}, {"60s", 60}};

E2E_TEST(TradingLinkFaults, AnOutageOf12sEndsWithTheRelogin) {
    ServerAwayThenBack(kOutages[0]);
}

E2E_TEST(TradingLinkFaults, AnOutageOf60sEndsWithTheRelogin) {
    ServerAwayThenBack(kOutages[1]);
}

} // namespace
