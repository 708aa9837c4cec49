// TXPRadioButton and the anti-aliased line and circle of its mark.
#include "Xpradiobutton.h"
#include "platform/QtText.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace controls {

namespace {

using plat::Rgb;

// Paints a round radio mark pixel by pixel with its caption to the right. OnPaint picks a look
// from the enabled state and the HoverPress flags; DrawMark then fills the background, draws the
// outline, shades the disc, sets the rim and adds dot and caption. The order matters, because the
// outline blends with pixels already on the canvas and later steps overwrite earlier ones. Table
// coordinates u and v are relative to the mark: they land on pixel (1 + u, MarkTop() + v). Mouse
// handlers repaint when the flags report a change.
int Grey(plat::Color c) {
    return 299 * plat::RedOf(c) + 587 * plat::GreenOf(c) + 114 * plat::BlueOf(c);
}

// The weight w counts from the smaller of the two channels to the larger, whichever is the line:
// 28 and 255 with w = 51 give 28 + 51 * 227 / 255 = 73 in either order. The cast drops the
// fraction.
int BlendChannel(int l, int b, int w) {
    double v = l < b ? l + w * (b - l) / 255.0 : b + w * (l - b) / 255.0;
    return static_cast<int>(v);
}

// Blends the line colour into pixel (x, y); main says whether this is the pixel on the line's side.
void BlendPixel(plat::Canvas& dc, int x, int y, plat::Color line, int lineGrey, int W, bool main) {
    plat::Color b = dc.GetPixel(x, y);
    // BlendChannel weighs towards the lighter value, so the weight flips with the side the line is
    // on. With W = 64, a line darker than the background uses 64 on its main pixel and 64 ^ 255 =
    // 191 on the neighbour; a lighter line uses them the other way round.
    bool darker = lineGrey < Grey(b);
    int w = (darker == main) ? W : (W ^ 0xFF);
    dc.SetPixel(x, y,
                Rgb(BlendChannel(plat::RedOf(line), plat::RedOf(b), w),
                    BlendChannel(plat::GreenOf(line), plat::GreenOf(b), w),
                    BlendChannel(plat::BlueOf(line), plat::BlueOf(b), w)));
}

// Both ends belong to the span: {5, 7} is three pixels.
struct Span {
    int from, to;
};
// Disc columns per row v = 1 .. 11.
const Span kDisc[11] = {{5, 7},  {3, 9},  {2, 10}, {2, 10}, {1, 11}, {1, 11},
                        {1, 11}, {2, 10}, {2, 10}, {3, 9},  {5, 7}};

// DrawMark indexes colour with the BoxLook value cast to int, so the order here has to agree with
// that enumeration.
struct Rim {
    int u, v;
    plat::Color colour[3]; // normal, hot, pressed
};
// Entries come in pairs mirrored across the diagonal, (u, v) and (v, u), with equal colours;
// change both together to keep the mark symmetrical.
const Rim kRim[] = {
    {5, 1, {Rgb(167, 183, 193), Rgb(188, 182, 148), Rgb(138, 153, 160)}},
    {1, 5, {Rgb(167, 183, 193), Rgb(188, 182, 148), Rgb(138, 153, 160)}},
    {6, 1, {Rgb(218, 220, 218), Rgb(244, 212, 140), Rgb(182, 183, 175)}},
    {1, 6, {Rgb(218, 220, 218), Rgb(244, 212, 140), Rgb(182, 183, 175)}},
    {7, 1, {Rgb(171, 186, 198), Rgb(188, 175, 131), Rgb(145, 160, 166)}},
    {1, 7, {Rgb(171, 186, 198), Rgb(188, 175, 131), Rgb(145, 160, 166)}},
    {3, 2, {Rgb(166, 181, 191), Rgb(188, 185, 159), Rgb(135, 151, 158)}},
    {2, 3, {Rgb(166, 181, 191), Rgb(188, 185, 159), Rgb(135, 151, 158)}},
    {9, 2, {Rgb(178, 193, 205), Rgb(186, 168, 113), Rgb(157, 172, 177)}},
    {2, 9, {Rgb(178, 193, 205), Rgb(186, 168, 113), Rgb(157, 172, 177)}},
    {10, 3, {Rgb(181, 196, 208), Rgb(186, 163, 101), Rgb(164, 178, 182)}},
    {3, 10, {Rgb(181, 196, 208), Rgb(186, 163, 101), Rgb(164, 178, 182)}},
    {11, 5, {Rgb(185, 200, 213), Rgb(185, 158, 88), Rgb(171, 186, 189)}},
    {5, 11, {Rgb(185, 200, 213), Rgb(185, 158, 88), Rgb(171, 186, 189)}},
    {11, 6, {Rgb(242, 244, 245), Rgb(240, 183, 69), Rgb(226, 226, 214)}},
    {6, 11, {Rgb(242, 244, 245), Rgb(240, 183, 69), Rgb(226, 226, 214)}},
    {11, 7, {Rgb(188, 203, 216), Rgb(185, 155, 81), Rgb(176, 190, 193)}},
    {7, 11, {Rgb(188, 203, 216), Rgb(185, 155, 81), Rgb(176, 190, 193)}},
    {10, 9, {Rgb(188, 204, 217), Rgb(185, 153, 78), Rgb(178, 192, 194)}},
    {9, 10, {Rgb(188, 204, 217), Rgb(185, 153, 78), Rgb(178, 192, 194)}},
};

struct UVC {
    int u, v;
    plat::Color c;
};
// Hover pixels between the outer ring and the flat centre. Ring, centre, this table and kRim
// together cover each of the 89 disc pixels once, so a removed entry leaves a hole.
const UVC kHotBlend[] = {
    {4, 3, Rgb(251, 220, 152)}, {3, 4, Rgb(251, 220, 152)}, {5, 3, Rgb(247, 227, 179)},
    {3, 5, Rgb(247, 227, 179)}, {6, 3, Rgb(242, 237, 215)}, {3, 6, Rgb(242, 237, 215)},
    {7, 3, Rgb(246, 224, 172)}, {3, 7, Rgb(246, 224, 172)}, {8, 3, Rgb(250, 209, 123)},
    {3, 8, Rgb(250, 209, 123)}, {4, 4, Rgb(242, 238, 218)}, {8, 4, Rgb(242, 237, 216)},
    {4, 8, Rgb(242, 237, 216)}, {9, 4, Rgb(249, 203, 109)}, {4, 9, Rgb(249, 203, 109)},
    {9, 5, Rgb(245, 217, 156)}, {5, 9, Rgb(245, 217, 156)}, {9, 6, Rgb(242, 235, 212)},
    {6, 9, Rgb(242, 235, 212)}, {9, 7, Rgb(245, 215, 151)}, {7, 9, Rgb(245, 215, 151)},
    {8, 8, Rgb(241, 236, 215)}, {9, 8, Rgb(248, 194, 89)},  {8, 9, Rgb(248, 194, 89)},
};

constexpr plat::Color X = 0xFF000000; // pixel left as it is
// Only the four corners are skipped, which rounds the 5 by 5 square into a dot.
const plat::Color kDotEnabled[5][5] = {
    {X, Rgb(169, 220, 166), Rgb(77, 191, 74), Rgb(160, 210, 158), X},
    {Rgb(169, 220, 166), Rgb(85, 213, 81), Rgb(66, 195, 63), Rgb(42, 168, 39), Rgb(154, 204, 152)},
    {Rgb(77, 191, 74), Rgb(67, 195, 63), Rgb(56, 185, 53), Rgb(34, 162, 32), Rgb(36, 150, 36)},
    {Rgb(160, 210, 158), Rgb(41, 168, 38), Rgb(33, 161, 33), Rgb(19, 146, 16), Rgb(152, 201, 151)},
    {X, Rgb(154, 204, 152), Rgb(38, 150, 35), Rgb(152, 200, 151), X},
};
const plat::Color kDotDisabled[5][5] = {
    {X, Rgb(208, 206, 193), Rgb(194, 193, 183), Rgb(208, 206, 193), X},
    {Rgb(208, 206, 193), Rgb(192, 191, 181), Rgb(192, 191, 181), Rgb(192, 191, 181), Rgb(208, 206, 193)},
    {Rgb(194, 193, 183), Rgb(192, 191, 181), Rgb(192, 191, 181), Rgb(192, 191, 181), Rgb(194, 193, 183)},
    {Rgb(208, 206, 193), Rgb(192, 191, 181), Rgb(192, 191, 181), Rgb(192, 191, 181), Rgb(208, 206, 193)},
    {X, Rgb(208, 206, 193), Rgb(194, 193, 183), Rgb(208, 206, 193), X},
};

// The range test on v comes first because it guards the index into kDisc.
bool InDisc(int u, int v) {
    return v >= 1 && v <= 11 && u >= kDisc[v - 1].from && u <= kDisc[v - 1].to;
}

} // namespace

