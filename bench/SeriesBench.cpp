// Speed of the series: aggregation of a year of one-minute bars into every chart period, and real-time
// quotes through the data agents with 200 agents subscribed.
#include "marketdata/DataAgent.h"
#include "marketdata/MarketFiles.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// A night market (21:00-02:30, then the morning to 15:00) with `securities` securities.
void InstallMarket(int securities) {
    // The benchmark library may call a benchmark function several times. A market with the same
    // number of securities is kept, along with its clock and quotes; a different number rebuilds
    // everything.
    if (MarketTable.count == 1 && MarketTable.markets[0] && MarketTable.markets[0]->count == securities)
        return;
    DeleteAllMarkets();
    MKINFO m{};
    m.marketCode = 1100;
    m.marketType = MARKET_TYPE_FUTURES;
    std::memcpy(m.shortName, "BENCH", 5);
    std::memcpy(m.ext, "qz", 2);
    m.capacity = static_cast<uint16_t>(securities);
    // Minutes count from midnight of the evening the session opens and run past 1440 into the next
    // day: 1260 is 21:00 and 2340 is 39:00, which is 15:00 the day after.
    m.openMinute = 1260;
    m.closeMinute = 2340;
    m.classCount = 1;
    STKCLASS& c = m.classes[0];
    c.classCode = 100;
    // In the same extended minutes: 21:00-02:30, 09:00-10:15, 10:30-11:30 and 13:30-15:00,
    // together 555 minutes.
    const int seg[][2] = {{1260, 1590}, {1980, 2055}, {2070, 2130}, {2250, 2340}};
    for (auto& s : seg) {
        c.segmentStart[c.segmentCount] = static_cast<uint16_t>(s[0]);
        c.segmentEnd[c.segmentCount] = static_cast<uint16_t>(s[1]);
        ++c.segmentCount;
    }
    MarketTable.count = 1;
    // Fill the table entry before building the market, since the constructor gets a pointer to
    // this entry and not to the local m.
    MarketTable.info[0] = m;
    MarketTable.markets[0] = std::make_unique<TMarketData>(0, &MarketTable.info[0]);
    TMarketData& md = *MarketTable.markets[0];
    for (int i = 0; i < securities; ++i) {
        STKINFO& s = md.stkInfo[i];
        s = STKINFO{};
        std::snprintf(s.code, sizeof(s.code), "B%04d", i);
        s.divisor = 1;
        s.multiplier = 10;
        s.volumeUnit = 1;
        s.securityIndex = static_cast<uint16_t>(i);
    }
    md.count = static_cast<uint16_t>(securities);
    md.status = 2;
    md.avgSet = 1;
    DATETIME t{};
    t.Set(2026, 12, 15, 33, 30, 0); // 09:30 of the trading day that began on the 15th's evening
    md.SetMarketTime(&t);
}

// One-minute bars of 250 trading days of the night market, in calendar time.
std::vector<BAR> YearOfMinuteBars() {
    std::vector<BAR> bars;
    DATETIME day{};
    day.SetDate(2026, 1, 5);
    // Must match the segments in InstallMarket, or the bars would fall outside the sessions of the
    // market that aggregates them.
    const int seg[][2] = {{1260, 1590}, {1980, 2055}, {2070, 2130}, {2250, 2340}};
    // d counts weekdays only, while the day advances on weekends too. 250 days of 555 minutes give
    // 138750 bars.
    for (int d = 0; d < 250; day.NextDay()) {
        if (day.IsWeekend()) continue;
        ++d;
        for (auto& s : seg)
            for (int m = s[0]; m < s[1]; ++m) {
                DATETIME t = day;
                // A bar carries the end of its minute: m = 1260 gives 21:01, and m = 2339 gives
                // 39:00, an hour that must be converted before the time is packed.
                t.hour = (m + 1) / 60;
                t.minute = (m + 1) % 60;
                t = t.ExtendedToNormal(-1);
                BAR b{};
                b.time = t.ToPackTime();
                b.open = b.close = b.high = b.low = 1000 + m % 50;
                b.volume = 3;
                bars.push_back(b);
            }
    }
    return bars;
}

void BM_AggregateYearOfMinuteBars(benchmark::State& state) {
    InstallMarket(1);
    // Built once and shared by every period, so the runs aggregate identical input and its cost
    // stays out of the timed loop.
    static const std::vector<BAR> src = YearOfMinuteBars();
    // Room for one result per source bar, allocated once and overwritten by each iteration.
    std::vector<BAR> dst(src.size());
    const int period = static_cast<int>(state.range(0));
    const int multiple = static_cast<int>(state.range(1));
    for (auto _ : state) {
        int n = AggregateMinuteBars(MarketTable.markets[0].get(), src.data(), static_cast<int>(src.size()),
                                    dst.data(), period, multiple);
        benchmark::DoNotOptimize(n);
    }
    // Counts source bars, not results, so the rates of different periods can be compared.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(src.size()));
    state.counters["source_bars"] = static_cast<double>(src.size());
}
BENCHMARK(BM_AggregateYearOfMinuteBars)
    ->ArgNames({"period", "n"})
    ->Args({CYCLE_MIN3, 1})
    ->Args({CYCLE_MIN5, 1})
    ->Args({CYCLE_MIN15, 1})
    ->Args({CYCLE_MIN60, 1})
    ->Args({CYCLE_MIN240, 1})
    ->Args({CYCLE_ANY_MINUTES, 7})
    ->Unit(benchmark::kMillisecond);

