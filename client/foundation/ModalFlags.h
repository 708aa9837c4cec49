// The process-wide flags that keep the frame's key routing and hot keys away from a modal dialog or from a
// view's typed input, and the guard that raises them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

// Set while the keyboard search pop-up or a modal dialog of the frame is shown: the frame's message hook
// passes keys on untouched.
extern uint8_t KeyRoutingPaused;
// Set while a modal dialog of the frame or of a view is shown.
extern uint8_t ModalDialogOpen;
// Set while a view's dialog with typed input is shown, or while a view's web page or search box has the
// keyboard: no hot key of the frame runs. Activating a pane clears it (and KeyRoutingPaused).
extern uint8_t HotkeysSuspended;
// Raises process-wide flags (KeyRoutingPaused, ModalDialogOpen, HotkeysSuspended) for as long as it lives
// and then puts back the value each flag had before, also when the scope is left early or by an
// exception. Every "raise a key or modal flag, run something, lower it" goes through it, so no path can
// leave a flag standing.
class FlagGuard {
public:
    FlagGuard(std::initializer_list<uint8_t*> flags);
    ~FlagGuard() { Release(); }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;
    // Puts the flags back now; the destructor then does nothing.
    void Release();

private:
    struct Held {
        uint8_t* flag;
        uint8_t was;
    };
    std::array<Held, 3> held_{};
    size_t count_ = 0;
};
