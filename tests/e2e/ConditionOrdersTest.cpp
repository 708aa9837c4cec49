// Condition orders and orders kept for the open as a user meets them: a condition order set in the dialog
// from the order panel waits on the condition page and fires when the push server's scripted price path
// crosses its price, the fired order listed on the second tab; an order refused before the open is kept,
// survives a restart, is listed on the confirmation page after the login and goes out when the trading
// server reports its exchange open; an order refused in the morning break goes out when the trading server
// announces the end of the break on its clock.
#include "E2eHarness.h"
#include "TradeServerProbe.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradeSettings.h"
#include "trading/orders/ConditionOrderDialog.h"
#include "trading/orders/ConditionOrders.h"
#include "trading/orders/PendingOrders.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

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

// The session's trade log as far as it is written (what the program did with its orders and why).
std::string TradeLogText(e2e::Driver& d) {
    std::string data;
    plat::ReadWholeFile(d.Ui([] { return TradeLogPath(); }), &data);
    return plat::GbkToUtf8(data);
}

// Clicks the first row of the condition-order list.
void SelectFirstConditionRow(e2e::Driver& d) {
    auto* list = Named<QTreeWidget>(d, "XPListViewConditionOrder");
    ASSERT_TRUE(list);
    const QRect r = d.Ui([&] { return list->visualItemRect(list->topLevelItem(0)); });
    d.Click(list->viewport(), QPoint(std::min(r.center().x(), 40), r.center().y()));
}

// The picture in the first column of a condition-order row: 'r' running (green), 'p' paused (orange bars),
// '-' none.
char RowPicture(e2e::Driver& d, int row) {
    return d.Ui([&] {
        auto* list = GetTradePanelForm()->findChild<QTreeWidget*>("XPListViewConditionOrder");
        const QIcon icon = list->topLevelItem(row)->icon(0);
        if (icon.isNull()) return '-';
        const QImage img = icon.pixmap(16, 16).toImage();
        const QColor mid = img.pixelColor(8, 8), bar = img.pixelColor(5, 8);
        if (mid.green() > 150 && mid.red() < 60) return 'r';
        if (bar.red() > 200 && bar.blue() < 60 && mid.alpha() == 0) return 'p';
        return '?';
    });
}

