// The trading lists and account pages as a user meets them: orders cancelled one by one and all at once,
// modified (also when the server refuses the cancel), positions closed, reversed and locked from the
// lists, each seen on the trading server through a session of its own; the statement of a day with
// trades shown on the query page and printed to a PDF file; money moved from the bank and back with the
// balances checked on both sides; the trading password changed and the next login made with it.
#include "E2eHarness.h"
#include "PrintSteps.h"
#include "TradeServerProbe.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"
#include "platform/Text.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeAccountPages.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeListActions.h"
#include "trading/connection/TradeListsArea.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TraderApi.h"
#include "trading/orders/ManualOrder.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QAbstractButton>
#include <QPrinter>
#include <QTabBar>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

using namespace e2e::trading;

// The server's order of the day at that price (its state), null when none.
const CXemoOrderField* OrderAt(const std::vector<CXemoOrderField>& orders, const std::string& contract,
                               double price) {
    for (const CXemoOrderField& o : orders)
        if (contract == o.Contract && std::fabs(o.LimitPrice - price) < 1e-6) return &o;
    return nullptr;
}

char ServerStatus(e2e::TradeServerProbe& probe, const std::string& contract, double price) {
    const std::vector<CXemoOrderField> orders = probe.Orders();
    const CXemoOrderField* o = OrderAt(orders, contract, price);
    return o ? o->OrderStatus : 0;
}

// Lots the server holds of a contract and side ('2' long, '3' short).
int ServerHolding(e2e::TradeServerProbe& probe, const std::string& contract, char direction) {
    int lots = 0;
    for (const CXemoPositionField& p : probe.Positions())
        if (contract == p.Contract && p.Direction == direction) lots += p.Quantity;
    return lots;
}

// Opens the panel (F12 when it is hidden), logs in and passes the texts of the login.
void LogInToTrading(e2e::Driver& d, TMFrame* frame, const std::string& password) {
    ASSERT_TRUE(d.WaitFor("the trading panel made", [] { return GetTradePanelForm() != nullptr; }));
    TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
    if (!d.Ui([&] { return panel->isVisible(); })) d.Key(frame, Qt::Key_F12);
    ASSERT_TRUE(d.WaitFor("the panel shows", [&] { return panel->isVisible(); }));
    TypeLogin(d, "demo", password);
    ASSERT_TRUE(PassTextPages(d, nullptr)) << d.Ui([&] { return TradeView().Text(TradeCtl::Label10); });
}

double LabelledValue(const std::string& utf8, const std::string& label) {
    const size_t at = utf8.find(label);
    return at == std::string::npos ? -1 : std::atof(utf8.c_str() + at + label.size());
}

} // namespace

