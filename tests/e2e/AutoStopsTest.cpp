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

bool LogIn(e2e::Driver& d) {
    d.Login("demo", "demo123");
    if (!d.WaitForFrame()) return false;
    if (!d.WaitFor("the trading panel",
                   [] { return GetTradePanelForm() && GetTradePanelForm()->isVisible(); }))
        return false;
    TypeLogin(d, "demo", "demo123");
    return PassTextPages(d, nullptr);
}

// Clicks the quote list's row of the contract, waits for the panel to show it with its price, and buys.
void BuyFromTheQuoteList(e2e::Driver& d, const std::string& contract) {
    TReport* list = nullptr;
    QPoint at;
    ASSERT_TRUE(d.WaitFor("the contract's row in a quote list", [&] {
        const CContractInfo* e = FindContract(contract.c_str());
        if (!e) return false;
        for (TMultiViewChild* p : d.Panes()) {
            auto* r = dynamic_cast<TReport*>(p);
            if (!r || !r->isVisible()) continue;
            const int top = std::max(1, r->DrawGrid1->TopRow());
            for (int g = top; g < top + r->DrawGrid1->VisibleRowCount() && g <= r->rowCount; ++g)
                if (r->rows[g - 1].market == e->Security.market &&
                    r->rows[g - 1].index == e->Security.index) {
                    list = r;
                    const plat::Rect c = r->DrawGrid1->CellRect(1, g);
                    at = QPoint((c.left + c.right) / 2, (c.top + c.bottom) / 2);
                    return true;
                }
        }
        return false;
    }));
    d.Click(list->DrawGrid1, at);
    ASSERT_TRUE(d.WaitFor("the contract and its buy price in the panel", [&] {
        const CContractInfo* e = FindContract(contract.c_str());
        return e && TradeView().Text(TradeCtl::ComboBox1001) == contract && IsOrderPanelStock(e->Security) &&
               std::atof(TradeView().Text(TradeCtl::Hint1032).c_str()) > 0;
    }));
    d.ClickLater(Named<QPushButton>(d, "XPButton1032"));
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
        ASSERT_TRUE(LogIn(d));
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
        ASSERT_TRUE(LogIn(d));
        ASSERT_TRUE(d.WaitFor("the al stop back on its position", [&] {
            const InvestorPosition_Lite* r = LongRow(al);
            return r && r->Stops && r->Stops->Count() == 1 && r->Stops->First->HasStop();
        }));
    });
}

} // namespace