E2E_TEST(ConditionOrders, ADialogOrderFiresWhenTheScriptedPriceCrossesIt) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 240000});
    const std::string cu = FirstContract(s, "cu"), rb = FirstContract(s, "rb");
    ASSERT_FALSE(cu.empty());
    ASSERT_FALSE(rb.empty());
    std::filesystem::create_directories(s.Path("user/demo"));
    s.WriteFile("user/demo/Consign.ini", "[Config]\r\nExpressOrder=1\r\n");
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
        // The price box takes no letters: the price word is chosen from the list its click offers.
        auto* panelPrice = Named<QLineEdit>(d, "XPEdit1002");
        auto* panelWords = Named<QListWidget>(d, "XPListBox1012");
        ASSERT_TRUE(panelPrice && panelWords);
        d.Click(panelPrice);
        ASSERT_TRUE(d.WaitFor("the panel's price words", [&] { return panelWords->isVisible(); }));
        d.Click(panelWords->viewport(),
                d.Ui([&] { return panelWords->visualItemRect(panelWords->item(0)).center(); }));
        ASSERT_TRUE(d.WaitFor("the opponent price chosen",
                              [&] { return panelPrice->text() == QString::fromUtf8("对手价"); }));
        d.ClickLater(Named<QPushButton>(d, "XPButton128"));
        ASSERT_TRUE(d.WaitFor("the condition-order dialog", [] { return OpenConditionDialog() != nullptr; }));
        TSetConditionOrderDlg* dlg = d.Ui([] { return OpenConditionDialog(); });
        auto* trigger = d.Ui([&] { return dlg->findChild<QLineEdit*>("XPPriceEdit2"); });
        Edit(d, trigger, Price(hold + 100));
        d.SaveShot(dlg, "condition_order_dialog");
        // The order section: two lots from the quantity picker, the queue price from the price words.
        if (!d.Ui([&] { return dlg->Advanced(); }))
            d.Click(d.Ui([&] { return dlg->findChild<QPushButton*>("XPButton3"); }));
        auto* volume = d.Ui([&] { return dlg->findChild<QLineEdit*>("XPEdit3"); });
        auto* picker = d.Ui([&] { return dlg->findChild<QWidget*>("PanelVolumePicker1"); });
        d.Click(volume);
        ASSERT_TRUE(d.WaitFor("the quantity picker", [&] { return picker->isVisible(); }));
        d.SaveShot(dlg, "condition_order_dialog_quantity_picker");
        d.Click(d.Ui([&] { return dlg->findChild<QPushButton*>("XPButtonVolumePicker02"); }));
        ASSERT_TRUE(d.WaitFor("two lots", [&] { return volume->text() == "2" && !picker->isVisible(); }));
        auto* price = d.Ui([&] { return dlg->findChild<QLineEdit*>("XPPriceEdit1"); });
        auto* words = d.Ui([&] { return dlg->findChild<QListWidget*>("XPListBox1"); });
        d.Click(price);
        ASSERT_TRUE(d.WaitFor("the price words", [&] { return words->isVisible(); }));
        d.SaveShot(dlg, "condition_order_dialog_price_words");
        d.Click(words->viewport(), d.Ui([&] { return words->visualItemRect(words->item(1)).center(); }));
        ASSERT_TRUE(d.WaitFor("the queue price chosen", [&] {
            return price->text() == QString::fromUtf8("挂单价") && !words->isVisible();
        }));
        d.Click(d.Ui([&] { return dlg->findChild<QPushButton*>("XPButton1"); }));
        ASSERT_TRUE(d.WaitFor("the order listed on the condition page", [&] {
            auto* list = GetTradePanelForm()->findChild<QTreeWidget*>("XPListViewConditionOrder");
            return OpenConditionDialog() == nullptr && ConditionOrders().GetCount() == 1 && list &&
                   list->isVisible() && list->topLevelItemCount() == 1;
        }));
        d.SaveShot(GetTradePanelForm(), "condition_order_page");
        EXPECT_EQ(d.Ui([&] { return Orders(cu, '0'); }), 0);
        // The order panel follows the order the user selects in the list.
        FillPanel(d, rb, "3000");
        SelectFirstConditionRow(d);
        ASSERT_TRUE(d.WaitFor("the panel back on the order's contract",
                              [&] { return TradeView().Text(TradeCtl::ComboBox1001) == cu; }));
        // The row's picture follows 暂停 and 启用.
        EXPECT_EQ(RowPicture(d, 0), 'r');
        auto* pause = Named<QPushButton>(d, "XPButtonCOPause");
        d.Click(pause);
        ASSERT_TRUE(d.WaitFor("the order paused", [&] { return ConditionOrders().GetData()[0].Paused(); }));
        EXPECT_EQ(RowPicture(d, 0), 'p');
        d.SaveShot(GetTradePanelForm(), "condition_order_page_paused");
        d.Click(pause);
        ASSERT_TRUE(d.WaitFor("the order active again", [&] { return !ConditionOrders().GetData()[0].Paused(); }));
        EXPECT_EQ(RowPicture(d, 0), 'r');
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
            if (cu == o.Contract && o.Direction == '0') {
                ++onServer;
                EXPECT_EQ(o.Volume, 2);
            }
        EXPECT_EQ(onServer, 1);
        // The sent order's task page returned to the trading page: 条件单 again, the fired order on its
        // second tab.
        Navigate(d, "条件单");
        ASSERT_TRUE(d.WaitFor("the condition page", [&] {
            return TradePanel().page == 22 &&
                   GetTradePanelForm()->findChild<QTreeWidget*>("XPListViewConditionOrder")->isVisible();
        }));
        auto* tabs = Named<QTabBar>(d, "XPTabControl4");
        d.Click(tabs, d.Ui([&] { return tabs->tabRect(1).center(); }));
        ASSERT_TRUE(d.WaitFor("the fired order listed", [&] {
            auto* list = GetTradePanelForm()->findChild<QTreeWidget*>("XPListViewConditionOrder");
            return list->topLevelItemCount() == 1 &&
                   list->topLevelItem(0)->text(7) == QString::fromUtf8("自动");
        }));
        d.SaveShot(GetTradePanelForm(), "condition_order_fired_tab");
        EXPECT_EQ(RowPicture(d, 0), '-');
        // A fired order selected there moves the panel to its own contract too.
        FillPanel(d, rb, "3000");
        SelectFirstConditionRow(d);
        ASSERT_TRUE(d.WaitFor("the panel on the fired order's contract",
                              [&] { return TradeView().Text(TradeCtl::ComboBox1001) == cu; }));
        // A new condition order made while the fired tab was last shown: the page comes back on the tab of
        // active orders, with the keyboard on the list.
        FillPanel(d, rb, "3000");
        d.ClickLater(Named<QPushButton>(d, "XPButton128"));
        ASSERT_TRUE(d.WaitFor("the dialog again", [] { return OpenConditionDialog() != nullptr; }));
        dlg = d.Ui([] { return OpenConditionDialog(); });
        // 预埋，手动发出: the radio button's own mark, at its left.
        auto* byHand = d.Ui([&] { return dlg->findChild<QRadioButton*>("XPRadioButton9"); });
        d.Click(byHand, QPoint(7, d.Ui([&] { return byHand->height() / 2; })));
        ASSERT_TRUE(d.WaitFor("sent by hand chosen", [&] { return byHand->isChecked(); }));
        d.ClickLater(d.Ui([&] { return dlg->findChild<QPushButton*>("XPButton1"); }));
        ASSERT_TRUE(d.WaitFor("the dialog closed", [] { return OpenConditionDialog() == nullptr; }))
            << ShownBox(d);
        ASSERT_TRUE(d.WaitFor("the active orders shown", [&] {
            auto* list = GetTradePanelForm()->findChild<QTreeWidget*>("XPListViewConditionOrder");
            return OpenConditionDialog() == nullptr && ConditionOrders().GetCount() == 1 &&
                   TradePanel().page == 22 && tabs->currentIndex() == 0 && list->topLevelItemCount() == 1 &&
                   list->topLevelItem(0)->text(0) == QString::fromUtf8("正常") &&
                   list->window()->focusWidget() == list;
        })) << d.Ui([&] {
            auto* list = GetTradePanelForm()->findChild<QTreeWidget*>("XPListViewConditionOrder");
            QWidget* f = list->window()->focusWidget();
            return "orders " + std::to_string(ConditionOrders().GetCount()) + " page " +
                   std::to_string(TradePanel().page) + " tab " + std::to_string(tabs->currentIndex()) + " rows " +
                   std::to_string(list->topLevelItemCount()) + " focus " +
                   (f ? f->objectName().toStdString() : std::string("none"));
        });
    });
    EXPECT_GE(std::filesystem::file_size(s.Path("user/demo/Dealed.dat")), 6u + 128u);
}

