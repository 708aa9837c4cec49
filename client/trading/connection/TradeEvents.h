// The road of trade events: every result of the trader library arrives at the main window as
// WM_TRADE_EVENT (low word of wParam the type, high word the status, lParam the library's data) and is
// dispatched here through one table of 39 entries. The handlers of the login sequence, the books and
// the account replies register themselves in the table; the data of every event with library data goes
// back to the library exactly once, whatever the handler does.
#pragma once

#include "platform/Types.h"
#include "trading/connection/TradeRecords.h"

#include <functional>
#include <string>

enum TradeEventType : uint16_t {
    TRADE_EVT_LINK_STATE = 2,
    TRADE_EVT_SERVER_INDEX = 3,
    TRADE_EVT_SETTLEMENT = 4,
    TRADE_EVT_SETTLEMENT_CONFIRMED = 5,
    TRADE_EVT_ORDER_ERROR = 6,
    TRADE_EVT_CANCEL_ERROR = 7,
    TRADE_EVT_CONTRACTS = 8,
    TRADE_EVT_LOGIN = 9,
    TRADE_EVT_FUNDS = 10,
    TRADE_EVT_POSITIONS = 11,
    TRADE_EVT_TRADES = 12,
    TRADE_EVT_ORDERS = 13,
    TRADE_EVT_PASSWORD_CHANGED = 14,
    TRADE_EVT_MAX_VOLUME = 15,
    TRADE_EVT_POSITION_DETAIL = 16,
    TRADE_EVT_ORDER_REPORT = 21,
    TRADE_EVT_TRADE_REPORT = 22,
    TRADE_EVT_BANKS = 23,
    TRADE_EVT_BANK_BALANCE = 24,
    TRADE_EVT_TRANSFER_HISTORY = 25,
    TRADE_EVT_BANK_TO_FUTURE = 26,
    TRADE_EVT_FUTURE_TO_BANK = 27,
    TRADE_EVT_BROKER_NOTICE = 28,
    TRADE_EVT_SYSTEM_MESSAGE = 29,
    TRADE_EVT_EXCHANGE_STATUS = 30,
    TRADE_EVT_CFMMC = 35,
    TRADE_EVT_TRANSFER_LIMIT = 36,
    TRADE_EVT_BANK_ACCOUNT = 37,
    TRADE_EVT_BANK_ACCOUNT_CHANGED = 38,
};
inline constexpr int kTradeEventTypeCount = 39; // types 0 to 38
// High words of the events the dispatcher posts or makes itself.
inline constexpr uint16_t TRADE_STATUS_NONE_LEFT = 4;    // 23: no bank; 36: no withdrawal limit
inline constexpr uint16_t TRADE_STATUS_CLIENT_BUILT = 1; // 22: a fill record the client built

// Types that the dispatcher drops (no handler, nothing handed back).
bool IsDroppedTradeEvent(int type);
// Whether lParam of an event of that type and status is library data to hand back (not a number, not
// the client's own record).
bool TradeEventCarriesLibraryData(int type, int status, plat::LParam lParam);

// One event as a handler sees it. The library's data is handed back when the handler calls Return() or,
// at the latest, when the dispatcher finishes with the event.
class TradeEvent {
public:
    TradeEvent(int type, int status, plat::LParam lParam);
    ~TradeEvent();
    TradeEvent(const TradeEvent&) = delete;
    TradeEvent& operator=(const TradeEvent&) = delete;

    int Type() const { return type_; }
    int Status() const { return status_; }
    bool Succeeded() const { return status_ == 0; }
    plat::LParam Value() const { return lParam_; } // the number of types 2, 14 and 30
    // The data, or null (also after it was returned and for number-carrying events).
    const void* Data() const {
        return returned_ || !owned_ ? nullptr : reinterpret_cast<const void*>(lParam_);
    }
    // The data read as a zero-terminated text (failure messages, file paths), or null.
    const char* Text() const { return static_cast<const char*>(Data()); }
    // The client's own record of a type-22 event with high word 1 (never handed back).
    const CXemoTradeField* ClientTrade() const;
    // Hands the library's data back now; nothing happens the second time.
    void Return();

private:
    int type_;
    int status_;
    plat::LParam lParam_;
    bool owned_;
    bool returned_ = false;
};

using TradeEventHandler = std::function<void(TradeEvent& event)>;
// Plugs a handler into the dispatcher's table (an empty handler removes it).
void SetTradeEventHandler(int type, TradeEventHandler handler);
void ClearTradeEventHandlers();

// TMFrame::OnTradeEvent: the main window hands every WM_TRADE_EVENT here; always 0. Nothing happens while
// the library is unbound; types above 38 and the dropped types are dropped.
plat::LResult OnTradeEvent(plat::WParam wParam, plat::LParam lParam);

// The events the dispatcher posts to its own window: 5 (status 0, no data: go on as if the statement had
// been confirmed), 23 with high word 4 (no bank list), 36 with high word 4 (no withdrawal limit).
void PostTradeEventToSelf(int type, int status);
// A fill record built from a fill notice, handled at once as type 22 with high word 1.
void DispatchClientTradeReport(const CXemoTradeField& trade);
// WM_PEER_NOTIFY (wParam 0): the peer link and the charts' position lines refresh.
void PostPeerNotify();

// The trader library's temporary folder (where the files named by events 4, 9, 10 and 25 are written):
// <UserDataPath>tradebridge.tmp/.
std::string TraderTempFolder();
// Reads and deletes a file named by an event; only a plain file directly inside the library's temporary
// folder is touched. False (and nothing read or deleted) otherwise.
bool TakeLibraryTempFile(const char* path, std::string* content);
