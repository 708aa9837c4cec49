// The main frame's form: its components, construction, the start-up sequence, the first show and the
// shut-down.
#include "mainframe/Mainform.h"

#include "foundation/CheckItems.h"
#include "foundation/Configure.h"
#include "foundation/EToolTip.h"
#include "foundation/SettingDefaults.h"
#include "foundation/UtilData.h"
#include "mainframe/FrameSeams.h"
#include "mainframe/Hotkey.h"
#include "mainframe/QuickDealPlace.h"
#include "mainframe/Quoteoption.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/BlockMenu.h"
#include "marketdata/DataAgent.h"
#include "marketdata/DataCenter.h"
#include "marketdata/DataIO.h"
#include "marketdata/StockLookup.h"
#include "network/InfoDispatch.h"
#include "network/LinkControl.h"
#include "network/LoginThread.h"
#include "network/NetConfig.h"
#include "network/PushRecords.h"
#include "network/TRealDataClnt.h"
#include "network/gui/Changepsd.h"
#include "platform/DisplayGone.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/SafeFiles.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/ColumnLayout.h"
#include "quotelist/Reptform.h"
#include "views/Cview.h"
#include "views/FrameServices.h"
#include "views/Mvpage.h"
#include "views/PageBar.h"
#include "views/PageCommands.h"
#include "views/PageList.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The docked trading panel's height until the user sizes it: at 1600 x 1000 its positions and orders
// lists, one above the other, show five rows each.

ConfigureMgr* Cfg() {
    return ConfigureMgr::Instance();
}

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A checkable item: its command gets the item's new check (foundation/CheckItems.h).
QAction* AddCheck(QMenu* m, const char* caption, bool checked, std::function<void(bool on)> fn) {
    return OnCheckItem(m->addAction(U(caption)), checked, m, std::move(fn));
}

QAction* AddItem(QMenu* m, const char* caption, std::function<void()> fn) {
    QAction* a = m->addAction(U(caption));
    QObject::connect(a, &QAction::triggered, m, [fn = std::move(fn)] { fn(); });
    return a;
}

} // namespace

// ---- construction

TMFrame::TMFrame(const FrameStartOptions& options) : QWidget(nullptr), options_(options) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QString::fromStdString(options_.title));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    QFont f(QString::fromStdString(plat::MapFaceName("宋体")));
    f.setPixelSize(12);
    setFont(f);
    // BorderWidth 2 plus the painted frame line: the children keep 3 pixels free on every side.
    setContentsMargins(3, 3, 3, 3);
    hwnd_ = plat::AttachWidget(this, [this](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
        return WndProc(msg, w, l);
    });
    SetNetMainFrame(hwnd_);
    SetQuoteReceiver(&TMFrame::ReceiveQuote, &TMFrame::QuotesReadEnd, this);

    CreateComponents();

    // The menu bar object reads the layout and skin numbers the skin below is chosen by.
    MenuBar = std::make_unique<EMenuBar>(mainMenu_.get());
    // The skin: layout first, then its files; then the captions and hints with the hot keys
    ApplySkinLayout();
    ApplySkin();
    UpdateMenuHotkeys();
    CreateLinkControl();

    InstallBlockServices();
    InstallPaneHooks();

    // Timer2 runs from the start; Timer1 is enabled by the start-up sequence.
    plat::SetTimer(hwnd_, 2, 30);
    Timer2Enabled = true;
    ApplyMinMaxInfo();
}

// The components: menus, tool bar, page bar, client area with the quote board, trading dock, status bar.
void TMFrame::CreateComponents() {
    BuildMenus();
    Panel9 = new QWidget(this);
    plat::AttachWidget(Panel9);
    BuildToolBar();
    PagePanel = new QWidget(this);
    PageBar = new TPageBar(PagePanel);
    PageLeftPanel = new controls::TOwnerDrawPanel(PagePanel);
    PageLeftPanel->OnDraw = [this](controls::TOwnerDrawPanel*, plat::Canvas& dc, const plat::Rect* r) {
        dc.FillRect(*r, SkinColors.toolBarTop);
    };
    PageBar->onOpenPage = [this](int tag) { OpenPageClick(PageBar, tag); };
    PageBar->onOtherMenu = [this](QPoint at) {
        if (PopupMenu2) PopupMenu2->exec(at);
        PageBar->update();
    };
    ClientArea = new QWidget(this);
    ClientArea->setAutoFillBackground(false);
    BuildQuoteBoard();
    Panel7 = new QWidget(ClientArea);
    Panel7->hide();
    Splitter2 = new TFrameSplitter(ClientArea, false);
    Splitter2->hide();
    Splitter2->MinSize = 218; // the trading panel's least height
    // Dragging the bar above the docked trading panel sizes the panel (up to half the client area, as the
    // layout allows); the height is kept for the next start.
    Splitter2->OnMoved = [this](int delta) {
        const int most = std::max(Splitter2->MinSize, ClientArea->height() / 2);
        const int h = std::clamp(std::min(Panel7->height(), most) - delta, Splitter2->MinSize, most);
        SetTradePanelHeight(h);
        plat::IniWriteInt("UI", "WndHeight", h, plat::ResolvePath(std::string(UserDataPath) + "Consign.ini"));
    };
    BuildStatusBar();
}

