// Geometry, drawing and body hit test of the straight kinds: lines and segments, parallels, the level
// sets, the fans and the one-anchor lines.
#include "chart/lines/Line.h"

#include "formula/IndexScale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Clamps to plus or minus 10,000,000 and truncates toward zero (-2.7 gives -2), so the far-off
// crossing of a nearly flat or steep line can't overflow the cast. An infinity becomes the limit
// of its own sign; a NaN fails v > 0 and becomes -10,000,000.
int32_t T32(double v) {
    if (!std::isfinite(v)) return v > 0 ? 10000000 : -10000000;
    return static_cast<int32_t>(std::trunc(std::clamp(v, -1e7, 1e7)));
}

void Set(LINEANCHOR& p, int x, int y) {
    p.X = x;
    p.Y = y;
}

// A fan ray whose end could not be worked out (zero run or rise with its anchor outside the pane) is
// marked unset and neither drawn nor hit.
void SetRay(LINEANCHOR& p, int x, int y, bool ok = true) {
    Set(p, x, y);
    p.State = ok ? ANCHOR_SET : ANCHOR_UNSET;
}

// All four borders count as inside, right and bottom included, because clipped ray ends lie
// exactly on them and DrawRays would otherwise skip those rays.
bool Inside(const plat::Rect& c, const LINEANCHOR& p) {
    return p.X >= c.left && p.X <= c.right && p.Y >= c.top && p.Y <= c.bottom;
}

struct LevelSet {
    int count;
    int lastOfRun; // the level at anchor B
    // A null entry means a solid line without text; a level with a label is dotted and also shows
    // its price.
    const char* const* labels;
};

// The order has to match kGold in CalcLevels: index 2, for example, is 0.382 there and "38.2% "
// here.
const char* const kGoldLabels[7] = {nullptr, nullptr, "38.2% ", "50%   ", "61.8% ", "161.8%", "261.8%"};
const char* const kPercentLabels[5] = {nullptr, "25%", "50%", "75%", nullptr};
// Indexes 0 to 8 are eighths of the span, 9 and 10 are thirds, the same split that CalcLevels
// makes at k <= 8.
const char* const kComplexLabels[11] = {nullptr, "12.5%", "25%  ", "37.5%", "50%  ", "62.5%",
                                        "75%  ", "87.5%", nullptr, "33.3%", "66.7%"};

// A type other than the first two gets the eleven-level set, so callers must pass a level kind.
// lastOfRun is the index whose factor is exactly 1: index 1 for the gold set, 4/4 and 8/8 for the
// other two.
LevelSet LevelsOf(uint16_t type) {
    if (type == LINE_GOLDLINE) return {7, 1, kGoldLabels};
    if (type == LINE_PERLINE) return {5, 4, kPercentLabels};
    return {11, 8, kComplexLabels};
}

plat::Font LabelFont() {
    return plat::CreateFont({"Tahoma", 13, 400});
}

} // namespace

// ---- kind 1

void TLine::CalcStraightLine() {
    const plat::Rect& c = Context.Chart;
    const int a = Anchors[0].X, b = Anchors[0].Y, cx = Anchors[1].X, d = Anchors[1].Y;
    if (b == d) {
        Set(Points[0], c.left, b);
        Set(Points[1], c.right, b);
    }
    // Coinciding anchors pass both tests; this one runs last, so they give a vertical line.
    if (a == cx) {
        Set(Points[0], a, c.top);
        Set(Points[1], a, c.bottom);
    }
    // The code below divides by both differences, so neither may be zero from here on.
    if (b == d || a == cx) return;
    // Takes the line's y at a side edge; when that falls outside the pane, y is set to the top or
    // bottom border and x solved from it. With a pane of 0 to 100 both ways, A (10,20) and B
    // (20,40), the right edge gives y 200, so the end becomes y 100 and x 20 - 10 * (40 - 100) /
    // 20 = 50.
    auto end = [&](LINEANCHOR& p, int edge) {
        int y = T32(d - static_cast<double>(d - b) * (cx - edge) / (cx - a));
        if (y < c.top || y > c.bottom) {
            y = y > c.bottom ? c.bottom : c.top;
            Set(p, T32(cx - static_cast<double>(cx - a) * (d - y) / (d - b)), y);
        } else {
            Set(p, edge, y);
        }
    };
    end(Points[0], c.left);
    end(Points[1], c.right);
}

