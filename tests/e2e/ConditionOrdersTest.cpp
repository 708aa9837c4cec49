// Condition orders and orders kept for the open as a user meets them: a condition order set in the dialog
// from the order panel waits on the condition page and fires when the push server's scripted price path
// crosses its price, the fired order listed on the second tab; an order refused before the open is kept,
// survives a restart, is listed on the confirmation page after the login and goes out when the trading
// server reports its exchange open.
#include "E2eHarness.h"
#include "TradeServerProbe.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeBooks.h"
#include "trading/orders/ConditionOrderDialog.h"
#include "trading/orders/ConditionOrders.h"
#include "trading/orders/PendingOrders.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <regex>

namespace {

using namespace e2e::trading;

int Orders(const std::string& contract, char direction) {
    int n = 0;
    for (int i = 0; i < GetTradeBooks().OrderBook.GetCount(); ++i) {
        const CXemoOrderField& o = GetTradeBooks().OrderBook.GetData()[i];
        if (contract == o.Contract && o.Direction == direction &&
            o.OrderStatus != OrderStatusCode::OpenTrigger)
            ++n;
    }
    return n;
}

// The text of the message box shown, if any.
std::string ShownBox(e2e::Driver& d) {
    return d.Ui([] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box ? box->text().toStdString() : std::string();
    });
}

bool LogInTo(e2e::Driver& d, bool stopAtConfirmation) {
    d.Login("demo", "demo123");
    if (!d.WaitForFrame()) return false;
    if (!d.WaitFor("the trading panel",
                   [] { return GetTradePanelForm() && GetTradePanelForm()->isVisible(); }))
        return false;
    TypeLogin(d, "demo", "demo123");
    auto* ok = Named<QPushButton>(d, "XPButton19");
    for (int step = 0; step < 12; ++step) {
        if (!d.WaitFor(
                "a text page or the trading page",
                [&] {
                    const int p = TradePanel().page;
                    return p >= PAGE_TRADING || (p > 0 && p < 3) || p == PAGE_BROKER_NOTE ||
                           p == PAGE_BROKER_NOTICE || p == PAGE_ARM_CONFIRM;
                },
                60000))
            return false;
        const int p = Page(d);
        if (p >= PAGE_TRADING || (p == PAGE_ARM_CONFIRM && stopAtConfirmation)) return true;
        d.Click(p == PAGE_ARM_CONFIRM ? Named<QPushButton>(d, "XPButton50") : ok);
        d.WaitFor(
            "the page moves on", [&] { return TradePanel().page != p; }, 30000);
    }
    return false;
}

void Edit(e2e::Driver& d, QLineEdit* e, const std::string& text) {
    d.Ui([&] {
        e->clear();
        e->setFocus();
        return 0;
    });
    d.Type(e, QString::fromStdString(text));
}

// The contract typed into the normal panel with a price.
void FillPanel(e2e::Driver& d, const std::string& contract, const std::string& price) {
    auto* box = Named<QComboBox>(d, "ComboBox1001");
    ASSERT_TRUE(box);
    Edit(d, box->lineEdit(), contract);
    d.Key(box->lineEdit(), Qt::Key_Tab);
    ASSERT_TRUE(d.WaitFor("the panel shows the contract",
                          [&] { return TradeView().Text(TradeCtl::ComboBox1001) == contract; }));
    Edit(d, Named<QLineEdit>(d, "XPEdit1002"), price);
}

double LastPrice(e2e::Driver& d, const std::string& contract) {
    return d.Ui([&] {
        const CContractInfo* e = FindContract(contract.c_str());
        if (!e || !e->Security.IsValid()) return 0.0;
        const STKQUOTE* q = e->Security.GetQuote();
        const double div = e->Security.GetInfo()->divisor ? e->Security.GetInfo()->divisor : 1;
        const uint32_t v = q->last && q->last != 0x80000000u ? q->last : q->prevClose;
        return v == 0x80000000u ? 0.0 : v / div;
    });
}

std::string Price(double v) {
    char b[32];
    std::snprintf(b, sizeof(b), "%.0f", v);
    return b;
}

