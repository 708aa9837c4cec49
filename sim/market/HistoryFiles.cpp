// Quote streams and the history files of the simulated market.
#include "HistoryFiles.h"

#include "DataSet.h"
#include "foundation/BaseLib.h"
#include "marketdata/MarketFiles.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace sim {

namespace {

// Rounds to the nearest unit instead of truncating: 1.15 with a divisor of 100 comes out just
// under 115 in binary and would otherwise become 114.
int32_t Units(const Instrument& in, double price) {
    return static_cast<int32_t>(std::llround(price * in.divisor));
}

DATETIME DateOf(int ymd) {
    DATETIME d{};
    d.SetDate(ymd / 10000, ymd / 100 % 100, ymd % 100);
    return d;
}

// End of a trading minute as the bar files stamp it.
PACKTIME BarStamp(int eveningYmd, int minute, int fridayEx) {
    // minute counts from midnight of the evening's date and may run past 1440, so 1500 is set as
    // hour 25.
    DATETIME d = DateOf(eveningYmd);
    d.hour = minute / 60;
    d.minute = minute % 60;
    // This has to come before the minute is added, because the carry below works on calendar time,
    // where 23 is the last hour.
    d = d.ExtendedToNormal(fridayEx);
    // The stamp is the minute's end: trades from 9:30 go into the bar stamped 9:31, and those of
    // 23:59 into 0:00 of the next day.
    if (d.minute < 59) {
        ++d.minute;
    } else {
        d.minute = 0;
        if (d.hour < 23) {
            ++d.hour;
        } else {
            d.hour = 0;
            d.NextDay();
        }
    }
    return d.ToPackTime();
}

// Fields of the packed records are taken by value: a reference to one may be misaligned.
template <class T> T Max(T a, T b) {
    return a < b ? b : a;
}
template <class T> T Min(T a, T b) {
    return b < a ? b : a;
}

// b must be the later bar. g keeps its own open and takes the time, close, open interest and
// settlement of b, while volume and amount add up.
void Merge(BAR& g, const BAR& b) {
    g.time = b.time;
    g.close = b.close;
    g.high = Max(g.high, b.high);
    g.low = Min(g.low, b.low);
    g.volume += b.volume;
    g.amount += b.amount;
    g.openInterest = b.openInterest;
    g.settle = b.settle;
}

bool WriteRaw(const std::string& path, const std::string& data, std::string* error) {
    // The folder is made first so that the write finds it. The split is at a forward slash, so
    // path has to contain one, as those from Folder do.
    std::string folder = path.substr(0, path.find_last_of('/'));
    if (MakePath(folder.c_str()) && plat::WriteFileAtomic(path, data, false)) return true;
    if (error) *error = "cannot write " + path;
    return false;
}

std::string Folder(const std::string& userDir, const MarketDef& m, const char* sub) {
    return userDir + "/data/" + m.shortName + "/" + sub + "/";
}

} // namespace

// Turns hhmm pairs into minutes of the day, 930 to 1130 into 570 to 690. AddMinutes treats the end
// as exclusive, which makes that segment 120 minutes.
std::vector<std::pair<int, int>> SegmentMinutes(const ClassDef& c) {
    std::vector<std::pair<int, int>> s;
    for (auto [a, b] : c.segments)
        s.emplace_back(MinutesOfHhmm(a), MinutesOfHhmm(b));
    return s;
}

