// Clock and zone check: SNTP conversions, the datagram client, and the check with its questions.
#include "ClockCheck.h"

#include "platform/Ini.h"
#include "platform/SysTime.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <netdb.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// The product needs 64 bits, and adding 500 rounds to nearest: 500 ms gives 2147483648, half of
// 2^32. ms must stay below 1000, since 1000 would wrap to 0.
uint32_t MsToNtpFraction(int ms) {
    return static_cast<uint32_t>((static_cast<uint64_t>(ms) * 4294967296ULL + 500) / 1000);
}

int NtpFractionToMs(uint32_t f) {
    return static_cast<int>(static_cast<double>(f) * 1000.0 / 4294967295.0 + 0.5);
}

std::string FormatOffset(double s) {
    char buf[64];
    // Whole seconds with an explicit sign: 312.4 is shown as +312.
    std::snprintf(buf, sizeof(buf), "%+.0f 秒", s);
    return buf;
}

} // namespace

// Julian day number of a Gregorian date. January and February count to the year before, so a leap
// day ends its year. For 1900-01-01 the parts are 306 + 657436 + 36159 + 1 + 1721119 = 2415021,
// the day that the NTP conversions subtract and add.
long DayNumberOfDate(int y, int m, int d) {
    int yy = m < 3 ? y - 1 : y;
    return ((m < 3) * 1836 + 153 * m - 457) / 5 + (yy / 100 * 146097L) / 4 + (yy % 100) * 1461L / 4 + d +
           1721119;
}

// Inverse of DayNumberOfDate: takes off whole 400-year spans (146097 days), then 4-year spans
// (1461), then 5-month spans (153), in years that start in March.
void DateOfDayNumber(long jd, int* y, int* m, int* d) {
    long j = jd - 1721119;
    long yy = (4 * j - 1) / 146097;
    j = 4 * j - 1 - 146097 * yy;
    long dd = j / 4;
    j = (4 * dd + 3) / 1461;
    dd = 4 * dd + 3 - 1461 * j;
    dd = (dd + 4) / 4;
    long mm = (5 * dd - 3) / 153;
    dd = 5 * dd - 3 - 153 * mm;
    dd = (dd + 5) / 5;
    yy = 100 * yy + j;
    // mm counts from March = 0, so 10 and 11 are January and February of the following calendar
    // year. Day 2415021 arrives here with mm = 10 and year 1899 and leaves as January 1900.
    if (mm < 10) {
        mm += 3;
    } else {
        mm -= 9;
        ++yy;
    }
    *y = static_cast<int>(yy);
    *m = static_cast<int>(mm);
    *d = static_cast<int>(dd);
}

NTPTIME NtpFromSystemTime(const NtpSystemTime& t) {
    // Days since 1900-01-01, the start of NTP time. The dayOfWeek of the input is not used.
    long days = DayNumberOfDate(t.year, t.month, t.day) - 2415021;
    uint64_t secs = ((static_cast<uint64_t>(days) * 24 + t.hour) * 60 + t.minute) * 60 + t.second;
    return {MsToNtpFraction(t.milliseconds), static_cast<uint32_t>(secs)};
}

NtpSystemTime NtpToSystemTime(const NTPTIME& t) {
    NtpSystemTime r{};
    uint32_t s = t.seconds;
    r.second = static_cast<uint16_t>(s % 60);
    r.minute = static_cast<uint16_t>(s / 60 % 60);
    r.hour = static_cast<uint16_t>(s / 3600 % 24);
    long jd = static_cast<long>(s / 86400) + 2415021;
    int y, m, d;
    DateOfDayNumber(jd, &y, &m, &d);
    r.year = static_cast<uint16_t>(y);
    r.month = static_cast<uint16_t>(m);
    r.day = static_cast<uint16_t>(d);
    // 0 is Sunday: for 1900-01-01, 2415022 % 7 = 1, a Monday.
    r.dayOfWeek = static_cast<uint16_t>((jd + 1) % 7);
    r.milliseconds = static_cast<uint16_t>(NtpFractionToMs(t.fraction));
    return r;
}

NTPTIME NtpFromNetwork(const uint8_t* p) {
    uint32_t s = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    uint32_t f = (uint32_t(p[4]) << 24) | (uint32_t(p[5]) << 16) | (uint32_t(p[6]) << 8) | p[7];
    // On the wire the seconds come first, but NTPTIME declares fraction first, so the initializer
    // order is reversed.
    return {f, s};
}

void NtpToNetwork(const NTPTIME& t, uint8_t* p) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(t.seconds >> (24 - 8 * i));
        p[4 + i] = static_cast<uint8_t>(t.fraction >> (24 - 8 * i));
    }
}

