// The chart panels' grids: painting the rows on screen only, double clicks and scroll notices.
#include "chart/ChartGrid.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

void TChartGrid::SetTopRowQuietly(int row) {
    quiet_ = true;
    SetTopRow(row);
    lastTop_ = TopRow();
    quiet_ = false;
}

void TChartGrid::SetRowQuietly(int row) {
    auto saved = std::move(OnSelectCell);
    OnSelectCell = nullptr;
    const int top = TopRow();
    // The chart grids select whole rows: the current cell stays in the first column, so that a row
    // focused while the grid has no room on screen never scrolls the first column (the tick times, the
    // option names) out of view.
    FocusCell(FixedCols, row);
    OnSelectCell = std::move(saved);
    if (TopRow() != top) lastTop_ = TopRow();
}

void TChartGrid::Paint(plat::Canvas& dc) {
    UpdateScrollBars();
    dc.FillRect(plat::Rect{0, 0, width(), height()}, background);
    auto drawRow = [&](int r) {
        for (int c = 0; c < ColCount(); ++c) {
            plat::Rect rect = CellRect(c, r);
            if (rect.IsEmpty()) continue;
            controls::TGridDrawState st = 0;
            if (r < FixedRows || c < FixedCols) st |= controls::gdFixed;
            if (r == Row() && !(st & controls::gdFixed)) st |= controls::gdSelected;
            DrawCell(dc, c, r, rect, st);
        }
    };
    for (int r = 0; r < FixedRows && r < RowCount(); ++r)
        drawRow(r);
    const int last = std::min(RowCount(), TopRow() + VisibleRowCount() + 1);
    for (int r = TopRow(); r < last; ++r)
        drawRow(r);
    if (OnPainted) OnPainted(this);
    if (TopRow() != lastTop_) {
        lastTop_ = TopRow();
        if (!quiet_ && OnTopLeftChanged) OnTopLeftChanged();
    }
}

void TChartGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    if (OnDblClick) OnDblClick(controls::MouseX(e), controls::MouseY(e));
}

void TChartGrid::wheelEvent(QWheelEvent* e) {
    TMsgDrawGrid::wheelEvent(e);
    if (TopRow() != lastTop_) {
        lastTop_ = TopRow();
        if (OnTopLeftChanged) OnTopLeftChanged();
    }
}
