/*
 * Runs the K-line chart pane, from its stored set-up through its data to the calculated
 * indicators. Data takes one path: SubscribeSeries opens or reloads the agents, RecomputeSeries
 * copies and adjusts the bars and builds the time axis, CalculateIndicators fills the lines and
 * Redraw shows them; a change of security, period or adjustment runs the steps it needs in that
 * order. The overlay list has two meanings: nodes with indicators are overlaid securities, while a
 * head without them is an arbitrage partner, and much of the code branches on that. Live updates
 * are gathered and taken at a paint tick, and the costlier indicators wait for the index timer. A
 * few display settings are static and so common to all open charts.
 */
#include "chart/Techfm.h"

#include "chart/ChartServices.h"
#include "chart/ZoneStatDlg.h"
#include "chart/lines/LineFile.h"
#include "controls/Painttick.h"
#include "formula/IndexLibrary.h"
#include "formula/IndexScale.h"
#include "formula/Qzindex.h"
#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "foundation/TypedNumber.h"
#include "foundation/UtilData.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketFiles.h"
#include "marketdata/ReferMgr.h"
#include "network/LoginThread.h"
#include "network/RequestQueue.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "views/Cview.h"
#include "views/PaneInterface.h"
#include "views/PaneRecords.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <strings.h>

// -1 marks the shared settings as not yet read; the first chart constructed loads them and later
// ones find them set.
int TTechForm::KLineMode = -1;
bool TTechForm::ReverseSub = true, TTechForm::MaOnK = true, TTechForm::AntiAlias = true;

namespace {

// The most minutes or days 任意分 and 任意天 take.
constexpr int kMaxAnyPeriodCount = 9999;

// Ignores case and compares at most 16 characters, the size of a stored indicator name.
bool SameName(const char* a, const char* b) {
    return strncasecmp(a, b, 16) == 0;
}
// These names need the right that HasSpecialRight reports before they may be put on a chart.
bool IsSpecialIndicator(const char* name) {
    return SameName(name, "JZBD") || SameName(name, "JZGZ") || SameName(name, "JZSP");
}
// Copies at most 15 characters into cleared bytes, so the result is always terminated. src must
// not be dst, which is wiped first.
void SetName16(char* dst, const char* src) {
    std::memset(dst, 0, 16);
    std::strncpy(dst, src, 15);
}
// The chain after head, detached.
CQzIndex* Detach(CQzIndex* head) {
    CQzIndex* rest = head->next;
    head->next = nullptr;
    return rest;
}
// head must not be null; a chain of one is its own tail.
CQzIndex* Tail(CQzIndex* head) {
    while (head->next)
        head = head->next;
    return head;
}
// The default colours of every indicator of a pane's chain, one scheme slot after another from slot 3.
void AssignChainColors(CQzIndex* head) {
    int slot = 3;
    for (CQzIndex* c = head; c; c = c->next)
        slot = c->AssignDefaultColors(slot);
}
uint32_t DateOf(uint32_t t) {
    return t & ~0x7FFu;
}
// The name a chart gives a security, its own or an overlaid or paired one: the trade code where it has one,
// else its code, upper-cased.
template <size_t N> void CopyChartName(char (&to)[N], STKPTR s, const STKINFO* info) {
    const STKTRADECODE* tc = s.GetTradeCode();
    std::memset(to, 0, N);
    std::strncpy(to, tc && tc->code[0] ? tc->code : info->code, N - 1);
    // toupper is undefined for negative values, so each character passes through unsigned char
    // first.
    for (char* p = to; *p; ++p)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}
const char* kNoMemory = "内存不足，无法显示指标。  ";
const char* kError = "错误";

} // namespace

// Defined in TechPaintOptions.cpp; this declaration has to match it by hand.
void ReloadTechPaintOptions();

// A function-local static exists from its first use, whatever the order of static initialisation.
// While the factory is empty, charts are built without a line layer, which is why lineLayer is
// tested before each use.
TechLineLayerFactory& GetTechLineLayerFactory() {
    static TechLineLayerFactory f;
    return f;
}

// ---------------------------------------------------------------- construction

TTechForm::TTechForm(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data,
                     EArray<VIEW_ATTR_15>* hist, PaneNode* node)
    : TechCommandBase(page, a, data, hist, node) {
    ConfigureMgr* cfg = ConfigureMgr::Instance();
    // 28 is the last index of the zoom tables, so a stored value out of range cannot reach past
    // them.
    zoomLevel =
        static_cast<uint32_t>(std::clamp(cfg->GetInt(kZoomLevel), 0, 28));
    if (KLineMode == -1) {
        ReverseSub = cfg->GetInt(CFG_CHART, "Parameter", "ReverseSub", 1) != 0;
        KLineMode = cfg->GetInt(kKLineMode);
        MaOnK = cfg->GetInt(kMaOnK) != 0;
        AntiAlias = cfg->GetInt(kAntiAlias) != 0;
    }
    // A period the chart cannot draw becomes the daily one. The count beside it serves as the
    // number of minutes or days of the free periods and must be at least 1.
    if (attr.period == CYCLE_TICK || attr.period > CYCLE_MIN240) attr.period = CYCLE_DAY;
    if (attr.topRowOrDays < 1) attr.topRowOrDays = 1;
    const MVCDATA_16* d = paneData;
    // A pane record that never held a chart (no count, no names) takes the new chart's defaults of the
    // attribute; more than six stored panes keep the first six.
    if (d && (d->chartPaneCount != 0 || d->paneIndicators[0][0])) {
        paneCount = std::clamp<int>(static_cast<int>(d->chartPaneCount), 1, kTechMaxPanes);
        std::memcpy(attr.paneIndicators, d->paneIndicators, sizeof(attr.paneIndicators));
    } else {
        paneCount = std::clamp<int>(static_cast<int>(attr.chartPaneCount), 1, kTechMaxPanes);
    }
    attr.chartPaneCount = static_cast<uint32_t>(paneCount);
    if (!attr.paneIndicators[0][0]) SetName16(attr.paneIndicators[0], "K");
    // The last sub-chart starts as the active pane, so an indicator added later replaces that one;
    // with one pane alone it is the main pane.
    activePane = paneCount == 1 ? 0 : paneCount - 1;
    // A market of 0xFF ends the stored overlay list, so 0xFF in the first entry means there are
    // none.
    const bool overlaysStored = d && d->overlays[0].market != 0xFF;
    for (int i = 0; i < paneCount; ++i) {
        chains[i] = new CQzIndex;
        char* name = attr.paneIndicators[i];
        const char* fallback = i == 0 ? "K" : "VOL";
        // The name is replaced before the copy, so a stored set-up cannot bring back an indicator
        // whose right has gone.
        if (IsSpecialIndicator(name) && !HasSpecialRight()) SetName16(name, fallback);
        // A name the library no longer knows is replaced by the pane's fallback, and the stored
        // name is corrected with it.
        if (!CopyIndicator(name, chains[i])) {
            SetName16(name, fallback);
            CopyIndicator(name, chains[i]);
        }
        if (i == 0) {
            // The main pane's reference lines belong to the security and are read by LoadRefLines,
            // so those of the library copy are dropped.
            chains[0]->refLineCount = 0;
            // The further indicators come back with overlays too (the page keeps them): hidden while the
            // overlays are shown, they are calculated again as the main pane's once the overlays go.
            if (d)
                for (int k = 0; k < 8 && d->mainChartIndicators[k][0]; ++k) {
                    // One byte larger than what is copied, so a stored name without a terminator
                    // still ends.
                    char n[16] = {};
                    std::memcpy(n, d->mainChartIndicators[k], 15);
                    auto* extra = new CQzIndex;
                    if (CopyIndicator(n, extra))
                        Tail(chains[0])->next = extra;
                    else
                        delete extra;
                }
        }
        AssignChainColors(chains[i]);
    }
    // Nothing is calculated yet, as there are no bars before LoadView. AddIndicator ignores the
    // call when a stored MA is already in the chain.
    if (MaOnK && SameName(attr.paneIndicators[0], "K")) AddIndicator("MA", false);
    if (overlaysStored) {
        // In the record relativeAxis does double duty: for a pair it is the kind of line (0 to 2),
        // for overlays the relative scale. CollectPaneRecord writes it the same way.
        if (d->arbitrageFlag && d->overlays[0].GetInfo()) {
            StartArbitrage(d->overlays[0], static_cast<uint32_t>(d->arbitrageParam), d->relativeAxis, false);
        } else {
            for (int k = 0; k < 8 && d->overlays[k].market != 0xFF; ++k)
                if (d->overlays[k].GetInfo()) AddOverlay(d->overlays[k], d->relativeAxis != 0, false);
        }
    }
    // Stored heights win over the defaults when the first of them is not 0.
    TechPaneRatios(paneCount, d ? d->paneHeights : nullptr, ratios);
    std::copy(ratios, ratios + kTechMaxPanes, savedRatios);
    if (auto& factory = GetTechLineLayerFactory()) lineLayer = factory(this);
    // A replaceable function, so the question can be answered without this box. Cancelling gives
    // 0, which ChangePeriodTo takes as no change.
    askPeriodCount = [this](const char* caption, const char* prompt, int last) {
        QInputDialog box(plat::DialogOwner(this));
        box.setWindowTitle(QString::fromUtf8(caption));
        box.setLabelText(QString::fromUtf8(prompt));
        box.setInputMode(QInputDialog::TextInput);
        box.setTextValue(QString::number(last));
        // The box takes at most ten characters.
        if (auto* edit = box.findChild<QLineEdit*>()) edit->setMaxLength(10);
        const bool ok = box.exec() == QDialog::Accepted;
        const QString text = box.textValue();
        // A count past 9999 minutes or days is limited to it, never wrapped; a text without leading
        // digits leaves the period as it was.
        return ok ? LeadingNumber(text.left(10).toStdString(), 0, kMaxAnyPeriodCount) : 0;
    };
    ApplyDisplaySettings();
    UpdateHotkeyCaptions();
}

TTechForm::~TTechForm() {
    HideTip();
    if (overlays) {
        // The node's subscriptions are given up under this window's handle, so this comes while
        // Handle() still names the chart.
        overlays->ReleaseData(Handle());
        delete overlays;
        overlays = nullptr;
    }
    if (mainAgent != -1) CDataAgent::Unsubscribe(mainAgent, Handle(), SUBSCRIBE_WINDOW);
    for (CQzIndex*& c : chains) {
        delete c;
        c = nullptr;
    }
}

bool TTechForm::HasSpecialRight() const {
    // A hook nobody has set counts as no right.
    auto& right = GetChartFrameHooks().specialIndicatorRight;
    return right && right();
}

bool TTechForm::CopyIndicator(const char* name, CQzIndex* target) {
    // The copy rewrites the target node, so the indicators linked after it are held aside and put
    // back whether or not the copy succeeds.
    CQzIndex* rest = Detach(target);
    // FindIndex is asked first, so an unknown name fails before the target is handed to
    // GetIndexCopy.
    const bool ok = IndexLibrary.FindIndex(name) && IndexLibrary.GetIndexCopy(name, target);
    target->next = rest;
    if (ok) LoadParams(target);
    return ok;
}

void TTechForm::LoadParams(CQzIndex* chain) {
    // Parameter values are kept per period, so this has to run again after attr.period changes.
    if (chain && chain->name[0]) chain->LoadParamValues(attr.period);
}

// ---------------------------------------------------------------- life cycle

void TTechForm::LoadView() {
    TDrawView::LoadView();
    paintWired = true;
    // The order matters: the weights are needed to adjust the bars, the agents to copy them, and
    // the bars to calculate the indicators.
    LoadWeights();
    SubscribeSeries(0, true);
    RecomputeSeries(true, true, 1);
    CalculateIndicators(nullptr, false);
    // An empty rectangle keeps FormResize from taking its shortcut for an unchanged size.
    chartRect = {};
    FormResize();
    MsgPagePaint();
    eventsWired = true;
    // Methods that can run earlier, such as ApplyDisplaySettings, test this before they draw.
    loaded_ = true;
    setFocusPolicy(Qt::StrongFocus);
    if ((attr.viewFlags & 0x2) && !BarTableShown()) ShowBarTable();
}

