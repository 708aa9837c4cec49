// The simulated market at any instant, built from the seeded day series of its securities.
#include "MarketModel.h"

#include "marketdata/DateTime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {
namespace {

// The count is of days of single instruments, one entry per market, index and trading day.
// CachedDay drops the least recently used entry beyond it, so a sweep over more instruments than
// this with keep set pushes out its own earlier entries.
constexpr size_t kCachedDays = 640; // about 60 MB of days at four trades a minute
// Minutes in extended hours: 26 * 60 + 30. ClockAt holds a night market's clock here over the
// weekend.
constexpr int kFridayEx = 1590;     // the night session that begins on a Friday ends at 02:30 Saturday

int64_t RealNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Rounds toward minus infinity, where C++ division truncates toward zero: FloorDiv(-1, 1000) is
// -1, not 0. ToZone depends on this to put instants before 1970 in the right second and day. b
// must be positive.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The SplitMix64 step: inputs that differ in one bit give unrelated outputs, so consecutive trade
// numbers get unlike order books.
uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Multiply-and-xor over the bytes. The result depends on the text alone, so separate processes
// agree on it, which std::hash does not promise. The loop variable is unsigned so that bytes above
// 127 are not sign-extended.
uint64_t HashText(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// Converts a price to the integer form of quotes: 12.34 with divisor 100 becomes 1234. Rounding
// matters because the product may fall just below the whole number. Zero and negative prices
// become 0, since the result is unsigned.
uint32_t Units(const Instrument& in, double price) {
    return price <= 0 ? 0 : static_cast<uint32_t>(std::llround(price * in.divisor));
}

int PrevWeekdayOf(int ymd) {
    int d = AddDays(ymd, -1);
    while (!IsWeekday(d))
        d = AddDays(d, -1);
    return d;
}

} // namespace

// Turns days since 1970-01-01 into yyyymmdd. The shift moves the origin to 1 March of year 0, so
// the leap day is the last day of a counted year and the month lengths follow one formula. For z =
// 0: era 4, year of era 369, day of year 306, which gives month 1, day 1 and, after the January
// correction, 1970.
int YmdOfDayNumber(int64_t z) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the counted year that began the March before.
    y += m <= 2;
    return static_cast<int>(y * 10000 + m * 100 + d);
}

// Goes through the day number, so month ends and leap years need no special case:
// AddDays(20240228, 2) is 20240301. Negative counts step back.
int AddDays(int ymd, int days) {
    return YmdOfDayNumber(DayNumber(ymd) + days);
}

// 0 is Sunday, 6 is Saturday. The added 7 keeps the remainder from going negative for dates before
// 1970.
int WeekdayOf(int ymd) {
    return static_cast<int>(((DayNumber(ymd) % 7) + 7 + 4) % 7); // 1970-01-01 was a Thursday
}

// Knows weekends only; a public holiday on a weekday counts as a trading day throughout the model.
bool IsWeekday(int ymd) {
    int w = WeekdayOf(ymd);
    return w != 0 && w != 6;
}

int NextWeekday(int ymd) {
    int d = AddDays(ymd, 1);
    while (!IsWeekday(d))
        d = AddDays(d, 1);
    return d;
}

// ym is yyyymm. n is counted down on Fridays only, because the weekday test comes first: for
// 202601 and n = 3 the Fridays 2, 9 and 16 give 20260116. 0 when the month has fewer than n
// Fridays.
int NthFriday(int ym, int n) {
    for (int ymd = ym * 100 + 1; ymd / 100 == ym; ymd = AddDays(ymd, 1))
        if (WeekdayOf(ymd) == 5 && --n == 0) return ymd;
    return 0;
}

SimClock::SimClock(int64_t offsetMs, double speed)
    : offsetMs_(offsetMs), speed_(speed), startMs_(RealNowMs()) {}

// The offset is taken against the new clock's own start instant, so it reads exactly the target
// when constructed, whatever its speed. hhmmss is split by decimal places: 93015 is 9 h 30 min 15
// s, or 34215 seconds.
SimClock SimClock::At(int ymd, int hhmmss, double speed, int zone) {
    int64_t target = FromZone(ymd, hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100, zone);
    SimClock c(0, speed);
    c.offsetMs_ = target - c.startMs_;
    return c;
}

