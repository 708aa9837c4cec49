// A position's stop is never lost in silence, as a user meets it: a stop file damaged while the program
// was closed is told at the login, the stop that could still be read stays on its position and the
// damaged file is kept as it was with its copy beside it.
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"
#include "trading/connection/TradeBooks.h"
#include "trading/orders/StopEngine.h"
#include "trading/orders/StopOrders.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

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

// Logs in to trading, answering every message box on the way; the boxes' texts.
std::vector<std::string> LogInAnsweringBoxes(e2e::Driver& d) {
    std::vector<std::string> boxes;
    TypeLogin(d, "demo", "demo123");
    auto* ok = Named<QPushButton>(d, "XPButton19");
    for (int step = 0; step < 20; ++step) {
        const bool moved = d.WaitFor(
            "a box, a text page or the trading page",
            [&] {
                const int p = TradePanel().page;
                return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) || p >= PAGE_TRADING ||
                       (p > 0 && p < 3) || p == PAGE_BROKER_NOTE || p == PAGE_BROKER_NOTICE ||
                       p == PAGE_ARM_CONFIRM;
            },
            60000);
        if (!moved) break;
        if (d.Ui([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; })) {
            boxes.push_back(AnswerBox(d));
            continue;
        }
        const int p = Page(d);
        if (p >= PAGE_TRADING) break;
        d.Click(p == PAGE_ARM_CONFIRM ? Named<QPushButton>(d, "XPButton50") : ok);
        d.WaitFor(
            "the page moves on or a box", [&] {
                return TradePanel().page != p || QApplication::activeModalWidget() != nullptr;
            },
            30000);
    }
    return boxes;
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

} // namespace
