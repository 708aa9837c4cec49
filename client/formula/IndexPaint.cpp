// Painting of indicators on a chart panel: the value scale beside it and the output lines in their styles.
// Everything is drawn through the surface's canvas, selected for the call.
#include "IndexPaint.h"

#include "IndexDraw.h"
#include "IndexFunctions.h"
#include "IndexScale.h"
#include "Qzindex.h"

#include "foundation/SettingDefaults.h"
#include "marketdata/BookLines.h"
#include "foundation/Configure.h"
#include "foundation/EDibBitmap.h"
#include "foundation/UtilData.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Shared by all painting here and handed out by reference. LoadIndexPaintOptions fills it, either
// when called directly or at the first GetIndexPaintOptions.
IndexPaintOptions g_options;
bool g_optionsLoaded = false;

// A slot outside the table gives 0 instead of reading past the colours. This matters because
// LookOf passes a number stored in the indicator's line as the slot.
plat::Color Scheme(int slot) {
    return slot >= 0 && slot < kColorCount ? static_cast<plat::Color>(DisplaySettings.colors[slot]) : 0;
}
// These are slots of the colour table, read through Scheme, not colours. kScaleText and kArrow are
// the same slot, so the scale's text and the high and low arrows change colour together.
constexpr int kBackground = 0, kFalling = 1, kRising = 2, kScaleText = 12, kGuide = 11, kZeroGuide = 28,
              kArrow = 12, kPriceText = 42, kLastPrice = 37, kOrderLine = 43, kPositionLine = 44,
              kVolumeProfile = 4;
// Icon pixels of this colour are left unpainted by TransparentBlt. It applies to DRAWICON alone;
// DRAWBMP pictures are copied whole.
constexpr plat::Color kIconTransparent = 0xFF00FF;
constexpr int kIconCount = 14;

plat::Font DisplayFont(int slot) {
    const FontEntry& f = DisplaySettings.fonts[slot];
    plat::FontSpec spec;
    // strnlen bounds the read, so a face name that fills its array without a terminating zero does
    // not run into the next field.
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
    // Select may give no canvas, so users test the object before going through the arrow. The
    // state saved here is restored by the destructor, which keeps pens, fonts and clips set during
    // the call from reaching the next user of the surface.
    PanelCanvas(EDibBitmap* surface, plat::Color text) : surface_(surface), dc_(surface->Select()) {
        if (!dc_) return;
        dc_->SaveDC();
        dc_->SelectFont(DisplayFont(5));
        dc_->SetTextColor(text);
        dc_->SetBkMode(plat::BK_TRANSPARENT);
    }
    // The reverse order of the constructor: the canvas state goes back first, then the surface is
    // deselected. Nothing is undone when Select gave no canvas.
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

// Callers treat the end point as not drawn, as in GDI. A run of five pixels around x therefore
// goes from x - 2 to x + 3, and a segment with equal ends paints nothing, which is why flat or
// one-column shapes elsewhere use SetPixel.
void Segment(plat::Canvas* dc, int x0, int y0, int x1, int y1) {
    dc->MoveTo(x0, y0);
    dc->LineTo(x1, y1);
}

// A dot at (x, y) in a dot style: a small circle, a cross, or a square of thickness pixels (none of 0).
void PaintDot(plat::Canvas* dc, int style, int thickness, int x, int y) {
    // Four sides of three pixels each, two away from the centre, with the corners left out, make a
    // ring five pixels across.
    if (style == STYLE_CIRCLEDOT) {
        Segment(dc, x - 1, y - 2, x + 2, y - 2);
        Segment(dc, x - 1, y + 2, x + 2, y + 2);
        Segment(dc, x - 2, y - 1, x - 2, y + 2);
        Segment(dc, x + 2, y - 1, x + 2, y + 2);
    } else if (style == STYLE_CROSSDOT) {
        Segment(dc, x - 2, y - 2, x + 3, y + 3);
        Segment(dc, x - 2, y + 2, x + 3, y - 3);
    } else {
        // The square is filled row by row. A thickness of 3 covers x - 1 to x + 1; an even one
        // leans left and up, so 2 covers x - 1 and x.
        const int t = thickness, x0 = x - t / 2, y0 = y - t / 2;
        for (int r = y0; r < y0 + t; ++r)
            Segment(dc, x0, r, x0 + t, r);
    }
}

// A rectangle with ordered corners, right and bottom exclusive.
plat::Rect Normalized(int l, int t, int r, int b) {
    // Callers pass rows straight from prices, and on a reversed axis the higher price has the
    // larger row, so top and bottom may arrive swapped.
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
    // Far left of any column, so the first point of a line gets a handle. After one at x = 10 the
    // next comes at x = 80 or later.
    int lastX = -1000000;
    // The raster mode is put back, but the white pen and the moved drawing position stay. A caller
    // that goes on drawing must set its own pen again, and a caller using LineTo must also move
    // back to its last point.
    void At(plat::Canvas* dc, int x, int y) {
        if (!on || x < lastX + 70) return;
        lastX = x;
        // White under XOR inverts what lies below, so the handle shows on any colour. Painting it
        // twice at one place would erase it.
        const int old = dc->SetRop2(plat::R2_XORPEN);
        dc->SetPen(plat::Rgb(255, 255, 255));
        for (int r = y - 2; r <= y + 2; ++r)
            Segment(dc, x - 2, r, x + 3, r);
        dc->SetRop2(old);
    }
};

std::string Format(double value, int decimals, const char* suffix = "") {
    char buf[64];
    // The clamp keeps a strange decimals count from producing an endless fraction, and snprintf
    // cuts the text to fit the buffer, so a huge value gives a shortened label and not an overrun.
    std::snprintf(buf, sizeof(buf), "%.*f%s", std::clamp(decimals, 0, 10), value, suffix);
    return buf;
}

// A value label with the 万 and 亿 suffixes of large whole numbers.
std::string ValueText(double value, int decimals) {
    // The negative results select the unit. When it is -8 or less, 250000000 with two decimals
    // becomes 2.50 followed by 亿. The suffixes are written as GBK bytes, not UTF-8.
    const int n = GetValueDecimals(value);
    if (n <= -8) return Format(value / 100000000, decimals, "\xD2\xDA"); // 亿
    if (n <= -4) return Format(value / 10000, decimals, "\xCD\xF2");     // 万
    return Format(value, decimals);
}

// A scale's step doubled until its labels stand 40 pixels apart (pixels is what one step spans). The
// doubling ends where the step can grow no more.
double WidenedStep(double step, double pixels) {
    // With 7 pixels per step, a step of 1 grows to 2, 4 and then 8, where 56 pixels are enough.
    // 2100 doublings exceed the whole exponent range of a double, so the bound ends the loop even
    // for a step of 0, which doubling never changes.
    for (int n = 0; n < 2100 && std::isfinite(step) && std::trunc(step * pixels) < 40; ++n)
        step *= 2;
    return step;
}

// The labels of a run: from, from + step, from + 2 step ... while they lie within limit (at or below it
// for a rising run, at or above it for a falling one), at most most of them. A value the step does not
// move (a step below the values' last digit) is labelled once.
template <class Label>
void LabelRun(double from, double step, double limit, int32_t most, const Label& label) {
    // NaN differs from every value, so the first label passes the comparison below without a
    // special case.
    double last = std::numeric_limits<double>::quiet_NaN();
    for (int32_t n = 0; n < most; ++n) {
        // Computed from the start each time, so rounding errors do not add up along the run. From
        // 100 with step -25 and limit 30, the labels are 100, 75 and 50; 25 lies beyond the limit
        // and ends the run.
        const double v = from + n * step;
        // The comparisons are negated so that a NaN limit also ends the run, since no comparison
        // with NaN is true.
        if (!std::isfinite(v) || (step > 0 ? !(v <= limit) : !(v >= limit))) break;
        if (v != last) label(v);
        last = v;
    }
}

// Where the picture of DRAWICON, DRAWBMP or DRAWBKBMP lives: the numbered icons and the named pictures of
// the installation's own folders. A name from a formula is taken only as a plain file name, so no formula
// can make the chart read a file outside those folders; empty when the name is not one.
std::string PicturePath(const CQzIndexDraw& d) {
    // For an icon, d.text holds the raw bytes of a number, not characters, hence the memcpy.
    // Numbers out of range go to the nearest icon: 0 becomes 1 and 20 becomes 14.
    if (d.kind == DRAW_ICON) {
        int32_t n = 0;
        std::memcpy(&n, d.text, sizeof(n));
        return plat::ResolvePath("..\\cfg\\Icon\\Icon" + std::to_string(std::clamp(n, 1, kIconCount)) +
                                 ".bmp");
    }
    // Converted first: a GBK trail byte may equal a separator, a UTF-8 one never does.
    std::string name = plat::GbkToUtf8(std::string_view(d.text, strnlen(d.text, sizeof(d.text))));
    // The colon is refused along with the separators because it would allow a drive prefix. "."
    // and ".." pass the character test, so they are refused by name.
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos || name == "." || name == "..")
        return std::string();
    std::string extension = name.size() >= 4 ? name.substr(name.size() - 4) : std::string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The ending is compared in lower case: "a.BMP" stays as it is, "a" becomes "a.bmp", and
    // "a.png" becomes "a.png.bmp", so the path always ends in a bitmap extension.
    if (extension != ".bmp") name += ".bmp";
    return plat::ResolvePath("..\\cfg\\Bmp\\" + name);
}

