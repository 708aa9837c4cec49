// TZoneStatDlg (区间统计): the figures of the K-line chart's main series between two bars, with buttons that
// move either end by one bar; every calculation tells the chart the interval to highlight.
#pragma once

#include "chart/TechModel.h"
#include "marketdata/MarketData.h"
#include "platform/Types.h"

#include <QDialog>

class QLabel;
class QLineEdit;

class TZoneStatDlg : public QDialog {
public:
    // bars and barCount are the chart's (read only, while the dialog is open); start and end bar times.
    TZoneStatDlg(QWidget* owner, plat::WndHandle chart, const uint32_t* barCount, uint32_t end,
                 uint32_t start, const BAR* bars, uint8_t agentKind, STKPTR stock);

    void Recalculate();
    // Move the start (which 0) or the end (1) one bar up (later) or down; false when refused.
    bool Step(int which, bool up);

    QLineEdit* startEdit = nullptr;
    QLineEdit* endEdit = nullptr;
    QLineEdit* figures[10] = {};
    QLabel* countLabel = nullptr;
    QLabel* amountLabel = nullptr;
    QLabel* turnoverLabel = nullptr; // 区间换手, shown for the securities of markets with finance records
    ZoneStats stats;

private:
    // The security's finance record when its market has them (with floating shares when asked), else null.
    const STKFINANCE* Finance(bool withFloatShares) const;
    plat::WndHandle chart_;
    const uint32_t* barCount_;
    const BAR* bars_;
    uint8_t kind_;
    STKPTR stock_;
    uint32_t start_, end_;
};
