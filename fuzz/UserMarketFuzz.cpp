// The user market tree (usrmkt.dat) and the block menu built from it, for files of any content: ids
// named more than once, nodes that are their own parents and parents that lead round in loops are each
// met once, so that one input is read, refreshed into blocks and made a menu well within a second.
//
// An input whose first byte is even is taken as the file itself; otherwise every four bytes make one
// record from a few ids, so that repeats and loops come often: id, parent (or a root), kind, and whether
// a branch opens a submenu (for groups and securities: which class or security it names).
#include "../tests/marketdata/MarketFixture.h"
#include "FuzzSupport.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/BlockMenu.h"
#include "marketdata/UserMarket.h"

#include <chrono>
#include <cstring>
#include <set>
#include <string>

namespace {

struct World {
    std::string file = FuzzFolder() + "/usrmkt.dat";
    World() {
        InstallMarkets({MakeMarketInfo(1000, 0, "SH", 8, 570, 900, {{10, "SHIDX", {}}, {20, "SHSE2", {}}})},
                       true);
        TMarketData& m = *MarketTable.markets[0];
        const char* codes[] = {"000300", "600000", "600036"};
        for (int i = 0; i < 3; ++i) {
            m.stkInfo[i] = MakeStock(codes[i], codes[i], i == 0 ? 0 : 1);
            m.stkInfo[i].marketIndex = 0;
            m.stkInfo[i].securityIndex = static_cast<uint16_t>(i);
        }
        m.count = 3;
    }
};

std::string CompactTree(const uint8_t* data, size_t size) {
    std::string out(kUserMarketHeaderSize, '\0');
    const char* codes[] = {"ALLGRP", "SHSE2", "600000", "000300", "nosuch"};
    for (size_t at = 0; at + 4 <= size; at += 4) {
        USRMKT_RECORD r{};
        r.id = static_cast<int16_t>(data[at] % 12);
        r.parentId = static_cast<int16_t>(static_cast<int>(data[at + 1] % 13) - 1);
        r.nodeKind = static_cast<uint8_t>(data[at + 2] % 4); // 3: a kind that is dropped
        std::snprintf(r.name, sizeof(r.name), "n%d", r.id);
        r.marketCode = 1000;
        if (r.nodeKind == UMNODE_BRANCH)
            r.code[0] = static_cast<char>(data[at + 3] & 1);
        else
            std::snprintf(r.code, sizeof(r.code), "%s", codes[data[at + 3] % 5]);
        out.append(reinterpret_cast<const char*>(&r), sizeof(r));
    }
    return out;
}

// Every menu item below item, counted; each node tagged by at most one of them.
size_t CountItems(const BlockMenuItem& item, std::set<const CUserMarketBaseNode*>& tags) {
    size_t n = 0;
    for (const auto& child : item.items) {
        ++n;
        if (child->tag) FUZZ_CHECK(tags.insert(child->tag).second);
        n += CountItems(*child, tags);
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static World* world = new World();
    const auto start = std::chrono::steady_clock::now();
    const std::string bytes = data[0] % 2 == 0
                                  ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1)
                                  : CompactTree(data + 1, size - 1);
    FuzzWriteFile(world->file, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());

    CUserMarketMgr* mgr = CUserMarketMgr::Instance();
    mgr->Load(world->file);
    std::set<int> ids;
    for (const auto& node : mgr->Nodes())
        FUZZ_CHECK(ids.insert(node->record.id).second);
    TBlockGroup::ClearAll(true);
    mgr->Refresh();
    FUZZ_CHECK(g_BlockCount <= static_cast<int>(mgr->Nodes().size()));
    for (const auto& node : mgr->Nodes())
        FUZZ_CHECK(node->GetStocks(nullptr) >= 0);

    BlockMenuItem root;
    CBlockTreeMgr::Instance()->BuildMenu(root, BlockMenuItem());
    std::set<const CUserMarketBaseNode*> tags;
    // An item per node at most, and a separator at most after each.
    FUZZ_CHECK(CountItems(root, tags) <= 2 * mgr->Nodes().size());

    TBlockGroup::ClearAll(true);
    CUserMarketMgr::Release();
    CBlockTreeMgr::Release();
    // A file of at most 64 KiB is read, refreshed and made a menu well within a second.
    FUZZ_CHECK(std::chrono::steady_clock::now() - start < std::chrono::seconds(1));
    return 0;
}
