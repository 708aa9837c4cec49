// The monotonic millisecond clock of the program, with a replaceable source for tests.
#pragma once

#include <atomic>
#include <cstdint>

namespace plat {

class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual uint64_t NowMs() = 0;
};

// Milliseconds since an arbitrary start; wraps like the 32-bit tick counter the program's intervals
// are written against (compare with TimeElapsed-style unsigned differences).
uint32_t TickCount();
uint64_t TickCount64();
// Milliseconds from the tick then to the tick now. A stamp may be taken after now was sampled (by another
// thread, or by a message loop run in between): such a stamp is no time at all, never a difference
// wrapped round to some 49 days.
inline uint32_t TicksSince(uint32_t now, uint32_t then) {
    const int32_t since = static_cast<int32_t>(now - then);
    return since > 0 ? static_cast<uint32_t>(since) : 0;
}

// Replaces the clock source (nullptr restores the system's monotonic clock). Timers are re-checked
// against the new source. The caller keeps ownership and keeps the source alive while it is set.
void SetClockSource(ClockSource* source);

// A clock that moves only when told to; Advance also lets due timers fire.
class ManualClock : public ClockSource {
public:
    explicit ManualClock(uint64_t startMs = 1000) : now_(startMs) {}
    uint64_t NowMs() override;
    void Advance(uint64_t ms);
    void Set(uint64_t ms);

private:
    std::atomic<uint64_t> now_;
};

bool UsingSystemClock();

namespace detail {
// Called by clock sources when their time jumps, so that timers are re-evaluated.
void ClockChanged();
} // namespace detail

} // namespace plat
