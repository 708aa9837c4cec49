// CDistributePrice: the price-volume page's model: one bar per traded price of the day with the volume
// of active sells and active buys, the day's total, the largest bar and, for futures, the day's volume
// by trade nature (turnover, both sides opening or closing, one side opening or closing).
#pragma once

#include "chart/ChartRecords.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketFileRecords.h"

#include <cstdint>
#include <vector>

struct VIEW_ATTR_15;

struct PriceBar {
    int32_t price;       // stored units
    uint64_t sellVolume; // side 2 plus half of each undirected trade
    uint64_t buyVolume;  // side 1 plus half of each undirected trade
    uint8_t kind;        // 1 above the reference price, 2 equal, 3 below
};

// Indexes of CDistributePrice::natureVolumes.
enum TradeNature : int {
    NATURE_LONG_TURNOVER = 0,  // 多换
    NATURE_SHORT_TURNOVER = 1, // 空换
    NATURE_BOTH_OPEN = 2,      // 双开
    NATURE_BOTH_CLOSE = 3,     // 双平
    NATURE_LONG_OPEN = 4,      // 多开
    NATURE_SHORT_OPEN = 5,     // 空开
    NATURE_SHORT_CLOSE = 6,    // 空平
    NATURE_LONG_CLOSE = 7,     // 多平
};

class CDistributePrice {
public:
    CDistributePrice() = default;
    ~CDistributePrice() = default;
    CDistributePrice(const CDistributePrice&) = delete;
    CDistributePrice& operator=(const CDistributePrice&) = delete;

    bool SetTicks(const TICK* records, int count, const VIEW_ATTR_15& attr);
    // Rebuilds the bars and counters from the copy; consumes the copy's open interest.
    void Build(const VIEW_ATTR_15& attr);
    uint64_t AddTick(const TICK& tick, int32_t refPrice);
    void ToOpenInterestChange(STKPTR stock);
    void GetMaxBarVolume(uint64_t* out) const;

    uint32_t decimals = 0;
    float priceDivisor = 0;
    std::vector<PriceBar> bars; // highest price first
    uint64_t maxBarVolume = 0;
    uint64_t totalVolume = 0;
    // Share volumes are kept in 64 bits: a day's volume of a busy contract passes 2^32.
    uint64_t natureVolumes[8] = {};
    uint64_t natureParts[4] = {};
    GuardedBuffer<TICK> ticks;
    int32_t tickCount = 0;

private:
    void Classify(const TICK& tick, uint32_t unit);
    STKPTR built_;
};
