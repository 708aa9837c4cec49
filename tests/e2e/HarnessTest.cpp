// The harness itself: the program process and the servers a test starts end with the test process, even
// when it is killed outright (a runner's time-out, a cancelled run), and a server started from a thread
// that has ended stays up until then; a program process that crashes fails its test also when it ran
// under a debugger that exits 0 after the crash.
#include "E2eHarness.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kHoldVariable = "XEMO_E2E_HOLD_FILE";

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A process that runs (a zombie has ended).
bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// This test binary started as ctest starts it, for one test (with the disabled ones), with a variable set and
// its output into a file (empty: this process's); it dies with this process. The pid, or -1.
pid_t StartTestProcess(const std::string& test, const char* variable, const std::string& value,
                       const std::string& output) {
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    const std::string filter = "--gtest_filter=" + test;
    const pid_t parent = getpid();
    const pid_t pid = ec ? -1 : fork();
    if (pid == 0) {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(125);
        setenv(variable, value.c_str(), 1);
        if (!output.empty() && !freopen(output.c_str(), "w", stdout)) _exit(126);
        execl(self.c_str(), self.c_str(), filter.c_str(), "--gtest_also_run_disabled_tests",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Started only by the test below: the servers up (the trading server started again from a thread that has
// ended by then, as a script thread does), the pids of the program process and of the servers written to
// the hold file, then a bounded wait for the kill.
E2E_TEST(Harness, DISABLED_HoldsItsServersUntilKilled) {
    const char* hold = std::getenv(kHoldVariable);
    ASSERT_TRUE(hold);
    e2e::Session s;
    s.StartServers();
    std::thread([&] {
        s.Trade().Stop();
        EXPECT_TRUE(s.Trade().Start());
    }).join();
    std::ostringstream pids;
    pids << getpid();
    for (e2e::ServerProcess* p : {&s.Info(), &s.SlowInfo(), &s.Push(), &s.Trade(), &s.Http()})
        pids << ' ' << p->Pid();
    const std::string part = std::string(hold) + ".part";
    std::ofstream(part) << pids.str() << "\n" << s.Folder() << "\n";
    std::filesystem::rename(part, hold);
    for (int64_t until = NowMs() + e2e::Scaled(120000); NowMs() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

TEST(Harness, TheServersOfAKilledTestProcessEndWithIt) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/xemo-e2e-kill-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string hold = folder + "/pids";
    // The test process as ctest starts it, running the holding test.
    const pid_t test =
        StartTestProcess("Harness.DISABLED_HoldsItsServersUntilKilled", kHoldVariable, hold, "");
    ASSERT_GE(test, 0);
    std::vector<pid_t> pids;
    std::string staged; // the killed process's program folder, removed here
    for (int64_t until = NowMs() + e2e::Scaled(150000); NowMs() < until && pids.empty();) {
        std::ifstream in(hold);
        std::string line;
        std::getline(in, line);
        std::istringstream numbers(line);
        for (pid_t p; numbers >> p;)
            pids.push_back(p);
        std::getline(in, staged);
        if (pids.empty()) {
            if (waitpid(test, nullptr, WNOHANG) == test) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ASSERT_EQ(pids.size(), 6u) << "the holding test wrote no pids";
    for (pid_t p : pids)
        EXPECT_TRUE(Alive(p)) << "process " << p << " ended before the kill";

    kill(test, SIGKILL);
    waitpid(test, nullptr, 0);
    std::vector<pid_t> left = pids;
    for (int64_t until = NowMs() + e2e::Scaled(30000); NowMs() < until && !left.empty();) {
        std::erase_if(left, [](pid_t p) { return !Alive(p); });
        if (!left.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (pid_t p : left) {
        ADD_FAILURE() << "process " << p << " outlived the killed test process";
        kill(p, SIGKILL);
    }
    std::error_code ec;
    if (!staged.empty()) std::filesystem::remove_all(staged, ec);
    std::filesystem::remove_all(folder, ec);
}

// Started only by the test below: the program process dies of a signal.
E2E_TEST(Harness, DISABLED_CrashesInTheProgramProcess) {
    kill(getpid(), SIGKILL);
}

TEST(Harness, AProgramThatCrashesUnderADebuggerFails) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string log =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/xemo-e2e-crash-" + std::to_string(getpid()) + ".log";
    // Under a runner that, like gdb -batch, exits 0 whatever became of the program it ran.
    const pid_t test = StartTestProcess("Harness.DISABLED_CrashesInTheProgramProcess", "XEMO_E2E_DEBUGGER",
                                        "sh -c \"$@\";true sh", log);
    ASSERT_GE(test, 0);
    int status = 0;
    bool ended = false;
    for (int64_t until = NowMs() + e2e::Scaled(120000); NowMs() < until && !ended;) {
        ended = waitpid(test, &status, WNOHANG) == test;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        kill(test, SIGKILL);
        waitpid(test, &status, 0);
    }
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(log.c_str());
    ASSERT_TRUE(ended) << text.str();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "the crash passed:\n" << text.str();
    EXPECT_NE(text.str().find("without its verdict"), std::string::npos) << text.str();
}

} // namespace
