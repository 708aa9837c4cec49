// The simulated market's option model.
#include "OptionModel.h"

#include "marketdata/BondCalc.h"
#include "marketdata/WorkdayMgr.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace sim {
namespace {

// Calendar days: YearsToExpiry divides by it, and theta is brought from a year to one day with it,
// so the two must stay on the same day count.
constexpr double kDaysPerYear = 365.0;
// Daily returns exist only for days with a close, so their variance is scaled by trading days, not
// by the 365 used for time to expiry.
constexpr double kTradingDaysPerYear = 252.0;

// Written with erfc because 1 - erf would cancel to zero far out in the left tail, where deep
// out-of-the-money options get their small prices.
double NormCdf(double x) {
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

double NormPdf(double x) {
    return std::exp(-0.5 * x * x) / std::sqrt(2.0 * 3.14159265358979323846);
}

// The month must be 1 to 12, as it indexes the table unchecked.
int DaysInMonth(int y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

// 0 Sunday .. 6 Saturday.
int Weekday(int ymd) {
    // Day number 0 is 1970-01-01, a Thursday, hence the 4. The 7 keeps the sum from going negative
    // for dates before that day.
    return static_cast<int>(((DayNumber(ymd) % 7) + 7 + 4) % 7);
}

bool IsWeekday(int ymd) {
    int w = Weekday(ymd);
    return w != 0 && w != 6;
}

int Ymd(int y, int m, int d) {
    return y * 10000 + m * 100 + d;
}

int ShiftMonth(int ym, int n) {
    // Works on months counted from 0. C++ division truncates toward zero, so a negative month
    // needs the -11 to round down: 202601 shifted by -1 gives m = -1, the year drops by (-1 - 11)
    // / 12 = -1, and the month wraps to 11, which is 202512.
    int y = ym / 100, m = ym % 100 - 1 + n;
    y += m >= 0 ? m / 12 : (m - 11) / 12;
    m = ((m % 12) + 12) % 12;
    return y * 100 + m + 1;
}

// Steps one calendar day, weekends included; callers filter. 20260301 goes through ShiftMonth to
// 202602 and ends on its last day, 20260228.
int PrevDay(int ymd) {
    int y = ymd / 10000, m = ymd / 100 % 100, d = ymd % 100;
    if (d > 1) return Ymd(y, m, d - 1);
    int ym = ShiftMonth(y * 100 + m, -1);
    return Ymd(ym / 100, ym % 100, DaysInMonth(ym / 100, ym % 100));
}

// Made for text inside double-quoted attributes, so an apostrophe passes unchanged, as do the
// bytes of UTF-8 characters.
std::string XmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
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
        default:
            out += c;
        }
    }
    return out;
}

const MarketDef* UnderlyingMarketOf(const Universe& u, const MarketDef& optionMarket) {
    // Each exchange lists its options in a market of its own, numbered after its futures market;
    // index options are written on the indexes of the Shanghai exchange.
    return u.FindMarket(static_cast<int16_t>(optionMarket.code == 2301 ? 1000 : optionMarket.code - 1));
}

} // namespace

