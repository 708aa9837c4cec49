// Speed of the quote list: full repaints of the kept image of a list (a 500-row list in a wide pane and
// a list that fills 1600x1000), counting the cells painted; the whole pane of 1600x1000 painted on the
// screen beside the old way of painting faces; and the sorts of 5000 securities by every
// kind of column, each checked against the bubble sort whose order it gives and timed beside it.
#include "../tests/quotelist/BubbleSorts.h"
#include "PaintingBench.h"
#include "TwoWays.h"
#include "controls/Controlpack.h"
#include "foundation/BaseLib.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/MarketData.h"
#include "platform/Canvas.h"
#include "platform/Paths.h"
#include "platform/VirtualMemory.h"
#include "platform/Window.h"
#include "quotelist/QuoteColumns.h"
#include "quotelist/QuoteSort.h"
#include "quotelist/Reptform.h"
#include "views/FrameServices.h"
#include "views/Mvmain.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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
    // A program folder: bin/ the current folder, the shipped settings in cfg/ beside it.
    const std::string root = stageRoot;
    MakePath((root + "/bin").c_str());
    MakePath((root + "/cfg").c_str());
    plat::WriteFileAtomic(root + "/cfg/usersetting.ini", "[MARKET]\r\n", false);
    plat::SetCurrentDirectory(root + "/bin");
    SetMarketUserPath(root + "/");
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

// A quote list of the first rows of the market in a page of the given size, loaded and shown.
struct ListPage {
    std::unique_ptr<TMultiViewMain> page;
    TReport* report = nullptr;
};

ListPage ShowList(int rows, int width, int height) {
    StageMarket();
    std::vector<BlockTriple> members;
    for (int i = 0; i < rows; ++i)
        members.push_back({0, 0, i * 7 % kSecurities});
    static int made = 0;
    std::string name = "LIST" + std::to_string(++made);
    int block = TBlockGroup::AddListBlock(name.c_str(), members.data(), rows);
    RegisterQuoteListViews();
    ListPage p;
    p.page = std::make_unique<TMultiViewMain>(nullptr, 1, "");
    p.page->resize(width, height);
    p.page->show();
    plat::ProcessPendingMessages();
    VIEW_ATTR_15 a;
    a.Clear();
    a.viewType = VIEW_TYPE_REPORT;
    a.stock = STKPTR();
    a.zoom = 1;
    a.tabCount = 1;
    a.tabBlockIds[0] = static_cast<uint16_t>(block);
    a.currentBlock = block;
    TMultiViewChild* first = p.page->panes.GetAt(0);
    first->paneData->tabCount = 0;
    first->paneData->columnCount = 0;
    p.report = dynamic_cast<TReport*>(p.page->ReplaceView(first->node, a, 0, 0, 0));
    plat::RunUntil([&] { return p.report && p.report->ready; }, 2000);
    if (p.report) {
        // The page's frame around the pane: grow the page until the list itself has the size.
        p.page->resize(width + (width - p.report->width()), height + (height - p.report->height()));
        plat::ProcessPendingMessages();
    }
    return p;
}

// Repaints the kept image of the list's grid, every cell in view, as a paint after the list changed
// its rows does.
void Repaint(benchmark::State& state, ListPage p, int rows) {
    if (!p.report || p.report->rowCount != rows) {
        state.SkipWithError("the list did not load");
        return;
    }
    int cells = 0;
    for (auto _ : state) {
        cells = p.report->DrawGrid1->RepaintKept();
        benchmark::ClobberMemory();
    }
    if (cells == 0) state.SkipWithError("nothing was painted");
    state.counters["cells"] = cells;
    state.counters["list_w"] = p.report->width();
    state.counters["list_h"] = p.report->height();
    state.SetItemsProcessed(state.iterations() * cells);
}

void BM_FullRepaint500Rows(benchmark::State& state) {
    Repaint(state, ShowList(500, 1900, 1000), 500);
}
BENCHMARK(BM_FullRepaint500Rows)->Unit(benchmark::kMillisecond);

