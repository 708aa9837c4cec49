// The list area of the trading panel.
#include "trading/connection/TradeText.h"
#include "trading/connection/TradeListsArea.h"
#include "controls/Xppushradiobutton.h"

#include "foundation/CheckItems.h"
#include "platform/Canvas.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/OrderEntryServices.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeListActions.h"
#include "trading/connection/TradeListCells.h"
#include "trading/connection/TradeLogin.h"
#include "trading/connection/TradeSession.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TradeWindowProcs.h"
#include "trading/connection/TraderApi.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QFontMetrics>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

enum ListKind { ORDERS_LIST = 0, TRADES_LIST = 1, POSITIONS_LIST = 2 };

const QColor kRed(255, 0, 0), kDarkGreen(0, 127, 0), kMagenta(210, 0, 210), kBlue(0, 0, 255),
    kGreen(0, 255, 0);

// The colour of a cell by the list's rules; invalid: the list's own.
QColor CellColour(int kind, int column, const QString& text) {
    if ((kind == ORDERS_LIST || kind == TRADES_LIST) && column == 2)
        return text.startsWith(QStringLiteral("买")) ? kRed : kDarkGreen;
    if ((kind == ORDERS_LIST || kind == TRADES_LIST) && column == 3) {
        if (text.startsWith(QStringLiteral("订立"))) return Qt::black;
        if (text.startsWith(QStringLiteral("转让"))) return kMagenta;
        if (text == QStringLiteral("转今优先")) return kind == ORDERS_LIST ? kRed : kBlue;
        if (text.startsWith(QStringLiteral("转昨"))) return kind == ORDERS_LIST ? kMagenta : kGreen;
        return kind == ORDERS_LIST ? kBlue : kRed;
    }
    if (kind == POSITIONS_LIST && column == 1)
        return text.startsWith(QStringLiteral("买")) ? kRed : kDarkGreen;
    if (kind == POSITIONS_LIST && column == 2) {
        if (text.startsWith(QStringLiteral("昨"))) return kMagenta;
        if (text.startsWith(QStringLiteral("今"))) return kBlue;
        return Qt::black;
    }
    if (kind == POSITIONS_LIST && (column == 7 || column == 8))
        return !text.isEmpty() && text.startsWith('-') ? kDarkGreen : kRed;
    return QColor();
}

// Rows white and light grey in turn; the coloured columns unless the row is selected in a focused list.
class ListDelegate : public QStyledItemDelegate {
public:
    ListDelegate(int kind, QObject* parent) : QStyledItemDelegate(parent), kind_(kind) {}
    void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(o, index);
        const bool selected = o->state & QStyle::State_Selected;
        if (!selected)
            o->backgroundBrush = QBrush(index.row() % 2 ? QColor(245, 245, 245) : QColor(Qt::white));
        const bool focused = o->state & QStyle::State_HasFocus || (o->widget && o->widget->hasFocus());
        if (selected && focused) return;
        QColor c = CellColour(kind_, index.column(), index.data().toString());
        if (c.isValid())
            o->palette.setColor(QPalette::Text, c), o->palette.setColor(QPalette::HighlightedText, c);
    }

private:
    int kind_;
};

QTreeWidget* NewList(int kind, const char* object, const std::vector<std::pair<const char*, int>>& columns) {
    auto* t = new QTreeWidget;
    t->setObjectName(object);
    t->setRootIsDecorated(false);
    t->setUniformRowHeights(true);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    t->setSortingEnabled(false);
    t->setFont(TradeListFont());
    QStringList headers;
    for (const auto& c : columns)
        headers << QString::fromUtf8(c.first);
    t->setHeaderLabels(headers);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        t->setColumnWidth(i, columns[i].second);
        t->setColumnHidden(i, columns[i].second == 0);
    }
    t->setItemDelegate(new ListDelegate(kind, t));
    InstallTradeListHeaderProc(t);
    // The product codes are shown whole: the 商品 column grows to the widest code it is given.
    const int product = headers.indexOf(QStringLiteral("商品"));
    if (product >= 0) {
        auto widen = [t, product] {
            const QFontMetrics fm(t->font());
            int need = 0;
            for (int i = 0; i < t->topLevelItemCount(); ++i)
                need = std::max(need, fm.horizontalAdvance(t->topLevelItem(i)->text(product)) + 12);
            if (need > t->columnWidth(product)) t->setColumnWidth(product, need);
        };
        QObject::connect(t->model(), &QAbstractItemModel::rowsInserted, t, widen);
        QObject::connect(t->model(), &QAbstractItemModel::dataChanged, t,
                         [widen, product](const QModelIndex& a, const QModelIndex& b) {
                             if (a.column() <= product && b.column() >= product) widen();
                         });
    }
    return t;
}

// The hedge columns go (width 0) for an account that trades speculation only.
int HedgeColumnWidth() {
    return SpeculationOnly() ? 0 : 37;
}

// The positions' 属性 column (today's or earlier days' holding) shows only where the installation asks.
int CloseYesdayColumnWidth() {
    return plat::IniReadInt("Option", "ShowCloseYesday", 0, "..\\cfg\\Trading.ini") != 0 ? 37 : 0;
}

