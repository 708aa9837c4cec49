// Steps of the end-to-end tests of the trading client: the contracts of the day, the settings of the
// local trading server, the panel's named controls, and the login as a user takes it (a server picked,
// account, password and code typed, the texts of the login confirmed).
#pragma once

#include "E2eHarness.h"
#include "TradeServerProbe.h"

#include "../../sim/market/MarketModel.h"
#include "../../sim/tradeserver/MarketFeed.h"
#include "mainframe/Mainform.h"
#include "quotelist/Reptform.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeLogin.h"
#include "trading/connection/TradePanelForm.h"
#include "trading/connection/TradePanelView.h"
#include "trading/orders/OrderPanels.h"
#include "trading/orders/OrderTasks.h"
#include "trading/orders/StopOrders.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace e2e::trading {

inline int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A day session of the commodity futures (they pause from 10:15 to 10:30).
inline constexpr int kDaySession = 92000;

// The program's long position row of a contract, null when it holds none.
inline const InvestorPosition_Lite* LongRow(const std::string& contract) {
    for (int i = 0; i < Positions.GetCount(); ++i)
        if (contract == Positions.GetData()[i].Contract && Positions.GetData()[i].Direction == '2')
            return &Positions.GetData()[i];
    return nullptr;
}

// The contract's last price in the program's market store (the previous close before the first trade).
inline double LastPrice(e2e::Driver& d, const std::string& contract) {
    return d.Ui([&] {
        const CContractInfo* e = FindContract(contract.c_str());
        if (!e || !e->Security.IsValid()) return 0.0;
        const STKQUOTE* q = e->Security.GetQuote();
        const double div = e->Security.GetInfo()->divisor ? e->Security.GetInfo()->divisor : 1;
        const uint32_t v = q->last && q->last != 0x80000000u ? q->last : q->prevClose;
        return v == 0x80000000u ? 0.0 : v / div;
    });
}

// One step of the push server's price path (bin/pricepath.txt, named by [Push] PricePath): the contract
// trades at the price from now on.
inline void HoldPrice(e2e::Session& s, const std::string& contract, double price) {
    char line[96];
    std::snprintf(line, sizeof(line), "0 %s %.4f\n", contract.c_str(), price);
    s.WriteFile("bin/pricepath.txt", line);
}

// The first listed contract of a product, as the trading server names it for the day.
inline std::string FirstContract(const e2e::Session& s, const std::string& product) {
    const sim::Universe u = sim::Universe::Build(sim::ToZone(s.ClockOffsetMs() + NowMs(), 8).ymd);
    for (const sim::TradeContract& c : sim::TradeContractsOf(u))
        if (c.product == product) return c.code;
    return std::string();
}

// Lines added to a section of an ini text.
inline std::string AddToSection(std::string text, const std::string& section, const std::string& lines) {
    const std::string head = "[" + section + "]";
    size_t at = text.find(head);
    if (at == std::string::npos) return text + "\n" + head + "\n" + lines;
    at = text.find('\n', at);
    return text.insert(at == std::string::npos ? text.size() : at + 1, lines);
}

// The push server and the trading server follow the price path file: the program is shown the prices the
// orders are matched at.
inline void FollowThePricePath(e2e::Session& s) {
    s.EditFile("bin/pushserver.ini",
               [](std::string t) { return AddToSection(t, "Push", "PricePath=pricepath.txt\n"); });
    s.EditFile("bin/tradeserver.ini",
               [](std::string t) { return AddToSection(t, "Scenario", "PriceFile=pricepath.txt\n"); });
}

