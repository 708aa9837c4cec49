// What the intraday series models share with the intraday view: the stored-to-display price factor,
// the per-minute conversion of cumulative trend points, the filling of gaps in a past day's points, the
// conversion of history-trend records, the average-price calculation mode, and the two reports a model
// makes (a message for the user, the overlay axis that would exceed one day).
#pragma once

#include "chart/ChartRecords.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketFileRecords.h"

#include <cstdint>
#include <functional>

struct VIEW_ATTR_15;

// Capacity of a day's record buffers: one point per minute of 24 hours, and the opening point.
inline constexpr int kDayRecords = 1441;
// Capacity of the point buffers of one day.
inline constexpr int kDayPoints = 1450;

// The market of a security; null when its market index is out of range.
const TMarketData* MarketOf(STKPTR s);
// The security belongs to an index class of its market.
bool IsIndexSecurity(STKPTR s);

// The value at height y between two axis rows (count rows, top down), interpolated in whole steps of
// the rows' values; -1 when y lies outside them. wholeResult truncates the result (volumes).
double RowValueAtY(const ChartRow* rows, int count, int y, bool wholeResult);

// A price field of the quote snapshot: the store's no-value mark reads as 0.
inline int32_t QuotePrice(uint32_t field) {
    return field == 0x80000000u ? 0 : static_cast<int32_t>(field);
}

// Stored units per display unit of the view's security: 10 ^ (digits of the divisor - decimals - 1),
// never below 1; 0 when the security is unknown.
int PriceUnitFactor(const VIEW_ATTR_15& attr);
int PriceUnitFactorOf(STKPTR stock);

// What a series model asks of the view that owns it.
class SeriesOwner {
public:
    virtual ~SeriesOwner() = default;
    // The overlays would make the time axis longer than one day. The owner removes them outside the
    // layout that found it and tells the frame.
    virtual void OverlayAxisTooLong() = 0;
};

// Messages of the models for the user (UTF-8 text and title); the chart views show them as message
// boxes. Unset: nothing is shown.
using ChartModelReporter = std::function<void(const char* text, const char* title)>;
ChartModelReporter& GetChartModelReporter();
void ReportChartModelError(const char* text, const char* title);

// The frame's 均价计算模式 submenu as the average line reads it: 服务端优先 and which of 采用金额 (1),
// 累计金额 (2) and 累计笔数 (0) is checked.
struct AvgCalcMenu {
    bool serverFirst = true;
    int mode = 1;
};
AvgCalcMenu& GetAvgCalcMenu();
class TMarketData;
// The market's AVGSET with 服务端优先 checked, else the checked mode.
int GetAvgCalcMode(const TMarketData& market);

// Copies n points and turns the cumulative volume and amount into per-minute values (from the last
// point down to the second; a negative difference gives 0; point 0 keeps its values). Returns n, or 0
// when n is not positive. src and dst may be the same buffer.
int ToPerMinuteVolume(STKPTR stock, const TRENDPOINT* src, int n, TRENDPOINT* dst);

// Trend points from history-trend records (at most kDayRecords).
int ConvertHistoryTrend(const HTRENDPOINT* src, int n, TRENDPOINT* dst);

// Fills the minutes without a price of a past day from the minute before (the first from the day's
// header), keeps the cumulative volume and amount from dipping, and carries the average price.
void FillTrendGaps(STKPTR stock, TRENDPOINT* points, int n, const TRENDHEAD& header);

// A bond: class code 100 to 199 except 130, or 204; false for null.
bool IsBond(const STKINFO* info);

// The header's reference price for a security's class: the previous close for class codes below 100,
// from 200 up and 130; otherwise the previous settlement, or the previous close when that is 0.
int32_t HeaderRefPrice(int classCode, const TRENDHEAD& header);
