// The loopback proxies: one handshake per connection, then bytes pumped both ways.
#include "TestProxy.h"

#include <cstring>
#include <sys/socket.h>

namespace sim {

namespace {

// Each group of three bytes becomes four characters, and '=' stands in for the missing bytes of
// the last group: "u:p" gives "dTpw", "u:" gives "dTo=". Empty input gives an empty string.
std::string Base64(const std::string& in) {
    static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        uint32_t v = static_cast<uint8_t>(in[i]) << 16;
        if (i + 1 < in.size()) v |= static_cast<uint8_t>(in[i + 1]) << 8;
        if (i + 2 < in.size()) v |= static_cast<uint8_t>(in[i + 2]);
        out += a[(v >> 18) & 63];
        out += a[(v >> 12) & 63];
        out += i + 1 < in.size() ? a[(v >> 6) & 63] : '=';
        out += i + 2 < in.size() ? a[v & 63] : '=';
    }
    return out;
}

// Reads one byte at a time so that nothing after the blank line is consumed; those bytes already
// belong to the tunnel. Fails when a read fails or when 8192 bytes hold no blank line.
bool RecvUntilBlankLine(plat::SocketHandle c, std::string* text) {
    char ch;
    while (text->size() < 8192) {
        if (plat::SockRecv(c, &ch, 1) != 1) return false;
        *text += ch;
        if (text->size() >= 4 && text->compare(text->size() - 4, 4, "\r\n\r\n") == 0) return true;
    }
    return false;
}

// Changes case byte by byte and keeps the length, so an offset found in the result is valid in the
// original too; Http relies on this. The unsigned char cast matters because std::tolower is
// undefined for negative values.
std::string Lower(std::string s) {
    for (char& ch : s)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

} // namespace

bool TestProxy::Start(uint16_t port) {
    return listener_.Start(LoopbackAddr(1), port, [this](plat::SocketHandle c) { Serve(c); });
}

// The last target is copied out under the mutex, as OpenTarget may be appending for another
// connection; empty before the first target.
std::string TestProxy::LastTarget() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_.empty() ? std::string() : targets_.back();
}

std::vector<std::string> TestProxy::Targets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_;
}

// The address is recorded before it is checked, so a target outside loopback shows up in Targets()
// although it is never dialled. Host names that do not resolve don't get this far and leave no
// entry.
plat::SocketHandle TestProxy::OpenTarget(uint32_t addr, uint16_t port) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        targets_.push_back(plat::FormatDottedIPv4(addr) + ":" + std::to_string(port));
    }
    if (!IsLoopback(addr)) return plat::kInvalidSocket;
    plat::SocketHandle t = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_STREAM, 0);
    if (t == plat::kInvalidSocket) return t;
    if (!plat::SockConnect(t, addr, port, 5000)) {
        plat::SockClose(t);
        return plat::kInvalidSocket;
    }
    return t;
}

void TestProxy::Serve(plat::SocketHandle c) {
    plat::SockSetTimeouts(c, 10000, 10000); // a stuck handshake ends by itself
    uint8_t first;
    // MSG_PEEK leaves the byte in the socket, so the handshake method still reads it as the start
    // of its request.
    if (plat::SockRecv(c, &first, 1, MSG_PEEK) != 1) return; // closed without a word
    ++handshakes_;
    plat::SocketHandle target = plat::kInvalidSocket;
    switch (config_.kind) {
    case ProxyKind::Socks4:
        target = Socks4(c);
        break;
    case ProxyKind::Socks5:
        target = Socks5(c);
        break;
    case ProxyKind::Http:
    case ProxyKind::Relay:
        target = Http(c);
        break;
    }
    // The handshake methods send their own answers, so only the count is left to do. A target that
    // could not be reached counts as a refusal as well.
    if (target == plat::kInvalidSocket) {
        ++refusals_;
        return;
    }
    // Counted after the handshake method has sent its answer, so a client may see success a moment
    // before Tunnels() goes up.
    ++tunnels_;
    // The handshake's 10 second limits must not carry over to the tunnel, where either side may be
    // quiet for longer.
    plat::SockSetTimeouts(c, 0, 0);
    Pump(c, target, listener_.Stopping());
    plat::SockClose(target);
}