// The link control keeps the reconnect countdown (none until a push login succeeds).
void TMFrame::CreateLinkControl() {
    LinkFrameHooks h;
    h.runLogin = [this](bool reconnect) { return RunLogin(reconnect ? 1 : 0) ? 1 : 0; };
    h.confirm = [this](const std::string& text) {
        return Ask(text, "确认", plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_TOPMOST) == plat::IDYES;
    };
    h.error = [this](const std::string& text) {
        ShowMessage(text, "网络错误", plat::MB_ICONERROR | plat::MB_TOPMOST);
    };
    h.tradeLog = [this](const char* text) {
        if (TradeLogOpen && GetFrameSeams().tradeLog) GetFrameSeams().tradeLog(text);
    };
    h.resetQuotes = [] {
        for (int i = 0; i < GetMarketCount(); ++i)
            if (TMarketData* md = MarketTable.markets[i].get()) md->ResetQuotes(false);
    };
    h.reloadAgents = [] {
        for (int i = 0; i < GetMarketCount(); ++i)
            if (TMarketData* md = MarketTable.markets[i].get())
                for (int c = 0; c < md->info.classCount; ++c)
                    CDataAgent::ReloadMarket(i, c);
    };
    // The panes after the links came back, last to first: quote lists sort again (and subscribe their
    // rows), charts find their security and blocks again and reload their series.
    h.refreshViews = [this] {
        bool listSorted = false;
        ForEachPane([&](TMultiViewChild* p) {
            if (p->attr.viewType == VIEW_TYPE_REPORT) {
                if (auto& sort = GetFrameSeams().sortListAgainAfterReconnect; sort && sort(p)) listSorted = true;
            } else if (p->attr.viewType == VIEW_TYPE_TREND || p->attr.viewType == VIEW_TYPE_TECH) {
                if (auto* t = dynamic_cast<FrameCommandTarget*>(p)) t->MarketTablesReloaded();
            }
        });
        return listSorted;
    };
    h.updateSubscription = [this] { UpdateSubscription(false); };
    h.onlinePanel = [this](bool on) {
        if (!on) ShowLinkOffline();
    };
    h.offerReconnect = [this] { plat::PostMessage(hwnd_, WM_LINK_STATE, 1, 0); };
    Link = std::make_unique<LinkControl>(hwnd_, std::move(h));
    Panel5->setToolTip(U("未联机"));
}

// The views find blocks through the frame's block tables.
void TMFrame::InstallBlockServices() {
    ViewServices& vs = GetViewServices();
    vs.findBlock = [](int32_t id, std::string* name) {
        const BLOCKINFO* b = TBlockGroup::FindBlock(id);
        if (!b) return false;
        if (name) *name = std::string(b->name, strnlen(b->name, sizeof(b->name)));
        return true;
    };
    vs.findBlockByName = [](const std::string& name, int32_t* id) {
        const BLOCKINFO* b = TBlockGroup::FindBlockByName(name.c_str());
        if (!b) return false;
        if (id) *id = b->blockId;
        return true;
    };
    vs.blockMembers = [](int32_t id, std::vector<STKPTR>* members) {
        const BLOCKINFO* b = TBlockGroup::FindBlock(id);
        if (!b || !b->members) return false;
        members->clear();
        for (int i = 0; i < b->Count(); ++i) // packed fields are copied, never bound to references
            members->push_back(
                STKPTR(int{b->members[i].market}, int{b->members[i].cls}, int{b->members[i].index}));
        return true;
    };
    vs.findBlockOfStock = [](const STKPTR& s, int32_t* id) {
        int b = TBlockGroup::FindBlockOfStock(s);
        if (b < 0) return false;
        if (id) *id = b;
        return true;
    };
}

// The views ask the frame through these.
void TMFrame::InstallPaneHooks() {
    PaneFrameHooks& ph = GetPaneFrameHooks();
    ph.frame = hwnd_;
    ph.shownChanged = [this] { DeferSubscriptionUpdate(); };
    ph.showToolsFor = [this](int viewType) {
        SetToolGroupVisible(viewType == VIEW_TYPE_TECH, 0);
        SetToolGroupVisible(IsChartView(viewType) || IsListView(viewType), 2);
        SetToolGroupVisible(viewType == VIEW_TYPE_REPORT, 3);
        // The line tool box goes with the K-line chart: hidden over any other pane, back over a chart
        // while its button is down. What it covered is drawn again at once.
        if (LineToolBox) {
            QWidget* box = LineToolBox->Widget();
            const FrameToolButton* b = ToolBar1->Find("LineBtn");
            if (viewType == VIEW_TYPE_TECH && b && b->down) {
                box->show();
                box->raise();
            } else if (box->isVisible()) {
                const QRect covered = box->geometry();
                box->hide();
                update(covered);
                if (PageContainer) PageContainer->update();
            }
        }
    };
    auto pressPeriod = [this](const std::string& down) {
        for (FrameToolButton& b : ToolBar1->Buttons())
            if (b.name.rfind("Cycle", 0) == 0) b.down = b.name == down;
        ToolBar1->update();
    };
    ph.releasePeriodButtons = [pressPeriod] { pressPeriod(std::string()); };
    GetReportFrameHooks().pressReportButton = [pressPeriod] { pressPeriod("CycleReport"); };
    FrameQueries& q = GetFrameQueries();
    q.reportGridding = [this] { return N51 && N51->isChecked(); };
    q.autoSavePage = [this] { return N17 && N17->isChecked(); };
    q.trendPreferred = [this] { return !MenuItem94 || MenuItem94->isChecked(); };
    q.notifyAllViews = [this](int code, STKPTR stock, int param, intptr_t extra) {
        NotifyAllViews(code, stock, param, extra);
    };
    q.rebuildPageMenus = [this](int value) { RebuildPageMenus(value); };
    q.pressViewButton = [pressPeriod](const char* button) { pressPeriod(button); };
    q.showChartTip = [this](const std::string& text, int x, int y) { ShowChartTip(text, x, y); };
    q.showDisplayOptions = [this](QWidget* owner, STKPTR stock, int viewType) {
        const int page = viewType == VIEW_TYPE_REPORT || viewType == VIEW_TYPE_TSTL ? 1 : 2;
        return ShowQuoteOptions(owner ? owner : this, PageContainer, hwnd_, page, false, viewType, stock);
    };
}

