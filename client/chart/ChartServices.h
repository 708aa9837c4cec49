// What the chart views ask of the frame and of the subsystems that join the program later (order panels
// and the trading books, the security picker, user blocks, alarms, the display options dialog, the print
// dialog). The program fills these in where it composes the subsystems; an unset entry answers "not
// available": the chart leaves the feature out and says so where the user asked for it.
#pragma once

#include "chart/ChartRecords.h"
#include "marketdata/MarketData.h"

#include <functional>
#include <string>

class QPrinter;
class QWidget;

struct ChartFrameHooks {
    // The order panels: a price clicked in a chart header (price in the security's own unit).
    std::function<bool(STKPTR stock, double price, uint8_t flag)> fillOrderPanelWithPrice;
    std::function<void()> pressOrderPanelButton;
    // The trading books' positions and working orders of a contract (codes as traded).
    std::function<void(const std::string& code, const std::string& code2, ChartBookPosition* positions,
                       int positionCapacity, ChartBookOrder* orders, int orderCapacity, STKPTR stock)>
        collectBookForChart;
    // The security picker (TSelStockDlg): kind 0 to change the view's security, 3 to pick an overlay;
    // false when the user cancelled or no picker exists.
    std::function<bool(QWidget* owner, int blockId, STKPTR preselect, int kind, STKPTR* picked)> pickSecurity;
    // The picker in its K-line overlay form: the security and the scale chosen (相对坐标, the default, or
    // 绝对坐标).
    std::function<bool(QWidget* owner, int blockId, STKPTR preselect, STKPTR* picked, bool* relative)>
        pickOverlay;
    // The picker in its arbitrage form: the partner, the price field (0 open, 1 high, 2 low, 3 close) and
    // the kind (0 ratio, 1 difference, 2 both).
    std::function<bool(QWidget* owner, int blockId, STKPTR preselect, STKPTR* picked, uint32_t* field,
                       uint8_t* kind)>
        pickArbitragePartner;
    // The user-block chooser (AddStockToUserBlock); the chosen block id, or -1.
    std::function<int(QWidget* owner)> chooseUserBlock;
    // The alarm condition dialog for a security and the alarm manager; false when there is none or the
    // user cancelled. Null when the program has no alarm manager.
    std::function<bool(QWidget* owner, STKPTR stock)> addAlarm;
    // The display options dialog on the page of a chart's view type (intraday or K-line); true on OK.
    std::function<bool(QWidget* owner, STKPTR stock, int viewType)> showDisplayOptions;
    // The print dialog; false when the user cancels. Unset: the platform's print dialog.
    std::function<bool(QPrinter& printer)> runPrintDialog;
    // The frame's 联动(&S) menu item loses its check.
    std::function<void()> uncheckLinkMenu;
    // The user's right to the indicators JZBD, JZGZ and JZSP; unset: no right.
    std::function<bool()> specialIndicatorRight;
    // The frame's user blocks were saved: its block menu is rebuilt.
    std::function<void()> userBlocksChanged;
    // The frame's line tool box, shown or hidden as its 画线工具 button does; and whether it is shown.
    std::function<void(QWidget* chart)> toggleLineTools;
    std::function<bool(QWidget* chart)> lineToolsShown;
};
ChartFrameHooks& GetChartFrameHooks();

// The indicator dialogs the K-line chart opens (parameters, reference lines, formula editor, manager); the
// indicator dialogs fill them in. Each runs modally and answers true when the user confirmed; the chart
// then recalculates and redraws. Unset: the chart says the dialog is not part of this build.
class CQzIndex;
struct TechIndicatorDialogs {
    // The indicator's parameters for the chart's period slot; *allPeriods when 应用到所有周期 was ticked.
    std::function<bool(QWidget* owner, CQzIndex* indicator, uint8_t period, bool* allPeriods)> parameters;
    std::function<bool(QWidget* owner, CQzIndex* mainIndicator)> referenceLines;
    std::function<bool(QWidget* owner, const char* name)> editFormula;
    std::function<void(QWidget* owner)> manager;
};
TechIndicatorDialogs& GetTechIndicatorDialogs();

// The intraday chart's view class for the page's factory, and the model's messages shown as message boxes.
void RegisterChartViews();
