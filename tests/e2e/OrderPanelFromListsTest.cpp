// The order panels as a user works them from the lists and the keyboard, logged in to the local trading
// server with a position and a working order: a double click on the position prepares its close in the
// normal panel, a click on its stop column opens its stops, a double click on the working order cancels it
// (seen on the server); the price box takes typed digits while its word list is open and Esc closes the
// list; a contract typed into the panel leaves the quote list a list, and brings up the drop-down tab that
// holds it without the tab's block menu. On the keyboard panel the keys move
// through the panel and key 8 on the keypad opens a new condition order. The offset box follows the
// installation's word list and tints the panel; the floating panel hides on a click elsewhere; the panel
// locks itself after the idle minutes. The offset words are taken exactly as the installation lists them.
#include "E2eHarness.h"
#include "QuoteListSteps.h"
#include "TradeServerProbe.h"
#include "TradingSteps.h"

#include "foundation/ColumnMenu.h"
#include "mainframe/Mainform.h"
#include "platform/Text.h"
#include "quotelist/Reptform.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeListCells.h"
#include "trading/orders/ContractTable.h"
#include "trading/orders/OrderPanels.h"
#include "views/FrameServices.h"
#include "views/Mvmain.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTableWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include <cmath>
#include <filesystem>
#include <regex>

namespace {

using namespace e2e::trading;

void UseInterface(e2e::Session& s, const char* simpleUi, const std::string& moreUi = std::string()) {
    s.EditFile("cfg/Consign.ini", [&](std::string t) {
        t = AddToSection(t, "Script", std::string("SimpleUI=") + simpleUi + "\r\n");
        return moreUi.empty() ? t : std::regex_replace(t, std::regex("OffsetFlagList=[^\r\n]*"), moreUi);
    });
}

char ServerStatus(e2e::TradeServerProbe& probe, const std::string& contract, double price) {
    for (const CXemoOrderField& o : probe.Orders())
        if (contract == o.Contract && std::fabs(o.LimitPrice - price) < 1e-6) return o.OrderStatus;
    return 0;
}

std::string SelectedOffset(e2e::Driver& d) {
    return d.Ui([] { return TradeView().ItemText(TradeCtl::ComboBox1002, TradeView().Selected(TradeCtl::ComboBox1002)); });
}

QColor PanelColour(e2e::Driver& d, QWidget* panel) {
    const QImage img = d.Grab(panel);
    return QColor(img.pixel(img.width() - 3, img.height() - 3));
}

} // namespace

