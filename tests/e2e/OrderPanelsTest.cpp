// Orders from the order panels as a user places them: logged in to the local trading server, a contract
// loaded by a click in the futures quote list or typed into a panel, then a buy and a sell from the normal
// panel (clicks), the quick-deal bar of the floating panel (clicks), the keyboard panel (the number keys of
// its keypad) and the quick order strip (clicks); each order reaches the trading server, fills there, and
// its fill and position come back into the books. On the keyboard panel a click on the ask takes that price
// for the next order.
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"
#include "marketdata/MarketData.h"
#include "quotelist/Reptform.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradePanelView.h"
#include "trading/orders/ContractTable.h"
#include "trading/orders/OrderPrices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>

namespace {

using namespace e2e::trading;

int Fills() {
    return GetTradeBooks().TradeBook.GetCount();
}

// Lots the account holds of the contract on a side ('2' long, '3' short), all parts.
int Held(const std::string& contract, char side) {
    int n = 0;
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const InvestorPosition_Lite& p = Positions.GetData()[i];
        if (contract == p.Contract && p.Direction == side) n += p.Quantity;
    }
    return n;
}

// Fills of the contract on a side ('0' buy, '1' sell) in the book.
// Sell orders of the contract in the book at a limit price (any price with a negative one).
int SellOrdersAt(const std::string& contract, double price) {
    int n = 0;
    for (int i = 0; i < GetTradeBooks().OrderBook.GetCount(); ++i) {
        const CXemoOrderField& o = GetTradeBooks().OrderBook.GetData()[i];
        if (contract == o.Contract && o.Direction == '1' &&
            (price < 0 || std::fabs(o.LimitPrice - price) < 1e-6))
            ++n;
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

void Prepare(e2e::Session& s, const char* simpleUi, bool express = true) {
    // The account sends without a confirmation box (unless asked otherwise); the interface of the login is
    // the installation's.
    std::filesystem::create_directories(s.Path("user/demo"));
    s.WriteFile("user/demo/Consign.ini", std::string("[Config]\r\nExpressOrder=") + (express ? "1" : "0") +
                                             "\r\n[Script]\r\nResetToOpen=1\r\n");
    s.EditFile("cfg/Consign.ini", [&](std::string t) {
        t = std::regex_replace(t, std::regex("SimpleUI=\\d"), std::string("SimpleUI=") + simpleUi);
        return t.find("SimpleUI") == std::string::npos
                   ? AddToSection(t, "Script", std::string("SimpleUI=") + simpleUi + "\r\n")
                   : t;
    });
    s.StartServers();
}

// Logs in on the panel and waits for the trading page; the frame.
TMFrame* LogIn(e2e::Driver& d) {
    d.Login("demo", "demo123");
    TMFrame* frame = d.WaitForFrame();
    if (!frame) return nullptr;
    if (!d.WaitFor("the trading panel",
                   [] { return GetTradePanelForm() && GetTradePanelForm()->isVisible(); }))
        return nullptr;
    TypeLogin(d, "demo", "demo123");
    if (!PassTextPages(d, nullptr)) return nullptr;
    return frame;
}

// Types a contract into a panel's contract box and leaves it with Tab.
void TypeContract(e2e::Driver& d, const char* box, const std::string& contract) {
    auto* combo = Named<QComboBox>(d, box);
    ASSERT_TRUE(combo);
    d.Click(combo->lineEdit());
    d.Ui([&] {
        combo->lineEdit()->clear();
        return 0;
    });
    d.Type(combo->lineEdit(), QString::fromStdString(contract));
    d.Key(combo->lineEdit(), Qt::Key_Tab);
}

// A visible row of a quote list whose security is a contract of the table: its list, contract and the
// centre of its name cell.
bool TradableRow(e2e::Driver& d, TReport** list, std::string* contract, QPoint* at) {
    for (TMultiViewChild* p : d.Panes()) {
        auto* r = dynamic_cast<TReport*>(p);
        if (!r || !r->isVisible()) continue;
        const int top = std::max(2, r->DrawGrid1->TopRow() + 1);
        for (int g = top; g < top + r->DrawGrid1->VisibleRowCount() && g <= r->rowCount; ++g) {
            const ReportRow& row = r->rows[g - 1];
            for (int i = 0; i < ContractTable.count; ++i)
                if (ContractTable.entries[i].Security.market == row.market &&
                    ContractTable.entries[i].Security.index == row.index) {
                    *list = r;
                    *contract = ContractTable.entries[i].Contract;
                    const plat::Rect c = r->DrawGrid1->CellRect(1, g);
                    *at = QPoint((c.left + c.right) / 2, (c.top + c.bottom) / 2);
                    return true;
                }
        }
    }
    return false;
}

bool WaitForFill(e2e::Driver& d, const std::string& contract, char direction, int lots, const char* what) {
    return d.WaitFor(
        what, [&] { return FillsOf(contract, direction) >= lots; }, 60000);
}

E2E_TEST(OrderPanels, NormalPanelAndQuickDealBarBuyAndSellAContractChosenInTheQuoteList) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 220000});
    Prepare(s, "1");
    s.Run([&](e2e::Driver& d) {
        TMFrame* frame = LogIn(d);
        ASSERT_TRUE(frame);
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        ASSERT_TRUE(d.WaitFor("the normal panel", [&] {
            QWidget* w = panel->findChild<QWidget*>("Panel1012");
            return w && w->isVisible();
        }));
        // A click on a row of a quote list (not the one selected) loads its contract into the panel.
        TReport* list = nullptr;
        std::string contract;
        QPoint at;
        ASSERT_TRUE(d.WaitFor("a quote list row of a tradable contract",
                              [&] { return TradableRow(d, &list, &contract, &at); }));
        ASSERT_FALSE(contract.empty());
        d.Click(list->DrawGrid1, at);
        ASSERT_TRUE(d.WaitFor("the list's contract in the normal panel", [&] {
            return TradeView().Text(TradeCtl::ComboBox1001) == contract;
        })) << d.Ui([] { return TradeView().Text(TradeCtl::ComboBox1001); });
        ASSERT_TRUE(d.WaitFor("the buy button shows the ask",
                              [&] { return !TradeView().Text(TradeCtl::Hint1032).empty(); }));
        d.SaveShot(panel, "order_panel_normal");
        const int before = d.Ui(Fills);
        d.ClickLater(Named<QPushButton>(d, "XPButton1032"));
        ASSERT_TRUE(WaitForFill(d, contract, '0', 1, "the normal panel's buy filled"));
        EXPECT_TRUE(d.WaitFor("the long position", [&] { return Held(contract, '2') >= 1; }));
        d.ClickLater(Named<QPushButton>(d, "XPButton1033"));
        ASSERT_TRUE(WaitForFill(d, contract, '1', 1, "the normal panel's sell filled"));
        EXPECT_GE(d.Ui(Fills), before + 2);

        // Floating, the quick-deal bar mirrors the panel and sends through it.
        d.Click(Named<QPushButton>(d, "TradeFloat"));
        // The bar runs across the main window, under its tool bar.
        ASSERT_TRUE(d.WaitFor("the bar shows", [&] {
            QWidget* b = frame->findChild<QWidget*>("PanelQuickDeal");
            return panel->Floating() && b && b->isVisible() && b->parentWidget() == frame &&
                   b->geometry().bottom() < frame->ClientArea->geometry().top() &&
                   b->geometry().top() >= frame->ToolBar1->geometry().top();
        }));
        EXPECT_EQ(d.Ui([] { return TradeView().Text(TradeCtl::XPComboBox8); }), contract);
        d.SaveShot(frame, "order_quick_deal_bar");
        auto barButton = [&](const char* name) {
            return d.Ui([&] { return frame->findChild<QPushButton*>(QString::fromLatin1(name)); });
        };
        d.ClickLater(barButton("XPButton42"));
        ASSERT_TRUE(WaitForFill(d, contract, '0', 2, "the bar's buy filled"));
        d.ClickLater(barButton("XPButton43"));
        ASSERT_TRUE(WaitForFill(d, contract, '1', 2, "the bar's sell filled"));
        EXPECT_TRUE(d.WaitFor("the positions follow",
                              [&] { return Held(contract, '2') >= 2 && Held(contract, '3') >= 2; }));
        // The bar's price spin steps the price by the contract's tick, in the bar and in the panel.
        {
            const double tick = d.Ui([&] {
                const CContractInfo* c = FindContract(contract.c_str());
                return c ? c->PriceTick : 0.0;
            });
            ASSERT_GT(tick, 0);
            auto arrow = [&](const char* name) {
                return d.Ui([&] { return frame->findChild<QToolButton*>(QString::fromLatin1(name)); });
            };
            QToolButton* up = arrow("XPUpDown2Up");
            QToolButton* down = arrow("XPUpDown2Down");
            ASSERT_TRUE(up && down);
            auto barPrice = [&] { return d.Ui([] { return TradeView().Text(TradeCtl::XPPriceEdit2); }); };
            // From a price word the first step lands on a price of the market.
            d.Click(up);
            ASSERT_TRUE(d.WaitFor("a price in the bar", [&] { return std::atof(barPrice().c_str()) > 0; }))
                << barPrice();
            const double first = std::atof(barPrice().c_str());
            struct Step {
                QToolButton* arrow;
                double expected;
            } steps[] = {{up, first + tick}, {up, first + 2 * tick}, {down, first + tick}};
            for (const Step& st : steps) {
                d.Click(st.arrow);
                ASSERT_TRUE(d.WaitFor("the stepped price", [&] {
                    return std::abs(std::atof(barPrice().c_str()) - st.expected) < tick / 10;
                })) << barPrice() << " expected " << st.expected;
                EXPECT_NEAR(std::atof(d.Ui([] { return TradeView().Text(TradeCtl::XPEdit1002); }).c_str()),
                            st.expected, tick / 10);
            }
        }
    });
}

