// TPriceVolumeSettingDialog: 价量分布图设置, which ticks the price-volume box counts: all, a volume limit,
// the last minutes, or a time range of the trading day.
#pragma once

#include "marketdata/MarketData.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

class TPriceVolumeSettingDialog : public QDialog {
public:
    TPriceVolumeSettingDialog(QWidget* owner, STKPTR stock);
    ~TPriceVolumeSettingDialog() override;

    void FormCreate();
    void FormShow();
    void TimeChange(bool picker);
    // The checks of 确定; false keeps the dialog open (the message was shown).
    bool OKClick();

    QLineEdit* VolumeLimit = nullptr;
    QSpinBox* VolumeUpDown = nullptr;
    QRadioButton* All = nullptr;
    QRadioButton* Near = nullptr;
    QLineEdit* TimeLimit = nullptr;
    QSpinBox* TimeUpDown = nullptr;
    QRadioButton* Range = nullptr;
    QTimeEdit* StartTime = nullptr;
    QTimeEdit* EndTime = nullptr;
    QCheckBox* Default = nullptr;
    QPushButton* OK = nullptr;
    QPushButton* CANCEL = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    STKPTR stock_;
    bool shown_ = false;
};
