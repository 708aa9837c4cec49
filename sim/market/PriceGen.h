// Deterministic price generator of the simulated market: from a seed, each instrument gets a daily
// path with trends, and each day minute bars and ticks inside its trading segments. An option has no
// path of its own: at every trade of its underlying it is worth its model price at that price (see
// OptionPrice), so that its bars and trades follow the underlying's through the day; a future on an
// index likewise trades at its index plus a basis that is gone on its last trading day.
#pragma once

#include "Universe.h"

#include <cstdint>
#include <vector>

namespace sim {

struct SimBar {
    int ymd = 0;
    int minute = 0; // minute of day (extended for night markets); -1 for a day bar
    double open = 0, high = 0, low = 0, close = 0;
    double volume = 0, amount = 0, openInterest = 0;
};

struct SimTick {
    int minute = 0; // minute of day, extended for night markets
    int second = 0;
    double price = 0;
    double volume = 0; // volume of this trade
    double bid = 0, ask = 0;
    double openInterest = 0;
};

class PriceGenerator {
public:
    explicit PriceGenerator(uint64_t seed) : seed_(seed) {}
    uint64_t Seed() const { return seed_; }

    // Settlement (close) of a trading day; the same seed, instrument and day give the same value.
    double DayClose(const Instrument& in, int ymd) const;
    // The day's bar: open near the previous close, the close of DayClose, high and low around them.
    SimBar DayBar(const Instrument& in, int ymd, int prevYmd) const;
    // One bar per trading minute of the segments (minutes of day), from the day's open to its close.
    std::vector<SimBar> MinuteBars(const Instrument& in, int ymd, int prevYmd,
                                   const std::vector<std::pair<int, int>>& segments) const;
    // Ticks of the day: ticksPerMinute trades in every minute bar.
    std::vector<SimTick> Ticks(const Instrument& in, int ymd, int prevYmd,
                               const std::vector<std::pair<int, int>>& segments, int ticksPerMinute) const;
    // Price rounded to the instrument's tick.
    static double Round(const Instrument& in, double price);
    // The price an option trades at on a trading day when its underlying trades at underlyingPrice:
    // Black-76 at the option's volatility and the calendar days to its last trading day, rounded to
    // the option's tick, never below its intrinsic value nor below one tick.
    static double OptionPrice(const Instrument& option, double underlyingPrice, int tradeYmd);

private:
    // The price of a security that follows another (an option, a future on an index) when that one
    // trades at underlyingPrice.
    double Derived(const Instrument& in, double underlyingPrice, int ymd) const;
    double Noise(const Instrument& in, uint64_t a, uint64_t b) const; // uniform in [-1, 1)
    // The day's volume, amount and open interest of a bar whose prices are set.
    void FillDayVolume(const Instrument& in, int ymd, SimBar& bar) const;
    // Volumes, amounts and an open interest that walks from the previous day's to the day's, for
    // minute bars whose prices are set.
    void FillMinuteVolumes(const Instrument& in, int ymd, int prevYmd, const SimBar& day,
                           std::vector<SimBar>& bars) const;
    uint64_t seed_;
};

// Days since 1970-01-01 of a yyyymmdd date.
int64_t DayNumber(int ymd);

} // namespace sim
