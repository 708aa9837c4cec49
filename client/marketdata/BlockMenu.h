// The block menu: the user market tree as a tree of menu items whose tags carry the tree nodes.
// The items are a plain model that the frame's menu bar shows.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CUserMarketBaseNode;

struct BlockMenuItem {
    std::string caption; // GBK; "-" for a separator
    CUserMarketBaseNode* tag = nullptr;
    std::function<void(BlockMenuItem&)> onClick;
    std::vector<std::unique_ptr<BlockMenuItem>> items;

    BlockMenuItem* Add(std::unique_ptr<BlockMenuItem> item);
    void Click() {
        if (onClick) onClick(*this);
    }
};

class CBlockTreeMgr {
public:
    static CBlockTreeMgr* Instance();
    static void Release();
    virtual ~CBlockTreeMgr() = default;

    void BuildMenu(BlockMenuItem& parent, const BlockMenuItem& tmpl);
    void AddNode(CUserMarketBaseNode* node, BlockMenuItem& parent, const BlockMenuItem& tmpl);
    void AddBranchItem(CUserMarketBaseNode* node, BlockMenuItem& parent, const BlockMenuItem& tmpl);
    void AddGroupItem(CUserMarketBaseNode* node, BlockMenuItem& parent, const BlockMenuItem& tmpl);
    void AddStockItem(CUserMarketBaseNode* node, BlockMenuItem& parent, const BlockMenuItem& tmpl);

private:
    int depth_ = 0;
    std::set<const CUserMarketBaseNode*> added_; // the nodes given an item by the menu being built
};
