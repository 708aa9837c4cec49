// The condition-order dialog 条件单设置: a new order from the order panel or an order of the list, in the
// simple mode (the panel's order as one line) or the advanced one (price, quantity, validity, automatic
// cancel, stop, trailing and take-profit).
#pragma once

#include "trading/orders/ConditionDialogModel.h"

#include <QDialog>

#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QMouseEvent;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class TOptionNumber;
class QWheelEvent;
class QWidget;

class TSetConditionOrderDlg : public QDialog {
public:
    explicit TSetConditionOrderDlg(QWidget* owner);
    // direction > 0 sell; offset code as the panel's offset word gives it.
    void SetNewOrder(const CContractInfo* entry, int direction, int offsetCode, const std::string& priceText,
                     int volume);
    void SetOrder(const CContractInfo* entry, int index);
    void UpdateSummary();
    // OK (确定).
    void XPButton1Click();
    ConditionDialogInput Input() const;
    bool Advanced() const { return advanced_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The sections of the dialog, top to bottom.
    void BuildContractRow(QVBoxLayout* outer);
    QWidget* BuildConditionSection(QVBoxLayout* outer);
    void BuildSides(QVBoxLayout* outer);
    void BuildOrderSection(QVBoxLayout* outer);
    void BuildPopups(QWidget* cond);
    void BuildButtons(QVBoxLayout* outer);
    void SetMode(bool advanced);
    void OffsetClicked();
    void TriggerClicked();
    void PriceChanged();
    void ContractChanged();
    void Step(QLineEdit* field, int direction, bool trailing);
    void FocusField(CondField f);
    // The wheel steps the price field that has the focus; false (the wheel left alone) when none has it.
    bool FormMouseWheel(QWheelEvent* event);
    // The price words under the price field and the quantity picker under the quantity field: shown by a
    // click into their field, hidden by a choice, a change of the field, leaving it or the mouse moving
    // over the form.
    void ShowPriceWords();
    void PriceWordClicked(int row);
    void PriceExit();
    void ShowPicker();
    void PickerClicked(int lots);
    void QuantityExit();
    void HidePopups();

    const CContractInfo* contract_ = nullptr;
    std::optional<ConditionOrder> edited_; // the order being modified, as it was when the dialog opened
    bool advanced_ = false;
    bool checkingOk_ = false; // OK's checks (and their message boxes) are running
    QComboBox* contractBox_ = nullptr;
    QLabel* contractLabel_ = nullptr;
    QLabel* summary_ = nullptr;
    QRadioButton* triggers_[4] = {};
    QComboBox* source_ = nullptr;
    TOptionNumber* ticks_ = nullptr;
    QComboBox* compare_ = nullptr;
    QLineEdit* triggerPrice_ = nullptr;
    QDateTimeEdit* time_ = nullptr;
    QRadioButton* buy_ = nullptr;
    QRadioButton* sell_ = nullptr;
    QRadioButton* offsets_[4] = {};
    QWidget* panel3_ = nullptr;
    QLineEdit* price_ = nullptr;
    QListWidget* words_ = nullptr;
    QWidget* picker_ = nullptr;
    TOptionNumber* volume_ = nullptr;
    QComboBox* validity_ = nullptr;
    QCheckBox* cancel_ = nullptr;
    TOptionNumber* seconds_ = nullptr;
    QCheckBox* reorder_ = nullptr;
    QWidget* cancelGroup_ = nullptr;
    QWidget* stopGroup_ = nullptr;
    QLineEdit* stop_ = nullptr;
    QLineEdit* trail_ = nullptr;
    QLineEdit* profit_ = nullptr;
    QPushButton* mode_ = nullptr;
};

// The dialog's height: advanced or simple, with 0, 1 or 2 of the triggers 交易所开盘时 and 时间到达 offered.
int ConditionDialogHeight(bool advanced, int offeredTriggers);

// TMFrame::XPButton128Click: a new condition order from the active order panel.
void NewConditionOrderFromPanel();
// TMFrame::Button6Click's dialog: the order at index modified (paused while the dialog is open).
bool ModifyConditionOrder(int index);
// The open dialog, null while none is (tests drive it).
TSetConditionOrderDlg* OpenConditionDialog();
