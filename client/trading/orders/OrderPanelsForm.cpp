// The order panels' widgets.
#include "trading/orders/OrderPanelsForm.h"
#include "trading/orders/ConditionOrderDialog.h"

#include "trading/connection/TradePanelForm.h"
#include "trading/connection/TradeSettings.h"
#include "trading/orders/ContractTable.h"
#include "trading/orders/OrderPanels.h"
#include "trading/orders/StopOrderDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

QStackedWidget* g_stack = nullptr;
QWidget* g_bar = nullptr;

QString Q(const char* s) {
    return QString::fromUtf8(s);
}

template <class T> T* Put(TradePanelForm* f, TradeCtl c, T* w, const char* name) {
    w->setObjectName(name);
    f->RegisterControl(c, w);
    return w;
}

QComboBox* ContractBox(TradePanelForm* f, TradeCtl c, const char* name) {
    auto* b = Put(f, c, new QComboBox, name);
    b->setEditable(true);
    b->setInsertPolicy(QComboBox::NoInsert);
    b->setMinimumWidth(90);
    return b;
}

QSpinBox* Spin(TradePanelForm* f, TradeCtl c, const char* name) {
    auto* s = Put(f, c, new QSpinBox, name);
    s->setRange(1, 32767);
    s->setVisible(false); // the quantity edit shows the value; the spin keeps its range
    return s;
}

// Number keys, the arrows and Enter on the panels' controls.
class PanelKeys : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        auto* w = qobject_cast<QWidget*>(o);
        const QString name = w ? w->objectName() : QString();
        const int key = k->key();
        // Keypad of the keyboard panel: 1 to 6 order, "." queries.
        if (name.startsWith("XPButton3") || name == "XPButton2" || name == "OwnerDrawPanel1") {
            if (KeyboardPanelMode && key >= Qt::Key_1 && key <= Qt::Key_6) {
                KeyboardOrderKey(key - Qt::Key_0);
                return true;
            }
            if (KeyboardPanelMode && key == Qt::Key_Period) {
                KeyboardQueryClick(true);
                return true;
            }
        }
        const bool priceEdit = name == "XPEdit2" || name == "XPEdit1002";
        if (priceEdit && (key == Qt::Key_Left || key == Qt::Key_Right)) {
            PriceSpin(name == "XPEdit2" ? 1 : 0, key == Qt::Key_Right ? 1 : -1);
            return true;
        }
        if (priceEdit && (key == Qt::Key_Up || key == Qt::Key_Down)) return true;
        if (name == "XPPriceEditF7" && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            PriceSpin(2, key == Qt::Key_Up ? 1 : -1);
            return true;
        }
        if ((name == "XPEdit1" || name == "XPEdit1001") && (key == Qt::Key_Left || key == Qt::Key_Right)) {
            auto* edit = static_cast<QLineEdit*>(w);
            const int q = std::clamp(edit->text().toInt() + (key == Qt::Key_Right ? 1 : -1), 1, 32767);
            edit->setText(QString::number(q));
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            static const std::pair<const char*, const char*> next[] = {
                {"ComboBox1", "XPEdit1"},       {"XPEdit1", "XPEdit2"},
                {"XPEdit2", "XPButton39"},      {"ComboBox1001", "ComboBox1002"},
                {"ComboBox1002", "XPEdit1001"}, {"XPEdit1001", "ComboBox1005"},
                {"ComboBox1005", "XPEdit1002"}, {"XPEdit1002", "XPButton1032"}};
            for (auto& [from, to] : next) {
                if (name != from) continue;
                if (auto* target = w->window()->findChild<QWidget*>(to)) target->setFocus();
                return true;
            }
        }
        return false;
    }
};

PanelKeys* g_keys = nullptr;

void Keys(QWidget* w) {
    w->installEventFilter(g_keys);
}

// The price edit's click opens nothing here; leaving it puts the word back.
class ExitWatch : public QObject {
public:
    ExitWatch(QObject* parent, std::function<void()> fn) : QObject(parent), fn_(std::move(fn)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::FocusOut) fn_();
        return false;
    }