// ---- kind 3

void TLine::CalcParallelLines() {
    const plat::Rect& c = Context.Chart;
    const int a = Anchors[0].X, b = Anchors[0].Y, cx = Anchors[1].X, d = Anchors[1].Y;
    // Without a slope all three lines coincide, and leaving here keeps run and dy from being zero
    // in the divisions below. Coinciding anchors give a horizontal line, because b == d is tested
    // first.
    if (b == d || a == cx) {
        for (int k = 0; k < 3; ++k) {
            if (b == d) {
                Set(Points[2 * k], c.left, b);
                Set(Points[2 * k + 1], c.right, b);
            } else {
                Set(Points[2 * k], a, c.top);
                Set(Points[2 * k + 1], a, c.bottom);
            }
        }
        return;
    }
    const int dy = d - b;
    const double run = cx - a;
    // Rows where the line through A and B meets the left and right edges. They are not yet limited
    // to the pane, so the two neighbours can be derived by adding or subtracting dy.
    const int y4 = T32(d - static_cast<double>(dy) * (cx - c.left) / run),
              y5 = T32(d - static_cast<double>(dy) * (cx - c.right) / run);
    // Each line: its y at both edges, and the x on the line for a clamped y.
    auto place = [&](LINEANCHOR& p, int y, int edge, int baseX, int baseY) {
        if (y < c.top || y > c.bottom) {
            y = y > c.bottom ? c.bottom : c.top;
            Set(p, T32(baseX - run * (baseY - y) / dy), y);
        } else {
            Set(p, edge, y);
        }
    };
    place(Points[4], y4, c.left, cx, d);
    place(Points[5], y5, c.right, cx, d);
    // The neighbours lie dy above and below the middle line: one passes through B's column at A's
    // row, the other through A's column at B's row. With A (10,20), B (20,40) and left and top at
    // 0, y4 is 0, so this end starts at row -20 and is moved to row 0 at x 20 - 10 * 20 / 20 = 10.
    place(Points[0], y4 - dy, c.left, cx, b);
    place(Points[1], y5 - dy, c.right, cx, b);
    place(Points[2], y4 + dy, c.left, a, d);
    place(Points[3], y5 + dy, c.right, a, d);
}

// ---- kinds 5, 6, 29

void TLine::CalcLevels() {
    const plat::Rect& c = Context.Chart;
    const int b = Anchors[0].Y, d = Anchors[1].Y;
    const LevelSet set = LevelsOf(Type);
    static const float kGold[7] = {0.0f, 1.0f, 0.382f, 0.5f, 0.618f, 1.618f, 2.618f};
    // y is the whole pixel row to draw on, while yv keeps the fraction so the price isn't rounded
    // to a pixel. For LINE_PERLINE with rows 100 and 201, level 1 is drawn at 125 but priced at
    // 125.25.
    for (int k = 0; k < set.count; ++k) {
        double yv = 0;
        int y = 0;
        if (Type == LINE_GOLDLINE) {
            // Factors above 1 run past B: with rows 100 and 200, level 5 lies at 261.8 and is
            // drawn at 261.
            const float f = static_cast<float>(b + (d - b) * kGold[k]);
            yv = f;
            y = T32(f);
        } else if (Type == LINE_PERLINE) {
            y = b + (d - b) * k / 4;
            yv = b + (d - b) * k / 4.0;
        } else if (k <= 8) {
            y = b + (d - b) * k / 8;
            yv = b + (d - b) * k / 8.0;
        } else {
            const int m = k - 8;
            y = b + m * (d - b) / 3;
            yv = b + m * (d - b) / 3.0;
        }
        Set(Points[2 * k], c.left, y);
        Set(Points[2 * k + 1], c.right, y);
        // The price is kept on the left end of each level, where DrawLevels reads it.
        Points[2 * k].Price = static_cast<float>(Context.YToPrice(yv));
    }
    Anchors[0].Y = Points[0].Y;
    Anchors[1].Y = Points[2 * set.lastOfRun].Y;
}

