// TXPStringGrid: the one-pass painting and the in-place editor.
#include "Xpstringgrid.h"
#include "platform/QtText.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>

namespace controls {

namespace {

// The in-place editor: Return stores the text, Escape drops it.
class InplaceEdit : public QLineEdit {
public:
    // The grid is also the Qt parent and deletes the editor with itself, so grid_ cannot outlive
    // its target.
    explicit InplaceEdit(TXPStringGrid* grid) : QLineEdit(grid), grid_(grid) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // HideEditor runs inside this editor's own key handler, which is why it deletes later and
        // not at once. Returning here also keeps the key from QLineEdit.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return grid_->HideEditor(true);
        if (e->key() == Qt::Key_Escape) return grid_->HideEditor(false);
        QLineEdit::keyPressEvent(e);
    }

private:
    TXPStringGrid* grid_;
};

} // namespace

TXPStringGrid::TXPStringGrid(QWidget* parent) : TGridBase(parent) {}

// Storage grows only as cells are written, so a cell with no stored row or column reads as empty
// text.
QString TXPStringGrid::Cells(int col, int row) const {
    if (row < 0 || col < 0 || row >= static_cast<int>(cells_.size())) return {};
    const auto& r = cells_[static_cast<size_t>(row)];
    return col < static_cast<int>(r.size()) ? r[static_cast<size_t>(col)] : QString();
}

void TXPStringGrid::SetCells(int col, int row, const QString& text) {
    if (row < 0 || col < 0 || row >= RowCount() || col >= ColCount()) return;
    // Grows just far enough: a first write to column 2, row 3 makes four rows, of which only the
    // last holds strings, three of them.
    if (static_cast<int>(cells_.size()) <= row) cells_.resize(static_cast<size_t>(row) + 1);
    auto& r = cells_[static_cast<size_t>(row)];
    if (static_cast<int>(r.size()) <= col) r.resize(static_cast<size_t>(col) + 1);
    r[static_cast<size_t>(col)] = text;
    update();
}

void TXPStringGrid::Paint(plat::Canvas& dc) {
    UpdateScrollBars();
    int W = ClientWidth(), H = ClientHeight();
    dc.FillRect(plat::Rect{0, 0, width(), height()}, ColorToRGB(Color));
    // Extents of the used area; walks stop at the client edge.
    int fixedH = 0, UH = 0;
    for (int r = 0; r < FixedRows && UH < H; ++r)
        UH += RowHeights(r), fixedH = UH;
    for (int r = TopRow(); r < RowCount() && UH < H; ++r)
        UH += RowHeights(r) + 1;
    int fixedW = 0, UW = 0;
    for (int c = 0; c < FixedCols && UW < W; ++c)
        UW += ColWidths(c), fixedW = UW;
    for (int c = LeftCol(); c < ColCount() && UW < W; ++c)
        UW += ColWidths(c) + 1;
    if (FixedRows > 0) dc.FillRect(plat::Rect{0, 0, UW, fixedH}, ColorToRGB(FixedColor));
    if (FixedCols > 0) dc.FillRect(plat::Rect{0, 0, fixedW, UH}, ColorToRGB(FixedColor));
    plat::Color grid = plat::Rgb(192, 192, 192);
    int y = 0;
    // These walks must advance exactly like the text walk below, or lines and cells drift apart.
    for (int r = 0; r < FixedRows && y < H; ++r)
        y += RowHeights(r), Line(dc, 0, y, UW + 1, y, grid);
    for (int r = TopRow(); r < RowCount() && y < H; ++r)
        y += RowHeights(r) + 1, Line(dc, 0, y, UW + 1, y, grid);
    int x = 0;
    for (int c = 0; c < FixedCols && x < W; ++c)
        x += ColWidths(c), Line(dc, x, 0, x, UH, grid);
    for (int c = LeftCol(); c < ColCount() && x < W; ++c)
        x += ColWidths(c) + 1, Line(dc, x, 0, x, UH, grid);

    dc.SaveDC();
    dc.SelectFont(plat::FontFromQFont(font()));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    std::vector<int> rows, cols;
    for (int r = 0; r < FixedRows; ++r)
        rows.push_back(r);
    // Rows between the fixed ones and TopRow() are scrolled away and left out; the drawing loop
    // stops at the client edge.
    for (int r = TopRow(); r < RowCount(); ++r)
        rows.push_back(r);
    for (int c = 0; c < FixedCols; ++c)
        cols.push_back(c);
    for (int c = LeftCol(); c < ColCount(); ++c)
        cols.push_back(c);
    y = 0;
    for (int r : rows) {
        if (y >= H) break;
        int h = RowHeights(r);
        x = 0;
        for (int c : cols) {
            if (x >= W) break;
            int w = ColWidths(c);
            bool scrolling = r >= FixedRows && c >= FixedCols;
            // Fixed cells are never highlighted; with goRowSelect the rest of the current row is.
            bool current = scrolling && r == Row() && (c == Col() || (Options & goRowSelect));
            // The offset of one keeps the lines visible: a row 18 high at y = 20 fills 21 to 38,
            // between the lines at 20 and 39.
            if (current) dc.FillRect(plat::Rect{x + 1, y + 1, x + w + 1, y + h + 1}, ColorToRGB(clHighlight));
            QString s = Cells(c, r);
            if (!s.isEmpty()) {
                dc.SetTextColor(current ? plat::Rgb(255, 255, 255) : FontColor(this));
                plat::Rect tr{x + 3, y, x + w - 3, y + h};
                dc.DrawText(plat::QStringToGbk(s), &tr, plat::DT_SINGLELINE | plat::DT_VCENTER);
            }
            x += c < FixedCols ? w : w + 1;
        }
        y += r < FixedRows ? h : h + 1;
    }
    dc.RestoreDC();
}

