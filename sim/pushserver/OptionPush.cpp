// The push server's option figures: each option's extended record carries the historical volatility
// of its underlying, its exercise style and expiry, and the implied volatility and Black-76 Greeks at
// the option's price and its underlying's price as this link last saw them.
#include "OptionModel.h"
#include "PushServer.h"

#include <algorithm>
#include <cstring>

namespace sim {

void PushServer::AppendOptionFigures(const Link& link, const Security& s,
                                     std::vector<uint8_t>& stream) const {
    const Instrument& in = *s.in;
    const OptionUnderlying u = FindOptionUnderlying(universe_, *s.market, in);
    if (!u.in) return;
    // The underlying as the link streams it; one the link does not follow stands at its last close.
    double underlyingPrice = gen_.DayClose(*u.in, prevYmd_);
    for (const Security& other : link.subscribed)
        if (other.market == u.market && other.index == u.index) underlyingPrice = other.price;
    const OptionFigureSet f =
        ComputeOptionFigures(gen_, *s.market, in, *u.in, s.price, underlyingPrice, universe_.Ymd());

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
