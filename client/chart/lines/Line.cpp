/*
 * Places, drags, hit-tests and draws the figures a user puts on a chart. CLineContext maps bar
 * times and prices to pixels and back; a TLine keeps its anchors as time and price and derives
 * their pixels, and from those its Points, before painting. Clicks go to AddPoint, which takes a
 * line from placing to placed, then to dragging and back; MoveTo follows the pointer in between
 * and changes pixels only. Drawing is by XOR, so a second identical Draw erases the first: each
 * change must run in the order erase, change, rebuild, draw.
 */
#include "chart/lines/Line.h"

#include "formula/IndexScale.h"
#include "foundation/UtilData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Bounds heights in pixels so that the conversion to int32_t, and the chart offset added
// afterwards, cannot overflow.
constexpr double kHeightLimit = 1e7;

// Cuts toward zero: 2.9 gives 2 and -2.9 gives -2. NaN fails the comparison with 0 and so becomes
// the negative limit.
int32_t Trunc(double v) {
    if (!std::isfinite(v))
        return v > 0 ? static_cast<int32_t>(kHeightLimit) : -static_cast<int32_t>(kHeightLimit);
    return static_cast<int32_t>(std::trunc(std::clamp(v, -kHeightLimit, kHeightLimit)));
}

// anchors is the number of clicks that define the figure, points the number of positions derived
// from them. Both size the vectors of a TLine, so the Calc methods depend on these numbers.
struct KindInfo {
    uint16_t anchors;
    uint16_t points;
    const char* hint;
};
// Indexed by tool code - 1; codes 18, 19 and 28 are tool-box commands (no anchors).
constexpr KindInfo kKinds[kLineToolCount] = {
    {2, 3, "两点直线"},    {2, 3, "两点线段"},     {2, 6, "平行线"},   {2, 0, "正弦线"},
    {2, 14, "黄金分割线"}, {2, 10, "百分比线"},    {2, 0, "圆弧"},     {2, 4, "矩形"},
    {2, 18, "甘氏线"},     {1, 0, "费波拉契周期"}, {2, 0, "周期线"},   {2, 6, "速阻线"},
    {2, 6, "线形回归带"},  {2, 9, "回归通道"},     {1, 0, "文字"},     {1, 0, "上箭头"},
    {1, 0, "下箭头"},      {0, 0, "删除画线"},     {0, 0, "全部删除"}, {1, 0, "右下箭头"},
    {1, 0, "左下箭头"},    {1, 0, "右上箭头"},     {1, 0, "左上箭头"}, {1, 0, "水平线"},
    {1, 0, "垂直线"},      {1, 0, "上45度"},       {1, 0, "下45度"},   {0, 0, "螺历"},
    {2, 22, "复杂百分比"},
};

// The range test must come first: code 0 would otherwise index before the table.
bool IsKind(unsigned code) {
    return code >= 1 && code <= kLineToolCount && kKinds[code - 1].anchors > 0;
}

} // namespace

const char* LineToolHint(int code) {
    return code >= 1 && code <= kLineToolCount ? kKinds[code - 1].hint : "";
}

// One shared set for all lines. A hook may be unset, so callers test it before the call and have a
// fallback.
LineHooks& GetLineHooks() {
    static LineHooks hooks;
    return hooks;
}

namespace {
int ArmedLineTool = -1;
}

int CurrentLineTool() {
    return ArmedLineTool;
}

void SetCurrentLineTool(int tool) {
    ArmedLineTool = tool;
}

// The armed tool counts only while the tool box exists, and the three command codes place nothing.
// ArmedLineTool itself is left as it is, so CurrentLineTool can still report a tool when this
// gives -1.
int PlacingLineTool() {
    const LineHooks& h = GetLineHooks();
    if (!h.toolBoxExists || !h.toolBoxExists()) return -1;
    const int t = ArmedLineTool;
    return t == LINE_TOOL_DELETE || t == LINE_TOOL_DELETE_ALL || t == LINE_TOOL_LUOLI ? -1 : t;
}

// Slots count from 1. Slot 1 asks the background hook first; then the colour hook answers for any
// slot, and only without it are the display settings read, where a slot outside the table gives 0.
// The mask keeps the three colour bytes.
uint32_t LineColorSlot(int slot) {
    const LineHooks& h = GetLineHooks();
    if (slot == 1 && h.background) return h.background() & 0xFFFFFF;
    if (h.colorSlot) return h.colorSlot(slot) & 0xFFFFFF;
    if (slot < 1 || slot > kColorCount) return 0;
    return static_cast<uint32_t>(DisplaySettings.colors[slot - 1]) & 0xFFFFFF;
}