E2E_TEST(OrderPanels, KeyboardPanelBuysAndSellsWithItsNumberKeys) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    Prepare(s, "0");
    const std::string rb = FirstContract(s, "rb");
    ASSERT_FALSE(rb.empty());
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogIn(d));
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        ASSERT_TRUE(d.WaitFor("the keyboard panel", [&] {
            QWidget* w = panel->findChild<QWidget*>("Panel12");
            return w && w->isVisible();
        }));
        TypeContract(d, "ComboBox1", rb);
        ASSERT_TRUE(d.WaitFor("the contract's prices", [&] {
            return TradeView().Text(TradeCtl::XPEdit2) == "对手价" &&
                   std::atof(TradeView().Text(TradeCtl::Label36).c_str()) > 0 &&
                   std::atof(TradeView().Text(TradeCtl::Label20).c_str()) > 0;
        })) << d.Ui([] {
            return TradeView().Text(TradeCtl::XPEdit2) + "|" + TradeView().Text(TradeCtl::Label36);
        });
        d.SaveShot(panel, "order_panel_keyboard");
        auto* key1 = Named<QPushButton>(d, "XPButton32");
        d.Key(key1, Qt::Key_1);
        ASSERT_TRUE(WaitForFill(d, rb, '0', 1, "key 1 bought"));
        d.Key(key1, Qt::Key_4);
        ASSERT_TRUE(WaitForFill(d, rb, '1', 1, "key 4 sold"));
        EXPECT_TRUE(d.WaitFor("both positions", [&] { return Held(rb, '2') >= 1 && Held(rb, '3') >= 1; }));
        // A click on the ask price takes it into the price box; key 4 then sells at exactly that price, not
        // at the bid it sells at by its price word.
        auto* ask = Named<QLabel>(d, "Label36");
        ASSERT_TRUE(d.WaitFor("an ask", [&] { return std::atof(ask->text().toStdString().c_str()) > 0; }));
        const std::string shown = d.Ui([&] { return ask->text().trimmed().toStdString(); });
        d.Click(ask);
        ASSERT_TRUE(d.WaitFor("the ask in the price box", [&] {
            return TradeView().Text(TradeCtl::XPEdit2) == shown;
        })) << d.Ui([] { return TradeView().Text(TradeCtl::XPEdit2); });
        const int sells = d.Ui([&] { return SellOrdersAt(rb, -1); });
        const int atAsk = d.Ui([&] { return SellOrdersAt(rb, std::atof(shown.c_str())); });
        d.Key(key1, Qt::Key_4);
        EXPECT_TRUE(d.WaitFor("a sell at the clicked price",
                              [&] {
                                  return SellOrdersAt(rb, std::atof(shown.c_str())) == atAsk + 1 &&
                                         SellOrdersAt(rb, -1) == sells + 1;
                              }))
            << shown << d.Ui([&] {
                   std::string t = " sells before " + std::to_string(sells) + ", price box " +
                                   TradeView().Text(TradeCtl::XPEdit2) + ", orders:";
                   for (int i = 0; i < GetTradeBooks().OrderBook.GetCount(); ++i) {
                       const CXemoOrderField& o = GetTradeBooks().OrderBook.GetData()[i];
                       t += std::string(" ") + o.Direction + "@" + std::to_string(o.LimitPrice);
                   }
                   return t;
               });
    });
}

