// The books at login: the replies of an account with 5,000 orders and 5,000 fills (every lookup in the
// books is a linear scan), then live fill reports against books of that size.
#include "../tests/trading/TradingStore.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeEvents.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TradeReplies.h"
#include "trading/connection/TradeSession.h"
#include "trading/connection/TraderApi.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Fill i belongs to order i / 2, so kFills may be at most twice kOrders. With 5000 of each, orders
// 0 to 2499 are fully traded by two fills apiece and the other 2500 have none.
constexpr int kOrders = 5000;
constexpr int kFills = 5000;

extern "C" int Version() {
    return 27;
}
extern "C" int Initialize(uintptr_t, uint32_t, int, const char*, const char*, const char*, const char*) {
    return 0;
}
extern "C" void Free(void*) {}
// Returns 1 for SHFE and 0 for every other exchange, which is why Setup must give each contract
// its ExchangeId.
extern "C" int Apart(const char* exchange) {
    return std::strcmp(exchange, "SHFE") == 0;
}
// Returns 0 and delivers nothing; the records reach the books through Send.
extern "C" int Accepted(int) {
    return 0;
}
extern "C" int AcceptedTrades(const char*, const char*, int) {
    return 0;
}
extern "C" void Investor(char* name, char* id, char*) {
    if (name) std::strcpy(name, "bench");
    if (id) std::strcpy(id, "bench");
}
// The same day as the universe built in Setup; change both together. The caller's buffer must hold
// nine bytes.
extern "C" void TradeDate(char* date) {
    std::strcpy(date, "20261214");
}

struct Account {
    std::vector<std::string> contracts;
    std::vector<CXemoOrderField> orders;
    std::vector<CXemoTradeField> fills;
    std::vector<CXemoPositionField> positions;
};

// The store, a contract table of the first 40 futures contracts and an account trading them all day.
const Account& Setup() {
    // Built once per process and shared by both benchmarks, which the library may enter several
    // times while it settles the iteration count. A filled contract list marks it as built.
    static Account a;
    if (!a.contracts.empty()) return a;
    static std::string user = [] {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char root[] = "/tmp/xemo_trading_XXXXXX";
        if (!mkdtemp(root)) std::abort();
        return std::string(root) + "/";
    }();
    SetMarketUserPath(user);
    sim::Universe u = sim::Universe::Build(20261214);
    if (!InstallTradingStore(u)) std::abort();
    for (const char* product : {"cu", "al", "zn", "rb", "au", "ag", "i", "m", "y", "p"})
        for (int n = 1; n <= 4; ++n) {
            std::string code = ContractOf(u, product, n);
            // A product with fewer than four contracts gives an empty code, which is skipped, so
            // the list may hold fewer than 40.
            if (!code.empty()) a.contracts.push_back(code);
        }
    auto* block = static_cast<CContractInfo*>(MemAlloc(a.contracts.size() * sizeof(CContractInfo)));
    std::memset(static_cast<void*>(block), 0, a.contracts.size() * sizeof(CContractInfo));
    for (size_t i = 0; i < a.contracts.size(); ++i) {
        std::strncpy(block[i].Contract, a.contracts[i].c_str(), 31);
        // The first six products times four contracts make 24. This split holds only while each of
        // them yields all four; a skipped one would shift the border.
        std::strcpy(block[i].ExchangeId, i < 24 ? "SHFE" : "DCE");
        block[i].VolumeMultiple = 10;
        block[i].Security = FindTradeCodeSecurity(a.contracts[i].c_str());
    }
    SetContractTable(block, static_cast<int>(a.contracts.size()));
    const size_t n = a.contracts.size();
    for (int i = 0; i < kOrders; ++i) {
        CXemoOrderField o{};
        // The number is right-aligned to 12 characters, so order 0 gets eleven spaces and "1". The
        // live benchmark must use the same format.
        std::snprintf(o.OrderRef, sizeof(o.OrderRef), "%12d", i + 1);
        std::strncpy(o.Contract, a.contracts[i % n].c_str(), 31);
        // With 40 contracts an order's parity is also its contract's: contract 0 gets orders 0,
        // 40, 80 and so on, all with Direction '0'.
        o.Direction = i % 2 ? '1' : '0';
        o.OffsetFlag = i % 3 ? '0' : '1';
        o.HedgeFlag = '1';
        o.PriceType = '2';
        o.LimitPrice = 3000 + i % 50;
        o.Volume = 2;
        // Volume traded and status must agree with the fills made below: 2 lots and '0' for the
        // first 2500 orders, 0 lots and '3' for the rest.
        o.VolumeTraded = i < kFills / 2 ? 2 : 0;
        o.OrderStatus = o.VolumeTraded ? '0' : '3';
        // One order a second from 09:00:00; order 4999 gets 10:23:19.
        std::snprintf(o.InsertTime, sizeof(o.InsertTime), "%02d:%02d:%02d", 9 + i / 3600 % 6, i / 60 % 60,
                      i % 60);
        a.orders.push_back(o);
    }
    for (int i = 0; i < kFills; ++i) {
        // Fills 0 and 1 go to order 0, fills 4998 and 4999 to order 2499. Each is one lot, which
        // adds up to the order's traded volume of 2.
        const CXemoOrderField& o = a.orders[i / 2];
        CXemoTradeField t{};
        std::memcpy(t.Contract, o.Contract, sizeof(t.Contract));
        std::memcpy(t.OrderRef, o.OrderRef, sizeof(t.OrderRef));
        // Numbers run from 1 to 5000 without repeats, so no fill can pass for a duplicate of
        // another.
        std::snprintf(t.TradeNo, sizeof(t.TradeNo), "%d", i + 1);
        t.Direction = o.Direction;
        t.OffsetFlag = o.OffsetFlag;
        t.HedgeFlag = '1';
        t.TradePrice = o.LimitPrice;
        t.TradeVolume = 1;
        std::memcpy(t.TradeTime, o.InsertTime, sizeof(t.TradeTime));
        a.fills.push_back(t);
    }
    // Two records per contract, one for each side: 80 with 40 contracts.
    for (size_t i = 0; i < n; ++i)
        for (char side : {'2', '3'}) {
            CXemoPositionField p{};
            std::strncpy(p.Contract, a.contracts[i].c_str(), 31);
            p.Direction = side;
            p.HedgeFlag = '1';
            p.Quantity = 40;
            p.Figure1 = p.Figure2 = 3020;
            a.positions.push_back(p);
        }
    TraderApiTable t;
    t.GetTraderDllVersion = Version;
    t.TradeInitialize = Initialize;
    t.TraderDllFree = Free;
    t.ProcessCloseToday = Apart;
    t.QueryTrade = AcceptedTrades;
    t.QueryInvestorPosition = Accepted;
    t.QueryOrder = Accepted;
    t.GetInvestor = Investor;
    t.GetTradeDate = TradeDate;
    SetTraderApiForTest(t);
    InstallTradeReplies();
    return a;
}

