// The trading lists as a user works them beside the order panels, logged in to the local trading server:
// with more positions than the positions list shows at once, leaving the contract box of the normal, the
// keyboard and the quick order panel brings the contract's row into view after the list was scrolled away
// from it, whether the contract changed or not; and 改单 of an order the exchange rejected (it cannot be
// cancelled) asks whether to go on: 否 leaves the panel alone, 是 asks for the cancel all the same and
// loads the order into the panel. Where a single click in a chart's quote header takes its price
// (GrapPriceMode 1), a double click on a long position puts the mouse cursor on the header's bid 1.
#include "E2eHarness.h"
#include "TradingSteps.h"
#include "TrendHeaderSteps.h"

#include "foundation/UtilData.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeListActions.h"
#include "trading/orders/ContractTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>
#include <regex>
#include <set>
#include <string>

namespace {

using namespace e2e::trading;

// Long positions of one lot in the first listed contract of many commodity products, the contract of
// `product` among them; the contract of `product`.
std::string ManyPositions(e2e::Session& s, const std::string& product) {
    const sim::Universe u = sim::Universe::Build(sim::ToZone(s.ClockOffsetMs() + NowMs(), 8).ymd);
    std::set<std::string> products;
    std::string lines, target;
    int n = 0;
    for (const sim::TradeContract& c : sim::TradeContractsOf(u)) {
        if (c.exchange == "CFFEX" || c.code.find('-') != std::string::npos || c.code.size() > c.product.size() + 4)
            continue;
        if (!products.insert(c.product).second) continue;
        if (c.product == product) target = c.code;
        if (n >= 24 && c.product != product) continue;
        lines += "Position" + std::to_string(++n) + "=" + c.code + ",2,1,1000\n";
    }
    s.EditFile("bin/tradeserver.ini", [&](std::string t) { return AddToSection(t, "Account:demo", lines); });
    return target;
}

QTreeWidgetItem* RowOf(QTreeWidget* list, const std::string& contract) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0).toStdString() == contract) return list->topLevelItem(i);
    return nullptr;
}

bool RowInView(QTreeWidget* list, const std::string& contract) {
    QTreeWidgetItem* it = RowOf(list, contract);
    if (!it) return false;
    // The row runs wider than the list beside the order panel, and in the quick layout the docked list may be
    // lower than a row: the row's top stands in the list.
    const QRect r = list->visualItemRect(it);
    return !r.isEmpty() && r.top() >= 0 && r.top() < list->viewport()->height();
}

// Scrolls the list to its far end from the contract's row, so that the row is out of view.
void ScrollAwayFrom(e2e::Driver& d, QTreeWidget* list, const std::string& contract) {
    d.Ui([&] {
        QTreeWidgetItem* it = RowOf(list, contract);
        const bool lowerHalf = it && list->indexOfTopLevelItem(it) > list->topLevelItemCount() / 2;
        if (lowerHalf)
            list->scrollToTop();
        else
            list->scrollToBottom();
        return 0;
    });
}

struct PanelKind {
    const char* simpleUi;
    const char* contractBox;
    const char* quantity; // what the user clicks to leave the contract box
};

