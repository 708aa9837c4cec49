// The one simulated market that every local server reads. The state of a security at an instant is a
// pure function of the seed and that instant: its trading day is the one whose first session has
// begun, its quote holds every trade of that day up to the instant (the same trades the day's tick,
// trend and bar files hold), and after the day's last session the day's close stands until the next
// trading day opens. So the market moves on its own clock whether anyone watches it or not, every
// server and link in any process sees the same figures, and nothing a client does resets them.
//
// For a server that needs prices (quotes, files, sorts, a trading server's matching):
//   MarketModel model(kMarketSeed, ymd);
//   SimQuote q;
//   model.QuoteAt(marketCode, securityIndex, clock.NowMs(), &q);  // the quote of security X at time T
#pragma once

#include "HistoryFiles.h"
#include "PriceGen.h"
#include "Universe.h"
#include "marketdata/MarketRecords.h"

#include <climits>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace sim {

// The seed every server and the default data set share.
inline constexpr uint64_t kMarketSeed = 20260101;
// Trades of a security in each trading minute.
inline constexpr int kTicksPerMinute = 4;

// Calendar helpers on yyyymmdd dates (proleptic Gregorian).
int YmdOfDayNumber(int64_t dayNumber);
int AddDays(int ymd, int days);
int WeekdayOf(int ymd); // 0 Sunday .. 6 Saturday
bool IsWeekday(int ymd);
int NextWeekday(int ymd); // the first weekday after ymd
int NthFriday(int ym, int n); // the n-th Friday of a month (yyyymm), as yyyymmdd

// How a shared clock stands: from the system time realAtMs on it reads simAtMs moving at speed (0: frozen),
// and it stands still once it reads standAtMs.
struct ClockRule {
    int64_t realAtMs = 0;
    int64_t simAtMs = 0;
    double speed = 1.0;
    int64_t standAtMs = INT64_MAX;
    int64_t At(int64_t realMs) const;
};

// One clock for several processes: a small file that a test maps and moves (frozen at a time of day, then
// running at a speed until a time it stops at) and that every local server of the session, like the
// program under test, reads on each look at the time. What it says changes for all of them at once.
class SharedClock {
public:
    // Maps the file at path, made (standing at the rule given) when create is set and replaced then; null
    // when it cannot.
    static std::shared_ptr<SharedClock> Open(const std::string& path, bool create,
                                             const ClockRule& first = {});
    ~SharedClock();
    SharedClock(const SharedClock&) = delete;
    SharedClock& operator=(const SharedClock&) = delete;

    ClockRule Rule() const;
    void Set(const ClockRule& rule);
    int64_t NowMs() const; // Unix milliseconds

private:
    SharedClock() = default;
    void* map_ = nullptr;
};

// The time the local servers run on: the system clock moved by an offset (to run a session at any time
// of day) and, for tests that need many trades quickly, run faster or frozen (speed 0); or the shared clock
// of a test session.
class SimClock {
public:
    SimClock() = default;
    explicit SimClock(int64_t offsetMs, double speed = 1.0);
    explicit SimClock(std::shared_ptr<const SharedClock> shared) : shared_(std::move(shared)) {}
    // Frozen or running from an exchange-zone date and time of day (China time unless zone says other).
    static SimClock At(int ymd, int hhmmss, double speed = 1.0, int zone = 8);
    // From a time of day in China on the latest weekday (today on a weekday): a session, a night
    // session or the hours between them at any hour of the real day.
    static SimClock LatestWeekdayAt(int hhmmss, double speed = 1.0);
    // Running at speed from 21:05: two hours of night session ahead, for tests that need many trades
    // quickly.
    static SimClock NightSession(double speed) { return LatestWeekdayAt(210500, speed); }
    int64_t NowMs() const; // Unix milliseconds
    int64_t OffsetMs() const;
    double Speed() const;

private:
    int64_t offsetMs_ = 0;
    double speed_ = 1.0;
    int64_t startMs_ = 0; // real time when a clock of another speed was made
    std::shared_ptr<const SharedClock> shared_;
};

