// Page container: split tree, layout, borders, splitter drags, page messages, view factory, back history.
#include "views/Mvmain.h"
#include "foundation/SettingDefaults.h"
#include "views/PaneRecords.h"

#include "controls/Controlpack.h"
#include "foundation/BaseLib.h"
#include "foundation/Configure.h"
#include "foundation/UtilData.h"
#include "marketdata/MarketData.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Window.h"
#include "views/Cview.h"
#include "views/FrameServices.h"
#include "views/Mvcmdbox.h"
#include "views/PageCommands.h"
#include "views/Pagemanager.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

// The feedback window of a border drag: three lines drawn over the page while the border moves.
class TTranspWnd : public QWidget {
public:
    explicit TTranspWnd(QWidget* parent) : QWidget(parent) {
        // The window lies over the page during a drag, so the mouse must pass through it for the
        // page to go on receiving the moves.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }
    void SetLine(bool vertical, int pos, int from, int length) {
        vertical_ = vertical;
        pos_ = pos;
        from_ = from;
        length_ = length;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // XOR with a white pen inverts the pixels beneath, so the line stands out on dark and
        // light content alike.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(Qt::white);
        // Three lines next to each other give a bar three pixels thick, centred on pos_.
        for (int k = -1; k <= 1; ++k) {
            if (vertical_)
                p.drawLine(pos_ + k, from_, pos_ + k, from_ + length_ - 1);
            else
                p.drawLine(from_, pos_ + k, from_ + length_ - 1, pos_ + k);
        }
    }

private:
    bool vertical_ = true;
    int pos_ = 0, from_ = 0, length_ = 0;
};

namespace {

// Rounds halves up, for values from zero upwards: 150.5 becomes 151. The cast alone would cut the
// fraction off.
int Nearest(double x) {
    return static_cast<int>(x + 0.5);
}

plat::Color Colour01() {
    return static_cast<plat::Color>(DisplaySettings.colors[0]) & 0xFFFFFF;
}

// Keeps a pane's button in step with its maximised state. A null pane, or one without a command
// box, is skipped.
void SwapCmdCode(TMultiViewChild* p, int32_t from, int32_t to) {
    TMVCmdBox* box = p ? p->CmdBox() : nullptr;
    if (!box) return;
    for (int i = 0; i < box->buttonCount; ++i)
        if (box->buttons[i] == from) box->buttons[i] = to;
    box->Redraw();
}

// History and pane data outlive a single view: ReplaceView hands them on to the next one. They are
// therefore freed here, when the pane's place in the tree goes away, and not by a plain change of
// view.
void FreeNodeData(TMultiViewChild* p) {
    delete p->history;
    p->history = nullptr;
    delete p->paneData;
    p->paneData = nullptr;
}

// How many equal-sized panes fit: 100 across, 50 down.
int MinFor(int kind) {
    return kind <= 2 ? 100 : 50;
}

} // namespace

// The function is empty until another unit assigns it, so FormCreate tests it before the call.
std::function<bool(TMultiViewMain*, const std::string&)>& TMultiViewMain::ReadPageFileHook() {
    static std::function<bool(TMultiViewMain*, const std::string&)> hook;
    return hook;
}

// The tree root, border colours, window handle and feedback window are set up before FormCreate,
// which may already create panes that refer to this page.
TMultiViewMain::TMultiViewMain(QWidget* frame, int mode, const std::string& path)
    : QWidget(frame), pageMode(mode) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves must arrive without a pressed button too, or the cursor could not change over a
    // border.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    NewRoot();
    auto* cfg = ConfigureMgr::Instance();
    char skin[64];
    std::snprintf(skin, sizeof(skin), ".\\skin\\%i\\%i\\skin.ini", cfg->GetInt(kSkinLayout),
                  cfg->GetInt(kSkinNumber));
    std::string file = plat::ResolvePath(skin);
    activeSubWndBorder = static_cast<plat::Color>(plat::IniReadInt("Color", "ActiveSubWndBorder", 0, file));
    subWndBorder = static_cast<plat::Color>(plat::IniReadInt("Color", "SubWndBorder", 0, file));
    subWndBorderInner = static_cast<plat::Color>(plat::IniReadInt("Color", "SubWndBorderInner", 0, file));
    // Mode 2 ignores the given path and goes by the fixed name.
    pagePath = mode == 2 ? "Default" : path;
    hwnd = plat::AttachWidget(this, [this](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
        return WndProc(msg, w, l);
    });
    feedback = new TTranspWnd(this);
    FormCreate();
}

TMultiViewMain::~TMultiViewMain() {
    // After FormClose the root is already null and there is nothing left to destroy.
    if (rootNode) {
        DestroyTree(rootNode);
        rootNode = nullptr;
    }
    if (hwnd) plat::DestroyWindow(hwnd);
}

// The root holds no pane itself; the page hangs below it as its first child. The size of 1 by 1
// lasts until Relayout sets the real one.
void TMultiViewMain::NewRoot() {
    rootNode = new PaneNode;
    rootNode->width = 1;
    rootNode->height = 1;
}

// Compares addresses without following p, so it can also be asked about a pane that has been
// deleted meanwhile.
bool TMultiViewMain::HasPane(const TMultiViewChild* p) const {
    if (!p) return false;
    for (int i = 0; i < panes.GetCount(); ++i)
        if (panes.GetAt(i) == p) return true;
    return false;
}

// A posted message can arrive after its pane has gone. Such a pointer is no longer in the list and
// comes back as null, which the message handlers skip.
TMultiViewChild* TMultiViewMain::PaneFromParam(plat::LParam l) const {
    auto* p = reinterpret_cast<TMultiViewChild*>(static_cast<uintptr_t>(l));
    return HasPane(p) ? p : nullptr;
}

// ---- filling and closing the page

void TMultiViewMain::FormCreate() {
    // Mode 2 reads the default page, mode 0 the given path or, if that is empty, the last page,
    // and mode 1 skips the reader. The reader reports true when it has filled the page.
    auto& reader = ReadPageFileHook();
    std::string path;
    if (pageMode == 2) {
        path = "..\\CFG\\Default.qpg";
    } else if (pageMode == 0) {
        // A path of more than 259 characters counts as empty and so leads to the default page.
        path = pagePath.empty() ? ReadLastPage() : pagePath.size() <= 259 ? pagePath : std::string();
        // "Default", like a path that names no readable file, opens the built-in default page.
        if (path.empty() || !std::ifstream(plat::ResolvePath(path), std::ios::binary))
            path = "..\\CFG\\Default.qpg";
    }
    if (pageMode != 1 && reader && reader(this, path)) return;
    // one empty pane: a page without a page-file reader, or whose file could not be read
    VIEW_ATTR_15 a;
    a.viewType = VIEW_TYPE_NONE;
    // The root has no pane yet, so SplitPane takes its simple branch and the new pane fills the
    // whole page.
    if (TMultiViewChild* p = SplitPane(rootNode, a, 1.0f, 1)) p->Activate();
}

