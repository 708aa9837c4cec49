// SendPeerQuote per quote while a peer is linked: the 188-byte snapshot built in place and sent to the
// peer's loopback port, allocations counted (none expected); beside it the bare datagram send of the same
// bytes, the floor the snapshot cannot go below.
#include "../tests/trading/TradingStore.h"
#include "AllocationCounter.h"
#include "platform/Clock.h"
#include "platform/Socket.h"
#include "trading/connection/PeerLink.h"
#include "trading/connection/TradeBooks.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kLoopback = 0x0100007F;

// A linked peer: its socket drains what the link sends so the loopback buffer never fills.
struct LinkedPeer {
    PeerLink link;
    plat::SocketHandle peer = plat::kInvalidSocket;
    STKPTR security;
    LinkedPeer() {
        char root[] = "/tmp/xemo_peer_XXXXXX";
        if (!mkdtemp(root)) std::abort();
        SetMarketUserPath(std::string(root) + "/");
        sim::Universe u = sim::Universe::Build(20261214);
        if (!InstallTradingStore(u)) std::abort();
        security = FindTradeCodeSecurity(ContractOf(u, "rb", 1).c_str());
        if (!security.IsValid() || !link.Start(0)) std::abort();
        peer = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_DGRAM, plat::SOCK_PROTO_UDP);
        plat::SockBind(peer, kLoopback, 0);
        const uint16_t port = plat::SockLocalPort(peer);
        uint32_t id = 1;
        char log[8] = {'L', 'O', 'G', '|'};
        std::memcpy(log + 4, &id, 4);
        link.HandleDatagram(log, 8, kLoopback, port, plat::TickCount());
    }
    void Drain() {
        char b[512];
        uint32_t a;
        uint16_t p;
        plat::SockSetNonBlocking(peer, true);
        while (plat::SockRecvFrom(peer, b, sizeof(b), &a, &p) > 0) {
        }
        // The peer stays alive.
        link.HandleDatagram("ASR|", 4, kLoopback, plat::SockLocalPort(peer), plat::TickCount());
    }
};

LinkedPeer& Peer() {
    static LinkedPeer p;
    return p;
}

void BM_SendPeerQuote(benchmark::State& state) {
    LinkedPeer& p = Peer();
    STKQUOTE q{};
    q.prevClose = 3500;
    q.volume = 1000;
    q.amount = 3.5e7;
    long sent = 0;
    const long before = g_allocations;
    for (auto _ : state) {
        q.last = 3500 + (state.iterations() & 15);
        sent += p.link.SendQuote(p.security, q);
        if ((state.iterations() & 255) == 0) {
            state.PauseTiming();
            const long mark = g_allocations;
            p.Drain();
            g_allocations = mark;
            state.ResumeTiming();
        }
    }
    const long allocations = g_allocations - before;
    if (sent != static_cast<long>(state.iterations())) state.SkipWithError("a quote was not sent");
    if (allocations != 0) state.SkipWithError("SendPeerQuote allocated");
    state.counters["allocs_per_quote"] = benchmark::Counter(double(allocations) / double(state.iterations()));
}
BENCHMARK(BM_SendPeerQuote);

// The floor: the same datagram sent as it stands.
void BM_BareDatagramSend(benchmark::State& state) {
    LinkedPeer& p = Peer();
    PeerQuoteDatagram d{};
    STKQUOTE q{};
    PeerLink::BuildQuote("rb2501", q, &d);
    plat::SocketHandle s = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_DGRAM, plat::SOCK_PROTO_UDP);
    const uint16_t port = plat::SockLocalPort(p.peer);
    for (auto _ : state) {
        d.Last = static_cast<int32_t>(state.iterations());
        benchmark::DoNotOptimize(plat::SockSendTo(s, &d, sizeof(d), kLoopback, port));
        if ((state.iterations() & 255) == 0) {
            state.PauseTiming();
            p.Drain();
            state.ResumeTiming();
        }
    }
    plat::SockClose(s);
}
BENCHMARK(BM_BareDatagramSend);

} // namespace

BENCHMARK_MAIN();