namespace {

// One trade carried into the day's quote: its price (in the security's units) returned.
int32_t TradeInto(STKQUOTE& q, const Instrument& in, const SimTick& t) {
    // A multiplier of zero counts as 1, so the amount does not vanish.
    const double mult = in.multiplier ? in.multiplier : 1;
    const int32_t price = Units(in, t.price);
    // Zero means that nothing has traded yet, so only the day's first trade sets the open.
    if (q.open == 0) q.open = static_cast<uint32_t>(price);
    q.last = static_cast<uint32_t>(price);
    q.high = Max(q.high, q.last);
    // A low of zero is an unset one; taking the minimum with it would hold the low at zero all
    // day.
    q.low = q.low ? Min(q.low, q.last) : q.last;
    // Volume and amount run on through the day, while lastVolume is this trade alone. The amount
    // uses the price in money, not in the security's units.
    q.volume += t.volume;
    q.amount += t.price * t.volume * mult;
    q.lastVolume = static_cast<float>(t.volume);
    q.openInterest = static_cast<uint32_t>(t.openInterest);
    return price;
}

// The day's bar from its quote after the day's trades.
BAR DayBarOf(const STKQUOTE& q, const Instrument& in, int tradeYmd) {
    BAR d{};
    d.time = DateOf(tradeYmd).ToPackTime();
    d.open = static_cast<int32_t>(q.open);
    d.high = static_cast<int32_t>(q.high);
    d.low = static_cast<int32_t>(q.low);
    d.close = static_cast<int32_t>(q.last);
    // The day's volume-weighted average, as the exchanges settle.
    const bool settles = in.kind == InstrumentKind::Future || in.kind == InstrumentKind::Option;
    // Dividing by the multiplier undoes what TradeInto put into the amount. With multiplier 10,
    // two lots at 100 and one at 103 give 3030 over 30 units, an average of 101.
    const double units = q.volume * std::max<int>(1, in.multiplier);
    // Other kinds of security, and a day without volume, settle at the close.
    d.settle = settles && units > 0 ? Units(in, PriceGenerator::Round(in, q.amount / units)) : d.close;
    d.volume = q.volume;
    d.amount = static_cast<float>(q.amount);
    d.openInterest = q.openInterest;
    return d;
}

// The day's quotes and ticks from the generator's ticks up to cutSecond (all with -1), q carrying the
// quote on; the day's buyer- and seller-initiated volume, a trade at an unchanged price half to each.
void AddTickQuotes(DaySeries& out, const Instrument& in, const std::vector<SimTick>& ticks, DATETIME evening,
                   int cutSecond, STKQUOTE& q, double* buyTotal, double* sellTotal) {
    int32_t prevPrice = 0;
    for (const SimTick& t : ticks) {
        // cutSecond counts seconds from midnight, and a trade on that very second still belongs to
        // the day. Leaving the loop at the first later tick relies on ticks in time order.
        if (cutSecond >= 0 && t.minute * 60 + t.second > cutSecond) break;
        const int32_t price = TradeInto(q, in, t);
        QuoteEvent e{};
        e.clock = evening;
        e.clock.hour = t.minute / 60;
        e.clock.minute = t.minute % 60;
        e.clock.second = t.second;
        q.time = e.clock.ToTickTime();
        // Side 1 is a trade above the previous one, 2 one below it, and 3 one at the same price.
        // The day's first trade has no predecessor and is also 3; the previous close is not
        // consulted.
        uint8_t side = 3;
        e.flags = 0x100;
        if (prevPrice && price > prevPrice) {
            e.flags |= 0x200;
            side = 1;
        } else if (prevPrice && price < prevPrice) {
            e.flags |= 0x400;
            side = 2;
        }
        prevPrice = price;
        if (side == 1)
            *buyTotal += t.volume;
        else if (side == 2)
            *sellTotal += t.volume;
        else {
            *buyTotal += t.volume / 2;
            *sellTotal += t.volume / 2;
        }
        // Copied only after the trade and its time are in q, so each event holds the full quote as
        // it stood at that moment.
        e.quote = q;
        out.quotes.push_back(e);
        TICK tk{};
        tk.time = MakeTickTime(evening.month, evening.day, e.clock.hour, e.clock.minute, e.clock.second);
        tk.side = side;
        tk.price = price;
        // The tick carries the day's running volume, not the size of this trade.
        tk.volume = q.volume;
        tk.openInterest = q.openInterest;
        out.ticks.push_back(tk);
    }
}

// One trend point and one bar per trading minute of the segments, from the quotes inside it.
void AddMinutes(DaySeries& out, const Instrument& in, const std::vector<std::pair<int, int>>& seg,
                const STKQUOTE& q, int eveningYmd, int fridayEx, int cutSecond) {
    const double div = in.divisor ? in.divisor : 1, mult = in.multiplier ? in.multiplier : 1;
    // The opening point stands at the day's first price with yesterday's open interest. It is
    // pushed before the loop because each minute starts from the last point, so the trend has one
    // point more than there are minute bars.
    TRENDPOINT open{};
    open.price = open.open = open.high = open.low = open.average = static_cast<int32_t>(q.open);
    open.openInterest = q.prevOpenInterest;
    out.trend.push_back(open);
    // Before the day's first trade there is no price: the day holds no minute yet.
    if (q.open == 0) return;
    // k moves forward through the quotes once, across all segments. A quote whose minute lies in
    // no segment would stop it there, and all later minutes would look untraded, so the ticks must
    // be made from these same segments.
    size_t k = 0;
    float prevAmount = 0;
    double prevVolume = 0;
    for (auto [s, e] : seg) {
        for (int minute = s; minute < e; ++minute) {
            // The minute holding the cut is still included: at 36000, which is 10:00:00, minute
            // 600 gets a point and 601 does not. The break leaves only this segment, and a later
            // one ends at its first minute.
            if (cutSecond >= 0 && minute * 60 > cutSecond) break;
            // Starting from a copy carries price, average and the running totals through minutes
            // without trades.
            TRENDPOINT p = out.trend.back();
            bool any = false;
            while (k < out.quotes.size() &&
                   out.quotes[k].clock.hour * 60 + out.quotes[k].clock.minute == minute) {
                const STKQUOTE& x = out.quotes[k].quote;
                int32_t last = static_cast<int32_t>(x.last);
                // The minute's first quote replaces the range copied from the previous minute;
                // later ones only widen it.
                if (!any) p.open = p.high = p.low = last;
                any = true;
                p.price = last;
                p.high = Max(p.high, last);
                p.low = Min(p.low, last);
                p.volume = x.volume;
                p.amount = x.amount;
                p.openInterest = x.openInterest;
                // The running average in the security's units: an amount of 3030 for 3 lots with
                // multiplier 10 and divisor 100 gives 10100. Fractions are cut off.
                if (x.volume > 0) p.average = static_cast<int32_t>(div * x.amount / (x.volume * mult));
                ++k;
            }
            // A minute without trades becomes a flat bar at the last price.
            if (!any) p.open = p.high = p.low = p.price;
            out.trend.push_back(p);
            BAR b{};
            b.time = BarStamp(eveningYmd, minute, fridayEx);
            b.open = p.open;
            b.high = p.high;
            b.low = p.low;
            b.close = p.price;
            // The points hold running totals and the bars each minute's share: totals of 100 and
            // then 160 give the second bar 60.
            b.volume = p.volume - prevVolume;
            // Both sides are rounded to float before subtracting, so a minute without trades has
            // an amount of exactly zero.
            b.amount = static_cast<float>(p.amount) - prevAmount;
            b.openInterest = p.openInterest;
            prevVolume = p.volume;
            prevAmount = static_cast<float>(p.amount);
            out.minuteBars.push_back(b);
        }
    }
    // The opening point is merged into the first minute, as a one-minute bar of the day shows it.
    if (!out.minuteBars.empty()) {
        BAR& b0 = out.minuteBars.front();
        b0.open = open.open;
        b0.high = Max(b0.high, open.high);
        b0.low = Min(b0.low, open.low);
    }
}

// The history points of the trend, its head and the day's bar.
void FinishDay(DaySeries& out, const Instrument& in, const STKQUOTE& q, DATETIME evening, int tradeYmd,
               double buyTotal, double sellTotal) {
    // Each trend point gives one history point, the opening one included, with the minute's last
    // price but not its open, high and low.
    for (const TRENDPOINT& p : out.trend) {
        HTRENDPOINT h{};
        h.price = p.price;
        h.value4 = static_cast<uint32_t>(p.average); // the day's average price up to the minute
        h.openInterest = p.openInterest;
        h.volume = p.volume;
        h.amount = p.amount;
        out.history.push_back(h);
    }
    TRENDHEAD& head = out.trendHead;
    head.time = evening;
    head.layout = 0;
    head.prevClose = q.prevClose;
    head.prevSettle = q.prevSettle;
    head.prevOpenInterest = q.prevOpenInterest;
    // This counts the day's quotes, not the points of the trend.
    head.count = static_cast<uint32_t>(out.quotes.size());
    head.buyTotal = static_cast<float>(buyTotal);
    head.sellTotal = static_cast<float>(sellTotal);
    out.dayBar = DayBarOf(q, in, tradeYmd);
}

} // namespace

