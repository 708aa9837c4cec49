// The stop dialog 止损止盈设置 of one position, and its opening from the trading panel.
#pragma once

#include "trading/orders/StopOrders.h"

#include <QDialog>

#include <string>

class QTableWidget;
class QRadioButton;
class StopDialogModel;

class TSetStopOrderDlg : public QDialog {
public:
    explicit TSetStopOrderDlg(QWidget* owner);
    ~TSetStopOrderDlg() override;
    void SetPosition(InvestorPosition_Lite* row);
    StopDialogModel& Model() { return *model_; }
    // Reloads the list from the copy.
    void FillRows();
    QTableWidget* List() const { return list_; }
    // A fill of a position while open (opening fills give the entry they added).
    void OnFill(const InvestorPosition_Lite& row, const StopOrder* added);

    // The help link 查看帮助.
    void HelpClick();

private:
    void Commit(int row, int column);
    void Warn(int warning);
    StopDialogModel* model_;
    QTableWidget* list_ = nullptr;
    QRadioButton* units_[3] = {};
    bool filling_ = false;
};

// The stop help page on the operator's help site ([Option] TradeHelpWeb of Trading.ini), empty without one.
std::string StopHelpAddress();
// TMFrame::EditPositionStops: the dialog for the row, modally.
void EditPositionStops(InvestorPosition_Lite* row);
// TMFrame::XPButton31Click: the selected position's stops (rights and selection checked).
void StopButtonClick();
// The open dialog, null while none is.
TSetStopOrderDlg* OpenStopOrderDialog();