double NtpDiffSeconds(const NTPTIME& a, const NTPTIME& b) {
    uint64_t va = a.Value(), vb = b.Value();
    // Subtracts the smaller from the larger, as unsigned values cannot go negative; the sign of a
    // - b is put back at the end.
    uint64_t d = va >= vb ? va - vb : vb - va;
    double s = static_cast<double>(d >> 32) + static_cast<double>(d & 0xFFFFFFFFu) / 4294967295.0;
    return va < vb ? -s : s;
}

NTPTIME NtpAddSeconds(const NTPTIME& t, double x) {
    double ax = std::fabs(x);
    uint64_t whole = static_cast<uint64_t>(ax);
    uint64_t frac = static_cast<uint32_t>((ax - static_cast<double>(whole)) * 4294967295.0);
    // The same 32.32 layout as Value(), so one 64-bit addition or subtraction carries between
    // fraction and seconds. For x = 1.5, whole is 1 and frac is 0x7FFFFFFF.
    uint64_t delta = (whole << 32) | frac;
    uint64_t v = x >= 0 ? t.Value() + delta : t.Value() - delta;
    return {static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)};
}

NTPTIME NtpNow() {
    plat::SystemTime u = plat::GetUtcTime();
    // Positional: NtpSystemTime has dayOfWeek between month and day.
    return NtpFromSystemTime(
        {u.wYear, u.wMonth, u.wDayOfWeek, u.wDay, u.wHour, u.wMinute, u.wSecond, u.wMilliseconds});
}

bool CNtpSocket::Create() {
    // Closing first keeps a second Create from leaking the earlier descriptor.
    Close();
    handle_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return handle_ >= 0;
}

