// Pane base form: construction with the node's pane data, readiness, activation and the pane menu.
#include "views/Mvchild.h"

#include "controls/Controlpack.h"
#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "foundation/UtilData.h"
#include "platform/Canvas.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "views/FrameServices.h"
#include "views/Mvcmdbox.h"
#include "views/Mvmain.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

namespace {

// Carries a page's base pane from construction to teardown: it joins the page's pane list, gets a
// window handle whose messages run into WndProc, and builds its menu and command box. Qt's left
// press, move, size and leave events are turned into window messages and passed straight to
// WndProc, so both routes share one handling. WM_PANE_READY loads the view once and then asks the
// frame to renew its subscriptions. Menu entries only post a message with the pane's address to
// the page, which does the work. Calls to the frame go through hooks that may be unset, so each is
// tested first.
int32_t requestCounter = 1;

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

plat::LParam MouseParam(const QPointF& p) {
    return plat::MakeLParam(static_cast<int>(p.x()), static_cast<int>(p.y()));
}

plat::WParam MouseKeys(Qt::MouseButtons b) {
    plat::WParam k = 0;
    if (b & Qt::LeftButton) k |= plat::MK_LBUTTON;
    if (b & Qt::RightButton) k |= plat::MK_RBUTTON;
    return k;
}

// The pane data of a new node: quote-list and K-line defaults, and the main-chart overlays of [UI] MainGraph.
void FillDefaultPaneData(MVCDATA_16* d) {
    VIEW_ATTR_15 a;
    // The same record is filled twice, first for the quote list and then for the K-line chart, so
    // the list fields must be copied out before the second call.
    SetDefaultViewAttr(VIEW_TYPE_REPORT, &a);
    d->tabCount = a.tabCount;
    // The count is in entries but memcpy takes bytes, hence the sizeof; no more than 64 ids are
    // copied.
    std::memcpy(d->tabBlockIds, a.tabBlockIds, sizeof(uint16_t) * (a.tabCount > 64 ? 64 : a.tabCount));
    d->columnCount = a.columnCount;
    std::memcpy(d->columnIds, a.columnIds, a.columnCount > 128 ? 128 : a.columnCount);
    d->fixedColumns = a.fixedColumns;
    d->currentBlock = 0;
    d->sortColumn = 0;
    d->trendPaneCount = 2;
    SetDefaultViewAttr(VIEW_TYPE_TECH, &a);
    d->chartPaneCount = a.chartPaneCount;
    std::memcpy(d->paneIndicators, a.paneIndicators, sizeof(d->paneIndicators));
    d->propertyFlags = a.propertyFlags;
    d->linked = 0;
    auto* cfg = ConfigureMgr::Instance();
    d->infoPanelVisible = cfg->GetInt(CFG_DEFUI, "UI", "InfoVisible", 1) != 0;
    std::string graph = cfg->GetString(kMainGraph);
    size_t comma = graph.find(',');
    // What stands before the first comma is not an indicator and is skipped; without a comma there
    // are no overlays.
    if (comma == std::string::npos) return;
    auto& placement = GetViewServices().indexPlacement;
    int slot = 0;
    size_t start = comma + 1;
    // The index runs one past the last character, so the end of the text closes the last item as a
    // comma would. In "1,MA,BOLL" the items close at 4 and at 9, the length.
    for (size_t i = start; i <= graph.size() && slot < 8; ++i) {
        if (i < graph.size() && graph[i] != ',') continue;
        // The cut to 15 characters comes before the trimming, so leading blanks count towards it.
        std::string item = graph.substr(start, i - start).substr(0, 15);
        start = i + 1;
        size_t b = item.find_first_not_of(" \t"), e = item.find_last_not_of(" \t");
        item = b == std::string::npos ? std::string() : item.substr(b, e - b + 1);
        // Only an indicator whose placement is 1 is taken. A slot is used up only on acceptance,
        // so skipped items leave no gaps; without the placement service none is taken.
        if (item.empty() || !placement || placement(item) != 1) continue;
        std::memcpy(d->mainChartIndicators[slot++], item.data(), item.size());
    }
}

} // namespace

PaneFrameHooks& GetPaneFrameHooks() {
    static PaneFrameHooks hooks;
    return hooks;
}