void LeavingTheContractBoxShowsThePosition(const PanelKind& kind) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 220000});
    const std::string cu = ManyPositions(s, "cu");
    ASSERT_FALSE(cu.empty());
    UseOrderInterface(s, kind.simpleUi);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        QTreeWidget* positions = panel->ListWidget(TradeList::Positions);
        ASSERT_TRUE(d.WaitFor("the positions listed", [&] {
            return positions->isVisible() && positions->topLevelItemCount() >= 20 && RowOf(positions, cu);
        })) << d.Ui([&] { return positions->topLevelItemCount(); });
        ASSERT_TRUE(d.Ui([&] { return positions->verticalScrollBar()->maximum() > 0; }))
            << "the positions list shows every row at once";
        // The quick order panel starts in its one-click display, where the contract box is closed.
        if (auto* oneClick = Named<QCheckBox>(d, "XPCheckBoxF5"); oneClick && d.Ui([&] {
                return oneClick->isVisible() && oneClick->isChecked();
            })) {
            d.Click(oneClick);
            ASSERT_TRUE(d.WaitFor("the one-click display off", [&] { return !oneClick->isChecked(); }));
        }
        auto* box = Named<QComboBox>(d, kind.contractBox);
        auto* quantity = Named<QLineEdit>(d, kind.quantity);
        ASSERT_TRUE(box && quantity);
        ASSERT_TRUE(d.WaitFor("the contract box open", [&] { return box->isVisible() && box->isEnabled(); }));
        // A new contract typed and left, then the same contract left again: each time the list shows its row.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ScrollAwayFrom(d, positions, cu);
            ASSERT_FALSE(d.Ui([&] { return RowInView(positions, cu); }));
            d.Click(box->lineEdit());
            if (round == 0) {
                d.Key(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
                d.Type(box->lineEdit(), QString::fromStdString(cu));
            }
            d.Click(quantity);
            EXPECT_TRUE(d.WaitFor("the contract's position in view", [&] { return RowInView(positions, cu); }))
                << d.Ui([&] {
                       QWidget* f = QApplication::focusWidget();
                       QTreeWidgetItem* it = RowOf(positions, cu);
                       return std::string("focus ") + (f ? f->objectName().toStdString() : "none") + " box " +
                              box->currentText().toStdString() + " row " +
                              std::to_string(positions->indexOfTopLevelItem(it)) + " rect " +
                              std::to_string(positions->visualItemRect(it).top()) + " of " +
                              std::to_string(positions->viewport()->height());
                   });
            EXPECT_TRUE(d.Ui([&] {
                const CContractInfo* e = FindContract(cu.c_str());
                return e && IsOrderPanelStock(e->Security);
            }));
        }
        d.SaveShot(panel, std::string("positions_follow_panel_") + kind.simpleUi);
    });
}

E2E_TEST(PositionsFollowThePanel, LeavingTheNormalPanelsContractBoxShowsThePosition) {
    LeavingTheContractBoxShowsThePosition({"1", "ComboBox1001", "XPEdit1001"});
}

E2E_TEST(PositionsFollowThePanel, LeavingTheKeyboardPanelsContractBoxShowsThePosition) {
    LeavingTheContractBoxShowsThePosition({"0", "ComboBox1", "XPEdit1"});
}

E2E_TEST(PositionsFollowThePanel, LeavingTheQuickPanelsContractBoxShowsThePosition) {
    LeavingTheContractBoxShowsThePosition({"2", "XPComboBoxF1", "XPEditF19"});
}

E2E_TEST(PositionsFollowThePanel, ModifyingAnOrderThatCannotBeCancelledAsksAndGoesOnAfterYes) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    const std::string rb = FirstContract(s, "rb");
    ASSERT_FALSE(rb.empty());
    // A buy of rb the exchange rejected: listed, not working, not cancellable.
    s.EditFile("bin/tradeserver.ini", [&](std::string t) {
        return AddToSection(t, "Account:demo", "Order1=" + rb + ",0,0,1360,2,0,091000,4,4\n");
    });
    UseOrderInterface(s, "1");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        QTreeWidget* orders = panel->ListWidget(TradeList::Orders);
        // The orders page lists every order (the trading page only the cancellable ones), the normal
        // panel beside it.
        Navigate(d, "当日委托");
        ASSERT_TRUE(d.WaitFor("the orders page", [] { return TradePanel().page == 13; }));
        auto rejected = [&](QTreeWidgetItem* it) { return it->text(1).toStdString() == rb; };
        ASSERT_TRUE(d.WaitFor("the rejected order listed", [&] {
            for (int i = 0; i < orders->topLevelItemCount(); ++i)
                if (rejected(orders->topLevelItem(i))) return orders->isVisible();
            return false;
        }));
        auto* modify = Named<QPushButton>(d, "XPButton30");
        ASSERT_TRUE(modify);
        const char* question = "需要修改的委托处于不可撤状态。是否继续修改？  ";
        // 否: nothing is loaded.
        ASSERT_TRUE(ClickRow(d, orders, rejected));
        d.ClickLater(modify);
        EXPECT_EQ(AnswerBox(d, QMessageBox::NoRole), question);
        d.Sleep(300);
        EXPECT_EQ(d.Ui([] { return LastModifiedOrder().LimitPrice; }), 0);
        // 是: the order goes into the normal panel, its price box empty for the new price (the panel shows
        // its price word), the cursor on 买入; the cancel still goes out and the server refuses it.
        ASSERT_TRUE(ClickRow(d, orders, rejected));
        d.ClickLater(modify);
        EXPECT_EQ(AnswerBox(d, QMessageBox::YesRole), question);
        EXPECT_TRUE(d.WaitFor("the order in the panel", [&] {
            const CContractInfo* e = FindContract(rb.c_str());
            return e && TradeView().Text(TradeCtl::ComboBox1001) == rb && IsOrderPanelStock(e->Security) &&
                   LastModifiedOrder().LimitPrice == 1360;
        }));
        EXPECT_NE(d.Ui([] { return TradeView().Text(TradeCtl::XPEdit1002); }), "1360");
        EXPECT_TRUE(d.Ui([&] {
            QWidget* buy = panel->findChild<QWidget*>("XPButton1032");
            return buy && QRect(buy->mapToGlobal(QPoint(0, 0)), buy->size()).contains(QCursor::pos());
        })) << "the cursor is not on 买入";
        const std::string refusal = AnswerBox(d);
        EXPECT_NE(refusal.find("撤单"), std::string::npos) << refusal;
        d.SaveShot(panel, "modify_rejected_order_loaded");
    });
}

