// The T-quote board's frame: the option column block shared by every board and kept in Setting.ini
// [OpCTableDef], column widths from character units, row heights, the placement of the three grids and
// the scroll bars, scroll clamping, column moves and width changes.
#include "options/gui/Repttstlform.h"

#include "foundation/Configure.h"
#include "foundation/UtilData.h"
#include "marketdata/QuoteColumnId.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/Adjtitle.h"
#include "quotelist/ColumnLayout.h"
#include "quotelist/QuoteColumns.h"
#include "quotelist/Reptform.h"
#include "views/FrameServices.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr const char* kSection = "OpCTableDef";
// Pixel thickness of both scroll bars; PlaceScrollBars also uses it for the side of the square
// above the vertical bar.
constexpr int kBarSize = 17;

ConfigureMgr& Cfg() {
    return *ConfigureMgr::Instance();
}

// Win32 scroll information (minimum, maximum, page, position) on a Qt scroll bar.
void SetScrollInfo(QScrollBar* bar, int maximum, int page, int position) {
    // A page below 1 is raised to 1, and content shorter than the page gives the range 0 to 0.
    // Content of 600 with a page of 361 scrolls from 0 to 239, and a position outside that range
    // is pulled to the nearer end.
    page = std::max(page, 1);
    const int top = std::max(0, maximum - page);
    bar->setPageStep(page);
    bar->setRange(0, top);
    bar->setValue(std::clamp(position, 0, top));
}

// Packs four values into one word, low byte first: sort column, descending flag, sort kind, first
// scrolled column. Column 5, descending, kind 2, first scrolled 3 gives 0x03020105. Each value is
// masked to its own field, so only 0 to 255 survives. SyncColumnLayout(true) unpacks the same
// layout, so the two must change together.
int32_t PackedWord(int sortColumn, bool descending, int kind, int firstScrolled) {
    return static_cast<int32_t>((static_cast<uint32_t>(sortColumn) & 0xFF) | (descending ? 0x100u : 0u) |
                                (static_cast<uint32_t>(kind) & 0xFF) << 16 |
                                (static_cast<uint32_t>(firstScrolled) & 0xFF) << 24);
}

} // namespace

// ---- the option column block

ColumnLayoutTableData* TReportTStl::ColumnBlock() {
    // The pointer is borrowed from OptionColumnLayoutTable and is null once that holder is empty,
    // which is why the callers here test it first.
    return OptionColumnLayoutTable.get();
}

void TReportTStl::FreeColumnBlock() {
    // After this ColumnBlock returns null, so syncing, storing the packed word, saving and the
    // column editor all return without doing anything.
    OptionColumnLayoutTable.reset();
}

void TReportTStl::LoadColumnLayouts() {
    // Read as the column editor reads it: a layout that cannot be read whole is told and kept aside, and
    // the defaults stand in for what is missing.
    LoadOptionColumnLayouts();
    SyncColumnLayout(true);
}

// Copies the layout between the shared block and this board's arrays: true reads the block into
// the board, false writes the board into the block. Only slot 0 of the block is used. Without a
// block nothing is changed in either direction.
void TReportTStl::SyncColumnLayout(bool toBoard) {
    ColumnLayoutTableData* block = ColumnBlock();
    if (!block) return;
    if (!toBoard) {
        block->columnCount[0] = ColumnCount;
        block->fixedColumns[0] = FixedColumnCount;
        std::copy(ColumnIds, ColumnIds + ColumnCount, block->ids[0]);
        std::copy(ColumnWidthUnits, ColumnWidthUnits + ColumnCount, block->widths[0]);
        StorePackedWord();
        return;
    }
    // Ids that name no column are left out with their widths; the board keeps a scrolling column.
    const int count = std::clamp(block->columnCount[0], 0, kStlMaxColumns);
    // ColumnCount is rebuilt as the write index, so skipping an unknown id closes the gap and
    // keeps ids and widths paired. Ids 4, -1, 7 end up as 4, 7 with a count of 2.
    ColumnCount = 0;
    for (int i = 0; i < count; ++i) {
        const int id = block->ids[0][i];
        if (id < 0 || id >= kQuoteColumnCount) continue;
        ColumnIds[ColumnCount] = id;
        ColumnWidthUnits[ColumnCount] = std::max(block->widths[0][i], 0);
        ++ColumnCount;
    }
    // At least one column is left to scroll: with 3 columns a stored value of 5 becomes 2, and
    // with none it becomes 0.
    FixedColumnCount = std::clamp(block->fixedColumns[0], 0, std::max(ColumnCount - 1, 0));
    // The unsigned copy makes the shift by 24 yield a plain 0 to 255 even when the top bit of the
    // stored word is set.
    const uint32_t ver = static_cast<uint32_t>(block->sortColumn[0]);
    StlSort& s = model.committed;
    s.columnId = static_cast<int>(ver & 0xFF);
    s.descending = ((ver >> 8) & 0xFF) == 1;
    s.kind = static_cast<int>((ver >> 16) & 0xFF);
    FirstScrolledColumn = std::max(static_cast<int>(ver >> 24), FixedColumnCount);
    // A sort column that is not on the board, or a kind beyond the known range, falls back to
    // sorting by strike. The search needs the filtered ColumnIds, so it has to follow the loop
    // above.
    if (std::find(ColumnIds, ColumnIds + ColumnCount, s.columnId) == ColumnIds + ColumnCount ||
        s.kind > STL_SORT_STRIKE)
        s.kind = STL_SORT_STRIKE;
}

