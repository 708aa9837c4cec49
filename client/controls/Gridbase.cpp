// The shared grid logic: geometry, current cell, key and wheel scrolling, column sizing.
#include "Gridbase.h"

#include "Cachedscrollbar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace controls {

// Draws a scrollable grid of cells and turns mouse, wheel and key input into changes of the
// current cell, the scroll position and the column widths. The count and size setters store their
// value and ask for a repaint; Paint then lays out the scroll bars and draws the cells that
// CellRect places in the client area. Clicks and movement keys go through FocusCell, where the
// owner's OnSelectCell can refuse. Column sizing and title dragging run from press to release,
// with -1 in sizingCol_ and movingCol_ meaning no drag.
TGridBase::TGridBase(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves without a button held must arrive too, so the cursor can change over a column
    // boundary.
    setMouseTracking(true);
    colWidths_.assign(static_cast<size_t>(colCount_), defaultColWidth_);
    rowHeights_.assign(static_cast<size_t>(rowCount_), defaultRowHeight_);
    vbar_ = new TCachedScrollBar(Qt::Vertical, this);
    hbar_ = new TCachedScrollBar(Qt::Horizontal, this);
    vbar_->hide();
    hbar_->hide();
    vbar_->setFocusPolicy(Qt::NoFocus);
    hbar_->setFocusPolicy(Qt::NoFocus);
    // syncing_ is set while UpdateScrollBars adjusts the bars, so only changes from outside it,
    // such as a drag of the thumb, scroll the grid.
    connect(vbar_, &QScrollBar::valueChanged, this, [this](int v) {
        if (!syncing_) SetTopRow(v);
    });
    connect(hbar_, &QScrollBar::valueChanged, this, [this](int v) {
        if (!syncing_) SetLeftCol(v);
    });
    resize(320, 120);
}

void TGridBase::SetScrollBars(TScrollStyle s) {
    scrollBars_ = s;
    UpdateScrollBars();
}

// The bars are the grid's own children: shown to the grid when not hidden. Their extents are taken
// when they are laid out.
int TGridBase::ClientWidth() const {
    return width() - (vbar_ && !vbar_->isHidden() ? barWidth_ : 0);
}
int TGridBase::ClientHeight() const {
    return height() - (hbar_ && !hbar_->isHidden() ? barHeight_ : 0);
}

void TGridBase::resizeEvent(QResizeEvent*) {
    UpdateScrollBars();
}

// Shows a bar while its rows or columns do not all fit, and keeps it on TopRow and LeftCol.
void TGridBase::UpdateScrollBars() {
    if (!vbar_ || !hbar_) return;
    syncing_ = true;
    int fixedH = 0, fixedW = 0, allH = 0, allW = 0;
    for (int r = 0; r < rowCount_; ++r)
        (r < FixedRows ? fixedH : allH) += RowAdvance(r);
    for (int c = 0; c < colCount_; ++c)
        (c < FixedCols ? fixedW : allW) += ColAdvance(c);
    int vw = vbar_->sizeHint().width(), hh = hbar_->sizeHint().height();
    barWidth_ = vw;
    barHeight_ = hh;
    bool needV = (scrollBars_ & ssVertical) && fixedH + allH > height();
    bool needH = (scrollBars_ & ssHorizontal) && fixedW + allW > width() - (needV ? vw : 0);
    // The horizontal bar takes height itself and can push the last row out: five rows of 25 pixels
    // fit a height of 130, but not once a bar of 17 leaves 113. needH needs no second look, since
    // a narrower client cannot make it false.
    if (!needV && needH) needV = (scrollBars_ & ssVertical) && fixedH + allH > height() - hh;
    vbar_->setVisible(needV);
    hbar_->setVisible(needH);
    int cw = width() - (needV ? vw : 0), ch = height() - (needH ? hh : 0);
    if (needV) {
        vbar_->setGeometry(cw, 0, vw, ch);
        // The maximum is raised to TopRow when the grid stands past MaxTopRow; otherwise setValue
        // would clamp the thumb to a different row from the one shown.
        vbar_->setRange(FixedRows, std::max(TopRow(), MaxTopRow()));
        vbar_->setPageStep(VisibleRowCount());
        vbar_->setValue(TopRow());
    }
    if (needH) {
        hbar_->setGeometry(0, ch, cw, hh);
        hbar_->setRange(FixedCols, std::max(FixedCols, colCount_ - 1));
        hbar_->setValue(LeftCol());
    }
    syncing_ = false;
}

