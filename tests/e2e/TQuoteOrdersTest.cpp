// Orders of options from the T-quote board, as a user places them: logged in to the local trading server
// (which lists and trades the simulated market's options at their prices), the board from the page menu;
// a click on a call or a put, or the arrow keys in its grid, loads the option into the order panel of the
// layout (normal, keyboard, quick order) and into the floating panel's quick-deal bar; the orders go out,
// fill on the server at the option's price, and the account pays the premium of a bought option and holds
// the exchange's margin for a sold one. An option the server does not list is named in 合约 with the
// panel's word that it cannot be traded.
#include "E2eHarness.h"
#include "OptionsSteps.h"
#include "TradeServerProbe.h"
#include "TradingSteps.h"

#include "controls/Gridbase.h"
#include "foundation/EToolTip.h"
#include "mainframe/Mainform.h"
#include "options/OptionsDataCenter.h"
#include "options/gui/Repttstlform.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "trading/connection/TradeBooks.h"
#include "trading/orders/ContractTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>

namespace {

using namespace e2e::trading;

QPoint CellCentre(controls::TGridBase* g, int col, int row) {
    const plat::Rect r = g->CellRect(col, row);
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The trading code of the option the board has chosen (UI thread).
std::string ChosenCode(TReportTStl* board) {
    const STKTRADECODE* tc = board->attr.stock.GetTradeCode();
    return tc ? std::string(tc->code, strnlen(tc->code, sizeof(tc->code))) : std::string();
}

// Lots of the contract held on a side ('2' long, '3' short) as the program's books have them.
int Held(const std::string& contract, char side) {
    int n = 0;
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const InvestorPosition_Lite& p = Positions.GetData()[i];
        if (contract == p.Contract && p.Direction == side) n += p.Quantity;
    }
    return n;
}

int FillsOf(const std::string& contract, char direction) {
    int n = 0;
    for (int i = 0; i < GetTradeBooks().TradeBook.GetCount(); ++i) {
        const Trade_Lite& t = GetTradeBooks().TradeBook.GetData()[i];
        if (contract == t.Contract && t.Direction == direction) n += t.TradeVolume;
    }
    return n;
}

// The margin the trading server holds for the account now (占用保证金 of its funds); -1 when none came.
double ServerMargin(e2e::Session& s) {
    e2e::TradeServerProbe probe;
    if (!probe.Login(s.Trade().Port(), "demo", "demo123")) return -1;
    const std::string text = plat::GbkToUtf8(probe.FundsText());
    const size_t at = text.find("占用保证金:");
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + std::string("占用保证金:").size());
}

// The account sends without a confirmation box, in the layout given ("1" normal, "0" keyboard, "2" quick);
// the servers start.
void Prepare(e2e::Session& s, const char* simpleUi, const std::string& serverLines = std::string()) {
    std::filesystem::create_directories(s.Path("user/demo"));
    s.WriteFile("user/demo/Consign.ini", "[Config]\r\nExpressOrder=1\r\n[Script]\r\nResetToOpen=1\r\n");
    UseOrderInterface(s, simpleUi);
    // The normal panel offers 转今 too: the day's options are closed with it (where the exchange keeps today's
    // positions apart it must; elsewhere the program sends 转让).
    s.EditFile("cfg/Consign.ini", [](std::string t) {
        return std::regex_replace(t, std::regex("OffsetFlagList=[^\r\n]*"),
                                  "OffsetFlagList=" + plat::Utf8ToGbk("订立,转今,转让"));
    });
    if (!serverLines.empty())
        s.EditFile("bin/tradeserver.ini", [&](std::string t) { return AddToSection(t, "Scenario", serverLines); });
    s.StartServers();
}

// Logged in to quotes and trading, the board from the page menu; null (with a failure) when it is not there.
TReportTStl* LogInAndOpenTheBoard(e2e::Driver& d) {
    if (!LogInToTrading(d)) {
        ADD_FAILURE() << "no trading login";
        return nullptr;
    }
    TMFrame* f = d.WaitForFrame();
    if (!f || !d.WaitFor("the option chains", [] {
            return GetOptionsDataCenter() && !GetOptionsDataCenter()->GetUnderlyingNames().empty();
        }))
        return nullptr;
    return e2e::options::OpenBoard(d, f);
}

