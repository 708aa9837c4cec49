// Order prices the program works out, as a user meets them against the local trading server: the quick
// actions' price offset (参数设置 → 快捷操作 → 调整) set so large that the opponent price minus it falls to
// exactly 0, or far below 0, closes the positions at the day's limit-down, never at the market and never
// at a price no exchange takes; the condition-order dialog refuses an order price of 0 or below that Enter
// (its default button) would otherwise store.
#include "E2eHarness.h"
#include "TradeServerProbe.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeSettings.h"
#include "trading/orders/ConditionOrderDialog.h"
#include "trading/orders/ConditionOrders.h"
#include "trading/orders/OptionDlg.h"
#include "trading/orders/OrderTasks.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTreeWidget>

#include <cmath>
#include <string>

namespace {

using namespace e2e::trading;

// All four members stay 0 for a contract that isn't found and for a price the quote doesn't carry
// yet, so callers test for > 0 before they rely on one.
struct Limits {
    double bid = 0, up = 0, down = 0, tick = 0;
};

// The contract's bid and limits in the program's market store, and its tick.
Limits QuoteLimits(e2e::Driver& d, const std::string& contract) {
    return d.Ui([&] {
        Limits l;
        const CContractInfo* e = FindContract(contract.c_str());
        // Returning zeros instead of failing lets a caller poll this inside WaitFor until the
        // contract and its quote turn up.
        if (!e || !e->Security.IsValid()) return l;
        const STKQUOTE* q = e->Security.GetQuote();
        // Quote prices are whole numbers scaled by the divisor: with a divisor of 100, 2000000
        // reads as 20000. A divisor of 0 counts as 1, which avoids a division by zero.
        const double div = e->Security.GetInfo()->divisor ? e->Security.GetInfo()->divisor : 1;
        // The marker 0x80000000 has to become 0 here; divided like a price it would come out huge
        // and positive and pass the > 0 checks.
        auto v = [&](uint32_t x) { return x == 0x80000000u ? 0.0 : x / div; };
        l.bid = v(q->bid[0].price);
        l.up = v(q->limitUp);
        l.down = v(q->limitDown);
        l.tick = e->PriceTick;
        return l;
    });
}

// 参数设置 → 快捷操作: 调整 ticked and the number typed over; OK.
void SetQuickOffset(e2e::Driver& d, const std::string& typed) {
    // Returns void because the ASSERT macros leave the function with a bare return. A failed one
    // ends only this helper, so the callers check TradeSettings.PriceOffset themselves afterwards.
    auto* nav = Named<QTreeWidget>(d, "XPTreeView1");
    d.ClickLater(nav->viewport(), NavItemRect(d, nav, "参数设置").center());
    TOptionDlg* dlg = nullptr;
    ASSERT_TRUE(d.WaitFor("the parameters dialog", [&] { return (dlg = d.Find<TOptionDlg>()) != nullptr; }));
    auto* tabs = d.Ui([&] { return dlg->findChild<QTabBar*>("XPTabControl1"); });
    // The tab is looked up by its caption, so a change in tab order does no harm. With no such tab
    // the point (-1, -1) lies outside the bar.
    const QPoint tab = d.Ui([&] {
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == QString::fromUtf8("快捷操作")) return tabs->tabRect(i).center();
        return QPoint(-1, -1);
    });
    d.Click(tabs, tab);
    auto* box = d.Ui([&] { return dlg->findChild<QCheckBox*>("XPCheckBox1"); });
    ASSERT_TRUE(box);
    // A click toggles the box, so it is clicked only when unticked; a second call in the same
    // session finds it ticked already.
    if (!d.Ui([&] { return box->isChecked(); })) d.Click(box);
    auto* edit = d.Ui([&] { return dlg->findChild<QWidget*>("XPEdit6"); });
    ASSERT_TRUE(edit && d.Ui([&] { return edit->isVisible() && edit->isEnabled(); }));
    d.Click(edit);
    // The old number is selected and deleted first, or the typed digits would be added to it.
    d.Key(edit, Qt::Key_A, Qt::ControlModifier);
    d.Key(edit, Qt::Key_Backspace);
    d.Type(edit, QString::fromStdString(typed));
    d.Click(d.Ui([&] { return dlg->findChild<QPushButton*>("XPButton1"); }));
    ASSERT_TRUE(d.WaitFor("the dialog closed", [&] { return d.Find<TOptionDlg>() == nullptr; }));
}

// The server's orders of the contract on the given side.
std::vector<CXemoOrderField> ServerOrders(e2e::TradeServerProbe& probe, const std::string& contract, char dir) {
    std::vector<CXemoOrderField> out;
    for (const CXemoOrderField& o : probe.Orders())
        if (contract == o.Contract && o.Direction == dir) out.push_back(o);
    return out;
}

