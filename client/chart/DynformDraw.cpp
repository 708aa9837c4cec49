// Painting of the intraday chart: the minute trend, the tick chart, the tick report and price-volume pages
// and the refresh that chooses among them; the one-line quote header, the load progress and the floating
// information window; the header links and overlay spreads; and the crosshair with its axis labels.
#include "chart/ChartText.h"
#include "chart/Dynform.h"

#include "foundation/UtilData.h"
#include "marketdata/BookLines.h"
#include "marketdata/DataAgent.h"
#include "marketdata/ReferMgr.h"
#include "marketdata/StockLookup.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/QuoteColumns.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// Font numbers count from 1 while the settings array counts from 0, so DisplayFont(16) takes
// fonts[15], the slot the header links also start from. Each call creates a new font, and n must
// be at least 1.
plat::Font DisplayFont(int n) {
    return plat::CreateFont(DisplayFontSpec(DisplaySettings.fonts[n - 1]));
}

// Builds a printf format at run time. The pattern doubles the percent signs that must survive the
// first pass, so "%%6.%df" with 2 decimals becomes "%6.2f", ready to be handed to Fmt. The result
// is cut at 31 characters.
std::string FormatOf(const char* pattern, int decimals) {
    char f[32];
    std::snprintf(f, sizeof(f), pattern, decimals);
    return f;
}

// A weighted brightness in thousandths, compared without division. A grey of 127 gives 127000 and
// counts as dark, a grey of 128 gives 128000 and counts as light. The header links and the cursor
// labels pick their colours by it.
bool Dark(plat::Color c) {
    return 299L * plat::RedOf(c) + 587L * plat::GreenOf(c) + 114L * plat::BlueOf(c) < 127001;
}

// The name and, in brackets, the contract's code (its trading code where the market keeps one, as the
// exchange names the contract); options show their code alone.
std::string NameText(STKPTR s) {
    // The code and name fields are read with strnlen because a field that fills its array has no
    // terminating zero. The text returned is GBK, as the canvas calls here take it; the page
    // captions convert it to UTF-8 first. It is empty when the security or its market is not
    // found.
    const STKINFO* info = s.GetInfo();
    const TMarketData* m = MarketOf(s);
    if (!info || !m) return "";
    const std::string code(info->code, strnlen(info->code, sizeof(info->code)));
    if (m->IsClass110To112(info->classIndex) || m->IsClass211(info->classIndex)) return code;
    std::string shown = code;
    // The trading code replaces the plain code only when the market keeps such codes and this
    // contract's entry is not blank; otherwise the plain code stays between the brackets.
    if (m->tradeCodes)
        if (const STKTRADECODE* tc = s.GetTradeCode(); tc && tc->code[0])
            shown.assign(tc->code, strnlen(tc->code, sizeof(tc->code)));
    return std::string(info->name, strnlen(info->name, sizeof(info->name))) + "(" + shown + ")";
}

// The width of the volume field of a bar cell: ten digits, or in a narrow cell what the share's text
// leaves (never less than the volume's own digits), so that the volume stays in sight.
int VolumeField(plat::Canvas& dc, const plat::Rect& cell, size_t digits, int d) {
    // With digits 8 pixels wide, a five-digit volume and 60 pixels kept for the share, a cell of
    // 260 gives min(80, max(42, 200)) = 80, the full ten digits. A cell of 100 gives min(80,
    // max(42, 40)) = 42, just the volume's own digits and 2 pixels.
    const int shareRoom = dc.GetTextExtent("100.00%").cx + 7;
    return std::min(10 * d, std::max(static_cast<int>(digits) * d + 2, cell.Width() - shareRoom));
}

// A dotted one-pixel pen is a solid pen of the dotted style.
void DottedPen(plat::Canvas& dc, plat::Color c) {
    dc.SetPen(c, 1, plat::PS_DOT);
}

// The text right of a volume row: its percentage, dx to the right of the row; or, in a market that keeps the
// open interest, the open interest of a row low enough to show it (written in its own colour).
void VolumeRowRightText(plat::Canvas& dc, const ChartRow& row, bool oiRow, bool oiMarket, int dx) {
    // The percentage is written in whatever text colour the caller has set, and its fraction is
    // cut off by the cast. The open interest changes the colour to C(51) and must put C(33) back,
    // since the callers set C(33) once before their loop and write the next row's volume with it.
    // Its distance from the row is fixed at 2, so dx counts for the percentage alone.
    if (!oiMarket) {
        char t[32];
        std::snprintf(t, sizeof(t), "%+-d%%", static_cast<int>(row.percent));
        dc.TextOut(row.x2 + dx, row.y1 - 5, t);
    } else if (oiRow) {
        dc.SetTextColor(C(51));
        dc.TextOut(row.x2 + 2, row.y1 - 5, std::to_string(row.openInterest));
        dc.SetTextColor(C(33));
    }
}

} // namespace

// ---- the refresh

namespace {

// The records of a tick series (none when the agent is unset or holds nothing).
std::pair<const TICK*, int> AgentTicks(int32_t agent) {
    // The pointer returned is the one the agent handed out; nothing is copied or freed here, so it
    // should be used at once and not stored by the caller. A failed read and an agent of -1 both
    // give a null pointer and a count of 0.
    const void* rec = nullptr;
    int n = 0;
    if (agent == -1 || !CDataAgent::GetRecords(agent, &rec, &n)) return {nullptr, 0};
    return {static_cast<const TICK*>(rec), n};
}

} // namespace

// Chooses the page by viewFlags, in this order: tick report, price-volume, tick chart and, with no
// flag set, the minute trend. Only the minute trend can answer false, when its layout fails; a
// refresh that is skipped also answers true.
bool TRendForm::RefreshChart(bool reload) {
    const bool index = [this] {
        const STKINFO* info = attr.stock.GetInfo();
        const TMarketData* m = MarketOf(attr.stock);
        return info && m && m->IsIndexClass(info->classIndex);
    }();
    // The report has no data step here: the panel reads the agent's ticks itself each time it
    // paints, so asking it to repaint is enough. Setting the caption to 100 replaces a progress
    // text left from loading.
    if ((attr.viewFlags & VIEW_FLAG_TICK_REPORT) && !index) {
        Panel2->show();
        Panel2->raise();
        Panel3->hide();
        OwnerDrawPanel1->update();
        SetTickReportCaption(100);
        return true;
    }
    if ((attr.viewFlags & VIEW_FLAG_PRICE_VOLUME) && !index) {
        RefreshPriceVolumePage();
        return true;
    }
    // Reached with a flag set or without a bitmap. An index has no tick chart, so nothing is drawn
    // for it here, and without flags the missing bitmap leaves the minute trend nothing to paint
    // on. In those cases the refresh ends with true and the pane stays as it is.
    if (attr.viewFlags != 0 || chartBitmap.IsNull()) {
        if (index || attr.viewFlags == 0 || dividerDragged) return true;
        RefreshTickChart(reload);
        return true;
    }
    // A redraw would wipe the drag lines that DrawDragLines keeps in the bitmap by exclusive-or.
    // The next call, meant to take the old line off, would then draw it instead, so the chart
    // stands still while the divider is dragged.
    if (dividerDragged) return true;
    return RefreshMinuteTrend();
}

// The price-volume page (not of an index): the day's ticks summed by price and the natures' grid.
void TRendForm::RefreshPriceVolumePage() {
    Panel3->show();
    Panel3->raise();
    Panel2->hide();
    SetPriceVolumeCaption(100);
    const TMarketData* m = MarketOf(attr.stock);
    // For a market of global indices the bars are emptied rather than built from ticks. The page
    // then has its title row and no prices, and bars of a security shown before cannot linger.
    if (m && m->info.marketType == MARKET_TYPE_GLOBAL_INDEX) {
        priceDistribution.bars.clear();
    } else {
        const auto [ticks, n] = AgentTicks(tickAgent);
        priceDistribution.SetTicks(ticks, n, attr);
        priceDistribution.Build(attr);
    }
    // This has to follow the building of the distribution, because the column widths are measured
    // from the first bar's price and from the number of decimals.
    FitPriceVolumeColumns();
    // One row more than there are bars, for the titles in row 0. That row is held fixed only when
    // at least one bar stands under it; with no bars the grid has a single row and no fixed one.
    DrawGrid2->SetRowCount(static_cast<int>(priceDistribution.bars.size()) + 1);
    DrawGrid2->SetFixedRows(DrawGrid2->RowCount() > 1 ? 1 : 0);
    // Only market types 1 and 5 have natures. The nine rows are a blank row 0 and the eight names
    // that DrawNatureCell keeps in its table; other markets hide the grid and leave it one row.
    const bool natures = m && (m->info.marketType == 1 || m->info.marketType == 5);
    DrawGrid3->SetRowCount(natures ? 9 : 1);
    DrawGrid3->setVisible(natures);
    DrawGrid3->SetFixedRows(0);
    LayoutPages();
    DrawGrid2->SetRowQuietly(DrawGrid2->RowCount() - 1);
    DrawGrid3->SetRowQuietly(0);
    DrawGrid2->update();
    DrawGrid3->update();
}

// In a narrow pane the outer columns of the price-volume grids give up room for the bars, but never the
// room of their own texts (a price, a rate, the titles and the natures' names), and the bars' column never
// goes below nothing: no text runs over its neighbour's.
void TRendForm::FitPriceVolumeColumns() {
    // Both grids get the same three widths, so the bars of the natures stand under the bars of the
    // prices. The texts are measured in font 16, the one the cell painters write with, plus 10
    // pixels of air. Changing the font in one place needs the same change in the other.
    const plat::Font f16 = DisplayFont(16);
    auto textWidth = [&](const std::string& t) { return plat::TextExtent(f16, t).cx + 10; };
    char widest[32];
    // Only the first bar's price is measured, as the sample for the price column; without bars a
    // zero at the same decimals stands in. A divisor of 0 counts as 1.
    std::snprintf(
        widest, sizeof(widest), FormatOf("%%6.%df", static_cast<int>(priceDistribution.decimals)).c_str(),
        priceDistribution.bars.empty()
            ? 0.0
            : priceDistribution.bars.front().price /
                  static_cast<double>(priceDistribution.priceDivisor ? priceDistribution.priceDivisor : 1));
    const int need0 = std::max({textWidth(widest), textWidth(G("成交价")), textWidth(G("空换"))});
    const int need2 = std::max(textWidth("100.00%"), textWidth(G("竞买率")));
    for (TChartGrid* g : {DrawGrid2, DrawGrid3}) {
        g->SetColCount(3);
        g->setFixedWidth(chartRect.Width());
        int c0 = 50, c2 = 50;
        int c1 = chartRect.Width() - c0 - c2 - 20;
        // At a width of 400 the middle column gets 400 - 50 - 50 - 20 = 280 and the outer ones
        // keep 50. At 200 it would get 80, so the outer columns fall back to their texts: with
        // needs of 60 and 65 the middle becomes 200 - 60 - 65 - 20 = 55. If the texts alone fill
        // the pane it is 0.
        if (c1 <= 80) {
            c0 = std::max(c0 - 30, need0);
            c2 = std::max(c2 - 30, need2);
            c1 = std::max(0, chartRect.Width() - c0 - c2 - 20);
        }
        g->SetColWidths(0, c0);
        g->SetColWidths(1, c1);
        g->SetColWidths(2, c2);
    }
}

// The tick chart: its ticks read again when asked (and always in a market of native units), laid out with
// margins that fit the price and percentage texts, drawn and shown.
void TRendForm::RefreshTickChart(bool reload) {
    // The order matters: ticks first, then rectangle and margins, then the layout that turns them
    // into points, and only then the drawing. Without a reload the ticks set earlier are laid out
    // again, which is enough after a change of size or zoom.
    Panel2->hide();
    Panel3->hide();
    const plat::Font f6 = DisplayFont(6);
    // The margins are sized from sample texts, p for the prices and q for the percentages. When
    // both together leave less than about 10 pixels of the chart, the percentage margin shrinks to
    // 2 so that the plot keeps some width.
    int p = plat::TextExtent(f6, "88888.88").cx;
    int q = plat::TextExtent(f6, "-100.00%").cx;
    if (p + q >= chartRect.Width() - 10) q = 2;
    if (reload || (MarketOf(attr.stock) && MarketOf(attr.stock)->info.marketType == 4 && nativeUnit[0])) {
        const auto [ticks, n] = AgentTicks(tickAgent);
        tickChart.SetTicks(ticks, n, attr);
    }
    // The price margin grows to hold the information window when that is at least as wide as the
    // price texts: a window of 70 against a text of 52 makes the margin 71.
    if (WatchPage->width() >= p) p = WatchPage->width() + 1;
    tickChart.SetRectAndMargins(chartRect, p, q, 18, 16);
    tickChart.Layout(attr);
    DrawTickChart();
    update(chartRect.left, chartRect.top, chartRect.Width(), chartRect.Height());
    // Must come after the drawing, which has wiped the crosshair from the bitmap and forgotten its
    // place; this puts the readouts back where the cursor stands.
    RefreshCursorReadout();
}