// Chooses the date alone by the real time in zone 8. On a weekday that is today, even if hhmmss
// still lies ahead, so the clock may start in the future.
SimClock SimClock::LatestWeekdayAt(int hhmmss, double speed) {
    int ymd = ToZone(RealNowMs(), 8).ymd;
    while (!IsWeekday(ymd))
        ymd = AddDays(ymd, -1);
    return At(ymd, hhmmss, speed);
}

int64_t SimClock::NowMs() const {
    if (shared_) return shared_->NowMs();
    int64_t real = RealNowMs();
    // At real speed the start instant cancels out, and leaving early avoids the trip through
    // double.
    if (speed_ == 1.0) return real + offsetMs_;
    // Only the time elapsed since the start is scaled: at speed 60, one real second later the
    // clock has moved a minute.
    return startMs_ + offsetMs_ + static_cast<int64_t>(static_cast<double>(real - startMs_) * speed_);
}

// For a shared clock this is a momentary difference, which changes while its speed is not 1 or it
// stands. For a private clock it is the offset at the start.
int64_t SimClock::OffsetMs() const {
    return shared_ ? shared_->NowMs() - RealNowMs() : offsetMs_;
}

double SimClock::Speed() const {
    return shared_ ? shared_->Rule().speed : speed_;
}

// ---- the shared clock

namespace {

// The file's bytes: a sequence number, odd while the rule is being written, and the rule.
struct SharedClockImage {
    uint64_t sequence;
    int64_t realAtMs;
    int64_t simAtMs;
    double speed;
    int64_t standAtMs;
};
// Separate processes map these bytes, so the layout is a contract between them: five 8-byte fields
// without padding.
static_assert(sizeof(SharedClockImage) == 40);

// The mapped memory holds plain fields, not std::atomic objects; this gives atomic access to them
// in place.
template <class T> std::atomic_ref<T> Atomic(T& field) {
    return std::atomic_ref<T>(field);
}

} // namespace

// Runs from simAtMs at the given speed and stops at standAtMs. With simAtMs 1000, speed 2 and
// standAtMs 5000, 1500 ms of real time give 4000, and 3000 ms give 5000 instead of 7000. A real
// clock set back cannot take the result below simAtMs, and a standAtMs before simAtMs makes the
// clock stand at simAtMs.
int64_t ClockRule::At(int64_t realMs) const {
    const int64_t moved =
        simAtMs + static_cast<int64_t>(std::floor(static_cast<double>(realMs - realAtMs) * speed));
    return std::min(std::max(moved, simAtMs), std::max(standAtMs, simAtMs));
}

