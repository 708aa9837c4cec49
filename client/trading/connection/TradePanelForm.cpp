// The trading panel form: its three pages, its strip of buttons, docking and floating.
#include "trading/connection/TradePanelForm.h"

#include "foundation/UtilData.h"
#include "mainframe/Mainform.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "trading/connection/TradeAccount.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeListCells.h"
#include "trading/connection/TradeLogin.h"
#include "trading/connection/TradeSession.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TraderApi.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace {

TradePanelForm* g_form = nullptr;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

constexpr int kDockedMinHeight = 218;
constexpr int kFloatDefaultWidth = 800;
constexpr int kFloatDefaultHeight = kDockedMinHeight + 51;

// The settings file the panel's placement goes to: the account's once logged in, else the user's.
std::string PlacementIni() {
    std::string account = AccountConsignIni();
    return account.empty() ? UserConsignIni() : account;
}

QTreeWidget* NewList(const QStringList& headers) {
    auto* t = new QTreeWidget;
    t->setRootIsDecorated(false);
    t->setUniformRowHeights(true);
    t->setHeaderLabels(headers);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->header()->setDefaultSectionSize(72);
    return t;
}

const char* PartWord(const InvestorPosition_Lite& p) {
    return p.PositionPart == POSITION_TODAY ? "今" : p.PositionPart == POSITION_OLDER ? "昨" : "";
}

} // namespace

TradePanelFormHooks& GetTradePanelFormHooks() {
    static TradePanelFormHooks hooks;
    return hooks;
}

TradePanelForm* GetTradePanelForm() {
    return g_form;
}

