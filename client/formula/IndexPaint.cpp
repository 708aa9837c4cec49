// Painting of indicators on a chart panel: the value scale beside it and the output lines in their styles.
// Everything is drawn through the surface's canvas, selected for the call.
#include "IndexPaint.h"

#include "IndexScale.h"
#include "Qzindex.h"

#include "foundation/Configure.h"
#include "foundation/EDibBitmap.h"
#include "foundation/UtilData.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

IndexPaintOptions g_options;
bool g_optionsLoaded = false;

plat::Color Scheme(int slot) {
    return slot >= 0 && slot < kColorCount ? static_cast<plat::Color>(DisplaySettings.colors[slot]) : 0;
}
constexpr int kBackground = 0, kFalling = 1, kRising = 2, kScaleText = 12, kGuide = 11, kZeroGuide = 28,
              kArrow = 12, kPriceText = 42;

plat::Font DisplayFont(int slot) {
    const FontEntry& f = DisplaySettings.fonts[slot];
    plat::FontSpec spec;
    spec.face = plat::GbkToUtf8(std::string(f.face, strnlen(f.face, sizeof(f.face))));
    spec.height = -f.size;
    spec.weight = (f.style & FONT_BOLD) ? 700 : 400;
    spec.italic = f.style & FONT_ITALIC;
    spec.underline = f.style & FONT_UNDERLINE;
    spec.strikeOut = f.style & FONT_STRIKEOUT;
    return plat::CreateFont(spec);
}

// Selects the surface's canvas for one call, with the font FONT06 and a text colour.
class PanelCanvas {
public:
    PanelCanvas(EDibBitmap* surface, plat::Color text) : surface_(surface), dc_(surface->Select()) {
        if (!dc_) return;
        dc_->SaveDC();
        dc_->SelectFont(DisplayFont(5));
        dc_->SetTextColor(text);
        dc_->SetBkMode(plat::BK_TRANSPARENT);
    }
    ~PanelCanvas() {
        if (!dc_) return;
        dc_->RestoreDC();
        surface_->Deselect();
    }
    plat::Canvas* operator->() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }
    plat::Canvas* get() const { return dc_; }

private:
    EDibBitmap* surface_;
    plat::Canvas* dc_;
};

void Segment(plat::Canvas* dc, int x0, int y0, int x1, int y1) {
    dc->MoveTo(x0, y0);
    dc->LineTo(x1, y1);
}

// A rectangle with ordered corners, right and bottom exclusive.
plat::Rect Normalized(int l, int t, int r, int b) {
    plat::Rect x;
    x.left = std::min(l, r);
    x.right = std::max(l, r);
    x.top = std::min(t, b);
    x.bottom = std::max(t, b);
    return x;
}

// Handles of a selected indicator: a 5 x 5 XOR square every 70 pixels or more along a line.
struct Handles {
    bool on = false;
    int lastX = -1000000;
    void At(plat::Canvas* dc, int x, int y) {
        if (!on || x < lastX + 70) return;
        lastX = x;
        const int old = dc->SetRop2(plat::R2_XORPEN);
        dc->SetPen(plat::Rgb(255, 255, 255));
        for (int r = y - 2; r <= y + 2; ++r)
            Segment(dc, x - 2, r, x + 3, r);
        dc->SetRop2(old);
    }
};

std::string Format(double value, int decimals, const char* suffix = "") {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.*f%s", std::clamp(decimals, 0, 10), value, suffix);
    return buf;
}

// A value label with the 万 and 亿 suffixes of large whole numbers.
std::string ValueText(double value, int decimals) {
    const int n = GetValueDecimals(value);
    if (n <= -8) return Format(value / 100000000, decimals, "\xD2\xDA"); // 亿
    if (n <= -4) return Format(value / 10000, decimals, "\xCD\xF2");     // 万
    return Format(value, decimals);
}

} // namespace

