// A local SNTP server on UDP 127.0.0.1: answers with its clock shifted by a set offset, or with a
// scripted fault.
#pragma once

#include "platform/Socket.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace sim {

enum class SntpFault { None, Silent, ShortReply, ZeroTransmit };

class SntpPeer {
public:
    ~SntpPeer() { Stop(); }
    bool Start(uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return port_; }
    void SetOffsetSeconds(double s) { offsetMs_ = static_cast<int64_t>(s * 1000); }
    void SetFault(SntpFault f) { fault_ = f; }
    int Requests() const { return requests_.load(); }

private:
    void Loop();
    plat::SocketHandle socket_ = plat::kInvalidSocket;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> offsetMs_{0};
    std::atomic<SntpFault> fault_{SntpFault::None};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

} // namespace sim