// The statement's picture, read at its first paint and kept with the statement; null when it cannot be
// read or is no bitmap (nothing is drawn then, and the file is not tried again).
const QImage* StatementPicture(CQzIndexDraw& d) {
    // The deleter doubles as the mark that loading was tried. It is set before the load, and a
    // failed load stores an empty image, so later paints find the mark, skip the disk and return
    // null below.
    if (!d.bitmapFree) {
        // The statement keeps the picture as an untyped pointer, so the function that knows its
        // real type has to be stored beside it.
        d.bitmapFree = [](void* image) { delete static_cast<QImage*>(image); };
        auto* image = new QImage;
        const std::string path = PicturePath(d);
        if (!path.empty() && !image->load(QString::fromStdString(path), "BMP")) *image = QImage();
        d.bitmap = image;
    }
    const auto* image = static_cast<const QImage*>(d.bitmap);
    return image && !image->isNull() ? image : nullptr;
}

// What one statement draws at chart bar i (indicator bar j); prevI and prevJ are the previous bars or -1.
class StatementPainter {
public:
    // Built for one bar and then dropped. What must last from bar to bar, such as the last point,
    // the number's text and the loaded picture, lives in the statement, which is why d is not
    // const. The panel is held by reference and must outlive the painter.
    StatementPainter(CQzIndexDraw& d, plat::Canvas* dc, const IndexPanel& p, double k, uint32_t i,
                     int32_t prevI, int32_t j, int32_t prevJ, bool hollowRising)
        : d(d), dc(dc), p(p), k(k), i(i), prevI(prevI), j(j), prevJ(prevJ), hollowRising(hollowRising),
          rect(p.rect), plotTop(p.rect.top + kIndexCaptionHeight), inverted(Scheme(kBackground) ^ 0xFFFFFF),
          c(d.color == kDrawNoColor ? inverted : d.color) {}
    void Paint();

private:
    void Text(); // DRAWTEXT and DRAWNUMBER: the text aligned on the point, in its own size where it has one
    void StickLine();  // STICKLINE: a column between two prices, filled or framed
    void Candle();     // DRAWKLINE and DRAWBARLINE: a candle or an open-high-low-close bar
    void FillRegion(); // FILLRGN: the band between two lines from the previous bar to this one
    void PartLine();   // PARTLINE: a dot of its style, or the line from the previous bar
    void Polyline();   // POLYLINE: the line from the last point drawn, cut at the panel's left edge
    // DRAWLINE: the line from the remembered point to this one, extended to the panel's edge when asked
    void Line();
    void SlopeLine();    // DRAWSL: a line of a slope from the point, to the right, the left or both
    void VerticalLine(); // VERTLINE: a line across the whole panel
    void Picture();      // DRAWICON and DRAWBMP: the picture aligned on the point, cut to the plot

    double Value(int n, int32_t bar) const { return d.GetValue(n, static_cast<uint32_t>(bar)); }
    int Row(double value) const { return p.RowAt(value, k); }
    // Marks a point with a 3 x 3 square, from one pixel before the centre to one after.
    void Square(int cx, int cy) const { dc->FillRect(Normalized(cx - 1, cy - 1, cx + 2, cy + 2), c); }
    // All four edges count as inside. The top tested is the panel's, not plotTop, so a point in
    // the caption strip passes.
    bool Inside(int px, int py) const {
        return px >= rect.left && px <= rect.right && py >= rect.top && py <= rect.bottom;
    }

    CQzIndexDraw& d;
    plat::Canvas* dc;
    const IndexPanel& p;
    const double k;
    const uint32_t i;
    const int32_t prevI, j, prevJ;
    const bool hollowRising;
    const plat::Rect& rect;
    const int plotTop;
    // Members are initialised in the order they are declared, and c takes the value of inverted
    // when the statement has no colour, so inverted has to stay before c.
    const plat::Color inverted, c;
    int x = 0, y = 0;
};

void StatementPainter::Paint() {
    // A kind's first buffer is always there; DRAWLINE's second price is its third buffer.
    if (CQzIndexDraw::ValueCount(d.kind) > 0 && !d.values[0]) return;
    x = p.Centre(i);
    // Kinds without value buffers have no price to place and get row 0. Code for such a kind must
    // not use y.
    y = CQzIndexDraw::ValueCount(d.kind) > 0 ? Row(Value(0, j)) : 0;
    switch (d.kind) {
    case DRAW_TEXT:
    case DRAW_NUMBER:
        Text();
        break;
    case DRAW_STICKLINE:
        StickLine();
        break;
    case DRAW_KLINE:
    case DRAW_BARLINE:
        Candle();
        break;
    case DRAW_FILLRGN:
        FillRegion();
        break;
    case DRAW_PARTLINE:
        PartLine();
        break;
    case DRAW_POLYLINE:
        Polyline();
        break;
    case DRAW_LINE:
        Line();
        break;
    case DRAW_SL:
        SlopeLine();
        break;
    case DRAW_VERTLINE:
        VerticalLine();
        break;
    case DRAW_ICON:
    case DRAW_BMP:
        Picture();
        break;
    default: // backgrounds are painted before everything else
        break;
    }
}

void StatementPainter::Text() {
    // The number differs from bar to bar, so it has to be formatted for bar j before d.text is
    // copied below.
    if (d.kind == DRAW_NUMBER) d.FormatNumber(static_cast<uint32_t>(j));
    const std::string text(d.text, strnlen(d.text, sizeof(d.text)));
    dc->SaveDC();
    if (d.fontSize) {
        FontEntry f = DisplaySettings.fonts[5];
        plat::FontSpec spec;
        spec.face = plat::GbkToUtf8(std::string(f.face, strnlen(f.face, sizeof(f.face))));
        // Converts points to pixels at 96 to the inch, in whole numbers: 9 points give 12 pixels,
        // and 10 points give 13. Only the face comes from the display font; its bold, italic and
        // other styles are not carried over.
        spec.height = -(96 * d.fontSize / 72);
        dc->SelectFont(plat::CreateFont(spec));
    }
    const plat::Size size = dc->GetTextExtent(text);
    // Alignment 0 starts the text three pixels right of the point, 2 ends it two pixels left of
    // it, and other values centre it.
    int left = d.hAlign == 0 ? x + 3 : d.hAlign == 2 ? x - 2 - size.cx : x - size.cx / 2;
    int top = y - size.cy / 2;
    if (d.vAlign == 0) top = y + 3;
    if (d.vAlign == 2) top = y - 2 - size.cy;
    if (d.vAlign == 3) {
        // Alignment 3 puts the text in the middle of the larger free side. With plotTop 20, the
        // bottom at 220 and the point at 180, 40 pixels are free below and 160 above, so the text
        // is centred on row 100.
        const int mid = (rect.bottom - y < y - plotTop) ? (y + plotTop) / 2 : (y + rect.bottom) / 2;
        top = mid - size.cy / 2;
    }
    plat::Rect clip{rect.left, plotTop, rect.right, rect.bottom};
    // Keeps the text out of the caption strip and inside the panel. RestoreDC below removes the
    // clip together with the font and colour, so the square that marks a DRAWTEXT point is drawn
    // without it.
    dc->SetClip(&clip);
    dc->SetTextColor(c);
    dc->TextOut(left, top, text);
    dc->RestoreDC();
    if (d.kind == DRAW_TEXT) Square(x, y);
}

void StatementPainter::StickLine() {
    // The third value is the column's width in quarters of a bar, centred in the bar. With a bar
    // of 8 and a gap of 2, a value of 2 gives a column 4 wide that starts 2 pixels into the bar.
    const double w = p.width, g = p.gap;
    const int left = rect.left + static_cast<int>((w + g) * (static_cast<double>(i) - p.first) + g +
                                                  w * (1 - Value(2, j) / 4) / 2);
    const int right = left + static_cast<int>(w * Value(2, j) / 4);
    const int y0 = Row(Value(0, j)), y1 = Row(Value(1, j));
    // The extra row makes bottom exclusive, so the row of the lower price is part of the column.
    const int top = std::min(y0, y1), bottom = std::max(y0, y1) + 1;
    dc->SetPen(c);
    if (y0 == y1) {
        // A column with neither height nor width would vanish as a segment, so it is set as a
        // single pixel. The branches below handle one missing dimension in the same way.
        if (left == right)
            dc->SetPixel(left, y0, c);
        else
            Segment(dc, left, y0, right, y0);
    } else if (left == right) {
        Segment(dc, left, top, left, bottom);
    } else if (Value(3, j) == 0) {
        dc->FillRect(Normalized(left, top, right, bottom), c);
    } else {
        dc->FrameRect(Normalized(left, top, right, bottom), c);
    }
}

