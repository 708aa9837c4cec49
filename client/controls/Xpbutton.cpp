// TXPButton: state choice, off-screen composition and every line, gradient and pixel of its looks.
#include "Xpbutton.h"

#include "platform/Messages.h"
#include "platform/QtText.h"

#include <QMouseEvent>

#include <algorithm>

namespace controls {

namespace {

using plat::Rgb;

// Gradient divisors meet zero for heights 7 to 10 while their loops still run.
int Div(int d) {
    // At height 8, H - 8 is 0 and its loop still runs once, for i = 0; the divisor 1 then yields
    // the plain start colour. Negative values become 1 as well, though their loops make no pass.
    return d < 1 ? 1 : d;
}

constexpr int kNone = -1;
// One pixel of the rounded corners, placed from either edge so that the same table serves any
// button size. The colour columns stand in the order of the XPLook values, because the look is
// cast to an index.
struct CornerPixel {
    int x, xFromRight, y, yFromBottom; // coordinate = (fromEdge ? size - v : v)
    int colour[5];                     // normal, default, hot, pressed, disabled; kNone leaves the pixel
};

// Keeps the colours as int so that kNone can stand beside them in the table.
constexpr int C(int r, int g, int b) {
    return static_cast<int>(Rgb(r, g, b));
}

// Rounded corners of the five looks, set in this order after the caption.
const CornerPixel kCorners[] = {
    {1, 0, 2, 0, {C(121, 149, 167), C(121, 149, 167), C(121, 149, 167), C(121, 149, 167), C(216, 213, 199)}},
    {2, 0, 1, 0, {C(121, 149, 167), C(121, 149, 167), C(121, 149, 167), C(121, 149, 167), C(216, 213, 199)}},
    {2, 0, 2, 0, {C(85, 125, 162), C(39, 77, 133), C(141, 158, 161), C(70, 109, 142), C(216, 214, 202)}},
    {3, 0, 2, 0, {C(192, 207, 221), kNone, kNone, C(157, 168, 172), C(234, 233, 222)}},
    {2, 0, 3, 0, {C(191, 206, 220), kNone, kNone, C(160, 171, 177), C(234, 233, 222)}},
    {2, 1, 2, 0, {C(122, 149, 168), C(122, 149, 168), C(122, 149, 168), C(122, 149, 168), C(216, 213, 199)}},
    {3, 1, 1, 0, {C(102, 135, 159), C(102, 135, 159), C(102, 135, 159), C(102, 135, 159), C(216, 213, 199)}},
    {3, 1, 2, 0, {C(85, 125, 162), C(39, 77, 133), C(141, 158, 161), C(73, 112, 146), C(216, 214, 202)}},
    {4, 1, 2, 0, {C(213, 223, 232), kNone, kNone, C(177, 183, 183), C(234, 233, 222)}},
    {3, 1, 3, 0, {C(191, 206, 219), kNone, kNone, C(169, 181, 189), C(234, 233, 222)}},
    {2, 1, 3, 1, {C(106, 139, 162), C(106, 139, 162), C(106, 139, 162), C(106, 139, 162), C(216, 213, 199)}},
    {3, 1, 3, 1, {C(72, 110, 144), C(39, 77, 133), C(131, 132, 111), C(79, 119, 155), C(216, 214, 202)}},
    {3, 1, 2, 1, {C(108, 140, 163), C(108, 140, 163), C(108, 140, 163), C(108, 140, 163), C(216, 213, 199)}},
    {3, 1, 4, 1, {C(182, 189, 189), kNone, kNone, C(196, 206, 210), C(234, 233, 222)}},
    {4, 1, 3, 1, {C(177, 183, 182), kNone, kNone, C(202, 211, 218), C(234, 233, 222)}},
    {1, 0, 3, 1, {C(101, 134, 159), C(101, 134, 159), C(101, 134, 159), C(101, 134, 159), C(216, 213, 199)}},
    {2, 0, 3, 1, {C(74, 113, 147), C(39, 77, 133), C(132, 134, 113), C(77, 117, 152), C(216, 214, 202)}},
    {2, 0, 2, 1, {C(125, 152, 170), C(125, 152, 170), C(125, 152, 170), C(125, 152, 170), C(216, 213, 199)}},
    {2, 0, 4, 1, {C(191, 199, 202), kNone, kNone, C(188, 197, 199), C(234, 233, 222)}},
    {3, 0, 3, 1, {C(163, 174, 180), kNone, kNone, C(178, 193, 203), C(234, 233, 222)}},
};

// The frame lies one pixel inside the surface, leaving the outermost row and column to the shade
// lines. Each side stops short of the corners, which kCorners fills in later.
void DrawBorder(plat::Canvas& c, int W, int H, plat::Color colour) {
    Line(c, 3, 1, W - 3, 1, colour);
    Line(c, 3, H - 2, W - 3, H - 2, colour);
    Line(c, 1, 3, 1, H - 3, colour);
    Line(c, W - 2, 3, W - 2, H - 3, colour);
}

// The three fixed lines take rows H - 5 to H - 3 and the gradient takes rows 2 to H - 6 above
// them, so the two do not overlap.
void DrawNormalInterior(plat::Canvas& c, int W, int H) {
    Line(c, 4, H - 3, W - 4, H - 3, Rgb(214, 208, 197));
    Line(c, 3, H - 4, W - 3, H - 4, Rgb(226, 223, 214));
    Line(c, 2, H - 5, W - 4, H - 5, Rgb(236, 235, 230));
    int d8 = Div(H - 8);
    for (int i = 0; i <= H - 8; ++i) {
        // The first two rows start further right to leave room for the rounded top left corner.
        int x0 = i == 0 ? 4 : i == 1 ? 3 : 2;
        // The fraction i / d8 runs from 0 to 1 down the face. At height 21, d8 is 13, and the
        // colour goes from (255, 255, 255) in the first row to (240, 240, 234) in the last.
        Line(c, x0, i + 2, W - 4, i + 2, Rgb(255 - 15 * i / d8, 255 - 15 * i / d8, 255 - 21 * i / d8));
    }
    // The two columns at the right have steeper ramps of their own, which shade that side darker
    // than the face.
    for (int i = 0; i <= H - 8; ++i)
        c.SetPixel(W - 4, i + 3, Rgb(254 - 21 * i / d8, 254 - 23 * i / d8, 253 - 29 * i / d8));
    int d9 = Div(H - 9);
    for (int i = 0; i <= H - 9; ++i)
        c.SetPixel(W - 3, i + 4, Rgb(246 - 19 * i / d9, 244 - 18 * i / d9, 242 - 26 * i / d9));
}

// Default and hot share this geometry: a coloured ring around a light face, blue for default and
// orange for hot.
void DrawRingInterior(plat::Canvas& c, int W, int H, bool hot) {
    Line(c, 3, 2, W - 3, 2, hot ? Rgb(255, 240, 207) : Rgb(206, 231, 255));
    Line(c, 3, H - 3, W - 3, H - 3, hot ? Rgb(229, 151, 0) : Rgb(105, 130, 238));
    // Must come before the ring loop, whose side pieces then cover both ends of this row.
    Line(c, 3, H - 5, W - 3, H - 5, Rgb(236, 235, 230));
    int d7 = Div(H - 7);
    for (int i = 0; i <= H - 7; ++i) {
        plat::Color ring = hot ? Rgb(253 - 5 * i / d7, 216 - 38 * i / d7, 137 - 89 * i / d7)
                               : Rgb(188 - 51 * i / d7, 212 - 39 * i / d7, 246 - 18 * i / d7);
        int y = i + 3;
        // The first and last ring rows run the whole width. Those between get only short pieces at
        // the sides, since the middle belongs to the face gradient drawn afterwards.
        if (i == 0 || i == H - 7) {
            Line(c, 2, y, W - 2, y, ring);
        } else {
            Line(c, 2, y, 4, y, ring);
            Line(c, W - 4, y, W - 2, y, ring);
        }
    }
    int d10 = Div(H - 10);
    for (int j = 0; j <= H - 10; ++j)
        Line(c, 4, j + 4, W - 4, j + 4, Rgb(252 - 12 * j / d10, 252 - 12 * j / d10, 251 - 17 * j / d10));
}

// The shading is turned round against the normal look: the top rows are the darkest and the bottom
// rows the lightest, so the face seems pushed in.
void DrawPressedInterior(plat::Canvas& c, int W, int H) {
    Line(c, 3, H - 3, W - 3, H - 3, Rgb(242, 241, 238));
    Line(c, 3, H - 4, W - 3, H - 4, Rgb(234, 233, 227));
    Line(c, 4, 2, W - 4, 2, Rgb(209, 204, 193));
    Line(c, 3, 3, W - 3, 3, Rgb(220, 216, 207));
    // All three loops cover rows 4 to H - 5 and share this divisor, so the face and its two side
    // columns change in step.
    int d9 = Div(H - 9);
    for (int i = 0; i <= H - 9; ++i)
        Line(c, 3, i + 4, W - 3, i + 4, Rgb(229 - 5 * i / d9, 228 - 4 * i / d9, 221 - 6 * i / d9));
    for (int j = 0; j <= H - 9; ++j)
        c.SetPixel(2, j + 4, Rgb(218 - 4 * j / d9, 216 - 4 * j / d9, 207 - 6 * j / d9));
    for (int k = 0; k <= H - 9; ++k)
        c.SetPixel(W - 3, k + 4, Rgb(230 - 4 * k / d9, 230 - 4 * k / d9, 225 - 7 * k / d9));
}

} // namespace

// Builds the face from the outside in: shade lines, frame, interior, caption and then the corners.
// The corner pixels come last so that neither the interior nor a long caption can square off the
// rounding.
void DrawXPButtonFace(plat::Canvas& c, int W, int H, XPLook look, const std::function<void()>& caption) {
    plat::Color D = 0, L = 0;
    if (look == XPLook::Disabled) {
        c.FillRect(plat::Rect{2, 2, W - 1, H - 1}, Rgb(245, 244, 234));
        DrawBorder(c, W, H, Rgb(201, 199, 186));
    } else {
        // The shades derive from the surface around the button, so the caller must have filled it
        // before this pixel is read. A background of (236, 233, 216) gives D = (224, 219, 201) and
        // L = (250, 249, 245); the limits keep very dark or very light backgrounds within range.
        plat::Color bg = c.GetPixel(0, 0);
        D = Rgb(std::max(0, plat::RedOf(bg) - 12), std::max(0, plat::GreenOf(bg) - 14),
                std::max(0, plat::BlueOf(bg) - 15));
        L = Rgb(std::min(254, plat::RedOf(bg) + 14), std::min(254, plat::GreenOf(bg) + 16),
                std::min(254, plat::BlueOf(bg) + 29));
        // Dark lines at the top and left with light ones at the bottom and right make the button
        // look set into its surroundings.
        Line(c, 1, 0, W - 2, 0, D);
        Line(c, 0, 1, 0, H - 2, D);
        Line(c, 2, H - 1, W - 1, H - 1, L);
        Line(c, W - 1, 2, W - 1, H - 1, L);
        DrawBorder(c, W, H, Rgb(0, 60, 116));
        switch (look) {
        case XPLook::Normal:
            DrawNormalInterior(c, W, H);
            break;
        case XPLook::Default:
            DrawRingInterior(c, W, H, false);
            break;
        case XPLook::Hot:
            DrawRingInterior(c, W, H, true);
            break;
        default:
            DrawPressedInterior(c, W, H);
            break;
        }
    }
    if (caption) caption();
    // The number of the look picks the colour column, so the enum and the columns of kCorners must
    // change together.
    int column = static_cast<int>(look);
    for (const CornerPixel& p : kCorners) {
        int colour = p.colour[column];
        if (colour == kNone) continue;
        // On a 75 by 25 button the entry {2, 1, 3, 1} lands on (73, 22), counted from the right
        // and bottom edges.
        c.SetPixel(p.xFromRight ? W - p.x : p.x, p.yFromBottom ? H - p.y : p.y,
                   static_cast<plat::Color>(colour));
    }
    // D and L are worked out only for the enabled looks. Their last two pixels join the shade
    // lines at the top left and bottom right corners.
    if (look != XPLook::Disabled) {
        c.SetPixel(1, 1, D);
        c.SetPixel(W - 2, H - 2, L);
    }
}

TXPButton::TXPButton(QWidget* parent) : QPushButton(parent), images_(this) {
    Init();
}

TXPButton::TXPButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent), images_(this) {
    Init();
}