// A click on the call (or put) of the first row of the board in view whose option the trading system
// lists and has both a bid and an ask: the option, its trading code in the panel's contract box (empty, with a failure, when none).
std::string ClickATradableOption(e2e::Driver& d, TReportTStl* board, bool call, int* rowOut = nullptr) {
    int row = -1;
    d.WaitFor("a row of a tradable option in view", [&] {
        const int top = std::max(1, board->DrawGrid1->TopRow());
        for (int j = top; j < top + board->DrawGrid1->VisibleRowCount() - 1 && j < board->model.RowCount(); ++j) {
            const TStlStk* r = board->model.RowAt(j);
            if (!r || !(call ? r->callPresent : r->putPresent)) continue;
            const BLKSTKPTR& e = call ? r->call : r->put;
            for (int i = 0; i < ContractTable.count; ++i) {
                const STKPTR& s = ContractTable.entries[i].Security;
                if (s.market != e.market || s.index != e.index) continue;
                // An option that both buyers and sellers quote: bought, it can be sold back at once.
                const STKQUOTE* q = s.GetQuote();
                if (!q || q->bid[0].price == 0 || q->ask[0].price == 0 || q->bid[0].price == 0x80000000u ||
                    q->ask[0].price == 0x80000000u)
                    continue;
                row = j;
                return true;
            }
        }
        return false;
    });
    if (row < 0) return std::string();
    if (rowOut) *rowOut = row;
    TStlGrid* grid = call ? board->DrawGrid1 : board->DrawGrid2;
    d.Click(grid, d.Ui([&] { return CellCentre(grid, 1, row); }));
    std::string code;
    d.WaitFor("the board's option chosen", [&] {
        code = ChosenCode(board);
        return board->SelectedRow == row && !code.empty();
    });
    return code;
}

// A contract box shows the code whole, from its start: the text fits inside the box's edit (on the UI
// thread).
bool ShowsWhole(QComboBox* box, const std::string& code) {
    QLineEdit* e = box ? box->lineEdit() : nullptr;
    return e && e->text() == QString::fromStdString(code) && e->isVisible() &&
           e->fontMetrics().horizontalAdvance(e->text()) + 4 <= e->contentsRect().width();
}

std::string RoomOf(QComboBox* box) { // on the UI thread
    QLineEdit* e = box ? box->lineEdit() : nullptr;
    if (!e) return "no box";
    return e->text().toStdString() + ": " + std::to_string(e->fontMetrics().horizontalAdvance(e->text())) +
           " px of text in " + std::to_string(e->contentsRect().width());
}

bool WaitForFill(e2e::Driver& d, const std::string& contract, char direction, int lots, const char* what) {
    return d.WaitFor(
        what, [&] { return FillsOf(contract, direction) >= lots; }, 60000);
}

} // namespace

