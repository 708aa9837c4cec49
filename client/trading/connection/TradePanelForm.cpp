// The trading panel form: its three pages, its strip of buttons, docking and floating.
#include "trading/connection/TradeText.h"
#include "trading/connection/TradePanelForm.h"

#include "foundation/LinkOpener.h"
#include "foundation/SettingDefaults.h"
#include "foundation/UtilData.h"
#include "mainframe/FrameSeams.h"
#include "mainframe/Mainform.h"
#include "platform/AppMessages.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "trading/connection/OrderEntryServices.h"
#include "trading/connection/TradeAccount.h"
#include "trading/connection/TradeAccountPages.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeListCells.h"
#include "trading/connection/TradeListsArea.h"
#include "trading/connection/TradeLogin.h"
#include "trading/connection/TradeRights.h"
#include "trading/connection/TradeSession.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TradeWindowProcs.h"
#include "trading/connection/TraderApi.h"
#include "trading/connection/TradeWindowProcs.h"
#include "views/Mvchild.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

// The rows of the account text drawn down the command column: two bytes of the GBK text per row; a text of
// exactly two Chinese characters gets a blank row between them.
std::vector<std::string> CommandColumnRows(const std::string& gbk) {
    std::string text = gbk;
    if (text.size() == 4)
        text = text.substr(0, 2) + std::string(1, ' ') + std::string(1, '\0') + text.substr(2);
    std::vector<std::string> rows;
    for (size_t i = 0; i < text.size(); i += 2) {
        std::string piece = text.substr(i, 2);
        piece.resize(strnlen(piece.c_str(), piece.size()));
        rows.push_back(piece);
    }
    return rows;
}

namespace {

TradePanelForm* g_form = nullptr;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

constexpr int kDockedMinHeight = 218;
constexpr int kCommandColumnWidth = 21;
constexpr int kFloatCaption = 24; // the floating panel's caption strip (3-pixel frame and 21-pixel title)
constexpr int kFloatBorder = 3;
constexpr int kFloatMinWidth = 320;
constexpr int kFloatMinHeight = 265;
constexpr int kFloatDefaultWidth = 800;
constexpr int kFloatDefaultHeight = kDockedMinHeight + 51;
constexpr int kTabStripHeight = 23;
constexpr int kNavigationWidth = 121;
constexpr int kCollapseWidth = 9;
constexpr int kOrderPanelMaxWidth = 287;

// The collapse button: a chevron pointing left while the order panel shows, right while it is collapsed.
class CollapseButton : public QAbstractButton {
public:
    CollapseButton() {
        setObjectName("XPButton48");
        setFixedWidth(kCollapseWidth);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return QSize(9, 60); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(236, 233, 216));
        const int x = width() / 2, y = height() / 2;
        const int k = TradePanel().orderPanelCollapsed ? 1 : -1;
        // Rows of each column, by colour: black, light grey, mid grey, pale grey.
        struct Column {
            int dx;
            std::initializer_list<int> rows[4];
        };
        static const Column columns[] = {{2, {{}, {-1, 0}, {}, {}}},
                                         {1, {{-1, 0}, {-2, 1}, {}, {}}},
                                         {0, {{-2, 1}, {-3, 2}, {-1, 0}, {}}},
                                         {-1, {{-3, 2}, {-4, 3}, {-2, 1}, {}}},
                                         {-2, {{}, {}, {-3, 2}, {-4, 3}}}};
        static const QColor colours[4] = {Qt::black, QColor(192, 192, 192), QColor(128, 128, 128),
                                          QColor(216, 216, 216)};
        for (const Column& c : columns)
            for (int i = 0; i < 4; ++i)
                for (int dy : c.rows[i]) {
                    p.setPen(colours[i]);
                    p.drawPoint(x + c.dx * k, y + dy);
                }
    }
};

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

// The command column: white, the account's name written down it above its lower edge, the four buttons on
// top.
// The text page: the text over the whole width, the confirm and exit buttons side by side about the
// middle 27 pixels above the bottom (the confirm button alone, centred, when there is no exit).
class TextPage : public QWidget {
public:
    QTextBrowser* text = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* no = nullptr;
    void Place() {
        if (!text) return;
        const int w = width(), h = height();
        text->setGeometry(0, 0, w, std::max(0, h - 31));
        ok->setFixedSize(70, 23);
        no->setFixedSize(70, 23);
        const int x = no->isVisibleTo(this) ? (w - 141) / 2 : (w - ok->width()) / 2;
        ok->move(x, h - 27);
        no->move(x + 71, h - 27);
    }

protected:
    void resizeEvent(QResizeEvent*) override { Place(); }
};

class CommandStrip : public QWidget {
public:
    explicit CommandStrip(std::function<QString()> account) : account_(std::move(account)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        QFont f(QStringLiteral("Tahoma"));
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(64, 64, 64));
        const std::vector<std::string> rows = CommandColumnRows(GbkOf(account_().toStdString()));
        const int n = static_cast<int>(rows.size());
        const int lift = TradeSettings.Left ? 36 : 18;
        for (int i = 0; i < n; ++i) {
            const int y = height() - (n - i) * 14 - lift; // the row's top; the last row ends lift + 14 up
            p.drawText(QRect(4, y, width() - 4, 14), Qt::AlignLeft | Qt::AlignTop,
                       QString::fromStdString(Utf8Of(rows[static_cast<size_t>(i)])));
        }
    }

private:
    std::function<QString()> account_;
};

// One button of the command column: drawn as its image (0 close, 1 float or dock, 2 hide, 3 lock), its
// word as the hint.
class TradeCommandButton : public QPushButton {
public:
    TradeCommandButton(int image, const QString& word) : QPushButton(word), image_(image) {
        setFixedSize(20, 20);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(word);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const bool down = isDown(), hot = underMouse() && isEnabled();
        p.fillRect(rect(), down ? QColor(150, 175, 230) : hot ? QColor(205, 220, 250) : QColor(Qt::white));
        if (down || hot) {
            p.setPen(QColor(0, 72, 241));
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        p.setRenderHint(QPainter::Antialiasing, false);
        const QColor ink = isEnabled() ? QColor(0, 30, 160) : QColor(160, 160, 160);
        p.setPen(QPen(ink, 2));
        p.translate(3, 3); // the image sits at (3, 3)
        switch (image_) {
        case 0: // close: a cross
            p.drawLine(3, 3, 11, 11);
            p.drawLine(11, 3, 3, 11);
            break;
        case 1: // float (two windows) or dock (a window on the bottom edge)
            p.setPen(QPen(ink, 1));
            if (text() == QStringLiteral("停靠")) {
                p.drawRect(1, 1, 12, 12);
                p.fillRect(2, 9, 11, 4, ink);
            } else {
                p.drawRect(4, 1, 9, 7);
                p.fillRect(4, 1, 10, 2, ink);
                p.drawRect(1, 6, 9, 7);
                p.fillRect(1, 6, 10, 2, ink);
            }
            break;
        case 2: // hide: a bar at the bottom
            p.fillRect(2, 10, 10, 3, ink);
            break;
        default: // lock: a padlock
            p.setPen(QPen(ink, 1));
            p.drawArc(4, 1, 6, 8, 0, 180 * 16);
            p.drawLine(4, 5, 4, 7);
            p.drawLine(10, 5, 10, 7);
            p.fillRect(2, 7, 11, 7, ink);
            break;
        }
    }

private:
    int image_;
};

} // namespace

// The verification code drawn as a picture: each digit in its own colour and slant, on white, so it is
// read by a person rather than copied from the page. The text stays the label's for the engines.
class VerifyPicture : public QLabel {
public:
    VerifyPicture() { setFixedSize(84, 24); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        const QString code = text();
        if (code != drawn_) {
            drawn_ = code;
            seed_ = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        }
        std::mt19937 gen(seed_);
        QFont f(QStringLiteral("Tahoma"));
        f.setPixelSize(22);
        p.setFont(f);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        for (int i = 0; i < code.size(); ++i) {
            // A slant of up to 30 degrees and a colour darker than mid-grey.
            const double angle = static_cast<double>(gen() % 300) / 10.0;
            const uint32_t rgb = gen() % 0x808080;
            p.save();
            p.translate(20 * i + 2, 0);
            p.rotate(-angle);
            p.setPen(QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
            p.drawText(QRect(0, 0, 20, 24), Qt::AlignLeft | Qt::AlignTop, code.mid(i, 1));
            p.restore();
        }
    }

private:
    QString drawn_;
    uint32_t seed_ = 0;
};

// The picture that opens the soft keyboard: a small drawn keyboard.
class SoftKeyPicture : public QPushButton {
public:
    SoftKeyPicture() {
        setFixedSize(26, 20);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(QStringLiteral("软键盘"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(235, 240, 250));
        p.setPen(QColor(90, 90, 120));
        p.drawRect(1, 3, 23, 14);
        for (int row = 0; row < 2; ++row)
            for (int k = 0; k < 5; ++k)
                p.fillRect(4 + 4 * k, 6 + 4 * row, 3, 2, QColor(90, 90, 120));
        p.fillRect(7, 14, 12, 2, QColor(90, 90, 120));
    }
};

// The 操作 column of the confirmation list: a "-" is shown as the link 删除 in blue, underlined.
class DeleteLinkDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.column() != 4 || index.data().toString() != QLatin1String("-"))
            return QStyledItemDelegate::paint(p, option, index);
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        o.text.clear();
        o.widget->style()->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
        QFont f = o.font;
        f.setUnderline(true);
        p->save();
        p->setFont(f);
        const bool focusedSelection = (o.state & QStyle::State_Selected) && o.widget && o.widget->hasFocus();
        p->setPen(focusedSelection ? o.palette.color(QPalette::HighlightedText) : QColor(0, 0, 255));
        p->drawText(o.rect, Qt::AlignCenter, QStringLiteral("删除"));
        p->restore();
    }
};

