// TDatePickerDlg: 选择日期, the calendar of the intraday chart's history recall.
#pragma once

#include <QDialog>

class QCalendarWidget;
namespace controls {
class TXPButton;
}

class TDatePickerDlg : public QDialog {
public:
    explicit TDatePickerDlg(QWidget* owner);
    ~TDatePickerDlg() override;
    void LayoutControls();

    QCalendarWidget* MonthCalendar1 = nullptr;
    controls::TXPButton* Button1 = nullptr;
    controls::TXPButton* Button2 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
};