void TMultiViewMain::AutoSave() {
    // Without a market table the page's lists could not resolve the blocks they show: what the page would
    // write now has lost them, so it is not saved over until the markets are there.
    if (MarketTable.loadState.error != 0 || GetMarketCount() == 0) return;
    // Saving needs both an assigned query and its consent; with no query set the page is not
    // saved.
    if (auto& on = GetFrameQueries().autoSavePage; on && on()) SavePage(this, 2);
}

void TMultiViewMain::LoadPage(const std::string& path, int mode) {
    // Mode 1 is the frame's start page: it has asked about saving itself.
    if (mode != 1) AutoSave();
    // Saving comes before this, since it writes the tree that is destroyed here. Whoever destroys
    // the tree must replace or clear rootNode, because the nodes themselves are deleted.
    DestroyTree(rootNode);
    panes.Clear();
    NewRoot();
    // Any mode other than 2 becomes 0, so a start page loaded with mode 1 is still read from its
    // path.
    pageMode = mode == 2 ? 2 : 0;
    pagePath = mode == 2 ? "Default" : path;
    dragging = 0;
    dragEdge = 0;
    // The drag state pointed into the old tree; left in place, the next mouse move would work on a
    // deleted node.
    dragNode = nullptr;
    activePane = nullptr;
    maximizedPane = nullptr;
    FormCreate();
    // The widget keeps its size, so no resize event would lay out the new tree.
    FormResize();
}

void TMultiViewMain::FormClose() {
    AutoSave();
    DestroyTree(rootNode);
    // With the root null, the destructor does not destroy the tree twice and a late resize returns
    // early from Relayout.
    rootNode = nullptr;
}

void TMultiViewMain::FormResize() {
    Relayout();
    update();
}

// Frees a subtree with its panes. For a pane the order matters: its node data goes first and
// FormClose runs while the object still exists, then the page's pointers to it are cleared before
// the delete.
void TMultiViewMain::DestroyTree(PaneNode* n) {
    if (!n) return;
    if (TMultiViewChild* p = n->pane) {
        FreeNodeData(p);
        p->FormClose();
        if (activePane == p) activePane = nullptr;
        if (maximizedPane == p) maximizedPane = nullptr;
        delete p;
    }
    DestroyTree(n->firstChild);
    DestroyTree(n->secondChild);
    delete n;
}

// ---- the view factory

TMultiViewChild* TMultiViewMain::CreateView(int type, const VIEW_ATTR_15* a, MVCDATA_16* data,
                                            EArray<VIEW_ATTR_15>* hist, PaneNode* n, bool emptyForUnknown) {
    // A registered creator has precedence but may return null, in which case the built-in choices
    // below apply.
    if (const ViewCreator& make = FindViewClass(type)) {
        if (TMultiViewChild* v = make(this, a, data, hist, n)) return v;
    }
    switch (type) {
    case VIEW_TYPE_TREND:
    case VIEW_TYPE_TECH:
    case VIEW_TYPE_INTESORT:
    case VIEW_TYPE_REPORT:
    case VIEW_TYPE_NEWS:
    case VIEW_TYPE_F10:
    case VIEW_TYPE_TSTL:
        return new TUnavailableView(this, type, a, data, hist, n);
    default:
        break;
    }
    // SplitPane asks for this, so a new pane of VIEW_TYPE_NONE comes up empty. ReplaceView passes
    // false and gets a quote list for an unknown type.
    if (emptyForUnknown) return new TMultiViewChild(this, data, hist, n);
    // a quote list with its defaults
    VIEW_ATTR_15 d;
    SetDefaultViewAttr(VIEW_TYPE_REPORT, &d);
    if (const ViewCreator& make = FindViewClass(VIEW_TYPE_REPORT)) {
        if (TMultiViewChild* v = make(this, &d, data, hist, n)) return v;
    }
    return new TUnavailableView(this, VIEW_TYPE_REPORT, &d, data, hist, n);
}

// ---- split tree

TMultiViewChild* TMultiViewMain::SplitPane(PaneNode* n, const VIEW_ATTR_15& a, float r, int kind) {
    // Here r is the new pane's share. Kind 1 puts it below the old one and any other kind to its
    // right. In the nodes, splitKind 1 and 2 are the left and right part, 3 and 4 the upper and
    // lower part.
    auto* x = new PaneNode;
    TMultiViewChild* view = CreateView(a.viewType, &a, nullptr, nullptr, x, true);
    x->pane = view;
    x->parent = n;
    // Panes sit in leaves, so a node that has one becomes an inner node: its pane moves down into
    // k, and the new pane x becomes k's sibling. The node n keeps its own place and ratio in the
    // tree.
    if (n->pane) {
        auto* k = new PaneNode;
        k->parent = n;
        k->pane = n->pane;
        k->pane->node = k;
        n->pane = nullptr;
        k->left = n->left;
        k->top = n->top, k->width = n->width, k->height = n->height;
        x->left = n->left, x->top = n->top, x->width = n->width, x->height = n->height;
        if (kind == 1) {
            x->splitKind = 4;
            // With a height of 400 and r = 0.25 the new pane gets 100 and starts 300 below the
            // top; the old one keeps the remaining 300. Taking the rest by subtraction avoids
            // losing a pixel to rounding.
            x->height = Nearest(r * n->height);
            x->top = n->top + n->height - x->height;
            k->splitKind = 3;
            k->height = n->height - x->height;
        } else {
            x->splitKind = 2;
            x->width = Nearest(r * n->width);
            x->left = n->left + n->width - x->width;
            k->splitKind = 1;
            k->width = n->width - x->width;
        }
        x->ratio = r;
        k->ratio = 1.0f - r;
        n->firstChild = k;
        n->secondChild = x;
        // The node rectangles are set here, but the widgets move with the next LayoutNode.
        update();
    } else {
        x->left = n->left, x->top = n->top, x->width = n->width, x->height = n->height;
        // An only child is stored as a left part with the full ratio, so LayoutNode gives it the
        // parent's whole area.
        x->splitKind = 1;
        x->ratio = 1.0f;
        n->firstChild = x;
    }
    return view;
}

