// The microsecond clock of the latency recorder and the duration text of its files.
#pragma once

#include <cstdint>
#include <string>

// Reads the monotonic clock's resolution once; false when the clock is not available.
bool Time2Init();
// Microseconds: from the monotonic clock with precise set (after Time2Init), else since 1970.
uint64_t Time2Now(uint64_t* out, bool precise);
// "1d 01:02:03.500" style text of a duration in microseconds.
std::string FormatMicroseconds(uint64_t microseconds);