void TLine::DrawLevels(plat::Canvas* dc) {
    const plat::Rect& c = Context.Chart;
    const LevelSet set = LevelsOf(Type);
    char format[16];
    // Builds the price format once for all levels: 2 decimals give "%-7.2f", left-aligned and
    // padded to 7 characters. The clamp to 0..8 keeps the precision valid and the format within
    // its 16 bytes.
    std::snprintf(format, sizeof(format), "%%-7.%df", std::clamp(Context.Decimals, 0, 8));
    dc->SaveDC();
    dc->SelectFont(LabelFont());
    dc->SetTextColor(GetDrawColor(false));
    dc->SetBkMode(plat::BK_TRANSPARENT);
    for (int k = 0; k < set.count; ++k) {
        const LINEANCHOR& p = Points[2 * k];
        const int y = p.Y;
        // Gold levels may lie on the top or bottom border; levels of the other two kinds must be
        // strictly between them.
        const bool inside = Type == LINE_GOLDLINE ? y >= c.top && y <= c.bottom : y > c.top && y < c.bottom;
        if (!inside) continue;
        const char* label = set.labels[k];
        if (!label) {
            DrawSegment(p.Pt(), Points[2 * k + 1].Pt(), dc, false);
            continue;
        }
        DrawDotSegment(p.Pt(), Points[2 * k + 1].Pt(), dc, false);
        // Text is put out in copy mode, and the former raster mode comes back afterwards so that
        // the next level's line is drawn in it.
        const int rop = dc->SetRop2(plat::R2_COPYPEN);
        dc->TextOut(c.left + 4, y, label);
        char value[64];
        std::snprintf(value, sizeof(value), format, static_cast<double>(p.Price));
        dc->TextOut(c.right - dc->GetTextExtent(value).cx, y, value);
        dc->SetRop2(rop);
    }
    dc->RestoreDC();
}

// ---- kind 8

void TLine::CalcRectangle() {
    // The corners go round the rectangle from A through B's column, so the neighbours 0-1, 1-2,
    // 2-3 and 0-3 are the edges that DrawFigure and HitBody use.
    Points[0] = Anchors[0];
    Set(Points[1], Anchors[1].X, Anchors[0].Y);
    Points[2] = Anchors[1];
    Set(Points[3], Anchors[0].X, Anchors[1].Y);
}

// ---- kind 9

void TLine::CalcGannLines() {
    const plat::Rect& c = Context.Chart;
    const int a = Anchors[0].X, b = Anchors[0].Y, cx = Anchors[1].X, d = Anchors[1].Y;
    // With B left of A the points keep their former values; DrawRays refuses the same case.
    if (cx < a) return;
    // The fifths are whole pixels: a run of 52 gives steps of 10. A run below 5 gives 0, which
    // makes the first four rays vertical.
    const float e = static_cast<float>((cx - a) / 5), g = static_cast<float>((d - b) / 5);
    // Each ray uses a pair of points, the start at A in the even slot and the end in the odd one.
    // HitBody relies on this when it takes Points[0] as the start of every ray.
    for (int j = 0; j < 9; ++j)
        Set(Points[2 * j], a, b);
    // Rays 0 to 3 take one to four fifths of the run for the full rise; ray 4 takes the exact run
    // and so passes through B. Each is extended to the top or bottom border, or to the right edge
    // if it gets there first. With A (100,300), B (150,200), top 0 and right 200, ray 4 would
    // reach the top at x 250, so it ends at (200,100).
    for (int j = 0; j < 5; ++j) {
        const double o = j < 4 ? static_cast<double>(e * static_cast<float>(j + 1)) : cx - a;
        LINEANCHOR& p = Points[2 * j + 1];
        if (d < b) {
            const int x = T32(a + o / (b - d) * (b - c.top));
            if (x > c.right)
                SetRay(p, c.right, o != 0 ? b - T32((b - d) / o * (c.right - a)) : c.top, o != 0);
            else
                SetRay(p, x, c.top);
        } else if (b == d) {
            SetRay(p, c.right, b);
        } else {
            const int x = T32(o / (d - b) * (c.bottom - b) + a);
            if (x > c.right)
                SetRay(p, c.right, o != 0 ? T32((d - b) / o * (c.right - a) + b) : c.bottom, o != 0);
            else
                SetRay(p, x, c.bottom);
        }
    }
    // Rays 5 to 8 take the full run with one to four fifths of the rise, so the right edge is
    // tried first here. With A (100,300), B (150,200) and right 400, ray 5 rises 20 per 50 and
    // ends at (400,180).
    for (int j = 0; j < 4; ++j) {
        const double r = std::fabs(static_cast<double>(g)) * (j + 1);
        LINEANCHOR& p = Points[10 + 2 * j + 1];
        if (d < b) {
            // A zero run has to be caught before the division by cx - a.
            if (a == cx) {
                SetRay(p, a, c.top);
            } else {
                const int y = b - T32(r / (cx - a) * (c.right - a));
                if (y < c.top)
                    SetRay(p, r != 0 ? T32(a + (cx - a) / r * (b - c.top)) : a, c.top, r != 0);
                else
                    SetRay(p, c.right, y);
            }
        } else {
            if (a == cx) {
                SetRay(p, a, c.bottom);
            } else {
                const int y = T32(b + r / (cx - a) * (c.right - a));
                if (y > c.bottom)
                    SetRay(p, r != 0 ? T32(a + (cx - a) / r * (c.bottom - b)) : a, c.bottom, r != 0);
                else
                    SetRay(p, c.right, y);
            }
        }
    }
}

