// Geometry, drawing and body hit test of the curves, cycles, regression kinds and shapes.
#include "chart/lines/Line.h"

#include "formula/IndexScale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Truncates towards zero and clamps to +-1e7, since casting a double beyond the int range is
// undefined. An infinite value gives the limit of its sign; a NaN fails v > 0 and gives -10000000.
int32_t T32(double v) {
    if (!std::isfinite(v)) return v > 0 ? 10000000 : -10000000;
    return static_cast<int32_t>(std::trunc(std::clamp(v, -1e7, 1e7)));
}

bool RowInside(const plat::Rect& c, int y) {
    return y >= c.top && y <= c.bottom;
}

// The arc's quadrant: which half of the ellipse is drawn and along which axis it is walked.
struct ArcShape {
    int row; // 1 right-below, 2 right-level/above, 3 left-below, 4 left-level/above
    int cx, cy, dx, dy;
};

// Picks the ellipse so that the first anchor (a, b) is an end of the drawn half and the second (c,
// d) its middle; y grows downwards. Anchors (100,200) and (140,230) give row 1: centre (140,200),
// radii 40 and 30, the lower half from (100,200) through (140,230) to (180,200). Equal x or y
// falls to the later cases, so only rows 2 and 4 can have a zero radius along their walk.
ArcShape ArcOf(int a, int b, int c, int d) {
    ArcShape s{};
    s.dx = std::abs(c - a);
    s.dy = std::abs(d - b);
    if (a < c && b < d)
        s = {1, c, b, s.dx, s.dy};
    else if (a < c)
        s = {2, a, d, s.dx, s.dy};
    else if (b < d)
        s = {3, a, d, s.dx, s.dy};
    else
        s = {4, c, b, s.dx, s.dy};
    return s;
}

// Rounding can leave a term that should be zero slightly negative; it counts as 0 here instead of
// giving a NaN.
double Root(double v) {
    return v > 0 ? std::sqrt(v) : 0.0;
}

} // namespace

// ---- kind 4, sine line

void TLine::DrawSine(plat::Canvas* dc) {
    // The anchors span a quarter wave: with anchor columns 100 and 120 the curve crosses the first
    // anchor's row at 100, 140 and 180 and has its extremes at 120 and 160.
    const plat::Rect& c = Context.Chart;
    const int a = Anchors[0].X, b = Anchors[0].Y, cx = Anchors[1].X;
    const int amp = Anchors[1].Y - b;
    // Equal columns would divide by zero in y(x), so the wave becomes a vertical stroke of the
    // amplitude to both sides.
    if (a == cx) {
        DrawSegment({a, b + std::abs(amp)}, {a, b - std::abs(amp)}, dc, false);
        return;
    }
    auto y = [&](int x) { return b + T32(std::sin((x - a) * 3.14159 / (2.0 * (cx - a))) * amp); };
    // Walked out from the anchor, column by column, over the chart's columns only (an anchor beyond the
    // chart starts the walk at its edge).
    int x = std::min(a - 1, c.right);
    // This walk and the one to the right meet only at the anchor's column, so no step is drawn
    // twice; with the XOR pen a second pass would wipe out the first.
    plat::Point prev{x + 1, y(x + 1)};
    for (; x >= c.left; --x) {
        const plat::Point q{x, y(x)};
        // prev moves on even when a step is skipped, so a curve coming back into the chart resumes
        // at its own column, not with a chord from where it left.
        if (RowInside(c, prev.y) && RowInside(c, q.y)) DrawSegment(prev, q, dc, false);
        prev = q;
    }
    x = std::max(a + 1, c.left);
    prev = {x - 1, y(x - 1)};
    for (; x <= c.right - 1; ++x) {
        const plat::Point q{x, y(x)};
        if (RowInside(c, prev.y) && RowInside(c, q.y)) DrawSegment(prev, q, dc, false);
        prev = q;
    }
}

