// What the window shows of a widget now: its part of the window's backing store (under the offscreen
// platform too), as opposed to what painting the widget again would give.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QScreen>
#include <QWidget>

namespace e2e {

inline QImage OnScreen(QWidget* w) {
    QWidget* window = w->window();
    const QPoint at = w->mapTo(window, QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace e2e