E2E_TEST(TradingLists, CancelModifyCloseReverseAndLockFromTheLists) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 240000});
    const std::string cu = FirstContract(s, "cu"), rb = FirstContract(s, "rb");
    ASSERT_FALSE(cu.empty());
    ASSERT_FALSE(rb.empty());
    // Older cu long 5 and rb short 2; four rb buy orders working far below the market (seeded, so outside the
    // price limits); the exchange refuses every cancel of the one at 1361.
    s.EditFile("bin/tradeserver.ini", [&](std::string t) {
        t = AddToSection(t, "Account:demo",
                         "Position1=" + cu + ",2,5,70000\nPosition2=" + rb + ",3,2,3500\nOrder1=" + rb +
                             ",0,0,1360,1,0,091000\nOrder2=" + rb + ",0,0,1370,1,0,091100\nOrder3=" + rb +
                             ",0,0,1361,1,0,091200\nOrder4=" + rb + ",0,0,1380,1,0,091300\n");
        return AddToSection(t, "Scenario", "RefuseCancelPrice=1361\n");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        LogInToTrading(d, frame, "demo123");
        e2e::TradeServerProbe probe;
        ASSERT_TRUE(probe.Login(s.Trade().Port(), "demo", "demo123"));
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        // The orders page shows the orders list alone, the positions page the positions.
        Navigate(d, "当日委托");
        ASSERT_TRUE(d.WaitFor("the orders page", [] { return TradePanel().page == 13; }));
        QTreeWidget* orders = panel->ListWidget(TradeList::Orders);
        QTreeWidget* positions = panel->ListWidget(TradeList::Positions);
        ASSERT_TRUE(d.WaitFor("the orders listed", [&] { return orders->topLevelItemCount() == 4; }))
            << d.Ui([&] {
                   std::string out = std::to_string(orders->topLevelItemCount()) + " rows, " +
                                     std::to_string(GetTradeBooks().OrderBook.GetCount()) + " orders:";
                   for (int i = 0; i < GetTradeBooks().OrderBook.GetCount(); ++i)
                       out += std::string(" ") + GetTradeBooks().OrderBook.GetData()[i].OrderStatus;
                   return out + " page " + std::to_string(TradePanel().page) + " tag " +
                          std::to_string(TradeSettings.OrderTag);
               });
        auto priced = [&](const char* price) {
            return [=](QTreeWidgetItem* it) { return it->text(4) == QString::fromUtf8(price); };
        };
        auto status = [&](const char* price) {
            return d.Ui([&] {
                for (int i = 0; i < orders->topLevelItemCount(); ++i)
                    if (orders->topLevelItem(i)->text(4) == QString::fromUtf8(price))
                        return orders->topLevelItem(i)->text(8).toStdString();
                return std::string();
            });
        };

        // 撤单 of one selected order.
        ASSERT_TRUE(ClickRow(d, orders, priced("1360")));
        d.Click(Named<QPushButton>(d, "XPButton1"));
        EXPECT_TRUE(d.WaitFor(
            "the server cancels it", [&] { return ServerStatus(probe, rb, 1360) == '5'; }, 30000));
        EXPECT_TRUE(d.WaitFor("the list shows it cancelled", [&] {
            return status("1360").find("撤") != std::string::npos;
        })) << status("1360");

        // 改单: the order is cancelled on the server and loaded for entering again at a new price.
        ASSERT_TRUE(ClickRow(d, orders, priced("1370")));
        d.Click(Named<QPushButton>(d, "XPButton30"));
        EXPECT_TRUE(
            d.WaitFor("the modified order cancelled", [&] { return ServerStatus(probe, rb, 1370) == '5'; }));
        EXPECT_TRUE(
            d.WaitFor("the modified order loaded", [&] { return LastModifiedOrder().LimitPrice == 1370; }));
        // It is loaded into the order panel that stands beside the orders list, in view, its price box
        // emptied for the new price.
        EXPECT_TRUE(d.WaitFor("the order in the panel on the orders page", [&] {
            const OrderPanelControls c = OrderPanelOfMode(OrderUiMode);
            QWidget* box = panel->Control(c.contract);
            return TradePanel().page == 13 && box && box->isVisible() && TradeView().Text(c.contract) == rb &&
                   std::atof(TradeView().Text(c.price).c_str()) == 0;
        })) << d.Ui([&] {
            return std::to_string(OrderUiMode) + " " +
                   TradeView().Text(OrderPanelOfMode(OrderUiMode).contract);
        });
        d.SaveShot(panel, "trading_modify_on_orders_page");

        // 改单 whose cancel the server refuses: the order is loaded when the cancel is asked for, the
        // refusal is shown when it comes, and the original keeps working.
        ASSERT_TRUE(ClickRow(d, orders, priced("1361")));
        d.ClickLater(Named<QPushButton>(d, "XPButton30"));
        EXPECT_NE(AnswerBox(d).find("拒绝撤单"), std::string::npos);
        EXPECT_EQ(ServerStatus(probe, rb, 1361), '3');
        EXPECT_EQ(d.Ui([] { return LastModifiedOrder().LimitPrice; }), 1361);

        // 全部撤单: every working order but the refused one is cancelled.
        d.ClickLater(Named<QPushButton>(d, "XPButton3"));
        EXPECT_NE(AnswerBox(d).find("拒绝撤单"), std::string::npos);
        EXPECT_TRUE(
            d.WaitFor("cancel all reaches the server", [&] { return ServerStatus(probe, rb, 1380) == '5'; }));
        EXPECT_EQ(ServerStatus(probe, rb, 1361), '3');
        d.SaveShot(panel, "trading_lists_orders");

        Navigate(d, "持仓");
        ASSERT_TRUE(d.WaitFor("the positions page", [] { return TradePanel().page == 15; }));
        // The quick actions price their orders from the quotes.
        auto row = [&](const std::string& contract, const char* side) {
            return [=](QTreeWidgetItem* it) {
                return it->text(0).toStdString() == contract && it->text(1).contains(QString::fromUtf8(side));
            };
        };
        ASSERT_TRUE(d.WaitFor(
            "the quotes of the positions",
            [&] {
                for (const std::string& c : {cu, rb}) {
                    const CContractInfo* e = FindContract(c.c_str());
                    const STKQUOTE* q = e ? e->Security.GetQuote() : nullptr;
                    if (!q || q->last == 0 || q->bid[0].price == 0 || q->ask[0].price == 0) return false;
                }
                return true;
            },
            60000));

        // 快捷转让 of the cu long position: the server holds no cu afterwards.
        ASSERT_TRUE(ClickRow(d, positions, row(cu, "买")));
        d.Click(Named<QPushButton>(d, "XPButton22"));
        EXPECT_TRUE(d.WaitFor(
            "cu closed on the server", [&] { return ServerHolding(probe, cu, '2') == 0; }, 60000));
        EXPECT_TRUE(d.WaitFor("cu gone from the list", [&] {
            for (int i = 0; i < positions->topLevelItemCount(); ++i)
                if (row(cu, "买")(positions->topLevelItem(i))) return false;
            return true;
        }));

        // 快捷反手 of the rb short: closed and opened long for the same lots.
        ASSERT_TRUE(ClickRow(d, positions, row(rb, "卖")));
        d.Click(Named<QPushButton>(d, "XPButton23"));
        EXPECT_TRUE(d.WaitFor(
            "rb reversed on the server",
            [&] { return ServerHolding(probe, rb, '3') == 0 && ServerHolding(probe, rb, '2') == 2; }, 60000));

        // 快捷锁仓 of the rb long: a short of the same lots beside it.
        ASSERT_TRUE(d.WaitFor("the rb long listed", [&] {
            for (int i = 0; i < positions->topLevelItemCount(); ++i)
                if (row(rb, "买")(positions->topLevelItem(i))) return true;
            return false;
        }));
        ASSERT_TRUE(ClickRow(d, positions, row(rb, "买")));
        d.Click(Named<QPushButton>(d, "XPButton24"));
        EXPECT_TRUE(d.WaitFor(
            "rb locked on the server",
            [&] { return ServerHolding(probe, rb, '3') == 2 && ServerHolding(probe, rb, '2') == 2; }, 60000));
        EXPECT_TRUE(d.WaitFor("both rb sides listed", [&] {
            int n = 0;
            for (int i = 0; i < positions->topLevelItemCount(); ++i)
                n += row(rb, "买")(positions->topLevelItem(i)) || row(rb, "卖")(positions->topLevelItem(i));
            return n >= 2;
        }));
        d.Sleep(500);
        d.SaveShot(panel, "trading_lists_live");
    });
}

