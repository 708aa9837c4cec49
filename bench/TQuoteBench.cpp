// Speed of the T-quote board's live redraw: a quote of one option on a board of 60 strikes, every row
// in view, redraws that option's side of its row in place (the notification, the cells painted into
// the kept image and the paint of that strip), beside the naive peer that repaints the whole call grid
// for each quote. One item is one quote.
#include "PaintingBench.h"
#include "foundation/BaseLib.h"
#include "foundation/UtilData.h"
#include "marketdata/DataCenter.h"
#include "marketdata/MarketData.h"
#include "marketdata/StockLookup.h"
#include "options/OptionsCalculator.h"
#include "options/OptionsDataCenter.h"
#include "options/gui/Repttstlform.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/VirtualMemory.h"
#include "platform/Window.h"
#include "views/Mvmain.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The market's capacity, the staged codes, the option picked from the middle row and the check
// that all rows show follow from this number, but the skip messages spell out 60 by hand.
constexpr int kStrikes = 60;
// Empty until the markets are staged, so it also serves as the flag that staging has been done. It
// is global because the exit handler takes no arguments.
char stageRoot[64];

// The markets are deleted first, while the folder that holds their user path still exists.
void RemoveStage() {
    DeleteAllMarkets();
    DeleteDirectory(stageRoot);
}

MKINFO Market(int code, int type, const char* shortName, int classCode, const char* className, int capacity) {
    MKINFO m{};
    m.marketCode = static_cast<int16_t>(code);
    m.marketType = static_cast<uint8_t>(type);
    std::strncpy(m.name, shortName, sizeof(m.name) - 1);
    // A name as long as the field fills it with no terminator, so the copy is bounded by the
    // shorter of the two lengths.
    std::memcpy(m.shortName, shortName, std::min(std::strlen(shortName), sizeof(m.shortName)));
    m.zoneHours = 8;
    m.capacity = static_cast<uint16_t>(capacity);
    m.openMinute = 570;
    m.closeMinute = 900;
    std::memcpy(m.ext, "qz", 2);
    m.classes[0].classCode = static_cast<uint8_t>(classCode);
    std::strncpy(m.classes[0].name, className, sizeof(m.classes[0].name) - 1);
    m.classCount = 1;
    return m;
}

// Fills slot i with both the static data and a starting quote, but leaves md.count to the caller.
// Prices are raw integers scaled by the divisor: 460000 with divisor 100 is 4600.00. The last
// price must be at least 2, or the unsigned bid two units below it would wrap.
void Put(TMarketData& md, int i, const std::string& code, const std::string& name, uint32_t divisor,
         int decimals, uint32_t last) {
    STKINFO& s = md.stkInfo[i];
    s = STKINFO{};
    std::strncpy(s.code, code.c_str(), sizeof(s.code) - 1);
    std::strncpy(s.name, plat::Utf8ToGbk(name).c_str(), sizeof(s.name) - 1);
    s.divisor = divisor;
    s.decimals = static_cast<uint8_t>(decimals);
    s.multiplier = 1;
    s.volumeUnit = 1;
    s.marketIndex = static_cast<uint8_t>(md.marketIndex);
    s.securityIndex = static_cast<uint16_t>(i);
    if (md.tradeCodes) std::strncpy(md.tradeCodes[i].code, code.c_str(), sizeof(md.tradeCodes[i].code) - 1);
    STKQUOTE& q = md.quotes[i];
    q = STKQUOTE{};
    q.last = q.prevClose = q.prevSettle = last;
    q.volume = 100 + i;
    q.openInterest = 1000 + i;
    q.bid[0] = {last - 2, 5};
    q.ask[0] = {last + 2, 7};
}

