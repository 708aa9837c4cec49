// The books' reactions to orders and fills.
#include "trading/connection/OrderBooks.h"

#include "platform/Text.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/OrderEntryServices.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeListCells.h"
#include "trading/connection/TradePanelView.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The position direction an order or fill of direction d closes: a sell closes longs, a buy shorts.
char ClosedSide(char direction) {
    return direction == DirectionCode::Sell ? DirectionCode::Long : DirectionCode::Short;
}

// Only these two queueing states tie up lots; an order in any other state drops out of the next
// recount, which is how its frozen lots come free again.
bool InQueue(const CXemoOrderField& o) {
    return o.OrderStatus == OrderStatusCode::PartTradedQueueing ||
           o.OrderStatus == OrderStatusCode::NoTradeQueueing;
}

// The part is deliberately not compared, so both the today and the older row of a position match;
// the callers pick the part. The order must already be known to close, since an opening order
// would match the opposite side's row.
bool RowOfOrder(const InvestorPosition_Lite& row, const CXemoOrderField& o) {
    return row.Direction == ClosedSide(o.Direction) && row.HedgeFlag == o.HedgeFlag &&
           SameContractCode(row.Contract, o.Contract);
}

// How a working close order freezes: '1' on the whole or older part, '3' on today's part, '5' older part
// first then today's, '6' today's part first then the older; 0 when it freezes nothing.
char FreezeClass(const CXemoOrderField& o) {
    // The offset is reduced first, so a forced close counts as a plain close, and a close-today
    // order does too where the exchange keeps no today part. An opening order passes through
    // unchanged and ends at the 0 below.
    char c = EffectiveCloseOffset(o.OffsetFlag, ContractKeepsTodayApart(o.Contract));
    if (c == OffsetCode::Close || c == OffsetCode::CloseToday || c == OffsetCode::CloseTodayFirst || c == '5')
        return c;
    return 0;
}

// Freezes r lots on the first row of the order's rows that is (today) or is not (!today) today's part,
// within what the row still has available; returns what is left of r.
int FreezeOnFirst(const CXemoOrderField& o, bool today, int r) {
    InvestorPosition_Lite* rows = Positions.GetData();
    for (int i = 0; i < Positions.GetCount() && r > 0; ++i) {
        InvestorPosition_Lite& row = rows[i];
        // A row holding the whole position counts as not today's, so it is found by the !today
        // call.
        if (!RowOfOrder(row, o) || (row.PositionPart == POSITION_TODAY) != today) continue;
        // The loop condition keeps r above 0, which the clamp needs for valid bounds; a row frozen
        // beyond its quantity gives 0. With 5 lots held, 3 frozen and r = 4, it takes 2 and
        // returns 2.
        int take = std::clamp(row.Quantity - row.FrozenQty, 0, r);
        row.FrozenQty += take;
        return r - take;
    }
    return r;
}

// The one rule of both recounts: the working close orders that pass the filter, in book order, the
// orders fixed to a part first and then those that share their lots between the parts.
template <typename Filter> void FreezeOrders(Filter pass) {
    // This only adds to FrozenQty, so the caller has to zero the rows that the filter's orders can
    // reach, or their lots are counted twice.
    const EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    const CXemoOrderField* orders = book.GetData();
    for (int i = 0; i < book.GetCount(); ++i) {
        const CXemoOrderField& o = orders[i];
        char c = FreezeClass(o);
        if (!pass(o) || !InQueue(o) || (c != OffsetCode::Close && c != OffsetCode::CloseToday)) continue;
        // An order reported as traded beyond its volume freezes 0 lots instead of lowering the
        // count.
        const int r = std::max(0, o.Volume - o.VolumeTraded);
        InvestorPosition_Lite* rows = Positions.GetData();
        // The full remainder goes on the row without a cap, unlike in the second pass, so
        // FrozenQty can exceed Quantity here.
        for (int k = 0; k < Positions.GetCount(); ++k)
            if (RowOfOrder(rows[k], o) &&
                (rows[k].PositionPart == POSITION_TODAY) == (c == OffsetCode::CloseToday))
                rows[k].FrozenQty += r;
    }
    // The shared orders come second because they take what the fixed ones left. With 3 lots of
    // today's, 1 of them frozen, and 4 older ones free, a today-first order for 5 lots freezes 2
    // of today's and 3 older ones.
    for (int i = 0; i < book.GetCount(); ++i) {
        const CXemoOrderField& o = orders[i];
        char c = FreezeClass(o);
        if (!pass(o) || !InQueue(o) || (c != OffsetCode::CloseTodayFirst && c != '5')) continue;
        const bool todayFirst = c == OffsetCode::CloseTodayFirst;
        int r = std::max(0, o.Volume - o.VolumeTraded);
        r = FreezeOnFirst(o, todayFirst, r);
        // Whatever neither part can cover is dropped, so these orders never freeze more than the
        // rows hold.
        FreezeOnFirst(o, !todayFirst, r);
    }
}

