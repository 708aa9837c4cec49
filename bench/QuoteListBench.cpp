// Speed of the quote list: a full repaint of a 500-row list (every cell in view painted through the
// canvas), and re-sorts of 5000 securities by server values, from a sort-result file and by code.
#include "foundation/BaseLib.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/MarketData.h"
#include "platform/Canvas.h"
#include "platform/Paths.h"
#include "platform/Window.h"
#include "quotelist/QuoteSort.h"
#include "quotelist/Reptform.h"
#include "views/FrameServices.h"
#include "views/Mvmain.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSecurities = 5000;
char stageRoot[64];

// One futures market of 5000 contracts with quotes that move around their references.
void StageMarket() {
    if (stageRoot[0]) return;
    std::snprintf(stageRoot, sizeof(stageRoot), "/tmp/xemo_listbench_XXXXXX");
    if (!mkdtemp(stageRoot)) std::abort();
    plat::SetCurrentDirectory(stageRoot);
    SetMarketUserPath(std::string(stageRoot) + "/");
    MKINFO m{};
    m.marketCode = 2000;
    m.marketType = MARKET_TYPE_FUTURES;
    std::memcpy(m.shortName, "SQS", 3);
    std::memcpy(m.ext, "qz", 2);
    m.zoneHours = 8;
    m.capacity = kSecurities;
    m.openMinute = 540;
    m.closeMinute = 900;
    m.classCount = 1;
    m.classes[0].classCode = 100;
    m.classes[0].segmentCount = 1;
    m.classes[0].segmentStart[0] = 540;
    m.classes[0].segmentEnd[0] = 900;
    MarketTable.count = 1;
    MarketTable.info[0] = m;
    MarketTable.markets[0] = std::make_unique<TMarketData>(0, &MarketTable.info[0]);
    TMarketData& md = *MarketTable.markets[0];
    std::mt19937 rng(7);
    for (int i = 0; i < kSecurities; ++i) {
        STKINFO& s = md.stkInfo[i];
        s = STKINFO{};
        std::snprintf(s.code, sizeof(s.code), "c%05d", (i * 7919) % 100000);
        std::snprintf(s.name, sizeof(s.name), "N%05d", i);
        s.divisor = 10;
        s.decimals = 1;
        s.volumeUnit = 1;
        s.marketIndex = 0;
        s.securityIndex = static_cast<uint16_t>(i);
        STKQUOTE& q = md.quotes[i];
        q.prevSettle = 100000 + rng() % 50000;
        q.last = q.prevSettle + rng() % 2000 - 1000;
        q.open = q.high = q.low = q.last;
        q.volume = rng() % 100000;
        q.amount = q.volume * q.last;
        q.openInterest = rng() % 50000;
        q.bid[0] = {q.last - 10, 5};
        q.ask[0] = {q.last + 10, 7};
    }
    md.count = kSecurities;
    md.status = 2;
    std::atexit([] {
        DeleteAllMarkets();
        DeleteDirectory(stageRoot);
    });
}

std::vector<ReportRow> Rows(int n) {
    std::vector<ReportRow> rows(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        rows[static_cast<size_t>(i)] = ReportRow{};
        rows[static_cast<size_t>(i)].index = static_cast<uint16_t>(i);
        rows[static_cast<size_t>(i)].seq = static_cast<uint16_t>(i);
    }
    return rows;
}

void BM_FullRepaint500Rows(benchmark::State& state) {
    StageMarket();
    std::vector<BlockTriple> members;
    for (int i = 0; i < 500; ++i)
        members.push_back({0, 0, i * 7});
    int block = TBlockGroup::AddListBlock("LIST", members.data(), 500);
    RegisterQuoteListViews();
    TMultiViewMain page(nullptr, 1, "");
    page.resize(1900, 1000);
    page.show();
    plat::ProcessPendingMessages();
    VIEW_ATTR_15 a;
    a.Clear();
    a.viewType = VIEW_TYPE_REPORT;
    a.stock = STKPTR();
    a.zoom = 1;
    a.tabCount = 1;
    a.tabBlockIds[0] = static_cast<uint16_t>(block);
    a.currentBlock = block;
    TMultiViewChild* first = page.panes.GetAt(0);
    first->paneData->tabCount = 0;
    first->paneData->columnCount = 0;
    auto* report = dynamic_cast<TReport*>(page.ReplaceView(first->node, a, 0, 0, 0));
    plat::RunUntil([&] { return report && report->ready; }, 2000);
    if (!report || report->rowCount != 500) {
        state.SkipWithError("the list did not load");
        return;
    }
    plat::Bitmap face(report->DrawGrid1->width(), report->DrawGrid1->height());
    int cells = 0;
    for (auto _ : state) {
        plat::Canvas c(face.image.get());
        report->DrawGrid1->PaintAll(c);
        benchmark::ClobberMemory();
    }
    cells = report->DrawGrid1->VisibleRowCount() * report->DrawGrid1->ColCount();
    state.counters["cells"] = cells;
    state.SetItemsProcessed(state.iterations() * cells);
}
BENCHMARK(BM_FullRepaint500Rows)->Unit(benchmark::kMillisecond);

void BM_ResortByServerValues5000(benchmark::State& state) {
    StageMarket();
    std::vector<double> fresh(kSecurities);
    std::mt19937 rng(11);
    for (double& v : fresh)
        v = (rng() % 2000000) / 100.0 - 10000;
    for (int i = 0; i < kSecurities; i += 50)
        fresh[static_cast<size_t>(i)] = -SORT_SENTINEL; // rows without a value
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ReportRow> rows = Rows(kSecurities);
        std::vector<double> values = fresh;
        state.ResumeTiming();
        ShellSortRowsByValue(rows.data(), values.data(), kSecurities, true);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kSecurities);
}
BENCHMARK(BM_ResortByServerValues5000)->Unit(benchmark::kMillisecond);

void BM_ResortFromResultFile5000(benchmark::State& state) {
    StageMarket();
    std::string path = std::string(stageRoot) + "/1.tmp";
    std::string file;
    std::mt19937 rng(13);
    for (int i = 0; i < kSecurities; ++i) {
        char rec[12] = {};
        int16_t code = 2000;
        uint16_t index = static_cast<uint16_t>(i);
        int32_t a = 100000 + static_cast<int32_t>(rng() % 2000), b = 100000;
        std::memcpy(rec, &code, 2);
        std::memcpy(rec + 2, &index, 2);
        std::memcpy(rec + 4, &a, 4);
        std::memcpy(rec + 8, &b, 4);
        file.append(rec, 12);
    }
    plat::WriteFileAtomic(path, file, false);
    std::vector<ReportRow> members = Rows(kSecurities), rows(kSecurities);
    std::vector<double> values(kSecurities);
    for (auto _ : state) {
        bool ok = ReadSortResultFile(path, COL_CHANGE_PCT, true, members.data(), kSecurities, rows.data(),
                                     values.data());
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations() * kSecurities);
}
BENCHMARK(BM_ResortFromResultFile5000)->Unit(benchmark::kMillisecond);

void BM_ResortByCode5000(benchmark::State& state) {
    StageMarket();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ReportRow> rows = Rows(kSecurities);
        state.ResumeTiming();
        SortRowsByCode(rows.data(), kSecurities, true);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kSecurities);
}
BENCHMARK(BM_ResortByCode5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TBlockGroup::ClearAll(true);
    return 0;
}
