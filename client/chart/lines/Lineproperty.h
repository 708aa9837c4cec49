// "自画线属性": the end points (time and price) and the colour of a placed line. The chart takes
// Anchor1, Anchor2 and LineColor back into the line when the dialog closes with OK.
#pragma once

#include "chart/lines/Line.h"

#include <QDialog>

class QDateEdit;
class QTimeEdit;
class QLineEdit;
class QLabel;
class QFrame;
namespace controls {
class TXPButton;
}

class TLinePropertyDlg : public QDialog {
public:
    // decimals: of the security's prices, -1 when there is no security (4 are shown).
    TLinePropertyDlg(QWidget* owner, int decimals, const TLine& line);

    uint16_t LineType = 0;
    int AnchorCount = 1;
    LINEANCHOR Anchor1;
    LINEANCHOR Anchor2;
    uint32_t LineColor = 0;

    QLabel *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QLabel *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr;
    QFrame *Panel1 = nullptr, *Panel2 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker3 = nullptr;
    QTimeEdit *DateTimePicker2 = nullptr, *DateTimePicker4 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
    controls::TXPButton *XPButton1 = nullptr, *XPButton2 = nullptr, *XPButton3 = nullptr;
    // The colour dialog; tests replace it. False when cancelled.
    std::function<bool(uint32_t* color)> ColorDialog1;

    std::string FormatPrice(float price) const;
    void XPButton1Click();
    void XPButton2Click();

private:
    int decimals_;
};

// Applies the dialog's values to a line as the chart's 画线属性 command does: the colour; each anchor's
// time moves to the first bar at or after the entered time (the last bar when none; day-based periods
// ignore the time of day), its price is the entered one, and it is projected again.
void ApplyLineProperties(const TLinePropertyDlg& dlg, TLine& line, bool dayPeriod);
