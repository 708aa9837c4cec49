// ESock and the socket window: socket table, event queue and lock switch under one recursive mutex; the
// table also under a short lock of its own.
#include "ESock.h"

#include "foundation/MyThread.h"
#include "platform/Window.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

constexpr int kMaxSockets = 64;
constexpr int kMaxQueued = 64;

MyMutex& SocketMutex() {
    static MyMutex* m = new MyMutex(); // outlives every static socket object
    return *m;
}

std::atomic<uint32_t> g_lockSwitch{1};
std::atomic<ESockWnd*> g_socketWnd{nullptr};
// The socket table is read by the UI thread's dispatch and changed by whichever thread makes or closes a
// socket (a re-login runs on its own thread while the other link runs asynchronously with the lock switch
// off), so it has a lock of its own that every thread takes for the moment it reads or changes it, whatever
// the switch; nothing is called while it is held.
std::mutex g_tableMutex;
ESock* g_table[kMaxSockets] = {};
int g_tableCount = 0;
SOCKMSG g_queue[kMaxQueued] = {};
int g_queueCount = 0;
ESock::ResolveFn g_resolve = &plat::ResolveIPv4;
SocketErrorBoxFn g_errorBox = nullptr;

// Enters the socket mutex while the lock switch is on.
class SocketLock {
public:
    SocketLock() : lock_(&SocketMutex(), g_lockSwitch.load() != 0) {}

private:
    MyLock lock_;
};

} // namespace

ESock::ESock() = default;

ESock::~ESock() {
    if (handle_ != plat::kInvalidSocket) ESock::Close();
}

bool ESock::Create(int32_t type, int32_t protocol, int32_t family) {
    SocketLock lock;
    if (!g_socketWnd.load()) {
        plat::SockSetLastError(plat::WSANOTINITIALISED);
        return false;
    }
    if (handle_ != plat::kInvalidSocket) ESock::Close();
    plat::SocketHandle s = plat::SockCreate(family, type, protocol);
    if (s == plat::kInvalidSocket) return false;
    std::lock_guard<std::mutex> table(g_tableMutex);
    if (g_tableCount >= kMaxSockets) {
        plat::SockClose(s);
        plat::SockSetLastError(plat::WSAEMFILE);
        return false;
    }
    handle_ = s;
    selected_ = false;
    g_table[g_tableCount++] = this;
    return true;
}

void ESock::Close() {
    SocketLock lock;
    std::lock_guard<std::mutex> closing(closing_);
    if (handle_ == plat::kInvalidSocket) return;
    {
        std::lock_guard<std::mutex> table(g_tableMutex);
        for (int i = 0; i < g_tableCount; ++i) {
            if (g_table[i] != this) continue;
            for (int k = i + 1; k < g_tableCount; ++k)
                g_table[k - 1] = g_table[k];
            g_table[--g_tableCount] = nullptr;
            break;
        }
    }
    plat::SockClose(handle_);
    handle_ = plat::kInvalidSocket;
    selected_ = false;
}

void ESock::Cut() {
    std::lock_guard<std::mutex> closing(closing_);
    cut_ = true;
    // Shut down, not closed: the number stays this socket's until the thread that drives it closes it.
    if (handle_ != plat::kInvalidSocket) plat::SockShutdown(handle_);
}

bool ESock::TakeSocket(ESock& from) {
    SocketLock lock;
    if (&from == this) return IsOpen();
    if (handle_ != plat::kInvalidSocket) ESock::Close();
    std::scoped_lock closing(closing_, from.closing_);
    if (cut_ || from.cut_ || from.handle_ == plat::kInvalidSocket) return false;
    std::lock_guard<std::mutex> table(g_tableMutex);
    int entry = 0;
    while (entry < g_tableCount && g_table[entry] != &from)
        ++entry;
    if (entry == g_tableCount) {
        if (g_tableCount >= kMaxSockets) return false;
        ++g_tableCount;
    }
    g_table[entry] = this;
    handle_ = from.handle_.exchange(plat::kInvalidSocket);
    selected_ = from.selected_.exchange(false);
    return true;
}

