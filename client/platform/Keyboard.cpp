// Keyboard state from the GUI toolkit.
#include "Keyboard.h"

#include <QGuiApplication>

namespace plat {

KeyboardState CurrentKeyboardState() {
    KeyboardState st;
    if (!QGuiApplication::instance()) return st;
    Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    st.ctrl = mods & Qt::ControlModifier;
    st.shift = mods & Qt::ShiftModifier;
    st.alt = mods & Qt::AltModifier;
    return st;
}

} // namespace plat
