// The K-line chart's rendering pass, its presentation with the drawn lines and the cursor, and its keys
// and mouse.
#include "chart/Techfm.h"

#include "chart/ChartServices.h"
#include "formula/IndexLibrary.h"
#include "formula/IndexPaint.h"
#include "formula/IndexScale.h"
#include "formula/Qzindex.h"
#include "foundation/CheckItems.h"
#include "foundation/UtilData.h"
#include "platform/Canvas.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "views/Cview.h"

#include "chart/TrendSupport.h"
#include "chart/lines/Luoli.h"
#include "quotelist/Reptform.h"
#include "marketdata/ReferMgr.h"
#include "marketdata/StockLookup.h"
#include "views/Cview.h"

#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

namespace {
// Periods are looked up by their cycle code, so the order of the table is the order of the codes.
// A code of 15 or more gives an empty string. The texts are UTF-8 and callers convert them before
// drawing.
const char* PeriodName(uint8_t cycle) {
    static const char* kNames[15] = {"即时", "1分", "3分",  "任意分", "5分",    "15分",  "30分", "60分",
                                     "日线", "周线", "月线", "季线", "任意天", "120分", "240分"};
    return cycle < 15 ? kNames[cycle] : "";
}
// An index outside the colour table gives colour value 0 instead of reading past the array.
plat::Color Slot(int slot) {
    return slot >= 0 && slot < kColorCount ? static_cast<plat::Color>(DisplaySettings.colors[slot]) : 0;
}
// The chart's titles are built and drawn as GBK, while the literals here are UTF-8. Every literal
// joined to a title has to pass through this first.
std::string Gbk(const std::string& utf8) {
    return plat::Utf8ToGbk(utf8);
}
// Declared ahead because DrawZoneInterval needs it before its definition further down.
bool DarkBackground();
} // namespace

// Takes a snapshot of every pane for the drawn-line layer, with the pane number equal to the
// position in the vector. The value ranges are those RenderPane stored last, so lines are placed
// on the scale that is on the screen. The snapshot holds plain pointers into timeAxis and bars; it
// is built afresh for each paint or mouse event and must not be kept across a change of either
// vector.
std::vector<TechPaneGeometry> TTechForm::PaneGeometries() const {
    std::vector<TechPaneGeometry> out;
    const int32_t first = FirstVisibleBar();
    const int32_t visible = VisibleBarCount();
    for (int i = 0; i < paneCount; ++i) {
        TechPaneGeometry g;
        g.pane = i;
        g.plot = PlotRect(i);
        // The plot handed out starts below the caption line, so a value never maps onto the
        // captions.
        g.plot.top += kTechCaptionHeight;
        g.minimum = paneRanges[i][0];
        g.maximum = paneRanges[i][1];
        g.reversed = PaneReversed(i);
        g.logarithmic = PaneLogarithmic(i);
        g.width = kTechBarWidth[zoomLevel];
        g.gap = kTechBarGap[zoomLevel];
        // Both counts are clamped before the cast: a negative first bar would otherwise become a
        // huge unsigned index.
        g.first = static_cast<uint32_t>(std::max(0, first));
        g.visible = static_cast<uint32_t>(std::max(0, visible));
        g.times = timeAxis.data();
        g.timeCount = static_cast<uint32_t>(timeAxis.size());
        g.bars = bars.data();
        g.barCount = barCount;
        g.stock = attr.stock;
        g.cycle = attr.period;
        g.cycleCount = static_cast<uint32_t>(attr.topRowOrDays);
        out.push_back(g);
    }
    return out;
}

// Builds the whole chart bitmap. The order matters: the background and the statistics band come
// first, then the panes, which also fix the value ranges, then the frame, and last the quote line
// and the captions on top. With the bar table shown, the table is refreshed instead and the bitmap
// stays untouched. Nothing is counted or drawn while there is no bitmap.
void TTechForm::RenderChart() {
    // Whatever is drawn shows every live update that came before it.
    TakeLiveUpdates();
    if (BarTableShown()) {
        ++renders_;
        RefreshBarTable();
        return;
    }
    if (!surface.HasBitmap()) return;
    ++renders_;
    // One selection for the whole pass: the indicator painters draw inside it.
    plat::Canvas* dc = surface.Select();
    dc->FillRect({0, 0, surface.Width(), surface.Height()}, Slot(0));
    quoteWidth = 0;
    DrawZoneInterval(*dc);
    for (int i = 0; i < paneCount; ++i)
        RenderPane(i);
    RenderFrame(*dc);
    // A zoom or a scroll moves the bars under the crosshair, not the crosshair: the bar it names is the one
    // now under its line, for the captions, the time label and the data window alike.
    const int32_t named = cursorBar;
    cursorBar =
        crosshairOn && !timeAxis.empty() && InPlotArea(crosshairPoint) ? BarUnder(crosshairPoint.x) : -1;
    DrawQuoteLine(*dc);
    DrawIndicatorCaptions(*dc);
    surface.Deselect();
    // Bit 2 asks for a new rendering and FormPaint tests it. A pass that returned early above
    // leaves the bit as it was.
    renderFlags &= ~2;
    // The data window is refreshed after the bitmap is released, and just when the crosshair now
    // names another bar.
    if (cursorBar != named) UpdateBarInfoBox();
}

// Draws one pane in three stages: find the value range of the visible bars, store it in paneRanges
// and draw the scale, then paint overlays and indicators in that range. The stored range is what
// PaneGeometries and SelectAt later use to turn pixels into values, so it must be written before
// anything is hit-tested. A pane without an indicator or too low for its caption returns at once
// and keeps its former range.
void TTechForm::RenderPane(int pane) {
    CQzIndex* head = chains[pane];
    const plat::Rect plot = PlotRect(pane);
    if (!head || plot.right <= plot.left || plot.bottom - plot.top <= kTechCaptionHeight) return;
    const uint32_t first = static_cast<uint32_t>(std::max(0, FirstVisibleBar()));
    const uint32_t visible = static_cast<uint32_t>(std::max(0, VisibleBarCount()));
    const uint32_t tc = static_cast<uint32_t>(timeAxis.size());
    const bool reversed = PaneReversed(pane);
    // Comparison overlays and an arbitrage pair share the overlays list, so both flags are needed
    // to tell them apart. At most one of the two is true.
    const bool mainWithOverlays = pane == 0 && overlays && !IsArbitrage();
    // The arbitrage pair's lines alone make the main pane of an arbitrage chart: the indicators chained
    // after them run over the partner's prices and have no place on the pair's scale.
    const bool arbitrageMain = pane == 0 && IsArbitrage();
    // When false, the head indicator is measured and painted without those chained behind it. In
    // the main pane this is so with any overlay; sub-chart panes use their whole chain.
    const bool withChain = !mainWithOverlays && !arbitrageMain;
    const BAR* ownBars = bars.data();
    uint32_t ownCount = barCount;
    uint32_t partnerCount = 0;
    // On an arbitrage chart the bars are the partner's, taken from the first overlay. The comma
    // joins both assignments under the one condition, so ownCount cannot keep the main security's
    // count.
    if (arbitrageMain) ownBars = AgentBars(overlays->barAgent, &partnerCount), ownCount = partnerCount;
    if (head->name[0] && !arbitrageMain)
        head->PaintBackground(&surface, securityName, attr.period, attr.topRowOrDays, securityInfo, plot,
                              first, visible, timeAxis.data(), tc, ownBars, ownCount, reversed, withChain);
    double lo = 0, hi = 0;
    bool have = head->GetValueRange(plot, first, visible, timeAxis.data(), tc, ownBars, ownCount, &lo, &hi,
                                    reversed, withChain);
    // Mode 0 puts the overlays on the main scale, so their values widen it. With the chart at 10
    // to 12 and an overlay at 9 to 11.5, the shared range becomes 9 to 12. If the chart itself had
    // no values, the first overlay that has some starts the range.
    if (mainWithOverlays && overlays->mode == 0)
        for (COverlappedStock* o = overlays; o; o = o->next) {
            uint32_t n = 0;
            const BAR* rec = AgentBars(o->barAgent, &n);
            double a = 0, b = 0;
            auto* oi = static_cast<CQzIndex*>(o->indicators);
            if (oi && oi->GetValueRange(plot, first, visible, timeAxis.data(), tc, rec, n, &a, &b, reversed,
                                        true)) {
                lo = have ? std::min(lo, a) : a;
                hi = have ? std::max(hi, b) : b;
                have = true;
            }
        }
    // The main pane keeps its margins above and below the values.
    if (pane == 0) {
        // Without any value the main pane gets the tiny range 0 to 0.0001, so that the range is
        // never empty. Sub-chart panes are not padded.
        if (have)
            TechPadRange(&lo, &hi, plot.bottom - plot.top, reversed);
        else
            lo = 0, hi = 0.0001;
    }
    // Stored before the early return below, so a pane without values also replaces its former
    // range.
    paneRanges[pane][0] = lo;
    paneRanges[pane][1] = hi;
    const bool logAxis = PaneLogarithmic(pane);
    // Property bit 0x20 hides the price axis and bit 0x40 moves it to the right side. The same two
    // bits are tested wherever the axis column is laid out or framed.
    const bool hidden = attr.propertyFlags & 0x20;
    const bool right = attr.propertyFlags & 0x40;
    const plat::Rect& r = paneRects[pane];
    // The scale takes the strip between the plot and the pane's edge on the axis side, starting at
    // the pane's top and ending where the plot ends.
    const plat::Rect scale = right ? plat::Rect{plot.right, r.top, r.right, plot.bottom}
                                   : plat::Rect{r.left, r.top, plot.left, plot.bottom};
    const double base = pane == 0 && axisMode == 1 ? PercentageBase(lo) : 0;
    // Converted prices are the main pane's; overlays and sub-chart panes keep their own units.
    const double factor = pane == 0 && convertedDisplay ? priceFactor : 1.0;
    // The scale's mode is 2 for logarithmic, 1 for percentages of the base and 0 for plain values.
    // The logarithmic test comes first, and percentages are possible in the main pane alone.
    if (have && !hidden)
        head->PaintScale(&surface, plot, scale, lo, hi, base,
                         logAxis                      ? 2
                         : pane == 0 && axisMode == 1 ? 1
                                                      : 0,
                         right ? 1 : 0, reversed, factor);
    const double w = kTechBarWidth[zoomLevel], g = kTechBarGap[zoomLevel];
    if (!have) return;
    // The price pane of a normal chart carries the account's positions and working orders; the profit
    // of a position runs against the security's last price.
    IndexBookOverlay book;
    const bool withBook = pane == 0 && !IsArbitrage();
    // The property flag takes away the position and order lines, but the book itself is still
    // passed on below, then carrying no more than the last price.
    if (withBook && !(attr.propertyFlags & PROP_HIDE_BOOK_LINES)) {
        book.positions = chartBookPositions;
        book.positionCount = 4;
        book.orders = chartBookOrders;
        book.orderCount = 4;
    }
    // The quote holds prices as scaled numbers. A last price of 12345 with a divisor of 100 gives
    // 123.45; a missing or zero divisor counts as 1. The divisor is cast to double so that the
    // decimals are not cut off.
    if (withBook)
        if (const STKQUOTE* q = attr.stock.GetQuote())
            book.lastPrice =
                q->last / double(securityInfo && securityInfo->divisor ? securityInfo->divisor : 1);
    // The overlays first, so that the chart's own bars lie on top of them.
    if (mainWithOverlays)
        for (COverlappedStock* o = overlays; o; o = o->next) {
            uint32_t n = 0;
            const BAR* rec = AgentBars(o->barAgent, &n);
            auto* oi = static_cast<CQzIndex*>(o->indicators);
            // An overlay without an indicator or whose bars have not been obtained is skipped, and
            // the others are still drawn.
            if (!oi || !rec) continue;
            double a = lo, b = hi;
            // An overlay in any mode but 0 is stretched over the pane in a padded range of its
            // own, so it compares shapes and not prices. SelectAt repeats this calculation for its
            // hit test; the two have to stay alike or clicks miss the painted line.
            if (o->mode != 0) {
                if (oi->GetValueRange(plot, first, visible, timeAxis.data(), tc, rec, n, &a, &b, reversed, true))
                    TechPadRange(&a, &b, plot.bottom - plot.top, reversed);
                else
                    a = 0, b = 0.0001;
            }
            // An overlay is drawn logarithmically just when its lowest value is above zero, since
            // a logarithm needs positive values. Its factor is 1.0 because converted prices belong
            // to the main security.
            oi->Paint(&surface, plot, first, visible, timeAxis.data(), tc, rec, n, w, g, a, b, reversed, 1.0,
                      true, AntiAlias, nullptr, logAxis && a > 0);
        }
    // Painted last to lie over the overlays. Bit 1 of renderFlags switches antialiasing off for
    // this pass, whatever the user's setting.
    head->Paint(&surface, plot, first, visible, timeAxis.data(), tc, ownBars, ownCount, w, g, lo, hi,
                reversed, factor, withChain, AntiAlias && !(renderFlags & 1), withBook ? &book : nullptr,
                logAxis);
}

