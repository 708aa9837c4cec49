// The trade and account report window.
#include "trading/connection/TradeText.h"
#include "trading/connection/Tojidlg.h"

#include "foundation/BaseLib.h"
#include "foundation/DamagedFiles.h"
#include "marketdata/MarketData.h"
#include "marketdata/WorkdayMgr.h"
#include "platform/Canvas.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/SafeFiles.h"
#include "platform/SysTime.h"
#include "platform/Text.h"
#include "trading/connection/StatementCache.h"
#include "trading/connection/TradeAccount.h"
#include "trading/connection/TradeEvents.h"
#include "trading/connection/TraderApi.h"

#include <QDateEdit>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// Builds the report for a range of days from their settlement statements. XPButton1Click fixes the
// range and picks the first day; each day comes from the packed cache or from a query whose answer
// enters through OnStatementFile. TakeStatement adds the day to data_, and the walk goes on until
// NextStatementDate leaves current_ empty. OnReportReady then computes the figures, draws the
// chart, writes the page and shows it. busy_ covers the whole run, and EndBusy closes it on
// success and failure alike.
TTongJiDlg* current = nullptr;

constexpr const char* kChartImage = "images/Report_05.bmp";

// Packs a date so that it compares as a number: 5 March 2024 becomes 20240305.
int Ymd(const plat::SystemTime& t) {
    return t.wYear * 10000 + t.wMonth * 100 + t.wDay;
}

// The local date the given number of seconds before now.
int YmdBefore(int64_t seconds) {
    // The clock counts milliseconds. Thirty days are 2592000000 of them, more than 32 bits hold
    // with a sign, hence the 64-bit argument.
    return Ymd(plat::UnixToLocal(plat::UnixTimeMs() - seconds * 1000));
}

// Takes the packed form apart: 20240305 gives 2024, 3 and 5.
DATETIME DateOf(int ymd) {
    DATETIME d{};
    d.SetDate(ymd / 10000, (ymd / 100) % 100, ymd % 100);
    return d;
}

// Trading days by the calendar of the futures market (code 2000); weekdays when it is not loaded.
bool IsFuturesTradingDay(int ymd) {
    const DATETIME d = DateOf(ymd);
    // The index found here is also the one the workday calendar is asked with.
    for (int i = 0; i < GetMarketCount() && i < kMaxMarkets; ++i)
        if (MarketTable.info[i].marketCode == 2000) return WorkdayMgr().IsTradingDay(i, d);
    return !d.IsWeekend();
}

int TradeSystemKind() {
    const TraderApiTable& api = TraderApi();
    // The entry may be missing from the function table; the kind is then 0.
    return api.GetShortNameOfTradeSystem ? api.GetShortNameOfTradeSystem(nullptr) : 0;
}

// The answer to a query can be a message saying that the statement is not published or not
// generated yet. It arrives in GBK and is converted before the search.
bool IsNotice(const std::string& gbk) {
    const std::string utf8 = Utf8Of(gbk);
    return utf8.find("未发布") != std::string::npos || utf8.find("未生成") != std::string::npos;
}

bool WriteText(const std::string& path, const std::string& text) {
    plat::AtomicFile f;
    // The chain stops at the first failure, so Commit runs only after a complete write.
    return f.Open(path) && f.Write(text.data(), text.size()) && f.Commit(false);
}

QDate ToQDate(int ymd) {
    return QDate(ymd / 10000, (ymd / 100) % 100, ymd % 100);
}

} // namespace

// Null while no report window is open, so a caller has to test it.
TTongJiDlg* TTongJiDlg::Current() {
    return current;
}

