// What the chart benchmarks share: a program folder with one futures market and its contract cu2409, a
// page at 1600x900 under a frame that answers nothing, the teardown, and the stage built once on first use.
#pragma once

#include "BenchMarkets.h"
#include "PaintingBench.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "views/Mvchild.h"
#include "views/Mvmain.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

struct ChartStage {
    std::filesystem::path root;
    STKPTR stock;
    std::unique_ptr<TMultiViewMain> page;
    plat::WndHandle frame = 0;
    // Runs in the teardown after the markets go and before the folder does.
    std::function<void()> onTearDown;

    ChartStage() = default;
    ChartStage(const ChartStage&) = delete;
    ChartStage& operator=(const ChartStage&) = delete;
    ~ChartStage() {
        page.reset();
        if (frame) plat::DestroyWindow(frame);
        ReleaseAllAgents();
        DeleteAllMarkets();
        MarketTable.count = 0;
        if (onTearDown) onTearDown();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // The program folder under the system's temporary folder, named for the benchmark and this process.
    void DressFolder(const char* name, const char* cfgDir) {
        root =
            std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()));
        DressProgramFolder(root, cfgDir, true);
    }

    // The market SQS (futures, class 100) trading in the given minutes of its day, with cu2409 as its one
    // security; the stage's stock names it. The market files live in the folder's user data.
    TMarketData& AddFuturesMarket(int openMinute, int closeMinute,
                                  const std::vector<std::pair<int, int>>& segments) {
        SetMarketUserPath((root / "user/").string());
        MKINFO m = FuturesMarketInfo(2000, "SQS", openMinute, closeMinute, segments);
        std::memcpy(m.ext, "qz", 2);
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
        return md;
    }

    // The market's clock at the given day and minute (hours past 24 run into the night before), closed.
    static void SetMarketClock(TMarketData& md, int year, int month, int day, int hour, int minute) {
        DATETIME now{};
        now.SetDate(year, month, day);
        now.hour = hour;
        now.minute = minute;
        md.status = 2;
        md.SetMarketTime(&now);
        md.UpdateTradeDate();
    }

    // The page of one pane, shown at 1600x900, under a frame window that answers every message with 0.
    void MakePage() {
        frame = plat::CreateReceiver(
            [](plat::WndHandle, uint32_t, plat::WParam, plat::LParam) { return plat::LResult(0); });
        GetPaneFrameHooks().frame = frame;
        page = std::make_unique<TMultiViewMain>(nullptr, 1, "");
        page->resize(1600, 900);
        page->show();
        plat::ProcessPendingMessages();
    }
};

// The one stage of a benchmark program, built on first use; null when it could not be built.
template <class S> class StageOnce {
public:
    S* Get() {
        if (!stage_) {
            stage_ = std::make_unique<S>();
            built_ = stage_->Build();
        }
        return built_ ? stage_.get() : nullptr;
    }
    // The stage for a benchmark: when it could not be built, the benchmark is skipped with the error.
    S* For(benchmark::State& state, const char* error) {
        S* s = Get();
        if (!s) state.SkipWithError(error);
        return s;
    }
    void Reset() { stage_.reset(); }

private:
    std::unique_ptr<S> stage_;
    bool built_ = false;
};