// Three pixels either way, the same reach as the square that DrawHandle paints.
bool IsNearPixel(int a, int b) {
    return std::abs(a - b) <= 3;
}
bool IsNearPoint(plat::Point p, plat::Point q) {
    return IsNearPixel(p.x, q.x) && IsNearPixel(p.y, q.y);
}

// ---- the mapping

int32_t CLineContext::BarCentre(int32_t n) const {
    // With a pitch of 8, a gap of 1, a width of 6 and the chart's left at 50, the bar two after
    // FirstBar has its centre at 50 + 16 + 1 + 3 = 70. Bars before FirstBar come out to the left
    // of the chart.
    return Chart.left + Trunc(Pitch() * (static_cast<double>(n) - FirstBar) + BarGap + BarWidth * 0.5);
}

// Truncation makes slot 0 reach one pitch beyond the left edge: with a pitch of 8, an x 5 pixels
// left of the chart gives -0.625 and so slot 0.
int32_t CLineContext::SlotOf(int32_t x) const {
    const double p = Pitch();
    return p > 0 ? Trunc((x - Chart.left) / p) : 0;
}

// Times must ascend for the binary search. With bars at 10, 20 and 30, time 20 gives 1, 25 gives
// the next bar 2, 35 gives 3 and 5 gives -1.
int32_t CLineContext::IndexOfTime(PACKTIME t) const {
    if (!Times || TimeCount <= 0) return -1;
    const PACKTIME* end = Times + TimeCount;
    const PACKTIME* it = std::lower_bound(Times, end, t);
    if (it == end) return TimeCount; // later than every bar: one step right of the last
    if (it == Times && *it != t) return -1;
    return static_cast<int32_t>(it - Times);
}

// Gives 0 for a flat, reversed or infinite price range and for a chart without height, so that no
// caller divides by such a span.
double CLineContext::PixelsPerUnit() const {
    const double span = PriceMax - PriceMin;
    const double h = Chart.bottom - Chart.top;
    return span > 0 && std::isfinite(span) && h > 0 ? h / span : 0.0;
}

// Pixels from PriceMin towards PriceMax. For a range of 10 to 40 over 200 pixels, price 20 lies at
// 66.67 on the linear scale and at 100 on the logarithmic one. A price of 0 or less has no
// logarithm and goes to the lower limit.
double CLineContext::Height(double price) const {
    const double h = Chart.bottom - Chart.top;
    double v = 0;
    if (Logarithmic && PriceMin > 0 && PriceMax > PriceMin) {
        if (price <= 0) return -kHeightLimit;
        v = (std::log(price) - std::log(PriceMin)) * h / (std::log(PriceMax) - std::log(PriceMin));
    } else {
        v = (price - PriceMin) * PixelsPerUnit();
    }
    if (!std::isfinite(v)) return v > 0 ? kHeightLimit : -kHeightLimit;
    return std::clamp(v, -kHeightLimit, kHeightLimit);
}

// The inverse of Height. Both must choose the logarithmic scale by the same test, or a price would
// not survive the way to the screen and back.
double CLineContext::PriceAtHeight(double v) const {
    const double h = Chart.bottom - Chart.top;
    if (Logarithmic && PriceMin > 0 && PriceMax > PriceMin) {
        if (h <= 0) return 0;
        return std::exp(std::log(PriceMin) + v * (std::log(PriceMax) - std::log(PriceMin)) / h);
    }
    const double ppu = PixelsPerUnit();
    return ppu > 0 ? v / ppu + PriceMin : 0.0;
}

double CLineContext::HeightOfY(double y) const {
    return Inverted ? y - Chart.top : Chart.bottom - y;
}

int32_t CLineContext::YOfHeight(double h) const {
    return Inverted ? Chart.top + Trunc(h) : Chart.bottom - Trunc(h);
}

// The added half turns YOfHeight's truncation into rounding for heights from 0 up: 66.67 becomes
// 67.17 and then 67 pixels.
int32_t CLineContext::PriceToY(double price) const {
    return YOfHeight(Height(price) + 0.5);
}

double CLineContext::YToPrice(double y) const {
    return PriceAtHeight(HeightOfY(y));
}

// A time before the first bar has index -1 and lands one pitch left of bar 0; without bars the
// position is -1, -1 and the result false.
bool CLineContext::AnchorToScreen(LINEANCHOR& a) const {
    if (TimeCount <= 0 || !Times) {
        a.X = a.Y = -1;
        return false;
    }
    a.X = BarCentre(IndexOfTime(a.Time));
    a.Y = PriceToY(a.Price);
    return true;
}