// The normal panel's price box shows a price word: a click into it and the typed price replace the word,
// and 买入 / 卖出 show the typed price; Ctrl+A selects the price, and the next typed one replaces it. The
// openable volumes and the funds of 查可开数量 stand whole on the status line, under no button.
E2E_TEST(OrderPanels, ATypedPriceReplacesThePriceWord) {
    e2e::Session s({.chinaTime = kDaySession});
    Prepare(s, "1");
    const std::string rb = FirstContract(s, "rb");
    ASSERT_FALSE(rb.empty());
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogIn(d));
        TypeContract(d, "ComboBox1001", rb);
        ASSERT_TRUE(d.WaitFor("the price word and the buy price", [&] {
            return TradeView().Text(TradeCtl::XPEdit1002) == "对手价" &&
                   std::atof(TradeView().Text(TradeCtl::Hint1032).c_str()) > 0;
        })) << d.Ui([] { return TradeView().Text(TradeCtl::XPEdit1002) + "|" + TradeView().Text(TradeCtl::Hint1032); });
        const double ask = std::atof(d.Ui([] { return TradeView().Text(TradeCtl::Hint1032); }).c_str());
        auto* price = Named<QLineEdit>(d, "XPEdit1002");
        ASSERT_TRUE(price);
        const int first = static_cast<int>(ask) - 10, second = static_cast<int>(ask) - 20;
        d.Click(price);
        d.Type(price, QString::number(first));
        EXPECT_EQ(d.Ui([&] { return price->text().toStdString(); }), std::to_string(first));
        EXPECT_TRUE(d.WaitFor("买入 and 卖出 at the typed price", [&] {
            return std::atof(TradeView().Text(TradeCtl::Hint1032).c_str()) == first &&
                   std::atof(TradeView().Text(TradeCtl::Hint1033).c_str()) == first;
        })) << d.Ui([] { return TradeView().Text(TradeCtl::Hint1032) + "|" + TradeView().Text(TradeCtl::Hint1033); });
        d.Key(price, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(d.Ui([&] { return price->selectedText().toStdString(); }), std::to_string(first));
        d.Type(price, QString::number(second));
        EXPECT_EQ(d.Ui([&] { return price->text().toStdString(); }), std::to_string(second));
        EXPECT_TRUE(d.WaitFor("the buy at the new price",
                              [&] { return std::atof(TradeView().Text(TradeCtl::Hint1032).c_str()) == second; }));
        d.SaveShot(d.Ui([] { return static_cast<QWidget*>(GetTradePanelForm()); }), "order_panel_typed_price");
        // 查可开数量, again while the panel asks to wait between two queries.
        auto* status = Named<QLabel>(d, "Label1005");
        auto* query = Named<QPushButton>(d, "XPButton1026");
        auto answered = [&] {
            return status->text().startsWith(QStringLiteral("可买开")) && status->text().contains(QStringLiteral("资金"));
        };
        for (int i = 0; i < 150 && !d.Ui(answered); ++i) {
            // Each 2 s the query again, until the panel lets it through and it is answered.
            if (i % 20 == 0) d.Click(query);
            d.Sleep(100);
        }
        ASSERT_TRUE(d.Ui(answered)) << d.Ui([&] { return status->text().toStdString(); });
        QWidget* panel = Named<QWidget>(d, "Panel1012");
        d.SaveShot(panel, "order_panel_status_line");
        d.Ui([&] {
            const QRect line(status->mapTo(panel, QPoint(0, 0)), status->size());
            EXPECT_GE(status->contentsRect().width(), QFontMetrics(status->font()).horizontalAdvance(status->text()))
                << status->text().toStdString();
            for (QPushButton* b : panel->findChildren<QPushButton*>())
                if (b->isVisible())
                    EXPECT_FALSE(QRect(b->mapTo(panel, QPoint(0, 0)), b->size()).intersects(line))
                        << b->objectName().toStdString();
            return 0;
        });
    });
}

