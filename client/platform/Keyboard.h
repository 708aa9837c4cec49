// The keyboard's modifier and lock state at the moment of asking.
#pragma once

#include <cstdint>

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

// The tick count (TickCount) of the last key or mouse input the program's windows received; the first
// call starts the watch and counts as input.
uint32_t LastInputTick();

} // namespace plat
