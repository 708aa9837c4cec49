// TCP socket object with event slots, the process-wide socket table, event queue and socket window
// that turn posted socket notifications into calls on the owning object.
#pragma once

#include "NetRecords.h"
#include "foundation/EWnd.h"
#include "platform/Socket.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class ESock {
public:
    ESock();
    virtual ~ESock();
    ESock(const ESock&) = delete;
    ESock& operator=(const ESock&) = delete;

    virtual bool Accept(ESock* target, uint32_t* addr, uint16_t* port);
    // Closes the socket: the thread that drives it (or its owner once that thread has ended).
    virtual void Close();
    // Another thread's end of the socket's use (a cancel, a time-out, a stop): the blocking calls of the
    // thread that drives the socket fail at once, and so does every later one (IsOpen says false from
    // here on, a new Create connects nowhere); the socket itself stays that thread's to close. A close
    // from another thread could let that thread's next call reach another socket that took the number.
    virtual void Cut();
    // Takes over the socket another object connected (a link opened by another client's connection path):
    // from here on its events and its close are this object's, and the other object has no socket. Any
    // socket of this object is closed first. False (and nothing taken) when the other has no socket or
    // either of them was cut.
    bool TakeSocket(ESock& from);
    virtual int32_t Recv(void* buffer, int32_t size, int32_t flags = 0);
    virtual int32_t Send(const void* data, int32_t length, int32_t flags = 0);
    virtual void OnRead(int error) = 0;
    virtual void OnWrite(int error) = 0;
    virtual void OnOOB(int error) = 0;
    virtual void OnAccept(int error) = 0;
    virtual void OnConnect(int error) = 0;
    virtual void OnClose(int error) = 0;
    // A thread of the socket's own has queued what it read (the event ESOCK_QUEUED, posted by that thread).
    virtual void OnQueued() {}

    bool Create(int32_t type = plat::SOCK_TYPE_STREAM, int32_t protocol = 0,
                int32_t family = plat::SOCK_AF_INET);
    // Resolves (dotted text first, then up to three look-ups with pauses that a close cuts short) and
    // connects with a blocking connect; the resolved address is written to *out when given.
    bool Connect(const char* host, uint16_t port, uint32_t* out = nullptr);
    bool ConnectAddr(uint32_t addr, uint16_t port);
    // Hands the socket's events to the socket window: from the first select on, the socket window's
    // thread drives the socket. Before it (a blocking socket that a login thread drives) no event reaches
    // the socket: one for its number is a late one of an earlier socket that had the same number.
    bool AsyncSelect(uint32_t events);
    bool Selected() const { return selected_; }
    // FIONREAD: bytes waiting into *arg; FIONBIO: *arg non-zero makes the socket non-blocking.
    bool IOCtl(uint32_t command, uint32_t* arg);
    bool IOCtlAvailable(uint32_t* count) { return IOCtl(FIONREAD_CMD, count); }
    enum : uint32_t { FIONREAD_CMD = 0x4004667F, FIONBIO_CMD = 0x8004667E };

    plat::SocketHandle GetSocket() const { return handle_; }
    bool IsOpen() const { return handle_ != plat::kInvalidSocket && !cut_; }

    static ESock* FindBySocket(plat::SocketHandle s);
    static void DispatchEvent(plat::WParam wParam, plat::LParam lParam);

    // Replaceable host look-up (tests count the tries); default plat::ResolveIPv4.
    using ResolveFn = bool (*)(const char* host, uint32_t* addr);
    static void SetResolver(ResolveFn fn);

protected:
    std::atomic<plat::SocketHandle> handle_{plat::kInvalidSocket}; // read by a close on another thread
    std::atomic<bool> selected_{false}; // events selected since the socket was made (AsyncSelect)
    std::atomic<bool> cut_{false};      // Cut: no more use, for good

private:
    std::mutex closing_; // a close and a cut from another thread, one after the other
};

// The socket window's event, beside the FD_ events, that a socket's own reading thread posts.
inline constexpr uint32_t ESOCK_QUEUED = 0x100;

class ESockWnd : public EWnd {
public:
    plat::LResult WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) override;
};

int GetSocketError();
// Creates the hidden socket window once, on the thread that will handle socket events. False (after
// telling the user) when it cannot be made; every later ESock::Create then fails.
bool CreateSocketWindow();
// Destroys the socket window (end of the program, and tests).
void DestroySocketWindow();
plat::WndHandle GetSocketWindowHandle();
void EnableSocketLock();
void DisableSocketLock();
bool IsSocketLockEnabled();
void QueueSocketEvent(uint32_t msg, plat::WParam wParam, plat::LParam lParam);
void DrainSocketEvents();
// Number of objects in the socket table (diagnostics and tests).
int SocketTableCount();
ESock* SocketTableAt(int index);

// How the socket layer reports a failure to the user; replaceable so that tests see no dialog.
using SocketErrorBoxFn = void (*)(const char* textUtf8, const char* captionUtf8);
void SetSocketErrorBox(SocketErrorBoxFn fn);
