// The order panels' widgets.
#include "trading/orders/OrderPanelsForm.h"
#include "trading/orders/ConditionOrderDialog.h"

#include "chart/Dview.h"
#include "controls/DigitsOnly.h"
#include "controls/Xppriceedit.h"
#include "foundation/EDibBitmap.h"
#include "mainframe/Mainform.h"
#include "mainframe/QuickDealPlace.h"
#include "marketdata/BlockGroup.h"
#include "platform/Canvas.h"
#include "platform/Clock.h"
#include "platform/Keyboard.h"
#include "platform/Text.h"
#include "quotelist/Reptform.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeListActions.h"
#include "trading/connection/TradePanelForm.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TradeText.h"
#include "trading/orders/ContractTable.h"
#include "trading/orders/OrderPanels.h"
#include "trading/orders/OrderPrices.h"
#include "trading/orders/PanelCommands.h"
#include "trading/orders/PanelKeys.h"
#include "trading/orders/StopOrderDialog.h"
#include "views/Mvchild.h"
#include "views/Mvmain.h"
#include "views/PaneInterface.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// The quantity boxes take digits only, at most five: no quantity typed passes what an int holds.
constexpr int kQuantityDigits = 5;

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

// A contract box as wide as its code, at least `least` pixels: an option's code (P82000cu2701, HO2612-P-3125)
// shows whole, not its tail, which reads as the future's. A code put in from outside (a pick, a list's row)
// shows from its start; the caret of a code being typed stays where the typing is, whether or not the box has
// the focus.
class CodeCombo : public QComboBox {
public:
    explicit CodeCombo(int least) : least_(least) {
        setEditable(true);
        setInsertPolicy(QComboBox::NoInsert);
        connect(this, &QComboBox::editTextChanged, this, [this] {
            updateGeometry();
            if (!lineEdit()->isModified()) lineEdit()->setCursorPosition(0);
        });
    }
    QSize minimumSizeHint() const override {
        QSize s = QComboBox::minimumSizeHint();
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        const int text =
            fontMetrics().horizontalAdvance(currentText()) + 2 * fontMetrics().averageCharWidth();
        const QSize need =
            style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(text, s.height()), this);
        s.setWidth(std::max({s.width(), need.width(), least_}));
        return s;
    }
    QSize sizeHint() const override {
        QSize s = QComboBox::sizeHint();
        s.setWidth(std::max(s.width(), minimumSizeHint().width()));
        return s;
    }

private:
    int least_;
};

// The contract box of the keyboard and normal panels: its drop-down lists the short-name runs first
// (Tag 1), then the contracts of the chosen run (Tag 2); the quick boxes list every contract.
class ContractCombo : public CodeCombo {
public:
    explicit ContractCombo(int mode) : CodeCombo(72), mode_(mode) {
        setMaxVisibleItems(12);
        connect(this, qOverload<int>(&QComboBox::activated), this, [this](int i) { Picked(i); });
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
            tag_ = 0;
            ContractChanged(mode_);
        });
    }
    void showPopup() override {
        if (mode_ != 2 && tag_ != 2) {
            const QSignalBlocker block(this);
            const QString text = currentText();
            clear();
            for (int i = 0; i < ContractNames.GetCount(); ++i) {
                const ContractNameList& run = ContractNames.GetData()[i];
                addItem(QString::fromStdString(Utf8OfField(run.Name)));
            }
            setCurrentIndex(-1);
            setEditText(text);
            tag_ = 1;
        }
        // The list is as wide as its longest name (an option's code is longer than the box).
        view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth() +
                                style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        QComboBox::showPopup();
    }
    void Left() { tag_ = 0; }
    int Tag() const { return tag_; }

private:
    void Picked(int i) {
        if (tag_ == 1) {
            if (i < 0 || i >= ContractNames.GetCount()) {
                tag_ = 0;
                return;
            }
            const ContractNameList& run = ContractNames.GetData()[i];
            {
                const QSignalBlocker block(this);
                clear();
                for (int k = run.First; k <= run.Last && k < ContractTable.count; ++k)
                    addItem(QString::fromLatin1(ContractTable.entries[k].Contract,
                                                strnlen(ContractTable.entries[k].Contract, 32)));
                setCurrentIndex(-1);
                setEditText(QString());
            }
            tag_ = 2;
            if (mode_ == 1) {
                // The user picks the contract in a second list at once.
                QTimer::singleShot(0, this, [this] { showPopup(); });
            } else if (count() > 0) {
                // The normal panel takes the run's first contract.
                setCurrentIndex(0);
                setEditText(itemText(0));
                Picked(0);
            }
            return;
        }
        tag_ = 0;
        ContractChanged(mode_);
        ContractExit(mode_, true);
    }
    int mode_;
    int tag_ = 0;
};

QComboBox* ContractBox(TradePanelForm* f, TradeCtl c, const char* name, int mode) {
    // At least 72 pixels, and as wide as its code (ContractCombo's size hints).
    return Put(f, c, new ContractCombo(mode), name);
}

QSpinBox* Spin(TradePanelForm* f, TradeCtl c, const char* name) {
    auto* s = Put(f, c, new QSpinBox(f), name); // owned by the form: it never joins a layout
    s->setRange(1, 32767);
    s->setVisible(false); // the quantity edit shows the value; the spin keeps its range
    return s;
}

// Leaving a control runs fn (the price edit puts its word back, the contract box validates its text).
class ExitWatch : public QObject {
public:
    ExitWatch(QObject* parent, std::function<void()> fn) : QObject(parent), fn_(std::move(fn)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        // A drop-down or menu opening over the control does not leave it, nor does its panel hiding (the
        // order panel collapsed, the page changed): the user has not left the control.
        if (e->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason &&
            static_cast<QWidget*>(o)->isVisible())
            fn_();
        return false;
    }

private:
    std::function<void()> fn_;
};

void OnExit(QWidget* w, std::function<void()> fn) {
    w->installEventFilter(new ExitWatch(w, std::move(fn)));
}

// The focus has gone from a contract box to the orders, trades or positions list: the box validates
// nothing, the list's selection loads its contract.
bool FocusWentToList(TradePanelForm* f) {
    QWidget* now = QApplication::focusWidget();
    for (TradeList l : {TradeList::Orders, TradeList::Trades, TradeList::Positions})
        if (QTreeWidget* t = f->ListWidget(l); t && now && (now == t || t->isAncestorOf(now))) return true;
    return false;
}

// A click in a control runs fn once the click is through.
class ClickWatch : public QObject {
public:
    ClickWatch(QObject* parent, std::function<void()> fn) : QObject(parent), fn_(std::move(fn)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) QTimer::singleShot(0, this, fn_);
        return false;
    }

private:
    std::function<void()> fn_;
};

void OnClick(QWidget* w, std::function<void()> fn) {
    w->installEventFilter(new ClickWatch(w, std::move(fn)));
}

// A click on a panel's own surface or on one of its captions gives the keyboard to the panel's contract box
// (the named labels, the price labels of the keyboard panel among them, keep their own clicks).
class SurfaceClick : public QObject {
public:
    SurfaceClick(QWidget* panel, QWidget* contractBox) : QObject(panel), box_(contractBox) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonPress || static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton)
            return false;
        QWidget* at = static_cast<QWidget*>(o)->childAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        auto* caption = qobject_cast<QLabel*>(at);
        if (at && !(caption && caption->objectName().isEmpty())) return false;
        if (box_ && box_->isEnabled() && box_->isVisible()) box_->setFocus(Qt::MouseFocusReason);
        return false;
    }

