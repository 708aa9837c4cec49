// Steps of the end-to-end tests of the quote list: its row menu opened and chosen with the mouse, a tab
// clicked, the rows it shows and their order, a sort by a double click on a column's title, 加入自选 of a
// row, the tabs' blocks and captions, and the cells too narrow for their text.
#pragma once

#include "E2eHarness.h"
#include "controls/Xemotabset.h"
#include "mainframe/Mainform.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/QuoteColumnId.h"
#include "platform/Canvas.h"
#include "platform/Text.h"
#include "quotelist/ColumnLayout.h"
#include "quotelist/QuoteColumns.h"
#include "quotelist/Reptform.h"
#include "views/Mvchild.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

#include <string>
#include <vector>

namespace e2e::quotelist {

// The visible quote list of the page whose current block has the name given (UTF-8), or null (UI thread).
inline TReport* ListShowing(e2e::Driver& d, const std::string& blockUtf8) {
    for (TMultiViewChild* p : d.Panes())
        if (auto* r = dynamic_cast<TReport*>(p);
            r && r->isVisible() && r->currentBlock &&
            plat::GbkToUtf8(std::string(r->currentBlock->name,
                                        strnlen(r->currentBlock->name, sizeof(r->currentBlock->name)))) ==
                blockUtf8)
            return r;
    return nullptr;
}

// The code of data row i (an index into the rows; UI thread).
inline std::string CodeAt(TReport* r, int i) {
    const STKINFO* info = RowStock(r->rows[i]).GetInfo();
    return info ? std::string(info->code, strnlen(info->code, sizeof info->code)) : std::string();
}

// Whether a row of the list shows the code (UI thread).
inline bool Lists(TReport* r, const std::string& code) {
    for (int i = 0; i < r->rowCount; ++i)
        if (CodeAt(r, i) == code) return true;
    return false;
}

// A second quote list beside the first, made by 竖切(&V) and 报价画面(&P) on a click in the new pane; null
// (and a failure) when it does not come.
inline TReport* SecondQuoteList(e2e::Driver& d, TMFrame* f, TReport* first) {
    const size_t panes = d.Ui([&] { return d.Panes().size(); });
    if (!d.ChooseMenuItem(f, {"页面", "竖切(&V)"})) return nullptr;
    TMultiViewChild* fresh = nullptr;
    if (!d.WaitFor("a new empty pane", [&] {
            for (TMultiViewChild* p : d.Panes())
                if (p->attr.viewType == VIEW_TYPE_NONE && p->isVisible()) fresh = p;
            return d.Panes().size() > panes && fresh;
        }))
        return nullptr;
    d.Click(fresh, QPoint(fresh->width() / 2, fresh->height() / 2));
    if (!d.ChooseMenuItem(f, {"页面", "报价画面(&P)"})) return nullptr;
    TReport* second = nullptr;
    d.WaitFor("the second quote list", [&] {
        for (TMultiViewChild* p : d.Panes())
            if (auto* r = dynamic_cast<TReport*>(p); r && r != first && r->ready && r->isVisible()) second = r;
        return second != nullptr;
    });
    return second;
}

// A right click on data row `row` of the list: its menu, shown; null (and a failure) when it does not come.
inline QMenu* OpenRowMenu(e2e::Driver& d, TReport* list, int row) {
    const QPoint at(40, d.Ui([&] { return list->DrawGrid1->RowTop(row) + 3; }));
    d.Click(list->DrawGrid1, at, Qt::RightButton);
    // The context-menu request the window system sends with the click.
    d.Ui([&] {
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, list->DrawGrid1->mapToGlobal(at));
        QApplication::sendEvent(list->DrawGrid1, &menuEvent);
    });
    QMenu* menu = nullptr;
    d.WaitFor("the list's menu",
              [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; });
    return menu;
}