bool TLine::HitSine(plat::Point pt) const {
    const int a = Anchors[0].X, b = Anchors[0].Y, cx = Anchors[1].X;
    const int amp = Anchors[1].Y - b;
    if (std::abs(pt.y - b) > std::abs(amp)) return false;
    if (a == cx) return IsPointNearSegment(pt, {a, b + std::abs(amp)}, {a, b - std::abs(amp)});
    auto y = [&](int x) { return b + T32(std::sin((x - a) * 3.14159 / (2.0 * (cx - a))) * amp); };
    // Repeats the formula of DrawSine for the click's column and its neighbours; the two must stay
    // alike or hits drift off the drawn wave. Segments are tested as well as the point because on
    // a steep flank neighbouring columns lie many rows apart.
    const plat::Point qm{pt.x - 1, y(pt.x - 1)}, q{pt.x, y(pt.x)}, qp{pt.x + 1, y(pt.x + 1)};
    return IsPointNearSegment(pt, qp, qm) || IsNearPoint(pt, q) || IsPointNearSegment(pt, q, qp) ||
           IsPointNearSegment(pt, q, qm);
}

// ---- kind 7, arc

void TLine::DrawArc(plat::Canvas* dc) {
    const plat::Rect& c = Context.Chart;
    const int a = Anchors[0].X, b = Anchors[0].Y;
    const ArcShape s = ArcOf(a, b, Anchors[1].X, Anchors[1].Y);
    const double dx = s.dx, dy = s.dy;
    // yOf divides by dx squared and xOf by dy squared, so a zero radius along the walked axis must
    // end here. A zero radius across the walk just gives a straight line.
    if (((s.row == 1 || s.row == 4) && s.dx == 0) || ((s.row == 2 || s.row == 3) && s.dy == 0)) return;
    plat::Point prev{a, b};
    auto step = [&](plat::Point q) {
        if (RowInside(c, prev.y) && RowInside(c, q.y)) DrawSegment(prev, q, dc, false);
        prev = q;
    };
    // Offset from the starting side after i steps, from the ellipse equation: with dx 40 and dy
    // 30, yOf is 0 at i = 0, 30 at 40 and 0 again at 80. That is why the walks run to twice the
    // radius.
    auto yOf = [&](double i) { return Root(dy * dy * (dx * dx - (dx - i) * (dx - i)) / (dx * dx)); };
    auto xOf = [&](double i) { return Root(dx * dx * (dy * dy - (dy - i) * (dy - i)) / (dy * dy)); };
    // Each walk covers the chart's columns or rows only: the steps before the chart's edge are skipped
    // (the first step drawn starts from the point at the edge).
    auto from = [](int before) { return std::max(1, before); };
    switch (s.row) {
    case 1: {
        // With the anchor at x 10 and the chart's left edge at 50, i starts at 40 and prev at
        // column 49, so the first step ends on column 50.
        int i = from(c.left - a);
        if (i > 1) prev = {a + i - 1, b + T32(yOf(i - 1))};
        for (; i <= 2 * s.dx && a + i <= c.right; ++i)
            step({a + i, b + T32(yOf(i))});
        break;
    }
    case 2: {
        // The anchor is the lowest point here and the walk goes up, so the steps skipped are those
        // below the chart's bottom.
        int i = from(b - c.bottom);
        if (i > 1) prev = {a + T32(xOf(i - 1)), b - i + 1};
        for (; i <= 2 * s.dy && b - i >= c.top; ++i)
            step({a + T32(xOf(i)), b - i});
        break;
    }
    case 3: {
        int i = from(c.top - b);
        if (i > 1) prev = {a - T32(xOf(i - 1)), b + i - 1};
        for (; i <= 2 * s.dy && b + i <= c.bottom; ++i)
            step({a - T32(xOf(i)), b + i});
        break;
    }
    default: {
        // Walked from the far end (the mirror of A) back to A.
        int x = s.cx - s.dx;
        if (x < c.left) x = c.left;
        // yOf still takes the distance from the far end, not from the chart's edge: with A at x
        // 180 and the centre at 140 the far end is 100, and a chart starting at 110 begins with
        // yOf(10).
        prev = {x, b - T32(yOf(x - (s.cx - s.dx)))};
        for (++x; x <= a && x <= c.right; ++x)
            step({x, b - T32(yOf(x - (s.cx - s.dx)))});
        break;
    }
    }
}