// Puts the content of s in place of n. Position, splitKind and ratio of n stay, so n's parent
// notices nothing; the links from children and pane back to their node must be turned to n before
// s is deleted.
void TMultiViewMain::Absorb(PaneNode* n, PaneNode* s) {
    n->pane = s->pane;
    n->firstChild = s->firstChild;
    n->secondChild = s->secondChild;
    if (n->firstChild) n->firstChild->parent = n;
    if (n->secondChild) n->secondChild->parent = n;
    if (n->pane) n->pane->node = n;
    delete s;
}

void TMultiViewMain::ClosePane(TMultiViewChild* p) {
    if (!p || !p->node) return;
    PaneNode* q = p->node;
    PaneNode* r = q->parent;
    // The last pane of a page stays: it is the root's first child and has no sibling to take the
    // space.
    if (!r || (r == rootNode && !r->secondChild)) return;
    PaneNode* s = r->firstChild == q ? r->secondChild : r->firstChild;
    if (!s) return;
    // Another pane is activated while p is still intact, because activation calls OnDeactivate on
    // the old active pane.
    if (p->active && panes.GetCount() > 1)
        (panes.GetAt(0) == p ? panes.GetAt(1) : panes.GetAt(0))->Activate();
    r->firstChild = r->secondChild = nullptr;
    // The sibling's content moves up into the parent, so the tree keeps no inner node with a
    // single child here.
    Absorb(r, s);
    FreeNodeData(p);
    p->FormClose();
    delete q;
    if (activePane == p) activePane = nullptr;
    bool wasMax = maximizedPane == p;
    delete p;
    // While a pane is maximised LayoutNode does not move the others. The mark is therefore cleared
    // first, and then the whole tree is laid out, not just the part around the closed pane.
    if (wasMax) {
        maximizedPane = nullptr;
        r = rootNode;
    }
    LayoutNode(r, true, true);
    update();
}

// ---- activation

void TMultiViewMain::SetActivePane(TMultiViewChild* p) {
    if (!p || p == activePane) return;
    if (TMultiViewChild* a = activePane) {
        // The old pane gives up its flag before the new one gets it, and both flag and activePane
        // are set before OnActivate, which can then rely on them.
        a->active = 0;
        a->OnDeactivate();
    }
    activePane = p;
    p->active = 1;
    p->OnActivate();
    update(); // the borders of both panes are drawn with the page
    p->show();
    p->setFocus();
}

// ---- layout

void TMultiViewMain::LayoutNode(PaneNode* n, bool apply, bool fill) {
    // Works out a node's rectangle from its parent's, so the parent has to be right first. With
    // apply the widgets are moved as well; with fill, childless nodes receive an empty pane. The
    // root has no parent and keeps the size Relayout gave it.
    if (!n) return;
    if (PaneNode* p = n->parent) {
        switch (n->splitKind) {
        case 1:
            n->width = Nearest(p->width * static_cast<double>(n->ratio));
            n->left = p->left, n->top = p->top, n->height = p->height;
            break;
        case 2:
            n->width = Nearest(static_cast<double>(n->ratio) * p->width);
            // The right part is measured from the parent's far edge. For a parent 301 wide and
            // ratios of 0.5, both parts round to 151 and the right one starts at 150: they overlap
            // by one pixel and leave no gap.
            n->left = p->left + p->width - n->width, n->top = p->top, n->height = p->height;
            break;
        case 3:
            n->height = Nearest(static_cast<double>(n->ratio) * p->height);
            n->top = p->top, n->left = p->left, n->width = p->width;
            break;
        case 4:
            n->height = Nearest(static_cast<double>(n->ratio) * p->height);
            n->top = p->top + p->height - n->height, n->left = p->left, n->width = p->width;
            break;
        default:
            break;
        }
    }
    // Node rectangles are kept up to date even while a pane is maximised, but the widgets are left
    // as they are.
    if (apply && !maximizedPane && n->pane) {
        // Leaves room for the two border lines. In a node at 0 with a width of 300 the pane covers
        // 2 to 296, the right border lines lie at 297 and 298, and pixel 299 remains spare.
        n->pane->setGeometry(n->left + 2, n->top + 2, n->width - 5, n->height - 5);
        n->pane->show();
        if (!n->pane->ready) plat::PostMessage(n->pane->Handle(), WM_PANE_READY, 0, 0);
    }
    // The second child goes first. Where the first child turns out too small and changes the
    // ratio, the second has to be laid out again below; in the opposite case the first is still to
    // come.
    for (int which = 0; which < 2; ++which) {
        PaneNode* c = which == 0 ? n->secondChild : n->firstChild;
        if (!c) continue;
        // Only a childless node without a pane needs the filling below. Without fill it is merely
        // measured.
        if (c->pane || c->firstChild || c->secondChild || !fill) {
            LayoutNode(c, apply, fill);
            continue;
        }
        PaneNode* s = c == n->firstChild ? n->secondChild : n->firstChild;
        int e = c->splitKind <= 2 ? n->width : n->height;
        int m = MinFor(c->splitKind);
        if (static_cast<int>(e * static_cast<double>(c->ratio)) < m && s) {
            // Two parts of minimum size do not fit, so the empty one is dropped and its sibling
            // takes the whole node. At a width of 180 and a ratio of 0.2 the empty part would have
            // 36 pixels, and 180 is less than twice 100.
            if (e < 2 * m) {
                n->firstChild = n->secondChild = nullptr;
                delete c;
                Absorb(n, s);
                LayoutNode(n, apply, fill);
                // The children looped over are gone or have moved, and n has just been laid out
                // anew.
                return;
            }
            // There is room for both, so the empty part grows to the minimum: in a width of 400
            // its ratio becomes 0.25 and the sibling's 0.75.
            c->ratio = static_cast<float>(m) / static_cast<float>(e);
            s->ratio = 1.0f - c->ratio;
            if (s == n->secondChild) LayoutNode(s, apply, fill);
        }
        c->pane = new TMultiViewChild(this, nullptr, nullptr, c);
        LayoutNode(c, apply, fill);
        if (!c->pane->ready) plat::PostMessage(c->pane->Handle(), WM_PANE_READY, 0, 0);
    }
}

void TMultiViewMain::Relayout() {
    if (!rootNode) return;
    // One more than the widget, so that the spare pixel at the right and lower end of the
    // outermost nodes falls outside the page.
    rootNode->width = width() + 1;
    rootNode->height = height() + 1;
    LayoutNode(rootNode->firstChild, true, true);
    LayoutNode(rootNode->secondChild, true, true);
    // The maximised pane does not follow its node's rectangle but the page's size, so it is placed
    // separately.
    if (maximizedPane) PlaceMaximized(maximizedPane);
}

