// The trading link's relay: one thread per link reads both sides, cuts the byte streams into frames and
// passes each on when its time has come, as the mode says.
#include "TradeRelay.h"

#include "VtWire.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <poll.h>
#include <string>
#include <utility>

namespace sim {

namespace {

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One direction of a link: bytes read and not yet a whole frame, and whole frames with the moment they go.
struct Lane {
    std::string partial;
    std::deque<std::pair<int64_t, std::string>> due;
    // Cuts whole frames off the bytes read; false when the bytes are no frame of the link.
    bool Cut(int64_t releaseMs) {
        while (partial.size() >= sizeof(vt::FrameHead)) {
            vt::FrameHead h;
            std::memcpy(&h, partial.data(), sizeof(h));
            if (h.magic != vt::kMagic || h.length > vt::kMaxBody) return false;
            const size_t whole = sizeof(h) + h.length;
            if (partial.size() < whole) break;
            due.emplace_back(releaseMs, partial.substr(0, whole));
            partial.erase(0, whole);
        }
        return true;
    }
};

uint16_t KindOf(const std::string& frame) {
    vt::FrameHead h;
    std::memcpy(&h, frame.data(), sizeof(h));
    return h.kind;
}

} // namespace

bool TradeRelay::Start(uint16_t port) {
    return listener_.Start(LoopbackAddr(1), port, [this](plat::SocketHandle c) { Serve(c); });
}

void TradeRelay::SetMode(RelayMode mode, int delayMs) {
    delayMs_ = std::clamp(delayMs, 0, 10000);
    mode_ = mode;
    ++epoch_;
}

void TradeRelay::Serve(plat::SocketHandle client) {
    ++links_;
    const int epoch = epoch_.load();
    const RelayMode atOpen = mode_.load();
    const bool swallow = atOpen == RelayMode::BlackHole;
    const bool stall = atOpen == RelayMode::StallResume;
    plat::SocketHandle server = plat::kInvalidSocket;
    if (!swallow && !stall) {
        server = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_STREAM, 0);
        if (server == plat::kInvalidSocket) return;
        if (!plat::SockConnect(server, LoopbackAddr(1), serverPort_, 2000)) {
            plat::SockClose(server);
            return;
        }
    }
    if (stall) {
        // The start of a session notice, and nothing more.
        const std::string head = vt::Frame(vt::NOTICE_SESSION, 0, 0, 0, std::string(16, '\0'));
        SendAll(client, head.data(), 5);
        ++stalled_;
    }
    Lane up, down; // library to server, server to library
    char buffer[16384];
    bool open = true;
    while (open && !listener_.Stopping()) {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        const int count = server == plat::kInvalidSocket ? 1 : 2;
        if (poll(fds, count, 10) < 0) break;
        // The mode as it stands after the wait: a link opened before it was set is an old one.
        const RelayMode mode = mode_.load();
        const bool old = epoch != epoch_.load();
        if (old && (mode == RelayMode::Drop || mode == RelayMode::StallResume)) break;
        const bool silent =
            swallow || stall || (old && (mode == RelayMode::Silent || mode == RelayMode::BlackHole));
        const int64_t now = SteadyMs();
        const int64_t release = now + (mode == RelayMode::Delay ? delayMs_.load() : 0);
        for (int i = 0; i < count && open; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const int n = plat::SockRecv(i == 0 ? client : server, buffer, sizeof(buffer));
            if (n <= 0) {
                open = false;
                break;
            }
            if (silent) continue;
            Lane& lane = i == 0 ? up : down;
            lane.partial.append(buffer, static_cast<size_t>(n));
            if (!lane.Cut(release)) open = false;
        }
        if (silent) {
            up.due.clear();
            down.due.clear();
            continue;
        }
        for (Lane* lane : {&up, &down}) {
            while (open && !lane->due.empty() && lane->due.front().first <= now) {
                const std::string& frame = lane->due.front().second;
                if (!SendAll(lane == &up ? server : client, frame.data(), frame.size())) open = false;
                if (lane == &up && KindOf(frame) == vt::REQ_ORDER_INSERT) ++ordersPassed_;
                lane->due.pop_front();
            }
        }
    }
    if (server != plat::kInvalidSocket) plat::SockClose(server);
}

} // namespace sim
