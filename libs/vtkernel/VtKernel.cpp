// The transport of the trading link on POSIX sockets.
#include "VtKernel.h"

#include "VtWire.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Opens IPv4 TCP connections and moves whole frames over them, with the socket descriptor as the
// link and -1 as failure. A link starts in VtOpen, and both receive calls end in VtReceiveFrame,
// which checks a frame's head before it reads the body. Nothing is remembered between calls except
// the socket itself, so a frame left half read or half sent cannot be resumed. VtClose comes last,
// and received bodies go back through VtFreeBody.
#define VT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Waits until the socket is readable; 1 ready, 0 timed out, -1 failed.
int WaitReadable(int s, int timeoutMs) {
    pollfd p{s, POLLIN, 0};
    for (;;) {
        int n = poll(&p, 1, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? -1 : n;
    }
}

using Clock = std::chrono::steady_clock;

// Stops at 0, since poll takes a negative time-out as no limit; the cap of 1 << 30 keeps the
// result within an int.
int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

// Reads exactly len bytes, each of them before the deadline.
bool RecvExact(int s, void* data, size_t len, Clock::time_point deadline) {
    auto* p = static_cast<char*>(data);
    while (len > 0) {
        if (WaitReadable(s, MsLeft(deadline)) <= 0) return false;
        // Readiness from poll is only a hint: with MSG_DONTWAIT an empty socket gives EAGAIN and
        // returns to the timed wait, where a blocking recv could outlast the deadline.
        ssize_t n = recv(s, p, len, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return false;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

constexpr int kRestOfFrameMs = 30000; // the rest of a frame whose start was awaited without a limit

} // namespace

VT_EXPORT int VtKernelVersion() {
    return 1;
}

VT_EXPORT int VtOpen(const char* host, int port, int timeoutMs) {
    if (!host || port <= 0 || port > 65535) return -1;
    addrinfo hints{}, *res = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    char service[16];
    std::snprintf(service, sizeof(service), "%d", port);
    if (getaddrinfo(host, service, &hints, &res) != 0 || !res) return -1;
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        freeaddrinfo(res);
        return -1;
    }
    // Connect without blocking longer than the time allowed, then go back to blocking use.
    int flags = fcntl(s, F_GETFL, 0);
    fcntl(s, F_SETFL, flags | O_NONBLOCK);
    int r = connect(s, res->ai_addr, res->ai_addrlen);
    freeaddrinfo(res);
    if (r != 0 && errno == EINPROGRESS) {
        pollfd p{s, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof(err);
        // The socket turns writable whether the connect worked or failed; SO_ERROR tells which.
        if (poll(&p, 1, timeoutMs) == 1 && getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
            r = 0;
    }
    if (r != 0) {
        close(s);
        return -1;
    }
    // VtSend needs blocking mode, as SO_SNDTIMEO has no effect on a non-blocking socket.
    fcntl(s, F_SETFL, flags);
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    // A peer that stops taking bytes fails a send instead of holding the sender.
    int sendMs = std::max(timeoutMs, 1000);
    // 1500 ms becomes 1 s and 500000 us.
    timeval tv{sendMs / 1000, (sendMs % 1000) * 1000};
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    return s;
}

VT_EXPORT int VtSend(int link, const void* data, uint32_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = send(link, p, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A send time-out ends here too, perhaps with part of the data already sent, so the stream
        // may stop inside a frame.
        if (n <= 0) return -1;
        p += n;
        length -= static_cast<uint32_t>(n);
    }
    return 0;
}

VT_EXPORT int VtReceiveFrame(int link, void* head, char** body, int waitMs, int frameMs) {
    *body = nullptr;
    if (link < 0) return -1;
    if (waitMs >= 0) {
        int w = WaitReadable(link, waitMs);
        if (w <= 0) return w;
    } else if (WaitReadable(link, -1) < 0) {
        return -1;
    }
    // Counted from the moment the frame's start is readable, so a long waitMs takes nothing from
    // frameMs.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(frameMs, 0));
    vt::FrameHead h;
    // The length is checked before malloc, which limits the block to kMaxBody, 1048576 bytes.
    if (!RecvExact(link, &h, sizeof(h), deadline) || h.magic != vt::kMagic || h.length > vt::kMaxBody)
        return -1;
    if (h.length > 0) {
        char* b = static_cast<char*>(std::malloc(h.length));
        if (!b || !RecvExact(link, b, h.length, deadline)) {
            std::free(b);
            return -1;
        }
        *body = b;
    }
    // Filled only for a whole frame; on 0 or -1 head is untouched and *body is null, so the caller
    // has nothing to free.
    std::memcpy(head, &h, sizeof(h));
    return 1;
}

VT_EXPORT int VtReceive(int link, void* head, char** body, int timeoutMs) {
    if (timeoutMs < 0) return VtReceiveFrame(link, head, body, -1, kRestOfFrameMs);
    // One deadline for the whole frame.
    const Clock::time_point start = Clock::now();
    *body = nullptr;
    if (link < 0) return -1;
    int w = WaitReadable(link, timeoutMs);
    if (w <= 0) return w;
    // With timeoutMs 500 and a start after 200 ms, about 300 ms remain for the rest. The start is
    // already readable, hence the wait of 0.
    return VtReceiveFrame(link, head, body, 0,
                          std::max(MsLeft(start + std::chrono::milliseconds(timeoutMs)), 1));
}

VT_EXPORT void VtFreeBody(char* body) {
    std::free(body);
}

VT_EXPORT void VtShutdown(int link) {
    // Wakes a poll on another thread, whose recv then returns 0. The descriptor stays open, so its
    // number cannot be reused under that thread before VtClose.
    if (link >= 0) shutdown(link, SHUT_RDWR);
}

VT_EXPORT void VtClose(int link) {
    if (link >= 0) close(link);
}
