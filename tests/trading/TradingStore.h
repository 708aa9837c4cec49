// The market store filled with the simulated universe of a day, trading codes included, for the tests of
// the trading client (contracts are looked up by their trading codes).
#pragma once

#include "DataSet.h"
#include "SimStore.h"
#include "Universe.h"
#include "marketdata/MarketData.h"
#include "marketdata/StockLookup.h"

#include <cstring>
#include <string>

inline bool InstallTradingStore(const sim::Universe& u) {
    if (!sim::InstallUniverseStore(u)) return false;
    for (int i = 0; i < MarketTable.count; ++i) {
        TMarketData& md = *MarketTable.markets[i];
        if (!md.tradeCodes) continue;
        std::vector<STKTRADECODE> codes = sim::BuildTradeCodes(u.Markets()[i]);
        std::memcpy(md.tradeCodes, codes.data(),
                    std::min<size_t>(codes.size(), md.count) * sizeof(STKTRADECODE));
    }
    return true;
}

inline void RemoveTradingStore() {
    DeleteAllMarkets();
    ClearFuturesMarketList();
    MarketTable.count = 0;
}

// The trading code of the n-th (from 1) listed contract of a product.
inline std::string ContractOf(const sim::Universe& u, const std::string& product, int n = 1) {
    for (const sim::MarketDef& m : u.Markets())
        for (const sim::Instrument& in : m.instruments)
            if (in.kind == sim::InstrumentKind::Future && in.product == product && --n == 0)
                return in.tradeCode;
    return std::string();
}