TTongJiDlg::TTongJiDlg(QWidget* owner) : QDialog(owner) {
    setObjectName("TongJiDlg");
    setWindowTitle(QStringLiteral("交易及账户报告"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    resize(840, 660);
    QFont f(QString::fromStdString(plat::MapFaceName("宋体")));
    f.setPixelSize(12);
    setFont(f);
    setStyleSheet("TTongJiDlg, #Panel1 { background: white; }");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    Panel1 = new QWidget;
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(77);
    Panel1->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(16, 8, 16, 8);
    auto make = [](auto* w, const char* name) {
        w->setObjectName(name);
        return w;
    };
    Label1 = make(new QLabel(QStringLiteral("时间范围:")), "Label1");
    XPRadioButton2 = make(new QRadioButton(QStringLiteral("最近一周")), "XPRadioButton2");
    XPRadioButton3 = make(new QRadioButton(QStringLiteral("最近一月")), "XPRadioButton3");
    XPRadioButton4 = make(new QRadioButton(QStringLiteral("从")), "XPRadioButton4");
    DateTimePicker1 = make(new QDateEdit, "DateTimePicker1");
    Label3 = make(new QLabel(QStringLiteral("到")), "Label3");
    DateTimePicker2 = make(new QDateEdit, "DateTimePicker2");
    XPButton1 = make(new QPushButton(QStringLiteral("生成报告")), "XPButton1");
    XPButton1->setDefault(true);
    XPButton1->setMinimumWidth(120);
    for (QDateEdit* e : {DateTimePicker1, DateTimePicker2}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
    }
    // setChecked does not emit clicked, so the click handler does not run for this default and
    // rangeKind_ is set by hand further down.
    XPRadioButton2->setChecked(true);
    row->addWidget(Label1);
    row->addWidget(XPRadioButton2);
    row->addWidget(XPRadioButton3);
    row->addWidget(XPRadioButton4);
    row->addWidget(DateTimePicker1);
    row->addWidget(Label3);
    row->addWidget(DateTimePicker2);
    row->addStretch(1);
    row->addWidget(XPButton1);
    outer->addWidget(Panel1);
    LabelNote = make(new QLabel, "LabelNote");
    LabelNote->setStyleSheet("color: red; padding: 2px 16px;");
    LabelNote->setVisible(false);
    LabelNote->setWordWrap(true);
    outer->addWidget(LabelNote);
    // The page is shown as rich text: no script, no plug-in, and links are not followed.
    CppWebBrowser1 = make(new QTextBrowser, "CppWebBrowser1");
    CppWebBrowser1->setOpenLinks(false);
    CppWebBrowser1->setOpenExternalLinks(false);
    outer->addWidget(CppWebBrowser1, 1);

    // The dates of 从 … 到: the last thirty days up to today. 最近一周 and 最近一月 leave them alone: their
    // range is taken from the clock when the report starts.
    rangeKind_ = 2;
    DateTimePicker2->setDate(ToQDate(YmdBefore(0)));
    DateTimePicker1->setDate(DateTimePicker2->date().addDays(-30));
    connect(XPRadioButton2, &QRadioButton::clicked, this, [this] { XPRadioButton2Click(); });
    connect(XPRadioButton3, &QRadioButton::clicked, this, [this] { XPRadioButton3Click(); });
    connect(XPRadioButton4, &QRadioButton::clicked, this, [this] { XPRadioButton4Click(); });
    connect(XPButton1, &QPushButton::clicked, this, [this] { XPButton1Click(); });
    // Set last, when all the widgets exist, because others can reach the window through Current
    // from here on.
    current = this;
}

TTongJiDlg::~TTongJiDlg() {
    // Cleared only when it still points here, so a window opened later keeps its entry.
    if (current == this) current = nullptr;
}

void TTongJiDlg::XPRadioButton2Click() {
    rangeKind_ = 2;
}

void TTongJiDlg::XPRadioButton3Click() {
    rangeKind_ = 3;
}

std::string TTongJiDlg::CacheFile(const std::string& date) const {
    return TradeAccountFile("settle\\" + date);
}

bool TTongJiDlg::CacheExists(const std::string& date) const {
    std::error_code ec;
    const std::string path = CacheFile(date);
    // The form with an error code returns false for an unreadable path, where the other form would
    // throw.
    return !path.empty() && std::filesystem::is_regular_file(plat::ResolvePath(path), ec);
}

// Returns true only with a whole statement. A damaged file is moved aside, so CacheExists is false
// afterwards, the day is queried again and TakeStatement can store a fresh copy.
bool TTongJiDlg::ReadCache(const std::string& date, std::string* text) const {
    if (!CacheExists(date)) return false;
    const std::string path = plat::ResolvePath(CacheFile(date));
    if (UnpackText(path, text)) return true;
    ReportDamagedFile(MoveDamagedFileAside(path, "已损坏，该日的结算单将重新查询"));
    return false;
}

// The first futures market in the table decides, even if it has no data; limitYmd_ then stays 0,
// as it does when there is no such market.
void TTongJiDlg::SetQueryLimitDate() {
    limitYmd_ = 0;
    for (int i = 0; i < kMaxMarkets; ++i) {
        if (MarketTable.info[i].marketType != MARKET_TYPE_FUTURES) continue;
        if (const TMarketData* md = MarketTable.markets[i].get()) {
            const DATETIME d = md->NightTradeDayOfMarketTime();
            limitYmd_ = d.year * 10000 + d.month * 100 + d.day;
        }
        return;
    }
}

void TTongJiDlg::XPButton1Click() {
    // A run in progress owns data_ and current_, so a second start is ignored.
    if (busy_) return;
    data_.PriceBegin.clear();
    data_.PriceEnd.clear();
    data_.ClearAfterReport();
    // An empty current_ and a counter of 0 make NextStatementDate begin a new walk.
    counter_ = 0;
    current_.clear();
    unreadDays_.clear();
    LabelNote->setVisible(false);
    investor_ = TradeInvestorId();
    if (!TradeAccountFolder().empty()) MakePath(plat::ResolvePath(TradeAccountFile("settle\\")).c_str());
    if (rangeKind_ == 2 || rangeKind_ == 3) {
        // Both ranges end yesterday. On 15 March the week runs from the 8th to the 14th, which is
        // 7 days.
        const int days = rangeKind_ == 2 ? 7 : 30;
        startDate_ = std::to_string(YmdBefore(int64_t(days) * 86400));
        endDate_ = std::to_string(YmdBefore(86400));
        dayCount_ = days;
    } else {
        const QDate from = DateTimePicker1->date(), to = DateTimePicker2->date();
        const qint64 diff = from.daysTo(to);
        // Equal dates pass and give a report of one day.
        if (diff < 0) {
            TradeMessage("开始日期必须早于结束日期。  ", plat::kTitleInfo, plat::MB_ICONWARNING);
            return;
        }
        // Bounded: a range of more than ten years is taken as its last ten.
        dayCount_ = static_cast<int>(std::min<qint64>(diff, 3660)) + 1;
        // Eight digits with leading zeros, the same form that Ymd yields as a number.
        char b[16];
        std::snprintf(b, sizeof(b), "%04d%02d%02d", from.year(), from.month(), from.day());
        startDate_ = b;
        std::snprintf(b, sizeof(b), "%04d%02d%02d", to.year(), to.month(), to.day());
        endDate_ = b;
    }
    SetQueryLimitDate();
    // The walk is driven by endDate_ and dayCount_; startDate_ serves the page and stands in for a
    // missing day.
    NextStatementDate(current_, endDate_, dayCount_, counter_, limitYmd_, IsFuturesTradingDay);
    if (current_.empty()) {
        TradeMessage("当前日期区间内没有结算信息", plat::kTitleInfo, plat::MB_ICONINFORMATION);
        return;
    }
    // Set before the first day is fetched, because OnReportReady ignores a call while busy_ is
    // false. The returns above leave the window ready for another try.
    busy_ = true;
    XPButton1->setText(QStringLiteral("查询中，请稍候..."));
    XPButton1->setEnabled(false);
    if (std::string text; ReadCache(current_, &text)) {
        TakeStatement(text);
        // The empty argument says that this day is already taken, so the call only moves on to the
        // next one.
        OnStatementFile(std::string());
        return;
    }
    const TraderApiTable& api = TraderApi();
    // A function missing from the table counts as a failed query. On success the handler ends here
    // and the run continues when the answer reaches OnStatementFile.
    const int r = api.QuerySettlementInfo ? api.QuerySettlementInfo(current_.c_str(), 1, 0) : -1;
    if (r != 0) {
        EndBusy();
        TradeMessage("查询交易日失败，请稍后重试", plat::kTitleInfo, plat::MB_ICONWARNING);
    }
}

// Files the text under current_, so it has to run before NextStatementDate moves on.
void TTongJiDlg::TakeStatement(const std::string& text) {
    if (current_.empty()) current_ = startDate_;
    StatementParse res = ParseStatement(TradeSystemKind(), text, data_);
    // A day that cannot be parsed does not stop the report; it is listed in the note under the
    // buttons.
    if (!res.error.empty()) unreadDays_.push_back(current_ + " " + res.error);
    // Text that came from the cache is not written back, and an empty text is never stored. If
    // packing fails, the day is simply queried again next time.
    if (!text.empty() && !CacheExists(current_)) PackText(text, plat::ResolvePath(CacheFile(current_)));
}

// Takes the answer for the current day and finds the next one that needs a query. data names a
// temporary file, holds a notice, or is empty. A notice skips the day without listing it as
// unread. Returns 0 when the walk is finished, else the result of the new query.
int TTongJiDlg::OnStatementFile(const std::string& data) {
    // An empty data is a day already taken from the cache.
    if (!data.empty() && !IsNotice(data)) {
        std::string text;
        if (TakeLibraryTempFile(data.c_str(), &text))
            TakeStatement(text);
        else
            unreadDays_.push_back((current_.empty() ? startDate_ : current_) + " 无法读取结算单文件");
    }
    // Cached days are used up in a row without going back to the event loop; the first one not in
    // the cache leaves the loop with current_ naming it.
    for (;;) {
        NextStatementDate(current_, endDate_, dayCount_, counter_, limitYmd_, IsFuturesTradingDay);
        if (current_.empty()) {
            PostReady();
            return 0;
        }
        std::string text;
        if (!ReadCache(current_, &text)) break;
        TakeStatement(text);
    }
    const TraderApiTable& api = TraderApi();
    const int r = api.QuerySettlementInfo ? api.QuerySettlementInfo(current_.c_str(), 1, 0) : -1;
    if (r != 0) {
        // A refused request ends the report as a failed query would.
        char b[64];
        std::snprintf(b, sizeof(b), "查询结算单失败 (%i)", r);
        const std::string text = b;
        QMetaObject::invokeMethod(
            this, [this, text] { OnQueryFailed(text); }, Qt::QueuedConnection);
    }
    return r;
}

void TTongJiDlg::PostReady() {
    // Queued, so the report is built after the current handler has returned. Since the window is
    // the context object, Qt drops the call if the window is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { OnReportReady(); }, Qt::QueuedConnection);
}

void TTongJiDlg::EndBusy() {
    busy_ = false;
    XPButton1->setText(QStringLiteral("生成报告"));
    XPButton1->setEnabled(true);
}

void TTongJiDlg::OnReportReady() {
    // Ignores a queued call that arrives after the run has already ended.
    if (!busy_) return;
    const int kind = TradeSystemKind();
    SortClosings(data_);
    BuildCloseStatistics(kind, data_);
    SumMarkToMarket(data_);
    const std::string chart = plat::ResolvePath(".\\images\\Report_05.bmp");
    // Drawn before the page is shown, because the view loads the finished picture from this file
    // below.
    DrawEquityChart(data_.PriceBegin, plat::ResolvePath(".\\images\\Sample.bmp"), chart);
    ReportPageInfo info;
    // The statements' header names the account; a range without a statement names the one logged in.
    info.account = data_.Account.empty() ? TradeInvestorId() : data_.Account;
    info.holder = data_.HolderName.empty() ? TradeInvestorName() : data_.HolderName;
    info.startDate = startDate_;
    info.endDate = endDate_;
    // The same relative name is registered with the document below, which is how the page's image
    // tag finds the picture.
    info.chartImage = kChartImage;
    info.kind = kind;
    const std::string page = BuildReportPage(info, data_);
    const std::string txt = plat::ResolvePath(".\\toji.txt");
    const std::string html = plat::ResolvePath(".\\toji.html");
    // Both files must be written; if the first fails, the second is not tried and the view keeps
    // its old content.
    if (!WriteText(txt, page) || !WriteText(html, page)) {
        TradeMessage("创建交易成交报告出错，请检查磁盘空间是否足够", plat::kTitleInfo, plat::MB_ICONWARNING);
    } else {
        pagePath_ = QFileInfo(QString::fromStdString(html)).absoluteFilePath().toStdString();
        QTextDocument* doc = CppWebBrowser1->document();
        // Relative names in the page resolve against the folder of the HTML file; the final slash
        // marks it as a folder.
        doc->setBaseUrl(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(html)).absolutePath() + "/"));
        doc->addResource(QTextDocument::ImageResource, QUrl(QString::fromLatin1(kChartImage)),
                         QImage(QString::fromStdString(chart)));
        // The page is written in GBK; the view is given it as text.
        CppWebBrowser1->setHtml(QString::fromStdString(Utf8Of(page)));
    }
    if (!unreadDays_.empty()) {
        std::string note = "以下日期的结算单未能读取:";
        for (const std::string& d : unreadDays_)
            note += " " + d + ";";
        LabelNote->setText(QString::fromStdString(note));
        LabelNote->setVisible(true);
    }
    // Runs after a failed write too, so the window can always start another report.
    data_.ClearAfterReport();
    EndBusy();
}