// The quantity picker of the advanced dialog lies wholly inside the dialog: each of its nine buttons is the
// control under its own middle, and a click there gives the quantity its number of lots.
E2E_TEST(ConditionOrders, EveryButtonOfTheQuantityPickerIsInsideTheDialogAndTakesTheClick) {
    e2e::Session s({.chinaTime = kDaySession});
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInTo(d, false));
        FillPanel(d, cu, "3000");
        d.ClickLater(Named<QPushButton>(d, "XPButton128"));
        ASSERT_TRUE(d.WaitFor("the condition-order dialog", [] { return OpenConditionDialog() != nullptr; }));
        TSetConditionOrderDlg* dlg = d.Ui([] { return OpenConditionDialog(); });
        if (!d.Ui([&] { return dlg->Advanced(); }))
            d.Click(d.Ui([&] { return dlg->findChild<QPushButton*>("XPButton3"); }));
        ASSERT_TRUE(d.WaitFor("the advanced dialog", [&] { return dlg->Advanced(); }));
        auto* volume = d.Ui([&] { return dlg->findChild<QLineEdit*>("XPEdit3"); });
        auto* picker = d.Ui([&] { return dlg->findChild<QWidget*>("PanelVolumePicker1"); });
        ASSERT_TRUE(volume && picker);
        const int lots[] = {1, 2, 3, 4, 5, 10, 15, 20, 50};
        for (int i = 0; i < 9; ++i) {
            SCOPED_TRACE(std::to_string(lots[i]) + " lots");
            d.Click(volume);
            ASSERT_TRUE(d.WaitFor("the quantity picker", [&] { return picker->isVisible(); }));
            if (i == 0) d.SaveShot(dlg, "condition_order_quantity_picker_inside");
            char name[32];
            std::snprintf(name, sizeof(name), "XPButtonVolumePicker%02d", i + 1);
            auto* button = d.Ui([&] { return dlg->findChild<QPushButton*>(name); });
            ASSERT_TRUE(button);
            const QPoint middle = d.Ui([&] { return button->mapTo(dlg, button->rect().center()); });
            EXPECT_TRUE(d.Ui([&] { return dlg->rect().contains(middle) && dlg->childAt(middle) == button; }))
                << "the button's middle " << middle.x() << "," << middle.y() << " in a dialog of "
                << d.Ui([&] { return dlg->width(); }) << " pixels";
            d.Click(button);
            EXPECT_TRUE(d.WaitFor("the lots taken", [&] {
                return volume->text() == QString::number(lots[i]) && !picker->isVisible();
            }));
        }
    });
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

