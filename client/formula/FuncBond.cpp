// Bond, contract and expiry functions: bond facts and valuations and the last trading days of
// futures contracts, read afresh from the market store at every call.
#include "IndexBodies.h"
#include "IndexExpression.h"
#include "IndexFunctions.h"
#include "marketdata/BondCalc.h"
#include "marketdata/StockLookup.h"
#include "platform/SysTime.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kTreasuryFuturesClass = 102;

TMarketData* MarketOf(const STKINFO* s) {
    if (!s || s->marketIndex >= GetMarketCount()) return nullptr;
    return MarketTable.markets[s->marketIndex].get();
}

int ClassCodeOf(const STKINFO* s) {
    TMarketData* m = MarketOf(s);
    return m ? m->ClassCode(s->classIndex) : -1;
}

// The bond record of a security when its market holds bond data for it (a slot with a code).
const STKBONDINFO* BondOf(const STKINFO* s) {
    TMarketData* m = MarketOf(s);
    if (!m || !m->bondInfo || s->securityIndex >= m->count) return nullptr;
    const STKBONDINFO& b = m->bondInfo[s->securityIndex];
    return b.rec.code[0] ? &b : nullptr;
}

const STKBONDVALUE* BondValueOf(const STKINFO* s) {
    TMarketData* m = MarketOf(s);
    if (!m || !m->bondValue || s->securityIndex >= m->count) return nullptr;
    return &m->bondValue[s->securityIndex];
}

// The trading code of a security of a market that has trading codes; empty otherwise.
std::string TradeCodeOf(const STKINFO* s) {
    TMarketData* m = MarketOf(s);
    if (!m || !m->tradeCodes || s->securityIndex >= m->count) return std::string();
    const char* c = m->tradeCodes[s->securityIndex].code;
    return std::string(c, strnlen(c, sizeof(STKTRADECODE::code)));
}

// The Code argument: one quoted text; '' names the calculation's own instrument, anything else is
// looked up from market 0 on in every market. Null when no instrument answers.
const STKINFO* ResolveCodeArgument(const IndexCalcContext* ctx, CQzIndexFunctionParam* arg) {
    if (!arg || arg->tokenCount != 1 || arg->tokens[0].type != TOKEN_TEXT) return nullptr;
    const char* code = arg->tokens[0].text;
    if (!code[0]) return ctx->info;
    int market = 0;
    return FindStkInfoAny(code, &market, true);
}

// The three values of the valuation record lead the block the store keeps without reading it.
float ValuationValue(const STKBONDVALUE& v, int i) {
    float f = 0;
    std::memcpy(&f, v.extra + 4 * i, sizeof(f));
    return f;
}

double BondInfoField(const IndexCalcContext* ctx, const STKINFO* s, int64_t index) {
    const STKBONDINFO* b = BondOf(s);
    if (!b) return 0.0;
    const KLineBar& bar = ctx->bars[ctx->bar];
    const double divisor = s->divisor ? s->divisor : 1;
    const double p =
        GetBarRefPrice(static_cast<uint32_t>(bar.close), static_cast<uint32_t>(bar.settle), s) / divisor;
    const BONDINFO_RECORD& r = b->rec;
    switch (index) {
    case 2:
        return r.issueDate;
    case 3:
        return r.valueDate;
    case 4:
        return r.maturityDate;
    case 5:
        return r.term;
    case 6:
        return r.issuePrice;
    case 7:
        return r.face;
    case 8:
        return r.coupon;
    case 9:
        return b->daysToMaturity;
    case 10:
        return r.payType;
    case 11:
        return r.paymentsPerYear;
    case 20:
        return p + b->accrued;
    case 21:
        return p;
    case 22:
        return CalcNotionalBondYield(*b, p) * 100.0;
    case 23:
    case 24:
    case 25: {
        double duration = 0, convexity = 0;
        CalcBondDuration(*b, p, ClassCodeOf(s) == kTreasuryFuturesClass, &duration, &convexity);
        if (index == 23) return duration;
        if (index == 24) return convexity;
        // The store keeps no basis point value: the price change of one basis point of yield.
        return duration * (p + b->accrued) * 0.0001;
    }
    case 33:
    case 34:
    case 35: {
        const STKBONDVALUE* v = BondValueOf(s);
        return v ? ValuationValue(*v, static_cast<int>(index - 33)) : 0.0;
    }
    case 40:
    case 41:
    case 42:
    case 43: {
        const STKBONDVALUE* v = BondValueOf(s);
        return v ? v->factor[index - 40] * 0.000001 : 0.0;
    }
    default:
        return 0.0;
    }
}

double YmdNumber(PACKTIME t) {
    return PackedYear(t) * 10000.0 + PackedMonth(t) * 100.0 + PackedDay(t);
}

