// The end-to-end harness: staging, the program process, the local servers and the script driver.
#include "E2eHarness.h"
#include "E2eExits.h"

#include "../../sim/market/MarketModel.h"
#include "app/Subsystems.h"
#include "app/WinMain.h"
#include "foundation/ColumnMenu.h"
#include "mainframe/Mainform.h"
#include "network/gui/Clntrght.h"
#include "platform/Socket.h"
#include "platform/SysTime.h"
#include "platform/UiThread.h"
#include "platform/Window.h"
#include "views/Mvchild.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <thread>
#include <typeinfo>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The build's time scale (tests/CMakeLists.txt): 1, more in a sanitizer's build.
#ifndef XEMO_E2E_TIME_SCALE
#define XEMO_E2E_TIME_SCALE 1
#endif

namespace fs = std::filesystem;

namespace e2e {
namespace {

constexpr const char* kFolderVariable = "XEMO_E2E_FOLDER";
// The shared clock's file in bin/ (Options::sharedClock).
constexpr const char* kClockFile = "session.clock";
constexpr const char* kRunVariable = "XEMO_E2E_RUN";
// The file in bin/ whose lines the push server sends as notices.
constexpr const char* kPushNoticeFile = "pushnotices.txt";
// The longest one run of the program may take, its script and the closing after it included.
constexpr int kProcessTimeoutMs = 240000;
constexpr int kServerStartMs = 20000;

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t SystemNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The shared clock the program's wall clock reads while a session runs it.
std::shared_ptr<sim::SharedClock> g_programClock;

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// In a child just forked: it is killed when the thread that forked it ends (its parent's end), and ends at
// once when that parent has already gone before the signal was set.
void DieWithParent(pid_t parent) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(125);
}

// Forks on one thread that lasts as long as the process, whichever thread asks: a parent-death signal
// comes when the forking thread ends, and a script thread ends long before the process that started
// servers from it. The child runs inChild (which must not return) with the signal set; the child's pid,
// or -1.
pid_t ForkTiedToThisProcess(const std::function<void()>& inChild) {
    static std::mutex mutex;
    static std::condition_variable wake;
    static std::deque<std::packaged_task<pid_t()>> queue;
    static std::once_flag started;
    std::call_once(started, [] {
        std::thread([] {
            for (;;) {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [] { return !queue.empty(); });
                std::packaged_task<pid_t()> task = std::move(queue.front());
                queue.pop_front();
                lock.unlock();
                task();
            }
        }).detach();
    });
    std::packaged_task<pid_t()> task([&inChild] {
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0) {
            DieWithParent(parent);
            inChild();
            _exit(127);
        }
        return pid;
    });
    std::future<pid_t> pid = task.get_future();
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(std::move(task));
    }
    wake.notify_one();
    return pid.get();
}

std::string VerdictPath(const fs::path& root, int run) {
    return (root / ("e2e-verdict-" + std::to_string(run))).string();
}

// A hard link where the file system allows one (programs are never written), else a copy.
void LinkOrCopy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// Where the shipped files of the program folder come from: place in the folder, source (a folder whose
// files go into the place, or one file that goes into it under its name).
std::vector<std::pair<fs::path, fs::path>> ShippedSources(std::string_view list) {
    std::vector<std::pair<fs::path, fs::path>> out;
    while (!list.empty()) {
        const size_t bar = list.find('|');
        const std::string_view item = list.substr(0, bar);
        list = bar == std::string_view::npos ? std::string_view() : list.substr(bar + 1);
        const size_t eq = item.find('=');
        if (eq != std::string_view::npos) out.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    }
    return out;
}

std::string RandomHex(int bytes) {
    std::random_device rd;
    std::string out;
    char buf[4];
    for (int i = 0; i < bytes; ++i) {
        std::snprintf(buf, sizeof(buf), "%02x", static_cast<unsigned>(rd() & 0xFF));
        out += buf;
    }
    return out;
}

// The application while it exists; the script's calls fail instead of waiting once it has gone.
std::mutex g_appMutex;
QCoreApplication* g_app = nullptr;

void OnAppStart() {
    std::lock_guard<std::mutex> lock(g_appMutex);
    g_app = QCoreApplication::instance();
    qAddPostRoutine([] {
        std::lock_guard<std::mutex> l(g_appMutex);
        g_app = nullptr;
    });
}

bool AppAlive() {
    std::lock_guard<std::mutex> lock(g_appMutex);
    return g_app != nullptr;
}

struct ProgramEnded : std::runtime_error {
    ProgramEnded() : std::runtime_error("the program has ended") {}
};

} // namespace

// Sets key=value in [section] of an ini text (keys and sections compared without case), adding the key
// or the section when missing; the rest of the text stays byte for byte.
std::string SetIniValue(const std::string& text, const std::string& section, const std::string& key,
                        const std::string& value) {
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const std::string eol = text.find("\r\n") != std::string::npos ? "\r" : "";
    int sectionAt = -1, sectionEnd = static_cast<int>(lines.size());
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        std::string l = lines[i];
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (!l.empty() && l.front() == '[') {
            if (sectionAt >= 0) {
                sectionEnd = i;
                break;
            }
            if (lower(l) == "[" + lower(section) + "]") sectionAt = i;
            continue;
        }
        if (sectionAt >= 0) {
            size_t eq = l.find('=');
            if (eq != std::string::npos && lower(l.substr(0, eq)) == lower(key)) {
                lines[i] = key + "=" + value + eol;
                sectionAt = -2; // done
                break;
            }
        }
    }
    if (sectionAt == -1) {
        lines.push_back("[" + section + "]" + eol);
        lines.push_back(key + "=" + value + eol);
    } else if (sectionAt >= 0) {
        lines.insert(lines.begin() + sectionEnd, key + "=" + value + eol);
    }
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

