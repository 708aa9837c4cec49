// A local stand-in for the margin monitoring centre's investor service: an https server on 127.0.0.1. The key
// login (a form POST with the investor's user id) opens a session (a cookie) and answers with a page naming
// the investor, with a link to the statement list, which it shows to that session only; any other request
// gets a page asking to log in from the terminal. It serves from a thread of its own and records every
// request.
#pragma once

#include <QByteArray>

#include <map>
#include <mutex>
#include <string>
#include <vector>

class QThread;

namespace sim {

class CentrePeer {
public:
    struct Request {
        std::string method, path, contentType, cookie, body;
    };
    // The certificate and its key in PEM.
    CentrePeer(QByteArray certificatePem, QByteArray keyPem);
    ~CentrePeer();
    CentrePeer(const CentrePeer&) = delete;
    CentrePeer& operator=(const CentrePeer&) = delete;

    // Listens on 127.0.0.1 (port 0: any free port); the port, 0 when it cannot listen.
    int Start(int port);
    int Port() const { return port_; }
    std::vector<Request> Requests() const;

    // The centre's answer to a request: headers after the status line, and the page.
    struct Answer {
        std::string headers, page;
    };
    Answer CentrePage(const Request& r);

private:
    void Serve(int port, void* ready);

    QByteArray certificate_, key_;
    QThread* thread_ = nullptr;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    // Session cookie value -> the investor (user id, company) logged in with it.
    std::map<std::string, std::pair<std::string, std::string>> sessions_;
};

} // namespace sim
