// A small local HTTP/1.0 server for the downloader: fixed pages by path, with scripted faults.
#pragma once

#include "../common/SimNet.h"

#include <map>
#include <mutex>
#include <string>

namespace sim {

enum class HttpFault {
    None,
    NotFound,  // "404 Not Found" for every path
    NoLength,  // 200 without Content-Length
    EndsEarly, // announces the whole body, sends half, closes
};

class HttpPeer {
public:
    bool Start(uint32_t addr = 0, uint16_t port = 0); // addr 0: 127.0.0.1
    void Stop() { listener_.Stop(); }
    uint16_t Port() const { return listener_.Port(); }
    void SetPage(const std::string& path, const std::string& body);
    void SetFault(HttpFault f) { fault_ = f; }
    int Requests() const { return requests_.load(); }
    std::string LastRequest() const;

private:
    void Serve(plat::SocketHandle c);
    Listener listener_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> pages_;
    std::string lastRequest_;
    std::atomic<HttpFault> fault_{HttpFault::None};
    std::atomic<int> requests_{0};
};

} // namespace sim