// The minute trend: today's records and overlays read again, the past days given the same overlays, the
// set laid out, drawn and shown; false when the layout fails.
bool TRendForm::RefreshMinuteTrend() {
    // The overlays are cleared before anything is read, so an overlay the user has removed cannot
    // survive in the set. If today's records are not there yet the whole overlay step is skipped,
    // but the set is still laid out and drawn with what it holds.
    trendSet.ClearOverlays();
    if (LoadTodayTrend()) {
        LoadTodayOverlays();
        if (trendSet.DayCount() >= 2) {
            const _TickData* newest = trendSet.Last();
            // Walks from the day before the newest back to the oldest. The newest day has just
            // been given its overlays by LoadTodayOverlays and serves as the pattern, so that slot
            // k means the same security on each day.
            for (int d = trendSet.DayCount() - 2; d >= 0; --d) {
                _TickData* day = trendSet.Day(d);
                day->hasOverlays = newest->hasOverlays;
                day->overlayCount = newest->overlayCount;
                std::copy(std::begin(newest->overlayStocks), std::end(newest->overlayStocks),
                          std::begin(day->overlayStocks));
                day->stock = attr.stock;
                int k = 0;
                // Each slot's count is reset before loading, to -1 where the day already has a
                // buffer for it and to 0 where it has none. A day without records of its own keeps
                // these values, since the loading below is skipped for it. The list is followed
                // for at most kMaxOverlays entries, the number of slots a day has.
                for (COverlappedStock* o = overlayList; o && k < kMaxOverlays; o = o->next, ++k)
                    day->SetOverlayRecordCount(k, day->HasOverlayBuffer(k) ? -1 : 0);
                if (day->GetRecordCount() > 0) {
                    k = 0;
                    for (COverlappedStock* o = overlayList; o && k < kMaxOverlays; o = o->next, ++k)
                        LoadOverlayHistoryDay(day, 0, o->stock, k);
                }
            }
        }
    }
    Panel2->hide();
    Panel3->hide();
    // A failed layout returns before the bitmap is touched, so the picture of the last good
    // drawing stays on the screen.
    if (!LayoutSeries()) return false;
    DrawTrend();
    update(chartRect.left, chartRect.top, chartRect.Width(), chartRect.Height());
    RefreshCursorReadout();
    return true;
}

// Painting computes nothing; it copies what the drawing methods left in the bitmap. Source and
// target use the same coordinates, so the bitmap is laid out like the window and not like
// chartRect alone. The crosshair lines arrive with the bitmap, while its two labels are laid over
// it last.
void TRendForm::FormPaint(plat::Canvas& c) {
    c.FillRect({0, 0, width(), height()}, DisplayColor(1));
    if (!chartBitmap.IsNull() && chartRect.Width() > 0)
        c.BitBlt(chartRect.left, chartRect.top, chartRect.Width(), chartRect.Height(), *chartBitmap.image,
                 chartRect.left, chartRect.top);
    if (!labelValue_.isEmpty() && crossLabelBitmaps[0])
        c.BitBlt(labelValue_.x(), labelValue_.y(), labelValue_.width(), labelValue_.height(),
                 *crossLabelBitmaps[0], 0, 0);
    if (!labelTime_.isEmpty() && crossLabelBitmaps[1])
        c.BitBlt(labelTime_.x(), labelTime_.y(), labelTime_.width(), labelTime_.height(),
                 *crossLabelBitmaps[1], 0, 0);
}

// The crosshair lines are part of the image if they are in the bitmap at the time; the axis labels
// are not, because FormPaint adds them to the window only. Without a bitmap the image returned is
// empty.
QImage TRendForm::ChartImage() const {
    if (chartBitmap.IsNull()) return {};
    return chartBitmap.image->copy(chartRect.left, chartRect.top, chartRect.Width(), chartRect.Height());
}

// ---- the minute trend

void TRendForm::DrawTrend() {
    // Repaints the whole chart into the bitmap from the laid-out set. It asks for no repaint of
    // the window; RefreshMinuteTrend does that after it, and the set must have been laid out
    // before.
    if (chartBitmap.IsNull()) return;
    plat::Canvas dc(chartBitmap.image.get());
    // DrawOverlayButton and DrawOptionButton hide themselves when they would start left of
    // chartRect.left + headerFreeWidth + 143. The value from the last header line is dropped here
    // so that the links are first placed as if the row were empty; DrawHeaderLine then sets it
    // again.
    headerFreeWidth = 0;
    dc.FillRect(chartRect, C(1));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    dc.SelectFont(DisplayFont(16));
    dc.SetTextColor(C(21));
    for (int i = 0; i < trendSet.DayCount(); ++i)
        PaintTrendDay(dc, i);
    DrawLoadProgress(&dc);
    // The fill above has removed the crosshair lines from the bitmap. If the old position were
    // still marked as drawn, the next exclusive-or meant to erase those lines would paint them
    // back in.
    crossDrawnPos = {0, 0};
    crossLinesDrawn_ = false;
    labelValue_ = labelTime_ = QRect();
}

// Joins the points from one to the next. It draws nothing for fewer than two points, which is why
// the callers set a single pixel for a lone point.
void TRendForm::DrawLineRule(plat::Canvas& dc, const TrendPoint* pts, int count, const _TickData& day) {
    const TMarketData* m = MarketOf(attr.stock);
    PACKTIME base = 0;
    // The day's calendar date with its time cleared: the low 11 bits hold 6 bits of minute and 5
    // bits of hour. The trading day is first turned into the date its night session falls on.
    // Without a market the base is 0.
    if (m)
        base =
            m->TradeDayToNight(day.tradeDate).ExtendedToNormal(m->GetFridayExValue()).ToPackTime() & ~0x7FFu;
    // Puts a point's hour and minute into the cleared bits, so 9:31 adds 9 * 64 + 31 = 607 to the
    // date.
    auto timeOf = [&](const TrendPoint& p) {
        PACKTIME t =
            base | static_cast<uint32_t>(p.minute & 0x3F) | (static_cast<uint32_t>(p.hour & 0x1F) << 6);
        return t;
    };
    // The packed time one minute later, with the carry done by hand because minute and hour are
    // separate bit fields: 10:59 becomes 11:00, and 23:59 becomes 0:00 of the next day. A value
    // without a valid date comes back unchanged.
    auto plusMinute = [](PACKTIME t) {
        if (!IsValidPackedDate(t)) return t;
        int minute = PackedMinute(t) + 1, hour = PackedHour(t);
        if (minute > 59) {
            minute = 0;
            if (++hour > 23) {
                hour = 0;
                NextPackedDay(t);
            }
        }
        return (t & ~0x7FFu) | static_cast<uint32_t>(minute) | (static_cast<uint32_t>(hour) << 6);
    };
    for (int k = 1; k < count; ++k) {
        dc.MoveTo(pts[k - 1].x, pts[k - 1].y);
        // A last segment that is level is carried one pixel past its end point, so that the newest
        // minute shows even when the price has not moved.
        if (k == count - 1 && pts[k - 1].y == pts[k].y) {
            dc.LineTo(pts[k].x + 1, pts[k].y);
            continue;
        }
        // While overlays are shown, a line with missing minutes goes on level and then jumps,
        // instead of sloping across the gap. From 10:15 to 10:30 the next minute expected is
        // 10:16, so the line runs level to the x of 10:30 and drops or rises there. Without
        // overlays the two points are joined directly.
        if (OverlaysShown() && plusMinute(timeOf(pts[k - 1])) != timeOf(pts[k]))
            dc.LineTo(pts[k].x, pts[k - 1].y);
        dc.LineTo(pts[k].x, pts[k].y);
    }
}

// What the steps that paint one day of the minute trend share: the day and its place in the set, the
// security and its market, and the figures worked out once for all of them.
struct TRendForm::DayPaint {
    // A reference into trendSet, not a copy, so a DayPaint must not be kept beyond the painting of
    // its day or across a change of the set's days.
    _TickData& d;
    int i = 0, n = 0;
    bool first = false, last = false;
    const STKINFO* info = nullptr;
    const STKQUOTE* q = nullptr;
    const TMarketData* m = nullptr;
    int f = 1; // the price unit factor
    bool volumePane = false;
    int lm = 0, rm = 0; // the set's left and right margins
    // GetVolumeBand fills these in. PaintDayFrame reads a bandTop of -1 as no volume band and then
    // keeps its vertical lines to the price pane.
    int bandTop = -1, bandBottom = -1;
    int count = 0; // the day's points, at most kDayPoints
    const TrendPoint* pts = nullptr;
    int plotLeft = 0, plotRight = 0;
    bool oiMarket = false; // a market whose volume pane also shows the open interest
    plat::Font tahoma;
};

// Works out the shared figures once and runs the steps from back to front. The background shade
// has to be first since it fills whole areas; grid, lines, bars and open interest go over it.
// Nothing is painted when the security, its quote or its market is missing.
void TRendForm::PaintTrendDay(plat::Canvas& dc, int i) {
    const STKINFO* info = attr.stock.GetInfo();
    const STKQUOTE* q = attr.stock.GetQuote();
    const TMarketData* m = MarketOf(attr.stock);
    if (!info || !q || !m) return;
    DayPaint p{*trendSet.Day(i)};
    p.i = i;
    p.n = trendSet.DayCount();
    p.first = i == 0;
    p.last = i == p.n - 1;
    p.info = info;
    p.q = q;
    p.m = m;
    // The rows and points hold stored prices divided by this factor. At least 1 is kept because
    // the steps divide by it.
    p.f = std::max(1, PriceUnitFactor(attr));
    // A price share above 0.9 leaves no room for a volume pane, so its rows, bars, captions and
    // open interest line are all left out.
    p.volumePane = trendSet.GetPriceRatio() <= 0.9f;
    p.lm = trendSet.leftMargin;
    p.rm = trendSet.rightMargin;
    p.d.GetVolumeBand(&p.bandTop, &p.bandBottom);
    // The loops in the steps run to this count, so it is held within the size of the day's point
    // arrays, and a negative count becomes 0.
    p.count = std::clamp(p.d.GetRecordCount(), 0, kDayPoints);
    p.pts = p.d.GetPoints();
    p.plotLeft = trendSet.rect.left + p.lm + 1;
    p.plotRight = trendSet.rect.right - p.rm;
    p.oiMarket = (m->info.marketType == 1 || m->info.marketType == 5) && !m->IsIndexClass(info->classIndex);
    p.tahoma = plat::CreateFont({"Tahoma", -12, 400});

    PaintDayShade(dc, p);
    PaintDayPriceRows(dc, p);
    PaintDayFrame(dc, p);
    PaintDaySeries(dc, p);
    PaintDayBookLines(dc, p);
    // PaintDayBookLines may leave Tahoma selected, so the display font is chosen again before the
    // next steps.
    dc.SelectFont(DisplayFont(16));
    if (p.volumePane) {
        PaintDayVolumeRows(dc, p);
        PaintDayVolumeBars(dc, p);
    }
    PaintDayTimeLabels(dc, p);
    // Drawn after the volume bars so that the line lies over them. It has one point for each
    // minute of the day's own series and therefore shares its count.
    if (p.volumePane && p.d.GetOpenInterestPoints() && p.count > 0) {
        const TrendPoint* o = p.d.GetOpenInterestPoints();
        if (p.count == 1) {
            dc.SetPixel(o[0].x, o[0].y, C(51));
        } else {
            dc.SetPen(C(51));
            DrawLineRule(dc, o, p.count, p.d);
        }
    }
    // The title row belongs to the whole chart, so it is painted once, with the first day, and
    // takes its caption places from that day.
    if (p.first) PaintTrendHeader(dc, p);
}

// A past day's plot areas take the history background.
void TRendForm::PaintDayShade(plat::Canvas& dc, const DayPaint& p) {
    const _TickData& d = p.d;
    // A day beyond the rectangles the layout produced has no area to shade yet and is left alone.
    if (!d.isHistory || p.i >= static_cast<int>(trendSet.dayRects.size())) return;
    plat::Rect r = trendSet.dayRects[p.i];
    // The left margin lies inside the first day's rectangle and the right margin inside the last
    // day's, so only those are cut. Neighbouring days in the middle are shaded without a gap
    // between them.
    if (p.first) r.left += p.lm;
    if (p.last) r.right -= p.rm;
    const int tm = trendSet.topMargin, bm = trendSet.bottomMargin;
    dc.FillRect({r.left, r.top + 2 * tm, r.right, d.priceRect.bottom}, C(61));
    dc.FillRect({r.left, d.volumeRect.top + tm, r.right, d.volumeRect.bottom - bm}, C(61));
}

// The price rows with their prices left of the first day and their percentages right of the last.
void TRendForm::PaintDayPriceRows(plat::Canvas& dc, const DayPaint& p) {
    const _TickData& d = p.d;
    // With a converted display both the factor and the number of decimals change together; the
    // rows' positions stay those of the stored price.
    const double labelFactor = convertedDisplay ? priceFactor : 1.0;
    dc.SelectFont(DisplayFont(6));
    const int decimals = convertedDisplay ? unitDecimals : static_cast<int>(d.decimals);
    const std::string lf = FormatOf("%%6.%df", decimals);
    for (int k = 0; k < d.GetPriceRowCount(); ++k) {
        const ChartRow& r = d.GetPriceRows()[k];
        dc.SetPen(C(12));
        dc.MoveTo(r.x1, r.y1);
        dc.LineTo(r.x2 + 1, r.y2);
        // The row value is multiplied by the unit factor to get back to stored units and only then
        // divided: a row of 3512 with a factor of 10 and a divisor of 100 reads 351.20.
        const std::string text =
            Fmt(lf.c_str(), r.value * labelFactor * p.f / (d.priceDivisor ? d.priceDivisor : 1));
        if (r.kind == 1) dc.SetTextColor(C(21));
        // A row of kind 2 gets a second line one pixel higher, which makes it two pixels thick. A
        // row whose kind is none of 1, 2 and 3 keeps the text colour of the row before it.
        if (r.kind == 2) {
            dc.MoveTo(r.x1, r.y1 - 1);
            dc.LineTo(r.x2 + 1, r.y1 - 1);
            dc.SetTextColor(C(20));
        }
        if (r.kind == 3) dc.SetTextColor(C(19));
        // The line itself is drawn by now. The last row, the pane's lower edge, gets no text, nor
        // does a row the layout marked as not visible.
        if (k == d.GetPriceRowCount() - 1 || !r.visible) continue;
        if (p.first) dc.TextOut(r.x1 - dc.GetTextExtent(text).cx - 2, r.y1 - 5, text);
        if (p.last) dc.TextOut(r.x2 + 3, r.y1 - 5, Fmt("%+-.2f%%", r.percent));
    }
    dc.SelectFont(DisplayFont(16));
}