bool TLine::HitArc(plat::Point pt) const {
    const int a = Anchors[0].X, b = Anchors[0].Y;
    const ArcShape s = ArcOf(a, b, Anchors[1].X, Anchors[1].Y);
    if (s.dx == 0 || s.dy == 0) return false;
    if (pt.x < s.cx - s.dx || pt.x > s.cx + s.dx || pt.y < s.cy - s.dy || pt.y > s.cy + s.dy) return false;
    const double dx = s.dx, dy = s.dy;
    const double ex = dx * Root(1 - std::pow((pt.y - s.cy) / dy, 2));
    const double ey = dy * Root(1 - std::pow((pt.x - s.cx) / dx, 2));
    const bool onX = std::abs(pt.x - (s.cx + ex)) <= 3 || std::abs(pt.x - (s.cx - ex)) <= 3;
    const bool onY = std::abs(pt.y - (s.cy + ey)) <= 3 || std::abs(pt.y - (s.cy - ey)) <= 3;
    // The drawn half is tested along one axis and its steep ends along the other, within 3 pixels.
    // For centre (140,200) and radii 40 and 30 in row 1, a click at (101,212) is over 5 pixels off
    // vertically but about 2.3 horizontally, so onX accepts it.
    switch (s.row) {
    case 1:
        return std::abs(pt.y - (s.cy + ey)) <= 3 || onX;
    case 4:
        return std::abs(pt.y - (s.cy - ey)) <= 3 || onX;
    case 2:
        return std::abs(pt.x - (s.cx + ex)) <= 3 || onY;
    default:
        return std::abs(pt.x - (s.cx - ex)) <= 3 || onY;
    }
}

// ---- kinds 10 and 11, cycles

namespace {
// Calls f(x, solid, label) for every line of the cycle kind from left to right of its walk; stops when
// f returns true. Returns whether it was stopped.
template <typename F> bool WalkCycles(const TLine& l, F&& f) {
    const CLineContext& k = l.Context;
    const plat::Rect& c = k.Chart;
    // Centre of the bar in a visible slot: with BarWidth 6 and BarGap 2, slot 3 lies 2 + 24 + 3 =
    // 29 pixels from the left edge.
    auto xAt = [&](int off) { return c.left + T32(k.BarGap + off * k.Pitch() + k.BarWidth * 0.5); };
    if (k.Pitch() <= 0) return false;
    const int t = k.SlotOf(l.Anchors[0].X);
    // A first anchor outside the visible bars hides the whole figure, and it cannot be hit either.
    if (t < 0 || t >= k.VisibleBars) return false;
    if (l.Type == LINE_FABCYCLELINE) {
        // 0, 1, 2, 3, 5, 8, 13 ...: each next number the sum of the two before, starting 1, 2. The
        // numbers outgrow any chart long before they outgrow an int (the 44th is about a billion).
        int prev = 1, cur = 2;
        for (int n = 0; n < 44; ++n) {
            int fib = n;
            if (n > 2) {
                const int next = prev + cur;
                prev = cur;
                cur = next;
                fib = cur;
            }
            const int x = xAt(t + fib);
            if (x < c.left || x >= c.right) return false;
            if (f(x, fib == 0, fib)) return true;
        }
        return false;
    }
    const int u = k.SlotOf(l.Anchors[1].X);
    if (u < 0 || u >= k.VisibleBars) return false;
    // Negative when the second anchor is left of the first; the lines then run leftwards. Slots 10
    // and 15 give lines at 10, 15, 20 and so on.
    const int step = u - t;
    // Without this case the loop below would hand out the same x again and again, and XOR drawing
    // would cancel itself.
    if (step == 0) {
        const int x = xAt(t);
        return x >= c.left && x < c.right && f(x, true, -1);
    }
    // A line per step of bars: no more of them than the visible bars.
    for (int n = 0; n <= k.VisibleBars; ++n) {
        const int x = xAt(t + n * step);
        if (x < c.left || x >= c.right) return false;
        if (f(x, n == 0, -1)) return true;
    }
    return false;
}
} // namespace

