// The K-line chart's title row (quote line and the two links), its caption lines, the crosshair with its
// value and time labels, and the floating data window over the price axis.
#include "chart/Techfm.h"

#include "chart/ChartText.h"
#include "chart/TrendSupport.h"
#include "formula/IndexScale.h"
#include "formula/Qzindex.h"
#include "foundation/UtilData.h"
#include "marketdata/BondCalc.h"
#include "marketdata/ReferMgr.h"
#include "platform/Window.h"
#include "quotelist/QuoteColumns.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

namespace {

// The channel weights add up to 1000, so the sum is the brightness times 1000 and the limit counts
// greys up to 127 as dark: grey 127 gives 127000, which is below 127001, while grey 128 gives
// 128000 and counts as light. Link and label colours follow from this answer.
bool DarkBackground() {
    const plat::Color c = Slot(0);
    return plat::RedOf(c) * 299 + plat::GreenOf(c) * 587 + plat::BlueOf(c) * 114 < 127001;
}

} // namespace

// The fonts of the scheme (FONT01 .. FONTnn by number), made once per look and kept while it lasts.
const plat::Font& TechSchemeFont(int number, bool underline) {
    // The spec is kept beside the font it produced, so a later call can tell whether the scheme
    // still asks for the same look.
    struct Cached {
        plat::FontSpec spec;
        plat::Font font;
    };
    // Plain and underlined fonts have separate rows, so asking for one does not push out the
    // other. The number must be at least 1, as fonts[number - 1] is read. Numbers 32 apart share
    // an entry and would replace each other there.
    static Cached cache[2][32];
    plat::FontSpec spec = DisplayFontSpec(DisplaySettings.fonts[number - 1]);
    spec.underline = underline;
    Cached& c = cache[underline ? 1 : 0][number & 31];
    // Underline is not compared because it already chose the row. When one of the other properties
    // differs, the entry is overwritten in place, so a reference handed out earlier then shows the
    // new font.
    if (c.font.IsNull() || c.spec.face != spec.face || c.spec.height != spec.height ||
        c.spec.weight != spec.weight || c.spec.italic != spec.italic || c.spec.strikeOut != spec.strikeOut) {
        c.spec = spec;
        c.font = plat::CreateFont(spec);
    }
    return c.font;
}

namespace {

const plat::Font& SchemeFont(int number, bool underline = false) {
    return TechSchemeFont(number, underline);
}

// The length is bounded by the field, so a name that fills it without a terminating zero is still
// read correctly. A null record gives an empty string.
std::string Name(const STKINFO* info) {
    return info ? std::string(info->name, strnlen(info->name, sizeof info->name)) : std::string();
}

// Formats in two passes: the first puts the decimals into the pattern, the second formats the
// value. "%%+.%df" with 2 decimals becomes "%+.2f". The pattern therefore needs its value
// conversion escaped with a doubled percent sign and exactly one plain integer conversion.
std::string Printf(const char* pattern, int decimals, double v) {
    char format[32];
    std::snprintf(format, sizeof format, pattern, decimals);
    return Fmt(format, v);
}

// A line whose name reads prefix_X_suffix with X one of the indicator's parameters (the last one first):
// that parameter's index, else -1; *prefix gets what stands before the first underscore.
int ParameterInName(const CQzIndex* c, const char* name, std::string* prefix) {
    // Both underscores are required: "MA_N1_X" looks for a parameter called N1 and gives the
    // prefix "MA", while "MA_N1" gives -1. Case is ignored, an empty middle part matches nothing,
    // and *prefix is left untouched unless a parameter is found. The callers pass null when they
    // need just the yes or no.
    const char* a = std::strchr(name, '_');
    if (!a) return -1;
    const char* b = std::strchr(a + 1, '_');
    if (!b) return -1;
    const std::string x(a + 1, b);
    for (int k = static_cast<int>(c->paramCount) - 1; k >= 0; --k)
        if (!x.empty() && strcasecmp(c->params[k].name, x.c_str()) == 0) {
            if (prefix) *prefix = std::string(name, a);
            return k;
        }
    return -1;
}

// Decides which lines get a value in the caption. Styles from STYLE_KSTICK to STYLE_POINTFIGURE,
// both ends included, are left out, as are styles from 12 up.
bool Listed(const CQzIndexVariable* l) {
    return l->style < 12 && (l->style < STYLE_KSTICK || l->style > STYLE_POINTFIGURE);
}

// The color field has two meanings: with LINE_SCHEME_COLOR set it is a slot number of the display
// scheme, otherwise it is the colour itself. Reading it without testing the flag would paint a
// slot number as a colour.
plat::Color LineColour(const CQzIndexVariable* l) {
    return (l->flags & LINE_SCHEME_COLOR) ? Slot(static_cast<int>(l->color)) : static_cast<plat::Color>(l->color);
}

// The colour a line's value takes in its caption: its own for lines, dots and the internal style.
plat::Color CaptionColour(const CQzIndexVariable* l) {
    return l->style == STYLE_LINE || l->style == STYLE_CIRCLEDOT || l->style == STYLE_SSL_XEMOINTERNAL
               ? LineColour(l)
               : Slot(12);
}

// Moves just the right and bottom edges outwards. The left and top must already stand at the first
// text written, which is why the callers set the rectangle before they grow it.
void Grow(plat::Rect* r, int right, int bottom) {
    r->right = std::max(r->right, right);
    r->bottom = std::max(r->bottom, bottom);
}

const char* const kWeekdays[7] = {"日", "一", "二", "三", "四", "五", "六"};

// Gives 0 for Sunday to 6 for Saturday, the order of kWeekdays. January and February count with
// the year before, so that a leap day falls at the end of the counted year. For 2024-03-01 the sum
// is 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7 = 5, a Friday. The month must be at least 1,
// or the table is read before its start.
int Weekday(int y, int m, int d) {
    static const int t[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 3) y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[(m - 1) % 12] + d) % 7;
}

} // namespace

// ---------------------------------------------------------------- title row