bool InChild() {
    return std::getenv(kFolderVariable) != nullptr;
}

namespace {
// Where a start of the program by itself leaves its note.
std::string RestartNotePath() {
    const char* folder = std::getenv(kFolderVariable);
    return folder ? std::string(folder) + "/program-started-itself" : std::string();
}
} // namespace

bool NoteAStartByTheProgram(int argc) {
    // The harness starts the program process with the test to run; the program restarts itself with none.
    if (argc > 1 || !InChild()) return false;
    std::ofstream(RestartNotePath(), std::ios::app) << "started\n";
    return true;
}

int Scaled(int ms) {
    return ms * XEMO_E2E_TIME_SCALE;
}

bool ProgramStartedItselfAgain(int timeoutMs) {
    for (int64_t until = NowMs() + Scaled(timeoutMs);; SleepMs(50)) {
        std::error_code ec;
        if (fs::exists(RestartNotePath(), ec)) return true;
        if (NowMs() >= until) return false;
    }
}

bool ProgramAlive() {
    return AppAlive();
}

bool OnUiThread() {
    std::lock_guard<std::mutex> lock(g_appMutex);
    return g_app && QThread::currentThread() == g_app->thread();
}

std::string ShotsFolder() {
    fs::create_directories(XEMO_E2E_SHOTS);
    return XEMO_E2E_SHOTS;
}

// The staged program folder copied: programs linked, everything a run may write copied. The staged
// folder is also where the run command starts the program, so it can hold what a user's run wrote
// there (settings, pages, downloads) and, kept by staging, older versions of shipped files: the places
// the shipped files go to are taken from where they are built instead, as a fresh installation has them.
void StageProgramFolder(const std::string& fromFolder, const std::string& toFolder,
                        std::string_view shippedList) {
    const fs::path from = fromFolder, to = toFolder;
    const auto shipped = ShippedSources(shippedList);
    auto fromShipped = [&](const fs::path& relative) {
        for (const auto& [place, source] : shipped) {
            const fs::path target = fs::is_directory(source) ? place : place / source.filename();
            if (std::mismatch(target.begin(), target.end(), relative.begin(), relative.end()).first ==
                target.end())
                return true;
        }
        return false;
    };
    for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = fs::relative(it->path(), from);
        const fs::path target = to / relative;
        if (it->is_directory()) {
            fs::create_directories(target);
        } else if (it->is_regular_file() && !fromShipped(relative)) {
            const bool program =
                (fs::status(it->path()).permissions() & fs::perms::owner_exec) != fs::perms::none;
            if (program)
                LinkOrCopy(it->path(), target);
            else
                fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing);
        }
    }
    for (const auto& [place, source] : shipped) {
        fs::create_directories(to / place);
        if (fs::is_directory(source))
            fs::copy(source, to / place, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        else
            fs::copy_file(source, to / place / source.filename(), fs::copy_options::overwrite_existing);
    }
}

namespace {

// Runs the build's staging step of every shipped source over the program folder, with its records kept
// in the folder: a file is installed where none is, or where it is still the version shipped last time,
// so what the program wrote there stays, as it does for the run command's build step.
bool RunStaging(const fs::path& root) {
    const fs::path records = root / "e2e-shipped";
    int i = 0;
    for (const auto& [place, source] : ShippedSources(XEMO_E2E_SHIPPED)) {
        std::vector<std::string> args = {XEMO_E2E_CMAKE,
                                         "-DSOURCE=" + source.string(),
                                         "-DDEST=" + (root / place).string(),
                                         "-DRECORD=" + (records / (std::to_string(i++) + ".sha256")).string(),
                                         "-P",
                                         XEMO_E2E_STAGE_SCRIPT};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    }
    return true;
}

} // namespace

int RunNumber() {
    const char* run = std::getenv(kRunVariable);
    return run ? std::atoi(run) : 0;
}

void LeaveVerdict(int result) {
    const char* folder = std::getenv(kFolderVariable);
    if (!folder) return;
    std::ofstream(VerdictPath(folder, RunNumber()), std::ios::trunc) << result << "\n";
}

void ExpectTheProgramToExit(int status) {
    const char* folder = std::getenv(kFolderVariable);
    if (!folder) return;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info && info->result()->Failed()) return; // the verdict at the end tells the failure
    std::ofstream(VerdictPath(folder, RunNumber()), std::ios::trunc) << "exit " << status << "\n";
}

