// Steps of the benchmarks that run the staged program through its entry (the end-to-end harness): the
// boot clock, a tight wait on the UI thread, and the stamp of a widget's first paint.
#pragma once

#include "../tests/e2e/E2eHarness.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <atomic>
#include <ctime>
#include <functional>

#include <unistd.h>

namespace bench {

// Milliseconds since boot, the clock the kernel stamps a process's start with.
inline double BootMs() {
    timespec t{};
    clock_gettime(CLOCK_BOOTTIME, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Polls cond on the UI thread until it holds (a tight loop: the figure is the time it first holds).
inline bool Await(e2e::Driver& d, const std::function<bool()>& cond, double timeoutMs = 60000) {
    const double until = BootMs() + timeoutMs;
    while (!d.Ui(cond)) {
        if (BootMs() > until) return false;
        usleep(1000);
    }
    return true;
}

// Stamps the end of the first paint of a widget of class W (or of a widget inside one) that begins with
// shows(w) true: the stamp is taken when the paint has returned to the event loop.
template <class W> class FirstPaintWhen : public QObject {
public:
    explicit FirstPaintWhen(std::function<bool(W*)> shows) : shows_(std::move(shows)) {}
    std::atomic<double> at{0};

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() != QEvent::Paint || at.load() > 0 || armed_) return false;
        for (QObject* o = obj; o; o = o->parent())
            if (auto* w = dynamic_cast<W*>(o)) {
                if (!shows_(w)) return false;
                armed_ = true;
                QTimer::singleShot(0, this, [this] { at = BootMs(); });
                return false;
            }
        return false;
    }

private:
    std::function<bool(W*)> shows_;
    bool armed_ = false;
};

template <class W> FirstPaintWhen<W>* StampFirstPaint(e2e::Driver& d, std::function<bool(W*)> shows) {
    return d.Ui([&] {
        auto* f = new FirstPaintWhen<W>(std::move(shows));
        f->setParent(qApp);
        qApp->installEventFilter(f);
        return f;
    });
}

} // namespace bench