void TMultiViewMain::PlaceMaximized(TMultiViewChild* p) {
    p->setGeometry(2, 2, width() - 4, height() - 4);
    p->show();
    if (!p->ready) plat::PostMessage(p->Handle(), WM_PANE_READY, 0, 0);
}

void TMultiViewMain::ShowOtherPanes(PaneNode* n, bool show) {
    // Needs maximizedPane to tell which pane to leave alone. Callers must therefore run it before
    // they clear that pointer.
    if (!n || !maximizedPane) return;
    if (n->pane && n->pane != maximizedPane) n->pane->setVisible(show);
    ShowOtherPanes(n->firstChild, show);
    ShowOtherPanes(n->secondChild, show);
}

// ---- borders and painting

void TMultiViewMain::PaintBorders(plat::Canvas& c, const PaneNode* n) {
    if (!n) return;
    if (TMultiViewChild* p = n->pane) {
        // The right and bottom values are the node's size less one, which leaves out the spare
        // pixel and makes the frame close around the pane placed by LayoutNode.
        plat::Rect r{n->left, n->top, n->left + n->width - 1, n->top + n->height - 1};
        plat::Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        if (p->active) {
            c.FrameRect(r, activeSubWndBorder);
            c.FrameRect(inner, activeSubWndBorder);
        } else {
            c.FrameRect(r, subWndBorder);
            // Other inactive views have no inner line; the page background shows through there.
            if (p->attr.viewType == VIEW_TYPE_REPORT) c.FrameRect(inner, subWndBorderInner);
        }
    }
    PaintBorders(c, n->firstChild);
    PaintBorders(c, n->secondChild);
}

void TMultiViewMain::FormPaint(plat::Canvas& c) {
    // The page erases no background elsewhere, so the whole area is filled before the borders go
    // on top.
    c.FillRect({0, 0, width(), height()}, Colour01());
    if (!maximizedPane) {
        PaintBorders(c, rootNode);
        return;
    }
    c.FrameRect({0, 0, width(), height()}, activeSubWndBorder);
    c.FrameRect({1, 1, width() - 1, height() - 1}, activeSubWndBorder);
}

void TMultiViewMain::paintEvent(QPaintEvent* e) {
    controls::PaintFace(this, e, [this](plat::Canvas& c) { FormPaint(c); });
}

void TMultiViewMain::resizeEvent(QResizeEvent*) {
    FormResize();
    // The feedback window covers exactly the page, so page coordinates can be used for its line
    // unchanged.
    feedback->setGeometry(rect());
}

// ---- border drags

PaneNode* TMultiViewMain::HitTestEdge(PaneNode* n, int x, int y, int* edge) const {
    if (!n) return nullptr;
    // Edges are numbered 1 left, 2 right, 3 top and 4 bottom, each a band two pixels wide inside
    // the node. For a node at 0 with a width of 300 these are x = 0 to 1 and 298 to 299. In a
    // corner the left or right edge wins.
    bool inY = y >= n->top && y < n->top + n->height;
    bool inX = x >= n->left && x < n->left + n->width;
    int e = 0;
    if (x >= n->left && x < n->left + 2 && inY)
        e = 1;
    else if (x >= n->left + n->width - 2 && x <= n->left + n->width - 1 && inY)
        e = 2;
    else if (y >= n->top && y < n->top + 2 && inX)
        e = 3;
    else if (y >= n->top + n->height - 2 && y <= n->top + n->height - 1 && inX)
        e = 4;
    if (e) {
        *edge = e;
        // A node is tested before its children, so where edges coincide the outermost node is
        // returned and the drag moves the larger division.
        return n;
    }
    if (PaneNode* hit = HitTestEdge(n->firstChild, x, y, edge)) return hit;
    return HitTestEdge(n->secondChild, x, y, edge);
}

// Counts how many panes lie in a row in one direction, 1 for across and 2 for down. A split along
// the direction adds both sides, a split the other way takes the larger. One pane beside a column
// of two gives 2 across and 2 down.
int TMultiViewMain::CountPanes(const PaneNode* n, int direction) {
    if (!n) return 0;
    if (n->pane) return 1;
    if (!n->firstChild || !n->secondChild)
        return CountPanes(n->firstChild ? n->firstChild : n->secondChild, direction);
    int a = CountPanes(n->firstChild, direction), b = CountPanes(n->secondChild, direction);
    bool across = n->firstChild->splitKind <= 2;
    if ((direction == 1) == across) return a + b;
    return a > b ? a : b;
}

bool TMultiViewMain::ClampToMinSize(int* size, const PaneNode* n, int direction) {
    // An empty node has no minimum and may shrink to nothing.
    if (!n->pane && !n->firstChild && !n->secondChild) return false;
    // Two panes side by side need 200 across, so a wanted size of 150 is raised to 200 and the
    // result is true.
    int min = (n->pane ? 1 : CountPanes(n, direction)) * (direction == 1 ? 100 : 50);
    if (*size >= min) return false;
    *size = min;
    return true;
}

void TMultiViewMain::MouseDown(int x, int y) {
    if (maximizedPane) return;
    int edge = 0;
    PaneNode* hit = HitTestEdge(rootNode, x, y, &edge);
    if (!hit) return;
    feedback->setGeometry(rect());
    // Panes are created after the feedback window and would otherwise lie above it.
    feedback->raise();
    bool vertical = edge <= 2;
    feedback->SetLine(vertical, vertical ? x : y, vertical ? hit->top : hit->left,
                      vertical ? hit->height : hit->width);
    feedback->show();
    dragging = 1;
    dragEdge = edge;
    dragNode = hit;
    // Later moves are measured from this point, which DragEdge advances as the border follows.
    dragPoint = plat::MakeLParam(x, y);
}