// The interval of the statistics dialog over the main pane: dotted lines at its first and last bar and
// a translucent band between them, under the bars.
void TTechForm::DrawZoneInterval(plat::Canvas& dc) {
    const plat::Rect& r0 = paneRects[0];
    // Needs both ends of the interval and a pane higher than 41 pixels: the band leaves out 26
    // pixels at the top and 15 at the bottom.
    if (!zoneFrom || !zoneTo || paneCount < 1 || r0.bottom - r0.top <= 41 || timeAxis.empty()) return;
    const uint32_t tc = static_cast<uint32_t>(timeAxis.size());
    // The interval is kept as times and not as bar numbers, so it is looked up on the current axis
    // in each pass. If either time is not found, nothing is drawn.
    const int32_t a = FindTimeIndex(timeAxis.data(), tc, zoneFrom), b = FindTimeIndex(timeAxis.data(), tc, zoneTo);
    if (a < 0 || b < 0) return;
    const int32_t first = FirstVisibleBar();
    const plat::Rect p0 = PlotRect(0);
    // The slots are relative to the page, so an end scrolled off to the left has a negative slot
    // and a position left of the plot.
    const int xs = TechSlotCentre(p0.left, a - first, zoomLevel), xe = TechSlotCentre(p0.left, b - first, zoomLevel);
    const bool axisShown = !(attr.propertyFlags & 0x20), axisRight = attr.propertyFlags & 0x40;
    const int leftLimit = p0.left;
    const int rightLimit = axisShown && axisRight ? r0.right - axisWidth : r0.right - 1;
    dc.SetPen(Slot(32), 1, plat::PS_DOT);
    // The left line is left out when the interval starts before the page; the band then begins at
    // the plot's edge.
    if (xs >= leftLimit) {
        dc.MoveTo(xs, r0.top + 26);
        dc.LineTo(xs, r0.bottom - 15);
    }
    if (xe < rightLimit) {
        dc.MoveTo(xe, r0.top + 26);
        dc.LineTo(xe, r0.bottom - 15);
    }
    dc.SetPen(Slot(32));
    const int x0 = std::max(xs, leftLimit) + 1;
    // The band lies strictly between the two lines. With lines at 100 and 150 it starts at 101 and
    // is 49 pixels wide, ending at 149. Neighbouring bars leave little or nothing, and a width of
    // zero or less is not filled.
    const int w = std::min(xe, rightLimit) - std::max(xs, leftLimit) - 1;
    // The fill is laid over the chart with a constant opacity of 85 of 255.
    if (w > 0) {
        // The band needs an alpha value, so it goes through the QPainter directly. Saving and
        // restoring keeps the composition mode from reaching whatever is drawn next.
        QPainter* p = dc.Painter();
        p->save();
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        p->fillRect(QRect(x0, r0.top + 26, w, r0.bottom - r0.top - 41),
                    DarkBackground() ? QColor(0, 0, 255, 85) : QColor(255, 255, 0, 85));
        p->restore();
    }
}

// The base of the percentage scale: the open of the main series' bar at the first visible time that
// has one (lo when none does).
double TTechForm::PercentageBase(double lo) const {
    // RenderPane passes the range's lower bound as lo, which serves as the base when the page has
    // no bar to take one from.
    const uint32_t tc = static_cast<uint32_t>(timeAxis.size());
    const int32_t first = std::max(0, FirstVisibleBar());
    const int32_t end = std::min<int32_t>(static_cast<int32_t>(tc), first + std::max(0, VisibleBarCount()));
    // An arbitrage chart's values are not prices of a bar but the first line of the head
    // indicator, so the base is that line's value at the partner's first visible bar.
    if (IsArbitrage()) {
        uint32_t n = 0;
        const BAR* rec = AgentBars(overlays->barAgent, &n);
        CQzIndex* head = chains[0];
        const CQzIndexVariable* line = head ? head->lines : nullptr;
        for (int32_t i = first; i < end && rec && line; ++i) {
            const int32_t j = FindBarByTime(rec, n, timeAxis[static_cast<size_t>(i)]);
            if (j < 0) continue;
            // Line values exist just for indexes below calcCount. If the first matching bar lies
            // beyond it, the search stops and lo is used; later bars are not tried.
            if (static_cast<uint32_t>(j) < head->calcCount) return line->GetValue(static_cast<uint32_t>(j));
            break;
        }
        return lo;
    }
    const double divisor = securityInfo && securityInfo->divisor ? securityInfo->divisor : 1.0;
    for (int32_t i = first; i < end; ++i) {
        // The time axis can hold times at which this security has no bar, so each visible time is
        // looked up in turn until one has a bar.
        const int32_t j = FindBarByTime(bars.data(), barCount, timeAxis[static_cast<size_t>(i)]);
        if (j >= 0) return bars[static_cast<size_t>(j)].open / divisor;
    }
    return lo;
}

// Draws what surrounds the panes: title, links, frame lines, period and time labels, and the
// ex-rights marks. It runs after all panes, so its lines lie over their edges. Text is measured
// with whichever font is selected, so each width must be taken while the font it is drawn with is
// still in place.
void TTechForm::RenderFrame(plat::Canvas& dc) {
    const plat::Color frame = Slot(13), text = Slot(29);
    dc.SetBkMode(plat::BK_TRANSPARENT);
    dc.SelectFont(SharedViewFont3);
    // Title line: name and code (the code alone for indexes), the period and the ex-rights mode.
    std::string title = securityName;
    if (const TMarketData* m = securityInfo ? MarketOf(attr.stock) : nullptr) {
        const int cls = m->ClassCode(securityInfo->classIndex);
        // The name field need not end with a zero byte, so its length is bounded by the field's
        // size.
        if (cls != 110 && cls != 111 && cls != 112 && cls != 211)
            title = std::string(securityInfo->name, strnlen(securityInfo->name, sizeof securityInfo->name)) + "(" +
                    securityName + ")";
    }
    std::string period = Gbk(PeriodName(attr.period));
    // The two free periods show their count in place of the table's name: a count of 7 with the
    // minute period reads 7分.
    if (attr.period == CYCLE_ANY_MINUTES || attr.period == CYCLE_ANY_DAYS)
        period = std::to_string(attr.topRowOrDays) + Gbk(attr.period == CYCLE_ANY_MINUTES ? "分" : "天");
    // An adjustMode of 0 adds nothing, 1 adds the forward label and any other value the backward
    // one.
    title += "<" + period + (adjustMode ? Gbk(adjustMode == 1 ? " 前复权" : " 后复权") : std::string()) + ">";
    dc.SelectFont(TechSchemeFont(16));
    dc.SetTextColor(text);
    dc.TextOut(chartRect.left + 2, 3, title);
    // Measured while the title's font is selected; after the next font change the result would not
    // fit the text drawn.
    titleWidth = 2 + dc.GetTextExtent(title).cx;
    DrawOverlayLink(dc);
    DrawOptionLink(dc);
    dc.SelectFont(SharedViewFont3);
    // Frame lines: below the title row, above the time band, the price axis's edge, the panes' bottoms, and
    // the edge towards the information panel only while the panel is shown.
    const bool axisShown = !(attr.propertyFlags & 0x20), axisRight = attr.propertyFlags & 0x40;
    const bool panelShown = VisiblePanelWidth() > 0;
    const plat::Rect& c = chartRect;
    auto line = [&](int x0, int y0, int x1, int y1) {
        dc.MoveTo(x0, y0);
        dc.LineTo(x1, y1);
    };
    dc.SetPen(frame);
    if (panelShown && PanelLeft()) line(c.left, c.top, c.left, c.bottom);
    line(c.left, c.top + kTechHeaderHeight, c.right, c.top + kTechHeaderHeight);
    line(c.left, c.bottom - kTechTimeBandHeight, c.right, c.bottom - kTechTimeBandHeight);
    if (axisShown) {
        const int x = axisRight ? c.right - axisWidth : c.left + axisWidth;
        line(x, c.top + kTechHeaderHeight, x, c.bottom);
    }
    if (panelShown && !PanelLeft()) line(c.right - 1, c.top, c.right - 1, c.bottom - 2);
    // The loop ends before the last pane, so a line is drawn just between neighbouring panes.
    for (int i = 0; i + 1 < paneCount; ++i)
        line(c.left, paneRects[i].bottom, c.right, paneRects[i].bottom);
    // Period label and time labels in the time band.
    const int axisShare = axisShown ? axisWidth : 0;
    const int y = chartRect.bottom - kTechTimeBandHeight + 2;
    dc.SelectFont(TechSchemeFont(7));
    dc.SetTextColor(text);
    const int periodWidth = dc.GetTextExtent(period).cx;
    // The label sits in the axis column. With the axis on the left it is right-aligned to end 4
    // pixels before the plot, which is why its width is measured first.
    dc.TextOut(axisRight ? chartRect.right - axisShare + 4 : chartRect.left + axisShare - periodWidth - 4, y,
               period);
    const plat::Rect p0 = PlotRect(0);
    const int32_t first = FirstVisibleBar(), n = VisibleBarCount();
    std::vector<TechTimeSlot> places;
    // Starts one bar after the page's first, so the bar at the very edge gets no label of its own.
    for (int32_t i = std::max(0, first) + 1; i < first + n && i < static_cast<int32_t>(timeAxis.size()); ++i)
        places.push_back({ReferMgr().ExchangeToReferPacked(attr.stock.market, timeAxis[static_cast<size_t>(i)]),
                         TechSlotCentre(p0.left, i - first, zoomLevel)});
    const int rightLimit = chartRect.right - (axisShown && axisRight ? axisWidth : 0);
    // The labels to show are chosen by measured width, so the font selected above must still be in
    // place when the callback runs.
    for (const TechTimeLabel& l : TechTimeLabels(places, IsDailyCycle(attr.period), p0.left, rightLimit,
                                                 [&dc](const std::string& t) { return dc.GetTextExtent(t).cx; }))
        dc.TextOut(l.left, y, l.text);
    DrawMarks(dc);
}