TXPButton::~TXPButton() = default;

void TXPButton::Init() {
    // Without tracking, Qt sends moves only while a button is held, and the hover look would not
    // appear.
    setMouseTracking(true);
    // Qt no longer clears the background before a paint, so DrawLook has to fill the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TXPButton::Register() {
    RegisterComponent("TXPButton");
}

void TXPButton::SetImages(TCustomImageList* list) {
    images_.Set(list);
}

// The field comes by reference so that the four setters share one store-and-repaint step.
void TXPButton::SetImageIndex(int& field, int value) {
    field = value;
    repaint();
}
void TXPButton::SetImageNormal(int i) {
    SetImageIndex(ImageNormal, i);
}
void TXPButton::SetImageHover(int i) {
    SetImageIndex(ImageHover, i);
}
void TXPButton::SetImageDown(int i) {
    SetImageIndex(ImageDown, i);
}
void TXPButton::SetImageDisable(int i) {
    SetImageIndex(ImageDisable, i);
}

XPLook TXPButton::CurrentLook() const {
    // The order is the priority: disabled hides everything else and a press outranks hovering.
    // With pictures, focus alone also counts as hot, since OnPaint draws the focus rectangle only
    // for the built-in face.
    if (!isEnabled()) return XPLook::Disabled;
    if (state_.FMouseDown) return XPLook::Pressed;
    if (state_.FMouseOver || (images_ && focused_)) return XPLook::Hot;
    if (isDefault()) return XPLook::Default;
    return XPLook::Normal;
}