// Builds the day in three steps whose order matters: AddTickQuotes brings q to the day's end and
// fills the quotes, AddMinutes groups those quotes into points and bars, and FinishDay copies the
// points and closes the day from q. tradeYmd dates the day bar, and eveningYmd is the calendar
// date on which the session clock starts.
DaySeries MakeDaySeries(const MarketDef& m, const Instrument& in, const PriceGenerator& gen, int tradeYmd,
                        int prevYmd, int eveningYmd, int fridayEx, int ticksPerMinute, int cutSecond) {
    DaySeries out;
    // at() throws when the instrument's class index is not in the market.
    const ClassDef& cls = m.classes.at(static_cast<size_t>(in.classIndex));
    std::vector<std::pair<int, int>> seg = SegmentMinutes(cls);
    std::vector<SimTick> ticks = gen.Ticks(in, tradeYmd, prevYmd, seg, ticksPerMinute);
    SimBar prevDay = gen.DayBar(in, prevYmd, PrevWeekday(prevYmd));

    STKQUOTE q{};
    q.prevClose = static_cast<uint32_t>(Units(in, prevDay.close));
    const double prevSettle = DaySettlement(m, in, gen, prevYmd);
    // DaySettlement returns 0 for securities that do not settle and for days without volume; the
    // previous close then stands in as the reference.
    q.prevSettle = prevSettle > 0 ? static_cast<uint32_t>(Units(in, prevSettle)) : q.prevClose;
    q.prevOpenInterest = static_cast<uint32_t>(prevDay.openInterest);
    const DATETIME evening = DateOf(eveningYmd);
    double buyTotal = 0, sellTotal = 0;
    AddTickQuotes(out, in, ticks, evening, cutSecond, q, &buyTotal, &sellTotal);
    AddMinutes(out, in, seg, q, eveningYmd, fridayEx, cutSecond);
    FinishDay(out, in, q, evening, tradeYmd, buyTotal, sellTotal);
    return out;
}