private:
    std::function<void()> fn_;
};

void OnExit(QWidget* w, std::function<void()> fn) {
    w->installEventFilter(new ExitWatch(w, std::move(fn)));
}

// The stop button of the positions (止损止盈), on each order panel.
QPushButton* StopButton() {
    auto* stops = new QPushButton(Q("止损止盈"));
    stops->setObjectName("XPButton31");
    QObject::connect(stops, &QPushButton::clicked, [] { StopButtonClick(); });
    return stops;
}

QWidget* BuildNormal(TradePanelForm* f) {
    auto* p = new QWidget;
    p->setObjectName("Panel1012");
    p->setAutoFillBackground(true);
    p->setStyleSheet("#Panel1012 { background: white; }");
    auto* g = new QGridLayout(p);
    g->setContentsMargins(4, 4, 4, 4);
    g->setVerticalSpacing(3);
    auto* contract = ContractBox(f, TradeCtl::ComboBox1001, "ComboBox1001");
    auto* hedge = Put(f, TradeCtl::ComboBoxHedge2, new QComboBox, "ComboBoxHedge2");
    hedge->addItems({Q("投机"), Q("保值")});
    auto* offset = Put(f, TradeCtl::ComboBox1002, new QComboBox, "ComboBox1002");
    offset->addItems({Q("订立"), Q("转今"), Q("转让")});
    auto* query = Put(f, TradeCtl::XPButton1026, new QPushButton(Q("查可开数量")), "XPButton1026");
    auto* qty = Put(f, TradeCtl::XPEdit1001, new QLineEdit("1"), "XPEdit1001");
    Spin(f, TradeCtl::UpDown1001, "UpDown1001");
    auto* type = Put(f, TradeCtl::ComboBox1005, new QComboBox, "ComboBox1005");
    type->addItems({Q("限价"), Q("市价")});
    auto* price = Put(f, TradeCtl::XPEdit1002, new QLineEdit, "XPEdit1002");
    auto* status = Put(f, TradeCtl::Label1005, new QLabel, "Label1005");
    status->setMinimumWidth(240);
    auto* reset = new QPushButton(Q("复  位"));
    reset->setObjectName("XPButton1002");
    auto* autoSplit = Put(f, TradeCtl::XPCheckBox2, new QCheckBox(Q("自动")), "XPCheckBox2");
    // While the split decides the offsets, the offset box has no say.
    QObject::connect(autoSplit, &QCheckBox::toggled, [offset](bool on) { offset->setEnabled(!on); });
    g->addWidget(new QLabel(Q("合约:")), 0, 0);
    g->addWidget(contract, 0, 1);
    g->addWidget(hedge, 0, 2);
    g->addWidget(new QLabel(Q("开平:")), 1, 0);
    g->addWidget(offset, 1, 1);
    g->addWidget(query, 1, 2);
    g->addWidget(new QLabel(Q("数量:")), 2, 0);
    g->addWidget(qty, 2, 1);
    g->addWidget(reset, 2, 2);
    g->addWidget(autoSplit, 1, 3);
    g->addWidget(new QLabel(Q("价格:")), 3, 0);
    g->addWidget(type, 3, 1);
    g->addWidget(price, 3, 2);
    g->addWidget(status, 4, 0);
    auto* condition = new QPushButton(Q("条件单"));
    condition->setObjectName("XPButton128");
    QObject::connect(condition, &QPushButton::clicked, [] { NewConditionOrderFromPanel(); });
    g->addWidget(condition, 4, 1);
    g->addWidget(StopButton(), 4, 2);
    auto button = [&](TradeCtl c, TradeCtl hint, const char* name, const char* hintName, const char* caption,
                      const char* color) {
        auto* b = Put(f, c, new QPushButton, name);
        b->setMinimumHeight(34);
        // The caption and, beside it, the price the order would get.
        auto* l = new QHBoxLayout(b);
        l->setContentsMargins(6, 2, 6, 2);
        auto* h = Put(f, hint, new QLabel, hintName);
        h->setStyleSheet("color: black; font-size: 12px;");
        auto* t = new QLabel(Q(caption));
        t->setStyleSheet(QString("color: %1; font: bold 16px;").arg(color));
        h->setAttribute(Qt::WA_TransparentForMouseEvents);
        t->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->addStretch(1);
        l->addWidget(t);
        l->addWidget(h);
        l->addStretch(1);
        return b;
    };
    auto* buy = button(TradeCtl::XPButton1032, TradeCtl::Hint1032, "XPButton1032", "Hint1032", "买入", "red");
    auto* sell =
        button(TradeCtl::XPButton1033, TradeCtl::Hint1033, "XPButton1033", "Hint1033", "卖出", "green");
    g->addWidget(buy, 5, 0, 1, 2);
    g->addWidget(sell, 5, 2);
    g->setRowStretch(6, 1);
    QObject::connect(buy, &QPushButton::clicked, [] { NormalOrderButton(true); });
    QObject::connect(sell, &QPushButton::clicked, [] { NormalOrderButton(false); });
    QObject::connect(reset, &QPushButton::clicked, [] { NormalReset(); });
    QObject::connect(query, &QPushButton::clicked, [] { QueryOpenableVolume(true, '0'); });
    QObject::connect(contract->lineEdit(), &QLineEdit::textEdited, [] { ContractChanged(0); });
    QObject::connect(contract, qOverload<int>(&QComboBox::activated), [] { ContractExit(0, true); });
    OnExit(contract, [] { ContractExit(0, true); });
    QObject::connect(offset, qOverload<int>(&QComboBox::activated), [] {
        ApplyOffsetChoice();
        SetDefaultOrderVolume(1);
    });
    QObject::connect(hedge, qOverload<int>(&QComboBox::activated), [] { ComboBoxHedge2Change(); });
    QObject::connect(type, qOverload<int>(&QComboBox::activated), [price](int i) {
        price->setEnabled(i == 0);
        UpdateOrderPanelQuote(OrderPanelStock, nullptr);
    });
    QObject::connect(price, &QLineEdit::textEdited, [] {
        UpdateNormalHintsFromText();
        SyncQuickDealBar(false, false, true);
    });
    QObject::connect(qty, &QLineEdit::textEdited, [] { SyncQuickDealBar(false, true, false); });
    OnExit(price, [] { PriceEditExit(0); });
    for (QWidget* w : std::initializer_list<QWidget*>{contract, offset, qty, type, price, buy, sell})
        Keys(w);
    return p;
}

