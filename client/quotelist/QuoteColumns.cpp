// Quote columns: titles, values per security, treasury-futures basis and yield, tax rates.
#include "quotelist/QuoteColumns.h"

#include "marketdata/BondCalc.h"
#include "marketdata/BondData.h"
#include "marketdata/DataCenter.h"
#include "marketdata/ReferMgr.h"
#include "marketdata/StockLookup.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <strings.h>

namespace {

// A title's position is its column id, so entries must be added or moved together with the ids.
// Too many entries fail to compile, but too few would leave null pointers at the end.
const char* const kTitlesUtf8[kQuoteColumnCount] = {
    "序",         "名称",       "昨结",      "开盘",       "最高",       "最低",       "最新",
    "成交量",     "成交金额",   "代码",      "涨跌",       "幅度%",      "振幅%",      "量比",
    "强弱度",     "多空平衡",   "多头获利",  "多头停损",   "空头回补",   "空头停损",   "委比",
    "快速涨跌%",  "换手率%",    "市盈率",    "现手",       "买价",       "卖价",       "结算价",
    "买量",       "卖量",       "仓差",      "时间",       "买价/卖价",  "买量/卖量",  "前成一",
    "前成二",     "前成三",     "前成四",    "前成五",     "涨停",       "跌停",       "买均",
    "卖均",       "总买",       "总卖",      "昨收",       "净资产",     "每股收益",   "预计收益",
    "净利润",     "总股本",     "流通股本",  "总资产",     "总负债",     "流通市值",   "总市值",
    "市净率",     "权重%",      "贡献度",    "持仓量",     "盘中均价",   "昨持仓",     "利率%",
    "利息",       "全价",       "±BP",       "TF03净基差", "TF06净基差", "TF09净基差", "TF12净基差",
    "TF03收益%",  "TF06收益%",  "TF09收益%", "TF12收益%",  "内在价值",   "时间价值",   "期权到期日",
    "行权起始日", "行权终止日", "期权类型",  "行权比例",   "行权价格",   "杠杆比率",   "溢价率",
    "历史波动率", "隐含波动率", "虚实度",    "真实杠杆率", "最新含税",   "平均含税",
};

// The title table as the records hold it: 16 bytes of GBK per id, zero padded.
struct TitleTable {
    // A Chinese character takes two bytes in GBK, so "TF03净基差" uses 10 of the 16 bytes.
    char titles[kQuoteColumnCount][16] = {};
    TitleTable() {
        for (int i = 0; i < kQuoteColumnCount; ++i)
            plat::GbkCopy(titles[i], sizeof(titles[i]), plat::Utf8ToGbk(kTitlesUtf8[i]));
    }
};

// Built on first use and kept until the program ends, so the pointers given out by
// QuoteColumnTitle stay valid.
const TitleTable& Titles() {
    static const TitleTable t;
    return t;
}

// These types have a change in open interest and no volume ratio.
bool IsFuturesLikeType(int type) {
    return type == MARKET_TYPE_FUTURES || type == MARKET_TYPE_FOREIGN_FUTURES || type == MARKET_TYPE_SPOT;
}

// (VZ(last) - VZ(previous close)) x 100 / VZ(previous close), false when either is 0.
bool ChangePercentOnClose(const STKQUOTE& q, double* out) {
    // The decoded close is tested as well as the raw field, because it is the decoded one that
    // divides.
    if (q.last == 0 || q.prevClose == 0 || VZ(q.prevClose) == 0) return false;
    *out = (static_cast<double>(VZ(q.last)) - VZ(q.prevClose)) * 100.0 / VZ(q.prevClose);
    return true;
}

PACKTIME LocalToday() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The C library counts years from 1900 and months from 0, hence the two corrections.
    return MakePackedTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Everything a column value reads of one security.
struct StockRecords {
    // After a successful Load, md, info and q are set. The other pointers may still be null, and
    // each column function must test those it uses.
    TMarketData* md = nullptr;
    const STKINFO* info = nullptr;
    const STKQUOTE* q = nullptr;
    const STKCLASS* cls = nullptr;
    const STKFINANCE* fin = nullptr;
    const STKPREVQUOTE* prev = nullptr;
    const STKBONDINFO* bond = nullptr; // null: no bond info
    const STKBONDVALUE* value = nullptr;
    // Divides a decoded price into the shown one: 12345 with a divisor of 100 is 123.45.
    double D = 0;
};

// Returns false without a security record, a quote or a loaded market. Finance, previous trades
// and bond values are optional arrays of the market that share the security's index.
bool Load(STKPTR s, StockRecords* r) {
    r->info = s.GetInfo();
    r->q = s.GetQuote();
    if (!r->info || !r->q || s.market >= GetMarketCount() || !MarketTable.markets[s.market]) return false;
    r->md = MarketTable.markets[s.market].get();
    r->cls = r->md->GetClass(r->info);
    if (r->md->finance) r->fin = &r->md->finance[s.index];
    if (r->md->prevQuotes) r->prev = &r->md->prevQuotes[s.index];
    r->bond = BondInfoOf(s);
    if (r->md->bondValue) r->value = &r->md->bondValue[s.index];
    r->D = r->info->divisor;
    return true;
}

int ClassCodeOf(const StockRecords& r) {
    // No class gives -1, so the comparisons with 102 simply fail.
    return r.cls ? r.cls->classCode : -1;
}

// The bond yield of a price, as COL_RATE computes it.
double YieldOf(const StockRecords& r, double price) {
    // The bond record is dereferenced unchecked, so callers must make sure that r.bond is set.
    // Class 102, the treasury-futures contracts, has its own yield formula.
    if (ClassCodeOf(r) == 102) return CalcNotionalBondYield(*r.bond, price);
    return CalcBondYieldToday(*r.bond, price);
}

// Price P of COL_RATE: the last price, or the reference price before the first trade.
double RatePrice(const StockRecords& r) {
    uint32_t p = r.q->last ? r.q->last : GetRefPrice(r.info);
    return VZ(p) / r.D;
}

bool OptionFigure(STKPTR s, int column, double* v) {
    auto& f = GetOptionQueries().figure;
    // A hook that is not set, one that declines and one that answers NaN all mean the column has
    // no value.
    if (!f || !f(s, column, v)) return false;
    return !std::isnan(*v);
}

// Price of a stored field: no value when the raw field is 0.
bool PriceField(uint32_t field, double D, double* v) {
    if (field == 0) return false;
    *v = VZ(field) / D;
    return true;
}

// Looks the code up in the CFFEX market; null when that market is not loaded or the code is
// missing.
const STKINFO* FuturesContract(const char* code) {
    TMarketData* md = FindMarketData(MARKET_CFFEX);
    if (!md || !code || !*code) return nullptr;
    return md->FindStock(code);
}

// The treasury-futures contract of the month's column: the contract configured for that month.
bool IsMonthContract(const StockRecords& r, int month) {
    // The comparison ignores case. A contract of class 102 that is not the one configured for the
    // month fails, so it stays blank in that month's columns.
    const char* code = GetTFContractCode(month);
    return ClassCodeOf(r) == 102 && code && *code && strcasecmp(r.info->code, code) == 0;
}

// Declared ahead because CheapestToDeliver calls it before its definition further down.
bool Basis(const STKINFO& bond, const STKQUOTE& q, const STKBONDINFO& info, const char* futuresCode,
           uint32_t factor, double* basis, int* days);

// The bonds of a market with bond information and a conversion factor for the month.
std::vector<STKPTR> BondsWithFactor(const TMarketData& md, int month) {
    std::vector<STKPTR> out;
    // Both arrays are needed: the factor comes from one and the bond record from the other.
    if (!md.bondValue || !md.bondInfo) return out;
    for (int i = 0; i < md.count; ++i) {
        const STKINFO& bond = md.stkInfo[i];
        const STKCLASS* cls = md.GetClass(&bond);
        // The month indexes the factor array directly, so the caller must have checked that it is
        // 0 to 3. Futures contracts are left out even if they carry a factor.
        if (!cls || cls->classCode == 102 || md.bondValue[i].factor[month] <= 0) continue;
        if (BondInfoOf(STKPTR(&bond))) out.push_back(STKPTR(&bond));
    }
    return out;
}

// The figure of a treasury-futures contract in its month's column: the net basis (or its yield) of its
// cheapest bond to deliver, of its deliverable bonds (DeliverableBonds) the one whose net basis is the
// lowest. False when none has the prices for a basis.
bool CheapestToDeliver(STKPTR contract, const StockRecords& r, int month, bool yield, double* v) {
    // A net basis can be negative, so best cannot signal "none yet" by its value; found does that.
    bool found = false;
    double best = 0;
    int bestDays = 0;
    for (const STKPTR& s : DeliverableBonds(contract, month)) {
        const STKINFO* bond = s.GetInfo();
        const STKQUOTE* q = s.GetQuote();
        const STKBONDINFO* info = BondInfoOf(s);
        // The market and its bondValue need no test here, because BondsWithFactor returns only
        // bonds from markets that have them.
        const TMarketData& md = *MarketTable.markets[s.market];
        double b = 0;
        int n = 0;
        if (!bond || !q || !info ||
            !Basis(*bond, *q, *info, r.info->code, static_cast<uint32_t>(md.bondValue[s.index].factor[month]), &b,
                   &n))
            continue;
        // On a tie the first bond found is kept. The day count is saved with the basis because the
        // yield must use the same bond's pair.
        if (!found || b < best) {
            best = b;
            bestDays = n;
            found = true;
        }
    }
    // The yield divides by the days, which are 0 or less once the expiry has passed. A best basis
    // of -0.5 over 50 days gives 0.5 / 50 * 365 = 3.65. A figure of exactly 0 counts as no value.
    if (!found || (yield && bestDays <= 0)) return false;
    *v = yield ? (0 - best) / bestDays * 365.0 : best;
    return *v != 0.0;
}

} // namespace