void TTechForm::ApplyDisplaySettings() {
    TDrawView::ApplyDisplaySettings();
    ConfigureMgr* cfg = ConfigureMgr::Instance();
    // The settings are static, so the values read here count for the other open charts too, though
    // each redraws only when its own turn comes.
    KLineMode = cfg->GetInt(kKLineMode);
    MaOnK = cfg->GetInt(kMaOnK) != 0;
    AntiAlias = cfg->GetInt(kAntiAlias) != 0;
    ReloadTechPaintOptions();
    // Indicator lines without a colour of their own take the scheme's colours again: a new scheme
    // recolours them at once.
    for (int i = 0; i < paneCount; ++i)
        if (chains[i]) AssignChainColors(chains[i]);
    ColourOverlays();
    if (loaded_) Redraw();
}

void TTechForm::FormResize() {
    TDrawView::FormResize();
    const int panel = VisiblePanelWidth();
    const int usable = width() - panel;
    // Only sizes are compared. A panel that changes sides leaves them equal, so a caller that
    // moves it must clear chartRect first, as ApplyViewSettings does.
    if (usable == chartRect.right - chartRect.left && height() == chartRect.bottom - chartRect.top &&
        surface.HasBitmap()) {
        Redraw();
        return;
    }
    chartRect.left = panel && PanelLeft() ? panel : 0;
    chartRect.top = 0;
    chartRect.right = panel && !PanelLeft() ? width() - panel : width();
    chartRect.bottom = height();
    LayoutPanes();
    // The bitmap reaches to chartRect.right and not just over the chart's width, so chart
    // coordinates apply to it unshifted with a panel on the left. It is never smaller than one
    // pixel.
    surface.Create(nullptr, std::max(1, chartRect.right), std::max(1, chartRect.bottom));
    PlaceBarInfoBox();
    LayoutBarTable();
    Redraw();
}

void TTechForm::LayoutPanes() {
    const plat::Rect& c = chartRect;
    // A chart 434 pixels high leaves 400 for panes. With ratios 0.6 and 0.4 the first runs from 18
    // to 258 and the last to 418, the edge of the time band, so rounding is taken up by the last
    // pane.
    int y = c.top + kTechHeaderHeight;
    const int h = c.bottom - c.top - kTechHeaderHeight - kTechTimeBandHeight;
    for (int i = 0; i < paneCount; ++i) {
        // A share read back from the page (kept in single precision) lies a hair below the pixel it was
        // taken from: the hair is not allowed to cost a pixel at every splitter.
        int bottom =
            i + 1 < paneCount ? static_cast<int>(h * ratios[i] + y + 1e-3) : c.bottom - kTechTimeBandHeight;
        paneRects[i] = {c.left, y, c.right, bottom};
        y = bottom;
    }
    // Panes no longer in use get empty rectangles, so no old area stays behind in the array.
    for (int i = paneCount; i < kTechMaxPanes; ++i)
        paneRects[i] = {};
}

int32_t TTechForm::PlotWidth() const {
    // Flag 0x20 hides the value axis, and the plot then takes its width; PlotRect tests the same
    // flag and must agree with this.
    const bool hidden = attr.propertyFlags & 0x20;
    return chartRect.right - chartRect.left - (hidden ? 0 : axisWidth);
}

int32_t TTechForm::FirstVisibleBar() const {
    // firstVisible may be -1, which stands for the last page; code that needs a real index has to
    // come through here.
    return TechFirstVisible(firstVisible, PlotWidth(), zoomLevel, static_cast<uint32_t>(timeAxis.size()));
}

int32_t TTechForm::VisibleBarCount() const {
    return TechVisibleCount(FirstVisibleBar(), PlotWidth(), zoomLevel,
                            static_cast<uint32_t>(timeAxis.size()));
}

plat::Rect TTechForm::PlotRect(int pane) const {
    // The bottom 3 pixels of a pane stay free (the ex-rights marks stand on that edge).
    plat::Rect r = paneRects[pane];
    r.bottom -= 3;
    if (!(attr.propertyFlags & 0x20)) {
        // Flag 0x40 puts the value axis on the right, otherwise it takes its width from the left.
        if (attr.propertyFlags & 0x40)
            r.right -= axisWidth;
        else
            r.left += axisWidth;
    }
    return r;
}

bool TTechForm::PaneReversed(int pane) const {
    // The main pane follows flipAxis alone; sub-charts turn with it only while ReverseSub is on.
    return flipAxis && (pane == 0 || ReverseSub);
}

void TTechForm::SetZoomLevel(uint32_t level) {
    // Levels outside the tables are ignored. firstVisible stays as it is, so a chart on its last
    // page (-1) stays there and resolves to a new first bar.
    if (level >= kTechZoomLevels || level == zoomLevel) return;
    zoomLevel = level;
    Redraw();
}

void TTechForm::ScrollTo(int32_t first) {
    const int32_t n = static_cast<int32_t>(timeAxis.size());
    const int32_t last = TechFirstVisible(-1, PlotWidth(), zoomLevel, static_cast<uint32_t>(n));
    // Reaching the last page stores -1 rather than an index, so the chart keeps following new
    // bars. With 500 times and a page of 96, ScrollTo(404) stores -1 and ScrollTo(-5) stores 0.
    firstVisible = first >= last ? -1 : std::max(0, first);
    Redraw();
}

// ---------------------------------------------------------------- series

void TTechForm::SubscribeSeries(int mode, bool withOverlays) {
    LoadSymbolParams();
    const plat::WndHandle w = Handle();
    const STKINFO* info = attr.stock.GetInfo();
    // A security without a record leaves the present subscriptions as they are.
    if (!info) return;
    securityInfo = info;
    CopyChartName(securityName, attr.stock, info);
    const AgentKindParam kp = CycleToAgentKind(attr.period, static_cast<uint32_t>(attr.topRowOrDays));
    // Mode 0 replaces the subscriptions; any other mode keeps the agents and reloads their data.
    if (mode == 0) {
        std::memset(securityCode, 0, sizeof(securityCode));
        std::strncpy(securityCode, info->code, sizeof(securityCode) - 1);
        // The drawn lines go with the security and the period: a new series reloads them, the same one
        // taken again (数据刷新) keeps them, with a line being placed.
        bool sameSeries = false;
        // The held agent is compared before it is given up, since afterwards its entry need not
        // describe this series.
        if (mainAgent >= 0 && mainAgent < static_cast<int32_t>(g_DataAgents.GetCount())) {
            const CDataAgent& held = g_DataAgents.GetData()[mainAgent];
            sameSeries =
                held.stock.GetKey() == attr.stock.GetKey() && held.kind == kp.kind && held.param == kp.param;
        }
        if (mainAgent != -1) CDataAgent::Unsubscribe(mainAgent, w, SUBSCRIBE_WINDOW);
        // Gives up the old agent and takes a new one if wanted; otherwise the member is -1, the
        // mark for no agent used throughout.
        auto resubscribe = [&](int32_t& agent, uint8_t kind, bool want) {
            if (agent != -1) CDataAgent::Unsubscribe(agent, w, SUBSCRIBE_WINDOW);
            agent = want ? CDataAgent::Subscribe({attr.stock, kind, 0, w, SUBSCRIBE_WINDOW}) : -1;
        };
        resubscribe(trendAgent, AGENT_TREND, true);
        resubscribe(detailAgent, AGENT_DETAIL, true);
        // A tick agent is held only when bigVolume is above 1. Without it the detail agent feeds
        // the tick grid, as OnAgentUpdate expects.
        resubscribe(tickAgent, AGENT_TICK, bigVolume > 1);
        mainAgent = CDataAgent::Subscribe({attr.stock, kp.kind, kp.param, w, SUBSCRIBE_WINDOW});
        if (StringGrid1) StringGrid1->update();
        RefreshTickGrid(true);
        if (withOverlays)
            for (COverlappedStock* o = overlays; o; o = o->next) {
                // Overlays are subscribed with the main series' kind and count, so that their bar
                // times can meet on one time axis.
                if (o->barAgent != -1) CDataAgent::Unsubscribe(o->barAgent, w, SUBSCRIBE_WINDOW);
                o->barAgent = CDataAgent::Subscribe({o->stock, kp.kind, kp.param, w, SUBSCRIBE_WINDOW});
            }
        if (lineLayer && !sameSeries)
            lineLayer->Load(attr.stock, attr.period, static_cast<uint32_t>(attr.topRowOrDays));
        return;
    }
    if (detailAgent != -1) CDataAgent::Reload(detailAgent);
    if (tickAgent != -1) CDataAgent::Reload(tickAgent);
    // The trend agent is reloaded only when there is no main agent.
    if (mainAgent != -1)
        CDataAgent::Reload(mainAgent);
    else if (trendAgent != -1)
        CDataAgent::Reload(trendAgent);
    if (withOverlays)
        for (COverlappedStock* o = overlays; o; o = o->next)
            if (o->barAgent != -1) CDataAgent::Reload(o->barAgent);
}

void TTechForm::ReloadSeries() {
    // Mode 1 here means reload the agents, while the 2 passed to RecomputeSeries means ask for no
    // history; the two methods number their modes differently.
    SubscribeSeries(1, true);
    RecomputeSeries(false, true, 2);
    CalculateIndicators(nullptr, false);
    Redraw();
    UpdateBarInfoBox();
}

void TTechForm::RequestOlderHistory(bool resetScroll) {
    // Mode 1 sends the history requests; the indicators below are calculated over the bars already
    // at hand.
    RecomputeSeries(false, resetScroll, 1);
    CalculateIndicators(nullptr, false);
}

const BAR* TTechForm::AgentBars(int32_t agent, uint32_t* count) const {
    const void* rec = nullptr;
    int n = 0;
    *count = 0;
    // Any failure gives null with a count of 0, so callers may test the pointer alone. The bars
    // are handed out in place and not copied.
    if (agent == -1 || !CDataAgent::GetRecords(agent, &rec, &n) || !rec || n <= 0) return nullptr;
    *count = static_cast<uint32_t>(n);
    return static_cast<const BAR*>(rec);
}

bool TTechForm::RecomputeSeries(bool reloadLines, bool resetScroll, int mode) {
    // mode 1 asks for older history of the main series and the overlays, 0 only for overlays that
    // begin later than the chart, 2 for none. The count is cleared first, so a failed allocation
    // leaves an empty series rather than old bars.
    barCount = 0;
    const uint32_t capacity = static_cast<uint32_t>(std::max(1, MaxDataRecords));
    // The buffer grows when needed and is never shrunk here; ShowStatistics relies on its address
    // while its dialog is open.
    if (bars.size() < capacity) {
        try {
            bars.resize(capacity);
        } catch (const std::bad_alloc&) {
            cursorBar = firstVisible = -1;
            plat::MessageBox(Handle(), kNoMemory, kError, plat::MB_ICONERROR);
            return false;
        }
    }
    const STKQUOTE* quote = attr.stock.GetQuote();
    seriesLast_ = quote ? quote->last : 0;
    uint32_t n = 0;
    if (const BAR* rec = AgentBars(mainAgent, &n)) {
        n = std::min(n, capacity);
        // The bars are copied because the adjustment below rewrites prices in place, and the
        // agent's records must keep the traded ones.
        std::memcpy(bars.data(), rec, n * sizeof(BAR));
        barCount = n;
    }
    if (mode == 1 && mainAgent != -1) CDataAgent::RequestHistory(mainAgent);
    // Works on the fresh copy, so a change of mode never piles one adjustment on another. Overlay
    // bars are not adjusted.
    if (adjustMode == 1)
        AdjustBarsForward(bars.data(), barCount, weights.data(), static_cast<uint32_t>(weights.size()));
    else if (adjustMode == 2)
        AdjustBarsBackward(bars.data(), barCount, weights.data(), static_cast<uint32_t>(weights.size()));
    const bool daily = IsDailyCycle(attr.period);
    auto askWhenLater = [&](COverlappedStock* o) {
        if (o->barAgent == -1) return;
        if (mode == 1) {
            CDataAgent::RequestHistory(o->barAgent);
            return;
        }
        uint32_t m = 0;
        const BAR* rec = AgentBars(o->barAgent, &m);
        if (mode == 0 && rec && barCount) {
            // Daily bars are compared by date alone, so a mere difference in time of day sends no
            // request.
            const uint32_t first = daily ? DateOf(rec[0].time) : rec[0].time;
            const uint32_t mine = daily ? DateOf(bars[0].time) : bars[0].time;
            if (mine < first) CDataAgent::RequestHistory(o->barAgent);
        }
    };
    // For a pair only the head of the list counts, and the axis holds the chart's own times alone.
    if (IsArbitrage()) {
        BuildTimeAxis();
        askWhenLater(overlays);
    } else {
        for (COverlappedStock* o = overlays; o; o = o->next)
            askWhenLater(o);
        BuildTimeAxis();
    }
    const int32_t tc = static_cast<int32_t>(timeAxis.size());
    if (resetScroll) {
        // -1 puts the view back on the last page and takes the cursor off any bar.
        firstVisible = cursorBar = -1;
    } else {
        // The view keeps its index, but one past a shortened axis falls back to the last page.
        if (firstVisible >= tc) firstVisible = -1;
        // Bars come in or go before it: the crosshair stays where it is and names the bar now under it.
        if (crosshairOn && crosshairPoint.x >= 0)
            cursorBar = InPlotArea(crosshairPoint) ? BarUnder(crosshairPoint.x) : -1;
        if (cursorBar >= tc) cursorBar = -1;
    }
    if (crosshairOn) UpdateBarInfoBox();
    // Drawn lines and reference lines belong to the security, so they are read again only when the
    // caller says the series is another one.
    if (reloadLines) {
        if (lineLayer) lineLayer->Load(attr.stock, attr.period, static_cast<uint32_t>(attr.topRowOrDays));
        LoadRefLines();
    }
    return true;
}

