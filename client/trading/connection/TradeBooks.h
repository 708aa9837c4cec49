// The client's trading rows and tables: the contract-table entry (also the record of Contract.dat), the
// fill and position rows built from the library's records, the short-name lists, and the tables that
// hold them with their owners. Everything here lives on the UI thread; nothing is locked.
#pragma once

#include "foundation/EArray.h"
#include "marketdata/MarketData.h"
#include "trading/connection/TradeRecords.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct StopOrderPointer; // a position's shared stop list (the stop-order store)

#pragma pack(push, 1)
// One contract this account can trade and the market store knows; also the record of Contract.dat.
struct CContractInfo {
    char Contract[32];  // byte 31 always 0
    char ExchangeId[8]; // byte 7 always 0
    int32_t VolumeMultiple;
    int32_t DefVol;       // default opening volume of the product (default 1)
    int32_t DefCloseVol;  // default closing volume of the product (default 0)
    int32_t DefaultHeage; // default hedge choice of the product (default 0)
    double PriceTick;
    uint32_t AutoStopTicks[2];   // automatic stop-loss distance, [0] long positions, [1] short
    uint32_t AutoProfitTicks[2]; // take-profit
    uint32_t AutoTrailTicks[2];  // trailing; 0 whenever the stop of that side is 0
    STKPTR Security;
    char Pad[4];
};
#pragma pack(pop)
static_assert(sizeof(CContractInfo) == 96);
static_assert(offsetof(CContractInfo, ExchangeId) == 32);
static_assert(offsetof(CContractInfo, VolumeMultiple) == 40);
static_assert(offsetof(CContractInfo, DefVol) == 44);
static_assert(offsetof(CContractInfo, DefCloseVol) == 48);
static_assert(offsetof(CContractInfo, DefaultHeage) == 52);
static_assert(offsetof(CContractInfo, PriceTick) == 56);
static_assert(offsetof(CContractInfo, AutoStopTicks) == 64);
static_assert(offsetof(CContractInfo, AutoProfitTicks) == 72);
static_assert(offsetof(CContractInfo, AutoTrailTicks) == 80);
static_assert(offsetof(CContractInfo, Security) == 88);

// The client's fill row, copied field by field from a CXemoTradeField.
struct Trade_Lite {
    char Contract[32];
    char Direction;
    char OffsetFlag;
    char HedgeFlag;
    char OrderRef[13];
    char ExchangeOrderNo[21];
    char TradeNo[21];
    char TradeTime[9];
    double TradePrice;
    int32_t TradeVolume;

    Trade_Lite() = default;
    explicit Trade_Lite(const CXemoTradeField& f);
};
static_assert(offsetof(Trade_Lite, Direction) == 32);
static_assert(offsetof(Trade_Lite, OrderRef) == 35);
static_assert(offsetof(Trade_Lite, TradeTime) == 90);
static_assert(offsetof(Trade_Lite, TradePrice) == 104);

// What part of a position a row holds.
enum PositionPartCode : uint8_t {
    POSITION_WHOLE = 0,
    POSITION_OLDER = 1, // the older part of a position an exchange keeps apart from today's
    POSITION_TODAY = 2,
};

// The client's position row.
struct InvestorPosition_Lite {
    char Contract[32]; // the last byte always 0
    char Direction;    // '2' long, '3' short
    char HedgeFlag;
    uint8_t PositionPart;      // PositionPartCode
    uint8_t PositionEstimated; // 1 while the prices were derived locally from fills
    int32_t Quantity;
    int32_t FrozenQty;    // held by working close orders
    int32_t StopTakenQty; // given to stop tasks during the current pass of the stop engine
    double OpenAvgPrice;
    double HoldAvgPrice;
    double OpenAvgPriceRef; // of the part held before today's fills
    double HoldAvgPriceRef;
    StopOrderPointer* Stops; // the row's shared stop list, null when none
    STKPTR Security;         // the handle of no security when the contract is not in the store

    InvestorPosition_Lite() = default;
    // From a position record: figure 1 to both open prices, figure 2 to both holding prices (the price
    // form is applied afterwards by ApplyPositionPriceForm); the security found over the futures markets.
    explicit InvestorPosition_Lite(const CXemoPositionField& f);
};
static_assert(offsetof(InvestorPosition_Lite, Direction) == 32);
static_assert(offsetof(InvestorPosition_Lite, PositionPart) == 34);
static_assert(offsetof(InvestorPosition_Lite, Quantity) == 36);
static_assert(offsetof(InvestorPosition_Lite, OpenAvgPrice) == 48);

