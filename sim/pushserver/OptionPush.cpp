// The push server's option figures: each option's extended record carries the historical volatility
// of its underlying, its exercise style and expiry, and the implied volatility and Black-76 Greeks at
// the option's price and its underlying's price as the market stands.
#include "OptionModel.h"
#include "PushServer.h"

#include <algorithm>
#include <cstring>

namespace sim {

void PushServer::AppendOptionFigures(const Security& s, const SimQuote& q,
                                     std::vector<uint8_t>& stream) const {
    const Instrument& in = *s.in;
    const OptionUnderlying u = FindOptionUnderlying(s.model->Markets(), *s.market, in);
    if (!u.in) return;
    // Prices as the market stands: a price not traded yet today is the reference price.
    auto price = [](const Instrument& i, const STKQUOTE& x) {
        const uint32_t units = x.last ? x.last : x.prevSettle ? x.prevSettle : x.prevClose;
        return static_cast<double>(units) / (i.divisor ? i.divisor : 1);
    };
    SimQuote uq;
    const double underlyingPrice =
        s.model->QuoteAt(u.market->code, static_cast<uint16_t>(u.index), config_.clock.NowMs(), &uq)
            ? price(*u.in, uq.quote)
            : market_->Generator().DayClose(*u.in, q.tradeYmd);
    const OptionFigureSet f = ComputeOptionFigures(market_->Generator(), *s.market, in, *u.in,
                                                   price(in, q.quote), underlyingPrice, q.tradeYmd);

    PUSHEXTHEAD head{};
    head.market = static_cast<uint16_t>(s.market->code);
    std::memcpy(head.code, in.code.data(), std::min(in.code.size(), sizeof(head.code) - 1));
    // The style goes before the expiry: the client derives the exercise dates from the style it holds.
    const PUSHEXTITEM items[] = {
        {OPTFIELD_HIST_VOLATILITY, f.historicalVolatility},
        {OPTFIELD_EXERCISE_STYLE, static_cast<double>(f.exerciseStyle)},
        {OPTFIELD_EXPIRY, static_cast<double>(f.expiryYmd)},
        {OPTFIELD_IMPLIED_VOLATILITY, f.impliedVolatility},
        {OPTFIELD_DELTA, f.greeks.delta},
        {OPTFIELD_GAMMA, f.greeks.gamma},
        {OPTFIELD_RHO, f.greeks.rho},
        {OPTFIELD_THETA, f.greeks.theta},
        {OPTFIELD_VEGA, f.greeks.vega},
    };
    uint8_t record[sizeof(head) + sizeof(items)];
    std::memcpy(record, &head, sizeof(head));
    std::memcpy(record + sizeof(head), items, sizeof(items));
    AppendRecord(stream, PUSHREC_EXTENDED, record, sizeof(record));
}

} // namespace sim