QWidget* BuildKeyboard(TradePanelForm* f) {
    auto* p = new QWidget;
    p->setObjectName("Panel12");
    p->setAutoFillBackground(true);
    p->setStyleSheet("#Panel12 { background: white; }");
    auto* outer = new QHBoxLayout(p);
    outer->setContentsMargins(4, 4, 4, 4);
    auto* g = new QGridLayout;
    g->setContentsMargins(0, 0, 0, 0);
    g->setVerticalSpacing(3);
    outer->addLayout(g, 1);
    auto* funds = Put(f, TradeCtl::XPEdit6, new QLineEdit, "XPEdit6");
    funds->setReadOnly(true);
    auto* hedge = Put(f, TradeCtl::ComboBoxHedge, new QComboBox, "ComboBoxHedge");
    hedge->addItems({Q("投机"), Q("保值")});
    auto* contract = ContractBox(f, TradeCtl::ComboBox1, "ComboBox1");
    auto* openable = Put(f, TradeCtl::Label9, new QLabel(Q("可 开: ")), "Label9");
    auto* qty = Put(f, TradeCtl::XPEdit1, new QLineEdit("1"), "XPEdit1");
    Spin(f, TradeCtl::UpDown1, "UpDown1");
    auto* type = Put(f, TradeCtl::ComboBox5, new QComboBox, "ComboBox5");
    type->addItems({Q("1.限价"), Q("3.市价")});
    auto* price = Put(f, TradeCtl::XPEdit2, new QLineEdit, "XPEdit2");
    auto* bid = Put(f, TradeCtl::Label20, new QLabel, "Label20");
    auto* ask = Put(f, TradeCtl::Label36, new QLabel, "Label36");
    bid->setStyleSheet("color: red;");
    ask->setStyleSheet("color: green;");
    g->addWidget(new QLabel(Q("资 金:")), 0, 0);
    g->addWidget(funds, 0, 1);
    g->addWidget(hedge, 0, 2);
    g->addWidget(new QLabel(Q("合 约:")), 1, 0);
    g->addWidget(contract, 1, 1);
    g->addWidget(openable, 1, 2);
    g->addWidget(new QLabel(Q("数 量:")), 2, 0);
    g->addWidget(qty, 2, 1);
    g->addWidget(type, 2, 2);
    g->addWidget(new QLabel(Q("价 格:")), 3, 0);
    g->addWidget(price, 3, 1);
    auto* prices = new QHBoxLayout;
    prices->addWidget(new QLabel(Q("买 价:")));
    prices->addWidget(bid);
    prices->addWidget(new QLabel(Q("卖 价:")));
    prices->addWidget(ask);
    g->addLayout(prices, 4, 0, 1, 3);
    g->addWidget(StopButton(), 5, 0, 1, 3);
    auto* pad = Put(f, TradeCtl::OwnerDrawPanel1, new QWidget, "OwnerDrawPanel1");
    pad->setFocusPolicy(Qt::StrongFocus);
    auto* pg = new QGridLayout(pad);
    pg->setContentsMargins(2, 2, 2, 2);
    struct Key {
        TradeCtl c;
        const char* name;
        const char* caption;
        int key, row, col;
    };
    const Key keys[] = {{TradeCtl::XPButton33, "XPButton33", "4 卖订立", 4, 0, 0},
                        {TradeCtl::XPButton34, "XPButton34", "5 买转今", 5, 0, 1},
                        {TradeCtl::XPButton37, "XPButton37", "6 买转让", 6, 0, 2},
                        {TradeCtl::XPButton32, "XPButton32", "1 买订立", 1, 1, 0},
                        {TradeCtl::XPButton2, "XPButton2", "2 卖转今", 2, 1, 1},
                        {TradeCtl::XPButton35, "XPButton35", "3 卖转让", 3, 1, 2}};
    for (const Key& k : keys) {
        auto* b = Put(f, k.c, new QPushButton(Q(k.caption)), k.name);
        pg->addWidget(b, k.row, k.col);
        const int key = k.key;
        QObject::connect(b, &QPushButton::clicked, [key] { KeyboardOrderKey(key); });
        Keys(b);
    }
    auto* cancelAll = new QPushButton(Q("0 全部撤单"));
    cancelAll->setObjectName("XPButton38");
    auto* queryBtn = Put(f, TradeCtl::XPButton39, new QPushButton(Q(". 查可开")), "XPButton39");
    auto* condition = new QPushButton(Q("8 条件单"));
    condition->setObjectName("XPButton58");
    QObject::connect(condition, &QPushButton::clicked, [] { NewConditionOrderFromPanel(); });
    cancelAll->setEnabled(false);
    pg->addWidget(cancelAll, 2, 0);
    pg->addWidget(queryBtn, 2, 1);
    pg->addWidget(condition, 2, 2);
    Keys(pad);
    Keys(queryBtn);
    pad->setMinimumWidth(230);
    outer->addWidget(pad);
    g->setRowStretch(6, 1);
    QObject::connect(queryBtn, &QPushButton::clicked, [] { KeyboardQueryClick(true); });
    QObject::connect(contract->lineEdit(), &QLineEdit::textEdited, [] { ContractChanged(1); });
    QObject::connect(contract, qOverload<int>(&QComboBox::activated), [] { ContractExit(1, true); });
    OnExit(contract, [] { ContractExit(1, true); });
    QObject::connect(hedge, qOverload<int>(&QComboBox::activated), [](int i) {
        TradeView().Select(TradeCtl::ComboBoxHedge2, i);
        ComboBoxHedge2Change();
    });
    QObject::connect(type, qOverload<int>(&QComboBox::activated), [price](int i) {
        price->setEnabled(i == 0);
        UpdateOrderPanelQuote(STKPTR(), nullptr);
    });
    QObject::connect(price, &QLineEdit::textEdited, [] {
        SyncQuickDealBar(false, false, true);
        UpdateOrderPanelQuote(OrderPanelStock, nullptr);
    });
    QObject::connect(qty, &QLineEdit::textEdited, [] { SyncQuickDealBar(false, true, false); });
    OnExit(price, [] { PriceEditExit(1); });
    for (QWidget* w : std::initializer_list<QWidget*>{contract, qty, type, price})
        Keys(w);
    return p;
}

