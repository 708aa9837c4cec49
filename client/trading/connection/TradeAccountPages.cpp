// The query page and the bank-futures transfer page of the trading panel.
#include "trading/connection/TradeText.h"
#include "trading/connection/TradeAccountPages.h"

#include "foundation/TypedNumber.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeListActions.h"
#include "trading/connection/TradeLogin.h"
#include "trading/connection/TradeReplies.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TraderApi.h"
#include "views/FrameServices.h"

#include <QComboBox>
#include <QDate>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

namespace {

// The tab captions are read from here twice: BuildTabs puts them on the bar and FunctionOfTab
// looks them up again, so both have to use the same file.
constexpr const char* kUserSetting = "..\\cfg\\usersetting.ini";

// The buffer is zeroed and one byte longer than the date, so strnlen stops within it even when the
// library fills all kTradeDateSize characters. Without GetTradeDate in the library the result is
// empty.
std::string TradeDate() {
    char date[kTradeDateSize + 1] = {};
    if (TraderApi().GetTradeDate) TraderApi().GetTradeDate(date);
    return std::string(date, strnlen(date, kTradeDateSize));
}

// The trade date moved back by days calendar days, "%u%02u%02u".
std::string DaysBefore(const std::string& ymd, int days) {
    // A text that is no valid yyyyMMdd date, an empty one included, comes back unchanged, so the
    // caller shows what the library gave. With 20070801, 6 days give 20070726 and 30 days give
    // 20070702.
    QDate d = QDate::fromString(QString::fromStdString(ymd), QStringLiteral("yyyyMMdd"));
    if (!d.isValid()) return ymd;
    return d.addDays(-days).toString(QStringLiteral("yyyyMMdd")).toStdString();
}

// The format must hold exactly one int conversion, such as the %i of the messages here. The result
// is cut at 127 bytes.
std::string Coded(const char* format, int code) {
    char text[128];
    std::snprintf(text, sizeof(text), format, code);
    return text;
}

// The label's own palette is copied and its text colour alone replaced, so the other colours stay.
// A tone other than Red or Blue gives black.
void Tone(QLabel* l, TradeTone tone) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, tone == TradeTone::Red    ? Qt::red
                                     : tone == TradeTone::Blue ? Qt::blue
                                                               : Qt::black);
    l->setPalette(p);
}

// A page's notice line: the text in the tone's colour.
void ShowNotice(QLabel* l, TradeTone tone, const std::string& text) {
    Tone(l, tone);
    l->setText(QString::fromStdString(text));
}

// What became of a request sent: refused (red, with its code) or under way (blue).
void ShowRequestSent(QLabel* l, int code, const char* refused, const char* underWay) {
    // Zero means that the library took the request, not that the answer is there. The refused text
    // is a format for Coded and needs its %i; the other one is shown as it stands.
    if (code != 0)
        ShowNotice(l, TradeTone::Red, Coded(refused, code));
    else
        ShowNotice(l, TradeTone::Blue, underWay);
}

// The field is made without a parent; the layout it is added to gives it one, and with it an
// owner.
QLineEdit* Masked(int maxChars) {
    auto* e = new QLineEdit;
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(maxChars);
    return e;
}

// The cut counts characters before the conversion to GBK, in which a Chinese character takes two
// bytes. The password fields passed here come from Masked and hold at most 40 characters.
std::string Text63(const QLineEdit* e) {
    return GbkOf(e->text().left(63).toStdString());
}

} // namespace

// ---- the query page

