// The binding of the trader library: the table of its 38 entry points, bound once per run when the
// trading panel is prepared. A null entry is unavailable; a bound TradeInitialize means that trading is
// available, a bound GetTraderDllVersion that trade events are dispatched.
#pragma once

#include "platform/Types.h"
#include "trading/connection/TraderEntries.h"

#include <functional>
#include <string>

// The window message of trade events (the main window's WM_TRADE_EVENT).
inline constexpr uint32_t kTradeEventMessage = 0x0400 + 1542;

inline constexpr const char* kTraderKernelFile = "VtKernel.so";
inline constexpr const char* kTraderLibraryFile = "TradeBridge.so";

struct TraderApiTable {
    CheckUserSendHttpReqFn CheckUserSendHttpReq = nullptr;
    GetTraderDllVersionFn GetTraderDllVersion = nullptr;
    GetNameOfTradeSystemFn GetNameOfTradeSystem = nullptr;
    GetShortNameOfTradeSystemFn GetShortNameOfTradeSystem = nullptr;
    GetServerCountFn GetServerCount = nullptr;
    GetServerNameFn GetServerName = nullptr;
    TradeInitializeFn TradeInitialize = nullptr;
    TradeFinalizeFn TradeFinalize = nullptr;
    TraderDllFreeFn TraderDllFree = nullptr;
    GetTradeDateFn GetTradeDate = nullptr;
    GetInvestorFn GetInvestor = nullptr;
    QueryMoneyHistoryFn QueryMoneyHistory = nullptr;
    QuerySettlementInfoFn QuerySettlementInfo = nullptr;
    SettlementInfoConfirmFn SettlementInfoConfirm = nullptr;
    QueryContractFn QueryContract = nullptr;
    QueryMaxOrderVolumeFn QueryMaxOrderVolume = nullptr;
    OrderInsertFn OrderInsert = nullptr;
    OrderActionFn OrderAction = nullptr;
    QueryTradeStatisticsFn QueryTradeStatistics = nullptr;
    QueryTradingAccountFn QueryTradingAccount = nullptr;
    QueryInvestorPositionFn QueryInvestorPosition = nullptr;
    QuerySinglePositionFn QuerySinglePosition = nullptr;
    QueryTradeFn QueryTrade = nullptr;
    QueryOrderFn QueryOrder = nullptr;
    QuerySingleOrderFn QuerySingleOrder = nullptr;
    ChangePasswordFn ChangePassword = nullptr;
    ProcessCloseTodayFn ProcessCloseToday = nullptr;
    QueryInvestorPositionDetailFn QueryInvestorPositionDetail = nullptr;
    QueryBrokerNoticeFn QueryBrokerNotice = nullptr;
    GetExchangeIDFn GetExchangeID = nullptr;
    QueryBankFn QueryBank = nullptr;
    QueryBankAccountFn QueryBankAccount = nullptr;
    QueryBankBalanceFn QueryBankBalance = nullptr;
    QueryBankTransferDetailFn QueryBankTransferDetail = nullptr;
    QueryFutureToBankLimitFn QueryFutureToBankLimit = nullptr;
    TransferFn TransferBankToFuture = nullptr;
    TransferFn TransferFutureToBank = nullptr;
    QueryCFMMCFn QueryCFMMC = nullptr;
};

const TraderApiTable& TraderApi();

// Loads VtKernel.so and TradeBridge.so from the program folder (or takes them when already loaded) and
// binds the table; true when the library is bound and usable. A missing library fails silently; missing
// required entries or another version leave the table empty and show their message. Binding happens
// once per run: later calls return the first result.
bool LoadTraderApi();

// Trading is available: TradeInitialize is bound.
bool TraderLibraryBound();

// Orders the trading system took (OrderInsert returned 0) whose first report or refusal has not come yet,
// oldest first; the table's OrderInsert notes them. The library reports a refusal of a taken order
// (event 6) without the order's reference, after the reports of the orders sent before it: the refused
// order is the oldest one still waiting.
// A report of the order: it has been heard, and so has every order sent before it.
void NoteOrderReported(const char* orderRef);
// A refusal came: the reference of the order it belongs to (empty when no order waits), no longer waiting.
std::string TakeRefusedOrderRef();

// The trading client's message boxes (text and title UTF-8, plat::MB_* style), topmost over the main
// window. The program shows them with the platform's boxes; returns the button pressed.
using TradeMessageFn = std::function<int(const std::string& text, const std::string& title, uint32_t style)>;
int TradeMessage(const std::string& text, const std::string& title, uint32_t style);
void SetTradeMessageHandler(TradeMessageFn fn);

// The main window that receives trade events (the first argument of TradeInitialize).
void SetTradeWindow(plat::WndHandle window);
plat::WndHandle TradeWindow();

// The folder the trading libraries are loaded from: the program's, unless a test named another.
std::string TraderLibraryFolder();
// Tests: the folder the libraries are loaded from (empty: the program's folder), and a fresh binding.
void SetTraderLibraryFolderForTest(const std::string& folder);
void ResetTraderApiForTest();
// Tests: a table of the test's own entries in place of a library (bound: trade events are dispatched).
void SetTraderApiForTest(const TraderApiTable& table);