// The sell orders of a contract on the trading server, as (offset, lots) in the order they came.
std::vector<std::pair<char, int>> ServerSells(e2e::TradeServerProbe& probe, const std::string& contract) {
    std::vector<std::pair<char, int>> out;
    std::vector<CXemoOrderField> orders = probe.Orders();
    std::sort(orders.begin(), orders.end(), [](const CXemoOrderField& a, const CXemoOrderField& b) {
        return std::atoi(a.OrderRef) < std::atoi(b.OrderRef);
    });
    for (const CXemoOrderField& o : orders)
        if (contract == o.Contract && o.Direction == '1') out.push_back({o.OffsetFlag, o.Volume});
    return out;
}

// A cu long of 2 older lots and 2 bought today (with hedgeLots older lots held as a hedge beside them),
// and the day's orders sent at once.
std::string StartWithTodayAndOlderLongs(e2e::Session& s, int hedgeLots = 0) {
    const std::string cu = FirstContract(s, "cu");
    std::filesystem::create_directories(s.Path("user/demo"));
    s.WriteFile("user/demo/Consign.ini", "[Config]\r\nExpressOrder=1\r\n");
    const std::string hedge =
        hedgeLots > 0 ? "Position2=" + cu + ",2," + std::to_string(hedgeLots) + ",70000,3\n" : std::string();
    s.EditFile("bin/tradeserver.ini", [&](std::string t) {
        return AddToSection(t, "Account:demo",
                            "Position1=" + cu + ",2,2,70000\n" + hedge + "Order1=" + cu +
                                ",0,0,70000,2,2,091000\n");
    });
    s.StartServers();
    return cu;
}

// The position rows of the contract listed, today's and the older one of the speculation long (and the
// hedge long of hedgeLots).
bool BothPartsListed(e2e::Driver& d, const std::string& contract, int hedgeLots = 0) {
    return d.WaitFor(
        "today's and the older long listed",
        [&] {
            int today = 0, older = 0, hedge = 0;
            for (int i = 0; i < Positions.GetCount(); ++i) {
                const InvestorPosition_Lite& r = Positions.GetData()[i];
                if (contract != r.Contract || r.Direction != DirectionCode::Long) continue;
                if (r.HedgeFlag != '1')
                    hedge += r.Quantity;
                else
                    (r.PositionPart == POSITION_TODAY ? today : older) += r.Quantity;
            }
            return today == 2 && older == 2 && hedge == hedgeLots;
        },
        60000);
}

