// POSIX sockets with Winsock-style error numbers, and the notifier thread that turns readiness into
// posted socket messages.
#include "Socket.h"

#include "Window.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Clock.h"

namespace plat {

namespace {

// Wraps Linux IPv4 sockets in calls that report failure through a per-thread error number in
// Winsock's numbering, and lets a window receive socket events as messages. The plain calls go
// straight to the system, and a failure passes through Fail, which translates errno and stores it
// for SockLastError. SockAsyncSelect enters a socket in the Notifier, whose single detached thread
// polls the entered descriptors and posts one message for each armed event. Posting disarms the
// event, and the later accept, receive or blocked send arms it again through Rearm. The table of
// registrations is shared between callers and that thread under one mutex, and a pipe interrupts
// the poll whenever the table changes.
thread_local int32_t t_lastError = 0;

// Sockets that want TCP_QUICKACK after each read: a flag per descriptor, read without a lock on every
// receive; descriptors past the table are kept in a set under a lock.
constexpr int kQuickAckTable = 4096;
std::atomic<bool> g_quickAck[kQuickAckTable];
std::mutex g_quickAckMutex;
std::unordered_set<int> g_quickAckHigh;

// The mark belongs to a descriptor number, not to a connection, so SockClose has to clear it
// before the system can hand the same number to a new socket.
void MarkQuickAck(int fd, bool on) {
    if (fd < 0) return;
    if (fd < kQuickAckTable) {
        // Relaxed order is enough because the flag stands alone: no other data is published
        // through it.
        g_quickAck[fd].store(on, std::memory_order_relaxed);
        return;
    }
    std::lock_guard<std::mutex> lock(g_quickAckMutex);
    if (on)
        g_quickAckHigh.insert(fd);
    else
        g_quickAckHigh.erase(fd);
}

bool WantsQuickAck(int fd) {
    if (fd < 0) return false;
    if (fd < kQuickAckTable) return g_quickAck[fd].load(std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(g_quickAckMutex);
    return g_quickAckHigh.count(fd) != 0;
}

void QuickAck(int fd) {
    int on = 1;
    // The result is ignored because a refused option costs only latency, never data.
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof(on));
}

// Returns -1 so that calls with a count result can return it directly. Calls with a bool result
// write "return Fail(errno), false", which stores the error and then yields false.
int32_t Fail(int e) {
    t_lastError = SockErrorFromErrno(e);
    return -1;
}

// addr is already in network byte order and is copied as it is; only the port is converted from
// host order.
sockaddr_in MakeAddr(uint32_t addr, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addr;
    return sa;
}

// Reading SO_ERROR also clears it in the kernel, so a pending error can be fetched once only. When
// the query itself fails, its errno stands in as the error.
int SocketError(int fd) {
    int err = 0;
    socklen_t len = sizeof(err);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
}

bool IsListening(int fd) {
    int on = 0;
    socklen_t len = sizeof(on);
    return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &on, &len) == 0 && on != 0;
}

// EAGAIN on a blocking socket means its receive or send time-out elapsed.
bool IsNonBlockingTimeout(int fd) {
    // True for a socket in blocking mode, whatever the name suggests. When the flags cannot be
    // read the answer is false, and the caller keeps the plain EAGAIN.
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && !(flags & O_NONBLOCK);
}

bool IsConnected(int fd) {
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    // getpeername fails with ENOTCONN until a connection is established, which makes it a test
    // that needs no state of our own.
    return getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0;
}

// One registration per asynchronous socket. "Armed" events may be posted once more; posting disarms
// them and the matching call of the program re-arms them.
struct Registration {
    WndHandle wnd = 0;
    uint32_t msg = 0;
    uint32_t events = 0;
    // Tells this registration from an earlier one for the same descriptor number, which the system
    // reuses after a close.
    uint64_t gen = 0;
    bool listening = false;
    // Also covers watching for the end of the stream, so it is set for FD_CLOSE alone as well as
    // for FD_READ.
    bool readArmed = false;
    bool writeArmed = false;
    bool acceptArmed = false;
    // While this is set only writability is polled, since that is how a finished connect shows
    // itself, whether it succeeded or failed.
    bool connectPending = false;
    // Final for the registration: WantedEvents then returns 0 and the socket drops out of the
    // poll.
    bool closePosted = false;
};

class Notifier {
public:
    static Notifier& Instance() {
        static Notifier* n = new Notifier(); // lives to the end of the process with its thread
        return *n;
    }