PACKTIME Today() {
    plat::SystemTime now = plat::GetLocalTime();
    return MakePackedTime(now.wYear, now.wMonth, now.wDay);
}

// The last trading day of a futures contract from its trading code; 0 when it cannot be told.
PACKTIME ContractExpiry(const STKINFO* s) {
    TMarketData* m = MarketOf(s);
    std::string code = TradeCodeOf(s);
    if (!m || code.empty()) return 0;
    return CalcContractExpiry(m->marketCode, code.c_str(), false);
}

// The last trading day of the contract of the same product and delivery month that was current at
// the bar's date; 0 on failure.
PACKTIME HistoricalExpiry(const STKINFO* s, uint32_t barTime) {
    TMarketData* m = MarketOf(s);
    std::string c = TradeCodeOf(s);
    if (!m || c.size() < 4) return 0;
    const PACKTIME e0 = CalcContractExpiry(m->marketCode, c.c_str(), false);
    const std::string mm = c.substr(c.size() - 2);
    size_t firstDigit = 0;
    while (firstDigit < c.size() && !std::isdigit(static_cast<unsigned char>(c[firstDigit])))
        ++firstDigit;
    if (firstDigit != 1 && firstDigit != 2) return 0;
    for (size_t i = 0; i < firstDigit; ++i)
        if (!std::isalpha(static_cast<unsigned char>(c[i]))) return 0;
    if (!std::isdigit(static_cast<unsigned char>(mm[0])) || !std::isdigit(static_cast<unsigned char>(mm[1])))
        return 0;
    int y = PackedYear(barTime);
    if (y < 2000) return 0;
    const int month = (mm[0] - '0') * 10 + (mm[1] - '0');
    if (month < PackedMonth(barTime) || (month == PackedMonth(barTime) && PackedDay(e0) < PackedDay(barTime)))
        ++y;
    char code[32];
    std::snprintf(code, sizeof(code), "%s%02d%s", c.substr(0, firstDigit).c_str(), y - 2000, mm.c_str());
    return CalcContractExpiry(m->marketCode, code, false);
}

PACKTIME DateOf(uint32_t t) {
    return MakePackedTime(PackedYear(t), PackedMonth(t), PackedDay(t));
}

} // namespace

INDEX_BODY(FnBondsInfo) {
    int64_t i = WholeNumber(arg->Evaluate(ctx));
    return ctx->info ? BondInfoField(ctx, ctx->info, i) : 0.0;
}

INDEX_BODY(FnBondsInfo2) {
    int64_t i = WholeNumber(arg->next->Evaluate(ctx));
    const STKINFO* s = ResolveCodeArgument(ctx, arg);
    return s ? BondInfoField(ctx, s, i) : 0.0;
}

INDEX_BODY(FnBondYield) {
    const STKINFO* s = ctx->info;
    if (!s) return 0.0;
    const double q = BarPrice(ctx, ctx->bars[ctx->bar].close);
    TMarketData* m = MarketOf(s);
    if (ClassCodeOf(s) == kTreasuryFuturesClass && m && m->bondInfo && s->securityIndex < m->count)
        return CalcNotionalBondYield(m->bondInfo[s->securityIndex], q) * 100.0;
    const STKBONDINFO* b = BondOf(s);
    return b ? CalcBondYieldToday(*b, q) * 100.0 : 0.0;
}

INDEX_BODY(FnDaysToExpired) {
    const STKINFO* s = ResolveCodeArgument(ctx, arg);
    if (!s) return 0.0;
    const STKBONDINFO* b = BondOf(s);
    if (b && ClassCodeOf(s) != kTreasuryFuturesClass) return b->daysToMaturity;
    PACKTIME e = ContractExpiry(s);
    // A contract whose last trading day cannot be told has no count of days.
    return e ? CountDaysBetween(Today(), e) + 1.0 : 0.0;
}

INDEX_BODY(FnExpireDate) {
    const STKINFO* s = ResolveCodeArgument(ctx, arg);
    if (!s) return 0.0;
    const STKBONDINFO* b = BondOf(s);
    if (b && ClassCodeOf(s) != kTreasuryFuturesClass) return b->rec.maturityDate;
    PACKTIME e = ContractExpiry(s);
    return e ? YmdNumber(e) : 0.0;
}

INDEX_BODY(FnHisExpDate) {
    if (!ctx->info) return 0.0;
    PACKTIME e = HistoricalExpiry(ctx->info, ctx->bars[ctx->bar].time);
    return e ? YmdNumber(e) : 0.0;
}

INDEX_BODY(FnHisExpDays) {
    if (!ctx->info) return 0.0;
    const uint32_t t = ctx->bars[ctx->bar].time;
    PACKTIME e = HistoricalExpiry(ctx->info, t);
    return e ? CountDaysBetween(DateOf(t), e) + 1.0 : 0.0;
}