// ---------------------------------------------------------------- reference lines

namespace {
LineFileKey RefLineKeyOf(const STKPTR& stock) {
    LineFileKey key;
    const STKINFO* info = stock.GetInfo();
    // An unknown market leaves its name empty. Only an empty code makes the callers give up.
    if (info && stock.market < GetMarketCount() && MarketTable.markets[stock.market])
        key.market = MarketTable.markets[stock.market]->ShortName();
    // strnlen stops at the field's size, so a code that fills the array without a terminator is
    // still read correctly.
    if (info) key.code.assign(info->code, strnlen(info->code, sizeof(info->code)));
    return key;
}
} // namespace

void TTechForm::LoadRefLines() {
    CQzIndex* head = chains[0];
    if (!head) return;
    // The old lines go before the key is checked, so a security without a code shows none instead
    // of its predecessor's.
    head->refLineCount = 0;
    const LineFileKey key = RefLineKeyOf(attr.stock);
    if (key.code.empty()) return;
    // The leading :: picks the free function that reads the file, not this method.
    for (const RefLineValue& r : ::LoadRefLines(RefLineFilePath(), key))
        head->AddRefLine(r.value, r.decimals);
}

bool TTechForm::SaveRefLines() {
    CQzIndex* head = chains[0];
    if (!head) return true;
    const LineFileKey key = RefLineKeyOf(attr.stock);
    // Nothing can be stored without a code, which counts as success: false is kept for a failed
    // write, after the user has been told.
    if (key.code.empty()) return true;
    std::vector<RefLineValue> lines;
    // The value and decimals are copied out of the main indicator, with the count bounded by its
    // fixed array.
    for (uint32_t i = 0; i < head->refLineCount && i < kIndexMaxRefLines; ++i)
        lines.push_back({head->refLines[i].value, static_cast<uint8_t>(head->refLines[i].decimals & 0xFF)});
    std::string error;
    if (::SaveRefLines(RefLineFilePath(), key, lines, &error)) return true;
    // The lines stay on the chart; only keeping them failed.
    plat::MessageBox(Handle(), "参考线未能保存：" + error, kError,
                     plat::MB_ICONERROR | plat::MB_TOPMOST);
    return false;
}

bool TTechForm::RemoveRefLines() {
    const LineFileKey key = RefLineKeyOf(attr.stock);
    if (key.code.empty()) return true;
    std::string error;
    // Removes only what is stored in the file; the lines on the chart stay, and a failure shows no
    // message here.
    return ::RemoveRefLines(RefLineFilePath(), key, &error);
}

bool TTechForm::BuildTimeAxis() {
    try {
        if (timeAxis.capacity() < static_cast<size_t>(std::max(1, MaxDataRecords)))
            timeAxis.reserve(static_cast<size_t>(std::max(1, MaxDataRecords)));
        // Starts with the chart's own times, which must ascend because MergeTimes searches them by
        // halves.
        timeAxis.resize(barCount);
        for (uint32_t i = 0; i < barCount; ++i)
            timeAxis[i] = bars[i].time;
        // For a pair the axis must match bars index by index, since ArbitrageLines uses one index
        // for both; merging the partner's times would break that.
        if (!IsArbitrage())
            for (COverlappedStock* o = overlays; o; o = o->next) {
                uint32_t m = 0;
                if (const BAR* rec = AgentBars(o->barAgent, &m)) MergeTimes(&timeAxis, rec, m);
            }
    } catch (const std::bad_alloc&) {
        // After a failed allocation the axis is left empty, which the index checks elsewhere read
        // as no bars.
        timeAxis.clear();
        timeAxis.shrink_to_fit();
        plat::MessageBox(Handle(), kNoMemory, kError, plat::MB_ICONERROR | plat::MB_TOPMOST);
        return false;
    }
    return true;
}

void TTechForm::OnAgentUpdate(plat::WParam wParam, plat::LParam lParam) {
    // Values other than 0 and 100 report loading progress: the figure is kept and shown, and no
    // series is touched.
    if (wParam != 0 && wParam != 100) {
        loadProgress = static_cast<uint32_t>(wParam);
        Present(true);
        return;
    }
    loadProgress = 100;
    const int32_t agent = static_cast<int32_t>(lParam);
    // The tick grid listens to the tick agent, or to the detail agent when no tick agent is held.
    if (agent == tickAgent || (tickAgent == -1 && agent == detailAgent)) {
        RefreshTickGrid(wParam == 100);
        // A quote that brings no new bar still changes the title's quote line.
        if (surface.HasBitmap() && !(renderFlags & 2)) {
            // Only the quote line is painted into the existing bitmap, which spares a full redraw
            // for each quote.
            DrawQuoteLine(*surface.Select());
            surface.Deselect();
        }
        update();
        return;
    }
    // Reached only when a tick agent feeds the grid, so the detail agent's news changes nothing
    // here.
    if (agent == detailAgent) return;
    if (agent == trendAgent) {
        MsgPagePaint();
        return;
    }
    // Called before wParam is looked at, because it also remembers the agent's new count and first
    // time; skipping it after a load would misjudge the next update.
    const bool loaded = AgentBarsLoaded(agent);
    if (wParam == 0 && !loaded) {
        // A live quote or a new bar is taken into the series at the next paint tick (at once after user
        // input), together with whatever else came by then, and drawn in the same pass: the bars, the
        // quote line, the data window and the bar table always show one state.
        ++liveUpdates_;
        // An agent is listed once, however many updates arrive before the tick.
        if (std::find(liveAgents_.begin(), liveAgents_.end(), agent) == liveAgents_.end())
            liveAgents_.push_back(agent);
        controls::CatchUpOnTick(this, [this] { DrawLiveUpdates(); });
        return;
    }
    // A load, finished or a part of the history, is drawn now (with the live updates that wait).
    if (wParam == 0) catchUpPending = futurePending = true;
    // The copy is taken with the scroll position kept and without asking for history again.
    RecomputeSeries(false, false, 2);
    if (agent == mainAgent) {
        CalculateIndicators(&attr.stock, wParam == 0);
    } else if (agent >= 0 && agent < static_cast<int32_t>(g_DataAgents.GetCount())) {
        // An agent other than the main one is traced to its security through its index in the
        // agent table, so only indicators that depend on that security are calculated.
        STKPTR s = g_DataAgents.GetData()[agent].stock;
        CalculateIndicators(&s, wParam == 0);
    }
    Redraw();
}

bool TTechForm::AgentBarsLoaded(int32_t agent) {
    uint32_t n = 0;
    const BAR* rec = AgentBars(agent, &n);
    // Without records the first time counts as 0, so a series that fills up later differs and is
    // seen as a load.
    const uint32_t first = rec && n ? rec[0].time : 0;
    for (AgentShape& shape : agentShapes_)
        if (shape.agent == agent) {
            // The same first time with an equal count or one more bar is a live update; anything
            // else is a load. From 500 bars, 501 is live while 503 or 499 is a load.
            const bool loaded = first != shape.first || n < shape.count || n > shape.count + 1;
            shape.count = n;
            shape.first = first;
            return loaded;
        }
    // An agent seen for the first time counts as loaded.
    agentShapes_.push_back({agent, n, first});
    return true;
}

bool TTechForm::TakeLiveUpdates() {
    if (liveAgents_.empty()) return false;
    std::vector<int32_t> agents;
    // Swapped out before the work starts, so updates that arrive meanwhile gather in a fresh list
    // and are not lost.
    agents.swap(liveAgents_);
    // Leaves the sub-charts and the indicators flagged INDEX_FUTURE to OnIndexTimer, since the
    // incremental calculation below passes over them.
    catchUpPending = futurePending = true;
    // One copy of the bars serves all waiting agents; only the indicators are taken agent by
    // agent.
    RecomputeSeries(false, false, 2);
    for (const int32_t agent : agents) {
        if (agent == mainAgent) {
            CalculateIndicators(&attr.stock, true);
        } else if (agent >= 0 && agent < static_cast<int32_t>(g_DataAgents.GetCount())) {
            STKPTR s = g_DataAgents.GetData()[agent].stock;
            CalculateIndicators(&s, true);
        }
    }
    renderFlags |= 2;
    return true;
}

void TTechForm::DrawLiveUpdates() {
    if (TakeLiveUpdates()) Redraw();
}

void TTechForm::OnIndexTimer() {
    bool any = false;
    // First part: brings up to date, incrementally, what CalculateIndicators leaves out of a live
    // update, namely the main pane's further indicators and the sub-charts. The former are hidden
    // while overlays are shown and are skipped then.
    if (catchUpPending) {
        catchUpPending = false;
        if (!overlays && chains[0])
            for (CQzIndex* c = chains[0]->next; c; c = c->next)
                if (c->name[0]) {
                    CalcOverIndex(c, false, true);
                    any = true;
                }
        for (int i = 1; i < paneCount; ++i)
            if (chains[i] && chains[i]->name[0]) {
                CalcOverIndex(chains[i], true, true);
                any = true;
            }
    }
    // Second part: calculates INDEX_FUTURE indicators in full, not incrementally. The flag is
    // cleared first, so a request made during the work is kept for the next timer.
    if (futurePending) {
        futurePending = false;
        if (!IsArbitrage() && chains[0]) {
            if (chains[0]->flags & INDEX_FUTURE) CalcOverIndex(chains[0], false, false), any = true;
            if (overlays) {
                for (COverlappedStock* o = overlays; o; o = o->next)
                    if (o->indicators && (static_cast<CQzIndex*>(o->indicators)->flags & INDEX_FUTURE))
                        CalcOverOverlay(o, false, false), any = true;
            } else {
                for (CQzIndex* c = chains[0]->next; c; c = c->next)
                    if (c->flags & INDEX_FUTURE) CalcOverIndex(c, false, false), any = true;
            }
        }
        // In the sub-charts the head is calculated in full whatever its flags, the indicators
        // after it only with INDEX_FUTURE.
        for (int i = 1; i < paneCount; ++i)
            for (CQzIndex* c = chains[i]; c; c = c->next)
                if (c->name[0] && (c == chains[i] || (c->flags & INDEX_FUTURE)))
                    CalcOverIndex(c, false, false), any = true;
    }
    // However many indicators were calculated, the chart is drawn once.
    if (any) Redraw();
}