TradeQueryPage::TradeQueryPage(const ControlRegistrar& put, QWidget* parent) : QWidget(parent) {
    setObjectName("XPTabControl2");
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // The bar starts empty and BuildTabs fills it from the settings. Since currentChanged is
    // connected further down, before there is a tab, the first tab added already runs TabChanged
    // and sets up the page.
    tabs_ = new QTabBar;
    tabs_->setObjectName("XPTabControl2Tabs");
    tabs_->setExpanding(false);
    l->addWidget(tabs_);
    // Panel17: the date fields and buttons on the left, the answer beside them.
    queryPanel_ = new QWidget;
    queryPanel_->setObjectName("Panel17");
    auto* h = new QHBoxLayout(queryPanel_);
    auto* form = new QWidget;
    form->setFixedWidth(190);
    auto* g = new QGridLayout(form);
    g->setContentsMargins(0, 0, 0, 0);
    label6_ = new QLabel(QStringLiteral("查询日期:"));
    label6_->setObjectName("Label6");
    edit3_ = new QLineEdit;
    edit3_->setObjectName("XPEdit3");
    edit3_->setMaxLength(15);
    day_ = new QRadioButton(QStringLiteral("日结单"));
    day_->setObjectName("XPRadioButton6");
    month_ = new QRadioButton(QStringLiteral("月结单"));
    month_->setObjectName("XPRadioButton7");
    label16_ = new QLabel(QStringLiteral("查询日期:"));
    label16_->setObjectName("Label16");
    edit11_ = new QLineEdit;
    edit11_->setObjectName("XPEdit11");
    edit11_->setMaxLength(15);
    auto* query = new QPushButton(QStringLiteral("查询"));
    query->setObjectName("XPButton27");
    auto* print = new QPushButton(QStringLiteral("打印"));
    print->setObjectName("XPButton36");
    cfmmc_ = new QPushButton(QStringLiteral("监控中心结算单"));
    cfmmc_->setObjectName("XPButtonCFMMC");
    // Each date field beside its label, so that the page fits the docked panel's height.
    g->addWidget(label6_, 0, 0);
    g->addWidget(edit3_, 0, 1);
    g->addWidget(day_, 1, 0);
    g->addWidget(month_, 1, 1);
    g->addWidget(label16_, 2, 0);
    g->addWidget(edit11_, 2, 1);
    g->addWidget(query, 3, 0);
    g->addWidget(print, 3, 1);
    g->addWidget(cfmmc_, 4, 0, 1, 2);
    g->setRowStretch(5, 1);
    status_ = new QLabel;
    status_->setObjectName("Label22");
    status_->setWordWrap(true);
    memo_ = new QPlainTextEdit;
    memo_->setObjectName("XPMemo3");
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("SimSun"));
    mono.setPixelSize(12);
    mono.setStyleHint(QFont::TypeWriter);
    memo_->setFont(mono);
    auto* right = new QVBoxLayout;
    right->addWidget(status_);
    right->addWidget(memo_, 1);
    h->addWidget(form);
    h->addLayout(right, 1);
    l->addWidget(queryPanel_, 1);
    // Panel15: the password change.
    passwordPanel_ = new QWidget;
    passwordPanel_->setObjectName("Panel15");
    auto* pg = new QGridLayout(passwordPanel_);
    kind_ = new QComboBox;
    kind_->setObjectName("XPComboBox2");
    kind_->addItem(QStringLiteral("交易密码")); // the login page fills it from the installation's settings
    // The box is handed out under its TradeCtl id because its entries are filled from outside this
    // page; ChangePassword reads back just the chosen index.
    put(TradeCtl::XPComboBox2, kind_);
    current_ = Masked(40);
    current_->setObjectName("XPEdit8");
    new1_ = Masked(40);
    new1_->setObjectName("XPEdit9");
    new2_ = Masked(40);
    new2_->setObjectName("XPEdit10");
    auto* change = new QPushButton(QStringLiteral("修改"));
    change->setObjectName("XPButton25");
    pg->addWidget(new QLabel(QStringLiteral("密码类型:")), 0, 0);
    pg->addWidget(kind_, 0, 1);
    pg->addWidget(new QLabel(QStringLiteral("当前密码:")), 1, 0);
    pg->addWidget(current_, 1, 1);
    pg->addWidget(new QLabel(QStringLiteral("新 密 码:")), 2, 0);
    pg->addWidget(new1_, 2, 1);
    pg->addWidget(new QLabel(QStringLiteral("确认密码:")), 3, 0);
    pg->addWidget(new2_, 3, 1);
    pg->addWidget(change, 4, 1);
    pg->setColumnStretch(2, 1);
    pg->setRowStretch(5, 1);
    passwordPanel_->hide();
    l->addWidget(passwordPanel_, 1);
    put(TradeCtl::XPTabControl2, this);
    put(TradeCtl::Label22, status_);
    put(TradeCtl::XPMemo3, memo_);
    put(TradeCtl::Label6, label6_);
    put(TradeCtl::Label16, label16_);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int) { TabChanged(); });
    connect(query, &QPushButton::clicked, this, [this] { Query(); });
    connect(print, &QPushButton::clicked, this, [this] { Print(); });
    connect(cfmmc_, &QPushButton::clicked, this, [this] { QueryCfmmc(); });
    connect(change, &QPushButton::clicked, this, [this] { ChangePassword(); });
    // A change of choice toggles both buttons, one off and one on. Acting on the one that goes on
    // runs XPRadioButton6Click once per change instead of twice.
    auto dayMonth = [this](bool on) {
        if (on) XPRadioButton6Click();
    };
    connect(day_, &QRadioButton::toggled, this, dayMonth);
    connect(month_, &QRadioButton::toggled, this, dayMonth);
}

// Fills the tab bar once; later calls return at the flag, so no tab is added twice.
void TradeQueryPage::BuildTabs() {
    if (built_) return;
    built_ = true;
    // The seven functions keep their numbers: an empty Item1 to Item6 leaves its function out, an empty
    // item from Item7 on ends the list.
    for (int n = 1;; ++n) {
        // With Item2 empty, Item1 and Item3 to Item7 set and Item8 empty, the bar gets six tabs,
        // and the second one is function 3. A tab's index is therefore not its function number,
        // and FunctionOfTab has to go by the caption.
        std::string item = plat::IniReadString("chaxun", "Item" + std::to_string(n), "", kUserSetting);
        if (item.empty()) {
            if (n <= 6) continue;
            break;
        }
        // The cut at 127 bytes is made on the GBK text before the conversion. FunctionOfTab cuts
        // the setting the same way, and the two must stay equal or a long caption is no longer
        // found.
        tabs_->addTab(QString::fromStdString(Utf8Of(item.substr(0, 127))));
    }
    // Taken after the loop, because the size hint depends on the tabs that are in the bar.
    tabs_->setMinimumHeight(tabs_->sizeHint().height());
}

void TradeQueryPage::XPRadioButton6Click() {
    // A day has eight digits and a month six, so a value typed for one kind must not be left
    // standing for the other.
    edit11_->clear();
    if (day_->isChecked()) {
        label16_->setText(QStringLiteral("查询日期:"));
        Status(TradeTone::Blue, "日期格式为YYYYMMDD，如20070801。不填日期则查询当日。");
    } else {
        label16_->setText(QStringLiteral("查询月份:"));
        Status(TradeTone::Blue, "月份格式为YYYYMM，如200708。不填月份则查询当月。");
    }
}

