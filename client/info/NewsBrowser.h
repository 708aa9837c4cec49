// The browser of the news and message windows: it fetches a page over plain HTTP off the user interface
// thread and shows it as rich text. Nothing in a page runs (no script, no plug-in, no local file), and a
// link opens only when it is an http or https address: http pages inside, https in the desktop's browser.
#pragma once

#include <QTextBrowser>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

// "http://host[:port]/path" split into "host[:port]" and the path without its leading slash; false for
// any other scheme or an empty host.
bool SplitHttpUrl(const std::string& url, std::string* host, std::string* path);
// The address of a link on a page: absolute http and https links as they are, a path relative to the
// page's host and folder; empty for other schemes (mailto, file, javascript, ...).
std::string ResolvePageLink(const std::string& page, const std::string& link);
// A page body as UTF-8: kept when it already is, else read as GBK.
QString PageText(const std::string& body);

// Fetches http://host/path into target on a worker thread (a reply cut short fails) and calls done on
// the user interface thread, unless guard has gone by then; a scratch target is then removed.
void FetchAsync(QObject* guard, const std::string& host, const std::string& path, const std::string& target,
                int timeoutMs, std::function<void(bool ok)> done, bool scratchTarget = false);

class NewsBrowser : public QTextBrowser {
public:
    explicit NewsBrowser(QWidget* parent = nullptr);
    ~NewsBrowser() override;

    // Starts fetching the page; the previous fetch's answer is dropped when it comes.
    void Navigate(const std::string& url);
    const std::string& Url() const { return url_; }
    // Pages shown and fetches that failed (tests and the status text read them).
    int Loaded() const { return loaded_; }
    int Failed() const { return failed_; }
    // Called on the user interface thread after each fetch (true when the page is shown).
    std::function<void(bool ok)> onLoaded;
    // Called for each link the user follows that is refused, with its text.
    std::function<void(const std::string& link)> onLinkRefused;

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void Follow(const QUrl& link);
    std::string url_;
    int loaded_ = 0, failed_ = 0;
    std::shared_ptr<std::atomic<int>> generation_;
};
