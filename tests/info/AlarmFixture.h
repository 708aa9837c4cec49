// A futures market (class 100: open interest counts) with a spot class (class 10: the amount counts)
// in a program folder of the test's own, and a recording sound player.
#pragma once

#include "../marketdata/MarketFixture.h"

#include "info/Alarm.h"
#include "marketdata/StockLookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Records what the sound thread plays; a play can be held until the test lets it go.
struct SoundLog {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> plays;
    bool hold = false;
    bool playing = false;

    std::vector<std::string> Wait(size_t n, int timeoutMs = 20000) {
        std::unique_lock<std::mutex> g(m);
        cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return plays.size() >= n; });
        return plays;
    }
    void Release() {
        std::lock_guard<std::mutex> g(m);
        hold = false;
        cv.notify_all();
    }
    // Waits until the player has left the sound it was held in, so that holding again
    // cannot catch the same sound a second time.
    bool WaitIdle(int timeoutMs = 20000) {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return !playing; });
    }
};

class RecordingPlayer final : public AlarmSoundPlayer {
public:
    explicit RecordingPlayer(SoundLog* log) : log_(log) {}
    void PlayFile(const char* path) override { Record(path); }
    void Beep(int, int) override { Record("BEP"); }

private:
    void Record(const std::string& what) {
        std::unique_lock<std::mutex> g(log_->m);
        log_->plays.push_back(what);
        log_->playing = true;
        log_->cv.notify_all();
        log_->cv.wait(g, [&] { return !log_->hold; });
        log_->playing = false;
        log_->cv.notify_all();
    }
    SoundLog* log_;
};

class AlarmFixture : public ::testing::Test {
protected:
    void SetUp() override {
        InstallMarkets({MakeMarketInfo(2000, MARKET_TYPE_FUTURES, "SQS", 8, 540, 900,
                                       {{100, "FUT", {}}, {10, "SPOT", {}}}, 16)},
                       true);
        TMarketData& md = *MarketTable.markets[0];
        const struct {
            const char* code;
            int cls;
            uint32_t divisor;
            uint16_t unit;
        } list[] = {{"CU2509", 0, 1, 1}, {"AU2512", 0, 100, 1}, {"SPOT1", 1, 1, 100}};
        for (int i = 0; i < 3; ++i) {
            STKINFO s = MakeStock(list[i].code, list[i].code, list[i].cls);
            s.divisor = list[i].divisor;
            s.volumeUnit = list[i].unit;
            s.decimals = list[i].divisor == 100 ? 2 : 0;
            s.marketIndex = 0;
            s.securityIndex = static_cast<uint16_t>(i);
            md.stkInfo[i] = s;
            md.quotes[i] = STKQUOTE{};
        }
        md.count = 3;
    }
    void TearDown() override { ClearMarkets(); }

    static STKPTR Stock(const char* code) { return STKPTR(FindStkInfo(code, 0)); }
    // A manager whose thread plays at once into the log (no start delay, short pauses).
    std::unique_ptr<TAlarm> Make(SoundLog* log = nullptr) {
        return std::make_unique<TAlarm>(log ? std::make_unique<RecordingPlayer>(log) : nullptr,
                                        AlarmSoundTiming{0, 5, 0});
    }

    StageDir stage_;
};
