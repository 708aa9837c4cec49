// Keyboard state from the GUI toolkit.
#include "Keyboard.h"

#include "Clock.h"

#include <QEvent>
#include <QGuiApplication>

#include <atomic>

namespace plat {

// Reads the modifier keys afresh from Qt on each call, and keeps the time of the last input in
// g_lastInput, which an event filter on the application updates. Without an application object the
// modifiers read as up.
KeyboardState CurrentKeyboardState() {
    KeyboardState st;
    if (!QGuiApplication::instance()) return st;
    Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    st.ctrl = mods & Qt::ControlModifier;
    st.shift = mods & Qt::ShiftModifier;
    st.alt = mods & Qt::AltModifier;
    return st;
}

namespace {

std::atomic<uint32_t> g_lastInput{0};

class InputWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            g_lastInput = TickCount();
            break;
        default:
            break;
        }
        // False lets the event go on to its receiver.
        return false;
    }
};

} // namespace

uint32_t LastInputTick() {
    static InputWatch* watch = nullptr;
    // Until an application object exists, each call returns 0 and the next tries again to install
    // the filter.
    if (!watch && QGuiApplication::instance()) {
        watch = new InputWatch;
        watch->setParent(QGuiApplication::instance());
        QGuiApplication::instance()->installEventFilter(watch);
        g_lastInput = TickCount();
    }
    return g_lastInput;
}

} // namespace plat
