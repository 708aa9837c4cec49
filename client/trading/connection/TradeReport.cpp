// The statement readers, the statistics and the report page.
#include "trading/connection/TradeText.h"
#include "trading/connection/TradeReport.h"

#include "platform/Paths.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <strings.h>

namespace {

// A statement literal in the statements' code page.
struct Lit {
    // The conversion to the statements' code page happens once, when the object is built, and the
    // readers keep their literals static for that reason. The view given out below points into
    // gbk, so the object must outlive it.
    explicit Lit(const char* utf8) : gbk(GbkOf(utf8)) {}
    std::string gbk;
    operator std::string_view() const { return gbk; }
};

// The size is tested first, so a line shorter than the literal fails without reaching compare. An
// empty literal matches every line.
bool StartsWith(std::string_view s, std::string_view lit) {
    return s.size() >= lit.size() && s.compare(0, lit.size(), lit) == 0;
}

bool Contains(std::string_view s, std::string_view lit) {
    return s.find(lit) != std::string_view::npos;
}

// The range of a first byte in a GBK pair. Plain ASCII lies below it, while the second byte of a
// pair may look like ASCII, for instance like a bar. Code that walks over text therefore tests the
// first byte and steps over both.
bool IsLead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

// Copies text into a fixed field, cut on a character boundary to the width less one byte.
template <size_t N> void Put(char (&field)[N], std::string_view text) {
    // One byte of the field is kept for the terminator. Two double-byte characters offered to a
    // field of 4 have room for 3 bytes, so just the first character stays. Bytes behind the
    // terminator are not touched; the record readers start from zeroed structures.
    size_t n = plat::GbkTruncateLength(text, N - 1);
    if (n) std::memcpy(field, text.data(), n); // an empty view may have no data at all
    field[n] = '\0';
}

// Unlike Put, the width is the number of bytes kept, with no place taken off for a terminator.
// Callers that want the content of a char[32] or char[16] pass 31 or 15.
std::string Bounded(std::string_view text, size_t width) {
    return std::string(text.substr(0, plat::GbkTruncateLength(text, width)));
}

// Blanks are the space and the tab. A carriage return is not among them: it does not separate
// columns and is taken off by Trim.
bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t';
}

// Leading and trailing blanks and control characters off.
std::string_view Trim(std::string_view s) {
    // The bytes are compared as unsigned. With a signed char the bytes of double-byte characters
    // would be negative, pass as control characters and be cut off the ends. The result is a view
    // into the caller's text, not a copy.
    size_t b = 0, e = s.size();
    while (b < e && (static_cast<unsigned char>(s[b]) <= 0x20 || s[b] == 0x7F))
        ++b;
    while (e > b && (static_cast<unsigned char>(s[e - 1]) <= 0x20 || s[e - 1] == 0x7F))
        --e;
    return s.substr(b, e - b);
}

// strtod also accepts words such as "inf" and "nan", and returns infinity for a figure too large
// for a double. These become 0 here, so one damaged figure cannot spoil a sum or a printed cell.
double Finite(double v) {
    return std::isfinite(v) ? v : 0;
}

// A number at the start of text: the value and how many bytes it took (0: none).
size_t ReadNumber(std::string_view s, double* out) {
    // strtod needs a terminated string and a view has no terminator, so up to 63 bytes are copied
    // first. A number followed by other text is normal here: "12.5|3" gives 12.5 and a count of 4.
    char buf[64];
    size_t n = std::min(s.size(), sizeof(buf) - 1);
    if (n) std::memcpy(buf, s.data(), n); // an empty view may have no data at all
    buf[n] = '\0';
    char* end = nullptr;
    double v = std::strtod(buf, &end);
    // The target is left alone when nothing could be read. Callers set it to zero beforehand and
    // so get zero for a missing figure.
    if (end == buf) return 0;
    *out = Finite(v);
    return static_cast<size_t>(end - buf);
}

// The whole-number twin of ReadNumber. Too large a figure ends at the limits of int32_t instead of
// wrapping. "12.5" gives 12 and a count of 2; in a row scan the remaining ".5" is then no bar, and
// the scan stops there.
size_t ReadWhole(std::string_view s, int32_t* out) {
    char buf[32];
    size_t n = std::min(s.size(), sizeof(buf) - 1);
    if (n) std::memcpy(buf, s.data(), n); // an empty view may have no data at all
    buf[n] = '\0';
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(buf, &end, 10);
    if (end == buf) return 0;
    *out = static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
    return static_cast<size_t>(end - buf);
}

// For places where a missing or unreadable figure may count as 0. Where the difference matters,
// the code uses ReadNumber's count or NumberToken instead.
double Atof(std::string_view s) {
    double v = 0;
    ReadNumber(s, &v);
    return v;
}

int32_t Atol(std::string_view s) {
    int32_t v = 0;
    ReadWhole(s, &v);
    return v;
}

// A target of one conversion of a row format.
struct Out {
    // The kind decides which pointer is used: text with cap for 't', num for 'n', whole for 'i',
    // and none for 'w' and 'x'. The pointers are borrowed from the caller's record, which must
    // live until ScanRow returns.
    char kind; // 't' text up to '|', 'w' text up to a blank, 'n' number, 'i' whole number, 'x' skipped column
    char* text = nullptr;
    size_t cap = 0;
    double* num = nullptr;
    int32_t* whole = nullptr;
};
// The array's size is deduced from the field itself, so the capacity given to ScanRow follows a
// change of the field's width. It includes the terminator.
template <size_t N> Out T(char (&f)[N]) {
    return Out{'t', f, N};
}
Out Tx() {
    return Out{'x'};
}
Out N(double* v) {
    return Out{'n', nullptr, 0, v};
}
Out I(int32_t* v) {
    return Out{'i', nullptr, 0, nullptr, v};
}
Out W() {
    return Out{'w'};
}

// Reads a row the way scanf reads "[|]conv|conv|...": each column converted in turn, the scan stopping
// at the first column that is empty or cannot be read (the fields from there on keep their zero value).
// Double-byte characters are stepped over whole, so a trail byte never counts as a bar. Returns the
// number of columns converted.
int ScanRow(std::string_view s, bool leadingBar, std::initializer_list<Out> outs) {
    size_t p = 0;
    if (leadingBar) {
        // A row that should begin with a bar but does not is refused before any field is written.
        if (s.empty() || s[0] != '|') return 0;
        p = 1;
    }
    int done = 0;
    size_t i = 0;
    for (const Out& o : outs) {
        if (i++ > 0) {
            // The bar is required before each column but the first. A number followed by anything
            // else, such as a percent sign, therefore ends the scan here, although the number
            // itself has been stored and counted.
            if (p >= s.size() || s[p] != '|') return done;
            ++p;
        }
        if (o.kind == 't' || o.kind == 'x') {
            size_t b = p;
            while (p < s.size() && s[p] != '|')
                p += IsLead(static_cast<unsigned char>(s[p])) && p + 1 < s.size() ? 2 : 1;
            // An empty column ends the scan even when more columns follow. "a||5" read as text,
            // text, number gives 1, and the number stays zero. Callers that depend on a later
            // column must look at the returned count.
            if (p == b) return done;
            if (o.kind == 't') {
                std::string_view col = s.substr(b, p - b);
                // Just the stored copy is cut to the field. The position already stands behind the
                // whole column, so an overlong text does not disturb the columns after it.
                size_t n = plat::GbkTruncateLength(col, o.cap - 1);
                std::memcpy(o.text, col.data(), n);
                o.text[n] = '\0';
            }
        } else if (o.kind == 'w') {
            // This kind runs to a blank and not to a bar. In a row from CollapseBlanks there are
            // no blanks left, so it takes the rest of the line, bars included; it is fit for the
            // last column.
            while (p < s.size() && IsBlank(static_cast<unsigned char>(s[p])))
                ++p;
            size_t b = p;
            while (p < s.size() && !IsBlank(static_cast<unsigned char>(s[p])))
                ++p;
            if (p == b) return done;
        } else {
            while (p < s.size() && IsBlank(static_cast<unsigned char>(s[p])))
                ++p;
            size_t n = o.kind == 'n' ? ReadNumber(s.substr(p), o.num) : ReadWhole(s.substr(p), o.whole);
            if (n == 0) return done;
            p += n;
        }
        ++done;
    }
    return done;
}

// Blank-separated tokens, each trimmed.
std::vector<std::string_view> Tokens(std::string_view s) {
    // The tokens are views into the line and hold no text of their own, so they may not be kept
    // beyond the handling of that line.
    std::vector<std::string_view> out;
    size_t p = 0;
    while (p < s.size()) {
        while (p < s.size() && IsBlank(static_cast<unsigned char>(s[p])))
            ++p;
        size_t b = p;
        while (p < s.size() && !IsBlank(static_cast<unsigned char>(s[p])))
            ++p;
        // Trim takes control characters off the token's edges. A token made of nothing else stays
        // in the list as an empty one, so the tokens after it keep their index.
        if (p > b) out.push_back(Trim(s.substr(b, p - b)));
    }
    return out;
}

// An index past the end gives an empty view. The row readers can thus ask for fixed columns of a
// short row and get empty texts and zeros.
std::string_view Tok(const std::vector<std::string_view>& t, size_t i) {
    return i < t.size() ? t[i] : std::string_view();
}

// A token that is a number as a whole (a trailing percent sign allowed).
bool NumberToken(std::string_view t, double* v) {
    // The count must cover the token. "35%" passes, since 2 bytes are read and the third is the
    // percent sign; "2024-01" fails, since the reading ends after 4 of its 7 bytes. The target may
    // have been written even when the answer is false.
    size_t n = ReadNumber(t, v);
    return n > 0 && (n == t.size() || (n + 1 == t.size() && t[n] == '%'));
}

// Splits a statement into lines for a reader with a line buffer of the given size: a line that would not
// fit is passed over (and counted), the reading goes on. Calls handle with each trimmed line; an empty
// line counts towards the 50 that end a statement. handle returns false to end the reading.
template <class F>
void ForEachLine(std::string_view text, size_t buffer, bool dotToBlank, StatementParse& res, F&& handle) {
    // Counts empty lines in a row. A line with content, and also one passed over for its length,
    // sets it back to zero.
    int blanks = 0;
    size_t p = 0;
    std::string line;
    while (p < text.size()) {
        size_t e = text.find('\n', p);
        size_t end = e == std::string_view::npos ? text.size() : e;
        std::string_view raw = text.substr(p, end - p);
        p = e == std::string_view::npos ? text.size() : e + 1;
        // Two bytes of the buffer are set aside beside the line's own. With a buffer of 200 a line
        // of 198 bytes is read and one of 199 is skipped. A carriage return at the end counts as
        // part of the line.
        if (raw.size() + 2 > buffer) {
            ++res.longLines;
            blanks = 0;
            continue;
        }
        // The line is copied so that its first byte can be changed without touching the caller's
        // text. The view given to handle points into this copy, which the next turn overwrites.
        line.assign(raw);
        // A leading dot becomes a blank, and Trim then removes it. Without this the tests for a
        // line's first word would fail on such lines.
        if (dotToBlank && !line.empty() && line[0] == '.') line[0] = ' ';
        std::string_view t = Trim(line);
        if (t.empty()) {
            // The fiftieth empty line in a row ends the reading; text behind such a gap is not
            // looked at.
            if (++blanks >= 50) return;
            continue;
        }
        blanks = 0;
        if (!handle(t)) return;
    }
}