    // Selecting with the same window, message and mask keeps the state of the armed events; any
    // other selection replaces the registration and starts afresh. An empty mask or window removes
    // it, and succeeds even when there was none.
    bool Register(int fd, WndHandle wnd, uint32_t msg, uint32_t events) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!wnd || !events) {
            regs_.erase(fd);
            Wake();
            return true;
        }
        auto it = regs_.find(fd);
        if (it != regs_.end() && it->second.wnd == wnd && it->second.msg == msg &&
            it->second.events == events) {
            // Selecting again keeps the pending state: only a read that may have become possible is re-armed.
            if ((events & (FD_READ | FD_CLOSE)) && !it->second.connectPending && IsConnected(fd))
                it->second.readArmed = true;
            Wake();
            return true;
        }
        Registration r;
        r.wnd = wnd;
        r.msg = msg;
        r.events = events;
        // The first number given is 1. A new number makes Loop drop poll results that were
        // gathered for the previous registration.
        r.gen = ++gen_;
        // Looked up once, here, and relied on by Rearm and Handle afterwards, so SockListen has to
        // come before SockAsyncSelect.
        r.listening = IsListening(fd);
        // A socket that is not connected yet reports nothing until its connect completes.
        bool connected = !r.listening && IsConnected(fd);
        r.readArmed = connected && (events & (FD_READ | FD_CLOSE)) != 0;
        r.acceptArmed = r.listening && (events & FD_ACCEPT);
        r.writeArmed = connected && (events & FD_WRITE);
        regs_[fd] = r;
        Wake();
        return true;
    }

    void Unregister(int fd) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (regs_.erase(fd)) Wake();
    }

    // Called by the socket functions after the system call they wrap. Sockets without a
    // registration, such as those of blocking worker threads, leave at once.
    void Rearm(int fd, uint32_t what) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = regs_.find(fd);
        if (it == regs_.end()) return;
        Registration& r = it->second;
        // An event that is already armed falls through to the final return, which spares the
        // notifier a needless wake-up. FD_ACCEPT takes effect only on a socket that was listening
        // when it was registered.
        if (what == FD_READ && !r.readArmed)
            r.readArmed = true;
        else if (what == FD_WRITE && !r.writeArmed)
            r.writeArmed = true;
        else if (what == FD_ACCEPT && !r.acceptArmed)
            r.acceptArmed = r.listening;
        else if (what == FD_CONNECT)
            r.connectPending = true;
        else
            return;
        Wake();
    }

    bool IsRegistered(int fd) {
        std::lock_guard<std::mutex> lock(mutex_);
        return regs_.count(fd) != 0;
    }

