// SIGTERM and SIGHUP through a self-pipe: the handler writes the signal's number, a socket notifier on
// the pipe's reading end hands it to the program from the event loop.
#include "EndSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace plat {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};

// The pipe's writing end for the handler; -1 while no watch lives.
volatile sig_atomic_t g_writeFd = -1;

void OnEndSignal(int sig) {
    const int saved = errno;
    const int fd = g_writeFd;
    if (fd >= 0) {
        const unsigned char b = static_cast<unsigned char>(sig);
        // A full pipe already holds a signal the program has yet to read: this one may go.
        [[maybe_unused]] const ssize_t n = ::write(fd, &b, 1);
    }
    errno = saved;
}

class Watch : public EndSignalWatch {
public:
    bool Start(std::function<void(int)> onSignal) {
        if (g_writeFd >= 0) return false; // one watch at a time
        if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
            fds_[0] = fds_[1] = -1;
            return false;
        }
        onSignal_ = std::move(onSignal);
        notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { Drain(); });
        g_writeFd = fds_[1];
        struct sigaction sa {};
        sa.sa_handler = OnEndSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (size_t i = 0; i < std::size(kSignals); ++i)
            installed_[i] = ::sigaction(kSignals[i], &sa, &former_[i]) == 0;
        return installed_[0] || installed_[1];
    }

    ~Watch() override {
        for (size_t i = 0; i < std::size(kSignals); ++i)
            if (installed_[i]) ::sigaction(kSignals[i], &former_[i], nullptr);
        if (g_writeFd == fds_[1]) g_writeFd = -1;
        notifier_.reset();
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }

private:
    void Drain() {
        // What came since the last look is told once, as the last thing done: the call may end the watch.
        int last = 0;
        unsigned char buf[16];
        for (ssize_t n; (n = ::read(fds_[0], buf, sizeof buf)) > 0;)
            last = buf[n - 1];
        if (!last) return;
        std::function<void(int)> call = onSignal_;
        call(last);
    }

    int fds_[2] = {-1, -1};
    std::function<void(int)> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction former_[std::size(kSignals)]{};
    bool installed_[std::size(kSignals)] = {};
};

} // namespace

std::unique_ptr<EndSignalWatch> WatchEndSignals(std::function<void(int signal)> onSignal) {
    auto w = std::make_unique<Watch>();
    if (!w->Start(std::move(onSignal))) return nullptr;
    return w;
}

} // namespace plat
