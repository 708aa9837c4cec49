// The intraday chart's models: building a day of a night-and-day-session contract with four overlays
// (two of them from a day-session market, so the time axis is merged) and its geometry for a chart
// 1200 pixels wide; the layout alone; the tick model of a busy day.
#include "BenchMarkets.h"
#include "chart/DistributePrice.h"
#include "chart/MultiTrend.h"
#include "chart/TickModel.h"
#include "foundation/BaseLib.h"
#include "views/ViewRecords.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

// Appends a security to an existing market: the next free slot is md.count, which serves as both
// securityIndex and the STKPTR index before it is raised. The markets here are made with a
// capacity of 16, and nothing checks that limit, so a scene must stay under it.
STKPTR AddStock(int market, const char* code, int32_t price) {
    TMarketData& md = *MarketTable.markets[market];
    STKINFO& s = md.stkInfo[md.count];
    std::memset(&s, 0, sizeof(s));
    std::strncpy(s.code, code, sizeof(s.code) - 1);
    std::strncpy(s.name, code, sizeof(s.name) - 1);
    s.divisor = 1;
    s.multiplier = 10;
    s.volumeUnit = 1;
    s.marketIndex = static_cast<uint8_t>(market);
    s.securityIndex = md.count;
    STKPTR p(market, 0, md.count++);
    // The last price doubles as the base of the security's generated day: Scene reads it back when
    // it builds the overlay records.
    p.GetQuote()->last = static_cast<uint32_t>(price);
    p.GetQuote()->prevClose = static_cast<uint32_t>(price);
    return p;
}

// Generates a repeatable day of minutes; the same seed gives the same records. Volume and amount
// are running totals, not per-minute figures. With base 70000 and seed 1, minute 0 has price
// 70002, volume 11 and amount 11 * 70002 * 10 = 7700220; minute 1 adds 24 to the volume, making
// 35.
std::vector<TRENDPOINT> Day(int minutes, int32_t base, uint32_t seed) {
    std::vector<TRENDPOINT> out(static_cast<size_t>(minutes));
    double v = 0, a = 0;
    for (int k = 0; k < minutes; ++k) {
        TRENDPOINT& p = out[static_cast<size_t>(k)];
        std::memset(static_cast<void*>(&p), 0, sizeof(p));
        p.price = base + static_cast<int32_t>(40 * std::sin((k + seed) * 0.05) + (k * 7 + seed) % 11);
        v += 10 + (k * 13 + seed) % 50;
        // The factor 10 matches the multiplier that AddStock gives each security.
        a += (10 + (k * 13 + seed) % 50) * p.price * 10.0;
        p.volume = v;
        p.amount = a;
        p.openInterest = 100000 + static_cast<uint32_t>(k * 3 % 97);
        p.average = base;
    }
    return out;
}

