// Sockets on loopback: blocking use, time-outs, cross-thread close, and posted socket notifications.
#include "platform/Socket.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Drives the plat socket calls over real loopback connections, first blocking and then with
// notifications posted to a receiver window. Listener supplies a listening port and connected
// pairs for the tests. Recorder's callback stores each kNotifyMsg message as an Event; the
// asynchronous tests hand its window to SockAsyncSelect, then run the message loop through
// RunUntil until the wanted number of events has come or the time limit passes.
constexpr uint32_t kNotifyMsg = 883;

// The result is in network byte order, the form ParseDottedIPv4 produces and the bind, connect and
// send calls here take.
uint32_t Loopback() {
    uint32_t a = 0;
    plat::ParseDottedIPv4("127.0.0.1", &a);
    return a;
}

struct Listener {
    plat::SocketHandle fd = plat::kInvalidSocket;
    uint16_t port = 0;
    Listener() {
        fd = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_STREAM, 0);
        // Port 0 makes the system pick a free port, so tests do not collide with each other or
        // with other programs. The real number can be read back only after the bind.
        plat::SockBind(fd, Loopback(), 0);
        plat::SockListen(fd, 8);
        port = plat::SockLocalPort(fd);
    }
    // Closes the listening socket only; both handles returned by Connected are the caller's to
    // close.
    ~Listener() { plat::SockClose(fd); }
    // A blocking client connected to the listener and the listener's end of it (kInvalidSocket on failure).
    std::pair<plat::SocketHandle, plat::SocketHandle> Connected() const {
        plat::SocketHandle c = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_STREAM, 0);
        // One thread can play both ends because the system completes the connection against the
        // listen queue before SockAccept is called. On failure the client handle is still
        // returned, so the caller can close it.
        if (!plat::SockConnect(c, Loopback(), port, 5000)) return {c, plat::kInvalidSocket};
        return {c, plat::SockAccept(fd)};
    }
};

struct Event {
    plat::SocketHandle s;
    uint16_t event;
    uint16_t error;
};

// A receiver that records socket notifications.
struct Recorder {
    std::vector<Event> events;
    plat::WndHandle wnd = 0;
    Recorder() {
        // The callback writes through this, so the receiver must not outlive the recorder. The
        // destructor body destroys it before the events member goes away.
        wnd = plat::CreateReceiver([this](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
            // The socket travels in w; l packs the event code in its low word and the error in its
            // high word.
            if (msg == kNotifyMsg)
                events.push_back({static_cast<plat::SocketHandle>(w), plat::LoWord(static_cast<uintptr_t>(l)),
                                  plat::HiWord(static_cast<uintptr_t>(l))});
            return plat::LResult(0);
        });
    }
    ~Recorder() { plat::DestroyWindow(wnd); }
    int Count(uint16_t ev) const {
        int n = 0;
        for (const Event& e : events)
            n += e.event == ev;
        return n;
    }
    // Counts from the start of the recording, not from this call: waiting for a second FD_READ
    // needs count 2, since 1 is already met by the first.
    bool WaitFor(uint16_t ev, int count = 1) {
        return plat::RunUntil([&] { return Count(ev) >= count; }, 5000);
    }
};

TEST(SocketTest, DottedAddressesParseOnlyWhenComplete) {
    struct Case {
        const char* text;
        bool ok;
    };
    // "1.2.3" lacks a part and 256 does not fit in a byte, so both must be refused. The null
    // output below asks for the verdict alone.
    const Case cases[] = {{"127.0.0.1", true}, {"10.1.2.3", true}, {"1.2.3", false},
                          {"a.b.c.d", false},  {"", false},        {"1.2.3.256", false}};
    for (const Case& c : cases)
        EXPECT_EQ(plat::ParseDottedIPv4(c.text, nullptr), c.ok) << c.text;
    uint32_t a = 0;
    ASSERT_TRUE(plat::ParseDottedIPv4("192.168.1.20", &a));
    EXPECT_EQ(plat::FormatDottedIPv4(a), "192.168.1.20");
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&a)[0], 192); // network order: first printed byte first
}

TEST(SocketTest, ResolvesLocalhostAndRefusesUnknownNames) {
    uint32_t a = 0;
    ASSERT_TRUE(plat::ResolveIPv4("localhost", &a));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&a)[0], 127);
    // The .invalid domain is reserved and never registered, so this lookup has no real host to
    // find.
    EXPECT_FALSE(plat::ResolveIPv4("no-such-host.invalid", &a));
    EXPECT_EQ(plat::SockLastError(), plat::WSAHOST_NOT_FOUND);
}

