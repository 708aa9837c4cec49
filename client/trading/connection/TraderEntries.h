// The entry points of the trader library as the client calls them (C calling convention, looked up by
// name), the sizes of the buffers it fills, and the codes of its results. A request returns 0 when
// accepted; its result arrives later as a trade event posted to the window given to TradeInitialize.
// This header stands alone: the trader library includes it to check its own exports against it.
#pragma once

#include "trading/connection/TradeRecords.h"

#include <cstdint>

inline constexpr int kTraderDllVersion = 27;

// Buffers the library fills.
inline constexpr int kTradeSystemNameSize = 64;  // GetNameOfTradeSystem
inline constexpr int kTradeShortNameSize = 8;    // GetShortNameOfTradeSystem: at most 7 characters
inline constexpr int kTradeServerNameSize = 256; // GetServerName
inline constexpr int kTradeDateSize = 9;         // GetTradeDate: yyyymmdd
inline constexpr int kInvestorNameSize = 64;     // GetInvestor
inline constexpr int kInvestorIdSize = 32;
inline constexpr int kTradePasswordSize = 48;
inline constexpr int kExchangeIdSize = 8; // GetExchangeID
inline constexpr int kOrderRefSize = 13;  // OrderInsert's reference
// OrderInsert's text: the caller's note in, the reason out (at most 255 bytes and a zero, written only
// when the result is not 0).
inline constexpr int kOrderTextSize = 256;

// Results of OrderInsert besides 0 (the front took the order) and the front's own refusal codes (above 0).
// Only ORDER_UNANSWERED may have reached the front: its outcome shows in the order reports and the orders
// query once the link answers again; it is never to be taken as sent, nor sent again by itself.
inline constexpr int ORDER_NOT_LOGGED_IN = -1; // nothing sent
inline constexpr int ORDER_LINK_DOWN = -2;     // nothing sent: the link is lost, silent or failed
inline constexpr int ORDER_BAD_ARGUMENT = -3;  // nothing sent
inline constexpr int ORDER_UNANSWERED = -4;    // sent, no answer within the time allowed: outcome unknown

// Results of TradeInitialize other than 0 (connecting).
inline constexpr int32_t TRADEINIT_LIBRARY_MISSING = 0x7FFFFFFA;
inline constexpr int32_t TRADEINIT_FAILED = 0x7FFFFFFB;
inline constexpr int32_t TRADEINIT_REFUSED = 0x7FFFFFFC;
inline constexpr int32_t TRADEINIT_INTERNAL = 0x7FFFFFFD;
inline constexpr int32_t TRADEINIT_NO_MEMORY = 0x7FFFFFFE;

extern "C" {
using CheckUserSendHttpReqFn = int (*)(const char* request);
using GetTraderDllVersionFn = int (*)();
using GetNameOfTradeSystemFn = void (*)(char* name);
using GetShortNameOfTradeSystemFn = int (*)(char* shortName);
using GetServerCountFn = int (*)();
using GetServerNameFn = void (*)(int index, char* name, int size);
using TradeInitializeFn = int (*)(uintptr_t window, uint32_t message, int serverIndex, const char* account,
                                  const char* password, const char* dynamicPassword, const char* consignPath);
using TradeFinalizeFn = void (*)();
using TraderDllFreeFn = void (*)(void* data);
using GetTradeDateFn = void (*)(char* date);
using GetInvestorFn = void (*)(char* name, char* investorId, char* password);
using QueryMoneyHistoryFn = int (*)(const char* from, const char* to);
using QuerySettlementInfoFn = int (*)(const char* date, int kind, int atLogin);
using SettlementInfoConfirmFn = int (*)();
using QueryContractFn = int (*)();
using QueryMaxOrderVolumeFn = int (*)(const char* contract, const char* exchange, double price,
                                      char direction, char offset, char hedge);
using OrderInsertFn = int (*)(const char* contract, const char* exchange, double price, int32_t volume,
                              char direction, char offset, char hedge, char priceType, char* orderRef,
                              char* text);
using OrderActionFn = int (*)(const CXemoOrderField* order, const char* text);
using QueryTradeStatisticsFn = int (*)(const char* from, const char* to);
using QueryTradingAccountFn = int (*)(const char* date, int flag);
using QueryInvestorPositionFn = int (*)(int flag);
using QuerySinglePositionFn = int (*)(const char* contract, char direction, char hedge, int flag);
using QueryTradeFn = int (*)(const char* from, const char* to, int flag);
using QueryOrderFn = int (*)(int flag);
using QuerySingleOrderFn = int (*)(const char* orderRef);
using ChangePasswordFn = int (*)(int kind, const char* oldPassword, const char* newPassword);
using ProcessCloseTodayFn = int (*)(const char* exchange);
using QueryInvestorPositionDetailFn = int (*)();
using QueryBrokerNoticeFn = int (*)();
using GetExchangeIDFn = int (*)(int index, char* exchange);
using QueryBankFn = int (*)();
using QueryBankAccountFn = int (*)(const CXemoTransferBankField* bank);
using QueryBankBalanceFn = int (*)(const CXemoTransferBankField* bank, const char* bankText,
                                   const char* fundsPassword, const char* bankPassword);
using QueryBankTransferDetailFn = int (*)(const CXemoTransferBankField* bank, const char* bankText);
using QueryFutureToBankLimitFn = int (*)(const char* bankId, const char* branchId);
using TransferFn = int (*)(const CXemoTransferBankField* bank, const char* bankText,
                           const char* fundsPassword, const char* bankPassword, double amount);
using QueryCFMMCFn = int (*)();
}

// The platform's posting of a message to a window, as libraries loaded into the program find it (the
// executable exports it under this name). dropped runs with the parameters when the message cannot be
// delivered (the window is gone, or goes before handling it), so the data it carries is not lost.
inline constexpr const char* kPostMessageEntry = "XemoPostMessage";
extern "C" {
using XemoPostMessageFn = int (*)(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                  void (*dropped)(uintptr_t wParam, intptr_t lParam));
}