void DrawWuLine(plat::Canvas& dc, int x0, int y0, int x1, int y1, plat::Color colour) {
    // Drawing from top to bottom keeps dy at zero or more, so y only ever steps down and xdir
    // alone carries the direction.
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    dc.SetPixel(x0, y0, colour);
    int dx = std::abs(x1 - x0);
    int xdir = x1 >= x0 ? 1 : -1;
    int dy = y1 - y0;
    int x = x0, y = y0;
    // Horizontal, vertical and diagonal lines hit pixels exactly and need no blending. Taking them
    // out here also keeps a zero divisor and a step of 65536, which does not fit 16 bits, away
    // from the divisions below. Equal end points give n = 0 and a single pixel.
    if (dy == 0 || dx == 0 || dx == dy) {
        int n = dy == 0 ? dx : dy;
        for (int i = 0; i < n; ++i) {
            if (dx != 0) x += xdir;
            if (dy != 0) ++y;
            dc.SetPixel(x, y, colour);
        }
        return;
    }
    int gl = Grey(colour);
    uint16_t acc = 0;
    if (dy > dx) {
        // The step is the x advance per row as a 16-bit fraction. For dx = 2 and dy = 4 it is
        // 32768: acc runs 32768, 0, 32768, the wrap on the second row moves x, and the weights are
        // 128, 0, 128.
        auto step = static_cast<uint16_t>((static_cast<uint32_t>(dx) << 16) / static_cast<uint32_t>(dy));
        // One round short of dy, because the last row is the end point, set solid after the loops.
        for (int i = 0; i < dy - 1; ++i) {
            uint16_t old = acc;
            acc = static_cast<uint16_t>(acc + step);
            // A sum no greater than the old value has overflowed 16 bits, meaning a whole pixel
            // has been passed.
            if (acc <= old) x += xdir;
            ++y;
            int w = acc >> 8;
            BlendPixel(dc, x, y, colour, gl, w, true);
            BlendPixel(dc, x + xdir, y, colour, gl, w, false);
        }
    } else {
        // The same scheme with the axes exchanged: x moves on every round, y on overflow, and the
        // second pixel is the one below since y only grows.
        auto step = static_cast<uint16_t>((static_cast<uint32_t>(dy) << 16) / static_cast<uint32_t>(dx));
        for (int i = 0; i < dx - 1; ++i) {
            uint16_t old = acc;
            acc = static_cast<uint16_t>(acc + step);
            if (acc <= old) ++y;
            x += xdir;
            int w = acc >> 8;
            BlendPixel(dc, x, y, colour, gl, w, true);
            BlendPixel(dc, x, y + 1, colour, gl, w, false);
        }
    }
    dc.SetPixel(x1, y1, colour);
}