Black76Figures Black76Greeks(double f, double k, double t, double r, double vol, bool call) {
    Black76Figures g;
    const double discount = std::exp(-r * t);
    // Also keeps zero out of the divisions by sd and non-positive values out of the logarithm
    // below. Gamma, vega and theta stay 0 on this path.
    if (t <= 0 || vol <= 0 || f <= 0 || k <= 0) {
        // At expiry, or without volatility, the option is worth its discounted intrinsic value.
        const double intrinsic = std::max(0.0, call ? f - k : k - f);
        g.price = discount * intrinsic;
        g.delta = intrinsic > 0 ? (call ? discount : -discount) : 0;
        g.rho = -t * g.price / 100;
        return g;
    }
    const double sd = vol * std::sqrt(t);
    // No rate enters d1, since a forward has no drift; r acts through the discount alone. With f =
    // k, vol 0.2 and t 0.25, sd is 0.1, d1 is 0.05 and d2 is -0.05.
    const double d1 = (std::log(f / k) + 0.5 * sd * sd) / sd, d2 = d1 - sd;
    if (call) {
        g.price = discount * (f * NormCdf(d1) - k * NormCdf(d2));
        g.delta = discount * NormCdf(d1);
    } else {
        g.price = discount * (k * NormCdf(-d2) - f * NormCdf(-d1));
        g.delta = -discount * NormCdf(-d1);
    }
    // Gamma and vega are the same for a call and a put, so they are worked out once, after the
    // branch.
    const double density = discount * NormPdf(d1);
    g.gamma = density / (f * sd);
    const double vegaPerUnit = f * density * std::sqrt(t);
    g.vega = vegaPerUnit / 100;
    // Time decay: the volatility term loses value, the discount gains it back at the rate r.
    g.theta = (-f * density * vol / (2 * std::sqrt(t)) + r * g.price) / kDaysPerYear;
    // With the forward held fixed the rate moves only exp(-r * t), so the derivative is -t times
    // the price; the 100 makes it per point.
    g.rho = -t * g.price / 100;
    return g;
}

double Black76Price(double f, double k, double t, double r, double vol, bool call) {
    return Black76Greeks(f, k, t, r, vol, call).price;
}

bool ImpliedVolatility(double price, double f, double k, double t, double r, bool call, double* vol) {
    double lo = kMinVolatility, hi = kMaxVolatility;
    const double pLo = Black76Price(f, k, t, r, lo, call), pHi = Black76Price(f, k, t, r, hi, call);
    // Negated so that a NaN price ends here as well, with the lower bound and false. At expiry
    // both bounds give the same price, so one of these two tests returns and the search never
    // runs.
    if (!(price > pLo)) {
        *vol = lo;
        return price == pLo;
    }
    if (!(price < pHi)) {
        *vol = hi;
        return price == pHi;
    }
    // The price rises with the volatility, so halving the bracket converges on the one solution.
    for (int i = 0; i < 100 && hi - lo > 1e-12; ++i) {
        // If the middle underprices the option, the low end moves up to it, otherwise the high end
        // moves down. The bracket of about 5 falls below 1e-12 after 43 halvings, well before the
        // limit of 100.
        const double mid = 0.5 * (lo + hi);
        (Black76Price(f, k, t, r, mid, call) < price ? lo : hi) = mid;
    }
    *vol = 0.5 * (lo + hi);
    return true;
}

// Walks back from the day before ymd and gathers days + 1 weekday closes, newest first: 20 returns
// need 21 closes. Holidays on weekdays count too, as the generator has a close for them.
double HistoricalVolatility(const PriceGenerator& gen, const Instrument& in, int ymd, int days) {
    std::vector<double> closes;
    for (int d = PrevDay(ymd); static_cast<int>(closes.size()) <= days; d = PrevDay(d))
        if (IsWeekday(d)) closes.push_back(gen.DayClose(in, d));
    std::vector<double> returns;
    for (size_t i = 0; i + 1 < closes.size(); ++i)
        if (closes[i] > 0 && closes[i + 1] > 0) returns.push_back(std::log(closes[i] / closes[i + 1]));
    // The sample variance below divides by the count less one, which needs at least two returns.
    if (returns.size() < 2) return 0;
    double mean = 0;
    for (double x : returns)
        mean += x;
    mean /= static_cast<double>(returns.size());
    double var = 0;
    for (double x : returns)
        var += (x - mean) * (x - mean);
    var /= static_cast<double>(returns.size() - 1);
    // A daily deviation of 0.01 becomes 0.01 * sqrt(252), about 0.159 a year.
    return std::sqrt(var * kTradingDaysPerYear);
}