void TLine::DrawCycles(plat::Canvas* dc) {
    const plat::Rect& c = Context.Chart;
    const bool labels = Type == LINE_FABCYCLELINE;
    // SaveDC here and RestoreDC at the end hang on the same flag and must stay paired.
    if (labels) {
        dc->SaveDC();
        dc->SelectFont(plat::CreateFont({"Tahoma", 13, 400}));
        dc->SetTextColor(GetDrawColor(false));
        dc->SetBkMode(plat::BK_TRANSPARENT);
    }
    WalkCycles(*this, [&](int x, bool solid, int number) {
        if (solid)
            DrawSegment({x, c.top}, {x, c.bottom}, dc, false);
        else
            DrawDotSegment({x, c.top}, {x, c.bottom}, dc, false);
        if (labels) {
            char text[16];
            std::snprintf(text, sizeof(text), "%d", number);
            // Numbers are written in copy mode; the earlier mode comes back at once because the
            // next cycle line is drawn with it.
            const int rop = dc->SetRop2(plat::R2_COPYPEN);
            dc->TextOut(x + 2, c.top, text);
            dc->SetRop2(rop);
        }
        return false;
    });
    if (labels) dc->RestoreDC();
}

bool TLine::HitCycles(plat::Point pt) const {
    const plat::Rect& c = Context.Chart;
    // Shares the walk with DrawCycles, so the lines tested are the lines drawn; the first one near
    // the click stops the walk and makes the result true.
    return WalkCycles(*this, [&](int x, bool, int) {
        return IsPointNearSegment(pt, {x, c.top}, {x, c.bottom});
    });
}

// ---- kinds 13 and 14, regression band and channel

namespace {
// The end of a line through p and q where it reaches the right edge, kept inside [T, Bt].
LINEANCHOR ExtendRight(const LINEANCHOR& p, const LINEANCHOR& q, const plat::Rect& c) {
    LINEANCHOR e = p;
    e.X = c.right;
    // With p (100,200), q (200,150), right 600 and top 50, the line would reach y -50 at the right
    // edge, so the end moves back along it to (400,50).
    e.Y = q.X == p.X ? p.Y : T32(p.Y - static_cast<double>(p.Y - q.Y) * (c.right - p.X) / (q.X - p.X));
    if (e.Y < c.top) {
        e.X = p.Y == q.Y ? p.X : T32(static_cast<double>(q.X - p.X) * (p.Y - c.top) / (p.Y - q.Y) + p.X);
        e.Y = c.top;
    } else if (e.Y > c.bottom) {
        e.X = p.Y == q.Y ? p.X : T32(static_cast<double>(q.X - p.X) * (c.bottom - p.Y) / (q.Y - p.Y) + p.X);
        e.Y = c.bottom;
    }
    return e;
}

// Slides an end of the segment along it to the row y.
void SlideTo(LINEANCHOR& end, const LINEANCHOR& other, int y) {
    // X is worked out before Y is overwritten, as the slope needs the old Y. A level segment has
    // no crossing to compute and keeps its X.
    if (end.Y != other.Y)
        end.X = T32(other.X + static_cast<double>(end.X - other.X) * (y - other.Y) / (end.Y - other.Y));
    end.Y = y;
}

// The two edges are handled in turn, so a segment crossing both gets one end moved to the top row
// and the other to bottom - 1, the last row this counts as inside.
void ClipRows(LINEANCHOR& p, LINEANCHOR& q, const plat::Rect& c) {
    if (p.Y < c.top)
        SlideTo(p, q, c.top);
    else if (q.Y < c.top)
        SlideTo(q, p, c.top);
    if (p.Y >= c.bottom)
        SlideTo(p, q, c.bottom - 1);
    else if (q.Y >= c.bottom)
        SlideTo(q, p, c.bottom - 1);
}
} // namespace