// The width of the lists' vertical tab strips.
constexpr int kTabStripWidth = 30;

QPushButton* Button(QHBoxLayout* row, const char* object, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(object);
    row->addWidget(b);
    return b;
}

// The lists' vertical tabs: narrow push buttons that share their strip's height, the two characters of
// the caption one above the other, dark while selected and grey otherwise.
QRadioButton* Tab(QVBoxLayout* strip, const char* object, const char* caption) {
    auto* r = new controls::TXPPushRadioButton(QString::fromUtf8(caption));
    r->setObjectName(object);
    // The word is drawn upright, not as the button's line of text: it is also the tab's hint.
    r->setToolTip(r->text());
    r->setFixedWidth(kTabStripWidth);
    r->setMinimumHeight(30);
    r->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    const std::string word = GbkOf(caption);
    r->OnDrawCaption = [word](controls::TXPPushRadioButton* b, plat::Canvas& dc, plat::Rect* rc) {
        const plat::Font font = plat::CreateFont(plat::FontSpec{"宋体", -12, 700});
        dc.SaveDC();
        dc.SelectFont(font);
        dc.SetBkMode(plat::BK_TRANSPARENT);
        dc.SetTextColor(b->isChecked() ? plat::Rgb(64, 64, 64) : plat::Rgb(160, 160, 160));
        const int x = rc->left + (rc->right - rc->left - 12) / 2;
        const int y = rc->top + (rc->bottom - rc->top - 26) / 2 + 5;
        dc.TextOut(x, y, std::string_view(word).substr(0, 2));
        dc.TextOut(x, y + 14, std::string_view(word).substr(2, 2));
        dc.RestoreDC();
    };
    strip->addWidget(r, 1);
    return r;
}

const char* PartWord(const InvestorPosition_Lite& p) {
    return p.PositionPart == POSITION_WHOLE ? "-" : p.PositionPart == POSITION_TODAY ? "今仓" : "昨仓";
}

void AddRow(QTreeWidget* t, int at, intptr_t data, const std::vector<std::string>& cells) {
    auto* it = new QTreeWidgetItem;
    for (size_t i = 0; i < cells.size(); ++i)
        it->setText(static_cast<int>(i), QString::fromStdString(cells[i]));
    it->setData(0, Qt::UserRole, qlonglong(data));
    t->insertTopLevelItem(at, it);
}

} // namespace

QFont TradeListFont() {
    QFont f(QString::fromStdString(plat::MapFaceName("宋体")));
    f.setPixelSize(12);
    return f;
}

TradeListsArea::TradeListsArea(QWidget* parent) : QWidget(parent) {
    setObjectName("Panel4");
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Vertical);
    splitter_->setObjectName("TradeLists");
    positionsPanel_ = BuildPositions();
    ordersPanel_ = BuildOrders();
    tradesPanel_ = BuildTrades();
    // The shares of the settings decide the sizes, not the panels' contents.
    for (QWidget* w : {positionsPanel_, ordersPanel_, tradesPanel_}) {
        w->setMinimumSize(1, 1);
        splitter_->addWidget(w);
    }
    l->addWidget(splitter_);
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { SplitterMoved(); });
}

namespace {

// The item data of a row: the index into its book.
int BookIndex(const QTreeWidgetItem* it) {
    return it ? static_cast<int>(it->data(0, Qt::UserRole).value<qlonglong>()) : -1;
}

// A row that becomes selected (the last of those newly selected) runs fn.
void OnRowSelected(QTreeWidget* t, std::function<void(QTreeWidgetItem*)> fn) {
    QObject::connect(t->selectionModel(), &QItemSelectionModel::selectionChanged, t,
                     [t, fn = std::move(fn)](const QItemSelection& selected) {
                         QTreeWidgetItem* last = nullptr;
                         for (const QModelIndex& i : selected.indexes())
                             if (i.column() == 0 && !i.parent().isValid()) last = t->topLevelItem(i.row());
                         if (last) fn(last);
                     });
}

} // namespace

