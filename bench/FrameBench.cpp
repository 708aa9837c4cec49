// Speed of the whole quote road on one core: push frame bytes through the push client, the quote ring
// and WM_DATA_NOTIFY into the main frame's dispatch, to the notification of a page of four panes
// (counting panes, and four live quote lists that redraw their changed rows, also beside the painting of
// before the steady paint tick). One item is one quote.
#include "../sim/common/WmcEncoder.h"
#include "../sim/pushserver/PushServer.h"
#include "SimStage.h"
#include "TwoWays.h"
#include "controls/Controlpack.h"
#include "controls/Painttick.h"
#include "foundation/BaseLib.h"
#include "mainframe/Mainform.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/MarketData.h"
#include "marketdata/StockLookup.h"
#include "network/NetConfig.h"
#include "network/TRealDataClnt.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "quotelist/Reptform.h"
#include "views/FrameServices.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Target = SimTarget;

const std::vector<Target>& Stage() {
    return StageSimulatedFutures("framebench", 200);
}

// 200 frames of 40 one-level quotes that move price and volume, each frame on its own.
std::vector<std::vector<uint8_t>> Frames(int* records) {
    std::vector<std::vector<uint8_t>> out;
    for (const std::vector<uint8_t>& stream : QuoteStreams(Stage(), 200, 40, 1, records))
        out.push_back(sim::PushFrame(PUSH_FRAME_QUOTES, stream, 0));
    return out;
}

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

// The frame with a page of four panes of the registered quote-list class.
std::unique_ptr<TMFrame> MakeFrame() {
    Stage();
    plat::SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) { return int(plat::IDNO); });
    FrameStartOptions o;
    o.title = "bench";
    o.unattended = true;
    o.runLogin = [](QWidget*, int, std::unique_ptr<TDataIO>*) { return 1; };
    auto frame = std::make_unique<TMFrame>(o);
    frame->FormCreate();
    frame->resize(1400, 900);
    frame->show();
    plat::ProcessPendingMessages();
    TMultiViewMain* page = frame->PageContainer;
    // Each pane lists the whole market the quotes go to.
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
    while (page->panes.GetCount() < 4)
        page->SplitPane(page->panes.GetAt(page->panes.GetCount() - 1)->node, a, 0.5f, 1);
    plat::ProcessPendingMessages();
    for (int i = 0; i < page->panes.GetCount(); ++i)
        page->panes.GetAt(i)->ready = 1;
    return frame;
}

void RunRoad(benchmark::State& state) {
    int records = 0;
    const std::vector<std::vector<uint8_t>> frames = Frames(&records);
    auto frame = MakeFrame();
    auto client = std::make_unique<TRealDataClnt>();
    auto cellsPainted = [&] {
        int64_t n = 0;
        frame->ForEachPane([&](TMultiViewChild* p) {
            if (auto* r = dynamic_cast<TReport*>(p)) n += r->DrawGrid1->CellsPainted();
        });
        return n;
    };
    plat::ProcessPendingMessages();
    const int64_t paintedBefore = cellsPainted();
    // The frames that one turn of the event loop reads from the link: the panes' dispatch and the
    // repaints of what changed follow each turn.
    const size_t perTurn = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        for (size_t f = 0; f < frames.size(); ++f) {
            const std::vector<uint8_t>& bytes = frames[f];
            int used = client->MakeData(bytes.data(), static_cast<int>(bytes.size()));
            if (used != static_cast<int>(bytes.size())) state.SkipWithError("frames were refused");
            if ((f + 1) % perTurn == 0 || f + 1 == frames.size()) plat::ProcessPendingMessages();
        }
    }
    state.SetItemsProcessed(state.iterations() * records);
    long heard = 0;
    frame->ForEachPane([&](TMultiViewChild* p) {
        if (auto* c = dynamic_cast<CountingPane*>(p)) heard += c->quotes;
    });
    if (heard) // the counting panes report what reached them
        state.counters["pane_quotes_per_iter"] =
            static_cast<double>(heard) / static_cast<double>(state.iterations());
    // The quote lists report the cells their quotes made them paint.
    if (const int64_t painted = cellsPainted() - paintedBefore; painted > 0)
        state.counters["cells_per_iter"] =
            static_cast<double>(painted) / static_cast<double>(state.iterations());
    else if (!heard)
        state.SkipWithError("the quote lists painted nothing");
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

void BM_QuoteRoadQuoteLists(benchmark::State& state) {
    RegisterQuoteListViews();
    RunRoad(state);
    state.SetLabel("4 quote lists");
}
BENCHMARK(BM_QuoteRoadQuoteLists)->ArgName("frames_per_turn")->Arg(1)->Arg(25)->Unit(benchmark::kMillisecond);

// One push frame per turn of the event loop, the way quotes arrive, into four live quote lists: the
// program's painting (changed rows shown on the steady tick, faces from the window's face buffer) beside
// the painting before (every turn repainting what changed, faces drawn whole into fresh bitmaps), in turn
// in each iteration under the same load. Each half ends with what it still owed the screen painted.
// old/ticked is the old way's time over the new one's.
void BM_QuoteRoadQuoteListsBesideOldPainting(benchmark::State& state) {
    RegisterQuoteListViews();
    int records = 0;
    const std::vector<std::vector<uint8_t>> frames = Frames(&records);
    auto frame = MakeFrame();
    auto client = std::make_unique<TRealDataClnt>();
    plat::ProcessPendingMessages();
    auto road = [&](bool oldWay) {
        controls::SetPaintTick(!oldWay);
        controls::SetWholeFaces(oldWay);
        for (const std::vector<uint8_t>& bytes : frames) {
            if (client->MakeData(bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()))
                state.SkipWithError("frames were refused");
            plat::ProcessPendingMessages();
        }
        controls::FlushTickedUpdates();
        plat::ProcessPendingMessages();
        controls::SetPaintTick(true);
        controls::SetWholeFaces(false);
    };
    TwoWays ways;
    for (auto _ : state) {
        ways.TimeNew([&] { road(false); });
        ways.TimeOld([&] { road(true); });
    }
    ways.Report(state, "ticked", "old");
    const double quotes = static_cast<double>(state.iterations()) * records;
    state.counters["ticked_quotes_per_s"] = quotes / ways.NewSeconds();
    state.counters["old_quotes_per_s"] = quotes / ways.OldSeconds();
    state.SetLabel("4 quote lists, one frame per turn");
    frame->ClosingSilently = true;
    frame.reset();
}
BENCHMARK(BM_QuoteRoadQuoteListsBesideOldPainting)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