void TGridBase::SetRowCount(int n) {
    rowCount_ = std::max(0, n);
    rowHeights_.resize(static_cast<size_t>(rowCount_), defaultRowHeight_);
    // The lower bound is itself limited to the last row, as std::clamp needs low <= high: five
    // rows with one fixed give 1 to 4, a single row gives 0 to 0.
    row_ = std::clamp(row_, std::min(FixedRows, std::max(0, rowCount_ - 1)), std::max(0, rowCount_ - 1));
    topRow_ = std::clamp(topRow_, FixedRows, std::max(FixedRows, rowCount_ - 1));
    update();
}

void TGridBase::SetColCount(int n) {
    colCount_ = std::max(0, n);
    colWidths_.resize(static_cast<size_t>(colCount_), defaultColWidth_);
    col_ = std::clamp(col_, std::min(FixedCols, std::max(0, colCount_ - 1)), std::max(0, colCount_ - 1));
    leftCol_ = std::clamp(leftCol_, FixedCols, std::max(FixedCols, colCount_ - 1));
    update();
}

void TGridBase::SetFixedRows(int n) {
    FixedRows = std::clamp(n, 0, std::max(0, rowCount_ - 1));
    topRow_ = FixedRows;
    row_ = std::max(row_, FixedRows);
    update();
}

void TGridBase::SetFixedCols(int n) {
    FixedCols = std::clamp(n, 0, std::max(0, colCount_ - 1));
    leftCol_ = FixedCols;
    col_ = std::max(col_, FixedCols);
    update();
}

void TGridBase::SetDefaultRowHeight(int h) {
    defaultRowHeight_ = h;
    std::fill(rowHeights_.begin(), rowHeights_.end(), h);
    // VisibleRowsKey does not hold the row heights; this counter stands for them, so code that
    // changes a height must raise it or VisibleRowCount may return a stale count.
    ++rowSizes_;
    update();
}

void TGridBase::SetDefaultColWidth(int w) {
    defaultColWidth_ = w;
    std::fill(colWidths_.begin(), colWidths_.end(), w);
    update();
}

int TGridBase::ColWidths(int c) const {
    return (c >= 0 && c < colCount_) ? colWidths_[static_cast<size_t>(c)] : defaultColWidth_;
}
int TGridBase::RowHeights(int r) const {
    return (r >= 0 && r < rowCount_) ? rowHeights_[static_cast<size_t>(r)] : defaultRowHeight_;
}
void TGridBase::SetColWidths(int c, int w) {
    if (c < 0 || c >= colCount_) return;
    colWidths_[static_cast<size_t>(c)] = std::max(0, w);
    ColWidthsChanged();
    update();
}
void TGridBase::SetRowHeights(int r, int h) {
    if (r < 0 || r >= rowCount_) return;
    rowHeights_[static_cast<size_t>(r)] = std::max(0, h);
    ++rowSizes_;
    update();
}

void TGridBase::SetTopRow(int r) {
    r = std::clamp(r, FixedRows, std::max(FixedRows, rowCount_ - 1));
    if (r == topRow_) return;
    topRow_ = r;
    update();
}

void TGridBase::SetLeftCol(int c) {
    c = std::clamp(c, FixedCols, std::max(FixedCols, colCount_ - 1));
    if (c == leftCol_) return;
    leftCol_ = c;
    update();
}