// The CSI 300 and an IO series of 60 strikes, with the options data centre over them.
void StageBoardMarkets() {
    // The benchmark library may call a benchmark function several times, and each call builds a
    // new page; the markets are staged only on the first.
    if (stageRoot[0]) return;
    // mkdtemp replaces the six X characters in place, so stageRoot holds the real path from then
    // on.
    std::snprintf(stageRoot, sizeof(stageRoot), "/tmp/xemo_tquote_XXXXXX");
    if (!mkdtemp(stageRoot)) std::abort();
    const std::string dir = stageRoot;
    for (const char* sub : {"/bin", "/cfg", "/user"})
        MakePath((dir + sub).c_str());
    plat::SetCurrentDirectory(dir + "/bin");
    SetMarketUserPath(dir + "/user/");
    std::snprintf(UserDataPath, sizeof(UserDataPath), "%s/user/", stageRoot);
    std::atexit(RemoveStage);

    DeleteAllMarkets();
    ClearFuturesMarketList();
    MarketTable.count = 2;
    MarketTable.info[0] = Market(1000, MARKET_TYPE_STOCK, "SH", 10, "SHIDX", 8);
    MarketTable.info[1] = Market(2301, MARKET_TYPE_FUTURES, "ZJSO", 112, "IDXOPT", 2 * kStrikes + 8);
    AddFuturesMarket(1);
    for (int m = 0; m < 2; ++m) {
        // Each market receives a pointer to its entry in MarketTable.info, so the entries are
        // filled before this loop.
        MarketTable.markets[m] = std::make_unique<TMarketData>(m, &MarketTable.info[m]);
        MarketTable.markets[m]->status = 2;
    }
    TMarketData& sh = *MarketTable.markets[0];
    Put(sh, 0, "000300", "沪深300", 100, 2, 460000);
    sh.count = 1;
    TMarketData& io = *MarketTable.markets[1];
    // Each strike takes two slots in turn, the call at 2k and the put at 2k + 1, 120 in all,
    // within the capacity of 2 * 60 + 8 = 128.
    int n = 0;
    for (int k = 0; k < kStrikes; ++k) {
        const int strike = 3100 + 50 * k;
        for (bool call : {true, false}) {
            const std::string code = std::string("IO2509-") + (call ? "C-" : "P-") + std::to_string(strike);
            // The raw price grows with the distance from 4600, the level staged for the index:
            // strike 3100 gives 100 + 1500 = 1600, which divisor 10 makes 160.0, and strike 4600
            // gives the lowest, 10.0.
            Put(io, n++, code, std::string("IO09") + (call ? "购" : "沽") + std::to_string(strike), 10, 1,
                static_cast<uint32_t>(100 + std::abs(4600 - strike)));
        }
    }
    io.count = static_cast<uint16_t>(n);
    for (int f : {11, 12, 16}) {
        FontEntry& e = DisplaySettings.fonts[f];
        e = FontEntry{};
        std::memcpy(e.face, "SimSun", 6);
        e.size = 14;
    }
    DataCenter::SetFactory(DC_OPTIONS, [] { return std::make_unique<OptionsDataCenter>(); });
    DataCenter::Instance()->Init(0);
    RegisterOptionBoardViews();
}

// One shown page with the board in its first pane. The page is owned here, while board is a plain
// pointer to a view inside it and must not be used after the page is gone.
struct BoardPage {
    std::unique_ptr<TMultiViewMain> page;
    TReportTStl* board = nullptr;
    STKPTR option;

    BoardPage() {
        StageBoardMarkets();
        page = std::make_unique<TMultiViewMain>(nullptr, 1, "");
        page->resize(1400, 1500);
        page->show();
        plat::ProcessPendingMessages();
        const OptionsCalculator& calc = *GetOptionsCalculator();
        const std::vector<STKPTR> series = calc.GetSeriesOptions("IO", "IO2509");
        VIEW_ATTR_15 a;
        a.Clear();
        a.viewType = VIEW_TYPE_TSTL;
        a.stock = series.front();
        a.zoom = 1;
        board = dynamic_cast<TReportTStl*>(page->ReplaceView(page->panes.GetAt(0)->node, a, 0, 0, 0));
        // Runs the message loop until the board reports itself loaded, for 5 seconds at most,
        // because its model is read just below.
        plat::RunUntil([&] { return board && board->loaded; }, 5000);
        // With this timer stopped, its ticks cannot add work to the timed loops.
        plat::KillTimer(board->Handle(), 1);
        // A call in the middle of the board.
        option = board->model.RowAt(kStrikes / 2)->call.Stock();
        // Lets paints still pending from the set-up finish before a benchmark clears the counts.
        QApplication::processEvents();
    }
    // Counts from the top row to the last: with TopRow() at 1 the grid must show 60 - 1 + 1 = 60
    // rows.
    bool AllRowsInView() const {
        return board->model.RowCount() == kStrikes &&
               board->DrawGrid1->VisibleRowCount() >= kStrikes - board->DrawGrid1->TopRow() + 1;
    }
    void ClearCounts() {
        for (TStlGrid* g : {board->DrawGrid1, board->DrawGrid2, board->DrawMidGrid1})
            g->painted = {};
    }
};

