// Markets for the chart tests, built by code: a night-session futures market, a stock-index futures market
// with the 09:15-15:15 sessions, a stock market with the reference index and a market one zone hour
// ahead; their calendars, clocks and quotes; and trend and tick records written as the agents hold them.
#pragma once

#include "../marketdata/MarketFixture.h"
#include "TempDir.h"
#include "chart/TrendSupport.h"
#include "marketdata/MarketFiles.h"
#include "marketdata/StockLookup.h"
#include "marketdata/WorkdayMgr.h"
#include "views/ViewRecords.h"

#include <cstring>
#include <string>
#include <vector>

namespace chartt {

enum Markets : int { kNight = 0, kIndexFutures = 1, kStocks = 2, kAhead = 3 };

// Minutes of day; a night market's morning counts from 1440.
inline const std::vector<std::pair<int, int>> kNightSessions = {
    {1260, 1590}, {1980, 2055}, {2070, 2130}, {2250, 2340}};
inline const std::vector<std::pair<int, int>> kIndexSessions = {{555, 690}, {780, 915}};
inline const std::vector<std::pair<int, int>> kStockSessions = {{570, 690}, {780, 900}};

class ChartMarkets {
public:
    ChartMarkets() {
        SetMarketUserPath(dir_.Path() + "/");
        InstallMarkets(
            {MakeMarketInfo(2000, MARKET_TYPE_FUTURES, "SQS", 8, 1260, 2340,
                            {{100, "CU", kNightSessions}, {110, "OP", kNightSessions}}, 64),
             MakeMarketInfo(2300, MARKET_TYPE_FUTURES, "ZJS", 8, 555, 915, {{100, "IF", kIndexSessions}}, 64),
             MakeMarketInfo(
                 MARKET_SH, MARKET_TYPE_STOCK, "SH", 8, 570, 900,
                 {{10, "IDX", kStockSessions}, {100, "A", kStockSessions}, {0, "S", kStockSessions}}, 64),
             MakeMarketInfo(3000, MARKET_TYPE_FOREIGN_FUTURES, "AHD", 9, 570, 900,
                            {{100, "F", kStockSessions}}, 64)},
            true);
        for (int m = 0; m < MarketTable.count; ++m)
            MarketTable.markets[m]->avgSet = 1;
        dir_.Write("FridayEx.ini", "[SQS]\r\nFlag=1\r\nValue=230\r\n");
        dir_.Write("holiday.ini", "[SQS-2024]\r\n10=01,02,03,04,07\r\n[ZJS-2024]\r\n10=01,02,03,04,07\r\n");
        WorkdayMgr().Load(dir_.File("holiday.ini").c_str(), dir_.File("none.ini").c_str(),
                          dir_.File("FridayEx.ini").c_str());
        GetAvgCalcMenu() = AvgCalcMenu();
    }
    ~ChartMarkets() {
        WorkdayMgr().Load(dir_.File("none1").c_str(), dir_.File("none2").c_str(), dir_.File("none3").c_str());
        GetAvgCalcMenu() = AvgCalcMenu();
        ClearMarkets();
        SetMarketUserPath("");
    }
    TMarketData& M(int m) { return *MarketTable.markets[m]; }

    STKPTR Add(int market, const char* code, uint32_t divisor, int decimals, int classIndex = 0,
               uint16_t multiplier = 10) {
        TMarketData& md = M(market);
        const int i = md.count;
        md.stkInfo[i] = MakeStock(code, code, classIndex);
        md.stkInfo[i].divisor = divisor;
        md.stkInfo[i].decimals = static_cast<uint8_t>(decimals);
        md.stkInfo[i].multiplier = multiplier;
        md.stkInfo[i].marketIndex = static_cast<uint8_t>(market);
        md.stkInfo[i].securityIndex = static_cast<uint16_t>(i);
        md.count = static_cast<uint16_t>(i + 1);
        return STKPTR(market, classIndex, i);
    }
    // The clock at a time of the trading day (hours 24-47 after a night's midnight) and the trade date
    // the store derives from it.
    void SetClock(int market, const DATETIME& t) {
        TMarketData& md = M(market);
        md.status = 2;
        md.SetMarketTime(&t);
        md.UpdateTradeDate();
    }
    std::string DataFile(const std::string& shortName, const std::string& rel) const {
        return dir_.Path() + "/data/" + shortName + "/" + rel;
    }
    const TempDir& Dir() const { return dir_; }

private:
    TempDir dir_;
};

inline VIEW_ATTR_15 AttrOf(STKPTR s, uint32_t props = 0) {
    VIEW_ATTR_15 a;
    a.Clear();
    a.viewType = 0x1001;
    a.stock = s;
    a.chartPaneCount = 2;
    a.propertyFlags = props;
    return a;
}

// Cumulative trend points of a day: price[k], volume rising by perMinute[k].
inline std::vector<TRENDPOINT> Trend(const std::vector<int32_t>& prices, double perMinute = 10,
                                     uint32_t oi = 1000, int32_t average = 0) {
    std::vector<TRENDPOINT> out(prices.size());
    double volume = 0, amount = 0;
    for (size_t k = 0; k < prices.size(); ++k) {
        std::memset(static_cast<void*>(&out[k]), 0, sizeof(TRENDPOINT));
        volume += perMinute;
        amount += perMinute * prices[k];
        out[k].price = prices[k];
        out[k].volume = volume;
        out[k].amount = amount;
        out[k].openInterest = oi + static_cast<uint32_t>(k);
        out[k].average = average;
    }
    return out;
}

inline TICK Tick(int32_t price, double volume, uint8_t side, uint32_t oi, int hour = 10, int minute = 0) {
    TICK t{};
    t.time = MakeTickTime(6, 7, hour, minute, 0);
    t.side = side;
    t.price = price;
    t.volume = volume;
    t.openInterest = oi;
    return t;
}

} // namespace chartt