void StatementPainter::Candle() {
    const double high = Value(0, j), open = Value(1, j), low = Value(2, j), close = Value(3, j);
    const bool own = d.color != kDrawNoColor;
    // A colour given in the statement wins for all bars. Otherwise the colour follows open against
    // close, and an unchanged bar takes the inverse of the background.
    const plat::Color pen = own            ? c
                            : open > close ? Scheme(kFalling)
                            : open < close ? Scheme(kRising)
                                           : inverted;
    const int sl = p.Left(i), sr = sl + static_cast<int>(p.width), mid = (sl + sr) / 2;
    const int yO = Row(open), yC = Row(close);
    dc->SetPen(pen);
    if (d.kind == DRAW_KLINE) {
        const int top = std::min(yO, yC), bottom = std::max(yO, yC) + 1;
        // bottom is one past the last row, so a height of 1 means open and close fall on the same
        // row and the body shrinks to a line.
        if (bottom - top == 1) {
            if (sl == sr)
                dc->SetPixel(sl, top, pen);
            else
                Segment(dc, sl, top, sr, top);
        } else if (sl == sr) {
            Segment(dc, sl, top, sl, bottom);
        } else if (open > close || !hollowRising) {
            dc->FillRect(Normalized(sl, top, sr, bottom), pen);
        } else {
            dc->FrameRect(Normalized(sl, top, sr, bottom), pen);
        }
        // The wicks are drawn as two pieces outside the body, because one line from high to low
        // would cross the inside of a hollow candle.
        if (Row(high) < top) Segment(dc, mid, Row(high), mid, top);
        if (Row(low) + 1 > bottom) Segment(dc, mid, bottom, mid, Row(low) + 1);
    } else {
        // The open tick reaches three fifths of the half width to the left, so a half width of 5
        // gives 3 pixels. The close tick runs the full way to the right edge, which tells the two
        // apart.
        const int tick = (mid - sl) * 3 / 5;
        if (yO == yC) {
            if (sl == sr)
                dc->SetPixel(sl, yO, pen);
            else
                Segment(dc, mid - tick, yO, sr, yO);
        } else if (sl == sr) {
            Segment(dc, sl, std::min(yO, yC), sl, std::max(yO, yC) + 1);
        } else {
            Segment(dc, mid - tick, yO, mid, yO);
            Segment(dc, mid, yC, sr, yC);
        }
        Segment(dc, mid, Row(high), mid, Row(low) + 1);
    }
}

void StatementPainter::FillRegion() {
    // The band spans two bars, so it needs both the previous chart bar and the indicator bar that
    // belongs to it.
    if (prevI < 0 || prevJ < 0) return;
    const int x0 = p.Centre(static_cast<uint32_t>(prevI));
    // Both centres count: from column 100 to 108 there are 9 columns. At most 128 are painted for
    // one pair of bars.
    const int columns = std::min(x - x0 + 1, 128);
    if (columns <= 0) return;
    // The start values are the extremes of the type, so the first line sets both. After the second
    // line, each column holds the upper and lower row whichever line is on top, so lines that
    // cross between two bars still fill correctly.
    std::vector<int> lo(columns, INT32_MAX), hi(columns, INT32_MIN);
    for (int n = 0; n < 2; ++n) {
        const int ya = Row(Value(n, prevJ)), yb = Row(Value(n, j));
        for (int cx = 0; cx < columns; ++cx) {
            // When both bars fall on one pixel column the fraction is set to 0, which avoids
            // dividing by zero. Otherwise the rows run linearly: from row 50 to 58 over 8 columns,
            // column 4 lies on row 54.
            const double f = x == x0 ? 0 : static_cast<double>(cx) / (x - x0);
            const int cy = static_cast<int>(std::lround(ya + (yb - ya) * f));
            lo[cx] = std::min(lo[cx], cy);
            hi[cx] = std::max(hi[cx], cy);
        }
    }
    dc->SetPen(c);
    for (int cx = 0; cx < columns; ++cx)
        Segment(dc, x0 + cx, lo[cx], x0 + cx, hi[cx] + 1);
}

void StatementPainter::PartLine() {
    // Dots are built from one-pixel rows, so their pen is one pixel wide and the thickness goes
    // into the size of the square instead. A plain line of thickness 0 is still drawn one pixel
    // wide.
    dc->SetPen(c, d.dotStyle ? 1 : std::max<int>(d.thickness, 1));
    if (d.dotStyle == STYLE_CIRCLEDOT || d.dotStyle == STYLE_CROSSDOT || d.dotStyle == STYLE_POINTDOT) {
        PaintDot(dc, d.dotStyle, d.thickness, x, y);
    } else if (prevI >= 0 && prevJ >= 0) {
        Segment(dc, p.Centre(static_cast<uint32_t>(prevI)), Row(Value(0, prevJ)), x, y);
    }
}

void StatementPainter::Polyline() {
    // The first point has nothing to join to and is just remembered. A point outside the panel
    // gets no line to it but is remembered below as well, so the next point inside is joined to
    // it.
    if (d.lastX != kDrawNoPoint && Inside(x, y)) {
        double lx = d.lastX, ly = d.lastY;
        if (lx < rect.left && x != lx) {
            // Moves the start along the line to the left edge. From (0, 100) to (40, 140) with the
            // edge at 10, the line starts at (10, 110). If that lies above or below the plot, the
            // start moves on along the line to the plot's top or bottom.
            ly = ly + (y - ly) * (rect.left - lx) / (x - lx);
            lx = rect.left;
            const double edge = ly < plotTop ? plotTop : ly > rect.bottom ? rect.bottom : ly;
            if (edge != ly && y != ly) {
                lx = lx + (x - lx) * (edge - ly) / (y - ly);
                ly = edge;
            }
        }
        dc->SetPen(c, std::max<int>(d.thickness, 1));
        Segment(dc, static_cast<int>(lx), static_cast<int>(ly), x, y);
    }
    d.lastX = x;
    d.lastY = y;
}

void StatementPainter::Line() {
    // Points work in pairs. The first call of a pair stores the start from the first price, the
    // second draws to the third buffer's price and clears the memory, so four marked bars make two
    // separate lines.
    if (d.lastX == kDrawNoPoint) {
        d.lastX = x;
        d.lastY = y;
        return;
    }
    const int qx = x, qy = Row(Value(2, j));
    const bool expand = Value(3, j) != 0;
    // An end outside the panel, or in the same column as the start, draws nothing; the column test
    // also keeps the slope from dividing by zero. The pair is used up either way.
    if (Inside(qx, qy) && qx != d.lastX) {
        const double slope = static_cast<double>(qy - d.lastY) / (qx - d.lastX);
        double sx = d.lastX, sy = d.lastY, ex = qx, ey = qy;
        // Finds the column where the line meets a given row. A flat line meets no other row, so
        // its column is kept instead of dividing by a slope of 0.
        auto atRow = [&](double fromX, double fromY, double toRow, double* ox) {
            *ox = slope == 0 ? fromX : fromX + (toRow - fromY) / slope;
        };
        // Extends the end to the right edge, or to the plot's top or bottom if the line gets there
        // first. From (10, 100) with slope 2 and the bottom at 200, it stops at column 60.
        auto far = [&] {
            ex = rect.right;
            ey = sy + slope * (ex - sx);
            if (ey < plotTop || ey > rect.bottom) {
                const double r = ey < plotTop ? plotTop : rect.bottom;
                atRow(sx, sy, r, &ex);
                ey = r;
            }
        };
        // A start left of the panel is slid along the line to the edge. The flag is remembered
        // because the place where the line then begins is not the user's point and gets no square.
        const bool moved = sx < rect.left;
        if (moved) {
            if (expand) far();
            sy = sy + slope * (rect.left - sx);
            sx = rect.left;
            if (sy < rect.top || sy > rect.bottom) {
                const double r = sy < rect.top ? rect.top : rect.bottom;
                atRow(sx, sy, r, &sx);
                sy = r;
            }
        } else if (expand) {
            far();
        }
        if (!moved) Square(d.lastX, d.lastY);
        Square(qx, qy);
        dc->SetPen(c, std::max<int>(d.thickness, 1));
        Segment(dc, static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(ex), static_cast<int>(ey));
    }
    d.lastX = d.lastY = kDrawNoPoint;
}

void StatementPainter::SlopeLine() {
    if (!Inside(x, y)) return;
    Square(x, y);
    const double price = Value(0, j), slope = Value(1, j), length = Value(2, j), direction = Value(3, j);
    dc->SetPen(c, std::max<int>(d.thickness, 1));
    // Shortens the run so that its end price stays within the panel's range. sign is -1 for the
    // part going left, where the slope counts backwards. At price 10 with slope 1 and a maximum of
    // 15, a run of 20 bars is cut to 5.
    auto clipBars = [&](double n, double sign) {
        const double end = price + sign * slope * n;
        if (slope != 0 && end > p.maximum) n = (p.maximum - price) / (sign * slope);
        if (slope != 0 && end < p.minimum) n = (p.minimum - price) / (sign * slope);
        return n;
    };
    // Takes a bar number with a fraction, because clipBars can stop the line between two bars.
    auto endX = [&](double bar) {
        return rect.left + static_cast<int>((p.width + p.gap) * (bar - p.first) + p.gap + p.width / 2);
    };
    if (direction != 1) {
        // The bars left to the right edge: with 100 visible and the point on the 31st, 69 remain.
        // A length below 1, or one that reaches past the edge, means the whole way.
        double n = static_cast<double>(p.visible) - (static_cast<double>(i) - p.first) - 1;
        if (length >= 1 && length < n) n = std::trunc(length);
        n = clipBars(n, 1);
        Segment(dc, x, y, endX(i + n), Row(price + n * slope));
    }
    // Direction 1 draws to the left alone and 2 draws both ways; other values were handled above
    // and go right alone. The bars counted here are those between the point and the first visible
    // one.
    if (direction == 1 || direction == 2) {
        double n = static_cast<double>(i) - p.first;
        if (length >= 1 && length < n) n = std::trunc(length);
        n = clipBars(n, -1);
        Segment(dc, x, y, endX(i - n), Row(price - n * slope));
    }
}

void StatementPainter::VerticalLine() {
    if (x >= rect.left && x <= rect.right) {
        dc->SetPen(c, std::max<int>(d.thickness, 1));
        Segment(dc, x, Row(p.maximum), x, Row(p.minimum));
    }
}

