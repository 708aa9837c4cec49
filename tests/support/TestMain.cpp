// Test entry: a GUI application on the offscreen platform, so that windows and drawing work headless.
//
// Once the tests have run, the process must end: a watchdog gives the teardown of the application and of
// the static objects a generous while; a process still alive after it prints the stacks of its threads
// (through gdb, where there is one) so that the hang can be read from the test log, and ends with the
// tests' verdict instead of running into the runner's time-out.
#include <QApplication>
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

void PrintStacksOfThisProcess() {
    const std::string pid = std::to_string(getpid());
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY); // a debugger may attach to its parent
    const pid_t child = fork();
    if (child == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execlp("timeout", "timeout", "30", "gdb", "-p", pid.c_str(), "-batch", "-ex", "thread apply all bt 30",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child > 0) waitpid(child, nullptr, 0);
}

void WatchTheExit(int verdict) {
    std::thread([verdict] {
        std::this_thread::sleep_for(std::chrono::seconds(30));
        std::fprintf(stderr, "test process: still alive 30 s after its tests ended; its threads:\n");
        std::fflush(stderr);
        PrintStacksOfThisProcess();
        std::fflush(nullptr);
        std::_Exit(verdict);
    }).detach();
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int verdict = 1;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        verdict = RUN_ALL_TESTS();
        WatchTheExit(verdict);
    }
    return verdict;
}
