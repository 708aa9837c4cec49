// The simulated market staged once per benchmark process into a temporary user folder (removed at
// exit), and the futures contracts a benchmark quotes.
#pragma once

#include "../sim/pushserver/PushServer.h"
#include "../sim/pushserver/SimStore.h"
#include "foundation/BaseLib.h"
#include "marketdata/MarketData.h"
#include "network/PushRecords.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <stdlib.h>

struct SimTarget {
    int16_t market;
    std::string code;
};

inline char* SimStageRoot() {
    static char root[64];
    return root;
}

// Every market running; the first count futures contracts in table order.
inline const std::vector<SimTarget>& StageSimulatedFutures(const char* tag, size_t count) {
    static std::vector<SimTarget> targets;
    char* root = SimStageRoot();
    if (root[0]) return targets;
    std::snprintf(root, 64, "/tmp/xemo_%s_XXXXXX", tag);
    if (!mkdtemp(root)) std::abort();
    SetMarketUserPath(std::string(root) + "/");
    if (!sim::InstallUniverseStore(sim::Universe::Build(20261214))) std::abort();
    std::atexit([] {
        DeleteAllMarkets();
        DeleteDirectory(SimStageRoot());
    });
    for (int m = 0; m < MarketTable.count && targets.size() < count; ++m) {
        TMarketData& md = *MarketTable.markets[m];
        md.status = 2;
        if (md.info.marketType != MARKET_TYPE_FUTURES) continue;
        for (int i = 0; i < md.count && targets.size() < count; ++i)
            targets.push_back({md.marketCode, md.stkInfo[i].code});
    }
    return targets;
}

// The record streams of frames frames of perFrame quotes with levels (1 or 5) book levels each, the
// targets in turn, moving prices, volumes and the book; *records counts the quotes.
inline std::vector<std::vector<uint8_t>> QuoteStreams(const std::vector<SimTarget>& targets, int frames,
                                                      int perFrame, int levels, int* records) {
    std::vector<std::vector<uint8_t>> out;
    *records = 0;
    size_t k = 0;
    for (int f = 0; f < frames; ++f) {
        std::vector<uint8_t> stream;
        for (int r = 0; r < perFrame; ++r, ++k) {
            const SimTarget& t = targets[k % targets.size()];
            uint32_t step = static_cast<uint32_t>(k / targets.size());
            PUSHQUOTE q{};
            q.market = static_cast<uint16_t>(t.market);
            q.time = 93000 + step % 60;
            q.last = 10000 + step % 7;
            q.high = 10010;
            q.low = 9990;
            q.volume = 100.0 + step * 3;
            q.openInterest = 5000 + step % 11;
            q.amount = q.volume * q.last;
            q.lastVolume = static_cast<float>(step % 5);
            std::strncpy(q.code, t.code.c_str(), 20);
            uint8_t body[sizeof(PUSHQUOTE) + 80] = {};
            std::memcpy(body, &q, sizeof(q));
            for (int i = 0; i < levels; ++i) {
                BOOKLEVEL b{q.last - 1 - i, 10 + (step + i) % 9}, a{q.last + 1 + i, 10 + (step + 2 * i) % 9};
                std::memcpy(body + sizeof(q) + 8 * i, &b, 8);
                std::memcpy(body + sizeof(q) + 8 * levels + 8 * i, &a, 8);
            }
            sim::AppendRecord(stream, levels == 5 ? PUSHREC_QUOTE5 : PUSHREC_QUOTE1, body,
                              static_cast<int>(sizeof(q)) + 16 * levels);
            ++*records;
        }
        out.push_back(std::move(stream));
    }
    return out;
}