// The long of the contract has been closed once, as the trading server keeps it: once the program's order
// tasks are done (nothing more can go out), the sells filled exactly the position's lots, none is still
// working and nothing was opened short. A close that did not fill within its time may have been cancelled
// and sent again at a better price (a chase): every sell before the last was cancelled, and before the next
// went out, so that at no time two closes were working.
inline void ExpectClosedOnce(e2e::Session& s, e2e::Driver& d, const std::string& contract, int lots) {
    ASSERT_TRUE(d.WaitFor(
        "the order tasks done", [] { return OrderTasks().IsEmpty(); }, 120000))
        << d.Ui([] { return OrderTaskProgress(); });
    std::vector<CXemoOrderField> sells;
    std::vector<CXemoPositionField> positions;
    int filled = 0;
    bool working = true;
    for (const int64_t until = NowMs() + 60000; working && NowMs() < until;) {
        e2e::TradeServerProbe probe;
        ASSERT_TRUE(probe.Login(s.Trade().Port(), "demo", "demo123"));
        sells.clear();
        filled = 0;
        working = false;
        for (const CXemoOrderField& o : probe.Orders()) {
            if (contract != o.Contract || o.Direction != DirectionCode::Sell) continue;
            sells.push_back(o);
            filled += o.VolumeTraded;
            working |=
                o.OrderStatus != OrderStatusCode::AllTraded && o.OrderStatus != OrderStatusCode::Canceled;
        }
        positions = probe.Positions();
        if (working) d.Sleep(200);
    }
    EXPECT_FALSE(working) << "a sell still working on the trading server";
    ASSERT_FALSE(sells.empty()) << "no close on the trading server";
    EXPECT_EQ(filled, lots) << "the lots sold, over " << sells.size() << " sells";
    for (size_t i = 0; i < sells.size(); ++i) {
        const CXemoOrderField& o = sells[i];
        EXPECT_NE(o.OffsetFlag, OffsetCode::Open) << "sell " << i + 1 << ": a close, not an open";
        EXPECT_LE(o.Volume, lots) << "sell " << i + 1;
        if (i + 1 == sells.size()) {
            EXPECT_EQ(o.OrderStatus, OrderStatusCode::AllTraded) << "the last sell filled";
            continue;
        }
        EXPECT_EQ(o.OrderStatus, OrderStatusCode::Canceled)
            << "sell " << i + 1 << " cancelled, then sent again";
        // The server's clock in whole seconds: the cancel at or before the next sell's entry.
        const CXemoOrderField& next = sells[i + 1];
        EXPECT_LE(std::string(o.CancelTime, strnlen(o.CancelTime, sizeof(o.CancelTime))),
                  std::string(next.InsertTime, strnlen(next.InsertTime, sizeof(next.InsertTime))))
            << "sell " << i + 2 << " sent while sell " << i + 1 << " was working";
    }
    for (const CXemoPositionField& p : positions)
        EXPECT_FALSE(contract == p.Contract && (p.Direction == '2' || p.Direction == '3') && p.Quantity > 0)
            << "a long left or a short opened on the server";
    // A second close sent while the first worked would have been refused by the server (its lots frozen).
    const std::string progress = d.Ui([] { return OrderTaskProgress(); });
    EXPECT_EQ(progress.find("错误"), std::string::npos) << progress;
}

// The order-entry interface of the login: [Script] SimpleUI of the installation's Consign.ini ("0" the
// keyboard panel, "1" the normal panel, "2" the quick order panel).
inline void UseOrderInterface(e2e::Session& s, const char* simpleUi) {
    s.EditFile("cfg/Consign.ini", [&](std::string t) {
        const std::string line = std::string("SimpleUI=") + simpleUi;
        t = std::regex_replace(t, std::regex("SimpleUI=[^\r\n]*"), line);
        return t.find("SimpleUI") == std::string::npos ? AddToSection(t, "Script", line + "\r\n") : t;
    });
}