// Takes the word behind the first occurrence of the label, with blanks between them allowed. It is
// empty when the label is missing or nothing follows it.
std::string AfterLabelWord(std::string_view line, std::string_view label) {
    size_t at = line.find(label);
    if (at == std::string_view::npos) return {};
    std::string_view rest = line.substr(at + label.size());
    size_t b = 0;
    while (b < rest.size() && IsBlank(static_cast<unsigned char>(rest[b])))
        ++b;
    size_t e = b;
    while (e < rest.size() && !IsBlank(static_cast<unsigned char>(rest[e])))
        ++e;
    return std::string(rest.substr(b, e - b));
}

// "客户号...客户名称..." header lines of layouts C and D.
void ReadCustomerLine(std::string_view line, std::string_view accountLabel, std::string_view nameLabel,
                      std::string_view nameWord, TradeReportData& r) {
    // A line with the account label but without the name word changes nothing. Once the word is
    // there the holder's name is set, to an empty text if the fuller label with its colon is not
    // found.
    if (!Contains(line, nameWord)) return;
    r.HolderName = Bounded(AfterLabelWord(line, nameLabel), 31);
    // The account is looked for in the part before the name word, so the text taken as account
    // cannot run on into the name. Without the account label the earlier account stays.
    std::string_view head = line.substr(0, line.find(nameWord));
    size_t at = head.find(accountLabel);
    if (at != std::string_view::npos) r.Account = Bounded(Trim(head.substr(at + accountLabel.size())), 15);
}

// For figures where the last one read counts, such as margin or available funds. Figures that add
// up over the statements are appended with push_back instead, and the report page sums them.
void SetSingle(std::vector<double>& list, double v) {
    list.assign(1, v);
}

void AddEquity(std::vector<ReportEquity>& list, std::string_view date, double v) {
    ReportEquity e{};
    Put(e.Date, date);
    e.Equity = v;
    list.push_back(e);
}

// PriceEnd holds just the latest closing equity, while PriceBegin collects the closings behind the
// opening equity. For an opening of 1000 and closings of 1050 and 1020 it holds 1000, 1050, 1020.
// Readers must add the opening first, because its front entry is later taken as the starting
// equity.
void SetClosingEquity(TradeReportData& r, std::string_view date, double v) {
    r.PriceEnd.clear();
    AddEquity(r.PriceEnd, date, v);
    AddEquity(r.PriceBegin, date, v);
}

// Nine bytes match the char[10] that the account row of layouts A and B uses for its date, so an
// eight-digit day fits in full.
std::string DateOf(std::string_view text) {
    return Bounded(Trim(text), 9);
}

// ---- layouts A and B share the account header and the scanning of collapsed rows

struct BillState {
    // The statement's day from the account row. It is copied into the records read after it, so
    // that row has to come before the tables.
    std::string date;
    // The first two flags follow the header's two-step pattern; the others tell which section is
    // open. A section flag stays set over many lines until the line that ends that section, and it
    // decides how lines without a word of their own are read.
    bool titleSeen = false, accountNext = false, funds = false, trades = false, closings = false,
         positions = false;
};

// Rules of the account header; true when the line was taken whole.
bool BillHeader(std::string_view line, std::string_view title, BillState& st, TradeReportData& r,
                StatementParse& res, bool* goOn) {
    static const Lit kAccount("资产帐号");
    *goOn = false;
    // A title also marks the text as a known layout. It is remembered because the account label
    // that follows it belongs to the title block.
    if (StartsWith(line, title)) {
        st.titleSeen = true;
        res.recognised = true;
        return true;
    }
    // The first account label after a title just uses up that mark. The next label, or the first
    // one where no title came before, is the heading of the account row, and the row is expected
    // after it.
    if (StartsWith(line, kAccount)) {
        if (st.titleSeen)
            st.titleSeen = false;
        else
            st.accountNext = true;
        return true;
    }
    if (st.accountNext) {
        // A rule between the heading and the account row is skipped while the row is still
        // awaited.
        if (StartsWith(line, "-")) return true;
        std::string row = CollapseBlanks('|', line);
        char account[16] = {}, name[32] = {}, date[10] = {};
        // A row such as "1001 Name 20240105 A" becomes "1001|Name|20240105|A" and fills account,
        // name and day. In a shorter row the fields from the gap on are empty, and they replace
        // the earlier values all the same.
        ScanRow(row, false, {T(account), T(name), T(date), W()});
        r.Account = account;
        r.HolderName = name;
        st.date = date;
        st.accountNext = false;
        res.recognised = true;
        *goOn = true;
        // The account row is reported as not taken, so the caller runs its section tests on it as
        // well.
        return false;
    }
    *goOn = true;
    return false;
}

// A separator line is drawn either with hyphens or with the heavy box character, so both are
// tested. The row readers rely on this to keep drawn lines out of the tables.
bool IsRule(std::string_view line) {
    static const Lit kHeavy("━");
    return StartsWith(line, "-") || StartsWith(line, kHeavy);
}

} // namespace

// Empties the lists of days, records, figures and statistics. The two equity lists, the account
// and the holder's name are not among them and keep their content.
void TradeReportData::ClearAfterReport() {
    TongJiRiQi.clear();
    ChengJiaoJiLu.clear();
    PingCangMingXi.clear();
    ChiCangMingXiJsd.clear();
    ChiCangMingXi.clear();
    KeYongZiJin.clear();
    ChuRuJin.clear();
    ShouXuFei.clear();
    PingCangYingKui.clear();
    BaoZhengJin.clear();
    ChiCangYingKui.clear();
    PingCangTongJi.clear();
    DingShiYingKuiHuiZong.clear();
}