// Returns null on failure. With create the file is emptied and extended again, so its bytes,
// including the sequence, start at zero and the first rule is then written. Without create the
// present rule stays and first is ignored.
std::shared_ptr<SharedClock> SharedClock::Open(const std::string& path, bool create, const ClockRule& first) {
    const int fd = ::open(path.c_str(), create ? O_RDWR | O_CREAT | O_TRUNC : O_RDWR, 0644);
    if (fd < 0) return nullptr;
    bool ok = !create || ::ftruncate(fd, sizeof(SharedClockImage)) == 0;
    struct stat st {};
    // Touching a mapped page beyond the end of a file raises SIGBUS, so a file too short for the
    // image is refused here.
    ok = ok && ::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(sizeof(SharedClockImage));
    // The mapping outlives the descriptor, which can therefore be closed whether or not mmap
    // succeeded.
    void* map = ok ? ::mmap(nullptr, sizeof(SharedClockImage), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                   : MAP_FAILED;
    ::close(fd);
    if (map == MAP_FAILED) return nullptr;
    std::shared_ptr<SharedClock> clock(new SharedClock());
    clock->map_ = map;
    // Must follow the assignment of map_, through which Set writes.
    if (create) clock->Set(first);
    return clock;
}

SharedClock::~SharedClock() {
    if (map_) ::munmap(map_, sizeof(SharedClockImage));
}

// Reads without a lock: the copy counts only if the sequence was even before it and is unchanged
// after it. Otherwise a write overlapped, the fields may mix two rules, and the loop tries again.
ClockRule SharedClock::Rule() const {
    auto* image = static_cast<SharedClockImage*>(map_);
    for (;;) {
        const uint64_t before = Atomic(image->sequence).load(std::memory_order_acquire);
        ClockRule r;
        r.realAtMs = Atomic(image->realAtMs).load(std::memory_order_relaxed);
        r.simAtMs = Atomic(image->simAtMs).load(std::memory_order_relaxed);
        r.speed = Atomic(image->speed).load(std::memory_order_relaxed);
        r.standAtMs = Atomic(image->standAtMs).load(std::memory_order_relaxed);
        // Keeps the field loads above from moving past the second look at the sequence, which
        // would then prove nothing about them.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (!(before & 1) && Atomic(image->sequence).load(std::memory_order_relaxed) == before) return r;
    }
}

// The writing side of Rule's protocol. The sequence is read and advanced in separate steps, so
// there may be only one writer at a time; readers need no coordination.
void SharedClock::Set(const ClockRule& rule) {
    auto* image = static_cast<SharedClockImage*>(map_);
    const uint64_t s = Atomic(image->sequence).load(std::memory_order_relaxed);
    // Setting the low bit, rather than adding 1, works from either parity: 4 goes to 5 and then 6,
    // and 5 stays 5 and then goes to 6. The number is thus even after each completed write.
    Atomic(image->sequence).store(s | 1, std::memory_order_relaxed);
    // A reader that sees one of the new fields must also see the odd sequence; this fence orders
    // the two.
    std::atomic_thread_fence(std::memory_order_release);
    Atomic(image->realAtMs).store(rule.realAtMs, std::memory_order_relaxed);
    Atomic(image->simAtMs).store(rule.simAtMs, std::memory_order_relaxed);
    Atomic(image->speed).store(rule.speed, std::memory_order_relaxed);
    Atomic(image->standAtMs).store(rule.standAtMs, std::memory_order_relaxed);
    // The release store publishes the fields: a reader that loads this even number with acquire
    // sees the whole rule.
    Atomic(image->sequence).store((s | 1) + 1, std::memory_order_release);
}

int64_t SharedClock::NowMs() const {
    return Rule().At(RealNowMs());
}

// The initializer of clock_ also fills args_, so args_ must be constructed before clock_. The
// argv_ pointers lead into the strings of args_, which may not be changed or resized afterwards.
ClockArguments::ClockArguments(int argc, char** argv) : clock_(ClockFromArguments(argc, argv, &args_)) {
    for (std::string& a : args_)
        argv_.push_back(a.data());
}

// Takes the clock options out of the command line and passes everything else, argv[0] included, to
// rest in its old order. The offsets 18, 14 and 13 are the lengths of the prefixes and must change
// with them. rest may be null.
SimClock ClockFromArguments(int argc, char** argv, std::vector<std::string>* rest) {
    int64_t offset = 0;
    double speed = 1.0;
    std::string file;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--clock-offset-ms=", 0) == 0)
            offset = std::strtoll(a.c_str() + 18, nullptr, 10);
        else if (a.rfind("--clock-speed=", 0) == 0)
            speed = std::strtod(a.c_str() + 14, nullptr);
        else if (a.rfind("--clock-file=", 0) == 0)
            file = a.substr(13);
        else if (rest)
            rest->push_back(a);
    }
    // A clock file that opens takes precedence over the offset and speed options.
    if (!file.empty()) {
        if (auto shared = SharedClock::Open(file, false)) return SimClock(std::move(shared));
        std::fprintf(stderr, "cannot open the clock file %s: the system clock is used\n", file.c_str());
    }
    return SimClock(offset, speed);
}

// Splits an instant into local date and second of day, 0 to 86399. One millisecond before 1970 in
// zone 0 gives 19691231 and 86399. Zones are whole hours.
ZoneTime ToZone(int64_t unixMs, int zone) {
    int64_t s = FloorDiv(unixMs, 1000) + static_cast<int64_t>(zone) * 3600;
    int64_t day = FloorDiv(s, 86400);
    ZoneTime z;
    z.ymd = YmdOfDayNumber(day);
    z.seconds = static_cast<int>(s - day * 86400);
    return z;
}

