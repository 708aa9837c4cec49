// Speed of the whole quote road on one core: push frame bytes through the push client, the quote ring
// and WM_DATA_NOTIFY into the main frame's dispatch, to the notification of a page of four panes
// (counting panes, and four live quote lists that redraw their changed rows, also beside the painting of
// before the steady paint tick). One item is one quote.
#include "../sim/common/WmcEncoder.h"
#include "../sim/pushserver/PushServer.h"
#include "../tests/e2e/OnScreen.h"
#include "PaintingBench.h"
#include "SimStage.h"
#include "TwoWays.h"
#include "controls/Controlpack.h"
#include "controls/Painttick.h"
#include "foundation/BaseLib.h"
#include "foundation/Configure.h"
#include "foundation/UtilData.h"
#include "mainframe/Mainform.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/MarketData.h"
#include "marketdata/StockLookup.h"
#include "network/NetConfig.h"
#include "network/NetRecords.h"
#include "network/PushRecords.h"
#include "network/TRealDataClnt.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/VirtualMemory.h"
#include "platform/Window.h"
#include "quotelist/Reptform.h"
#include "views/Cview.h"
#include "views/FrameServices.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Target = SimTarget;

const std::vector<Target>& Stage() {
    return StageSimulatedFutures("framebench", 200);
}

constexpr int kQuotesPerFrame = 40;

// Push frames of 40 one-level quotes, the 200 contracts in turn, whose figures move on with every frame:
// before a frame is handed out its records are written over with each contract's next quote (a later
// time, a higher volume, another price and book), so no frame repeats what a list already shows. The
// figures go on from one benchmark to the next.
class MovingQuotes {
public:
    MovingQuotes() {
        int records = 0;
        const int frames = static_cast<int>(Stage().size()) / kQuotesPerFrame;
        for (const std::vector<uint8_t>& stream : QuoteStreams(Stage(), frames, kQuotesPerFrame, 1, &records))
            frames_.push_back(sim::PushFrame(PUSH_FRAME_QUOTES, stream, 0));
    }

    const std::vector<uint8_t>& Next() {
        const size_t slot = sent_ % frames_.size();
        const uint32_t step = static_cast<uint32_t>(sent_ / frames_.size()) + 1;
        std::vector<uint8_t>& frame = frames_[slot];
        for (int r = 0; r < kQuotesPerFrame; ++r) {
            uint8_t* body = frame.data() + sizeof(PKGHEAD) + r * kRecord + 2;
            PUSHQUOTE q;
            std::memcpy(&q, body, sizeof(q));
            const uint32_t seconds = 9 * 3600 + 30 * 60 + std::min<uint32_t>(step / 100, 5 * 3600);
            q.time = seconds / 3600 * 10000 + seconds / 60 % 60 * 100 + seconds % 60;
            q.last = 10000 + step % 7;
            q.volume = 100.0 + step * 3.0;
            q.openInterest = 5000 + step % 11;
            q.amount = q.volume * q.last;
            q.lastVolume = static_cast<float>(1 + step % 5);
            std::memcpy(body, &q, sizeof(q));
            const BOOKLEVEL book[2] = {{q.last - 1, 10 + step % 9}, {q.last + 1, 10 + (step + 4) % 9}};
            std::memcpy(body + sizeof(q), book, sizeof(book));
        }
        ++sent_;
        return frame;
    }

private:
    static constexpr int kRecord =
        2 + static_cast<int>(sizeof(PUSHQUOTE)) + 2 * static_cast<int>(sizeof(BOOKLEVEL));
    std::vector<std::vector<uint8_t>> frames_;
    inline static size_t sent_ = 0;
};

// A pane that counts the quotes it is told about and checks cheaply whether one concerns it.
class CountingPane : public TMultiViewChild {
public:
    CountingPane(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* d, EArray<VIEW_ATTR_15>* h,
                 PaneNode* n)
        : TMultiViewChild(page, d, h, n) {
        if (a) attr = *a;
    }
    int Notify(int code, STKPTR stock, int, intptr_t) override {
        if (code == NOTIFY_QUOTE) {
            ++quotes;
            mine += stock.market == attr.stock.market;
        }
        return 0;
    }
    long quotes = 0, mine = 0;
};