TMFrame::~TMFrame() {
    if (!closed_) FormClose();
    PaneFrameHooks& ph = GetPaneFrameHooks();
    ph = PaneFrameHooks();
    GetViewServices() = ViewServices();
    // What the information views installed stays for the next frame.
    auto askWebAddress = std::move(GetFrameQueries().askWebAddress);
    GetFrameQueries() = FrameQueries();
    GetFrameQueries().askWebAddress = std::move(askWebAddress);
    if (NetMainFrame() == hwnd_) {
        SetNetMainFrame(0);
        SetQuoteReceiver(nullptr, nullptr, nullptr);
    }
    Link.reset();
    MenuBar.reset();
    if (hwnd_) plat::DestroyWindow(hwnd_);
}

void TMFrame::BuildStatusBar() {
    StatusBar = new QWidget(this);
    StatusBar->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(StatusBar, &QWidget::customContextMenuRequested, StatusBar,
                     [this](const QPoint& p) { PopupMenu1->exec(StatusBar->mapToGlobal(p)); });
    auto make = [this](std::function<void(plat::Canvas&, const plat::Rect&)> draw) {
        auto* p = new controls::TOwnerDrawPanel(StatusBar);
        p->OnDraw = [draw = std::move(draw)](controls::TOwnerDrawPanel*, plat::Canvas& dc,
                                             const plat::Rect* r) { draw(dc, *r); };
        p->setAttribute(Qt::WA_OpaquePaintEvent);
        return p;
    };
    Panel2 = make([this](plat::Canvas& dc, const plat::Rect& r) { Panel2Draw(dc, r); });
    Panel1 = make([this](plat::Canvas& dc, const plat::Rect& r) { Panel1Draw(dc, r); });
    Panel3 = make([this](plat::Canvas& dc, const plat::Rect& r) { Panel3Draw(dc, r); });
    Panel5 = make([this](plat::Canvas& dc, const plat::Rect& r) { Panel5Draw(dc, r); });
    Panel6 = make([this](plat::Canvas& dc, const plat::Rect& r) { Panel6Draw(dc, r); });
    Panel3->OnClick = [this](controls::TOwnerDrawPanel*) { Panel3Click(); };
    Panel3->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(Panel3, &QWidget::customContextMenuRequested, Panel3,
                     [this](const QPoint&) { Panel3Click(); });
    Panel2->installEventFilter(this);
    Panel1->installEventFilter(this);
    Panel3->resize(120, 20);
    Panel5->resize(100, 20);
    Panel6->resize(50, 20);
    StatusBar->resize(width(), 22);
}

void TMFrame::BuildQuoteBoard() {
    DrawGrid1 = new TQuoteBoardGrid(ClientArea);
    DrawGrid1->SetFixedRows(0);
    DrawGrid1->SetFixedCols(0);
    DrawGrid1->Options = 0;
    DrawGrid1->SetScrollBars(controls::ssNone);
    DrawGrid1->SetColCount(2);
    DrawGrid1->SetRowCount(1);
    DrawGrid1->OnDrawCell = [this](controls::TGridBase*, int c, int r, const plat::Rect& rect,
                                   controls::TGridDrawState,
                                   plat::Canvas& dc) { DrawGrid1DrawCell(c, r, rect, dc); };
    DrawGrid1->installEventFilter(this);
    DrawGrid1->hide();
    Splitter1 = new TFrameSplitter(ClientArea, true);
    Splitter1->OnMoved = [this](int delta) {
        DrawGrid1->resize(std::max(1, DrawGrid1->width() - delta), DrawGrid1->height());
        Splitter1Moved();
        LayoutChildren();
    };
    Splitter1->hide();
    PopupMenu3 = std::make_unique<QMenu>();
    AddItem(PopupMenu3.get(), "选择商品(&B)", [this] { N34Click(); });
    QMenu* cols = PopupMenu3->addMenu(U("显示列数(&V)"));
    N110 = AddCheck(cols, "1列(&1)", false, [this](bool) { N110Click(1); });
    N210 = AddCheck(cols, "2列(&2)", false, [this](bool) { N110Click(2); });
    N310 = AddCheck(cols, "3列(&3)", false, [this](bool) { N110Click(3); });
    // One of the three is checked: the board's column count.
    auto* columns = new QActionGroup(cols);
    for (QAction* c : {N110, N210, N310})
        columns->addAction(c);
    PopupMenu3->addSeparator();
    AddItem(PopupMenu3.get(), "关闭(&C)", [this] { N41Click(); });
    QObject::connect(PopupMenu3.get(), &QMenu::aboutToShow, PopupMenu3.get(), [this] {
        int c = QuoteBoardColumns();
        N210->setChecked(c == 2);
        N310->setChecked(c == 3);
        N110->setChecked(c != 2 && c != 3);
    });
}

void TMFrame::PostToActivePane(uint32_t msg) {
    if (!PageContainer || !PageContainer->activePane) return;
    plat::PostMessage(PageContainer->Handle(), msg, 0,
                      static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(PageContainer->activePane)));
}

// ---- layout of the children (the form's alignments)

namespace {
QPointer<QWidget> g_quickDealBar;
} // namespace

void SetFrameQuickDealBar(QWidget* bar) {
    g_quickDealBar = bar;
}

QWidget* FrameQuickDealBar() {
    return g_quickDealBar;
}

