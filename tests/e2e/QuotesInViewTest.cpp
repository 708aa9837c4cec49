// Every row a quote list shows has its quotes, whatever changed what the list shows: the split between two
// panes dragged, a neighbour closed, a pane maximised and restored, the trading panel docked, floated and
// hidden. After each change the push client asks for exactly the rows in view (a row that left the view is
// no longer asked for) and each row in view shows its price, without a key or a wheel turn on the list.
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"
#include "marketdata/MarketData.h"
#include "marketdata/QuoteColumnId.h"
#include "network/LoginThread.h"
#include "network/TRealDataClnt.h"
#include "platform/Window.h"
#include "quotelist/QuoteColumns.h"
#include "quotelist/Reptform.h"
#include "views/Mvchild.h"
#include "views/Mvcmdbox.h"
#include "views/Mvmain.h"

#include <QApplication>
#include <QTest>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace e2e::trading;

// The quote lists on screen, first to last (UI thread).
std::vector<TReport*> ListsInView(e2e::Driver& d) {
    std::vector<TReport*> out;
    for (TMultiViewChild* p : d.Panes())
        if (auto* r = dynamic_cast<TReport*>(p); r && r->isVisible() && r->currentBlock) out.push_back(r);
    return out;
}

uint32_t Key(const STKPTR& s) {
    return static_cast<uint32_t>(s.market) << 16 | static_cast<uint32_t>(s.index);
}

std::string CodeOf(const STKPTR& s) {
    const STKINFO* info = s.GetInfo();
    return info ? std::string(info->code, strnlen(info->code, sizeof(info->code))) : "?";
}

// What the push client asks for and what the lists show disagree on (UI thread): a row in view that is not
// asked for or shows no price, a row of a list out of view (and in view in no list) that is still asked
// for. Empty when they agree.
std::string Disagreement(e2e::Driver& d) {
    TRealDataClnt* push = PushClient() ? PushClient()->Client() : nullptr;
    const EArray<STKMS>* asked = push ? push->GetSubscription() : nullptr;
    if (!asked) return "no subscription";
    std::set<uint32_t> subscribed, inView, listed;
    for (int i = 0; i < asked->GetCount(); ++i)
        subscribed.insert(static_cast<uint32_t>(asked->GetAt(i).market) << 16 | asked->GetAt(i).index);
    const std::vector<TReport*> lists = ListsInView(d);
    if (lists.empty()) return "no quote list in view";
    std::string out;
    for (TReport* r : lists) {
        const int top = r->DrawGrid1->TopRow(), shown = r->DrawGrid1->VisibleRowCount();
        for (int g = 1; g <= r->rowCount; ++g) {
            const ReportRow& row = r->rows[g - 1];
            const STKPTR s(row.market, row.cls, row.index);
            listed.insert(Key(s));
            if (g < top || g >= top + shown) continue;
            inView.insert(Key(s));
            double last = 0;
            if (!subscribed.count(Key(s)))
                out += CodeOf(s) + " in view is not asked for; ";
            else if (!GetQuoteColumnValue(s, COL_LAST, &last) || last == 0)
                out += CodeOf(s) + " in view shows no price; ";
        }
    }
    // A list may ask for the row just below its last one in view; two below it is out of view for good.
    for (TReport* r : lists) {
        const int below = r->DrawGrid1->TopRow() + r->DrawGrid1->VisibleRowCount() + 1;
        for (int g = below; g <= r->rowCount; ++g) {
            const ReportRow& row = r->rows[g - 1];
            const STKPTR s(row.market, row.cls, row.index);
            if (!inView.count(Key(s)) && subscribed.count(Key(s))) out += CodeOf(s) + " out of view is asked for; ";
        }
    }
    return out;
}

TReport* TheList(e2e::Driver& d) {
    const auto lists = d.Ui([&] { return ListsInView(d); });
    return lists.empty() ? nullptr : lists.front();
}

// The border between the list (the page's first pane) and the pane below it, dragged by dy pixels.
void DragTheSplit(e2e::Driver& d, TMFrame* f, int dy) {
    TMultiViewMain* page = d.Ui([&] { return f->PageContainer; });
    const QPoint from = d.Ui([&] {
        const PaneNode* n = d.Panes().front()->node;
        return QPoint(n->left + n->width / 2, n->top + n->height - 1);
    });
    const QPoint to = from + QPoint(0, dy);
    d.Ui([&] {
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(page, from + QPoint(0, dy / 2));
        QTest::mouseMove(page, to);
        QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, to);
        return 0;
    });
}

