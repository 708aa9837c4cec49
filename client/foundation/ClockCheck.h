// The start-up check of the time zone (UTC+8) and of the system clock against an SNTP server.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct NTPTIME {
    uint32_t fraction; // 1/2^32 s
    uint32_t seconds;  // since 1900-01-01 00:00 UTC
    uint64_t Value() const { return (static_cast<uint64_t>(seconds) << 32) | fraction; }
};

struct NtpSystemTime {
    uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};

struct SntpResult {
    int leap = 0;
    int stratum = 0;
    NTPTIME t1{}, t2{}, t3{}, t4{};
    double offset = 0; // seconds; positive when the local clock is behind
};

inline constexpr int SNTP_TIMEOUT_MS = 5000;

long DayNumberOfDate(int y, int m, int d);
void DateOfDayNumber(long jd, int* y, int* m, int* d);
NTPTIME NtpFromSystemTime(const NtpSystemTime& t);
NtpSystemTime NtpToSystemTime(const NTPTIME& t);
NTPTIME NtpFromNetwork(const uint8_t* p);
void NtpToNetwork(const NTPTIME& t, uint8_t* p);
double NtpDiffSeconds(const NTPTIME& a, const NTPTIME& b);
NTPTIME NtpAddSeconds(const NTPTIME& t, double seconds);
NTPTIME NtpNow();

// A blocking IPv4 datagram socket connected to one peer.
class CNtpSocket {
public:
    CNtpSocket() = default;
    ~CNtpSocket() { Close(); }
    bool Create();
    bool Connect(const char* host, uint16_t port);
    bool Send(const void* data, int length);
    // ok false on a select error; ready true when readable in time.
    bool WaitReadable(int ms, bool* ready);
    int Receive(void* buf, int size);
    void Close();

private:
    int handle_ = -1;
};

// false on any failure (no socket, no name, no reply in time, short reply, zero transmit time).
bool SntpQuery(int timeoutMs, const char* host, SntpResult* result, uint16_t port = 123);

// What the check needs of the system and of the user; replaceable for tests.
struct ClockCheckEnv {
    std::function<int()> zoneBiasMinutes;        // -480 for UTC+8
    std::function<bool(SntpResult*)> query;      // SNTP against the configured server
    std::function<bool(const std::string&)> ask; // Yes/No question (UTF-8); true on Yes
    std::function<void(const std::string&, bool warning)> tell;
    std::function<bool()> canChangeClock; // the program holds the privilege
    std::function<bool()> canChangeZone;
    std::function<bool(double offset)> setClock; // true only when the clock really changed
    std::function<bool()> setChinaZone;          // true only when the zone really changed
};

// The check itself (runs on the clock-check thread). Changes nothing without a Yes, and reports a
// change as done only when it was.
void RunClockCheck(const ClockCheckEnv& env);
// The Linux environment: local zone, SNTP server from ..\cfg\Setting.ini [ClockCheck] SntpServer/SntpPort,
// clock_settime for the clock, no zone change (a system-wide setting), boxes through the given asker.
ClockCheckEnv SystemClockCheckEnv(std::function<bool(const std::string&)> ask,
                                  std::function<void(const std::string&, bool)> tell);
// Starts RunClockCheck on a detached thread.
void StartClockCheckThread(ClockCheckEnv env);