private:
    Notifier() {
        // Both ends must be non-blocking: Loop reads until the pipe is empty, and Wake writes
        // while holding the mutex. Without a pipe the descriptors stay -1, which Wake and Loop
        // both allow for.
        if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
        std::thread([this] { Loop(); }).detach();
    }

    void Wake() {
        if (wake_[1] < 0) return;
        char c = 1;
        // The result can be ignored: when the pipe is full, unread bytes are already there to wake
        // the poll.
        [[maybe_unused]] ssize_t n = write(wake_[1], &c, 1);
    }

    // Each round copies the wanted descriptors under the lock, polls without it so that callers
    // are not held up, then takes the lock again to act on the results. Changes made during the
    // poll reach it only through Wake, which ends the poll early.
    void Loop() {
        std::vector<pollfd> fds;
        std::vector<uint64_t> gens;
        for (;;) {
            fds.clear();
            gens.clear();
            // Slot 0 is the wake pipe in both vectors, so fds[i] and gens[i] describe the same
            // registration from index 1 on. poll skips a negative descriptor, so a missing pipe
            // does no harm here.
            fds.push_back({wake_[0], POLLIN, 0});
            gens.push_back(0);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (auto& [fd, r] : regs_) {
                    short ev = WantedEvents(r);
                    // Sockets that want nothing must be left out, not polled with an empty mask:
                    // poll reports POLLHUP and POLLERR regardless, and the loop would spin on
                    // them.
                    if (!ev) continue;
                    fds.push_back({fd, ev, 0});
                    gens.push_back(r.gen);
                }
            }
            // Without the pipe nothing can interrupt the poll, so the short 50 ms limit bounds how
            // late a change of the table is noticed.
            int n = poll(fds.data(), fds.size(), wake_[0] < 0 ? 50 : 1000);
            if (n <= 0) continue;
            if (fds[0].revents & POLLIN) {
                char buf[256];
                while (read(wake_[0], buf, sizeof(buf)) > 0) {
                }
            }
            std::lock_guard<std::mutex> lock(mutex_);
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                auto it = regs_.find(fds[i].fd);
                // The socket may have been closed, or its number reused and registered anew, while
                // the lock was released; a result for the old registration must not be posted to
                // the new one.
                if (it == regs_.end() || it->second.gen != gens[i]) continue;
                // Handle posts while mutex_ is held, and the mutex is not recursive, so nothing
                // PostMessage runs on this thread may call back into the notifier.
                Handle(fds[i].fd, it->second, fds[i].revents);
            }
        }
    }

    // The order of the tests sets the priority: a closed socket wants nothing, a listening one
    // only accepts, and a connecting one only its completion.
    static short WantedEvents(const Registration& r) {
        if (r.closePosted) return 0;
        short ev = 0;
        if (r.listening) return r.acceptArmed ? POLLIN : 0;
        if (r.connectPending) return POLLOUT;
        if (r.readArmed) ev |= POLLIN | POLLRDHUP;
        if (r.writeArmed) ev |= POLLOUT;
        return ev;
    }

    static void Post(int fd, const Registration& r, uint32_t event, int err) {
        // Events outside the mask are dropped here, after the caller has already updated the armed
        // flags, so the state advances the same way whether or not a message goes out.
        if (!(r.events & event)) return;
        int32_t code = err ? SockErrorFromErrno(err) : 0;
        // The event travels in the low word and the error in the other half. A reset stream, for
        // example, gives FD_CLOSE (0x20) with 10054.
        PostMessage(r.wnd, r.msg, static_cast<WParam>(fd), MakeLParam(static_cast<int>(event), code));
    }

    static void Handle(int fd, Registration& r, short revents) {
        if (revents & POLLNVAL) return;
        if (r.listening) {
            // A waiting connection keeps the listener readable, so without disarming, every round
            // would post FD_ACCEPT again until the program accepted.
            r.acceptArmed = false;
            Post(fd, r, FD_ACCEPT, 0);
            return;
        }
        if (r.connectPending) {
            r.connectPending = false;
            // Writability alone does not tell success from failure; the socket's pending error
            // does.
            int err = SocketError(fd);
            Post(fd, r, FD_CONNECT, err);
            if (err) {
                // A failed connect is reported by FD_CONNECT with its error alone; no FD_CLOSE
                // follows it.
                r.closePosted = true;
                return;
            }
            // Reading and writing become possible only now. As a fresh connection normally has
            // room to send, FD_WRITE tends to follow FD_CONNECT directly.
            r.readArmed = (r.events & (FD_READ | FD_CLOSE)) != 0;
            r.writeArmed = (r.events & FD_WRITE) != 0;
            return;
        }
        if (revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) {
            int avail = 0;
            if (ioctl(fd, FIONREAD, &avail) != 0) avail = 0;
            // Unread bytes come before the end of the stream. If the peer sends 100 bytes and
            // closes, and the program receives 60, SockRecv re-arms and the remaining 40 bring
            // another FD_READ; once those are read too, the count is 0 and the branch below posts
            // FD_CLOSE.
            if (avail > 0 && r.readArmed) {
                r.readArmed = false;
                Post(fd, r, FD_READ, 0);
            } else if (avail == 0) {
                char c;
                // With no bytes counted, peeking tells the cases apart without consuming anything:
                // 0 is the end of the stream, EAGAIN or EINTR means nothing has happened yet, and
                // any other error is a broken connection.
                ssize_t k = recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
                int err = k < 0 ? errno : 0;
                if (k == 0 || (k < 0 && err != EAGAIN && err != EWOULDBLOCK && err != EINTR)) {
                    r.closePosted = true;
                    r.readArmed = r.writeArmed = false;
                    Post(fd, r, FD_CLOSE, k == 0 ? SocketError(fd) : err);
                    return;
                }
            }
        }
        if ((revents & POLLOUT) && r.writeArmed) {
            r.writeArmed = false;
            Post(fd, r, FD_WRITE, 0);
        }
    }

    std::mutex mutex_;
    std::unordered_map<int, Registration> regs_;
    uint64_t gen_ = 0;
    int wake_[2] = {-1, -1};
};

} // namespace