void TXPStringGrid::ShowEditor() {
    // Does nothing when editing is off, an editor is already open or the current cell has no
    // visible rectangle, so callers must test editor_ afterwards.
    if (!(Options & goEditing) || editor_) return;
    plat::Rect r = CellRect(Col(), Row());
    if (r.IsEmpty()) return;
    editor_ = new InplaceEdit(this);
    editor_->setFrame(false);
    editor_->setGeometry(r.left + 1, r.top + 1, r.Width(), r.Height());
    editor_->setText(Cells(Col(), Row()));
    editor_->selectAll();
    editor_->show();
    editor_->setFocus();
    QPointer<QLineEdit> ed(editor_);
    connect(editor_, &QLineEdit::editingFinished, this, [this, ed]() {
        // Losing focus also ends editing and stores the text. The comparison drops a late signal
        // from an editor already put away.
        if (ed && ed == editor_) HideEditor(true);
    });
}

void TXPStringGrid::HideEditor(bool commit) {
    if (!editor_) return;
    QLineEdit* ed = editor_;
    // Cleared before hide(), because hiding a focused editor can raise editingFinished, which
    // would come back in here and store the text even after Escape.
    editor_ = nullptr;
    // Writes to the current cell, so the editor must be closed before Col() or Row() changes.
    if (commit) SetCells(Col(), Row(), ed->text());
    ed->hide();
    ed->deleteLater();
    setFocus();
}

void TXPStringGrid::keyPressEvent(QKeyEvent* e) {
    if (editor_ && e->key() == Qt::Key_Escape) return HideEditor(false);
    if (editor_ && AlwaysEditing()) {
        // A key the editor leaves to the grid that moves to another cell (the arrows up and down, the page
        // keys): the text typed is kept and the editor goes along. Any other (Shift on its own before a
        // capital) leaves the editor and its text as they are.
        const int k = e->key();
        if (k != Qt::Key_Up && k != Qt::Key_Down && k != Qt::Key_PageUp && k != Qt::Key_PageDown) {
            e->ignore();
            return;
        }
        // The base class moves the current cell, so the text is stored first and the editor
        // reopened afterwards.
        HideEditor(true);
        TGridBase::keyPressEvent(e);
        return ShowEditor();
    }
    if (Options & goEditing) {
        if (e->key() == Qt::Key_F2 || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            return ShowEditor();
        QString t = e->text();
        if (!t.isEmpty() && t[0].isPrint()) {
            // Typing starts the editor with the typed text in place of the cell's. If no editor
            // could open, the key goes on to the grid.
            ShowEditor();
            if (editor_) {
                editor_->setText(t);
                return;
            }
        }
    }
    const int col = Col(), row = Row();
    TGridBase::keyPressEvent(e);
    if (AlwaysEditing() && (Col() != col || Row() != row)) ShowEditor();
}

void TXPStringGrid::mousePressEvent(QMouseEvent* e) {
    // Stores the text before the press can select another cell.
    if (editor_ && AlwaysEditing()) HideEditor(true);
    TGridBase::mousePressEvent(e);
    if (!AlwaysEditing() || e->button() != Qt::LeftButton) return;
    // The cell clicked opens in its editor at once: Backspace and Delete work on its text from the start.
    int c = 0, r = 0;
    // Opens only if the cell under the mouse has become the current one.
    if (MouseToCell(MouseX(e), MouseY(e), &c, &r) && c == Col() && r == Row()) ShowEditor();
}

void TXPStringGrid::mouseDoubleClickEvent(QMouseEvent*) {
    // Opens the current cell without looking at the click position; ShowEditor checks whether
    // editing is allowed.
    ShowEditor();
}

void TXPStringGrid::focusOutEvent(QFocusEvent* e) {
    TGridBase::focusOutEvent(e);
    update();
}

} // namespace controls
