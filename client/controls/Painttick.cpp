// The steady paint tick: one timer for every widget, areas gathered per widget.
#include "Painttick.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>
#include <vector>

namespace controls {
namespace {

class Ticker : public QObject {
public:
    Ticker() {
        timer_.setSingleShot(true);
        timer_.setInterval(kPaintTickMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Flush(); });
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    }

    void Add(QWidget* w, const QRegion& area) {
        if (!on_ || inputTurn_) {
            w->update(area);
            return;
        }
        for (auto& [widget, region] : waiting_)
            if (widget == w) {
                region += area;
                return;
            }
        waiting_.emplace_back(w, area);
        if (!timer_.isActive()) timer_.start();
    }

    void Flush() {
        timer_.stop();
        std::vector<std::pair<QPointer<QWidget>, QRegion>> due;
        due.swap(waiting_);
        for (auto& [widget, region] : due)
            if (widget) widget->update(region);
    }

    bool Pending() const { return !waiting_.empty(); }

    void SetOn(bool on) {
        on_ = on;
        if (!on) Flush();
    }

protected:
    // User input shows what waits at once, and what the input itself changes is not held back.
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            if (!inputTurn_) {
                inputTurn_ = true;
                if (!waiting_.empty()) Flush();
                QTimer::singleShot(0, this, [this] { inputTurn_ = false; });
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    QTimer timer_;
    std::vector<std::pair<QPointer<QWidget>, QRegion>> waiting_;
    bool on_ = true;
    bool inputTurn_ = false;
};

Ticker& TheTicker() {
    static Ticker* ticker = new Ticker();
    return *ticker;
}

} // namespace

void UpdateOnTick(QWidget* w, const QRegion& area) {
    if (w && !area.isEmpty()) TheTicker().Add(w, area);
}

void FlushTickedUpdates() {
    TheTicker().Flush();
}

bool TickedUpdatesPending() {
    return TheTicker().Pending();
}

void SetPaintTick(bool on) {
    TheTicker().SetOn(on);
}

} // namespace controls