// Logged out and in again, the keyboard panel starts empty: no contract, no bid or ask, no price of the
// contract it showed before.
E2E_TEST(OrderPanels, ANewLoginShowsNoPricesOfTheContractBefore) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    Prepare(s, "0");
    const std::string rb = FirstContract(s, "rb");
    ASSERT_FALSE(rb.empty());
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogIn(d));
        TypeContract(d, "ComboBox1", rb);
        ASSERT_TRUE(d.WaitFor("the contract's bid and ask", [&] {
            return std::atof(TradeView().Text(TradeCtl::Label36).c_str()) > 0 &&
                   std::atof(TradeView().Text(TradeCtl::Label20).c_str()) > 0;
        }));
        // 关闭, then F12 and the login again.
        d.ClickLater(Named<QPushButton>(d, "TradeClose"));
        EXPECT_EQ(AnswerBox(d, QMessageBox::YesRole), "关闭交易系统？  ");
        ASSERT_TRUE(d.WaitFor("logged out", [] { return TradePanel().page == 0; }));
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(ShowTradingPanel(d, frame));
        TypeLogin(d, "demo", "demo123");
        ASSERT_TRUE(PassTextPages(d, nullptr));
        ASSERT_TRUE(d.WaitFor("the keyboard panel", [&] {
            QWidget* w = Named<QWidget>(d, "Panel12");
            return w && w->isVisible();
        }));
        d.Ui([&] {
            EXPECT_EQ(TradeView().Text(TradeCtl::ComboBox1), "");
            EXPECT_EQ(TradeView().Text(TradeCtl::Label20), "");
            EXPECT_EQ(TradeView().Text(TradeCtl::Label36), "");
            EXPECT_FALSE(OrderPanelStock.IsValid());
            EXPECT_EQ(TradeView().Text(TradeCtl::XPEdit2), "对手价");
            return 0;
        });
        d.SaveShot(d.Ui([] { return static_cast<QWidget*>(GetTradePanelForm()); }), "order_panel_keyboard_new_login");
    });
}

E2E_TEST(OrderPanels, QuickOrderStripBuysAndSells) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    Prepare(s, "2");
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogIn(d));
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        ASSERT_TRUE(d.WaitFor("the quick strip", [&] {
            QWidget* w = panel->findChild<QWidget*>("PanelF22");
            return w && w->isVisible();
        }));
        // The quick layout starts in the one-click display: the keys table shown, the entry locked.
        ASSERT_TRUE(d.WaitFor("the one-click display", [&] {
            QWidget* keys = panel->findChild<QWidget*>("PanelF25");
            return keys && keys->isVisible() && !Named<QComboBox>(d, "XPComboBoxF1")->isEnabled();
        }));
        d.SaveShot(panel, "order_panel_quick_one_click");
        // Clearing 一键下单 opens the entry.
        d.Click(Named<QCheckBox>(d, "XPCheckBoxF5"));
        ASSERT_TRUE(d.WaitFor("the entry open", [&] {
            return Named<QComboBox>(d, "XPComboBoxF1")->isEnabled() &&
                   Named<QPushButton>(d, "XPButtonF53")->isVisible();
        }));
        TypeContract(d, "XPComboBoxF1", cu);
        ASSERT_TRUE(d.WaitFor("the ask in the price box", [&] {
            return std::atof(TradeView().Text(TradeCtl::XPPriceEditF7).c_str()) > 0;
        }));
        d.SaveShot(panel, "order_panel_quick");
        d.ClickLater(Named<QPushButton>(d, "XPButtonF53"));
        ASSERT_TRUE(WaitForFill(d, cu, '0', 1, "the strip's buy filled"));
        // Sell: the direction box by keys, the bid comes into the price box.
        auto* dir = Named<QComboBox>(d, "XPComboBoxF9");
        d.Click(dir);
        d.Key(dir, Qt::Key_Escape);
        d.Key(dir, Qt::Key_Down);
        ASSERT_TRUE(d.WaitFor("sell chosen", [&] { return dir->currentIndex() == 1; }));
        d.ClickLater(Named<QPushButton>(d, "XPButtonF53"));
        ASSERT_TRUE(WaitForFill(d, cu, '1', 1, "the strip's sell filled"));
    });
}

