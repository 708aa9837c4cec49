// Opening the addresses the user clicks, through the platform's address opener.
#include "foundation/LinkOpener.h"

#include "platform/MessageBox.h"
#include "platform/System.h"

#include <strings.h>

namespace {
constexpr size_t kMaxLinkLength = 511;
} // namespace

LinkOpenResult OpenLink(const std::string& link) {
    if (link.size() > kMaxLinkLength) return LinkOpenResult::TooLong;
    // Only pages of the web reach the shell: no file, program or other scheme a text may name.
    const bool web =
        strncasecmp(link.c_str(), "http://", 7) == 0 || strncasecmp(link.c_str(), "https://", 8) == 0;
    return web && plat::OpenUrl(link) ? LinkOpenResult::Opened : LinkOpenResult::NotOpened;
}

bool OpenLinkOrTell(const std::string& link, const LinkBox& box) {
    const LinkOpenResult r = OpenLink(link);
    if (r == LinkOpenResult::Opened) return true;
    const bool tooLong = r == LinkOpenResult::TooLong;
    const std::string text = tooLong ? "链接地址太长。  " : "无法启动浏览器。  ";
    const uint32_t style = (tooLong ? plat::MB_ICONWARNING : plat::MB_ICONERROR) | plat::MB_TOPMOST;
    if (box)
        box(text, plat::kTitleError, style);
    else
        plat::MessageBox(0, text, plat::kTitleError, style);
    return false;
}