void TTechForm::ShowStock(STKPTR stock, int block, const VIEW_ATTR_15* sender) {
    // The sender counted its source list up for this chart: the chart takes it, or gives it back.
    const uint32_t list = sender ? sender->GetSourceList() : 0;
    // The same security, or one without a record, changes nothing, but the list counted up for
    // this chart must still be released.
    if (stock.GetKey() == attr.stock.GetKey() || !stock.GetInfo()) {
        if (list) StkListRelease(list);
        return;
    }
    // Exactly one list is held at a time: the old one is released before the new one, possibly
    // none, takes its place.
    if (sourceList) StkListRelease(sourceList);
    sourceList = list;
    sourceIndex = list ? sender->GetSourceIndex() : 0;
    attr.stock = stock;
    attr.currentBlock = block;
    if (active)
        if (auto& fill = GetPaneFrameHooks().fillOrderPanelFromStock) fill(attr.stock, 1);
    // The detail items depend on the security, so they are cleared and read again before the panel
    // is rebuilt in LoadSecurity.
    std::memset(attr.detailItems, 0, sizeof(attr.detailItems));
    LoadDetailItemsFor(attr.stock, attr.detailItems, false);
    LoadSecurity();
}

void TTechForm::LoadSecurity() {
    // Weights come first, since RecomputeSeries applies whatever weights are loaded and would
    // otherwise use the former security's.
    LoadWeights();
    SubscribeSeries(0, true);
    // Mode 0 lets an overlay that begins later than the new main series ask for its missing
    // history.
    RecomputeSeries(true, true, 0);
    CalculateIndicators(nullptr, false);
    Redraw();
    ResetInfoPanel();
    MsgPagePaint();
    UpdateBarInfoBox();
    SendFrame(WM_LINK_VIEWS_MSG, 0, static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(this)));
    PostFrame(WM_UPDATE_SUBSCRIPTION_MSG);
}

void TTechForm::ApplyViewSettings() {
    // The old flags and items are kept so that only what really changed is redone; rebuilding the
    // whole chart would cost more and lose the view.
    const uint32_t old = attr.propertyFlags;
    uint8_t oldItems[sizeof(attr.detailItems)];
    std::memcpy(oldItems, attr.detailItems, sizeof(oldItems));
    attr.LoadPropertyFlags();
    std::memset(attr.detailItems, 0, sizeof(attr.detailItems));
    LoadDetailItemsFor(attr.stock, attr.detailItems, false);
    // The exclusive-or leaves the bits that differ: 0x20 before and 0x60 after give 0x40.
    const uint32_t changed = old ^ attr.propertyFlags;
    // The information panel on its side; before the chart is loaded its first layout takes the flags.
    LayoutPanel();
    if (!loaded_) return;
    if (changed & (PROP_PANEL_LEFT | PROP_AXIS_HIDDEN | PROP_AXIS_RIGHT)) {
        // Moving the panel or the axis can leave the chart's size equal, so the rectangle is
        // cleared to force a new layout.
        chartRect = {};
        FormResize();
    }
    if (changed & PROP_TODAY_MINUTES) ReloadSeries();
    if (std::memcmp(oldItems, attr.detailItems, sizeof(oldItems)) != 0) MsgPagePaint();
    if (changed & PROP_TICKS_BOTTOM_UP) {
        gridSelectionOn = false;
        RefreshTickGrid(true);
        StringGrid1->update();
    }
    if (changed & PROP_HIDE_BOOK_LINES) Redraw();
}

void TTechForm::ChangePeriodTo(uint8_t code) {
    if (code > CYCLE_MIN240 || code == CYCLE_TICK) return;
    // Choosing the current period again does nothing, except for the free periods, where the user
    // may want another count.
    if (code == attr.period && code != CYCLE_ANY_MINUTES && code != CYCLE_ANY_DAYS) return;
    if (code == CYCLE_ANY_MINUTES || code == CYCLE_ANY_DAYS) {
        const bool minutes = code == CYCLE_ANY_MINUTES;
        const char* key = minutes ? "LastAnyMin" : "LastAnyDay";
        const int last = ConfigureMgr::Instance()->GetInt(CFG_SETTING, "Parameter", key, 1);
        int n = 0;
        if (askPeriodCount) {
            n = askPeriodCount(minutes ? "任意分钟技术分析" : "任意天技术分析",
                               minutes ? "请输入分钟数:" : "请输入天数:", last);
        }
        // Cancelled, or no usable number: the period stays, and the buttons are set back to match
        // it.
        if (n < 1) {
            SyncPeriodButtons();
            return;
        }
        // The count must be in place before the series is subscribed, as CycleToAgentKind turns
        // period and count into the agent's kind.
        attr.topRowOrDays = n;
        ConfigureMgr::Instance()->SetInt(CFG_SETTING, "Parameter", key, n);
    }
    // Set before the parameters are loaded, because LoadParams reads the period from attr.
    attr.period = code;
    for (int i = 0; i < paneCount; ++i)
        LoadParams(chains[i]);
    for (COverlappedStock* o = overlays; o; o = o->next)
        LoadParams(static_cast<CQzIndex*>(o->indicators));
    // All agents, the overlays' included, are taken anew: a period is a different series, not
    // another view of the same one.
    SubscribeSeries(0, true);
    RecomputeSeries(true, true, 0);
    CalculateIndicators(nullptr, false);
    SyncPeriodButtons();
    Redraw();
}

void TTechForm::SyncPeriodButtons() {
    // Indexed by period code; the numbers in the button names do not follow the order of the
    // codes.
    static const char* kButtons[15] = {"",       "Cycle6",  "Cycle7",  "Cycle12", "Cycle8",
                                       "Cycle9", "Cycle10", "Cycle11", "Cycle1",  "Cycle2",
                                       "Cycle3", "Cycle4",  "Cycle5",  "Cycle13", "Cycle14"};
    TDrawView::SyncPeriodButtons();
    if (auto& press = GetFrameQueries().pressViewButton; press && attr.period < 15)
        press(kButtons[attr.period]);
}

void TTechForm::RefreshChartData() {
    // Static, so the pause holds across all charts: a second refresh of the same security within
    // 2000 ms is ignored, whichever chart asks. The negative start lets the first call through.
    static uint32_t lastKey = 0xFFFFFFFF;
    static int64_t lastTick = -100000;
    const int64_t now = plat::TickCount();
    if (lastKey == attr.stock.GetKey() && now - lastTick < 2000) return;
    lastKey = attr.stock.GetKey();
    lastTick = now;
    // Offline the cached files are all there is: nothing is deleted without an info link to fetch them again.
    if (!InfoClient()) return;
    const STKINFO* info = attr.stock.GetInfo();
    if (!info || attr.stock.market >= MarketTable.count) return;
    // Only the bar file that feeds the current period is removed; the other periods keep theirs.
    const int kind = TechBarFileKind(attr.period, static_cast<uint32_t>(attr.topRowOrDays));
    auto remove = [](const std::string& path) {
        // With an error code the removal does not throw, so a file that is not there is simply
        // passed over.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove(plat::ToNativePath(plat::ResolvePath(path)), ec);
    };
    // all also removes the trend and tick files of the security.
    auto removeFor = [&](STKPTR s, bool all) {
        const STKINFO* si = s.GetInfo();
        if (!si || s.market >= MarketTable.count) return;
        const TMarketData& m = *MarketTable.markets[s.market];
        remove(BarFilePath(m, si->code, kind));
        if (all) {
            remove(TrendFilePath(m, si->code));
            remove(TickFilePath(m, si->code));
        }
    };
    removeFor(attr.stock, true);
    // Overlays lose their trend and tick files only in the minute periods; in daily ones their bar
    // file is enough.
    for (COverlappedStock* o = overlays; o; o = o->next)
        removeFor(o->stock, !IsDailyCycle(attr.period));
    // Comes after the removal, so the new subscriptions cannot read the old files. The drawn lines
    // stay, since the series is the same.
    SubscribeSeries(0, true);
    RecomputeSeries(false, true, 2);
    CalculateIndicators(nullptr, false);
    Redraw();
    PostFrame(WM_UPDATE_SUBSCRIPTION_MSG, 1);
}

void TTechForm::AfterMarketReload() {
    TDrawView::AfterMarketReload();
    if (attr.stock.market < MarketTable.count) {
        const TMarketData& m = *MarketTable.markets[attr.stock.market];
        // A reload can renumber the securities, so the chart finds its own again by the code
        // SubscribeSeries kept and takes the new index and class. If the code is gone, the old
        // reference stays.
        for (int i = 0; i < m.count; ++i)
            if (std::strncmp(m.stkInfo[i].code, securityCode, sizeof(m.stkInfo[i].code)) == 0) {
                attr.stock = STKPTR(attr.stock.market, m.stkInfo[i].classIndex, i);
                break;
            }
    }
    // The agents are subscribed again because the reference they were opened with may have
    // changed.
    SubscribeSeries(0, true);
    RecomputeSeries(true, true, 0);
    CalculateIndicators(nullptr, false);
    Redraw();
    MsgPagePaint();
    UpdateBarInfoBox();
}

void TTechForm::CollectSubscriptions(EArray<STKMS>* list) {
    TDrawView::CollectSubscriptions(list);
    auto add = [list](STKPTR s) {
        // Takes at most 256 entries, and only valid securities of markets the user has a right to.
        if (!list || list->GetCount() >= 256 || !s.IsValid() || !HasMarketRight(s.market, s.cls)) return;
        const STKMS k(s);
        // Skips a security already listed, by the base class or an earlier overlay; the search
        // runs from the end.
        for (int i = list->GetCount() - 1; i >= 0; --i)
            if (list->GetAt(i) == k) return;
        list->Add(k);
    };
    add(attr.stock);
    for (COverlappedStock* o = overlays; o; o = o->next)
        add(o->stock);
}

// ---------------------------------------------------------------- indicators

void TTechForm::CalcOverIndex(CQzIndex* idx, bool chain, bool incremental) {
    // An indicator without a name is an empty place and is passed over. Callers give chain as true
    // for the head of a pane, and false when they walk the links themselves.
    if (!idx || !idx->name[0]) return;
    const AgentKindParam kp = CycleToAgentKind(attr.period, static_cast<uint32_t>(attr.topRowOrDays));
    // Works on bars, the copy with the ex-rights adjustment applied, so indicators follow the
    // adjusted prices.
    idx->Calculate(Handle(), securityName, kp.kind, static_cast<int32_t>(kp.param), securityInfo, bars.data(),
                   barCount, chain, incremental);
}

void TTechForm::CalcOverOverlay(COverlappedStock* o, bool chain, bool incremental) {
    auto* idx = static_cast<CQzIndex*>(o->indicators);
    if (!idx || !idx->name[0]) return;
    uint32_t n = 0;
    // Overlays are calculated from the agent's own records, unadjusted. Without data rec is null
    // and n is 0, and both are passed on.
    const BAR* rec = AgentBars(o->barAgent, &n);
    const AgentKindParam kp = CycleToAgentKind(attr.period, static_cast<uint32_t>(attr.topRowOrDays));
    idx->Calculate(Handle(), o->code, kp.kind, static_cast<int32_t>(kp.param), o->info, rec, n, chain,
                   incremental);
}

