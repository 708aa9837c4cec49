// The user market tree: loading usrmkt.dat and making the tree's blocks.
#include "marketdata/UserMarket.h"

#include "foundation/DamagedFiles.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/StockLookup.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <strings.h>

namespace {

// Shared by the whole tree: nodes hold no pointer to their manager but reach it through Instance()
// when they look up children and parents.
CUserMarketMgr* g_UserMarketMgr = nullptr;

// Node ids for the user: each once, in the order met, the first eight named.
std::string UserIdList(const std::vector<int>& ids) {
    // Repeated ids are removed first, because an id that occurs three times in the file is handed
    // in twice: {5, 5, 7} is shown as "5、7".
    std::vector<int> once;
    for (int id : ids)
        if (std::find(once.begin(), once.end(), id) == once.end()) once.push_back(id);
    std::string out;
    for (size_t i = 0; i < once.size() && i < 8; ++i)
        out += (i ? "、" : "") + std::to_string(once[i]);
    // The number is the total of different ids, not the rest: ten ids show eight and then 10.
    // IdList counts the rest instead.
    if (once.size() > 8) out += "等 " + std::to_string(once.size()) + " 个";
    return out;
}

// Nesting of branch walks; a file whose parents form a loop stops here instead of recursing forever.
constexpr int kMaxDepth = 64;
// Refresh and GetStocks of the branches share this counter, so a GetStocks started inside a
// Refresh counts on from the depth already reached. The guard lowers it again on each way out of
// the function.
int g_Depth = 0;
struct DepthGuard {
    DepthGuard() { ++g_Depth; }
    ~DepthGuard() { --g_Depth; }
    // 64 nested walks are allowed, and the 65th is refused.
    bool TooDeep() const { return g_Depth > kMaxDepth; }
};

// Written as escaped bytes because it is compared by strcmp with the raw name from the file,
// whatever encoding the source is saved in.
constexpr const char kAllGroupName[] = "\xcb\xf9\xd3\xd0\xc6\xb7\xd6\xd6"; // 所有品种

// Unlike GetMarketData, an index out of range gives null and not market 0. A node with no market
// (255) would otherwise take on the securities of the first market.
TMarketData* LoadedMarket(int index) {
    if (index < 0 || index >= MarketTable.count) return nullptr;
    return MarketTable.markets[index].get();
}

} // namespace

// The record is copied raw from the file, so both texts are terminated here. The strlen, strcmp
// and strcasecmp calls made on them later rely on it.
CUserMarketBaseNode::CUserMarketBaseNode(const USRMKT_RECORD& rec) : record(rec) {
    record.name[sizeof(record.name) - 1] = '\0';
    record.code[sizeof(record.code) - 1] = '\0';
}

// Works in bytes: a name of up to 15 bytes is kept whole, and a longer one keeps its last 12. A
// 20-byte name thus loses its first 8.
std::string UserMarketBlockName(const char* name) {
    size_t n = std::strlen(name);
    if (n < 16) return name;
    return std::string(name + n - 12, 12);
}

// ---- Branch.

int CUserMarketBranchNode::ChildId(int i) const {
    // Both bounds are needed, since childCount can be larger than the number of ids stored. Walks
    // take the -1 as "skip this one".
    if (i < 0 || i >= kUserMarketMaxChildren || i >= childCount) return -1;
    return childIds[i];
}

// Needs the manager's place_ and children_ to be complete, which is why Load calls it only after
// both are filled.
void CUserMarketBranchNode::BuildChildren() {
    CUserMarketMgr* mgr = CUserMarketMgr::Instance();
    std::vector<CUserMarketBaseNode*> kids = mgr->GetChildren(record.id);
    std::stable_sort(kids.begin(), kids.end(), [mgr](CUserMarketBaseNode* a, CUserMarketBaseNode* b) {
        return mgr->IndexOf(a->record.id) < mgr->IndexOf(b->record.id);
    });
    // childCount counts all children, but only the first 32 ids are stored. ChildId answers -1 for
    // the rest, so they take no part in the walks.
    childCount = static_cast<int16_t>(kids.size());
    for (size_t i = 0; i < kids.size() && i < kUserMarketMaxChildren; ++i)
        childIds[i] = kids[i]->record.id;
}

