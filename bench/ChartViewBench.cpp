// Speed of the intraday chart pane at 1600x900 with its information panel shown, on the whole day of a
// night-and-day-session contract (556 minutes) and 3000 trades: a full repaint (the chart redrawn from the
// laid-out series into its bitmap, then the pane rendered with the panel's header and tick grid), and the
// refresh that reloads the series from the data agents and lays them out first.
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
// Used when the build does not define the folder; being relative, it depends on the directory the
// program is started in.
#define XEMO_CFG_DIR "cfg"
#endif

namespace {

namespace fs = std::filesystem;

// A program folder on disk, one market with one contract, and a page showing that contract's trend
// view. Build writes the data files first and opens the view afterwards, so the view loads its
// series the way the program does.
struct Stage {
    fs::path root;
    STKPTR stock;
    std::unique_ptr<TMultiViewMain> page;
    // Borrowed from the page's pane and not deleted here; it must not be used once page is reset.
    TRendForm* view = nullptr;
    plat::WndHandle frame = 0;

    // Returns false when a data file cannot be written or the view does not come up with the full
    // series. A stage left half built can still be destroyed, as the destructor allows for a
    // missing page or frame.
    bool Build() {
        root = fs::temp_directory_path() / ("xemo_chartviewbench_" + std::to_string(::getpid()));
        DressProgramFolder(root, XEMO_CFG_DIR, true);

        SetMarketUserPath((root / "user/").string());
        MKINFO m{};
        m.marketCode = 2000;
        m.marketType = MARKET_TYPE_FUTURES;
        std::strncpy(m.name, "SQS", sizeof(m.name) - 1);
        std::memcpy(m.shortName, "SQS", 3);
        std::memcpy(m.ext, "qz", 2);
        m.zoneHours = 8;
        m.capacity = 16;
        m.openMinute = 1260;
        m.closeMinute = 2340;
        STKCLASS& k = m.classes[m.classCount++];
        k.classCode = 100;
        // Minutes past 1440 fall on the next calendar day: 1260 is 21:00, 1590 is 02:30, and 2250
        // to 2340 is 13:30 to 15:00. segmentCount is the index of the slot being filled and is
        // raised only after both ends are stored.
        for (auto [s, e] :
             std::vector<std::pair<int, int>>{{1260, 1590}, {1980, 2055}, {2070, 2130}, {2250, 2340}}) {
            k.segmentStart[k.segmentCount] = static_cast<uint16_t>(s);
            k.segmentEnd[k.segmentCount] = static_cast<uint16_t>(e);
            ++k.segmentCount;
        }
        MarketTable.count = 1;
        MarketTable.info[0] = m;
        MarketTable.markets[0] = std::make_unique<TMarketData>(0, &MarketTable.info[0]);
        TMarketData& md = *MarketTable.markets[0];
        md.avgSet = 1;
        STKINFO& s = md.stkInfo[0];
        s = STKINFO{};
        std::strncpy(s.code, "cu2409", sizeof(s.code) - 1);
        std::strncpy(s.name, "cu2409", sizeof(s.name) - 1);
        s.divisor = 1;
        s.multiplier = 5;
        s.volumeUnit = 1;
        md.count = 1;
        stock = STKPTR(0, 0, 0);
        // After the close of Friday's trading day, whose night began on Thursday.
        DATETIME now{};
        now.SetDate(2024, 6, 6);
        // 39:30 counted from Thursday's midnight is 15:30 on Friday. That is minute 2370, half an
        // hour past the market's closeMinute of 2340.
        now.hour = 39;
        now.minute = 30;
        md.status = 2;
        md.SetMarketTime(&now);
        md.UpdateTradeDate();

        const int minutes = 556;
        std::vector<TRENDPOINT> day(minutes);
        double volume = 0, amount = 0;
        // Starting values that the first price replaces on both sides.
        int32_t high = 0, low = INT32_MAX;
        for (int i = 0; i < minutes; ++i) {
            TRENDPOINT& p = day[static_cast<size_t>(i)];
            std::memset(static_cast<void*>(&p), 0, sizeof(p));
            p.price = 70000 + static_cast<int32_t>(400 * std::sin(i / 45.0) + (i * 37 % 23) * 5);
            // Volume and amount accumulate, and the average is their quotient, cut to a whole
            // number. Minute 0 has price 70000 and volume 20; minute 1 has price 70078 and adds
            // 33, so the totals are 53 and 3712574 and the average is 70048. At least 20 is added
            // each minute, so the divisor is never zero.
            volume += 20 + i * 13 % 90;
            amount += (20 + i * 13 % 90) * static_cast<double>(p.price);
            p.volume = volume;
            p.amount = amount;
            p.openInterest = 150000 + static_cast<uint32_t>(i * 7 % 400);
            p.average = static_cast<int32_t>(amount / volume);
            high = std::max(high, p.price);
            low = std::min(low, p.price);
        }
        // The quote is derived from the generated day, so that open, last, high, low and the
        // totals agree with the series the chart loads.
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
        // Five levels on each side, 10 apart: the best bid is 10 under the last price and the best
        // ask is at the last price.
        for (uint32_t i = 0; i < 5; ++i) {
            q.bid[i] = {q.last - 10 * (i + 1), 5 + i};
            q.ask[i] = {q.last + 10 * i, 7 + i};
        }
        TRENDHEAD h{};
        h.time = md.marketTime;
        h.prevClose = h.prevSettle = 70000;
        // The same number of points is handed to WriteTrendFile.
        h.count = minutes;
        std::string error;
        // The path depends on the user path and the market set up above, so both must come first.
        // Its folder is created before the file is written.
        const std::string trendPath = TrendFilePath(md, s.code);
        fs::create_directories(fs::path(plat::ResolvePath(trendPath)).parent_path());
        if (!WriteTrendFile(trendPath, h, day.data(), minutes, &error)) return false;
        std::vector<TICK> ticks(3000);
        double cum = 0;
        for (int i = 0; i < 3000; ++i) {
            TICK& t = ticks[static_cast<size_t>(i)];
            t = TICK{};
            // One trade every 10 seconds from hour 33, which is 09:00 on Friday. Trade 400 lies
            // 4000 seconds in and gets 34:06:40.
            const int second = i * 10;
            t.time = MakeTickTime(6, 6, 33 + second / 3600, second / 60 % 60, second % 60);
            t.side = static_cast<uint8_t>(1 + i % 3);
            t.price = 70000 + static_cast<int32_t>(200 * std::sin(i / 60.0));
            // The tick volume is a running total as well: the first three trades store 1, 3 and 6.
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
        // The same 3000 trades go into the detail file, so both files hold identical records.
        if (!WriteTickFile(detailPath, th, ticks.data(), 3000, &error)) return false;

        // Registered before ReplaceView is asked for a trend view further down.
        RegisterTrendView();
        frame = plat::CreateReceiver(
            [](plat::WndHandle, uint32_t, plat::WParam, plat::LParam) { return plat::LResult(0); });
        // The hook is set before the page is created, so the frame is already in place for its
        // panes.
        GetPaneFrameHooks().frame = frame;
        page = std::make_unique<TMultiViewMain>(nullptr, 1, "");
        page->resize(1600, 900);
        page->show();
        plat::ProcessPendingMessages();
        VIEW_ATTR_15 a;
        SetDefaultViewAttr(VIEW_TYPE_TREND, &a);
        a.stock = stock;
        TMultiViewChild* first = page->panes.GetAt(0);
        // Set on the pane's data before ReplaceView creates the view; the check at the end of
        // Build requires the panel to be visible.
        first->paneData->infoPanelVisible = 1;
        first->paneData->trendPaneCount = 2;
        // The cast gives null if the pane holds some other kind of view, and Build then fails.
        view = dynamic_cast<TRendForm*>(page->ReplaceView(first->node, a, 0, 0, 0));
        // Loading goes on while messages are processed, so this waits for ready or the time limit.
        plat::RunUntil([this] { return view && view->ready; }, 5000);
        // The condition never holds, so this runs for its whole time and lets work still pending
        // finish before anything is measured.
        plat::RunUntil([] { return false; }, 300);
        // The record count must equal the minutes written, which rules out timing a chart that is
        // empty or only partly loaded.
        return view && view->ready && view->trendSet.Last() &&
               view->trendSet.Last()->GetRecordCount() == minutes && view->Panel1->isVisible();
    }
    // Taken down in the reverse of the order of use: the page, the frame it reports to, the
    // agents, the markets, and last the folder with their files. The error code keeps a failed
    // removal from throwing out of the destructor.
    ~Stage() {
        page.reset();
        if (frame) plat::DestroyWindow(frame);
        ReleaseAllAgents();
        DeleteAllMarkets();
        MarketTable.count = 0;
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Held at namespace level rather than as a function's static, so that main can destroy it at a
// chosen moment.
std::unique_ptr<Stage> stage;
// Remembers a failed build, so later benchmarks are skipped at once instead of trying again.
bool stageBuilt = false;

// The first caller pays for Build, outside its timed loop; later calls return the same stage, or
// null if the build failed.
Stage* TheStage() {
    if (!stage) {
        stage = std::make_unique<Stage>();
        stageBuilt = stage->Build();
    }
    return stageBuilt ? stage.get() : nullptr;
}

// The chart redrawn from its laid-out series, then the whole pane painted (chart, panel, header, ticks).
void BM_TrendViewFullRepaint1600x900(benchmark::State& state) {
    Stage* s = TheStage();
    if (!s) {
        state.SkipWithError("the view did not load");
        return;
    }
    // Has the view's own size and is reused by each pass, so allocating it is not timed.
    QImage target(s->view->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        s->view->RefreshChart(false);
        s->view->render(&target);
        // Makes the compiler treat the painted pixels as used, so the writes are not dropped.
        benchmark::ClobberMemory();
    }
    state.counters["minutes"] = s->view->trendSet.Last()->GetRecordCount();
    state.counters["gridRows"] = s->view->StringGrid1->RowCount();
}
BENCHMARK(BM_TrendViewFullRepaint1600x900)->Unit(benchmark::kMillisecond);

// The refresh after new data: the series reloaded from the agents, laid out and drawn, then painted.
void BM_TrendViewReloadAndRepaint1600x900(benchmark::State& state) {
    Stage* s = TheStage();
    if (!s) {
        state.SkipWithError("the view did not load");
        return;
    }
    QImage target(s->view->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        // Passing true, unlike the full repaint above, makes the refresh reload the series before
        // drawing.
        s->view->RefreshChart(true);
        s->view->render(&target);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TrendViewReloadAndRepaint1600x900)->Unit(benchmark::kMillisecond);

// The tick chart of the 3000 trades, redrawn and painted.
void BM_TickChartFullRepaint1600x900(benchmark::State& state) {
    Stage* s = TheStage();
    if (!s) {
        state.SkipWithError("the view did not load");
        return;
    }
    // The view is shared with the other benchmarks, so the mode is switched outside the timed loop
    // and switched back at the end.
    s->view->SetTickMode(true);
    QImage target(s->view->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        s->view->RefreshChart(false);
        s->view->render(&target);
        benchmark::ClobberMemory();
    }
    // Read while the view is still in tick mode, before the switch back.
    state.counters["ticks"] = s->view->tickChart.GetVisibleCount();
    s->view->SetTickMode(false);
}
BENCHMARK(BM_TickChartFullRepaint1600x900)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The pane goes before the application.
    return RunPaintingBenchmarks(argc, argv, [] { stage.reset(); });
}