void TTechForm::DrawQuoteLine(plat::Canvas& dc) {
    // The line is drawn only with the load progress at 100 and no side panel visible. Returning
    // here leaves quoteWidth and the link rectangles as the last drawing set them.
    if (loadProgress != 100 || VisiblePanelWidth() > 0) return;
    const STKINFO* info = securityInfo;
    const STKQUOTE* q = attr.stock.GetQuote();
    const TMarketData* m = MarketOf(attr.stock);
    if (!info || !q || !m) return;
    int x = chartRect.left + 180;
    dc.FillRect({x, 3, width() - 1, 18}, Slot(0));
    dc.SelectFont(SchemeFont(16));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    // The line ends before the command boxes at the top right: a field that would run under them is left
    // out with the fields after it.
    const int right = TitleRowRight() - 4;
    // Once set, this flag stays set for the rest of the line. A short field after one that did not
    // fit is therefore dropped too, and the order of the calls below decides which fields survive
    // in a narrow window.
    bool full = false;
    auto shown = [&](std::initializer_list<std::string> parts) {
        int w = 0;
        for (const std::string& p : parts)
            w += dc.GetTextExtent(p).cx;
        full = full || x + w > right;
        return !full;
    };
    auto text = [&](const std::string& s, plat::Color c) {
        dc.SetTextColor(c);
        dc.TextOut(x, 3, s);
        x += dc.GetTextExtent(s).cx;
    };
    // A night market's hours after midnight (24 to 47) read as the clock shows them.
    int hour = TickHour(q->time);
    if (hour > 23) hour -= 24;
    // The low twelve bits with minutes and seconds are kept and the corrected hour is put back
    // from bit 12 up. An hour of 25 becomes 1 before the exchange time is converted to reference
    // time.
    const uint32_t hms = (q->time & 0xFFF) | (static_cast<uint32_t>(hour) << 12);
    const uint32_t refer = ReferMgr().ExchangeToReferHms(attr.stock.market, hms);
    char head[64];
    std::snprintf(head, sizeof head, "[%02d:%02d:%02d] ", TickHour(refer), TickMinute(refer), TickSecond(refer));
    // Prices are stored as integers scaled by the divisor. A divisor of 0 is taken as 1 so that
    // the divisions below stay defined.
    const double D = info->divisor ? info->divisor : 1;
    // 0xFFFFFFFF marks an absent price and is turned into 0 here and in the price lambda. From
    // then on 0 means no price, which prints as "---" and keeps an absent settlement out of the
    // percentage's divisor.
    const int32_t settle = q->prevSettle == 0xFFFFFFFF ? 0 : static_cast<int32_t>(q->prevSettle);
    auto price = [&](uint32_t raw) { return raw == 0xFFFFFFFF ? 0 : static_cast<int32_t>(raw); };
    const int32_t last = price(q->last);
    std::string value = "---";
    // The percentage is taken from the raw integers because the divisor cancels out. With 2
    // decimals, divisor 100, last 10250 and settlement 10000 the format becomes "%.2f %+.2f%%" and
    // the text "102.50 +2.50%".
    if (last && settle) {
        char format[32];
        std::snprintf(format, sizeof format, "%%.%df %%+.2f%%%%", info->decimals);
        char b[96];
        std::snprintf(b, sizeof b, format, last / D, (last - settle) * 100.0 / settle);
        value = b;
    } else if (last) {
        value = Printf("%%.%df", info->decimals, last / D);
    }
    const std::string lastLabel = head + G("最新:");
    // Label and value are measured together before either is written, so a label never stands
    // without its figure.
    if (shown({lastLabel, value})) {
        text(lastLabel, Slot(29));
        text(value, Slot(GetPriceColorIndex(last, settle)));
        x += 8;
    }
    // Writes one labelled price in the same way, coloured by its relation to the previous
    // settlement. It advances x by the text and an 8 pixel gap, and leaves x alone when the field
    // does not fit.
    auto field = [&](const char* label, int32_t p) {
        const std::string figure = p ? Printf("%%.%df", info->decimals, p / D) : "---";
        if (!shown({G(label), figure})) return;
        text(G(label), Slot(29));
        text(figure, Slot(GetPriceColorIndex(p, settle)));
        x += 8;
    };
    field("今开:", price(q->open));
    field("最高:", price(q->high));
    field("最低:", price(q->low));
    // The condition chooses the caption alone; the figure is prevSettle under both.
    const bool settles = m->info.marketType == 1 || m->ClassCode(info->classIndex) == 131;
    field(settles ? "昨结:" : "昨收:", settle);
    // Must be set before the links are drawn below, because both link methods add the 180 back and
    // compare their own place with the result. The width includes the gap after the last field.
    quoteWidth = x - chartRect.left - 180;
    // A link the line runs into goes; the others come back over the cleared row.
    if (overlayLink.right > overlayLink.left && overlayLink.left < x)
        overlayLink = {};
    else
        DrawOverlayLink(dc);
    if (optionLink.right > optionLink.left && optionLink.left < x)
        optionLink = {};
    else
        DrawOptionLink(dc);
}

namespace {
// The lookup is a replaceable function that may be unset; without one no security counts as an
// option underlying. It is asked again each time a link is drawn.
bool IsOptionUnderlying(STKPTR s) {
    auto& optionsOf = GetOptionQueries().optionsOf;
    return optionsOf && !optionsOf(s).empty();
}
} // namespace