// Calls the event handler directly with the record's address. The live benchmark passes locals of
// its loop body, so that address is good only within the iteration. Null data closes a list.
void Send(int type, const void* data) {
    OnTradeEvent(static_cast<plat::WParam>(type), reinterpret_cast<plat::LParam>(data));
}

// The login's three loads, as the library delivers them.
void LoginReplies(const Account& a) {
    TradePanel().page = 3;
    QueryDayOrders();
    for (const CXemoOrderField& o : a.orders)
        Send(TRADE_EVT_ORDERS, &o);
    Send(TRADE_EVT_ORDERS, nullptr);
    for (const CXemoTradeField& t : a.fills)
        Send(TRADE_EVT_TRADES, &t);
    Send(TRADE_EVT_TRADES, nullptr);
    for (const CXemoPositionField& p : a.positions)
        Send(TRADE_EVT_POSITIONS, &p);
    Send(TRADE_EVT_POSITIONS, nullptr);
}

void BM_LoginRepliesOf5000OrdersAndFills(benchmark::State& state) {
    const Account& a = Setup();
    for (auto _ : state) {
        LoginReplies(a);
        benchmark::DoNotOptimize(Positions.GetData());
    }
    TradeFrameBooks& b = GetTradeBooks();
    // The login is replayed in every iteration, so exact counts also show that repeated logins do
    // not pile up records.
    if (b.OrderBook.GetCount() != kOrders || b.TradeBook.GetCount() != kFills)
        state.SkipWithError("the books do not hold the account's day");
    if (Positions.GetCount() < static_cast<int>(a.positions.size())) state.SkipWithError("positions missing");
    state.counters["records"] = kOrders + kFills + static_cast<double>(a.positions.size());
}
BENCHMARK(BM_LoginRepliesOf5000OrdersAndFills)->Unit(benchmark::kMillisecond);

// One live order report and its fill on books of the login's size (the fill's duplicate check, the
// frozen recount of its key and the position update).
void BM_LiveFillOnFullBooks(benchmark::State& state) {
    const Account& a = Setup();
    // Replayed here, outside the timed loop, so the books start with the login's 5000 fills even
    // when this benchmark runs alone.
    LoginReplies(a);
    // Must follow LoginReplies, which sets the page to 3.
    TradePanel().page = 12;
    int next = kFills;
    for (auto _ : state) {
        CXemoOrderField o = a.orders[kOrders - 1];
        // The first pass gives 5000 + 5000 = 10000, beyond the login's references 1 to 5000, and
        // next grows each time, so every order is new.
        std::snprintf(o.OrderRef, sizeof(o.OrderRef), "%12d", kOrders + next);
        o.OffsetFlag = '0';
        o.VolumeTraded = 1;
        o.OrderStatus = '0';
        o.Volume = 1;
        Send(TRADE_EVT_ORDER_REPORT, &o);
        CXemoTradeField t = a.fills[0];
        std::memcpy(t.OrderRef, o.OrderRef, sizeof(t.OrderRef));
        // The first live fill is number 5001. After the loop next equals the expected size of the
        // trade book.
        std::snprintf(t.TradeNo, sizeof(t.TradeNo), "%d", ++next);
        Send(TRADE_EVT_TRADE_REPORT, &t);
    }
    if (GetTradeBooks().TradeBook.GetCount() != next) state.SkipWithError("a fill was not counted once");
}
// Each iteration adds a fill, so the cost depends on how many have run. The fixed count takes the
// book from 5000 to 7000 fills in every run and keeps results comparable.
BENCHMARK(BM_LiveFillOnFullBooks)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace

BENCHMARK_MAIN();
