// Small helpers of the local servers: loopback listeners, whole sends and receives, connection threads.
#pragma once

#include "platform/Socket.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

uint32_t LoopbackAddr(int last = 1); // 127.0.0.<last>, network order
bool IsLoopback(uint32_t addr);
bool SendAll(plat::SocketHandle s, const void* data, size_t len);
bool RecvAll(plat::SocketHandle s, void* data, size_t len);
// Returns once the process is told to stop (SIGINT or SIGTERM): the end of a local server's main.
void WaitForStopSignal();
// Copies bytes both ways until either side ends the stream or stop is set.
void Pump(plat::SocketHandle a, plat::SocketHandle b, const std::atomic<bool>& stop);

// A listening socket on 127.0.0.x with an accept thread that runs onClient on a thread of its own
// for each connection; Stop closes the listener and every connection and joins the threads.
class Listener {
public:
    using ClientFn = std::function<void(plat::SocketHandle client)>;
    ~Listener();
    // port 0 picks a free port; false when the address cannot be bound.
    bool Start(uint32_t addr, uint16_t port, ClientFn onClient);
    void Stop();
    uint16_t Port() const { return port_; }
    const std::atomic<bool>& Stopping() const { return stop_; }
    int Connections() const { return connections_.load(); }

private:
    void AcceptLoop();

    plat::SocketHandle listen_ = plat::kInvalidSocket;
    uint16_t port_ = 0;
    ClientFn onClient_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread acceptThread_;
    std::mutex mutex_;
    std::vector<plat::SocketHandle> clients_;
    std::vector<std::thread> threads_;
};

} // namespace sim
