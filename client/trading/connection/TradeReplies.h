// The trade events that carry the account's day and its queries: the day's orders, fills and positions,
// order and fill reports, refused orders and cancels, position details (into the books and the lists),
// and the answers of the account queries and of the bank transfer (onto the query, order and bank
// pages). Each handler returns the library's data once it has taken what it needs.
#pragma once

#include "trading/connection/TradeEvents.h"

// Plugs the handlers of events 4 (outside the login), 6, 7, 10-16, 21, 22, 24-27, 35 and 38 into the
// dispatcher's table.
void InstallTradeReplies();

// The handlers, each for its event type.
void OnOrdersReply(TradeEvent& e);         // 13
void OnOrderReport(TradeEvent& e);         // 21
void OnOrderRefused(TradeEvent& e);        // 6
void OnCancelRefused(TradeEvent& e);       // 7
void OnFillsReply(TradeEvent& e);          // 12
void OnFillReport(TradeEvent& e);          // 22
void OnPositionsReply(TradeEvent& e);      // 11
void OnPositionDetailReply(TradeEvent& e); // 16
// 4 on the query page or for the report window; true when it took the event.
bool OnStatementQueryReply(TradeEvent& e);
void OnFundsReply(TradeEvent& e);           // 10
void OnPasswordChanged(TradeEvent& e);      // 14
void OnMaxVolumeReply(TradeEvent& e);       // 15
void OnCfmmcReply(TradeEvent& e);           // 35
void OnBankBalanceReply(TradeEvent& e);     // 24
void OnTransferHistoryReply(TradeEvent& e); // 25
void OnTransferReply(TradeEvent& e);        // 26, 27
void OnBankAccountChanged(TradeEvent& e);   // 38

// [InOut] InOutPlatform of the installation's usersetting.ini is 2: the money in/out of an exchange
// platform instead of the bank transfer.
bool InOutPlatformMode();
// The notice of the least withdrawal during trading ("" without one).
std::string WithdrawLimitNotice();
