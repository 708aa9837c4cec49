// The tree of markets and blocks that the security picker and the block member editor share: the
// user market tree, then the block groups of the typed, the ini and the user kinds.
#pragma once

#include "marketdata/BlockGroup.h"

#include <QString>

#include <string>

class QTreeWidget;
class QTreeWidgetItem;

// Fills the tree; every item carries its block id (BlockIdOf), -1 for an item without a block.
void BuildBlockTree(QTreeWidget* tree);
int BlockIdOf(const QTreeWidgetItem* item);
// The block the item carries, null without one.
BLOCKINFO* BlockOf(const QTreeWidgetItem* item);
// GBK text of a record field for a widget.
QString GbkField(const char* p, size_t n);
// Whether a block holds the security (same market and security index).
int MemberPosition(const BLOCKINFO& block, const STKPTR& s);