E2E_TEST(OrderPanelFromLists, APositionPreparesItsCloseAndAWorkingOrderIsCancelledByDoubleClicks) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 240000});
    const std::string cu = FirstContract(s, "cu"), rb = FirstContract(s, "rb"), m = FirstContract(s, "m");
    ASSERT_FALSE(cu.empty());
    ASSERT_FALSE(rb.empty());
    ASSERT_FALSE(m.empty());
    // An older cu long of 5 and an rb buy working far below the market.
    s.EditFile("bin/tradeserver.ini", [&](std::string t) {
        return AddToSection(t, "Account:demo",
                            "Position1=" + cu + ",2,5,70000\nOrder1=" + rb + ",0,0,1360,1,0,091000\n");
    });
    UseInterface(s, "1");
    std::filesystem::create_directories(s.Path("user/demo"));
    s.WriteFile("user/demo/Consign.ini", "[Script]\r\nDirectCancelOrder=0\r\n");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* frame = d.Ui([] { return dynamic_cast<TMFrame*>(GetTradePanelForm()->Frame()); });
        ASSERT_TRUE(frame);
        e2e::TradeServerProbe probe;
        ASSERT_TRUE(probe.Login(s.Trade().Port(), "demo", "demo123"));
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        QTreeWidget* positions = panel->ListWidget(TradeList::Positions);
        QTreeWidget* orders = panel->ListWidget(TradeList::Orders);
        auto cuRow = [&](QTreeWidgetItem* it) { return it->text(0).toStdString() == cu; };
        auto rbRow = [&](QTreeWidgetItem* it) { return it->text(1).toStdString() == rb; };
        ASSERT_TRUE(d.WaitFor("the position and the order listed", [&] {
            return positions->isVisible() && orders->isVisible() && CellOf(d, positions, cuRow, 0).x() >= 0 &&
                   CellOf(d, orders, rbRow, 0).x() >= 0;
        }));

        // The price box: a click opens the price words under it; typed digits go into the box; Esc closes
        // the list.
        auto* price = Named<QLineEdit>(d, "XPEdit1002");
        auto* words = Named<QListWidget>(d, "XPListBox1012");
        ASSERT_TRUE(price && words);
        d.Click(price);
        ASSERT_TRUE(d.WaitFor("the price words", [&] { return words->isVisible(); }));
        EXPECT_EQ(d.Ui([&] { return words->width(); }), d.Ui([&] { return std::max(80, price->width()); }));
        EXPECT_TRUE(d.Ui([&] { return price->hasFocus(); }));
        d.Key(price, Qt::Key_A, Qt::ControlModifier);
        d.Type(price, "3500");
        EXPECT_EQ(d.Ui([&] { return price->text().toStdString(); }), "3500");
        EXPECT_TRUE(d.Ui([&] { return words->isVisible(); }));
        d.Key(price, Qt::Key_Escape);
        EXPECT_FALSE(d.Ui([&] { return words->isVisible(); }));
        EXPECT_EQ(d.Ui([&] { return price->text().toStdString(); }), "3500");

        // A contract of another exchange typed into 合约: the list follows it and stays a list, and the
        // panel keeps the contract with its prices.
        auto* contract = Named<QComboBox>(d, "ComboBox1001");
        d.Click(contract->lineEdit());
        d.Key(contract->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        d.Type(contract->lineEdit(), QString::fromStdString(m));
        d.Key(contract->lineEdit(), Qt::Key_Return);
        const STKPTR mStock = d.Ui([&] { return FindContract(m.c_str())->Security; });
        ASSERT_TRUE(d.WaitFor("the typed contract with its prices", [&] {
            return TradeView().Text(TradeCtl::ComboBox1001) == m && IsOrderPanelStock(mStock) &&
                   !TradeView().Text(TradeCtl::Hint1032).empty();
        })) << d.Ui([] { return TradeView().Text(TradeCtl::ComboBox1001); });
        // Enter on a control the panel's keys leave alone stays in the panel too.
        d.Key(Named<QWidget>(d, "ComboBoxHedge2"), Qt::Key_Return);
        d.Key(Named<QWidget>(d, "XPButton1002"), Qt::Key_Return);
        d.Sleep(1000);
        d.Ui([&] {
            TMultiViewChild* active = frame->PageContainer->activePane;
            EXPECT_TRUE(active && active->attr.viewType == VIEW_TYPE_REPORT);
            EXPECT_EQ(TradeView().Text(TradeCtl::ComboBox1001), m);
            return 0;
        });

        // A double click on the position: its close in the panel, only 卖出 left, the panel tinted.
        d.DoubleClick(positions->viewport(), CellOf(d, positions, cuRow, 0));
        ASSERT_TRUE(d.WaitFor("the close prepared", [&] {
            return TradeView().Text(TradeCtl::ComboBox1001) == cu && !TradeView().Enabled(TradeCtl::XPButton1032) &&
                   TradeView().Enabled(TradeCtl::XPButton1033);
        })) << d.Ui([&] {
            return TradeView().Text(TradeCtl::ComboBox1001) + " buy " + std::to_string(TradeView().Enabled(TradeCtl::XPButton1032)) +
                   " sell " + std::to_string(TradeView().Enabled(TradeCtl::XPButton1033)) + " rows " +
                   std::to_string(positions->topLevelItemCount()) + " selected " +
                   std::to_string(positions->selectedItems().size());
        });
        EXPECT_EQ(SelectedOffset(d), "转让");
        EXPECT_EQ(PanelColour(d, Named<QWidget>(d, "Panel1012")), QColor(236, 233, 216));
        d.SaveShot(panel, "order_panel_close_prepared");

        // A click on the position's stop-loss column opens its stops; the frame's keys stay away meanwhile.
        d.ClickLater(positions->viewport(), CellOf(d, positions, cuRow, POSITION_COL_STOP));
        QDialog* stops = nullptr;
        ASSERT_TRUE(d.WaitFor("the stop dialog", [&] {
            stops = d.Find<QDialog>([](QDialog* w) { return w->objectName() == "TSetStopOrderDlg"; });
            return stops != nullptr;
        }));
        EXPECT_TRUE(d.Ui([&] { return QApplication::activeModalWidget() == stops; }));
        d.SaveShot(stops, "order_panel_stop_dialog_from_list");
        // The validity of a row is chosen from 永久 and 当日 in the cell's own list.
        auto* stopRows = d.Ui([&] { return stops->findChild<QTableWidget*>("XPListView1"); });
        ASSERT_TRUE(stopRows);
        auto stopCell = [&](int r, int c) {
            return d.Ui([&] { return stopRows->visualRect(stopRows->model()->index(r, c)).center(); });
        };
        d.Click(stopRows->viewport(), stopCell(0, 5));
        ASSERT_TRUE(d.WaitFor("the validity cell current", [&] { return stopRows->currentColumn() == 5; }));
        // A click on the selected row's cell opens its editor; F2 where the click only made it current.
        if (!d.Ui([&] { return stopRows->findChild<QComboBox*>("XPComboBox1") != nullptr; }))
            d.Key(stopRows, Qt::Key_F2);
        QComboBox* validity = nullptr;
        ASSERT_TRUE(d.WaitFor("the validity list", [&] {
            validity = stopRows->findChild<QComboBox*>("XPComboBox1");
            return validity && validity->isVisible() && validity->count() == 2;
        }));
        d.Ui([&] {
            validity->setCurrentIndex(validity->currentIndex() == 0 ? 1 : 0);
            return 0;
        });
        const QString chosen = d.Ui([&] { return validity->currentText(); });
        d.Click(stopRows->viewport(), stopCell(0, 0));
        EXPECT_TRUE(d.WaitFor("the validity taken", [&] {
            return stopRows->item(0, 5) && stopRows->item(0, 5)->text() == chosen;
        }));
        d.Ui([&] {
            stops->reject();
            return 0;
        });
        ASSERT_TRUE(d.WaitFor("the dialog closed", [&] { return !d.Find<QDialog>([](QDialog* w) {
                                  return w->objectName() == "TSetStopOrderDlg";
                              }); }));
        EXPECT_TRUE(d.Ui([] { return QApplication::activeModalWidget() == nullptr; }));

        // A double click on the working order asks, and 是 cancels it on the server.
        ASSERT_EQ(ServerStatus(probe, rb, 1360), OrderStatusCode::NoTradeQueueing);
        d.DoubleClickLater(orders->viewport(), CellOf(d, orders, rbRow, 0));
        EXPECT_EQ(AnswerBox(d, QMessageBox::YesRole), "撤销选中的委托吗？  ");
        EXPECT_TRUE(d.WaitFor(
            "the order cancelled on the server",
            [&] { return ServerStatus(probe, rb, 1360) == OrderStatusCode::Canceled; }, 30000));
        EXPECT_TRUE(d.WaitFor("the cancel in the book", [&] {
            const EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
            for (int i = 0; i < book.GetCount(); ++i)
                if (rb == book.GetData()[i].Contract) return book.GetData()[i].OrderStatus == OrderStatusCode::Canceled;
            return false;
        }));
        // Now in a final state: a second double click on its row, where the list still shows it, is refused.
        const QPoint again = CellOf(d, orders, rbRow, 0);
        if (again.x() >= 0) {
            d.DoubleClickLater(orders->viewport(), again);
            EXPECT_EQ(AnswerBox(d), "撤单失败，委托处于不可撤状态。  ");
        }
    });
}

