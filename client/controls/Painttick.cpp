// The steady paint tick: one timer for every widget, areas gathered per widget.
#include "Painttick.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace controls {
namespace {

// Gathers repaint areas and deferred work per widget and lets them go together when a single-shot
// timer fires. The free functions at the end forward to one shared Ticker, built on first use. A
// new entry starts the timer if it is idle, and Flush empties the list. An event filter on the
// application flushes at once on key, button or wheel input, and from then until control is back
// in the event loop requests bypass the list.
class Ticker : public QObject {
public:
    Ticker() {
        timer_.setSingleShot(true);
        timer_.setInterval(kPaintTickMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Flush(); });
        // The application object must exist before the first call into the ticker, or no filter is
        // installed and input does not hurry the tick.
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    }

    void Add(QWidget* w, const QRegion& area) {
        if (!on_ || inputTurn_) {
            w->update(area);
            return;
        }
        Entry(w).area += area;
    }

    void AddCatchUp(QWidget* w, std::function<void()> catchUp) {
        if (!on_ || inputTurn_) {
            catchUp();
            return;
        }
        Waiting& entry = Entry(w);
        // Later catch-ups are dropped, so a catch-up has to read the widget's state when it runs
        // and not rely on what was captured at the request.
        if (!entry.catchUp) entry.catchUp = std::move(catchUp);
    }

    // A catch-up may ask for the next tick again: what it asks for waits for that tick.
    void Flush() {
        timer_.stop();
        std::vector<Waiting> due;
        // The list is swapped out first because a catch-up may add entries, which would invalidate
        // the loop if it ran over waiting_ itself.
        due.swap(waiting_);
        for (Waiting& w : due) {
            if (w.widget && w.catchUp) w.catchUp();
            // The widget is tested again because its catch-up may have destroyed it; the QPointer
            // is then null.
            if (w.widget && !w.area.isEmpty()) w.widget->update(w.area);
        }
    }

    bool Pending() const { return !waiting_.empty(); }

    void SetOn(bool on) {
        on_ = on;
        // on_ is already false here, so requests made by the catch-ups go straight through.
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
                // The zero timer clears the flag once the event loop runs again, after this input
                // has been delivered.
                QTimer::singleShot(0, this, [this] { inputTurn_ = false; });
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    struct Waiting {
        QPointer<QWidget> widget;
        QRegion area;
        std::function<void()> catchUp;
    };

    Waiting& Entry(QWidget* w) {
        for (Waiting& e : waiting_)
            if (e.widget == w) return e;
        if (!timer_.isActive()) timer_.start();
        // The reference holds only until the next entry is added, so callers use it at once.
        return waiting_.emplace_back(Waiting{w, {}, {}});
    }

    QTimer timer_;
    std::vector<Waiting> waiting_;
    bool on_ = true;
    bool inputTurn_ = false;
};

Ticker& TheTicker() {
    // The ticker is never deleted, which keeps its timer out of static destruction at exit.
    static Ticker* ticker = new Ticker();
    return *ticker;
}

} // namespace

void UpdateOnTick(QWidget* w, const QRegion& area) {
    if (w && !area.isEmpty()) TheTicker().Add(w, area);
}

void CatchUpOnTick(QWidget* w, std::function<void()> catchUp) {
    if (w && catchUp) TheTicker().AddCatchUp(w, std::move(catchUp));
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
