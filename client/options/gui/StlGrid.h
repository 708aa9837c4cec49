// The grids of the T-quote board: owner-drawn cells painted into a kept image, so that one side of one
// row can be redrawn in place when a quote arrives; titles that move columns when dragged; the
// board's own double-click, context-menu and wheel handling.
#pragma once

#include "controls/Msgdrawgrid.h"

#include <QImage>
#include <QRegion>

#include <functional>

class TStlGrid : public controls::TMsgDrawGrid {
public:
    explicit TStlGrid(QWidget* parent);

    // The next paint repaints every cell.
    void Invalidate();
    // Paints the cells of one grid row into the kept image and shows only them; nothing when the row
    // is not on screen, a full repaint when nothing is kept yet.
    void DrawRowInPlace(int row);
    // Top of a grid row in pixels, -1 when it is not shown.
    int RowTop(int row) const;
    // Scrolling columns shown wholly from LeftCol (at least 1).
    int VisibleColCount() const;
    // Renders every cell as the next paint would show them.
    void PaintAll(plat::Canvas& dc) { Paint(dc); }

    plat::Color background = 0;
    // Painted after every full paint, on the same canvas (the area right of the last column).
    std::function<void(plat::Canvas& dc)> OnPaintedOn;
    std::function<void(int from, int to)> OnColumnMoved;
    std::function<void(int x, int y)> OnDoubleClick;
    std::function<void(int globalX, int globalY)> OnContextMenu;
    // Wheel steps (+1 away from the user); returns true when handled.
    std::function<bool(int steps)> OnWheel;
    // The grid scrolled itself on a key the board leaves to it (Home, End, PageUp, PageDown).
    std::function<void()> OnKeyScrolled;

    // What was painted since the counters were last cleared: cells and pixels.
    struct PaintCount {
        long cells = 0;
        long pixels = 0;
        int fullPaints = 0;
    };
    PaintCount painted;

protected:
    int RowAdvance(int r) const override { return RowHeights(r); }
    int ColAdvance(int c) const override { return ColWidths(c); }
    void Paint(plat::Canvas& dc) override;
    void DrawCell(plat::Canvas& dc, int col, int row, const plat::Rect& r,
                  controls::TGridDrawState state) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    controls::TGridDrawState StateOf(int col, int row) const;
    int TitleColumnAt(int x, int y) const;
    QImage kept_;
    QRegion partial_;
    bool dirty_ = true;
    int dragFrom_ = -1;
    bool dragging_ = false;
    int pressX_ = 0;
};
