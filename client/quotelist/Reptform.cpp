// The quote list pane: construction, notifications, tabs, highlights, in-place redraws, scroll bars,
// cell and tab drawing, sorting, subscriptions, printing and the pane's menu.
#include "quotelist/Reptform.h"

#include "controls/Painttick.h"
#include "foundation/BaseLib.h"
#include "foundation/ColumnMenu.h"
#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "foundation/UtilData.h"
#include "network/InfoDispatch.h"
#include "network/PushRecords.h"
#include "network/RequestQueue.h"
#include "network/TNormalClnt.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/QtText.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/Adjtitle.h"
#include "quotelist/ColumnLayout.h"
#include "quotelist/QuoteColumns.h"
#include "views/FrameServices.h"
#include "views/Mvcmdbox.h"
#include "views/Mvmain.h"
#include "views/PaneRecords.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPointer>
#include <QPrinter>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <strings.h>

// Height of the selected row as a multiple of the other rows' height. BuildFonts sets it,
// SelectedRowHeight multiplies by it and the scroll bar sums add H * (CurrentRowZoom - 1) for the
// extra pixels: with 20-pixel rows and 1.5 the selected row is 30 high and adds 10. It is one
// variable for all lists, so the last BuildFonts run by a list decides it for the others too.
float CurrentRowZoom = 1.0f;

namespace {

constexpr uintptr_t kTimer1 = 1;
// Runs while HoldRowsUntilOrdered keeps the rows blank. ReleaseRows kills it, so it fires at most
// once for each hold.
constexpr uintptr_t kTimerHeldRows = 2;
// How long a restored list waits for its rows' order before it shows them in the order of the figures at hand.
constexpr uint32_t kHeldRowsMs = 2000;
// Tab counts taken from attributes or pane data are cut to this before block ids are copied,
// because the copies are sized by the count.
constexpr int kMaxTabs = 64;
// HighlightTick runs from 0 to 64999 and starts over, which keeps it within the 16 bits of
// ReportRow::stamp. IsRowHighlighted adds the same number back when a stamp was taken before the
// wrap.
constexpr int kHighlightWrap = 65000;

// Block names and captions are held in GBK and pass through here on their way into a Qt string.
QString Q(const std::string& gbk) {
    return QString::fromUtf8(plat::GbkToUtf8(gbk).c_str());
}

// Literals in this source are UTF-8 while titles, captions and cell texts are handled as GBK, so a
// literal goes through here before it is compared with such text, measured or drawn.
std::string G(const char* utf8) {
    return plat::Utf8ToGbk(utf8);
}

// A small negative value that rounds to zero loses its minus sign, so that a cell does not show
// "-0.00".
std::string Fixed(double v, int decimals, bool plus = false) {
    return WithoutNegativeZero(FixedFigure(v, decimals, plus));
}

// Returns nullptr when the block's group id matches none of the loaded groups; TabsChange then
// treats the block as an ordinary one.
BLOCKGROUP* GroupOf(const BLOCKINFO& b) {
    for (int i = 0; i < g_BlockGroupCount; ++i)
        if (g_BlockGroups[i].id == b.groupId) return &g_BlockGroups[i];
    return nullptr;
}

// The first id below or at the block's whose block is not of a drop-down group.
int BaseBlockId(int id) {
    // Typed blocks are expected to be numbered directly after the block they belong to. With 10 an
    // ordinary block and 11 and 12 typed, 12 steps down to 11 and then to 10. The walk also ends
    // at an id that has no block, and at 0.
    while (id > 0) {
        BLOCKINFO* b = TBlockGroup::FindBlock(id);
        if (!b || b->kind != BLOCK_TYPED) break;
        --id;
    }
    return id;
}

// Builds a font from a settings entry. A face passed in is used as it is, while the entry's own
// name is converted from GBK first. The style bits add up: 1 bold, 2 italic, 4 underlined, 8
// struck out, so style 5 gives a bold underlined font of weight 700.
plat::Font MakeFont(const FontEntry& e, int height, const char* face) {
    plat::FontSpec s;
    char name[16] = {};
    // The buffer starts zeroed, so a name shorter than it is terminated even when the entry fills
    // its whole field.
    std::memcpy(name, e.face, sizeof(e.face));
    s.face = face ? face : plat::GbkToUtf8(name);
    s.height = height;
    s.weight = (e.style & 1) ? 700 : 400;
    s.italic = (e.style & 2) != 0;
    s.underline = (e.style & 4) != 0;
    s.strikeOut = (e.style & 8) != 0;
    return plat::CreateFont(s);
}

// Win32 scroll information (minimum, maximum, page, position) on a Qt scroll bar.
void SetScrollInfo(QScrollBar* bar, int minimum, int maximum, int page, int position) {
    // A page of at least 1 keeps the range arithmetic and the page step meaningful while the grid
    // has no height yet.
    page = std::max(page, 1);
    // Win32 counts the page inside the maximum, whereas Qt's maximum is the last position the bar
    // can take. For 0 to 99 with a page of 20 the last position is 99 - 20 + 1 = 80. A page longer
    // than the range leaves the single position minimum.
    int top = std::max(minimum, maximum - page + 1);
    bar->setPageStep(page);
    bar->setRange(minimum, top);
    // Changing the range or the value emits valueChanged, so callers set syncingBars_ around this
    // call; otherwise the handlers would scroll the grid and activate the pane.
    bar->setValue(std::clamp(position, minimum, top));
}

} // namespace

// The hooks are built at the first call and live until the program ends, so they can be filled
// before any list exists. The returned reference stays valid and is shared by all lists.
ReportFrameHooks& GetReportFrameHooks() {
    static ReportFrameHooks hooks;
    return hooks;
}

// ---- TReportGrid

void TReportGrid::Invalidate() {
    // update() alone would only copy the kept image to the screen again. The flag makes the next
    // paintEvent rebuild that image, and several calls before that paint cost one rebuild.
    dirty_ = true;
    update();
}

// Returns the y of a grid row, or -1 when it is out of range, scrolled away under the fixed rows
// or below the client area. Heights are summed rather than multiplied because the selected row may
// be taller. With one fixed row, top row 5 and an advance of 21 each, row 7 starts at 21 + 21 + 21
// = 63.
int TReportGrid::RowTop(int row) const {
    if (row < 0 || row >= RowCount()) return -1;
    if (row >= FixedRows && row < TopRow()) return -1;
    const int clientHeight = ClientHeight();
    int y = 0;
    for (int r = 0; r < FixedRows && r < row; ++r)
        y += RowAdvance(r);
    if (row >= FixedRows)
        for (int r = TopRow(); r < row; ++r) {
            // Leaving as soon as the sum passes the client height bounds the work by the rows on
            // the screen, even for a row thousands of places further down.
            y += RowAdvance(r);
            if (y >= clientHeight) return -1;
        }
    return y < clientHeight ? y : -1;
}

// The counterpart of RowTop for columns: -1 for a column out of range, scrolled away behind the
// fixed ones or starting past the right edge.
int TReportGrid::ColLeft(int col) const {
    if (col < 0 || col >= ColCount()) return -1;
    if (col >= FixedCols && col < LeftCol()) return -1;
    int x = 0;
    for (int c = 0; c < FixedCols && c < col; ++c)
        x += ColAdvance(c);
    if (col >= FixedCols)
        for (int c = LeftCol(); c < col; ++c)
            x += ColAdvance(c);
    return x < ClientWidth() ? x : -1;
}

// BuildCellLook asks for this count for the cells it builds, so a paint pass counts once and keeps
// the result in passVisibleCols_. Outside a pass that field is -1 and the count is made afresh,
// since widths, scroll position and window size may have changed.
int TReportGrid::VisibleColCount() const {
    return passVisibleCols_ >= 0 ? passVisibleCols_ : CountVisibleCols();
}

// Counts the scrolling columns that fit completely beside the fixed ones. With 300 pixels, a fixed
// column of 100 and others of 80, the edges reach 180, 260 and 340, so the answer is 2. A column
// cut off at the edge is not counted; BuildCellLook allows for it separately.
int TReportGrid::CountVisibleCols() const {
    int x = 0;
    for (int c = 0; c < FixedCols && c < ColCount(); ++c)
        x += ColAdvance(c);
    int n = 0;
    for (int c = LeftCol(); c < ColCount(); ++c) {
        x += ColAdvance(c);
        if (x > ClientWidth()) break;
        ++n;
    }
    // At least 1 even when the first scrolling column is wider than the space, so paging and range
    // loops have a column to work with.
    return std::max(1, n);
}

// Cells of the fixed columns are not marked selected even in the selected row.
controls::TGridDrawState TReportGrid::StateOf(int col, int row) const {
    controls::TGridDrawState st = 0;
    if (row < FixedRows || col < FixedCols) st |= controls::gdFixed;
    if (row == Row() && col >= FixedCols && row >= FixedRows) st |= controls::gdSelected;
    return st;
}

void TReportGrid::Paint(plat::Canvas& dc) {
    // The looks are not recorded for this canvas: shown_ describes what stands in kept_, and
    // recording another target would make later comparisons skip cells that still need painting.
    PaintCells(dc, false);
}

// Only the cells in view are painted: rows and columns are walked from the fixed bands and the
// top-left cell until the client area is full. The background is filled only where no cell paints
// its own: the rest of the grid and the scrolling columns out of view.
int TReportGrid::PaintCells(plat::Canvas& dc, bool keep) {
    // The number of passes also serves as a version: TitleRenames reads its file again when this
    // count has moved on.
    ++fullPaints_;
    passVisibleCols_ = CountVisibleCols();
    const int w = ClientWidth(), h = ClientHeight();
    std::vector<std::pair<int, int>> cols; // column, left
    int right = 0;
    for (int c = 0, x = 0; c < ColCount() && x < w; ++c) {
        // Columns between the fixed band and LeftCol are passed over without advancing x, which
        // puts the first scrolling column right beside the fixed ones. The row loop below does the
        // same with TopRow.
        if (c >= FixedCols && c < LeftCol()) continue;
        cols.emplace_back(c, x);
        x += ColAdvance(c);
        right = x;
    }
    std::vector<std::pair<int, int>> rows; // row, top
    int bottom = 0;
    for (int r = 0, y = 0; r < RowCount() && y < h; ++r) {
        if (r >= FixedRows && r < TopRow()) continue;
        rows.emplace_back(r, y);
        y += RowAdvance(r);
        bottom = y;
    }
    // Without the two look callbacks it is not known which cells paint their own background, so
    // the whole area is filled. With them only the strips right of the last column and below the
    // last row are filled, which saves painting most pixels twice.
    if (!BuildLook || !PaintLook) {
        dc.FillRect(plat::Rect{0, 0, width(), height()}, background);
    } else {
        dc.FillRect(plat::Rect{right, 0, width(), height()}, background);
        dc.FillRect(plat::Rect{0, bottom, std::min(right, width()), height()}, background);
    }
    // The table has a place for every column, in view or not, so a cell is found by its column
    // number directly: with 20 columns, slot 3 and column 5 give place 3 * 20 + 5 = 65. Places of
    // columns out of view keep the empty Shown.
    if (keep) {
        shownCols_ = ColCount();
        shown_.assign(rows.size() * static_cast<size_t>(shownCols_), Shown{});
    }
    int painted = 0;
    for (size_t slot = 0; slot < rows.size(); ++slot) {
        const auto [r, y] = rows[slot];
        if (!BuildLook || !PaintLook) {
            for (const auto& [c, x] : cols)
                DrawCell(dc, c, r, plat::Rect{x, y, x + ColWidths(c), y + RowHeights(r)}, StateOf(c, r));
            painted += static_cast<int>(cols.size());
            continue;
        }
        // The row's looks first, so that a cell out of view shows the background under the edge
        // that the cell before it paints over.
        rowLooks_.resize(cols.size());
        // A row's looks are built into a buffer reused from row to row, so its memory is allocated
        // once and then kept.
        for (size_t i = 0; i < cols.size(); ++i) {
            const auto [c, x] = cols[i];
            plat::Rect rect{x, y, x + ColWidths(c), y + RowHeights(r)};
            BuildLook(c, r, rect, &rowLooks_[i]);
            if (rowLooks_[i].content == CellLook::NOTHING) dc.FillRect(rect, background);
        }
        // Left to right matters: PaintCellLook fills one pixel past the cell's right edge, and the
        // next cell then covers that pixel with its own background.
        for (size_t i = 0; i < cols.size(); ++i) {
            const auto [c, x] = cols[i];
            plat::Rect rect{x, y, x + ColWidths(c), y + RowHeights(r)};
            if (rowLooks_[i].content != CellLook::NOTHING) {
                PaintLook(dc, rect, rowLooks_[i]);
                ++painted;
            }
            if (keep && c < shownCols_)
                shown_[slot * static_cast<size_t>(shownCols_) + static_cast<size_t>(c)] =
                    Shown{r, rect, std::move(rowLooks_[i])};
        }
    }
    // Back to counting on demand; a value left here would outlive the next resize or scroll.
    passVisibleCols_ = -1;
    return painted;
}

// Finds what kept_ shows for a cell. Slots count the fixed rows first and then the rows from
// TopRow on: with one fixed row and top row 5, row 7 is in slot 1 + 7 - 5 = 3. Returns nullptr
// when nothing is recorded for the cell.
TReportGrid::Shown* TReportGrid::ShownCell(int col, int row) {
    if (col < 0 || col >= shownCols_) return nullptr;
    int slot = row < FixedRows ? row : FixedRows + row - TopRow();
    if (slot < 0 || static_cast<size_t>(slot + 1) * static_cast<size_t>(shownCols_) > shown_.size())
        return nullptr;
    Shown& s = shown_[static_cast<size_t>(slot) * static_cast<size_t>(shownCols_) + static_cast<size_t>(col)];
    // The stored row number guards against a table recorded at another scroll position: with top
    // row 5, row 4 maps to slot 0, which holds the title row, and is refused here.
    return s.row == row ? &s : nullptr;
}

// A cell is painted in place only when its look or its place changed, clipped to its own columns: the
// edge it would paint over the next cell belongs to that cell, unless no cell follows it.
void TReportGrid::PaintRowCells(plat::Canvas& dc, int row, int y, int onlyCol) {
    const int w = ClientWidth(), h = ClientHeight();
    // Columns, rectangles and looks are kept as three parallel lists that the loops below index
    // alike. They are members so that frequent quote updates do not allocate anew.
    rowLooks_.clear();
    rowRects_.clear();
    std::vector<int>& cols = rowCols_;
    cols.clear();
    for (int c = 0, x = 0; c < ColCount() && x < w; ++c) {
        if (c >= FixedCols && c < LeftCol()) continue;
        cols.push_back(c);
        rowRects_.push_back(plat::Rect{x, y, x + ColWidths(c), y + RowHeights(row)});
        x += ColAdvance(c);
    }
    rowLooks_.resize(cols.size());
    // When a single column is wanted, its right neighbour's look is built as well, because the
    // clipping and the border repair below depend on what stands there.
    for (size_t i = 0; i < cols.size(); ++i)
        if (onlyCol < 0 || cols[i] == onlyCol || (i > 0 && cols[i - 1] == onlyCol))
            BuildLook(cols[i], row, rowRects_[i], &rowLooks_[i]);
    for (size_t i = 0; i < cols.size(); ++i) {
        if (onlyCol >= 0 && cols[i] != onlyCol) continue;
        const CellLook& look = rowLooks_[i];
        const plat::Rect& rect = rowRects_[i];
        Shown* shown = ShownCell(cols[i], row);
        // Most of the saving is here: a quote that changes two figures repaints two cells, and the
        // cells whose text, colours and place are the same cost only the comparison.
        if (shown && shown->rect == rect && shown->look == look) continue;
        if (look.content != CellLook::NOTHING) {
            // A cell followed by another must keep off the neighbour's first pixel, since the
            // neighbour may not be painted again. The last cell in view has no one to cover that
            // pixel and paints it itself.
            const bool followed = i + 1 < cols.size() && rowLooks_[i + 1].content != CellLook::NOTHING;
            plat::Rect clip{rect.left, rect.top, std::min(rect.right + (followed ? 0 : 1), w),
                            std::min(rect.bottom, h)};
            dc.SetClip(&clip);
            PaintLook(dc, rect, look);
            ++cellsPainted_;
            // What the cells painted after this one draw over its edges: the selected row's border of
            // the next cell over its last column, the grid line of the cell below over its last row.
            if (followed && rowLooks_[i + 1].border != CellLook::NO_BORDER) {
                plat::Rect edge{rect.right - 1, rect.top, std::min(rect.right, w), std::min(rect.bottom, h)};
                dc.SetClip(&edge);
                PaintLook(dc, rowRects_[i + 1], rowLooks_[i + 1]);
            }
            if (row + 1 < RowCount() && rect.bottom < h) {
                plat::Rect below{rect.left, rect.bottom, rect.right, rect.bottom + RowHeights(row + 1)};
                CellLook under;
                BuildLook(cols[i], row + 1, below, &under);
                if (under.gridLines && (under.content == CellLook::TEXT || under.content == CellLook::PAIR)) {
                    plat::Rect edge{rect.left, rect.bottom - 1, std::min(rect.right, w), rect.bottom};
                    dc.SetClip(&edge);
                    PaintLook(dc, below, under);
                }
            }
        }
        // The record has to follow the image, or the next comparison would go by an older look.
        // Moving the look away is possible here because later turns of the loop look at their own
        // cell and the one after it, not back at this one.
        if (shown) {
            shown->rect = rect;
            shown->look = std::move(rowLooks_[i]);
        }
    }
}

void TReportGrid::PaintPending(plat::Canvas& dc) {
    // Brings kept_ up to date for the rows and cells marked since the last paint. Places are
    // worked out again from the row and column numbers, because the grid may have scrolled since
    // they were marked; what is out of view by now is skipped.
    passVisibleCols_ = CountVisibleCols();
    // Sorted and without duplicates, each row is painted once, and the loop over single cells can
    // look up by binary search whether its row has been done already.
    std::sort(pendingRows_.begin(), pendingRows_.end());
    pendingRows_.erase(std::unique(pendingRows_.begin(), pendingRows_.end()), pendingRows_.end());
    for (int row : pendingRows_) {
        int y = RowTop(row);
        if (y >= 0) PaintRowCells(dc, row, y, -1);
    }
    for (const auto& [col, row] : pendingCells_) {
        int y = RowTop(row);
        if (y >= 0 && ColLeft(col) >= 0 && !std::binary_search(pendingRows_.begin(), pendingRows_.end(), row))
            PaintRowCells(dc, row, y, col);
    }
    // Runs through pendingRows_ to reset the marks in pendingTop_, so it has to come while that
    // list is still filled.
    ClearPendingRows();
    pendingCells_.clear();
    // PaintRowCells leaves its last clip set; without this, anything drawn on the canvas
    // afterwards would be cut to that cell.
    dc.SetClip(nullptr);
    passVisibleCols_ = -1;
}

