// What the trading server knows of the market: the tradable futures and options of the simulated
// universe with their exchanges and sessions, the trading clock (China time, trading days, sessions), and a small
// interface that gives the current quote of a contract at a moment. The matching reads prices only
// through that interface, so it follows whatever market model stands behind it.
#pragma once

#include "DataSet.h"
#include "MarketModel.h"
#include "PriceGen.h"
#include "Universe.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

// Milliseconds since 1970 (UTC) of the server's clock.
using ClockFn = std::function<int64_t()>;
int64_t SystemNowMs();

// A moment in China time (UTC+8).
struct ChinaTime {
    int ymd = 0;    // calendar date
    int hhmmss = 0; // time of day
    int Hhmm() const { return hhmmss / 100; }
};
ChinaTime ToChinaTime(int64_t utcMs);
int64_t FromChinaTime(int ymd, int hhmmss);
// IsWeekday, NextWeekday and AddDays are the market model's; PrevWeekday is the data set's.

// One contract the broker offers.
struct TradeContract {
    std::string code;     // trading code
    std::string exchange; // SHFE, INE, DCE, CZCE, GFEX, CFFEX
    std::string product;
    std::string name; // UTF-8
    const MarketDef* market = nullptr;
    const Instrument* instrument = nullptr;
    int multiplier = 1;
    double tick = 1;
    std::vector<std::pair<int, int>> segments; // hhmm, night markets extended past 2400
    // An option: a call or a put at the strike, written on the underlying (the futures contract, or the
    // index of an index option), whose price its seller's margin is counted from.
    bool option = false;
    bool call = true;
    double strike = 0;
    std::shared_ptr<const TradeContract> underlying;
};

// The trading day a moment belongs to (a night session counts for the next weekday), 0 for a moment of
// no trading day. Night markets open at 21:00 of the evening before.
int TradingDayOf(const ChinaTime& t);
// The session state of a contract at a moment.
enum class SessionState { Trading, Paused, Closed };
SessionState SessionOf(const TradeContract& c, const ChinaTime& t);

struct MarketQuote {
    bool valid = false;
    double last = 0, bid = 0, ask = 0;
    int32_t bidVolume = 0, askVolume = 0;
    double preSettle = 0, preClose = 0, upper = 0, lower = 0;
    double volume = 0;      // traded today
    double tradeVolume = 0; // of the latest trade
};

// The current quote of a contract.
class MarketFeed {
public:
    virtual ~MarketFeed() = default;
    virtual MarketQuote Current(const TradeContract& c, int64_t nowMs) = 0;
    // The settlement price of a contract on a trading day (statements).
    virtual double Settlement(const TradeContract& c, int tradingDay) = 0;
};

// The seeded market model: the day's ticks of the price generator, the latest one at the moment asked.
// Its settlements are the quote side's (the day's volume-weighted average, a contract's final settlement
// on its last trading day).
class ModelFeed : public MarketFeed {
public:
    explicit ModelFeed(uint64_t seed);
    MarketQuote Current(const TradeContract& c, int64_t nowMs) override;
    double Settlement(const TradeContract& c, int tradingDay) override;

private:
    const std::vector<SimTick>& DayTicks(const TradeContract& c, int day);
    double SettlementLocked(const TradeContract& c, int tradingDay);
    PriceGenerator gen_;
    MarketModel model_;
    std::mutex mutex_;
    std::map<std::pair<std::string, int>, std::vector<SimTick>> ticks_;
    std::map<std::pair<std::string, int>, double> settlements_;
};

// A price path laid over another feed: from the start time the last price moves in equal steps from one
// level to another over the given seconds and stays there (crossing every level between at a known time).
struct PriceRamp {
    std::string contract;
    double from = 0, to = 0;
    int startHhmmss = 0; // China time on any day
    int seconds = 0;
};
class PathFeed : public MarketFeed {
public:
    PathFeed(std::shared_ptr<MarketFeed> base, std::vector<PriceRamp> paths)
        : base_(std::move(base)), paths_(std::move(paths)) {}
    MarketQuote Current(const TradeContract& c, int64_t nowMs) override;
    double Settlement(const TradeContract& c, int tradingDay) override {
        return base_->Settlement(c, tradingDay);
    }

private:
    std::shared_ptr<MarketFeed> base_;
    std::vector<PriceRamp> paths_;
};

class PricePath;

// The push server's scripted price path file (see PricePath.h) laid over another feed: a contract a step
// names trades at the step's price from its time on (bid one tick under, ask one tick over), so that the
// trading server's matching follows the prices the program is shown.
class StepFileFeed : public MarketFeed {
public:
    StepFileFeed(std::shared_ptr<MarketFeed> base, const std::string& file);
    ~StepFileFeed() override;
    MarketQuote Current(const TradeContract& c, int64_t nowMs) override;
    double Settlement(const TradeContract& c, int tradingDay) override {
        return base_->Settlement(c, tradingDay);
    }

private:
    std::shared_ptr<MarketFeed> base_;
    std::unique_ptr<PricePath> steps_;
};

// Quotes set by hand (tests).
class ScriptedFeed : public MarketFeed {
public:
    void Set(const std::string& contract, const MarketQuote& q);
    // The settlement of a day; without one the quote's last price stands for it.
    void SetSettlement(const std::string& contract, int tradingDay, double price);
    MarketQuote Current(const TradeContract& c, int64_t nowMs) override;
    double Settlement(const TradeContract& c, int tradingDay) override;

private:
    std::mutex mutex_;
    std::map<std::string, MarketQuote> quotes_;
    std::map<std::pair<std::string, int>, double> settlements_;
};

// The futures of the universe that the broker offers, with their exchange ids, then the options of the
// exchanges' option markets (each exchange's options are traded under its id).
std::vector<TradeContract> TradeContractsOf(const Universe& u);
// The exchange ids in the broker's order and whether each keeps today's positions apart.
struct ExchangeInfo {
    std::string id;
    int16_t marketCode = 0;
    bool closeToday = false;
};
const std::vector<ExchangeInfo>& Exchanges();

} // namespace sim