int32_t TMultiViewChild::NextRequestTag() {
    // Reads the tag the next pane will get without using it up.
    return requestCounter;
}

TMultiViewChild::TMultiViewChild(TMultiViewMain* page, MVCDATA_16* data, EArray<VIEW_ATTR_15>* hist,
                                 PaneNode* n)
    : QWidget(page), ownerPage(page), node(n), history(hist), paneData(data) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    if (!history) history = new EArray<VIEW_ATTR_15>(20);
    requestTag = requestCounter;
    // Tags are 16 apart (1, 17, 33), which leaves each pane a run of numbers of its own.
    requestCounter += 16;
    // Data handed in by the node are kept as they are, so a new pane continues with the earlier
    // settings; only null gets the defaults.
    if (!paneData) {
        paneData = new MVCDATA_16;
        FillDefaultPaneData(paneData);
    }
    linked = paneData->linked;
    attr.LoadPropertyFlags();
    // Done for old and new pane data alike, so the freshly loaded flags replace those from the
    // defaults too.
    paneData->propertyFlags = attr.propertyFlags;
    // The pane has no content until a derived class sets a type; until then FormPaint shows the
    // prompt.
    attr.viewType = VIEW_TYPE_NONE;
    if (page) page->panes.Add(this);
    hwnd = plat::AttachWidget(this, [this](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
        return WndProc(msg, w, l);
    });
    BuildMenu();
    show();
    int32_t codes[1] = {MVCMD_MAXIMIZE};
    cmdBox = std::make_unique<TMVCmdBox>(this, codes, 1);
    cmdBox->UpdateColors();
    cmdBox->Redraw();
}

TMultiViewChild::~TMultiViewChild() {
    // The pane leaves the page's list first, so the page cannot reach it during teardown. The
    // command box, which was built on this pane, goes before the window.
    if (ownerPage) ownerPage->panes.Remove(this);
    cmdBox.reset();
    if (hwnd) plat::DestroyWindow(hwnd);
}

plat::WndHandle TMultiViewChild::PageHandle() const {
    return ownerPage ? ownerPage->Handle() : 0;
}

void TMultiViewChild::FormClose() {
    // From here on the box may be null while the pane still lives, which is why its users test it.
    cmdBox.reset();
}

void TMultiViewChild::BuildMenu() {
    paneMenu = std::make_unique<QMenu>();
    QMenu* shift = paneMenu->addMenu(Q("变换画面(&P)"));
    auto add = [this](QMenu* m, const char* caption, uint32_t msg) {
        QAction* a = m->addAction(Q(caption));
        // The handler holds a bare pointer to the pane. The pane owns the menu, so the actions go
        // when it does.
        QObject::connect(a, &QAction::triggered, [this, msg] { PostToPage(msg); });
        return a;
    };
    add(shift, "报价画面(&P)", WM_PAGE_SHOW_REPORT);
    add(shift, "期权报价(&O)", WM_PAGE_SHOW_TQUOTE);
    shift->addSeparator();
    add(shift, "闪电图(&T)", WM_PAGE_SHOW_TICK);
    add(shift, "分时图(&M)", WM_PAGE_SHOW_TREND);
    add(shift, "K线图(&K)", WM_PAGE_SHOW_KLINE);
    shift->addSeparator();
    add(shift, "背景资料(&B)", WM_PAGE_SHOW_F10);
    add(shift, "新闻画面(&N)", WM_PAGE_SHOW_NEWS);
    QAction* web = add(shift, "Web页面(&W)", WM_PAGE_SHOW_WEB);
    // MVCPM1Popup finds the entry by this object name; renaming it here alone would cut that link.
    web->setObjectName(QStringLiteral("NMVCWeb"));
    paneMenu->addSeparator();
    QAction* zoom = paneMenu->addAction(Q("放大          F7"));
    zoom->setObjectName(QStringLiteral("NMVCZoom"));
    zoom->setVisible(false);
    // The maximized state is read when the entry is chosen, so one entry serves both directions.
    QObject::connect(zoom, &QAction::triggered,
                     [this] { PostToPage(maximized ? WM_PAGE_RESTORE_PANE : WM_PAGE_MAXIMIZE_PANE); });
    QMenu* split = paneMenu->addMenu(Q("切分窗口(&D)"));
    add(split, "横切(&H)", WM_PAGE_SPLIT_H);
    add(split, "竖切(&V)", WM_PAGE_SPLIT_V);
    add(paneMenu.get(), "关闭窗口      Ctrl+F4", WM_PAGE_CLOSE_PANE);
}