void DrawWuCircle(plat::Canvas& dc, int cx, int cy, int r, plat::Color colour) {
    // Adding 0.5 before the cast rounds to the nearest pixel. For r = 6, e is 5 and g is 3, so the
    // first quarter runs through (6, 0), (5, -3), (3, -5) and (0, -6) relative to the centre.
    int e = static_cast<int>(0.75 * r + 0.5);
    int g = static_cast<int>(0.433 * r + 0.5);
    const plat::Point p[12] = {{cx + r, cy},     {cx + e, cy - g}, {cx + g, cy - e}, {cx, cy - r},
                               {cx - g, cy - e}, {cx - e, cy - g}, {cx - r, cy},     {cx - e, cy + g},
                               {cx - g, cy + e}, {cx, cy + r},     {cx + g, cy + e}, {cx + e, cy + g}};
    for (int i = 0; i < 12; ++i) {
        const plat::Point& a = p[i];
        // The remainder joins the last point to the first and closes the outline.
        const plat::Point& b = p[(i + 1) % 12];
        DrawWuLine(dc, a.x, a.y, b.x, b.y, colour);
    }
}

TXPRadioButton::TXPRadioButton(const QString& caption, QWidget* parent) : QRadioButton(caption, parent) {
    // Without tracking, Qt sends moves only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TXPRadioButton::Register() {
    RegisterComponent("TXPRadioButton");
}