const char* QuoteColumnTitle(int id) {
    // An unknown id gives an empty text, not null, so the result can be used as a string directly.
    if (id < 0 || id >= kQuoteColumnCount) return "";
    return Titles().titles[id];
}

OptionQueries& GetOptionQueries() {
    // One shared set of hooks, handed out by reference so that they can be set from elsewhere. The
    // column functions test each hook before calling it.
    static OptionQueries q;
    return q;
}

std::function<PACKTIME()>& QuoteListToday() {
    // Handing out a reference lets the source of today's date be replaced; BasisDayCount asks it
    // on each call.
    static std::function<PACKTIME()> today = LocalToday;
    return today;
}

// Returns null unless the market is loaded, has bond records and the index lies within them. A
// record whose code is blank counts as absent, since the array has a slot for securities that are
// not bonds too.
const STKBONDINFO* BondInfoOf(STKPTR s) {
    if (s.market >= GetMarketCount() || !MarketTable.markets[s.market]) return nullptr;
    TMarketData& md = *MarketTable.markets[s.market];
    if (!md.bondInfo || s.index >= md.count) return nullptr;
    const STKBONDINFO& b = md.bondInfo[s.index];
    return b.rec.code[0] ? &b : nullptr;
}

// The default text "1" makes a missing entry a rate of 1.0, while an entry that does not start
// with a number reads as 0.
double GetTaxRate(const char* key) {
    char buf[128];
    plat::IniReadString("TAXRATE", key && *key ? key : "", "1", buf, sizeof(buf),
                        "..\\cfg\\CustomColumn.ini");
    return std::strtod(buf, nullptr);
}

