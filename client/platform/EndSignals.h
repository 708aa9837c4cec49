// The signals that end a desktop session's programs (SIGTERM at a logout or shutdown, SIGHUP when the
// session or its terminal goes), delivered to the program on its UI thread as an ordinary event.
#pragma once

#include <functional>
#include <memory>

namespace plat {

// While the returned watch lives, every SIGTERM and SIGHUP the process receives calls onSignal with the
// signal's number from the event loop of the thread that made the watch; nothing but a byte written to a
// pipe happens inside the signal handler. The signals' former handling comes back when the watch goes.
// Null when the pipe or the handlers cannot be set up (the signals then keep their former handling).
class EndSignalWatch {
public:
    virtual ~EndSignalWatch() = default;
};
std::unique_ptr<EndSignalWatch> WatchEndSignals(std::function<void(int signal)> onSignal);

} // namespace plat