// The stored rectangle is both the click area and the sign that the link is visible, so each path
// that does not draw the link empties it.
void TTechForm::DrawOverlayLink(plat::Canvas& dc) {
    if (IsArbitrage()) {
        overlayLink = {};
        return;
    }
    const bool panelRight = VisiblePanelWidth() > 0 && !PanelLeft();
    int x = chartRect.right - (panelRight ? 225 : 265);
    if (x < chartRect.left + quoteWidth + 180) {
        overlayLink = {};
        return;
    }
    // Without the option link the overlay link takes its place.
    if (!IsOptionUnderlying(attr.stock)) x += 60;
    dc.SelectFont(SchemeFont(16, true));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    const std::string text = G("商品叠加");
    const plat::Size size = dc.GetTextExtent(text);
    // The left edge is this drawing's, the other three come from the rectangle of the last one.
    // After the rectangle was emptied no point can pass, so a link that has just come back is
    // drawn without hover first.
    const bool hover = mousePoint.x >= x && mousePoint.x < overlayLink.right && mousePoint.y >= overlayLink.top &&
                       mousePoint.y < overlayLink.bottom;
    dc.SetTextColor(hover ? plat::Rgb(255, 150, 63) : DarkBackground() ? plat::Rgb(127, 191, 255) : plat::Rgb(11, 95, 135));
    dc.TextOut(x, 3, text);
    overlayLink = {x, 3, x + size.cx, 3 + size.cy};
}

// Works like the overlay link but at a fixed place, and needs a security with listed options.
// DrawOverlayLink makes the same option test to decide whether this place is free, so the two must
// keep agreeing.
void TTechForm::DrawOptionLink(plat::Canvas& dc) {
    if (!IsOptionUnderlying(attr.stock)) {
        optionLink = {};
        return;
    }
    const bool panelRight = VisiblePanelWidth() > 0 && !PanelLeft();
    const int x = chartRect.right - (panelRight ? 165 : 185);
    if (x < chartRect.left + quoteWidth + 180) {
        optionLink = {};
        return;
    }
    dc.SelectFont(SchemeFont(16, true));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    const std::string text = G("查看期权");
    const plat::Size size = dc.GetTextExtent(text);
    // As in the overlay link, right, top and bottom are those of the last drawing, so the test has
    // to run before optionLink is stored again below.
    const bool hover = mousePoint.x >= x && mousePoint.x < optionLink.right && mousePoint.y >= optionLink.top &&
                       mousePoint.y < optionLink.bottom;
    dc.SetTextColor(hover ? plat::Rgb(255, 150, 63) : DarkBackground() ? plat::Rgb(127, 191, 255) : plat::Rgb(11, 95, 135));
    dc.TextOut(x, 3, text);
    optionLink = {x, 3, x + size.cx, 3 + size.cy};
}

// ---------------------------------------------------------------- captions

// One pane's caption row being written: texts go left to right from x, each in its colour.
struct TTechForm::CaptionRow {
    plat::Canvas& dc;
    // The drawing methods advance x through a reference and compare it with right before they
    // write. Write does not clip, so a text that starts before right may run past it.
    int x = 0, top = 0, right = 0, textHeight = 0;
    plat::Color nameColour = 0;
    // Writes s at x and returns its width (x stays for the caller to move).
    int Write(const std::string& s, plat::Color c) {
        dc.SetTextColor(c);
        dc.TextOut(x, top, s);
        return dc.GetTextExtent(s).cx;
    }
};

// The caption rectangles are emptied first, for the panes beyond paneCount too, so an indicator
// that gets no caption this time cannot be selected by a click on its old place.
void TTechForm::DrawIndicatorCaptions(plat::Canvas& dc) {
    for (int i = 0; i < kTechMaxPanes; ++i)
        for (CQzIndex* c = chains[i]; c; c = c->next)
            c->captionRect = {};
    for (COverlappedStock* o = overlays; o; o = o->next)
        o->captionRect = {};
    dc.SelectFont(SchemeFont(10));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    const int32_t tc = static_cast<int32_t>(timeAxis.size());
    // Without a valid cursor bar the last bar of the axis is used. An empty axis makes this -1,
    // which the lookups below carry on as no bar.
    const int32_t S = cursorBar >= 0 && cursorBar < tc ? cursorBar : tc - 1;
    const uint32_t sTime = S >= 0 ? timeAxis[static_cast<size_t>(S)] : 0;
    // A position on the time axis is not used as an index into bars: it is translated through the
    // bar's time. B can be -1 while S is valid.
    const int32_t B = S >= 0 ? FindBarByTime(bars.data(), barCount, sTime) : -1;
    // Flag 0x20 hides the value axis and 0x40 puts it on the right. At most one of the two shares
    // below is axisWidth, the other stays 0.
    const bool shown = !(attr.propertyFlags & 0x20), onRight = attr.propertyFlags & 0x40;
    const int leftShare = shown && !onRight ? axisWidth : 0, rightShare = shown && onRight ? axisWidth : 0;
    const int textHeight = dc.GetTextHeight();
    for (int p = 0; p < paneCount; ++p) {
        const plat::Rect& pane = paneRects[p];
        const plat::Rect box{pane.left + leftShare + 2, pane.top + 3, pane.right - rightShare - 1, pane.top + 17};
        if (box.right <= box.left) continue;
        // The text is drawn with a transparent background, so the strip is cleared first. That
        // lets RedrawCaptions write new values over an already rendered chart without the old
        // digits showing through.
        dc.FillRect(box, Slot(0));
        CaptionRow row{dc, box.left, box.top, box.right, textHeight, Slot(12)};
        CQzIndex* head = chains[p];
        // The arbitrage test comes first because the partner is kept in the overlays list as well;
        // asked the other way round, a pair would get the overlay caption. The overlay caption
        // follows the cursor bar only while the crosshair is on, whereas the others follow it
        // regardless.
        if (p == 0 && IsArbitrage() && head)
            DrawArbitrageCaption(row, head, S, sTime);
        else if (p == 0 && overlays && head)
            DrawOverlayCaptions(row, head, crosshairOn ? S : tc - 1);
        else
            DrawChainCaptions(row, p, B);
    }
}

