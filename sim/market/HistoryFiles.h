// The simulated market's history in the layouts of the local market data files: for one trading
// day of one instrument, the quote stream the push server would send and the tick, trend, bar and
// history-trend records that the info server would store for the same stream.
#pragma once

#include "PriceGen.h"
#include "Universe.h"
#include "marketdata/MarketFileRecords.h"
#include "marketdata/MarketRecords.h"

#include <string>
#include <vector>

namespace sim {

struct QuoteEvent {
    DATETIME clock; // market clock, extended hours for a night market
    STKQUOTE quote; // the snapshot after this trade
    uint32_t flags; // change flags: trade, and buyer- or seller-initiated
};

struct DaySeries {
    std::vector<QuoteEvent> quotes;
    std::vector<TICK> ticks; // file form: cumulative volume, extended hours
    TRENDHEAD trendHead{};
    std::vector<TRENDPOINT> trend;    // the opening point, then one per trading minute
    std::vector<HTRENDPOINT> history; // the same day as a history-trend block
    std::vector<BAR> minuteBars;      // stamped with the end of their minute, calendar time
    BAR dayBar{};
};

// Minutes of day of a class's segments (extended for the morning of a night market).
std::vector<std::pair<int, int>> SegmentMinutes(const ClassDef& c);
// eveningYmd: the calendar day on which the trading day's first segment starts. cutSecond >= 0 keeps the
// day as it stood then (extended second of the day: the trades up to it, trend points and bars up to its
// minute); -1 the whole day.
DaySeries MakeDaySeries(const MarketDef& m, const Instrument& in, const PriceGenerator& gen, int tradeYmd,
                        int prevYmd, int eveningYmd, int fridayEx, int ticksPerMinute, int cutSecond = -1);
// The settlement price of a trading day as the exchanges set it for a day that ends nothing: the day's
// volume-weighted average price (of the trades MarketDay holds), rounded to the tick; 0 without trades
// and for what does not settle (indexes, stocks, funds).
double DaySettlement(const MarketDef& m, const Instrument& in, const PriceGenerator& gen, int ymd);
// Groups of up to g consecutive bars of one day.
std::vector<BAR> GroupBars(const std::vector<BAR>& dayBars, int g);

// The `days` trading days (weekdays) ending at the last weekday at or before ymd, oldest first.
std::vector<int> TradingDays(int ymd, int days);
// One trading day of an instrument as the files hold it: a night market's day begins the evening
// before (Friday for Monday), and its Friday night runs to 02:30 Saturday.
DaySeries MarketDay(const MarketDef& m, const Instrument& in, const PriceGenerator& gen, int ymd,
                    int cutSecond = -1);

// MarketDay's day bar alone, from the same trades (without the quotes, ticks and minutes built on them).
BAR MarketDayBar(const MarketDef& m, const Instrument& in, const PriceGenerator& gen, int ymd);

// Writes min1, min5, min60 and day bars and the history trend of `days` trading days ending at ymd,
// and today's tick, detail and trend files, for the first `perMarket` instruments of every market,
// into userDir/data/<short name>/. False with a text when a file cannot be written.
bool WriteHistoryFiles(const Universe& u, uint64_t seed, const std::string& userDir, int ymd, int days,
                       int perMarket, std::string* error);

} // namespace sim
