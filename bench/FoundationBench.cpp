// Throughput of the message queue (posts and deliveries) and of EArray::Add.
#include "foundation/EArray.h"
#include "platform/Messages.h"
#include "platform/Window.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>

// Posting and draining both happen on this thread and both fall inside the timed loop, so the rate
// covers the full trip of a message.
static void BM_PostAndDeliver(benchmark::State& state) {
    const int batch = static_cast<int>(state.range(0));
    int64_t delivered = 0;
    plat::WndHandle wnd =
        plat::CreateReceiver([&](plat::WndHandle, uint32_t, plat::WParam, plat::LParam) -> plat::LResult {
            ++delivered;
            return 0;
        });
    for (auto _ : state) {
        // The count carries on across iterations, so the goal is relative: with a batch of 1000,
        // the third iteration waits for 3000.
        int64_t target = delivered + batch;
        for (int i = 0; i < batch; ++i)
            plat::PostMessage(wnd, plat::WM_USER + 1, static_cast<plat::WParam>(i), 0);
        while (delivered < target)
            plat::ProcessPendingMessages();
    }
    state.SetItemsProcessed(state.iterations() * batch);
    // The handler refers to the local counter, so the window goes before that counter leaves
    // scope.
    plat::DestroyWindow(wnd);
}
BENCHMARK(BM_PostAndDeliver)->Arg(1000)->Arg(10000);

static void BM_PostFromWorkerThread(benchmark::State& state) {
    const int batch = 10000;
    std::atomic<int64_t> delivered{0};
    plat::WndHandle wnd =
        plat::CreateReceiver([&](plat::WndHandle, uint32_t, plat::WParam, plat::LParam) -> plat::LResult {
            ++delivered;
            return 0;
        });
    for (auto _ : state) {
        int64_t target = delivered + batch;
        // The thread is started and joined inside the timed loop, so its cost is part of the
        // result. This thread drains while the producer may still be posting.
        std::thread producer([&] {
            for (int i = 0; i < batch; ++i)
                plat::PostMessage(wnd, plat::WM_USER + 2, 0, 0);
        });
        while (delivered < target)
            plat::ProcessPendingMessages();
        // A std::thread destroyed while still joinable ends the program, so each iteration joins
        // its own.
        producer.join();
    }
    state.SetItemsProcessed(state.iterations() * batch);
    plat::DestroyWindow(wnd);
}
BENCHMARK(BM_PostFromWorkerThread);

static void BM_SendMessageSameThread(benchmark::State& state) {
    plat::WndHandle wnd =
        plat::CreateReceiver([](plat::WndHandle, uint32_t, plat::WParam w, plat::LParam) -> plat::LResult {
            return static_cast<plat::LResult>(w);
        });
    plat::WParam i = 0;
    // The handler hands back its WParam, so every send yields a new value (1, 2, 3 and so on),
    // which DoNotOptimize keeps from being discarded.
    for (auto _ : state)
        benchmark::DoNotOptimize(plat::SendMessage(wnd, plat::WM_USER, ++i, 0));
    state.SetItemsProcessed(state.iterations());
    plat::DestroyWindow(wnd);
}
BENCHMARK(BM_SendMessageSameThread);

struct Record64 {
    char bytes[64];
};

static void BM_EArrayAddInt(benchmark::State& state) {
    for (auto _ : state) {
        // A new array per iteration makes construction, filling and destruction all count.
        EArray<int> arr(128);
        for (int i = 0; i < state.range(0); ++i)
            arr.Add(i);
        benchmark::DoNotOptimize(arr.GetData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EArrayAddInt)->Arg(1 << 10)->Arg(1 << 20);

static void BM_EArrayAddRecord(benchmark::State& state) {
    Record64 rec{};
    for (auto _ : state) {
        EArray<Record64> arr(64);
        for (int i = 0; i < state.range(0); ++i)
            arr.Add(rec);
        benchmark::DoNotOptimize(arr.GetData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EArrayAddRecord)->Arg(15000);

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform already set in the environment. This must come before
    // QApplication, which picks its platform plugin when constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
