// Speed of the intraday chart pane at 1600x900 with its information panel shown, on the whole day of a
// night-and-day-session contract (556 minutes) and 3000 trades: a full repaint (the chart redrawn from the
// laid-out series into its bitmap, then the pane rendered with the panel's header and tick grid), and the
// refresh that reloads the series from the data agents and lays them out first.
#include "ChartStage.h"
#include "PaintingBench.h"
#include "chart/ChartServices.h"
#include "chart/Dynform.h"
#include "foundation/Configure.h"
#include "foundation/UtilData.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketFiles.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/VirtualMemory.h"
#include "platform/Window.h"
#include "views/Cview.h"
#include "views/FrameServices.h"
#include "views/Mvmain.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef XEMO_CFG_DIR
#define XEMO_CFG_DIR "cfg"
#endif

namespace {

namespace fs = std::filesystem;

struct Stage : ChartStage {
    TRendForm* view = nullptr;

    bool Build() {
        DressFolder("xemo_chartviewbench", XEMO_CFG_DIR);
        TMarketData& md =
            AddFuturesMarket(1260, 2340, {{1260, 1590}, {1980, 2055}, {2070, 2130}, {2250, 2340}});
        md.avgSet = 1;
        const STKINFO& s = md.stkInfo[0];
        // After the close of Friday's trading day, whose night began on Thursday.
        SetMarketClock(md, 2024, 6, 6, 39, 30);

        const int minutes = 556;
        std::vector<TRENDPOINT> day(minutes);
        double volume = 0, amount = 0;
        int32_t high = 0, low = INT32_MAX;
        for (int i = 0; i < minutes; ++i) {
            TRENDPOINT& p = day[static_cast<size_t>(i)];
            std::memset(static_cast<void*>(&p), 0, sizeof(p));
            p.price = 70000 + static_cast<int32_t>(400 * std::sin(i / 45.0) + (i * 37 % 23) * 5);
            volume += 20 + i * 13 % 90;
            amount += (20 + i * 13 % 90) * static_cast<double>(p.price);
            p.volume = volume;
            p.amount = amount;
            p.openInterest = 150000 + static_cast<uint32_t>(i * 7 % 400);
            p.average = static_cast<int32_t>(amount / volume);
            high = std::max(high, p.price);
            low = std::min(low, p.price);
        }
        STKQUOTE& q = md.quotes[0];
        q = STKQUOTE{};
        q.prevSettle = q.prevClose = 70000;
        q.prevOpenInterest = 150000;
        q.open = static_cast<uint32_t>(day.front().price);
        q.last = static_cast<uint32_t>(day.back().price);
        q.high = static_cast<uint32_t>(high);
        q.low = static_cast<uint32_t>(low);
        q.volume = volume;
        q.amount = amount;
        q.openInterest = day.back().openInterest;
        for (uint32_t i = 0; i < 5; ++i) {
            q.bid[i] = {q.last - 10 * (i + 1), 5 + i};
            q.ask[i] = {q.last + 10 * i, 7 + i};
        }
        TRENDHEAD h{};
        h.time = md.marketTime;
        h.prevClose = h.prevSettle = 70000;
        h.count = minutes;
        std::string error;
        const std::string trendPath = TrendFilePath(md, s.code);
        fs::create_directories(fs::path(plat::ResolvePath(trendPath)).parent_path());
        if (!WriteTrendFile(trendPath, h, day.data(), minutes, &error)) return false;
        std::vector<TICK> ticks(3000);
        double cum = 0;
        for (int i = 0; i < 3000; ++i) {
            TICK& t = ticks[static_cast<size_t>(i)];
            t = TICK{};
            const int second = i * 10;
            t.time = MakeTickTime(6, 6, 33 + second / 3600, second / 60 % 60, second % 60);
            t.side = static_cast<uint8_t>(1 + i % 3);
            t.price = 70000 + static_cast<int32_t>(200 * std::sin(i / 60.0));
            cum += 1 + i % 7;
            t.volume = cum;
            t.openInterest = 150000 + static_cast<uint32_t>(i % 50);
        }
        TICKFILEHEAD th{};
        th.created = md.marketTime;
        th.dayCount = 3000;
        const std::string tickPath = TickFilePath(md, s.code), detailPath = DetailFilePath(md, s.code);
        fs::create_directories(fs::path(plat::ResolvePath(tickPath)).parent_path());
        if (!WriteTickFile(tickPath, th, ticks.data(), 3000, &error)) return false;
        if (!WriteTickFile(detailPath, th, ticks.data(), 3000, &error)) return false;

        RegisterTrendView();
        MakePage();
        VIEW_ATTR_15 a;
        SetDefaultViewAttr(VIEW_TYPE_TREND, &a);
        a.stock = stock;
        TMultiViewChild* first = page->panes.GetAt(0);
        first->paneData->infoPanelVisible = 1;
        first->paneData->trendPaneCount = 2;
        view = dynamic_cast<TRendForm*>(page->ReplaceView(first->node, a, 0, 0, 0));
        plat::RunUntil([this] { return view && view->ready; }, 5000);
        plat::RunUntil([] { return false; }, 300);
        return view && view->ready && view->trendSet.Last() &&
               view->trendSet.Last()->GetRecordCount() == minutes && view->Panel1->isVisible();
    }
};

StageOnce<Stage> stage;

// The chart redrawn from its laid-out series, then the whole pane painted (chart, panel, header, ticks).
void BM_TrendViewFullRepaint1600x900(benchmark::State& state) {
    Stage* s = stage.For(state, "the view did not load");
    if (!s) return;
    QImage target(s->view->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        s->view->RefreshChart(false);
        s->view->render(&target);
        benchmark::ClobberMemory();
    }
    state.counters["minutes"] = s->view->trendSet.Last()->GetRecordCount();
    state.counters["gridRows"] = s->view->StringGrid1->RowCount();
}
BENCHMARK(BM_TrendViewFullRepaint1600x900)->Unit(benchmark::kMillisecond);

// The refresh after new data: the series reloaded from the agents, laid out and drawn, then painted.
void BM_TrendViewReloadAndRepaint1600x900(benchmark::State& state) {
    Stage* s = stage.For(state, "the view did not load");
    if (!s) return;
    QImage target(s->view->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        s->view->RefreshChart(true);
        s->view->render(&target);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TrendViewReloadAndRepaint1600x900)->Unit(benchmark::kMillisecond);

// The tick chart of the 3000 trades, redrawn and painted.
void BM_TickChartFullRepaint1600x900(benchmark::State& state) {
    Stage* s = stage.For(state, "the view did not load");
    if (!s) return;
    s->view->SetTickMode(true);
    QImage target(s->view->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        s->view->RefreshChart(false);
        s->view->render(&target);
        benchmark::ClobberMemory();
    }
    state.counters["ticks"] = s->view->tickChart.GetVisibleCount();
    s->view->SetTickMode(false);
}
BENCHMARK(BM_TickChartFullRepaint1600x900)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The pane goes before the application.
    return RunPaintingBenchmarks(argc, argv, [] { stage.Reset(); });
}
