// The simulated market's instrument universe: the Chinese futures, index-futures, treasury-futures
// and option markets with their products, sessions, contract months and the stock-exchange indexes
// they reference, plus two overseas futures markets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sim {

struct ClassDef {
    uint8_t code = 100; // SecurityClass
    // The class's name in the market table, at most 8 characters: a code that the block tree and the
    // program look the class up by ("SHSE2"), never shown.
    std::string name;
    // UTF-8, at most 15 bytes in GBK: what the block menus and the block of the class are called, the
    // exchange's group of the products the class holds; unique in the universe, so that a page that
    // saved the block's name finds this block again.
    std::string caption;
    std::vector<std::pair<int, int>> segments; // hhmm; hours after midnight of a night market + 24
};

enum class InstrumentKind { Index, Stock, Fund, Future, Option };

struct Instrument {
    std::string code;      // quote code
    std::string tradeCode; // code in the trading system (futures and options markets)
    std::string name;      // UTF-8
    InstrumentKind kind = InstrumentKind::Future;
    int classIndex = 0;
    int decimals = 0;
    uint32_t divisor = 1;
    uint16_t multiplier = 1;
    uint16_t volumeUnit = 1;
    double tick = 1;
    double basePrice = 0; // reference level of the generator
    double limitPct = 0;  // daily price limit around the previous settlement, 0 for none
    double volatility = 0.2;
    int expiryYm = 0;    // yyyymm of a contract
    std::string product; // product code of a contract ("cu", "IF")
    // Options.
    std::string underlying; // trading code of the underlying
    bool call = true;
    double strike = 0;
    int lastTradingYmd = 0; // a contract's last trading day (futures and options; 0 for none)
    // The security the option is written on, as the universe lists it: the generator prices the
    // option from that security's own path (volatility above is the option's model volatility).
    std::shared_ptr<const Instrument> underlyingPath;
};

struct MarketDef {
    int16_t code = 0;
    uint8_t type = 1; // MarketType
    std::string name; // UTF-8
    std::string shortName;
    int zone = 8;
    int openHhmm = 0, closeHhmm = 0;
    std::vector<ClassDef> classes;
    std::vector<Instrument> instruments;
    bool HasNightSession() const { return closeHhmm >= 2400; }
};

struct Product {
    const char* code; // lower-case trading product code, or the index-futures letters
    const char* name; // UTF-8 short name
    int classIndex;
    double tick;
    int decimals;
    int multiplier;
    double limitPct;
    double basePrice;
    unsigned monthMask; // bit m-1 set: month m is listed
};

class Universe {
public:
    // The instruments listed on a date (yyyymmdd): contract months from that date on.
    static Universe Build(int ymd);
    // Markets as given (each may be another day's listing), counted as listed on ymd.
    static Universe Of(int ymd, std::vector<MarketDef> markets);

    const std::vector<MarketDef>& Markets() const { return markets_; }
    const MarketDef* FindMarket(int16_t code) const;
    const MarketDef* FindMarket(const std::string& shortName) const;
    int Ymd() const { return ymd_; }
    size_t InstrumentCount() const;

private:
    int ymd_ = 0;
    std::vector<MarketDef> markets_;
};

// The last trading day (yyyymmdd) of a futures contract of a market and product for its delivery month
// (yyyymm): the program's rule on the program's trading calendar (LastTradingYmdOnCalendar); 0 for a
// market without one. Listings, delivery and the quote side all count by it.
int FuturesLastTradingYmd(int16_t marketCode, const std::string& product, int expiryYm);

// Minutes of day of an hhmm value (2500 is 25:00, 1500 minutes).
inline int MinutesOfHhmm(int hhmm) {
    return hhmm / 100 * 60 + hhmm % 100;
}

} // namespace sim