void LoadIndexPaintOptions() {
    ConfigureMgr* cfg = ConfigureMgr::Instance();
    g_options.hollowRising = cfg->GetInt(CFG_CHART, "Parameter", "KLineMode", 0) != 0;
    g_options.antiAlias = cfg->GetInt(CFG_CHART, "Parameter", "AntiAlias", 1) != 0;
    g_optionsLoaded = true;
}

const IndexPaintOptions& GetIndexPaintOptions() {
    if (!g_optionsLoaded) LoadIndexPaintOptions();
    return g_options;
}

void CQzIndex::PaintScale(EDibBitmap* surface, const plat::Rect& rect, const plat::Rect& scaleRect,
                          double minimum, double maximum, double base, int32_t mode, int32_t rightAligned,
                          bool reversed, double factor) const {
    IndexPanel p;
    p.rect = rect;
    p.reversed = reversed;
    p.minimum = minimum * factor;
    p.maximum = maximum * factor;
    const int32_t H = p.PlotHeight();
    const double k = p.Scale();
    if (!surface || H <= 0 || k <= 0) return;
    PanelCanvas dc(surface, Scheme(kScaleText));
    if (!dc) return;

    // One label: its guide line across the panel and its text beside it. toTop: the loop moves towards
    // larger values; skip: labels within 20 pixels of the edge the loop moves towards are left out.
    auto label = [&](double value, const std::string& text, bool zero, int skip /* 0 none, 1 up, -1 down */) {
        const int32_t row = p.RowAt(value, k);
        if (skip != 0) {
            const bool towardsTop = (skip > 0) != reversed;
            if (towardsTop ? row - 20 <= rect.top : row + 20 >= rect.bottom) return;
        }
        const plat::Color guide = Scheme(zero ? kZeroGuide : kGuide);
        for (int x = rect.left + 1; x < rect.right; ++x)
            if (x & 1) dc->SetPixel(x, row, guide);
        const plat::Size size = dc->GetTextExtent(text);
        const int x = rightAligned ? scaleRect.right - 4 - size.cx : scaleRect.left + 4;
        int y = row - size.cy / 2;
        if (y + size.cy >= scaleRect.bottom) y = scaleRect.bottom - size.cy - 1;
        dc->TextOut(x, y, text);
    };
    const double lo = p.minimum, hi = p.maximum;
    if (mode == 0 && refLineCount > 0) {
        for (uint32_t n = 0; n < refLineCount; ++n) {
            const double v = refLines[n].value * factor;
            label(v, ValueText(v, static_cast<int>(refLines[n].decimals)), true, 0);
        }
    } else if (mode == 0 && hi > 0 && lo < 0) {
        label(0, "0", true, 0);
        double s1, s2;
        int32_t d1, d2;
        CalcAxisStep(std::max(-lo, 0.0001), &s1, &d1);
        CalcAxisStep(std::max(hi, 0.0001), &s2, &d2);
        double s = s2;
        int32_t d = d2;
        if (s2 < s1) {
            s = s1;
            d = d1;
        }
        if (hi / s + (-lo) / s >= 10) s *= 2;
        while (std::trunc(s * k) < 40)
            s *= 2;
        for (double v = s; v <= hi; v += s)
            label(v, ValueText(v, d), false, 1);
        for (double v = -s; v >= lo; v -= s)
            label(v, ValueText(v, d), false, -1);
    } else if (mode == 0) {
        double s0;
        int32_t d;
        CalcAxisStep(hi - lo, &s0, &d);
        double s = s0;
        while (std::trunc(s * k) < 40 && std::trunc((s + s0) * k) < H)
            s += s0;
        if (hi > 0) {
            for (double v = std::trunc(hi / s) * s; v >= lo; v -= s)
                label(v, ValueText(v, d), false, -1);
        } else {
            for (double v = std::trunc(lo / s) * s; v <= hi; v += s)
                label(v, ValueText(v, d), false, 1);
        }
    } else if (mode == 1 && base != 0) {
        label(base, "0%", true, 0);
        const double up = std::max((hi - base) / base, 0.0001), down = std::max((base - lo) / base, 0.0001);
        double s1, s2;
        int32_t d1, d2;
        CalcAxisStep(up, &s1, &d1);
        CalcAxisStep(down, &s2, &d2);
        double s = s1;
        int32_t d = d1;
        if (s1 < s2) {
            s = s2;
            d = d2;
        }
        if ((up + down) / s >= 10) s *= 2;
        while (std::trunc(k * s * base) < 40)
            s *= 2;
        const int pd = d <= 2 ? 0 : d - 2;
        for (int m = 1; base * (1 + m * s) <= hi; ++m)
            label(base * (1 + m * s), Format(m * s * 100, pd, "%"), false, 1);
        for (int m = 1; base * (1 - m * s) >= lo; ++m)
            label(base * (1 - m * s), Format(-m * s * 100, pd, "%"), false, -1);
    }
}

