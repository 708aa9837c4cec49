// The one way the program opens an address the user clicks (a link in a text, a help page, the trading
// system's web page): a web address (http or https) of at most 511 characters goes to the desktop's
// browser; anything else is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

enum class LinkOpenResult { Opened, TooLong, NotOpened };
LinkOpenResult OpenLink(const std::string& link);

// The box a link that was not opened gets: text, title and style.
using LinkBox = std::function<int(const std::string& text, const std::string& title, uint32_t style)>;
// Opens the link; what kept it closed is told in a box (box, or the program's message box without an
// owner): "链接地址太长。  " (warning) or "无法启动浏览器。  " (error), title "错误", on top. True when
// it was opened.
bool OpenLinkOrTell(const std::string& link, const LinkBox& box = {});