QWidget* TradeListsArea::BuildOrders() {
    auto* panel = new QWidget;
    panel->setObjectName("OwnerDrawPanel2");
    auto* h = new QHBoxLayout(panel);
    h->setContentsMargins(0, 0, 0, 0);
    // The tab strip: its two tabs, and its own surface chooses by the half clicked.
    auto* stripPanel = new QWidget;
    stripPanel->setObjectName("OrdersTabStrip");
    stripPanel->setFixedWidth(kTabStripWidth);
    stripPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* strip = new QVBoxLayout(stripPanel);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    // 全部 the upper half, 可撤 the lower; 可撤 alone the whole strip when 全部 is hidden (the quick-order
    // layout's trading page).
    all_ = Tab(strip, "XPPushRadioButton4", "全部");
    cancellable_ = Tab(strip, "XPPushRadioButton3", "可撤");
    all_->setChecked(true);
    h->addWidget(stripPanel);
    panel->installEventFilter(this);
    stripPanel->installEventFilter(this);
    connect(stripPanel, &QWidget::customContextMenuRequested, this,
            [this, stripPanel](const QPoint& p) { ShowOrderTabsMenu(stripPanel->mapToGlobal(p)); });
    auto* inner = new QVBoxLayout;
    auto* row = new QHBoxLayout;
    auto* refresh = Button(row, "XPButton4", "刷新");
    auto* cancel = Button(row, "XPButton1", "撤单");
    auto* cancelAll = Button(row, "XPButton3", "全部撤单");
    auto* modify = Button(row, "XPButton30", "改单");
    row->addStretch(1);
    inner->addLayout(row);
    orders_ = NewList(ORDERS_LIST, "XPListView1",
                      {{"委托时间", 61},
                       {"商品", 50},
                       {"买卖", 37},
                       {"订转", 60},
                       {"委托价格", 60},
                       {"委手", 42},
                       {"成手", 42},
                       {"成交均价", 0},
                       {"状态", 120},
                       {"撤单时间", 0},
                       {"备注", 97},
                       {"投保", HedgeColumnWidth()},
                       {"委托号", 72}});
    inner->addWidget(orders_, 1);
    h->addLayout(inner, 1);
    connect(all_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) OrderFilterClicked();
    });
    connect(cancellable_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) OrderFilterClicked();
    });
    connect(refresh, &QPushButton::clicked, this, [this] { RefreshAll(); });
    connect(cancel, &QPushButton::clicked, this,
            [this] { CancelSelectedOrders(SelectedRows(TradeList::Orders)); });
    connect(cancelAll, &QPushButton::clicked, this, [] { CancelAllOrders(); });
    connect(modify, &QPushButton::clicked, this, [this] { ModifyOrder(SelectedRows(TradeList::Orders)); });
    connect(orders_, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { ShowOrdersMenu(orders_->viewport()->mapToGlobal(p)); });
    // A selected order loads its contract into the order panel; a double click cancels it or prepares
    // the close of a filled opening order.
    OnRowSelected(orders_, [](QTreeWidgetItem* it) {
        if (auto& f = OrderEntry().orderOrTradeRowSelected) f(it->text(1).toStdString());
    });
    orders_->viewport()->installEventFilter(this);
    return panel;
}

QWidget* TradeListsArea::BuildTrades() {
    auto* panel = new QWidget;
    panel->setObjectName("Panel14");
    // The filters and 刷新 in a row 27 pixels high; under it the status line of the trades (shown while
    // a query runs or failed) and the list, which starts at 46 under a shown status line, else at 27.
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    auto* rowBox = new QWidget;
    rowBox->setFixedHeight(27);
    auto* row = new QHBoxLayout(rowBox);
    row->setContentsMargins(0, 0, 0, 0);
    static const char* captions[] = {"成交明细", "按委托汇总", "按商品汇总"};
    static const char* names[] = {"XPRadioButton3", "XPRadioButton4", "XPRadioButton5"};
    for (int i = 0; i < 3; ++i) {
        sum_[i] = new QRadioButton(QString::fromUtf8(captions[i]));
        sum_[i]->setObjectName(names[i]);
        row->addWidget(sum_[i]);
    }
    sum_[0]->setChecked(true);
    for (QRadioButton* b : sum_)
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) RefillTrades();
        });
    row->addStretch(1);
    auto* refresh = Button(row, "XPButton20", "刷新");
    connect(refresh, &QPushButton::clicked, this, [this] { RefreshAll(); });
    inner->addWidget(rowBox);
    auto* status = new QLabel;
    status->setObjectName("Label15");
    status->setFixedHeight(19);
    status->setVisible(false);
    inner->addWidget(status);
    trades_ = NewList(TRADES_LIST, "XPListView2",
                      {{"成交时间", 61},
                       {"商品", 50},
                       {"买卖", 37},
                       {"订转", 60},
                       {"成交价格", 60},
                       {"手数", 42},
                       {"投保", HedgeColumnWidth()},
                       {"委托号", 72}});
    inner->addWidget(trades_, 1);
    trades_->installEventFilter(this);
    OnRowSelected(trades_, [](QTreeWidgetItem* it) {
        if (auto& f = OrderEntry().orderOrTradeRowSelected) f(it->text(1).toStdString());
    });
    return panel;
}