E2E_TEST(OrderPanelFromLists, TheKeyboardPanelsKeysMoveThroughItAndKey8OpensAConditionOrder) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    const std::string rb = FirstContract(s, "rb");
    ASSERT_FALSE(rb.empty());
    UseInterface(s, "0");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        auto* contract = Named<QComboBox>(d, "ComboBox1");
        auto* qty = Named<QLineEdit>(d, "XPEdit1");
        auto* price = Named<QLineEdit>(d, "XPEdit2");
        auto* query = Named<QPushButton>(d, "XPButton39");
        ASSERT_TRUE(contract && qty && price && query);
        ASSERT_TRUE(d.WaitFor("the keyboard panel", [&] { return contract->isVisible(); }));
        d.Click(contract->lineEdit());
        d.Type(contract->lineEdit(), QString::fromStdString(rb));
        // A whole contract moves on to the quantity by itself.
        ASSERT_TRUE(d.WaitFor("the quantity takes the focus", [&] { return qty->hasFocus(); }));
        d.Key(qty, Qt::Key_Right);
        d.Key(qty, Qt::Key_Right);
        EXPECT_EQ(d.Ui([&] { return qty->text().toStdString(); }), "3");
        d.Key(qty, Qt::Key_Left);
        EXPECT_EQ(d.Ui([&] { return qty->text().toStdString(); }), "2");
        d.Key(qty, Qt::Key_Up);
        EXPECT_TRUE(d.Ui([&] { return contract->lineEdit()->hasFocus() || contract->hasFocus(); }));
        d.Key(contract->lineEdit(), Qt::Key_Return);
        EXPECT_TRUE(d.Ui([&] { return qty->hasFocus(); }));
        d.Key(qty, Qt::Key_Return);
        EXPECT_TRUE(d.Ui([&] { return price->hasFocus(); }));
        d.Key(price, Qt::Key_Return);
        EXPECT_TRUE(d.Ui([&] { return query->hasFocus(); }));
        // Across the keypad: 查可开 → 全部撤单 → up to 买订立 → right to 卖转今.
        auto focused = [&] { return d.Ui([] { return QApplication::focusWidget(); }); };
        auto name = [&](QWidget* w) { return d.Ui([&] { return w ? w->objectName().toStdString() : std::string(); }); };
        d.Key(query, Qt::Key_Left);
        EXPECT_EQ(name(focused()), "XPButton38");
        d.Key(focused(), Qt::Key_Up);
        EXPECT_EQ(name(focused()), "XPButton32");
        d.Key(focused(), Qt::Key_Right);
        QWidget* key2 = focused();
        ASSERT_EQ(name(key2), "XPButton2");
        // 8 on the keypad: a new condition order of the panel's contract.
        d.KeyLater(key2, Qt::Key_8);
        QDialog* dialog = nullptr;
        ASSERT_TRUE(d.WaitFor("the condition order dialog", [&] {
            dialog = d.Find<QDialog>([](QDialog* w) { return w->objectName() == "TSetConditionOrderDlg"; });
            return dialog != nullptr;
        }));
        EXPECT_TRUE(d.Ui([&] { return QApplication::activeModalWidget() == dialog; }));
        d.SaveShot(dialog, "keyboard_panel_key8_condition_order");
        d.Ui([&] {
            dialog->reject();
            return 0;
        });
        EXPECT_TRUE(d.WaitFor("the dialog closed", [&] {
            return !d.Find<QDialog>([](QDialog* w) { return w->objectName() == "TSetConditionOrderDlg"; });
        }));
        EXPECT_TRUE(d.Ui([] { return QApplication::activeModalWidget() == nullptr; }));
    });
}