void TMFrame::LayoutChildren() {
    QRect r = contentsRect();
    int menuH = Panel9->height() > 0 ? Panel9->height() : 26;
    Panel9->setGeometry(r.left(), r.top(), r.width(), menuH);
    r.setTop(r.top() + menuH);
    if (StatusBar->isVisibleTo(this)) {
        int h = std::max(StatusBar->height(), 16);
        StatusBar->setGeometry(r.left(), r.bottom() - h + 1, r.width(), h);
        r.setBottom(r.bottom() - h);
    }
    const bool layout0 = SkinLayout == 0;
    auto placeToolBar = [&] {
        if (!ToolBar1->isVisibleTo(this)) return;
        if (layout0) {
            int w = std::max(ToolBar1->width(), ToolBar1->ButtonWidth + 4);
            ToolBar1->setGeometry(r.left(), r.top(), w, r.height());
            r.setLeft(r.left() + w);
        } else {
            int h = std::max(ToolBar1->height(), ToolBar1->ButtonHeight + 4);
            ToolBar1->setGeometry(r.left(), r.top(), r.width(), h);
            r.setTop(r.top() + h);
        }
    };
    auto placePageBar = [&] {
        if (!PagePanel->isVisibleTo(this)) return;
        if (layout0) {
            int h = PagePanel->height() > 0 ? PagePanel->height() : 26;
            PagePanel->setGeometry(r.left(), r.top(), r.width(), h);
            r.setTop(r.top() + h);
            int lw = ToolBar1->isVisibleTo(this) ? std::max(ToolBar1->width(), ToolBar1->ButtonWidth + 4) : 0;
            PageLeftPanel->setGeometry(0, 0, lw, h);
            PageBar->setGeometry(lw, 0, std::max(0, r.width() - lw), h);
        } else {
            int w = PagePanel->width() > 0 ? PagePanel->width() : 26;
            PagePanel->setGeometry(r.left(), r.top(), w, r.height());
            r.setLeft(r.left() + w);
            PageLeftPanel->move(w, 0);
            PageBar->setGeometry(0, 0, w, r.height());
        }
    };
    // The top-aligned bar spans the frame first: in layout 0 the page bar (with the corner panel above
    // the tool bar), in layout 1 the tool bar.
    if (layout0) {
        placePageBar();
        placeToolBar();
    } else {
        placeToolBar();
        placePageBar();
    }
    if (QWidget* bar = FrameQuickDealBar(); bar && bar->parentWidget() == this && bar->isVisibleTo(this)) {
        const int h = std::max(bar->sizeHint().height(), 24);
        bar->setGeometry(r.left(), r.top(), r.width(), h);
        bar->raise();
        r.setTop(r.top() + h);
    }
    ClientArea->setGeometry(r);
    // Inside the client area: the trading panel at the bottom, the quote board at the right, the page
    // in the rest.
    QRect c(0, 0, r.width(), r.height());
    if (Panel7->isVisibleTo(ClientArea)) {
        // The chosen height, as far as half the client area allows: a short window shows less of the
        // panel for a while, and the panel is whole again once the window is tall again.
        int h = std::min(tradePanelHeight_, c.height() / 2);
        Panel7->setGeometry(c.left(), c.bottom() - h + 1, c.width(), h);
        c.setBottom(c.bottom() - h);
        const int bar = Splitter2->Notice.isEmpty() ? 3 : 22;
        Splitter2->setGeometry(c.left(), c.bottom() - bar + 1, c.width(), bar);
        c.setBottom(c.bottom() - bar);
    }
    if (DrawGrid1->isVisibleTo(ClientArea)) {
        int w = std::min(DrawGrid1->width(), std::max(1, c.width() - 30));
        DrawGrid1->setGeometry(c.right() - w + 1, c.top(), w, c.height());
        c.setRight(c.right() - w);
        Splitter1->setGeometry(c.right() - 1, c.top(), 2, c.height());
        c.setRight(c.right() - 2);
    }
    if (PageContainer) PageContainer->setGeometry(c);
    // The status bar's panels: the index strip, the ticker, the page name, the indicator and the clock.
    int sw = StatusBar->width(), sh = StatusBar->height();
    int x6 = sw - Panel6->width(), x5 = x6 - Panel5->width(), x3 = x5 - Panel3->width();
    Panel6->setGeometry(x6, 0, Panel6->width(), sh);
    Panel5->setGeometry(x5, 0, Panel5->width(), sh);
    Panel3->setGeometry(x3, 0, Panel3->width(), sh);
    int w2 = IndexStripWidth(Panel2->width(), x3);
    Panel2->setGeometry(0, 0, w2, sh);
    Panel1->setGeometry(w2, 0, std::max(0, x3 - w2), sh);
    // The line tool box floats over everything laid out here, the quick-deal bar raised above included, and
    // is drawn anew where it stands.
    if (QWidget* box = LineToolBox ? LineToolBox->Widget() : nullptr; box && box->isVisible()) {
        box->raise();
        box->update();
    }
}

void TMFrame::resizeEvent(QResizeEvent*) {
    LayoutChildren();
    StatusBarResize();
    LayoutChildren();
    Panel9Resize();
    if (started_) FormResize();
}

void TMFrame::showEvent(QShowEvent*) {
    // The platform window is watched for a close while the close question is up and for its end.
    if (QWindow* w = windowHandle(); w && w != ownWindow_) {
        ownWindow_ = w;
        w->installEventFilter(this);
    }
    // Another client of the window system may destroy the window outright (Qt takes that in silence): the
    // program ends as a confirmed exit does, as when Qt itself lets the window go.
    if (!windowGone_) windowGone_ = plat::WatchWindowGone(this, [this] { EndWithoutQuestions(); });
    // And the window system may go as a whole (the X server ended): the program then ends at once,
    // without its close, so what the close saves is saved there (the settings, the column layouts, the
    // open page noted and saved, the price alarms).
    plat::SaveWhenTheDisplayIsLost([this] {
        if (closed_) return;
        FrameSeams& s = GetFrameSeams();
        if (started_) {
            plat::IniWriteBatch batch;
            StoreSettings(s.tradePanelFloatsLoggedIn && s.tradePanelFloatsLoggedIn());
            SaveColumnLayouts();
            if (s.saveColumnLayouts) s.saveColumnLayouts();
            batch.End();
        }
        if (PageContainer) {
            if (!PageContainer->pagePath.empty()) WriteLastPage(PageContainer->pagePath);
            PageContainer->AutoSave(); // over its own file when 自动保存页面 is on
        }
        if (s.saveAlarmsForMarket) s.saveAlarmsForMarket(0); // the whole list, whatever the market
    });
    FormShow();
    // Without a window manager nobody maximises the frame: it takes the screen's work area itself.
    QTimer::singleShot(0, this, [this] {
        QScreen* sc = screen();
        if (!sc || !(windowState() & Qt::WindowMaximized) || fullScreen_) return;
        if (geometry() != sc->availableGeometry()) setGeometry(sc->availableGeometry());
    });
}