// An installation for accounts that trade speculation only, with its page for opening an account: the
// login page shows 网上开户 within the docked panel; after the login the order panels offer no hedge choice
// and the lists show no hedge column, and 帮助及说明 shows the information lines whole.
E2E_TEST(OrderPanels, SpeculationOnlyInstallationOffersNoHedgeChoice) {
    e2e::Session s({.chinaTime = kDaySession});
    s.EditFile("cfg/usersetting.ini", [](std::string t) {
        t = AddToSection(t, "Trade", "OnlySpeculation=1\r\n");
        return AddToSection(t, "OpenAccountOnNet", "web=https://open.example.com/\r\n");
    });
    Prepare(s, "1");
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        ASSERT_TRUE(d.WaitFor("the trading panel",
                              [] { return GetTradePanelForm() && GetTradePanelForm()->isVisible(); }));
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        const auto shownWithin = [&](const char* name) {
            auto* w = Named<QWidget>(d, name);
            return w && d.Ui([&] {
                       const QRect r(w->mapTo(panel, QPoint(0, 0)), w->size());
                       return w->isVisible() && panel->rect().contains(r);
                   });
        };
        EXPECT_TRUE(shownWithin("XPButton28")) << "网上开户 is not shown within the panel";
        // The information lines belong to the help page, not to the login page.
        d.Ui([&] {
            frame->resize(1600, 1000);
            return 0;
        });
        for (const char* name : {"Label32", "Label38", "Label41"})
            EXPECT_FALSE(d.Ui([&] { return Named<QWidget>(d, name)->isVisible(); })) << name << " on the login page";
        d.SaveShot(panel, "trade_login_page");
        TypeLogin(d, "demo", "demo123");
        ASSERT_TRUE(PassTextPages(d, nullptr));
        ASSERT_TRUE(d.WaitFor("the normal panel", [&] {
            QWidget* w = panel->findChild<QWidget*>("Panel1012");
            return w && w->isVisible();
        }));
        EXPECT_TRUE(d.Ui([&] { return Named<QWidget>(d, "ComboBox1001")->isVisible(); }));
        for (const char* hedge : {"ComboBoxHedge", "ComboBoxHedge2"})
            EXPECT_FALSE(d.Ui([&] { return Named<QWidget>(d, hedge)->isVisible(); })) << hedge;
        EXPECT_TRUE(d.Ui([&] { return Named<QTreeWidget>(d, "XPListView3")->isColumnHidden(11); }));
        d.SaveShot(panel, "order_panel_speculation_only");
        Navigate(d, "帮助及说明");
        ASSERT_TRUE(d.WaitFor("the help page", [] { return TradePanel().page == 19; }));
        for (const char* name : {"Label32", "Label38", "Label41"})
            EXPECT_TRUE(d.WaitFor(name, [&] { return shownWithin(name); })) << name << " is not shown whole on the help page";
        EXPECT_FALSE(d.Ui([&] { return Named<QLabel>(d, "Label32")->text().isEmpty(); }));
        d.SaveShot(panel, "trade_help_page");
    });
}

} // namespace

