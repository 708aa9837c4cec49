// The simulated market's instrument universe.
#include "Universe.h"

#include "BondSet.h"
#include "MarketModel.h"
#include "OptionModel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

namespace sim {
namespace {

// Bit v-1 of a contract mask stands for month v, so the twelve low bits cover a year and masks
// combine with a bitwise or.
constexpr unsigned kAll = 0xFFF;
constexpr unsigned kOdd = 0x555;                                              // 1,3,5,7,9,11
constexpr unsigned kEven = 0xAAA;                                             // 2,4,...,12
constexpr unsigned kQuarter = (1u << 2) | (1u << 5) | (1u << 8) | (1u << 11); // 3,6,9,12
// Builds a mask from month numbers, which must be 1 to 12 because v - 1 is the shift count;
// repeated months do no harm. Months({1, 3}) is 0x5, and kEven | 0x5 gives 0xAAF: months 1, 2, 3,
// 4, 6, 8, 10 and 12.
unsigned Months(std::initializer_list<int> ms) {
    unsigned m = 0;
    for (int v : ms)
        m |= 1u << (v - 1);
    return m;
}

// Sessions of the exchanges, hhmm; the next morning of a night market counts from 24:00.
const std::vector<std::pair<int, int>> kNightDay = {{3300, 3415}, {3430, 3530}, {3730, 3900}};
const std::vector<std::pair<int, int>> kDay = {{900, 1015}, {1030, 1130}, {1330, 1500}};
const std::vector<std::pair<int, int>> kStockDay = {{930, 1130}, {1300, 1500}};
const std::vector<std::pair<int, int>> kBondFutures = {{930, 1130}, {1300, 1515}};

// Puts an evening session before the next morning's ones, keeping the segments in ascending order.
// An end past midnight is written above 2400: 2500 is 01:00 and 2630 is 02:30.
std::vector<std::pair<int, int>> Night(int endHhmm) {
    std::vector<std::pair<int, int>> s = {{2100, endHhmm}};
    s.insert(s.end(), kNightDay.begin(), kNightDay.end());
    return s;
}

// Works on its own copy of the string. The cast to unsigned char is needed because std::toupper
// has undefined behaviour for negative char values.
std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Turns a yyyymm number into four digits with leading zeros: 202603 gives "2603".
std::string Yymm(int ym) {
    char buf[8];
    std::snprintf(buf, sizeof(buf), "%02d%02d", ym / 100 % 100, ym % 100);
    return buf;
}

// Counts the month from zero so that division and remainder carry into the year: 202611 plus 3 has
// m = 13, which becomes year 2027 and m = 1, so 202702. The sum m must not fall below zero, since
// the remainder would then be negative; the callers here pass n >= 0.
int AddMonths(int ym, int n) {
    int y = ym / 100, m = ym % 100 - 1 + n;
    y += m / 12;
    m %= 12;
    return y * 100 + m + 1;
}

// Signed distance in months, negative when toYm is the earlier one: from 202511 to 202602 it is 12
// + 2 - 11 = 3.
int MonthsBetween(int fromYm, int toYm) {
    return (toYm / 100 - fromYm / 100) * 12 + toYm % 100 - fromYm % 100;
}

} // namespace

// Passes the six domestic futures markets on to the trading calendar and answers 0 for other
// codes. A 0 lies before every date, so a caller comparing a day with it takes the contract as
// expired. It stands outside the unnamed namespace, so it can be called from other source files.
int FuturesLastTradingYmd(int16_t marketCode, const std::string& product, int expiryYm) {
    switch (marketCode) {
    case 2000:
    case 2100:
    case 2200:
    case 2300:
    case 2400:
    case 2500:
        return LastTradingYmdOnCalendar(marketCode, product, expiryYm, false);
    default:
        return 0;
    }
}

namespace {

// Contract months listed on a date: from the current month while its last trading day has not passed
// (else the next) over a year ahead.
std::vector<int> ListedMonths(int ymd, unsigned mask, int16_t marketCode, const std::string& product,
                              int horizon = 12) {
    int ym = ymd / 100;
    // The comparison is strict, so a contract is still listed on its last trading day itself and
    // the list moves on only the day after.
    if (ymd > FuturesLastTradingYmd(marketCode, product, ym)) ym = AddMonths(ym, 1);
    std::vector<int> out;
    // The horizon counts calendar months looked at, not contracts found. Starting at 202604 with
    // kOdd, twelve steps give 202605, 202607, 202609, 202611, 202701 and 202703. The result is in
    // ascending order, which AddOptions relies on to pick the nearest months.
    for (int i = 0; i < horizon; ++i) {
        int m = AddMonths(ym, i);
        if (mask & (1u << (m % 100 - 1))) out.push_back(m);
    }
    return out;
}

// Rounds to the nearest multiple of the tick but never below one tick, so a tiny model price does
// not become zero. The tick must be positive, as it is the divisor.
double RoundToTick(double v, double tick) {
    return std::max(tick, std::round(v / tick) * tick);
}

// Gives 1 for zero or negative d. The result fits 32 bits up to d = 9; a larger d would wrap
// around.
uint32_t Pow10(int d) {
    uint32_t v = 1;
    while (d-- > 0)
        v *= 10;
    return v;
}

// The month the contango of the contracts counts from: a contract's reference level is its own, whichever
// day the contracts are listed on (the servers list them again each new trading day).
constexpr int kContangoFromYm = 202601;

// Builds one futures contract from its product row and month. The code is in capitals while the
// trade code keeps the product's own case unless upperTrade is set: cu in 202603 becomes code
// CU2603 and trade code cu2603. The last trading day is not set here, so each caller must fill it
// in. For rb at 3100, month 202603 is two months on: 3100 * 1.004 = 3112.4, rounded to 3112.
Instrument Contract(const Product& p, int ym, bool upperTrade, int nameDigits = 4) {
    Instrument in;
    in.product = p.code;
    in.kind = InstrumentKind::Future;
    in.code = Upper(p.code) + Yymm(ym);
    in.tradeCode = (upperTrade ? Upper(p.code) : std::string(p.code)) + Yymm(ym);
    in.name = std::string(p.name) + (nameDigits == 4 ? Yymm(ym) : Yymm(ym).substr(2));
    in.classIndex = p.classIndex;
    in.decimals = p.decimals;
    in.divisor = Pow10(p.decimals);
    // The multiplier is narrowed to 16 bits, so a product row may not exceed 65535; the largest in
    // this file is 20000.
    in.multiplier = static_cast<uint16_t>(p.multiplier);
    in.tick = p.tick;
    in.limitPct = p.limitPct;
    in.expiryYm = ym;
    // A mild contango: later months stand a little higher.
    in.basePrice = RoundToTick(p.basePrice * (1.0 + 0.002 * MonthsBetween(kContangoFromYm, ym)), p.tick);
    // A common default for the commodity contracts; Cffex replaces it for index and bond futures.
    in.volatility = 0.2;
    return in;
}

// How an option's trade code is put together: Prefix gives C78000cu2603, Dash m2605-C-2900, Letter
// SR605C5500 and Index IO2603-C-4600. Dash and Index share one layout and differ only in the
// underlying's code passed in.
enum class OptionStyle { Prefix, Dash, Letter, Index };

// Writes the strike without decimals. Strike steps therefore have to be whole numbers, as they are
// in this file; with a fractional step, neighbouring strikes could round to the same text and give
// two options one code.
std::string FormatStrike(double strike) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%.0f", strike);
    return buf;
}

// Options on the first months of an underlying: strikes around its price, calls and puts, priced at
// the product's volatility.
void AddOptions(MarketDef& market, const std::vector<Instrument>& underlyings, int months, double step,
                double tick, int decimals, int classIndex, OptionStyle style, const char* nameStem,
                double volatility, int ymd) {
    // Counts the underlyings that actually get options. The expiry check comes before the count,
    // so an expired month does not use up one of the allowed months and the next one takes its
    // place.
    int made = 0;
    for (const Instrument& u : underlyings) {
        // Options whose last trading day has passed are no longer listed.
        const int lastTradingYmd = OptionExpiryYmd(market.code, u.expiryYm);
        if (lastTradingYmd < ymd) continue;
        if (made++ >= months) break;
        // The middle strike is the multiple of step nearest the underlying's reference price. Gold
        // at 953.8 with a step of 8 gives 119.225, rounded to 119, so 952, and the strikes run
        // from 920 to 984.
        double atm = std::round(u.basePrice / step) * step;
        const double t = YearsToExpiry(ymd, lastTradingYmd);
        // Nine strikes with a call and a put each make 18 options per month. The middle strike has
        // to be more than four steps above zero, or the lowest strikes would not be positive.
        for (int k = -4; k <= 4; ++k) {
            double strike = atm + k * step;
            for (bool call : {true, false}) {
                Instrument o;
                o.kind = InstrumentKind::Option;
                o.product = u.product;
                // This is the trade code the caller supplied, which IndexOptions has rewritten to
                // an IO or HO code; the product copied above still names the futures product.
                o.underlying = u.tradeCode;
                o.call = call;
                o.strike = strike;
                o.expiryYm = u.expiryYm;
                o.lastTradingYmd = lastTradingYmd;
                std::string cp = call ? "C" : "P";
                std::string ks = FormatStrike(strike);
                // The Letter style cuts the last four characters off the trade code and puts back
                // the last three, so it needs a code that ends in a four-digit year-month: SR2605
                // becomes SR605.
                switch (style) {
                case OptionStyle::Prefix:
                    o.tradeCode = cp + ks + u.tradeCode;
                    break;
                case OptionStyle::Dash:
                case OptionStyle::Index:
                    o.tradeCode = u.tradeCode + "-" + cp + "-" + ks;
                    break;
                case OptionStyle::Letter:
                    // The exchange writes a three-digit year-month in option codes.
                    o.tradeCode = u.tradeCode.substr(0, u.tradeCode.size() - 4) +
                                  u.tradeCode.substr(u.tradeCode.size() - 3) + cp + ks;
                    break;
                }
                // Unlike a future, an option has the same text as code and as trade code.
                o.code = o.tradeCode;
                o.name = std::string(nameStem) + Yymm(u.expiryYm) + (call ? "购" : "沽") + ks;
                o.classIndex = classIndex;
                o.decimals = decimals;
                o.divisor = Pow10(decimals);
                o.multiplier = u.multiplier;
                o.tick = tick;
                o.limitPct = 0;
                o.volatility = volatility;
                // The reference price is the model price at the underlying's own reference price,
                // so it agrees with the strikes chosen around that price. RoundToTick keeps
                // options far out of the money at one tick or more.
                o.basePrice = RoundToTick(
                    Black76Price(u.basePrice, strike, t, kOptionRiskFreeRate, o.volatility, call), tick);
                market.instruments.push_back(o);
            }
        }
    }
}

// Fills in a market's frame and leaves the instruments to the caller. Open and close are hhmm in
// the market's own time and may pass 2400; zone is the offset from UTC in hours, such as 8 for
// China and -6 for Chicago. An instrument's classIndex is a position in the classes given here, so
// their order matters.
MarketDef MakeMarket(int16_t code, uint8_t type, const char* name, const char* shortName, int zone, int open,
                     int close, std::vector<ClassDef> classes) {
    MarketDef m;
    m.code = code;
    m.type = type;
    m.name = name;
    m.shortName = shortName;
    m.zone = zone;
    m.openHhmm = open;
    m.closeHhmm = close;
    m.classes = std::move(classes);
    return m;
}

// Adds the contracts product by product and, within each product, by rising month. The market's
// code must already be set, since it selects the calendar for both the listed months and the last
// trading days.
void AddFutures(MarketDef& m, const std::vector<Product>& products, int ymd, bool upperTrade) {
    for (const Product& p : products)
        for (int ym : ListedMonths(ymd, p.monthMask, m.code, p.code)) {
            Instrument in = Contract(p, ym, upperTrade);
            in.lastTradingYmd = FuturesLastTradingYmd(m.code, p.code, ym);
            m.instruments.push_back(std::move(in));
        }
}

// Returns copies in listing order, nearest month first, so callers may alter them without touching
// the futures market. The product must match in case; an unknown one gives an empty list, and
// AddOptions then adds nothing.
std::vector<Instrument> ContractsOf(const MarketDef& m, const std::string& product) {
    std::vector<Instrument> out;
    for (const Instrument& in : m.instruments)
        if (in.product == product) out.push_back(in);
    return out;
}

// Builds an instrument that is listed without a contract month. The tick is one unit of the last
// decimal: 2 decimals give divisor 100 and tick 0.01. No product, expiry or multiplier is set, so
// callers that need a multiplier set it afterwards.
Instrument Security(const char* code, const char* name, InstrumentKind kind, int classIndex, double price,
                    int decimals, uint16_t volumeUnit, double limitPct) {
    Instrument in;
    in.code = code;
    in.name = name;
    in.kind = kind;
    in.classIndex = classIndex;
    in.basePrice = price;
    in.decimals = decimals;
    in.divisor = Pow10(decimals);
    in.tick = 1.0 / in.divisor;
    in.volumeUnit = volumeUnit;
    in.limitPct = limitPct;
    in.volatility = kind == InstrumentKind::Index ? 0.15 : 0.25;
    return in;
}

// Index futures list the current and next month and the next two quarter months (a month's contract
// trades up to its delivery day, the third Friday); treasury futures the next three quarter months.
std::vector<int> IndexFuturesMonths(int ymd) {
    int ym = ymd / 100;
    // The calendar of IF decides for all four index futures, so they roll to the next month
    // together.
    if (ymd > FuturesLastTradingYmd(2300, "IF", ym)) ym = AddMonths(ym, 1);
    std::vector<int> out = {ym, AddMonths(ym, 1)};
    // The search for quarter months begins after the two nearest ones, so no month is listed
    // twice. Starting at 202604 the list is 202604, 202605, 202606, 202609; starting at 202601 it
    // is 202601, 202602, 202603, 202606.
    int q = AddMonths(ym, 2);
    while (out.size() < 4) {
        if ((q % 100) % 3 == 0) out.push_back(q);
        q = AddMonths(q, 1);
    }
    return out;
}

std::vector<int> BondFuturesMonths(int ymd) {
    std::vector<int> out;
    int ym = ymd / 100;
    // TF decides for all the treasury futures. The step matters only in a quarter month, where it
    // drops the expired contract; in other months the loop below reaches the same quarter month
    // with or without it.
    if (ymd > FuturesLastTradingYmd(2300, "TF", ym)) ym = AddMonths(ym, 1);
    // The starting month itself counts if it is a quarter month: from 202604 the list is 202606,
    // 202609, 202612, and from 202606 it is the same.
    for (int q = ym; out.size() < 3; q = AddMonths(q, 1))
        if ((q % 100) % 3 == 0) out.push_back(q);
    return out;
}

// The treasury bonds that the treasury futures deliver, as a class of their own in a market.
void AddTreasuryBonds(MarketDef& m, const ClassDef& bondClass, int ymd) {
    // The class has to be appended before the bonds are built, because their class index is taken
    // as the last position in the list.
    m.classes.push_back(bondClass);
    for (const TreasuryBond& b : TreasuryBonds(ymd)) {
        Instrument in = Security(b.code.c_str(), b.name.c_str(), InstrumentKind::Fund,
                                 static_cast<int>(m.classes.size()) - 1, b.price, 3, 10, 0.10);
        // Replaces the 0.25 that Security gives to everything but indexes, which is far too lively
        // for a bond.
        in.volatility = 0.02;
        m.instruments.push_back(in);
    }
}

MarketDef Cffex(int ymd) {
    MarketDef m = MakeMarket(
        2300, 1, "中国金融期货交易所", "ZJS", 8, 930, 1515,
        {{100, "IDXFUT", "中金股指期货", kStockDay}, {102, "BONDFUT", "中金国债期货", kBondFutures}});
    // One row per financial future. The field cls is both the position in the market's classes and
    // the switch between index (0) and bond (1) rules for months, decimals and volatility.
    struct Fin {
        const char* code;
        const char* number; // quote codes are "04" + number + month
        const char* name;
        int cls;
        double tick;
        int decimals;
        int multiplier;
        double limit;
        double price;
    };
    const Fin fins[] = {
        {"IF", "01", "沪深300股指", 0, 0.2, 3, 300, 0.10, 4600},
        {"TF", "02", "五年国债", 1, 0.005, 3, 10000, 0.012, 106.0},
        {"IH", "03", "上证50股指", 0, 0.2, 3, 300, 0.10, 3000},
        {"IC", "04", "中证500股指", 0, 0.2, 3, 200, 0.10, 7200},
        {"IM", "05", "中证1000股指", 0, 0.2, 3, 200, 0.10, 7400},
        {"TS", "06", "二年国债", 1, 0.002, 3, 20000, 0.005, 102.5},
        {"T", "07", "十年国债", 1, 0.005, 3, 10000, 0.02, 108.5},
        {"TL", "08", "三十年国债", 1, 0.01, 3, 10000, 0.035, 118.0},
    };
    for (const Fin& f : fins) {
        // The month mask is only there to complete the row: the listed months come from the two
        // functions below, not from ListedMonths.
        Product p{f.code, f.name, f.cls, f.tick, f.decimals, f.multiplier, f.limit, f.price, kAll};
        for (int ym : f.cls == 0 ? IndexFuturesMonths(ymd) : BondFuturesMonths(ymd)) {
            Instrument in = Contract(p, ym, true);
            in.lastTradingYmd = FuturesLastTradingYmd(m.code, f.code, ym);
            // Replaces the code made by Contract: IF in 202603 becomes 040103. It holds the month
            // without the year, which stays unambiguous because the listed contracts of a product
            // span less than twelve months.
            in.code = std::string("04") + f.number + Yymm(ym).substr(2);
            in.tradeCode = std::string(f.code) + Yymm(ym);
            // Prices in thousandths so that a settlement price is a multiple of 100 units.
            in.divisor = 1000;
            // Decimals and divisor are set apart here, whereas Contract derives one from the
            // other: an index future shows one decimal but still counts in thousandths.
            in.decimals = f.cls == 0 ? 1 : 3;
            // Bond prices move far less than equity indexes.
            in.volatility = f.cls == 0 ? 0.18 : 0.015;
            m.instruments.push_back(in);
        }
    }
    // The bonds the treasury futures deliver, listed beside them for basis trading (after the
    // contracts, so that the contracts keep their places).
    ClassDef bonds = TreasuryBondClass();
    // The Shanghai market lists the same bonds under the class's unchanged name, so this copy gets
    // a name and caption of its own.
    bonds.name = "TFBOND";
    bonds.caption = "可交割国债";
    AddTreasuryBonds(m, bonds, ymd);
    return m;
}

// The stock exchanges: the indexes that index futures and options reference, ETFs, stocks.
MarketDef ShanghaiStocks(int ymd) {
    // The class order fixes the indexes used below: 0 for indexes, 1 for shares, 2 for funds; the
    // bonds added at the end become 3.
    MarketDef sh = MakeMarket(1000, 0, "上海证券交易所", "SH", 8, 930, 1500,
                              {{10, "SHIDX", "沪市指数", kStockDay},
                               {20, "SHSE2", "沪市A股", kStockDay},
                               {20, "SHSE8", "沪市基金", kStockDay}});
    // This assignment replaces the whole list, so the bonds can only be added after it. The levels
    // of 000016, 000300, 000905 and 000852 equal those of IH, IF, IC and IM in Cffex; change them
    // together, or the futures' reference prices drift away from their indexes.
    sh.instruments = {
        Security("000001", "上证指数", InstrumentKind::Index, 0, 3900, 2, 1, 0),
        Security("000002", "A股指数", InstrumentKind::Index, 0, 4090, 2, 1, 0),
        Security("000003", "B股指数", InstrumentKind::Index, 0, 260, 2, 1, 0),
        Security("000016", "上证50", InstrumentKind::Index, 0, 3000, 2, 1, 0),
        Security("000300", "沪深300", InstrumentKind::Index, 0, 4600, 2, 1, 0),
        Security("000905", "中证500", InstrumentKind::Index, 0, 7200, 2, 1, 0),
        Security("000852", "中证1000", InstrumentKind::Index, 0, 7400, 2, 1, 0),
        Security("600000", "浦发银行", InstrumentKind::Stock, 1, 13.2, 2, 100, 0.10),
        Security("600036", "招商银行", InstrumentKind::Stock, 1, 42.5, 2, 100, 0.10),
        Security("600519", "贵州茅台", InstrumentKind::Stock, 1, 1450, 2, 100, 0.10),
        Security("601318", "中国平安", InstrumentKind::Stock, 1, 57.8, 2, 100, 0.10),
        Security("601857", "中国石油", InstrumentKind::Stock, 1, 8.6, 2, 100, 0.10),
        Security("510050", "上证50ETF", InstrumentKind::Fund, 2, 3.05, 3, 100, 0.10),
        Security("510300", "沪深300ETF", InstrumentKind::Fund, 2, 4.70, 3, 100, 0.10),
        Security("510500", "中证500ETF", InstrumentKind::Fund, 2, 7.30, 3, 100, 0.10),
    };
    // Treasury bonds that the treasury futures deliver.
    AddTreasuryBonds(sh, TreasuryBondClass(), ymd);
    return sh;
}

// Takes no date because nothing listed here expires. Codes are unique only within a market: 000001
// is a share here and an index in Shanghai, so a lookup needs the market as well.
MarketDef ShenzhenStocks() {
    MarketDef sz = MakeMarket(1001, 0, "深圳证券交易所", "SZ", 8, 930, 1500,
                              {{10, "SZIDX", "深市指数", kStockDay},
                               {20, "SZSE2", "深市A股", kStockDay},
                               {20, "SZSE10", "深市基金", kStockDay}});
    sz.instruments = {
        Security("399001", "深证成指", InstrumentKind::Index, 0, 13000, 2, 1, 0),
        Security("399002", "深成指R", InstrumentKind::Index, 0, 16500, 2, 1, 0),
        Security("399003", "成份B指", InstrumentKind::Index, 0, 7800, 2, 1, 0),
        Security("399005", "中小100", InstrumentKind::Index, 0, 8000, 2, 1, 0),
        Security("399006", "创业板指", InstrumentKind::Index, 0, 3000, 2, 1, 0),
        Security("000001", "平安银行", InstrumentKind::Stock, 1, 11.6, 2, 100, 0.10),
        Security("000002", "万科A", InstrumentKind::Stock, 1, 6.9, 2, 100, 0.10),
        Security("000858", "五粮液", InstrumentKind::Stock, 1, 128.0, 2, 100, 0.10),
        Security("300750", "宁德时代", InstrumentKind::Stock, 1, 380.0, 2, 100, 0.20),
        Security("159919", "300ETF", InstrumentKind::Fund, 2, 4.75, 3, 100, 0.10),
        Security("159915", "创业板ETF", InstrumentKind::Fund, 2, 2.95, 3, 100, 0.20),
    };
    return sz;
}

// The commodity exchanges: a class for each of the exchange's groups of products, split where the
// products of a group trade in different sessions. The caption of a group that other exchanges and the
// cross-exchange product blocks also have begins with its exchange (上期, 大商, 郑商).
MarketDef Shfe(int ymd) {
    // The market runs from 21:00 to 15:00 the next day, written 3900, while each class has its own
    // night end: 01:00 for base metals, 02:30 for precious metals and 23:00 for the rest.
    MarketDef sqs = MakeMarket(2000, 1, "上海期货交易所", "SQS", 8, 2100, 3900,
                               {{100, "SQS1", "上期有色金属", Night(2500)},
                                {100, "SQS2", "上期贵金属", Night(2630)},
                                {100, "SQS3", "上期黑色系", Night(2300)},
                                {100, "SQS4", "上期能源化工", Night(2300)}});
    // The columns are code, name, class, tick, decimals, multiplier, price limit, reference price
    // and month mask. The class number must point into the list above, since it also decides the
    // trading sessions.
    AddFutures(sqs,
               {{"cu", "沪铜", 0, 10, 0, 5, 0.07, 78000, kAll},
                {"al", "沪铝", 0, 5, 0, 5, 0.07, 20500, kAll},
                {"zn", "沪锌", 0, 5, 0, 5, 0.07, 22500, kAll},
                {"pb", "沪铅", 0, 5, 0, 5, 0.07, 17000, kAll},
                {"ni", "沪镍", 0, 10, 0, 1, 0.08, 122000, kAll},
                {"sn", "沪锡", 0, 10, 0, 1, 0.08, 270000, kAll},
                {"ss", "不锈钢", 0, 5, 0, 5, 0.07, 12800, kAll},
                {"ao", "氧化铝", 0, 1, 0, 20, 0.07, 3100, kAll},
                {"au", "沪金", 1, 0.02, 2, 1000, 0.08, 950, kEven | Months({1, 3})},
                {"ag", "沪银", 1, 1, 0, 15, 0.09, 11000, kAll},
                {"rb", "螺纹钢", 2, 1, 0, 10, 0.07, 3100, kAll},
                {"hc", "热卷", 2, 1, 0, 10, 0.07, 3250, kAll},
                {"fu", "燃油", 3, 1, 0, 10, 0.08, 2900, kAll},
                {"bu", "沥青", 3, 1, 0, 10, 0.08, 3300, kAll},
                {"ru", "橡胶", 3, 5, 0, 10, 0.08, 15500, Months({1, 3, 4, 5, 6, 7, 8, 9, 10, 11})},
                {"sp", "纸浆", 3, 2, 0, 10, 0.07, 5400, kAll},
                {"wr", "线材", 2, 1, 0, 10, 0.07, 3500, kAll}},
               ymd, false);
    return sqs;
}

MarketDef Ine(int ymd) {
    // The last class has no night session although the market opens at 21:00; its day segments
    // still count from 24:00 like those of its neighbours.
    MarketDef ine = MakeMarket(2400, 1, "上海国际能源交易中心", "NYZX", 8, 2100, 3900,
                               {{100, "NYZX1", "国际铜", Night(2500)},
                                {100, "NYZX2", "原油", Night(2630)},
                                {100, "NYZX3", "燃油橡胶", Night(2300)},
                                {100, "NYZX4", "集运指数", kNightDay}});
    AddFutures(ine,
               {{"sc", "原油", 1, 0.1, 1, 1000, 0.10, 480, kAll},
                {"bc", "国际铜", 0, 10, 0, 5, 0.07, 70000, kAll},
                {"lu", "低硫燃油", 2, 1, 0, 10, 0.08, 3400, kAll},
                {"nr", "20号胶", 2, 5, 0, 10, 0.08, 12500, kAll},
                {"ec", "集运欧线", 3, 0.1, 1, 50, 0.18, 1600, kEven}},
               ymd, false);
    return ine;
}

MarketDef Dce(int ymd) {
    // Eggs and live hogs sit in a class of their own because they trade only by day, while the
    // other three classes start at 21:00.
    MarketDef dss = MakeMarket(2100, 1, "大连商品交易所", "DSS", 8, 2100, 3900,
                               {{100, "DSS1", "大商农产品", Night(2300)},
                                {100, "DSS2", "大商畜牧", kNightDay},
                                {100, "DSS3", "大商黑色系", Night(2300)},
                                {100, "DSS4", "大商能源化工", Night(2300)}});
    AddFutures(dss,
               {{"m", "豆粕", 0, 1, 0, 10, 0.06, 2900, Months({1, 3, 5, 7, 8, 9, 11, 12})},
                {"y", "豆油", 0, 2, 0, 10, 0.06, 8000, Months({1, 3, 5, 7, 8, 9, 11, 12})},
                {"p", "棕榈油", 0, 2, 0, 10, 0.07, 8800, kAll},
                {"c", "玉米", 0, 1, 0, 10, 0.05, 2200, kOdd},
                {"cs", "淀粉", 0, 1, 0, 10, 0.05, 2550, kOdd},
                {"a", "豆一", 0, 1, 0, 10, 0.06, 3900, kOdd},
                {"b", "豆二", 0, 1, 0, 10, 0.06, 3600, kAll},
                {"i", "铁矿石", 2, 0.5, 1, 100, 0.11, 780, kAll},
                {"j", "焦炭", 2, 0.5, 1, 100, 0.11, 1650, kAll},
                {"jm", "焦煤", 2, 0.5, 1, 60, 0.11, 1150, kAll},
                {"l", "塑料", 3, 1, 0, 5, 0.06, 7200, kAll},
                {"v", "PVC", 3, 1, 0, 5, 0.06, 4900, kAll},
                {"pp", "聚丙烯", 3, 1, 0, 5, 0.06, 7000, kAll},
                {"eg", "乙二醇", 3, 1, 0, 10, 0.07, 4300, kAll},
                {"eb", "苯乙烯", 3, 1, 0, 5, 0.07, 7200, kAll},
                {"pg", "液化气", 3, 1, 0, 20, 0.07, 4300, kAll},
                {"jd", "鸡蛋", 1, 1, 0, 10, 0.06, 3400, kAll},
                {"lh", "生猪", 1, 5, 0, 16, 0.08, 12500, kOdd}},
               ymd, false);
    return dss;
}

MarketDef Czce(int ymd) {
    // Classes 1 and 3 trade by day only. The trade codes are in capitals here, unlike those of the
    // other commodity exchanges.
    MarketDef zss = MakeMarket(2200, 1, "郑州商品交易所", "ZSS", 8, 2100, 3900,
                               {{100, "ZSS1", "郑商农产品", Night(2300)},
                                {100, "ZSS2", "郑商农副产品", kNightDay},
                                {100, "ZSS3", "郑商能源化工", Night(2300)},
                                {100, "ZSS4", "郑商铁合金", kNightDay}});
    AddFutures(zss,
               {{"SR", "白糖", 0, 1, 0, 10, 0.06, 5500, kOdd},
                {"CF", "棉花", 0, 5, 0, 5, 0.06, 13500, kOdd},
                {"TA", "PTA", 2, 2, 0, 5, 0.06, 4700, kAll},
                {"MA", "甲醇", 2, 1, 0, 10, 0.07, 2400, kAll},
                {"RM", "菜粕", 0, 1, 0, 10, 0.06, 2500, Months({1, 3, 5, 7, 8, 9, 11})},
                {"OI", "菜油", 0, 1, 0, 10, 0.06, 9500, kOdd},
                {"FG", "玻璃", 2, 1, 0, 20, 0.07, 1100, kAll},
                {"SA", "纯碱", 2, 1, 0, 20, 0.07, 1250, kAll},
                {"PX", "对二甲苯", 2, 2, 0, 5, 0.07, 6600, kAll},
                {"SH", "烧碱", 2, 1, 0, 30, 0.07, 2400, kAll},
                {"AP", "苹果", 1, 1, 0, 10, 0.07, 8000, Months({1, 3, 4, 5, 10, 11, 12})},
                {"UR", "尿素", 2, 1, 0, 20, 0.06, 1700, kAll},
                {"SF", "硅铁", 3, 2, 0, 5, 0.07, 5800, kAll},
                {"SM", "锰硅", 3, 2, 0, 5, 0.07, 5900, kAll},
                {"PK", "花生", 1, 2, 0, 5, 0.06, 8000, Months({1, 3, 4, 10, 11, 12})},
                {"CJ", "红枣", 1, 5, 0, 5, 0.07, 9000, Months({1, 3, 5, 7, 9, 12})}},
               ymd, true);
    return zss;
}

MarketDef Gfex(int ymd) {
    // With no night session at all, this market uses plain day times from 900 to 1500 instead of
    // the ones counted from 24:00.
    MarketDef gqs =
        MakeMarket(2500, 1, "广州期货交易所", "GQS", 8, 900, 1500, {{100, "GQS1", "广期新能源", kDay}});
    AddFutures(gqs,
               {{"si", "工业硅", 0, 5, 0, 5, 0.09, 9000, kAll},
                {"lc", "碳酸锂", 0, 20, 0, 1, 0.09, 75000, kAll},
                {"ps", "多晶硅", 0, 5, 0, 3, 0.09, 50000, kAll}},
               ymd, false);
    return gqs;
}

// Options on the futures and on the indexes, each exchange's options a market of its own whose name tells
// it from the exchange's futures (a list's tab, a saved page's block are found by it).
MarketDef ShfeOptions(const MarketDef& sqs, int ymd) {
    // The futures market must be complete before this runs, since strikes, months and multipliers
    // all come from its contracts. Copper goes to class 0 and gold to class 1, whose night
    // sessions end at different times.
    MarketDef sqso = MakeMarket(
        2001, 1, "上期所期权", "SQSO", 8, 2100, 3900,
        {{110, "SQSO1", "上期有色期权", Night(2500)}, {110, "SQSO2", "上期贵金属期权", Night(2630)}});
    AddOptions(sqso, ContractsOf(sqs, "cu"), 3, 1000, 1, 0, 0, OptionStyle::Prefix, "铜", 0.16, ymd);
    AddOptions(sqso, ContractsOf(sqs, "au"), 3, 8, 0.02, 2, 1, OptionStyle::Prefix, "金", 0.14, ymd);
    return sqso;
}

MarketDef DceOptions(const MarketDef& dss, int ymd) {
    MarketDef dsso = MakeMarket(2101, 1, "大商所期权", "DSSO", 8, 2100, 3900,
                                {{110, "DSSO1", "大商期权", Night(2300)}});
    AddOptions(dsso, ContractsOf(dss, "m"), 3, 50, 0.5, 1, 0, OptionStyle::Dash, "豆粕", 0.20, ymd);
    AddOptions(dsso, ContractsOf(dss, "i"), 3, 10, 0.1, 1, 0, OptionStyle::Dash, "铁矿", 0.30, ymd);
    return dsso;
}

MarketDef CzceOptions(const MarketDef& zss, int ymd) {
    MarketDef zsso = MakeMarket(2201, 1, "郑商所期权", "ZSSO", 8, 2100, 3900,
                                {{110, "ZSSO1", "郑商期权", Night(2300)}});
    // The Letter style turns contract SR2605 into option codes such as SR605C5500.
    AddOptions(zsso, ContractsOf(zss, "SR"), 3, 100, 0.5, 1, 0, OptionStyle::Letter, "白糖", 0.14, ymd);
    AddOptions(zsso, ContractsOf(zss, "CF"), 3, 200, 1, 0, 0, OptionStyle::Letter, "棉花", 0.16, ymd);
    return zsso;
}

MarketDef IndexOptions(const MarketDef& zjs, int ymd) {
    MarketDef zjso = MakeMarket(2301, 1, "中金所期权", "ZJSO", 8, 930, 1500,
                                {{112, "IDXOPT", "中金股指期权", kStockDay}});
    // Works on copies of the IF and IH contracts, so the changes below leave the futures market as
    // it is. The options take over the futures' months and reference prices.
    std::vector<Instrument> indexUnderlyings;
    for (const Instrument& in : zjs.instruments)
        if (in.product == "IF" || in.product == "IH") indexUnderlyings.push_back(in);
    std::vector<Instrument> ifs, ihs;
    for (const Instrument& in : indexUnderlyings)
        (in.product == "IF" ? ifs : ihs).push_back(in);
    for (auto* list : {&ifs, &ihs}) {
        // The trade code must be changed before AddOptions runs, because it becomes both the stem
        // of the option codes and the options' underlying. The multiplier of 100 likewise replaces
        // the futures' 300 before it is copied.
        for (Instrument& in : *list) {
            // Index options are written on the index: IO on the CSI 300, HO on the SSE 50.
            in.tradeCode = (in.product == "IF" ? "IO" : "HO") + Yymm(in.expiryYm);
            in.multiplier = 100;
        }
    }
    AddOptions(zjso, ifs, 4, 50, 0.2, 1, 0, OptionStyle::Index, "300期权", 0.18, ymd);
    AddOptions(zjso, ihs, 4, 25, 0.2, 1, 0, OptionStyle::Index, "50期权", 0.17, ymd);
    return zjso;
}

// Overseas futures, in their own time zones with summer time; prices per unit.
MarketDef Lme() {
    // The times are London's own, 01:00 to 19:00, and do not go past midnight.
    MarketDef lme = MakeMarket(3000, 4, "伦敦金属交易所", "LME", 0, 100, 1900,
                               {{130, "LME", "伦敦有色金属", {{100, 1900}}}});
    lme.instruments = {Security("CA3M", "LME铜", InstrumentKind::Future, 0, 9800, 1, 1, 0),
                       Security("AH3M", "LME铝", InstrumentKind::Future, 0, 2600, 1, 1, 0),
                       Security("ZS3M", "LME锌", InstrumentKind::Future, 0, 2900, 1, 1, 0)};
    for (Instrument& in : lme.instruments)
        in.multiplier = 1;
    return lme;
}

MarketDef Cme() {
    // In Chicago time the session runs from 17:00 to 16:00 the next day, written 4000.
    MarketDef cme = MakeMarket(3100, 4, "芝加哥商业交易所", "CME", -6, 1700, 4000,
                               {{130, "CME", "芝加哥期货", {{1700, 4000}}}});
    cme.instruments = {Security("GC", "COMEX黄金", InstrumentKind::Future, 0, 4000, 1, 1, 0),
                       Security("CL", "NYMEX原油", InstrumentKind::Future, 0, 65, 2, 1, 0),
                       Security("ZS", "CBOT大豆", InstrumentKind::Future, 0, 1050, 2, 1, 0),
                       Security("ES", "标普500", InstrumentKind::Future, 0, 6500, 2, 1, 0)};
    for (Instrument& in : cme.instruments)
        in.multiplier = 1;
    return cme;
}

} // namespace