// Marks one cell for the next tick. When the cell is not in view, a full repaint is already due,
// the kept image has another size or the look callbacks are missing, it falls back to a full
// repaint.
void TReportGrid::DrawCellInPlace(int col, int row) {
    int x = ColLeft(col), y = RowTop(row);
    if (x < 0 || y < 0 || dirty_ || kept_.size() != size() || !BuildLook || !PaintLook) {
        Invalidate();
        return;
    }
    pendingCells_.emplace_back(col, row);
    // One pixel wider than the column, because the last cell in view also paints the pixel past
    // its right edge.
    QRect area(x, y, ColWidths(col) + 1, RowHeights(row));
    // paintEvent compares its region with this one: an area marked here needs the pending cells,
    // anything outside asks for the whole grid.
    partial_ += area;
    controls::UpdateOnTick(this, area);
}

// Marks a whole row for the next tick. Unlike DrawCellInPlace, a row out of view is simply
// ignored, so callers may pass any row whose security changed.
void TReportGrid::DrawRowInPlace(int row) {
    int y = RowTop(row);
    if (y < 0) return;
    if (dirty_ || kept_.size() != size() || !BuildLook || !PaintLook) {
        Invalidate();
        return;
    }
    // A row that already waits at the same place for the tick is not added again: a busy security's
    // quotes between two ticks cost one mark.
    if (row < static_cast<int>(pendingTop_.size()) && pendingTop_[row] == y) return;
    // pendingTop_ holds for each grid row the y at which it waits, -1 when it does not wait. After
    // a scroll the y differs, so the row is marked again at its new place.
    if (row >= static_cast<int>(pendingTop_.size())) pendingTop_.resize(row + 1u, -1);
    pendingTop_[row] = y;
    pendingRows_.push_back(row);
    QRect area(0, y, width(), RowHeights(row));
    partial_ += area;
    controls::UpdateOnTick(this, area);
}

// Resets the marks of the rows that waited instead of the whole pendingTop_, whose length follows
// the highest row ever marked and not the number of rows waiting.
void TReportGrid::ClearPendingRows() {
    for (int row : pendingRows_)
        if (row >= 0 && row < static_cast<int>(pendingTop_.size())) pendingTop_[row] = -1;
    pendingRows_.clear();
}

// Rebuilds kept_ completely and returns the number of cells painted; 0 when no image of the
// widget's size could be made, in which case dirty_ is left as it was.
int TReportGrid::RepaintKept() {
    if (kept_.size() != size() || kept_.format() != QImage::Format_RGB32) {
        kept_ = QImage(size(), QImage::Format_RGB32);
        if (kept_.isNull()) return 0;
    }
    // A full pass paints current figures everywhere, so rows and cells still waiting have nothing
    // left to do.
    ClearPendingRows();
    pendingCells_.clear();
    plat::Canvas c(&kept_);
    int painted = PaintCells(c, true);
    cellsPainted_ += painted;
    dirty_ = false;
    return painted;
}

void TReportGrid::paintEvent(QPaintEvent* e) {
    if (width() <= 0 || height() <= 0) return;
    // The areas of rows and cells redrawn in place need only their pending cells painted; an area
    // still waiting for the tick stays one after any paint (the kept image is up to date afterwards).
    bool full = dirty_ || kept_.size() != size() || !e->region().subtracted(partial_).isEmpty();
    // The parts of this paint are taken off after the decision above; taking them off earlier
    // would make each in-place redraw look like a request for the whole grid.
    partial_ -= e->region();
    if (full) {
        RepaintKept();
        if (kept_.isNull()) return;
    } else if (!pendingRows_.empty() || !pendingCells_.empty()) {
        plat::Canvas c(&kept_);
        PaintPending(c);
    }
    QPainter p(this);
    // The screen is served from the kept image, so uncovering a part of the window or a repaint
    // request from Qt does not depend on how the cells were drawn.
    controls::BlitRegion(p, kept_, e->region());
    // Scrolling is reported from the paint that shows it, so several changes of the top row before
    // one paint give one call. The first paint records the position without reporting, because
    // lastTop_ is still negative.
    if (TopRow() != lastTop_ || LeftCol() != lastLeft_) {
        bool first = lastTop_ < 0;
        lastTop_ = TopRow();
        lastLeft_ = LeftCol();
        if (!first && OnTopLeftChanged) OnTopLeftChanged();
    }
}

void TReportGrid::contextMenuEvent(QContextMenuEvent* e) {
    if (OnContextMenu) OnContextMenu(e->globalPos().x(), e->globalPos().y());
}

void TReportGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    if (OnDoubleClick) OnDoubleClick(controls::MouseX(e), controls::MouseY(e));
}

// ---- construction and closing

TReport::TReport(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data, EArray<VIEW_ATTR_15>* hist,
                 PaneNode* node)
    : TChildView(page, a, data, hist, node) {
    resetPosition = 0;
    // A pane opened without attributes starts from the defaults of the report view; the view type
    // is then set in either case, so that the pane is saved as a list.
    if (a)
        attr = *a;
    else
        SetDefaultViewAttr(VIEW_TYPE_REPORT, &attr);
    attr.viewType = VIEW_TYPE_REPORT;
    attr.LoadPropertyFlags();
    // The same limits as in Notify's zoom case. BuildFonts subtracts the zoom from the font
    // heights, so a value from outside the range would give unusable fonts.
    if (attr.zoom < 1 || attr.zoom > 10) attr.zoom = 1;

    // The tabs have to be restored first, since the next step looks through them and may change
    // the current block or append a tab.
    RestoreTabsAndColumns();
    KeepStockInTabs();

    // The columns the pane data carries are handed to the layout loader as a fallback.
    // ApplyColumnLayout later takes the columns from the loaded table.
    FallbackColumns fallback;
    fallback.columnCount = static_cast<int32_t>(paneData->columnCount);
    fallback.fixedColumns = static_cast<int32_t>(paneData->fixedColumns);
    fallback.ids = paneData->columnIds;
    LoadColumnLayouts(fallback);

    // The buffers are allocated once at full size, 7168 * 13 = 93184 bytes for the rows, so
    // loading and sorting never have to grow them. Place i of sortValues belongs to place i of
    // rows while a value sort runs.
    rows = static_cast<ReportRow*>(MemAlloc(sizeof(ReportRow) * kMaxReportRows));
    sortValues = static_cast<double*>(MemAlloc(sizeof(double) * kMaxReportRows));
    // If either allocation fails the capacity is 0, and LoadRowsFromBlock then loads an empty list
    // instead of writing through a null pointer.
    rowCapacity_ = rows && sortValues ? kMaxReportRows : 0;
    HighlightTick = 0;
    currentBlock = nullptr;
    rowCount = tabCount = currentTab = 0;
    RowsChanged();

    auto& q = GetFrameQueries();
    gridLines = q.reportGridding && q.reportGridding() ? 1 : 0;
    invertDisplay = ConfigureMgr::Instance()->GetInt(kInvertDisplay);

    CreateGrid();
    CreateTabsAndScrollBars();
    // The command box existed before the grid and would be covered by it, since a later child lies
    // on top.
    if (CmdBox())
        if (QWidget* box = plat::GetWidget(CmdBox()->GetHandle())) box->raise();
    BuildPopupMenu();
    InstallInputHandlers();

    plat::SetTimer(Handle(), kTimer1, 100);
    // The grid, the panels and the bars must exist by now. As no block is current yet, this builds
    // the fonts and colours and leaves the columns for the first tab change.
    ApplyDisplaySettings();
    // A list kept with its page (or in the pane's history) comes back in the direction it was sorted.
    sortDescending = (attr.viewFlags & REPORT_SORT_ASCENDING) ? 0 : 1;
    requestCounter = 0;
    UpdateHotkeyCaptions();
    FormResize();
}

// The pane data carries the tabs and columns the pane showed last; the current block stays one of the tabs.
void TReport::RestoreTabsAndColumns() {
    // A count of zero in the pane data means there is nothing to restore, and the attribute's own
    // tabs or columns stay. The counts are cut to 64 tabs and 128 columns before the copies, which
    // are sized by them.
    if (paneData->tabCount > 0) {
        attr.tabCount = std::min<uint32_t>(uint32_t{paneData->tabCount}, kMaxTabs);
        std::memcpy(attr.tabBlockIds, paneData->tabBlockIds, sizeof(uint16_t) * attr.tabCount);
        attr.currentBlock = paneData->currentBlock;
    }
    if (paneData->columnCount > 0) {
        attr.columnCount = std::min(uint32_t{paneData->columnCount}, 128u);
        std::memcpy(attr.columnIds, paneData->columnIds, attr.columnCount);
        attr.sortColumn = paneData->sortColumn;
        attr.fixedColumns = paneData->fixedColumns;
    }
    attr.tabCount = std::min<uint32_t>(uint32_t{attr.tabCount}, kMaxTabs);
    bool inTabs = false;
    // A current block that is not among the tabs would leave no tab to select, so the first tab
    // takes over.
    for (uint32_t i = 0; i < attr.tabCount; ++i)
        inTabs = inTabs || attr.tabBlockIds[i] == attr.currentBlock;
    if (!inTabs && attr.tabCount > 0) attr.currentBlock = attr.tabBlockIds[0];
}

// The view's security stays visible: its block's tab, another tab that holds it, or a new tab.
void TReport::KeepStockInTabs() {
    // Tells whether a block lists the view's security, by market and index. A block that is
    // missing or has no members holds nothing.
    auto holds = [&](int id) {
        const BLOCKINFO* b = TBlockGroup::FindBlock(id);
        if (!b || !b->members) return false;
        for (int i = 0; i < b->Count(); ++i)
            if (b->members[i].market == attr.stock.market &&
                static_cast<uint16_t>(b->members[i].index) == attr.stock.index)
                return true;
        return false;
    };
    // The search goes from cheap to far: the current block, then the other tabs in order, then any
    // block that holds the security. Without a valid security, or when no block holds it, the tabs
    // stay as they are.
    if (attr.stock.IsValid() && !holds(attr.currentBlock)) {
        bool found = false;
        for (uint32_t i = 0; i < attr.tabCount && !found; ++i)
            if (holds(attr.tabBlockIds[i])) {
                attr.currentBlock = attr.tabBlockIds[i];
                found = true;
            }
        int id = found ? -1 : TBlockGroup::FindBlockOfStock(attr.stock);
        if (!found && id >= 0) {
            // The new tab goes to the end; with all 64 places taken it replaces the last one, as
            // min(64, 63) gives place 63 and the count stays 64. With 3 tabs it becomes the
            // fourth.
            uint32_t at = std::min<uint32_t>(uint32_t{attr.tabCount}, kMaxTabs - 1);
            attr.tabBlockIds[at] = static_cast<uint16_t>(id);
            attr.tabCount = at + 1;
            attr.currentBlock = id;
        }
    }
}

void TReport::CreateGrid() {
    DrawGrid1 = new TReportGrid(this);
    DrawGrid1->show();
    // The grid's own bars are switched off, because ScrollBar1 and ScrollBar2 of the form take
    // their place and are kept in step by UpdateHorzScrollBar and UpdateVertScrollBar.
    DrawGrid1->SetScrollBars(controls::ssNone);
    DrawGrid1->Options = controls::goColSizing | controls::goColMoving;
    DrawGrid1->OnColumnMoved = [this](controls::TGridBase*, int from, int to) {
        DrawGrid1ColumnMoved(from, to);
    };
    DrawGrid1->SetDefaultColWidth(80);
    DrawGrid1->SetDefaultRowHeight(20);
    DrawGrid1->SetRowCount(2);
    DrawGrid1->SetColCount(2);
    // Draws a cell in one go for a grid pass made without the two look callbacks set below.
    DrawGrid1->OnDrawCell = [this](controls::TGridBase*, int c, int r, const plat::Rect& rect,
                                   controls::TGridDrawState st,
                                   plat::Canvas& dc) { DrawGrid1DrawCell(c, r, rect, st, dc); };
    DrawGrid1->OnTopLeftChanged = [this] { DrawGrid1TopLeftChanged(); };
    // Building and painting a cell are separate callbacks so that the grid can compare a new look
    // with the one on the screen and skip the painting when they are equal.
    DrawGrid1->BuildLook = [this](int c, int r, const plat::Rect& rect, CellLook* look) {
        BuildCellLook(c, r, rect, look);
    };
    DrawGrid1->PaintLook = [this](plat::Canvas& dc, const plat::Rect& rect, const CellLook& look) {
        PaintCellLook(dc, rect, look);
    };
    DrawGrid1->OnSelectCell = [this](controls::TGridBase*, int, int row, bool& can) {
        // The title row cannot be selected. An empty list still has grid row 1 as a blank row, and
        // max(rowCount, 1) keeps that row selectable.
        can = row >= 1 && row <= std::max(rowCount, 1);
    };
    DrawGrid1->OnContextMenu = [this](int x, int y) {
        if (!PopupMenu1) return;
        Activate();
        PopupMenu1->popup(QPoint(x, y));
    };
    DrawGrid1->OnDoubleClick = [this](int x, int y) { DrawGrid1DoubleClick(x, y); };
}

// A double click on a data row opens its security; on a column title it sorts by that column.
void TReport::DrawGrid1DoubleClick(int x, int y) {
    // MouseToCell fails for a click outside the cells, such as the space below the last row, and
    // the click is then ignored.
    int c = 0, r = 0;
    if (!DrawGrid1->MouseToCell(x, y, &c, &r)) return;
    if (r >= 1) {
        DrawGrid1DataDblClick();
        return;
    }
    if (c >= static_cast<int>(attr.columnCount)) return;
    const int id = attr.columnIds[c];
    // Columns that have no order of their own are not sorted.
    if (Tabs->TabIndex() < 0 || !IsSortableByTitle(id)) return;
    // PlaceSelection will select the first row and show the top instead of following the selected
    // security, so the best rows of the new order are in view.
    resetPosition = 1;
    restoreTopRow = 0;
    // The sorted column turns its direction round; another column keeps the direction in force.
    if (attr.sortColumn == id)
        sortDescending = !sortDescending;
    else
        attr.sortColumn = id;
    // A server result still under way carries the earlier number, and WndProc will drop it instead
    // of letting it overwrite this order.
    ++requestCounter;
    SortRows(true);
    DrawGrid1->Invalidate();
}

void TReport::CreateTabsAndScrollBars() {
    // The strip at the bottom holds the tabs and, in Panel1, the horizontal bar. Panel2 at the
    // right holds the vertical bar below the small filled box Panel3. FormResize sets all their
    // places.
    ToolPanel = new QWidget(this);
    ToolPanel->show();
    Tabs = new controls::TXemoTabSet(ToolPanel);
    Tabs->show();
    Tabs->OnChange = [this](controls::TXemoTabSet*, int t, bool& allow) { TabsChange(true, t, allow); };
    Tabs->OnLButtonDown = [this](controls::TXemoTabSet*, int t, int offset) {
        return TabsLButtonDown(t, offset);
    };
    Tabs->OnDrawBackGround = [this](controls::TXemoTabSet*, plat::Canvas& dc, const plat::Rect* r) {
        TabsDrawBackGround(dc, *r);
    };
    Tabs->OnDrawItem = [this](controls::TXemoTabSet*, plat::Canvas& dc, const plat::Rect* r,
                              const std::string& caption, bool selected,
                              bool hot) { TabsDrawItem(dc, *r, caption, selected, hot); };
    Panel1 = new QWidget(ToolPanel);
    ScrollBar1 = new controls::TXemoScrollBar(Qt::Horizontal, Panel1);
    Panel2 = new QWidget(this);
    Panel3 = new QWidget(Panel2);
    Panel3->setAutoFillBackground(true);
    ScrollBar2 = new controls::TXemoScrollBar(Qt::Vertical, Panel2);
    ScrollBar1->setFocusPolicy(Qt::NoFocus);
    ScrollBar2->setFocusPolicy(Qt::NoFocus);
    // syncingBars_ is set while the code itself moves a bar to match the grid. Without the test
    // that would scroll the grid a second time and activate the pane.
    QObject::connect(ScrollBar2, &QScrollBar::valueChanged, [this](int v) {
        if (!syncingBars_) ScrollRowsTo(v);
    });
    QObject::connect(ScrollBar1, &QScrollBar::valueChanged, [this](int v) {
        if (!syncingBars_) ScrollColumnsTo(v);
    });
    QObject::connect(ScrollBar1, &QAbstractSlider::actionTriggered, [this](int a) { ScrollBar1Scroll(a); });
    QObject::connect(ScrollBar2, &QAbstractSlider::actionTriggered, [this](int a) { ScrollBar2Scroll(a); });
    // Dragging the row bar holds the subscription back until the bar is let go.
    QObject::connect(ScrollBar2, &QScrollBar::sliderPressed, [this] {
        // While this is set DrawGrid1TopLeftChanged posts no subscription update, so the rows
        // rushing past are not subscribed one after another. Clearing restoreTopRow keeps a later
        // sort from jumping back to the saved top row.
        StockPagingActive = 1;
        restoreTopRow = 0;
    });
    QObject::connect(ScrollBar2, &QScrollBar::sliderReleased, [this] {
        StockPagingActive = 0;
        PostSubscriptionUpdate();
    });
    Panel3->show();
    ScrollBar1->show();
    ScrollBar2->show();
    // Both bars start hidden; the two update methods show them when the rows or columns do not
    // fit.
    Panel1->hide();
    Panel2->hide();
}

TReport::~TReport() {
    FormClose();
}

void TReport::FormClose() {
    // The destructor calls this as well, so a pane that was closed before must not free its rows
    // or kill its timers again.
    if (closed_) return;
    closed_ = true;
    plat::KillTimer(Handle(), kTimer1);
    plat::KillTimer(Handle(), kTimerHeldRows);
    StockPagingActive = 0;
    if (rows) MemFree(rows);
    if (sortValues) MemFree(sortValues);
    // With null pointers, no capacity and no rows, the loops over rows end at once should anything
    // still call in while the pane is going away.
    rows = nullptr;
    sortValues = nullptr;
    rowCapacity_ = 0;
    rowCount = 0;
    RowsChanged();
    nameFont = numberFont = titleFont = selectedFont = plat::Font();
    TChildView::FormClose();
}