void RunChild(int runs) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/xemo-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "no temporary folder";
    const fs::path root = pattern;
    StageProgramFolder(XEMO_STAGE_DIR, root.string(), XEMO_E2E_SHIPPED);
    // The program is this binary, in the staged bin/, so that its folder is the staged one.
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    ASSERT_FALSE(ec) << "cannot find this program";
    const fs::path program = root / "bin" / "xemo_e2e";
    LinkOrCopy(self, program);
    // A test of more than one run starts every run after the first as the run command does: the build's
    // staging over the folder first (its records made now, from the fresh copy).
    if (runs > 1) {
        EXPECT_TRUE(RunStaging(root)) << "the staging step failed";
    }

    for (int run = 0; run < runs; ++run) {
        if (run > 0 && !RunStaging(root)) {
            ADD_FAILURE() << "the staging step before run " << run + 1 << " failed";
            break;
        }
        const std::string verdict = VerdictPath(root, run);
        fs::remove(verdict, ec);
        const pid_t parent = getpid();
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setpgid(0, 0);
            DieWithParent(parent);
            setenv(kFolderVariable, root.c_str(), 1);
            setenv(kRunVariable, std::to_string(run).c_str(), 1);
            // Nothing of the user's own settings or temporary files is shared with the run.
            fs::create_directories(root / "home" / ".config", ec);
            fs::create_directories(root / "tmp", ec);
            setenv("XDG_CONFIG_HOME", (root / "home" / ".config").c_str(), 1);
            setenv("TMPDIR", (root / "tmp").c_str(), 1);
            // A user's machine in China: the program expects the exchanges' time zone.
            setenv("TZ", "Asia/Shanghai", 1);
            // XEMO_E2E_DEBUGGER (e.g. "gdb -batch -ex run -ex bt --args") runs the program under a debugger.
            std::vector<std::string> args;
            if (const char* debugger = std::getenv("XEMO_E2E_DEBUGGER")) {
                std::istringstream words(debugger);
                for (std::string w; words >> w;)
                    args.push_back(w);
            }
            args.push_back(program.string());
            args.push_back("--gtest_filter=" + filter);
            args.push_back("--gtest_also_run_disabled_tests");
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        setpgid(pid, pid);
        int status = 0;
        bool ended = false;
        // A longer run (the monkey's, by its script) names its own bound.
        const char* asked = std::getenv("XEMO_E2E_TIMEOUT_S");
        const int processTimeoutMs = Scaled(std::max(kProcessTimeoutMs, asked ? std::atoi(asked) * 1000 : 0));
        for (int64_t until = NowMs() + processTimeoutMs; NowMs() < until;) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            SleepMs(100);
        }
        // The program and whatever it started (the servers) go with its process group.
        kill(-pid, SIGKILL);
        if (!ended) waitpid(pid, &status, 0);
        const std::string which = runs > 1 ? " (run " + std::to_string(run + 1) + ")" : std::string();
        EXPECT_TRUE(ended) << "the program process did not end within " << processTimeoutMs / 1000 << " s"
                           << which;
        // The verdict the program process left: none means it never reached the end of its tests (a crash,
        // also one that a debugger caught and then exited 0 after).
        std::string left;
        std::ifstream verdictFile(verdict);
        std::getline(verdictFile, left);
        // A run that ends by the program's own exit (ExpectTheProgramToExit) passes with that status.
        const bool exitAsExpected =
            ended && WIFEXITED(status) && left == "exit " + std::to_string(WEXITSTATUS(status));
        const bool exited = ended && WIFEXITED(status) && (WEXITSTATUS(status) == 0 || exitAsExpected);
        const bool passed = exited && (left == "0" || exitAsExpected);
        if (ended && !exited) {
            ADD_FAILURE() << "the program process failed" << which << ": "
                          << (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                                : "signal " + std::to_string(WTERMSIG(status)));
        } else if (ended && !passed) {
            ADD_FAILURE() << "the program process failed" << which << ": "
                          << (left.empty() ? "it ended without its verdict (a crash)" : "verdict " + left);
        }
        if (!passed) break;
    }
    if (!std::getenv("XEMO_E2E_KEEP")) fs::remove_all(root, ec);
}

// ---- servers

ServerProcess::ServerProcess(std::string name, std::string folder, std::vector<std::string> args,
                             int portsPrinted)
    : name_(std::move(name)), folder_(std::move(folder)), args_(std::move(args)),
      portsPrinted_(portsPrinted) {}

ServerProcess::~ServerProcess() {
    Stop();
}

bool ServerProcess::Start() {
    if (pid_ > 0) return true;
    const std::string log = folder_ + "/" + name_ + ".log";
    // The log of an earlier start in the same folder goes first: its ports must not be taken for the new
    // server's before the child has truncated it.
    ::unlink(log.c_str());
    std::vector<char*> argv;
    for (std::string& a : args_)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string path = folder_ + "/" + args_[0];
    // Killed with this process however it ends, so that no server outlives an interrupted test.
    const pid_t pid = ForkTiedToThisProcess([&] {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        if (chdir(folder_.c_str()) != 0) _exit(126);
        execv(path.c_str(), argv.data());
    });
    if (pid < 0) return false;
    pid_ = pid;
    // Its ports, as it prints them.
    static const std::regex port("127\\.0\\.0\\.1:([0-9]+)");
    for (int64_t until = NowMs() + Scaled(kServerStartMs); NowMs() < until; SleepMs(20)) {
        std::ifstream f(log);
        std::stringstream text;
        text << f.rdbuf();
        std::string s = text.str();
        std::vector<int> found;
        for (std::sregex_iterator it(s.begin(), s.end(), port), end; it != end; ++it)
            found.push_back(std::stoi((*it)[1]));
        if (static_cast<int>(found.size()) >= portsPrinted_) {
            ports_ = found;
            return true;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            ADD_FAILURE() << name_ << " ended at its start: " << s;
            return false;
        }
    }
    ADD_FAILURE() << name_ << " printed no port";
    Stop();
    return false;
}