private:
    QPointer<QWidget> box_;
};

void FocusContractBoxOnClick(QWidget* panel, QWidget* contractBox) {
    panel->installEventFilter(new SurfaceClick(panel, contractBox));
}

// The drop-down of a panel's edit (the price words, the usual quantities): a click in the edit shows it
// below the edit, over the trading panel; it never takes the keyboard, so typing goes on in the edit. Esc
// in the edit, leaving the edit or hiding it closes it.
class EditDrop : public QObject {
public:
    EditDrop(QLineEdit* edit, QWidget* host, QWidget* drop) : QObject(edit), edit_(edit), host_(host), drop_(drop) {
        drop->setParent(host);
        drop->setFocusPolicy(Qt::NoFocus);
        for (QWidget* w : drop->findChildren<QWidget*>())
            w->setFocusPolicy(Qt::NoFocus);
        drop->hide();
        edit->installEventFilter(this);
    }
    void Show() {
        if (!drop_ || !host_ || !edit_->isEnabled() || !edit_->isVisible()) return;
        drop_->adjustSize();
        QPoint at = edit_->mapTo(host_, QPoint(0, edit_->height()));
        // Above the edit when the panel has no room below it.
        if (at.y() + drop_->height() > host_->height())
            at.setY(std::max(0, at.y() - edit_->height() - drop_->height()));
        at.setX(std::clamp(at.x(), 0, std::max(0, host_->width() - drop_->width())));
        drop_->move(at);
        drop_->raise();
        drop_->show();
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (!drop_ || !drop_->isVisible()) return false;
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            drop_->hide();
            return true;
        }
        if (e->type() == QEvent::FocusOut || e->type() == QEvent::Hide) drop_->hide();
        return false;
    }

private:
    QLineEdit* edit_;
    QPointer<QWidget> host_;
    QPointer<QWidget> drop_;
};

// A click in a panel's price edit (or on the opener, the keyboard panel's 价 格) offers the five price
// words; the choice is the panel's price word.
void PriceWordList(QWidget* host, QLineEdit* edit, const char* name, int* word, int mode,
                   QAbstractButton* opener = nullptr) {
    auto* list = new QListWidget;
    list->setObjectName(name);
    list->setFrameShape(QFrame::Box);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int i = 0; i < 5; ++i)
        list->addItem(QString::fromUtf8(PriceWordText(i)));
    auto* drop = new EditDrop(edit, host, list);
    QObject::connect(list, &QListWidget::itemClicked, list, [list, edit, word, mode](QListWidgetItem* it) {
        *word = list->row(it);
        edit->setText(it->text());
        list->hide();
        if (mode == 0) UpdateNormalHintsFromText();
        UpdateOrderPanelQuote(OrderPanelStock, nullptr);
        SyncQuickDealBar(false, false, true);
    });
    auto show = [list, edit, drop] {
        // The list is as wide as the edit (at least 80 pixels), five rows high.
        list->setFixedSize(std::max(80, edit->width()), 5 * 18 + 4);
        drop->Show();
    };
    OnClick(edit, show);
    if (opener) QObject::connect(opener, &QAbstractButton::clicked, list, show);
}

// The mouse moving over a panel's own surface closes the panel's drop-downs (its price words and usual
// quantities), as leaving their edit does.
class SurfaceMove : public QObject {
public:
    SurfaceMove(QWidget* panel, QWidget* host, std::vector<const char*> drops)
        : QObject(panel), host_(host), drops_(std::move(drops)) {
        panel->setMouseTracking(true);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::MouseMove || !host_) return false;
        if (static_cast<QWidget*>(o)->childAt(static_cast<QMouseEvent*>(e)->position().toPoint())) return false;
        for (const char* name : drops_)
            if (QWidget* drop = host_->findChild<QWidget*>(QLatin1String(name)); drop && drop->isVisible())
                drop->hide();
        return false;
    }

private:
    QPointer<QWidget> host_;
    std::vector<const char*> drops_;
};

void CloseDropsOnSurfaceMove(QWidget* panel, QWidget* host, std::vector<const char*> drops) {
    panel->installEventFilter(new SurfaceMove(panel, host, std::move(drops)));
}

// A click in a panel's quantity edit offers the usual quantities; typing a quantity closes them.
void QuantityPopup(QWidget* host, QLineEdit* edit, const char* name) {
    auto* pop = new QFrame;
    pop->setObjectName(name);
    pop->setFrameShape(QFrame::Box);
    pop->setAutoFillBackground(true);
    auto* g = new QGridLayout(pop);
    g->setContentsMargins(2, 2, 2, 2);
    g->setSpacing(1);
    static const char* sizes[] = {"1", "2", "3", "5", "10", "20", "50", "100", "200"};
    for (int i = 0; i < 9; ++i) {
        auto* b = new QPushButton(sizes[i]);
        b->setFixedSize(34, 20);
        g->addWidget(b, i / 3, i % 3);
        QObject::connect(b, &QPushButton::clicked, pop, [pop, edit, b] {
            edit->setText(b->text());
            pop->hide();
            SyncQuickDealBar(false, true, false);
        });
    }
    auto* drop = new EditDrop(edit, host, pop);
    QObject::connect(edit, &QLineEdit::textEdited, pop, [pop] { pop->hide(); });
    OnClick(edit, [drop] { drop->Show(); });
}

// The grey a disabled order button writes its caption in (0x99A8AC as the design writes its colours,
// blue first).
const QColor kDisabledCaption(0xAC, 0xA8, 0x99);

} // namespace

QColor OrderCaptionInk(bool enabled, const QColor& own) {
    return enabled ? own : kDisabledCaption;
}

namespace {

// An order button of the three panels or of the quick-deal bar: its face, then its caption. The caption
// takes its colours through Ink, the one rule of the order buttons' captions: a disabled button (itself or
// its panel) writes it in the grey, and being disabled, a click on it does nothing.
class OrderButton : public QPushButton {
public:
    explicit OrderButton(const QString& caption = QString()) : QPushButton(caption) {}

protected:
    QColor Ink(const QColor& own) const { return OrderCaptionInk(isEnabled(), own); }
    // The style's face of a push button, without its text.
    virtual void DrawFace(QPainter& p) {
        QStyleOptionButton o;
        initStyleOption(&o);
        o.text.clear();
        style()->drawControl(QStyle::CE_PushButton, &o, &p, this);
    }
    virtual void DrawCaption(QPainter& p) = 0;
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        DrawFace(p);
        DrawCaption(p);
    }
};