TEST(SocketTest, BlockingExchangeAndReceiveTimeOut) {
    Listener l;
    const auto [c, a] = l.Connected();
    ASSERT_NE(a, plat::kInvalidSocket);
    EXPECT_EQ(plat::SockSend(c, "hello", 5), 5);
    // Zeroed so that the five received bytes end in a terminator for EXPECT_STREQ. The receive
    // returns 5 without waiting to fill all 8.
    char buf[8] = {};
    EXPECT_EQ(plat::SockRecv(a, buf, 8), 5);
    EXPECT_STREQ(buf, "hello");

    // No more data is coming, so without this limit of 100 the next receive would block forever.
    ASSERT_TRUE(plat::SockSetTimeouts(a, 100, 0));
    EXPECT_EQ(plat::SockRecv(a, buf, 8), -1);
    EXPECT_EQ(plat::SockLastError(), plat::WSAETIMEDOUT);

    plat::SockClose(c);
    EXPECT_EQ(plat::SockRecv(a, buf, 8), 0); // end of stream
    plat::SockClose(a);
}

TEST(SocketTest, ConnectToClosedPortIsRefused) {
    // Bound and never listening: nothing takes the port meanwhile, and a connection to it is refused.
    const plat::SocketHandle held = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_STREAM, 0);
    plat::SockBind(held, Loopback(), 0);
    const uint16_t port = plat::SockLocalPort(held);
    ASSERT_GT(port, 0);
    plat::SocketHandle c = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_STREAM, 0);
    EXPECT_FALSE(plat::SockConnect(c, Loopback(), port, 5000));
    EXPECT_EQ(plat::SockLastError(), plat::WSAECONNREFUSED);
    plat::SockClose(c);
    plat::SockClose(held);
}

TEST(SocketTest, CloseFromAnotherThreadEndsBlockingReceive) {
    Listener l;
    plat::SocketHandle c = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_STREAM, 0);
    ASSERT_TRUE(plat::SockConnect(c, Loopback(), l.port, 5000));
    plat::SocketHandle a = plat::SockAccept(l.fd);
    std::atomic<int> result{99};
    std::thread t([&] {
        char buf[4];
        result = plat::SockRecv(c, buf, 4);
    });
    // Either order ends the receive: a close before it starts makes it fail at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    plat::SockClose(c);
    // If the close failed to end the receive, this join would not return: a break shows up as a
    // hang, not as a failed expectation.
    t.join();
    EXPECT_LE(result.load(), 0);
    plat::SockClose(a);
}

// A reading thread's wait: bytes, the end of the stream, the receiving half ended by another thread, and
// a waker signalled from another thread (before or during the wait) each end it with their own answer.
TEST(SocketTest, AWaitForBytesEndsOnBytesOnTheEndAndOnItsWaker) {
    Listener l;
    const auto [c, a] = l.Connected();
    ASSERT_NE(a, plat::kInvalidSocket);
    const int waker = plat::SockWakerOpen();
    ASSERT_GE(waker, 0);

    // The answers of the wait are 0 for time run out, 1 for something to receive and 2 for the
    // waker. A time of -1 waits without limit.
    EXPECT_EQ(plat::SockWaitReadable(c, 20, waker), 0);
    EXPECT_EQ(plat::SockWaitReadable(c, 20), 0);
    // Signalled before any wait starts: the signal has to be kept, or the unlimited wait below
    // would hang.
    plat::SockWakerSignal(waker);
    plat::SockWakerSignal(waker);
    EXPECT_EQ(plat::SockWaitReadable(c, -1, waker), 2);
    EXPECT_EQ(plat::SockWaitReadable(c, 20, waker), 0); // both signals were taken
    {
        std::thread t([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            plat::SockWakerSignal(waker);
        });
        EXPECT_EQ(plat::SockWaitReadable(c, -1, waker), 2);
        t.join();
    }
    EXPECT_EQ(plat::SockSend(a, "ab", 2), 2);
    // The wait takes nothing from the stream; the two bytes are still there for SockRecv.
    EXPECT_EQ(plat::SockWaitReadable(c, -1, waker), 1);
    char buf[4] = {};
    EXPECT_EQ(plat::SockRecv(c, buf, 4), 2);
    {
        // The socket copied into the thread (clang before 16 cannot capture a structured binding).
        std::thread t([&, s = c] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_TRUE(plat::SockShutdownReceive(s));
        });
        // An ended receiving half also answers 1, like bytes do. Only the receive that follows
        // tells them apart, by returning 0.
        EXPECT_EQ(plat::SockWaitReadable(c, -1, waker), 1);
        t.join();
        EXPECT_EQ(plat::SockRecv(c, buf, 4), 0);
    }
    plat::SockClose(c);
    plat::SockWakerClose(waker);
    plat::SockClose(a);
}