// ---- layout of the form

void TReport::resizeEvent(QResizeEvent* e) {
    TChildView::resizeEvent(e);
    FormResize();
}

// Lays out the form: a strip of 22 pixels at the bottom, a bar of 17 at the right. At 800 by 600
// with both bars shown the grid is 783 by 578 and the tabs are 740 wide. The update methods at the
// end call back here when a bar appears or disappears; that stops once the bars' visibility no
// longer changes.
void TReport::FormResize() {
    const int w = width(), h = height(), toolH = 22, barW = 17;
    // isVisibleTo tells whether the panel would be shown along with the form, which is also right
    // while the form itself is still hidden.
    int gridW = Panel2->isVisibleTo(this) ? w - barW : w;
    ToolPanel->setGeometry(0, h - toolH, w, toolH);
    bool horz = Panel1->isVisibleTo(ToolPanel);
    Tabs->setGeometry(0, 0, horz ? w - 60 : w, toolH);
    Panel1->setGeometry(w - 60, 0, 60, toolH);
    ScrollBar1->setGeometry(0, 2, 60, toolH - 2);
    Panel2->setGeometry(w - barW, 0, barW, h - toolH);
    Panel3->setGeometry(0, 0, barW, 15);
    ScrollBar2->setGeometry(0, 15, barW, std::max(0, h - toolH - 15));
    DrawGrid1->setGeometry(0, 0, std::max(0, gridW), std::max(0, h - toolH));
    UpdateVertScrollBar();
    UpdateHorzScrollBar();
}

void TReport::FormPaint(plat::Canvas& c) {
    c.FillRect({0, 0, width(), height()}, DisplayColor(17));
}

// ---- fonts and display settings

int TReport::DefaultRowHeight() const {
    return DrawGrid1->DefaultRowHeight();
}

int TReport::SelectedRowHeight() const {
    // The product is truncated to whole pixels.
    return static_cast<int>(DefaultRowHeight() * CurrentRowZoom);
}

void TReport::BuildFonts() {
    // Heights are passed as negative numbers that grow with the zoom: an entry of size 12 gives 1
    // - 12 - 1 = -12 at zoom 1 and -14 at zoom 3. The selected row's font is larger by
    // BSZoom2Value on top of that.
    const FontEntry& f12 = DisplaySettings.fonts[11];
    const FontEntry& f13 = DisplaySettings.fonts[12];
    const FontEntry& f14 = DisplaySettings.fonts[13];
    const int z = attr.zoom;
    nameFont = MakeFont(f12, 1 - f12.size - z, nullptr);
    numberFont = MakeFont(f13, 1 - f13.size - z, nullptr);
    titleFont = MakeFont(f14, 1 - f14.size - z, nullptr);
    char face[16] = {};
    std::memcpy(face, f13.face, sizeof(f13.face));
    // System and Fixedsys are bitmap fonts and do not scale freely, so the enlarged figures use
    // Arial in their place, 3 units larger.
    bool system = strcasecmp(face, "System") == 0 || strcasecmp(face, "Fixedsys") == 0;
    selectedFont =
        MakeFont(f13, 1 - f13.size - z - BSZoom2Value - (system ? 3 : 0), system ? "Arial" : nullptr);

    // Stays at 1 when no enlargement is set, and the selected row is then as high as the others.
    CurrentRowZoom = 1.0f;
    if (BSZoom2Value > 0) {
        plat::Canvas* dc = plat::GetDC(0);
        auto height = [&](const plat::Font& f, const char* text) {
            dc->SelectFont(f);
            return dc->GetTextExtent(G(text)).cy;
        };
        // The denominator others + 6 is the row height ApplyColumnLayout sets. With the normal
        // fonts 18 high and the selected font 28, the factor is (28 + 8) / (18 + 6) = 1.5.
        int others = std::max({height(nameFont, "字"), height(titleFont, "字"), height(numberFont, "8")});
        CurrentRowZoom = static_cast<float>(height(selectedFont, "8") + 8) / static_cast<float>(others + 6);
        plat::ReleaseDC(0, dc);
    }
}

void TReport::ApplyDisplaySettings() {
    // The fonts come first: column widths and row heights are measured from them, and the selected
    // row's height below uses the factor BuildFonts computed.
    BuildFonts();
    if (currentBlock) ApplyColumnLayout(true);
    UpdateHorzScrollBar();
    DrawGrid1->background = DisplayColor(17);
    QPalette pal = Panel3->palette();
    pal.setColor(QPalette::Window, controls::ToQColor(DisplayColor(17)));
    Panel3->setPalette(pal);
    if (DrawGrid1->Row() >= 1 && DrawGrid1->Row() < DrawGrid1->RowCount())
        DrawGrid1->SetRowHeights(DrawGrid1->Row(), SelectedRowHeight());
    DrawGrid1->Invalidate();
    TChildView::ApplyDisplaySettings();
}

// ---- columns

void TReport::ApplyColumnLayout(bool keepSort) {
    // Widths in the layout table are counted in characters, so one Chinese character and one digit
    // are measured in each font they will be drawn in.
    plat::Canvas* dc = plat::GetDC(0);
    auto extent = [&](const plat::Font& f, const char* text) {
        dc->SelectFont(f);
        return dc->GetTextExtent(G(text));
    };
    plat::Size t = extent(titleFont, "字"), n = extent(nameFont, "字"), d = extent(numberFont, "8"),
               s = extent(selectedFont, "8");
    plat::ReleaseDC(0, dc);
    // Without a current block, a known market or a loaded table the grid keeps the columns it has.
    if (!currentBlock || currentBlock->market >= GetMarketCount() || !ColumnLayoutTable) return;

    int k = GetColumnLayoutIndex(currentBlock);
    const ColumnLayoutTableData& L = *ColumnLayoutTable;
    // The table's count is limited before it sizes loops over the fixed arrays; the grid itself
    // keeps at least one column even for an empty layout.
    int count = std::clamp(L.columnCount[k], 0, kMaxLayoutColumns);
    attr.columnCount = static_cast<uint32_t>(count);
    DrawGrid1->SetColCount(std::max(count, 1));
    const bool typeOrUser = currentBlock->kind == BLOCK_INI || currentBlock->kind == BLOCK_USER;
    for (int i = 0; i < count; ++i) {
        int id = L.ids[k][i];
        attr.columnIds[i] = static_cast<uint8_t>(id);
        // The title worked out here serves the width alone. DrawColumnTitle chooses the text it
        // draws by the market's type and the user's renames.
        std::string title = QuoteColumnTitle(id);
        if (k == 6 && typeOrUser && id == COL_PRE_SETTLE) title = G("昨收/昨结");
        if (k == 6 && typeOrUser && id == COL_AMOUNT) title = G("额/仓");
        if ((k == 12 || k == 13) && id == COL_PRE_SETTLE) title = G("昨收");
        if ((k == 12 || k == 13) && id == COL_AMOUNT) title = G("成交金额");
        if (k == 7 && id == COL_SETTLE) title = G("均价");
        if (k == 7 && id == COL_OI_CHANGE) title = G("订货差");
        if ((k == 1 || k == 4 || k == 10) && id == COL_PRE_SETTLE) title = G("昨收");
        int width = std::max(L.widths[k][i], 1);
        // Names are measured in Chinese characters of two columns each: a width of 9 gives (9 + 1)
        // / 2 = 5 of them. Bid and ask columns are measured in the selected row's font, since the
        // selected row draws them enlarged and they would not fit otherwise.
        int digits = id == COL_NAME ? (width + 1) / 2 * n.cx
                     : (id == COL_BID || id == COL_ASK || id == COL_BID_VOL || id == COL_ASK_VOL)
                         ? width * s.cx
                         : width * d.cx;
        // A title is GBK, two bytes for a Chinese character. One of two characters has 4 bytes and
        // gets (4 + 3) / 2 = 3 widths, which leaves room for the sort arrow.
        int titleWidth = (static_cast<int>(title.size()) + 3) / 2 * t.cx;
        DrawGrid1->SetColWidths(i, std::max(digits, titleWidth) + 6);
    }
    // The present sort column is kept when the caller asks for it, it is not 0 and the new layout
    // still contains it. Otherwise the layout's own sort column takes over.
    bool kept = false;
    for (int i = 0; i < count && keepSort && attr.sortColumn != 0; ++i)
        kept = kept || L.ids[k][i] == attr.sortColumn;
    if (!kept) attr.sortColumn = L.sortColumn[k];
    // At most count - 1 columns are fixed, so at least one is left to scroll.
    attr.fixedColumns = static_cast<uint32_t>(std::clamp(L.fixedColumns[k], 0, std::max(count - 1, 0)));
    DrawGrid1->SetFixedCols(static_cast<int>(attr.fixedColumns));
    int rowHeight = std::max({t.cy, n.cy, d.cy}) + 6;
    int selected = DrawGrid1->Row();
    DrawGrid1->SetDefaultRowHeight(rowHeight);
    // The default height has just been set for the rows, so the selected row needs its larger
    // height again.
    if (selected >= 1 && selected < DrawGrid1->RowCount())
        DrawGrid1->SetRowHeights(selected, SelectedRowHeight());
    DrawGrid1->Invalidate();
}

const plat::IniSnapshot& TReport::TitleRenames() {
    // Titles are drawn one by one, and reading the file for each would be slow. One snapshot
    // serves a whole paint pass, and a changed file shows at the next full pass.
    if (titleRenamesPaint_ != DrawGrid1->FullPaints()) {
        titleRenames_ = plat::IniSnapshot("..\\cfg\\usersetting.ini");
        titleRenamesPaint_ = DrawGrid1->FullPaints();
    }
    return titleRenames_;
}

bool TReport::IsSortableByTitle(int id) const {
    if (id == COL_PRE_SETTLE) {
        // The previous settlement orders only futures and spot markets.
        const int r = DrawGrid1->Row();
        // The market of the selected row decides for the whole list. Without a valid selected row
        // the column is not sorted.
        if (r < 1 || r > rowCount || rows[r - 1].market >= GetMarketCount()) return false;
        const int type = MarketTable.markets[rows[r - 1].market]->info.marketType;
        return type == MARKET_TYPE_FUTURES || type == MARKET_TYPE_SPOT;
    }
    // The ranges rely on the numeric order of the column ids, so an id added between two of these
    // limits becomes sortable through this line as well.
    return (id >= COL_SEQ && id <= COL_STRENGTH) || id == COL_ORDER_RATIO || id == COL_SPEED ||
           (id >= COL_LAST_VOL && id <= COL_OI_CHANGE) || id == COL_PRE_CLOSE ||
           (id >= COL_OPEN_INT && id < kQuoteColumnCount);
}

bool TReport::TitleShowsDescending() const {
    // The keys, names and codes stand ascending while the flag is set: the arrow tells the order the
    // rows stand in.
    const int c = attr.sortColumn;
    // SortRows hands sortDescending to SortRowsByKey and SortRowsByCode as their ascending
    // argument, and to the value sorts as descending. The same flag therefore means opposite
    // orders, and the arrow has to be turned for the three key columns.
    const bool keyOrder = c == COL_SEQ || c == COL_NAME || c == COL_CODE;
    return keyOrder ? sortDescending == 0 : sortDescending != 0;
}

void TReport::DrawColumnTitle(plat::Canvas& dc, const plat::Rect& r, int col) {
    plat::Font old = dc.SelectFont(titleFont);
    // A cell past the last column gets id 255, which matches no column in the tests below.
    int id = col < static_cast<int>(attr.columnCount) ? attr.columnIds[col] : 255;
    std::string text = QuoteColumnTitle(id);
    TMarketData* md = currentBlock && currentBlock->market < GetMarketCount()
                          ? MarketTable.markets[currentBlock->market].get()
                          : nullptr;
    if (md && md->info.marketType == MARKET_TYPE_SPOT) {
        if (id == COL_PRE_SETTLE) text = G("前均");
        if (id == COL_LAST) text = G("现价");
        if (id == COL_LAST_VOL) text = G("现量");
        if (id == COL_SETTLE) text = G("均价");
        if (id == COL_OI_CHANGE) text = G("订货差");
        if (id == COL_OPEN_INT) text = G("订货量");
    }
    if (id == attr.sortColumn) {
        dc.SetTextColor(DisplayColor(23));
        text += G(TitleShowsDescending() ? "↓" : "↑");
    } else {
        dc.SetTextColor(DisplayColor(22));
    }
    // A user's title is looked up by market code and column id: market code 2300 and column 7 give
    // the key "2300_7". Without a market the first part is 0.
    char key[32];
    std::snprintf(key, sizeof(key), "%u_%d",
                  static_cast<unsigned>(md ? static_cast<uint16_t>(md->marketCode) : 0), id);
    std::string rename = TitleRenames().ReadString("MARKET", key, "", 126);
    // The user's title replaces the whole text, the sort arrow included; the title colour chosen
    // above still tells the sorted column.
    if (!rename.empty()) text = rename;
    DrawCellText(dc, r, text, 2, 0);
    dc.SelectFont(old);
    if (gridLines) {
        dc.MoveTo(r.left, r.bottom - 1);
        dc.LineTo(r.right - 1, r.bottom - 1);
        dc.LineTo(r.right - 1, r.top - 1);
    }
}

// ---- notifications

int TReport::Notify(int code, STKPTR stock, int param, intptr_t extra) {
    switch (code) {
    case NOTIFY_QUOTE: {
        const uint32_t flags = static_cast<uint32_t>(extra);
        const int found = FirstRowOf(stock.market, stock.index);
        // Options listed above the security's row show the new price of their underlying.
        auto& underlying = GetOptionQueries().underlyingOf;
        // Bit 0x01 marks a change of the last price, the figure that the option rows derive from.
        // When the security has no row of its own, all rows are searched.
        if ((flags & 0x01) && underlying)
            for (int i = 0, end = found < 0 ? rowCount : found; i < end; ++i) {
                const STKINFO* u = underlying(RowStock(rows[i]));
                if (u && u->marketIndex == stock.market && u->securityIndex == stock.index)
                    RedrawRow(i + 1, true);
            }
        if (found >= 0) {
            LightRow(found, flags);
            RedrawRow(found + 1, true);
        }
        // Held rows are shown once their order is known and the rows on screen have their figures.
        ReleaseRowsIfOrdered();
        return 1;
    }
    case NOTIFY_SHOW_STOCK:
        restoreTopRow = 0; // the security asked for is shown, wherever it stands
        // False means that no tab was free. An unknown block id comes back as true, the tabs
        // unchanged, and the list is still sorted by the column asked for.
        if (!OpenBlockTab(param)) {
            ShowTabsFullMessage();
            return 1;
        }
        // For this code extra carries the column to sort by, and param the block to open.
        attr.sortColumn = static_cast<int32_t>(extra);
        ++requestCounter;
        SortRows(true);
        if (extra == COL_SEQ || extra == COL_NAME || extra == COL_CODE) DrawGrid1->Invalidate();
        return 1;
    case NOTIFY_TIMER:
        if (param == TIMER_PAGE) {
            // Pages on with each call and starts over at the first row once the last one is
            // selected, so a list left alone cycles through all its rows.
            if (DrawGrid1->Row() < DrawGrid1->RowCount() - 1) {
                PageDown();
            } else {
                SelectGridRow(1);
                DrawGrid1->SetTopRow(1);
                SetSecurityFromSelection();
                DrawGrid1->Invalidate();
                PostSubscriptionUpdate();
            }
        } else if (param == TIMER_SORT) {
            // Orders by sequence, name or code do not change with quotes, and a pane hidden behind
            // a maximized one needs no new order.
            if (PageHasOtherMaximized() || attr.sortColumn == COL_SEQ || attr.sortColumn == COL_NAME ||
                attr.sortColumn == COL_CODE || !QueueClient)
                return 1;
            ++requestCounter;
            SortRows(true);
        } else if (param == TIMER_REFRESH) {
            RequestSpeedRefresh();
        }
        return 1;
    case NOTIFY_BLOCK_CHANGED: {
        // A tab holds its block by id whatever the block is named; the captions follow the names, and the
        // tab shown lists its block anew when that block changed.
        int remembered = -1;
        // Bounded by the strip as well as by tabCount, because the two may differ for a moment
        // while tabs are being changed.
        for (int i = 0; i < tabCount && i < Tabs->Tabs.size(); ++i) {
            if (tabBlockIds[i] == param) remembered = i;
            if (const BLOCKINFO* b = TBlockGroup::FindBlock(tabBlockIds[i]))
                Tabs->SetTab(i, Q(TabCaption(*b)));
        }
        Tabs->update();
        // Loaded again as it stands: a drop-down group's tab offers no other block here.
        if (remembered >= 0 && remembered == Tabs->TabIndex()) {
            bool allow = true;
            TabsChange(false, remembered, allow);
        }
        return 1;
    }
    case NOTIFY_ZOOM: {
        int old = attr.zoom;
        if (param > 0 && attr.zoom < 10) ++attr.zoom;
        if (param < 0 && attr.zoom > 1) --attr.zoom;
        // At 1 or 10 nothing changed, and the costly rebuilding of fonts and columns is skipped.
        if (attr.zoom == old) return 1;
        BuildFonts();
        ApplyColumnLayout(true);
        if (DrawGrid1->Row() >= 1) DrawGrid1->SetRowHeights(DrawGrid1->Row(), SelectedRowHeight());
        UpdateVertScrollBar();
        UpdateHorzScrollBar();
        return 1;
    }
    default:
        return 1;
    }
}

// One page down, the selection keeping its distance to the top row, as the Page Down key pages.
void TReport::PageDown() {
    // With 100 rows, 20 in view, top row 1 and row 5 selected, the new top is min(1 + 20, 100 - 20
    // + 1) = 21 and the selection goes to 25. From top 75 the page stops at 81, so that the last
    // page is full.
    const int visible = DrawGrid1->VisibleRowCount(), top = DrawGrid1->TopRow();
    const int distance = DrawGrid1->Row() - top;
    int newTop = rowCount > visible ? std::min(top + visible, rowCount - visible + 1) : 1;
    // When the last row is already in view, the next page begins at the top again.
    if (top + visible > rowCount) newTop = 1;
    SelectGridRow(std::min(newTop + distance, rowCount));
    DrawGrid1->SetTopRow(newTop);
    SetSecurityFromSelection();
    DrawGrid1->Invalidate();
    DrawGrid1TopLeftChanged();
}