// Five lots sold from the normal panel with 自动 ticked (speculation, the login's hedge flag): the lots of
// the speculation long are closed, today's first, and the rest is opened; a hedge long beside it is not the
// flag the orders go with and counts for nothing.
void SellFiveWithTheSplit(int hedgeLots) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    const std::string cu = StartWithTodayAndOlderLongs(s, hedgeLots);
    ASSERT_FALSE(cu.empty());
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInTo(d, false));
        ASSERT_TRUE(BothPartsListed(d, cu, hedgeLots));
        ASSERT_EQ(d.Ui([] { return CurrentHedgeFlag; }), '1');
        FillPanel(d, cu, "对手价");
        ASSERT_TRUE(d.WaitFor(
            "the contract's quote", [&] { return LastPrice(d, cu) > 0; }, 60000));
        Edit(d, Named<QLineEdit>(d, "XPEdit1001"), "5");
        // 自动 is hidden on the panel (no user reaches it): ticked as a kept panel state would tick it.
        auto* split = Named<QCheckBox>(d, "XPCheckBox2");
        EXPECT_FALSE(d.Ui([&] { return split->isVisible(); }));
        d.Ui([&] {
            split->setChecked(true);
            return 0;
        });
        ASSERT_TRUE(d.WaitFor("自动 ticked, the offset box locked", [&] {
            return split->isChecked() && !Named<QComboBox>(d, "ComboBox1002")->isEnabled();
        }));
        d.SaveShot(GetTradePanelForm(), hedgeLots ? "order_panel_split_beside_a_hedge" : "order_panel_split");
        d.Click(Named<QPushButton>(d, "XPButton1033"));
        e2e::TradeServerProbe probe;
        ASSERT_TRUE(probe.Login(s.Trade().Port(), "demo", "demo123"));
        const std::vector<std::pair<char, int>> expected = {{'3', 2}, {'1', 2}, {'0', 1}};
        std::vector<std::pair<char, int>> sells;
        EXPECT_TRUE(d.WaitFor(
            "close today 2, close 2 and open 1 on the server",
            [&] { return (sells = ServerSells(probe, cu)) == expected; }, 60000))
            << sells.size() << " sells"
            << (sells.empty() ? "" : ", the first of " + std::to_string(sells[0].second));
    });
}

E2E_TEST(ConditionOrders, TheAutomaticSplitClosesTodayThenOlderLotsAndOpensTheRest) {
    SellFiveWithTheSplit(0);
}

E2E_TEST(ConditionOrders, TheAutomaticSplitCountsOnlyTheLotsOfItsOwnHedgeFlag) {
    SellFiveWithTheSplit(3);
}

E2E_TEST(ConditionOrders, CloseAllClosesTodaysAndOlderLotsOnTheServer) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    const std::string cu = StartWithTodayAndOlderLongs(s);
    ASSERT_FALSE(cu.empty());
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInTo(d, false));
        ASSERT_TRUE(BothPartsListed(d, cu));
        Navigate(d, "持仓");
        ASSERT_TRUE(d.WaitFor("the positions page", [] { return TradePanel().page == 15; }));
        ASSERT_TRUE(d.WaitFor(
            "the contract's quote", [&] { return LastPrice(d, cu) > 0; }, 60000));
        d.ClickLater(Named<QPushButton>(d, "XPButton60"));
        EXPECT_NE(AnswerBox(d).find("对所有持仓执行转让操作"), std::string::npos);
        e2e::TradeServerProbe probe;
        ASSERT_TRUE(probe.Login(s.Trade().Port(), "demo", "demo123"));
        // Today's lots closed as today's, the older ones as older (an unfilled order may be entered again
        // by the task's automatic cancel, so the sells are told by their offsets), nothing long left.
        std::vector<std::pair<char, int>> sells;
        int held = -1;
        EXPECT_TRUE(d.WaitFor(
            "every long lot closed on the server",
            [&] {
                sells = ServerSells(probe, cu);
                held = 0;
                for (const CXemoPositionField& p : probe.Positions())
                    if (cu == p.Contract && p.Direction == DirectionCode::Long) held += p.Quantity;
                return held == 0 && !sells.empty();
            },
            90000))
            << held << " lots held";
        std::vector<char> offsets;
        for (const auto& [offset, lots] : sells)
            if (std::find(offsets.begin(), offsets.end(), offset) == offsets.end()) offsets.push_back(offset);
        std::sort(offsets.begin(), offsets.end());
        EXPECT_EQ(offsets, (std::vector<char>{'1', '3'}));
        d.SaveShot(GetTradePanelForm(), "positions_close_all");
    });
}

