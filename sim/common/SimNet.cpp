// Loopback listeners and blocking transfer helpers of the local servers.
#include "SimNet.h"

#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {
// A signal handler may portably write only an object of this type, so the handler does no more
// than set it.
volatile std::sig_atomic_t g_stop = 0;
void OnStopSignal(int) {
    g_stop = 1;
}
} // namespace

void WaitForStopSignal() {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    while (!g_stop)
        pause();
}

// Fills the bytes in memory order, which gives network order on any host: last = 1 is stored as 7F
// 00 00 01.
uint32_t LoopbackAddr(int last) {
    uint8_t b[4] = {127, 0, 0, static_cast<uint8_t>(last)};
    uint32_t a;
    std::memcpy(&a, b, 4);
    return a;
}

bool IsLoopback(uint32_t addr) {
    return reinterpret_cast<const uint8_t*>(&addr)[0] == 127;
}

bool SendAll(plat::SocketHandle s, const void* data, size_t len) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (len > 0) {
        // One send may take only part of the data, so the loop goes on with the rest. On failure
        // the bytes already sent stay sent.
        int n = plat::SockSend(s, p, static_cast<int32_t>(len));
        if (n <= 0) return false;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

bool RecvAll(plat::SocketHandle s, void* data, size_t len) {
    auto* p = static_cast<uint8_t*>(data);
    while (len > 0) {
        int n = plat::SockRecv(s, p, static_cast<int32_t>(len));
        // The peer closing early also ends here, with the buffer partly filled; a length of 0
        // succeeds without touching the socket.
        if (n <= 0) return false;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

void Pump(plat::SocketHandle a, plat::SocketHandle b, const std::atomic<bool>& stop) {
    uint8_t buf[16384];
    while (!stop) {
        pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        // The 100 ms limit makes an idle connection look at stop again. Both sockets are left open
        // for the caller.
        int n = poll(fds, 2, 100);
        if (n < 0) return;
        for (int i = 0; i < 2; ++i) {
            // Hang-ups and errors also lead to a read: data still queued is passed on, and the
            // failing read then ends the loop.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            plat::SocketHandle from = i == 0 ? a : b, to = i == 0 ? b : a;
            int k = plat::SockRecv(from, buf, sizeof(buf));
            if (k <= 0 || !SendAll(to, buf, static_cast<size_t>(k))) return;
        }
    }
}

Listener::~Listener() {
    Stop();
}

bool Listener::Start(uint32_t addr, uint16_t port, ClientFn onClient) {
    listen_ = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_STREAM, 0);
    if (listen_ == plat::kInvalidSocket) return false;
    plat::SockSetReuseAddr(listen_, true);
    if (!plat::SockBind(listen_, addr, port) || !plat::SockListen(listen_, 16)) {
        plat::SockClose(listen_);
        listen_ = plat::kInvalidSocket;
        return false;
    }
    // Port, callback and stop flag are set before the accept thread starts, since that thread and
    // the connections it opens use them.
    port_ = plat::SockLocalPort(listen_);
    onClient_ = std::move(onClient);
    stop_ = false;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void Listener::AcceptLoop() {
    while (!stop_) {
        pollfd p{listen_, POLLIN, 0};
        // The timeout brings the loop back to stop_ about every 100 ms, which bounds how long Stop
        // waits for this thread.
        if (poll(&p, 1, 100) <= 0) continue;
        plat::SocketHandle c = plat::SockAccept(listen_);
        if (c == plat::kInvalidSocket) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        // Stop may have begun while the connection was being accepted; it is then closed here and
        // gets no thread.
        if (stop_) {
            plat::SockClose(c);
            break;
        }
        ++connections_;
        clients_.push_back(c);
        threads_.emplace_back([this, c] {
            onClient_(c);
            std::lock_guard<std::mutex> l(mutex_);
            // The listener closes the socket after the callback returns. Marking the slot invalid
            // keeps Stop from shutting down a handle number that the system has since given to
            // something else.
            for (auto& s : clients_) {
                if (s == c) {
                    plat::SockClose(c);
                    s = plat::kInvalidSocket;
                }
            }
        });
    }
}

// The accept thread is joined first, so no connection is added while the rest are ended. A second
// call returns at once, which lets the destructor follow an explicit Stop.
void Listener::Stop() {
    if (listen_ == plat::kInvalidSocket) return;
    stop_ = true;
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (plat::SocketHandle s : clients_)
            if (s != plat::kInvalidSocket) ::shutdown(s, 2); // wakes the connection thread; it closes
        threads.swap(threads_);
    }
    // Joined without the lock, because each connection thread takes the mutex at its end and would
    // otherwise wait forever.
    for (auto& t : threads)
        t.join();
    clients_.clear();
    plat::SockClose(listen_);
    listen_ = plat::kInvalidSocket;
}

} // namespace sim
