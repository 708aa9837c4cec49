// Quote columns: titles, values per security, treasury-futures basis and yield, tax rates.
#include "quotelist/QuoteColumns.h"

#include "marketdata/BondCalc.h"
#include "marketdata/BondData.h"
#include "marketdata/DataCenter.h"
#include "marketdata/ReferMgr.h"
#include "marketdata/StockLookup.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <strings.h>

namespace {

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
    char titles[kQuoteColumnCount][16] = {};
    TitleTable() {
        for (int i = 0; i < kQuoteColumnCount; ++i)
            plat::GbkCopy(titles[i], sizeof(titles[i]), plat::Utf8ToGbk(kTitlesUtf8[i]));
    }
};

const TitleTable& Titles() {
    static const TitleTable t;
    return t;
}

bool IsFuturesLikeType(int type) {
    return type == MARKET_TYPE_FUTURES || type == MARKET_TYPE_FOREIGN_FUTURES || type == MARKET_TYPE_SPOT;
}

// (VZ(last) - VZ(previous close)) x 100 / VZ(previous close), false when either is 0.
bool ChangePercentOnClose(const STKQUOTE& q, double* out) {
    if (q.last == 0 || q.prevClose == 0 || VZ(q.prevClose) == 0) return false;
    *out = (static_cast<double>(VZ(q.last)) - VZ(q.prevClose)) * 100.0 / VZ(q.prevClose);
    return true;
}

PACKTIME LocalToday() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return MakePackedTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Everything a column value reads of one security.
struct StockRecords {
    TMarketData* md = nullptr;
    const STKINFO* info = nullptr;
    const STKQUOTE* q = nullptr;
    const STKCLASS* cls = nullptr;
    const STKFINANCE* fin = nullptr;
    const STKPREVQUOTE* prev = nullptr;
    const STKBONDINFO* bond = nullptr; // null: no bond info
    const STKBONDVALUE* value = nullptr;
    double D = 0;
};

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
    return r.cls ? r.cls->classCode : -1;
}

// The bond yield of a price, as COL_RATE computes it.
double YieldOf(const StockRecords& r, double price) {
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
    if (!f || !f(s, column, v)) return false;
    return !std::isnan(*v);
}

// Price of a stored field: no value when the raw field is 0.
bool PriceField(uint32_t field, double D, double* v) {
    if (field == 0) return false;
    *v = VZ(field) / D;
    return true;
}

const STKINFO* FuturesContract(const char* code) {
    TMarketData* md = FindMarketData(MARKET_CFFEX);
    if (!md || !code || !*code) return nullptr;
    return md->FindStock(code);
}

// The treasury-futures contract of the month's column: the contract configured for that month.
bool IsMonthContract(const StockRecords& r, int month) {
    const char* code = GetTFContractCode(month);
    return ClassCodeOf(r) == 102 && code && *code && strcasecmp(r.info->code, code) == 0;
}

bool Basis(const STKINFO& bond, const STKQUOTE& q, const STKBONDINFO& info, const char* futuresCode,
           uint32_t factor, double* basis, int* days);

// The bonds of a market with bond information and a conversion factor for the month.
std::vector<STKPTR> BondsWithFactor(const TMarketData& md, int month) {
    std::vector<STKPTR> out;
    if (!md.bondValue || !md.bondInfo) return out;
    for (int i = 0; i < md.count; ++i) {
        const STKINFO& bond = md.stkInfo[i];
        const STKCLASS* cls = md.GetClass(&bond);
        if (!cls || cls->classCode == 102 || md.bondValue[i].factor[month] <= 0) continue;
        if (BondInfoOf(STKPTR(&bond))) out.push_back(STKPTR(&bond));
    }
    return out;
}