// Between sessions a bought order is refused because its market is not open and kept for the open; the
// program is closed and started again before the open, logs in, lists the order on the confirmation page,
// keeps it once more while the market is still shut, and sends it when the server reports SHFE open.
E2E_TEST_RUNS(ConditionOrders, AnOrderRefusedBeforeTheOpenIsKeptAndSentAtTheOpen, 2) {
    const bool first = e2e::RunNumber() == 0;
    // The day session opens at 09:00; the second start lies a minute before it.
    e2e::Session s({.chinaTime = first ? 84500 : 85900, .chinaDate = 20261215, .scriptTimeoutMs = 240000});
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    if (first) {
        std::filesystem::create_directories(s.Path("user/demo"));
        s.WriteFile("user/demo/Consign.ini", "[Config]\r\nExpressOrder=1\r\n");
    } else {
        s.EditFile("bin/tradeserver.ini", [](std::string t) {
            return AddToSection(t, "Scenario", "ExchangeOpenAfterMs=60000\nExchangeOpenIndex=0\n");
        });
    }
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        e2e::TradeServerProbe probe;
        if (first) {
            ASSERT_TRUE(LogInTo(d, false));
            FillPanel(d, cu, "3000");
            ASSERT_TRUE(d.WaitFor(
                "the contract's quote", [&] { return LastPrice(d, cu) > 0; }, 60000));
            Edit(d, Named<QLineEdit>(d, "XPEdit1002"), Price(std::round(LastPrice(d, cu) / 10) * 10));
            d.ClickLater(Named<QPushButton>(d, "XPButton1032"));
            const std::string asked = AnswerBox(d);
            EXPECT_NE(asked.find("是否将该委托保存，待开盘后自动发出？"), std::string::npos) << asked;
            ASSERT_TRUE(d.WaitFor("the order kept for the open", [] { return HasPendingOrders(); }));
            ASSERT_TRUE(probe.Login(s.Trade().Port(), "demo", "demo123"));
            for (const CXemoOrderField& o : probe.Orders())
                EXPECT_NE(cu, o.Contract);
            return;
        }
        ASSERT_TRUE(LogInTo(d, true));
        ASSERT_EQ(Page(d), PAGE_ARM_CONFIRM);
        auto* list = Named<QTreeWidget>(d, "XPListView5");
        ASSERT_TRUE(d.WaitFor("the kept order listed", [&] {
            return list->isVisible() && list->topLevelItemCount() == 1 &&
                   list->topLevelItem(0)->text(0) == QString::fromUtf8("开盘触发") &&
                   list->topLevelItem(0)->text(1) == QString::fromStdString(cu);
        }));
        d.Click(Named<QPushButton>(d, "XPButton50"));
        ASSERT_TRUE(d.WaitFor("the trading page", [] { return TradePanel().page >= PAGE_TRADING; }));
        // Sent on the confirmation and refused again, the market still shut: the order stays.
        EXPECT_TRUE(d.Ui([] { return HasPendingOrders(); }));
        ASSERT_TRUE(probe.Login(s.Trade().Port(), "demo", "demo123"));
        for (const CXemoOrderField& o : probe.Orders())
            EXPECT_NE(cu, o.Contract);
        ASSERT_TRUE(d.WaitFor(
            "the order sent when SHFE opens", [&] { return !HasPendingOrders() && Orders(cu, '0') == 1; },
            120000))
            << ShownBox(d) << "\ntrade log:\n" << TradeLogText(d);
        int onServer = 0;
        for (const CXemoOrderField& o : probe.Orders())
            if (cu == o.Contract && o.Direction == '0') ++onServer;
        EXPECT_EQ(onServer, 1);
    });
    if (!first) {
        EXPECT_EQ(std::filesystem::file_size(s.Path("user/demo/Pending.dat")), 6u);
    }
}