// A run of blanks gives one separator, so "a  b" and "a b" both become "a|b" and columns padded to
// a width can be scanned like barred ones. A leading blank would give an empty first column; the
// lines arrive trimmed, which prevents it.
std::string CollapseBlanks(char separator, std::string_view line) {
    std::string out;
    out.reserve(line.size());
    bool inRun = false;
    for (char c : line) {
        if (IsBlank(static_cast<unsigned char>(c))) {
            if (!inRun) out += separator;
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    return out;
}

// Used where blanks lie inside the labels or pad the barred columns. Words separated by blanks are
// joined by it, so it does not suit rows whose columns are parted by blanks alone.
std::string RemoveBlanks(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (char c : line)
        if (!IsBlank(static_cast<unsigned char>(c))) out += c;
    return out;
}

// A position row of layouts A and B, its commodity first or after a skipped column. Returns the position's
// profit.
double ReadBillPosition(std::string_view line, const std::string& date, bool commodityFirst,
                        TradeReportData& r) {
    ReportPosition p{};
    Put(p.StatementDate, date);
    double unused = 0;
    std::string row = CollapseBlanks('|', line);
    // The column heading decides the form. In the second form a leading column is scanned and
    // dropped; with the wrong form each figure would land one field off or end the scan.
    if (commodityFirst)
        ScanRow(row, false,
                {T(p.Commodity), I(&p.BuyLots), N(&p.BuyAverage), I(&p.SellLots), N(&p.SellAverage),
                 N(&p.Settlement), N(&unused), N(&p.Profit), N(&p.Margin)});
    else
        ScanRow(row, false,
                {Tx(), T(p.Commodity), I(&p.BuyLots), N(&p.BuyAverage), I(&p.SellLots), N(&p.SellAverage),
                 N(&p.Settlement), N(&unused), N(&p.Profit), N(&p.Margin)});
    // The record is stored however many columns could be read; fields from the first gap on are
    // zero or empty.
    r.ChiCangMingXiJsd.push_back(p);
    return p.Profit;
}

// ---- layout B

StatementParse ParseFuturesBill(std::string_view text, TradeReportData& r) {
    // Walks the statement line by line, with the section flags in st choosing how a line is read.
    // Amounts and records are appended to what r already holds, so several statements can be read
    // into one report.
    static const Lit kTitle("期货客户帐单_交易编码"), kFunds("期货客户帐单_资金清单"), kTrades("成交记录单"),
        kTradeHead("成交日期"), kClosings("转让盈亏单"), kCloseHead("转让日期"), kPositions("持仓盈亏单"),
        kPosHead("成交编号"), kTotal("合计");
    static const Lit kOpen("上日帐面资金:"), kClose("期末权益:"), kIn("期间入金:"), kOut("期间出金:"),
        kFee("期间手续费:"), kMargin("持仓保证金:"), kProfit("浮动转让盈亏:"), kAvail("可用资金:");
    StatementParse res;
    res.read = true;
    // The position list is emptied first: after several statements it shows the positions of the
    // last one, while trades and closings go on collecting.
    r.ChiCangMingXiJsd.clear();
    // Creates the element that the position rows add to through index 0. Without it that access
    // would reach into an empty list.
    SetSingle(r.ChiCangYingKui, 0);
    BillState st;
    ForEachLine(text, 200, true, res, [&](std::string_view line) {
        bool goOn = false;
        if (BillHeader(line, kTitle, st, r, res, &goOn) || !goOn) return true;
        if (StartsWith(line, kFunds)) {
            st.funds = true;
            res.recognised = true;
            return true;
        }
        // The funds section runs to a line of hyphens; heavy rules inside it are passed over. All
        // its lines are taken here, so none is tried as the start of a table.
        if (st.funds) {
            static const Lit kHeavy("━");
            if (StartsWith(line, kHeavy)) return true;
            if (StartsWith(line, "-")) {
                st.funds = false;
                return true;
            }
            // Finds the label anywhere in the line and reads the number behind it. The tests below
            // are independent of each other because one line may carry several labels.
            auto value = [&](std::string_view label, double* v) {
                size_t at = line.find(label);
                if (at == std::string_view::npos) return false;
                *v = Atof(line.substr(at + label.size()));
                return true;
            };
            double v = 0;
            // The opening equity counts just for the first statement read into r. The test comes
            // before the closing figure is stored, since storing that also fills PriceBegin.
            if (value(kOpen, &v) && r.PriceBegin.empty()) AddEquity(r.PriceBegin, st.date, v);
            if (value(kClose, &v)) SetClosingEquity(r, st.date, v);
            // Deposits are kept positive and withdrawals negative in one list: 500 paid in and 200
            // paid out give 500 and -200, which sum to 300. Zero amounts are left out.
            if (value(kIn, &v) && v != 0) r.ChuRuJin.push_back(v);
            if (value(kOut, &v) && v != 0) r.ChuRuJin.push_back(-v);
            if (value(kFee, &v)) r.ShouXuFei.push_back(v);
            if (value(kMargin, &v)) SetSingle(r.BaoZhengJin, v);
            if (value(kProfit, &v)) r.PingCangYingKui.push_back(v);
            if (value(kAvail, &v)) SetSingle(r.KeYongZiJin, v);
            return true;
        }
        if (Contains(line, kTrades)) {
            st.trades = true;
            return true;
        }
        if (st.trades) {
            // In this layout a line starting with "0" closes the trade table. Until then each line
            // that is neither a rule nor the column heading becomes a record.
            if (StartsWith(line, "0")) {
                st.trades = false;
            } else if (!IsRule(line) && !StartsWith(line, kTradeHead)) {
                ReportTrade t{};
                Put(t.StatementDate, st.date);
                std::string row = CollapseBlanks('|', line);
                ScanRow(row, false,
                        {T(t.TradeDate), T(t.Exchange), T(t.Commodity), T(t.TradeNo), T(t.Side), Tx(),
                         N(&t.Price), I(&t.Volume), N(&t.Amount), T(t.OpenClose), N(&t.Commission)});
                r.ChengJiaoJiLu.push_back(t);
                ++res.rows;
            }
            return true;
        }
        if (Contains(line, kClosings)) {
            st.closings = true;
            return true;
        }
        if (st.closings) {
            if (StartsWith(line, "0")) {
                st.closings = false;
            } else if (!IsRule(line) && !StartsWith(line, kCloseHead)) {
                ReportClosing c{};
                Put(c.StatementDate, st.date);
                std::string row = CollapseBlanks('|', line);
                ScanRow(row, false,
                        {T(c.CloseDate), T(c.Exchange), T(c.Commodity), T(c.TradeNo), T(c.Side),
                         N(&c.ClosePrice), N(&c.OpenPrice), I(&c.Volume), N(&c.PreSettle),
                         N(&c.CloseProfit)});
                r.PingCangMingXi.push_back(c);
                ++res.rows;
            }
            return true;
        }
        if (Contains(line, kPositions)) {
            st.positions = true;
            return true;
        }
        if (st.positions) {
            if (StartsWith(line, kTotal)) {
                st.positions = false;
            } else if (!IsRule(line) && !StartsWith(line, kPosHead)) {
                // The row's profit is added to the single total. The false tells the reader that a
                // column stands before the commodity in this layout.
                r.ChiCangYingKui[0] += ReadBillPosition(line, st.date, false, r);
                ++res.rows;
            }
        }
        return true;
    });
    // Recognition comes from the title, the account row or the funds heading. Table words alone do
    // not count, so a text with nothing else still ends with this error.
    if (!res.recognised) res.error = "结算单格式无法识别";
    return res;
}

// ---- layout A

// Layout A's funds row: opening equity, deposits, withdrawals, commission, (closing profit), closing
// equity, available funds, (risk) and margin. Only the figures read count: a row cut short sets nothing
// from its gap on.
void ReadClientBillFunds(std::string_view line, const std::string& date, TradeReportData& r) {
    std::string row = CollapseBlanks('|', line);
    // The risk figure carries a percent sign, and the scan would stop at it before the margin. In
    // "1000 0 0 5 20 1015 800 21.18% 215" taking the sign out lets the scan go on, and 215 is read
    // as the margin.
    size_t pct = row.find('%');
    if (pct != std::string::npos) row.erase(pct, 1);
    double n[11] = {};
    const int got = ScanRow(row, false,
                            {N(&n[0]), N(&n[1]), N(&n[2]), N(&n[3]), N(&n[4]), N(&n[5]), N(&n[6]), N(&n[7]),
                             N(&n[8]), N(&n[9]), N(&n[10])});
    // A figure with index k was read if got is greater than k, which keeps a real zero apart from
    // a missing figure. The opening is stored before the closing at index 5, for the order
    // PriceBegin needs.
    if (got > 0 && r.PriceBegin.empty()) AddEquity(r.PriceBegin, date, n[0]);
    // Both amounts are printed as positive figures; the withdrawal gets its minus sign here so
    // that the list can simply be summed.
    if (got > 1 && n[1] > 0) r.ChuRuJin.push_back(n[1]);
    if (got > 2 && n[2] > 0) r.ChuRuJin.push_back(-n[2]);
    if (got > 3) r.ShouXuFei.push_back(n[3]);
    if (got > 5) SetClosingEquity(r, date, n[5]);
    if (got > 6) SetSingle(r.KeYongZiJin, n[6]);
    if (got > 8) SetSingle(r.BaoZhengJin, n[8]);
}

// Layout A's table rows, in the form their column heading chose.
void ReadClientBillTrade(std::string_view line, const std::string& date, bool amountForm,
                         TradeReportData& r) {
    ReportTrade t{};
    Put(t.StatementDate, date);
    std::string row = CollapseBlanks('|', line);
    // The amount column exists in one form of the table. Read with the wrong form, the amount
    // would be taken as the open/close text and the commission would fail on the word behind it.
    if (amountForm)
        ScanRow(row, false,
                {T(t.TradeDate), T(t.Exchange), T(t.Commodity), T(t.TradeNo), T(t.Side), N(&t.Price),
                 I(&t.Volume), N(&t.Amount), T(t.OpenClose), N(&t.Commission)});
    else
        ScanRow(row, false,
                {T(t.TradeDate), T(t.Exchange), T(t.Commodity), T(t.TradeNo), T(t.Side), N(&t.Price),
                 I(&t.Volume), T(t.OpenClose), N(&t.Commission)});
    r.ChengJiaoJiLu.push_back(t);
}

// Returns the closing's profit.
double ReadClientBillClosing(std::string_view line, const std::string& date, bool numberedForm,
                             TradeReportData& r) {
    ReportClosing c{};
    Put(c.StatementDate, date);
    std::string row = CollapseBlanks('|', line);
    // In the form without a number column TradeNo stays empty. The statistics for this kind are
    // built straight from the closings and do not need it.
    if (numberedForm)
        ScanRow(row, false,
                {T(c.CloseDate), T(c.Exchange), T(c.Commodity), T(c.TradeNo), T(c.Side), N(&c.ClosePrice),
                 N(&c.OpenPrice), I(&c.Volume), N(&c.PreSettle), N(&c.CloseProfit), Tx(), T(c.OpenDate)});
    else
        ScanRow(row, false,
                {T(c.CloseDate), T(c.Exchange), T(c.Commodity), T(c.Side), N(&c.ClosePrice), N(&c.OpenPrice),
                 I(&c.Volume), N(&c.PreSettle), N(&c.CloseProfit), Tx(), T(c.OpenDate)});
    r.PingCangMingXi.push_back(c);
    return c.CloseProfit;
}

// Reads layout A and passes the text on when its heading shows the floating form. The sums are
// gathered in local variables and stored after the last line.
StatementParse ParseClientBill(std::string_view text, TradeReportData& r) {
    static const Lit kFloating("交易结算单（浮动）"), kTitle("客户帐单_交易编码"),
        kFunds("客户帐单_资金清单"), kTrades("成交记录"), kTradeHead("成交日期"), kAmount("成交金额"),
        kClosings("转让盈亏单"), kCloseHead("转让日期"), kNumbered("转让编号"), kPositions("持仓盈亏单"),
        kPosSkip("成交编号"), kPosHead("商品"), kTotal("合计");
    static const Lit kSkip1("期初权益"), kSkip2("期初结存"), kSkip3("上日权益");
    StatementParse res;
    res.read = true;
    r.ChiCangMingXiJsd.clear();
    r.ChiCangYingKui.clear();
    double positionSum = 0, closingSum = 0;
    bool amountForm = false, numberedForm = false, commodityFirst = false;
    bool handedOver = false;
    BillState st;
    ForEachLine(text, 200, true, res, [&](std::string_view line) {
        // The other reader starts again from the beginning of the text, so the reading here ends
        // at once. The totals of this reader are then not stored, as that one fills the same lists
        // itself.
        if (StartsWith(line, kFloating)) {
            handedOver = true;
            return false;
        }
        bool goOn = false;
        if (BillHeader(line, kTitle, st, r, res, &goOn) || !goOn) return true;
        // The heading is not taken here; it runs into the block below, which skips it and waits
        // for the row of figures.
        if (StartsWith(line, kFunds)) {
            st.funds = true;
            res.recognised = true;
        }
        if (st.funds) {
            if (IsRule(line) || StartsWith(line, kSkip1) || StartsWith(line, kSkip2) ||
                StartsWith(line, kSkip3) || StartsWith(line, kFunds))
                return true;
            // The first line that is neither a rule nor one of the known headings is the row of
            // figures. The section ends with it, and the line still goes through the table tests
            // below.
            ReadClientBillFunds(line, st.date, r);
            st.funds = false;
        }
        if (Contains(line, kTrades)) {
            st.trades = true;
            return true;
        }
        if (st.trades) {
            if (StartsWith(line, kTotal)) {
                st.trades = false;
            } else if (StartsWith(line, kTradeHead)) {
                // The column heading precedes the rows, so the form is settled before the first
                // row is read.
                amountForm = Contains(line, kAmount);
            } else if (!IsRule(line)) {
                ReadClientBillTrade(line, st.date, amountForm, r);
                ++res.rows;
            }
            return true;
        }
        if (Contains(line, kClosings)) {
            st.closings = true;
            return true;
        }
        if (st.closings) {
            if (StartsWith(line, kTotal)) {
                st.closings = false;
            } else if (StartsWith(line, kCloseHead)) {
                // As with the trades, the heading tells whether the rows carry a number. Rows read
                // under the wrong form would have their side and prices shifted.
                numberedForm = Contains(line, kNumbered);
            } else if (!IsRule(line)) {
                closingSum += ReadClientBillClosing(line, st.date, numberedForm, r);
                ++res.rows;
            }
            return true;
        }
        if (Contains(line, kPositions)) {
            st.positions = true;
            return true;
        }
        if (st.positions) {
            if (StartsWith(line, kTotal)) {
                st.positions = false;
            } else if (IsRule(line) || StartsWith(line, kPosSkip)) {
            } else if (StartsWith(line, kPosHead)) {
                // A heading starting with the commodity means that the rows do so too; one
                // starting with the trade number means a column to skip. The choice then holds for
                // the rest of the text.
                commodityFirst = true;
            } else {
                positionSum += ReadBillPosition(line, st.date, commodityFirst, r);
                ++res.rows;
            }
        }
        return true;
    });
    if (handedOver) return ParseFuturesBill(text, r);
    // The position list was emptied at the start, so this sum is its single entry. The closing sum
    // is appended instead and adds up over the statements.
    r.ChiCangYingKui.push_back(positionSum);
    r.PingCangYingKui.push_back(closingSum);
    if (!res.recognised) res.error = "结算单格式无法识别";
    return res;
}

// ---- layout C

// Layout C's table rows: blank-separated tokens, a row starting with the year's "2".
void ReadSpacedTrade(std::string_view line, const std::string& date, TradeReportData& r) {
    // Columns are taken by their place among the tokens, so an empty column in the middle would
    // move all that follow. Columns missing at the end just give empty texts and zeros.
    auto t0 = Tokens(line);
    ReportTrade t{};
    Put(t.StatementDate, date);
    Put(t.TradeDate, Tok(t0, 0));
    Put(t.Exchange, Tok(t0, 1));
    // The commodity is printed as two tokens, product and contract, and is stored joined: "cu" and
    // "2405" become "cu2405".
    Put(t.Commodity, std::string(Tok(t0, 2)) + std::string(Tok(t0, 3)));
    Put(t.Side, Tok(t0, 4));
    t.Price = Atof(Tok(t0, 5));
    t.Volume = Atol(Tok(t0, 6));
    Put(t.OpenClose, Tok(t0, 7));
    t.Amount = Atof(Tok(t0, 8));
    t.Commission = Atof(Tok(t0, 9));
    Put(t.Hedge, Tok(t0, 10));
    t.CloseProfit = Atof(Tok(t0, 11));
    r.ChengJiaoJiLu.push_back(t);
}

void ReadSpacedClosing(std::string_view line, const std::string& date, TradeReportData& r) {
    auto t0 = Tokens(line);
    ReportClosing c{};
    Put(c.StatementDate, date);
    Put(c.CloseDate, Tok(t0, 0));
    Put(c.Exchange, Tok(t0, 1));
    Put(c.Commodity, std::string(Tok(t0, 2)) + std::string(Tok(t0, 3)));
    // The token at index 4 is not stored; the side comes after it, one place later than in the
    // trade rows.
    Put(c.Side, Tok(t0, 5));
    c.ClosePrice = Atof(Tok(t0, 6));
    Put(c.OpenDate, Tok(t0, 7));
    c.OpenPrice = Atof(Tok(t0, 8));
    c.Volume = Atol(Tok(t0, 9));
    c.PreSettle = Atol(Tok(t0, 10));
    c.CloseProfit = Atof(Tok(t0, 11));
    r.PingCangMingXi.push_back(c);
}

void ReadSpacedPosition(std::string_view line, const std::string& date, TradeReportData& r) {
    auto t0 = Tokens(line);
    ReportPosition p{};
    Put(p.StatementDate, date);
    Put(p.Exchange, Tok(t0, 0));
    Put(p.Commodity, std::string(Tok(t0, 1)) + std::string(Tok(t0, 2)));
    p.BuyLots = Atol(Tok(t0, 3));
    p.BuyAverage = Atof(Tok(t0, 4));
    p.SellLots = Atol(Tok(t0, 5));
    p.SellAverage = Atof(Tok(t0, 6));
    // The token at index 7 is passed over, so the settlement price is the one at index 8.
    p.Settlement = Atof(Tok(t0, 8));
    p.Profit = Atof(Tok(t0, 9));
    p.Extra = Atof(Tok(t0, 10));
    p.Margin = Atof(Tok(t0, 11));
    Put(p.Hedge, Tok(t0, 12));
    r.ChiCangMingXiJsd.push_back(p);
    // Relies on the caller having given this list its one element before the first row is read.
    r.ChiCangYingKui[0] += p.Profit;
}

// "label:%lf label:%lf label:%lf" on a line without blanks: the first number, and the second. Returns how
// many labelled numbers were read.
int ReadLabelledFigures(std::string_view s, std::initializer_list<std::string_view> labels, double* first,
                        double* second) {
    // The labels must follow each other with nothing but their numbers between. With the labels
    // for fee, margin and added margin, "手续费:12.5保证金占用:3000追加保证金:0" gives 12.5 and 3000 and
    // returns 3. A missing label ends the reading, and the figures found so far stay.
    size_t p = 0;
    int i = 0;
    for (std::string_view l : labels) {
        if (!StartsWith(s.substr(p), l)) return i;
        p += l.size();
        double v = 0;
        size_t n = ReadNumber(s.substr(p), &v);
        if (n == 0) return i;
        p += n;
        if (i == 0) *first = v;
        if (i == 1 && second) *second = v;
        ++i;
    }
    return i;
}

// Layout C's date and funds lines.
void ReadSpacedFunds(std::string_view line, std::string& date, TradeReportData& r, StatementParse& res) {
    static const Lit kDate("日  期"), kInOut("出入金"), kFee("手续费"), kProfit("转让盈亏"),
        kOpening("上日结存"), kClosing("当日结存:"), kAvail("可用资金:"), kInOutF("出入金:"),
        kEquityF("客户权益:"), kRiskF("风险度:"), kFeeF("手续费:"), kMarginF("保证金占用:"),
        kAddF("追加保证金:"), kProfitF("转让盈亏:"), kDeliveryF("交割保证金:");
    if (StartsWith(line, kDate)) {
        // The label takes 6 bytes in GBK, two characters of 2 bytes and two spaces, and one more
        // byte follows for the colon. The minimum keeps substr from throwing on a line that ends
        // before that. The day set here goes into the records read afterwards.
        date = DateOf(line.substr(std::min<size_t>(7, line.size())));
        r.TongJiRiQi.push_back(date);
        res.recognised = true;
    }
    if (StartsWith(line, kInOut)) {
        double a = 0;
        // The blanks are taken out because they may stand between a label and its figure. If the
        // figure cannot be read, a zero is appended.
        ReadLabelledFigures(RemoveBlanks(line), {kInOutF, kEquityF, kRiskF}, &a, nullptr);
        r.ChuRuJin.push_back(a);
    }
    if (StartsWith(line, kFee)) {
        double a = 0, b = 0;
        // With the fee alone readable, the margin is set to 0. With not even the fee readable,
        // both lists stay as they are.
        if (ReadLabelledFigures(RemoveBlanks(line), {kFeeF, kMarginF, kAddF}, &a, &b) >= 1) {
            r.ShouXuFei.push_back(a);
            SetSingle(r.BaoZhengJin, b);
        }
    }
    if (StartsWith(line, kProfit)) {
        double a = 0;
        ReadLabelledFigures(RemoveBlanks(line), {kProfitF, kDeliveryF, kAddF}, &a, nullptr);
        r.PingCangYingKui.push_back(a);
    }
    if (StartsWith(line, kOpening)) {
        auto t0 = Tokens(line);
        // Decided before the loop, because storing the closing equity fills PriceBegin too and
        // would hide that the opening is still missing.
        bool pending = r.PriceBegin.empty();
        for (size_t i = 1; i < t0.size(); ++i) {
            std::string_view cur = t0[i];
            // A label and its figure are separate tokens, so the index moves on to the figure. For
            // "上日结存: 1000 当日结存: 1050 可用资金: 800" the loop stores 1000 as opening, 1050 as closing
            // and 800 as available funds. A label standing last has no figure and is not used.
            if (StartsWith(cur, kClosing) && i + 1 < t0.size()) {
                cur = t0[++i];
                SetClosingEquity(r, date, Atof(cur));
            }
            if (StartsWith(cur, kAvail) && i + 1 < t0.size()) {
                cur = t0[++i];
                SetSingle(r.KeYongZiJin, Atof(cur));
            }
            if (pending) {
                AddEquity(r.PriceBegin, "", Atof(cur));
                pending = false;
            }
        }
        res.recognised = true;
    }
}

// Three flags tell which table is open, and a line outside the position table ends at the funds
// reader. Several statements may follow each other in one text, each with its own date line.
StatementParse ParseSpacedStatement(std::string_view text, TradeReportData& r) {
    static const Lit kCustomer("客户号:"), kName("客户名称:"), kNameWord("客户名称"), kTrades("成交记录"),
        kClosings("转让明"), kPositions("持仓汇"), kEnd("共"), kExchange("交易所");
    StatementParse res;
    res.read = true;
    // The positions shown are those of the last statement read, so list and profit start afresh.
    // The zero also provides the element that the position rows add to.
    r.ChiCangMingXiJsd.clear();
    SetSingle(r.ChiCangYingKui, 0);
    std::string date;
    bool trades = false, closings = false, positions = false;
    ForEachLine(text, 1024, false, res, [&](std::string_view line) {
        if (Contains(line, kCustomer)) {
            ReadCustomerLine(line, kCustomer, kName, kNameWord, r);
            res.recognised = true;
            return true;
        }
        // The trades and the closings: a table runs from its word to a line starting "共"; a line of
        // either goes on to the checks below.
        if (StartsWith(line, kTrades)) {
            // Opening a table closes the other two, so a table whose end line is missing does not
            // take the rows of the next.
            trades = true;
            closings = positions = false;
            res.recognised = true;
        } else if (trades) {
            // Rows start with the digit of their year. Headings and rules do not, so they need no
            // test of their own here.
            if (StartsWith(line, "2")) {
                ReadSpacedTrade(line, date, r);
                ++res.rows;
            } else if (StartsWith(line, kEnd)) {
                trades = false;
            }
        }
        if (StartsWith(line, kClosings)) {
            closings = true;
            trades = positions = false;
            res.recognised = true;
        } else if (closings) {
            if (StartsWith(line, "2")) {
                ReadSpacedClosing(line, date, r);
                ++res.rows;
            } else if (StartsWith(line, kEnd)) {
                closings = false;
            }
        }
        // The positions: every line up to "共" but the column heading and the rules is a row.
        if (StartsWith(line, kPositions)) {
            positions = true;
            trades = closings = false;
            res.recognised = true;
            return true;
        }
        if (positions) {
            if (StartsWith(line, kEnd)) {
                positions = false;
                return true;
            }
            // A position row has no date at its start, so the lines that are not rows have to be
            // named and left out one by one.
            if (StartsWith(line, kExchange) || StartsWith(line, "-")) return true;
            ReadSpacedPosition(line, date, r);
            ++res.rows;
            return true;
        }
        ReadSpacedFunds(line, date, r, res);
        return true;
    });
    if (!res.recognised) res.error = "结算单格式无法识别";
    return res;
}

// ---- layout D

// Layout D's table rows: "|" separated columns, the blanks taken out.
void ReadPipedTrade(std::string_view line, const std::string& date, TradeReportData& r) {
    // The row starts with a bar, hence the true for the scan. Blanks are removed first, as they
    // pad the columns and would otherwise end up in the texts. Product and contract go through
    // separate buffers and are joined afterwards.
    ReportTrade t{};
    Put(t.StatementDate, date);
    char product[32] = {}, contract[32] = {};
    std::string row = RemoveBlanks(line);
    ScanRow(row, true,
            {T(t.TradeDate), T(t.Exchange), T(product), T(contract), T(t.Side), T(t.Hedge), N(&t.Price),
             I(&t.Volume), N(&t.Amount), T(t.OpenClose), N(&t.Commission), N(&t.CloseProfit), T(t.TradeNo)});
    Put(t.Commodity, std::string(product) + contract);
    r.ChengJiaoJiLu.push_back(t);
}

// The date parameter is unused and unnamed; it is there because the readers share one signature in
// the table list. StatementDate stays empty in these records.
void ReadPipedClosing(std::string_view line, const std::string&, TradeReportData& r) {
    ReportClosing c{};
    char product[32] = {}, contract[32] = {};
    std::string row = RemoveBlanks(line);
    ScanRow(row, true,
            {T(c.CloseDate), T(c.Exchange), T(product), T(contract), T(c.OpenDate), T(c.Side), I(&c.Volume),
             N(&c.OpenPrice), N(&c.ClosePrice), N(&c.CloseProfit), N(&c.PreSettle)});
    Put(c.Commodity, std::string(product) + contract);
    r.PingCangMingXi.push_back(c);
}

void ReadPipedPosition(std::string_view line, const std::string&, TradeReportData& r) {
    ReportPositionD p{};
    char product[32] = {}, contract[32] = {};
    // Two columns between the averages and the profit must be scanned to get past them, but their
    // figures are not kept.
    double unused1 = 0, unused2 = 0;
    std::string row = RemoveBlanks(line);
    ScanRow(row, true,
            {T(product), T(contract), I(&p.BuyLots), N(&p.BuyAverage), I(&p.SellLots), N(&p.SellAverage),
             N(&unused1), N(&unused2), N(&p.Profit), N(&p.Margin), T(p.Hedge)});
    Put(p.Commodity, std::string(product) + contract);
    r.ChiCangMingXi.push_back(p);
}

// The first token of a funds line that is a number as a whole.
bool FirstNumberToken(const std::vector<std::string_view>& tokens, double* v) {
    // Looking for a token that is a number throughout passes over labels and words in any number,
    // so the place of the figure in the line does not matter.
    for (std::string_view t : tokens)
        if (NumberToken(t, v)) return true;
    return false;
}

// Layout D's funds lines: a figure is a token that is a number as a whole, whatever its size.
void ReadPipedFunds(std::string_view line, const std::string& date, TradeReportData& r, StatementParse& res) {
    // The label at the start picks one branch, and a line is handled by that branch alone. Lines
    // with none of these labels change nothing.
    static const Lit kOpening("期初结存"), kMtm("持仓盯市盈亏"), kProfit("转让盈亏"), kPledge("质"),
        kFee("手 续 费"), kMargin("保证金占用"), kBase("基础保证金"), kInOut("出 入 金"),
        kClosing("期末结存"), kAvail("可用资金");
    auto t0 = Tokens(line);
    double v = 0;
    if (StartsWith(line, kOpening)) {
        res.recognised = true;
        if (r.PriceBegin.empty() && FirstNumberToken(t0, &v)) AddEquity(r.PriceBegin, date, v);
    } else if (StartsWith(line, kMtm)) {
        if (FirstNumberToken(t0, &v)) SetSingle(r.ChiCangYingKui, v);
    } else if (StartsWith(line, kProfit)) {
        for (std::string_view t : t0) {
            // A figure behind the pledge word belongs to that word. Stopping here keeps it from
            // being taken as the closing profit when the profit itself is missing.
            if (StartsWith(t, kPledge)) break;
            if (NumberToken(t, &v)) {
                r.PingCangYingKui.push_back(v);
                break;
            }
        }
    } else if (StartsWith(line, kFee)) {
        // The commission before "保证金占用", the margin after it unless "基础保证金" comes first.
        size_t i = 0;
        bool fee = false;
        // After the first number the loop goes on without storing, because the second loop has to
        // start at the margin's label. "手 续 费 12.50 保证金占用 3000.00" gives 12.5 as commission and
        // 3000 as margin. The label must be a token of its own.
        for (; i < t0.size() && t0[i] != std::string_view(kMargin); ++i)
            if (!fee && NumberToken(t0[i], &v)) {
                r.ShouXuFei.push_back(v);
                fee = true;
            }
        for (; i < t0.size(); ++i) {
            if (StartsWith(t0[i], kBase)) break;
            if (NumberToken(t0[i], &v)) {
                SetSingle(r.BaoZhengJin, v);
                break;
            }
        }
    } else if (StartsWith(line, kInOut)) {
        // Set once the in/out figure has been found or the closing label reached, so that a later
        // number is not taken for it. "出 入 金 500.00 期末结存 1500.00 可用资金 900.00" gives 500 as
        // movement, 1500 as closing and 900 as available.
        bool taken = false;
        for (size_t i = 0; i < t0.size(); ++i) {
            if (t0[i] == std::string_view(kClosing)) {
                if (i + 1 < t0.size() && NumberToken(t0[i + 1], &v)) {
                    SetClosingEquity(r, date, v);
                    ++i;
                }
                taken = true;
                continue;
            }
            if (t0[i] == std::string_view(kAvail)) {
                if (i + 1 < t0.size() && NumberToken(t0[i + 1], &v)) {
                    SetSingle(r.KeYongZiJin, v);
                    break;
                }
                continue;
            }
            if (!taken && NumberToken(t0[i], &v)) {
                if (v != 0) r.ChuRuJin.push_back(v);
                taken = true;
            }
        }
    }
}

StatementParse ParsePipedStatement(std::string_view text, TradeReportData& r) {
    // Reads layout D with at most one table open at a time. Lines outside the tables are a
    // customer line, a date line or a funds line, tried in that order.
    static const Lit kCustomer("客户号"), kAccountF("客户号："), kNameF("客户名称："), kNameWord("客户名称"),
        kTrades("成交"), kTradeHead("成交日期"), kClosings("转让明"), kCloseHead("转让日期"),
        kPositions("持仓汇总"), kPosHead("品种"), kEnd("|共"), kDate("日期");
    // The tables in the order a line is tried against them: the word that opens each, the word of its
    // column heading and the reader of its rows. A table runs to a line starting "|共".
    struct Table {
        // These refer to the static literals of this function. Those live until the program ends,
        // so the static list below can keep references to them.
        const Lit& start;
        const Lit& head;
        void (*read)(std::string_view line, const std::string& date, TradeReportData& r);
    };
    static const Table kTables[] = {{kTrades, kTradeHead, ReadPipedTrade},
                                    {kClosings, kCloseHead, ReadPipedClosing},
                                    {kPositions, kPosHead, ReadPipedPosition}};
    StatementParse res;
    res.read = true;
    r.ChiCangMingXi.clear();
    std::string date;
    // Points to the open table's entry in the static list, or is null between tables.
    const Table* open = nullptr;
    ForEachLine(text, 4096, false, res, [&](std::string_view line) {
        if (Contains(line, kCustomer)) {
            ReadCustomerLine(line, kAccountF, kNameF, kNameWord, r);
            res.recognised = true;
            return true;
        }
        for (const Table& table : kTables) {
            // Tables are tried in list order, and a line of the open table is taken before the
            // start words of the later entries are looked at. The end line is therefore what
            // normally frees the way for the next table.
            if (StartsWith(line, table.start)) {
                open = &table;
                res.recognised = true;
                return true;
            }
            if (open != &table) continue;
            if (StartsWith(line, kEnd)) {
                open = nullptr;
            } else if (!Contains(line, table.head) && !StartsWith(line, "-")) {
                table.read(line, date, r);
                ++res.rows;
            }
            return true;
        }
        if (StartsWith(line, kDate)) {
            // The label's two characters take 4 bytes in GBK, and 2 more are passed for a
            // full-width colon. The minimum protects substr on a shorter line.
            std::string d = DateOf(line.substr(std::min<size_t>(6, line.size())));
            const long n = std::atol(d.c_str());
            for (const std::string& seen : r.TongJiRiQi)
                if (std::atol(seen.c_str()) == n) {
                    // The day has been read before, so the reading ends here and its trades and
                    // amounts are not added twice. The text still counts as recognised, and no
                    // error is reported.
                    res.recognised = true;
                    return false;
                }
            date = d;
            r.TongJiRiQi.push_back(date);
            res.recognised = true;
            return true;
        }
        ReadPipedFunds(line, date, r, res);
        return true;
    });
    if (!res.recognised) res.error = "结算单格式无法识别";
    return res;
}

// Kind 0 is layout D and kind 1 is layout C. Any other value goes to layout A, which itself passes
// the text on to layout B if it finds that heading.
StatementParse ParseStatement(int kind, std::string_view text, TradeReportData& r) {
    if (kind == 0) return ParsePipedStatement(text, r);
    if (kind == 1) return ParseSpacedStatement(text, r);
    return ParseClientBill(text, r);
}

// Reads the file in full before parsing. On both errors the report data stays as it was, and the
// error text is in the result.
StatementParse ParseStatementFile(int kind, const std::string& path, TradeReportData& r) {
    StatementParse res;
    std::ifstream in(plat::ResolvePath(path), std::ios::binary);
    if (!in) {
        res.error = "无法读取结算单文件";
        return res;
    }
    std::string text;
    char block[16384];
    // The last, partly filled block makes read fail although it delivered bytes, so the count is
    // tested as well. A file of 20000 bytes gives 16384, then 3616, and a third turn with 0 ends
    // the loop.
    while (in.read(block, sizeof(block)) || in.gcount() > 0) {
        text.append(block, static_cast<size_t>(in.gcount()));
        // Tested after each block, so the text held in memory exceeds the limit by less than one
        // block.
        if (text.size() > kMaxStatementBytes) {
            res.error = "结算单过大，未读取";
            return res;
        }
    }
    return ParseStatement(kind, text, r);
}

// ---- statistics

void SortClosings(TradeReportData& r) {
    // The dates are compared as text, which for eight-digit days is also their order in time. The
    // stable sort keeps closings of the same day in the order of the statement.
    std::stable_sort(r.PingCangMingXi.begin(), r.PingCangMingXi.end(),
                     [](const ReportClosing& a, const ReportClosing& b) {
                         return strcasecmp(a.CloseDate, b.CloseDate) < 0;
                     });
}

namespace {

// Totals saturate: a damaged statement's absurd lot counts must not overflow the sums.
int32_t SaturatingAdd(int32_t a, int32_t b) {
    // The addition is done in 64 bits, where two 32-bit values cannot overflow, and then limited:
    // 2147483647 plus 1 stays 2147483647.
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(a) + b, INT32_MIN, INT32_MAX));
}

// One call stands for one closing, whatever its number of lots; the profit is a plain sum and may
// be negative.
void AddTo(CloseGroup& g, int lots, double profit) {
    g.Closes = SaturatingAdd(g.Closes, 1);
    g.Lots = SaturatingAdd(g.Lots, lots);
    g.Profit += profit;
}

// Finds the commodity's entry or adds one, then counts the closing in three of its groups: the
// total, the side, and the wins or losses of that side.
void Contribute(TradeReportData& r, const char* commodity, const char* side, int lots, double profit) {
    static const Lit kSell("卖");
    CloseStatistics* s = nullptr;
    for (CloseStatistics& x : r.PingCangTongJi)
        if (std::strcmp(x.Commodity, commodity) == 0) s = &x;
    if (!s) {
        CloseStatistics n{};
        Put(n.Commodity, commodity);
        r.PingCangTongJi.push_back(n);
        // The address is taken after the push, since the push may move the elements and make
        // earlier pointers invalid.
        s = &r.PingCangTongJi.back();
    }
    AddTo(s->All, lots, profit);
    // A position closed by selling had been bought, so a sale counts for the long side and
    // everything else for the short side.
    const bool isLong = Contains(side, kSell);
    AddTo(isLong ? s->Long : s->Short, lots, profit);
    // A profit of exactly zero counts as a win. A sale of 3 lots with profit 0 adds one closing
    // and 3 lots to All, Long and LongWins.
    if (profit >= 0)
        AddTo(isLong ? s->LongWins : s->ShortWins, lots, profit);
    else
        AddTo(isLong ? s->LongLosses : s->ShortLosses, lots, profit);
}

} // namespace