// The menu of data row `row` and a click on its item named `item`; with `later` the click does not wait
// for what the item opens (a dialog that runs its own loop).
inline void ChooseFromRowMenu(e2e::Driver& d, TReport* list, int row, const char* item, bool later = false) {
    QMenu* menu = OpenRowMenu(d, list, row);
    ASSERT_NE(menu, nullptr);
    QAction* action = d.Ui([&] { return menu->findChild<QAction*>(QString::fromUtf8(item)); });
    ASSERT_NE(action, nullptr) << item;
    ASSERT_TRUE(d.Ui([&] { return action->isVisible() && action->isEnabled(); })) << item;
    const QPoint centre = d.Ui([&] { return menu->actionGeometry(action).center(); });
    if (later)
        d.ClickLater(menu, centre);
    else
        d.Click(menu, centre);
}

// Chooses 加入自选 → the user block named (UTF-8) in the menu of data row `row`.
inline void AddRowToUserBlock(e2e::Driver& d, TReport* list, int row, const char* block) {
    ASSERT_NE(OpenRowMenu(d, list, row), nullptr);
    ASSERT_TRUE(d.Ui([] { return e2e::ClickOpenMenuItem(QStringLiteral("加入自选"), true); }));
    ASSERT_TRUE(d.WaitFor(std::string("the user block ") + block + " in the menu",
                          [&] { return e2e::ClickOpenMenuItem(QString::fromUtf8(block), true); }));
}

// The list is made the active pane and shows the user block named (UTF-8) through 板块 → 自选板块, with at
// least `rows` rows; false (and a failure) when it does not.
inline bool ShowUserBlock(e2e::Driver& d, TMFrame* f, TReport* list, const std::string& name, int rows) {
    d.Click(list->DrawGrid1, d.Ui([&] { return QPoint(30, list->DrawGrid1->RowTop(1) + 4); }));
    if (!d.ChooseMenuItem(f, {"板块", "自选板块", name})) return false;
    return d.WaitFor("the list showing " + name, [&] {
        return list->currentBlock && list->currentBlock->kind == BLOCK_USER &&
               plat::GbkToUtf8(
                   std::string(list->currentBlock->name,
                               strnlen(list->currentBlock->name, sizeof list->currentBlock->name))) == name &&
               list->rowCount >= rows;
    });
}

// A block's name (UTF-8).
inline std::string BlockName(const BLOCKINFO& b) {
    return plat::GbkToUtf8(std::string(b.name, strnlen(b.name, sizeof b.name)));
}

// Each tab of the list as "block name = caption" (UTF-8), the name that of the block the tab holds, "?"
// for a block that is not there (UI thread).
inline std::vector<std::string> TabsShown(TReport* r) {
    std::vector<std::string> out;
    for (int i = 0; i < r->tabCount; ++i) {
        const BLOCKINFO* b = TBlockGroup::FindBlock(r->tabBlockIds[i]);
        out.push_back(
            (b ? BlockName(*b) : std::string("?")) + " = " +
            (i < r->Tabs->Tabs.size() ? r->Tabs->Tabs[i].toStdString() : std::string("(no caption)")));
    }
    return out;
}

// The cells of the list's current tab that would be drawn as "***", described (UI thread).
inline std::vector<std::string> CellsTooNarrow(TReport* r, int* checked) {
    std::vector<std::string> out;
    plat::Canvas* dc = plat::GetDC(0);
    const std::string tab = BlockName(*r->currentBlock);
    for (int c = 0; c < static_cast<int>(r->attr.columnCount); ++c) {
        const int width = r->DrawGrid1->ColWidths(c);
        for (int row = 1; row <= r->rowCount; ++row) {
            CellLook look;
            r->BuildCellLook(c, row, plat::Rect{0, 0, width, r->DrawGrid1->RowHeights(row)}, &look);
            if (look.content != CellLook::TEXT && look.content != CellLook::PAIR) continue;
            dc->SelectFont(look.font == CellLook::NAME_FONT       ? r->nameFont
                           : look.font == CellLook::SELECTED_FONT ? r->selectedFont
                                                                  : r->numberFont);
            plat::Size size = dc->GetTextExtent(look.text);
            std::string shown = look.text;
            if (look.content == CellLook::PAIR) {
                size.cx += dc->GetTextExtent(look.text2).cx + dc->GetTextExtent(" / ").cx;
                shown += " / " + look.text2;
            }
            ++*checked;
            if (size.cx + 6 > width || size.cy + 6 > r->DrawGrid1->RowHeights(row))
                out.push_back(tab + ", layout " + std::to_string(GetColumnLayoutIndex(r->currentBlock) + 1) +
                              ", column id " + std::to_string(r->attr.columnIds[c]) + ": \"" +
                              plat::GbkToUtf8(shown) + "\" needs " + std::to_string(size.cx + 6) + " of " +
                              std::to_string(width));
        }
    }
    plat::ReleaseDC(0, dc);
    return out;
}