// The figure of a treasury-futures contract in its month's column: the net basis (or its yield) of its
// cheapest bond to deliver, of its deliverable bonds (DeliverableBonds) the one whose net basis is the
// lowest. False when none has the prices for a basis.
bool CheapestToDeliver(STKPTR contract, const StockRecords& r, int month, bool yield, double* v) {
    bool found = false;
    double best = 0;
    int bestDays = 0;
    for (const STKPTR& s : DeliverableBonds(contract, month)) {
        const STKINFO* bond = s.GetInfo();
        const STKQUOTE* q = s.GetQuote();
        const STKBONDINFO* info = BondInfoOf(s);
        const TMarketData& md = *MarketTable.markets[s.market];
        double b = 0;
        int n = 0;
        if (!bond || !q || !info ||
            !Basis(*bond, *q, *info, r.info->code, static_cast<uint32_t>(md.bondValue[s.index].factor[month]), &b,
                   &n))
            continue;
        if (!found || b < best) {
            best = b;
            bestDays = n;
            found = true;
        }
    }
    if (!found || (yield && bestDays <= 0)) return false;
    *v = yield ? (0 - best) / bestDays * 365.0 : best;
    return *v != 0.0;
}

} // namespace

const char* QuoteColumnTitle(int id) {
    if (id < 0 || id >= kQuoteColumnCount) return "";
    return Titles().titles[id];
}

OptionQueries& GetOptionQueries() {
    static OptionQueries q;
    return q;
}

std::function<PACKTIME()>& QuoteListToday() {
    static std::function<PACKTIME()> today = LocalToday;
    return today;
}

const STKBONDINFO* BondInfoOf(STKPTR s) {
    if (s.market >= GetMarketCount() || !MarketTable.markets[s.market]) return nullptr;
    TMarketData& md = *MarketTable.markets[s.market];
    if (!md.bondInfo || s.index >= md.count) return nullptr;
    const STKBONDINFO& b = md.bondInfo[s.index];
    return b.rec.code[0] ? &b : nullptr;
}

double GetTaxRate(const char* key) {
    char buf[128];
    plat::IniReadString("TAXRATE", key && *key ? key : "", "1", buf, sizeof(buf),
                        "..\\cfg\\CustomColumn.ini");
    return std::strtod(buf, nullptr);
}

std::string QuoteTimeText(int marketIndex, TICKTIME time) {
    uint32_t t = ReferMgr().ExchangeToReferHms(marketIndex, time);
    char text[16];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d", TickHour(t), TickMinute(t), TickSecond(t));
    return text;
}

bool BasisDayCount(const STKINFO& futures, int* days) {
    STKPTR f(&futures);
    const STKTRADECODE* tc = f.GetTradeCode();
    const char* code = tc && tc->code[0] ? tc->code : futures.code;
    PACKTIME expiry = CalcContractExpiry(MARKET_CFFEX, code, false);
    if (!IsValidPackedDate(expiry)) return false;
    PACKTIME today = QuoteListToday()();
    int ahead = DaysBetweenPacked(today, expiry);
    if (ahead >= 0) {
        *days = ahead + 1;
        return true;
    }
    int behind = DaysBetweenPacked(expiry, today);
    if (behind < 0) return false;
    *days = 1 - behind;
    return true;
}

namespace {

// The basis and its day count; false when either cannot be had.
bool Basis(const STKINFO& bond, const STKQUOTE& q, const STKBONDINFO& info, const char* futuresCode,
           uint32_t factor, double* basis, int* days) {
    if (factor == 0 || bond.divisor == 0) return false;
    const STKINFO* fut = FuturesContract(futuresCode);
    if (!fut || fut->divisor == 0) return false;
    const STKQUOTE* fq = STKPTR(fut).GetQuote();
    if (!fq) return false;
    uint32_t futRef = GetRefPrice(fut), bondRef = GetRefPrice(&bond);
    if ((fq->last == 0 && futRef == 0) || (q.last == 0 && bondRef == 0)) return false;
    double bondPrice = VZ(q.last ? q.last : bondRef) / static_cast<double>(bond.divisor);
    double futPrice = VZ(fq->last ? fq->last : futRef) / static_cast<double>(fut->divisor);
    if (!BasisDayCount(*fut, days)) return false;
    *basis = bondPrice - futPrice * (factor * 1e-6) - *days * static_cast<double>(info.rec.coupon) / 365.0;
    return true;
}

} // namespace