bool CNtpSocket::Connect(const char* host, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // A dotted IPv4 address is used as it stands; only a name goes through the resolver, which can
    // block, and its first address is taken.
    if (::inet_pton(AF_INET, host, &sa.sin_addr) != 1) {
        addrinfo hints{}, *res = nullptr;
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        if (::getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return false;
        sa.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
        ::freeaddrinfo(res);
    }
    // Connecting a datagram socket sends nothing. It fixes the peer, so Send and Receive need no
    // address and datagrams from other senders are not delivered.
    return ::connect(handle_, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
}

bool CNtpSocket::Send(const void* data, int length) {
    return ::send(handle_, data, static_cast<size_t>(length), MSG_NOSIGNAL) == length;
}

bool CNtpSocket::WaitReadable(int ms, bool* ready) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(handle_, &set);
    // Split into seconds and microseconds: 5000 ms becomes 5 and 0. select wants the highest
    // descriptor plus one.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    int r = ::select(handle_ + 1, &set, nullptr, nullptr, &tv);
    *ready = r > 0;
    return r >= 0;
}

int CNtpSocket::Receive(void* buf, int size) {
    return static_cast<int>(::recv(handle_, buf, static_cast<size_t>(size), 0));
}

void CNtpSocket::Close() {
    if (handle_ != -1) ::close(handle_);
    // The reset makes a repeated Close harmless, such as the destructor's after an explicit one.
    handle_ = -1;
}

bool SntpQuery(int timeoutMs, const char* host, SntpResult* result, uint16_t port) {
    CNtpSocket s;
    if (!s.Create() || !s.Connect(host, port)) return false;
    uint8_t req[48] = {};
    // Leap 0, version 3, mode 3 (client) in the first header byte; the other fields stay zero.
    req[0] = 0x1B;
    // Bytes 40-47 are the transmit time. The server returns them as the originate time in bytes
    // 24-31, from where t1 is read below.
    NtpToNetwork(NtpNow(), req + 40);
    if (!s.Send(req, sizeof(req))) return false;
    bool ready = false;
    if (!s.WaitReadable(timeoutMs, &ready) || !ready) {
        // A failed select is reported as a timeout as well.
        errno = ETIMEDOUT;
        return false;
    }
    // Taken before the reply is read and decoded, so that this work does not count as network
    // delay.
    NTPTIME t4 = NtpNow();
    uint8_t reply[68] = {};
    int n = s.Receive(reply, sizeof(reply));
    // 48 bytes is the header without options; the larger buffer leaves room for a longer reply. A
    // receive error, -1, ends here too.
    if (n < 48) return false;
    NTPTIME t3 = NtpFromNetwork(reply + 40);
    if (t3.Value() == 0) return false;
    result->leap = reply[0] >> 6;
    result->stratum = reply[1];
    result->t1 = NtpFromNetwork(reply + 24);
    result->t2 = NtpFromNetwork(reply + 32);
    result->t3 = t3;
    result->t4 = t4;
    // Averaging both directions cancels an equal delay each way. With t1 = 100, t2 = t3 = 111 and
    // t4 = 102 it is (11 + 9) / 2 = 10: the local clock is 10 s behind.
    result->offset = (NtpDiffSeconds(result->t2, result->t1) + NtpDiffSeconds(t3, t4)) / 2;
    return true;
}

void RunClockCheck(const ClockCheckEnv& env) {
    const char* kAskClock = "系统时间误差大于5分钟，檀舟智析可能无法正常运行。是否自动调整？  ";
    if (env.zoneBiasMinutes() == -480) {
        SntpResult r;
        // No answer from the server ends the check without a message.
        if (!env.query(&r)) return;
        double off = std::fabs(r.offset);
        // Acts only on errors from 5 minutes up to, but not including, one hour; anything else
        // ends silently.
        if (off < 300 || off >= 3600) return;
        if (!env.canChangeClock()) {
            env.tell("系统时间误差大于5分钟（" + FormatOffset(r.offset) +
                         "），檀舟智析可能无法正常运行。调整系统时间需要管理员权限，请手动调整。  ",
                     true);
            return;
        }
        if (!env.ask(kAskClock)) return;
        if (env.setClock(r.offset))
            env.tell("调整系统时间成功，请退出并重新运行檀舟智析。  ", false);
        else
            env.tell("调整系统时间失败（误差 " + FormatOffset(r.offset) + "），请手动调整。  ", true);
        return;
    }
    if (!env.canChangeZone()) {
        char buf[32];
        // The bias counts minutes west of UTC, so its sign is turned: -540 prints as UTC+9.
        std::snprintf(buf, sizeof(buf), "UTC%+d", -env.zoneBiasMinutes() / 60);
        env.tell(std::string("时区设置为东8区（北京）时，檀舟智析才能正常运行。当前时区为 ") + buf +
                     "，调整时区需要管理员权限，请手动调整。  ",
                 true);
        return;
    }
    if (!env.ask("时区设置为东8区（北京）时，檀舟智析才能正常运行。是否调整时区？  ")) return;
    if (!env.setChinaZone()) {
        env.tell("调整时区失败，檀舟智析可能无法正常运行。  ", true);
        return;
    }
    // The clock is set only after its own question: a zone change is no consent to a clock change.
    SntpResult r;
    // The order matters: each test guards the next, and setClock runs only after a Yes. The
    // message below appears only when setting the clock failed; a No or a failed query passes
    // straight on to the report on the zone.
    if (env.query(&r) && std::fabs(r.offset) >= 300 && env.canChangeClock() && env.ask(kAskClock) &&
        !env.setClock(r.offset))
        env.tell("调整系统时间失败（误差 " + FormatOffset(r.offset) + "），请手动调整。  ", true);
    env.tell("调整时区成功，请退出并重新运行檀舟智析。  ", false);
}

ClockCheckEnv SystemClockCheckEnv(std::function<bool(const std::string&)> ask,
                                  std::function<void(const std::string&, bool)> tell) {
    ClockCheckEnv env;
    env.zoneBiasMinutes = [] {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        // tm_gmtoff is seconds east of UTC, the opposite sense of the bias: 28800 becomes -480.
        return static_cast<int>(-local.tm_gmtoff / 60);
    };
    // The server is an installation setting, read from the shipped Setting.ini when the query runs
    // (the thread starts before the user's settings are reconciled).
    env.query = [](SntpResult* r) {
        const char* file = "..\\cfg\\Setting.ini";
        std::string host = plat::IniReadString("ClockCheck", "SntpServer", "pool.ntp.org", file);
        int port = plat::IniReadInt("ClockCheck", "SntpPort", 123, file);
        // An empty host counts as a failed query.
        return !host.empty() && SntpQuery(SNTP_TIMEOUT_MS, host.c_str(), r, static_cast<uint16_t>(port));
    };
    env.ask = std::move(ask);
    env.tell = std::move(tell);
    env.canChangeClock = [] { return ::geteuid() == 0; };
    // With this answer RunClockCheck, outside UTC+8, stops after telling the user and does not
    // reach setChinaZone.
    env.canChangeZone = [] { return false; }; // the zone is the system's, set by its administrator
    env.setClock = [](double offset) {
        // Reads the clock afresh, so the time the user took to answer is not lost from the new
        // setting.
        NtpSystemTime t = NtpToSystemTime(NtpAddSeconds(NtpNow(), offset));
        plat::SystemTime u;
        u.wYear = t.year;
        u.wMonth = t.month;
        u.wDay = t.day;
        u.wHour = t.hour;
        u.wMinute = t.minute;
        u.wSecond = t.second;
        u.wMilliseconds = t.milliseconds;
        int64_t ms = plat::UtcToUnix(u);
        // The remainder in milliseconds becomes nanoseconds: 1500 ms is 1 s and 500000000 ns.
        timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
        return ::clock_settime(CLOCK_REALTIME, &ts) == 0;
    };
    env.setChinaZone = [] { return false; };
    return env;
}

void StartClockCheckThread(ClockCheckEnv env) {
    // The thread owns env because nobody joins it and the caller may return first. ask and tell
    // are called on this thread, so they must cope with that.
    std::thread([env = std::move(env)] { RunClockCheck(env); }).detach();
}