namespace {

// Runs fn once, after the first paint of a pane of the page (a widget inside a TMultiViewChild) has
// returned to the event loop; nothing when owner goes first.
class FirstPanePaint : public QObject {
public:
    FirstPanePaint(QObject* owner, std::function<void()> fn) : QObject(owner), fn_(std::move(fn)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Paint || done_) return false;
        for (QObject* w = o; w; w = w->parent())
            if (dynamic_cast<TMultiViewChild*>(w)) {
                done_ = true;
                qApp->removeEventFilter(this);
                QTimer::singleShot(0, this, [this] {
                    std::function<void()> fn = std::move(fn_);
                    deleteLater();
                    fn();
                });
                break;
            }
        return false;
    }

private:
    std::function<void()> fn_;
    bool done_ = false;
};

void WatchFirstPanePaint(QObject* owner, std::function<void()> fn) {
    new FirstPanePaint(owner, std::move(fn));
}

// Typing and pasting into a box stop at a length, while text set by the program (the soft keyboard's keys)
// may be longer: what a user's edit puts in is cut to the room the rest of the text leaves under the
// limit (a paste keeps its first characters); an edit that could put nothing in changes nothing.
class TypedLengthLimit : public QValidator {
public:
    TypedLengthLimit(QLineEdit* edit, int limit) : QValidator(edit), limit_(limit) {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { last_ = t; });
    }
    State validate(QString& input, int& pos) const override {
        if (input.size() <= limit_) return Acceptable;
        // The edit: what stayed before and after, and what came in between.
        qsizetype head = 0;
        const qsizetype most = std::min(input.size(), last_.size());
        while (head < most && input[head] == last_[head])
            ++head;
        qsizetype tail = 0;
        while (tail < most - head && input[input.size() - 1 - tail] == last_[last_.size() - 1 - tail])
            ++tail;
        const qsizetype kept = head + tail;
        if (input.size() == kept) return Acceptable; // nothing came in: a deletion
        const qsizetype room = std::max<qsizetype>(0, limit_ - kept);
        if (room == 0) return Invalid;
        input.remove(head + room, input.size() - tail - head - room);
        pos = static_cast<int>(head + room);
        return Acceptable;
    }

private:
    int limit_;
    QString last_;
};

} // namespace

std::string TradeLinkNotice(int linkState) {
    if (linkState >= 0) return std::string();
    if (linkState == -1) return "交易服务器已断开。正在自动重连，请等待...";
    if (linkState == -2) return "您已被交易服务器断开。";
    return "重新登录时出现错误。";
}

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
    // Floating, a window of its own: it keeps the main window's font.
    if (frame_) setFont(frame_->font());
    // The floating panel's tab strip runs under its title bar across the whole width; below it the pages
    // and, at the right edge, the command column.
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    auto* frameRow = new QHBoxLayout;
    frameRow->setContentsMargins(0, 0, 0, 0);
    frameRow->setSpacing(0);
    // The command column at the right edge: four drawn 20 x 20 buttons, their words as hints.
    commands_ = new CommandStrip([this] {
        auto* name = qobject_cast<QLabel*>(controls_[int(TradeCtl::Label14)]);
        return name ? name->text() : QString();
    });
    commands_->setObjectName("PanelCmdBtn");
    commands_->setFixedWidth(kCommandColumnWidth);
    auto* cl = new QVBoxLayout(commands_);
    cl->setContentsMargins(0, 1, 1, 0);
    cl->setSpacing(1);
    auto button = [&](const char* object, const char* caption, int image, auto fn) {
        auto* b = new TradeCommandButton(image, QString::fromUtf8(caption));
        b->setObjectName(object);
        connect(b, &QPushButton::clicked, this, fn);
        cl->addWidget(b);
        return b;
    };
    button("TradeClose", "关闭", 0, [this] { CloseByUser(); });
    button("TradeFloat", "浮动", 1, [this] { SetFloating(!floating_); });
    button("TradeHide", "隐藏", 2, [this] { Hide(); });
    button("TradeLock", "锁定", 3, [] { LockTradePanel(); });
    cl->addStretch(1);
    pages_ = new QStackedWidget;
    pages_->addWidget(BuildLoginPage());
    pages_->addWidget(BuildTextPage());
    pages_->addWidget(BuildTradingPage());
    pages_->addWidget(BuildConfirmPage());
    frameRow->addWidget(pages_, 1);
    frameRow->addWidget(commands_);
    top->addWidget(tabs_);
    top->addLayout(frameRow, 1);
    g_form = this;
    SetTradePanelView(this);
    // In the main window the order entry's panels, hidden until a trading login, are built after the
    // first painted pane: the start shows the quotes first.
    partsPending_ = true;
    if (frame_)
        WatchFirstPanePaint(this, [this] { BuildLaterParts(); });
    else
        BuildLaterParts();
}

void TradePanelForm::BuildLaterParts() {
    if (!partsPending_) return;
    partsPending_ = false;
    if (auto& f = GetTradePanelFormHooks().built) f(this);
    if (!frame_) return;
    // What the start-up gave the panel before the parts were there: the login page's choices and the
    // installation's rules on them (no hedge choice where only speculation is traded).
    if (&TradeView() == this) FillOrderPanelChoices(true);
    frame_->FillAboutLabels();
}

QWidget* TradePanelForm::Control(TradeCtl c) const {
    QWidget* w = controls_[static_cast<int>(c)];
    if (!w && partsPending_) {
        const_cast<TradePanelForm*>(this)->BuildLaterParts();
        w = controls_[static_cast<int>(c)];
    }
    return w;
}

TradePanelForm::~TradePanelForm() {
    if (g_form == this) {
        g_form = nullptr;
        SetTradePanelView(nullptr);
    }
}

namespace {

// The keyboard picture's column of the login page: the picture, the code picture and the soft keyboard
// share its left edge, the check box stands one pixel left of it.
void AddInKeyColumn(QGridLayout* grid, QWidget* w, int row, int rowSpan = 1) {
    auto* cell = new QHBoxLayout;
    cell->setContentsMargins(1, 0, 0, 0);
    cell->addWidget(w, 0, Qt::AlignLeft | Qt::AlignTop);
    cell->addStretch(1);
    grid->addLayout(cell, row, 3, rowSpan, 1);
}

} // namespace

QWidget* TradePanelForm::PutControl(TradeCtl c, QWidget* w, const char* object) {
    w->setObjectName(object);
    controls_[int(c)] = w;
    return w;
}

QWidget* TradePanelForm::BuildLoginPage() {
    auto* page = new QWidget;
    page->setObjectName("Panel11");
    // The block of the fields, from the server list to the soft keyboard, stands in the middle of the page
    // at its own width, every control with it; narrower, the fields give way to their least widths, and
    // below those the page scrolls.
    auto* centre = new QHBoxLayout(page);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(1);
    centre->addLayout(grid);
    centre->addStretch(1);
    // In the order of the Tab key.
    AddLoginFields(grid);
    AddSoftKeyboard(grid);
    AddSecurityFields(grid);
    AddSaveAccountRow(grid);
    AddOrderModeRow(grid);
    AddLoginButtons(grid);
    BuildInformationPage();
    // The status line spans the block, under the server list.
    auto* status = static_cast<QLabel*>(PutControl(TradeCtl::Label10, new QLabel, "Label10"));
    status->setWordWrap(true);
    grid->addWidget(status, 5, 0, 1, 4);
    grid->setRowStretch(6, 1);
    // The page in a scroll area: narrower or lower than its fields need, it scrolls.
    auto* scroll = new QScrollArea;
    scroll->setObjectName("LoginScroll");
    // The scroll area never holds the keyboard itself: a press on the page leaves the focus where it is.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    scroll->viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
    return scroll;
}