// The frame of a 1600x1000 window with a page of panes (1, 4 or 16) of the registered quote-list class,
// as many beside as above each other, each listing the whole market the quotes go to; the quote lists
// start at different rows.
std::unique_ptr<TMFrame> MakeFrame(int panes = 4) {
    Stage();
    // A program folder with the shipped colours and fonts, so that the lists paint what a user sees.
    static const bool dressed = [] {
        DressProgramFolder(SimStageRoot(), XEMO_CFG_DIR, false);
        return true;
    }();
    (void)dressed;
    plat::SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) { return int(plat::IDNO); });
    FrameStartOptions o;
    o.title = "bench";
    o.unattended = true;
    o.runLogin = [](QWidget*, int, std::unique_ptr<TDataIO>*) { return 1; };
    auto frame = std::make_unique<TMFrame>(o);
    frame->FormCreate();
    frame->show();
    plat::ProcessPendingMessages();
    frame->setWindowState(Qt::WindowNoState); // not maximized to the small offscreen screen
    frame->setGeometry(0, 0, 1600, 1000);
    plat::ProcessPendingMessages();
    TMultiViewMain* page = frame->PageContainer;
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_REPORT, &a);
    const int market = GetMarketIndex(Stage()[0].market);
    const int block = TBlockGroup::AddMarketBlock("bench", market);
    a.tabCount = 1;
    a.tabBlockIds[0] = static_cast<uint16_t>(block);
    a.currentBlock = block;
    a.stock = STKPTR(market, 0, 0);
    page->LoadPage("", 1);
    page->ReplaceView(page->panes.GetAt(0)->node, a, 0, 0, 0);
    std::vector<PaneNode*> leaves = {page->panes.GetAt(0)->node};
    while (static_cast<int>(leaves.size()) < panes) {
        // Each pane split in four: side by side, then each one above another.
        std::vector<PaneNode*> next;
        for (PaneNode* n : leaves) {
            page->SplitPane(n, a, 0.5f, 2);
            PaneNode* left = n->firstChild;
            PaneNode* right = n->secondChild;
            page->SplitPane(left, a, 0.5f, 1);
            page->SplitPane(right, a, 0.5f, 1);
            for (PaneNode* half : {left, right}) {
                next.push_back(half->firstChild);
                next.push_back(half->secondChild);
            }
        }
        leaves = next;
    }
    page->Relayout();
    // The quote lists load their rows when they are ready; the counting panes are made ready by hand.
    plat::RunUntil(
        [&] {
            bool all = true;
            frame->ForEachPane(
                [&](TMultiViewChild* p) { all = all && (p->ready || !dynamic_cast<TReport*>(p)); });
            return all;
        },
        5000);
    int i = 0;
    frame->ForEachPane([&](TMultiViewChild* p) {
        p->ready = 1;
        if (auto* r = dynamic_cast<TReport*>(p)) r->DrawGrid1->SetTopRow(1 + 40 * i++ % 160);
    });
    plat::ProcessPendingMessages();
    return frame;
}

std::vector<TReport*> QuoteLists(TMFrame* frame) {
    std::vector<TReport*> lists;
    frame->ForEachPane([&](TMultiViewChild* p) {
        if (auto* r = dynamic_cast<TReport*>(p)) lists.push_back(r);
    });
    return lists;
}

int64_t CellsPainted(const std::vector<TReport*>& lists) {
    int64_t n = 0;
    for (TReport* r : lists)
        n += r->DrawGrid1->CellsPainted();
    return n;
}

// Empty when the page holds count lists that share the 1600x1000 window and show rows, and each list's
// screen shows what painting the list whole from the quotes it holds now paints, i.e. the last figures;
// else what is wrong.
std::string ListsShowTheLastQuotes(const std::vector<TReport*>& lists, size_t count = 4) {
    if (lists.size() != count)
        return "the page holds " + std::to_string(lists.size()) + " quote lists, not " + std::to_string(count);
    const int across = count >= 16 ? 4 : count >= 4 ? 2 : 1;
    for (size_t i = 0; i < lists.size(); ++i) {
        TReport* r = lists[i];
        const std::string name = "quote list " + std::to_string(i + 1);
        const TReportGrid& g = *r->DrawGrid1;
        const int rowsInView = std::min(g.VisibleRowCount(), r->rowCount - g.TopRow() + 1);
        if (r->width() < 1200 / across || r->height() < 600 / across || rowsInView < 32 / across)
            return name + " is " + std::to_string(r->width()) + "x" + std::to_string(r->height()) + " with " +
                   std::to_string(rowsInView) + " rows in view";
        const QImage screen = e2e::OnScreen(r);
        controls::SetWholeFaces(true);
        const QImage whole = r->grab().toImage().convertToFormat(QImage::Format_RGB32);
        controls::SetWholeFaces(false);
        if (screen != whole) return name + " shows other figures than a whole repaint of its quotes";
    }
    return {};
}

