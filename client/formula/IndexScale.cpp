/*
 * Finds the range of values an indicator shows over the visible bars, and tells whether a point
 * touches one of its output lines. GetValueRange gathers the finite values of lines and drawing
 * statements in a Range, then adds margins and reference lines and merges the result with that of
 * the following indicators. HitTest places the same lines in pixels through an IndexPanel; for a
 * relative overlay it first calls GetValueRange to get the overlay's own scale. Both leave the
 * indicator unchanged and match screen positions to calculated bars with Match. The time searches
 * and the axis step work on plain arrays and numbers.
 */
#include "IndexScale.h"

#include "IndexDraw.h"
#include "Qzindex.h"

#include <algorithm>

namespace {

// Finds an exact time in an ascending array, -1 if it is not there. The first test puts time
// between the first and last elements, and the loop keeps it between those at lo and hi.
template <class T, class TimeOf>
int32_t FindByTime(const T* a, uint32_t count, uint32_t time, TimeOf timeOf) {
    if (!a || count == 0 || time < timeOf(a[0]) || timeOf(a[count - 1]) < time) return -1;
    uint32_t lo = 0, hi = count - 1;
    while (lo <= hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const uint32_t t = timeOf(a[mid]);
        if (t == time) return static_cast<int32_t>(mid);
        if (t > time) {
            // mid is above 0 here, since the first element is not later than time, so the unsigned
            // subtraction cannot wrap.
            hi = mid - 1;
            if (timeOf(a[hi]) < time) return -1;
        } else {
            lo = mid + 1;
            // Time falls in a gap between two elements. Looking for 25 in 10, 20, 30, mid is 1, lo
            // becomes 2, and 30 > 25 ends the search.
            if (timeOf(a[lo]) > time) return -1;
        }
    }
    return -1;
}

// A running range that ignores values that are not numbers.
struct Range {
    double lo = 0, hi = 0;
    // Until this is set, lo and hi are placeholders and not a range from 0 to 0.
    bool any = false;
    void Add(double v) {
        if (!std::isfinite(v)) return;
        if (!any) {
            lo = hi = v;
            any = true;
        } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
};

// Both conditions count: the relative flag under another placement does not make an indicator a
// relative overlay here.
bool IsRelativeOverlay(uint32_t flags) {
    return (flags & INDEX_PLACEMENT_MASK) == 1 && (flags & INDEX_RELATIVE_OVERLAY);
}

} // namespace

int32_t FindBarByTime(const KLineBar* bars, uint32_t count, uint32_t time) {
    return FindByTime(bars, count, time, [](const KLineBar& b) { return static_cast<uint32_t>(b.time); });
}

int32_t FindTimeIndex(const uint32_t* times, uint32_t count, uint32_t time) {
    return FindByTime(times, count, time, [](uint32_t t) { return t; });
}

// Chooses a step so that x spans roughly four to ten of them. 2500 is scaled to 2.5 with s = 1000,
// falls in the 0.5 class and gives 500 with no decimals; 0.25 is scaled to 2.5 with s = 0.1 and
// gives 0.05 with two.
void CalcAxisStep(double x, double* step, int32_t* decimals) {
    double s = 1;
    int32_t e = 0;
    // Written as a negation so that NaN is caught too. Zero would keep the first loop running
    // forever and infinity the second.
    if (!(x > 0) || !std::isfinite(x)) {
        *step = 1;
        *decimals = 0;
        return;
    }
    while (x < 1) {
        x *= 10;
        s *= 0.1;
    }
    while (x >= 10) {
        x *= 0.1;
        s *= 10;
        ++e;
    }
    if (x <= 1.4)
        s *= 0.2;
    else if (x <= 2.1)
        s *= 0.3;
    else if (x <= 4.9)
        s *= 0.5;
    // Decimals follow from the size of the step: 0.05 is below 0.1 but not below 0.01, so 2. Steps
    // below 0.0001 stay at 5.
    int32_t d = s < 0.0001 ? 5 : s < 0.001 ? 4 : s < 0.01 ? 3 : s < 0.1 ? 2 : s < 1 ? 1 : 0;
    d -= std::min(d, e);
    *step = s;
    *decimals = d;
}

int32_t GetValueDecimals(double v) {
    double a = std::fabs(v);
    // Zero must leave here: it divides by ten without remainder every time and would end at -8.
    if (a < 1e-7 || !std::isfinite(a)) return 0;
    int32_t n = 0;
    double f = a;
    while (n < 5) {
        f = f - std::floor(f) + 3e-9;
        if (f < 1e-7) break;
        f *= 10;
        ++n;
    }
    if (n > 0) return n;
    // A whole number gets minus the count of its trailing zeros, down to -8. 1200 is cut to 120
    // and then 12, where 2 is left over, so the result is -2.
    while (n > -8) {
        if (std::fabs(a - std::floor(a * 0.1 + 3e-9) * 10) >= 1e-7) break;
        a *= 0.1;
        --n;
    }
    return n;
}

namespace {

// The values of a drawn output line over the visible bars (K-lines and towers in prices of the divisor).
void AddLineRange(const CQzIndexVariable& l, const IndexPanel& p, uint32_t calcCount, double divisor,
                  Range& r) {
    Range tower;
    for (uint32_t i = p.first, end = p.End(); i < end; ++i) {
        const int32_t j = p.Match(i, calcCount);
        if (j < 0) continue;
        switch (l.style) {
        case STYLE_KSTICK:
        case STYLE_BARSTICK:
            if (const KLineBar* b = l.GetBars()) {
                r.Add(b[j].low / divisor);
                r.Add(b[j].high / divisor);
            }
            break;
        case STYLE_TOWERSTICK:
            if (const IndexTowerRecord* t = l.GetTowers()) {
                const IndexTowerRecord& x = t[j];
                // Kinds 3 and 6 have both parts, so their top comes from the a pair and their
                // bottom from the b pair. Kinds below 3 use only a, the remaining ones only b.
                tower.Add((x.kind < 4 || x.kind == 6) ? std::max(x.a, x.a2) : std::max(x.b, x.b2));
                tower.Add(x.kind < 3 ? std::min(x.a, x.a2) : std::min(x.b, x.b2));
            }
            break;
        case STYLE_COLORSTICK:
        case STYLE_VOLSTICK:
        case STYLE_STICK:
            r.Add(l.GetValue(j));
            // Sticks are measured from zero, so zero joins the range, but only once there is a
            // finite value: a line without any must not add a lone 0.
            if (r.any) r.Add(0.0);
            break;
        default:
            // A line of thickness 0 does not stretch the range; HitTest passes over it as well.
            if (l.thickness != 0) r.Add(l.GetValue(j));
        }
    }
    // Towers are gathered undivided and converted once here. The test keeps a line without towers
    // from adding the placeholder zeros.
    if (tower.any) {
        r.Add(tower.lo / divisor);
        r.Add(tower.hi / divisor);
    }
}

// The prices a drawing statement draws at over the visible bars (a DRAWLINE's from its start points on).
void AddDrawRange(const CQzIndexDraw& d, const IndexPanel& p, uint32_t calcCount, Range& r) {
    const uint32_t first = p.first, end = p.End();
    switch (d.kind) {
    case DRAW_TEXT:
    case DRAW_ICON:
    case DRAW_BMP:
    case DRAW_NUMBER:
    case DRAW_PARTLINE:
    case DRAW_POLYLINE:
    case DRAW_SL:
    case DRAW_FILLRGN:
    case DRAW_STICKLINE:
        if (!d.bits) break;
        for (uint32_t i = first; i < end; ++i) {
            const int32_t j = p.Match(i, calcCount);
            if (j < 0 || !d.GetBit(j)) continue;
            r.Add(d.GetValue(0, j));
            // These two kinds span two values on a bar, so both ends must fit.
            if (d.kind == DRAW_FILLRGN || d.kind == DRAW_STICKLINE) r.Add(d.GetValue(1, j));
        }
        break;
    case DRAW_KLINE:
    case DRAW_BARLINE:
        for (uint32_t i = first; i < end; ++i) {
            const int32_t j = p.Match(i, calcCount);
            if (j < 0) continue;
            r.Add(d.GetValue(2, j));
            r.Add(d.GetValue(0, j));
        }
        break;
    // The marked bars alternate between start and end points, so the walk begins at bar 0 to know
    // which one comes first in view. With marks at 3, 8 and 12 and first = 5, bar 3 only flips the
    // state, 8 adds value 2 and 12 adds value 0.
    case DRAW_LINE: {
        if (!d.bits || !d.values[0] || !d.values[2]) break;
        bool start = true;
        for (uint32_t i = 0; i < end; ++i) {
            const int32_t j = p.Match(i, calcCount);
            if (j < 0 || !d.GetBit(j)) continue;
            if (i >= first) r.Add(d.GetValue(start ? 0 : 2, j));
            start = !start;
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

// Returns false with both results 0 when neither this indicator nor the chain has a finite value
// in view. Reference lines alone do not make a range.
bool CQzIndex::GetValueRange(const plat::Rect& rect, uint32_t first, uint32_t visible, const uint32_t* times,
                             uint32_t timeCount, const KLineBar* bars, uint32_t barCount, double* minimum,
                             double* maximum, bool reversed, bool includeChain) const {
    *minimum = *maximum = 0;
    bool chainFound = false;
    // A relative overlay has a scale of its own, so it takes no values from the chain, and the
    // others step over flagged indicators. The recursion then covers the rest of the list.
    if (!IsRelativeOverlay(flags) && includeChain) {
        const CQzIndex* n = next;
        while (n && (n->flags & INDEX_RELATIVE_OVERLAY))
            n = n->next;
        if (n)
            chainFound = n->GetValueRange(rect, first, visible, times, timeCount, bars, barCount, minimum,
                                          maximum, reversed, true);
    }
    // The panel serves only to match bars here, so the direction of the axis does not matter and
    // false is passed.
    IndexPanel p(rect, first, visible, times, timeCount, bars, barCount, false);
    if (!p.Overlaps(calcCount)) return chainFound;
    const double divisor = lastInfo && lastInfo->divisor ? lastInfo->divisor : 1.0;
    Range r;
    for (const CQzIndexVariable* l = lines; l; l = l->next)
        if ((l->flags & LINE_DRAWN) && l->style != STYLE_POINTFIGURE)
            AddLineRange(*l, p, calcCount, divisor, r);
    for (const CQzIndexDraw* d = draws; d; d = d->next)
        AddDrawRange(*d, p, calcCount, r);
    if (!r.any) return chainFound;
    double lo = r.lo, hi = r.hi;
    if (IsRelativeOverlay(flags)) {
        // Margins as shares of the panel's height, with minimums of 7 pixels at the high end and
        // 14 at the low end, swapped when reversed. At height 500 they are 0.02 and 0.03, so
        // values 0 to 95 give a span of 100 and a range of -3 to 97. At height 100 the minimums
        // raise them to 0.07 and 0.14.
        double t = reversed ? 0.03 : 0.02, b = reversed ? 0.02 : 0.03;
        const double h = rect.bottom - rect.top;
        if (h > 0) {
            if (h * t < (reversed ? 14 : 7)) t = (reversed ? 14 : 7) / h;
            if (h * b < (reversed ? 7 : 14)) b = (reversed ? 7 : 14) / h;
        }
        // In a very low panel the minimums would take all the height and make the divisor below
        // zero or negative: at 20 pixels they add up to 1.05. The margins are dropped then.
        if (t + b >= 1) t = b = 0;
        const double span = (hi - lo) / (1 - t - b);
        hi += t * span;
        lo -= b * span;
    }
    // Applied after the margins, so a reference line that widens the range lies right at its edge.
    for (uint32_t n = 0; n < refLineCount; ++n) {
        if (refLines[n].value > hi)
            hi = refLines[n].value;
        else if (refLines[n].value < lo)
            lo = refLines[n].value;
    }
    // A flat range gets a band of one unit of its last digit above it, so no scale divides by zero.
    if (!((flags & INDEX_PLACEMENT_MASK) == 1 && !(flags & INDEX_RELATIVE_OVERLAY)) && hi < lo + 0.0001) {
        // 1200 has two trailing zeros, so n is -2 and the range becomes 1200 to 1300. With n of 0
        // or more the band is 1, as from 12.5 to 13.5.
        const int32_t n = GetValueDecimals(lo);
        hi = lo + (n < 0 ? std::pow(10.0, -n) : 1.0);
    }
    if (!chainFound) {
        *minimum = lo;
        *maximum = hi;
    } else {
        *minimum = std::min(*minimum, lo);
        *maximum = std::max(*maximum, hi);
    }
    return true;
}

// True when p is less than 3 pixels from the segment. Upright and level segments are settled
// first; equal end points count as upright, so the squared length d3 divided by below is never 0.
bool IsPointNearSegment(plat::Point p, plat::Point a, plat::Point b) {
    if (a.x == b.x) return std::abs(p.x - a.x) < 3 && p.y >= std::min(a.y, b.y) && p.y <= std::max(a.y, b.y);
    if (a.y == b.y) return std::abs(p.y - a.y) < 3 && p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x);
    if (p.x < std::min(a.x, b.x) || p.x > std::max(a.x, b.x)) return false;
    auto sq = [](plat::Point u, plat::Point v) {
        const int64_t dx = u.x - v.x, dy = u.y - v.y;
        return static_cast<double>(dx * dx + dy * dy);
    };
    const double d1 = sq(p, a), d2 = sq(p, b), d3 = sq(a, b);
    // t is twice the dot product of p - a and b - a, so t * t / (4 * d3) is the squared length
    // along the segment, and d1 less that is the squared distance to its line. For a (0,0), b
    // (10,10) and p (5,7): 74 - 240 * 240 / 800 = 2, which is below 9.
    const double t = d1 - d2 + d3;
    return d1 - t * t / (4 * d3) < 9;
}

// Tests the output lines in list order and stops at the first hit; drawing statements are not
// tested.
bool CQzIndex::HitTest(plat::Point pt, const plat::Rect& rect, uint32_t first, uint32_t visible,
                       const uint32_t* times, uint32_t timeCount, const KLineBar* bars, uint32_t barCount,
                       double width, double gap, double minimum, double maximum, bool reversed,
                       bool logarithmic) const {
    IndexPanel p(rect, first, visible, times, timeCount, bars, barCount, reversed);
    p.logarithmic = logarithmic;
    p.width = width;
    p.gap = gap;
    p.minimum = minimum;
    p.maximum = maximum;
    // A relative overlay ignores the range passed in and uses its own, without the chain. If it
    // has none in view, there is nothing to hit.
    if (IsRelativeOverlay(flags) && !GetValueRange(rect, first, visible, times, timeCount, bars, barCount,
                                                   &p.minimum, &p.maximum, reversed, false))
        return false;
    const double k = p.Scale();
    if (!p.Overlaps(calcCount) || p.PlotHeight() < 1 || k <= 0) return false;
    const double divisor = lastInfo && lastInfo->divisor ? lastInfo->divisor : 1.0;
    const uint32_t end = p.End();
    auto row = [&](double v) { return p.RowAt(v, k); };
    // Inside columns x0 .. x1 and between two rows, one pixel to spare each way.
    auto inBox = [&](int x0, int x1, int ya, int yb) {
        return pt.x >= x0 - 1 && pt.x <= x1 + 1 && pt.y >= std::min(ya, yb) - 1 &&
               pt.y <= std::max(ya, yb) + 1;
    };
    // Sticks stand on zero if the range holds it, otherwise on the edge nearest to it: a range of
    // 5 to 9 gives 5, and -9 to -5 gives -5.
    const double base = p.minimum > 0 ? p.minimum : p.maximum < 0 ? p.maximum : 0.0;
    for (const CQzIndexVariable* l = lines; l; l = l->next) {
        if (!(l->flags & LINE_DRAWN) || l->IsBackgroundColor() || l->style == STYLE_POINTFIGURE) continue;
        bool inRun = false;
        plat::Point prev{};
        for (uint32_t i = first; i < end; ++i) {
            const int32_t j = p.Match(i, calcCount);
            if (j < 0) {
                // A bar without a calculated value breaks the line, so no segment is tested across
                // the gap.
                inRun = false;
                continue;
            }
            const int xL = p.Left(i), xR = p.Right(i), xC = p.Centre(i);
            switch (l->style) {
            case STYLE_KSTICK:
            case STYLE_BARSTICK:
                if (const KLineBar* b = l->GetBars())
                    if (inBox(xL, xR, row(b[j].high / divisor), row(b[j].low / divisor))) return true;
                break;
            case STYLE_TOWERSTICK:
                if (const IndexTowerRecord* t = l->GetTowers()) {
                    const IndexTowerRecord& x = t[j];
                    // Kinds 3 and 6 pass this test and the next, as they have two boxes; either
                    // one counts as a hit.
                    if ((x.kind <= 3 || x.kind == 6) &&
                        inBox(xL, xR, row(std::max(x.a, x.a2) / divisor), row(std::min(x.a, x.a2) / divisor)))
                        return true;
                    if (x.kind >= 3 &&
                        inBox(xL, xR, row(std::max(x.b, x.b2) / divisor), row(std::min(x.b, x.b2) / divisor)))
                        return true;
                }
                break;
            case STYLE_COLORSTICK:
            case STYLE_STICK:
            case STYLE_VOLSTICK: {
                const double v = l->GetValue(j);
                if (!std::isfinite(v)) break;
                // A VOLSTICK fills the bar's width, while the other two are a single column at its
                // centre, widened only by the spare pixel of inBox.
                const bool column = l->style == STYLE_VOLSTICK;
                if (inBox(column ? xL : xC, column ? xR : xC, row(v), row(base))) return true;
                break;
            }
            case STYLE_CIRCLEDOT:
            case STYLE_POINTDOT:
            case STYLE_CROSSDOT: {
                const double v = l->GetValue(j);
                if (std::isfinite(v) && std::abs(pt.x - xC) <= 3 && std::abs(pt.y - row(v)) <= 3) return true;
                break;
            }
            default: {
                if (l->thickness == 0) break;
                const double v = l->GetValue(j);
                if (!std::isfinite(v)) {
                    inRun = false;
                    break;
                }
                const plat::Point cur{xC, row(v)};
                // The first point of a run has no segment yet and is tested as a dot, so a single
                // value between gaps can still be hit. Later points are tested by the segment from
                // the previous one.
                if (!inRun) {
                    if (std::abs(pt.x - cur.x) <= 3 && std::abs(pt.y - cur.y) <= 3) return true;
                    inRun = true;
                } else if ((cur.x != prev.x || cur.y != prev.y) && IsPointNearSegment(pt, prev, cur)) {
                    return true;
                }
                prev = cur;
            }
            }
        }
    }
    return false;
}
