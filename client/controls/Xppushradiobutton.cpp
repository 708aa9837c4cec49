// TXPPushRadioButton: the push-button looks of TXPButton chosen by press, check and hover.
#include "Xppushradiobutton.h"
#include "platform/QtText.h"

#include <QMouseEvent>

namespace controls {

// Draws a radio button as a push button whose face depends on its enabled, pressed, checked and
// hover state. Mouse events go to QRadioButton first, then to the HoverPress state, which answers
// whether a repaint is due. Painting runs from paintEvent to OnPaint, which fills the background,
// draws the face for CurrentLook and supplies the caption as a callback.
TXPPushRadioButton::TXPPushRadioButton(const QString& caption, QWidget* parent)
    : QRadioButton(caption, parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TXPPushRadioButton::Register() {
    RegisterComponent("TXPPushRadioButton");
}

// The order of the tests decides: a disabled button never looks pressed, even when checked, and a
// checked one stays Pressed under the mouse instead of turning Hot.
XPLook TXPPushRadioButton::CurrentLook() const {
    if (!isEnabled()) return XPLook::Disabled;
    if (state_.FMouseDown || isChecked()) return XPLook::Pressed;
    if (state_.FMouseOver) return XPLook::Hot;
    return XPLook::Normal;
}

void TXPPushRadioButton::OnPaint(plat::Canvas& dc) {
    // WA_OpaquePaintEvent stops Qt from clearing the widget, so this fill must cover it all before
    // the face is drawn.
    dc.FillRect(plat::Rect{0, 0, width(), height()}, ParentBrushColor(this));
    DrawXPButtonFace(dc, width(), height(), CurrentLook(), [&]() { DrawCaption(dc); });
}

void TXPPushRadioButton::DrawCaption(plat::Canvas& dc) {
    plat::Rect r{4, 4, width() - 4, height() - 4};
    // At a width or height of 8 or less the 4-pixel margins leave nothing, and the handler is not
    // called either.
    if (r.left >= r.right || r.top >= r.bottom) return;
    if (OnDrawCaption) {
        OnDrawCaption(this, dc, &r);
        return;
    }
    DrawCaptionText(dc, this, plat::QStringToGbk(text()), r,
                    plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE | plat::DT_END_ELLIPSIS);
}

void TXPPushRadioButton::paintEvent(QPaintEvent*) {
    PaintFace(this, nullptr, [this](plat::Canvas& c) { OnPaint(c); });
}

bool TXPPushRadioButton::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void TXPPushRadioButton::OnMouseMove(uint32_t keys, int x, int y) {
    if (state_.OnMouseMove(keys, x, y, width(), height())) repaint();
}
void TXPPushRadioButton::OnMouseLeave() {
    if (state_.OnMouseLeave()) repaint();
}
void TXPPushRadioButton::OnLButtonDown() {
    if (state_.OnLButtonDown()) repaint();
}
void TXPPushRadioButton::OnLButtonUp() {
    if (state_.OnLButtonUp()) repaint();
}

void TXPPushRadioButton::mouseMoveEvent(QMouseEvent* e) {
    QRadioButton::mouseMoveEvent(e);
    OnMouseMove(MouseKeys(e), MouseX(e), MouseY(e));
}
void TXPPushRadioButton::mousePressEvent(QMouseEvent* e) {
    QRadioButton::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) OnLButtonDown();
}
void TXPPushRadioButton::mouseReleaseEvent(QMouseEvent* e) {
    QRadioButton::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton) OnLButtonUp();
}
void TXPPushRadioButton::leaveEvent(QEvent* e) {
    QRadioButton::leaveEvent(e);
    OnMouseLeave();
}
void TXPPushRadioButton::changeEvent(QEvent* e) {
    QRadioButton::changeEvent(e);
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::PaletteChange) update();
}
// setChecked from code changes the look without any mouse event, so the redraw is requested here.
void TXPPushRadioButton::checkStateSet() {
    QRadioButton::checkStateSet();
    update();
}

} // namespace controls