std::vector<STKPTR> DeliverableBonds(STKPTR contract, int month) {
    StockRecords r;
    if (month < 0 || month > 3 || !Load(contract, &r) || !IsMonthContract(r, month)) return {};
    std::vector<STKPTR> out = BondsWithFactor(*r.md, month);
    for (int m = 0; out.empty() && m < GetMarketCount(); ++m)
        if (MarketTable.markets[m]) out = BondsWithFactor(*MarketTable.markets[m], month);
    return out;
}

bool TreasuryBasisApplies(STKPTR stock, int column) {
    StockRecords r;
    if (!IsTreasuryBasisColumn(column) || !Load(stock, &r)) return false;
    if (ClassCodeOf(r) == 102) return IsMonthContract(r, (column - COL_TF03_BASIS) % 4);
    return r.bond != nullptr;
}

double CalcBondFuturesBasis(const STKINFO& bond, const STKQUOTE& quote, const STKBONDINFO& info,
                            const char* futuresCode, uint32_t factor) {
    double b = 0;
    int n = 0;
    return Basis(bond, quote, info, futuresCode, factor, &b, &n) ? b : 0.0;
}

double CalcBondFuturesAnnualYield(const STKINFO& bond, const STKQUOTE& quote, const STKBONDINFO& info,
                                  const char* futuresCode, uint32_t factor) {
    double b = 0;
    int n = 0;
    if (!Basis(bond, quote, info, futuresCode, factor, &b, &n) || n <= 0) return 0.0;
    return (0 - b) / n * 365.0;
}

