// The trade parameters dialog.
#include "trading/orders/OptionDlg.h"

#include "controls/Xpedit.h"
#include "controls/Xpupdown.h"

#include "foundation/LinkOpener.h"
#include "foundation/SettingDefaults.h"
#include "foundation/TypedNumber.h"
#include "platform/Canvas.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Sound.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TradeText.h"
#include "trading/connection/TraderApi.h"
#include "trading/orders/ManualOrder.h"
#include "trading/orders/OrderPanels.h"
#include "trading/orders/TradeParameters.h"
#include "views/FrameServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTabBar>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

namespace {

// Builds the trade parameters dialog, loads its controls from TradeSettings, ContractTable and
// ShortcutNames, and writes the user's choices back. Changes are stored at two different times:
// the settings on the first three pages and the quick-order keys wait for OK, where XPButton1Click
// collects them, while list layouts, automatic stops, per-product values and short names are
// stored as soon as they are changed, so a cancel does not undo them. The tabs from the default
// volumes onward share one page widget, which ShowPage dresses according to page_; the click and
// change handlers read page_ to know what they are editing. RunTradeParametersDialog runs the
// dialog modally and afterwards brings the order panels in line with the new mode, layout and
// default price.
int Ask(QWidget*, const char* text, const char* title, uint32_t style) {
    return TradeMessage(text, title, style | plat::MB_TOPMOST);
}

QSpinBox* Spin(int lo, int hi, int value) {
    auto* s = new QSpinBox;
    s->setRange(lo, hi);
    s->setValue(std::clamp(value, lo, hi));
    s->setMaximumWidth(70);
    return s;
}

// A stored index outside the list selects the first item instead: with four items, a stored 7 or
// -1 becomes 0. Callers store currentIndex back, so the order of the items is the meaning of the
// setting.
QComboBox* Choice(std::initializer_list<const char*> items, int index) {
    auto* c = new QComboBox;
    for (const char* i : items)
        c->addItem(QString::fromUtf8(i));
    c->setCurrentIndex(index >= 0 && index < c->count() ? index : 0);
    return c;
}

QLabel* Note(const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text));
    l->setStyleSheet("color: gray");
    return l;
}

// A row of widgets and words.
QHBoxLayout* Row(std::initializer_list<QWidget*> parts) {
    auto* h = new QHBoxLayout;
    for (QWidget* w : parts)
        h->addWidget(w);
    h->addStretch(1);
    return h;
}

QLabel* Words(const char* text) {
    return new QLabel(QString::fromUtf8(text));
}

// A check box governing a value: the value is enabled only while checked, and returns to rest when unchecked.
void Govern(QCheckBox* box, TOptionNumber* value, int rest) {
    value->setEnabled(box->isChecked());
    QObject::connect(box, &QCheckBox::toggled, value, [value, rest](bool on) {
        value->setEnabled(on);
        if (!on) value->SetValue(rest);
    });
}

// The time-out pair: at most one checked; a box checked shows its up-down's position, an unchecked box's
// value is 5.
void Pair(QCheckBox* a, TOptionNumber* av, QCheckBox* b, TOptionNumber* bv) {
    auto wire = [](QCheckBox* self, TOptionNumber* v, QCheckBox* other) {
        QObject::connect(self, &QCheckBox::toggled, v, [v, other](bool on) {
            v->setEnabled(on);
            if (on) {
                v->ShowPosition();
                other->setChecked(false);
            } else {
                v->SetValue(5);
            }
        });
    };
    wire(a, av, b);
    wire(b, bv, a);
}

// The key comes back in GBK, as the store functions and GbkEqualNoCase take it; text for the
// screen goes through Utf8Of first. The index is not checked, so it must lie within
// ContractTable.count.
std::string ProductKey(int index) {
    return ProductKeyOfContract(&ContractTable.entries[index]);
}

// The first contract of each product, in table order.
std::vector<int> ProductHeads() {
    std::vector<int> heads;
    std::string previous;
    for (int i = 0; i < ContractTable.count; ++i) {
        std::string key = ProductKey(i);
        if (i > 0 && key == previous) continue;
        previous = key;
        heads.push_back(i);
    }
    return heads;
}

// Side 0 is the buy line and side 1 the sell line, the same index that the tick arrays use. The
// figures are padded to four places, so a stop of 10 prints as two blanks and 10, and the columns
// line up in the list's font. They are read from ContractTable at the time of the call, so a line
// must be made anew after a change.
QString AutoStopLine(int index, int side) {
    const CContractInfo& e = ContractTable.entries[index];
    char text[160];
    const std::string key = Utf8Of(ProductKey(index));
    std::snprintf(text, sizeof(text), " %2s    %s: 损%4u     盈%4u     浮%4u", key.c_str(),
                  side == 0 ? "买  " : "  卖", e.AutoStopTicks[side], e.AutoProfitTicks[side],
                  e.AutoTrailTicks[side]);
    return QString::fromUtf8(text);
}

// The page chooses the field: the hedge page prints a word, the open-volume page DefVol and any
// other page DefCloseVol. A DefaultHeage other than 1 or 2 is shown as 投机, the same word that
// index 0 has in the hedge list.
QString ValueLine(int page, int index) {
    const CContractInfo& e = ContractTable.entries[index];
    char text[96];
    const std::string key = Utf8Of(ProductKey(index));
    if (page == TOptionDlg::HEDGE)
        std::snprintf(text, sizeof(text), "%2s : %s", key.c_str(),
                      e.DefaultHeage == 1   ? "保值"
                      : e.DefaultHeage == 2 ? "套利"
                                            : "投机");
    else
        std::snprintf(text, sizeof(text), "%2s : %i", key.c_str(),
                      page == TOptionDlg::DEF_VOL ? e.DefVol : e.DefCloseVol);
    return QString::fromUtf8(text);
}

const QColor kMarked(185, 218, 255);

} // namespace

TOptionNumber::TOptionNumber(const char* editName, const char* upDownName, int lo, int hi, int value)
    : edit_(new controls::TXPEdit), upDown_(new controls::TXPUpDown), lo_(lo), hi_(hi) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    edit_->setObjectName(editName);
    edit_->setFixedWidth(52);
    upDown_->setObjectName(upDownName);
    upDown_->setFixedWidth(16);
    // The range is set and the edit attached before the position is given, so that the loaded
    // value meets its limits and has an edit to appear in.
    upDown_->Min = lo;
    upDown_->Max = hi;
    // Without separators the text stays plain digits, which is what the event filter lets the user
    // type and what Limited reads back.
    upDown_->Thousands = false;
    row->addWidget(edit_);
    row->addWidget(upDown_);
    upDown_->SetAssociate(edit_);
    upDown_->SetPosition(value);
    setFixedHeight(edit_->sizeHint().height());
    upDown_->setFixedHeight(edit_->sizeHint().height());
    // Installed after the up-down's own filter, so it runs first: the arrow keys step from the number shown.
    edit_->installEventFilter(this);
    upDown_->installEventFilter(this);
}

// The leading :: calls the free function of the same name, which takes a std::string; this member
// only converts the QString for it.
int TOptionNumber::LimitedNumber(const QString& text, int lo, int hi) {
    return ::LimitedNumber(text.toStdString(), lo, hi);
}

// Reads the text of the edit, not the up-down's position: a number just typed may not have reached
// the position yet. The OK handler and the stepping code both use it.
int TOptionNumber::Limited() const {
    return LimitedNumber(edit_->text(), lo_, hi_);
}

void TOptionNumber::SetValue(int value) {
    upDown_->SetPosition(value);
}

// Setting the position to its own value writes the number into the edit again, which matters when
// the text was emptied or edited while the position stayed.
void TOptionNumber::ShowPosition() {
    upDown_->SetPosition(upDown_->Position());
}

// Watches both the edit and the up-down. For a step, the number shown is first made the position
// and the event is then passed on, so the up-down's own handling steps from it: with position 5
// and 12 typed, the next step starts from 12. For other keys in the edit, returning true swallows
// the key.
bool TOptionNumber::eventFilter(QObject* o, QEvent* e) {
    const bool step = (o == upDown_ && (e->type() == QEvent::MouseButtonPress ||
                                        e->type() == QEvent::MouseButtonDblClick)) ||
                      (e->type() == QEvent::KeyPress &&
                       (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Up ||
                        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Down));
    // A step starts from the number the edit shows.
    if (step) upDown_->SetPosition(Limited());
    if (o == edit_ && e->type() == QEvent::KeyPress) {
        // Only digits are typed; keys that type nothing (editing, moving, the Ctrl keys) pass. A value
        // loaded below 0 keeps its sign while its digits are edited.
        auto* k = static_cast<QKeyEvent*>(e);
        // Ctrl, Alt and Meta combinations pass untouched, so copy and paste work. Pasted text is
        // therefore not filtered here; the range is applied when Limited reads the edit.
        if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        // The bound of 128 matters because isDigit also accepts digits of other scripts, such as
        // the full-width ones, which must not get into the edit. A minus sign is blocked too.
        // Backspace and the arrows carry no printable text and fall through.
        for (QChar c : k->text())
            if (c.isPrint() && !(c.isDigit() && c.unicode() < 128)) return true;
    }
    return QWidget::eventFilter(o, e);
}