// Two markets, a main contract and four overlays, set up in the global MarketTable and shared by
// the benchmarks. The user path is set before the markets are made, and the securities are added
// only once their markets exist.
struct Scene {
    Scene() {
        path = std::filesystem::temp_directory_path() / ("xemo_chartbench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        SetMarketUserPath(path.string() + "/");
        MarketTable.count = 2;
        // The segments last 330, 75, 60 and 90 minutes, 555 together; with one record more for the
        // opening minute that makes the 556 records of a day.
        MarketTable.info[0] = FuturesMarketInfo(2000, "SQS", 1260, 2340,
                                                {{1260, 1590}, {1980, 2055}, {2070, 2130}, {2250, 2340}});
        // Two segments of 135 minutes give 270, and with the opening minute 271 records.
        MarketTable.info[1] = FuturesMarketInfo(2300, "ZJS", 555, 915, {{555, 690}, {780, 915}});
        for (int i = 0; i < 2; ++i)
            MarketTable.markets[i] = std::make_unique<TMarketData>(i, &MarketTable.info[i]);
        main = AddStock(0, "cu2409", 70000);
        overlays = {AddStock(0, "al2409", 19000), AddStock(0, "zn2409", 24000), AddStock(1, "IF2406", 3500),
                    AddStock(1, "IH2406", 2400)};
        mainDay = Day(556, 70000, 1);
        // The lengths rely on the order of the overlays: the first two belong to market 0 and get
        // 556 records, the other two to market 1 and get 271. Seeds 2 to 5 keep their shapes apart
        // from the main day, which uses seed 1.
        for (size_t i = 0; i < overlays.size(); ++i)
            overlayDays.push_back(Day(i < 2 ? 556 : 271, static_cast<int32_t>(overlays[i].GetQuote()->last),
                                      static_cast<uint32_t>(i + 2)));
        attr.Clear();
        attr.viewType = 0x1001;
        attr.stock = main;
        attr.chartPaneCount = 2;
    }
    // The markets go before the folder that the user path points to.
    ~Scene() {
        DeleteAllMarkets();
        MarketTable.count = 0;
        std::filesystem::remove_all(path);
    }
    // Clears the overlays first, so a set loaded again does not start with those of the pass
    // before. Each overlay's position in the vector is also the slot it is given.
    void Load(CMultiTrend& set) const {
        set.ClearOverlays();
        set.SetTrend(mainDay.data(), static_cast<int>(mainDay.size()), attr);
        for (size_t i = 0; i < overlays.size(); ++i)
            set.AddOverlayTrend(overlayDays[i].data(), static_cast<int>(overlayDays[i].size()), overlays[i],
                                static_cast<int>(i));
    }
    std::filesystem::path path;
    STKPTR main;
    std::vector<STKPTR> overlays;
    std::vector<TRENDPOINT> mainDay;
    // Runs parallel to overlays: entry i holds the records of overlays[i].
    std::vector<std::vector<TRENDPOINT>> overlayDays;
    VIEW_ATTR_15 attr;
};

Scene& TheScene() {
    static Scene s;
    return s;
}

// What a refresh of the minute trend does: load today's records and the overlays, then lay out.
void BM_BuildDayModelWithFourOverlays1200px(benchmark::State& state) {
    Scene& s = TheScene();
    // Lives across the passes, so its buffers can be reused; BM_BuildDayModelFromNothing is the
    // counterpart.
    CMultiTrend set;
    for (auto _ : state) {
        s.Load(set);
        set.SetRect({0, 0, 1200, 800});
        bool ok = set.Layout(s.attr, "", 62, 58, 18, 30, 16);
        benchmark::DoNotOptimize(ok);
        // The merged axis must hold at least the main day's 556 keys, and the last overlay,
        // IH2406, must keep all 271 of its records.
        if (!ok || set.Last()->timeKeyCount < 556 || set.Last()->GetOverlayRecordCount(3) != 271)
            state.SkipWithError("the model was not built");
    }
    state.counters["keys"] = set.Last()->timeKeyCount;
}
BENCHMARK(BM_BuildDayModelWithFourOverlays1200px)->Unit(benchmark::kMicrosecond);

// A fresh set each time: the first build also allocates every buffer.
void BM_BuildDayModelFromNothing(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) {
        // Declared inside the loop, so construction and destruction are timed too.
        CMultiTrend set;
        s.Load(set);
        set.SetRect({0, 0, 1200, 800});
        bool ok = set.Layout(s.attr, "", 62, 58, 18, 30, 16);
        benchmark::DoNotOptimize(ok);
        if (!ok) state.SkipWithError("the model was not built");
    }
}
BENCHMARK(BM_BuildDayModelFromNothing)->Unit(benchmark::kMicrosecond);

void BM_TickModelOfABusyDay1200px(benchmark::State& state) {
    Scene& s = TheScene();
    std::vector<TICK> ticks(20000);
    for (size_t i = 0; i < ticks.size(); ++i) {
        ticks[i] = TICK{};
        ticks[i].price = 70000 + static_cast<int32_t>(i * 7 % 41);
        ticks[i].volume = 1 + i % 9;
        ticks[i].side = static_cast<uint8_t>(1 + i % 3);
        ticks[i].openInterest = 100000 + static_cast<uint32_t>(i % 13);
    }
    _Tick model;
    for (auto _ : state) {
        model.SetTicks(ticks.data(), static_cast<int>(ticks.size()), s.attr);
        // Put back before each layout, so each pass starts from the same value whatever the
        // previous Layout left there.
        model.firstVisible = -1;
        model.SetRectAndMargins({0, 0, 1200, 800}, 62, 58, 18, 16);
        model.Layout(s.attr);
        benchmark::DoNotOptimize(model.GetPricePoints());
        if (model.GetVisibleCount() == 0) state.SkipWithError("no window");
    }
}
BENCHMARK(BM_TickModelOfABusyDay1200px)->Unit(benchmark::kMicrosecond);

void BM_PriceDistributionOfABusyDay(benchmark::State& state) {
    Scene& s = TheScene();
    std::vector<TICK> ticks(20000);
    for (size_t i = 0; i < ticks.size(); ++i) {
        ticks[i] = TICK{};
        // Since 7 and 41 share no factor, i * 7 % 41 runs through all 41 remainders, giving the
        // prices 70000 to 70400 in steps of 10. Tick 6, for example, gets 42 % 41 = 1 and so
        // 70010.
        ticks[i].price = 70000 + static_cast<int32_t>(i * 7 % 41) * 10;
        ticks[i].volume = 1 + i % 9;
        ticks[i].side = static_cast<uint8_t>(1 + i % 3);
        ticks[i].openInterest = 100000 + static_cast<uint32_t>(i % 13);
    }
    CDistributePrice d;
    for (auto _ : state) {
        d.SetTicks(ticks.data(), static_cast<int>(ticks.size()), s.attr);
        d.Build(s.attr);
        // One bar for each distinct price generated above.
        if (d.bars.size() != 41) state.SkipWithError("wrong bars");
    }
}
BENCHMARK(BM_PriceDistributionOfABusyDay)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