void TradePanelForm::AddLoginFields(QGridLayout* grid) {
    auto* servers = static_cast<QListWidget*>(PutControl(TradeCtl::XPListBox1, new QListWidget, "XPListBox1"));
    servers->setMaximumWidth(220);
    // Every field keeps a width it can be used at, however small the window: below the page's least
    // width the page scrolls.
    const QFontMetrics fm(font());
    servers->setMinimumWidth(fm.horizontalAdvance(QLatin1Char('0')) * 14);
    // Its height is that of the fields beside it: a taller list would push the status line under the block
    // out of a low panel (the floating one at its first size, the docked one at its least height).
    servers->setSizePolicy(servers->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    grid->addWidget(new QLabel(QStringLiteral("交易站点:")), 0, 0);
    grid->addWidget(servers, 1, 0, 4, 1);
    auto* account = static_cast<QComboBox*>(PutControl(TradeCtl::XPComboBox1, new QComboBox, "XPComboBox1"));
    account->setEditable(true);
    account->lineEdit()->setMaxLength(kAccountMaxChars);
    account->setInsertPolicy(QComboBox::NoInsert);
    account->setMinimumWidth(fm.horizontalAdvance(QLatin1Char('0')) * 16);
    grid->addWidget(new QLabel(QStringLiteral("客 户 号:")), 0, 1);
    grid->addWidget(account, 0, 2);
    auto* password = static_cast<QLineEdit*>(PutControl(TradeCtl::XPEdit5, new QLineEdit, "XPEdit5"));
    password->setEchoMode(QLineEdit::Password);
    // The box holds what the soft keyboard adds; typing stops at a shorter length (TypedLengthLimit).
    password->setMaxLength(kPasswordSoftKeyMaxChars);
    password->setValidator(new TypedLengthLimit(password, kPasswordTypedMaxChars));
    password->setMinimumWidth(fm.horizontalAdvance(QLatin1Char('0')) * 12);
    grid->addWidget(new QLabel(QStringLiteral("交易密码:")), 1, 1);
    grid->addWidget(password, 1, 2);
    // Enter in the account box moves on to the password (eventFilter: one key, one step); Enter in the
    // password logs in.
    account->installEventFilter(this);
    account->lineEdit()->installEventFilter(this);
    connect(password, &QLineEdit::returnPressed, this, [] { LoginButtonClick(false); });
}

void TradePanelForm::AddSoftKeyboard(QGridLayout* grid) {
    auto* password = static_cast<QLineEdit*>(controls_[int(TradeCtl::XPEdit5)]);
    // The soft keyboard: its picture beside the password, the keys in a panel under the code picture.
    auto* softKey = new SoftKeyPicture;
    softKey->setObjectName("ImageSoftKey");
    AddInKeyColumn(grid, softKey, 1);
    auto* keys = PutControl(TradeCtl::PanelSoftKey, new QWidget, "PanelSoftKey");
    keys->setStyleSheet("#PanelSoftKey { background: #e8eef8; border: 1px solid #8090b0; }");
    keys->setAttribute(Qt::WA_StyledBackground, true);
    auto* keyGrid = new QGridLayout(keys);
    keyGrid->setContentsMargins(3, 3, 3, 3);
    keyGrid->setSpacing(2);
    for (int i = 0; i < 11; ++i) {
        auto* k = new QPushButton(i < 10 ? QString::number(i) : QStringLiteral("←退格"));
        k->setObjectName(QStringLiteral("XPButton%1").arg(7 + i));
        // The keys never take the focus: it stays in the password box they type into.
        k->setFocusPolicy(Qt::NoFocus);
        k->setFixedHeight(22);
        k->setFixedWidth(i < 10 ? 26 : 54);
        connect(k, &QPushButton::clicked, this, [this, k] { SoftKeyClicked(k->text()); });
        keyGrid->addWidget(k, i / 6, i % 6, 1, i == 10 ? 2 : 1);
    }
    // The keyboard's place keeps its size while the keyboard is hidden: nothing moves when it opens, and it
    // covers no field.
    auto* keyPlace = new QWidget;
    keyPlace->setObjectName("SoftKeyPlace");
    keyPlace->setFixedSize(keys->sizeHint());
    keys->setParent(keyPlace);
    keys->setGeometry(QRect(QPoint(0, 0), keys->sizeHint()));
    keys->setVisible(false);
    // A press on the keyboard (a key or the panel between them) gives the keyboard to the password box,
    // which has it already: the focus stays, and the keyboard with it.
    keys->setFocusPolicy(Qt::ClickFocus);
    keys->setFocusProxy(password);
    AddInKeyColumn(grid, keyPlace, 3, 2);
    connect(softKey, &QPushButton::clicked, this, [this, keys, password] {
        if (!password->isEnabled()) return;
        keys->setVisible(true);
        password->setFocus();
    });
    // The keyboard goes away as soon as the focus leaves the password box.
    connect(qApp, &QApplication::focusChanged, keys, [keys, password](QWidget*, QWidget* now) {
        if (keys->isVisible() && now && now != password && !keys->isAncestorOf(now)) keys->setVisible(false);
    });
}

void TradePanelForm::AddSecurityFields(QGridLayout* grid) {
    const QFontMetrics fm(font());
    PutControl(TradeCtl::LabelSK1, new QLabel(QStringLiteral("安全方式:")), "LabelSK1");
    grid->addWidget(controls_[int(TradeCtl::LabelSK1)], 2, 1);
    auto* secType = static_cast<QComboBox*>(
        PutControl(TradeCtl::XPComboBoxSecurityType, new QComboBox, "XPComboBoxSecurityType"));
    secType->addItems({QStringLiteral("验证码"), QStringLiteral("动态密码")});
    auto* sk = static_cast<QLineEdit*>(PutControl(TradeCtl::XPEditSK1, new QLineEdit, "XPEditSK1"));
    sk->setMaxLength(kSecurityTypedMaxChars);
    // A code of four digits and a dynamic password of eight show whole.
    sk->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("00000000")) + 12);
    auto* verify = static_cast<QLabel*>(PutControl(TradeCtl::PanelVerify, new VerifyPicture, "PanelVerify"));
    verify->setCursor(Qt::PointingHandCursor);
    // The code or dynamic password stands a fixed 86 pixels right of the account box's left edge.
    constexpr int kSecurityOffset = 86, kSecuritySpacing = 2;
    auto* secRow = new QHBoxLayout;
    secRow->setContentsMargins(0, 0, 0, 0);
    secRow->setSpacing(kSecuritySpacing);
    secType->setFixedWidth(kSecurityOffset - kSecuritySpacing);
    secRow->addWidget(secType);
    secRow->addWidget(sk, 1);
    grid->addLayout(secRow, 2, 2);
    AddInKeyColumn(grid, verify, 2);
    connect(secType, qOverload<int>(&QComboBox::currentIndexChanged), verify,
            [verify](int i) { verify->setVisible(i == 0); });
    connect(sk, &QLineEdit::returnPressed, this, [] { LoginButtonClick(false); });
    verify->installEventFilter(this);
}

void TradePanelForm::AddSaveAccountRow(QGridLayout* grid) {
    auto* save = static_cast<QCheckBox*>(
        PutControl(TradeCtl::XPCheckBox1, new QCheckBox(QStringLiteral("保存客户号")), "XPCheckBox1"));
    auto* clear =
        static_cast<QPushButton*>(PutControl(TradeCtl::Label1, new QPushButton(QStringLiteral("清空")), "Label1"));
    clear->setFlat(true);
    connect(clear, &QPushButton::clicked, this, [] {
        if (TradeMessage("确认清空记录的所有飙速键账号？", plat::kTitleInfo,
                         plat::MB_YESNOCANCEL | plat::MB_ICONQUESTION) == plat::IDYES)
            ClearSavedAccounts();
    });
    // Beside the account, after the fields in the Tab order: the check box, 清空 five pixels after it.
    auto* saveRow = new QHBoxLayout;
    saveRow->setContentsMargins(0, 0, 0, 0);
    saveRow->setSpacing(5);
    saveRow->addWidget(save);
    saveRow->addWidget(clear);
    saveRow->addStretch(1);
    grid->addLayout(saveRow, 0, 3);
}

void TradePanelForm::AddOrderModeRow(QGridLayout* grid) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    // The order-entry interface of the coming login: its caption and four choices, hidden (the settings
    // choose).
    auto* modeCaption = new QLabel(QStringLiteral("下单方式:"));
    modeCaption->setObjectName("LabelTradeUI");
    modeCaption->setVisible(false);
    row->addWidget(modeCaption);
    for (int i = 0; i < 4; ++i) {
        static const char* captions[] = {"普通", "键盘下单", "迅指板", "套利"};
        static const char* names[] = {"XPRadioButtonUI1", "XPRadioButtonUI2", "XPRadioButtonUI3",
                                      "XPRadioButtonUI4"};
        auto* r = new QRadioButton(QString::fromUtf8(captions[i]));
        PutControl(TradeCtl(int(TradeCtl::XPRadioButtonUI1) + i), r, names[i]);
        r->setVisible(false);
        connect(r, &QRadioButton::clicked, this, [] { XPRadioButtonUI1Click(); });
        row->addWidget(r);
    }
    row->addStretch(1);
    // The installation's trading notice: a link, shown only when the installation names one, its right
    // edge on the password box's.
    auto* notice = static_cast<QLabel*>(PutControl(TradeCtl::Label27, new QLabel, "Label27"));
    notice->setStyleSheet("QLabel { color: blue; text-decoration: underline; }");
    notice->setCursor(Qt::PointingHandCursor);
    notice->setVisible(false);
    notice->installEventFilter(this);
    row->addWidget(notice);
    grid->addLayout(row, 3, 2);
}