void TTongJiDlg::OnQueryFailed(const std::string& text) {
    // A failure without a text gets a general message.
    const std::string shown = text.empty() ? std::string("查询结算单失败，系统内存不足。") : text;
    TradeMessage(shown, plat::kTitleError, plat::MB_ICONERROR);
    data_.ClearAfterReport();
    EndBusy();
}

// Rounds the ends outward to two significant digits. A curve between 98765 and 123456 gets an axis
// from 98000 to 130000. A flat one at 100000 has no height, so its bottom drops to 90000. The top
// ends up at least 500 above the bottom, which DrawEquityChart relies on when it divides by the
// difference.
void EquityAxisRange(const std::vector<ReportEquity>& curve, double* top, double* bottom) {
    // The top starts at 0, so a curve that is never positive gets 10000 as its top, and an empty
    // one gets 0 to 10000.
    double hi = 0, lo = curve.empty() ? 0 : curve.front().Equity;
    for (const ReportEquity& e : curve) {
        hi = std::max(hi, e.Equity);
        lo = std::min(lo, e.Equity);
    }
    if (hi < 0.01) hi = 10000;
    // One power of ten below the leading digit: 123456 gives 4, so the top is rounded up in steps
    // of 10000.
    const double e = std::floor(std::log10(hi)) - 1;
    hi = std::pow(10.0, e) * std::ceil(hi / std::pow(10.0, e));
    // A negative bottom is left as it is.
    if (lo > 0) {
        // The bottom has its own step: 98765 gives 3, so it is rounded down in thousands.
        const double f = std::floor(std::log10(lo)) - 1;
        lo = std::pow(10.0, f) * std::floor(lo / std::pow(10.0, f));
    }
    // The labels step by a fifth of the range in hundredths of 10000: a range below 500 (a flat or nearly
    // flat curve) would print the same label more than once, so the axis then reaches down a tenth of the top (at least 500).
    if (hi - lo < 500) lo = hi - std::max(500.0, hi * 0.1);
    *top = hi;
    *bottom = lo;
}

