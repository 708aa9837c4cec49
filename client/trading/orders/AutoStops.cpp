// Automatic stops.
#include "trading/orders/AutoStops.h"

#include "foundation/DamagedFiles.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "trading/connection/TradeText.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeAccount.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradeRights.h"
#include "trading/connection/TradeSettings.h"
#include "trading/orders/StopOrders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

// The stop values kept for one order. Zero means not set, and a trailing value alone does not make
// counts true.
struct OrderStops {
    double stop = 0, trailing = 0, profit = 0;
    bool counts = false;
    std::string file, key; // where the value was found
};

// Reads the order's line, three numbers in the order stop, trailing, profit: "3480,10,3550" gives
// a stop of 3480, a trailing value of 10 and a profit price of 3550. With fewer than two commas
// all three stay 0 and counts stays false.
OrderStops OrderStopsOf(const char* orderRef) {
    OrderStops s;
    const std::string ini = TradeAccountFile("scriptorder.ini");
    // The reference may fill all 13 bytes without a closing zero.
    std::string ref(orderRef, strnlen(orderRef, 13));
    if (ini.empty() || ref.empty()) return s;
    std::string value = plat::IniReadString("Order", ref.c_str(), "", ini);
    if (value.empty()) {
        // The reference as the library wrote it may carry blanks.
        const size_t first = ref.find_first_not_of(' ');
        if (first != std::string::npos) {
            ref = ref.substr(first);
            value = plat::IniReadString("Order", ref.c_str(), "", ini);
        }
    }
    s.file = ini;
    s.key = ref;
    const size_t a = value.find(',');
    const size_t b = a == std::string::npos ? a : value.find(',', a + 1);
    if (b == std::string::npos) return s;
    s.stop = std::atof(value.substr(0, a).c_str());
    s.trailing = std::atof(value.substr(a + 1, b - a - 1).c_str());
    s.profit = std::atof(value.substr(b + 1).c_str());
    s.counts = s.stop > 0.0001 || s.profit > 0.0001;
    return s;
}

// Tries the order's own stops first and falls back to the contract's automatic ones only when the
// order has none left. The order's own need neither a known contract nor the stop-order right; the
// automatic ones need both.
bool Attach(InvestorPosition_Lite& row, const Trade_Lite& fill, int v, double p) {
    const CContractInfo* entry = FindContract(row.Contract);
    const int validity = TradeSettings.StopExpiredDefault;
    OrderStops o = OrderStopsOf(fill.OrderRef);
    if (o.counts) {
        // The order's own stops lie beyond its fill: a stop or take-profit that the fill has already
        // passed would close the new position at once. Such a value is not the order's (the line is
        // damaged or left from another order): it is left out, and the file is kept for the user.
        const bool buy = fill.Direction == DirectionCode::Buy;
        // For a buy filled at 3500, a stop of 3510 or a profit price of 3490 is bad; for a sell
        // the comparisons are reversed. A price equal to the fill is bad as well.
        const bool badStop = o.stop > 0.0001 && (buy ? o.stop >= p : o.stop <= p);
        const bool badProfit = o.profit > 0.0001 && (buy ? o.profit <= p : o.profit >= p);
        if (badStop || badProfit) {
            ReportDamagedFile(KeepDamagedIniFile(o.file, {IniBadValue{"Order", o.key, ""}}));
            // The trailing value depends on the stop, so it is dropped with it.
            if (badStop) o.stop = o.trailing = 0;
            if (badProfit) o.profit = 0;
            // Worked out again, because losing both values sends the fill on to the automatic
            // stops below.
            o.counts = o.stop > 0.0001 || o.profit > 0.0001;
        }
    }
    if (o.counts) {
        TradeLog(TLOG_STOP_ORDER, "0|条件单");
        const double stop = o.stop > 0.0001 ? o.stop : 0;
        return AddStopOrder(row, v, stop, stop > 0 && o.trailing > 0.0001 ? o.trailing : 0,
                            o.profit > 0.0001 ? o.profit : 0, p, validity);
    }
    if (!entry || !HasTradeRight(RIGHT_STOP_ORDERS)) return false;
    const bool buy = fill.Direction == DirectionCode::Buy;
    const int side = buy ? 0 : 1;
    const double t = entry->PriceTick;
    const unsigned s = entry->AutoStopTicks[side], f = entry->AutoProfitTicks[side],
                   r = entry->AutoTrailTicks[side];
    // Trailing ticks alone attach nothing.
    if (s == 0 && f == 0) return false;
    TradeLog(TLOG_STOP_ORDER, "0|自动");
    // With a tick of 5, 10 stop ticks and 20 profit ticks, a buy at 3500 gets a stop at 3450 and a
    // profit price at 3600; a sell gets 3550 and 3400.
    const double profit = f ? (buy ? p + f * t : p - f * t) : 0;
    if (s != 0) return AddStopOrder(row, v, buy ? p - s * t : p + s * t, r * t, profit, p, validity);
    return AddStopOrder(row, v, 0, 0, profit, 0, validity);
}