void TradePanelForm::AddLoginButtons(QGridLayout* grid) {
    auto* login = static_cast<QPushButton*>(
        PutControl(TradeCtl::XPButton5, new QPushButton(QStringLiteral("登录")), "XPButton5"));
    auto* exit = new QPushButton(QStringLiteral("退出"));
    exit->setObjectName("XPButton6");
    // 网上开户: the operator's page for opening an account, from the installation's settings only.
    auto* openAccount = new QPushButton(QStringLiteral("网上开户"));
    openAccount->setObjectName("XPButton28");
    // The buttons end at the keyboard picture's column: 登录 keeps its distance to it at any width.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    buttons->addWidget(login);
    buttons->addWidget(exit);
    buttons->addWidget(openAccount);
    grid->addLayout(buttons, 4, 2);
    // Shown only where the installation names the page.
    const auto accountPage = [] {
        std::string web =
            plat::IniReadString("OpenAccountOnNet", "web", "", plat::ResolvePath("..\\cfg\\usersetting.ini"));
        if (web.size() > 1023) web.resize(1023);
        return Utf8Of(web);
    };
    openAccount->setVisible(!accountPage().empty());
    connect(openAccount, &QPushButton::clicked, this, [accountPage] { OpenLinkOrTell(accountPage(), TradeMessage); });
    connect(login, &QPushButton::clicked, this, [] { LoginButtonClick(false); });
    connect(exit, &QPushButton::clicked, this, [this] { CloseByUser(); });
}

void TradePanelForm::BuildInformationPage() {
    // The information page: the operator's lines and two addresses, filled by the frame; it is the help
    // page's (page 19), kept here until that page is built.
    auto* info = new QWidget(this);
    info->setObjectName("Panel25");
    info->setVisible(false);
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
    info_ = info;
}

QWidget* TradePanelForm::BuildTextPage() {
    auto* page = new TextPage;
    auto* text = new QTextBrowser(page);
    text->setObjectName("XPRichEdit1");
    text->setOpenExternalLinks(false);
    text->setOpenLinks(false);
    // The broker's notice shows its web addresses as links: a left click opens one.
    InstallNoticePanelProc(text);
    controls_[int(TradeCtl::XPRichEdit1)] = text;
    auto* ok = new QPushButton(QStringLiteral("确认"), page);
    ok->setObjectName("XPButton19");
    auto* no = new QPushButton(QStringLiteral("退出"), page);
    no->setObjectName("XPButton18");
    // Enter on the focused button answers the page.
    ok->setAutoDefault(true);
    no->setAutoDefault(true);
    controls_[int(TradeCtl::XPButton19)] = ok;
    controls_[int(TradeCtl::XPButton18)] = no;
    page->text = text;
    page->ok = ok;
    page->no = no;
    connect(ok, &QPushButton::clicked, this, [] {
        if (TradePanel().page == kTradeTaskPage && GetTradePanelFormHooks().taskButton)
            GetTradePanelFormHooks().taskButton();
        else
            ConfirmTextPage();
    });
    connect(no, &QPushButton::clicked, this, [] { RefuseTextPage(); });
    return page;
}

void TradePanelForm::BuildNavigation() {
    // The navigation: one entry per trading page or account window, the logical index in its data.
    nav_ = new QTreeWidget;
    nav_->setObjectName("XPTreeView1");
    nav_->setHeaderHidden(true);
    nav_->setRootIsDecorated(false);
    nav_->setFixedWidth(kNavigationWidth);
    const bool transfer = plat::IniReadInt("UI", "ShowTransfer", 1, InstallConsignIni()) != 0;
    const bool statistics = plat::IniReadInt("UI", "ShowStatistics", 1, InstallConsignIni()) != 0;
    static const char* entries[] = {"交易", "当日委托", "当日成交",   "持仓",     "条件单",
                                    "查询", "参数设置", "帮助及说明", "银期转帐", "交易统计"};
    // The operator may name the transfer page: the tab takes the whole name, the navigation the part after
    // its first blank.
    const std::string bankTab =
        QString::fromStdString(IniText("Option", "BankSecuName", "", plat::ResolvePath("..\\cfg\\Trading.ini")))
            .left(49)
            .toStdString();
    std::string bankName = bankTab;
    if (const size_t blank = bankName.find(' '); blank != std::string::npos)
        bankName = bankName.substr(blank + 1);
    auto addEntry = [this](const std::string& caption, int index) {
        auto* it = new QTreeWidgetItem({Q(caption)});
        it->setData(0, Qt::UserRole, index);
        nav_->addTopLevelItem(it);
    };
    for (int i = 0; i < 10; ++i) {
        if ((i == NAV_TRANSFER && !transfer) || (i == NAV_STATISTICS && !statistics)) continue;
        addEntry(i == NAV_TRANSFER && !bankName.empty() ? bankName : entries[i], i);
    }
    // The floating panel's tab strip: the same entries up to the transfer, their keys in the captions.
    tabs_ = new QTabBar;
    tabs_->setObjectName("XPTabControl1");
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    tabs_->setFixedHeight(kTabStripHeight);
    tabs_->setVisible(false);
    static const char* tabCaptions[] = {"F1 交易",   "F2 当日委托", "F3 当日成交", "F4 持仓",
                                        "F5 条件单", "F6 查询",     "F8 参数设置", "F9 帮助及说明"};
    for (int i = 0; i <= NAV_TRANSFER; ++i) {
        if (i == NAV_TRANSFER && !transfer) continue;
        const int at = tabs_->addTab(i == NAV_TRANSFER ? Q(bankTab.empty() ? "￥ 银期转帐" : bankTab)
                                                       : Q(tabCaptions[i]));
        tabs_->setTabData(at, i);
    }
    // A click chooses; the layout that follows selects the tab of the page again, so an entry that
    // refuses or opens a window leaves the selected tab as it was.
    connect(tabs_, &QTabBar::tabBarClicked, this, [this](int at) {
        if (at < 0) return;
        const int entry = tabs_->tabData(at).toInt();
        QMetaObject::invokeMethod(
            this, [this, entry] { Navigate(entry); }, Qt::QueuedConnection);
    });
    // The installation's own entries, caption:target, from logical index 10 on.
    const std::string userIni = plat::ResolvePath("..\\cfg\\usersetting.ini");
    for (int n = 1;; ++n) {
        std::string item =
            plat::IniReadString("treeView", ("treeItem" + std::to_string(n)).c_str(), "", userIni);
        if (item.empty()) break;
        if (item.size() > 127) item.resize(127);
        addEntry(Utf8Of(item.substr(0, item.find(':'))), NAV_TRANSFER + 1 + n);
    }
    connect(nav_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) {
        if (it) Navigate(it->data(0, Qt::UserRole).toInt());
    });
}

void TradePanelForm::BuildTradeBody() {
    // The trading page: the quick-deal bar above, the order panels left of the lists.
    tradeBody_ = new QWidget;
    tradeBody_->setObjectName("TradeBody");
    auto* bodyCol = new QVBoxLayout(tradeBody_);
    bodyCol->setContentsMargins(0, 0, 0, 0);
    // The content starts at the top: no gap under the bar's place, empty or not.
    bodyCol->setSpacing(0);
    barPlace_ = new QWidget;
    barPlace_->setObjectName("BarPlace");
    new QVBoxLayout(barPlace_);
    barPlace_->layout()->setContentsMargins(0, 0, 0, 0);
    bodyCol->addWidget(barPlace_);
    auto* body = new QHBoxLayout;
    body_ = body;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(1);
    orderPlace_ = new QWidget;
    orderPlace_->setObjectName("OrderPlace");
    new QVBoxLayout(orderPlace_);
    orderPlace_->layout()->setContentsMargins(0, 0, 0, 0);
    body->addWidget(orderPlace_, 0, Qt::AlignTop);
    // The narrow button between the order panel and the lists collapses and restores the panel.
    collapse_ = new CollapseButton;
    controls_[int(TradeCtl::XPButton48)] = collapse_;
    connect(collapse_, &QAbstractButton::clicked, this, [this] { ToggleOrderPanel(true); });
    body->addWidget(collapse_, 0, Qt::AlignTop);
    area_ = new TradeListsArea;
    lists_ = area_->Splitter();
    listWidgets_[0] = area_->List(TradeList::Orders);
    listWidgets_[1] = area_->List(TradeList::Trades);
    listWidgets_[2] = area_->List(TradeList::Positions);
    for (TradeCtl c : {TradeCtl::XPPushRadioButton1, TradeCtl::XPPushRadioButton3, TradeCtl::XPPushRadioButton4})
        controls_[int(c)] = area_->findChild<QWidget*>(
            QStringLiteral("XPPushRadioButton%1").arg(c == TradeCtl::XPPushRadioButton1   ? 1
                                                      : c == TradeCtl::XPPushRadioButton3 ? 3
                                                                                          : 4));
    controls_[int(TradeCtl::Label15)] = area_->findChild<QLabel*>("Label15");
    controls_[int(TradeCtl::Label14)] = area_->AccountLabel(0);
    controls_[int(TradeCtl::Label28)] = area_->AccountLabel(1);
    body->addWidget(area_, 1);
    bodyCol->addLayout(body, 1);
}

