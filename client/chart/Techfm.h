// TTechForm: the K-line chart pane (VIEW_TYPE_TECH). One security in one period: its bars from a data agent
// (adjusted for ex-rights when asked), one to six panes of indicator chains from the indicator library,
// overlaid securities or an arbitrage partner in the main pane, zoomed by a table of bar widths, rendered
// off-screen and presented with the drawn lines and the cursor layers.
#pragma once

#include "chart/Dview.h"
#include "chart/TechLines.h"
#include "chart/TechModel.h"
#include "foundation/EDibBitmap.h"
#include "views/FrameServices.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CQzIndex;
class QLabel;

inline constexpr uint32_t WM_INDEX_CHANGED_MSG = plat::WM_USER + 1101;
inline constexpr uint32_t WM_INDEX_PARAM_CHANGED_MSG = plat::WM_USER + 1102;
inline constexpr uint32_t WM_UPDATE_SUBSCRIPTION_MSG = plat::WM_USER + 1602;
// From the frame when the account's or the peer's book changed (wParam 0): the chart book is reloaded.
inline constexpr uint32_t WM_PEER_NOTIFY_MSG = plat::WM_USER + 1541;
inline constexpr uint32_t WM_ZONE_STAT_RANGE = plat::WM_USER + 1531;

// What the chart tells the frame's command routing, kept apart from TDrawView's operations of the same
// names (their forms differ).
class TechCommandBase : public TDrawView {
public:
    using TDrawView::TDrawView;
    void RefreshData() override { RefreshChartData(); }
    void ExecCommand(int command) override { ExecChartCommand(command); }
    virtual void RefreshChartData() = 0;
    virtual bool ExecChartCommand(int command) = 0;
};
class TechFrameTarget : public FrameCommandTarget {
public:
    bool RefreshData() override {
        RefreshFromFrame();
        return true;
    }
    bool ExecCommand(int command) override { return ExecFromFrame(command); }
    bool MarketTablesReloading() override {
        BeforeReloadFromFrame();
        return true;
    }
    bool MarketTablesReloaded() override {
        AfterReloadFromFrame();
        return true;
    }
    virtual void BeforeReloadFromFrame() = 0;
    virtual void AfterReloadFromFrame() = 0;
    virtual void RefreshFromFrame() = 0;
    virtual bool ExecFromFrame(int command) = 0;
};

class TTechForm : public TechCommandBase, public TechFrameTarget {
public:
    TTechForm(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data, EArray<VIEW_ATTR_15>* hist,
              PaneNode* node);
    ~TTechForm() override;

