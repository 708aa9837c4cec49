// The trading rows, the copy rule of orders and the global trading tables.
#include "trading/connection/TradeBooks.h"

#include "foundation/BaseLib.h"
#include "marketdata/StockLookup.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeDisplay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

// The global tables are defined here, in one unit, so that they are built in this order before the
// entry point and destroyed in the reverse order after the main window is gone.
EArray<ContractNameList> ContractNames(64);
EArray<ShortContractName> ShortcutNames(32);
EArray<OptionShortcut> OptionShortcuts(16);
EArray<InvestorPosition_Lite> Positions(16);
ContractTableData ContractTable;

namespace {

// Rows of Positions by security: the row indexes grouped by security in list order, and where each
// security's group starts. Built for the list's block and count; PositionsChanged marks it stale.
struct PositionIndex {
    // Row numbers into Positions, with the rows of one security next to each other, so a group can
    // be handed out as a pointer and a length.
    std::vector<int> rows;
    std::unordered_map<uint32_t, std::pair<int, int>> groups; // key: first row, count
    // The block address and count seen at the last build. A reallocation, an added row or a
    // removed row shows as a difference here even when nobody called PositionsChanged.
    const InvestorPosition_Lite* block = nullptr;
    int count = -1;
    bool stale = true;
};

PositionIndex& Index() {
    static PositionIndex index;
    return index;
}

// Market in the low half, index in the high half: market 1 with index 5 gives 0x00050001. Keys
// stay distinct as long as both values fit in 16 bits.
uint32_t SecurityKey(const STKPTR& s) {
    return static_cast<uint32_t>(s.market) | (static_cast<uint32_t>(s.index) << 16);
}

// A counting sort: count the rows of each security, give each group its start, then drop the row
// numbers into place. For rows A, B, A with A's group laid out first, A starts at 0 and B at 2,
// and rows becomes 0, 2, 1. The order of the groups follows the hash map and means nothing.
void RebuildPositionIndex(PositionIndex& x) {
    const int n = Positions.GetCount();
    const InvestorPosition_Lite* data = Positions.GetData();
    x.groups.clear();
    for (int i = 0; i < n; ++i)
        ++x.groups[SecurityKey(data[i].Security)].second;
    int first = 0;
    for (auto& [key, g] : x.groups) {
        g.first = first;
        first += g.second;
        // The count restarts at 0 because the last pass uses it as the fill position; it is back
        // at the full count when that pass ends.
        g.second = 0;
    }
    x.rows.assign(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        std::pair<int, int>& g = x.groups[SecurityKey(data[i].Security)];
        x.rows[static_cast<size_t>(g.first + g.second++)] = i;
    }
    x.block = data;
    x.count = n;
    x.stale = false;
}

} // namespace

// The returned span points into the index's own vector, so it holds only until the next rebuild.
// Don't keep it across changes to Positions or further lookups. A security without rows gives an
// empty span.
PositionRowSpan PositionRowsOf(const STKPTR& security) {
    PositionIndex& x = Index();
    if (x.stale || x.block != Positions.GetData() || x.count != Positions.GetCount())
        RebuildPositionIndex(x);
    const uint32_t key = SecurityKey(security);
    auto it = x.groups.find(key);
    if (it == x.groups.end()) return {};
    // Rows moved in place without word (a sort) show as a row of another security: look again.
    for (int k = 0; k < it->second.second; ++k)
        if (SecurityKey(Positions.GetData()[x.rows[static_cast<size_t>(it->second.first + k)]].Security) != key) {
            RebuildPositionIndex(x);
            // The rebuild cleared the map, so the old iterator is dead and the key must be looked
            // up again.
            it = x.groups.find(key);
            if (it == x.groups.end()) return {};
            break;
        }
    return {x.rows.data() + it->second.first, it->second.second};
}

// Only sets the flag; the next PositionRowsOf does the work, so a run of changes costs one
// rebuild.
void PositionsChanged() {
    Index().stale = true;
}

namespace {

// Copies at most N - 1 bytes and zeroes the rest, so dst always ends in a null. The source may
// fill its whole field without one: ten characters into char[8] keep the first seven.
template <size_t N> void CopyText(char (&dst)[N], const char* src, size_t srcSize) {
    size_t n = strnlen(src, std::min(srcSize, N - 1));
    std::memcpy(dst, src, n);
    std::memset(dst + n, 0, N - n);
}

template <size_t N, size_t M> void CopyField(char (&dst)[N], const char (&src)[M]) {
    CopyText(dst, src, M);
}

template <size_t N, size_t M> void CopyIfSet(char (&dst)[N], const char (&src)[M]) {
    if (src[0]) CopyField(dst, src);
}

} // namespace