TradePanelForm::TradePanelForm(TMFrame* frame, QWidget* place)
    : QWidget(place), frame_(frame), place_(place) {
    setObjectName("TradePanel");
    setWindowTitle(QStringLiteral("交易"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->setSpacing(2);
    // The strip: who is logged in, the notice, and the panel's buttons.
    strip_ = new QWidget;
    auto* sl = new QHBoxLayout(strip_);
    sl->setContentsMargins(0, 0, 0, 0);
    auto* name = new QLabel;
    auto* id = new QLabel;
    name->setObjectName("Label14");
    id->setObjectName("Label28");
    controls_[int(TradeCtl::Label14)] = name;
    controls_[int(TradeCtl::Label28)] = id;
    sl->addWidget(name);
    sl->addWidget(id);
    sl->addStretch(1);
    auto button = [&](const char* object, const char* caption, auto fn) {
        auto* b = new QPushButton(QString::fromUtf8(caption));
        b->setObjectName(object);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, fn);
        sl->addWidget(b);
        return b;
    };
    button("TradeFloat", "浮动", [this] { SetFloating(!floating_); });
    button("TradeHide", "隐藏", [this] { Hide(); });
    button("TradeLock", "锁定", [] { LockTradePanel(); });
    button("TradeClose", "关闭", [this] { CloseByUser(); });
    outer->addWidget(strip_);
    pages_ = new QStackedWidget;
    pages_->addWidget(BuildLoginPage());
    pages_->addWidget(BuildTextPage());
    pages_->addWidget(BuildTradingPage());
    outer->addWidget(pages_, 1);
    g_form = this;
    SetTradePanelView(this);
    if (auto& f = GetTradePanelFormHooks().built) f(this);
}

TradePanelForm::~TradePanelForm() {
    if (g_form == this) {
        g_form = nullptr;
        SetTradePanelView(nullptr);
    }
}

QWidget* TradePanelForm::BuildLoginPage() {
    auto* page = new QWidget;
    page->setObjectName("Panel11");
    auto* grid = new QGridLayout(page);
    auto put = [&](TradeCtl c, QWidget* w, const char* object) {
        w->setObjectName(object);
        controls_[int(c)] = w;
        return w;
    };
    auto* servers = static_cast<QListWidget*>(put(TradeCtl::XPListBox1, new QListWidget, "XPListBox1"));
    servers->setMaximumWidth(220);
    grid->addWidget(new QLabel(QStringLiteral("交易站点:")), 0, 0);
    grid->addWidget(servers, 1, 0, 6, 1);
    auto* account = static_cast<QComboBox*>(put(TradeCtl::XPComboBox1, new QComboBox, "XPComboBox1"));
    account->setEditable(true);
    account->lineEdit()->setMaxLength(kAccountMaxChars);
    account->setInsertPolicy(QComboBox::NoInsert);
    grid->addWidget(new QLabel(QStringLiteral("客 户 号:")), 0, 1);
    grid->addWidget(account, 0, 2);
    auto* password = static_cast<QLineEdit*>(put(TradeCtl::XPEdit5, new QLineEdit, "XPEdit5"));
    password->setEchoMode(QLineEdit::Password);
    // Typing stops at the length the login sends: nothing typed is cut silently.
    password->setMaxLength(kPasswordMaxChars);
    grid->addWidget(new QLabel(QStringLiteral("交易密码:")), 1, 1);
    grid->addWidget(password, 1, 2);
    put(TradeCtl::LabelSK1, new QLabel(QStringLiteral("安全方式:")), "LabelSK1");
    grid->addWidget(controls_[int(TradeCtl::LabelSK1)], 2, 1);
    auto* secType = static_cast<QComboBox*>(
        put(TradeCtl::XPComboBoxSecurityType, new QComboBox, "XPComboBoxSecurityType"));
    secType->addItems({QStringLiteral("验证码"), QStringLiteral("动态密码")});
    auto* sk = static_cast<QLineEdit*>(put(TradeCtl::XPEditSK1, new QLineEdit, "XPEditSK1"));
    sk->setMaxLength(kSecurityMaxChars);
    auto* verify = static_cast<QLabel*>(put(TradeCtl::PanelVerify, new QLabel, "PanelVerify"));
    verify->setStyleSheet(
        "QLabel { background: white; color: #803010; font: italic bold 16px; padding: 0 6px; }");
    verify->setCursor(Qt::PointingHandCursor);
    auto* secRow = new QHBoxLayout;
    secRow->addWidget(secType);
    secRow->addWidget(sk, 1);
    secRow->addWidget(verify);
    grid->addLayout(secRow, 2, 2);
    connect(secType, qOverload<int>(&QComboBox::currentIndexChanged), verify,
            [verify](int i) { verify->setVisible(i == 0); });
    auto* save = static_cast<QCheckBox*>(
        put(TradeCtl::XPCheckBox1, new QCheckBox(QStringLiteral("保存客户号")), "XPCheckBox1"));
    auto* clear =
        static_cast<QPushButton*>(put(TradeCtl::Label1, new QPushButton(QStringLiteral("清空")), "Label1"));
    clear->setFlat(true);
    connect(clear, &QPushButton::clicked, this, [] {
        if (TradeMessage("确认清空记录的所有飙速键账号？", plat::kTitleInfo,
                         plat::MB_YESNOCANCEL | plat::MB_ICONQUESTION) == plat::IDYES)
            ClearSavedAccounts();
    });
    auto* row = new QHBoxLayout;
    row->addWidget(save);
    row->addWidget(clear);
    for (int i = 0; i < 4; ++i) {
        static const char* captions[] = {"普通", "键盘下单", "迅指板", "套利"};
        static const char* names[] = {"XPRadioButtonUI1", "XPRadioButtonUI2", "XPRadioButtonUI3",
                                      "XPRadioButtonUI4"};
        auto* r = new QRadioButton(QString::fromUtf8(captions[i]));
        put(TradeCtl(int(TradeCtl::XPRadioButtonUI1) + i), r, names[i]);
        r->setVisible(false);
        connect(r, &QRadioButton::clicked, this, [this] {
            SetTone(TradeCtl::Label10, TradeTone::Blue, 9);
            SetText(TradeCtl::Label10, "电信、联通用户请分别登录电信、联通站点。");
        });
        row->addWidget(r);
    }
    row->addStretch(1);
    grid->addLayout(row, 3, 2);
    auto* login = static_cast<QPushButton*>(
        put(TradeCtl::XPButton5, new QPushButton(QStringLiteral("登录")), "XPButton5"));
    auto* exit = new QPushButton(QStringLiteral("退出"));
    exit->setObjectName("XPButton6");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(login);
    buttons->addWidget(exit);
    buttons->addStretch(1);
    grid->addLayout(buttons, 4, 2);
    auto* status = static_cast<QLabel*>(put(TradeCtl::Label10, new QLabel, "Label10"));
    status->setWordWrap(true);
    grid->addWidget(status, 5, 1, 1, 2);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(6, 1);
    connect(login, &QPushButton::clicked, this, [] { LoginButtonClick(false); });
    // Enter in the account box moves on to the password; Enter in the password logs in.
    connect(account->lineEdit(), &QLineEdit::returnPressed, this,
            [this, account] { LoginButtonClick(account->lineEdit()->hasFocus()); });
    connect(password, &QLineEdit::returnPressed, this, [] { LoginButtonClick(false); });
    connect(sk, &QLineEdit::returnPressed, this, [] { LoginButtonClick(false); });
    connect(exit, &QPushButton::clicked, this, [this] { CloseByUser(); });
    verify->installEventFilter(this);
    return page;
}

QWidget* TradePanelForm::BuildTextPage() {
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    auto* text = new QTextBrowser;
    text->setObjectName("XPRichEdit1");
    text->setOpenExternalLinks(false);
    text->setOpenLinks(false);
    controls_[int(TradeCtl::XPRichEdit1)] = text;
    l->addWidget(text, 1);
    auto* row = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("确认"));
    ok->setObjectName("XPButton19");
    auto* no = new QPushButton(QStringLiteral("退出"));
    no->setObjectName("XPButton18");
    controls_[int(TradeCtl::XPButton19)] = ok;
    controls_[int(TradeCtl::XPButton18)] = no;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(no);
    l->addLayout(row);
    connect(ok, &QPushButton::clicked, this, [] {
        if (TradePanel().page == kTradeTaskPage && GetTradePanelFormHooks().taskButton)
            GetTradePanelFormHooks().taskButton();
        else
            ConfirmTextPage();
    });
    connect(no, &QPushButton::clicked, this, [] { RefuseTextPage(); });
    return page;
}

