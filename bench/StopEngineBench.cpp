// The stop engine's pass on every quote: 200 position rows with stop lists over 50 contracts, none firing,
// against a quote of a held contract and a quote of a security without rows; then the same with 100
// price-triggered condition orders on those contracts, none firing; allocations counted. Beside them the
// old way of finding a quote's rows, a full scan of the list twice, as a hand loop. The pass finds the
// rows of a security through an index by security, so a quote of a security without rows costs the same
// whatever the list holds.
#include "../tests/trading/TradingStore.h"
#include "AllocationCounter.h"
#include "network/TNormalClnt.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/OrderEntryServices.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeSettings.h"
#include "trading/orders/ConditionOrders.h"
#include "trading/orders/OrderTasks.h"
#include "trading/orders/StopEngine.h"
#include "trading/orders/StopOrders.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int kContracts = 50;
constexpr int kRows = 200;

struct Setup {
    std::vector<STKPTR> held;
    STKPTR loose; // a security of a market with trading codes and no rows
};

const Setup& Prepare() {
    static Setup s;
    if (!s.held.empty()) return s;
    static const sim::Universe u = sim::Universe::Build(20261214);
    if (!InstallTradingStore(u)) std::abort();
    auto* block = static_cast<CContractInfo*>(std::calloc(kContracts, sizeof(CContractInfo)));
    int n = 0;
    for (const sim::MarketDef& m : u.Markets())
        for (const sim::Instrument& in : m.instruments) {
            if (in.kind != sim::InstrumentKind::Future || in.tradeCode.empty()) continue;
            STKPTR sec = FindTradeCodeSecurity(in.tradeCode.c_str());
            if (!sec.IsValid()) continue;
            if (n == kContracts) {
                if (!s.loose.IsValid()) s.loose = sec;
                continue;
            }
            CContractInfo& e = block[n++];
            std::strncpy(e.Contract, in.tradeCode.c_str(), 31);
            std::strcpy(e.ExchangeId, "SHFE");
            e.PriceTick = 1;
            e.VolumeMultiple = 10;
            std::memcpy(static_cast<void*>(&e.Security), &sec, sizeof(sec));
            s.held.push_back(sec);
        }
    if (n < kContracts || !s.loose.IsValid()) std::abort();
    SetContractTable(block, n);
    // Four rows per contract (long and short, older and today), each with a stop far from the market.
    for (int i = 0; i < kRows; ++i) {
        const CContractInfo& e = ContractTable.entries[i % kContracts];
        InvestorPosition_Lite r;
        std::memset(static_cast<void*>(&r), 0, sizeof(r));
        std::strcpy(r.Contract, e.Contract);
        r.Direction = (i / kContracts) % 2 ? '3' : '2';
        r.HedgeFlag = '1';
        r.PositionPart = (i / (2 * kContracts)) % 2 ? POSITION_TODAY : POSITION_OLDER;
        r.Quantity = 5;
        std::memcpy(static_cast<void*>(&r.Security), &e.Security, sizeof(STKPTR));
        Positions.Add(r);
    }
    for (int i = 0; i < Positions.GetCount(); ++i) {
        InvestorPosition_Lite& r = Positions.GetData()[i];
        const bool longRow = r.Direction == '2';
        if (!r.Stops) AddStopOrder(r, 2, longRow ? 1 : 1e9, 0, 0, 0, 0);
        if (r.Stops && r.Stops->Count() < 3)
            MergeStopOrder(r.Stops, r.Security, 2, 0, 0, longRow ? 1e9 : 1, 0, 0);
    }
    AutoOrdersArmed = true;
    InfoLogin().userRights[0] = 0x0D;
    TradeSettings.StopTrigger = 2;
    // A last price and a book on every held security.
    for (const STKPTR& sec : s.held) {
        STKQUOTE* q = sec.GetQuote();
        q->last = 350000;
        q->bid[0].price = 349990;
        q->ask[0].price = 350010;
    }
    STKQUOTE* q = s.loose.GetQuote();
    q->last = 350000;
    return s;
}

