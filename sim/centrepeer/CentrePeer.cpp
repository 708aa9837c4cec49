// The local margin centre over TLS with Qt's server socket.
#include "CentrePeer.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>

#include <future>
#include <random>

namespace sim {

namespace {

// The value of one field of a form body, percent-decoded ("+" a blank).
std::string FormField(const std::string& body, const std::string& name) {
    // Splits at '&' before any decoding, so an encoded "%26" inside a value does not cut it. The
    // first pair with the name wins; a missing field and an empty one both give an empty string.
    const QByteArray b = QByteArray::fromStdString(body);
    for (const QByteArray& pair : b.split('&')) {
        const int eq = pair.indexOf('=');
        if (eq < 0 || pair.left(eq) != QByteArray::fromStdString(name)) continue;
        QByteArray v = pair.mid(eq + 1);
        // Blanks come back before the percent-decoding, so a plus sent as "%2B" survives:
        // "a+b%2Bc" becomes "a b+c".
        v.replace('+', ' ');
        return QByteArray::fromPercentEncoding(v).toStdString();
    }
    return std::string();
}

// User id and company come from the request and go into the page; unescaped, a "<" in them would
// be read as markup.
std::string Escaped(const std::string& s) {
    return QString::fromStdString(s).toHtmlEscaped().toStdString();
}

} // namespace

CentrePeer::CentrePeer(QByteArray certificatePem, QByteArray keyPem)
    : certificate_(std::move(certificatePem)), key_(std::move(keyPem)) {}

// Ends the event loop that Serve runs and waits for the thread, because Serve uses the mutex, the
// request list and the sessions until it returns.
CentrePeer::~CentrePeer() {
    if (!thread_) return;
    thread_->quit();
    thread_->wait();
    delete thread_;
}

// Blocks until Serve has tried to listen, so the returned port is final. A later call starts
// nothing and returns the first result, even when that was 0.
int CentrePeer::Start(int port) {
    if (thread_) return port_;
    std::promise<int> listening;
    auto ready = listening.get_future();
    // The promise is a local passed by reference; the get() below keeps this frame alive until
    // Serve has set the port.
    thread_ = QThread::create([this, port, &listening] { Serve(port, &listening); });
    thread_->start();
    port_ = ready.get();
    return port_;
}

// Hands out a copy made under the lock, since the server thread may append to the list at the same
// time.
std::vector<CentrePeer::Request> CentrePeer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// Tries the login first, then the statement list for a known session; whatever matches neither
// ends at the page asking to log in. The query is cut off before paths are compared.
CentrePeer::Answer CentrePeer::CentrePage(const Request& r) {
    static const char* kHead = "<html><head><meta charset=\"utf-8\"><title>投资者查询服务</title></head><body>"
                               "<h3>保证金监控中心 投资者查询服务（本地）</h3>";
    Answer a;
    const std::string path = r.path.substr(0, r.path.find('?'));
    const std::string user = FormField(r.body, "userid");
    if (r.method == "POST" && path == "/loginByKey.do" && !user.empty()) {
        std::string session;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The value is a random number in hex followed by the session count plus one: 0xff
            // with two sessions open gives "ff3". A repeated login adds a session and leaves the
            // earlier one in place.
            session = QByteArray::number(static_cast<qulonglong>(std::random_device()()), 16).toStdString() +
                      std::to_string(sessions_.size() + 1);
            sessions_[session] = {user, FormField(r.body, "companyID")};
        }
        a.headers = "Set-Cookie: JSESSIONID=" + session + "; Path=/; Secure; HttpOnly\r\n";
        a.page = kHead + std::string("<p>欢迎，投资者 ") + Escaped(user) + "（期货公司 " +
                 Escaped(FormField(r.body, "companyID")) +
                 "）。</p><p><a id=\"statements\" href=\"/customer/statementList.do\">结算单列表</a></p></body></html>";
        return a;
    }
    std::pair<std::string, std::string> investor;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // For "a=1; JSESSIONID=ff3" the trimmed second part matches and mid(11) skips the name and
        // its "=", leaving "ff3". If several session cookies are sent, the last known one counts.
        for (const QByteArray& c : QByteArray::fromStdString(r.cookie).split(';')) {
            const QByteArray t = c.trimmed();
            if (!t.startsWith("JSESSIONID=")) continue;
            auto it = sessions_.find(t.mid(11).toStdString());
            if (it != sessions_.end()) investor = it->second;
        }
    }
    if (r.method == "GET" && path == "/customer/statementList.do" && !investor.first.empty()) {
        a.page = kHead + std::string("<p>投资者 ") + Escaped(investor.first) +
                 " 的结算单列表</p><table border=\"1\"><tr><th>交易日</th><th>结算单</th></tr>"
                 "<tr><td>最近交易日</td><td>逐日盯市</td></tr><tr><td>最近交易日</td><td>逐笔对冲</td></tr>"
                 "</table></body></html>";
        return a;
    }
    a.page = kHead + std::string("<p>请从交易终端登录。</p></body></html>");
    return a;
}

