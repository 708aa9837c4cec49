// A position's stop is never lost in silence, as a user meets it: a stop file damaged while the program
// was closed is told at the login, the stop that could still be read stays on its position and the
// damaged file is kept as it was with its copy beside it; a stop whose close the trading server refuses
// ("价格超出涨跌停板") is told, and comes back as a paused condition order that one 启用 arms again (refused
// again, it comes back again).
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"
#include "trading/connection/TradeBooks.h"
#include "trading/orders/ConditionOrders.h"
#include "trading/orders/StopEngine.h"
#include "trading/orders/StopOrders.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

using namespace e2e::trading;

constexpr int kStopsSession = 93000;

const InvestorPosition_Lite* LongRow(const std::string& contract) {
    for (int i = 0; i < Positions.GetCount(); ++i)
        if (contract == Positions.GetData()[i].Contract && Positions.GetData()[i].Direction == '2')
            return &Positions.GetData()[i];
    return nullptr;
}

std::string StopFile(const std::vector<double>& stops) {
    std::string file("qzstop2", 8);
    for (double stop : stops) {
        StopOrderRecord r{};
        r.Quantity = 1;
        r.StopPrice = stop;
        file.append(reinterpret_cast<const char*>(&r), sizeof(r));
    }
    return file;
}

// The account holds lots of the contract long (opened at the price).
void HoldLong(e2e::Session& s, const std::string& contract, int lots, double price) {
    s.EditFile("bin/tradeserver.ini", [&](std::string t) {
        char line[96];
        std::snprintf(line, sizeof(line), "Position1=%s,2,%d,%.4f\n", contract.c_str(), lots, price);
        return AddToSection(t, "Account:demo", line);
    });
}

E2E_TEST(KeptStops, ADamagedStopFileIsToldAtTheLoginAndTheStopThatCouldBeReadStaysArmed) {
    e2e::Session s({.chinaTime = kStopsSession});
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    HoldLong(s, cu, 2, 50000);
    // Two far stops; two bytes of the second one's quantity damaged while the program was closed.
    std::string file = StopFile({1000, 900});
    file[8 + sizeof(StopOrderRecord) + offsetof(StopOrderRecord, Quantity) + 2] = '\xFF';
    file[8 + sizeof(StopOrderRecord) + offsetof(StopOrderRecord, Quantity) + 3] = '\xFF';
    const std::string stopFile = "user/demo/stoporder/" + cu + "21.sto";
    std::filesystem::create_directories(s.Path("user/demo/stoporder"));
    s.WriteFile(stopFile, file);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ASSERT_TRUE(d.WaitForFrame());
        ASSERT_TRUE(d.WaitFor("the trading panel",
                              [] { return GetTradePanelForm() && GetTradePanelForm()->isVisible(); }));
        const std::vector<std::string> boxes = LogInAnsweringBoxes(d);
        ASSERT_TRUE(d.WaitFor("the trading page", [] { return TradePanel().page >= PAGE_TRADING; }));
        std::string told;
        for (const std::string& b : boxes)
            if (b.find(cu + "21.sto") != std::string::npos) told = b;
        EXPECT_NE(told.find(cu + "21.sto.damaged"), std::string::npos) << told;
        EXPECT_NE(told.find("止损止盈"), std::string::npos) << told;
        ASSERT_TRUE(d.WaitFor("the readable stop on its position", [&] {
            const InvestorPosition_Lite* r = LongRow(cu);
            return r && r->Stops && r->Stops->Count() == 1 && std::fabs(r->Stops->First->StopPrice - 1000) < 1e-6;
        }));
        EXPECT_TRUE(d.Ui([] { return AutoOrdersArmed; }));
        d.SaveShot(GetTradePanelForm(), "kept_stops_after_damaged_file");
    });
    EXPECT_EQ(s.ReadFile(stopFile), file) << "nothing written over the damaged file";
    EXPECT_EQ(s.ReadFile(stopFile + ".damaged"), file) << "its copy beside it";
}

double ContractTick(const e2e::Session& s, const std::string& contract) {
    const sim::Universe u = sim::Universe::Build(sim::ToZone(s.ClockOffsetMs() + NowMs(), 8).ymd);
    for (const sim::TradeContract& c : sim::TradeContractsOf(u))
        if (c.code == contract) return c.tick;
    return 0;
}