std::string QuoteTimeText(int marketIndex, TICKTIME time) {
    // The exchange's time is converted to the reference time before it is split into hours,
    // minutes and seconds.
    uint32_t t = ReferMgr().ExchangeToReferHms(marketIndex, time);
    char text[16];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d", TickHour(t), TickMinute(t), TickSecond(t));
    return text;
}

bool BasisDayCount(const STKINFO& futures, int* days) {
    STKPTR f(&futures);
    const STKTRADECODE* tc = f.GetTradeCode();
    // The trade code is preferred; the security's own code stands in when there is none.
    const char* code = tc && tc->code[0] ? tc->code : futures.code;
    PACKTIME expiry = CalcContractExpiry(MARKET_CFFEX, code, false);
    if (!IsValidPackedDate(expiry)) return false;
    PACKTIME today = QuoteListToday()();
    int ahead = DaysBetweenPacked(today, expiry);
    // Today is counted in, so a contract that expires today has 1 day and one that expires in 30
    // days has 31.
    if (ahead >= 0) {
        *days = ahead + 1;
        return true;
    }
    // Past the expiry the days are measured the other way round and the count runs on downwards: 0
    // one day after, -1 two days after. The annual yields need a positive count and so stop there.
    int behind = DaysBetweenPacked(expiry, today);
    if (behind < 0) return false;
    *days = 1 - behind;
    return true;
}