// Feeds perTurn frames per turn of the event loop until frames have gone (with frames 0: until the wall
// time is over); with paintingTurns, counts the turns in which the lists painted. The frames fed. Each
// frame goes through the push link's reading side on this thread (the program's reading thread cuts it).
int64_t FeedFrames(benchmark::State& state, TRealDataClnt& client, MovingQuotes& quotes, int perTurn,
                   int64_t frames, std::chrono::milliseconds wallTime, const std::vector<TReport*>& lists,
                   int64_t* paintingTurns = nullptr) {
    const auto until = std::chrono::steady_clock::now() + wallTime;
    int64_t fed = 0, painted = paintingTurns ? CellsPainted(lists) : 0;
    for (;;) {
        for (int k = 0; k < perTurn; ++k, ++fed) {
            const std::vector<uint8_t>& bytes = quotes.Next();
            if (client.Feed(bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()))
                state.SkipWithError("frames were refused");
        }
        plat::ProcessPendingMessages();
        if (paintingTurns) {
            const int64_t now = CellsPainted(lists);
            *paintingTurns += now != painted;
            painted = now;
        }
        if (frames ? fed >= frames : std::chrono::steady_clock::now() >= until) return fed;
    }
}

// What waits for the paint tick is shown now.
void ShowWhatWaits() {
    controls::FlushTickedUpdates();
    plat::ProcessPendingMessages();
}

void RunRoad(benchmark::State& state, int panes = 4) {
    auto frame = MakeFrame(panes);
    auto client = std::make_unique<TRealDataClnt>();
    MovingQuotes quotes;
    const std::vector<TReport*> lists = QuoteLists(frame.get());
    const int64_t paintedBefore = CellsPainted(lists);
    // The frames that one turn of the event loop reads from the link: the panes' dispatch and the
    // repaints of what changed follow each turn (the lists' on the paint tick, which runs across
    // iterations). What still waits for the tick is shown after the last iteration.
    const int perTurn = static_cast<int>(state.range(0));
    constexpr int64_t kFramesPerIteration = 200;
    for (auto _ : state)
        FeedFrames(state, *client, quotes, perTurn, kFramesPerIteration, {}, lists);
    ShowWhatWaits();
    state.SetItemsProcessed(state.iterations() * kFramesPerIteration * kQuotesPerFrame);
    long heard = 0;
    frame->ForEachPane([&](TMultiViewChild* p) {
        if (auto* c = dynamic_cast<CountingPane*>(p)) heard += c->quotes;
    });
    if (heard) { // the counting panes report what reached them
        state.counters["pane_quotes_per_iter"] =
            static_cast<double>(heard) / static_cast<double>(state.iterations());
    } else if (const int64_t painted = CellsPainted(lists) - paintedBefore; painted <= 0) {
        state.SkipWithError("the quote lists painted nothing");
    } else if (const std::string wrong = ListsShowTheLastQuotes(lists, static_cast<size_t>(panes)); !wrong.empty()) {
        state.SkipWithError(wrong.c_str());
    } else { // the quote lists report the cells their quotes made them paint
        state.counters["cells_per_iter"] =
            static_cast<double>(painted) / static_cast<double>(state.iterations());
    }
    frame->ClosingSilently = true;
    frame.reset();
}

void BM_QuoteRoadCountingPanes(benchmark::State& state) {
    RegisterViewClass(VIEW_TYPE_REPORT,
                      [](TMultiViewMain* p, const VIEW_ATTR_15* a, MVCDATA_16* d, EArray<VIEW_ATTR_15>* h,
                         PaneNode* n) -> TMultiViewChild* { return new CountingPane(p, a, d, h, n); });
    RunRoad(state);
    state.SetLabel("4 counting panes");
}
// Arguments: frames (of 40 quotes) read per turn of the event loop: one frame at a time, and the 25
// frames that arrive during a turn of 2 ms at 500 000 quotes a second.
BENCHMARK(BM_QuoteRoadCountingPanes)
    ->ArgName("frames_per_turn")
    ->Arg(1)
    ->Arg(25)
    ->Unit(benchmark::kMillisecond);

