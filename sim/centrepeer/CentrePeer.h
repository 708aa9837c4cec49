// A local stand-in for the margin monitoring centre's investor service: an https server on 127.0.0.1 that
// answers the key login (a form POST) with a page naming the user it was given, and any other request
// with a short page. It serves from a thread of its own and records every request.
#pragma once

#include <QByteArray>

#include <mutex>
#include <string>
#include <vector>

class QThread;

namespace sim {

class CentrePeer {
public:
    struct Request {
        std::string method, path, contentType, body;
    };
    // The certificate and its key in PEM; page: the answer to every request, or empty for the centre's own
    // pages.
    CentrePeer(QByteArray certificatePem, QByteArray keyPem, std::string page = std::string());
    ~CentrePeer();
    CentrePeer(const CentrePeer&) = delete;
    CentrePeer& operator=(const CentrePeer&) = delete;

    // Listens on 127.0.0.1 (port 0: any free port); the port, 0 when it cannot listen.
    int Start(int port);
    int Port() const { return port_; }
    std::vector<Request> Requests() const;

    // The page the centre answers a request with when no fixed page was given.
    static std::string CentrePage(const Request& r);

private:
    void Serve(int port, void* ready);

    QByteArray certificate_, key_;
    std::string page_;
    QThread* thread_ = nullptr;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

} // namespace sim
