// The order buttons of the normal and the keyboard panel after a double click on a position: only the
// button that closes it stays enabled, until the panel takes another contract. Logged in to the local
// trading server with two positions, a click on the other position's row, or typing over the panel's
// contract box, enables every order button of the panel again.
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "trading/orders/ContractTable.h"

#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeWidget>

#include <string>
#include <vector>

namespace {

using namespace e2e::trading;

struct PanelKind {
    const char* simpleUi;
    const char* contractBox;
    std::vector<TradeCtl> buttons; // the panel's order buttons
    TradeCtl closesOlderLong;      // the one a double click on an older long position leaves enabled
};

std::string EnabledButtons(e2e::Driver& d, const PanelKind& kind) {
    return d.Ui([&] {
        std::string s;
        for (TradeCtl b : kind.buttons)
            s += TradeView().Enabled(b) ? '1' : '0';
        return s;
    });
}

bool OnlyEnabled(const PanelKind& kind, TradeCtl keep) {
    for (TradeCtl b : kind.buttons)
        if (TradeView().Enabled(b) != (b == keep)) return false;
    return true;
}

bool AllEnabled(const PanelKind& kind) {
    for (TradeCtl b : kind.buttons)
        if (!TradeView().Enabled(b)) return false;
    return true;
}

void AnotherContractEnablesTheOrderButtons(const PanelKind& kind) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    const std::string cu = FirstContract(s, "cu"), rb = FirstContract(s, "rb");
    ASSERT_FALSE(cu.empty() || rb.empty());
    s.EditFile("bin/tradeserver.ini", [&](std::string t) {
        return AddToSection(t, "Account:demo", "Position1=" + cu + ",2,5,70000\nPosition2=" + rb + ",2,2,3600\n");
    });
    UseOrderInterface(s, kind.simpleUi);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        QTreeWidget* positions = panel->ListWidget(TradeList::Positions);
        auto rowOf = [](const std::string& c) {
            return [c](QTreeWidgetItem* it) { return it->text(0).toStdString() == c; };
        };
        ASSERT_TRUE(d.WaitFor("both positions listed", [&] {
            if (!positions->isVisible()) return false;
            int n = 0;
            for (int i = 0; i < positions->topLevelItemCount(); ++i)
                n += rowOf(cu)(positions->topLevelItem(i)) || rowOf(rb)(positions->topLevelItem(i));
            return n == 2;
        }));
        auto* box = Named<QComboBox>(d, kind.contractBox);
        ASSERT_TRUE(box);
        auto doubleClickPosition = [&](const std::string& c) {
            // The row is chosen first, so the panel shows its contract before the double click prepares the
            // close.
            ASSERT_TRUE(ClickRow(d, positions, rowOf(c)));
            ASSERT_TRUE(d.WaitFor("the row's contract in the panel", [&] { return box->currentText().toStdString() == c; }));
            const QRect r = d.Ui([&] {
                for (int i = 0; i < positions->topLevelItemCount(); ++i)
                    if (rowOf(c)(positions->topLevelItem(i))) return positions->visualItemRect(positions->topLevelItem(i));
                return QRect();
            });
            d.DoubleClick(positions->viewport(), QPoint(std::min(r.center().x(), positions->viewport()->width() / 2), r.center().y()));
            ASSERT_TRUE(d.WaitFor("only the closing button left", [&] { return OnlyEnabled(kind, kind.closesOlderLong); }))
                << EnabledButtons(d, kind);
        };

        // The other position's row chosen: its contract in the panel, every order button enabled.
        doubleClickPosition(cu);
        // The buttons left disabled look it: their captions in the grey 0x99A8AC, none in red or green; a click
        // on one sends nothing.
        for (TradeCtl b : kind.buttons) {
            if (b == kind.closesOlderLong) continue;
            QWidget* w = d.Ui([&] { return panel->Control(b); });
            const QImage img = d.Grab(w);
            int own = 0, grey = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c(img.pixel(x, y));
                    own += c == QColor(255, 0, 0) || c == QColor(0, 128, 0);
                    grey += c == QColor(0xAC, 0xA8, 0x99);
                }
            EXPECT_EQ(own, 0) << w->objectName().toStdString() << " in its own colour while disabled";
            EXPECT_GE(grey, 3) << w->objectName().toStdString() << " not grey while disabled";
        }
        d.SaveShot(panel, std::string("order_buttons_disabled_") + kind.simpleUi);
        // Clicks on the disabled buttons, then on the closing one: the first question that comes is the
        // close's (卖 … 转让), declined; nothing was sent.
        const int orders = d.Ui([] { return GetTradeBooks().OrderBook.GetCount(); });
        for (TradeCtl b : kind.buttons)
            if (b != kind.closesOlderLong) d.ClickLater(d.Ui([&] { return panel->Control(b); }));
        d.ClickLater(d.Ui([&] { return panel->Control(kind.closesOlderLong); }));
        const std::string asked = AnswerBox(d, QMessageBox::NoRole);
        EXPECT_TRUE(asked.find("卖") != std::string::npos && asked.find("转让") != std::string::npos) << asked;
        EXPECT_EQ(d.Ui([] { return GetTradeBooks().OrderBook.GetCount(); }), orders) << "a disabled button sent";
        ASSERT_TRUE(ClickRow(d, positions, rowOf(rb)));
        ASSERT_TRUE(d.WaitFor("the other contract in the panel", [&] {
            const CContractInfo* e = FindContract(rb.c_str());
            return e && box->currentText().toStdString() == rb && IsOrderPanelStock(e->Security);
        }));
        EXPECT_TRUE(d.WaitFor("every order button enabled", [&] { return AllEnabled(kind); }, 5000))
            << EnabledButtons(d, kind);

        // Typing over the contract: every order button enabled as the text changes, before the text names a
        // contract.
        doubleClickPosition(rb);
        d.Click(box->lineEdit());
        d.Key(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        d.Type(box->lineEdit(), "zz");
        EXPECT_TRUE(d.WaitFor("every order button enabled", [&] { return AllEnabled(kind); }, 5000))
            << EnabledButtons(d, kind);
        // The contract typed whole again, so that leaving the box finds it.
        d.Key(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        d.Type(box->lineEdit(), QString::fromStdString(rb));
        d.SaveShot(panel, std::string("order_buttons_follow_contract_") + kind.simpleUi);
    });
}

} // namespace

E2E_TEST(OrderButtonsFollowTheContract, NormalPanel) {
    AnotherContractEnablesTheOrderButtons(
        {"1", "ComboBox1001", {TradeCtl::XPButton1032, TradeCtl::XPButton1033}, TradeCtl::XPButton1033});
}

E2E_TEST(OrderButtonsFollowTheContract, KeyboardPanel) {
    AnotherContractEnablesTheOrderButtons({"0",
                                           "ComboBox1",
                                           {TradeCtl::XPButton32, TradeCtl::XPButton2, TradeCtl::XPButton35,
                                            TradeCtl::XPButton33, TradeCtl::XPButton34, TradeCtl::XPButton37},
                                           TradeCtl::XPButton35});
}
