// The condition-order page and the confirmation list.
#include "trading/orders/ConditionOrderPages.h"

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "trading/connection/TradeText.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradeLogin.h"
#include "trading/connection/TradePanelForm.h"
#include "trading/connection/TradeRights.h"
#include "trading/connection/TradeWindowProcs.h"
#include "trading/connection/TraderApi.h"
#include "trading/orders/ConditionOrderDialog.h"
#include "trading/orders/ConditionOrders.h"
#include "trading/orders/PanelCommands.h"
#include "trading/orders/PendingOrders.h"
#include "trading/orders/StopOrders.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <cstdio>
#include <cstring>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}
QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// The row's contract, beside the list index in Qt::UserRole.
constexpr int kContractRole = Qt::UserRole + 1;

// The page's widgets as QPointer, which turns null when Qt deletes the widget. A null list
// therefore means that no page exists, and the functions that can run without one test it first.
struct Page {
    QPointer<QTabBar> tabs;
    QPointer<QTreeWidget> list;
    QPointer<QPushButton> pause, modify, remove, fire;
};
// The one shared record, filled by BuildConditionPage; building the page again points it at the
// new widgets.
Page& CondPage() {
    static Page p;
    return p;
}

// Collects the order index stored in each selected row, not the row number, because active orders
// are shown in reverse. Rows of the fired tab all carry -1, so callers must check the range before
// they index the order list.
std::vector<int> SelectedIndexes() {
    std::vector<int> out;
    Page& p = CondPage();
    if (!p.list) return out;
    for (int i = 0; i < p.list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = p.list->topLevelItem(i);
        if (it->isSelected()) out.push_back(it->data(0, Qt::UserRole).toInt());
    }
    return out;
}

// The two pictures of an active order's first column: image 0 a green running mark, image 1 the orange
// pause bars of a paused order.
const QIcon& ConditionStateImage(bool paused) {
    // Drawn once on the first call and then shared by all rows. QPixmap needs the GUI application
    // to exist, so this must not be called during static initialisation.
    static const std::array<QIcon, 2> images = [] {
        std::array<QIcon, 2> out;
        for (int k = 0; k < 2; ++k) {
            QPixmap pm(16, 16);
            pm.fill(Qt::transparent);
            QPainter g(&pm);
            if (k == 0) {
                g.setRenderHint(QPainter::Antialiasing);
                g.setPen(QColor(0, 110, 0));
                g.setBrush(QColor(0, 176, 0));
                g.drawEllipse(QRectF(3.5, 3.5, 9, 9));
            } else {
                g.fillRect(4, 3, 3, 10, QColor(230, 120, 0));
                g.fillRect(9, 3, 3, 10, QColor(230, 120, 0));
            }
            // Painting has to end before the pixmap is handed to the icon.
            g.end();
            out[k] = QIcon(pm);
        }
        return out;
    }();
    return images[paused ? 1 : 0];
}

int Info(const char* text, uint32_t style = plat::MB_ICONINFORMATION) {
    return TradeMessage(text, plat::kTitleInfo, style | plat::MB_TOPMOST);
}

// Decides whether the button pauses or resumes and keeps the answer in its "tag" property, which
// PauseClick reads. It resumes only when every selected order is paused: with two paused and one
// running, the tag is 0 and a click pauses all three.
void UpdatePauseButton() {
    Page& p = CondPage();
    // isVisible is also false while a parent is hidden; tag and caption then keep their last
    // values.
    if (!p.pause || !p.pause->isVisible()) return;
    const EArray<ConditionOrder>& list = ConditionOrders();
    const std::vector<int> sel = SelectedIndexes();
    // An empty selection starts as false, so the button falls back to 暂停.
    bool allPaused = !sel.empty();
    for (int i : sel)
        if (i >= 0 && i < list.GetCount() && !list.GetData()[i].Paused()) allPaused = false;
    p.pause->setProperty("tag", allPaused ? 1 : 0);
    p.pause->setText(allPaused ? Q("启用") : Q("暂停"));
}