// Clicks tab t of the list `left` pixels right of its left edge (-1: in its middle), first scrolling the
// strip to it with its "<" and ">" buttons when the strip does not show it; false when it cannot be
// brought into the strip.
inline bool ClickTabNumber(e2e::Driver& d, TReport* list, int t, int left = 6) {
    for (int guard = 0; guard < 70 && !d.Ui([&] { return list->Tabs->GetItemRect(t, nullptr); }); ++guard) {
        const bool back = d.Ui([&] { return t < list->Tabs->FFirstVisible; });
        d.Click(list->Tabs, d.Ui([&] {
            return QPoint(list->Tabs->width() - (back ? 21 : 7), list->Tabs->height() / 2);
        }));
    }
    plat::Rect r{};
    if (!d.Ui([&] { return list->Tabs->GetItemRect(t, &r); })) return false;
    d.Click(list->Tabs, QPoint(left < 0 ? (r.left + r.right) / 2 : r.left + left, (r.top + r.bottom) / 2));
    return true;
}

// Clicks the list's tab whose caption holds the text (the last such); false when there is none.
inline bool ClickTab(e2e::Driver& d, TReport* list, const char* utf8) {
    const int t = d.Ui([&] {
        int found = -1;
        for (int i = 0; i < list->Tabs->Tabs.size(); ++i)
            if (list->Tabs->Tabs[i].contains(QString::fromUtf8(utf8))) found = i;
        return found;
    });
    return t >= 0 && ClickTabNumber(d, list, t, -1);
}

// One row shown: its code and, for a figure column, its value (none: the cell shows no figure).
struct ShownRow {
    std::string code;
    bool has = false;
    double value = 0;
};

inline std::vector<ShownRow> RowsShown(TReport* r, int columnId) {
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
inline std::string OrderBreak(const std::vector<ShownRow>& rows, int columnId, bool descending) {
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

// The middle of the column's title cell as the list shows it now; (-1, -1) when the column is not shown.
inline QPoint TitleCell(e2e::Driver& d, TReport* list, int columnId) {
    return d.Ui([&] {
        for (int c = 0; c < static_cast<int>(list->attr.columnCount); ++c)
            if (list->attr.columnIds[c] == columnId) {
                const plat::Rect r = list->DrawGrid1->CellRect(c, 0);
                if (r.right > r.left) return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            }
        return QPoint(-1, -1);
    });
}

// Double-clicks the column's title `clicks` times (the first sorts high to low, each further one turns
// the order round) and waits each time for every row shown to have its figure and to stand in the order
// the title's arrow tells; false (and a failure) when the order does not come.
inline bool SortByTitle(e2e::Driver& d, TReport* list, int columnId, int clicks) {
    const QPoint at = TitleCell(d, list, columnId);
    if (at.x() < 0) {
        ADD_FAILURE() << "column " << columnId << " is not shown";
        return false;
    }
    for (int turn = 0; turn < clicks; ++turn) {
        d.DoubleClick(list->DrawGrid1, at);
        const bool descending = turn % 2 == 0;
        if (!d.WaitFor("the list sorted by column " + std::to_string(columnId) + ", click " + std::to_string(turn + 1),
                       [&] {
                           const std::vector<ShownRow> rows = RowsShown(list, columnId);
                           for (const ShownRow& r : rows)
                               if (!r.has) return false;
                           return list->attr.sortColumn == columnId && list->TitleShowsDescending() == descending &&
                                  OrderBreak(rows, columnId, descending).empty();
                       }))
            return false;
    }
    return true;
}

} // namespace e2e::quotelist
