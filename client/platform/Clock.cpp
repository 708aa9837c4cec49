// Monotonic millisecond clock with a replaceable source.
#include "Clock.h"

#include <atomic>
#include <chrono>

namespace plat {
namespace {

// Time queries go through one atomic pointer, with the steady clock used while it is null.
// Replacing the source or moving a manual clock stores the new value first and calls
// detail::ClockChanged last, so timers are re-evaluated against the new time.
std::atomic<ClockSource*> g_source{nullptr};

uint64_t SystemNowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

uint64_t TickCount64() {
    ClockSource* src = g_source.load(std::memory_order_acquire);
    return src ? src->NowMs() : SystemNowMs();
}

// Keeps the low 32 bits, so 4294967296 ms reads as 0 again.
uint32_t TickCount() { return static_cast<uint32_t>(TickCount64()); }

void SetClockSource(ClockSource* source) {
    g_source.store(source, std::memory_order_release);
    detail::ClockChanged();
}

bool UsingSystemClock() { return g_source.load(std::memory_order_acquire) == nullptr; }

uint64_t ManualClock::NowMs() { return now_; }

void ManualClock::Advance(uint64_t ms) {
    now_ += ms;
    detail::ClockChanged();
}

void ManualClock::Set(uint64_t ms) {
    now_ = ms;
    detail::ClockChanged();
}

} // namespace plat
