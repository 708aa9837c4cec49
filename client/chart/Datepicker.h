// TDatePickerDlg: 选择日期, the calendar of the intraday chart's history recall.
#pragma once

#include <QDialog>

class QCalendarWidget;
class QPushButton;

class TDatePickerDlg : public QDialog {
public:
    explicit TDatePickerDlg(QWidget* owner);
    ~TDatePickerDlg() override;
    void LayoutControls();

    QCalendarWidget* MonthCalendar1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
};
