// End-to-end: the composite ranking opened by its hot key through the keyboard search, filled by the
// information server's ranking files one kind after another and asked again on the frame's sort tick;
// the arrow keys move across the boxes, Enter opens the chart of the row and Esc comes back.
#include "E2eHarness.h"
#include "mainframe/Mainform.h"
#include "marketdata/BlockGroup.h"
#include "quotelist/Integsort.h"
#include "quotelist/Reptform.h"
#include "quotelist/Smtkb.h"
#include "views/Mvmain.h"

#include <string>
#include <vector>

namespace {

TReport* AnyList(e2e::Driver& d) {
    for (TMultiViewChild* p : d.Panes())
        if (auto* r = dynamic_cast<TReport*>(p); r && r->isVisible() && r->rowCount > 0) return r;
    return nullptr;
}

TInteSort* Ranking(e2e::Driver& d) {
    for (TMultiViewChild* p : d.Panes())
        if (auto* r = dynamic_cast<TInteSort*>(p); r && r->ready && r->isVisible()) return r;
    return nullptr;
}

// Every box holds a ranked row with a name, and the prices come from the live quotes.
bool AllBoxesFilled(TInteSort* v, std::string* why) {
    for (int i = 0; i < kRankingBoxCount; ++i) {
        const auto& items = v->boxes[static_cast<size_t>(i)]->items;
        if (items.empty()) {
            *why = "box " + std::to_string(i) + " is empty";
            return false;
        }
        if (items.front().price <= 0) {
            *why = "box " + std::to_string(i) + " shows no price";
            return false;
        }
    }
    return true;
}

// 81 Enter over a quote list: the Shanghai A-share ranking; null when it does not come.
TInteSort* OpenShanghaiRanking(e2e::Driver& d) {
    TReport* list = nullptr;
    if (!d.WaitFor("a quote list", [&] { return (list = AnyList(d)) != nullptr; })) return nullptr;
    d.Click(list->DrawGrid1, d.Ui([&] { return QPoint(30, list->DrawGrid1->RowTop(1) + 4); }));
    d.TypeLater(list->DrawGrid1, QStringLiteral("8"));
    TSmartKB* kb = nullptr;
    if (!d.WaitFor("the keyboard search", [&] {
            kb = KeyboardSearchPopup();
            return kb && kb->isVisible();
        }))
        return nullptr;
    d.Type(kb->Edit1, QStringLiteral("1"));
    if (!d.WaitFor("the ranking's hot key listed first", [&] {
            return !kb->found.entries.empty() && kb->found.entries.front().kind == SMART_HOTKEY;
        }))
        return nullptr;
    d.Key(kb->Edit1, Qt::Key_Return);
    TInteSort* v = nullptr;
    d.WaitFor("the ranking pane", [&] { return (v = Ranking(d)) != nullptr; });
    return v;
}

} // namespace

