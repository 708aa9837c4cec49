// TOwnerDrawPanel: owner painting, cursor and hit-test hooks that move and size the panel, size limits.
#include "Ownerdrawpanel.h"

#include <QMouseEvent>

namespace controls {

// Lets handlers paint a widget and decide what each point of it means to the mouse. On a left
// press, a hit-test answer other than HTCLIENT starts a drag, held in dragHit_, dragStart_ and
// startGeometry_ until a button is released. Moves set the geometry from that start while a drag
// runs, and otherwise choose the cursor. A left press in the client area goes to OnLButtonDown or,
// without it, to OnMouseDown.
TOwnerDrawPanel::TOwnerDrawPanel(QWidget* parent) : QWidget(parent) {
    // Qt does not erase the background of an opaque widget, so an OnDraw handler has to cover the
    // whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends moves only while a button is held, and the cursor would not
    // follow the hit test.
    setMouseTracking(true);
    resize(185, 41);
}

void TOwnerDrawPanel::OnPaint(plat::Canvas& dc) {
    plat::Rect r{0, 0, width(), height()};
    if (OnDraw) {
        OnDraw(this, dc, &r);
        return;
    }
    dc.FillRect(r, ColorToRGB(Color));
}

void TOwnerDrawPanel::paintEvent(QPaintEvent* e) {
    PaintFace(this, e, [this](plat::Canvas& c) { OnPaint(c); });
}

int TOwnerDrawPanel::HitTest(int screenX, int screenY) {
    int result = HTCLIENT;
    // The result is preset to HTCLIENT, so a handler that leaves it alone gets ordinary client
    // behaviour.
    if (OnNcHittest) OnNcHittest(this, static_cast<int16_t>(screenX), static_cast<int16_t>(screenY), &result);
    return result;
}

void TOwnerDrawPanel::ApplyLimits(QRect& r) {
    if (!OnGetMinMaxInfo) return;
    MINMAXINFO mmi{};
    // The handler finds 0 and 32767 already filled in and needs to change only the limits it cares
    // about. Its maximum must not fall below its minimum, as std::clamp requires.
    mmi.ptMinTrackSize = plat::Point{0, 0};
    mmi.ptMaxTrackSize = plat::Point{32767, 32767};
    OnGetMinMaxInfo(this, &mmi);
    r.setWidth(std::clamp(r.width(), mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
    r.setHeight(std::clamp(r.height(), mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
}

void TOwnerDrawPanel::mousePressEvent(QMouseEvent* e) {
    QPoint g = e->globalPosition().toPoint();
    int hit = HitTest(g.x(), g.y());
    if (hit != HTCLIENT && e->button() == Qt::LeftButton) {
        // Caption and border answers move and size the panel as a window frame would.
        dragHit_ = hit;
        dragStart_ = g;
        startGeometry_ = geometry();
        return;
    }
    if (e->button() == Qt::LeftButton && OnLButtonDown) return OnLButtonDown(this, MouseX(e), MouseY(e));
    // Only a press that was not taken by OnLButtonDown can become a click.
    if (e->button() == Qt::LeftButton) basePressed_ = true;
    if (OnMouseDown) OnMouseDown(this, MouseX(e), MouseY(e));
}

void TOwnerDrawPanel::mouseMoveEvent(QMouseEvent* e) {
    QPoint g = e->globalPosition().toPoint();
    // Zero means no drag; none of the hit-test codes has that value.
    if (dragHit_ == 0) {
        bool handled = false;
        int hit = HitTest(g.x(), g.y());
        if (OnSetCursor) OnSetCursor(this, hit, &handled);
        if (handled) return;
        switch (hit) {
        case HTLEFT:
        case HTRIGHT:
            setCursor(Qt::SizeHorCursor);
            break;
        case HTTOP:
        case HTBOTTOM:
            setCursor(Qt::SizeVerCursor);
            break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
            setCursor(Qt::SizeFDiagCursor);
            break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
            setCursor(Qt::SizeBDiagCursor);
            break;
        default:
            unsetCursor();
            break;
        }
        return;
    }
    // The distance is taken from the start of the drag in screen coordinates, so the panel's own
    // movement does not disturb it. A press at x 300 and a move to 320 put a left edge of 100 at
    // 120, however many moves came between.
    QPoint d = g - dragStart_;
    QRect r = startGeometry_;
    if (dragHit_ == HTCAPTION) {
        r.translate(d);
    } else {
        // A corner code passes one horizontal and one vertical test, so both of its edges move.
        if (dragHit_ == HTLEFT || dragHit_ == HTTOPLEFT || dragHit_ == HTBOTTOMLEFT)
            r.setLeft(r.left() + d.x());
        if (dragHit_ == HTRIGHT || dragHit_ == HTTOPRIGHT || dragHit_ == HTBOTTOMRIGHT)
            r.setRight(r.right() + d.x());
        if (dragHit_ == HTTOP || dragHit_ == HTTOPLEFT || dragHit_ == HTTOPRIGHT) r.setTop(r.top() + d.y());
        if (dragHit_ == HTBOTTOM || dragHit_ == HTBOTTOMLEFT || dragHit_ == HTBOTTOMRIGHT)
            r.setBottom(r.bottom() + d.y());
        ApplyLimits(r);
    }
    setGeometry(r);
}

void TOwnerDrawPanel::mouseReleaseEvent(QMouseEvent* e) {
    // The release that ends a drag reports neither OnLButtonUp nor a click.
    if (dragHit_ != 0) {
        dragHit_ = 0;
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    bool pressed = basePressed_;
    basePressed_ = false;
    if (OnLButtonUp) return OnLButtonUp(this, MouseX(e), MouseY(e));
    if (pressed && rect().contains(e->position().toPoint()) && OnClick) OnClick(this);
}

} // namespace controls