QWidget* TradeListsArea::BuildPositions() {
    auto* panel = new QWidget;
    panel->setObjectName("OwnerDrawPanel3");
    auto* h = new QHBoxLayout(panel);
    h->setContentsMargins(0, 0, 0, 0);
    auto* strip = new QVBoxLayout;
    strip->setSpacing(0);
    // 持仓 the whole strip, or its upper half while 套利 shows.
    holdTab_ = Tab(strip, "XPPushRadioButton1", "持仓");
    arbTab_ = Tab(strip, "XPPushRadioButton2", "套利");
    holdTab_->setChecked(true);
    arbTab_->setVisible(OrderUiMode == 3);
    h->addLayout(strip);
    // The container beside the tab strip: the buttons on top, the list under them, and the account's name
    // and id in the buttons' row.
    positionsBox_ = new QWidget;
    positionsBox_->setObjectName("Panel16");
    auto* inner = new QVBoxLayout(positionsBox_);
    inner->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    auto* refresh = Button(row, "XPButton21", "刷新");
    auto* close = Button(row, "XPButton22", "快捷转让");
    auto* reverse = Button(row, "XPButton23", "快捷反手");
    auto* lock = Button(row, "XPButton24", "快捷锁仓");
    auto* stops = Button(row, "XPButton31", "止损止盈");
    auto* closeAll = Button(row, "XPButton60", "全部转让");
    connect(closeAll, &QPushButton::clicked, this, [] { CloseAllClick(); });
    row->addStretch(1);
    inner->addLayout(row);
    // The available quantity and the average price take the trade system's words.
    const std::string available = AvailableVolumeCaption(), average = AveragePriceCaption();
    positions_ = NewList(POSITIONS_LIST, "XPListView3",
                         {{"商品", 50},
                          {"方向", 37},
                          {"属性", CloseYesdayColumnWidth()},
                          {"持仓", 50},
                          {available.c_str(), 42},
                          {average.c_str(), 60},
                          {"持仓均价", 0},
                          {"浮动盈亏", 90},
                          {"持仓盈亏", 0},
                          {"止损/数量", 84},
                          {"止盈/数量", 84},
                          {"投保", HedgeColumnWidth()}});
    inner->addWidget(positions_, 1);
    h->addWidget(positionsBox_, 1);
    for (const char* name : {"Label14", "Label28"}) {
        auto* l = new QLabel(positionsBox_);
        l->setObjectName(name);
        // Standing over a button of a narrow container, a label lets the clicks through to it.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        accountLabels_.push_back(l);
    }
    positionButtons_ = {refresh, close, reverse, lock, stops, closeAll};
    positionsBox_->installEventFilter(this);
    // Reversing, locking and stops act on held positions only: hidden on the arbitrage tab.
    auto followTab = [this, reverse, lock, stops](bool held) {
        reverse->setVisible(held);
        lock->setVisible(held);
        stops->setVisible(held);
        Panel16Resize();
    };
    connect(holdTab_, &QRadioButton::toggled, this, [this, followTab](bool held) {
        followTab(held);
        RefillPositions();
    });
    connect(stops, &QPushButton::clicked, this, [] {
        if (auto& f = OrderEntry().editPositionStops) f();
    });
    connect(refresh, &QPushButton::clicked, this, [this] { RefreshAll(); });
    auto quick = [this](QuickAction a) {
        QuickPositionAction(a, SelectedRows(TradeList::Positions), PositionsTab());
    };
    connect(close, &QPushButton::clicked, this, [quick] { quick(QUICK_CLOSE); });
    connect(reverse, &QPushButton::clicked, this, [quick] { quick(QUICK_REVERSE); });
    connect(lock, &QPushButton::clicked, this, [quick] { quick(QUICK_LOCK); });
    connect(positions_, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { ShowPositionsMenu(positions_->viewport()->mapToGlobal(p)); });
    // A selected position loads its contract into the order panel, a double click prepares its close and
    // a click into its stop columns opens its stops.
    OnRowSelected(positions_, [this](QTreeWidgetItem* it) {
        if (!PositionsTab()) return;
        if (auto& f = OrderEntry().positionRowSelected)
            f(it->text(0).toStdString(), it->text(1).toStdString(), it->text(2).toStdString());
    });
    positions_->viewport()->installEventFilter(this);
    return panel;
}

QTreeWidget* TradeListsArea::List(TradeList l) const {
    switch (l) {
    case TradeList::Orders:
        return orders_;
    case TradeList::Trades:
        return trades_;
    case TradeList::Positions:
        return positions_;
    default:
        return nullptr;
    }
}

bool TradeListsArea::CancellableOnly() const {
    return cancellable_->isChecked();
}

int TradeListsArea::SummingMode() const {
    for (int i = 0; i < 3; ++i)
        if (sum_[i]->isChecked()) return i;
    return TRADES_DETAIL;
}

bool TradeListsArea::PositionsTab() const {
    return holdTab_->isChecked();
}

std::vector<int> TradeListsArea::SelectedRows(TradeList l) const {
    std::vector<int> rows;
    QTreeWidget* t = List(l);
    if (!t) return rows;
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        if (t->topLevelItem(i)->isSelected()) rows.push_back(i);
    return rows;
}

void TradeListsArea::OrderFilterClicked() {
    // The filter is remembered per page: the tens digit for page 12, the units digit for page 13.
    int& tag = TradeSettings.OrderTag;
    const int digit = CancellableOnly() ? 1 : 0;
    if (page_ == 12) tag = digit * 10 + tag % 10;
    if (page_ == 13) tag = (tag / 10) * 10 + digit;
    RefillOrders();
}