// Finds the function number, 1 to 7, of the current tab by comparing its caption, turned back to
// GBK, with the settings, which are read anew at each call. Of two items with the same text the
// lower number wins. The result is 0 without a current tab, or when the caption matches none of
// the seven, as for a tab made from Item8.
int TradeQueryPage::FunctionOfTab() const {
    const int i = tabs_->currentIndex();
    if (i < 0) return 0;
    const std::string caption = GbkOf(tabs_->tabText(i).toStdString());
    for (int n = 1; n <= 7; ++n)
        if (plat::IniReadString("chaxun", "Item" + std::to_string(n), "", kUserSetting).substr(0, 127) ==
            caption)
            return n;
    return 0;
}

void TradeQueryPage::Status(TradeTone tone, const std::string& text) {
    Tone(status_, tone);
    status_->setText(QString::fromStdString(text));
}

void TradeQueryPage::TabChanged() {
    // The old answer and the CFMMC button go before the function is looked up, so this happens
    // even for a tab that returns just below.
    memo_->clear();
    cfmmc_->hide();
    const int n = FunctionOfTab();
    // A tab whose caption no longer names a function leaves the page as it is.
    if (n == 0) return;
    // Function 7 is the password change. It has a panel of its own and needs none of the date
    // fields, so it leaves before they are arranged.
    if (n == 7) {
        queryPanel_->hide();
        passwordPanel_->show();
        current_->setFocus();
        return;
    }
    passwordPanel_->hide();
    queryPanel_->show();
    const std::string date = TradeDate();
    // Shows or hides each date field together with its label: the first pair is Label6 with
    // XPEdit3, the second Label16 with XPEdit11. Query reads the same fields, so a case here must
    // show those that its case there uses.
    auto dates = [&](bool first, bool second) {
        label6_->setVisible(first);
        edit3_->setVisible(first);
        label16_->setVisible(second);
        edit11_->setVisible(second);
    };
    // Hidden for all the query functions first; the statement case is the one that brings them
    // back.
    day_->hide();
    month_->hide();
    switch (n) {
    case 1:
        dates(true, false);
        label6_->setText(QStringLiteral("查询日期:"));
        edit3_->setText(QString::fromStdString(date));
        Status(TradeTone::Blue, "日期格式为YYYYMMDD，如20070801。");
        break;
    case 2:
        // The button appears only when the library offers the call that it makes.
        if (TraderApi().QueryCFMMC) cfmmc_->show();
        dates(false, true);
        label16_->setText(QStringLiteral("查询日期:"));
        edit11_->clear();
        day_->show();
        month_->show();
        // Checking a button that is already checked raises no signal, so XPRadioButton6Click may
        // not run here. That is why the label, the empty field and the hint are also set directly
        // in this case.
        day_->setChecked(true);
        Status(TradeTone::Blue, "日期格式为YYYYMMDD，如20070801。不填日期则查询当日。");
        break;
    case 3:
        dates(false, false);
        Status(TradeTone::Plain, std::string());
        break;
    default: // 4, 5, 6: a range of dates
        dates(true, true);
        label6_->setText(QStringLiteral("起始日期:"));
        label16_->setText(QStringLiteral("结束日期:"));
        edit11_->setText(QString::fromStdString(date));
        // Both ends count, so 6 days back make a range of seven days for the trades and 30 days
        // back one of 31 for functions 5 and 6. With trade date 20070801 the start is 20070726 or
        // 20070702. The start goes into XPEdit3 and the end into XPEdit11, as Query expects.
        edit3_->setText(QString::fromStdString(DaysBefore(date, n == 4 ? 6 : 30)));
        Status(TradeTone::Blue, "日期格式为YYYYMMDD，如20070801。");
        break;
    }
}

