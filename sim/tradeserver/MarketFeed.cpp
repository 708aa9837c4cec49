// The trading clock, the broker's contracts and the feeds of current quotes.
#include "MarketFeed.h"

#include "OptionModel.h"
#include "PricePath.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace sim {

// Turns a millisecond clock into China dates, trading days and session states, lists the contracts
// of a universe and answers price questions about them. ModelFeed derives a quote from a day's
// generated ticks and keeps ticks and settlements cached behind one mutex. PathFeed and
// StepFileFeed ask the feed beneath them first and then overwrite the prices of the contracts they
// cover, so feeds can be stacked. ScriptedFeed returns what was set in it. The contracts that
// TradeContractsOf builds point into the universe, which therefore has to outlive them.
int64_t SystemNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

ChinaTime ToChinaTime(int64_t utcMs) {
    // Shifting by eight hours first lets gmtime_r yield China time whatever zone the host runs in.
    // Milliseconds are dropped: 0 becomes 19700101 and 80000.
    time_t t = static_cast<time_t>(utcMs / 1000) + 8 * 3600;
    std::tm tm{};
    gmtime_r(&t, &tm);
    ChinaTime c;
    c.ymd = (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
    c.hhmmss = tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec;
    return c;
}

int64_t FromChinaTime(int ymd, int hhmmss) {
    int64_t days = DayNumber(ymd);
    // The digits are split in pairs: 93015 gives 9 * 3600 + 30 * 60 + 15 = 34215 seconds.
    int64_t secs = hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100;
    return (days * 86400 + secs - 8 * 3600) * 1000;
}

int TradingDayOf(const ChinaTime& t) {
    // Friday 21:00 counts for Monday, and so does Saturday 01:00 by way of its eve. Saturday 10:00
    // and Sunday 21:00 give 0.
    if (t.Hhmm() >= 2000) return IsWeekday(t.ymd) ? NextWeekday(t.ymd) : 0;
    if (t.Hhmm() < 300) { // the end of a night session of the evening before
        int eve = AddDays(t.ymd, -1);
        return IsWeekday(eve) ? NextWeekday(eve) : 0;
    }
    return IsWeekday(t.ymd) ? t.ymd : 0;
}

namespace {
// Minutes of the contract's session clock: night markets count the hours after midnight from 2400.
int SessionMinute(const TradeContract& c, const ChinaTime& t) {
    int hhmm = t.Hhmm();
    bool night = c.market && c.market->HasNightSession();
    // Keeps the evening, the hours after midnight and the next day session in rising order: 21:00
    // stays 2100, 01:30 becomes 2530 and 09:00 becomes 3300.
    if (night && hhmm < 2000) hhmm += 2400;
    return MinutesOfHhmm(hhmm);
}
} // namespace

SessionState SessionOf(const TradeContract& c, const ChinaTime& t) {
    if (TradingDayOf(t) == 0) return SessionState::Closed;
    int minute = SessionMinute(c, t);
    int next = -1;
    for (const auto& [from, to] : c.segments) {
        int a = MinutesOfHhmm(from), b = MinutesOfHhmm(to);
        if (minute >= a && minute < b) return SessionState::Trading;
        // Segments need not be sorted: the earliest start still ahead wins, and -1 means none is
        // left today.
        if (a > minute && (next < 0 || a < next)) next = a;
    }
    // Breaks inside the trading day (and the call before an open) pause it; anything longer is closed.
    return next >= 0 && next - minute <= 150 ? SessionState::Paused : SessionState::Closed;
}

// ---- ModelFeed

namespace {
// An FNV-1a style hash whose start value is mixed with the salt, so one code gives another number
// for each salt. It relies on unsigned overflow wrapping.
uint32_t Hash(const std::string& s, int salt) {
    uint32_t h = 2166136261u ^ static_cast<uint32_t>(salt);
    for (unsigned char ch : s)
        h = (h ^ ch) * 16777619u;
    return h;
}
} // namespace

// The caller must hold mutex_ and have checked c.instrument. The returned reference points into
// ticks_ and lasts only until a later call clears the cache.
const std::vector<SimTick>& ModelFeed::DayTicks(const TradeContract& c, int day) {
    auto key = std::make_pair(c.code, day);
    auto it = ticks_.find(key);
    if (it != ticks_.end()) return it->second;
    // Clearing comes after the lookup, so a hit never drops entries; only a new contract and day
    // can empty an overfull cache.
    if (ticks_.size() > 4096) ticks_.clear();
    // The generator counts its sessions in minutes of the day.
    std::vector<std::pair<int, int>> minutes;
    for (auto [from, to] : c.segments)
        minutes.emplace_back(MinutesOfHhmm(from), MinutesOfHhmm(to));
    std::vector<SimTick> t = gen_.Ticks(*c.instrument, day, PrevWeekday(day), minutes, 4);
    return ticks_.emplace(key, std::move(t)).first->second;
}

ModelFeed::ModelFeed(uint64_t seed) : gen_(seed), model_(seed, ToChinaTime(SystemNowMs()).ymd) {}

double ModelFeed::Settlement(const TradeContract& c, int tradingDay) {
    std::lock_guard<std::mutex> lock(mutex_);
    // std::mutex is not recursive, so Current, which already holds the lock, calls
    // SettlementLocked directly instead of this method.
    return SettlementLocked(c, tradingDay);
}

double ModelFeed::SettlementLocked(const TradeContract& c, int tradingDay) {
    if (!c.instrument || !c.market) return 0;
    auto key = std::make_pair(c.code, tradingDay);
    auto it = settlements_.find(key);
    if (it != settlements_.end()) return it->second;
    if (settlements_.size() > 8192) settlements_.clear();
    double s = model_.Settlement(*c.market, *c.instrument, tradingDay);
    // What does not settle (an index an option is written on) stands at its close.
    if (s <= 0 && c.instrument->kind != InstrumentKind::Option) s = gen_.DayClose(*c.instrument, tradingDay);
    // A result of 0 is cached too, so an option without a settlement is not computed again on each
    // quote.
    return settlements_.emplace(key, s).first->second;
}

MarketQuote ModelFeed::Current(const TradeContract& c, int64_t nowMs) {
    MarketQuote q;
    if (!c.instrument) return q;
    ChinaTime t = ToChinaTime(nowMs);
    int day = TradingDayOf(t);
    // On a Saturday d steps back to Friday and day becomes Monday, which makes Friday the previous
    // day for the reference prices below.
    if (day == 0) { // a weekend: the last trading day's close
        int d = t.ymd;
        while (!IsWeekday(d))
            d = AddDays(d, -1);
        day = NextWeekday(d);
        t.hhmmss = 0;
    }
    // Held until the return, because the tick list read below is a reference into the shared
    // cache.
    std::lock_guard<std::mutex> lock(mutex_);
    q.preClose = gen_.DayClose(*c.instrument, PrevWeekday(day));
    q.preSettle = SettlementLocked(c, PrevWeekday(day));
    // Must precede the limits, which would otherwise collapse to 0 where no settlement exists.
    if (q.preSettle <= 0) q.preSettle = q.preClose;
    const Instrument& in = *c.instrument;
    // With a limitPct of 0.10 and a preSettle of 4000 the limits are 4400 and 3600. Without a
    // percentage both stay 0.
    if (in.limitPct > 0) {
        q.upper = PriceGenerator::Round(in, q.preSettle * (1 + in.limitPct));
        q.lower = PriceGenerator::Round(in, q.preSettle * (1 - in.limitPct));
    }
    const std::vector<SimTick>& ticks = DayTicks(c, day);
    int minute = SessionMinute(c, t), second = t.hhmmss % 100;
    const SimTick* last = nullptr;
    double volume = 0;
    for (const SimTick& k : ticks) {
        // Stopping at the first later tick relies on the ticks being in time order. A tick of
        // exactly the current second still counts, in the price as well as in the volume.
        if (k.minute > minute || (k.minute == minute && k.second > second)) break;
        last = &k;
        volume += k.volume;
    }
    q.valid = true;
    q.volume = volume;
    // Before the day's first tick the previous close stands in, with a spread of one tick to each
    // side and no trade volume.
    if (!last) {
        q.last = q.preClose;
        q.bid = PriceGenerator::Round(in, q.last - in.tick);
        q.ask = PriceGenerator::Round(in, q.last + in.tick);
    } else {
        q.last = last->price;
        q.bid = last->bid;
        q.ask = last->ask;
        q.tradeVolume = last->volume;
    }
    // The book sizes look random but repeat for the same contract and second. Both lie between 3
    // and 42; the shift takes other bits for the ask.
    uint32_t h = Hash(c.code, minute * 60 + second);
    q.bidVolume = static_cast<int32_t>(3 + h % 40);
    q.askVolume = static_cast<int32_t>(3 + (h >> 8) % 40);
    return q;
}

// ---- PathFeed

MarketQuote PathFeed::Current(const TradeContract& c, int64_t nowMs) {
    MarketQuote q = base_->Current(c, nowMs);
    // There is no break after a match, so of several ramps for one contract the last in the list
    // wins. Volumes, limits and reference prices remain those of the base feed.
    for (const PriceRamp& p : paths_) {
        if (p.contract != c.code) continue;
        ChinaTime t = ToChinaTime(nowMs);
        // The start is placed on the calendar day of nowMs, so the ramp runs anew each day. Until
        // then the fraction is 0 and the price stands at p.from.
        int64_t start = FromChinaTime(t.ymd, p.startHhmmss);
        double frac = p.seconds <= 0
                          ? (nowMs >= start ? 1.0 : 0.0)
                          : std::clamp(static_cast<double>(nowMs - start) / (p.seconds * 1000.0), 0.0, 1.0);
        double tick = c.tick > 0 ? c.tick : 1;
        int steps = static_cast<int>(std::lround((p.to - p.from) / tick));
        // Rounding whole steps keeps the price on the tick grid. From 4000 to 4010 in 20 seconds
        // at tick 1, five seconds in: 10 * 0.25 = 2.5 rounds to 3, giving 4003.
        q.last = p.from + tick * std::round(steps * frac);
        q.bid = q.last - tick;
        q.ask = q.last + tick;
        q.valid = true;
    }
    return q;
}

// ---- StepFileFeed

StepFileFeed::StepFileFeed(std::shared_ptr<MarketFeed> base, const std::string& file)
    : base_(std::move(base)), steps_(std::make_unique<PricePath>()) {
    steps_->SetFile(file);
}

// Defined here because the header only forward declares PricePath, and unique_ptr needs the
// complete type to delete it.
StepFileFeed::~StepFileFeed() = default;

MarketQuote StepFileFeed::Current(const TradeContract& c, int64_t nowMs) {
    MarketQuote q = base_->Current(c, nowMs);
    // The file's step times count on the steady clock, as the push server's do.
    const int64_t steady = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
    double price = 0;
    const std::string quoteCode = c.instrument ? c.instrument->code : std::string();
    // If no step applies, the base quote goes out unchanged. nowMs plays no part in this lookup.
    if (!steps_->PriceOf(c.code, quoteCode, steady, &price)) return q;
    const double tick = c.tick > 0 ? c.tick : 1;
    q.last = price;
    q.bid = price - tick;
    q.ask = price + tick;
    // A base feed without a quote leaves both sizes at 0; the scripted price is given at least one
    // lot on each side.
    q.bidVolume = std::max(q.bidVolume, 1);
    q.askVolume = std::max(q.askVolume, 1);
    q.valid = true;
    return q;
}

// ---- ScriptedFeed

void ScriptedFeed::Set(const std::string& contract, const MarketQuote& q) {
    std::lock_guard<std::mutex> lock(mutex_);
    quotes_[contract] = q;
}

MarketQuote ScriptedFeed::Current(const TradeContract& c, int64_t) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = quotes_.find(c.code);
    return it == quotes_.end() ? MarketQuote{} : it->second;
}

