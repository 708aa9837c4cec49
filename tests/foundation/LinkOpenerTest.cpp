// The one way addresses a user clicks are opened: web addresses of at most 511 characters reach the
// desktop's browser; longer ones and anything else are refused and told in a box.
#include "foundation/LinkOpener.h"
#include "platform/MessageBox.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the addresses the desktop is asked to open, in place of the browser.
class Browser : public QObject {
    Q_OBJECT
public:
    Browser() {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    }
    ~Browser() override {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    std::vector<std::string> opened;
public slots:
    void Open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};

TEST(LinkOpener, WebAddressesOfAtMost511CharactersOpenAndNothingElse) {
    Browser browser;
    const std::string longest = "https://example.com/" + std::string(511 - 20, 'a');
    struct Case {
        std::string link;
        LinkOpenResult result;
        std::string box; // empty: none
    } cases[] = {
        {"https://example.com/f10", LinkOpenResult::Opened, ""},
        {"HTTP://example.com/", LinkOpenResult::Opened, ""},
        {longest, LinkOpenResult::Opened, ""},
        {longest + "b", LinkOpenResult::TooLong, "错误:链接地址太长。  "},
        {"file:///etc/passwd", LinkOpenResult::NotOpened, "错误:无法启动浏览器。  "},
        {"/bin/sh", LinkOpenResult::NotOpened, "错误:无法启动浏览器。  "},
        {"mailto:someone@example.com", LinkOpenResult::NotOpened, "错误:无法启动浏览器。  "},
        {"", LinkOpenResult::NotOpened, "错误:无法启动浏览器。  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.substr(0, 40));
        browser.opened.clear();
        std::vector<std::string> boxes;
        plat::SetMessageBoxHook([&](const std::string& text, const std::string& title, uint32_t style) {
            boxes.push_back(title + ":" + text);
            EXPECT_TRUE(style & plat::MB_TOPMOST);
            return plat::IDOK;
        });
        EXPECT_EQ(OpenLinkOrTell(c.link), c.result == LinkOpenResult::Opened);
        plat::SetMessageBoxHook(nullptr);
        EXPECT_EQ(boxes, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
        EXPECT_EQ(browser.opened.size(), c.result == LinkOpenResult::Opened ? 1u : 0u);
        // A caller's own box takes the same words.
        std::string told;
        OpenLinkOrTell(c.link, [&](const std::string& text, const std::string& title, uint32_t) {
            told = title + ":" + text;
            return plat::IDOK;
        });
        EXPECT_EQ(told, c.box);
    }
}

} // namespace

#include "LinkOpenerTest.moc"