// Arguments: frames per turn, and quote lists on the page (1, 4 or 16 in the same window).
void BM_QuoteRoadQuoteLists(benchmark::State& state) {
    RegisterQuoteListViews();
    const int panes = static_cast<int>(state.range(1));
    RunRoad(state, panes);
    state.SetLabel(std::to_string(panes) + " quote lists");
}
BENCHMARK(BM_QuoteRoadQuoteLists)
    ->ArgNames({"frames_per_turn", "panes"})
    ->Args({1, 4})
    ->Args({25, 4})
    ->Args({1, 1})
    ->Args({1, 16})
    ->Unit(benchmark::kMillisecond);

// One push frame per turn of the event loop, the way quotes arrive, into four live quote lists: the
// program's painting (changed rows shown on the steady paint tick, faces from the window's face buffer)
// beside the painting before (every turn repainting what changed, faces drawn whole into fresh bitmaps),
// in turn in each iteration under the same load. Each half feeds frames for 600 ms of wall time, so that
// the tick fires some fifteen times, and ends with what it still owed the screen shown; then every list
// must show its last figures, or the benchmark fails. old/ticked is the old way's time per quote over
// the new one's.
void BM_QuoteRoadQuoteListsBesideOldPainting(benchmark::State& state) {
    RegisterQuoteListViews();
    auto frame = MakeFrame();
    auto client = std::make_unique<TRealDataClnt>();
    MovingQuotes quotes;
    const std::vector<TReport*> lists = QuoteLists(frame.get());
    constexpr std::chrono::milliseconds kWallTime{600};
    int64_t fed[2] = {}, paintingTurns[2] = {};
    int64_t cells[2] = {};
    auto road = [&](bool oldWay) {
        controls::SetPaintTick(!oldWay);
        controls::SetWholeFaces(oldWay);
        const int64_t before = CellsPainted(lists);
        fed[oldWay] += FeedFrames(state, *client, quotes, 1, 0, kWallTime, lists, &paintingTurns[oldWay]);
        ShowWhatWaits();
        cells[oldWay] += CellsPainted(lists) - before;
        controls::SetPaintTick(true);
        controls::SetWholeFaces(false);
    };
    auto showsTheLastQuotes = [&](const char* way) {
        state.PauseTiming();
        const std::string wrong = ListsShowTheLastQuotes(lists);
        state.ResumeTiming();
        if (!wrong.empty()) state.SkipWithError((std::string(way) + " way: " + wrong).c_str());
        return wrong.empty();
    };
    TwoWays ways;
    for (auto _ : state) {
        ways.TimeNew([&] { road(false); });
        if (!showsTheLastQuotes("ticked")) break;
        ways.TimeOld([&] { road(true); });
        if (!showsTheLastQuotes("old")) break;
    }
    const double iterations = static_cast<double>(state.iterations());
    if (paintingTurns[0] < 10 * state.iterations())
        state.SkipWithError("the ticked way painted on fewer than 10 ticks a run");
    ways.ReportRates(state, "ticked", "old", "quotes", static_cast<double>(fed[0] * kQuotesPerFrame),
                     static_cast<double>(fed[1] * kQuotesPerFrame));
    state.counters["ticked_paints_per_run"] = static_cast<double>(paintingTurns[0]) / iterations;
    state.counters["old_paints_per_run"] = static_cast<double>(paintingTurns[1]) / iterations;
    state.counters["ticked_cells_per_run"] = static_cast<double>(cells[0]) / iterations;
    state.counters["old_cells_per_run"] = static_cast<double>(cells[1]) / iterations;
    state.SetItemsProcessed(static_cast<int64_t>((fed[0] + fed[1]) * kQuotesPerFrame));
    state.SetLabel("4 quote lists in a 1600x1000 window, one frame per turn");
    frame->ClosingSilently = true;
    frame.reset();
}
BENCHMARK(BM_QuoteRoadQuoteListsBesideOldPainting)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunPaintingBenchmarks(argc, argv);
}
