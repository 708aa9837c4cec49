// The stop-order store: the stop-loss, take-profit and trailing entries of the positions, in one shared,
// reference-counted list per contract, direction and hedge (today's and older rows of a position share
// it), and the account's stop files <investor>\stoporder\<contract><direction><hedge>.sto.
#pragma once

#include "marketdata/MarketData.h"
#include "trading/connection/TradeBooks.h"

#include <cstdint>
#include <string>

// One stop entry; the 56-byte record of a "qzstop2" file (bytes 12-15, the link, mean nothing there).
#pragma pack(push, 1)
struct StopOrderRecord {
    uint32_t Reserved;
    uint32_t SetTime; // CTime32: local time of creation or the last merge
    int32_t Quantity;
    uint32_t Link;
    double StopPrice;
    double TrailingStop;
    double ProfitPrice;
    double TrailingRef;
    int32_t TradeDate; // yyyymmdd of a day-only entry, 0 permanent
    uint32_t Padding;
};
#pragma pack(pop)
static_assert(sizeof(StopOrderRecord) == 56);
static_assert(offsetof(StopOrderRecord, StopPrice) == 16);
static_assert(offsetof(StopOrderRecord, TradeDate) == 48);
inline constexpr size_t kStopOrder1Size = 48; // the older "qzstop1" record: no trade date

struct StopOrder {
    uint32_t SetTime = 0;
    int32_t Quantity = 0;
    double StopPrice = 0;
    double TrailingStop = 0;
    double ProfitPrice = 0;
    double TrailingRef = 0;
    int32_t TradeDate = 0;
    StopOrder* Next = nullptr;

    bool HasStop() const { return StopPrice > 0.0001; }
    bool HasProfit() const { return ProfitPrice > 0.0001; }
    bool Valid() const { return Quantity > 0 && (HasStop() || HasProfit()); }
};

struct StopOrderPointer {
    StopOrder* First = nullptr;
    int32_t RefCount = 1;

    // A new list (count 1) with copies of the source's valid entries.
    explicit StopOrderPointer(const StopOrderPointer* source = nullptr);
    ~StopOrderPointer();
    StopOrderPointer(const StopOrderPointer&) = delete;
    StopOrderPointer& operator=(const StopOrderPointer&) = delete;

    // Frees the own entries, then copies the source's valid entries; the count stays.
    void Assign(const StopOrderPointer* source);
    StopOrderPointer* AddRef();
    // One reference less; at 0 the entries are freed and true is returned (the caller deletes the list).
    bool Release();
    // Removes the entries that are not valid, except the one that stood at keep (-1: none).
    void RemoveEmpty(int keep);
    void Clear();
    int StopQty() const;
    int ProfitQty() const;
    int ArmedQty() const;
    int TotalQty() const;
    int Count() const;
    // Appends an entry (its Next is ignored); false when memory runs out.
    bool Append(const StopOrder& entry);
    // Unlinks and frees the entry.
    void Remove(StopOrder* entry);
};

// The trade date the library reports (yyyymmdd), 0 without one.
int CurrentTradeDate();

// Merges an entry into an equal one (prices equal to the thousandth, quantities together at most 100, the
// same validity) or appends it; a trailing distance needs a stop and a reference (the last price when none
// is given). validity 1: the entry ends with the trade date. False when memory runs out.
bool MergeStopOrder(StopOrderPointer* list, const STKPTR& security, int quantity, double stop,
                    double trailing, double profit, double reference, int validity);
int CompareStopOrders(char direction, const StopOrder* a, const StopOrder* b);
void SortStopOrders(StopOrderPointer* list, char direction);
// Cuts the stop quantities, then the take-profit-only ones, to the position's quantity; true on a change.
bool TrimStopOrders(StopOrderPointer* list, const STKPTR& security, char direction, char hedge);

// The row operations.
void SortRowStopOrders(InvestorPosition_Lite& row);
bool TrimRowStopOrders(InvestorPosition_Lite& row);
int RowStopOrderCount(const InvestorPosition_Lite& row);
void GetNearestStops(const InvestorPosition_Lite& row, double* stop, int* stopQty, double* profit,
                     int* profitQty);
// Adds an entry to the row's list, creating the list and sharing it with the rows of the same contract,
// direction and hedge on first use. True also when nothing was to be added.
bool AddStopOrder(InvestorPosition_Lite& row, int quantity, double stop, double trailing, double profit,
                  double reference, int validity);

// The account's stop file of a row: <account>stoporder\<contract><side><hedge>.sto; empty when that name
// would not be one plain file name (the contract code comes from the trading server).
std::string StopFilePath(const InvestorPosition_Lite& row);
// Rebuilds the lists of all rows from the stop files (and migrates stopordr.ini); true when memory ran out.
bool LoadStopOrders(int tradeDate);
// Writes the row's file, or every row's with null; with log, the stop snapshot follows. True on a failure.
bool SaveStopOrders(const InvestorPosition_Lite* row, bool log);
void FreeStopOrders();
// The trade log's stop snapshot (3006).
void LogStopOrders();
