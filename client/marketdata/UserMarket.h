// The user market tree of usrmkt.dat: folders, market groups and single securities that make blocks
// and the block menu.
#pragma once

#include "marketdata/MarketData.h"
#include "marketdata/MarketRecords.h"

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

inline constexpr int kUserMarketMaxChildren = 32;
inline constexpr int kUserMarketHeaderSize = 40;

class CUserMarketBaseNode {
public:
    explicit CUserMarketBaseNode(const USRMKT_RECORD& rec);
    virtual ~CUserMarketBaseNode() = default;
    virtual int HasChildren() const { return 0; }
    virtual int ChildCount() const { return 0; }
    virtual int ChildId(int) const { return -1; }
    virtual void Refresh() {}
    // Writes the node's securities into out when it is not null; returns their count.
    virtual int GetStocks(STKPTR* out) const = 0;
    virtual void BuildChildren() {}

    USRMKT_RECORD record;
    int32_t blockId = -1; // a security node keeps its stock key here
    void* menuItem = nullptr;
};

class CUserMarketBranchNode : public CUserMarketBaseNode {
public:
    explicit CUserMarketBranchNode(const USRMKT_RECORD& rec) : CUserMarketBaseNode(rec) {}
    bool Submenu() const { return record.code[0] != 0; }
    int HasChildren() const override { return Submenu() ? childCount : 0; }
    int ChildCount() const override { return childCount; }
    int ChildId(int i) const override;
    void Refresh() override;
    int GetStocks(STKPTR* out) const override;
    void BuildChildren() override;

    int16_t childCount = 0;
    int16_t childIds[kUserMarketMaxChildren] = {};
};

class CUserMarketGroupNode : public CUserMarketBaseNode {
public:
    explicit CUserMarketGroupNode(const USRMKT_RECORD& rec);
    bool IsAllGroup() const;
    void Refresh() override;
    int GetStocks(STKPTR* out) const override;
    uint8_t marketIndex = 255;
};

class CUserMarketStockNode : public CUserMarketBaseNode {
public:
    explicit CUserMarketStockNode(const USRMKT_RECORD& rec);
    int GetStocks(STKPTR* out) const override;
    bool HasStock() const { return hasStock_; }
    STKPTR GetStkPtr() const;
    uint8_t marketIndex = 255;

private:
    bool hasStock_ = false;
};

class CUserMarketMgr {
public:
    static CUserMarketMgr* Instance();
    static void Release();

    // False (with an empty tree) for a header or records cut short; a missing file is an empty tree.
    bool Load(const std::string& path);
    // Loads ..\cfg\usrmkt.dat; damage of the tree itself (a node named twice, parents in a loop) is told
    // to the user once per damaged file, through the keeper of damaged files.
    bool LoadDefault();
    void Clear();
    void Refresh();
    CUserMarketBaseNode* FindNode(int id) const;
    int IndexOf(int id) const;
    std::vector<CUserMarketBaseNode*> GetRootNodes() const;
    std::vector<CUserMarketBaseNode*> GetChildren(int id) const;
    const std::vector<std::unique_ptr<CUserMarketBaseNode>>& Nodes() const { return nodes_; }
    // What of the file was not used: records cut short, ids named twice, parents in a loop.
    const std::string& LastError() const { return error_; }
    // The damage of the tree itself, for the user (empty when the tree is sound): ids named twice, nodes
    // whose parents lead round in a loop or to themselves.
    const std::string& TreeDamage() const { return damage_; }
    // A node met by the refresh now running: false when it was met before (it is not walked again).
    bool Visit(const CUserMarketBaseNode* node);

private:
    void Tell(const std::string& text);
    static std::string IdList(const std::vector<int>& ids);
    std::vector<int> NodesInParentLoops() const;
    std::set<const CUserMarketBaseNode*> visited_;
    uint8_t header_[kUserMarketHeaderSize] = {};
    std::vector<std::unique_ptr<CUserMarketBaseNode>> nodes_;
    std::unordered_map<int, size_t> place_;                               // node id -> its place in nodes_
    std::unordered_map<int, std::vector<CUserMarketBaseNode*>> children_; // parent id -> children, in order
    std::string error_;
    std::string damage_;
};

std::unique_ptr<CUserMarketBaseNode> CreateUserMarketNode(const USRMKT_RECORD& rec);
std::string UserMarketBlockName(const char* name);