void TMultiViewMain::DragEdge(int x, int y) {
    PaneNode* n = dragNode;
    if (!n) return;
    bool horizontal = dragEdge <= 2;
    int stored = horizontal ? plat::GetXParam(dragPoint) : plat::GetYParam(dragPoint);
    int d = (horizontal ? x : y) - stored;
    if (d == 0) return;
    int dir = horizontal ? 1 : 2;
    // Pulling the page's own edge inward opens a new area there. The existing content r and an
    // empty node l are put under a new node between them and the root; moving outward does
    // nothing.
    if (n == rootNode) {
        bool inward = (dragEdge == 1 && d > 0) || (dragEdge == 2 && d < 0) || (dragEdge == 3 && d > 0) ||
                      (dragEdge == 4 && d < 0);
        PaneNode* r = rootNode->firstChild;
        if (!inward || maximizedPane || !r) return;
        auto* l = new PaneNode;
        auto* in = new PaneNode;
        in->parent = rootNode;
        in->left = r->left, in->top = r->top, in->width = r->width, in->height = r->height;
        in->splitKind = 1;
        in->ratio = 1.0f;
        rootNode->firstChild = in;
        l->parent = r->parent = in;
        // From the left or top edge the new area comes first, from the right or bottom edge
        // second.
        bool lFirst = dragEdge == 1 || dragEdge == 3;
        in->firstChild = lFirst ? l : r;
        in->secondChild = lFirst ? r : l;
        int along = horizontal ? 1 : 3;
        in->firstChild->splitKind = along;
        in->secondChild->splitKind = along + 1;
        int extent = horizontal ? r->width : r->height;
        // The new area starts as wide as the mouse has moved: 8 pixels of 800 give a ratio of
        // 0.01.
        l->ratio = extent > 0 ? static_cast<float>(std::abs(d)) / static_cast<float>(extent) : 0.0f;
        r->ratio = 1.0f - l->ratio;
        // The mouse now holds the opposite edge of the new node: a drag from the page's left edge
        // goes on with the new node's right edge.
        static const int kNext[5] = {0, 2, 1, 4, 3};
        dragNode = l;
        dragEdge = kNext[dragEdge];
        // Without fill, since the new area is still only a few pixels and would at once be merged
        // away or widened to the minimum. It gets its pane from the Relayout in MouseUp.
        LayoutNode(in, false, false);
        feedback->SetLine(horizontal, horizontal ? x : y, horizontal ? in->top : in->left,
                          horizontal ? in->height : in->width);
        dragPoint = plat::MakeLParam(x, y);
        return;
    }
    PaneNode* p = n->parent;
    if (!p) return;
    bool needSecond = dragEdge == 1 || dragEdge == 3;
    // A left or top edge divides two siblings only for the second child, a right or bottom edge
    // only for the first. In other cases there is no sibling across the edge and the drag has no
    // effect.
    if ((needSecond ? p->secondChild : p->firstChild) != n) return;
    PaneNode* f = p->firstChild;
    PaneNode* s = p->secondChild;
    if (!f || !s) return;
    auto sizeOf = [horizontal](const PaneNode* k) { return horizontal ? k->width : k->height; };
    // The part that shrinks sets the limit. If the second part is a single pane 120 wide and the
    // mouse moves 40 to the right, its size of 80 is raised to 100 and d is cut to 20.
    if (d > 0) {
        int size = sizeOf(s) - d;
        if (ClampToMinSize(&size, s, dir)) d = sizeOf(s) - size;
    } else {
        int size = sizeOf(f) + d;
        if (ClampToMinSize(&size, f, dir)) d = size - sizeOf(f);
    }
    if (d == 0) return;
    int parentSize = sizeOf(p);
    // The ratio follows from pixel sizes, and the other part gets the remainder, so both still add
    // up to 1.
    f->ratio = static_cast<float>(sizeOf(f) + d) / static_cast<float>(parentSize);
    s->ratio = 1.0f - f->ratio;
    feedback->SetLine(horizontal, stored + d, horizontal ? n->top : n->left,
                      horizontal ? n->height : n->width);
    // The nodes are updated without moving the widgets, so the panes stay put during the drag
    // while further moves calculate with the new sizes.
    LayoutNode(f, false, true);
    LayoutNode(s, false, true);
    // Stores where the border really stands, not the mouse. When the limit has held it back, it
    // stays there until the mouse returns to it. The other coordinate is not read during a drag
    // and is left at 0.
    dragPoint = horizontal ? plat::MakeLParam(stored + d, 0) : plat::MakeLParam(0, stored + d);
}

void TMultiViewMain::MouseMove(plat::WParam keys, int x, int y) {
    if (dragging) {
        // The comparison is exact, so the border pauses while the right button is held down too.
        if (keys == plat::MK_LBUTTON) DragEdge(x, y);
        return;
    }
    int edge = 0;
    if (!maximizedPane) HitTestEdge(rootNode, x, y, &edge);
    if (edge == 1 || edge == 2)
        setCursor(Qt::SplitHCursor);
    else if (edge == 3 || edge == 4)
        setCursor(Qt::SplitVCursor);
    else
        unsetCursor();
}

void TMultiViewMain::MouseUp() {
    if (!dragging) return;
    feedback->hide();
    // Moves the widgets to the dragged sizes and fills an area newly opened at the page's edge.
    // Empty nodes may be merged away here, so dragNode must not be used afterwards and is cleared
    // below.
    Relayout();
    update();
    dragging = 0;
    dragEdge = 0;
    dragNode = nullptr;
    dragPoint = 0;
}

void TMultiViewMain::mousePressEvent(QMouseEvent* e) {
    // Qt's mouse events are turned into window messages, so they share one handler with messages
    // that come in through the page's handle.
    if (e->button() == Qt::LeftButton)
        WndProc(plat::WM_LBUTTONDOWN, plat::MK_LBUTTON,
                plat::MakeLParam(static_cast<int>(e->position().x()), static_cast<int>(e->position().y())));
}

void TMultiViewMain::mouseMoveEvent(QMouseEvent* e) {
    plat::WParam keys = 0;
    if (e->buttons() & Qt::LeftButton) keys |= plat::MK_LBUTTON;
    if (e->buttons() & Qt::RightButton) keys |= plat::MK_RBUTTON;
    WndProc(plat::WM_MOUSEMOVE, keys,
            plat::MakeLParam(static_cast<int>(e->position().x()), static_cast<int>(e->position().y())));
}

void TMultiViewMain::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) WndProc(plat::WM_LBUTTONUP, 0, 0);
}

void TMultiViewMain::keyPressEvent(QKeyEvent* e) {
    uint32_t vk = plat::KeyEventVirtualKey(e);
    // A key that reaches the page itself is meant for the active pane. Keys without a virtual key
    // code are not passed on.
    if (activePane && vk) plat::PostMessage(activePane->Handle(), plat::WM_KEYDOWN, vk, 0);
    QWidget::keyPressEvent(e);
}

// ---- maximising