QWidget* TradePanelForm::BuildTradingPage() {
    auto* page = new QWidget;
    auto* outer = new QHBoxLayout;
    outer->setContentsMargins(0, 0, 0, 0);
    BuildNavigation();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(outer, 1);
    outer->addWidget(nav_);
    auto* right = new QWidget;
    auto* l = new QVBoxLayout(right);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    tradingPages_ = new QStackedWidget;
    tradingPages_->setObjectName("TradingPages");
    BuildTradeBody();
    const ControlRegistrar put = [this](TradeCtl c, QWidget* w) { controls_[int(c)] = w; };
    query_ = new TradeQueryPage(put);
    bank_ = new TradeBankPage(put);
    inOut_ = new TradeInOutPage(put);
    listWidgets_[3] = inOut_->List();
    tradingPages_->addWidget(tradeBody_);
    tradingPages_->addWidget(query_);
    tradingPages_->addWidget(bank_);
    tradingPages_->addWidget(inOut_);
    // The condition orders stand among the lists, beside the order panel as the other lists do.
    if (auto& f = GetTradePanelFormHooks().tradingPage; f && (conditions_ = f(22)))
        area_->SetConditionsPanel(conditions_);
    // Page 19, help and contact: the information page.
    help_ = new QWidget;
    help_->setObjectName("HelpPage");
    auto* helpLines = new QVBoxLayout(help_);
    helpLines->addWidget(info_, 0, Qt::AlignTop);
    info_->show();
    helpLines->addStretch(1);
    tradingPages_->addWidget(help_);
    l->addWidget(tradingPages_, 1);
    outer->addWidget(right, 1);
    return page;
}

namespace {

// 删除 of one row of the confirmation list: the list is filled again, and the row that was last in view
// (its top row + the rows that fit − 1, at most the new last row) stays in view.
void DeleteAutoOrderKeepingView(QTreeWidget* list, int code) {
    auto& remove = OrderEntry().deleteAutoOrder;
    if (!remove) return;
    int last = 0;
    if (QTreeWidgetItem* top = list->itemAt(QPoint(0, 0))) {
        const int height = std::max(1, list->visualItemRect(top).height());
        last = list->indexOfTopLevelItem(top) + std::max(1, list->viewport()->height() / height) - 1;
    }
    remove(code);
    if (const int rows = list->topLevelItemCount(); rows > 0)
        list->scrollToItem(list->topLevelItem(std::min(last, rows - 1)));
}

} // namespace

QWidget* TradePanelForm::BuildConfirmPage() {
    auto* page = new QWidget;
    page->setObjectName("Panel21");
    auto* note = new QLabel(page);
    note->setText(QStringLiteral(
        "为防止误触发，请检查以下各项“止损止盈”及“条件单”。要删除其中某项，点击其右侧的“删除”即可。"
        "检查完毕请点击“确认”按钮。"));
    note->setObjectName("Label47");
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* list = new QTreeWidget(page);
    list->setObjectName("XPListView5");
    InstallTradeListHeaderProc(list);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->setHeaderLabels({QStringLiteral("类型"), QStringLiteral("商品"), QStringLiteral("数量"),
                           QStringLiteral("触发条件"), QStringLiteral("操作")});
    const int widths[] = {66, 72, 37, 284, 48};
    for (int i = 0; i < 5; ++i)
        list->setColumnWidth(i, widths[i]);
    list->headerItem()->setTextAlignment(4, Qt::AlignCenter);
    list->setFont(TradeListFont());
    list->setItemDelegateForColumn(4, new DeleteLinkDelegate(list));
    listWidgets_[static_cast<int>(TradeList::ArmConfirm)] = list;
    auto* removeAll = new QPushButton(QStringLiteral("全部删除"), page);
    removeAll->setObjectName("XPButton51");
    auto* ok = new QPushButton(QStringLiteral("确认"), page);
    ok->setObjectName("XPButton50");
    ok->setDefault(true);
    auto* exit = new QPushButton(QStringLiteral("退出"), page);
    exit->setObjectName("XPButton52");
    page->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    // A selected row shows its security in the active pane.
    connect(list, &QTreeWidget::currentItemChanged, this, [](QTreeWidgetItem* now) {
        const int code = now ? now->data(0, Qt::UserRole).toInt() : 0;
        if (auto& f = OrderEntry().autoOrderRowSelected; f && code != 0) f(code);
    });
    connect(list, &QTreeWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
        QTreeWidgetItem* it = list->currentItem();
        const int code = it ? it->data(0, Qt::UserRole).toInt() : 0;
        if (code == 0 || it != list->itemAt(at)) return;
        QMenu menu; // no parent: the panel closed while it is open must not delete it under its exec
        QAction* one = menu.addAction(QStringLiteral("删除    (&D)"));
        menu.addSeparator();
        QAction* all = menu.addAction(QStringLiteral("全部删除(&A)"));
        QAction* chosen = menu.exec(list->viewport()->mapToGlobal(at));
        auto& services = OrderEntry();
        if (chosen == one) DeleteAutoOrderKeepingView(list, code);
        if (chosen == all && services.deleteAllAutoOrders) services.deleteAllAutoOrders();
    });
    connect(removeAll, &QPushButton::clicked, this, [] {
        if (auto& f = OrderEntry().deleteAllAutoOrders) f();
    });
    connect(ok, &QPushButton::clicked, this, [] { ConfirmTextPage(); });
    connect(exit, &QPushButton::clicked, this, [this] { CloseByUser(); });
    return page;
}

void TradePanelForm::ConfirmListClicked(const QPoint& at) {
    QTreeWidget* list = ListWidget(TradeList::ArmConfirm);
    QTreeWidgetItem* it = list->itemAt(at);
    if (!it) return;
    const int code = it->data(0, Qt::UserRole).toInt();
    // The 操作 column, wherever the list is scrolled to.
    const int x = at.x() + list->header()->offset();
    const int left = list->header()->sectionPosition(4);
    if (code < 100000000 || code > 399999999 || x < left || x >= left + list->header()->sectionSize(4))
        return;
    DeleteAutoOrderKeepingView(list, code);
}

void TradePanelForm::Panel21Resize() {
    QTreeWidget* list = ListWidget(TradeList::ArmConfirm);
    QWidget* page = list ? list->parentWidget() : nullptr;
    if (!page) return;
    const int W = page->width(), H = page->height();
    auto* note = page->findChild<QLabel*>("Label47");
    // The explanation in one line on a wide page, else two (more only where two cannot hold it).
    const QFontMetrics fm(note->font());
    const int line = std::max(12, fm.height());
    int lines = W > 841 ? 1 : 2;
    const int noteWidth = std::max(1, W - 38);
    const int need = fm.boundingRect(QRect(0, 0, noteWidth, 1 << 16), Qt::TextWordWrap, note->text()).height();
    lines = std::max(lines, (need + line - 1) / line);
    note->setGeometry(8, 8, noteWidth, lines * line);
    const int top = 8 + lines * line + 6;
    list->setGeometry(8, top, std::max(1, W - 16), std::max(1, H - 34 - top));
    // 全部删除 at the left; 确认 ends 2 pixels left of the middle and 退出 starts 1 pixel right of it.
    const int y = H - 30;
    auto* removeAll = page->findChild<QPushButton*>("XPButton51");
    auto* ok = page->findChild<QPushButton*>("XPButton50");
    auto* exit = page->findChild<QPushButton*>("XPButton52");
    for (QPushButton* b : {removeAll, ok, exit})
        b->resize(std::max(75, b->sizeHint().width()), std::min(24, std::max(22, b->sizeHint().height())));
    removeAll->move(8, y);
    ok->move(W / 2 - 2 - ok->width(), y);
    exit->move(W / 2 + 1, y);
}

void TradePanelForm::Panel21ListResize() {
    // The condition column is the list's (inner) width less 216, at most 360 pixels.
    QTreeWidget* list = ListWidget(TradeList::ArmConfirm);
    if (list) list->setColumnWidth(3, std::clamp(list->viewport()->width() - 216, 0, 360));
}

void TradePanelForm::Navigate(int entry) {
    TradePanelState& st = TradePanel();
    if (st.page < PAGE_TRADING || st.locked) return;
    auto& services = OrderEntry();
    switch (entry) {
    case NAV_TRADING:
        // The quick-order layout's trading page lists the cancellable orders only.
        if (OrderUiMode == 2) SetVisible(TradeCtl::XPPushRadioButton4, false);
        SetTradePage(12);
        break;
    case NAV_ORDERS:
        if (OrderUiMode == 2) SetVisible(TradeCtl::XPPushRadioButton4, true);
        SetTradePage(13);
        break;
    case NAV_TRADES:
        SetTradePage(14);
        break;
    case NAV_POSITIONS:
        SetTradePage(15);
        break;
    case NAV_CONDITIONS:
        if (!HasTradeRight(RIGHT_CONDITION_ORDERS)) {
            TradeMessage("您没有使用条件单的权限。  ", plat::kTitleWarning,
                         plat::MB_ICONWARNING | plat::MB_TOPMOST);
            RefocusTradePanel();
            break;
        }
        if (conditions_) SetTradePage(22);
        break;
    case NAV_HELP:
        SetTradePage(19);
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
        const std::string web = Utf8Of(plat::IniReadString("Option", "BankSecuWeb", "", "..\\cfg\\Trading.ini"));
        if (!web.empty()) {
            OpenLinkOrTell(web, TradeMessage);
            break;
        }
        if (SpotPlatform())
            inOut_->Enter();
        else
            bank_->Enter();
        SetTradePage(17);
        break;
    }
    case NAV_STATISTICS:
        if (services.openTradeReport) services.openTradeReport();
        break;
    case NAV_WEB_TRADING:
        // The launcher runs beside the panel, whose page stays.
        StartWebTrading();
        break;
    default:
        break;
    }
    // Entries that keep the page (a dialog, a web page, a refusal) leave the page's entry selected.
    SelectPageEntry();
}