// Sends the request of the current tab's function. The throttle comes first, then the checks of
// that function, then the library call, whose code becomes the status line. The answer itself does
// not come back through this method.
void TradeQueryPage::Query() {
    unsigned seconds = 0;
    if (!QueryThrottlePasses(&seconds)) {
        char text[128];
        std::snprintf(text, sizeof(text), "为减轻对服务器的压力，两次查询之间应间隔 %u 秒。", seconds);
        Status(TradeTone::Red, text);
        return;
    }
    const int n = FunctionOfTab();
    const TraderApiTable& api = TraderApi();
    // The fields keep their roles for all functions: function 1 takes its single date from the
    // first field, the statement takes its day or month from the second, and the range functions
    // use both.
    const std::string start = edit3_->text().left(15).toStdString();
    const std::string end = edit11_->text().left(15).toStdString();
    // A result other than zero is shown as a refusal with its code; zero shows that the query is
    // under way. When the library lacks a function, its case does not get here and the status line
    // stays as it was.
    auto outcome = [&](int r, const char* refused, const char* accepted) {
        if (r != 0)
            Status(TradeTone::Red, Coded(refused, r));
        else
            Status(TradeTone::Blue, accepted);
    };
    // Dates written YYYYMMDD compare correctly as plain numbers: 20070731 is below 20070801. Equal
    // dates pass, so a single day can be asked. A field without leading digits counts as 0, so an
    // empty end fails against a filled start, while an empty start passes.
    auto datesInOrder = [&] {
        if (std::atoll(end.c_str()) < std::atoll(start.c_str())) {
            Status(TradeTone::Red, "查询失败，起始日期应小于等于结束日期。");
            return false;
        }
        return true;
    };
    switch (n) {
    case 1:
        if (api.QueryTradingAccount)
            outcome(api.QueryTradingAccount(start.c_str(), 0), "查询资金状况失败 (%i) ",
                    "正在查询资金状况...");
        break;
    case 2:
        // The day or month choice goes along as 1 or 2 and must agree with the format typed, which
        // XPRadioButton6Click sees to by emptying the field at a change. An empty field is passed
        // on as it is and stands for the current day or month, as the hint tells the user.
        if (api.QuerySettlementInfo)
            outcome(api.QuerySettlementInfo(end.c_str(), day_->isChecked() ? 1 : 2, 0),
                    "查询结算单失败 (%i) ", "正在查询结算单...");
        break;
    case 3:
        if (api.QueryInvestorPositionDetail)
            outcome(api.QueryInvestorPositionDetail(), "查询持仓明细失败 (%i) ", "正在查询持仓明细...");
        break;
    case 4:
    case 5: {
        // Past trades and statistics are both refused during trading hours, before their dates are
        // even compared.
        if (IsFuturesTradingTime()) {
            Status(TradeTone::Red,
                   n == 4 ? "交易时段内不允许查询历史成交。" : "交易时段内不允许查询交易统计。");
            break;
        }
        if (!datesInOrder()) break;
        std::string from = start, to = end;
        if (n == 4) {
            // Dates after the trade date become the trade date.
            const std::string date = TradeDate();
            // The assignment inside the call changes the request and the field together, so the
            // user sees the range really asked. With trade date 20070801, a range of 20070725 to
            // 20070810 ends at 20070801. Both ends are limited to the same date after the order
            // check, so they stay in order.
            if (std::atoll(to.c_str()) > std::atoll(date.c_str()))
                edit11_->setText(QString::fromStdString(to = date));
            if (std::atoll(from.c_str()) > std::atoll(date.c_str()))
                edit3_->setText(QString::fromStdString(from = date));
            if (api.QueryTrade)
                outcome(api.QueryTrade(from.c_str(), to.c_str(), 0), "查询历史成交失败 (%i) ",
                        "正在查询历史成交...");
        } else if (api.QueryTradeStatistics) {
            // The statistics take the dates as typed; the limit to the trade date above is for
            // past trades alone.
            outcome(api.QueryTradeStatistics(from.c_str(), to.c_str()), "查询交易统计失败 (%i) ",
                    "正在查询交易统计...");
        }
        break;
    }
    case 6:
        if (!datesInOrder()) break;
        if (api.QueryMoneyHistory)
            outcome(api.QueryMoneyHistory(start.c_str(), end.c_str()), "查询出入金失败 (%i) ",
                    "正在查询出入金...");
        break;
    default:
        break;
    }
}

void TradeQueryPage::QueryCfmmc() {
    if (!TraderApi().QueryCFMMC) return;
    const int r = TraderApi().QueryCFMMC();
    // Only a refusal is told here; after an accepted call the status line keeps its text.
    if (r != 0) Status(TradeTone::Red, Coded("查监控中心结算单失败 (%i)", r));
}

// Prints the text of the answer box line by line, wrapping long lines and starting new pages as
// needed. False means that the painter could not start on the printer or could not finish the job.
bool TradeQueryPage::PrintTo(QPrinter& printer) {
    QPainter p;
    if (!p.begin(&printer)) return false;
    QFont f(QStringLiteral("SimSun"));
    f.setPointSize(9);
    p.setFont(f);
    p.setPen(Qt::black);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The margin is a sixth of an inch plus one pixel whatever the printer's resolution: 101
    // pixels at 600 dpi, 201 at 1200 dpi.
    const int m = 200 * printer.resolution() / 1200 + 1;
    const int pageW = page.width(), pageH = page.height();
    // Measured for the printer, not the screen: the positions below are in printer pixels, and
    // screen metrics would make the lines overlap at a high resolution.
    const QFontMetrics fm(p.font(), &printer);
    int y = m;
    bool onPage = false;
    const QStringList lines = memo_->toPlainText().split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const int w = fm.horizontalAdvance(line), h = fm.height();
        const int k = std::max(1, pageW - m) > 0 ? w / std::max(1, pageW - m) : 0;
        const double next = (k + 1.2) * h + y;
        // A line taller than a page is printed on a page of its own rather than asked for forever.
        if (next <= pageH - m || !onPage) {
            p.drawText(QRect(m, y, pageW - 2 * m, pageH - y), Qt::TextWordWrap, line);
            y = static_cast<int>(next);
            onPage = true;
        } else {
            // Stepping i back makes the loop take the same line again at the top of the new page.
            // There onPage is false, so the line is printed whatever its height, and no line can
            // cause more than one page break in a row.
            printer.newPage();
            y = m;
            onPage = false;
            --i;
        }
    }
    return p.end();
}

void TradeQueryPage::Print() {
    // The dialog writes the user's choices into this same printer object, which PrintTo then draws
    // on, so it has to outlive both. Cancelling ends without a message.
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName("PrintDialog1");
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (!accepted) return;
    if (!PrintTo(printer))
        TradeMessage("资源不足，无法打印。  ", plat::kTitleInfo, plat::MB_TOPMOST | plat::MB_ICONERROR);
}