// The pair: price field, the two names and the kind's sign, then the value at the cursor bar.
void TTechForm::DrawArbitrageCaption(CaptionRow& row, CQzIndex* head, int32_t S, uint32_t sTime) {
    // The partner is taken from the head of overlays without a null test, so this method relies on
    // being called only while IsArbitrage() holds. The names and both values grow one rectangle,
    // which makes the pair a single click target.
    int& x = row.x;
    const int top = row.top, right = row.right, textHeight = row.textHeight;
    COverlappedStock* o = overlays;
    static const char* const kFields[4] = {"开盘价", "最高价", "最低价", "收盘价"};
    const std::string caption = std::string(head->name) + "(" + G(kFields[std::min(arbitrageField, 3u)]) +
                                ") " + Name(securityInfo) + (o->mode == 0 ? "/" : "-") + Name(o->info);
    int w = row.Write(caption, row.nameColour);
    o->captionRect = {x, top, x + w, top + textHeight};
    x += w + 10;
    uint32_t n = 0;
    const BAR* partner = AgentBars(o->barAgent, &n);
    // The pair's lines are indexed by the partner's bars, not the chart's own, so the cursor time
    // is looked up in the partner's series. PlaceCrosshairOnCursorBar reads them the same way.
    const int32_t C = partner && S >= 0 ? FindBarByTime(partner, n, sTime) : -1;
    const CQzIndexVariable* l1 = head->lines;
    // A missing line, a missing bar and an index past the calculated values all give 0 instead of
    // a read out of range.
    auto valueAt = [&](const CQzIndexVariable* l) {
        return l && C >= 0 && static_cast<uint32_t>(C) < head->calcCount
                   ? l->GetValue(static_cast<uint32_t>(C))
                   : 0.0;
    };
    const double v1 = valueAt(l1);
    // The value proposes the decimals, limited to 4. Outside mode 0 neither security's own
    // precision is exceeded: a proposal of 3 with securities of 2 and 1 decimals gives 1.
    int decimals = std::clamp(GetValueDecimals(v1), 0, 4);
    if (o->mode != 0)
        decimals = std::min(
            decimals, std::min(securityInfo ? securityInfo->decimals : 4, o->info ? o->info->decimals : 4));
    if (x < right && l1) {
        w = row.Write(Printf("%%.%if", decimals, std::isfinite(v1) ? v1 : 0), CaptionColour(l1));
        Grow(&o->captionRect, x + w, top + textHeight);
        x += w + 10;
    }
    const CQzIndexVariable* l2 = l1 ? l1->next : nullptr;
    if (o->mode == 2 && l2 && x < right) {
        w = row.Write(Name(securityInfo) + "/" + Name(o->info), row.nameColour);
        Grow(&o->captionRect, x + w, top + textHeight);
        x += w + 10;
        const double* r = arbitrageRanges;
        double v2 = valueAt(l2);
        // The second line's value is mapped from the range r[0]..r[1] to r[2]..r[3] before it is
        // shown. With ranges 0..100 and 1..3, a value of 25 reads 1 + 0.25 * 2 = 1.5. Equal first
        // bounds skip the division.
        if (r[1] != r[0]) v2 = r[2] + (v2 - r[0]) / (r[1] - r[0]) * (r[3] - r[2]);
        if (!std::isfinite(v2)) v2 = 0;
        w = row.Write(Printf("%%.%if", std::clamp(GetValueDecimals(v2), 0, 4), v2), CaptionColour(l2));
        Grow(&o->captionRect, x + w, top + textHeight);
        x += w + 10;
    }
}

// The main indicator and the spread of each overlay's close against the chart's at bar `at` of the axis.
void TTechForm::DrawOverlayCaptions(CaptionRow& row, CQzIndex* head, int32_t at) {
    // The index `at` must be below the size of the time axis; the caller passes a position on it,
    // or -1 when it is empty. Each overlay's rectangle spans its name, the label and the spread.
    int& x = row.x;
    const int top = row.top, right = row.right, textHeight = row.textHeight;
    const plat::Color nameColour = row.nameColour;
    std::string caption = head->name;
    // The last parameter brings the closing bracket, so values 5 and 10 give "(5,10)". Without
    // parameters there are no brackets.
    if (head->paramCount) {
        caption += "(";
        for (uint32_t k = 0; k < head->paramCount; ++k)
            caption += Fmt(k + 1 < head->paramCount ? "%.0f," : "%.0f)", head->params[k].value);
    }
    caption += G("  叠加 ");
    x += row.Write(caption, nameColour);
    const uint32_t t = at >= 0 ? timeAxis[static_cast<size_t>(at)] : 0;
    const int32_t mine = at >= 0 ? FindBarByTime(bars.data(), barCount, t) : -1;
    for (COverlappedStock* o = overlays; o; o = o->next) {
        // Overlays that no longer fit keep the empty rectangle set by DrawIndicatorCaptions and
        // cannot be clicked in the caption.
        if (x >= right) continue;
        const int start = x;
        auto* oi = static_cast<CQzIndex*>(o->indicators);
        const plat::Color own = oi && oi->lines ? LineColour(oi->lines) : nameColour;
        x += row.Write(Name(o->info), own) + 2;
        x += row.Write(G("价差:"), nameColour) + 2;
        uint32_t n = 0;
        const BAR* rec = AgentBars(o->barAgent, &n);
        const int32_t theirs = rec && at >= 0 ? FindBarByTime(rec, n, t) : -1;
        std::string spread = "---";
        plat::Color colour = Slot(18);
        // Both series need a bar at exactly this time, or the spread stays "---". Each close is
        // divided by its own security's divisor first: 10250 / 100 less 998 / 10 is 102.5 - 99.8 =
        // 2.70 with 2 decimals. A spread of zero takes the same colour as a negative one.
        if (mine >= 0 && theirs >= 0) {
            const double a = bars[static_cast<size_t>(mine)].close /
                             double(securityInfo && securityInfo->divisor ? securityInfo->divisor : 1);
            const double b = rec[theirs].close / double(o->info && o->info->divisor ? o->info->divisor : 1);
            spread = Printf("%%.%df", securityInfo ? securityInfo->decimals : 2, a - b);
            colour = a - b > 0 ? Slot(20) : Slot(18);
        }
        const int w = row.Write(spread, colour);
        o->captionRect = {start, top, x + w, top + textHeight};
        x += w + 6;
    }
}

