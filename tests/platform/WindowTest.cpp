// Message receivers: posted order across threads, sent messages and their results, timers on the
// platform clock, and raw windows whose Qt events arrive as messages.
#include "platform/AppMessages.h"
#include "platform/Canvas.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Window.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace plat;

namespace {

// A receiver that notes each message with its WParam and answers 2 * w + l. The callback holds the
// object's address, so a Recorder must not be copied or moved while its window lives; the
// destructor destroys the window before the vector goes away.
struct Recorder {
    std::vector<std::pair<uint32_t, WParam>> seen;
    WndHandle wnd = 0;
    Recorder() {
        wnd = CreateReceiver([this](WndHandle, uint32_t msg, WParam w, LParam l) -> LResult {
            seen.emplace_back(msg, w);
            return static_cast<LResult>(w) * 2 + l;
        });
    }
    ~Recorder() { DestroyWindow(wnd); }
};

} // namespace

TEST(Window, PostedMessagesFromSeveralThreadsKeepEachSendersOrder) {
    Recorder r;
    constexpr int kThreads = 4, kPerThread = 500;
    std::vector<std::thread> threads;
    // Each thread posts its own message number, WM_USER + t, with a running count in WParam, so
    // the receiver can tell both the sender and the position in that sender's sequence.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                ASSERT_TRUE(PostMessage(r.wnd, WM_USER + t, static_cast<WParam>(i), 0));
        });
    // The threads are joined before any message is handled, so PostMessage must return without
    // waiting for the receiver.
    for (auto& th : threads) th.join();
    ASSERT_TRUE(RunUntil([&] { return r.seen.size() == kThreads * kPerThread; }, 5000));
    // next[t] is the count expected from thread t. Messages of different threads may interleave
    // freely; a lost, doubled or swapped message of one thread breaks its own sequence.
    std::vector<int> next(kThreads, 0);
    for (auto& [msg, w] : r.seen) {
        int t = static_cast<int>(msg - WM_USER);
        ASSERT_EQ(static_cast<int>(w), next[t]) << "thread " << t;
        ++next[t];
    }
}

TEST(Window, PostedMessagesFromOneThreadArriveInOrderAfterEarlierOnes) {
    Recorder r;
    for (int i = 0; i < 100; ++i) PostMessage(r.wnd, WM_USER, static_cast<WParam>(i), 0);
    ASSERT_TRUE(RunUntil([&] { return r.seen.size() == 100; }, 2000));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(r.seen[i].second, static_cast<WParam>(i));
}

TEST(Window, SendMessageReturnsTheReceiversResultOnItsOwnThread) {
    Recorder r;
    // The Recorder answers 20 * 2 + 1 = 41. No message loop runs here, so the callback must have
    // been called before SendMessage returned.
    EXPECT_EQ(SendMessage(r.wnd, WM_USER + 7, 20, 1), 41);
    ASSERT_EQ(r.seen.size(), 1u);
}

TEST(Window, SendMessageFromAnotherThreadBlocksUntilHandledAndReturnsResult) {
    std::thread::id handledOn;
    WndHandle wnd = CreateReceiver([&](WndHandle, uint32_t, WParam w, LParam) -> LResult {
        handledOn = std::this_thread::get_id();
        return static_cast<LResult>(w) + 1000;
    });
    // -1 means that the worker has no answer yet; the receiver returns 5 + 1000 = 1005, so the two
    // cannot be confused.
    std::atomic<LResult> result{-1};
    std::thread worker([&] { result = SendMessage(wnd, WM_USER + 1, 5, 0); });
    // The worker is blocked in SendMessage until this thread handles the message. Joining it
    // before running the loop would leave both threads waiting for each other.
    ASSERT_TRUE(RunUntil([&] { return result.load() != -1; }, 5000));
    worker.join();
    EXPECT_EQ(result.load(), 1005);
    EXPECT_EQ(handledOn, std::this_thread::get_id());
    DestroyWindow(wnd);
}