// Outside the visible bars the nearest visible one is taken and snap is switched off, as the
// pointer is not over that bar. With FirstBar 100 and 50 visible bars, slot 60 gives bar 149.
// index is written only on success.
bool CLineContext::PickBar(int32_t x, bool* snap, int32_t* index) const {
    const int32_t k = SlotOf(x);
    int32_t i = 0;
    if (k < 0) {
        i = FirstBar;
        *snap = false;
    } else if (k > VisibleBars - 1) {
        i = FirstBar + VisibleBars - 1;
        *snap = false;
    } else {
        i = FirstBar + k;
    }
    if (TimeCount <= 0 || !Times || i < 0) return false;
    if (i >= TimeCount) { // a partly filled page: the last bar there is
        i = TimeCount - 1;
        *snap = false;
    }
    *index = i;
    return true;
}

// Times and Bars are separate arrays, so the bar is looked up by its time and may be absent. The
// high is tested first and wins when both are within 10 pixels: with the high at 100 and the low
// at 112, a click at 106 takes the high.
bool CLineContext::SnapPrice(LINEANCHOR& a, int32_t index) const {
    const int32_t j = FindBarByTime(Bars, static_cast<uint32_t>(std::max(BarCount, 0)), Times[index]);
    if (j < 0) return false;
    const double div = PriceDivisor ? PriceDivisor : 1;
    const double high = Bars[j].high / div, low = Bars[j].low / div;
    if (std::abs(a.Y - YOfHeight(Height(high))) < 10) {
        a.Price = static_cast<float>(high);
        return true;
    }
    if (std::abs(a.Y - YOfHeight(Height(low))) < 10) {
        a.Price = static_cast<float>(low);
        return true;
    }
    return false;
}

// Sets time and price only; X and Y stay at the click. Callers run AnchorToScreen afterwards to
// move the handle to the bar's centre.
bool CLineContext::ScreenToAnchor(LINEANCHOR& a, bool snap) const {
    int32_t i = 0;
    if (!PickBar(a.X, &snap, &i)) return false;
    a.Time = Times[i];
    if (snap && SnapPrice(a, i)) return true;
    a.Price = static_cast<float>(YToPrice(a.Y));
    return true;
}

bool CLineContext::ScreenToAnchorOnLine(LINEANCHOR& a, const LINEANCHOR& r, bool snap) const {
    int32_t i = 0;
    if (!PickBar(a.X, &snap, &i)) return false;
    a.Time = Times[i];
    if (snap && SnapPrice(a, i)) return true;
    // The price on the line the user drew, at the centre of the chosen bar; a vertical line has no
    // slope, so the pixel's own price is taken.
    double y = a.Y;
    // With r at (100, 200), a click at (150, 150) and the bar's centre at 154, y becomes 200 - 54
    // = 146. Keeping 150 would tilt the line, because the anchor moves sideways to 154.
    if (a.X != r.X) y = r.Y + static_cast<double>(a.Y - r.Y) / (a.X - r.X) * (BarCentre(i) - r.X);
    a.Price = static_cast<float>(YToPrice(y));
    return true;
}

// ---- the line object

TLine::TLine() {
    std::memset(Text, 0, sizeof(Text));
    std::memset(FontName, 0, sizeof(FontName));
    std::strcpy(FontName, "Tahoma");
    Color = LineColorSlot(35) ^ LineColorSlot(1);
}

// The counts must be those of the kind's row in kKinds, since RebuildPoints and the drawing code
// index both vectors without asking for their size.
void TLine::InitKind(uint16_t type, uint16_t anchors, uint16_t points) {
    Type = type;
    AnchorCount = anchors;
    PointCount = points;
    Anchors.assign(anchors, LINEANCHOR{});
    Points.assign(points, LINEANCHOR{});
    if ((type == LINE_DDLINE || type == LINE_DOT_DOT) && points >= 3) Points[2].X = -1;
    Selected = 0;
}

namespace {
// A generated class only picks its code; behaviour stays in TLine, which switches on Type. The
// code also selects the row in kKinds, so rows must not be reordered.
#define XEMO_LINE_KIND(Class, code)                                                                          \
    class Class : public TLine {                                                                             \
    public:                                                                                                  \
        Class() { InitKind(code, kKinds[code - 1].anchors, kKinds[code - 1].points); }                       \
    };
XEMO_LINE_KIND(DrawDDLINE, 1)
XEMO_LINE_KIND(DrawDOT_DOT, 2)
XEMO_LINE_KIND(DrawPLINE, 3)
XEMO_LINE_KIND(DrawSINLINE, 4)
XEMO_LINE_KIND(DrawGOLDLINE, 5)
XEMO_LINE_KIND(DrawPERLINE, 6)
XEMO_LINE_KIND(DrawARCLINE, 7)
XEMO_LINE_KIND(DrawRECTANGLE, 8)
XEMO_LINE_KIND(DrawGUNSLINE, 9)
XEMO_LINE_KIND(DrawFABCYCLELINE, 10)
XEMO_LINE_KIND(DrawCYCLELINE, 11)
XEMO_LINE_KIND(DrawSRLINE, 12)
XEMO_LINE_KIND(DrawLRZONE, 13)
XEMO_LINE_KIND(DrawLRCHANNEL, 14)
XEMO_LINE_KIND(DrawTEXT, 15)
XEMO_LINE_KIND(DrawUPARROW, 16)
XEMO_LINE_KIND(DrawDOWNARROW, 17)
XEMO_LINE_KIND(DrawTopLeftArrow, 20)
XEMO_LINE_KIND(DrawTopRightArrow, 21)
XEMO_LINE_KIND(DrawBottomLeftArrow, 22)
XEMO_LINE_KIND(DrawBottomRightArrow, 23)
XEMO_LINE_KIND(HorizontalLine, 24)
XEMO_LINE_KIND(VerticalLine, 25)
XEMO_LINE_KIND(AngularBisectorUp, 26)
XEMO_LINE_KIND(AngularBisectorDown, 27)
XEMO_LINE_KIND(DrawCOMPLEXPERLINE, 29)
#undef XEMO_LINE_KIND
} // namespace