namespace {

// The basis and its day count; false when either cannot be had.
bool Basis(const STKINFO& bond, const STKQUOTE& q, const STKBONDINFO& info, const char* futuresCode,
           uint32_t factor, double* basis, int* days) {
    // Both divisors and the factor are tested before use; a factor of 0 is how callers pass on
    // that the bond has none.
    if (factor == 0 || bond.divisor == 0) return false;
    const STKINFO* fut = FuturesContract(futuresCode);
    if (!fut || fut->divisor == 0) return false;
    const STKQUOTE* fq = STKPTR(fut).GetQuote();
    if (!fq) return false;
    uint32_t futRef = GetRefPrice(fut), bondRef = GetRefPrice(&bond);
    // Each side needs a last price or, before its first trade, a reference price; with neither
    // there is no basis.
    if ((fq->last == 0 && futRef == 0) || (q.last == 0 && bondRef == 0)) return false;
    double bondPrice = VZ(q.last ? q.last : bondRef) / static_cast<double>(bond.divisor);
    double futPrice = VZ(fq->last ? fq->last : futRef) / static_cast<double>(fut->divisor);
    // The factor is stored in millionths. With a bond at 101.5, the future at 100, a factor of
    // 1020000, 91 days and a coupon of 3, the basis is 101.5 - 102 - 91 * 3 / 365, about -1.248.
    if (!BasisDayCount(*fut, days)) return false;
    *basis = bondPrice - futPrice * (factor * 1e-6) - *days * static_cast<double>(info.rec.coupon) / 365.0;
    return true;
}

} // namespace

std::vector<STKPTR> DeliverableBonds(STKPTR contract, int month) {
    StockRecords r;
    // The range check must come first, because the month goes on to index the factor array.
    if (month < 0 || month > 3 || !Load(contract, &r) || !IsMonthContract(r, month)) return {};
    // The contract's own market is searched first, then the others in order until one yields
    // bonds. Lists of different markets are not joined, so a bond listed in two of them is not
    // compared with itself.
    std::vector<STKPTR> out = BondsWithFactor(*r.md, month);
    for (int m = 0; out.empty() && m < GetMarketCount(); ++m)
        if (MarketTable.markets[m]) out = BondsWithFactor(*MarketTable.markets[m], month);
    return out;
}

bool TreasuryBasisApplies(STKPTR stock, int column) {
    StockRecords r;
    if (!IsTreasuryBasisColumn(column) || !Load(stock, &r)) return false;
    // The four basis columns are followed by the four yield columns in the same month order, so
    // the remainder by 4 is the month: the June yield has offset 5 and gives 1. A bond passes on
    // having a bond record alone, even if its figure turns out blank.
    if (ClassCodeOf(r) == 102) return IsMonthContract(r, (column - COL_TF03_BASIS) % 4);
    return r.bond != nullptr;
}

double CalcBondFuturesBasis(const STKINFO& bond, const STKQUOTE& quote, const STKBONDINFO& info,
                            const char* futuresCode, uint32_t factor) {
    double b = 0;
    int n = 0;
    // 0 stands for "no basis", which TreasuryBasis relies on to leave the cell blank.
    return Basis(bond, quote, info, futuresCode, factor, &b, &n) ? b : 0.0;
}

double CalcBondFuturesAnnualYield(const STKINFO& bond, const STKQUOTE& quote, const STKBONDINFO& info,
                                  const char* futuresCode, uint32_t factor) {
    double b = 0;
    int n = 0;
    // Past the expiry the count is 0 or less and there is no yield; 0 says so.
    if (!Basis(bond, quote, info, futuresCode, factor, &b, &n) || n <= 0) return 0.0;
    // The sign is turned: a basis of 0.73 over 73 days is a yield of -3.65.
    return (0 - b) / n * 365.0;
}