int TradePanelForm::PageEntry(int page) {
    switch (page) {
    case 12:
        return NAV_TRADING;
    case 13:
        return NAV_ORDERS;
    case 14:
        return NAV_TRADES;
    case 15:
        return NAV_POSITIONS;
    case 22:
        return NAV_CONDITIONS;
    case 16:
        return NAV_QUERY;
    case 19:
        return NAV_HELP;
    case 17:
        return NAV_TRANSFER;
    default:
        return -1;
    }
}

void TradePanelForm::SelectPageEntry() {
    const int entry = PageEntry(TradePanel().page);
    if (entry < 0 || !nav_ || !tabs_) return;
    // The layout's own selection starts no navigation.
    const QSignalBlocker treeQuiet(nav_), tabsQuiet(tabs_);
    for (int i = 0; i < nav_->topLevelItemCount(); ++i)
        if (nav_->topLevelItem(i)->data(0, Qt::UserRole).toInt() == entry) {
            nav_->setCurrentItem(nav_->topLevelItem(i));
            break;
        }
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->tabData(i).toInt() == entry) {
            tabs_->setCurrentIndex(i);
            break;
        }
}

QTreeWidget* TradePanelForm::ListWidget(TradeList l) const {
    int i = static_cast<int>(l);
    return i >= 0 && i < static_cast<int>(listWidgets_.size()) ? listWidgets_[i] : nullptr;
}

bool TradePanelForm::SpotPlatform() {
    char name[kTradeShortNameSize + 8] = {};
    if (TraderApi().GetShortNameOfTradeSystem) TraderApi().GetShortNameOfTradeSystem(name);
    return std::string(name, strnlen(name, kTradeShortNameSize)) == "SSEFC";
}

int TradePanelForm::ShownPage() const {
    return pages_->currentIndex();
}

