// The quick order layout's one-click keys as a user takes them: logged in to the local trading server in
// the quick layout (一键下单 ticked at login), a contract clicked in the futures quote list, then keys typed
// over the quote list: a letter that is none of the account's keys goes neither to the keyboard search nor
// to a hot key (屏蔽行情快捷键), 1 buys the contract at the ask over the row's points, D closes the long
// position; the orders and the position are checked on the trading server and in the books.
#include "E2eHarness.h"
#include "TradeServerProbe.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"
#include "quotelist/Reptform.h"
#include "quotelist/Smtkb.h"
#include "trading/connection/TradeBooks.h"
#include "trading/orders/ContractTable.h"

#include <QCheckBox>

#include <filesystem>
#include <regex>

namespace {

using namespace e2e::trading;

// One record of OptionShortcut.dat: item, key, two unused bytes, the number.
std::string ShortcutRecord(int item, char key, int32_t number) {
    std::string r(8, '\0');
    r[0] = static_cast<char>(item);
    r[1] = key;
    std::memcpy(&r[4], &number, 4);
    return r;
}

int FillsOf(const std::string& contract, char direction) {
    int n = 0;
    for (int i = 0; i < GetTradeBooks().TradeBook.GetCount(); ++i) {
        const Trade_Lite& t = GetTradeBooks().TradeBook.GetData()[i];
        if (contract == t.Contract && t.Direction == direction) n += t.TradeVolume;
    }
    return n;
}

int Held(const std::string& contract, char side) {
    int n = 0;
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const InvestorPosition_Lite& p = Positions.GetData()[i];
        if (contract == p.Contract && p.Direction == side) n += p.Quantity;
    }
    return n;
}

// The server's orders of the contract as "<direction><offset> <volume traded>/<volume>".
std::vector<std::string> ServerOrders(e2e::TradeServerProbe& probe, const std::string& contract) {
    std::vector<std::string> out;
    for (const CXemoOrderField& o : probe.Orders())
        if (contract == o.Contract)
            out.push_back(std::string(1, o.Direction) + o.OffsetFlag + " " + std::to_string(o.VolumeTraded) + "/" +
                          std::to_string(o.Volume));
    return out;
}

int ServerHolding(e2e::TradeServerProbe& probe, const std::string& contract, char direction) {
    int n = 0;
    for (const CXemoPositionField& p : probe.Positions())
        if (contract == p.Contract && p.Direction == direction) n += p.Quantity;
    return n;
}

E2E_TEST(OneClickKeys, KeysOverTheQuoteListBuyAndCloseWhileTheSearchStaysShut) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 220000});
    std::filesystem::create_directories(s.Path("user/demo"));
    s.WriteFile("user/demo/Consign.ini", "[Config]\r\nExpressOrder=1\r\n");
    // The account's keys: the defaults of the direction, offset and over-price keys (row 1 one tick over),
    // and D for closing long positions.
    std::string keys;
    const char defaults[] = {'1', '3', '1', '3', '2', '1', '2', '3', '4'};
    for (int item = 0; item < 9; ++item)
        keys += ShortcutRecord(item, defaults[item], item == 5 || item == 7 ? 1 : 0);
    keys += ShortcutRecord(12, 'D', 0);
    s.WriteFile("user/demo/OptionShortcut.dat", keys);
    s.EditFile("cfg/Consign.ini", [](std::string t) {
        t = std::regex_replace(t, std::regex("SimpleUI=\\d"), "SimpleUI=2");
        return t.find("SimpleUI") == std::string::npos ? AddToSection(t, "Script", "SimpleUI=2\r\n") : t;
    });
    s.StartServers();
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        ASSERT_TRUE(d.WaitFor("the one-click display", [&] {
            QWidget* table = panel->findChild<QWidget*>("PanelF25");
            return table && table->isVisible() && Named<QCheckBox>(d, "XPCheckBoxF4")->isChecked();
        }));
        EXPECT_EQ(d.Ui([] { return TradeView().Text(TradeCtl::LabelKey5); }), "1");
        TReport* list = ClickTheContractInTheQuoteList(d, cu);
        ASSERT_TRUE(list);
        ASSERT_TRUE(d.WaitFor("the strip shows the contract with its price", [&] {
            const CContractInfo* e = FindContract(cu.c_str());
            return e && TradeView().Text(TradeCtl::XPComboBoxF1) == cu && IsOrderPanelStock(e->Security) &&
                   std::atof(TradeView().Text(TradeCtl::XPPriceEditF7).c_str()) > 0;
        }));
        d.SaveShot(panel, "one_click_keys_strip");
        e2e::TradeServerProbe probe;
        ASSERT_TRUE(probe.Login(s.Trade().Port(), "demo", "demo123"));
        ASSERT_TRUE(ServerOrders(probe, cu).empty());
        // A letter over the quote list would open the keyboard search; queued before the 1, it would
        // take the 1 into the search's box, and nothing would be bought.
        d.TypeLater(list->DrawGrid1, "K");
        d.Key(list->DrawGrid1, Qt::Key_1);
        ASSERT_TRUE(d.WaitFor(
            "key 1 bought the contract", [&] { return FillsOf(cu, '0') >= 1 && Held(cu, '2') >= 1; }, 60000));
        EXPECT_FALSE(d.Ui([] { return KeyboardSearchPopup() && KeyboardSearchPopup()->isVisible(); }));
        EXPECT_EQ(ServerOrders(probe, cu), std::vector<std::string>{"00 1/1"});
        EXPECT_EQ(ServerHolding(probe, cu, '2'), 1);
        // D closes the long position through an order task at the opponent price.
        d.Key(list->DrawGrid1, Qt::Key_D);
        ASSERT_TRUE(d.WaitFor(
            "key D closed the long position", [&] { return FillsOf(cu, '1') >= 1 && Held(cu, '2') == 0; }, 60000));
        EXPECT_TRUE(d.WaitFor("the server's position closed", [&] { return ServerHolding(probe, cu, '2') == 0; }));
        const std::vector<std::string> orders = ServerOrders(probe, cu);
        ASSERT_EQ(orders.size(), 2u);
        EXPECT_EQ(orders[1][0], '1');
        EXPECT_NE(orders[1][1], '0') << "the close went out as an opening order";
        EXPECT_EQ(orders[1].substr(3), "1/1");
    });
}

} // namespace