// The last price of a contract in the market store (the quote login's, before any trading login).
double QuotedPrice(e2e::Driver& d, const std::string& contract) {
    return d.Ui([&] {
        const STKPTR sec = FindTradeCodeSecurity(contract.c_str());
        if (!sec.IsValid()) return 0.0;
        const STKQUOTE* q = sec.GetQuote();
        const double div = sec.GetInfo()->divisor ? sec.GetInfo()->divisor : 1;
        return q->last && q->last != 0x80000000u ? q->last / div : 0.0;
    });
}

E2E_TEST(KeptStops, AStopWhoseCloseIsRefusedComesBackPausedAndOneClickArmsItAgain) {
    e2e::Session s({.chinaTime = kStopsSession, .scriptTimeoutMs = 200000});
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    const double tick = ContractTick(s, cu);
    ASSERT_GT(tick, 0);
    HoldLong(s, cu, 1, 50000);
    s.WriteFile("bin/pricepath.txt", "# the model's own prices until the test holds the market\n");
    s.EditFile("bin/pushserver.ini",
               [](std::string t) { return AddToSection(t, "Push", "PricePath=pricepath.txt\n"); });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ASSERT_TRUE(d.WaitForFrame());
        ASSERT_TRUE(d.WaitFor(
            "the contract's quote", [&] { return QuotedPrice(d, cu) > 0; }, 60000));
        const double held = std::round(QuotedPrice(d, cu) / tick) * tick;
        auto hold = [&](double price) {
            char line[96];
            std::snprintf(line, sizeof(line), "0 %s %.4f\n", cu.c_str(), price);
            s.WriteFile("bin/pricepath.txt", line);
            ASSERT_TRUE(d.WaitFor(
                "the held price", [&] { return std::fabs(QuotedPrice(d, cu) - price) < tick / 2; }, 60000));
        };
        hold(held);
        // A stop five ticks under the market; its close is sent half the price under the bid, far beyond
        // the day's lower limit, which the trading server refuses.
        const double stop = held - 5 * tick;
        char settings[160];
        std::snprintf(settings, sizeof(settings), "[Script]\r\nStopTrigger=1\r\nPriceOffsetSSell=%d\r\n",
                      static_cast<int>(std::lround(held / 2 / tick)));
        std::filesystem::create_directories(s.Path("user/demo/stoporder"));
        s.WriteFile("user/demo/Consign.ini", settings);
        s.WriteFile("user/demo/stoporder/" + cu + "21.sto", StopFile({stop}));
        ASSERT_TRUE(d.WaitFor("the trading panel",
                              [] { return GetTradePanelForm() && GetTradePanelForm()->isVisible(); }));
        const std::vector<std::string> atLogin = LogInAnsweringBoxes(d);
        EXPECT_TRUE(atLogin.empty()) << atLogin.front();
        ASSERT_TRUE(d.WaitFor("armed with the stop", [&] {
            const InvestorPosition_Lite* r = LongRow(cu);
            return TradePanel().page >= PAGE_TRADING && AutoOrdersArmed && r && r->Stops && r->Stops->First;
        }));

        // The market falls through the stop: its close is refused.
        hold(held - 20 * tick);
        const std::string told = AnswerBox(d);
        EXPECT_NE(told.find("价格超出涨跌停板"), std::string::npos) << told;
        EXPECT_NE(told.find("没有止损"), std::string::npos) << told;
        EXPECT_NE(told.find("暂停"), std::string::npos) << told;
        d.Ui([&] {
            const InvestorPosition_Lite* r = LongRow(cu);
            EXPECT_TRUE(r && r->Quantity == 1) << "still held";
            EXPECT_TRUE(r && (!r->Stops || !r->Stops->First)) << "the stop was used up";
            EXPECT_EQ(ConditionOrders().GetCount(), 1);
            if (ConditionOrders().GetCount() == 1) {
                const ConditionOrder& o = ConditionOrders().GetData()[0];
                EXPECT_TRUE(o.Paused());
                EXPECT_EQ(o.Trigger, COND_PRICE_BELOW);
                EXPECT_NEAR(o.TriggerValue, stop, tick / 2);
                EXPECT_EQ(o.Direction, '1');
                EXPECT_EQ(o.Volume, 1);
            }
            return 0;
        });

        // Back above the level, the user arms it with one click on 启用.
        hold(held);
        Navigate(d, "条件单");
        auto* list = Named<QTreeWidget>(d, "XPListViewConditionOrder");
        ASSERT_TRUE(list);
        ASSERT_TRUE(d.WaitFor("the paused order listed", [&] {
            return list->isVisible() && list->topLevelItemCount() == 1 &&
                   list->topLevelItem(0)->text(0) == QString::fromUtf8("暂停");
        }));
        const QRect row = d.Ui([&] { return list->visualItemRect(list->topLevelItem(0)); });
        d.Click(list->viewport(), QPoint(std::min(row.center().x(), 40), row.center().y()));
        auto* pause = Named<QPushButton>(d, "XPButtonCOPause");
        ASSERT_TRUE(d.WaitFor("the button offers 启用",
                              [&] { return pause->text() == QString::fromUtf8("启用"); }));
        d.SaveShot(GetTradePanelForm(), "kept_stops_paused_condition");
        d.Click(pause);
        EXPECT_TRUE(d.WaitFor("armed again", [&] {
            return ConditionOrders().GetCount() == 1 && !ConditionOrders().GetData()[0].Paused() &&
                   list->topLevelItem(0)->text(0) == QString::fromUtf8("正常");
        }));

        // The market falls through it once more and the close is refused again: told again, and back again.
        hold(held - 20 * tick);
        const std::string again = AnswerBox(d);
        EXPECT_NE(again.find("没有止损"), std::string::npos) << again;
        EXPECT_TRUE(d.WaitFor("paused again", [&] {
            return ConditionOrders().GetCount() == 1 && ConditionOrders().GetData()[0].Paused() &&
                   list->topLevelItem(0)->text(0) == QString::fromUtf8("暂停");
        }));
        EXPECT_TRUE(d.Ui([&] { return LongRow(cu) && LongRow(cu)->Quantity == 1; })) << "still held";
    });
}

