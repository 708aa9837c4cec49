// The trading panel form: its three pages, its strip of buttons, docking and floating.
#include "trading/connection/TradePanelForm.h"

#include "foundation/UtilData.h"
#include "mainframe/Mainform.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/Window.h"
#include "trading/connection/OrderEntryServices.h"
#include "trading/connection/TradeAccount.h"
#include "trading/connection/TradeAccountPages.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeListCells.h"
#include "trading/connection/TradeListsArea.h"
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
#include <QPlainTextEdit>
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
    // 网上开户: the operator's page for opening an account, from the installation's settings only.
    auto* openAccount = new QPushButton(QStringLiteral("网上开户"));
    openAccount->setObjectName("XPButton28");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(login);
    buttons->addWidget(exit);
    buttons->addWidget(openAccount);
    buttons->addStretch(1);
    grid->addLayout(buttons, 4, 2);
    // Shown only where the installation names the page.
    const auto accountPage = [] {
        std::string web =
            plat::IniReadString("OpenAccountOnNet", "web", "", plat::ResolvePath("..\\cfg\\usersetting.ini"));
        if (web.size() > 1023) web.resize(1023);
        return web;
    };
    openAccount->setVisible(!accountPage().empty());
    connect(openAccount, &QPushButton::clicked, this, [accountPage] { plat::OpenUrl(accountPage()); });
    // The information page: the operator's lines and two addresses, filled by the frame.
    auto* info = new QWidget;
    info->setObjectName("Panel25");
    auto* lines = new QGridLayout(info);
    lines->setContentsMargins(0, 0, 0, 0);
    auto label = [&](const char* name, const QString& text, int row, int col, int span = 2) {
        auto* l = new QLabel(text);
        l->setObjectName(QString::fromLatin1(name));
        lines->addWidget(l, row, col, 1, span);
        return l;
    };
    label("Label32", QString(), 0, 0);
    label("Label34", QString(), 1, 0);
    label("Label35", QString(), 2, 0);
    label("Label42", QStringLiteral("网址:"), 3, 0, 1);
    QLabel* site = label("Label38", QString(), 3, 1, 1);
    label("Label40", QStringLiteral("帮助及说明请访问:"), 4, 0, 1);
    QLabel* help = label("Label41", QString(), 4, 1, 1);
    for (QLabel* link : {site, help}) {
        link->setStyleSheet("QLabel { color: blue; text-decoration: underline; }");
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }
    lines->setColumnStretch(1, 1);
    grid->addWidget(info, 6, 1, 1, 2, Qt::AlignTop);
    auto* status = static_cast<QLabel*>(put(TradeCtl::Label10, new QLabel, "Label10"));
    status->setWordWrap(true);
    grid->addWidget(status, 5, 1, 1, 2);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(7, 1);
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
    textBody_ = new QWidget;
    auto* body = new QVBoxLayout(textBody_);
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(text, 1);
    l->addWidget(textBody_, 1);
    if (auto& f = GetTradePanelFormHooks().confirmPage; f && (confirm_ = f())) {
        confirm_->setVisible(false);
        l->addWidget(confirm_, 1);
    }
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
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    // The navigation: one entry per trading page or account window, the logical index in its data.
    nav_ = new QTreeWidget;
    nav_->setObjectName("XPTreeView1");
    nav_->setHeaderHidden(true);
    nav_->setRootIsDecorated(false);
    nav_->setFixedWidth(96);
    const bool transfer = plat::IniReadInt("UI", "ShowTransfer", 1, InstallConsignIni()) != 0;
    const bool statistics = plat::IniReadInt("UI", "ShowStatistics", 1, InstallConsignIni()) != 0;
    static const char* entries[] = {"交易", "当日委托", "当日成交",   "持仓",     "条件单",
                                    "查询", "参数设置", "帮助及说明", "银期转帐", "交易统计"};
    for (int i = 0; i < 10; ++i) {
        if ((i == NAV_TRANSFER && !transfer) || (i == NAV_STATISTICS && !statistics)) continue;
        auto* it = new QTreeWidgetItem({QString::fromUtf8(entries[i])});
        it->setData(0, Qt::UserRole, i);
        nav_->addTopLevelItem(it);
    }
    connect(nav_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) {
        if (it) Navigate(it->data(0, Qt::UserRole).toInt());
    });
    outer->addWidget(nav_);
    auto* right = new QWidget;
    auto* l = new QVBoxLayout(right);
    l->setContentsMargins(0, 0, 0, 0);
    auto* notice = new QLabel;
    notice->setObjectName("Label15");
    notice->setVisible(false);
    controls_[int(TradeCtl::Label15)] = notice;
    l->addWidget(notice);
    tradingPages_ = new QStackedWidget;
    tradingPages_->setObjectName("TradingPages");
    // The trading page: the quick-deal bar above, the order panels left of the lists.
    tradeBody_ = new QWidget;
    tradeBody_->setObjectName("TradeBody");
    auto* bodyCol = new QVBoxLayout(tradeBody_);
    bodyCol->setContentsMargins(0, 0, 0, 0);
    barPlace_ = new QWidget;
    barPlace_->setObjectName("BarPlace");
    new QVBoxLayout(barPlace_);
    barPlace_->layout()->setContentsMargins(0, 0, 0, 0);
    bodyCol->addWidget(barPlace_);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    orderPlace_ = new QWidget;
    orderPlace_->setObjectName("OrderPlace");
    new QVBoxLayout(orderPlace_);
    orderPlace_->layout()->setContentsMargins(0, 0, 0, 0);
    body->addWidget(orderPlace_);
    area_ = new TradeListsArea;
    lists_ = area_->Splitter();
    listWidgets_[0] = area_->List(TradeList::Orders);
    listWidgets_[1] = area_->List(TradeList::Trades);
    listWidgets_[2] = area_->List(TradeList::Positions);
    body->addWidget(area_, 1);
    bodyCol->addLayout(body, 1);
    const ControlRegistrar put = [this](TradeCtl c, QWidget* w) { controls_[int(c)] = w; };
    query_ = new TradeQueryPage(put);
    bank_ = new TradeBankPage(put);
    tradingPages_->addWidget(tradeBody_);
    tradingPages_->addWidget(query_);
    tradingPages_->addWidget(bank_);
    if (auto& f = GetTradePanelFormHooks().tradingPage; f && (conditions_ = f(22)))
        tradingPages_->addWidget(conditions_);
    l->addWidget(tradingPages_, 1);
    outer->addWidget(right, 1);
    return page;
}