// Adds up the fixed rows before the cell, then the scrolling rows from TopRow on. With one fixed
// row, TopRow 3 and heights of 24, row 4 starts at 25 + 25 = 50 and ends at 74; the grid line
// takes pixel 74 and row 5 starts at 75. A cell cut by the client edge still gets its full
// rectangle.
plat::Rect TGridBase::CellRect(int col, int row) const {
    if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return {};
    if ((row >= FixedRows && row < TopRow()) || (col >= FixedCols && col < LeftCol())) return {};
    int y = 0;
    for (int r = 0; r < FixedRows && r < row; ++r)
        y += RowAdvance(r);
    if (row >= FixedRows)
        for (int r = TopRow(); r < row; ++r)
            y += RowAdvance(r);
    int x = 0;
    for (int c = 0; c < FixedCols && c < col; ++c)
        x += ColAdvance(c);
    if (col >= FixedCols)
        for (int c = LeftCol(); c < col; ++c)
            x += ColAdvance(c);
    if (x >= ClientWidth() || y >= ClientHeight()) return {};
    return plat::Rect{x, y, x + ColWidths(col), y + RowHeights(row)};
}

// Walks the same layout as CellRect, but by advances, so a grid line belongs to the cell above it
// or to its left. On false the outputs are left as they were; either pointer may be null.
bool TGridBase::MouseToCell(int x, int y, int* col, int* row) const {
    int cy = 0, foundRow = -1;
    for (int r = 0; r < rowCount_ && cy < ClientHeight(); ++r) {
        if (r >= FixedRows && r < TopRow()) continue;
        if (y >= cy && y < cy + RowAdvance(r)) {
            foundRow = r;
            break;
        }
        cy += RowAdvance(r);
    }
    int cx = 0, foundCol = -1;
    for (int c = 0; c < colCount_ && cx < ClientWidth(); ++c) {
        if (c >= FixedCols && c < LeftCol()) continue;
        if (x >= cx && x < cx + ColAdvance(c)) {
            foundCol = c;
            break;
        }
        cx += ColAdvance(c);
    }
    if (foundRow < 0 || foundCol < 0) return false;
    if (col) *col = foundCol;
    if (row) *row = foundRow;
    return true;
}

int TGridBase::VisibleRowCount() const {
    const int top = TopRow(), clientHeight = ClientHeight();
    const VisibleRowsKey key{top, rowCount_, FixedRows, clientHeight, rowSizes_};
    if (visibleRows_ > 0 && key == visibleRowsKey_) return visibleRows_;
    visibleRowsKey_ = key;
    visibleRows_ = CountVisibleRows(top, clientHeight);
    return visibleRows_;
}

// Fills the room under the fixed rows from the last row upwards. With ten rows advancing 25, one
// of them fixed, and a client height of 120, the room is 95: rows 9, 8 and 7 use 75, row 6 would
// make 100, so the result is 7.
int TGridBase::MaxTopRow() const {
    int room = ClientHeight();
    for (int r = 0; r < FixedRows && r < rowCount_; ++r)
        room -= RowAdvance(r);
    int top = rowCount_ - 1;
    for (int r = rowCount_ - 1, used = 0; r >= FixedRows; --r) {
        used += RowAdvance(r);
        if (used > room) break;
        top = r;
    }
    return std::max(FixedRows, top);
}

int TGridBase::CountVisibleRows(int top, int clientHeight) const {
    int y = 0;
    for (int r = 0; r < FixedRows; ++r)
        y += RowAdvance(r);
    int n = 0;
    for (int r = top; r < rowCount_; ++r) {
        y += RowAdvance(r);
        if (y > clientHeight) break;
        ++n;
    }
    // Never 0, so paging moves by a row even when none fits whole.
    return std::max(1, n);
}

bool TGridBase::FocusCell(int col, int row) {
    if (col < FixedCols || row < FixedRows || col >= colCount_ || row >= rowCount_) return false;
    bool can = true;
    // Asked before anything changes, so the handler still sees the old cell in Col and Row; a
    // refusal leaves the grid as it was.
    if (OnSelectCell) OnSelectCell(this, col, row, can);
    if (!can) return false;
    col_ = col;
    row_ = row;
    ScrollIntoView();
    update();
    return true;
}