void TLine::CalcRegression() {
    const CLineContext& k = Context;
    const plat::Rect& c = k.Chart;
    if (k.TimeCount <= 0 || !k.Times || k.Pitch() <= 0) return;
    const int i0 = T32((Anchors[0].X - c.left) / k.Pitch() + k.FirstBar);
    int i1 = T32((Anchors[1].X - c.left) / k.Pitch() + k.FirstBar);
    if (i1 <= i0) return;
    if (i1 >= k.FirstBar + k.VisibleBars) i1 = k.FirstBar + k.VisibleBars - 1;
    i1 = std::min(i1, k.TimeCount - 1);
    // Checked again because the clamps above may have pulled i1 back to i0. With i0 at least -1,
    // the first index read, i0 + 1, is never negative.
    if (i1 <= i0 || i0 < -1) return;
    const double div = k.PriceDivisor ? k.PriceDivisor : 1;
    double sx = 0, sxx = 0, sy = 0, sxy = 0;
    int found = 0;
    int hi = -1, lo = -1, ih = 0, il = 0;
    for (int i = i0 + 1; i <= i1; ++i) {
        const int j = FindBarByTime(k.Bars, static_cast<uint32_t>(std::max(k.BarCount, 0)), k.Times[i]);
        if (j < 0) continue; // a time without a bar adds nothing to the fit
        const double x = i - i0;
        // The fit runs on pixel heights, not prices, so the result is a straight line on screen
        // for logarithmic and inverted axes too.
        const double v = k.Height(k.Bars[j].close / div);
        sx += x;
        sxx += x * x;
        sy += std::trunc(v);
        sxy = std::trunc(sxy + x * v);
        ++found;
        // hi and lo index Bars while ih and il keep the matching index in Times, which the slope
        // is measured in. The strict comparison keeps the earliest bar on a tie.
        if (hi < 0 || static_cast<uint32_t>(k.Bars[j].high) > static_cast<uint32_t>(k.Bars[hi].high)) {
            hi = j;
            ih = i;
        }
        if (lo < 0 || static_cast<uint32_t>(k.Bars[j].low) < static_cast<uint32_t>(k.Bars[lo].low)) {
            lo = j;
            il = i;
        }
    }
    const double n = found;
    // A single bar leaves the slope undefined (x = 1 gives 1 == 1), and without any bar hi and lo
    // would still be -1 below. The points then stay as they were.
    if (found == 0 || sx * sx == n * sxx) return;
    // Least squares: s is pixels per bar and m the height at i0, where x is 0. Heights 10, 12, 14
    // at x 1, 2, 3 give s = (228 - 216) / (42 - 36) = 2 and m = (36 - 12) / 3 = 8.
    const double s = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double m = (sy - sx * s) / n;
    const double span = i1 - i0;
    LINEANCHOR& p4 = Points[4];
    LINEANCHOR& p5 = Points[5];
    p4.X = k.BarCentre(i0);
    p4.Y = k.YOfHeight(m);
    p5.X = k.BarCentre(i1);
    p5.Y = k.YOfHeight(span * s + m);
    const bool channel = Type == LINE_LRCHANNEL;
    // The extension must be taken before ClipRows moves the ends.
    if (channel) Points[7] = ExtendRight(p4, p5, c);
    ClipRows(p4, p5, c);
    // Puts the anchors on the fitted line, so their height follows the closes and not where the
    // user clicked.
    Anchors[0].Y = p4.Y;
    Anchors[1].Y = p5.Y;
    // Intercepts of the parallels through the highest high and the lowest low: with slope 2 and a
    // high of height 20 at x 3, mu is 14. On a sloping fit other bars may still reach past these
    // lines.
    const double mu = k.Height(k.Bars[hi].high / div) - s * (ih - i0);
    const double ml = k.Height(k.Bars[lo].low / div) - s * (il - i0);
    auto parallel = [&](int first, int ext, double intercept) {
        LINEANCHOR& p = Points[first];
        LINEANCHOR& q = Points[first + 1];
        p.X = p4.X;
        p.Y = k.YOfHeight(intercept);
        q.X = p5.X;
        q.Y = k.YOfHeight(span * s + intercept);
        if (channel) Points[ext] = ExtendRight(p, q, c);
        ClipRows(p, q, c);
    };
    parallel(0, 6, mu);
    parallel(2, 8, ml);
}

// ---- kind 15, text label