// Brings the captions and the web entry up to date; mousePressEvent calls it just before showing
// the menu, so a changed setting counts at the next right click.
void TMultiViewChild::MVCPM1Popup() {
    if (!paneMenu) return;
    if (auto* zoom = paneMenu->findChild<QAction*>(QStringLiteral("NMVCZoom")))
        zoom->setText(Q(maximized ? "还原" : "放大"));
    bool web = ConfigureMgr::Instance()->GetInt(kEnableCreateWebPage) == 1;
    // The web entry sits in a submenu; findChildren searches through all levels and so reaches it.
    for (QAction* a : paneMenu->findChildren<QAction*>(QStringLiteral("NMVCWeb"))) {
        a->setEnabled(web);
        a->setVisible(web);
    }
}

void TMultiViewChild::PostToPage(uint32_t msg) {
    // Posted, not sent, so the page acts after the menu handler has returned. That matters for
    // commands such as closing this very pane.
    plat::PostMessage(PageHandle(), msg, 0, static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(this)));
}

// ---- pane interface: base behaviour

void TMultiViewChild::NotifyQuotes(const QuoteTurn& turn) {
    // Fallback for views that do not take a whole turn: each change becomes one NOTIFY_QUOTE, in
    // order, with its flags in the last argument.
    for (const QuoteChange& c : turn)
        Notify(NOTIFY_QUOTE, c.stock, 0, static_cast<intptr_t>(c.flags));
}

int TMultiViewChild::Notify(int, STKPTR, int, intptr_t) {
    return 0;
}
void TMultiViewChild::Print() {}
void TMultiViewChild::LoadView() {}
void TMultiViewChild::ApplyDisplaySettings() {
    if (cmdBox) {
        cmdBox->UpdateColors();
        cmdBox->Redraw();
    }
    update();
}
void TMultiViewChild::CollectSubscriptions(EArray<STKMS>*) {}
void TMultiViewChild::OnActivate() {}
void TMultiViewChild::OnDeactivate() {}
void TMultiViewChild::UpdateHotkeyCaptions() {}
void TMultiViewChild::SendStockToOrderPanel() {
    if (auto& f = GetPaneFrameHooks().fillOrderPanelFromStock) f(attr.stock, 1);
}
void TMultiViewChild::SyncPeriodButtons() {
    if (auto& f = GetPaneFrameHooks().releasePeriodButtons) f();
}

// ---- activation

void TMultiViewChild::Activate() {
    int t = attr.viewType;
    // A click on the active pane only refreshes the order panel and the focus, and only for
    // charts, with the composite ranking taking just the focus. A list view hands over its
    // security here only when it becomes active.
    if (active) {
        if (IsChartView(t)) SendStockToOrderPanel();
        if (IsChartView(t) || t == VIEW_TYPE_INTESORT) setFocus();
    } else {
        // The page switches panes first; the tools and period buttons then follow the new one.
        if (ownerPage) ownerPage->SetActivePane(this);
        if (auto& f = GetPaneFrameHooks().showToolsFor) f(t);
        SyncPeriodButtons();
        if (IsChartView(t) || IsListView(t)) SendStockToOrderPanel();
    }
}

// ---- window procedure

plat::LResult TMultiViewChild::WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    switch (msg) {
    case plat::WM_MOUSEMOVE:
        // Cases that break still go on to the default procedure below; only WM_PANE_READY ends
        // here with 0.
        mouseTracking = 1;
        break;
    case plat::WM_LBUTTONDOWN:
        Activate();
        break;
    case plat::WM_MOUSELEAVE:
        mouseTracking = 0;
        break;
    case plat::WM_MOVE:
    case plat::WM_SIZE:
        // Keeps the box in the top right corner, 1 pixel below the edge.
        if (cmdBox) cmdBox->MoveTo(width() - cmdBox->BoxWidth(), 1);
        break;
    case WM_PANE_READY: {
        if (ready) return 0;
        // Set before the load, so a second message, even one arriving while LoadView runs, does
        // nothing.
        ready = 1;
        if (ownerPage) {
            ownerPage->update();
            for (int i = ownerPage->panes.GetCount() - 1; i >= 0; --i) {
                TMultiViewChild* p = ownerPage->panes.GetAt(i);
                // The other panes are painted at once, before LoadView, so they do not wait for
                // the load.
                if (p != this) plat::UpdateWindow(p->Handle());
            }
        }
        LoadView();
        // Asked for after LoadView, so the frame's update finds the view already loaded.
        if (plat::WndHandle frame = GetPaneFrameHooks().frame)
            plat::PostMessage(frame, WM_UPDATE_SUBSCRIPTION, 0, 0);
        return 0;
    }
    default:
        break;
    }
    return plat::DefaultWindowProc(hwnd, msg, wParam, lParam);
}