E2E_TEST(ConditionOrders, ADialogOrderFiresWhenTheScriptedPriceCrossesIt) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 240000});
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    std::filesystem::create_directories(s.Path("user/demo"));
    s.WriteFile("user/demo/Consign.ini", "[Config]\r\nExpressOrder=1\r\n");
    s.EditFile("bin/infoserver.ini", [](std::string t) {
        return std::regex_replace(t, std::regex("UserRights=1,"), "UserRights=29,");
    });
    // No steps yet: the model's own prices until the test holds the market.
    s.WriteFile("bin/pricepath.txt", "# steps come later\n");
    s.EditFile("bin/pushserver.ini",
               [](std::string t) { return AddToSection(t, "Push", "PricePath=pricepath.txt\n"); });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInTo(d, false));
        FillPanel(d, cu, "3000");
        ASSERT_TRUE(d.WaitFor(
            "the contract's quote", [&] { return LastPrice(d, cu) > 0; }, 60000));
        // The market held where it is, ten ticks under the condition.
        const double hold = std::round(LastPrice(d, cu) / 10) * 10;
        s.WriteFile("bin/pricepath.txt", "0 " + cu + " " + Price(hold) + "\n");
        ASSERT_TRUE(d.WaitFor(
            "the held price", [&] { return std::fabs(LastPrice(d, cu) - hold) < 0.5; }, 60000));
        Edit(d, Named<QLineEdit>(d, "XPEdit1002"), "对手价");
        d.ClickLater(Named<QPushButton>(d, "XPButton128"));
        ASSERT_TRUE(d.WaitFor("the condition-order dialog", [] { return OpenConditionDialog() != nullptr; }));
        TSetConditionOrderDlg* dlg = d.Ui([] { return OpenConditionDialog(); });
        auto* trigger = d.Ui([&] { return dlg->findChild<QLineEdit*>("XPPriceEdit2"); });
        Edit(d, trigger, Price(hold + 100));
        d.SaveShot(dlg, "condition_order_dialog");
        d.Click(d.Ui([&] { return dlg->findChild<QPushButton*>("XPButton1"); }));
        ASSERT_TRUE(d.WaitFor("the order listed on the condition page", [&] {
            auto* list = GetTradePanelForm()->findChild<QTreeWidget*>("XPListViewConditionOrder");
            return OpenConditionDialog() == nullptr && ConditionOrders().GetCount() == 1 && list &&
                   list->isVisible() && list->topLevelItemCount() == 1;
        }));
        d.SaveShot(GetTradePanelForm(), "condition_order_page");
        EXPECT_EQ(d.Ui([&] { return Orders(cu, '0'); }), 0);
        // The market crosses the condition on two trades in a row.
        s.WriteFile("bin/pricepath.txt",
                    "0 " + cu + " " + Price(hold + 110) + "\n400 " + cu + " " + Price(hold + 120) + "\n");
        ASSERT_TRUE(d.WaitFor(
            "the order fires once and reaches the trading server",
            [&] { return ConditionOrders().GetCount() == 0 && Orders(cu, '0') == 1; }, 90000));
        d.Sleep(2000);
        EXPECT_EQ(d.Ui([&] { return Orders(cu, '0'); }), 1);
        e2e::TradeServerProbe probe;
        ASSERT_TRUE(probe.Login(s.Trade().Port(), "demo", "demo123"));
        int onServer = 0;
        for (const CXemoOrderField& o : probe.Orders())
            if (cu == o.Contract && o.Direction == '0') ++onServer;
        EXPECT_EQ(onServer, 1);
        // The fired order on the second tab.
        auto* tabs = Named<QTabBar>(d, "XPTabControl4");
        d.Click(tabs, d.Ui([&] { return tabs->tabRect(1).center(); }));
        ASSERT_TRUE(d.WaitFor("the fired order listed", [&] {
            auto* list = GetTradePanelForm()->findChild<QTreeWidget*>("XPListViewConditionOrder");
            return list->topLevelItemCount() == 1 &&
                   list->topLevelItem(0)->text(7) == QString::fromUtf8("自动");
        }));
        d.SaveShot(GetTradePanelForm(), "condition_order_fired_tab");
    });
    EXPECT_GE(std::filesystem::file_size(s.Path("user/demo/Dealed.dat")), 6u + 128u);
}

E2E_TEST(ConditionOrders, AnOpenTriggerOrderOfAnEarlierDayWaitsForTheConfirmationPage) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    std::filesystem::create_directories(s.Path("user/demo"));
    s.WriteFile("user/demo/Consign.ini", "[Config]\r\nExpressOrder=1\r\n");
    // Kept yesterday for the open: one order in Pending.dat, the file dated the day before.
    CXemoOrderField o;
    std::memset(&o, 0, sizeof(o));
    std::strcpy(o.ExchangeId, "SHFE");
    std::snprintf(o.Contract, sizeof(o.Contract), "%s", cu.c_str());
    std::strcpy(o.OrderRef, "10000001");
    o.Direction = '0';
    o.OffsetFlag = '0';
    o.HedgeFlag = '1';
    o.OrderStatus = OrderStatusCode::OpenTrigger;
    o.SubmitStatus = SubmitStatusCode::InsertSubmitted;
    o.PriceType = PriceTypeCode::Market;
    o.Volume = 1;
    s.WriteFile("user/demo/Pending.dat",
                std::string("QZPO03") + std::string(reinterpret_cast<const char*>(&o), sizeof(o)));
    const auto yesterday = std::filesystem::file_time_type::clock::now() - std::chrono::hours(30);
    std::filesystem::last_write_time(s.Path("user/demo/Pending.dat"), yesterday);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInTo(d, true));
        ASSERT_EQ(Page(d), PAGE_ARM_CONFIRM);
        auto* list = Named<QTreeWidget>(d, "XPListView5");
        ASSERT_TRUE(d.WaitFor("the kept order listed with its day", [&] {
            return list->isVisible() && list->topLevelItemCount() == 1 &&
                   list->topLevelItem(0)->text(0) == QString::fromUtf8("开盘触发") &&
                   list->topLevelItem(0)->text(1) == QString::fromStdString(cu) &&
                   list->topLevelItem(0)->text(3).contains(QString::fromUtf8("保存"));
        }));
        EXPECT_EQ(d.Ui([&] { return Orders(cu, '0'); }), 0);
        d.SaveShot(GetTradePanelForm(), "confirmation_page");
        d.Click(Named<QPushButton>(d, "XPButton50"));
        ASSERT_TRUE(d.WaitFor("the trading page", [] { return TradePanel().page >= PAGE_TRADING; }));
        ASSERT_TRUE(d.WaitFor(
            "the confirmed order sent", [&] { return !HasPendingOrders() && Orders(cu, '0') == 1; }, 60000))
            << ShownBox(d);
    });
    e2e::TradeServerProbe probe;
    ASSERT_TRUE(probe.Login(s.Trade().Port(), "demo", "demo123"));
    int onServer = 0;
    for (const CXemoOrderField& order : probe.Orders())
        if (cu == order.Contract && order.Direction == '0') ++onServer;
    EXPECT_EQ(onServer, 1);
    EXPECT_EQ(std::filesystem::file_size(s.Path("user/demo/Pending.dat")), 6u);
}

} // namespace