// The price pane's top and bottom lines and the time lines down both panes, with the day's edges solid.
void TRendForm::PaintDayFrame(plat::Canvas& dc, const DayPaint& p) {
    const _TickData& d = p.d;
    dc.SetPen(C(14));
    dc.MoveTo(d.priceTopLine[0], d.priceTopLine[1]);
    dc.LineTo(d.priceTopLine[2], d.priceTopLine[3]);
    // The line under the price pane is one pixel thick when the chart has a single pane and two
    // when another pane follows under it.
    dc.SetPen(C(14), attr.chartPaneCount == 1 ? 1 : 2);
    dc.MoveTo(d.priceBottomLine[0], d.priceBottomLine[1]);
    dc.LineTo(d.priceBottomLine[2], d.priceBottomLine[3]);
    const int bandTop = p.bandTop, bandBottom = p.bandBottom;
    const bool band = bandTop != -1;
    // Time lines alternate between dotted and solid, starting dotted in these two markets and
    // solid elsewhere. The flag turns only after a visible line, so hidden lines do not disturb
    // the pattern.
    bool dotted = p.m->marketCode == 2300 || p.m->marketCode == 21004;
    const int lines = d.GetTimeLineCount();
    for (int j = 0; j < lines; ++j) {
        const TimeLine& l = d.GetTimeLines()[j];
        // One time line is two strokes, one in each pane, so that the row between the panes stays
        // free for its captions. The solid day edges below run straight through instead.
        auto segments = [&] {
            dc.MoveTo(l.x1, l.y1);
            dc.LineTo(l.x1, l.y2 - 1);
            if (band) {
                dc.MoveTo(l.x1, bandTop);
                dc.LineTo(l.x1, bandBottom);
            }
        };
        if (l.visible) {
            if (dotted)
                DottedPen(dc, C(12));
            else
                dc.SetPen(C(12));
            segments();
            dotted = !dotted;
        }
        // The first and last lines are drawn again in solid, which covers a dotted one and also
        // shows an edge the layout had marked as not visible.
        if (j == 0 || j == lines - 1) {
            dc.SetPen(C(12));
            segments();
        }
        dc.SetPen(C(14));
        // Positions 1 and 2 have a left edge and, further down, positions 1 and 3 have a right
        // one. A day in position 1 is therefore closed on both sides, and other positions rely on
        // their neighbours' lines.
        if (j == 0 && (d.dayPosition == 1 || d.dayPosition == 2)) {
            dc.MoveTo(l.x1, l.y1);
            dc.LineTo(l.x1, band ? bandBottom : l.y2);
        }
        if (j == lines - 1 && (d.dayPosition == 1 || d.dayPosition == 3)) {
            dc.MoveTo(l.x1, l.y1);
            dc.LineTo(l.x1, band ? bandBottom : l.y2);
            // While the information panel is shown, the chart also gets a line along the side that
            // touches it: the left side when the panel is on the left, otherwise the right.
            if (Panel1->isVisibleTo(this)) {
                if (PanelLeft()) {
                    dc.MoveTo(chartRect.left, chartRect.top);
                    dc.LineTo(chartRect.left, chartRect.bottom);
                } else {
                    dc.MoveTo(chartRect.right - 1, chartRect.top);
                    dc.LineTo(chartRect.right - 1, chartRect.bottom - 2);
                }
            }
        }
    }
}

// The day's lines in the price pane: the average, the estimated delivery price, the breadth bars of an
// index, the price and the overlays.
void TRendForm::PaintDaySeries(plat::Canvas& dc, const DayPaint& p) {
    // Later lines cover earlier ones: the average lies lowest, the price above the breadth bars,
    // and the overlays on top of all.
    const _TickData& d = p.d;
    const int count = p.count;
    const TrendPoint* pts = p.pts;
    if (d.GetAveragePoints() && count > 1) {
        dc.SetPen(C(45));
        DrawLineRule(dc, d.GetAveragePoints(), count, d);
    }
    PaintDeliveryPrice(dc, p);
    // The breadth bars are shown for a main index itself or when an index is among the overlays.
    // In the second case there are as many bars as that overlay has minutes, not as many as the
    // security has.
    const int indexSlot = d.FindIndexOverlay(attr);
    const int breadthCount = indexSlot >= 0 ? d.GetOverlayRecordCount(indexSlot) : count;
    if (d.GetBreadthPoints() && (IsMainIndex(attr.stock.market, p.info->code) || indexSlot >= 0) &&
        breadthCount > 1) {
        const TrendPoint* b = d.GetBreadthPoints();
        // The first element holds the base line and the bars start at the second, so count bars
        // read elements 0 to count. Since y grows downwards, a bar whose end lies below the base
        // takes C(19) and the others C(21).
        const int base = b[0].y;
        for (int k = 0; k < std::min(breadthCount, kDayPoints); ++k) {
            dc.SetPen(b[k + 1].y > base ? C(19) : C(21));
            dc.MoveTo(b[k + 1].x, base);
            dc.LineTo(b[k + 1].x, b[k + 1].y);
        }
    }
    if (pts && count == 1) dc.SetPixel(pts[0].x, pts[0].y, C(44));
    if (pts && count > 1) {
        dc.SetPen(C(44));
        DrawLineRule(dc, pts, count, d);
    }
    if (!OverlaysShown()) return;
    // Overlay o is drawn in colour 6 + o, the same colour DrawOverlaySpreads gives its bracket in
    // the title row; the two must be changed together.
    for (int o = 0; o < kMaxOverlays; ++o) {
        const TrendPoint* op = d.GetOverlayPoints(o);
        const int oc = std::min(d.GetOverlayRecordCount(o), kDayPoints);
        if (!op || oc <= 0) continue;
        if (oc == 1) {
            dc.SetPixel(op[0].x, op[0].y, C(6 + o));
            continue;
        }
        dc.SetPen(C(6 + o));
        DrawLineRule(dc, op, oc, d);
    }
}

// Today's estimated delivery price of a stock-index future, a dotted line with its value in the right
// margin.
void TRendForm::PaintDeliveryPrice(plat::Canvas& dc, const DayPaint& p) {
    const _TickData& d = p.d;
    const int32_t settle = VZ(p.q->settle);
    const int mc = p.m->marketCode;
    // Drawn on the newest day when it is not a past one, in these three markets, for codes
    // beginning with 0401. A settlement value that is a whole multiple of 100, zero included, is
    // taken as nothing to show.
    const bool delivery = p.last && !d.isHistory && (mc == 2300 || mc == 2310 || mc == 21004) &&
                          attr.stock.cls == 0 && std::strncmp(p.info->code, "0401", 4) == 0 &&
                          settle % 100 != 0;
    if (!delivery) return;
    // Rounds the stored price to the nearest row unit in whole numbers before asking for its
    // height: 351267 with a factor of 100 gives (351267 + 50) / 100 = 3513.
    const int y = d.PriceToY(static_cast<double>((settle + p.f * 5 / 10) / p.f));
    DottedPen(dc, C(45));
    dc.MoveTo(p.plotLeft, y);
    dc.LineTo(p.plotRight, y);
    dc.SelectFont(p.tahoma);
    const std::string value = Fmt("%.2f", settle / static_cast<double>(d.priceDivisor ? d.priceDivisor : 1));
    const int h = dc.GetTextExtent(value).cy;
    dc.SetPen(C(45));
    dc.SetBrush(C(1));
    const int right = trendSet.rect.right, rm = p.rm;
    // The box straddles the line in the right margin: the caption stands in the half above y and
    // the value in the half below, each one text height tall.
    dc.Rectangle({right - rm, y - h - 3, right, y + h + 4});
    dc.SetTextColor(C(45));
    dc.TextOut(right - rm + 4, y, value);
    dc.TextOut(right - rm + 4, y - h - 1, G("交割(估)"));
    dc.SelectFont(DisplayFont(16));
}

// The book's lines on today: working orders, then positions, each with its caption in a box on the side
// away from the last point.
void TRendForm::PaintDayBookLines(plat::Canvas& dc, const DayPaint& p) {
    const _TickData& d = p.d;
    // Needs today's day with at least one point, because the place of the caption boxes depends on
    // where the last point stands.
    const bool book =
        p.last && !d.isHistory && p.pts && p.count > 0 && !(attr.propertyFlags & PROP_HIDE_BOOK_LINES);
    if (!book) return;
    const int lm = p.lm, rm = p.rm, f = p.f;
    const int lastX = p.pts[p.count - 1].x;
    // With the price pane from 0 to 600 its middle is 300. A last point at 400 puts the box at the
    // left margin, a last point at 200 puts it at the right, so the box keeps away from the newest
    // prices.
    auto boxLeft = [&](int w) {
        const int middle = (graphRects[0].left + graphRects[0].right) / 2;
        return middle < lastX ? graphRects[0].left + lm : graphRects[0].right - w - rm - 7;
    };
    // A price of the security (the book's lines) on the day's rows, which hold stored units over f.
    const double divisor = d.priceDivisor ? d.priceDivisor : 1;
    // Turns a price in the security's own unit into a height: 351.27 with a divisor of 100 is
    // 35127 stored, and with a factor of 10 it becomes (35127 + 5) / 10 = 3513, the row unit that
    // PriceToY is given.
    auto rowOf = [&](double price) {
        const int64_t stored = std::llround(price * divisor);
        return d.PriceToY(static_cast<double>((stored + f * 5 / 10) / f));
    };
    // The list is filled from the front: the first entry without volume ends it, and at most four
    // are drawn.
    if (chartBookOrders[0].volume > 0) {
        dc.SelectFont(p.tahoma);
        for (int k = 0; k < 4 && chartBookOrders[k].volume > 0; ++k) {
            const ChartBookLine line = BookLineOf(chartBookOrders[k], p.info->decimals);
            const int y = rowOf(line.price);
            DottedPen(dc, C(44));
            dc.MoveTo(p.plotLeft, y);
            dc.LineTo(p.plotRight, y);
            const std::string& text = line.caption;
            const int w = dc.GetTextExtent(text).cx;
            const int left = boxLeft(w);
            dc.SetPen(C(44));
            dc.SetBrush(C(1));
            dc.SetTextColor(C(44));
            if (y - graphRects[0].top - 18 > 15) {
                dc.Rectangle({left, y - 16, left + w + 8, y + 1});
                dc.TextOut(left + 4, y - 15, text);
            } else {
                dc.Rectangle({left, y, left + w + 8, y + 16});
                dc.TextOut(left + 4, y, text);
            }
        }
    }
    if (chartBookPositions[0].quantity > 0) {
        dc.SelectFont(p.tahoma);
        // The profit runs against the last price in the security's own unit, as the book's prices are.
        const double lastPrice = VZ(p.q->last) / divisor;
        for (int k = 0; k < 4 && chartBookPositions[k].quantity > 0; ++k) {
            const ChartBookLine line = BookLineOf(chartBookPositions[k], lastPrice, p.info->decimals);
            const int y = rowOf(line.price);
            // Positions have a solid line two pixels thick in C(45), while orders have a dotted
            // one in C(44), so the two can be told apart at the same price.
            dc.SetPen(C(45), 2);
            dc.MoveTo(p.plotLeft, y);
            dc.LineTo(p.plotRight, y);
            const double pl = line.profit;
            // Two texts share one box: the position's caption in the line's colour and, straight
            // after it, the profit in C(3) when it is zero or more and in C(2) when it is a loss.
            // The box is placed by their joint width.
            const std::string &t1 = line.caption, &t2 = line.profitCaption;
            const int w1 = dc.GetTextExtent(t1).cx, w2 = dc.GetTextExtent(t2).cx;
            const int left = boxLeft(w1 + w2);
            dc.SetPen(C(45));
            dc.SetBrush(C(1));
            const bool above = y - graphRects[0].top - 18 > 15;
            const int ty = above ? y - 15 : y;
            dc.Rectangle(above ? plat::Rect{left, y - 16, left + w1 + w2 + 8, y + 1}
                               : plat::Rect{left, y, left + w1 + w2 + 8, y + 16});
            dc.SetTextColor(C(45));
            dc.TextOut(left + 4, ty, t1);
            dc.SetTextColor(pl >= 0 ? C(3) : C(2));
            dc.TextOut(left + w1 + 4, ty, t2);
        }
    }
}

