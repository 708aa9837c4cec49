// The page: a split tree of panes with its layout, borders, splitter drags, page messages, the view
// factory by view type and each pane node's back history.
#pragma once

#include "foundation/EArray.h"
#include "platform/Canvas.h"
#include "views/Mvchild.h"

#include <QWidget>

#include <functional>
#include <string>

// One node of a page's split tree.
struct PaneNode {
    PaneNode* parent = nullptr;
    PaneNode* firstChild = nullptr;  // left or top part
    PaneNode* secondChild = nullptr; // right or bottom part
    TMultiViewChild* pane = nullptr;
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t splitKind = 1; // 1 left, 2 right, 3 top, 4 bottom part of the parent
    float ratio = 1.0f;
};

class TTranspWnd;

class TMultiViewMain : public QWidget {
public:
    // pageMode 0: open the path or the last page; 1: one empty pane; 2: the default page.
    TMultiViewMain(QWidget* frame, int pageMode, const std::string& path);
    ~TMultiViewMain() override;

    void FormCreate();
    void LoadPage(const std::string& path, int mode);
    // Saves the page over its own file first when 自动保存页面 is on (never the default or a system page).
    void FormClose();
    void FormResize();
    void AutoSave();

    TMultiViewChild* SplitPane(PaneNode* n, const VIEW_ATTR_15& a, float ratio, int kind);
    void ClosePane(TMultiViewChild* p);
    void SetActivePane(TMultiViewChild* p);
    void Relayout();
    void LayoutNode(PaneNode* n, bool apply, bool fill);
    PaneNode* HitTestEdge(PaneNode* n, int x, int y, int* edge) const;
    static int CountPanes(const PaneNode* n, int direction);
    static bool ClampToMinSize(int* size, const PaneNode* n, int direction);
    void DragEdge(int x, int y);
    void ShowOtherPanes(PaneNode* n, bool show);
    void DestroyTree(PaneNode* n);

    TMultiViewChild* ReplaceView(PaneNode* n, const VIEW_ATTR_15& a, int activateFrame, int newsFlag,
                                 int save);
    TMultiViewChild* GoBack(TMultiViewChild* p);
    TMultiViewChild* FindView(int viewType, int any) const;
    int ShowInLinkedViews(const VIEW_ATTR_15& a, int maximizeFirst);
    void MaximizePane(TMultiViewChild* p, int on);

    virtual plat::LResult WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam);

    plat::WndHandle Handle() const { return hwnd; }
    bool HasPane(const TMultiViewChild* p) const;

    // Page files are read by the page-file unit; until it is wired, pages start with one empty pane.
    static std::function<bool(TMultiViewMain* page, const std::string& path)>& ReadPageFileHook();
    // A view for a node being rebuilt from a page file; an unknown type gives an empty pane.
    TMultiViewChild* CreatePaneView(int type, const VIEW_ATTR_15* a, MVCDATA_16* data, PaneNode* n) {
        return CreateView(type, a, data, nullptr, n, true);
    }

    PaneNode* rootNode = nullptr;
    EArray<TMultiViewChild*> panes{20};
    TMultiViewChild* activePane = nullptr;
    TMultiViewChild* maximizedPane = nullptr;
    std::string pagePath;
    int pageMode = 0;
    uint8_t dragging = 0;
    int dragEdge = 0;
    PaneNode* dragNode = nullptr;
    plat::LParam dragPoint = 0;
    plat::Color activeSubWndBorder = 0, subWndBorder = 0, subWndBorderInner = 0;

protected:
    void FormPaint(plat::Canvas& c);
    void PaintBorders(plat::Canvas& c, const PaneNode* n);
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    TMultiViewChild* CreateView(int type, const VIEW_ATTR_15* a, MVCDATA_16* data, EArray<VIEW_ATTR_15>* hist,
                                PaneNode* n, bool emptyForUnknown);
    void Absorb(PaneNode* n, PaneNode* s);
    void PlaceMaximized(TMultiViewChild* p);
    void MouseDown(int x, int y);
    void MouseMove(plat::WParam keys, int x, int y);
    void MouseUp();
    void ContentSwitch(uint32_t msg, TMultiViewChild* p, plat::WParam wParam);
    void Split(TMultiViewChild* p, bool horizontal);
    void AddToHistory(TMultiViewChild* old, EArray<VIEW_ATTR_15>* h);
    TMultiViewChild* PaneFromParam(plat::LParam l) const;
    void NewRoot();

    plat::WndHandle hwnd = 0;
    TTranspWnd* feedback = nullptr;
};

// Copies the live state of a pane into its node's pane data.
void CollectPaneState(TMultiViewMain* page, TMultiViewChild* pane);
