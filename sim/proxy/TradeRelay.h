// A relay for tests between the trader library and the local trading server, on loopback: it passes the
// trading link's frames on whole and, when told, treats the link badly: it delays every frame, cuts the
// links, lets them go silent (bytes taken and thrown away, the sockets left open), swallows every link old
// and new (a black hole), or answers a resume with the first 5 bytes of a frame and then nothing.
#pragma once

#include "../common/SimNet.h"

#include <atomic>
#include <cstdint>

namespace sim {

enum class RelayMode {
    Pass,        // every frame passed on at once
    Delay,       // every frame of every link passed on after the delay
    Drop,        // the links open now are cut; later ones pass
    Silent,      // the links open now go silent; later ones pass
    BlackHole,   // the links open now go silent, and later ones are taken but never answered
    StallResume, // the links open now are cut; a later one gets 5 bytes of a frame head, then silence
};

class TradeRelay {
public:
    explicit TradeRelay(uint16_t serverPort) : serverPort_(serverPort) {}
    ~TradeRelay() { Stop(); }
    bool Start(uint16_t port = 0);
    void Stop() { listener_.Stop(); }
    uint16_t Port() const { return listener_.Port(); }
    // From now on; delayMs for Delay (at most 10 s).
    void SetMode(RelayMode mode, int delayMs = 0);

    int Links() const { return links_.load(); }               // connections taken
    int OrdersPassed() const { return ordersPassed_.load(); } // order inserts passed on to the server
    int StalledAnswers() const { return stalled_.load(); }    // links given a stalled answer

private:
    void Serve(plat::SocketHandle client);

    uint16_t serverPort_;
    Listener listener_;
    std::atomic<RelayMode> mode_{RelayMode::Pass};
    std::atomic<int> delayMs_{0};
    std::atomic<int> epoch_{0}; // advanced by every SetMode: a link knows whether it predates the mode
    std::atomic<int> links_{0}, ordersPassed_{0}, stalled_{0};
};

} // namespace sim
