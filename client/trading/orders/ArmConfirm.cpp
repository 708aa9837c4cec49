// The confirmation page's list of automatic orders.
#include "trading/orders/ArmConfirm.h"

#include "platform/Text.h"
#include "trading/connection/TradeText.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/OrderEntryServices.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradePanelView.h"
#include "trading/orders/ConditionOrders.h"
#include "trading/orders/PendingOrders.h"
#include "trading/orders/StopOrders.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The record's text arrays may be filled to their last byte with no closing zero, so the length is
// bounded by the array's size. Callers pass sizeof of the same array.
std::string Field(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

// Codes without a case of their own, '3' among them, fall to the default and read as 转今.
const char* OffsetWordOfPending(char offset) {
    switch (offset) {
    case '0':
        return "订立";
    case '1':
        return OffsetFlagName('1');
    case '6':
        return "转今优先";
    case '4':
        return "转昨";
    default:
        return "转今";
    }
}

// One piece of a stop entry's condition, padded to its width in the list's fixed-width columns (GBK bytes:
// a Chinese character takes two).
std::string Piece(const char* contract, const char* word, double value, size_t width) {
    // For a value of 3500 the text "止损: 3500.000" takes 4 + 2 + 8 = 14 GBK bytes and gets 2 blanks
    // at width 16. A longer text is not cut to the width; it pushes the following pieces to the
    // right.
    char text[64];
    // Values up to 0.0001 count as not set and show as dashes.
    if (value > 0.0001)
        std::snprintf(text, sizeof(text), "%s: %.3f", GbkOf(word).c_str(), value);
    else
        std::snprintf(text, sizeof(text), "%s: ---", GbkOf(word).c_str());
    std::string s(text);
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

// The day part of a position is deliberately not compared, so today's and the earlier part count
// as one position.
bool SamePosition(const InvestorPosition_Lite& a, const InvestorPosition_Lite& b) {
    return a.Direction == b.Direction && a.HedgeFlag == b.HedgeFlag &&
           SameContractCode(a.Contract, b.Contract);
}

// The row goes to the end of the list, so the order of the calls is the order on the page. The
// code is what DeleteAutoOrder and AutoOrderSecurity later decode.
void AddRow(int code, const std::vector<std::string>& cells) {
    TradePanelView& view = TradeView();
    view.InsertListRow(TradeList::ArmConfirm, view.ListCount(TradeList::ArmConfirm), code, cells);
}

void RefillOrdersList() {
    TradeView().RefillList(TradeList::Orders);
}

} // namespace

// Rebuilds the page in three groups: open-trigger orders, stop entries, condition orders. Row
// codes hold positions in the books as they are now, so any removal from a book makes the codes
// shown stale until this runs again.
void FillAutoOrderConfirmList() {
    TradePanelView& view = TradeView();
    // Rows go from the last to the first, so the numbers of those still to be deleted do not
    // shift.
    for (int n = view.ListCount(TradeList::ArmConfirm); n > 0; --n)
        view.DeleteListRow(TradeList::ArmConfirm, n - 1);
    const EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    bool pending = false;
    for (int i = 0; i < book.GetCount(); ++i) {
        const CXemoOrderField& o = book.GetData()[i];
        if (o.OrderStatus != OrderStatusCode::OpenTrigger) continue;
        char condition[128];
        std::snprintf(condition, sizeof(condition), "开盘后, 以价格 %.3f %s%s", o.LimitPrice,
                      o.Direction == DirectionCode::Buy ? "买" : "卖", OffsetWordOfPending(o.OffsetFlag));
        // An order kept from an earlier day says so: it goes out only after this confirmation.
        if (const int day = PendingOrderStaleDate(o)) {
            // The note is written over the closing zero of the text so far, within the space that
            // is left. A day of 20240315 gives 2024-3-15, without leading zeros.
            const size_t used = strlen(condition);
            std::snprintf(condition + used, sizeof(condition) - used, " (%d-%d-%d 保存)", day / 10000,
                          day / 100 % 100, day % 100);
        }
        // Order 12 of the book gets 100120000. Index and sub-index each have four decimal digits,
        // so both must stay below 10000 or they would carry into the next field.
        AddRow(kArmGroupPending * 100000000 + i * 10000,
               {"开盘触发", Utf8Of(Field(o.Contract, sizeof(o.Contract))), std::to_string(o.Volume),
                condition, "-"});
        pending = true;
    }
    bool separated = false, stops = false;
    for (int i = 0; i < Positions.GetCount(); ++i) {
        // Only a direct neighbour is compared, so the skip relies on the two parts standing next
        // to each other. The codes then carry the index of the first part, through which the
        // shared list is reached.
        const InvestorPosition_Lite& row = Positions.GetData()[i];
        // The two parts of a position split by day share one stop list.
        if (i > 0 && SamePosition(row, Positions.GetData()[i - 1])) continue;
        if (!row.Stops) continue;
        int sub = 0;
        // The place in the list is counted from First, exactly as DeleteAutoOrder walks it.
        for (const StopOrder* e = row.Stops->First; e; e = e->Next, ++sub) {
            // The blank row is added just before the first stop entry, so it appears only when
            // there are rows on both sides of it.
            if (pending && !separated) {
                AddRow(0, {"", "", "", "", ""});
                separated = true;
            }
            // The pieces stay in GBK until all are joined, because the padding counts GBK bytes;
            // converting earlier would break the column widths.
            const std::string condition = Piece(row.Contract, "止损", e->StopPrice, 16) +
                                          Piece(row.Contract, "浮动止损", e->TrailingStop, 20) +
                                          Piece(row.Contract, "止盈", e->ProfitPrice, 16);
            stops = true;
            AddRow(kArmGroupStop * 100000000 + i * 10000 + sub,
                   {"止损止盈", Utf8Of(Field(row.Contract, sizeof(row.Contract))),
                    std::to_string(e->Quantity), Utf8Of(condition), "-"});
        }
    }
    // Condition orders that are armed, newest first.
    const EArray<ConditionOrder>& conditions = ConditionOrders();
    bool conditionSeparated = false;
    for (int i = conditions.GetCount() - 1; i >= 0; --i) {
        const ConditionOrder& o = conditions.GetData()[i];
        if (o.Paused() || o.Trigger >= 128) continue;
        // A separator between the stop entries and the condition orders.
        if (stops && !conditionSeparated) {
            AddRow(0, {"", "", "", "", ""});
            conditionSeparated = true;
        }
        const char* type = o.PriceTriggered()          ? "价格触发"
                           : o.Trigger == COND_AT_OPEN ? "开盘触发"
                                                       : "时间触发";
        // The code carries the index in the book, not the place on the page, so listing backwards
        // does not affect deletion.
        AddRow(kArmGroupCondition * 100000000 + i * 10000,
               {type, Utf8Of(Field(o.Contract, sizeof(o.Contract))), std::to_string(o.Volume),
                ConditionConfirmText(o, ConditionDecimals(o)), "-"});
    }
}

// Undoes the row code: 200030002 gives group 2, position row 3, third stop entry (sub 2). A
// separator's 0 gives group 0 and changes nothing. After a removal the list is filled again, since
// the later items of that book have moved and their old codes would name the wrong ones.
void DeleteAutoOrder(int code) {
    const int group = code / 100000000, index = code / 10000 % 10000, sub = code % 10000;
    if (group == kArmGroupPending) {
        EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
        // The book may have changed since the row was drawn, so the status is checked again; an
        // order no longer waiting for the open is left alone.
        if (index >= book.GetCount() || book.GetData()[index].OrderStatus != OrderStatusCode::OpenTrigger)
            return;
        const CXemoOrderField& o = book.GetData()[index];
        // Logged before the removal, because o refers to the element inside the book.
        TradeLog(TLOG_PENDING_ORDER, "2|登录前|" + Field(o.OrderRef, sizeof(o.OrderRef)));
        book.RemoveAt(index, 1);
        // The saving service is optional; when none is set, only the book in memory changes.
        if (auto& f = OrderEntry().savePendingOrders) f();
        RefillOrdersList();
    } else if (group == kArmGroupStop) {
        if (index >= Positions.GetCount()) return;
        InvestorPosition_Lite& row = Positions.GetData()[index];
        if (!row.Stops) return;
        StopOrder* e = row.Stops->First;
        for (int i = 0; e && i < sub; ++i)
            e = e->Next;
        // The list has become shorter than the row's code says, so there is nothing to delete.
        if (!e) return;
        row.Stops->Remove(e);
        TradeLog(TLOG_STOP_ORDER, "2|登录前");
        SaveStopOrders(&row, false);
    } else if (group == kArmGroupCondition) {
        EArray<ConditionOrder>& list = ConditionOrders();
        if (index >= list.GetCount()) return;
        list.RemoveAt(index, 1);
        TradeLog(TLOG_CONDITION_ORDER, "2|登录前");
        SaveConditionOrders();
    } else {
        return;
    }
    FillAutoOrderConfirmList();
}

// Decodes the code as DeleteAutoOrder does, but checks only the range of the index. Positions and
// condition orders carry their security themselves; a pending order's is looked up by contract and
// is empty when the contract is not found.
STKPTR AutoOrderSecurity(int code) {
    const int group = code / 100000000, index = code / 10000 % 10000;
    if (group == kArmGroupPending) {
        const EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
        if (index >= book.GetCount()) return STKPTR();
        const CContractInfo* e = FindContract(book.GetData()[index].Contract);
        return e ? e->Security : STKPTR();
    }
    if (group == kArmGroupStop) return index < Positions.GetCount() ? Positions.GetData()[index].Security : STKPTR();
    if (group == kArmGroupCondition) {
        const EArray<ConditionOrder>& list = ConditionOrders();
        return index < list.GetCount() ? list.GetData()[index].Security : STKPTR();
    }
    return STKPTR();
}

// Clears the three books in turn, logging and saving each, and ends with a refill that empties the
// page.
void DeleteAllAutoOrders() {
    TradeLog(TLOG_PENDING_ORDER, "2|登录前|");
    EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    // Runs backwards so that a removal does not move an unvisited order into a place already
    // passed. Orders in other states stay in the book.
    for (int i = book.GetCount() - 1; i >= 0; --i)
        if (book.GetData()[i].OrderStatus == OrderStatusCode::OpenTrigger) book.RemoveAt(i, 1);
    if (auto& f = OrderEntry().savePendingOrders) f();
    RefillOrdersList();
    TradeLog(TLOG_STOP_ORDER, "2|登录前");
    // The lists are emptied but not released: each row keeps its reference.
    for (int i = 0; i < Positions.GetCount(); ++i)
        if (Positions.GetData()[i].Stops) Positions.GetData()[i].Stops->Clear();
    SaveStopOrders(nullptr, false);
    TradeLog(TLOG_CONDITION_ORDER, "2|登录前");
    // Takes paused condition orders too, although the page does not list them.
    ConditionOrders().Clear();
    SaveConditionOrders();
    FillAutoOrderConfirmList();
}