void TradeQueryPage::ChangePassword() {
    // The message box takes the focus away, so the trading panel gets it back first and then the
    // current-password field, ready for another try.
    auto error = [this](const char* text) {
        TradeMessage(text, plat::kTitleError, plat::MB_ICONERROR | plat::MB_TOPMOST);
        TradeView().RefocusTradePanel();
        current_->setFocus();
    };
    // An installation can switch password changes off with ChangeP=0; without the setting they are
    // allowed. The user then gets the general failure message, and nothing typed is read or
    // cleared.
    if (plat::IniReadInt("UI", "ChangeP", 1, InstallConsignIni()) == 0) {
        TradeMessage("修改密码失败。  ", plat::kTitleError, plat::MB_ICONERROR | plat::MB_TOPMOST);
        return;
    }
    // The index goes to the library as the kind of password, so the order of the box's entries
    // matters. With no entry chosen it is -1 and is refused here.
    const int kind = kind_->currentIndex();
    if (kind != 0 && kind != 1) return error("请选择要修改的密码的类型。  ");
    if (current_->text().isEmpty()) return error("请输入当前密码。  ");
    if (new1_->text().isEmpty()) return error("请输入新密码。  ");
    // Both new entries are emptied, since either may be the mistyped one; the current password
    // stays for the next try.
    if (new1_->text() != new2_->text()) {
        new1_->clear();
        new2_->clear();
        return error("两次输入的新密码不一致，请重新输入。  ");
    }
    // The texts are copied out before the fields are emptied, and the fields are emptied before
    // the call, so the form holds no password afterwards whether or not the library takes the
    // request.
    const std::string old = Text63(current_), next = Text63(new1_);
    current_->clear();
    new1_->clear();
    new2_->clear();
    // A library without the function counts as a refusal with code -1, so the user gets the
    // failure message rather than silence.
    const int r =
        TraderApi().ChangePassword ? TraderApi().ChangePassword(kind, old.c_str(), next.c_str()) : -1;
    if (r != 0) return error(Coded("修改密码失败 (%i) 。  ", r).c_str());
    TradeView().RefocusTradePanel();
    current_->setFocus();
}

// ---- the bank page

TradeBankPage::TradeBankPage(const ControlRegistrar& put, QWidget* parent) : QWidget(parent) {
    setObjectName("XPTabControl3");
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabBar;
    tabs_->setObjectName("XPTabControl3Tabs");
    tabs_->addTab(QStringLiteral("转帐"));
    tabs_->addTab(QStringLiteral("查转帐记录"));
    l->addWidget(tabs_);
    // Stands in for the whole bank panel when the library has no bank functions; TabChanged picks
    // which of the two is seen.
    noticePanel_ = new QLabel;
    noticePanel_->setObjectName("PanelBank1");
    l->addWidget(noticePanel_);
    bankPanel_ = new QWidget;
    bankPanel_->setObjectName("PanelBank");
    auto* v = new QVBoxLayout(bankPanel_);
    auto* top = new QHBoxLayout;
    banks_ = new QComboBox;
    banks_->setObjectName("XPComboBoxBank");
    banks_->setMinimumWidth(220);
    top->addWidget(new QLabel(QStringLiteral("转帐银行:")));
    top->addWidget(banks_);
    top->addStretch(1);
    v->addLayout(top);
    notice_ = new QLabel;
    notice_->setObjectName("LabelBankNotice");
    v->addWidget(notice_);
    operations_ = new QWidget;
    auto* g = new QGridLayout(operations_);
    g->setContentsMargins(0, 0, 0, 0);
    fundsPassword_ = Masked(40);
    fundsPassword_->setObjectName("XPEditBank1");
    bankPassword_ = Masked(40);
    bankPassword_->setObjectName("XPEditBank2");
    amount_ = new QLineEdit;
    amount_->setObjectName("XPPriceEditBank2");
    futures_ = new QLabel(QStringLiteral("待查"));
    futures_->setObjectName("PanelBank2");
    bank_ = new QLabel(QStringLiteral("待查"));
    bank_->setObjectName("PanelBank3");
    auto* queryFutures = new QPushButton(QStringLiteral("查询"));
    queryFutures->setObjectName("XPButtonBank4");
    auto* queryBank = new QPushButton(QStringLiteral("查询"));
    queryBank->setObjectName("XPButtonBank3");
    auto* in = new QPushButton(QStringLiteral("入金"));
    in->setObjectName("XPButtonBank1");
    auto* out = new QPushButton(QStringLiteral("出金"));
    out->setObjectName("XPButtonBank2");
    g->addWidget(new QLabel(QStringLiteral("资金密码:")), 0, 0);
    g->addWidget(fundsPassword_, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("银行密码:")), 1, 0);
    g->addWidget(bankPassword_, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("转帐金额:")), 2, 0);
    g->addWidget(amount_, 2, 1);
    g->addWidget(in, 2, 2);
    g->addWidget(out, 2, 3);
    g->addWidget(new QLabel(QStringLiteral("期货资金:")), 0, 4);
    g->addWidget(futures_, 0, 5);
    g->addWidget(queryFutures, 0, 6);
    g->addWidget(new QLabel(QStringLiteral("银行资金:")), 1, 4);
    g->addWidget(bank_, 1, 5);
    g->addWidget(queryBank, 1, 6);
    g->setColumnStretch(7, 1);
    g->setColumnMinimumWidth(5, 110);
    v->addWidget(operations_);
    history_ = new QWidget;
    auto* hv = new QVBoxLayout(history_);
    hv->setContentsMargins(0, 0, 0, 0);
    auto* queryHistory = new QPushButton(QStringLiteral("查询"));
    queryHistory->setObjectName("XPButtonBankQuery");
    memo_ = new QPlainTextEdit;
    memo_->setObjectName("XPMemoBank");
    memo_->setReadOnly(true);
    auto* hr = new QHBoxLayout;
    hr->addWidget(queryHistory);
    hr->addStretch(1);
    hv->addLayout(hr);
    hv->addWidget(memo_, 1);
    v->addWidget(history_, 1);
    v->addStretch(0);
    l->addWidget(bankPanel_, 1);
    put(TradeCtl::XPComboBoxBank, banks_);
    put(TradeCtl::LabelBankNotice, notice_);
    put(TradeCtl::PanelBank2, futures_);
    put(TradeCtl::PanelBank3, bank_);
    put(TradeCtl::XPMemoBank, memo_);
    put(TradeCtl::XPPriceEditBank2, amount_);
    // Connected after the two tabs were added, so building the page does not run TabChanged; Enter
    // does that when the page is opened.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int) { TabChanged(); });
    // A balance belongs to the bank it was asked for, so choosing another one puts the field back
    // to "to be queried". The futures funds do not depend on the bank and stay.
    connect(banks_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int) { bank_->setText(QStringLiteral("待查")); });
    connect(in, &QPushButton::clicked, this, [this] { Transfer(true); });
    connect(out, &QPushButton::clicked, this, [this] { Transfer(false); });
    connect(queryBank, &QPushButton::clicked, this, [this] { QueryBankBalance(); });
    connect(queryFutures, &QPushButton::clicked, this, [this] { QueryFuturesFunds(); });
    connect(queryHistory, &QPushButton::clicked, this, [this] { QueryHistory(); });
}

