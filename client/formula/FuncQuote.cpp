// Quote, time and instrument functions: pure functions of the current bar, its position in the
// series, the wall clock, and the instrument and period being calculated.
#include "IndexBodies.h"
#include "IndexExpression.h"
#include "IndexFunctions.h"
#include "foundation/BaseLib.h"
#include "marketdata/StockLookup.h"
#include "platform/SysTime.h"

#include <cstring>

namespace {

const KLineBar& Bar(const IndexCalcContext* ctx) {
    return ctx->bars[ctx->bar];
}

double Flag(bool b) {
    return b ? 1.0 : 0.0;
}

} // namespace

INDEX_BODY(FnClose) {
    return BarPrice(ctx, Bar(ctx).close);
}
INDEX_BODY(FnOpen) {
    return BarPrice(ctx, Bar(ctx).open);
}
INDEX_BODY(FnHigh) {
    return BarPrice(ctx, Bar(ctx).high);
}
INDEX_BODY(FnLow) {
    return BarPrice(ctx, Bar(ctx).low);
}
INDEX_BODY(FnSettle) {
    return BarPrice(ctx, Bar(ctx).settle);
}
INDEX_BODY(FnVol) {
    return Bar(ctx).volume;
}

// Open interest in the futures-like markets, the amount elsewhere.
INDEX_BODY(FnAmount) {
    const KLineBar& b = Bar(ctx);
    if (ctx->info) {
        TMarketData* m = GetMarketData(ctx->info->marketIndex);
        uint8_t type = m ? m->info.marketType : 0;
        if (type == MARKET_TYPE_FUTURES || type == MARKET_TYPE_FOREIGN_FUTURES || type == MARKET_TYPE_SPOT)
            return static_cast<double>(b.openInterest);
    }
    return static_cast<double>(b.amount);
}

INDEX_BODY(FnIsUp) {
    return Flag(Bar(ctx).close > Bar(ctx).open);
}
INDEX_BODY(FnIsDown) {
    return Flag(Bar(ctx).close < Bar(ctx).open);
}
INDEX_BODY(FnIsEqual) {
    return Flag(Bar(ctx).close == Bar(ctx).open);
}
INDEX_BODY(FnIsLastBar) {
    return Flag(ctx->bar + 1 == ctx->barCount);
}
INDEX_BODY(FnBarPos) {
    return static_cast<double>(ctx->bar) + 1.0;
}
INDEX_BODY(FnBarStatus) {
    if (ctx->bar == 0) return 1.0;
    return ctx->bar + 1 == ctx->barCount ? 2.0 : 0.0;
}
INDEX_BODY(FnBarsCount) {
    return static_cast<double>(ctx->barCount);
}
INDEX_BODY(FnDataCount) {
    return static_cast<double>(ctx->barCount);
}

INDEX_BODY(FnDate) {
    uint32_t t = Bar(ctx).time;
    return (PackedYear(t) - 1900) * 10000.0 + PackedMonth(t) * 100.0 + PackedDay(t);
}
INDEX_BODY(FnTime) {
    uint32_t t = Bar(ctx).time;
    return PackedHour(t) * 10000.0 + PackedMinute(t) * 100.0;
}
INDEX_BODY(FnTime0) {
    uint32_t t = Bar(ctx).time;
    return PackedHour(t) * 3600.0 + PackedMinute(t) * 60.0;
}
INDEX_BODY(FnYear) {
    return PackedYear(Bar(ctx).time);
}
INDEX_BODY(FnMonth) {
    return PackedMonth(Bar(ctx).time);
}
INDEX_BODY(FnDay) {
    return PackedDay(Bar(ctx).time);
}
INDEX_BODY(FnHour) {
    return PackedHour(Bar(ctx).time);
}
INDEX_BODY(FnMinute) {
    return PackedMinute(Bar(ctx).time);
}
INDEX_BODY(FnWeekday) {
    return DayOfWeek(Bar(ctx).time);
}

INDEX_BODY(FnCurrentDate) {
    plat::SystemTime now = plat::GetLocalTime();
    return (now.wYear - 1900) * 10000.0 + now.wMonth * 100.0 + now.wDay;
}
INDEX_BODY(FnCurrentTime) {
    plat::SystemTime now = plat::GetLocalTime();
    return now.wHour * 10000.0 + now.wMinute * 100.0 + now.wSecond;
}

INDEX_BODY(FnT0ToTime) {
    uint32_t s = WholeNumberUnsigned(arg->Evaluate(ctx));
    return static_cast<double>(s / 3600) * 10000.0 + static_cast<double>(s % 3600 / 60) * 100.0 + s % 60;
}
INDEX_BODY(FnTimeToT0) {
    uint32_t t = WholeNumberUnsigned(arg->Evaluate(ctx));
    return static_cast<double>(t / 10000) * 3600.0 + static_cast<double>(t % 10000 / 100) * 60.0 + t % 100;
}

INDEX_BODY(FnDataPeriod) {
    int32_t n = ctx->seriesParam;
    switch (ctx->seriesKind) {
    case SERIES_TICK:
        return 0;
    case SERIES_TREND:
        return 12;
    case 5:
        return n == 1 ? 13 : n == 5 ? 14 : n == 15 ? 15 : n == 30 ? 16 : 17;
    case SERIES_MINUTE:
        return n == 1 ? 1 : n == 5 ? 2 : n == 15 ? 3 : n == 30 ? 4 : n == 60 ? 5 : 11;
    case SERIES_DAY:
        return n == 1 ? 6 : 10;
    case SERIES_WEEK:
        return 7;
    case SERIES_MONTH:
        return 8;
    case SERIES_QUARTER:
        return 10;
    case 11:
        return 9;
    default:
        return 50;
    }
}

// By the instrument's market, told by its code and kind rather than its place in the market table:
// the Shanghai and Shenzhen exchanges (class 0 their indexes), the domestic futures and option
// exchanges, and foreign exchange.
INDEX_BODY(FnStkType) {
    if (!ctx->info) return 5;
    const TMarketData* md = GetMarketData(ctx->info->marketIndex);
    if (!md || md->marketIndex != ctx->info->marketIndex) return 5;
    if (md->marketCode == MARKET_SH || md->marketCode == MARKET_SZ) return ctx->info->classIndex == 0 ? 0 : 1;
    switch (md->info.marketType) {
    case MARKET_TYPE_FUTURES:
        return 7;
    case MARKET_TYPE_FOREX:
        return 6;
    default:
        return 5;
    }
}

// The code begins with the literal and goes on, if at all, with a digit: "CU" is CU and CU1009 but
// not CUX1.
INDEX_BODY(FnIsContract) {
    if (!arg || arg->tokenCount != 1 || arg->tokens[0].type != TOKEN_TEXT) return 0.0;
    const char* lit = arg->tokens[0].text;
    size_t n = std::strlen(lit);
    if (std::strncmp(ctx->code, lit, n) != 0) return 0.0;
    char after = n < sizeof(ctx->code) ? ctx->code[n] : 0;
    return Flag(after == 0 || (after >= '0' && after <= '9'));
}
