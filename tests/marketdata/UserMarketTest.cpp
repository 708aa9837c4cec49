// The user market tree from usrmkt.dat, the blocks it makes and the block menu built from it.
#include "marketdata/UserMarket.h"
#include "MarketFixture.h"
#include "foundation/DamagedFiles.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/BlockMenu.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

USRMKT_RECORD Node(int id, int parent, const char* utf8Name, int kind, int market = 0, const char* code = "",
                   bool submenu = false) {
    USRMKT_RECORD r{};
    r.id = static_cast<int16_t>(id);
    r.parentId = static_cast<int16_t>(parent);
    std::string name = G(utf8Name);
    std::memcpy(r.name, name.data(), std::min(name.size(), sizeof(r.name) - 1));
    r.nodeKind = static_cast<uint8_t>(kind);
    r.marketCode = static_cast<int16_t>(market);
    if (kind == UMNODE_BRANCH)
        r.code[0] = submenu ? 1 : 0;
    else
        std::strncpy(r.code, code, sizeof(r.code) - 1);
    return r;
}

std::string TreeFile(const std::vector<USRMKT_RECORD>& nodes) {
    return std::string(40, 'H') + RecordBytes(nodes);
}

class UserMarketTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallMarkets({MakeMarketInfo(1000, 0, "SH", 8, 570, 900, {{10, "SHIDX", {}}, {20, "SHSE2", {}}}),
                        MakeMarketInfo(2300, 1, "ZJS", 8, 570, 915, {{100, "IDXFUT", {}}})},
                       true);
        Fill(0, {{"000001", 0}, {"000300", 0}, {"600000", 1}, {"600036", 1}, {"600519", 1}});
        Fill(1, {{"040103", 0}, {"040203", 0}});
        TBlockGroup::ClearAll(true);
    }
    void TearDown() override {
        TBlockGroup::ClearAll(true);
        CUserMarketMgr::Release();
        CBlockTreeMgr::Release();
        ClearMarkets();
    }
    void Fill(int market, std::vector<std::pair<const char*, int>> secs) {
        TMarketData& m = *MarketTable.markets[market];
        for (size_t i = 0; i < secs.size(); ++i) {
            m.stkInfo[i] = MakeStock(secs[i].first, secs[i].first, secs[i].second);
            m.stkInfo[i].marketIndex = static_cast<uint8_t>(market);
            m.stkInfo[i].securityIndex = static_cast<uint16_t>(i);
        }
        m.count = static_cast<uint16_t>(secs.size());
    }
    bool Load(const std::string& bytes) {
        dir_.Write("usrmkt.dat", bytes);
        return CUserMarketMgr::Instance()->Load(dir_.File("usrmkt.dat"));
    }
    static std::string Name(int blockId) {
        const BLOCKINFO* b = TBlockGroup::FindBlock(blockId);
        return b ? std::string(b->name, strnlen(b->name, sizeof(b->name))) : "<none>";
    }
    static int Count(int blockId) {
        const BLOCKINFO* b = TBlockGroup::FindBlock(blockId);
        return b ? b->Count() : -1;
    }
    static CUserMarketBaseNode* N(int id) { return CUserMarketMgr::Instance()->FindNode(id); }
    TempDir dir_;
};

// A tree of the kinds the operator's file holds.
std::vector<USRMKT_RECORD> SampleTree() {
    return {
        Node(1, -1, "证券", UMNODE_BRANCH, 0, "", true),
        Node(2, 1, "上海", UMNODE_GROUP, 1000, "allgrp"),
        Node(3, 1, "上海A股", UMNODE_GROUP, 1000, "SHSE2"),
        Node(4, 1, "没有的类", UMNODE_GROUP, 1000, "NOCLASS"),
        Node(10, -1, "自选长名字超过十六字", UMNODE_BRANCH, 0, "", true),
        Node(11, 10, "所有品种", UMNODE_BRANCH),
        Node(12, 11, "浦发", UMNODE_STOCK, 1000, "600000"),
        Node(13, 11, "已退市", UMNODE_STOCK, 1000, "999999"),
        Node(14, 11, "五债", UMNODE_STOCK, 2300, "040203"),
        Node(15, 10, "股指", UMNODE_GROUP, 2300, "IDXFUT"),
        Node(20, -1, "平铺", UMNODE_BRANCH),
        Node(21, 20, "A", UMNODE_STOCK, 1000, "600036"),
        Node(22, 20, "B", UMNODE_STOCK, 1000, "600519"),
        Node(30, -1, "坏类型", 7),
    };
}

