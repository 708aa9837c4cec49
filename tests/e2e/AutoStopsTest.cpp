// Automatic stops as a user meets them: the account's [AutoBuyStop] gives a buy from the order panel its
// stop and take-profit one tick away; the market reaches one of them and the position is closed once, by
// one order; a second contract's far stop stays, is kept in its .sto file, and after a restart and login the
// confirmation page arms it again on the same position. A trailing stop follows the push server's scripted
// rise in whole steps and closes the position once when the price falls back through the moved stop. A
// stop kept from before stays armed through restarts of the trading server and the user's 刷新, fires
// once when the market falls through it, and the positions list's profit follows every pushed quote. The
// trading server matches at the prices the push server sends where a test scripts them.
#include "E2eHarness.h"
#include "TradeServerProbe.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"
#include "quotelist/Reptform.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeListCells.h"
#include "trading/orders/OrderPanels.h"
#include "trading/orders/OrderTasks.h"
#include "trading/orders/StopEngine.h"
#include "trading/orders/StopOrders.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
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

E2E_TEST(AutoStops, ABuyGetsItsStopsTheMarketClosesItOnceAndAFarStopSurvivesARestart) {
    e2e::Session s({.chinaTime = kStopsSession, .scriptTimeoutMs = 260000});
    const std::string cu = FirstContract(s, "cu"), al = FirstContract(s, "al");
    ASSERT_FALSE(cu.empty());
    ASSERT_FALSE(al.empty());
    std::filesystem::create_directories(s.Path("user/demo"));
    s.WriteFile("user/demo/Consign.ini",
                "[Config]\r\nExpressOrder=1\r\n[Script]\r\nStopTrigger=1\r\nStopTriggerP=1\r\n"
                "[AutoBuyStop]\r\ncu=1,1,0\r\nal=1000,0,0\r\n");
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
        // A tick either way may come before the script looks: the position then is closed already by a
        // sell, which only its stops make.
        ASSERT_TRUE(d.WaitFor(
            "the cu buy filled with its stop and take-profit",
            [&] {
                const InvestorPosition_Lite* r = LongRow(cu);
                return (r && r->Stops && r->Stops->First && r->Stops->First->HasStop() &&
                        r->Stops->First->HasProfit()) ||
                       (Orders(cu, '0') >= 1 && Held(cu, '2') == 0 && Orders(cu, '1') >= 1);
            },
            60000));
        // One tick either way closes it, once; the position gone.
        ASSERT_TRUE(d.WaitFor(
            "the market reaches the stop or the take-profit and the position is closed",
            [&] { return Held(cu, '2') == 0 && Orders(cu, '1') >= 1; }, 150000))
            << d.Ui([&] {
                   return std::to_string(Held(cu, '2')) + " held, " + std::to_string(Orders(cu, '1')) +
                          " sells";
               });
        ExpectClosedOnce(s, d, cu, 1);
        d.Ui([&] {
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

E2E_TEST(AutoStops, ATrailingStopFollowsTheScriptedRiseAndClosesThePositionOnceOnTheFall) {
    e2e::Session s({.chinaTime = kStopsSession, .scriptTimeoutMs = 260000});
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    std::filesystem::create_directories(s.Path("user/demo"));
    // A buy gets a stop 30 ticks under its fill that trails the price in steps of 10 ticks; the current
    // price alone fires it.
    s.WriteFile("user/demo/Consign.ini", "[Config]\r\nExpressOrder=1\r\n[Script]\r\nStopTrigger=1\r\n"
                                         "[AutoBuyStop]\r\ncu=30,0,10\r\n");
    s.WriteFile("bin/pricepath.txt", "# the model's own prices until the test holds the market\n");
    FollowThePricePath(s);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        ASSERT_TRUE(d.WaitFor(
            "the contract's quote", [&] { return LastPrice(d, cu) > 0; }, 60000));
        const double tick = d.Ui([&] {
            const CContractInfo* e = FindContract(cu.c_str());
            return e ? e->PriceTick : 0.0;
        });
        ASSERT_GT(tick, 0);
        // The market held five ticks over where it stands, so that the buy at the ask fills at once.
        const double hold = std::round(LastPrice(d, cu) / tick) * tick + 5 * tick;
        HoldPrice(s, cu, hold);
        ASSERT_TRUE(d.WaitFor(
            "the held price", [&] { return std::fabs(LastPrice(d, cu) - hold) < tick / 2; }, 60000));
        BuyFromTheQuoteList(d, cu, hold - tick / 2);
        ASSERT_TRUE(d.WaitFor(
            "the buy filled with its trailing stop",
            [&] {
                const InvestorPosition_Lite* r = LongRow(cu);
                return r && r->Stops && r->Stops->First && r->Stops->First->HasStop() &&
                       r->Stops->First->TrailingStop > 0;
            },
            60000));
        const StopOrder set = d.Ui([&] { return *LongRow(cu)->Stops->First; });
        EXPECT_NEAR(set.TrailingStop, 10 * tick, 1e-6);
        EXPECT_NEAR(set.TrailingRef - set.StopPrice, 30 * tick, 1e-6) << "the stop 30 ticks under the fill";
        EXPECT_FALSE(set.HasProfit());

        // The rise: 25 ticks over the fill moves the reference and the stop up by two whole steps.
        HoldPrice(s, cu, set.TrailingRef + 25 * tick);
        ASSERT_TRUE(d.WaitFor(
            "the stop trails the rise",
            [&] {
                const InvestorPosition_Lite* r = LongRow(cu);
                return r && r->Stops && r->Stops->First &&
                       r->Stops->First->TrailingRef > set.TrailingRef + 15 * tick;
            },
            60000));
        // One quote moves the stop by every whole step the price has gone up.
        const StopOrder moved = d.Ui([&] { return *LongRow(cu)->Stops->First; });
        EXPECT_NEAR(moved.TrailingRef, set.TrailingRef + 20 * tick, 1e-6);
        EXPECT_NEAR(moved.StopPrice, set.StopPrice + 20 * tick, 1e-6);
        EXPECT_EQ(d.Ui([&] { return Orders(cu, '1'); }), 0);
        EXPECT_EQ(d.Ui([&] { return Held(cu, '2'); }), 1);
        d.SaveShot(GetTradePanelForm(), "auto_stops_trailed");

        // The fall to 15 ticks over the stop set at the fill: under the moved stop only.
        HoldPrice(s, cu, set.StopPrice + 15 * tick);
        ASSERT_TRUE(d.WaitFor(
            "the moved stop fires and the position is closed",
            [&] { return Held(cu, '2') == 0 && Orders(cu, '1') >= 1; }, 120000))
            << d.Ui([&] {
                   return std::to_string(Held(cu, '2')) + " held, " + std::to_string(Orders(cu, '1')) +
                          " sells";
               });
        ExpectClosedOnce(s, d, cu, 1);
        d.SaveShot(GetTradePanelForm(), "auto_stops_trailing_closed");
    });
}

// The positions list's cells of the row of a contract (empty when the list shows none).
std::vector<std::string> PositionCells(e2e::Driver& d, const std::string& contract) {
    auto* list = Named<QTreeWidget>(d, "XPListView3");
    return d.Ui([&] {
        std::vector<std::string> cells;
        for (int i = 0; list && i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = list->topLevelItem(i);
            if (it->text(0).toStdString() != contract) continue;
            for (int c = 0; c < it->columnCount(); ++c)
                cells.push_back(it->text(c).toStdString());
            break;
        }
        return cells;
    });
}

// The trading server goes away and comes back: the program notices, logs in again by itself and is back on
// the trading page with the account's automatic orders armed.
void RestartTheTradingServer(e2e::Session& s, e2e::Driver& d,
                             const std::function<void()>& whileDown = nullptr) {
    s.Trade().Stop();
    ASSERT_TRUE(d.WaitFor(
        "the link noticed lost", [] { return TradePanel().linkState < 0; }, 60000));
    if (whileDown) whileDown();
    ASSERT_TRUE(s.Trade().Start());
    // The warning of a lost link comes once a day.
    for (int i = 0; i < 30 && !d.Find<QMessageBox>(); ++i)
        d.Sleep(100);
    if (d.Find<QMessageBox>()) AnswerBox(d);
    // The restarted server knows no session: the panel logs in anew, through the login pages.
    ASSERT_TRUE(d.WaitFor(
        "the panel logging in again", [] { return TradePanel().page < PAGE_TRADING; }, 60000));
    ASSERT_TRUE(d.WaitFor(
        "logged in again and armed",
        [] { return TradePanel().page >= PAGE_TRADING && TradePanel().linkState >= 0 && AutoOrdersArmed; },
        120000))
        << d.Ui([] { return std::to_string(TradePanel().page) + " " + TradeView().Text(TradeCtl::Label10); });
}

E2E_TEST(AutoStops, AStopStaysArmedThroughARefreshAndARestartAndClosesOnceWhileTheProfitFollowsTheQuotes) {
    e2e::Session s({.chinaTime = kStopsSession, .scriptTimeoutMs = 300000});
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    std::filesystem::create_directories(s.Path("user/demo/stoporder"));
    // The current price alone fires a stop; the lists may be refreshed at any time.
    s.WriteFile("user/demo/Consign.ini", "[Script]\r\nStopTrigger=1\r\n");
    s.WriteFile("cfg/Consign.ini", "[UI]\r\nQueryInterval=0\r\n");
    s.EditFile("bin/infoserver.ini", [](std::string t) {
        return std::regex_replace(t, std::regex("UserRights=1,"), "UserRights=29,");
    });
    s.WriteFile("bin/pricepath.txt", "# the model's own prices until the test holds the market\n");
    FollowThePricePath(s);
    // The library tries a few times to take the link up again; the restarted server knows no session, so
    // the panel then logs in anew.
    s.EditFile("bin/TradeBridge.ini", [](std::string t) {
        t = std::regex_replace(t, std::regex("ReconnectTries=[0-9]+"), "ReconnectTries=5");
        return std::regex_replace(t, std::regex("ReconnectDelayMs=[0-9]+"), "ReconnectDelayMs=1000");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        ASSERT_TRUE(d.WaitFor(
            "the contract's quote", [&] { return LastPrice(d, cu) > 0; }, 60000));
        const double tick = d.Ui([&] {
            const CContractInfo* e = FindContract(cu.c_str());
            return e ? e->PriceTick : 0.0;
        });
        const double units = d.Ui([&] {
            const CContractInfo* e = FindContract(cu.c_str());
            return e ? static_cast<double>(e->VolumeMultiple) : 0.0;
        });
        ASSERT_GT(tick, 0);
        ASSERT_GT(units, 0);
        const double held = std::round(LastPrice(d, cu) / tick) * tick;
        HoldPrice(s, cu, held);
        ASSERT_TRUE(d.WaitFor(
            "the held price", [&] { return std::fabs(LastPrice(d, cu) - held) < tick / 2; }, 60000));

        // The account holds one lot long at the held price, with a stop 20 ticks under it kept from before.
        const double stop = held - 20 * tick;
        ASSERT_NO_FATAL_FAILURE(RestartTheTradingServer(
            s, d, [&] { OneLotLongWithAStop(s, "bin/tradeserver.run.ini", cu, held, stop); }));
        ASSERT_TRUE(d.WaitFor("the long position with its stop", [&] {
            const InvestorPosition_Lite* r = LongRow(cu);
            return r && r->Quantity == 1 && r->Stops && r->Stops->First &&
                   std::fabs(r->Stops->First->StopPrice - stop) < tick / 2;
        })) << d.Ui([&] {
            std::string rows;
            for (int i = 0; i < Positions.GetCount(); ++i) {
                const InvestorPosition_Lite& r = Positions.GetData()[i];
                rows += std::string(r.Contract) + " " + r.Direction + r.HedgeFlag + " part " +
                        std::to_string(r.PositionPart) + " qty " + std::to_string(r.Quantity) + " stops " +
                        std::to_string(r.Stops ? r.Stops->Count() : -1) + "; ";
            }
            return rows + "file " +
                   std::to_string(std::filesystem::exists(s.Path("user/demo/stoporder/" + cu + "21.sto")));
        });
        const double open = d.Ui([&] { return LongRow(cu)->OpenAvgPrice; });
        EXPECT_NEAR(open, held, tick / 2);

        // Each pushed quote rewrites the floating profit of the positions list.
        auto profitFollows = [&](double price) {
            HoldPrice(s, cu, price);
            const std::string want = MoneyText((price - open) * units);
            EXPECT_TRUE(d.WaitFor(
                "the floating profit of " + std::to_string(price),
                [&] {
                    const std::vector<std::string> c = PositionCells(d, cu);
                    return c.size() > 7 && c[7] == want;
                },
                60000))
                << "want " << want << ", shows " << [&] {
                       const std::vector<std::string> c = PositionCells(d, cu);
                       return c.size() > 7 ? c[7] : std::string("no row");
                   }();
        };
        for (int ticks : {3, -5, 8})
            profitFollows(held + ticks * tick);
        d.SaveShot(GetTradePanelForm(), "auto_stops_profit_follows");

        // Another restart of the trading server, then the user's 刷新: the stop stays armed.
        ASSERT_NO_FATAL_FAILURE(RestartTheTradingServer(s, d));
        d.Click(Named<QPushButton>(d, "XPButton21"));
        ASSERT_TRUE(d.WaitFor(
            "the refresh done, the stop back on its position",
            [&] {
                const InvestorPosition_Lite* r = LongRow(cu);
                return TradePanel().refreshing == 0 && r && r->Stops && r->Stops->First;
            },
            60000));
        EXPECT_TRUE(d.Ui([] { return AutoOrdersArmed; })) << "the refresh switched the automatic orders off";
        profitFollows(held - 7 * tick);
        EXPECT_EQ(d.Ui([&] { return Orders(cu, '1'); }), 0);

        // The market falls through the stop: the position is closed by one order.
        HoldPrice(s, cu, stop - 20 * tick);
        ASSERT_TRUE(d.WaitFor(
            "the stop fires and the position is closed",
            [&] { return Held(cu, '2') == 0 && Orders(cu, '1') >= 1; }, 120000))
            << d.Ui([&] {
                   return std::to_string(Held(cu, '2')) + " held, " + std::to_string(Orders(cu, '1')) +
                          " sells, armed " + std::to_string(AutoOrdersArmed);
               });
        ExpectClosedOnce(s, d, cu, 1);
        d.SaveShot(GetTradePanelForm(), "auto_stops_closed_after_refresh_and_restart");
    });
}

} // namespace
