// The arithmetic of the K-line chart that needs no window: the zoom tables and the page of bars they give,
// the pane ratios of a layout, the time axis shared with overlays, the ex-rights records and the forward
// and backward adjustment of bars, the texts that explain ex-rights dates, the arbitrage lines of a pair
// and the cached data files of a period.
#pragma once

#include "marketdata/DateTime.h"
#include "marketdata/MarketFileRecords.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

// ---- zoom
inline constexpr uint32_t kTechZoomLevels = 29;
inline constexpr uint32_t kTechDefaultZoom = 16;
inline constexpr double kTechVisibleShare = 0.93;
extern const double kTechBarWidth[kTechZoomLevels];
extern const double kTechBarGap[kTechZoomLevels];
inline double TechPitch(uint32_t level) {
    if (level >= kTechZoomLevels) level = kTechZoomLevels - 1;
    return kTechBarWidth[level] + kTechBarGap[level];
}
// Bars of a last page: trunc(0.93 x plot width / pitch).
int32_t TechPageBars(int32_t plotWidth, uint32_t level);
// The effective first visible bar: the stored one, or the start of the last page (stored -1).
int32_t TechFirstVisible(int32_t stored, int32_t plotWidth, uint32_t level, uint32_t timeCount);
// Bars that fit the plot width from first, bounded by the time count.
int32_t TechVisibleCount(int32_t first, int32_t plotWidth, uint32_t level, uint32_t timeCount);
// The bar slot under x of a plot (may be past the last bar).
inline int32_t TechSlotAt(int32_t x, int32_t plotLeft, uint32_t level) {
    return static_cast<int32_t>((x - plotLeft) / TechPitch(level));
}
// Centre of visible slot i.
inline int32_t TechSlotCentre(int32_t plotLeft, int32_t i, uint32_t level) {
    if (level >= kTechZoomLevels) level = kTechZoomLevels - 1;
    return plotLeft +
           static_cast<int32_t>(0.5 * kTechBarWidth[level] + kTechBarGap[level] + TechPitch(level) * i);
}

// ---- panes
inline constexpr int kTechMaxPanes = 6;
inline constexpr int kTechHeaderHeight = 18;
inline constexpr int kTechTimeBandHeight = 16;
inline constexpr int kTechCaptionHeight = 17;
// Ratios of n panes (1..6): the defaults of the layout, or the stored ratios of the first n-1 panes when
// stored[0] is not 0; the last pane takes the rest.
void TechPaneRatios(int n, const float* stored, double* ratios);

// The main pane's margins: the value range [lo, hi] widened so that the top of a plot plotHeight pixels
// high keeps max(2 %, 7 pixels) free and the bottom max(3 %, 14 pixels), the sides of the values swapped
// on a reversed axis; no margin when the two would fill the plot.
void TechPadRange(double* lo, double* hi, int plotHeight, bool reversed);

// The labels of the time band. places: the visible bars after the first, in order, with their bar times
// in the reference zone and the x of their centres. A label stands where the key changes (month and day
// of intraday bars, year and month of daily ones), when it keeps max(width of the last + 10, 70) pixels
// from the last label and ends before rightLimit; its text is the day or month alone within the same
// month or year as the last label, else "MMDD" or "YYYYMM".
struct TechTimeSlot {
    uint32_t time = 0; // PACKTIME
    int x = 0;
};
struct TechTimeLabel {
    int left = 0;
    std::string text;
};
template <class Measure>
std::vector<TechTimeLabel> TechTimeLabels(const std::vector<TechTimeSlot>& places, bool daily, int plotLeft,
                                          int rightLimit, Measure textWidth);

// ---- time axis
// Index of the first element >= value (count when all are smaller, 0 for an empty array).
uint32_t LowerBoundU32(const uint32_t* values, uint32_t count, uint32_t value);
// Inserts every time of bars that the ascending axis lacks, in order.
void MergeTimes(std::vector<uint32_t>* axis, const BAR* bars, uint32_t count);

// ---- ex-rights
#pragma pack(push, 1)
struct WeightRecord {
    PACKTIME date;
    uint32_t bonus;          // shares per 10, 1/10000
    uint32_t rights;         // shares per 10, 1/10000
    uint32_t rightsPrice;    // raw price units
    uint32_t dividend;       // per 10 shares, raw price units
    uint32_t converted;      // shares per 10, 1/10000
    uint32_t totalShares;    // 10 000 shares
    uint32_t tradableShares; // 10 000 shares
    uint32_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(WeightRecord) == 36);