QWidget* BuildQuick(TradePanelForm* f) {
    auto* p = new QWidget;
    p->setObjectName("PanelF22");
    p->setAutoFillBackground(true);
    p->setStyleSheet("#PanelF22 { background: white; }");
    auto* l = new QHBoxLayout(p);
    l->setContentsMargins(4, 4, 4, 4);
    auto* contract = ContractBox(f, TradeCtl::XPComboBoxF1, "XPComboBoxF1");
    auto* dir = Put(f, TradeCtl::XPComboBoxF9, new QComboBox, "XPComboBoxF9");
    dir->addItems({Q("1.买入"), Q("3.卖出")});
    auto* oc = Put(f, TradeCtl::XPComboBoxF10, new QComboBox, "XPComboBoxF10");
    oc->addItems({Q("1.订立"), Q("2.转今"), Q("3.转让")});
    auto* price = Put(f, TradeCtl::XPPriceEditF7, new QLineEdit, "XPPriceEditF7");
    price->setMaximumWidth(80);
    auto* qty = Put(f, TradeCtl::XPEditF19, new QLineEdit("1"), "XPEditF19");
    qty->setMaximumWidth(50);
    Spin(f, TradeCtl::XPUpDownF13, "XPUpDownF13");
    auto* send = Put(f, TradeCtl::XPButtonF53, new QPushButton(Q("下单")), "XPButtonF53");
    auto* funds = Put(f, TradeCtl::LabelF65, new QLabel, "LabelF65");
    auto* openable = Put(f, TradeCtl::LabelF66, new QLabel, "LabelF66");
    auto* query = Put(f, TradeCtl::XPButtonF54, new QPushButton(Q("查询")), "XPButtonF54");
    l->addWidget(new QLabel(Q("商品:")));
    l->addWidget(contract);
    l->addWidget(dir);
    l->addWidget(oc);
    l->addWidget(new QLabel(Q("价格:")));
    l->addWidget(price);
    l->addWidget(new QLabel(Q("数量:")));
    l->addWidget(qty);
    l->addWidget(send);
    l->addSpacing(12);
    l->addWidget(new QLabel(Q("可用资金:")));
    l->addWidget(funds);
    l->addWidget(new QLabel(Q("可    开:")));
    l->addWidget(openable);
    l->addWidget(query);
    l->addStretch(1);
    QObject::connect(send, &QPushButton::clicked, [] { QuickOrderClick(); });
    QObject::connect(query, &QPushButton::clicked, [] { QuickQueryClick(true); });
    QObject::connect(contract->lineEdit(), &QLineEdit::textEdited, [] { ContractChanged(2); });
    QObject::connect(contract, qOverload<int>(&QComboBox::activated), [] { ContractExit(2, true); });
    OnExit(contract, [] { ContractExit(2, true); });
    QObject::connect(dir, qOverload<int>(&QComboBox::activated),
                     [] { UpdateOrderPanelQuote(OrderPanelStock, nullptr); });
    Keys(price);
    return p;
}

