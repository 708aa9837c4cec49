// Automatic stops as a user meets them: the account's [AutoBuyStop] gives a buy from the order panel its
// stop and take-profit one tick away; the market reaches one of them and the position is closed once, by
// one order; a second contract's far stop stays, is kept in its .sto file, and after a restart and login the
// confirmation page arms it again on the same position.
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"
#include "quotelist/Reptform.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeBooks.h"
#include "trading/orders/OrderPanels.h"
#include "trading/orders/StopOrders.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>

namespace {

using namespace e2e::trading;

constexpr int kStopsSession = 93000;

int Held(const std::string& contract, char side) {
    int n = 0;
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const InvestorPosition_Lite& p = Positions.GetData()[i];
        if (contract == p.Contract && p.Direction == side) n += p.Quantity;
    }
    return n;
}

int Orders(const std::string& contract, char direction) {
    int n = 0;
    for (int i = 0; i < GetTradeBooks().OrderBook.GetCount(); ++i) {
        const CXemoOrderField& o = GetTradeBooks().OrderBook.GetData()[i];
        if (contract == o.Contract && o.Direction == direction) ++n;
    }
    return n;
}

const InvestorPosition_Lite* LongRow(const std::string& contract) {
    for (int i = 0; i < Positions.GetCount(); ++i)
        if (contract == Positions.GetData()[i].Contract && Positions.GetData()[i].Direction == '2')
            return &Positions.GetData()[i];
    return nullptr;
}

E2E_TEST(AutoStops, ABuyGetsItsStopsTheMarketClosesItOnceAndAFarStopSurvivesARestart) {
    e2e::Session s({.chinaTime = kStopsSession, .scriptTimeoutMs = 260000});
    const std::string cu = FirstContract(s, "cu"), al = FirstContract(s, "al");
    ASSERT_FALSE(cu.empty());
    ASSERT_FALSE(al.empty());
    std::filesystem::create_directories(s.Path("user/demo"));
    s.WriteFile("user/demo/Consign.ini",
                "[Config]\r\nExpressOrder=1\r\n[Script]\r\nStopTrigger=1\r\nStopTriggerP=1\r\n"
                "[AutoBuyStop]\r\ncu=1,1,0\r\nal=1000,0,0\r\n");
    // The user holds the stop right.
    s.EditFile("bin/infoserver.ini", [](std::string t) {
        return std::regex_replace(t, std::regex("UserRights=1,"), "UserRights=29,");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        BuyFromTheQuoteList(d, al);
        ASSERT_TRUE(d.WaitFor(
            "the al buy filled with its far stop",
            [&] {
                const InvestorPosition_Lite* r = LongRow(al);
                return r && r->Stops && r->Stops->Count() == 1;
            },
            60000));
        BuyFromTheQuoteList(d, cu);
        ASSERT_TRUE(d.WaitFor(
            "the cu buy filled with its stop and take-profit",
            [&] {
                const InvestorPosition_Lite* r = LongRow(cu);
                return r && r->Stops && r->Stops->First && r->Stops->First->HasStop() &&
                       r->Stops->First->HasProfit();
            },
            60000));
        // One tick either way closes it: one sell order, the position gone.
        ASSERT_TRUE(d.WaitFor(
            "the market reaches the stop or the take-profit and the position is closed",
            [&] { return Held(cu, '2') == 0 && Orders(cu, '1') == 1; }, 150000))
            << d.Ui([&] {
                   return std::to_string(Held(cu, '2')) + " held, " + std::to_string(Orders(cu, '1')) +
                          " sells";
               });
        d.Sleep(3000);
        d.Ui([&] {
            EXPECT_EQ(Orders(cu, '1'), 1);
            EXPECT_EQ(Held(cu, '3'), 0);
            EXPECT_EQ(Held(al, '2'), 1);
            return 0;
        });
        d.SaveShot(GetTradePanelForm(), "auto_stops_after_close");
    });
    EXPECT_TRUE(std::filesystem::exists(s.Path("user/demo/stoporder/" + al + "21.sto")));
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        ASSERT_TRUE(d.WaitFor("the al stop back on its position", [&] {
            const InvestorPosition_Lite* r = LongRow(al);
            return r && r->Stops && r->Stops->Count() == 1 && r->Stops->First->HasStop();
        }));
    });
}

} // namespace