void TXPButton::DrawImage(plat::Canvas& dc, int index) {
    images_.Draw(dc, index);
}

void TXPButton::DrawLook(plat::Canvas& dc, XPLook look, int image) {
    // Comes first because DrawXPButtonFace reads its background colour from pixel (0, 0).
    dc.FillRect(plat::Rect{0, 0, width(), height()}, ParentBrushColor(this));
    // With an image list the picture index alone carries the state, and look is not used.
    if (images_) {
        DrawImage(dc, image);
        DrawCaption(dc);
        return;
    }
    // The caption goes in as a callback because it has to be drawn between the interior and the
    // corner pixels.
    DrawXPButtonFace(dc, width(), height(), look, [&]() { DrawCaption(dc); });
}

void TXPButton::DrawNormal(plat::Canvas& dc) {
    DrawLook(dc, XPLook::Normal, ImageNormal);
}
void TXPButton::DrawDefault(plat::Canvas& dc) {
    // There is no picture of its own for the default state, so it borrows the normal one.
    DrawLook(dc, XPLook::Default, ImageNormal);
}
void TXPButton::DrawHot(plat::Canvas& dc) {
    DrawLook(dc, XPLook::Hot, ImageHover);
}
void TXPButton::DrawPressed(plat::Canvas& dc) {
    DrawLook(dc, XPLook::Pressed, ImageDown);
}
void TXPButton::DrawDisabled(plat::Canvas& dc) {
    DrawLook(dc, XPLook::Disabled, ImageDisable);
}