void TGridBase::SetCurrentCol(int c) {
    col_ = std::clamp(c, std::min(FixedCols, std::max(0, colCount_ - 1)), std::max(0, colCount_ - 1));
    update();
}

void TGridBase::ScrollIntoView() {
    topRow_ = TopRow();
    leftCol_ = LeftCol();
    if (row_ < topRow_) topRow_ = row_;
    // Rows come first, because CellRect below is empty for a row out of view. From TopRow 1 with
    // three rows visible, row 5 moves TopRow to 3, which shows rows 3 to 5.
    while (row_ >= topRow_ + VisibleRowCount() && topRow_ < row_)
        ++topRow_;
    if (col_ < leftCol_) leftCol_ = col_;
    while (leftCol_ < col_ && CellRect(col_, row_).right > ClientWidth())
        ++leftCol_;
    // A column that starts past the client area has an empty rectangle; advance until it starts
    // inside.
    while (leftCol_ < col_ && CellRect(col_, row_).IsEmpty())
        ++leftCol_;
}

void TGridBase::Paint(plat::Canvas& dc) {
    // The count and size setters only ask for a repaint, so the bars may be out of date here, and
    // CellRect depends on the client size they leave.
    UpdateScrollBars();
    dc.FillRect(plat::Rect{0, 0, width(), height()}, ToColor(palette().color(QPalette::Base)));
    for (int r = 0; r < rowCount_; ++r)
        for (int c = 0; c < colCount_; ++c) {
            plat::Rect rect = CellRect(c, r);
            if (rect.IsEmpty()) continue;
            TGridDrawState st = 0;
            if (r < FixedRows || c < FixedCols) st |= gdFixed;
            bool current = r == row_ && (c == col_ || (Options & goRowSelect));
            if (current && !(st & gdFixed))
                st |= gdSelected | (hasFocus() ? static_cast<uint32_t>(gdFocused) : 0u);
            DrawCell(dc, c, r, rect, st);
        }
}

void TGridBase::DrawCell(plat::Canvas& dc, int col, int row, const plat::Rect& r, TGridDrawState state) {
    if (OnDrawCell) {
        OnDrawCell(this, col, row, r, state, dc);
        return;
    }
    plat::Color face = (state & gdFixed)      ? ColorToRGB(clBtnFace)
                       : (state & gdSelected) ? ColorToRGB(clHighlight)
                                              : ToColor(palette().color(QPalette::Base));
    dc.FillRect(r, face);
    // The lines lie on r.bottom and r.right, the extra pixel that RowAdvance and ColAdvance
    // reserve. Line leaves out its end point, hence the + 1 that fills the corner.
    Line(dc, r.left, r.bottom, r.right + 1, r.bottom, plat::Rgb(192, 192, 192));
    Line(dc, r.right, r.top, r.right, r.bottom + 1, plat::Rgb(192, 192, 192));
}

void TGridBase::paintEvent(QPaintEvent* e) {
    PaintFace(this, e, [this](plat::Canvas& c) { Paint(c); });
}

int TGridBase::SizingColumnAt(int x, int y) const {
    if (!(Options & goColSizing)) return -1;
    int fixedH = 0;
    for (int r = 0; r < FixedRows; ++r)
        fixedH += RowAdvance(r);
    if (y >= fixedH) return -1;
    for (int c = 0; c < colCount_; ++c) {
        plat::Rect rc = CellRect(c, 0);
        if (rc.IsEmpty()) continue;
        if (std::abs(x - rc.right) <= 2) return c;
    }
    return -1;
}