void ServerProcess::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    bool ended = false;
    for (int64_t until = NowMs() + Scaled(5000); NowMs() < until && !ended; SleepMs(20))
        ended = waitpid(pid_, &status, WNOHANG) == pid_;
    if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

// ---- the session

Session::Session(Options options) : options_(options) {
    const char* f = std::getenv(kFolderVariable);
    folder_ = f ? f : "";
    // The time of day on the latest weekday in China.
    if (options_.chinaTime)
        offsetMs_ = (options_.chinaDate ? sim::SimClock::At(options_.chinaDate, options_.chinaTime)
                                        : sim::SimClock::LatestWeekdayAt(options_.chinaTime))
                        .OffsetMs();
    // Whole seconds: the trading server takes its offset in seconds, and every clock of the session (the
    // program's, the servers', the test's) must read the same time. Rounded up, so that the clock never
    // stands short of chinaTime, whether that time lies ahead of the system clock or behind it.
    offsetMs_ = (offsetMs_ / 1000 + (offsetMs_ % 1000 > 0 ? 1 : 0)) * 1000;
    if (options_.sharedClock && !folder_.empty()) {
        const int64_t real = SystemNowMs();
        sim::ClockRule standing;
        standing.realAtMs = real;
        // It stands at chinaTime itself (the offset in whole seconds would leave it short of it by the part
        // of a second the system clock is into).
        standing.simAtMs = standing.standAtMs =
            !options_.chinaTime  ? real + offsetMs_
            : options_.chinaDate ? sim::SimClock::At(options_.chinaDate, options_.chinaTime, 0).NowMs()
                                 : sim::SimClock::LatestWeekdayAt(options_.chinaTime, 0).NowMs();
        standing.speed = 0;
        clock_ = sim::SharedClock::Open(Path("bin/" + std::string(kClockFile)), true, standing);
        if (!clock_) ADD_FAILURE() << "cannot make the session's clock file";
    }
    if (options_.xDisplay && !folder_.empty()) StartDisplay();
}

namespace {
// The session's X server, for EndTheDisplay (-1: none, or ended).
std::atomic<pid_t> g_displayPid{-1};
} // namespace

// An X server of the session's own: Xvfb takes a free display number and writes it to the pipe; the
// program (made later in this process) reaches it through DISPLAY on Qt's X11 platform.
void Session::StartDisplay() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe for the X server's display number";
        return;
    }
    const int writeEnd = fds[1];
    displayPid_ = ForkTiedToThisProcess([writeEnd] {
        fcntl(writeEnd, F_SETFD, 0); // kept across the exec
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        const std::string fd = std::to_string(writeEnd);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
               static_cast<char*>(nullptr));
    });
    close(fds[1]);
    std::string number;
    for (int64_t until = NowMs() + Scaled(kServerStartMs);
         NowMs() < until && number.find('\n') == std::string::npos;) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[32];
        const ssize_t n = read(fds[0], buffer, sizeof(buffer));
        if (n <= 0) break;
        number.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (displayPid_ <= 0 || number.empty() || number.find('\n') == std::string::npos) {
        ADD_FAILURE() << "the X server (Xvfb) did not start";
        return;
    }
    number.resize(number.find('\n'));
    g_displayPid = displayPid_;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}

void StopTheProgramFor(int ms) {
    const pid_t program = getpid();
    const pid_t helper = ForkTiedToThisProcess([program, ms] {
        kill(program, SIGSTOP);
        timespec pause{ms / 1000, (ms % 1000) * 1000000L};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
        kill(program, SIGCONT);
        _exit(0);
    });
    if (helper <= 0) {
        ADD_FAILURE() << "no helper to stop the program";
        return;
    }
    int status = 0;
    while (waitpid(helper, &status, 0) < 0 && errno == EINTR) {
    }
}

void EndTheDisplay() {
    const pid_t display = g_displayPid.exchange(-1);
    if (display <= 0) return;
    kill(display, SIGKILL);
    int status = 0;
    while (waitpid(display, &status, 0) < 0 && errno == EINTR) {
    }
}