namespace {

// The play button of the deal sound: no caption, a black play symbol drawn with a one-pixel pen.
class PlayButton : public QPushButton {
protected:
    void paintEvent(QPaintEvent* e) override {
        QPushButton::paintEvent(e);
        QPainter p(this);
        p.setPen(QPen(Qt::black, 1));
        p.drawPoint(6, 6);
        p.drawPoint(6, 16);
        // Rows 7 to 15: from x = 6 to the row's end, the end itself not drawn.
        static const int ends[] = {9, 11, 13, 15, 16, 15, 13, 11, 9};
        // drawLine includes its end point, hence the - 1. Row 7 has the end 9 and covers x = 6 to
        // 8; row 11, the tip, has ends[4] = 16 and covers 6 to 15; row 15 is as short as row 7.
        for (int row = 7; row <= 15; ++row)
            p.drawLine(6, row, ends[row - 7] - 1, row);
    }
};

// The tab strip: every caption whole, the eight tabs side by side within the dialog's width (the style's
// room around a caption made narrower).
class ParameterTabs : public QTabBar {
public:
    ParameterTabs() {
        // QProxyStyle takes ownership of the style it wraps, so it is given a fresh instance of
        // the application's style by name; wrapping QApplication::style() itself would tie the
        // whole application's style to this strip.
        auto* style = new NarrowTabStyle(QStyleFactory::create(QApplication::style()->name()));
        // setStyle does not take ownership, so the strip is made the parent and the style is
        // deleted together with it.
        style->setParent(this);
        setStyle(style);
        setUsesScrollButtons(false);
        setElideMode(Qt::ElideNone);
        setExpanding(false);
    }

private:
    class NarrowTabStyle : public QProxyStyle {
    public:
        using QProxyStyle::QProxyStyle;
        int pixelMetric(PixelMetric metric, const QStyleOption* option,
                        const QWidget* widget) const override {
            return metric == PM_TabBarTabHSpace ? kCaptionRoom
                                                : QProxyStyle::pixelMetric(metric, option, widget);
        }
    };
    static constexpr int kCaptionRoom = 12; // pixels beside a caption, both sides together
};

} // namespace

TOptionDlg::TOptionDlg(QWidget* owner) : QDialog(owner) {
    setObjectName("TOptionDlg");
    setWindowTitle(QStringLiteral("交易参数设置"));
    setFixedSize(648, 443);
    QFont f(QString::fromStdString(plat::MapFaceName("宋体")));
    f.setPixelSize(12);
    setFont(f);
    auto* l = new QVBoxLayout(this);
    tabs_ = new ParameterTabs;
    tabs_->setObjectName("XPTabControl1");
    for (const char* t : {"交易界面", "快捷操作", "止损止盈", "自动止损止盈", "默认开仓手数", "默认平仓手数",
                          "默认投保标记", "快捷键"})
        tabs_->addTab(QString::fromUtf8(t));
    l->addWidget(tabs_);
    stack_ = new QStackedWidget;
    // Pages 0 to 3 each serve one tab, while pages_[4] serves all the tabs after them. The
    // builders read the settings at this moment, so a dialog object shows the state of its
    // construction and must be created anew for each run.
    pages_[0] = BuildGeneral();
    pages_[1] = BuildQuick();
    pages_[2] = BuildStops();
    pages_[3] = BuildAutoStops();
    pages_[4] = BuildProducts();
    for (QWidget* p : pages_)
        stack_->addWidget(p);
    // The quick-order keys live on a page of their own that no tab selects.
    stack_->addWidget(BuildQuickKeys());
    l->addWidget(stack_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Words("修改参数前，请先"));
    auto* help = new QLabel(QStringLiteral("<a href=\"#\">查看帮助</a>"));
    help->setObjectName("Label55");
    bottom->addWidget(help);
    bottom->addStretch(1);
    reset_ = new QPushButton(QStringLiteral("全部复位"));
    reset_->setObjectName("XPButton5");
    auto* ok = new QPushButton(QStringLiteral("确定"));
    ok->setObjectName("XPButton1");
    ok->setDefault(true);
    // 取消 lies beyond the dialog's client area: the user cancels with Esc or the close box.
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName("XPButton2");
    cancel->setFocusPolicy(Qt::NoFocus);
    cancel->move(width() + 8, height() + 8);
    bottom->addWidget(reset_);
    bottom->addWidget(ok);
    l->addLayout(bottom);
    connect(help, &QLabel::linkActivated, this, [this] { Label55Click(); });
    connect(reset_, &QPushButton::clicked, this, [this] { XPButton5Click(); });
    // The values are taken and stored before accept ends the modal loop, since
    // RunTradeParametersDialog compares the old order mode with the new one as soon as exec
    // returns.
    connect(ok, &QPushButton::clicked, this, [this] {
        XPButton1Click();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A speculation-only account has no hedge page: the tab after 默认平仓手数 shows the short names.
    if (SpeculationOnly()) {
        specOnly_ = true;
        // Removed before currentChanged is connected, so the removal cannot switch pages. From
        // here on a tab's index and its page differ behind this point, and PageOfTab makes up for
        // it.
        tabs_->removeTab(HEDGE);
    }
    connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) { ShowPage(PageOfTab(tab)); });
    tabs_->setCurrentIndex(0);
    // Called directly because tab 0 is already current after the tabs were added, so the line
    // above emits no change and page_ and the reset button would not be set up.
    ShowPage(GENERAL);
}

// ---- the quick-order keys

namespace {

// One quick-order key: the object name of its edit, its caption, and the index of its group box in
// kQuickKeyGroups.
struct QuickKeyItem {
    const char* edit;
    const char* label;
    int group;
};
// The position in this table is the item number used by FindOptionShortcut and SetOptionShortcut,
// and the code relies on its ranges: 0 and 1 are the directions, 2 to 4 the offsets, 5 to 8 the
// price keys, 9 to 11 the cancel keys and 12 to 14 the close keys. Moving an entry changes which
// stored key it edits and which conflict rule applies to it.
const QuickKeyItem kQuickKeys[15] = {
    {"XPEditF24", "买入:", 0},     {"XPEditF25", "卖出:", 0},     {"XPEditF26", "开仓:", 0},
    {"XPEditF27", "平仓:", 0},     {"XPEditF28", "平今:", 0},     {"XPEditF5", "卖价买进:", 1},
    {"XPEditF8", "买价买进:", 1},  {"XPEditF9", "买价卖出:", 1},  {"XPEditF10", "卖价卖出:", 1},
    {"XPEditF14", "撤开仓单:", 2}, {"XPEditF15", "撤平仓单:", 2}, {"XPEditF29", "全部撤单:", 2},
    {"XPEditF20", "平多仓:", 3},   {"XPEditF21", "平空仓:", 3},   {"XPEditF22", "全部平仓:", 3},
};
const char* const kQuickKeyGroups[4] = {" 买卖、开平快捷键 ", " 快速超价快捷键 ", " 快速撤单快捷键 ",
                                        " 快速平仓快捷键 "};

} // namespace

QWidget* TOptionDlg::BuildQuickKeys() {
    auto* page = new QWidget;
    page->setObjectName("PanelF1");
    auto* row = new QHBoxLayout(page);
    QGridLayout* grids[4];
    for (int g = 0; g < 4; ++g) {
        auto* box = new QGroupBox(QString::fromUtf8(kQuickKeyGroups[g]));
        grids[g] = new QGridLayout(box);
        row->addWidget(box, 0, Qt::AlignTop);
    }
    for (int i = 0; i < 15; ++i) {
        const QuickKeyItem& k = kQuickKeys[i];
        auto* e = new QLineEdit;
        e->setObjectName(k.edit);
        e->setFixedWidth(30);
        // Room for the typed character beside the remembered one; the change keeps one.
        e->setMaxLength(2);
        quickKeys_[i] = e;
        QGridLayout* g = grids[k.group];
        const int r = g->rowCount();
        g->addWidget(Words(k.label), r, 0);
        g->addWidget(e, r, 1);
        connect(e, &QLineEdit::textChanged, this, [this, i] { QuickKeyChanged(i); });
    }
    // Each edit takes its item's key; the rules of a change run on these fills.
    for (int i = 0; i < 15; ++i) {
        char key = 0;
        int number = 0;
        FindOptionShortcut(i, &key, &number);
        quickKeys_[i]->setText(key ? QString(QChar(key)) : QString());
    }
    return page;
}

