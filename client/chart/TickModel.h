// _Tick: the model behind the tick (lightning) chart: every trade of the day is one step of zoom pixels,
// the chart shows a window of the newest (or scrolled-back) trades with a price axis of four to six steps
// of whole display units, a volume axis and an open-interest scale, and answers the cursor.
#pragma once

#include "chart/ChartRecords.h"
#include "chart/TrendSupport.h"
#include "marketdata/MarketFileRecords.h"

#include <cstdint>

struct VIEW_ATTR_15;

class _Tick {
public:
    _Tick();
    ~_Tick();
    _Tick(const _Tick&) = delete;
    _Tick& operator=(const _Tick&) = delete;

    // Pixels per tick of a TickZoomLevel: 0.25, 0.5, then level - 1.
    static float ZoomOfLevel(int level);

    bool SetTicks(const TICK* ticks, int count, const VIEW_ATTR_15& attr);
    void SetRectAndMargins(const RECT& r, int left, int right, int top, int bottom);
    bool Layout(const VIEW_ATTR_15& attr);

    int PriceToY(double price, int factor) const;
    int OpenInterestToY(uint32_t oi) const;
    double PriceAtY(int y, bool useCursor) const;
    double VolumeAtY(int y) const;
    const TICK* SetCursorAtX(int x);
    const TICK* CursorNext(int* x, int* y);
    const TICK* CursorPrev(int* x, int* y);
    int32_t AverageAtX(int x) const;

    void GetPlotBounds(int* left, int* right, int* top, int* bottom) const;
    RECT GetPlotRect() const;
    RECT GetVolumePlotRect() const;
    RECT GetTimeAxisRect() const;
    void GetVolumeBand(int* top, int* bottom) const;

    const ChartRow* GetPriceRows() const { return priceRows; }
    int GetPriceRowCount() const { return priceRowCount; }
    const ChartRow* GetVolumeRows() const { return volumeRows; }
    int GetVolumeRowCount() const { return volumeRowCount; }
    const TrendPoint* GetPricePoints() const { return pricePoints.Get(); }
    const TrendPoint* GetAveragePoints() const { return averagePoints.Get(); }
    const TrendPoint* GetVolumePoints() const { return volumePoints.Get(); }
    const TrendPoint* GetOpenInterestPoints() const { return openInterestPoints.Get(); }
    int GetVisibleCount() const { return visibleCount; }
    const TICK* GetTicks() const { return ticks.Get(); }
    int GetTickCount() const { return tickCount; }

    // ---- fields
    float zoom = 4;
    uint32_t decimals = 0;
    uint32_t priceDivisor = 0;
    int32_t firstVisible = -1;
    int32_t endVisible = -1;
    float priceRatio = 0.7f;
    int32_t separatorY = -1;
    int32_t cursorIndex = 0;
    int32_t cursorX = 0, cursorY = 0;
    int32_t panStartX = 0;
    uint8_t dividerDrag = 0;
    uint8_t panning = 0;
    ChartCaption captions[3] = {};
    int32_t priceTopLine[4] = {};
    int32_t refLine[4] = {};
    uint8_t followLatest = 1;
    int32_t pageTicks = 0;
    int32_t leftMargin = 0, rightMargin = 0, topMargin = 0, bottomMargin = 0;
    int32_t showAverage = 1;
    GuardedBuffer<TICK> ticks;
    int32_t tickCount = 0;
    GuardedBuffer<TrendPoint> pricePoints;
    GuardedBuffer<TrendPoint> averagePoints;
    GuardedBuffer<TrendPoint> volumePoints;
    ChartRow priceRows[61] = {};
    ChartRow volumeRows[61] = {};
    GuardedBuffer<TrendPoint> openInterestPoints;
    int32_t slotCount = 0;
    RECT priceRect{}, volumeRect{}, rect{};
    int32_t axisHigh = 0, axisLow = 0;
    double volumeScaleMax = 0;
    uint32_t oiMax = 0, oiMin = 0;
    int32_t priceRowCount = 0, visibleCount = 0, volumeRowCount = 0;

private:
    void SplitPanes();
    void FillOpenInterestGaps();
    void ComputeVisibleRange(int f);
    void GetOpenInterestRange();
    void GetMaxVolume();
    bool BuildPriceChart(const VIEW_ATTR_15& attr);
    bool BuildVolumeChart(const VIEW_ATTR_15& attr);
    bool EnsurePoints(GuardedBuffer<TrendPoint>& b);
    int PointX(int k) const;

    // A window laid out while following the newest ticks keeps following until the view scrolls.
    bool followedLast_ = false;
    int32_t firstAtLastLayout_ = -1;
};
