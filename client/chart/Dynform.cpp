// The intraday chart view: construction, loading, the series subscriptions and their notices, the
// overlays, the layout of the chart area, display settings and options, the pane notifications, the
// chart commands, the cache refresh and the loading of past days.
#include "chart/Dynform.h"
#include "chart/ChartText.h"

#include "chart/ChartServices.h"
#include "foundation/BaseLib.h"
#include "foundation/Configure.h"
#include "foundation/UtilData.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketFiles.h"
#include "marketdata/StockLookup.h"
#include "network/LoginThread.h"
#include "network/RequestQueue.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/QuoteColumns.h"
#include "quotelist/Reptform.h"
#include "views/FrameServices.h"
#include "views/Mvcmdbox.h"
#include "views/Mvmain.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Id of the 250 ms timer on the view's window. WndProc compares it with wParam, so other timer ids
// go on to the base class.
constexpr uintptr_t kTimer1 = 1;
// Posted by OverlayAxisTooLong to this view's own window, so that the overlays are removed after
// the running layout has returned.
constexpr uint32_t WM_REMOVE_OVERLAYS = plat::WM_USER + 1990;

// The security refreshed last by 数据刷新 and when, for all intraday views.
STKPTR LastRefreshed;
// Tick count of that refresh. RefreshTrendData ignores a repeat for the same security until 2000
// ms have passed since then.
uint32_t LastRefreshTick = 0;

} // namespace

// The order matters here: ApplyGraphCount sets the default price share and attr.chartPaneCount,
// and RestoreDividerRatio then reads that count and may replace the share. The timer starts last,
// when the pages and settings it redraws with are in place.
TRendForm::TRendForm(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data,
                     EArray<VIEW_ATTR_15>* hist, PaneNode* node)
    : TrendCommandBase(page, a, data, hist, node) {
    trendSet.SetOwner(this);
    // Without pane data the view starts with two graphs. A stored 0 is also turned into 2 below,
    // because ApplyGraphCount by itself would make it 1.
    const int count = paneData ? static_cast<int>(paneData->trendPaneCount) : 2;
    BuildPages();
    ApplyGraphCount(count == 0 ? 2 : count);
    RestoreDividerRatio();
    ownerDrawTag = -1;
    // An index security has no tick views here, so its flags are cleared first and neither of the
    // two tests below can fire.
    if (IsIndexSecurity(attr.stock)) attr.viewFlags = 0;
    // The tick chart is not opened during construction. The flag is parked as pending, and
    // LoadView posts the switch once the first layout has succeeded.
    if (attr.viewFlags & VIEW_FLAG_TICK_CHART)
        attr.viewFlags = (attr.viewFlags & ~VIEW_FLAG_TICK_CHART) | VIEW_FLAG_TICK_PENDING;
    if (attr.viewFlags & VIEW_FLAG_TICK_REPORT) {
        Panel2->show();
        OwnerDrawPanel1->setFocus();
    }
    tickChart.showAverage = (attr.propertyFlags & PROP_HIDE_TICK_AVERAGE) ? 0 : 1;
    TRendForm::ApplyDisplaySettings();
    TRendForm::UpdateHotkeyCaptions();
    plat::SetTimer(Handle(), kTimer1, 250);
}

// The timer is stopped first so that no further tick asks for a redraw while the view is taken
// apart. The overlays are released while the window handle they were subscribed with can still be
// passed along.
TRendForm::~TRendForm() {
    plat::KillTimer(Handle(), kTimer1);
    if (overlayList) {
        overlayList->ReleaseData(Handle());
        delete overlayList;
        overlayList = nullptr;
    }
    overlaysOn = false;
    FormClose();
}

void TRendForm::ApplyGraphCount(int count) {
    // The view keeps room for two graphs; a stored three or four shows two.
    if (count >= 3 && count <= 4) count = 2;
    if (count != 1 && count != 2) count = 1;
    attr.chartPaneCount = static_cast<uint32_t>(count);
    // The same share is kept twice: as a float for the drawing objects and in graphRatios for the
    // rectangles computed by FormResize. Change both together.
    const float share = count == 1 ? 1.0f : 0.7f;
    graphRatios[0] = count == 1 ? 1.0 : 0.7;
    graphRatios[1] = count == 1 ? 0.0 : 0.3;
    Item("N7")->setChecked(count == 1);
    Item("N8")->setChecked(count == 2);
    Item("N9")->setChecked(false);
    trendSet.SetPriceRatio(share);
    tickChart.priceRatio = share;
    SetPriceVolumeRatio(share);
}

// The price share of the minute trend a divider drag left in the pane data (the height fractions of the
// chart's panes, as the pane data keeps them for charts); none or one outside 0.1 to 0.9 keeps the graph
// count's share.
void TRendForm::RestoreDividerRatio() {
    if (!paneData || attr.chartPaneCount != 2) return;
    const float r = paneData->paneHeights[0];
    // Written as a negated range test so that a NaN in the stored data is refused too; both
    // comparisons are false for it.
    if (!(r >= 0.1f && r <= 0.9f)) return;
    trendSet.SetPriceRatio(r);
    SetPriceVolumeRatio(r);
}

// Stores the share as two fractions that add up to 1, so 0.65 is kept as 0.65 and 0.35.
// RestoreDividerRatio reads back the first of them. Without pane data the drag is not remembered.
void TRendForm::KeepDividerRatio(float ratio) {
    if (!paneData) return;
    paneData->paneHeights[0] = ratio;
    paneData->paneHeights[1] = 1.0f - ratio;
}

void TRendForm::BuildPages() {
    BuildTickReportPage();
    BuildPriceVolumePage();
    BuildWatchPage();
    AdjustPopupMenu();
}

// The tick report page: its caption and the drawn report.
void TRendForm::BuildTickReportPage() {
    Panel2 = new QWidget(this);
    Panel2->hide();
    Panel5 = new QLabel(Panel2);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setAutoFillBackground(true);
    OwnerDrawPanel1 = new TChartPaintBox(Panel2);
    OwnerDrawPanel1->setFocusPolicy(Qt::StrongFocus);
    // The panel paints through this callback. The rectangle is built from the panel's current size
    // at each paint, so a resize needs no extra bookkeeping.
    OwnerDrawPanel1->OnPaint = [this](plat::Canvas& dc) {
        OwnerDrawPanel1Draw(dc, {0, 0, OwnerDrawPanel1->width(), OwnerDrawPanel1->height()});
    };
    OwnerDrawPanel1->OnMouseDown = [this](int button, int x, int y) {
        // The pane is activated before the menu opens, so that a command chosen from it acts on
        // the view that was clicked.
        Activate();
        if (button == 2) {
            const QPoint g = OwnerDrawPanel1->mapToGlobal(QPoint(x, y));
            PopupMenu1->popup(g);
        }
    };
}