// The caller owns the result. Code 0, the commands and codes beyond the table give null. A new
// kind needs a row in kKinds, a class and a case here; without the case it ends in the default and
// gives null too.
std::unique_ptr<TLine> CreateLineTool(unsigned type) {
    if (!IsKind(type)) return nullptr;
    switch (type) {
    case 1:
        return std::make_unique<DrawDDLINE>();
    case 2:
        return std::make_unique<DrawDOT_DOT>();
    case 3:
        return std::make_unique<DrawPLINE>();
    case 4:
        return std::make_unique<DrawSINLINE>();
    case 5:
        return std::make_unique<DrawGOLDLINE>();
    case 6:
        return std::make_unique<DrawPERLINE>();
    case 7:
        return std::make_unique<DrawARCLINE>();
    case 8:
        return std::make_unique<DrawRECTANGLE>();
    case 9:
        return std::make_unique<DrawGUNSLINE>();
    case 10:
        return std::make_unique<DrawFABCYCLELINE>();
    case 11:
        return std::make_unique<DrawCYCLELINE>();
    case 12:
        return std::make_unique<DrawSRLINE>();
    case 13:
        return std::make_unique<DrawLRZONE>();
    case 14:
        return std::make_unique<DrawLRCHANNEL>();
    case 15:
        return std::make_unique<DrawTEXT>();
    case 16:
        return std::make_unique<DrawUPARROW>();
    case 17:
        return std::make_unique<DrawDOWNARROW>();
    case 20:
        return std::make_unique<DrawTopLeftArrow>();
    case 21:
        return std::make_unique<DrawTopRightArrow>();
    case 22:
        return std::make_unique<DrawBottomLeftArrow>();
    case 23:
        return std::make_unique<DrawBottomRightArrow>();
    case 24:
        return std::make_unique<HorizontalLine>();
    case 25:
        return std::make_unique<VerticalLine>();
    case 26:
        return std::make_unique<AngularBisectorUp>();
    case 27:
        return std::make_unique<AngularBisectorDown>();
    case 29:
        return std::make_unique<DrawCOMPLEXPERLINE>();
    default:
        return nullptr;
    }
}

uint32_t TLine::GetDrawColor(bool xorBackground) const {
    uint32_t c = Color & 0xFFFFFF;
    const uint32_t b = LineColorSlot(1);
    auto lum = [](uint32_t v) {
        return 299 * plat::RedOf(v) + 587 * plat::GreenOf(v) + 114 * plat::BlueOf(v);
    };
    // The weighted brightness runs from 0 to 255000. A colour within 24000 of the background would
    // be hard to see and is replaced by white on a dark background or black on a bright one:
    // 0x101010 on black differs by 16000 and becomes white.
    if (std::abs(lum(c) - lum(b)) < 24000) c = lum(b) < 128000 ? 0xFFFFFFu : 0u;
    // An XOR pen of c ^ b on background b shows b ^ c ^ b, which is c.
    return xorBackground ? c ^ b : c;
}

bool TLine::Snap() const {
    const LineHooks& h = GetLineHooks();
    return h.snap ? h.snap() : true;
}

// For these kinds AddPoint corrects the price for the anchor's sideways move to a bar, so the
// slope the user drew is kept.
bool TLine::UsesLineConversion() const {
    return Type == LINE_DDLINE || Type == LINE_DOT_DOT || Type == LINE_PLINE || Type == LINE_GUNSLINE ||
           Type == LINE_SRLINE;
}

// ---- drawing primitives