bool TReport::PageHasOtherMaximized() const {
    // Tells whether another pane covers this one on its page; requests and subscriptions for rows
    // nobody sees are then left out.
    return ownerPage && ownerPage->maximizedPane && ownerPage->maximizedPane != this;
}

void TReport::RequestSpeedRefresh() {
    // A list sorted by speed is left out here: its figures are asked for by the sort that
    // TIMER_SORT starts.
    if (Tabs->TabIndex() < 0 || !QueueClient || attr.sortColumn == COL_SPEED || PageHasOtherMaximized())
        return;
    bool hasSpeed = false;
    for (uint32_t i = 0; i < attr.columnCount; ++i)
        hasSpeed = hasSpeed || attr.columnIds[i] == COL_SPEED;
    if (!hasSpeed) return;
    std::vector<uint32_t> keys;
    int top = DrawGrid1->TopRow();
    // Asks for the rows in view only, at most 256, and leaves out markets the user has no right
    // to.
    for (int r = top; r < top + DrawGrid1->VisibleRowCount() && r - 1 < rowCount && keys.size() < 256; ++r) {
        STKPTR s = RowStock(rows[r - 1]);
        if (HasMarketRight(s.market, s.cls)) keys.push_back(s.GetKey());
    }
    if (keys.empty()) return;
    // The answer is not a new order: sort requests pass requestCounter first and 0 last, this one
    // passes 0 and 1. When the figures arrive, the hook set in RegisterQuoteListViews calls
    // RedrawSpeedColumn.
    QueueClient->RequestData(0, COL_SPEED, static_cast<int>(keys.size()), keys.data(), Handle(), 1);
}

// ---- window messages

plat::LResult TReport::WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    switch (msg) {
    case WM_SORT_RESULT: {
        // The file's name is the number alone, so the path stays inside the temporary folder.
        const std::string path = SortResultPath(static_cast<uint32_t>(wParam));
        // lParam repeats the number the request was sent with. Each new order or tab raises
        // requestCounter, so a result for request 7 that comes in while the counter is at 8 is not
        // read. Its file is removed all the same, or the folder would fill up.
        if (plat::FileExists(path) && static_cast<int32_t>(lParam) == requestCounter) ReadSortResult(path);
        std::remove(path.c_str());
        return 0;
    }
    case WM_SORT_BY_COLUMN:
        // A sort ordered by message starts descending and at the first row, whatever the list
        // showed before.
        resetPosition = 1;
        restoreTopRow = 0;
        sortDescending = 1;
        attr.sortColumn = static_cast<int32_t>(wParam);
        ++requestCounter;
        SortRows(true);
        return 0;
    case WM_DROP_STOCK:
        Activate();
        // The coordinates are cut to signed 16 bits each, so that a point left of or above the
        // origin stays negative: 0xFFFF becomes -1 and not 65535.
        return DropStockIntoList(static_cast<uint32_t>(wParam), static_cast<int16_t>(lParam & 0xFFFF),
                                 static_cast<int16_t>((lParam >> 16) & 0xFFFF));
    case plat::WM_TIMER:
        if (wParam == kTimer1) {
            Timer1Timer();
            return 0;
        }
        if (wParam == kTimerHeldRows) {
            // The waiting time is over. The rows are sorted by the figures at hand unless a server
            // result has already ordered them.
            ReleaseRows(!heldOrderKnown_);
            return 0;
        }
        break;
    default:
        break;
    }
    return TChildView::WndProc(msg, wParam, lParam);
}

// ---- tabs

std::string TReport::TabCaption(const BLOCKINFO& b) {
    // The name field may be full without a terminator, hence the bounded length. The suffix is cut
    // off only when something remains before it.
    std::string name(b.name, strnlen(b.name, sizeof(b.name)));
    const std::string market = G("市场");
    if (name.size() > market.size() && name.compare(name.size() - market.size(), market.size(), market) == 0)
        name.resize(name.size() - market.size());
    // The mark tells TabsDrawItem to draw a small drop-down triangle; it removes the mark before
    // drawing the caption.
    if (b.kind == BLOCK_TYPED) name = "^" + name;
    // Cut at a character boundary, because half of a two-byte character would garble the end of
    // the caption.
    if (name.size() > 31) name.resize(plat::GbkTruncateLength(name, 31));
    return name;
}

void TReport::BlocksReloading() {
    // To be called before the blocks are loaded again, while the old ids still mean something. The
    // attribute gets the tabs now shown first, since the form kept in tabsByName_ is made from it.
    attr.tabCount = static_cast<uint32_t>(tabCount);
    std::memcpy(attr.tabBlockIds, tabBlockIds, sizeof(uint16_t) * static_cast<size_t>(tabCount));
    tabsByName_ = std::make_unique<VIEW_ATTR_FILE_VERSION_15>();
    tabsByName_->Assign(attr);
}

void TReport::BlocksReloaded() {
    // Does its work only after BlocksReloading. The kept form is released right after it is
    // converted, so a second call changes nothing.
    if (!tabsByName_) return;
    const VIEW_ATTR_15 back = ConvertFileAttr15(*tabsByName_);
    tabsByName_.reset();
    tabCount = static_cast<int>(std::min<uint32_t>(uint32_t{back.tabCount}, kMaxTabs));
    std::memset(attr.tabBlockIds, 0, sizeof(attr.tabBlockIds));
    std::memcpy(tabBlockIds, back.tabBlockIds, sizeof(uint16_t) * static_cast<size_t>(tabCount));
    std::memcpy(attr.tabBlockIds, tabBlockIds, sizeof(uint16_t) * static_cast<size_t>(tabCount));
    attr.tabCount = static_cast<uint32_t>(tabCount);
    attr.currentBlock = back.currentBlock;
    // The pane data holds block ids too, and a pane built from it later would otherwise open
    // blocks by their old ids.
    if (paneData) {
        paneData->tabCount = attr.tabCount;
        std::memcpy(paneData->tabBlockIds, attr.tabBlockIds, sizeof(paneData->tabBlockIds));
        paneData->currentBlock = attr.currentBlock;
    }
    // The tab of the block shown before is selected again, or the first tab when that block is
    // gone.
    int shown = 0;
    for (int i = 0; i < tabCount; ++i)
        if (tabBlockIds[i] == attr.currentBlock) {
            shown = i;
            break;
        }
    SetTabStrings();
    // The index is set without a handler and TabsChange is called without a sender, so the list
    // loads its block anew but no chooser opens and the order panels keep their contents.
    Tabs->SetTabIndex(shown);
    bool allow = true;
    TabsChange(false, shown, allow);
}

void TReport::SetTabStrings() {
    // A tab whose block is missing gets an empty caption instead of being left out: place i of the
    // strip has to stay place i of tabBlockIds.
    QStringList list;
    for (int i = 0; i < tabCount; ++i) {
        BLOCKINFO* b = TBlockGroup::FindBlock(tabBlockIds[i]);
        list << (b ? Q(TabCaption(*b)) : QString());
    }
    Tabs->SetTabs(list);
}

// Setting the strip's index runs the change handler first, as a tab set does.
void TReport::SetTabsIndex(int index) {
    // Selecting the tab already selected does nothing. Callers that need the block loaded again
    // therefore set the strip to -1 first.
    if (index == Tabs->TabIndex()) return;
    bool allow = true;
    if (index >= 0) TabsChange(true, index, allow);
    // TabsChange may refuse, for an empty block or a cancelled chooser, and the strip then stays
    // where it was.
    if (allow) Tabs->SetTabIndex(index);
}

bool TReport::OpenBlockTab(int blockId) {
    // Blocks of one drop-down group share a tab, so tabs are compared by their base block. With 10
    // the base of 11 and 12, a tab showing 11 is reused for 12 instead of a second one being
    // opened.
    int base = BaseBlockId(blockId);
    for (int i = 0; i < tabCount; ++i) {
        if (BaseBlockId(tabBlockIds[i]) != base) continue;
        if (blockId != base) {
            tabBlockIds[i] = attr.tabBlockIds[i] = static_cast<uint16_t>(blockId);
            if (BLOCKINFO* b = TBlockGroup::FindBlock(blockId)) Tabs->SetTab(i, Q(TabCaption(*b)));
            // Taking the selection away has two effects: SetTabsIndex acts even if this tab was
            // selected, and TabsChange opens no chooser for a typed block that has already been
            // picked.
            Tabs->SetTabIndex(-1);
        }
        SetTabsIndex(i);
        return true;
    }
    if (tabCount >= kMaxTabs) return false;
    BLOCKINFO* b = TBlockGroup::FindBlock(blockId);
    // An unknown block is not reported as a failure, because false makes the caller show the
    // message that the tabs are full.
    if (!b) return true;
    tabBlockIds[tabCount] = attr.tabBlockIds[tabCount] = static_cast<uint16_t>(blockId);
    ++tabCount;
    attr.tabCount = static_cast<uint32_t>(tabCount);
    QStringList list = Tabs->Tabs;
    list << Q(TabCaption(*b));
    Tabs->SetTabs(list);
    // As above, a typed block asked for by id is opened without the chooser.
    if (blockId != base) Tabs->SetTabIndex(-1);
    SetTabsIndex(tabCount - 1);
    return true;
}

void TReport::N3Click() {
    // The last tab stays, so the list keeps a block to show.
    if (tabCount < 2) return;
    int i = 0;
    while (i < tabCount && tabBlockIds[i] != attr.currentBlock)
        ++i;
    if (i == tabCount) return;
    // The later ids move one place down. With tabs A B C D and B closed, two ids move and A C D
    // remain; the strip's captions are then removed at the same place.
    std::memmove(&tabBlockIds[i], &tabBlockIds[i + 1],
                 sizeof(uint16_t) * static_cast<size_t>(tabCount - i - 1));
    --tabCount;
    std::memcpy(attr.tabBlockIds, tabBlockIds, sizeof(tabBlockIds));
    attr.tabCount = static_cast<uint32_t>(tabCount);
    QStringList list = Tabs->Tabs;
    // Without a selection the strip can take the shorter list, and the call below then runs the
    // change handler even when the number is the same as before. The left neighbour is shown next,
    // or the new first tab.
    Tabs->SetTabIndex(-1);
    list.removeAt(i);
    Tabs->SetTabs(list);
    SetTabsIndex(i == 0 ? 0 : i - 1);
}

void TReport::OnBlockDeleted(int blockId) {
    // Three cases: the block shown among several tabs closes like a tab closed by hand, the block
    // shown in the only tab is replaced, and a tab in the background is just taken out.
    if (currentBlock && currentBlock->blockId == blockId) {
        if (tabCount > 1) {
            N3Click();
            return;
        }
        char sys[512];
        ConfigureMgr::CopyToBuffer(sys, sizeof(sys),
                                   ConfigureMgr::Instance()->GetString(kSysBlocks));
        std::string first(sys);
        // The setting lists block names separated by blanks, and its first name replaces the
        // deleted block. If that is not found either, block id 0 is used.
        first = first.substr(0, first.find(' '));
        BLOCKINFO* b = TBlockGroup::FindBlockByName(first.c_str());
        int id = b ? b->blockId : 0;
        tabBlockIds[0] = attr.tabBlockIds[0] = static_cast<uint16_t>(id);
        tabCount = 1;
        attr.tabCount = 1;
        BLOCKINFO* shown = TBlockGroup::FindBlock(id);
        Tabs->SetTabs(QStringList{shown ? Q(TabCaption(*shown)) : QString()});
        // SetTabsIndex ignores an index that is already selected, so the handler is called
        // directly in that case; otherwise the list would go on showing the deleted block.
        if (Tabs->TabIndex() == 0) {
            bool allow = true;
            TabsChange(true, 0, allow);
        } else {
            SetTabsIndex(0);
        }
        return;
    }
    for (int i = 0; i < tabCount; ++i) {
        if (tabBlockIds[i] != blockId) continue;
        std::memmove(&tabBlockIds[i], &tabBlockIds[i + 1],
                     sizeof(uint16_t) * static_cast<size_t>(tabCount - i - 1));
        --tabCount;
        std::memcpy(attr.tabBlockIds, tabBlockIds, sizeof(tabBlockIds));
        attr.tabCount = static_cast<uint32_t>(tabCount);
        QStringList list = Tabs->Tabs;
        list.removeAt(i);
        int keep = Tabs->TabIndex();
        Tabs->SetTabs(list);
        // A tab removed before the selected one shifts it: with tab 3 selected and tab 1 removed,
        // the same block is now tab 2.
        if (keep > i) Tabs->SetTabIndex(keep - 1);
        return;
    }
}

void TReport::LoadRowsFromBlock(const BLOCKINFO& block) {
    // The index from security to row goes by the old rows and must not be used from here on.
    RowsChanged();
    rowCount = std::min(block.Count(), rowCapacity_);
    for (int i = 0; i < rowCount; ++i) {
        // A row has the byte layout of a block member, so 13 bytes are copied at once. The two
        // highlight fields are then cleared so that nothing lights up in a freshly loaded list.
        std::memcpy(&rows[i], &block.members[i], sizeof(ReportRow));
        rows[i].stamp = 0;
        rows[i].flags = 0;
    }
}

// Takes the user's hidden securities of this block out of the rows. The ini file keeps them under
// the block's name, separated by commas. Blocks of kind BLOCK_USER and above are not filtered. It
// has to run after each filling of the rows from the members, and it drops the row index because
// later rows move up.
int TReport::HideCodes(const BLOCKINFO& block) {
    if (block.kind >= BLOCK_USER) return rowCount;
    char hidden[4096];
    std::string name(block.name, strnlen(block.name, sizeof(block.name)));
    plat::IniReadString("Hide", name.c_str(), "", hidden, sizeof(hidden),
                        std::string(UserDataPath) + "HideCode.ini");
    rowCount = RemoveHiddenRows(rows, rowCount, hidden);
    RowsChanged();
    return rowCount;
}

// The list looks at the rows on the screen only: each whose security changed this turn (the security's
// first row) is lit and redrawn, through the cheaper way round (the changes, or the rows on the screen);
// the options on the screen redrawn whose underlying's price changed and stands below them or nowhere.
void TReport::NotifyQuotes(const QuoteTurn& turn) {
    int from, to;
    RowsOnScreen(&from, &to);
    // With 3 changes and 30 rows in view, looking up the 3 is cheaper; with 500 changes the 30
    // rows are looked up in the turn instead.
    if (turn.Count() < to - from) {
        for (const QuoteChange& c : turn) {
            const int found = FirstRowOf(c.stock.market, c.stock.index);
            // FirstRowOf gives -1 for a security the list does not show, which is below any from
            // and so passes out here too.
            if (found < from || found >= to) continue;
            LightRow(found, c.last);
            DrawGrid1->DrawRowInPlace(found + 1);
        }
    } else {
        for (int i = from; i < to; ++i) {
            const QuoteChange* c = turn.Find(rows[i].market, rows[i].index);
            // A security listed twice is lit in its first row, so the result is the same whichever
            // way round the loop goes.
            if (!c || FirstRowOf(rows[i].market, rows[i].index) != i) continue;
            LightRow(i, c->last);
            DrawGrid1->DrawRowInPlace(i + 1);
        }
    }
    const auto& underlying = GetOptionQueries().underlyingOf;
    // The rows in view are checked for an underlying only when some security's last price changed
    // in this turn.
    if ((turn.AnyFlags() & 0x01) && underlying)
        for (int i = from; i < to; ++i) {
            const STKINFO* u = underlying(RowStock(rows[i]));
            const QuoteChange* c = u ? turn.Find(u->marketIndex, u->securityIndex) : nullptr;
            if (!c || !(c->flags & 0x01)) continue;
            const int found = FirstRowOf(u->marketIndex, u->securityIndex);
            if (found < 0 || i < found) DrawGrid1->DrawRowInPlace(i + 1);
        }
    ReleaseRowsIfOrdered();
}

void TReport::RowsOnScreen(int* from, int* to) const {
    // Grid rows top to top + VisibleRowCount (RedrawRow's test), data rows one lower.
    const int top = DrawGrid1->TopRow();
    *from = std::max(0, top - 1);
    *to = std::min(rowCount, top + DrawGrid1->VisibleRowCount());
}

// Marks a row as changed by the given bits at the current tick. With no bits set, an earlier
// highlight is left to run out by itself.
void TReport::LightRow(int i, uint32_t last) {
    ReportRow& r = rows[i];
    // A quote's first figures (after the start or a market's reset) are shown without lighting up: only a
    // value that changed is lit.
    if (last & QUOTE_FIRST_VALUE) {
        r.flags = 0;
    } else if (last) {
        r.flags = last;
        r.stamp = HighlightTick;
    }
}

// Searches the rows one by one and compares market and index, not the class. Returns the first
// match, or -1.
int TReport::FindRowOf(const STKPTR& s) const {
    for (int i = 0; i < rowCount; ++i)
        if (rows[i].market == s.market && rows[i].index == s.index) return i;
    return -1;
}

// Builds the table rowOf_[market][index] that gives a security's first row, and answers the lookup
// from it. Notifications come far more often than the rows change, so one pass over the rows pays
// off over many lookups.
int TReport::FirstRowOfAfterRebuild(int market, int index) {
    if (market < 0 || index < 0) return -1;
    if (rowIndexValid_ && static_cast<size_t>(market) >= rowOf_.size()) return -1; // no row of the market
    // The index was dropped, or a hit showed that the rows changed without telling it: built anew.
    for (std::vector<int32_t>& m : rowOf_)
        std::fill(m.begin(), m.end(), -1);
    // Going backwards makes the first row win: for a security in rows 2 and 9, 9 is entered first
    // and then overwritten by 2.
    for (int i = rowCount - 1; i >= 0; --i) {
        const ReportRow& r = rows[i];
        if (r.market >= rowOf_.size()) rowOf_.resize(r.market + 1u);
        std::vector<int32_t>& m = rowOf_[r.market];
        if (r.index >= m.size()) m.resize(r.index + 1u, -1);
        m[r.index] = i;
    }
    rowIndexValid_ = true;
    // The security may lie beyond what the rows needed, and the tables have not grown that far.
    if (static_cast<size_t>(market) >= rowOf_.size() || static_cast<size_t>(index) >= rowOf_[market].size())
        return -1;
    return rowOf_[market][index];
}

