// TXemoScrollBar: a scroll bar whose face an OnDraw handler may paint.
#pragma once

#include "Controlpack.h"

#include <QScrollBar>

namespace controls {

class TXemoScrollBar : public QScrollBar {
public:
    explicit TXemoScrollBar(Qt::Orientation o = Qt::Horizontal, QWidget* parent = nullptr)
        : QScrollBar(o, parent) {}
    static void Register() { RegisterComponent("TXemoScrollBar"); }
    std::function<void(TXemoScrollBar*, plat::Canvas& dc, const plat::Rect* pRect)> OnDraw;

protected:
    void paintEvent(QPaintEvent* e) override {
        if (!OnDraw) return QScrollBar::paintEvent(e);
        PaintFace(this, e, [this](plat::Canvas& c) {
            plat::Rect r{0, 0, width(), height()};
            OnDraw(this, c, &r);
        });
    }
};

} // namespace controls
