// CMultiTrend: the series set behind the minute trend of an intraday view: one _TickData per shown
// trading day (oldest first, today's or the day shown last), the scales all days share (a price axis
// symmetric around the reference price, whole-unit steps where they fit), the layout of the days side by
// side, and the cursor and crosshair look-ups.
#pragma once

#include "chart/TickData.h"

#include <memory>
#include <vector>

class CMultiTrend {
public:
    CMultiTrend();
    ~CMultiTrend();
    CMultiTrend(const CMultiTrend&) = delete;
    CMultiTrend& operator=(const CMultiTrend&) = delete;

    void SetOwner(SeriesOwner* o);
    void SetRect(const RECT& r) { rect = r; }
    // Today's trend into the newest series (nothing is loaded while a past day is shown there).
    void SetTrend(const TRENDPOINT* records, int count, const VIEW_ATTR_15& attr);
    bool AddOverlayTrend(const TRENDPOINT* records, int count, STKPTR overlay, int slot);
    void ClearOverlays();
    // A past day in front of the set, its records copied as they are.
    bool AddHistoryDay(const TRENDPOINT* records, int count, const VIEW_ATTR_15& attr);
    void DeleteAll();
    void DeleteFirst();
    void DeleteAllButLast();

    bool Layout(const VIEW_ATTR_15& attr, const char* code, int left, int right, int top, int labelWidth,
                int bottom);
    int32_t ComputeRefPrice(const VIEW_ATTR_15& attr);
    int32_t GetAxisHigh() const { return axisHigh; }
    int32_t GetAxisLow() const { return axisLow; }
    RECT GetPlotRect() const;
    void SetPriceRatio(float r) { priceRatio = r; }
    float GetPriceRatio() const;
    int GetSeparatorY() const;
    void SetDividerDrag(uint8_t on) { dividerDrag = on; }
    bool IsDividerDrag() const { return dividerDrag != 0; }
    double PriceAtY(int y) const;
    double VolumeAtY(int y) const;

    // ---- cursor
    void SetCursorAtX(int x);
    const TrendPoint* PointAtX(int x, bool* pastDay) const;
    const TrendPoint* OverlayPointAtX(int x, int slot, bool* pastDay) const;
    double AverageAtX(int x) const;
    const TrendPoint* CursorNext(int* x);
    const TrendPoint* CursorPrev(int* x);

    int DayCount() const { return static_cast<int>(days.size()); }
    _TickData* Day(int i) const { return i >= 0 && i < DayCount() ? days[i].get() : nullptr; }
    _TickData* Last() const { return days.empty() ? nullptr : days.back().get(); }

    // ---- fields
    int32_t topMargin = 0;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t bottomMargin = 0;
    int32_t labelWidth = 0;
    RECT rect{};
    SeriesOwner* owner = nullptr;
    int32_t cursorDay = 0;
    int32_t cursorPoint = 0;
    int32_t cursorX = 0;
    std::vector<std::unique_ptr<_TickData>> days;
    std::vector<RECT> dayRects;
    float priceRatio = 0.7f;
    uint8_t dividerDrag = 0;
    int32_t axisLow = 0;
    int32_t axisHigh = 0;
    double volumeScaleMax = 0;
    uint32_t oiScaleMax = 0;
    uint32_t oiScaleMin = 0;
    int32_t refPrice = 0;

private:
    // The steps of Layout: each day's rect and margins with the extremes of all days; the price range
    // widened by the quote's (or a past day's bar's) high and low; the price rows of the axis; the volume
    // and open-interest scales.
    void PlaceDays(const VIEW_ATTR_15& attr);
    void WidenToQuote(const VIEW_ATTR_15& attr);
    void ScalePriceAxis(const VIEW_ATTR_15& attr, int* halfRows, int* step);
    void ScaleVolumeAxes(const VIEW_ATTR_15& attr);
    // The series under x and, when a point holds x, its index; -1 when none.
    int DayAtX(int x) const;
    static int IndexAtX(const TrendPoint* pts, int count, int x);
    _TickData* NewestOrNew();
};
