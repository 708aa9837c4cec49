// Speed of the K-line chart pane at 1600x900 on 15000 day bars of a futures contract with the panes K (with
// MA), VOL and MACD: opening the chart (the pane made, its day file read by the bar agent, the bars copied
// and the indicators calculated; and then painted on the screen, beside the old way of painting faces),
// and a full repaint with the widest visible window (zoom level 0, every
// visible bar painted in all three panes, then the pane rendered).
#include "PaintingBench.h"
#include "TwoWays.h"
#include "chart/Techfm.h"
#include "controls/Controlpack.h"
#include "formula/IndexLibrary.h"
#include "formula/Qzindex.h"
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
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

#ifndef XEMO_CFG_DIR
#define XEMO_CFG_DIR "cfg"
#endif

namespace {

namespace fs = std::filesystem;
constexpr int kBars = 15000;

struct Stage {
    fs::path root;
    STKPTR stock;
    std::unique_ptr<TMultiViewMain> page;
    TTechForm* view = nullptr;
    plat::WndHandle frame = 0;

    bool Build() {
        root = fs::temp_directory_path() / ("xemo_techbench_" + std::to_string(::getpid()));
        DressProgramFolder(root, XEMO_CFG_DIR, true);
        MaxDataRecords = kBars;
        IndexLibrary.SetFilePaths(XEMO_INDEXLIB_FILE, (root / "user/qzindexu.dat").string());
        IndexLibrary.Load();
        if (!IndexLibrary.FindIndex("K") || !IndexLibrary.FindIndex("MACD")) {
            std::fprintf(stderr, "no indicator library at %s\n", XEMO_INDEXLIB_FILE);
            return false;
        }

        SetMarketUserPath((root / "user/").string());
        MKINFO m{};
        m.marketCode = 2000;
        m.marketType = MARKET_TYPE_FUTURES;
        std::strncpy(m.name, "SQS", sizeof(m.name) - 1);
        std::memcpy(m.shortName, "SQS", 3);
        std::memcpy(m.ext, "qz", 2);
        m.zoneHours = 8;
        m.capacity = 16;
        m.openMinute = 540;
        m.closeMinute = 900;
        STKCLASS& k = m.classes[m.classCount++];
        k.classCode = 100;
        k.segmentStart[0] = 540;
        k.segmentEnd[0] = 900;
        k.segmentCount = 1;
        MarketTable.count = 1;
        MarketTable.info[0] = m;
        MarketTable.markets[0] = std::make_unique<TMarketData>(0, &MarketTable.info[0]);
        TMarketData& md = *MarketTable.markets[0];
        STKINFO& s = md.stkInfo[0];
        s = STKINFO{};
        std::strncpy(s.code, "cu2409", sizeof(s.code) - 1);
        std::strncpy(s.name, "cu2409", sizeof(s.name) - 1);
        s.divisor = 1;
        s.multiplier = 5;
        s.volumeUnit = 1;
        md.count = 1;
        stock = STKPTR(0, 0, 0);
        DATETIME now{};
        now.SetDate(2024, 6, 7);
        now.hour = 16;
        md.status = 2;
        md.SetMarketTime(&now);
        md.UpdateTradeDate();
        std::vector<BAR> days(kBars);
        uint32_t t = MakePackedTime(1982, 1, 4);
        for (int i = 0; i < kBars; ++i, t = PackedDateAddDay(t)) {
            BAR& b = days[static_cast<size_t>(i)];
            b = BAR{};
            b.time = t;
            b.close = 50000 + static_cast<int32_t>(8000 * std::sin(i / 300.0) + 600 * std::sin(i / 7.0));
            b.open = b.close - 150 + i * 37 % 300;
            b.high = std::max(b.open, b.close) + 80;
            b.low = std::min(b.open, b.close) - 80;
            b.volume = 1000 + i * 13 % 5000;
            b.openInterest = 20000;
        }
        const std::string path = plat::ResolvePath(BarFilePath(md, s.code, BAR_FILE_DAY));
        fs::create_directories(fs::path(path).parent_path());
        std::string error;
        if (!WriteBarFile(path, days.data(), kBars, &error)) return false;
        STKQUOTE& q = md.quotes[0];
        q = STKQUOTE{};
        q.prevClose = q.prevSettle = static_cast<uint32_t>(days.back().close);

        RegisterTechView();
        frame = plat::CreateReceiver(
            [](plat::WndHandle, uint32_t, plat::WParam, plat::LParam) { return plat::LResult(0); });
        GetPaneFrameHooks().frame = frame;
        page = std::make_unique<TMultiViewMain>(nullptr, 1, "");
        page->resize(1600, 900);
        page->show();
        plat::ProcessPendingMessages();
        return Open();
    }
    // The page's first pane becomes the chart: K with MA, VOL and MACD.
    bool Open() {
        VIEW_ATTR_15 a;
        SetDefaultViewAttr(VIEW_TYPE_TECH, &a);
        a.stock = stock;
        a.period = CYCLE_DAY;
        TMultiViewChild* first = page->panes.GetAt(0);
        MVCDATA_16* d = first->paneData;
        d->chartPaneCount = 3;
        std::memset(d->paneIndicators, 0, sizeof d->paneIndicators);
        std::strcpy(d->paneIndicators[0], "K");
        std::strcpy(d->paneIndicators[1], "VOL");
        std::strcpy(d->paneIndicators[2], "MACD");
        d->overlays[0].market = 0xFF;
        d->infoPanelVisible = 0;
        view = dynamic_cast<TTechForm*>(page->ReplaceView(first->node, a, 0, 0, 0));
        plat::RunUntil([this] { return view && view->ready; }, 5000);
        const bool ok = view && view->ready && view->barCount > kBars * 9 / 10;
        if (!ok)
            std::fprintf(stderr, "chart: view %d ready %d bars %u\n", view != nullptr, view ? view->ready : 0,
                         view ? view->barCount : 0);
        return ok;
    }
    ~Stage() {
        page.reset();
        if (frame) plat::DestroyWindow(frame);
        ReleaseAllAgents();
        DeleteAllMarkets();
        MarketTable.count = 0;
        IndexLibrary.Clear();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

std::unique_ptr<Stage> stage;
bool stageBuilt = false;

Stage* TheStage() {
    if (!stage) {
        stage = std::make_unique<Stage>();
        stageBuilt = stage->Build();
    }
    return stageBuilt ? stage.get() : nullptr;
}

// Opening: the previous chart closes (its agent goes), a new one reads the day file, copies the bars and
// calculates K, MA, VOL and MACD over them.
void BM_TechOpen15000DayBarsWithMaVolMacd(benchmark::State& state) {
    Stage* s = TheStage();
    if (!s) {
        state.SkipWithError("the chart did not load");
        return;
    }
    for (auto _ : state) {
        if (!s->Open()) {
            state.SkipWithError("the chart did not reopen");
            return;
        }
        benchmark::ClobberMemory();
    }
    state.counters["bars"] = s->view->barCount;
    state.counters["macdLast"] = s->view->Chain(2)->lines->GetValue(s->view->barCount - 1);
}
BENCHMARK(BM_TechOpen15000DayBarsWithMaVolMacd)->Unit(benchmark::kMillisecond);

// Opening as the user sees it: the chart opened and its pane painted on the screen, the way the
// program paints (the window's face buffer, the area asked for) beside the way it painted before (a
// fresh face bitmap filled and drawn whole on every paint), in turn in each iteration under the same
// load: whole/kept is the old way's time over the new one's.
void BM_TechOpenAndPaintBesideWholeFaces(benchmark::State& state) {
    Stage* s = TheStage();
    if (!s) {
        state.SkipWithError("the chart did not load");
        return;
    }
    auto openAndPaint = [&](bool wholeFaces) {
        controls::SetWholeFaces(wholeFaces);
        if (s->Open())
            s->page->repaint();
        else
            state.SkipWithError("the chart did not reopen");
        controls::SetWholeFaces(false);
    };
    TwoWays ways;
    for (auto _ : state) {
        ways.TimeNew([&] { openAndPaint(false); });
        ways.TimeOld([&] { openAndPaint(true); });
    }
    ways.Report(state, "kept", "whole");
    state.counters["bars"] = s->view->barCount;
}
BENCHMARK(BM_TechOpenAndPaintBesideWholeFaces)->Unit(benchmark::kMillisecond);

// A full repaint at the widest window: rendered into the chart's bitmap, then the pane painted.
void BM_TechFullRepaint15000BarsWidestWindow1600x900(benchmark::State& state) {
    Stage* s = TheStage();
    if (!s) {
        state.SkipWithError("the chart did not load");
        return;
    }
    s->view->SetZoomLevel(0);
    QImage target(s->view->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        s->view->RenderChart();
        s->view->render(&target);
        benchmark::ClobberMemory();
    }
    state.counters["visibleBars"] = s->view->VisibleBarCount();
    state.counters["panes"] = s->view->PaneCount();
}
BENCHMARK(BM_TechFullRepaint15000BarsWidestWindow1600x900)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunPaintingBenchmarks(argc, argv, [] { stage.reset(); });
}
