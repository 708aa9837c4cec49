// TBigAmount: the big-amount dialog (大单提取) of a chart view's tick grid: the threshold and whether it
// stays on for every security and view.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TBigAmount : public QDialog {
public:
    explicit TBigAmount(QWidget* owner);
    ~TBigAmount() override;

    QLineEdit* Edit1 = nullptr;
    QSpinBox* UpDown1 = nullptr;
    QCheckBox* XPCheckBox1 = nullptr;
    QPushButton* Button1 = nullptr;
};
