// Quote prices, price words and the tick grid.
#include "trading/orders/OrderPrices.h"

#include "foundation/PriceText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Turns raw quote fields into prices in price units and turns an intended price into one an order
// can carry. ReadQuotePrices fills a QuotePrices from the store, PriceOfWord picks a price from it
// for a price word, and BoundOrderPrice applies the day's limits and then the tick grid through
// SnapToTick. A price of 0 means no price throughout, so a missing field, an unparsed text and an
// order that cannot be made all look the same to a caller.
constexpr uint32_t kNoValue = 0x80000000u;

double Field(uint32_t v, double divisor) {
    return v == kNoValue ? 0.0 : static_cast<double>(v) / divisor;
}

} // namespace

QuotePrices ReadQuotePrices(const STKPTR& s, const STKQUOTE* q) {
    QuotePrices p;
    const STKINFO* info = s.IsValid() ? s.GetInfo() : nullptr;
    if (!q && s.IsValid()) q = s.GetQuote();
    if (!info || !q) return p;
    // A divisor of 0 counts as 1, so the division is always defined; a raw 35120 with divisor 10
    // reads as 3512.0.
    const double d = info->divisor ? static_cast<double>(info->divisor) : 1.0;
    p.bid1 = Field(q->bid[0].price, d);
    p.ask1 = Field(q->ask[0].price, d);
    p.last = Field(q->last, d);
    p.limitUp = Field(q->limitUp, d);
    p.limitDown = Field(q->limitDown, d);
    p.prevClose = Field(q->prevClose, d);
    p.decimals = info->decimals;
    p.valid = true;
    return p;
}

const char* PriceWordText(int index) {
    // The order must follow PriceWordIndex, since the index is used directly as the position here.
    static const char* const words[] = {"对手价", "挂单价", "最新价", "涨停价", "跌停价"};
    return index >= 0 && index < 5 ? words[index] : nullptr;
}

int PriceWordOfText(const std::string& text) {
    for (int i = 0; i < 5; ++i)
        if (text == PriceWordText(i)) return i;
    return -1;
}

double PriceOfWord(int word, bool buy, const QuotePrices& q, bool useLastClose) {
    // The book words fall back only when both sides are empty: with bids but no asks, an opponent
    // buy gives 0 even with useLastClose.
    const bool bookEmpty = q.bid1 == 0 && q.ask1 == 0;
    double p = 0;
    bool fallback = false;
    switch (word) {
    case PRICEWORD_OPPONENT:
        p = buy ? q.ask1 : q.bid1;
        fallback = bookEmpty;
        break;
    case PRICEWORD_QUEUE:
        p = buy ? q.bid1 : q.ask1;
        fallback = bookEmpty;
        break;
    case PRICEWORD_LAST:
        p = q.last;
        fallback = p == 0;
        break;
    case PRICEWORD_LIMIT_UP:
        p = q.limitUp;
        fallback = p == 0;
        break;
    case PRICEWORD_LIMIT_DOWN:
        p = q.limitDown;
        fallback = p == 0;
        break;
    default:
        return 0;
    }
    return useLastClose && fallback ? q.prevClose : p;
}

bool OnTick(double price, double tick) {
    if (tick <= 0) return true;
    // The small addition keeps a quotient such as 0.3 / 0.1, which comes out just under 3, from
    // being floored to 2. The next multiple up is tested as well, for a price slightly below it.
    const double n = std::floor(price / tick + 1e-7);
    return std::fabs(price - n * tick) <= 0.0001 || std::fabs(price - (n + 1) * tick) <= 0.0001;
}

std::string OffTickMessage(double tick, int decimals) {
    return "下单价格应为 " + FormatPrice(tick, decimals) + " 的倍数。  ";
}

double SnapToTick(double price, double tick, bool buy) {
    if (tick <= 0) return price;
    const double units = price / tick;
    // With a tick of 0.2, 10.3 is 51.5 units: a buy goes to 51 units, 10.2, and a sell to 52
    // units, 10.4. The 1e-6 keeps a price already on the grid from slipping a whole tick.
    const double n = buy ? std::floor(units + 1e-6) : std::ceil(units - 1e-6);
    return n * tick;
}

double ParsePrice(const std::string& text) {
    double v = 0;
    return ReadPriceText(text, &v) ? v : 0;
}

std::string FormatPrice(double price, int decimals) {
    char b[64];
    // A negative precision would make printf use its default of six decimals, so it is raised to
    // 0.
    std::snprintf(b, sizeof(b), "%.*f", decimals < 0 ? 0 : decimals, price);
    return b;
}

OrderPriceBound BoundOrderPrice(double price, bool buy, const QuotePrices& q, double tick, PriceBasis basis) {
    OrderPriceBound b;
    const int decimals = q.decimals;
    if (!std::isfinite(price)) {
        b.note = "下单价格无效";
        return b;
    }
    // A given price of 0 or below was never a price (an empty or mistyped box): no limit makes it one.
    if (basis == PriceBasis::Given && !(price > 0.0001)) {
        b.note = "下单价格 " + FormatPrice(price, decimals) + " 不大于 0";
        return b;
    }
    // Limits the quote has; a pair upside down is no pair.
    double up = q.limitUp > 0.0001 ? q.limitUp : 0, down = q.limitDown > 0.0001 ? q.limitDown : 0;
    if (up > 0 && down > 0 && down > up) up = down = 0;
    const bool computed = basis == PriceBasis::Computed;
    double p = price;
    if (up > 0 && p > up + 1e-9 && (computed || buy)) {
        b.atLimit = true;
        b.note = "下单价格 " + FormatPrice(price, decimals) + " 高于涨停价，以涨停价 " + FormatPrice(up, decimals) +
                 " 下单";
        p = up;
    } else if (down > 0 && p < down - 1e-9 && (computed || !buy)) {
        b.atLimit = true;
        b.note = "下单价格 " + FormatPrice(price, decimals) + " 低于跌停价，以跌停价 " +
                 FormatPrice(down, decimals) + " 下单";
        p = down;
    }
    // On the grid: down for a buy, up for a sell, but never past a limit it was within.
    if (tick > 0) {
        const double within = p;
        p = SnapToTick(within, tick, buy);
        // Rounding a sell up can cross the limit-up: 10.1 with tick 0.2 and limit-up 10.1 becomes
        // 10.2, so it is rounded down to 10.0 instead.
        if (up > 0 && within <= up + 1e-9 && p > up + 1e-9) p = SnapToTick(within, tick, true);
        if (down > 0 && within >= down - 1e-9 && p < down - 1e-9) p = SnapToTick(within, tick, false);
    }
    // Rounding can also use up a small price: a buy at 0.1 with tick 0.2 floors to 0. The price
    // field then stays 0 and Ok() is false.
    if (!(p > 0.0001)) {
        b.atLimit = false;
        b.note = "下单价格 " + FormatPrice(price, decimals) + " 不大于 0";
        return b;
    }
    b.price = p;
    return b;
}