void BM_TQuoteBoardOneQuote(benchmark::State& state) {
    BoardPage p;
    if (!p.AllRowsInView()) {
        state.SkipWithError("the board does not show its 60 rows");
        return;
    }
    STKQUOTE& q = *p.option.GetQuote();
    p.ClearCounts();
    int64_t quotes = 0;
    for (auto _ : state) {
        // Up one, then down one: every quote changes the price, yet it never drifts however many
        // iterations run.
        q.last += (quotes & 1) ? -1 : 1;
        p.board->Notify(NOTIFY_QUOTE, p.option, 0, 0x01 | 0x80);
        // Qt delivers paint events through the event loop, so this brings the paint into the timed
        // iteration.
        QApplication::processEvents();
        ++quotes;
    }
    const TStlGrid& calls = *p.board->DrawGrid1;
    // The figures count only if the work stayed in place: no full paint of the call grid, no cell
    // painted in the other two grids, and on average no more than one row's columns per quote.
    if (calls.painted.fullPaints != 0 || p.board->DrawGrid2->painted.cells != 0 ||
        p.board->DrawMidGrid1->painted.cells != 0 || calls.painted.cells > quotes * p.board->ColumnCount) {
        state.SkipWithError("a quote repainted more than its side of its row");
        return;
    }
    state.counters["cells/quote"] = static_cast<double>(calls.painted.cells) / static_cast<double>(quotes);
    state.counters["pixels/quote"] = static_cast<double>(calls.painted.pixels) / static_cast<double>(quotes);
    state.counters["rows"] = kStrikes;
    state.SetItemsProcessed(quotes);
}
BENCHMARK(BM_TQuoteBoardOneQuote)->Unit(benchmark::kMicrosecond);

// The peer: the whole call grid painted again for every quote.
void BM_TQuoteBoardFullGridPerQuote(benchmark::State& state) {
    BoardPage p;
    if (!p.AllRowsInView()) {
        state.SkipWithError("the board does not show its 60 rows");
        return;
    }
    STKQUOTE& q = *p.option.GetQuote();
    p.ClearCounts();
    int64_t quotes = 0;
    for (auto _ : state) {
        q.last += (quotes & 1) ? -1 : 1;
        // No notification is sent here, so the peer's time is that of the repaint alone.
        p.board->DrawGrid1->Invalidate();
        // Run after every quote, since Qt would otherwise merge several pending repaints into one.
        QApplication::processEvents();
        ++quotes;
    }
    const TStlGrid& calls = *p.board->DrawGrid1;
    // Fewer full paints than quotes would make the peer look faster than it is, so such a run is
    // reported as an error.
    if (calls.painted.fullPaints < quotes) {
        state.SkipWithError("the peer did not repaint the grid");
        return;
    }
    state.counters["cells/quote"] = static_cast<double>(calls.painted.cells) / static_cast<double>(quotes);
    state.counters["pixels/quote"] = static_cast<double>(calls.painted.pixels) / static_cast<double>(quotes);
    state.SetItemsProcessed(quotes);
}
BENCHMARK(BM_TQuoteBoardFullGridPerQuote)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return RunPaintingBenchmarks(argc, argv);
}