void TXPButton::DrawCaption(plat::Canvas& dc) {
    plat::Rect r{4, 4, width() - 4, height() - 4};
    // The inset takes 4 pixels from each side, so at a width or height of 8 or less there is no
    // room and even the owner's handler is not called.
    if (r.left >= r.right || r.top >= r.bottom) return;
    if (OnDrawCaption) {
        OnDrawCaption(this, dc, &r);
        return;
    }
    DrawCaptionText(dc, this, plat::QStringToGbk(text()), r,
                    plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE | plat::DT_END_ELLIPSIS);
}

void TXPButton::OnPaint(plat::Canvas& dc) {
    switch (CurrentLook()) {
    case XPLook::Disabled:
        DrawDisabled(dc);
        break;
    case XPLook::Pressed:
        DrawPressed(dc);
        break;
    case XPLook::Hot:
        DrawHot(dc);
        break;
    case XPLook::Default:
        DrawDefault(dc);
        break;
    default:
        DrawNormal(dc);
        break;
    }
    // A held mouse button counts as focus here, even if the widget has not taken the keyboard
    // focus. This settles focused_ during the paint and raises OnEnter or OnExit only when it
    // changes.
    if (state_.FMouseDown || hasFocus()) {
        if (!focused_) {
            // Set before the handler runs, so that code reading FFocused() there sees the new
            // state.
            focused_ = 1;
            if (OnEnter) OnEnter(this);
        }
        if (!images_) dc.DrawFocusRect(plat::Rect{3, 3, width() - 3, height() - 3});
    } else if (focused_) {
        focused_ = 0;
        if (OnExit) OnExit(this);
    }
}

