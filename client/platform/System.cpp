// Process-level services on POSIX.
#include "System.h"

#include "Paths.h"

#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <random>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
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
    return StartProcess(program, args, StartOptions());
}

bool StartProcess(const std::string& program, const std::vector<std::string>& args,
                  const StartOptions& options) {
    if (program.empty()) return false;
    std::string path = ResolvePath(program);
    // The program is found from the current folder, also when it starts in a folder of its own.
    if (!path.empty() && path[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
    }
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string dir = options.workDir.empty() ? std::string() : ResolvePath(options.workDir);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // The environment: this process's, then the additions (replacing variables of the same name).
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string v(*e);
        bool replaced = false;
        for (const auto& [name, value] : options.environment)
            replaced |= v.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced) env.push_back(v);
    }
    for (const auto& [name, value] : options.environment)
        env.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0;
}

std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    bool inToken = false;
    char quote = 0;
    for (char c : line) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                cur += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            inToken = true;
        } else if (c == ' ' || c == '\t') {
            if (inToken) out.push_back(cur);
            cur.clear();
            inToken = false;
        } else {
            cur += c;
            inToken = true;
        }
    }
    if (inToken) out.push_back(cur);
    return out;
}

bool DiskFreeBytes(std::string_view path, uint64_t* freeBytes) {
    struct statvfs st;
    if (::statvfs(ResolvePath(path).c_str(), &st) != 0) return false;
    if (freeBytes) *freeBytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    return true;
}

std::string VolumeOfPath(std::string_view path) {
    char resolved[PATH_MAX];
    if (!::realpath(ResolvePath(path).c_str(), resolved)) return std::string();
    std::string at = resolved;
    struct stat st;
    if (::stat(at.c_str(), &st) != 0) return std::string();
    // Up the folders while the parent is on the same file system: the last one is its mount point. Each
    // step takes one name off, so the walk ends at the root at the latest.
    for (size_t steps = 0; at != "/" && steps <= sizeof(resolved); ++steps) {
        const size_t slash = at.find_last_of('/');
        const std::string parent = slash == 0 || slash == std::string::npos ? "/" : at.substr(0, slash);
        struct stat up;
        if (::stat(parent.c_str(), &up) != 0 || up.st_dev != st.st_dev) break;
        at = parent;
    }
    return at;
}

bool ProbeWriteAccess(std::string_view path) {
    // The probe never opens a file that is already there: a name of its own beside the one given, made
    // afresh (never through a link), and removed again. What a link planted under the given name points
    // to is left as it is.
    static std::atomic<uint32_t> serial{0};
    const std::string base = ResolvePath(path);
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof(suffix), ".%ld.%u.%08x", static_cast<long>(::getpid()),
                      serial.fetch_add(1), static_cast<unsigned>(std::random_device{}()));
        const std::string p = base + suffix;
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        ::close(fd);
        ::unlink(p.c_str());
        return true;
    }
    return false;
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
    // The desktop's own way first; where the display has none (no desktop session, a display without
    // one), the desktop's opener of addresses is started with the address as its one argument.
    if (QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode))) return true;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    return !opener.isEmpty() && StartProcess(opener.toStdString(), {url});
}

std::string FolderAddress(const std::string& path) {
    const std::string p = ResolvePath(path);
    struct stat st {};
    if (p.empty() || ::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
    // The file manager gets the folder's absolute address: a relative one would be read against the
    // file manager's own folder, or not at all.
    const QString absolute = QDir::cleanPath(QDir(QString::fromStdString(p)).absolutePath());
    return QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded).toStdString();
}

bool OpenFolder(const std::string& path) {
    const std::string address = FolderAddress(path);
    return !address.empty() && QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
}

bool OpenLocalDocument(const std::string& path) {
    static const char* const kDocuments[] = {".pdf", ".htm",  ".html", ".txt", ".rtf",  ".doc", ".docx",
                                             ".xls", ".xlsx", ".png",  ".jpg", ".jpeg", ".gif", ".bmp"};
    const std::string p = ResolvePath(path);
    const size_t dot = p.find_last_of('.');
    const size_t slash = p.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = p.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    bool document = false;
    for (const char* d : kDocuments)
        document |= ext == d;
    if (!document || ::access(p.c_str(), R_OK) != 0) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(p)));
}

} // namespace plat