namespace {

struct PanelDrops {
    const char* panel;
    const char* priceEdit;
    const char* priceWords;
    const char* quantityEdit;
    const char* quantities;
};

// Each drop-down of the panel, opened by a click in its edit, stays open while the mouse moves over the
// edit and closes when the mouse moves over the panel's bare surface.
void DropsCloseWhenTheMouseCrossesThePanel(e2e::Driver& d, const PanelDrops& c) {
    auto* panel = Named<QWidget>(d, c.panel);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(d.WaitFor("the order panel", [&] { return panel->isVisible(); }));
    // A point of the panel's surface that no control covers.
    const QPoint bare = d.Ui([&] {
        for (int y = 1; y < panel->height(); y += 2)
            for (int x = 1; x < panel->width(); x += 2)
                if (!panel->childAt(x, y)) return QPoint(x, y);
        return QPoint(-1, -1);
    });
    ASSERT_GE(bare.x(), 0) << "no bare surface in " << c.panel;
    for (auto [editName, dropName] : {std::pair{c.priceEdit, c.priceWords}, std::pair{c.quantityEdit, c.quantities}}) {
        SCOPED_TRACE(dropName);
        auto* edit = Named<QLineEdit>(d, editName);
        auto* drop = Named<QWidget>(d, dropName);
        ASSERT_TRUE(edit && drop);
        d.Click(edit);
        ASSERT_TRUE(d.WaitFor("the drop-down open", [&] { return drop->isVisible(); }));
        d.Ui([&] {
            QTest::mouseMove(edit, edit->rect().center());
            return 0;
        });
        EXPECT_TRUE(d.Ui([&] { return drop->isVisible(); })) << "closed by a move over its edit";
        d.Ui([&] {
            QTest::mouseMove(panel, bare);
            return 0;
        });
        EXPECT_TRUE(d.WaitFor("the drop-down closed", [&] { return !drop->isVisible(); }));
    }
}

// A contract typed into an order panel (one no view shows, so its quote comes only with the subscription
// the choice brings): the panel's own openable-quantity query waits for the quote and then shows the
// quantity, in each layout; the normal panel shows no price error meanwhile.
E2E_TEST_RUNS(OrderPanels, ATypedContractsOpenableQuantityComesWithItsFirstQuote, 3) {
    struct Layout {
        const char* simpleUi;
        const char* box;
        TradeCtl shown;
        const char* expected; // in the label once the reply came
    };
    const Layout layouts[] = {{"0", "ComboBox1", TradeCtl::Label9, "可买开:"},
                              {"1", "ComboBox1001", TradeCtl::Label1005, "可买开:"},
                              {"2", "XPComboBoxF1", TradeCtl::LabelF66, ""}};
    {
        const Layout& l = layouts[e2e::RunNumber()];
        SCOPED_TRACE(l.box);
        e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 150000});
        Prepare(s, l.simpleUi);
        const std::string rb = FirstContract(s, "rb");
        ASSERT_FALSE(rb.empty());
        s.Run([&](e2e::Driver& d) {
            ASSERT_TRUE(LogIn(d));
            auto* box = Named<QComboBox>(d, l.box);
            // The quick panel's one-click mode keeps its contract box closed.
            if (std::string(l.simpleUi) == "2" && !d.Ui([&] { return box->isEnabled(); }))
                d.Click(Named<QCheckBox>(d, "XPCheckBoxF5"));
            ASSERT_TRUE(d.WaitFor("the contract box", [&] { return box->isVisible() && box->isEnabled(); }));
            TypeContract(d, l.box, rb);
            std::string seen;
            const bool shown = d.WaitFor(
                "the openable quantity",
                [&] {
                    const std::string t = TradeView().Text(l.shown);
                    if (t.find("请填入正确的价格") != std::string::npos) seen = t;
                    return t.find(l.expected) != std::string::npos &&
                           std::atoi(t.substr(t.find(l.expected) + std::strlen(l.expected)).c_str()) > 0;
                },
                30000);
            EXPECT_TRUE(shown) << TradeView().Text(l.shown);
            EXPECT_EQ(seen, "") << "no price error while the quote was on its way";
        });
    }
}

// The day's order stops (scriptorder.ini) hold a stop for the reference of the day's first order far above
// the market (a damaged or stale line): the first manual buy keeps its position, no stop is attached from
// that line, and the line is told and kept for the user.
E2E_TEST(OrderPanels, AnOrderStopThatTheFillHasPassedIsNotAttached) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    std::filesystem::create_directories(s.Path("user/demo"));
    s.WriteFile("user/demo/scriptorder.ini", "[General]\r\nDate=" + std::to_string(s.ChinaDate()) +
                                                 "\r\n[Order]\r\n1=99999.000,0.000,0.000\r\n");
    Prepare(s, "0");
    const std::string rb = FirstContract(s, "rb");
    ASSERT_FALSE(rb.empty());
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogIn(d));
        TypeContract(d, "ComboBox1", rb);
        ASSERT_TRUE(d.WaitFor("the contract's prices",
                              [&] { return std::atof(TradeView().Text(TradeCtl::Label20).c_str()) > 0; }));
        auto* key1 = Named<QPushButton>(d, "XPButton32");
        d.Key(key1, Qt::Key_1);
        ASSERT_TRUE(WaitForFill(d, rb, '0', 1, "key 1 bought"));
        const std::string told = AnswerBox(d);
        EXPECT_NE(told.find("scriptorder.ini.damaged"), std::string::npos) << told;
        // Quotes go on after the fill; the position stays, with no stop.
        auto volume = [&] {
            return d.Ui([&] {
                const STKPTR sec = FindTradeCodeSecurity(rb.c_str());
                return sec.IsValid() ? sec.GetQuote()->volume : 0.0;
            });
        };
        const double at = volume();
        d.WaitFor(
            "two more trades of the market", [&] { return volume() > at; }, 30000);
        const double next = volume();
        d.WaitFor(
            "two more trades of the market", [&] { return volume() > next; }, 30000);
        d.Ui([&] {
            EXPECT_EQ(Held(rb, '2'), 1);
            EXPECT_EQ(FillsOf(rb, '1'), 0) << "nothing sold";
            for (int i = 0; i < Positions.GetCount(); ++i)
                if (rb == Positions.GetData()[i].Contract)
                    EXPECT_TRUE(!Positions.GetData()[i].Stops || !Positions.GetData()[i].Stops->First);
            return 0;
        });
    });
}

} // namespace