QWidget* BuildBar(TradePanelForm* f) {
    auto* b = new QWidget;
    b->setObjectName("PanelQuickDeal");
    auto* l = new QHBoxLayout(b);
    l->setContentsMargins(4, 1, 4, 1);
    auto* contract = Put(f, TradeCtl::XPComboBox8, new QComboBox, "XPComboBox8");
    contract->setEditable(true);
    contract->setInsertPolicy(QComboBox::NoInsert);
    contract->setFixedWidth(80);
    auto* qty = Put(f, TradeCtl::XPEdit12, new QLineEdit("1"), "XPEdit12");
    qty->setFixedWidth(40);
    Spin(f, TradeCtl::XPUpDown1, "XPUpDown1");
    auto* price = Put(f, TradeCtl::XPPriceEdit2, new QLineEdit, "XPPriceEdit2");
    price->setFixedWidth(64);
    l->addWidget(contract);
    l->addWidget(new QLabel(Q("数量:")));
    l->addWidget(qty);
    l->addWidget(new QLabel(Q("价格:")));
    l->addWidget(price);
    static const char* captions[] = {"买订立", "卖订立", "买转今", "卖转今", "买转让", "卖转让"};
    static const char* names[] = {"XPButton42", "XPButton43", "XPButton44",
                                  "XPButton45", "XPButton46", "XPButton47"};
    for (int n : {0, 3, 5, 1, 2, 4}) {
        auto* btn = new QPushButton(Q(captions[n]));
        btn->setObjectName(names[n]);
        btn->setFixedWidth(65);
        btn->setStyleSheet(n % 2 == 0 ? "color: red; font-weight: bold;"
                                      : "color: green; font-weight: bold;");
        QObject::connect(btn, &QPushButton::clicked, [n] { BarOrderButton(n); });
        l->addWidget(btn);
    }
    l->addStretch(1);
    QObject::connect(contract->lineEdit(), &QLineEdit::textEdited,
                     [] { SyncOrderPanelFromQuickDealBar(true, false, false); });
    OnExit(contract, [] { BarContractExit(); });
    QObject::connect(qty, &QLineEdit::textEdited, [] { SyncOrderPanelFromQuickDealBar(false, true, false); });
    QObject::connect(price, &QLineEdit::textEdited,
                     [] { SyncOrderPanelFromQuickDealBar(false, false, true); });
    OnExit(price, [] { BarPriceExit(); });
    return b;
}

} // namespace

