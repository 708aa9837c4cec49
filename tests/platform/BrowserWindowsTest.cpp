// The browser bar goes to the web-browser windows of the list whose page is not a local file.
#include "platform/BrowserWindows.h"

#include <gtest/gtest.h>

namespace {

struct Window : plat::BrowserWindow {
    Window(bool browser, std::string address, std::vector<std::string>* log)
        : browser_(browser), address_(std::move(address)), log_(log) {}
    bool IsWebBrowser() const override { return browser_; }
    std::string Address() const override { return address_; }
    void ShowBrowserBar(const std::string& classId, bool show) override {
        log_->push_back(address_ + " " + classId + (show ? " on" : " off"));
    }
    bool browser_;
    std::string address_;
    std::vector<std::string>* log_;
};

TEST(BrowserWindows, BarGoesToBrowsersShowingNoLocalFile) {
    std::vector<std::string> log;
    std::vector<std::unique_ptr<plat::BrowserWindow>> windows;
    windows.push_back(std::make_unique<Window>(true, "https://xemo.example/", &log));
    // The scheme is in capitals, and the window is still expected to be left out, so the match on
    // it must ignore case.
    windows.push_back(std::make_unique<Window>(true, "FILE:///home/user/page.html", &log));
    windows.push_back(std::make_unique<Window>(false, "https://other.example/", &log));
    // Shorter than "file", so the prefix test must cope with a short address and count it as not
    // local.
    windows.push_back(std::make_unique<Window>(true, "fil", &log));
    // An empty entry in the list must be passed over, not dereferenced.
    windows.push_back(nullptr);
    plat::ShowBrowserBar(windows, "{bar}", true);
    EXPECT_EQ(log, (std::vector<std::string>{"https://xemo.example/ {bar} on", "fil {bar} on"}));
    log.clear();
    plat::ShowBrowserBar(windows, "{bar}", false);
    EXPECT_EQ(log, (std::vector<std::string>{"https://xemo.example/ {bar} off", "fil {bar} off"}));
    // This desktop lists none: nothing to show the bar in.
    EXPECT_TRUE(plat::OpenBrowserWindows().empty());
}

} // namespace
