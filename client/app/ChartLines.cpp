// The K-line chart's drawn lines: the chart's line layer is the lines subsystem's TLineLayer, fed with
// each pane's mapping; a right click on a line opens the line menu.
#include "LinesInstall.h"

#include "chart/TechLines.h"
#include "chart/Techfm.h"
#include "chart/lines/LineLayer.h"
#include "chart/lines/Linemenu.h"
#include "formula/Qzindex.h"
#include "marketdata/MarketData.h"
#include "platform/MessageBox.h"

#include <QCursor>

#include <strings.h>

namespace {

// The names the tooltip gives the kinds; kinds without a name have no tooltip.
std::string LineKindName(int type) {
    // Indexed by the line's type, so the order matters and the empty entries at 0, 18 and 19 must
    // stay to keep later names in place; 24 is 横线.
    static const char* const kNames[28] = {
        "",         "两点直线",   "两点线段",     "平行线",   "正弦线",         "黄金分割线",
        "百分比线", "圆弧",       "股票箱",       "甘氏线",   "费波拉契周期线", "周期线",
        "速阻线",   "线性回归带", "线性回归通道", "文字",     "上箭头",         "下箭头",
        "",         "",           "右下箭头",     "左下箭头", "右上箭头",       "左上箭头",
        "横线",     "竖线",       "上45度",       "下45度"};
    // The range check guards the table: type 0, a negative one or 28 and above gives an empty
    // name.
    return type >= 1 && type <= 27 ? kNames[type] : "";
}

bool DayPeriod(uint8_t cycle) {
    return cycle >= 8 && cycle <= 12;
}

// Adapts one chart to the line layer: pane geometry is turned into line contexts on each call that
// needs it, and the layer asks back through the callbacks set in the constructor. Those hold the
// plain chart pointer, so the chart must outlive this object.
class ChartLines : public TechLineLayer {
public:
    explicit ChartLines(TTechForm* chart) : chart_(chart) {
        // Names only the first index of the pane's chain, or gives an empty string for a pane
        // without one.
        layer_.indexNameOf = [chart](int pane) {
            const CQzIndex* i = chart->Chain(pane);
            return i ? std::string(i->name) : std::string();
        };
        // Searches the whole chain, ignoring case, so an index laid over the pane's first one is
        // found too. The field's size bounds the comparison.
        layer_.paneShowsIndex = [chart](int pane, const char* name) {
            for (const CQzIndex* i = chart->Chain(pane); i; i = i->next)
                if (strncasecmp(i->name, name, sizeof(i->name)) == 0) return true;
            return false;
        };
        layer_.overlaysShown = [chart] { return chart->OverlayListCount() > 0; };
        layer_.report = [](const std::string& text, const char* title) {
            plat::MessageBox(
                0, text, title,
                plat::MB_OK | plat::MB_TOPMOST |
                    (std::string(title) == "提示" ? plat::MB_ICONINFORMATION : plat::MB_ICONWARNING));
        };
    }

    // Builds one context per pane, in the order given. They are made anew for each call, so lines
    // follow the current scroll, zoom and price range.
    static std::vector<CLineContext> Contexts(const std::vector<TechPaneGeometry>& panes) {
        std::vector<CLineContext> out;
        for (const TechPaneGeometry& g : panes) {
            CLineContext c;
            c.Pane = g.pane;
            c.Stock = g.stock;
            if (const STKINFO* info = g.stock.GetInfo()) {
                // A zero divisor becomes 1, so it can be divided by. A stock without info leaves
                // both fields at the context's defaults.
                c.PriceDivisor = info->divisor ? info->divisor : 1;
                c.Decimals = info->decimals;
            }
            c.Times = g.times;
            c.TimeCount = static_cast<int32_t>(g.timeCount);
            c.Bars = g.bars;
            c.BarCount = static_cast<int32_t>(g.barCount);
            c.FirstBar = static_cast<int32_t>(g.first);
            c.VisibleBars = static_cast<int32_t>(g.visible);
            c.Chart = g.plot;
            c.PriceMin = g.minimum;
            c.PriceMax = g.maximum;
            c.BarWidth = g.width;
            c.BarGap = g.gap;
            c.Inverted = g.reversed;
            c.Logarithmic = g.logarithmic;
            out.push_back(c);
        }
        return out;
    }

