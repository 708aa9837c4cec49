// TRendForm: the intraday chart pane (VIEW_TYPE_TREND). It shows one security as the minute trend of the
// day (with overlays and with up to ten days side by side), as the tick chart, as the tick report page or
// as the price-volume page, backed by the series set, the tick model and the price distribution, fed by
// data agents and redrawn at most every 250 ms.
#pragma once

#include "chart/DistributePrice.h"
#include "chart/Dview.h"
#include "chart/MultiTrend.h"
#include "chart/TickModel.h"
#include "views/FrameServices.h"

#include <QImage>
#include <QRect>

#include <string>
#include <vector>

class QLabel;

// The pane operations of the intraday chart under names of their own, so that the frame's command
// interface, whose operations of the same names answer whether the view has them, can sit beside them.
class TrendCommandBase : public TDrawView {
public:
    using TDrawView::TDrawView;
    void RefreshData() override { RefreshTrendData(); }
    void ExecCommand(int command) override { ExecTrendCommand(command); }
    virtual void RefreshTrendData() = 0;
    virtual void ExecTrendCommand(int command) = 0;
};
// What the frame's menus and hot keys ask of the intraday chart (信息窗口, 成交明细, 价量分布, 商品叠加,
// 历史回忆, 数据刷新, 加入自选).
class TrendFrameTarget : public FrameCommandTarget {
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
    bool HistoryRecall(int tag) override {
        RecallFromFrame(tag);
        return true;
    }
    virtual void RefreshFromFrame() = 0;
    virtual bool ExecFromFrame(int command) = 0;
    virtual void RecallFromFrame(int tag) = 0;
};

class TRendForm : public TrendCommandBase, public TrendFrameTarget, public SeriesOwner {
public:
    TRendForm(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data, EArray<VIEW_ATTR_15>* hist,
              PaneNode* node);
    ~TRendForm() override;