// Lowest label first, in units of 10000, with none for the bottom itself. An axis from 98000 to
// 130000 gives 10.44, 11.08, 11.72, 12.36 and 13.00.
std::vector<std::string> EquityAxisLabels(double top, double bottom) {
    std::vector<std::string> labels;
    for (int i = 0; i < 5; ++i) {
        char b[64];
        std::snprintf(b, sizeof(b), "%.2f", (bottom + (top - bottom) * 0.2 * (i + 1)) * 0.0001);
        labels.emplace_back(b);
    }
    return labels;
}

bool DrawEquityChart(const std::vector<ReportEquity>& curve, const std::string& background,
                     const std::string& target) {
    QImage img(QString::fromStdString(background));
    // Without a background picture the chart is drawn on a plain white one of the same layout, so
    // the report still gets an image.
    if (img.isNull()) {
        img = QImage(400, 220, QImage::Format_RGB32);
        img.fill(Qt::white);
    } else {
        img = img.convertToFormat(QImage::Format_RGB32);
    }
    if (!curve.empty()) {
        plat::Canvas c(&img);
        plat::FontSpec fs;
        fs.face = "宋体";
        fs.height = 13;
        plat::Font font = plat::CreateFont(fs);
        c.SelectFont(font);
        c.SetBkMode(plat::BK_TRANSPARENT);
        c.SetTextColor(plat::Rgb(0, 0, 0));
        double top = 0, bottom = 0;
        EquityAxisRange(curve, &top, &bottom);
        const std::vector<std::string> labels = EquityAxisLabels(top, bottom);
        for (int i = 0; i < 5; ++i) {
            // The last label is the highest: i = 4 starts at 25, where the top of the axis lies,
            // and i = 0 at 149. The step of 31 is about a fifth of the plot's 157 pixels.
            plat::Rect r{0, 25 + 31 * (4 - i), 60, 40 + 31 * (4 - i)};
            c.DrawText(labels[static_cast<size_t>(i)], &r, plat::DT_CENTER | plat::DT_SINGLELINE | plat::DT_VCENTER);
        }
        const int n = static_cast<int>(curve.size());
        // Maps bottom to 182 and top to 25, as pixel rows grow downward.
        auto y = [&](double v) { return static_cast<int>(182 - (v - bottom) / (top - bottom) * 157); };
        // Multiplies before dividing, so the last point lands exactly on 365: four points fall on
        // 60, 161, 263 and 365. A single point sits at the right edge, which also avoids a
        // division by zero.
        auto x = [&](int k) { return n > 1 ? 60 + k * 305 / (n - 1) : 365; };
        const plat::Color curveColor = plat::Rgb(255, 127, 40);
        const int w = plat::TextExtent(font, "20120101").cx;
        c.SetPen(curveColor, 2);
        // The curve is drawn from its last point leftwards, so the latest date always gets a
        // label.
        c.MoveTo(365, y(curve.back().Equity));
        int limit = 365;
        for (int k = n - 1; k >= 0; --k) {
            const int px = x(k), py = y(curve[k].Equity);
            c.LineTo(px, py);
            // Points too close to the last label get their piece of curve but no grid line or
            // date. If a date is 50 wide, the label at 365 sets the limit to 305, and the next one
            // goes to the first point at or left of that.
            if (px > limit) continue;
            c.SetPen(plat::Rgb(219, 217, 218), 1);
            c.MoveTo(px, 181);
            c.LineTo(px, 25);
            c.SetPen(plat::Rgb(0, 0, 0), 2);
            c.MoveTo(px, 182);
            c.LineTo(px, 185);
            c.SetPen(curveColor, 2);
            // The grid line and the tick moved the pen; without this step the next piece of curve
            // would start at the tick.
            c.MoveTo(px, py);
            if (curve[k].Date[0]) {
                plat::Rect r{px - w / 2, 190, px + w / 2, 213};
                c.DrawText(curve[k].Date, &r, plat::DT_CENTER | plat::DT_SINGLELINE | plat::DT_VCENTER);
            }
            // Leaves ten pixels between two neighbouring dates.
            limit = px - w - 10;
        }
    }
    const std::filesystem::path out(target);
    std::error_code ec;
    // An error here is not reported by itself; the save below then fails and returns false.
    std::filesystem::create_directories(out.parent_path(), ec);
    return img.save(QString::fromStdString(target), "BMP");
}

void RunTradeReportDialog(QWidget* owner) {
    TTongJiDlg dlg(owner);
    // Blocks until the window is closed; the destructor then clears the pointer behind Current.
    dlg.exec();
}