// Builds the list anew from the records in r. The trades read from the statements may be changed
// on the way, as they receive the profits of their closings.
void BuildCloseStatistics(int kind, TradeReportData& r) {
    static const Lit kOpen("开");
    r.PingCangTongJi.clear();
    // Closings of this kind may lack the trade number needed to match them to trades, so each
    // closing is counted directly.
    if (kind == 2) {
        for (const ReportClosing& c : r.PingCangMingXi)
            Contribute(r, c.Commodity, c.Side, c.Volume, c.CloseProfit);
        return;
    }
    // A closing trade without a number or with its own profit is passed over; the others take the
    // profits of their closings.
    for (ReportTrade& t : r.ChengJiaoJiLu) {
        if (Contains(t.OpenClose, kOpen)) continue;
        if (!t.TradeNo[0] || t.CloseProfit >= 0.01 || t.CloseProfit <= -0.01) continue;
        // One trade may close several positions, so the profits add up: closings of 100 and -30
        // under the same number give the trade 70. Trades and closings must both be read before
        // this point.
        for (const ReportClosing& c : r.PingCangMingXi)
            if (std::strcmp(c.TradeNo, t.TradeNo) == 0) t.CloseProfit += c.CloseProfit;
    }
    // This pass also counts the trades skipped above, with the profit they already had. Closings
    // and lots are counted per trade here, not per closing record.
    for (const ReportTrade& t : r.ChengJiaoJiLu) {
        if (Contains(t.OpenClose, kOpen)) continue;
        Contribute(r, t.Commodity, t.Side, t.Volume, t.CloseProfit);
    }
}