// One index serves both the position row and the list item, and it is not checked here: the caller
// makes sure that both exist.
void ShowAvailable(int index) {
    const InvestorPosition_Lite& row = Positions.GetData()[index];
    TradeView().SetListCell(TradeList::Positions, index, POSITION_COL_AVAILABLE,
                            std::to_string(row.Quantity - row.FrozenQty));
}

// Columns 3 to 8 of the row's list item, when the list has one at the row's index.
void ShowRowFigures(int index) {
    TradePanelView& view = TradeView();
    if (index < 0 || index >= view.ListCount(TradeList::Positions)) return;
    // The cells must come in column order starting at the quantity, since they are written to
    // consecutive columns.
    std::vector<std::string> cells = PositionFigureCells(Positions.GetData()[index]);
    for (int c = 0; c < static_cast<int>(cells.size()); ++c)
        view.SetListCell(TradeList::Positions, index, POSITION_COL_QUANTITY + c, cells[c]);
}

double Average(double amount1, int qty1, double amount2, int qty2) {
    int q = qty1 + qty2;
    // A total of 0 lots gives 0 instead of a division by zero.
    return q ? (amount1 * qty1 + amount2 * qty2) / q : 0;
}

} // namespace

char EffectiveCloseOffset(char offset, bool sep) {
    if (offset == OffsetCode::ForceClose || offset == OffsetCode::CloseYesterday ||
        offset == OffsetCode::DesignatedClose)
        return OffsetCode::Close;
    if (offset == OffsetCode::CloseToday && !sep) return OffsetCode::Close;
    return offset;
}

bool ContractKeepsTodayApart(const char* contract) {
    const CContractInfo* entry = FindContract(contract);
    return entry && ExchangeNeedsCloseToday(entry->ExchangeId);
}

void UpdateFrozenCloseQty() {
    InvestorPosition_Lite* rows = Positions.GetData();
    // Counting again from zero, rather than adjusting by each change, keeps the result independent
    // of the order in which reports arrive.
    for (int i = 0; i < Positions.GetCount(); ++i)
        rows[i].FrozenQty = 0;
    FreezeOrders([](const CXemoOrderField&) { return true; });
    // With differing counts the list items do not line up with the rows, so no cell is written;
    // the FrozenQty values are already up to date.
    if (TradeView().ListCount(TradeList::Positions) != Positions.GetCount()) return;
    for (int i = 0; i < Positions.GetCount(); ++i)
        ShowAvailable(i);
}

void UpdateFrozenCloseQtyForOrder(const CXemoOrderField& order) {
    // An order that freezes nothing, such as an opening one, leaves the rows and the closable
    // label untouched.
    if (!FreezeClass(order)) return;
    InvestorPosition_Lite* rows = Positions.GetData();
    // Rows of every part are cleared, because other orders of the same position may freeze either
    // of them and are all counted again below.
    for (int i = 0; i < Positions.GetCount(); ++i)
        if (RowOfOrder(rows[i], order)) rows[i].FrozenQty = 0;
    // The filter has to cover the same contract, hedge and direction as the rows just cleared; a
    // narrower one would lose frozen lots, a wider one would add some twice.
    FreezeOrders([&](const CXemoOrderField& o) {
        return o.Direction == order.Direction && o.HedgeFlag == order.HedgeFlag &&
               SameContractCode(o.Contract, order.Contract);
    });
    const int items = TradeView().ListCount(TradeList::Positions);
    for (int i = 0; i < Positions.GetCount() && i < items; ++i)
        if (RowOfOrder(rows[i], order)) ShowAvailable(i);
    if (auto& f = OrderEntry().updateClosableLabel) f();
}