// A stop of one lot at stopPrice kept from before for the account demo's long of the contract, in its
// stop file.
inline void KeptStopOfALong(e2e::Session& s, const std::string& contract, double stopPrice) {
    StopOrderRecord r{};
    r.Quantity = 1;
    r.StopPrice = stopPrice;
    std::string file("qzstop2", 8);
    file.append(reinterpret_cast<const char*>(&r), sizeof(r));
    std::filesystem::create_directories(s.Path("user/demo/stoporder"));
    s.WriteFile("user/demo/stoporder/" + contract + "21.sto", file);
}

// The account demo holds one lot long of the contract at the price, a position from before the trading
// server's first day (set in ini: bin/tradeserver.ini before the servers start, bin/tradeserver.run.ini
// for a restart), with a stop at stopPrice kept from before in its stop file.
inline void OneLotLongWithAStop(e2e::Session& s, const std::string& ini, const std::string& contract,
                                double price, double stopPrice) {
    char line[96];
    std::snprintf(line, sizeof(line), "Position1=%s,2,1,%.4f\n", contract.c_str(), price);
    s.EditFile(ini, [&](std::string t) { return AddToSection(t, "Account:demo", line); });
    KeptStopOfALong(s, contract, stopPrice);
}

template <class T> T* Named(e2e::Driver& d, const char* name) {
    return d.Ui([&]() -> T* {
        TradePanelForm* f = GetTradePanelForm();
        return f ? f->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    });
}

inline int Page(e2e::Driver& d) {
    return d.Ui([] { return TradePanel().page; });
}

// Picks the first server, types the account, the password (unless null: the box keeps what it holds)
// and the code the page shows.
inline void TypeLoginFields(e2e::Driver& d, const std::string& account, const std::string* password) {
    auto* servers = Named<QListWidget>(d, "XPListBox1");
    ASSERT_TRUE(servers);
    ASSERT_TRUE(d.WaitFor("the server list", [&] { return servers->count() > 0; }));
    QRect first = d.Ui([&] { return servers->visualItemRect(servers->item(0)); });
    d.Click(servers->viewport(), first.center());
    auto* accountBox = Named<QComboBox>(d, "XPComboBox1");
    d.Ui([&] {
        accountBox->lineEdit()->clear();
        return 0;
    });
    d.Type(accountBox->lineEdit(), QString::fromStdString(account));
    if (password) {
        auto* password_ = Named<QLineEdit>(d, "XPEdit5");
        d.Ui([&] {
            password_->clear();
            return 0;
        });
        d.Type(password_, QString::fromStdString(*password));
    }
    auto* code = Named<QLineEdit>(d, "XPEditSK1");
    d.Ui([&] {
        code->clear();
        return 0;
    });
    // The code the page shows in its picture.
    d.Type(code, QString::fromStdString(d.Ui([] { return TradeLogin().verifyCode; })));
}

// Picks the first server, types the account, password and code, and clicks 登录.
inline void TypeLogin(e2e::Driver& d, const std::string& account, const std::string& password) {
    TypeLoginFields(d, account, &password);
    d.Click(Named<QPushButton>(d, "XPButton5"));
}

// Waits for the trading panel and shows it with F12 when it is hidden (the program starts with it put
// away when it was put away at the last close); the panel, null when it never shows.
inline TradePanelForm* ShowTradingPanel(e2e::Driver& d, QWidget* frame) {
    if (!d.WaitFor("the trading panel made", [] { return GetTradePanelForm() != nullptr; })) return nullptr;
    TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
    if (!d.Ui([&] { return panel->isVisible(); })) d.Key(frame, Qt::Key_F12);
    return d.WaitFor("the panel shows", [&] { return panel->isVisible(); }) ? panel : nullptr;
}

