// Browser windows of the desktop: none are listed on this platform.
#include "platform/BrowserWindows.h"

#include <cctype>

namespace plat {

std::vector<std::unique_ptr<BrowserWindow>> OpenBrowserWindows() {
    return {};
}

void ShowBrowserBar(const std::vector<std::unique_ptr<BrowserWindow>>& windows, const std::string& classId,
                    bool show) {
    for (const auto& w : windows) {
        if (!w || !w->IsWebBrowser()) continue;
        std::string head = w->Address().substr(0, 5);
        for (char& c : head)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (head != "file:") w->ShowBrowserBar(classId, show);
    }
}

} // namespace plat
