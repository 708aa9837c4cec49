// The grid logic the drawn grids share: rows and columns with fixed bands, sizes, the current cell,
// scrolling by keys and wheel, column sizing with the mouse and cell drawing through a canvas.
#pragma once

#include "Controlpack.h"

#include <QWidget>

class QScrollBar;

#include <algorithm>
#include <vector>

namespace controls {

enum TGridOption : uint32_t {
    goFixedVertLine = 0x1,
    goFixedHorzLine = 0x2,
    goVertLine = 0x4,
    goHorzLine = 0x8,
    goRangeSelect = 0x10,
    goDrawFocusSelected = 0x20,
    goRowSizing = 0x40,
    goColSizing = 0x80,
    goEditing = 0x200,
    goAlwaysShowEditor = 0x400,
    goRowSelect = 0x800,
    goColMoving = 0x1000,
};
enum TScrollStyle { ssNone = 0, ssHorizontal = 1, ssVertical = 2, ssBoth = 3 };
enum TGridDrawStateBit : uint32_t { gdSelected = 0x1, gdFocused = 0x2, gdFixed = 0x4 };
using TGridDrawState = uint32_t;

class TGridBase : public QWidget {
public:
    explicit TGridBase(QWidget* parent = nullptr);

    int RowCount() const { return rowCount_; }
    int ColCount() const { return colCount_; }
    void SetRowCount(int n);
    void SetColCount(int n);
    int FixedRows = 1;
    int FixedCols = 1;
    // Changing the fixed bands scrolls back to the first scrolling row or column, as the grid does.
    void SetFixedRows(int n);
    void SetFixedCols(int n);
    uint32_t Options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
    int DefaultRowHeight() const { return defaultRowHeight_; }
    int DefaultColWidth() const { return defaultColWidth_; }
    void SetDefaultRowHeight(int h);
    void SetDefaultColWidth(int w);
    int ColWidths(int c) const;
    int RowHeights(int r) const;
    void SetColWidths(int c, int w);
    void SetRowHeights(int r, int h);
    int TopRow() const { return std::max(topRow_, FixedRows); }
    int LeftCol() const { return std::max(leftCol_, FixedCols); }
    void SetTopRow(int r);
    void SetLeftCol(int c);
    int Row() const { return row_; }
    int Col() const { return col_; }
    // Makes (col, row) current when OnSelectCell allows it; scrolls it into view.
    bool FocusCell(int col, int row);
    // Makes column c current and leaves the scroll position alone (an owner that scrolls the grid itself).
    void SetCurrentCol(int c);
    // The cell rectangle in client coordinates; empty when the cell is not shown.
    plat::Rect CellRect(int col, int row) const;
    bool MouseToCell(int x, int y, int* col, int* row) const;
    // How many scrolling rows fit below the fixed rows from TopRow.
    int VisibleRowCount() const;
    // The lowest top row that scrolling reaches: the one that shows the last row at the bottom.
    int MaxTopRow() const;
    // Scroll bars shown while the rows or columns do not all fit.
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle s);
    // The area the cells are drawn in: the widget less the scroll bars shown.
    int ClientWidth() const;
    int ClientHeight() const;

    std::function<void(TGridBase*, int ACol, int ARow, bool& CanSelect)> OnSelectCell;
    std::function<void(TGridBase*, int ACol, int ARow, const plat::Rect& Rect, TGridDrawState State,
                       plat::Canvas& dc)>
        OnDrawCell;
    std::function<void(TGridBase*, int key, Qt::KeyboardModifiers shift)> OnKeyDown;
    std::function<void(TGridBase*, int x, int y)> OnMouseDown;
    // A scrolling column's title dragged onto another column's (goColMoving): the column now stands there.
    std::function<void(TGridBase*, int fromIndex, int toIndex)> OnColumnMoved;

protected:
    // Advance of a fixed or a scrolling row or column: its size plus the grid line.
    virtual int RowAdvance(int r) const { return RowHeights(r) + 1; }
    virtual int ColAdvance(int c) const { return ColWidths(c) + 1; }
    virtual void ColWidthsChanged() {}
    virtual void Paint(plat::Canvas& dc);
    virtual void DrawCell(plat::Canvas& dc, int col, int row, const plat::Rect& r, TGridDrawState state);

    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void UpdateScrollBars();

    // Column boundary under x in the fixed rows, for sizing; -1 none.
    int SizingColumnAt(int x, int y) const;

private:
    void ScrollIntoView();
    int CountVisibleRows(int top, int clientHeight) const;
    // What the count of visible rows depends on: it is counted again when one of them changed.
    struct VisibleRowsKey {
        int top = -1, rows = -1, fixedRows = -1, clientHeight = -1;
        unsigned rowSizes = 0;
        bool operator==(const VisibleRowsKey&) const = default;
    };
    mutable VisibleRowsKey visibleRowsKey_;
    mutable int visibleRows_ = 0;
    unsigned rowSizes_ = 0; // changes with every row height set
    int barWidth_ = 0, barHeight_ = 0;
    TScrollStyle scrollBars_ = ssBoth;
    QScrollBar* vbar_ = nullptr;
    QScrollBar* hbar_ = nullptr;
    bool syncing_ = false;
    int rowCount_ = 5;
    int colCount_ = 5;
    int defaultRowHeight_ = 24;
    int defaultColWidth_ = 64;
    std::vector<int> colWidths_;
    std::vector<int> rowHeights_;
    int topRow_ = 1;
    int leftCol_ = 1;
    int row_ = 1;
    int col_ = 1;
    int sizingCol_ = -1;
    int sizingStartX_ = 0;
    int sizingStartW_ = 0;
    int movingCol_ = -1;
};

} // namespace controls