// A list of 1600x1000 pixels whose columns fill its width.
void BM_FullRepaint1600x1000(benchmark::State& state) {
    ListPage p = ShowList(500, 1600, 1000);
    if (p.report) {
        // As many columns of the layout as fill the width, repeating the layout's columns.
        TReportGrid* g = p.report->DrawGrid1;
        const int have = static_cast<int>(p.report->attr.columnCount);
        int x = 0;
        for (int c = 0; c < g->ColCount(); ++c)
            x += g->ColWidths(c);
        int n = have;
        while (x < p.report->width() && n < 128 && have > 2) {
            int from = 2 + (n - have) % (have - 2);
            p.report->attr.columnIds[n] = p.report->attr.columnIds[from];
            g->SetColCount(n + 1);
            g->SetColWidths(n, g->ColWidths(from));
            x += g->ColWidths(from);
            ++n;
        }
        p.report->attr.columnCount = static_cast<uint32_t>(n);
        g->Invalidate();
    }
    Repaint(state, std::move(p), 500);
}
BENCHMARK(BM_FullRepaint1600x1000)->Unit(benchmark::kMillisecond);

// The whole pane of a list of 1600x1000 painted on the screen as the user sees it: every cell of the
// grid, the pane's face, its tabs and scroll bars, and the copy to the window; the way the program
// paints (the window's face buffer, the area asked for) beside the way it painted before (a fresh face
// bitmap filled and drawn whole on every paint), in turn in each iteration under the same load:
// whole/kept is the old way's time over the new one's.
void BM_PaneRepaint1600x1000BesideWholeFaces(benchmark::State& state) {
    ListPage p = ShowList(500, 1600, 1000);
    if (!p.report || p.report->rowCount != 500) {
        state.SkipWithError("the list did not load");
        return;
    }
    TReportGrid* g = p.report->DrawGrid1;
    auto repaint = [&](bool wholeFaces) {
        controls::SetWholeFaces(wholeFaces);
        const int64_t before = g->CellsPainted();
        g->Invalidate();
        p.report->repaint();
        controls::SetWholeFaces(false);
        if (g->CellsPainted() == before) state.SkipWithError("nothing was painted");
    };
    TwoWays ways;
    for (auto _ : state) {
        ways.TimeNew([&] { repaint(false); });
        ways.TimeOld([&] { repaint(true); });
    }
    ways.Report(state, "kept", "whole");
    state.counters["pane_w"] = p.report->width();
    state.counters["pane_h"] = p.report->height();
}
BENCHMARK(BM_PaneRepaint1600x1000BesideWholeFaces)->Unit(benchmark::kMillisecond);

enum SortKind { BY_KEY, BY_CODE, BY_NAME, BY_EXPIRY, BY_SERVER_VALUES, FROM_RESULT_FILE };

const char* SortLabel(int kind) {
    static const char* const kLabels[] = {"key (COL_SEQ)",
                                          "code (COL_CODE)",
                                          "name (COL_NAME)",
                                          "static value (COL_EXPIRY)",
                                          "server values (gap passes)",
                                          "result file (COL_CHANGE_PCT)"};
    return kLabels[kind];
}

// The sort result file of the change percentage of every security: one 12-byte record each.
std::string ResultFile() {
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
    return path;
}

// Rows of all securities in a shuffled order with many equal keys, and server values with ties and
// rows without a value.
struct SortInput {
    std::vector<ReportRow> rows;
    std::vector<double> values;
};

SortInput Input() {
    SortInput in;
    in.rows = Rows(kSecurities);
    std::mt19937 rng(11);
    std::shuffle(in.rows.begin(), in.rows.end(), rng);
    for (ReportRow& r : in.rows)
        r.seq = static_cast<uint16_t>(rng() % 1000);
    in.values.resize(kSecurities);
    for (double& v : in.values)
        v = (rng() % 20000) / 100.0 - 100;
    for (int i = 0; i < kSecurities; i += 50)
        in.values[static_cast<size_t>(i)] = -SORT_SENTINEL; // rows without a value
    return in;
}