// Saving comes last, so the file receives the entries already sorted and trimmed to the position.
void Settle(InvestorPosition_Lite& row) {
    SortRowStopOrders(row);
    TrimRowStopOrders(row);
    SaveStopOrders(&row, true);
}

} // namespace

// Whether something was added is judged by the list's total quantity before and after, a missing
// list counting as 0. If the total is unchanged, nothing is sorted or saved.
bool AttachFillStops(InvestorPosition_Lite& row, const Trade_Lite& fill, int v, double p) {
    const int before = row.Stops ? row.Stops->TotalQty() : 0;
    Attach(row, fill, v, p);
    const bool added = row.Stops && row.Stops->TotalQty() != before;
    if (added) Settle(row);
    return added;
}

// For a row that has just been created: its pointer is overwritten without a release, so the row
// must not hold a reference yet.
void StopsOnRowAdded(InvestorPosition_Lite& row, const Trade_Lite& fill) {
    row.Stops = nullptr;
    for (int i = 0; i < Positions.GetCount(); ++i) {
        InvestorPosition_Lite& other = Positions.GetData()[i];
        if (&other != &row && other.Stops && other.Direction == row.Direction &&
            other.HedgeFlag == row.HedgeFlag && SameContractCode(other.Contract, row.Contract)) {
            // Both parts of a split position hold one counted list; StopsOnRowEmptied gives this
            // reference back.
            row.Stops = other.Stops->AddRef();
            break;
        }
    }
    Attach(row, fill, fill.TradeVolume, fill.TradePrice);
    // Done even when the fill brought no stops of its own, since a list taken over from the other
    // part now serves this row too.
    if (row.Stops) Settle(row);
}

// The file is written only when the trimming reports a change.
void StopsOnClosingFill(InvestorPosition_Lite& row) {
    if (row.Stops && TrimRowStopOrders(row)) SaveStopOrders(&row, true);
}

void StopsOnRowEmptied(InvestorPosition_Lite& row) {
    if (!row.Stops) return;
    // The other part of the position keeps the shared list, trimmed to what it still holds.
    const int quantity = row.Quantity;
    // The quantity is set to 0 just for the trim, so that this row no longer counts towards what
    // the list may cover, and is then put back for the caller.
    row.Quantity = 0;
    TrimRowStopOrders(row);
    row.Quantity = quantity;
    // This row holds the last reference, so no part of the position remains and the entries go.
    // Clearing comes before the save, and the release after it, because saving still goes through
    // the row.
    const bool last = row.Stops->RefCount <= 1;
    if (last) row.Stops->Clear();
    SaveStopOrders(&row, true);
    if (row.Stops->Release()) delete row.Stops;
    row.Stops = nullptr;
}

void LoadAutoStops() {
    // Contracts of one product share a key, so the set makes each product be read once.
    std::set<std::string> keys;
    for (int i = 0; i < ContractTable.count; ++i)
        keys.insert(ProductKeyOfContract(&ContractTable.entries[i]));
    if (TradeInvestorId().empty()) return;
    const std::string ini = TradeAccountFile("Consign.ini");
    for (const std::string& key : keys) {
        for (int side = 0; side < 2; ++side) {
            std::string value =
                plat::IniReadString(side == 0 ? "AutoBuyStop" : "AutoSellStop", key.c_str(), "0,0,0", ini);
            // The order here is stop, profit, trailing, unlike the order's own line in
            // OrderStopsOf. Numbers that cannot be read stay 0.
            unsigned s = 0, f = 0, r = 0;
            std::sscanf(value.c_str(), "%u,%u,%u", &s, &f, &r);
            // Without a stop there is nothing to trail, which matches Attach.
            if (s == 0) r = 0;
            if (s != 0 || f != 0) LogAutoStopSetting(key.c_str(), side == 0 ? '2' : '3', s, f, r);
        }
    }
    TradeLog(TLOG_AUTO_STOPS, "");
}
