// The quote latency log and its CSV lines.
#include "LatencyLog.h"

#include "platform/Paths.h"

#include <cstdio>
#include <ctime>
#include <sys/time.h>

namespace {

LatencyClockFn g_clock = nullptr;

// Built on first use, so a caller running during static initialization still finds a constructed
// vector.
std::vector<DataLogUnit>& Log() {
    static std::vector<DataLogUnit> log;
    return log;
}

LatencyClock SystemClock() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    time_t t = tv.tv_sec;
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm counts years from 1900 and months from 0; microseconds are cut, not rounded, so 999999
    // gives 999 and never 1000.
    return {tm.tm_year + 1900,
            tm.tm_mon + 1,
            tm.tm_mday,
            tm.tm_hour,
            tm.tm_min,
            tm.tm_sec,
            static_cast<int>(tv.tv_usec / 1000)};
}

} // namespace

void SetLatencyClock(LatencyClockFn fn) {
    g_clock = fn;
}

LatencyClock LatencyNow() {
    return g_clock ? g_clock() : SystemClock();
}

std::string LatencyFileName(const LatencyClock& now) {
    char name[40];
    std::snprintf(name, sizeof(name), ".\\Lt%04u%02u%02u.csv", static_cast<unsigned>(now.year),
                  static_cast<unsigned>(now.month), static_cast<unsigned>(now.day));
    return name;
}

// Packs the time as decimal digits HHMMSSmmm: 09:30:05.123 becomes 93005123. The day's largest
// value, 235959999, fits 32 bits.
uint32_t LatencyReceiveTime(const LatencyClock& now) {
    return static_cast<uint32_t>(now.hour) * 10000000u + static_cast<uint32_t>(now.minute) * 100000u +
           static_cast<uint32_t>(now.second) * 1000u + static_cast<uint32_t>(now.millisecond);
}

std::string FormatLatencyLine(const DataLogUnit& u) {
    // quoteTime is split by the same digit layout, its milliseconds cut off first: 93005123 gives
    // q = 93005, printed as 09, 30, 05, with 123 taken from quoteTime itself.
    uint32_t r = u.receiveTime, q = u.quoteTime / 1000;
    char line[128];
    std::snprintf(line, sizeof(line), "%02u, %02u, %02u, %03u, %04u, %04d, %02u, %02u, %02u, %03u\r\n",
                  r / 10000000u, r / 100000u % 100u, r / 1000u % 100u, r % 1000u, u.bidPrice,
                  static_cast<int>(u.bidVolume), q / 10000u, q / 100u % 100u, q % 100u, u.quoteTime % 1000u);
    return line;
}

void AppendLatencyLine(uint32_t askPrice, uint32_t askVolume, uint32_t bidPrice, uint32_t bidVolume) {
    // One clock reading serves both the receive time and the file name, so a sample at midnight
    // cannot land in another day's file.
    LatencyClock now = LatencyNow();
    DataLogUnit u(askPrice, askVolume, bidPrice, bidVolume, LatencyReceiveTime(now));
    // Binary append keeps the line's own \r\n untranslated.
    std::FILE* f = std::fopen(plat::ResolvePath(LatencyFileName(now)).c_str(), "ab");
    if (!f) return;
    std::string line = FormatLatencyLine(u);
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}

void AddLatencySample(uint32_t askPrice, uint32_t askVolume, uint32_t bidPrice, uint32_t bidVolume) {
    Log().emplace_back(askPrice, askVolume, bidPrice, bidVolume, LatencyReceiveTime(LatencyNow()));
}

void ClearLatencyLog() {
    Log().clear();
}

bool SaveLatencyLog() {
    std::string text;
    for (const DataLogUnit& u : Log())
        text += FormatLatencyLine(u);
    // The name comes from the day of saving, not of the samples. The log stays filled, so a later
    // save writes these lines again.
    return plat::WriteFileAtomic(plat::ResolvePath(LatencyFileName(LatencyNow())), text);
}

// This is the live vector: a later AddLatencySample may reallocate it and invalidate iterators
// held by the caller.
const std::vector<DataLogUnit>& LatencyLog() {
    return Log();
}