int32_t SockLastError() {
    return t_lastError;
}
void SockSetLastError(int32_t err) {
    t_lastError = err;
}

// EWOULDBLOCK has no case of its own because on Linux it equals EAGAIN, and a second label with
// the same value would not compile.
int32_t SockErrorFromErrno(int e) {
    switch (e) {
    case 0:
        return 0;
    case EINTR:
        return WSAEINTR;
    case EBADF:
        return WSAEBADF;
    case EACCES:
        return WSAEACCES;
    case EFAULT:
        return WSAEFAULT;
    case EINVAL:
        return WSAEINVAL;
    case EMFILE:
    case ENFILE:
        return WSAEMFILE;
    case EAGAIN:
        return WSAEWOULDBLOCK;
    case EINPROGRESS:
        return WSAEINPROGRESS;
    case EALREADY:
        return WSAEALREADY;
    case ENOTSOCK:
        return WSAENOTSOCK;
    case EMSGSIZE:
        return WSAEMSGSIZE;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return WSAENETDOWN;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ECONNABORTED:
        return WSAECONNABORTED;
    // Sending to a peer that has gone (EPIPE) and a reset by it look the same to callers.
    case ECONNRESET:
    case EPIPE:
        return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
        return WSAENOBUFS;
    case EISCONN:
        return WSAEISCONN;
    case ENOTCONN:
        return WSAENOTCONN;
    case ESHUTDOWN:
        return WSAESHUTDOWN;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case EHOSTUNREACH:
        return WSAEHOSTUNREACH;
    default:
        return WSAEOTHER;
    }
}

SocketHandle SockCreate(int32_t family, int32_t type, int32_t protocol) {
    if (family != SOCK_AF_INET) {
        t_lastError = WSAEINVAL;
        return kInvalidSocket;
    }
    // Translates the callers' own type numbers to the system's; -1 marks a type that is not
    // supported.
    int t = type == SOCK_TYPE_DGRAM ? SOCK_DGRAM : type == SOCK_TYPE_STREAM ? SOCK_STREAM : -1;
    if (t < 0) {
        t_lastError = WSAEINVAL;
        return kInvalidSocket;
    }
    // SOCK_CLOEXEC keeps the descriptor out of programs this process starts, where it would hold
    // the connection open after our close.
    int fd = socket(AF_INET, t | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        Fail(errno);
        return kInvalidSocket;
    }
    return fd;
}

