// _TickData: one trading day of the minute trend of a security with up to seven overlays, and the
// pixel geometry the trend painter draws from it (panes, axis rows, time lines and labels, the price,
// overlay, average, breadth, volume and open-interest points), with the inverse look-ups of the
// crosshair. Plain numbers only; the painter adds pens and fonts.
#pragma once

#include "chart/ChartRecords.h"
#include "chart/TrendSupport.h"
#include "marketdata/DateTime.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketFileRecords.h"

#include <cstdint>

struct VIEW_ATTR_15;

inline constexpr int kMaxOverlays = 7;
inline constexpr int kAxisRows = 61;
inline constexpr int kTimeLines = 97;
inline constexpr int kTimeLabelsUsed = 50;

// Index of the key equal to (minute, hour) in a sorted key array, or -1.
int FindTimeKey(const TimeKey* keys, int count, uint32_t minute, uint32_t hour);
// Index of the first key not below (minute, hour): 0 for an empty array or a key not above the first,
// count for a key above the last.
int TimeKeyInsertPos(const TimeKey* keys, int count, uint32_t minute, uint32_t hour);

// The times of a class's slots as minutes of the day (slot 0 the opening, slot k the end of the k-th
// session minute; the first slot after a break carries the end of the minute before it). Returns the
// slot count (session minutes + 1, at most kDayRecords); 0 for an unknown market or class.
int ClassSlotMinutes(const TMarketData& market, int classIndex, int* minutes);

class _TickData {
public:
    _TickData();
    ~_TickData();
    _TickData(const _TickData&) = delete;
    _TickData& operator=(const _TickData&) = delete;

    // ---- loading
    // Today's records (cumulative volume and amount as delivered; made per minute here). At most
    // kDayRecords are kept.
    bool SetTrend(const TRENDPOINT* records, int count, const VIEW_ATTR_15& attr);
    bool SetOverlayTrend(const TRENDPOINT* records, int count, STKPTR overlay, int slot);
    // A past day's records, copied as they are; prepares every record buffer.
    bool SetRawTrend(const TRENDPOINT* records, int count, const VIEW_ATTR_15& attr);

    // ---- layout
    void SetMargins(int left, int right, int top, int labelWidth, int bottom);
    void SetRect(const RECT& r) { rect = r; }
    bool Layout(const VIEW_ATTR_15& attr, float ratio, int halfRows);
    void FillOpenInterestGaps();

    // ---- measures (before the layout)
    int32_t GetMaxPrice(int32_t base) const;
    int32_t GetMinPrice(int32_t base) const;
    double GetMaxVolume() const;
    uint32_t GetMaxOpenInterest() const;
    uint32_t GetMinOpenInterest() const;

    // ---- coordinates (after the layout)
    int PriceToY(double price) const;
    int OpenInterestToY(uint32_t oi) const;
    double PriceAtY(int y) const;  // display units, -1 outside the rows
    double VolumeAtY(int y) const; // -1 outside the rows
    int FindIndexOverlay(const VIEW_ATTR_15& attr) const;

    // ---- accessors
    TRENDPOINT* GetRecords() const { return records.Get(); }
    int GetRecordCount() const { return recordCount; }
    void SetRecordCount(int n) { recordCount = n; }
    TRENDPOINT* GetOverlayRecords(int i) const;
    void SetOverlayRecordCount(int i, int n);
    int GetOverlayRecordCount(int i) const;
    const TrendPoint* GetPoints() const { return points.Get(); }
    const TrendPoint* GetOverlayPoints(int i) const;
    const TrendPoint* GetVolumePoints() const { return volumePoints.Get(); }
    const TrendPoint* GetAveragePoints() const { return averagePoints.Get(); }
    const TrendPoint* GetBreadthPoints() const { return breadthPoints.Get(); }
    const TrendPoint* GetOpenInterestPoints() const { return openInterestPoints.Get(); }
    const ChartRow* GetPriceRows() const { return priceRows; }
    int GetPriceRowCount() const { return priceRowCount; }
    const ChartRow* GetVolumeRows() const { return volumeRows; }
    int GetVolumeRowCount() const { return volumeRowCount; }
    const TimeLine* GetTimeLines() const { return timeLines; }
    int GetTimeLineCount() const { return timeLineCount; }
    TimeLine* GetTimeLines() { return timeLines; }
    const TimeLabel* GetTimeLabels() const { return timeLabels; }
    int GetTimeLabelCount() const { return timeLabelCount; }
    const ChartCaption* GetCaptions() const { return captions; }
    void GetVolumeBand(int* top, int* bottom) const;
    RECT GetVolumePlotRect() const;
    bool HasRecordBuffer() const { return static_cast<bool>(records); }
    bool HasOverlayBuffer(int i) const;