void StatementPainter::Picture() {
    const QImage* image = StatementPicture(d);
    if (!image) return;
    const int w = image->width(), h = image->height();
    const int left = d.hAlign == 0 ? x : d.hAlign == 2 ? x - w : x - w / 2;
    int top = d.vAlign == 0 ? y : d.vAlign == 2 ? y - h : y - h / 2;
    if (d.vAlign == 3)
        top = ((rect.bottom - y < y - plotTop) ? (y + plotTop) / 2 : (y + rect.bottom) / 2) - h / 2;
    // Clipped to the plot: the part of the picture that falls inside it.
    const int x0 = std::max(left, rect.left), y0 = std::max(top, plotTop);
    const int x1 = std::min(left + w, rect.right), y1 = std::min(top + h, rect.bottom);
    // The picture lies wholly outside the plot, so there is nothing to copy.
    if (x1 <= x0 || y1 <= y0) return;
    // The picture is never scaled; what is cut off on the left or top moves the starting point
    // inside it. If the picture would start at column 5 and the plot starts at 12, copying begins
    // at the picture's column 7.
    if (d.kind == DRAW_ICON)
        dc->TransparentBlt(x0, y0, x1 - x0, y1 - y0, *image, x0 - left, y0 - top, x1 - x0, y1 - y0,
                           kIconTransparent);
    else
        dc->BitBlt(x0, y0, x1 - x0, y1 - y0, *image, x0 - left, y0 - top);
}

void PaintStatement(CQzIndexDraw& d, plat::Canvas* dc, const IndexPanel& p, double k, uint32_t i,
                    int32_t prevI, int32_t j, int32_t prevJ, bool hollowRising) {
    StatementPainter(d, dc, p, k, i, prevI, j, prevJ, hollowRising).Paint();
}

// The volume profile of an SSL_XEMOINTERNAL line: the volume of the visible bars summed in price bands of
// the panel's range, drawn as translucent bars growing from the panel's right edge.
void PaintVolumeProfile(plat::Canvas* dc, const IndexPanel& p, const CQzIndexVariable& l,
                        uint32_t calcCount) {
    const plat::Rect& rect = p.rect;
    // One band for each 15 pixels of plot height, and at most 128, which is the size of the arrays
    // below. The lower limit of 1 keeps the division by n valid on a very low panel.
    const int n = std::clamp(p.PlotHeight() / 15, 1, 128);
    const double z = (p.maximum - p.minimum) / n;
    double bounds[129];
    bounds[0] = p.minimum;
    for (int m = 0; m < n; ++m)
        bounds[m + 1] = bounds[m] + z;
    float sums[128] = {};
    for (uint32_t i = p.first, end = p.End(); i < end; ++i) {
        const int32_t j = p.Match(i, calcCount);
        if (j < 0) continue;
        const double v = l.GetValue(static_cast<uint32_t>(j));
        if (!std::isfinite(v) || v < bounds[0]) continue;
        // upper_bound finds the first edge above the value, so the band is the one before it. With
        // edges 10, 11, 12 and 13, a value of 12.5 stops at 13, index 3, and belongs to band 2.
        const int m = static_cast<int>(std::upper_bound(bounds, bounds + n + 1, v) - bounds) - 1;
        // A value on or above the top edge gives m equal to n and is left out, which also keeps
        // the index inside the sums.
        if (m < n) sums[m] += static_cast<float>(p.bars[j].volume);
    }
    const float most = *std::max_element(sums, sums + n);
    // Without volume there is no largest band to scale by. The test is negated so that a NaN also
    // leaves here.
    if (!(most > 0.01f)) return;
    const plat::Color fill = Scheme(kVolumeProfile);
    QPainter* painter = dc->Painter();
    painter->save();
    painter->setOpacity(72.0 / 255.0);
    for (int m = 0; m < n; ++m) {
        // The share taken first, so the largest band spans exactly the panel less two pixels.
        const int x0 =
            static_cast<int>((rect.right - 1) - (rect.right - rect.left - 2) * (double(sums[m]) / most));
        // Counted from the end of the panel where the highest prices lie, so the top band has q =
        // 0. Each bar is 10 pixels high in a pitch of 15, which leaves 5 free between neighbours;
        // a reversed panel counts from the bottom.
        const int q = (n - 1 - m) * 15;
        const int top = p.reversed ? rect.bottom - q - 16 : rect.top + kIndexCaptionHeight + 6 + q;
        const int bottom = p.reversed ? rect.bottom - 6 - q : rect.top + kIndexCaptionHeight + q + 16;
        if (rect.right - 1 > x0)
            painter->fillRect(x0, top, rect.right - 1 - x0, bottom - top,
                              QColor(plat::RedOf(fill), plat::GreenOf(fill), plat::BlueOf(fill)));
    }
    painter->restore();
}

// The order lines, then the position lines, each with its box of text at the panel's left edge.
void PaintBook(EDibBitmap* surface, const IndexPanel& p, double k, const IndexBookOverlay& book,
               int decimals) {
    PanelCanvas dc(surface, Scheme(kScaleText));
    if (!dc) return;
    plat::FontSpec spec;
    spec.face = "Tahoma";
    spec.height = -12;
    // Selected before the loops because the boxes are sized from text measured on this canvas.
    // Measuring in another font would make the boxes too wide or too narrow.
    dc->SelectFont(plat::CreateFont(spec));
    const plat::Rect& rect = p.rect;
    // A price outside the panel's range is moved to its edge, so its line and box stay visible
    // there. LastPriceLine, in contrast, leaves out such a price.
    auto rowOf = [&](double price) { return p.RowAt(std::clamp(price, p.minimum, p.maximum), k); };
    // A box of 16 pixels on the line, or below it when the line is within 16 pixels of the plot's top.
    auto box = [&](int row, int textWidth, plat::Color border) {
        const bool below = row - rect.top - kIndexCaptionHeight < 16;
        const int top = below ? row : row - 16, bottom = below ? row + 16 : row + 1;
        dc->FillRect(Normalized(rect.left, top, rect.left + textWidth + 8, bottom), Scheme(kBackground));
        dc->FrameRect(Normalized(rect.left, top, rect.left + textWidth + 8, bottom), border);
        // Returns the row for the text. A box above the line fills the 16 rows over it and the
        // line's own row, so its text begins one pixel below the box's top.
        return below ? row : row - 15;
    };
    // The list counts as ended at the first order without volume, even if orderCount is larger.
    for (int n = 0; book.orders && n < book.orderCount && book.orders[n].volume > 0; ++n) {
        const ChartBookLine line = BookLineOf(book.orders[n], decimals);
        const int row = rowOf(line.price);
        dc->SetPen(Scheme(kOrderLine), 1, plat::PS_DOT);
        Segment(dc.get(), rect.left, row, rect.right, row);
        const int ty = box(row, dc->GetTextExtent(line.caption).cx, Scheme(kOrderLine));
        dc->TextOut(rect.left + 4, ty, line.caption);
    }
    // The first position without quantity ends this list too. Positions come after the orders, so
    // where they overlap, their boxes cover those of the orders.
    for (int n = 0; book.positions && n < book.positionCount && book.positions[n].quantity > 0; ++n) {
        const ChartBookLine line = BookLineOf(book.positions[n], book.lastPrice, decimals);
        const int row = rowOf(line.price);
        dc->SetPen(Scheme(kPositionLine), 2);
        Segment(dc.get(), rect.left, row, rect.right, row);
        const int width = dc->GetTextExtent(line.caption).cx;
        // The box is sized for both captions together, because the profit text is placed directly
        // after the first one in its own colour. A profit of 0 takes the rising colour.
        const int ty = box(row, width + dc->GetTextExtent(line.profitCaption).cx, Scheme(kPositionLine));
        dc->SetTextColor(Scheme(kPositionLine));
        dc->TextOut(rect.left + 4, ty, line.caption);
        dc->SetTextColor(Scheme(line.profit < 0 ? kFalling : kRising));
        dc->TextOut(rect.left + width + 4, ty, line.profitCaption);
    }
}

// The output lines and drawing statements of one indicator on its panel, in their styles.
class IndexLinesPainter {
public:
    IndexLinesPainter(CQzIndex& index, plat::Canvas* dc, const IndexPanel& p, double k, double factor,
                      bool allowAntiAlias);
    // The last price across the price panel.
    void LastPriceLine(const IndexBookOverlay& book);
    // The pictures of DRAWBMP, which lie under the lines.
    void Pictures();
    void Lines();
    // The drawing statements, in order, each with its remembered point reset.
    void Statements();

private:
    // How a line is drawn: its colour, those of its rising and falling bars, the handles of a selected
    // indicator and the value its columns grow from.
    struct Look {
        // Set when the line carries a colour of its own. Rising and falling then share that
        // colour, and K-lines get no high and low marks.
        bool own;
        plat::Color colour, rising, falling;
        Handles handles;
        double base;
    };
    // Where a K-line bar lies: its left, right and middle columns and the rows of its four prices.
    struct BarPlace {
        int xL, xR, xm, yO, yH, yL, yC;
    };
    Look LookOf(const CQzIndexVariable& l) const;
    void KLines(const CQzIndexVariable& l, Look& look); // STYLE_KSTICK and STYLE_BARSTICK
    void Candle(const KLineBar& x, const BarPlace& b, const Look& look, plat::Color single);
    void FlippedCandle(const KLineBar& x, const BarPlace& b, const Look& look, plat::Color single);
    void OhlcBar(const BarPlace& b, plat::Color single);
    // The highest and lowest price of the visible K-line, once each, at the leftmost bar that has it.
    void HighLowMarks(const KLineBar& x, const BarPlace& b, bool* highDone, bool* lowDone);
    void Towers(const CQzIndexVariable& l, Look& look);       // STYLE_TOWERSTICK
    void VolumeSticks(const CQzIndexVariable& l, Look& look); // STYLE_VOLSTICK
    void Sticks(const CQzIndexVariable& l, Look& look);       // STYLE_STICK and STYLE_COLORSTICK
    void Dots(const CQzIndexVariable& l, Look& look);         // the three dot styles
    void Curve(const CQzIndexVariable& l, Look& look);        // plain lines
    int Row(double value) const { return p.RowAt(value, k); }
    void PaintAt(CQzIndexDraw& d, uint32_t i, int32_t prevI, int32_t j, int32_t prevJ) {
        PaintStatement(d, dc, p, k, i, prevI, j, prevJ, options.hollowRising);
    }