E2E_TEST(TradingLists, StatementPrintTransferAndPasswordChange) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 240000});
    const std::string rb = FirstContract(s, "rb");
    ASSERT_FALSE(rb.empty());
    // A fill today: a buy of rb at the market.
    s.EditFile("bin/tradeserver.ini", [&](std::string t) {
        return AddToSection(t, "Account:demo", "Order1=" + rb + ",0,0,3500,2,2,091000\n");
    });
    // Queries may follow each other at once.
    s.EditFile("cfg/Consign.ini", [](std::string t) { return AddToSection(t, "UI", "QueryInterval=0\n"); });
    s.StartServers();
    const std::string pdf = s.Path("statement.pdf");
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        LogInToTrading(d, frame, "demo123");
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        e2e::TradeServerProbe probe;
        ASSERT_TRUE(probe.Login(s.Trade().Port(), "demo", "demo123"));

        // 查询 > 结算单 of today (the trade date typed): the statement with the day's trade.
        Navigate(d, "查询");
        ASSERT_TRUE(d.WaitFor("the query page", [] { return TradePanel().page == 16; }));
        auto* tabs = Named<QTabBar>(d, "XPTabControl2Tabs");
        ASSERT_TRUE(tabs);
        ASSERT_GE(d.Ui([&] { return tabs->count(); }), 7);
        d.Click(tabs, d.Ui([&] { return tabs->tabRect(1).center(); }));
        auto* date = Named<QLineEdit>(d, "XPEdit11");
        char tradeDate[kTradeDateSize + 1] = {};
        d.Ui([&] {
            TraderApi().GetTradeDate(tradeDate);
            return 0;
        });
        d.Type(date, QString::fromLatin1(tradeDate));
        d.Click(Named<QPushButton>(d, "XPButton27"));
        auto* memo = Named<QPlainTextEdit>(d, "XPMemo3");
        ASSERT_TRUE(d.WaitFor(
            "the statement shown", [&] { return memo->toPlainText().contains(QString::fromStdString(rb)); },
            30000))
            << d.Ui([&] { return Named<QLabel>(d, "Label22")->text().toStdString(); });
        d.SaveShot(panel, "trading_query_statement");

        // 打印 to a PDF file through the print dialog.
        d.ClickLater(Named<QPushButton>(d, "XPButton36"));
        QPrintDialog* dialog = nullptr;
        ASSERT_TRUE(
            d.WaitFor("the print dialog", [&] { return (dialog = d.Find<QPrintDialog>()) != nullptr; }));
        ASSERT_TRUE(e2e::print::PrintToPdf(d, dialog, pdf, [&] {
            // Qt's print dialog speaks Chinese whatever the machine's locale.
            const QString words = d.Ui([&] {
                QStringList out;
                for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
                    if (b->isVisible()) out << b->text().remove('&');
                for (QLabel* l : dialog->findChildren<QLabel*>())
                    if (l->isVisible()) out << l->text().remove('&');
                return out.join('|');
            });
            EXPECT_TRUE(words.contains(QStringLiteral("取消"))) << words.toStdString();
            for (const char* english : {"Print", "Cancel", "Copies", "Printer", "Options"})
                EXPECT_FALSE(words.contains(QString::fromLatin1(english))) << english << ": " << words.toStdString();
            d.SaveShot(dialog, "print_dialog");
        }));
        std::ifstream in(pdf, std::ios::binary);
        std::string head(5, '\0');
        in.read(head.data(), 5);
        EXPECT_EQ(head, "%PDF-");

        // 银期转帐: 1000 in, 400 out; the bank and the futures account both move.
        const double bankBefore = probe.BankBalance("1", "demo123", "888888");
        ASSERT_GT(bankBefore, 0);
        Navigate(d, "银期转帐");
        ASSERT_TRUE(d.WaitFor("the transfer page", [] { return TradePanel().page == 17; }));
        auto* banks = Named<QComboBox>(d, "XPComboBoxBank");
        ASSERT_TRUE(d.WaitFor("a bank to choose", [&] {
            return banks->count() > 0 && banks->currentIndex() >= 0;
        })) << d.Ui([&] {
            return std::to_string(GetTradeBooks().BankList.GetCount()) + " banks, " +
                   std::to_string(banks->count()) + " items, " +
                   Named<QLabel>(d, "LabelBankNotice")->text().toStdString();
        });
        auto transfer = [&](const char* button, const char* amount) {
            d.Type(Named<QLineEdit>(d, "XPEditBank1"), QStringLiteral("demo123"));
            d.Type(Named<QLineEdit>(d, "XPEditBank2"), QStringLiteral("888888"));
            d.Type(Named<QLineEdit>(d, "XPPriceEditBank2"), QString::fromLatin1(amount));
            d.Click(Named<QPushButton>(d, button));
            return d.WaitFor(
                "the transfer answered",
                [&] { return Named<QLabel>(d, "LabelBankNotice")->text().contains(QStringLiteral("成功")); },
                30000);
        };
        // Without the funds password nothing is sent.
        d.Type(Named<QLineEdit>(d, "XPPriceEditBank2"), QStringLiteral("100"));
        d.Click(Named<QPushButton>(d, "XPButtonBank1"));
        EXPECT_EQ(d.Ui([&] { return Named<QLabel>(d, "LabelBankNotice")->text().toStdString(); }),
                  "请填写资金密码");
        d.Ui([&] {
            Named<QLineEdit>(d, "XPPriceEditBank2")->clear();
            return 0;
        });
        ASSERT_TRUE(transfer("XPButtonBank1", "1000"));
        EXPECT_DOUBLE_EQ(probe.BankBalance("1", "demo123", "888888"), bankBefore - 1000);
        d.Click(Named<QPushButton>(d, "XPButtonBank4"));
        ASSERT_TRUE(d.WaitFor("the futures funds shown", [&] {
            bool ok = false;
            Named<QLabel>(d, "PanelBank2")->text().toDouble(&ok);
            return ok;
        }));
        d.SaveShot(panel, "trading_transfer_page");
        ASSERT_TRUE(transfer("XPButtonBank2", "400"));
        EXPECT_DOUBLE_EQ(probe.BankBalance("1", "demo123", "888888"), bankBefore - 600);
        const std::string funds = plat::GbkToUtf8(probe.FundsText());
        EXPECT_DOUBLE_EQ(LabelledValue(funds, "当日入金:"), 1000) << funds;
        EXPECT_DOUBLE_EQ(LabelledValue(funds, "当日出金:"), 400) << funds;

        // 修改密码, then the next login with the new password.
        Navigate(d, "查询");
        d.Click(tabs, d.Ui([&] { return tabs->tabRect(6).center(); }));
        ASSERT_TRUE(
            d.WaitFor("the password panel", [&] { return Named<QWidget>(d, "Panel15")->isVisible(); }));
        d.Type(Named<QLineEdit>(d, "XPEdit8"), QStringLiteral("demo123"));
        d.Type(Named<QLineEdit>(d, "XPEdit9"), QStringLiteral("new456"));
        d.Type(Named<QLineEdit>(d, "XPEdit10"), QStringLiteral("new456"));
        d.Click(Named<QPushButton>(d, "XPButton25"));
        EXPECT_NE(AnswerBox(d).find("修改交易密码成功"), std::string::npos);
        // 关闭 asks first: No keeps the session, Yes logs out and gives the window its own title back.
        const QString loggedInTitle = d.Ui([&] { return frame->windowTitle(); });
        d.ClickLater(Named<QPushButton>(d, "TradeClose"));
        EXPECT_EQ(AnswerBox(d, QMessageBox::NoRole), "关闭交易系统？  ");
        EXPECT_GE(Page(d), int(PAGE_TRADING));
        d.ClickLater(Named<QPushButton>(d, "TradeClose"));
        AnswerBox(d, QMessageBox::YesRole);
        ASSERT_TRUE(d.WaitFor("logged out", [] { return TradePanel().page == 0; }));
        EXPECT_EQ(d.Ui([&] { return frame->windowTitle(); }).toStdString(), "檀舟智析");
        EXPECT_NE(loggedInTitle.toStdString(), "檀舟智析");
        LogInToTrading(d, frame, "new456");
        EXPECT_GE(Page(d), int(PAGE_TRADING));
    });
}