TEST_F(UserMarketTest, TreeMakesMarketClassAndListBlocks) {
    ASSERT_TRUE(Load(TreeFile(SampleTree())));
    CUserMarketMgr* mgr = CUserMarketMgr::Instance();
    EXPECT_EQ(mgr->Nodes().size(), 13u); // the record of kind 7 is dropped
    EXPECT_EQ(mgr->GetRootNodes().size(), 3u);
    EXPECT_EQ(N(10)->ChildCount(), 2);
    EXPECT_EQ(N(10)->ChildId(1), 15);
    EXPECT_EQ(N(20)->HasChildren(), 0);
    mgr->Refresh();

    // "allgrp" in lower case is the whole market, captioned after its parent.
    EXPECT_EQ(Name(N(2)->blockId), G("证券"));
    EXPECT_EQ(Count(N(2)->blockId), 5);
    EXPECT_EQ(Name(N(3)->blockId), G("上海A股"));
    EXPECT_EQ(Count(N(3)->blockId), 3);
    EXPECT_EQ(N(4)->blockId, -1);
    // "所有品种" takes its parent's name, cut to its last 12 bytes; the missing security adds nothing.
    std::string parent = G("自选长名字超过十六字");
    EXPECT_EQ(Name(N(11)->blockId), parent.substr(parent.size() - 12));
    EXPECT_EQ(Count(N(11)->blockId), 2);
    EXPECT_EQ(TBlockGroup::FindBlock(N(11)->blockId)->kind, BLOCK_LIST);
    EXPECT_EQ(Name(N(20)->blockId), G("平铺"));
    EXPECT_EQ(Count(N(20)->blockId), 2);
    EXPECT_EQ(N(1)->blockId, -1); // a submenu branch has no block of its own
    auto* stock = static_cast<CUserMarketStockNode*>(N(13));
    EXPECT_FALSE(stock->HasStock());
    EXPECT_EQ(static_cast<CUserMarketStockNode*>(N(12))->GetStkPtr().index, 2);
}

TEST_F(UserMarketTest, BlockNamesOfSixteenBytesOrMoreKeepTheirLastTwelve) {
    EXPECT_EQ(UserMarketBlockName("0123456789ABCDE"), "0123456789ABCDE");
    EXPECT_EQ(UserMarketBlockName("0123456789ABCDEFGHIJ"), "89ABCDEFGHIJ");
}

TEST_F(UserMarketTest, ShortAndTruncatedFiles) {
    EXPECT_TRUE(Load(std::string(40, '\0')));
    EXPECT_TRUE(CUserMarketMgr::Instance()->Nodes().empty());
    EXPECT_FALSE(Load(std::string(39, '\0')));
    EXPECT_TRUE(CUserMarketMgr::Instance()->Nodes().empty());
    // Cut inside the fourth record: the three whole records are kept and the cut is reported.
    std::string bytes = TreeFile(SampleTree()).substr(0, 40 + 3 * 93 + 50);
    EXPECT_TRUE(Load(bytes));
    EXPECT_EQ(CUserMarketMgr::Instance()->Nodes().size(), 3u);
    EXPECT_FALSE(CUserMarketMgr::Instance()->LastError().empty());
    CUserMarketMgr::Instance()->Refresh();
    EXPECT_EQ(Count(N(2)->blockId), 5);
    EXPECT_TRUE(CUserMarketMgr::Instance()->Load(dir_.File("absent.dat"))); // a missing file is no tree
    EXPECT_TRUE(CUserMarketMgr::Instance()->Nodes().empty());
}