// The order panel follows the row the user selected, on either tab: each row carries its own contract.
void FollowSelectedOrder() {
    Page& p = CondPage();
    QTreeWidgetItem* cur = p.list ? p.list->currentItem() : nullptr;
    // With Ctrl a row can be deselected and still be the current item, so being current is not
    // enough.
    if (!cur || !cur->isSelected()) return;
    FollowConditionOrder(cur->data(0, kContractRole).toString().toStdString());
}

void PauseClick() {
    Page& p = CondPage();
    const std::vector<int> sel = SelectedIndexes();
    // Read from the tag and not from the caption, so the displayed text can change without
    // affecting the logic.
    const bool resume = p.pause->property("tag").toInt() == 1;
    if (sel.empty()) {
        // The hint appears only when there is something to select; an empty list just takes the
        // focus.
        if (p.list->topLevelItemCount() > 0)
            Info(resume ? "请先选中要启用的条件单，按住 Ctrl 键可进行多选。  "
                        : "请先选中要暂停的条件单，按住 Ctrl 键可进行多选。  ");
        p.list->setFocus();
        return;
    }
    PauseConditionOrders(sel, !resume);
}

// Works on the current row alone, even when several rows are selected.
void ModifyClick() {
    Page& p = CondPage();
    if (!HasTradeRight(RIGHT_CONDITION_ORDERS)) {
        TradeMessage("您没有使用条件单的权限。  ", plat::kTitleWarning,
                     plat::MB_ICONWARNING | plat::MB_TOPMOST);
        return;
    }
    QTreeWidgetItem* cur = p.list->currentItem();
    if (!cur || !cur->isSelected()) {
        if (p.list->topLevelItemCount() > 0) Info("请先选中要修改的条件单。  ");
        p.list->setFocus();
        return;
    }
    // The row number is kept because a refill deletes the items, after which cur must not be used.
    // The row is looked up again afterwards to restore the selection, and the lookup gives null if
    // the list has become shorter.
    const int row = p.list->indexOfTopLevelItem(cur);
    if (ModifyConditionOrder(cur->data(0, Qt::UserRole).toInt())) {
        RefillConditionOrderList();
        if (QTreeWidgetItem* again = p.list->topLevelItem(row)) {
            p.list->setCurrentItem(again);
            again->setSelected(true);
        }
    }
    p.list->setFocus();
}

void DeleteClick() {
    Page& p = CondPage();
    // On the fired tab the button reads 全部删除: all records go, whatever is selected.
    if (p.tabs->currentIndex() == 1) {
        DeleteDealedOrders();
        p.list->clear();
        return;
    }
    std::vector<int> sel = SelectedIndexes();
    if (sel.empty()) {
        if (p.list->topLevelItemCount() > 0) Info("请先选中要删除的条件单，按住 Ctrl 键可进行多选。  ");
        return;
    }
    if (TradeMessage("删除选中的条件单？  ", plat::kTitleInfo, plat::MB_YESNO | plat::MB_ICONQUESTION) !=
        plat::IDYES)
        return;
    // Highest index first, since each removal shifts the later orders down. Deleting 1 and 3 in
    // ascending order would move order 3 to place 2, and the second removal would hit the former
    // order 4.
    std::sort(sel.begin(), sel.end(), std::greater<int>());
    EArray<ConditionOrder>& list = ConditionOrders();
    for (int i : sel)
        if (i >= 0 && i < list.GetCount()) list.RemoveAt(i, 1);
    TradeLog(TLOG_CONDITION_ORDER, "2|手动");
    SaveConditionOrders();
    RefillConditionOrderList();
}