    void Load(STKPTR stock, uint8_t cycle, uint32_t) override {
        // Kept for the line menu, which is told later whether the chart shows a day period.
        cycle_ = cycle;
        LineFileKey key;
        const STKINFO* info = stock.GetInfo();
        // The index is checked against the market count before the table is read, and the slot may
        // still be empty. In either case the key keeps its default market.
        if (info && stock.market < GetMarketCount() && MarketTable.markets[stock.market])
            key.market = MarketTable.markets[stock.market]->ShortName();
        // strnlen stops at the field's end, so a code that fills it without a terminator is read
        // correctly.
        if (info) key.code.assign(info->code, strnlen(info->code, sizeof(info->code)));
        key.period = static_cast<int8_t>(cycle);
        // Load is given no panes, unlike Paint and the mouse calls, so it asks the chart for them.
        layer_.Load(key, Contexts(chart_->PaneGeometries()));
    }
    void Paint(plat::Canvas& dc, const std::vector<TechPaneGeometry>& panes) override {
        layer_.Paint(dc, Contexts(panes));
    }
    bool MouseDown(int button, int x, int y, const std::vector<TechPaneGeometry>& panes) override {
        // Button 1 goes to the layer to place or edit lines. Any other button opens the menu if a
        // line lies under the point, and otherwise returns false.
        if (button == 1) return layer_.MouseDown(x, y, Contexts(panes));
        const int index = layer_.LineAt(x, y);
        if (index < 0) return false;
        // The menu takes the cursor's screen position, while x and y serve to find the line.
        RunLineMenu(chart_, layer_, index, QCursor::pos(), DayPeriod(cycle_));
        return true;
    }
    bool MouseMove(int x, int y, const std::vector<TechPaneGeometry>& panes) override {
        return layer_.MouseMove(x, y, Contexts(panes));
    }
    bool MouseUp(int, int, int, const std::vector<TechPaneGeometry>&) override { return false; }
    bool HitTest(int x, int y, const std::vector<TechPaneGeometry>&) const override {
        return layer_.HitTest(x, y);
    }
    // The order of the tests is the priority: a tool being placed gives 1 even over a line, and
    // with the delete tool a hit gives 5 whichever part was struck. Otherwise a part other than
    // the body gives 6, the body of the line being edited 3, and any other body 2.
    int PointerAt(int x, int y) const override {
        const int tool = PlacingLineTool();
        const bool deleteTool = CurrentLineTool() == LINE_TOOL_DELETE;
        if (tool >= 0) return 1;
        int part = -1;
        // Asks the set directly because the struck part is needed as well as the line's index.
        const int hit = layer_.Set.HitTest({x, y}, &part);
        if (hit < 0) return 0;
        if (deleteTool) return 5;
        if (part != LINE_HIT_BODY) return 6;
        return hit == layer_.Set.Edited && layer_.Set.State != TLineSet::EDIT_IDLE ? 3 : 2;
    }
    std::string TipAt(int x, int y) const override {
        // No tip while a line is being edited.
        if (layer_.Set.State != TLineSet::EDIT_IDLE) return {};
        const int hit = layer_.LineAt(x, y);
        if (hit < 0) return {};
        return LineKindName(layer_.Set.Lines[hit]->Type);
    }
    void DeletePane(int pane) override { layer_.DeletePane(pane); }
    void DeleteAll() override { layer_.DeleteAll(); }
    bool DeleteAt(int x, int y) override { return layer_.DeleteAt(x, y); }
    bool Hover(int x, int y) override { return layer_.Hover(x, y); }
    int PressMode() const override { return layer_.PressMode; }

private:
    TTechForm* chart_;
    TLineLayer layer_;
    // Stays 0 until Load, which DayPeriod counts as not a day period.
    uint8_t cycle_ = 0;
};

} // namespace

void InstallChartLines() {
    // Each chart gets a line layer of its own, owned through the returned pointer.
    GetTechLineLayerFactory() = [](TTechForm* chart) { return std::make_unique<ChartLines>(chart); };
}
