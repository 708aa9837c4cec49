// TXPCheckBox: the box pictures of the three enabled looks, the disabled frame, the tick and the caption.
#include "Xpcheckbox.h"
#include "platform/QtText.h"

#include <QMouseEvent>

namespace controls {

namespace {

using plat::Rgb;

// Paints a check box as a 13 by 13 pixel box with its caption beside it, or as pictures from an
// image list. OnPaint picks the look: the enabled ones go through DrawBox with a ramp from this
// table, while DrawDisabled draws a bare frame. Both finish with DrawCaption, which also settles
// focused_ and raises OnEnter and OnExit after the text. The mouse handlers let QCheckBox act
// first, then pass the event to state_ and repaint only when it returns true. Ramp rows are picked
// by the BoxLook value as a number, so their order must match that enum.
const plat::Color kRamps[3][21] = {
    {Rgb(220, 220, 215), Rgb(220, 220, 215), Rgb(220, 220, 215), Rgb(222, 222, 217), Rgb(224, 224, 219),
     Rgb(226, 226, 222), Rgb(229, 229, 226), Rgb(232, 232, 229), Rgb(236, 236, 233), Rgb(239, 239, 236),
     Rgb(241, 241, 239), Rgb(243, 243, 241), Rgb(245, 245, 244), Rgb(247, 247, 246), Rgb(249, 249, 248),
     Rgb(251, 251, 250), Rgb(253, 253, 252), Rgb(254, 254, 254), Rgb(255, 255, 255), Rgb(255, 255, 255),
     Rgb(255, 255, 255)},
    {Rgb(255, 240, 207), Rgb(255, 237, 198), Rgb(255, 233, 186), Rgb(254, 228, 172), Rgb(254, 223, 156),
     Rgb(253, 217, 140), Rgb(253, 214, 132), Rgb(252, 211, 124), Rgb(252, 208, 116), Rgb(251, 204, 107),
     Rgb(251, 200, 99),  Rgb(250, 197, 90),  Rgb(250, 194, 84),  Rgb(250, 192, 78),  Rgb(249, 189, 72),
     Rgb(249, 187, 67),  Rgb(249, 185, 62),  Rgb(249, 183, 58),  Rgb(248, 182, 54),  Rgb(248, 180, 51),
     Rgb(248, 179, 48)},
    {Rgb(176, 176, 167), Rgb(176, 176, 167), Rgb(176, 176, 167), Rgb(179, 179, 170), Rgb(183, 183, 173),
     Rgb(188, 187, 177), Rgb(193, 193, 182), Rgb(199, 198, 187), Rgb(205, 204, 192), Rgb(210, 209, 197),
     Rgb(215, 213, 200), Rgb(219, 218, 204), Rgb(223, 221, 207), Rgb(227, 225, 211), Rgb(230, 229, 214),
     Rgb(234, 232, 217), Rgb(237, 235, 219), Rgb(239, 237, 221), Rgb(241, 239, 223), Rgb(241, 239, 223),
     Rgb(241, 239, 223)},
};

struct UV {
    int u, v;
};
// Offsets of the tick's pixels from the top left of the box, row by row downwards; {9, 3} is
// painted at x = 10, three rows below BoxTop().
const UV kTick[] = {{9, 3}, {8, 4}, {9, 4}, {3, 5}, {7, 5}, {8, 5}, {9, 5}, {3, 6}, {4, 6}, {6, 6}, {7, 6},
                    {8, 6}, {3, 7}, {4, 7}, {5, 7}, {6, 7}, {7, 7}, {4, 8}, {5, 8}, {6, 8}, {5, 9}};

constexpr plat::Color kBoxRing = Rgb(28, 81, 128);
constexpr plat::Color kGreyed = Rgb(202, 200, 187);

} // namespace

plat::Color BoxRamp(BoxLook look, int index) {
    // DrawBox asks only for 0 to 20, so the limits matter just for other callers, which get the
    // nearest end of the ramp.
    if (index < 0) index = 0;
    if (index > 20) index = 20;
    return kRamps[static_cast<int>(look)][index];
}

TXPCheckBox::TXPCheckBox(const QString& caption, QWidget* parent)
    : QCheckBox(caption, parent), images_(this) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TXPCheckBox::~TXPCheckBox() = default;

void TXPCheckBox::Register() {
    RegisterComponent("TXPCheckBox");
}

void TXPCheckBox::SetImages(TCustomImageList* list) {
    images_.Set(list);
}
void TXPCheckBox::SetIndex(int& field, int value) {
    field = value;
    repaint();
}
void TXPCheckBox::SetImageNormal(int i) {
    SetIndex(ImageNormal, i);
}
void TXPCheckBox::SetImageHover(int i) {
    SetIndex(ImageHover, i);
}
void TXPCheckBox::SetImageDown(int i) {
    SetIndex(ImageDown, i);
}
void TXPCheckBox::SetImageDisable(int i) {
    SetIndex(ImageDisable, i);
}
void TXPCheckBox::SetImageChecked(int i) {
    SetIndex(ImageChecked, i);
}
void TXPCheckBox::SetImageCheckedHover(int i) {
    SetIndex(ImageCheckedHover, i);
}
void TXPCheckBox::SetImageCheckedDown(int i) {
    SetIndex(ImageCheckedDown, i);
}
void TXPCheckBox::SetImageCheckedDisable(int i) {
    SetIndex(ImageCheckedDisable, i);
}

void TXPCheckBox::OnPaint(plat::Canvas& dc) {
    // Disabled outranks a press, and a press outranks hovering. Focus alone gives the hot look,
    // with or without pictures.
    if (!isEnabled())
        DrawDisabled(dc);
    else if (state_.FMouseDown)
        DrawPressed(dc);
    else if (state_.FMouseOver || focused_)
        DrawHot(dc);
    else
        DrawNormal(dc);
}

void TXPCheckBox::DrawBox(plat::Canvas& dc, BoxLook look, int image, int checkedImage) {
    dc.FillRect(plat::Rect{0, 0, width(), height()}, ParentBrushColor(this));
    // Only the full check counts: a partially checked box is drawn like an unchecked one.
    bool checked = checkState() == Qt::Checked;
    if (images_) {
        images_.Draw(dc, checked ? checkedImage : image);
        DrawCaption(dc);
        return;
    }
    int T = BoxTop();
    // The ramp index u + v - 2 is constant along each diagonal, so the shade runs from the top
    // left to the bottom right. Inside the ring u and v go from 1 to 11, which gives 0 at (1, 1)
    // and 20 at (11, 11).
    for (int v = 0; v <= 12; ++v) {
        for (int u = 0; u <= 12; ++u) {
            plat::Color c;
            // The ring is tested first. In the hot look the middle 7 by 7 square is then a flat
            // grey, which leaves the ramp visible as a band two pixels wide.
            if (u == 0 || v == 0 || u == 12 || v == 12)
                c = kBoxRing;
            else if (look == BoxLook::Hot && u >= 3 && u <= 9 && v >= 3 && v <= 9)
                c = Rgb(231, 231, 227);
            else
                c = BoxRamp(look, u + v - 2);
            dc.SetPixel(1 + u, T + v, c);
        }
    }
    // The tick has to follow the box pixels, which would otherwise paint over it.
    if (checked) DrawCheckMarker(dc);
    DrawCaption(dc);
}

void TXPCheckBox::DrawNormal(plat::Canvas& dc) {
    DrawBox(dc, BoxLook::Normal, ImageNormal, ImageChecked);
}
void TXPCheckBox::DrawHot(plat::Canvas& dc) {
    DrawBox(dc, BoxLook::Hot, ImageHover, ImageCheckedHover);
}
void TXPCheckBox::DrawPressed(plat::Canvas& dc) {
    DrawBox(dc, BoxLook::Pressed, ImageDown, ImageCheckedDown);
}

void TXPCheckBox::DrawDisabled(plat::Canvas& dc) {
    dc.FillRect(plat::Rect{0, 0, width(), height()}, ParentBrushColor(this));
    bool checked = checkState() == Qt::Checked;
    if (images_) {
        images_.Draw(dc, checked ? ImageCheckedDisable : ImageDisable);
        DrawCaption(dc);
        return;
    }
    int T = BoxTop();
    // The frame encloses the same 13 by 13 area as the enabled box, but its inside keeps the
    // parent's colour.
    dc.FrameRect(plat::Rect{1, T, 14, T + 13}, kGreyed);
    if (checked) DrawCheckMarker(dc);
    DrawCaption(dc);
}

void TXPCheckBox::DrawCheckMarker(plat::Canvas& dc) {
    // The colour depends on the enabled state, so DrawBox and DrawDisabled can share the tick.
    plat::Color c = isEnabled() ? Rgb(33, 161, 33) : kGreyed;
    int T = BoxTop();
    for (const UV& p : kTick)
        dc.SetPixel(1 + p.u, T + p.v, c);
}

void TXPCheckBox::DrawCaption(plat::Canvas& dc) {
    int W = width(), H = height();
    if (W <= 17 || H <= 0) return;
    // The box ends at column 13, so text from column 19 leaves a gap of five pixels. Long captions
    // wrap onto further lines.
    DrawCaptionText(dc, this, plat::QStringToGbk(text()), plat::Rect{19, 0, W, H}, plat::DT_WORDBREAK);
    // With pictures, focus follows hasFocus() alone, while below a held mouse button counts too.
    // OnFocusChange returns at once when nothing changed, so the update() it schedules cannot keep
    // the control painting forever.
    if (images_) {
        OnFocusChange(hasFocus());
        return;
    }
    if (state_.FMouseDown || hasFocus()) {
        if (!focused_) {
            focused_ = 1;
            if (OnEnter) OnEnter(this);
        }
    } else if (focused_) {
        focused_ = 0;
        if (OnExit) OnExit(this);
    }
}

void TXPCheckBox::paintEvent(QPaintEvent* e) {
    PaintFace(this, e, [this](plat::Canvas& c) { OnPaint(c); });
}

// The whole control is the click target, as a standard check box's window is.
bool TXPCheckBox::hitButton(const QPoint& pos) const {
    // The stock QCheckBox reacts only over its indicator and label, at places the style decides;
    // this control draws both itself.
    return rect().contains(pos);
}

void TXPCheckBox::OnMouseMove(uint32_t keys, int x, int y) {
    if (state_.OnMouseMove(keys, x, y, width(), height())) repaint();
}
void TXPCheckBox::OnMouseLeave() {
    if (state_.OnMouseLeave()) repaint();
}
void TXPCheckBox::OnLButtonDown() {
    if (state_.OnLButtonDown()) repaint();
}
void TXPCheckBox::OnLButtonUp() {
    if (state_.OnLButtonUp()) repaint();
}

void TXPCheckBox::OnFocusChange(bool focused) {
    // DrawCaption may have recorded the change during a paint, and this test keeps the events from
    // being raised again.
    if (focused == (focused_ != 0)) return;
    focused_ = focused ? 1 : 0;
    if (focused && OnEnter) OnEnter(this);
    if (!focused && OnExit) OnExit(this);
    update();
}

void TXPCheckBox::mouseMoveEvent(QMouseEvent* e) {
    QCheckBox::mouseMoveEvent(e);
    OnMouseMove(MouseKeys(e), MouseX(e), MouseY(e));
}
void TXPCheckBox::mousePressEvent(QMouseEvent* e) {
    QCheckBox::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) OnLButtonDown();
}
void TXPCheckBox::mouseReleaseEvent(QMouseEvent* e) {
    QCheckBox::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton) OnLButtonUp();
}
void TXPCheckBox::leaveEvent(QEvent* e) {
    QCheckBox::leaveEvent(e);
    OnMouseLeave();
}
void TXPCheckBox::focusInEvent(QFocusEvent* e) {
    QCheckBox::focusInEvent(e);
    OnFocusChange(true);
}
void TXPCheckBox::focusOutEvent(QFocusEvent* e) {
    QCheckBox::focusOutEvent(e);
    OnFocusChange(false);
}
void TXPCheckBox::changeEvent(QEvent* e) {
    QCheckBox::changeEvent(e);
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::PaletteChange) update();
}
void TXPCheckBox::checkStateSet() {
    // Qt calls this when the state is set from code, and nextCheckState when the user clicks. Both
    // schedule a paint because the tick is read from checkState() at that time.
    QCheckBox::checkStateSet();
    update();
}
void TXPCheckBox::nextCheckState() {
    QCheckBox::nextCheckState();
    update();
}

} // namespace controls
