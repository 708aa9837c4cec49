// The trade and account report window 交易及账户报告: a date range picked, one settlement statement asked
// per trading day of it (or taken from the account's statement cache), each statement read into the
// report's lists, and when the range is done the statistics, the equity chart and the HTML page, shown in
// a browser view that runs nothing.
#pragma once

#include "trading/connection/TradeReport.h"

#include <QDialog>

#include <string>
#include <vector>

class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QTextBrowser;

class TTongJiDlg : public QDialog {
public:
    explicit TTongJiDlg(QWidget* owner);
    ~TTongJiDlg() override;

    // 最近一周, 最近一月 and 从 … 到: the range of the next report; the two dates show what a week or a month
    // covers (from seven or thirty days back to yesterday).
    void XPRadioButton2Click();
    void XPRadioButton3Click();
    void XPRadioButton4Click() { rangeKind_ = 4; }
    // 生成报告: starts a report.
    void XPButton1Click();
    // A settlement reply (GBK): the path of the statement file, or the library's notice that the day's
    // statement is not there. Returns the result of the next statement request, or 0.
    int OnStatementFile(const std::string& data);
    // WM_REPORT_READY and WM_REPORT_QUERY_FAILED (text UTF-8, empty: the library gave none).
    void OnReportReady();
    void OnQueryFailed(const std::string& text);
    void SetQueryLimitDate();

    bool Busy() const { return busy_; }
    // Where the page was written (toji.html), empty before the first report.
    const std::string& PagePath() const { return pagePath_; }
    TradeReportData& Data() { return data_; }

    // The report window that settlement replies go to (null when none is open).
    static TTongJiDlg* Current();

private:
    // The two dates show the days back to yesterday that a recent range covers.
    void PostReady();
    void EndBusy();
    std::string CacheFile(const std::string& date) const;
    bool CacheExists(const std::string& date) const;
    // The day's statement from the cache: true with its text; false when the day is not cached, or when
    // its cached file is damaged (it no longer unpacks): that one is moved aside by the keeper of damaged
    // files and told, and the day is asked of the server again.
    bool ReadCache(const std::string& date, std::string* text) const;
    // Takes one day's text: parsed, cached when new.
    void TakeStatement(const std::string& text);

    QWidget* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QRadioButton* XPRadioButton2 = nullptr;
    QRadioButton* XPRadioButton3 = nullptr;
    QRadioButton* XPRadioButton4 = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QLabel* Label3 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QPushButton* XPButton1 = nullptr;
    QLabel* LabelNote = nullptr;
    QTextBrowser* CppWebBrowser1 = nullptr;

    std::string endDate_, startDate_;
    int rangeKind_ = 2;
    int dayCount_ = 0;
    int limitYmd_ = 0;
    std::string current_; // the statement date being asked
    int counter_ = 0;
    bool busy_ = false;
    std::string investor_;
    std::string pagePath_;
    std::vector<std::string> unreadDays_; // statements that could not be read or recognised (UTF-8)
    TradeReportData data_;
};

// The value range of the equity chart's axis over a curve (top above bottom), and its five labels from the
// lowest up, in units of 10000 with two decimals: no two labels are the same, even for a flat curve.
void EquityAxisRange(const std::vector<ReportEquity>& curve, double* top, double* bottom);
std::vector<std::string> EquityAxisLabels(double top, double bottom);

// Draws the equity curve over the background picture (a blank one when it is missing) and saves it.
bool DrawEquityChart(const std::vector<ReportEquity>& curve, const std::string& background,
                     const std::string& target);

// Runs the report window modally over the owner (the trading panel's 交易统计).
void RunTradeReportDialog(QWidget* owner);