namespace {
// In a packed time the minute takes bits 0 to 5, the hour bits 6 to 10, the day bits 11 to 15, the
// month bits 16 to 19 and the year the rest. Clearing the low 11 bits leaves midnight of the same
// day.
PACKTIME DateOf(PACKTIME t) {
    return t & ~PACKTIME{0x7FF};
}
// One minute on, rolling over the hour and the day.
PACKTIME NextMinute(PACKTIME t) {
    // A plain increment is valid up to minute 58. From 10:59 the minute bits are cleared and one
    // hour is added, giving 11:00; from 23:59 the date moves on one day at 00:00.
    if ((t & 0x3F) < 59) return t + 1;
    if (((t >> 6) & 0x1F) < 23) return (t & ~PACKTIME{0x3F}) + (1u << 6);
    PACKTIME d = DateOf(t);
    NextPackedDay(d);
    return d;
}
bool DarkBackground() {
    // The three weights add up to 1000, so the sum is a brightness of 0 to 255 times 1000. A grey
    // of 127 gives 127000 and counts as dark, a grey of 128 gives 128000 and does not.
    const plat::Color c = Slot(0);
    return plat::RedOf(c) * 299 + plat::GreenOf(c) * 587 + plat::BlueOf(c) * 114 < 127001;
}
} // namespace

// The period bars first .. last cover since the bar before them, for the ex-rights records dated in it.
static void BarPeriod(const std::vector<uint32_t>& axis, int32_t first, int32_t last, bool daily,
                      PACKTIME* from, PACKTIME* to) {
    // The period starts from the bar before the first one. The very first bar of the axis has none
    // and uses its own time.
    PACKTIME start = axis[static_cast<size_t>(first > 0 ? first - 1 : 0)],
             end = axis[static_cast<size_t>(last)];
    // For daily and longer bars the period runs from the day after the previous bar to 23:59 of
    // the last one. With bars on Friday and Monday, Monday's period starts on Saturday at 00:00,
    // so a record dated at the weekend is shown at Monday's bar.
    if (daily) {
        start = DateOf(start);
        if (first > 0) NextPackedDay(start);
        end = DateOf(end) | (23u << 6) | 59u;
    } else if (first > 0 && IsValidPackedDate(start)) {
        // Within the day the period starts one minute after the previous bar: bars at 10:30 and
        // 10:35 give 10:31 to 10:35. Neighbouring periods thus never share a minute, and a record
        // is marked once.
        start = NextMinute(start);
    }
    *from = start;
    *to = end;
}

// Puts a small mark at the bottom of the main pane under each visible bar whose period holds an
// ex-rights record. ShowTipAt answers for the same strip of pixels, so the height and base of the
// marks are tied to its limits.
void TTechForm::DrawMarks(plat::Canvas& dc) {
    if (weights.empty() || timeAxis.empty() || paneCount < 1) return;
    const int32_t first = FirstVisibleBar(), n = VisibleBarCount();
    const int32_t tc = static_cast<int32_t>(timeAxis.size());
    const bool daily = IsDailyCycle(attr.period);
    const int base = PlotRect(0).bottom; // pane 0's bottom - 3
    const int left = PlotRect(0).left;
    // The heights of seven neighbouring pixel columns, from 3 left of the bar's centre to 3 right
    // of it, which make an upward-pointing mark 6 pixels high.
    static const int kHeights[7] = {1, 3, 5, 6, 5, 3, 1};
    dc.SetPen(Slot(19));
    for (int32_t i = std::max(0, first); i < std::min(tc, first + n); ++i) {
        PACKTIME from = 0, to = 0;
        BarPeriod(timeAxis, i, i, daily, &from, &to);
        if (!HasWeightBetween(weights.data(), static_cast<uint32_t>(weights.size()), from, to)) continue;
        const int x = TechSlotCentre(left, i - first, zoomLevel);
        for (int k = 0; k < 7; ++k) {
            dc.MoveTo(x - 3 + k, base);
            dc.LineTo(x - 3 + k, base - kHeights[k]);
        }
    }
}

// Asks Qt for a repaint without rendering the bitmap again, which is enough for everything
// FormPaint draws over it. The argument has no effect.
void TTechForm::Present(bool) {
    update();
}

// Copies the finished bitmap and draws the moving parts over it: the active pane's frame, drawn
// lines, cursor, splitter guide and rubber band. Because these never enter the bitmap, pointer
// moves cost a repaint and not a new rendering.
void TTechForm::FormPaint(plat::Canvas& c) {
    if (!surface.HasBitmap()) {
        c.FillRect({0, 0, width(), height()}, Slot(0));
        return;
    }
    // Rendering is put off until the window is painted, so several requests before one paint lead
    // to a single pass. It has to come before the copy below.
    if (renderFlags & 2) RenderChart();
    surface.Draw(c, 0, 0);
    // Just a sub-chart pane is framed, and its frame goes round the axis column, so nothing is
    // drawn while the axis is hidden.
    if (activePane > 0 && activePane < paneCount && !(attr.propertyFlags & 0x20)) {
        const plat::Rect& r = paneRects[activePane];
        const bool right = attr.propertyFlags & 0x40;
        c.FrameRect(right ? plat::Rect{r.right - axisWidth + 1, r.top + 1, r.right - 1, r.bottom}
                          : plat::Rect{r.left, r.top + 1, r.left + axisWidth, r.bottom},
                    Slot(14));
    }
    if (lineLayer) lineLayer->Paint(c, PaneGeometries());
    DrawCursorLabels(c);
    DrawCrosshair(c);
    DrawSplitterLine(c);
    if (bandActive && bandDrawn) {
        // White in XOR mode inverts what lies below, which keeps the band visible on any
        // background. The former mode is put back, since the table below is drawn on the same
        // canvas.
        const int prev = c.SetRop2(plat::R2_XORPEN);
        c.SetPen(plat::Rgb(255, 255, 255));
        const int l = std::min(bandStart.x, bandEnd.x), r = std::max(bandStart.x, bandEnd.x);
        const int t = std::min(bandStart.y, bandEnd.y), b = std::max(bandStart.y, bandEnd.y);
        c.MoveTo(l, t);
        c.LineTo(r, t);
        c.LineTo(r, b);
        c.LineTo(l, b);
        c.LineTo(l, t);
        c.SetRop2(prev);
    }
    // Cleared on each paint, so that no rectangle of a table no longer shown remains.
    luoliRect = {};
    if (luoliOn && !timeAxis.empty()) {
        // The table follows the bar under the crosshair, or the newest bar when there is none.
        const int32_t bar = cursorBar >= 0 && cursorBar < static_cast<int32_t>(timeAxis.size())
                                ? cursorBar
                                : static_cast<int32_t>(timeAxis.size()) - 1;
        const uint32_t t = timeAxis[static_cast<size_t>(bar)];
        // Turns the packed date into a decimal number: year 2024, month 3, day 5 becomes 20240305.
        const double date = (t >> 20) * 10000.0 + ((t >> 16) & 0xF) * 100.0 + ((t >> 11) & 0x1F);
        luoliRect = DrawLuoliTable(&c, PlotRect(0).left, paneRects[0].top + kTechCaptionHeight, date);
    }
    // While the series loads, a bar over the title row grows with the percentage read.
    if (loadProgress < 100 && chartRect.right - chartRect.left >= 4)
        DrawLoadBar(c, chartRect, kTechHeaderHeight, static_cast<int>(loadProgress), Slot(32), Slot(0),
                    TechSchemeFont(16));
}

// ---------------------------------------------------------------- keys

namespace {
// The pointer of a mouse mode: arrow, drawing tool, over a line, over the line being moved, splitter, delete
// tool over a line, anchor, time axis, keyboard crosshair.
void SetPointerShape(QWidget* w, uint32_t mode) {
    static const Qt::CursorShape kShapes[9] = {Qt::ArrowCursor,      Qt::CrossCursor,   Qt::PointingHandCursor,
                                               Qt::ClosedHandCursor, Qt::SizeVerCursor, Qt::ForbiddenCursor,
                                               Qt::SizeAllCursor,    Qt::SizeHorCursor, Qt::ArrowCursor};
    w->setCursor(kShapes[mode < 9 ? mode : 0]);
}
} // namespace

// Moves the crosshair by one bar for the arrow keys and scrolls the page just as far as needed to
// keep it visible. It changes firstVisible, the cursor bar and the mouse mode first; then the
// crosshair is placed from them and the data window follows.
void TTechForm::MoveCursorBar(int delta) {
    const int32_t tc = static_cast<int32_t>(timeAxis.size());
    if (!tc) return;
    const int32_t last = tc - 1;
    const bool wasOn = crosshairOn;
    // With the crosshair off the bar counts as -1, which lies before any page, so the first key
    // press of either direction starts at the page's last bar.
    int32_t c = crosshairOn ? cursorBar : -1;
    if (delta < 0 && c == 0) return;
    if (delta > 0 && c == last) {
        // At the last bar Right only brings the last page back.
        if (firstVisible == -1) return;
        firstVisible = -1;
    } else {
        // A cursor off the page starts at the page's last bar; else it moves one bar, the page following.
        const int32_t e = FirstVisibleBar();
        // At least one bar, so that the page tests below also work for a plot narrower than a
        // single bar.
        const int32_t v = std::max(1, static_cast<int32_t>(PlotWidth() / TechPitch(zoomLevel)));
        // With a page of 50 bars starting at 100, a cursor elsewhere lands on 149, or on the last
        // bar if that comes sooner.
        if (c < e || c >= e + v)
            c = std::min(e + v - 1, last);
        else
            c += delta;
        // The page moves by the smallest amount. For the page of bars 100 to 149, a cursor at 99
        // makes 99 the first bar, and a cursor at 150 makes it 101.
        if (c < e)
            firstVisible = c;
        else if (c >= e + v)
            firstVisible = c - v + 1;
    }
    crosshairOn = true;
    cursorBar = c;
    // Mode 8 marks a crosshair led by the keys. Another mode, such as a drawing tool, is kept.
    if (mouseMode == 0) mouseMode = 8;
    PlaceCrosshairOnCursorBar();
    if (!wasOn || !BarInfoBoxShown())
        ShowBarInfoBox(true);
    else
        UpdateBarInfoBox();
}

