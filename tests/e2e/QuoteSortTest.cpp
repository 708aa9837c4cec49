// Sorting a live market tab as a user does: a double click on a column's title orders the rows the list
// shows by that column, a second one turns the order round, and the title's arrow tells the order shown.
#include "E2eHarness.h"

#include "mainframe/Mainform.h"
#include "marketdata/MarketData.h"
#include "marketdata/QuoteColumnId.h"
#include "marketdata/StockLookup.h"
#include "network/LoginThread.h"
#include "quotelist/QuoteColumns.h"
#include "quotelist/Reptform.h"

#include <string>
#include <vector>

namespace {

// Between the sessions the day's last quotes stand still, so an order once shown stays right.
constexpr int kBetweenSessions = 170500;

// One row shown: its code and, for a figure column, its value (none: the cell shows no figure).
struct ShownRow {
    std::string code;
    bool has = false;
    double value = 0;
};

std::vector<ShownRow> RowsShown(TReport* r, int columnId) {
    std::vector<ShownRow> out;
    const int top = r->DrawGrid1->TopRow();
    for (int g = top; g < top + r->DrawGrid1->VisibleRowCount() && g - 1 < r->rowCount; ++g) {
        const ReportRow& row = r->rows[g - 1];
        const STKPTR s(row.market, row.cls, row.index);
        const STKINFO* info = s.GetInfo();
        ShownRow shown;
        shown.code = info ? info->code : "?";
        if (columnId != COL_CODE) shown.has = GetQuoteColumnValue(s, columnId, &shown.value);
        out.push_back(shown);
    }
    return out;
}

// Whether the rows stand in the order, rows without a figure last; what breaks it else.
std::string OrderBreak(const std::vector<ShownRow>& rows, int columnId, bool descending) {
    for (size_t i = 1; i < rows.size(); ++i) {
        const ShownRow &a = rows[i - 1], &b = rows[i];
        bool wrong;
        if (columnId == COL_CODE)
            wrong = descending ? a.code < b.code : a.code > b.code;
        else if (!a.has || !b.has)
            wrong = !a.has && b.has;
        else
            wrong = descending ? a.value < b.value : a.value > b.value;
        if (wrong)
            return a.code + " (" + std::to_string(a.value) + ") above " + b.code + " (" +
                   std::to_string(b.value) + ")";
    }
    return {};
}

TReport* FuturesList(e2e::Driver& d) {
    for (TMultiViewChild* p : d.Panes()) {
        auto* r = dynamic_cast<TReport*>(p);
        if (r && r->isVisible() && r->currentBlock && r->currentBlock->market < GetMarketCount() &&
            MarketTable.markets[r->currentBlock->market]->info.marketType == MARKET_TYPE_FUTURES)
            return r;
    }
    return nullptr;
}

// Logs in and waits for a futures list whose first rows show the column's figures; null (and a failure)
// when none comes.
TReport* LogInToAFuturesListShowing(e2e::Driver& d, int columnId) {
    d.Login("demo", "demo123");
    if (!d.WaitForFrame()) return nullptr;
    TReport* list = nullptr;
    const bool shown = d.WaitFor("a futures list with figures in its rows", [&] {
        list = FuturesList(d);
        if (!list) return false;
        auto rows = RowsShown(list, columnId);
        return rows.size() > 3 && rows[0].has && rows[1].has;
    });
    return shown ? list : nullptr;
}

// The middle of the column's title cell as the list shows it now; (-1, -1) when the column is not shown.
QPoint TitleCell(e2e::Driver& d, TReport* list, int columnId) {
    return d.Ui([&] {
        for (int c = 0; c < static_cast<int>(list->attr.columnCount); ++c)
            if (list->attr.columnIds[c] == columnId) {
                const plat::Rect r = list->DrawGrid1->CellRect(c, 0);
                if (r.right > r.left) return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            }
        return QPoint(-1, -1);
    });
}

E2E_TEST(QuoteSort, TitleDoubleClicksOrderTheRowsShownAsTheArrowTells) {
    e2e::Session s({.chinaTime = kBetweenSessions});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TReport* list = LogInToAFuturesListShowing(d, COL_LAST);
        ASSERT_NE(list, nullptr);
        for (int columnId : {COL_LAST, COL_CHANGE_PCT, COL_CODE}) {
            const std::string name = "column " + std::to_string(columnId);
            // The title's cell, as the list shows it now.
            const QPoint at = TitleCell(d, list, columnId);
            ASSERT_GE(at.x(), 0) << name << " is not shown";
            // Two double clicks: one order, then the other, each as the arrow tells.
            bool first = false;
            for (int turn = 0; turn < 2; ++turn) {
                d.DoubleClick(list->DrawGrid1, at);
                bool descending = false;
                std::string why;
                EXPECT_TRUE(d.WaitFor(name + " sorted, double click " + std::to_string(turn + 1), [&] {
                    if (list->attr.sortColumn != columnId) return false;
                    descending = list->TitleShowsDescending();
                    const std::vector<ShownRow> rows = RowsShown(list, columnId);
                    // The rows a sort brings into view get their quotes a moment later.
                    if (columnId != COL_CODE)
                        for (const ShownRow& row : rows)
                            if (!row.has) {
                                why = row.code + " shows no figure yet";
                                return false;
                            }
                    why = OrderBreak(rows, columnId, descending);
                    return why.empty() && (turn == 0 || descending != first);
                })) << why;
                if (turn == 0) first = descending;
                d.SaveShot(list->DrawGrid1,
                           "sort_" + std::to_string(columnId) + (descending ? "_down" : "_up"));
            }
        }
    });
}


// The quote links drop and come back (the push server restarts): a list sorted by 涨幅 asks for its order
// again and still stands in it.
E2E_TEST(QuoteSort, AListSortedByAFigureSortsAgainWhenTheQuoteLinksComeBack) {
    e2e::Session s({.chinaTime = kBetweenSessions});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TReport* list = LogInToAFuturesListShowing(d, COL_CHANGE_PCT);
        ASSERT_NE(list, nullptr);
        const QPoint at = TitleCell(d, list, COL_CHANGE_PCT);
        ASSERT_GE(at.x(), 0) << "涨幅 is not shown";
        d.DoubleClick(list->DrawGrid1, at);
        ASSERT_TRUE(d.WaitFor("the list sorted by 涨幅", [&] { return list->attr.sortColumn == COL_CHANGE_PCT; }));
        const int32_t before = d.Ui([&] { return list->requestCounter; });

        s.Push().Stop();
        ASSERT_TRUE(d.WaitFor("the program to notice the lost push link", [&] { return !LinksUp(); }));
        d.Sleep(1000);
        ASSERT_TRUE(s.Push().Start());
        ASSERT_TRUE(d.WaitFor("the links up again", [&] { return LinksUp(); }, 40000));
        EXPECT_TRUE(d.WaitFor("a new sort request of the list", [&] { return list->requestCounter > before; }, 5000));
        std::string why;
        EXPECT_TRUE(d.WaitFor("the rows still in the order of 涨幅", [&] {
            const std::vector<ShownRow> rows = RowsShown(list, COL_CHANGE_PCT);
            for (const ShownRow& row : rows)
                if (!row.has) {
                    why = row.code + " shows no figure yet";
                    return false;
                }
            why = OrderBreak(rows, COL_CHANGE_PCT, list->TitleShowsDescending());
            return why.empty() && list->attr.sortColumn == COL_CHANGE_PCT;
        })) << why;
    });
}

} // namespace