// What remains of the change in equity once fees, money movements and closing profits are taken
// out. With opening 1000, 500 paid in, fees 10, closing profit 60 and closing equity 1580 the
// result is 1580 + 10 - 1000 - 500 - 60 = 30. It uses the figures gathered by the readers, so it
// belongs after the last statement.
void SumMarkToMarket(TradeReportData& r) {
    auto sum = [](const std::vector<double>& v) {
        double s = 0;
        for (double x : v)
            s += x;
        return s;
    };
    // The front entry is the earliest equity; the later entries of this list are the closings. A
    // missing equity counts as 0.
    const double opening = r.PriceBegin.empty() ? 0 : r.PriceBegin.front().Equity;
    const double closing = r.PriceEnd.empty() ? 0 : r.PriceEnd.front().Equity;
    r.DingShiYingKuiHuiZong.assign(1, closing + sum(r.ShouXuFei) - opening - sum(r.ChuRuJin) -
                                          sum(r.PingCangYingKui));
}

// ---- the page

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (IsLead(c)) {
            // A pair only with a real trail byte: a lead byte before '<' must not carry the '<' past the
            // escaping; a lone lead byte becomes '?'.
            const unsigned char t = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
            // The characters escaped below all have codes under 0x40, so none of them can be a
            // second byte. Both bytes of a real pair are copied unchanged.
            if (t >= 0x40 && t <= 0xFE && t != 0x7F) {
                out += text[i];
                out += text[++i];
            } else {
                out += '?';
            }
            continue;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            // Control characters other than the tab are dropped.
            if (c >= 0x20 || c == '\t') out += static_cast<char>(c);
        }
    }
    return out;
}