bool OrderNumberOfRef(const char* orderRef, char* out) {
    const EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    for (int i = 0; i < book.GetCount(); ++i) {
        const CXemoOrderField& o = book.GetData()[i];
        // Both lengths are bounded by the size of the OrderRef field, so a reference that fills it
        // without a terminator is still compared correctly.
        if (!plat::GbkEqualNoCase(std::string_view(o.OrderRef, strnlen(o.OrderRef, sizeof(o.OrderRef))),
                                  std::string_view(orderRef, strnlen(orderRef, sizeof(o.OrderRef)))))
            continue;
        std::memcpy(out, o.ExchangeOrderNo, sizeof(o.ExchangeOrderNo));
        out[sizeof(o.ExchangeOrderNo) - 1] = 0;
        return true;
    }
    return false;
}

void HeldTodayOpenFills(const char* contract, char side, char hedge, bool todayPart,
                        const InvestorPosition_Lite* row, int* outQty, double* outPrice) {
    *outQty = 0;
    *outPrice = 0;
    const bool longSide = side == DirectionCode::Long;
    const char openDir = longSide ? DirectionCode::Buy : DirectionCode::Sell;
    const char closeDir = longSide ? DirectionCode::Sell : DirectionCode::Buy;
    const EArray<Trade_Lite>& book = GetTradeBooks().TradeBook;
    const Trade_Lite* fills = book.GetData();
    // Matches the offset as reported, without reducing it, so only true opening fills of this side
    // and hedge count.
    auto opening = [&](const Trade_Lite& t) {
        return t.OffsetFlag == OffsetCode::Open && t.Direction == openDir && t.HedgeFlag == hedge &&
               SameContractCode(t.Contract, contract);
    };
    long long total = 0;
    for (int i = 0; i < book.GetCount(); ++i)
        if (opening(fills[i])) total += fills[i].TradeVolume;
    if (total == 0) return;
    long long skip = 0;
    // skip is the number of opening lots already closed. It is used up from the start of the trade
    // book, so the book has to run from the oldest fill to the newest.
    if (todayPart) {
        for (int i = 0; i < book.GetCount(); ++i) {
            const Trade_Lite& t = fills[i];
            if (t.OffsetFlag == OffsetCode::CloseToday && t.Direction == closeDir && t.HedgeFlag == hedge &&
                SameContractCode(t.Contract, contract))
                skip += t.TradeVolume;
        }
    } else {
        // A null row counts as holding nothing, so every fill is skipped. When the row holds more
        // than was opened today, skip is 0 and the surplus is left to the caller as older lots.
        skip = std::max(0LL, total - (row ? row->Quantity : 0));
    }
    long long qty = 0;
    double amount = 0;
    for (int i = 0; i < book.GetCount(); ++i) {
        const Trade_Lite& t = fills[i];
        if (!opening(t)) continue;
        long long v = t.TradeVolume;
        // Take fills of 3 lots at 100 and 4 at 110 with 5 lots held: skip is 2, so 1 lot of the
        // first and all 4 of the second remain, giving 540 / 5 = 108.
        if (skip >= v) {
            skip -= v;
            continue;
        }
        v -= skip;
        skip = 0;
        qty += v;
        amount += static_cast<double>(v) * t.TradePrice;
    }
    // When all the fills were skipped, the zeros set at the start stand as the answer.
    if (qty <= 0) return;
    *outQty = static_cast<int>(qty);
    *outPrice = amount / static_cast<double>(qty);
}

void SortPositions() {
    // Sorting moves rows, so an index or row reference taken before this call may no longer point
    // to the same position.
    SortRecords(Positions, ComparePosition);
    PositionsChanged();
}

int FindPositionRow(const char* contract, char direction, char hedge, int part) {
    const InvestorPosition_Lite* rows = Positions.GetData();
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const InvestorPosition_Lite& r = rows[i];
        if (r.Direction == direction && r.HedgeFlag == hedge && (part < 0 || r.PositionPart == part) &&
            SameContractCode(r.Contract, contract))
            return i;
    }
    return -1;
}