void TradeBankPage::Notice(TradeTone tone, const std::string& text) {
    ShowNotice(notice_, tone, text);
}

// The box's index is used directly as an index into BankList, so the two must be kept in the same
// order. The count is checked because the box and the list are filled separately; -1 stands for no
// usable choice.
int TradeBankPage::ChosenBank() const {
    const int i = banks_->currentIndex();
    return i >= 0 && i < GetTradeBooks().BankList.GetCount() ? i : -1;
}

// Puts the form back to its starting state: no passwords or amount left from an earlier visit, and
// both balances unknown until asked for again. TabChanged then picks the panel to show.
void TradeBankPage::Enter() {
    fundsPassword_->clear();
    bankPassword_->clear();
    amount_->clear();
    futures_->setText(QStringLiteral("待查"));
    bank_->setText(QStringLiteral("待查"));
    TabChanged();
}

void TradeBankPage::TabChanged() {
    // The presence of QueryBank decides whether bank transfers are offered at all. It is checked
    // at each change, so the page follows the library loaded at that moment.
    if (!TraderApi().QueryBank) {
        bankPanel_->hide();
        // The notice names the trade system of the trader library.
        char name[kTradeSystemNameSize + 1] = {};
        if (TraderApi().GetNameOfTradeSystem) TraderApi().GetNameOfTradeSystem(name);
        name[kTradeSystemNameSize] = 0;
        // The member's declared type is wider than QLabel; the cast holds because the constructor
        // makes a QLabel for it.
        static_cast<QLabel*>(noticePanel_)
            ->setText(QString::fromStdString(BankNoticeText(Utf8Of(name))));
        noticePanel_->show();
        return;
    }
    const bool first = tabs_->currentIndex() == 0;
    if (first) Notice(TradeTone::Blue, WithdrawLimitNotice());
    operations_->setVisible(first);
    history_->setVisible(!first);
    noticePanel_->hide();
    bankPanel_->show();
}

namespace {

// The bank record and the text that names it for the trade-system kind.
std::string BankText(const CXemoTransferBankField& b) {
    // Null is passed because the returned kind alone is wanted here. Kind 1 names a bank by its
    // account, other kinds by its branch; without the function the kind is 0. The lengths are
    // bounded by the field sizes, since a full field need not end in a zero.
    const int kind =
        TraderApi().GetShortNameOfTradeSystem ? TraderApi().GetShortNameOfTradeSystem(nullptr) : 0;
    return kind == 1 ? std::string(b.BankAccount, strnlen(b.BankAccount, sizeof(b.BankAccount)))
                     : std::string(b.BankBranchId, strnlen(b.BankBranchId, sizeof(b.BankBranchId)));
}

} // namespace

// Checks and sends a transfer in either direction; the two library functions share one signature,
// so one path serves both. A missing function or bank ends it silently, while a bad amount or
// missing funds password is told and leaves the form as typed.
void TradeBankPage::Transfer(bool toFutures) {
    const TransferFn send = toFutures ? TraderApi().TransferBankToFuture : TraderApi().TransferFutureToBank;
    const int i = ChosenBank();
    if (!send || i < 0) return;
    const std::string funds = Text63(fundsPassword_), bankPw = Text63(bankPassword_);
    // An amount in digits: "inf", "1e9" or a pasted line is none.
    const double amount = AmountWithin(amount_->text().toStdString(), 0, 1e14).value_or(0);
    // An amount that AmountWithin rejects has become 0, so this one test refuses it along with a
    // typed zero. Written with the negation, it would refuse a NaN too.
    if (!(amount > 0)) {
        Notice(TradeTone::Red, toFutures ? "请正确填写转帐金额。" : "请正确填写转帐金额");
        return;
    }
    // No transfer goes without the funds password.
    if (funds.empty()) {
        Notice(TradeTone::Red, "请填写资金密码");
        return;
    }
    // Emptied before the request goes out, so a second click on the button finds no funds password
    // and cannot send the same transfer again. The bank password may be empty; it is passed on
    // unchecked.
    fundsPassword_->clear();
    bankPassword_->clear();
    amount_->clear();
    // A copy of the record, so that the pointer given to the library does not point into the
    // shared list during the call.
    const CXemoTransferBankField bank = GetTradeBooks().BankList.GetData()[i];
    const int r = send(&bank, BankText(bank).c_str(), funds.c_str(), bankPw.c_str(), amount);
    ShowRequestSent(notice_, r, "转帐失败 (%i) ",
                    toFutures ? "正在执行转帐（银行转期货）..." : "正在执行转帐（期货转银行）...");
}

