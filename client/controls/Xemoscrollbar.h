// TXemoScrollBar: a scroll bar whose face an OnDraw handler may paint; without one, the style's face
// kept while its look is unchanged.
#pragma once

#include "Cachedscrollbar.h"
#include "Controlpack.h"

namespace controls {

class TXemoScrollBar : public TCachedScrollBar {
public:
    explicit TXemoScrollBar(Qt::Orientation o = Qt::Horizontal, QWidget* parent = nullptr)
        : TCachedScrollBar(o, parent) {}
    static void Register() { RegisterComponent("TXemoScrollBar"); }
    std::function<void(TXemoScrollBar*, plat::Canvas& dc, const plat::Rect* pRect)> OnDraw;

protected:
    void paintEvent(QPaintEvent* e) override {
        if (!OnDraw) return TCachedScrollBar::paintEvent(e);
        PaintFace(this, e, [this](plat::Canvas& c) {
            plat::Rect r{0, 0, width(), height()};
            OnDraw(this, c, &r);
        });
    }
};

} // namespace controls