int Session::RunOnDisplay(const std::vector<std::string>& command, int timeoutMs) const {
    if (displayPid_ <= 0 || command.empty()) return -1;
    std::vector<std::string> args = command;
    const pid_t pid = ForkTiedToThisProcess([&args] {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
    });
    if (pid <= 0) return -1;
    int status = 0;
    for (int64_t until = NowMs() + Scaled(timeoutMs); NowMs() < until; SleepMs(20))
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

int64_t Session::ClockOffsetMs() const {
    return clock_ ? clock_->NowMs() - SystemNowMs() : offsetMs_;
}

int64_t Session::ClockNowMs() const {
    return clock_ ? clock_->NowMs() : SystemNowMs() + offsetMs_;
}

int Session::ChinaDate() const {
    return sim::ToZone(ClockNowMs(), 8).ymd;
}

int Session::ChinaTime() const {
    return sim::ToZone(ClockNowMs(), 8).Hhmmss();
}

namespace {

int64_t ChinaMs(int ymd, int hhmmss) {
    return sim::FromZone(ymd, hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100, 8);
}

} // namespace

void Session::RunClockTo(int ymd, int hhmmss, double speed) {
    if (!clock_) {
        ADD_FAILURE() << "RunClockTo without a shared clock";
        return;
    }
    sim::ClockRule rule;
    rule.realAtMs = SystemNowMs();
    rule.simAtMs = clock_->Rule().At(rule.realAtMs);
    rule.speed = speed;
    rule.standAtMs = ChinaMs(ymd, hhmmss);
    clock_->Set(rule);
}

void Session::StandClockAt(int ymd, int hhmmss) {
    if (!clock_) {
        ADD_FAILURE() << "StandClockAt without a shared clock";
        return;
    }
    sim::ClockRule rule;
    rule.realAtMs = SystemNowMs();
    rule.simAtMs = rule.standAtMs = ChinaMs(ymd, hhmmss);
    rule.speed = 0;
    clock_->Set(rule);
}

Session::~Session() {
    if (trade_) trade_->Stop();
    if (push_) push_->Stop();
    if (slowInfo_) slowInfo_->Stop();
    if (info_) info_->Stop();
    if (displayPid_ > 0 && g_displayPid.exchange(-1) == displayPid_) {
        kill(displayPid_, SIGTERM);
        int status = 0;
        waitpid(displayPid_, &status, 0);
    }
}

void Session::WriteFile(const std::string& relative, const std::string& bytes) const {
    std::ofstream out(Path(relative), std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string Session::ReadFile(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Session::EditFile(const std::string& relative,
                       const std::function<std::string(std::string)>& edit) const {
    WriteFile(relative, edit(ReadFile(relative)));
}

void Session::StartServers() {
    const std::string bin = Path("bin");
    const std::string secret = RandomHex(16);
    // The servers run in bin/, where the shared clock's file is.
    const std::string clock =
        clock_ ? "--clock-file=" + std::string(kClockFile) : "--clock-offset-ms=" + std::to_string(offsetMs_);
    WriteFile("bin/infoserver.run.ini",
              SetIniValue(ReadFile("bin/infoserver.ini"), "Server", "SessionSecret", secret));
    std::string push = SetIniValue(ReadFile("bin/pushserver.ini"), "Server", "SessionSecret", secret);
    push = SetIniValue(push, "Push", "NoticeFile", kPushNoticeFile);
    WriteFile("bin/pushserver.run.ini", SetIniValue(push, "Push", "Port", "0"));
    // As the run command starts them: the info server with its account server, a slower second info
    // server, the push server.
    info_ = std::make_unique<ServerProcess>(
        "infoserver", bin,
        std::vector<std::string>{"xemo_infoserver", "infoserver.run.ini", "0", "0", "auto", clock}, 2);
    slowInfo_ = std::make_unique<ServerProcess>(
        "infoserver2", bin,
        std::vector<std::string>{"xemo_infoserver", "infoserver.run.ini", "0", "60", "0", clock}, 1);
    push_ = std::make_unique<ServerProcess>(
        "pushserver", bin, std::vector<std::string>{"xemo_pushserver", "pushserver.run.ini", clock}, 1);
    // The broker behind the trader library, on the same clock.
    std::string tradeIni = SetIniValue(ReadFile("bin/tradeserver.ini"), "Server", "ClockOffset",
                                       std::to_string(offsetMs_ / 1000));
    if (clock_) tradeIni = SetIniValue(tradeIni, "Server", "ClockFile", kClockFile);
    WriteFile("bin/tradeserver.run.ini", tradeIni);
    trade_ = std::make_unique<ServerProcess>(
        "tradeserver", bin, std::vector<std::string>{"xemo_tradeserver", "tradeserver.run.ini", "0"}, 1);
    ASSERT_TRUE(info_->Start());
    ASSERT_GE(info_->Ports().size(), 2u);
    ASSERT_TRUE(slowInfo_->Start());
    ASSERT_TRUE(push_->Start());
    ASSERT_TRUE(trade_->Start());
    // The web-news site; the news-server list names it, so the login picks it as [News] URL.
    http_ = std::make_unique<ServerProcess>(
        "httppeer", bin, std::vector<std::string>{"xemo_httppeer", "0", "httppeer.log"}, 1);
    ASSERT_TRUE(http_->Start());
    http_->PinArgument(1, std::to_string(http_->Port()));
    const std::string site = "127.0.0.1:" + std::to_string(http_->Port());
    WriteFile("cfg/webnews.ini", "[Group1]\r\ns1=" + site + "\r\n[Group2]\r\ns1=" + site + "\r\n");
    EditFile("cfg/F10Info.ini", [&](std::string t) {
        for (const char* key : {"Address0", "Address1"})
            t = SetIniValue(t, "Server", key, site);
        return t;
    });
    // A restart keeps the ports the settings name.
    info_->PinArgument(2, std::to_string(info_->Ports()[0]));
    info_->PinArgument(4, std::to_string(info_->Ports()[1]));
    slowInfo_->PinArgument(2, std::to_string(slowInfo_->Port()));
    trade_->PinArgument(2, std::to_string(trade_->Port()));
    EditFile("bin/TradeBridge.ini", [&](std::string t) {
        return SetIniValue(t, "Server0", "Port", std::to_string(trade_->Port()));
    });
    // The margin centre's form that a trading login opens once a day waits for the user: runs that do not
    // name the setting leave it off.
    EditFile("cfg/Consign.ini", [](std::string t) {
        return t.find("CFMMC=") == std::string::npos ? SetIniValue(t, "UI", "CFMMC", "0") : t;
    });
    EditFile("bin/pushserver.run.ini",
             [&](std::string t) { return SetIniValue(t, "Push", "Port", std::to_string(push_->Port())); });
    // The program folder names them.
    EditFile("bin/server.ini", [&](std::string t) {
        t = SetIniValue(t, "RIGHT", "svrport0", std::to_string(info_->Ports()[0]));
        t = SetIniValue(t, "RIGHT", "loginport0", std::to_string(info_->Ports()[1]));
        t = SetIniValue(t, "RIGHT", "svrport1", std::to_string(slowInfo_->Port()));
        t = SetIniValue(t, "RIGHT", "loginport1", std::to_string(info_->Ports()[1]));
        return SetIniValue(t, "Server", "Port2", std::to_string(push_->Port()));
    });
}

void Session::SendPushNotice(uint16_t code) const {
    // Written whole under another name first: the server never reads half a line.
    const std::string file = Path(std::string("bin/") + kPushNoticeFile);
    std::ofstream(file + ".new", std::ios::binary | std::ios::app) << code << "\n";
    std::error_code ec;
    fs::rename(file + ".new", file, ec);
    if (ec) ADD_FAILURE() << "cannot drop the notice for the push server: " << ec.message();
}

void Session::Run(const std::function<void(Driver&)>& script) {
    // Copies of the program run side by side in a test run: each links with a peer trading program on a
    // free port of its own unless the test names one (the shipped port is one copy's alone; the others
    // would tell the user that it is taken). The port is one the system had free a moment ago.
    if (!folder_.empty()) {
        const std::string settings = ReadFile("cfg/usersetting.ini");
        std::string lower = settings;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("linkport") == std::string::npos) {
            constexpr uint32_t kLoopback = 0x0100007F; // 127.0.0.1 in network byte order
            const plat::SocketHandle probe =
                plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_DGRAM, plat::SOCK_PROTO_UDP);
            const uint16_t port = probe != plat::kInvalidSocket && plat::SockBind(probe, kLoopback, 0)
                                      ? plat::SockLocalPort(probe)
                                      : 0;
            if (probe != plat::kInvalidSocket) plat::SockClose(probe);
            if (port == 0) ADD_FAILURE() << "no free port for the peer link";
            WriteFile("cfg/usersetting.ini",
                      SetIniValue(settings, "Parameter", "Linkport", std::to_string(port)));
        }
    }
    if (clock_) {
        g_programClock = clock_;
        plat::SetWallClockSource([] { return g_programClock->NowMs(); });
    } else {
        plat::SetWallClockOffsetMs(offsetMs_);
    }
    std::atomic<bool> finished{false};
    const int scriptTimeoutMs = Scaled(options_.scriptTimeoutMs);
    // Whatever happens, the process ends within its time.
    std::thread watchdog([&finished, timeout = scriptTimeoutMs + Scaled(30000)] {
        for (int64_t until = NowMs() + timeout; NowMs() < until; SleepMs(100))
            if (finished) return;
        std::fprintf(stderr, "e2e: the program did not end in time\n");
        std::fflush(stderr);
        _exit(3);
    });
    std::thread scriptThread([&] {
        for (int64_t until = NowMs() + Scaled(30000); !AppAlive() && NowMs() < until;)
            SleepMs(20);
        Driver d(*this);
        const int64_t deadline = NowMs() + scriptTimeoutMs;
        try {
            if (!AppAlive()) throw ProgramEnded();
            script(d);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the script stopped: " << e.what();
        }
        if (NowMs() > deadline) ADD_FAILURE() << "the script took longer than " << scriptTimeoutMs << " ms";
        // The program ends as it ends itself: windows closed without questions.
        try {
            d.Ui([] {
                if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
                // Closing the frame deletes other windows: find it first.
                TMFrame* frame = nullptr;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* f = dynamic_cast<TMFrame*>(w)) frame = f;
                if (frame) {
                    frame->ClosingSilently = true;
                    frame->close();
                }
                QMetaObject::invokeMethod(
                    qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
                return 0;
            });
        } catch (const std::exception&) {
        }
    });
    qAddPreRoutine(OnAppStart);
    std::string name = "xemo_e2e";
    char* argv[] = {name.data(), nullptr};
    InstallSubsystems();
    WinMain(1, argv, CreateMainFrame);
    scriptThread.join();
    finished = true;
    watchdog.join();
    plat::SetWallClockOffsetMs(0);
    plat::SetWallClockSource(nullptr);
}

// ---- the driver

void Driver::Post(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(g_appMutex);
    if (!g_app) throw ProgramEnded();
    plat::PostToUiThread(std::move(fn));
}

bool Driver::WaitFor(const std::string& what, const std::function<bool()>& cond, int timeoutMs) {
    timeoutMs = Scaled(timeoutMs);
    const int64_t start = NowMs();
    for (int64_t until = start + timeoutMs;; SleepMs(50)) {
        if (Ui([&] { return cond(); })) {
            std::fprintf(stderr, "e2e: %s after %lld ms\n", what.c_str(),
                         static_cast<long long>(NowMs() - start));
            return true;
        }
        if (NowMs() >= until) break;
    }
    // What was on the screen instead: the windows, and a picture of each under the shots folder.
    std::string windows;
    try {
        windows = Ui([&] {
            std::string out;
            const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
            int n = 0;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible()) continue;
                out +=
                    std::string("\n  ") + typeid(*w).name() + " \"" + w->windowTitle().toStdString() + "\"";
                if (t)
                    w->grab().save(QString::fromStdString(ShotsFolder() + "/" + t->name() + "_failed_" +
                                                          std::to_string(n++) + ".png"));
            }
            return out;
        });
    } catch (const std::exception&) {
    }
    ADD_FAILURE() << "waited " << timeoutMs << " ms in vain for " << what << "; windows shown:" << windows;
    return false;
}