    // ---- pane interface
    int Notify(int code, STKPTR stock, int param, intptr_t extra) override;
    void LoadView() override;
    void ApplyDisplaySettings() override;
    void CollectSubscriptions(EArray<STKMS>* list) override;
    void SyncPeriodButtons() override;
    // Home and End move the crosshair while it is on (else they are the frame's hot keys).
    bool TakesHomeAndEnd() const override { return crosshairOn; }
    plat::LResult WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) override;
    void AfterMarketReload() override;
    void ShowPopupMenu(int screenX, int screenY) override;
    // The chart's menu: the view base's items, the chart's commands, the 技术分析 submenu with the
    // library's groups and indicators.
    void BuildChartMenu(class QMenu* menu);
    void NLineClick(); // 画线工具: the frame's line tool box shown or hidden
    void NPropertyClick(); // 属性(&O): the display options of the K-line chart
    // The menu captions that carry a hot key ("日线      6"), made again when the hot keys change.
    void UpdateHotkeyCaptions() override;
    std::string MenuCaption(const char* item) const;
    // The pane command box's period pop-up: the periods of 变换周期(&C); a choice changes the period.
    void ShowPeriodMenu(int screenX, int screenY);
    void AddPeriodItems(class QMenu* menu);
    std::map<std::string, std::string> hotkeyCaptions; // UTF-8 by item name
    void FormResize() override;

    // ---- series and periods
    // The series taken from the agents again, with the time axis, the crosshair's bar and the data window.
    bool RecomputeSeries(bool reloadLines, bool resetScroll, int mode);
    bool BuildTimeAxis();
    void SubscribeSeries(int mode, bool withOverlays);
    void ReloadSeries();
    void ChangePeriodTo(uint8_t code);
    // The reference lines of the main pane's indicator kept per security in RefLine.dat: loaded with the
    // series (replacing the indicator's own), saved when 参考线 closes with OK.
    void LoadRefLines();
    bool SaveRefLines();
    bool RemoveRefLines();
    void OnAgentUpdate(plat::WParam wParam, plat::LParam lParam);
    // Whether the agent's bars were loaded since its last update (they begin at another time, or grew by
    // more than a bar, or shrank, or it had none before) rather than moved by a live quote or a new bar.
    bool AgentBarsLoaded(int32_t agent);
    // The live updates gathered since the last paint tick taken into the series and the indicators (the
    // chart is to be drawn again); false when none waits.
    bool TakeLiveUpdates();
    // At the paint tick: the live updates taken and drawn (the bar table while it is shown).
    void DrawLiveUpdates();
    // How often the chart was drawn, and how many live updates of its securities came.
    int64_t Renders() const { return renders_; }
    int64_t LiveUpdates() const { return liveUpdates_; }
    void OnIndexTimer();
    // Another security (NOTIFY_SHOW_STOCK): sender is the sending view's record (null when none); its
    // source list, counted up for this chart by the sender, becomes the chart's, or is given back when the
    // chart keeps its security.
    void ShowStock(STKPTR stock, int block, const VIEW_ATTR_15* sender);
    // The display options changed (WM_VIEW_PROPERTY_CHANGED): the property flags and the detail items are
    // read again and what they change is laid out, loaded or drawn again at once.
    void ApplyViewSettings();
    bool AddToBlock(int32_t blockId) override { // 加入自选 with the block the user picked in the frame
        TDrawView::AddToBlock(blockId);
        return true;
    }
    void RefreshChartData() override;
    bool ExecChartCommand(int command) override;
    // The hot keys 指标上翻 and 指标下翻: the active sub-chart pane shows the library's previous or next
    // indicator that a sub-chart can show.
    void SelectPrevSubIndicator();
    void SelectNextSubIndicator();
    // The bar table page (成交明细 on a K-line chart): one row per bar; Esc goes back to the chart.
    void ShowBarTable();
    void HideBarTable();
    bool BarTableShown() const;
    void DrawGrid1DrawCell(int col, int row, const plat::Rect& cell, plat::Canvas& dc);
    class TChartGrid* DrawGrid1 = nullptr;
    // The any-minutes and any-days prompt: the number entered, or 0 when cancelled or not a number. The
    // program asks with a dialog; tests may answer in its place.
    std::function<int(const char* captionUtf8, const char* promptUtf8, int last)> askPeriodCount;

    // ---- indicator panes
    void AddIndicator(const char* name, bool calculate);
    void CalculateIndicators(const STKPTR* stock, bool incremental);
    void ReloadIndicatorByName(const char* name);
    void OnIndexParamChanged(plat::WParam sender, plat::LParam slot);
    double GetPaneRatio(int pane) const;
    // The chart's set-up into its pane record when the page is saved: reference lines and parameters
    // of each pane's indicator, the main pane's further indicators, the overlays or the arbitrage
    // partner with its price field and kind, the pane heights.
    void CollectPaneRecord(MVCDATA_16* record);
    void NormalizePaneRatios();
    void SetPaneCount(int n); // the layout commands 一图组合 .. 六图组合
    void RemovePane(int pane);
    void SwapPanes(int a, int b);
    int PaneCount() const { return paneCount; }
    CQzIndex* Chain(int pane) const { return pane >= 0 && pane < kTechMaxPanes ? chains[pane] : nullptr; }
    CQzIndex* SelectedIndicator() const;
    uint8_t PeriodSlot() const { return attr.period; }

    // ---- ex-rights
    bool LoadWeights();
    void SetAdjustModeValue(int mode); // 0 none, 1 forward, 2 backward
    int adjustMode = 0;

    // ---- overlays and arbitrage
    void AddOverlay(STKPTR stock, bool relative, bool redraw);
    // Every overlay leaves the chart, or only the one given; the leftmost bar stays where it was. Once none
    // is left the main pane's further indicators are calculated again for what the chart shows now. The
    // others take their colours by their new places unless keepColours. The chart is drawn again and the
    // frame asked to renew the subscriptions. The new first visible bar.
    int32_t RemoveOverlays(const COverlappedStock* only = nullptr, bool keepColours = false);
    // 商品叠加: the picker, and the security picked joins the overlays (an arbitrage pair becomes overlays).
    void N29Click();
    void StartArbitrage(STKPTR partner, uint32_t priceField, uint8_t kind, bool redraw);
    void ComputeArbitrageSeries();
    void CancelArbitrage();
    bool IsArbitrage() const;
    int OverlayListCount() const;

    // ---- zoom and axis
    void SetZoomLevel(uint32_t level);
    uint32_t ZoomLevel() const { return zoomLevel; }
    int32_t FirstVisibleBar() const;
    int32_t VisibleBarCount() const;
    int32_t PlotWidth() const;
    bool PaneReversed(int pane) const;
    // The main pane drawn on a logarithmic value axis (对数坐标, a positive price range).
    bool PaneLogarithmic(int pane) const {
        return pane == 0 && axisMode == 2 && paneRanges[0][0] > 0 && paneRanges[0][1] > paneRanges[0][0];
    }
    void ScrollTo(int32_t first);

    // ---- rendering and presentation
    void RenderChart();
    void Present(bool now);
    void Redraw() {
        RenderChart();
        Present(true);
    }
    std::vector<TechPaneGeometry> PaneGeometries() const;
    // The title row's quote line (last, open, high, low and the previous settlement), then the links.
    void DrawQuoteLine(plat::Canvas& dc);
    // The two links of the title row: 商品叠加 (not on an arbitrage chart) and 查看期权 (on an option
    // underlying); a link the quote line would run into is hidden and cannot be clicked.
    void DrawOverlayLink(plat::Canvas& dc);
    void DrawOptionLink(plat::Canvas& dc);
    // One caption line per pane: the indicators' names and parameters and their values at the cursor bar
    // (the last bar without one); the overlays' spreads or the arbitrage pair in the main pane. The
    // rectangles written are where a click selects.
    void DrawIndicatorCaptions(plat::Canvas& dc);
    // The caption rows of DrawIndicatorCaptions: the pair of an arbitrage chart, the main indicator with
    // the overlays' spreads, the indicators of a pane.
    struct CaptionRow;
    void DrawArbitrageCaption(CaptionRow& row, CQzIndex* head, int32_t S, uint32_t sTime);
    void DrawOverlayCaptions(CaptionRow& row, CQzIndex* head, int32_t at);
    void DrawChainCaptions(CaptionRow& row, int p, int32_t B);
    // The crosshair lines (exclusive-or) and its value and time labels on the axes.
    void DrawCrosshair(plat::Canvas& dc);
    // The guide line of a pane splitter being dragged (XOR, across the plot).
    void DrawSplitterLine(plat::Canvas& dc);
    void DrawCursorLabels(plat::Canvas& dc);
    // The caption lines and the title row's links written again into the rendered chart (the cursor bar
    // moved, a link's hover changed), then presented.
    void RedrawCaptions();
    // The chart drawn with the crosshair and the pointer (when it is over the chart) on the cursor bar the
    // keys chose.
    void PlaceCrosshairOnCursorBar();
    // The floating data window over the price axis: the cursor bar's time, change, prices, volume and
    // open interest or amount; "------" without a cursor bar.
    void UpdateBarInfoBox();
    void ShowBarInfoBox(bool on);
    bool BarInfoBoxShown() const;
    // Its labels by their numbers 1 to 20 (captions 1 to 10, values 11 to 20).
    QLabel* BarInfoLabel(int n) const { return n >= 1 && n <= 20 ? barInfoLabels[n - 1] : nullptr; }
    const EDibBitmap& Surface() const { return surface; }

    // ---- keyboard and mouse
    void FormKeyDown(uint32_t vk, Qt::KeyboardModifiers shift) override;
    void FormMouseDown(int button, Qt::KeyboardModifiers shift, int x, int y) override;
    void FormMouseMove(Qt::KeyboardModifiers shift, int x, int y) override;
    void FormMouseUp(int button, Qt::KeyboardModifiers shift, int x, int y) override;
    void FormKeyUp(uint32_t vk, Qt::KeyboardModifiers shift) override;
    void FormDblClick(int x, int y) override;
    // The double-click action: in the main pane the crosshair on or off, in a sub-chart pane that pane
    // maximised or the saved layout back.
    void DoubleClickAction(int x, int y);
    // Page Up / Page Down: the previous or next security of the source list or block; it loads when
    // the key is released, so holding the key steps without loading each one.
    void StepSecurity(bool next);
    // Ctrl or Shift with Left/Right: scroll by the page less 5 bars, or by half a page.
    void ScrollPage(bool left, bool ctrl);
    // Down: one zoom level out; a page larger than the series asks for older history, and a first visible
    // bar past the new last page goes back to the last page.
    void ZoomOut();
    // Older history of the main series and the overlays asked for; the series and indicators taken again.
    void RequestOlderHistory(bool resetScroll);
    // The 商品叠加 link's menu: toggles overlays, with the stock-index futures listed for those charts.
    void OverlayPickMenu();
    // The rubber band's end: 区间放大 zooms so that the band fills the plot, 区间统计 opens the statistics.
    void EndRubberBand(int x, int y);
    void ZoomToBand(int x0, int x1);
    // The tooltip at a resting pointer: ex-rights records of the bar on the marks strip, or a drawn
    // line's kind and the price at the pointer.
    void ShowTipAt(int x, int y);
    // The tip goes (the frame's tip window, or the tool tip where there is no frame).
    void HideTip();
    // The time axis dragged to x: the bars follow the pointer a whole bar at a time; from the last page
    // the first step holds the page, and one that reaches the oldest bar asks for older history.
    void DragTimeAxis(int x);
    bool SetTimeCycleMarks(bool on) override;
    void MoveCursorBar(int delta);
    void CyclePeriod(bool forward);
    int SplitterAt(int x, int y) const;
    // The time-axis strip under the panes, inside the plot horizontally, while the chart has bars.
    bool OnTimeStrip(int x, int y) const;
    // Selects the indicator whose caption or line lies under the point of a pane (the overlays' first in
    // the main pane); every other selection goes. True when the selection changed.
    bool SelectAt(int pane, int x, int y);

    // ---- frame commands
    bool ChangePeriod(uint8_t cycle) override {
        ChangePeriodTo(cycle);
        return true;
    }
    bool AddIndicator(const std::string& name) override {
        AddIndicator(name.c_str(), true);
        return true;
    }
    bool IndexParameters() override; // 指标参数
    bool ReferenceLines() override;  // 参考线
    bool IndexManager() override;    // 指标管理
    bool EditFormula();              // 修改公式
    bool DeleteSelectedIndicator();  // 删除指标
    bool ToggleFlipAxis() override;
    bool ToggleSubChartFlip() override;
    bool SetAdjustMode(int tag) override {
        SetAdjustModeValue(tag);
        return true;
    }
    bool SetAxisMode(int tag) override;
    bool SetOverlayScale(int tag) override;
    bool DeleteAllLines() override;
    bool ToggleOverlay() override { // 商品叠加 of the frame: always adds
        N29Click();
        return true;
    }
    bool Arbitrage() override; // 套利分析: a partner picked with its price field and kind
    bool ToggleInfoPanel() override {
        ToggleInfoPanelItem();
        return true;
    }
    bool ZoneStatistics() override {
        NZoneStatClick();
        return true;
    }
    // 画线工具 (ALT+F12): the frame's line tool box shown or hidden, as its 画线工具 button does.
    bool ToggleLineTool() override;
    // 区间统计 over the visible bars: the dialog runs modally; the interval it shows is highlighted.
    void NZoneStatClick();
    int AdjustMode() const override { return adjustMode; }
    int AxisMode() const override { return axisMode; }
    bool FlipAxisChecked() const override { return flipAxis; }
    bool SubChartFlipChecked() const override;
    int OverlayCount(bool* relative) const override;
    void RefreshFromFrame() override { RefreshChartData(); }
    void BeforeReloadFromFrame() override { BeforeMarketReload(); }
    void AfterReloadFromFrame() override { AfterMarketReload(); }
    bool ExecFromFrame(int command) override { return ExecChartCommand(command); }

    // ---- state
    char securityName[32] = {};
    char securityCode[32] = {};
    const STKINFO* securityInfo = nullptr;
    uint32_t mouseMode = 0;
    int activePane = 0;
    int paneCount = 1;
    CQzIndex* chains[kTechMaxPanes] = {};
    int32_t mainAgent = -1;
    std::vector<BAR> bars; // capacity MaxDataRecords, reserved on the first rebuild
    uint32_t barCount = 0;
    int32_t cursorBar = -1;
    std::vector<WeightRecord> weights;
    COverlappedStock* overlays = nullptr;
    std::vector<uint32_t> timeAxis;
    bool paneMaximised = false;
    plat::Rect chartRect{};
    plat::Rect paneRects[kTechMaxPanes] = {};
    double paneRanges[kTechMaxPanes][2] = {};
    double ratios[kTechMaxPanes] = {};
    double savedRatios[kTechMaxPanes] = {};
    int32_t axisWidth = 61;
    uint32_t zoomLevel = kTechDefaultZoom;
    int32_t firstVisible = -1;
    int splitterDrag = 0; // pane below the dragged splitter, 0 none
    int splitterY = 0;
    bool timeAxisDrag = false;
    int32_t dragLastX = 0;             // where the time-axis drag last moved the bars
    uint32_t zoneFrom = 0, zoneTo = 0; // statistics interval (bar times), 0 none
    bool crosshairOn = false;
    bool catchUpPending = false, futurePending = false;
    plat::Point crosshairPoint{-1, -1};
    plat::Point mousePoint{-1, -1};
    // Where the keys moved the pointer: the move that brings it there is theirs, not the user's, and
    // leaves the cursor bar they chose.
    plat::Point keyPointer{-1, -1};
    uint32_t loadProgress = 100;
    double arbitrageRanges[4] = {};
    uint32_t arbitrageField = 3;
    bool flipAxis = false;
    // Rubber band (client pixels) and the two title links.
    bool bandActive = false, bandDrawn = false;
    plat::Point bandStart{0, 0}, bandEnd{0, 0};
    plat::Rect overlayLink{}, optionLink{};
    plat::Rect priceLabel{}, timeLabel{}; // the crosshair's labels last drawn
    std::string priceLabelText, timeLabelText; // and their texts (GBK)
    int titleWidth = 0;
    int quoteWidth = 0; // the quote line's width from its start (chart left + 180)
    bool linkHover = false;
    bool stockStepping = false;
    bool luoliOn = false; // the time-cycle box follows the cursor bar
    plat::Rect luoliRect{};
    std::string tipText; // the tooltip shown (UTF-8), empty none
    plat::Point tipAnchor{-1, -1};
    // The band menu's choice (1 zoom, 2 statistics, 0 dismissed); the program asks with a pop-up menu.
    std::function<int(int x, int y, bool withStats)> chooseBandCommand;
    int axisMode = 0; // 0 values, 1 percentage, 2 logarithmic
    std::unique_ptr<TechLineLayer> lineLayer;

    // Process-wide chart settings (clrfont.ini [Parameter]).
    static int KLineMode;
    static bool ReverseSub, MaOnK, AntiAlias;