void FireClick() {
    Page& p = CondPage();
    const std::vector<int> sel = SelectedIndexes();
    if (sel.empty()) {
        if (p.list->topLevelItemCount() > 0) Info("请先选中要立即发出的条件单。按住 Ctrl 键可进行多选。  ");
        return;
    }
    if (TradeMessage("立即触发选中的条件单，根据其设定的参数（买卖、订转、投保、数量、价格）下单？  ",
                     plat::kTitleInfo, plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
        return;
    FireConditionOrdersByHand(sel);
    RefillConditionOrderList();
}

// Builds the widgets and connects them but adds no rows; those come from RefillConditionOrderList.
QWidget* BuildConditionPage() {
    auto* page = new QWidget;
    page->setObjectName("PanelConditionOrder");
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(2, 2, 2, 2);
    Page& p = CondPage();
    p.tabs = new QTabBar(page);
    p.tabs->setObjectName("XPTabControl4");
    p.tabs->addTab(Q(" 条件单 "));
    p.tabs->addTab(Q("已触发的条件单"));
    p.tabs->setExpanding(false);
    l->addWidget(p.tabs);
    auto* row = new QHBoxLayout;
    auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(Q(caption), page);
        b->setObjectName(name);
        row->addWidget(b);
        return b;
    };
    p.pause = button("XPButtonCOPause", "暂停");
    p.pause->setProperty("tag", 0);
    p.modify = button("Button6", "修改");
    p.remove = button("Button5", "删除");
    p.fire = button("XPButton29", "立即下单");
    row->addStretch(1);
    l->addLayout(row);
    p.list = new QTreeWidget(page);
    p.list->setObjectName("XPListViewConditionOrder");
    InstallTradeListHeaderProc(p.list);
    p.list->setRootIsDecorated(false);
    p.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    p.list->setAlternatingRowColors(true);
    l->addWidget(p.list, 1);
    // Connected after the tabs were added, because adding the first tab already emits
    // currentChanged. The page as context object ends the connections when it is destroyed.
    QObject::connect(p.tabs, &QTabBar::currentChanged, page, [] { RefillConditionOrderList(); });
    QObject::connect(p.pause, &QPushButton::clicked, page, [] { PauseClick(); });
    QObject::connect(p.modify, &QPushButton::clicked, page, [] { ModifyClick(); });
    QObject::connect(p.remove, &QPushButton::clicked, page, [] { DeleteClick(); });
    QObject::connect(p.fire, &QPushButton::clicked, page, [] { FireClick(); });
    // Also emitted when code changes the selection, so the row ModifyClick selects again updates
    // the button and the order panel too.
    QObject::connect(p.list, &QTreeWidget::itemSelectionChanged, page, [] {
        UpdatePauseButton();
        FollowSelectedOrder();
    });
    return page;
}

} // namespace

// Rebuilds buttons, headers and rows for the current tab. Every item is replaced, so the selection
// and any item pointer held by a caller are lost.
void RefillConditionOrderList() {
    Page& p = CondPage();
    if (!p.list) return;
    const bool fired = p.tabs->currentIndex() == 1;
    p.list->clear();
    p.pause->setVisible(!fired);
    p.modify->setVisible(!fired);
    p.fire->setVisible(!fired);
    p.remove->setText(fired ? Q("全部删除") : Q("删除"));
    p.list->setHeaderLabels({fired ? Q("触发时间") : Q("状态"), Q("条件"), Q("下单价格"), Q("下单数量"),
                             Q("止损 / 浮动 / 止盈"), Q("自动撤单"), Q("重新下单"),
                             fired ? Q("触发方式") : Q("有效期")});
    const int widths[8] = {fired ? 132 : 60, fired ? 210 : 206, 156, 120, fired ? 168 : 162, 60, 60, 60};
    for (int c = 0; c < 8; ++c)
        p.list->setColumnWidth(c, widths[c]);
    // The cells vector must hold at least eight strings, one per column, as it is indexed without
    // a check.
    auto add = [&](const ConditionOrder& r, const std::vector<std::string>& cells, int data) {
        auto* it = new QTreeWidgetItem;
        for (int c = 0; c < 8; ++c)
            it->setText(c, Q(cells[c]));
        it->setData(0, Qt::UserRole, data);
        if (!fired) it->setIcon(0, ConditionStateImage(r.Paused()));
        // strnlen stops at the end of the field, so a contract code that fills it without a
        // terminating zero is not read past its end.
        it->setData(0, kContractRole, Q(std::string(r.Contract, strnlen(r.Contract, sizeof(r.Contract)))));
        p.list->addTopLevelItem(it);
    };
    if (fired) {
        // Fired records have no place in the active list, hence the index -1.
        for (const ConditionOrder& r : ReadDealedOrders())
            add(r, ConditionOrderCells(r, 2, true), -1);
    } else {
        const EArray<ConditionOrder>& list = ConditionOrders();
        // Last order on top: with three orders, rows 0, 1 and 2 carry the indexes 2, 1 and 0.
        for (int i = list.GetCount() - 1; i >= 0; --i)
            add(list.GetData()[i], ConditionOrderCells(list.GetData()[i], ConditionDecimals(list.GetData()[i]), false),
                i);
    }
    UpdatePauseButton();
}