QWidget* TradePanelForm::BuildTradingPage() {
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    auto* notice = new QLabel;
    notice->setObjectName("Label15");
    notice->setVisible(false);
    controls_[int(TradeCtl::Label15)] = notice;
    l->addWidget(notice);
    barPlace_ = new QWidget;
    barPlace_->setObjectName("BarPlace");
    new QVBoxLayout(barPlace_);
    barPlace_->layout()->setContentsMargins(0, 0, 0, 0);
    l->addWidget(barPlace_);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    orderPlace_ = new QWidget;
    orderPlace_->setObjectName("OrderPlace");
    new QVBoxLayout(orderPlace_);
    orderPlace_->layout()->setContentsMargins(0, 0, 0, 0);
    body->addWidget(orderPlace_);
    lists_ = new QSplitter(Qt::Vertical);
    lists_->setObjectName("TradeLists");
    listWidgets_[0] = NewList({"时间", "合约", "买卖", "开平", "委托价", "委托量", "成交量", "状态", "投保",
                               "编号", "报单号", "交易所", "备注"});
    listWidgets_[1] = NewList({"时间", "合约", "买卖", "开平", "成交价", "成交量", "投保", "编号"});
    listWidgets_[2] =
        NewList({"合约", "买卖", "今昨", "持仓", "可平", "开仓均价", "持仓均价", "浮动盈亏", "持仓盈亏"});
    listWidgets_[0]->setObjectName("XPListView1");
    listWidgets_[1]->setObjectName("XPListView2");
    listWidgets_[2]->setObjectName("XPListView3");
    // The positions first, then the orders, then the fills.
    lists_->addWidget(listWidgets_[2]);
    lists_->addWidget(listWidgets_[0]);
    lists_->addWidget(listWidgets_[1]);
    body->addWidget(lists_, 1);
    l->addLayout(body, 1);
    return page;
}

QTreeWidget* TradePanelForm::ListWidget(TradeList l) const {
    int i = static_cast<int>(l);
    return i >= 0 && i < 3 ? listWidgets_[i] : nullptr;
}

