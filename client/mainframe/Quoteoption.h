// TQuoteOptionDlg: the display options "参数设置": how quote lists, intraday and K-line charts look and
// behave, the information panel's data items per kind of security and the status bar's instruments. It
// keeps nothing between openings: it edits the user settings and tells the frame and the panes.
#pragma once

#include "marketdata/MarketData.h"
#include "platform/Types.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QGroupBox;
class QLabel;
class QWidget;
class TMultiViewMain;
namespace controls {
class TXPButton;
class TXPCheckBox;
class TXPCheckListBox;
class TXPComboBox;
class TXPEdit;
class TXPListBox;
class TXPTabControl;
class TXPUpDown;
} // namespace controls

// The caption of a data item in a set (UTF-8), empty for an id outside the catalogue.
std::string DetailItemCaption(int id, int set);
// The 40 ids the editor knows, in its order.
const std::vector<int>& DetailItemCatalogue();

class TQuoteOptionDlg : public QDialog {
public:
    // page: the frame's page, whose panes take the immediate options; frame: where the messages go.
    TQuoteOptionDlg(QWidget* owner, TMultiViewMain* page, plat::WndHandle frame);

    STKPTR Security; // of the calling view; invalid from the Tools menu
    void SelectPage(int page);
    void SetPageListVisible(bool show, int viewType);
    void LoadPages(bool defaultsOnly);

    // Checks the indicator lists and stores everything; false (with the error box) when a list is wrong.
    bool Apply();

    // Controls (their form names).
    controls::TXPListBox* XPListBox1 = nullptr;
    QWidget *Panel1 = nullptr, *Panel2 = nullptr, *Panel3 = nullptr, *Panel4 = nullptr;
    controls::TXPButton *XPButton1 = nullptr, *XPButton2 = nullptr, *XPButton5 = nullptr,
                        *XPButton6 = nullptr;
    controls::TXPComboBox *XPComboBox4 = nullptr, *XPComboBox5 = nullptr, *XPComboBox2 = nullptr;
    controls::TXPEdit *XPEditF3 = nullptr, *XPEditF4 = nullptr;
    controls::TXPUpDown *XPUpDownF2 = nullptr, *XPUpDownF1 = nullptr;
    controls::TXPCheckBox *XPCheckBoxF13 = nullptr, *XPCheckBoxF14 = nullptr,
                          *XPCheckBoxHighLightLimit = nullptr;
    controls::TXPCheckBox *XPCheckBox3 = nullptr, *XPCheckBox7 = nullptr, *XPCheckBox10 = nullptr,
                          *XPCheckBox14 = nullptr;
    QGroupBox *KLineGroup = nullptr, *TrendGroup = nullptr;
    controls::TXPCheckBox *XPCheckBox1 = nullptr, *XPCheckBox6 = nullptr, *XPCheckBox4 = nullptr,
                          *XPCheckBox8 = nullptr, *XPCheckBox9 = nullptr;
    controls::TXPEdit *XPEdit1 = nullptr, *XPEdit2 = nullptr;
    QLabel *MainGraphLabel = nullptr, *SubGraphLabel = nullptr, *DefCycleLabel = nullptr;
    controls::TXPComboBox *XPComboBox1 = nullptr, *XPComboBox3 = nullptr, *XPComboBox6 = nullptr;
    controls::TXPCheckBox *XPCheckBox5 = nullptr, *XPCheckBox11 = nullptr, *XPCheckBox12 = nullptr,
                          *XPCheckBox13 = nullptr;
    controls::TXPTabControl* XPTabControl1 = nullptr;
    controls::TXPCheckListBox* XPCheckListBox1 = nullptr;
    controls::TXPButton *XPButton3 = nullptr, *XPButton4 = nullptr;
    struct StatusRow {
        controls::TXPEdit* name = nullptr;
        controls::TXPEdit* stock = nullptr;
        controls::TXPButton* select = nullptr;
        controls::TXPComboBox* figure = nullptr;
        const STKINFO* chosen = nullptr;
    } StatusRows[3];

private:
    // The pages of the dialog and its buttons.
    void BuildInterfacePage();
    void BuildQuoteListPage();
    void BuildChartPage();
    void BuildStatusBarPage();
    void BuildButtons();
    void RebuildSkinList();
    void XPEditF3Change();
    void XPEditF4Change();
    void XPCheckBoxF13Click();
    void ShowItemsOfTab(int set);
    void KeepItemsOfTab(int set);
    void MoveItems(bool up);
    void LoadStatusBarStock(int row, const char* def, bool defaultsOnly);
    bool ShowStatusBarStock(int row, const STKINFO* info);
    void SaveStatusBarStock(int row);
    void StatusBarStockSelectClick(int row);
    bool CheckIndicatorLists();
    template <typename F> void ForEachPane(F&& f);

    TMultiViewMain* page_;
    plat::WndHandle frame_;
    uint8_t items_[9][128] = {};
    int shownTab_ = 0;
    bool reduced_ = false;
};

// The dialog of the frame's Tools menu and of the status bar's pop-up, and of the views' property
// commands: shown modally on its page; true after OK.
bool ShowQuoteOptions(QWidget* owner, TMultiViewMain* page, plat::WndHandle frame, int pageIndex,
                      bool pageList, int viewType, STKPTR security);