// The clock options of a server's command line, --clock-offset-ms=N and --clock-speed=X, or
// --clock-file=PATH for a shared clock; the other arguments are left in rest, in order (argv[0] included).
SimClock ClockFromArguments(int argc, char** argv, std::vector<std::string>* rest);
// A server's command line without the clock options: the clock they give, and the other arguments in
// order (argv[0] included) as a main's argc and argv.
class ClockArguments {
public:
    ClockArguments(int argc, char** argv);
    ClockArguments(const ClockArguments&) = delete;
    ClockArguments& operator=(const ClockArguments&) = delete;
    const SimClock& Clock() const { return clock_; }
    int Count() const { return static_cast<int>(argv_.size()); }
    char** Argv() { return argv_.data(); }

private:
    std::vector<std::string> args_;
    std::vector<char*> argv_;
    SimClock clock_;
};

// Local date and time in an exchange's zone.
struct ZoneTime {
    int ymd = 0;
    int seconds = 0; // of the day
    int Hhmmss() const { return seconds / 3600 * 10000 + seconds / 60 % 60 * 100 + seconds % 60; }
};
ZoneTime ToZone(int64_t unixMs, int zone);
int64_t FromZone(int ymd, int64_t seconds, int zone); // seconds may exceed a day

// A market's clock in the form the exchange's records carry it: for a market with a night session the
// date is the evening that began its trading day and the hours after that midnight count on from 24.
struct MarketClock {
    uint32_t ymd = 0;
    uint32_t hhmmss = 0;
};

// A security's quote at an instant.
struct SimQuote {
    STKQUOTE quote{};    // in the terminal's record layout: reference prices, the day so far, the book
    uint32_t trades = 0; // trades of the day so far; it grows by one with every new trade
    uint32_t flags = 0;  // 0x100 with 0x200 (at the ask) or 0x400 (at the bid) for the last trade
    int tradeYmd = 0;    // the trading day shown
    bool closed = false; // the day's last session has ended
    uint32_t hhmmss = 0; // time of the last trade in the market clock's form, 0 before the first
};

class MarketModel {
public:
    MarketModel(uint64_t seed, int universeYmd);

    const Universe& Markets() const { return universe_; }
    const PriceGenerator& Generator() const { return gen_; }
    uint64_t Seed() const { return seed_; }

    const Instrument* Find(int16_t marketCode, uint16_t index, const MarketDef** market = nullptr) const;

    // The trading day of a security at an instant: the latest one whose first segment has begun (a
    // class without a night session keeps the day before until its morning opens).
    struct DayPosition {
        int tradeYmd = 0;
        int prevYmd = 0;
        int eveningYmd = 0; // where the extended minutes count from
        bool closed = false;
    };
    DayPosition DayAt(const MarketDef& m, const Instrument& in, int64_t unixMs) const;
    // The instant a market's trading day ymd closes (its quotes then are the day's last).
    int64_t CloseMs(const MarketDef& m, int tradeYmd) const;
    // Unix milliseconds of an extended minute (and second) of a trading day.
    static int64_t EventMs(const MarketDef& m, const DayPosition& d, int minute, int second);

    // The quote of a security at an instant; false for an unknown security. `keep` caches the day
    // (followed securities); bulk look-ups pass false so that they leave no footprint.
    bool QuoteAt(int16_t marketCode, uint16_t index, int64_t unixMs, SimQuote* out, bool keep = true) const;
    // The quote of the security's trading day at that instant as it stood right after the day's trade-th
    // trade (counted from 1; at most the trades so far): what a feed sends for each trade in turn.
    bool QuoteAfterTrade(int16_t marketCode, uint16_t index, int64_t unixMs, uint32_t trade, SimQuote* out,
                         bool keep = true) const;
    // The trading day of the security at that instant as it stood then: its trades, trend points and
    // bars so far (the whole day once it has closed), as the day's files hold them.
    DaySeries DayOf(const MarketDef& m, const Instrument& in, int64_t unixMs,
                    DayPosition* where = nullptr) const;
    // The trading day of a market at an instant (for a market with a night session, the day that its
    // evening session begins or that is under way).
    int TradingDayAt(const MarketDef& m, int64_t unixMs) const;