// Volume-weighted average price of the day's ticks, or 0 when there is none. It asks for 4 ticks a
// minute as MarketDay does, so it agrees with the settlement in that day's bar; change both
// together.
double DaySettlement(const MarketDef& m, const Instrument& in, const PriceGenerator& gen, int ymd) {
    if (in.kind != InstrumentKind::Future && in.kind != InstrumentKind::Option) return 0;
    // A day's settlement is asked for again and again (each next day's reference): kept once worked out.
    using Key = std::tuple<uint64_t, int16_t, std::string, int>;
    static std::mutex mutex;
    static std::map<Key, double> kept;
    // The seed is part of the key because generators with different seeds share this one map.
    const Key key{gen.Seed(), m.code, in.code, ymd};
    {
        // The lock is dropped while the ticks are generated, so that slow work holds up no other
        // thread. Two threads may work out the same day at once; emplace then keeps the first
        // entry.
        std::lock_guard<std::mutex> lock(mutex);
        if (auto it = kept.find(key); it != kept.end()) return it->second;
    }
    const ClassDef& cls = m.classes.at(static_cast<size_t>(in.classIndex));
    double amount = 0, volume = 0;
    for (const SimTick& t : gen.Ticks(in, ymd, PrevWeekday(ymd), SegmentMinutes(cls), 4)) {
        amount += t.price * t.volume;
        volume += t.volume;
    }
    const double settle = volume > 0 ? PriceGenerator::Round(in, amount / volume) : 0;
    std::lock_guard<std::mutex> lock(mutex);
    // Bounds the memory by dropping everything at once, which costs only time, since each value
    // can be worked out again.
    if (kept.size() > 200000) kept.clear();
    kept.emplace(key, settle);
    return settle;
}

// Groups by position and not by the clock, so a group can run across a trading break: after a
// 75-minute segment the second 60-bar group takes 15 bars from it and 45 from the next. A last
// group may be short, as 7 bars by 5 give 5 and 2.
std::vector<BAR> GroupBars(const std::vector<BAR>& dayBars, int g) {
    std::vector<BAR> out;
    // Keeps the modulo below from dividing by zero. Bar 0 always opens a group, so out.back()
    // exists when Merge needs it.
    g = std::max(g, 1);
    for (size_t i = 0; i < dayBars.size(); ++i) {
        if (i % static_cast<size_t>(g) == 0)
            out.push_back(dayBars[i]);
        else
            Merge(out.back(), dayBars[i]);
    }
    return out;
}

std::vector<int> TradingDays(int ymd, int days) {
    std::vector<int> list;
    // Walks backwards and inserts at the front, so the list runs from oldest to newest: 3 days up
    // to Monday 20240108 are 20240104, 20240105 and 20240108. A count of zero or less gives an
    // empty list.
    for (int d = LastWeekday(ymd); static_cast<int>(list.size()) < days; d = PrevWeekday(d))
        list.insert(list.begin(), d);
    return list;
}

// Runs the same ticks through the same TradeInto and DayBarOf as MarketDay, so it yields the day
// bar of an uncut day without building quotes and minutes.
BAR MarketDayBar(const MarketDef& m, const Instrument& in, const PriceGenerator& gen, int ymd) {
    const ClassDef& cls = m.classes.at(static_cast<size_t>(in.classIndex));
    STKQUOTE q{};
    for (const SimTick& t : gen.Ticks(in, ymd, PrevWeekday(ymd), SegmentMinutes(cls), 4))
        TradeInto(q, in, t);
    return DayBarOf(q, in, ymd);
}

