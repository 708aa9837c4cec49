// Socket objects: the table, the socket window's dispatching, the event filter and host resolution.
#include "network/ESock.h"
#include "../../sim/common/SimNet.h"
#include "platform/Clock.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Call {
    int slot;
    int error;
};

class RecordingSock : public ESock {
public:
    std::vector<Call> calls;
    bool drain = false; // receive what waits (once the socket is asynchronous)
    void OnRead(int e) override {
        calls.push_back({plat::FD_READ, e});
        char b[64];
        if (drain) Recv(b, sizeof(b));
    }
    void OnWrite(int e) override { calls.push_back({plat::FD_WRITE, e}); }
    void OnOOB(int e) override { calls.push_back({plat::FD_OOB, e}); }
    void OnAccept(int e) override { calls.push_back({plat::FD_ACCEPT, e}); }
    void OnConnect(int e) override { calls.push_back({plat::FD_CONNECT, e}); }
    void OnClose(int e) override { calls.push_back({plat::FD_CLOSE, e}); }
    void OnQueued() override { calls.push_back({static_cast<int>(ESOCK_QUEUED), 0}); }
    int Count(int slot) const {
        int n = 0;
        for (const Call& c : calls)
            n += c.slot == slot;
        return n;
    }
};

class ESockTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CreateSocketWindow()); }
    void TearDown() override {
        ESock::SetResolver(nullptr);
        DestroySocketWindow();
    }
};

TEST_F(ESockTest, CreateFailsWithoutTheSocketWindow) {
    DestroySocketWindow();
    RecordingSock s;
    EXPECT_FALSE(s.Create());
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(SocketTableCount(), 0);
}

TEST_F(ESockTest, TableKeepsCreationOrderWhenTheMiddleOneCloses) {
    RecordingSock a, b, c;
    ASSERT_TRUE(a.Create());
    ASSERT_TRUE(b.Create());
    ASSERT_TRUE(c.Create());
    EXPECT_EQ(SocketTableCount(), 3);
    b.Close();
    ASSERT_EQ(SocketTableCount(), 2);
    EXPECT_EQ(SocketTableAt(0), &a);
    EXPECT_EQ(SocketTableAt(1), &c);
    b.Close(); // already closed: nothing
    EXPECT_EQ(SocketTableCount(), 2);
    EXPECT_EQ(ESock::FindBySocket(c.GetSocket()), &c);
    ASSERT_TRUE(b.Create()); // created again after closing
    EXPECT_EQ(SocketTableAt(2), &b);
}

TEST_F(ESockTest, SixtyFifthSocketIsRefused) {
    std::vector<std::unique_ptr<RecordingSock>> socks;
    for (int i = 0; i < 64; ++i) {
        socks.push_back(std::make_unique<RecordingSock>());
        ASSERT_TRUE(socks.back()->Create()) << i;
    }
    RecordingSock extra;
    EXPECT_FALSE(extra.Create());
    socks.pop_back();
    EXPECT_TRUE(extra.Create());
}

TEST_F(ESockTest, DispatchFiltersEventsAsTheLinksExpect) {
    sim::Listener server;
    plat::SocketHandle peer = plat::kInvalidSocket;
    std::atomic<bool> accepted{false};
    ASSERT_TRUE(server.Start(sim::LoopbackAddr(1), 0, [&](plat::SocketHandle c) {
        peer = c;
        accepted = true;
        while (!server.Stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }));
    RecordingSock s;
    ASSERT_TRUE(s.Create());
    ASSERT_TRUE(s.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(plat::RunUntil([&] { return accepted.load(); }, 5000));
    ASSERT_TRUE(s.AsyncSelect(plat::FD_READ | plat::FD_WRITE | plat::FD_CLOSE));

    const plat::WParam w = static_cast<plat::WParam>(s.GetSocket());
    ESock::DispatchEvent(0, 0);
    ESock::DispatchEvent(w, plat::MakeLParam(plat::FD_READ, 0)); // nothing waits, no error
    EXPECT_TRUE(s.calls.empty());
    ESock::DispatchEvent(w,
                         plat::MakeLParam(plat::FD_READ, plat::WSAECONNRESET)); // an error always reaches it
    ESock::DispatchEvent(w, plat::MakeLParam(64, 0));                           // unknown event
    ESock::DispatchEvent(w + 1000, plat::MakeLParam(plat::FD_CLOSE, 0));        // unknown socket
    const int slots[] = {plat::FD_WRITE, plat::FD_OOB, plat::FD_ACCEPT, plat::FD_CONNECT, plat::FD_CLOSE};
    for (int slot : slots)
        ESock::DispatchEvent(w, plat::MakeLParam(slot, 7));
    ASSERT_EQ(s.calls.size(), 6u);
    EXPECT_EQ(s.calls[0].slot, plat::FD_READ);
    EXPECT_EQ(s.calls[0].error, plat::WSAECONNRESET);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s.calls[i + 1].slot, slots[i]);
        EXPECT_EQ(s.calls[i + 1].error, 7);
    }

    // A real notification travels through the socket window.
    s.drain = true;
    plat::SockSend(peer, "x", 1);
    EXPECT_TRUE(plat::RunUntil([&] { return s.Count(plat::FD_READ) >= 2; }, 5000));
    server.Stop();
    EXPECT_TRUE(plat::RunUntil([&] { return s.Count(plat::FD_CLOSE) >= 2; }, 5000));
}