bool GetQuoteColumnValue(STKPTR stock, int c, double* v) {
    StockRecords r;
    if (c < 0 || c >= kQuoteColumnCount || !Load(stock, &r)) return false;
    const STKQUOTE& q = *r.q;
    const double D = r.D;
    const int type = r.md->info.marketType;
    const int32_t ref = static_cast<int32_t>(GetRefPrice(r.info));
    const int32_t vref = VZ(static_cast<uint32_t>(ref));

    if (VZ(q.last) == 0 && (c == COL_CHANGE || c == COL_CHANGE_PCT)) return false;
    if ((c == COL_CHANGE_PCT || c == COL_AMPLITUDE || c == COL_STRENGTH) && vref == 0) {
        *v = 0.0;
        return false;
    }
    // A zero divisor would turn every price into infinity: such a security shows no prices.
    if (D == 0 && c != COL_VOLUME && c != COL_AMOUNT && c != COL_LAST_VOL && c != COL_TIME &&
        c != COL_OPEN_INT && c != COL_PRE_OPEN_INT && c != COL_OI_CHANGE && c != COL_SPEED)
        return false;

    if (IsTreasuryBasisColumn(c)) {
        const int month = (c - COL_TF03_BASIS) % 4;
        if (ClassCodeOf(r) == 102)
            return IsMonthContract(r, month) && CheapestToDeliver(stock, r, month, c >= COL_TF03_YIELD, v);
        if (!r.bond) return false;
        uint32_t factor = r.value ? static_cast<uint32_t>(r.value->factor[month]) : 0;
        const char* code = GetTFContractCode(month);
        *v = c < COL_TF03_YIELD ? CalcBondFuturesBasis(*r.info, q, *r.bond, code, factor)
                                : CalcBondFuturesAnnualYield(*r.info, q, *r.bond, code, factor);
        return *v != 0.0;
    }
    switch (c) {
    case COL_PRE_SETTLE:
        return PriceField(q.prevSettle, D, v);
    case COL_OPEN:
        return PriceField(q.open, D, v);
    case COL_HIGH:
        return PriceField(q.high, D, v);
    case COL_LOW:
        return PriceField(q.low, D, v);
    case COL_LAST:
        return PriceField(q.last, D, v);
    case COL_VOLUME:
        *v = q.volume;
        return true;
    case COL_AMOUNT:
        *v = q.amount;
        return true;
    case COL_CHANGE:
        *v = (VZ(q.last) - static_cast<double>(vref)) / D;
        return true;
    case COL_CHANGE_PCT:
        *v = (VZ(q.last) - static_cast<double>(vref)) * 100.0 / vref;
        return true;
    case COL_AMPLITUDE:
        if (q.high == 0 || q.low == 0 || ref == 0) return false;
        *v = (static_cast<double>(VZ(q.high)) - VZ(q.low)) * 100.0 / vref;
        return true;
    case COL_VOLUME_RATIO: {
        if (IsFuturesLikeType(type)) return false;
        if (q.avgVolume <= 0) {
            *v = 1.0;
            return true;
        }
        double total = r.cls ? r.cls->totalMinutes : 0, minute = r.cls ? r.cls->currentIndex : 0;
        *v = total * q.volume / q.avgVolume / (minute + 1);
        return true;
    }
    case COL_STRENGTH: {
        if (r.md->marketCode != MARKET_SH && r.md->marketCode != MARKET_SZ) return false;
        double own = 0, first = 0;
        if (r.md->count == 0 || !ChangePercentOnClose(q, &own) ||
            !ChangePercentOnClose(r.md->quotes[0], &first))
            return false;
        *v = own - first;
        return true;
    }
    case COL_ORDER_RATIO: {
        double bid = 0, ask = 0;
        if (!r.cls || !r.md->IsIndexClass(r.info->classIndex))
            for (int i = 0; i < 5; ++i) {
                bid += q.bid[i].volume;
                ask += q.ask[i].volume;
            }
        if (bid + ask <= 0) return false;
        *v = (bid - ask) * 100.0 / (bid + ask);
        return true;
    }
    case COL_SPEED:
        *v = q.riseSpeed;
        return true;
    case COL_TURNOVER:
        if (!r.fin || r.fin->floatShares == 0) return false;
        *v = q.volume / (static_cast<double>(r.fin->floatShares) * 100.0);
        return true;
    case COL_PE:
    case COL_FLOAT_CAP:
    case COL_TOTAL_CAP:
    case COL_PRICE_BOOK: {
        if (!r.fin || (q.last == 0 && q.prevClose == 0)) return false;
        double p = VZ(q.last ? q.last : q.prevClose) / D;
        if (c == COL_PE) {
            if (r.fin->estEarningsPerShare <= 0) return false;
            *v = p / r.fin->estEarningsPerShare;
        } else if (c == COL_PRICE_BOOK) {
            if (r.fin->netAssetsPerShare <= 0) return false;
            *v = p / r.fin->netAssetsPerShare;
        } else {
            *v = p * (c == COL_FLOAT_CAP ? r.fin->floatShares : r.fin->totalShares) * 10000.0;
        }
        return true;
    }
    case COL_LAST_VOL:
        *v = q.lastVolume;
        return true;
    case COL_BID:
    case COL_ASK:
        if (r.md->HasFinance() && r.md->IsIndexClass(r.info->classIndex)) return false;
        return PriceField(c == COL_BID ? q.bid[0].price : q.ask[0].price, D, v);
    case COL_SETTLE:
        return PriceField(q.settle, D, v);
    case COL_BID_VOL:
    case COL_ASK_VOL:
        if (r.md->HasFinance() && r.md->IsIndexClass(r.info->classIndex)) return false;
        *v = c == COL_BID_VOL ? q.bid[0].volume : q.ask[0].volume;
        return true;
    case COL_OI_CHANGE:
        if (!IsFuturesLikeType(type)) return false;
        *v = static_cast<double>(q.openInterest) - static_cast<double>(q.prevOpenInterest);
        return true;
    case COL_TIME:
        std::memcpy(v, &q.time, sizeof(q.time));
        return true;
    case COL_PREV_TRADE1:
    case COL_PREV_TRADE2:
    case COL_PREV_TRADE3:
    case COL_PREV_TRADE4:
    case COL_PREV_TRADE5:
        if (!r.prev) return false;
        return PriceField(static_cast<uint32_t>(r.prev->last[c - COL_PREV_TRADE1]), D, v);
    case COL_LIMIT_UP:
        return PriceField(q.limitUp, D, v);
    case COL_LIMIT_DOWN:
        return PriceField(q.limitDown, D, v);
    case COL_PRE_CLOSE:
        return PriceField(q.prevClose, D, v);
    case COL_NET_ASSETS:
    case COL_EPS:
    case COL_EST_EPS:
        if (!r.fin) return false;
        *v = c == COL_NET_ASSETS ? r.fin->netAssetsPerShare
             : c == COL_EPS      ? r.fin->earningsPerShare
                                 : r.fin->estEarningsPerShare;
        return true;
    case COL_NET_PROFIT:
    case COL_TOTAL_SHARES:
    case COL_FLOAT_SHARES:
    case COL_TOTAL_ASSETS:
    case COL_TOTAL_LIAB: {
        if (!r.fin) return false;
        const float f[5] = {r.fin->netProfit, r.fin->totalShares, r.fin->floatShares, r.fin->totalAssets,
                            r.fin->totalLiabilities};
        *v = f[c - COL_NET_PROFIT] * 10000.0;
        return true;
    }
    case COL_WEIGHT:
        if (!r.fin || r.fin->indexWeight <= 0) return false;
        *v = r.fin->indexWeight * 100.0;
        return true;
    case COL_CONTRIB: {
        if (!r.fin || q.last == 0 || q.prevClose == 0 || r.fin->indexWeight == 0 || vref == 0) return false;
        auto* sb = dynamic_cast<SBStockDataCenter*>(DataCenter::Instance()->Get(DC_STATUS_BAR));
        const STKINFO* index = sb ? sb->GetStkInfo(3) : nullptr;
        if (!index || index->divisor == 0 || VZ(q.prevClose) == 0) return false;
        *v = vref * (static_cast<double>(VZ(q.last)) - VZ(q.prevClose)) / VZ(q.prevClose) *
             r.fin->indexWeight / index->divisor;
        return true;
    }
    case COL_OPEN_INT:
        *v = q.openInterest;
        return true;
    case COL_AVG_PRICE:
        *v = VZ(q.average) / D;
        return true;
    case COL_PRE_OPEN_INT:
        *v = q.prevOpenInterest;
        return true;
    case COL_RATE:
    case COL_BP: {
        if (!r.md->bondInfo) return false;
        bool notional = ClassCodeOf(r) == 102;
        if (!notional && (!r.bond || (q.last == 0 && ref == 0))) return false;
        if (!r.bond) return false;
        double y = YieldOf(r, RatePrice(r));
        *v = c == COL_RATE ? y * 100.0 : (y - YieldOf(r, vref / D)) * 10000.0;
        return true;
    }
    case COL_INTEREST:
        if (!r.bond) return false;
        *v = r.bond->accrued;
        return true;
    case COL_FULL_PRICE:
        if (!r.bond || (q.last == 0 && ref == 0)) return false;
        *v = RatePrice(r) + r.bond->accrued;
        return true;
    case COL_INTRINSIC:
    case COL_TIME_VALUE:
    case COL_LEVERAGE:
    case COL_PREMIUM:
    case COL_HIST_VOL:
    case COL_IMPL_VOL:
    case COL_MONEYNESS:
    case COL_REAL_LEVERAGE:
        return OptionFigure(stock, c, v);
    case COL_STRIKE: {
        auto& strike = GetOptionQueries().strikePrice;
        *v = strike ? strike(stock) / D : 0.0;
        return *v != 0.0;
    }
    default:
        return false;
    }
}