void BuildOrderPanels(TradePanelForm* f) {
    if (!g_keys) g_keys = new PanelKeys(f);
    g_stack = new QStackedWidget;
    g_stack->setObjectName("OrderPanels");
    QObject::connect(f, &QObject::destroyed, [] {
        g_stack = nullptr;
        g_bar = nullptr;
        g_keys = nullptr;
    });
    g_stack->addWidget(BuildNormal(f));
    g_stack->addWidget(BuildKeyboard(f));
    f->OrderPlace()->layout()->addWidget(g_stack);

    auto* quick = BuildQuick(f);
    f->BarPlace()->layout()->addWidget(quick);
    g_bar = BuildBar(f);
    f->BarPlace()->layout()->addWidget(g_bar);
    LayOutOrderPanels(f);
}

void LayOutOrderPanels(TradePanelForm* f) {
    if (!g_stack) return;
    const bool quick = OrderUiMode == 2;
    g_stack->setVisible(!quick);
    g_stack->setCurrentIndex(OrderUiMode == 1 ? 1 : 0);
    g_stack->setFixedWidth(OrderUiMode == 1 ? 480 : 300);
    if (QWidget* q = f->findChild<QWidget*>("PanelF22")) q->setVisible(quick);
    if (g_bar) g_bar->setVisible(!quick && f->Floating() && TradeSettings.QuickDeal);
}