// The normal panel's price words and usual quantities close when the mouse moves over the panel.
E2E_TEST(OrderPanels, TheNormalPanelsDropDownsCloseWhenTheMouseCrossesThePanel) {
    e2e::Session s({.chinaTime = kDaySession});
    Prepare(s, "1");
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogIn(d));
        DropsCloseWhenTheMouseCrossesThePanel(d, {"Panel1012", "XPEdit1002", "XPListBox1012", "XPEdit1001", "Panel22"});
    });
}

// On the keyboard panel 价 格 opens the price words, whose choice becomes the panel's price; its drop-downs
// close when the mouse moves over the panel.
E2E_TEST(OrderPanels, TheKeyboardPanelsPriceButtonOffersThePriceWords) {
    e2e::Session s({.chinaTime = kDaySession});
    Prepare(s, "0");
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogIn(d));
        auto* panel = Named<QWidget>(d, "Panel12");
        ASSERT_TRUE(panel);
        ASSERT_TRUE(d.WaitFor("the keyboard panel", [&] { return panel->isVisible(); }));
        auto* button = Named<QPushButton>(d, "XPButton127");
        auto* words = Named<QListWidget>(d, "XPListBox2");
        ASSERT_TRUE(button && words);
        EXPECT_EQ(d.Ui([&] { return button->text().toStdString(); }), "价 格");
        d.Click(button);
        ASSERT_TRUE(d.WaitFor("the price words", [&] { return words->isVisible(); }));
        d.SaveShot(d.Ui([] { return static_cast<QWidget*>(GetTradePanelForm()); }), "order_panel_keyboard_price_words");
        d.Click(words->viewport(), d.Ui([&] { return words->visualItemRect(words->item(2)).center(); }));
        EXPECT_TRUE(d.WaitFor("the price word taken", [&] { return KeyboardPriceWord == 2 && !words->isVisible(); }))
            << "price word " << d.Ui([] { return KeyboardPriceWord; }) << ", the price "
            << d.Ui([] { return TradeView().Text(TradeCtl::XPEdit2); });
        DropsCloseWhenTheMouseCrossesThePanel(d, {"Panel12", "XPEdit2", "XPListBox2", "XPEdit1", "Panel24"});
    });
}

// With a contract in the keyboard panel, 涨停价 chosen from the price words stays in the price box, and the
// bid and ask labels both show the contract's limit-up price.
E2E_TEST(OrderPanels, TheLimitUpWordShowsTheLimitUpPriceOfTheContract) {
    e2e::Session s({.chinaTime = kDaySession});
    Prepare(s, "0");
    const std::string rb = FirstContract(s, "rb");
    ASSERT_FALSE(rb.empty());
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogIn(d));
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        auto* keys = Named<QWidget>(d, "Panel12");
        ASSERT_TRUE(keys);
        ASSERT_TRUE(d.WaitFor("the keyboard panel", [&] { return keys->isVisible(); }));
        TypeContract(d, "ComboBox1", rb);
        ASSERT_TRUE(d.WaitFor("the contract's prices", [&] {
            return TradeView().Text(TradeCtl::XPEdit2) == "对手价" &&
                   std::atof(TradeView().Text(TradeCtl::Label36).c_str()) > 0;
        }));
        // The limit-up price of the contract's quote, as the panel shows prices.
        const std::string limitUp = d.Ui([&] {
            const CContractInfo* e = FindContract(rb.c_str());
            const QuotePrices q = ReadQuotePrices(e->Security, nullptr);
            return FormatPrice(q.limitUp + 0.000001, q.decimals);
        });
        ASSERT_GT(std::atof(limitUp.c_str()), 0) << "no limit-up price in the quote";
        auto* words = Named<QListWidget>(d, "XPListBox2");
        d.Click(Named<QPushButton>(d, "XPButton127"));
        ASSERT_TRUE(d.WaitFor("the price words", [&] { return words->isVisible(); }));
        d.Click(words->viewport(), d.Ui([&] { return words->visualItemRect(words->item(3)).center(); }));
        EXPECT_TRUE(d.WaitFor("涨停价 and its price", [&] {
            return KeyboardPriceWord == 3 && TradeView().Text(TradeCtl::XPEdit2) == "涨停价" &&
                   TradeView().Text(TradeCtl::Label20) == limitUp && TradeView().Text(TradeCtl::Label36) == limitUp;
        })) << d.Ui([] {
            return TradeView().Text(TradeCtl::XPEdit2) + " | " + TradeView().Text(TradeCtl::Label20) + " | " +
                   TradeView().Text(TradeCtl::Label36);
        }) << " want " << limitUp;
        d.SaveShot(panel, "order_panel_keyboard_limit_up");
    });
}

