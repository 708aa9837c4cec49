// Where the drawn lines of a K-line chart live: the chart hands each pane's pixel mapping to a line layer,
// which paints the lines over the rendered chart, answers hit tests and takes the mouse while a line is
// placed or moved. The drawn-line subsystem installs the factory; without one the chart has no lines.
#pragma once

#include "marketdata/MarketData.h"
#include "marketdata/MarketFileRecords.h"
#include "platform/Canvas.h"
#include "platform/Types.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TTechForm;

// The pixel mapping of one pane, as every drawn line of that pane sees it.
struct TechPaneGeometry {
    int pane = 0;
    plat::Rect plot; // the pane without its caption band and price axis, bottom up by 3
    double minimum = 0, maximum = 0;
    bool reversed = false;     // the value axis is upside down
    bool logarithmic = false;  // rows follow the logarithm of the price (a positive range)
    double width = 0, gap = 0; // bar width and gap of the zoom level
    uint32_t first = 0;        // first visible bar (time-axis index)
    uint32_t visible = 0;      // visible bars
    const uint32_t* times = nullptr;
    uint32_t timeCount = 0;
    const BAR* bars = nullptr;
    uint32_t barCount = 0;
    STKPTR stock;
    uint8_t cycle = 0;
    uint32_t cycleCount = 0; // n of any minutes or any days

    // Bar pitch; x of the centre of time-axis bar i; time-axis bar under x (may be outside the axis).
    double Pitch() const { return width + gap; }
    int32_t X(int64_t i) const {
        return plot.left + static_cast<int32_t>(0.5 * width + gap + Pitch() * static_cast<double>(i - first));
    }
    int64_t BarAt(int32_t x) const {
        return static_cast<int64_t>(first) + static_cast<int64_t>((x - plot.left) / Pitch());
    }
    // y of a value, and the value at y (a flat range maps to the middle).
    bool LogAxis() const { return logarithmic && minimum > 0 && maximum > minimum; }
    int32_t Y(double v) const {
        const double span = maximum - minimum;
        if (span <= 0) return (plot.top + plot.bottom) / 2;
        const double h = plot.bottom - plot.top;
        double d = (v - minimum) * h / span;
        if (LogAxis())
            d = v > 0 ? (std::log(v) - std::log(minimum)) * h / (std::log(maximum) - std::log(minimum))
                      : -1e7;
        d = std::clamp(d, -1e7, 1e7);
        return reversed ? plot.top + static_cast<int32_t>(d) : plot.bottom - static_cast<int32_t>(d);
    }
    double Value(int32_t y) const {
        const double h = plot.bottom - plot.top;
        if (h <= 0) return minimum;
        const double f = reversed ? (y - plot.top) / h : (plot.bottom - y) / h;
        if (LogAxis()) return std::exp(std::log(minimum) + f * (std::log(maximum) - std::log(minimum)));
        return minimum + f * (maximum - minimum);
    }
};

class TechLineLayer {
public:
    virtual ~TechLineLayer() = default;
    // The chart's security or period changed: read the lines kept for them.
    virtual void Load(STKPTR stock, uint8_t cycle, uint32_t cycleCount) = 0;
    // Paints the lines over the rendered chart with the panes' current mapping.
    virtual void Paint(plat::Canvas& dc, const std::vector<TechPaneGeometry>& panes) = 0;
    // Mouse: true when the layer took the event (placing, grabbing or moving a line); the chart then
    // leaves it alone and presents.
    virtual bool MouseDown(int button, int x, int y, const std::vector<TechPaneGeometry>& panes) = 0;
    virtual bool MouseMove(int x, int y, const std::vector<TechPaneGeometry>& panes) = 0;
    virtual bool MouseUp(int button, int x, int y, const std::vector<TechPaneGeometry>& panes) = 0;
    // Whether a line lies under the point (the chart's hit order asks before panes and indicators).
    virtual bool HitTest(int x, int y, const std::vector<TechPaneGeometry>& panes) const = 0;
    // What lies under an idle pointer, as the chart's pointer shape: 0 nothing, 1 a drawing tool is
    // armed, 2 the body of a line, 3 the body of the line being moved, 5 a line under the delete tool,
    // 6 an anchor.
    virtual int PointerAt(int x, int y) const {
        (void)x;
        (void)y;
        return 0;
    }
    // The kind name (UTF-8) of the first line under the point that has a tooltip, empty for none.
    virtual std::string TipAt(int x, int y) const {
        (void)x;
        (void)y;
        return {};
    }
    // An idle pointer at the point: the first line under it shows its handles, the others none (nothing
    // while a drawing tool is armed). True when that changed what is drawn.
    virtual bool Hover(int x, int y) {
        (void)x;
        (void)y;
        return false;
    }
    // The pointer shape the last left press that the layer took leaves: 1 a line being placed, 3 a line
    // grabbed by its body, 6 by an anchor, 2 a line dropped, 0 placed or deleted; -1 unchanged.
    virtual int PressMode() const { return -1; }
    // Lines of a removed pane are deleted; the panes after it move up by one.
    virtual void DeletePane(int pane) = 0;
    virtual void DeleteAll() = 0;
    // Delete the first line under the point (a line being moved is let go first); true when there was one.
    virtual bool DeleteAt(int x, int y) = 0;
};

using TechLineLayerFactory = std::function<std::unique_ptr<TechLineLayer>(TTechForm* chart)>;
TechLineLayerFactory& GetTechLineLayerFactory();
