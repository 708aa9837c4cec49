// The window system's destroy notices of the program's windows, read from the X connection's events.
#include "WindowGone.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <xcb/xcb.h>

namespace plat {

namespace {

class XDestroyWatch : public WindowGoneWatch, public QAbstractNativeEventFilter {
public:
    XDestroyWatch(QWidget* window, std::function<void()> gone) : window_(window), gone_(std::move(gone)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~XDestroyWatch() override {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !message) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) != XCB_DESTROY_NOTIFY) return false;
        const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
        // The program's own destroy of its window has taken the window's id from the widget by the time
        // its notice comes back; a window that is still the widget's was destroyed by someone else.
        if (!window_ || window_->internalWinId() == 0 ||
            static_cast<xcb_window_t>(window_->internalWinId()) != destroyed->window)
            return false;
        if (gone_) gone_();
        return false;
    }

private:
    QPointer<QWidget> window_;
    std::function<void()> gone_;
};

} // namespace

std::unique_ptr<WindowGoneWatch> WatchWindowGone(QWidget* window, std::function<void()> gone) {
    if (!window || !QCoreApplication::instance() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return std::make_unique<XDestroyWatch>(window, std::move(gone));
}

} // namespace plat