// Each indicator of pane p: its name with its parameters (left out where a line's name carries them),
// then its listed lines' values at bar B of the chart.
void TTechForm::DrawChainCaptions(CaptionRow& row, int p, int32_t B) {
    int& x = row.x;
    const int top = row.top, right = row.right, textHeight = row.textHeight;
    // The unit conversion applies to the main pane alone; the sub-charts show their values as
    // calculated.
    const double factor = p == 0 && convertedDisplay ? priceFactor : 1.0;
    for (CQzIndex* c = chains[p]; c; c = c->next) {
        if (x >= right) break;
        if (!c->name[0]) continue;
        // One drawn and listed line with a parameter in its name is enough to leave out the
        // indicator's own name, because the line labels then show the parameters.
        bool suppressed = false;
        for (const CQzIndexVariable* l = c->lines; l && !suppressed; l = l->next)
            suppressed = (l->flags & LINE_DRAWN) && Listed(l) && l->name[0] &&
                         ParameterInName(c, l->name, nullptr) >= 0;
        if (suppressed) {
            // The empty rectangle fixes the left and top where the first value will be written, so
            // Grow below extends it from there and the values alone become the click area.
            c->captionRect = {x, top, x, top};
        } else {
            std::string caption = c->name;
            if (c->paramCount) {
                caption += "(";
                for (uint32_t k = 0; k < c->paramCount; ++k)
                    caption += Fmt(k + 1 < c->paramCount ? "%.0f," : "%.0f)", c->params[k].value);
            }
            const int w = row.Write(caption, row.nameColour);
            c->captionRect = {x, top, x + w, top + textHeight};
            x += w + 5;
        }
        for (const CQzIndexVariable* l = c->lines; l && x < right; l = l->next) {
            if (!(l->flags & LINE_DRAWN) || l->IsBackgroundColor() || !Listed(l)) continue;
            // A bar outside the calculated range and a value that is not finite both print as 0,
            // so the label keeps its place in the row.
            double v =
                B >= 0 && static_cast<uint32_t>(B) < c->calcCount ? l->GetValue(static_cast<uint32_t>(B)) : 0;
            if (!std::isfinite(v)) v = 0;
            const int decimals =
                std::clamp(p == 0 && convertedDisplay ? unitDecimals : l->CaptionDecimals(v * factor), 0, 10);
            std::string s;
            if (l->name[0]) {
                std::string prefix, label = l->name;
                // The parameter's current value replaces its name: a line "MA_N1_X" with N1 = 5 is
                // labelled "MA5". The added 0.1 leaves whole numbers as they are, since 5.1 still
                // prints as 5. The space ending the format separates this value from the next.
                const int k = ParameterInName(c, l->name, &prefix);
                if (k >= 0) label = prefix + Fmt("%.0f", c->params[k].value + 0.1);
                s = label + ":" + Printf("%%.%if ", decimals, v * factor);
            } else {
                s = Printf("%%.%if ", decimals, v * factor);
            }
            const int w = row.Write(s, CaptionColour(l));
            Grow(&c->captionRect, x + w, top + textHeight);
            if (c->captionRect.left == c->captionRect.right && c->captionRect.top == c->captionRect.bottom)
                c->captionRect = {x, top, x + w, top + textHeight};
            x += w;
        }
        x += 4;
    }
}

// ---------------------------------------------------------------- crosshair

bool TTechForm::InPlotArea(plat::Point p) const {
    // The right and bottom edges are exclusive, and the header, the time band and the value axis
    // lie outside. The caption strips of the panes count as inside, so a point here need not have
    // a value on a pane's scale.
    const bool shown = !(attr.propertyFlags & 0x20), onRight = attr.propertyFlags & 0x40;
    const int left = chartRect.left + (shown && !onRight ? axisWidth : 0);
    const int right = chartRect.right - (shown && onRight ? axisWidth : 0);
    return p.x >= left && p.x < right && p.y >= chartRect.top + kTechHeaderHeight &&
           p.y < chartRect.bottom - kTechTimeBandHeight;
}

void TTechForm::DrawCrosshair(plat::Canvas& dc) {
    if (!crosshairOn || !InPlotArea(crosshairPoint)) return;
    const bool shown = !(attr.propertyFlags & 0x20), onRight = attr.propertyFlags & 0x40;
    const int left = chartRect.left + (shown && !onRight ? axisWidth : 0);
    const int right = chartRect.right - (shown && onRight ? axisWidth : 0);
    // The lines are exclusive-or, so drawing them a second time at the same point restores what
    // was beneath. The former mode is put back afterwards, or later drawing on this canvas would
    // be combined with the picture too.
    const int previous = dc.SetRop2(plat::R2_XORPEN);
    dc.SetPen(Slot(15));
    dc.MoveTo(left, crosshairPoint.y);
    dc.LineTo(right, crosshairPoint.y);
    dc.MoveTo(crosshairPoint.x, chartRect.top + kTechHeaderHeight);
    dc.LineTo(crosshairPoint.x, chartRect.bottom - kTechTimeBandHeight);
    dc.SetRop2(previous);
}

void TTechForm::DrawSplitterLine(plat::Canvas& dc) {
    if (!splitterDrag) return;
    const bool shown = !(attr.propertyFlags & 0x20), onRight = attr.propertyFlags & 0x40;
    const int left = chartRect.left + (shown && !onRight ? axisWidth : 0);
    const int right = chartRect.right - (shown && onRight ? axisWidth : 0);
    // Uses the crosshair's exclusive-or method, but spans the plot horizontally at splitterY and
    // does not ask whether the crosshair is on.
    const int previous = dc.SetRop2(plat::R2_XORPEN);
    dc.SetPen(Slot(15));
    dc.MoveTo(left, splitterY);
    dc.LineTo(right, splitterY);
    dc.SetRop2(previous);
}