void TLine::DrawHandle(plat::Point p, plat::Canvas* dc, const plat::Rect& clip) {
    if (!dc) return;
    const int x = p.x, y = p.y;
    // The square spans 3 pixels each way; one entirely outside the clip area is skipped, and below
    // a side is drawn only if its own row or column is inside.
    if (x + 3 < clip.left || y + 3 < clip.top || x - 3 >= clip.right || y - 3 >= clip.bottom) return;
    dc->SetPen(GetDrawColor(true), 1, plat::PS_SOLID);
    const int l = std::max(x - 3, clip.left), r = std::min(x + 3, clip.right - 1);
    const int t = std::max(y - 3, clip.top), b = std::min(y + 3, clip.bottom - 1);
    // The shifted starts and ends fit a LineTo that leaves out its end pixel: the sides then cover
    // 7, 6, 6 and 5 pixels, the 24 of the outline, each once. Under XOR a corner painted twice
    // would disappear.
    if (x - 3 >= clip.left) {
        dc->MoveTo(x - 3, t);
        dc->LineTo(x - 3, b + 1);
    }
    if (y + 3 < clip.bottom) {
        dc->MoveTo(l + 1, y + 3);
        dc->LineTo(r + 1, y + 3);
    }
    if (x + 3 < clip.right) {
        dc->MoveTo(x + 3, b - 1);
        dc->LineTo(x + 3, t - 1);
    }
    if (y - 3 >= clip.top) {
        dc->MoveTo(r - 1, y - 3);
        dc->LineTo(l, y - 3);
    }
}

void TLine::DrawAnchorHandle(const LINEANCHOR& a, plat::Canvas* dc, const plat::Rect& clip) {
    DrawHandle(a.Pt(), dc, clip);
}

void TLine::DrawSegment(plat::Point a, plat::Point b, plat::Canvas* dc, bool handles) {
    if (!dc) return;
    dc->SetPen(GetDrawColor(true), 1, plat::PS_SOLID);
    dc->MoveTo(a.x, a.y);
    dc->LineTo(b.x, b.y);
    if (handles) {
        DrawHandle(a, dc, Context.Chart);
        DrawHandle(b, dc, Context.Chart);
    }
}

void TLine::DrawAnchorSegment(const LINEANCHOR& a, const LINEANCHOR& b, plat::Canvas* dc, bool handles) {
    DrawSegment(a.Pt(), b.Pt(), dc, handles);
}

// Handles are drawn after the line and set a solid pen of their own, so they are not dotted.
void TLine::DrawDotSegment(plat::Point a, plat::Point b, plat::Canvas* dc, bool handles) {
    if (!dc) return;
    dc->SetPen(GetDrawColor(true), 1, plat::PS_DOT);
    dc->MoveTo(a.x, a.y);
    dc->LineTo(b.x, b.y);
    if (handles) {
        DrawHandle(a, dc, Context.Chart);
        DrawHandle(b, dc, Context.Chart);
    }
}

void TLine::DrawAnchorDotSegment(const LINEANCHOR& a, const LINEANCHOR& b, plat::Canvas* dc, bool handles) {
    DrawDotSegment(a.Pt(), b.Pt(), dc, handles);
}

void TLine::Draw(plat::Canvas* dc, bool handles) {
    if (!dc) return;
    dc->SaveDC();
    // XOR lets the same call paint and remove a figure without a repaint of the chart below it.
    const int rop = dc->SetRop2(plat::R2_XORPEN);
    if (State == LINE_STATE_PLACING) {
        // The rubber band from the first anchor to the pending one.
        if (AnchorCount >= 2 && Anchors[0].State != ANCHOR_UNSET && Anchors[1].State != ANCHOR_UNSET)
            DrawAnchorSegment(Anchors[0], Anchors[1], dc, handles);
    } else {
        DrawFigure(dc);
        if (IsShapeKind()) handles = false;
        if (handles)
            for (const LINEANCHOR& a : Anchors)
                DrawAnchorHandle(a, dc, Context.Chart);
    }
    dc->SetRop2(rop);
    dc->RestoreDC();
}

// Works only while pixels, Points, colour and the handles flag are what the last Draw used;
// otherwise it leaves a second figure instead of removing the first.
void TLine::Erase(plat::Canvas* dc, bool handles) {
    Draw(dc, handles);
}

// Time and price are the lasting position, so after scrolling or zooming the pixels are derived
// afresh here, first the anchors and then the Points that depend on them.
void TLine::Paint(plat::Canvas* dc, bool handles) {
    if (Context.TimeCount <= 0) return;
    for (LINEANCHOR& a : Anchors)
        Context.AnchorToScreen(a);
    RebuildPoints();
    if (Type == LINE_DOT_DOT) {
        if (!ClipPointToChart(Points[0], Points[0], Points[1])) return;
        if (!ClipPointToChart(Points[1], Points[0], Points[1])) return;
    }
    Draw(dc, handles);
}