// seconds is simply added, so values beyond 86400 run into the following days.
int64_t FromZone(int ymd, int64_t seconds, int zone) {
    return (DayNumber(ymd) * 86400 + seconds - static_cast<int64_t>(zone) * 3600) * 1000;
}

MarketModel::MarketModel(uint64_t seed, int universeYmd)
    : seed_(seed), universe_(Universe::Build(universeYmd)), gen_(seed) {}

// index is the position in the market's instrument list. The pointers lead into universe_ and stay
// valid as long as this model. market may be null and is left untouched when nothing is found.
const Instrument* MarketModel::Find(int16_t marketCode, uint16_t index, const MarketDef** market) const {
    const MarketDef* m = universe_.FindMarket(marketCode);
    if (!m || index >= m->instruments.size()) return nullptr;
    if (market) *market = m;
    return &m->instruments[index];
}

// Maps a minute of the trading day to a real instant. In a night market, minutes below 1440 fall
// on the evening's date, those below 1800 on the calendar day after it, and later ones on the
// trading day itself. For Monday 20260105 with its evening on Friday 20260102, minute 1260 is
// Friday 21:00, 1500 is Saturday 01:00 and 1980 is Monday 09:00.
int64_t MarketModel::EventMs(const MarketDef& m, const DayPosition& d, int minute, int second) {
    int day = d.tradeYmd;
    if (m.HasNightSession()) {
        if (minute < 24 * 60) {
            day = d.eveningYmd;
        } else if (minute < 30 * 60) {
            day = AddDays(d.eveningYmd, 1);
            minute -= 24 * 60;
        } else {
            minute -= 24 * 60;
        }
    }
    return FromZone(day, static_cast<int64_t>(minute) * 60 + second, m.zone);
}

int64_t MarketModel::CloseMs(const MarketDef& m, int tradeYmd) const {
    DayPosition d;
    d.tradeYmd = tradeYmd;
    d.prevYmd = PrevWeekdayOf(tradeYmd);
    d.eveningYmd = m.HasNightSession() ? d.prevYmd : tradeYmd;
    return EventMs(m, d, MinutesOfHhmm(m.closeHhmm), 0);
}

// Finds the latest trading day whose first segment has begun for this instrument's class. Before
// the morning's start that is still the previous day, marked closed; a break between segments does
// not close a day.
MarketModel::DayPosition MarketModel::DayAt(const MarketDef& m, const Instrument& in, int64_t unixMs) const {
    const ClassDef& cls = m.classes.at(static_cast<size_t>(in.classIndex));
    const int first = cls.segments.empty() ? 0 : MinutesOfHhmm(cls.segments.front().first);
    const int last = cls.segments.empty() ? 0 : MinutesOfHhmm(cls.segments.back().second);
    auto at = [&](int ymd) {
        DayPosition d;
        d.tradeYmd = ymd;
        d.prevYmd = PrevWeekdayOf(ymd);
        d.eveningYmd = m.HasNightSession() ? d.prevYmd : ymd;
        return d;
    };
    // Starts one weekday ahead, because a night market's evening already belongs to the next
    // trading day, and then steps back while that day's first segment lies in the future. On
    // Saturday at 01:00 Monday's day stands, as it began on Friday evening.
    DayPosition d = at(NextWeekday(ToZone(unixMs, m.zone).ymd));
    for (int i = 0; i < 8 && EventMs(m, d, first, 0) > unixMs; ++i)
        d = at(d.prevYmd);
    d.closed = unixMs >= EventMs(m, d, last, 0);
    return d;
}

