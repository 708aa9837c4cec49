// The desktop's open web-browser windows and the browser bars they can show. This platform keeps no
// shell collection of browser windows: the list is empty, and showing a bar reaches no window.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace plat {

class BrowserWindow {
public:
    virtual ~BrowserWindow() = default;
    // False for a window of the collection that offers no web browser.
    virtual bool IsWebBrowser() const = 0;
    // The address of the page the window shows.
    virtual std::string Address() const = 0;
    // Shows or hides the browser bar named by its class id (as text).
    virtual void ShowBrowserBar(const std::string& classId, bool show) = 0;
};

// The open browser windows of the desktop.
std::vector<std::unique_ptr<BrowserWindow>> OpenBrowserWindows();

// Shows or hides the browser bar in every web-browser window of the list whose page is not a local file
// (an address that does not start with "file:", in any case).
void ShowBrowserBar(const std::vector<std::unique_ptr<BrowserWindow>>& windows, const std::string& classId,
                    bool show);

} // namespace plat
