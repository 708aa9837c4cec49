// Worker thread base class and the two lock families (MyMutex/MyLock, ECriticalSection/EAutoLock).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class MyThread {
public:
    MyThread();
    virtual ~MyThread(); // does not stop or wait: owners call Stop or Wait first

    // Sets the running flag and starts a thread in ThreadProc; false when no thread could be made
    // (the flag stays set).
    virtual bool Start();
    // Clears the running flag and waits for the thread to end; nothing when the flag is clear.
    virtual void Stop();
    virtual void Run() = 0;

    // Waits without limit for the thread to end and releases it.
    void Wait();

    bool IsRunning() const { return running.load(std::memory_order_relaxed) != 0; }
    bool HasThread() const { return thread_ != nullptr; }
    uint32_t GetThreadId() const { return threadId; }
    // 0 Run returned, 1 an exception escaped Run, 2 no object; -1 while no thread has ended.
    int GetExitCode() const { return exitCode_.load(); }

    static int ThreadProc(MyThread* self);

protected:
    std::atomic<uint8_t> running{0};
    uint32_t threadId = 0;

private:
    std::unique_ptr<std::thread> thread_;
    std::atomic<int> exitCode_{-1};
};

class MyMutex {
public:
    MyMutex() = default;
    virtual ~MyMutex() = default;
    void Lock() { m_.lock(); }
    void Unlock() { m_.unlock(); }

private:
    std::recursive_mutex m_;
};

class MyLock {
public:
    explicit MyLock(MyMutex* mutex, int enable = 1) : mutex_(enable && mutex ? mutex : nullptr) {
        if (mutex_) mutex_->Lock();
    }
    virtual ~MyLock() {
        if (mutex_) mutex_->Unlock();
    }
    MyLock(const MyLock&) = delete;
    MyLock& operator=(const MyLock&) = delete;
    bool Holds() const { return mutex_ != nullptr; }

private:
    MyMutex* mutex_;
};

class ECriticalSection {
public:
    ECriticalSection() = default;
    ~ECriticalSection() = default;
    int Lock() {
        m_.lock();
        return 1;
    }
    void Unlock() { m_.unlock(); }

private:
    std::recursive_mutex m_;
};

class EAutoLock {
public:
    explicit EAutoLock(ECriticalSection& cs) : section(&cs) { locked = cs.Lock(); }
    ~EAutoLock() {
        if (locked) section->Unlock();
    }
    EAutoLock(const EAutoLock&) = delete;
    EAutoLock& operator=(const EAutoLock&) = delete;

    // A holder may leave early: it unlocks and clears the flag itself.
    void Leave() {
        if (locked) {
            section->Unlock();
            locked = 0;
        }
    }

    int locked;
    ECriticalSection* section;
};