void TTechForm::AddIndicator(const char* name, bool calculate) {
    // The library's flags decide where the indicator goes: placement 1 joins the main pane's
    // chain, 2 replaces the main indicator and anything else goes to a sub-chart. Unknown names
    // are ignored.
    const CQzIndex* def = IndexLibrary.FindIndex(name);
    if (!def) return;
    if (IsSpecialIndicator(name) && !HasSpecialRight()) {
        plat::MessageBox(Handle(), "您没有使用此指标的权限。  ", "警告",
                         plat::MB_ICONWARNING | plat::MB_TOPMOST);
        return;
    }
    const uint32_t placement = def->flags & INDEX_PLACEMENT_MASK;
    if (placement == 1) {
        if (!chains[0]) return;
        // An indicator already drawn after the main one is not added twice.
        for (CQzIndex* c = chains[0]->next; c; c = c->next)
            if (SameName(c->name, name)) return;
        // Putting the moving average on the K line is remembered, so new charts start with it;
        // DeleteSelectedIndicator clears the same setting.
        if (SameName(name, "MA") && SameName(chains[0]->name, "K")) {
            MaOnK = true;
            ConfigureMgr::Instance()->SetInt(CFG_CHART, "Parameter", "MaOnK", 1);
        }
        auto* idx = new CQzIndex;
        Tail(chains[0])->next = idx;
        if (CopyIndicator(name, idx)) {
            if (calculate) CalcOverIndex(idx, false, false);
            AssignChainColors(chains[0]);
            if (calculate) Redraw();
        }
    } else if (placement == 2) {
        // The main pane of a pair shows the arbitrage lines, so its indicator cannot be replaced
        // while the pair is on.
        if (IsArbitrage() || SameName(attr.paneIndicators[0], name)) return;
        SetName16(attr.paneIndicators[0], def->name);
        if (CopyIndicator(name, chains[0]) && calculate) CalcOverIndex(chains[0], true, false);
        AssignChainColors(chains[0]);
        // Calls this method once more for the MA; it returns early if the chain still has one.
        if (MaOnK && SameName(name, "K")) AddIndicator("MA", calculate);
        // Overlays draw with the main pane's indicator, so each gets its own copy of the new one.
        for (COverlappedStock* o = overlays; o; o = o->next) {
            auto* oi = static_cast<CQzIndex*>(o->indicators);
            if (!oi) continue;
            CopyIndicator(name, oi);
            if (calculate) CalcOverOverlay(o, true, false);
        }
        ColourOverlays();
        if (calculate) Redraw();
    } else {
        // The indicator replaces the one in the active sub-chart.
        if (activePane > 0 && activePane < paneCount) {
            if (SameName(chains[activePane]->name, name)) return;
            SetName16(attr.paneIndicators[activePane], def->name);
            if (CopyIndicator(name, chains[activePane]) && calculate)
                CalcOverIndex(chains[activePane], true, false);
            AssignChainColors(chains[activePane]);
        } else if (paneCount == 1) {
            // With the main pane alone, a second pane is opened below it with 40 percent of the
            // height.
            SetName16(attr.paneIndicators[1], def->name);
            chains[1] = new CQzIndex;
            if (CopyIndicator(name, chains[1]) && calculate) CalcOverIndex(chains[1], true, false);
            AssignChainColors(chains[1]);
            paneCount = 2;
            attr.chartPaneCount = 2;
            activePane = 1;
            ratios[0] = 0.6;
            ratios[1] = 0.4;
            LayoutPanes();
        } else {
            // There are several panes but the main one is active, so no sub-chart is chosen to
            // take the indicator.
            return;
        }
        if (calculate) Redraw();
    }
    // An indicator can use further securities (see UsesInstrument), so the frame is asked to renew
    // its subscriptions.
    PostFrame(WM_UPDATE_SUBSCRIPTION_MSG);
}

void TTechForm::CalculateIndicators(const STKPTR* stock, bool incremental) {
    // Without a security everything is calculated; with one, only what depends on it. The chart's
    // own security counts as own in both cases.
    const bool own = !stock || stock->GetKey() == attr.stock.GetKey();
    if (IsArbitrage()) {
        // Both sides of a pair enter its lines, so news of either one calculates them afresh.
        if (!stock || own || stock->GetKey() == overlays->stock.GetKey()) ComputeArbitrageSeries();
    } else if (chains[0]) {
        if (own) {
            CalcOverIndex(chains[0], false, incremental);
            // The further indicators are hidden while overlays are shown, and in a live update
            // they are left to OnIndexTimer.
            if (!overlays && !incremental)
                for (CQzIndex* c = chains[0]->next; c; c = c->next)
                    CalcOverIndex(c, false, false);
        } else {
            // For another security only the indicators that name it as an input are calculated.
            for (CQzIndex* c = chains[0]; c; c = c->next)
                if ((c == chains[0] || (!overlays && !incremental)) && c->UsesInstrument(*stock, false))
                    CalcOverIndex(c, false, incremental);
        }
        // News of the chart's own security leaves the overlays alone; otherwise the matching one
        // is calculated, or all of them when no security is given.
        if (!(stock && own))
            for (COverlappedStock* o = overlays; o; o = o->next)
                if (!stock || o->stock.GetKey() == stock->GetKey()) CalcOverOverlay(o, false, incremental);
    }
    // A live update stops before the sub-charts, which OnIndexTimer brings up to date later.
    if (incremental) return;
    for (int i = 1; i < paneCount; ++i) {
        if (!chains[i]) continue;
        if (!own) {
            for (CQzIndex* c = chains[i]; c; c = c->next)
                if (c->UsesInstrument(*stock, false)) CalcOverIndex(c, false, false);
        } else {
            CalcOverIndex(chains[i], true, false);
        }
    }
}

void TTechForm::ReloadIndicatorByName(const char* name) {
    bool any = false;
    for (int i = 0; i < paneCount; ++i) {
        CQzIndex* c = chains[i];
        // For a pair the head holds the arbitrage lines and not a library indicator, so the search
        // starts after it.
        if (i == 0 && IsArbitrage() && c) c = c->next;
        for (; c; c = c->next)
            if (SameName(c->name, name)) {
                CQzIndex* rest = Detach(c);
                CQzIndex n;
                if (IndexLibrary.GetIndexCopy(name, c)) {
                    LoadParams(c);
                    c->next = rest;
                    CalcOverIndex(c, true, false);
                } else {
                    delete rest;
                }
                if (!(i == 0 && IsArbitrage())) AssignChainColors(chains[i]);
                any = true;
                break;
            }
    }
    if (!IsArbitrage())
        for (COverlappedStock* o = overlays; o; o = o->next)
            if (auto* oi = static_cast<CQzIndex*>(o->indicators); oi && SameName(oi->name, name)) {
                CopyIndicator(name, oi);
                CalcOverOverlay(o, true, false);
                any = true;
            }
    if (any) Redraw();
}

void TTechForm::OnIndexParamChanged(plat::WParam sender, plat::LParam slot) {
    // The chart that sent the message has already applied the values; a pair's main pane has no
    // parameters.
    if (IsArbitrage() || sender == static_cast<plat::WParam>(reinterpret_cast<uintptr_t>(this))) return;
    // Slot 0 stands for all periods; any other slot concerns only charts on that period.
    if (slot != 0 && slot != attr.period) return;
    for (int i = 0; i < paneCount; ++i) {
        LoadParams(chains[i]);
        CalcOverIndex(chains[i], true, false);
    }
    for (COverlappedStock* o = overlays; o; o = o->next)
        if (auto* oi = static_cast<CQzIndex*>(o->indicators)) {
            LoadParams(oi);
            CalcOverOverlay(o, true, false);
        }
    Redraw();
}

double TTechForm::GetPaneRatio(int pane) const {
    if (pane < 0 || pane >= kTechMaxPanes) return 0;
    // While one pane is maximised, ratios describe that layout; the saved ones are the layout to
    // keep.
    return paneMaximised ? savedRatios[pane] : ratios[pane];
}

void TTechForm::CollectPaneRecord(MVCDATA_16* d) {
    if (!d) return;
    // Each pane's indicator: its reference lines (a value of all ones ends a short list) and parameters.
    for (int i = 0; i < kTechMaxPanes && i < paneCount; ++i) {
        CQzIndex* head = chains[i];
        // Counts are bounded by the record's fixed arrays. A list that fills its array has no end
        // mark, so a reader must stop at the size as well.
        const uint32_t lines = head ? std::min<uint32_t>(head->refLineCount, kIndexMaxRefLines) : 0;
        for (uint32_t k = 0; k < lines; ++k)
            d->paneRefLines[i][k] = head->refLines[k];
        if (lines < kIndexMaxRefLines) SetValueEnd(&d->paneRefLines[i][lines].value);
        const uint32_t params = head ? std::min<uint32_t>(head->paramCount, 16) : 0;
        for (uint32_t k = 0; k < params; ++k)
            d->paneParamValues[i][k] = head->params[k].value;
        if (params < 16) SetValueEnd(&d->paneParamValues[i][params]);
    }
    // Five heights are enough for six panes, since TechPaneRatios gives the last pane the rest.
    for (int i = 0; i < 5 && i < paneCount; ++i)
        d->paneHeights[i] = static_cast<float>(GetPaneRatio(i));
    // The overlaid securities, or the arbitrage partner.
    int k = 0;
    for (const COverlappedStock* o = overlays; o && k < 8; o = o->next)
        d->overlays[k++] = o->stock;
    // The constructor stops at this mark, so without it old entries of the record would come back
    // as overlays.
    if (k < 8) SetOverlayEnd(&d->overlays[k]);
    // The indicators drawn on the main pane after its first.
    int j = 0;
    for (const CQzIndex* c = chains[0] ? chains[0]->next : nullptr; c && j < 8; c = c->next, ++j) {
        SetName16(d->mainChartIndicators[j], c->name);
        const uint32_t params = std::min<uint32_t>(c->paramCount, 16);
        for (uint32_t p = 0; p < params; ++p)
            d->mainChartParamValues[j][p] = c->params[p].value;
        if (params < 16) SetValueEnd(&d->mainChartParamValues[j][params]);
    }
    // An empty name ends the list in the same way.
    if (j < 8) d->mainChartIndicators[j][0] = 0;
    if (overlays) {
        // A node without indicators is the mark of a pair, the same test IsArbitrage makes.
        d->arbitrageFlag = overlays->indicators == nullptr ? 1 : 0;
        d->relativeAxis = overlays->mode;
        // StartArbitrage keeps the price field in this slot, so it can be handed back when the
        // pane is opened again.
        d->arbitrageParam = overlays->klineState[0];
    } else {
        d->arbitrageFlag = 0;
        d->relativeAxis = 1;
        d->arbitrageParam = 0;
    }
}

void TTechForm::NormalizePaneRatios() {
    int sum = 0;
    for (int i = 0; i < paneCount; ++i)
        sum += paneRects[i].bottom - paneRects[i].top;
    // Before the first layout the rectangles are empty; the ratios then stay as they were instead
    // of being divided by zero.
    if (sum <= 0) return;
    // Heights of 240 and 160 pixels become 0.6 and 0.4. Dividing by the sum of the panes makes the
    // ratios add up to 1.
    for (int i = 0; i < paneCount; ++i)
        ratios[i] = static_cast<double>(paneRects[i].bottom - paneRects[i].top) / sum;
}

void TTechForm::SetPaneCount(int n) {
    n = std::clamp(n, 1, kTechMaxPanes);
    // A new pane shows its place's default indicator; one the library lacks leaves the pane empty.
    static const char* kDefaults[kTechMaxPanes] = {"K", "VOL", "MACD", "AMOUNT", "RSI", "DMA"};
    // Runs only when panes are added, the next loop only when some are taken away.
    for (int i = paneCount; i < n; ++i) {
        chains[i] = new CQzIndex;
        SetName16(attr.paneIndicators[i], kDefaults[i]);
        if (CopyIndicator(kDefaults[i], chains[i])) {
            AssignChainColors(chains[i]);
            // The new panes are calculated at once, since no data update need follow.
            CalcOverIndex(chains[i], true, false);
        }
    }
    for (int i = n; i < paneCount; ++i) {
        if (lineLayer) lineLayer->DeletePane(n);
        delete chains[i];
        chains[i] = nullptr;
        std::memset(attr.paneIndicators[i], 0, 16);
    }
    paneCount = n;
    attr.chartPaneCount = static_cast<uint32_t>(n);
    // The active pane moves to the last one when it is gone, or when the main pane was active and
    // sub-charts now exist.
    if ((activePane == 0 && n > 1) || activePane >= n) activePane = n - 1;
    paneMaximised = false;
    // Null for the stored ratios gives the default heights of n panes, so heights set by hand are
    // lost.
    TechPaneRatios(n, nullptr, ratios);
    LayoutPanes();
    Redraw();
}