// The key as the edit shows it, 0 when it is empty. XPButton1Click stores this value, not
// quickKeyOf_.
char TOptionDlg::QuickKey(int item) const {
    const QString t = quickKeys_[item]->text();
    return t.isEmpty() ? 0 : static_cast<char>(t.at(0).toLatin1());
}

// Reduces the edit to a single upper-case letter or digit and keeps it distinct within its group.
// quickKeyOf_ remembers the accepted key, to tell the new character from the old one and to
// restore the old one after a bad character. quickKeysFilling_ stops the setText and clear calls
// below from entering this method again.
void TOptionDlg::QuickKeyChanged(int item) {
    if (quickKeysFilling_) return;
    QLineEdit* e = quickKeys_[item];
    const QString t = e->text();
    if (t.isEmpty()) return;
    // The edit can hold two characters for a moment, and the new one may stand on either side.
    // With B remembered, "Bk" starts with B, so the second character k is taken; "kB" does not, so
    // the first is taken. Both become K.
    const QChar typed = t.size() > 1 && t.at(0).toLatin1() == quickKeyOf_[item] ? t.at(1) : t.at(0);
    quickKeysFilling_ = true;
    const bool ok = typed.unicode() < 128 && typed.isLetterOrNumber();
    if (!ok) {
        e->setText(quickKeyOf_[item] ? QString(QChar(quickKeyOf_[item])) : QString());
        quickKeysFilling_ = false;
        Ask(this, "快捷键只能为字母或数字。  ", plat::kTitleInfo, plat::MB_ICONINFORMATION);
        return;
    }
    const char key = static_cast<char>(typed.toUpper().toLatin1());
    e->setText(QString(QChar(key)));
    quickKeyOf_[item] = key;
    quickKeysFilling_ = false;
    // The first conflict empties the edit, which forgets its key.
    const char* conflict = nullptr;
    // Keys are compared inside three sets: buy against sell, the offsets 2 to 4 among themselves,
    // and items 5 to 14 among themselves. The same letter in two different sets is accepted. For
    // the offsets the message names the key already in use, texts[other - 2], so a clash with item
    // 3 shows the second text.
    if (item <= 1) {
        if (QuickKey(1 - item) == key) conflict = "买入、卖出快捷键冲突。  ";
    } else if (item <= 4) {
        static const char* texts[] = {"指定的快捷键与开仓快捷键有冲突。  ",
                                      "指定的快捷键与转让快捷键有冲突。  ",
                                      "指定的快捷键与转今快捷键有冲突。  "};
        for (int other = 2; other <= 4 && !conflict; ++other)
            if (other != item && QuickKey(other) == key) conflict = texts[other - 2];
    } else {
        for (int other = 5; other <= 14 && !conflict; ++other)
            if (other != item && QuickKey(other) == key)
                conflict = "指定的快捷键与其它快捷键冲突，请重新指定。  ";
    }
    if (!conflict) return;
    quickKeysFilling_ = true;
    e->clear();
    quickKeyOf_[item] = 0;
    quickKeysFilling_ = false;
    Ask(this, conflict, plat::kTitleInfo, plat::MB_ICONINFORMATION);
}

// With the hedge tab removed, indexes from HEDGE upward are one too low: the short names stand at
// tab 6 but remain page 7. The tabs before it map to themselves.
int TOptionDlg::PageOfTab(int tab) const {
    return specOnly_ && tab >= HEDGE ? tab + 1 : tab;
}

// ---- page 0

QWidget* TOptionDlg::BuildGeneral() {
    const TradeSettingsData& t = TradeSettings;
    auto* page = new QWidget;
    page->setObjectName("Panel10");
    auto* g = new QGridLayout(page);
    auto check = [](const char* object, const char* caption, bool on) {
        auto* c = new QCheckBox(QString::fromUtf8(caption));
        c->setObjectName(object);
        c->setChecked(on);
        return c;
    };
    g->addWidget(Note("※ 本页设置只对下单界面有效，对快捷操作及止损止盈无效。"), 0, 0, 1, 2);
    keyboard_ = check("XPCheckBox30", "键盘下单", OrderUiMode == 1);
    // The floating options show what is stored only while the panel floats.
    autoHide_ = check("XPCheckBox16", "交易窗口自动隐藏(仅在窗口浮动时有效)", t.FloatUI && t.FloatUIAutoHide);
    quickDeal_ = check("XPCheckBox17", "启用下单工具栏(仅在窗口浮动时有效)", t.FloatUI && t.QuickDeal);
    autoAdjust_ = check("XPCheckBoxAutoAdjustPrice", "使用“对手价、挂单价、最新价”下单时，调整",
                        t.AutoAdjustPrice >= 1);
    // Zero in the setting means off, so it cannot appear in the 1 to 20 range: a stored 3 gives a
    // checked box with 3, a stored 0 an unchecked box showing 1. XPButton1Click turns the
    // unchecked box back into 0.
    autoAdjustN_ = new TOptionNumber("XPEdit15", "XPUpDown19", 1, 20, t.AutoAdjustPrice >= 1 ? t.AutoAdjustPrice : 1);
    Govern(autoAdjust_, autoAdjustN_, 1);
    sync_ = check("XPCheckBox6", "同步切换行情窗口中的商品", t.SyncContract);
    directCancel_ = check("XPCheckBox3", "双击未完成的委托直接撤单，无需确认", t.DirectCancelOrder);
    clickToClose_ = check("XPCheckBox11", "双击已完成的开仓委托时进入平仓界面", t.ClickOrderToClose);
    resetUi_ = check("XPCheckBox18", "发出委托后显示“当日委托”", t.ResetUI);
    resetToOpen_ = check("XPCheckBox13", "发出平仓、平今委托后自动切换回“开仓”状态", t.ResetToOpen);
    express_ = check("XPCheckBox14", "一键下单", t.ExpressOrder);
    playSound_ = check("XPCheckBox12", "成交后播放提示音:", t.PlayDealSound);
    sound_ = new QLineEdit(QString::fromStdString(Utf8Of(t.DealSound)));
    sound_->setObjectName("XPEdit1");
    sound_->setMaxLength(259);
    auto* play = new PlayButton;
    play->setObjectName("XPButton3");
    play->setFixedWidth(24);
    auto* browse = new QPushButton(QStringLiteral("浏览..."));
    browse->setObjectName("XPButton4");
    lock_ = check("XPCheckBoxLock", "如", t.AutoLockSystem >= 1);
    // As with the adjustment, 0 stands for off; the field then shows 5, which is also what Govern
    // puts back when the box is unchecked.
    lockN_ = new TOptionNumber("XPEdit5", "XPUpDown7", 1, 32767, t.AutoLockSystem >= 1 ? t.AutoLockSystem : 5);
    Govern(lock_, lockN_, 5);
    defaultPrice_ = Choice({"对手价", "挂单价"}, t.DefaultPrice);
    defaultPrice_->setObjectName("XPComboBoxF5");
    // The indexes are what ManualOrderRefused tests: 0 asks whether to keep an out-of-hours order,
    // 1 keeps it without asking, and 2 shows the refusal alone.
    autopending_ = Choice({"提示是否转为预埋单", "自动转为预埋单", "不转为预埋单"}, t.Autopending1);
    autopending_->setObjectName("XPComboBoxAutopending");
    autoCancel_ = check("XPCheckBox25", "如平仓可用数量不足，自动撤销未成交的平仓委托", t.AutoCancleOrder);
    orderColor_ = Choice({"白", "蓝", "灰"}, t.OrderColor);
    orderColor_->setObjectName("XPComboBox5");
    refreshPrice_ = check("XPCheckBoxF25", "价格随行情刷新", t.RefreshPrice);
    XPRadioButton1 = new QRadioButton(QStringLiteral("使用上下交易窗口"));
    XPRadioButton1->setObjectName("XPRadioButton1");
    XPRadioButton2 = new QRadioButton(QStringLiteral("使用左右交易窗口"));
    XPRadioButton2->setObjectName("XPRadioButton2");
    XPComboBox4 = Choice({"持仓", "委托", "成交", "条件单"}, TradeSettings.LayOut1);
    XPComboBox4->setObjectName("XPComboBox4");
    XPComboBox6 = Choice({"持仓", "委托", "成交", "条件单"}, TradeSettings.LayOut2);
    XPComboBox6->setObjectName("XPComboBox6");
    int r = 1;
    for (QWidget* w : {static_cast<QWidget*>(keyboard_), static_cast<QWidget*>(autoHide_),
                       static_cast<QWidget*>(quickDeal_)})
        g->addWidget(w, r++, 0);
    g->addLayout(Row({autoAdjust_, autoAdjustN_, Words("价位发出委托")}), r++, 0);
    for (QWidget* w : {static_cast<QWidget*>(sync_), static_cast<QWidget*>(directCancel_),
                       static_cast<QWidget*>(clickToClose_), static_cast<QWidget*>(resetUi_),
                       static_cast<QWidget*>(resetToOpen_), static_cast<QWidget*>(express_)})
        g->addWidget(w, r++, 0);
    g->addLayout(Row({playSound_, sound_, play, browse}), r++, 0);
    g->addLayout(Row({lock_, lockN_, Words("分钟没有操作则自动锁定")}), r++, 0);
    int c = 1;
    auto* defaultPriceLabel = Words("默认下单价格:");
    g->addLayout(Row({defaultPriceLabel, defaultPrice_}), c++, 1);
    auto* autopendingLabel = Words("非交易时段下单:");
    g->addLayout(Row({autopendingLabel, autopending_}), c++, 1);
    g->addWidget(autoCancel_, c++, 1);
    auto* colorLabel = Words("下单区颜色:");
    colorLabel->setObjectName("LabelF33");
    g->addLayout(Row({colorLabel, orderColor_}), c++, 1);
    g->addWidget(refreshPrice_, c++, 1);
    g->addWidget(Words("版面设置:"), c++, 1);
    g->addWidget(XPRadioButton1, c++, 1);
    g->addWidget(XPRadioButton2, c++, 1);
    g->addLayout(Row({XPComboBox4, XPComboBox6}), c++, 1);
    // r and c are the next free rows of the left and right columns, here 13 and 10. The stretch
    // goes to the first row below both, so spare height collects at the bottom instead of
    // spreading the rows apart.
    g->setRowStretch(std::max(r, c), 1);
    // Only the kind-1 trade systems queue orders out of hours.
    const int kind =
        TraderApi().GetShortNameOfTradeSystem ? TraderApi().GetShortNameOfTradeSystem(nullptr) : 0;
    autopendingLabel->setVisible(kind == 1);
    autopending_->setVisible(kind == 1);
    // The quick-order panel's options.
    for (QWidget* w : {static_cast<QWidget*>(autoCancel_), static_cast<QWidget*>(colorLabel),
                       static_cast<QWidget*>(orderColor_), static_cast<QWidget*>(refreshPrice_)})
        w->setVisible(OrderUiMode == 2);
    (TradeSettings.Left ? XPRadioButton2 : XPRadioButton1)->setChecked(true);
    // clicked, unlike toggled, comes from the user alone, so a box checked by code gives no
    // warning. The warning informs and does not ask: the box stays checked. With the setting on,
    // PlaceManualOrder leaves out its confirmation.
    connect(express_, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            Ask(this, "启用“一键下单”后，按下“买入”或“卖出”按钮时委托将直接发出，不再需要确认。  ",
                plat::kTitleWarning, plat::MB_ICONWARNING);
    });
    ConnectListLayouts();
    ConnectDealSound(play, browse);
    return page;
}