bool Driver::WaitForClock(int ymd, int hhmmss, int timeoutMs) {
    char what[64];
    std::snprintf(what, sizeof(what), "the clock at %d %06d", ymd, hhmmss);
    const int64_t at = ChinaMs(ymd, hhmmss);
    return WaitFor(
        what, [&] { return session_.ClockNowMs() >= at; }, timeoutMs);
}

void Driver::Sleep(int ms) {
    SleepMs(ms);
}

std::vector<QWidget*> Driver::AllWidgets() {
    std::vector<QWidget*> out;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        out.push_back(top);
        for (QWidget* w : top->findChildren<QWidget*>())
            out.push_back(w);
    }
    return out;
}

QWidget* Driver::FindWidget(const std::function<bool(QWidget*)>& match) {
    return Ui([&]() -> QWidget* {
        for (QWidget* w : AllWidgets())
            if (w->isVisible() && match(w)) return w;
        return nullptr;
    });
}

void Driver::Click(QWidget* w, QPoint at, Qt::MouseButton button) {
    Ui([&] {
        QTest::mouseClick(w, button, Qt::NoModifier, at.x() < 0 ? w->rect().center() : at);
        return 0;
    });
}

void Driver::ClickLater(QWidget* w, QPoint at) {
    QPointer<QWidget> target(w);
    Post([target, at] {
        if (target)
            QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier,
                              at.x() < 0 ? target->rect().center() : at);
    });
}

