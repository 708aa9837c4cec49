// The simulated market staged once per benchmark process into a temporary user folder (removed at
// exit), and the futures contracts a benchmark quotes.
#pragma once

#include "../sim/pushserver/SimStore.h"
#include "foundation/BaseLib.h"
#include "marketdata/MarketData.h"

#include <cstdio>
#include <cstdlib>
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
