// End-to-end: a contract dragged with the mouse out of the futures list into a user block shown in a
// second pane (the block file takes it), and into a chart pane (the chart shows it). The drags are
// made of the pointer's own events: press, moves with the button held, release.
#include "E2eHarness.h"
#include "mainframe/Mainform.h"
#include "marketdata/BlockGroup.h"
#include "quotelist/Reptform.h"
#include "quotelist/Smtkb.h"
#include "views/Mvmain.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <string>

namespace {

TReport* ListShowing(e2e::Driver& d, const std::function<bool(const BLOCKINFO&)>& match) {
    for (TMultiViewChild* p : d.Panes()) {
        auto* r = dynamic_cast<TReport*>(p);
        if (r && r->isVisible() && r->ready && r->currentBlock && match(*r->currentBlock)) return r;
    }
    return nullptr;
}

bool IsFutures(const BLOCKINFO& b) {
    return b.market >= 0 && b.market < GetMarketCount() &&
           MarketTable.markets[b.market]->info.marketType == MARKET_TYPE_FUTURES && b.Count() >= 3;
}

std::string CodeOf(const STKPTR& s) {
    const STKINFO* info = s.GetInfo();
    return info ? std::string(info->code, strnlen(info->code, sizeof info->code)) : std::string();
}

// The pointer pressed on a row of the list, moved with the button held and let go over target at. The
// events are queued: the drag runs its own loop until the release.
void DragRow(e2e::Driver& d, TReport* from, int gridRow, QWidget* target, QPoint at) {
    d.Ui([&] {
        QWidget* grid = from->DrawGrid1;
        const QPoint start(30, from->DrawGrid1->RowTop(gridRow) + 4);
        auto post = [](QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons held) {
            QCoreApplication::postEvent(
                w, new QMouseEvent(type, p, w->mapToGlobal(p), Qt::LeftButton, held, Qt::NoModifier));
        };
        post(grid, QEvent::MouseButtonPress, start, Qt::LeftButton);
        post(grid, QEvent::MouseMove, start + QPoint(4, 0), Qt::LeftButton);
        post(target, QEvent::MouseMove, at, Qt::LeftButton);
        post(target, QEvent::MouseMove, at + QPoint(1, 1), Qt::LeftButton);
        post(target, QEvent::MouseButtonRelease, at + QPoint(1, 1), Qt::NoButton);
        return 0;
    });
}

// Types a hot key's text over a widget and takes the hot key the keyboard search lists first.
void RunHotKey(e2e::Driver& d, QWidget* over, const QString& text) {
    d.TypeLater(over, text.left(1));
    TSmartKB* kb = nullptr;
    ASSERT_TRUE(
        d.WaitFor("the keyboard search", [&] { return (kb = KeyboardSearchPopup()) && kb->isVisible(); }));
    d.Type(kb->Edit1, text.mid(1));
    ASSERT_TRUE(d.WaitFor("the hot key listed first", [&] {
        return !kb->found.entries.empty() && kb->found.entries.front().kind == SMART_HOTKEY;
    }));
    d.Key(kb->Edit1, Qt::Key_Return);
}

} // namespace

E2E_TEST(DragDropE2e, AContractDraggedIntoAUserBlockAndIntoAChart) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TReport* futures = nullptr;
        ASSERT_TRUE(
            d.WaitFor("the futures list", [&] { return (futures = ListShowing(d, IsFutures)) != nullptr; }));
        d.Click(futures->DrawGrid1, d.Ui([&] { return QPoint(30, futures->DrawGrid1->RowTop(1) + 4); }));

        // A second pane beside it, made a quote list showing the user's own block (自选品种).
        const size_t panes = d.Ui([&] { return d.Panes().size(); });
        ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "竖切(&V)"}));
        TMultiViewChild* fresh = nullptr;
        ASSERT_TRUE(d.WaitFor("a new empty pane", [&] {
            for (TMultiViewChild* p : d.Panes())
                if (p->attr.viewType == VIEW_TYPE_NONE && p->isVisible()) fresh = p;
            return d.Panes().size() > panes && fresh;
        }));
        d.Click(fresh, QPoint(fresh->width() / 2, fresh->height() / 2));
        ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "报价画面(&P)"}));
        TReport* second = nullptr;
        ASSERT_TRUE(d.WaitFor("the second quote list", [&] {
            for (TMultiViewChild* p : d.Panes())
                if (auto* r = dynamic_cast<TReport*>(p); r && r != futures && r->ready && r->isVisible())
                    second = r;
            return second != nullptr;
        }));
        d.Click(second->DrawGrid1, QPoint(30, 10));
        RunHotKey(d, second->DrawGrid1, QStringLiteral("06"));
        ASSERT_TRUE(d.WaitFor("the user block in the second list", [&] {
            return second->currentBlock && second->currentBlock->kind == BLOCK_USER;
        }));
        const int block = d.Ui([&] { return second->currentBlock->blockId; });
        const int before = d.Ui([&] { return second->currentBlock->Count(); });

        // The futures list's third row dragged into the user block.
        const STKPTR dragged = d.Ui([&] { return RowStock(futures->rows[2]); });
        const std::string code = d.Ui([&] { return CodeOf(dragged); });
        DragRow(d, futures, 3, second->DrawGrid1, QPoint(40, second->DrawGrid1->height() / 2));
        ASSERT_TRUE(d.WaitFor("the contract in the user block", [&] {
            const BLOCKINFO* b = TBlockGroup::FindBlock(block);
            if (!b || b->Count() != before + 1) return false;
            for (int i = 0; i < b->Count(); ++i)
                if (b->members[i].market == dragged.market &&
                    static_cast<uint16_t>(b->members[i].index) == dragged.index)
                    return true;
            return false;
        }));
        EXPECT_NE(s.ReadFile("user/blocks.ini").find(code), std::string::npos)
            << "the block file holds " << code;
        d.SaveShot(f, "drag_into_user_block");

        // Enter on the user block's row: a chart; another contract dragged onto it is shown there.
        d.Click(second->DrawGrid1, d.Ui([&] { return QPoint(30, second->DrawGrid1->RowTop(1) + 4); }));
        d.Key(second->DrawGrid1, Qt::Key_Return);
        TMultiViewChild* chart = nullptr;
        ASSERT_TRUE(d.WaitFor("a chart pane", [&] {
            for (TMultiViewChild* p : d.Panes())
                if ((p->attr.viewType == VIEW_TYPE_TECH || p->attr.viewType == VIEW_TYPE_TREND) && p->ready &&
                    p->isVisible())
                    chart = p;
            return chart != nullptr;
        }));
        const STKPTR other = d.Ui([&] { return RowStock(futures->rows[1]); });
        ASSERT_NE(other.GetKey(), d.Ui([&] { return chart->attr.stock.GetKey(); }));
        DragRow(d, futures, 2, chart, QPoint(chart->width() / 2, chart->height() / 2));
        ASSERT_TRUE(d.WaitFor("the chart of the dropped contract", [&] {
            for (TMultiViewChild* p : d.Panes())
                if ((p->attr.viewType == VIEW_TYPE_TECH || p->attr.viewType == VIEW_TYPE_TREND) && p->ready &&
                    p->attr.stock.GetKey() == other.GetKey())
                    return true;
            return false;
        }));
        d.SaveShot(f, "drag_into_chart");
    });
}