// The volume pane's rows: the volumes left of the first day; right of the last the percentages, or where
// the market keeps it the open interest of the lower rows.
void TRendForm::PaintDayVolumeRows(plat::Canvas& dc, const DayPaint& p) {
    const _TickData& d = p.d;
    if (d.GetVolumeRowCount() <= 0) return;
    dc.SetTextColor(C(33));
    dc.SelectFont(DisplayFont(6));
    const int rows = d.GetVolumeRowCount();
    // Limits which rows may carry open interest, as its scale can cover just part of the pane.
    // With 8 rows the rows numbered 0 to 4 show it, or all of them when the property for full
    // height is set.
    const int limit = (attr.propertyFlags & PROP_OI_FULL_HEIGHT) ? rows : rows / 2;
    const double unit = p.info->volumeUnit ? p.info->volumeUnit : 1;
    for (int r = 0; r < rows; ++r) {
        const ChartRow& row = d.GetVolumeRows()[r];
        // The last row closes the pane: a line in the frame's colour, one pixel wider on the left,
        // and no texts.
        if (r == rows - 1) {
            dc.SetPen(C(14));
            dc.MoveTo(row.x1 - 1, row.y1);
            dc.LineTo(row.x2 + 1, row.y2);
            continue;
        }
        dc.SetPen(C(12));
        dc.MoveTo(row.x1, row.y1);
        dc.LineTo(row.x2 + 1, row.y2);
        if (p.first && row.visible) {
            const std::string t = Fmt("%-.0f", row.value / unit);
            dc.TextOut(row.x1 - dc.GetTextExtent(t).cx - 2, row.y1 - 5, t);
        }
        if (p.last && row.visible) {
            VolumeRowRightText(dc, row, r <= limit, p.oiMarket, 3);
        }
    }
    dc.SelectFont(DisplayFont(16));
}

// The volume bars, red or green against the minute before where the chart asks for it.
void TRendForm::PaintDayVolumeBars(plat::Canvas& dc, const DayPaint& p) {
    const _TickData& d = p.d;
    const TrendPoint* pts = p.pts;
    if (!d.GetVolumePoints() || !pts) return;
    const TrendPoint* v = d.GetVolumePoints();
    const bool redGreen = (attr.propertyFlags & PROP_RED_GREEN_VOLUME) != 0;
    double ref = 0;
    // The reference is printed at the security's decimals and read back, so the first minute is
    // compared with the price as it is displayed: 3512.33 at one decimal counts as 3512.3.
    if (redGreen) {
        const STKINFO* info = p.info;
        const std::string shown =
            Fmt(FormatOf("%%.%df", info->decimals).c_str(),
                GetRefPriceOf(attr.stock) / static_cast<double>(info->divisor ? info->divisor : 1));
        ref = std::atof(shown.c_str());
    }
    const _TickData* prev = p.i > 0 ? trendSet.Day(p.i - 1) : nullptr;
    for (int k = 0; k < p.count; ++k) {
        // Volumes whose bar would not rise above the two pixels at the foot of the band are left
        // out.
        if (!(v[k].y < p.bandBottom - 2)) continue;
        plat::Color c = C(33);
        if (redGreen) {
            // An unchanged price takes the same colour as a falling one, since only a higher price
            // gives C(21).
            if (k > 0) {
                c = pts[k].price > pts[k - 1].price ? C(21) : C(19);
            } else if (d.isHistory) {
                // The first minute of a past day is compared with the last record of the day
                // before it in the set. Both sides are raw stored prices here, as the other day's
                // records are not scaled points. The oldest day has nothing before it and its
                // first bar keeps the plain volume colour.
                if (prev && prev->GetRecordCount() > 0 && prev->GetRecords())
                    c = prev->GetRecords()[prev->GetRecordCount() - 1].price < pts[0].rawPrice ? C(21)
                                                                                               : C(19);
            } else {
                c = pts[0].price > ref ? C(21) : C(19);
            }
        }
        dc.SetPen(c);
        dc.MoveTo(v[k].x, p.bandBottom - 2);
        dc.LineTo(v[k].x, v[k].y);
    }
}

// The times under a single day; under each of several days its date.
void TRendForm::PaintDayTimeLabels(plat::Canvas& dc, const DayPaint& p) {
    const _TickData& d = p.d;
    dc.SelectFont(DisplayFont(7));
    dc.SetTextColor(C(30));
    // Several days side by side are too narrow for their hours, so the place of the first time
    // label is used for the date instead, moved right by half of labelWidth. A day without labels
    // gets no date.
    if (p.n == 1) {
        for (int j = 0; j < d.GetTimeLabelCount(); ++j) {
            const TimeLabel& l = d.GetTimeLabels()[j];
            if (l.visible) dc.TextOut(l.x, l.y, l.text);
        }
    } else if (d.GetTimeLabelCount() > 0) {
        const TimeLabel& l = d.GetTimeLabels()[0];
        dc.TextOut(l.x + trendSet.labelWidth / 2, l.y, d.dateText);
    }
}

// The chart's title row (the name with the day or the days shown, a stock-index future's basis, the
// overlay spreads and buttons, the header line) and the captions of the two panes.
void TRendForm::PaintTrendHeader(plat::Canvas& dc, const DayPaint& p) {
    const _TickData& d = p.d;
    const STKINFO* info = p.info;
    const TMarketData* m = p.m;
    dc.SelectFont(DisplayFont(16));
    const std::string name = NameText(attr.stock);
    std::string title;
    // The least x at which the header line may begin, by the kind of title. A plain name that ends
    // at 90 still puts the line at 106, so it does not shift about between securities with short
    // names; a longer title pushes it to the right.
    int minimum;
    if (p.n == 1 && d.isHistory) {
        char b[96];
        std::snprintf(b, sizeof(b), (name + G(" %u年%u月%u日")).c_str(), d.tradeDate.year, d.tradeDate.month,
                      d.tradeDate.day);
        title = b;
        minimum = 195;
    } else if (p.n == 1) {
        title = name;
        minimum = 106;
    } else {
        char b[96];
        std::snprintf(b, sizeof(b), (name + G(" 最近%u日")).c_str(), p.n);
        title = b;
        minimum = 160;
    }
    const ChartCaption* caps = d.GetCaptions();
    dc.SetTextColor(C(30));
    dc.TextOut(caps[0].x, caps[0].y + 1, title);
    int x = caps[0].x + dc.GetTextExtent(title).cx + 6;
    x = PaintIndexBasis(dc, p, x, caps[0].y + 1);
    // Kept as a field so that the start of the spreads and of the header line is known outside
    // this painting too. The spreads, the links and the line are drawn from here on, and
    // DrawHeaderLine must be last because it clears the row and places the links again.
    headerOrigin = {std::max(x, minimum), caps[0].y};
    DrawOverlaySpreads(&dc, headerOrigin.x, headerOrigin.y);
    DrawOverlayButton(&dc);
    DrawOptionButton(&dc);
    dc.SelectFont(DisplayFont(16));
    // Captions are set out in widths of one Chinese character: the first caption has four
    // characters, so the next begins after five, and the three characters of the volume caption
    // are followed after four.
    const int cw = dc.GetTextExtent(G("分")).cx;
    dc.SetTextColor(C(44));
    dc.TextOut(caps[1].x, caps[1].y, G("分时走势"));
    if (!IsMainIndex(attr.stock.market, info->code)) {
        dc.SetTextColor(C(45));
        dc.TextOut(caps[1].x + 5 * cw, caps[1].y, G("均线"));
    }
    if (p.volumePane) {
        dc.SetTextColor(C(33));
        dc.TextOut(caps[2].x, caps[2].y, G("成交量"));
        if (p.oiMarket) {
            dc.SetTextColor(C(51));
            dc.TextOut(caps[2].x + 4 * cw, caps[2].y, G(m->info.marketType == 5 ? "订货量" : "持仓量"));
        }
    }
    DrawHeaderLine(headerOrigin.x, &dc);
}

// A stock-index future's basis against its index, written at (x, y) of the title row; returns where the
// row goes on (x unchanged for other securities).
int TRendForm::PaintIndexBasis(plat::Canvas& dc, const DayPaint& p, int x, int y) {
    const STKINFO* info = p.info;
    // The index is looked up first because without it there is nothing to compare with; then x
    // goes back unchanged and the row continues as for other securities.
    const STKINFO* idx = FindCsi300Index();
    if (!((p.m->marketCode == 2300 || p.m->marketCode == 21004) && attr.stock.cls == 0 && idx)) return x;
    const double F = VZ(p.q->last) / static_cast<double>(info->divisor ? info->divisor : 1);
    const STKQUOTE* iq = STKPTR(idx).GetQuote();
    double I = iq ? VZ(iq->last) / static_cast<double>(idx->divisor ? idx->divisor : 1) : 0;
    const double iRef = GetRefPrice(idx) / static_cast<double>(idx->divisor ? idx->divisor : 1);
    // Before the index has traded its last price is 0, and its reference price stands in as long
    // as the future itself has a price.
    if (I == 0 && F != 0 && iRef != 0) I = iRef;
    // The index less the future: 3520.5 against 3512.3 gives 8.2, shown in C(21). A basis of zero
    // or less takes C(19), and so do the dashes written when neither side has a price.
    const double basis = I - F;
    plat::FontSpec spec = DisplayFontSpec(DisplaySettings.fonts[15]);
    // The display font may carry an underline of its own; it is taken off here so that the basis
    // does not look like one of the underlined links in the same row.
    spec.underline = false;
    dc.SelectFont(plat::CreateFont(spec));
    dc.SetTextColor(C(30));
    const std::string label = G("基差: ");
    dc.TextOut(x, y, label);
    x += dc.GetTextExtent(label).cx + 1;
    const std::string value =
        (I != 0 || F != 0) ? Fmt(FormatOf("%%.%df", info->decimals).c_str(), basis) : "---";
    dc.SetTextColor(basis > 0 ? C(21) : C(19));
    dc.TextOut(x, y, value);
    x += dc.GetTextExtent(value).cx + 6;
    dc.SelectFont(DisplayFont(16));
    return x;
}

// ---- the tick chart

namespace {

// The first `visible` points of a tick chart's line; a single point is a pixel.
void TickPolyline(plat::Canvas& dc, const TrendPoint* p, int visible, plat::Color c) {
    // A missing line or an empty window draws nothing, so the callers can pass the optional
    // average and open interest lines without testing them.
    if (!p || visible <= 0) return;
    if (visible == 1) {
        dc.SetPixel(p[0].x, p[0].y, c);
        return;
    }
    dc.SetPen(c);
    dc.MoveTo(p[0].x, p[0].y);
    for (int k = 1; k < visible; ++k)
        dc.LineTo(p[k].x, p[k].y);
}

} // namespace

// The counterpart of DrawTrend for ticks, painting into the same bitmap from the layout held in
// tickChart. It goes from back to front: rows, frame, average, price, times, then the volume pane
// with the open interest over its bars. The window's repaint is asked for by RefreshTickChart.
void TRendForm::DrawTickChart() {
    if (chartBitmap.IsNull()) return;
    plat::Canvas dc(chartBitmap.image.get());
    dc.FillRect(chartRect, C(1));
    headerFreeWidth = 0;
    dc.SetBkMode(plat::BK_TRANSPARENT);
    dc.SelectFont(DisplayFont(16));
    dc.SetTextColor(C(21));
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* m = MarketOf(attr.stock);
    if (!info || !m) return;
    const _Tick& t = tickChart;
    const bool volumePane = t.priceRatio <= 0.9f;
    const bool oiMarket =
        (m->info.marketType == 1 || m->info.marketType == 5) && !m->IsIndexClass(info->classIndex);
    DrawTickPriceRows(dc);
    DrawTickFrame(dc);
    const int visible = t.GetVisibleCount();
    if (t.showAverage) TickPolyline(dc, t.GetAveragePoints(), visible, C(45));
    TickPolyline(dc, t.GetPricePoints(), visible, C(44));
    DrawTickTimeLabels(dc);
    if (volumePane) {
        DrawTickVolume(dc, oiMarket);
        TickPolyline(dc, t.GetOpenInterestPoints(), visible, C(51));
    }
    DrawTickHeader(dc, volumePane, oiMarket);
    DrawLoadProgress(&dc);
    // As in DrawTrend, the new picture contains no crosshair, so its drawn state has to be
    // forgotten before the next exclusive-or.
    crossDrawnPos = {0, 0};
    crossLinesDrawn_ = false;
    labelValue_ = labelTime_ = QRect();
}

// The tick chart's price rows, each with its price on the left and its percentage on the right; the last
// row is the solid line under the price pane.
void TRendForm::DrawTickPriceRows(plat::Canvas& dc) {
    const _Tick& t = tickChart;
    const int f = std::max(1, PriceUnitFactor(attr));
    const double labelFactor = convertedDisplay ? priceFactor : 1.0;
    dc.SelectFont(DisplayFont(6));
    const std::string lf =
        FormatOf("%%6.%df", convertedDisplay ? unitDecimals : static_cast<int>(t.decimals));
    for (int k = 0; k < t.GetPriceRowCount(); ++k) {
        const ChartRow& r = t.GetPriceRows()[k];
        // The last row runs across the whole chart width rather than from x1 to x2, and carries no
        // texts.
        if (k == t.GetPriceRowCount() - 1) {
            dc.SetPen(C(14), 2);
            dc.MoveTo(chartRect.left, r.y1);
            dc.LineTo(chartRect.right, r.y1);
            continue;
        }
        dc.SetPen(C(12));
        dc.MoveTo(r.x1, r.y1);
        dc.LineTo(r.x2, r.y1);
        // Same scaling as in the minute trend: back to stored units by the factor, then divided.
        // With a divisor of 0 the row value is shown as it is.
        const double v = t.priceDivisor ? r.value * labelFactor * f / t.priceDivisor : r.value;
        dc.SetTextColor(r.kind == 1 ? C(21) : r.kind == 2 ? C(20) : C(19));
        if (r.kind == 2) {
            dc.MoveTo(r.x1, r.y1 - 1);
            dc.LineTo(r.x2, r.y1 - 1);
        }
        if (!r.visible) continue;
        const std::string text = Fmt(lf.c_str(), v);
        dc.TextOut(r.x1 - dc.GetTextExtent(text).cx - 1, r.y1 - 5, text);
        dc.TextOut(r.x2 + 2, r.y1 - 5, Fmt("%+-.2f%%", r.percent));
    }
}