// The two layout lists never show the same list. The layout choices reach the account's file at once
// (a Cancel leaves them there); the running trading window takes them on OK.
void TOptionDlg::ConnectListLayouts() {
    auto layoutGuard = [this](QComboBox* changed, QComboBox* other, int* remembered, const char* key) {
        // activated fires for a choice by the user and not for setCurrentIndex, so putting the old
        // choice back does not run this again. With the lists at 0 and 1, choosing 1 in the first
        // shows the message, returns it to 0 and stores 0 again.
        connect(changed, qOverload<int>(&QComboBox::activated), this, [=](int index) {
            if (index == other->currentIndex()) {
                Ask(nullptr, "请选择不同的版面!", plat::kTitleInfo, plat::MB_OK);
                changed->setCurrentIndex(*remembered);
            }
            *remembered = changed->currentIndex();
            StoreListLayoutKey(AccountConsignIni(), key, changed->currentIndex());
        });
    };
    for (int left : {0, 1})
        connect(left ? XPRadioButton2 : XPRadioButton1, &QRadioButton::clicked, this,
                [left] { StoreListLayoutKey(AccountConsignIni(), "Left", left); });
    // Static because the handlers keep pointers to these variables and run long after this method
    // has returned. They are set from the lists at each build, so nothing carries over from an
    // earlier dialog.
    static int layout1 = 0, layout2 = 0;
    layout1 = XPComboBox4->currentIndex();
    layout2 = XPComboBox6->currentIndex();
    layoutGuard(XPComboBox4, XPComboBox6, &layout1, "LayOut1");
    layoutGuard(XPComboBox6, XPComboBox4, &layout2, "LayOut2");
}

// The sound played on a deal: heard through play, chosen through browse.
void TOptionDlg::ConnectDealSound(QPushButton* play, QPushButton* browse) {
    connect(play, &QPushButton::clicked, this, [this] {
        // The file is found as a fill's sound finds it: the path as the program spells its paths.
        const std::string file = sound_->text().toStdString();
        if (file.empty()) return;
        if (!plat::FileExists(plat::ResolvePath(file))) {
            Ask(this, "指定的声音文件不存在。  ", plat::kTitleInfo, plat::MB_ICONWARNING);
            return;
        }
        plat::PlaySoundFile(file);
    });
    connect(browse, &QPushButton::clicked, this, [this] {
        // The dialog starts at the file the edit names, in the program's folder when it names none.
        const QString current = sound_->text();
        // filePath returns an absolute path unchanged and places a relative one under the current
        // folder, so either form of stored name gives a usable starting point. A cancelled choice
        // returns an empty string and leaves the edit alone.
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("选择提示声音"), current.isEmpty() ? QStringLiteral(".") : QDir(".").filePath(current),
            QStringLiteral("声音波形文件(*.wav)"));
        if (!file.isEmpty()) sound_->setText(file);
    });
}

// ---- page 1

QWidget* TOptionDlg::BuildQuick() {
    const TradeSettingsData& t = TradeSettings;
    auto* page = new QWidget;
    page->setObjectName("Panel1");
    auto* v = new QVBoxLayout(page);
    v->addWidget(Note("※ 以下设置只对快捷平仓、快捷反手、快捷锁仓有效"));
    offset_ = new QCheckBox(QStringLiteral("调整"));
    offset_->setObjectName("XPCheckBox1");
    offset_->setChecked(t.PriceOffset != 0);
    // A negative adjustment is allowed here, and 0 means none. A box left checked at 0 is stored
    // as 0 and so comes back unchecked the next time.
    offsetN_ = new TOptionNumber("XPEdit6", "XPUpDown1", -10000, 32767, t.PriceOffset);
    Govern(offset_, offsetN_, 0);
    v->addLayout(Row({offset_, offsetN_, Words("个价位发出委托。")}));
    timeout_ = new QCheckBox(QStringLiteral("如发出委托"));
    timeout_->setObjectName("XPCheckBox4");
    timeoutRe_ = new QCheckBox(QStringLiteral("如发出委托"));
    timeoutRe_->setObjectName("XPCheckBox27");
    // One TimeOut value serves both rows, and ReInputOrder says which. With TimeOut 8 and
    // ReInputOrder set, the second row is checked with 8 and the first is unchecked with its
    // resting 5.
    timeoutRe_->setChecked(t.ReInputOrder);
    timeout_->setChecked(!t.ReInputOrder && t.TimeOut >= 1);
    timeoutN_ = new TOptionNumber("XPEdit7", "XPUpDown2", 1, 32767, timeout_->isChecked() ? t.TimeOut : 5);
    timeoutReN_ = new TOptionNumber("XPEdit9", "XPUpDown14", 1, 32767, timeoutRe_->isChecked() ? t.TimeOut : 5);
    // Pair reacts only to later toggles, so the starting enabled states are given here, after both
    // boxes have their loaded state.
    timeoutN_->setEnabled(timeout_->isChecked());
    timeoutReN_->setEnabled(timeoutRe_->isChecked());
    Pair(timeout_, timeoutN_, timeoutRe_, timeoutReN_);
    v->addLayout(Row({timeout_, timeoutN_, Words("秒后仍未全部成交，则撤单。")}));
    v->addLayout(Row({timeoutRe_, timeoutReN_, Words("秒后仍未全部成交，则撤单，并重新委托。")}));
    v->addStretch(1);
    return page;
}