// Another thread's cut (a cancel, a time-out) ends the blocking receive of the thread that drives the
// socket at once; the socket keeps its number, which nothing else can take meanwhile, until that thread
// closes it; and a cut socket connects nowhere.
TEST_F(ESockTest, ACutFromAnotherThreadEndsABlockingReceiveAndLeavesTheCloseToItsThread) {
    sim::Listener server;
    std::atomic<bool> accepted{false};
    ASSERT_TRUE(server.Start(sim::LoopbackAddr(1), 0, [&](plat::SocketHandle) {
        accepted = true;
        while (!server.Stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }));
    RecordingSock s;
    ASSERT_TRUE(s.Create());
    ASSERT_TRUE(s.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(plat::RunUntil([&] { return accepted.load(); }, 5000));
    const plat::SocketHandle number = s.GetSocket();
    std::atomic<int> got{-2};
    std::thread driver([&] {
        char b[8];
        got = s.Recv(b, sizeof(b)); // the server sends nothing: only the cut ends it
    });
    s.Cut();
    driver.join();
    EXPECT_EQ(got.load(), 0);
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(s.GetSocket(), number);
    EXPECT_EQ(ESock::FindBySocket(number), &s);
    EXPECT_FALSE(s.Connect("127.0.0.1", server.Port()));
    s.Close();
    EXPECT_EQ(s.GetSocket(), plat::kInvalidSocket);
    EXPECT_EQ(ESock::FindBySocket(number), nullptr);
    server.Stop();
}

std::atomic<int> g_lookups{0};
bool FailingResolver(const char*, uint32_t*) {
    ++g_lookups;
    return false;
}

TEST_F(ESockTest, UnknownHostIsTriedThreeTimesWithPauses) {
    g_lookups = 0;
    ESock::SetResolver(&FailingResolver);
    RecordingSock s;
    ASSERT_TRUE(s.Create());
    uint64_t start = plat::TickCount64();
    EXPECT_FALSE(s.Connect("quotes.example", 13792));
    uint64_t took = plat::TickCount64() - start;
    EXPECT_EQ(g_lookups.load(), 3);
    EXPECT_EQ(GetSocketError(), plat::WSAEINVAL);
    EXPECT_GE(took, 900u);
    EXPECT_LT(took, 3000u);

    g_lookups = 0;
    EXPECT_FALSE(s.Connect("127.0.0.1", 1)); // dotted: no look-up (and nobody listens on port 1)
    EXPECT_EQ(g_lookups.load(), 0);
}

TEST_F(ESockTest, CloseFromAnotherThreadCutsTheResolutionShort) {
    g_lookups = 0;
    ESock::SetResolver(&FailingResolver);
    RecordingSock s;
    ASSERT_TRUE(s.Create());
    std::atomic<bool> done{false};
    uint64_t took = 0;
    std::thread t([&] {
        uint64_t start = plat::TickCount64();
        EXPECT_FALSE(s.Connect("quotes.example", 13792));
        took = plat::TickCount64() - start;
        done = true;
    });
    while (g_lookups.load() == 0)
        std::this_thread::yield();
    s.Close();
    t.join();
    EXPECT_TRUE(done);
    EXPECT_LT(took, 400u);
    EXPECT_LT(g_lookups.load(), 3);
}

// A socket that a thread drives blocking (the login's) has selected no events: an event for its number is a
// late one of the closed socket that had the number before it, and reaches nobody. Once the socket has
// selected its events, they reach it.
TEST_F(ESockTest, AClosedSocketsLateEventsDoNotReachANewSocketOfItsNumber) {
    RecordingSock old;
    ASSERT_TRUE(old.Create());
    ASSERT_TRUE(old.AsyncSelect(plat::FD_READ | plat::FD_WRITE | plat::FD_CLOSE));
    const plat::SocketHandle number = old.GetSocket();
    old.Close();
    RecordingSock fresh;
    ASSERT_TRUE(fresh.Create());
    ASSERT_EQ(fresh.GetSocket(), number) << "the system gave the new socket another number";
    EXPECT_FALSE(fresh.Selected());
    const plat::WParam w = static_cast<plat::WParam>(number);
    const plat::LParam late[] = {plat::MakeLParam(plat::FD_READ, plat::WSAECONNRESET),
                                 plat::MakeLParam(plat::FD_WRITE, 0), plat::MakeLParam(plat::FD_CLOSE, 0),
                                 plat::MakeLParam(static_cast<int>(ESOCK_QUEUED), 0)};
    for (plat::LParam l : late)
        QueueSocketEvent(WM_SOCKET_NOTIFY, w, l);
    DrainSocketEvents();
    EXPECT_TRUE(fresh.calls.empty());
    ASSERT_TRUE(fresh.AsyncSelect(plat::FD_READ | plat::FD_WRITE | plat::FD_CLOSE));
    for (plat::LParam l : late)
        QueueSocketEvent(WM_SOCKET_NOTIFY, w, l);
    DrainSocketEvents();
    EXPECT_EQ(fresh.calls.size(), std::size(late));
    fresh.Close();
    EXPECT_FALSE(fresh.Selected());
}

TEST_F(ESockTest, FullEventQueueDropsLaterNotifications) {
    RecordingSock s;
    ASSERT_TRUE(s.Create());
    ASSERT_TRUE(s.AsyncSelect(plat::FD_READ | plat::FD_WRITE | plat::FD_CLOSE));
    const plat::WParam w = static_cast<plat::WParam>(s.GetSocket());
    for (int i = 0; i < 70; ++i)
        QueueSocketEvent(WM_SOCKET_NOTIFY, w, plat::MakeLParam(plat::FD_WRITE, 0));
    DrainSocketEvents();
    EXPECT_EQ(s.Count(plat::FD_WRITE), 64);
    DrainSocketEvents(); // the queue was emptied
    EXPECT_EQ(s.Count(plat::FD_WRITE), 64);
}

// A reading thread's "frames wait" is taken once however often it was said before the drain, and a full
// queue of other notifications does not keep out the first one of a socket.
TEST_F(ESockTest, FramesWaitIsQueuedOncePerSocket) {
    RecordingSock a, b;
    ASSERT_TRUE(a.Create());
    ASSERT_TRUE(b.Create());
    ASSERT_TRUE(a.AsyncSelect(plat::FD_READ | plat::FD_WRITE | plat::FD_CLOSE));
    ASSERT_TRUE(b.AsyncSelect(plat::FD_READ | plat::FD_WRITE | plat::FD_CLOSE));
    const plat::WParam wa = static_cast<plat::WParam>(a.GetSocket());
    const plat::WParam wb = static_cast<plat::WParam>(b.GetSocket());
    const plat::LParam queued = plat::MakeLParam(static_cast<int>(ESOCK_QUEUED), 0);
    for (int i = 0; i < 70; ++i) {
        QueueSocketEvent(WM_SOCKET_NOTIFY, wa, queued);
        QueueSocketEvent(WM_SOCKET_NOTIFY, wb, queued);
    }
    for (int i = 0; i < 70; ++i)
        QueueSocketEvent(WM_SOCKET_NOTIFY, wa, plat::MakeLParam(plat::FD_WRITE, 0));
    DrainSocketEvents();
    EXPECT_EQ(a.Count(static_cast<int>(ESOCK_QUEUED)), 1);
    EXPECT_EQ(b.Count(static_cast<int>(ESOCK_QUEUED)), 1);
    EXPECT_EQ(a.Count(plat::FD_WRITE), 62);
    // Said again after the drain, it is taken again.
    QueueSocketEvent(WM_SOCKET_NOTIFY, wa, queued);
    DrainSocketEvents();
    EXPECT_EQ(a.Count(static_cast<int>(ESOCK_QUEUED)), 2);
}

} // namespace