void TLine::DrawTextLabel(plat::Canvas* dc) {
    const plat::Rect& c = Context.Chart;
    const int a = Anchors[0].X, b = Anchors[0].Y;
    plat::FontSpec spec;
    spec.face = FontName;
    spec.height = FontSize;
    spec.weight = FontStyle & 1 ? 700 : 400;
    spec.italic = FontStyle & 2;
    spec.underline = FontStyle & 4;
    spec.strikeOut = FontStyle & 8;
    const plat::Font font = plat::CreateFont(spec);
    const std::string text(Text, strnlen(Text, sizeof(Text)));
    plat::Size size = plat::TextExtent(font, text);
    // Slanted letters lean past the measured width, so the clip box gets half the font size more;
    // abs because the size may be negative.
    if (FontStyle & 2) size.cx += std::abs(FontSize) / 2;
    const plat::Rect box{std::max(c.left, a), std::max(c.top, b), std::min(a + size.cx, c.right),
                         std::min(b + size.cy, c.bottom)};
    if (box.right <= box.left || box.bottom <= box.top) return;
    dc->SaveDC();
    dc->SetRop2(plat::R2_COPYPEN);
    dc->SetClip(&box);
    dc->SelectFont(font);
    dc->SetTextColor(GetDrawColor(false));
    dc->SetBkMode(plat::BK_TRANSPARENT);
    // Drawn from the anchor, not from the box's corner, so a label partly off the chart is cut by
    // the clip and not shifted.
    dc->TextOut(a, b, text);
    dc->RestoreDC();
}

// ---- kinds 16, 17, 20-23, arrows

void TLine::DrawArrow(plat::Canvas* dc) {
    // Closed outlines as offsets from the anchor, the last point repeating the first. The corner
    // kinds are named after the tail: LINE_TOPLEFTARROW takes kLowerRight, whose tip is at (4,4).
    static const plat::Point kUp[8] = {{0, -9}, {-4, -5}, {-2, -5}, {-2, 3},
                                       {2, 3},  {2, -5},  {4, -5},  {0, -9}};
    static const plat::Point kDown[8] = {{0, 9}, {-4, 5}, {-2, 5}, {-2, -3}, {2, -3}, {2, 5}, {4, 5}, {0, 9}};
    static const plat::Point kLowerRight[8] = {{4, 4},   {4, -3}, {2, -1}, {-5, -8},
                                               {-8, -5}, {-1, 2}, {-3, 4}, {4, 4}};
    static const plat::Point kLowerLeft[8] = {{-4, 4}, {-4, -3}, {-2, -1}, {5, -8},
                                              {8, -5}, {1, 2},   {3, 4},   {-4, 4}};
    static const plat::Point kUpperRight[8] = {{4, -4}, {4, 3},   {2, 1},   {-5, 8},
                                               {-8, 5}, {-1, -2}, {-3, -4}, {4, -4}};
    static const plat::Point kUpperLeft[8] = {{-4, -4}, {-4, 3}, {-2, 1}, {5, 8},
                                              {8, 5},   {1, -2}, {3, -4}, {-4, -4}};
    const plat::Point* v = nullptr;
    // Arrows pointing up use colour slot 3 and those pointing down slot 2; the line's own Color is
    // not used.
    int slot = 3;
    switch (Type) {
    case LINE_UPARROW:
        v = kUp;
        break;
    case LINE_DOWNARROW:
        v = kDown, slot = 2;
        break;
    case LINE_TOPLEFTARROW:
        v = kLowerRight, slot = 2;
        break;
    case LINE_TOPRIGHTARROW:
        v = kLowerLeft, slot = 2;
        break;
    case LINE_BOTTOMLEFTARROW:
        v = kUpperRight;
        break;
    default:
        v = kUpperLeft;
        break;
    }
    int x1, x2, y1, y2;
    ArrowBox(Type, &x1, &x2, &y1, &y2);
    const plat::Rect& c = Context.Chart;
    const int a = Anchors[0].X, b = Anchors[0].Y;
    // An arrow that does not fit whole is left out, not cut at the edge.
    if (a + x1 < c.left || a + x2 > c.right || b + y1 < c.top || b + y2 > c.bottom) return;
    const int rop = dc->SetRop2(plat::R2_COPYPEN);
    dc->SetPen(LineColorSlot(slot), 1, plat::PS_SOLID);
    dc->MoveTo(a + v[0].x, b + v[0].y);
    for (int i = 1; i < 8; ++i)
        dc->LineTo(a + v[i].x, b + v[i].y);
    dc->SetRop2(rop);
}
