// HTTPS posts through Qt's network access.
#include "platform/Https.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

namespace plat {

// Posts a body to an https address and hands the outcome to a callback as one HttpsAnswer.
// HttpsPost first has SplitWebAddress take the address apart, and refuses any scheme but https by
// calling done at once, before it returns. Otherwise each request gets its own network manager, a
// child of guard, and the finished handler fills the answer, releases manager and reply and calls
// done last. NetworkErrorText supplies the message when no HTTP status came back. SplitWebAddress
// leaves its outputs untouched on failure and fills in port 443 or 80 when the address names none.
bool SplitWebAddress(const std::string& url, std::string* scheme, std::string* host, int* port) {
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty()) return false;
    const QString s = u.scheme().toLower();
    if (s != "https" && s != "http") return false;
    *scheme = s.toStdString();
    *host = u.host().toLower().toStdString();
    *port = u.port(s == "https" ? 443 : 80);
    return true;
}

std::string NetworkErrorText(int code, const std::string& host) {
    // Carries its own leading space, so an empty host leaves no gap in the sentences below.
    const std::string at = host.empty() ? std::string() : " " + host;
    switch (static_cast<QNetworkReply::NetworkError>(code)) {
    case QNetworkReply::NoError:
        return std::string();
    case QNetworkReply::ConnectionRefusedError:
        return "服务器" + at + " 拒绝连接";
    case QNetworkReply::RemoteHostClosedError:
        return "服务器" + at + " 关闭了连接";
    case QNetworkReply::HostNotFoundError:
        return "找不到服务器" + at + "，请检查网络和地址";
    case QNetworkReply::TimeoutError:
    // An expired transfer timeout aborts the request, which Qt may report as a cancelled
    // operation; hence both codes share the timeout text.
    case QNetworkReply::OperationCanceledError:
        return "连接服务器" + at + " 超时";
    case QNetworkReply::SslHandshakeFailedError:
        return "与服务器" + at + " 建立安全连接失败（证书无效或不受信任）";
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return "网络暂时不可用，请稍后再试";
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return "服务器" + at + " 的转向地址无效";
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return "无法通过代理服务器连接" + at;
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::AuthenticationRequiredError:
        return "服务器" + at + " 拒绝访问";
    case QNetworkReply::ContentNotFoundError:
        return "服务器" + at + " 上没有所请求的页面";
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return "与服务器" + at + " 通讯的协议有误";
    default:
        return "网络错误（代码 " + std::to_string(code) + "）";
    }
}

void HttpsPost(QObject* guard, const std::string& url, const std::string& body,
               const std::string& contentType, int timeoutMs, size_t maxBytes,
               std::function<void(const HttpsAnswer&)> done, const std::string& authoritiesPem) {
    std::string scheme, host;
    int port = 0;
    if (!SplitWebAddress(url, &scheme, &host, &port) || scheme != "https") {
        HttpsAnswer a;
        a.error = "只能以 https 地址提交";
        done(a);
        return;
    }
    // As a child of guard the manager goes when guard does, taking its reply along, so done is not
    // called afterwards.
    auto* manager = new QNetworkAccessManager(guard);
    QNetworkRequest request{QUrl(QString::fromStdString(url))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromStdString(contentType));
    // Nothing from or into a cache; no redirect away from https.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // A redirect from https to http is refused and ends as InsecureRedirectError.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    if (!authoritiesPem.empty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Adds to the default authorities instead of replacing them, and for this request alone.
        tls.addCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(authoritiesPem), QSsl::Pem));
        request.setSslConfiguration(tls);
    }
    QNetworkReply* reply = manager->post(request, QByteArray::fromStdString(body));
    // The manager is the connection's context object: once it is destroyed, the handler no longer
    // runs.
    QObject::connect(reply, &QNetworkReply::finished, manager, [reply, manager, maxBytes, done] {
        HttpsAnswer a;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        a.status = status.isValid() ? status.toInt() : 0;
        // Qt reports a 404 as an error too, but it has a status, so it counts as an answer and its
        // body is passed on. A failed handshake has no status and gets the error text.
        a.ok = reply->error() == QNetworkReply::NoError || a.status > 0;
        if (a.ok)
            a.body = reply->read(static_cast<qint64>(maxBytes)).toStdString();
        else
            a.error = NetworkErrorText(static_cast<int>(reply->error()), reply->url().host().toStdString());
        // Deletion is deferred because this code runs inside a signal of the reply itself.
        reply->deleteLater();
        manager->deleteLater();
        done(a);
    });
}

} // namespace plat