// ---- page 2

QWidget* TOptionDlg::BuildStops() {
    const TradeSettingsData& t = TradeSettings;
    auto* page = new QWidget;
    page->setObjectName("Panel2");
    auto* v = new QVBoxLayout(page);
    v->addWidget(Note("※ 以下设置只对止损止盈有效"));
    trigL_ = new TOptionNumber("XPEdit12", "XPUpDown4", 1, 6, t.StopTrigger);
    trigMethodL_ = Choice({"最新价", "买卖价"}, t.StopTriggerMethodL);
    trigMethodL_->setObjectName("XPComboBox2");
    trigP_ = new TOptionNumber("XPEdit4", "XPUpDown6", 1, 6, t.StopTriggerP);
    trigMethodP_ = Choice({"最新价", "买卖价"}, t.StopTriggerMethodP);
    trigMethodP_->setObjectName("XPComboBox3");
    v->addLayout(
        Row({Words("连续"), trigL_, Words("笔"), trigMethodL_, Words("达到或超过指定价位时，触发止损。")}));
    v->addLayout(
        Row({Words("连续"), trigP_, Words("笔"), trigMethodP_, Words("达到或超过指定价位时，触发止盈。")}));
    stopLPrice_ = Choice({"对手价", "挂单价", "停板价", "止损价"}, t.StopLPrice);
    stopLPrice_->setObjectName("XPComboBox8");
    stopPPrice_ = Choice({"对手价", "挂单价", "停板价", "止盈价"}, t.StopPPrice);
    stopPPrice_->setObjectName("XPComboBox7");
    v->addLayout(Row({Words("止损时按照"), stopLPrice_, Words("发出委托。")}));
    v->addLayout(Row({Words("止盈时按照"), stopPPrice_, Words("发出委托。")}));
    offsetBuy_ = new QCheckBox(QStringLiteral("买入调整"));
    offsetBuy_->setObjectName("XPCheckBox21");
    offsetBuy_->setChecked(t.PriceOffsetS != 0);
    offsetBuyN_ = new TOptionNumber("XPEdit2", "XPUpDown3", -10000, 32767, t.PriceOffsetS);
    Govern(offsetBuy_, offsetBuyN_, 0);
    offsetSell_ = new QCheckBox(QStringLiteral("卖出调整"));
    offsetSell_->setObjectName("XPCheckBox28");
    offsetSell_->setChecked(t.PriceOffsetSSell != 0);
    offsetSellN_ = new TOptionNumber("XPEdit11", "XPUpDown16", -10000, 32767, t.PriceOffsetSSell);
    Govern(offsetSell_, offsetSellN_, 0);
    v->addLayout(Row({offsetBuy_, offsetBuyN_, Words("个价位发出委托。")}));
    v->addLayout(Row({offsetSell_, offsetSellN_, Words("个价位发出委托。")}));
    timeoutS_ = new QCheckBox(QStringLiteral("如发出委托"));
    timeoutS_->setObjectName("XPCheckBox22");
    timeoutSRe_ = new QCheckBox(QStringLiteral("如发出委托"));
    timeoutSRe_->setObjectName("XPCheckBox29");
    timeoutSRe_->setChecked(t.ReInputOrderS);
    timeoutS_->setChecked(!t.ReInputOrderS && t.TimeOutS >= 1);
    timeoutSN_ = new TOptionNumber("XPEdit3", "XPUpDown5", 1, 32767, timeoutS_->isChecked() ? t.TimeOutS : 5);
    timeoutSReN_ =
        new TOptionNumber("XPEdit13", "XPUpDown17", 1, 32767, timeoutSRe_->isChecked() ? t.TimeOutS : 5);
    timeoutSN_->setEnabled(timeoutS_->isChecked());
    timeoutSReN_->setEnabled(timeoutSRe_->isChecked());
    Pair(timeoutS_, timeoutSN_, timeoutSRe_, timeoutSReN_);
    v->addLayout(Row({timeoutS_, timeoutSN_, Words("秒后仍未全部成交，则撤单。")}));
    v->addLayout(Row({timeoutSRe_, timeoutSReN_, Words("秒后仍未全部成交，则撤单，并重新委托。")}));
    expiry_ = Choice({"触发前永久有效", "当日有效"}, t.StopExpiredDefault);
    expiry_->setObjectName("XPComboBox1");
    v->addLayout(Row({Words("止损止盈单默认有效期:"), expiry_}));
    v->addStretch(1);
    // Connected after the lists are filled, so loading does not run the rule. ShowPage runs it
    // when this page is opened.
    connect(stopLPrice_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { ApplyStopPriceRule(); });
    connect(stopPPrice_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { ApplyStopPriceRule(); });
    return page;
}

// One of the two lists at the opponent price is enough to keep the adjustments available. When
// neither is, unchecking the boxes also returns their numbers to 0 through Govern; choosing the
// opponent price again enables the boxes but does not bring the old numbers back.
void TOptionDlg::ApplyStopPriceRule() {
    // The adjustments apply only to orders at the opponent price.
    const bool opponent = stopLPrice_->currentIndex() == 0 || stopPPrice_->currentIndex() == 0;
    if (!opponent) {
        offsetBuy_->setChecked(false);
        offsetSell_->setChecked(false);
    }
    for (QWidget* w : {static_cast<QWidget*>(offsetBuy_), static_cast<QWidget*>(offsetSell_)})
        w->setEnabled(opponent);
    // Set explicitly because Govern acts only when a box is toggled, and here a box can become
    // available, or stop being so, without a toggle.
    offsetBuyN_->setEnabled(opponent && offsetBuy_->isChecked());
    offsetSellN_->setEnabled(opponent && offsetSell_->isChecked());
}

// ---- page 3

QWidget* TOptionDlg::BuildAutoStops() {
    auto* page = new QWidget;
    page->setObjectName("Panel20");
    auto* v = new QVBoxLayout(page);
    autoKey_ = new QLabel(QStringLiteral("------"));
    autoKey_->setObjectName("Label52");
    autoSide_ = new QLabel(QStringLiteral("--"));
    autoSide_->setObjectName("Label53");
    autoStop_ = Spin(0, 32767, 0);
    autoStop_->setObjectName("XPEdit20");
    autoProfit_ = Spin(0, 32767, 0);
    autoProfit_->setObjectName("XPEdit22");
    autoTrail_ = Spin(0, 32767, 0);
    autoTrail_->setObjectName("XPEdit23");
    // The sentence in two lines: in one it is wider than the page, and its words would be cut.
    v->addLayout(Row({autoKey_, autoSide_, Words("开仓后，以成交价调整"), autoStop_, Words("价位止损，调整"),
                      autoProfit_, Words("价位止盈。")}));
    v->addLayout(Row({Words("浮动止损为"), autoTrail_, Words("价位。")}));
    auto* change = new QPushButton(QStringLiteral("修改"));
    change->setObjectName("XPButton37");
    v->addLayout(Row({change, Note("请先选择商品。数值填写完毕请按“修改”按钮。填 0 表示不使用此功能。")}));
    autoList_ = new QListWidget;
    autoList_->setObjectName("XPListBox2");
    QFont f(QString::fromStdString(plat::MapFaceName("宋体")));
    f.setPixelSize(15);
    autoList_->setFont(f);
    v->addWidget(autoList_, 1);
    FillAutoStopList();
    connect(autoList_, &QListWidget::itemClicked, this, [this] { XPListBox2Click(); });
    connect(change, &QPushButton::clicked, this, [this] { XPButton37Click(true); });
    return page;
}

void TOptionDlg::FillAutoStopList() {
    autoList_->clear();
    for (int head : ProductHeads()) {
        for (int side = 0; side < 2; ++side) {
            auto* it = new QListWidgetItem(AutoStopLine(head, side));
            // The table index is kept plus one, so that 0 can mark the blank rows and an item
            // without data. Both click handlers subtract it again and ignore 0.
            it->setData(Qt::UserRole, head + 1);
            const CContractInfo& e = ContractTable.entries[head];
            if (e.AutoStopTicks[side] || e.AutoProfitTicks[side]) it->setBackground(kMarked);
            autoList_->addItem(it);
        }
        // Each product takes exactly four rows: buy, sell and two blanks. That even number is what
        // lets the handlers get the side from row % 2; for example, row 5 is the sell line of the
        // second product. An odd number of blanks would swap the sides on every other product.
        for (int k = 0; k < 2; ++k) {
            auto* blank = new QListWidgetItem;
            blank->setData(Qt::UserRole, 0);
            blank->setFlags(Qt::ItemIsEnabled);
            autoList_->addItem(blank);
        }
    }
}