// Meant to be called twice: with null to learn the count, then with a buffer of that size. Both
// passes must walk the same way, or the second would write past the buffer. A security found under
// two children is counted and written twice.
int CUserMarketBranchNode::GetStocks(STKPTR* out) const {
    DepthGuard depth;
    if (depth.TooDeep()) return 0;
    CUserMarketMgr* mgr = CUserMarketMgr::Instance();
    int total = 0;
    for (int i = 0; i < childCount; ++i) {
        int id = ChildId(i);
        // A missing child, or a branch that names itself, is skipped.
        CUserMarketBaseNode* child = id == -1 || id == record.id ? nullptr : mgr->FindNode(id);
        if (!child) continue;
        // Each child writes directly after the entries of the ones before it.
        total += child->GetStocks(out ? out + total : nullptr);
    }
    return total;
}

// A branch with a code is a submenu and only refreshes its children. One without a code becomes a
// single list block of all securities below it, and its children are not refreshed. The block id
// is reset first, so an early return leaves the branch without a block.
void CUserMarketBranchNode::Refresh() {
    blockId = -1;
    CUserMarketMgr* mgr = CUserMarketMgr::Instance();
    // Each node is refreshed once however often the tree names it.
    if (!mgr->Visit(this)) return;
    DepthGuard depth;
    if (childCount == 0 || depth.TooDeep()) return;
    if (Submenu()) {
        for (int i = 0; i < childCount; ++i) {
            int id = ChildId(i);
            CUserMarketBaseNode* child = id == -1 || id == record.id ? nullptr : mgr->FindNode(id);
            if (child) child->Refresh();
        }
        return;
    }
    int n = GetStocks(nullptr);
    if (n <= 0) return;
    // The buffer takes the full count although the block may hold fewer, because GetStocks writes
    // all entries and knows no limit. The count is cut to kMaxBlockMembers only afterwards.
    std::vector<STKPTR> stocks(static_cast<size_t>(n));
    GetStocks(stocks.data());
    n = std::min(n, kMaxBlockMembers);
    std::vector<BlockTriple> members;
    members.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        members.push_back({stocks[i].market, stocks[i].cls, stocks[i].index});
    const char* name = record.name;
    CUserMarketBaseNode* parent = record.parentId == -1 ? nullptr : mgr->FindNode(record.parentId);
    // A branch with the general caption takes its parent's name, as several such blocks could not
    // be told apart by their own.
    if (parent && std::strcmp(record.name, kAllGroupName) == 0) name = parent->record.name;
    blockId = TBlockGroup::AddListBlock(UserMarketBlockName(name).c_str(), members.data(), n);
    if (BLOCKINFO* b = TBlockGroup::FindBlock(blockId)) b->enabled = 1;
}

// ---- Group.

CUserMarketGroupNode::CUserMarketGroupNode(const USRMKT_RECORD& rec) : CUserMarketBaseNode(rec) {
    // Looked up once, so the market table has to be filled before the tree is loaded. An unknown
    // market code leaves 255, which survives the cast.
    marketIndex = static_cast<uint8_t>(GetMarketIndex(record.marketCode));
}

bool CUserMarketGroupNode::IsAllGroup() const {
    return strcasecmp(record.code, "ALLGRP") == 0;
}