    MarketClock ClockAt(const MarketDef& m, int64_t unixMs) const;

    // The settlement price of a contract's trading day (0 for what does not settle): the day's
    // volume-weighted average; on its last trading day an index future's delivery price (the mean of its
    // index over the day's last two hours) and an option's value at its underlying's final settlement
    // (nothing out of the money). The contract may come from another universe of the same market.
    double Settlement(const MarketDef& m, const Instrument& in, int tradeYmd) const;

private:
    struct Trade {
        int64_t ms;
        int32_t last, high, low;
        uint32_t openInterest;
        float lastVolume;
        uint32_t flags;
        double volume, amount;
    };
    struct Day {
        STKQUOTE head{}; // reference prices and limits
        std::vector<Trade> trades;
        int64_t endMs = 0;
    };
    using DayKey = std::tuple<int16_t, uint16_t, int>;
    std::shared_ptr<const Day> BuildDay(const MarketDef& m, const Instrument& in, const DayPosition& d) const;
    std::shared_ptr<const Day> CachedDay(const MarketDef& m, const Instrument& in, uint16_t index,
                                         const DayPosition& d, bool keep) const;
    // On an index future's delivery day (the third Friday of its month), from 13:00 on: the mean of its
    // index over the day's last two hours so far, in the index's hundredths; 0 on other days and before.
    double DeliveryEstimate(const Instrument& in, const DayPosition& d, int64_t unixMs, bool keep) const;
    // The mean of an index (quote code) over a trading day's last two hours up to untilMs, in its
    // hundredths; 0 without points.
    double IndexMean(const std::string& indexCode, int tradeYmd, int64_t untilMs, bool keep) const;

    uint64_t seed_;
    Universe universe_;
    PriceGenerator gen_;
    mutable std::mutex mutex_;
    mutable std::map<DayKey, std::pair<std::shared_ptr<const Day>, std::list<DayKey>::iterator>> days_;
    mutable std::list<DayKey> recent_; // most recently used first
};

// The contracts a server lists as its clock runs on: the model it started with, and once a market's clock
// has passed into a later listing day, a model of that day's listings for the market (a contract is listed
// through its last trading day and no longer; new months join). A night market's listing day is the trading
// day its evening session begins, another market's the calendar day: the moment its clock turns to a new
// date, when a client reloads the market's tables. Models once used stay alive, so that what was resolved in
// one (a link's subscription) stays valid.
class ListedMarkets {
public:
    explicit ListedMarkets(std::shared_ptr<const MarketModel> first, int64_t startMs);

    static int ListingDay(const MarketModel& model, const MarketDef& m, int64_t unixMs);
    // The model whose listing of a market stands at the instant; the first one for an unknown market.
    std::shared_ptr<const MarketModel> At(int16_t marketCode, int64_t unixMs) const;
    // The listing day of a market that a model of At() was made for: the day the server started on until
    // the market's first roll.
    int DayOf(int16_t marketCode, int64_t unixMs) const;
    const MarketModel& First() const { return *first_; }
    const std::shared_ptr<const MarketModel>& FirstPtr() const { return first_; }

private:
    std::shared_ptr<const MarketModel> first_;
    std::map<int16_t, int> startDay_;
    mutable std::mutex mutex_;
    mutable std::map<int, std::shared_ptr<const MarketModel>> byDay_;
};

} // namespace sim