// Refreshes only the packed word, so a change of sort or scroll position can be stored without
// copying the column arrays again.
void TReportTStl::StorePackedWord() {
    if (ColumnLayoutTableData* block = ColumnBlock())
        block->sortColumn[0] = PackedWord(SortColumnId(), SortDescending(), SortKind(), FirstScrolledColumn);
}

// Writes the block as it stands and does not read the board's arrays. Column changes therefore
// have to go through SyncColumnLayout(false) before this is called.
void TReportTStl::SaveColumnLayouts() {
    const ColumnLayoutTableData* block = ColumnBlock();
    if (!block) return;
    const int count = std::clamp(block->columnCount[0], 0, kStlMaxColumns);
    Cfg().SetInt(CFG_TABLEDEF, kSection, "Count", block->columnCount[0]);
    Cfg().SetInt(CFG_TABLEDEF, kSection, "FixedCol", block->fixedColumns[0]);
    Cfg().SetInt(CFG_TABLEDEF, kSection, "Ver", block->sortColumn[0]);
    Cfg().SetString(CFG_TABLEDEF, kSection, "Id", JoinIntList(block->ids[0], count));
    Cfg().SetString(CFG_TABLEDEF, kSection, "ColWidth", JoinIntList(block->widths[0], count));
}

// ---- widths and heights

int TReportTStl::ColumnPixelWidth(int id, int units) const {
    // Units are half-width characters. The name column turns them into full-width ones, rounding
    // up, so 7 units take 4 character widths; bid and ask prices and volumes are measured in the
    // zoomed number font and the rest in the plain one.
    const int cjkTitle = plat::TextExtent(TitleFont, G("字")).cx;
    const int cjkName = plat::TextExtent(NameFont, G("字")).cx;
    const int digit = plat::TextExtent(NumberFont, "8").cx;
    const int digitZoom = plat::TextExtent(ZoomNumberFont, "8").cx;
    units = std::max(units, 0);
    const int content = id == COL_NAME ? (units + 1) / 2 * cjkName
                        : (id == COL_BID || id == COL_ASK || id == COL_BID_VOL || id == COL_ASK_VOL)
                            ? units * digitZoom
                            : units * digit;
    const std::string title = id == COL_PRE_SETTLE ? G("昨收/昨结")
                              : id == COL_AMOUNT   ? G("额/仓")
                                                   : std::string(QuoteColumnTitle(id));
    // The title sets a lower limit on the width: its byte length halved and rounded up, plus one
    // spare character. 4 bytes give 3 character widths and 5 bytes give 4. The 6 added below is
    // padding in pixels.
    const int titleWidth = (static_cast<int>(title.size()) + 3) / 2 * cjkTitle;
    return std::max(content, titleWidth) + 6;
}

int TReportTStl::DefaultRowHeight() const {
    return DrawGrid1->DefaultRowHeight();
}

int TReportTStl::SelectedRowHeight() const {
    // The zoomed height is cut to whole pixels, not rounded.
    return static_cast<int>(DefaultRowHeight() * CurrentRowZoom);
}

