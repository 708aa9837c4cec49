// Worker threads and the two lock families.
#include "foundation/MyThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

namespace {

// Runs small workers to check how a thread starts, stops and reports its exit code, then checks
// that the lock guards exclude other threads and release what they took. A looping worker has to
// poll IsRunning, since Stop ends it by turning that false and not by force. The counters and
// flags that the test thread watches during a run are atomic.
class LoopThread : public MyThread {
public:
    std::atomic<int> loops{0};
    void Run() override {
        while (IsRunning()) {
            ++loops;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

class OnceThread : public MyThread {
public:
    // A plain bool, so it must be set before Start.
    bool throwIt = false;
    std::atomic<bool> done{false};
    void Run() override {
        // Set before the throw, so a waiting test sees it in both cases.
        done = true;
        if (throwIt) throw std::runtime_error("boom");
    }
};

} // namespace

TEST(MyThread, StopEndsALoopingRun) {
    LoopThread t;
    ASSERT_TRUE(t.Start());
    while (t.loops < 3) std::this_thread::yield();
    // Run has passed three loops by now, so Stop meets a thread that is really working.
    t.Stop();
    EXPECT_FALSE(t.HasThread());
    EXPECT_EQ(t.GetExitCode(), 0);
    EXPECT_NE(t.GetThreadId(), 0u);
}

TEST(MyThread, StopWithoutStartReturnsAtOnce) {
    LoopThread t;
    t.Stop();
    EXPECT_FALSE(t.HasThread());
}

TEST(MyThread, StopAfterRunReturnedReleasesTheThread) {
    OnceThread t;
    t.Start();
    while (!t.done) std::this_thread::yield();
    // The flag is set inside Run, so Stop may arrive just before or just after Run returns. The
    // thread must be released either way.
    t.Stop();
    EXPECT_FALSE(t.HasThread());
    EXPECT_EQ(t.GetExitCode(), 0);
}

TEST(MyThread, AnExceptionInRunEndsTheThreadWithExitCodeOne) {
    OnceThread t;
    t.throwIt = true;
    t.Start();
    t.Wait();
    // An exception leaving a thread function would end the whole process. It is caught and becomes
    // exit code 1, against 0 for a normal return and 2 for a null argument.
    EXPECT_EQ(t.GetExitCode(), 1);
    EXPECT_EQ(MyThread::ThreadProc(nullptr), 2);
}

TEST(Locks, MyLockWithEnableZeroOrNoMutexNeverLocks) {
    MyMutex m;
    {
        MyLock off(&m, 0);
        EXPECT_FALSE(off.Holds());
        MyLock none(nullptr);
        EXPECT_FALSE(none.Holds());
    }
    std::atomic<bool> got{false};
    // MyMutex is reentrant, so only a different thread can show that the mutex was not left held.
    std::thread other([&] {
        MyLock l(&m);
        got = true;
    });
    other.join();
    EXPECT_TRUE(got);
}

TEST(Locks, MyLockExcludesOtherThreadsAndIsReentrant) {
    MyMutex m;
    int counter = 0;
    std::vector<std::thread> ts;
    for (int i = 0; i < 4; ++i)
        ts.emplace_back([&] {
            for (int k = 0; k < 10000; ++k) {
                MyLock outer(&m);
                // Locking again on the same thread would hang here if the mutex were not
                // reentrant.
                MyLock inner(&m);
                ++counter;
            }
        });
    for (auto& t : ts) t.join();
    // The counter is a plain int, so 4 times 10000 adds up to 40000 reliably only if the lock
    // keeps the threads apart.
    EXPECT_EQ(counter, 40000);
}

TEST(Locks, EAutoLockLeftEarlyIsNotLeftTwice) {
    ECriticalSection cs;
    {
        EAutoLock lock(cs);
        EXPECT_EQ(lock.locked, 1);
        // Leave sets locked from 1 to 0, which marks the section as already left when the guard
        // goes out of scope.
        lock.Leave();
        EXPECT_EQ(lock.locked, 0);
    }
    // Were the section left twice, the mutex would be corrupt; another thread can take it.
    std::atomic<bool> got{false};
    std::thread other([&] {
        EAutoLock l(cs);
        got = true;
    });
    other.join();
    EXPECT_TRUE(got);
}
