// Speed probe: timed 'z' echo requests; one thread per server reports by WM_SPEEDTEST_RESULT.
#include "SpeedTest.h"

#include "NetConfig.h"
#include "platform/Ini.h"
#include "platform/SysTime.h"
#include "platform/Window.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// 100-ns units since 1601 of a SYSTEMTIME-shaped UTC time.
int64_t FileTimeOf(const uint8_t* systemTime) {
    uint16_t f[8];
    std::memcpy(f, systemTime, 16);
    plat::SystemTime t;
    t.wYear = f[0];
    t.wMonth = f[1];
    t.wDay = f[3];
    t.wHour = f[4];
    t.wMinute = f[5];
    t.wSecond = f[6];
    t.wMilliseconds = f[7];
    return (plat::UtcToUnix(t) + 11644473600000LL) * 10000;
}

int64_t FileTimeNow() {
    return (plat::UnixTimeMs() + 11644473600000LL) * 10000;
}

} // namespace

int TNormalClnt::ProbeSpeed(const char* address, uint16_t port) {
    if (!Create()) {
        SetError("网络初始化失败。");
        Close();
        return -1;
    }
    const std::string ini = NetServerIni();
    int interval = plat::IniReadInt("SpeedTest", "TestInterval", 1000, ini);
    if (OpenLink(address, port, nullptr) != LINK_OK) {
        SetError("服务器连接失败。");
        Close();
        return -1;
    }
    int count = plat::IniReadInt("SpeedTest", "SpeedTestCount", 5, ini);
    if (count <= 0) return -1; // nothing measured is no speed
    int32_t sum = 0;
    for (int k = 0; k < count; ++k) {
        INFOREQ r{};
        r.kind = REQ_SPEED_TEST;
        if (SendRequest(r) < 0) return -1;
        if (!ReadHeader() || ReadBody() < 0) return -1;
        if (CurrentHead().type != 'z' || CurrentBodyLength() < 32) return -1;
        int64_t diff = FileTimeNow() - FileTimeOf(CurrentBody());
        sum += static_cast<int32_t>(diff);
        if (k + 1 == count) break;
        for (int i = 0; i < interval / 50; ++i) {
            if (!IsOpen()) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!IsOpen()) return -1;
    }
    // A server nearer than a millisecond still answered: 0 would read as "never measured".
    int average = sum / count / 10000;
    return average < 1 ? 1 : average;
}

NetSpeedTestThread::NetSpeedTestThread(plat::WndHandle report, int row, const ServerEntry& entry)
    : report_(report), row_(row), entry_(entry), client_(std::make_unique<TNormalClnt>()) {}

NetSpeedTestThread::~NetSpeedTestThread() {
    if (HasThread()) NetSpeedTestThread::Stop();
}

void NetSpeedTestThread::Run() {
    int result = client_->ProbeSpeed(entry_.address, entry_.port);
    if (!IsRunning()) result = -1;
    plat::PostMessage(report_, WM_SPEEDTEST_RESULT, static_cast<plat::WParam>(result), row_);
}

void NetSpeedTestThread::Stop() {
    running = 0;
    // The probe's blocking calls fail at once; the socket is closed once the thread has ended.
    if (client_) client_->Cut();
    Wait();
    client_.reset();
}