protected:
    void FormPaint(plat::Canvas& c) override;
    // The tip the chart shows (on the frame) goes when the chart leaves the screen.
    void hideEvent(QHideEvent* e) override;

private:
    void LayoutPanes();
    bool CopyIndicator(const char* name, CQzIndex* target);
    void LoadParams(CQzIndex* chain);
    void CalcOverIndex(CQzIndex* idx, bool chain, bool incremental);
    void CalcOverOverlay(COverlappedStock* o, bool chain, bool incremental);
    const BAR* AgentBars(int32_t agent, uint32_t* count) const;
    uint32_t KeepLeftTime() const;
    void RestoreLeftTime(uint32_t time);
    void ColourOverlays();
    void RenderPane(int pane);
    void RenderFrame(plat::Canvas& dc);
    void DrawZoneInterval(plat::Canvas& dc);
    double PercentageBase(double lo) const;
    plat::Rect PlotRect(int pane) const;
    int PaneAt(int y) const;
    bool HasSpecialRight() const;
    void LoadSecurity();
    void DrawMarks(plat::Canvas& dc);
    void ShowStatistics(uint32_t fromTime, uint32_t toTime);
    void BuildBarInfoBox();
    void PlaceBarInfoBox();
    bool InPlotArea(plat::Point p) const;
    QWidget* Panel2 = nullptr;
    QLabel* barInfoLabels[20] = {};
    void BuildBarTable();
    void LayoutBarTable();
    void RefreshBarTable();
    int32_t BarUnder(int x) const;
    class QTimer* hoverTimer = nullptr;

    EDibBitmap surface;
    bool loaded_ = false;
    std::vector<int32_t> liveAgents_; // agents with live updates not yet taken
    struct AgentShape {
        int32_t agent;
        uint32_t count, first; // bars and the first one's time at the agent's last update
    };
    std::vector<AgentShape> agentShapes_;
    uint32_t seriesLast_ = 0; // the security's last price when the series was taken
    int64_t renders_ = 0;
    int64_t liveUpdates_ = 0;
};

void RegisterTechView();
// A font of the display scheme by its number (FONT01 = 1), kept until the scheme changes it.
const plat::Font& TechSchemeFont(int number, bool underline = false);