void Driver::DoubleClickLater(QWidget* w, QPoint at) {
    QPointer<QWidget> target(w);
    Post([target, at] {
        if (target)
            QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier,
                               at.x() < 0 ? target->rect().center() : at);
    });
}

void Driver::DoubleClick(QWidget* w, QPoint at) {
    Ui([&] {
        QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, at.x() < 0 ? w->rect().center() : at);
        return 0;
    });
}

void Driver::Type(QWidget* w, const QString& text) {
    Ui([&] {
        // Characters without a key of their own (Chinese text) come as key events carrying the text, as
        // an input method delivers them.
        for (QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(w, QString(c));
                continue;
            }
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
            QApplication::sendEvent(w, &release);
        }
        return 0;
    });
}

void Driver::TypeLater(QWidget* w, const QString& text) {
    QPointer<QWidget> target(w);
    Post([target, text] {
        if (target) QTest::keyClicks(target, text);
    });
}

void Driver::KeyLater(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QPointer<QWidget> target(w);
    Post([target, key, modifiers] {
        if (target) QTest::keyClick(target, key, modifiers);
    });
}

void Driver::Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    Ui([&] {
        QTest::keyClick(w, key, modifiers);
        return 0;
    });
}

QImage Driver::Grab(QWidget* w) {
    return Ui([&] { return w->grab().toImage(); });
}

std::string Driver::SaveShot(QWidget* w, const std::string& name) {
    const std::string path = ShotsFolder() + "/" + name + ".png";
    Grab(w).save(QString::fromStdString(path), "PNG");
    return path;
}

void Driver::Login(const std::string& user, const std::string& password) {
    if (QPushButton* button = TypeLogin(user, password)) Click(button);
}

QPushButton* Driver::TypeLogin(const std::string& user, const std::string& password) {
    TClientRight* login = nullptr;
    WaitFor("the login window", [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* l = dynamic_cast<TClientRight*>(w); l && l->isVisible()) login = l;
        return login != nullptr;
    });
    if (!login) return nullptr;
    WaitFor("the login window's controls", [&] { return login->LoginEnabled(); });
    QLineEdit *userEdit = nullptr, *passEdit = nullptr;
    QPushButton* button = nullptr;
    Ui([&] {
        std::vector<QLineEdit*> edits;
        for (QLineEdit* e : login->findChildren<QLineEdit*>())
            if (e->isVisible()) edits.push_back(e);
        if (edits.size() >= 2) {
            userEdit = edits[0];
            passEdit = edits[1];
        }
        for (QPushButton* b : login->findChildren<QPushButton*>())
            if (b->isVisible() && b->text().remove(' ') == QString::fromUtf8("登录")) button = b;
        return 0;
    });
    if (!userEdit || !passEdit || !button) {
        ADD_FAILURE() << "the login window lacks its user and password boxes or its login button";
        return nullptr;
    }
    for (auto [edit, text] : {std::pair{userEdit, user}, std::pair{passEdit, password}}) {
        Click(edit);
        Key(edit, Qt::Key_A, Qt::ControlModifier);
        Key(edit, Qt::Key_Delete);
        Type(edit, QString::fromStdString(text));
    }
    return button;
}