int32_t ApplyExRights(const WeightRecord& w, int32_t price);
int32_t UndoExRights(const WeightRecord& w, int32_t price);
// Dates are compared without their time of day.
void AdjustBarsForward(BAR* bars, uint32_t count, const WeightRecord* w, uint32_t wn);
void AdjustBarsBackward(BAR* bars, uint32_t count, const WeightRecord* w, uint32_t wn);
bool HasWeightBetween(const WeightRecord* w, uint32_t wn, uint32_t from, uint32_t to);
// The texts of at most three records dated in [from, to] (GBK), cut at the last piece that fits length.
bool FormatWeightText(const WeightRecord* w, uint32_t wn, char* buffer, size_t length, uint32_t from,
                      uint32_t to, uint32_t divisor, int decimals);
// The records of a weight file; empty when the file is missing or unreadable.
std::vector<WeightRecord> ReadWeightFile(const std::string& path);

// ---- arbitrage
// The lines of the pair over the partner's bars: kind 0 ratio, 1 difference, 2 both (line 1 difference,
// line 2 ratio mapped onto the difference's range). A partner bar the chart lacks is a gap (NaN), never a
// ratio of 1 or a difference of 0; a zero partner price gives a ratio of 0. ranges: dmin, dmax, rmin, rmax
// (kind 2).
void ArbitrageLines(const uint32_t* chartTimes, const BAR* chartBars, uint32_t chartCount,
                    uint32_t chartDivisor, const BAR* partner, uint32_t partnerCount, uint32_t partnerDivisor,
                    uint32_t priceField, int kind, double* line1, double* line2, double ranges[4]);

// ---- the bar file of a period (BAR_FILE_MIN1, _MIN5, _MIN60 or _DAY; any minutes follow n)
int TechBarFileKind(uint8_t cycle, uint32_t n);
// Daily periods (day, week, month, quarter, any days).
inline bool IsDailyCycle(uint8_t cycle) {
    return cycle >= CYCLE_DAY && cycle <= CYCLE_ANY_DAYS;
}

// The time of a bar as the data window shows it: the date "20261215" for daily periods (exchangeTime, the
// bar's date as stored), month, day, hour and minute "12151455" for the minute periods (referTime, the bar's
// time in the reference zone).
std::string BarInfoTimeText(uint8_t cycle, uint32_t exchangeTime, uint32_t referTime);

// ---- interval statistics
struct ZoneStats {
    int32_t first = -1, last = -1; // bars of the interval, -1 none
    uint32_t foundStart = 0, foundEnd = 0;
    uint32_t count = 0;
    double open = 0, close = 0, high = 0, low = 0; // in price units (divided)
    double volume = 0, amount = 0, interestChange = 0;
    double average = 0; // volume-weighted close, 0 without volume
    bool hasAverage = false;
    double change = 0, amplitude = 0; // percent of the reference price
};
// The bars at the two ends of [start, end]: the start steps forward and the end backward (by a day for
// daily agent kinds, else by a minute) until a bar has that time or the ends meet. A time that is no valid
// date-time ends the search. With both bars found, the figures over them.
ZoneStats ComputeZoneStats(const BAR* bars, uint32_t count, uint32_t start, uint32_t end, uint8_t agentKind,
                           uint32_t divisor, int marketType);
// An end of the interval as the statistics show it (the reference zone) in the zone of the market's bars;
// a night-session hour past midnight, or a Friday night's hours that belong to Monday, as the calendar
// time the bars carry.
uint32_t ZoneEndToExchange(int market, uint32_t referTime);

template <class Measure>
std::vector<TechTimeLabel> TechTimeLabels(const std::vector<TechTimeSlot>& places, bool daily, int plotLeft,
                                          int rightLimit, Measure textWidth) {
    std::vector<TechTimeLabel> out;
    uint32_t lastKey = 0, lastMajor = 0;
    int lastX = -65535, lastWidth = 0;
    for (const TechTimeSlot& s : places) {
        const uint32_t year = s.time >> 20, month = (s.time >> 16) & 0xF, day = (s.time >> 11) & 0x1F;
        const uint32_t key = daily ? year * 100 + month : month * 100 + day;
        if (key == lastKey) continue;
        if (s.x - lastX > std::max(lastWidth + 10, 70)) {
            const uint32_t major = daily ? year : month;
            char text[16];
            if (major == lastMajor)
                std::snprintf(text, sizeof text, "%02u", daily ? month : day);
            else if (daily)
                std::snprintf(text, sizeof text, "%u%02u", year, month);
            else
                std::snprintf(text, sizeof text, "%02u%02u", month, day);
            const int w = textWidth(std::string(text));
            const int left = std::max(s.x - w / 2, plotLeft + 2);
            if (left + w < rightLimit) {
                out.push_back({left, text});
                lastMajor = major;
                lastX = s.x;
                lastWidth = w;
            }
        }
        lastKey = key;
    }
    return out;
}
