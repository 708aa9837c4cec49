// The window system's destroy notices of the program's windows, read from the X connection's events.
#include "WindowGone.h"
#include "DisplayGone.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include <xcb/xcb.h>

namespace plat {

namespace {

// The windows with a watch of their own (the main window's end is the program's).
std::set<const QWidget*>& OwnWatches() {
    static std::set<const QWidget*> windows;
    return windows;
}

// The program's window (a top level) whose native window is the destroyed one, if any.
QWidget* WidgetOf(xcb_window_t window) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->internalWinId() != 0 && static_cast<xcb_window_t>(w->internalWinId()) == window) return w;
    return nullptr;
}

// Any other window of the program taken away ends as its Cancel would: a dialog (a message box among
// them) is rejected, as Esc rejects it, which ends the modal loop it runs (its exec, a question's), and
// any other window (a menu, a tool window) is closed. Its dead native window goes with it, so that a
// later show makes a new one; until then Qt would keep showing the window into nothing, and a modal
// dialog left so would block every other window of the program for good.
class TakenAwayWatch : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !message) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) != XCB_DESTROY_NOTIFY) return false;
        const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
        // The program's own destroy has taken the id from the widget by the time its notice comes.
        QWidget* w = WidgetOf(destroyed->window);
        if (!w || OwnWatches().count(w)) return false;
        // After the event's dispatch: the window may go in what its end sets off.
        QTimer::singleShot(0, w, [window = QPointer<QWidget>(w)] {
            if (!window) return;
            if (auto* dialog = qobject_cast<QDialog*>(window.data()))
                dialog->reject();
            else
                window->close();
            if (window && !window->isVisible())
                if (QWindow* handle = window->windowHandle()) handle->destroy();
        });
        return false;
    }
};

class XDestroyWatch : public WindowGoneWatch, public QAbstractNativeEventFilter {
public:
    XDestroyWatch(QWidget* window, std::function<void()> gone)
        : window_(window), key_(window), gone_(std::move(gone)) {
        OwnWatches().insert(key_);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~XDestroyWatch() override {
        OwnWatches().erase(key_);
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
    const QWidget* key_;
    std::function<void()> gone_;
};

std::mutex g_lostMutex;
std::function<void()> g_lostSave;
QtMessageHandler g_previousHandler = nullptr;

void PassOn(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (g_previousHandler)
        g_previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// Qt's xcb platform tells of the broken connection this way just before it calls exit(1).
void WatchForTheDisplayLost(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    PassOn(type, context, text);
    if (type != QtWarningMsg || !text.startsWith(QLatin1String("The X11 connection broke"))) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    std::function<void()> save;
    {
        std::lock_guard<std::mutex> lock(g_lostMutex);
        save = std::move(g_lostSave);
        g_lostSave = nullptr;
    }
    if (save) save();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

void SaveWhenTheDisplayIsLost(std::function<void()> save) {
    static std::once_flag installed;
    std::call_once(installed, [] { g_previousHandler = qInstallMessageHandler(WatchForTheDisplayLost); });
    std::lock_guard<std::mutex> lock(g_lostMutex);
    g_lostSave = std::move(save);
}

void WatchWindowsTakenAway() {
    if (!QCoreApplication::instance() || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    static TakenAwayWatch* watch = nullptr;
    if (watch) return;
    watch = new TakenAwayWatch;
    QCoreApplication::instance()->installNativeEventFilter(watch);
    // The filter goes with the application (a later one gets a watch of its own).
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] {
        delete watch;
        watch = nullptr;
    });
}

std::unique_ptr<WindowGoneWatch> WatchWindowGone(QWidget* window, std::function<void()> gone) {
    if (!window || !QCoreApplication::instance() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return std::make_unique<XDestroyWatch>(window, std::move(gone));
}

} // namespace plat