E2E_TEST(OrderPanelFromLists, TheOffsetBoxFollowsTheInstallationTheFloatingPanelHidesAndTheIdlePanelLocks) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 240000});
    UseInterface(s, "1", "OffsetFlagList=" + plat::Utf8ToGbk("订立,转昨,转今"));
    std::filesystem::create_directories(s.Path("user/demo"));
    s.WriteFile("user/demo/Consign.ini", "[Script]\r\nAutoLockSystem=1\r\n");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        TMFrame* frame = d.Ui([&] { return dynamic_cast<TMFrame*>(panel->Frame()); });
        auto* offset = Named<QComboBox>(d, "ComboBox1002");
        ASSERT_TRUE(offset);
        d.Ui([&] {
            EXPECT_EQ(offset->count(), 3);
            EXPECT_EQ(offset->itemText(0).toStdString(), "订立");
            EXPECT_EQ(offset->itemText(1).toStdString(), "转昨");
            EXPECT_EQ(offset->itemText(2).toStdString(), "转今");
            EXPECT_TRUE(OffsetListHasCloseYesterday);
            return 0;
        });
        // Key 2 in the offset box chooses 转昨; the panel takes the tint of the plain close.
        d.Ui([&] {
            offset->setFocus();
            return 0;
        });
        d.Key(offset, Qt::Key_2);
        EXPECT_EQ(SelectedOffset(d), "转昨");
        EXPECT_EQ(PanelColour(d, Named<QWidget>(d, "Panel1012")), QColor(236, 233, 216));
        d.Key(offset, Qt::Key_3);
        EXPECT_EQ(SelectedOffset(d), "转今");
        EXPECT_EQ(PanelColour(d, Named<QWidget>(d, "Panel1012")), QColor(223, 236, 252));
        d.SaveShot(Named<QWidget>(d, "Panel1012"), "order_panel_offset_list_tint");
        // Floating, a click on the main window elsewhere hides the panel.
        d.Click(Named<QPushButton>(d, "TradeFloat"));
        ASSERT_TRUE(d.WaitFor("the panel floats", [&] { return panel->Floating() && panel->isVisible(); }));
        d.Click(frame->ClientArea, QPoint(40, 40));
        EXPECT_TRUE(d.WaitFor("the floating panel hid", [&] { return !panel->isVisible(); }));
        // Shown again and left alone, it locks itself after the minute of AutoLockSystem.
        d.Ui([&] {
            panel->show();
            return 0;
        });
        EXPECT_FALSE(d.Ui([] { return TradePanel().locked; }));
        EXPECT_TRUE(d.WaitFor(
            "the idle panel locked", [] { return TradePanel().locked; }, 100000));
    });
}

