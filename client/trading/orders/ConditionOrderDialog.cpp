// The condition-order dialog and its openers.
#include "trading/orders/ConditionOrderDialog.h"

#include "controls/DigitsOnly.h"
#include "controls/Xpedit.h"
#include "controls/Xppriceedit.h"
#include "foundation/Configure.h"
#include "foundation/TypedNumber.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradePanelForm.h"
#include "trading/connection/TradeRights.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TradeText.h"
#include "trading/connection/TraderApi.h"
#include "trading/orders/ConditionOrderPages.h"
#include "trading/orders/ContractTable.h"
#include "trading/orders/ManualOrder.h"
#include "trading/orders/OptionDlg.h"
#include "trading/orders/OrderPanels.h"
#include "trading/orders/OrderPrices.h"

#include "views/FrameServices.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <strings.h>

namespace {

// Shows a list floating over the dialog under the field it belongs to, left edges together, moved left or
// above the field as far as it takes for all of it to lie inside the dialog (a part outside would be cut
// off, out of the mouse's reach).
void ShowUnder(QWidget* floating, const QWidget* field) {
    // All positions are in the coordinates of the floating widget's parent, which therefore has to
    // be an ancestor of the field.
    QWidget* dialog = floating->parentWidget();
    const QPoint below = field->mapTo(dialog, QPoint(0, field->height()));
    // The outer max wins over the min, so a list wider than the dialog keeps its left edge
    // visible.
    int x = std::max(0, std::min(below.x(), dialog->width() - floating->width()));
    int y = below.y();
    if (y + floating->height() > dialog->height())
        y = field->mapTo(dialog, QPoint(0, 0)).y() - floating->height();
    y = std::max(0, std::min(y, dialog->height() - floating->height()));
    floating->move(x, y);
    floating->raise();
    floating->show();
}

// The contract box works in two stages: its drop-down lists the product groups first (Tag 1); picking one
// lists that group's contracts and opens the list again (Tag 2); typing or picking a contract ends it
// (Tag 0).
class GroupContractBox : public QComboBox {
public:
    // Typing a contract must not add a row to the list, hence NoInsert. The activated signal comes
    // from the user's choice and not from setCurrentIndex, so refilling the list does not run
    // Picked.
    explicit GroupContractBox(QWidget* parent) : QComboBox(parent) {
        setEditable(true);
        setInsertPolicy(QComboBox::NoInsert);
        setMaxVisibleItems(36);
        connect(this, qOverload<int>(&QComboBox::activated), this, [this](int i) { Picked(i); });
    }
    void showPopup() override {
        // In stage 2 the list already holds the contracts of the picked group and is shown as it
        // is. In the other stages the groups are filled in anew, one row for each entry of
        // ContractNames, so that a row number is also a group index.
        if (tag_ != 2) {
            // Refilling changes the edit text several times; without the block ContractChanged
            // would drop the dialog's contract on the way.
            const QSignalBlocker block(this);
            const QString text = currentText();
            clear();
            for (int i = 0; i < ContractNames.GetCount(); ++i) {
                const ContractNameList& group = ContractNames.GetData()[i];
                addItem(QString::fromStdString(Utf8OfField(group.Name)));
            }
            setCurrentIndex(-1);
            // Clearing the list empties the edit line too, so the text the user had there is put
            // back.
            setEditText(text);
            tag_ = 1;
        }
        QComboBox::showPopup();
    }
    int Tag() const { return tag_; }
    void EndStages() { tag_ = 0; }

private:
    void Picked(int i) {
        // In stage 2 the row is a contract, and the change of the text has already taken it
        // through ContractChanged.
        if (tag_ != 1) return;
        if (i < 0 || i >= ContractNames.GetCount()) {
            tag_ = 0;
            return;
        }
        const ContractNameList& group = ContractNames.GetData()[i];
        {
            const QSignalBlocker block(this);
            clear();
            // First and Last are both inside the group. The test against count keeps a range that
            // reaches past the table from reading beyond its entries, and strnlen does the same
            // for a name that fills its 32 bytes.
            for (int k = group.First; k <= group.Last && k < ContractTable.count; ++k)
                addItem(QString::fromLatin1(ContractTable.entries[k].Contract,
                                            static_cast<int>(strnlen(ContractTable.entries[k].Contract, 32))));
            setCurrentIndex(-1);
            setEditText(QString());
        }
        tag_ = 2;
        // Opened from the event loop, after the list just used has finished closing. With the box
        // as context the call is dropped if the box is destroyed first.
        QTimer::singleShot(0, this, [this] { showPopup(); });
    }
    int tag_ = 0;
};

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}
QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}
std::string S(const QString& s) {
    return s.toStdString();
}

// Holds the dialog that Run is executing and null otherwise. It is handed out by reference so that
// Run can set and clear it.
TSetConditionOrderDlg*& Open() {
    static TSetConditionOrderDlg* d = nullptr;
    return d;
}

// Two decimals are assumed when there is no contract, no valid security or no information on it.
int Decimals(const CContractInfo* c) {
    const STKINFO* info = c && c->Security.IsValid() ? c->Security.GetInfo() : nullptr;
    return info ? info->decimals : 2;
}

// The small addition makes a value stored just under a half round up: 1.005 with two decimals
// would print as 1.00 and gives 1.01 this way.
QString PriceField(double v, int n) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.*f", n, v + 0.00001);
    return QString::fromLatin1(buf);
}

// A price field with the up and down arrows of the price step.
QLineEdit* PriceEdit(QWidget* parent, QGridLayout* g, int row, int col, const char* name, const char* updown,
                     std::function<void(QLineEdit*, int)> step) {
    // The field and its arrows share one box, so disabling the field's parent, as TriggerClicked
    // does, switches off all three together.
    auto* box = new QWidget(parent);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    auto* e = new controls::TXPPriceEdit(box);
    e->setObjectName(name);
    h->addWidget(e, 1);
    auto* arrows = new QWidget(box);
    arrows->setObjectName(updown);
    auto* v = new QVBoxLayout(arrows);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* up = new QToolButton(arrows);
    up->setObjectName(QString(updown) + "Up");
    up->setArrowType(Qt::UpArrow);
    up->setFixedSize(16, 11);
    auto* down = new QToolButton(arrows);
    down->setObjectName(QString(updown) + "Down");
    down->setArrowType(Qt::DownArrow);
    down->setFixedSize(16, 11);
    v->addWidget(up);
    v->addWidget(down);
    h->addWidget(arrows);
    // The handlers keep their own copy of step, since they run long after this function has
    // returned.
    QObject::connect(up, &QToolButton::clicked, [e, step] { step(e, 1); });
    QObject::connect(down, &QToolButton::clicked, [e, step] { step(e, -1); });
    g->addWidget(box, row, col);
    return e;
}