    CQzIndex& index;
    plat::Canvas* dc;
    const IndexPanel& p;
    const double k, factor;
    const bool allowAntiAlias;
    const IndexPaintOptions& options;
    const plat::Rect& rect;
    // The visible chart bars run from first up to but not including end. calcCount is the number
    // of indicator bars and is handed to Match, which maps a chart bar to an indicator bar; a
    // negative result means there is none.
    const uint32_t first, end, calcCount;
    const double divisor;
    const int priceDecimals, plotTop;
    const bool reversed;
    // The highest high and lowest low of the first drawn K-line.
    int32_t highest = 0, lowest = 0;
};

// Without stock information, prices are divided by 1 and shown with two decimals; a divisor of 0
// is replaced by 1 as well. The extremes have to be found here, before painting, because
// HighLowMarks compares each bar with them while the bars are being drawn.
IndexLinesPainter::IndexLinesPainter(CQzIndex& index, plat::Canvas* dc, const IndexPanel& p, double k,
                                     double factor, bool allowAntiAlias)
    : index(index), dc(dc), p(p), k(k), factor(factor), allowAntiAlias(allowAntiAlias),
      options(GetIndexPaintOptions()), rect(p.rect), first(p.first), end(p.End()), calcCount(index.calcCount),
      divisor(index.lastInfo && index.lastInfo->divisor ? index.lastInfo->divisor : 1.0),
      priceDecimals(index.lastInfo ? index.lastInfo->decimals : 2), plotTop(p.rect.top + kIndexCaptionHeight),
      reversed(p.reversed) {
    for (const CQzIndexVariable* l = index.lines; l; l = l->next) {
        if (!(l->flags & LINE_DRAWN) || l->IsBackgroundColor()) continue;
        if (l->style != STYLE_KSTICK && l->style != STYLE_BARSTICK) continue;
        // False until a bar is found, so that the first bar sets both extremes. Starting from 0
        // instead would make the lowest price wrong for ordinary positive prices.
        bool any = false;
        if (const KLineBar* b = l->GetBars())
            for (uint32_t i = first; i < end; ++i) {
                const int32_t j = p.Match(i, calcCount);
                if (j < 0) continue;
                highest = any ? std::max(highest, int32_t{b[j].high}) : b[j].high;
                lowest = any ? std::min(lowest, int32_t{b[j].low}) : b[j].low;
                any = true;
            }
        // Leaves after the first drawn K-line, even if it has no bars, so later K-lines in the
        // list do not change the extremes.
        break;
    }
}

void IndexLinesPainter::LastPriceLine(const IndexBookOverlay& book) {
    if (!book.showLastPrice || book.lastPrice < p.minimum || book.lastPrice > p.maximum) return;
    dc->SetPen(Scheme(kLastPrice));
    Segment(dc, rect.left + 1, Row(book.lastPrice), rect.right - 1, Row(book.lastPrice));
}

// Runs before Lines so that pictures lie under them. Statements has no case for DRAW_BMP, so they
// are not painted a second time there.
void IndexLinesPainter::Pictures() {
    for (CQzIndexDraw* d = index.draws; d; d = d->next) {
        if (d->kind != DRAW_BMP || !d->bits) continue;
        d->lastX = d->lastY = kDrawNoPoint;
        for (uint32_t i = first; i < end; ++i)
            if (const int32_t j = p.Match(i, calcCount); j >= 0 && d->GetBit(j)) PaintAt(*d, i, -1, j, -1);
    }
}

IndexLinesPainter::Look IndexLinesPainter::LookOf(const CQzIndexVariable& l) const {
    Look look;
    look.own = l.flags & LINE_OWN_COLOR;
    // With the flag set, the stored number is a slot of the colour table and follows the user's
    // scheme; without it, the number is the colour itself.
    look.colour = (l.flags & LINE_SCHEME_COLOR) ? Scheme(static_cast<int>(l.color)) : l.color;
    look.rising = look.own ? look.colour : Scheme(kRising);
    look.falling = look.own ? look.colour : Scheme(kFalling);
    look.handles.on = index.selected;
    // Columns grow from zero when the range contains it, otherwise from the edge nearest to zero.
    // A range of 5 to 20 gives 5, and one of -20 to -5 gives -5, so the base stays on the panel.
    look.base = p.minimum > 0 ? p.minimum : p.maximum < 0 ? p.maximum : 0.0;
    return look;
}

void IndexLinesPainter::Lines() {
    for (const CQzIndexVariable* l = index.lines; l; l = l->next) {
        // Lines are painted in list order, later ones over earlier ones. Background colour lines
        // and point and figure lines have no curve to draw in this loop.
        if (!(l->flags & LINE_DRAWN) || l->IsBackgroundColor() || l->style == STYLE_POINTFIGURE) continue;
        // A fresh look for each line, so the spacing of the handles starts anew with it.
        Look look = LookOf(*l);
        switch (l->style) {
        case STYLE_KSTICK:
        case STYLE_BARSTICK:
            KLines(*l, look);
            break;
        case STYLE_TOWERSTICK:
            Towers(*l, look);
            break;
        case STYLE_VOLSTICK:
            VolumeSticks(*l, look);
            break;
        case STYLE_COLORSTICK:
        case STYLE_STICK:
            Sticks(*l, look);
            break;
        case STYLE_CIRCLEDOT:
        case STYLE_POINTDOT:
        case STYLE_CROSSDOT:
            Dots(*l, look);
            break;
        default:
            Curve(*l, look);
        }
    }
}

void IndexLinesPainter::KLines(const CQzIndexVariable& l, Look& look) {
    const KLineBar* bars = l.GetBars();
    if (!bars) return;
    // The colour of a bar that closes where it opened: the line's own, or the inverse of the
    // background.
    const plat::Color level = look.own ? look.colour : (Scheme(kBackground) ^ 0xFFFFFF);
    bool highDone = false, lowDone = false;
    for (uint32_t i = first; i < end; ++i) {
        const int32_t j = p.Match(i, calcCount);
        if (j < 0) continue;
        const KLineBar& x = bars[j];
        BarPlace b;
        // Bars hold whole numbers that become prices when divided: 12345 with a divisor of 100
        // stands for 123.45. The rows are computed once here and shared by the drawing methods.
        b.yO = Row(x.open / divisor);
        b.yH = Row(x.high / divisor);
        b.yL = Row(x.low / divisor);
        b.yC = Row(x.close / divisor);
        b.xL = p.Left(i);
        b.xR = p.Right(i);
        b.xm = (b.xL + b.xR) / 2;
        const plat::Color pen = x.open > x.close ? look.falling : x.open == x.close ? level : look.rising;
        const plat::Color single = look.own           ? look.colour
                                   : x.close < x.open ? Scheme(kFalling)
                                                      : Scheme(kRising);
        // Set again for each bar, since the colour changes and the handle drawn after the previous
        // bar leaves a white pen behind.
        dc->SetPen(pen);
        if (l.style == STYLE_KSTICK && !reversed)
            Candle(x, b, look, single);
        else if (l.style == STYLE_KSTICK)
            FlippedCandle(x, b, look, single);
        else
            OhlcBar(b, single);
        // Comes after the bar so that the arrow and the price are not covered by it. K-lines with
        // a colour of their own, such as overlaid ones, get no marks.
        if (!look.own) HighLowMarks(x, b, &highDone, &lowDone);
        look.handles.At(dc, b.xm, b.yC);
    }
}

void IndexLinesPainter::Candle(const KLineBar& x, const BarPlace& b, const Look& look, plat::Color single) {
    // Both rows belong to the body, so the calls below pass bt + 1 where an exclusive end is
    // needed.
    const int t = std::min(b.yO, b.yC), bt = std::max(b.yO, b.yC);
    if (t == bt) {
        if (b.xL == b.xR)
            dc->SetPixel(b.xL, t, single);
        else
            Segment(dc, b.xL, t, b.xR, t);
    } else if (b.xL == b.xR) {
        Segment(dc, b.xL, t, b.xL, bt + 1);
    } else if (x.close < x.open) {
        dc->FillRect(Normalized(b.xL, t, b.xR, bt + 1), look.falling);
    } else if (options.hollowRising) {
        dc->FrameRect(Normalized(b.xL, t, b.xR, bt + 1), look.rising);
    } else {
        dc->FillRect(Normalized(b.xL, t, b.xR, bt + 1), look.rising);
    }
    if (b.yH != t) Segment(dc, b.xm, b.yH, b.xm, t + 1);
    // Drawn from the low upwards and stopping short of bt, because a segment leaves out its end
    // and the body already covers that row.
    if (b.yL != bt) Segment(dc, b.xm, b.yL, b.xm, bt);
}