void TTechForm::DrawCursorLabels(plat::Canvas& dc) {
    // Cleared before the early return, so that a pointer outside the plot leaves no rectangle or
    // text from the last drawing behind.
    priceLabel = timeLabel = {};
    priceLabelText.clear();
    timeLabelText.clear();
    if (timeAxis.empty() || !InPlotArea(crosshairPoint)) return;
    const int x = crosshairPoint.x, y = crosshairPoint.y;
    const bool shown = !(attr.propertyFlags & 0x20), onRight = attr.propertyFlags & 0x40;
    const int leftShare = shown && !onRight ? axisWidth : 0, rightShare = shown && onRight ? axisWidth : 0;
    dc.SelectFont(SchemeFont(10));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    const bool dark = DarkBackground();
    const plat::Color box = dark ? plat::Rgb(0, 97, 255) : plat::Rgb(255, 255, 255);
    const plat::Color ink = dark ? plat::Rgb(255, 255, 255) : plat::Rgb(0, 97, 255);
    auto label = [&](const plat::Rect& r, const std::string& s) {
        dc.FillRect(r, box);
        dc.FrameRect(r, ink);
        dc.SetTextColor(ink);
        dc.TextOut(r.left + 2, r.top + 2, s);
    };
    for (int p = 0; p < paneCount; ++p) {
        const plat::Rect& pane = paneRects[p];
        // A pointer in a pane's caption strip gets no value label, though the time label is still
        // drawn. For the pane that passes, this test also guarantees that h is at least 1.
        if (y < pane.top + kTechCaptionHeight || y >= pane.bottom) continue;
        const double lo = paneRanges[p][0], hi = paneRanges[p][1];
        const double h = pane.bottom - pane.top - kTechCaptionHeight;
        // With a range of 10 to 20, h = 200, pane.bottom = 300 and y = 250, the value is 10 + 50 /
        // 200 * 10 = 12.5. On a reversed pane the distance counts from the top: 10 + 150 / 200 *
        // 10 = 17.5.
        double v = PaneReversed(p) ? lo + (y - pane.top - kTechCaptionHeight) / h * (hi - lo)
                                   : lo + (pane.bottom - y) / h * (hi - lo);
        // The linear value is wrong on a logarithmic axis, so the pane's geometry, which knows
        // that scale, converts the pointer's height instead.
        if (PaneLogarithmic(p)) v = PaneGeometries()[static_cast<size_t>(p)].Value(y);
        int decimals = securityInfo ? securityInfo->decimals : 2;
        if (p == 0 && convertedDisplay) {
            decimals = unitDecimals;
            v *= priceFactor;
        }
        const std::string s = Printf("%%.%uf", std::clamp(decimals, 0, 10), v);
        const plat::Size size = dc.GetTextExtent(s);
        // The label stands at the right end of the plot with its lower edge on the crosshair line.
        // It moves to the left end when the pointer is far enough right to be covered by it.
        int left = pane.right - rightShare - size.cx - 4;
        if (x >= left) left = pane.left + leftShare;
        priceLabel = {left, y - size.cy - 4, left + size.cx + 4, y};
        priceLabelText = s;
        label(priceLabel, s);
        break;
    }
    // The chosen cursor bar wins over the pointer's position; the bar under the pointer is used
    // only when there is no valid one.
    int32_t bar = cursorBar;
    if (bar < 0 || bar >= static_cast<int32_t>(timeAxis.size())) bar = BarUnder(x);
    if (bar < 0) return;
    const PACKTIME t = timeAxis[static_cast<size_t>(bar)];
    char b[64];
    const uint8_t period = attr.period;
    // The packed time holds the minute in bits 0 to 5, the hour in 6 to 10, the day in 11 to 15,
    // the month in 16 to 19 and the year above. These periods show a clock time and are converted
    // to reference time; the others show the exchange's date unchanged.
    if ((period >= 1 && period <= 7) || period == 13 || period == 14) {
        const PACKTIME r = ReferMgr().ExchangeToReferPacked(attr.stock.market, t);
        std::snprintf(b, sizeof b, "%02u-%02u %02u:%02u", (r >> 16) & 0xF, (r >> 11) & 0x1F, (r >> 6) & 0x1F, r & 0x3F);
    } else {
        const int year = static_cast<int>(t >> 20), month = static_cast<int>((t >> 16) & 0xF),
                  day = static_cast<int>((t >> 11) & 0x1F);
        // A month of 0 is raised to 1 for the weekday alone, as Weekday would index before its
        // table; the printed month stays 0.
        std::snprintf(b, sizeof b, "%u-%02u-%02u(%s)", year, month, day,
                      G(kWeekdays[Weekday(year, std::max(1, month), day)]).c_str());
    }
    const plat::Size size = dc.GetTextExtent(b);
    int left = x;
    // Near the right end the label is pushed back until it ends at the edge of the plot.
    const int edge = chartRect.right - rightShare - size.cx - 4;
    if (left > edge) left = edge;
    const int top = chartRect.bottom - kTechTimeBandHeight;
    timeLabel = {left, top, left + size.cx + 4, top + size.cy + 4};
    timeLabelText = b;
    label(timeLabel, b);
}

// ---------------------------------------------------------------- data window