// Adds up every matching row, so a holding split over several rows counts in full, and a contract
// with no rows gives 0, the value the tests wait for after a close.
int ServerHolding(e2e::TradeServerProbe& probe, const std::string& contract, char direction) {
    int n = 0;
    for (const CXemoPositionField& p : probe.Positions())
        if (contract == p.Contract && p.Direction == direction) n += p.Quantity;
    return n;
}

// The lambda copies the contract but only the pointer for the side, so pass a string literal or
// text that outlives the predicate.
auto RowOf(const std::string& contract, const char* side) {
    return [=](QTreeWidgetItem* it) {
        return it->text(0).toStdString() == contract && it->text(1).contains(QString::fromUtf8(side));
    };
}

} // namespace

E2E_TEST(OrderPriceLimits, AnOffsetPastZeroClosesAtTheLimitDownNeverAtTheMarket) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 240000});
    const std::string cu = FirstContract(s, "cu"), al = FirstContract(s, "al");
    ASSERT_FALSE(cu.empty());
    ASSERT_FALSE(al.empty());
    s.WriteFile("bin/pricepath.txt", "# steps come later\n");
    FollowThePricePath(s);
    // The holdings must be in the ini before StartServers. They are five lots of cu and one of al
    // on side '2', which the later checks expect to drop to 0 through orders of direction '1'.
    s.EditFile("bin/tradeserver.ini", [&](std::string t) {
        return AddToSection(t, "Account:demo", "Position1=" + cu + ",2,5,70000\nPosition2=" + al + ",2,1,20000\n");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        e2e::TradeServerProbe probe;
        ASSERT_TRUE(probe.Login(s.Trade().Port(), "demo", "demo123"));
        Navigate(d, "持仓");
        ASSERT_TRUE(d.WaitFor("the positions page", [] { return TradePanel().page == 15; }));
        ASSERT_TRUE(d.WaitFor(
            "the quotes with their limits",
            [&] {
                for (const std::string& c : {cu, al}) {
                    const Limits l = QuoteLimits(d, c);
                    if (!(l.bid > 0 && l.up > 0 && l.down > 0 && l.tick > 0)) return false;
                }
                return true;
            },
            60000));
        // al held at a price on its grid: the bid stays where the offset is read from.
        const Limits start = QuoteLimits(d, al);
        // Rounds to the nearest whole tick: with a tick of 5, a bid of 20003 is 4000.6 ticks,
        // which becomes 4001 and holds at 20005.
        const double hold = std::round(start.bid / start.tick) * start.tick;
        HoldPrice(s, al, hold);
        ASSERT_TRUE(d.WaitFor(
            "al held", [&] { return std::fabs(LastPrice(d, al) - hold) < 1e-6; }, 60000));
        Limits l = QuoteLimits(d, al);
        // Settled means two looks in a row show the same bid. Each look overwrites l, so the tick
        // count and the expected limit-down below both come from the last reading.
        ASSERT_TRUE(d.WaitFor("al's bid settled", [&] {
            const Limits now = QuoteLimits(d, al);
            const bool same = now.bid == l.bid;
            l = now;
            return same && l.bid > 0;
        }));
        // 调整 as many ticks as the bid is: the opponent price minus the offset is exactly 0.
        const int ticks = static_cast<int>(std::lround(l.bid / l.tick));
        SetQuickOffset(d, std::to_string(ticks));
        // Guards the premise: an offset cut down to the 32767 cap seen further on would no longer
        // bring the price to exactly 0.
        ASSERT_EQ(d.Ui([] { return TradeSettings.PriceOffset; }), ticks);
        QTreeWidget* positions = d.Ui([] { return GetTradePanelForm()->ListWidget(TradeList::Positions); });
        Navigate(d, "持仓");
        ASSERT_TRUE(ClickRow(d, positions, RowOf(al, "买")));
        d.Click(Named<QPushButton>(d, "XPButton22")); // 快捷转让
        ASSERT_TRUE(d.WaitFor(
            "al's close reaches the server", [&] { return !ServerOrders(probe, al, '1').empty(); }, 60000))
            << d.Ui([] { return OrderTaskProgress(); });
        {
            const CXemoOrderField o = ServerOrders(probe, al, '1')[0];
            EXPECT_EQ(o.PriceType, PriceTypeCode::Limit) << "the close went out at the market";
            EXPECT_NEAR(o.LimitPrice, l.down, 1e-6);
        }
        EXPECT_TRUE(d.WaitFor(
            "al closed on the server", [&] { return ServerHolding(probe, al, '2') == 0; }, 60000));
        // The user must be told as well: the progress text has to say the close went at the
        // limit-down price.
        EXPECT_NE(d.Ui([] { return OrderTaskProgress(); }).find("以跌停价"), std::string::npos)
            << d.Ui([] { return OrderTaskProgress(); });

        // 调整 40000 (kept at 32767): 全部转让 closes the five cu lots at the limit-down, not at a price
        // below 0.
        SetQuickOffset(d, "40000");
        // Even capped, the offset goes far past zero: at a tick of 10 it is 327670, and a bid of
        // 70000 less that is -257670.
        ASSERT_EQ(d.Ui([] { return TradeSettings.PriceOffset; }), 32767);
        Navigate(d, "持仓");
        const Limits c = QuoteLimits(d, cu);
        // ClickLater leaves the script free to answer the confirmation box that this click brings
        // up.
        d.ClickLater(Named<QPushButton>(d, "XPButton60")); // 全部转让
        EXPECT_NE(AnswerBox(d).find("对所有持仓执行转让操作"), std::string::npos);
        ASSERT_TRUE(d.WaitFor(
            "cu's close reaches the server", [&] { return !ServerOrders(probe, cu, '1').empty(); }, 60000))
            << d.Ui([] { return OrderTaskProgress(); });
        const CXemoOrderField o = ServerOrders(probe, cu, '1')[0];
        EXPECT_EQ(o.PriceType, PriceTypeCode::Limit);
        EXPECT_NEAR(o.LimitPrice, c.down, 1e-6);
        // The first order must carry the whole holding, not one lot of it.
        EXPECT_EQ(o.Volume, 5);
        EXPECT_TRUE(d.WaitFor(
            "cu closed on the server", [&] { return ServerHolding(probe, cu, '2') == 0; }, 60000));
        d.SaveShot(GetTradePanelForm(), "order_price_limits_close_all");
    });
}

