// Local HTTP/1.0 peer: reads one request head, answers from its pages or with the scripted fault.
#include "HttpPeer.h"

#include <cstdio>

namespace sim {

bool HttpPeer::Start(uint32_t addr, uint16_t port) {
    return listener_.Start(addr ? addr : LoopbackAddr(), port, [this](plat::SocketHandle c) { Serve(c); });
}

void HttpPeer::SetPage(const std::string& path, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    pages_[path] = body;
}

std::string HttpPeer::LastRequest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastRequest_;
}

void HttpPeer::Serve(plat::SocketHandle c) {
    plat::SockSetTimeouts(c, 5000, 5000);
    std::string head;
    char ch = 0;
    // Reads single bytes so as to stop exactly at the blank line. A head cut off by the size
    // limit, a timeout or a close is still answered from what arrived.
    while (head.size() < 8192 && RecvAll(c, &ch, 1)) {
        head += ch;
        if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) break;
    }
    ++requests_;
    std::string path;
    size_t sp = head.find(' ');
    // Takes what lies between the first two spaces: "GET /a?x=1 HTTP/1.0" gives "/a?x=1". Without
    // a second space it runs to the end of the head.
    if (sp != std::string::npos) path = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
    std::string body;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lastRequest_ = head;
        if (log_) {
            std::fprintf(log_, "GET %s\n", path.c_str());
            std::fflush(log_);
        }
        // A query (a cache breaker) does not change the page.
        auto it = pages_.find(path.substr(0, path.find('?')));
        // The handler runs with the mutex held, so it must not call SetPage, SetHandler or
        // LastRequest on this peer, which would lock it again. It sees the full target and goes
        // before the fixed pages.
        if (handler_ && handler_(path, &body)) {
            found = true;
        } else if (it != pages_.end()) {
            found = true;
            body = it->second;
        }
    }
    std::string reply;
    HttpFault f = fault_.load();
    // An unknown page is a 404 whatever fault is set; the other faults change only pages that
    // exist.
    if (!found || f == HttpFault::NotFound) {
        reply = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    } else if (f == HttpFault::NoLength) {
        // Only the close marks the end of this body; the listener closes the socket once Serve
        // returns.
        reply = "HTTP/1.0 200 OK\r\n\r\n" + body;
    } else {
        reply = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        // A body of 10 bytes is announced as 10 but only 5 are sent before the close.
        reply += f == HttpFault::EndsEarly ? body.substr(0, body.size() / 2) : body;
    }
    SendAll(c, reply.data(), reply.size());
}

} // namespace sim