// Runs on the thread made by Start. The server object is created here so that it and its sockets
// belong to this thread and the loop at the end delivers their signals. The untyped pointer is the
// promise that Start waits on.
void CentrePeer::Serve(int port, void* ready) {
    auto* listening = static_cast<std::promise<int>*>(ready);
    QSslServer server;
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setLocalCertificate(QSslCertificate(certificate_));
    c.setPrivateKey(QSslKey(key_, QSsl::Rsa));
    c.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(c);
    QObject::connect(&server, &QSslServer::pendingConnectionAvailable, &server, [this, &server] {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* s = server.nextPendingConnection()) {
            // A request may arrive in pieces, so each connection gathers its bytes here across
            // readyRead calls; the buffer goes when its socket is destroyed.
            auto* buffer = new QByteArray;
            QObject::connect(s, &QObject::destroyed, [buffer] { delete buffer; });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                buffer->append(s->readAll());
                if (buffer->size() > (1 << 20)) return s->abort();
                const int head = buffer->indexOf("\r\n\r\n");
                // Without the blank line the head is incomplete; the bytes stay in the buffer and
                // parsing starts over with the next data.
                if (head < 0) return;
                Request r;
                const QList<QByteArray> lines = buffer->left(head).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                r.method = first.value(0).toStdString();
                r.path = first.value(1).toStdString();
                // Stays 0 when no length is sent, so a plain GET is complete as soon as its head
                // is.
                qsizetype length = 0;
                for (const QByteArray& l : lines) {
                    // Cuts at the first colon only, so a value that holds colons itself stays
                    // whole.
                    const int colon = l.indexOf(':');
                    if (colon < 0) continue;
                    const QByteArray name = l.left(colon).trimmed().toLower(), value = l.mid(colon + 1).trimmed();
                    if (name == "content-length") length = value.toLongLong();
                    if (name == "content-type") r.contentType = value.toStdString();
                    if (name == "cookie") r.cookie = value.toStdString();
                }
                if (length < 0 || length > (1 << 20)) return s->abort();
                // The 4 is the blank line's "\r\n\r\n": a head of 100 bytes with a length of 30
                // needs 134 bytes before the body can be taken.
                if (buffer->size() < head + 4 + length) return;
                r.body = buffer->mid(head + 4, length).toStdString();
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    // Recorded before the answer is written, so a client that has its reply will
                    // find its request in Requests().
                    requests_.push_back(r);
                }
                const Answer a = CentrePage(r);
                // Converted to bytes first, because Content-Length counts UTF-8 bytes and the
                // Chinese text takes several per character.
                const QByteArray page = QByteArray::fromStdString(a.page);
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n" +
                         QByteArray::fromStdString(a.headers) + "Content-Length: " + QByteArray::number(page.size()) +
                         "\r\nConnection: close\r\n\r\n" + page);
                // Closes only after the pending reply has been written, as "Connection: close"
                // announces.
                s->disconnectFromHost();
            });
        }
    });
    const bool ok = server.listen(QHostAddress::LocalHost, static_cast<quint16>(port));
    // Reports the port really bound, which matters when 0 was asked for, and releases Start; 0
    // means that listening failed.
    listening->set_value(ok ? server.serverPort() : 0);
    if (!ok) return;
    // Runs until the thread is told to quit.
    QEventLoop loop;
    loop.exec();
}

} // namespace sim