void TXPButton::paintEvent(QPaintEvent*) {
    PaintFace(this, nullptr, [this](plat::Canvas& c) { OnPaint(c); });
}

void TXPButton::OnMouseMove(uint32_t keys, int x, int y) {
    if (state_.OnMouseMove(keys, x, y, width(), height())) repaint();
}
void TXPButton::OnMouseLeave() {
    if (state_.OnMouseLeave()) repaint();
}
void TXPButton::OnLButtonDown() {
    if (state_.OnLButtonDown()) repaint();
}
void TXPButton::OnLButtonUp() {
    if (state_.OnLButtonUp()) repaint();
}

void TXPButton::OnFocusChange(bool focused) {
    // A paint may have recorded the change already; without this test OnEnter or OnExit would be
    // raised twice for it.
    if (focused == (focused_ != 0)) return;
    focused_ = focused ? 1 : 0;
    if (focused && OnEnter) OnEnter(this);
    if (!focused && OnExit) OnExit(this);
    update();
}

void TXPButton::mouseMoveEvent(QMouseEvent* e) {
    QPushButton::mouseMoveEvent(e);
    OnMouseMove(MouseKeys(e), MouseX(e), MouseY(e));
}

void TXPButton::mousePressEvent(QMouseEvent* e) {
    QPushButton::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) OnLButtonDown();
}

void TXPButton::mouseReleaseEvent(QMouseEvent* e) {
    // Qt emits clicked() inside this call, so its handlers run while FMouseDown still holds the
    // press.
    QPushButton::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton) OnLButtonUp();
}

// A double click is two presses and two clicks.
void TXPButton::mouseDoubleClickEvent(QMouseEvent* e) {
    mousePressEvent(e);
}

void TXPButton::leaveEvent(QEvent* e) {
    QPushButton::leaveEvent(e);
    OnMouseLeave();
}

void TXPButton::focusInEvent(QFocusEvent* e) {
    QPushButton::focusInEvent(e);
    OnFocusChange(true);
}

void TXPButton::focusOutEvent(QFocusEvent* e) {
    QPushButton::focusOutEvent(e);
    OnFocusChange(false);
}

void TXPButton::changeEvent(QEvent* e) {
    QPushButton::changeEvent(e);
    // CurrentLook asks isEnabled() at paint time, so scheduling a paint is enough to switch the
    // look.
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::PaletteChange) update();
}

} // namespace controls