TEST(Window, SendToAReceiverDestroyedBeforeHandlingReleasesTheSender) {
    WndHandle wnd = CreateReceiver([](WndHandle, uint32_t, WParam, LParam) -> LResult { return 7; });
    std::atomic<bool> queued{false};
    std::atomic<LResult> result{-1};
    std::thread worker([&] {
        // The flag can only be set before the call, since the call itself blocks. The pause after
        // the wait loop gives the worker time to get into SendMessage, but does not guarantee it.
        queued = true;
        result = SendMessage(wnd, WM_USER, 0, 0);
    });
    while (!queued) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    DestroyWindow(wnd);
    ProcessPendingMessages();
    ASSERT_TRUE(RunUntil([&] { return result.load() != -1; }, 5000));
    worker.join();
    // Either answer is accepted because the timing is not fixed: 0 when the send is refused or
    // dropped, 7 when the receiver still handled it. What matters is that the sender comes back at
    // all.
    EXPECT_TRUE(result.load() == 0 || result.load() == 7);
}

TEST(Window, MessagesToDestroyedReceiversAreRefusedOrDropped) {
    int calls = 0;
    WndHandle wnd = CreateReceiver([&](WndHandle, uint32_t msg, WParam, LParam) -> LResult {
        if (msg == WM_USER) ++calls;
        return 0;
    });
    // The post is accepted while the receiver lives, but the message is still waiting when the
    // window is destroyed. It must then be dropped, so calls stays 0 after the loop has run.
    EXPECT_TRUE(PostMessage(wnd, WM_USER, 0, 0));
    DestroyWindow(wnd);
    EXPECT_FALSE(PostMessage(wnd, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(wnd, WM_USER, 0, 0), 0);
    ProcessPendingMessages();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(IsWindow(wnd));
}

TEST(Window, HandlesAreNeverReusedAndStepBySixteen) {
    WndHandle a = CreateReceiver([](WndHandle, uint32_t, WParam, LParam) -> LResult { return 0; });
    // The first window is gone before the second is created, which is when a reused handle would
    // show.
    DestroyWindow(a);
    WndHandle b = CreateReceiver([](WndHandle, uint32_t, WParam, LParam) -> LResult { return 0; });
    EXPECT_NE(a, b);
    EXPECT_EQ(a % 16, 0u);
    EXPECT_EQ(b % 16, 0u);
    DestroyWindow(b);
}

// Runs timers on a clock that moves only when the test advances it. The platform is given the
// address of the fixture's clock, so TearDown must take it out before the fixture is destroyed.
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override { SetClockSource(&clock); }
    void TearDown() override { SetClockSource(nullptr); }
    ManualClock clock{10000};
};

TEST_F(TimerTest, TimerFiresEachIntervalOnTheInjectedClock) {
    std::vector<WParam> ticks;
    WndHandle wnd = CreateReceiver([&](WndHandle, uint32_t msg, WParam w, LParam) -> LResult {
        if (msg == WM_TIMER) ticks.push_back(w);
        return 0;
    });
    ASSERT_TRUE(SetTimer(wnd, 3, 1000));
    // The clock starts at 10000 and the timer is due at 11000. At 10999 nothing may fire; the next
    // step of 1 reaches the due time.
    clock.Advance(999);
    // Two passes, so that a tick which the first pass merely queued would still be delivered by
    // the second and be noticed.
    ProcessPendingMessages();
    ProcessPendingMessages();
    EXPECT_TRUE(ticks.empty());
    clock.Advance(1);
    ASSERT_TRUE(RunUntil([&] { return ticks.size() == 1; }, 1000));
    EXPECT_EQ(ticks[0], 3u);
    clock.Advance(1000);
    ASSERT_TRUE(RunUntil([&] { return ticks.size() == 2; }, 1000));
    EXPECT_TRUE(KillTimer(wnd, 3));
    // Five intervals pass after KillTimer without another tick. A second KillTimer for the same id
    // finds nothing and returns false.
    clock.Advance(5000);
    ProcessPendingMessages();
    ProcessPendingMessages();
    EXPECT_EQ(ticks.size(), 2u);
    EXPECT_FALSE(KillTimer(wnd, 3));
    DestroyWindow(wnd);
}

TEST_F(TimerTest, ALongJumpOfTheClockGivesOneTimerMessageNotABacklog) {
    int ticks = 0;
    WndHandle wnd = CreateReceiver([&](WndHandle, uint32_t msg, WParam, LParam) -> LResult {
        if (msg == WM_TIMER) ++ticks;
        return 0;
    });
    SetTimer(wnd, 1, 100);
    // A hundred intervals of 100 pass at once, yet one WM_TIMER arrives. A receiver therefore
    // cannot measure elapsed time by counting ticks.
    clock.Advance(10000);
    ASSERT_TRUE(RunUntil([&] { return ticks >= 1; }, 1000));
    ProcessPendingMessages();
    EXPECT_EQ(ticks, 1);
    DestroyWindow(wnd);
}

