// Loopback proxies for tests: SOCKS4, SOCKS5 (with or without user and password), HTTP CONNECT
// (with or without Basic authorisation) and the relay host, which opens its port 80 for every
// "CONNECT 127.0.0.1:80" it is asked for: a fixed target, or the server of the link's own kind, told by
// what the link sends first. They reach loopback targets only.
#pragma once

#include "../common/SimNet.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

enum class ProxyKind { Socks4, Socks5, Http, Relay };

struct ProxyConfig {
    ProxyKind kind = ProxyKind::Socks5;
    std::string user; // non-empty: authentication is demanded
    std::string password;
    // Relay only: where the relay's local port 80 leads, and the status line it answers with. The relay
    // host's port 80 serves every link of a terminal (each asks for it alike): with relayPushPort set, a
    // link whose first frame is a push login is led to the push server there, and one that opens with a
    // text line (the account check) to relayAccountPort when that is set; the rest to relayTargetPort.
    uint16_t relayTargetPort = 0;
    uint16_t relayPushPort = 0;
    uint16_t relayAccountPort = 0;
    std::string relayStatus = "HTTP/1.0 200 OK";
    // HTTP only: answer refusals in lower case (some proxies do).
    bool lowerCaseStatus = false;
};

class TestProxy {
public:
    explicit TestProxy(ProxyConfig config) : config_(std::move(config)) {}
    ~TestProxy() { Stop(); }
    bool Start(uint16_t port = 0);
    void Stop() { listener_.Stop(); }
    uint16_t Port() const { return listener_.Port(); }
    int Tunnels() const { return tunnels_.load(); }       // handshakes that opened a tunnel
    int Refusals() const { return refusals_.load(); }     // handshakes refused
    int Handshakes() const { return handshakes_.load(); } // connections that sent anything
    std::string LastTarget() const;
    std::vector<std::string> Targets() const; // every target asked for (host:port), in order

private:
    void Serve(plat::SocketHandle c);
    plat::SocketHandle OpenTarget(uint32_t addr, uint16_t port);
    plat::SocketHandle Socks4(plat::SocketHandle c);
    plat::SocketHandle Socks5(plat::SocketHandle c);
    plat::SocketHandle Http(plat::SocketHandle c);
    uint16_t RelayRoute(plat::SocketHandle c);

    ProxyConfig config_;
    Listener listener_;
    std::atomic<int> tunnels_{0};
    std::atomic<int> refusals_{0};
    std::atomic<int> handshakes_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
};

} // namespace sim