// Confirms every text page of the login until the trading page shows; false when it never does.
inline bool PassTextPages(e2e::Driver& d, std::vector<int>* pagesSeen) {
    auto* ok = Named<QPushButton>(d, "XPButton19");
    for (int step = 0; step < 12; ++step) {
        bool reached = d.WaitFor(
            "a text page or the trading page",
            [&] {
                const int p = TradePanel().page;
                return p >= PAGE_TRADING || (p > 0 && p < 3) || p == PAGE_BROKER_NOTE ||
                       p == PAGE_BROKER_NOTICE || p == PAGE_ARM_CONFIRM;
            },
            60000);
        if (!reached) return false;
        const int p = Page(d);
        if (p >= PAGE_TRADING) return true;
        if (pagesSeen) pagesSeen->push_back(p);
        // The confirmation of the automatic orders has its own 确认.
        d.Click(p == PAGE_ARM_CONFIRM ? Named<QPushButton>(d, "XPButton50") : ok);
        d.WaitFor(
            "the page moves on", [&] { return TradePanel().page != p; }, 30000);
    }
    return Page(d) >= PAGE_TRADING;
}

// Logs in to quotes and then, on the trading panel (shown with F12 when it is put away), to trading;
// false when the trading page never shows.
inline bool LogInToTrading(e2e::Driver& d) {
    d.Login("demo", "demo123");
    TMFrame* frame = d.WaitForFrame();
    if (!frame || !ShowTradingPanel(d, frame)) return false;
    TypeLogin(d, "demo", "demo123");
    return PassTextPages(d, nullptr);
}

// Logs in to quotes and then to trading as LogInToTrading does, stopping on the confirmation page of the
// automatic orders (when there is one) with stopAtConfirmation; false when neither comes.
inline bool LogInTo(e2e::Driver& d, bool stopAtConfirmation) {
    d.Login("demo", "demo123");
    TMFrame* frame = d.WaitForFrame();
    if (!frame || !ShowTradingPanel(d, frame)) return false;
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

// Replaces the text of a line edit by typing.
inline void Edit(e2e::Driver& d, QLineEdit* e, const std::string& text) {
    d.Ui([&] {
        e->clear();
        e->setFocus();
        return 0;
    });
    d.Type(e, QString::fromStdString(text));
}

// The contract typed into the normal panel with a price.
inline void FillPanel(e2e::Driver& d, const std::string& contract, const std::string& price) {
    auto* box = Named<QComboBox>(d, "ComboBox1001");
    ASSERT_TRUE(box);
    Edit(d, box->lineEdit(), contract);
    d.Key(box->lineEdit(), Qt::Key_Tab);
    ASSERT_TRUE(d.WaitFor("the panel shows the contract",
                          [&] { return TradeView().Text(TradeCtl::ComboBox1001) == contract; }));
    Edit(d, Named<QLineEdit>(d, "XPEdit1002"), price);
}

// A whole price as the panel takes it.
inline std::string Price(double v) {
    char b[32];
    std::snprintf(b, sizeof(b), "%.0f", v);
    return b;
}

// Clicks the quote list's row of the contract (a failure when no list shows it); the list.
inline TReport* ClickTheContractInTheQuoteList(e2e::Driver& d, const std::string& contract) {
    TReport* list = nullptr;
    QPoint at;
    const bool shown = d.WaitFor("the contract's row in a quote list", [&] {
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
    });
    if (!shown) return nullptr;
    d.Click(list->DrawGrid1, at);
    return list;
}

// Clicks the quote list's row of the contract, waits for the panel to show it with its price, and buys.
inline void BuyFromTheQuoteList(e2e::Driver& d, const std::string& contract, double atLeast = 0) {
    ASSERT_TRUE(ClickTheContractInTheQuoteList(d, contract));
    // The panel's buy price follows the quotes at its own refresh: where the market was just moved, the
    // click waits until the price shown has followed it.
    ASSERT_TRUE(d.WaitFor("the contract and its buy price in the panel", [&] {
        const CContractInfo* e = FindContract(contract.c_str());
        const double price = std::atof(TradeView().Text(TradeCtl::Hint1032).c_str());
        return e && TradeView().Text(TradeCtl::ComboBox1001) == contract && IsOrderPanelStock(e->Security) &&
               price > 0 && price >= atLeast;
    }));
    d.ClickLater(Named<QPushButton>(d, "XPButton1032"));
}

// Clicks the first row of a list whose cells satisfy the match; false when there is none.
inline bool ClickRow(e2e::Driver& d, QTreeWidget* list, const std::function<bool(QTreeWidgetItem*)>& match) {
    QRect at = d.Ui([&] {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = list->topLevelItem(i);
            if (match(it)) {
                list->scrollToItem(it);
                return list->visualItemRect(it);
            }
        }
        return QRect();
    });
    if (at.isNull()) return false;
    // The row may run wider than the list beside the order panel: click inside what shows.
    const int width = d.Ui([&] { return list->viewport()->width(); });
    d.Click(list->viewport(), QPoint(std::min(at.center().x(), width / 2), at.center().y()));
    return true;
}