// Picks the port by peeking at the link's first two bytes, which stay queued for Pump to pass on.
// Returns 0 when the link closes or stays silent.
uint16_t TestProxy::RelayRoute(plat::SocketHandle c) {
    // A frame opens with its marker '&' and its type; the push login's type is 103.
    constexpr uint8_t kMarker = '&', kPushLogin = 103;
    uint8_t head[2] = {};
    int got = 0;
    for (int i = 0; i < 100 && got < 2; ++i) {
        // A peek may return with one byte only, so it is repeated until the type byte is there
        // too. If it never arrives, a link opening with '&' goes to relayTargetPort.
        got = plat::SockRecv(c, head, 2, MSG_PEEK);
        if (got <= 0) return 0; // closed, or nothing said in time
    }
    if (head[0] == kMarker)
        return got == 2 && head[1] == kPushLogin && config_.relayPushPort ? config_.relayPushPort
                                                                          : config_.relayTargetPort;
    return config_.relayAccountPort ? config_.relayAccountPort : config_.relayTargetPort;
}

plat::SocketHandle TestProxy::Socks4(plat::SocketHandle c) {
    uint8_t req[8];
    if (!RecvAll(c, req, 8) || req[0] != 4 || req[1] != 1) return plat::kInvalidSocket;
    char ch;
    // The user id ends with a zero byte and is skipped unchecked; left unread, it would end up in
    // the tunnel.
    do {
        if (plat::SockRecv(c, &ch, 1) != 1) return plat::kInvalidSocket;
    } while (ch != 0);
    // The port comes high byte first: 0x1F, 0x90 is 8080. The address is copied as it stands, in
    // network order.
    uint16_t port = static_cast<uint16_t>((req[2] << 8) | req[3]);
    uint32_t addr;
    std::memcpy(&addr, req + 4, 4);
    plat::SocketHandle t = OpenTarget(addr, port);
    // SOCKS4 answers 90 for granted and 91 for refused; the request's port and address are echoed
    // back.
    uint8_t ans[8] = {0,      static_cast<uint8_t>(t == plat::kInvalidSocket ? 91 : 90),
                      req[2], req[3],
                      req[4], req[5],
                      req[6], req[7]};
    SendAll(c, ans, 8);
    return t;
}

plat::SocketHandle TestProxy::Socks5(plat::SocketHandle c) {
    uint8_t head[2];
    if (!RecvAll(c, head, 2) || head[0] != 5) return plat::kInvalidSocket;
    uint8_t methods[255];
    // The count is one byte, so it never exceeds the 255-byte buffer. The offered methods are read
    // to get past them; the choice below depends on config_.user alone.
    if (!RecvAll(c, methods, head[1])) return plat::kInvalidSocket;
    bool needAuth = !config_.user.empty();
    uint8_t choice[2] = {5, static_cast<uint8_t>(needAuth ? 2 : 0)};
    if (!SendAll(c, choice, 2)) return plat::kInvalidSocket;
    if (needAuth) {
        uint8_t v[2];
        if (!RecvAll(c, v, 2) || v[0] != 1) return plat::kInvalidSocket;
        std::string user(v[1], '\0');
        uint8_t pl;
        if (!RecvAll(c, user.data(), user.size()) || !RecvAll(c, &pl, 1)) return plat::kInvalidSocket;
        std::string pass(pl, '\0');
        if (!RecvAll(c, pass.data(), pass.size())) return plat::kInvalidSocket;
        bool ok = user == config_.user && pass == config_.password;
        uint8_t ans[2] = {1, static_cast<uint8_t>(ok ? 0 : 1)};
        // The verdict goes out before the refusal, so the client learns of a wrong password
        // instead of just losing the link.
        SendAll(c, ans, 2);
        if (!ok) return plat::kInvalidSocket;
    }
    uint8_t req[4];
    if (!RecvAll(c, req, 4) || req[0] != 5 || req[1] != 1) return plat::kInvalidSocket;
    uint32_t addr = 0;
    if (req[3] == 1) {
        if (!RecvAll(c, &addr, 4)) return plat::kInvalidSocket;
    } else if (req[3] == 3) {
        uint8_t len;
        if (!RecvAll(c, &len, 1)) return plat::kInvalidSocket;
        std::string host(len, '\0');
        if (!RecvAll(c, host.data(), len)) return plat::kInvalidSocket;
        // Zero marks a name that did not resolve. The port is still read, so the client gets a
        // proper reply to its whole request.
        if (!plat::ResolveIPv4(host.c_str(), &addr)) addr = 0;
    } else {
        return plat::kInvalidSocket;
    }
    uint8_t p[2];
    if (!RecvAll(c, p, 2)) return plat::kInvalidSocket;
    plat::SocketHandle t =
        addr ? OpenTarget(addr, static_cast<uint16_t>((p[0] << 8) | p[1])) : plat::kInvalidSocket;
    // Code 5 (connection refused) covers every failure here: unresolved name, target outside
    // loopback, failed connect. The bound address is sent as zeros.
    uint8_t ans[10] = {5, static_cast<uint8_t>(t == plat::kInvalidSocket ? 5 : 0), 0, 1, 0, 0, 0, 0, 0, 0};
    SendAll(c, ans, 10);
    return t;
}