// A group stands either for a whole market (code ALLGRP) or for the one class of the market that
// its code names. When the class is not found, blockId stays -1.
void CUserMarketGroupNode::Refresh() {
    blockId = -1;
    if (!IsAllGroup()) {
        int cls = FindClassIndexByName(marketIndex, record.code);
        if (cls < 0 || cls == INVALID_CLASS) return;
        blockId = TBlockGroup::AddClassBlock(UserMarketBlockName(record.name).c_str(), marketIndex, cls);
        return;
    }
    CUserMarketBaseNode* parent =
        record.parentId == -1 ? nullptr : CUserMarketMgr::Instance()->FindNode(record.parentId);
    // A whole-market group at the root has no parent to take its caption from: it keeps its own.
    const char* name = parent ? parent->record.name : record.name;
    blockId = TBlockGroup::AddMarketBlock(UserMarketBlockName(name).c_str(), marketIndex);
}

// cls stays -1 for a whole-market group, which switches off the class filter in the loop. With out
// null the securities are only counted.
int CUserMarketGroupNode::GetStocks(STKPTR* out) const {
    TMarketData* md = LoadedMarket(marketIndex);
    if (!md || !md->stkInfo) return 0;
    int cls = -1;
    if (!IsAllGroup()) {
        cls = FindClassIndexByName(marketIndex, record.code);
        if (cls < 0 || cls == INVALID_CLASS) return 0;
    }
    int n = 0;
    for (int i = 0; i < md->count; ++i) {
        const STKINFO& s = md->stkInfo[i];
        if (cls >= 0 && s.classIndex != cls) continue;
        if (out) {
            out[n].market = s.marketIndex;
            out[n].cls = s.classIndex;
            out[n].index = s.securityIndex;
        }
        ++n;
    }
    return n;
}

// ---- Security.

CUserMarketStockNode::CUserMarketStockNode(const USRMKT_RECORD& rec) : CUserMarketBaseNode(rec) {
    // The security is resolved once, here, and the inherited Refresh does nothing. If positions in
    // the market table change, the node follows only when the tree is loaded again.
    int mi = GetMarketIndex(record.marketCode);
    marketIndex = static_cast<uint8_t>(mi);
    if (!LoadedMarket(mi)) return;
    if (const STKINFO* s = FindStkInfo(record.code, mi)) {
        // blockId takes all 32 bits of the key, so its sign says nothing about success. hasStock_
        // is the test to use.
        blockId = static_cast<int32_t>(STKPTR(s).GetKey());
        hasStock_ = true;
    }
}

STKPTR CUserMarketStockNode::GetStkPtr() const {
    return hasStock_ ? STKPTR(static_cast<uint32_t>(blockId)) : STKPTR();
}

int CUserMarketStockNode::GetStocks(STKPTR* out) const {
    if (!hasStock_) return 0;
    if (out) *out = GetStkPtr();
    return 1;
}

// An unknown node kind gives null, and Load then skips the record.
std::unique_ptr<CUserMarketBaseNode> CreateUserMarketNode(const USRMKT_RECORD& rec) {
    switch (rec.nodeKind) {
    case UMNODE_BRANCH:
        return std::make_unique<CUserMarketBranchNode>(rec);
    case UMNODE_GROUP:
        return std::make_unique<CUserMarketGroupNode>(rec);
    case UMNODE_STOCK:
        return std::make_unique<CUserMarketStockNode>(rec);
    default:
        return nullptr;
    }
}

// ---- Manager.

CUserMarketMgr* CUserMarketMgr::Instance() {
    // Created on first use; after Release() the next call makes a new, empty manager.
    if (!g_UserMarketMgr) g_UserMarketMgr = new CUserMarketMgr();
    return g_UserMarketMgr;
}

// Deletes all nodes too, so node pointers obtained earlier must not be used afterwards.
void CUserMarketMgr::Release() {
    delete g_UserMarketMgr;
    g_UserMarketMgr = nullptr;
}

// These belong together: place_ holds positions in nodes_, and children_ holds bare pointers to
// its nodes. The messages of the last load are not touched; Load empties them itself.
void CUserMarketMgr::Clear() {
    std::memset(header_, 0, sizeof(header_));
    nodes_.clear();
    place_.clear();
    children_.clear();
}