bool TradePanelForm::eventFilter(QObject* o, QEvent* e) {
    QTreeWidget* confirm = ListWidget(TradeList::ArmConfirm);
    if (confirm && o == confirm->parentWidget() && e->type() == QEvent::Resize) Panel21Resize();
    // The condition column follows every size of its list.
    if (confirm && o == confirm->viewport() && e->type() == QEvent::Resize) Panel21ListResize();
    if (confirm && o == confirm->viewport() && e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
        ConfirmListClicked(static_cast<QMouseEvent*>(e)->position().toPoint());
    // Enter in the account box, whether it reaches the box or its edit: the edit would report it to both,
    // and the second report, the focus moved on by the first, would log in.
    if (e->type() == QEvent::KeyPress) {
        auto* account = qobject_cast<QComboBox*>(controls_[int(TradeCtl::XPComboBox1)]);
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (account && (o == account || o == account->lineEdit()) && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            LoginButtonClick(true);
            return true;
        }
    }
    if (o == controls_[int(TradeCtl::PanelVerify)] && e->type() == QEvent::MouseButtonRelease)
        NewVerifyCode();
    if (o == controls_[int(TradeCtl::Label27)] && e->type() == QEvent::MouseButtonRelease) ShowTradeNotice();
    // The two addresses of the information page: the label's own text opens in the browser.
    if (e->type() == QEvent::MouseButtonRelease &&
        (o->objectName() == QLatin1String("Label38") || o->objectName() == QLatin1String("Label41"))) {
        const std::string address = static_cast<QLabel*>(o)->text().toStdString();
        if (frame_ && !frame_->OpenWebAddress(address)) RefocusTradePanel();
    }
    return QWidget::eventFilter(o, e);
}

// ---- named controls

void TradePanelForm::RegisterControl(TradeCtl c, QWidget* w) {
    controls_[static_cast<int>(c)] = w;
    if (c == TradeCtl::ComboBox1 || c == TradeCtl::ComboBox1001)
        if (auto* box = qobject_cast<QComboBox*>(w)) InstallContractEditProc(box);
}

void TradePanelForm::SetText(TradeCtl c, const std::string& text) {
    if (c == TradeCtl::Label14 && commands_) commands_->update(); // the column writes the account down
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

void TradePanelForm::SetLinkedText(TradeCtl c, const std::string& text) {
    if (auto* t = qobject_cast<QTextEdit*>(Control(c)))
        SetNoticeText(t, Q(text));
    else
        SetText(c, text);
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

void TradePanelForm::SetBackground(TradeCtl c, uint32_t rgb) {
    QWidget* w = Control(c);
    if (!w) return;
    w->setStyleSheet(QStringLiteral("#%1 { background: #%2; }")
                         .arg(w->objectName())
                         .arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')));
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
    QWidget* w = Control(c);
    if (!w) return;
    // A control beside the panel in another window (the quick-deal bar in the main window while the panel
    // floats) takes the keyboard with its window, as the focus given to another window does on the desktop.
    if (w->window() != window() && window()->isActiveWindow() && w->isVisible()) w->window()->activateWindow();
    w->setFocus();
}

void TradePanelForm::PutCursorOn(TradeCtl c) {
    if (QWidget* w = Control(c); w && w->isVisible()) QCursor::setPos(w->mapToGlobal(w->rect().center()));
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

void TradePanelForm::XPRadioButton6Click() {
    if (query_) query_->XPRadioButton6Click();
}

// ---- the panel

void TradePanelForm::ArrangeLists() {
    area_->ArrangeTwoLists();
}

void TradePanelForm::LayOut() {
    const TradePanelState& st = TradePanel();
    int shown = 0;
    if (st.locked || st.page == PAGE_LOGIN || st.page == PAGE_ORDERS_LOADING ||
        st.page == PAGE_FILLS_LOADING || st.page == PAGE_POSITIONS_LOADING)
        shown = 0;
    else if (st.page == PAGE_ARM_CONFIRM)
        shown = 3;
    else if (st.page < PAGE_TRADING || st.page == kTradeTaskPage)
        shown = 1;
    else
        shown = 2;
    if (shown == 1) {
        // The local broker note is accepted or refused; the other texts are confirmed.
        // The task progress's button is the tasks' own (中止 while they run, 确定 after a failure).
        const bool note = st.page == PAGE_BROKER_NOTE;
        if (st.page != kTradeTaskPage) SetText(TradeCtl::XPButton19, note ? "认可" : "确认");
        SetText(TradeCtl::XPButton18, note ? "不认可" : "退出");
        // The task progress is only confirmed (or its tasks stopped); leaving is for the login's texts.
        SetVisible(TradeCtl::XPButton18, st.page != kTradeTaskPage);
        static_cast<TextPage*>(pages_->widget(1))->Place();
    }
    pages_->setCurrentIndex(shown);
    // A text of the login is answered with Enter: its confirm button has the focus.
    if (shown == 1 && st.page != kTradeTaskPage) Control(TradeCtl::XPButton19)->setFocus();
    if (shown == 3) {
        if (auto* ok = pages_->widget(3)->findChild<QPushButton*>("XPButton50")) ok->setFocus();
    }
    // The login page of a locked panel unlocks it: only the password is asked.
    const bool locked = st.locked;
    for (TradeCtl c : {TradeCtl::XPListBox1, TradeCtl::XPComboBox1, TradeCtl::XPComboBoxSecurityType,
                       TradeCtl::XPEditSK1, TradeCtl::PanelVerify, TradeCtl::XPCheckBox1, TradeCtl::Label1})
        if (QWidget* w = Control(c); w && locked) w->setEnabled(false);
    if (locked)
        SetText(TradeCtl::XPButton5, "解锁");
    else
        SetText(TradeCtl::XPButton5, "登录");
    commands_->findChild<QPushButton*>("TradeLock")->setEnabled(st.page >= PAGE_TRADING && !locked);
    auto* floatButton = commands_->findChild<QPushButton*>("TradeFloat");
    floatButton->setText(floating_ ? QStringLiteral("停靠") : QStringLiteral("浮动"));
    floatButton->setToolTip(floatButton->text());
    // The command column belongs to the pages with navigation and the task progress.
    commands_->setVisible((shown == 2 && !locked) || st.page == kTradeTaskPage);
    ShowLinkNotice();
    // The tab strip belongs to the floating panel's pages with navigation.
    if (shown != 2) tabs_->setVisible(false);
    if (shown == 2) {
        if ((st.page >= 12 && st.page <= 15) || st.page == 22) {
            tradingPages_->setCurrentWidget(tradeBody_);
            const bool hadConditions = area_->ConditionsAmongLists();
            const int before = area_->Page();
            area_->ArrangeForPage(st.page);
            // The condition orders (page 22, or one of page 12's two lists) are filled when they come in.
            if (area_->ConditionsAmongLists() && (!hadConditions || (st.page == 22 && before != 22)))
                if (auto& f = GetTradePanelFormHooks().tradingPageShown) f(22);
            // The order panel stays beside the lists on every order-entry page, unless collapsed; the
            // keyboard panel stands right of the lists, the others left.
            const bool quick = OrderUiMode == 2;
            const bool collapsed = st.orderPanelCollapsed != 0;
            QHBoxLayout* body = body_;
            const bool right = OrderUiMode == 1;
            // Left: the panel, the collapse button, the lists; right: the lists, the panel, the button.
            if (right != (body->indexOf(area_) == 0)) {
                for (QWidget* w :
                     {orderPlace_, static_cast<QWidget*>(collapse_), static_cast<QWidget*>(area_)})
                    body->removeWidget(w);
                if (right) body->addWidget(area_, 1);
                body->addWidget(orderPlace_, 0, Qt::AlignTop);
                body->addWidget(collapse_, 0, Qt::AlignTop);
                if (!right) body->addWidget(area_, 1);
            }
            SizeOrderPanel();
            orderPlace_->setVisible(!quick && !collapsed && OrderUiMode != 3);
            collapse_->setVisible(!quick && OrderUiMode != 3);
            collapse_->setToolTip(collapsed ? QStringLiteral("显示") : QStringLiteral("隐藏"));
            collapse_->update();
            barPlace_->setVisible(true);
        } else if (st.page == 16) {
            tradingPages_->setCurrentWidget(query_);
        } else if (st.page == 17) {
            // A spot platform moves money on its in/out page, a futures broker through the bank.
            tradingPages_->setCurrentWidget(SpotPlatform() ? static_cast<QWidget*>(inOut_) : bank_);
        } else if (st.page == 19) {
            tradingPages_->setCurrentWidget(help_);
        }
        ArrangeLists();
        // Docked the tree navigates, floating the tab strip under the title bar.
        nav_->setVisible(!floating_);
        tabs_->setVisible(floating_);
        if (st.page != kTradeTaskPage) SelectPageEntry();
    }
    if (auto& f = GetTradePanelFormHooks().laidOut) f(this);
    // The real-time subscription follows the page.
    if (frame_) plat::PostMessage(frame_->Handle(), WM_UPDATE_SUBSCRIPTION, 0, 0);
}

QSize TradePanelForm::OrderPanelExtent(int width, int height, bool docked) {
    // Docked the navigation tree stands left of the content, floating the frame takes 3 pixels a side and
    // the title bar and tab strip the top.
    const int p = width - kCommandColumnWidth - kCollapseWidth - (docked ? kNavigationWidth + 3 : 2 * kFloatBorder);
    const int q = height - (docked ? 0 : kFloatCaption + kTabStripHeight + kFloatBorder);
    return QSize(std::clamp(p, 0, kOrderPanelMaxWidth), std::clamp(q, 0, kDockedMinHeight));
}

void TradePanelForm::SizeOrderPanel() {
    if (!orderPlace_ || !collapse_) return;
    const QSize extent = OrderPanelExtent(width(), height(), !floating_);
    if (orderPlace_->size() != extent || orderPlace_->minimumSize() != extent) orderPlace_->setFixedSize(extent);
    // The collapse button runs down beside the panel and ends on its bottom line.
    if (collapse_->height() != extent.height() || collapse_->minimumHeight() != extent.height())
        collapse_->setFixedHeight(extent.height());
}

void TradePanelForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    SizeOrderPanel();
}

void TradePanelForm::ToggleOrderPanel(bool byUser) {
    TradePanelState& st = TradePanel();
    st.orderPanelCollapsed = st.orderPanelCollapsed ? 0 : 1;
    LayOut();
    if (!byUser || !st.orderPanelCollapsed) return;
    // The keys go on to the list of the page.
    const TradeList list = st.page == 13   ? TradeList::Orders
                           : st.page == 14 ? TradeList::Trades
                                           : TradeList::Positions;
    if (QTreeWidget* t = ListWidget(list)) t->setFocus();
}

bool TradePanelForm::PanelVisible() {
    return isVisible();
}

void TradePanelForm::ShowPanel() {
    if (frame_)
        frame_->PlaceTradePanel(floating_, true);
    else
        FollowPlace(floating_, true);
}

void TradePanelForm::Hide() {
    // As the frame's trading command hides it: the placement is stored for the account.
    if (frame_ && frame_->TradePanelShown()) {
        frame_->N37Click(false);
        return;
    }
    FollowPlace(floating_, false);
}

void TradePanelForm::FollowPlace(bool floating, bool shown) {
    if (floating != floating_) {
        floating_ = floating;
        // Floating, its keys are its own (orders are typed there) but the function keys, which reach the
        // main window's commands from it, docked or floating.
        plat::KeepKeys(this, floating, false);
        if (floating) {
            // A window of its own drawn by the panel: frame, title bar and sizing borders.
            setParent(nullptr, Qt::Tool | Qt::FramelessWindowHint);
            // It belongs to the main window: the program ends when the main window closes.
            setAttribute(Qt::WA_QuitOnClose, false);
            layout()->setContentsMargins(kFloatBorder, kFloatCaption, kFloatBorder, kFloatBorder);
            setMinimumSize(kFloatMinWidth, kFloatMinHeight);
            setMouseTracking(true);
            setGeometry(floatRect_);
        } else {
            layout()->setContentsMargins(0, 0, 0, 0);
            setMinimumSize(0, 0);
            setMouseTracking(false);
            unsetCursor();
            setParent(place_);
            if (place_->layout()) place_->layout()->addWidget(this);
        }
        LayOut();
    }
    // Docked, the frame's place shows or hides the panel; floating, its own window does.
    if (!floating || shown) {
        show();
        if (floating) raise();
    } else {
        hide();
    }
}

void TradePanelForm::ShowTradeNotice() {
    std::string notice =
        ReadSetting(kTradeNotice, plat::ResolvePath("..\\cfg\\usersetting.ini"));
    if (notice.size() > 31) notice.resize(31);
    if (notice.empty()) {
        // No notice of its own: the frame's disclaimer.
        if (frame_) frame_->N63Click();
        return;
    }
    if (auto& show = GetFrameSeams().showSystemMessage) show('d', Utf8Of(notice));
}

void TradePanelForm::CloseByUser() {
    // A logged-in panel asks first; the login page, the login's texts and an automatic re-login do not.
    const TradePanelState& st = TradePanel();
    if (!st.autoRelogin && st.page > 10 &&
        TradeMessage("关闭交易系统？  ", plat::kTitleConfirm, plat::MB_YESNO | plat::MB_ICONQUESTION) !=
            plat::IDYES) {
        RefocusTradePanel();
        return;
    }
    // The account whose placement the hiding below stores: the session's end forgets it.
    const std::string investor = TradeInvestorId();
    CloseTradeSession(true);
    InitTradePanel(0);
    if (!frame_) {
        FollowPlace(false, false);
        return;
    }
    if (frame_->TradePanelShown()) frame_->N37Click(false, &investor);
}

void TradePanelForm::ShuffleSoftKeys() {
    QWidget* keys = Control(TradeCtl::PanelSoftKey);
    if (!keys) return;
    // Every login page shows the digits in a new arrangement.
    std::vector<QPushButton*> left;
    for (int i = 0; i < 10; ++i)
        left.push_back(keys->findChild<QPushButton*>(QStringLiteral("XPButton%1").arg(7 + i)));
    std::mt19937 gen(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int digit = 0; digit < 10; ++digit) {
        const size_t k = gen() % left.size();
        left[k]->setText(QString::number(digit));
        left.erase(left.begin() + static_cast<long>(k));
    }
}

void TradePanelForm::SoftKeyClicked(const QString& caption) {
    auto* password = qobject_cast<QLineEdit*>(Control(TradeCtl::XPEdit5));
    if (!password || !password->isEnabled() || caption.isEmpty()) return;
    QString text = password->text();
    if (caption.at(0).isDigit()) {
        // The keys add beyond what can be typed, up to the box's whole length.
        if (text.size() >= kPasswordSoftKeyMaxChars) return;
        text.append(caption.at(0));
    } else if (!text.isEmpty()) {
        text.chop(1);
    }
    password->setText(text);
    password->setFocus();
}

void TradePanelForm::ShowLinkNotice() {
    const QString notice = Q(TradeLinkNotice(TradePanel().linkState));
    if (floating_) update(0, 0, width(), kFloatCaption);
    if (!frame_ || !frame_->Splitter2) return;
    // Docked, the splitter above the panel carries the notice; floating, the title bar does.
    const QString docked = floating_ ? QString() : notice;
    if (frame_->Splitter2->Notice == docked) return;
    frame_->Splitter2->Notice = docked;
    frame_->LayoutChildren();
    frame_->Splitter2->update();
}

std::string TradePanelForm::TitleText() const {
    std::string notice = TradeLinkNotice(TradePanel().linkState);
    if (!notice.empty()) return notice;
    QString title = frame_ ? frame_->windowTitle() : windowTitle();
    return title.left(63).toStdString();
}

void TradePanelForm::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    if (!floating_) return;
    QPainter p(this);
    // Three frames, one inside the other, and the title bar inside them.
    const QColor frames[] = {QColor(0, 19, 140), QColor(0, 30, 160), QColor(0, 72, 241)};
    for (int i = 0; i < 3; ++i) {
        p.setPen(frames[i]);
        p.drawRect(rect().adjusted(i, i, -1 - i, -1 - i));
    }
    p.fillRect(QRect(kFloatBorder, kFloatBorder, width() - 2 * kFloatBorder, kFloatCaption - kFloatBorder),
               QColor(0, 72, 241));
    QFont f = TradeListFont();
    f.setBold(true);
    p.setFont(f);
    const bool alarm = TradePanel().linkState < 0;
    p.setPen(alarm ? QColor(255, 0, 0) : QColor(Qt::white));
    p.drawText(QRect(7, 8, width() - 14, 14), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               Q(TitleText()));
}

int TradePanelForm::HitZone(const QPoint& at) const {
    if (!floating_) return HIT_CLIENT;
    int zone = 0;
    if (at.x() < kFloatBorder) zone |= HIT_LEFT;
    if (at.x() >= width() - kFloatBorder) zone |= HIT_RIGHT;
    if (at.y() < kFloatBorder) zone |= HIT_TOP;
    if (at.y() >= height() - kFloatBorder) zone |= HIT_BOTTOM;
    if (zone) return zone;
    return at.y() < kFloatCaption ? HIT_CAPTION : HIT_CLIENT;
}

void TradePanelForm::mousePressEvent(QMouseEvent* e) {
    const int zone = HitZone(e->position().toPoint());
    if (e->button() != Qt::LeftButton || zone == HIT_CLIENT) return QWidget::mousePressEvent(e);
    dragZone_ = zone;
    dragFrom_ = e->globalPosition().toPoint();
    dragRect_ = geometry();
}

void TradePanelForm::mouseMoveEvent(QMouseEvent* e) {
    if (!dragZone_) {
        // The cursor tells what a press would do.
        switch (HitZone(e->position().toPoint())) {
        case HIT_CAPTION:
            setCursor(Qt::SizeAllCursor);
            break;
        case HIT_LEFT:
        case HIT_RIGHT:
            setCursor(Qt::SizeHorCursor);
            break;
        case HIT_TOP:
        case HIT_BOTTOM:
            setCursor(Qt::SizeVerCursor);
            break;
        case HIT_LEFT | HIT_TOP:
        case HIT_RIGHT | HIT_BOTTOM:
            setCursor(Qt::SizeFDiagCursor);
            break;
        case HIT_RIGHT | HIT_TOP:
        case HIT_LEFT | HIT_BOTTOM:
            setCursor(Qt::SizeBDiagCursor);
            break;
        default:
            unsetCursor();
            break;
        }
        return QWidget::mouseMoveEvent(e);
    }
    const QPoint d = e->globalPosition().toPoint() - dragFrom_;
    setGeometry(DraggedRect(dragRect_, dragZone_, d));
}

void TradePanelForm::mouseReleaseEvent(QMouseEvent* e) {
    if (dragZone_ && e->button() == Qt::LeftButton) {
        dragZone_ = 0;
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

QRect TradePanelForm::DraggedRect(const QRect& from, int zone, const QPoint& d) {
    if (zone == HIT_CAPTION) return from.translated(d);
    QRect r = from;
    // Each border moves on its own; the opposite one stays, the least size holds.
    if (zone & HIT_LEFT) r.setLeft(std::min(from.left() + d.x(), from.right() + 1 - kFloatMinWidth));
    if (zone & HIT_RIGHT) r.setRight(std::max(from.right() + d.x(), from.left() + kFloatMinWidth - 1));
    if (zone & HIT_TOP) r.setTop(std::min(from.top() + d.y(), from.bottom() + 1 - kFloatMinHeight));
    if (zone & HIT_BOTTOM) r.setBottom(std::max(from.bottom() + d.y(), from.top() + kFloatMinHeight - 1));
    return r;
}

void TradePanelForm::closeEvent(QCloseEvent* e) {
    // Once the main window has closed the program is ending: the floating window closes with it.
    if (!frame_ || !frame_->isVisible()) {
        e->accept();
        return;
    }
    // A floating panel's window close hides it as 隐藏 does; the session stays.
    e->ignore();
    Hide();
}

void TradePanelForm::FocusOrderPanel() {
    // The keypad's query key (keyboard panel) or the contract box (normal panel) while the panel shows.
    if ((OrderUiMode == 0 || OrderUiMode == 1) && !TradePanel().orderPanelCollapsed) {
        QWidget* w = Control(OrderUiMode == 1 ? TradeCtl::XPButton39 : TradeCtl::ComboBox1001);
        if (w && w->isVisible()) {
            w->setFocus();
            return;
        }
    }
    if (QTreeWidget* t = listWidgets_[2]) t->setFocus();
}
void TradePanelForm::RefocusTradePanel() {
    // After a message box: on the order-entry pages the order panel's keypad (keyboard panel) or contract
    // box (normal panel), elsewhere the navigation of the panel (the tree docked, the tab strip floating).
    if (OrderUiMode != 0 && OrderUiMode != 1) return;
    const TradePanelState& st = TradePanel();
    QWidget* target = nullptr;
    if (st.page >= 12 && st.page <= 15 && !st.orderPanelCollapsed)
        target = Control(OrderUiMode == 1 ? TradeCtl::XPButton39 : TradeCtl::ComboBox1001);
    if (!target || !target->isVisible()) target = floating_ ? static_cast<QWidget*>(tabs_) : nav_;
    if (target && target->isVisible()) target->setFocus(Qt::OtherFocusReason);
}
void TradePanelForm::UpdateSubscription() {
    if (frame_) frame_->UpdateSubscription(false);
}
void TradePanelForm::SetAppTitle(const std::string& title) {
    if (frame_) frame_->setWindowTitle(Q(title));
}

void TradePanelForm::ApplyFloatSetting() {
    if (TradeSettings.FloatUI && !floating_) SetFloating(true, false);
}

void TradePanelForm::SetFloating(bool floating, bool byUser) {
    if (floating == floating_) return;
    const std::string ini = PlacementIni();
    if (floating || byUser) {
        plat::IniWriteString("Script", "FloatUI", floating ? "1" : "0", ini);
        TradeSettings.FloatUI = floating ? 1 : 0;
    }
    if (floating) {
        const int h = std::max(frame_ ? frame_->TradePanelHeight() : height(), kDockedMinHeight);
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
        floatRect_ =
            QRect(f.left() + x, f.top() + y, std::max(w, kFloatMinWidth), std::max(hh, kFloatMinHeight));
    } else {
        const QRect f = frame_ ? frame_->geometry() : QRect();
        char pos[64];
        std::snprintf(pos, sizeof(pos), "%i,%i,%i,%i", x() - f.left(), y() - f.top(), width(), height());
        plat::IniWriteString("UI", "FloatPos", pos, ini);
        // Docked again at the height it had (the splitter's least height at the least).
        if (frame_)
            frame_->SetTradePanelHeight(ReadSetting(kTradePanelHeight, ini));
    }
    // Floating or docked, the panel stays shown or hidden as it was.
    if (frame_)
        frame_->PlaceTradePanel(floating, frame_->TradePanelShown());
    else
        FollowPlace(floating, true);
}

void SaveTradePanelPlacement(const std::string& investor) {
    TradePanelForm* form = g_form;
    if (!form) return;
    // A hidden panel's place was stored when it was hidden: nothing of it has changed since (a main window
    // moved meanwhile would move a floating panel's place over it).
    if (form->Frame() ? !form->Frame()->TradePanelShown() : !form->isVisible()) return;
    const std::string ini = std::string(UserDataPath) + investor + "\\Consign.ini";
    if (form->Floating()) {
        // Where it floats over the main window, as floating reads it back.
        const QRect f = form->Frame() ? form->Frame()->geometry() : QRect();
        char pos[64];
        std::snprintf(pos, sizeof(pos), "%i,%i,%i,%i", form->x() - f.left(), form->y() - f.top(), form->width(),
                      form->height());
        plat::IniWriteString("UI", "FloatPos", pos, ini);
    } else {
        // The docked height also goes to the user folder's file, which the next start reads before any login.
        const int h = std::max(form->Frame() ? form->Frame()->TradePanelHeight() : form->height(), kDockedMinHeight);
        plat::IniWriteInt("UI", "WndHeight", h, ini);
        plat::IniWriteInt("UI", "WndHeight", h, UserConsignIni());
    }
    plat::IniWriteInt("UI", "PPercent", TradeSettings.PPercent, ini);
    plat::IniWriteInt("UI", "PPercentWidth", TradeSettings.PPercentWidth, ini);
    plat::IniWriteInt("UI", "OrderTag", TradeSettings.OrderTag, ini);
    plat::IniWriteInt("UI", "HideTradePanel", TradePanel().orderPanelCollapsed ? 1 : 0, ini);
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
