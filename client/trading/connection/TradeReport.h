// The trade and account report's data: the lists that the daily settlement statements add up into over a
// report range, the four statement readers (one per statement layout of the trade systems), the closing
// statistics, the mark-to-market summary, the HTML page and the walk over the statement days. Statements
// are outside text: every read is bounded, a line or column too long for its buffer or field is cut or
// passed over, and a statement that cannot be read or recognised is reported in the parse result.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ReportEquity {
    char Date[16];
    double Equity;
};

// A trade of a statement (ChengJiaoJiLu).
struct ReportTrade {
    char StatementDate[12];
    char TradeDate[12];
    char Exchange[8];
    char Commodity[32];
    char Side[4];  // "卖" anywhere marks a sell
    char Hedge[8]; // wide enough for a two-character word
    char TradeNo[24];
    double Price;
    double CloseProfit;
    int32_t Volume;
    double Amount;
    char OpenClose[8]; // "开" anywhere marks an opening trade
    double Commission;
};

// A closing of a statement (PingCangMingXi).
struct ReportClosing {
    char StatementDate[12];
    char TradeNo[21];
    char CloseDate[12];
    char Exchange[8];
    char Commodity[32];
    char OpenDate[12];
    char Side[7];
    int32_t Volume;
    double OpenPrice;
    double ClosePrice;
    double CloseProfit;
    double PreSettle;
};

// A position of the last statement in the layouts A, B and C (ChiCangMingXiJsd).
struct ReportPosition {
    char StatementDate[12];
    char Exchange[8];
    char Commodity[32];
    char Hedge[8];
    int32_t BuyLots;
    double BuyAverage;
    int32_t SellLots;
    double SellAverage;
    double Settlement;
    double Profit;
    double Extra;
    double Margin;
};

// A position of the last statement in layout D (ChiCangMingXi).
struct ReportPositionD {
    char Commodity[44];
    char Hedge[8];
    int32_t BuyLots;
    double BuyAverage;
    int32_t SellLots;
    double SellAverage;
    double Profit;
    double Margin;
};

struct CloseGroup {
    int32_t Closes;
    int32_t Lots;
    double Profit;
};

// Closing statistics of one commodity (PingCangTongJi).
struct CloseStatistics {
    char Commodity[32];
    CloseGroup All, Long, LongWins, LongLosses, Short, ShortWins, ShortLosses;
};

struct TradeReportData {
    std::vector<ReportEquity> PriceBegin; // the equity curve
    std::vector<ReportEquity> PriceEnd;   // the closing equity of the last statement
    std::vector<std::string> TongJiRiQi;  // statement dates seen by layouts C and D
    std::vector<ReportTrade> ChengJiaoJiLu;
    std::vector<ReportClosing> PingCangMingXi;
    std::vector<ReportPosition> ChiCangMingXiJsd;
    std::vector<ReportPositionD> ChiCangMingXi;
    std::vector<double> KeYongZiJin;
    std::vector<double> ChuRuJin;
    std::vector<double> ShouXuFei;
    std::vector<double> PingCangYingKui;
    std::vector<double> BaoZhengJin;
    std::vector<double> ChiCangYingKui;
    std::vector<CloseStatistics> PingCangTongJi;
    std::vector<double> DingShiYingKuiHuiZong;
    std::string Account;    // GBK, at most 15 bytes
    std::string HolderName; // GBK, at most 31 bytes

    // Empties every list but the equity curve and the closing equity (after a report or a failure).
    void ClearAfterReport();
};

// What reading one statement gave.
struct StatementParse {
    bool read = false;       // the text was there to read
    bool recognised = false; // a section, funds line or date of the layout was found
    int rows = 0;            // trade, closing and position rows taken
    int longLines = 0;       // lines longer than the layout's line buffer, passed over
    std::string error;       // UTF-8; empty when the statement was read and recognised
};

// The largest statement text read (a larger file is refused whole).
inline constexpr size_t kMaxStatementBytes = 16u << 20;

// Readers of one statement text (GBK) by layout: D piped tables, C blank-separated tables, A client
// bills (which hand the unsettled form over to B), B futures bills.
StatementParse ParsePipedStatement(std::string_view text, TradeReportData& r);
StatementParse ParseSpacedStatement(std::string_view text, TradeReportData& r);
StatementParse ParseClientBill(std::string_view text, TradeReportData& r);
StatementParse ParseFuturesBill(std::string_view text, TradeReportData& r);
// The reader of the trade-system kind: 0 D, 1 C, any other A.
StatementParse ParseStatement(int kind, std::string_view text, TradeReportData& r);
// Reads the file (at most kMaxStatementBytes) and parses it by kind.
StatementParse ParseStatementFile(int kind, const std::string& path, TradeReportData& r);

// Copies the line with one separator for every run of blanks.
std::string CollapseBlanks(char separator, std::string_view line);
// The line without its blanks.
std::string RemoveBlanks(std::string_view line);

// ---- statistics
void SortClosings(TradeReportData& r);
// Kind 2 from the closings, any other kind from the closing trades (which first take the closing
// profits of the closings with their trade number).
void BuildCloseStatistics(int kind, TradeReportData& r);
void SumMarkToMarket(TradeReportData& r);

// ---- the page
struct ReportPageInfo {
    std::string account, holder; // GBK
    std::string startDate, endDate;
    std::string chartImage; // the address of the equity chart on the page
    int kind = 0;
};
// The whole page (GBK), every statement text escaped.
std::string BuildReportPage(const ReportPageInfo& info, const TradeReportData& r);
// Text for an HTML element or attribute: & < > " ' as entities.
std::string HtmlEscape(std::string_view text);
// Money and prices with every digit: at most four decimals, trailing zeros left out ("0" for zero).
std::string PlainNumber(double v);

// ---- the statement days
// yyyymmdd plus days (negative: back), over the calendar.
int AddDays(int ymd, int days);
// The walk of NextStatementDate: advances current (yyyymmdd text, empty when the walk is over) to the
// next trading day of the range that ends at end and spans dayCount days, before limitYmd (0: no day).
void NextStatementDate(std::string& current, const std::string& end, int dayCount, int& counter, int limitYmd,
                       const std::function<bool(int ymd)>& isTradingDay);
