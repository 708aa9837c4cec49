// Microsecond clock over the monotonic clock, with a wall-clock fallback.
#include "Time2.h"

#include <cstdio>
#include <ctime>

namespace {
double g_frequency = -1.0; // ticks per second of the precise clock; -1 until Time2Init
}

// Call this once before asking for precise times. The resolution itself is not kept: a successful
// call only proves the clock is there, and Time2Now then uses the positive g_frequency as its
// switch.
bool Time2Init() {
    timespec res{};
    if (clock_getres(CLOCK_MONOTONIC, &res) != 0) return false;
    g_frequency = 1e9;
    return true;
}

// A precise request falls back to the wall clock when Time2Init has not succeeded or the read
// fails, so differences are meaningful only between values from the same clock.
uint64_t Time2Now(uint64_t* out, bool precise) {
    uint64_t us;
    timespec ts{};
    if (precise && g_frequency > 0 && clock_gettime(CLOCK_MONOTONIC, &ts) == 0) {
        us = static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
    } else {
        clock_gettime(CLOCK_REALTIME, &ts);
        // The wall clock is cut to whole milliseconds: 123456789 ns adds 123000 us.
        us =
            static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec / 1000000) * 1000u;
    }
    if (out) *out = us;
    return us;
}

// 90061500000 gives "1d 01:01:01.500"; days and fraction are left out when zero, and a rest of 500
// us prints ".000".
std::string FormatMicroseconds(uint64_t microseconds) {
    uint64_t rest = microseconds % 1000000u;
    uint64_t seconds = microseconds / 1000000u;
    uint64_t days = seconds / 86400u;
    unsigned h = static_cast<unsigned>(seconds / 3600u % 24u);
    unsigned m = static_cast<unsigned>(seconds / 60u % 60u);
    unsigned s = static_cast<unsigned>(seconds % 60u);
    char buf[64];
    int n = 0;
    if (days != 0) n = std::snprintf(buf, sizeof(buf), "%llud ", static_cast<unsigned long long>(days));
    n += std::snprintf(buf + n, sizeof(buf) - n, "%02u:%02u:%02u", h, m, s);
    if (rest != 0) std::snprintf(buf + n, sizeof(buf) - n, ".%03u", static_cast<unsigned>(rest / 1000u));
    return buf;
}