// The normal panel: a call clicked on the board is bought with 买入 at its ask and sold with 卖出 on 转今 (the
// day's position closed); the arrow key down in the call grid takes the next strike's call into the panel,
// which sells it (a short, holding the exchange's margin); floating, the quick-deal bar buys it back (买转今).
E2E_TEST(TQuoteOrders, TheNormalPanelAndTheBarTradeTheBoardsOptions) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 280000});
    Prepare(s, "1");
    s.Run([&](e2e::Driver& d) {
        TReportTStl* board = LogInAndOpenTheBoard(d);
        ASSERT_TRUE(board);
        int row = -1;
        const std::string call = ClickATradableOption(d, board, true, &row);
        ASSERT_FALSE(call.empty());
        ASSERT_TRUE(d.WaitFor("the call and its ask in the normal panel", [&] {
            return TradeView().Text(TradeCtl::ComboBox1001) == call &&
                   std::atof(TradeView().Text(TradeCtl::Hint1032).c_str()) > 0;
        })) << d.Ui([] { return TradeView().Text(TradeCtl::ComboBox1001) + " | " + TradeView().Text(TradeCtl::Label1005); });
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        // 合约 shows the option's whole code, from its start: the text fits inside the box's edit.
        auto* box = Named<QComboBox>(d, "ComboBox1001");
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(d.WaitFor("the whole code in 合约", [&] { return ShowsWhole(box, call); }))
            << d.Ui([&] { return RoomOf(box); });
        d.SaveShot(d.Ui([&] { return static_cast<QWidget*>(board->window()); }), "tquote_order_normal");
        // Bought: the buyer pays the premium, held as the long option's whole value.
        d.ClickLater(Named<QPushButton>(d, "XPButton1032"));
        ASSERT_TRUE(WaitForFill(d, call, '0', 1, "the call bought"));
        ASSERT_TRUE(d.WaitFor("the long call in the positions", [&] { return Held(call, '2') >= 1; }));
        const double price = d.Ui([&] {
            for (int i = 0; i < GetTradeBooks().TradeBook.GetCount(); ++i)
                if (call == GetTradeBooks().TradeBook.GetData()[i].Contract)
                    return GetTradeBooks().TradeBook.GetData()[i].TradePrice;
            return 0.0;
        });
        const double multiple = d.Ui([&] { return double(FindContract(call.c_str())->VolumeMultiple); });
        ASSERT_GT(price, 0);
        // The long call holds its premium at its price: near what was paid for it.
        const double premium = price * multiple;
        EXPECT_NEAR(ServerMargin(s), premium, premium * 0.5) << "paid " << premium;
        // Closed with 卖出 on 转今.
        auto* offset = Named<QComboBox>(d, "ComboBox1002");
        d.Ui([&] {
            offset->setCurrentIndex(offset->findText(QStringLiteral("转今")));
            emit offset->activated(offset->currentIndex());
            return 0;
        });
        d.ClickLater(Named<QPushButton>(d, "XPButton1033"));
        ASSERT_TRUE(WaitForFill(d, call, '1', 1, "the call sold to close"));
        EXPECT_TRUE(d.WaitFor("no call left", [&] { return Held(call, '2') == 0; }));
        EXPECT_EQ(ServerMargin(s), 0);

        // The key down in the call grid: the next strike's call in the panel, sold to open.
        d.Key(board->DrawGrid1, Qt::Key_Down);
        std::string next;
        ASSERT_TRUE(d.WaitFor("the next strike's call in the panel", [&] {
            next = ChosenCode(board);
            return board->SelectedRow == row + 1 && TradeView().Text(TradeCtl::ComboBox1001) == next;
        }));
        d.ClickLater(Named<QPushButton>(d, "XPButton1033"));
        ASSERT_TRUE(WaitForFill(d, next, '1', 1, "the call sold to open"));
        ASSERT_TRUE(d.WaitFor("the short call", [&] { return Held(next, '3') >= 1; }));
        EXPECT_GT(ServerMargin(s), 0) << "the seller holds the exchange's margin";

        // Floating, the bar buys it back (买转今).
        d.Click(Named<QPushButton>(d, "TradeFloat"));
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(d.WaitFor("the bar with the option", [&] {
            QWidget* b = frame->findChild<QWidget*>("PanelQuickDeal");
            return panel->Floating() && b && b->isVisible() && TradeView().Text(TradeCtl::XPComboBox8) == next;
        })) << d.Ui([] { return TradeView().Text(TradeCtl::XPComboBox8); });
        // The bar's 合约 shows the option's whole code too.
        auto* barBox = d.Ui([&] { return frame->findChild<QComboBox*>("XPComboBox8"); });
        EXPECT_TRUE(d.WaitFor("the whole code in the bar's 合约", [&] { return ShowsWhole(barBox, next); }))
            << d.Ui([&] { return RoomOf(barBox); });
        d.SaveShot(frame, "tquote_order_bar");
        d.ClickLater(d.Ui([&] { return frame->findChild<QPushButton*>("XPButton44"); }));
        ASSERT_TRUE(WaitForFill(d, next, '0', 1, "the short call bought back"));
        EXPECT_TRUE(d.WaitFor("no short left", [&] { return Held(next, '3') == 0; }));

        // Docked by its button with the pointer resting on it: the button moves away from under the pointer
        // and its tip (now "浮动") shows nowhere; the pointer rests over the board.
        auto* dock = Named<QPushButton>(d, "TradeFloat");
        d.Ui([&] {
            QTest::mouseMove(dock->window()->windowHandle(),
                             dock->mapTo(dock->window(), dock->rect().center()));
            return 0;
        });
        d.Ui([&] {
            QWindow* win = dock->window()->windowHandle();
            const QPoint at = dock->mapTo(dock->window(), dock->rect().center());
            QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, at);
            return 0;
        });
        ASSERT_TRUE(d.WaitFor("the panel docked", [&] {
            return !panel->Floating() && !panel->isWindow() && dock->text() == QStringLiteral("浮动");
        }));
        auto tipShown = [&] { // on the UI thread
            QWidget* tip = frame->Tooltip ? plat::GetWidget(frame->Tooltip->GetHandle()) : nullptr;
            return tip && tip->isVisible() ? plat::GbkToUtf8(frame->Tooltip->GetText()) : std::string();
        };
        EXPECT_EQ(d.Ui(tipShown), "") << "a tip left over the board";
        d.SaveShot(frame, "tquote_order_docked");
    });
}