// Works like Transfer without an amount: the funds password is required, the bank password is not.
// The form is emptied here too, including an amount already typed, which has to be entered again
// for a transfer.
void TradeBankPage::QueryBankBalance() {
    const int i = ChosenBank();
    if (!TraderApi().QueryBankBalance || i < 0) return;
    const std::string funds = Text63(fundsPassword_), bankPw = Text63(bankPassword_);
    if (funds.empty()) {
        Notice(TradeTone::Red, "请填写资金密码");
        return;
    }
    fundsPassword_->clear();
    bankPassword_->clear();
    amount_->clear();
    const CXemoTransferBankField bank = GetTradeBooks().BankList.GetData()[i];
    const int r = TraderApi().QueryBankBalance(&bank, BankText(bank).c_str(), funds.c_str(), bankPw.c_str());
    ShowRequestSent(notice_, r, "查银行资金失败 (%i) ", "正在查询银行资金...");
}

// Asks for the account's funds on the trade date, the same library call as function 1 of the query
// page. It needs neither a bank nor a password.
void TradeBankPage::QueryFuturesFunds() {
    if (!TraderApi().QueryTradingAccount) return;
    const int r = TraderApi().QueryTradingAccount(TradeDate().c_str(), 0);
    ShowRequestSent(notice_, r, "查期货资金失败 (%i) ", "正在查询期货资金...");
}

void TradeBankPage::QueryHistory() {
    unsigned seconds = 0;
    if (!QueryThrottlePasses(&seconds)) {
        char text[128];
        std::snprintf(text, sizeof(text), "\r\n 为减轻对服务器的压力，两次查询之间应间隔 %u 秒。", seconds);
        // On this tab the text box serves as the message line as well: the wait, a refusal and the
        // progress text all replace the records shown before.
        memo_->setPlainText(QString::fromUtf8(text));
        return;
    }
    const int kind =
        TraderApi().GetShortNameOfTradeSystem ? TraderApi().GetShortNameOfTradeSystem(nullptr) : 0;
    const int i = ChosenBank();
    // Kind 0 needs a chosen bank. The other kinds may ask without one, and then a zeroed record
    // goes to the library. The pointer is still valid in that case, but its texts are empty.
    if (!TraderApi().QueryBankTransferDetail || (kind == 0 && i < 0)) return;
    CXemoTransferBankField bank{};
    if (i >= 0) bank = GetTradeBooks().BankList.GetData()[i];
    const int r = TraderApi().QueryBankTransferDetail(&bank, BankText(bank).c_str());
    memo_->setPlainText(r != 0 ? QString::fromStdString(Coded("查询转帐记录失败 (%i) ", r))
                               : QStringLiteral("正在查询转帐记录..."));
}

// ---- the in/out money page

TradeInOutPage::TradeInOutPage(const ControlRegistrar& put, QWidget* parent) : QWidget(parent) {
    setObjectName("XPTabControl6");
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabBar;
    tabs_->setObjectName("XPTabControl6Tabs");
    tabs_->addTab(QStringLiteral("出入金操作"));
    tabs_->addTab(QStringLiteral("出入金查询"));
    l->addWidget(tabs_);
    auto* panel = new QWidget;
    panel->setObjectName("Panel18");
    auto* v = new QVBoxLayout(panel);
    notice_ = new QLabel;
    notice_->setObjectName("Label30");
    v->addWidget(notice_);
    operations_ = new QWidget;
    auto* g = new QGridLayout(operations_);
    g->setContentsMargins(0, 0, 0, 0);
    amount_ = new QLineEdit;
    amount_->setObjectName("XPPriceEdit1");
    amount_->setMaxLength(63);
    funds_ = new QLabel(QStringLiteral("待查"));
    funds_->setObjectName("Panel20");
    auto* queryFunds = new QPushButton(QStringLiteral("查询"));
    queryFunds->setObjectName("XPButton55");
    auto* out = new QPushButton(QStringLiteral("出金"));
    out->setObjectName("XPButton54");
    auto* in = new QPushButton(QStringLiteral("入金"));
    in->setObjectName("XPButton56");
    g->addWidget(new QLabel(QStringLiteral("转帐金额:")), 0, 0);
    g->addWidget(amount_, 0, 1);
    g->addWidget(in, 0, 2);
    g->addWidget(out, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("可取资金:")), 1, 0);
    g->addWidget(funds_, 1, 1);
    g->addWidget(queryFunds, 1, 2);
    g->setColumnStretch(4, 1);
    v->addWidget(operations_);
    history_ = new QWidget;
    auto* hv = new QVBoxLayout(history_);
    hv->setContentsMargins(0, 0, 0, 0);
    auto* hr = new QHBoxLayout;
    auto* query = new QPushButton(QStringLiteral("查询"));
    query->setObjectName("XPButton53");
    auto* undo = new QPushButton(QStringLiteral("撤销"));
    undo->setEnabled(false);
    hr->addWidget(query);
    hr->addWidget(new QLabel(QStringLiteral("待处理才可撤")));
    hr->addWidget(undo);
    hr->addStretch(1);
    hv->addLayout(hr);
    list_ = new QTreeWidget;
    list_->setObjectName("XPListViewInOut");
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Each column's title with its width; a width of 0 marks a column that is kept but hidden.
    const std::pair<const char*, int> columns[] = {{"序号", 0},       {"出金/入金", 80}, {"出入金类型", 88},
                                                   {"出入金额", 120}, {"支付方式", 0},   {"状态", 75},
                                                   {"申请人", 0},     {"申请时间", 170}, {"备注", 0}};
    QStringList headers;
    for (const auto& c : columns)
        headers << QString::fromUtf8(c.first);
    list_->setHeaderLabels(headers);
    // The count must match the table above. Hidden columns keep their index, so the amount stays
    // column 3 although column 0 is not seen.
    for (int i = 0; i < 9; ++i) {
        list_->setColumnWidth(i, columns[i].second);
        list_->setColumnHidden(i, columns[i].second == 0);
    }
    list_->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    hv->addWidget(list_, 1);
    v->addWidget(history_, 1);
    v->addStretch(0);
    l->addWidget(panel, 1);
    put(TradeCtl::Label30, notice_);
    put(TradeCtl::Panel20, funds_);
    put(TradeCtl::XPPriceEdit1, amount_);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int) { TabChanged(); });
    connect(in, &QPushButton::clicked, this, [this] { Transfer(true); });
    connect(out, &QPushButton::clicked, this, [this] { Transfer(false); });
    connect(queryFunds, &QPushButton::clicked, this, [this] { QueryWithdrawable(); });
    connect(query, &QPushButton::clicked, this, [this] { QueryHistory(); });
    // The tabs were added before the signal was connected, so the first view has to be set up by
    // hand.
    TabChanged();
}