int TradePanelForm::ShownPage() const {
    return pages_->currentIndex();
}

bool TradePanelForm::eventFilter(QObject* o, QEvent* e) {
    if (o == controls_[int(TradeCtl::PanelVerify)] && e->type() == QEvent::MouseButtonRelease)
        NewVerifyCode();
    return QWidget::eventFilter(o, e);
}

// ---- named controls

void TradePanelForm::SetText(TradeCtl c, const std::string& text) {
    QWidget* w = Control(c);
    if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(Q(text));
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(Q(text));
    } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        if (cb->isEditable()) cb->setEditText(Q(text));
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
        t->setPlainText(Q(text));
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(Q(text));
    } else if (auto* sp = qobject_cast<QSpinBox*>(w)) {
        sp->setValue(std::atoi(text.c_str()));
    }
}

std::string TradePanelForm::Text(TradeCtl c) {
    QWidget* w = Control(c);
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
    if (auto* cb = qobject_cast<QComboBox*>(w)) return cb->currentText().toStdString();
    if (auto* t = qobject_cast<QTextEdit*>(w)) return t->toPlainText().toStdString();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
    if (auto* sp = qobject_cast<QSpinBox*>(w)) return std::to_string(sp->value());
    return std::string();
}

void TradePanelForm::SetTone(TradeCtl c, TradeTone tone, int pointSize) {
    QWidget* w = Control(c);
    if (!w) return;
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, tone == TradeTone::Red    ? Qt::red
                                     : tone == TradeTone::Blue ? Qt::blue
                                                               : Qt::black);
    p.setColor(QPalette::Text, p.color(QPalette::WindowText));
    w->setPalette(p);
    if (pointSize > 0) {
        QFont f = w->font();
        f.setPointSize(pointSize);
        w->setFont(f);
    }
}

void TradePanelForm::SetVisible(TradeCtl c, bool visible) {
    if (QWidget* w = Control(c)) w->setVisible(visible);
}
bool TradePanelForm::Visible(TradeCtl c) {
    QWidget* w = Control(c);
    return w && w->isVisible();
}
void TradePanelForm::SetEnabled(TradeCtl c, bool enabled) {
    if (QWidget* w = Control(c)) w->setEnabled(enabled);
}
bool TradePanelForm::Enabled(TradeCtl c) {
    QWidget* w = Control(c);
    return w && w->isEnabled();
}
void TradePanelForm::SetChecked(TradeCtl c, bool checked) {
    if (auto* b = qobject_cast<QAbstractButton*>(Control(c))) b->setChecked(checked);
}
bool TradePanelForm::Checked(TradeCtl c) {
    auto* b = qobject_cast<QAbstractButton*>(Control(c));
    return b && b->isChecked();
}
void TradePanelForm::Focus(TradeCtl c) {
    if (QWidget* w = Control(c)) w->setFocus();
}