void TTechForm::RemovePane(int pane) {
    // The main pane cannot be removed.
    if (pane <= 0 || pane >= paneCount) return;
    if (lineLayer) lineLayer->DeletePane(pane);
    delete chains[pane];
    // The removed pane's height goes to the main pane; the panes between move down by it.
    const int h = paneRects[pane].bottom - paneRects[pane].top;
    // With panes of 240, 80 and 80 pixels, removing the last gives the main pane 320, and the
    // ratios become 0.8 and 0.2.
    paneRects[0].bottom += h;
    for (int i = 1; i < pane; ++i) {
        paneRects[i].top += h;
        paneRects[i].bottom += h;
    }
    // The later panes move up one place with their indicator, name, rectangle and value range;
    // these arrays share one index and must move together.
    for (int i = pane; i + 1 < paneCount; ++i) {
        chains[i] = chains[i + 1];
        std::memcpy(attr.paneIndicators[i], attr.paneIndicators[i + 1], 16);
        paneRects[i] = paneRects[i + 1];
        paneRanges[i][0] = paneRanges[i + 1][0];
        paneRanges[i][1] = paneRanges[i + 1][1];
    }
    --paneCount;
    // The last pointer has moved down one place, so this copy is cleared; otherwise the chain
    // would be deleted twice.
    chains[paneCount] = nullptr;
    paneRects[paneCount] = {};
    std::memset(attr.paneIndicators[paneCount], 0, 16);
    attr.chartPaneCount = static_cast<uint32_t>(paneCount);
    activePane = std::min(activePane, paneCount - 1);
    // The rectangles were changed first and the ratios are taken from them; LayoutPanes then sets
    // the final pixels from those ratios.
    NormalizePaneRatios();
    LayoutPanes();
    Redraw();
}

void TTechForm::SwapPanes(int a, int b) {
    // Only sub-charts change places; the main pane keeps its position.
    if (a <= 0 || b <= 0 || a >= paneCount || b >= paneCount || a == b) return;
    std::swap(chains[a], chains[b]);
    char t[16];
    std::memcpy(t, attr.paneIndicators[a], 16);
    std::memcpy(attr.paneIndicators[a], attr.paneIndicators[b], 16);
    std::memcpy(attr.paneIndicators[b], t, 16);
    // A pane's height goes with its indicator.
    std::swap(ratios[a], ratios[b]);
    LayoutPanes();
    Redraw();
}

CQzIndex* TTechForm::SelectedIndicator() const {
    if (!chains[0]) return nullptr;
    if (chains[0]->selected) return chains[0];
    // An overlay uses the main pane's indicator and parameters, so a selected overlay stands for
    // the main indicator.
    for (COverlappedStock* o = overlays; o; o = o->next)
        if (o->indicators && static_cast<CQzIndex*>(o->indicators)->selected) return chains[0];
    // The further indicators are not shown under overlays, so a selection left on one of them does
    // not count.
    if (!overlays)
        for (CQzIndex* c = chains[0]->next; c; c = c->next)
            if (c->selected) return c;
    for (int i = 1; i < paneCount; ++i)
        for (CQzIndex* c = chains[i]; c; c = c->next)
            if (c->selected) return c;
    return nullptr;
}

// ---------------------------------------------------------------- ex-rights

bool TTechForm::LoadWeights() {
    // Cleared before any check, so a security without weights never keeps those of the one before.
    weights.clear();
    const STKPTR s = attr.stock;
    if (s.market >= MarketTable.count) return false;
    const TMarketData& m = *MarketTable.markets[s.market];
    const STKINFO* info = s.GetInfo();
    // Weights are read only for markets of the stock type and for this one class; elsewhere the
    // list stays empty and the adjustment changes nothing.
    if (!info || m.info.marketType != MARKET_TYPE_STOCK || m.ClassCode(info->classIndex) != 20) return false;
    // Fresh records are asked for; when they have come the file is read again (NOTIFY_HISTORY_UPDATED).
    if (InfoSeriesRequester) InfoSeriesRequester->RequestWeight(s.market, s.index, 0);
    weights = ReadWeightFile(plat::ToNativePath(WeightFilePath(m, info->code)));
    return true;
}

void TTechForm::SetAdjustModeValue(int mode) {
    // 0 shows the traded prices, 1 adjusts forward and 2 backward; RecomputeSeries makes the
    // choice.
    if (mode < 0 || mode > 2 || mode == adjustMode) return;
    adjustMode = mode;
    // The bars are copied again from the agent, so the new mode starts from traded prices and not
    // from already adjusted ones.
    RecomputeSeries(false, false, 2);
    CalculateIndicators(nullptr, false);
    Redraw();
    UpdateBarInfoBox();
}

// ---------------------------------------------------------------- overlays and arbitrage

bool TTechForm::IsArbitrage() const {
    // The missing indicator is the only mark of a pair, so AddOverlay must always give its node
    // one and StartArbitrage must clear it.
    return overlays && !overlays->indicators;
}

int TTechForm::OverlayListCount() const {
    int n = 0;
    for (COverlappedStock* o = overlays; o; o = o->next)
        ++n;
    return n;
}

uint32_t TTechForm::KeepLeftTime() const {
    const int32_t f = FirstVisibleBar();
    // 0 means there is no bar to remember, and RestoreLeftTime then does nothing.
    return f >= 0 && f < static_cast<int32_t>(timeAxis.size()) ? timeAxis[f] : 0;
}

void TTechForm::RestoreLeftTime(uint32_t time) {
    if (!time) return;
    // The place is found again by its time, because adding or removing overlay times shifts the
    // indexes.
    const int32_t i = FindTimeIndex(timeAxis.data(), static_cast<uint32_t>(timeAxis.size()), time);
    const int32_t last = TechFirstVisible(-1, PlotWidth(), zoomLevel, static_cast<uint32_t>(timeAxis.size()));
    // A time no longer on the axis, or one within the last page, puts the view back to following
    // the end.
    firstVisible = i < 0 || i >= last ? -1 : i;
}

void TTechForm::ColourOverlays() {
    if (IsArbitrage()) return;
    int k = 0;
    for (COverlappedStock* o = overlays; o; o = o->next, ++k) {
        // Slots 4 to 10 are used in turn, so the eighth overlay has the same colour as the first.
        const uint32_t slot = 4 + static_cast<uint32_t>(k % 7);
        for (CQzIndex* c = static_cast<CQzIndex*>(o->indicators); c; c = c->next)
            for (CQzIndexVariable* l = c->lines; l; l = l->next) {
                // The flags mark the number as a slot of the colour scheme, so it is not to be
                // read as a colour value.
                l->flags |= LINE_OWN_COLOR | LINE_SCHEME_COLOR;
                l->color = slot;
            }
    }
}

void TTechForm::AddOverlay(STKPTR stock, bool relative, bool redraw) {
    const AgentKindParam kp = CycleToAgentKind(attr.period, static_cast<uint32_t>(attr.topRowOrDays));
    const STKINFO* info = stock.GetInfo();
    if (!info || !chains[0]) return;
    COverlappedStock* o = nullptr;
    // A security already overlaid is not added again.
    if (!IsArbitrage()) {
        for (COverlappedStock* e = overlays; e; e = e->next)
            if (e->stock.GetKey() == stock.GetKey()) return;
        o = new COverlappedStock;
    } else {
        // A pair ends when an overlay is added: its node is taken off the list, emptied and used
        // again for the new security, and the main pane gets its own indicator back.
        o = overlays;
        overlays = nullptr;
        delete o->next;
        o->next = nullptr;
        o->ReleaseData(Handle());
        std::memset(o->klineBytes, 0, sizeof(o->klineBytes));
        const char* main = attr.paneIndicators[0][0] ? attr.paneIndicators[0] : "K";
        // The arbitrage formula and its lines are cleared before the library's indicator is copied
        // in.
        chains[0]->Reset();
        if (CopyIndicator(main, chains[0]) && redraw) CalcOverIndex(chains[0], true, false);
        AssignChainColors(chains[0]);
    }
    auto* idx = new CQzIndex;
    o->info = info;
    CopyChartName(o->code, stock, info);
    o->stock = stock;
    o->barAgent = CDataAgent::Subscribe({stock, kp.kind, kp.param, Handle(), SUBSCRIBE_WINDOW});
    o->mode = relative ? 1 : 0;
    o->indicators = idx;
    // The node knows its indicator only as a bare pointer, so it is given the function that
    // destroys it with the right type.
    o->freeIndicators = [](void* p) { delete static_cast<CQzIndex*>(p); };
    CopyIndicator(attr.paneIndicators[0], idx);
    // Reference lines belong to the main security and are not drawn again for an overlay.
    idx->refLineCount = 0;
    // The overlay takes the values in use on the chart, which may differ from those of the library
    // copy.
    for (uint32_t p = 0; p < chains[0]->paramCount && p < kIndexMaxParams; ++p)
        idx->SetParam(p, chains[0]->params[p]);
    if (!overlays) {
        overlays = o;
    } else {
        COverlappedStock* t = overlays;
        for (;; t = t->next) {
            // One relative overlay makes all the others relative too, while an absolute one leaves
            // their mode alone.
            if (relative) t->mode = 1;
            if (!t->next) break;
        }
        t->next = o;
    }
    if (redraw) {
        // Taken before the series is rebuilt, because that resets the view and the indexes change
        // with the merged times.
        const uint32_t left = KeepLeftTime();
        RecomputeSeries(false, true, 0);
        RestoreLeftTime(left);
    }
    // The selection is cleared everywhere; the calculation runs once per pane, from its head.
    for (int i = 0; i < paneCount; ++i)
        for (CQzIndex* c = chains[i]; c; c = c->next) {
            if (redraw && c == chains[i] && c->name[0]) CalcOverIndex(c, true, false);
            c->selected = false;
        }
    for (COverlappedStock* e = overlays; e; e = e->next) {
        static_cast<CQzIndex*>(e->indicators)->selected = false;
        if (redraw) CalcOverOverlay(e, true, false);
    }
    ColourOverlays();
    if (redraw) {
        Redraw();
        PostFrame(WM_UPDATE_SUBSCRIPTION_MSG);
    }
}

int32_t TTechForm::RemoveOverlays(const COverlappedStock* only, bool keepColours) {
    // Without an argument all overlays go. A pair is left alone here; CancelArbitrage ends it.
    if (!overlays || IsArbitrage()) return firstVisible;
    const uint32_t left = KeepLeftTime();
    // Walks the links instead of the nodes, so the head and an inner node are unlinked by the same
    // assignment.
    for (COverlappedStock** at = &overlays; *at;) {
        COverlappedStock* o = *at;
        if (only && o != only) {
            at = &o->next;
            continue;
        }
        *at = o->next;
        // Cut off from its successors first, so the rest of the list is not drawn into its
        // destruction.
        o->next = nullptr;
        o->ReleaseData(Handle());
        delete o;
    }
    // The times that only the removed securities had leave the axis, so the view is found again by
    // time below.
    BuildTimeAxis();
    firstVisible = cursorBar = -1;
    RestoreLeftTime(left);
    if (!keepColours) ColourOverlays();
    // While overlays were shown the further indicators of the main pane were left as they were (a period
    // changed meanwhile, or never calculated after the page came back with its overlays): now they are
    // the main pane's again, over its own bars.
    if (!overlays && chains[0])
        for (CQzIndex* c = chains[0]->next; c; c = c->next)
            CalcOverIndex(c, false, false);
    Redraw();
    PostFrame(WM_UPDATE_SUBSCRIPTION_MSG);
    return firstVisible;
}

void TTechForm::N29Click() {
    STKPTR picked;
    bool relative = true;
    if (PickOverlay(&picked, &relative)) AddOverlay(picked, relative, true);
}