void ScriptedFeed::SetSettlement(const std::string& contract, int tradingDay, double price) {
    std::lock_guard<std::mutex> lock(mutex_);
    settlements_[{contract, tradingDay}] = price;
}

double ScriptedFeed::Settlement(const TradeContract& c, int tradingDay) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto s = settlements_.find({c.code, tradingDay});
    // A price set for the day comes first, then the quote's last price, and 0 for an unknown
    // contract.
    if (s != settlements_.end()) return s->second;
    auto it = quotes_.find(c.code);
    return it == quotes_.end() ? 0 : it->second.last;
}

// ---- Contracts

const std::vector<ExchangeInfo>& Exchanges() {
    static const std::vector<ExchangeInfo> list = {
        {"SHFE", 2000, true},  {"INE", 2400, true},    {"DCE", 2100, false},
        {"CZCE", 2200, false}, {"CFFEX", 2300, false}, {"GFEX", 2500, false},
    };
    return list;
}

namespace {

TradeContract ContractOf(const MarketDef& m, const Instrument& in, const std::string& exchange) {
    TradeContract c;
    // Futures and options reach this point with a trading code; the fallback serves option
    // underlyings, which are not filtered for one.
    c.code = in.tradeCode.empty() ? in.code : in.tradeCode;
    c.exchange = exchange;
    c.product = in.product;
    c.name = in.name;
    c.market = &m;
    c.instrument = &in;
    c.multiplier = std::max<int>(1, in.multiplier);
    c.tick = in.tick > 0 ? in.tick : 1;
    // An index outside the classes leaves the segments empty, and SessionOf then reports Closed at
    // all times.
    if (in.classIndex >= 0 && static_cast<size_t>(in.classIndex) < m.classes.size())
        c.segments = m.classes[in.classIndex].segments;
    return c;
}

// The exchanges' option markets.
struct OptionMarket {
    int16_t marketCode;
    const char* exchange;
};
constexpr OptionMarket kOptionMarkets[] = {{2001, "SHFE"}, {2101, "DCE"}, {2201, "CZCE"}, {2301, "CFFEX"}};

} // namespace