// The price-volume page: its caption over the grid of the prices and the grid of the natures.
void TRendForm::BuildPriceVolumePage() {
    Panel3 = new QWidget(this);
    Panel3->hide();
    Panel4 = new QLabel(Panel3);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setAutoFillBackground(true);
    QFont bold(QStringLiteral("Tahoma"));
    bold.setPixelSize(11);
    bold.setBold(true);
    Panel4->setFont(bold);
    // The loop walks over the addresses of the two members. The right-click handler copies that
    // address, which points into this object and so stays valid after the loop has ended.
    for (TChartGrid** g : {&DrawGrid2, &DrawGrid3}) {
        *g = new TChartGrid(Panel3);
        (*g)->SetColCount(2);
        (*g)->SetFixedCols(0);
        (*g)->SetFixedRows(0);
        (*g)->SetDefaultRowHeight(16);
        (*g)->SetDefaultColWidth(80);
        (*g)->Options = controls::goRowSelect;
        (*g)->OnRButtonDown = [this, g](controls::TMsgDrawGrid*, int x, int y, bool* handled) {
            Activate();
            PopupMenu1->popup((*g)->mapToGlobal(QPoint(x, y)));
            *handled = true;
        };
        (*g)->OnLButtonDown = [this](controls::TMsgDrawGrid*, int, int, bool* handled) {
            *handled = false;
            Activate();
        };
    }
    // The nature grid needs no scroll bar because LayoutPages gives it the height of its nine
    // rows. The price grid has as many rows as there are prices and scrolls vertically.
    DrawGrid3->SetScrollBars(controls::ssNone);
    DrawGrid2->SetScrollBars(controls::ssVertical);
    // Each cell paints inside its own rectangle: in a narrow pane a figure that does not fit is cut at
    // the cell's edge instead of running over the next column.
    DrawGrid2->OnDrawCell = [this](controls::TGridBase*, int c, int r, const plat::Rect& rect,
                                   controls::TGridDrawState, plat::Canvas& dc) {
        // SaveDC and RestoreDC must stay paired around the cell: the clip set here would otherwise
        // still be in force when the next cell is drawn.
        dc.SaveDC();
        dc.SetClip(&rect);
        DrawPriceVolumeCell(c, r, rect, dc);
        dc.RestoreDC();
    };
    DrawGrid3->OnDrawCell = [this](controls::TGridBase*, int c, int r, const plat::Rect& rect,
                                   controls::TGridDrawState, plat::Canvas& dc) {
        dc.SaveDC();
        dc.SetClip(&rect);
        DrawNatureCell(c, r, rect, dc);
        dc.RestoreDC();
    };
}

// The floating information window.
void TRendForm::BuildWatchPage() {
    WatchPage->setGeometry(1, 19, 60, 221);
    WatchPage->setAutoFillBackground(true);
    // One label of the window: its number, its text and its top in pixels. An empty text marks a
    // label that receives a value later.
    struct L {
        int n;
        const char* text;
        int top;
    };
    // The numbers are indexes into WatchLabels, and the highest is 17, so that array needs at
    // least 18 entries. The last label starts at 203 and is 13 high, ending at 216 inside the page
    // height of 221. Numbers missing from the table, such as 14, leave their entry unset, which is
    // why ApplyDisplaySettings tests each pointer.
    static const L kLabels[] = {{1, "时间", 2}, {6, "", 15},        {13, "", 28}, {2, "价位", 44},
                                {7, "", 57},    {3, "涨跌", 74},    {8, "", 87},  {16, "幅度", 103},
                                {17, "", 116},  {4, "成交", 132},   {9, "", 145}, {5, "均价", 161},
                                {10, "", 174},  {11, "额/仓", 190}, {12, "", 203}};
    QFont small(QStringLiteral("Arial"));
    small.setPixelSize(11);
    for (const L& l : kLabels) {
        auto* label = new QLabel(Q(l.text), WatchPage);
        label->setObjectName(QStringLiteral("Label%1").arg(l.n));
        label->setGeometry(2, l.top, 56, 13);
        if (!*l.text) label->setFont(small);
        WatchLabels[l.n] = label;
    }
}