bool SockClose(SocketHandle s) {
    if (s < 0) {
        t_lastError = WSAENOTSOCK;
        return false;
    }
    // Registration and mark go before close: once the number is free, another thread may get it
    // for a new socket, and clearing them later would hit that one.
    Notifier::Instance().Unregister(s);
    MarkQuickAck(s, false);
    // close alone does not wake a thread blocked in a receive on this socket. The result is
    // ignored, since a socket that is not connected makes this fail.
    shutdown(s, SHUT_RDWR);
    if (close(s) != 0) return Fail(errno), false;
    return true;
}

bool ParseDottedIPv4(const char* text, uint32_t* addr) {
    if (!text || !*text) return false;
    in_addr a{};
    // inet_pton insists on four decimal parts, so short forms such as "10.1" are refused. *addr is
    // written only on success.
    if (inet_pton(AF_INET, text, &a) != 1) return false;
    if (addr) *addr = a.s_addr;
    return true;
}

std::string FormatDottedIPv4(uint32_t addr) {
    const auto* b = reinterpret_cast<const uint8_t*>(&addr);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

bool ResolveIPv4(const char* host, uint32_t* addr) {
    // Dotted text is answered without a lookup. A real name goes to getaddrinfo, which can block
    // the calling thread for as long as the resolver takes.
    if (ParseDottedIPv4(host, addr)) return true;
    if (!host || !*host) {
        t_lastError = WSAHOST_NOT_FOUND;
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) {
        t_lastError = WSAHOST_NOT_FOUND;
        return false;
    }
    if (addr) *addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(res);
    return true;
}

bool SockConnect(SocketHandle s, uint32_t addr, uint16_t port, int timeoutMs,
                 const std::function<bool()>& stop) {
    int flags = fcntl(s, F_GETFL);
    if (flags < 0) return Fail(errno), false;
    bool wasNonBlocking = (flags & O_NONBLOCK) != 0;
    sockaddr_in sa = MakeAddr(addr, port);
    // On a non-blocking socket timeoutMs and stop are not used. The usual result is false with
    // WSAEINPROGRESS, which means the attempt is under way and FD_CONNECT will report its outcome
    // if the socket is registered.
    if (wasNonBlocking) {
        bool done = connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
        int e = errno;
        if (done || e == EINPROGRESS) Notifier::Instance().Rearm(s, FD_CONNECT); // completion is posted
        if (done) return true;
        return Fail(e), false;
    }
    // A blocking socket is switched to non-blocking for the attempt, because a blocking connect
    // could neither ask stop() nor keep to timeoutMs.
    if (fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0) return Fail(errno), false;
    int err = 0;
    if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
        err = errno;
        if (err == EINPROGRESS) {
            err = 0;
            uint64_t start = TickCount64();
            for (;;) {
                if (stop && stop()) {
                    err = EINTR;
                    break;
                }
                pollfd p{s, POLLOUT, 0};
                // The wait goes in slices of 50 ms, and the time limit is checked after each. With
                // timeoutMs = 120 the checks fall at about 50, 100 and 150 ms, so the attempt ends
                // at about 150 ms.
                int n = poll(&p, 1, 50);
                if (n < 0 && errno != EINTR) {
                    err = errno;
                    break;
                }
                if (n > 0) {
                    // poll also wakes for a failed connect, so the outcome is taken from the
                    // pending error and then confirmed by asking for the peer.
                    err = (p.revents & POLLNVAL) ? EBADF : SocketError(s);
                    if (!err && !IsConnected(s)) err = ECONNABORTED;
                    break;
                }
                if (timeoutMs >= 0 && TickCount64() - start >= static_cast<uint64_t>(timeoutMs)) {
                    err = ETIMEDOUT;
                    break;
                }
            }
        }
    }
    // Restores the caller's mode on success and failure alike. The error was kept in err because
    // this call may overwrite errno.
    fcntl(s, F_SETFL, flags);
    if (err) return Fail(err), false;
    return true;
}

bool SockBind(SocketHandle s, uint32_t addr, uint16_t port) {
    sockaddr_in sa = MakeAddr(addr, port);
    if (bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) return Fail(errno), false;
    return true;
}

