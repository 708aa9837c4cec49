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

// Opens a link of the notice by the program's link opener, its refusal told in the trading panel's box.
// True when it was opened.
bool OpenNoticeLink(const std::string& url);