// The plot's side lines, the edge by the panel, the price pane's top line and the reference price line.
void TRendForm::DrawTickFrame(plat::Canvas& dc) {
    const _Tick& t = tickChart;
    int pl, pr, pt, pb;
    // The frame follows the plot's bounds, which already take the margins into account, so the
    // side lines stand between the price texts and the percentages.
    t.GetPlotBounds(&pl, &pr, &pt, &pb);
    dc.SetPen(C(14));
    for (int x : {pl, pr}) {
        dc.MoveTo(x, pt);
        dc.LineTo(x, pb);
    }
    if (Panel1->isVisibleTo(this)) {
        if (PanelLeft()) {
            dc.MoveTo(chartRect.left, chartRect.top);
            dc.LineTo(chartRect.left, chartRect.bottom);
        } else {
            dc.MoveTo(chartRect.right - 1, chartRect.top);
            dc.LineTo(chartRect.right - 1, chartRect.bottom - 2);
        }
    }
    dc.MoveTo(t.priceTopLine[0], t.priceTopLine[1]);
    dc.LineTo(t.priceTopLine[2], t.priceTopLine[3]);
    // Both x values at 0 mean that the layout set no reference line, as when the reference lies
    // outside the prices shown or is unknown.
    if (t.refLine[0] || t.refLine[2]) {
        dc.SetPen(C(14), 2);
        dc.MoveTo(t.refLine[0], t.refLine[1]);
        dc.LineTo(t.refLine[2], t.refLine[3]);
    }
}

// Time labels along the price line: each ten minutes, where the last one leaves room.
void TRendForm::DrawTickTimeLabels(plat::Canvas& dc) {
    const _Tick& t = tickChart;
    const int visible = t.GetVisibleCount();
    if (visible <= 1 || !t.GetPricePoints()) return;
    const TMarketData* m = MarketOf(attr.stock);
    dc.SelectFont(DisplayFont(7));
    dc.SetTextColor(C(30));
    const int w = dc.GetTextExtent("00:00").cx;
    int lastX = -10, lastMinute = -1;
    const RECT vr = t.GetVolumePlotRect();
    for (int k = 1; k < visible; ++k) {
        // Points are counted from the left of the window and ticks from the start of the day: with
        // firstVisible at 500, point 20 belongs to tick 520. The test after it stops the walk if
        // the points run beyond the ticks.
        const int idx = k + t.firstVisible;
        if (idx >= t.GetTickCount()) break;
        PACKTIME pt2 = 0;
        TICKTIME tt = t.GetTicks()[idx].time;
        TickTimeToPackTime(&pt2, &tt);
        const int minute = PackedMinute(pt2);
        const int x = t.GetPricePoints()[k].x;
        // A label needs a minute divisible by ten, more than one label width to the last label and
        // a minute other than the last one labelled. The last test keeps the many ticks of one
        // minute from repeating its label. The minute is the exchange's, tested before the time is
        // converted for display.
        if (minute % 10 != 0 || std::abs(x - lastX) <= w || minute == lastMinute) continue;
        DATETIME dt{};
        dt.FromPackTime(pt2);
        // The year is taken from the market's clock, so that the conversion to the reference time
        // works on a full date.
        dt.year = m->marketTime.year;
        const DATETIME refer = ReferMgr().ExchangeToRefer(attr.stock.market, dt);
        char text[16];
        std::snprintf(text, sizeof(text), "%02d:%02d", refer.hour, refer.minute);
        dc.TextOut(x, vr.bottom + 1, text);
        lastX = x;
        lastMinute = minute;
    }
}

// The volume pane of the tick chart: its rows with the volumes, and the percentages or the open interest,
// and the volume bars.
void TRendForm::DrawTickVolume(plat::Canvas& dc, bool oiMarket) {
    const _Tick& t = tickChart;
    const STKINFO* info = attr.stock.GetInfo();
    dc.SetTextColor(C(33));
    dc.SelectFont(DisplayFont(6));
    const int rows = t.GetVolumeRowCount();
    // The same rule as in PaintDayVolumeRows: the open interest is written at rows up to the
    // middle one, or at all of them with the property for full height.
    const int limit = (attr.propertyFlags & PROP_OI_FULL_HEIGHT) ? rows : rows / 2;
    const double unit = info->volumeUnit ? info->volumeUnit : 1;
    for (int r = 0; r < rows; ++r) {
        const ChartRow& row = t.GetVolumeRows()[r];
        dc.SetPen(r == rows - 1 ? C(14) : C(12));
        dc.MoveTo(row.x1, row.y1);
        dc.LineTo(row.x2, row.y2);
        if (r == rows - 1 || !row.visible) continue;
        const std::string v = Fmt("%-.0f", row.value / unit);
        dc.TextOut(row.x1 - dc.GetTextExtent(v).cx - 1, row.y1 - 5, v);
        VolumeRowRightText(dc, row, r <= limit, oiMarket, 2);
    }
    int bandTop, bandBottom;
    t.GetVolumeBand(&bandTop, &bandBottom);
    const TrendPoint* v = t.GetVolumePoints();
    const int visible = t.GetVisibleCount();
    for (int k = 0; v && k < visible; ++k) {
        if (!(v[k].y < bandBottom - 2)) continue;
        plat::Color c = C(33);
        // In the volume points of the tick chart rawPrice is a direction mark and not a price: 1
        // gives C(21), anything else C(19).
        if (attr.propertyFlags & PROP_RED_GREEN_VOLUME) c = v[k].rawPrice == 1 ? C(21) : C(19);
        dc.SetPen(c);
        dc.MoveTo(v[k].x, bandBottom - 2);
        dc.LineTo(v[k].x, v[k].y);
    }
}

// The tick chart's title row (the name, the option button, the header line) and its panes' captions.
void TRendForm::DrawTickHeader(plat::Canvas& dc, bool volumePane, bool oiMarket) {
    const _Tick& t = tickChart;
    const TMarketData* m = MarketOf(attr.stock);
    dc.SelectFont(DisplayFont(16));
    dc.SetTextColor(C(30));
    const std::string title = NameText(attr.stock);
    dc.TextOut(t.captions[0].x, t.captions[0].y, title);
    // A long name and code would run into the header line that follows it.
    const int headerX = std::max(103, t.captions[0].x + dc.GetTextExtent(title).cx + 4);
    const int cw = dc.GetTextExtent(G("分")).cx;
    DrawOptionButton(&dc);
    dc.SelectFont(DisplayFont(16));
    dc.SetTextColor(C(44));
    dc.TextOut(t.captions[1].x, t.captions[1].y, G("闪电走势"));
    if (t.showAverage) {
        dc.SetTextColor(C(45));
        dc.TextOut(t.captions[1].x + 5 * cw, t.captions[1].y, G("均线"));
    }
    if (volumePane) {
        dc.SetTextColor(C(33));
        dc.TextOut(t.captions[2].x, t.captions[2].y, G("成交量"));
        if (oiMarket) {
            dc.SetTextColor(C(51));
            dc.TextOut(t.captions[2].x + 4 * cw, t.captions[2].y,
                       G(m->info.marketType == 5 ? "订货量" : "持仓量"));
        }
    }
    // Comes last because it clears the row from headerX on, which can take in the option link
    // drawn above; it then draws that link again or gives it up if the texts have reached it.
    DrawHeaderLine(headerX, &dc);
}

// ---- the tick report page

int TRendForm::TickCount() const {
    // Counts the ticks the agent holds now, without keeping the pointer. An unset agent, a failed
    // read and a missing buffer all count as 0.
    const void* rec = nullptr;
    int n = 0;
    if (tickAgent == -1 || !CDataAgent::GetRecords(tickAgent, &rec, &n) || !rec) return 0;
    return n;
}

namespace {

// The measures of the report page in pixels: d and h5 are the width and height of a digit, cjk and
// h4 those of a Chinese character, r the row height. A block is one set of columns; blocks stand
// side by side with gap between them, each with the given number of rows.
struct ReportGeometry {
    int d, h5, cjk, h4, r, block, blocks, rows, gap;
    int kind;
};

// With digits 8 wide, characters 16 wide and both 16 high, r is 22. A futures block is 35 * 8 + 40
// = 320, so a width of 1000 holds 3 blocks with a gap of 13. A height of 600 has 27 rows, of which
// one goes to the titles and 26 to trades. Each count is at least 1, so a tiny panel causes no
// division by zero.
ReportGeometry ReportLayout(int kind, int width, int height) {
    ReportGeometry g{};
    const plat::Size s5 = plat::TextExtent(SharedViewFont5, "0");
    const plat::Size s4 = plat::TextExtent(SharedViewFont4, plat::Utf8ToGbk("芝"));
    g.d = s5.cx;
    g.h5 = s5.cy;
    g.cjk = s4.cx;
    g.h4 = s4.cy;
    g.r = std::max(1, static_cast<int>(std::max(g.h4, g.h5) * 1.4));
    const int nature = 2 * g.cjk + g.d;
    // These widths must equal the sums in ReportColumns: 6 + 8 + 6 + 5 = 25 digits for type 5, 35
    // with the opening and closing volumes for type 1, and 29 elsewhere. A column changed there
    // without this line would run into the next block.
    g.block = kind == 5 ? 25 * g.d + nature : kind == 1 ? 35 * g.d + nature : 29 * g.d;
    g.blocks = std::max(1, width / std::max(1, g.block));
    g.rows = std::max(1, height / g.r - 1);
    g.gap = std::max(0, (width - g.blocks * g.block) / g.blocks);
    g.kind = kind;
    return g;
}

struct ReportColumn {
    const char* title;
    int width;
};

// The report's columns: time, price and change; then the volume, and in futures and spot markets the
// opening and closing volumes (futures) and the nature.
std::vector<ReportColumn> ReportColumns(const ReportGeometry& g) {
    // The first three columns are the same everywhere, and the painter relies on these positions:
    // cells 0 to 3 by number, 4 and 5 for futures only, and the nature as the last one.
    std::vector<ReportColumn> cols = {{"时间", 6 * g.d}, {"价格", 8 * g.d}, {"涨跌", 6 * g.d}};
    if (g.kind == 5) {
        cols.push_back({"现手", 5 * g.d});
        cols.push_back({"性质", 2 * g.cjk + g.d});
    } else if (g.kind == 1) {
        cols.push_back({"现手", 5 * g.d});
        cols.push_back({"开仓", 5 * g.d});
        cols.push_back({"平仓", 5 * g.d});
        cols.push_back({"性质", 2 * g.cjk + g.d});
    } else {
        cols.push_back({"现手", 9 * g.d});
    }
    return cols;
}

// The nature of a trade from the change of the open interest and the volume (spot markets name orders and
// transfers where futures name openings and closings).
const char* TickNature(int64_t dOi, int64_t volume, bool spot, bool buy) {
    // The order of the tests matters: no change, then the full volume gained or lost, and only
    // then the sign. With a volume of 10, a change of 10 is 双开 and -10 is 双平. A buy with a change
    // of 4 is 多开, and a buy with -4 is 空平.
    if (dOi == 0) return buy ? "多换" : "空换";
    if (dOi == volume) return spot ? "双订" : "双开";
    if (dOi + volume == 0) return spot ? "双转" : "双平";
    if (dOi < 0) return buy ? (spot ? "空转" : "空平") : (spot ? "多转" : "多平");
    return buy ? (spot ? "多订" : "多开") : (spot ? "空订" : "空开");
}

// Writes the rows of the tick report, each cell right-aligned in its column.
struct ReportRowPainter {
    // Holds references to the canvas, the geometry and the columns, so it must not outlive them. R
    // is the reference price in stored units, D the price divisor, u the volume unit; pf8 and pf
    // are the price formats with and without a width of 8.
    plat::Canvas& dc;
    const ReportGeometry& g;
    const std::vector<ReportColumn>& cols;
    const TMarketData* m;
    const STKQUOTE* q;
    int market;
    int32_t R;
    double D, u;
    std::string pf8, pf;
    int fridayEx;