void TradeListsArea::ChooseOrderTab(bool cancellableOnly) {
    // With 全部 hidden the list shows the cancellable orders only.
    if (!all_->isVisibleTo(ordersPanel_)) cancellableOnly = true;
    QRadioButton* want = cancellableOnly ? cancellable_ : all_;
    // A tab already chosen is not refilled again.
    if (!want->isChecked()) want->setChecked(true);
    ordersPanel_->update();
}

void TradeListsArea::ShowOrderTabsMenu(const QPoint& global) {
    // The lists' menus have no parent: the panel closed while one is open must not delete it under its
    // own exec (nothing of the panel is used after it).
    QMenu menu;
    menu.setObjectName("OrderTabsMenu");
    auto* group = new QActionGroup(&menu);
    QAction* all = menu.addAction(QStringLiteral("当日委托(&O)"));
    QAction* only = menu.addAction(QStringLiteral("可撤单(&C)"));
    // One of the two is checked (an exclusive group: the checked one stays checked).
    OnCheckItem(all, !CancellableOnly(), this, [this](bool) { ChooseOrderTab(false); });
    OnCheckItem(only, CancellableOnly(), this, [this](bool) { ChooseOrderTab(true); });
    for (QAction* a : {all, only})
        group->addAction(a);
    all->setEnabled(all_->isVisibleTo(ordersPanel_));
    menu.exec(global);
}

void TradeListsArea::XPListView2Resize() {
    if (widthFixPending_ || splitter_->orientation() != Qt::Horizontal || !positionsPanel_->isVisibleTo(this))
        return;
    // After the splitter (or the arrangement) has finished its own sizing, the positions list among
    // them: it takes back what it lacks from the trades list.
    widthFixPending_ = true;
    QMetaObject::invokeMethod(this, [this] { KeepPositionsWidth(); }, Qt::QueuedConnection);
}

void TradeListsArea::KeepPositionsWidth() {
    widthFixPending_ = false;
    if (splitter_->orientation() != Qt::Horizontal || !positionsPanel_->isVisibleTo(this)) return;
    const int p = splitter_->indexOf(positionsPanel_), t = splitter_->indexOf(tradesPanel_);
    QList<int> sizes = splitter_->sizes();
    if (p < 0 || t < 0 || sizes[p] >= kPositionsLeastWidth) return;
    const int need = std::min(kPositionsLeastWidth - sizes[p], sizes[t]);
    sizes[p] += need;
    sizes[t] -= need;
    arranging_ = true;
    splitter_->setSizes(sizes);
    arranging_ = false;
    // The share follows, so the next arrangement keeps the list as wide.
    SplitterMoved();
}

void TradeListsArea::Panel16Resize() {
    if (!positionsBox_ || accountLabels_.size() != 2) return;
    // The name and the id stand right of the middle of the container, at half its width + 20 and + 60, in
    // the buttons' row; never over a button: where the buttons reach further, right of them. A container
    // with no room for both beside the buttons shows neither (the floating panel's title names the account).
    const int w = positionsBox_->width();
    const int left = AccountLabelsLeft();
    int row = 0;
    for (QWidget* b : positionButtons_)
        row = std::max(row, b->geometry().bottom() + 1);
    row = std::max(row, 24);
    QLabel* name = accountLabels_[0];
    QLabel* id = accountLabels_[1];
    for (QLabel* l : accountLabels_)
        l->adjustSize();
    const int nameX = std::max(w / 2 + 20, left);
    const int idX = std::max(nameX + 40, name->text().isEmpty() ? 0 : nameX + name->width() + 6);
    const bool room = idX + id->width() <= w;
    name->move(nameX, (row - name->height()) / 2);
    id->move(idX, (row - id->height()) / 2);
    for (QLabel* l : accountLabels_) {
        l->setVisible(room);
        l->raise();
    }
}

int TradeListsArea::AccountLabelsLeft() const {
    int left = 0;
    for (QWidget* b : positionButtons_)
        if (b->isVisibleTo(positionsBox_)) left = std::max(left, b->geometry().right() + 1 + 6);
    return left;
}

QLabel* TradeListsArea::AccountLabel(int i) const {
    return i >= 0 && i < static_cast<int>(accountLabels_.size()) ? accountLabels_[static_cast<size_t>(i)] : nullptr;
}

