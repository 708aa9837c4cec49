// Prices of the order panels and tasks: the quote fields a price word or a price kind takes, read from the
// market store in price units, the five price words, and the tick grid an order's price must sit on.
#pragma once

#include "marketdata/MarketData.h"

#include <string>

struct QuotePrices {
    double bid1 = 0, ask1 = 0, last = 0, limitUp = 0, limitDown = 0, prevClose = 0;
    int decimals = 2;
    bool valid = false; // the security has a quote in the store
};
// The quote of s in price units (a field holding the no-value mark counts as 0); q may be given.
QuotePrices ReadQuotePrices(const STKPTR& s, const STKQUOTE* q = nullptr);

// The price words of the panels, by PriceWordIndex.
enum PriceWordIndex {
    PRICEWORD_OPPONENT = 0,
    PRICEWORD_QUEUE = 1,
    PRICEWORD_LAST = 2,
    PRICEWORD_LIMIT_UP = 3,
    PRICEWORD_LIMIT_DOWN = 4
};
// The word of an index (UTF-8), null for any other index.
const char* PriceWordText(int index);
// The index of a word (the whole text), -1 when it is none.
int PriceWordOfText(const std::string& text);
// The price a word gives a buy or a sell; with useLastClose an empty field (both sides for the two book
// words) takes the previous close. 0 when there is none.
double PriceOfWord(int word, bool buy, const QuotePrices& q, bool useLastClose);

// The price is a multiple of the tick (within 0.0001).
bool OnTick(double price, double tick);
// The refusal of an order price off the tick grid, the tick with the security's decimals (UTF-8).
std::string OffTickMessage(double tick, int decimals);
// The price on the tick grid in the direction that never worsens the order: down for a buy, up for a sell.
double SnapToTick(double price, double tick, bool buy);

// How an order price came about, for BoundOrderPrice.
enum class PriceBasis {
    // Worked out from the quote with an offset or adjustment: brought back within the day's limits on
    // either side.
    Computed,
    // The user's own price, or an order's kept price: brought to a limit only where the order stays the
    // same (a buy above the limit-up, a sell below the limit-down); the other side is the exchange's to
    // judge. At or below 0 it is no price, whatever the limits.
    Given,
};
// What the one rule made of an order price.
struct OrderPriceBound {
    double price = 0;     // the price to send; 0 when none can be made
    bool atLimit = false; // the price was brought to the limit-up or the limit-down
    std::string note;     // UTF-8: how it was brought to the limit, or why no price can be made
    bool Ok() const { return price > 0; }
};
// The one rule for a price the program sends an order at: within the quote's limit-up and limit-down of
// the day where the quote has them (by the basis), on the tick grid on the side that never worsens the
// order (and inside the limits), and above 0. A price at or below 0, or not a number, cannot be made. A
// market order (the user's choice of 市价) does not come here.
OrderPriceBound BoundOrderPrice(double price, bool buy, const QuotePrices& q, double tick, PriceBasis basis);
// A price parsed from a price box: the number, or 0 when the whole text is not a finite number ("12abc",
// "inf" and a price word are no price).
double ParsePrice(const std::string& text);
// "%.*f" of the price with the decimals.
std::string FormatPrice(double price, int decimals);
