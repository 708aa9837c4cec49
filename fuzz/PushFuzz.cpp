// The push link's frame reader and record handlers on any byte stream, in two reads: the quote records
// of the store may change, nothing else of the store does, and the guarded blocks stay intact.
#include "../tests/network/PushFixture.h"
#include "FuzzSupport.h"
#include "foundation/BaseLib.h"
#include "network/NetConfig.h"
#include "network/TRealDataClnt.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct PushWorld {
    PushStore store;
    TRealDataClnt client;
    MKINFO info[2];
    std::vector<std::vector<STKINFO>> names;
    PushWorld() {
        SetNetMainFrame(0);
        std::memcpy(info, MarketTable.info, sizeof(info));
        for (int m = 0; m < 2; ++m) {
            const TMarketData& md = *MarketTable.markets[m];
            names.emplace_back(md.stkInfo, md.stkInfo + md.capacity);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    static PushWorld* world = new PushWorld();
    TRealDataClnt& client = world->client;
    size_t cut = size ? data[0] % (size + 1) : 0;
    int used = client.Feed(data, static_cast<int>(cut));
    FUZZ_CHECK(used >= -1 && used <= static_cast<int>(cut));
    used = client.Feed(data, static_cast<int>(size));
    FUZZ_CHECK(used >= -1 && used <= static_cast<int>(size));
    FUZZ_CHECK(std::memcmp(world->info, MarketTable.info, sizeof(world->info)) == 0);
    for (int m = 0; m < 2; ++m) {
        const TMarketData& md = *MarketTable.markets[m];
        FUZZ_CHECK(std::memcmp(world->names[m].data(), md.stkInfo, md.capacity * sizeof(STKINFO)) == 0);
        for (const void* block : {static_cast<const void*>(md.stkInfo), static_cast<const void*>(md.quotes),
                                  static_cast<const void*>(md.prevQuotes)})
            FUZZ_CHECK(!block || MemCheck(block));
    }
    return 0;
}