bool TradeListsArea::eventFilter(QObject* o, QEvent* e) {
    if (o == trades_ && e->type() == QEvent::Resize) XPListView2Resize();
    // TMFrame::Panel16Resize: the container laid out again (its buttons placed first by its layout).
    if (o == positionsBox_ && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest))
        QMetaObject::invokeMethod(this, [this] { Panel16Resize(); }, Qt::QueuedConnection);
    // A double click on a row of the positions or the orders list (the row under the mouse; the lists are
    // refilled as the books change, so the row is taken where the second click lands).
    if (e->type() == QEvent::MouseButtonDblClick && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton &&
        ((positions_ && o == positions_->viewport()) || (orders_ && o == orders_->viewport()))) {
        const bool positions = o == positions_->viewport();
        QTreeWidget* list = positions ? positions_ : orders_;
        if (QTreeWidgetItem* it = list->itemAt(static_cast<QMouseEvent*>(e)->position().toPoint())) {
            const int index = BookIndex(it);
            auto& f = positions ? OrderEntry().positionDoubleClicked : OrderEntry().orderDoubleClicked;
            if (f) f(index);
        }
        return true;
    }
    // A left click into the stop-loss or take-profit column of a position opens its stops, once the
    // click has selected the row.
    if (e->type() == QEvent::MouseButtonPress && positions_ && o == positions_->viewport() &&
        positions_->topLevelItemCount() > 0) {
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint at = me->position().toPoint();
        const int column = positions_->header()->logicalIndexAt(at.x());
        if (me->button() == Qt::LeftButton && (column == POSITION_COL_STOP || column == POSITION_COL_PROFIT)) {
            if (QTreeWidgetItem* it = positions_->itemAt(at)) {
                const int index = BookIndex(it);
                QTimer::singleShot(0, this, [index] {
                    if (auto& f = OrderEntry().positionStopsClicked) f(index);
                });
            }
        }
    }
    // A click on the orders panel's own surface (the strip's free part included) chooses by its half.
    if (e->type() == QEvent::MouseButtonPress && (o == ordersPanel_ || o->objectName() == "OrdersTabStrip")) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton) {
            const QPoint at = static_cast<QWidget*>(o)->mapTo(ordersPanel_, me->position().toPoint());
            ChooseOrderTab(at.y() >= ordersPanel_->height() / 2);
        }
    }
    return QWidget::eventFilter(o, e);
}

void TradeListsArea::SelectOrderFilterOfPage(int page) {
    page_ = page;
    const int tag = TradeSettings.OrderTag;
    // Page 12 has the tens digit; pages 13 and 14 show the filter of page 13, the units digit.
    const int digit = page == 12 ? tag / 10 % 10 : page == 13 || page == 14 ? tag % 10 : -1;
    if (digit < 0) return;
    QRadioButton* want = digit == 1 ? cancellable_ : all_;
    if (!want->isChecked()) want->setChecked(true);
}

void TradeListsArea::RefillOrders() {
    orders_->clear();
    const EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    const bool only = CancellableOnly();
    for (int i = 0; i < book.GetCount(); ++i) {
        const CXemoOrderField& o = book.GetData()[i];
        if (only && !IsOrderCancellable(o) && o.OrderStatus != OrderStatusCode::OpenTrigger) continue;
        AddRow(orders_, 0, i, OrderRowCells(o));
    }
}

void TradeListsArea::RefillTrades() {
    trades_->clear();
    const EArray<Trade_Lite>& book = GetTradeBooks().TradeBook;
    const int mode = SummingMode();
    auto same = [](const QString& a, const std::string& b) {
        return plat::GbkEqualNoCase(GbkOf(a.toStdString()), GbkOf(b));
    };
    for (int i = 0; i < book.GetCount(); ++i) {
        const Trade_Lite& t = book.GetData()[i];
        std::vector<std::string> cells = TradeRowCells(t);
        bool merged = false;
        if (mode != TRADES_DETAIL) {
            for (int r = trades_->topLevelItemCount() - 1; r >= 0 && !merged; --r) {
                QTreeWidgetItem* it = trades_->topLevelItem(r);
                const bool match =
                    mode == TRADES_BY_ORDER
                        ? same(it->text(TRADE_COL_ORDER_REF), cells[TRADE_COL_ORDER_REF]) &&
                              same(it->text(TRADE_COL_CONTRACT), cells[TRADE_COL_CONTRACT])
                        : same(it->text(TRADE_COL_CONTRACT), cells[TRADE_COL_CONTRACT]) &&
                              same(it->text(TRADE_COL_DIRECTION), cells[TRADE_COL_DIRECTION]) &&
                              same(it->text(TRADE_COL_OFFSET), cells[TRADE_COL_OFFSET]) &&
                              same(it->text(TRADE_COL_HEDGE), cells[TRADE_COL_HEDGE]);
                if (!match) continue;
                const int v = it->text(TRADE_COL_VOLUME).toInt();
                const double p = it->text(TRADE_COL_PRICE).toDouble();
                const int total = v + t.TradeVolume;
                const double price = total ? (v * p + t.TradeVolume * t.TradePrice) / total : t.TradePrice;
                it->setText(TRADE_COL_PRICE, QString::fromStdString(PriceText(price)));
                it->setText(TRADE_COL_VOLUME, QString::number(total));
                it->setText(TRADE_COL_TIME, QString::fromStdString(cells[TRADE_COL_TIME]));
                merged = true;
            }
        }
        if (!merged) AddRow(trades_, 0, i, cells);
    }
}

