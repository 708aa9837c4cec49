// The keyboard's modifier and lock state at the moment of asking.
#pragma once

namespace plat {

struct KeyboardState {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    // Keypad digits reach the program as the numeric-keypad keys only while Num Lock is on; with it
    // off they arrive as the navigation keys, so a keypad digit key always means Num Lock on.
    bool numLock = true;
};

KeyboardState CurrentKeyboardState();

} // namespace plat
