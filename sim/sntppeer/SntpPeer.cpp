// SNTP version 3 server mode answers: originate = the client's transmit, receive = transmit = now + offset.
#include "SntpPeer.h"

#include "../common/SimNet.h"
#include "platform/SysTime.h"

#include <cstring>

namespace sim {

namespace {
// Writes a 64-bit NTP timestamp, big-endian: seconds since 1900 (2208988800 lie between 1900 and
// 1970), then the fraction of a second in units of 1/2^32. A remainder of 500 ms gives 0x80000000.
void PutNtp(uint8_t* p, int64_t unixMs) {
    uint64_t secs = static_cast<uint64_t>(unixMs / 1000) + 2208988800ULL;
    uint64_t frac = (static_cast<uint64_t>(unixMs % 1000) << 32) / 1000;
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(secs >> (24 - 8 * i));
        p[4 + i] = static_cast<uint8_t>(frac >> (24 - 8 * i));
    }
}
} // namespace

bool SntpPeer::Start(uint16_t port) {
    socket_ = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_DGRAM, 0);
    if (socket_ == plat::kInvalidSocket) return false;
    if (!plat::SockBind(socket_, LoopbackAddr(), port)) {
        plat::SockClose(socket_);
        socket_ = plat::kInvalidSocket;
        return false;
    }
    port_ = plat::SockLocalPort(socket_);
    // Loop tests stop_ between receives, so a receive on a quiet socket has to time out for Stop
    // to get its join.
    plat::SockSetTimeouts(socket_, 100, 1000);
    stop_ = false;
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void SntpPeer::Stop() {
    stop_ = true;
    // The thread is joined before the socket is closed, since Loop still uses it until then. The
    // guards let Stop run again from the destructor.
    if (thread_.joinable()) thread_.join();
    if (socket_ != plat::kInvalidSocket) plat::SockClose(socket_);
    socket_ = plat::kInvalidSocket;
}

void SntpPeer::Loop() {
    while (!stop_) {
        uint8_t req[68];
        uint32_t addr = 0;
        uint16_t port = 0;
        int n = plat::SockRecvFrom(socket_, req, sizeof(req), &addr, &port);
        // Timeouts, errors and packets shorter than the 48-byte header are passed over without
        // being counted as requests.
        if (n < 48) continue;
        ++requests_;
        SntpFault f = fault_.load();
        if (f == SntpFault::Silent) continue;
        uint8_t reply[48] = {};
        reply[0] = 0x1C; // leap 0, version 3, mode 4 (server)
        reply[1] = 2;    // stratum
        std::memcpy(reply + 24, req + 40, 8);
        int64_t now = plat::UnixTimeMs() + offsetMs_.load();
        PutNtp(reply + 32, now);
        // For ZeroTransmit the last eight bytes keep the zeros of the initialiser, while the
        // receive time is still filled in.
        if (f != SntpFault::ZeroTransmit) PutNtp(reply + 40, now);
        plat::SockSendTo(socket_, reply, f == SntpFault::ShortReply ? 20 : 48, addr, port);
    }
}

} // namespace sim