void TradeListsArea::RefillPositions() {
    positions_->clear();
    if (!PositionsTab()) return;
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const InvestorPosition_Lite& p = Positions.GetData()[i];
        std::vector<std::string> cells = {std::string(p.Contract, strnlen(p.Contract, sizeof(p.Contract))),
                                          DirectionWord(p.Direction), PartWord(p)};
        std::vector<std::string> figures = PositionFigureCells(p, true);
        const bool priced = FindContract(p.Contract) && p.Quantity >= 1 &&
                            (p.Direction == DirectionCode::Long || p.Direction == DirectionCode::Short);
        for (size_t k = 0; k < figures.size(); ++k)
            cells.push_back(k >= 2 && !priced ? std::string() : figures[k]);
        for (std::string& stop : PositionStopCells(p))
            cells.push_back(std::move(stop));
        cells.push_back(HedgeFlagWord(p.HedgeFlag));
        AddRow(positions_, positions_->topLevelItemCount(), i, cells);
    }
}

void TradeListsArea::RefreshAll() {
    unsigned seconds = 0;
    if (!QueryThrottlePasses(&seconds)) {
        char text[600];
        std::snprintf(text, sizeof(text),
                      "为减轻对交易服务器的压力，两次查询之间应间隔 %u "
                      "秒。\r\n\r\n刷新当日委托、当日成交和持仓，查询资金、"
                      "结算单、持仓明细、历史成交、交易统计和出入金等均受此时间间隔限制。\r\n当日委托、当日成"
                      "交和持仓均为"
                      "自动刷新，通常您无需手工刷新，更不必频繁刷新。  ",
                      seconds);
        TradeMessage(text, plat::kTitleInfo, plat::MB_ICONWARNING | plat::MB_TOPMOST);
        TradeView().FocusOrderPanel();
        return;
    }
    TradePanelState& st = TradePanel();
    if (st.refreshing) {
        TradeMessage("前次查询尚未完成，请稍后重试。\r\n\r\n建议：当日委托、当日成交和持仓均为自动刷新，通常"
                     "您无需手工刷新，"
                     "更不必频繁刷新。  ",
                     plat::kTitleInfo, plat::MB_ICONWARNING | plat::MB_TOPMOST);
        TradeView().FocusOrderPanel();
        return;
    }
    st.refreshing = 1;
    // The refresh chain: orders, then trades, then positions (the replies move it on).
    trades_->clear();
    GetTradeBooks().TradeBook.Clear();
    positions_->clear();
    if (auto& f = OrderEntry().freeStopOrders) f();
    Positions.Clear();
    PositionsChanged();
    QueryDayOrders();
}

void TradeListsArea::ShowOrdersMenu(const QPoint& global) {
    QMenu menu; // no parent, as in ShowOrderTabsMenu
    auto add = [&](const char* caption, auto fn) {
        QAction* a = menu.addAction(QString::fromUtf8(caption));
        connect(a, &QAction::triggered, this, fn);
    };
    add("刷新(&R)", [this] { RefreshAll(); });
    menu.addSeparator();
    add("撤单(&Q)", [this] { CancelSelectedOrders(SelectedRows(TradeList::Orders)); });
    add("全部撤单(&A)", [] { CancelAllOrders(); });
    add("改单(&M)", [this] { ModifyOrder(SelectedRows(TradeList::Orders)); });
    menu.addSeparator();
    add("快捷转让(&C)", [this] { QuickOrderAction(QUICK_CLOSE, SelectedRows(TradeList::Orders)); });
    add("快捷反手(&O)", [this] { QuickOrderAction(QUICK_REVERSE, SelectedRows(TradeList::Orders)); });
    add("快捷锁仓(&L)", [this] { QuickOrderAction(QUICK_LOCK, SelectedRows(TradeList::Orders)); });
    menu.exec(global);
}

void TradeListsArea::ShowPositionsMenu(const QPoint& global) {
    QMenu menu; // no parent, as in ShowOrderTabsMenu
    auto add = [&](const char* caption, QuickAction a) {
        QAction* act = menu.addAction(QString::fromUtf8(caption));
        connect(act, &QAction::triggered, this,
                [this, a] { QuickPositionAction(a, SelectedRows(TradeList::Positions), PositionsTab()); });
    };
    QAction* refresh = menu.addAction(QStringLiteral("刷新(&R)"));
    connect(refresh, &QAction::triggered, this, [this] { RefreshAll(); });
    menu.addSeparator();
    add("快捷转让(&C)", QUICK_CLOSE);
    if (PositionsTab()) {
        add("快捷反手(&O)", QUICK_REVERSE);
        add("快捷锁仓(&L)", QUICK_LOCK);
        if (OrderEntry().editPositionStops) {
            menu.addSeparator();
            QAction* stops = menu.addAction(QStringLiteral("止损止盈(&S)"));
            connect(stops, &QAction::triggered, this, [] {
                if (auto& f = OrderEntry().editPositionStops) f();
            });
        }
    }
    menu.exec(global);
}

QWidget* TradeListsArea::PanelOfCode(int code) const {
    switch (code) {
    case 0:
        return positionsPanel_;
    case 1:
        return ordersPanel_;
    case 2:
        return tradesPanel_;
    case 3:
        return conditionsPanel_;
    default:
        return nullptr;
    }
}