// Computes the whole day regardless of the present instant; QuoteAfterTrade picks the part that
// has happened. That is why one cached day can serve any time within it. head holds the values
// that no trade changes.
std::shared_ptr<const MarketModel::Day> MarketModel::BuildDay(const MarketDef& m, const Instrument& in,
                                                              const DayPosition& d) const {
    auto day = std::make_shared<Day>();
    DaySeries s = MarketDay(m, in, gen_, d.tradeYmd);
    STKQUOTE& h = day->head;
    h.prevClose = s.trendHead.prevClose;
    h.prevSettle = s.trendHead.prevSettle;
    h.prevOpenInterest = s.trendHead.prevOpenInterest;
    const double prev = static_cast<double>(h.prevSettle) / (in.divisor ? in.divisor : 1);
    // Price limits are measured from the previous settlement, not the previous close: 100 with
    // limitPct 0.1 gives 110 and 90 before rounding to the tick. Without a limit or a previous
    // settlement both stay as they were initialized.
    if (in.limitPct > 0 && prev > 0) {
        h.limitUp = Units(in, PriceGenerator::Round(in, prev * (1 + in.limitPct)));
        h.limitDown = Units(in, PriceGenerator::Round(in, prev * (1 - in.limitPct)));
    }
    h.avgVolume = std::round(gen_.DayBar(in, d.prevYmd, PrevWeekdayOf(d.prevYmd)).volume * 0.95);
    day->trades.reserve(s.quotes.size());
    for (const QuoteEvent& e : s.quotes) {
        Trade t;
        // The event's hour is extended, so EventMs has to resolve its date. The search in
        // QuoteAfterTrade relies on these instants being in ascending order.
        t.ms = EventMs(m, d, e.clock.hour * 60 + e.clock.minute, e.clock.second);
        t.last = static_cast<int32_t>(e.quote.last);
        t.high = static_cast<int32_t>(e.quote.high);
        t.low = static_cast<int32_t>(e.quote.low);
        t.openInterest = e.quote.openInterest;
        t.lastVolume = e.quote.lastVolume;
        t.flags = e.flags;
        t.volume = e.quote.volume;
        t.amount = e.quote.amount;
        day->trades.push_back(t);
    }
    const auto segments = SegmentMinutes(m.classes.at(static_cast<size_t>(in.classIndex)));
    day->endMs = segments.empty() ? 0 : EventMs(m, d, segments.back().second, 0);
    return day;
}

// A least-recently-used cache. recent_ lists the keys, newest first, and each entry of days_ holds
// its place in that list; both must change together under mutex_. With keep false a stored day is
// still used, but a new one is not stored, so a wide sweep does not displace the others. Callers
// share ownership, so eviction cannot invalidate a day in use.
std::shared_ptr<const MarketModel::Day> MarketModel::CachedDay(const MarketDef& m, const Instrument& in,
                                                               uint16_t index, const DayPosition& d,
                                                               bool keep) const {
    DayKey key{m.code, index, d.tradeYmd};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = days_.find(key);
        if (it != days_.end()) {
            // splice moves the node without invalidating the iterator stored in days_.
            recent_.splice(recent_.begin(), recent_, it->second.second);
            return it->second.first;
        }
    }
    // Built with the mutex released, so that other threads can read the cache meanwhile. Two
    // threads may build the same day; the second look below then keeps the first one stored.
    auto day = BuildDay(m, in, d);
    if (!keep) return day;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = days_.find(key);
    if (it != days_.end()) return it->second.first; // another thread built it meanwhile
    recent_.push_front(key);
    days_.emplace(key, std::make_pair(day, recent_.begin()));
    while (days_.size() > kCachedDays) {
        // The key is read from the back of the list, so the map entry has to go before pop_back
        // destroys it.
        days_.erase(recent_.back());
        recent_.pop_back();
    }
    return day;
}

bool MarketModel::QuoteAt(int16_t marketCode, uint16_t index, int64_t unixMs, SimQuote* out,
                          bool keep) const {
    return QuoteAfterTrade(marketCode, index, unixMs, UINT32_MAX, out, keep);
}