int TradePanelForm::ItemCount(TradeCtl c) {
    QWidget* w = Control(c);
    if (auto* l = qobject_cast<QListWidget*>(w)) return l->count();
    if (auto* cb = qobject_cast<QComboBox*>(w)) return cb->count();
    return 0;
}
std::string TradePanelForm::ItemText(TradeCtl c, int index) {
    QWidget* w = Control(c);
    if (auto* l = qobject_cast<QListWidget*>(w))
        return l->item(index) ? l->item(index)->text().toStdString() : "";
    if (auto* cb = qobject_cast<QComboBox*>(w)) return cb->itemText(index).toStdString();
    return std::string();
}
void TradePanelForm::AddItem(TradeCtl c, const std::string& text) {
    QWidget* w = Control(c);
    if (auto* l = qobject_cast<QListWidget*>(w)) l->addItem(Q(text));
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        const QString keep = cb->currentText();
        cb->addItem(Q(text));
        if (cb->isEditable()) cb->setEditText(keep);
    }
}
void TradePanelForm::SetItem(TradeCtl c, int index, const std::string& text) {
    QWidget* w = Control(c);
    if (auto* l = qobject_cast<QListWidget*>(w); l && l->item(index)) l->item(index)->setText(Q(text));
    if (auto* cb = qobject_cast<QComboBox*>(w)) cb->setItemText(index, Q(text));
}
void TradePanelForm::DeleteItem(TradeCtl c, int index) {
    QWidget* w = Control(c);
    if (auto* l = qobject_cast<QListWidget*>(w)) delete l->takeItem(index);
    if (auto* cb = qobject_cast<QComboBox*>(w)) cb->removeItem(index);
}
void TradePanelForm::ClearItems(TradeCtl c) {
    QWidget* w = Control(c);
    if (auto* l = qobject_cast<QListWidget*>(w)) l->clear();
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        const QString keep = cb->currentText();
        cb->clear();
        if (cb->isEditable()) cb->setEditText(keep);
    }
}
int TradePanelForm::Selected(TradeCtl c) {
    QWidget* w = Control(c);
    if (auto* l = qobject_cast<QListWidget*>(w)) return l->currentRow();
    if (auto* cb = qobject_cast<QComboBox*>(w)) return cb->currentIndex();
    return -1;
}
void TradePanelForm::Select(TradeCtl c, int index) {
    QWidget* w = Control(c);
    if (auto* l = qobject_cast<QListWidget*>(w)) l->setCurrentRow(index);
    if (auto* cb = qobject_cast<QComboBox*>(w)) cb->setCurrentIndex(index);
}

// ---- the lists

int TradePanelForm::ListCount(TradeList l) {
    QTreeWidget* t = ListWidget(l);
    return t ? t->topLevelItemCount() : 0;
}
std::string TradePanelForm::ListCell(TradeList l, int row, int col) {
    QTreeWidget* t = ListWidget(l);
    QTreeWidgetItem* it = t ? t->topLevelItem(row) : nullptr;
    return it ? it->text(col).toStdString() : std::string();
}
void TradePanelForm::SetListCell(TradeList l, int row, int col, const std::string& text) {
    QTreeWidget* t = ListWidget(l);
    if (QTreeWidgetItem* it = t ? t->topLevelItem(row) : nullptr) it->setText(col, Q(text));
}
intptr_t TradePanelForm::ListData(TradeList l, int row) {
    QTreeWidget* t = ListWidget(l);
    QTreeWidgetItem* it = t ? t->topLevelItem(row) : nullptr;
    return it ? it->data(0, Qt::UserRole).value<qlonglong>() : -1;
}
void TradePanelForm::InsertListRow(TradeList l, int at, intptr_t data,
                                   const std::vector<std::string>& cells) {
    QTreeWidget* t = ListWidget(l);
    if (!t) return;
    auto* it = new QTreeWidgetItem;
    for (size_t i = 0; i < cells.size(); ++i)
        it->setText(static_cast<int>(i), Q(cells[i]));
    it->setData(0, Qt::UserRole, qlonglong(data));
    t->insertTopLevelItem(std::clamp(at, 0, t->topLevelItemCount()), it);
}
void TradePanelForm::DeleteListRow(TradeList l, int row) {
    if (QTreeWidget* t = ListWidget(l)) delete t->takeTopLevelItem(row);
}
void TradePanelForm::MakeListRowVisible(TradeList l, int row) {
    QTreeWidget* t = ListWidget(l);
    if (QTreeWidgetItem* it = t ? t->topLevelItem(row) : nullptr) t->scrollToItem(it);
}
int TradePanelForm::ListSelected(TradeList l) {
    QTreeWidget* t = ListWidget(l);
    QTreeWidgetItem* it = t ? t->currentItem() : nullptr;
    return it ? t->indexOfTopLevelItem(it) : -1;
}

