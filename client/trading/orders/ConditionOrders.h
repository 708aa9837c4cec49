// Condition orders: orders kept on this machine and sent by themselves when a price crosses a level over
// consecutive quotes, the contract's exchange opens, a time of day comes, or the user says so. The active
// list lives in DEALLIST.SET, the fired ones in Dealed.dat; firing turns an order into an order task.
#pragma once

#include "foundation/EArray.h"
#include "foundation/Time64.h"
#include "marketdata/MarketData.h"
#include "trading/connection/TradeBooks.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// ConditionTrigger.
enum ConditionTrigger : uint8_t {
    COND_PRICE_ABOVE = 0, // price >= trigger price
    COND_PRICE_BELOW = 1, // price <= trigger price
    COND_AT_OPEN = 2,     // the contract's exchange opens
    COND_AT_TIME = 3,     // a time of day (hour, minute, second of a CTime32)
    COND_BY_HAND = 255,   // only the user's command
};

inline constexpr uint8_t kCondPaused = 0x01;
inline constexpr uint8_t kCondFiredByHand = 0x02;
// The order keeps a stop or take-profit of a position whose close the trading system refused: when its own
// close is refused again it comes back paused once more, as the stop did.
inline constexpr uint8_t kCondKeptStop = 0x04;

// The Windows SYSTEMTIME of the stored record.
struct CondSystemTime {
    uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
static_assert(sizeof(CondSystemTime) == 16);

// The stored layers: each appends to the one before. Only the newest is written; older files are read.
// The fields are listed once per layer so that every record stays a plain standard-layout struct.
#define XEMO_CONDITION_FIELDS_11                                                                             \
    char Contract[32];                                                                                       \
    char Direction;           /* '0' buy, '1' sell */                                                        \
    char Offset;              /* '0' open, '1' close, '3' close today, '4' yesterday, '6' today first */     \
    char Hedge;               /* '1' speculation, '2' arbitrage, '3' hedge */                                \
    uint8_t PriceSource;      /* 0 last, 1 bid 1, 2 ask 1 */                                                 \
    uint8_t ConsecutiveTicks; /* 1-6 */                                                                      \
    uint8_t Trigger;          /* ConditionTrigger */                                                         \
    uint8_t PriceKind;        /* OrderPriceKind of the order sent */                                         \
    uint8_t Spare1;                                                                                          \
    int32_t Volume;                                                                                          \
    int32_t AdjustTicks;                                                                                     \
    int32_t CancelAfter; /* seconds; -1 never */                                                             \
    int32_t Pad1;                                                                                            \
    double TriggerValue; /* the trigger price; for COND_AT_TIME a CTime32 in the first 4 bytes */            \
    double FixedPrice;                                                                                       \
    double StopPrice;                                                                                        \
    double ProfitPrice;                                                                                      \
    double TrailDistance;
#define XEMO_CONDITION_FIELDS_12                                                                             \
    int32_t TradeDate; /* yyyymmdd for one trading day, 0 permanent */                                       \
    int32_t Spare2;
#define XEMO_CONDITION_FIELDS_13                                                                             \
    uint8_t ReOrder;                                                                                         \
    uint8_t Flags; /* kCondPaused, kCondFiredByHand, kCondKeptStop */                                        \
    uint8_t Spare3[6];
#define XEMO_CONDITION_FIELDS_14 CondSystemTime SetTime; /* set or modified; in Dealed.dat the firing time   \
                                                          */

struct ConditionOrder_Save_11 {
    XEMO_CONDITION_FIELDS_11
};
struct ConditionOrder_Save_12 {
    XEMO_CONDITION_FIELDS_11
    XEMO_CONDITION_FIELDS_12
};
struct ConditionOrder_Save_13 {
    XEMO_CONDITION_FIELDS_11
    XEMO_CONDITION_FIELDS_12
    XEMO_CONDITION_FIELDS_13
};
struct ConditionOrder_Save_14 {
    XEMO_CONDITION_FIELDS_11
    XEMO_CONDITION_FIELDS_12
    XEMO_CONDITION_FIELDS_13
    XEMO_CONDITION_FIELDS_14
};
static_assert(sizeof(ConditionOrder_Save_11) == 96);
static_assert(sizeof(ConditionOrder_Save_12) == 104);
static_assert(sizeof(ConditionOrder_Save_13) == 112);
static_assert(sizeof(ConditionOrder_Save_14) == 128);
static_assert(offsetof(ConditionOrder_Save_14, TriggerValue) == 56);
static_assert(offsetof(ConditionOrder_Save_14, TradeDate) == 96);
static_assert(offsetof(ConditionOrder_Save_14, ReOrder) == 104);
static_assert(offsetof(ConditionOrder_Save_14, SetTime) == 112);

// In memory: the stored record (its first 128 bytes) and its contract's security.
struct ConditionOrder {
    XEMO_CONDITION_FIELDS_11
    XEMO_CONDITION_FIELDS_12
    XEMO_CONDITION_FIELDS_13
    XEMO_CONDITION_FIELDS_14
    STKPTR Security;
    char Pad[4];

