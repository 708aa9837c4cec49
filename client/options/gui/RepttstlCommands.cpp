// How the user drives the T-quote board: the underlying and series selectors, the selected strike and
// side (which becomes the pane's security and goes to the order panels), keys, mouse and wheel, sorting
// by a double-clicked title, charts of an option or of the underlying with the board's options to page
// through, and the board's overrides of the pane interface.
#include "options/gui/Repttstlform.h"

#include "foundation/UtilData.h"
#include "network/PushRecords.h"
#include "options/OptionsCalculator.h"
#include "platform/QtText.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/Reptform.h"
#include "views/FrameServices.h"
#include "views/Mvmain.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

namespace {

constexpr uint32_t kOpenViewRelay = plat::WM_USER + 1;

QString QText(const std::string& gbk) {
    return QString::fromUtf8(plat::GbkToUtf8(gbk).c_str());
}

// Chart requests reach the frame from the message loop, each with its own attribute record: the frame
// reads the record after the board's handler has returned, and may replace the board on the way.
plat::WndHandle OpenViewRelay() {
    // One receiver serves all boards; it is made on the first request and again if its window has
    // gone.
    static plat::WndHandle relay = 0;
    if (relay && plat::IsWindow(relay)) return relay;
    relay = plat::CreateReceiver([](plat::WndHandle, uint32_t msg, plat::WParam, plat::LParam l) {
        if (msg != kOpenViewRelay) return plat::LResult(0);
        // The pointer owns the record from here on, so it outlives the synchronous send below and
        // is freed when the handler ends.
        std::unique_ptr<VIEW_ATTR_15> a = TakePostedViewAttr(l);
        // The handle is noted before the frame gets the record, because the check after the send
        // still needs it.
        const uint32_t list = a->GetSourceList();
        if (plat::WndHandle frame = GetPaneFrameHooks().frame)
            plat::SendMessage(frame, WM_DATA_NOTIFY, DATA_OPEN_VIEW, reinterpret_cast<plat::LParam>(a.get()));
        // A list no view took is let go here.
        if (list && StkListRefCount(list) == 0) StkListRelease(list);
        return plat::LResult(0);
    });
    return relay;
}

} // namespace

// ---- load

void TReportTStl::LoadView() {
    loaded = true;
    // The reason and the pending sort are set before BuildTable; OrderRows comes last, when the
    // rows and the grid layout are there to work on.
    model.rebuildReason = REBUILD_LOAD;
    model.pending = model.committed;
    FillUnderlyingCombo();
    BuildTable();
    LayoutGrids();
    OrderRows();
}

// ---- underlying and series

void TReportTStl::FillUnderlyingCombo() {
    const std::vector<std::string> names = GetOptionsCalculator()->GetUnderlyingNames();
    // Without any names the selector keeps what it held.
    if (names.empty()) return;
    XPComboBox2->clear();
    for (const std::string& n : names)
        XPComboBox2->addItem(QText(n));
    XPComboBox2->setCurrentIndex(0);
}

void TReportTStl::XPComboBox2Change() {
    if (XPComboBox2->currentIndex() < 0) return;
    XPComboBox1->clear();
    for (const std::string& m :
         GetOptionsCalculator()->GetMonthsOf(plat::QStringToGbk(XPComboBox2->currentText())))
        XPComboBox1->addItem(QText(m));
    // A month list that came back empty leaves index -1. The series handler is then called
    // directly either way, so the table is rebuilt and does not keep the former underlying's rows.
    XPComboBox1->setCurrentIndex(XPComboBox1->count() > 0 ? 0 : -1);
    XPComboBox1Change();
}

void TReportTStl::XPComboBox1Change() {
    model.rebuildReason = REBUILD_SERIES;
    model.pending = model.committed;
    // Cleared so that a row picked after the change does not pull the keyboard focus from the
    // selector into a grid; PickRowSecurity reads it.
    FocusFollowsSelection = false;
    BuildTable();
    LayoutGrids();
    OrderRows();
    Refresh();
}

// ---- selection

