// Test markets and push records built by code: a futures market with classes of each kind the
// change flags care about, and builders of quote, trade and other record bodies.
#pragma once

#include "../../sim/pushserver/PushServer.h"
#include "TempDir.h"
#include "marketdata/MarketData.h"
#include "network/PushRecords.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Market 0 (code 7000): class 0 futures (100), class 1 index (10, also price-tick), class 2
// price-tick options (130). Market 1 (code 1000) with one security of the latency code.
class PushStore {
public:
    static constexpr int16_t kFutures = 7000;
    static constexpr int16_t kStocks = 1000;

    // The market table and futures list are globals, so anything an earlier test left is cleared
    // before the table is filled, and two stores can't be alive at once. The markets must exist
    // before Add runs, because it writes straight into them. Each TMarketData also gets a pointer
    // to its own info entry, so that entry is filled first.
    PushStore() {
        SetMarketUserPath(dir_.Path() + "/");
        DeleteAllMarkets();
        ClearFuturesMarketList();
        MarketTable.count = 2;
        MarketTable.info[0] = Info(kFutures, "TF", {100, 10, 130});
        MarketTable.info[1] = Info(kStocks, "SH", {0});
        for (int i = 0; i < 2; ++i)
            MarketTable.markets[i] = std::make_unique<TMarketData>(i, &MarketTable.info[i]);
        Add(0, "CU2601", 0);
        Add(0, "IDX01", 1);
        Add(0, "OPT01", 2);
        Add(0, "GOTZ", 0);
        Add(1, "GOTZ", 0);
        for (int i = 0; i < 2; ++i)
            MarketTable.markets[i]->status = 2;
    }
    // The body runs before dir_ is destroyed, so the markets are deleted while their user
    // directory still exists.
    ~PushStore() {
        DeleteAllMarkets();
        ClearFuturesMarketList();
        MarketTable.count = 0;
    }
    STKQUOTE& Quote(int market, int index) { return MarketTable.markets[market]->quotes[index]; }
    STKPREVQUOTE& Prev(int market, int index) { return MarketTable.markets[market]->prevQuotes[index]; }
    const std::string& Path() const { return dir_.Path(); }

private:
    // Builds a market whose classes each have one segment, 540 to 900, the same minutes as the
    // market's open and close. Both markets get MARKET_TYPE_FUTURES, the one with code 1000 too.
    static MKINFO Info(int16_t code, const char* shortName, std::vector<int> classes) {
        MKINFO m{};
        m.marketCode = code;
        m.marketType = MARKET_TYPE_FUTURES;
        // The struct starts zeroed and the last byte is left alone, so the name stays terminated.
        std::strncpy(m.name, shortName, sizeof(m.name) - 1);
        std::memcpy(m.shortName, shortName, std::strlen(shortName));
        m.zoneHours = 8;
        m.capacity = 16;
        m.openMinute = 540;
        m.closeMinute = 900;
        std::memcpy(m.ext, "qz", 2);
        for (int c : classes) {
            STKCLASS& k = m.classes[m.classCount++];
            k.classCode = static_cast<uint8_t>(c);
            k.segmentCount = 1;
            k.segmentStart[0] = 540;
            k.segmentEnd[0] = 900;
        }
        return m;
    }
    // Appends at the market's current count, so the order of the calls fixes the indexes: GOTZ is
    // index 3 in market 0 and index 0 in market 1. Nothing here checks the count against the
    // capacity of 16.
    static void Add(int market, const char* code, int cls) {
        TMarketData& md = *MarketTable.markets[market];
        STKINFO& s = md.stkInfo[md.count];
        s.classIndex = static_cast<uint8_t>(cls);
        std::strncpy(s.code, code, sizeof(s.code) - 1);
        s.divisor = 100;
        s.marketIndex = static_cast<uint8_t>(market);
        // Taken before the count goes up, so it equals the slot just filled.
        s.securityIndex = md.count;
        ++md.count;
    }
    TempDir dir_;
};

struct QuoteSpec {
    uint8_t type = PUSHREC_QUOTE5;
    int16_t market = PushStore::kFutures;
    const char* code = "CU2601";
    uint32_t time = 93000;
    uint32_t high = 0, low = 0, last = 0, settle = 0;
    double volume = 0;
    float lastVolume = 0;
    uint32_t openInterest = 0;
    double amount = 0;
    uint32_t average = 0;
    std::vector<BOOKLEVEL> bid, ask; // missing levels are zero
};

// Fills the larger settle layout first and copies from it into the plain one when the type has no
// settle price. The book levels then follow the fixed part directly.
inline std::vector<uint8_t> QuoteBody(const QuoteSpec& q) {
    const int levels = PushQuoteLevels(q.type);
    const bool settle = q.type == PUSHREC_QUOTE1S || q.type == PUSHREC_QUOTE5S;
    PUSHQUOTES s{};
    s.market = static_cast<uint16_t>(q.market);
    s.time = q.time;
    s.high = q.high;
    s.low = q.low;
    s.last = q.last;
    s.settle = q.settle;
    s.volume = q.volume;
    s.openInterest = q.openInterest;
    s.amount = q.amount;
    s.lastVolume = q.lastVolume;
    s.average = q.average;
    std::strncpy(s.code, q.code, 20);
    std::vector<uint8_t> out;
    if (settle) {
        out.resize(sizeof(s));
        std::memcpy(out.data(), &s, sizeof(s));
    } else {
        // Positional initialisation: the values must stay in the member order of PUSHQUOTE. The
        // empty braces hold the place of the code, which is copied in afterwards.
        PUSHQUOTE a{s.market,       s.time,   s.high,       s.low, s.last, s.volume,
                    s.openInterest, s.amount, s.lastVolume, {},    s.average};
        std::memcpy(a.code, s.code, sizeof(a.code));
        out.resize(sizeof(a));
        std::memcpy(out.data(), &a, sizeof(a));
    }
    // All bid levels go out before the first ask level. With 5 levels and one bid given, the bid
    // side is that level and four zero ones, 40 bytes, and the ask side another 40.
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < levels; ++i) {
            const std::vector<BOOKLEVEL>& v = side == 0 ? q.bid : q.ask;
            BOOKLEVEL l = i < static_cast<int>(v.size()) ? v[i] : BOOKLEVEL{0, 0};
            const auto* p = reinterpret_cast<const uint8_t*>(&l);
            out.insert(out.end(), p, p + 8);
        }
    return out;
}

// Copies the record as it lies in memory, padding included, so T must be trivially copyable.
template <class T> std::vector<uint8_t> Bytes(const T& record) {
    std::vector<uint8_t> out(sizeof(T));
    std::memcpy(out.data(), &record, sizeof(T));
    return out;
}

// A record stream of (type, body) pairs.
inline std::vector<uint8_t> Stream(const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& records) {
    std::vector<uint8_t> out;
    for (const auto& [type, body] : records)
        sim::AppendRecord(out, type, body.data(), static_cast<int>(body.size()));
    return out;
}