// Loaded once, on the first call, and shared for the life of the process; changes to the files
// after that are not seen.
const CWorkdayMgr& TradingCalendar() {
    static const CWorkdayMgr calendar = [] {
        // The servers run in the program folder's bin\ as the program does, and read its calendar; the
        // data set's writer and the tests, outside a program folder, read the installation's own.
        const std::string staged = "..\\cfg\\";
        // The presence of holiday.ini alone decides the folder for all three files, so they must
        // be kept together.
        const std::string dir =
            plat::FileExists(plat::ResolvePath(staged + "holiday.ini")) ? staged : XEMO_SHIPPED_CFG_DIR "/";
        CWorkdayMgr c;
        c.Load((dir + "holiday.ini").c_str(), (dir + "exwkday.ini").c_str(), (dir + "FridayEx.ini").c_str());
        return c;
    }();
    return calendar;
}

namespace {

// A market's section name in the calendar (the market table's short name); nullptr for one it does not know.
const char* CalendarNameOf(int16_t marketCode) {
    switch (marketCode) {
    case 2000:
        return "SQS";
    case 2001:
        return "SQSO";
    case 2100:
        return "DSS";
    case 2101:
        return "DSSO";
    case 2200:
        return "ZSS";
    case 2201:
        return "ZSSO";
    case 2300:
        return "ZJS";
    case 2301:
        return "ZJSO";
    case 2400:
        return "NYZX";
    case 2500:
        return "GQS";
    default:
        return nullptr;
    }
}

} // namespace

int LastTradingYmdOnCalendar(int16_t marketCode, const std::string& product, int expiryYm, bool option) {
    const char* calendar = CalendarNameOf(marketCode);
    if (!calendar) return 0;
    const PACKTIME t = ContractExpiryOn(
        marketCode, product, expiryYm / 100, expiryYm % 100, option,
        [calendar](const DATETIME& d) { return TradingCalendar().IsTradingDayOf(calendar, d); });
    // Zero means that no rule applies; it is passed on as 0 and not decoded into a date.
    if (t == 0) return 0;
    DATETIME d{};
    d.FromPackTime(t);
    return d.year * 10000 + d.month * 100 + d.day;
}

int OptionExpiryYmd(int16_t optionMarketCode, int expiryYm) {
    // Futures markets have a calendar section too, so this list is what keeps them from getting an
    // option expiry.
    switch (optionMarketCode) {
    case 2001:
    case 2101:
    case 2201:
    case 2301:
        break;
    default:
        return 0;
    }
    // An exchange's commodity options share one rule, its index options (IO, HO, MO) another.
    return LastTradingYmdOnCalendar(optionMarketCode, optionMarketCode == 2301 ? "IO" : "", expiryYm, true);
}

int OptionExerciseStyle(int16_t optionMarketCode) {
    return optionMarketCode == 2301 ? 0 : 1;
}

// The result points into the universe's own instruments and is valid only as long as they are.
// Without a market or a matching contract, in stays null and index -1, which callers must check.
OptionUnderlying FindOptionUnderlying(const Universe& u, const MarketDef& optionMarket,
                                      const Instrument& option) {
    OptionUnderlying out;
    const MarketDef* m = UnderlyingMarketOf(u, optionMarket);
    if (!m) return out;
    std::string code = option.underlying;
    bool byQuoteCode = false;
    if (optionMarket.code == 2301) {
        code = option.underlying.rfind("HO", 0) == 0 ? "000016" : "000300";
        byQuoteCode = true;
    }
    for (size_t i = 0; i < m->instruments.size(); ++i) {
        const Instrument& in = m->instruments[i];
        // An index is matched by its quote code, a futures contract by its trade code; the first
        // match wins.
        if ((byQuoteCode ? in.code : in.tradeCode) != code) continue;
        out.market = m;
        out.in = &in;
        out.index = static_cast<int>(i);
        break;
    }
    return out;
}

