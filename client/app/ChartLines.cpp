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

namespace {

bool DayPeriod(uint8_t cycle) {
    return cycle >= 8 && cycle <= 12;
}

class ChartLines : public TechLineLayer {
public:
    explicit ChartLines(TTechForm* chart) : chart_(chart) {
        layer_.indexNameOf = [chart](int pane) {
            const CQzIndex* i = chart->Chain(pane);
            return i ? std::string(i->name) : std::string();
        };
        layer_.overlaysShown = [chart] { return chart->OverlayListCount() > 0; };
        layer_.report = [](const std::string& text, const char* title) {
            plat::MessageBox(0, text, title, plat::MB_OK | plat::MB_TOPMOST |
                                                 (std::string(title) == "提示" ? plat::MB_ICONINFORMATION : plat::MB_ICONWARNING));
        };
    }

    static std::vector<CLineContext> Contexts(const std::vector<TechPaneGeometry>& panes) {
        std::vector<CLineContext> out;
        for (const TechPaneGeometry& g : panes) {
            CLineContext c;
            c.Pane = g.pane;
            c.Stock = g.stock;
            if (const STKINFO* info = g.stock.GetInfo()) {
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
            out.push_back(c);
        }
        return out;
    }

    void Load(STKPTR stock, uint8_t cycle, uint32_t) override {
        cycle_ = cycle;
        LineFileKey key;
        const STKINFO* info = stock.GetInfo();
        if (info && stock.market < GetMarketCount() && MarketTable.markets[stock.market])
            key.market = MarketTable.markets[stock.market]->ShortName();
        if (info) key.code.assign(info->code, strnlen(info->code, sizeof(info->code)));
        key.period = static_cast<int8_t>(cycle);
        layer_.Load(key, Contexts(chart_->PaneGeometries()));
    }
    void Paint(plat::Canvas& dc, const std::vector<TechPaneGeometry>& panes) override {
        layer_.Paint(dc, Contexts(panes));
    }
    bool MouseDown(int button, int x, int y, const std::vector<TechPaneGeometry>& panes) override {
        if (button == 1) return layer_.MouseDown(x, y, Contexts(panes));
        const int index = layer_.LineAt(x, y);
        if (index < 0) return false;
        RunLineMenu(chart_, layer_, index, QCursor::pos(), DayPeriod(cycle_));
        return true;
    }
    bool MouseMove(int x, int y, const std::vector<TechPaneGeometry>& panes) override {
        return layer_.MouseMove(x, y, Contexts(panes));
    }
    bool MouseUp(int, int, int, const std::vector<TechPaneGeometry>&) override { return false; }
    bool HitTest(int x, int y, const std::vector<TechPaneGeometry>&) const override { return layer_.HitTest(x, y); }
    void DeletePane(int pane) override { layer_.DeletePane(pane); }
    void DeleteAll() override { layer_.DeleteAll(); }
    bool DeleteSelected() override { return layer_.DeleteSelected(); }

private:
    TTechForm* chart_;
    TLineLayer layer_;
    uint8_t cycle_ = 0;
};

} // namespace

void InstallChartLines() {
    GetTechLineLayerFactory() = [](TTechForm* chart) { return std::make_unique<ChartLines>(chart); };
}