// ---- kind 12

void TLine::CalcSpeedResistanceLines() {
    const plat::Rect& c = Context.Chart;
    const int a = Anchors[0].X, b = Anchors[0].Y, cx = Anchors[1].X, d = Anchors[1].Y;
    if (cx < a) return;
    const float e0 = static_cast<float>(std::abs(d - b)) / 3.0f;
    // Three rays over the same run, with a third, two thirds and the whole of the rise; the last
    // passes through B. In the sloped branches e can't be zero, because b == d has its own branch.
    const double rise[3] = {e0, static_cast<double>(e0 + e0), static_cast<double>(std::abs(d - b))};
    const double run = cx - a;
    for (int j = 0; j < 3; ++j) {
        Set(Points[2 * j], a, b);
        LINEANCHOR& p = Points[2 * j + 1];
        const double e = rise[j];
        if (d < b) {
            // With A (100,300), B (160,210), top 0 and right 400, the first ray rises 30 per 60
            // and would reach the top at x 700, so it ends at the right edge, at row 300 - 150 =
            // 150.
            const int x = T32(a + run / e * (b - c.top));
            if (x > c.right)
                SetRay(p, c.right, run != 0 ? b - T32(e / run * (c.right - a)) : c.top, run != 0);
            else
                SetRay(p, x, c.top);
        } else if (b == d) {
            SetRay(p, c.right, b);
        } else {
            const int x = T32(run / e * (c.bottom - b) + a);
            if (x > c.right)
                SetRay(p, c.right, run != 0 ? T32(e / run * (c.right - a) + b) : c.bottom, run != 0);
            else
                SetRay(p, x, c.bottom);
        }
    }
}

// Draws fan rays from their point pairs. solidRay is the index of the ray through B, drawn solid;
// the others are dotted. A ray is skipped whole when either end is outside the pane, so a fan
// whose anchor A has left the pane disappears.
void TLine::DrawRays(plat::Canvas* dc, int rays, int solidRay) {
    if (Anchors[1].X < Anchors[0].X) return;
    const plat::Rect& c = Context.Chart;
    for (int j = 0; j < rays; ++j) {
        const LINEANCHOR& s = Points[2 * j];
        const LINEANCHOR& e = Points[2 * j + 1];
        if (e.State == ANCHOR_UNSET || !Inside(c, s) || !Inside(c, e)) continue;
        if (j == solidRay)
            DrawSegment(s.Pt(), e.Pt(), dc, false);
        else
            DrawDotSegment(s.Pt(), e.Pt(), dc, false);
    }
}

// ---- kinds 24 to 27