TMFrame* Driver::WaitForFrame(int timeoutMs) {
    TMFrame* frame = nullptr;
    WaitFor(
        "the main frame with its page",
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = dynamic_cast<TMFrame*>(w);
                    f && f->isVisible() && f->PageContainer && f->PageContainer->panes.GetCount() > 0)
                    frame = f;
            return frame != nullptr;
        },
        timeoutMs);
    return frame;
}

// A menu item's text is its caption, with the hot key the user gave its command after blanks.
bool ShowsCaption(const QString& text, const QString& caption) {
    return text == caption || (text.startsWith(caption) && text.at(caption.size()).isSpace());
}

bool ClickOpenMenuItem(const QString& caption, bool enabledOnly) {
    // Menus live only while they are open: the click is posted with guarded pointers.
    auto post = [](QWidget* w, QPoint at, std::function<bool()> stillThere) {
        QPointer<QWidget> guard(w);
        QMetaObject::invokeMethod(
            w,
            [guard, at, stillThere] {
                if (guard && guard->isVisible() && stillThere()) QTest::mouseClick(guard, Qt::LeftButton, Qt::NoModifier, at);
            },
            Qt::QueuedConnection);
    };
    for (QWidget* w : Driver::AllWidgets()) {
        if (!w->isVisible()) continue;
        if (auto* m = qobject_cast<QMenu*>(w)) {
            for (QAction* a : m->actions())
                if (a->isVisible() && (!enabledOnly || a->isEnabled()) && ShowsCaption(a->text(), caption)) {
                    QPointer<QAction> action(a);
                    if (!m->rect().contains(m->actionGeometry(a))) {
                        // An item beyond the end of a menu too long for the screen: gone to with the
                        // keyboard (the menu scrolls to it) and taken with Enter.
                        QPointer<QMenu> menu(m);
                        QMetaObject::invokeMethod(
                            m,
                            [menu, action] {
                                if (!menu || !action || !menu->isVisible()) return;
                                menu->setActiveAction(action);
                                QTest::keyClick(menu, Qt::Key_Return);
                            },
                            Qt::QueuedConnection);
                        return true;
                    }
                    post(m, m->actionGeometry(a).center(), [action] { return !action.isNull(); });
                    return true;
                }
        } else if (auto* columns = dynamic_cast<CColumnMenu*>(w)) {
            for (int i = 0; i < columns->Count(); ++i)
                if (ShowsCaption(columns->ItemText(i), caption)) {
                    post(columns, columns->ItemRect(i).center(), [] { return true; });
                    return true;
                }
        }
    }
    return false;
}

QPoint Driver::MenuTitlePoint(TMFrame* f, const std::string& title, QWidget** bar) {
    QPoint at(-1, -1);
    Ui([&] {
        *bar = plat::GetWidget(f->MenuBar->GetHandle());
        std::vector<QAction*> visible;
        for (QAction* a : f->MainMenu()->actions())
            if (a->isVisible() && !a->isSeparator()) visible.push_back(a);
        for (int x = 0; *bar && x < (*bar)->width() && at.x() < 0; x += 3) {
            const int i = f->MenuBar->HitTestMenuIndex(x, (*bar)->height() / 2);
            if (i >= 0 && i < static_cast<int>(visible.size()) &&
                visible[i]->text() == QString::fromStdString(title))
                at = QPoint(x + 6, (*bar)->height() / 2);
        }
        return 0;
    });
    return at;
}

bool Driver::ChooseMenuItem(TMFrame* f, const std::vector<std::string>& path) {
    if (path.empty()) return false;
    QWidget* bar = nullptr;
    const QPoint at = MenuTitlePoint(f, path[0], &bar);
    if (!bar || at.x() < 0) {
        ADD_FAILURE() << "no menu " << path[0] << " on the title strip";
        return false;
    }
    // A window that comes up meanwhile (a triggered alarm, a message) closes the open menus; the path
    // is then taken again from the title strip. Menus live only while they are open, so each click is
    // posted from the UI thread with guarded pointers.
    for (int attempt = 0; attempt < 5; ++attempt) {
        ClickLater(bar, at);
        size_t step = 1;
        for (; step < path.size(); ++step) {
            const QString caption = QString::fromStdString(path[step]);
            bool clicked = false;
            for (const int64_t until = NowMs() + Scaled(5000); !clicked && NowMs() < until;) {
                clicked = Ui([&] { return ClickOpenMenuItem(caption, false); });
                if (!clicked) SleepMs(50);
            }
            if (!clicked) break;
            std::fprintf(stderr, "e2e: the menu item %s\n", path[step].c_str());
        }
        if (step == path.size()) return true;
        Ui([] {
            for (QWidget* w : AllWidgets())
                if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) m->hide();
            return 0;
        });
        SleepMs(200);
    }
    ADD_FAILURE() << "the menu path from " << path[0] << " did not stay open to its end";
    return false;
}

std::vector<TMultiViewChild*> Driver::Panes() {
    return Ui([&] {
        std::vector<TMultiViewChild*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<TMFrame*>(w); f && f->PageContainer)
                for (int i = 0; i < f->PageContainer->panes.GetCount(); ++i)
                    out.push_back(f->PageContainer->panes.GetAt(i));
        return out;
    });
}

} // namespace e2e
