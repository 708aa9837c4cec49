// The T-quote board's grids: kept image, in-place row redraws, column moves and the board's mouse hooks.
#include "options/gui/StlGrid.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cstdlib>

// The grid shows no scroll bars of its own. With no fixed columns to start, every column scrolls
// from LeftCol until FixedCols is raised.
TStlGrid::TStlGrid(QWidget* parent) : TMsgDrawGrid(parent) {
    SetScrollBars(controls::ssNone);
    Options = controls::goColSizing;
    SetFixedCols(0);
}

// The flag also stops DrawRowInPlace from patching an outdated image before the next paint event
// rebuilds it.
void TStlGrid::Invalidate() {
    dirty_ = true;
    update();
}

// Sums heights as Paint does, so an in-place row lands on the same pixels. With one fixed row,
// TopRow 5 and rows 20 high, row 7 is at 20 + 20 + 20 = 60; rows 1 to 4 are scrolled away and give
// -1.
int TStlGrid::RowTop(int row) const {
    if (row < 0 || row >= RowCount()) return -1;
    if (row >= FixedRows && row < TopRow()) return -1;
    int y = 0;
    for (int r = 0; r < FixedRows && r < row; ++r)
        y += RowAdvance(r);
    if (row >= FixedRows)
        for (int r = TopRow(); r < row; ++r) {
            y += RowAdvance(r);
            if (y >= height()) return -1;
        }
    return y < height() ? y : -1;
}

int TStlGrid::VisibleColCount() const {
    int x = 0;
    for (int c = 0; c < FixedCols && c < ColCount(); ++c)
        x += ColAdvance(c);
    int n = 0;
    for (int c = LeftCol(); c < ColCount(); ++c) {
        x += ColAdvance(c);
        // A column ending exactly at the right edge still counts: at width 200, columns of 80 end
        // at 80, 160 and 240, so two are shown.
        if (x > width()) break;
        ++n;
    }
    return n > 0 ? n : 1;
}

controls::TGridDrawState TStlGrid::StateOf(int col, int row) const {
    controls::TGridDrawState st = 0;
    if (row < FixedRows || col < FixedCols) st |= controls::gdFixed;
    // The column is not compared with the current one, so the selection spans the whole row except
    // its fixed cells.
    if (row == Row() && row >= FixedRows && col >= FixedCols) st |= controls::gdSelected;
    return st;
}

void TStlGrid::DrawCell(plat::Canvas& dc, int col, int row, const plat::Rect& r,
                        controls::TGridDrawState st) {
    ++painted.cells;
    painted.pixels += static_cast<long>(r.Width()) * r.Height();
    TMsgDrawGrid::DrawCell(dc, col, row, r, st);
}

// Cells in view only: the fixed bands, then the rows and columns from the top-left scrolled cell until
// the grid is full; one more partly shown column and row are painted so the edges are never blank.
void TStlGrid::Paint(plat::Canvas& dc) {
    ++painted.fullPaints;
    dc.FillRect(plat::Rect{0, 0, width(), height()}, background);
    const int w = width(), h = height();
    int y = 0;
    for (int r = 0; r < RowCount() && y < h; ++r) {
        // Skipped without advancing y, so the top scrolled row sits directly under the fixed ones.
        if (r >= FixedRows && r < TopRow()) continue;
        int x = 0;
        for (int c = 0; c < ColCount() && x < w; ++c) {
            if (c >= FixedCols && c < LeftCol()) continue;
            DrawCell(dc, c, r, plat::Rect{x, y, x + ColWidths(c), y + RowHeights(r)}, StateOf(c, r));
            x += ColAdvance(c);
        }
        y += RowAdvance(r);
    }
    // Runs after the cells, so it draws over them. DrawRowInPlace repaints cells only and leaves
    // what was drawn right of the last column.
    if (OnPaintedOn) OnPaintedOn(dc);
    if (OnPainted) OnPainted(this);
}