void TLine::DrawOneAnchorKind(plat::Canvas* dc) {
    const plat::Rect& c = Context.Chart;
    const int a = Anchors[0].X, b = Anchors[0].Y;
    switch (Type) {
    case LINE_HORIZONTAL:
        if (b >= c.top && b < c.bottom) DrawSegment({c.left, b}, {c.right, b}, dc, false);
        break;
    case LINE_VERTICAL:
        if (a >= c.left && a < c.right) DrawSegment({a, c.top}, {a, c.bottom}, dc, false);
        break;
    case LINE_BISECTOR_UP:
    case LINE_BISECTOR_DOWN: {
        if (a < c.left || a >= c.right || b < c.top || b >= c.bottom) break;
        const bool up = Type == LINE_BISECTOR_UP;
        // The shorter of the two distances to the border limits both axes, which keeps the line at
        // 45 degrees. From (100,50) upward with top 0 and right 400, s is 50 and the end is
        // (150,0).
        const int s = std::min(up ? b - c.top : c.bottom - b, c.right - a);
        DrawSegment({a, b}, {a + s, up ? b - s : b + s}, dc, false);
        break;
    }
    default:
        break;
    }
}

// ---- drawing and body hit test by kind

namespace {
// A fan whose anchors share their column has no direction, a level set whose anchors share their row has
// no span: neither is drawn nor hit.
bool ZeroSpan(const TLine& l) {
    // Kinds not listed here are still drawn with coinciding anchors; CalcStraightLine and
    // CalcParallelLines, for instance, have a result for that case.
    switch (l.Type) {
    case LINE_GUNSLINE:
    case LINE_SRLINE:
        return l.Anchors[0].X == l.Anchors[1].X;
    case LINE_GOLDLINE:
    case LINE_PERLINE:
    case LINE_COMPLEXPERLINE:
        return l.Anchors[0].Y == l.Anchors[1].Y;
    default:
        return false;
    }
}
} // namespace

// Draws from Points and Anchors as they stand, so the kind's geometry must have been worked out
// for the current pane beforehand. A kind without a case of its own goes to DrawOneAnchorKind,
// which draws nothing for a type it doesn't know.
void TLine::DrawFigure(plat::Canvas* dc) {
    if (ZeroSpan(*this)) return;
    switch (Type) {
    case LINE_DDLINE:
    case LINE_DOT_DOT:
        DrawSegment(Points[0].Pt(), Points[1].Pt(), dc, false);
        break;
    case LINE_PLINE:
        DrawSegment(Points[4].Pt(), Points[5].Pt(), dc, false);
        DrawSegment(Points[0].Pt(), Points[1].Pt(), dc, false);
        DrawSegment(Points[2].Pt(), Points[3].Pt(), dc, false);
        break;
    case LINE_GOLDLINE:
    case LINE_PERLINE:
    case LINE_COMPLEXPERLINE:
        DrawLevels(dc);
        break;
    case LINE_RECTANGLE: {
        const plat::Rect& c = Context.Chart;
        const int a = Anchors[0].X, b = Anchors[0].Y, cx = Anchors[1].X;
        // The rectangle isn't clipped: if this test fails, none of its edges is drawn.
        if (c.left <= a && cx < c.right && c.top <= b && b < c.bottom) {
            DrawSegment(Points[0].Pt(), Points[1].Pt(), dc, false);
            DrawSegment(Points[1].Pt(), Points[2].Pt(), dc, false);
            DrawSegment(Points[2].Pt(), Points[3].Pt(), dc, false);
            DrawSegment(Points[0].Pt(), Points[3].Pt(), dc, false);
        }
        break;
    }
    case LINE_GUNSLINE:
        DrawRays(dc, 9, 4);
        break;
    case LINE_SRLINE:
        DrawRays(dc, 3, 2);
        break;
    case LINE_SINLINE:
        DrawSine(dc);
        break;
    case LINE_ARCLINE:
        DrawArc(dc);
        break;
    case LINE_FABCYCLELINE:
    case LINE_CYCLELINE:
        DrawCycles(dc);
        break;
    case LINE_LRZONE:
        // Needs bars, and A in an earlier slot than B. The middle line is solid and the outer two
        // are dotted.
        if (Context.TimeCount > 0 && Context.SlotOf(Anchors[0].X) < Context.SlotOf(Anchors[1].X)) {
            DrawSegment(Points[4].Pt(), Points[5].Pt(), dc, false);
            DrawDotSegment(Points[0].Pt(), Points[1].Pt(), dc, false);
            DrawDotSegment(Points[2].Pt(), Points[3].Pt(), dc, false);
        }
        break;
    case LINE_LRCHANNEL:
        if (Context.TimeCount > 0 && Context.SlotOf(Anchors[0].X) < Context.SlotOf(Anchors[1].X)) {
            DrawSegment(Points[0].Pt(), Points[1].Pt(), dc, false);
            DrawSegment(Points[2].Pt(), Points[3].Pt(), dc, false);
            DrawSegment(Points[4].Pt(), Points[5].Pt(), dc, false);
            // The dotted parts carry on from the right ends of the solid lines: 1 to 6, 5 to 7 and
            // 3 to 8.
            DrawDotSegment(Points[1].Pt(), Points[6].Pt(), dc, false);
            DrawDotSegment(Points[5].Pt(), Points[7].Pt(), dc, false);
            DrawDotSegment(Points[3].Pt(), Points[8].Pt(), dc, false);
        }
        break;
    case LINE_TEXT:
        DrawTextLabel(dc);
        break;
    case LINE_UPARROW:
    case LINE_DOWNARROW:
    case LINE_TOPLEFTARROW:
    case LINE_TOPRIGHTARROW:
    case LINE_BOTTOMLEFTARROW:
    case LINE_BOTTOMRIGHTARROW:
        DrawArrow(dc);
        break;
    default:
        DrawOneAnchorKind(dc);
        break;
    }
}

