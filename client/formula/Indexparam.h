// TIndexParamDlg: the parameter values of a chart's own copy of an indicator for the chart's period.
#pragma once

#include <QDialog>

#include <cstdint>

class CQzIndex;
class QLabel;
namespace controls {
class TXPButton;
class TXPCheckBox;
class TXPEdit;
class TXPMemo;
} // namespace controls

class TIndexParamDlg : public QDialog {
public:
    // slot: the chart's period code (the caption names it).
    TIndexParamDlg(QWidget* owner, CQzIndex* index, uint8_t slot);

    void Button1Click(); // 确定: checks every value
    void Button3Click(); // 恢复默认值

    QLabel* Label[16] = {};
    controls::TXPEdit* Edit[16] = {};
    controls::TXPCheckBox* CheckBox1 = nullptr; // 应用到所有周期
    controls::TXPMemo* Memo1 = nullptr;
    controls::TXPButton* Button1 = nullptr;
    controls::TXPButton* Button2 = nullptr;
    controls::TXPButton* Button3 = nullptr;

private:
    CQzIndex* index_;
    uint8_t slot_;
};

// The name of a period slot ("即时" .. "240分"), UTF-8; empty beyond 14.
const char* IndexSlotName(uint8_t slot);

// The chart's 指标参数 command on its own copy of an indicator: shows the dialog and, on OK, takes every
// value that changed and lies within its bounds. True when a value changed or "应用到所有周期" was ticked
// (*allPeriods): the chart then saves the values (CQzIndex::SaveParamValues with slot 0 for all periods)
// and recalculates.
bool RunIndexParamDialog(QWidget* owner, CQzIndex* index, uint8_t slot, bool* allPeriods);