bool SockListen(SocketHandle s, int backlog) {
    if (listen(s, backlog) != 0) return Fail(errno), false;
    return true;
}

SocketHandle SockAccept(SocketHandle s, uint32_t* peerAddr, uint16_t* peerPort) {
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    int fd = accept4(s, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
    // Saved before Rearm, whose lock and pipe write may change errno.
    int e = errno;
    // Re-arming even after a failed accept keeps notifications coming. Further connections already
    // in the queue bring one FD_ACCEPT each.
    Notifier::Instance().Rearm(s, FD_ACCEPT);
    if (fd < 0) {
        Fail(e);
        return kInvalidSocket;
    }
    if (peerAddr) *peerAddr = sa.sin_addr.s_addr;
    if (peerPort) *peerPort = ntohs(sa.sin_port);
    return fd;
}

// Also tells which port the system chose when the socket was bound to port 0.
uint16_t SockLocalPort(SocketHandle s) {
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    if (getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Fail(errno), 0;
    return ntohs(sa.sin_port);
}

int32_t SockRecv(SocketHandle s, void* buf, int32_t len, int32_t flags) {
    // A negative length would turn into a huge size_t in the call below.
    if (len < 0) return Fail(EINVAL);
    ssize_t n;
    do {
        n = recv(s, buf, static_cast<size_t>(len), flags);
    } while (n < 0 && errno == EINTR);
    int e = errno;
    // Must follow the receive: armed earlier, the notifier could post FD_READ for the very bytes
    // being taken here. It also runs after an error or an empty read, so that the end of the
    // stream is still noticed.
    Notifier::Instance().Rearm(s, FD_READ);
    if (n < 0) return Fail(e == EAGAIN && IsNonBlockingTimeout(s) ? ETIMEDOUT : e);
    if (n > 0 && WantsQuickAck(s)) QuickAck(s);
    return static_cast<int32_t>(n);
}

int32_t SockSend(SocketHandle s, const void* data, int32_t len, int32_t flags) {
    if (len < 0) return Fail(EINVAL);
    ssize_t n;
    do {
        // May take fewer bytes than len, and the caller sends the rest. MSG_NOSIGNAL turns the
        // fatal SIGPIPE into EPIPE, which is reported as WSAECONNRESET.
        n = send(s, data, static_cast<size_t>(len), flags | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        int e = errno;
        // Only a refused send arms FD_WRITE. After a partial send the caller therefore has to go
        // on sending until one is refused before it waits for the message.
        if (e == EAGAIN || e == EWOULDBLOCK) Notifier::Instance().Rearm(s, FD_WRITE);
        return Fail(e == EAGAIN && IsNonBlockingTimeout(s) ? ETIMEDOUT : e);
    }
    return static_cast<int32_t>(n);
}

int32_t SockSendTo(SocketHandle s, const void* data, int32_t len, uint32_t addr, uint16_t port) {
    sockaddr_in sa = MakeAddr(addr, port);
    ssize_t n =
        sendto(s, data, static_cast<size_t>(len), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    if (n < 0) return Fail(errno);
    return static_cast<int32_t>(n);
}

int32_t SockRecvFrom(SocketHandle s, void* buf, int32_t len, uint32_t* addr, uint16_t* port) {
    sockaddr_in sa{};
    socklen_t sl = sizeof(sa);
    ssize_t n = recvfrom(s, buf, static_cast<size_t>(len), 0, reinterpret_cast<sockaddr*>(&sa), &sl);
    int e = errno;
    Notifier::Instance().Rearm(s, FD_READ);
    if (n < 0) return Fail(e == EAGAIN && IsNonBlockingTimeout(s) ? ETIMEDOUT : e);
    if (addr) *addr = sa.sin_addr.s_addr;
    if (port) *port = ntohs(sa.sin_port);
    return static_cast<int32_t>(n);
}

int SockWaitReadable(SocketHandle s, int timeoutMs, int waker) {
    // Without a waker only the first entry is passed to poll, and the second keeps its zero
    // revents.
    pollfd p[2] = {{s, POLLIN | POLLRDHUP, 0}, {waker, POLLIN, 0}};
    int n;
    do {
        n = poll(p, waker >= 0 ? 2 : 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Fail(errno), -1;
    if (n > 0 && (p[0].revents & POLLNVAL)) return Fail(EBADF), -1;
    // The socket takes precedence: when both are ready the waker's signals stay unread and end the
    // next wait.
    if (p[0].revents) return 1;
    if (waker >= 0 && p[1].revents) {
        uint64_t count = 0;
        // Reading an eventfd returns its count and sets it to 0, so several signals sent before
        // the wait lead to a single wake-up.
        while (read(waker, &count, sizeof(count)) < 0 && errno == EINTR) {
        }
        return 2;
    }
    return 0;
}

int SockWakerOpen() {
    // Non-blocking, so that neither taking nor giving a signal can stall a thread.
    const int w = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (w < 0) Fail(errno);
    return w;
}

void SockWakerSignal(int waker) {
    if (waker < 0) return;
    const uint64_t one = 1;
    while (write(waker, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
}

void SockWakerClose(int waker) {
    if (waker >= 0) close(waker);
}

bool SockShutdownReceive(SocketHandle s) {
    if (shutdown(s, SHUT_RD) != 0) return Fail(errno), false;
    return true;
}

bool SockShutdown(SocketHandle s) {
    if (shutdown(s, SHUT_RDWR) != 0) return Fail(errno), false;
    return true;
}

bool SockAvailable(SocketHandle s, uint32_t* count) {
    int n = 0;
    if (ioctl(s, FIONREAD, &n) != 0) return Fail(errno), false;
    if (count) *count = static_cast<uint32_t>(n);
    return true;
}

bool SockSetNonBlocking(SocketHandle s, bool on) {
    int flags = fcntl(s, F_GETFL);
    if (flags < 0) return Fail(errno), false;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (fcntl(s, F_SETFL, flags) != 0) return Fail(errno), false;
    return true;
}

bool SockSetTimeouts(SocketHandle s, int recvMs, int sendMs) {
    // timeval wants seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
    timeval r{recvMs / 1000, (recvMs % 1000) * 1000};
    timeval w{sendMs / 1000, (sendMs % 1000) * 1000};
    if (setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof(r)) != 0) return Fail(errno), false;
    // If this second option fails, the receive time-out set above stays in force.
    if (setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &w, sizeof(w)) != 0) return Fail(errno), false;
    return true;
}

bool SockSetReuseAddr(SocketHandle s, bool on) {
    int v = on ? 1 : 0;
    if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &v, sizeof(v)) != 0) return Fail(errno), false;
    return true;
}

bool SockSetNoDelay(SocketHandle s, bool on) {
    int v = on ? 1 : 0;
    if (setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &v, sizeof(v)) != 0) return Fail(errno), false;
    return true;
}

bool SockSetLowLatency(SocketHandle s) {
    if (s < 0) {
        t_lastError = WSAENOTSOCK;
        return false;
    }
    // Comes first so that a socket that refuses TCP_NODELAY, such as a UDP one, is never marked.
    if (!SockSetNoDelay(s, true)) return false;
    MarkQuickAck(s, true);
    // SockRecv renews the option only after a read that brought bytes, so the first reply needs it
    // set here.
    QuickAck(s);
    return true;
}

bool SockAsyncSelect(SocketHandle s, WndHandle wnd, uint32_t msg, uint32_t events) {
    if (s < 0) {
        t_lastError = WSAENOTSOCK;
        return false;
    }
    // Has to precede the registration: the first message may arrive before this function returns,
    // and a receive made in answer to it must not block.
    if (!SockSetNonBlocking(s, true)) return false;
    return Notifier::Instance().Register(s, wnd, msg, events);
}

} // namespace plat