// The menu changes of the intraday view: its own handlers for the shared commands, the overlay commands
// and the history recall.
void TRendForm::AdjustPopupMenu() {
    // The base class has already built the menu and connected it. This method looks entries up by
    // name, replaces the handlers that differ here and appends the entries this view adds.
    auto item = [this](const char* name) { return Item(name); };
    // Disconnecting with null arguments drops every connection of the action. Without it the
    // inherited handler would run as well as the one connected below.
    QObject::disconnect(item("Tickfm"), nullptr, nullptr, nullptr);
    QObject::disconnect(item("Minfm"), nullptr, nullptr, nullptr);
    QObject::connect(item("Tickfm"), &QAction::triggered, [this] { N16Click(0); });
    QObject::connect(item("Minfm"), &QAction::triggered, [this] { N16Click(1); });
    for (const char* n : {"N7", "N8"}) {
        QAction* a = item(n);
        QObject::disconnect(a, nullptr, nullptr, nullptr);
        // The tag is read once while the menu is built and copied into the handler, so a later
        // change of the action's data has no effect on it.
        const int tag = a->data().toInt();
        QObject::connect(a, &QAction::triggered, [this, tag] { N7Click(tag); });
    }
    item("N9")->setVisible(false);
    item("N10")->setVisible(false);
    PopupMenu1->findChild<QAction*>(QStringLiteral("Nanaly"))->setVisible(false);
    item("prt")->setVisible(true);
    QAction* prop = item("NProperty");
    QObject::disconnect(prop, nullptr, nullptr, nullptr);
    QObject::connect(prop, &QAction::triggered, [this] { NPropertyClick(); });
    QMenu* m = PopupMenu1.get();
    // Creates an entry in the given menu but makes the top popup its parent, so the submenu's
    // entries belong to the same owner as the others and can be found by name among its children.
    auto add = [m](QMenu* in, const char* name, const char* caption, std::function<void()> f) {
        QAction* a = in->addAction(Q(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setParent(m);
        QObject::connect(a, &QAction::triggered, [f] { f(); });
        return a;
    };
    add(m, "N13", "商品叠加      Ctrl+O", [this] { N13Click(); });
    add(m, "N15", "删除叠加商品(&D)", [this] { N15Click(); });
    m->addSeparator()->setObjectName(QStringLiteral("N14"));
    QMenu* h1 = m->addMenu(Q("历史回忆(&H)"));
    h1->menuAction()->setObjectName(QStringLiteral("H1"));
    add(h1, "C1", "当日走势(&1)", [this] { RecallHistory(0); });
    h1->addSeparator();
    static const char* const kDays[9][2] = {
        {"N21", "最近2日(&2)"},  {"N31", "最近3日(&3)"},  {"N41", "最近4日(&4)"},
        {"N551", "最近5日(&5)"}, {"N661", "最近6日(&6)"}, {"N771", "最近7日(&7)"},
        {"N881", "最近8日(&8)"}, {"N991", "最近9日(&9)"}, {"N101", "最近10日(&0)"}};
    // The argument is the number of extra days: t = 1 takes row 0, the last 2 days, and t = 9
    // takes row 8, the last 10 days. Two values are outside this series: 0 stands for the current
    // day and 10 asks for a date.
    for (int t = 1; t <= 9; ++t)
        add(h1, kDays[t - 1][0], kDays[t - 1][1], [this, t] { RecallHistory(t); });
    h1->addSeparator();
    add(h1, "D1", "选择日期(&D)", [this] { RecallHistory(10); });
    m->addSeparator();
}

// ---- loading

void TRendForm::LoadView() {
    // Subscribes, sizes and lays out in that order: LayoutSeries needs the chart rectangle from
    // FormResize. When the layout fails nothing is drawn, eventsWired is not set here and a
    // pending tick chart stays pending.
    TDrawView::LoadView();
    update();
    SubscribeSeries(0);
    FormResize();
    if (LayoutSeries()) {
        RefreshChart(true);
        MsgPagePaint();
        PriceVolumePaint();
        eventsWired = true;
        if (attr.viewFlags & VIEW_FLAG_TICK_PENDING) {
            // The pending flag is used up here. restoringTickChart tells SetTickMode that this
            // switch comes from loading, so that a page kept over the tick chart is opened again.
            // The message is posted, not sent, so the switch runs after LoadView has returned.
            attr.viewFlags &= ~VIEW_FLAG_TICK_PENDING;
            restoringTickChart = true;
            PostPageMessage(WM_PAGE_SHOW_TICK);
        }
    }
}

// Mode 1 asks the existing agents to reload and keeps their subscriptions. Any other mode
// subscribes anew for the current security and its overlays, then refills the tick chart. It must
// therefore run after attr.stock or the overlay list has changed.
void TRendForm::SubscribeSeries(int mode) {
    const plat::WndHandle w = Handle();
    if (mode == 1) {
        // An agent id of -1 means that there is no subscription, here and in the rest of the
        // class.
        for (int32_t agent : {trendAgent, detailAgent, tickAgent})
            if (agent != -1) CDataAgent::Reload(agent);
        for (COverlappedStock* o = overlayList; o; o = o->next)
            if (o->trendAgent != -1) CDataAgent::Reload(o->trendAgent);
        return;
    }
    LoadSymbolParams();
    const STKINFO* info = attr.stock.GetInfo();
    if (!info) return;
    // The code is kept as text because AfterMarketReload finds the security again by it. The
    // forced terminator covers a code that fills the whole field.
    std::memcpy(stockCode, info->code, sizeof(stockCode));
    stockCode[sizeof(stockCode) - 1] = 0;
    // Gives the old subscription back before taking the new one, so repeated calls do not pile up
    // subscriptions for this window.
    auto resubscribe = [&](int32_t& agent, uint8_t kind, STKPTR s) {
        if (agent != -1) CDataAgent::Unsubscribe(agent, w, SUBSCRIBE_WINDOW);
        agent = CDataAgent::Subscribe({s, kind, 0, w, SUBSCRIBE_WINDOW});
    };
    resubscribe(trendAgent, AGENT_TREND, attr.stock);
    for (COverlappedStock* o = overlayList; o; o = o->next)
        resubscribe(o->trendAgent, AGENT_TREND, o->stock);
    resubscribe(detailAgent, AGENT_DETAIL, attr.stock);
    // Ticks are subscribed just when something uses them: a bigVolume of 2 or more, or one of the
    // three tick views. Otherwise the id stays -1 and ExecTrendCommand subscribes later, when a
    // page is opened.
    if (tickAgent != -1) CDataAgent::Unsubscribe(tickAgent, w, SUBSCRIBE_WINDOW);
    tickAgent = -1;
    if (bigVolume >= 2 ||
        (attr.viewFlags & (VIEW_FLAG_TICK_REPORT | VIEW_FLAG_PRICE_VOLUME | VIEW_FLAG_TICK_CHART)))
        tickAgent = CDataAgent::Subscribe({attr.stock, AGENT_TICK, 0, w, SUBSCRIBE_WINDOW});
    tickChart.firstVisible = -1;
    const void* rec = nullptr;
    int n = 0;
    // With no subscription or no records yet, an empty series is passed on. SetTicks still has to
    // run, or the chart would go on showing the ticks of the previous security.
    if (tickAgent == -1 || !CDataAgent::GetRecords(tickAgent, &rec, &n)) {
        rec = nullptr;
        n = 0;
    }
    tickChart.SetTicks(static_cast<const TICK*>(rec), n, attr);
    RefreshTickPanels(true);
    ownerDrawTag = -1;
}

void TRendForm::RefreshTickPanels(bool reposition) {
    StringGrid1->update();
    RefreshTickGrid(reposition);
    PriceVolumePaint();
}

// wParam carries the state of the load: 0 and 100 mean that data has arrived, other values are a
// percentage. A notice with 40 updates the progress display and returns. lParam is the id of the
// agent concerned.
void TRendForm::OnAgentUpdate(plat::WParam wParam, plat::LParam lParam) {
    if (wParam != 0 && wParam != 100) {
        SetLoadProgress(static_cast<unsigned>(wParam));
        return;
    }
    loadProgress = 100;
    const int32_t agent = static_cast<int32_t>(lParam);
    // Without a tick subscription the detail agent's notices refresh the tick panels in its place.
    // Just the complete load, 100, moves the grid's position; an ordinary update leaves it where
    // the user scrolled.
    if (agent == tickAgent || (tickAgent == -1 && agent == detailAgent)) RefreshTickPanels(wParam == 100);
    if (wParam == 100) tickChart.firstVisible = -1;
    if (agent == trendAgent) {
        MsgPagePaint();
        PriceVolumePaint();
    }
    // The tick report is redrawn at once. In the other views the notice just sets a mark, and the
    // 250 ms timer draws once for however many notices came in between.
    if (attr.viewFlags & VIEW_FLAG_TICK_REPORT)
        RefreshChart(true);
    else
        redrawPending = 1;
}

// Repeated notices with the same percentage are dropped. The captions of the two pages are updated
// if their page is the one shown, so the progress can be read there as well.
void TRendForm::SetLoadProgress(unsigned p) {
    if (static_cast<int32_t>(p) == loadProgress) return;
    loadProgress = static_cast<int32_t>(p);
    if (p < 100) {
        DrawLoadProgress(nullptr);
        update();
    }
    if (Panel2->isVisibleTo(this)) SetTickReportCaption(static_cast<int>(p));
    if (Panel3->isVisibleTo(this)) SetPriceVolumeCaption(static_cast<int>(p));
}

// Messages handled completely return 0. Those left with break, such as WM_PANE_TOGGLE_INFO or a
// foreign timer, also reach the base class.
plat::LResult TRendForm::WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    switch (msg) {
    case plat::WM_TIMER:
        if (wParam == kTimer1) {
            // Collects the redraws asked for by OnAgentUpdate and Notify. While AddOverlay holds
            // redrawLocked the mark stays set, so the redraw is postponed and not lost.
            if (redrawPending && !redrawLocked) {
                RefreshChart(true);
                redrawPending = 0;
            }
            return 0;
        }
        break;
    case plat::WM_MOUSELEAVE:
        // The flag makes the cleanup run once for each time the mouse was tracked. The watch page
        // is reset along with the cross hair, since its figures belong to the position that was
        // left.
        if (mouseTracked) {
            mouseTracked = false;
            if (crossHairOn) {
                EraseCrossHair();
                UpdateWatchPage(0, nullptr, false, false);
            }
        }
        return 0;
    case WM_PANE_TOGGLE_INFO:
        ToggleInfoPanelItem();
        break;
    case WM_AGENT_UPDATE:
        OnAgentUpdate(wParam, lParam);
        return 0;
    case WM_VIEW_PROPERTY_CHANGED_MSG:
        ApplyViewOptions();
        return 0;
    case WM_SETTINGS_CHANGED_MSG:
        if (lParam == 5) SetTickZoom(static_cast<unsigned>(wParam));
        return 0;
    case WM_REMOVE_OVERLAYS:
        // The flag is tested again on arrival because AddOverlay may have removed the overlays and
        // cleared it while this message was waiting in the queue.
        if (overlayRemovalPending) {
            overlayRemovalPending = false;
            if (overlayList) N15Click();
        }
        return 0;
    case WM_PAGE_SHOW_TICK:
        SetTickMode(true);
        return 0;
    case WM_PAGE_SHOW_TREND:
        // The view returns to the trend first, since the day is shown in the trend. A wParam of 0
        // stops there; otherwise it is a packed time of which just the date is used.
        SetTickMode(false);
        if (wParam) {
            DATETIME d{};
            d.FromPackTime(static_cast<PACKTIME>(wParam));
            d.ClearTime();
            ShowHistoryDay(d);
        }
        return 0;
    case WM_PAGE_STEP_BACK:
    case WM_PAGE_STEP_FORWARD: {
        // Stepping is translated into the keys the view already handles, with Shift held. Back is
        // Left in the tick chart and Down in the trend; forward is Right and Up.
        const bool back = msg == WM_PAGE_STEP_BACK;
        if (TickChartShown())
            FormKeyDown(back ? plat::VK_LEFT : plat::VK_RIGHT, Qt::ShiftModifier);
        else
            FormKeyDown(back ? plat::VK_DOWN : plat::VK_UP, Qt::ShiftModifier);
        return 0;
    }
    default:
        break;
    }
    return TDrawView::WndProc(msg, wParam, lParam);
}

// Brings the view into the wanted mode, with N16Click(-1) called just when the current mode
// differs. The parameter hides the member of the same name inside this method. Index securities
// are left as they are.
void TRendForm::SetTickMode(bool tickChart) {
    if (IsIndexSecurity(attr.stock)) return;
    // A page kept with the page file over a tick chart comes back over that tick chart.
    const uint32_t keptPage = restoringTickChart && tickChart ? attr.viewFlags & VIEW_FLAG_PAGES : 0;
    // Cleared on the first switch of either kind, so a kept page is restored once after loading
    // and not on later switches.
    restoringTickChart = false;
    if (tickChart != TickChartShown()) N16Click(-1);
    // If both page flags were kept, the tick report wins. The flags were copied before the switch
    // above, so this does not depend on what the switch does to them.
    if (keptPage) ExecTrendCommand((keptPage & VIEW_FLAG_TICK_REPORT) ? HK_TICK_DETAIL : HK_PRICE_VOLUME);
}

// ---- overlays

bool TRendForm::OverlaysShown() const {
    // Both conditions count: the list can hold overlays while their display is switched off.
    return overlaysOn && overlayList != nullptr;
}

void TRendForm::OverlayAxisTooLong() {
    // The layout that found it is still running: the overlays go after it, from the message queue.
    PostFrame(WM_OVERLAY_FAILED_MSG, 0, 0);
    // A layout may report this several times before the queue is served. The flag keeps it to one
    // message.
    if (!overlayRemovalPending) {
        overlayRemovalPending = true;
        plat::PostMessage(Handle(), WM_REMOVE_OVERLAYS, 0, 0);
    }
}

// Appends a security to the overlay list. The view's own security, one already in the list, one
// without information and one beyond kMaxOverlays are ignored without a message. With load false
// it is just linked in and subscribed, unless a single past day is shown, which is reloaded in any
// case.
void TRendForm::AddOverlay(STKPTR stock, bool load) {
    if (stock.market == attr.stock.market && stock.index == attr.stock.index) return;
    int n = 0;
    COverlappedStock* tail = nullptr;
    for (COverlappedStock* o = overlayList; o; o = o->next) {
        if (o->stock.market == stock.market && o->stock.index == stock.index) return;
        tail = o;
        ++n;
    }
    const STKINFO* info = stock.GetInfo();
    if (n >= kMaxOverlays || !info) return;
    auto* o = new COverlappedStock;
    o->info = info;
    // The trade code is preferred and the plain code is the fallback. strnlen bounds the copy
    // because a code may fill its field without a terminator.
    const STKTRADECODE* tc = stock.GetTradeCode();
    std::string name = tc && tc->code[0] ? std::string(tc->code, strnlen(tc->code, sizeof(tc->code)))
                                         : std::string(info->code, strnlen(info->code, sizeof(info->code)));
    // Upper-cases ASCII letters only, and snprintf then cuts the name to the size of the code
    // field.
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::snprintf(o->code, sizeof(o->code), "%s", name.c_str());
    o->stock = stock;
    o->mode = 0;
    o->trendAgent = CDataAgent::Subscribe({stock, AGENT_TREND, 0, Handle(), SUBSCRIBE_WINDOW});
    (tail ? tail->next : overlayList) = o;
    overlaysOn = true;
    // A single past day does not get its data from the agents. It is reloaded here together with
    // its overlays, and the method ends without the trial layout used below.
    _TickData* only = trendSet.DayCount() == 1 ? trendSet.Day(0) : nullptr;
    if (only && only->isHistory && OverlaysShown()) {
        int i = 0;
        // The day keeps its own copy of the overlay securities. Its indexes follow the order of
        // the list, and the loading loop further down relies on the same order.
        for (COverlappedStock* p = overlayList; p && i < kMaxOverlays; p = p->next, ++i)
            only->overlayStocks[i] = p->stock;
        only->overlayCount = i;
        only->hasOverlays = 1;
        only->stock = attr.stock;
        // The date is saved because the day is emptied by SetRawTrend. It has to be back in place,
        // with the history mark, before LoadHistoryDay uses it to choose the day to read.
        const DATETIME date = only->tradeDate;
        only->SetRawTrend(nullptr, 0, attr);
        only->tradeDate = date;
        only->isHistory = 1;
        only->SetRecordCount(0);
        if (only->HasRecordBuffer()) LoadHistoryDay(only, requestTag);
        i = 0;
        for (COverlappedStock* p = overlayList; p && i < kMaxOverlays; p = p->next, ++i) {
            only->SetOverlayRecordCount(i, 0);
            if (only->HasOverlayBuffer(i)) LoadOverlayHistoryDay(only, requestTag, p->stock, i);
        }
        RefreshChart(false);
        return;
    }
    if (!load) return;
    SubscribeSeries(0);
    // The next redraw is a trial: it shows whether the axis can take the new overlay. The lock and
    // the stopped timer keep a timed redraw from getting in between.
    redrawLocked = 1;
    plat::KillTimer(Handle(), kTimer1);
    if (RefreshChart(true)) {
        redrawLocked = 0;
        PostFrame(WM_UPDATE_SUBSCRIPTION, 0, 0);
    } else {
        // The trial failed. Clearing the flag makes a removal message that is already queued do
        // nothing, since N15Click removes the overlays right here. It empties the whole list, not
        // just the security added last.
        overlayRemovalPending = false;
        N15Click();
        redrawLocked = 0;
    }
    plat::SetTimer(Handle(), kTimer1, 250);
}

// Removes the overlays. The list has to be gone before SubscribeSeries runs, because that method
// subscribes again for whatever it still finds there. The posted message tells the frame that the
// subscriptions have changed.
void TRendForm::N15Click() {
    overlaysOn = false;
    if (overlayList) {
        overlayList->ReleaseData(Handle());
        delete overlayList;
        overlayList = nullptr;
    }
    SubscribeSeries(0);
    RefreshChart(true);
    PostFrame(WM_UPDATE_SUBSCRIPTION, 0, 0);
}

// ---- layout

void TRendForm::ComputeChartRect() {
    // The chart takes the width the information panel leaves. In a window 800 wide with a panel of
    // 200, a panel on the left gives 200 to 800 and one on the right gives 0 to 600.
    const int pw = VisiblePanelWidth();
    const int left = Panel1->isVisibleTo(this) && PanelLeft() ? pw : 0;
    chartRect = {left, 0, width() - pw + left, height()};
}

// The chart bitmap at the size of the chart area, in the 32-bit form the painter draws fastest.
void TRendForm::NewChartBitmap() {
    // The size comes from the right and bottom edges, not from the width of the rectangle. With a
    // left panel of 200 the bitmap is still 800 wide, so window coordinates can be used in it
    // without an offset. The minimum of 1 covers a collapsed window.
    const int w = std::max(1, chartRect.right), h = std::max(1, chartRect.bottom);
    chartBitmap = plat::Bitmap(1, 1);
    chartBitmap.image = std::make_unique<QImage>(w, h, QImage::Format_RGB32);
    // QImage reports a failed allocation as a null image. The bitmap is then left without an
    // image.
    if (chartBitmap.image->isNull()) {
        chartBitmap.image.reset();
        return;
    }
    chartBitmap.image->fill(Qt::black);
}

void TRendForm::FormResize() {
    TDrawView::FormResize();
    if (attr.viewFlags & (VIEW_FLAG_TICK_REPORT | VIEW_FLAG_PRICE_VOLUME))
        if (chartCmdBox) plat::ShowWindow(chartCmdBox->GetHandle(), plat::SW_HIDE);
    const int pw = VisiblePanelWidth();
    // The rectangles and the bitmap are rebuilt just when the size differs. A panel that changes
    // sides keeps the width the same, so ApplyViewOptions clears chartRect first to get past this
    // test.
    if (width() - pw != chartRect.Width() || height() != chartRect.Height()) {
        ComputeChartRect();
        int y = chartRect.top + 18;
        // Leaves 18 pixels at the top and 16 at the bottom. For a height of 535, H is 501; a ratio
        // of 0.7 gives 350.7, cut to 350, so the first graph runs from 18 to 368.
        const int H = chartRect.Height() - 18 - 16;
        const int graphs = static_cast<int>(attr.chartPaneCount == 1 ? 1 : 2);
        for (int g = 0; g < graphs - 1; ++g) {
            graphRects[g] = {chartRect.left, y, chartRect.right, y + static_cast<int>(H * graphRatios[g])};
            y = graphRects[g].bottom;
        }
        // The last graph is not computed from its ratio but takes what is left, 368 to 519 in that
        // example, so rounding leaves no gap.
        graphRects[graphs - 1] = {chartRect.left, y, chartRect.right, chartRect.bottom - 16};
        NewChartBitmap();
        WatchPage->move(chartRect.left + 1, WatchPage->y());
    }
    LayoutPages();
    // A chart that follows the latest tick forgets its scroll position, because another width
    // shows another number of ticks.
    if (tickChart.followLatest) tickChart.firstVisible = -1;
    if (paintWired) RefreshChart(false);
}

// The tick report and price-volume pages cover the chart area; the nature grid, when shown, sits at the
// bottom of the price-volume page. Only geometry: the refresh calls this, so it never refreshes.
void TRendForm::LayoutPages() {
    Panel2->setGeometry(chartRect.left, chartRect.top, chartRect.Width(), chartRect.Height());
    Panel5->setGeometry(0, 0, Panel2->width(), 18);
    OwnerDrawPanel1->setGeometry(0, 18, Panel2->width(), std::max(0, Panel2->height() - 18));
    Panel3->setGeometry(chartRect.left, chartRect.top, chartRect.Width(), chartRect.Height());
    Panel4->setGeometry(0, 0, Panel3->width(), 18);
    // isVisibleTo asks whether the grid would be visible if its page were, so the height is right
    // even while the page is hidden. With rows of 16 the grid takes 144 pixels.
    const int g3 = DrawGrid3->isVisibleTo(Panel3) ? 9 * DrawGrid3->DefaultRowHeight() : 0; // its nine rows
    DrawGrid2->setGeometry(0, 18, Panel3->width(), std::max(0, Panel3->height() - 18 - g3));
    DrawGrid3->setGeometry(0, Panel3->height() - g3, Panel3->width(), g3);
}

void TRendForm::InfoPanelToggled() {
    ChartRectWidthChanged();
}

// Reacts to a change of width by the panel. The rectangle, the graphs and the bitmap are updated
// first, so FormResize finds the width already matching and goes on to place the pages. An
// unchanged width ends the method early.
void TRendForm::ChartRectWidthChanged() {
    const int pw = VisiblePanelWidth();
    if (width() - pw == chartRect.Width()) return;
    ComputeChartRect();
    for (plat::Rect& g : graphRects) {
        g.left = chartRect.left;
        g.right = chartRect.right;
    }
    NewChartBitmap();
    WatchPage->move(chartRect.left + 1, WatchPage->y());
    FormResize();
    RefreshChart(false);
}

// Measures the axis margins with sample texts in the display fonts and passes them to the trend
// layout. Returns false when that layout fails; the price range kept for the price-volume page
// then stays at its former values.
bool TRendForm::LayoutSeries() {
    const plat::Font f6 = plat::CreateFont(DisplayFontSpec(DisplaySettings.fonts[5]));
    const plat::Font f7 = plat::CreateFont(DisplayFontSpec(DisplaySettings.fonts[6]));
    int left = plat::TextExtent(f6, "88888.88").cx;
    const plat::Size pct = plat::TextExtent(f6, "-100.00%");
    int right = pct.cx;
    const int label = plat::TextExtent(f7, "88:88").cx;
    // In a narrow chart the percent axis gives way. With margins of 50 and 50 and a width of 105,
    // 100 is not below 95, so the right margin shrinks to 2.
    if (left + right >= chartRect.Width() - 10) right = 2;
    // The left margin has to be wider than the watch page, which lies there: a page of 60 makes it
    // at least 61. This comes after the test above, which therefore uses the plain text width.
    if (left <= WatchPage->width()) left = WatchPage->width() + 1;
    percentLabelSize = {right, pct.cy};
    trendSet.SetRect(chartRect);
    if (!trendSet.Layout(attr, stockCode, left, right, 18, label, 16)) return false;
    // The axis range of the finished layout is copied, so that the price-volume page works with
    // the same top and bottom price as the chart.
    pvTopPrice = trendSet.GetAxisHigh();
    pvBottomPrice = trendSet.GetAxisLow();
    return true;
}

// ---- display settings and options

void TRendForm::ApplyDisplaySettings() {
    TDrawView::ApplyDisplaySettings();
    // A text index of 0 means that the widget's text colour is left alone.
    auto colour = [](QWidget* w, int back, int text) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, controls::ToQColor(DisplayColor(back)));
        if (text) p.setColor(QPalette::WindowText, controls::ToQColor(DisplayColor(text)));
        w->setPalette(p);
        w->setAutoFillBackground(true);
    };
    colour(WatchPage, 1, 31);
    for (QLabel* l : WatchLabels)
        if (l) colour(l, 1, 31);
    colour(Panel2, 1, 0);
    colour(Panel5, 34, 22);
    colour(Panel4, 34, 22);
    // The font size may be negative, hence the absolute value. A size of -14 gives 19.6, cut to
    // 19; the minimum of 1 covers a size of 0.
    const int rowH = static_cast<int>(std::abs(DisplaySettings.fonts[15].size) * 1.4);
    for (TChartGrid* g : {DrawGrid2, DrawGrid3}) {
        g->background = DisplayColor(1);
        g->SetDefaultRowHeight(std::max(rowH, 1));
    }
    // Runs last because LayoutPages derives the height of the nature grid from the row height set
    // above.
    FormResize();
}