double YearsToExpiry(int ymd, int expiryYmd) {
    // An expiry of 0, from a market without options, lies far in the past and so gives 0 years.
    // The half day on the last trading day keeps Black76Greeks on its full formula. 31 days ahead
    // gives 31 / 365, about 0.085.
    const int64_t days = DayNumber(expiryYmd) - DayNumber(ymd);
    // On the last trading day half a day is left on average; after it nothing (the intrinsic value).
    if (days <= 0) return days == 0 ? 0.5 / kDaysPerYear : 0.0;
    return static_cast<double>(days) / kDaysPerYear;
}

OptionFigureSet ComputeOptionFigures(const PriceGenerator& gen, const MarketDef& optionMarket,
                                     const Instrument& option, const Instrument& underlying,
                                     double optionPrice, double underlyingPrice, int ymd) {
    OptionFigureSet s;
    s.exerciseStyle = OptionExerciseStyle(optionMarket.code);
    // The generator's OptionPrice counts to the option's lastTradingYmd instead; the two dates
    // must agree for the implied volatility to come back near the option's own.
    s.expiryYmd = OptionExpiryYmd(optionMarket.code, option.expiryYm);
    s.years = YearsToExpiry(ymd, s.expiryYmd);
    s.historicalVolatility = 100 * HistoricalVolatility(gen, underlying, ymd);
    double vol = option.volatility;
    // The result is ignored on purpose of the figures: vol is written in either case, so a price
    // out of reach gets Greeks at the nearer bound, shown as 0.1 or 500 percent.
    ImpliedVolatility(optionPrice, underlyingPrice, option.strike, s.years, kOptionRiskFreeRate, option.call,
                      &vol);
    s.impliedVolatility = 100 * vol;
    // Takes vol as a fraction; only the reported fields are scaled to percent.
    s.greeks = Black76Greeks(underlyingPrice, option.strike, s.years, kOptionRiskFreeRate, vol, option.call);
    return s;
}

std::vector<std::pair<std::string, std::string>> OptionDefinitionFiles(const Universe& u, int ymd) {
    // Items per underlying market, each underlying contract once.
    std::map<std::string, std::map<std::string, std::string>> items;
    // Filled under the same keys as items, so the lookup while writing the files finds a name for
    // each market.
    std::map<std::string, std::string> marketNames;
    for (const MarketDef& om : u.Markets()) {
        for (const Instrument& o : om.instruments) {
            if (o.kind != InstrumentKind::Option) continue;
            OptionUnderlying ul = FindOptionUnderlying(u, om, o);
            // An option whose underlying is not listed adds no item, and a market left without
            // items gets no file.
            if (!ul.in) continue;
            // Index options are listed by their month code; futures options by their contract.
            const std::string code = om.code == 2301 ? o.underlying : ul.in->tradeCode;
            char line[256];
            std::snprintf(line, sizeof(line),
                          "    <Item Code=\"%s\" Name=\"%s\" T3003=\"%d\" T3006=\"%d\"/>\r\n",
                          XmlEscape(code).c_str(), XmlEscape(ul.in->name).c_str(),
                          OptionExerciseStyle(om.code), static_cast<int>(o.multiplier));
            // Options of many strikes share an underlying; each overwrites the same entry, so one
            // item remains, with the contract unit of the last option seen.
            items[ul.market->shortName][code] = line;
            marketNames[ul.market->shortName] = ul.market->name;
        }
    }
    char stamp[32];
    // The time is fixed and the maps are sorted, so the same universe and date give the same text.
    std::snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d 08:00:00", ymd / 10000, ymd / 100 % 100, ymd % 100);
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& [shortName, list] : items) {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Root>\r\n  <Class Market=\"" +
                          XmlEscape(marketNames[shortName]) + "\" DateTime=\"" + stamp +
                          "\"/>\r\n  <List>\r\n";
        for (const auto& [code, line] : list)
            xml += line;
        xml += "  </List>\r\n</Root>\r\n";
        files.emplace_back(shortName + "_option.xml", std::move(xml));
    }
    return files;
}

} // namespace sim