// The price 买入 or 卖出 would send at: the engines write it here (without its "^"); the label draws
// nothing itself, it lies transparent over its button, which draws the price (a new text repaints the
// button beneath).
class OrderHint : public QLabel {
public:
    OrderHint() {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        // Its text never sizes the button.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

// 买入 and 卖出 of the normal panel: the price in the top 5/14 of the button, a grey line 2 pixels under
// it, the caption in the button's own font 7 pixels below that area.
class PriceOrderButton : public OrderButton {
public:
    PriceOrderButton(const QString& caption, const QColor& colour) : OrderButton(caption), colour_(colour) {
        QFont f = font();
        f.setPixelSize(16);
        f.setBold(true);
        setFont(f);
        hint_ = new OrderHint;
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(hint_);
    }
    QLabel* Hint() const { return hint_; }

protected:
    void DrawCaption(QPainter& p) override {
        const int top = height() * 5 / 14;
        const QString price = hint_->text();
        if (!price.isEmpty()) {
            QFont f = QApplication::font();
            f.setPixelSize(16);
            p.setFont(f);
            p.setPen(Ink(Qt::black));
            const QRect area(0, 0, width(), top);
            p.drawText(area, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
                       QFontMetrics(f).elidedText(price, Qt::ElideRight, std::max(0, width() - 4)));
            p.setPen(kDisabledCaption);
            p.drawLine(2, top + 2, width() - 3, top + 2);
        }
        p.setFont(font());
        p.setPen(Ink(colour_));
        p.drawText(QRect(0, top + 7, width(), std::max(0, height() - top - 7)),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text());
    }

private:
    QColor colour_;
    OrderHint* hint_ = nullptr;
};

// The keys of the keypad. The six order keys: the key mark (underlined, while the keys act) at the left
// edge and the first three characters of the caption after it. The command keys (全部撤单, 查可开, 条件单):
// the key mark always black, the caption centred, moved right while the keys act and one pixel low.
class KeyButton : public OrderButton {
public:
    KeyButton(const QString& mark, const QString& caption, const QColor& colour, bool command = false)
        : OrderButton(caption), mark_(mark), colour_(colour), command_(command) {}

protected:
    void DrawCaption(QPainter& p) override {
        const bool marks = KeyboardKeyMarks();
        if (marks) {
            QFont f = font();
            f.setPixelSize(16);
            f.setUnderline(true);
            f.setBold(true);
            p.setFont(f);
            p.setPen(command_ ? QColor(Qt::black) : Ink(Qt::black));
            p.drawText(QRect(3, 0, 20, height()), Qt::AlignLeft | Qt::AlignVCenter, mark_);
        }
        p.setFont(font());
        p.setPen(Ink(colour_));
        if (command_) {
            const int shift = KeyboardPanelMode ? 6 : 0;
            p.drawText(QRect(shift, 1, width(), height()), Qt::AlignCenter, text());
        } else {
            const int x = marks ? 12 : 6;
            p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text().left(3));
        }
    }

private:
    QString mark_;
    QColor colour_;
    bool command_;
};

// 下单 and 查询 of the quick order panel: in the blue and grey schemes the face is filled with the scheme's
// colour (darker while pressed); in the white scheme the button keeps the style's face. The caption is
// centred over it.
class FaceButton : public OrderButton {
public:
    explicit FaceButton(const QString& caption) : OrderButton(caption) {}

protected:
    void DrawFace(QPainter& p) override {
        const int scheme = TradeSettings.OrderColor;
        if (scheme != 1 && scheme != 2) {
            OrderButton::DrawFace(p);
            return;
        }
        const bool blue = scheme == 1;
        const QColor face = isDown() ? (blue ? QColor(220, 226, 243) : QColor(211, 209, 210))
                                     : (blue ? QColor(236, 239, 249) : QColor(216, 214, 215));
        p.fillRect(rect(), face);
    }
    void DrawCaption(QPainter& p) override {
        p.setFont(font());
        p.setPen(Ink(palette().color(QPalette::Active, QPalette::ButtonText)));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

// The keypad: a click on its free surface hands the focus to 查可开, so the number keys work at once.
class Keypad : public QWidget {
protected:
    void mousePressEvent(QMouseEvent*) override {
        if (auto* q = findChild<QWidget*>("XPButton39")) q->setFocus(Qt::MouseFocusReason);
    }
};

void SetKeypadColour(QWidget* pad, bool focused) {
    QPalette pal = pad->palette();
    pal.setColor(QPalette::Window, focused ? QColor(252, 222, 139) : QColor(Qt::white));
    pad->setPalette(pal);
}

QWidget* BuildNormal(TradePanelForm* f) {
    auto* p = Put(f, TradeCtl::Panel1012, new QWidget, "Panel1012");
    p->setAutoFillBackground(true);
    p->setStyleSheet("#Panel1012 { background: white; }");
    auto* g = new QGridLayout(p);
    // Tight enough that 买入 and 卖出 stand whole in the docked panel's least height.
    g->setContentsMargins(4, 2, 4, 2);
    g->setVerticalSpacing(1);
    auto* contract = ContractBox(f, TradeCtl::ComboBox1001, "ComboBox1001", 0);
    auto* hedge = Put(f, TradeCtl::ComboBoxHedge2, new QComboBox, "ComboBoxHedge2");
    hedge->addItems({Q("投机"), Q("保值")});
    auto* offset = Put(f, TradeCtl::ComboBox1002, new QComboBox, "ComboBox1002");
    // Its items in their colours by place, whatever the installation lists: black, blue, purple, red,
    // green (a selected item in the highlight colours).
    QObject::connect(offset->model(), &QAbstractItemModel::rowsInserted, offset, [offset] {
        static const QColor kItemColours[] = {QColor(0, 0, 0), QColor(0, 0, 255), QColor(210, 0, 210),
                                              QColor(255, 0, 0), QColor(0, 128, 0)};
        for (int i = 0; i < offset->count() && i < 5; ++i)
            offset->setItemData(i, kItemColours[i], Qt::ForegroundRole);
    });
    offset->addItems({Q("订立"), Q("转今"), Q("转让")});
    auto* query = Put(f, TradeCtl::XPButton1026, new QPushButton(Q("查可开数量")), "XPButton1026");
    auto* qty = Put(f, TradeCtl::XPEdit1001, new QLineEdit("1"), "XPEdit1001");
    controls::DigitsOnly(qty, kQuantityDigits);
    Spin(f, TradeCtl::UpDown1001, "UpDown1001");
    auto* type = Put(f, TradeCtl::ComboBox1005, new QComboBox, "ComboBox1005");
    type->addItems({Q("限价"), Q("市价")});
    auto* price = Put(f, TradeCtl::XPEdit1002, new controls::TXPPriceEdit, "XPEdit1002");
    // One line across the panel: a long text (the openable volumes and the funds) never pushes the panel's
    // columns apart, so nothing of it runs under a button.
    auto* status = Put(f, TradeCtl::Label1005, new QLabel, "Label1005");
    status->setMinimumWidth(0);
    status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* reset = new QPushButton(Q("复  位"));
    reset->setObjectName("XPButton1002");
    auto* autoSplit = Put(f, TradeCtl::XPCheckBox2, new QCheckBox(Q("自动")), "XPCheckBox2");
    // Hidden: the split is not offered on the panel.
    autoSplit->hide();
    // While the split decides the offsets, the offset box has no say.
    QObject::connect(autoSplit, &QCheckBox::toggled, [] { XPCheckBox2Click(); });
    g->addWidget(new QLabel(Q("合约:")), 0, 0);
    // The contract over two columns: an option's code (P82000cu2701) stands whole in it.
    g->addWidget(contract, 0, 1, 1, 2);
    g->addWidget(hedge, 0, 3);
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
    // The 条件单 key beside 复位; the status line under them across the panel.
    auto* condition = new QPushButton(Q("条件单"));
    condition->setObjectName("XPButton128");
    QObject::connect(condition, &QPushButton::clicked, [] { NewConditionOrderFromPanel(); });
    g->addWidget(condition, 2, 3);
    g->addWidget(status, 4, 0, 1, 4);
    auto button = [&](TradeCtl c, TradeCtl hint, const char* name, const char* hintName, const char* caption,
                      const QColor& colour) {
        auto* b = Put(f, c, new PriceOrderButton(Q(caption), colour), name);
        // The price over the caption: the button takes the height the fields above leave.
        b->setMinimumHeight(44);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        Put(f, hint, b->Hint(), hintName);
        return b;
    };
    auto* buy = button(TradeCtl::XPButton1032, TradeCtl::Hint1032, "XPButton1032", "Hint1032", "买入", Qt::red);
    auto* sell = button(TradeCtl::XPButton1033, TradeCtl::Hint1033, "XPButton1033", "Hint1033", "卖出",
                        QColor(0, 128, 0));
    g->addWidget(buy, 5, 0, 1, 2);
    g->addWidget(sell, 5, 2, 1, 2);
    g->setRowStretch(5, 1);
    QObject::connect(buy, &QPushButton::clicked, [] { NormalOrderButton(true); });
    QObject::connect(sell, &QPushButton::clicked, [] { NormalOrderButton(false); });
    QObject::connect(reset, &QPushButton::clicked, [] { NormalReset(); });
    QObject::connect(query, &QPushButton::clicked, [] { QueryOpenableVolume(true, '0'); });
    OnExit(contract, [f, contract] {
        static_cast<ContractCombo*>(contract)->Left();
        if (!FocusWentToList(f)) ContractExit(0, true);
    });
    PriceWordList(f, price, "XPListBox1012", &NormalPriceWord, 0);
    QuantityPopup(f, qty, "Panel22");
    CloseDropsOnSurfaceMove(p, f, {"XPListBox1012", "Panel22"});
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
    // Every change of the quantity, typed or set by the program (the default volume of a new contract),
    // reaches the quick-deal bar.
    QObject::connect(qty, &QLineEdit::textChanged, [] { SyncQuickDealBar(false, true, false); });
    OnExit(price, [] { PriceEditExit(0); });
    FocusContractBoxOnClick(p, contract);
    return p;
}

// The keyboard panel's widgets that its building steps share.
struct KeyboardParts {
    QWidget* p = nullptr;
    QVBoxLayout* outer = nullptr;
    QComboBox* hedge = nullptr;
    QComboBox* contract = nullptr;
    QLineEdit* qty = nullptr;
    QComboBox* type = nullptr;
    controls::TXPPriceEdit* price = nullptr;
    QLabel* bid = nullptr;
    QLabel* ask = nullptr;
    QPushButton* priceWords = nullptr;
    KeyButton* queryBtn = nullptr;
};

// The fields above the keypad: funds, contract, quantity, price and the best prices.
KeyboardParts KeyboardFields(TradePanelForm* f) {
    auto* p = new QWidget;
    p->setObjectName("Panel12");
    p->setAutoFillBackground(true);
    p->setStyleSheet("#Panel12 { background: white; }");
    // The fields above, the keypad under them: the panel is as narrow as the normal one.
    auto* outer = new QVBoxLayout(p);
    outer->setContentsMargins(4, 2, 4, 2);
    outer->setSpacing(2);
    auto* g = new QGridLayout;
    g->setContentsMargins(0, 0, 0, 0);
    g->setVerticalSpacing(1);
    outer->addLayout(g);
    auto* funds = Put(f, TradeCtl::XPEdit6, new QLineEdit, "XPEdit6");
    funds->setReadOnly(true);
    auto* hedge = Put(f, TradeCtl::ComboBoxHedge, new QComboBox, "ComboBoxHedge");
    hedge->addItems({Q("投机"), Q("保值")});
    auto* contract = ContractBox(f, TradeCtl::ComboBox1, "ComboBox1", 1);
    auto* openable = Put(f, TradeCtl::Label9, new QLabel(Q("可 开: ")), "Label9");
    auto* qty = Put(f, TradeCtl::XPEdit1, new QLineEdit("1"), "XPEdit1");
    controls::DigitsOnly(qty, kQuantityDigits);
    Spin(f, TradeCtl::UpDown1, "UpDown1");
    auto* type = Put(f, TradeCtl::ComboBox5, new QComboBox, "ComboBox5");
    type->addItems({Q("1.限价"), Q("3.市价")});
    auto* price = Put(f, TradeCtl::XPEdit2, new controls::TXPPriceEdit, "XPEdit2");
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
    // 价 格 opens the price words, as a click in the price edit does.
    auto* priceWords = new QPushButton(Q("价 格"));
    priceWords->setObjectName("XPButton127");
    priceWords->setFlat(true);
    priceWords->setFocusPolicy(Qt::NoFocus);
    priceWords->setCursor(Qt::PointingHandCursor);
    g->addWidget(priceWords, 3, 0);
    g->addWidget(price, 3, 1);
    auto* prices = new QHBoxLayout;
    prices->addWidget(new QLabel(Q("买 价:")));
    prices->addWidget(bid);
    prices->addWidget(new QLabel(Q("卖 价:")));
    prices->addWidget(ask);
    g->addLayout(prices, 4, 0, 1, 3);
    return {p, outer, hedge, contract, qty, type, price, bid, ask, priceWords, nullptr};
}

// The keypad under the fields: the six order keys, 全部撤单, 查可开 and 条件单.
void KeyboardPad(TradePanelForm* f, KeyboardParts& kb) {
    QWidget* p = kb.p;
    auto* pad = Put(f, TradeCtl::OwnerDrawPanel1, new Keypad, "OwnerDrawPanel1");
    pad->setFocusPolicy(Qt::StrongFocus);
    pad->setAutoFillBackground(true);
    SetKeypadColour(pad, false);
    auto* pg = new QGridLayout(pad);
    pg->setContentsMargins(2, 2, 2, 2);
    struct Key {
        TradeCtl c;
        const char* name;
        const char* caption;
        int key, row, col;
    };
    const Key keys[] = {{TradeCtl::XPButton33, "XPButton33", "卖订立", 4, 0, 0},
                        {TradeCtl::XPButton34, "XPButton34", "买转今", 5, 0, 1},
                        {TradeCtl::XPButton37, "XPButton37", "买转让", 6, 0, 2},
                        {TradeCtl::XPButton32, "XPButton32", "买订立", 1, 1, 0},
                        {TradeCtl::XPButton2, "XPButton2", "卖转今", 2, 1, 1},
                        {TradeCtl::XPButton35, "XPButton35", "卖转让", 3, 1, 2}};
    for (const Key& k : keys) {
        const bool buy = k.key == 1 || k.key == 5 || k.key == 6;
        auto* b = Put(
            f, k.c,
            new KeyButton(QString::number(k.key), Q(k.caption), buy ? QColor(Qt::red) : QColor(0, 128, 0)),
            k.name);
        b->setMinimumHeight(30);
        pg->addWidget(b, k.row, k.col);
        const int key = k.key;
        QObject::connect(b, &QPushButton::clicked, [key] { KeyboardOrderKey(key); });
    }
    auto* cancelAll = new KeyButton("0", Q("全部撤单"), Qt::black, true);
    cancelAll->setObjectName("XPButton38");
    auto* queryBtn = Put(f, TradeCtl::XPButton39, new KeyButton(".", Q("查可开"), Qt::black, true), "XPButton39");
    auto* condition = new KeyButton("8", Q("条件单"), Qt::black, true);
    condition->setObjectName("XPButton58");
    QObject::connect(condition, &QPushButton::clicked, [] { NewConditionOrderFromPanel(); });
    QObject::connect(cancelAll, &QPushButton::clicked, [] { CancelAllOrders(); });
    // The keypad shows that it has the keys.
    QObject::connect(qApp, &QApplication::focusChanged, pad, [pad](QWidget*, QWidget* now) {
        SetKeypadColour(pad, now && (now == pad || pad->isAncestorOf(now)));
    });
    pg->addWidget(cancelAll, 2, 0);
    pg->addWidget(queryBtn, 2, 1);
    pg->addWidget(condition, 2, 2);
    // The keyboard panel's 自动 is the normal panel's twin: hidden, as the split belongs to 买入 and 卖出 of
    // the normal panel; its click asks the normal panel's 自动 again.
    auto* autoSplit = new QCheckBox(Q("自动"), p);
    autoSplit->setObjectName("XPCheckBox3");
    autoSplit->setVisible(false);
    QObject::connect(autoSplit, &QCheckBox::clicked, [] { XPCheckBox2Click(); });
    pad->setMinimumWidth(230);
    kb.outer->addWidget(pad);
    kb.outer->addStretch(1);
    kb.queryBtn = queryBtn;
}

// What the keyboard panel's fields do.
void KeyboardSignals(TradePanelForm* f, const KeyboardParts& k) {
    QWidget* p = k.p;
    QComboBox* hedge = k.hedge;
    QComboBox* contract = k.contract;
    QLineEdit* qty = k.qty;
    QComboBox* type = k.type;
    controls::TXPPriceEdit* price = k.price;
    QObject::connect(k.queryBtn, &QPushButton::clicked, [] { KeyboardQueryClick(true); });
    OnExit(contract, [f, contract] {
        static_cast<ContractCombo*>(contract)->Left();
        if (!FocusWentToList(f)) ContractExit(1, true);
    });
    PriceWordList(f, price, "XPListBox2", &KeyboardPriceWord, 1, k.priceWords);
    QuantityPopup(f, qty, "Panel24");
    CloseDropsOnSurfaceMove(p, f, {"XPListBox2", "Panel24"});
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
    // Every change of the quantity, typed or set by the program (the default volume of a new contract),
    // reaches the quick-deal bar.
    QObject::connect(qty, &QLineEdit::textChanged, [] { SyncQuickDealBar(false, true, false); });
    // A click on either price label takes its price into the price box (at most 15 characters, leading
    // blanks skipped), when it is a price.
    for (QLabel* label : {k.bid, k.ask})
        OnClick(label, [label, price] {
            QString text = label->text();
            while (text.startsWith(QLatin1Char(' ')))
                text.remove(0, 1);
            text.truncate(15);
            if (!(ParsePrice(text.toStdString()) > 0.0001)) return;
            price->setText(text);
            SyncQuickDealBar(false, false, true);
            UpdateOrderPanelQuote(OrderPanelStock, nullptr);
        });
    OnExit(price, [] { PriceEditExit(1); });
    FocusContractBoxOnClick(p, contract);
}

QWidget* BuildKeyboard(TradePanelForm* f) {
    KeyboardParts k = KeyboardFields(f);
    KeyboardPad(f, k);
    KeyboardSignals(f, k);
    return k.p;
}

// A label that runs fn on a double click ("超价点数" puts its row's points back to 0).
// The quick strip's direction and open/close lists: each item's text in its own colour (buy red, sell
// green; 订立 black, 转今 blue, 转让 purple), a selected item in the highlight colours; the closed box
// shows its item in the item's colour.
class QuickItemDelegate : public QStyledItemDelegate {
public:
    QuickItemDelegate(std::vector<QColor> colours, QObject* parent)
        : QStyledItemDelegate(parent), colours_(std::move(colours)) {}
    QColor ColourOf(int row) const {
        return row >= 0 && row < static_cast<int>(colours_.size()) ? colours_[static_cast<size_t>(row)]
                                                                   : QColor(Qt::black);
    }

protected:
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        p->save();
        p->fillRect(option.rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        p->setPen(selected ? pal.color(QPalette::HighlightedText) : ColourOf(index.row()));
        p->setFont(option.font);
        const QString text = index.data(Qt::DisplayRole).toString().left(31);
        p->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    text);
        p->restore();
    }

private:
    std::vector<QColor> colours_;
};

void ColourQuickList(QComboBox* box, std::vector<QColor> colours) {
    auto* d = new QuickItemDelegate(std::move(colours), box);
    box->setItemDelegate(d);
    auto follow = [box, d](int row) {
        QPalette pal = box->palette();
        const QColor c = d->ColourOf(row);
        pal.setColor(QPalette::ButtonText, c);
        pal.setColor(QPalette::Text, c);
        box->setPalette(pal);
    };
    QObject::connect(box, &QComboBox::currentIndexChanged, box, follow);
    follow(box->currentIndex());
}

class DoubleClickLabel : public QLabel {
public:
    DoubleClickLabel(const QString& text, std::function<void()> fn) : QLabel(text), fn_(std::move(fn)) {}

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override { fn_(); }

private:
    std::function<void()> fn_;
};

// Two small arrows that only tell the direction of a click.
QWidget* Arrows(const char* name, std::function<void(int)> fn) {
    auto* w = new QWidget;
    w->setObjectName(name);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    for (int d : {1, -1}) {
        auto* b = new QToolButton;
        b->setObjectName(QString::fromLatin1(name) + (d > 0 ? "Up" : "Down"));
        b->setArrowType(d > 0 ? Qt::UpArrow : Qt::DownArrow);
        b->setFixedSize(16, 11);
        b->setFocusPolicy(Qt::NoFocus);
        QObject::connect(b, &QToolButton::clicked, [fn, d] { fn(d); });
        l->addWidget(b);
    }
    return w;
}

// The active view's security, for the one-click display.
STKPTR ActiveViewStock(TradePanelForm* f) {
    TMFrame* frame = f ? f->Frame() : nullptr;
    if (!frame || !frame->PageContainer || !frame->PageContainer->activePane) return STKPTR();
    return frame->PageContainer->activePane->attr.stock;
}

QWidget* g_quickLabels[3] = {}; // "价格:" and the price spin hide in the one-click display

// The quick order strip's parts (entry, one-click table, account) side by side where the strip is wide
// enough; a part that does not fit goes on to the next row, so that none is drawn over another. The last
// part takes the rest of its row.
class StripPartsLayout : public QLayout {
public:
    explicit StripPartsLayout(QWidget* parent) : QLayout(parent) { setSpacing(0); }
    ~StripPartsLayout() override {
        while (QLayoutItem* it = takeAt(0))
            delete it;
    }
    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int i) const override { return i >= 0 && i < count() ? items_[static_cast<size_t>(i)] : nullptr; }
    QLayoutItem* takeAt(int i) override {
        if (i < 0 || i >= count()) return nullptr;
        QLayoutItem* it = items_[static_cast<size_t>(i)];
        items_.erase(items_.begin() + i);
        return it;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return Arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override {
        int w = 0, h = 0;
        for (QLayoutItem* it : items_)
            if (!it->isEmpty()) {
                w += it->sizeHint().width();
                h = std::max(h, it->sizeHint().height());
            }
        const QMargins m = contentsMargins();
        return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
    }
    QSize minimumSize() const override {
        int w = 0;
        for (QLayoutItem* it : items_)
            if (!it->isEmpty()) w = std::max(w, it->sizeHint().width());
        const QMargins m = contentsMargins();
        w += m.left() + m.right();
        return QSize(w, heightForWidth(w));
    }
    void setGeometry(const QRect& r) override {
        QLayout::setGeometry(r);
        Arrange(r, true);
    }

private:
    // Places the parts in r (when place) and returns the height they take.
    int Arrange(const QRect& r, bool place) const {
        const QMargins m = contentsMargins();
        const QRect area = r.marginsRemoved(m);
        std::vector<QLayoutItem*> shown;
        for (QLayoutItem* it : items_)
            if (!it->isEmpty()) shown.push_back(it);
        int x = area.left(), y = area.top(), rowHeight = 0;
        std::vector<std::pair<QLayoutItem*, int>> row;
        auto endRow = [&] {
            for (size_t i = 0; i < row.size(); ++i) {
                QLayoutItem* it = row[i].first;
                const bool last = it == shown.back();
                const int w = last ? area.right() + 1 - row[i].second : std::min(it->sizeHint().width(), area.width());
                if (place) it->setGeometry(QRect(row[i].second, y, std::max(0, w), rowHeight));
            }
            row.clear();
        };
        for (QLayoutItem* it : shown) {
            const int w = std::min(it->sizeHint().width(), area.width());
            if (!row.empty() && x + w > area.right() + 1) {
                endRow();
                y += rowHeight;
                x = area.left();
                rowHeight = 0;
            }
            row.emplace_back(it, x);
            x += w;
            rowHeight = std::max(rowHeight, it->sizeHint().height());
        }
        endRow();
        return y + rowHeight - area.top() + m.top() + m.bottom();
    }

    std::vector<QLayoutItem*> items_;
};

// The quick strip's widgets that its building steps share.
struct QuickParts {
    QWidget* p = nullptr;
    StripPartsLayout* parts = nullptr;
    QWidget* entry = nullptr;
    QHBoxLayout* l = nullptr;
    QComboBox* contract = nullptr;
    QComboBox* dir = nullptr;
    QComboBox* oc = nullptr;
    QLabel* priceLabel = nullptr;
    controls::TXPPriceEdit* price = nullptr;
    QWidget* priceSpin = nullptr;
    QLineEdit* qty = nullptr;
    QWidget* qtySpin = nullptr;
    FaceButton* send = nullptr;
    QVBoxLayout* checks = nullptr;
    QCheckBox* keep = nullptr;
    QCheckBox* oneClick = nullptr;
    FaceButton* query = nullptr;
};

// The entry part's widgets: contract, direction, offset, price, quantity, 下单 and the two check boxes.
QuickParts QuickEntryFields(TradePanelForm* f) {
    auto* p = new QWidget;
    p->setObjectName("PanelF22");
    p->setAutoFillBackground(true);
    auto* parts = new StripPartsLayout(p);
    parts->setContentsMargins(4, 2, 4, 2);
    // The entry part: contract, direction, offset, price, quantity, 下单 and the two check boxes.
    auto* entry = new QWidget;
    entry->setObjectName("PanelF24");
    auto* l = new QHBoxLayout(entry);
    l->setContentsMargins(0, 0, 0, 0);
    auto* contract = ContractBox(f, TradeCtl::XPComboBoxF1, "XPComboBoxF1", 2);
    auto* dir = Put(f, TradeCtl::XPComboBoxF9, new QComboBox, "XPComboBoxF9");
    dir->addItems({Q("1.买入"), Q("3.卖出")});
    auto* oc = Put(f, TradeCtl::XPComboBoxF10, new QComboBox, "XPComboBoxF10");
    oc->addItems({Q("1.订立"), Q("2.转今"), Q("3.转让")});
    ColourQuickList(dir, {QColor(255, 0, 0), QColor(0, 128, 0)});
    ColourQuickList(oc, {QColor(Qt::black), QColor(0, 0, 255), QColor(210, 0, 210)});
    auto* priceLabel = new QLabel(Q("价格:"));
    auto* price = Put(f, TradeCtl::XPPriceEditF7, new controls::TXPPriceEdit, "XPPriceEditF7");
    price->setMaximumWidth(80);
    auto* priceSpin = Arrows("XPUpDownF12", [](int d) { PriceSpin(2, d); });
    auto* qty = Put(f, TradeCtl::XPEditF19, new QLineEdit("1"), "XPEditF19");
    controls::DigitsOnly(qty, kQuantityDigits);
    qty->setMaximumWidth(50);
    Spin(f, TradeCtl::XPUpDownF13, "XPUpDownF13");
    auto* qtySpin = Arrows("XPUpDownF13Arrows", [](int d) { QuickQuantitySpin(d); });
    auto* send = Put(f, TradeCtl::XPButtonF53, new FaceButton(Q("下单")), "XPButtonF53");
    send->setObjectName("XPButtonF53");
    auto* checks = new QVBoxLayout;
    checks->setSpacing(0);
    auto* keep = Put(f, TradeCtl::XPCheckBoxF4, new QCheckBox(Q("屏蔽行情快捷键")), "XPCheckBoxF4");
    keep->setChecked(true);
    auto* oneClick = Put(f, TradeCtl::XPCheckBoxF5, new QCheckBox(Q("一键下单")), "XPCheckBoxF5");
    checks->addWidget(keep);
    checks->addWidget(oneClick);
    return {p,         parts, entry,   l,    contract, dir,  oc,       priceLabel, price,
            priceSpin, qty,   qtySpin, send, checks,   keep, oneClick, nullptr};
}

// The one-click table: the keys of rows 1 and 2 with their over-price points.
QWidget* QuickOneClickTable(TradePanelForm* f) {
    auto* table = Put(f, TradeCtl::PanelF25, new QWidget, "PanelF25");
    auto* tg = new QGridLayout(table);
    tg->setContentsMargins(2, 0, 2, 0);
    tg->setVerticalSpacing(0);
    auto keyLabel = [&](TradeCtl c, const char* name) {
        auto* k = Put(f, c, new QLabel("---"), name);
        k->setStyleSheet("font-weight: bold; color: blue;");
        return k;
    };
    auto coloured = [](const char* t, const char* colour) {
        auto* x = new QLabel(Q(t));
        x->setStyleSheet(QString("color: %1;").arg(colour));
        return x;
    };
    auto red = [&](const char* t) { return coloured(t, "red"); };
    auto green = [&](const char* t) { return coloured(t, "rgb(0,128,0)"); };
    // Row 1 buys at the ask and sells at the bid, row 2 the other way round.
    struct KeyRow {
        const char* buyAt;
        TradeCtl buyKey;
        const char* buyName;
        const char* sellAt;
        TradeCtl sellKey;
        const char* sellName;
    };
    const KeyRow keyRows[] = {
        {"卖价", TradeCtl::LabelKey5, "LabelKey5", "买价", TradeCtl::LabelKey7, "LabelKey7"},
        {"买价", TradeCtl::LabelKey6, "LabelKey6", "卖价", TradeCtl::LabelKey8, "LabelKey8"}};
    for (int r = 0; r < 2; ++r) {
        const KeyRow& k = keyRows[r];
        tg->addWidget(new QLabel(Q(k.buyAt)), r, 0);
        tg->addWidget(red("买进"), r, 1);
        tg->addWidget(keyLabel(k.buyKey, k.buyName), r, 2);
        tg->addWidget(new QLabel(Q(k.sellAt)), r, 3);
        tg->addWidget(green("卖出"), r, 4);
        tg->addWidget(keyLabel(k.sellKey, k.sellName), r, 5);
    }
    for (int row : {1, 2}) {
        auto* label = new DoubleClickLabel(Q("超价点数"), [row] { QuickPointsReset(row); });
        label->setObjectName(row == 1 ? "LabelF83" : "LabelF84");
        auto* box = Put(f, row == 1 ? TradeCtl::XPEditF20 : TradeCtl::XPEditF21, new QLineEdit("0"),
                        row == 1 ? "XPEditF20" : "XPEditF21");
        box->setMaximumWidth(36);
        controls::DigitsOnly(box, 5);
        QObject::connect(box, &QLineEdit::textEdited, [row] { QuickPointsEdited(row); });
        tg->addWidget(label, row - 1, 6);
        tg->addWidget(box, row - 1, 7);
        tg->addWidget(
            Arrows(row == 1 ? "XPUpDownF14" : "XPUpDownF15", [row](int d) { QuickPointsSpin(row, d); }),
            row - 1, 8);
    }
    table->setMinimumWidth(274);
    table->setVisible(false);
    tg->setColumnStretch(9, 1);
    return table;
}

// Lays the entry part out, then puts the entry, the table and the account part into the strip.
void QuickPlaceParts(TradePanelForm* f, QuickParts& q, QWidget* table) {
    QHBoxLayout* l = q.l;
    l->addWidget(new QLabel(Q("商品:")));
    l->addWidget(q.contract);
    l->addWidget(q.dir);
    l->addWidget(q.oc);
    l->addWidget(q.priceLabel);
    l->addWidget(q.price);
    l->addWidget(q.priceSpin);
    l->addWidget(new QLabel(Q("数量:")));
    l->addWidget(q.qty);
    l->addWidget(q.qtySpin);
    l->addWidget(q.send);
    l->addLayout(q.checks);
    StripPartsLayout* parts = q.parts;
    parts->addWidget(q.entry);
    parts->addWidget(table);
    // The account part: the funds and the openable quantity with 查询.
    auto* account = new QWidget;
    account->setObjectName("PanelF29");
    auto* al = new QHBoxLayout(account);
    al->setContentsMargins(12, 0, 0, 0);
    al->addWidget(new QLabel(Q("可用资金:")));
    auto* funds = Put(f, TradeCtl::LabelF65, new QLabel, "LabelF65");
    auto* openable = Put(f, TradeCtl::LabelF66, new QLabel, "LabelF66");
    auto* query = Put(f, TradeCtl::XPButtonF54, new FaceButton(Q("查询")), "XPButtonF54");
    funds->setMinimumWidth(QFontMetrics(funds->font()).horizontalAdvance(Q("000000000.00")));
    openable->setMinimumWidth(QFontMetrics(openable->font()).horizontalAdvance(Q("00000")));
    al->addWidget(funds);
    al->addWidget(new QLabel(Q("可    开:")));
    al->addWidget(openable);
    al->addWidget(query);
    al->addStretch(1);
    parts->addWidget(account);
    q.query = query;
}

// What the quick strip's widgets do.
void QuickSignals(TradePanelForm* f, const QuickParts& q) {
    g_quickLabels[0] = q.priceLabel;
    g_quickLabels[1] = q.priceSpin;
    QObject::connect(q.send, &QPushButton::clicked, [] { QuickOrderClick(); });
    QObject::connect(q.query, &QPushButton::clicked, [] { QuickQueryClick(true); });
    OnExit(q.contract, [f] {
        if (!FocusWentToList(f)) ContractExit(2, true);
    });
    QObject::connect(q.dir, qOverload<int>(&QComboBox::activated),
                     [] { UpdateOrderPanelQuote(OrderPanelStock, nullptr); });
    QObject::connect(q.oneClick, &QCheckBox::clicked, [f](bool on) {
        QuickOneClick(on, ActiveViewStock(f));
        for (QWidget* w : g_quickLabels)
            if (w) w->setVisible(!on);
    });
    QObject::connect(q.keep, &QCheckBox::clicked, [] { TradeView().Focus(TradeCtl::XPComboBoxF1); });
    QObject::connect(q.p, &QObject::destroyed, [] { g_quickLabels[0] = g_quickLabels[1] = nullptr; });
}

QWidget* BuildQuick(TradePanelForm* f) {
    QuickParts q = QuickEntryFields(f);
    QWidget* table = QuickOneClickTable(f);
    QuickPlaceParts(f, q, table);
    QuickSignals(f, q);
    return q.p;
}

const char* const kBarCaptions[] = {"买订立", "卖订立", "买转今", "卖转今", "买转让", "卖转让"};

// An order button of the quick-deal bar: the button's face from the style, its caption drawn from its
// number.
class BarButton : public OrderButton {
public:
    explicit BarButton(int number) : OrderButton(Q(kBarCaptions[number])), number_(number) {}

protected:
    void DrawCaption(QPainter& p) override {
        // The caption is drawn onto a surface of its own, which then goes over the face.
        QImage surface(size(), QImage::Format_ARGB32_Premultiplied);
        surface.fill(Qt::transparent);
        {
            plat::Canvas dc(&surface);
            DrawBarButtonCaption(&dc, number_, plat::Rect{0, 0, width(), height()}, isEnabled());
        }
        p.drawImage(0, 0, surface);
    }

private:
    int number_;
};

QWidget* BuildBar(TradePanelForm* f) {
    auto* b = new QWidget;
    b->setObjectName("PanelQuickDeal");
    auto* l = new QHBoxLayout(b);
    l->setContentsMargins(4, 1, 4, 1);
    // At least 80 pixels, and as wide as its code.
    auto* contract = Put(f, TradeCtl::XPComboBox8, new CodeCombo(80), "XPComboBox8");
    auto* qty = Put(f, TradeCtl::XPEdit12, new QLineEdit("1"), "XPEdit12");
    controls::DigitsOnly(qty, kQuantityDigits);
    qty->setFixedWidth(40);
    Spin(f, TradeCtl::XPUpDown1, "XPUpDown1");
    auto* price = Put(f, TradeCtl::XPPriceEdit2, new controls::TXPPriceEdit, "XPPriceEdit2");
    price->setFixedWidth(64);
    auto* qtyCaption = new QLabel(Q("数量:"));
    auto* priceCaption = new QLabel(Q("价格:"));
    l->addWidget(contract);
    l->addWidget(qtyCaption);
    l->addWidget(qty);
    l->addWidget(priceCaption);
    l->addWidget(price);
    // A click on the bar's captions is a click on the keyboard panel: the keyboard goes to its contract box.
    for (QLabel* caption : {qtyCaption, priceCaption})
        FocusContractBoxOnClick(caption, f->Control(TradeCtl::ComboBox1));
    // The price spin steps the panel's price and shows it here.
    l->addWidget(Arrows("XPUpDown2", [](int d) { BarPriceSpin(d); }));
    static const char* names[] = {"XPButton42", "XPButton43", "XPButton44",
                                  "XPButton45", "XPButton46", "XPButton47"};
    static const TradeCtl controls[] = {TradeCtl::XPButton42, TradeCtl::XPButton43, TradeCtl::XPButton44,
                                        TradeCtl::XPButton45, TradeCtl::XPButton46, TradeCtl::XPButton47};
    for (int n : {0, 3, 5, 1, 2, 4}) {
        auto* btn = new BarButton(n);
        btn->setObjectName(names[n]);
        f->RegisterControl(controls[n], btn);
        btn->setFixedWidth(65);
        QObject::connect(btn, &QPushButton::clicked, [n] { BarOrderButton(n); });
        l->addWidget(btn);
    }
    l->addStretch(1);
    QObject::connect(contract->lineEdit(), &QLineEdit::textEdited, [] { BarContractChanged(); });
    OnExit(contract, [] { BarContractExit(); });
    QObject::connect(qty, &QLineEdit::textEdited, [] { SyncOrderPanelFromQuickDealBar(false, true, false); });
    QObject::connect(price, &QLineEdit::textEdited,
                     [] { SyncOrderPanelFromQuickDealBar(false, false, true); });
    OnExit(price, [] { BarPriceExit(); });
    return b;
}

} // namespace

namespace {

// The active view follows the order panel's contract: a chart shows it with its block, a quote list
// selects its row.
void LinkActiveView(const STKPTR& s) {
    TradePanelForm* f = GetTradePanelForm();
    TMFrame* frame = f ? f->Frame() : nullptr;
    if (!frame || !frame->PageContainer || !frame->PageContainer->activePane || !s.IsValid()) return;
    TMultiViewChild* pane = frame->PageContainer->activePane;
    if (IsChartView(pane->attr.viewType)) {
        pane->Notify(NOTIFY_SHOW_STOCK, s, TBlockGroup::FindBlockOfStock(s), 0);
    } else if (pane->attr.viewType == VIEW_TYPE_REPORT) {
        if (auto* r = dynamic_cast<TReport*>(pane)) r->LocateStock(s);
    }
}

} // namespace

void PointAtChartQuoteCell(const STKPTR& s, bool bid1) {
    TradePanelForm* f = GetTradePanelForm();
    TMFrame* frame = f ? f->Frame() : nullptr;
    if (!frame || !frame->PageContainer || !s.IsValid()) return;
    TMultiViewChild* pane = frame->PageContainer->activePane;
    auto* chart = pane && IsChartView(pane->attr.viewType) ? dynamic_cast<TDrawView*>(pane) : nullptr;
    if (!chart || chart->attr.stock.market != s.market || chart->attr.stock.index != s.index) return;
    QWidget* quote = chart->MsgPage;
    // Cells 0 to 4 are ask 5 to ask 1, cells 5 to 9 bid 1 to bid 5.
    const plat::Rect& cell = chart->headerHitRects[bid1 ? 5 : 4];
    if (!quote || !quote->isVisible() || cell.right <= cell.left) return;
    QCursor::setPos(quote->mapToGlobal(QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2)));
}

