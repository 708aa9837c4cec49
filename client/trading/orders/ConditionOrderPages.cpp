// The condition-order page and the confirmation list.
#include "trading/orders/ConditionOrderPages.h"

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradeLogin.h"
#include "trading/connection/TradePanelForm.h"
#include "trading/connection/TradeRights.h"
#include "trading/connection/TraderApi.h"
#include "trading/orders/ConditionOrderDialog.h"
#include "trading/orders/ConditionOrders.h"
#include "trading/orders/PendingOrders.h"
#include "trading/orders/StopOrders.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}
QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

struct Page {
    QPointer<QTabBar> tabs;
    QPointer<QTreeWidget> list;
    QPointer<QPushButton> pause, modify, remove, fire;
};
Page& CondPage() {
    static Page p;
    return p;
}
QPointer<QTreeWidget>& ConfirmList() {
    static QPointer<QTreeWidget> l;
    return l;
}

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

int Info(const char* text, uint32_t style = plat::MB_ICONINFORMATION) {
    return TradeMessage(text, plat::kTitleInfo, style | plat::MB_TOPMOST);
}

void UpdatePauseButton() {
    Page& p = CondPage();
    if (!p.pause || !p.pause->isVisible()) return;
    const EArray<ConditionOrder>& list = ConditionOrders();
    const std::vector<int> sel = SelectedIndexes();
    bool allPaused = !sel.empty();
    for (int i : sel)
        if (i >= 0 && i < list.GetCount() && !list.GetData()[i].Paused()) allPaused = false;
    p.pause->setProperty("tag", allPaused ? 1 : 0);
    p.pause->setText(allPaused ? Q("启用") : Q("暂停"));
}

void PauseClick() {
    Page& p = CondPage();
    const std::vector<int> sel = SelectedIndexes();
    const bool resume = p.pause->property("tag").toInt() == 1;
    if (sel.empty()) {
        if (p.list->topLevelItemCount() > 0)
            Info(resume ? "请先选中要启用的条件单，按住 Ctrl 键可进行多选。  "
                        : "请先选中要暂停的条件单，按住 Ctrl 键可进行多选。  ");
        p.list->setFocus();
        return;
    }
    PauseConditionOrders(sel, !resume);
}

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
    std::sort(sel.begin(), sel.end(), std::greater<int>());
    EArray<ConditionOrder>& list = ConditionOrders();
    for (int i : sel)
        if (i >= 0 && i < list.GetCount()) list.RemoveAt(i, 1);
    TradeLog(TLOG_CONDITION_ORDER, "2|" + plat::Utf8ToGbk("手动"));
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
    p.list->setRootIsDecorated(false);
    p.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    p.list->setAlternatingRowColors(true);
    l->addWidget(p.list, 1);
    QObject::connect(p.tabs, &QTabBar::currentChanged, page, [] { RefillConditionOrderList(); });
    QObject::connect(p.pause, &QPushButton::clicked, page, [] { PauseClick(); });
    QObject::connect(p.modify, &QPushButton::clicked, page, [] { ModifyClick(); });
    QObject::connect(p.remove, &QPushButton::clicked, page, [] { DeleteClick(); });
    QObject::connect(p.fire, &QPushButton::clicked, page, [] { FireClick(); });
    QObject::connect(p.list, &QTreeWidget::itemSelectionChanged, page, [] { UpdatePauseButton(); });
    return page;
}

// ---- the confirmation page

int Code(int group, int index, int sub) {
    return group * 100000000 + index * 10000 + sub;
}

void AddConfirmRow(QTreeWidget* l, int code, const std::vector<std::string>& cells) {
    auto* it = new QTreeWidgetItem;
    for (int c = 0; c < 5 && c < static_cast<int>(cells.size()); ++c)
        it->setText(c, Q(cells[c]));
    it->setData(0, Qt::UserRole, code);
    if (code) {
        it->setForeground(4, QColor(0, 0, 255));
        QFont f = it->font(4);
        f.setUnderline(true);
        it->setFont(4, f);
        it->setTextAlignment(4, Qt::AlignCenter);
    }
    l->addTopLevelItem(it);
}

std::string Price3(double v) {
    char b[64];
    std::snprintf(b, sizeof(b), "%.3f", v);
    return b;
}