TEST(SocketTest, AsyncNotificationsFollowTheStateChanges) {
    Recorder rec;
    Listener l;
    plat::SocketHandle c = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_STREAM, 0);
    ASSERT_TRUE(plat::SockConnect(c, Loopback(), l.port, 5000));
    plat::SocketHandle a = plat::SockAccept(l.fd);
    ASSERT_TRUE(
        plat::SockAsyncSelect(c, rec.wnd, kNotifyMsg, plat::FD_READ | plat::FD_WRITE | plat::FD_CLOSE));
    ASSERT_TRUE(rec.WaitFor(plat::FD_WRITE)); // a connected socket may be written at once

    char buf[16];
    EXPECT_EQ(plat::SockRecv(c, buf, sizeof(buf)), -1); // now non-blocking
    EXPECT_EQ(plat::SockLastError(), plat::WSAEWOULDBLOCK);

    plat::SockSend(a, "abc", 3);
    ASSERT_TRUE(rec.WaitFor(plat::FD_READ));
    plat::SockSend(a, "def", 3);
    // The condition is never true, so messages are handled for the full 100, giving an unwanted
    // second FD_READ time to arrive.
    plat::RunUntil([] { return false; }, 100);
    EXPECT_EQ(rec.Count(plat::FD_READ), 1); // not re-posted until the program receives
    // Taking 2 of the 6 waiting bytes allows the next notification, and because 4 remain it comes
    // without new data. The last receive gets those 4.
    EXPECT_EQ(plat::SockRecv(c, buf, 2), 2);
    ASSERT_TRUE(rec.WaitFor(plat::FD_READ, 2));
    EXPECT_EQ(plat::SockRecv(c, buf, sizeof(buf)), 4);

    plat::SockClose(a);
    ASSERT_TRUE(rec.WaitFor(plat::FD_CLOSE));
    EXPECT_EQ(rec.events.back().s, c);
    EXPECT_EQ(rec.events.back().error, 0);
    // Keeps handling messages after the close so that a repeated FD_CLOSE would be counted.
    plat::RunUntil([] { return false; }, 50);
    EXPECT_EQ(rec.Count(plat::FD_CLOSE), 1);
    plat::SockClose(c);
}

TEST(SocketTest, AsyncListenerPostsAcceptAndConnectCompletes) {
    Recorder rec;
    Listener l;
    ASSERT_TRUE(plat::SockAsyncSelect(l.fd, rec.wnd, kNotifyMsg, plat::FD_ACCEPT));
    plat::SocketHandle c = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_STREAM, 0);
    ASSERT_TRUE(plat::SockAsyncSelect(c, rec.wnd, kNotifyMsg, plat::FD_CONNECT | plat::FD_CLOSE));
    // SockAsyncSelect has already made the socket non-blocking, so the call returns false with
    // WSAEINPROGRESS; the real outcome comes later as the error value of FD_CONNECT.
    EXPECT_FALSE(plat::SockConnect(c, Loopback(), l.port));
    EXPECT_EQ(plat::SockLastError(), plat::WSAEINPROGRESS);
    ASSERT_TRUE(rec.WaitFor(plat::FD_ACCEPT));
    ASSERT_TRUE(rec.WaitFor(plat::FD_CONNECT));
    plat::SocketHandle a = plat::SockAccept(l.fd);
    EXPECT_NE(a, plat::kInvalidSocket);
    for (const Event& e : rec.events) {
        if (e.event == plat::FD_CONNECT) {
            EXPECT_EQ(e.error, 0);
        }
    }
    plat::SockClose(a);
    plat::SockClose(c);
}

TEST(SocketTest, DatagramsTravelBothWays) {
    plat::SocketHandle u1 = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_DGRAM, 0);
    plat::SocketHandle u2 = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_DGRAM, 0);
    ASSERT_TRUE(plat::SockBind(u1, Loopback(), 0));
    ASSERT_TRUE(plat::SockBind(u2, Loopback(), 0));
    ASSERT_EQ(plat::SockSendTo(u1, "ping", 4, Loopback(), plat::SockLocalPort(u2)), 4);
    // Keeps a lost datagram from blocking the test forever.
    plat::SockSetTimeouts(u2, 2000, 0);
    char buf[8] = {};
    uint32_t from = 0;
    uint16_t port = 0;
    EXPECT_EQ(plat::SockRecvFrom(u2, buf, 8, &from, &port), 4);
    // The receiver learns the sender's bound port and address, in the same byte order in which
    // SockSendTo takes them.
    EXPECT_EQ(port, plat::SockLocalPort(u1));
    EXPECT_EQ(from, Loopback());
    plat::SockClose(u1);
    plat::SockClose(u2);
}

} // namespace