// ---- painting and Qt events

plat::Rect TMultiViewChild::PromptRect(int clientWidth) {
    // Narrow panes shrink the box: a width of 400 gives a right edge of 150, a width of 120 gives
    // 90.
    return {15, 15, clientWidth > 180 ? 150 : clientWidth - 30, 40};
}

void TMultiViewChild::FormPaint(plat::Canvas& c) {
    plat::Color back = static_cast<plat::Color>(DisplaySettings.colors[0]) & 0xFFFFFF;
    c.FillRect({0, 0, width(), height()}, back);
    // A pane that has a type gets only the background here.
    if (attr.viewType != VIEW_TYPE_NONE) return;
    plat::Color text = ~back & 0xFFFFFF;
    std::string prompt = plat::Utf8ToGbk("点击鼠标右键，在弹出的菜单中指定窗口内容。");
    plat::Rect r = PromptRect(width());
    c.SetBkMode(plat::BK_TRANSPARENT);
    c.SetTextColor(text);
    QFont f = font();
    c.SelectFont(plat::FontFromQFont(f));
    // The first call only measures and fits r to the wrapped text; the second draws into it, and
    // the frame below uses the fitted size.
    c.DrawText(prompt, &r, plat::DT_WORDBREAK | plat::DT_CALCRECT);
    c.DrawText(prompt, &r, plat::DT_WORDBREAK);
    c.FrameRect({r.left - 5, r.top - 5, r.right + 5, r.bottom + 5}, text);
}

void TMultiViewChild::paintEvent(QPaintEvent* e) {
    controls::PaintFace(this, e, [this](plat::Canvas& c) { FormPaint(c); });
}

bool TMultiViewChild::event(QEvent* e) {
    const QEvent::Type t = e->type();
    // The hook runs before QWidget has handled the event. Hiding counts as well, since it also
    // changes what is on show.
    if (t == QEvent::Resize || t == QEvent::Show || t == QEvent::Hide)
        if (auto& changed = GetPaneFrameHooks().shownChanged) changed();
    return QWidget::event(e);
}

void TMultiViewChild::resizeEvent(QResizeEvent*) {
    WndProc(plat::WM_SIZE, 0, plat::MakeLParam(width(), height()));
    update();
}

void TMultiViewChild::moveEvent(QMoveEvent*) {
    WndProc(plat::WM_MOVE, 0, plat::MakeLParam(x(), y()));
}

void TMultiViewChild::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        // Only the left button goes through WndProc and so activates the pane; a right press opens
        // the menu and leaves the active pane as it was.
        WndProc(plat::WM_LBUTTONDOWN, MouseKeys(e->buttons()), MouseParam(e->position()));
    } else if (e->button() == Qt::RightButton && paneMenu) {
        MVCPM1Popup();
        paneMenu->popup(e->globalPosition().toPoint());
    }
}

void TMultiViewChild::mouseDoubleClickEvent(QMouseEvent* e) {
    // Qt reports the second press of a double click as this event instead of a press, so without
    // the call that press would be lost.
    mousePressEvent(e);
}

void TMultiViewChild::mouseMoveEvent(QMouseEvent* e) {
    WndProc(plat::WM_MOUSEMOVE, MouseKeys(e->buttons()), MouseParam(e->position()));
}

void TMultiViewChild::leaveEvent(QEvent*) {
    // Clears the flag that the next mouse move sets again.
    WndProc(plat::WM_MOUSELEAVE, 0, 0);
}