// A candle on a reversed axis: the highs below, the lows above.
void IndexLinesPainter::FlippedCandle(const KLineBar& x, const BarPlace& b, const Look& look,
                                      plat::Color single) {
    // t is one row above the body, so a segment drawn upwards from bt to t ends on the body's top
    // row.
    const int t = std::min(b.yO, b.yC) - 1, bt = std::max(b.yO, b.yC);
    if (b.yO == b.yC) {
        if (b.xL == b.xR)
            dc->SetPixel(b.xL, bt, single);
        else
            Segment(dc, b.xL, bt, b.xR, bt);
    } else if (b.xL == b.xR) {
        Segment(dc, b.xL, bt, b.xL, t);
    } else if (x.close < x.open) {
        dc->FillRect(Normalized(b.xL, t, b.xR, bt), look.falling);
    } else if (options.hollowRising) {
        dc->FrameRect(Normalized(b.xL, t, b.xR, bt), look.rising);
    } else {
        dc->FillRect(Normalized(b.xL, t, b.xR, bt), look.rising);
    }
    if (b.yH != bt) Segment(dc, b.xm, b.yH, b.xm, bt - 1);
    if (b.yL != t + 1) Segment(dc, b.xm, b.yL, b.xm, t + 1);
}

void IndexLinesPainter::OhlcBar(const BarPlace& b, plat::Color single) {
    // The low lies above the high on a reversed axis, so the one row added to include the end has
    // to go the other way.
    const int s = reversed ? -1 : 1;
    if (b.yH == b.yL) {
        if (b.xL == b.xR)
            dc->SetPixel(b.xL, b.yH, single);
        else
            Segment(dc, b.xL, b.yH, b.xR, b.yH);
    } else if (b.xL == b.xR) {
        Segment(dc, b.xL, b.yH, b.xL, b.yL + s);
    } else {
        Segment(dc, b.xm, b.yH, b.xm, b.yL + s);
        // As in the DRAWBARLINE bars, the open tick is three fifths of the half width, while the
        // close tick goes to the right edge.
        const int e = (b.xm - b.xL) * 3 / 5;
        Segment(dc, b.xm - e, b.yO, b.xm + 1, b.yO);
        const int f = (b.xm + 1 >= b.xR && e != 0) ? 1 : 0;
        Segment(dc, b.xm, b.yC, b.xR + f, b.yC);
    }
}

void IndexLinesPainter::HighLowMarks(const KLineBar& x, const BarPlace& b, bool* highDone, bool* lowDone) {
    const int xm = b.xm;
    for (int which = 0; which < 2; ++which) {
        const bool high = which == 0;
        // The flag is set at the first bar that holds the extreme. Bars come from left to right,
        // so a later bar with the same price gets no second label.
        if ((high ? *highDone : *lowDone) || (high ? x.high != highest : x.low != lowest)) continue;
        *(high ? highDone : lowDone) = true;
        const int r = high ? b.yH : b.yL;
        // The stored number is first turned into a price and then multiplied by factor, the
        // conversion that PaintScale also applies to its range.
        const std::string text = Format((high ? x.high : x.low) / divisor * factor, priceDecimals);
        const plat::Size size = dc->GetTextExtent(text);
        const plat::Color arrow = Scheme(kArrow);
        // The label goes left when there is room for the text and its arrow, otherwise right. For
        // a bar at column 50 and a text of 40, 50 - 40 - 15 is -5, so with the panel starting at 0
        // it goes right.
        const int dir = rect.left < xm - size.cx - 15 ? -1 : 1;
        // The head is 1, 3 and 5 pixels high at distances 1, 2 and 3 from the bar; a shaft up to
        // distance 11 follows, and the text begins at 13.
        dc->SetPixel(xm + dir, r, arrow);
        for (int d = -1; d <= 1; ++d)
            dc->SetPixel(xm + 2 * dir, r + d, arrow);
        for (int d = -2; d <= 2; ++d)
            dc->SetPixel(xm + 3 * dir, r + d, arrow);
        for (int d = 4; d <= 11; ++d)
            dc->SetPixel(xm + d * dir, r, arrow);
        int ty = r - size.cy / 2;
        // A high's label is pushed down out of the caption strip. A low's label may hang over the
        // panel's bottom by up to 4 pixels before it is pushed up.
        if (high)
            ty = std::max(ty, plotTop);
        else if (ty + size.cy - 4 > rect.bottom)
            ty = rect.bottom - size.cy + 4;
        dc->SetTextColor(Scheme(kPriceText));
        dc->TextOut(dir < 0 ? xm - 13 - size.cx : xm + 13, ty, text);
        // Returns the text colour to the one the canvas was selected with, for later labels.
        dc->SetTextColor(Scheme(kArrow));
    }
}

void IndexLinesPainter::Towers(const CQzIndexVariable& l, Look& look) {
    const IndexTowerRecord* t = l.GetTowers();
    if (!t) return;
    const int s = reversed ? -1 : 1;
    for (uint32_t i = first; i < end; ++i) {
        const int32_t j = p.Match(i, calcCount);
        if (j < 0) continue;
        const IndexTowerRecord& x = t[j];
        const int xL = p.Left(i), xR = p.Right(i);
        // Kinds up to 2 paint the rising column alone, 4 and 5 the falling one alone, and 3 and 6
        // pass both tests and paint both. The two value pairs may come in either order; the larger
        // one is placed first.
        if (x.kind <= 3 || x.kind == 6) {
            const int y1 = Row(std::max(x.a, x.a2) / divisor), y2 = Row(std::min(x.a, x.a2) / divisor);
            dc->SetPen(look.rising);
            if (y1 == y2) {
                if (xL == xR)
                    dc->SetPixel(xL, y1, look.rising);
                else
                    Segment(dc, xL, y1, xR, y1);
            } else if (xL == xR) {
                Segment(dc, xL, y1, xL, y2);
            } else if (options.hollowRising) {
                dc->FrameRect(Normalized(xL, y1, xR, y2), look.rising);
            } else {
                dc->FillRect(Normalized(xL, y1, xR, y2), look.rising);
            }
        }
        if (x.kind >= 3) {
            // The added row goes towards lower prices, whichever way the axis runs, so that the
            // row of the lower value is part of the column.
            const int y1 = Row(std::max(x.b, x.b2) / divisor), y2 = Row(std::min(x.b, x.b2) / divisor) + s;
            dc->SetPen(look.falling);
            if (y1 + s == y2) {
                if (xL == xR)
                    dc->SetPixel(xL, y1, look.falling);
                else
                    Segment(dc, xL, y1, xR, y1);
            } else if (xL == xR) {
                Segment(dc, xL, y1, xL, y2);
            } else {
                dc->FillRect(Normalized(xL, y1, xR, y2), look.falling);
            }
        }
        // The handle sits at the a value for kinds 0 to 2 and 6, and at the b value for the
        // others.
        look.handles.At(dc, (xL + xR) / 2, Row(((x.kind <= 2 || x.kind == 6) ? x.a : x.b) / divisor));
    }
}

void IndexLinesPainter::VolumeSticks(const CQzIndexVariable& l, Look& look) {
    for (uint32_t i = first; i < end; ++i) {
        const int32_t j = p.Match(i, calcCount);
        if (j < 0 || !std::isfinite(l.GetValue(j))) continue;
        const int yb = Row(look.base), yv = Row(l.GetValue(j));
        // Limits the column to the plot, so a value beyond the range neither covers the caption
        // nor leaves the panel.
        const int top = std::max(std::min(yb, yv), plotTop);
        const int bottom = std::min(std::max(yb, yv), rect.bottom + 1);
        // The colour comes from the price bar with the same index, not from the value drawn: a
        // volume bar counts as falling when its bar closed below its open.
        const bool down = p.bars[j].close < p.bars[j].open;
        const plat::Color c = down ? look.falling : look.rising;
        const int xL = p.Left(i), xR = p.Right(i);
        dc->SetPen(c);
        if (top + 1 < bottom) {
            if (xL == xR)
                Segment(dc, xL, top, xL, bottom);
            else if (down || !options.hollowRising)
                dc->FillRect(Normalized(xL, top, xR, bottom), c);
            else
                dc->FrameRect(Normalized(xL, top, xR, bottom), c);
        } else {
            // A column of one row or less is still drawn as a line, so a bar with very little
            // volume does not disappear.
            const int r = std::max(bottom - 1, plotTop);
            if (xL == xR)
                dc->SetPixel(xL, r, c);
            else
                Segment(dc, xL, r, xR, r);
        }
        // The handle belongs at the free end of the column, which is the lower one when the whole
        // range is at or below zero.
        look.handles.At(dc, (xL + xR) / 2, p.maximum <= 0 ? bottom : top);
    }
}

void IndexLinesPainter::Sticks(const CQzIndexVariable& l, Look& look) {
    for (uint32_t i = first; i < end; ++i) {
        const int32_t j = p.Match(i, calcCount);
        if (j < 0 || !std::isfinite(l.GetValue(j))) continue;
        const double v = l.GetValue(j);
        // A plain stick keeps one colour. A colour stick goes by the sign of the value, and zero
        // counts as rising.
        const plat::Color c = l.style == STYLE_STICK ? look.colour : v >= 0 ? look.rising : look.falling;
        const int x = p.Centre(i), yb = Row(look.base), yv = Row(v);
        // A value on the base's row would give a segment without length, so it is shown as one
        // pixel.
        if (yb == yv) {
            dc->SetPixel(x, yv, c);
        } else {
            dc->SetPen(c);
            Segment(dc, x, yb, x, yv);
        }
        look.handles.At(dc, x, yv);
    }
}

void IndexLinesPainter::Dots(const CQzIndexVariable& l, Look& look) {
    dc->SetPen(look.colour);
    for (uint32_t i = first; i < end; ++i) {
        const int32_t j = p.Match(i, calcCount);
        if (j < 0 || !std::isfinite(l.GetValue(j))) continue;
        const int x = p.Centre(i), y = Row(l.GetValue(j));
        PaintDot(dc, l.style, l.thickness, x, y);
        look.handles.At(dc, x, y);
        // The handle may have left a white pen behind, and the next dot would be drawn with it.
        dc->SetPen(look.colour);
    }
}