// Moves to the next or previous period in the user's order. The search starts at the current
// period's visible entry, or failing that at a hidden one, and a period not in the list counts as
// position 0.
void TTechForm::CyclePeriod(bool forward) {
    int at = -1;
    for (int i = 0; i < kPeriodCount && at < 0; ++i)
        if (PeriodOrder[i] == attr.period && PeriodVisible[i]) at = i;
    for (int i = 0; i < kPeriodCount && at < 0; ++i)
        if (PeriodOrder[i] == attr.period) at = i;
    for (int step = 1; step <= kPeriodCount; ++step) {
        // Twice the count is added because a backward step can reach minus the count, and the
        // remainder of a negative number would be negative and no valid index.
        const int i = ((at < 0 ? 0 : at) + (forward ? step : -step) + 2 * kPeriodCount) % kPeriodCount;
        const uint8_t code = PeriodOrder[i];
        // The tick chart and the two free periods are passed over even when visible. After a full
        // round the search ends at the starting entry itself, so it stops even if nothing else
        // qualifies.
        if (!PeriodVisible[i] || code == CYCLE_TICK || code > CYCLE_MIN240 || code == CYCLE_ANY_MINUTES ||
            code == CYCLE_ANY_DAYS)
            continue;
        ChangePeriodTo(code);
        return;
    }
}

void TTechForm::FormKeyDown(uint32_t vk, Qt::KeyboardModifiers shift) {
    // The bar table takes every key but Esc, which goes back to the chart.
    if (BarTableShown()) {
        if (vk == plat::VK_ESCAPE) HideBarTable();
        return;
    }
    switch (vk) {
    case plat::VK_LEFT:
    case plat::VK_RIGHT:
        // While the splitter or the time axis is dragged the page is in the mouse's hands, so keys
        // that would move it are ignored.
        if (splitterDrag || timeAxisDrag || timeAxis.empty()) break;
        // With Ctrl or Shift the arrows scroll the page, Ctrl by the larger step; alone they move
        // the crosshair.
        if (shift & (Qt::ControlModifier | Qt::ShiftModifier))
            ScrollPage(vk == plat::VK_LEFT, (shift & Qt::ControlModifier) != 0);
        else
            MoveCursorBar(vk == plat::VK_LEFT ? -1 : 1);
        break;
    case plat::VK_RETURN: {
        // With the crosshair on, Enter acts where it stands (on the keys' cursor bar), else at the pointer.
        const QPoint m = crosshairOn && crosshairPoint.x >= 0 ? QPoint(crosshairPoint.x, crosshairPoint.y)
                                                              : mapFromGlobal(QCursor::pos());
        // On a daily or longer chart with the crosshair on, Enter opens the trend page for the day
        // of that bar, passing its packed time. If no bar lies there, the ordinary meaning of
        // Enter below applies.
        if (crosshairOn && !splitterDrag && !timeAxisDrag && !timeAxis.empty() && IsDailyCycle(attr.period)) {
            const int32_t bar = cursorBar >= 0 && cursorBar < static_cast<int32_t>(timeAxis.size())
                                    ? cursorBar
                                    : BarUnder(m.x());
            if (bar >= 0) {
                PostPageMessage(WM_PAGE_SHOW_TREND, timeAxis[static_cast<size_t>(bar)]);
                break;
            }
        }
        // Normally Enter leads to the quote page. With the property flag set it does what a double
        // click at the same point does.
        if (!(attr.propertyFlags & PROP_NO_ENTER_CYCLE))
            RepfmClick(false);
        else if (!splitterDrag && !timeAxisDrag && !timeAxis.empty())
            DoubleClickAction(m.x(), m.y());
        break;
    }
    case plat::VK_PRIOR:
    case plat::VK_NEXT:
        StepSecurity(vk == plat::VK_NEXT);
        break;
    case plat::VK_UP:
    case plat::VK_DOWN:
        // A tick list the user scrolled takes the arrows; else they zoom.
        if (Panel1->isVisibleTo(this) && gridSelectionOn)
            MoveTickGridRow(static_cast<int>(vk));
        else if (vk == plat::VK_UP && zoomLevel + 1 < kTechZoomLevels && !timeAxis.empty())
            SetZoomLevel(zoomLevel + 1);
        else if (vk == plat::VK_DOWN && zoomLevel > 0 && !timeAxis.empty())
            ZoomOut();
        break;
    case plat::VK_HOME:
    case plat::VK_END: {
        if (splitterDrag || timeAxisDrag || timeAxis.empty()) break;
        const bool home = vk == plat::VK_HOME;
        if (shift & (Qt::ControlModifier | Qt::ShiftModifier)) {
            // With Ctrl or Shift: to the oldest bars, or back to the newest page (the crosshair stays where
            // it is).
            firstVisible = home ? 0 : -1;
            Redraw();
            if (crosshairOn) UpdateBarInfoBox();
            break;
        }
        // Alone: the crosshair to the first or the last bar of the page; nothing without the crosshair.
        if (!crosshairOn) break;
        const int32_t first = FirstVisibleBar();
        // End takes the last bar of the page and not of the series: a page of 50 bars starting at
        // 100 gives 149.
        cursorBar = home ? first : first + std::max(1, VisibleBarCount()) - 1;
        if (mouseMode == 0) mouseMode = 8;
        PlaceCrosshairOnCursorBar();
        UpdateBarInfoBox();
        break;
    }
    case plat::VK_ESCAPE:
        // Each press of Esc undoes one thing, from the innermost outwards: crosshair and data
        // window, arbitrage, overlays, and at last the page itself.
        if (crosshairOn || BarInfoBoxShown()) {
            crosshairOn = false;
            cursorBar = -1;
            mouseMode = 0;
            ShowBarInfoBox(false);
            Redraw();
            setFocus();
        } else if (IsArbitrage()) {
            // Tested before the overlays because the arbitrage pair is kept in the same list and
            // has its own way of being taken down.
            CancelArbitrage();
            Redraw();
            PostFrame(WM_UPDATE_SUBSCRIPTION_MSG);
        } else if (overlays) {
            RemoveOverlays();
        } else {
            PostPageMessage(WM_PAGE_BACK);
        }
        break;
    case plat::VK_DELETE:
        // The pointer on a line grabbed or on a line's anchor: that line goes, whatever is selected.
        if (mouseMode == 3 || mouseMode == 6) {
            // In these two modes Delete never touches an indicator, even when no line is found at
            // the pointer.
            if (lineLayer && lineLayer->DeleteAt(mousePoint.x, mousePoint.y)) {
                SetPointerShape(this, mouseMode = 0);
                Present(true);
            }
            break;
        }
        DeleteSelectedIndicator();
        break;
    case 0x77: // F8
        CyclePeriod(!(shift & Qt::ShiftModifier));
        break;
    default:
        break;
    }
}

// Completes the stepping that StepSecurity began. While a page key is held down only the
// security's identity changes; the series is loaded once, when the key is let go.
void TTechForm::FormKeyUp(uint32_t vk, Qt::KeyboardModifiers) {
    if ((vk != plat::VK_PRIOR && vk != plat::VK_NEXT) || !stockStepping) return;
    stockStepping = false;
    LoadSecurity();
}

void TTechForm::StepSecurity(bool next) {
    const STKPTR target = SteppedSecurity(next);
    // Without a valid target, or when the step leads back to the same security, nothing changes
    // and no load is left pending.
    if (!target.GetInfo() || target.GetKey() == attr.stock.GetKey()) return;
    attr.stock = target;
    // Tells FormKeyUp that a load is due. Without it the page would show the new security and keep
    // the old bars.
    stockStepping = true;
    // Just the active page may fill the order panel, which other pages share.
    if (active)
        if (auto& fill = GetPaneFrameHooks().fillOrderPanelFromStock) fill(attr.stock, 1);
    MsgPagePaint();
    setFocus();
}

void TTechForm::ScrollPage(bool left, bool ctrl) {
    // The step counts the bars the plot holds, also where the page has fewer.
    const int32_t v = static_cast<int32_t>(PlotWidth() / TechPitch(zoomLevel));
    // Ctrl moves nearly a page and keeps 5 bars in view, Shift moves half a page: for 100 bars the
    // steps are 95 and 50. The tests for small pages keep the step at 1 or more, so a scroll
    // always moves.
    const int32_t step = ctrl ? (v <= 6 ? 1 : v - 5) : (v <= 2 ? 1 : v / 2);
    const int32_t lastStart =
        TechFirstVisible(-1, PlotWidth(), zoomLevel, static_cast<uint32_t>(timeAxis.size()));
    // A firstVisible of -1 stands for the newest page, whatever its first bar is, so it is turned
    // into a real index before counting.
    int32_t f = firstVisible < 0 ? lastStart : firstVisible;
    if (left) {
        // A step past the oldest bar asks for older ones.
        if (step > f) RequestOlderHistory(false);
        f = f >= static_cast<int32_t>(timeAxis.size()) ? -1 : std::max(f - step, 0);
    } else {
        f += step;
        // Reaching the last page goes back to -1, so the page follows new bars again instead of
        // standing at a fixed index.
        if (f >= lastStart) f = -1;
    }
    firstVisible = f;
    Redraw();
}

void TTechForm::ZoomOut() {
    if (zoomLevel == 0) return;
    --zoomLevel;
    // All bars fit in the wider page: older ones are asked for.
    if (TechPageBars(PlotWidth(), zoomLevel) > static_cast<int32_t>(timeAxis.size()))
        RequestOlderHistory(true);
    // Calculated after the zoom level has changed, because the wider page starts at an earlier
    // bar. A start that now lies on or past it turns into -1.
    const int32_t lastStart =
        TechFirstVisible(-1, PlotWidth(), zoomLevel, static_cast<uint32_t>(timeAxis.size()));
    if (firstVisible != -1 && firstVisible >= lastStart) firstVisible = -1;
    Redraw();
}

