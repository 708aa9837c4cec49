// TXemoScrollBar: a scroll bar whose face an OnDraw handler may paint; without one, the style's face
// kept while its look is unchanged.
#pragma once

#include "Cachedscrollbar.h"
#include "Controlpack.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

namespace controls {

class TXemoScrollBar : public TCachedScrollBar {
public:
    explicit TXemoScrollBar(Qt::Orientation o = Qt::Horizontal, QWidget* parent = nullptr)
        : TCachedScrollBar(o, parent) {}
    static void Register() { RegisterComponent("TXemoScrollBar"); }
    std::function<void(TXemoScrollBar*, plat::Canvas& dc, const plat::Rect* pRect)> OnDraw;
    // A gesture of the left button on the bar (arrow, track or thumb): pressed, then released once it
    // ends, however many steps the held button repeated in between. The bar's own menu (the right button)
    // ends a gesture and starts none: its release goes to the menu.
    std::function<void()> OnGestureStart, OnGestureEnd;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) {
            if (!gesture_ && OnGestureStart) OnGestureStart();
            gesture_ = true;
        }
        TCachedScrollBar::mousePressEvent(e);
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        EndGesture();
        TCachedScrollBar::contextMenuEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        TCachedScrollBar::mouseReleaseEvent(e);
        EndGesture();
    }
    void hideEvent(QHideEvent* e) override {
        TCachedScrollBar::hideEvent(e);
        EndGesture();
    }
    void paintEvent(QPaintEvent* e) override {
        if (!OnDraw) return TCachedScrollBar::paintEvent(e);
        PaintFace(this, e, [this](plat::Canvas& c) {
            plat::Rect r{0, 0, width(), height()};
            OnDraw(this, c, &r);
        });
    }

private:
    void EndGesture() {
        if (!gesture_) return;
        gesture_ = false;
        if (OnGestureEnd) OnGestureEnd();
    }
    bool gesture_ = false;
};

} // namespace controls