TEST_F(TimerTest, TimersWithDifferentIdsOnOneWindowAreIndependent) {
    std::vector<WParam> ticks;
    WndHandle wnd = CreateReceiver([&](WndHandle, uint32_t msg, WParam w, LParam) -> LResult {
        if (msg == WM_TIMER) ticks.push_back(w);
        return 0;
    });
    SetTimer(wnd, 1, 1000);
    SetTimer(wnd, 2, 250);
    // Four steps of 250 make 1000: timer 2 is due at every step, timer 1 at the last one alone.
    for (int i = 0; i < 4; ++i) {
        clock.Advance(250);
        ProcessPendingMessages();
        ProcessPendingMessages();
    }
    int ones = static_cast<int>(std::count(ticks.begin(), ticks.end(), 1u));
    int twos = static_cast<int>(std::count(ticks.begin(), ticks.end(), 2u));
    EXPECT_EQ(ones, 1);
    EXPECT_EQ(twos, 4);
    DestroyWindow(wnd);
}

TEST(Window, TimerOnTheSystemClockFires) {
    int ticks = 0;
    WndHandle wnd = CreateReceiver([&](WndHandle, uint32_t msg, WParam, LParam) -> LResult {
        if (msg == WM_TIMER) ++ticks;
        return 0;
    });
    SetTimer(wnd, 9, 10);
    // On real time the exact number of ticks is not predictable, so the test waits for at least
    // three and sets no upper bound.
    EXPECT_TRUE(RunUntil([&] { return ticks >= 3; }, 5000));
    DestroyWindow(wnd);
}

TEST(Window, TickCountFollowsTheInjectedClockAndWraps) {
    // 0xFFFFFF00 + 0x200 is 0x100000100, of which the 32-bit tick count keeps 0x100. The later
    // value is the smaller one, but unsigned subtraction still gives 0x200, which is how elapsed
    // ticks must be computed.
    ManualClock clock(0xFFFFFF00ull);
    SetClockSource(&clock);
    uint32_t start = TickCount();
    clock.Advance(0x200);
    uint32_t now = TickCount();
    EXPECT_LT(now, start);
    EXPECT_EQ(now - start, 0x200u);
    // The clock is a local variable, so it must be taken out before the test returns.
    SetClockSource(nullptr);
}

// ---- Raw windows

namespace {

// The window procedure is a plain function and can capture nothing, so it shares its log with the
// tests through this global. Tests that read the log clear it first.
std::vector<uint32_t> g_log;
// The answer to WM_CREATE: 0 accepts the window, -1 refuses it. A test that sets -1 must set it
// back, or later windows of this class would be refused too.
LResult g_createResult = 0;

// Logs every message before acting on it, so refused creations and destructions are recorded as
// well. Painting is handled here between BeginPaint and EndPaint; the rest goes to the default
// procedure.
LResult LoggingProc(WndHandle wnd, uint32_t msg, WParam w, LParam l) {
    g_log.push_back(msg);
    if (msg == WM_CREATE) return g_createResult;
    if (msg == WM_PAINT) {
        Rect area;
        Canvas* c = BeginPaint(wnd, &area);
        c->FillRect(Rect{0, 0, 10, 10}, Rgb(255, 0, 0));
        EndPaint(wnd, c);
        return 0;
    }
    return DefaultWindowProc(wnd, msg, w, l);
}

uint16_t LoggingClass() {
    // The static registers the class on the first call and keeps the atom for later ones;
    // registering the name again would give 0.
    static uint16_t atom = RegisterWindowClass(WindowClass{"TestLogging", CS_DBLCLKS, &LoggingProc});
    return atom;
}

} // namespace

TEST(RawWindow, ClassNamesAreUnique) {
    ASSERT_NE(LoggingClass(), 0);
    // The name differs from the registered one in case alone and is refused all the same.
    EXPECT_EQ(RegisterWindowClass(WindowClass{"testlogging", 0, &LoggingProc}), 0);
}

