// The centre's browser view on Qt WebEngine, built as libxemo_centreview.so: the program loads it when the
// margin monitoring centre's form is first shown, so the engine costs nothing to a run that never opens it.
#include "trading/connection/centreview/CentreView.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariant>
#include <QWebEngineCertificateError>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

#define CENTREVIEW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Read by the engine when it starts, which the first profile made does. Chromium's sandbox cannot run for
// root, so root's runs go without it (a user's run keeps it); the engine makes no connection of its own
// behind the pages (updates, pings, prefetches: a closed network refuses them and the form needs none);
// pages are drawn without the GPU; the engine's own pages (errors) are in Chinese, as the program is; only
// fatal messages of the engine reach the terminal. Flags the user
// sets in QTWEBENGINE_CHROMIUM_FLAGS come after ours and win.
void PrepareEngine() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QByteArray flags = "--disable-gpu --disable-background-networking --disable-component-update "
                       "--disable-domain-reliability --no-pings --dns-prefetch-disable --lang=zh-CN --log-level=3";
    const QByteArray user = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!user.isEmpty()) flags += " " + user;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

// The pages' console messages are theirs, not the program's: they do not reach the terminal.
class Page : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

// A page that asks for a window of its own (a link with a target, window.open) opens in the same view.
class Browser : public QWebEngineView {
protected:
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType) override { return this; }
};

class View final : public QWidget, public CentreView {
public:
    View(QWidget* parent, QList<QByteArray> trustedDer) : QWidget(parent), trusted_(std::move(trustedDer)) {
        // No storage name: off the record; nothing of the session (cookies, cache) reaches the disk, and
        // no page is read from or written to a cache at all.
        profile_ = new QWebEngineProfile;
        profile_->setHttpCacheType(QWebEngineProfile::NoCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        browser_ = new Browser;
        browser_->setObjectName("CentreBrowser");
        page_ = new Page(profile_, browser_);
        page_->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        browser_->setPage(page_);
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(browser_);
        setFocusProxy(browser_);

        QObject::connect(page_, &QWebEnginePage::certificateError, this,
                         [this](const QWebEngineCertificateError& e) { OnCertificateError(e); });
        QObject::connect(page_, &QWebEnginePage::loadStarted, this, [this] { loading_ = true; });
        QObject::connect(page_, &QWebEnginePage::loadFinished, this, [this](bool) { loading_ = false; });
    }

    ~View() override {
        delete browser_; // the page goes with it, before its profile
        delete profile_;
    }

    QWidget* Widget() override { return this; }

    void PostForm(const std::string& url, const std::string& body) override {
        QWebEngineHttpRequest request(QUrl(QString::fromStdString(url)), QWebEngineHttpRequest::Post);
        request.setHeader("Content-Type", "application/x-www-form-urlencoded");
        request.setPostData(QByteArray::fromStdString(body));
        browser_->load(request);
    }

    std::string Url() const override { return page_->url().toString().toStdString(); }
    bool Loading() const override { return loading_; }
    int CertificatesAccepted() const override { return accepted_; }
    int CertificatesRefused() const override { return refused_; }

    void RunScript(const std::string& script, std::function<void(const std::string&)> done) override {
        QPointer<QWidget> alive(this);
        page_->runJavaScript(QString::fromStdString(script), [alive, done](const QVariant& v) {
            if (alive && done) done(v.toString().toStdString());
        });
    }

private:
    // The system's authorities decide first; a certificate they do not know is taken only when it is, byte
    // for byte, one the installation names for the centre (its holder proved to have its key). Every
    // other error is refused and the engine shows its own error page.
    void OnCertificateError(const QWebEngineCertificateError& e) {
        QWebEngineCertificateError error = e;
        const QList<QSslCertificate> chain = error.certificateChain();
        if (error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid && error.isOverridable() &&
            !chain.isEmpty() && trusted_.contains(chain.front().toDer())) {
            ++accepted_;
            error.acceptCertificate();
            return;
        }
        ++refused_;
        error.rejectCertificate();
    }

    QList<QByteArray> trusted_;
    QWebEngineProfile* profile_ = nullptr;
    Browser* browser_ = nullptr;
    QWebEnginePage* page_ = nullptr;
    bool loading_ = false;
    int accepted_ = 0, refused_ = 0;
};

} // namespace

CENTREVIEW_EXPORT int XemoCentreViewVersion() {
    return kCentreViewVersion;
}

CENTREVIEW_EXPORT CentreView* XemoCreateCentreView(QWidget* parent, const char* trustedPem, size_t trustedLength) {
    PrepareEngine();
    QList<QByteArray> trusted;
    for (const QSslCertificate& c : QSslCertificate::fromData(QByteArray(trustedPem, trustedLength), QSsl::Pem))
        trusted.push_back(c.toDer());
    return new View(parent, std::move(trusted));
}
