// Page files to panes and back: the tree rebuilt with its geometry and views, the default page, saving.
#include "views/Mvpage.h"

#include "foundation/UtilData.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "views/Mvmain.h"
#include "views/PageCommands.h"
#include "views/PageFile.h"
#include "views/PageList.h"
#include "views/PageUpgrade.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

int Nearest(double v) {
    return static_cast<int>(v + 0.5);
}

// Works from the parent's rectangle, so the parent must be placed first. With a parent at left 0
// and 1000 wide, a ratio of 0.25 gives left 0, width 250 for kind 1, and left 750, width 250 for
// kind 2.
void Geometry(PaneNode* n, const PageTreeNode& r) {
    PaneNode* p = n->parent;
    // Such a node keeps the PaneNode defaults: kind 1, ratio 1 and an empty rectangle.
    if (r.splitKind < 1 || r.splitKind > 4) return; // the layout places it
    n->splitKind = static_cast<int32_t>(r.splitKind);
    n->ratio = r.ratio;
    n->left = p->left, n->top = p->top, n->width = p->width, n->height = p->height;
    if (r.splitKind <= 2) {
        n->width = Nearest(p->width * static_cast<double>(r.ratio));
        // Anchored to the parent's far edge, so rounding the width shifts only the inner border.
        if (r.splitKind == 2) n->left = p->left + p->width - n->width;
    } else {
        n->height = Nearest(p->height * static_cast<double>(r.ratio));
        if (r.splitKind == 4) n->top = p->top + p->height - n->height;
    }
}

// The leaf's records in the current layout, upgraded when the file is older.
bool LeafRecords(int version, const PageTreeNode& r, VIEW_ATTR_15* a, MVCDATA_16* d) {
    if (version != kPageFileVersion) return UpgradePageLeaf(version, r.attr, r.state, a, d);
    VIEW_ATTR_FILE_VERSION_15 f;
    std::memcpy(&f, r.attr.data(), sizeof(f));
    *a = ConvertFileAttr15(f);
    // Only the bytes before pad and the tab block names come from the record; the other members
    // keep their constructed values.
    std::memcpy(static_cast<void*>(d), r.state.data(), offsetof(MVCDATA_16, pad));
    std::memcpy(d->tabBlockNames, r.state.data() + offsetof(MVCDATA_16, tabBlockNames),
                sizeof(d->tabBlockNames));
    // Mirrors Collect, which calls StoreTabBlockNames and SyncOverlayTexts(1) before the state is
    // encoded.
    d->ResolveTabBlockNames();
    d->SyncOverlayTexts(0);
    return true;
}

// A leaf whose records fail to convert, or whose type is not listed below, still becomes an empty
// pane, so one bad leaf does not cost the rest of the page.
void LeafView(TMultiViewMain* page, PaneNode* n, const PageTreeNode& r, int version) {
    VIEW_ATTR_15 a;
    auto data = std::make_unique<MVCDATA_16>();
    // Forcing the type sends a failed conversion to the default branch, whatever was filled in
    // before the failure.
    if (!LeafRecords(version, r, &a, data.get())) a.viewType = VIEW_TYPE_NONE;
    if (!a.stock.GetInfo()) a.stock.market = 0, a.stock.cls = 0, a.stock.index = 0;
    switch (a.viewType) {
    case VIEW_TYPE_TREND:
    case VIEW_TYPE_TECH:
    case VIEW_TYPE_F10:
        std::memset(a.tabBlockIds, 0, sizeof(a.tabBlockIds));
        break;
    case VIEW_TYPE_REPORT: {
        // The cap bounds the copy below: a stored count of 70 copies 64 ids, 128 bytes.
        uint32_t tabs = std::min<uint32_t>(a.tabCount, 64);
        data->tabCount = tabs;
        std::memcpy(data->tabBlockIds, a.tabBlockIds, tabs * sizeof(uint16_t));
        break;
    }
    case VIEW_TYPE_INTESORT:
    case VIEW_TYPE_NEWS:
    case VIEW_TYPE_TSTL:
        break;
    default: // an empty pane keeps neither attribute nor state
        // The unused state record is freed by its unique_ptr on return.
        n->pane = page->CreatePaneView(VIEW_TYPE_NONE, nullptr, nullptr, n);
        return;
    }
    // Ownership of the state record leaves this function here, as a raw pointer.
    n->pane = page->CreatePaneView(a.viewType, &a, data.release(), n);
}

// Works top down: a node gets its rectangle before its children derive theirs from it. A subtree
// is linked into its parent only after it is complete, so while a view is being created its node
// can reach the root through parent, but the root cannot yet reach the node.
PaneNode* Build(TMultiViewMain* page, PaneNode* parent, const PageTreeNode& r, int version) {
    auto* n = new PaneNode;
    n->parent = parent;
    Geometry(n, r);
    if (r.leaf) {
        LeafView(page, n, r, version);
        return n;
    }
    if (r.first) n->firstChild = Build(page, n, *r.first, version);
    if (r.second) n->secondChild = Build(page, n, *r.second, version);
    return n;
}

std::unique_ptr<PageTreeNode> Collect(TMultiViewMain* page, const PaneNode* n) {
    if (TMultiViewChild* p = n->pane) {
        // Must run before the records are read, or the file would get the state from before the
        // user's latest changes.
        CollectPaneState(page, p);
        VIEW_ATTR_FILE_VERSION_15 f;
        f.Assign(p->attr);
        // A pane without state data is written with a default-constructed record, so each leaf has
        // both records.
        MVCDATA_16 fallback;
        MVCDATA_16* d = p->paneData ? p->paneData : &fallback;
        d->StoreTabBlockNames();
        d->SyncOverlayTexts(1);
        return MakePageLeaf(f, *d, static_cast<uint32_t>(n->splitKind), n->ratio);
    }
    auto r = std::make_unique<PageTreeNode>();
    // Kind and ratio are enough, as Geometry recomputes the rectangles on loading.
    r->splitKind = static_cast<uint32_t>(n->splitKind);
    r->ratio = n->ratio;
    if (n->firstChild) r->first = Collect(page, n->firstChild);
    if (n->secondChild) r->second = Collect(page, n->secondChild);
    return r;
}

} // namespace