E2E_TEST(OrderPriceLimits, TheConditionDialogRefusesAnOrderPriceOfZeroOrBelowOnEnter) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    const std::string al = FirstContract(s, "al");
    ASSERT_FALSE(al.empty());
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInTo(d, false));
        FillPanel(d, al, "20000");
        d.ClickLater(Named<QPushButton>(d, "XPButton128"));
        ASSERT_TRUE(d.WaitFor("the condition-order dialog", [] { return OpenConditionDialog() != nullptr; }));
        TSetConditionOrderDlg* dlg = d.Ui([] { return OpenConditionDialog(); });
        if (!d.Ui([&] { return dlg->Advanced(); }))
            d.Click(d.Ui([&] { return dlg->findChild<QPushButton*>("XPButton3"); }));
        auto* byHand = d.Ui([&] { return dlg->findChild<QRadioButton*>("XPRadioButton9"); });
        // Clicks near the left edge, on the round indicator, because a radio button wider than its
        // caption ignores clicks in the empty space to the right.
        d.Click(byHand, QPoint(7, d.Ui([&] { return byHand->height() / 2; })));
        ASSERT_TRUE(d.WaitFor("sent by hand chosen", [&] { return byHand->isChecked(); }));
        auto* volume = d.Ui([&] { return dlg->findChild<QLineEdit*>("XPEdit3"); });
        Edit(d, volume, "9999");
        auto* price = d.Ui([&] { return dlg->findChild<QLineEdit*>("XPPriceEdit1"); });
        // 0 is the boundary itself and -100 lies clearly below it.
        for (const char* typed : {"0", "-100"}) {
            SCOPED_TRACE(typed);
            Edit(d, price, typed);
            // Makes sure the field took the text, minus sign included, so that the refusal is
            // about this very value.
            ASSERT_EQ(d.Ui([&] { return price->text().toStdString(); }), typed);
            d.KeyLater(price, Qt::Key_Return);
            EXPECT_NE(AnswerBox(d).find("“下单价格”不是有效的价格。"), std::string::npos);
            EXPECT_TRUE(d.Ui([] { return OpenConditionDialog() != nullptr; })) << "the dialog stays open";
            // The message alone would not prove that nothing was stored behind it.
            EXPECT_EQ(d.Ui([] { return ConditionOrders().GetCount(); }), 0);
            // The refusal keeps what was typed: the quantity and the refused price, to be corrected.
            EXPECT_EQ(d.Ui([&] { return volume->text().toStdString(); }), "9999");
            EXPECT_EQ(d.Ui([&] { return price->text().toStdString(); }), typed);
        }
        // A price above 0 is stored as typed, with the quantity typed.
        Edit(d, price, "20000");
        d.KeyLater(price, Qt::Key_Return);
        // A count of exactly 1 also shows that neither refused attempt left an order behind.
        ASSERT_TRUE(d.WaitFor("the order stored", [] {
            return OpenConditionDialog() == nullptr && ConditionOrders().GetCount() == 1;
        }));
        const ConditionOrder o = d.Ui([] { return ConditionOrders().GetData()[0]; });
        EXPECT_EQ(o.PriceKind, PRICE_FIXED);
        EXPECT_DOUBLE_EQ(o.FixedPrice, 20000);
        EXPECT_EQ(o.Volume, 9999);
    });
}
