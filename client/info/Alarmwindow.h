// TAlarmWin (预警系统): the alarms that have triggered, newest first, with the way to their intraday
// chart and the button that stops the alarm sound.
#pragma once

#include "foundation/EArray.h"
#include "marketdata/MarketData.h"

#include <QDialog>

class QLabel;
namespace controls {
class TXPStringGrid;
class TXPButton;
} // namespace controls

class TAlarmWin : public QDialog {
public:
    TAlarmWin();

    void RefreshList();
    void XPButton1Click(); // 查看走势
    void XPButton2Click(); // 设置
    void XPButton3Click(); // 关闭
    void XPButton4Click(); // 中止声音
    void FormActivate();

    controls::TXPStringGrid* AlarmGrid = nullptr;
    QLabel* Label1 = nullptr;
    controls::TXPButton *XPButton1 = nullptr, *XPButton2 = nullptr, *XPButton3 = nullptr,
                        *XPButton4 = nullptr;
    EArray<STKPTR> rows{100}; // the shown rows' securities

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
};