// Gives the quote after the trades up to unixMs, but after at most `trade` of them; 0 yields the
// day before its first trade. False for an unknown instrument, with *out untouched.
bool MarketModel::QuoteAfterTrade(int16_t marketCode, uint16_t index, int64_t unixMs, uint32_t trade,
                                  SimQuote* out, bool keep) const {
    const MarketDef* m = nullptr;
    const Instrument* in = Find(marketCode, index, &m);
    if (!in) return false;
    const DayPosition d = DayAt(*m, *in, unixMs);
    auto day = CachedDay(*m, *in, index, d, keep);
    const auto& trades = day->trades;
    // k is the number of trades stamped at or before unixMs, so several trades in the same
    // millisecond all count.
    size_t k = static_cast<size_t>(std::upper_bound(trades.begin(), trades.end(), unixMs,
                                                    [](int64_t t, const Trade& x) { return t < x.ms; }) -
                                   trades.begin());
    if (d.closed) k = trades.size();
    k = std::min<size_t>(k, trade);

    SimQuote r;
    STKQUOTE& q = r.quote;
    q = day->head;
    r.tradeYmd = d.tradeYmd;
    r.closed = d.closed;
    r.trades = static_cast<uint32_t>(k);
    const bool future = in->kind == InstrumentKind::Future || in->kind == InstrumentKind::Option;
    // Until the first trade a contract shows the previous day's open interest.
    if (future) q.openInterest = q.prevOpenInterest;
    if (k > 0) {
        // Each trade carries the day's running high, low, volume and amount, so the last one
        // suffices and nothing is summed up here.
        const Trade& t = trades[k - 1];
        q.open = static_cast<uint32_t>(trades.front().last);
        q.high = static_cast<uint32_t>(t.high);
        q.low = static_cast<uint32_t>(t.low);
        q.last = static_cast<uint32_t>(t.last);
        q.volume = t.volume;
        q.amount = t.amount;
        q.openInterest = t.openInterest;
        q.lastVolume = t.lastVolume;
        r.flags = t.flags;
        // The amount is price x volume x multiplier: volumes count single securities (a bond's 张, a
        // stock's share), as the amount does.
        const double units = t.volume * std::max<int>(1, in->multiplier);
        // An amount of 12,000,000 over 10 lots with multiplier 300 gives 4000. Without volume the
        // last price stands in, which avoids dividing by zero.
        q.average = units > 0 ? Units(*in, PriceGenerator::Round(*in, t.amount / units)) : q.last;
        // The day's settlement: its volume-weighted average, or what a contract ends at on its last day.
        if (d.closed && future)
            q.settle =
                d.tradeYmd == in->lastTradingYmd ? Units(*in, Settlement(*m, *in, d.tradeYmd)) : q.average;
        // The delivery day of an index future: its settlement is the index's mean of the last two hours
        // (estimated as they pass), a price in hundredths that the contract's ticks do not give.
        if (const double delivery = DeliveryEstimate(*in, d, unixMs, keep); delivery > 0)
            q.settle = Units(*in, delivery);
        // The time of the trade in the market clock's form.
        const ZoneTime z = ToZone(t.ms, m->zone);
        int seconds = z.seconds;
        // One day is added however many calendar days lie between: Monday 09:00 after a Friday
        // evening becomes 330000, with Friday's date below.
        if (m->HasNightSession() && z.ymd != d.eveningYmd) seconds += 86400;
        r.hhmmss = static_cast<uint32_t>(seconds / 3600 * 10000 + seconds / 60 % 60 * 100 + seconds % 60);
        int month = d.eveningYmd / 100 % 100, dayOfMonth = d.eveningYmd % 100;
        q.time = MakeTickTime(month, dayOfMonth, seconds / 3600, seconds / 60 % 60, seconds % 60);
        if (in->kind != InstrumentKind::Index) {
            // The book around the last trade, with depths that every link sees alike.
            const uint64_t h =
                Mix(seed_ ^ HashText(in->code) ^ Mix(static_cast<uint64_t>(d.tradeYmd) * 100003 + k));
            const double tick = in->tick > 0 ? in->tick : 1;
            const double last = static_cast<double>(q.last) / (in->divisor ? in->divisor : 1);
            // With this flag the last price is the best bid, otherwise the best ask. At last 100
            // and tick 1 the best pair is 100 and 101 with it, 99 and 100 without it.
            const bool atBid = (t.flags & 0x400) != 0;
            for (int l = 0; l < kBookLevels; ++l) {
                double bid = last - (atBid ? l : l + 1) * tick, ask = last + (atBid ? l + 1 : l) * tick;
                q.bid[l].price = bid > 0 ? Units(*in, bid) : 0;
                q.ask[l].price = Units(*in, ask);
                // Depths run from 1 to 120. Each level reads the hash three bits further on, and
                // asks start 30 bits above bids; the shift must stay below 64, which allows at
                // most 12 levels.
                q.bid[l].volume = static_cast<uint32_t>(1 + (h >> (l * 3)) % 120);
                q.ask[l].volume = static_cast<uint32_t>(1 + (h >> (l * 3 + 30)) % 120);
            }
        }
    }
    *out = r;
    return true;
}

