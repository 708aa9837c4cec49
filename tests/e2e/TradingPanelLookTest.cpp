// The trading panel as a user meets it in its layouts: the quick-order layout's orders list shows the
// cancellable orders only on its trading page (全部 hidden there, shown on 当日委托), the floating panel's
// tab of the transfer reads "￥ 银期转帐"; the floating panel at its default size shows the login page's
// status line whole (locked, and after a wrong password); the normal panel keeps its price word with no
// contract chosen across a visit to another page; and floating or docking the panel keeps the contract loaded
// in its order panel.
#include "E2eHarness.h"
#include "OptionsSteps.h"
#include "TradingSteps.h"

#include "trading/connection/TradeListsArea.h"
#include "trading/connection/TradeSettings.h"
#include "trading/orders/ContractTable.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using namespace e2e::trading;

// Floats the logged-in panel with its button; false (with a failure) when it does not float at 800 x 269.
bool Float(e2e::Driver& d, TradePanelForm* panel) {
    d.Click(Named<QPushButton>(d, "TradeFloat"));
    return d.WaitFor("the panel floats at 800 x 269", [&] {
        return panel->Floating() && panel->isVisible() && panel->size() == QSize(800, 269);
    });
}

// The status line of the login page stands whole in what its page shows: inside the scroll area's view and
// as high as its text needs at its width (empty when it does, else what is wrong).
std::string StatusLineCut(TradePanelForm* panel) {
    auto* status = panel->findChild<QLabel*>("Label10");
    auto* scroll = panel->findChild<QScrollArea*>("LoginScroll");
    if (!status || !scroll || !status->isVisible()) return "no status line shown";
    const QRect at(status->mapTo(scroll->viewport(), QPoint(0, 0)), status->size());
    if (!scroll->viewport()->rect().contains(at))
        return "the line runs out of the page: " + std::to_string(at.bottom()) + " below " +
               std::to_string(scroll->viewport()->height());
    const int need = status->heightForWidth(status->width());
    if (status->height() < need)
        return "the line is " + std::to_string(status->height()) + " high for text of " + std::to_string(need);
    return std::string();
}

} // namespace

// The quick-order layout: on the trading page the orders list has only its 可撤 tab (全部 hidden), on 当日委托
// both; floating, the transfer's tab reads "￥ 银期转帐".
E2E_TEST(TradingPanelLook, TheQuickOrderLayoutListsTheCancellableOrdersOnItsTradingPage) {
    e2e::Session s({.chinaTime = kDaySession});
    UseOrderInterface(s, "2");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        auto* all = Named<QRadioButton>(d, "XPPushRadioButton4");
        auto* cancellable = Named<QRadioButton>(d, "XPPushRadioButton3");
        ASSERT_TRUE(all && cancellable);
        EXPECT_EQ(d.Ui([&] { return all->text().toStdString() + cancellable->text().toStdString(); }), "全部可撤");
        auto shows = [&](bool allShown) {
            return d.WaitFor(allShown ? "全部 and 可撤" : "可撤 alone, checked", [&] {
                return cancellable->isVisible() && all->isVisible() == allShown &&
                       (allShown || (cancellable->isChecked() && TradeView().OrdersCancellableOnly()));
            });
        };
        EXPECT_TRUE(shows(false));
        EXPECT_EQ(d.Ui([] { return TradeSettings.OrderTag; }), 10);
        d.SaveShot(panel, "trading_quick_orders_cancellable");
        Navigate(d, "当日委托");
        EXPECT_TRUE(shows(true));
        Navigate(d, "交易");
        EXPECT_TRUE(shows(false));
        ASSERT_TRUE(Float(d, panel));
        auto* tabs = Named<QTabBar>(d, "XPTabControl1");
        ASSERT_TRUE(tabs);
        EXPECT_EQ(d.Ui([&] { return tabs->tabText(tabs->count() - 1).toStdString(); }), "￥ 银期转帐");
        d.SaveShot(panel, "trading_quick_floating_tabs");
    });
}

// Floating at 800 x 269 and locked, the login page shows its status line whole: "交易已锁定…", and after a
// wrong password "交易密码错误。".
E2E_TEST(TradingPanelLook, TheFloatingLoginPageShowsItsStatusLineWhole) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        ASSERT_TRUE(Float(d, panel));
        d.Click(Named<QPushButton>(d, "TradeLock"));
        ASSERT_TRUE(d.WaitFor("locked", [] {
            return TradePanel().locked && TradeView().Text(TradeCtl::Label10) == "交易已锁定，请输入交易密码解锁。";
        }));
        EXPECT_TRUE(d.WaitFor("the lock's line whole", [&] { return StatusLineCut(panel).empty(); }))
            << d.Ui([&] { return StatusLineCut(panel); });
        d.SaveShot(panel, "trading_floating_locked");
        auto* password = Named<QLineEdit>(d, "XPEdit5");
        Edit(d, password, "wrong");
        d.Click(Named<QPushButton>(d, "XPButton5"));
        ASSERT_TRUE(d.WaitFor("the wrong password told",
                              [] { return TradeView().Text(TradeCtl::Label10) == "交易密码错误。"; }));
        EXPECT_TRUE(d.WaitFor("the refusal's line whole", [&] { return StatusLineCut(panel).empty(); }))
            << d.Ui([&] { return StatusLineCut(panel); });
        d.SaveShot(panel, "trading_floating_wrong_password");
    });
}