// 查询 > 持仓明细 in the night session: the query is answered, the status line no longer waits and the memo
// holds the details (the reply had updated the position rows and told the page nothing).
E2E_TEST(TradingLists, ThePositionDetailQueryIsAnsweredInTheNightSession) {
    e2e::Session s({.chinaTime = 213000});
    s.EditFile("cfg/Consign.ini", [](std::string t) { return AddToSection(t, "UI", "QueryInterval=0\n"); });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        LogInToTrading(d, frame, "demo123");
        Navigate(d, "查询");
        ASSERT_TRUE(d.WaitFor("the query page", [] { return TradePanel().page == 16; }));
        auto* tabs = Named<QTabBar>(d, "XPTabControl2Tabs");
        ASSERT_TRUE(tabs);
        const int at = d.Ui([&] {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i) == QStringLiteral("持仓明细")) return i;
            return -1;
        });
        ASSERT_GE(at, 0) << "the query page has 持仓明细";
        d.Click(tabs, d.Ui([&] { return tabs->tabRect(at).center(); }));
        auto* status = Named<QLabel>(d, "Label22");
        auto* memo = Named<QPlainTextEdit>(d, "XPMemo3");
        d.Click(Named<QPushButton>(d, "XPButton27"));
        EXPECT_TRUE(d.WaitFor("the position details answered", [&] {
            return memo->toPlainText().startsWith(QStringLiteral("持仓明细")) &&
                   status->text() != QStringLiteral("正在查询持仓明细...");
        })) << d.Ui([&] { return status->text().toStdString(); });
        d.SaveShot(d.Ui([] { return static_cast<QWidget*>(GetTradePanelForm()); }), "trading_query_position_details");
    });
}