// Replaces the path that ReadPageFile had set, so a later save no longer refers to the file that
// failed to load.
void BuildDefaultPage(TMultiViewMain* page) {
    page->pagePath = "Default";
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_REPORT, &a);
    if (TMultiViewChild* p = page->SplitPane(page->rootNode, a, 1.0f, 1)) p->Activate();
}

namespace {

// A page file read and decoded; a file that is there but not a sound page is set aside.
bool DecodeFile(const std::string& path, DecodedPage* d) {
    std::string bytes;
    if (!IsPageFilePath(path) || !plat::ReadWholeFile(plat::ResolvePath(path), &bytes)) return false;
    std::string why;
    if (DecodePageFile(bytes, d, &why)) return true;
    std::fprintf(stderr, "page file %s set aside: %s\n", path.c_str(), why.c_str());
    SetAsidePageFile(plat::ResolvePath(path));
    return false;
}

} // namespace

bool ReadPageFile(TMultiViewMain* page, const std::string& path) {
    page->pagePath = path;
    // A shipped page comes back as the user left it: from the user's copy when there is a sound one.
    DecodedPage d;
    const std::string copy = UserCopyOfShippedPage(path);
    // The shipped file is tried only when there is no user copy or the copy fails to decode; the
    // default page comes last.
    if ((copy.empty() || !DecodeFile(copy, &d)) && !DecodeFile(path, &d)) {
        BuildDefaultPage(page);
        return true;
    }
    // The root node is not part of the file: saving starts at its first child too.
    page->rootNode->firstChild = Build(page, page->rootNode, *d.root, d.version);
    if (page->panes.GetCount() > 0) page->panes.GetAt(0)->Activate();
    return true;
}

bool WritePageFile(TMultiViewMain* page, const std::string& path, const std::string& name,
                   std::string* error) {
    std::string native = plat::ResolvePath(path);
    std::string stored = name;
    std::string old;
    // The name in an existing page file wins over the argument. The size test comes first so the
    // head can be read, and strnlen also copes with a name filling all 64 bytes.
    if (plat::ReadWholeFile(native, &old) && old.size() >= kPageHeadSize && PageMagicVersion(old.data()))
        stored.assign(old.data() + 8, strnlen(old.data() + 8, 64));
    if (!page->rootNode || !page->rootNode->firstChild) {
        if (error) *error = "the page has no panes";
        return false;
    }
    // The whole page is encoded in memory first, so a failure there leaves the old file untouched.
    auto tree = Collect(page, page->rootNode->firstChild);
    std::string bytes;
    if (!EncodePageFile(stored, *tree, &bytes)) {
        if (error) *error = "a pane's records could not be encoded";
        return false;
    }
    if (!plat::WriteFileAtomic(native, bytes)) {
        if (error) *error = "the page file " + path + " could not be written";
        return false;
    }
    return true;
}

// Returns 1 when written, -1 on failure, and 0 when there is no path to save to.
int SavePageInPlace(TMultiViewMain* page, std::string* error) {
    if (page->pagePath.empty()) return 0;
    if (!IsProtectedPagePath(page->pagePath))
        return WritePageFile(page, page->pagePath, std::string(), error) ? 1 : -1;
    // A shipped page is never written: its changes go to the user's copy, under the shipped page's name.
    const std::string copy = UserCopyOfShippedPage(page->pagePath);
    if (copy.empty()) return 0;
    std::string shipped, name;
    if (plat::ReadWholeFile(plat::ResolvePath(page->pagePath), &shipped) && shipped.size() >= kPageHeadSize &&
        PageMagicVersion(shipped.data()))
        name.assign(shipped.data() + 8, strnlen(shipped.data() + 8, 64));
    return WritePageFile(page, copy, name, error) ? 1 : -1;
}

// Returns 1 on success, 0 when no path can be used, and -1 on a write failure. If only the index
// or last-page write fails, the page file exists and the page already uses its new path.
int SavePageAsNew(TMultiViewMain* page, const std::string& name, std::string* error) {
    std::string path = NextUserPagePath();
    if (path.empty() || path.size() >= 260) {
        plat::MessageBox(page->Handle(), "页面文件的数目已经达到上限，无法创建新页面。  ", "提示",
                         plat::MB_ICONERROR | plat::MB_TOPMOST);
        return 0;
    }
    if (!WritePageFile(page, path, name, error)) return -1;
    page->pagePath = path;
    PageList& l = GetPageList();
    CPageData& e = l.entries[l.count++];
    // The copies below add no terminator; the zero fill ends a name cut to 63 bytes.
    std::memset(&e, 0, sizeof(e));
    std::memcpy(e.name, name.data(), std::min<size_t>(name.size(), 63));
    std::memcpy(e.path, path.data(), path.size());
    // The last-page file is skipped when the index write fails, but the list is reloaded either
    // way.
    bool ok = WritePageIndex() && WriteLastPage(path);
    LoadPageList();
    if (!ok && error) *error = "the page index or the last-page file could not be written";
    return ok ? 1 : -1;
}

void InstallPageFileReader() {
    TMultiViewMain::ReadPageFileHook() = [](TMultiViewMain* page, const std::string& path) {
        return ReadPageFile(page, path);
    };
}
