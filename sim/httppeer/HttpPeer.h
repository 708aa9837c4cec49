// A small local HTTP/1.0 server for the downloader: fixed pages by path, with scripted faults.
#pragma once

#include "../common/SimNet.h"

#include <cstdio>
#include <functional>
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
    // The connection threads end before the pages and the last request they use are destroyed.
    ~HttpPeer() { Stop(); }
    bool Start(uint32_t addr = 0, uint16_t port = 0); // addr 0: 127.0.0.1
    void Stop() { listener_.Stop(); }
    uint16_t Port() const { return listener_.Port(); }
    void SetPage(const std::string& path, const std::string& body);
    void SetFault(HttpFault f) { fault_ = f; }
    // Answers requests by their whole target (path and query) before the fixed pages; true when it
    // has a body for it.
    using Handler = std::function<bool(const std::string& target, std::string* body)>;
    void SetHandler(Handler h) {
        std::lock_guard<std::mutex> lock(mutex_);
        handler_ = std::move(h);
    }
    int Requests() const { return requests_.load(); }
    std::string LastRequest() const;
    // Each request's path is written to the file as "GET <path>" (not owned; null: none).
    void SetLog(std::FILE* f) { log_ = f; }

private:
    void Serve(plat::SocketHandle c);
    Listener listener_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> pages_;
    std::string lastRequest_;
    std::atomic<HttpFault> fault_{HttpFault::None};
    std::atomic<int> requests_{0};
    std::FILE* log_ = nullptr;
    Handler handler_;
};

} // namespace sim
