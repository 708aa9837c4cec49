// TCP and UDP sockets: blocking calls for worker threads, and asynchronous notification of socket
// events delivered through the message queue of a receiver as one message per event.
//
// Error codes are the Winsock numbers the program's protocol code compares with (they fit the 16-bit
// error half of a notification); SockLastError gives the calling thread's last one.
#pragma once

#include "Types.h"

#include <cstdint>
#include <functional>
#include <string>

namespace plat {

using SocketHandle = int32_t;
inline constexpr SocketHandle kInvalidSocket = -1;

// Address families, socket types and protocols as the callers pass them.
enum : int32_t { SOCK_AF_INET = 2 };
enum : int32_t { SOCK_TYPE_STREAM = 1, SOCK_TYPE_DGRAM = 2 };
enum : int32_t { SOCK_PROTO_DEFAULT = 0, SOCK_PROTO_TCP = 6, SOCK_PROTO_UDP = 17 };

// Events of an asynchronous socket (low word of the notification's lParam).
enum : uint32_t {
    FD_READ = 0x01,
    FD_WRITE = 0x02,
    FD_OOB = 0x04,
    FD_ACCEPT = 0x08,
    FD_CONNECT = 0x10,
    FD_CLOSE = 0x20,
};

// Error numbers.
enum : int32_t {
    SOCKERR_NONE = 0,
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEMSGSIZE = 10040,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTUNREACH = 10065,
    WSANOTINITIALISED = 10093,
    WSAHOST_NOT_FOUND = 11001,
    WSAEOTHER = 10099, // any error without a closer number
};

int32_t SockLastError();
void SockSetLastError(int32_t err);
// The error number for an errno value.
int32_t SockErrorFromErrno(int e);

// A new socket, or kInvalidSocket with the last error set. Sockets start blocking; writing to a
// socket whose peer has gone reports an error instead of raising a signal.
SocketHandle SockCreate(int32_t family, int32_t type, int32_t protocol);
// Shuts the socket down (which wakes a blocking call on another thread), stops its notifications and
// closes it. False for kInvalidSocket or an unknown handle.
bool SockClose(SocketHandle s);

// IPv4 addresses are in network byte order throughout.
// A dotted "a.b.c.d" text; false when the text is not exactly that.
bool ParseDottedIPv4(const char* text, uint32_t* addr);
std::string FormatDottedIPv4(uint32_t addr);
// Resolves a host name (or dotted text) to its first IPv4 address; false with WSAHOST_NOT_FOUND.
bool ResolveIPv4(const char* host, uint32_t* addr);

// Connects; while connecting, stop() is asked every 50 ms and a true answer abandons the attempt
// (WSAEINTR). timeoutMs < 0 waits without limit. The socket's blocking mode is kept.
bool SockConnect(SocketHandle s, uint32_t addr, uint16_t port, int timeoutMs = -1,
                 const std::function<bool()>& stop = {});
bool SockBind(SocketHandle s, uint32_t addr, uint16_t port);
bool SockListen(SocketHandle s, int backlog);
// The accepted socket (kInvalidSocket on failure); address and port of the peer when asked.
SocketHandle SockAccept(SocketHandle s, uint32_t* peerAddr = nullptr, uint16_t* peerPort = nullptr);
// The local port of a bound socket, 0 on failure.
uint16_t SockLocalPort(SocketHandle s);

// Results as recv/send: bytes moved, 0 at end of stream (Recv), -1 on error with the last error set
// (WSAEWOULDBLOCK when a non-blocking socket has nothing to give or take).
int32_t SockRecv(SocketHandle s, void* buf, int32_t len, int32_t flags = 0);
int32_t SockSend(SocketHandle s, const void* data, int32_t len, int32_t flags = 0);
int32_t SockSendTo(SocketHandle s, const void* data, int32_t len, uint32_t addr, uint16_t port);
int32_t SockRecvFrom(SocketHandle s, void* buf, int32_t len, uint32_t* addr, uint16_t* port);

// Waits until s can be read (bytes, the end of the stream or an error) for at most timeoutMs (-1: no
// limit), or until waker (of SockWakerOpen; -1: none) is signalled: 1 when s can be read, 2 when only the
// waker woke it (its signals are taken), 0 at the time-out, -1 on error (the last error set). For a
// thread of its own that reads a socket.
int SockWaitReadable(SocketHandle s, int timeoutMs, int waker = -1);
// A handle another thread signals to wake SockWaitReadable: -1 when none could be made (the last error
// set). Signals before the wait are kept until it takes them.
int SockWakerOpen();
void SockWakerSignal(int waker);
void SockWakerClose(int waker);
// Ends the receiving half of s: a thread waiting to read it wakes at once and reads the end of the stream.
bool SockShutdownReceive(SocketHandle s);
// Ends both halves of s, leaving it open: a thread blocked in a receive or a send on it returns at once,
// and every later receive reads the end of the stream and every later send fails.
bool SockShutdown(SocketHandle s);

// Bytes waiting to be read; false on error.
bool SockAvailable(SocketHandle s, uint32_t* count);
bool SockSetNonBlocking(SocketHandle s, bool on);
// Time-outs of blocking receives and sends (0: none); a receive that times out fails with WSAETIMEDOUT.
bool SockSetTimeouts(SocketHandle s, int recvMs, int sendMs);
bool SockSetReuseAddr(SocketHandle s, bool on);

// A link whose peer answers in several pieces: TCP_NODELAY (our own small writes leave at once) and
// TCP_QUICKACK, set again after every read that brought bytes (Linux drops it after a while), so
// that a peer writing a reply in several pieces under Nagle's rule never waits for our delayed
// acknowledgement (some 40 ms per piece). The mark goes with SockClose.
bool SockSetLowLatency(SocketHandle s);
// TCP_NODELAY alone (the local servers' accepted links).
bool SockSetNoDelay(SocketHandle s, bool on);

// Asynchronous notification: from now on the socket is non-blocking and each event in the mask is
// posted to wnd as message msg with wParam = the socket and lParam = MakeLParam(event, error).
// FD_READ is posted again only after the program has received from the socket, FD_WRITE after a
// send that would have blocked, FD_ACCEPT after an accept: one notification per state change.
// FD_CLOSE is posted once, when the peer has ended the stream (error 0) or reset it (with the error).
// An events mask of 0 (or wnd 0) stops the notifications; the socket stays non-blocking.
bool SockAsyncSelect(SocketHandle s, WndHandle wnd, uint32_t msg, uint32_t events);

} // namespace plat
