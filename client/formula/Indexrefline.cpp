// The reference-line dialog of a chart's indicator.
#include "formula/Indexrefline.h"

#include "controls/Xpbutton.h"
#include "controls/Xpstringgrid.h"
#include "formula/IndexDialogKit.h"
#include "formula/Qzindex.h"
#include "platform/Canvas.h"

#include <QKeyEvent>

// Edits an indicator's reference lines as text in two grids of eight cells. The constructor fills
// the cells from refLines, and the OK handler empties the list and rebuilds it, parsing each cell
// into a value and its number of decimals. Nothing is written before OK, so cancelling keeps the
// old lines. Key presses in the cell editors are caught by an event filter, so Enter and Escape
// end the dialog from there too.
bool ParseRefLineCell(const QString& cell, double* value, int* decimals) {
    const QString text = cell.left(63);
    int i = 0;
    auto starts = [](QChar c) {
        return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.');
    };
    // isDigit also accepts digits of other scripts, such as full-width ones; the test below 128
    // keeps those from starting a number.
    while (i < text.size() && !(starts(text[i]) && text[i].unicode() < 128))
        ++i;
    QString taken;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            // A cell "ab-12.50x" yields "-12.50": the letters in front are skipped and the x ends
            // the number. In "1-2" the sign comes too late, so 1 is taken.
            taken += c;
        } else if ((c == QLatin1Char('+') || c == QLatin1Char('-')) && taken.isEmpty()) {
            taken += c;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
            taken += c;
        } else {
            break;
        }
    }
    if (taken.isEmpty()) return false;
    // A lone sign or point reads as 0.
    bool ok = false;
    double v = taken.toDouble(&ok);
    if (!ok) v = 0;
    // The decimals are counted as typed, trailing zeros included: "-12.50" has 6 characters with
    // the point at 3, giving 2. "5." gives 0.
    const int dot = static_cast<int>(taken.indexOf(QLatin1Char('.')));
    *value = v;
    *decimals = dot < 0 ? 0 : static_cast<int>(taken.size()) - dot - 1;
    return true;
}

TIndexRefLineDlg::TIndexRefLineDlg(QWidget* owner, CQzIndex* index) : QDialog(owner), index_(index) {
    setWindowTitle(QStringLiteral("参考线"));
    indexdlg::DialogLook(this);
    setFixedSize(315, 230);
    int first = 0;
    // first is 0 for the left grid and 8 for the right one, so row 1 on the right is numbered 9
    // and shows refLines[8].
    for (controls::TXPStringGrid** grid : {&StringGrid1, &StringGrid2}) {
        auto* g = new controls::TXPStringGrid(this);
        *grid = g;
        g->setGeometry(first == 0 ? 8 : 161, 8, 146, 176);
        g->SetColCount(2);
        g->SetRowCount(9);
        g->SetDefaultRowHeight(18);
        g->SetColWidths(0, 40);
        g->SetColWidths(1, 100);
        g->SetScrollBars(controls::ssNone);
        g->Options |= controls::goEditing;
        g->SetCells(0, 0, QStringLiteral(" 序号"));
        g->SetCells(1, 0, QStringLiteral(" 值"));
        for (int r = 1; r <= 8; ++r) {
            g->SetCells(0, r, QStringLiteral("%1").arg(first + r, 4));
            const uint32_t line = static_cast<uint32_t>(first + r - 1);
            if (line < index->refLineCount)
                g->SetCells(1, r, QString::number(index->refLines[line].value, 'g', 15));
        }
        g->FocusCell(1, 1);
        g->installEventFilter(this);
        first += 8;
    }
    Button1 = new controls::TXPButton(QStringLiteral("确定"), this);
    Button1->setGeometry(150, 196, 75, 25);
    Button1->setDefault(true);
    Button2 = new controls::TXPButton(QStringLiteral("取消"), this);
    Button2->setGeometry(232, 196, 75, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Handles Enter when the key press reaches the dialog itself; other keys, Escape among them, go to
// QDialog.
void TIndexRefLineDlg::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        Button1Click();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TIndexRefLineDlg::eventFilter(QObject* watched, QEvent* e) {
    // The cell editors come and go: each one is watched as it joins its grid.
    if (e->type() == QEvent::ChildAdded && (watched == StringGrid1 || watched == StringGrid2)) {
        // Qt may send ChildAdded while the child is still being constructed, so it is used here as
        // a plain QObject.
        static_cast<QChildEvent*>(e)->child()->installEventFilter(this);
        return false;
    }
    if (e->type() == QEvent::KeyPress && watched != StringGrid1 && watched != StringGrid2) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Button1Click();
            // Returning true keeps the editor from handling the key as well.
            return true;
        }
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TIndexRefLineDlg::Button1Click() {
    // The loop below reads the grids' cells, so the editors are closed first.
    StringGrid1->HideEditor(true);
    StringGrid2->HideEditor(true);
    // Empty cells are skipped and the lines close up: with rows 1 and 3 filled, they become
    // refLines[0] and refLines[1]. AddRefLine drops a repeated value.
    index_->refLineCount = 0;
    for (controls::TXPStringGrid* g : {StringGrid1, StringGrid2})
        for (int r = 1; r <= 8; ++r) {
            double value = 0;
            int decimals = 0;
            if (ParseRefLineCell(g->Cells(1, r), &value, &decimals)) index_->AddRefLine(value, decimals);
        }
    accept();
}

bool RunIndexRefLineDialog(QWidget* owner, CQzIndex* index) {
    if (!index) return false;
    TIndexRefLineDlg dlg(owner, index);
    const int result = dlg.exec();
    return result == QDialog::Accepted;
}