// Disabled wins over pressed, and pressed over hover. Being checked does not change the look; it
// only adds the dot.
void TXPRadioButton::OnPaint(plat::Canvas& dc) {
    if (!isEnabled())
        DrawDisabled(dc);
    else if (state_.FMouseDown)
        DrawPressed(dc);
    else if (state_.FMouseOver)
        DrawHot(dc);
    else
        DrawNormal(dc);
}

void TXPRadioButton::DrawMark(plat::Canvas& dc, BoxLook look) {
    // Must precede the circle: its edge pixels read back what is on the canvas, and Qt has not
    // cleared it for an opaque widget.
    dc.FillRect(plat::Rect{0, 0, width(), height()}, ParentBrushColor(this));
    int T = MarkTop();
    // A height of 21 gives T = 4, so the outline spans rows 4 to 16 and columns 1 to 13. The disc
    // lies one pixel inside, in rows 5 to 15 and columns 2 to 12.
    DrawWuCircle(dc, 7, T + 6, 6, Rgb(28, 81, 128));
    int column = static_cast<int>(look);
    if (look == BoxLook::Hot) {
        for (int v = 1; v <= 11; ++v)
            for (int u = 1; u <= 11; ++u) {
                if (!InDisc(u, v)) continue;
                // The hover look shades only this ring with the ramp; the centre has one flat
                // colour and kHotBlend fills the steps between.
                bool ring = (v == 2 && u >= 4 && u <= 8) || (v == 3 && (u == 3 || u == 9)) ||
                            ((v >= 4 && v <= 8) && (u == 2 || u == 10)) || (v == 9 && (u == 3 || u == 9)) ||
                            (v == 10 && u >= 4 && u <= 8);
                bool centre = (v == 4 && u >= 5 && u <= 7) || (v >= 5 && v <= 7 && u >= 4 && u <= 8) ||
                              (v == 8 && u >= 5 && u <= 7);
                if (ring) dc.SetPixel(1 + u, T + v, BoxRamp(BoxLook::Hot, u + v - 2));
                if (centre) dc.SetPixel(1 + u, T + v, Rgb(241, 239, 223));
            }
        for (const UVC& b : kHotBlend)
            dc.SetPixel(1 + b.u, T + b.v, b.c);
    } else {
        // The ramp index grows along the diagonal, so the shading runs from top left to bottom
        // right. Within the disc it goes from 3 at (2, 3) to 17 at (10, 9).
        for (int v = 1; v <= 11; ++v)
            for (int u = kDisc[v - 1].from; u <= kDisc[v - 1].to; ++u)
                dc.SetPixel(1 + u, T + v, BoxRamp(look, u + v - 2));
    }
    // The rim goes on after the disc so that its colours replace the ramp shades and outline
    // blending beneath them.
    for (const Rim& r : kRim)
        dc.SetPixel(1 + r.u, T + r.v, r.colour[column]);
    if (isChecked()) DrawCheckMarker(dc);
    DrawCaption(dc);
}

void TXPRadioButton::DrawNormal(plat::Canvas& dc) {
    DrawMark(dc, BoxLook::Normal);
}
void TXPRadioButton::DrawHot(plat::Canvas& dc) {
    DrawMark(dc, BoxLook::Hot);
}
void TXPRadioButton::DrawPressed(plat::Canvas& dc) {
    DrawMark(dc, BoxLook::Pressed);
}

// No disc is shaded here: the inside keeps the parent's brush colour, with a paler outline and the
// grey dot when checked.
void TXPRadioButton::DrawDisabled(plat::Canvas& dc) {
    dc.FillRect(plat::Rect{0, 0, width(), height()}, ParentBrushColor(this));
    DrawWuCircle(dc, 7, MarkTop() + 6, 6, Rgb(202, 200, 187));
    if (isChecked()) DrawDot(dc, false);
    DrawCaption(dc);
}

