/*
 * Fills a tree widget from the user market nodes and the block groups, and leads from a tree item
 * back to its block. Items keep a block id in their user data, not a pointer, so BlockOf looks the
 * block up on each call and gives null once it is gone. The tree is a snapshot: after the groups
 * or nodes change, BuildBlockTree has to run again.
 */
#include "quotelist/BlockTree.h"

#include "marketdata/UserMarket.h"
#include "platform/Text.h"

#include <QTreeWidget>

#include <cstring>

namespace {

// Adds the node and then its children, depth first. A node with a negative block id stays as a
// plain heading with -1.
void AddUserMarketNode(QTreeWidget* tree, QTreeWidgetItem* parent, CUserMarketBaseNode* node) {
    int id = -1;
    if (node->blockId >= 0) {
        // A node that names a block that is gone is left out with its children.
        if (!TBlockGroup::FindBlock(node->blockId)) return;
        id = node->blockId;
    }
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, GbkField(node->record.name, sizeof(node->record.name)));
    item->setData(0, Qt::UserRole, id);
    for (CUserMarketBaseNode* child : CUserMarketMgr::Instance()->GetChildren(node->record.id))
        AddUserMarketNode(tree, item, child);
}

} // namespace

QString GbkField(const char* p, size_t n) {
    // A field filled to its last byte has no terminating zero, so the length is bounded by n.
    return QString::fromStdString(plat::GbkToUtf8(std::string(p, strnlen(p, n))));
}

int BlockIdOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

BLOCKINFO* BlockOf(const QTreeWidgetItem* item) {
    const int id = BlockIdOf(item);
    return id >= 0 ? TBlockGroup::FindBlock(id) : nullptr;
}

// Returns the first matching place or -1. Place 0 is a hit, so test against -1, not for truth.
int MemberPosition(const BLOCKINFO& b, const STKPTR& s) {
    if (!b.members) return -1;
    for (int i = 0; i < b.Count(); ++i)
        if (b.members[i].market == s.market && static_cast<uint16_t>(b.members[i].index) == s.index) return i;
    return -1;
}

void BuildBlockTree(QTreeWidget* tree) {
    tree->clear();
    for (CUserMarketBaseNode* node : CUserMarketMgr::Instance()->GetRootNodes())
        AddUserMarketNode(tree, nullptr, node);
    // One pass per kind puts the kinds in this order wherever they stand in g_BlockGroups.
    for (uint32_t kind : {GROUP_TYPED, GROUP_SYSTEM_INI, GROUP_USER})
        for (int g = 0; g < g_BlockGroupCount; ++g) {
            const BLOCKGROUP& group = g_BlockGroups[g];
            if (group.kind != kind) continue;
            auto* top = new QTreeWidgetItem(tree);
            top->setText(0, GbkField(group.name, sizeof(group.name)));
            top->setData(0, Qt::UserRole, -1);
            for (int i = 0; i < group.count; ++i) {
                BLOCKINFO* b = TBlockGroup::FindBlock(group.blockIds[i]);
                if (!b || b->name[0] == '^') continue;
                auto* item = new QTreeWidgetItem(top);
                item->setText(0, GbkField(b->name, sizeof(b->name)));
                item->setData(0, Qt::UserRole, static_cast<int>(b->blockId));
            }
        }
}