plat::SocketHandle TestProxy::Http(plat::SocketHandle c) {
    std::string text;
    if (!RecvUntilBlankLine(c, &text)) return plat::kInvalidSocket;
    // The status line and a blank line are the whole reply, with no headers. With lowerCaseStatus
    // set, the success line is lowered too.
    auto answer = [&](const std::string& status) {
        std::string s = (config_.lowerCaseStatus ? Lower(status) : status) + "\r\n\r\n";
        SendAll(c, s.data(), s.size());
    };
    if (text.rfind("CONNECT ", 0) != 0) {
        answer("HTTP/1.0 405 Method Not Allowed");
        return plat::kInvalidSocket;
    }
    size_t sp = text.find(' ', 8);
    std::string target = text.substr(8, sp - 8);
    size_t colon = target.rfind(':');
    if (sp == std::string::npos || colon == std::string::npos) {
        answer("HTTP/1.0 400 Bad Request");
        return plat::kInvalidSocket;
    }
    if (config_.kind == ProxyKind::Relay) {
        // A configured status without " 200" makes the relay turn down every CONNECT with that
        // line, whatever the target.
        if (config_.relayStatus.find(" 200") == std::string::npos) {
            answer(config_.relayStatus);
            return plat::kInvalidSocket;
        }
        if (target != "127.0.0.1:80") {
            answer("HTTP/1.0 403 Forbidden");
            return plat::kInvalidSocket;
        }
        if (config_.relayPushPort == 0 && config_.relayAccountPort == 0) {
            // With a single possible server the connect comes first, so the status can still
            // report its failure.
            plat::SocketHandle t = OpenTarget(LoopbackAddr(1), config_.relayTargetPort);
            answer(t == plat::kInvalidSocket ? "HTTP/1.0 502 Bad Gateway" : config_.relayStatus);
            return t;
        }
        // Port 80 answers at once; which server stands behind it follows from the link's first bytes.
        answer(config_.relayStatus);
        // Must follow the answer, since the client sends its first bytes only once the tunnel is
        // granted. A failure from here on can no longer be reported by a status line.
        const uint16_t port = RelayRoute(c);
        return port ? OpenTarget(LoopbackAddr(1), port) : plat::kInvalidSocket;
    }
    if (!config_.user.empty()) {
        const std::string name = "proxy-authorization:";
        // The header name is looked up in a lowered copy, but the value is cut from the original
        // text, because Base64 is case-sensitive.
        size_t at = Lower(text).find(name);
        std::string value;
        if (at != std::string::npos) {
            size_t start = at + name.size(), end = text.find("\r\n", start);
            value = text.substr(start, end - start);
            while (!value.empty() && value[0] == ' ')
                value.erase(0, 1);
        }
        std::string want = Base64(config_.user + ":" + config_.password);
        // A value shorter than six characters already fails the first test, which keeps substr(6)
        // from throwing. A missing header ends in 407 the same way.
        if (Lower(value.substr(0, 6)) != "basic " || value.substr(6) != want) {
            answer("HTTP/1.1 407 Proxy Authentication Required");
            return plat::kInvalidSocket;
        }
    }
    uint32_t addr = 0;
    std::string host = target.substr(0, colon);
    int port = std::atoi(target.c_str() + colon + 1);
    if (!plat::ResolveIPv4(host.c_str(), &addr)) {
        answer("HTTP/1.1 502 Bad Gateway");
        return plat::kInvalidSocket;
    }
    plat::SocketHandle t = OpenTarget(addr, static_cast<uint16_t>(port));
    answer(t == plat::kInvalidSocket ? "HTTP/1.1 502 Bad Gateway" : "HTTP/1.1 200 Connection established");
    return t;
}

} // namespace sim
