// Worker thread base on std::thread.
#include "MyThread.h"

#include <sys/syscall.h>
#include <unistd.h>

// The worker does not exist until Start; constructing the object only sets the field defaults, so
// GetExitCode gives -1.
MyThread::MyThread() = default;

MyThread::~MyThread() {
    // A thread left running by its owner must not take the process down with it.
    if (thread_ && thread_->joinable()) thread_->detach();
}

int MyThread::ThreadProc(MyThread* self) {
    if (!self) return 2;
    // The kernel's id for this thread, not the std::thread id; it is stored before Run so that Run
    // can read it.
    self->threadId = static_cast<uint32_t>(::syscall(SYS_gettid));
    int code = 0;
    try {
        self->Run();
    } catch (...) {
        code = 1;
    }
    self->exitCode_.store(code);
    return code;
}

bool MyThread::Start() {
    running.store(1);
    exitCode_.store(-1);
    try {
        // Assigning over a std::thread that is still joinable would end the process through
        // std::terminate, so an earlier thread is let go first.
        if (thread_ && thread_->joinable()) thread_->detach();
        thread_ = std::make_unique<std::thread>([this] { ThreadProc(this); });
    } catch (...) {
        thread_.reset();
        return false;
    }
    return true;
}

void MyThread::Stop() {
    if (!running.load()) return;
    // Cleared before the wait: a Run that loops on IsRunning leaves only once it sees this, and
    // the join has no time limit.
    running.store(0);
    Wait();
}

void MyThread::Wait() {
    if (thread_ && thread_->joinable()) {
        // A thread cannot join itself, so when Run calls Stop or Wait on its own object the thread
        // is detached instead.
        if (thread_->get_id() == std::this_thread::get_id())
            thread_->detach();
        else
            thread_->join();
    }
    thread_.reset();
}