TEST(RawWindow, CreationSendsCreateThenSizeAndDestructionEndsWithNcDestroy) {
    g_log.clear();
    g_createResult = 0;
    CreateParams p;
    p.style = WS_POPUP | WS_VISIBLE;
    p.width = 120;
    p.height = 80;
    WndHandle wnd = CreateWindow(LoggingClass(), p);
    ASSERT_NE(wnd, 0u);
    ASSERT_GE(g_log.size(), 3u);
    EXPECT_EQ(g_log[0], WM_NCCREATE);
    EXPECT_EQ(g_log[1], WM_CREATE);
    EXPECT_EQ(g_log[2], WM_SIZE);
    Rect rc;
    ASSERT_TRUE(GetClientRect(wnd, &rc));
    EXPECT_EQ(rc.Width(), 120);
    EXPECT_EQ(rc.Height(), 80);
    // Cleared so that front() and back() below speak of the destruction alone. Other messages may
    // come between WM_DESTROY and WM_NCDESTROY.
    g_log.clear();
    EXPECT_TRUE(DestroyWindow(wnd));
    ASSERT_GE(g_log.size(), 2u);
    EXPECT_EQ(g_log.front(), WM_DESTROY);
    EXPECT_EQ(g_log.back(), WM_NCDESTROY);
    EXPECT_FALSE(IsWindow(wnd));
    ProcessPendingMessages();
}

TEST(RawWindow, RefusedCreationDestroysTheWindowAndReturnsNoHandle) {
    g_log.clear();
    g_createResult = -1;
    CreateParams p;
    p.style = WS_POPUP;
    p.width = 10;
    p.height = 10;
    // The count is compared with its earlier value, not with zero, so windows left alive elsewhere
    // do not matter.
    int before = LiveWindowCount();
    EXPECT_EQ(CreateWindow(LoggingClass(), p), 0u);
    EXPECT_EQ(LiveWindowCount(), before);
    EXPECT_EQ(g_log.back(), WM_NCDESTROY);
    g_createResult = 0;
    ProcessPendingMessages();
}

TEST(RawWindow, DestroyingAParentDestroysItsChildrenFirst) {
    g_createResult = 0;
    CreateParams p;
    p.style = WS_POPUP | WS_VISIBLE;
    p.width = 100;
    p.height = 100;
    WndHandle parent = CreateWindow(LoggingClass(), p);
    CreateParams c;
    c.style = WS_CHILD | WS_VISIBLE;
    c.parent = parent;
    c.width = 20;
    c.height = 20;
    WndHandle child = CreateWindow(LoggingClass(), c);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(GetParent(child), parent);
    // Only the parent is destroyed by the test; the child's handle must become invalid with it.
    DestroyWindow(parent);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(parent));
    ProcessPendingMessages();
}

TEST(RawWindow, PaintingDrawsIntoTheWindowAndMouseArrivesAsMessages) {
    g_log.clear();
    g_createResult = 0;
    CreateParams p;
    p.style = WS_POPUP | WS_VISIBLE;
    p.width = 50;
    p.height = 40;
    WndHandle wnd = CreateWindow(LoggingClass(), p);
    QWidget* w = GetWidget(wnd);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Grabbing renders the widget, and the procedure fills just the square from (0,0) to (10,10).
    // Pixel (5,5) is therefore red and (30,30) shows the white background.
    QImage shot = w->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(30, 30)), QColor(255, 255, 255));

    g_log.clear();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(7, 9));
    // The class was registered with CS_DBLCLKS, and the double click must arrive as
    // WM_LBUTTONDBLCLK. The log is searched, not compared in order, because other messages may lie
    // between.
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(7, 9));
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), WM_LBUTTONDOWN), g_log.end());
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), WM_LBUTTONUP), g_log.end());
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), WM_LBUTTONDBLCLK), g_log.end());
    DestroyWindow(wnd);
    ProcessPendingMessages();
}

TEST(RawWindow, ReceiverWithoutWidgetForHiddenTopLevelWindow) {
    CreateParams p; // no parent, no styles: a hidden receiver such as the socket window
    WndHandle wnd = CreateWindow(LoggingClass(), p);
    ASSERT_NE(wnd, 0u);
    EXPECT_EQ(GetWidget(wnd), nullptr);
    DestroyWindow(wnd);
}