// A contract typed into 合约 that only a drop-down group's tab of the active quote list holds (商品板块 →
// 原油期货): the list loads that tab and selects the contract's row, without offering the group's blocks,
// and the panel keeps the contract.
E2E_TEST(OrderPanelFromLists, AContractOnlyADropDownTabHoldsBringsThatTabUpWithoutItsBlockMenu) {
    e2e::Session s({.chinaTime = kDaySession});
    const std::string sc = FirstContract(s, "sc");
    ASSERT_FALSE(sc.empty());
    UseInterface(s, "1");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* frame = d.Ui([] { return dynamic_cast<TMFrame*>(GetTradePanelForm()->Frame()); });
        ASSERT_TRUE(frame);
        ASSERT_TRUE(d.ChooseMenuItem(frame, {"板块", "商品板块", "原油期货"}));
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("the crude oil tab in the quote list", [&] {
            TMultiViewChild* active = frame->PageContainer->activePane;
            list = dynamic_cast<TReport*>(active);
            return list && list->currentBlock && list->rowCount > 0 &&
                   list->Tabs->Tabs[list->Tabs->TabIndex()] == QString::fromUtf8("^原油期货");
        }));
        const int oilTab = d.Ui([&] { return list->Tabs->TabIndex(); });
        ASSERT_GT(oilTab, 0);
        // Back on the first tab, an exchange's.
        d.Click(list->Tabs, d.Ui([&] {
            plat::Rect r{};
            list->Tabs->GetItemRect(0, &r);
            return QPoint(r.left + 6, list->Tabs->height() / 2);
        }));
        ASSERT_TRUE(d.WaitFor("the first tab loaded", [&] { return list->Tabs->TabIndex() == 0; }));

        auto* contract = Named<QComboBox>(d, "ComboBox1001");
        d.Click(contract->lineEdit());
        d.Key(contract->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        d.Type(contract->lineEdit(), QString::fromStdString(sc));
        d.Key(contract->lineEdit(), Qt::Key_Return);
        const STKPTR scStock = d.Ui([&] { return FindContract(sc.c_str())->Security; });
        const bool followed = d.WaitFor(
            "the crude oil tab with the contract's row selected, no block menu", [&] {
                if (d.Find<CColumnMenu>()) return false;
                const int row = list->DrawGrid1->Row();
                return list->Tabs->TabIndex() == oilTab && row >= 1 && row <= list->rowCount &&
                       list->rows[row - 1].market == scStock.market && list->rows[row - 1].index == scStock.index;
            },
            10000);
        EXPECT_TRUE(followed) << d.SaveShot(frame, "panel_contract_drop_down_tab");
        // A block menu left open would hold the program: it is closed as the user would.
        if (CColumnMenu* menu = d.Find<CColumnMenu>()) d.Key(menu, Qt::Key_Escape);
        EXPECT_TRUE(d.WaitFor("the panel keeps the contract",
                              [&] { return TradeView().Text(TradeCtl::ComboBox1001) == sc && IsOrderPanelStock(scStock); }));
    });
}