void DrawBarButtonCaption(plat::Canvas* dc, int number, const plat::Rect& r, bool enabled) {
    if (!dc || number < 0 || number > 5) return;
    const std::string caption = GbkOf(kBarCaptions[number]);
    const plat::Font font = plat::CreateFont(plat::FontSpec{"宋体", -14, 700});
    dc->SaveDC();
    dc->SelectFont(font);
    dc->SetBkMode(plat::BK_TRANSPARENT);
    // One GBK character is two bytes.
    const plat::Size one = dc->GetTextExtent(std::string_view(caption).substr(0, 2));
    const int x = (r.left + r.right - 3 * one.cx - 1) / 2;
    const int y = (r.top + r.bottom - one.cy) / 2;
    auto ink = [enabled](int red, int green, int blue) {
        const QColor c = OrderCaptionInk(enabled, QColor(red, green, blue));
        return plat::Rgb(c.red(), c.green(), c.blue());
    };
    const bool buy = number % 2 == 0;
    dc->SetTextColor(buy ? ink(255, 0, 0) : ink(0, 128, 0));
    TextOutAA(dc, x, y, caption.data(), 2);
    const int offset = number / 2; // 订立, 转今, 转让
    dc->SetTextColor(offset == 0 ? ink(255, 0, 0) : offset == 1 ? ink(0, 0, 255) : ink(0, 128, 0));
    TextOutAA(dc, x + one.cx, y, caption.data() + 2, 4);
    dc->RestoreDC();
}

