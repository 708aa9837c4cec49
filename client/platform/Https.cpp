// HTTPS posts through Qt's network access.
#include "platform/Https.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace plat {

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

void HttpsPost(QObject* guard, const std::string& url, const std::string& body,
               const std::string& contentType, int timeoutMs, size_t maxBytes,
               std::function<void(const HttpsAnswer&)> done) {
    std::string scheme, host;
    int port = 0;
    if (!SplitWebAddress(url, &scheme, &host, &port) || scheme != "https") {
        HttpsAnswer a;
        a.error = "只能以 https 地址提交";
        done(a);
        return;
    }
    auto* manager = new QNetworkAccessManager(guard);
    QNetworkRequest request{QUrl(QString::fromStdString(url))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromStdString(contentType));
    // Nothing from or into a cache; no redirect away from https.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager->post(request, QByteArray::fromStdString(body));
    QObject::connect(reply, &QNetworkReply::finished, manager, [reply, manager, maxBytes, done] {
        HttpsAnswer a;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        a.status = status.isValid() ? status.toInt() : 0;
        a.ok = reply->error() == QNetworkReply::NoError || a.status > 0;
        if (a.ok)
            a.body = reply->read(static_cast<qint64>(maxBytes)).toStdString();
        else
            a.error = reply->errorString().toStdString();
        reply->deleteLater();
        manager->deleteLater();
        done(a);
    });
}

} // namespace plat