Trade_Lite::Trade_Lite(const CXemoTradeField& f) {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    CopyField(Contract, f.Contract);
    Direction = f.Direction;
    OffsetFlag = f.OffsetFlag;
    HedgeFlag = f.HedgeFlag;
    CopyField(OrderRef, f.OrderRef);
    CopyField(ExchangeOrderNo, f.ExchangeOrderNo);
    CopyField(TradeNo, f.TradeNo);
    CopyField(TradeTime, f.TradeTime);
    TradePrice = f.TradePrice;
    TradeVolume = f.TradeVolume;
}

InvestorPosition_Lite::InvestorPosition_Lite(const CXemoPositionField& f) {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    CopyField(Contract, f.Contract);
    Direction = f.Direction;
    HedgeFlag = f.HedgeFlag;
    Quantity = f.Quantity;
    // Both figures are taken as prices here. Where PriceForm says they are amounts or a profit,
    // ApplyPositionPriceForm has to replace them afterwards.
    OpenAvgPrice = OpenAvgPriceRef = f.Figure1;
    HoldAvgPrice = HoldAvgPriceRef = f.Figure2;
    Stops = nullptr;
    Security = FindTradeCodeSecurity(Contract);
}

bool SameContractCode(const char* a, const char* b) {
    return plat::GbkEqualNoCase(std::string_view(a, strnlen(a, 32)), std::string_view(b, strnlen(b, 32)));
}

// Fields copied outright follow the report even when it is empty there; those under CopyIfSet keep
// what the entry already knew, so a later report without an insert time doesn't erase it.
void MergeOrder(CXemoOrderField& t, const CXemoOrderField& s) {
    CopyField(t.OrderRef, s.OrderRef);
    CopyField(t.ExchangeOrderNo, s.ExchangeOrderNo);
    CopyField(t.Contract, s.Contract);
    t.Direction = s.Direction;
    t.OffsetFlag = s.OffsetFlag;
    t.HedgeFlag = s.HedgeFlag;
    t.Volume = s.Volume;
    t.SubmitStatus = s.SubmitStatus;
    t.OrderStatus = s.OrderStatus;
    t.OrderReserved1 = s.OrderReserved1;
    t.VolumeTraded = s.VolumeTraded;
    // A report without a price (a limit report of 0) keeps the entry's price and type.
    if (s.LimitPrice > 0 || (s.LimitPrice == 0 && s.PriceType == PriceTypeCode::Market)) {
        t.LimitPrice = s.LimitPrice;
        t.PriceType = s.PriceType;
    }
    CopyIfSet(t.ExchangeId, s.ExchangeId);
    CopyIfSet(t.TradeNo, s.TradeNo);
    CopyIfSet(t.InsertTime, s.InsertTime);
    CopyIfSet(t.CancelTime, s.CancelTime);
    CopyIfSet(t.StatusText, s.StatusText);
    t.VolumeLeft = 0;
    t.OrderReserved2 = s.OrderReserved2;
    CopyField(t.OrderExtra1, s.OrderExtra1);
    CopyField(t.OrderExtra2, s.OrderExtra2);
}

// Merging into a zeroed entry gives new orders the same copy rule as updates. A limit report of 0
// therefore starts with price and type both zero.
int AppendOrder(EArray<CXemoOrderField>& book, const CXemoOrderField& source) {
    CXemoOrderField entry;
    std::memset(&entry, 0, sizeof(entry));
    MergeOrder(entry, source);
    return book.Add(entry);
}

int FindOrder(const EArray<CXemoOrderField>& book, const char* orderRef) {
    const CXemoOrderField* items = book.GetData();
    for (int i = 0; i < book.GetCount(); ++i)
        if (strncmp(items[i].OrderRef, orderRef, sizeof(items[i].OrderRef)) == 0) return i;
    return -1;
}

