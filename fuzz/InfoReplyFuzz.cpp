// The info link's replies on any byte stream, as the asynchronous link reads them: through the frame
// reader, the check that a reply answers a request in flight, the reply order and every reply handler,
// writing into a market folder of the run's own.
// Nothing is written outside the program's folders, and the market's records stay intact.
#include "../tests/marketdata/MarketFixture.h"
#include "FuzzSupport.h"
#include "foundation/BaseLib.h"
#include "network/InfoDispatch.h"
#include "network/NetConfig.h"
#include "network/RequestQueue.h"
#include "network/TNormalClnt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

class FuzzClient : public TNormalClnt {
public:
    // Delivers the bytes as reads of up to piece bytes would; false when the link would be closed.
    bool Feed(const uint8_t* p, size_t n, size_t piece) {
        async_ = 1; // the replies of the asynchronous link
        while (n > 0) {
            size_t k = std::min({n, piece, static_cast<size_t>(frames_.Free())});
            if (k == 0) return false;
            std::memcpy(frames_.buffer + frames_.count, p, k);
            frames_.count += static_cast<int32_t>(k);
            p += k;
            n -= k;
            if (!AnalyzeInfoHead()) return false;
        }
        return true;
    }
};

struct World {
    std::string root = FuzzFolder() + "/info";
    World() {
        for (const char* sub : {"/bin", "/cfg", "/user", "/tmp"})
            std::filesystem::create_directories(root + sub);
        std::filesystem::current_path(root + "/bin");
        SetMarketUserPath(root + "/user/");
        SetNetTempFolder(root + "/tmp/");
        SetNetMainFrame(0);
    }
    // The market as every input finds it: a reply may replace its name table.
    static void InstallMarket() {
        InstallMarkets({MakeMarketInfo(2000, 1, "SQS", 8, 540, 900, {{100, "A", {{540, 900}}}})}, true);
        TMarketData& md = *MarketTable.markets[0];
        md.count = 2;
        md.stkInfo[0] = MakeStock("cu2409", "copper");
        md.stkInfo[1] = MakeStock("al2409", "aluminium");
        for (uint16_t i = 0; i < 2; ++i) {
            md.stkInfo[i].securityIndex = i;
            md.stkInfo[i].marketIndex = 0;
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 200000) return 0;
    static World* world = new World();
    FuzzEmptyFolder(world->root + "/user");
    FuzzEmptyFolder(world->root + "/tmp");
    ResetQueue();
    World::InstallMarket();
    // One request of every queued kind is in flight, oldest first in this order: a reply of a kind
    // answered already (or of none asked for) takes the path of the unrequested replies.
    for (uint8_t kind : {REQ_NAME_TABLE, REQ_HISTORY_BARS, REQ_TREND, REQ_DETAIL, REQ_WEIGHT, REQ_TICKS,
                         REQ_WEB_MSG, REQ_DATA, REQ_CHANGE_PASSWORD, REQ_HISTORY_TREND, REQ_TRADE_CODES,
                         REQ_BONDS_INFO, REQ_BOND_VALUE}) {
        INFOREQ r{};
        r.kind = kind;
        std::snprintf(r.code, sizeof(r.code), "%s", "cu2409");
        EnqueueRequest(r);
    }
    const TMarketData& md = *MarketTable.markets[0];
    {
        FuzzClient client;
        client.Feed(data + 1, size - 1, 1 + data[0] * 61u);
    }
    // Every file lies under the program's folders; the temporary folder is left empty.
    for (const auto& e : std::filesystem::recursive_directory_iterator(world->root)) {
        std::string rel = std::filesystem::relative(e.path(), world->root).string();
        FUZZ_CHECK(rel.rfind("bin", 0) == 0 || rel.rfind("cfg", 0) == 0 || rel.rfind("user", 0) == 0 ||
                   rel.rfind("tmp", 0) == 0);
        FUZZ_CHECK(rel.rfind("tmp/", 0) != 0);
    }
    FUZZ_CHECK(MarketTable.count == 1 && md.count <= md.capacity);
    for (int i = 0; i < md.count; ++i)
        FUZZ_CHECK(md.stkInfo[i].marketIndex == 0 && md.stkInfo[i].code[sizeof(md.stkInfo[i].code) - 1] == 0);
    FUZZ_CHECK(MemCheck(md.stkInfo) && (!md.quotes || MemCheck(md.quotes)));
    return 0;
}