namespace {

// What a column's value is worked out from: the security, its records and its reference price.
struct ColumnInput {
    // The references point into GetQuoteColumnValue's own locals, so an input must not be kept
    // beyond the call.
    STKPTR stock;
    const StockRecords& r;
    const STKQUOTE& q;
    double D;     // the price divisor
    int type;     // the market's type
    int32_t ref;  // the reference price as stored
    int32_t vref; // and as a value
};

// One column's value, or false when the column has none for the security.
using ColumnValueFn = bool (*)(const ColumnInput& in, int c, double* v);

bool StoredPrice(const ColumnInput& in, int c, double* v) {
    const STKQUOTE& q = in.q;
    // Any id not named falls through to the previous close, so a further price column needs its
    // own branch here as well as a row in the table.
    const uint32_t field = c == COL_PRE_SETTLE   ? q.prevSettle
                           : c == COL_OPEN       ? q.open
                           : c == COL_HIGH       ? q.high
                           : c == COL_LOW        ? q.low
                           : c == COL_LAST       ? q.last
                           : c == COL_SETTLE     ? q.settle
                           : c == COL_LIMIT_UP   ? q.limitUp
                           : c == COL_LIMIT_DOWN ? q.limitDown
                                                 : q.prevClose;
    return PriceField(field, in.D, v);
}

// The figures the quote carries as they are.
bool QuoteFigure(const ColumnInput& in, int c, double* v) {
    const STKQUOTE& q = in.q;
    // Unlike a stored price, a 0 here is a real value and is shown. An id without a case has no
    // value.
    switch (c) {
    case COL_VOLUME:
        *v = q.volume;
        return true;
    case COL_AMOUNT:
        *v = q.amount;
        return true;
    case COL_SPEED:
        *v = q.riseSpeed;
        return true;
    case COL_LAST_VOL:
        *v = q.lastVolume;
        return true;
    case COL_OPEN_INT:
        *v = q.openInterest;
        return true;
    case COL_PRE_OPEN_INT:
        *v = q.prevOpenInterest;
        return true;
    default:
        return false;
    }
}

// GetQuoteColumnValue has already turned away a security without a last price. With last 1050,
// reference 1000 and divisor 100 the change is 0.5.
bool Change(const ColumnInput& in, int, double* v) {
    *v = (VZ(in.q.last) - static_cast<double>(in.vref)) / in.D;
    return true;
}

// The price divisor cancels out: 1050 against 1000 is 5 percent. A reference of 0 does not get
// here, as GetQuoteColumnValue stops it.
bool ChangePercent(const ColumnInput& in, int, double* v) {
    *v = (VZ(in.q.last) - static_cast<double>(in.vref)) * 100.0 / in.vref;
    return true;
}

bool Amplitude(const ColumnInput& in, int, double* v) {
    const STKQUOTE& q = in.q;
    // Before the first trade high and low are 0 and there is no range to show. A high of 1060 and
    // a low of 1000 on a reference of 1000 give 6 percent.
    if (q.high == 0 || q.low == 0 || in.ref == 0) return false;
    *v = (static_cast<double>(VZ(q.high)) - VZ(q.low)) * 100.0 / in.vref;
    return true;
}

bool VolumeRatio(const ColumnInput& in, int, double* v) {
    const STKQUOTE& q = in.q;
    if (IsFuturesLikeType(in.type)) return false;
    // Without an average to compare with, the ratio is the neutral 1.
    if (q.avgVolume <= 0) {
        *v = 1.0;
        return true;
    }
    // Scales the volume so far up to a full session and compares it with the average. With 240
    // minutes, an index of 59, a volume of 500000 and an average of 1000000 this is 240 * 0.5 / 60
    // = 2. The + 1 avoids a division by zero in the first minute.
    double total = in.r.cls ? in.r.cls->totalMinutes : 0, minute = in.r.cls ? in.r.cls->currentIndex : 0;
    *v = total * q.volume / q.avgVolume / (minute + 1);
    return true;
}

// The change on the close against the market's first security (its index).
bool Strength(const ColumnInput& in, int, double* v) {
    // Works for Shanghai and Shenzhen only. Both changes are measured on the previous close, not
    // on the reference price: 3 percent against 1 percent for the index gives 2.
    const TMarketData& md = *in.r.md;
    if (md.marketCode != MARKET_SH && md.marketCode != MARKET_SZ) return false;
    double own = 0, first = 0;
    if (md.count == 0 || !ChangePercentOnClose(in.q, &own) || !ChangePercentOnClose(md.quotes[0], &first))
        return false;
    *v = own - first;
    return true;
}

bool OrderRatio(const ColumnInput& in, int, double* v) {
    // Sums five price levels on each side. For an index both sums stay 0, so it ends without a
    // value. Bids of 300 against asks of 100 give 50, and orders on the bid side alone give 100.
    double bid = 0, ask = 0;
    if (!in.r.cls || !in.r.md->IsIndexClass(in.r.info->classIndex))
        for (int i = 0; i < 5; ++i) {
            bid += in.q.bid[i].volume;
            ask += in.q.ask[i].volume;
        }
    if (bid + ask <= 0) return false;
    *v = (bid - ask) * 100.0 / (bid + ask);
    return true;
}

bool Turnover(const ColumnInput& in, int, double* v) {
    const STKFINANCE* fin = in.r.fin;
    // floatShares is held in units of 10000, so the percentage volume * 100 / (floatShares *
    // 10000) shortens to the formula below: 500000 traded of 1000 units is 5 percent.
    if (!fin || fin->floatShares == 0) return false;
    *v = in.q.volume / (static_cast<double>(fin->floatShares) * 100.0);
    return true;
}

// The price against the finance records: earnings and book multiples, market capitalisations.
bool Valuation(const ColumnInput& in, int c, double* v) {
    const STKQUOTE& q = in.q;
    const STKFINANCE* fin = in.r.fin;
    // Before the first trade the previous close stands in for the last price; with neither there
    // is nothing to value.
    if (!fin || (q.last == 0 && q.prevClose == 0)) return false;
    double p = VZ(q.last ? q.last : q.prevClose) / in.D;
    // Earnings or book values of 0 or less give no multiple. The two capitalisations scale the
    // share count by 10000: a price of 10 and 5000 units make 500000000.
    if (c == COL_PE) {
        if (fin->estEarningsPerShare <= 0) return false;
        *v = p / fin->estEarningsPerShare;
    } else if (c == COL_PRICE_BOOK) {
        if (fin->netAssetsPerShare <= 0) return false;
        *v = p / fin->netAssetsPerShare;
    } else {
        *v = p * (c == COL_FLOAT_CAP ? fin->floatShares : fin->totalShares) * 10000.0;
    }
    return true;
}

// An index of a market with finance records has no book.
bool IsIndexWithFinance(const ColumnInput& in) {
    return in.r.md->HasFinance() && in.r.md->IsIndexClass(in.r.info->classIndex);
}

bool BestPrice(const ColumnInput& in, int c, double* v) {
    if (IsIndexWithFinance(in)) return false;
    return PriceField(c == COL_BID ? in.q.bid[0].price : in.q.ask[0].price, in.D, v);
}

bool BestVolume(const ColumnInput& in, int c, double* v) {
    // Apart from an index, a volume of 0 is shown as such, whereas BestPrice leaves a price of 0
    // blank.
    if (IsIndexWithFinance(in)) return false;
    *v = c == COL_BID_VOL ? in.q.bid[0].volume : in.q.ask[0].volume;
    return true;
}

bool OpenInterestChange(const ColumnInput& in, int, double* v) {
    // Both counts are turned into doubles before the subtraction, so a fall from 1500 to 1200
    // comes out as -300.
    if (!IsFuturesLikeType(in.type)) return false;
    *v = static_cast<double>(in.q.openInterest) - static_cast<double>(in.q.prevOpenInterest);
    return true;
}

bool QuoteTime(const ColumnInput& in, int, double* v) {
    // The flag bit must be cleared first, or it would be read as part of the time. The bytes of
    // the time are then copied into the double's storage, not converted, so a reader must copy
    // them back out and not use the value as a number.
    const TICKTIME time = in.q.time & ~kQuoteTimeRaised;
    std::memcpy(v, &time, sizeof(time));
    return true;
}

bool PreviousTrade(const ColumnInput& in, int c, double* v) {
    if (!in.r.prev) return false;
    // The five columns have consecutive ids, so the offset from the first one is the index into
    // last.
    return PriceField(static_cast<uint32_t>(in.r.prev->last[c - COL_PREV_TRADE1]), in.D, v);
}

bool PerShareFigure(const ColumnInput& in, int c, double* v) {
    const STKFINANCE* fin = in.r.fin;
    if (!fin) return false;
    *v = c == COL_NET_ASSETS ? fin->netAssetsPerShare
         : c == COL_EPS      ? fin->earningsPerShare
                             : fin->estEarningsPerShare;
    return true;
}

bool FinanceTotal(const ColumnInput& in, int c, double* v) {
    const STKFINANCE* fin = in.r.fin;
    if (!fin) return false;
    // The order must match the column ids that follow COL_NET_PROFIT, because the offset picks the
    // entry: offset 2 is the float shares. The records hold units of 10000.
    const float f[5] = {fin->netProfit, fin->totalShares, fin->floatShares, fin->totalAssets,
                        fin->totalLiabilities};
    *v = f[c - COL_NET_PROFIT] * 10000.0;
    return true;
}

bool IndexWeight(const ColumnInput& in, int, double* v) {
    // The weight is stored as a fraction, so 0.025 is shown as 2.5; 0 or less means the security
    // has none.
    if (!in.r.fin || in.r.fin->indexWeight <= 0) return false;
    *v = in.r.fin->indexWeight * 100.0;
    return true;
}

// The points the security adds to the status bar's index.
bool IndexContribution(const ColumnInput& in, int, double* v) {
    const STKQUOTE& q = in.q;
    const STKFINANCE* fin = in.r.fin;
    if (!fin || q.last == 0 || q.prevClose == 0 || fin->indexWeight == 0 || in.vref == 0) return false;
    // The cast gives null when there is no such data centre or it is of another type, and the
    // column then stays blank.
    auto* sb = dynamic_cast<SBStockDataCenter*>(DataCenter::Instance()->Get(DC_STATUS_BAR));
    const STKINFO* index = sb ? sb->GetStkInfo(3) : nullptr;
    if (!index || index->divisor == 0 || VZ(q.prevClose) == 0) return false;
    *v = in.vref * (static_cast<double>(VZ(q.last)) - VZ(q.prevClose)) / VZ(q.prevClose) * fin->indexWeight /
         index->divisor;
    return true;
}

bool AveragePrice(const ColumnInput& in, int, double* v) {
    *v = VZ(in.q.average) / in.D;
    return true;
}

// The bond yield (COL_RATE) and its change against the reference price in basis points (COL_BP).
bool BondYield(const ColumnInput& in, int c, double* v) {
    const StockRecords& r = in.r;
    if (!r.md->bondInfo) return false;
    bool notional = ClassCodeOf(r) == 102;
    // A contract of class 102 passes without a price, but both kinds need the bond record, which
    // YieldOf dereferences.
    if (!notional && (!r.bond || (in.q.last == 0 && in.ref == 0))) return false;
    if (!r.bond) return false;
    // Yields are fractions here. One of 0.0312 against 0.0310 at the reference price is shown as
    // 3.12 percent and 2 basis points. Before the first trade RatePrice is the reference price
    // itself.
    double y = YieldOf(r, RatePrice(r));
    *v = c == COL_RATE ? y * 100.0 : (y - YieldOf(r, in.vref / in.D)) * 10000.0;
    return true;
}

bool AccruedInterest(const ColumnInput& in, int, double* v) {
    if (!in.r.bond) return false;
    *v = in.r.bond->accrued;
    return true;
}

bool FullPrice(const ColumnInput& in, int, double* v) {
    // The price part comes from RatePrice, so a reference price is enough: 101.2 with 0.8 accrued
    // gives 102.
    if (!in.r.bond || (in.q.last == 0 && in.ref == 0)) return false;
    *v = RatePrice(in.r) + in.r.bond->accrued;
    return true;
}

// The net basis and its yield: a treasury-futures contract shows those of its cheapest bond.
bool TreasuryBasis(const ColumnInput& in, int c, double* v) {
    const StockRecords& r = in.r;
    // The offset by 4 works as in TreasuryBasisApplies; ids from COL_TF03_YIELD on ask for the
    // yield.
    const int month = (c - COL_TF03_BASIS) % 4;
    if (ClassCodeOf(r) == 102)
        return IsMonthContract(r, month) && CheapestToDeliver(in.stock, r, month, c >= COL_TF03_YIELD, v);
    if (!r.bond) return false;
    // Missing bond values become a factor of 0, which makes Basis fail, so the result is 0 and the
    // cell stays blank.
    uint32_t factor = r.value ? static_cast<uint32_t>(r.value->factor[month]) : 0;
    const char* code = GetTFContractCode(month);
    *v = c < COL_TF03_YIELD ? CalcBondFuturesBasis(*r.info, in.q, *r.bond, code, factor)
                            : CalcBondFuturesAnnualYield(*r.info, in.q, *r.bond, code, factor);
    return *v != 0.0;
}

bool OptionColumn(const ColumnInput& in, int c, double* v) {
    return OptionFigure(in.stock, c, v);
}

bool StrikePrice(const ColumnInput& in, int, double* v) {
    // The hook gives the strike as stored, to be divided like other prices. A hook that is not set
    // and a strike of 0 both leave the cell blank.
    auto& strike = GetOptionQueries().strikePrice;
    *v = strike ? strike(in.stock) / in.D : 0.0;
    return *v != 0.0;
}

// The columns with a value of their own; any other has none.
constexpr ColumnStep<ColumnValueFn> kColumnValues[] = {
    {COL_PRE_SETTLE, StoredPrice},
    {COL_OPEN, StoredPrice},
    {COL_HIGH, StoredPrice},
    {COL_LOW, StoredPrice},
    {COL_LAST, StoredPrice},
    {COL_SETTLE, StoredPrice},
    {COL_LIMIT_UP, StoredPrice},
    {COL_LIMIT_DOWN, StoredPrice},
    {COL_PRE_CLOSE, StoredPrice},
    {COL_VOLUME, QuoteFigure},
    {COL_AMOUNT, QuoteFigure},
    {COL_SPEED, QuoteFigure},
    {COL_LAST_VOL, QuoteFigure},
    {COL_OPEN_INT, QuoteFigure},
    {COL_PRE_OPEN_INT, QuoteFigure},
    {COL_CHANGE, Change},
    {COL_CHANGE_PCT, ChangePercent},
    {COL_AMPLITUDE, Amplitude},
    {COL_VOLUME_RATIO, VolumeRatio},
    {COL_STRENGTH, Strength},
    {COL_ORDER_RATIO, OrderRatio},
    {COL_TURNOVER, Turnover},
    {COL_PE, Valuation},
    {COL_FLOAT_CAP, Valuation},
    {COL_TOTAL_CAP, Valuation},
    {COL_PRICE_BOOK, Valuation},
    {COL_BID, BestPrice},
    {COL_ASK, BestPrice},
    {COL_BID_VOL, BestVolume},
    {COL_ASK_VOL, BestVolume},
    {COL_OI_CHANGE, OpenInterestChange},
    {COL_TIME, QuoteTime},
    {COL_PREV_TRADE1, PreviousTrade},
    {COL_PREV_TRADE2, PreviousTrade},
    {COL_PREV_TRADE3, PreviousTrade},
    {COL_PREV_TRADE4, PreviousTrade},
    {COL_PREV_TRADE5, PreviousTrade},
    {COL_NET_ASSETS, PerShareFigure},
    {COL_EPS, PerShareFigure},
    {COL_EST_EPS, PerShareFigure},
    {COL_NET_PROFIT, FinanceTotal},
    {COL_TOTAL_SHARES, FinanceTotal},
    {COL_FLOAT_SHARES, FinanceTotal},
    {COL_TOTAL_ASSETS, FinanceTotal},
    {COL_TOTAL_LIAB, FinanceTotal},
    {COL_WEIGHT, IndexWeight},
    {COL_CONTRIB, IndexContribution},
    {COL_AVG_PRICE, AveragePrice},
    {COL_RATE, BondYield},
    {COL_BP, BondYield},
    {COL_INTEREST, AccruedInterest},
    {COL_FULL_PRICE, FullPrice},
    {COL_TF03_BASIS, TreasuryBasis},
    {COL_TF06_BASIS, TreasuryBasis},
    {COL_TF09_BASIS, TreasuryBasis},
    {COL_TF12_BASIS, TreasuryBasis},
    {COL_TF03_YIELD, TreasuryBasis},
    {COL_TF06_YIELD, TreasuryBasis},
    {COL_TF09_YIELD, TreasuryBasis},
    {COL_TF12_YIELD, TreasuryBasis},
    {COL_INTRINSIC, OptionColumn},
    {COL_TIME_VALUE, OptionColumn},
    {COL_LEVERAGE, OptionColumn},
    {COL_PREMIUM, OptionColumn},
    {COL_HIST_VOL, OptionColumn},
    {COL_IMPL_VOL, OptionColumn},
    {COL_MONEYNESS, OptionColumn},
    {COL_REAL_LEVERAGE, OptionColumn},
    {COL_STRIKE, StrikePrice},
};

// Built from the list above and indexed by column id, so finding a column's function takes one
// step and no search.
constexpr auto kColumnValueOf = ColumnStepTable(kColumnValues);

} // namespace