void BM_CheckAutoOrdersOnQuote_200RowsNoneFiring(benchmark::State& state) {
    const Setup& s = Prepare();
    size_t i = 0;
    const long before = g_allocations;
    for (auto _ : state) {
        const STKPTR& sec = s.held[i++ % s.held.size()];
        CheckAutoOrdersOnQuote(sec, sec.GetQuote(), sec.GetInfo());
    }
    const long allocations = g_allocations - before;
    if (!OrderTasks().IsEmpty()) state.SkipWithError("a stop fired");
    state.counters["allocations_per_quote"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CheckAutoOrdersOnQuote_200RowsNoneFiring);

void BM_CheckAutoOrdersOnQuote_SecurityWithoutRows(benchmark::State& state) {
    const Setup& s = Prepare();
    const long before = g_allocations;
    for (auto _ : state)
        CheckAutoOrdersOnQuote(s.loose, s.loose.GetQuote(), s.loose.GetInfo());
    const long allocations = g_allocations - before;
    state.counters["allocations_per_quote"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CheckAutoOrdersOnQuote_SecurityWithoutRows);

// The peer of the two above: the pass as it was, every row read twice (the later rows, then the older
// ones) to find those of the quote's security, the rows found left alone.
int g_sink = 0;
void OldFullScan(const STKPTR& s) {
    int found = 0;
    for (int sweep = 0; sweep < 2; ++sweep)
        for (int i = 0; i < Positions.GetCount(); ++i) {
            const InvestorPosition_Lite& row = Positions.GetData()[i];
            if ((row.PositionPart == POSITION_OLDER) != (sweep == 1)) continue;
            if (row.Security.market != s.market || row.Security.index != s.index || !row.Stops ||
                !row.Stops->First || row.Quantity <= 0)
                continue;
            ++found;
        }
    benchmark::DoNotOptimize(g_sink += found);
}

void BM_OldFullScan_SecurityWithoutRows(benchmark::State& state) {
    const Setup& s = Prepare();
    for (auto _ : state)
        OldFullScan(s.loose);
}
BENCHMARK(BM_OldFullScan_SecurityWithoutRows);

void BM_OldFullScan_HeldSecurity(benchmark::State& state) {
    const Setup& s = Prepare();
    size_t i = 0;
    for (auto _ : state)
        OldFullScan(s.held[i++ % s.held.size()]);
}
BENCHMARK(BM_OldFullScan_HeldSecurity);

void BM_CheckAutoOrdersOnQuote_200RowsAnd100ConditionOrdersNoneFiring(benchmark::State& state) {
    const Setup& s = Prepare();
    EArray<ConditionOrder>& list = ConditionOrders();
    list.Clear();
    for (int i = 0; i < 100; ++i) {
        const CContractInfo& e = ContractTable.entries[i % kContracts];
        ConditionOrder o;
        std::memset(static_cast<void*>(&o), 0, sizeof(o));
        std::strcpy(o.Contract, e.Contract);
        o.Security = e.Security;
        o.Direction = '0';
        o.Offset = '0';
        o.Hedge = '1';
        o.Trigger = i % 2 ? COND_PRICE_ABOVE : COND_PRICE_BELOW;
        o.PriceSource = static_cast<uint8_t>(i % 3);
        o.ConsecutiveTicks = 2;
        o.TriggerValue = i % 2 ? 1e9 : 1;
        o.PriceKind = 1;
        o.Volume = 1;
        list.Add(o);
    }
    OrderEntry().conditionOrdersOnQuote = [](const STKPTR& sec, const STKQUOTE* q, const STKINFO* info) {
        ConditionOrdersOnQuote(sec, q, info);
    };
    size_t i = 0;
    const long before = g_allocations;
    for (auto _ : state) {
        const STKPTR& sec = s.held[i++ % s.held.size()];
        CheckAutoOrdersOnQuote(sec, sec.GetQuote(), sec.GetInfo());
    }
    const long allocations = g_allocations - before;
    OrderEntry().conditionOrdersOnQuote = nullptr;
    if (!OrderTasks().IsEmpty() || list.GetCount() != 100) state.SkipWithError("an order fired");
    list.Clear();
    state.counters["allocations_per_quote"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CheckAutoOrdersOnQuote_200RowsAnd100ConditionOrdersNoneFiring);

} // namespace

// The market store goes before the program's other statics (its tables save themselves on the way out).
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveTradingStore();
    return 0;
}
