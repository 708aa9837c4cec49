// The geometry every painting and hit test of an indicator shares: the 17-pixel caption band, the value-
// to-row mapping, the bar slots of the visible chart bars and the matching of indicator bars to chart bars
// by exact time; and the step and decimals of a value scale.
#pragma once

#include "formula/IndexTypes.h"
#include "platform/Types.h"

#include <cmath>
#include <cstdint>

inline constexpr int kIndexCaptionHeight = 17;

// The index of the bar or time equal to time in an ascending array, or -1 (no neighbour is taken).
int32_t FindBarByTime(const KLineBar* bars, uint32_t count, uint32_t time);
int32_t FindTimeIndex(const uint32_t* times, uint32_t count, uint32_t time);

// A step of 0.2, 0.3, 0.5 or 1 times a power of ten for a span (> 0), and the decimals it needs.
void CalcAxisStep(double span, double* step, int32_t* decimals);
// The fraction digits of a value (1 .. 5), or minus its trailing whole zeros (0 .. -8).
int32_t GetValueDecimals(double value);

// P within 3 pixels of the segment A-B (a sloped segment is only tested within its x extent).
bool IsPointNearSegment(plat::Point p, plat::Point a, plat::Point b);

// One panel of the chart as a paint or hit test sees it.
struct IndexPanel {
    plat::Rect rect;
    uint32_t first = 0;   // first visible chart bar
    uint32_t visible = 0; // bar slots shown
    const uint32_t* times = nullptr;
    uint32_t timeCount = 0;
    const KLineBar* bars = nullptr; // the indicator's own series
    uint32_t barCount = 0;
    double width = 0, gap = 0;
    double minimum = 0, maximum = 0;
    bool reversed = false;
    bool logarithmic = false; // rows follow the logarithm of the value (only for a positive range)

    IndexPanel() = default;
    IndexPanel(const plat::Rect& r, uint32_t firstBar, uint32_t visibleCount, const uint32_t* chartTimes,
               uint32_t chartTimeCount, const KLineBar* indicatorBars, uint32_t indicatorBarCount,
               bool reverse)
        : rect(r), first(firstBar), visible(visibleCount), times(chartTimes), timeCount(chartTimeCount),
          bars(indicatorBars), barCount(indicatorBarCount), reversed(reverse) {}

    int32_t PlotHeight() const { return rect.bottom - rect.top - kIndexCaptionHeight; }
    // Pixels per value unit; 0 when the plot or the range is empty.
    double Scale() const {
        const double span = maximum - minimum;
        return PlotHeight() > 0 && span > 0 && std::isfinite(span) ? PlotHeight() / span : 0.0;
    }
    // A logarithmic axis needs a positive range; any other range is drawn linearly.
    bool LogAxis() const { return logarithmic && minimum > 0 && maximum > minimum && std::isfinite(maximum); }
    int32_t Row(double v) const { return RowAt(v, Scale()); }
    // k is the linear scale; a logarithmic axis maps log(v) over the plot height instead.
    int32_t RowAt(double v, double k) const {
        double d = 0;
        if (LogAxis())
            d = v > 0 ? std::trunc((std::log(v) - std::log(minimum)) * PlotHeight() /
                                   (std::log(maximum) - std::log(minimum)))
                      : -1e7;
        else
            d = std::trunc((v - minimum) * k);
        if (std::isnan(d)) d = -1e7;
        // Values far outside the range stay far outside without overflowing.
        d = std::fmax(std::fmin(d, 1e7), -1e7);
        const auto off = static_cast<int32_t>(d);
        return reversed ? rect.top + kIndexCaptionHeight + off : rect.bottom - off;
    }
    int32_t Left(uint32_t i) const {
        return rect.left + static_cast<int32_t>((width + gap) * (static_cast<double>(i) - first) + gap);
    }
    int32_t Right(uint32_t i) const { return Left(i) + static_cast<int32_t>(width); }
    int32_t Centre(uint32_t i) const {
        return rect.left +
               static_cast<int32_t>((width + gap) * (static_cast<double>(i) - first) + gap + width * 0.5);
    }
    uint32_t End() const { return first + visible < timeCount ? first + visible : timeCount; }
    // The indicator bar shown in slot i, or -1.
    int32_t Match(uint32_t i, uint32_t calculated) const {
        // The chart's own series lines up with its time axis: the same index holds the same time, and
        // times ascend, so that is the one match.
        const int32_t j = i < barCount && bars[i].time == times[i] ? static_cast<int32_t>(i)
                                                                   : FindBarByTime(bars, barCount, times[i]);
        return j >= 0 && static_cast<uint32_t>(j) < calculated ? j : -1;
    }
    // The indicator's calculated bars and the visible chart bars overlap in time.
    bool Overlaps(uint32_t calculated) const {
        if (!calculated || !barCount || !timeCount || !times || !bars || first >= timeCount) return false;
        const uint32_t last = (calculated < barCount ? calculated : barCount) - 1;
        if (bars[last].time < times[first]) return false;
        return times[End() - 1] >= bars[0].time;
    }
};
