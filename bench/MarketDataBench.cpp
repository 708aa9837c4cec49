// Speed of the market store: loading the whole default data set offline, and look-ups by code.
#include "DataSet.h"
#include "foundation/BaseLib.h"
#include "marketdata/DataIO.h"
#include "marketdata/StockLookup.h"
#include "platform/Paths.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Times the market store on a generated data set in a temporary folder: first the construction of
// TDataIO, then three kinds of look-up that cycle through codes gathered from MarketTable. Each
// benchmark stages the folder before it builds its own TDataIO, and code lists are gathered only
// after that, since they read the global table. An empty stageRoot means that nothing is staged
// yet.
char stageRoot[64];

void RemoveStage() {
    DeleteAllMarkets();
    DeleteDirectory(stageRoot);
}

// A program folder holding the default data set, built once per process and removed at exit.
void StageWithDataSet() {
    if (stageRoot[0]) return;
    // mkdtemp replaces the six X's in place, so stageRoot then holds the real folder name that
    // RemoveStage deletes.
    std::snprintf(stageRoot, sizeof(stageRoot), "/tmp/xemo_bench_XXXXXX");
    if (!mkdtemp(stageRoot)) std::abort();
    std::string dir = stageRoot;
    MakePath((dir + "/bin").c_str());
    sim::Universe u = sim::Universe::Build(20261214);
    std::string error;
    if (!sim::WriteDataSet(u, 20260101, dir + "/cfg", dir + "/user", &error)) std::abort();
    plat::SetCurrentDirectory(dir + "/bin");
    SetMarketUserPath(dir + "/user/");
    std::atexit(RemoveStage);
}

void BM_LoadDefaultDataSet(benchmark::State& state) {
    StageWithDataSet();
    size_t securities = 0;
    for (auto _ : state) {
        auto io = std::make_unique<TDataIO>(0);
        state.PauseTiming();
        // Zeroed in each iteration so that the counter shows one load, not the sum of them.
        securities = 0;
        for (int i = 0; i < GetMarketCount(); ++i)
            securities += MarketTable.markets[i]->count;
        // Destroyed while the clock is stopped, so only construction is timed and no two TDataIO
        // objects overlap.
        io.reset();
        state.ResumeTiming();
    }
    state.counters["markets"] = GetMarketCount();
    state.counters["securities"] = static_cast<double>(securities);
}
BENCHMARK(BM_LoadDefaultDataSet)->Unit(benchmark::kMillisecond);

// Pairs each code with its market's index. The strings are copies, so the timed loops do not read
// the table to get their keys.
std::vector<std::pair<std::string, int>> AllCodes() {
    std::vector<std::pair<std::string, int>> codes;
    for (int i = 0; i < GetMarketCount(); ++i)
        for (int j = 0; j < MarketTable.markets[i]->count; ++j)
            codes.emplace_back(MarketTable.markets[i]->stkInfo[j].code, i);
    return codes;
}

void BM_LookupByCodeInMarket(benchmark::State& state) {
    StageWithDataSet();
    TDataIO io(0);
    auto codes = AllCodes();
    size_t k = 0;
    for (auto _ : state) {
        // The remainder wraps round the list: three codes give 0, 1, 2, 0. The list must not be
        // empty.
        const auto& [code, market] = codes[k++ % codes.size()];
        benchmark::DoNotOptimize(FindStkInfo(code.c_str(), market));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupByCodeInMarket);

void BM_LookupByCodeAllMarkets(benchmark::State& state) {
    StageWithDataSet();
    TDataIO io(0);
    auto codes = AllCodes();
    size_t k = 0;
    for (auto _ : state) {
        // Reset for each call, so that one look-up's result is not the next one's input.
        int market = 0;
        benchmark::DoNotOptimize(FindStkInfoAny(codes[k++ % codes.size()].first.c_str(), &market, true));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupByCodeAllMarkets);

void BM_LookupByTradeCode(benchmark::State& state) {
    StageWithDataSet();
    TDataIO io(0);
    std::vector<std::pair<std::string, int>> codes;
    for (int i = 0; i < GetMarketCount(); ++i) {
        const TMarketData& m = *MarketTable.markets[i];
        // A market without a trade code array adds nothing to the list.
        if (!m.tradeCodes) continue;
        for (int j = 0; j < m.count; ++j)
            codes.emplace_back(m.tradeCodes[j].code, i);
    }
    size_t k = 0;
    for (auto _ : state) {
        const auto& [code, market] = codes[k++ % codes.size()];
        benchmark::DoNotOptimize(FindStkInfoByTradeCode(code.c_str(), market));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupByTradeCode);

} // namespace

BENCHMARK_MAIN();
