// The window behaviour the trading panel gives some of its controls: the painted headers of the trading
// lists, the grey prompt of an empty contract box, and the clickable links of the broker notice.
#pragma once

#include <string>

class QComboBox;
class QTextEdit;
class QString;
class QTreeWidget;

// TradeListHeaderProc: the list's header paints itself flat (white ground, framed items).
void InstallTradeListHeaderProc(QTreeWidget* list);
// ContractEditProc: while the box's edit field is empty it shows " 请选择商品" in grey.
void InstallContractEditProc(QComboBox* box);
inline constexpr const char* kContractPrompt = " 请选择商品";
// NoticePanelProc: a left click on a link of the notice opens it (OpenNoticeLink).
void InstallNoticePanelProc(QTextEdit* notice);
// Shows a text with its web addresses as links (the automatic link detection of the notice box).
void SetNoticeText(QTextEdit* notice, const QString& text);

enum class NoticeLinkResult { Opened, TooLong, NotWeb, Failed };
// Opens a link of the notice in the desktop's browser: only http and https addresses, never through a
// shell; a link of 512 characters or more gives "链接地址太长。  ", one that cannot be opened
// "无法启动浏览器。  ".
NoticeLinkResult OpenNoticeLink(const std::string& url);