// Shows the block of tab t: it picks the block, lays out the columns, loads and filters the rows,
// places the selection and starts the sort. withSender is true for a change made through the
// strip, which may open the chooser of a drop-down group and clears the order panels; a plain
// reload passes false. allow tells the strip whether to move.
void TReport::TabsChange(bool withSender, int t, bool& allow, bool keepSort) {
    allow = true;
    if (t < 0) return;
    // Another tab: the page's top row was that of the tab shown when it was saved.
    if (t != currentTab) restoreTopRow = 0;
    BLOCKINFO* block = t < tabCount ? TBlockGroup::FindBlock(tabBlockIds[t]) : nullptr;
    // A block without members refuses the change, so the previous tab stays selected with its
    // rows.
    if (!block || !block->members) {
        allow = false;
        return;
    }
    BLOCKGROUP* group = GroupOf(*block);
    // A strip without a selection means that the code opens the tab itself, and a typed block is
    // then taken as it is. A BLOCK_INI block in such a group asks for a choice in either case.
    if (withSender && group && group->kind == GROUP_TYPED &&
        (Tabs->TabIndex() >= 0 || block->kind == BLOCK_INI)) {
        std::vector<std::pair<int, std::string>> choices;
        for (int i = 0; i < group->count; ++i) {
            BLOCKINFO* b = TBlockGroup::FindBlock(group->blockIds[i]);
            if (b && b->kind == BLOCK_TYPED)
                choices.emplace_back(b->blockId, std::string(b->name, strnlen(b->name, sizeof(b->name))));
        }
        plat::Rect tab{};
        Tabs->GetItemRect(t, &tab);
        QPoint at = Tabs->mapToGlobal(QPoint(tab.left, tab.top));
        // The chooser is the list's child on the heap: the list may go while it is up (the program ends).
        const QPointer<TReport> self(this);
        const QPointer<CColumnMenu> menu(new CColumnMenu(this));
        for (const auto& [id, name] : choices)
            menu->AddItem(id, plat::GbkToUtf8(name), id == attr.currentBlock, StartsMenuColumn(menu->Count()));
        const int chosen = menu->Exec(at);
        // Nothing of this object may be touched once it is gone, and the menu was its child and
        // went with it.
        if (!self) return;
        delete menu.data();
        if (chosen < 0) {
            allow = false;
            return;
        }
        // The tab itself now stands for the chosen block, so coming back to it or saving the page
        // brings the same block.
        tabBlockIds[t] = attr.tabBlockIds[t] = static_cast<uint16_t>(chosen);
        attr.currentBlock = chosen;
        block = TBlockGroup::FindBlock(chosen);
        if (block) {
            Tabs->SetTab(t, Q(TabCaption(*block)));
        } else {
            block = &g_Blocks[0];
        }
    } else {
        attr.currentBlock = tabBlockIds[t];
    }
    // Results still under way belong to the block shown before.
    ++requestCounter;
    currentTab = t;
    // ApplyColumnLayout reads currentBlock for the layout and the titles, so it has to be set
    // before the call below.
    currentBlock = block;
    ApplyColumnLayout(keepSort);
    if (block->members) LoadRowsFromBlock(*block);
    HideCodes(*block);
    // The pane's security stays selected when the new block contains it; otherwise the first row
    // is taken.
    int p = std::max(FindRowOf(attr.stock), 0);
    // One title row and at least one data row, even for an empty block.
    DrawGrid1->SetRowCount(std::max(rowCount + 1, 2));
    DrawGrid1->SetLeftCol(DrawGrid1->FixedCols);
    SelectGridRow(1 + p);
    int visible = DrawGrid1->VisibleRowCount(), top = 1;
    if (visible < rowCount) {
        // Puts the selected row about a third down: with 30 rows in view and grid row 50 selected
        // the top is 50 - 10 = 40. In a list of 60 rows that would leave blank space, so the top
        // becomes 1 + 60 - 30 = 31.
        top = std::max(DrawGrid1->Row() - visible / 3, 1);
        if (top + visible > rowCount) top = std::max(1 + rowCount - visible, 1);
    }
    DrawGrid1->SetTopRow(top);
    DrawGrid1->setFocus();
    SetSecurityFromSelection();
    if (active && withSender) ClearOrderPanels();
    UpdateVertScrollBar();
    UpdateHorzScrollBar();
    // Until ready is set, neither a sort nor a subscription is started; LoadView sorts by itself
    // at its end.
    if (ready) {
        SortRows(withSender);
        PostSubscriptionUpdate();
    }
    DrawGrid1->Invalidate();
}

// ---- selection

void TReport::SelectGridRow(int gridRow) {
    // Moves the selection and its larger row height together: the old row goes back to the default
    // height before the new one grows, or two tall rows would be left.
    int old = DrawGrid1->Row();
    int left = DrawGrid1->LeftCol(), top = DrawGrid1->TopRow();
    if (old >= 1 && old < DrawGrid1->RowCount()) DrawGrid1->SetRowHeights(old, DefaultRowHeight());
    gridRow = std::clamp(gridRow, 1, std::max(DrawGrid1->RowCount() - 1, 1));
    // The callback that can refuse a row is taken away during the move, since the row has been
    // limited here already. The first data row is the lowest possible, so the title is not
    // selected.
    auto keep = std::move(DrawGrid1->OnSelectCell);
    DrawGrid1->FocusCell(std::max(DrawGrid1->FixedCols, std::min(left, DrawGrid1->ColCount() - 1)), gridRow);
    DrawGrid1->OnSelectCell = std::move(keep);
    // FocusCell brings its cell into view in its own way. Restoring both positions leaves the
    // scrolling to the caller, which sets the top row afterwards where it wants another one.
    DrawGrid1->SetLeftCol(left);
    DrawGrid1->SetTopRow(top);
    DrawGrid1->SetRowHeights(gridRow, SelectedRowHeight());
}

void TReport::SetSecurityFromSelection() {
    // With no data row selected, as in an empty list, the pane keeps the security it had, and a
    // later block that contains it selects it again.
    int r = DrawGrid1->Row();
    if (r >= 1 && r <= rowCount) attr.stock = RowStock(rows[r - 1]);
}

void TReport::ClearOrderPanels() {
    if (auto& f = GetPaneFrameHooks().fillOrderPanelFromStock) f(STKPTR(), 1);
}

// The message is posted and not sent, so the frame gathers the subscriptions after the present
// change is complete.
void TReport::PostSubscriptionUpdate() {
    if (plat::WndHandle frame = GetPaneFrameHooks().frame)
        plat::PostMessage(frame, WM_UPDATE_SUBSCRIPTION, 0, 0);
}

// Places the selection after rows were loaded or reordered. An order the user asked for starts at
// the first row, a restored page returns to its saved top row, and in all other cases the view
// follows the pane's security.
void TReport::PlaceSelection() {
    const int visible = DrawGrid1->VisibleRowCount();
    if (resetPosition) {
        SelectGridRow(1);
        DrawGrid1->SetTopRow(1);
        // Valid for one placement; SortRows sets it again when a server result is still to come.
        resetPosition = 0;
    } else if (restoreTopRow >= 1) {
        // A list a page brought back shows from the row that was at its top when the page was saved,
        // wherever today's order puts its security; that security stays selected when it is in view
        // there, else the top row is.
        const int top = std::clamp(restoreTopRow, 1, std::max(rowCount - visible + 1, 1));
        const int i = FindRowOf(restoreStock);
        SelectGridRow(i >= 0 && i + 1 >= top && i + 1 < top + visible ? i + 1 : top);
        DrawGrid1->SetTopRow(top);
    } else {
        int i = FindRowOf(attr.stock);
        if (i >= 0) {
            // For grid row 50 with 30 in view and 100 rows, lower is 20 and top is 40. A
            // remembered top row from 20 to 40 is taken as it is, so the view does not jump
            // needlessly; any other gives 40.
            int lower = std::max(i + 1 - visible, 1), top = 1;
            if (visible < rowCount)
                top = std::clamp(i + 1 - visible / 3, 1, std::max(rowCount - visible + 1, 1));
            int preferred = attr.topRowOrDays;
            if (lower <= preferred && preferred <= top) top = preferred;
            SelectGridRow(i + 1);
            DrawGrid1->SetTopRow(top);
        } else {
            SelectGridRow(1);
            DrawGrid1->SetTopRow(1);
        }
    }
    SetSecurityFromSelection();
}

// ---- highlight and in-place redraw

void TReport::Timer1Timer() {
    // The timer runs every 100 ms, so a tick is a tenth of a second.
    if (++HighlightTick >= kHighlightWrap) HighlightTick = 0;
    int top = DrawGrid1->TopRow();
    // Rows are redrawn once when their light runs out: IsRowHighlighted clears the flags as it
    // says no, and the next tick passes the row over. The loop includes the row cut off at the
    // lower edge.
    for (int r = top; r <= top + DrawGrid1->VisibleRowCount() && r - 1 < rowCount; ++r)
        if (rows[r - 1].flags && !IsRowHighlighted(r)) RedrawRow(r, false);
}

// A row stays lit for 15 ticks after its change, about one and a half seconds. The test also
// clears the flags of a row whose time is over, so it changes the row it is asked about.
bool TReport::IsRowHighlighted(int gridRow) {
    if (gridRow < 1 || gridRow > rowCount) return false;
    ReportRow& r = rows[gridRow - 1];
    int s = r.stamp, c = HighlightTick;
    // A stamp above the present tick was taken before the wrap: stamp 64995 at tick 5 gives 5 +
    // 65000 - 64995 = 10 ticks.
    int elapsed = s <= c ? c - s : c + kHighlightWrap - s;
    if (elapsed <= 15) return true;
    r.flags = 0;
    return false;
}

bool TReport::IsCellHighlighted(int id, int gridRow) {
    // Each of these columns has its own bit in the change flags, so only the figures that changed
    // light up and not the whole row. A column without a bit is not lit.
    uint32_t bit = id == COL_LAST       ? 0x01
                   : id == COL_VOLUME   ? 0x80
                   : id == COL_LAST_VOL ? 0x02
                   : id == COL_BID      ? 0x08
                   : id == COL_ASK      ? 0x10
                   : id == COL_BID_VOL  ? 0x20
                   : id == COL_ASK_VOL  ? 0x40
                                        : 0;
    if (!bit || gridRow < 1 || gridRow > rowCount || !(rows[gridRow - 1].flags & bit)) return false;
    return IsRowHighlighted(gridRow);
}

void TReport::RedrawRow(int gridRow, bool onlyWhenVisible) {
    int top = DrawGrid1->TopRow();
    // A distance equal to the number of visible rows is let through, since that is the row partly
    // cut off at the lower edge.
    if (onlyWhenVisible && (gridRow < top || gridRow - top > DrawGrid1->VisibleRowCount())) return;
    DrawGrid1->DrawRowInPlace(gridRow);
}

void TReport::RedrawSpeedColumn() {
    int col = -1;
    // Does nothing when the list has no speed column; otherwise it redraws that one column for the
    // rows in view and the row cut off below them.
    for (uint32_t i = 0; i < attr.columnCount && col < 0; ++i)
        if (attr.columnIds[i] == COL_SPEED) col = static_cast<int>(i);
    if (col < 0) return;
    int top = DrawGrid1->TopRow();
    for (int r = top; r <= top + DrawGrid1->VisibleRowCount() && r < DrawGrid1->RowCount(); ++r)
        DrawGrid1->DrawCellInPlace(col, r);
}

// ---- scroll bars

void TReport::UpdateVertScrollBar() {
    if (!DrawGrid1) return;
    // The bar works in pixels of the default row height, so row r is at (r - fixed) * H. The extra
    // height of the selected row enters the totals but not the positions.
    const int H = DefaultRowHeight(), fixed = DrawGrid1->FixedRows;
    auto visibleHeight = [&] {
        int v = DrawGrid1->VisibleRowCount() * H;
        int sel = DrawGrid1->Row(), top = DrawGrid1->TopRow();
        if (sel >= top && sel < top + DrawGrid1->VisibleRowCount())
            v += static_cast<int>(H * (CurrentRowZoom - 1));
        return v;
    };
    int freeHeight = DrawGrid1->height() - visibleHeight() - fixed * H;
    // After the window has grown there may be blank space below the last row while rows are hidden
    // above. With 65 free pixels and rows of 20 the view moves up by 3 rows.
    if (DrawGrid1->TopRow() > fixed && freeHeight >= H)
        DrawGrid1->SetTopRow(std::max(fixed, DrawGrid1->TopRow() - freeHeight / H));
    const int available = DrawGrid1->height() - fixed * H;
    const bool allVisible =
        DrawGrid1->TopRow() == fixed && DrawGrid1->VisibleRowCount() >= DrawGrid1->RowCount() - fixed;
    bool wasVisible = Panel2->isVisibleTo(this);
    if (!allVisible && available > 0 && H > 0) {
        double total = H * (CurrentRowZoom - 1) + static_cast<double>(DrawGrid1->RowCount() - fixed) * H;
        int d = static_cast<int>(total);
        // With rows of 20, 100 of them and 410 pixels for them, whole rows take 400 and extra is
        // 10. The maximum is 2000 + 10 - 1 = 2009, so the last position is 2009 - 410 + 1 = 1600,
        // exactly 80 rows down: rows 81 to 100 are in view.
        if (available < d) d = available / H * H;
        int extra = d != 0 ? available - d : available - H;
        syncingBars_ = true;
        SetScrollInfo(ScrollBar2, 0, static_cast<int>(total) + extra - 1, available,
                      (DrawGrid1->TopRow() - fixed) * H);
        ScrollBar2->setSingleStep(H);
        syncingBars_ = false;
        Panel2->show();
    } else {
        Panel2->hide();
    }
    // Showing or hiding the bar changes the grid's width, so the form is laid out again.
    if (wasVisible != Panel2->isVisibleTo(this)) FormResize();
}

// The counterpart of UpdateVertScrollBar for columns. Widths differ, so sums of widths take the
// place of a multiple of one height.
void TReport::UpdateHorzScrollBar() {
    if (!DrawGrid1) return;
    const int fixed = DrawGrid1->FixedCols, n = DrawGrid1->ColCount(), width = DrawGrid1->width();
    int fixedWidth = 0;
    for (int c = 0; c < fixed; ++c)
        fixedWidth += DrawGrid1->ColWidths(c);
    auto visibleWidth = [&] {
        int w = 0;
        for (int c = DrawGrid1->LeftCol(); c < DrawGrid1->LeftCol() + DrawGrid1->VisibleColCount() && c < n;
             ++c)
            w += DrawGrid1->ColWidths(c);
        return w;
    };
    // Space freed at the right is filled from the left: the view moves back one column at a time
    // while the column before it still fits.
    while (DrawGrid1->LeftCol() > fixed &&
           visibleWidth() + fixedWidth + DrawGrid1->ColWidths(DrawGrid1->LeftCol() - 1) <= width)
        DrawGrid1->SetLeftCol(DrawGrid1->LeftCol() - 1);
    const int available = width - fixedWidth;
    const bool allVisible = DrawGrid1->LeftCol() == fixed && fixedWidth + visibleWidth() >= [&] {
        int all = fixedWidth;
        for (int c = fixed; c < n; ++c)
            all += DrawGrid1->ColWidths(c);
        return all;
    }();
    bool wasVisible = Panel1->isVisibleTo(ToolPanel);
    if (!allVisible && available > 0) {
        // Adds up the last columns that fit completely. With ten scrolling columns of 80 and 300
        // pixels, s is 240 and extra 60, so the maximum is 859 and the last position 859 - 300 + 1
        // = 560, the left edge of the eighth column.
        int s = 0;
        for (int c = n - 1; c >= fixed && s + DrawGrid1->ColWidths(c) <= available; --c)
            s += DrawGrid1->ColWidths(c);
        // If not even the last column fits, extra becomes negative and the last position falls on
        // that column's left edge.
        int extra = s != 0 ? available - s : available - DrawGrid1->ColWidths(n - 1);
        int all = 0, left = 0;
        for (int c = fixed; c < n; ++c) {
            all += DrawGrid1->ColWidths(c);
            if (c < DrawGrid1->LeftCol()) left += DrawGrid1->ColWidths(c);
        }
        syncingBars_ = true;
        SetScrollInfo(ScrollBar1, 0, extra + all - 1, available, left);
        syncingBars_ = false;
        Panel1->show();
    } else {
        Panel1->hide();
    }
    if (wasVisible != Panel1->isVisibleTo(ToolPanel)) FormResize();
}

// Takes the row nearest to the bar's position: with rows of 20, position 50 gives (50 + 10) / 20 =
// 3, plus one fixed row makes grid row 4. The result is limited to the last row.
void TReport::ScrollRowsTo(int position) {
    const int h = std::max(DefaultRowHeight(), 1);
    int row = std::min((position + h / 2) / h + DrawGrid1->FixedRows, DrawGrid1->RowCount() - 1);
    DrawGrid1->SetTopRow(row);
    DrawGrid1->Invalidate();
    Activate();
}

// Takes the column whose left edge is nearest. With columns of 80, position 40 still gives the
// first and position 50 the second, because the first one's middle lies at 40.
void TReport::ScrollColumnsTo(int position) {
    int x = 0, c = DrawGrid1->FixedCols;
    for (; c < DrawGrid1->ColCount() - 1; ++c) {
        if (x + DrawGrid1->ColWidths(c) / 2 >= position) break;
        x += DrawGrid1->ColWidths(c);
    }
    DrawGrid1->SetLeftCol(c);
    DrawGrid1->Invalidate();
    Activate();
}

namespace {

// Moves one item and shifts those between: in a b c d, moving 0 to 2 gives b c a d, and moving 3
// to 1 gives a d b c. Places outside the array change nothing, so a column beyond the stored ones
// is ignored.
template <class T> void MoveItem(T* items, int count, int from, int to) {
    if (from < 0 || to < 0 || from >= count || to >= count || from == to) return;
    if (from < to)
        std::rotate(items + from, items + from + 1, items + to + 1);
    else
        std::rotate(items + to, items + from, items + from + 1);
}

} // namespace

// The grid has already moved its column; here the order is repeated in the pane's ids and in the
// shared layout. Ids and widths of the layout have to move together, because a place in one
// belongs to the same place in the other.
void TReport::DrawGrid1ColumnMoved(int from, int to) {
    MoveItem(attr.columnIds, static_cast<int>(std::min(uint32_t{attr.columnCount}, 128u)), from, to);
    // Every list showing a block of this layout takes the new order, and it is saved with the layouts.
    if (currentBlock && ColumnLayoutTable) {
        const int k = GetColumnLayoutIndex(currentBlock);
        ColumnLayoutTableData& L = *ColumnLayoutTable;
        const int count = std::clamp(L.columnCount[k], 0, kMaxLayoutColumns);
        MoveItem(L.ids[k], count, from, to);
        MoveItem(L.widths[k], count, from, to);
    }
    DrawGrid1->Invalidate();
    UpdateHorzScrollBar();
}

