// A peer program of a test: a UDP socket on the loopback interface that sends datagrams to the
// program's link and waits, bounded, for the ones that come back.
#pragma once

#include "platform/Socket.h"

#include <chrono>
#include <cstring>
#include <string>

class LoopbackPeer {
public:
    static constexpr uint32_t kLoopback = 0x0100007F;
    LoopbackPeer() {
        s_ = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_DGRAM, plat::SOCK_PROTO_UDP);
        plat::SockBind(s_, kLoopback, 0);
        plat::SockSetTimeouts(s_, 200, 0);
    }
    ~LoopbackPeer() { plat::SockClose(s_); }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;
    void Send(const std::string& d, uint16_t port) {
        plat::SockSendTo(s_, d.data(), static_cast<int>(d.size()), kLoopback, port);
    }
    // The next datagram with the tag within the time; empty when none came.
    std::string Receive(const char* tag, int ms = 10000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        char b[4096];
        while (std::chrono::steady_clock::now() < until) {
            uint32_t a = 0;
            uint16_t p = 0;
            const int n = plat::SockRecvFrom(s_, b, sizeof(b), &a, &p);
            if (n >= 4 && std::memcmp(b, tag, 4) == 0) return std::string(b, n);
        }
        return std::string();
    }

private:
    plat::SocketHandle s_;
};