void TradePanelForm::Navigate(int entry) {
    TradePanelState& st = TradePanel();
    if (st.page < PAGE_TRADING || st.locked) return;
    auto& services = OrderEntry();
    switch (entry) {
    case NAV_TRADING:
        SetTradePage(12);
        break;
    case NAV_ORDERS:
        SetTradePage(13);
        break;
    case NAV_TRADES:
        SetTradePage(14);
        break;
    case NAV_POSITIONS:
        SetTradePage(15);
        break;
    case NAV_CONDITIONS:
        if (conditions_) SetTradePage(22);
        break;
    case NAV_QUERY:
        query_->BuildTabs();
        query_->TabChanged();
        SetTradePage(16);
        break;
    case NAV_PARAMETERS:
        // The dialog runs over the page, which stays.
        if (services.openTradeParameters) services.openTradeParameters();
        break;
    case NAV_TRANSFER: {
        const std::string web = plat::IniReadString("Option", "BankSecuWeb", "", "..\\cfg\\Trading.ini");
        if (!web.empty()) {
            if (!ShellOpen(web.c_str()))
                TradeMessage("无法启动浏览器。  ", plat::kTitleError, plat::MB_ICONERROR | plat::MB_TOPMOST);
            break;
        }
        bank_->Enter();
        SetTradePage(17);
        break;
    }
    case NAV_STATISTICS:
        if (services.openTradeReport) services.openTradeReport();
        break;
    default:
        break;
    }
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
    // The two addresses of the information page: the label's own text opens in the browser.
    if (e->type() == QEvent::MouseButtonRelease &&
        (o->objectName() == QLatin1String("Label38") || o->objectName() == QLatin1String("Label41"))) {
        const std::string address = static_cast<QLabel*>(o)->text().toStdString();
        if (frame_ && !frame_->OpenWebAddress(address)) RefocusTradePanel();
    }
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
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        p->setPlainText(Q(text));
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
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->toPlainText().toStdString();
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
    const std::vector<int> rows = area_->SelectedRows(l);
    return rows.empty() ? -1 : rows.front();
}

void TradePanelForm::RefillList(TradeList l) {
    switch (l) {
    case TradeList::Orders:
        area_->RefillOrders();
        break;
    case TradeList::Trades:
        area_->RefillTrades();
        break;
    case TradeList::Positions:
        area_->RefillPositions();
        break;
    default:
        break;
    }
}

bool TradePanelForm::OrdersCancellableOnly() {
    return area_->CancellableOnly();
}

int TradePanelForm::TradesSummingMode() {
    return area_->SummingMode();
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
        // The confirmation page lists the local automatic orders in place of a text.
        const bool confirm = confirm_ && st.page == PAGE_ARM_CONFIRM;
        if (confirm_) confirm_->setVisible(confirm);
        textBody_->setVisible(!confirm);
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
    if (shown == 2) {
        if (st.page >= 12 && st.page <= 15) {
            tradingPages_->setCurrentWidget(tradeBody_);
            area_->ArrangeForPage(st.page);
            // The order panels belong to the trading page; the single-list pages show the list alone.
            orderPlace_->setVisible(st.page == 12);
            barPlace_->setVisible(st.page == 12);
        } else if (st.page == 16) {
            tradingPages_->setCurrentWidget(query_);
        } else if (st.page == 17) {
            tradingPages_->setCurrentWidget(bank_);
        } else if (st.page == 22 && conditions_) {
            const bool already = tradingPages_->currentWidget() == conditions_ && conditions_->isVisible();
            tradingPages_->setCurrentWidget(conditions_);
            if (auto& f = GetTradePanelFormHooks().tradingPageShown; f && !already) f(22);
        }
        ArrangeLists();
    }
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