// The keyboard panel: a put clicked on the board, bought with key 1 and sold back with key 2 (卖转今).
E2E_TEST(TQuoteOrders, TheKeyboardPanelTradesAPutOfTheBoard) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 220000});
    Prepare(s, "0");
    s.Run([&](e2e::Driver& d) {
        TReportTStl* board = LogInAndOpenTheBoard(d);
        ASSERT_TRUE(board);
        const std::string put = ClickATradableOption(d, board, false);
        ASSERT_FALSE(put.empty());
        ASSERT_TRUE(d.WaitFor("the put and its prices in the keyboard panel", [&] {
            return TradeView().Text(TradeCtl::ComboBox1) == put &&
                   std::atof(TradeView().Text(TradeCtl::Label36).c_str()) > 0;
        })) << d.Ui([] { return TradeView().Text(TradeCtl::ComboBox1) + " | " + TradeView().Text(TradeCtl::Label9); });
        d.SaveShot(d.Ui([&] { return static_cast<QWidget*>(board->window()); }), "tquote_order_keyboard");
        auto* key = Named<QPushButton>(d, "XPButton32");
        d.KeyLater(key, Qt::Key_1);
        ASSERT_TRUE(WaitForFill(d, put, '0', 1, "key 1 bought the put"));
        ASSERT_TRUE(d.WaitFor("the long put", [&] { return Held(put, '2') >= 1; }));
        d.KeyLater(key, Qt::Key_2);
        ASSERT_TRUE(WaitForFill(d, put, '1', 1, "key 2 sold the put back"));
        EXPECT_TRUE(d.WaitFor("no put left", [&] { return Held(put, '2') == 0; }));
    });
}

// The quick order panel: with 一键下单 cleared, a call clicked on the board goes into its contract box at its
// ask, and 下单 buys it.
E2E_TEST(TQuoteOrders, TheQuickOrderPanelBuysACallOfTheBoard) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    Prepare(s, "2");
    s.Run([&](e2e::Driver& d) {
        TReportTStl* board = LogInAndOpenTheBoard(d);
        ASSERT_TRUE(board);
        auto* oneClick = Named<QCheckBox>(d, "XPCheckBoxF5");
        ASSERT_TRUE(oneClick);
        if (d.Ui([&] { return oneClick->isChecked(); })) d.Click(oneClick);
        const std::string call = ClickATradableOption(d, board, true);
        ASSERT_FALSE(call.empty());
        ASSERT_TRUE(d.WaitFor("the call at its ask in the quick panel", [&] {
            return TradeView().Text(TradeCtl::XPComboBoxF1) == call &&
                   std::atof(TradeView().Text(TradeCtl::XPPriceEditF7).c_str()) > 0;
        })) << d.Ui([] { return TradeView().Text(TradeCtl::XPComboBoxF1); });
        d.SaveShot(d.Ui([&] { return static_cast<QWidget*>(board->window()); }), "tquote_order_quick");
        d.Click(Named<QPushButton>(d, "XPButtonF53"));
        ASSERT_TRUE(WaitForFill(d, call, '0', 1, "下单 bought the call"));
        EXPECT_TRUE(d.WaitFor("the long call", [&] { return Held(call, '2') >= 1; }));
    });
}

// An option the trading server does not list: its click leaves its code in 合约 and the panel's line says
// that it cannot be traded; a listed option then loads as before.
E2E_TEST(TQuoteOrders, AnOptionTheServerDoesNotListIsNamedAsNotTradable) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    // The trading server leaves out every put.
    Prepare(s, "1", "Unlisted=puts\n");
    s.Run([&](e2e::Driver& d) {
        TReportTStl* board = LogInAndOpenTheBoard(d);
        ASSERT_TRUE(board);
        const int row = d.Ui([&] { return std::max(1, board->DrawGrid1->TopRow()); });
        d.Click(board->DrawGrid2, d.Ui([&] { return CellCentre(board->DrawGrid2, 1, row); }));
        std::string put;
        ASSERT_TRUE(d.WaitFor("the put chosen", [&] {
            put = ChosenCode(board);
            return board->SelectedRow == row && !put.empty();
        }));
        ASSERT_TRUE(d.WaitFor("the put named, not tradable", [&] {
            return TradeView().Text(TradeCtl::ComboBox1001) == put &&
                   TradeView().Text(TradeCtl::Label1005) == "指定的商品不存在或不可交易。";
        })) << d.Ui([] { return TradeView().Text(TradeCtl::ComboBox1001) + " | " + TradeView().Text(TradeCtl::Label1005); });
        d.SaveShot(d.Ui([] { return static_cast<QWidget*>(GetTradePanelForm()); }), "tquote_order_not_tradable");
        // The call of the row is listed: it loads with its price, and the line no longer says so.
        const std::string call = ClickATradableOption(d, board, true);
        ASSERT_FALSE(call.empty());
        EXPECT_TRUE(d.WaitFor("the call in the panel", [&] {
            return TradeView().Text(TradeCtl::ComboBox1001) == call &&
                   TradeView().Text(TradeCtl::Label1005) != "指定的商品不存在或不可交易。" &&
                   std::atof(TradeView().Text(TradeCtl::Hint1032).c_str()) > 0;
        }));
    });
}