void TReportTStl::SelectRow(int row, TStlGrid* source, bool scroll) {
    const int count = DrawGrid1->RowCount();
    // Row 0 holds the titles, so the valid rows run from 1 to count - 1, and a table with titles
    // alone has nothing to select.
    if (row < 1 || row > count - 1 || count <= 1) return;
    const int old = SelectedRow;
    SelectedRow = row;

    const int before = DrawGrid1->TopRow();
    int top = before;
    // Finds the smallest top row that still shows the chosen row whole by adding heights upwards
    // from it. With 100 pixels visible, rows of 20 and a selected height of 30, row 10 gives 30,
    // 50, 70, 90, then 110 at row 6, so the limit is 7 and a top row of 3 moves to 7.
    if (row >= top) {
        int fixedHeight = 0;
        for (int r = 0; r < DrawGrid1->FixedRows; ++r)
            fixedHeight += DrawGrid1->RowHeights(r);
        const int visible = DrawGrid1->height() - fixedHeight;
        int sum = 0, limit = 1;
        for (int r = row; r >= 1; --r) {
            // The chosen row counts with its selected height, which the grids receive only further
            // down.
            sum += r == row ? SelectedRowHeight() : DrawGrid1->RowHeights(r);
            if (sum > visible) {
                limit = r + 1;
                break;
            }
        }
        // A row taller than the whole visible part makes the limit row + 1; the minimum brings it
        // back to the row itself.
        if (scroll && top < limit) top = std::min(limit, row);
    } else if (scroll) {
        top = row;
    }
    if (top != before) SetTopRow(top);

    TStlGrid* side = source;
    // The strike grid has no side of its own, so the side held so far is kept: puts if the old
    // row's put is the pane's security, otherwise calls. This must be settled before
    // PickRowSecurity replaces attr.stock.
    if (source == DrawMidGrid1) {
        const TStlStk* previous = old >= 1 ? model.RowAt(old) : nullptr;
        side = previous && previous->putPresent && previous->put.Is(attr.stock) ? DrawGrid2 : DrawGrid1;
    }
    PickRowSecurity(side, row);
    // The subscription follows the rows in view, so it is renewed only when the top row really
    // moved.
    if (DrawGrid1->TopRow() != before) RequestSubscriptionUpdate();

    const int selectedHeight = SelectedRowHeight(), normal = DefaultRowHeight();
    for (TStlGrid* g : {DrawGrid1, DrawGrid2, DrawMidGrid1}) {
        // The old row may lie beyond the end after a rebuild with fewer rows, hence the check
        // against the row count. All three grids get the same heights, or their rows would no
        // longer line up.
        if (old != row && old >= 1 && old < g->RowCount()) g->SetRowHeights(old, normal);
        g->SetRowHeights(row, selectedHeight);
    }
    if (old != row && old >= 1) RedrawRow(old);
    RedrawRow(row);
}

void TReportTStl::PickRowSecurity(TStlGrid* grid, int row) {
    TStlStk* r = model.RowAt(row);
    if (!r) return;
    const bool putSide = grid == DrawGrid2;
    // The side asked for gives way to the other when its option is missing: a row with only a call
    // yields the call even from the put grid.
    const bool call = putSide ? !r->putPresent : r->callPresent;
    const BLKSTKPTR& e = call ? r->call : r->put;
    // Focus goes to the side really picked, which may differ from the grid passed in.
    if (FocusFollowsSelection) (call ? DrawGrid1 : DrawGrid2)->setFocus();
    attr.stock = e.Stock();
    if (SelectionToOrderPanel) SendStockToOrderPanel();
}

void TReportTStl::RedrawRow(int row) {
    DrawRowCells(row, 0);
    DrawRowCells(row, 1);
    // A row scrolled off above the top has no place in the strike grid to draw into.
    if (row < DrawGrid1->TopRow()) return;
    DrawMidGrid1->DrawRowInPlace(row);
}

// ---- keys and mouse

bool TReportTStl::DrawGrid1KeyDown(TStlGrid* grid, uint32_t key) {
    const int last = DrawGrid1->RowCount() - 1;
    switch (key) {
    case plat::VK_RETURN:
        OpenChartOf(attr.stock);
        return true;
    case plat::VK_UP:
        // Up from row 1 wraps to the last row, and Down from the last wraps to 1. With no row
        // selected the key is taken but nothing moves.
        if (SelectedRow >= 1) SelectRow(SelectedRow == 1 ? last : SelectedRow - 1, grid, true);
        return true;
    case plat::VK_DOWN:
        if (SelectedRow >= 1) SelectRow(SelectedRow == last ? 1 : SelectedRow + 1, grid, true);
        return true;
    case plat::VK_LEFT:
    case plat::VK_RIGHT: {
        TStlGrid* side = key == plat::VK_LEFT ? DrawGrid1 : DrawGrid2;
        side->setFocus();
        // The row stays and only the side changes, so SelectRow with its scrolling and row heights
        // is not needed, just a redraw of the cells.
        PickRowSecurity(side, SelectedRow);
        RedrawRow(SelectedRow);
        return true;
    }
    case plat::VK_ESCAPE:
        PostToPage(WM_PAGE_BACK);
        // Reported as not handled although the page was told to go back, so the caller can still
        // act on the key.
        return false;
    default:
        return false;
    }
}