// Makes the arrows and the page areas of the bar move by rows. Qt emits this signal after it has
// moved the slider but before the value follows, so a position set here replaces Qt's own step and
// then reaches ScrollRowsTo through valueChanged.
void TReport::ScrollBar2Scroll(int action) {
    restoreTopRow = 0;
    const int fixed = DrawGrid1->FixedRows, top = DrawGrid1->TopRow();
    const int visible = std::max(DrawGrid1->VisibleRowCount(), 1), last = DrawGrid1->RowCount() - 1;
    int row = top;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        row = std::max(top - 1, fixed);
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        // No step down once the last row is fully in view.
        if (top + visible - 1 < last) row = top + 1;
        break;
    case QAbstractSlider::SliderPageStepSub:
        row = std::max(top - visible, fixed);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        // A page forward stops where the last row is just in view: with 101 grid rows and 20
        // visible, the top is at most 81.
        row = std::max(std::min(top + visible, DrawGrid1->RowCount() - visible), fixed);
        break;
    case QAbstractSlider::SliderToMinimum:
    case QAbstractSlider::SliderToMaximum:
        // Putting the slider back to the present value cancels the jump to either end.
        ScrollBar2->setSliderPosition(ScrollBar2->value());
        return;
    default: // the thumb dragged: its position picks the row
        return;
    }
    ScrollBar2->setSliderPosition((row - fixed) * std::max(DefaultRowHeight(), 1));
    DrawGrid1->setFocus();
}

void TReport::ScrollBar1Scroll(int action) {
    const int fixed = DrawGrid1->FixedCols, left = DrawGrid1->LeftCol(), cols = DrawGrid1->ColCount();
    int col = left;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepSub:
        // A page step moves by one column as well, like a single step.
        col = std::max(left - 1, fixed);
        break;
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderPageStepAdd: {
        // One column on while the last one is not fully shown.
        int right = 0;
        // One pixel is added for the line between columns. The step is allowed while the sum
        // passes the client width and the left column is not yet the last.
        for (int c = 0; c < fixed && c < cols; ++c)
            right += DrawGrid1->ColWidths(c) + 1;
        for (int c = left; c < cols; ++c)
            right += DrawGrid1->ColWidths(c) + 1;
        if (right > DrawGrid1->ClientWidth() && left < cols - 1) col = left + 1;
        break;
    }
    case QAbstractSlider::SliderToMinimum:
    case QAbstractSlider::SliderToMaximum:
        ScrollBar1->setSliderPosition(ScrollBar1->value());
        return;
    default:
        return;
    }
    int x = 0;
    for (int c = fixed; c < col; ++c)
        x += DrawGrid1->ColWidths(c);
    ScrollBar1->setSliderPosition(x);
    DrawGrid1->setFocus();
}

void TReport::DrawGrid1TopLeftChanged() {
    const int h = DefaultRowHeight(), fixed = DrawGrid1->FixedRows;
    const int a = DrawGrid1->height() - fixed * h;
    // Moves the bar after the grid has scrolled, with the same sums as UpdateVertScrollBar; the
    // flag keeps the bar from scrolling the grid in return.
    syncingBars_ = true;
    if (DrawGrid1->RowCount() - fixed > DrawGrid1->VisibleRowCount() && a > 0 && h > 0) {
        int b = (DrawGrid1->RowCount() - fixed) * h;
        int c = a >= b ? b : h * (a / h);
        int d = c != 0 ? a - c : a - h;
        SetScrollInfo(ScrollBar2, 0, static_cast<int>(h * (CurrentRowZoom - 1) + b + d) - 1, a,
                      (DrawGrid1->TopRow() - fixed) * h);
        Panel2->show();
    }
    syncingBars_ = false;
    UpdateHorzScrollBar();
    // While the bar is being dragged the update waits; letting the bar go posts it.
    if (!StockPagingActive) PostSubscriptionUpdate();
}

// ---- drawing

void TReport::DrawGrid1DrawCell(int ACol, int ARow, const plat::Rect& Rect, uint32_t State,
                                plat::Canvas& dc) {
    (void)State;
    CellLook look;
    BuildCellLook(ACol, ARow, Rect, &look);
    PaintCellLook(dc, Rect, look);
}

namespace {

// What the quote cells of a row work from: the security's records and the column's value.
struct QuoteCell {
    // Lives for the building of one cell: row and md are references into the list and the market
    // table and must not be kept. The value v means something only while has is true.
    int gridRow;
    int id; // the column id
    const ReportRow& row;
    STKPTR s;
    const STKINFO* info;
    const STKQUOTE* q;
    const TMarketData& md;
    const STKTRADECODE* tc;
    int decimals; // the price format "%.<decimals>f"
    // The reference price the price colours are judged against, rises above it and falls below it.
    int32_t ref;
    double unit;
    bool has; // the column has a value for the security
    double v;

    plat::Color PriceColor(uint32_t field) const { return GetPriceColor(static_cast<int32_t>(field), ref); }
    plat::Color SettleColor() const {
        return GetPriceColor(static_cast<int32_t>(q->settle), static_cast<int32_t>(q->prevSettle));
    }
    // Settlement prices of the treasury futures' 0401 contracts keep two places when they need them.
    std::string SettleText(double value) const {
        // Both the contract and the price have to qualify: a settlement price that needs no second
        // place is shown with the usual decimals, so a column does not gain empty zeros.
        bool special = (md.marketCode == 2300 || md.marketCode == 2310 || md.marketCode == 21004) &&
                       std::strncmp(info->code, "0401", 4) == 0 && VZ(q->settle) % 100 != 0;
        return Fixed(value, special ? 2 : decimals);
    }
    // The value with this many places, or the placeholder.
    std::string Figure(int places, bool plus = false) const { return has ? Fixed(v, places, plus) : "---"; }
};

// The text of a one-text cell, its colour and its font.
struct CellText {
    // The functions below change what they have a value for. One that returns early leaves the
    // dashes in the neutral colour.
    std::string text = "---";
    plat::Color color = DisplayColor(20);
    CellLook::FontRole font = CellLook::NUMBER_FONT;
};

void SequenceText(const QuoteCell& c, CellText* t) {
    // The place in the present order, counted from 1, and not the member's place in its block:
    // after a sort the first row still shows 1.
    t->text = Fixed(c.gridRow, 0);
    t->color = DisplayColor(18);
}

void NameText(const QuoteCell& c, CellText* t) {
    t->text.assign(c.info->name, strnlen(c.info->name, sizeof(c.info->name)));
    t->color = DisplayColor(47);
    t->font = CellLook::NAME_FONT;
}

// The trading code where the security has one.
void CodeText(const QuoteCell& c, CellText* t) {
    // Codes may fill their fields without a terminator, so their lengths are bounded by the field
    // size.
    const STKTRADECODE* tc = c.tc;
    t->text = tc && tc->code[0] ? std::string(tc->code, strnlen(tc->code, sizeof(tc->code)))
                                : std::string(c.info->code, strnlen(c.info->code, sizeof(c.info->code)));
    t->color = DisplayColor(47);
}

// Prices shown without a colour of their own.
void PlainPriceText(const QuoteCell& c, CellText* t) {
    t->text = c.Figure(c.decimals);
}

// Prices of the quote, coloured against the reference price.
void QuotePriceText(const QuoteCell& c, CellText* t) {
    const STKQUOTE* q = c.q;
    const int id = c.id;
    // The change column is not named and so takes the last price: a change is coloured as the
    // price that caused it.
    uint32_t field = id == COL_OPEN        ? q->open
                     : id == COL_HIGH      ? q->high
                     : id == COL_LOW       ? q->low
                     : id == COL_BID       ? q->bid[0].price
                     : id == COL_ASK       ? q->ask[0].price
                     : id == COL_AVG_PRICE ? q->average
                                           : q->last;
    t->text = c.Figure(c.decimals);
    t->color = c.PriceColor(field);
}

void ChangePercentText(const QuoteCell& c, CellText* t) {
    t->text = c.Figure(2);
    t->color = c.PriceColor(c.q->last);
}

// Volumes and open interest in lots.
void VolumeText(const QuoteCell& c, CellText* t) {
    const int id = c.id;
    // The unit is at least 1, as BuildCellLook replaces a missing volume unit, so the division is
    // defined.
    t->text = c.has ? Fixed(c.v / c.unit, 0) : "---";
    t->color = id == COL_LAST_VOL                             ? DisplayColor(50)
               : id == COL_OPEN_INT || id == COL_PRE_OPEN_INT ? DisplayColor(49)
                                                              : DisplayColor(48);
}

// Amounts and share counts: scaled with a unit for stocks, in lots elsewhere.
void AmountText(const QuoteCell& c, CellText* t) {
    int type = c.md.info.marketType;
    t->text = !c.has                                                        ? "---"
              : (type == MARKET_TYPE_STOCK || type == MARKET_TYPE_HK_STOCK) ? ScaledFigure(c.v, "%.2f")
                                                                            : Fixed(c.v / c.unit, 0);
    t->color = DisplayColor(49);
}

// Strength, order ratio and speed: signed, coloured by their sign.
void SignedRatioText(const QuoteCell& c, CellText* t) {
    t->text = c.Figure(2, true);
    // Turns the sign into a comparison of two positive prices: 0.25 becomes 1000025 against
    // 1000000 and takes the colour of a rise, -0.25 becomes 999975 and that of a fall.
    if (c.has) t->color = GetPriceColor(static_cast<int32_t>(std::trunc(c.v * 100 + 1000000)), 1000000);
}

void SettlePriceText(const QuoteCell& c, CellText* t) {
    t->text = c.has ? c.SettleText(c.v) : "---";
    t->color = c.SettleColor();
}

void TimeText(const QuoteCell& c, CellText* t) {
    t->text = QuoteTimeText(c.row.market, c.q->time);
    t->color = DisplayColor(18);
}

void PreviousTradeText(const QuoteCell& c, CellText* t) {
    t->text = c.Figure(c.decimals);
    // The five columns have consecutive ids, so the distance from the first one picks the entry of
    // last. Without previous quotes the text keeps its neutral colour.
    if (c.md.prevQuotes)
        t->color =
            c.PriceColor(static_cast<uint32_t>(c.md.prevQuotes[c.row.index].last[c.id - COL_PREV_TRADE1]));
}

void LimitPriceText(const QuoteCell& c, CellText* t) {
    t->text = c.Figure(c.decimals);
    t->color = c.PriceColor(c.id == COL_LIMIT_UP ? c.q->limitUp : c.q->limitDown);
}

void FourPlacesText(const QuoteCell& c, CellText* t) {
    t->text = c.Figure(4);
}

// Option prices: a zero shows the placeholder.
void PositivePriceText(const QuoteCell& c, CellText* t) {
    t->text = c.has && c.v > 0 ? Fixed(c.v, c.decimals) : "---";
}

// Expiry and exercise dates, "yyyymmdd".
void OptionDateText(const QuoteCell& c, CellText* t) {
    const OptionQueries& oq = GetOptionQueries();
    PACKTIME d = 0;
    // The distance from COL_EXPIRY tells the query which of the dates is wanted, so the three date
    // columns must keep consecutive ids. A missing date leaves the dashes.
    if (!oq.date || !oq.date(c.s, c.id - COL_EXPIRY, &d) || !d) return;
    char buf[16];
    // A packed date has the year from bit 20 up, the month in bits 16 to 19 and the day in bits 11
    // to 15. 2024 << 20 | 3 << 16 | 15 << 11 reads as "20240315".
    std::snprintf(buf, sizeof(buf), "%04u%02u%02u", (d >> 20) & 0xFFF, (d >> 16) & 0xF, (d >> 11) & 0x1F);
    t->text = buf;
}

void OptionTypeText(const QuoteCell& c, CellText* t) {
    const OptionQueries& oq = GetOptionQueries();
    int style = -1;
    // Style 0 is European, 1 American and 2 Bermudan. Any other number keeps the dashes.
    if (oq.exerciseStyle && oq.exerciseStyle(c.s, &style) && style >= 0 && style <= 2)
        t->text = G(style == 0 ? "欧式" : style == 1 ? "美式" : "百慕大式");
}

void ExerciseRatioText(const QuoteCell& c, CellText* t) {
    const OptionQueries& oq = GetOptionQueries();
    int ratio = 0;
    if (oq.exerciseRatio && oq.exerciseRatio(c.s, &ratio)) t->text = std::to_string(ratio);
}

// Figures with two places; the contribution is coloured by its sign.
void TwoPlacesText(const QuoteCell& c, CellText* t) {
    t->text = c.Figure(2);
    if (c.id == COL_CONTRIB && c.has) t->color = c.v >= 0 ? DisplayColor(21) : DisplayColor(19);
}

// The last or settlement price times the security's tax multiplier.
void TaxPriceText(const QuoteCell& c, CellText* t) {
    const bool last = c.id == COL_LAST_TAX;
    double base = 0;
    bool ok = GetQuoteColumnValue(c.s, last ? COL_LAST : COL_SETTLE, &base);
    // Tax rates are looked up by the code the user sees, so the trading code goes before the plain
    // one, as in CodeText.
    const char* key = c.tc && c.tc->code[0] ? c.tc->code : c.info->code;
    double value = base * GetTaxRate(key);
    t->text = !ok ? "---" : last ? Fixed(value, c.decimals) : c.SettleText(value);
    // The colour compares the price without the tax factor, since the reference price has none
    // either.
    t->color = last ? c.PriceColor(c.q->last) : c.SettleColor();
}

// Basis points, treasury basis and yield: signed, coloured by their sign. The treasury columns stay
// blank for a security they do not concern (an index future beside the treasury futures). Any other
// column shows the placeholder.
void SignedBasisText(const QuoteCell& c, CellText* t) {
    if ((c.id == COL_BP || IsTreasuryBasisColumn(c.id)) && c.has) {
        t->text = Fixed(c.v, 3, c.v != 0);
        t->color = c.v > 0 ? DisplayColor(21) : c.v < 0 ? DisplayColor(19) : DisplayColor(20);
    } else if (IsTreasuryBasisColumn(c.id) && !TreasuryBasisApplies(c.s, c.id)) {
        t->text.clear();
    }
}

using CellTextFn = void (*)(const QuoteCell&, CellText*);

// The text of each one-text column; a column not named here is a signed basis or the placeholder.
constexpr ColumnStep<CellTextFn> kColumnTexts[] = {
    {COL_SEQ, SequenceText},
    {COL_NAME, NameText},
    {COL_CODE, CodeText},
    {COL_PRE_SETTLE, PlainPriceText},
    {COL_PRE_CLOSE, PlainPriceText},
    {COL_OPEN, QuotePriceText},
    {COL_HIGH, QuotePriceText},
    {COL_LOW, QuotePriceText},
    {COL_LAST, QuotePriceText},
    {COL_CHANGE, QuotePriceText},
    {COL_BID, QuotePriceText},
    {COL_ASK, QuotePriceText},
    {COL_AVG_PRICE, QuotePriceText},
    {COL_CHANGE_PCT, ChangePercentText},
    {COL_VOLUME, VolumeText},
    {COL_BID_VOL, VolumeText},
    {COL_ASK_VOL, VolumeText},
    {COL_LAST_VOL, VolumeText},
    {COL_OPEN_INT, VolumeText},
    {COL_PRE_OPEN_INT, VolumeText},
    {COL_AMOUNT, AmountText},
    {COL_OI_CHANGE, AmountText},
    {COL_NET_PROFIT, AmountText},
    {COL_TOTAL_SHARES, AmountText},
    {COL_FLOAT_SHARES, AmountText},
    {COL_TOTAL_ASSETS, AmountText},
    {COL_TOTAL_LIAB, AmountText},
    {COL_FLOAT_CAP, AmountText},
    {COL_TOTAL_CAP, AmountText},
    {COL_STRENGTH, SignedRatioText},
    {COL_ORDER_RATIO, SignedRatioText},
    {COL_SPEED, SignedRatioText},
    {COL_SETTLE, SettlePriceText},
    {COL_TIME, TimeText},
    {COL_PREV_TRADE1, PreviousTradeText},
    {COL_PREV_TRADE2, PreviousTradeText},
    {COL_PREV_TRADE3, PreviousTradeText},
    {COL_PREV_TRADE4, PreviousTradeText},
    {COL_PREV_TRADE5, PreviousTradeText},
    {COL_LIMIT_UP, LimitPriceText},
    {COL_LIMIT_DOWN, LimitPriceText},
    {COL_EPS, FourPlacesText},
    {COL_EST_EPS, FourPlacesText},
    {COL_RATE, FourPlacesText},
    {COL_INTRINSIC, PositivePriceText},
    {COL_TIME_VALUE, PositivePriceText},
    {COL_STRIKE, PositivePriceText},
    {COL_EXPIRY, OptionDateText},
    {COL_EXERCISE_BEGIN, OptionDateText},
    {COL_EXERCISE_END, OptionDateText},
    {COL_OPTION_TYPE, OptionTypeText},
    {COL_EXERCISE_RATIO, ExerciseRatioText},
    {COL_AMPLITUDE, TwoPlacesText},
    {COL_VOLUME_RATIO, TwoPlacesText},
    {COL_TURNOVER, TwoPlacesText},
    {COL_PE, TwoPlacesText},
    {COL_NET_ASSETS, TwoPlacesText},
    {COL_PRICE_BOOK, TwoPlacesText},
    {COL_WEIGHT, TwoPlacesText},
    {COL_CONTRIB, TwoPlacesText},
    {COL_INTEREST, TwoPlacesText},
    {COL_FULL_PRICE, TwoPlacesText},
    {COL_LEVERAGE, TwoPlacesText},
    {COL_PREMIUM, TwoPlacesText},
    {COL_HIST_VOL, TwoPlacesText},
    {COL_IMPL_VOL, TwoPlacesText},
    {COL_MONEYNESS, TwoPlacesText},
    {COL_REAL_LEVERAGE, TwoPlacesText},
    {COL_LAST_TAX, TaxPriceText},
    {COL_AVG_TAX, TaxPriceText},
};

// Made at compile time from the list above and indexed by column id, so choosing a cell's function
// is one lookup. Ids that the list does not name hold nullptr.
constexpr auto kColumnTextOf = ColumnStepTable(kColumnTexts);

CellText ColumnText(const QuoteCell& c) {
    CellText t;
    // The range test comes before the lookup, because column ids are stored as bytes and may lie
    // beyond the table.
    const CellTextFn text = c.id >= 0 && c.id < kQuoteColumnCount ? kColumnTextOf[c.id] : nullptr;
    (text ? text : SignedBasisText)(c, &t);
    return t;
}

// A changed figure's colour while its cell is lit: rises, falls and the rest each have their own.
plat::Color ChangedColor(plat::Color c) {
    // The direction is read back from the colour chosen before, so the price does not have to be
    // compared again.
    return c == DisplayColor(21)   ? DisplayColor(38)
           : c == DisplayColor(19) ? DisplayColor(36)
                                   : DisplayColor(37);
}

// 买价/卖价 and 买量/卖量: the two figures side by side, each lit on its own when it changed.
void BidAskPairLook(TReport& report, const QuoteCell& c, CellLook* look) {
    const STKQUOTE* q = c.q;
    const bool price = c.id == COL_BID_ASK;
    double b = 0, a = 0;
    // The column itself has no value: its two halves come from the separate bid and ask columns,
    // and each gets a dash when it is missing.
    bool hb = GetQuoteColumnValue(c.s, price ? COL_BID : COL_BID_VOL, &b);
    bool ha = GetQuoteColumnValue(c.s, price ? COL_ASK : COL_ASK_VOL, &a);
    std::string tb = !hb ? "-" : price ? Fixed(b, c.decimals) : Fixed(b / c.unit, 0);
    std::string ta = !ha ? "-" : price ? Fixed(a, c.decimals) : Fixed(a / c.unit, 0);
    plat::Color cb = price ? c.PriceColor(q->bid[0].price) : DisplayColor(48);
    plat::Color ca = price ? c.PriceColor(q->ask[0].price) : DisplayColor(48);
    auto changed = [&](plat::Color color, int col) {
        // Each half asks with the single column's id, so a new bid lights up the bid and leaves
        // the ask as it is. Volumes have one changed colour, prices three.
        if (!report.IsCellHighlighted(col, c.gridRow)) return color;
        if (!price) return DisplayColor(39);
        return ChangedColor(color);
    };
    look->content = CellLook::PAIR;
    look->color = changed(cb, price ? COL_BID : COL_BID_VOL);
    look->color2 = changed(ca, price ? COL_ASK : COL_ASK_VOL);
    look->separator = DisplayColor(47);
    look->text = std::move(tb);
    look->text2 = std::move(ta);
}

// With the limit style on, a last, high or low price at its limit is filled in the limit's colour.
bool LightUpLimitPrice(const QuoteCell& c, CellText* t, CellLook* look) {
    if (!(SelectedRowParam & 4)) return false;
    const STKQUOTE* q = c.q;
    const int id = c.id;
    // Stays 0 when no limit is reached. A price of zero is not taken as at its limit, even where
    // the limit itself is zero for want of one.
    uint32_t compared = 0;
    if ((id == COL_LAST || id == COL_LAST_TAX) && q->last &&
        (q->last == q->limitUp || q->last == q->limitDown))
        compared = q->last;
    if (id == COL_HIGH && q->high && q->high == q->limitUp) compared = q->high;
    if (id == COL_LOW && q->low && q->low == q->limitDown) compared = q->low;
    if (!compared) return false;
    look->filled = true;
    // True tells BuildCellLook to leave out the highlight for a change, so the limit's fill stays
    // steady while quotes come in.
    look->fill = compared == q->limitUp ? DisplayColor(21) : DisplayColor(19);
    t->color = DisplayColor(42);
    return true;
}

// A figure that just changed: the last price and volume (every figure when the list inverts) are
// filled, others take the changed colours.
void LightUpChangedFigure(const TReport& report, const QuoteCell& c, CellText* t, CellLook* look) {
    const int id = c.id;
    bool filled = id == COL_LAST || id == COL_LAST_TAX || id == COL_LAST_VOL || report.invertDisplay;
    if (filled) {
        look->filled = true;
        look->fill = DisplayColor(25);
        t->color = DisplayColor(42);
    } else if (t->color == DisplayColor(48)) {
        t->color = DisplayColor(39);
    } else {
        t->color = ChangedColor(t->color);
    }
}

} // namespace