double MarketModel::DeliveryEstimate(const Instrument& in, const DayPosition& d, int64_t unixMs, bool keep) const {
    if (in.kind != InstrumentKind::Future || !in.underlyingPath || d.tradeYmd != in.lastTradingYmd) return 0;
    return IndexMean(in.underlyingPath->code, d.tradeYmd, unixMs, keep);
}

// Averages the index's trades from 13:00 to 15:00, or to untilMs if that is earlier, and rounds to
// hundredths: 4000.10, 4000.20 and 4000.21 give 4000.17. 0 means there is no value: an unknown
// index, no trade in the window yet, or an index whose day at untilMs is not tradeYmd.
double MarketModel::IndexMean(const std::string& indexCode, int tradeYmd, int64_t untilMs, bool keep) const {
    const MarketDef* sh = universe_.FindMarket(1000);
    if (!sh) return 0;
    for (size_t i = 0; i < sh->instruments.size(); ++i) {
        const Instrument& index = sh->instruments[i];
        if (index.kind != InstrumentKind::Index || index.code != indexCode) continue;
        const DayPosition id = DayAt(*sh, index, untilMs);
        if (id.tradeYmd != tradeYmd) return 0;
        const int64_t from = FromZone(tradeYmd, 13 * 3600, sh->zone);
        const int64_t to = std::min(untilMs, FromZone(tradeYmd, 15 * 3600, sh->zone));
        auto day = CachedDay(*sh, index, static_cast<uint16_t>(i), id, keep);
        double sum = 0;
        int n = 0;
        for (const Trade& t : day->trades)
            if (t.ms >= from && t.ms <= to) {
                sum += static_cast<double>(t.last) / (index.divisor ? index.divisor : 1);
                ++n;
            }
        return n ? std::round(sum / n * 100) / 100 : 0;
    }
    return 0;
}

// On the last trading day a contract with an underlying ends at that underlying's value; on other
// days the volume-weighted price of DaySettlement applies. An option ends at its intrinsic value:
// with a final price of 3950 and strike 3900, a call gives 50 and a put 0.
double MarketModel::Settlement(const MarketDef& m, const Instrument& in, int tradeYmd) const {
    if (in.kind != InstrumentKind::Future && in.kind != InstrumentKind::Option) return 0;
    if (tradeYmd == in.lastTradingYmd && in.underlyingPath) {
        const Instrument& u = *in.underlyingPath;
        const int64_t close = FromZone(tradeYmd, 15 * 3600, 8);
        if (in.kind == InstrumentKind::Future) return IndexMean(u.code, tradeYmd, close, false);
        double final = 0;
        if (u.kind == InstrumentKind::Index) {
            final = IndexMean(u.code, tradeYmd, close, false);
        } else if (const MarketDef* um = universe_.FindMarket(static_cast<int16_t>(m.code - 1))) {
            // An option on a future looks for its underlying in the market numbered one below its
            // own, and the recursion settles that future by the same rules.
            final = Settlement(*um, u, tradeYmd);
        }
        if (final <= 0) return 0;
        return std::max(0.0, in.call ? final - in.strike : in.strike - final);
    }
    return DaySettlement(m, in, gen_, tradeYmd);
}

// Rebuilds the series at each call, outside the cache. A closed day is returned whole; an open one
// is cut at the present second in extended hours. where may be null.
DaySeries MarketModel::DayOf(const MarketDef& m, const Instrument& in, int64_t unixMs,
                             DayPosition* where) const {
    const DayPosition d = DayAt(m, in, unixMs);
    int cut = -1;
    if (!d.closed) {
        const ZoneTime z = ToZone(unixMs, m.zone);
        cut = z.seconds;
        if (m.HasNightSession() && z.ymd != d.eveningYmd) cut += 86400;
        // Over a weekend the market's clock stands where Friday's night session ended: the day holds
        // nothing of Monday's sessions before they happen.
        if (const MarketClock c = ClockAt(m, unixMs);
            m.HasNightSession() && static_cast<int>(c.ymd) == d.eveningYmd)
            cut = std::min<int>(
                cut, static_cast<int>(c.hhmmss / 10000 * 3600 + c.hhmmss / 100 % 100 * 60 + c.hhmmss % 100));
    }
    if (where) *where = d;
    return MarketDay(m, in, gen_, d.tradeYmd, cut);
}