// A count with its up-down (the tick count, the quantity, the seconds): digits only, as many as typed up
// to the box's length; OK reads it limited to the range (the record builder's rule), and the arrows step
// it within the range.
TOptionNumber* CountField(QWidget* parent, const char* edit, const char* updown, int top, int value) {
    // The range starts at 1 for every count; top must agree with the limits in
    // BuildConditionRecord, or the arrows could reach a value that OK changes.
    auto* n = new TOptionNumber(edit, updown, 1, top, value);
    n->setParent(parent);
    // A pasted text is taken only when it is digits.
    controls::DigitsOnly(n->Edit(), 9);
    n->setObjectName(QString::fromLatin1(updown) + "Box");
    return n;
}

} // namespace

// Null while no condition dialog is running. The pointer is good only during that run, because the
// openers keep the dialog on their stack.
TSetConditionOrderDlg* OpenConditionDialog() {
    return Open();
}

// The order of the calls matters. BuildPopups needs the price and quantity fields of
// BuildOrderSection, and SetMode needs the button made by BuildButtons and the panels of both
// modes. The wheel filter goes in last, so that it reaches every child created before.
TSetConditionOrderDlg::TSetConditionOrderDlg(QWidget* owner) : QDialog(owner) {
    setObjectName("TSetConditionOrderDlg");
    setWindowTitle(Q("条件单设置"));
    setStyleSheet("QDialog#TSetConditionOrderDlg { background: white; }");
    setFixedWidth(453);
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(6);
    BuildContractRow(outer);
    QWidget* cond = BuildConditionSection(outer);
    BuildSides(outer);
    BuildOrderSection(outer);
    BuildPopups(cond);
    BuildButtons(outer);
    connect(contractBox_, &QComboBox::currentTextChanged, this, [this] { ContractChanged(); });
    triggers_[0]->setChecked(true);
    // Checking a button from code does not emit clicked, so the fields are enabled and disabled by
    // a direct call.
    TriggerClicked();
    // The box starts unticked, so no change would ever announce that state. Emitting the signal by
    // hand disables the seconds and the reorder box from the start.
    cancel_->toggled(false);
    SetMode(false);
    // The wheel anywhere over the dialog steps the price field that has the focus (FormMouseWheel).
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

// The contract (advanced) or the summary (simple).
void TSetConditionOrderDlg::BuildContractRow(QVBoxLayout* outer) {
    // The label with its box and the summary share one row; SetMode shows either the first two or
    // the last.
    auto* top = new QHBoxLayout;
    contractLabel_ = new QLabel(Q("商品:"), this);
    contractLabel_->setObjectName("Label4");
    contractBox_ = new GroupContractBox(this);
    contractBox_->setObjectName("XPComboBox4");
    contractBox_->setStyleSheet("font-weight: bold;");
    summary_ = new QLabel(this);
    summary_->setObjectName("Label2");
    summary_->setStyleSheet("font-weight: bold;");
    top->addWidget(contractLabel_);
    top->addWidget(contractBox_, 1);
    top->addWidget(summary_, 1);
    outer->addLayout(top);
}

// The condition: a price crossing a level, the exchange's open, a time of day or by hand; the section.
QWidget* TSetConditionOrderDlg::BuildConditionSection(QVBoxLayout* outer) {
    auto* cond = new QWidget(this);
    cond->setObjectName("Panel4");
    auto* cg = new QGridLayout(cond);
    cg->setContentsMargins(0, 0, 0, 0);
    cg->addWidget(new QLabel(Q("条件:")), 0, 0);
    // The ids 0 to 3 are the trigger numbers that ConditionDialogInput and BuildConditionRecord
    // use, so the buttons cannot change places without both of them.
    auto* triggers = new QButtonGroup(this);
    const char* names[4] = {"XPRadioButton6", "XPRadioButton7", "XPRadioButton8", "XPRadioButton9"};
    const char* captions[4] = {"", "交易所开盘时", "时间到达", "预埋，手动发出"};
    for (int i = 0; i < 4; ++i) {
        triggers_[i] = new QRadioButton(Q(captions[i]), cond);
        triggers_[i]->setObjectName(names[i]);
        triggers->addButton(triggers_[i], i);
        connect(triggers_[i], &QRadioButton::clicked, this, [this] { TriggerClicked(); });
    }
    auto* priceRow = new QHBoxLayout;
    priceRow->addWidget(triggers_[0]);
    // The row numbers go into the record as the price source; a new order of the words would
    // change the meaning of stored orders.
    source_ = new QComboBox(cond);
    source_->setObjectName("XPComboBox1");
    source_->addItems({Q("最新价"), Q("买一价"), Q("卖一价")});
    priceRow->addWidget(source_);
    priceRow->addWidget(new QLabel(Q("连续")));
    ticks_ = CountField(cond, "XPEdit2", "XPUpDown2", 6, 2);
    priceRow->addWidget(ticks_);
    priceRow->addWidget(new QLabel(Q("笔")));
    compare_ = new QComboBox(cond);
    compare_->setObjectName("XPComboBox2");
    // Row 1 must remain "<=": BuildConditionRecord tests for it, and SetOrder selects the row by
    // the stored trigger value.
    compare_->addItems({">=", "<="});
    priceRow->addWidget(compare_);
    auto* tp = new QGridLayout;
    tp->setContentsMargins(0, 0, 0, 0);
    triggerPrice_ = PriceEdit(cond, tp, 0, 0, "XPPriceEdit2", "XPUpDownP2",
                              [this](QLineEdit* e, int d) { Step(e, d, false); });
    priceRow->addLayout(tp, 1);
    cg->addLayout(priceRow, 0, 1);
    cg->addWidget(triggers_[1], 1, 1);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(triggers_[2]);
    time_ = new QDateTimeEdit(cond);
    time_->setObjectName("DateTimePicker1");
    time_->setDisplayFormat("HH:mm:ss");
    time_->setTime(QTime(14, 55, 0));
    timeRow->addWidget(time_);
    auto* localNote = new QLabel(Q("时（本机时间）"));
    localNote->setObjectName("Label5");
    timeRow->addWidget(localNote);
    timeRow->addStretch(1);
    cg->addLayout(timeRow, 2, 1);
    cg->addWidget(triggers_[3], 3, 1);
    outer->addWidget(cond);
    // The triggers offered: Trading.ini, the user's value before the installation's.
    ConfigureMgr& cfg = *ConfigureMgr::Instance();
    // A missing setting counts as 1, so both triggers are offered unless one is switched off. The
    // time field and its note go with their button, and SetMode reads this visibility to find the
    // height.
    const bool atOpen = cfg.GetInt(CFG_TRADING, "Option", "AllowConOrdAtOpen", 1) != 0;
    const bool atTime = cfg.GetInt(CFG_TRADING, "Option", "AllowConOrdTime", 1) != 0;
    triggers_[1]->setVisible(atOpen);
    triggers_[2]->setVisible(atTime);
    time_->setVisible(atTime);
    localNote->setVisible(atTime);
    return cond;
}

// Direction and offset.
void TSetConditionOrderDlg::BuildSides(QVBoxLayout* outer) {
    auto* sides = new QGridLayout;
    sides->addWidget(new QLabel(Q("买卖:")), 0, 0);
    buy_ = new QRadioButton(Q("买入"), this);
    buy_->setObjectName("XPRadioButton1");
    buy_->setStyleSheet("color: red; font-weight: bold;");
    sell_ = new QRadioButton(Q("卖出"), this);
    sell_->setObjectName("XPRadioButton2");
    sell_->setStyleSheet("color: green; font-weight: bold;");
    // Direction and offset buttons have the same parent. Without a group for each, Qt would treat
    // them as one exclusive set, and choosing an offset would uncheck the direction.
    auto* dirGroup = new QButtonGroup(this);
    dirGroup->addButton(buy_);
    dirGroup->addButton(sell_);
    buy_->setChecked(true);
    auto* dirRow = new QHBoxLayout;
    dirRow->addWidget(buy_);
    dirRow->addWidget(sell_);
    dirRow->addStretch(1);
    sides->addLayout(dirRow, 0, 1);
    sides->addWidget(new QLabel(Q("订转")), 1, 0);
    auto* offRow = new QHBoxLayout;
    // The shown offset buttons stand 60 pixels apart from the row's left edge.
    offRow->setSpacing(0);
    // The ids match offsetChoice in ConditionDialogInput, which ConditionOffsetOfChoice turns into
    // the stored code.
    auto* offGroup = new QButtonGroup(this);
    const char* offNames[4] = {"XPRadioButton3", "XPRadioButton4", "XPRadioButton5", "XPRadioButton10"};
    const char* offCaptions[4] = {"订立", "转今", "转让", "转今优先"};
    for (int i = 0; i < 4; ++i) {
        offsets_[i] = new QRadioButton(Q(offCaptions[i]), this);
        offsets_[i]->setObjectName(offNames[i]);
        // The three offset words read in grey; 转今优先 keeps the window's text colour.
        offsets_[i]->setStyleSheet(i < 3 ? "font-weight: bold; color: rgb(92, 92, 92);" : "font-weight: bold;");
        offsets_[i]->setFixedWidth(i == 3 ? 90 : 60);
        // Each button stays hidden until its word turns up in the list read below. A word that
        // matches none of them is ignored.
        offsets_[i]->setVisible(false);
        offGroup->addButton(offsets_[i], i);
        offRow->addWidget(offsets_[i]);
        connect(offsets_[i], &QRadioButton::clicked, this, [this] { OffsetClicked(); });
    }
    offRow->addStretch(1);
    // The offered words, in the buttons' own order.
    for (const std::string& w : ConditionOffsetWords()) {
        if (w == "订立") offsets_[0]->setVisible(true);
        if (w == "转今") offsets_[1]->setVisible(true);
        if (w == "转让") offsets_[2]->setVisible(true);
        // The third button serves two words. When the list names both, the caption ends as 转昨,
        // whichever comes first.
        if (w == "转昨") {
            offsets_[2]->setVisible(true);
            offsets_[2]->setText(Q("转昨"));
        }
        if (w == "转今优先") offsets_[3]->setVisible(true);
    }
    offsets_[0]->setChecked(true);
    sides->addLayout(offRow, 1, 1);
    outer->addLayout(sides);
}

// The order (advanced): price, quantity, validity, the automatic cancel and the stops.
void TSetConditionOrderDlg::BuildOrderSection(QVBoxLayout* outer) {
    panel3_ = new QWidget(this);
    panel3_->setObjectName("Panel3");
    auto* og = new QGridLayout(panel3_);
    og->setContentsMargins(0, 0, 0, 0);
    og->addWidget(new QLabel(Q("价格:")), 0, 0);
    price_ = PriceEdit(panel3_, og, 0, 1, "XPPriceEdit1", "XPUpDownP1",
                       [this](QLineEdit* e, int d) { Step(e, d, false); });
    // Every way of changing the price, be it typing, a word, an arrow or the wheel, passes through
    // this signal and so updates the cancel group and the summary.
    connect(price_, &QLineEdit::textChanged, this, [this] { PriceChanged(); });
    og->addWidget(new QLabel(Q("数量:")), 0, 2);
    volume_ = CountField(panel3_, "XPEdit3", "XPUpDown3", 9999, 1);
    og->addWidget(volume_, 0, 3);
    connect(volume_->Edit(), &QLineEdit::textChanged, this, [this] {
        // The picker is created later, in BuildPopups, so it is tested before use.
        if (picker_) picker_->hide();
        UpdateSummary();
    });
    og->addWidget(new QLabel(Q("有效:")), 1, 0);
    validity_ = new QComboBox(panel3_);
    validity_->setObjectName("XPComboBox3");
    // Row 1 must stay 当日: the record takes the trade date for that row and 0 for the other.
    validity_->addItems({Q("永久"), Q("当日")});
    og->addWidget(validity_, 1, 1);
    cancelGroup_ = new QWidget(panel3_);
    auto* cr = new QHBoxLayout(cancelGroup_);
    cr->setContentsMargins(0, 0, 0, 0);
    cancel_ = new QCheckBox(Q("如果"), cancelGroup_);
    cancel_->setObjectName("XPCheckBox8");
    seconds_ = CountField(cancelGroup_, "XPEdit14", "XPUpDown14", 32767, 5);
    auto* secLabel = new QLabel(Q("秒内未成交则撤单"), cancelGroup_);
    secLabel->setObjectName("Label40");
    reorder_ = new QCheckBox(Q("并重新下单"), cancelGroup_);
    reorder_->setObjectName("XPCheckBox3");
    cr->addWidget(cancel_);
    cr->addWidget(seconds_);
    cr->addWidget(secLabel);
    cr->addWidget(reorder_);
    cr->addStretch(1);
    og->addWidget(cancelGroup_, 2, 0, 1, 4);
    // The label is local to this function, so the handler captures its pointer; the dialog owns
    // the widget and keeps it alive.
    connect(cancel_, &QCheckBox::toggled, this, [this, secLabel](bool on) {
        seconds_->setEnabled(on);
        reorder_->setEnabled(on);
        secLabel->setEnabled(on);
    });
    stopGroup_ = new QWidget(panel3_);
    auto* sg = new QGridLayout(stopGroup_);
    sg->setContentsMargins(0, 0, 0, 0);
    // Makes a step handler with its trailing flag fixed. The flag is captured by value, as the
    // parameter is gone when an arrow is clicked. Only the trailing field passes true: it holds a
    // distance, so its first step starts from 0 and not from the market price.
    auto step = [this](bool trailing) {
        return [this, trailing](QLineEdit* e, int d) { Step(e, d, trailing); };
    };
    sg->addWidget(new QLabel(Q("止损:")), 0, 0);
    stop_ = PriceEdit(stopGroup_, sg, 0, 1, "XPPriceEdit3", "XPUpDownP3", step(false));
    sg->addWidget(new QLabel(Q("浮动:")), 0, 2);
    trail_ = PriceEdit(stopGroup_, sg, 0, 3, "XPPriceEdit4", "XPUpDownP4", step(true));
    sg->addWidget(new QLabel(Q("止盈:")), 0, 4);
    profit_ = PriceEdit(stopGroup_, sg, 0, 5, "XPPriceEdit5", "XPUpDownP5", step(false));
    // One widget holds all three stops, which lets OffsetClicked hide them in one go when the
    // order does not open a position.
    og->addWidget(stopGroup_, 3, 0, 1, 4);
    outer->addWidget(panel3_);
}

// The price words and the quantity picker float over the order section.
void TSetConditionOrderDlg::BuildPopups(QWidget* cond) {
    // Children of the dialog outside any layout, so that ShowUnder can place them freely over the
    // other controls.
    words_ = new QListWidget(this);
    words_->setObjectName("XPListBox1");
    // PriceWordClicked translates the row numbers back into words, so this order and its cases
    // belong together.
    words_->addItems({Q("对手价"), Q("挂单价"), Q("涨停价"), Q("跌停价")});
    QFont wordFont = words_->font();
    wordFont.setPixelSize(15);
    words_->setFont(wordFont);
    // The height is worked out for the four rows in this font, because the scroll bar is switched
    // off below.
    words_->setFixedSize(90, 4 * QFontMetrics(wordFont).height() + 8);
    words_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    words_->hide();
    connect(words_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* it) { PriceWordClicked(words_->row(it)); });
    picker_ = new QWidget(this);
    picker_->setObjectName("PanelVolumePicker1");
    picker_->setAutoFillBackground(true);
    picker_->setStyleSheet("QWidget#PanelVolumePicker1 { background: white; border: 1px solid gray; }");
    auto* pg = new QGridLayout(picker_);
    pg->setContentsMargins(2, 2, 2, 2);
    pg->setSpacing(1);
    const int lots[9] = {1, 2, 3, 4, 5, 10, 15, 20, 50};
    for (int i = 0; i < 9; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "XPButtonVolumePicker%02d", i + 1);
        auto* b = new QPushButton(QString::number(lots[i]), picker_);
        b->setObjectName(name);
        // The lots travel with the button as a property, so one handler serves all nine.
        b->setProperty("tag", lots[i]);
        b->setFixedSize(34, 22);
        pg->addWidget(b, i / 3, i % 3);
        connect(b, &QPushButton::clicked, this, [this, b] { PickerClicked(b->property("tag").toInt()); });
    }
    picker_->adjustSize();
    picker_->hide();
    // The constructor installs the same filter on every child once more. Qt keeps a filter once
    // per object, so an event still reaches eventFilter a single time for each widget.
    price_->installEventFilter(this);
    volume_->Edit()->installEventFilter(this);
    // Without tracking, Qt sends move events only while a mouse button is held, and the popups
    // would not close when the mouse merely leaves them.
    setMouseTracking(true);
    for (QWidget* w : std::initializer_list<QWidget*>{panel3_, cond}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

// The note and the buttons.
void TSetConditionOrderDlg::BuildButtons(QVBoxLayout* outer) {
    auto* help = new QLabel(Q("<a href=\"#\">查看帮助</a>"), this);
    help->setObjectName("Label46");
    help->setCursor(Qt::PointingHandCursor);
    connect(help, &QLabel::linkActivated, this, [] { OpenTradeHelp("/helponline5/bsj/help_5-1.html"); });
    outer->addStretch(1);
    outer->addWidget(help, 0, Qt::AlignRight);
    auto* note = new QLabel(
        Q("说明: 条件单保存在本机，需保持程序运行并登录交易；程序关闭或断线时条件单不会触发。"), this);
    note->setObjectName("Label16");
    note->setWordWrap(true);
    outer->addWidget(note);
    auto* buttons = new QHBoxLayout;
    mode_ = new QPushButton(Q("高级"), this);
    mode_->setObjectName("XPButton3");
    auto* ok = new QPushButton(Q("确定"), this);
    ok->setObjectName("XPButton1");
    // Enter in a field presses OK without moving the focus first. PriceExit has then not run, and
    // OK's own checks have to catch a bad price.
    ok->setDefault(true);
    auto* cancel = new QPushButton(Q("取消"), this);
    cancel->setObjectName("XPButton2");
    buttons->addWidget(mode_);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    connect(mode_, &QPushButton::clicked, this, [this] { SetMode(!advanced_); });
    connect(ok, &QPushButton::clicked, this, [this] { XPButton1Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Steps the field with the keyboard focus, wherever the mouse is. False means that none of the
// five price fields has the focus and the wheel keeps its usual effect.
bool TSetConditionOrderDlg::FormMouseWheel(QWheelEvent* event) {
    QWidget* focus = QApplication::focusWidget();
    for (QLineEdit* field : {price_, triggerPrice_, stop_, trail_, profit_}) {
        if (focus != field) continue;
        Step(field, event->angleDelta().y() > 0 ? 1 : -1, field == trail_);
        // An accepted event is not passed on to the parent widgets. They carry the same filter, so
        // otherwise one turn of the wheel could step the field several times.
        event->accept();
        return true;
    }
    return false;
}

// The filter covers the children; this catches the wheel over the bare surface of the dialog.
void TSetConditionOrderDlg::wheelEvent(QWheelEvent* event) {
    if (!FormMouseWheel(event)) QDialog::wheelEvent(event);
}

// Changes only what is visible. Fields hidden in the simple mode keep their values, and Input
// still reads them, so switching the mode does not alter the order that OK stores.
void TSetConditionOrderDlg::SetMode(bool advanced) {
    advanced_ = advanced;
    mode_->setText(advanced ? Q("简化") : Q("高级"));
    summary_->setVisible(!advanced);
    contractLabel_->setVisible(advanced);
    contractBox_->setVisible(advanced);
    panel3_->setVisible(advanced);
    if (!advanced) UpdateSummary();
    // The form's height follows the mode and the triggers the installation offers; what the layout does
    // not need stays free above the help link.
    const int offered = (triggers_[1]->isVisibleTo(this) ? 1 : 0) + (triggers_[2]->isVisibleTo(this) ? 1 : 0);
    setFixedHeight(ConditionDialogHeight(advanced, offered));
}

// Each offered trigger adds 25 pixels: the advanced mode with both needs 423 + 50 = 473, the
// simple mode with none 309. Counts outside 0 to 2 are limited.
int ConditionDialogHeight(bool advanced, int offeredTriggers) {
    const int n = std::clamp(offeredTriggers, 0, 2);
    return (advanced ? 423 : 309) + 25 * n;
}

// Stops belong to opening orders only, and BuildConditionRecord applies the same rule. The texts
// are not cleared, so they are back when 订立 is chosen again.
void TSetConditionOrderDlg::OffsetClicked() {
    stopGroup_->setVisible(offsets_[0]->isChecked());
}

// Has to follow every setChecked on a trigger button, as that emits no clicked. The price controls
// go with the first trigger and the clock with the third.
void TSetConditionOrderDlg::TriggerClicked() {
    const bool price = triggers_[0]->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{source_, ticks_, compare_, triggerPrice_->parentWidget()})
        w->setEnabled(price);
    time_->setEnabled(triggers_[2]->isChecked());
}

// The automatic cancel is offered for 对手价 and 挂单价 only. Its tick is not cleared when the group is
// hidden; BuildConditionRecord ignores it for the other prices.
void TSetConditionOrderDlg::PriceChanged() {
    if (words_) words_->hide();
    const std::string t = S(price_->text());
    cancelGroup_->setVisible(t == "对手价" || t == "挂单价");
    UpdateSummary();
}

void TSetConditionOrderDlg::ContractChanged() {
    // A product group picked from the first stage is no contract.
    auto* box = static_cast<GroupContractBox*>(contractBox_);
    if (box->Tag() == 1) return;
    // A typed or picked contract ends the stages, so that the next opening of the list starts with
    // the product groups again.
    box->EndStages();
    std::string text = S(contractBox_->currentText()).substr(0, 31);
    if (text.empty()) {
        // With no contract the arrows do nothing and OK is refused, so an emptied box cannot go on
        // using the previous contract.
        contract_ = nullptr;
        UpdateSummary();
        return;
    }
    for (int i = 0; i < ShortcutNames.GetCount(); ++i) {
        const ShortContractName& s = ShortcutNames.GetData()[i];
        // Upper and lower case are treated alike, and strnlen limits a code that fills its field
        // without a terminator.
        if (strcasecmp(std::string(s.Code, strnlen(s.Code, sizeof(s.Code))).c_str(), text.c_str()) == 0) {
            text = s.Contract;
            // The short name is replaced by the full one in the box. The block keeps that change
            // from calling this method again from inside itself.
            const QSignalBlocker block(contractBox_);
            contractBox_->setCurrentText(Q(text));
        }
    }
    // A text that matches no contract leaves null here, which the summary then reports as not
    // tradable.
    contract_ = FindContract(text.c_str());
    UpdateSummary();
}

void TSetConditionOrderDlg::UpdateSummary() {
    if (!contract_) {
        summary_->setText(Q("指定的商品不可交易"));
        return;
    }
    // Shows the quantity in the limits OK applies, not as typed: an entry of 20000 appears as
    // 9999. The price is cut to 15 bytes as in the record.
    const int q = LimitedNumber(S(volume_->Edit()->text()), 1, 9999);
    summary_->setText(Q(std::string(contract_->Contract) + "，价格 " +
                        S(price_->text()).substr(0, 15) + "，数量 " + std::to_string(q)));
}

void TSetConditionOrderDlg::Step(QLineEdit* field, int direction, bool trailing) {
    // The tick comes from the contract, so without one there is no step to take.
    if (!contract_) return;
    double bid = 0, ask = 0;
    if (contract_->Security.IsValid()) {
        const STKQUOTE* q = contract_->Security.GetQuote();
        const STKINFO* info = contract_->Security.GetInfo();
        // Quote prices are divided by this to become real prices: 350050 with a divisor of 100 is
        // 3500.5. A divisor of 0 or missing information counts as 1, which avoids a division by
        // zero.
        const double div = info && info->divisor ? info->divisor : 1.0;
        if (q) {
            // 0x80000000 is treated as no price. It becomes 0, and ConditionPriceStep then uses
            // the other side of the market.
            bid = q->bid[0].price == 0x80000000u ? 0 : q->bid[0].price / div;
            ask = q->ask[0].price == 0x80000000u ? 0 : q->ask[0].price / div;
        }
    }
    const double v =
        ConditionPriceStep(ParsePrice(S(field->text())), direction, contract_->PriceTick, trailing, bid, ask);
    // For the order price this also fires PriceChanged, which closes the word list and renews the
    // summary.
    field->setText(PriceField(v, Decimals(contract_)));
    // The arrows would otherwise leave the focus elsewhere; with it here, the wheel continues on
    // the same field.
    field->setFocus();
}

// Copies every control, hidden and disabled ones included, and judges nothing. Which values count
// is decided in BuildConditionRecord from the trigger, the offset and the price.
ConditionDialogInput TSetConditionOrderDlg::Input() const {
    ConditionDialogInput in;
    in.contract = contract_;
    in.buy = buy_->isChecked();
    for (int i = 0; i < 4; ++i)
        if (offsets_[i]->isChecked()) in.offsetChoice = i;
    // Read when OK is pressed, so a change of the hedge choice while the dialog is open still
    // takes effect.
    in.hedge = CurrentHedgeFlag;
    in.volumeText = S(volume_->Edit()->text());
    // With no button checked the order would be one sent by hand, which no price or time can set
    // off.
    in.trigger = 3;
    for (int i = 0; i < 4; ++i)
        if (triggers_[i]->isChecked()) in.trigger = i;
    in.priceSource = source_->currentIndex();
    in.ticksText = S(ticks_->Edit()->text());
    in.comparison = compare_->currentIndex();
    in.triggerPriceText = S(triggerPrice_->text());
    // The picker displays just the time of day, but its date goes along; SetOrder puts in today's
    // date when it loads a timed order.
    const QDateTime t = time_->dateTime();
    in.time.wYear = static_cast<uint16_t>(std::max(2000, t.date().year()));
    in.time.wMonth = static_cast<uint16_t>(t.date().month());
    in.time.wDay = static_cast<uint16_t>(t.date().day());
    in.time.wHour = static_cast<uint16_t>(t.time().hour());
    in.time.wMinute = static_cast<uint16_t>(t.time().minute());
    in.time.wSecond = static_cast<uint16_t>(t.time().second());
    in.priceText = S(price_->text());
    in.cancelChecked = cancel_->isChecked();
    in.secondsText = S(seconds_->Edit()->text());
    in.reorderChecked = reorder_->isChecked();
    in.stopText = S(stop_->text());
    in.trailText = S(trail_->text());
    in.profitText = S(profit_->text());
    in.validity = validity_->currentIndex();
    in.advanced = advanced_;
    return in;
}

void TSetConditionOrderDlg::FocusField(CondField f) {
    switch (f) {
    case CondField::Contract:
        contractBox_->setFocus();
        break;
    case CondField::TriggerPrice:
        triggerPrice_->setFocus();
        break;
    case CondField::Price:
        price_->setFocus();
        break;
    case CondField::Stop:
        stop_->setFocus();
        break;
    case CondField::Trailing:
        trail_->setFocus();
        break;
    case CondField::Profit:
        profit_->setFocus();
        break;
    // None comes from a failed append, which no field can cure, so the focus stays where it is.
    default:
        break;
    }
}

void TSetConditionOrderDlg::XPButton1Click() {
    // The refusal boxes take the focus: the typed texts stay as they are for the user to correct.
    checkingOk_ = true;
    // Runs the whole of OK, message boxes included, before it returns, so the flag around it
    // covers each loss of focus they cause. An empty edited_ gives null, which means a new order.
    const ConditionOkResult r = ConditionDialogOk(Input(), edited_ ? &*edited_ : nullptr);
    checkingOk_ = false;
    // The user has already been told that the order left the list. Closing as a cancel makes
    // ModifyConditionOrder report no change.
    if (r.gone) {
        reject();
        return;
    }
    // Refused before the record was built: the boxes keep what was typed.
    if (r.built) {
        volume_->SetValue(r.clamped.volume);
        // The tick count is limited only for a price trigger. For the others the result still
        // holds its default of 2, which would overwrite what the box shows.
        if (triggers_[0]->isChecked()) ticks_->SetValue(r.clamped.ticks);
    }
    // The dialog stays open after a refusal, with the focus on the field the message was about.
    if (!r.stored) {
        FocusField(r.focus);
        return;
    }
    accept();
}

// Watches the fields without taking their events: presses and focus changes go on to the widget as
// usual, so a click still sets the cursor. Only a wheel turn that stepped a price is swallowed.
bool TSetConditionOrderDlg::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (watched == price_) ShowPriceWords();
        if (watched == volume_->Edit()) ShowPicker();
        break;
    case QEvent::FocusOut:
        if (watched == price_) PriceExit();
        if (watched == volume_->Edit()) QuantityExit();
        break;
    case QEvent::Wheel:
        if (FormMouseWheel(static_cast<QWheelEvent*>(event))) return true;
        break;
    case QEvent::MouseMove:
        // The mouse over the order or the condition section (the form's own moves: mouseMoveEvent).
        if (watched == panel3_ || watched->objectName() == QLatin1String("Panel4")) HidePopups();
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// The filter sits on the children, so moves over the dialog's own surface arrive here.
void TSetConditionOrderDlg::mouseMoveEvent(QMouseEvent* event) {
    HidePopups();
    QDialog::mouseMoveEvent(event);
}

void TSetConditionOrderDlg::HidePopups() {
    // Called for every mouse move, so it acts only when something is open.
    if (words_->isVisible()) words_->hide();
    if (picker_->isVisible()) picker_->hide();
}

void TSetConditionOrderDlg::ShowPriceWords() {
    ShowUnder(words_, price_);
}

void TSetConditionOrderDlg::PriceWordClicked(int row) {
    // Row 0 and any unexpected row give 对手价.
    price_->setText(Q(row == 1 ? "挂单价" : row == 2 ? "涨停价" : row == 3 ? "跌停价" : "对手价"));
    // Picking the word that is already in the field changes no text and fires no PriceChanged, so
    // the list is closed here as well.
    words_->hide();
}

void TSetConditionOrderDlg::PriceExit() {
    // Into the price words: the word clicked fills the field.
    if (QApplication::focusWidget() == words_) return;
    words_->hide();
    // Into a box of OK's checks: the text refused stays for the user to correct.
    if (checkingOk_) return;
    const std::string t = S(price_->text());
    // A number above 0.0001 or a price word stays. Anything else, such as an empty field or "0",
    // is replaced by the default word from the settings, so that the field is left with a usable
    // price.
    if (ParsePrice(t) > 0.0001 || IsConditionPriceWord(t)) return;
    price_->setText(Q(TradeSettings.DefaultPrice != 0 ? "挂单价" : "对手价"));
}

void TSetConditionOrderDlg::ShowPicker() {
    ShowUnder(picker_, volume_->Edit());
}

void TSetConditionOrderDlg::PickerClicked(int lots) {
    volume_->SetValue(lots);
    // Closes the picker even when the same quantity is picked again and the text does not change.
    picker_->hide();
}

void TSetConditionOrderDlg::QuantityExit() {
    QWidget* now = QApplication::focusWidget();
    // A click on a lot button moves the focus into the picker, which must stay open until the
    // click is complete. With no focus widget at all, as when another program comes to the front,
    // it closes.
    if (!now || !picker_->isAncestorOf(now)) picker_->hide();
}

// Prefills the dialog from the order panel and must run before Run. Clearing edited_ is what makes
// OK append a new order and not replace one.
void TSetConditionOrderDlg::SetNewOrder(const CContractInfo* entry, int direction, int offsetCode,
                                        const std::string& priceText, int volume) {
    contract_ = entry;
    edited_.reset();
    {
        // contract_ is already known; without the block the new text would send ContractChanged to
        // look it up again.
        const QSignalBlocker block(contractBox_);
        contractBox_->setCurrentText(entry ? Q(entry->Contract) : QString());
    }
    // The panel's offset codes are not the button numbers: 2 and 4 share the third button, and an
    // undetermined -1 falls to 订立.
    const int choice = offsetCode == 1 ? 1 : offsetCode == 2 || offsetCode == 4 ? 2 : offsetCode == 3 ? 3 : 0;
    offsets_[choice]->setChecked(true);
    OffsetClicked();
    (direction > 0 ? sell_ : buy_)->setChecked(true);
    triggers_[0]->setChecked(true);
    TriggerClicked();
    source_->setCurrentIndex(0);
    ticks_->SetValue(2);
    compare_->setCurrentIndex(0);
    triggerPrice_->clear();
    // Has to come before cancelShown is worked out below, because that reads advanced_.
    SetMode(ConditionAdvancedDefault());
    volume_->SetValue(volume);
    price_->setText(Q(priceText));
    // Called directly because setText is silent when the text stays the same, and the cancel group
    // must fit the price in either case.
    PriceChanged();
    const bool cancelShown =
        advanced_ && IsConditionPriceWord(priceText) && (priceText == "对手价" || priceText == "挂单价");
    // The remembered validity is proposed only where the automatic cancel is shown. In the simple
    // mode, or at any other price, a new order starts as 当日.
    validity_->setCurrentIndex(cancelShown ? ConditionExpiredDefault() : 1);
    cancel_->setChecked(cancelShown);
    reorder_->setChecked(true);
    seconds_->SetValue(5);
    UpdateSummary();
}

void TSetConditionOrderDlg::SetOrder(const CContractInfo* entry, int index) {
    const EArray<ConditionOrder>& list = ConditionOrders();
    // A bad index leaves the dialog as the constructor made it, with no order marked as edited.
    if (index < 0 || index >= list.GetCount()) return;
    const ConditionOrder& o = list.GetData()[index];
    contract_ = entry;
    // A full copy, flags included. OK uses it to find the order again and to restore its flags, so
    // it must be taken before the listed order is paused.
    edited_ = o;
    const int n = Decimals(entry);
    {
        const QSignalBlocker block(contractBox_);
        contractBox_->setCurrentText(Q(o.Contract));
    }
    volume_->SetValue(o.Volume);
    offsets_[ConditionChoiceOfOffset(o.Offset)]->setChecked(true);
    OffsetClicked();
    (o.Direction == '0' ? buy_ : sell_)->setChecked(true);
    // Every value from 128 up is shown as an order sent by hand. This test comes first, since the
    // last branch uses the trigger value as a row of the comparison box.
    if (o.Trigger >= 128) {
        triggers_[3]->setChecked(true);
        compare_->setCurrentIndex(0);
    } else if (o.Trigger == COND_AT_OPEN) {
        triggers_[1]->setChecked(true);
        compare_->setCurrentIndex(0);
    } else if (o.Trigger == COND_AT_TIME) {
        triggers_[2]->setChecked(true);
        const CTime32 c = o.TriggerTime();
        time_->setDateTime(QDateTime(QDate::currentDate(), QTime(c.Hour(), c.Minute(), c.Second())));
        compare_->setCurrentIndex(0);
    } else {
        triggers_[0]->setChecked(true);
        compare_->setCurrentIndex(o.Trigger);
    }
    TriggerClicked();
    // Limited to the last row, so that a larger stored value still selects something.
    source_->setCurrentIndex(std::min<int>(o.PriceSource, 2));
    ticks_->SetValue(o.ConsecutiveTicks);
    // TriggerValue is taken as a price only for price triggers; for the others the field shows
    // zero.
    triggerPrice_->setText(PriceField(o.PriceTriggered() ? o.TriggerValue : 0, n));
    // Opens in the advanced mode when the order has a stop, a take-profit, an automatic cancel or
    // a day limit, as the simple mode would hide these from the user.
    SetMode(o.StopPrice > 0.0001 || o.ProfitPrice > 0.0001 || o.CancelAfter > 0 || o.TradeDate != 0);
    validity_->setCurrentIndex(o.TradeDate != 0 ? 1 : 0);
    const char* word = o.PriceKind == 1   ? "对手价"
                       : o.PriceKind == 3 ? "挂单价"
                       : o.PriceKind == 5 ? "涨停价"
                       : o.PriceKind == 6 ? "跌停价"
                                          : "";
    price_->setText(o.PriceKind == 2 ? PriceField(o.FixedPrice, n) : Q(word));
    // Sets the cancel group to match the price, even if the text was unchanged.
    PriceChanged();
    cancel_->setChecked(o.CancelAfter > 0);
    reorder_->setChecked(o.ReOrder != 0);
    // An order without an automatic cancel holds -1; the box then shows the usual 5 seconds, ready
    // for the user to tick it.
    seconds_->SetValue(o.CancelAfter < 1 ? 5 : o.CancelAfter);
    // Unset prices leave their boxes blank instead of showing 0.00. The trailing distance is shown
    // only with a stop, matching the rule that it has no effect alone.
    if (o.StopPrice > 0.0001) stop_->setText(PriceField(o.StopPrice, n));
    if (o.StopPrice > 0.0001 && o.TrailDistance > 0.0001) trail_->setText(PriceField(o.TrailDistance, n));
    if (o.ProfitPrice > 0.0001) profit_->setText(PriceField(o.ProfitPrice, n));
    UpdateSummary();
}

namespace {

void Warn(const char* text) {
    TradeMessage(text, plat::kTitleInfo, plat::MB_ICONWARNING | plat::MB_TOPMOST);
}

int Run(TSetConditionOrderDlg& dlg) {
    // The pointer is set before the dialog's event loop starts and cleared before the caller's
    // dialog goes out of scope, so nobody can reach a destroyed dialog through it.
    Open() = &dlg;
    // The frame's keyboard handling stays away from the dialog while it is open.
    const int r = dlg.exec();
    Open() = nullptr;
    return r;
}

// After a new condition order: the panel's order buttons are enabled again, and the offset and the
// price word go back to their defaults as after an order.
void ResetPanelAfterConditionOrder() {
    TradePanelView& v = TradeView();
    const char* word = TradeSettings.DefaultPrice ? "挂单价" : "对手价";
    // Mode 0 has its own set of controls and returns early; the code after it serves the other
    // modes.
    if (OrderUiMode == 0) {
        v.SetEnabled(TradeCtl::XPButton1032, true);
        v.SetEnabled(TradeCtl::XPButton1033, true);
        if (TradeSettings.ResetToOpen) {
            // The word 订立 may be missing from the offset list. The selection then stays, but the
            // offset choice and the default volume are still applied.
            if (const int open = FindOffsetItem("订立"); open >= 0) v.Select(TradeCtl::ComboBox1002, open);
            ApplyOffsetChoice();
            SetDefaultOrderVolume(2);
        }
        if (TradeSettings.ResetToNow && v.Selected(TradeCtl::ComboBox1005) == 0) {
            v.SetText(TradeCtl::XPEdit1002, word);
            // The text and the remembered word are changed together, before the panel's quote is
            // refreshed, so that the two agree.
            NormalPriceWord = TradeSettings.DefaultPrice;
            UpdateOrderPanelQuote(STKPTR(), nullptr);
        }
        return;
    }
    for (TradeCtl c : {TradeCtl::XPButton32, TradeCtl::XPButton2, TradeCtl::XPButton35, TradeCtl::XPButton33,
                       TradeCtl::XPButton34, TradeCtl::XPButton37})
        v.SetEnabled(c, true);
    if (TradeSettings.ResetToNow && v.Selected(TradeCtl::ComboBox5) == 0) {
        v.SetText(TradeCtl::XPEdit2, word);
        KeyboardPriceWord = TradeSettings.DefaultPrice;
        UpdateOrderPanelQuote(STKPTR(), nullptr);
    }
}

} // namespace

// Takes the panel's entries, checks them and opens the dialog. The list changes in memory during
// OK; saving it, resetting the panel and showing the list happen here, and only after an accepted
// dialog.
void NewConditionOrderFromPanel() {
    if (!HasTradeRight(RIGHT_CONDITION_ORDERS)) {
        TradeMessage("您没有使用条件单的权限。  ", plat::kTitleWarning,
                     plat::MB_ICONWARNING | plat::MB_TOPMOST);
        return;
    }
    TradePanelView& v = TradeView();
    const OrderPanelControls c = OrderPanelOfMode(OrderUiMode);
    // Direction 0 is buy and 1 is sell. An offset of -1 means not determined, which SetNewOrder
    // shows as 订立.
    int direction = 0, offsetCode = -1;
    if (OrderUiMode == 0) {
        // The panel's choice is read from its buttons: when the first one is disabled, the order
        // is taken as a sell.
        direction = v.Enabled(TradeCtl::XPButton1032) ? 0 : 1;
        offsetCode = OffsetCodeOfWord(v.Text(TradeCtl::ComboBox1002));
    } else if (OrderUiMode == 1) {
        // A sell needs all three buttons disabled; a single enabled one keeps the direction at
        // buy.
        const bool buyOff = !v.Enabled(TradeCtl::XPButton32) && !v.Enabled(TradeCtl::XPButton34) &&
                            !v.Enabled(TradeCtl::XPButton37);
        direction = buyOff ? 1 : 0;
    }
    if (OrderUiMode != 0) {
        // The offset of the enabled order buttons: 2 (close) when no opening or close-today button is
        // enabled, 1 (close today) when no opening or plain close button is.
        auto off = [&v](std::initializer_list<TradeCtl> cs) {
            for (TradeCtl c : cs)
                if (v.Enabled(c)) return false;
            return true;
        };
        // Tested first, so that a panel with all of these buttons disabled gives 2 and not 1.
        if (off({TradeCtl::XPButton33, TradeCtl::XPButton32, TradeCtl::XPButton34, TradeCtl::XPButton2}))
            offsetCode = 2;
        else if (off({TradeCtl::XPButton33, TradeCtl::XPButton32, TradeCtl::XPButton37, TradeCtl::XPButton35}))
            offsetCode = 1;
    }
    const std::string contract = v.Text(c.contract);
    const std::string price = v.Text(c.price);
    if (contract.empty()) {
        Warn("请先选择商品。  ");
        v.Focus(c.price);
        return;
    }
    const double p = ParsePrice(price);
    // Written as a negated comparison so that a value that is not a number is refused as well.
    if (!(p > 0.0001) && !IsConditionPriceWord(price)) {
        Warn("请填入正确的下单价格。  ");
        v.Focus(c.price);
        return;
    }
    const CContractInfo* entry = FindContract(contract.c_str());
    if (!entry) {
        Warn("指定的商品不存在或不可交易。  ");
        v.Focus(c.price);
        return;
    }
    const double t = entry->PriceTick;
    // The same tick test as in the dialog model, but here it refuses. With a tick of 5, 3501 is
    // compared with 3500 and stopped. Price words without a number and contracts without a tick
    // are not tested.
    if (p > 0.0001 && t > 0 && std::fabs(p - std::floor(p / t + 0.0000001) * t) > 0.0001) {
        Warn(OffTickMessage(t, Decimals(entry)).c_str());
        v.Focus(c.price);
        return;
    }
    TradePanelForm* form = GetTradePanelForm();
    TSetConditionOrderDlg dlg(form ? form->window() : nullptr);
    dlg.SetNewOrder(entry, direction, offsetCode, price, std::atoi(v.Text(c.quantity).c_str()));
    // A cancelled dialog has not touched the list, so there is nothing to save and the panel keeps
    // its entries.
    if (Run(dlg) != QDialog::Accepted) return;
    SaveConditionOrders();
    ResetPanelAfterConditionOrder();
    SetTradePage(22);
    ShowActiveConditionOrders();
}

// Returns true only when the change was stored. A cancel, a bad index and an order that left the
// list meanwhile all give false.
bool ModifyConditionOrder(int index) {
    EArray<ConditionOrder>& list = ConditionOrders();
    if (index < 0 || index >= list.GetCount()) return false;
    const CContractInfo* entry = nullptr;
    // The contract is matched by its security key and not by the name in the order. If none
    // matches, the dialog opens without a contract, and OK is refused until the user enters a
    // tradable one.
    for (int i = 0; i < ContractTable.count && !entry; ++i)
        if (ContractTable.entries[i].Security.GetKey() == list.GetData()[index].Security.GetKey())
            entry = &ContractTable.entries[i];
    TradePanelForm* form = GetTradePanelForm();
    TSetConditionOrderDlg dlg(form ? form->window() : nullptr);
    // Comes before the pause below, so that the dialog's own copy holds the flags OK is to write
    // back.
    dlg.SetOrder(entry, index);
    // Paused while open, so that no trigger fires the order being edited; its own flags come back. Quotes
    // and the timer go on meanwhile: other orders may fire and move it, so it is found again by what it
    // is, never by where it was.
    const ConditionOrder before = list.GetData()[index];
    list.GetData()[index].Flags |= kCondPaused;
    const bool ok = Run(dlg) == QDialog::Accepted;
    // After an accepted dialog the stored record already has its own flags again. After a cancel
    // the pause must be lifted here, or the order would stay paused.
    if (!ok) {
        const int at = FindConditionOrder(before);
        if (at < 0) return false;
        list.GetData()[at].Flags = before.Flags;
    }
    // Saved on a cancel too: a firing meanwhile may have written the list with the order paused.
    SaveConditionOrders();
    return ok;
}