bool CUserMarketMgr::LoadDefault() {
    const std::string path = "..\\cfg\\usrmkt.dat";
    const bool ok = Load(path);
    // A tree that names a node twice or whose parents lead round is the server's fault, downloaded again
    // at every login: the user is told once per such file, not at every start that finds it again.
    std::string bytes;
    // Depends on damage_ and not on ok, because a tree with repeated ids or loops still loads with
    // true. The file is read again since Load does not keep its bytes.
    if (!damage_.empty() && plat::ReadWholeFile(plat::ResolvePath(path), &bytes))
        ReportDamagedFile(CopyDamagedDownloadOnce(
            plat::ResolvePath(path), bytes, "中的市场树有误（" + damage_ + "），只使用了其中完好的部分"));
    return ok;
}

// Works in passes: records become nodes, then the id and parent maps are filled, then the branches
// collect their children, and last the damage is worked out. Only a file shorter than its header
// gives false; a cut last record is noted in error_ and the whole records before it are used.
bool CUserMarketMgr::Load(const std::string& path) {
    Clear();
    error_.clear();
    damage_.clear();
    std::string data;
    if (!plat::ReadWholeFile(plat::ResolvePath(path), &data)) return true;
    if (data.size() < kUserMarketHeaderSize) {
        error_ = "usrmkt.dat is shorter than its header: the market tree is empty";
        return false;
    }
    std::memcpy(header_, data.data(), sizeof(header_));
    size_t body = data.size() - kUserMarketHeaderSize;
    size_t n = body / sizeof(USRMKT_RECORD);
    if (body % sizeof(USRMKT_RECORD) != 0)
        error_ = "usrmkt.dat ends inside a record: its " + std::to_string(n) + " whole records are used";
    // Each node id names one node: a record that names an id again is left out (the first one holds),
    // so that the tree's walks meet every node once.
    std::set<int16_t> ids;
    std::vector<int> repeated;
    for (size_t i = 0; i < n; ++i) {
        USRMKT_RECORD rec;
        // Copied instead of cast, because the position in the string need not be aligned for the
        // record type.
        std::memcpy(&rec, data.data() + kUserMarketHeaderSize + i * sizeof(rec), sizeof(rec));
        auto node = CreateUserMarketNode(rec);
        // Comes before the id is entered, so a record of unknown kind does not use up its id and a
        // later record may still have it.
        if (!node) continue;
        if (!ids.insert(rec.id).second) {
            repeated.push_back(rec.id);
            continue;
        }
        nodes_.push_back(std::move(node));
    }
    // A pass of its own, since a child may stand in the file before its parent. A node that names
    // itself as parent is entered under nobody. The bare pointers stay good because nodes_ owns
    // each node through a unique_ptr.
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const USRMKT_RECORD& r = nodes_[i]->record;
        place_[r.id] = i;
        if (r.parentId != -1 && r.parentId != r.id) children_[r.parentId].push_back(nodes_[i].get());
    }
    for (auto& node : nodes_)
        node->BuildChildren();
    Tell(repeated.empty()
             ? std::string()
             : "usrmkt.dat names node " + IdList(repeated) + " more than once: only the first is used");
    // Nodes whose parents lead round in a loop (or to themselves) are never reached from a root.
    std::vector<int> looped = NodesInParentLoops();
    Tell(looped.empty() ? std::string()
                        : "usrmkt.dat: the parents of node " + IdList(looped) +
                              " lead round in a loop: they are left out of the tree");
    // The user's text covers only repeated ids and loops. A record cut short appears in error_
    // alone.
    if (!repeated.empty()) damage_ = "节点 " + UserIdList(repeated) + " 重复出现，只使用了第一个";
    if (!looped.empty())
        damage_ += std::string(damage_.empty() ? "" : "；") + "节点 " + UserIdList(looped) +
                   " 的上级构成循环，未列入市场树";
    return true;
}

// Ignoring an empty text lets Load call it without a test. Messages are joined by "; ", so a note
// about a cut record stays in front.
void CUserMarketMgr::Tell(const std::string& text) {
    if (text.empty()) return;
    error_ += (error_.empty() ? "" : "; ") + text;
}

