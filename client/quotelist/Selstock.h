// The security picker 选择商品 (the market and block tree, the members of the chosen block, and the
// options of overlay and arbitrage charts) and the market chooser 市场选择.
#pragma once

#include "controls/Xpbutton.h"
#include "controls/Xplistbox.h"
#include "controls/Xpradiobutton.h"
#include "controls/Xptreeview.h"
#include "marketdata/MarketData.h"

#include <QDialog>

#include <string>

class QLabel;
class QTreeWidgetItem;
class QListWidget;

class TSelStockDlg : public QDialog {
public:
    // kind: 0 plain, 1 K-line overlay (coordinates), 2 arbitrage (data item and comparison), 3 trend overlay.
    TSelStockDlg(QWidget* owner, int blockId, int kind);
    ~TSelStockDlg() override;

    void BuildTree(int blockId);
    // The block tables were loaded anew (a market's tables reloaded while the picker is open): the tree is
    // built again, and what the user chose stays chosen, the block shown and the security picked (found
    // again by its market and code), when they still exist.
    void ListAgain();
    void SelectStock(const STKPTR& s);
    // OK (a double click in the list, the keyboard search's choice).
    void Button1Click();

    STKPTR picked; // no security until one is picked
    controls::TXPTreeView* XPTreeView1 = nullptr;
    controls::TXPListBox* ListBox1 = nullptr;
    controls::TXPButton* Button1 = nullptr;
    controls::TXPButton* Button2 = nullptr;
    QLabel* Label1 = nullptr;
    QWidget *Panel1 = nullptr, *Panel2 = nullptr, *Panel3 = nullptr;
    controls::TXPRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr,
                             *RadioButton4 = nullptr, *RadioButton7 = nullptr, *RadioButton8 = nullptr,
                             *RadioButton9 = nullptr, *RadioButton10 = nullptr, *XPRadioButton1 = nullptr;

private:
    void XPTreeView1Change();
    void ListBox1Click();
    // The security picked, as the reloaded tables know it again.
    int16_t pickedMarketCode = 0;
    std::string pickedCode;
};

// The picker on screen (the frame hands it the keyboard search's security), null when none.
TSelStockDlg*& OpenStockPicker();

// Texts of a market's type and status in the market chooser.
const char* MarketTypeText(int type);
const char* MarketStatusText(int status);

class TMarketSelectDlg : public QDialog {
public:
    explicit TMarketSelectDlg(QWidget* frame);
    uint8_t chosenMarket = 0;
    QTreeWidget* XPListView1 = nullptr;
};