    // ---- pane interface
    int Notify(int code, STKPTR stock, int param, intptr_t extra) override;
    void LoadView() override;
    void ApplyDisplaySettings() override;
    void CollectSubscriptions(EArray<STKMS>* list) override;
    void UpdateHotkeyCaptions() override;
    void SyncPeriodButtons() override;
    // Home and End: the cursor to the day's first or last minute, the tick report's pages.
    bool TakesHomeAndEnd() const override { return true; }
    plat::LResult WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) override;

    // ---- chart operations
    void AfterMarketReload() override;
    void RefreshTrendData() override;
    // 成交明细 and 价量分布 (hot keys 28-31); other commands do nothing.
    void ExecTrendCommand(int command) override;

    // ---- frame commands
    void RefreshFromFrame() override { RefreshTrendData(); }
    void BeforeReloadFromFrame() override { BeforeMarketReload(); }
    void AfterReloadFromFrame() override { AfterMarketReload(); }
    bool ExecFromFrame(int command) override;
    void RecallFromFrame(int tag) override { RecallHistory(tag); }
    bool ToggleInfoPanel() override {
        ToggleInfoPanelItem();
        return true;
    }
    bool ToggleOverlay() override {
        N13Click();
        return true;
    }
    bool ShowPriceVolume() override {
        ExecTrendCommand(HK_PRICE_VOLUME);
        return true;
    }
    bool AddToBlock(int32_t blockId) override { // 加入自选 with the block the user picked
        TDrawView::AddToBlock(blockId);
        return true;
    }

    // ---- series
    void SubscribeSeries(int mode);
    void AddOverlay(STKPTR stock, bool load);
    bool OverlaysShown() const;
    bool LayoutSeries();
    void SetLoadProgress(unsigned percent);
    void SetTickZoom(unsigned level);
    void ApplyViewOptions();
    int LoadHistoryDay(_TickData* series, uint32_t cookie);
    int LoadOverlayHistoryDay(_TickData* series, uint32_t cookie, STKPTR overlay, int i);
    bool RefreshChart(bool reload);
    void OverlayAxisTooLong() override;

    // ---- menus and switches
    void N15Click();           // 删除叠加商品
    void N13Click();           // 商品叠加
    void N16Click(int target); // 0 tick chart, 1 minute trend, -1 toggle (no sender)
    void N7Click(int tag);     // 一图组合 / 二图组合
    void NPropertyClick();
    void RecallHistory(int tag); // 历史回忆: 0 today, 1-9 the last 2-10 trading days, 10 a chosen date
    void ShowHistoryDay(const DATETIME& date);
    // The frame's and the page's switch: the tick chart (true) or the minute trend.
    void SetTickMode(bool tickChart);
    bool TickChartShown() const { return (attr.viewFlags & VIEW_FLAG_TICK_CHART) != 0; }

    // ---- keys and mouse (public for the page and for tests)
    void FormKeyDown(uint32_t vk, Qt::KeyboardModifiers shift) override;
    void FormKeyUp(uint32_t vk, Qt::KeyboardModifiers shift) override;
    void FormMouseDown(int button, Qt::KeyboardModifiers shift, int x, int y) override;
    void FormMouseMove(Qt::KeyboardModifiers shift, int x, int y) override;
    void FormMouseUp(int button, Qt::KeyboardModifiers shift, int x, int y) override;
    void FormDblClick(int x, int y) override;
    void PopupMenu1Popup() override;

    // ---- drawing
    void DrawTrend();
    void DrawTickChart();
    void DrawHeaderLine(int x, plat::Canvas* dc);
    // The header line's texts in order: the quote's time with 最新:, the last price with its change, then
    // label and value of the open, high, low and reference price (GBK texts, display colours).
    struct HeaderLineItem {
        std::string text;
        plat::Color colour;
    };
    std::vector<HeaderLineItem> HeaderLineItems() const;
    void DrawLoadProgress(plat::Canvas* dc);
    void UpdateWatchPage(int x, const TrendPoint* point, bool trendPoint, bool pastDay);
    void DrawOptionButton(plat::Canvas* dc);
    void DrawOverlayButton(plat::Canvas* dc);
    void DrawOverlaySpreads(plat::Canvas* dc, int x, int y);
    void DrawCrossHairAt(int x, int y, const std::string& value, const std::string& time, int right,
                         int timeY);
    void DrawCursorLabels(int x, int y, const std::string& value, const std::string& time, int right,
                          int timeY);
    void EraseCrossHair();
    void DrawDragLines(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void CursorToFirstPoint();
    void CursorToLastPoint();
    void TrackTrendCursor(int x, int y, const TrendPoint* point, bool pastDay);
    void TrackTickCursor(int x, int y, const TrendPoint* readout, bool byKey);
    // The readouts (floating window, crosshair and its labels) at a point of the chart, as a mouse move
    // there tracks them.
    void TrackCursorAt(int x, int y);
    // After a redraw: the readouts again where the cursor stands, the keys' point while the keys moved
    // it last, else the mouse's when it is over the view.
    void RefreshCursorReadout();
    void SetTickReportCaption(int progress);
    void SetPriceVolumeCaption(int progress);
    void OwnerDrawPanel1Draw(plat::Canvas& dc, const plat::Rect& r);
    void DrawPriceVolumeCell(int col, int row, const plat::Rect& r, plat::Canvas& dc);
    void DrawNatureCell(int col, int row, const plat::Rect& r, plat::Canvas& dc);
    void ScrollTickPageBack();
    void ScrollTickPageForward();
    void ScrollTickHalfBack();
    void ScrollTickHalfForward();
    // The chart area as the window shows it (the chart bitmap's part inside chartRect).
    QImage ChartImage() const;

    // ---- controls
    QWidget* Panel2 = nullptr; // the tick report page
    QLabel* Panel5 = nullptr;
    TChartPaintBox* OwnerDrawPanel1 = nullptr;
    int ownerDrawTag = -1;     // OwnerDrawPanel1.Tag: the first trade shown, -1 the newest
    QWidget* Panel3 = nullptr; // the price-volume page
    QLabel* Panel4 = nullptr;
    TChartGrid* DrawGrid2 = nullptr;
    TChartGrid* DrawGrid3 = nullptr;
    QLabel* WatchLabels[18] = {}; // Label1 .. Label17 by number

    // ---- fields
    char stockCode[21] = {};
    int32_t cursorIndex = 0;
    plat::Rect chartRect{};
    plat::Rect graphRects[2] = {};
    double graphRatios[2] = {0.7, 0.3};
    int32_t dividerDragged = 0;
    bool crossHairOn = false;
    bool mouseTracked = false;
    plat::Point mousePosChart{-1, -1};
    COverlappedStock* overlayList = nullptr;
    plat::Point headerOrigin{};
    plat::Bitmap chartBitmap{1, 1};
    int32_t loadProgress = 100;
    int32_t redrawPending = 0;
    int32_t redrawLocked = 0;
    bool overlaysOn = false;
    plat::Rect overlayButtonRect{};
    plat::Rect optionButtonRect{};
    int32_t headerFreeWidth = 0;
    CMultiTrend trendSet;
    _Tick tickChart;
    CDistributePrice priceDistribution;
    std::unique_ptr<QImage> crossLabelBitmaps[2];
    plat::Size percentLabelSize{};
    plat::Point crossDrawnPos{};
    int32_t dividerDragY = 0;
    // The next mouse move is skipped when it lands where the keys just put the cursor (their own echo).
    bool ignoreMouseMove = false;
    // The keys put the cursor where it stands (at mousePosChart), whether or not the pointer went there.
    bool cursorByKey = false;
    // The stored tick chart is being brought back (its switch message is on its way).
    bool restoringTickChart = false;
    bool tickDividerDrag = false;
    bool timeAxisDrag = false;
    bool graphTwo = true;
    // Overlays to remove at the next turn of the message loop (an axis that outgrew a day).
    bool overlayRemovalPending = false;
    // Where the crosshair's axis labels stand on the window (empty: none); they are not in the bitmap.
    QRect labelValue_, labelTime_;
    // The crosshair lines are in the bitmap at crossDrawnPos.
    bool crossLinesDrawn_ = false;

protected:
    void FormPaint(plat::Canvas& c) override;
    void FormResize() override;
    void InfoPanelToggled() override;

private:
    void BuildPages();
    void BuildTickReportPage();
    void BuildPriceVolumePage();
    void BuildWatchPage();
    void AdjustPopupMenu();
    void ComputeChartRect();
    void LayoutPages();
    void OnAgentUpdate(plat::WParam wParam, plat::LParam lParam);
    void RefreshTickPanels(bool reposition);
    void ReloadPastDays();
    // Today's records of the security (false when its trend series has none yet) and of the overlays
    // into the newest day of the set.
    bool LoadTodayTrend();
    void LoadTodayOverlays();
    void StepSecurity(bool next);
    // Keys of FormKeyDown with more than a step to take.
    void ToggleKeyCrossHair(bool tick);
    void EscapeKey();
    void ZoomTickChart(bool up);
    void ChangeDayCount(bool up);
    void StepCursorPoint(bool right);
    void StepCursorTick(bool right);
    void PointerToKeyCursor();
    void StepTradingDay(bool forward);
    void AddEarlierDay();
    void OverlayMenu();
    bool NextTradingDayBack(DATETIME* d) const;
    DATETIME CurrentTradingDay() const;
    bool IsTradingDayOfView(const DATETIME& d) const;
    void LoadDayAndOverlays(_TickData* series, uint32_t cookie, bool minusOne);
    void TickReportPage(bool forward);
    int TickReportRowsPerBlock() const;
    int TickReportBlocks() const;
    int TickCount() const;
    std::string PriceText(double value, int decimals) const;
    void PaintTrendDay(plat::Canvas& dc, int i);
    // The steps of painting one day of the minute trend, in the order PaintTrendDay takes them.
    struct DayPaint;
    void PaintDayShade(plat::Canvas& dc, const DayPaint& p);
    void PaintDayPriceRows(plat::Canvas& dc, const DayPaint& p);
    void PaintDayFrame(plat::Canvas& dc, const DayPaint& p);
    void PaintDaySeries(plat::Canvas& dc, const DayPaint& p);
    void PaintDeliveryPrice(plat::Canvas& dc, const DayPaint& p);
    void PaintDayBookLines(plat::Canvas& dc, const DayPaint& p);
    void PaintDayVolumeRows(plat::Canvas& dc, const DayPaint& p);
    void PaintDayVolumeBars(plat::Canvas& dc, const DayPaint& p);
    void PaintDayTimeLabels(plat::Canvas& dc, const DayPaint& p);
    void PaintTrendHeader(plat::Canvas& dc, const DayPaint& p);
    int PaintIndexBasis(plat::Canvas& dc, const DayPaint& p, int x, int y);
    // The pages RefreshChart brings up.
    void RefreshPriceVolumePage();
    void FitPriceVolumeColumns();
    void RefreshTickChart(bool reload);
    bool RefreshMinuteTrend();
    // The steps of DrawTickChart.
    void DrawTickPriceRows(plat::Canvas& dc);
    void DrawTickFrame(plat::Canvas& dc);
    void DrawTickTimeLabels(plat::Canvas& dc);
    void DrawTickVolume(plat::Canvas& dc, bool oiMarket);
    void DrawTickHeader(plat::Canvas& dc, bool volumePane, bool oiMarket);
    void DrawLineRule(plat::Canvas& dc, const TrendPoint* pts, int count, const _TickData& day);
    std::string CursorTimeText(int hour, int minute, const _TickData* day, bool crossOn) const;
    void ApplyGraphCount(int count);
    void RestoreDividerRatio();
    void NewChartBitmap();
    // The minute trend's price share after a divider drag, kept with the page.
    void KeepDividerRatio(float ratio);
    void ChartRectWidthChanged();
};

// The intraday chart's view class for the page's factory.
void RegisterTrendView();