    // Row k of the ticks t at block left x0 and height top.
    void Draw(const TICK* t, int k, int x0, int top) const {
        const TICK& tick = t[k];
        const int kind = g.kind;
        int x = x0;
        // Writes one cell and moves x on by its width, so the calls must follow the order of the
        // columns. Chinese labels and figures use different fonts, and each is centred in the row
        // by its own height.
        auto cell = [&](int w, const std::string& text, plat::Color colour, bool label) {
            dc.SelectFont(label ? SharedViewFont4 : SharedViewFont5);
            dc.SetTextColor(colour);
            const int off = label ? (g.r - g.h4 + 1) / 2 : (g.r - g.h5 + 1) / 2;
            const int tw = dc.GetTextExtent(text).cx;
            dc.TextOut(x + w - tw, top + off, text);
            x += w;
        };
        DATETIME dt{};
        dt.FromTickTime(tick.time);
        dt.year = m->marketTime.year;
        // Hours past midnight of a night session are brought to the ordinary clock before the hour
        // is converted to the reference time. The minute is taken from the tick as it stands.
        const DATETIME normal = dt.ExtendedToNormal(fridayEx);
        char tm[16];
        std::snprintf(tm, sizeof(tm), "%02d:%02d", ReferMgr().ExchangeToReferHour(market, normal.hour),
                      TickMinute(tick.time));
        const int32_t price = VZ(static_cast<uint32_t>(tick.price));
        cell(cols[0].width, tm, C(31), false);
        cell(cols[1].width, Fmt(pf8.c_str(), price / D), GetPriceColor(price, R), false);
        cell(cols[2].width, Fmt(pf.c_str(), (price - VZ(static_cast<uint32_t>(R))) / D),
             GetPriceColor(price, R), false);
        const plat::Color side = tick.side == 1 ? C(21) : tick.side == 2 ? C(19) : C(20);
        cell(cols[3].width, Fmt("%.0f", tick.volume / u), side, false);
        if (kind != 1 && kind != 5) return;
        // The change of open interest needs the trade before this one. For the first trade of the
        // day the quote's previous open interest takes its place, or 0 when there is no quote.
        const double prev = k > 0 ? t[k - 1].openInterest : (q ? q->prevOpenInterest : 0);
        const double dOi = static_cast<double>(tick.openInterest) - prev;
        const double v = tick.volume / u;
        if (kind == 1) {
            const bool whole = m->marketCode == 2300 || m->marketCode == 21004;
            // Splits a trade into opened and closed volume. With 10 traded and open interest up by
            // 4, markets that count both sides give (10 + 4) / 2 = 7 opened and 3 closed. In the
            // two markets of the flag the halving is left out, giving 14 and 6.
            const double open = whole ? v + dOi : (v + dOi) / 2, close = whole ? v - dOi : (v - dOi) / 2;
            const plat::Color oc = dOi > 0 ? C(21) : dOi < 0 ? C(19) : C(20);
            cell(cols[4].width, WholeNumberText(open), oc, false);
            cell(cols[5].width, WholeNumberText(close), oc, false);
        }
        const char* nature =
            TickNature(static_cast<int64_t>(dOi), static_cast<int64_t>(v), kind == 5, tick.side == 1);
        // The nature is addressed as the last column because its number differs, 4 in spot markets
        // and 6 in futures.
        cell(cols.back().width, G(nature), side, true);
    }
};

} // namespace

// Uses the panel's size with the same ReportLayout that the painting uses, so that turning a page
// moves by as many rows as are seen. A missing market counts as type 0.
int TRendForm::TickReportRowsPerBlock() const {
    const TMarketData* m = MarketOf(attr.stock);
    return ReportLayout(m ? m->info.marketType : 0, OwnerDrawPanel1->width(), OwnerDrawPanel1->height()).rows;
}

int TRendForm::TickReportBlocks() const {
    const TMarketData* m = MarketOf(attr.stock);
    return ReportLayout(m ? m->info.marketType : 0, OwnerDrawPanel1->width(), OwnerDrawPanel1->height())
        .blocks;
}

void TRendForm::OwnerDrawPanel1Draw(plat::Canvas& dc, const plat::Rect& rc) {
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* m = MarketOf(attr.stock);
    dc.FillRect(rc, C(1));
    dc.SetPen(C(14));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    if (!info || !m) return;
    const int kind = m->info.marketType;
    const ReportGeometry g = ReportLayout(kind, rc.Width(), rc.Height());
    dc.MoveTo(0, 0);
    dc.LineTo(rc.right, 0);
    dc.MoveTo(0, g.r);
    dc.LineTo(rc.right, g.r);
    dc.MoveTo(rc.right - 1, 0);
    dc.LineTo(rc.right - 1, rc.bottom);
    dc.MoveTo(0, rc.bottom - 1);
    dc.LineTo(rc.right, rc.bottom - 1);
    const std::vector<ReportColumn> cols = ReportColumns(g);
    const auto [t, n] = AgentTicks(tickAgent);
    // With -1 the newest trades are wanted. With 100 trades, 26 rows and 3 blocks there are 4
    // pages, so the first shown is (4 - 3) * 26 = 26. The start is a multiple of the rows, so the
    // last block fills up gradually instead of the whole page moving with each trade.
    int first = ownerDrawTag;
    if (first == -1) {
        const int pages = (g.rows + n - 1) / g.rows;
        first = pages > g.blocks ? (pages - g.blocks) * g.rows : 0;
    }
    // The values are given in the order of the struct's members. Divisor and volume unit of 0
    // become 1, as the cells divide by both.
    const ReportRowPainter row{dc,
                               g,
                               cols,
                               m,
                               attr.stock.GetQuote(),
                               attr.stock.market,
                               static_cast<int32_t>(GetRefPriceOf(attr.stock)),
                               info->divisor ? info->divisor : 1.0,
                               info->volumeUnit ? info->volumeUnit : 1.0,
                               FormatOf("%%8.%df", info->decimals),
                               FormatOf("%%.%df", info->decimals),
                               m->GetFridayExValue()};
    for (int b = 0; b < g.blocks; ++b) {
        const int x0 = (g.block + g.gap) * b;
        dc.SetPen(C(14));
        dc.MoveTo(x0, 0);
        dc.LineTo(x0, rc.bottom);
        int x = x0;
        dc.SelectFont(SharedViewFont4);
        dc.SetTextColor(C(31));
        for (const ReportColumn& c : cols) {
            plat::Rect cr{x, 0, x + c.width, g.r};
            dc.DrawText(G(c.title), &cr, plat::DT_RIGHT | plat::DT_SINGLELINE | plat::DT_VCENTER);
            x += c.width;
        }
        for (int j = 0; t; ++j) {
            // Blocks are read downwards and then to the right: block b starts b * rows trades
            // after the first. The loop ends at the last trade or at the last full row, and does
            // not run at all without a tick buffer.
            const int k = b * g.rows + first + j;
            if (k >= n || j >= g.rows) break;
            row.Draw(t, k, x0, g.r * (j + 1));
        }
    }
}

void TRendForm::SetTickReportCaption(int progress) {
    // At 100 the caption names the security and the paging keys, below that it shows how far the
    // reading has come. The label takes UTF-8, while names and codes are GBK and are converted
    // first. Without security or market the old caption stays.
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* m = MarketOf(attr.stock);
    if (!info || !m) return;
    std::string text;
    if (progress == 100) {
        const std::string code(info->code, strnlen(info->code, sizeof(info->code)));
        const bool codeOnly = m->IsClass110To112(info->classIndex) || m->IsClass211(info->classIndex);
        text = " 成交明细－" + plat::GbkToUtf8(codeOnly ? code : NameText(attr.stock)) +
               "    PageUp 上翻、PageDown 下翻";
    } else {
        text = " 正在读取数据: " + std::to_string(progress) + "%";
    }
    Panel5->setText(QString::fromUtf8(text.c_str()));
}

void TRendForm::SetPriceVolumeCaption(int progress) {
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* m = MarketOf(attr.stock);
    if (!info || !m) return;
    std::string text;
    if (progress == 100)
        text = " 价量分布－" + plat::GbkToUtf8(NameText(attr.stock));
    else
        text = " 正在读取数据: " + std::to_string(progress) + "%";
    Panel4->setText(QString::fromUtf8(text.c_str()));
}

// ---- the price-volume page's cells

void TRendForm::DrawPriceVolumeCell(int col, int row, const plat::Rect& r, plat::Canvas& dc) {
    dc.FillRect(r, C(1));
    dc.SelectFont(DisplayFont(16));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    const int d = dc.GetTextExtent("8").cx;
    // The bars' room; none in a cell too narrow for the figures beside them.
    const int W = std::max(0, r.Width() - 120);
    const CDistributePrice& pd = priceDistribution;
    if (row == 0) {
        dc.FillRect(r, C(34));
        dc.SetTextColor(C(22));
        static const char* const kTitles[3] = {"成交价", "成交量--占比", "竞买率"};
        dc.TextOut(r.left + 2, r.top, G(kTitles[col]));
        // 最活跃 where the title leaves it room.
        const int x = r.right - 120 + 10 * d;
        if (col == 1 && x >= r.left + 2 + dc.GetTextExtent(G(kTitles[1])).cx + d) {
            dc.SetTextColor(C(38));
            dc.TextOut(x, r.top, G("最活跃"));
        }
        return;
    }
    if (row - 1 >= static_cast<int>(pd.bars.size())) return;
    const PriceBar& b = pd.bars[static_cast<size_t>(row - 1)];
    // Sell and buy volume together; this sum is what maxBarVolume is compared with to find the
    // busiest price, which is written in C(38), the colour of the 最活跃 title.
    const uint64_t both = b.sellVolume + b.buyVolume;
    if (col == 0) {
        dc.SetTextColor(b.kind == 1 ? C(21) : b.kind == 2 ? C(20) : b.kind == 3 ? C(19) : C(14));
        dc.TextOut(r.left + 2, r.top,
                   Fmt(FormatOf("%%6.%df", static_cast<int>(pd.decimals)).c_str(),
                       b.price / static_cast<double>(pd.priceDivisor ? pd.priceDivisor : 1)));
        return;
    }
    if (col == 2) {
        dc.SetTextColor(C(31));
        // The buyers' part of the volume at this price: 30 bought and 70 sold gives 30.00%. A
        // price without either is written as 0.00% to avoid dividing by zero.
        dc.TextOut(r.left + 2, r.top,
                   both == 0 ? std::string("0.00%") : Fmt("%.2f%%", b.buyVolume * 100.0 / both));
        return;
    }
    const STKINFO* info = attr.stock.GetInfo();
    const uint64_t unit = info && info->volumeUnit ? info->volumeUnit : 1;
    dc.SetTextColor(both == pd.maxBarVolume ? C(38) : C(48));
    const std::string v = std::to_string(both / unit);
    const int field = VolumeField(dc, r, v.size(), d);
    // Sets the volume flush right in its field by counting digits: five digits of 8 pixels in a
    // field of 80 start at 38, which leaves 2 pixels before the bars.
    dc.TextOut(r.left + field - static_cast<int>(v.size()) * d - 2, r.top, v);
    const int h = r.Height() - 4;
    // Both bars are scaled by the busiest price, so that one fills the room. With 200 pixels and a
    // greatest volume of 1000, 300 sold and 200 bought give bars of 60 and 40. The bought bar
    // follows the sold one after 2 pixels, and the share after both.
    const int sellLen =
        pd.maxBarVolume ? static_cast<int>(static_cast<double>(b.sellVolume) / pd.maxBarVolume * W) : 0;
    const int buyLen =
        pd.maxBarVolume ? static_cast<int>(static_cast<double>(b.buyVolume) / pd.maxBarVolume * W) : 0;
    const int x0 = r.left + field;
    dc.FillRect({x0, r.top, x0 + sellLen, r.top + h}, C(19));
    dc.FillRect({x0 + sellLen + 2, r.top, x0 + sellLen + 2 + buyLen, r.top + h}, C(21));
    // The percentage written refers to the day's total volume, while the bar lengths refer to the
    // busiest price, so the two do not run in step.
    const double share = pd.totalVolume ? static_cast<double>(both) / pd.totalVolume * 100 : 0;
    dc.SetTextColor(both == pd.maxBarVolume ? C(38) : C(48));
    dc.TextOut(x0 + sellLen + 2 + buyLen + 5, r.top, Fmt("%.02f%%", share));
}

void TRendForm::DrawNatureCell(int col, int row, const plat::Rect& r, plat::Canvas& dc) {
    dc.FillRect(r, C(1));
    // Row 0 and the third column stay blank; the cells exist only to keep this grid aligned with
    // the price grid above it.
    if (col == 2 || row == 0) return;
    dc.SelectFont(DisplayFont(16));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    dc.SetTextColor(C(48));
    const TMarketData* m = MarketOf(attr.stock);
    const bool spot = m && m->info.marketType == 5;
    // The order is fixed by natureVolumes, which is read with the same index, and by the parts
    // read for the last four. The second name of each pair is the one for spot markets.
    static const char* const kNames[8][2] = {{"多换", "多换"}, {"空换", "空换"}, {"双开", "双订"},
                                             {"双平", "双转"}, {"多开", "多订"}, {"空开", "空订"},
                                             {"空平", "空转"}, {"多平", "多转"}};
    static const int kColours[8] = {21, 19, 21, 21, 21, 19, 21, 19};
    const int idx = row - 1;
    if (idx < 0 || idx >= 8) return;
    if (col == 0) {
        plat::Rect cr = r;
        dc.DrawText(G(kNames[idx][spot ? 1 : 0]), &cr,
                    plat::DT_CENTER | plat::DT_SINGLELINE | plat::DT_VCENTER);
        return;
    }
    const CDistributePrice& pd = priceDistribution;
    const int d = dc.GetTextExtent("8").cx;
    const int W = std::max(0, r.Width() - 120);
    const uint64_t v = pd.natureVolumes[idx], T = pd.totalVolume;
    const std::string text = std::to_string(v);
    const int field = VolumeField(dc, r, text.size(), d);
    dc.TextOut(r.left + field - static_cast<int>(text.size()) * d - 2, r.top, text);
    const int x0 = r.left + field, h = r.Height() - 4;
    // Unlike the price bars these are scaled by the total volume, so a nature that made up all
    // trades would fill the room. A total of 0 gives no bar.
    const int len = T ? static_cast<int>(static_cast<double>(v) / T * W) : 0;
    dc.FillRect({x0, r.top, x0 + len, r.top + h}, C(kColours[idx]));
    // The last four natures have a part that is marked inside their bar. With 100 of 1000 and a
    // room of 200 it is 20 pixels: 18 in C(48) and 2 of background that set it off from the rest.
    // Parts of 2 pixels or less are not marked.
    if (idx >= 4 && T) {
        const int part = static_cast<int>(static_cast<double>(pd.natureParts[idx - 4]) / T * W);
        if (part > 2) {
            dc.FillRect({x0, r.top, x0 + part, r.top + h}, C(1));
            dc.FillRect({x0, r.top, x0 + part - 2, r.top + h}, C(48));
        }
    }
    dc.TextOut(x0 + len + 5, r.top, Fmt("%.02f%%", T ? static_cast<double>(v) / T * 100 : 0));
}