void TGridBase::mousePressEvent(QMouseEvent* e) {
    setFocus();
    int x = MouseX(e), y = MouseY(e);
    if (OnMouseDown) OnMouseDown(this, x, y);
    if (e->button() != Qt::LeftButton) return;
    // Tested before the cell, as the pixels around a boundary also lie in cells.
    int s = SizingColumnAt(x, y);
    if (s >= 0) {
        sizingCol_ = s;
        sizingStartX_ = x;
        sizingStartW_ = ColWidths(s);
        return;
    }
    int c = 0, r = 0;
    if (!MouseToCell(x, y, &c, &r)) return;
    if ((Options & goColMoving) && r < FixedRows && c >= FixedCols) {
        movingCol_ = c;
        return;
    }
    FocusCell(c, r);
}

void TGridBase::mouseMoveEvent(QMouseEvent* e) {
    int x = MouseX(e), y = MouseY(e);
    if (sizingCol_ >= 0) {
        // Worked from the width and position at the press, not step by step: a column 64 wide
        // dragged 30 pixels to the right becomes 94, dragged 80 to the left it becomes 0.
        colWidths_[static_cast<size_t>(sizingCol_)] = std::max(0, sizingStartW_ + x - sizingStartX_);
        update();
        return;
    }
    setCursor(SizingColumnAt(x, y) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void TGridBase::mouseReleaseEvent(QMouseEvent* e) {
    if (movingCol_ >= 0) {
        const int from = movingCol_;
        movingCol_ = -1;
        int c = 0, r = 0;
        // Anywhere over another scrolling column's cells drops the title there.
        if (MouseToCell(MouseX(e), std::min(MouseY(e), std::max(RowHeights(0) - 1, 0)), &c, &r) &&
            c >= FixedCols && c != from) {
            const int width = ColWidths(from);
            // Taking out first and then inserting at c puts the width at index c in either
            // direction: A B C D from 1 to 3 becomes A C D B. Only the width moves here; the cell
            // contents are the owner's to reorder in OnColumnMoved.
            colWidths_.erase(colWidths_.begin() + from);
            colWidths_.insert(colWidths_.begin() + c, width);
            if (OnColumnMoved) OnColumnMoved(this, from, c);
            update();
        }
        return;
    }
    if (sizingCol_ < 0) return;
    sizingCol_ = -1;
    ColWidthsChanged();
}

void TGridBase::keyPressEvent(QKeyEvent* e) {
    if (OnKeyDown) OnKeyDown(this, e->key(), e->modifiers());
    int page = VisibleRowCount();
    switch (e->key()) {
    case Qt::Key_Up:
        // The row is limited here because FocusCell refuses a cell outside the scrolling range
        // instead of clamping it.
        FocusCell(col_, std::max(FixedRows, row_ - 1));
        break;
    case Qt::Key_Down:
        FocusCell(col_, std::min(rowCount_ - 1, row_ + 1));
        break;
    case Qt::Key_Left:
        FocusCell(std::max(FixedCols, col_ - 1), row_);
        break;
    case Qt::Key_Right:
        FocusCell(std::min(colCount_ - 1, col_ + 1), row_);
        break;
    case Qt::Key_PageUp:
        FocusCell(col_, std::max(FixedRows, row_ - page));
        break;
    case Qt::Key_PageDown:
        FocusCell(col_, std::min(rowCount_ - 1, row_ + page));
        break;
    case Qt::Key_Home:
        FocusCell((e->modifiers() & Qt::ControlModifier) ? col_ : FixedCols,
                  (e->modifiers() & Qt::ControlModifier) ? FixedRows : row_);
        break;
    case Qt::Key_End:
        FocusCell((e->modifiers() & Qt::ControlModifier) ? col_ : colCount_ - 1,
                  (e->modifiers() & Qt::ControlModifier) ? rowCount_ - 1 : row_);
        break;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
}

void TGridBase::wheelEvent(QWheelEvent* e) {
    // One notch is 120 and moves one row; turning up is positive and lowers TopRow. The inner max
    // below keeps a TopRow already past MaxTopRow from jumping back on a turn down.
    int steps = e->angleDelta().y() / 120;
    // The wheel stops with the last row at the bottom, as the scroll bar does.
    if (steps != 0) SetTopRow(std::min(TopRow() - steps, std::max(TopRow(), MaxTopRow())));
    e->accept();
}

} // namespace controls