std::vector<TradeContract> TradeContractsOf(const Universe& u) {
    std::vector<TradeContract> out;
    for (const ExchangeInfo& x : Exchanges()) {
        const MarketDef* m = u.FindMarket(x.marketCode);
        if (!m) continue;
        for (const Instrument& in : m->instruments) {
            if (in.kind != InstrumentKind::Future || in.tradeCode.empty()) continue;
            out.push_back(ContractOf(*m, in, x.id));
        }
    }
    for (const OptionMarket& om : kOptionMarkets) {
        const MarketDef* m = u.FindMarket(om.marketCode);
        if (!m) continue;
        for (const Instrument& in : m->instruments) {
            if (in.kind != InstrumentKind::Option || in.tradeCode.empty()) continue;
            const OptionUnderlying ul = FindOptionUnderlying(u, *m, in);
            // An option whose underlying cannot be found is not offered, so each listed option has
            // a non-null underlying.
            if (!ul.market || !ul.in) continue;
            TradeContract c = ContractOf(*m, in, om.exchange);
            c.option = true;
            c.call = in.call;
            c.strike = in.strike;
            // Each option owns a copy of its underlying, labelled with the option market's
            // exchange id.
            c.underlying = std::make_shared<const TradeContract>(ContractOf(*ul.market, *ul.in, om.exchange));
            out.push_back(std::move(c));
        }
    }
    return out;
}

} // namespace sim