// Keeps repeated ids, and after eight gives the number left over: ten ids end in "and 2 more".
std::string CUserMarketMgr::IdList(const std::vector<int>& ids) {
    std::string out;
    for (size_t i = 0; i < ids.size() && i < 8; ++i)
        out += (i ? ", " : "") + std::to_string(ids[i]);
    if (ids.size() > 8) out += " and " + std::to_string(ids.size() - 8) + " more";
    return out;
}

// With parents A to B, B to C and C to B, the walk from A meets B again on its own path, so A, B
// and C are all marked, though A only hangs on the loop. A later node below A stops at A and takes
// over its mark.
std::vector<int> CUserMarketMgr::NodesInParentLoops() const {
    // Up the parents from each node, each node walked once: a walk that comes back to a node of its own
    // path has found a loop; the path up to there hangs in it too.
    enum : uint8_t { kUnknown, kOnPath, kRooted, kLooped };
    std::vector<uint8_t> state(nodes_.size(), kUnknown);
    std::vector<size_t> path;
    for (size_t start = 0; start < nodes_.size(); ++start) {
        path.clear();
        // This holds when the walk ends at a root or at a parent id that no node has. Such orphans
        // are therefore not reported as loops, although no root leads to them.
        uint8_t end = kRooted;
        for (size_t at = start;;) {
            // Has to be tested before the next condition, which would otherwise take kOnPath for a
            // finished result.
            if (state[at] == kOnPath) {
                end = kLooped;
                break;
            }
            if (state[at] != kUnknown) {
                end = state[at];
                break;
            }
            state[at] = kOnPath;
            path.push_back(at);
            auto up = place_.find(nodes_[at]->record.parentId);
            if (nodes_[at]->record.parentId == -1 || up == place_.end()) break;
            at = up->second;
        }
        // The whole path gets the result, so later walks stop at the first of these nodes and the
        // total work stays in proportion to the number of nodes.
        for (size_t p : path)
            state[p] = end;
    }
    std::vector<int> out;
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (state[i] == kLooped) out.push_back(nodes_[i]->record.id);
    return out;
}

// Starts only at nodes with parent -1, so nodes in loops or below a missing parent are not
// refreshed. The set is emptied before, in case a branch was refreshed on its own, and after, so
// that it keeps no pointers to nodes a later load deletes.
void CUserMarketMgr::Refresh() {
    visited_.clear();
    for (auto& node : nodes_)
        if (node->record.parentId == -1) node->Refresh();
    visited_.clear();
}

// insert reports whether the node was new, so the test and the marking are one step. Only branches
// ask; groups are refreshed each time they are reached.
bool CUserMarketMgr::Visit(const CUserMarketBaseNode* node) {
    return visited_.insert(node).second;
}

CUserMarketBaseNode* CUserMarketMgr::FindNode(int id) const {
    auto at = place_.find(id);
    return at == place_.end() ? nullptr : nodes_[at->second].get();
}

// The place counts the nodes kept, not the records of the file. BuildChildren sorts by it to hold
// the file order.
int CUserMarketMgr::IndexOf(int id) const {
    auto at = place_.find(id);
    return at == place_.end() ? -1 : static_cast<int>(at->second);
}

std::vector<CUserMarketBaseNode*> CUserMarketMgr::GetRootNodes() const {
    std::vector<CUserMarketBaseNode*> out;
    for (const auto& node : nodes_)
        if (node->record.parentId == -1) out.push_back(node.get());
    return out;
}

// -1 marks "no parent" and is no node, so roots have to be asked for with GetRootNodes. The result
// is a copy of the list, but its pointers still belong to the manager.
std::vector<CUserMarketBaseNode*> CUserMarketMgr::GetChildren(int id) const {
    if (id == -1) return {};
    auto at = children_.find(id);
    return at == children_.end() ? std::vector<CUserMarketBaseNode*>() : at->second;
}