void TRendForm::SetTickZoom(unsigned level) {
    tickChart.zoom = _Tick::ZoomOfLevel(static_cast<int>(level));
    RefreshChart(true);
}

// The dialog is supplied through a hook, and without one the user gets a message. An accepted
// change is not applied here but sent to the frame; this view reacts when
// WM_VIEW_PROPERTY_CHANGED_MSG reaches its WndProc.
void TRendForm::NPropertyClick() {
    auto& show = GetChartFrameHooks().showDisplayOptions;
    if (!show) {
        ShowModalMessage("参数设置的窗口不可用。  ", plat::kTitleInfo,
                         plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
        return;
    }
    const bool ok = show(this, attr.stock, VIEW_TYPE_TREND);
    if (ok) SendFrame(WM_VIEW_PROPERTY_CHANGED_MSG, 0, 0);
}

// Keeps the old flags and items, loads the new ones and redoes just the work the differences call
// for. The exclusive or leaves a bit set for each option that changed in either direction.
void TRendForm::ApplyViewOptions() {
    const uint32_t old = attr.propertyFlags;
    uint8_t oldItems[128];
    std::memcpy(oldItems, attr.detailItems, sizeof(oldItems));
    attr.LoadPropertyFlags();
    // Cleared before loading, so that entries the load does not fill cannot keep their old values
    // and upset the comparison below.
    std::memset(attr.detailItems, 0, sizeof(attr.detailItems));
    LoadDetailItemsFor(attr.stock, attr.detailItems, false);
    const uint32_t changed = old ^ attr.propertyFlags;
    if (changed & PROP_PANEL_LEFT) {
        // The panel has changed sides but the chart's width has not. The empty rectangle makes
        // FormResize see a difference and rebuild everything.
        chartRect = {};
        FormResize();
    }
    if (changed & PROP_HIDE_TICK_AVERAGE)
        tickChart.showAverage = (attr.propertyFlags & PROP_HIDE_TICK_AVERAGE) ? 0 : 1;
    if (changed &
        (PROP_MIDLINE_NOT_CLOSE | PROP_HIDE_TICK_AVERAGE | PROP_RED_GREEN_VOLUME | PROP_OI_FULL_HEIGHT))
        RefreshChart(false);
    if (changed & PROP_MIDLINE_NOT_CLOSE) PriceVolumePaint();
    if (std::memcmp(oldItems, attr.detailItems, sizeof(oldItems)) != 0) {
        MsgPagePaint();
        PriceVolumePaint();
    }
    if (changed & PROP_TICKS_BOTTOM_UP) {
        // The rows of the tick list now run the other way, so a selected row would point at a
        // different tick. The selection is dropped and the grid positioned anew.
        gridSelectionOn = false;
        RefreshTickGrid(true);
        StringGrid1->update();
        PriceVolumePaint();
    }
    if (changed & PROP_HIDE_BOOK_LINES) RefreshChart(true);
}

// ---- pane notifications

int TRendForm::Notify(int code, STKPTR stock, int param, intptr_t extra) {
    switch (code) {
    case NOTIFY_QUOTE:
        TDrawView::Notify(code, stock, param, extra);
        // A quote of the shown security just marks the chart. Quotes can follow each other
        // quickly, and the timer turns them into one redraw.
        if (stock.market == attr.stock.market && stock.index == attr.stock.index) redrawPending = 1;
        return 0;
    case NOTIFY_SHOW_STOCK: {
        // The sender counted its source list up for this view: a notice that changes nothing gives it back.
        if ((stock.market == attr.stock.market && stock.index == attr.stock.index) || !stock.GetInfo()) {
            if (extra)
                if (const uint32_t list = reinterpret_cast<const VIEW_ATTR_15*>(extra)->GetSourceList())
                    StkListRelease(list);
            return 0;
        }
        // An index security has no tick views, so the flags are cleared before SubscribeSeries
        // looks at them.
        if (IsIndexSecurity(stock)) attr.viewFlags = 0;
        // When the step came from the view's own source list, that list is kept. For a security
        // chosen in another way the old list is given back. The mark holds for one notice and is
        // reset below.
        if (!sourceStepping) {
            if (sourceList) StkListRelease(sourceList);
            sourceList = 0;
        }
        sourceStepping = false;
        if (extra) {
            const auto* src = reinterpret_cast<const VIEW_ATTR_15*>(extra);
            // The list brought along by the sender is taken over with its count, so it is not
            // counted up again here. A list still held is released first.
            if (src->GetSourceList()) {
                if (sourceList) StkListRelease(sourceList);
                sourceList = src->GetSourceList();
                sourceIndex = src->GetSourceIndex();
            }
        }
        attr.stock = STKPTR(stock);
        attr.currentBlock = param;
        if (active)
            if (auto& f = GetPaneFrameHooks().fillOrderPanelFromStock) f(attr.stock, 1);
        LoadDetailItemsFor(attr.stock, attr.detailItems, false);
        // From here on the work relies on attr.stock being the new security: the agents first,
        // then the past days, and the redraw after both.
        SubscribeSeries(0);
        ReloadPastDays();
        tickChart.firstVisible = -1;
        RefreshChart(true);
        ResetInfoPanel();
        MsgPagePaint();
        PriceVolumePaint();
        SendFrame(WM_LINK_VIEWS_MSG, 0, static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(this)));
        // While the user pages through securities the frame is not asked to update its
        // subscriptions for each one passed.
        if (!StockPagingActive) PostFrame(WM_UPDATE_SUBSCRIPTION, 0, 0);
        return 0;
    }
    case NOTIFY_TIMER:
        if (param == TIMER_PAGE) {
            // Automatic paging is played as a Page Down key press through the message queue, so it
            // takes the same way as the real key.
            plat::PostMessage(Handle(), plat::WM_KEYDOWN, plat::VK_NEXT, 0);
            plat::PostMessage(Handle(), plat::WM_KEYUP, plat::VK_NEXT, 0);
        }
        return 0;
    case NOTIFY_ZOOM:
        if (param == 1) plat::PostMessage(Handle(), plat::WM_KEYDOWN, plat::VK_UP, 0);
        if (param == -1) plat::PostMessage(Handle(), plat::WM_KEYDOWN, plat::VK_DOWN, 0);
        return 0;
    case NOTIFY_TREND_UPDATED: {
        // The low eleven bits of the packed time are masked off on both sides, so two values that
        // differ just there count as the same day.
        const PACKTIME want = static_cast<PACKTIME>(param) & ~0x7FFu;
        const TMarketData* m = MarketOf(attr.stock);
        if (!m) return 0;
        for (int i = 0; i < trendSet.DayCount(); ++i) {
            _TickData* d = trendSet.Day(i);
            if ((m->TradeDayToNight(d->tradeDate).ToPackTime() & ~0x7FFu) != want) continue;
            d->SetRecordCount(0);
            // LoadHistoryDay returns -1 on failure. The count is raised to 0, so the redraw finds
            // an empty day and not a negative number of records. The overlays below are treated
            // the same way.
            if (d->HasRecordBuffer()) d->SetRecordCount(std::max(0, LoadHistoryDay(d, 0)));
            int o = 0;
            for (COverlappedStock* p = overlayList; p && o < kMaxOverlays; p = p->next, ++o) {
                d->SetOverlayRecordCount(o, 0);
                if (d->HasOverlayBuffer(o)) LoadOverlayHistoryDay(d, 0, p->stock, o);
                d->SetOverlayRecordCount(o, std::max(0, d->GetOverlayRecordCount(o)));
            }
            RefreshChart(false);
            // One notice concerns one day, so the search ends with the first match.
            break;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// With several days the last one is left out, since it is filled from the agents: for three days
// the indexes 1 and 0 are loaded. A single day is reloaded just if it is a past day.
void TRendForm::ReloadPastDays() {
    const int n = trendSet.DayCount();
    if (n >= 2) {
        for (int i = n - 2; i >= 0; --i)
            LoadDayAndOverlays(trendSet.Day(i), requestTag, true);
    } else if (n == 1 && trendSet.Day(0)->isHistory) {
        _TickData* d = trendSet.Day(0);
        // The single day is loaded only if its own buffer and those of its counted overlays exist;
        // one missing buffer skips the whole load.
        bool buffers = d->HasRecordBuffer();
        for (int o = 0; o < kMaxOverlays && buffers; ++o)
            if (o < d->overlayCount && !d->HasOverlayBuffer(o)) buffers = false;
        if (buffers) LoadDayAndOverlays(d, requestTag, false);
    }
}

// Assigns the view's security to the day, sets the starting counts and then loads the day and its
// overlays. With minusOne the counts start at -1, the value a failed load also leaves, otherwise
// at 0. Without a record buffer the counts are set and nothing is loaded.
void TRendForm::LoadDayAndOverlays(_TickData* d, uint32_t cookie, bool minusOne) {
    d->stock = attr.stock;
    d->SetRecordCount(d->HasRecordBuffer() ? (minusOne ? -1 : 0) : 0);
    int o = 0;
    for (COverlappedStock* p = overlayList; p && o < kMaxOverlays; p = p->next, ++o)
        d->SetOverlayRecordCount(o, d->HasOverlayBuffer(o) ? (minusOne ? -1 : 0) : 0);
    if (!d->HasRecordBuffer()) return;
    LoadHistoryDay(d, cookie);
    o = 0;
    for (COverlappedStock* p = overlayList; p && o < kMaxOverlays; p = p->next, ++o)
        if (d->HasOverlayBuffer(o)) LoadOverlayHistoryDay(d, cookie, p->stock, o);
}

// ---- today's series from the agents

bool TRendForm::LoadTodayTrend() {
    const void* rec = nullptr;
    int n = 0;
    if (trendAgent == -1 || !CDataAgent::GetRecords(trendAgent, &rec, &n)) return false;
    trendSet.SetTrend(static_cast<const TRENDPOINT*>(rec), n, attr);
    return true;
}

void TRendForm::LoadTodayOverlays() {
    const void* rec = nullptr;
    int n = 0, i = 0;
    // The index advances even for an overlay without records, so that it stays equal to the
    // position in the list.
    for (COverlappedStock* o = overlayList; o && i < kMaxOverlays; o = o->next, ++i)
        if (o->trendAgent != -1 && CDataAgent::GetRecords(o->trendAgent, &rec, &n))
            trendSet.AddOverlayTrend(static_cast<const TRENDPOINT*>(rec), n, o->stock, i);
}

// ---- past days

int TRendForm::LoadHistoryDay(_TickData* d, uint32_t cookie) {
    // The index -1 selects the day's own records instead of an overlay's.
    return LoadOverlayHistoryDay(d, cookie, attr.stock, -1);
}

// Reads one past day of a security into the day's own records or, with i from 0 up, into overlay
// i. The stored records are converted, gaps are filled, and the volumes are written to the target
// per minute. Returns the number of records, 0 for an empty day and -1 on failure. The buffers are
// freed by their deleters on every return path.
int TRendForm::LoadOverlayHistoryDay(_TickData* d, uint32_t cookie, STKPTR security, int i) {
    if (!d) return -1;
    std::unique_ptr<HTRENDPOINT, void (*)(HTRENDPOINT*)> hist(
        static_cast<HTRENDPOINT*>(MemAlloc(sizeof(HTRENDPOINT) * kDayRecords)), [](HTRENDPOINT* p) {
            if (p) MemFree(p);
        });
    if (!hist) {
        plat::MessageBox(Handle(), "内存不足，无法显示更多历史回忆。  ", plat::kTitleInfo,
                         plat::MB_ICONERROR | plat::MB_TOPMOST);
        return -1;
    }
    const TMarketData* m = MarketOf(security);
    const STKINFO* info = security.GetInfo();
    if (!m || !info) return -1;
    // The file is looked up by the converted date, not by tradeDate itself. The
    // NOTIFY_TREND_UPDATED case converts in the same way before comparing.
    const DATETIME day = m->TradeDayToNight(d->tradeDate);
    int n = 0;
    uint32_t ref = 0;
    if (!LoadHistoryTrendOf(security, day, hist.get(), &n, &ref, cookie)) n = -1;
    // The working buffers hold kDayRecords entries, so the steps below must not be given a larger
    // count. A failure stays -1.
    n = std::min(n, kDayRecords);
    if (i < 0) {
        d->SetRecordCount(n);
        // The reference price is stored for the day's own security. An overlay load leaves it
        // untouched, or it would replace the scale of the main line.
        d->historyRefPrice = static_cast<int32_t>(ref);
    } else {
        d->SetOverlayRecordCount(i, n);
    }
    if (n <= 0) return n < 0 ? -1 : 0;
    std::unique_ptr<TRENDPOINT, void (*)(TRENDPOINT*)> pts(
        static_cast<TRENDPOINT*>(MemAlloc(sizeof(TRENDPOINT) * kDayRecords)), [](TRENDPOINT* p) {
            if (p) MemFree(p);
        });
    if (!pts) {
        plat::MessageBox(Handle(), "内存不足，无法显示更多历史回忆。  ", plat::kTitleInfo,
                         plat::MB_ICONERROR | plat::MB_TOPMOST);
        return -1;
    }
    // The conversion and the gap filling work in a temporary buffer. The day's records are written
    // by the last step alone, so a return before it leaves them unchanged.
    ConvertHistoryTrend(hist.get(), n, pts.get());
    TRENDHEAD head{};
    ReadTrendHeader(security.market, info->code, day, &head);
    FillTrendGaps(security, pts.get(), n, head);
    TRENDPOINT* target = i < 0 ? d->GetRecords() : d->GetOverlayRecords(i);
    if (!target) return -1;
    ToPerMinuteVolume(security, pts.get(), n, target);
    return n;
}

// ---- commands

bool TRendForm::ExecFromFrame(int command) {
    if (command < HK_TICK_DETAIL || command > HK_PRICE_VOLUME_2) return false;
    ExecTrendCommand(command);
    return true;
}

// Opens the tick report or the price-volume page over the chart. The two exclude each other:
// setting the flag of one clears that of the other and hides its page. The focus goes to the
// page's own control so that keys reach it.
void TRendForm::ExecTrendCommand(int command) {
    const bool report = command == HK_TICK_DETAIL || command == HK_TICK_DETAIL_2;
    const bool volume = command == HK_PRICE_VOLUME || command == HK_PRICE_VOLUME_2;
    if ((!report && !volume) || IsIndexSecurity(attr.stock)) return;
    // SubscribeSeries leaves the ticks out when nothing shows them, so the first page opened has
    // to subscribe here.
    if (tickAgent == -1) {
        tickAgent = CDataAgent::Subscribe({attr.stock, AGENT_TICK, 0, Handle(), SUBSCRIBE_WINDOW});
        RefreshTickPanels(true);
    }
    if (report) {
        attr.viewFlags = (attr.viewFlags & ~VIEW_FLAG_PRICE_VOLUME) | VIEW_FLAG_TICK_REPORT;
        ownerDrawTag = -1;
        Panel3->hide();
    } else {
        attr.viewFlags = (attr.viewFlags & ~VIEW_FLAG_TICK_REPORT) | VIEW_FLAG_PRICE_VOLUME;
        Panel2->hide();
    }
    WatchPage->hide();
    crossHairOn = false;
    EraseCrossHair();
    RefreshChart(false);
    (report ? static_cast<QWidget*>(OwnerDrawPanel1) : static_cast<QWidget*>(DrawGrid2))->setFocus();
    if (chartCmdBox) plat::ShowWindow(chartCmdBox->GetHandle(), plat::SW_HIDE);
}

// Discards the cached files of the security and loads its data again. The limit of 2000 ms is
// shared by the intraday views but applies to the same security; a different one can be refreshed
// at once. The time is noted before the connection is checked, so an attempt without a client
// counts too.
void TRendForm::RefreshTrendData() {
    const uint32_t now = plat::TickCount();
    if (attr.stock.market == LastRefreshed.market && attr.stock.index == LastRefreshed.index &&
        !TimeElapsed(LastRefreshTick, now, 2000))
        return;
    LastRefreshed = attr.stock;
    LastRefreshTick = now;
    if (!InfoClient()) return;
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* m = MarketOf(attr.stock);
    if (!info || !m) return;
    // The files have to be gone before the agents and the past days are loaded again, or the old
    // contents could be read back.
    for (const std::string& path : {TickFilePath(*m, info->code), HistoryTrendPath(*m, info->code),
                                    TrendFilePath(*m, info->code), DetailFilePath(*m, info->code)})
        if (!path.empty()) std::remove(plat::ToNativePath(plat::ResolvePath(path)).c_str());
    tickChart.firstVisible = -1;
    SubscribeSeries(1);
    ReloadPastDays();
    PostFrame(WM_UPDATE_SUBSCRIPTION, 1, 0);
    RefreshChart(true);
}

// After a reload the security's position in the market may have changed, so it is looked up again
// by its code. If it is not found, the old reference is kept. The past days are dropped, and the
// remaining day becomes the current one and is filled from the new subscriptions.
void TRendForm::AfterMarketReload() {
    TDrawView::AfterMarketReload();
    if (const STKINFO* s = FindStkInfo(stockCode, attr.stock.market)) attr.stock = STKPTR(s);
    tickChart.firstVisible = -1;
    SubscribeSeries(0);
    trendSet.DeleteAllButLast();
    if (_TickData* last = trendSet.Last()) last->isHistory = 0;
    LoadTodayTrend();
    LoadTodayOverlays();
    RefreshChart(true);
    MsgPagePaint();
    PriceVolumePaint();
}

// Adds the view's security to the list unless the list already has 256 entries, the user has no
// right to the market, or the security is in it already. The base class adds its own entries
// first, so they count towards that limit.
void TRendForm::CollectSubscriptions(EArray<STKMS>* list) {
    TDrawView::CollectSubscriptions(list);
    if (!list || list->GetCount() >= 256) return;
    if (!attr.stock.IsValid() || !HasMarketRight(attr.stock.market, attr.stock.cls)) return;
    const STKMS k(attr.stock);
    for (int i = list->GetCount() - 1; i >= 0; --i)
        if (list->GetAt(i) == k) return;
    list->Add(k);
}

void TRendForm::SyncPeriodButtons() {
    TDrawView::SyncPeriodButtons();
    // The hook may be unset, in which case no button is pressed.
    if (auto& press = GetFrameQueries().pressViewButton) press(TickChartShown() ? "CycleTick" : "CycleTrend");
}

void TRendForm::UpdateHotkeyCaptions() {
    // The caption is built again from the current hotkey setting, so the key named when the menu
    // was created is just a starting value.
    if (QAction* n13 = Item("N13"))
        n13->setText(Q(("商品叠加      " + HotkeyToText(DisplaySettings.hotkeys[HK_OVERLAY - 1])).c_str()));
    TDrawView::UpdateHotkeyCaptions();
}

// ---- registration

void RegisterTrendView() {
    // Registers a factory, so that the page can create this view by its type number without
    // knowing the class.
    RegisterViewClass(
        VIEW_TYPE_TREND,
        [](TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data, EArray<VIEW_ATTR_15>* history,
           PaneNode* node) -> TMultiViewChild* { return new TRendForm(page, a, data, history, node); });
}

// The hooks live in a static inside the function. It is created on the first call, so other code
// can set them at startup whatever the order of initialisation.
ChartFrameHooks& GetChartFrameHooks() {
    static ChartFrameHooks hooks;
    return hooks;
}

void RegisterChartViews() {
    RegisterTrendView();
    // The chart model reports its errors through this function and needs no window of its own; the
    // box is shown without an owner.
    GetChartModelReporter() = [](const char* text, const char* title) {
        plat::MessageBox(0, text, title, plat::MB_ICONERROR | plat::MB_TOPMOST);
    };
}
