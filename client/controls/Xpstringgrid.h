// TXPStringGrid: a string grid painted in one pass with light grid lines, plain fixed cells and the
// current cell or row in the highlight colour, with in-place editing.
#pragma once

#include "Gridbase.h"

#include <QString>

class QLineEdit;

namespace controls {

class TXPStringGrid : public TGridBase {
public:
    explicit TXPStringGrid(QWidget* parent = nullptr);
    static void Register() { RegisterComponent("TXPStringGrid"); }

    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    TColor Color = clWindow;
    TColor FixedColor = clBtnFace;
    bool Editing() const { return editor_ != nullptr; }
    // Opens the in-place editor on the current cell (goEditing only).
    void ShowEditor();
    void HideEditor(bool commit);

protected:
    // Fixed rows and columns advance by their size only, scrolling ones by size + 1.
    int RowAdvance(int r) const override { return r < FixedRows ? RowHeights(r) : RowHeights(r) + 1; }
    int ColAdvance(int c) const override { return c < FixedCols ? ColWidths(c) : ColWidths(c) + 1; }
    void Paint(plat::Canvas& dc) override;
    void OnPaint(plat::Canvas& dc) { Paint(dc); }
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    // goEditing with goAlwaysShowEditor: the current cell is always in its editor.
    bool AlwaysEditing() const { return (Options & goEditing) && (Options & goAlwaysShowEditor); }
    std::vector<std::vector<QString>> cells_;
    QLineEdit* editor_ = nullptr;
};

} // namespace controls
