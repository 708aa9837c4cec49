// The trade parameters dialog "交易参数设置": the general settings of the logged-in account on three
// pages (交易界面, 快捷操作, 止损止盈), stored on OK; the per-product pages (自动止损止盈, 默认开仓手数,
// 默认平仓手数, 默认投保标记) and the contract short names (快捷键), stored at the moment they change.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabBar;
namespace controls {
class TXPEdit;
class TXPUpDown;
} // namespace controls

// A number of a dialog: its edit (digits only from the keyboard, as long as typed) with its up-down,
// which steps from the number shown within its range. What is typed stays as typed until OK, which takes
// it limited to the range (a text that is no number counts as 0).
class TOptionNumber : public QWidget {
public:
    TOptionNumber(const char* editName, const char* upDownName, int lo, int hi, int value);
    int Limited() const;
    void SetValue(int value);
    // The edit shows the up-down's position again.
    void ShowPosition();
    controls::TXPEdit* Edit() const { return edit_; }
    controls::TXPUpDown* UpDown() const { return upDown_; }
    // The number of a text as OK reads it: an optional '-' and digits, 0 for anything else, limited.
    static int LimitedNumber(const QString& text, int lo, int hi);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    controls::TXPEdit* edit_;
    controls::TXPUpDown* upDown_;
    int lo_, hi_;
};

class TOptionDlg : public QDialog {
public:
    explicit TOptionDlg(QWidget* owner);

    // The pages by their number (the tab of 默认投保标记 is left out for a speculation-only account).
    enum Page {
        GENERAL = 0,
        QUICK = 1,
        STOPS = 2,
        AUTO_STOPS = 3,
        DEF_VOL = 4,
        DEF_CLOSE_VOL = 5,
        HEDGE = 6,
        SHORT_NAMES = 7
    };
    int ShownPage() const { return page_; }
    int PageOfTab(int tab) const;
    void ShowPage(int page);

    // The layout choices the opener sets before showing and reads after OK.
    QComboBox* XPComboBox4 = nullptr;       // LayOut1
    QComboBox* XPComboBox6 = nullptr;       // LayOut2
    QRadioButton* XPRadioButton1 = nullptr; // 使用上下交易窗口
    QRadioButton* XPRadioButton2 = nullptr; // 使用左右交易窗口

    // OK: every general value into the settings and the account's file.
    void XPButton1Click();
    // 修改 of page 3 (byUser false: OK applies the edit line without messages).
    void XPButton37Click(bool byUser);
    void XPListBox2Click();
    void XPListBox1Click();
    void XPButton34Click();
    void XPButton35Click();
    void XPButton5Click();
    void Label55Click();
    // The quick-order key edits, items 0 to 14 (XPEditF24 ... XPEditF22), on a page no tab shows; a
    // change of item i keeps one letter or digit (upper case) and clears it on a conflict.
    QLineEdit* QuickKeyEdit(int item) const { return quickKeys_[item]; }
    void QuickKeyChanged(int item);
    // The help page's address with the anchor of the page shown.
    std::string HelpAddress() const;

private:
    QWidget* BuildGeneral();
    void ConnectListLayouts();
    void ConnectDealSound(QPushButton* play, QPushButton* browse);
    QWidget* BuildQuick();
    QWidget* BuildStops();
    QWidget* BuildAutoStops();
    QWidget* BuildProducts();
    QWidget* BuildQuickKeys();
    char QuickKey(int item) const;
    void FillProductList();
    void FillAutoStopList();
    void ApplyStopPriceRule();
    void ShortNameTyped();

    bool specOnly_ = false;
    int page_ = 0;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* pages_[5] = {};
    QPushButton* reset_ = nullptr;
    // page 0
    QCheckBox *keyboard_, *autoHide_, *quickDeal_, *autoAdjust_, *sync_, *directCancel_, *clickToClose_,
        *resetUi_, *resetToOpen_, *express_, *playSound_, *lock_, *autoCancel_, *refreshPrice_;
    TOptionNumber *autoAdjustN_, *lockN_;
    QLineEdit* sound_;
    QComboBox *defaultPrice_, *autopending_, *orderColor_;
    // page 1
    QCheckBox *offset_, *timeout_, *timeoutRe_;
    TOptionNumber *offsetN_, *timeoutN_, *timeoutReN_;
    // page 2
    TOptionNumber *trigL_, *trigP_, *offsetBuyN_, *offsetSellN_, *timeoutSN_, *timeoutSReN_;
    QComboBox *trigMethodL_, *trigMethodP_, *stopLPrice_, *stopPPrice_, *expiry_;
    QCheckBox *offsetBuy_, *offsetSell_, *timeoutS_, *timeoutSRe_;
    // page 3
    QLabel *autoKey_, *autoSide_;
    QSpinBox *autoStop_, *autoProfit_, *autoTrail_;
    QListWidget* autoList_ = nullptr;
    // pages 4 to 7
    QLabel* valueLabel_ = nullptr;
    QSpinBox* value_ = nullptr;
    QComboBox* hedge_ = nullptr;
    QLineEdit *shortName_ = nullptr, *target_ = nullptr;
    QWidget *shortLine_ = nullptr, *valueLine_ = nullptr;
    QPushButton *change_ = nullptr, *remove_ = nullptr;
    QListWidget* productList_ = nullptr;
    // quick-order keys: the edits and the key each remembers
    QLineEdit* quickKeys_[15] = {};
    char quickKeyOf_[15] = {};
    bool quickKeysFilling_ = false;
};

// The navigation's 参数设置: the dialog run modally over the frame, the layout and the order panels'
// price words applied after OK.
void RunTradeParametersDialog();