// Needs current anchor pixels. The kinds that fall to the default have no derived points in
// kKinds.
void TLine::RebuildPoints() {
    switch (Type) {
    case LINE_DDLINE:
        CalcStraightLine();
        break;
    case LINE_DOT_DOT:
        Points[0] = Anchors[0];
        Points[1] = Anchors[1];
        break;
    case LINE_PLINE:
        CalcParallelLines();
        break;
    case LINE_GOLDLINE:
    case LINE_PERLINE:
    case LINE_COMPLEXPERLINE:
        CalcLevels();
        break;
    case LINE_RECTANGLE:
        CalcRectangle();
        break;
    case LINE_GUNSLINE:
        CalcGannLines();
        break;
    case LINE_SRLINE:
        CalcSpeedResistanceLines();
        break;
    case LINE_LRZONE:
    case LINE_LRCHANNEL:
        CalcRegression();
        break;
    default:
        break;
    }
}

// The result is false when the line cannot reach the chart by moving along it: a horizontal one
// above or below, or a vertical one to the left or right.
bool TLine::ClipPointToChart(LINEANCHOR& p, const LINEANCHOR& a, const LINEANCHOR& b) const {
    const plat::Rect& c = Context.Chart;
    const bool horizontal = a.Y == b.Y, vertical = a.X == b.X;
    auto atX = [&](int x) {
        if (horizontal) {
            p.X = x;
            return true;
        }
        if (vertical) return false;
        p.X = x;
        p.Y = Trunc(b.Y - static_cast<double>(b.Y - a.Y) * (b.X - x) / (b.X - a.X));
        return true;
    };
    auto atY = [&](int y) {
        if (horizontal) return false;
        p.Y = y;
        if (!vertical) p.X = Trunc(b.X - static_cast<double>(b.X - a.X) * (b.Y - y) / (b.Y - a.Y));
        return true;
    };
    if (p.X < c.left) {
        if (!atX(c.left)) return false;
    } else if (p.X > c.right) {
        if (!atX(c.right)) return false;
    }
    if (p.Y < c.top) {
        if (!atY(c.top)) return false;
    } else if (p.Y > c.bottom) {
        if (!atY(c.bottom)) return false;
    }
    return true;
}

// The result is true when the point is outside, the opposite sense of ClipPointToChart; without
// clamp it is only a test. The right limit is the centre of the last visible bar, not the chart's
// edge.
bool TLine::ClipToChart(plat::Point& pt, bool clamp) const {
    const plat::Rect& c = Context.Chart;
    bool out = false;
    if (pt.y > c.bottom) {
        out = true;
        if (clamp) pt.y = c.bottom;
    }
    if (pt.y < c.top) {
        out = true;
        if (clamp) pt.y = c.top;
    }
    const int lastX = Context.BarCentre(Context.FirstBar + Context.VisibleBars - 1);
    if (pt.x > lastX) {
        out = true;
        if (clamp) pt.x = lastX;
    }
    if (pt.x < c.left) {
        out = true;
        if (clamp) pt.x = c.left;
    }
    return out;
}

// Offsets from the anchor, with the right and bottom ends exclusive in HitTest: an up arrow at
// (100, 100) is hit for x 96 to 103 and y 91 to 102. The outputs stay untouched for other kinds.
bool ArrowBox(uint16_t type, int* x1, int* x2, int* y1, int* y2) {
    struct Box {
        int x1, x2, y1, y2;
    };
    Box b{};
    switch (type) {
    case LINE_UPARROW:
        b = {-4, 4, -9, 3};
        break;
    case LINE_DOWNARROW:
        b = {-4, 4, -3, 9};
        break;
    case LINE_TOPLEFTARROW:
        b = {-6, 4, -6, 4};
        break;
    case LINE_TOPRIGHTARROW:
        b = {-4, 6, -6, 4};
        break;
    case LINE_BOTTOMLEFTARROW:
        b = {-6, 4, -4, 6};
        break;
    case LINE_BOTTOMRIGHTARROW:
        b = {-4, 6, -4, 6};
        break;
    default:
        return false;
    }
    *x1 = b.x1;
    *x2 = b.x2;
    *y1 = b.y1;
    *y2 = b.y2;
    return true;
}

