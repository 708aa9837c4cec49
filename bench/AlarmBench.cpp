// TAlarm::CheckQuote per quote with the list full (100 alarms, all on the quoted security, none met, so
// every alarm is tested on every quote), allocations counted; beside it a hand-written loop making the
// same comparisons over a flat array.
#include "AllocationCounter.h"
#include "info/Alarm.h"
#include "marketdata/MarketData.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <unistd.h>

namespace {

void InstallMarket() {
    MKINFO m{};
    m.marketCode = 2000;
    std::memcpy(m.shortName, "SQS", 3);
    m.capacity = 4;
    m.classCount = 1;
    m.classes[0].classCode = 100;
    MarketTable.count = 1;
    MarketTable.info[0] = m;
    MarketTable.markets[0] = std::make_unique<TMarketData>(0, &MarketTable.info[0]);
    TMarketData& md = *MarketTable.markets[0];
    STKINFO s{};
    std::strcpy(s.code, "CU2509");
    s.divisor = 1;
    s.volumeUnit = 1;
    md.stkInfo[0] = s;
    md.count = 1;
}

STKQUOTE QuoteAt(uint32_t last) {
    STKQUOTE q{};
    q.last = last;
    q.volume = 1000;
    q.lastVolume = 5;
    q.openInterest = 2000;
    return q;
}

void BM_CheckQuote100Alarms(benchmark::State& state) {
    InstallMarket();
    // The manager saves ALARM.SET when it goes: into a folder of the run's own.
    char folder[] = "/tmp/alarmbench.XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    SetMarketUserPath(std::string(folder) + "/");
    TAlarm alarm(nullptr); // no sound thread: nothing triggers anyway
    const STKPTR stock(0, 0, 0);
    for (int i = 0; i < TAlarm::kMaxAlarms; ++i) {
        AlarmData a;
        a.security = stock;
        a.upperPrice = 5000.0f + i;
        a.lowerPrice = 1000.0f - i;
        a.tradeVolume = 1000.0f;
        a.totalVolume = 1e7f;
        a.amountOrOI = 1e7f;
        alarm.AddAlarm(a);
    }
    STKQUOTE q = QuoteAt(3000);
    long triggered = 0;
    const long before = g_allocations;
    for (auto _ : state) {
        q.last = 3000 + (state.iterations() & 15);
        triggered += alarm.CheckQuote(stock, &q);
        benchmark::DoNotOptimize(q);
    }
    const long allocations = g_allocations - before;
    if (triggered != 0) state.SkipWithError("an alarm triggered");
    if (allocations != 0) state.SkipWithError("CheckQuote allocated");
    state.counters["allocs_per_quote"] =
        benchmark::Counter(double(allocations) / double(state.iterations() ? state.iterations() : 1));
    alarm.RemoveAll();
    alarm.Save();
    std::remove(TAlarm::FilePath().c_str());
    rmdir(folder);
    MarketTable.markets[0].reset();
}
BENCHMARK(BM_CheckQuote100Alarms);

// The peer: the same five comparisons over 100 flat records, no look-ups.
void BM_HandLoop100Limits(benchmark::State& state) {
    struct Flat {
        uint32_t security, flags;
        float up, low, trade, total, amount;
    } alarms[100];
    for (int i = 0; i < 100; ++i)
        alarms[i] = {0, 0, 5000.0f + i, 1000.0f - i, 1000.0f, 1e7f, 1e7f};
    STKQUOTE q = QuoteAt(3000);
    long triggered = 0;
    for (auto _ : state) {
        q.last = 3000 + (state.iterations() & 15);
        for (Flat& a : alarms) {
            if (a.flags || a.security != 0) continue;
            const double x = q.last;
            uint32_t bits = 0;
            if (x >= a.up) bits |= 1;
            if (x <= a.low) bits |= 2;
            if (q.lastVolume >= a.trade) bits |= 0x10;
            if (q.volume >= a.total) bits |= 0x20;
            if (q.openInterest >= a.amount) bits |= 0x40;
            triggered += bits != 0;
        }
        benchmark::DoNotOptimize(q);
        benchmark::DoNotOptimize(alarms);
    }
    if (triggered != 0) state.SkipWithError("a limit was met");
}
BENCHMARK(BM_HandLoop100Limits);

} // namespace

BENCHMARK_MAIN();
