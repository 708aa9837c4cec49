// Process endpoints: datagram sockets of the Unix domain in <private folder>/windows/, one per process.
#include "ProcessWindows.h"

#include "SafeFiles.h"
#include "Window.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr uint32_t kMagic = 0x314D5758; // "XWM1"

#pragma pack(push, 1)
struct Datagram {
    uint32_t magic;
    uint32_t msg;
    uint64_t wParam;
    int64_t lParam;
};
#pragma pack(pop)
static_assert(sizeof(Datagram) == 24);

// The folder of the endpoints, created owner-only; empty when it cannot be had.
std::string EndpointFolder() {
    const std::string base = PrivateTempFolder();
    if (base.empty()) return {};
    const std::string dir = base + "windows";
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return {};
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return {};
    return dir + '/';
}

// The address of process pid's endpoint; false when it does not fit a socket address.
bool EndpointAddress(int pid, sockaddr_un* addr, std::string* path) {
    if (pid <= 0) return false;
    const std::string folder = EndpointFolder();
    if (folder.empty()) return false;
    *path = folder + std::to_string(pid);
    if (path->size() >= sizeof(addr->sun_path)) return false;
    std::memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    std::memcpy(addr->sun_path, path->c_str(), path->size() + 1);
    return true;
}

struct Listener {
    int fd = -1;
    std::string path;
    QPointer<QSocketNotifier> notifier; // goes with the application
    // Each window with the messages it takes.
    std::vector<std::pair<WndHandle, std::vector<uint32_t>>> windows;

    ~Listener() { Close(); }
    void Close() {
        delete notifier.data();
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path.c_str());
        }
        fd = -1;
        windows.clear();
    }
};

Listener& TheListener() {
    static Listener listener;
    return listener;
}

// Reads every waiting datagram and posts the accepted ones.
void Drain(Listener& l) {
    for (;;) {
        Datagram d{};
        iovec iov{&d, sizeof d};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr m{};
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(l.fd, &m, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;
        const ucred* who = nullptr;
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
                c->cmsg_len == CMSG_LEN(sizeof(ucred)))
                who = reinterpret_cast<const ucred*>(CMSG_DATA(c));
        if (!who || who->uid != ::geteuid()) continue;
        if (n != static_cast<ssize_t>(sizeof d) || (m.msg_flags & MSG_TRUNC) || d.magic != kMagic) continue;
        l.windows.erase(std::remove_if(l.windows.begin(), l.windows.end(),
                                       [](const auto& w) { return !IsWindow(w.first); }),
                        l.windows.end());
        for (const auto& [wnd, taken] : l.windows)
            if (std::find(taken.begin(), taken.end(), d.msg) != taken.end())
                PostMessage(wnd, d.msg, static_cast<WParam>(d.wParam), static_cast<LParam>(d.lParam));
    }
}

bool OpenEndpoint(Listener& l) {
    sockaddr_un addr{};
    std::string path;
    if (!EndpointAddress(static_cast<int>(::getpid()), &addr, &path)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const int on = 1;
    // A process of this id that has ended may have left its endpoint behind: it is this process's now.
    ::unlink(path.c_str());
    // The folder admits the user alone; the socket is narrowed to the user as well.
    const bool bound = ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0 &&
                       ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    if (!bound || ::chmod(path.c_str(), 0600) != 0) {
        ::close(fd);
        if (bound) ::unlink(path.c_str());
        return false;
    }
    l.fd = fd;
    l.path = path;
    l.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(l.notifier, &QSocketNotifier::activated, [&l] { Drain(l); });
    // The endpoint goes with the process, whichever way it ends normally.
    static const bool registered = [] { return std::atexit([] { TheListener().Close(); }) == 0; }();
    (void)registered;
    return true;
}

} // namespace

std::vector<int> FindProcessesOfProgram(const std::string& program) {
    std::vector<int> found;
    char resolved[PATH_MAX];
    if (program.empty() || !::realpath(program.c_str(), resolved)) return found;
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || pid > INT_MAX || !end || *end) continue;
        const std::string link = std::string("/proc/") + e->d_name + "/exe";
        char exe[PATH_MAX];
        // Another user's process cannot be read: it is left out.
        const ssize_t n = ::readlink(link.c_str(), exe, sizeof exe - 1);
        if (n <= 0) continue;
        exe[n] = '\0';
        if (std::strcmp(exe, resolved) == 0) found.push_back(static_cast<int>(pid));
    }
    ::closedir(proc);
    std::sort(found.begin(), found.end());
    return found;
}

bool AcceptProcessMessages(WndHandle wnd, const std::vector<uint32_t>& messages) {
    if (!IsWindow(wnd) || !QCoreApplication::instance()) return false;
    Listener& l = TheListener();
    if (l.fd < 0 && !OpenEndpoint(l)) return false;
    for (auto& w : l.windows)
        if (w.first == wnd) {
            w.second = messages;
            return true;
        }
    l.windows.emplace_back(wnd, messages);
    return true;
}

void CloseProcessEndpoint() {
    TheListener().Close();
}

bool NotifyProcessWindows(int pid, uint32_t msg, WParam wParam, LParam lParam) {
    sockaddr_un addr{};
    std::string path;
    if (!EndpointAddress(pid, &addr, &path)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const Datagram d{kMagic, msg, static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam)};
    ssize_t n;
    do {
        // Posted, not sent: a process whose queue is full is not waited for.
        n = ::sendto(fd, &d, sizeof d, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr),
                     sizeof addr);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n == static_cast<ssize_t>(sizeof d);
}

} // namespace plat