void TReportTStl::GridDblClick(int side, int x, int y) {
    TStlGrid* grid = side == 0 ? DrawGrid1 : side == 1 ? DrawGrid2 : DrawMidGrid1;
    int c = -1, r = -1;
    // Anything but a title cell, including a click outside the cells, opens the chart of the
    // selected option.
    if (!grid->MouseToCell(x, y, &c, &r) || r != 0) {
        OpenChartOf(attr.stock);
        return;
    }
    if (side == 2) {
        // The first double-click on the strike title only switches the sort to strikes and keeps
        // the direction; the next one reverses it.
        if (SortKind() == STL_SORT_STRIKE) model.pending.descending = !SortDescending();
    } else {
        if (c >= ColumnCount) return;
        const int id = ColumnIds[c];
        // The column already sorted by reverses its direction; another column takes over with the
        // direction left as it was.
        if (id == SortColumnId()) model.pending.descending = !SortDescending();
        model.pending.columnId = id;
    }
    // The side numbers of the grids double as the sort kinds, so 0, 1 and 2 have to keep matching
    // them.
    model.pending.kind = side;
    model.rebuildReason = REBUILD_HEADER;
    OrderRows();
    // The strike title carries a sort arrow too, which has to appear or vanish with the new sort.
    DrawMidGrid1->Invalidate();
}

// Any button activates the pane; the right one's menu comes with the context-menu event.
void TReportTStl::mousePressEvent(QMouseEvent*) {
    Activate();
}

void TReportTStl::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && e->position().y() <= HeaderHeight)
        OpenChartOf(model.underlying.Stock());
}

// ---- charts

uint32_t TReportTStl::BuildBrowseList(int* index) const {
    std::vector<STKPTR> items;
    items.reserve(static_cast<size_t>(model.RowCount()) * 2);
    // Rows are taken in their displayed order, the call before the put. If row 1 has both options,
    // row 2 only a put and row 3 both, the put of row 2 gets index 2.
    for (int r = 1; r <= model.RowCount(); ++r) {
        const TStlStk* row = model.RowAt(r);
        if (row->callPresent) items.push_back(row->call.Stock());
        if (row->putPresent) items.push_back(row->put.Stock());
    }
    if (index) *index = 0;
    // No list is created for an empty board; 0 tells the caller there is nothing to page through.
    if (items.empty()) return 0;
    for (size_t i = 0; i < items.size() && index; ++i)
        if (items[i].market == attr.stock.market && items[i].index == attr.stock.index) {
            *index = static_cast<int>(i);
            break;
        }
    return StkListCreate(items);
}

void TReportTStl::OpenChartOf(STKPTR stock) {
    if (SelectedRow <= 0) return;
    auto& trend = GetFrameQueries().trendPreferred;
    VIEW_ATTR_15 a;
    // The trend chart is the default and is also used when the frame gave no preference hook.
    SetDefaultViewAttr(!trend || trend() ? VIEW_TYPE_TREND : VIEW_TYPE_TECH, &a);
    a.stock = stock;
    int ignored = 0;
    const uint32_t list = BuildBrowseList(&ignored);
    if (!list) return;
    // The position is searched again because BuildBrowseList looks for the pane's security, while
    // the stock here may be another one. The underlying is not among the options, so its chart
    // opens with position 0.
    int position = 0;
    if (const std::vector<STKPTR>* items = StkListItems(list))
        for (size_t i = 0; i < items->size(); ++i)
            if ((*items)[i].market == stock.market && (*items)[i].index == stock.index) {
                position = static_cast<int>(i);
                break;
            }
    a.SetSource(list, position);
    // Once posted, the list is the relay's concern; if posting fails nobody else would let it go,
    // so it is released here.
    if (!PostViewAttr(OpenViewRelay(), kOpenViewRelay, 0, a)) StkListRelease(list);
}

// ---- pane interface

void TReportTStl::UpdateHotkeyCaptions() {
    if (PopupMenu1) {
        auto caption = [](const char* word, int hotkey) {
            return QString::fromUtf8(
                (std::string(word) + "      " + HotkeyToText(DisplaySettings.hotkeys[hotkey])).c_str());
        };
        if (auto* n6 = PopupMenu1->findChild<QAction*>(QStringLiteral("N6")))
            n6->setText(caption("新闻资讯", 43));
        if (auto* a1 = PopupMenu1->findChild<QMenu*>(QStringLiteral("A1")))
            a1->setTitle(caption("加入自选", 64));
        // Without a hotkey the entry keeps its menu letter A in place of the padded key name.
        if (auto* n8 = PopupMenu1->findChild<QAction*>(QStringLiteral("N8")))
            n8->setText(HotkeyToText(DisplaySettings.hotkeys[80]).empty() ? QString::fromUtf8("加入预警(&A)")
                                                                          : caption("加入预警", 80));
    }
    TChildView::UpdateHotkeyCaptions();
}

void TReportTStl::SyncPeriodButtons() {
    TChildView::SyncPeriodButtons();
    // The base class syncs first, and the report frame's hook is optional.
    if (auto& f = GetReportFrameHooks().pressReportButton) f();
}

void TReportTStl::SendStockToOrderPanel() {
    if (auto& f = GetPaneFrameHooks().fillOrderPanelFromStock) f(attr.stock, 1);
}
