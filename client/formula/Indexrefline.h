// TIndexRefLineDlg: the reference lines of a chart's own copy of an indicator, in two grids of eight.
#pragma once

#include <QDialog>

class CQzIndex;
namespace controls {
class TXPButton;
class TXPStringGrid;
} // namespace controls

class TIndexRefLineDlg : public QDialog {
public:
    TIndexRefLineDlg(QWidget* owner, CQzIndex* index);
    void Button1Click(); // 确定: replaces the indicator's reference lines

    controls::TXPStringGrid* StringGrid1 = nullptr; // lines 1 to 8
    controls::TXPStringGrid* StringGrid2 = nullptr; // lines 9 to 16
    controls::TXPButton* Button1 = nullptr;
    controls::TXPButton* Button2 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    // Enter and Escape in a cell being edited act as OK and Cancel.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    CQzIndex* index_;
};

// The number in a reference-line cell: leading characters that cannot start a number are skipped, then
// digits, a sign first and one decimal point are taken. False when nothing was taken.
bool ParseRefLineCell(const QString& text, double* value, int* decimals);

// The chart's 参考线 command on its own copy: true when the lines were replaced (the chart recalculates,
// repaints and saves its reference lines).
bool RunIndexRefLineDialog(QWidget* owner, CQzIndex* index);