void TOptionDlg::XPListBox2Click() {
    QListWidgetItem* it = autoList_->currentItem();
    const int n = it ? it->data(Qt::UserRole).toInt() : 0;
    if (n <= 0 || n > ContractTable.count) return;
    const int side = autoList_->row(it) % 2;
    const CContractInfo& e = ContractTable.entries[n - 1];
    autoKey_->setText(QString::fromStdString(Utf8Of(ProductKey(n - 1))));
    autoSide_->setText(side == 0 ? QStringLiteral("买") : QStringLiteral("卖"));
    autoSide_->setStyleSheet(side == 0 ? "color: red" : "color: rgb(0,128,0)");
    // The stored ticks are unsigned and may exceed the spin box's range, so they are cut to 32767
    // while still unsigned, before the conversion to int.
    autoStop_->setValue(static_cast<int>(std::min(uint32_t{e.AutoStopTicks[side]}, 32767u)));
    autoProfit_->setValue(static_cast<int>(std::min(uint32_t{e.AutoProfitTicks[side]}, 32767u)));
    autoTrail_->setValue(static_cast<int>(std::min(uint32_t{e.AutoTrailTicks[side]}, 32767u)));
}

// Stores the three numbers for the chosen product and side. byUser is false when OK calls it to
// take up numbers typed without pressing the change button; then a missing selection or a trailing
// stop without a stop is passed over without a message and nothing is stored.
void TOptionDlg::XPButton37Click(bool byUser) {
    QListWidgetItem* it = autoList_->currentItem();
    const int n = it ? it->data(Qt::UserRole).toInt() : 0;
    if (n <= 0 || n > ContractTable.count) {
        if (byUser) Ask(this, "请先选择商品。  ", plat::kTitleInfo, plat::MB_ICONINFORMATION);
        return;
    }
    const unsigned stop = autoStop_->value(), profit = autoProfit_->value(), trail = autoTrail_->value();
    if (trail != 0 && stop == 0) {
        if (byUser)
            Ask(this, "浮动止损必须与止损配合使用，请填写止损数值。  ", plat::kTitleError,
                plat::MB_ICONERROR);
        return;
    }
    const int side = autoList_->row(it) % 2;
    const CContractInfo& e = ContractTable.entries[n - 1];
    // Unchanged numbers end here, so OK on an untouched row writes no file entry and no log
    // record.
    if (e.AutoStopTicks[side] == stop && e.AutoProfitTicks[side] == profit && e.AutoTrailTicks[side] == trail)
        return;
    const std::string key = ProductKey(n - 1);
    StoreProductAutoStops(AccountConsignIni(), key.c_str(), side, stop, profit, trail);
    // The line is composed from ContractTable again, not from the spin boxes, so it has to follow
    // the store. The trailing value needs no part in the marking below, because it cannot be set
    // without a stop.
    it->setText(AutoStopLine(n - 1, side));
    it->setBackground(stop || profit ? kMarked : QColor(Qt::white));
    // Every change leaves its trade-log record, whatever the number of contracts of the product.
    LogAutoStopSetting(Utf8Of(key).c_str(), side == 0 ? '2' : '3', stop, profit, trail);
}

// ---- pages 4 to 7

QWidget* TOptionDlg::BuildProducts() {
    auto* page = new QWidget;
    page->setObjectName("Panel19");
    auto* v = new QVBoxLayout(page);
    valueLine_ = new QWidget;
    auto* vl = new QHBoxLayout(valueLine_);
    vl->setContentsMargins(0, 0, 0, 0);
    valueLabel_ = new QLabel(QStringLiteral("默认手数:"));
    valueLabel_->setObjectName("Label36");
    value_ = Spin(1, 32767, 1);
    value_->setObjectName("XPEdit16");
    hedge_ = new QComboBox;
    hedge_->setObjectName("XPComboBox9");
    vl->addWidget(valueLabel_);
    vl->addWidget(value_);
    vl->addWidget(hedge_);
    shortLine_ = new QWidget;
    auto* sl = new QHBoxLayout(shortLine_);
    sl->setContentsMargins(0, 0, 0, 0);
    shortName_ = new QLineEdit;
    shortName_->setObjectName("XPEdit17");
    shortName_->setMaxLength(6);
    target_ = new QLineEdit;
    target_->setObjectName("XPEdit18");
    target_->setMaxLength(20);
    sl->addWidget(Words("快捷健:"));
    sl->addWidget(shortName_);
    sl->addWidget(Words("代表:"));
    sl->addWidget(target_);
    change_ = new QPushButton(QStringLiteral("修改"));
    change_->setObjectName("XPButton34");
    remove_ = new QPushButton(QStringLiteral("删除"));
    remove_->setObjectName("XPButton35");
    v->addLayout(Row({valueLine_, shortLine_, change_, remove_}));
    productList_ = new QListWidget;
    productList_->setObjectName("XPListBox1");
    QFont f(QString::fromStdString(plat::MapFaceName("宋体")));
    f.setPixelSize(15);
    productList_->setFont(f);
    productList_->setViewMode(QListView::ListMode);
    productList_->setFlow(QListView::TopToBottom);
    productList_->setWrapping(true);
    v->addWidget(productList_, 1);
    connect(productList_, &QListWidget::itemClicked, this, [this] { XPListBox1Click(); });
    connect(change_, &QPushButton::clicked, this, [this] { XPButton34Click(); });
    connect(remove_, &QPushButton::clicked, this, [this] { XPButton35Click(); });
    // Typing a short name decides whether the button says change or add, so it follows the text
    // and not just a selection in the list.
    connect(shortName_, &QLineEdit::textChanged, this, [this] { ShortNameTyped(); });
    return page;
}

// The number kept with an item means different things: an index into ShortcutNames on the
// short-name page, a ContractTable index on the others. Short-name indexes shift when an entry is
// removed, so the list must be filled again after each add or removal.
void TOptionDlg::FillProductList() {
    productList_->clear();
    if (page_ == SHORT_NAMES) {
        for (int i = 0; i < ShortcutNames.GetCount(); ++i) {
            const ShortContractName& s = ShortcutNames.GetData()[i];
            char text[64];
            // strnlen bounds both fields, so a field filled to its last byte without a terminator
            // is still printed correctly. The line is put together in GBK and converted as a
            // whole.
            std::snprintf(text, sizeof(text), "%.*s = %.*s", int(strnlen(s.Code, sizeof(s.Code))), s.Code,
                          int(strnlen(s.Contract, sizeof(s.Contract))), s.Contract);
            auto* it = new QListWidgetItem(QString::fromStdString(Utf8Of(text)));
            it->setData(Qt::UserRole, i);
            productList_->addItem(it);
        }
        return;
    }
    for (int head : ProductHeads()) {
        auto* it = new QListWidgetItem(ValueLine(page_, head));
        it->setData(Qt::UserRole, head);
        if (page_ == DEF_VOL && ContractTable.entries[head].DefVol > 1) it->setBackground(kMarked);
        productList_->addItem(it);
    }
}

void TOptionDlg::XPListBox1Click() {
    QListWidgetItem* it = productList_->currentItem();
    if (!it) return;
    const int i = it->data(Qt::UserRole).toInt();
    if (page_ == SHORT_NAMES) {
        if (i < 0 || i >= ShortcutNames.GetCount()) return;
        const ShortContractName& s = ShortcutNames.GetData()[i];
        shortName_->setText(QString::fromStdString(Utf8OfField(s.Code)));
        target_->setText(QString::fromStdString(Utf8OfField(s.Contract)));
        return;
    }
    if (i < 0 || i >= ContractTable.count) return;
    const CContractInfo& e = ContractTable.entries[i];
    if (page_ == DEF_VOL || page_ == DEF_CLOSE_VOL) {
        QSignalBlocker quiet(value_);
        value_->setValue(page_ == DEF_VOL ? e.DefVol : e.DefCloseVol);
    } else if (page_ == HEDGE) {
        // The hedge list is rebuilt for the clicked product because the third choice exists just
        // for IF and TF. The positions equal the DefaultHeage values 0, 1 and 2; a stored 2 on
        // another product has no entry here and selects 0.
        hedge_->clear();
        hedge_->addItem(QStringLiteral("投机"));
        hedge_->addItem(QStringLiteral("保值"));
        const std::string key = ProductKey(i);
        if (plat::GbkEqualNoCase(key, "IF") || plat::GbkEqualNoCase(key, "TF"))
            hedge_->addItem(QStringLiteral("套利"));
        hedge_->setCurrentIndex(e.DefaultHeage >= 0 && e.DefaultHeage < hedge_->count() ? e.DefaultHeage : 0);
    }
}