void IndexLinesPainter::Curve(const CQzIndexVariable& l, Look& look) {
    // The volume profile is painted first and so lies under the curve. It appears even when the
    // thickness is 0, which hides the curve alone.
    if (l.style == STYLE_SSL_XEMOINTERNAL && p.bars) PaintVolumeProfile(dc, p, l, calcCount);
    if (l.thickness == 0) return;
    // Smoothing needs the user's setting, the caller's consent and a thin line; thicker lines use
    // the normal pen.
    const bool aa = options.antiAlias && allowAntiAlias && l.thickness <= 1;
    dc->SetPen(look.colour, l.thickness);
    bool inRun = false;
    int px = 0, py = 0;
    for (uint32_t i = first; i < end; ++i) {
        const int32_t j = p.Match(i, calcCount);
        // A bar without a value ends the run; the next one starts a new run.
        if (j < 0 || !std::isfinite(l.GetValue(j))) {
            inRun = false;
            continue;
        }
        const int x = p.Centre(i), y = Row(l.GetValue(j));
        if (!inRun) {
            // A run of one bar has no segment, so its single value is made visible as a pixel. The
            // MoveTo sets the start for the first LineTo.
            dc->SetPixel(x, y, look.colour);
            dc->MoveTo(x, y);
            inRun = true;
        } else if (x != px || y != py) {
            // DrawLineAA is given both ends, while LineTo continues from the canvas's current
            // position. That is why px and py are kept besides that position.
            if (aa)
                DrawLineAA(dc, px, py, x, y, look.colour);
            else
                dc->LineTo(x, y);
        }
        px = x;
        py = y;
        // Drawing a handle changes the pen and moves the position. Both are put back, or the next
        // segment would be white and start at the handle.
        if (look.handles.on) {
            look.handles.At(dc, x, y);
            dc->SetPen(look.colour, l.thickness);
            dc->MoveTo(x, y);
        }
    }
}

void IndexLinesPainter::Statements() {
    for (CQzIndexDraw* d = index.draws; d; d = d->next) {
        // Clears the points left by the previous paint; otherwise a polyline would begin with a
        // line from a place on the old view.
        d->lastX = d->lastY = kDrawNoPoint;
        auto paintAt = [&](uint32_t i, int32_t j, int32_t prevJ) {
            PaintAt(*d, i, i > 0 ? static_cast<int32_t>(i) - 1 : -1, j, prevJ);
        };
        switch (d->kind) {
        case DRAW_KLINE:
        case DRAW_BARLINE:
            for (uint32_t i = first; i < end; ++i)
                if (const int32_t j = p.Match(i, calcCount); j >= 0) paintAt(i, j, -1);
            break;
        case DRAW_POLYLINE: {
            if (!d->bits) break;
            uint32_t from = first;
            // Looks backwards from the first visible bar to bar 0 for a bar where the condition
            // holds. Starting there lets the line enter from the left edge; without it, the part
            // before the first visible point would be missing. If no bar is found, painting starts
            // at first.
            for (uint32_t i = first + 1; i-- > 0;)
                if (const int32_t j = p.Match(i, calcCount); j >= 0 && d->GetBit(j)) {
                    from = i;
                    break;
                }
            for (uint32_t i = from; i < end; ++i)
                if (const int32_t j = p.Match(i, calcCount); j >= 0 && d->GetBit(j)) paintAt(i, j, -1);
            break;
        }
        case DRAW_LINE:
            if (!d->bits || !d->values[0] || !d->values[2]) break;
            // Starts at bar 0 and not at the first visible bar, because the marked bars pair up in
            // order. If one marked bar lay left of the view and were skipped, each later end would
            // be taken for a start.
            for (uint32_t i = 0; i < end; ++i)
                if (const int32_t j = p.Match(i, calcCount); j >= 0 && d->GetBit(j)) paintAt(i, j, -1);
            break;
        case DRAW_TEXT:
        case DRAW_ICON:
        case DRAW_NUMBER:
        case DRAW_STICKLINE:
        case DRAW_SL:
        case DRAW_VERTLINE:
        case DRAW_FILLRGN:
        case DRAW_PARTLINE: {
            if (!d->bits) break;
            // Bands and undotted part lines join a bar to the one before it. Their loop starts at
            // first + 1, so the previous bar is a visible one and i - 1 cannot wrap below zero.
            const bool needsPrevious = d->kind == DRAW_FILLRGN || (d->kind == DRAW_PARTLINE && !d->dotStyle);
            for (uint32_t i = needsPrevious ? first + 1 : first; i < end; ++i) {
                const int32_t j = p.Match(i, calcCount);
                if (j < 0 || !d->GetBit(j)) continue;
                int32_t prevJ = -1;
                // The previous bar needs a matching indicator bar, but its own condition bit is
                // not asked for.
                if (needsPrevious && (prevJ = p.Match(i - 1, calcCount)) < 0) continue;
                paintAt(i, j, prevJ);
            }
            break;
        }
        default:
            break;
        }
    }
}

} // namespace

// Reads the settings again at each call, whereas the getter calls it just once. A change in the
// configuration therefore shows after a direct call.
void LoadIndexPaintOptions() {
    ConfigureMgr* cfg = ConfigureMgr::Instance();
    g_options.hollowRising = cfg->GetInt(kKLineMode) != 0;
    g_options.antiAlias = cfg->GetInt(kAntiAlias) != 0;
    g_optionsLoaded = true;
}

// Returns the shared object itself, so a reference kept by a painter also sees values loaded
// later.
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
    // The range is converted before the scale is computed, so rows, steps and label texts are all
    // in the displayed unit.
    p.minimum = minimum * factor;
    p.maximum = maximum * factor;
    p.logarithmic = mode == 2;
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
            // Larger values lie towards the bottom on a reversed axis, so the edge to keep clear
            // of swaps with it. skip 1 tests the top on a normal axis and the bottom on a reversed
            // one.
            const bool towardsTop = (skip > 0) != reversed;
            if (towardsTop ? row - 20 <= rect.top : row + 20 >= rect.bottom) return;
        }
        const plat::Color guide = Scheme(zero ? kZeroGuide : kGuide);
        // The dotted guide over the part of the panel the surface holds.
        if (row >= 0 && row < dc->Height())
            for (int x = std::max(rect.left + 1, 0), end = std::min(rect.right, dc->Width()); x < end; ++x)
                if (x & 1) dc->SetPixel(x, row, guide);
        const plat::Size size = dc->GetTextExtent(text);
        const int x = rightAligned ? scaleRect.right - 4 - size.cx : scaleRect.left + 4;
        int y = row - size.cy / 2;
        // Moves the lowest label up so its text stays inside the scale; its guide line keeps its
        // true row.
        if (y + size.cy >= scaleRect.bottom) y = scaleRect.bottom - size.cy - 1;
        dc->TextOut(x, y, text);
    };
    const double lo = p.minimum, hi = p.maximum;
    // Labels stand on rows of the plot: no run of labels is longer than the plot has rows.
    const int32_t most = H + 1;
    // Reference lines replace the computed labels completely, and no label is dropped near an edge
    // because skip is 0.
    if (mode == 0 && refLineCount > 0) {
        for (uint32_t n = 0; n < refLineCount; ++n) {
            const double v = refLines[n].value * factor;
            label(v, ValueText(v, static_cast<int>(refLines[n].decimals)), true, 0);
        }
    } else if (mode == 0 && hi > 0 && lo < 0) {
        // When the range spans zero, labels run outwards from it in both directions with one
        // common step, so zero is labelled and both sides match.
        label(0, "0", true, 0);
        double s1, s2;
        int32_t d1, d2;
        // The floor of 0.0001 keeps a side that is almost empty from asking for a step of nearly
        // nothing. The larger of the two steps is then used for both sides.
        CalcAxisStep(std::max(-lo, 0.0001), &s1, &d1);
        CalcAxisStep(std::max(hi, 0.0001), &s2, &d2);
        double s = s2;
        int32_t d = d2;
        if (s2 < s1) {
            s = s1;
            d = d1;
        }
        // Ten or more steps over the whole range are too many. With hi 6, lo -5 and a step of 1
        // there would be 11, so the step becomes 2.
        if (hi / s + (-lo) / s >= 10) s *= 2;
        s = WidenedStep(s, k);
        LabelRun(s, s, hi, most, [&](double v) { label(v, ValueText(v, d), false, 1); });
        LabelRun(-s, -s, lo, most, [&](double v) { label(v, ValueText(v, d), false, -1); });
    } else if (mode == 0) {
        double s0;
        int32_t d;
        CalcAxisStep(hi - lo, &s0, &d);
        // The step grows by adding s0, not by doubling. With s0 = 5 and 3 pixels per unit, 5 and
        // 10 span 15 and 30 pixels, and 15 reaches 45 and is kept. Growth also stops when one more
        // addition would span the whole plot.
        double s = s0;
        // Each pass moves the next label a step of s0 further: at most one pass per row of the plot.
        for (int32_t n = 0; n < most && std::trunc(s * k) < 40 && std::trunc((s + s0) * k) < H; ++n)
            s += s0;
        // Starts at the multiple of the step nearest the edge farther from zero. With hi 103 and
        // step 25, the labels run 100, 75 and so on downwards; a range at or below zero runs
        // upwards from its lowest multiple.
        if (hi > 0)
            LabelRun(std::trunc(hi / s) * s, -s, lo, most, [&](double v) { label(v, ValueText(v, d), false, -1); });
        else
            LabelRun(std::trunc(lo / s) * s, s, hi, most, [&](double v) { label(v, ValueText(v, d), false, 1); });
    } else if (mode == 2 && p.LogAxis()) {
        // Equal ratios take equal heights: each label is the round value at or above the one that lies
        // 40 pixels over the last label, so the labels thin out in value as prices grow.
        const double ratio = std::exp((std::log(hi) - std::log(lo)) * 40.0 / H);
        // With lo 10, hi 1000 and a plot of 400 rows, the ratio is about 1.585, so the first
        // target is 15.85. If the step found for it is 1, the label stands at 16 and the next
        // target is about 25.4.
        double v = lo;
        for (int n = 0; n < 256; ++n) {
            const double target = v * ratio;
            double step;
            int32_t d;
            CalcAxisStep(target - v, &step, &d);
            // The small amount taken off keeps a target that already lies on a multiple from being
            // rounded up by a whole step because of floating point error.
            const double rounded = std::ceil(target / step - 1e-9) * step;
            // Ends the loop when rounding brings no progress or passes the top. The negated test
            // also stops on NaN, and the count of 256 is a last bound.
            if (!(rounded > v) || rounded > hi) break;
            label(rounded, ValueText(rounded, d), false, 1);
            v = rounded;
        }
    } else if (mode == 1 && base > 0 && std::isfinite(base)) {
        // Percentages of a base at or below zero mean nothing: such a scale shows no labels.
        label(base, "0%", true, 0);
        // Both sides are fractions of the base, so 0.05 means five per cent. The floor stops a
        // side without any range from giving a step of zero.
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
        // One unit of s is the whole base, so it spans k * base pixels, not k.
        s = WidenedStep(s, k * base);
        // Turning a fraction into a percentage moves the point two places, so two decimals fewer
        // are needed: a step of 0.005 has 3 decimals and is shown as 0.5%.
        const int pd = d <= 2 ? 0 : d - 2;
        // With base 20 and step 0.05, the labels stand at 21, 22 and so on, reading 5%, 10%. The
        // loop below mirrors this downwards.
        for (int m = 1; m <= most && base * (1 + m * s) <= hi; ++m)
            label(base * (1 + m * s), Format(m * s * 100, pd, "%"), false, 1);
        for (int m = 1; m <= most && base * (1 - m * s) >= lo; ++m)
            label(base * (1 - m * s), Format(-m * s * 100, pd, "%"), false, -1);
    }
}