// Tests the same point pairs that DrawFigure joins, so a change to the point order of a kind has
// to be made in both. Kinds without a case here, such as text and arrows, have no body hit.
bool TLine::HitBody(plat::Point pt) const {
    if (ZeroSpan(*this)) return false;
    auto near = [&](int i, int j) { return IsPointNearSegment(pt, Points[i].Pt(), Points[j].Pt()); };
    const plat::Rect& c = Context.Chart;
    const int a = Anchors[0].X, b = Anchors[0].Y;
    switch (Type) {
    case LINE_DDLINE:
    case LINE_DOT_DOT:
        return near(0, 1);
    case LINE_PLINE:
        return near(4, 5) || near(0, 1) || near(2, 3);
    case LINE_GOLDLINE:
    case LINE_PERLINE:
    case LINE_COMPLEXPERLINE: {
        const LevelSet set = LevelsOf(Type);
        for (int k = 0; k < set.count; ++k)
            if (near(2 * k, 2 * k + 1)) return true;
        return false;
    }
    case LINE_RECTANGLE:
        return near(0, 1) || near(1, 2) || near(2, 3) || near(0, 3);
    case LINE_GUNSLINE:
    case LINE_SRLINE: {
        const int n = Type == LINE_GUNSLINE ? 18 : 6;
        // Ray ends are in the odd slots, and the 18 or 6 slots hold 9 or 3 rays.
        for (int i = 1; i < n; ++i)
            if (Points[i].State != ANCHOR_UNSET && (i % 2 == 1) && near(0, i)) return true;
        return false;
    }
    case LINE_SINLINE:
        return HitSine(pt);
    case LINE_ARCLINE:
        return HitArc(pt);
    case LINE_FABCYCLELINE:
    case LINE_CYCLELINE:
        return HitCycles(pt);
    case LINE_LRZONE:
        return near(4, 5) || near(0, 1) || near(2, 3);
    case LINE_LRCHANNEL:
        // One segment per line, from the solid part's start to the dotted part's end, covers both
        // parts.
        return near(4, 7) || near(0, 6) || near(2, 8);
    case LINE_HORIZONTAL:
        return std::abs(pt.y - b) <= 2 && pt.x >= c.left && pt.x <= c.right;
    case LINE_VERTICAL:
        return std::abs(pt.x - a) <= 2 && pt.y >= c.top && pt.y <= c.bottom;
    case LINE_BISECTOR_UP:
        // The ray is tested far beyond the pane instead of being cut at its border as in drawing;
        // equal offsets keep it at 45 degrees.
        return IsPointNearSegment(pt, {a, b}, {a + 10000, b - 10000});
    case LINE_BISECTOR_DOWN:
        return IsPointNearSegment(pt, {a, b}, {a + 10000, b + 10000});
    default:
        return false;
    }
}