std::string Padded(std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

void DeleteConfirmed(int code) {
    const int group = code / 100000000, index = code / 10000 % 10000, sub = code % 10000;
    if (group == 1) {
        EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
        if (index < book.GetCount()) {
            TradeLog(TLOG_PENDING_ORDER,
                     "2|" + plat::Utf8ToGbk("登录前") + "|" + book.GetData()[index].OrderRef);
            book.RemoveAt(index, 1);
            SavePendingOrders();
            TradeView().RefillList(TradeList::Orders);
        }
    } else if (group == 2) {
        if (index < Positions.GetCount()) {
            InvestorPosition_Lite& r = Positions.GetData()[index];
            StopOrder* e = r.Stops ? r.Stops->First : nullptr;
            for (int k = 0; e && k < sub; ++k)
                e = e->Next;
            if (e) {
                r.Stops->Remove(e);
                TradeLog(TLOG_STOP_ORDER, "2|" + plat::Utf8ToGbk("登录前"));
                SaveStopOrders(&r, true);
            }
        }
    } else if (group == 3) {
        EArray<ConditionOrder>& list = ConditionOrders();
        if (index < list.GetCount()) {
            list.RemoveAt(index, 1);
            TradeLog(TLOG_CONDITION_ORDER, "2|" + plat::Utf8ToGbk("登录前"));
            SaveConditionOrders();
        }
    }
}

void DeleteAllConfirmed() {
    EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    TradeLog(TLOG_PENDING_ORDER, "2|" + plat::Utf8ToGbk("登录前") + "|");
    for (int i = book.GetCount() - 1; i >= 0; --i)
        if (book.GetData()[i].OrderStatus == OrderStatusCode::OpenTrigger) book.RemoveAt(i, 1);
    SavePendingOrders();
    TradeView().RefillList(TradeList::Orders);
    TradeLog(TLOG_STOP_ORDER, "2|" + plat::Utf8ToGbk("登录前"));
    for (int i = 0; i < Positions.GetCount(); ++i) {
        InvestorPosition_Lite& r = Positions.GetData()[i];
        if (r.Stops && r.Stops->First) {
            r.Stops->Clear();
            SaveStopOrders(&r, false);
        }
    }
    TradeLog(TLOG_CONDITION_ORDER, "2|" + plat::Utf8ToGbk("登录前"));
    ConditionOrders().Clear();
    SaveConditionOrders();
    if (ConfirmList()) ConfirmList()->clear();
}

QWidget* BuildConfirmPage() {
    auto* page = new QWidget;
    page->setObjectName("Panel21");
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    auto* note = new QLabel(
        Q("为防止误触发，请检查以下各项“止损止盈”及“条件单”。要删除其中某项，点击其右侧的“删除”即可。"
          "检查完毕请点击“确认”按钮。"),
        page);
    note->setWordWrap(true);
    l->addWidget(note);
    auto* list = new QTreeWidget(page);
    list->setObjectName("XPListView5");
    list->setRootIsDecorated(false);
    list->setHeaderLabels({Q("类型"), Q("商品"), Q("数量"), Q("触发条件"), Q("操作")});
    list->setColumnWidth(0, 66);
    list->setColumnWidth(2, 37);
    list->setColumnWidth(3, 284);
    list->setColumnWidth(4, 48);
    list->setAlternatingRowColors(true);
    ConfirmList() = list;
    l->addWidget(list, 1);
    auto* row = new QHBoxLayout;
    auto* all = new QPushButton(Q("全部删除"), page);
    all->setObjectName("XPButton51");
    row->addWidget(all);
    row->addStretch(1);
    l->addLayout(row);
    QObject::connect(all, &QPushButton::clicked, page, [] { DeleteAllConfirmed(); });
    QObject::connect(list, &QTreeWidget::itemClicked, page, [](QTreeWidgetItem* it, int column) {
        const int code = it ? it->data(0, Qt::UserRole).toInt() : 0;
        if (column != 4 || code < 100000000 || code > 399999999) return;
        DeleteConfirmed(code);
        FillAutoOrderConfirmList();
    });
    return page;
}

} // namespace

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
    auto add = [&](const std::vector<std::string>& cells, int data) {
        auto* it = new QTreeWidgetItem;
        for (int c = 0; c < 8; ++c)
            it->setText(c, Q(cells[c]));
        it->setData(0, Qt::UserRole, data);
        p.list->addTopLevelItem(it);
    };
    if (fired) {
        for (const ConditionOrder& r : ReadDealedOrders())
            add(ConditionOrderCells(r, 2, true), -1);
    } else {
        const EArray<ConditionOrder>& list = ConditionOrders();
        for (int i = list.GetCount() - 1; i >= 0; --i)
            add(ConditionOrderCells(list.GetData()[i], ConditionDecimals(list.GetData()[i]), false), i);
    }
    UpdatePauseButton();
}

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
    if (p.list)
        for (int r = 0; r < p.list->topLevelItemCount(); ++r) {
            QTreeWidgetItem* it = p.list->topLevelItem(r);
            const int i = it->data(0, Qt::UserRole).toInt();
            if (i >= 0 && i < list.GetCount() && p.tabs->currentIndex() == 0)
                it->setText(0, list.GetData()[i].Paused() ? Q("暂停") : Q("正常"));
        }
    UpdatePauseButton();
}