DaySeries MarketDay(const MarketDef& m, const Instrument& in, const PriceGenerator& gen, int ymd,
                    int cutSecond) {
    int prev = PrevWeekday(ymd);
    bool night = m.HasNightSession();
    // With a night session the trading day starts on the evening of the previous weekday, so
    // Monday's clock starts on Friday's date.
    return MakeDaySeries(m, in, gen, ymd, prev, night ? prev : ymd, night ? 1590 : -1, 4, cutSecond);
}

// Generates the days from oldest to newest for the first perMarket instruments of each market.
// days must be at least 1, because the newest day is cut from the history trend and supplies the
// tick and trend files. The first failed write stops the run, and files already written stay.
bool WriteHistoryFiles(const Universe& u, uint64_t seed, const std::string& userDir, int ymd, int days,
                       int perMarket, std::string* error) {
    PriceGenerator gen(seed);
    std::vector<int> dayList = TradingDays(ymd, days);
    for (const MarketDef& m : u.Markets()) {
        int written = 0;
        for (const Instrument& in : m.instruments) {
            if (written++ >= perMarket) break;
            std::vector<BAR> min1, min5, min60, day;
            std::string htrend;
            uint32_t N = 0;
            DaySeries last;
            for (int d : dayList) {
                DaySeries s = MarketDay(m, in, gen, d);
                min1.insert(min1.end(), s.minuteBars.begin(), s.minuteBars.end());
                // Grouping day by day keeps a bar from spanning two days.
                for (const BAR& b : GroupBars(s.minuteBars, 5))
                    min5.push_back(b);
                for (const BAR& b : GroupBars(s.minuteBars, 60))
                    min60.push_back(b);
                day.push_back(s.dayBar);
                // The file has one point count for all its days, so each day in it must have the
                // same number of points.
                N = static_cast<uint32_t>(s.history.size());
                htrend.append(reinterpret_cast<const char*>(&s.trendHead), sizeof(TRENDHEAD));
                htrend.append(reinterpret_cast<const char*>(s.history.data()),
                              s.history.size() * sizeof(HTRENDPOINT));
                // Moving empties s, so this comes after everything is appended; after the loop,
                // last is the newest day.
                last = std::move(s);
            }
            const char* code = in.code.c_str();
            bool ok = WriteBarFile(Folder(userDir, m, "min1") + code + ".m12", min1.data(),
                                   static_cast<int>(min1.size()), error) &&
                      WriteBarFile(Folder(userDir, m, "min5") + code + ".mi2", min5.data(),
                                   static_cast<int>(min5.size()), error) &&
                      WriteBarFile(Folder(userDir, m, "min60") + code + ".hr2", min60.data(),
                                   static_cast<int>(min60.size()), error) &&
                      WriteBarFile(Folder(userDir, m, "day") + code + ".da2", day.data(),
                                   static_cast<int>(day.size()), error);
            if (!ok) return false;
            std::string hfile(reinterpret_cast<const char*>(&N), 4);
            hfile += htrend;
            // The history trend holds the past days; today's trend lives in trend\.
            hfile.resize(hfile.size() - (49 + 52 * static_cast<size_t>(N)));
            if (!WriteRaw(Folder(userDir, m, "htrend") + code + ".ot4", hfile, error)) return false;
            TICKFILEHEAD th{};
            // The clock of the day's last trade, or an empty one when nothing traded.
            th.created = last.quotes.empty() ? DATETIME{} : last.quotes.back().clock;
            th.dayCount = static_cast<uint32_t>(last.ticks.size());
            TICKFILEHEAD dh = th;
            // Both tick files hold the same ticks; only the count in the head differs, zero in the
            // .nt2 file.
            dh.dayCount = 0;
            // Today's files carry the market clock when they were written, as the staleness check expects.
            TRENDHEAD head = last.trendHead;
            head.time = th.created;
            ok = WriteTickFile(Folder(userDir, m, "tick") + code + ".tk1", th, last.ticks.data(),
                               static_cast<int>(last.ticks.size()), error) &&
                 WriteTickFile(Folder(userDir, m, "tick") + code + ".nt2", dh, last.ticks.data(),
                               static_cast<int>(last.ticks.size()), error) &&
                 WriteTrendFile(Folder(userDir, m, "trend") + code + ".tr4", head, last.trend.data(),
                                static_cast<int>(last.trend.size()), error);
            if (!ok) return false;
        }
    }
    return true;
}

} // namespace sim