// One sort of the list; the bubble flag runs the reference instead.
void RunSort(int kind, bool bubble, SortInput& in, const std::string& file, std::vector<ReportRow>& members) {
    ReportRow* rows = in.rows.data();
    double* values = in.values.data();
    switch (kind) {
    case BY_KEY:
        bubble ? bubble::ByKey(rows, kSecurities, true) : SortRowsByKey(rows, kSecurities, true);
        break;
    case BY_CODE:
    case BY_NAME:
        bubble ? bubble::ByCode(rows, kSecurities, kind == BY_CODE)
               : SortRowsByCode(rows, kSecurities, kind == BY_CODE);
        break;
    case BY_EXPIRY:
        bubble ? bubble::ByColumn(rows, kSecurities, true, COL_EXPIRY)
               : SortRowsByColumn(rows, kSecurities, true, COL_EXPIRY);
        break;
    case BY_SERVER_VALUES:
        bubble ? bubble::Shell(rows, values, kSecurities, true)
               : ShellSortRowsByValue(rows, values, kSecurities, true);
        break;
    case FROM_RESULT_FILE:
        if (bubble) {
            // The reference takes the change percentage of each record in the members' order and
            // orders the members with the gap passes and the bubble sort.
            std::string bytes;
            plat::ReadWholeFile(file, &bytes);
            in.rows = members;
            for (int i = 0; i < kSecurities; ++i) {
                int32_t a = 0, b = 0;
                std::memcpy(&a, bytes.data() + 12 * i + 4, 4);
                std::memcpy(&b, bytes.data() + 12 * i + 8, 4);
                in.values[static_cast<size_t>(i)] = (static_cast<double>(a) - b) * 100.0 / b;
            }
            bubble::Shell(in.rows.data(), in.values.data(), kSecurities, true);
        } else {
            ReadSortResultFile(file, COL_CHANGE_PCT, true, members.data(), kSecurities, rows, values);
        }
        break;
    }
}

void BM_Sort5000(benchmark::State& state) {
    StageMarket();
    const int kind = static_cast<int>(state.range(0));
    // Expiry dates of the options query: a date for most securities, none for every ninth.
    GetOptionQueries().date = [](STKPTR s, int which, PACKTIME* t) {
        if (which != 0 || s.index % 9 == 0) return false;
        *t = MakePackedTime(2025 + s.index % 3, 1 + s.index % 12, 1 + s.index % 28);
        return true;
    };
    const std::string file = ResultFile();
    std::vector<ReportRow> members = Rows(kSecurities);
    const SortInput input = Input();
    SortInput fast = input, slow = input;
    RunSort(kind, false, fast, file, members);
    auto t0 = std::chrono::steady_clock::now();
    RunSort(kind, true, slow, file, members);
    const double bubbleMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (std::memcmp(fast.rows.data(), slow.rows.data(), sizeof(ReportRow) * kSecurities) != 0)
        state.SkipWithError("the order differs from the bubble sort's");
    using Clock = std::chrono::steady_clock;
    Clock::duration spent{};
    for (auto _ : state) {
        state.PauseTiming();
        SortInput in = input;
        state.ResumeTiming();
        auto t = Clock::now();
        RunSort(kind, false, in, file, members);
        spent += Clock::now() - t;
        benchmark::DoNotOptimize(in.rows.data());
    }
    const double ms =
        std::chrono::duration<double, std::milli>(spent).count() / static_cast<double>(state.iterations());
    state.counters["bubble_ms"] = bubbleMs;
    state.counters["bubble/this"] = bubbleMs / ms;
    state.SetItemsProcessed(state.iterations() * kSecurities);
    state.SetLabel(SortLabel(kind));
    GetOptionQueries() = OptionQueries();
}
BENCHMARK(BM_Sort5000)->DenseRange(BY_KEY, FROM_RESULT_FILE)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunPaintingBenchmarks(argc, argv, [] { TBlockGroup::ClearAll(true); });
}
