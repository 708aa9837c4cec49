// Process-level services on POSIX.
#include "System.h"

#include "Paths.h"

#include <QDesktopServices>
#include <QUrl>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <unistd.h>

extern char** environ;

namespace plat {

std::string ProgramPath() {
    std::vector<char> buf(4096);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return std::string();
    return std::string(buf.data(), static_cast<size_t>(n));
}

bool StartProcess(const std::string& program, const std::vector<std::string>& args) {
    if (program.empty()) return false;
    std::string path = ResolvePath(program);
    std::vector<std::string> all;
    all.push_back(path);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return false;
    // The new program starts with default signal handling whatever this process has set.
    sigset_t all_signals;
    sigemptyset(&all_signals);
    sigaddset(&all_signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &all_signals);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc == 0;
}

bool DiskFreeBytes(std::string_view path, uint64_t* freeBytes) {
    struct statvfs st;
    if (::statvfs(ResolvePath(path).c_str(), &st) != 0) return false;
    if (freeBytes) *freeBytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    return true;
}

bool ProbeWriteAccess(std::string_view path) {
    std::string p = ResolvePath(path);
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(p.c_str());
    return true;
}

bool InitNetworking() {
    return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}

bool IsOpenableUrl(const std::string& url) {
    QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    if (!u.isValid()) return false;
    QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("mailto")) return !u.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !u.host().isEmpty();
}

bool OpenUrl(const std::string& url) {
    if (!IsOpenableUrl(url)) return false;
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

} // namespace plat