void TReport::BuildCellLook(int ACol, int ARow, const plat::Rect& Rect, CellLook* look) {
    *look = CellLook();
    // Works out all that a cell will show and draws nothing, so that the grid can compare the
    // result with what is on the screen. Each early return leaves a look that is still paintable:
    // nothing at all, or a blank background.
    const int fixedCols = DrawGrid1->FixedCols;
    // The column at LeftCol + VisibleColCount is the one cut off at the right edge and still gets
    // a look. Columns beyond it, or behind the fixed ones, keep the empty look.
    if (ACol >= fixedCols &&
        (ACol < DrawGrid1->LeftCol() || ACol > DrawGrid1->LeftCol() + DrawGrid1->VisibleColCount()))
        return;
    const bool selected = ARow == DrawGrid1->Row() && ARow >= 1;
    // The selected row comes first, then the title, then stripes: even rows take colour 63, odd
    // rows the list's own background 17.
    look->back = selected && ACol >= fixedCols
                     ? ((SelectedRowParam & 1) ? DisplayColor(64) : DisplayColor(17))
                 : ARow == 0     ? DisplayColor(34)
                 : ARow % 2 == 0 ? DisplayColor(63)
                                 : DisplayColor(17);
    look->content = CellLook::BLANK;
    // Rows whose order is not known yet are drawn blank, so the list does not appear in one order
    // and jump to another. The titles are drawn all the same.
    if (rowsHeld_ && ARow >= 1) {
        look->back = DisplayColor(17);
        return;
    }
    if (ARow == 0) {
        look->content = CellLook::TITLE;
        look->column = ACol;
        return;
    }
    if (rowCount == 0 || ARow > rowCount || ACol >= static_cast<int>(attr.columnCount)) return;

    const ReportRow& row = rows[ARow - 1];
    const STKPTR s = RowStock(row);
    const STKINFO* info = s.GetInfo();
    const STKQUOTE* q = s.GetQuote();
    // A row without its security's record or quote stays blank, striped background included.
    if (!info || !q) return;
    const int id = attr.columnIds[ACol];
    double v = 0;
    // The id test keeps a column unknown to this table from being asked for; the cell then shows
    // the placeholder.
    const bool has = id < kQuoteColumnCount && GetQuoteColumnValue(s, id, &v);
    const QuoteCell cell{ARow,
                         id,
                         row,
                         s,
                         info,
                         q,
                         *MarketTable.markets[row.market],
                         s.GetTradeCode(),
                         info->decimals,
                         static_cast<int32_t>(GetRefPrice(info)),
                         static_cast<double>(info->volumeUnit ? info->volumeUnit : 1),
                         has,
                         v};

    if (id == COL_BID_ASK || id == COL_BID_ASK_VOL) {
        BidAskPairLook(*this, cell, look);
    } else {
        CellText t = ColumnText(cell);
        look->content = CellLook::TEXT;
        const bool limitLit = LightUpLimitPrice(cell, &t, look);
        // The column with tax has no change bit of its own and lights up with the last price.
        if (!limitLit && IsCellHighlighted(id == COL_LAST_TAX ? COL_LAST : id, ARow))
            LightUpChangedFigure(*this, cell, &t, look);
        // In the selected row the bid and ask figures are drawn in the enlarged font, provided an
        // enlargement is set.
        if ((id == COL_BID || id == COL_ASK || id == COL_BID_VOL || id == COL_ASK_VOL) && selected &&
            ACol >= fixedCols && BSZoom2Value > 0)
            t.font = CellLook::SELECTED_FONT;
        look->font = t.font;
        look->color = t.color;
        look->text = std::move(t.text);
    }
    look->gridLines = gridLines != 0;
    look->line = DisplayColor(26);
    // The style bits are independent: 1 gives the selected row its own background, 2 a border, 4
    // the fill at price limits.
    if ((SelectedRowParam & 2) && selected && ACol >= fixedCols)
        look->border = ACol == 0                           ? CellLook::FIRST_COLUMN
                       : ACol == DrawGrid1->ColCount() - 1 ? CellLook::LAST_COLUMN
                                                           : CellLook::MIDDLE_COLUMN;
}

void TReport::PaintCellLook(plat::Canvas& dc, const plat::Rect& Rect, const CellLook& look) {
    if (look.content == CellLook::NOTHING) return;
    dc.SetBkColor(look.back);
    dc.SetBkMode(plat::BK_TRANSPARENT);
    // One pixel beyond the right edge closes the gap between neighbouring columns; the next cell,
    // painted afterwards, covers what belongs to it.
    dc.FillRect(plat::Rect{Rect.left, Rect.top, Rect.right + 1, Rect.bottom}, look.back);
    dc.SetTextColor(DisplayColor(20));
    dc.SetPen(DisplayColor(26));
    switch (look.content) {
    case CellLook::TITLE:
        // Returns without the lines further down, because DrawColumnTitle draws its own. It also
        // looks up the text while painting, so a title's look holds just its column number.
        DrawColumnTitle(dc, Rect, look.column);
        return;
    case CellLook::BLANK:
        return;
    case CellLook::PAIR: {
        // Neighbouring cells mostly share a font, so testing first avoids selecting it for each
        // cell.
        if (!dc.HasFont(numberFont)) dc.SelectFont(numberFont);
        DrawCellTextPair(dc, Rect, look.color, look.color2, look.text, look.text2, 2, 0);
        break;
    }
    default: {
        if (look.filled) {
            dc.FillRect(plat::Rect{Rect.left, Rect.top, Rect.right + 1, Rect.bottom}, look.fill);
            dc.SetBkColor(look.fill);
        }
        const plat::Font& font = look.font == CellLook::NAME_FONT       ? nameFont
                                 : look.font == CellLook::SELECTED_FONT ? selectedFont
                                                                        : numberFont;
        // The cell's font stays selected for the cells after it, which select their own.
        if (!dc.HasFont(font)) dc.SelectFont(font);
        dc.SetTextColor(look.color);
        DrawCellText(dc, Rect, look.text, 2, 0);
        break;
    }
    }

    // Draws the bottom and right edges only; the left and top lines come from the neighbouring
    // cells.
    if (look.gridLines) {
        dc.SetPen(look.line);
        dc.MoveTo(Rect.left, Rect.bottom - 1);
        dc.LineTo(Rect.right - 1, Rect.bottom - 1);
        dc.LineTo(Rect.right - 1, Rect.top - 1);
    }
    // The cells of the row together form one frame: the first is open to the right, the last to
    // the left, and those between draw the top and bottom lines.
    if (look.border != CellLook::NO_BORDER) {
        const plat::Rect& r = Rect;
        dc.SetPen(plat::Rgb(255, 255, 0));
        if (look.border == CellLook::FIRST_COLUMN) {
            dc.MoveTo(r.right, r.bottom - 1);
            dc.LineTo(r.left + 1, r.bottom - 1);
            dc.LineTo(r.left + 1, r.top);
            dc.LineTo(r.right, r.top);
        } else if (look.border == CellLook::LAST_COLUMN) {
            dc.MoveTo(r.left, r.bottom - 1);
            dc.LineTo(r.right - 1, r.bottom - 1);
            dc.LineTo(r.right - 1, r.top);
            dc.LineTo(r.left - 1, r.top);
        } else {
            dc.MoveTo(r.left - 1, r.bottom - 1);
            dc.LineTo(r.right + 1, r.bottom - 1);
            dc.LineTo(r.right + 1, r.top);
            dc.LineTo(r.left - 1, r.top);
        }
    }
}

void TReport::TabsDrawBackGround(plat::Canvas& dc, const plat::Rect& r) {
    const plat::Color light = SkinTabColors.tabSetLight, dark = SkinTabColors.tabSet;
    // At least 1, since a strip one pixel high would otherwise divide by zero.
    const int h = std::max(r.Height() - 1, 1);
    for (int y = r.top; y < r.bottom; ++y) {
        double f = static_cast<double>(y - r.top) / h;
        // Blends each channel from light at the top to dark at the bottom: for 200 and 100 over 11
        // lines, the sixth line has f = 0.5 and gives 150.
        auto ch = [&](int l, int d) { return l - static_cast<int>((l - d) * f); };
        dc.SetPen(plat::Rgb(ch(plat::RedOf(light), plat::RedOf(dark)),
                            ch(plat::GreenOf(light), plat::GreenOf(dark)),
                            ch(plat::BlueOf(light), plat::BlueOf(dark))));
        dc.MoveTo(r.left, y);
        dc.LineTo(r.right, y);
    }
}

void TReport::TabsDrawItem(plat::Canvas& dc, const plat::Rect& rect, const std::string& captionIn,
                           bool selected, bool hot) {
    // The same limit of 31 bytes as TabCaption keeps.
    std::string caption = captionIn.substr(0, 31);
    plat::Rect r = rect;
    // Captions "<" and ">" are the strip's scroll buttons and are drawn as triangles instead of
    // text.
    const bool arrow = caption == "<" || caption == ">";
    plat::Color text = SkinTabColors.tabSetCaption;
    // The selected tab's colour tells the tab the keys stand on from the list's own (below its shading).
    if (selected) dc.FillRect(rect, controls::ColorToRGB(Tabs->SelectedColor));
    if (selected || hot) {
        const plat::Color light = SkinTabColors.tabSetHotLight, dark = SkinTabColors.tabSetHot;
        const int span = std::max(r.bottom - r.top - 3, 1);
        for (int y = r.top; y < r.bottom - 2; ++y) {
            double f = static_cast<double>(y - r.top) / span;
            auto ch = [&](int l, int d) { return l - static_cast<int>((l - d) * f); };
            dc.SetPen(plat::Rgb(ch(plat::RedOf(light), plat::RedOf(dark)),
                                ch(plat::GreenOf(light), plat::GreenOf(dark)),
                                ch(plat::BlueOf(light), plat::BlueOf(dark))));
            dc.MoveTo(arrow ? r.left : r.left - 1, y);
            dc.LineTo(r.right, y);
        }
        text = SkinTabColors.tabSetHotCaption;
    } else if (!arrow) {
        dc.SetPen(SkinTabColors.tabSetCol);
        dc.MoveTo(r.right - 1, r.top + 6);
        dc.LineTo(r.right - 1, r.bottom - 6);
    }
    dc.SetTextColor(text);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2 - 1;
    // The mark set by TabCaption is cut off, and three lines of 1, 3 and 5 pixels to the right of
    // the text form a small triangle. Narrowing the rectangle first moves the centred caption away
    // from it.
    if (!caption.empty() && caption[0] == '^') {
        r.right -= 6;
        plat::Rect t = r;
        dc.DrawText(caption.substr(1), &t,
                    plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE | plat::DT_END_ELLIPSIS);
        dc.SetPixel(r.right - 6, r.top + 9, text);
        for (int x = r.right - 7; x <= r.right - 5; ++x)
            dc.SetPixel(x, r.top + 10, text);
        for (int x = r.right - 8; x <= r.right - 4; ++x)
            dc.SetPixel(x, r.top + 11, text);
    } else if (arrow) {
        // Four columns of 1, 3, 5 and 7 pixels make the triangle. For "<" the single pixel is at
        // cx - 2 and the tallest column at cx + 1; for ">" the direction is mirrored.
        int dir = caption == "<" ? 1 : -1;
        for (int k = 0; k < 4; ++k)
            for (int y = cy - k; y <= cy + k; ++y)
                dc.SetPixel(cx + dir * (k - 2), y, text);
    } else {
        plat::Rect t = r;
        dc.DrawText(caption, &t,
                    plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE | plat::DT_END_ELLIPSIS);
    }
}

int TReport::TabsMeasureTab(int index) const {
    return Tabs->TabWidth(index);
}

// ---- sorting

bool TReport::SortAgainAfterReconnect() {
    // Every order but that of the keys (sequence, name, code) stands on figures the break made stale: 仓差
    // too, which a title click chooses.
    const int c = attr.sortColumn;
    // Returns false without sorting when the order does not need it, so the caller can tell
    // whether a new order was started. The time column is left out as well.
    if (c == COL_SEQ || c == COL_NAME || c == COL_CODE || c == COL_TIME) return false;
    ++requestCounter;
    SortRows(true);
    return true;
}

// Puts the rows in the order of the sort column. Columns with a local sort are done at once.
// Others are first ordered by the figures at hand, if they can be, and then asked for at the
// server, whose answer comes back through WM_SORT_RESULT and ReadSortResult. orderPanel is true
// for a sort the user caused and clears the order panels of an active pane.
void TReport::SortRows(bool orderPanel) {
    const int c = attr.sortColumn;
    const bool local = c == COL_SEQ || c == COL_NAME || c == COL_CODE || IsLocalValueColumn(c);
    if (local) {
        if (c == COL_SEQ)
            SortRowsByKey(rows, rowCount, sortDescending != 0);
        else if (c == COL_NAME || c == COL_CODE)
            SortRowsByCode(rows, rowCount, sortDescending != 0);
        else
            SortRowsByColumn(rows, rowCount, sortDescending != 0, c);
        // The rows have moved, so the index must be dropped before PlaceSelection and the next
        // quote look for a security.
        RowsChanged();
        PlaceSelection();
        if (active && orderPanel) ClearOrderPanels();
        PostSubscriptionUpdate();
        DrawGrid1->Invalidate();
        return;
    }
    if (rows && SortResultRecordSize(c) > 0) {
        // The rows take the order of the values their cells show, as a server result would give them
        // (rows without a value last): without an info client that is the order; with one it stands until
        // the server's result comes.
        SortRowsByFigures();
        RowsChanged();
        // What the rows show now comes from local figures, and a server order that arrived earlier
        // no longer stands.
        heldOrderKnown_ = false;
        ReleaseRowsIfOrdered();
        // A sort the user asked for (the first row selected, at the top) holds for the server's order too:
        // the list does not jump to where that order puts the security selected meanwhile.
        const uint8_t firstRow = resetPosition;
        PlaceSelection();
        // PlaceSelection has used up the wish for the first row, so it is set again for the
        // placement that follows the server's result.
        if (QueueClient) resetPosition = firstRow;
        if (active && orderPanel) ClearOrderPanels();
        PostSubscriptionUpdate();
        DrawGrid1->Invalidate();
        if (!QueueClient) return;
    }
    // The order by figures above stands when there is no one to ask or the block is empty.
    if (!QueueClient || !currentBlock || !currentBlock->members || currentBlock->Count() == 0) return;
    const int column = ServerSortColumn(c);
    // Kinds outside BLOCK_TYPED to BLOCK_USER are asked for by block id, the others by listing
    // their securities.
    if (currentBlock->kind < BLOCK_TYPED || currentBlock->kind > BLOCK_USER) {
        QueueClient->RequestData(static_cast<uint32_t>(requestCounter), column, currentBlock->blockId,
                                 nullptr, Handle(), 0);
        return;
    }
    // The server takes at most 320 listed members; the rest sort last.
    const int n = std::min(currentBlock->Count(), 320);
    std::vector<uint32_t> keys(static_cast<size_t>(n));
    // The keys come from the block's members and not from the rows, which are sorted and filtered
    // by now: ReadSortResult matches the answer against the members in their own order.
    for (int i = 0; i < n; ++i) {
        const BLOCKMEMBER& m = currentBlock->members[i];
        keys[static_cast<size_t>(i)] = STKPTR(m.market, m.cls, m.index).GetKey();
    }
    QueueClient->RequestData(static_cast<uint32_t>(requestCounter), column, n, keys.data(), Handle(), 0);
}