void TMultiViewMain::MaximizePane(TMultiViewChild* p, int on) {
    if (!p) return;
    if (on) {
        if (p->maximized) return;
        if (TMultiViewChild* m = maximizedPane) {
            m->maximized = 0;
            SwapCmdCode(m, MVCMD_RESTORE, MVCMD_MAXIMIZE);
            // Runs while maximizedPane still names the previous pane, as ShowOtherPanes depends on
            // it; the hiding below then uses the new one.
            ShowOtherPanes(rootNode, true);
        }
        maximizedPane = p;
        SwapCmdCode(p, MVCMD_MAXIMIZE, MVCMD_RESTORE);
        p->maximized = 1;
        ShowOtherPanes(rootNode, false);
        PlaceMaximized(p);
        if (!p->active) p->Activate();
    } else {
        // A restore request for a pane that is not the maximised one is ignored.
        if (p != maximizedPane) return;
        SwapCmdCode(p, MVCMD_RESTORE, MVCMD_MAXIMIZE);
        p->maximized = 0;
        // The order matters: the others are shown while maximizedPane is set, and it is cleared
        // before Relayout, which would otherwise leave the widgets where they were.
        ShowOtherPanes(rootNode, true);
        maximizedPane = nullptr;
        Relayout();
    }
    update();
}

// ---- history and view replacement

void TMultiViewMain::AddToHistory(TMultiViewChild* old, EArray<VIEW_ATTR_15>* h) {
    // The newest entry is at the end. An older entry of the same view type is removed first, so
    // repeated switching between two views does not fill the list.
    if (!h) return;
    const VIEW_ATTR_15& a = old->attr;
    int t = a.viewType;
    for (int i = h->GetCount() - 1; i >= 0; --i) {
        const VIEW_ATTR_15& e = h->GetData()[i];
        if (e.viewType != t) continue;
        // Intraday records that differ in this flag, ticks or minutes, count as different views
        // and are both kept.
        if (t == VIEW_TYPE_TREND && ((e.viewFlags ^ a.viewFlags) & 0x08)) continue;
        if (i == 0 && IsListView(t)) break; // the list a node started from stays at the bottom
        h->RemoveAt(i, 1);
        break;
    }
    // At 20 entries the five oldest go, so the list holds 16 after the new one is added.
    if (h->GetCount() >= 20) h->RemoveAt(0, 5);
    h->Add(a);
}

TMultiViewChild* TMultiViewMain::ReplaceView(PaneNode* n, const VIEW_ATTR_15& a0, int activateFrame,
                                             int newsFlag, int save) {
    // The new view is built while the old one still exists and takes over its pane data and
    // history. The old view is then closed, recorded in the history and deleted; the pointer p is
    // invalid for the caller from then on.
    TMultiViewChild* p = n ? n->pane : nullptr;
    if (!p) return nullptr;
    (void)newsFlag;
    (void)activateFrame;
    VIEW_ATTR_15 a = a0;
    // The old view's settings go into the pane data before the new view is handed the same record.
    if (save) CollectPaneState(this, p);
    int t = a.viewType;
    if ((t == VIEW_TYPE_TREND || t == VIEW_TYPE_TECH || t == VIEW_TYPE_F10) && a.GetSourceList())
        StkListAddRef(a.GetSourceList());
    if (activePane && !IsListView(t)) {
        a.LoadPropertyFlags();
        int at = activePane->attr.viewType;
        // The 0x8000 flag is carried over from the active pane: set if that is a quote list, or if
        // it is not a VIEW_TYPE_TSTL view and has the flag itself. Otherwise it is cleared.
        bool set =
            at == VIEW_TYPE_REPORT || (at != VIEW_TYPE_TSTL && (activePane->attr.propertyFlags & 0x8000));
        a.propertyFlags = set ? (a.propertyFlags | 0x8000u) : (a.propertyFlags & ~0x8000u);
        a.SavePropertyFlags();
    }
    TMultiViewChild* v = CreateView(t, &a, p->paneData, p->history, n, false);
    if (maximizedPane && !p->maximized) v->hide(); // another pane covers the page
    v->linked = p->linked;
    v->requestTag = p->requestTag;
    // The node must point to the new view before it is activated and laid out, since LayoutNode
    // places whatever pane the node holds.
    n->pane = v;
    if (p->active) v->Activate();
    // The maximised state passes to the new view, including the button that offers to restore. The
    // flag moves by hand because MaximizePane would treat this as a change between two panes.
    if (p->maximized) {
        p->maximized = 0;
        v->maximized = 1;
        maximizedPane = v;
        SwapCmdCode(v, MVCMD_MAXIMIZE, MVCMD_RESTORE);
        Relayout();
    } else {
        LayoutNode(n, true, true);
    }
    p->FormClose();
    // The record is read from the old view, so this has to happen before the delete.
    AddToHistory(p, p->history);
    if (activePane == p) activePane = nullptr;
    delete p;
    std::memset(v->attr.webUrl, 0, sizeof(v->attr.webUrl));
    // At most the size less one is copied into the zeroed field, so the address stays terminated.
    std::memcpy(v->attr.webUrl, a.webUrl, strnlen(a.webUrl, sizeof(a.webUrl) - 1));
    return v;
}

TMultiViewChild* TMultiViewMain::GoBack(TMultiViewChild* p) {
    if (!p || !p->node) return p;
    EArray<VIEW_ATTR_15>* h = p->history;
    int t = p->attr.viewType;
    int count = h ? h->GetCount() : 0;
    if (count == 0) {
        // With nothing to return to, a list stays as it is, and any other view goes to a quote
        // list on the same stock and block.
        if (IsListView(t)) return p;
        VIEW_ATTR_15 a;
        SetDefaultViewAttr(VIEW_TYPE_REPORT, &a);
        std::memcpy(static_cast<void*>(&a.stock), &p->attr.stock, 4);
        a.currentBlock = p->attr.currentBlock;
        TMultiViewChild* v = ReplaceView(p->node, a, 1, 1, 1);
        // ReplaceView has just recorded the view that was left. Removing it again keeps a second
        // step back from returning to it.
        if (v && v->history && v->history->GetCount() > 0) v->history->RemoveLast(1);
        return v;
    }
    if (count == 1 && h->GetData()[0].viewType == t) return p;
    // A copy, because ReplaceView changes the history while the record is still in use.
    VIEW_ATTR_15 l = h->GetLast();
    if (l.viewType == VIEW_TYPE_NONE && IsListView(t)) {
        h->RemoveLast(1);
        return p;
    }
    // The list comes back on the stock shown now, not the one it was left with, and moves to a
    // block found for that stock. For a stock of another market the recorded state is kept.
    if (l.viewType == VIEW_TYPE_REPORT && l.stock.market == p->attr.stock.market) {
        std::memcpy(static_cast<void*>(&l.stock), &p->attr.stock, 4);
        int32_t id = 0;
        auto& find = GetViewServices().findBlockOfStock;
        if (find && find(l.stock, &id)) l.currentBlock = id;
    } else if (l.viewType == VIEW_TYPE_TSTL) {
        std::memcpy(static_cast<void*>(&l.stock), &p->attr.stock, 4);
    } else if (l.viewType == VIEW_TYPE_TREND || l.viewType == VIEW_TYPE_TECH || l.viewType == VIEW_TYPE_F10) {
        // a chart or F10 pane passes its own list on; the new view's reference is added by ReplaceView
        l.SetSource(0, 0);
    }
    TMultiViewChild* v = ReplaceView(p->node, l, 1, 1, 1);
    if (!v || !v->history) return v;
    // The history now ends with the entry gone back to and the view just left. Both are removed:
    // list, chart A, chart B becomes list alone. With one or two entries and a list at the bottom,
    // that list stays. ReplaceView has added an entry, so index 0 exists.
    int n = v->history->GetCount();
    int first = v->history->GetData()[0].viewType;
    if ((n == 1 || n == 2) && IsListView(first))
        v->history->RemoveLast(n - 1);
    else
        v->history->RemoveLast(2);
    return v;
}