// Wraps ready-made markets just as they are. It does not link instruments to their underlyings as
// Build does, so the markets passed in must already carry those links if they are wanted.
Universe Universe::Of(int ymd, std::vector<MarketDef> markets) {
    Universe u;
    u.ymd_ = ymd;
    u.markets_ = std::move(markets);
    return u;
}

// Builds the whole market for one date in a fixed order: futures first, then the options derived
// from them, then the move into the universe, and last the links from futures and options to what
// they follow. The links come after the move because they are looked up in the finished list.
Universe Universe::Build(int ymd) {
    Universe u;
    u.ymd_ = ymd;
    MarketDef sh = ShanghaiStocks(ymd);
    MarketDef sz = ShenzhenStocks();
    MarketDef zjs = Cffex(ymd);
    MarketDef sqs = Shfe(ymd);
    MarketDef ine = Ine(ymd);
    MarketDef dss = Dce(ymd);
    MarketDef zss = Czce(ymd);
    MarketDef gqs = Gfex(ymd);
    // The option markets read the futures markets, so they have to be built before those are moved
    // from below.
    MarketDef sqso = ShfeOptions(sqs, ymd);
    MarketDef dsso = DceOptions(dss, ymd);
    MarketDef zsso = CzceOptions(zss, ymd);
    MarketDef zjso = IndexOptions(zjs, ymd);
    MarketDef lme = Lme();
    MarketDef cme = Cme();

    // A futures terminal's operator lists the domestic futures exchanges first.
    u.markets_ = {std::move(sqs), std::move(dss),  std::move(zss),  std::move(zjs),  std::move(ine),
                  std::move(gqs), std::move(sqso), std::move(dsso), std::move(zsso), std::move(zjso),
                  std::move(sh),  std::move(sz),   std::move(lme),  std::move(cme)};

    // A future on an index trades at its index and a basis.
    static const std::map<std::string, std::string> kIndexOf = {
        {"IF", "000300"}, {"IH", "000016"}, {"IC", "000905"}, {"IM", "000852"}};
    // Points into u.markets_, so the list of markets must not grow or be reordered while the links
    // are being set.
    const MarketDef* shanghai = u.FindMarket(static_cast<int16_t>(1000));
    for (MarketDef& m : u.markets_) {
        for (Instrument& f : m.instruments) {
            const auto index = kIndexOf.find(f.product);
            // Options on index futures carry the product IF or IH too, so the kind has to be
            // checked as well. Overseas futures have no product and drop out here.
            if (f.kind != InstrumentKind::Future || index == kIndexOf.end() || !shanghai) continue;
            for (const Instrument& i : shanghai->instruments)
                if (i.kind == InstrumentKind::Index && i.code == index->second)
                    f.underlyingPath = std::make_shared<const Instrument>(i);
        }
    }
    // Each option carries the security it is written on, so that its prices follow that security.
    std::map<const Instrument*, std::shared_ptr<const Instrument>> paths;
    // This pass follows the one for futures because it copies the underlying as it stands,
    // including any index link that was just set.
    for (MarketDef& m : u.markets_) {
        for (Instrument& o : m.instruments) {
            if (o.kind != InstrumentKind::Option) continue;
            const OptionUnderlying ul = FindOptionUnderlying(u, m, o);
            // An option whose underlying cannot be found stays listed, with underlyingPath left
            // unset.
            if (!ul.in) continue;
            // The map is keyed by the underlying's address, so all options on one security share a
            // single copy. The addresses hold because the loop changes only a field of the options
            // and adds no instruments. The shared copy does not depend on the universe's own
            // lists, so it survives moving or copying the universe.
            auto& path = paths[ul.in];
            if (!path) path = std::make_shared<const Instrument>(*ul.in);
            o.underlyingPath = path;
        }
    }
    return u;
}

// Returns a pointer into the universe, or null for an unknown code; it is valid only while the
// universe lives and its markets stay in place.
const MarketDef* Universe::FindMarket(int16_t code) const {
    for (const MarketDef& m : markets_)
        if (m.code == code) return &m;
    return nullptr;
}

// Looks up by the exact short name, such as SQS or SQSO, with case mattering; null if there is
// none.
const MarketDef* Universe::FindMarket(const std::string& shortName) const {
    for (const MarketDef& m : markets_)
        if (m.shortName == shortName) return &m;
    return nullptr;
}

// Adds up the markets on each call. A bond listed in both Shanghai and the financial futures
// market counts twice.
size_t Universe::InstrumentCount() const {
    size_t n = 0;
    for (const MarketDef& m : markets_)
        n += m.instruments.size();
    return n;
}

} // namespace sim