// Scrolls by whole bars while the time axis is dragged. A drag to the right shows older bars, so
// it lowers firstVisible; a drag to the left raises it.
void TTechForm::DragTimeAxis(int x) {
    const double pitch = TechPitch(zoomLevel);
    const int dx = x - dragLastX;
    // Less than one bar's width is left to add up: dragLastX is not moved, so slow drags are not
    // lost.
    if (std::abs(dx) < pitch) return;
    const int32_t n = static_cast<int32_t>(dx / pitch);
    const int32_t lastStart =
        TechFirstVisible(-1, PlotWidth(), zoomLevel, static_cast<uint32_t>(timeAxis.size()));
    if (firstVisible < 0) {
        // From the last page a drag to the right first holds the page where it stands; one that reaches
        // the oldest bar asks for older history.
        if (n > 0) {
            if (lastStart != 0) firstVisible = lastStart;
            if (n >= lastStart) RequestOlderHistory(false);
            if (firstVisible >= static_cast<int32_t>(timeAxis.size())) firstVisible = -1;
        }
    } else if (n > 0) {
        firstVisible = std::max(firstVisible - n, 0);
    } else {
        firstVisible -= n;
        if (firstVisible >= lastStart) firstVisible = -1;
    }
    Redraw();
    // Just the pixels used for whole bars are taken off. At a pitch of 8 a drag of 20 pixels moves
    // 2 bars and uses 16, and the other 4 count towards the next move. When the used part rounds
    // to 0 pixels, the pointer's position is taken instead.
    const int moved = static_cast<int>(n * pitch);
    dragLastX = moved ? dragLastX + moved : x;
}

int32_t TTechForm::BarUnder(int x) const {
    const plat::Rect p = PlotRect(0);
    // A point left of the plot counts as the page's first slot. A point right of the newest bar
    // gives -1, so callers must check before indexing the axis.
    const int32_t bar = FirstVisibleBar() + (x < p.left ? 0 : TechSlotAt(x, p.left, zoomLevel));
    return bar >= 0 && bar < static_cast<int32_t>(timeAxis.size()) ? bar : -1;
}

void TTechForm::FormDblClick(int x, int y) {
    DoubleClickAction(x, y);
}

// In the main pane this switches the crosshair on or off at the point given. Elsewhere it enlarges
// the sub-chart pane clicked, or brings the former layout back.
void TTechForm::DoubleClickAction(int x, int y) {
    if (timeAxis.empty() || paneCount < 1) return;
    if (y >= paneRects[0].top && y < paneRects[0].bottom) {
        crosshairOn = !crosshairOn;
        cursorBar = crosshairOn ? BarUnder(x) : -1;
        // The point -1, -1 means that there is no crosshair position; other methods test its x for
        // being negative.
        crosshairPoint = crosshairOn ? plat::Point{x, y} : plat::Point{-1, -1};
        Redraw();
        ShowBarInfoBox(crosshairOn);
        return;
    }
    const int pane = PaneAt(y);
    if (!paneMaximised) {
        // Just a sub-chart pane can be enlarged. Going back needs no pane, so once enlarged a
        // double click anywhere outside the main pane restores the layout.
        if (pane <= 0) return;
        for (int i = 0; i < kTechMaxPanes; ++i)
            savedRatios[i] = ratios[i];
        const double main = ratios[0];
        for (int i = 0; i < kTechMaxPanes; ++i)
            ratios[i] = 0;
        ratios[0] = main;
        // The main pane keeps its share and the pane clicked takes all the rest: a main share of
        // 0.6 leaves it 0.4. The other panes get 0 until savedRatios is copied back.
        ratios[pane] = 1 - main;
        paneMaximised = true;
    } else {
        for (int i = 0; i < kTechMaxPanes; ++i)
            ratios[i] = savedRatios[i];
        paneMaximised = false;
    }
    LayoutPanes();
    Redraw();
}

// The table is drawn by FormPaint over the bitmap, so a repaint is enough to show or remove it.
bool TTechForm::SetTimeCycleMarks(bool on) {
    luoliOn = on;
    Present(true);
    return true;
}

void TTechForm::OverlayPickMenu() {
    // The menu has no parent: a window closed while it is open (the frame quitting) must not delete it under
    // its own exec.
    QMenu menu;
    // The form can be deleted while the menu runs its own event loop. The guarded pointer then
    // becomes null, and it must be tested before any member is touched.
    QPointer<TTechForm> alive(this);
    // The callback tells the menu which securities are overlaid already, compared by key.
    OverlayMenuItems items(menu, [this](STKPTR s) {
        for (COverlappedStock* o = overlays; o; o = o->next)
            if (o->stock.GetKey() == s.GetKey()) return true;
        return false;
    });
    // The stock-index futures and their index list each other.
    const TMarketData* m = MarketOf(attr.stock);
    const int code = m ? m->marketCode : 0;
    const STKINFO* indexInfo = FindCsi300Index();
    const bool indexShown = indexInfo && STKPTR(indexInfo).GetKey() == attr.stock.GetKey();
    // For the index itself or a future of it the fixed family is listed; any other security gets
    // the list of its present overlays.
    if (indexShown || ((code == 2300 || code == 21004) && attr.stock.cls == 0)) {
        items.AddIndexFamily();
        menu.addSeparator();
    } else {
        for (COverlappedStock* o = overlays; o; o = o->next)
            items.Add(o->stock);
        if (items.Count() > 0) menu.addSeparator();
    }
    items.AddCommands(overlays != nullptr);
    mouseMode = 0;
    setCursor(Qt::ArrowCursor);
    QAction* chosen = menu.exec(mapToGlobal(QPoint(overlayLink.left, overlayLink.bottom)));
    if (!chosen || !alive) return;
    STKPTR s;
    if (chosen == items.pick) {
        N29Click();
    } else if (chosen == items.cancel) {
        RemoveOverlays();
    } else if (bool on = false; items.Picked(chosen, &s, &on)) {
        // Finds the overlay that belongs to the item picked. Nothing happens when the list already
        // agrees with the new check, so an overlay is neither added twice nor removed twice.
        COverlappedStock* shown = overlays;
        while (shown && shown->stock.GetKey() != s.GetKey())
            shown = shown->next;
        if (!on && shown) {
            // The overlay unchecked goes; the others keep their colours, and nothing stays selected.
            for (CQzIndex* c : chains)
                for (; c; c = c->next)
                    c->selected = false;
            for (COverlappedStock* o = overlays; o; o = o->next)
                if (auto* oi = static_cast<CQzIndex*>(o->indicators)) oi->selected = false;
            RemoveOverlays(shown, true);
        } else if (on && !shown) {
            // A ready security joins in the scale the overlays share, relative when it is the first.
            AddOverlay(s, overlays && !IsArbitrage() ? overlays->mode != 0 : true, true);
        }
    }
}

// Chooses the zoom level and first bar that show the marked stretch as large as it fits. It
// changes the state only; the caller redraws.
void TTechForm::ZoomToBand(int x0, int x1) {
    const double bars = std::abs(x1 - x0) / TechPitch(zoomLevel);
    if (bars <= 4) return;
    const plat::Rect p = PlotRect(0);
    // Must be worked out before zoomLevel changes, since it turns a pixel of the old page into a
    // bar.
    const int32_t start =
        FirstVisibleBar() + TechSlotAt(std::max(p.left, std::min(x0, x1)), p.left, zoomLevel);
    // The bar pitch at which the band would just fill the plot: 800 pixels for 40 bars gives 20.
    // The loop keeps the last level whose pitch is not above it, or level 0 when none is.
    const double target = PlotWidth() / bars;
    uint32_t level = 0;
    for (uint32_t l = 0; l < kTechZoomLevels; ++l)
        if (TechPitch(l) <= target) level = l;
    zoomLevel = level;
    const int32_t tc = static_cast<int32_t>(timeAxis.size());
    const int32_t lastStart = TechFirstVisible(-1, PlotWidth(), zoomLevel, static_cast<uint32_t>(tc));
    firstVisible = start < lastStart ? std::max(0, start) : -1;
}

void TTechForm::EndRubberBand(int x, int y) {
    bandEnd = {x, y};
    const double bars = std::abs(bandStart.x - x) / TechPitch(zoomLevel);
    // The band's state is saved and cleared before the menu opens, because the menu runs an event
    // loop in which the view can be painted and get mouse moves.
    const bool drawn = bandDrawn;
    bandActive = bandDrawn = false;
    // Zooming is the default when no question is asked. A band of 4 bars or fewer passes neither
    // condition below and is just wiped off by the repaint.
    int choice = 1;
    if (drawn && bars > 4) {
        const bool stats = !overlays;
        if (chooseBandCommand) {
            // A hook, when set, answers in place of the menu with the same codes: 1 zooms, 2 opens
            // the statistics, and any other value drops the band.
            choice = chooseBandCommand(x, y, stats);
        } else {
            QMenu menu; // no parent, as in OverlayPickMenu
            QPointer<TTechForm> alive(this);
            QAction* zoom = menu.addAction(QString::fromUtf8("区间放大 (&Z)"));
            QAction* stat = stats ? menu.addAction(QString::fromUtf8("区间统计 (&S)")) : nullptr;
            QAction* a = menu.exec(mapToGlobal(QPoint(x, y)));
            if (!alive) return;
            // A cancelled menu returns null, and stat is null too when overlays hide that item.
            // Testing the action first keeps a cancel from being taken for the statistics.
            choice = a == zoom ? 1 : a && a == stat ? 2 : 0;
        }
    }
    if (choice == 1 && bars > 4) {
        ZoomToBand(bandStart.x, x);
        Redraw();
    } else if (choice == 2) {
        const int32_t last = static_cast<int32_t>(timeAxis.size()) - 1;
        // A point past the newest bar gives -1 from BarUnder and is taken as the last bar, so a
        // band drawn into the empty space still counts. With an empty axis both ends are -1 and no
        // dialog opens.
        const int32_t a = std::min(
            last, BarUnder(std::min(bandStart.x, x)) < 0 ? last : BarUnder(std::min(bandStart.x, x)));
        const int32_t b = std::min(
            last, BarUnder(std::max(bandStart.x, x)) < 0 ? last : BarUnder(std::max(bandStart.x, x)));
        if (a >= 0 && b >= 0)
            ShowStatistics(timeAxis[static_cast<size_t>(a)], timeAxis[static_cast<size_t>(b)]);
    } else {
        Present(true);
    }
}

