// Helpers of the control tests: synthetic mouse events and pixel reads of a rendered face.
#pragma once

#include "controls/Controlpack.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace testutil {

inline void SendMouse(QWidget* w, QEvent::Type type, int x, int y, Qt::MouseButton button,
                      Qt::MouseButtons held) {
    QPointF local(x, y);
    QMouseEvent e(type, local, w->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
inline void Move(QWidget* w, int x, int y, Qt::MouseButtons held = Qt::NoButton) {
    SendMouse(w, QEvent::MouseMove, x, y, Qt::NoButton, held);
}
inline void Press(QWidget* w, int x, int y) {
    SendMouse(w, QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
}
inline void Release(QWidget* w, int x, int y) {
    SendMouse(w, QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton);
}
inline void DoubleClick(QWidget* w, int x, int y) {
    SendMouse(w, QEvent::MouseButtonDblClick, x, y, Qt::LeftButton, Qt::LeftButton);
}
inline void Leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// The colour of a pixel of the widget's face as it paints now.
inline plat::Color Pixel(const QImage& img, int x, int y) {
    QRgb v = img.pixel(x, y);
    return plat::Rgb(qRed(v), qGreen(v), qBlue(v));
}

// A parent of a known colour for a control whose background follows its parent.
inline QWidget* MakeParent(QColor colour, int w = 300, int h = 200) {
    auto* p = new QWidget;
    p->resize(w, h);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, colour);
    p->setPalette(pal);
    return p;
}

} // namespace testutil
