// Test markets built by code: MKINFO records with sessions in minutes, installed in the market table.
#pragma once

#include "marketdata/MarketData.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

struct TestClass {
    int code;
    const char* name;
    std::vector<std::pair<int, int>> segments; // minutes of day
};

inline MKINFO MakeMarketInfo(int code, int type, const char* shortName, int zone, int open, int close,
                             std::initializer_list<TestClass> classes = {}, int capacity = 16) {
    MKINFO m{};
    m.marketCode = static_cast<int16_t>(code);
    m.marketType = static_cast<uint8_t>(type);
    std::strncpy(m.name, shortName, sizeof(m.name) - 1);
    std::memcpy(m.shortName, shortName, std::min(std::strlen(shortName), sizeof(m.shortName)));
    m.zoneHours = static_cast<int16_t>(zone);
    m.capacity = static_cast<uint16_t>(capacity);
    m.openMinute = static_cast<uint16_t>(open);
    m.closeMinute = static_cast<uint16_t>(close);
    std::memcpy(m.ext, "qz", 2);
    for (const TestClass& c : classes) {
        STKCLASS& k = m.classes[m.classCount++];
        k.classCode = static_cast<uint8_t>(c.code);
        std::strncpy(k.name, c.name, sizeof(k.name) - 1);
        for (auto [s, e] : c.segments) {
            k.segmentStart[k.segmentCount] = static_cast<uint16_t>(s);
            k.segmentEnd[k.segmentCount] = static_cast<uint16_t>(e);
            ++k.segmentCount;
        }
    }
    return m;
}

// Puts the records into the market table; with construct, also builds each TMarketData.
inline void InstallMarkets(const std::vector<MKINFO>& infos, bool construct) {
    DeleteAllMarkets();
    ClearFuturesMarketList();
    MarketTable.count = static_cast<uint8_t>(infos.size());
    for (size_t i = 0; i < infos.size(); ++i)
        MarketTable.info[i] = infos[i];
    if (!construct) return;
    for (size_t i = 0; i < infos.size(); ++i)
        MarketTable.markets[i] = std::make_unique<TMarketData>(static_cast<int>(i), &MarketTable.info[i]);
}

inline void ClearMarkets() {
    DeleteAllMarkets();
    ClearFuturesMarketList();
    MarketTable.count = 0;
}

inline DATETIME Dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    DATETIME t{};
    t.Set(y, mo, d, h, mi, s);
    return t;
}

#ifndef XEMO_CFG_DIR
#define XEMO_CFG_DIR "cfg"
#endif
inline std::string RepoCfg(const char* name) {
    return std::string(XEMO_CFG_DIR) + "/" + name;
}
