// The quote latency log: receive times of the latency security's quotes beside the server's time,
// appended to the day's CSV file or kept in memory until saved.
#pragma once

#include "network/PushRecords.h"

#include <cstdint>
#include <string>
#include <vector>

// Local wall-clock time of receipt and the day's file name; replaceable for tests.
struct LatencyClock {
    int year, month, day, hour, minute, second, millisecond;
};
using LatencyClockFn = LatencyClock (*)();
void SetLatencyClock(LatencyClockFn fn); // nullptr: the system's local time
LatencyClock LatencyNow();

// ".\Lt<yyyymmdd>.csv" of the local day.
std::string LatencyFileName(const LatencyClock& now);
// One CSV line of a sample.
std::string FormatLatencyLine(const DataLogUnit& u);
uint32_t LatencyReceiveTime(const LatencyClock& now);

// Records of 1, 3, 5 or 10 levels: one line appended to the day's file at once.
void AppendLatencyLine(uint32_t askPrice, uint32_t askVolume, uint32_t bidPrice, uint32_t bidVolume);
// Records with settlement: one unit kept in the in-memory log.
void AddLatencySample(uint32_t askPrice, uint32_t askVolume, uint32_t bidPrice, uint32_t bidVolume);

void ClearLatencyLog();
// Rewrites the day's file with the in-memory log; false when the file cannot be written.
bool SaveLatencyLog();
const std::vector<DataLogUnit>& LatencyLog();

// Forgets the remembered answers to "is /latency on the command line" (tests that change it).
void ForgetLatencySwitch();