void TStlGrid::DrawRowInPlace(int row) {
    const int y = RowTop(row);
    if (y < 0) return;
    // A stale or wrongly sized image cannot be patched, so the whole grid is repainted instead.
    if (dirty_ || kept_.size() != size()) {
        Invalidate();
        return;
    }
    {
        plat::Canvas c(&kept_);
        plat::Rect clip{0, 0, width(), height()};
        c.SetClip(&clip);
        int x = 0;
        for (int col = 0; col < ColCount() && x < width(); ++col) {
            if (col >= FixedCols && col < LeftCol()) continue;
            DrawCell(c, col, row, plat::Rect{x, y, x + ColWidths(col), y + RowHeights(row)},
                     StateOf(col, row));
            x += ColAdvance(col);
        }
    }
    QRect area(0, y, width(), RowHeights(row));
    // Marks the strip as already current in kept_. Strips of several rows add up until the next
    // paint event.
    partial_ += area;
    update(area);
}

void TStlGrid::paintEvent(QPaintEvent* e) {
    if (width() <= 0 || height() <= 0) return;
    // If the region lies wholly within the patched strips, the kept image is just copied out. Any
    // other exposed area forces every cell to be painted again.
    const bool full = dirty_ || kept_.size() != size() || !e->region().subtracted(partial_).isEmpty();
    partial_ = QRegion();
    if (full) {
        plat::Bitmap face(width(), height());
        if (face.IsNull()) return;
        {
            plat::Canvas c(face.image.get());
            Paint(c);
        }
        kept_ = *face.image;
        dirty_ = false;
    }
    QPainter p(this);
    p.drawImage(e->rect(), kept_, e->rect());
}

int TStlGrid::TitleColumnAt(int x, int y) const {
    int c = -1, r = -1;
    if (!MouseToCell(x, y, &c, &r) || r != 0) return -1;
    return c;
}

void TStlGrid::mousePressEvent(QMouseEvent* e) {
    const int x = controls::MouseX(e), y = controls::MouseY(e);
    if (e->button() == Qt::LeftButton && OnLButtonDown) {
        bool handled = true;
        OnLButtonDown(this, x, y, &handled);
        if (handled) return;
    }
    // A press on a column border goes to the base for sizing; elsewhere on a title it may start a
    // column move.
    if (e->button() == Qt::LeftButton && SizingColumnAt(x, y) < 0) {
        const int c = TitleColumnAt(x, y);
        if (c >= FixedCols) {
            setFocus();
            dragFrom_ = c;
            dragging_ = false;
            pressX_ = x;
            return;
        }
    }
    TGridBase::mousePressEvent(e);
}

void TStlGrid::mouseMoveEvent(QMouseEvent* e) {
    if (dragFrom_ >= 0) {
        // A press at x 100 becomes a drag at 105, not at 104, so a slightly shaky click moves no
        // column.
        if (std::abs(controls::MouseX(e) - pressX_) > 4) {
            dragging_ = true;
            setCursor(Qt::SizeHorCursor);
        }
        return;
    }
    TGridBase::mouseMoveEvent(e);
}

void TStlGrid::mouseReleaseEvent(QMouseEvent* e) {
    if (dragFrom_ >= 0) {
        const int from = dragFrom_;
        const bool moved = dragging_;
        // Cleared before the callback, so OnColumnMoved runs with no drag pending.
        dragFrom_ = -1;
        dragging_ = false;
        unsetCursor();
        // With y fixed at 0, only the horizontal position picks the target, even when the button
        // is released below the titles.
        const int to = TitleColumnAt(controls::MouseX(e), 0);
        if (moved && to >= FixedCols && to != from && OnColumnMoved) OnColumnMoved(from, to);
        return;
    }
    TMsgDrawGrid::mouseReleaseEvent(e);
}

void TStlGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && OnDoubleClick)
        OnDoubleClick(controls::MouseX(e), controls::MouseY(e));
}

void TStlGrid::contextMenuEvent(QContextMenuEvent* e) {
    if (OnContextMenu) OnContextMenu(e->globalPos().x(), e->globalPos().y());
}

void TStlGrid::wheelEvent(QWheelEvent* e) {
    // One notch is 120 units: 240 gives 2 steps, while 60 gives 0 and goes to the base.
    const int steps = e->angleDelta().y() / 120;
    if (OnWheel && steps != 0 && OnWheel(steps)) {
        e->accept();
        return;
    }
    TGridBase::wheelEvent(e);
}

void TStlGrid::keyPressEvent(QKeyEvent* e) {
    const int top = TopRow(), left = LeftCol();
    controls::TMsgDrawGrid::keyPressEvent(e);
    // Reports only a real change of the first row or column, not a key that moved the selection
    // within view.
    if ((TopRow() != top || LeftCol() != left) && OnKeyScrolled) OnKeyScrolled();
}