// Aggregates 9000 weekday bars starting on Monday 1 January 1990, which is 1800 full weeks. No
// market is passed here, unlike for the minute bars.
void BM_AggregateDayBarsIntoWeeksMonthsQuarters(benchmark::State& state) {
    std::vector<BAR> days;
    DATETIME d{};
    d.SetDate(1990, 1, 1);
    for (int i = 0; i < 9000; d.NextDay()) {
        if (d.IsWeekend()) continue;
        ++i;
        BAR b{};
        b.time = d.ToPackTime();
        b.open = b.close = b.high = b.low = 100;
        days.push_back(b);
    }
    std::vector<BAR> dst(days.size());
    for (auto _ : state) {
        int n = AggregateBars(nullptr, days.data(), static_cast<int>(days.size()), dst.data(),
                              static_cast<int>(state.range(0)), 1, nullptr);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(days.size()));
}
BENCHMARK(BM_AggregateDayBarsIntoWeeksMonthsQuarters)->Arg(CYCLE_WEEK)->Arg(CYCLE_MONTH)->Arg(CYCLE_QUARTER);

// 200 live agents: spread = 50 securities each with a tick agent, its trend agent and one- and
// five-minute K-lines; one = a single security with 200 agents (K-lines of 1 to 193 minutes and
// the trend agents they depend on).
void BM_DispatchQuote200Agents(benchmark::State& state) {
    const bool spread = state.range(0) == 0;
    const int securities = spread ? 50 : 1;
    InstallMarket(securities);
    ReleaseAllAgents();
    TMarketData& md = *MarketTable.markets[0];
    int live = 0;
    for (int s = 0; s < securities; ++s) {
        STKPTR p(0, 0, s);
        // Quotes outlive a run when the market is kept, so the totals that the loop accumulates
        // are reset here.
        STKQUOTE& q = *p.GetQuote();
        q = STKQUOTE{};
        q.prevClose = q.prevSettle = q.open = 1000;
        if (spread) {
            CDataAgent::Subscribe({p, AGENT_TICK, 0, 1, SUBSCRIBE_WINDOW});
            CDataAgent::Subscribe({p, AGENT_MINUTE, 1, 1, SUBSCRIBE_WINDOW});
            CDataAgent::Subscribe({p, AGENT_MINUTE, 5, 1, SUBSCRIBE_WINDOW});
        }
    }
    auto countLive = [] {
        int n = 0;
        for (int i = 0; i < g_DataAgents.GetCount(); ++i)
            n += g_DataAgents.GetData()[i].IsLive();
        return n;
    };
    // Counts again before each subscription because one call can bring more than one agent to
    // life. The spread case skips this loop.
    for (int n = 1; !spread && countLive() < 200; ++n)
        CDataAgent::Subscribe({STKPTR(0, 0, 0), AGENT_MINUTE, static_cast<uint32_t>(n), 1, SUBSCRIBE_WINDOW});
    live = countLive();
    uint64_t k = 0;
    for (auto _ : state) {
        // Takes the securities in turn. With 50 of them, security 0 gets k = 0, 50, 100 and so the
        // prices 1000, 1016, 1015.
        int s = static_cast<int>(k % securities);
        STKPTR p(0, 0, s);
        STKQUOTE& q = *p.GetQuote();
        q.last = 1000 + static_cast<uint32_t>(k % 17);
        // Volume and amount are running totals, so they grow by this trade's 2 lots; the 10 is the
        // multiplier set in InstallMarket. At 1000 a trade adds 20000.
        q.volume += 2;
        q.lastVolume = 2;
        q.amount += 2.0 * q.last * 10;
        q.openInterest = 5000;
        CDataAgent::DispatchQuote(p, &q, QUOTE_FLAG_TRADE | ((k & 1) ? QUOTE_FLAG_BUY : QUOTE_FLAG_SELL));
        // The minute stops at 59, so the hour never has to carry. From 09:30 that takes 29 steps,
        // or 116000 quotes.
        if (++k % 4000 == 0) { // move the clock on a minute now and then
            DATETIME t = md.marketTime;
            if (t.minute < 59) ++t.minute;
            md.SetMarketTime(&t);
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["agents"] = live;
    // Leaves no agents behind for the next run, whose count of live agents would otherwise include
    // them.
    ReleaseAllAgents();
}
BENCHMARK(BM_DispatchQuote200Agents)->ArgName("one_security")->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