std::string PlainNumber(double v) {
    char b[64];
    // Four decimals are always printed, so there is a point in the text and removing zeros stops
    // at it. 100 becomes "100.0000", then "100." and finally "100", while 12.5 stays "12.5".
    std::snprintf(b, sizeof(b), "%.4f", Finite(v));
    std::string s = b;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative value such as -0.00001 is rounded to "-0.0000" and would otherwise show as a
    // negative zero.
    if (s == "-0") s = "0";
    return s;
}

namespace {

// Keeps both decimals, for the summary and the overall averages; the tables use PlainNumber.
std::string Fixed2(double v) {
    char b[64];
    std::snprintf(b, sizeof(b), "%.2f", Finite(v));
    return b;
}

class Page {
public:
    // A line of page text given in UTF-8.
    void L(std::string_view utf8) {
        // The collected page is GBK throughout, so text written in the source is converted on its
        // way in.
        out_ += GbkOf(utf8);
        out_ += '\n';
    }
    // A cell: opening (UTF-8), value (GBK, already escaped or a figure), closing (UTF-8).
    void C(std::string_view open, const std::string& gbkValue, std::string_view close) {
        out_ += GbkOf(open);
        // The value is appended as it is. Text from a statement must go through HtmlEscape first,
        // and converting it again from UTF-8 would garble it.
        out_ += gbkValue;
        out_ += GbkOf(close);
        out_ += '\n';
    }
    // Gives access to the buffer itself, so that the finished page can be moved out instead of
    // copied.
    std::string& Text() { return out_; }

private:
    std::string out_;
};

double Sum(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}

// Writes the page head and the summary, and leaves the two outer blocks of the page open. The
// sections after it are placed inside them, and WriteFooter closes them.
void WriteHeadAndSummary(Page& p, const ReportPageInfo& info, const TradeReportData& r) {
    for (const char* l :
         {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
          "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">",
          "<html xmlns=\"http://www.w3.org/1999/xhtml\">", "<head>",
          "<meta http-equiv=\"Content-Type\" content=\"text/html\" />", "<title>交易及账户报告</title>",
          "<link href=\"style.css\"rel=\"stylesheet\" type=\"text/css\" />", "</head>", "<body>",
          "<div class=\"report_main\">", "<div class=\"report_bt\">交易账户报告</div>",
          "<div class=\"report_contect\">", "<div class=\"report_contect_title\">",
          "<table width=\"100%\" border=\"0\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\">", "<tr>",
          "<td width=\"4%\"><br /></td>"})
        p.L(l);
    p.C("<td width=\"59%\">账号: ", HtmlEscape(info.account), "<br/></td>");
    for (const char* l : {"<td width=\"37%\">&nbsp;</td>", "</tr>", "<tr>", "<td>&nbsp;</td>"})
        p.L(l);
    p.C("<td>姓名: ", HtmlEscape(info.holder), "</td>");
    p.C("<td>统计区间: ", HtmlEscape(info.startDate) + "-" + HtmlEscape(info.endDate), "</td>");
    for (const char* l :
         {"</tr>", "</table>", "</div>", "<div class=\"report_contect_nav\">账户概要</div>",
          "<div class=\"report_contect_zi report_tab1\">",
          "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">", "<tr>",
          "<td width=\"41%\"><table width=\"95%\" border=\"0\" cellspacing=\"1\" cellpadding=\"0\" "
          "style=\"background:#dcdcdc;\">"})
        p.L(l);
    // A line of the summary: with has set, the value is printed in the full cell, otherwise a
    // plain "0" in the empty one. This shows a figure that was not read as "0" and a real zero as
    // "0.00".
    struct Row {
        const char* label;
        bool has;
        double value;
        const char* full;
        const char* empty;
    };
    const char* wide = "<td width=\"39%\" bgcolor=\"#FFFFFF\">";
    const char* plain = "<td bgcolor=\"#FFFFFF\">";
    auto first = [](const std::vector<double>& v) { return v.empty() ? 0.0 : v.front(); };
    // Equity, available funds, margin and the mark-to-market result are single values, taken from
    // the front of their lists. Closing profit, fees and money movements are collected over the
    // statements and summed here.
    const Row rows[] = {
        {"<td width=\"61%\" bgcolor=\"#FFFFFF\">最初账户净值</td>", !r.PriceBegin.empty(),
         r.PriceBegin.empty() ? 0 : r.PriceBegin.front().Equity, wide, wide},
        {"<td bgcolor=\"#FFFFFF\">期末账户净值</td>", !r.PriceEnd.empty(),
         r.PriceEnd.empty() ? 0 : r.PriceEnd.front().Equity, wide, plain},
        {"<td bgcolor=\"#FFFFFF\">可用资金</td>", !r.KeYongZiJin.empty(), first(r.KeYongZiJin), wide, plain},
        {"<td bgcolor=\"#FFFFFF\">持仓占用保证金</td>", !r.BaoZhengJin.empty(), first(r.BaoZhengJin), wide,
         plain},
        {"<td bgcolor=\"#FFFFFF\">盯市盈亏汇总</td>", !r.DingShiYingKuiHuiZong.empty(),
         first(r.DingShiYingKuiHuiZong), wide, plain},
        {"<td bgcolor=\"#FFFFFF\">转让盈亏</td>", !r.PingCangYingKui.empty(), Sum(r.PingCangYingKui), plain,
         plain},
        {"<td bgcolor=\"#FFFFFF\">手续费</td>", !r.ShouXuFei.empty(), Sum(r.ShouXuFei), plain, plain},
        {"<td bgcolor=\"#FFFFFF\">出入金</td>", !r.ChuRuJin.empty(), Sum(r.ChuRuJin), plain, plain},
    };
    for (const Row& row : rows) {
        p.L("<tr>");
        p.L(row.label);
        if (row.has)
            p.C(row.full, Fixed2(row.value), "</td>");
        else
            p.C(row.empty, "0", "</td>");
        p.L("</tr>");
    }
    // The floating profit stands outside the list because its cells have an extra grey font tag to
    // open and close.
    p.L("<tr>");
    p.L("<td bgcolor=\"#FFFFFF\"><font color=\"#AAAAAA\">持仓浮动盈亏</font></td>");
    if (!r.ChiCangYingKui.empty())
        p.C("<td width=\"39%\" bgcolor=\"#FFFFFF\"><font color=\"#AAAAAA\">",
            Fixed2(r.ChiCangYingKui.front()), "</font></td>");
    else
        p.C("<td bgcolor=\"#FFFFFF\"><font color=\"#AAAAAA\">", "0", "</font></td>");
    p.L("</tr>");
    p.L("</table>");
    p.L("</td>");
    p.C("<td width=\"59%\" align=\"right\" valign=\"middle\"><img src=\"", HtmlEscape(info.chartImage),
        "\"/> </td>");
    for (const char* l : {"</tr>", "</table>", "</div>"})
        p.L(l);
}

void HeaderCells(Page& p, std::initializer_list<const char*> words) {
    // C expects its middle part in GBK, so the heading words are converted here.
    for (const char* w : words)
        p.C("<td bgcolor=\"#13658c\"><span class=\"write\">", GbkOf(w), "</span></td>");
}

void WriteTradeStatistics(Page& p, const TradeReportData& r) {
    // The section depends on the trades and not on the statistics: without trade records it is
    // left out even if statistics exist.
    if (r.ChengJiaoJiLu.empty()) return;
    p.L("<div class=\"report_contect_nav\">交易统计</div>");
    p.L("<div class=\"report_contect_zi report_tab2\">");
    p.L("<table border=\"1\" cellpadding=\"0\" cellspacing=\"0\" width=\"100%\" id=\"table5\">");
    p.L("<tr>");
    HeaderCells(p, {"品种", "多空", "盈亏", "交易次数", "手数", "净利润", "平均每次利润", "平均每手利润"});
    p.L("</tr>");
    // Describes one of the rows printed for a commodity. An empty lead marks the first row, whose
    // leading cells carry the commodity's name and so cannot be fixed text.
    struct Kind {
        std::vector<const char*> lead;
        std::string open, close, zero;
        // A pointer to a member selects the group, so one loop can print the rows for the total,
        // the sides and their wins and losses.
        CloseGroup CloseStatistics::*group;
    };
    const std::string g = "<td bgcolor=\"#f5f5f5\">", w = "<td bgcolor=\"#FFFFFF\">";
    const Kind kinds[] = {
        {{},
         "<td bgcolor=\"#f7f5be\"><strong>",
         "</strong></td>",
         "<td bgcolor=\"#f7f5be\"><strong>0.0</strong></td>",
         &CloseStatistics::All},
        {{"<td bgcolor=\"#f5f5f5\">&nbsp;</td>",
          "<td bgcolor=\"#f5f5f5\"><span class=\"red\"><strong>多头</strong></span></td>",
          "<td bgcolor=\"#f5f5f5\">&nbsp;</td>"},
         g,
         "</td>",
         "<td bgcolor=\"#f5f5f5\">0.0</td>",
         &CloseStatistics::Long},
        {{"<td bgcolor=\"#FFFFFF\">&nbsp;</td>", "<td bgcolor=\"#FFFFFF\">&nbsp;</td>",
          "<td bgcolor=\"#FFFFFF\"><span class=\"red\">盈利</span></td>"},
         w,
         "</td>",
         "<td bgcolor=\"#FFFFFF\">0.0</td>",
         &CloseStatistics::LongWins},
        {{"<td bgcolor=\"#f5f5f5\">&nbsp;</td>", "<td bgcolor=\"#f5f5f5\">&nbsp;</td>",
          "<td bgcolor=\"#f5f5f5\"><span class=\"green\">亏损</span></td>"},
         g,
         "</td>",
         "<td bgcolor=\"#f5f5f5\">0.0</td>",
         &CloseStatistics::LongLosses},
        {{"<td bgcolor=\"#FFFFFF\">&nbsp;</td>",
          "<td bgcolor=\"#FFFFFF\"><span class=\"green\"><strong>空头</strong></span></td>",
          "<td bgcolor=\"#FFFFFF\">&nbsp;</td>"},
         w,
         "</td>",
         "<td bgcolor=\"#FFFFFF\">0.0</td>",
         &CloseStatistics::Short},
        {{"<td bgcolor=\"#f5f5f5\">&nbsp;</td>", "<td bgcolor=\"#f5f5f5\">&nbsp;</td>",
          "<td bgcolor=\"#f5f5f5\"><span class=\"red\">盈利</span></td>"},
         g,
         "</td>",
         "<td bgcolor=\"#f5f5f5\">0.0</td>",
         &CloseStatistics::ShortWins},
        {{"<td bgcolor=\"#FFFFFF\">&nbsp;</td>", "<td bgcolor=\"#FFFFFF\">&nbsp;</td>",
          "<td bgcolor=\"#FFFFFF\"><span class=\"green\">亏损</span></td>"},
         w,
         "</td>",
         "<td bgcolor=\"#FFFFFF\">0.0</td>",
         &CloseStatistics::ShortLosses},
    };
    int closes = 0, lots = 0;
    double profit = 0;
    for (const CloseStatistics& s : r.PingCangTongJi) {
        // Just the All groups are added up. The other groups hold the same closings again, so
        // including them would count each one several times.
        closes = SaturatingAdd(closes, s.All.Closes);
        lots = SaturatingAdd(lots, s.All.Lots);
        profit += s.All.Profit;
        for (const Kind& k : kinds) {
            p.L("<tr>");
            if (k.lead.empty()) {
                p.C("<td bgcolor=\"#f7f5be\"><strong>", HtmlEscape(s.Commodity), "</strong></td>");
                p.L("<td bgcolor=\"#f7f5be\">&nbsp;</td>");
                p.L("<td bgcolor=\"#f7f5be\">&nbsp;</td>");
            } else {
                for (const char* l : k.lead)
                    p.L(l);
            }
            const CloseGroup& gr = s.*k.group;
            p.C(k.open, std::to_string(gr.Closes), k.close);
            p.C(k.open, std::to_string(gr.Lots), k.close);
            p.C(k.open, PlainNumber(gr.Profit), k.close);
            // A group without closings gets a fixed zero cell instead of a division by zero; the
            // lots have their own test, as they may be zero while closings exist.
            if (gr.Closes != 0)
                p.C(k.open, PlainNumber(gr.Profit / gr.Closes), k.close);
            else
                p.L(k.zero);
            if (gr.Lots != 0)
                p.C(k.open, PlainNumber(gr.Profit / gr.Lots), k.close);
            else
                p.L(k.zero);
            p.L("</tr>");
        }
    }
    p.L("<tr>");
    p.L("<td bgcolor=\"#ecf9ff\"><strong>总计</strong></td>");
    p.L("<td bgcolor=\"#ecf9ff\">&nbsp;</td>");
    p.L("<td bgcolor=\"#ecf9ff\">&nbsp;</td>");
    const char* o = "<td bgcolor=\"#ecf9ff\"><strong>";
    const char* c = "</strong></td>";
    p.C(o, std::to_string(closes), c);
    p.C(o, std::to_string(lots), c);
    p.C(o, PlainNumber(profit), c);
    // The overall averages have two decimals, those of the rows up to four. A profit of 250 over 3
    // closings shows as 83.3333 in a commodity's row and as 83.33 here.
    p.C(o, Fixed2(closes >= 1 ? profit / closes : 0), c);
    p.C(o, Fixed2(lots >= 1 ? profit / lots : 0), c);
    for (const char* l : {"</tr>", "</table>", "</div>"})
        p.L(l);
}

// Leaves the block, the table and its first row open. The caller adds the heading cells and closes
// the row, and TotalRow later closes the table and the block.
void TableOpen(Page& p, const char* title) {
    p.L(std::string("<div class=\"report_contect_nav\">") + title + "</div>");
    p.L("<div class=\"report_contect_zi report_tab2\">");
    p.L("<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">");
    p.L("<tr>");
}

// One label cell, the blanks, the sums and the optional last cell must together match the heading.
// For positions of kind 0 that is 1 + 4 + 2 + 1 = 8 columns.
void TotalRow(Page& p, int blanks, std::initializer_list<double> sums, bool trailingBlank) {
    p.L("<tr>");
    p.L("<td bgcolor=\"#ecf9ff\"><strong>合计</strong></td>");
    for (int i = 0; i < blanks; ++i)
        p.L("<td bgcolor=\"#ecf9ff\">&nbsp;</td>");
    for (double s : sums)
        p.C("<td bgcolor=\"#ecf9ff\"><strong>", PlainNumber(s), "</strong></td>");
    if (trailingBlank) p.L("<td bgcolor=\"#ecf9ff\">&nbsp;</td>");
    for (const char* l : {"</tr>", "</table>", "</div>"})
        p.L(l);
}

// Opens a cell and a coloured span, and the caller closes both. Profits above zero are red; zero
// and losses are green.
std::string ProfitCell(const std::string& bg, double v) {
    return "<td bgcolor=\"" + bg + "\"><span class=\"" + (v > 0 ? "red" : "green") + "\">";
}

// The kind must be the one the statements were read with, because layout D fills a position list
// of its own. Without positions the section is left out.
void WritePositions(Page& p, int kind, const TradeReportData& r) {
    if (kind == 0) {
        if (r.ChiCangMingXi.empty()) return;
        TableOpen(p, "期末持仓");
        HeaderCells(p, {"商品", "买持", "买均价", "卖持", "卖均价", "持仓盈亏", "占用保证金", "投保"});
        p.L("</tr>");
        double profit = 0, margin = 0;
        bool grey = true;
        for (const ReportPositionD& x : r.ChiCangMingXi) {
            const std::string bg = grey ? "#f5f5f5" : "#FFFFFF";
            grey = !grey;
            const std::string o = "<td bgcolor=\"" + bg + "\">";
            const std::string blank = o + "&nbsp;</td>";
            p.L("<tr>");
            p.C(o, HtmlEscape(x.Commodity), "</td>");
            // A side without lots gets two blank cells, which keeps the columns after it in place.
            if (x.BuyLots >= 1) {
                p.C(o, std::to_string(x.BuyLots), "</td>");
                p.C(o, PlainNumber(x.BuyAverage), "</td>");
            } else {
                p.L(blank);
                p.L(blank);
            }
            if (x.SellLots >= 1) {
                p.C(o, std::to_string(x.SellLots), "</td>");
                p.C(o, PlainNumber(x.SellAverage), "</td>");
            } else {
                p.L(blank);
                p.L(blank);
            }
            p.C(ProfitCell(bg, x.Profit), PlainNumber(x.Profit), "</span></td>");
            p.C(o, PlainNumber(x.Margin), "</td>");
            p.C(o, HtmlEscape(x.Hedge), "</td>");
            p.L("</tr>");
            profit += x.Profit;
            margin += x.Margin;
        }
        TotalRow(p, 4, {profit, margin}, true);
        return;
    }
    if (r.ChiCangMingXiJsd.empty()) return;
    TableOpen(p, "期末持仓");
    HeaderCells(
        p, {"交易所", "商品", "买持", "卖持", "日期", "买均价", "卖均价", "持仓盈亏", "占用保证金", "投保"});
    p.L("</tr>");
    double profit = 0, margin = 0;
    const std::string g = "<td bgcolor=\"#f5f5f5\">", w = "<td bgcolor=\"#FFFFFF\">";
    // Each position takes two rows of ten cells: the first with lots, averages and margin, the
    // second with the settlement price and the profit.
    for (const ReportPosition& x : r.ChiCangMingXiJsd) {
        p.L("<tr>");
        p.C(g, HtmlEscape(x.Exchange), "</td>");
        p.C(g, HtmlEscape(x.Commodity), "</td>");
        if (x.BuyLots >= 1)
            p.C(g, std::to_string(x.BuyLots), "</td>");
        else
            p.L(g + "&nbsp;</td>");
        if (x.SellLots >= 1)
            p.C(g, std::to_string(x.SellLots), "</td>");
        else
            p.L(g + "&nbsp;</td>");
        p.C(g, HtmlEscape(x.StatementDate), "</td>");
        if (x.BuyLots >= 1)
            p.C(g, PlainNumber(x.BuyAverage), "</td>");
        else
            p.L(g + "&nbsp;</td>");
        if (x.SellLots >= 1)
            p.C(g, PlainNumber(x.SellAverage), "</td>");
        else
            p.L(g + "&nbsp;</td>");
        p.L(g + "&nbsp;</td>");
        p.C(g, PlainNumber(x.Margin), "</td>");
        p.C(g, HtmlEscape(x.Hedge), "</td>");
        p.L("</tr>");
        p.L("<tr>");
        for (int i = 0; i < 4; ++i)
            p.L(w + "&nbsp;</td>");
        p.L(w + "期末结算价</td>");
        // The settlement price appears under the side that holds lots, below that side's average
        // price.
        if (x.BuyLots >= 1)
            p.C(w, PlainNumber(x.Settlement), "</td>");
        else
            p.L(w + "&nbsp;</td>");
        if (x.SellLots >= 1)
            p.C(w, PlainNumber(x.Settlement), "</td>");
        else
            p.L(w + "&nbsp;</td>");
        p.C(ProfitCell("#FFFFFF", x.Profit), PlainNumber(x.Profit), "</span></td>");
        p.L(w + "&nbsp;</td>");
        p.L(w + "&nbsp;</td>");
        p.L("</tr>");
        profit += x.Profit;
        margin += x.Margin;
    }
    TotalRow(p, 6, {profit, margin}, true);
}

void WriteClosings(Page& p, const TradeReportData& r) {
    static const Lit kBuy("买");
    if (r.PingCangMingXi.empty()) return;
    TableOpen(p, "转让记录");
    HeaderCells(p, {"交易所", "商品", "手数", "日期", "买入", "昨结", "卖出", "转让盈亏"});
    p.L("</tr>");
    const std::string g = "<td bgcolor=\"#f5f5f5\">", w = "<td bgcolor=\"#FFFFFF\">";
    double profit = 0;
    for (const ReportClosing& c : r.PingCangMingXi) {
        // A closing by purchase ends a position opened by a sale. Its opening price therefore
        // belongs in the sell column of the first row and its closing price in the buy column of
        // the second.
        const bool buy = Contains(c.Side, kBuy);
        p.L("<tr>");
        p.C(g, HtmlEscape(c.Exchange), "</td>");
        p.C(g, HtmlEscape(c.Commodity), "</td>");
        p.C(g, std::to_string(c.Volume), "</td>");
        if (c.OpenDate[0])
            p.C(g, HtmlEscape(c.OpenDate), "</td>");
        else
            p.L(g + "&nbsp;</td>");
        if (buy) {
            p.L(g + "&nbsp;</td>");
            p.L(g + "&nbsp;</td>");
            p.C(g, PlainNumber(c.OpenPrice), "</td>");
        } else {
            p.C(g, PlainNumber(c.OpenPrice), "</td>");
            p.L(g + "&nbsp;</td>");
            p.L(g + "&nbsp;</td>");
        }
        p.L(g + "&nbsp;</td>");
        p.L("</tr>");
        p.L("<tr>");
        for (int i = 0; i < 3; ++i)
            p.L(w + "&nbsp;</td>");
        p.C(w, HtmlEscape(c.CloseDate), "</td>");
        // For a position opened and closed on the same day the cell for the previous settlement is
        // left blank.
        const bool sameDay = std::strcmp(c.CloseDate, c.OpenDate) == 0;
        auto preSettle = [&] {
            if (sameDay)
                p.L(w + "&nbsp;</td>");
            else
                p.C(w, PlainNumber(c.PreSettle), "</td>");
        };
        if (buy) {
            p.C(w, PlainNumber(c.ClosePrice), "</td>");
            preSettle();
            p.L(w + "&nbsp;</td>");
        } else {
            p.L(w + "&nbsp;</td>");
            preSettle();
            p.C(w, PlainNumber(c.ClosePrice), "</td>");
        }
        p.C(ProfitCell("#FFFFFF", c.CloseProfit), PlainNumber(c.CloseProfit), "</span></td>");
        p.L("</tr>");
        profit += c.CloseProfit;
    }
    TotalRow(p, 6, {profit}, false);
}

// Closes its own block and then the two that WriteHeadAndSummary left open. The sections between
// must close all they open, or these end tags would match the wrong blocks.
void WriteFooter(Page& p) {
    for (const char* l :
         {"<div class=\"report_contect_bot\">",
          "<p class=\"report_contect_bot_sm\"><strong>报告说明:</strong></p>",
          "<p>1.本报告仅供参考，所有数据应以结算单为准。 </p>",
          "<p>2.【转让记录】及【交易统计】中的转让盈亏指一个持仓从订立起至转让止之间产生的盈亏；【 "
          "帐户概要】中的转让盈亏只计算持仓在选定范围内的盈亏。如前者与后者之间不相等也可能为正常情况。</p>",
          "</div>", "</div>", "</div>", "</body>", "</html>"})
        p.L(l);
}

} // namespace

// Just reads the data: the statistics and the mark-to-market sum have to be built before. The page
// comes back in GBK.
std::string BuildReportPage(const ReportPageInfo& info, const TradeReportData& r) {
    Page p;
    WriteHeadAndSummary(p, info, r);
    WriteTradeStatistics(p, r);
    WritePositions(p, info.kind, r);
    WriteClosings(p, r);
    WriteFooter(p);
    // Text returns a reference, so without the move the page would be copied.
    return std::move(p.Text());
}

// ---- the statement days

namespace {

// Counts the days from 1 January 1970, which gives 0. Years are treated as starting in March, so a
// leap day is the last day of its year and needs no special case.
int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
    // January and February belong to the year before in this count.
    y -= m <= 2;
    // Whole blocks of 400 years, each with the same number of days. The correction makes the
    // division round down for negative years too.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The reverse of DaysFromCivil, giving the day as one number, year times 10000 plus month times
// 100 plus day. Day 0 gives 19700101.
int CivilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int y = static_cast<int>(yoe) + static_cast<int>(era) * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // Takes back the March start: January and February are moved to the following calendar year.
    y += m <= 2;
    return y * 10000 + static_cast<int>(m) * 100 + static_cast<int>(d);
}

} // namespace

