// The simulated market's option model: Black-76 prices and Greeks, implied volatility from a price,
// historical volatility of an underlying from its daily closes, each exchange's option expiry and
// exercise style, the underlying of each simulated option, and the option definition files
// (option.xml) that the info server lists for download.
#pragma once

#include "PriceGen.h"
#include "Universe.h"

#include <string>
#include <utility>
#include <vector>

class CWorkdayMgr;

namespace sim {

// The rate the exchanges' option figures discount with.
inline constexpr double kOptionRiskFreeRate = 0.015;

// Black-76 on a forward (or index level) f, strike k, years to expiry t, rate r and volatility vol
// (0.2 for 20%). Units as the push server sends them: delta per unit of f, gamma per unit of f, vega
// per volatility point (1%), theta per calendar day, rho per rate point (1%).
struct Black76Figures {
    double price = 0;
    double delta = 0;
    double gamma = 0;
    double vega = 0;
    double theta = 0;
    double rho = 0;
};
Black76Figures Black76Greeks(double f, double k, double t, double r, double vol, bool call);
double Black76Price(double f, double k, double t, double r, double vol, bool call);

// The volatility at which Black-76 gives the price, searched in [kMinVolatility, kMaxVolatility].
// A price outside the prices of those bounds gives the nearer bound and false.
inline constexpr double kMinVolatility = 0.001;
inline constexpr double kMaxVolatility = 5.0;
bool ImpliedVolatility(double price, double f, double k, double t, double r, bool call, double* vol);

// Annualised volatility (0.2 for 20%) of the daily log returns of the instrument's closes over the
// given number of weekdays up to and including ymd.
double HistoricalVolatility(const PriceGenerator& gen, const Instrument& in, int ymd, int days = 20);

// The trading calendar the local market counts its days on: the program's own holiday.ini.
const CWorkdayMgr& TradingCalendar();
// Last trading day (yyyymmdd) of a contract (an option when option is set) of the market with the given code,
// product and month (yyyymm): the program's rule (ContractExpiryOn) on the program's trading calendar
// (TradingCalendar), by the market's own section of it; 0 for a market or product without a rule.
int LastTradingYmdOnCalendar(int16_t marketCode, const std::string& product, int expiryYm, bool option);
// Last trading day (yyyymmdd) of an option of a market with the given code expiring in month
// expiryYm: the program's rule (ContractExpiryOn) on the program's trading calendar (TradingCalendar);
// 0 for a market without options.
int OptionExpiryYmd(int16_t optionMarketCode, int expiryYm);
// 0 European (index options), 1 American (commodity options).
int OptionExerciseStyle(int16_t optionMarketCode);

// The security an option is written on: the futures contract of the exchange's futures market, or
// for index options the index itself.
struct OptionUnderlying {
    const MarketDef* market = nullptr;
    const Instrument* in = nullptr;
    int index = -1; // within the market
};
OptionUnderlying FindOptionUnderlying(const Universe& u, const MarketDef& optionMarket,
                                      const Instrument& option);

// The figures the push server sends for an option at an option price and an underlying price on a
// trading day. Volatilities in percent.
struct OptionFigureSet {
    double historicalVolatility = 0;
    int exerciseStyle = 0;
    int expiryYmd = 0;
    double impliedVolatility = 0;
    Black76Figures greeks;
    double years = 0; // time to expiry the figures used
};
OptionFigureSet ComputeOptionFigures(const PriceGenerator& gen, const MarketDef& optionMarket,
                                     const Instrument& option, const Instrument& underlying,
                                     double optionPrice, double underlyingPrice, int ymd);
// Years from a trading day to an expiry day in calendar days over 365: half a day on the expiry day
// itself, 0 after it.
double YearsToExpiry(int ymd, int expiryYmd);

// The option definition files by download name ("<market short name>_option.xml"): one per market
// whose contracts have options, an item per underlying contract with its exercise style (T3003) and
// contract unit (T3006). UTF-8 text.
std::vector<std::pair<std::string, std::string>> OptionDefinitionFiles(const Universe& u, int ymd);

} // namespace sim