TMultiViewChild* TMultiViewMain::FindView(int viewType, int any) const {
    // The active pane has precedence over the page's order. With any at 0 only linked panes count.
    if (activePane && activePane->attr.viewType == viewType && (any || activePane->linked)) return activePane;
    for (int i = 0; i < panes.GetCount(); ++i) {
        TMultiViewChild* p = panes.GetAt(i);
        if (p->attr.viewType == viewType && (any || p->linked)) return p;
    }
    return nullptr;
}

int TMultiViewMain::ShowInLinkedViews(const VIEW_ATTR_15& a, int maximizeFirst) {
    int result = 0;
    bool posted = false;
    int count = panes.GetCount();
    // Notify may change the list of panes. Both limits together keep the loop from visiting added
    // panes and from running past a shortened list.
    for (int i = 0; i < count && i < panes.GetCount(); ++i) {
        TMultiViewChild* p = panes.GetAt(i);
        int t = p->attr.viewType;
        if ((!IsChartView(t) && t != VIEW_TYPE_F10) || !p->linked) continue;
        // One reference is added for each receiver, before it is handed the record.
        if (a.GetSourceList()) StkListAddRef(a.GetSourceList());
        VIEW_ATTR_15 copy = a; // the receiver sees a record that lives for the call
        p->Notify(NOTIFY_SHOW_STOCK, a.stock, a.currentBlock, reinterpret_cast<intptr_t>(&copy));
        // One pane can be maximised, so the first suitable one gets the message. It is posted and
        // takes effect after the loop.
        if (maximizeFirst && p != maximizedPane && !posted) {
            plat::PostMessage(hwnd, WM_PAGE_MAXIMIZE_PANE, 0,
                              static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(p)));
            posted = true;
        }
        // The last pane served decides the result: 1 for a chart, 0 for F10, and also 0 if no pane
        // was linked.
        result = IsChartView(t) ? 1 : 0;
    }
    return result;
}

// ---- page messages

void TMultiViewMain::Split(TMultiViewChild* p, bool horizontal) {
    if (maximizedPane || !p->node) return;
    PaneNode* n = p->node;
    // Both halves must reach the minimum, 50 in height or 100 in width, hence twice that before
    // the split.
    if ((horizontal && n->height < 100) || (!horizontal && n->width < 200)) {
        plat::MessageBox(hwnd, "已有窗口太小，无法切分。  ", plat::kTitleInfo,
                         plat::MB_ICONERROR | plat::MB_TOPMOST);
        return;
    }
    VIEW_ATTR_15 a;
    a.viewType = VIEW_TYPE_NONE;
    SplitPane(n, a, 0.5f, horizontal ? 1 : 2);
    // The pane that was split stays the active one, not the new empty one.
    p->Activate();
    LayoutNode(n, true, true);
}

void TMultiViewMain::ContentSwitch(uint32_t msg, TMultiViewChild* p, plat::WParam wParam) {
    int t = p->attr.viewType;
    int want = 0;
    switch (msg) {
    case WM_PAGE_SHOW_REPORT:
        want = VIEW_TYPE_REPORT;
        break;
    case WM_PAGE_SHOW_KLINE:
        want = VIEW_TYPE_TECH;
        break;
    case WM_PAGE_SHOW_F10:
        want = VIEW_TYPE_F10;
        break;
    case WM_PAGE_SHOW_NEWS:
        want = VIEW_TYPE_NEWS;
        break;
    case WM_PAGE_SHOW_TQUOTE:
        want = VIEW_TYPE_TSTL;
        break;
    case WM_PAGE_SHOW_TICK:
    case WM_PAGE_SHOW_TREND:
        want = VIEW_TYPE_TREND;
        break;
    case WM_PAGE_SHOW_WEB:
        want = VIEW_TYPE_NEWS;
        break;
    default:
        return;
    }
    // An intraday view switches between ticks and minutes itself, and shows a given day.
    if (t == want) {
        if (want == VIEW_TYPE_TREND && (msg == WM_PAGE_SHOW_TICK || msg == WM_PAGE_SHOW_TREND))
            plat::SendMessage(p->Handle(), msg, wParam, 0);
        return;
    }
    VIEW_ATTR_15 a;
    bool found = false;
    if (p->history) {
        // The most recent record of the wanted type is used, so the view returns with the settings
        // it was left with.
        for (int i = p->history->GetCount() - 1; i >= 0 && !found; --i) {
            const VIEW_ATTR_15& e = p->history->GetData()[i];
            if (e.viewType != want) continue;
            a = e;
            found = true;
        }
    }
    if (!found) SetDefaultViewAttr(want, &a);
    // The stock and block come from the pane's present view, not from the record; an empty pane
    // has none to pass on.
    if (t != VIEW_TYPE_NONE) {
        std::memcpy(static_cast<void*>(&a.stock), &p->attr.stock, 4);
        a.currentBlock = p->attr.currentBlock;
    }
    int newsFlag = 1;
    // Without a confirmed address the news pane opens on its own start page, whatever the history held.
    if (msg == WM_PAGE_SHOW_WEB) std::memset(a.webUrl, 0, sizeof(a.webUrl));
    if (msg == WM_PAGE_SHOW_WEB &&
        ConfigureMgr::Instance()->GetInt(kEnableCreateWebPage) == 1) {
        // One address dialog at a time; a second request while it is open is dropped.
        static bool asking = false;
        auto& ask = GetFrameQueries().askWebAddress;
        if (asking) return;
        asking = true;
        std::string address;
        const bool ok = ask && ask(&address);
        asking = false;
        // The pane may have been closed while the dialog was open, so its pointer is looked up
        // again before it is used.
        if (!PaneFromParam(static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(p)))) return;
        if (ok) {
            address.resize(std::min(address.size(), sizeof(a.webUrl) - 1));
            std::memset(a.webUrl, 0, sizeof(a.webUrl));
            std::memcpy(a.webUrl, address.data(), address.size());
            // Also kept in the old view's record, which ReplaceView then puts into the history.
            std::memcpy(p->attr.webUrl, a.webUrl, sizeof(a.webUrl));
            newsFlag = 0;
        }
    }
    if (want == VIEW_TYPE_TREND && msg == WM_PAGE_SHOW_TICK) a.viewFlags |= 0x08;
    if (want == VIEW_TYPE_TREND && msg == WM_PAGE_SHOW_TREND) a.viewFlags &= ~0x08u;
    a.SetSource(0, 0); // no list to page through comes from a view of this build
    TMultiViewChild* v = ReplaceView(p->node, a, 1, newsFlag, 1);
    // The given day is passed to the new view by a second round: the message comes back with the
    // new pane, finds the type already right and is forwarded to the view.
    if (v && want == VIEW_TYPE_TREND && msg == WM_PAGE_SHOW_TREND && wParam)
        plat::PostMessage(hwnd, msg, wParam, static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(v)));
}