void FillAutoOrderConfirmList() {
    QTreeWidget* l = ConfirmList();
    if (!l) return;
    l->clear();
    const EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    int group1 = 0;
    for (int i = 0; i < book.GetCount(); ++i) {
        const CXemoOrderField& o = book.GetData()[i];
        if (o.OrderStatus != OrderStatusCode::OpenTrigger) continue;
        std::string cond = "开盘后, 以价格 " + Price3(o.LimitPrice) + " " +
                           (o.Direction == '0' ? "买" : "卖") + ConditionOffsetWord(o.OffsetFlag);
        // An order kept from an earlier day says so: it goes out only after this confirmation.
        if (const int day = PendingOrderStaleDate(o))
            cond += " (" + std::to_string(day / 10000) + "-" + std::to_string(day / 100 % 100) + "-" +
                    std::to_string(day % 100) + " 保存)";
        AddConfirmRow(l, Code(1, i, 0), {"开盘触发", o.Contract, std::to_string(o.Volume), cond, "删除"});
        ++group1;
    }
    int group2 = 0;
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const InvestorPosition_Lite& r = Positions.GetData()[i];
        if (i > 0) {
            const InvestorPosition_Lite& b = Positions.GetData()[i - 1];
            if (b.Direction == r.Direction && b.HedgeFlag == r.HedgeFlag &&
                SameContractCode(b.Contract, r.Contract))
                continue;
        }
        int sub = 0;
        for (const StopOrder* e = r.Stops ? r.Stops->First : nullptr; e; e = e->Next, ++sub) {
            if (group1 && !group2) AddConfirmRow(l, 0, {});
            const std::string cond =
                Padded(e->HasStop() ? "止损: " + Price3(e->StopPrice) : "止损: ---", 16) +
                Padded(e->TrailingStop > 0.0001 ? "浮动止损: " + Price3(e->TrailingStop) : "浮动止损: ---",
                       20) +
                Padded(e->HasProfit() ? "止盈: " + Price3(e->ProfitPrice) : "止盈: ---", 16);
            AddConfirmRow(l, Code(2, i, sub),
                          {"止损止盈", r.Contract, std::to_string(e->Quantity), cond, "删除"});
            ++group2;
        }
    }
    const EArray<ConditionOrder>& list = ConditionOrders();
    bool separated = false;
    for (int i = list.GetCount() - 1; i >= 0; --i) {
        const ConditionOrder& o = list.GetData()[i];
        if (o.Paused() || o.Trigger >= 128) continue;
        if ((group1 || group2) && !separated) {
            AddConfirmRow(l, 0, {});
            separated = true;
        }
        const char* type = o.PriceTriggered()          ? "价格触发"
                           : o.Trigger == COND_AT_OPEN ? "开盘触发"
                                                       : "时间触发";
        AddConfirmRow(l, Code(3, i, 0),
                      {type, o.Contract, std::to_string(o.Volume),
                       ConditionConfirmText(o, ConditionDecimals(o)), "删除"});
    }
}

void ArmAutoOrders() {
    ArmLocalAutoOrders(TradePanel().page == PAGE_ARM_CONFIRM);
}

void InstallConditionOrderPages() {
    TradePanelFormHooks& h = GetTradePanelFormHooks();
    h.confirmPage = [] { return BuildConfirmPage(); };
    h.tradingPage = [](int code) -> QWidget* { return code == 22 ? BuildConditionPage() : nullptr; };
    h.tradingPageShown = [](int code) {
        if (code == 22) RefillConditionOrderList();
    };
    SetConditionListChanged([] {
        Page& p = CondPage();
        if (p.list && p.tabs->currentIndex() == 0) RefillConditionOrderList();
    });
}