void CQzIndex::Paint(EDibBitmap* surface, const plat::Rect& rect, uint32_t first, uint32_t visible,
                     const uint32_t* times, uint32_t timeCount, const KLineBar* bars, uint32_t barCount,
                     double width, double gap, double minimum, double maximum, bool reversed, double factor,
                     bool paintChain, bool allowAntiAlias) {
    IndexPanel p;
    p.rect = rect;
    p.first = first;
    p.visible = visible;
    p.times = times;
    p.timeCount = timeCount;
    p.bars = bars;
    p.barCount = barCount;
    p.width = width;
    p.gap = gap;
    p.minimum = minimum;
    p.maximum = maximum;
    p.reversed = reversed;
    bool painted = surface != nullptr;
    if (painted && (flags & INDEX_PLACEMENT_MASK) == 1 && (flags & INDEX_RELATIVE_OVERLAY))
        painted = GetValueRange(rect, first, visible, times, timeCount, bars, barCount, &p.minimum,
                                &p.maximum, reversed, false);
    const double k = p.Scale();
    if (painted && p.Overlaps(calcCount) && p.PlotHeight() > 0 && k > 0) {
        const IndexPaintOptions& options = GetIndexPaintOptions();
        const double divisor = lastInfo && lastInfo->divisor ? lastInfo->divisor : 1.0;
        const int priceDecimals = lastInfo ? lastInfo->decimals : 2;
        const uint32_t end = p.End();
        // The highest high and lowest low of the first drawn K-line.
        int32_t highest = 0, lowest = 0;
        for (const CQzIndexVariable* l = lines; l; l = l->next) {
            if (!(l->flags & LINE_DRAWN) || l->IsBackgroundColor()) continue;
            if (l->style != STYLE_KSTICK && l->style != STYLE_BARSTICK) continue;
            bool any = false;
            if (const KLineBar* b = l->GetBars())
                for (uint32_t i = first; i < end; ++i) {
                    const int32_t j = p.Match(i, calcCount);
                    if (j < 0) continue;
                    highest = any ? std::max(highest, b[j].high) : b[j].high;
                    lowest = any ? std::min(lowest, b[j].low) : b[j].low;
                    any = true;
                }
            break;
        }
        PanelCanvas dc(surface, Scheme(kArrow));
        const int plotTop = rect.top + kIndexCaptionHeight;
        auto row = [&](double v) { return p.RowAt(v, k); };
        for (const CQzIndexVariable* l = dc ? lines : nullptr; l; l = l->next) {
            if (!(l->flags & LINE_DRAWN) || l->IsBackgroundColor() || l->style == STYLE_POINTFIGURE) continue;
            const bool own = l->flags & LINE_OWN_COLOR;
            const plat::Color colour =
                (l->flags & LINE_SCHEME_COLOR) ? Scheme(static_cast<int>(l->color)) : l->color;
            const plat::Color rising = own ? colour : Scheme(kRising);
            const plat::Color falling = own ? colour : Scheme(kFalling);
            Handles handles;
            handles.on = selected;
            const double base = p.minimum > 0 ? p.minimum : p.maximum < 0 ? p.maximum : 0.0;
            switch (l->style) {
            case STYLE_KSTICK:
            case STYLE_BARSTICK: {
                const KLineBar* b = l->GetBars();
                if (!b) break;
                const plat::Color level = own ? colour : (Scheme(kBackground) ^ 0xFFFFFF);
                bool highDone = false, lowDone = false;
                for (uint32_t i = first; i < end; ++i) {
                    const int32_t j = p.Match(i, calcCount);
                    if (j < 0) continue;
                    const KLineBar& x = b[j];
                    const int yO = row(x.open / divisor), yH = row(x.high / divisor),
                              yL = row(x.low / divisor), yC = row(x.close / divisor);
                    const int xL = p.Left(i), xR = p.Right(i), xm = (xL + xR) / 2;
                    const plat::Color pen = x.open > x.close ? falling : x.open == x.close ? level : rising;
                    const plat::Color single = own                ? colour
                                               : x.close < x.open ? Scheme(kFalling)
                                                                  : Scheme(kRising);
                    dc->SetPen(pen);
                    if (l->style == STYLE_KSTICK && !reversed) {
                        const int t = std::min(yO, yC), bt = std::max(yO, yC);
                        if (t == bt) {
                            if (xL == xR)
                                dc->SetPixel(xL, t, single);
                            else
                                Segment(dc.get(), xL, t, xR, t);
                        } else if (xL == xR) {
                            Segment(dc.get(), xL, t, xL, bt + 1);
                        } else if (x.close < x.open) {
                            dc->FillRect(Normalized(xL, t, xR, bt + 1), falling);
                        } else if (options.hollowRising) {
                            dc->FrameRect(Normalized(xL, t, xR, bt + 1), rising);
                        } else {
                            dc->FillRect(Normalized(xL, t, xR, bt + 1), rising);
                        }
                        if (yH != t) Segment(dc.get(), xm, yH, xm, t + 1);
                        if (yL != bt) Segment(dc.get(), xm, yL, xm, bt);
                    } else if (l->style == STYLE_KSTICK) {
                        const int t = std::min(yO, yC) - 1, bt = std::max(yO, yC);
                        if (yO == yC) {
                            if (xL == xR)
                                dc->SetPixel(xL, bt, single);
                            else
                                Segment(dc.get(), xL, bt, xR, bt);
                        } else if (xL == xR) {
                            Segment(dc.get(), xL, bt, xL, t);
                        } else if (x.close < x.open) {
                            dc->FillRect(Normalized(xL, t, xR, bt), falling);
                        } else if (options.hollowRising) {
                            dc->FrameRect(Normalized(xL, t, xR, bt), rising);
                        } else {
                            dc->FillRect(Normalized(xL, t, xR, bt), rising);
                        }
                        if (yH != bt) Segment(dc.get(), xm, yH, xm, bt - 1);
                        if (yL != t + 1) Segment(dc.get(), xm, yL, xm, t + 1);
                    } else {
                        const int s = reversed ? -1 : 1;
                        if (yH == yL) {
                            if (xL == xR)
                                dc->SetPixel(xL, yH, single);
                            else
                                Segment(dc.get(), xL, yH, xR, yH);
                        } else if (xL == xR) {
                            Segment(dc.get(), xL, yH, xL, yL + s);
                        } else {
                            Segment(dc.get(), xm, yH, xm, yL + s);
                            const int e = (xm - xL) * 3 / 5;
                            Segment(dc.get(), xm - e, yO, xm + 1, yO);
                            const int f = (xm + 1 >= xR && e != 0) ? 1 : 0;
                            Segment(dc.get(), xm, yC, xR + f, yC);
                        }
                    }
                    // The highest and lowest price of the visible K-line, once each, at the leftmost bar.
                    if (!own) {
                        for (int which = 0; which < 2; ++which) {
                            const bool high = which == 0;
                            if ((high ? highDone : lowDone) || (high ? x.high != highest : x.low != lowest))
                                continue;
                            (high ? highDone : lowDone) = true;
                            const int r = high ? yH : yL;
                            const std::string text =
                                Format((high ? x.high : x.low) / divisor * factor, priceDecimals);
                            const plat::Size size = dc->GetTextExtent(text);
                            const plat::Color arrow = Scheme(kArrow);
                            const int dir = rect.left < xm - size.cx - 15 ? -1 : 1;
                            dc->SetPixel(xm + dir, r, arrow);
                            for (int d = -1; d <= 1; ++d)
                                dc->SetPixel(xm + 2 * dir, r + d, arrow);
                            for (int d = -2; d <= 2; ++d)
                                dc->SetPixel(xm + 3 * dir, r + d, arrow);
                            for (int d = 4; d <= 11; ++d)
                                dc->SetPixel(xm + d * dir, r, arrow);
                            int ty = r - size.cy / 2;
                            if (high)
                                ty = std::max(ty, plotTop);
                            else if (ty + size.cy - 4 > rect.bottom)
                                ty = rect.bottom - size.cy + 4;
                            dc->SetTextColor(Scheme(kPriceText));
                            dc->TextOut(dir < 0 ? xm - 13 - size.cx : xm + 13, ty, text);
                            dc->SetTextColor(Scheme(kArrow));
                        }
                    }
                    handles.At(dc.get(), xm, yC);
                }
                break;
            }
            case STYLE_TOWERSTICK: {
                const IndexTowerRecord* t = l->GetTowers();
                if (!t) break;
                const int s = reversed ? -1 : 1;
                for (uint32_t i = first; i < end; ++i) {
                    const int32_t j = p.Match(i, calcCount);
                    if (j < 0) continue;
                    const IndexTowerRecord& x = t[j];
                    const int xL = p.Left(i), xR = p.Right(i);
                    if (x.kind <= 3 || x.kind == 6) {
                        const int y1 = row(std::max(x.a, x.a2) / divisor),
                                  y2 = row(std::min(x.a, x.a2) / divisor);
                        dc->SetPen(rising);
                        if (y1 == y2) {
                            if (xL == xR)
                                dc->SetPixel(xL, y1, rising);
                            else
                                Segment(dc.get(), xL, y1, xR, y1);
                        } else if (xL == xR) {
                            Segment(dc.get(), xL, y1, xL, y2);
                        } else if (options.hollowRising) {
                            dc->FrameRect(Normalized(xL, y1, xR, y2), rising);
                        } else {
                            dc->FillRect(Normalized(xL, y1, xR, y2), rising);
                        }
                    }
                    if (x.kind >= 3) {
                        const int y1 = row(std::max(x.b, x.b2) / divisor),
                                  y2 = row(std::min(x.b, x.b2) / divisor) + s;
                        dc->SetPen(falling);
                        if (y1 + s == y2) {
                            if (xL == xR)
                                dc->SetPixel(xL, y1, falling);
                            else
                                Segment(dc.get(), xL, y1, xR, y1);
                        } else if (xL == xR) {
                            Segment(dc.get(), xL, y1, xL, y2);
                        } else {
                            dc->FillRect(Normalized(xL, y1, xR, y2), falling);
                        }
                    }
                    handles.At(dc.get(), (xL + xR) / 2,
                               row(((x.kind <= 2 || x.kind == 6) ? x.a : x.b) / divisor));
                }
                break;
            }
            case STYLE_VOLSTICK:
                for (uint32_t i = first; i < end; ++i) {
                    const int32_t j = p.Match(i, calcCount);
                    if (j < 0 || !std::isfinite(l->GetValue(j))) continue;
                    const int yb = row(base), yv = row(l->GetValue(j));
                    const int top = std::max(std::min(yb, yv), plotTop);
                    const int bottom = std::min(std::max(yb, yv), rect.bottom + 1);
                    const bool down = bars[j].close < bars[j].open;
                    const plat::Color c = down ? falling : rising;
                    const int xL = p.Left(i), xR = p.Right(i);
                    dc->SetPen(c);
                    if (top + 1 < bottom) {
                        if (xL == xR)
                            Segment(dc.get(), xL, top, xL, bottom);
                        else if (down || !options.hollowRising)
                            dc->FillRect(Normalized(xL, top, xR, bottom), c);
                        else
                            dc->FrameRect(Normalized(xL, top, xR, bottom), c);
                    } else {
                        const int r = std::max(bottom - 1, plotTop);
                        if (xL == xR)
                            dc->SetPixel(xL, r, c);
                        else
                            Segment(dc.get(), xL, r, xR, r);
                    }
                    handles.At(dc.get(), (xL + xR) / 2, p.maximum <= 0 ? bottom : top);
                }
                break;
            case STYLE_COLORSTICK:
            case STYLE_STICK:
                for (uint32_t i = first; i < end; ++i) {
                    const int32_t j = p.Match(i, calcCount);
                    if (j < 0 || !std::isfinite(l->GetValue(j))) continue;
                    const double v = l->GetValue(j);
                    const plat::Color c = l->style == STYLE_STICK ? colour : v >= 0 ? rising : falling;
                    const int x = p.Centre(i), yb = row(base), yv = row(v);
                    if (yb == yv) {
                        dc->SetPixel(x, yv, c);
                    } else {
                        dc->SetPen(c);
                        Segment(dc.get(), x, yb, x, yv);
                    }
                    handles.At(dc.get(), x, yv);
                }
                break;
            case STYLE_CIRCLEDOT:
            case STYLE_POINTDOT:
            case STYLE_CROSSDOT:
                dc->SetPen(colour);
                for (uint32_t i = first; i < end; ++i) {
                    const int32_t j = p.Match(i, calcCount);
                    if (j < 0 || !std::isfinite(l->GetValue(j))) continue;
                    const int x = p.Centre(i), y = row(l->GetValue(j));
                    if (l->style == STYLE_CIRCLEDOT) {
                        Segment(dc.get(), x - 1, y - 2, x + 2, y - 2);
                        Segment(dc.get(), x - 1, y + 2, x + 2, y + 2);
                        Segment(dc.get(), x - 2, y - 1, x - 2, y + 2);
                        Segment(dc.get(), x + 2, y - 1, x + 2, y + 2);
                    } else if (l->style == STYLE_CROSSDOT) {
                        Segment(dc.get(), x - 2, y - 2, x + 3, y + 3);
                        Segment(dc.get(), x - 2, y + 2, x + 3, y - 3);
                    } else if (l->thickness != 0) {
                        const int t = l->thickness, x0 = x - t / 2, y0 = y - t / 2;
                        for (int r = y0; r < y0 + t; ++r)
                            Segment(dc.get(), x0, r, x0 + t, r);
                    }
                    handles.At(dc.get(), x, y);
                    dc->SetPen(colour);
                }
                break;
            default: { // lines
                if (l->thickness == 0) break;
                const bool aa = options.antiAlias && allowAntiAlias && l->thickness <= 1;
                dc->SetPen(colour, l->thickness);
                bool inRun = false;
                int px = 0, py = 0;
                for (uint32_t i = first; i < end; ++i) {
                    const int32_t j = p.Match(i, calcCount);
                    // A bar without a value ends the run; the next one starts a new run.
                    if (j < 0 || !std::isfinite(l->GetValue(j))) {
                        inRun = false;
                        continue;
                    }
                    const int x = p.Centre(i), y = row(l->GetValue(j));
                    if (!inRun) {
                        dc->SetPixel(x, y, colour);
                        dc->MoveTo(x, y);
                        inRun = true;
                    } else if (x != px || y != py) {
                        if (aa)
                            DrawLineAA(dc.get(), px, py, x, y, colour);
                        else
                            dc->LineTo(x, y);
                    }
                    px = x;
                    py = y;
                    if (handles.on) {
                        handles.At(dc.get(), x, y);
                        dc->SetPen(colour, l->thickness);
                        dc->MoveTo(x, y);
                    }
                }
            }
            }
        }
    }
    if (paintChain && next)
        next->Paint(surface, rect, first, visible, times, timeCount, bars, barCount, width, gap, minimum,
                    maximum, reversed, 1.0, true, allowAntiAlias);
}