void TTechForm::StartArbitrage(STKPTR partner, uint32_t priceField, uint8_t kind, bool redraw) {
    if (!chains[0]) return;
    const STKINFO* info = partner.GetInfo();
    if (!info) return;
    const AgentKindParam kp = CycleToAgentKind(attr.period, static_cast<uint32_t>(attr.topRowOrDays));
    if (overlays) {
        // The head node serves the partner; the overlays after it go, and so does its indicator,
        // which is what turns the list into a pair.
        overlays->ReleaseData(Handle());
        delete overlays->next;
        overlays->next = nullptr;
        delete static_cast<CQzIndex*>(overlays->indicators);
        overlays->indicators = nullptr;
    } else {
        overlays = new COverlappedStock;
    }
    COverlappedStock* o = overlays;
    o->info = info;
    CopyChartName(o->code, partner, info);
    o->stock = partner;
    o->barAgent = CDataAgent::Subscribe({partner, kp.kind, kp.param, Handle(), SUBSCRIBE_WINDOW});
    arbitrageField = priceField;
    // Kept in the node as well, where CollectPaneRecord finds it.
    o->klineState[0] = static_cast<int32_t>(priceField);
    // Kinds beyond 2 are taken as the ratio.
    o->mode = kind > 2 ? 0 : kind;
    if (redraw) {
        const uint32_t left = KeepLeftTime();
        RecomputeSeries(false, true, 0);
        RestoreLeftTime(left);
    }
    for (int i = 0; i < paneCount; ++i)
        for (CQzIndex* c = chains[i]; c; c = c->next)
            c->selected = false;
    // The further indicators are held aside while the head is reset, so they are there again when
    // the pair ends.
    CQzIndex* rest = Detach(chains[0]);
    chains[0]->Reset();
    SetName16(chains[0]->name, "\xcc\xd7\xc0\xfb\xb7\xd6\xce\xf6"); // 套利分析
    chains[0]->flags = INDEX_SYSTEM | 2;
    // The formula only provides the lines, two for kind 2 and one otherwise;
    // ComputeArbitrageSeries overwrites the zeros.
    chains[0]->Compile(o->mode == 2 ? "0;0;" : "0;", true);
    chains[0]->next = rest;
    AssignChainColors(chains[0]);
    // The main pane shows plain values: the frame's 主图坐标 follows the chart's when it opens.
    axisMode = 0;
    if (redraw) {
        ComputeArbitrageSeries();
        for (int i = 1; i < paneCount; ++i)
            CalcOverIndex(chains[i], true, false);
        Redraw();
        PostFrame(WM_UPDATE_SUBSCRIPTION_MSG);
    }
}

void TTechForm::ComputeArbitrageSeries() {
    if (!chains[0] || !IsArbitrage()) return;
    COverlappedStock* o = overlays;
    uint32_t n = 0;
    const BAR* partner = AgentBars(o->barAgent, &n);
    const AgentKindParam kp = CycleToAgentKind(attr.period, static_cast<uint32_t>(attr.topRowOrDays));
    // Calculated over the partner's bars first, so the lines have room for n values;
    // ArbitrageLines then fills in the real ones.
    chains[0]->Calculate(Handle(), securityName, kp.kind, static_cast<int32_t>(kp.param), o->info, partner, n,
                         true, false);
    CQzIndexVariable* l1 = chains[0]->lines;
    CQzIndexVariable* l2 = l1 ? l1->next : nullptr;
    // Nothing is written unless both lines can hold n values; ArbitrageLines itself does not know
    // their size.
    if (!l1 || !partner || l1->capacity < n || (l2 && l2->capacity < n)) return;
    // The prices of both sides are brought to their own units by the divisors before they are
    // compared. The chart's count is bounded by the shorter of the two arrays.
    ArbitrageLines(timeAxis.data(), bars.data(),
                   std::min<uint32_t>(barCount, static_cast<uint32_t>(timeAxis.size())),
                   securityInfo ? securityInfo->divisor : 1, partner, n, o->info ? o->info->divisor : 1,
                   arbitrageField, o->mode, static_cast<double*>(l1->values),
                   l2 ? static_cast<double*>(l2->values) : nullptr, arbitrageRanges);
}

void TTechForm::CancelArbitrage() {
    if (!IsArbitrage()) return;
    overlays->ReleaseData(Handle());
    delete overlays;
    overlays = nullptr;
    const char* main = attr.paneIndicators[0][0] ? attr.paneIndicators[0] : "K";
    // The further indicators are held aside again while the head goes back to the main indicator
    // named in attr.
    CQzIndex* rest = Detach(chains[0]);
    chains[0]->Reset();
    if (IndexLibrary.GetIndexCopy(main, chains[0])) {
        chains[0]->next = rest;
        LoadParams(chains[0]);
        AssignChainColors(chains[0]);
        CalcOverIndex(chains[0], true, false);
    } else {
        delete rest;
    }
    // Brings the axis back to the chart's own times. The caller redraws.
    BuildTimeAxis();
}

// ---------------------------------------------------------------- frame commands

TechIndicatorDialogs& GetTechIndicatorDialogs() {
    // The dialogs are set from outside; a command whose dialog is not set tells the user so
    // instead of failing.
    static TechIndicatorDialogs d;
    return d;
}