// Looks for something to say about the point: first the ex-rights records under it, then the drawn
// line. If neither has a text, the tip shown before is taken away.
void TTechForm::ShowTipAt(int x, int y) {
    std::string text;
    // These six pixel rows are the ones DrawMarks fills above its base line.
    if (!timeAxis.empty() && paneCount > 0 && y > paneRects[0].bottom - 9 && y <= paneRects[0].bottom - 3) {
        const int32_t bar = BarUnder(x);
        if (bar >= 0 && !weights.empty()) {
            // The bars within 3 pixels of the pointer.
            const int32_t n = static_cast<int32_t>(3 / TechPitch(zoomLevel));
            const int32_t first = std::max(bar - n, 0);
            const int32_t last = std::min(bar + n, static_cast<int32_t>(timeAxis.size()) - 1);
            PACKTIME from = 0, to = 0;
            BarPeriod(timeAxis, first, last, IsDailyCycle(attr.period), &from, &to);
            char buffer[1024];
            const uint32_t divisor = securityInfo && securityInfo->divisor ? securityInfo->divisor : 1;
            if (FormatWeightText(weights.data(), static_cast<uint32_t>(weights.size()), buffer, sizeof buffer,
                                 from, to, divisor, securityInfo ? securityInfo->decimals : 2))
                text = plat::GbkToUtf8(buffer);
        }
    }
    if (text.empty() && lineLayer) {
        const std::string kind = lineLayer->TipAt(x, y);
        if (!kind.empty() && paneCount > 0) {
            const std::vector<TechPaneGeometry> g = PaneGeometries();
            // The price at the pointer in the decimals the security's prices are shown with.
            const int decimals = std::clamp(convertedDisplay ? unitDecimals
                                            : securityInfo    ? static_cast<int>(securityInfo->decimals)
                                                              : GetValueDecimals(g[0].maximum),
                                            0, 4);
            char b[128];
            // The price is read back from the pointer's height on the main pane's scale.
            std::snprintf(b, sizeof b, "%s（点击右键修改属性）\n%.*f", kind.c_str(), decimals, g[0].Value(y));
            text = b;
        }
    }
    if (text.empty()) {
        HideTip();
        return;
    }
    tipText = text;
    // An anchor with x of 0 or more means that a tip is showing. FormMouseMove measures from it
    // how far the pointer has gone, and HideTip tests it.
    tipAnchor = {x, y};
    const QPoint at = mapToGlobal(QPoint(x, y));
    if (const auto& show = GetFrameQueries().showChartTip)
        show(text, at.x(), at.y());
    else
        QToolTip::showText(at + QPoint(0, 21), QString::fromStdString(text), this);
}

void TTechForm::hideEvent(QHideEvent* e) {
    // The tip is shown outside this widget, so it would stay on the screen after the view is
    // hidden.
    HideTip();
    TechCommandBase::hideEvent(e);
}

void TTechForm::HideTip() {
    // Just a tip of this view is hidden, so repeated calls do not touch a tip shown by someone
    // else. An empty text tells the frame's hook to hide.
    if (tipAnchor.x >= 0) {
        if (const auto& show = GetFrameQueries().showChartTip)
            show(std::string(), 0, 0);
        else
            QToolTip::hideText();
    }
    tipText.clear();
    tipAnchor = {-1, -1};
}

// ---------------------------------------------------------------- mouse

int TTechForm::PaneAt(int y) const {
    // A pane includes its top row and excludes its bottom row, so a border belongs to one pane.
    // The title row and the time band give -1.
    for (int i = 0; i < paneCount; ++i)
        if (y >= paneRects[i].top && y < paneRects[i].bottom) return i;
    return -1;
}

bool TTechForm::OnTimeStrip(int x, int y) const {
    if (timeAxis.empty() || paneCount < 1 || y < chartRect.bottom - kTechTimeBandHeight) return false;
    const plat::Rect plot = PlotRect(0);
    return x >= plot.left && x < plot.right;
}

int TTechForm::SplitterAt(int x, int y) const {
    // The two pixel rows at the top of a sub-chart pane grab the splitter above it, the last row of a pane
    // that is not the last one the splitter below it; only inside the plot horizontally.
    const int pane = PaneAt(y);
    // The result is the number of the pane below the splitter, which is never 0, so 0 can mean
    // that there is no splitter here.
    if (pane < 0) return 0;
    const plat::Rect plot = PlotRect(pane);
    if (x < plot.left || x >= plot.right) return 0;
    const plat::Rect& r = paneRects[pane];
    if (pane > 0 && y < r.top + 2) return pane;
    if (pane + 1 < paneCount && y >= r.bottom - 1) return pane + 1;
    return 0;
}

// Asks what lies under the press in a fixed order: the two title links, a splitter, the time
// strip, a drawn line, and last the pane itself. The first that takes the press ends the method,
// so a drag never starts two actions. The drag states set here are followed by FormMouseMove and
// ended by FormMouseUp.
void TTechForm::FormMouseDown(int button, Qt::KeyboardModifiers, int x, int y) {
    if (BarTableShown()) return;
    mousePoint = {x, y};
    if (button == 1 && x >= overlayLink.left && x < overlayLink.right && y >= overlayLink.top &&
        y < overlayLink.bottom) {
        OverlayPickMenu();
        return;
    }
    if (button == 1 && x >= optionLink.left && x < optionLink.right && y >= optionLink.top &&
        y < optionLink.bottom) {
        PostPageMessage(WM_PAGE_SHOW_TQUOTE);
        return;
    }
    if (button != 1) {
        // A right press on a drawn line ran the line's own menu; the chart's menu does not follow it.
        if (lineLayer && lineLayer->MouseDown(button, x, y, PaneGeometries())) {
            contextMenuTaken = true;
            Present(true);
        }
        return;
    }
    if (button == 1) {
        if (int s = SplitterAt(x, y)) {
            // The crosshair goes while a splitter is dragged; a guide line shows where it will be let go.
            if (crosshairOn) {
                crosshairOn = false;
                cursorBar = -1;
                RedrawCaptions();
            }
            crosshairPoint = {-1, -1};
            splitterDrag = s;
            splitterY = y;
            mouseMode = 4;
            update();
            // No pane can be dragged shorter than 32 pixels: the pointer stays in the band between.
            const plat::Rect plot = PlotRect(s);
            // With the upper pane starting at 100 the splitter cannot go above 132. FormMouseMove
            // applies the same limits to the guide line, and the clip's lower edge is kept at
            // least one pixel below its top.
            const int top = paneRects[s - 1].top + 32;
            plat::ClipCursorToRect(Handle(), {plot.left, top, plot.right, std::max(top + 1, paneRects[s].bottom - 32 + 1)});
            return;
        }
        if (OnTimeStrip(x, y)) {
            timeAxisDrag = true;
            dragLastX = x;
            mouseMode = 7;
            return;
        }
        // Drawn lines: a tool places one, a click grabs or drops one.
        if (lineLayer && lineLayer->MouseDown(button, x, y, PaneGeometries())) {
            // A negative press mode means that the pointer's mode stays as it is.
            if (const int mode = lineLayer->PressMode(); mode >= 0) {
                // A line grabbed takes the crosshair and the data window away.
                if ((mode == 3 || mode == 6) && BarInfoBoxShown()) {
                    crosshairOn = false;
                    cursorBar = -1;
                    ShowBarInfoBox(false);
                    Redraw();
                }
                SetPointerShape(this, mouseMode = static_cast<uint32_t>(mode));
            }
            Present(true);
            return;
        }
        const int pane = PaneAt(y);
        if (pane < 0) return;
        const plat::Rect plot = PlotRect(pane);
        const bool insidePlot = x >= plot.left && x < plot.right;
        // A click in another sub-chart pane makes it the active one (its axis column framed).
        if (pane > 0 && pane != activePane) {
            activePane = pane;
            update();
            // A click in the axis column of another pane just makes it active; selection and
            // rubber band need a point inside the plot.
            if (!insidePlot) return;
        }
        // The selection is part of the bitmap, so a new rendering is needed, but just when the
        // selection really changed.
        if (SelectAt(pane, x, y)) Redraw();
        // Below the caption line the rubber band starts.
        if (insidePlot && y >= paneRects[pane].top + kTechCaptionHeight) {
            const plat::Rect r = PlotRect(pane);
            // The pointer is held inside the pane until the button is let go, so the band cannot
            // leave it.
            plat::ClipCursorToRect(Handle(), {r.left, r.top + kTechCaptionHeight, r.right, r.bottom});
            bandActive = true;
            // The band has no size yet. It is drawn from the first move that differs from the
            // start both in x and in y.
            bandDrawn = false;
            bandStart = bandEnd = {x, y};
        }
        if (crosshairOn) {
            const int32_t slot = TechSlotAt(x, PlotRect(0).left, zoomLevel);
            // Limited to bars that exist, so a click right of the newest bar names the newest one.
            cursorBar = std::clamp(FirstVisibleBar() + slot, 0, std::max(0, int32_t(timeAxis.size()) - 1));
            crosshairPoint = {x, y};
            RedrawCaptions();
        }
    }
}

