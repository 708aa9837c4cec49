// Fatal-signal handler writing a text crash report. Only calls that are safe inside a signal
// handler (or close to it) are used on the crash path; everything else is prepared at installation.
#include "CrashReport.h"

#include "Paths.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

// Turns a fatal signal into a text file with the signal, fault address, time and backtrace, and
// optionally the memory map. InstallCrashReporter must run first: it copies the settings into
// static buffers and then registers the handler, which reads only those buffers. The handler
// writes the report, may start a notify program with the report's path, and ends the process.
// WriteCrashReport uses the same writer from ordinary code and returns to its caller.
const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Plain arrays let the handler read its settings without touching the heap, which may be damaged
// by then.
char g_folder[4096];
char g_baseName[256];
char g_notifyProgram[4096];
bool g_memoryMap = false;
volatile sig_atomic_t g_inHandler = 0;

const char* SignalName(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV (invalid memory access)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGFPE:
        return "SIGFPE (arithmetic error)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGABRT:
        return "SIGABRT (abort)";
    default:
        return "signal";
    }
}

// A write may take only part of the text, so the loop advances by what was accepted; an
// interrupted call is retried, and any other failure drops the rest.
void WriteText(int fd, const char* s) {
    size_t len = std::strlen(s);
    while (len > 0) {
        ssize_t n = ::write(fd, s, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        s += n;
        len -= static_cast<size_t>(n);
    }
}

void CopyMemoryMap(int fd) {
    int in = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(in, buf, sizeof buf)) > 0) {
        if (::write(fd, buf, static_cast<size_t>(n)) < 0) break;
    }
    ::close(in);
}

// Fills path (size bytes) and writes the report; false when the file cannot be created.
bool WriteReport(int sig, const void* address, const char* folder, const char* baseName, bool memoryMap,
                 char* path, size_t size) {
    ::mkdir(folder, 0755);
    // The name is stamped to the second: 5 March 2024, 07:08:09 gives 20240305070809. A second
    // report with the same base name within that second overwrites the first.
    time_t now = ::time(nullptr);
    struct tm local;
    ::localtime_r(&now, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::snprintf(path, size, "%s/%s_%s.txt", folder, baseName, stamp);
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        // An empty path tells OnFatalSignal that there is no report to hand to the notify program.
        path[0] = 0;
        return false;
    }
    char line[512];
    std::snprintf(
        line, sizeof line,
        "Program: %s\nSignal: %d %s\nAddress: %p\nTime: %04d-%02d-%02d %02d:%02d:%02d\nProcess: %d\n\n"
        "Backtrace:\n",
        baseName, sig, SignalName(sig), address, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
        local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(::getpid()));
    WriteText(fd, line);
    void* frames[128];
    int count = ::backtrace(frames, 128);
    ::backtrace_symbols_fd(frames, count, fd);
    if (memoryMap) {
        WriteText(fd, "\nMemory map:\n");
        CopyMemoryMap(fd);
    }
    ::fsync(fd);
    ::close(fd);
    return true;
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
    if (g_inHandler) _exit(sig); // a fault while reporting: end at once
    g_inHandler = 1;
    char path[4096 + 512];
    WriteReport(sig, info ? info->si_addr : nullptr, g_folder, g_baseName, g_memoryMap, path, sizeof path);
    if (g_notifyProgram[0] && path[0]) {
        pid_t pid = ::fork();
        if (pid == 0) {
            char flag[] = "--crash-report";
            char* argv[] = {g_notifyProgram, flag, path, nullptr};
            ::execv(g_notifyProgram, argv);
            // Reached only when execv fails; without it the child would carry on as a second copy
            // of the crashed process.
            _exit(127);
        }
    }
    // Ends without running exit handlers or static destructors; the status is the signal number,
    // so SIGABRT gives 6.
    _exit(sig);
}

// Cuts text that is too long to size - 1 bytes and always terminates it.
void CopyField(char* dst, size_t size, const std::string& src) {
    std::snprintf(dst, size, "%s", src.c_str());
}

} // namespace

bool InstallCrashReporter(const std::string& folder, const std::string& baseName,
                          const std::string& notifyProgram, bool memoryMap) {
    CopyField(g_folder, sizeof g_folder, ToNativePath(folder));
    CopyField(g_baseName, sizeof g_baseName, baseName);
    CopyField(g_notifyProgram, sizeof g_notifyProgram, notifyProgram);
    g_memoryMap = memoryMap;
    // The first backtrace loads the unwinder; do it now rather than on the crash path.
    void* frames[4];
    ::backtrace(frames, 4);
    // A stack overflow leaves no stack for the handler: give it its own.
    static char altStack[64 * 1024];
    // The alternate stack belongs to the calling thread alone, and its memory is static because it
    // must outlast this function.
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    ::sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_sigaction = OnFatalSignal;
    // SA_RESETHAND restores the default action on entry, so the same signal cannot enter the
    // handler twice; g_inHandler covers a different one.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    bool ok = true;
    // The call stands before "&& ok" so that one failure does not skip the remaining signals.
    for (int sig : kSignals)
        ok = ::sigaction(sig, &sa, nullptr) == 0 && ok;
    return ok;
}

// Needs no installed handler; the address is reported as null, and an empty string means the file
// could not be created.
std::string WriteCrashReport(int sig, const std::string& folder, const std::string& baseName,
                             bool memoryMap) {
    char path[4096 + 512];
    if (!WriteReport(sig, nullptr, ToNativePath(folder).c_str(), baseName.c_str(), memoryMap, path,
                     sizeof path))
        return std::string();
    return path;
}

} // namespace plat