void ApplyQuickPanelColour(TradePanelForm* f) {
    QWidget* p = f ? f->findChild<QWidget*>("PanelF22") : nullptr;
    if (!p) return;
    const uint32_t rgb = OrderAreaColor(TradeSettings.OrderColor);
    const QColor back((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    const QString sheet = QString("#PanelF22 { background: %1; }").arg(back.name());
    p->setStyleSheet(sheet);
    // The buttons draw their face from the scheme.
    for (const char* name : {"XPButtonF53", "XPButtonF54"})
        if (auto* b = p->findChild<QWidget*>(name)) b->update();
}

void AfterTradeLogin(TradePanelForm* f) {
    ApplyOrderPanelSettings(ActiveViewStock(f));
    const bool oneClick = OrderUiMode == 2;
    for (QWidget* w : g_quickLabels)
        if (w) w->setVisible(!oneClick);
    ApplyQuickPanelColour(f);
}

void KeyboardFocusTick(TradePanelForm* f) {
    if (!f || OrderUiMode != 1) return;
    QWidget* pad = f->Control(TradeCtl::OwnerDrawPanel1);
    QWidget* panel = f->findChild<QWidget*>("Panel12");
    if (!pad || !panel || !panel->isVisible()) return;
    QWidget* focus = QApplication::focusWidget();
    const bool inPad = focus && (focus == pad || pad->isAncestorOf(focus));
    TMFrame* frame = f->Frame();
    const bool active = frame ? frame->isActiveWindow() || f->isActiveWindow() : f->isActiveWindow();
    if (!KeyboardFocusReturnDue(plat::TickCount(), plat::LastInputTick(), inPad, active)) return;
    // Only the focus moves; no key is pressed.
    if (QWidget* q = f->Control(TradeCtl::XPButton39)) q->setFocus(Qt::OtherFocusReason);
}

void BuildOrderPanels(TradePanelForm* f) {
    LinkViewsToStock = LinkActiveView;
    g_stack = new QStackedWidget;
    g_stack->setObjectName("OrderPanels");
    QObject::connect(f, &QObject::destroyed, [] {
        g_stack = nullptr;
        g_bar = nullptr;
    });
    g_stack->addWidget(BuildNormal(f));
    g_stack->addWidget(BuildKeyboard(f));
    f->OrderPlace()->layout()->addWidget(g_stack);

    auto* quick = BuildQuick(f);
    f->BarPlace()->layout()->addWidget(quick);
    ApplyQuickPanelColour(f);
    g_bar = BuildBar(f);
    // The bar runs across the main window under its tool bar, for trading while the panel floats.
    if (TMFrame* frame = f->Frame()) {
        g_bar->setParent(frame);
        g_bar->setAutoFillBackground(true);
        SetFrameQuickDealBar(g_bar);
        QObject::connect(f, &QObject::destroyed, g_bar, &QObject::deleteLater);
    } else {
        f->BarPlace()->layout()->addWidget(g_bar);
    }
    LayOutOrderPanels(f);
}

void LayOutOrderPanels(TradePanelForm* f) {
    if (!g_stack) return;
    const bool quick = OrderUiMode == 2;
    g_stack->setVisible(!quick);
    g_stack->setCurrentIndex(OrderUiMode == 1 ? 1 : 0);
    if (QWidget* q = f->findChild<QWidget*>("PanelF22")) q->setVisible(quick);
    if (!g_bar) return;
    const bool bar = !quick && f->Floating() && TradeSettings.QuickDeal && TradePanel().page >= 12;
    if (g_bar->isVisibleTo(g_bar->parentWidget()) == bar) return;
    g_bar->setVisible(bar);
    if (TMFrame* frame = f->Frame()) frame->LayoutChildren();
}
