// The list area of the trading panel: the orders list with its 全部 / 可撤 tabs and its buttons (刷新,
// 撤单, 全部撤单, 改单), the positions list with its 持仓 / 套利 tabs and quick actions (快捷转让,
// 快捷反手, 快捷锁仓), the trades list with its summing modes; their context menus, their colours, and
// the arrangement for each trading page.
#pragma once

#include "trading/connection/TradePanelView.h"

#include <QFont>
#include <QList>
#include <QWidget>

#include <vector>

class QLabel;
class QRadioButton;
class QSplitter;
class QTreeWidget;

// The font the trading lists draw in: the program's list font (宋体 12 pixels, as the system has it).
QFont TradeListFont();

class TradeListsArea : public QWidget {
public:
    // The positions list's least width beside another list.
    static constexpr int kPositionsLeastWidth = 460;
    explicit TradeListsArea(QWidget* parent = nullptr);

    QTreeWidget* List(TradeList l) const;
    QSplitter* Splitter() const { return splitter_; }
    // Refills of the three lists from their books.
    void RefillOrders();
    void RefillTrades();
    void RefillPositions();
    bool CancellableOnly() const;
    int SummingMode() const;
    bool PositionsTab() const; // 持仓 (not 套利) is selected
    // The selected rows of a list in list order.
    std::vector<int> SelectedRows(TradeList l) const;
    // Which parts show for the trading page code (12 all, 13 orders, 14 trades, 15 positions, 22 the
    // condition orders).
    void ArrangeForPage(int page);
    int Page() const { return page_; }
    // Page 12's two lists by LayOut1 / LayOut2, stacked or side by side (Left) with their shares.
    void ArrangeTwoLists();
    // The sizes of the first and second list along the area (total pixels) for the list codes (0
    // positions, 1 orders, 2 trades, 3 condition orders) and the share in millionths.
    static QList<int> TwoListSizes(bool side, int total, int first, int second, int share);
    // The share TwoListSizes reads back as a first (top or left) list of that size.
    static int ShareOfFirstList(bool side, int total, int firstSize);
    // The panel of a list code (0 positions, 1 orders, 2 trades, 3 condition orders), null for an unknown
    // code or condition orders not built.
    QWidget* PanelOfCode(int code) const;
    // The condition orders' panel: one of the lists, shown alone on page 22 and on page 12 when LayOut1
    // or LayOut2 names it.
    void SetConditionsPanel(QWidget* w);
    // The condition orders stand among the lists now.
    bool ConditionsAmongLists() const;
    // The orders filter digit of a page is chosen again from the stored filter state.
    void SelectOrderFilterOfPage(int page);

    // The list actions (the buttons and the context menus call them).
    void RefreshAll();
    void ShowOrdersMenu(const QPoint& global);
    void ShowPositionsMenu(const QPoint& global);
    // The orders tab strip: 全部 (false) or 可撤 (true) chosen by a click on the panel or its menu
    // (当日委托 / 可撤单); the list is refilled only when the choice changes.
    void ChooseOrderTab(bool cancellableOnly);
    void ShowOrderTabsMenu(const QPoint& global);

    // The investor's name (0, Label14) and id (1, Label28) in the positions container.
    QLabel* AccountLabel(int i) const;
    // TMFrame::Panel16Resize: places the account's labels in the positions container.
    void Panel16Resize();
    // Right of the positions container's visible buttons, where the account may stand.
    int AccountLabelsLeft() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QWidget* BuildOrders();
    QWidget* BuildTrades();
    QWidget* BuildPositions();
    void OrderFilterClicked();
    void SplitterMoved();
    // TMFrame::XPListView2Resize: the trades list resized (its splitter dragged, the area sized): the
    // positions list beside it is kept at least kPositionsLeastWidth wide.
    void XPListView2Resize();
    void KeepPositionsWidth();
    bool widthFixPending_ = false;

    QSplitter* splitter_ = nullptr;
    QWidget* ordersPanel_ = nullptr;
    QWidget* tradesPanel_ = nullptr;
    QWidget* positionsPanel_ = nullptr;
    QWidget* conditionsPanel_ = nullptr;
    QTreeWidget* orders_ = nullptr;
    QTreeWidget* trades_ = nullptr;
    QTreeWidget* positions_ = nullptr;
    QRadioButton* all_ = nullptr;
    QRadioButton* cancellable_ = nullptr;
    QRadioButton* sum_[3] = {};
    QRadioButton* holdTab_ = nullptr;
    QRadioButton* arbTab_ = nullptr;
    QWidget* positionsBox_ = nullptr; // Panel16
    std::vector<QLabel*> accountLabels_;
    std::vector<QWidget*> positionButtons_;
    int page_ = 12;
    bool arranging_ = false;
};