void TReportTStl::ApplyColumnWidths() {
    // While this property is set DrawGrid1ColWidthsChanged returns at once. Otherwise a width set
    // here could be taken for a user's drag, change the units and start LayoutGrids again from
    // inside itself.
    DrawGrid1->setProperty("settingWidths", true);
    for (int i = 0; i < ColumnCount; ++i) {
        const int w = ColumnPixelWidth(ColumnIds[i], ColumnWidthUnits[i]);
        DrawGrid1->SetColWidths(i, w);
        DrawGrid2->SetColWidths(i, w);
    }
    // The tallest of the three fonts decides the height, and all three grids get the same value so
    // that calls, strikes and puts stay on one line.
    const int h = std::max({plat::TextExtent(TitleFont, G("字")).cy, plat::TextExtent(NameFont, G("字")).cy,
                            plat::TextExtent(NumberFont, "8").cy}) +
                  6;
    for (TStlGrid* g : {DrawGrid1, DrawGrid2, DrawMidGrid1})
        g->SetDefaultRowHeight(h);
    // Row 0 is the title, so model rows start at 1. The row whose call or put is the current stock
    // is enlarged in all three grids, after the default height has been set. If no row matches,
    // SelectedRow keeps its value.
    for (int r = 1; r <= model.RowCount(); ++r) {
        const TStlStk* row = model.RowAt(r);
        if ((row->callPresent && row->call.Is(attr.stock)) || (row->putPresent && row->put.Is(attr.stock))) {
            for (TStlGrid* g : {DrawGrid1, DrawGrid2, DrawMidGrid1})
                g->SetRowHeights(r, SelectedRowHeight());
            SelectedRow = r;
            break;
        }
    }
    DrawGrid1->setProperty("settingWidths", false);
}

// ---- placement

void TReportTStl::LayoutGrids() {
    // Recomputed from the font on every pass, because the placement below may widen it by a pixel.
    StrikeColumnWidth = plat::TextExtent(TitleFont, G("购<行权价格>沽↓")).cx + 20;
    const int comboH = XPComboBox1->height();
    for (QWidget* c : {static_cast<QWidget*>(XPComboBox2), static_cast<QWidget*>(XPComboBox1)})
        c->setGeometry(c->x(), (HeaderHeight - comboH) / 2, c->width(), comboH);

    // The grids keep their scroll position; only a change of the fixed bands scrolls them back.
    const int rows = model.RowCount() + 1;
    for (TStlGrid* g : {DrawGrid1, DrawGrid2, DrawMidGrid1}) {
        const int top = g->TopRow();
        g->SetRowCount(rows);
        if (g->FixedRows != (rows > 1 ? 1 : 0)) g->SetFixedRows(rows > 1 ? 1 : 0);
        g->SetTopRow(top);
    }
    DrawMidGrid1->SetColCount(1);
    if (DrawMidGrid1->FixedCols != 0) DrawMidGrid1->SetFixedCols(0);
    for (TStlGrid* g : {DrawGrid1, DrawGrid2}) {
        const int left = g->LeftCol();
        g->SetColCount(std::max(ColumnCount, 1));
        if (g->FixedCols != FixedColumnCount) g->SetFixedCols(FixedColumnCount);
        g->SetLeftCol(left);
        // The grid's own keys start again from the first scrolling column.
        g->SetCurrentCol(g->FixedCols);
    }
    // Must run before the sums below, which read the widths and heights it sets, including the
    // enlarged row.
    ApplyColumnWidths();

    int H = 0, W = 0;
    for (int r = 0; r < DrawGrid1->RowCount(); ++r)
        H += DrawGrid1->RowHeights(r);
    for (int c = 0; c < DrawGrid1->ColCount(); ++c)
        W += DrawGrid1->ColWidths(c);
    const int CW = width(), CH = height(), M = StrikeColumnWidth, SH = kBarSize, SW = kBarSize;
    bool horizontal = false, vertical = false;
    // Each bar takes room from the other direction. With a board 1000 wide and a strike column of
    // 100, a side of 445 fits without a vertical bar (limit 450) but not beside one (limit 441),
    // so rows that overflow then bring both bars. This empty branch is the case where neither is
    // needed.
    if (W < (CW - M) / 2 && H < CH - HeaderHeight) {
    } else if (W < (CW - M - SW) / 2) {
        vertical = true;
    } else if (H < CH - HeaderHeight - SH) {
        horizontal = true;
    } else {
        horizontal = vertical = true;
    }
    // With a horizontal bar the grids fill the available width; without one they are exactly as
    // wide as their columns.
    const int T = horizontal ? CW - (vertical ? SW : 0) : 2 * W + M;
    const int G0 = CH - HeaderHeight - (horizontal ? SH : 0);
    const int half = (T - M) / 2;
    // The strike column takes the odd pixel: a total of 983 with a strike of 100 gives sides of
    // 441 and a strike of 101, so the three grids meet without a gap.
    StrikeColumnWidth = T - 2 * half;
    DrawGrid1->setGeometry(0, HeaderHeight, std::max(half, 0), std::max(G0, 0));
    DrawGrid2->setGeometry(half + StrikeColumnWidth, HeaderHeight, std::max(half, 0), std::max(G0, 0));
    DrawMidGrid1->setGeometry(half, HeaderHeight, StrikeColumnWidth, std::max(G0, 0));
    DrawMidGrid1->SetColWidths(0, StrikeColumnWidth);
    PlaceScrollBars(horizontal, vertical);

    // Setting a range or value makes a QScrollBar emit signals, so the flag stays up for both
    // bars' updates and is lowered before ClampScroll.
    syncingBars_ = true;
    int F = 0;
    for (int c = 0; c < DrawGrid1->FixedCols; ++c)
        F += DrawGrid1->ColWidths(c);
    if (horizontal) {
        // The fixed columns do not scroll, so their width is taken off both the page and the
        // range.
        const int page = half - F, range = W - F;
        int hidden = 0, edge = 0;
        for (int c = DrawGrid1->FixedCols; c < DrawGrid1->ColCount(); ++c) {
            edge += DrawGrid1->ColWidths(c);
            // Counts the scrolling columns whose right edge lies past the page. The single step is
            // the overflow shared among them: ten columns of 60 on a page of 361 leave 4 hidden
            // and 239 pixels over, a step of 59. The test below also prevents a division by zero.
            if (edge > page) ++hidden;
        }
        SetScrollInfo(ScrollBar1, range, page, horzScrollPosition);
        if (hidden > 0 && range - page > 0) ScrollBar1->setSingleStep((range - page) / hidden);
    }
    if (vertical) {
        int FR = 0;
        for (int r = 0; r < DrawGrid1->FixedRows; ++r)
            FR += DrawGrid1->RowHeights(r);
        const int page = G0 - FR, range = H - FR;
        SetScrollInfo(ScrollBar2, range, page, ScrollBar2->value());
        ScrollBar2->setSingleStep(DefaultRowHeight());
    }
    syncingBars_ = false;
    ClampScroll();
}

