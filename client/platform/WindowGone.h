// A top-level window that the window system destroys behind the program's back: another X client
// destroys it (xdotool windowclose, a session's clean-up), which Qt takes in silence, leaving the program
// running without its window.
#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace plat {

// While the returned watch lives, gone() is called (on the UI thread, from the event loop that reads the
// window system's events) when the native window of the widget is destroyed by another client of the
// window system. The program's own end of the window (a close, Qt making the window anew) calls nothing.
// Null when the platform has no such events (offscreen runs).
class WindowGoneWatch {
public:
    virtual ~WindowGoneWatch() = default;
};
std::unique_ptr<WindowGoneWatch> WatchWindowGone(QWidget* window, std::function<void()> gone);

} // namespace plat