// Gathers the records once, makes the checks that several column functions rely on, then calls the
// column's function. When it returns false, v may or may not have been written and must be
// ignored.
bool GetQuoteColumnValue(STKPTR stock, int c, double* v) {
    StockRecords r;
    if (c < 0 || c >= kQuoteColumnCount || !Load(stock, &r)) return false;
    const STKQUOTE& q = *r.q;
    const double D = r.D;
    // The stored and the decoded reference price are both kept: the column functions test the
    // first for presence and calculate with the second.
    const int32_t ref = static_cast<int32_t>(GetRefPrice(r.info));
    const int32_t vref = VZ(static_cast<uint32_t>(ref));

    // Before the first trade a last price of 0 would show as a fall of 100 percent.
    if (VZ(q.last) == 0 && (c == COL_CHANGE || c == COL_CHANGE_PCT)) return false;
    // Change in percent and amplitude divide by the reference price; strength is refused along
    // with them.
    if ((c == COL_CHANGE_PCT || c == COL_AMPLITUDE || c == COL_STRENGTH) && vref == 0) {
        *v = 0.0;
        return false;
    }
    // A zero divisor would turn every price into infinity: such a security shows no prices.
    if (D == 0 && c != COL_VOLUME && c != COL_AMOUNT && c != COL_LAST_VOL && c != COL_TIME &&
        c != COL_OPEN_INT && c != COL_PRE_OPEN_INT && c != COL_OI_CHANGE && c != COL_SPEED)
        return false;
    // A column missing from the list has a null entry, which must be tested before the call.
    const ColumnValueFn value = kColumnValueOf[c];
    return value && value(ColumnInput{stock, r, q, D, r.md->info.marketType, ref, vref}, c, v);
}