// On the short-name page this replaces the target of a name that exists, compared without regard
// to case, or adds a new one; on the other pages it stores the value for the selected product.
// Nothing here waits for OK.
void TOptionDlg::XPButton34Click() {
    if (page_ == SHORT_NAMES) {
        const std::string code = GbkOf(shortName_->text().toStdString());
        const std::string target = GbkOf(target_->text().toStdString()).substr(0, 31);
        if (code.empty()) {
            Ask(this, "请输入快捷键。  ", plat::kTitleConfirm, plat::MB_ICONINFORMATION);
            return;
        }
        if (target.empty()) {
            Ask(this, "请输入被代表的字符串。  ", plat::kTitleConfirm, plat::MB_ICONINFORMATION);
            return;
        }
        for (int i = 0; i < ShortcutNames.GetCount(); ++i) {
            ShortContractName& s = ShortcutNames.GetData()[i];
            if (!plat::GbkEqualNoCase(std::string(s.Code, strnlen(s.Code, sizeof(s.Code))), code)) continue;
            // Clearing the field first removes what is left of a longer old target, and copying at
            // most its size less one keeps a terminating zero.
            std::memset(s.Contract, 0, sizeof(s.Contract));
            std::memcpy(s.Contract, target.data(), std::min(target.size(), sizeof(s.Contract) - 1));
            SaveContractShortcuts();
            FillProductList();
            return;
        }
        ShortContractName n{};
        std::memcpy(n.Code, code.data(), std::min<size_t>(code.size(), 7));
        std::memcpy(n.Contract, target.data(), std::min(target.size(), sizeof(n.Contract) - 1));
        if (ShortcutNames.Add(n) < 0) {
            Ask(this, "内存不足，无法添加快捷键。  ", plat::kTitleError, plat::MB_ICONWARNING);
            return;
        }
        SaveContractShortcuts();
        // Clearing the name runs ShortNameTyped, which sets the button back to add. After a
        // replacement the edits keep their text, so the same name can be changed again.
        shortName_->clear();
        target_->clear();
        FillProductList();
        return;
    }
    QListWidgetItem* it = productList_->currentItem();
    if (!it) return;
    const int i = it->data(Qt::UserRole).toInt();
    if (i < 0 || i >= ContractTable.count) return;
    const CContractInfo& e = ContractTable.entries[i];
    const std::string key = ProductKey(i);
    if (page_ == HEDGE) {
        const int choice = hedge_->currentIndex();
        // The list is empty until a product is clicked, which gives -1; that and an unchanged
        // choice write nothing.
        if (choice < 0 || choice == e.DefaultHeage) return;
        StoreProductValue(AccountConsignIni(), key.c_str(), ProductValue::DefaultHeage, choice);
    } else {
        const int v = value_->value();
        if (v == (page_ == DEF_VOL ? e.DefVol : e.DefCloseVol)) return;
        StoreProductValue(AccountConsignIni(), key.c_str(),
                          page_ == DEF_VOL ? ProductValue::DefVol : ProductValue::DefCloseVol, v);
    }
    it->setText(ValueLine(page_, i));
    if (page_ == DEF_VOL)
        it->setBackground(ContractTable.entries[i].DefVol > 1 ? kMarked : QColor(Qt::white));
}

void TOptionDlg::ShortNameTyped() {
    const std::string code = GbkOf(shortName_->text().toStdString());
    bool known = false;
    for (int i = 0; i < ShortcutNames.GetCount() && !known; ++i) {
        const ShortContractName& s = ShortcutNames.GetData()[i];
        known = plat::GbkEqualNoCase(std::string(s.Code, strnlen(s.Code, sizeof(s.Code))), code);
    }
    change_->setText(known ? QStringLiteral("修改") : QStringLiteral("添加"));
}

void TOptionDlg::XPButton35Click() {
    QListWidgetItem* it = productList_->currentItem();
    if (page_ != SHORT_NAMES || !it) return;
    const int i = it->data(Qt::UserRole).toInt();
    if (i < 0 || i >= ShortcutNames.GetCount()) return;
    if (Ask(this, "删除选中的快捷键?  ", plat::kTitleConfirm, plat::MB_YESNO | plat::MB_ICONQUESTION) !=
        plat::IDYES)
        return;
    const ShortContractName& s = ShortcutNames.GetData()[i];
    // s refers into the array, so the comparison with the edit has to come before RemoveAt moves
    // or drops the entry. The edits are cleared only if they hold the name being deleted; another
    // name being typed stays.
    if (plat::GbkEqualNoCase(std::string(s.Code, strnlen(s.Code, sizeof(s.Code))),
                             GbkOf(shortName_->text().toStdString()))) {
        shortName_->clear();
        target_->clear();
        ShortNameTyped();
    }
    ShortcutNames.RemoveAt(i, 1);
    SaveContractShortcuts();
    FillProductList();
}

// Resets every product on the current page, after a question. The four questions follow the page
// order from AUTO_STOPS, so the open-volume page takes questions[1]. Other pages return at once,
// matching ShowPage, which hides the button there.
void TOptionDlg::XPButton5Click() {
    static const char* questions[] = {"删除所有品种的自动止损止盈设置，是否确认？  ",
                                      "将所有品种的默认开仓手数恢复为 1，是否确认？  ",
                                      "将所有品种的默认转让手数恢复为 0，是否确认？  ",
                                      "将所有品种的默认投保标记恢复为 投机，是否确认？  "};
    if (page_ < AUTO_STOPS || page_ > HEDGE) return;
    if (Ask(this, questions[page_ - AUTO_STOPS], plat::kTitleConfirm,
            plat::MB_YESNO | plat::MB_ICONWARNING) != plat::IDYES)
        return;
    const std::string account = AccountConsignIni();
    // The loop runs over contracts, not product heads, so a product's setting is written once for
    // each of its contracts with the same value.
    for (int i = 0; i < ContractTable.count; ++i) {
        const std::string key = ProductKey(i);
        if (page_ == AUTO_STOPS) {
            StoreProductAutoStops(account, key.c_str(), 0, 0, 0, 0);
            StoreProductAutoStops(account, key.c_str(), 1, 0, 0, 0);
        } else {
            StoreProductValue(account, key.c_str(),
                              page_ == DEF_VOL         ? ProductValue::DefVol
                              : page_ == DEF_CLOSE_VOL ? ProductValue::DefCloseVol
                                                       : ProductValue::DefaultHeage,
                              page_ == DEF_VOL ? 1 : 0);
        }
    }
    if (page_ == AUTO_STOPS)
        FillAutoStopList();
    else
        ShowPage(page_);
}

// ---- the shell

void TOptionDlg::ShowPage(int page) {
    // Must come first: the list fill, the short-name check and the help address all read page_.
    page_ = page;
    reset_->setVisible(page >= AUTO_STOPS && page <= HEDGE);
    if (page <= STOPS) {
        stack_->setCurrentWidget(pages_[page]);
        if (page == STOPS) ApplyStopPriceRule();
        return;
    }
    if (page == AUTO_STOPS) {
        stack_->setCurrentWidget(pages_[3]);
        return;
    }
    stack_->setCurrentWidget(pages_[4]);
    const bool names = page == SHORT_NAMES;
    shortLine_->setVisible(names);
    remove_->setVisible(names);
    valueLine_->setVisible(!names);
    value_->setVisible(page != HEDGE);
    hedge_->setVisible(page == HEDGE);
    valueLabel_->setText(page == HEDGE ? QStringLiteral("投保标记:") : QStringLiteral("默认手数:"));
    if (page == DEF_VOL || page == DEF_CLOSE_VOL) {
        // The range is set before the value because the open volume starts at 1 and the close
        // volume at 0; with the old minimum of 1 still in place, a 0 would be raised to 1.
        value_->setRange(page == DEF_VOL ? 1 : 0, 32767);
        value_->setValue(page == DEF_VOL ? 1 : 0);
    }
    // Left empty until a product is clicked, since the choices depend on the product. The change
    // button then has nothing to store.
    if (page == HEDGE) hedge_->clear();
    change_->setText(names ? QStringLiteral("添加") : QStringLiteral("修改"));
    if (names) ShortNameTyped();
    FillProductList();
}