// One run of consecutive contract-table entries that share a short name.
struct ContractNameList {
    char Name[32];
    int32_t First; // index of the first entry
    int32_t Last;  // index of the last entry
};

// One typed shortcut code of a contract.
struct ShortContractName {
    char Code[8]; // at most 7 characters used
    char Contract[32];
};

// Two contract codes (fields of up to 32 bytes) are the same ignoring case.
bool SameContractCode(const char* a, const char* b);

// ---- The copy rule of orders.
// Merges an order report S into the book entry T.
void MergeOrder(CXemoOrderField& target, const CXemoOrderField& source);
// Appends S to the book as a new entry (all zero, then the copy rule); the new index or -1.
int AppendOrder(EArray<CXemoOrderField>& book, const CXemoOrderField& source);
// Index of the book entry with the order reference, -1 when none.
int FindOrder(const EArray<CXemoOrderField>& book, const char* orderRef);

// ---- Positions.
// Converts the row's prices by the record's price form, with the contract's multiplier (the contract may
// be null: amounts then give prices of 0).
void ApplyPositionPriceForm(InvestorPosition_Lite& row, const CXemoPositionField& f,
                            const CContractInfo* contract);
// The security that trades under a trading code, over the futures markets in their order (first wins);
// the handle of no security when none knows it.
STKPTR FindTradeCodeSecurity(const char* tradeCode);
// The indexes of the rows of Positions that hold a security (by market and index), in list order; none
// for a security without rows. Whoever changes the list (adds, removes, refills it, rewrites a row's
// security) calls PositionsChanged; the index is rebuilt on the next look, and also when the list's count
// or block moved or a row it names holds another security. The span holds until the list changes.
struct PositionRowSpan {
    const int* rows = nullptr;
    int count = 0;
};
PositionRowSpan PositionRowsOf(const STKPTR& security);
void PositionsChanged();

// ---- Banks.
// The account with every character but the last four replaced by '*' (four or fewer are kept whole).
std::string MaskBankAccount(const char* account);
// "%s %s" of the bank's name and its masked account (GBK).
std::string FormatBankItem(const CXemoTransferBankField& bank);

// Sorts count records stably by cmp (negative: a before b), moving them as bytes: a copy of a security
// handle would recompute its class byte.
template <typename T> void SortRecords(T* items, int count, int (*cmp)(const T*, const T*)) {
    if (!items || count < 2) return;
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return cmp(&items[a], &items[b]) < 0; });
    std::vector<unsigned char> sorted(sizeof(T) * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        std::memcpy(sorted.data() + sizeof(T) * i, static_cast<const void*>(&items[order[i]]), sizeof(T));
    std::memcpy(static_cast<void*>(items), sorted.data(), sorted.size());
}
template <typename T> void SortRecords(EArray<T>& array, int (*cmp)(const T*, const T*)) {
    SortRecords(array.GetData(), array.GetCount(), cmp);
}

// ---- The contract table: one block of count entries sorted by Security.
struct ContractTableData {
    CContractInfo* entries = nullptr; // from the guarded heap
    int count = 0;
};
extern ContractTableData ContractTable;
// One contract-table entry from an instrument of the contract list: the contract, exchange, multiplier and
// tick, the security that trades under the code and the product's defaults and automatic stops from the
// account's Consign.ini. False (nothing written) when no futures market knows the code.
bool MakeContractInfo(const CXemoInstrumentField& instrument, const std::string& accountIni,
                      CContractInfo* out);
// Frees the block; the table is empty afterwards.
void FreeContractTable();
// Takes over a block of count entries (from MemAlloc), sorted here by Security.
void SetContractTable(CContractInfo* entries, int count);

// ---- The global tables, built before the entry point in this order and destroyed in the reverse.
extern EArray<ContractNameList> ContractNames;
extern EArray<ShortContractName> ShortcutNames;
extern EArray<OptionShortcut> OptionShortcuts;
extern EArray<InvestorPosition_Lite> Positions;

// The account's books that the main frame owns.
struct TradeFrameBooks {
    EArray<CXemoOrderField> OrderBook;                     // the day's orders plus open-trigger orders ('p')
    EArray<Trade_Lite> TradeBook;                          // the day's fills
    EArray<CXemoTransferBankField> BankList;               // banks of the account
    std::vector<CXemoInstrumentField> InstrumentsIncoming; // instruments arriving in event 8
    std::vector<CXemoInstrumentField> Instruments;         // the last complete contract list
    EArray<CXemoTransferDetailField> TransferHistory;      // in/out history rows
};
TradeFrameBooks& GetTradeBooks();
