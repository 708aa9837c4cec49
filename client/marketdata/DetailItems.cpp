// The detail-panel item list of a security.
#include "DetailItems.h"

#include "foundation/UtilData.h"

// Picks a security's item set from its class code and market type. Loading and saving both go
// through this choice, so they work on the same set. A security without a record or a loaded
// market gets set 0.
int GetDetailItemSet(const STKPTR& security) {
    const STKINFO* info = security.GetInfo();
    if (!info || info->marketIndex >= GetMarketCount() || !MarketTable.markets[info->marketIndex]) return 0;
    const TMarketData& md = *MarketTable.markets[info->marketIndex];
    return GetDetailItemSet(md.ClassCode(info->classIndex), md.info.marketType);
}

void LoadDetailItemsFor(const STKPTR& security, uint8_t* items, bool defaultOnly) {
    LoadDetailItems(GetDetailItemSet(security), items, defaultOnly);
}

void SaveDetailItemsFor(const STKPTR& security, const uint8_t* items) {
    SaveDetailItems(GetDetailItemSet(security), items);
}