    CTime32 TriggerTime() const;
    void SetTriggerTime(CTime32 t);
    bool PriceTriggered() const { return Trigger == COND_PRICE_ABOVE || Trigger == COND_PRICE_BELOW; }
    bool Paused() const { return (Flags & kCondPaused) != 0; }
};
static_assert(sizeof(ConditionOrder) == 136);
static_assert(offsetof(ConditionOrder, Security) == 128);

inline constexpr char kConditionListMagic[] = "QZDL30";
inline constexpr char kDealedMagic[] = "QZDD13";
inline constexpr int kConditionRecordSize = 128;

// A stored record of any layer (96, 104, 112 or 128 bytes) in the current layout; false for another size.
bool UpgradeConditionRecord(const void* bytes, int size, ConditionOrder* out);
// The record size of a DEALLIST.SET magic: QZDL30 the current layer, QZDL11 to QZDL13 the older ones; 0 for
// anything else.
int ConditionRecordSizeOfMagic(const char* magic6);

// TMFrame::ConditionOrders.
EArray<ConditionOrder>& ConditionOrders();

// <account folder>DEALLIST.SET and Dealed.dat.
std::string ConditionListPath();
std::string DealedPath();

// TMFrame::LoadConditionOrders: the account's list for the trade date (past one-day orders and contracts
// no longer traded are dropped); a foreign file is replaced by an empty one.
void LoadConditionOrders(int tradeDate);
// TMFrame::SaveConditionOrders: the whole list written safely (nothing while the contract table is empty),
// then the snapshot record 3007.
void SaveConditionOrders();
// The trade log's snapshot of the condition orders (3007).
void LogConditionOrderSnapshot();
// Logout: the list is emptied (the file stays).
void ClearConditionOrders();
// The securities of the orders after the market tables were reloaded.
void RefreshConditionOrderSecurities();

// The index of the order that is like (the same stored record, its paused flag aside), -1 when it is no
// longer in the list. An order is found by what it is, since others may fire and move it meanwhile.
int FindConditionOrder(const ConditionOrder& like);

// TMFrame::FireConditionOrder: fires the order at index (entry: the order's contract for an automatic
// trigger; null when fired by hand, which looks the contract up and checks the stops against the quote).
// False when a check refused or the task could not be queued (the order then stays).
bool FireConditionOrder(int index, const CContractInfo* entry);
// TMFrame::FireConditionOrdersAtOpen: the exchange reported its open.
void FireConditionOrdersAtOpen(const char* exchange);
// TMFrame::CheckTimedConditionOrders: once a second.
void CheckTimedConditionOrders();
// The condition step of the quote pass: the price-triggered orders of the quote's security.
void ConditionOrdersOnQuote(const STKPTR& s, const STKQUOTE* q, const STKINFO* info);
// An unpaused order that fires by itself waits to be armed.
bool HasConditionOrdersArmed();
// The securities of the orders join the subscription.
void AddConditionOrderSecurities(EArray<STKMS>* list);
// Fires the selected orders by hand (indexes, any order); returns how many fired and starts the runner.
int FireConditionOrdersByHand(std::vector<int> indexes);

// The history of fired orders: the newest 100 (newest first); a file of more than 150 is cut to them.
std::vector<ConditionOrder> ReadDealedOrders();
void DeleteDealedOrders();

// The cells of the condition-order list (UTF-8): active orders or fired ones.
std::vector<std::string> ConditionOrderCells(const ConditionOrder& o, int decimals, bool fired);
// The condition column of the confirmation page ("当 最新价>=3500 时以 对手价 买订立").
std::string ConditionConfirmText(const ConditionOrder& o, int decimals);
// The offset word of a record.
std::string ConditionOffsetWord(char offset);
// The decimals of an order's security (2 when unknown).
int ConditionDecimals(const ConditionOrder& o);

// Told after the list changed by itself (a firing), so that a shown list is refilled.
void SetConditionListChanged(std::function<void()> refill);
void NotifyConditionListChanged();

// The 3010 / 3007 fields of a record.
struct ConditionLogEntry;
ConditionLogEntry ConditionLogOf(const ConditionOrder& o);