TEST(RawWindow, ChildOfAnAttachedWidgetEndsWithTheWidget) {
    auto* form = new QWidget;
    WndHandle host = AttachWidget(form);
    ASSERT_NE(host, 0u);
    // Attaching the same widget again returns the handle it already has.
    EXPECT_EQ(AttachWidget(form), host);
    CreateParams c;
    c.style = WS_CHILD | WS_VISIBLE;
    c.parent = host;
    c.width = 10;
    c.height = 10;
    g_createResult = 0;
    WndHandle child = CreateWindow(LoggingClass(), c);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(GetWidget(child)->parentWidget(), form);
    g_log.clear();
    // The child's widget is a Qt child of the form, so Qt deletes it along with the form. Both
    // handles must end then, without a call of DestroyWindow.
    delete form;
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(host));
    EXPECT_EQ(g_log.back(), WM_NCDESTROY);
}

TEST(Window, OwnedPayloadOfAnUndeliveredMessageIsGivenBack) {
    int dropped = 0;
    int handled = 0;
    WndHandle wnd = CreateReceiver([&](WndHandle, uint32_t msg, WParam, LParam) -> LResult {
        if (msg == WM_USER) ++handled;
        return 0;
    });
    // The last argument is run when an accepted message is never delivered, so that its payload
    // can be released.
    ASSERT_TRUE(PostMessageOwned(wnd, WM_USER, 0, 0, [&] { ++dropped; }));
    ProcessPendingMessages();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(dropped, 0); // delivered: the receiver owns it now

    ASSERT_TRUE(PostMessageOwned(wnd, WM_USER, 0, 0, [&] { ++dropped; }));
    DestroyWindow(wnd);
    ProcessPendingMessages();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(dropped, 1);
    // A refused post does not run the callback: the payload still belongs to the caller, who must
    // release it.
    EXPECT_FALSE(PostMessageOwned(wnd, WM_USER, 0, 0, [&] { ++dropped; }));
    EXPECT_EQ(dropped, 1);
}

namespace {

// Dialogs over the login window: never wholly inside another of the program's windows, unless that
// window covers the whole work area (the maximised frame).
TEST(DialogPlacement, ADialogThatWouldLieInsideAnotherWindowReachesPastItsLowerEdge) {
    const QRect work(0, 0, 1600, 1000);
    const QRect login(435, 295, 730, 410);
    QRect r = plat::PlaceClearOfWindows(QSize(420, 330), login, {login}, work);
    EXPECT_EQ(r.center().x(), login.center().x());
    EXPECT_FALSE(login.contains(r));
    // The login window spans y 295 to 704, so the dialog's last row is 728 and, being 330 high, it
    // starts at 399. Centred, its 420 by 330 would have fitted wholly inside 730 by 410.
    EXPECT_EQ(r.bottom(), login.bottom() + 24);

    // Without room below, above.
    const QRect low(435, 580, 730, 410);
    // This window ends at y 989; 24 more would be 1013, past the work area's last row, 999.
    r = plat::PlaceClearOfWindows(QSize(420, 330), low, {low}, work);
    EXPECT_FALSE(low.contains(r));
    EXPECT_TRUE(work.contains(r));

    // The maximised frame contains every dialog; it stays centred.
    r = plat::PlaceClearOfWindows(QSize(420, 330), work, {work}, work);
    EXPECT_EQ(r.center(), work.center());
    // A dialog larger than its owner is centred on it.
    r = plat::PlaceClearOfWindows(QSize(800, 500), login, {login}, work);
    EXPECT_EQ(r.center(), login.center());
}

} // namespace

namespace {

// A key that a window left (a pop-up list closing on Enter) is not handed on to the widget the window belongs
// to; the next key pressed in that widget is a key of its own, and the message hook sees it too.
TEST(AppMessageHook, AKeyInTheWidgetAWindowBelongsToAfterAKeyInThatWindowIsSeen) {
    QWidget owner;
    owner.resize(200, 100);
    owner.show();
    // Qt::Tool makes the list a top-level window although it has a parent.
    auto* list = new QWidget(&owner, Qt::Tool); // a window whose parent is the owner
    list->resize(100, 50);
    list->show();
    std::vector<std::pair<QWidget*, WParam>> keys;
    SetAppMessageHook([&](AppMessage& m, bool&) {
        if (m.message == WM_KEYDOWN) keys.emplace_back(m.widget, m.wParam);
    });
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(&owner, Qt::Key_Return);
    // The hook refers to the local vector, so it is removed before the assertion below, which may
    // leave the test early.
    SetAppMessageHook(nullptr);
    // Exactly two: a key from the list that was also passed on to its owner would make a third
    // entry.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].first, list);
    EXPECT_EQ(keys[1].first, &owner);
    EXPECT_EQ(keys[1].second, WParam(VK_RETURN));
}

} // namespace