// The commodity exchanges pause from 10:15 to 10:30. A limit buy in the break is refused as not open and
// kept for the open; at 10:30 the trading server, like a broker's front, announces on its own clock that
// the exchanges open again, and the kept order goes out.
E2E_TEST(ConditionOrders, AnOrderKeptInTheMorningBreakGoesOutWhenTheBreakEnds) {
    e2e::Session s({.chinaTime = 102830, .scriptTimeoutMs = 200000});
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    std::filesystem::create_directories(s.Path("user/demo"));
    s.WriteFile("user/demo/Consign.ini", "[Config]\r\nExpressOrder=1\r\n");
    s.StartServers();
    // China time of day (hhmmss) on the servers' and the program's clock.
    auto chinaNow = [&] { return sim::ToZone(s.ClockOffsetMs() + NowMs(), 8).Hhmmss(); };
    s.Run([&](e2e::Driver& d) {
        e2e::TradeServerProbe probe;
        ASSERT_TRUE(LogInTo(d, false));
        FillPanel(d, cu, "3000");
        ASSERT_TRUE(d.WaitFor(
            "the contract's quote", [&] { return LastPrice(d, cu) > 0; }, 60000));
        Edit(d, Named<QLineEdit>(d, "XPEdit1002"), Price(std::round(LastPrice(d, cu) / 10) * 10));
        ASSERT_LT(chinaNow(), 103000) << "the login took past the end of the break";
        d.ClickLater(Named<QPushButton>(d, "XPButton1032"));
        const std::string asked = AnswerBox(d); // 是
        EXPECT_EQ(asked.rfind("报单失败：未处于开盘状态。", 0), 0u) << asked;
        EXPECT_NE(asked.find("是否将该委托保存，待开盘后自动发出？"), std::string::npos) << asked;
        ASSERT_TRUE(d.WaitFor("the order kept for the open", [] { return HasPendingOrders(); }));
        // The orders list shows it waiting.
        auto* orders = Named<QTreeWidget>(d, "XPListView1");
        ASSERT_TRUE(orders);
        EXPECT_TRUE(d.WaitFor("the kept order listed as waiting", [&] {
            for (int i = 0; i < orders->topLevelItemCount(); ++i) {
                QStringList cells;
                for (int c = 0; c < orders->columnCount(); ++c)
                    cells << orders->topLevelItem(i)->text(c);
                if (cells.contains(QString::fromStdString(cu)) && cells.contains(QString::fromUtf8("等待申报")) &&
                    cells.contains(QString::fromUtf8("开盘后自动申报")))
                    return true;
            }
            return false;
        }));
        d.SaveShot(GetTradePanelForm(), "pending_in_the_break");
        ASSERT_TRUE(probe.Login(s.Trade().Port(), "demo", "demo123"));
        for (const CXemoOrderField& o : probe.Orders())
            EXPECT_NE(cu, o.Contract);
        ASSERT_TRUE(d.WaitFor(
            "the order sent when the break ends", [&] { return !HasPendingOrders() && Orders(cu, '0') == 1; },
            150000))
            << ShownBox(d) << "\ntrade log:\n" << TradeLogText(d);
        EXPECT_GE(chinaNow(), 103000);
        int onServer = 0;
        for (const CXemoOrderField& o : probe.Orders())
            if (cu == o.Contract && o.Direction == '0') ++onServer;
        EXPECT_EQ(onServer, 1);
        EXPECT_NE(TradeLogText(d).find("1|SHFE"), std::string::npos) << "the open of SHFE in the trade log";
    });
    EXPECT_EQ(std::filesystem::file_size(s.Path("user/demo/Pending.dat")), 6u);
}

// The user's own Trading.ini takes 时间到达 away: the dialog opened from the normal panel offers 交易所开盘时
// and not the time, and the advanced form is as high as for one offered trigger.
E2E_TEST(ConditionOrders, TheUsersTradingSettingsChooseTheOfferedTriggers) {
    e2e::Session s({.chinaTime = kDaySession});
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    s.WriteFile("user/Trading.ini", "[Option]\r\nAllowConOrdTime=0\r\n");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInTo(d, false));
        FillPanel(d, cu, "3000");
        d.ClickLater(Named<QPushButton>(d, "XPButton128"));
        ASSERT_TRUE(d.WaitFor("the condition-order dialog", [] { return OpenConditionDialog() != nullptr; }));
        TSetConditionOrderDlg* dlg = d.Ui([] { return OpenConditionDialog(); });
        if (!d.Ui([&] { return dlg->Advanced(); }))
            d.Click(d.Ui([&] { return dlg->findChild<QPushButton*>("XPButton3"); }));
        d.Ui([&] {
            EXPECT_TRUE(dlg->findChild<QWidget*>("XPRadioButton7")->isVisible()) << "交易所开盘时 offered";
            EXPECT_FALSE(dlg->findChild<QWidget*>("XPRadioButton8")->isVisible()) << "时间到达 not offered";
            EXPECT_EQ(dlg->height(), ConditionDialogHeight(true, 1));
            return 0;
        });
        d.SaveShot(dlg, "condition_dialog_without_the_time");
        d.Ui([&] {
            dlg->reject();
            return 0;
        });
        ASSERT_TRUE(d.WaitFor("the dialog closed", [] { return OpenConditionDialog() == nullptr; }));
    });
}

} // namespace
