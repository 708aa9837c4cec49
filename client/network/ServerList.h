// The quote server list of .\Server.ini: reading, speeds, the row texts, the order of automatic server
// changes, and the "|"-separated reply lines of the account server.
#pragma once

#include "LoginRecords.h"

#include <deque>
#include <string>

// Reads [RIGHT] entries 0..31 of the file until the first empty address or company; returns the count.
// Speeds are not read (ReadSpeeds).
int ReadServerList(const std::string& serverIni, ServerEntry* entries);
// True when the IPv4 address (network order) is that of a server of the list (host names are resolved).
bool IsListedServerAddress(const std::string& serverIni, uint32_t addr);
void ReadSpeeds(const std::string& serverIni, ServerEntry* entries, int count);
// Speed%d for every entry whose speed is not negative.
void WriteSpeeds(const std::string& serverIni, const ServerEntry* entries, int count);
// Empties [RIGHT] and writes the list (the settings dialog's OK).
void WriteServerList(const std::string& serverIni, const ServerEntry* entries, int count);

// Row text patterns of one list: failed, slow, average, fast (each with a %%s and a %%%d field).
struct SpeedPatterns {
    const char* failed;
    const char* slow;
    const char* average;
    const char* fast;
};
extern const SpeedPatterns kSettingsPatterns;  // login window and settings dialog
extern const SpeedPatterns kSpeedTestPatterns; // speed-test dialog (patterns in UTF-8)
// The row of a server: GBK company in, GBK row out (widths count bytes, as the list's columns do).
std::string FormatSpeedResult(const std::string& company, int speed, int width, const SpeedPatterns& p);
// "正在测试" row of a server under test (GBK; pattern in UTF-8).
std::string FormatTesting(const std::string& company, int width, const char* pattern);

// The servers still to try after failures, cheapest first.
class TryOrder {
public:
    // Clears every attempt counter and queues the listed entries other than start by speed (below 2001),
    // ties by index.
    void Build(ServerEntry* entries, int count, int start);
    // Next index, or -1 when none is left.
    int Next();
    bool Empty() const { return queue_.empty(); }
    int Start() const { return start_; }

private:
    std::deque<int> queue_;
    int start_ = 0;
};

// Copies the next field of source into buf (at most size - 1 characters, trimmed) and returns where the
// following field starts (past the "|", or at the end).
const char* NextPipeField(const char* source, char* buf, int size);

// yyyymmdd of today's local date.
int TodayYmd();
// Days from an earlier yyyymmdd date to a later one; 0 when from is not earlier.
int DaysBetweenYmd(int from, int to);