void TTechForm::BuildBarInfoBox() {
    // Built once, on first use. The frame is a child of the chart and the labels are children of
    // the frame, so Qt deletes them with their parents.
    if (Panel2) return;
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Panel2"));
    frame->setFrameShape(QFrame::Box);
    frame->setAutoFillBackground(true);
    Panel2 = frame;
    static const char* const kCaptions[10] = {"时    间", "涨    跌", "涨    幅", "收    盘", "开    盘",
                                              "最    高", "最    低", "成 交 量", "成交金额", "结    算"};
    QFont font = QFont(QString::fromStdString(DisplayFontSpec(DisplaySettings.fonts[9]).face));
    font.setPixelSize(11);
    // As wide as the axis, so that it covers nothing of the plot; the time row's font steps down until a
    // date or a bar time fits the row.
    const int w = std::max(40, axisWidth - 1);
    QFont timeFont = font;
    // Tries 11 down to 8 pixels and stops at the first size at which both sample texts fit. If
    // none does, the font stays at 8.
    for (int px = 11; px > 7; --px) {
        timeFont.setPixelSize(px);
        const QFontMetrics m(timeFont);
        if (std::max(m.horizontalAdvance(QStringLiteral("0000-00-00")), m.horizontalAdvance(QStringLiteral("00-00 00:00"))) <= w - 4)
            break;
    }
    // Each row is 28 pixels high with the value 13 below its caption, so row 1 has its caption at
    // y = 30 and its value at 43. Captions go to index i and values to i + 10, which BarInfoLabel
    // and the set lambda below rely on for numbers 1 to 20.
    for (int i = 0; i < 10; ++i) {
        auto* caption = new QLabel(Q(kCaptions[i]), Panel2);
        auto* value = new QLabel(QStringLiteral("------"), Panel2);
        caption->setFont(font);
        value->setFont(i == 0 ? timeFont : font);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        caption->setGeometry(3, 2 + 28 * i, w - 4, 13);
        value->setGeometry(1, 2 + 28 * i + 13, w - 3, 13);
        caption->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        value->setObjectName(QStringLiteral("Label%1").arg(i + 11));
        barInfoLabels[i] = caption;
        barInfoLabels[i + 10] = value;
    }
    // The height ends just as the tenth row begins, which cuts off the settlement row until
    // UpdateBarInfoBox finds that it applies.
    Panel2->resize(w, barInfoLabels[9]->y() + 1);
    Panel2->hide();
}

void TTechForm::PlaceBarInfoBox() {
    if (!Panel2) return;
    const bool onRight = attr.propertyFlags & 0x40;
    Panel2->move(onRight ? chartRect.right - axisWidth + 1 : chartRect.left + 1,
                 chartRect.top + kTechHeaderHeight + kTechCaptionHeight);
}

bool TTechForm::BarInfoBoxShown() const {
    // isHidden asks about the box itself, not its parents, so it still counts as shown while the
    // chart is off the screen.
    return Panel2 && !Panel2->isHidden();
}

void TTechForm::ShowBarInfoBox(bool on) {
    BuildBarInfoBox();
    if (on) {
        PlaceBarInfoBox();
        // The box must be shown before it is filled, because UpdateBarInfoBox returns at once
        // while it is hidden.
        Panel2->show();
        Panel2->raise();
        UpdateBarInfoBox();
    } else {
        Panel2->hide();
    }
}

void TTechForm::UpdateBarInfoBox() {
    if (!BarInfoBoxShown()) return;
    auto paint = [](QWidget* w, plat::Color c, bool background = false) {
        QPalette pal = w->palette();
        pal.setColor(background ? QPalette::Window : QPalette::WindowText,
                     QColor(plat::RedOf(c), plat::GreenOf(c), plat::BlueOf(c)));
        w->setPalette(pal);
    };
    paint(Panel2, Slot(0), true);
    paint(Panel2, Slot(30));
    for (int i = 0; i < 10; ++i)
        paint(barInfoLabels[i], Slot(30));
    const TMarketData* m = MarketOf(attr.stock);
    const int marketType = m ? m->info.marketType : 0;
    barInfoLabels[8]->setText(Q(marketType == 1 || marketType == 4 ? "持    仓"
                                : marketType == 5                  ? "订 货 量"
                                                                   : "成交金额"));
    // The settlement row needs market type 1, the daily period and a bond. Its caption, its value
    // and the height of the box change together, so that no empty row is left at the bottom.
    const bool settlement = marketType == 1 && attr.period == CYCLE_DAY && IsBond(securityInfo);
    barInfoLabels[9]->setVisible(settlement);
    barInfoLabels[19]->setVisible(settlement);
    Panel2->resize(Panel2->width(),
                   settlement ? barInfoLabels[19]->y() + barInfoLabels[19]->height() + 3 : barInfoLabels[9]->y() + 1);
    // Takes the label's number from 1 to 20, not the array index, and GBK text, which is converted
    // for Qt here.
    auto set = [&](int n, const std::string& gbkText, plat::Color c) {
        QLabel* l = barInfoLabels[n - 1];
        l->setText(QString::fromStdString(plat::GbkToUtf8(gbkText)));
        paint(l, c);
    };
    const int32_t tc = static_cast<int32_t>(timeAxis.size());
    const int32_t b = cursorBar >= 0 && cursorBar < tc
                          ? FindBarByTime(bars.data(), barCount, timeAxis[static_cast<size_t>(cursorBar)])
                          : -1;
    // Without a bar at the cursor the ten values are reset, so figures of an earlier bar do not
    // stay on show.
    if (b < 0) {
        for (int n = 11; n <= 20; ++n)
            set(n, "------", Slot(32));
        return;
    }
    const BAR& bar = bars[static_cast<size_t>(b)];
    const uint32_t divisor = securityInfo && securityInfo->divisor ? securityInfo->divisor : 1;
    double close = bar.close;
    // The reference price for change, percentage and colours, in raw units. It stays 0 on the
    // oldest bar, where there is no earlier one to compare with, unless the current trading day
    // supplies one below.
    double R = 0;
    if (b > 0) {
        const BAR& prev = bars[static_cast<size_t>(b - 1)];
        R = attr.period == CYCLE_DAY ? GetBarRefPrice(static_cast<uint32_t>(prev.close), static_cast<uint32_t>(prev.settle),
                                                      securityInfo)
                                     : prev.close;
    }
    if (attr.period == CYCLE_DAY && m) {
        DATETIME day;
        day.FromPackTime(bar.time);
        // The bar of the current trade date is measured against the security's live reference
        // price instead of one derived from the bar before.
        if (m->NightTradeDayOfTradeDate().SameDate(day)) {
            R = securityInfo ? GetRefPrice(securityInfo) : R;
            // The last price taken with the series, not a newer one the chart has not drawn yet.
            if (seriesLast_ && seriesLast_ != 0xFFFFFFFF) close = seriesLast_;
        }
    }
    // Change is scaled by the divisor, while the percentage needs no scaling. A close of 10250
    // against a reference of 10000 with divisor 100 gives +2.50 and +2.50%. Without a reference
    // the percentage is 0, which avoids a division by zero.
    const double change = b > 0 || R ? (close - R) / divisor : 0;
    const double percent = R ? (close - R) * 100.0 / R : 0;
    const int decimals = std::clamp(convertedDisplay ? unitDecimals : securityInfo ? securityInfo->decimals : 2, 0, 10);
    const double factor = convertedDisplay ? priceFactor : 1.0;
    // Expects raw prices, before divisor and unit factor, because R is raw too. Comparing a
    // converted price with it would give the wrong colour.
    auto colour = [&](double price) {
        return Slot(GetPriceColorIndex(static_cast<int32_t>(price), static_cast<int32_t>(R)));
    };
    const PACKTIME refer = IsDailyCycle(attr.period) ? bar.time : ReferMgr().ExchangeToReferPacked(attr.stock.market, bar.time);
    set(11, BarInfoTimeText(attr.period, bar.time, refer), Slot(30));
    set(12, Printf("%%+.%df", decimals, change * factor), colour(close));
    set(13, Fmt("%+.2f%%", percent), colour(close));
    set(14, Printf("%%.%df", decimals, close / divisor * factor), colour(close));
    set(15, Printf("%%.%df", decimals, bar.open / double(divisor) * factor), colour(bar.open));
    set(16, Printf("%%.%df", decimals, bar.high / double(divisor) * factor), colour(bar.high));
    set(17, Printf("%%.%df", decimals, bar.low / double(divisor) * factor), colour(bar.low));
    set(18, Fmt("%.0f", bar.volume), Slot(32));
    std::string last;
    // These are the market types whose caption was changed from the amount above, so the two
    // conditions must stay in step.
    if (marketType == 1 || marketType == 4 || marketType == 5) {
        last = std::to_string(bar.openInterest);
    } else {
        const double a = bar.amount;
        // The largest unit that fits is tested first: 250000000 reads "2.50亿" and 123456 reads
        // "12.35万". Amounts below 10000 are printed without a unit.
        last = a >= 1e12 ? Fmt("%.2f", a * 1e-12) + G("万亿")
               : a >= 1e8 ? Fmt("%.2f", a * 1e-8) + G("亿")
               : a >= 1e4 ? Fmt("%.2f", a * 1e-4) + G("万")
                          : Fmt("%8.2f", a);
    }
    set(19, last, Slot(32));
    if (settlement)
        set(20, Printf("%%.%df", decimals, bar.settle / double(divisor) * factor), colour(bar.settle));
    else
        set(20, "------", Slot(32));
}

