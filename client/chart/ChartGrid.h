// The drawn grids of the chart panels: rows advance by their height alone (the owner draws its own
// lines), only the rows on screen are painted however long the day's tick list is, and the owner hears of
// double clicks and of scrolling.
#pragma once

#include "controls/Msgdrawgrid.h"

#include <functional>

class TChartGrid : public controls::TMsgDrawGrid {
public:
    explicit TChartGrid(QWidget* parent) : TMsgDrawGrid(parent) {}

    std::function<void(int x, int y)> OnDblClick;
    std::function<void()> OnTopLeftChanged;
    // Sets the top row without telling OnTopLeftChanged (the form detaches its handler meanwhile).
    void SetTopRowQuietly(int row);
    // Makes a row current without asking OnSelectCell.
    void SetRowQuietly(int row);
    plat::Color background = 0;

protected:
    int RowAdvance(int r) const override { return RowHeights(r); }
    int ColAdvance(int c) const override { return ColWidths(c); }
    void Paint(plat::Canvas& dc) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    int lastTop_ = -1;
    bool quiet_ = false;
};