E2E_TEST(RankingE2e, HotKeyOpensTheLiveRankingWhoseRowsOpenCharts) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    // The rankings are asked for again every two ticks of the frame's timer.
    s.EditFile("cfg/Setting.ini", [](std::string t) {
        const size_t at = t.find("[Parameter]");
        return at == std::string::npos ? t + "\r\n[Parameter]\r\nSortTime=2\r\n"
                                       : t.insert(t.find('\n', at) + 1, "SortTime=2\r\n");
    });
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("a quote list", [&] { return (list = AnyList(d)) != nullptr; }));
        d.Click(list->DrawGrid1, d.Ui([&] { return QPoint(30, list->DrawGrid1->RowTop(1) + 4); }));

        // 81 Enter: the Shanghai A-share ranking.
        d.TypeLater(list->DrawGrid1, QStringLiteral("8"));
        TSmartKB* kb = nullptr;
        ASSERT_TRUE(d.WaitFor("the keyboard search", [&] {
            kb = KeyboardSearchPopup();
            return kb && kb->isVisible();
        }));
        d.Type(kb->Edit1, QStringLiteral("1"));
        ASSERT_TRUE(d.WaitFor("the ranking's hot key listed first", [&] {
            return !kb->found.entries.empty() && kb->found.entries.front().kind == SMART_HOTKEY;
        }));
        d.Key(kb->Edit1, Qt::Key_Return);
        TInteSort* v = nullptr;
        ASSERT_TRUE(d.WaitFor("the ranking pane", [&] { return (v = Ranking(d)) != nullptr; }));
        const int block = d.Ui([] { return TBlockGroup::GetClassBlockId(1000, "SHSE2"); });
        ASSERT_GE(block, 0);
        EXPECT_EQ(d.Ui([&] { return v->RankedBlock(); }), block);
        const int members = d.Ui([&] { return v->memberCount; });
        ASSERT_GT(members, 1);

        std::string why;
        ASSERT_TRUE(d.WaitFor("all nine rankings from the server", [&] { return AllBoxesFilled(v, &why); }))
            << why;
        EXPECT_EQ(d.Ui([&] { return static_cast<int>(v->boxes[0]->items.size()); }), members)
            << "a block smaller than a box lists every member";
        // Risers first in box 0, fallers first in box 3.
        EXPECT_TRUE(d.Ui([&] {
            const auto &up = v->boxes[0]->items, &down = v->boxes[3]->items;
            return up.front().value >= up.back().value && down.front().value <= down.back().value;
        }));
        d.SaveShot(v, "ranking");

        // The frame's sort tick asks again, and the answers come in again.
        const int sent = d.Ui([&] { return v->requestsSent; });
        ASSERT_TRUE(d.WaitFor("the rankings asked for again", [&] { return v->requestsSent > sent; }));
        d.Ui([&] {
            for (auto& b : v->boxes)
                b->items.clear();
            return 0;
        });
        EXPECT_TRUE(d.WaitFor("the rankings refilled", [&] { return AllBoxesFilled(v, &why); })) << why;

        // Keys: down one row, right to the next box on that row.
        d.Click(v->boxes[0]->Widget(), d.Ui([&] { return QPoint(10, v->shared.rowHeight * 2 + 4); }));
        EXPECT_EQ(d.Ui([&] { return v->boxes[0]->selected; }), 1);
        d.Key(v, Qt::Key_Right);
        EXPECT_EQ(d.Ui([&] { return v->currentBox; }), 1);
        EXPECT_EQ(d.Ui([&] { return v->boxes[1]->selected; }), 1);
        d.Key(v, Qt::Key_Up);
        EXPECT_EQ(d.Ui([&] { return v->boxes[1]->selected; }), 0);
        STKPTR chosen;
        ASSERT_TRUE(d.Ui([&] { return v->SelectedStock(&chosen); }));

        // Enter: the chart of the row in the pane; Esc: back to the ranking of the same block.
        d.Key(v, Qt::Key_Return);
        TMultiViewChild* chart = nullptr;
        ASSERT_TRUE(d.WaitFor("the chart of the row", [&] {
            for (TMultiViewChild* p : d.Panes())
                if ((p->attr.viewType == VIEW_TYPE_TECH || p->attr.viewType == VIEW_TYPE_TREND) && p->ready &&
                    p->attr.stock.GetKey() == chosen.GetKey())
                    return (chart = p) != nullptr;
            return false;
        }));
        d.SaveShot(f, "ranking_chart");
        d.Key(chart, Qt::Key_Escape);
        ASSERT_TRUE(d.WaitFor("the ranking again", [&] {
            TInteSort* back = Ranking(d);
            return back && back->RankedBlock() == block;
        }));
    });
}

// A server whose ranking replies leave off the block's last three members: the members it sent are ranked
// and the three follow them in every box, without a value in today's boxes ("---").
E2E_TEST(RankingE2e, AShortReplyRanksTheMembersItHoldsAndListsTheOthersLast) {
    constexpr int kLeftOff = 3;
    e2e::Session s({.chinaTime = 101500});
    s.EditFile("bin/infoserver.ini", [](std::string t) {
        const size_t at = t.find("[Data]");
        return t.insert(t.find('\n', at) + 1, "BlockSortShort=" + std::to_string(kLeftOff) + "\r\n");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ASSERT_NE(d.WaitForFrame(), nullptr);
        TInteSort* v = OpenShanghaiRanking(d);
        ASSERT_NE(v, nullptr);
        const int members = d.Ui([&] { return v->memberCount; });
        ASSERT_GT(members, kLeftOff + 1);
        ASSERT_LE(members, d.Ui([&] { return v->shared.rowsPerBox; })) << "every member has a row";
        // The block's last members, in member order.
        const std::vector<uint32_t> tail = d.Ui([&] {
            std::vector<uint32_t> keys;
            const BLOCKINFO* b = TBlockGroup::FindBlock(v->RankedBlock());
            for (int i = b->Count() - kLeftOff; i < b->Count(); ++i)
                keys.push_back(STKPTR(b->members[i].market, b->members[i].cls, b->members[i].index).GetKey());
            return keys;
        });
        std::string why;
        ASSERT_TRUE(d.WaitFor("all nine rankings from the server", [&] { return AllBoxesFilled(v, &why); }))
            << why;
        // The tail of every box, and the values the members without a record show there.
        for (int box = 0; box < kRankingBoxCount; ++box) {
            SCOPED_TRACE("box " + std::to_string(box));
            const auto items = d.Ui([&] { return v->boxes[static_cast<size_t>(box)]->items; });
            ASSERT_EQ(static_cast<int>(items.size()), members);
            std::vector<uint32_t> last;
            for (int i = members - kLeftOff; i < members; ++i)
                last.push_back(items[static_cast<size_t>(i)].stock.GetKey());
            EXPECT_EQ(last, tail);
            const int kind = kRankingBoxes[box].kind;
            const double none = kind == RANK_CHANGE ? (box == 0 ? -1e15 : 1e15) : RankingElseValue(kind);
            EXPECT_EQ(items.back().value, none);
        }
        EXPECT_EQ(d.Ui([&] { return RankingValueText(0, v->boxes[0]->items.back().value); }), "---");
        d.SaveShot(v, "ranking_short_reply");
    });
}
