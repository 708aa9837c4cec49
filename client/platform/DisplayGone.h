// The window system going under the program: a window of the program that another client destroys,
// and the connection to the window system lost as a whole (the X server gone).
#pragma once

#include <functional>

namespace plat {

// The connection to the window system lost (the X server gone): Qt says so ("The X11 connection broke")
// and ends the process at once from inside its event loop, with exit status 1, so neither the program's
// close nor anything queued runs. save, set here (empty: none), runs on the UI thread at that moment with
// every window and object still there, to write what the program's end would have written; the process
// then ends with the same status, without running the global objects' destructors under threads that
// still work. A save that the program's own end made unnecessary is taken back with an empty function.
void SaveWhenTheDisplayIsLost(std::function<void()> save);

// From here on (the program's entry calls it once its application exists), any other top-level window
// of the program that another client of the window system destroys ends as its Cancel would: a dialog or
// message box is rejected, which ends the modal loop it runs as Esc would, and any other window is
// closed; a later show of it makes a new native window. Nothing on platforms without such events.
void WatchWindowsTakenAway();

} // namespace plat