// Rows in any other price form keep the prices they have.
void ApplyPositionPriceForm(InvestorPosition_Lite& row, const CXemoPositionField& f,
                            const CContractInfo* contract) {
    if (f.PriceForm != POSITION_FORM_AMOUNTS && f.PriceForm != POSITION_FORM_PROFIT) return;
    // Amounts are per lot and per unit of the underlying; an unknown contract gives 0.
    double per = contract && f.Quantity > 0 && contract->VolumeMultiple > 0
                     ? static_cast<double>(f.Quantity) * contract->VolumeMultiple
                     : 0;
    // With 2 lots, a multiplier of 10 and Figure2 of 70000, per is 20 and q2 is 3500.
    double q2 = per > 0 ? f.Figure2 / per : 0;
    if (f.PriceForm == POSITION_FORM_AMOUNTS) {
        row.OpenAvgPrice = row.OpenAvgPriceRef = per > 0 ? f.Figure1 / per : 0;
        row.HoldAvgPrice = row.HoldAvgPriceRef = q2;
        return;
    }
    double hold = 0;
    // Here q2 is profit per unit, taken back out of the price in Figure3. At 3500 with a profit of
    // 50, a long was held from 3450 and a short from 3550. OpenAvgPrice is left alone.
    if (per > 0) hold = f.Direction == DirectionCode::Long ? f.Figure3 - q2 : f.Figure3 + q2;
    row.HoldAvgPrice = row.HoldAvgPriceRef = hold;
}

// The first futures market that knows the code wins; otherwise the result is an STKPTR that fails
// IsValid, which MakeContractInfo relies on.
STKPTR FindTradeCodeSecurity(const char* tradeCode) {
    for (int i = 0; i < GetFuturesMarketCount(); ++i) {
        if (const STKINFO* info = FindStkInfoByTradeCode(tradeCode, GetFuturesMarketIndex(i)))
            return STKPTR(info);
    }
    return STKPTR();
}

// "1234567890" becomes "******7890"; four characters or fewer are returned unmasked.
std::string MaskBankAccount(const char* account) {
    std::string a(account, strnlen(account, 32));
    if (a.size() > 4) std::fill(a.begin(), a.end() - 4, '*');
    return a;
}

std::string FormatBankItem(const CXemoTransferBankField& bank) {
    std::string name(bank.BankName, strnlen(bank.BankName, sizeof(bank.BankName)));
    return name + " " + MaskBankAccount(bank.BankAccount);
}

// The record is built in a local and copied out last, so on false *out is untouched.
bool MakeContractInfo(const CXemoInstrumentField& in, const std::string& ini, CContractInfo* out) {
    char code[32];
    CopyField(code, in.Contract);
    STKPTR security = FindTradeCodeSecurity(code);
    if (!security.IsValid()) return false;
    CContractInfo e;
    std::memset(static_cast<void*>(&e), 0, sizeof(e));
    std::memcpy(e.Contract, code, sizeof(code));
    CopyField(e.ExchangeId, in.ExchangeId);
    e.VolumeMultiple = in.VolumeMultiple;
    e.PriceTick = in.PriceTick;
    std::memcpy(static_cast<void*>(&e.Security), &security, sizeof(security));
    // The settings are stored under the product key, so contracts sharing that key share these
    // defaults.
    const std::string key = ProductKeyOfContract(e.Contract);
    e.DefVol = plat::IniReadInt("DefVol", key.c_str(), 1, ini);
    e.DefCloseVol = plat::IniReadInt("DefCloseVol", key.c_str(), 0, ini);
    e.DefaultHeage = plat::IniReadInt("DefaultHeage", key.c_str(), 0, ini);
    const char* sections[2] = {"AutoBuyStop", "AutoSellStop"};
    for (int side = 0; side < 2; ++side) {
        std::string v = plat::IniReadString(sections[side], key, "0,0,0", ini).substr(0, 63);
        // Zeros stand for whatever sscanf can't read: "10,20" gives stop 10, profit 20 and no
        // trail.
        unsigned stop = 0, profit = 0, trail = 0;
        std::sscanf(v.c_str(), "%u,%u,%u", &stop, &profit, &trail);
        e.AutoStopTicks[side] = stop;
        e.AutoProfitTicks[side] = profit;
        // A trailing distance needs a stop.
        e.AutoTrailTicks[side] = stop ? trail : 0;
    }
    std::memcpy(static_cast<void*>(out), &e, sizeof(e));
    return true;
}

// Clearing the pointer lets a second call pass without freeing again.
void FreeContractTable() {
    if (ContractTable.entries) MemFree(ContractTable.entries);
    ContractTable.entries = nullptr;
    ContractTable.count = 0;
}

// Takes ownership of entries, which must be a block MemFree can release and not the one already in
// the table, since the old block is freed first. Null leaves an empty table. The caller's array is
// sorted in place.
void SetContractTable(CContractInfo* entries, int count) {
    FreeContractTable();
    ContractTable.entries = entries;
    ContractTable.count = entries ? count : 0;
    SortRecords(entries, ContractTable.count, CompareContractBySecurity);
}

TradeFrameBooks& GetTradeBooks() {
    static TradeFrameBooks books;
    return books;
}