void TTechForm::RedrawCaptions() {
    // With no rendered picture to write into, or with bit 2 of renderFlags set, just a repaint is
    // requested.
    if (!surface.HasBitmap() || (renderFlags & 2)) {
        update();
        return;
    }
    plat::Canvas* dc = surface.Select();
    // The old link areas are wiped before the draw methods replace their rectangles, as a link may
    // move or vanish and its text has no background of its own. The caption rows clear themselves.
    for (const plat::Rect* r : {&overlayLink, &optionLink})
        if (r->right > r->left) dc->FillRect(*r, Slot(0));
    DrawOverlayLink(*dc);
    DrawOptionLink(*dc);
    DrawIndicatorCaptions(*dc);
    surface.Deselect();
    update();
}

// The keyboard's cursor bar: the crosshair stands on the bar's centre at its close.
void TTechForm::PlaceCrosshairOnCursorBar() {
    // With no cursor bar or no pane there is nothing to stand on, so the chart is simply drawn.
    if (cursorBar < 0 || paneCount < 1) {
        Redraw();
        return;
    }
    const plat::Rect p = PlotRect(0);
    const plat::Rect& pane = paneRects[0];
    // The pass names the bar under the crosshair: the crosshair goes over the bar before the page is drawn,
    // and to the bar's close on the range drawn after.
    const int x = TechSlotCentre(p.left, cursorBar - FirstVisibleBar(), zoomLevel);
    crosshairPoint.x = x;
    // Only the height is corrected, to the middle of the main pane's plot, so that the drawing
    // pass finds the crosshair inside the plot and over the wanted bar.
    if (!InPlotArea(crosshairPoint)) crosshairPoint.y = (pane.top + kTechCaptionHeight + pane.bottom) / 2;
    Redraw();
    // Tested again because the drawing pass may have changed the cursor bar, which indexes the
    // time axis below. The value range is likewise read after it.
    if (cursorBar < 0) return;
    int y = mousePoint.y;
    const double lo = paneRanges[0][0], hi = paneRanges[0][1];
    const BAR* series = bars.data();
    uint32_t count = barCount;
    // An arbitrage line is indexed by the partner's bars, so the bar is looked up there, and its
    // height comes from the line's value instead of a close. Where that value is missing, lo puts
    // the crosshair at the bottom of the range.
    if (IsArbitrage()) series = AgentBars(overlays->barAgent, &count);
    const int32_t b = series ? FindBarByTime(series, count, timeAxis[static_cast<size_t>(cursorBar)]) : -1;
    if (b >= 0 && hi > lo) {
        double v = series[b].close / double(securityInfo && securityInfo->divisor ? securityInfo->divisor : 1);
        if (IsArbitrage())
            v = chains[0] && chains[0]->lines && static_cast<uint32_t>(b) < chains[0]->calcCount
                    ? chains[0]->lines->GetValue(static_cast<uint32_t>(b))
                    : lo;
        const double h = pane.bottom - 3 - pane.top - kTechCaptionHeight;
        // The plot ends 3 pixels above the pane's bottom. With pane.bottom = 303, h = 200, a range
        // of 10 to 20 and a value of 12.5, y is 300 - 50 = 250. If no bar or range is found, y
        // stays at the pointer's height.
        y = pane.bottom - 3 - static_cast<int>((v - lo) * (h / (hi - lo)));
    }
    mousePoint = crosshairPoint = {x, y};
    // The point is remembered only if the pointer was really moved. Otherwise it is reset, so that
    // a later move by the user is not taken for one made by the keys.
    keyPointer = plat::MovePointerOver(Handle(), mousePoint) ? mousePoint : plat::Point{-1, -1};
}