    // ---- fields
    uint32_t decimals = 0;
    uint32_t priceDivisor = 0;
    int32_t priceTopLine[4] = {};
    int32_t priceBottomLine[4] = {};
    float priceRatio = 0.7f;
    int32_t axisHigh = 0;
    int32_t axisLow = 0;
    double volumeScaleMax = 0;
    uint32_t oiScaleMax = 0;
    uint32_t oiScaleMin = 0;
    int32_t refPrice = 0;
    int32_t separatorY = 0;
    int32_t dayPosition = 0; // 1 only day, 2 first of several, 3 last, 4 in the middle
    char dateText[10] = {};
    RECT priceRect{};
    RECT volumeRect{};
    uint8_t isHistory = 0;
    int32_t axisStep = 0;
    uint32_t maxOpenInterest = 0;
    uint32_t minOpenInterest = 0;
    DATETIME tradeDate{};
    uint8_t hasOverlays = 0;
    int32_t hoursShifted = 0;
    int32_t overlayCount = 0;
    int32_t historyRefPrice = 0;
    STKPTR stock;
    STKPTR overlayStocks[kMaxOverlays];
    SeriesOwner* owner = nullptr;
    GuardedBuffer<TRENDPOINT> records;
    int32_t recordCount = 0;
    struct OverlaySeries {
        GuardedBuffer<TRENDPOINT> records;
        int32_t count = 0;
    } overlayRecords[kMaxOverlays];
    GuardedBuffer<TimeKey> timeKeys;
    uint32_t timeKeyCount = 0;
    int32_t timeLabelCount = 0;
    GuardedBuffer<TrendPoint> points;
    GuardedBuffer<TrendPoint> overlayPoints[kMaxOverlays];
    GuardedBuffer<TrendPoint> volumePoints;
    GuardedBuffer<TrendPoint> averagePoints;
    GuardedBuffer<TrendPoint> breadthPoints;
    ChartRow priceRows[kAxisRows] = {};
    ChartRow volumeRows[kAxisRows] = {};
    TimeLine timeLines[kTimeLines] = {};
    GuardedBuffer<TrendPoint> openInterestPoints;
    int32_t leftMargin = 0, rightMargin = 0, topMargin = 0;
    int32_t bottomMargin = 0;
    int32_t priceRowCount = 0, timeLineCount = 0, volumeRowCount = 0;
    RECT rect{};
    TimeLabel timeLabels[kTimeLines] = {};
    int32_t labelWidth = 0;
    ChartCaption captions[3] = {};

private:
    // The highest or lowest price of the day and its overlays (display units times the divisor).
    int32_t ExtremePrice(int32_t base, bool highest) const;
    bool BuildPriceChart(const VIEW_ATTR_15& attr, int halfRows);
    bool BuildVolumeChart(const VIEW_ATTR_15& attr);
    bool BuildTimeKeys(const VIEW_ATTR_15& attr, const int* mainSlots, int mainCount);
    void BuildPriceRows(const VIEW_ATTR_15& attr, int halfRows);
    void BuildTimeLines(const VIEW_ATTR_15& attr, const int* mainSlots, int slots);
    void ThinTimeLabels();
    void BuildAverageAndBreadth(const VIEW_ATTR_15& attr);
    int SlotX(int position, int slots) const;
    int ClampX(int x) const;
    bool EnsureRecordBuffer(GuardedBuffer<TRENDPOINT>& buffer);
    void ClearGeometry();

    // Main-point times as minutes of the day (after a night shift), one per record.
    int mainMinutes_[kDayRecords] = {};
    int mainMinuteCount_ = 0;
};