// The fill has to be in the trade book beforehand because the averages after a close are worked
// out from that book, not from the fill itself.
void OnTradeReport(const Trade_Lite& fill) {
    const CContractInfo* entry = FindContract(fill.Contract);
    if (!entry) return;
    const bool sep = ExchangeNeedsCloseToday(entry->ExchangeId);
    const int v = fill.TradeVolume;
    const double p = fill.TradePrice;
    // A designated close closes like a plain one.
    const char offset = fill.OffsetFlag == OffsetCode::DesignatedClose ? OffsetCode::Close : fill.OffsetFlag;
    const bool opening = offset == OffsetCode::Open;
    const char side =
        opening ? (fill.Direction == DirectionCode::Buy ? DirectionCode::Long : DirectionCode::Short)
                : ClosedSide(fill.Direction);
    OrderEntryServices& services = OrderEntry();
    TradePanelView& view = TradeView();

    int index = -1;
    InvestorPosition_Lite* rows = Positions.GetData();
    for (int i = 0; i < Positions.GetCount() && index < 0; ++i) {
        const InvestorPosition_Lite& r = rows[i];
        if (r.Direction != side || r.HedgeFlag != fill.HedgeFlag ||
            !SameContractCode(r.Contract, fill.Contract))
            continue;
        bool match = false;
        // New lots never join an older part; if that is the only row present, a today row is
        // created further down.
        if (opening)
            match = r.PositionPart == POSITION_WHOLE || r.PositionPart == POSITION_TODAY;
        else if (offset == OffsetCode::Close)
            match = r.PositionPart == POSITION_WHOLE || r.PositionPart == POSITION_OLDER;
        else if (offset == OffsetCode::CloseToday)
            match = r.PositionPart == POSITION_TODAY;
        else if (offset == OffsetCode::CloseTodayFirst)
            match = true;
        if (match) index = i;
    }

    if (index >= 0) {
        InvestorPosition_Lite& row = rows[index];
        if (opening) {
            const int q = row.Quantity;
            // The old quantity weighs the old average, so Quantity is raised only afterwards: 2
            // lots at 100 joined by 1 at 106 give 102. The Ref prices stay as they are, since they
            // stand for the lots not covered by today's fills.
            row.OpenAvgPrice = Average(p, v, row.OpenAvgPrice, q);
            row.HoldAvgPrice = Average(p, v, row.HoldAvgPrice, q);
            row.Quantity = q + v;
            if (services.stopsOnOpeningFill) services.stopsOnOpeningFill(row, fill, v, p);
            ShowRowFigures(index);
            return;
        }
        // Reduced before the averages are taken, because HeldTodayOpenFills reads the row's
        // quantity to decide how many opening fills remain.
        row.Quantity -= v;
        const int q = row.Quantity;
        if (q > 0) {
            if (row.PositionPart == POSITION_WHOLE) {
                int n = 0;
                double a = 0;
                HeldTodayOpenFills(row.Contract, row.Direction, row.HedgeFlag, false, &row, &n, &a);
                // The n lots still held from today's fills count at their average a, the others at
                // the Ref price. With q = 5, n = 2, a = 110 and a Ref price of 100 this gives (220
                // + 300) / 5 = 104.
                row.OpenAvgPrice = (n * a + (q - n) * row.OpenAvgPriceRef) / q;
                row.HoldAvgPrice = (n * a + (q - n) * row.HoldAvgPriceRef) / q;
                // Lots priced at the Ref average make the result an estimate, until
                // OnPositionDetail brings the server's prices and clears the mark.
                if (n < q) row.PositionEstimated = 1;
            } else if (row.PositionPart == POSITION_OLDER) {
                // The prices of the older part cannot be derived from today's fills, so they are
                // kept and only marked as estimated.
                row.PositionEstimated = 1;
            } else {
                // Today's part consists of fills alone, so its average comes straight from the
                // trade book and needs no estimate mark.
                int n = 0;
                double a = 0;
                HeldTodayOpenFills(row.Contract, row.Direction, row.HedgeFlag, true, &row, &n, &a);
                row.OpenAvgPrice = row.HoldAvgPrice = a;
            }
            if (services.stopsOnClosingFill) services.stopsOnClosingFill(row);
            ShowRowFigures(index);
            return;
        }
        // The row is emptied; the excess of a larger close is dropped.
        if (services.stopsOnRowEmptied) services.stopsOnRowEmptied(row);
        // The stop list was handed over above while the row still existed; from RemoveAt on, the
        // reference to it no longer denotes this position.
        if (services.beforePositionsMove) services.beforePositionsMove();
        Positions.RemoveAt(index, 1);
        PositionsChanged();
        if (services.afterPositionsMove) services.afterPositionsMove();
    } else {
        // A close that matches no row has nothing to reduce and is ignored.
        if (!opening) return;
        InvestorPosition_Lite row;
        std::memset(static_cast<void*>(&row), 0, sizeof(row));
        std::memcpy(row.Contract, fill.Contract, sizeof(row.Contract));
        row.Contract[sizeof(row.Contract) - 1] = 0;
        row.Direction = side;
        row.HedgeFlag = fill.HedgeFlag;
        row.PositionPart = sep ? POSITION_TODAY : POSITION_WHOLE;
        row.Quantity = v;
        // With this fill as the row's only source, the Ref prices start out equal to the averages.
        row.OpenAvgPrice = row.HoldAvgPrice = row.OpenAvgPriceRef = row.HoldAvgPriceRef = p;
        STKPTR security = FindTradeCodeSecurity(row.Contract);
        std::memcpy(static_cast<void*>(&row.Security), &security, sizeof(security));
        if (services.beforePositionsMove) services.beforePositionsMove();
        int added = Positions.Add(row);
        PositionsChanged();
        // The index from Add holds only until the sort, so the stops are attached first. The sort
        // itself stays between the two move callbacks.
        if (added >= 0 && services.stopsOnRowAdded)
            services.stopsOnRowAdded(Positions.GetData()[added], fill);
        SortPositions();
        if (services.afterPositionsMove) services.afterPositionsMove();
    }
    // Reached only when a row was added or removed; a mere change of figures has redrawn its own
    // line and returned.
    view.RefillList(TradeList::Positions);
    view.UpdateSubscription();
}