void TReportTStl::PlaceScrollBars(bool horizontal, bool vertical) {
    const int CW = width(), CH = height();
    // ClampScroll reads the visibility of ScrollBar1 and Panel1 to learn which directions scroll,
    // so it has to run after this.
    ScrollBar1->setVisible(horizontal);
    Panel1->setVisible(vertical);
    ScrollBar1->setGeometry(0, CH - kBarSize, CW - (vertical ? kBarSize : 0), kBarSize);
    // The vertical bar starts beside the title row, so the header strip stays whole.
    const int top = HeaderHeight, height = CH - top - (horizontal ? kBarSize : 0);
    Panel1->setGeometry(CW - kBarSize, top, kBarSize, std::max(height, 0));
    Panel2->setGeometry(0, 0, kBarSize, kBarSize);
    ScrollBar2->setGeometry(0, kBarSize, kBarSize, std::max(height - kBarSize, 0));
}

// Pulls both scroll positions back after a layout change so that no empty space is left behind the
// last column or row while earlier ones are hidden.
void TReportTStl::ClampScroll() {
    const int fixed = FixedColumnCount, cols = DrawGrid1->ColCount();
    if (DrawGrid1->LeftCol() > fixed) {
        int column = fixed;
        // isVisibleTo answers for the bar itself even while the board is not yet on screen.
        // Without the bar all columns fit, so the first scrolling column is used.
        if (ScrollBar1->isVisibleTo(this)) {
            int F = 0;
            for (int c = 0; c < DrawGrid1->FixedCols; ++c)
                F += DrawGrid1->ColWidths(c);
            const int room = DrawGrid1->width() - F;
            // Adds widths from the right until the room is used up, which finds the leftmost start
            // that still shows everything to the end. With room for 361, columns of 60 and 11
            // columns in all, that is column 5. Starting from the last column keeps it reachable
            // even when it is wider than the room.
            int smallest = cols - 1, sum = 0;
            for (int c = cols - 1; c >= fixed; --c) {
                sum += DrawGrid1->ColWidths(c);
                if (sum > room) break;
                smallest = c;
            }
            column = std::min(DrawGrid1->LeftCol(), smallest);
        }
        SetFirstScrolledColumn(column);
    }
    SyncHorzScrollBar();
    const int rows = DrawGrid1->RowCount();
    int top = DrawGrid1->TopRow();
    if (top > 1) {
        if (!Panel1->isVisibleTo(this)) {
            top = 1;
        } else {
            int FR = 0;
            for (int r = 0; r < DrawGrid1->FixedRows; ++r)
                FR += DrawGrid1->RowHeights(r);
            const int room = DrawGrid1->height() - FR;
            auto fits = [&](int from) {
                int sum = 0;
                for (int r = from; r < rows; ++r)
                    sum += DrawGrid1->RowHeights(r);
                return sum <= room;
            };
            // Moves up one row at a time while everything from the row above to the end still
            // fits.
            while (top > 1 && fits(top - 1))
                --top;
        }
    }
    // With only the title row there is nothing to scroll to.
    if (rows > 1) SetTopRow(std::max(top, 1));
}