void TradePanelForm::RefillList(TradeList l) {
    QTreeWidget* t = ListWidget(l);
    if (!t) return;
    t->clear();
    TradeFrameBooks& books = GetTradeBooks();
    switch (l) {
    case TradeList::Orders:
        for (int i = books.OrderBook.GetCount() - 1; i >= 0; --i)
            InsertListRow(l, ListCount(l), i, OrderRowCells(books.OrderBook.GetData()[i]));
        break;
    case TradeList::Trades:
        for (int i = books.TradeBook.GetCount() - 1; i >= 0; --i)
            InsertListRow(l, ListCount(l), i, TradeRowCells(books.TradeBook.GetData()[i]));
        break;
    case TradeList::Positions:
        for (int i = 0; i < Positions.GetCount(); ++i) {
            const InvestorPosition_Lite& p = Positions.GetData()[i];
            std::vector<std::string> cells = {p.Contract, DirectionWord(p.Direction), PartWord(p)};
            for (std::string& f : PositionFigureCells(p))
                cells.push_back(f);
            InsertListRow(l, ListCount(l), i, cells);
        }
        break;
    default:
        break;
    }
}

// ---- the panel

void TradePanelForm::ArrangeLists() {
    const bool side = TradeSettings.Left != 0;
    lists_->setOrientation(side ? Qt::Horizontal : Qt::Vertical);
    const int share = side ? TradeSettings.PPercentWidth : TradeSettings.PPercent;
    const int total = side ? lists_->width() : lists_->height();
    const int first = static_cast<int>(static_cast<int64_t>(std::max(total, 3)) * share / 1000000);
    const int rest = std::max(0, total - first);
    lists_->setSizes({first, rest / 2, rest - rest / 2});
}

void TradePanelForm::LayOut() {
    const TradePanelState& st = TradePanel();
    int shown = 0;
    if (st.locked || st.page == PAGE_LOGIN || st.page == PAGE_ORDERS_LOADING ||
        st.page == PAGE_FILLS_LOADING || st.page == PAGE_POSITIONS_LOADING)
        shown = 0;
    else if (st.page < PAGE_TRADING || st.page == kTradeTaskPage)
        shown = 1;
    else
        shown = 2;
    if (shown == 1) {
        // The local broker note is accepted or refused; the other texts are confirmed.
        const bool note = st.page == PAGE_BROKER_NOTE;
        SetText(TradeCtl::XPButton19, note ? "认可" : "确认");
        SetText(TradeCtl::XPButton18, note ? "不认可" : "退出");
    }
    pages_->setCurrentIndex(shown);
    // The login page of a locked panel unlocks it: only the password is asked.
    const bool locked = st.locked;
    for (TradeCtl c : {TradeCtl::XPListBox1, TradeCtl::XPComboBox1, TradeCtl::XPComboBoxSecurityType,
                       TradeCtl::XPEditSK1, TradeCtl::PanelVerify, TradeCtl::XPCheckBox1, TradeCtl::Label1})
        if (QWidget* w = Control(c); w && locked) w->setEnabled(false);
    if (locked)
        SetText(TradeCtl::XPButton5, "解锁");
    else
        SetText(TradeCtl::XPButton5, "登录");
    strip_->findChild<QPushButton*>("TradeLock")->setEnabled(st.page >= PAGE_TRADING && !locked);
    strip_->findChild<QPushButton*>("TradeFloat")
        ->setText(floating_ ? QStringLiteral("停靠") : QStringLiteral("浮动"));
    if (shown == 2) ArrangeLists();
    if (auto& f = GetTradePanelFormHooks().laidOut) f(this);
}

bool TradePanelForm::PanelVisible() {
    return isVisible();
}

void TradePanelForm::ShowPanel() {
    if (floating_) {
        show();
        raise();
    } else if (frame_ && frame_->N37 && !frame_->N37->isChecked()) {
        frame_->N37->setChecked(true);
    }
}

void TradePanelForm::Hide() {
    if (floating_) {
        hide();
        return;
    }
    if (frame_ && frame_->N37) frame_->N37->setChecked(false);
}

void TradePanelForm::CloseByUser() {
    if (TradePanel().page >= PAGE_TRADING &&
        TradeMessage("确定要退出交易吗？", plat::kTitleConfirm, plat::MB_YESNO | plat::MB_ICONQUESTION) !=
            plat::IDYES)
        return;
    CloseTradeSession(true);
    SetFloating(false);
    InitTradePanel(0);
    Hide();
}

void TradePanelForm::closeEvent(QCloseEvent* e) {
    // A floating panel's window close hides it; the session stays.
    e->ignore();
    hide();
}