void OnPositionDetail(const CXemoPositionField& record) {
    InvestorPosition_Lite x(record);
    // A detail that does not add up to the rows it describes is from another moment: the rows stay.
    long long held = 0;
    // The record describes the whole position, so the today and older rows are added up before
    // comparing.
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const InvestorPosition_Lite& r = Positions.GetData()[i];
        if (r.Direction == x.Direction && r.HedgeFlag == x.HedgeFlag &&
            SameContractCode(r.Contract, x.Contract))
            held += r.Quantity;
    }
    if (held != record.Quantity) return;
    const CContractInfo* entry = FindContract(x.Contract);
    if (!entry) return;
    ApplyPositionPriceForm(x, record, entry);
    const int q0 = x.Quantity;
    const double o = x.OpenAvgPrice, h = x.HoldAvgPrice;
    const bool side = x.Direction == DirectionCode::Long || x.Direction == DirectionCode::Short;
    int q = 0;
    double p = 0;
    int target = -1;
    if (side && ExchangeNeedsCloseToday(entry->ExchangeId)) {
        // Only the older part's prices come from the server; today's part keeps its fills' average.
        HeldTodayOpenFills(x.Contract, x.Direction, x.HedgeFlag, true, &x, &q, &p);
        // Without at least one older lot there is no older price to derive, and the divisions
        // below would be by zero.
        if (q0 - q < 1) return;
        target = FindPositionRow(x.Contract, x.Direction, x.HedgeFlag, POSITION_OLDER);
        if (target < 0) return;
        InvestorPosition_Lite& row = Positions.GetData()[target];
        // Today's fills are taken out of the overall average: 10 lots at 104 with 4 of today's at
        // 110 leave (1040 - 440) / 6 = 100 for the older part.
        row.OpenAvgPrice = row.OpenAvgPriceRef = (q0 * o - q * p) / (q0 - q);
        row.HoldAvgPrice = row.HoldAvgPriceRef = (q0 * h - q * p) / (q0 - q);
    } else {
        HeldTodayOpenFills(x.Contract, x.Direction, x.HedgeFlag, false, &x, &q, &p);
        target = FindPositionRow(x.Contract, x.Direction, x.HedgeFlag, POSITION_WHOLE);
        if (target < 0) return;
        InvestorPosition_Lite& row = Positions.GetData()[target];
        row.OpenAvgPrice = o;
        row.HoldAvgPrice = h;
        // The row shows the record's averages as they are, while Ref keeps those of the lots
        // without today's fills, ready for the next close in OnTradeReport. If today's fills make
        // up the whole position, the divisor would be 0 and the record's own price is taken.
        row.OpenAvgPriceRef = q < q0 ? (o * q0 - q * p) / (q0 - q) : o;
        row.HoldAvgPriceRef = q < q0 ? (h * q0 - q * p) / (q0 - q) : h;
    }
    Positions.GetData()[target].PositionEstimated = 0;
    ShowRowFigures(target);
}