// ---- column moves, width changes and the column editor

void TReportTStl::MoveColumn(int from, int to) {
    // Out-of-range positions and a move onto itself are ignored. FixedColumnCount stays as it is,
    // so a column moved in among the first ones becomes fixed and pushes another out.
    if (from < 0 || to < 0 || from >= ColumnCount || to >= ColumnCount || from == to) return;
    const int id = ColumnIds[from], units = ColumnWidthUnits[from];
    // Ids and widths are shifted in parallel and the moved column goes into the gap: moving 1 to 3
    // in A B C D gives A C D B. The ranges overlap, hence memmove.
    if (from < to) {
        std::memmove(&ColumnIds[from], &ColumnIds[from + 1], sizeof(int) * static_cast<size_t>(to - from));
        std::memmove(&ColumnWidthUnits[from], &ColumnWidthUnits[from + 1],
                     sizeof(int) * static_cast<size_t>(to - from));
    } else {
        std::memmove(&ColumnIds[to + 1], &ColumnIds[to], sizeof(int) * static_cast<size_t>(from - to));
        std::memmove(&ColumnWidthUnits[to + 1], &ColumnWidthUnits[to],
                     sizeof(int) * static_cast<size_t>(from - to));
    }
    ColumnIds[to] = id;
    ColumnWidthUnits[to] = units;
    SyncColumnLayout(false);
    LayoutGrids();
    Refresh();
}

// Turns dragged pixel widths back into units, from whichever grid was changed. The units are
// shared, so LayoutGrids then gives both sides the same width.
void TReportTStl::DrawGrid1ColWidthsChanged(TStlGrid* grid) {
    if (DrawGrid1->property("settingWidths").toBool()) return;
    for (int i = 0; i < ColumnCount && i < grid->ColCount(); ++i) {
        const int computed = ColumnPixelWidth(ColumnIds[i], ColumnWidthUnits[i]);
        const int actual = grid->ColWidths(i);
        if (actual == computed || computed <= 0) continue;
        const int u = ColumnWidthUnits[i];
        // Scales the units by the ratio of actual to computed width and rounds up: 10 units
        // computed as 86 pixels and dragged to 100 become 12.
        ColumnWidthUnits[i] = actual * u / computed + ((actual * u) % computed != 0 ? 1 : 0);
    }
    SyncColumnLayout(false);
    LayoutGrids();
    Refresh();
}

void TReportTStl::N10Click() {
    if (!ColumnBlock()) return;
    int result = 0;
    {
        TAdjTitle dialog(plat::DialogOwner(this));
        dialog.Setup(0, 1);
        result = dialog.exec();
    }
    if (result != 1) return;
    // Reads the block back into the board, then sets the pending sort from the sort now in force,
    // before anything is laid out or drawn.
    SyncColumnLayout(true);
    model.pending.kind = SortKind();
    model.pending.columnId = SortColumnId();
    LayoutGrids();
    Refresh();
}

// ---- layout on resizing

void TReportTStl::resizeEvent(QResizeEvent* e) {
    TChildView::resizeEvent(e);
    // Resizes that arrive before loading has finished are passed to the base class only.
    if (!loaded) return;
    LayoutGrids();
    Refresh();
}