TEST_F(UserMarketTest, ParentsThatFormALoopDoNotHangOrCrash) {
    ASSERT_TRUE(
        Load(TreeFile({Node(1, 2, "A", UMNODE_BRANCH), Node(2, 1, "B", UMNODE_BRANCH),
                       Node(3, 2, "C", UMNODE_STOCK, 1000, "600000"), Node(4, 4, "self", UMNODE_BRANCH),
                       Node(5, -1, "root", UMNODE_BRANCH), Node(6, 5, "in", UMNODE_BRANCH)})));
    EXPECT_EQ(N(4)->ChildCount(), 0);
    EXPECT_GE(N(1)->GetStocks(nullptr), 0);
    CUserMarketMgr::Instance()->Refresh();
    BlockMenuItem root;
    CBlockTreeMgr::Instance()->BuildMenu(root, BlockMenuItem());
    EXPECT_EQ(root.items.size(), 1u);
    EXPECT_NE(
        CUserMarketMgr::Instance()->LastError().find("the parents of node 1, 2, 3, 4 lead round in a loop"),
        std::string::npos)
        << CUserMarketMgr::Instance()->LastError();
}

// Ids named twice that lead back up the tree: each node is met once, the tree is read as far as it is
// sound, and the repeats are told. (Followed, the two repeats under B would double the walk at every
// level down to the depth limit.)
TEST_F(UserMarketTest, RepeatedIdsAreToldAndEachNodeIsMetOnce) {
    ASSERT_TRUE(Load(TreeFile(
        {Node(1, -1, "root", UMNODE_BRANCH, 0, "", true), Node(2, 1, "A", UMNODE_BRANCH, 0, "", true),
         Node(3, 2, "B", UMNODE_BRANCH, 0, "", true), Node(2, 3, "A again", UMNODE_BRANCH, 0, "", true),
         Node(2, 3, "A a third time", UMNODE_BRANCH, 0, "", true),
         Node(4, 3, "x", UMNODE_STOCK, 1000, "600000")})));
    EXPECT_EQ(CUserMarketMgr::Instance()->Nodes().size(), 4u);
    EXPECT_NE(CUserMarketMgr::Instance()->LastError().find("names node 2, 2 more than once"),
              std::string::npos)
        << CUserMarketMgr::Instance()->LastError();
    CUserMarketMgr::Instance()->Refresh();
    BlockMenuItem root;
    CBlockTreeMgr::Instance()->BuildMenu(root, BlockMenuItem());
    ASSERT_EQ(root.items.size(), 1u);
    ASSERT_EQ(root.items[0]->items.size(), 1u);
    const BlockMenuItem& a = *root.items[0]->items[0];
    EXPECT_EQ(a.caption, "A");
    ASSERT_EQ(a.items.size(), 1u);
    EXPECT_EQ(a.items[0]->caption, "B");
    ASSERT_EQ(a.items[0]->items.size(), 1u);
    EXPECT_EQ(a.items[0]->items[0]->caption, "x");
}

TEST_F(UserMarketTest, MenuFollowsTheTree) {
    std::vector<USRMKT_RECORD> nodes = SampleTree();
    nodes.push_back(Node(40, -1, "三子", UMNODE_BRANCH, 0, "", true));
    nodes.push_back(Node(41, 40, "甲", UMNODE_BRANCH));
    nodes.push_back(Node(42, 41, "x", UMNODE_STOCK, 1000, "600000"));
    nodes.push_back(Node(43, 40, "乙", UMNODE_BRANCH));
    nodes.push_back(Node(44, 40, "丙", UMNODE_BRANCH));
    ASSERT_TRUE(Load(TreeFile(nodes)));
    CUserMarketMgr::Instance()->Refresh();
    CUserMarketBaseNode* clicked = nullptr;
    BlockMenuItem tmpl;
    tmpl.onClick = [&](BlockMenuItem& item) { clicked = item.tag; };
    BlockMenuItem root;
    CBlockTreeMgr::Instance()->BuildMenu(root, tmpl);

    ASSERT_EQ(root.items.size(), 4u);
    // "证券": the whole-market group shows as "所有品种" followed by a separator.
    const BlockMenuItem& sec = *root.items[0];
    ASSERT_EQ(sec.items.size(), 4u);
    EXPECT_EQ(sec.items[0]->caption, G("所有品种"));
    EXPECT_EQ(sec.items[1]->caption, "-");
    EXPECT_EQ(sec.items[2]->caption, G("上海A股"));
    EXPECT_EQ(N(2)->menuItem, sec.items[0].get());
    // A root branch without the submenu flag is one plain item.
    EXPECT_EQ(root.items[2]->caption, G("平铺"));
    EXPECT_TRUE(root.items[2]->items.empty());
    // Three leaf branches: a separator after the first only.
    const BlockMenuItem& three = *root.items[3];
    ASSERT_EQ(three.items.size(), 4u);
    EXPECT_EQ(three.items[0]->caption, G("甲"));
    EXPECT_EQ(three.items[1]->caption, "-");
    EXPECT_EQ(three.items[2]->caption, G("乙"));
    EXPECT_EQ(three.items[3]->caption, G("丙"));
    three.items[2]->Click();
    EXPECT_EQ(clicked, N(43));
    // Security items carry their node but are not remembered by it.
    const BlockMenuItem& mine = *root.items[1];
    EXPECT_EQ(mine.items[0]->caption, G("所有品种"));
    EXPECT_EQ(N(12)->menuItem, nullptr);
}