void CQzIndex::Paint(EDibBitmap* surface, const plat::Rect& rect, uint32_t first, uint32_t visible,
                     const uint32_t* times, uint32_t timeCount, const KLineBar* bars, uint32_t barCount,
                     double width, double gap, double minimum, double maximum, bool reversed, double factor,
                     bool paintChain, bool allowAntiAlias, const IndexBookOverlay* book, bool logarithmic) {
    IndexPanel p(rect, first, visible, times, timeCount, bars, barCount, reversed);
    p.logarithmic = logarithmic;
    p.width = width;
    p.gap = gap;
    p.minimum = minimum;
    p.maximum = maximum;
    bool painted = surface != nullptr;
    // A relative overlay is drawn against its own value range and not the one passed in. If no
    // range can be found, this indicator is skipped, but the chain after it is still painted.
    if (painted && (flags & INDEX_PLACEMENT_MASK) == 1 && (flags & INDEX_RELATIVE_OVERLAY))
        painted = GetValueRange(rect, first, visible, times, timeCount, bars, barCount, &p.minimum,
                                &p.maximum, reversed, false);
    const double k = p.Scale();
    if (painted && p.Overlaps(calcCount) && p.PlotHeight() > 0 && k > 0) {
        // The canvas exists only within this block. It has to be released before the chained
        // indicators and PaintBook select the same surface again.
        if (PanelCanvas dc(surface, Scheme(kArrow)); dc) {
            IndexLinesPainter lines(*this, dc.get(), p, k, factor, allowAntiAlias);
            // The order sets the layers: the last price line at the bottom, then pictures, output
            // lines and drawing statements on top.
            if (book) lines.LastPriceLine(*book);
            lines.Pictures();
            lines.Lines();
            lines.Statements();
        }
    }
    // The chain gets the caller's minimum and maximum, not the ones in p, which a relative overlay
    // may have replaced. It also gets no book, so the book is painted once, by the indicator the
    // call started with.
    if (paintChain && next)
        next->Paint(surface, rect, first, visible, times, timeCount, bars, barCount, width, gap, minimum,
                    maximum, reversed, 1.0, true, allowAntiAlias, nullptr, logarithmic);
    // Comes after the chain so that the order and position boxes are not covered by its lines.
    if (painted && book && k > 0 && p.Overlaps(calcCount) && p.PlotHeight() > 0)
        PaintBook(surface, p, k, *book, lastInfo ? lastInfo->decimals : 2);
}

void CQzIndex::PaintBackground(EDibBitmap* surface, const char* code, uint8_t seriesKind, int32_t seriesParam,
                               const STKINFO* info, const plat::Rect& rect, uint32_t first, uint32_t visible,
                               const uint32_t* times, uint32_t timeCount, const KLineBar* bars,
                               uint32_t barCount, bool reversed, bool includeChain) {
    IndexPanel p(rect, first, visible, times, timeCount, bars, barCount, reversed);
    // Besides skipping useless work, this comes before the read of times below, which needs a last
    // visible bar.
    if (!surface || !p.Overlaps(calcCount)) return;
    // The indicator bar at or before the last visible chart bar.
    const uint32_t lastTime = times[p.End() - 1];
    // An indicator bar is usable only if it was both calculated and passed in, so the search
    // covers the smaller count. The binary search relies on bars sorted by ascending time.
    const uint32_t n = std::min(calcCount, barCount);
    const KLineBar* at = std::upper_bound(bars, bars + n, lastTime, [](uint32_t t, const KLineBar& b) {
        return t < static_cast<uint32_t>(b.time);
    });
    // at equal to bars means that all the bars are later than the view, so there is no bar to
    // evaluate and no background for this indicator.
    if (at != bars) {
        const uint32_t j = static_cast<uint32_t>(at - bars) - 1;
        const uint32_t divisor = info && info->divisor ? info->divisor : 1;
        IndexCalcContext ctx = MakeCalcContext(this, code, seriesKind, seriesParam, info, bars, n, divisor);
        // The conditions and arguments below are evaluated for the single bar j under one new
        // pass. The background thus follows the last visible bar and may change as the chart is
        // scrolled.
        ctx.passId = NextIndexPassId();
        ctx.bar = j;
        const plat::Rect area{rect.left + 1, rect.top + kIndexCaptionHeight, rect.right, rect.bottom};
        // Each statement whose condition holds is painted, in list order, so a later one covers an
        // earlier one.
        for (CQzIndexDraw* d = draws; d; d = d->next) {
            if ((d->kind != DRAW_GBK && d->kind != DRAW_BKBMP) || !d->condition ||
                d->condition->Evaluate(&ctx) == 0)
                continue;
            if (d->kind == DRAW_BKBMP) {
                // Unscaled from the plot's top-left corner, cut to the plot.
                const QImage* image = StatementPicture(*d);
                if (!image) continue;
                const int w = std::min(image->width(), area.right - area.left) - 1;
                const int h = std::min(image->height(), area.bottom - area.top);
                PanelCanvas dc(surface, Scheme(kScaleText));
                if (dc && w > 0 && h > 0) dc->BitBlt(area.left, area.top, w, h, *image, 0, 0);
                continue;
            }
            // A missing argument counts as 0. The half added before the cast rounds a positive
            // value to the nearest whole number, so a colour that comes out slightly low does not
            // lose one.
            auto arg = [&](int a) {
                return d->arguments[a] ? static_cast<int64_t>(d->arguments[a]->Evaluate(&ctx) + 0.5) : 0;
            };
            const auto c1 = static_cast<plat::Color>(arg(0)), c2 = static_cast<plat::Color>(arg(1));
            const int64_t direction = arg(2);
            // 0 runs the colours from left to right and 1 from top to bottom; any other direction
            // paints nothing.
            if (direction != 0 && direction != 1) continue;
            PanelCanvas dc(surface, Scheme(kScaleText));
            if (!dc) return;
            // Blends red, green and blue separately: f = 0 gives the first colour, and a part
            // going from 0 to 200 is 50 at f = 0.25.
            auto mix = [&](double f) {
                auto part = [&](int a, int b) { return static_cast<int>(a + (b - a) * f); };
                return plat::Rgb(part(plat::RedOf(c1), plat::RedOf(c2)),
                                 part(plat::GreenOf(c1), plat::GreenOf(c2)),
                                 part(plat::BlueOf(c1), plat::BlueOf(c2)));
            };
            if (direction == 0) {
                for (int x = area.left; x <= area.right - 2; ++x) {
                    // Each column gets its own pen. The share is taken of the full width, so the
                    // last column comes close to the second colour without quite reaching it.
                    dc->SetPen(mix(static_cast<double>(x - area.left) / (area.right - area.left)));
                    Segment(dc.get(), x, area.top, x, area.bottom);
                }
            } else {
                for (int y = area.top; y <= area.bottom - 1; ++y) {
                    dc->SetPen(mix(static_cast<double>(y - area.top) / (area.bottom - area.top)));
                    Segment(dc.get(), area.left, y, area.right - 1, y);
                }
            }
        }
    }
    if (includeChain && next)
        next->PaintBackground(surface, code, seriesKind, seriesParam, info, rect, first, visible, times,
                              timeCount, bars, barCount, reversed, true);
}