// Works from the market's opening time, where DayAt uses the segments of an instrument's class. A
// day market still counts as on the previous weekday before its opening; a night market moves to
// the next weekday once its evening opens.
int MarketModel::TradingDayAt(const MarketDef& m, int64_t unixMs) const {
    if (m.HasNightSession()) return NextWeekday(static_cast<int>(ClockAt(m, unixMs).ymd));
    const ZoneTime z = ToZone(unixMs, m.zone);
    if (IsWeekday(z.ymd) && z.seconds >= MinutesOfHhmm(m.openHhmm) * 60) return z.ymd;
    return PrevWeekdayOf(z.ymd);
}

// A night market's clock keeps the evening's date and counts on past 24 hours: Tuesday 10:00 reads
// as Monday 34:00:00.
MarketClock MarketModel::ClockAt(const MarketDef& m, int64_t unixMs) const {
    const ZoneTime z = ToZone(unixMs, m.zone);
    MarketClock c;
    if (!m.HasNightSession()) {
        c.ymd = static_cast<uint32_t>(z.ymd);
        c.hhmmss = static_cast<uint32_t>(z.Hhmmss());
        return c;
    }
    int evening = z.ymd;
    int seconds = z.seconds;
    if (seconds < MinutesOfHhmm(m.openHhmm) * 60) {
        evening = AddDays(z.ymd, -1);
        seconds += 86400;
    }
    const int w = WeekdayOf(z.ymd);
    // Covers Saturday from the opening hour on, Sunday, and Monday before the opening, which all
    // go back to Friday's date. Monday keeps its running time, so its 09:00 reads as 33:00.
    if (!IsWeekday(evening)) {
        evening = PrevWeekdayOf(evening);
        // Over the weekend the clock stands where Friday's night session ended.
        if (w == 0 || w == 6) seconds = kFridayEx * 60;
    } else if (w == 6 && seconds > kFridayEx * 60) {
        seconds = kFridayEx * 60;
    }
    c.ymd = static_cast<uint32_t>(evening);
    c.hhmmss = static_cast<uint32_t>(seconds / 3600 * 10000 + seconds / 60 % 60 * 100 + seconds % 60);
    return c;
}


// Notes the listing day of every market at the start; first serves a market until its clock passes
// that day.
ListedMarkets::ListedMarkets(std::shared_ptr<const MarketModel> first, int64_t startMs) : first_(std::move(first)) {
    for (const MarketDef& m : first_->Markets().Markets())
        startDay_[m.code] = ListingDay(*first_, m, startMs);
}

// A day market's listings roll at midnight, weekends included, a night market's when its evening
// opens.
int ListedMarkets::ListingDay(const MarketModel& model, const MarketDef& m, int64_t unixMs) {
    if (m.HasNightSession()) return model.TradingDayAt(m, unixMs);
    return ToZone(unixMs, m.zone).ymd;
}

int ListedMarkets::DayOf(int16_t marketCode, int64_t unixMs) const {
    const auto start = startDay_.find(marketCode);
    const MarketDef* m = first_->Markets().FindMarket(marketCode);
    if (start == startDay_.end() || !m) return 0;
    // Only a clock that moved on rolls the listings: one set back keeps the first.
    return std::max(start->second, ListingDay(*first_, *m, unixMs));
}

// Markets that reach the same day share one model, made with the first one's seed so that the
// generator stays the same. The lock is held while a model is built, so simultaneous callers wait
// instead of building it twice. An unknown market gets the first model.
std::shared_ptr<const MarketModel> ListedMarkets::At(int16_t marketCode, int64_t unixMs) const {
    const auto start = startDay_.find(marketCode);
    const int day = DayOf(marketCode, unixMs);
    if (start == startDay_.end() || day == start->second) return first_;
    std::lock_guard<std::mutex> lock(mutex_);
    std::shared_ptr<const MarketModel>& model = byDay_[day];
    if (!model) model = std::make_shared<MarketModel>(first_->Seed(), day);
    return model;
}

} // namespace sim