// The normal panel's line of openable quantities and funds ("可买开:30 资金: 1000000.00") follows the
// account: a fill changes both, and the line shows them as they are after it.
E2E_TEST(OrderPanels, TheFundsLineFollowsTheAccountAfterAFill) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    // With a confirmation box: the express warning would take the line the funds are shown in.
    Prepare(s, "1", false);
    const std::string rb = FirstContract(s, "rb");
    ASSERT_FALSE(rb.empty());
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogIn(d));
        TypeContract(d, "ComboBox1001", rb);
        ASSERT_TRUE(d.WaitFor("the buy price", [&] {
            return std::atof(TradeView().Text(TradeCtl::Hint1032).c_str()) > 0;
        }));
        auto* status = Named<QLabel>(d, "Label1005");
        auto* query = Named<QPushButton>(d, "XPButton1026");
        auto funds = [&] {
            const QString t = status->text();
            const int at = t.indexOf(QStringLiteral("资金"));
            return t.startsWith(QStringLiteral("可买开")) && at >= 0 ? t.mid(at).toStdString() : std::string();
        };
        std::string before;
        for (int i = 0; i < 150 && (before = d.Ui(funds)).empty(); ++i) {
            // Each 2 s the query again, until the panel lets it through and it is answered.
            if (i % 20 == 0) d.Click(query);
            d.Sleep(100);
        }
        ASSERT_FALSE(before.empty()) << d.Ui([&] { return status->text().toStdString(); });
        d.ClickLater(Named<QPushButton>(d, "XPButton1032"));
        const std::string asked = AnswerBox(d, QMessageBox::YesRole);
        ASSERT_FALSE(asked.empty()) << "no confirmation box";
        ASSERT_TRUE(WaitForFill(d, rb, '0', 1, "the buy filled"));
        std::string after;
        EXPECT_TRUE(d.WaitFor(
            "the line with the funds after the fill",
            [&] {
                after = funds();
                return !after.empty() && after != before;
            },
            30000))
            << before << " | " << d.Ui([&] { return status->text().toStdString(); });
        d.SaveShot(Named<QWidget>(d, "Panel1012"), "order_panel_funds_after_fill");
    });
}

// The line's other form, the closable quantities under a close word ("可买转今: 0  可卖转今: 1"), follows
// the account as well: after the close fill it no longer counts the position that is gone.
E2E_TEST(OrderPanels, TheClosableLineFollowsTheAccountAfterACloseFill) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    Prepare(s, "1", false);
    const std::string rb = FirstContract(s, "rb");
    ASSERT_FALSE(rb.empty());
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogIn(d));
        TypeContract(d, "ComboBox1001", rb);
        ASSERT_TRUE(d.WaitFor("the buy price",
                              [&] { return std::atof(TradeView().Text(TradeCtl::Hint1032).c_str()) > 0; }));
        auto* status = Named<QLabel>(d, "Label1005");
        auto line = [&] { return d.Ui([&] { return status->text().toStdString(); }); };
        d.ClickLater(Named<QPushButton>(d, "XPButton1032"));
        ASSERT_FALSE(AnswerBox(d, QMessageBox::YesRole).empty()) << "no confirmation box";
        ASSERT_TRUE(WaitForFill(d, rb, '0', 1, "the buy filled"));
        // The line asked again after the fill is answered first (the reply ends with the funds).
        ASSERT_TRUE(d.WaitFor(
            "the funds line after the buy",
            [&] {
                const std::string t = line();
                return t.rfind("可买开:", 0) == 0 && t.find("资金") != std::string::npos;
            },
            30000))
            << line();
        // A double click on the position (its row chosen first) prepares its close: the line counts it.
        auto* offset = Named<QComboBox>(d, "ComboBox1002");
        QTreeWidget* positions = d.Ui([] { return GetTradePanelForm()->ListWidget(TradeList::Positions); });
        auto rowOf = [&](QTreeWidgetItem* it) { return it->text(0).toStdString() == rb; };
        ASSERT_TRUE(d.WaitFor("the position listed", [&] {
            for (int i = 0; i < positions->topLevelItemCount(); ++i)
                if (positions->isVisible() && rowOf(positions->topLevelItem(i))) return true;
            return false;
        }));
        ASSERT_TRUE(ClickRow(d, positions, rowOf));
        const QRect r = d.Ui([&] {
            for (int i = 0; i < positions->topLevelItemCount(); ++i)
                if (rowOf(positions->topLevelItem(i)))
                    return positions->visualItemRect(positions->topLevelItem(i));
            return QRect();
        });
        d.DoubleClick(positions->viewport(),
                      QPoint(std::min(r.center().x(), positions->viewport()->width() / 2), r.center().y()));
        const std::string counted = "可买转今: 0  可卖转今: 1";
        ASSERT_TRUE(d.WaitFor(
            "the position counted", [&] { return line() == counted; }, 30000))
            << line();
        d.ClickLater(Named<QPushButton>(d, "XPButton1033"));
        ASSERT_FALSE(AnswerBox(d, QMessageBox::YesRole).empty()) << "no confirmation box";
        ASSERT_TRUE(WaitForFill(d, rb, '1', 1, "the close filled"));
        // After the fill the line is the account's as it is: nothing left to close, or the openable
        // quantities and funds under 开仓.
        std::string after;
        EXPECT_TRUE(d.WaitFor(
            "the line after the close fill",
            [&] {
                after = line();
                return after == "可买转今: 0  可卖转今: 0" ||
                       (after.rfind("可买开:", 0) == 0 && after.find("资金") != std::string::npos);
            },
            30000))
            << after << " | offset " << d.Ui([&] { return offset->currentText().toStdString(); });
        d.SaveShot(Named<QWidget>(d, "Panel1012"), "order_panel_closable_after_close_fill");
    });
}