// Goes through a day count, so month ends and leap years come out right: 20240228 plus 2 days is
// 20240301. Negative steps go back in time.
int AddDays(int ymd, int days) {
    return CivilFromDays(DaysFromCivil(ymd / 10000, (ymd / 100) % 100, ymd % 100) + days);
}

// Moves current to the next trading day of a range of dayCount days that ends at end. The caller
// keeps current and counter between calls. An empty current on return means that the walk is over,
// and counter is then back at 0.
void NextStatementDate(std::string& current, const std::string& end, int dayCount, int& counter, int limitYmd,
                       const std::function<bool(int ymd)>& isTradingDay) {
    const int endYmd = std::atoi(end.c_str());
    // Each turn takes one day of the range; the range bounds the walk.
    for (int guard = 0; guard <= dayCount + 1; ++guard) {
        // The comparison is between texts, so end must be written as eight digits like the days
        // produced below.
        if (current == end || counter >= dayCount) break;
        // For an end of 20240105 and 5 days, counter 0 gives 20240101 and counter 4 gives the end
        // itself.
        const int candidate = AddDays(endYmd, -(dayCount - counter - 1));
        ++counter;
        // Days from the limit on are not handed out, and a limit of 0 ends the walk at once. With
        // a limit of 20240104 in the range above, 20240103 is the last day that can be returned.
        if (limitYmd == 0 || candidate >= limitYmd) break;
        const std::string text = std::to_string(candidate);
        if (isTradingDay(candidate)) {
            current = text;
            return;
        }
        // A day without trading is remembered as well, so the test at the top also ends the walk
        // when the range's last day is such a day.
        current = text;
    }
    counter = 0;
    current.clear();
}