// A trailing stop whose reference in the stop file lies far beyond any price (the file passes the load
// check): at the first quote after arming, the stop follows the market in one go and the program goes on.
E2E_TEST(KeptStops, AFarTrailingReferenceFollowsTheMarketInOneGo) {
    e2e::Session s({.chinaTime = kStopsSession, .scriptTimeoutMs = 120000});
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    s.EditFile("bin/tradeserver.ini", [&](std::string t) {
        return AddToSection(t, "Account:demo", "Position1=" + cu + ",3,1,50000\n");
    });
    StopOrderRecord r{};
    r.Quantity = 1;
    r.StopPrice = 999999;
    r.TrailingStop = 1;
    r.TrailingRef = 1e12;
    std::string file("qzstop2", 8);
    file.append(reinterpret_cast<const char*>(&r), sizeof(r));
    std::filesystem::create_directories(s.Path("user/demo/stoporder"));
    s.WriteFile("user/demo/stoporder/" + cu + "31.sto", file);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ASSERT_TRUE(d.WaitForFrame());
        ASSERT_TRUE(d.WaitFor("the trading panel",
                              [] { return GetTradePanelForm() && GetTradePanelForm()->isVisible(); }));
        LogInAnsweringBoxes(d);
        ASSERT_TRUE(d.WaitFor("armed", [] { return TradePanel().page >= PAGE_TRADING && AutoOrdersArmed; }));
        auto shortRow = [&]() -> const InvestorPosition_Lite* {
            for (int i = 0; i < Positions.GetCount(); ++i)
                if (cu == Positions.GetData()[i].Contract && Positions.GetData()[i].Direction == '3')
                    return &Positions.GetData()[i];
            return nullptr;
        };
        // Each wait below runs on the UI thread: a stalled quote handler fails it.
        EXPECT_TRUE(d.WaitFor(
            "the stop trailed to the market (or fired)",
            [&] {
                const InvestorPosition_Lite* row = shortRow();
                if (!row || !row->Stops || !row->Stops->First) return true;
                const StopOrder& e = *row->Stops->First;
                return e.TrailingRef < 1e6 || e.StopPrice < 999999;
            },
            60000));
        d.Ui([&] {
            const InvestorPosition_Lite* row = shortRow();
            if (row && row->Stops && row->Stops->First) {
                EXPECT_GT(row->Stops->First->StopPrice, 0);
            }
            return 0;
        });
    });
}

} // namespace