namespace {
void NotInThisBuild(plat::WndHandle owner, const char* what) {
    plat::MessageBox(owner, std::string(what) + "在本版本中尚未提供。  ", plat::kTitleInfo,
                     plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
}
} // namespace

bool TTechForm::IndexParameters() {
    // Returns true on each path, also after a message or a cancelled dialog: true means the
    // command was dealt with, not that a value changed.
    CQzIndex* idx = SelectedIndicator();
    if (IsArbitrage() && idx == chains[0]) {
        plat::MessageBox(Handle(), "套利分析无需设置参数。  ", plat::kTitleInfo,
                         plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
        return true;
    }
    if (!idx) {
        plat::MessageBox(Handle(), "请先选中要修改参数的指标。  ", plat::kTitleInfo,
                         plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
        return true;
    }
    auto& dialog = GetTechIndicatorDialogs().parameters;
    if (!dialog) {
        NotInThisBuild(Handle(), "指标参数");
        return true;
    }
    // Set by the dialog when the values are to count for all periods.
    bool all = false;
    const bool ok = dialog(this, idx, attr.period, &all);
    if (!ok) return true;
    idx->SaveParamValues(all ? 0 : attr.period);
    // Overlays draw with the main indicator's parameters, so they take the new values and are
    // calculated again.
    if (idx == chains[0])
        for (COverlappedStock* o = overlays; o; o = o->next)
            if (auto* oi = static_cast<CQzIndex*>(o->indicators)) {
                for (uint32_t p = 0; p < idx->paramCount; ++p)
                    oi->SetParam(p, idx->params[p]);
                CalcOverOverlay(o, false, false);
            }
    CalcOverIndex(idx, false, false);
    Redraw();
    // Tells the other charts. The sender's address lets OnIndexParamChanged skip this one, and
    // slot 0 stands for all periods.
    PostFrame(WM_INDEX_PARAM_CHANGED_MSG, static_cast<plat::WParam>(reinterpret_cast<uintptr_t>(this)),
              all ? 0 : attr.period);
    return true;
}

bool TTechForm::ReferenceLines() {
    auto& dialog = GetTechIndicatorDialogs().referenceLines;
    if (!chains[0]) return true;
    if (!dialog) {
        NotInThisBuild(Handle(), "参考线");
        return true;
    }
    const bool ok = dialog(this, chains[0]);
    if (!ok) return true;
    // Drawn before saving, so the new lines are already visible if the save fails and shows its
    // message.
    Redraw();
    SaveRefLines();
    return true;
}

bool TTechForm::IndexManager() {
    auto& dialog = GetTechIndicatorDialogs().manager;
    if (!dialog) {
        NotInThisBuild(Handle(), "指标管理");
        return true;
    }
    dialog(this);
    return true;
}

bool TTechForm::EditFormula() {
    CQzIndex* idx = SelectedIndicator();
    if (IsArbitrage() && idx == chains[0]) {
        plat::MessageBox(Handle(), "套利分析的公式不可修改。  ", plat::kTitleInfo,
                         plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
        return true;
    }
    if (!idx) {
        plat::MessageBox(Handle(), "请先选中要修改的指标。  ", plat::kTitleInfo,
                         plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
        return true;
    }
    // These main chart types are refused before the editor is even looked for.
    for (const char* fixed : {"K", "TWR", "BAR", "OX"})
        if (SameName(idx->name, fixed)) {
            plat::MessageBox(Handle(), std::string("指标 ") + idx->name + " 不可修改。  ", plat::kTitleInfo,
                             plat::MB_ICONWARNING | plat::MB_TOPMOST);
            return true;
        }
    auto& dialog = GetTechIndicatorDialogs().editFormula;
    if (!dialog) {
        NotInThisBuild(Handle(), "修改公式");
        return true;
    }
    // The dialog gets a copy of the name, which stays valid should the indicator be reloaded while
    // it is open.
    char name[16] = {};
    std::memcpy(name, idx->name, 15);
    dialog(this, name);
    return true;
}

// Looks for the selection in a fixed order: an overlay, the pair, the main pane's further
// indicators, then the sub-charts. Returns true only when something was taken off; a selected main
// indicator or a refused question gives false.
bool TTechForm::DeleteSelectedIndicator() {
    // Unlinks and destroys the first selected indicator chained after a pane's head.
    auto removeChained = [](CQzIndex* head, std::string* name) {
        for (CQzIndex* prev = head; prev && prev->next; prev = prev->next)
            if (prev->next->selected) {
                CQzIndex* gone = prev->next;
                prev->next = gone->next;
                // Cut from the chain first, so destroying it cannot touch the indicators after it.
                gone->next = nullptr;
                if (name) *name = gone->name;
                delete gone;
                return true;
            }
        return false;
    };
    // A selected overlay leaves the chart; the others are coloured again in their order.
    if (overlays && !IsArbitrage())
        for (COverlappedStock* o = overlays; o; o = o->next)
            if (auto* oi = static_cast<CQzIndex*>(o->indicators); oi && oi->selected) {
                // o is destroyed by this call, so the loop must end here and not read its next.
                RemoveOverlays(o);
                return true;
            }
    if (IsArbitrage() && chains[0] && chains[0]->selected) {
        // CancelArbitrage does not draw or tell the frame, so both follow here.
        CancelArbitrage();
        PostFrame(WM_UPDATE_SUBSCRIPTION_MSG);
        Redraw();
        return true;
    }
    if (chains[0] && chains[0]->selected) return false; // the main indicator stays
    std::string name;
    if (chains[0] && removeChained(chains[0], &name)) {
        // The moving average taken off the K line is not put on new charts any more.
        if (SameName(name.c_str(), "MA") && SameName(chains[0]->name, "K")) {
            MaOnK = false;
            ConfigureMgr::Instance()->SetInt(CFG_CHART, "Parameter", "MaOnK", 0);
        }
        AssignChainColors(chains[0]);
        Redraw();
        return true;
    }
    for (int i = 1; i < paneCount; ++i) {
        if (!chains[i]) continue;
        // A selected indicator chained after the head goes by itself; only a selected head removes
        // the pane, and only after the user agrees.
        if (removeChained(chains[i], nullptr)) {
            AssignChainColors(chains[i]);
            Redraw();
            return true;
        }
        if (chains[i]->selected) {
            if (plat::MessageBox(Handle(), "删除副图？  ", plat::kTitleConfirm,
                                 plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_TOPMOST) != plat::IDYES)
                return false;
            RemovePane(i);
            return true;
        }
    }
    return false;
}

bool TTechForm::ToggleFlipAxis() {
    flipAxis = !flipAxis;
    Redraw();
    return true;
}

bool TTechForm::ToggleSubChartFlip() {
    ReverseSub = !ReverseSub;
    ConfigureMgr::Instance()->SetInt(CFG_CHART, "Parameter", "ReverseSub", ReverseSub ? 1 : 0);
    // Turning sub-charts has no effect while the axis is not flipped, so the user is offered that
    // as well.
    if (!flipAxis && ReverseSub) {
        if (plat::MessageBox(Handle(), "坐标反转尚未启用。是否现在启用？  ", "提示",
                             plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_TOPMOST) == plat::IDYES)
            ToggleFlipAxis();
    } else if (flipAxis) {
        Redraw();
    }
    return true;
}

bool TTechForm::SubChartFlipChecked() const {
    return ReverseSub;
}

bool TTechForm::SetAxisMode(int tag) {
    // Only the three modes are taken; other values leave the chart as it is.
    if (tag < 0 || tag > 2) return false;
    axisMode = tag;
    Redraw();
    return true;
}

bool TTechForm::SetOverlayScale(int tag) {
    // The command's numbering is the reverse of the node's: tag 0 is the relative scale, stored as
    // 1.
    for (COverlappedStock* o = overlays; o; o = o->next)
        o->mode = tag == 0 ? 1 : 0;
    Redraw();
    return true;
}

bool TTechForm::DeleteAllLines() {
    if (lineLayer) lineLayer->DeleteAll();
    Present(true);
    return true;
}

bool TTechForm::Arbitrage() {
    auto& pick = GetChartFrameHooks().pickArbitragePartner;
    if (!pick) return false;
    STKPTR partner;
    // 3 is the close, the default case in ArbitrageLines, and kind 0 is the ratio; both hold
    // unless the picker changes them.
    uint32_t field = 3;
    uint8_t kind = 0;
    const bool ok = pick(this, attr.currentBlock, attr.stock, &partner, &field, &kind);
    // A picker that returns without a known security starts nothing, yet the command still counts
    // as handled.
    if (ok && partner.GetInfo()) StartArbitrage(partner, field, kind, true);
    return true;
}

int TTechForm::OverlayCount(bool* relative) const {
    // -1 tells the caller there are no overlays, and a pair counts as none.
    if (!overlays || IsArbitrage()) return -1;
    if (relative) *relative = overlays->mode != 0;
    return OverlayListCount();
}

bool TTechForm::ExecChartCommand(int command) {
    switch (command) {
    case HK_TICK_DETAIL:
    case HK_TICK_DETAIL_2:
        ShowBarTable();
        return true;
    case HK_INDEX_UP:
    case HK_INDEX_UP_2:
        SelectPrevSubIndicator();
        return true;
    case HK_INDEX_DOWN:
    case HK_INDEX_DOWN_2:
        SelectNextSubIndicator();
        return true;
    default:
        return false;
    }
}

namespace {
// The library's indicators a sub-chart pane can show, in group order and within a group in list order.
std::vector<const CQzIndex*> SubChartCandidates() {
    std::vector<const CQzIndex*> out;
    for (const CQzIndexGroup* g = IndexLibrary.firstGroup; g; g = g->next)
        for (const CQzIndex* c = g->first; c; c = c->next) {
            const uint32_t placement = c->flags & INDEX_PLACEMENT_MASK;
            if (placement != 1 && placement != 2 && c->name[0]) out.push_back(c);
        }
    return out;
}
} // namespace

void TTechForm::SelectPrevSubIndicator() {
    // Needs an active sub-chart; the main pane's indicator is not stepped through.
    if (paneCount < 2 || activePane < 1 || activePane >= paneCount || !chains[activePane]) return;
    const char* current = chains[activePane]->name;
    const std::vector<const CQzIndex*> all = SubChartCandidates();
    int at = -1;
    for (size_t i = 0; i < all.size() && at < 0; ++i)
        if (SameName(all[i]->name, current)) at = static_cast<int>(i);
    // In a list of A, B, C the step from B gives A. From A, or from a name not in the list, the
    // loop below takes the last one with another name, so A gives C.
    const CQzIndex* chosen = at > 0 ? all[static_cast<size_t>(at - 1)] : nullptr;
    for (size_t i = all.size(); !chosen && i-- > 0;)
        if (!SameName(all[i]->name, current)) chosen = all[i];
    // Replaces the indicator of the active pane, since these candidates all take the sub-chart
    // branch of AddIndicator.
    if (chosen) AddIndicator(chosen->name, true);
}

void TTechForm::SelectNextSubIndicator() {
    if (paneCount < 2 || activePane < 1 || activePane >= paneCount || !chains[activePane]) return;
    const char* current = chains[activePane]->name;
    const std::vector<const CQzIndex*> all = SubChartCandidates();
    int at = -1;
    for (size_t i = 0; i < all.size() && at < 0; ++i)
        if (SameName(all[i]->name, current)) at = static_cast<int>(i);
    // Unlike the step back, an indicator that is not in the list stays where it is.
    if (at < 0) return;
    const CQzIndex* chosen = nullptr;
    for (size_t i = static_cast<size_t>(at) + 1; i < all.size() && !chosen; ++i)
        if (!SameName(all[i]->name, current)) chosen = all[i];
    // Wraps to the start. Names equal to the current one are passed over, as AddIndicator would
    // ignore them.
    for (size_t i = 0; i < all.size() && !chosen; ++i)
        if (!SameName(all[i]->name, current)) chosen = all[i];
    if (chosen) AddIndicator(chosen->name, true);
}

void TTechForm::NZoneStatClick() {
    if (timeAxis.empty()) return;
    // The first visible bar can lie outside the axis, so it is limited to a valid index before
    // use.
    const int32_t first = std::clamp<int32_t>(FirstVisibleBar(), 0, int32_t(timeAxis.size()) - 1);
    ShowStatistics(timeAxis[static_cast<size_t>(first)], timeAxis.back());
}

void TTechForm::ShowStatistics(uint32_t fromTime, uint32_t toTime) {
    // Static, so one statistics dialog is open at most, whichever chart asks. QPointer becomes
    // null when the dialog is destroyed along with its chart.
    static QPointer<TZoneStatDlg> open;
    // With overlays the axis also carries times the chart's own bars lack, and the statistics are
    // taken over those bars alone.
    if (open || timeAxis.empty() || overlays) return;
    const AgentKindParam kp = CycleToAgentKind(attr.period, static_cast<uint32_t>(attr.topRowOrDays));
    // The dialog is the chart's child on the heap: should the chart go while it is open (its pane given
    // another view, its page closed), the dialog goes with it, and nothing of the chart is touched after.
    QPointer<TTechForm> chart(this);
    // The dialog shows the interval in the reference zone.
    const int market = attr.stock.market;
    // The dialog gets the addresses of the count and the bars, not copies, so both must stay in
    // place while it is open. The end of the interval is passed before its start.
    open = new TZoneStatDlg(this, Handle(), &barCount, ReferMgr().ExchangeToReferPacked(market, toTime),
                            ReferMgr().ExchangeToReferPacked(market, fromTime), bars.data(), kp.kind,
                            attr.stock);
    // While it is open the frame's hot keys rest: the chart under it keeps its period and bars.
    open->exec();
    if (!chart) return;
    delete open.data();
    // The dialog's last range message may still be queued: it goes before the highlight is cleared. What
    // is queued may also close the chart (the program ending).
    plat::ProcessPendingMessages();
    if (!chart) return;
    // Both marks at 0 mean no interval is highlighted.
    zoneFrom = zoneTo = 0;
    Redraw();
    UpdateBarInfoBox();
}

// ---------------------------------------------------------------- messages

int TTechForm::Notify(int code, STKPTR stock, int param, intptr_t extra) {
    switch (code) {
    case NOTIFY_SHOW_STOCK:
        // extra carries the sender's attribute record, from which ShowStock takes over the source
        // list.
        ShowStock(stock, param, reinterpret_cast<const VIEW_ATTR_15*>(extra));
        return 1;
    case NOTIFY_HISTORY_UPDATED:
        // Weights of another security do not concern this chart; 0 reports the message as not
        // taken.
        if (stock.GetKey() != attr.stock.GetKey()) return 0;
        LoadWeights();
        RecomputeSeries(false, false, 2);
        CalculateIndicators(nullptr, false);
        Redraw();
        return 1;
    case NOTIFY_TIMER:
        // The index timer does the work that live updates left behind.
        if (param == TIMER_INDEX) {
            OnIndexTimer();
        } else if (param == TIMER_PAGE) {
            // Page cycling steps to the next security of the source list, as Page Down does.
            plat::PostMessage(Handle(), plat::WM_KEYDOWN, plat::VK_NEXT, 0);
            plat::PostMessage(Handle(), plat::WM_KEYUP, plat::VK_NEXT, 0);
        }
        return 1;
    case NOTIFY_ZOOM:
        // The frame's zoom buttons zoom in and out as the Up and Down keys do.
        plat::PostMessage(Handle(), plat::WM_KEYDOWN, param == 1 ? plat::VK_UP : plat::VK_DOWN, 0);
        plat::PostMessage(Handle(), plat::WM_KEYUP, param == 1 ? plat::VK_UP : plat::VK_DOWN, 0);
        return 1;
    case NOTIFY_REDRAW_STOCK:
        if (stock.GetKey() == attr.stock.GetKey() && loaded_) Redraw();
        return 1;
    default:
        break;
    }
    return TDrawView::Notify(code, stock, param, extra);
}

plat::LResult TTechForm::WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    switch (msg) {
    case WM_AGENT_UPDATE:
        OnAgentUpdate(wParam, lParam);
        return 0;
    case plat::WM_MOUSELEAVE:
        // The pointer left: its cursor, tip and labels go; the crosshair stays on and comes back with the
        // pointer.
        mouseMode = 0;
        HideTip();
        mousePoint = crosshairPoint = {-1, -1};
        update();
        return TDrawView::WndProc(msg, wParam, lParam);
    case WM_PEER_NOTIFY_MSG:
        // A fill or a changed order: the position and order lines follow, the view stays where it is.
        if (wParam == 0) {
            LoadChartBook();
            if (loaded_) Redraw();
        }
        return 0;
    case WM_INDEX_CHANGED_MSG: {
        // One byte more than is copied, so a name that fills all 16 bytes is still terminated.
        char name[17] = {};
        if (wParam) std::memcpy(name, reinterpret_cast<const char*>(wParam), 16);
        ReloadIndicatorByName(name);
        return 0;
    }
    case WM_PAGE_STEP_BACK:
    case WM_PAGE_STEP_FORWARD:
        // The command box's arrows: half a page back or forward, as Shift with Left or Right.
        FormKeyDown(msg == WM_PAGE_STEP_BACK ? plat::VK_LEFT : plat::VK_RIGHT, Qt::ShiftModifier);
        return 0;
    case WM_ZONE_STAT_RANGE:
        // Posted by the statistics dialog with the two bar times themselves. A rubber band still shown
        // goes; the data window follows the marked interval.
        if (bandActive || bandDrawn) {
            plat::ReleaseCursorClip();
            bandActive = bandDrawn = false;
        }
        zoneFrom = static_cast<uint32_t>(wParam);
        zoneTo = static_cast<uint32_t>(lParam);
        Redraw();
        if (crosshairOn) UpdateBarInfoBox();
        return 0;
    case WM_INDEX_PARAM_CHANGED_MSG:
        OnIndexParamChanged(wParam, lParam);
        return 0;
    case WM_PANE_PERIOD_MENU:
        // The two halves are read as signed 16-bit numbers, so positions left of or above the
        // origin keep their sign.
        ShowPeriodMenu(static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF));
        return 0;
    case WM_PANE_TOGGLE_INFO:
        ToggleInfoPanelItem();
        return TDrawView::WndProc(msg, wParam, lParam);
    case WM_VIEW_PROPERTY_CHANGED_MSG:
        ApplyViewSettings();
        return 0;
    case WM_SETTINGS_CHANGED_MSG:
        // Only this settings group concerns the chart here; SetZoomLevel ignores a value outside
        // the tables.
        if (lParam == 3)
            SetZoomLevel(static_cast<uint32_t>(
                ConfigureMgr::Instance()->GetInt(kZoomLevel)));
        return 0;
    default:
        return TDrawView::WndProc(msg, wParam, lParam);
    }
}

void TTechForm::NPropertyClick() {
    auto& show = GetChartFrameHooks().showDisplayOptions;
    if (!show) return;
    const bool ok = show(this, attr.stock, VIEW_TYPE_TECH);
    // Sent to the frame rather than applied here; the chart acts when WM_VIEW_PROPERTY_CHANGED_MSG
    // reaches its own WndProc.
    if (ok) SendFrame(WM_VIEW_PROPERTY_CHANGED_MSG, 0, 0);
}

// Has to run before a page creates a K-line pane, since it supplies the function that builds one.
void RegisterTechView() {
    RegisterViewClass(
        VIEW_TYPE_TECH,
        [](TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data, EArray<VIEW_ATTR_15>* history,
           PaneNode* node) -> TMultiViewChild* { return new TTechForm(page, a, data, history, node); });
    // The page's record of a K-line pane keeps the chart's whole set-up.
    PaneRecordCollectorFor(VIEW_TYPE_TECH) = [](TMultiViewChild* pane, MVCDATA_16* record) {
        // A pane of another class gives a null cast and leaves the record as it is.
        if (auto* chart = dynamic_cast<TTechForm*>(pane)) chart->CollectPaneRecord(record);
    };
}