plat::LResult TMultiViewMain::WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    switch (msg) {
    case WM_PAGE_MAXIMIZE_PANE:
    case WM_PAGE_RESTORE_PANE:
        if (TMultiViewChild* p = PaneFromParam(lParam)) MaximizePane(p, msg == WM_PAGE_MAXIMIZE_PANE);
        return 0;
    case WM_PAGE_SPLIT_H:
    case WM_PAGE_SPLIT_V:
        if (TMultiViewChild* p = PaneFromParam(lParam)) Split(p, msg == WM_PAGE_SPLIT_H);
        return 0;
    case WM_PAGE_CLOSE_PANE:
        // A maximised pane must be restored before it can be closed.
        if (TMultiViewChild* p = PaneFromParam(lParam); p && !p->maximized) ClosePane(p);
        return 0;
    case WM_PAGE_SHOW_REPORT:
    case WM_PAGE_SHOW_TICK:
    case WM_PAGE_SHOW_TREND:
    case WM_PAGE_SHOW_KLINE:
    case WM_PAGE_SHOW_F10:
    case WM_PAGE_SHOW_NEWS:
    case WM_PAGE_SHOW_WEB:
    case WM_PAGE_SHOW_TQUOTE:
        if (TMultiViewChild* p = PaneFromParam(lParam)) ContentSwitch(msg, p, wParam);
        return 0;
    case WM_PAGE_BACK:
        if (TMultiViewChild* p = PaneFromParam(lParam)) GoBack(p);
        return 0;
    case WM_PAGE_STEP_BACK:
    case WM_PAGE_STEP_FORWARD:
        // Chart panes step themselves (the K-line and intraday views turn it into their keys).
        if (TMultiViewChild* p = PaneFromParam(lParam); p && IsChartView(p->attr.viewType))
            plat::SendMessage(p->Handle(), msg, wParam, 0);
        return 0;
    case plat::WM_ERASEBKGND:
        // Reports the background as done, since FormPaint fills the whole page itself; erasing
        // first would flicker.
        return 1;
    case plat::WM_LBUTTONDOWN:
        MouseDown(plat::GetXParam(lParam), plat::GetYParam(lParam));
        return 0;
    case plat::WM_MOUSEMOVE:
        MouseMove(wParam, plat::GetXParam(lParam), plat::GetYParam(lParam));
        return 0;
    case plat::WM_LBUTTONUP:
        MouseUp();
        return 0;
    default:
        return plat::DefaultWindowProc(hwnd, msg, wParam, lParam);
    }
}

// ---- pane state

PaneRecordCollector& PaneRecordCollectorFor(int viewType) {
    static std::map<int, PaneRecordCollector> collectors;
    // The look-up adds an empty entry for a type not seen before, so callers test the result. Map
    // entries do not move, and the reference stays valid as more types are added.
    return collectors[viewType];
}

void CollectPaneState(TMultiViewMain*, TMultiViewChild* pane) {
    // A pane without a data record, such as an empty one, has nothing to collect into.
    if (!pane || !pane->paneData) return;
    MVCDATA_16* d = pane->paneData;
    const VIEW_ATTR_15& a = pane->attr;
    switch (a.viewType) {
    case VIEW_TYPE_TREND:
        d->trendPaneCount = a.chartPaneCount;
        d->propertyFlags = a.propertyFlags;
        break;
    case VIEW_TYPE_TECH:
        d->currentBlock = a.currentBlock;
        d->chartPaneCount = a.chartPaneCount;
        for (uint32_t i = 0; i < 6 && i < a.chartPaneCount; ++i)
            std::memcpy(d->paneIndicators[i], a.paneIndicators[i], 16);
        d->propertyFlags = a.propertyFlags;
        if (auto& collect = PaneRecordCollectorFor(VIEW_TYPE_TECH)) collect(pane, d);
        break;
    case VIEW_TYPE_REPORT: {
        // The collector runs first, so the fields taken from the attributes below have the last
        // word.
        if (auto& collect = PaneRecordCollectorFor(VIEW_TYPE_REPORT)) collect(pane, d);
        // The copies are limited to 64 tabs and 128 columns whatever the counts say; a column id
        // takes one byte, a tab id two.
        uint32_t tabs = a.tabCount > 64 ? 64 : a.tabCount;
        uint32_t cols = a.columnCount > 128 ? 128 : a.columnCount;
        d->tabCount = a.tabCount;
        std::memcpy(d->tabBlockIds, a.tabBlockIds, tabs * sizeof(uint16_t));
        d->currentBlock = a.currentBlock;
        d->columnCount = a.columnCount;
        std::memcpy(d->columnIds, a.columnIds, cols);
        d->sortColumn = a.sortColumn;
        d->fixedColumns = a.fixedColumns;
        break;
    }
    default:
        break;
    }
    d->linked = pane->linked;
}
