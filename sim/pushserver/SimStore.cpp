// Market store filled from the simulated universe.
#include "SimStore.h"

#include "DataSet.h"
#include "marketdata/MarketData.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace sim {

// Replaces whatever the market table held. A market whose TMarketData reports an error ends the
// build with false, and the markets already built stay in the table.
bool InstallUniverseStore(const Universe& u) {
    DeleteAllMarkets();
    ClearFuturesMarketList();
    std::unique_ptr<MKINFO_FILE> table = BuildMarketTable(u);
    MarketTable.count = static_cast<uint8_t>(table->count);
    for (int i = 0; i < MarketTable.count; ++i) {
        MKINFO info = table->markets[i];
        // The table carries clock times as hhmm and the store works in minutes, so open, close and
        // segment times are converted in this copy.
        info.openMinute = static_cast<uint16_t>(MinutesOfHhmm(info.openMinute));
        info.closeMinute = static_cast<uint16_t>(MinutesOfHhmm(info.closeMinute));
        for (int c = 0; c < info.classCount; ++c)
            for (int s = 0; s < info.classes[c].segmentCount; ++s) {
                info.classes[c].segmentStart[s] =
                    static_cast<uint16_t>(MinutesOfHhmm(info.classes[c].segmentStart[s]));
                info.classes[c].segmentEnd[s] =
                    static_cast<uint16_t>(MinutesOfHhmm(info.classes[c].segmentEnd[s]));
            }
        // Stored before the TMarketData is made, because that object is given a pointer to this
        // table entry and not to the local copy.
        MarketTable.info[i] = info;
        MarketTable.markets[i] = std::make_unique<TMarketData>(i, &MarketTable.info[i]);
        TMarketData& md = *MarketTable.markets[i];
        if (md.error) return false;
        std::vector<STKINFO> names = BuildNameTable(u.Markets()[i], i);
        // More names than the market has room for are cut off, so the copy stays inside stkInfo.
        size_t n = std::min<size_t>(names.size(), md.capacity);
        if (n) std::memcpy(md.stkInfo, names.data(), n * sizeof(STKINFO));
        md.count = static_cast<uint16_t>(n);
    }
    return true;
}

} // namespace sim
