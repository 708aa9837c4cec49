// Page-file encoding and the checks that keep a damaged or hostile file from reaching the views.
#include "views/PageFile.h"

#include "foundation/DamagedFiles.h"
#include "foundation/UtilData.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

namespace {

// Byte sizes of the two records that follow a leaf's PageNode in a file of the given version.
struct LeafSize {
    int version;
    uint32_t attr;
    uint32_t state;
};
// Version 6 has no row, so its files are refused. Append writes the current structs under
// "qzpage16", so the last row must agree with their sizes for a saved page to be read back.
constexpr LeafSize kLeafSizes[] = {
    {5, 268, 3752},   {7, 524, 3776},   {8, 532, 3784},   {9, 532, 3784},
    {10, 564, 4040},  {11, 1396, 4128}, {12, 1432, 4128}, {13, 1560, 4128},
    {14, 2128, 4128}, {15, 1716, 4160}, {16, 1716, 5184},
};

// Walks the tree recursively from body offset 0. It borrows body, which must outlive it, and the
// pane count and visited offsets are shared by the whole walk.
struct Parser {
    const uint8_t* body;
    uint32_t size;
    uint32_t attrSize, stateSize;
    std::set<uint32_t> seen;
    int panes = 0;
    std::string error;

    std::unique_ptr<PageTreeNode> Parse(uint32_t offset, int depth) {
        if (depth > kMaxPageDepth) return Fail("the split tree is too deep");
        // The first test keeps the unsigned subtraction in the second from wrapping.
        if (offset > size || size - offset < sizeof(PageNode)) return Fail("a node lies outside the body");
        // Each offset may be visited once, which ends loops and also refuses one subtree hung
        // under two parents.
        if (!seen.insert(offset).second) return Fail("two nodes share one record (a cycle)");
        PageNode r;
        std::memcpy(&r, body + offset, sizeof(r));
        auto n = std::make_unique<PageTreeNode>();
        n->splitKind = r.splitKind;
        // This must come before the clamp: NaN fails both comparisons there and would pass through
        // unchanged. A finite 1.4 becomes 1.
        if (!std::isfinite(r.ratio)) return Fail("a split ratio is not a number");
        n->ratio = r.ratio < 0.0f ? 0.0f : (r.ratio > 1.0f ? 1.0f : r.ratio);
        if (r.isLeaf) {
            // The sum is 64-bit so that an offset near the 32-bit limit cannot wrap and look as if
            // it fits.
            uint64_t end = uint64_t(offset) + sizeof(PageNode) + attrSize + stateSize;
            if (end > size) return Fail("a pane's records run past the body");
            if (++panes > kMaxPagePanes) return Fail("too many panes");
            n->leaf = true;
            const uint8_t* p = body + offset + sizeof(PageNode);
            // Both records stay raw bytes in the layout of the file's own version; nothing is
            // converted here.
            n->attr.assign(p, p + attrSize);
            n->state.assign(p + attrSize, p + attrSize + stateSize);
            return n;
        }
        // Child offset 0 means no child, which is unambiguous because the root occupies offset 0.
        // One child is enough.
        if (!r.firstChild && !r.secondChild) return Fail("a split node has no parts");
        if (r.firstChild && !(n->first = Parse(r.firstChild, depth + 1))) return nullptr;
        if (r.secondChild && !(n->second = Parse(r.secondChild, depth + 1))) return nullptr;
        return n;
    }
    std::unique_ptr<PageTreeNode> Fail(const char* why) {
        // The first reason is kept.
        if (error.empty()) error = why;
        return nullptr;
    }
};

void Put(std::string* out, size_t pos, const void* p, size_t n) {
    std::memcpy(out->data() + pos, p, n);
}

// Writes the node, then its subtrees depth first, and fills in each child offset once the child's
// position is known. On false, out holds a partial tree that the caller must drop.
bool Append(std::string* out, const PageTreeNode& n) {
    PageNode r{};
    r.isLeaf = n.leaf ? 1 : 0;
    r.splitKind = n.splitKind;
    r.ratio = n.ratio;
    size_t at = out->size();
    out->append(reinterpret_cast<const char*>(&r), sizeof(r));
    if (n.leaf) {
        // Only the current layouts can be written, so a pane decoded with other record sizes makes
        // the whole encoding fail.
        if (n.attr.size() != sizeof(VIEW_ATTR_FILE_VERSION_15) || n.state.size() != sizeof(MVCDATA_16))
            return false;
        out->append(reinterpret_cast<const char*>(n.attr.data()), n.attr.size());
        out->append(reinterpret_cast<const char*>(n.state.data()), n.state.size());
        return true;
    }
    const PageTreeNode* kids[2] = {n.first.get(), n.second.get()};
    for (int i = 0; i < 2; ++i) {
        if (!kids[i]) continue;
        // Offsets count from the end of the header, as Parse expects; the root's first child gets
        // sizeof(PageNode).
        uint32_t off = static_cast<uint32_t>(out->size() - kPageHeadSize);
        // Relies on the two child offsets being the first two 32-bit fields of PageNode. Patching
        // by position matters because appending may reallocate the string.
        Put(out, at + 4 * i, &off, 4);
        if (!Append(out, *kids[i])) return false;
    }
    return true;
}

} // namespace