std::string TOptionDlg::HelpAddress() const {
    const std::string url = Utf8Of(ReadSetting(kTradeHelpWeb, "..\\cfg\\Trading.ini"));
    const char* anchor = page_ == GENERAL         ? "#option1"
                         : page_ == STOPS         ? "#option2"
                         : page_ == DEF_VOL       ? "#defvol"
                         : page_ == DEF_CLOSE_VOL ? "#shortcut"
                         : page_ == SHORT_NAMES   ? "#autostop"
                                                  : "";
    // Without a configured address the result is empty, not a bare anchor, so the caller can tell
    // that there is no help page.
    return url.empty() ? std::string() : url + anchor;
}

void TOptionDlg::Label55Click() {
    OpenLinkOrTell(HelpAddress(), [this](const std::string& text, const std::string& title, uint32_t style) {
        return Ask(this, text.c_str(), title.c_str(), style);
    });
}

// Copies the controls into TradeSettings, then stores them, then the quick-order keys.
// StoreTradeSettings is given just the file paths, so an assignment moved below it would miss the
// file. The layout choices are not taken here; RunTradeParametersDialog does that after the dialog
// has closed.
void TOptionDlg::XPButton1Click() {
    // Numbers typed on the automatic-stop page count even if the change button was not pressed.
    // The volume and hedge pages have no such step, so a value typed there needs its button.
    if (page_ == AUTO_STOPS) XPButton37Click(false);
    TradeSettingsData& t = TradeSettings;
    // The numbers as typed, limited to their ranges; a governed number is 0 while its box is unchecked.
    t.PriceOffset = offset_->isChecked() ? offsetN_->Limited() : 0;
    t.PriceOffsetS = offsetBuy_->isChecked() ? offsetBuyN_->Limited() : 0;
    t.PriceOffsetSSell = offsetSell_->isChecked() ? offsetSellN_->Limited() : 0;
    t.AutoLockSystem = lock_->isChecked() ? lockN_->Limited() : 0;
    // ReadManualPrice multiplies this by the price tick: 2 at a tick of 0.2 raises a buy by 0.4
    // and lowers a sell by 0.4 when the price came from a quote word. 0 leaves the price where it
    // is.
    t.AutoAdjustPrice = autoAdjust_->isChecked() ? autoAdjustN_->Limited() : 0;
    // The re-order row is tested first, and the flag below records which row the seconds belong
    // to. With both boxes off the time is 0, which the page loads as no time-out.
    t.TimeOut = timeoutRe_->isChecked() ? timeoutReN_->Limited()
                : timeout_->isChecked() ? timeoutN_->Limited()
                                        : 0;
    t.ReInputOrder = timeoutRe_->isChecked();
    t.TimeOutS = timeoutSRe_->isChecked() ? timeoutSReN_->Limited()
                 : timeoutS_->isChecked() ? timeoutSN_->Limited()
                                          : 0;
    t.ReInputOrderS = timeoutSRe_->isChecked();
    t.StopTrigger = trigL_->Limited();
    t.StopTriggerP = trigP_->Limited();
    t.StopTriggerMethodL = trigMethodL_->currentIndex();
    t.StopTriggerMethodP = trigMethodP_->currentIndex();
    t.StopLPrice = stopLPrice_->currentIndex();
    t.StopPPrice = stopPPrice_->currentIndex();
    t.StopExpiredDefault = expiry_->currentIndex();
    t.FloatUIAutoHide = autoHide_->isChecked();
    t.QuickDeal = quickDeal_->isChecked();
    t.SyncContract = sync_->isChecked();
    t.DirectCancelOrder = directCancel_->isChecked();
    t.ClickOrderToClose = clickToClose_->isChecked();
    t.ResetUI = resetUi_->isChecked();
    t.ResetToOpen = resetToOpen_->isChecked();
    t.ExpressOrder = express_->isChecked();
    t.PlayDealSound = playSound_->isChecked();
    t.DealSound = GbkOf(sound_->text().toStdString()).substr(0, 259);
    t.DefaultPrice = defaultPrice_->currentIndex();
    t.Autopending1 = autopending_->currentIndex();
    t.AutoCancleOrder = autoCancel_->isChecked();
    t.OrderColor = orderColor_->currentIndex();
    t.RefreshPrice = refreshPrice_->isChecked();
    t.Alpha = std::clamp(t.Alpha, 0, 90);
    t.ManualOffset = std::clamp(t.ManualOffset, 0, 32767);
    // The check box speaks for modes 0 and 1 alone. Unchecked, it turns the keyboard mode into the
    // normal one and leaves modes 2 and 3 as they are; checked, it moves any mode to 1.
    if (keyboard_->isChecked())
        OrderUiMode = 1;
    else if (OrderUiMode == 0 || OrderUiMode == 1)
        OrderUiMode = 0;
    KeyboardPanelMode = OrderUiMode == 1;
    StoreTradeSettings(AccountConsignIni(), InstallConsignIni());
    // The fifteen quick-order keys: the direction, offset and close keys with number 0, the cancel keys
    // with 1, the price keys keep their numbers.
    for (int i = 0; i < 15; ++i) {
        int number = 0;
        // The page has no field for the number of a price key, so the stored one is looked up and
        // passed back; leaving it at 0 would overwrite it. The key found is ignored, as the edit
        // holds the new one.
        if (i >= 5 && i <= 8) {
            char key = 0;
            FindOptionShortcut(i, &key, &number);
        } else if (i >= 9 && i <= 11) {
            number = 1;
        }
        // An emptied edit stores key 0, which BuildQuickKeys later shows as an empty edit.
        SetOptionShortcut(i, QuickKey(i), number);
    }
}

void RunTradeParametersDialog() {
    TradePanelView& view = TradeView();
    // Taken before the dialog runs, because OK changes OrderUiMode inside exec; the comparisons
    // below need both values.
    const int oldMode = OrderUiMode;
    TOptionDlg dlg(plat::GetWidget(TradeWindow()));
    const bool accepted = dlg.exec() == QDialog::Accepted;
    if (accepted) {
        // The dialog object is still alive after exec, so its lists can be read here. After a
        // cancel this block is skipped and the running window keeps its layout.
        TradeSettings.LayOut1 = dlg.XPComboBox4->currentIndex();
        TradeSettings.LayOut2 = dlg.XPComboBox6->currentIndex();
        TradeSettings.Left = dlg.XPRadioButton2->isChecked() ? 1 : 0;
        StoreListLayout(AccountConsignIni(), TradeSettings.Left, TradeSettings.LayOut1,
                        TradeSettings.LayOut2);
        // The panel keeps its page, laid out again.
        SetTradePage(TradePanel().page);
        // The default price word of the normal and keyboard panels follows the new choice.
        const char* word = TradeSettings.DefaultPrice ? "挂单价" : "对手价";
        // The setting's index doubles as the price word of both panels: 0 is the opponent price
        // and 1 the queue price. XPEdit1002 and XPEdit2 below are the price edits that
        // OrderPanelOfMode gives for the normal and the keyboard panel.
        NormalPriceWord = KeyboardPriceWord = TradeSettings.DefaultPrice;
        view.SetText(TradeCtl::XPEdit1002, word);
        view.SetText(TradeCtl::XPEdit2, word);
    }
    LogTradeSettingsSnapshot();
    // Between the normal and the keyboard panel the contract goes along to the panel now shown.
    if ((oldMode == 0 && OrderUiMode == 1) || (oldMode == 1 && OrderUiMode == 0)) {
        // The contract is read from the old mode's panel and written to the new one. Going from 0
        // to 1, it moves from ComboBox1001 to ComboBox1.
        const OrderPanelControls from = OrderPanelOfMode(oldMode), to = OrderPanelOfMode(OrderUiMode);
        view.SetText(to.contract, view.Text(from.contract));
        if (OrderUiMode == 1) {
            // This clears the default word written a few lines above, so a freshly opened keyboard
            // panel starts without a price. Price type 0 is chosen because ReadManualPrice takes 1
            // as a market order.
            view.SetText(to.price, "");
            if (to.hasPriceType) view.Select(to.priceType, 0);
        } else {
            NormalReset();
        }
        SyncQuickDealBar(true, true, true);
        SetTradePage(TradePanel().page);
    }
    // Wider than the test above: it warns on any change into keyboard mode, including from modes 2
    // and 3, where no contract is carried over.
    if (oldMode != 1 && OrderUiMode == 1)
        TradeMessage("您已启用“键盘下单”。当下单区域激活时，按下“1”至“6”中任一按键委托将立即发出。  ",
                     plat::kTitleWarning, plat::MB_ICONWARNING | plat::MB_TOPMOST);
    // The dialog and the message boxes took the focus, so it goes back to the trade panel last,
    // after a cancel as well.
    view.RefocusTradePanel();
}