// ---- the one-line header, progress and information window

std::vector<TRendForm::HeaderLineItem> TRendForm::HeaderLineItems() const {
    // Gives ten entries, labels and values in turn, or none when the security, quote or market is
    // missing. DrawHeaderLine spaces them by odd and even position, so an entry added alone would
    // upset the row.
    std::vector<HeaderLineItem> out;
    const STKINFO* info = attr.stock.GetInfo();
    const STKQUOTE* q = attr.stock.GetQuote();
    const TMarketData* m = MarketOf(attr.stock);
    if (!info || !q || !m) return out;
    // The quote's time: a night market's hours after midnight (24 to 47) read as the clock shows them.
    uint32_t hms = q->time & 0x3FFFF;
    int hour = TickHour(q->time);
    if (hour > 23) hour -= 24;
    // Puts the reduced hour back above the 12 bits of minute and second: 25:30:15 becomes 01:30:15
    // before the conversion to the reference time.
    hms = (hms & 0xFFF) | (static_cast<uint32_t>(hour) << 12);
    const uint32_t refer = ReferMgr().ExchangeToReferHms(attr.stock.market, hms);
    char caption[64];
    std::snprintf(caption, sizeof(caption), "[%02d:%02d:%02d] ", TickHour(refer), TickMinute(refer),
                  TickSecond(refer));
    out.push_back({caption + G("最新:"), C(30)});
    const int32_t R = static_cast<int32_t>(GetRefPrice(info)), last = VZ(q->last);
    const double D = info->divisor ? info->divisor : 1;
    const std::string pf = FormatOf("%%.%df", info->decimals);
    std::string value = "---";
    // With last and reference price the change is added: 35300 against 35000 with a divisor of 10
    // and one decimal reads 3530.0 +0.86%. Without a reference the price stands alone, and without
    // a last price there are dashes.
    if (last && R) {
        char b[64];
        std::snprintf(b, sizeof(b), (pf + " %+.2f%%").c_str(), last / D, (last - R) * 100.0 / R);
        value = b;
    } else if (last) {
        value = Fmt(pf.c_str(), last / D);
    }
    out.push_back({value, GetPriceColor(last, R)});
    auto field = [&](const char* label, uint32_t raw, bool equalColour) {
        out.push_back({G(label), C(30)});
        const int32_t p = VZ(raw);
        out.push_back({p ? Fmt(pf.c_str(), p / D) : "---", equalColour ? C(20) : GetPriceColor(p, R)});
    };
    field("今开:", q->open, false);
    field("最高:", q->high, false);
    field("最低:", q->low, false);
    // Class codes 100 to 199, except 130, label the reference as a settlement price, and all
    // others as a closing price. The figure is the same field either way.
    const int classCode = m->ClassCode(info->classIndex);
    field(classCode >= 100 && classCode <= 199 && classCode != 130 ? "昨结:" : "昨收:",
          static_cast<uint32_t>(R), true);
    return out;
}

void TRendForm::DrawHeaderLine(int x, plat::Canvas* target) {
    // While data is loading the progress bar occupies this strip, and with the information panel
    // shown the line is left out altogether.
    if (loadProgress != 100 || Panel1->isVisibleTo(this)) return;
    if (!target && chartBitmap.IsNull()) return;
    // Called with a canvas it paints as part of a full redraw and leaves the repaint to the
    // caller. Called without one it opens the bitmap itself and asks at the end for just the top
    // strip, so the line can be renewed between redraws. The other drawing methods that take a
    // canvas pointer work the same way.
    std::optional<plat::Canvas> own;
    if (!target) own.emplace(chartBitmap.image.get());
    plat::Canvas& dc = target ? *target : *own;
    const STKINFO* info = attr.stock.GetInfo();
    const STKQUOTE* q = attr.stock.GetQuote();
    const TMarketData* m = MarketOf(attr.stock);
    if (!info || !q || !m) return;
    // Clears the rest of the row before writing, since new texts may be shorter than the old. This
    // also removes the spreads and links, which is why they are drawn again further down.
    dc.FillRect({x, 0, width() - 1, 18}, C(1));
    dc.SelectFont(DisplayFont(16));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    const std::vector<HeaderLineItem> items = HeaderLineItems();
    for (size_t i = 0; i < items.size(); ++i) {
        dc.SetTextColor(items[i].colour);
        dc.TextOut(x, 3, items[i].text);
        // A label runs into its value; a value keeps 8 pixels to the next label.
        x += dc.GetTextExtent(items[i].text).cx + (i % 2 ? 8 : 0);
    }
    if (OverlaysShown()) DrawOverlaySpreads(&dc, x, 3);
    // Stored so that chartRect.left + headerFreeWidth + 143 is exactly where the texts ended, the
    // limit both link methods test against.
    headerFreeWidth = x - chartRect.left - 143;
    // A link that the texts have reached is not drawn, and its rectangle is emptied so that no
    // mouse position can fall within it.
    if (x < overlayButtonRect.left)
        DrawOverlayButton(&dc);
    else
        overlayButtonRect = {};
    if (x < optionButtonRect.left)
        DrawOptionButton(&dc);
    else
        optionButtonRect = {};
    if (!target) update(0, 0, width(), 19);
}

void TRendForm::DrawLoadProgress(plat::Canvas* target) {
    // A progress of 100 means that nothing is being loaded, so the bar is drawn only below that,
    // over the top 18 pixels of the chart.
    if (loadProgress == 100 || chartBitmap.IsNull()) return;
    const int w = chartRect.Width();
    if (w < 4) return;
    std::optional<plat::Canvas> own;
    if (!target) own.emplace(chartBitmap.image.get());
    plat::Canvas& dc = target ? *target : *own;
    DrawLoadBar(dc, chartRect, 18, loadProgress, C(33), C(1), DisplayFont(16));
    if (!target) update(chartRect.left, chartRect.top, w, 18);
}

// Fills the floating window for the point under the cursor. With trendPoint the record is a minute
// of the trend set, otherwise a tick; the two carry their time differently. x is needed to find
// the day and the average. A null record shows dashes.
void TRendForm::UpdateWatchPage(int x, const TrendPoint* rec, bool trendPoint, bool pastDay) {
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* m = MarketOf(attr.stock);
    if (!info || !m) return;
    QLabel* const* L = WatchLabels;
    const int decimals = convertedDisplay ? unitDecimals : info->decimals;
    const double f = trendPoint && convertedDisplay ? priceFactor : 1.0;
    const std::string vf = FormatOf("%%-8.%df", decimals);
    L[5]->setText(QString::fromUtf8("均价"));
    const int kind = m->info.marketType;
    L[11]->setText(QString::fromUtf8(kind != 0 && kind != 6 ? "持仓" : "金额"));
    // A past day has no change against today's reference price, so those labels are hidden. The
    // ones under them move up by 58 pixels, from 132 to 74 for the first, and the window is
    // shortened to the last label.
    for (int n : {3, 8, 16, 17})
        L[n]->setVisible(!pastDay);
    const int tops[6] = {pastDay ? 74 : 132,  pastDay ? 87 : 145,  pastDay ? 103 : 161,
                         pastDay ? 116 : 174, pastDay ? 132 : 190, pastDay ? 145 : 203};
    const int order[6] = {4, 9, 5, 10, 11, 12};
    for (int i = 0; i < 6; ++i)
        L[order[i]]->move(L[order[i]]->x(), tops[i]);
    WatchPage->resize(WatchPage->width(), L[12]->y() + L[12]->height() + 2);
    auto set = [&](int n, const std::string& gbkOrUtf8, plat::Color colour, bool gbk = false) {
        L[n]->setText(QString::fromUtf8(gbk ? plat::GbkToUtf8(gbkOrUtf8).c_str() : gbkOrUtf8.c_str()));
        QPalette p = L[n]->palette();
        p.setColor(QPalette::WindowText, controls::ToQColor(colour));
        L[n]->setPalette(p);
    };
    if (!rec) {
        for (int n : {6, 7, 8, 17, 9, 10, 12})
            set(n, "------", C(31));
        set(13, "", C(31));
        return;
    }
    const double div = info->divisor ? info->divisor : 1;
    const int32_t ref = VZ(GetRefPrice(info));
    const int32_t price = VZ(static_cast<uint32_t>(rec->rawPrice));
    char b[64];
    if (trendPoint) {
        const _TickData* day = nullptr;
        // Finds the day by the column under the cursor when several days stand side by side. An x
        // outside all the rectangles falls back to the newest day.
        for (int i = 0; i < trendSet.DayCount() && !day; ++i)
            if (trendSet.dayRects.size() > static_cast<size_t>(i) && trendSet.dayRects[i].left <= x &&
                x <= trendSet.dayRects[i].right)
                day = trendSet.Day(i);
        if (!day) day = trendSet.Last();
        int hour = rec->hour;
        // A day whose hours are marked as shifted by -1 has 24 taken off, so that the date and
        // hour given to the conversions below belong together.
        if (day && day->hoursShifted == -1) hour -= 24;
        DATETIME dt = day ? m->TradeDayToNight(day->tradeDate) : m->tradeDate;
        dt.hour = hour;
        dt.minute = rec->minute;
        const DATETIME normal = dt.ExtendedToNormal(m->GetFridayExValue());
        const DATETIME refer = ReferMgr().ExchangeToRefer(attr.stock.market, normal);
        std::snprintf(b, sizeof(b), "%d%02d%02d", refer.year, refer.month, refer.day);
        set(6, b, C(31));
        std::snprintf(b, sizeof(b), "%02d:%02d", refer.hour, refer.minute);
        set(13, b, C(31));
        set(7, Fmt(vf.c_str(), price * f / div), pastDay ? C(20) : GetPriceColor(price, ref), false);
        // The change is scaled by the conversion factor, and the percentage divides by the scaled
        // reference, so the factor cancels: 300 on 35000 is 0.86% in either unit. Without a
        // reference the percentage is dashes.
        const int64_t c = static_cast<int64_t>((price - ref) * f);
        set(8, Fmt(vf.c_str(), c / div), c > 0 ? C(21) : c < 0 ? C(19) : C(20));
        set(17, ref == 0 ? std::string("------") : Fmt("%+.2f%%", c * 100.0 / (ref * f)),
            c > 0   ? C(21)
            : c < 0 ? C(19)
                    : C(20));
    } else {
        DATETIME dt{};
        // For a tick the hour field holds a whole packed time and not an hour, so date and time
        // are both unpacked from it.
        dt.FromPackTime(static_cast<PACKTIME>(rec->hour));
        std::snprintf(b, sizeof(b), "%02d-%02d", dt.month, dt.day);
        set(6, b, C(31));
        DATETIME refer = ReferMgr().ExchangeToRefer(attr.stock.market, dt);
        std::snprintf(b, sizeof(b), "%02d:%02d", refer.hour, refer.minute);
        set(13, b, C(31));
        set(7, Fmt(vf.c_str(), price / div), GetPriceColor(price, ref));
        const int64_t c = price - ref;
        set(8, Fmt(vf.c_str(), c / div), c > 0 ? C(21) : c < 0 ? C(19) : C(20));
        set(17, ref == 0 ? std::string("------") : Fmt("%+.2f%%", c * 100.0 / ref),
            c > 0   ? C(21)
            : c < 0 ? C(19)
                    : C(20));
    }
    const double unit = info->volumeUnit ? info->volumeUnit : 1;
    set(9, Fmt("%-.0f", rec->volume / unit), C(33));
    const bool tick = TickChartShown();
    // The average comes from the model of the chart on display, at the column and not from the
    // record. It is multiplied back by the divisor for the colour, as the reference is in stored
    // units.
    const double avg = tick ? tickChart.AverageAtX(x) / div : trendSet.AverageAtX(x) * f / div;
    set(10, Fmt(vf.c_str(), avg), pastDay ? C(20) : GetPriceColor(static_cast<int32_t>(avg * div), ref));
    // These market types show the turnover, which a tick does not have, hence the dashes there;
    // type 3 shows 0. The other types show the open interest in the same label.
    if (kind == 0 || kind == 2 || kind == 3 || kind == 6)
        set(12, tick || !trendPoint ? std::string("------") : Fmt("%-.0f", kind == 3 ? 0.0 : rec->amount),
            C(33));
    else
        set(12, std::to_string(rec->openInterest), C(33));
}

// ---- header links and overlay spreads

void TRendForm::DrawOptionButton(plat::Canvas* target) {
    // The query is a hook that may not be set, and it is tested before it is called. A security
    // without options gets no link, and the emptied rectangle leaves nothing to hover over.
    auto& optionsOf = GetOptionQueries().optionsOf;
    const bool underlying = optionsOf && !optionsOf(attr.stock).empty();
    if (!underlying) {
        optionButtonRect = {};
        return;
    }
    int x = chartRect.right - 120;
    if (!Panel1->isVisibleTo(this) || PanelLeft()) x = chartRect.right - 140;
    // With the chart from 0 to 800 and no panel on the right the link starts at 660. It is given
    // up when the header texts end beyond that, when the set has no day, or when there is no
    // bitmap.
    if (x < chartRect.left + headerFreeWidth + 143 || trendSet.DayCount() == 0 || chartBitmap.IsNull()) {
        optionButtonRect = {};
        return;
    }
    std::optional<plat::Canvas> own;
    if (!target) own.emplace(chartBitmap.image.get());
    plat::Canvas& dc = target ? *target : *own;
    plat::FontSpec spec = DisplayFontSpec(DisplaySettings.fonts[15]);
    spec.underline = true;
    dc.SelectFont(plat::CreateFont(spec));
    const std::string text = G("查看期权");
    const plat::Size s = dc.GetTextExtent(text);
    // Tested against the rectangle of the last drawing, since the new one is set only further
    // down. As the place seldom moves between drawings, the highlight follows the mouse when the
    // link is drawn again.
    const bool hover = mousePosChart.x >= optionButtonRect.left && mousePosChart.x < optionButtonRect.right &&
                       mousePosChart.y >= optionButtonRect.top && mousePosChart.y < optionButtonRect.bottom;
    dc.SetTextColor(hover        ? plat::Rgb(255, 150, 63)
                    : Dark(C(1)) ? plat::Rgb(127, 191, 255)
                                 : plat::Rgb(11, 95, 135));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    optionButtonRect = {x, 3, x + s.cx, 3 + s.cy};
    dc.TextOut(x, 3, text);
    if (!target) update(x, 3, s.cx, s.cy);
}