int TLine::HitTest(plat::Point pt) {
    if (State == LINE_STATE_PLACING || Anchors.empty()) return -1;
    const int x0 = Anchors[0].X, y0 = Anchors[0].Y;
    if (Type == LINE_TEXT)
        return pt.x >= x0 && pt.x < x0 + TextWidth && pt.y >= y0 && pt.y < y0 + TextHeight ? 0 : -1;
    int x1, x2, y1, y2;
    if (ArrowBox(Type, &x1, &x2, &y1, &y2))
        return pt.x >= x0 + x1 && pt.x < x0 + x2 && pt.y >= y0 + y1 && pt.y < y0 + y2 ? 0 : -1;
    // Handles are tested before the body, so that a click on an end takes that anchor and not the
    // whole line. Where two anchors coincide the lower index wins.
    for (int i = 0; i < AnchorCount; ++i)
        if (IsNearPoint(pt, Anchors[i].Pt())) return i;
    if (AnchorCount >= 2 && Anchors[1].X < Anchors[0].X &&
        (Type == LINE_GUNSLINE || Type == LINE_SRLINE || Type == LINE_LRZONE || Type == LINE_LRCHANNEL))
        return -1;
    return HitBody(pt) ? LINE_HIT_BODY : -1;
}

// MoveTo changes only pixels, so an anchor being dragged gets its old place back from its time and
// price. While placing, the anchors are marked unset, which stops Draw from showing the band.
void TLine::Reset() {
    if (State == LINE_STATE_PLACING) {
        for (int i = 0; i <= Current && i < AnchorCount; ++i)
            Anchors[i].State = ANCHOR_UNSET;
    } else if (State == LINE_STATE_DRAGGING && Current >= 0 && Current < AnchorCount) {
        Context.AnchorToScreen(Anchors[Current]);
    }
}

// Moves by the step since the last call: from DragX 100 to x 104 adds 4 to each anchor. Storing
// the new position keeps the next call from adding the same distance again.
void TLine::MoveBy(int x, int y) {
    for (LINEANCHOR& a : Anchors) {
        a.X += x - DragX;
        a.Y += y - DragY;
    }
    DragX = x;
    DragY = y;
}

// Limits the pointer so that a figure dragged as a whole keeps its anchors in the chart. With a
// chart from 0 to 500, the pointer at 200 and anchors from 150 to 300, the pointer may go from 50
// to 400. In other states the whole chart is allowed.
plat::Rect TLine::PointerBounds() const {
    const plat::Rect chart = Context.Chart;
    plat::Rect r = chart;
    if (State != LINE_STATE_DRAGGING || DragPart != 2 || Anchors.empty()) return r;
    const bool oneAnchor = Type == LINE_FABCYCLELINE || (Type >= LINE_TEXT && Type <= LINE_DOWNARROW) ||
                           (Type >= LINE_TOPLEFTARROW && Type <= LINE_BISECTOR_DOWN);
    if (oneAnchor) {
        // The figure stands to the right of its anchor.
        const LINEANCHOR& a = Anchors[0];
        r.left += DragX - a.X;
        // One vertical side is enough: an anchor above the pointer reaches the top before it, but
        // cannot pass the bottom while the pointer is inside.
        if (a.Y < DragY)
            r.top += DragY - a.Y;
        else
            r.bottom -= a.Y - DragY;
    } else {
        int32_t minX = Anchors[0].X, maxX = minX, minY = Anchors[0].Y, maxY = minY;
        for (const LINEANCHOR& a : Anchors) {
            minX = std::min(minX, int32_t{a.X});
            maxX = std::max(maxX, int32_t{a.X});
            minY = std::min(minY, int32_t{a.Y});
            maxY = std::max(maxY, int32_t{a.Y});
        }
        r.left += DragX - minX;
        r.right -= maxX - DragX;
        r.top += DragY - minY;
        r.bottom -= maxY - DragY;
    }
    // Only ever narrower than the chart, and never empty.
    r.left = std::clamp(r.left, chart.left, chart.right);
    // Uses the left side already clamped, so the order matters for keeping right from falling
    // below left.
    r.right = std::clamp(r.right, r.left, chart.right);
    r.top = std::clamp(r.top, chart.top, chart.bottom);
    r.bottom = std::clamp(r.bottom, r.top, chart.bottom);
    return r;
}

void TLine::Complete(plat::Canvas* dc) {
    RebuildPoints();
    // Set before Draw, which would otherwise paint the rubber band instead of the figure.
    State = LINE_STATE_PLACED;
    Draw(dc, Selected != 0);
}

namespace {
// Tells MoveTo which kinds get new Points during a drag. For the level kinds, which fall to the
// default, Points stay as they are until Complete rebuilds them.
bool RebuiltWhileMoving(uint16_t type, int16_t dragPart) {
    switch (type) {
    case LINE_DDLINE:
    case LINE_DOT_DOT:
    case LINE_RECTANGLE:
    case LINE_GUNSLINE:
    case LINE_SRLINE:
        return true;
    case LINE_PLINE:
    case LINE_LRZONE:
    case LINE_LRCHANNEL:
        return dragPart != 0;
    default:
        return false;
    }
}
} // namespace

