// The market records the benchmarks build their markets from.
#pragma once

#include "marketdata/MarketData.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// A futures market of one class (100) trading in the given segments (minutes of the day; a close past 1440
// means the day begins with a night session), eight hours east of Greenwich, with room for 16 securities.
inline MKINFO FuturesMarketInfo(int16_t code, const char* name, int openMinute, int closeMinute,
                                const std::vector<std::pair<int, int>>& segments) {
    MKINFO m{};
    m.marketCode = code;
    m.marketType = MARKET_TYPE_FUTURES;
    std::strncpy(m.name, name, sizeof(m.name) - 1);
    std::memcpy(m.shortName, name, std::strlen(name));
    m.zoneHours = 8;
    m.capacity = 16;
    m.openMinute = static_cast<uint16_t>(openMinute);
    m.closeMinute = static_cast<uint16_t>(closeMinute);
    STKCLASS& k = m.classes[m.classCount++];
    k.classCode = 100;
    for (auto [s, e] : segments) {
        k.segmentStart[k.segmentCount] = static_cast<uint16_t>(s);
        k.segmentEnd[k.segmentCount] = static_cast<uint16_t>(e);
        ++k.segmentCount;
    }
    return m;
}