void TradeInOutPage::Notice(TradeTone tone, const std::string& text) {
    ShowNotice(notice_, tone, text);
}

// Unlike the bank page there are no passwords to clear here; the amount and the funds shown go
// back to their starting state.
void TradeInOutPage::Enter() {
    amount_->clear();
    funds_->setText(QStringLiteral("待查"));
    TabChanged();
}

void TradeInOutPage::TabChanged() {
    const bool first = tabs_->currentIndex() == 0;
    if (first) Notice(TradeTone::Blue, WithdrawLimitNotice());
    operations_->setVisible(first);
    history_->setVisible(!first);
}

namespace {

// The bank chosen in the bank box (the first one once the list arrives), -1 when none.
int ChosenInOutBank() {
    // This page has no bank box of its own and borrows the choice made on the bank page. When that
    // choice is missing or beyond the list, the first bank is taken, so -1 is returned only while
    // the list is empty.
    const int i = TradeView().Selected(TradeCtl::XPComboBoxBank);
    const int n = GetTradeBooks().BankList.GetCount();
    if (i >= 0 && i < n) return i;
    return n > 0 ? 0 : -1;
}

} // namespace

// Follows the bank page's Transfer, but takes the bank from ChosenInOutBank and sends empty
// passwords, so the amount is the one entry to check.
void TradeInOutPage::Transfer(bool toFutures) {
    const TransferFn send = toFutures ? TraderApi().TransferBankToFuture : TraderApi().TransferFutureToBank;
    const int i = ChosenInOutBank();
    if (!send || i < 0) return;
    // An amount in digits: "inf", "1e9" or a pasted line is none.
    const double amount = AmountWithin(amount_->text().toStdString(), 0, 1e14).value_or(0);
    if (!(amount > 0)) {
        Notice(TradeTone::Red, toFutures ? "请正确填写转帐金额。" : "请正确填写转帐金额");
        return;
    }
    // Emptied before sending, so a repeated click does not find the old amount still in the field.
    amount_->clear();
    // The platform asks for no password here: the account's login is its authority.
    const CXemoTransferBankField bank = GetTradeBooks().BankList.GetData()[i];
    const int r = send(&bank, BankText(bank).c_str(), "", "", amount);
    ShowRequestSent(notice_, r, "转帐失败 (%i) ",
                    toFutures ? "正在执行转帐（入金）..." : "正在执行转帐（出金）...");
}

// The same funds query as on the bank page, with its progress told on this page's notice line.
void TradeInOutPage::QueryWithdrawable() {
    if (!TraderApi().QueryTradingAccount) return;
    const int r = TraderApi().QueryTradingAccount(TradeDate().c_str(), 0);
    ShowRequestSent(notice_, r, "查资金失败 (%i) ", "正在查询资金...");
}

void TradeInOutPage::QueryHistory() {
    unsigned seconds = 0;
    if (!QueryThrottlePasses(&seconds)) {
        char text[128];
        std::snprintf(text, sizeof(text), "为减轻对服务器的压力，两次查询之间应间隔 %u 秒。", seconds);
        Notice(TradeTone::Red, text);
        return;
    }
    const int kind =
        TraderApi().GetShortNameOfTradeSystem ? TraderApi().GetShortNameOfTradeSystem(nullptr) : 0;
    const int i = ChosenInOutBank();
    if (!TraderApi().QueryBankTransferDetail || (kind == 0 && i < 0)) return;
    // The rows and the stored records are emptied together before the request, so that answers to
    // the new query do not join those of an earlier one. If the library refuses the request, both
    // stay empty. The throttle and the bank check come before this, so a query stopped by them
    // keeps the old list.
    list_->clear();
    GetTradeBooks().TransferHistory.SetSize(0);
    CXemoTransferBankField bank{};
    if (i >= 0) bank = GetTradeBooks().BankList.GetData()[i];
    const int r = TraderApi().QueryBankTransferDetail(&bank, BankText(bank).c_str());
    ShowRequestSent(notice_, r, "查询转帐记录失败 (%i) ", "正在查询转帐记录...");
}
