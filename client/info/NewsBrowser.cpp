// Page fetches on a worker thread, shown as rich text on the user interface thread.
#include "info/NewsBrowser.h"

#include "network/HttpGet.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/UiThread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringDecoder>

#include <cstdio>
#include <strings.h>
#include <thread>
#include <unistd.h>

namespace {

// Fetches a web page into a scratch file on a detached thread and shows it from the user interface
// thread. Navigate splits the address and hands FetchAsync a callback, which reads the file,
// removes it and sets the text. Each Navigate raises the shared generation_ counter, and the
// callback drops its answer when the counter has moved on. A clicked link goes through Follow,
// which resolves it against the current address and either navigates again, passes it to the
// desktop or reports it refused. This serial is shared by the browsers of the process and keeps
// their scratch names apart.
std::atomic<int> g_fetchSerial{0};

bool HasPrefix(const std::string& s, const char* p) {
    return strncasecmp(s.c_str(), p, std::strlen(p)) == 0;
}

} // namespace

bool SplitHttpUrl(const std::string& url, std::string* host, std::string* path) {
    if (!HasPrefix(url, "http://")) return false;
    const std::string rest = url.substr(7);
    // After the scheme, "host:80/a/b.htm" gives host "host:80" and path "a/b.htm"; without a slash
    // the path is empty.
    const size_t slash = rest.find('/');
    *host = rest.substr(0, slash);
    *path = slash == std::string::npos ? "" : rest.substr(slash + 1);
    // Both outputs are already written here, so a caller must not use them after false.
    if (host->empty() || host->find_first_of(" \t\r\n@") != std::string::npos) return false;
    return path->find_first_of("\r\n") == std::string::npos;
}

std::string ResolvePageLink(const std::string& page, const std::string& link) {
    if (HasPrefix(link, "http://") || HasPrefix(link, "https://")) return link;
    // A colon anywhere counts as a scheme, even in the query of a relative link.
    if (link.empty() || link.find(':') != std::string::npos || link.rfind("//", 0) == 0) return "";
    std::string host, path;
    if (!SplitHttpUrl(page, &host, &path)) return "";
    if (link[0] == '/') return "http://" + host + link;
    // On page path "a/b.htm" the folder is "a/", so link "c.htm" becomes path "a/c.htm".
    const size_t cut = path.find_last_of('/');
    const std::string folder = cut == std::string::npos ? "" : path.substr(0, cut + 1);
    return "http://" + host + "/" + folder + link;
}

QString PageText(const std::string& body) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size())));
    // The decoder knows of bad bytes only after the conversion above has run, so the test must
    // follow it.
    if (!utf8.hasError()) return text;
    return QString::fromStdString(plat::GbkToUtf8(body));
}

NewsBrowser::NewsBrowser(QWidget* parent)
    : QTextBrowser(parent), generation_(std::make_shared<std::atomic<int>>(0)) {
    // With both switches off the widget does not open links itself; clicks still arrive through
    // anchorClicked.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& u) { Follow(u); });
}

NewsBrowser::~NewsBrowser() {
    ++*generation_; // an answer still on its way is dropped
}

QVariant NewsBrowser::loadResource(int, const QUrl&) {
    return {}; // a page never pulls in local files or further downloads
}

void NewsBrowser::Follow(const QUrl& link) {
    const std::string text = link.toString().toStdString();
    const std::string target = ResolvePageLink(url_, text);
    if (HasPrefix(target, "http://")) {
        Navigate(target);
        return;
    }
    // When the desktop cannot open the address, control falls through and the link is reported as
    // refused.
    if (HasPrefix(target, "https://") && plat::OpenUrl(target)) return;
    if (onLinkRefused) onLinkRefused(text);
}

void NewsBrowser::Navigate(const std::string& url) {
    url_ = url;
    // Counted before the address is checked, so a refused address also invalidates a fetch still
    // under way.
    const int generation = ++*generation_;
    std::string host, path;
    if (!SplitHttpUrl(url, &host, &path)) {
        ++failed_;
        setPlainText(QStringLiteral("无法打开该页面。"));
        if (onLoaded) onLoaded(false);
        return;
    }
    const std::string target =
        plat::JoinPath(plat::CurrentDirectory(),
                       "page.tmp." + std::to_string(::getpid()) + "." + std::to_string(++g_fetchSerial));
    auto gen = generation_;
    FetchAsync(
        this, host, path, target, 10000,
        [this, gen, generation, target](bool ok) {
            std::string body;
            const bool read = ok && plat::ReadWholeFile(target, &body);
            // Removed before the generation test, so a superseded fetch leaves no file behind.
            std::remove(target.c_str());
            // After two quick calls the counter is 2; the answer numbered 1 returns here without
            // changing the page or the counts.
            if (gen->load() != generation) return;
            if (read) {
                ++loaded_;
                setHtml(PageText(body));
            } else {
                ++failed_;
                setPlainText(QStringLiteral("无法打开该页面。"));
            }
            if (onLoaded) onLoaded(read);
        },
        true);
}

void FetchAsync(QObject* guard, const std::string& host, const std::string& path, const std::string& target,
                int timeoutMs, std::function<void(bool ok)> done, bool scratchTarget) {
    // The worker only carries this pointer; it is tested on the user interface thread, where the
    // widget is destroyed, so it cannot vanish between test and call.
    QPointer<QObject> g(guard);
    std::thread([g, host, path, target, timeoutMs, scratchTarget, done = std::move(done)] {
        const bool ok = HttpGetFile(host.c_str(), path.c_str(), target.c_str(), timeoutMs, false) == 1;
        // Through the platform's queue, a hand-over the thread sanitizer sees (Qt's queued call shares its
        // function object under a lock it cannot see).
        plat::PostToUiThread([g, ok, done, target, scratchTarget] {
            if (g)
                done(ok);
            else if (scratchTarget)
                std::remove(target.c_str());
        });
    }).detach();
}