// A click on the button of the list's command box that carries the code (maximise or restore).
void ClickCommandBox(e2e::Driver& d, int32_t code) {
    TMultiViewChild* pane = d.Ui([&] { return d.Panes().front(); });
    QWidget* box = d.Ui([&] { return plat::GetWidget(pane->CmdBox()->GetHandle()); });
    ASSERT_NE(box, nullptr);
    const QPoint at = d.Ui([&] {
        TMVCmdBox* b = pane->CmdBox();
        for (int x = 0; x < box->width(); ++x) {
            const int i = b->ButtonAt(x);
            if (i >= 0 && i < b->buttonCount && b->buttons[i] == code) return QPoint(x + 3, box->height() / 2);
        }
        return QPoint(-1, -1);
    });
    ASSERT_GE(at.x(), 0) << "no button " << code << " in the command box";
    d.Click(box, at);
}

void ClickPanelButton(e2e::Driver& d, const char* name) {
    auto* b = Named<QPushButton>(d, name);
    ASSERT_TRUE(b) << name;
    ASSERT_TRUE(d.Ui([&] { return b->isVisible(); })) << name << " is not on screen";
    d.Click(b);
}

struct Change {
    const char* what;
    std::function<void(e2e::Driver&, TMFrame*)> act;
    // The list shows more rows after it than before (else fewer).
    bool grows;
};

} // namespace

E2E_TEST(QuotesInView, EveryChangeOfWhatAListShowsBringsItsQuotes) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 240000});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.WaitFor("the quote list agrees with the subscription", [&] { return Disagreement(d).empty(); }))
            << d.Ui([&] { return Disagreement(d); });
        // The list in the upper half of the page, an empty pane below it.
        ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "横切(&H)"}));
        ASSERT_TRUE(d.WaitFor("two panes", [&] { return d.Panes().size() == 2; }));

        const std::vector<Change> changes = {
            {"the split dragged down", [](e2e::Driver& dr, TMFrame* fr) { DragTheSplit(dr, fr, 160); }, true},
            {"the split dragged up", [](e2e::Driver& dr, TMFrame* fr) { DragTheSplit(dr, fr, -220); }, false},
            {"the list maximised", [](e2e::Driver& dr, TMFrame*) { ClickCommandBox(dr, MVCMD_MAXIMIZE); }, true},
            {"the list restored", [](e2e::Driver& dr, TMFrame*) { ClickCommandBox(dr, MVCMD_RESTORE); }, false},
            {"the pane below closed with Ctrl+F4",
             [](e2e::Driver& dr, TMFrame*) {
                 TMultiViewChild* below = dr.Ui([&] { return dr.Panes().back(); });
                 dr.Click(below, dr.Ui([&] { return QPoint(below->width() / 2, below->height() / 2); }));
                 dr.Key(below, Qt::Key_F4, Qt::ControlModifier);
                 dr.WaitFor("one pane", [&] { return dr.Panes().size() == 1; });
             },
             true},
            {"the trading panel floated (浮动)", [](e2e::Driver& dr, TMFrame*) { ClickPanelButton(dr, "TradeFloat"); },
             true},
            {"the trading panel docked (停靠)", [](e2e::Driver& dr, TMFrame*) { ClickPanelButton(dr, "TradeFloat"); },
             false},
            {"the trading panel hidden (隐藏)", [](e2e::Driver& dr, TMFrame*) { ClickPanelButton(dr, "TradeHide"); },
             true},
            {"the trading panel shown again (F12)",
             [](e2e::Driver& dr, TMFrame* fr) {
                 QWidget* to = dr.Ui([&] {
                     QWidget* w = QApplication::focusWidget();
                     return w && w->window() == fr ? w : static_cast<QWidget*>(fr);
                 });
                 dr.Key(to, Qt::Key_F12);
             },
             false},
        };
        for (const Change& c : changes) {
            SCOPED_TRACE(c.what);
            TReport* list = TheList(d);
            ASSERT_NE(list, nullptr);
            const int before = d.Ui([&] { return list->DrawGrid1->VisibleRowCount(); });
            c.act(d, f);
            if (::testing::Test::HasFatalFailure()) return;
            list = TheList(d);
            ASSERT_NE(list, nullptr);
            ASSERT_TRUE(d.WaitFor(std::string(c.what) + ": the rows in view change", [&] {
                const int now = list->DrawGrid1->VisibleRowCount();
                return c.grows ? now > before : now < before;
            }));
            // The frame gathers the subscription once the change has settled (a third of a second); a list
            // left alone is asked for again by no timer within this wait.
            std::string why;
            EXPECT_TRUE(d.WaitFor(
                std::string(c.what) + ": the quotes of the rows in view",
                [&] {
                    why = Disagreement(d);
                    return why.empty();
                },
                10000))
                << why;
        }
        d.SaveShot(f, "quotes_in_view");
    });
}
