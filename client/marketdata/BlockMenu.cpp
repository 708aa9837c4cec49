// The block menu built from the user market tree.
#include "marketdata/BlockMenu.h"

#include "marketdata/UserMarket.h"

#include <cstring>
#include <strings.h>

namespace {

// Created by the first Instance() call and deleted by Release(), after which Instance() builds a
// new manager.
CBlockTreeMgr* g_BlockTreeMgr = nullptr;
constexpr const char kAllItems[] = "\xcb\xf9\xd3\xd0\xc6\xb7\xd6\xd6"; // 所有品种
constexpr int kMaxMenuDepth = 64;

std::unique_ptr<BlockMenuItem> MakeItem(const char* caption, CUserMarketBaseNode* node,
                                        const BlockMenuItem& tmpl) {
    auto item = std::make_unique<BlockMenuItem>();
    // strnlen stops at the field's size, so a name that fills the record without a terminating
    // zero is not read past its end.
    item->caption.assign(caption, strnlen(caption, sizeof(USRMKT_RECORD::name)));
    item->tag = node;
    item->onClick = tmpl.onClick;
    return item;
}

std::unique_ptr<BlockMenuItem> Separator() {
    auto item = std::make_unique<BlockMenuItem>();
    item->caption = "-";
    return item;
}

} // namespace

// The parent owns the item. The returned pointer stays good when items grows, because only the
// owning pointers move, not the item.
BlockMenuItem* BlockMenuItem::Add(std::unique_ptr<BlockMenuItem> item) {
    items.push_back(std::move(item));
    return items.back().get();
}

CBlockTreeMgr* CBlockTreeMgr::Instance() {
    if (!g_BlockTreeMgr) g_BlockTreeMgr = new CBlockTreeMgr();
    return g_BlockTreeMgr;
}

void CBlockTreeMgr::Release() {
    delete g_BlockTreeMgr;
    g_BlockTreeMgr = nullptr;
}

void CBlockTreeMgr::BuildMenu(BlockMenuItem& parent, const BlockMenuItem& tmpl) {
    // Nodes left in the set from an earlier build would be skipped, and the new menu would lack
    // them.
    added_.clear();
    for (CUserMarketBaseNode* node : CUserMarketMgr::Instance()->GetRootNodes())
        AddNode(node, parent, tmpl);
    added_.clear();
}

void CBlockTreeMgr::AddNode(CUserMarketBaseNode* node, BlockMenuItem& parent, const BlockMenuItem& tmpl) {
    // Each node gets one item however often the tree names it.
    if (!node || depth_ > kMaxMenuDepth || !added_.insert(node).second) return;
    // Raised only after the early return, so it always pairs with the decrement below. A node
    // refused for depth is not put in added_, so a shorter path can still add it.
    ++depth_;
    switch (node->record.nodeKind) {
    case UMNODE_BRANCH:
        AddBranchItem(node, parent, tmpl);
        break;
    case UMNODE_GROUP:
        AddGroupItem(node, parent, tmpl);
        break;
    case UMNODE_STOCK:
        AddStockItem(node, parent, tmpl);
        break;
    default:
        break;
    }
    --depth_;
}

void CBlockTreeMgr::AddBranchItem(CUserMarketBaseNode* node, BlockMenuItem& parent,
                                  const BlockMenuItem& tmpl) {
    auto* branch = static_cast<CUserMarketBranchNode*>(node);
    BlockMenuItem* item = parent.Add(MakeItem(node->record.name, node, tmpl));
    // Not an owning pointer: it dangles once the menu holding the item is destroyed.
    node->menuItem = item;
    CUserMarketMgr* mgr = CUserMarketMgr::Instance();
    if (branch->Submenu() && branch->ChildCount() > 0) {
        for (int i = 0; i < branch->ChildCount(); ++i) {
            int id = branch->ChildId(i);
            // An id of -1 or the branch's own id is skipped. Longer loops, such as A to B to A,
            // end in AddNode because A is already in added_.
            CUserMarketBaseNode* child = id == -1 || id == node->record.id ? nullptr : mgr->FindNode(id);
            if (child) AddNode(child, *item, tmpl);
        }
    }
    CUserMarketBaseNode* up = node->record.parentId == -1 ? nullptr : mgr->FindNode(node->record.parentId);
    // A branch without a submenu that comes first among two or more siblings is set off by a line
    // below it.
    if (up && up->ChildCount() > 1 && up->ChildId(0) == node->record.id && !branch->Submenu())
        parent.Add(Separator());
}

void CBlockTreeMgr::AddGroupItem(CUserMarketBaseNode* node, BlockMenuItem& parent,
                                 const BlockMenuItem& tmpl) {
    // The code matches in any letter case, so "allgrp" also gets the fixed GBK caption instead of
    // the record's name.
    bool all = strcasecmp(node->record.code, "ALLGRP") == 0;
    BlockMenuItem* item = parent.Add(MakeItem(all ? kAllItems : node->record.name, node, tmpl));
    node->menuItem = item;
    if (!all) return;
    CUserMarketMgr* mgr = CUserMarketMgr::Instance();
    CUserMarketBaseNode* up = node->record.parentId == -1 ? nullptr : mgr->FindNode(node->record.parentId);
    // Unlike the branch case, the group's place among its siblings is not checked.
    if (up && up->ChildCount() >= 2) parent.Add(Separator());
}

void CBlockTreeMgr::AddStockItem(CUserMarketBaseNode* node, BlockMenuItem& parent,
                                 const BlockMenuItem& tmpl) {
    // menuItem is left unset here, so a stock node cannot be used to reach its item.
    parent.Add(MakeItem(node->record.name, node, tmpl));
}
