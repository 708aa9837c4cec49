// The trading panel floating with its order panel collapsed, the quick-deal bar across the main window: a
// double click on a position, or 改单 of a working order, prepares the order in the bar. The bar's price
// box takes the keyboard (what the user types goes into it and into the panel behind it) and the mouse
// cursor waits on the bar's button that sends it: 卖转让 for the older part of a long position, 买订立 for a
// buy-open order.
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"
#include "trading/orders/ContractTable.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <string>

namespace {

using namespace e2e::trading;

// A point inside the first column of the first row whose cell in column holds text.
QPoint RowPoint(e2e::Driver& d, QTreeWidget* list, int column, const std::string& text) {
    return d.Ui([&] {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = list->topLevelItem(i);
            if (it->text(column).toStdString() != text) continue;
            list->scrollToItem(it);
            const QRect r = list->visualItemRect(it);
            return QPoint(r.left() + 15, r.center().y());
        }
        return QPoint(-1, -1);
    });
}

bool CursorOn(QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(QCursor::pos());
}

std::string FocusName() {
    QWidget* f = QApplication::focusWidget();
    return f ? f->objectName().toStdString() : std::string("none");
}

} // namespace

E2E_TEST(CollapsedPanelWorksThroughTheBar, APositionsCloseAndAModifiedOrderGoToTheBar) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    const std::string cu = FirstContract(s, "cu"), rb = FirstContract(s, "rb");
    ASSERT_FALSE(cu.empty() || rb.empty());
    // An older cu long of 2 and an rb buy working far below the market.
    s.EditFile("bin/tradeserver.ini", [&](std::string t) {
        return AddToSection(t, "Account:demo", "Position1=" + cu + ",2,2,70000\nOrder1=" + rb + ",0,0,1360,1,0,091000\n");
    });
    UseOrderInterface(s, "1");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        d.Click(Named<QPushButton>(d, "TradeFloat"));
        QWidget* bar = nullptr;
        ASSERT_TRUE(d.WaitFor("the floating panel and the bar", [&] {
            bar = frame->findChild<QWidget*>("PanelQuickDeal");
            return panel->Floating() && bar && bar->isVisible();
        }));
        QWidget* collapse = Named<QWidget>(d, "XPButton48");
        ASSERT_TRUE(collapse);
        ASSERT_TRUE(d.WaitFor("the collapse button", [&] { return collapse->isVisible(); }));
        d.Click(collapse);
        ASSERT_TRUE(d.WaitFor("the order panel collapsed", [&] { return TradePanel().orderPanelCollapsed == 1; }));
        auto* barPrice = d.Ui([&] { return frame->findChild<QLineEdit*>("XPPriceEdit2"); });
        ASSERT_TRUE(barPrice);
        auto barButton = [&](const char* name) {
            return d.Ui([&] { return frame->findChild<QWidget*>(QString::fromLatin1(name)); });
        };

        // The position's close: the bar's price has the keyboard, the cursor is on 卖转让.
        QTreeWidget* positions = panel->ListWidget(TradeList::Positions);
        ASSERT_TRUE(d.WaitFor("the position listed", [&] {
            return positions->isVisible() && RowPoint(d, positions, 0, cu).x() >= 0;
        }));
        d.Click(positions->viewport(), RowPoint(d, positions, 0, cu));
        d.DoubleClick(positions->viewport(), RowPoint(d, positions, 0, cu));
        EXPECT_TRUE(d.WaitFor("the bar's price has the keyboard", [&] { return barPrice->hasFocus(); }))
            << d.Ui(FocusName);
        EXPECT_TRUE(d.Ui([&] { return CursorOn(barButton("XPButton47")); })) << "the cursor is not on 卖转让";
        EXPECT_EQ(d.Ui([] { return TradeView().Text(TradeCtl::XPComboBox8); }), cu);
        EXPECT_EQ(d.Ui([] { return TradeView().Text(TradeCtl::XPEdit12); }), "2");
        // What the user types now is the price of the close, in the bar and in the panel behind it.
        d.Ui([&] {
            barPrice->clear();
            return 0;
        });
        d.Type(barPrice, "81000");
        EXPECT_TRUE(d.WaitFor("the typed price in the panel", [] {
            return TradeView().Text(TradeCtl::XPEdit1002) == "81000";
        })) << d.Ui([] { return TradeView().Text(TradeCtl::XPEdit1002); });
        d.SaveShot(frame, "collapsed_panel_close_in_the_bar");

        // 改单 of the working buy (listed beside the positions): loaded into the bar, the cursor on 买订立.
        QTreeWidget* orders = panel->ListWidget(TradeList::Orders);
        ASSERT_TRUE(d.WaitFor("the order listed", [&] {
            return orders->isVisible() && RowPoint(d, orders, 1, rb).x() >= 0;
        }));
        d.Click(orders->viewport(), RowPoint(d, orders, 1, rb));
        d.Click(Named<QPushButton>(d, "XPButton30"));
        EXPECT_TRUE(d.WaitFor("the modified order in the bar", [&] {
            return TradeView().Text(TradeCtl::XPComboBox8) == rb && barPrice->hasFocus();
        })) << d.Ui([] { return TradeView().Text(TradeCtl::XPComboBox8); }) << " " << d.Ui(FocusName);
        EXPECT_TRUE(d.Ui([&] { return CursorOn(barButton("XPButton42")); })) << "the cursor is not on 买订立";
    });
}