// The centre of a list row's cell in a column (in the list's viewport); (-1, -1) when no row matches.
inline QPoint CellOf(e2e::Driver& d, QTreeWidget* list, const std::function<bool(QTreeWidgetItem*)>& match,
                     int column) {
    return d.Ui([&] {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = list->topLevelItem(i);
            if (!match(it)) continue;
            list->scrollToItem(it);
            const QRect row = list->visualItemRect(it);
            const int x = list->header()->sectionViewportPosition(column) + list->header()->sectionSize(column) / 2;
            return QPoint(x, row.center().y());
        }
        return QPoint(-1, -1);
    });
}

// Waits for a message box, returns its text and presses the button with the role given.
inline std::string AnswerBox(e2e::Driver& d, QMessageBox::ButtonRole role = QMessageBox::AcceptRole) {
    QMessageBox* box = nullptr;
    if (!d.WaitFor(
            "a message box", [&] { return (box = d.Find<QMessageBox>()) != nullptr; }, 60000))
        return "";
    const std::string text = d.Ui([&] { return box->text().toStdString(); });
    QAbstractButton* press = d.Ui([&]() -> QAbstractButton* {
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == role ||
                (role == QMessageBox::AcceptRole && box->buttonRole(b) == QMessageBox::YesRole))
                return b;
        return box->buttons().isEmpty() ? nullptr : box->buttons().front();
    });
    // This box closes; the answer may bring up the next box at once (a refusal from the server).
    const QPointer<QMessageBox> held = d.Ui([&] { return QPointer<QMessageBox>(box); });
    if (press) d.Click(press);
    d.WaitFor("the box closes", [&] { return d.Ui([&] { return held.isNull() || !held->isVisible(); }); });
    return text;
}

// Logs in to trading, answering every message box on the way; the boxes' texts.
inline std::vector<std::string> LogInAnsweringBoxes(e2e::Driver& d) {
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

inline QTreeWidgetItem* NavItem(QTreeWidget* nav, const char* caption) {
    for (int i = 0; i < nav->topLevelItemCount(); ++i)
        if (nav->topLevelItem(i)->text(0) == QString::fromUtf8(caption)) return nav->topLevelItem(i);
    return nullptr;
}

// Where the caption is in the navigation tree (in its viewport); empty when the tree has no such item.
inline QRect NavItemRect(e2e::Driver& d, QTreeWidget* nav, const char* caption) {
    return d.Ui([&] {
        QTreeWidgetItem* it = NavItem(nav, caption);
        return it ? nav->visualItemRect(it) : QRect();
    });
}

// Clicks the caption in the trading panel's navigation tree.
inline void Navigate(e2e::Driver& d, const char* caption) {
    auto* nav = Named<QTreeWidget>(d, "XPTreeView1");
    ASSERT_TRUE(nav);
    QRect r = NavItemRect(d, nav, caption);
    ASSERT_FALSE(r.isNull()) << caption;
    d.Click(nav->viewport(), r.center());
}

} // namespace e2e::trading