void TradePanelForm::FocusOrderPanel() {
    if (QTreeWidget* t = listWidgets_[2]) t->setFocus();
}
void TradePanelForm::RefocusTradePanel() {
    setFocus();
}
void TradePanelForm::UpdateSubscription() {
    if (frame_) frame_->UpdateSubscription(false);
}
void TradePanelForm::SetAppTitle(const std::string& title) {
    if (frame_) frame_->setWindowTitle(Q(title));
}

void TradePanelForm::SetFloating(bool floating) {
    if (floating == floating_) return;
    const std::string ini = PlacementIni();
    floating_ = floating;
    plat::IniWriteString("Script", "FloatUI", floating ? "1" : "0", ini);
    TradeSettings.FloatUI = floating ? 1 : 0;
    if (floating) {
        const int h = std::max(height(), kDockedMinHeight);
        plat::IniWriteInt("UI", "WndHeight", h, ini);
        plat::IniWriteInt("UI", "WndHeight", h, UserConsignIni());
        int x = 0, y = 0, w = 0, hh = 0;
        std::sscanf(plat::IniReadString("UI", "FloatPos", "0,0,0,0", ini).c_str(), "%d,%d,%d,%d", &x, &y, &w,
                    &hh);
        const QRect f = frame_ ? frame_->geometry() : QRect(0, 0, 1024, 768);
        if (w <= 160 || hh <= 160 || x + w < 30 || y + hh < 100 || x + 30 >= f.width() ||
            y + 30 >= f.height() - 20) {
            w = kFloatDefaultWidth;
            hh = kFloatDefaultHeight;
            x = (f.width() - w) / 2;
            y = (f.height() - hh) / 2;
        }
        setParent(nullptr, Qt::Tool);
        setGeometry(f.left() + x, f.top() + y, w, hh);
        show();
        if (frame_ && frame_->N37 && frame_->N37->isChecked()) frame_->N37->setChecked(false);
    } else {
        const QRect f = frame_ ? frame_->geometry() : QRect();
        char pos[64];
        std::snprintf(pos, sizeof(pos), "%i,%i,%i,%i", x() - f.left(), y() - f.top(), width(), height());
        plat::IniWriteString("UI", "FloatPos", pos, ini);
        setParent(place_);
        if (place_->layout()) place_->layout()->addWidget(this);
        show();
        if (frame_ && frame_->N37) frame_->N37->setChecked(true);
    }
    LayOut();
}

void SaveTradePanelPlacement(const std::string& investor) {
    TradePanelForm* form = g_form;
    if (!form) return;
    const std::string ini = std::string(UserDataPath) + investor + "\\Consign.ini";
    if (form->Floating()) {
        char pos[64];
        std::snprintf(pos, sizeof(pos), "%i,%i,%i,%i", form->x(), form->y(), form->width(), form->height());
        plat::IniWriteString("UI", "FloatPos", pos, ini);
    } else {
        plat::IniWriteInt(
            "UI", "WndHeight",
            std::max(form->parentWidget() ? form->parentWidget()->height() : 0, kDockedMinHeight), ini);
    }
    plat::IniWriteInt("UI", "PPercent", TradeSettings.PPercent, ini);
    plat::IniWriteInt("UI", "PPercentWidth", TradeSettings.PPercentWidth, ini);
    plat::IniWriteInt("UI", "OrderTag", TradeSettings.OrderTag, ini);
}

void InitTradePanelForm(int stage) {
    if (stage != 0) return;
    InitTradePanel(0);
    if (!TraderLibraryBound()) return;
    if (!g_form) {
        auto* frame = dynamic_cast<TMFrame*>(plat::GetWidget(TradeWindow()));
        if (!frame || !frame->Panel7) return;
        auto* l = frame->Panel7->layout() ? frame->Panel7->layout() : new QVBoxLayout(frame->Panel7);
        l->setContentsMargins(0, 0, 0, 0);
        auto* form = new TradePanelForm(frame, frame->Panel7);
        l->addWidget(form);
    }
    ResetLoginPage();
    SetTradePage(PAGE_LOGIN);
}