// The tree's own damage (a node named twice, parents that lead round or to the node itself) comes with the
// server's file, downloaded again at every login: each damaged file is told once, with its copy beside it,
// and a later start that finds the same file again says nothing. A sound tree whose security is no longer
// listed is no damage of the file.
TEST_F(UserMarketTest, TheTreesOwnDamageIsToldOncePerDamagedFile) {
    namespace fs = std::filesystem;
    fs::create_directories(dir_.File("bin"));
    fs::create_directories(dir_.File("cfg"));
    const fs::path was = fs::current_path();
    fs::current_path(dir_.File("bin"));
    const std::string file = fs::canonical(dir_.File("cfg")).string() + "/usrmkt.dat";
    const std::vector<USRMKT_RECORD> loop = {Node(1, -1, "root", UMNODE_BRANCH, 0, "", true),
                                             Node(200, 201, "a", UMNODE_BRANCH),
                                             Node(201, 200, "b", UMNODE_BRANCH)};
    const std::vector<USRMKT_RECORD> repeat = {Node(1, -1, "root", UMNODE_BRANCH, 0, "", true),
                                               Node(1, -1, "root again", UMNODE_BRANCH),
                                               Node(7, 7, "self", UMNODE_BRANCH)};
    const std::vector<USRMKT_RECORD> ended = {Node(1, -1, "root", UMNODE_BRANCH),
                                              Node(2, 1, "ended", UMNODE_STOCK, 2300, "IF2001")};
    struct Case {
        const char* start;
        std::vector<USRMKT_RECORD> tree;
        std::string told; // "" for nothing told
    } cases[] = {
        {"a loop, first met", loop,
         "文件 " + file +
             " 中的市场树有误（节点 200、201 "
             "的上级构成循环，未列入市场树），只使用了其中完好的部分，原文件已另存为 " +
             file + ".damaged。"},
        {"the same file at the next start", loop, ""},
        {"another damaged download", repeat,
         "文件 " + file +
             " 中的市场树有误（节点 1 重复出现，只使用了第一个；节点 7 "
             "的上级构成循环，未列入市场树），只使用了其中完好的部分，原文件已另存为 " +
             file + ".damaged1。"},
        {"that one again", repeat, ""},
        {"a sound tree naming an ended contract", ended, ""},
        {"the first damage back from the server", loop, ""},
    };
    for (const Case& c : cases) {
        dir_.Write("cfg/usrmkt.dat", TreeFile(c.tree));
        std::vector<std::string> told;
        // Each case is a start of the program: what the keeper told before is forgotten.
        SetDamagedFileReporter([&](const std::string& m) { told.push_back(m); });
        CUserMarketMgr::Release();
        EXPECT_TRUE(CUserMarketMgr::Instance()->LoadDefault()) << c.start;
        SetDamagedFileReporter(nullptr);
        if (c.told.empty()) {
            EXPECT_TRUE(told.empty()) << c.start << ": " << (told.empty() ? "" : told[0]);
        } else {
            ASSERT_EQ(told.size(), 1u) << c.start;
            EXPECT_EQ(told[0], c.told) << c.start;
        }
    }
    EXPECT_EQ(dir_.Read("cfg/usrmkt.dat.damaged"), TreeFile(loop));
    fs::current_path(was);
}

} // namespace