// The same in a narrow window whose list's tab strip cannot show every tab: with the first tab shown (the
// strip scrolled back with its "<" button) the crude oil tab lies beyond the strip's end; the contract typed
// into 合约 loads that tab, and the strip scrolls to show it.
E2E_TEST(OrderPanelFromLists, AContractOnATabBeyondTheStripsEndScrollsTheStripToIt) {
    e2e::Session s({.chinaTime = kDaySession});
    const std::string sc = FirstContract(s, "sc");
    ASSERT_FALSE(sc.empty());
    UseInterface(s, "1");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* frame = d.Ui([] { return dynamic_cast<TMFrame*>(GetTradePanelForm()->Frame()); });
        ASSERT_TRUE(frame);
        ASSERT_TRUE(d.ChooseMenuItem(frame, {"板块", "商品板块", "原油期货"}));
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("the crude oil tab in the quote list", [&] {
            list = dynamic_cast<TReport*>(frame->PageContainer->activePane);
            return list && list->currentBlock && list->rowCount > 0 &&
                   list->Tabs->Tabs[list->Tabs->TabIndex()] == QString::fromUtf8("^原油期货");
        }));
        const int oilTab = d.Ui([&] { return list->Tabs->TabIndex(); });
        // A window too narrow for the strip's tabs.
        d.Ui([&] {
            frame->showNormal();
            frame->setGeometry(0, 0, 600, 700);
            return 0;
        });
        auto tabsWidth = [&] {
            int sum = 0;
            for (int i = 0; i < list->Tabs->Tabs.size(); ++i)
                sum += list->Tabs->TabWidth(i);
            return sum;
        };
        ASSERT_TRUE(
            d.WaitFor("the strip too narrow for its tabs", [&] { return tabsWidth() > list->Tabs->width(); }))
            << d.Ui([&] { return tabsWidth(); }) << " pixels of tabs in "
            << d.Ui([&] { return list->Tabs->width(); }) << "; the frame "
            << d.Ui([&] { return frame->width(); }) << d.SaveShot(frame, "panel_contract_narrow_frame");
        // "<" until the first tab is shown, then the first tab.
        ASSERT_TRUE(e2e::quotelist::ClickTabNumber(d, list, 0));
        ASSERT_TRUE(d.WaitFor("the first tab loaded", [&] { return list->Tabs->TabIndex() == 0; }));
        ASSERT_FALSE(d.Ui([&] { return list->Tabs->GetItemRect(oilTab, nullptr); }))
            << "the crude oil tab is off the strip";

        auto* contract = Named<QComboBox>(d, "ComboBox1001");
        d.Click(contract->lineEdit());
        d.Key(contract->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        d.Type(contract->lineEdit(), QString::fromStdString(sc));
        d.Key(contract->lineEdit(), Qt::Key_Return);
        const bool shown = d.WaitFor(
            "the crude oil tab loaded and shown in the strip",
            [&] {
                return !d.Find<CColumnMenu>() && list->Tabs->TabIndex() == oilTab &&
                       list->Tabs->GetItemRect(oilTab, nullptr);
            },
            10000);
        EXPECT_TRUE(shown) << d.SaveShot(frame, "panel_contract_tab_beyond_the_strip");
        if (CColumnMenu* menu = d.Find<CColumnMenu>()) d.Key(menu, Qt::Key_Escape);
        d.SaveShot(list, "list_strip_scrolled_to_the_located_tab");
    });
}

// The offset box's words are taken exactly as the installation lists them: a numbered word ("1.订立")
// names no offset, so 买入 refuses it and sends nothing; 转让 beside 转昨 is found as itself and tints the
// panel as the plain close, as 转昨 does.
E2E_TEST(OrderPanelFromLists, TheOffsetWordsAreTakenExactlyAsListed) {
    e2e::Session s({.chinaTime = kDaySession});
    UseInterface(s, "1", "OffsetFlagList=" + plat::Utf8ToGbk("1.订立,转昨,转让"));
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        auto* offset = Named<QComboBox>(d, "ComboBox1002");
        auto* panel = Named<QWidget>(d, "Panel1012");
        ASSERT_TRUE(offset && panel);
        auto choose = [&](Qt::Key key) {
            d.Ui([&] {
                offset->setFocus();
                return 0;
            });
            d.Key(offset, key);
        };
        choose(Qt::Key_3);
        EXPECT_EQ(SelectedOffset(d), "转让");
        EXPECT_EQ(PanelColour(d, panel), QColor(236, 233, 216));
        d.SaveShot(panel, "order_panel_close_beside_close_yesterday");
        choose(Qt::Key_2);
        EXPECT_EQ(SelectedOffset(d), "转昨");
        EXPECT_EQ(PanelColour(d, panel), QColor(236, 233, 216));
        // The numbered word: the buy is refused on the panel, no question, nothing at the server.
        choose(Qt::Key_1);
        EXPECT_EQ(SelectedOffset(d), "1.订立");
        BuyFromTheQuoteList(d, cu);
        EXPECT_TRUE(d.WaitFor("the buy refused", [] {
            return TradeView().Text(TradeCtl::Label1005) == "请选择正确的开平方式。";
        })) << d.Ui([] { return TradeView().Text(TradeCtl::Label1005); });
        EXPECT_EQ(d.Find<QMessageBox>(), nullptr);
        e2e::TradeServerProbe probe;
        ASSERT_TRUE(probe.Login(s.Trade().Port(), "demo", "demo123"));
        EXPECT_TRUE(probe.Orders().empty());
    });
}