void ShowActiveConditionOrders() {
    Page& p = CondPage();
    if (!p.list) return;
    {
        // Without the blocker a change of tab would refill through currentChanged and again below.
        // The explicit refill is needed because no signal comes when tab 0 is already current.
        const QSignalBlocker block(p.tabs);
        p.tabs->setCurrentIndex(0);
    }
    RefillConditionOrderList();
    p.list->setFocus();
}

// Sets or clears the pause flag of the given orders, then logs and saves once for the whole batch.
// Indexes out of range are skipped, and an order already in the wanted state stays as it is.
void PauseConditionOrders(const std::vector<int>& indexes, bool pause) {
    EArray<ConditionOrder>& list = ConditionOrders();
    for (int i : indexes) {
        if (i < 0 || i >= list.GetCount()) continue;
        uint8_t& f = list.GetData()[i].Flags;
        f = pause ? (f | kCondPaused) : (f & ~kCondPaused);
    }
    TradeLog(TLOG_CONDITION_ORDER, pause ? "5|" : "6|");
    SaveConditionOrders();
    Page& p = CondPage();
    // The rows are updated in place and not refilled, which keeps the user's selection for the
    // next click.
    if (p.list)
        for (int r = 0; r < p.list->topLevelItemCount(); ++r) {
            QTreeWidgetItem* it = p.list->topLevelItem(r);
            const int i = it->data(0, Qt::UserRole).toInt();
            if (i >= 0 && i < list.GetCount() && p.tabs->currentIndex() == 0) {
                it->setText(0, list.GetData()[i].Paused() ? Q("暂停") : Q("正常"));
                it->setIcon(0, ConditionStateImage(list.GetData()[i].Paused()));
            }
        }
    // The selection did not change, so no signal does this; the button has to switch between 暂停
    // and 启用 here.
    UpdatePauseButton();
}

void ArmAutoOrders() {
    // Passes true only while the trade panel is on the PAGE_ARM_CONFIRM page.
    ArmLocalAutoOrders(TradePanel().page == PAGE_ARM_CONFIRM);
}

void InstallConditionOrderPages() {
    TradePanelFormHooks& h = GetTradePanelFormHooks();
    // Only code 22 belongs to this page; null is returned for every other code.
    h.tradingPage = [](int code) -> QWidget* { return code == 22 ? BuildConditionPage() : nullptr; };
    h.tradingPageShown = [](int code) {
        if (code == 22) RefillConditionOrderList();
    };
    SetConditionListChanged([] {
        Page& p = CondPage();
        // A change of the active orders does not touch the fired tab; going back to the first tab
        // refills it anyway.
        if (p.list && p.tabs->currentIndex() == 0) RefillConditionOrderList();
    });
}