E2E_TEST(PositionsFollowThePanel, APositionDoubleClickPointsAtTheChartsClosingPrice) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    s.EditFile("bin/tradeserver.ini",
               [&](std::string t) { return AddToSection(t, "Account:demo", "Position1=" + cu + ",2,2,70000\n"); });
    s.EditFile("cfg/Trading.ini", [](std::string t) {
        return std::regex_replace(t, std::regex("GrapPriceMode=\\d"), "GrapPriceMode=1");
    });
    UseOrderInterface(s, "1");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        ASSERT_EQ(d.Ui([] { return GrapPriceMode; }), 1);
        TRendForm* v = OpenTrendWithQuoteHeader(d, frame, cu);
        ASSERT_TRUE(v);
        ASSERT_TRUE(d.WaitFor("the header's bid 1 shown", [&] { return QuoteCellShown(v, 5); }));
        // The chart becomes the active pane (a single click on its header takes that price).
        d.Click(v->MsgPage, QuoteCellCentre(d, v, 5));
        ASSERT_TRUE(d.WaitFor("the chart is the active pane", [&] { return v->active != 0; }));
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        QTreeWidget* positions = panel->ListWidget(TradeList::Positions);
        ASSERT_TRUE(d.WaitFor("the position listed", [&] { return positions->isVisible() && RowOf(positions, cu); }));
        const QPoint row = d.Ui([&] {
            QTreeWidgetItem* it = RowOf(positions, cu);
            positions->scrollToItem(it);
            const QRect r = positions->visualItemRect(it);
            return QPoint(std::min(r.center().x(), positions->viewport()->width() / 2), r.center().y());
        });
        d.DoubleClick(positions->viewport(), row);
        // The close of the long position is prepared; the cursor waits on the bid, where a click takes it.
        EXPECT_TRUE(d.WaitFor("the close prepared", [&] {
            return TradeView().Text(TradeCtl::ComboBox1001) == cu && !TradeView().Enabled(TradeCtl::XPButton1032) &&
                   TradeView().Enabled(TradeCtl::XPButton1033);
        }));
        EXPECT_TRUE(d.WaitFor("the cursor on the bid 1", [&] {
            const plat::Rect& r = v->headerHitRects[5];
            const QRect cell(v->MsgPage->mapToGlobal(QPoint(r.left, r.top)), QSize(r.right - r.left, r.bottom - r.top));
            return cell.contains(QCursor::pos());
        })) << d.Ui([&] {
            const QPoint c = v->MsgPage->mapFromGlobal(QCursor::pos());
            return std::to_string(c.x()) + "," + std::to_string(c.y());
        });
        d.SaveShot(frame, "position_close_cursor_on_bid");
    });
}

} // namespace