void TRendForm::DrawOverlayButton(plat::Canvas* target) {
    // Overlays belong to the minute trend, so the tick chart shows no such link.
    if (TickChartShown()) {
        overlayButtonRect = {};
        return;
    }
    int x = chartRect.right - 180;
    if (!Panel1->isVisibleTo(this) || PanelLeft()) x = chartRect.right - 200;
    if (x < chartRect.left + headerFreeWidth + 143 || chartBitmap.IsNull()) {
        overlayButtonRect = {};
        return;
    }
    auto& optionsOf = GetOptionQueries().optionsOf;
    // Without the option link this one moves into its place: on a chart 800 wide 800 - 200 + 60 =
    // 660, the same x the option link would have. The test for room above is made before the move,
    // with the smaller x.
    if (!(optionsOf && !optionsOf(attr.stock).empty())) x += 60;
    if (trendSet.DayCount() == 0) return;
    std::optional<plat::Canvas> own;
    if (!target) own.emplace(chartBitmap.image.get());
    plat::Canvas& dc = target ? *target : *own;
    plat::FontSpec spec = DisplayFontSpec(DisplaySettings.fonts[15]);
    spec.underline = true;
    dc.SelectFont(plat::CreateFont(spec));
    const std::string text = G("商品叠加");
    const plat::Size s = dc.GetTextExtent(text);
    const bool hover = mousePosChart.x >= overlayButtonRect.left &&
                       mousePosChart.x < overlayButtonRect.right &&
                       mousePosChart.y >= overlayButtonRect.top && mousePosChart.y < overlayButtonRect.bottom;
    dc.SetTextColor(hover        ? plat::Rgb(255, 150, 63)
                    : Dark(C(1)) ? plat::Rgb(127, 191, 255)
                                 : plat::Rgb(11, 95, 135));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    overlayButtonRect = {x, 3, x + s.cx, 3 + s.cy};
    dc.TextOut(x, 3, text);
    if (!target) update(x, 3, s.cx, s.cy);
}

void TRendForm::DrawOverlaySpreads(plat::Canvas* target, int x, int y) {
    if (!OverlaysShown() || chartBitmap.IsNull()) return;
    std::optional<plat::Canvas> own;
    if (!target) own.emplace(chartBitmap.image.get());
    plat::Canvas& dc = target ? *target : *own;
    const int right = width() - 1 - VisiblePanelWidth();
    // Clears just the stretch up to the overlay link. That link's left edge, as last drawn, is
    // also the limit for the entries below.
    dc.FillRect({x, 3, std::max(x, overlayButtonRect.left), 18}, C(1));
    dc.SelectFont(DisplayFont(16));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    // Writes a text at the current x and returns its width. It does not move x itself; the callers
    // add the width and their own spacing.
    auto draw = [&](const std::string& text, plat::Color colour) {
        plat::Rect r{x, y + 1, right, 18};
        dc.SetTextColor(colour);
        dc.DrawText(text, &r, plat::DT_LEFT | plat::DT_SINGLELINE | plat::DT_NOPREFIX);
        return dc.GetTextExtent(text).cx;
    };
    int prev = draw(G("叠加"), C(30));
    const STKINFO* mi = attr.stock.GetInfo();
    if (!mi) return;
    // The last price, or the reference price before the first trade, so that a spread can be shown
    // from the opening on. It is 0 when neither is known.
    auto priceOf = [](const STKINFO* info, STKPTR s) {
        const STKQUOTE* q = s.GetQuote();
        const double d = info->divisor ? info->divisor : 1;
        double p = q ? VZ(q->last) / d : 0;
        if (p == 0 && GetRefPrice(info) != 0) p = GetRefPrice(info) / d;
        return p;
    };
    const double M = priceOf(mi, attr.stock);
    int i = 0;
    for (COverlappedStock* o = overlayList; o && i < kMaxOverlays; o = o->next, ++i) {
        x += prev + 6;
        // The whole entry is measured with dashes for the value before anything of it is written.
        // One that would reach the overlay link ends the row, so no entry is cut in half.
        char probe[80];
        std::snprintf(probe, sizeof(probe), G("[%s 价差:------]").c_str(), o->code);
        if (x + dc.GetTextExtent(probe).cx > overlayButtonRect.left) break;
        char head[64];
        std::snprintf(head, sizeof(head), G("[%s 价差:").c_str(), o->code);
        x += draw(head, C(6 + i)) + 1;
        const STKINFO* oi = o->stock.GetInfo();
        const double O = oi ? priceOf(oi, o->stock) : 0;
        double spread = M - O;
        bool shown = !(O == 0 && M == 0);
        // With the crosshair on, the spread is that of the minute under the cursor. Both points
        // must stand at the same x; if the overlay has no record for that minute the value is
        // dashes rather than a difference between two different times.
        if (crossHairOn) {
            bool past = false;
            const TrendPoint* a = trendSet.PointAtX(mousePosChart.x, &past);
            const TrendPoint* b = trendSet.OverlayPointAtX(mousePosChart.x, i, &past);
            if (a && b && a->x == b->x)
                spread = static_cast<double>(a->price) - b->price;
            else
                shown = false;
        }
        // The security less the overlay: 3530.0 against 3512.5 reads 17.5 in C(21). The decimals
        // are those of the security on display, whatever the overlay has.
        const std::string value = shown ? Fmt(FormatOf("%%.%df", mi->decimals).c_str(), spread) : "---";
        x += draw(value, spread > 0 ? C(21) : C(19));
        prev = draw("]", C(6 + i));
    }
    if (!target) update(0, 0, width(), 19);
}

// ---- the crosshair: exclusive-or marks in the chart bitmap, shown by repainting their strips

namespace {

// Expects the pen and the exclusive-or mode to be set. Drawing the same line a second time
// restores the pixels under it, which holds only with the same end points and pen.
void XorLine(plat::Canvas& dc, int x1, int y1, int x2, int y2) {
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
}

} // namespace

void TRendForm::DrawCrossHairAt(int x, int y, const std::string& value, const std::string& time, int right,
                                int timeY) {
    if (chartBitmap.IsNull()) return;
    // The plot of the chart now on display. Erasing uses the plot of this call and not that of the
    // earlier one, so lines may not outlive a change of layout; the full redraws reset the drawn
    // state for this reason.
    const RECT plot = attr.viewFlags ? tickChart.GetPlotRect() : trendSet.GetPlotRect();
    {
        plat::Canvas dc(chartBitmap.image.get());
        dc.SetPen(C(16));
        dc.SetRop2(plat::R2_XORPEN);
        // Takes the old lines off before the new ones go in. The position (0, 0) stands for no
        // crosshair.
        if (crossLinesDrawn_ && (crossDrawnPos.x || crossDrawnPos.y)) {
            XorLine(dc, plot.left, crossDrawnPos.y, plot.right, crossDrawnPos.y);
            XorLine(dc, crossDrawnPos.x, plot.top, crossDrawnPos.x, plot.bottom);
        }
        XorLine(dc, plot.left, y, plot.right, y);
        XorLine(dc, x, plot.top, x, plot.bottom);
    }
    // Strips three pixels wide around the new and the old lines are repainted instead of the whole
    // chart, which keeps mouse moves cheap.
    update(plot.left, y - 1, plot.Width(), 3);
    update(x - 1, plot.top, 3, plot.Height());
    if (crossDrawnPos.x || crossDrawnPos.y) {
        update(plot.left, crossDrawnPos.y - 1, plot.Width(), 3);
        update(crossDrawnPos.x - 1, plot.top, 3, plot.Height());
    }
    // Must follow the erasing and the strips above, since it overwrites crossDrawnPos with the new
    // place.
    DrawCursorLabels(x, y, value, time, right, timeY);
    crossLinesDrawn_ = true;
}

void TRendForm::DrawCursorLabels(int x, int y, const std::string& value, const std::string& time, int right,
                                 int timeY) {
    // The two small images are made once and used again for each move; FormPaint copies them from
    // here. A text wider than 80 or higher than 30 pixels is cut off by the image.
    for (auto& b : crossLabelBitmaps)
        if (!b) b = std::make_unique<QImage>(80, 30, QImage::Format_RGB32);
    const bool dark = Dark(C(1));
    const plat::Color blue = plat::Rgb(0, 97, 255), white = plat::Rgb(255, 255, 255);
    const plat::Font f10 = DisplayFont(10);
    // Draws one label, blue on white on a light background and the reverse on a dark one, and
    // returns the size of the text alone. The box is larger by 4 in width and extra in height,
    // which the rectangles below add again.
    auto render = [&](QImage& img, const std::string& text, int extra) {
        plat::Canvas c(&img);
        c.SelectFont(f10);
        const plat::Size s = c.GetTextExtent(text);
        const plat::Rect box{0, 0, s.cx + 4, s.cy + extra};
        c.FillRect({0, 0, 80, 30}, C(1));
        c.FillRect(box, dark ? blue : white);
        c.FrameRect(box, dark ? white : blue);
        c.SetBkMode(plat::BK_TRANSPARENT);
        c.SetTextColor(dark ? white : blue);
        c.TextOut(2, 2, text);
        return s;
    };
    const plat::Size vs = render(*crossLabelBitmaps[0], value, 4);
    const plat::Size ts = render(*crossLabelBitmaps[1], time, 3);
    // Labels are overlays of the window: the bitmap keeps the chart, the paint puts them on.
    const int rightMargin = attr.viewFlags ? tickChart.rightMargin : trendSet.rightMargin;
    // The old labels are not in the bitmap, so their area only needs a repaint. It is taken
    // generously, because the sizes of the old texts are no longer known here.
    if (crossDrawnPos.x || crossDrawnPos.y) {
        int W = 80;
        if (percentLabelSize.cx > 80 && percentLabelSize.cx <= right) W = percentLabelSize.cx + 5;
        update(right - W, crossDrawnPos.y - 30, W, 30);
        update(crossDrawnPos.x - ts.cx - 50, timeY + 1, 300, 30);
    }
    // The value label stands on its line, with its lower edge at y, and starts at the right
    // margin. An empty text gives an empty rectangle, which FormPaint skips.
    labelValue_ = value.empty() ? QRect() : QRect(right - rightMargin, y - vs.cy - 4, vs.cx + 4, vs.cy + 4);
    int tx = x;
    // Keeps the time label inside the chart: with the right edge at 800, a text of 30 and the
    // cursor at 780, the label would end at 814 and is moved to 766.
    if (tx + ts.cx + 4 >= right) tx = right - ts.cx - 4;
    labelTime_ = time.empty() ? QRect() : QRect(tx, timeY + 1, ts.cx + 4, ts.cy + 3);
    update(labelValue_);
    update(labelTime_);
    // Recorded here and not with the lines, so the position is known even when only the labels are
    // shown; crossLinesDrawn_ tells whether lines are in the bitmap as well.
    crossDrawnPos = {x, y};
}

void TRendForm::EraseCrossHair() {
    // The lines are drawn a second time only if they are known to be in the bitmap; otherwise the
    // exclusive-or would put them in. Afterwards the lines, labels and position are all forgotten
    // and the chart is repainted, so a second call changes nothing in the bitmap.
    if (!chartBitmap.IsNull() && (crossDrawnPos.x || crossDrawnPos.y) && crossLinesDrawn_) {
        const RECT plot = attr.viewFlags ? tickChart.GetPlotRect() : trendSet.GetPlotRect();
        plat::Canvas dc(chartBitmap.image.get());
        dc.SetPen(C(16));
        dc.SetRop2(plat::R2_XORPEN);
        XorLine(dc, plot.left, crossDrawnPos.y, plot.right, crossDrawnPos.y);
        XorLine(dc, crossDrawnPos.x, plot.top, crossDrawnPos.x, plot.bottom);
    }
    labelValue_ = labelTime_ = QRect();
    crossLinesDrawn_ = false;
    update(chartRect.left, chartRect.top, chartRect.Width(), chartRect.Height());
    crossDrawnPos = {0, 0};
}

// Moves a level drag line: the second pair of points is the line of the call before, taken off by
// drawing it again, and the first pair is the new one. A y of 0 in the second pair means there is
// no old line yet. The bitmap must not be redrawn between two calls.
void TRendForm::DrawDragLines(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    if (chartBitmap.IsNull()) return;
    {
        plat::Canvas dc(chartBitmap.image.get());
        dc.SetPen(C(16));
        dc.SetRop2(plat::R2_XORPEN);
        if (y3 && y4) XorLine(dc, x3, y3, x4, y4);
        XorLine(dc, x1, y1, x2, y2);
    }
    if (y3) update(x3, y3 - 1, x4 - x3, 3);
    update(x1, y1 - 1, x2 - x1, 3);
}