void TReport::SortRowsByFigures() {
    const int c = attr.sortColumn;
    const bool descending = sortDescending != 0;
    for (int i = 0; i < rowCount; ++i) {
        double v = 0;
        // An infinite value or a NaN counts as no value. A NaN compares false with everything and
        // would break up the order of the rows around it.
        const bool has = GetQuoteColumnValue(RowStock(rows[i]), c, &v) && std::isfinite(v);
        // Descending gives -1e15 and ascending 1e15, so rows without a value come last in either
        // direction.
        sortValues[i] = has ? v : SortSentinel(descending);
    }
    ShellSortRowsByValue(rows, sortValues, rowCount, descending);
}

namespace {

bool RowsHaveFigures(const ReportRow* rows, int from, int to, int column) {
    // One missing or non-finite figure is enough for false. An empty range gives true, so an empty
    // list does not wait.
    for (int i = from; i < to; ++i) {
        double v = 0;
        if (!GetQuoteColumnValue(RowStock(rows[i]), column, &v) || !std::isfinite(v)) return false;
    }
    return true;
}

} // namespace

bool TReport::EveryRowHasFigure() const {
    // A column that no result file can carry gives false, so rows held for it wait for the timer.
    return SortResultRecordSize(attr.sortColumn) > 0 && RowsHaveFigures(rows, 0, rowCount, attr.sortColumn);
}

bool TReport::ShownRowsHaveFigures() const {
    // Grid row 1 is data row 0, hence the top row less one; the end is limited to the rows there
    // are.
    const int top = std::max(DrawGrid1->TopRow() - 1, 0);
    const int end = std::min(top + DrawGrid1->VisibleRowCount(), static_cast<int>(rowCount));
    return RowsHaveFigures(rows, top, end, attr.sortColumn);
}

// Called after quotes and new orders. Rows are shown as soon as all of them have a figure, sorted
// by these unless a server order is in place. With a server order it is enough that the rows on
// the screen have theirs, since figures further down cannot change what is seen.
void TReport::ReleaseRowsIfOrdered() {
    if (!rowsHeld_) return;
    if (EveryRowHasFigure())
        ReleaseRows(!heldOrderKnown_);
    else if (heldOrderKnown_ && ShownRowsHaveFigures())
        ReleaseRows(false);
}

void TReport::HoldRowsUntilOrdered() {
    // Used when a page is restored: its figures may still be on their way, and sorting without
    // them would show an order that changes at once. Local orders need no figures from quotes and
    // are shown directly.
    const int c = attr.sortColumn;
    if (c == COL_SEQ || c == COL_NAME || c == COL_CODE || IsLocalValueColumn(c) || rowCount == 0 || !rows)
        return;
    rowsHeld_ = true;
    heldOrderKnown_ = false;
    // A limit on the waiting, for figures or a server result that do not come.
    plat::SetTimer(Handle(), kTimerHeldRows, kHeldRowsMs);
}

// Ends the hold, with a last sort by figures where the caller asks for it. Calls while nothing is
// held do nothing, so the timer and the quotes may both arrive here.
void TReport::ReleaseRows(bool sortByFigures) {
    if (!rowsHeld_) return;
    rowsHeld_ = false;
    heldOrderKnown_ = false;
    plat::KillTimer(Handle(), kTimerHeldRows);
    if (sortByFigures && rows && SortResultRecordSize(attr.sortColumn) > 0) {
        SortRowsByFigures();
        RowsChanged();
    }
    // The restored top row or the selection has to be placed anew, since the rows may just have
    // been reordered.
    PlaceSelection();
    UpdateVertScrollBar();
    DrawGrid1->Invalidate();
    PostSubscriptionUpdate();
}

void TReport::ReadSortResult(const std::string& path) {
    if (!currentBlock || !currentBlock->members || currentBlock->Count() == 0 || !rows) return;
    // Remembered before PlaceSelection, which can move the selection to another security.
    const STKPTR before = attr.stock;
    const int n = std::min(currentBlock->Count(), rowCapacity_);
    // Members and rows share one byte layout, which the cast relies on. When the file cannot be
    // used the rows keep the order they have.
    if (!ReadSortResultFile(path, attr.sortColumn, sortDescending != 0,
                            reinterpret_cast<const ReportRow*>(currentBlock->members), n, rows, sortValues))
        return;
    // The result covers all members, so the hidden codes are back among the rows and are taken out
    // again below, before the grid gets its row count.
    rowCount = n;
    RowsChanged();
    HideCodes(*currentBlock);
    DrawGrid1->SetRowCount(std::max(rowCount + 1, 2));
    PlaceSelection();
    // The order panels belong to the selected security and are cleared only when another one is
    // selected now.
    if (active && (before.market != attr.stock.market || before.index != attr.stock.index))
        ClearOrderPanels();
    // Set before the next call, so that a release does not sort by figures over the server's
    // order.
    heldOrderKnown_ = true;
    ReleaseRowsIfOrdered();
    DrawGrid1->Invalidate();
    PostSubscriptionUpdate();
}

// ---- pane operations

void TReport::LoadView() {
    // Kept first, because selecting the tab below runs TabsChange, which sets attr.stock to the
    // row it selects.
    restoreStock = attr.stock;
    // Tabs from the attribute: blocks that no longer exist leave the list.
    tabCount = 0;
    uint32_t n = std::min<uint32_t>(uint32_t{attr.tabCount}, kMaxTabs);
    for (uint32_t i = 0; i < n; ++i)
        if (TBlockGroup::FindBlock(attr.tabBlockIds[i])) tabBlockIds[tabCount++] = attr.tabBlockIds[i];
    std::memset(attr.tabBlockIds, 0, sizeof(attr.tabBlockIds));
    std::memcpy(attr.tabBlockIds, tabBlockIds, sizeof(uint16_t) * static_cast<size_t>(tabCount));
    attr.tabCount = static_cast<uint32_t>(tabCount);
    SetTabStrings();
    // TabsChange lays out the columns without keeping the sort and puts the layout's sort column
    // into the attribute. The saved one is put back afterwards and laid out again, and it stays if
    // the layout still has that column.
    const int32_t savedSort = attr.sortColumn;
    DrawGrid1->SetColCount(std::max<int>(static_cast<int>(attr.columnCount), 1));
    DrawGrid1->SetFixedCols(static_cast<int>(attr.fixedColumns));
    int select = tabCount > 0 ? 0 : -1;
    for (int i = 0; i < tabCount; ++i)
        if (tabBlockIds[i] == attr.currentBlock) {
            select = i;
            break;
        }
    if (select >= 0) {
        // Without this, SetTabsIndex would do nothing when the strip already stands on the tab,
        // and no block would be loaded.
        Tabs->SetTabIndex(-1);
        SetTabsIndex(select);
    }
    attr.sortColumn = savedSort;
    ApplyColumnLayout(true);
    // Set after the tab change, which clears it when the tab is another one than before.
    restoreTopRow = attr.topRowOrDays >= 1 ? attr.topRowOrDays : 0;
    PlaceSelection();
    if (active) SendStockToOrderPanel();
    // The hold comes before the sort: when all figures are at hand, SortRows releases the rows
    // again at once, and nothing blank is seen.
    HoldRowsUntilOrdered();
    ++requestCounter;
    SortRows(false);

    DrawGrid1->Invalidate();
    PostSubscriptionUpdate();
}

void TReport::ReloadViewProperty() {
    attr.LoadPropertyFlags();
}

void TReport::CollectSubscriptions(EArray<STKMS>* list) {
    if (!list || PageHasOtherMaximized()) return;
    auto add = [&](const STKPTR& s) {
        // Leaves out markets without a right and securities already listed. The search runs from
        // the end, where the keys just added by this list stand.
        if (!HasMarketRight(s.market, s.cls)) return;
        STKMS key(s);
        for (int i = list->GetCount() - 1; i >= 0; --i)
            if (list->GetAt(i) == key) return;
        list->Add(key);
    };
    int top = DrawGrid1->TopRow();
    // Rows in view and the one cut off below them, as long as the list has fewer than 256 entries.
    for (int r = top; r <= top + DrawGrid1->VisibleRowCount() && r - 1 < rowCount && list->GetCount() < 256;
         ++r)
        add(RowStock(rows[r - 1]));
    // A treasury-futures contract in view whose month's basis columns the list shows: the bonds it can
    // deliver, for the prices of its cheapest one.
    std::set<int> months;
    // The basis columns are numbered in groups of four, one column for each contract month: the
    // sixth of them, at distance 5, belongs to month 5 % 4 = 1. The set keeps each month once.
    for (uint32_t c = 0; c < attr.columnCount && c < 128; ++c)
        if (IsTreasuryBasisColumn(attr.columnIds[c])) months.insert((attr.columnIds[c] - COL_TF03_BASIS) % 4);
    for (int r = top; !months.empty() && r <= top + DrawGrid1->VisibleRowCount() && r - 1 < rowCount; ++r)
        for (int month : months)
            for (const STKPTR& bond : DeliverableBonds(RowStock(rows[r - 1]), month))
                add(bond);
    auto& underlyingOf = GetOptionQueries().underlyingOf;
    if (!underlyingOf) return;
    std::set<uint32_t> underlyings;
    // All rows are gone through and not just those in view. Many options share one underlying, and
    // the set reduces them to one entry each.
    for (int i = 0; i < rowCount; ++i) {
        STKPTR s = RowStock(rows[i]);
        TMarketData* md = s.market < GetMarketCount() ? MarketTable.markets[s.market].get() : nullptr;
        if (!md || !md->IsClass110To112(s.cls)) continue;
        if (const STKINFO* u = underlyingOf(s))
            underlyings.insert(static_cast<uint32_t>(u->marketIndex) << 24 |
                               static_cast<uint32_t>(u->classIndex) << 16 | u->securityIndex);
    }
    for (uint32_t k : underlyings)
        add(STKPTR(static_cast<int>(k >> 24), 0, static_cast<int>(k & 0xFFFF)));
}

void TReport::UpdateHotkeyCaptions() {
    TChildView::UpdateHotkeyCaptions();
    if (!PopupMenu1) return;
    // Each item with the user's key of its command (the commands count from 1).
    auto caption = [this](const char* item, const char* text, int command) {
        if (auto* a = PopupMenu1->findChild<QAction*>(QString::fromLatin1(item)))
            a->setText(QString::fromUtf8((std::string(text) + HotkeyToText(DisplaySettings.hotkeys[command - 1])).c_str()));
    };
    // The command numbers count from 1 while the key table counts from 0, so command 44 reads
    // entry 43.
    caption("N6", "新闻资讯      ", 44);
    caption("N1", "添加板块      ", 63);
    caption("N3", "关闭板块      ", 64);
    caption("A1", "加入自选      ", 65);
    if (auto* n8 = PopupMenu1->findChild<QAction*>(QStringLiteral("N8"))) {
        const std::string key = HotkeyToText(DisplaySettings.hotkeys[80]);
        n8->setText(QString::fromUtf8(key.empty() ? "加入预警(&A)" : ("加入预警      " + key).c_str()));
    }
}

void TReport::SendStockToOrderPanel() {
    if (auto& f = GetPaneFrameHooks().fillOrderPanelFromStock) f(attr.stock, 1);
}

void TReport::SyncPeriodButtons() {
    TChildView::SyncPeriodButtons();
    // The base class handles the buttons common to all panes, and the frame's hook, when set,
    // presses the one for the list.
    if (auto& f = GetReportFrameHooks().pressReportButton) f();
}

void TReport::N10Click() {
    if (!currentBlock) return;
    TAdjTitle dialog(plat::DialogOwner(this));
    // The dialog edits the layout of the current block's kind. After it is accepted the tab is
    // loaded again to take the new columns, with keepSort so that the sort column stays, and
    // without a sender so that no chooser opens.
    dialog.Setup(GetColumnLayoutIndex(currentBlock), 0);
    int result = dialog.exec();
    if (result == 1) {
        bool allow = true;
        TabsChange(false, currentTab, allow, true);
    }
}

std::string HotkeyToText(const HotkeyEntry& e) {
    enum : uint32_t { CTRL = 1, SHIFT = 2, ALT = 4, ENTER = 8 };
    const uint32_t f = e.keyFlags;
    // True when all given bits are set, whatever else is. That is why the tests below go from the
    // longest combination to the shortest: with CTRL + ENTER tested first, "CTRL+ALT" could not be
    // reached.
    auto all = [&](uint32_t bits) { return (f & bits) == bits; };
    if (all(CTRL | SHIFT | ALT | ENTER)) return "CTRL+ALT+SHIFT";
    if (all(CTRL | ALT | ENTER)) return "CTRL+ALT";
    if (all(CTRL | SHIFT | ENTER)) return "CTRL+SHIFT";
    if (all(SHIFT | ALT | ENTER)) return "ALT+SHIFT";
    if (all(CTRL | ENTER)) return "CTRL";
    std::string text;
    // ENTER together with modifiers stands for the modifiers alone: flags 1 + 8 give "CTRL".
    // Without it they become a prefix, so flags 1 + 4 with the key "A" give "CTRL+ALT+A".
    if (f & CTRL) text += "CTRL+";
    if (all(ALT | ENTER)) return text + "ALT";
    if (f & ALT) text += "ALT+";
    if (all(SHIFT | ENTER)) return text + "SHIFT";
    if (f & SHIFT) text += "SHIFT+";
    static const char* const kNamed[] = {
        "TAB",  "BACKSPACE", "INSERT", "DELETE", "HOME", "END", "PAGEUP", "PAGEDOWN", "UP",
        "LEFT", "DOWN",      "RIGHT",  "SPACE",  "F1",   "F2",  "F3",     "F4",       "F5",
        "F6",   "F7",        "F8",     "F9",     "F10",  "F11", "F12",    "ESC"};
    // The named keys have one bit each from 0x10 up, in the order of the table: F1 is entry 13 and
    // so bit 0x10 << 13 = 0x20000. The lowest bit set wins.
    for (int i = 0; i < 26; ++i)
        if (f & (0x10u << i)) return text + kNamed[i];
    text.append(e.key, strnlen(e.key, sizeof(e.key)));
    // The ENTER bit names the Enter key itself when neither a modifier nor a key text has been
    // found.
    if ((f & ENTER) && text.empty()) text = "ENTER";
    return text;
}

// ---- printing

void TReport::Print() {
    QPrinter printer(QPrinter::HighResolution);
    bool go = false;
    // A hook, when set, takes the place of the print dialog and says whether to print.
    if (auto& run = GetReportFrameHooks().runPrintDialog) {
        go = run(printer);
    } else {
        QPrintDialog dialog(&printer, plat::DialogOwner(this));
        go = dialog.exec() == QDialog::Accepted;
    }
    if (!go) return;
    if (!PrintTo(printer))
        plat::MessageBox(Handle(), "资源不足，无法打印。  ", plat::kTitleInfo,
                         plat::MB_TOPMOST | plat::MB_ICONERROR);
}

bool TReport::PrintTo(QPaintDevice& device) {
    const int w = width(), h = height();
    if (w <= 0 || h <= 0) return false;
    // The kept image might wait for rows changed since the last tick; with it marked stale, the
    // grab paints current figures.
    DrawGrid1->Invalidate();
    // The list's rows and titles as the grid shows them: the tab strip, the scroll bars and the pane's
    // command box around them are no part of the list, and their shaded faces would print as black bands
    // along the edges of the page.
    QImage screen = DrawGrid1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (screen.isNull()) return false;
    // The screen's backgrounds print white, everything drawn on them black.
    const std::set<QRgb> white = {QColor(controls::ToQColor(DisplayColor(17))).rgb(),
                                  QColor(controls::ToQColor(DisplayColor(34))).rgb(),
                                  QColor(controls::ToQColor(DisplayColor(63))).rgb(),
                                  QColor(controls::ToQColor(DisplayColor(64))).rgb()};
    const QRgb face = QColor(controls::ToQColor(controls::ColorToRGB(controls::clBtnFace))).rgb();
    // The test tells the printing which pixels stay white: the list, title, stripe and selection
    // backgrounds.
    return PrintPaneImage(
        device, screen, [&](QRgb px, bool turned) { return white.count(px) || (turned && px == face); }, "");
}

// ---- registration

void RegisterQuoteListViews() {
    RegisterViewClass(
        VIEW_TYPE_REPORT,
        [](TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data, EArray<VIEW_ATTR_15>* history,
           PaneNode* node) -> TMultiViewChild* { return new TReport(page, a, data, history, node); });
    // The handle comes back with the answer and may belong to another kind of view or to none by
    // then; the cast then gives null and nothing is redrawn.
    RiseSpeedRefreshHook() = [](plat::WndHandle caller) {
        if (auto* report = dynamic_cast<TReport*>(plat::GetWidget(caller))) report->RedrawSpeedColumn();
    };
    // What the page keeps of a list beyond its columns and tabs: the top row in view and the direction
    // of the sort.
    PaneRecordCollectorFor(VIEW_TYPE_REPORT) = [](TMultiViewChild* pane, MVCDATA_16*) {
        auto* list = dynamic_cast<TReport*>(pane);
        if (!list) return;
        // Runs when a page is saved. LoadView reads the top row back into restoreTopRow, and the
        // constructor turns the flag into sortDescending; the flag is stored inverted, so its
        // absence means descending.
        list->attr.topRowOrDays = list->DrawGrid1->TopRow();
        if (list->sortDescending)
            list->attr.viewFlags &= ~REPORT_SORT_ASCENDING;
        else
            list->attr.viewFlags |= REPORT_SORT_ASCENDING;
    };
}
