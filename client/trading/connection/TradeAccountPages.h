// The account pages of the trading panel: the query page (funds, statements by day and month, position
// details, trade history and statistics, deposits and withdrawals, printing, the margin centre's
// statement, password changes) and the bank-futures transfer page (bank box, passwords, amount, 入金 /
// 出金, the futures funds and the bank balance, the transfer history).
#pragma once

#include "trading/connection/TradePanelView.h"

#include <QWidget>

#include <functional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTreeWidget;

// Puts a control under its name where the trading engines find it.
using ControlRegistrar = std::function<void(TradeCtl c, QWidget* w)>;

class TradeQueryPage : public QWidget {
public:
    TradeQueryPage(const ControlRegistrar& put, QWidget* parent = nullptr);
    // The tabs of [chaxun] Item1.. of the installation's usersetting.ini (built once).
    void BuildTabs();
    // XPTabControl2Change: the panel prepared for the chosen tab.
    void TabChanged();
    void Query();          // 查询
    void Print();          // 打印
    void ChangePassword(); // 修改
    void QueryCfmmc();     // 监控中心结算单
    // 日结单 / 月结单: the statement date emptied and its label and hint for the day or the month.
    void XPRadioButton6Click();
    // The lines of the answer printed on a printer (or a PDF file); false when nothing could be printed.
    bool PrintTo(QPrinter& printer);

private:
    int FunctionOfTab() const;
    void Status(TradeTone tone, const std::string& text);

    QTabBar* tabs_ = nullptr;
    QWidget* queryPanel_ = nullptr;    // Panel17
    QWidget* passwordPanel_ = nullptr; // Panel15
    QLabel* label6_ = nullptr;
    QLabel* label16_ = nullptr;
    QLineEdit* edit3_ = nullptr;
    QLineEdit* edit11_ = nullptr;
    QRadioButton* day_ = nullptr;
    QRadioButton* month_ = nullptr;
    QPushButton* cfmmc_ = nullptr;
    QLabel* status_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QComboBox* kind_ = nullptr;
    QLineEdit* current_ = nullptr;
    QLineEdit* new1_ = nullptr;
    QLineEdit* new2_ = nullptr;
    bool built_ = false;
};

class TradeBankPage : public QWidget {
public:
    TradeBankPage(const ControlRegistrar& put, QWidget* parent = nullptr);
    // The navigation's entry: passwords and amount emptied, both balances "待查", the tab prepared.
    void Enter();
    void TabChanged();
    void Transfer(bool toFutures); // 入金 / 出金
    void QueryBankBalance();
    void QueryFuturesFunds();
    void QueryHistory();

private:
    int ChosenBank() const;
    void Notice(TradeTone tone, const std::string& text);

    QTabBar* tabs_ = nullptr;
    QWidget* bankPanel_ = nullptr;   // PanelBank
    QWidget* noticePanel_ = nullptr; // PanelBank1
    QWidget* operations_ = nullptr;
    QWidget* history_ = nullptr;
    QComboBox* banks_ = nullptr;
    QLabel* notice_ = nullptr;
    QLineEdit* fundsPassword_ = nullptr;
    QLineEdit* bankPassword_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QLabel* futures_ = nullptr;
    QLabel* bank_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
};

// The in/out money page of a spot platform (page 17 when the trade system is SSEFC): the amount, the
// withdrawable funds, 入金 / 出金 without passwords, and the history of applications as a list.
class TradeInOutPage : public QWidget {
public:
    TradeInOutPage(const ControlRegistrar& put, QWidget* parent = nullptr);
    // The navigation's entry: the amount emptied, the funds "待查", the tab prepared.
    void Enter();
    void TabChanged();             // XPTabControl6Change
    void Transfer(bool toFutures); // 入金 XPButton56 / 出金 XPButton54
    void QueryWithdrawable();      // 查询 XPButton55
    void QueryHistory();           // 查询 XPButton53
    QTreeWidget* List() const { return list_; }

private:
    void Notice(TradeTone tone, const std::string& text);

    QTabBar* tabs_ = nullptr;
    QWidget* operations_ = nullptr;
    QWidget* history_ = nullptr;
    QLabel* notice_ = nullptr; // Label30
    QLineEdit* amount_ = nullptr;
    QLabel* funds_ = nullptr; // Panel20
    QTreeWidget* list_ = nullptr;
};