void TXPRadioButton::DrawCheckMarker(plat::Canvas& dc) {
    DrawDot(dc, true);
}

void TXPRadioButton::DrawDot(plat::Canvas& dc, bool enabled) {
    // Equals MarkTop() + 4 for any height, which centres the dot in the mark: at height 21 it
    // takes rows 8 to 12 inside rows 4 to 16. Changing one formula means changing the other.
    int D = (height() - 5) >> 1;
    const auto& dot = enabled ? kDotEnabled : kDotDisabled;
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 5; ++col)
            if (dot[row][col] != X) dc.SetPixel(5 + col, D + row, dot[row][col]);
}

void TXPRadioButton::DrawCaption(plat::Canvas& dc) {
    int W = width(), H = height();
    // The focus rectangle starts at column 17, so a narrower widget has no room for a caption
    // area.
    if (W <= 17 || H <= 0) return;
    std::string caption = plat::QStringToGbk(text());
    // The font is selected only for measuring; the save and restore pair puts the previous one
    // back.
    dc.SaveDC();
    dc.SelectFont(plat::FontFromQFont(font()));
    plat::Size ext = dc.GetTextExtent(caption);
    dc.RestoreDC();
    DrawCaptionText(dc, this, caption, plat::Rect{19, 0, W, H}, plat::DT_SINGLELINE | plat::DT_VCENTER);
    // The rectangle also shows while the mouse button is down, before any focus. It hugs the text
    // and is clipped to the widget: height 21 with text 12 high and 60 wide gives rows 4 to 16 and
    // a right edge of 79.
    if (state_.FMouseDown || hasFocus()) {
        int top = std::max(0, (H - ext.cy) >> 1);
        int bottom = std::min(H, (H + ext.cy) >> 1);
        int right = std::min(W, 19 + ext.cx);
        dc.DrawFocusRect(plat::Rect{17, top, right, bottom});
    }
}

void TXPRadioButton::paintEvent(QPaintEvent*) {
    PaintFace(this, nullptr, [this](plat::Canvas& c) { OnPaint(c); });
}

// Clicks count anywhere in the widget, including the empty space beside the caption.
bool TXPRadioButton::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void TXPRadioButton::OnMouseMove(uint32_t keys, int x, int y) {
    // repaint() draws at once, so feedback follows the mouse; the update() calls further down are
    // queued and merged by Qt.
    if (state_.OnMouseMove(keys, x, y, width(), height())) repaint();
}
void TXPRadioButton::OnMouseLeave() {
    if (state_.OnMouseLeave()) repaint();
}
void TXPRadioButton::OnLButtonDown() {
    if (state_.OnLButtonDown()) repaint();
}
void TXPRadioButton::OnLButtonUp() {
    if (state_.OnLButtonUp()) repaint();
}

void TXPRadioButton::mouseMoveEvent(QMouseEvent* e) {
    QRadioButton::mouseMoveEvent(e);
    OnMouseMove(MouseKeys(e), MouseX(e), MouseY(e));
}
void TXPRadioButton::mousePressEvent(QMouseEvent* e) {
    QRadioButton::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) OnLButtonDown();
}
void TXPRadioButton::mouseReleaseEvent(QMouseEvent* e) {
    QRadioButton::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton) OnLButtonUp();
}
void TXPRadioButton::leaveEvent(QEvent* e) {
    QRadioButton::leaveEvent(e);
    OnMouseLeave();
}
void TXPRadioButton::changeEvent(QEvent* e) {
    QRadioButton::changeEvent(e);
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::PaletteChange) update();
}
// A setChecked call from code adds or removes the dot without a mouse event.
void TXPRadioButton::checkStateSet() {
    QRadioButton::checkStateSet();
    update();
}
// The caption's focus rectangle depends on hasFocus(), so gaining and losing focus both need a
// redraw.
void TXPRadioButton::focusInEvent(QFocusEvent* e) {
    QRadioButton::focusInEvent(e);
    update();
}
void TXPRadioButton::focusOutEvent(QFocusEvent* e) {
    QRadioButton::focusOutEvent(e);
    update();
}

} // namespace controls
