// TCycleOrder (周期循环次序): the order in which F8 steps a chart through its periods, and which periods it
// skips. OK writes the order to the settings when at least two periods are ticked.
#pragma once

#include <QDialog>

class QListWidget;

class TCycleOrder : public QDialog {
public:
    explicit TCycleOrder(QWidget* owner);
    void XPButton1Click(); // 上移
    void XPButton2Click(); // 下移
    // 确定: true when the order was saved and the dialog closes.
    bool XPButton3Click();

    QListWidget* XPCheckListBox1 = nullptr;
};

// Shows the dialog modally over owner; true when the order was saved.
bool ShowCycleOrderDialog(QWidget* owner);