// "qzpage16" gives 1 * 10 + 6 = 16. Two digits that name no row in kLeafSizes give 0, like a wrong
// prefix; the sizes fetched here are discarded.
int PageMagicVersion(const char magic[8]) {
    if (std::memcmp(magic, "qzpage", 6) != 0) return 0;
    if (magic[6] < '0' || magic[6] > '9' || magic[7] < '0' || magic[7] > '9') return 0;
    int v = (magic[6] - '0') * 10 + (magic[7] - '0');
    uint32_t a, s;
    return PageLeafSizes(v, &a, &s) ? v : 0;
}

bool PageLeafSizes(int version, uint32_t* attrSize, uint32_t* stateSize) {
    for (const LeafSize& l : kLeafSizes)
        if (l.version == version) {
            *attrSize = l.attr;
            *stateSize = l.state;
            return true;
        }
    return false;
}

// The page is filled only after the whole tree has parsed, so a failed call leaves it as it was.
// error may be null.
bool DecodePageFile(const std::string& bytes, DecodedPage* page, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (bytes.size() <= kPageHeadSize) return fail("the file is too short for a page");
    if (bytes.size() > kMaxPageFileSize) return fail("the file is too large for a page");
    PageFileHeader h;
    std::memcpy(&h, bytes.data(), sizeof(h));
    int version = PageMagicVersion(h.magic);
    if (!version) return fail("the file is not a page file");
    // Equality refuses trailing bytes as well as a truncated body.
    if (uint64_t(h.bodyLength) + kPageHeadSize != bytes.size()) return fail("the body length does not match");
    Parser p{reinterpret_cast<const uint8_t*>(bytes.data()) + kPageHeadSize, h.bodyLength, 0, 0, {}, 0, {}};
    PageLeafSizes(version, &p.attrSize, &p.stateSize);
    auto root = p.Parse(0, 0);
    if (!root) return fail(p.error);
    page->version = version;
    // The stored name may fill its field without a terminator, hence the bounded length.
    page->name.assign(h.name, strnlen(h.name, sizeof(h.name)));
    page->root = std::move(root);
    return true;
}

bool EncodePageFile(const std::string& name, const PageTreeNode& root, std::string* bytes) {
    PageFileHeader h{};
    std::memcpy(h.magic, "qzpage16", 8);
    // At most 63 bytes are copied into the zeroed header; an 80-byte name loses its last 17.
    std::memcpy(h.name, name.data(), name.size() < 63 ? name.size() : 63);
    std::string out(reinterpret_cast<const char*>(&h), sizeof(h));
    if (!Append(&out, root)) return false;
    uint32_t len = static_cast<uint32_t>(out.size() - kPageHeadSize);
    // The length is known only after the tree is appended, so it is patched into the header
    // already written.
    Put(&out, offsetof(PageFileHeader, bodyLength), &len, 4);
    *bytes = std::move(out);
    return true;
}

// Copies both structs byte for byte, which gives the leaf exactly the sizes Append demands.
std::unique_ptr<PageTreeNode> MakePageLeaf(const VIEW_ATTR_FILE_VERSION_15& a, const MVCDATA_16& d,
                                           uint32_t splitKind, float ratio) {
    auto n = std::make_unique<PageTreeNode>();
    n->leaf = true;
    n->splitKind = splitKind;
    n->ratio = ratio;
    const auto* pa = reinterpret_cast<const uint8_t*>(&a);
    const auto* pd = reinterpret_cast<const uint8_t*>(&d);
    n->attr.assign(pa, pa + sizeof(a));
    n->state.assign(pd, pd + sizeof(d));
    return n;
}

namespace {
namespace fs = std::filesystem;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// weakly_canonical accepts a path whose last parts do not exist yet, so a page not saved so far
// can be checked too. An error gives an empty path.
fs::path Canonical(const std::string& native) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(native, ec), ec);
    return ec ? fs::path() : p;
}

} // namespace

void SetAsidePageFile(const std::string& native) {
    ReportDamagedFile(MoveDamagedFileAside(native, "已损坏，未能读取其中的页面"));
}

// Compares the resolved parent folder, so ".." steps cannot disguise the location and files in
// subfolders do not count.
bool IsPageFilePath(const std::string& path) {
    std::string native = plat::ResolvePath(path);
    fs::path p = Canonical(native);
    if (p.empty() || Lower(p.extension().string()) != ".qpg") return false;
    fs::path dir = p.parent_path();
    // A trailing separator can leave an empty last component, whose parent_path is the folder
    // itself; both forms are therefore compared.
    return dir == Canonical(plat::ResolvePath("..\\cfg\\")).parent_path() ||
           dir == Canonical(plat::ResolvePath("..\\cfg")) ||
           dir == Canonical(plat::ResolvePath(UserDataPath)) ||
           dir == Canonical(plat::ResolvePath(UserDataPath)).parent_path();
}

bool IsProtectedPagePath(const std::string& path) {
    return path == "Default" || Lower(path) == "..\\cfg\\default.qpg" ||
           path.find("..\\cfg\\qzpage") != std::string::npos ||
           Canonical(plat::ResolvePath(path)).parent_path() == Canonical(plat::ResolvePath("..\\cfg"));
}

// A page "..\cfg\qzpage1.qpg" maps to "sys_qzpage1.qpg" under UserDataPath. The default page, and
// paths that are not protected, give an empty string.
std::string UserCopyOfShippedPage(const std::string& path) {
    if (path == "Default" || Lower(path) == "..\\cfg\\default.qpg" || !IsProtectedPagePath(path) ||
        !IsPageFilePath(path))
        return {};
    const std::string name = fs::path(plat::ResolvePath(path)).filename().string();
    return name.empty() ? std::string() : std::string(UserDataPath) + "sys_" + name;
}
