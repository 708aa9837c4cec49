// One test market with one class, its securities, clock and calendar in a folder of its own, for
// the tests of the market data files and the data agents.
#pragma once

#include "MarketFixture.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketFiles.h"
#include "marketdata/WorkdayMgr.h"

#include <string>
#include <utility>
#include <vector>

class SeriesMarket {
public:
    // segments: minutes of day; a night market's morning counts from 1440.
    SeriesMarket(int type, int open, int close, std::vector<std::pair<int, int>> segments,
                 int classCode = 100) {
        SetMarketUserPath(dir_.Path() + "/");
        InstallMarkets(
            {MakeMarketInfo(1100, type, "TST", 8, open, close, {{classCode, "C1", std::move(segments)}}, 64)},
            true);
        M().avgSet = 1;
    }
    ~SeriesMarket() {
        ReleaseAllAgents();
        WorkdayMgr().Load(File("none1").c_str(), File("none2").c_str(), File("none3").c_str());
        ClearMarkets();
        SetMarketUserPath("");
    }
    TMarketData& M() { return *MarketTable.markets[0]; }
    STKPTR AddStock(const char* code, uint32_t divisor = 1, uint16_t multiplier = 1) {
        TMarketData& m = M();
        int i = m.count;
        m.stkInfo[i] = MakeStock(code, code);
        m.stkInfo[i].divisor = divisor;
        m.stkInfo[i].multiplier = multiplier;
        m.stkInfo[i].marketIndex = 0;
        m.stkInfo[i].securityIndex = static_cast<uint16_t>(i);
        m.count = static_cast<uint16_t>(i + 1);
        return STKPTR(0, 0, i);
    }
    // Friday night sessions belong to Monday's trading day, up to 02:30.
    void UseFridayEx() {
        dir_.Write("FridayEx.ini", "[TST]\r\nFlag=1\r\nValue=230\r\n");
        WorkdayMgr().Load(File("none1").c_str(), File("none2").c_str(), File("FridayEx.ini").c_str());
    }
    void SetClock(const DATETIME& t, uint8_t status = 2) {
        M().status = status;
        M().SetMarketTime(&t);
        DATETIME d = t;
        d.ClearTime();
        M().tradeDate = d;
    }
    // Native path of a file under the market's data folder ("min1/X.m12").
    std::string DataFile(const std::string& rel) const { return dir_.Path() + "/data/TST/" + rel; }
    std::string File(const std::string& name) const { return dir_.File(name); }
    void WriteRaw(const std::string& rel, const std::string& bytes) const {
        std::string path = DataFile(rel);
        MakePath(path.substr(0, path.find_last_of('/')).c_str());
        plat::WriteFileAtomic(path, bytes, false);
    }

private:
    TempDir dir_;
};

inline BAR MakeBar(PACKTIME t, int open, int high, int low, int close, double volume = 1, uint32_t oi = 0) {
    BAR b{};
    b.time = t;
    b.open = open;
    b.high = high;
    b.low = low;
    b.close = close;
    b.volume = volume;
    b.amount = static_cast<float>(volume * close);
    b.openInterest = oi;
    b.settle = close;
    return b;
}