bool ESock::Accept(ESock* target, uint32_t* addr, uint16_t* port) {
    plat::SocketHandle s = plat::SockAccept(handle_, addr, port);
    if (s == plat::kInvalidSocket) return false;
    if (target) {
        target->handle_ = s;
        target->selected_ = false;
    } else {
        plat::SockClose(s);
    }
    return true;
}

int32_t ESock::Recv(void* buffer, int32_t size, int32_t flags) {
    return plat::SockRecv(handle_, buffer, size, flags);
}

int32_t ESock::Send(const void* data, int32_t length, int32_t flags) {
    return plat::SockSend(handle_, data, length, flags);
}

bool ESock::Connect(const char* host, uint16_t port, uint32_t* out) {
    uint32_t addr = 0;
    if (!plat::ParseDottedIPv4(host, &addr)) {
        bool found = false;
        for (int attempt = 0; attempt < 3 && IsOpen(); ++attempt) {
            if (g_resolve(host, &addr)) {
                found = true;
                break;
            }
            if (attempt == 2) break;
            for (int i = 0; i < 10 && IsOpen(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!IsOpen()) return false;
        if (!found) {
            plat::SockSetLastError(plat::WSAEINVAL);
            return false;
        }
    }
    if (out) *out = addr;
    return ConnectAddr(addr, port);
}

bool ESock::ConnectAddr(uint32_t addr, uint16_t port) {
    plat::SocketHandle s = handle_;
    if (s == plat::kInvalidSocket) {
        plat::SockSetLastError(plat::WSAENOTSOCK);
        return false;
    }
    // A close or a cut from another thread (the login window's time-out) abandons the attempt.
    if (cut_) {
        plat::SockSetLastError(plat::WSAENOTSOCK);
        return false;
    }
    return plat::SockConnect(s, addr, port, -1, [this, s] { return handle_ != s || cut_; });
}

bool ESock::AsyncSelect(uint32_t events) {
    plat::WndHandle wnd = GetSocketWindowHandle();
    if (!wnd) {
        plat::SockSetLastError(plat::WSANOTINITIALISED);
        return false;
    }
    // Marked before the select: its first event may be dispatched before the select returns.
    selected_ = true;
    return plat::SockAsyncSelect(handle_, wnd, WM_SOCKET_NOTIFY, events);
}

bool ESock::IOCtl(uint32_t command, uint32_t* arg) {
    if (!arg) {
        plat::SockSetLastError(plat::WSAEFAULT);
        return false;
    }
    if (command == FIONREAD_CMD) return plat::SockAvailable(handle_, arg);
    if (command == FIONBIO_CMD) return plat::SockSetNonBlocking(handle_, *arg != 0);
    plat::SockSetLastError(plat::WSAEINVAL);
    return false;
}

ESock* ESock::FindBySocket(plat::SocketHandle s) {
    SocketLock lock;
    std::lock_guard<std::mutex> table(g_tableMutex);
    for (int i = 0; i < g_tableCount; ++i)
        if (g_table[i]->handle_ == s) return g_table[i];
    return nullptr;
}

void ESock::DispatchEvent(plat::WParam wParam, plat::LParam lParam) {
    if (wParam == 0 && lParam == 0) return;
    // A socket that has not selected its events belongs to the thread that drives it blocking; an event
    // for its number was left by an earlier socket of that number, closed since.
    ESock* sock = FindBySocket(static_cast<plat::SocketHandle>(wParam));
    if (!sock || !sock->selected_) return;
    uint32_t event = plat::LoWord(static_cast<uintptr_t>(lParam));
    int error = plat::HiWord(static_cast<uintptr_t>(lParam));
    switch (event) {
    case plat::FD_READ: {
        uint32_t waiting = 0;
        if (!sock->IOCtlAvailable(&waiting)) error = plat::SockLastError();
        if (waiting == 0 && error == 0) return;
        sock->OnRead(error);
        return;
    }
    case plat::FD_WRITE:
        sock->OnWrite(error);
        return;
    case plat::FD_OOB:
        sock->OnOOB(error);
        return;
    case plat::FD_ACCEPT:
        sock->OnAccept(error);
        return;
    case plat::FD_CONNECT:
        sock->OnConnect(error);
        return;
    case plat::FD_CLOSE:
        sock->OnClose(error);
        return;
    case ESOCK_QUEUED:
        sock->OnQueued();
        return;
    default:
        return;
    }
}

void ESock::SetResolver(ResolveFn fn) {
    g_resolve = fn ? fn : &plat::ResolveIPv4;
}

plat::LResult ESockWnd::WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    if (msg != WM_SOCKET_NOTIFY) return EWnd::WndProc(msg, wParam, lParam);
    QueueSocketEvent(msg, wParam, lParam);
    DrainSocketEvents();
    return 0;
}

int GetSocketError() {
    return plat::SockLastError();
}

bool CreateSocketWindow() {
    SocketLock lock;
    if (g_socketWnd.load()) return true;
    auto* wnd = new ESockWnd();
    if (wnd->Create(0, 0, 0, 0, 0, 0, 0)) {
        wnd->SetAutoDelete(false);
        g_socketWnd.store(wnd);
        return true;
    }
    if (g_errorBox) g_errorBox("网络窗口初始化失败。  ", "错误");
    delete wnd;
    return false;
}

void DestroySocketWindow() {
    SocketLock lock;
    delete g_socketWnd.exchange(nullptr);
}

plat::WndHandle GetSocketWindowHandle() {
    SocketLock lock;
    ESockWnd* wnd = g_socketWnd.load();
    return wnd ? wnd->GetHandle() : 0;
}

void EnableSocketLock() {
    g_lockSwitch = 1;
}
void DisableSocketLock() {
    g_lockSwitch = 0;
}
bool IsSocketLockEnabled() {
    return g_lockSwitch.load() != 0;
}

void QueueSocketEvent(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    SocketLock lock;
    // A reading thread's "frames wait" is one call for all its frames: one waiting entry per socket is
    // enough (the client takes whatever is queued when it is dispatched, and asks again itself when the
    // entry is dispatched while it applies).
    if (plat::LoWord(static_cast<uintptr_t>(lParam)) == ESOCK_QUEUED)
        for (int i = 0; i < g_queueCount; ++i)
            if (g_queue[i].message == msg && g_queue[i].wParam == static_cast<uint32_t>(wParam) &&
                g_queue[i].lParam == static_cast<uint32_t>(lParam))
                return;
    if (g_queueCount >= kMaxQueued) return;
    SOCKMSG& m = g_queue[g_queueCount++];
    m = SOCKMSG{};
    m.message = msg;
    m.wParam = static_cast<uint32_t>(wParam);
    m.lParam = static_cast<uint32_t>(lParam);
}

// A slot that re-enters the message loop may drain again from the first entry; the outer drain
// empties the queue when it ends, so every notification is dispatched at least once, in order.
void DrainSocketEvents() {
    SocketLock lock;
    for (int i = 0; i < g_queueCount; ++i) {
        const SOCKMSG m = g_queue[i];
        if (m.message == WM_SOCKET_NOTIFY) ESock::DispatchEvent(m.wParam, static_cast<int32_t>(m.lParam));
    }
    g_queueCount = 0;
}

int SocketTableCount() {
    SocketLock lock;
    std::lock_guard<std::mutex> table(g_tableMutex);
    return g_tableCount;
}

ESock* SocketTableAt(int index) {
    SocketLock lock;
    std::lock_guard<std::mutex> table(g_tableMutex);
    return index >= 0 && index < g_tableCount ? g_table[index] : nullptr;
}

void SetSocketErrorBox(SocketErrorBoxFn fn) {
    g_errorBox = fn;
}