void TradeListsArea::SetConditionsPanel(QWidget* w) {
    conditionsPanel_ = w;
    if (!w) return;
    w->setMinimumSize(1, 1);
    splitter_->addWidget(w);
    w->hide();
}

bool TradeListsArea::ConditionsAmongLists() const {
    return conditionsPanel_ && conditionsPanel_->parentWidget() == splitter_ &&
           conditionsPanel_->isVisibleTo(this);
}

void TradeListsArea::ArrangeForPage(int page) {
    page_ = page;
    if (page == 12) {
        // The trading page shows the two lists the parameters name (LayOut1 first), the others hidden.
        QWidget* first = PanelOfCode(TradeSettings.LayOut1);
        QWidget* second = PanelOfCode(TradeSettings.LayOut2);
        if (second == first) second = nullptr;
        int at = 0;
        for (QWidget* w : {first, second})
            if (w) splitter_->insertWidget(at++, w);
        for (QWidget* w : {positionsPanel_, ordersPanel_, tradesPanel_, conditionsPanel_})
            if (w && w->parentWidget() == splitter_) w->setVisible(w == first || w == second);
    } else {
        positionsPanel_->setVisible(page == 15);
        ordersPanel_->setVisible(page == 13);
        tradesPanel_->setVisible(page == 14);
        if (conditionsPanel_) conditionsPanel_->setVisible(page == 22);
    }
    SelectOrderFilterOfPage(page);
}

QList<int> TradeListsArea::TwoListSizes(bool side, int total, int first, int second, int share) {
    QList<int> sizes;
    if (side) {
        // The first list at the left: the rest after the right list's share; the positions list never
        // below 460 pixels.
        int left = total - static_cast<int>(share * 0.000001 * total) - 3;
        if (first == 0 && left <= 460) left = 460;
        if (first != 0 && left == 0) left = 326;
        int right = total - left - 2;
        if (second == 0 && right < 460) right = 460;
        sizes << left << right;
    } else {
        // The second list at the bottom takes what the first one's share leaves.
        int bottom = total - static_cast<int>(share * 0.000001 * total) - 3;
        if (bottom == 0) bottom = 86;
        sizes << std::max(0, total - bottom - 3) << bottom;
    }
    return sizes;
}

void TradeListsArea::ArrangeTwoLists() {
    const bool side = TradeSettings.Left != 0;
    splitter_->setOrientation(side ? Qt::Horizontal : Qt::Vertical);
    if (page_ != 12) return;
    const int first = TradeSettings.LayOut1, second = TradeSettings.LayOut2;
    // A code outside the four lists leaves the area as it is.
    if ((side && (first < 0 || first > 3)) || (!side && (second < 0 || second > 3))) return;
    // The splitter between the two lists: 3 pixels stacked, 2 side by side.
    splitter_->setHandleWidth(side ? 2 : 3);
    const int total = side ? splitter_->width() : splitter_->height();
    QList<int> two =
        TwoListSizes(side, total, first, second, side ? TradeSettings.PPercentWidth : TradeSettings.PPercent);
    // The second list fills what the first leaves: a least width of its own cannot push the first away.
    two[1] = std::max(0, std::min(two[1], total - two[0] - splitter_->handleWidth()));
    QList<int> sizes;
    int shown = 0;
    for (int i = 0; i < splitter_->count(); ++i)
        sizes << (splitter_->widget(i)->isVisibleTo(this) && shown < 2 ? two[shown++] : 0);
    if (shown == 1) sizes[splitter_->indexOf(PanelOfCode(first))] = total;
    arranging_ = true;
    splitter_->setSizes(sizes);
    arranging_ = false;
}

void TradeListsArea::SplitterMoved() {
    if (arranging_ || page_ != 12) return;
    // The share is kept as the arrangement reads it: stacked, the top list's part of the height; side by
    // side, what the left list leaves of the width. So the next arrangement puts the splitter back where
    // the user left it.
    QWidget* first = nullptr;
    for (int i = 0; i < splitter_->count() && !first; ++i)
        if (splitter_->widget(i)->isVisibleTo(this) && splitter_->sizes().value(i) > 0) first = splitter_->widget(i);
    if (!first) return;
    const bool side = TradeSettings.Left != 0;
    const int total = std::max(1, side ? splitter_->width() : splitter_->height());
    const int size = side ? first->width() : first->height();
    const int share = ShareOfFirstList(side, total, size);
    (side ? TradeSettings.PPercentWidth : TradeSettings.PPercent) = share;
}

int TradeListsArea::ShareOfFirstList(bool side, int total, int firstSize) {
    if (total <= 0) return 0;
    // The share in millionths whose part of the total, cut to whole pixels, gives back the size.
    const int64_t part = side ? std::max(0, total - firstSize - 3) : std::max(0, firstSize);
    int share = static_cast<int>((part * 1000000 + total - 1) / total);
    // The arrangement multiplies in floating point: the share is fitted to what it computes.
    auto cut = [total](int s) { return static_cast<int64_t>(s * 0.000001 * total); };
    while (cut(share) < part)
        ++share;
    while (share > 0 && cut(share - 1) >= part)
        --share;
    return share;
}
