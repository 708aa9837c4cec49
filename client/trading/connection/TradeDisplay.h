// Small routines the trading views share: the words of order states and of hedge and offset flags, the
// trimming of price texts, whether an exchange keeps today's positions apart, whether the futures
// markets are trading, and the sort rules of the trading tables (including the night order of fills).
// Words are UTF-8 (they are shown, never stored).
#pragma once

#include "trading/connection/TradeBooks.h"

#include <cstddef>
#include <string>
#include <vector>

// The offset word list of the installation holds 转昨: the plain close is then called 转昨.
extern bool OffsetListHasCloseYesterday;
// The words of the installation's offset word list ([UI] OffsetFlagList, GBK, at most 49 bytes read),
// split at every ',' in order (UTF-8); *closeYesterday tells whether 转昨 is one of them.
std::vector<std::string> OffsetWordsOfList(std::string gbk, bool* closeYesterday);

inline constexpr size_t kOrderStatusTextSize = 64;
// The state text of an order into buffer (kOrderStatusTextSize bytes); returns buffer.
char* GetOrderStatusText(const CXemoOrderField& order, char* buffer);
bool IsOrderCancellable(const CXemoOrderField& order);

const char* HedgeFlagWord(char hedge); // 投机, 套利, 保值
const char* HedgeFlagName(char hedge); // the short word of list columns
const char* OffsetFlagName(char offset);

// Trims a formatted number in place: a ".000" or ".00" end goes ("-0" becomes "0"), otherwise trailing
// zeros after the point go, and a point left with nothing after it goes too.
void TrimPriceText(char* text);
// The text without blanks, at most the 12 characters of an order reference, in one buffer shared by
// every call.
const char* StripSpaces(const char* text);

// The exchange keeps today's and older positions apart (a close of today's position needs '3').
bool ExchangeNeedsCloseToday(const char* exchangeId);
// The market with that code is loaded, today is one of its trading days and its clock is in a session.
bool GetMarketStatus(int marketCode);
// Any of the futures markets 2000, 2001, 2100, 2200 and 2300 is in trading time.
bool IsFuturesTradingTime();

// The bank page's notice where the trader library moves no money: "请使用%s网上交易软件的银期转帐功能。"
// with the name of the trade system.
std::string BankNoticeText(const std::string& tradeSystemName);

// Hours (the first run of digits) x 60 + minutes (the number after the character that follows).
int TimeTextToMinutes(const char* text);
// Adds amount to the character code of the first digit of the text.
void ShiftFirstDigit(char* text, int amount);

int CompareContractBySecurity(const CContractInfo* a, const CContractInfo* b);
int CompareOrderRef(const CXemoOrderField* a, const CXemoOrderField* b);
// Trade time as text, then the trade number as a number; fills of the night session first when the
// start-up setting ResortTrade is on.
int CompareTradeTime(const Trade_Lite* a, const Trade_Lite* b);
int ComparePosition(const InvestorPosition_Lite* a, const InvestorPosition_Lite* b);
int CompareTransferTime(const CXemoTransferDetailField* a, const CXemoTransferDetailField* b);

// A page of the operator's help site: [Option] TradeHelpWeb of ..\cfg\Trading.ini (a trailing slash
// dropped) and the page's path; empty when no site is set.
std::string TradeHelpAddress(const char* page);
// Opens a page of the help site in the browser; "无法启动浏览器。  " when none takes it.
void OpenTradeHelp(const char* page);