void TMFrame::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ActivationChange && started_) WMActivate(isActiveWindow());
    if (e->type() == QEvent::WindowStateChange) {
        auto* ev = static_cast<QWindowStateChangeEvent*>(e);
        // The first restore by the user lowers the minimum size to 250 x 275.
        if ((ev->oldState() & (Qt::WindowMaximized | Qt::WindowMinimized)) &&
            !(windowState() & Qt::WindowMaximized) && !(windowState() & Qt::WindowMinimized) &&
            !fullScreen_) {
            restoredOnce_ = true;
            ApplyMinMaxInfo();
        }
        // The floating trading panel goes with the main window: off the screen while it is minimised, back
        // once it is restored (its place, the menu check and the tool button stay as they are).
        const bool minimised = windowState() & Qt::WindowMinimized;
        if (tradePanelFloating_ && tradePanelShown_ && minimised != bool(ev->oldState() & Qt::WindowMinimized))
            if (auto& move = GetFrameSeams().moveTradePanel) move(true, !minimised);
    }
    QWidget::changeEvent(e);
}

bool TMFrame::eventFilter(QObject* obj, QEvent* ev) {
    const auto t = ev->type();
    if (obj == ownWindow_) {
        // A close of the window system while the close question is up waits for the answer: Qt would take
        // it as the close already under way and end the program.
        if (t == QEvent::Close && askingToClose_) {
            ev->ignore();
            return true;
        }
        // The window system took the main window away: the program ends as a confirmed exit does.
        if (t == QEvent::PlatformSurface && !closed_ &&
            static_cast<QPlatformSurfaceEvent*>(ev)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            EndWithoutQuestions();
        return false;
    }
    if (t != QEvent::MouseButtonDblClick && t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(obj, ev);
    auto* me = static_cast<QMouseEvent*>(ev);
    const int x = me->position().toPoint().x();
    if (obj == Panel2 && t == QEvent::MouseButtonDblClick) Panel2DblClick(x);
    if (obj == Panel1 && t == QEvent::MouseButtonDblClick) Panel1DblClick(x);
    if (obj == DrawGrid1) {
        if (t == QEvent::MouseButtonPress && me->button() == Qt::RightButton) {
            PopupMenu3->popup(me->globalPosition().toPoint());
            return true;
        }
        if (t == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton) DrawGrid1Click();
        if (t == QEvent::MouseButtonDblClick && me->button() == Qt::LeftButton) DrawGrid1DblClick();
    }
    return QWidget::eventFilter(obj, ev);
}

// ---- messages to the user

void TMFrame::ShowMessage(const std::string& text, const char* title, uint32_t style) {
    plat::MessageBox(hwnd_, text, title, style);
}

int TMFrame::Ask(const std::string& text, const char* title, uint32_t style) {
    return plat::MessageBox(hwnd_, text, title, style);
}

// ---- start-up

bool TMFrame::RunLogin(int mode) {
    if (!options_.runLogin) return false;
    std::unique_ptr<TDataIO> loader;
    int go = options_.runLogin(this, mode, &loader);
    if (loader) MarketLoader = std::move(loader);
    return go != 0;
}

void TMFrame::PlaceTradePanel(bool floating, bool shown) {
    FrameSeams& s = GetFrameSeams();
    const bool wasShown = tradePanelShown_;
    tradePanelFloating_ = floating;
    tradePanelShown_ = shown;
    // The panel's own window follows first (into the docked place or out of it), then the docked place.
    if (s.moveTradePanel) s.moveTradePanel(floating, shown);
    const bool docked = shown && !floating;
    if (docked != Panel7->isVisibleTo(ClientArea)) {
        Panel7->setVisible(docked);
        Splitter2->setVisible(docked);
        if (started_) FormResize();
        LayoutChildren();
    }
    N37->setChecked(shown);
    if (FrameToolButton* b = ToolBar1->Find("ToolButton17")) b->down = shown;
    ToolBar1->update();
    if (wasShown && !shown) {
        if (PageContainer) PageContainer->setFocus();
        // Hidden from inside its own floating window (F12 typed there, its 隐藏 or its close), the keys
        // come back to the main window rather than to no window at all; another window that has them keeps
        // them.
        const QWidget* active = QApplication::activeWindow();
        if (isVisible() && !QApplication::activeModalWidget() && (!active || !active->isVisible()))
            activateWindow();
        UpdateSubscription(true);
    }
}

void TMFrame::SetTradePanelHeight(int height) {
    tradePanelHeight_ = std::max(height, Splitter2->MinSize);
    Panel7->resize(Panel7->width(), tradePanelHeight_);
    LayoutChildren();
}

void TMFrame::FormCreate() {
    FrameSeams& s = GetFrameSeams();
    // The calculators and the indicator library
    if (s.initIndexLibrary) s.initIndexLibrary();
    // The page list; pages read their files from here on
    InstallPageFileReader();
    LoadPageList();
    // The trading panel's height and its first stage: until the user sizes it, the docked panel is tall
    // enough for several rows of each of its lists.
    {
        std::string consign = plat::ResolvePath(std::string(UserDataPath) + "Consign.ini");
        SetTradePanelHeight(ReadSetting(kTradePanelHeight, consign));
    }
    if (s.initTradePanel) s.initTradePanel(0);
    // The temporary folder other subsystems write to: the program's own, which only the user can enter
    {
        std::string tmp = plat::PrivateTempFolder();
        SetNetTempFolder(tmp.size() <= 240 ? tmp : std::string());
    }
    // The brand text of the connection indicator sets the indicator's width
    BrandText = Cfg()->GetString(CFG_USERSETTING, "AppTitle", "Title1", "xemo");
    Panel5->resize(plat::TextExtent(plat::CreateFont({"Tahoma", 16, 700}), BrandText).cx + 51,
                   Panel5->height());
    CycleQuoteOn = false;
    MenuItem94->setChecked(true);
    LoadRefreshSettings();
    if (s.createKeyboardSearch) s.createKeyboardSearch();
    PageContainer = nullptr;
    // The login; a given-up login closes the frame without questions
    if (!RunLogin(0)) {
        ClosingSilently = true;
        plat::PostMessage(hwnd_, plat::WM_CLOSE, 0, 0);
        return;
    }
    // The link with a peer trading program on this machine
    if (s.startPeerLink) s.startPeerLink();
    // Blocks and the user market tree; the trade-program, block and 自选板块 menus
    BlockGroup = std::make_unique<TBlockGroup>();
    BuildTradeProgramMenu();
    BuildBlockMenu();
    // Tool groups start hidden; the page bar and page menus
    SetToolGroupVisible(false, 0);
    SetToolGroupVisible(false, 2);
    SetToolGroupVisible(false, 3);
    RebuildPageMenus(-1);
    // The application's message hook, Timer1 and the hint handler
    plat::SetAppMessageHook([this](plat::AppMessage& m, bool& handled) { OnAppMessage(m, handled); });
    plat::SetTimer(hwnd_, 1, 1000);
    Timer1Enabled = true;
    plat::SetAppHintHandler(this, [this](const std::string& hint, plat::Point at) { OnAppHint(hint, at); });
    StartPushLinkOfLogin();
    ApplyMenuChecks();
    RestoreQuoteBoard();
    // Splitter colour, caption, the menu bar window
    Splitter2->Color = SkinColors.splitter;
    std::string caption = Cfg()->GetString(CFG_USERSETTING, "Parameter", "Caption", "");
    if (!caption.empty()) MenuBar->SetCaption(caption.c_str());
    BuildWebMenus();
    ShowOnlineServiceItem();
    ToolBar1->Relayout();
    ApplyHelpMenuSwitches();
    MenuBar->Create(0, plat::WS_CHILD | plat::WS_VISIBLE, 0, 0, Panel9->width(), Panel9->height(),
                    plat::WindowFromWidget(Panel9));
    MenuBar->RecalcLayout();
    MenuBar->Resize(Panel9->width(), Panel9->height());
    // Alarms and the message companion
    if (s.createAlarms) s.createAlarms();
    StartMessageCompanion();
    // The start page in the browser (web addresses only)
    std::string web =
        plat::IniReadString("UserInfo", "UserWeb", "", plat::ResolvePath("..\\cfg\\usersetting.ini"));
    if (!web.empty() && !plat::OpenUrl(web))
        ShowMessage("无法启动浏览器。  ", "错误", plat::MB_ICONERROR | plat::MB_TOPMOST);
    // The saved window placement; the quote lists' selected-row settings
    ApplyWindowPlacement();
    SelectedRowParam = Cfg()->GetInt(kSelectedRowParam);
    BSZoom2Value = Cfg()->GetInt(kBSZoom2);
    CurrentRowZoom = BSZoom2Value > 0 ? 2.0f : 1.0f;
    TestTool->menuAction()->setVisible(Cfg()->GetInt(CFG_SETTING, "Debug", "EnableTestTools", 0) != 0);
    // The online-service client
    if (Cfg()->GetInt(kOnlineSrvMode) == 0)
        plat::PostMessage(hwnd_, WM_START_SERVICE, 0, 0);
    LayoutChildren();
    started_ = true;
}

// The push link with the login's account; the markets' quotes start afresh
void TMFrame::StartPushLinkOfLogin() {
    if (PushLink* push = PushClient()) {
        if (!StartPushLink(*push)) {
            ShowMessage("连接服务器失败，无法取得即时数据。  ", "网络错误",
                        plat::MB_ICONERROR | plat::MB_TOPMOST);
            DeletePushClient();
        } else {
            Link->SetCountdown(LinkControl::kCountdownStart);
            for (int i = 0; i < GetMarketCount(); ++i)
                if (TMarketData* md = MarketTable.markets[i].get()) md->ResetQuotes(false);
        }
    }
}

// The colour-scheme and time-zone menus; the menu checks and what they show.
void TMFrame::ApplyMenuChecks() {
    FrameSeams& s = GetFrameSeams();
    BuildColorSchemeMenu();
    BuildTimeZoneMenu();
    T1->setChecked(Cfg()->GetInt(CFG_SETTING, "Parameter", "TickFirst", 1) != 0);
    MenuItem94->setChecked(Cfg()->GetInt(CFG_SETTING, "Parameter", "TrendFirst", 1) != 0);
    N51->setChecked(Cfg()->GetInt(CFG_SETTING, "Parameter", "ReportGridding", 0) != 0);
    MenuItem100->setChecked(Cfg()->GetInt(CFG_SETTING, "Parameter", "ToolBar", 1) != 0);
    MenuItem103->setChecked(Cfg()->GetInt(CFG_SETTING, "Parameter", "StatusBar", 1) != 0);
    N17->setChecked(Cfg()->GetInt(CFG_SETTING, "Parameter", "AutoSavePage", 1) != 0);
    N5->setChecked(MenuItem100->isChecked());
    N6->setChecked(MenuItem103->isChecked());
    // The trading entry is there only with the trader library
    bool bound = s.traderLibraryBound && s.traderLibraryBound();
    N37->setVisible(bound);
    N61->setVisible(bound);
    // The 交易 menu was built before the entry's visibility was known: it stands with the entry or with
    // order programs of its own.
    MenuItem142->menuAction()->setVisible(bound || MenuItem142->actions().size() > 2);
    if (bound) {
        N37->setChecked(Cfg()->GetInt(CFG_SETTING, "Parameter", "Directbysell", 1) == 0);
        if (FrameToolButton* b = ToolBar1->Find("ToolButton17")) b->down = N37->isChecked();
        plat::PostMessage(hwnd_, WM_OPEN_TRADING, 0, 0);
    }
    // Tool bar and status bar
    ToolBar1->setVisible(MenuItem100->isChecked());
    StatusBar->setVisible(MenuItem103->isChecked());
}

// The quote board as it was kept: shown or not, its columns and its block.
void TMFrame::RestoreQuoteBoard() {
    Q1->setChecked(Cfg()->GetInt(CFG_SETTING, "Parameter", "QuoteBoard", 0) != 0);
    DrawGrid1->SetColCount(std::max(1, Cfg()->GetInt(CFG_SETTING, "Parameter", "QuoteCol", 2)));
    DrawGrid1->setVisible(Q1->isChecked());
    Splitter1->setVisible(Q1->isChecked());
    Splitter1->Color = SkinColors.splitter;
    std::string block = Cfg()->GetString(kQuoteBlock);
    QuoteBoardBlock = block.empty() ? nullptr : TBlockGroup::FindBlockByName(block.c_str());
    QuoteBoardBlockId = QuoteBoardBlock ? QuoteBoardBlock->blockId : -1;
    MeasureQuoteBoard();
    LayoutQuoteBoard(true);
    RefillQuoteBoard();
}

// The online-service item by the kind of service the installation has (3: none).
void TMFrame::ShowOnlineServiceItem() {
    switch (OnlineSrvMode) {
    case 3:
        N64->setVisible(false);
        break;
    case 1:
        N64->setText(QString::fromUtf8("在线支持(&Q)"));
        break;
    case 2:
        N64->setText(QString::fromUtf8("曜衡论坛(&Q)"));
        break;
    default:
        N64->setText(QString::fromUtf8("青禾伴服务(&Q)"));
        break;
    }
    // The tool button goes with the item.
    if (FrameToolButton* b = ToolBar1->Find("ToolButton18")) b->visible = OnlineSrvMode != 3;
}

void TMFrame::ApplyWindowPlacement() {
    std::string pos = Cfg()->GetString(CFG_SETTING, "Parameter", "WndPos", "");
    setWindowState(Qt::WindowMaximized);
    if (pos.empty() || pos[0] == '1' || pos[0] == '2') return;
    int state = 0, x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(pos.c_str(), "%d,%d,%d,%d,%d", &state, &x, &y, &w, &h) != 5) return;
    QRect r(x, y, w, h);
    bool onScreen = false;
    for (QScreen* sc : QGuiApplication::screens())
        onScreen |= sc->geometry().intersects(r);
    if (!onScreen || w < 250 || h < 275) return;
    setWindowState(Qt::WindowNoState);
    restoredOnce_ = true;
    ApplyMinMaxInfo();
    setGeometry(r);
}

void TMFrame::FormShow() {
    if (ClosingSilently || PageContainer) return;
    if (!started_) return;
    CreatePageContainer(0, "");
    plat::PostMessage(hwnd_, WM_START_INFO_CLIENT, 0, 0);
}

void TMFrame::CreatePageContainer(int mode, const std::string& path) {
    PageContainer = new TMultiViewMain(ClientArea, mode, path);
    PageContainer->show();
    LayoutChildren();
    PageContainer->FormResize();
    ShowPageName();
}

// ---- shut-down

void TMFrame::closeEvent(QCloseEvent* e) {
    if (closed_) {
        e->accept();
        return;
    }
    // One question at a time: a close asked for while it is up is refused, whoever asks.
    if (askingToClose_) {
        e->ignore();
        return;
    }
    askingToClose_ = true;
    const bool go = FormCloseQuery();
    askingToClose_ = false;
    if (!go) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}

void TMFrame::EndWithoutQuestions() {
    if (closed_) return;
    ClosingSilently = true;
    // Every loop stands down (a dialog's, a menu's, the question's), so that nothing running inside one
    // finds its window gone; the entry point's loop ends with them, and the frame's owner closes it.
    QCoreApplication::exit(0);
}

bool TMFrame::FormCloseQuery() {
    if (ClosingSilently) return true;
    std::string path = PageContainer ? PageContainer->pagePath : std::string();
    if (!path.empty() && !plat::AsciiEqualNoCase(path, "Default") &&
        !plat::AsciiEqualNoCase(path, "..\\Cfg\\Default.qpg")) {
        return Ask("退出檀舟终端？  ", "确认",
                   plat::MB_YESNO | plat::MB_DEFBUTTON2 | plat::MB_ICONQUESTION | plat::MB_TOPMOST) ==
               plat::IDYES;
    }
    int r = Ask("对默认页面所作的修改不会被保存，是否另存当前页面？  ", "确认",
                plat::MB_YESNOCANCEL | plat::MB_DEFBUTTON3 | plat::MB_ICONQUESTION | plat::MB_TOPMOST);
    if (r == plat::IDCANCEL) return false;
    if (r == plat::IDNO) return true;
    if (!CheckEmptyPanes()) return false;
    SavePageAs();
    return true;
}

void TMFrame::StoreSettings(bool tradePanelFloatsLoggedIn) {
    ConfigureMgr* c = Cfg();
    c->SetInt(CFG_SETTING, "Parameter", "TickFirst", T1->isChecked() ? 1 : 0);
    c->SetInt(CFG_SETTING, "Parameter", "TrendFirst", MenuItem94->isChecked() ? 1 : 0);
    // A floating panel leaves its menu item unchecked: it counts as open while it shows a logged-in page.
    c->SetInt(CFG_SETTING, "Parameter", "Directbysell", N37->isChecked() || tradePanelFloatsLoggedIn ? 1 : 0);
    c->SetInt(CFG_SETTING, "Parameter", "LastTheme", LastTheme);
    c->SetInt(CFG_SETTING, "Parameter", "QuoteBoard", Q1->isChecked() ? 1 : 0);
    c->SetInt(CFG_SETTING, "Parameter", "QuoteCol", QuoteBoardColumns());
    c->SetString(CFG_SETTING, "Parameter", "QuoteBlock",
                 QuoteBoardBlock ? std::string(QuoteBoardBlock->name, strnlen(QuoteBoardBlock->name, 16))
                                 : "");
    // state 1 full screen; 2 maximised or minimised; 0 normal with its rectangle
    int state = fullScreen_ ? 1 : (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) ? 2 : 0;
    QRect g = fullScreen_ ? fullScreenSaved_ : geometry();
    char pos[96];
    std::snprintf(pos, sizeof(pos), "%d,%d,%d,%d,%d", state, g.x(), g.y(), g.width(), g.height());
    c->SetString(CFG_SETTING, "Parameter", "WndPos", pos);
}

void TMFrame::FormClose() {
    if (closed_) return;
    closed_ = true;
    // The close saves from here on.
    plat::SaveWhenTheDisplayIsLost({});
    FrameSeams& s = GetFrameSeams();
    // The message hook and the hint handler go first: nothing is routed to a frame that is closing.
    plat::SetAppMessageHook({});
    plat::SetAppHintHandler(nullptr, {});
    // The timers
    plat::KillTimer(hwnd_, 1);
    plat::KillTimer(hwnd_, 2);
    plat::KillTimer(hwnd_, 3);
    Timer1Enabled = Timer2Enabled = Timer3Enabled = false;
    // The online-service client is told to close
    StopOnlineServiceClient();
    // The peer link, the automatic orders, the trading session and its contract table (whether the
    // floating panel shows a logged-in page is taken before the session ends)
    if (s.stopPeerLink) s.stopPeerLink();
    if (s.stopAutoOrders) s.stopAutoOrders();
    const bool floatsLoggedIn = s.tradePanelFloatsLoggedIn && s.tradePanelFloatsLoggedIn();
    std::string investor = s.finalizeTrading ? s.finalizeTrading() : std::string();
    if (s.freeContractTable) s.freeContractTable();
    // The id names a folder of the user's: only a plain id ever becomes part of a path.
    if (s.saveTradePanelPlacement && IsPlainInvestorId(investor)) s.saveTradePanelPlacement(investor);
    // The ticker and the reconnect budget
    TickerMessages.clear();
    Link->SetCountdown(-1);
    Link->StopRelogin();
    if (started_) {
        // The quote clients
        DeleteInfoClient();
        // The quote link's last record goes into the day's trade log, which closes after it.
        if (PushClient() && TradeLogOpen && s.tradeLog) s.tradeLog("1|0|");
        DeletePushClient();
        if (s.deleteKeyboardSearch) s.deleteKeyboardSearch();
        // The settings and the column layouts, each file written once
        plat::IniWriteBatch batch;
        StoreSettings(floatsLoggedIn);
        SaveColumnLayouts();
        if (s.saveColumnLayouts) s.saveColumnLayouts(); // the option board's
        batch.End();
        // Alarms (saved by their manager)
        if (s.deleteAlarms) s.deleteAlarms();
    }
    if (s.closeTradeLog) s.closeTradeLog();
    // The page: its path into LP3.DAT, then the page goes
    if (PageContainer) {
        if (!PageContainer->pagePath.empty()) WriteLastPage(PageContainer->pagePath);
        PageContainer->FormClose(); // saves over its own file when 自动保存页面 is on
        delete PageContainer;
        PageContainer = nullptr;
    }
    // No task bar was hidden (full screen keeps the desktop's panels), no hint handler to remove.
    // The registries, the markets and the blocks
    if (s.releaseCalculators) s.releaseCalculators();
    DataCenter::Instance()->Clear();
    DataCenter::Release();
    CBlockTreeMgr::Release();
    BlockGroup.reset();
    MarketLoader.reset(); // the markets of offline browsing
    ReleaseLoginData();   // those an online login loaded
    // The frame's own windows: the drawing-tool palette, the hot-key list and the hint
    LineToolBox.reset();
    delete HotkeyHelp;
    HotkeyHelp = nullptr;
    Tooltip.reset();
    // The menu bar window and the column layouts (stored above)
    if (MenuBar) MenuBar->Destroy();
    FreeColumnLayouts();
}

bool IsPlainInvestorId(const std::string& id) {
    // The same check as the account's folder takes: one plain file name.
    return plat::IsPlainFileName(id);
}

void TMFrame::StartMessageCompanion() {
    // Only the companion in the program's own folder is started, with the frame's handle as its one
    // argument and no shell; the frame never stops it.
    std::string companion = plat::ResolvePath(".\\ReviZera.dll");
    if (!plat::FileExists(companion)) return;
    plat::StartProcess(companion, {std::to_string(static_cast<unsigned>(hwnd_))});
}

// ---- the entry point's view of the frame

namespace {

class FrameHostImpl : public MainFrameHost {
public:
    explicit FrameHostImpl(const FrameStartOptions& o) {
        frame_ = new TMFrame(o);
        frame_->FormCreate();
    }
    ~FrameHostImpl() override { delete frame_; }
    QWidget* Widget() override { return frame_; }
    bool RestartRequested() const override { return frame_->RestartRequested; }
    bool ClosingSilently() const override { return frame_->ClosingSilently; }
    void CloseWithoutQuestions() override {
        frame_->ClosingSilently = true;
        frame_->close();
    }
    void EndWithoutQuestions() override { frame_->EndWithoutQuestions(); }

private:
    TMFrame* frame_ = nullptr;
};

} // namespace

std::unique_ptr<MainFrameHost> CreateMainFrame(const FrameStartOptions& options) {
    return std::make_unique<FrameHostImpl>(options);
}