// The normal panel with no contract chosen shows its price word (对手价); the contract box left for another
// page and the trading page again, it still does.
E2E_TEST(TradingPanelLook, TheNormalPanelKeepsItsPriceWordWithoutAContract) {
    e2e::Session s({.chinaTime = kDaySession});
    UseOrderInterface(s, "1");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        auto* price = Named<QLineEdit>(d, "XPEdit1002");
        auto* box = Named<QComboBox>(d, "ComboBox1001");
        ASSERT_TRUE(price && box);
        ASSERT_TRUE(d.WaitFor("对手价 without a contract",
                              [&] { return price->text() == QStringLiteral("对手价") && box->currentText().isEmpty(); }))
            << d.Ui([&] { return price->text().toStdString(); });
        for (const char* page : {"查询", "当日委托", "持仓"}) {
            SCOPED_TRACE(page);
            d.Click(box->lineEdit());
            Navigate(d, page);
            Navigate(d, "交易");
            EXPECT_TRUE(d.WaitFor("the trading page with 对手价", [&] {
                return TradePanel().page == PAGE_TRADING && price->isVisible() && price->text() == QStringLiteral("对手价");
            })) << d.Ui([&] { return price->text().toStdString(); });
        }
        d.SaveShot(d.Ui([] { return static_cast<QWidget*>(GetTradePanelForm()); }), "trading_normal_price_word");
    });
}

// A contract loaded in the order panel of each layout (normal, keyboard, quick order) stays there when the
// panel floats and when it docks again, with the T-quote board as the active pane: the board's re-ordering
// of its rows (each sort tick) and its new layout select its own option again without sending it to the
// order panel.
// (run 1 normal, run 2 keyboard, run 3 quick order)
E2E_TEST_RUNS(TradingPanelLook, FloatingAndDockingKeepTheContractOfTheOrderPanel, 3) {
    struct Layout {
        const char* simpleUi;
        const char* box;
    } layouts[] = {{"1", "ComboBox1001"}, {"0", "ComboBox1"}, {"2", "XPComboBoxF1"}};
    {
        const Layout& l = layouts[std::clamp(e2e::RunNumber(), 1, 3) - 1];
        e2e::Session s({.chinaTime = kDaySession});
        UseOrderInterface(s, l.simpleUi);
        // The views sort again every two seconds (30 as shipped).
        s.EditFile("cfg/Setting.ini", [](std::string t) {
            const size_t at = t.find("[Parameter]\r\n");
            return at == std::string::npos ? t + "\r\n[Parameter]\r\nSortTime=2\r\n"
                                            : t.insert(at + 13, "SortTime=2\r\n");
        });
        const std::string rb = FirstContract(s, "rb");
        ASSERT_FALSE(rb.empty());
        s.StartServers();
        s.Run([&](e2e::Driver& d) {
            ASSERT_TRUE(LogInToTrading(d));
            TMFrame* f = d.WaitForFrame();
            ASSERT_NE(f, nullptr);
            ASSERT_TRUE(d.WaitFor("the option chains", [&] {
                return GetOptionsDataCenter() && !GetOptionsDataCenter()->GetUnderlyingNames().empty();
            }));
            ASSERT_NE(e2e::options::OpenBoard(d, f), nullptr);
            TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
            auto* box = Named<QComboBox>(d, l.box);
            ASSERT_TRUE(box);
            // The board's option may stand in the box: the typed code replaces it.
            d.Click(box->lineEdit());
            d.Key(box->lineEdit(), Qt::Key_Home);
            d.Key(box->lineEdit(), Qt::Key_End, Qt::ShiftModifier);
            d.Type(box->lineEdit(), QString::fromStdString(rb));
            d.Key(box->lineEdit(), Qt::Key_Tab);
            auto loaded = [&] {
                const CContractInfo* e = FindContract(rb.c_str());
                return e && box->currentText().toStdString() == rb && IsOrderPanelStock(e->Security);
            };
            ASSERT_TRUE(d.WaitFor("the contract in the panel", loaded))
                << "the box reads " << d.Ui([&] { return box->currentText().toStdString(); }) << ", the keyboard in "
                << d.Ui([] {
                       QWidget* w = QApplication::focusWidget();
                       return w ? w->objectName().toStdString() + " of " + w->window()->objectName().toStdString()
                                : std::string("nothing");
                   });
            // Two sort ticks of the views (the board orders its rows again at each).
            auto sortTicks = [&](const char* what) {
                for (int i = 0; i < 2; ++i) {
                    const uint32_t at = d.Ui([&] { return f->LastSortTick; });
                    ASSERT_TRUE(d.WaitFor(what, [&] { return f->LastSortTick != at; }, 20000));
                }
            };
            sortTicks("the views sorted again");
            EXPECT_TRUE(d.Ui(loaded)) << "after sorting: " << d.Ui([&] { return box->currentText().toStdString(); });
            // The focus stays in the contract box while the panel floats.
            d.Click(box->lineEdit());
            ASSERT_TRUE(Float(d, panel));
            sortTicks("the views sorted again, floating");
            EXPECT_TRUE(d.Ui(loaded)) << "floating: " << d.Ui([&] { return box->currentText().toStdString(); });
            d.SaveShot(panel, std::string("trading_floating_keeps_contract_") + l.simpleUi);
            d.Click(Named<QPushButton>(d, "TradeFloat"));
            ASSERT_TRUE(d.WaitFor("docked", [&] { return !panel->Floating() && panel->isVisible(); }));
            sortTicks("the views sorted again, docked");
            EXPECT_TRUE(d.Ui(loaded)) << "docked: " << d.Ui([&] { return box->currentText().toStdString(); });
        });
    }
}