// Moves the selection to the indicator under the point and returns whether anything changed, so
// the caller can skip a redraw. The caption line is tested by the stored caption rectangles, the
// area below it by the painted lines.
bool TTechForm::SelectAt(int pane, int x, int y) {
    // Every selection goes first; the indicator clicked (its caption or one of its lines) is selected.
    std::vector<CQzIndex*> selectedBefore;
    for (int i = 0; i < kTechMaxPanes; ++i)
        for (CQzIndex* c = chains[i]; c; c = c->next) {
            if (c->selected) selectedBefore.push_back(c);
            c->selected = false;
        }
    for (COverlappedStock* o = overlays; o; o = o->next)
        if (auto* oi = static_cast<CQzIndex*>(o->indicators)) {
            if (oi->selected) selectedBefore.push_back(oi);
            oi->selected = false;
        }
    const plat::Rect plot = PlotRect(pane);
    // Outside the plot a click just clears, which is a change if anything was selected.
    if (x < plot.left || x >= plot.right) return !selectedBefore.empty();
    auto inside = [x, y](const plat::Rect& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    const bool overlaid = pane == 0 && overlays != nullptr; // overlays or the arbitrage pair
    CQzIndex* hit = nullptr;
    if (y < paneRects[pane].top + kTechCaptionHeight) {
        if (overlaid && IsArbitrage()) {
            if (inside(overlays->captionRect)) hit = chains[0];
        } else if (overlaid) {
            for (COverlappedStock* o = overlays; o && !hit; o = o->next)
                if (o->indicators && inside(o->captionRect)) hit = static_cast<CQzIndex*>(o->indicators);
        }
        for (CQzIndex* c = chains[pane]; c && !hit; c = overlaid ? nullptr : c->next)
            if (c->name[0] && inside(c->captionRect)) hit = c;
    } else if (!timeAxis.empty()) {
        const uint32_t first = static_cast<uint32_t>(std::max(0, FirstVisibleBar()));
        // The bars the plot has room for, which can be more than the series still holds.
        const uint32_t page = static_cast<uint32_t>(std::max(0.0, PlotWidth() / TechPitch(zoomLevel)));
        const uint32_t tc = static_cast<uint32_t>(timeAxis.size());
        const double w = kTechBarWidth[zoomLevel], g = kTechBarGap[zoomLevel];
        if (overlaid && !IsArbitrage())
            for (COverlappedStock* o = overlays; o && !hit; o = o->next) {
                auto* oi = static_cast<CQzIndex*>(o->indicators);
                uint32_t n = 0;
                const BAR* rec = AgentBars(o->barAgent, &n);
                // An overlay on a scale of its own is hit where it is painted: in its padded range.
                double lo = paneRanges[0][0], hi = paneRanges[0][1];
                if (o->mode != 0 && oi) {
                    if (oi->GetValueRange(plot, first, page, timeAxis.data(), tc, rec, n, &lo, &hi, flipAxis,
                                          true))
                        TechPadRange(&lo, &hi, plot.bottom - plot.top, flipAxis);
                    else
                        lo = 0, hi = 0.0001;
                }
                if (oi && oi->name[0] && rec &&
                    oi->HitTest({x, y}, plot, first, page, timeAxis.data(), tc, rec, n, w, g, lo, hi, flipAxis,
                                PaneLogarithmic(0) && lo > 0))
                    hit = oi;
            }
        const BAR* series = bars.data();
        uint32_t count = barCount;
        if (pane == 0 && IsArbitrage()) series = AgentBars(overlays->barAgent, &count);
        // Follows what RenderPane painted: with overlays or an arbitrage pair just the head
        // indicator of the main pane is visible, so the chain behind it cannot be hit. An
        // indicator without a name is passed over.
        for (CQzIndex* c = chains[pane]; c && !hit; c = overlaid ? nullptr : c->next)
            if (c->name[0] && series &&
                c->HitTest({x, y}, plot, first, page, timeAxis.data(), tc, series, count, w, g,
                           paneRanges[pane][0], paneRanges[pane][1], PaneReversed(pane), PaneLogarithmic(pane)))
                hit = c;
    }
    if (hit) hit->selected = true;
    // Nothing selected before: a hit is a change. One selected before and hit again: no change.
    // Every other case is one, including several indicators that were selected together.
    return selectedBefore.empty() ? hit != nullptr : !(selectedBefore.size() == 1 && selectedBefore[0] == hit);
}

// A running drag takes the move for itself, in the order splitter, time axis, drawn line, rubber
// band. Without one, the method updates pointer shape, crosshair, captions and the tooltip's
// timer. Most of this needs a repaint or new captions at the most, not a new rendering of the
// panes.
void TTechForm::FormMouseMove(Qt::KeyboardModifiers, int x, int y) {
    const plat::Point held = plat::ClampToCursorClip(Handle(), {x, y});
    x = held.x;
    y = held.y;
    // The first move after the keys placed the pointer is dropped if it reports exactly that
    // point, because it is not the user's. The mark is used up either way, so a real move is
    // followed at once.
    if (keyPointer.x >= 0) {
        const bool keys = keyPointer.x == x && keyPointer.y == y;
        keyPointer = {-1, -1};
        if (keys) return;
    }
    mousePoint = {x, y};
    if (splitterDrag) {
        // The upper limit is raised to the lower one when both panes together are too small,
        // because std::clamp needs its limits in order.
        const int at = std::clamp(y, paneRects[splitterDrag - 1].top + 32,
                                  std::max(paneRects[splitterDrag - 1].top + 32, paneRects[splitterDrag].bottom - 32));
        if (at != splitterY) {
            splitterY = at;
            update();
        }
        return;
    }
    if (timeAxisDrag) {
        DragTimeAxis(x);
        return;
    }
    if (lineLayer && lineLayer->MouseMove(x, y, PaneGeometries())) {
        Present(true);
        return;
    }
    if (bandActive) {
        bandEnd = {x, y};
        bandDrawn = bandEnd.x != bandStart.x && bandEnd.y != bandStart.y;
        Present(true);
        return;
    }
    // The tip stays while the pointer trembles within 3 pixels and goes after that.
    if (tipAnchor.x >= 0 && (std::abs(x - tipAnchor.x) > 3 || std::abs(y - tipAnchor.y) > 3)) HideTip();
    const int overLine = lineLayer ? lineLayer->PointerAt(x, y) : 0;
    // The order decides what a press at this point would do, so it follows the order of the tests
    // in FormMouseDown. The line layer's answer is already a mouse mode, with 0 for no line.
    mouseMode = OnTimeStrip(x, y)                           ? 7
                : SplitterAt(x, y)                          ? 4
                : overLine                                  ? overLine
                : crosshairOn                               ? 8
                                                            : 0;
    SetPointerShape(this, mouseMode);
    // The line under the pointer shows its handles.
    if (mouseMode != 7 && mouseMode != 4 && lineLayer && lineLayer->Hover(x, y)) Present(true);
    // The cursor bar follows the pointer while the crosshair is on: only the captions are written again.
    if (crosshairOn) {
        const int32_t bar = InPlotArea({x, y}) ? BarUnder(x) : -1;
        // The captions depend on the bar and not on the pixel, so moves within one bar do not
        // write them again.
        if (bar != cursorBar) {
            cursorBar = bar;
            RedrawCaptions();
        }
    }
    // The crosshair and its labels follow the pointer over the composed chart.
    if (crosshairPoint.x != x || crosshairPoint.y != y) {
        crosshairPoint = {x, y};
        update();
        UpdateBarInfoBox();
    }
    // The pointer resting here shows a tooltip.
    if (!hoverTimer) {
        hoverTimer = new QTimer(this);
        hoverTimer->setSingleShot(true);
        hoverTimer->setInterval(400);
        QObject::connect(hoverTimer, &QTimer::timeout, this,
                         [this] { ShowTipAt(mousePoint.x, mousePoint.y); });
    }
    hoverTimer->start();
    auto inside = [x, y](const plat::Rect& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
    const bool in = inside(overlayLink) || inside(optionLink);
    // The captions are written again just when the pointer enters or leaves the two links.
    if (in != linkHover) {
        linkHover = in;
        RedrawCaptions();
    }
}

void TTechForm::FormMouseUp(int button, Qt::KeyboardModifiers, int x, int y) {
    // The point is limited while the clip still holds; after the release it could lie outside the
    // pane the drag belongs to.
    const plat::Point held = plat::ClampToCursorClip(Handle(), {x, y});
    x = held.x;
    y = held.y;
    plat::ReleaseCursorClip();
    if (lineLayer && lineLayer->MouseUp(button, x, y, PaneGeometries())) {
        Present(true);
        return;
    }
    if (splitterDrag) {
        const int s = splitterDrag;
        splitterDrag = 0;
        // The shared edge of both panes is moved first, then the ratios are taken from the
        // rectangles, then the layout is rebuilt from the ratios. Laying out before the ratios are
        // renewed would undo the drag.
        paneRects[s - 1].bottom = splitterY;
        paneRects[s].top = splitterY;
        NormalizePaneRatios();
        LayoutPanes();
        mouseMode = 0;
        crosshairPoint = {-1, -1};
        // The press on the splitter switched the crosshair off but left the data window open, so
        // an open window tells that it has to come back.
        if (BarInfoBoxShown()) crosshairOn = true;
        Redraw();
        return;
    }
    if (timeAxisDrag) {
        timeAxisDrag = false;
        mouseMode = 0;
        crosshairPoint = {-1, -1};
        Redraw();
        return;
    }
    if (bandActive && button == 1) EndRubberBand(x, y);
}

namespace {
// The hot-key captions of the chart's menu items: the item's name, its caption pattern and the hot-key
// command whose key text fills it.
struct HotkeyCaption {
    const char* item;
    const char* pattern;
    // Counted from 1, while the hot-key table is indexed from 0.
    int command;
};
// Each pattern holds exactly one %s for the key's text, and the spaces before it line the keys up
// in the menu.
constexpr HotkeyCaption kHotkeyCaptions[] = {
    {"N29", "商品叠加      %s", 67},  {"N20", "套利分析      %s", 68},   {"NLine", "画线工具      %s", 69},
    {"N37", "启用          %s", 73},  {"N30", "指标管理      %s", 72},   {"N12", "日线      %s", 10},
    {"N13", "周线      %s", 11},      {"N14", "月线      %s", 12},       {"N17", "季线      %s", 13},
    {"N21", "任意天    %s", 15},      {"N16", "1分钟     %s", 2},        {"N31", "3分钟     %s", 3},
    {"N51", "5分钟     %s", 4},       {"N151", "15分钟    %s", 5},       {"N301", "30分钟    %s", 6},
    {"N601", "60分钟    %s", 7},      {"N1201", "120分钟   %s", 8},      {"N2401", "240分钟   %s", 9},
    {"N22", "任意分    %s", 14},      {"N27", "前复权      %s", 70},     {"N28", "后复权      %s", 71},
};
// The period items of 变换周期(&C) in the menu's order, with their periods.
struct PeriodItem {
    const char* item;
    uint8_t cycle;
};
// The first five are daily and longer periods. AddPeriodItems puts its separator after the fifth,
// so adding to that group means changing the number there too.
constexpr PeriodItem kPeriodItems[] = {
    {"N12", CYCLE_DAY},   {"N13", CYCLE_WEEK},   {"N14", CYCLE_MONTH},   {"N17", CYCLE_QUARTER},
    {"N21", CYCLE_ANY_DAYS}, {"N16", CYCLE_MIN1}, {"N31", CYCLE_MIN3},  {"N51", CYCLE_MIN5},
    {"N151", CYCLE_MIN15}, {"N301", CYCLE_MIN30}, {"N601", CYCLE_MIN60}, {"N1201", CYCLE_MIN120},
    {"N2401", CYCLE_MIN240}, {"N22", CYCLE_ANY_MINUTES},
};
} // namespace

bool TTechForm::ToggleLineTool() {
    // Without the frame's hook there are no tools to switch, and the caller learns that nothing
    // was done.
    if (!GetChartFrameHooks().toggleLineTools) return false;
    NLineClick();
    return true;
}

// Fills the captions from the current key settings, so it has to run again after the user changes
// a key. MenuCaption reads the result, and an item that was never filled in shows its bare name.
void TTechForm::UpdateHotkeyCaptions() {
    for (const HotkeyCaption& h : kHotkeyCaptions) {
        char text[96];
        std::snprintf(text, sizeof text, h.pattern, HotkeyToText(DisplaySettings.hotkeys[h.command - 1]).c_str());
        hotkeyCaptions[h.item] = text;
    }
    TDrawView::UpdateHotkeyCaptions();
}

std::string TTechForm::MenuCaption(const char* item) const {
    const auto it = hotkeyCaptions.find(item);
    return it != hotkeyCaptions.end() ? it->second : std::string(item);
}

void TTechForm::AddPeriodItems(QMenu* menu) {
    int k = 0;
    for (const PeriodItem& p : kPeriodItems) {
        // The separator comes before the sixth item, between the daily and the minute periods.
        if (k++ == 5) menu->addSeparator();
        QAction* a = menu->addAction(QString::fromStdString(MenuCaption(p.item)));
        a->setObjectName(QString::fromLatin1(p.item));
        // Copied for the command, which runs after the loop variable is gone.
        const uint8_t c = p.cycle;
        OnCheckItem(a, attr.period == p.cycle, this, [this, c](bool) { ChangePeriodTo(c); });
    }
}

void TTechForm::ShowPeriodMenu(int screenX, int screenY) {
    QMenu menu; // no parent, as in OverlayPickMenu
    AddPeriodItems(&menu);
    WatchChartMenu(&menu);
    menu.exec(QPoint(screenX, screenY));
}

void TTechForm::ShowPopupMenu(int screenX, int screenY) {
    QMenu menu; // no parent, as in OverlayPickMenu; nothing of the view is used after its exec
    WatchChartMenu(&menu);
    // A selected indicator replaces the whole chart menu by three commands of its own.
    if (SelectedIndicator()) {
        // The selected indicator's own menu.
        for (auto [caption, command] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
                 {"删除指标(&D)", [this] { DeleteSelectedIndicator(); }},
                 {"指标参数(&P)", [this] { IndexParameters(); }},
                 {"修改公式(&F)", [this] { EditFormula(); }}})
            QObject::connect(menu.addAction(QString::fromUtf8(caption)), &QAction::triggered, this, command);
        menu.exec(QPoint(screenX, screenY));
        return;
    }
    BuildChartMenu(&menu);
    menu.exec(QPoint(screenX, screenY));
}

// Fills the menu from the chart's present state, so it is built anew for each opening. Items keep
// their names as object names, and those that make no sense for the bar table or an arbitrage
// chart are left out.
void TTechForm::BuildChartMenu(QMenu* menu) {
    // The view base's items read their state (user blocks, link, an index's tick items) when prepared.
    TDrawView::PopupMenu1Popup();
    const bool table = BarTableShown();
    auto add = [&](QMenu* m, const char* name, const std::string& caption, std::function<void()> f) {
        QAction* a = m->addAction(QString::fromStdString(caption));
        a->setObjectName(QString::fromLatin1(name));
        QObject::connect(a, &QAction::triggered, this, [f] { f(); });
        return a;
    };
    // A checkable item: its command gets the item's new check (foundation/CheckItems.h).
    auto check = [&](QMenu* m, const char* name, const std::string& caption, bool checked,
                     std::function<void(bool on)> f) {
        QAction* a = m->addAction(QString::fromStdString(caption));
        a->setObjectName(QString::fromLatin1(name));
        return OnCheckItem(a, checked, this, std::move(f));
    };
    auto sub = [&](QMenu* m, const char* name, const char* caption) {
        QMenu* s = m->addMenu(QString::fromUtf8(caption));
        s->menuAction()->setObjectName(QString::fromLatin1(name));
        return s;
    };
    // What the chart has of the view base: back, the other views of the security, its tick table and
    // the security commands.
    add(menu, "Back", "后退          ESC", [this] { BackClick(); });
    QMenu* change = sub(menu, "Changeform", "变换画面(&G)");
    add(change, "Repfm", "报价画面(&P)", [this] { RepfmClick(true); });
    if (Item("TstlReptfm1") && Item("TstlReptfm1")->isVisible())
        add(change, "TstlReptfm1", "期权报价(&O)", [this] { TstlReptfmClick(); });
    if (Item("Tickfm") && Item("Tickfm")->isVisible()) add(change, "Tickfm", "闪电图        0", [this] { TickfmPost(); });
    add(change, "Minfm", "分时图(&M)", [this] { MinfmPost(); });
    add(change, "Newsfm", "新闻资讯      F9", [this] { NewsfmClick(); });
    menu->addSeparator();
    add(menu, "Detailfm", "成交报表      F1", [this] { ExecChartCommand(HK_TICK_DETAIL); });
    add(menu, "N2", "变更商品(&T)", [this] { N2Click(); });
    QMenu* blocks = sub(menu, "AddBk", "加入自选      Ctrl+Z");
    if (AddBkMenu)
        for (QAction* b : AddBkMenu->actions()) {
            // The user blocks are copied from the base's menu with their slot number. The copy
            // captures the slot and not the action, which the base may build anew.
            const int slot = b->data().toInt();
            QAction* a = blocks->addAction(b->text());
            a->setData(slot);
            QObject::connect(a, &QAction::triggered, this, [this, slot] { TDrawView::AddToBlock(slot); });
        }
    blocks->menuAction()->setEnabled(!blocks->isEmpty());
    add(menu, "A2", "加入预警(&A)", [this] { A2Click(); });
    menu->addSeparator();
    // The chart's own commands.
    add(menu, "N29", MenuCaption("N29"), [this] { N29Click(); });
    if (overlays && !IsArbitrage()) {
        QMenu* scale = sub(menu, "D1", "叠加坐标(&D)");
        // Mind the two numberings: the argument 0 asks for the relative scale, while
        // overlays->mode is 0 for the absolute one.
        check(scale, "R1", "相对坐标(&R)", overlays->mode != 0, [this](bool) { SetOverlayScale(0); });
        check(scale, "R2", "绝对坐标(&A)", overlays->mode == 0, [this](bool) { SetOverlayScale(1); });
    }
    // 套利分析 always asks for the partner; the check shows an arbitrage chart.
    check(menu, "N20", MenuCaption("N20"), IsArbitrage(), [this](bool) { Arbitrage(); });
    if (!overlays) add(menu, "NZoneStat", "区间统计(&Q)", [this] { NZoneStatClick(); });
    auto& hooks = GetChartFrameHooks();
    auto lineTools = [this] {
        auto& shown = GetChartFrameHooks().lineToolsShown;
        return shown && shown(this);
    };
    check(menu, "NLine", MenuCaption("NLine"), lineTools(), [this, lineTools](bool on) {
        // The state is asked for again when the item is clicked, so the tools are toggled just if
        // they still differ from the new check.
        if (on != lineTools()) NLineClick();
    });
    if (!table) {
        QMenu* analy = sub(menu, "Nanaly", "技术分析(&R)");
        CQzIndex* selected = SelectedIndicator();
        // The head of the main pane's chain is the price series itself and gets no delete item.
        if (selected && selected != chains[0])
            add(analy, "EraseIdx", "删除指标(&D)", [this] { DeleteSelectedIndicator(); });
        add(analy, "N3", "指标参数(&P)", [this] { IndexParameters(); });
        add(analy, "R3", "参考线(&R)", [this] { ReferenceLines(); });
        add(analy, "N30", MenuCaption("N30"), [this] { IndexManager(); });
        analy->addSeparator();
        // The library's groups, one item per indicator: its name padded to 16 places, its description.
        for (CQzIndexGroup* g = IndexLibrary.firstGroup; g; g = g->next) {
            QMenu* group =
                analy->addMenu(QString::fromStdString(plat::GbkToUtf8(std::string(g->name, strnlen(g->name, 32)))));
            for (CQzIndex* c = g->first; c; c = c->next) {
                std::string name(c->name, strnlen(c->name, sizeof c->name));
                std::string caption = name;
                // Padded while still in GBK, where a Chinese character takes two bytes, so that
                // the descriptions start in about the same column.
                if (caption.size() < 16) caption.resize(16, ' ');
                caption += std::string(c->description, strnlen(c->description, 111));
                QAction* a = group->addAction(QString::fromStdString(plat::GbkToUtf8(caption)));
                a->setObjectName(QString::fromStdString(plat::GbkToUtf8(name)));
                // The name is captured by value in GBK, the form in which the library holds it;
                // the object name above is the UTF-8 form.
                QObject::connect(a, &QAction::triggered, this, [this, name] { AddIndicator(name.c_str(), true); });
            }
        }
    }
    QMenu* axis = sub(menu, "C1", "主图坐标(&C)");
    static const char* const kAxisItems[3] = {"V1", "P1", "L1"};
    static const char* const kAxes[3] = {"数值坐标(&V)", "百分比坐标(&P)", "对数坐标(&L)"};
    for (int tag = 0; tag < 3; ++tag)
        if (tag != 1 || !IsArbitrage())
            check(axis, kAxisItems[tag], kAxes[tag], axisMode == tag,
                  [this, tag](bool) { SetAxisMode(tag); });
    QMenu* flip = sub(menu, "N36", "坐标反转(&E)");
    check(flip, "N37", MenuCaption("N37"), flipAxis, [this](bool on) {
        // The command toggles, so it runs just when the new check differs from the current state.
        if (on != flipAxis) ToggleFlipAxis();
    });
    check(flip, "N39", "反转副图(&S)", ReverseSub, [this](bool on) {
        if (on != ReverseSub) ToggleSubChartFlip();
    });
    QMenu* period = sub(menu, "N1", "变换周期(&C)");
    AddPeriodItems(period);
    QMenu* weight = sub(menu, "NWeight", "除权状态(&W)");
    check(weight, "N25", "不除权(&R)", adjustMode == 0, [this](bool) { SetAdjustModeValue(0); });
    check(weight, "N27", MenuCaption("N27"), adjustMode == 1, [this](bool) { SetAdjustModeValue(1); });
    check(weight, "N28", MenuCaption("N28"), adjustMode == 2, [this](bool) { SetAdjustModeValue(2); });
    if (!table) {
        QMenu* layout = sub(menu, "N6", "视图组合(&N)");
        static const char* kLayoutItems[] = {"N7", "N8", "N9", "N10", "N18", "N19"};
        static const char* kLayouts[] = {"一图组合(&1)", "二图组合(&2)", "三图组合(&3)",
                                         "四图组合(&4)", "五图组合(&5)", "六图组合(&6)"};
        // The two arrays above have six entries each, so kTechMaxPanes may not grow past 6 without
        // adding to them.
        for (int n = 1; n <= kTechMaxPanes; ++n)
            check(layout, kLayoutItems[n - 1], kLayouts[n - 1], paneCount == n,
                  [this, n](bool) { SetPaneCount(n); });
    }
    menu->addSeparator();
    check(menu, "N5", "信息窗口      Ctrl+L", Panel1 && Panel1->isVisibleTo(this),
          [this](bool on) { N5Click(on); });
    if (Item("dadantiqu") && Item("dadantiqu")->isVisible())
        add(menu, "dadantiqu", "大单提取(&F)", [this] { dadantiquClick(); });
    menu->addSeparator();
    check(menu, "NSync", "联动(&S)", linked != 0, [this](bool on) { NSyncClick(on); });
    add(menu, "prt", "打印(&P)", [this] { Print(); });
    if (hooks.showDisplayOptions) add(menu, "NProperty", "属性(&O)", [this] { NPropertyClick(); });
}

void TTechForm::NLineClick() {
    if (auto& toggle = GetChartFrameHooks().toggleLineTools) toggle(this);
}