// One click, handled by state: set the next anchor, pick up a placed line, or drop a dragged one.
// Only a text line left without text gives false; without bars the click is ignored and the result
// is true.
bool TLine::AddPoint(int x, int y, plat::Canvas* dc) {
    if (Context.TimeCount <= 0) return true;
    const bool snap = Snap();
    if (State == LINE_STATE_PLACING) {
        // Before the anchor changes, as the band on screen was drawn with its old pixels. At the
        // first anchor there is no band yet.
        if (Current > 0) Erase(dc, false);
        if (Current >= AnchorCount) Current = AnchorCount - 1;
        LINEANCHOR& a = Anchors[Current];
        a.X = x;
        a.Y = y;
        if (Current == AnchorCount - 1 && Current > 0 && UsesLineConversion())
            Context.ScreenToAnchorOnLine(a, Anchors[Current - 1], snap);
        else
            Context.ScreenToAnchor(a, snap);
        Context.AnchorToScreen(a);
        a.State = ANCHOR_SET;
        if (Current < AnchorCount) ++Current;
        if (Current >= AnchorCount) {
            // Swapped before Complete, so the levels are calculated with the second click as the
            // first anchor.
            if (Type == LINE_GOLDLINE) std::swap(Anchors[0], Anchors[1]);
            if (Type == LINE_TEXT) {
                const LineHooks& h = GetLineHooks();
                // Without the hook, text that is already present is accepted; empty text is
                // refused even when the hook agrees.
                const bool ok = h.editText ? h.editText(*this) : Text[0] != 0;
                if (!ok || !Text[0]) return false;
            }
            Complete(dc);
            Current = 0;
        }
        return true;
    }
    if (State == LINE_STATE_PLACED) {
        // Current holds a result in HitTest's coding: an anchor index, the body, or -1 for no hit,
        // which starts nothing.
        if (Current < LINE_HIT_BODY) {
            if (Current < 0 || Current >= AnchorCount) return true;
            // Shape kinds are picked up by their anchor but dropped through MoveBy, which needs
            // the pointer's starting position.
            if (IsShapeKind()) {
                DragX = x;
                DragY = y;
            }
            Anchors[Current].State = ANCHOR_MOVING;
            DragPart = 1;
        } else {
            DragX = x;
            DragY = y;
            DragPart = 2;
        }
        State = LINE_STATE_DRAGGING;
        // Removed with the handles it was drawn with and painted again without them, because the
        // Erase calls during the drag pass false.
        Erase(dc, Selected != 0);
        Draw(dc, false);
        return true;
    }
    // Dragging: the drop click.
    Erase(dc, false);
    // The last pointer step is applied in pixels first; then each anchor takes a bar and price by
    // itself, so a snap can alter the figure's shape slightly.
    if (DragPart == 2 || IsShapeKind()) {
        MoveBy(x, y);
        for (LINEANCHOR& a : Anchors) {
            Context.ScreenToAnchor(a, snap);
            Context.AnchorToScreen(a);
            a.State = ANCHOR_SET;
        }
    } else if (Current >= 0 && Current < AnchorCount) {
        LINEANCHOR& a = Anchors[Current];
        a.X = x;
        a.Y = y;
        // The other anchor, 1 - Current, stays fixed and supplies the slope; this index holds only
        // for two-anchor kinds.
        if (AnchorCount == 2 && UsesLineConversion())
            Context.ScreenToAnchorOnLine(a, Anchors[1 - Current], snap);
        else
            Context.ScreenToAnchor(a, snap);
        Context.AnchorToScreen(a);
        a.State = ANCHOR_SET;
    }
    Complete(dc);
    Current = 0;
    DragPart = 0;
    return true;
}

// Follows the pointer between clicks. Only pixels change here; AddPoint turns them into time and
// price at the click, which is what lets Reset undo a dragged anchor.
void TLine::MoveTo(int x, int y, plat::Canvas* dc) {
    if (State == LINE_STATE_DRAGGING && DragPart == 2) {
        Erase(dc, false);
        MoveBy(x, y);
    } else if (State == LINE_STATE_PLACING || (State == LINE_STATE_DRAGGING && DragPart == 1)) {
        if (Current < 0 || Current >= AnchorCount) return;
        LINEANCHOR& a = Anchors[Current];
        // While placing, the first move has nothing to remove, and an Erase would paint a stray
        // band. AddPoint marks a picked-up anchor as moving in advance, since its figure is
        // already on screen.
        if (a.State == ANCHOR_MOVING) Erase(dc, false);
        a.State = ANCHOR_MOVING;
        a.X = x;
        a.Y = y;
    } else {
        return;
    }
    // After the Erase, which needs the old Points, and before the Draw, which needs the new ones.
    // The rubber band uses the anchors alone and needs no rebuild.
    if (State != LINE_STATE_PLACING && RebuiltWhileMoving(Type, DragPart)) RebuildPoints();
    Draw(dc, false);
}
