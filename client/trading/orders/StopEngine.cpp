// The stop engine.
#include "trading/orders/StopEngine.h"

#include "foundation/Time64.h"
#include "platform/SysTime.h"
#include "platform/Text.h"
#include "trading/connection/TradeText.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/OrderEntryServices.h"
#include "trading/connection/TradeListCells.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TradeRights.h"
#include "trading/connection/TradeSettings.h"
#include "trading/orders/OrderTasks.h"
#include "trading/orders/StopOrders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

bool AutoOrdersArmed = false;

namespace {

constexpr uint32_t kNoValue = 0x80000000u;

uint32_t Raw(uint32_t v) {
    return v == kNoValue ? 0 : v;
}

const CContractInfo* EntryOf(const STKPTR& s) {
    for (int i = 0; i < ContractTable.count; ++i)
        if (SameStock(ContractTable.entries[i].Security, s)) return &ContractTable.entries[i];
    return nullptr;
}

// Which price a trigger reads: 0 last, 1 bid 1, 2 ask 1.
enum Source { SRC_LAST = 0, SRC_BID = 1, SRC_ASK = 2 };

struct Prices {
    const STKQUOTE* q;
    const STKPREVQUOTE* prev;
    double divisor;
    uint32_t Current(Source s) const {
        return s == SRC_BID ? Raw(q->bid[0].price) : s == SRC_ASK ? Raw(q->ask[0].price) : Raw(q->last);
    }
    int32_t Earlier(Source s, int k) const { // k from 1
        if (!prev) return 0;
        return s == SRC_BID ? prev->bid1[k - 1] : s == SRC_ASK ? prev->ask1[k - 1] : prev->last[k - 1];
    }
};

// The trigger side: method 1 takes the bid of a long and the ask of a short row (the last when empty).
Source TriggerSource(int method, bool longRow, const Prices& p) {
    if (method != 1) return SRC_LAST;
    const Source s = longRow ? SRC_BID : SRC_ASK;
    return p.Current(s) ? s : SRC_LAST;
}

// The price and count earlier prices of the source are at or beyond the level (below: at or under it).
bool Reached(const Prices& p, Source s, int count, double level, bool below) {
    const double now = p.Current(s) / p.divisor;
    if (below ? now > level : now < level) return false;
    count = std::min(count, 6);
    for (int k = 2; k <= count; ++k) {
        const int32_t e = p.Earlier(s, k - 1);
        if (e == 0) return false;
        const double v = e / p.divisor;
        if (below ? v > level : v < level) return false;
    }
    return true;
}

// The close task of a fired entry.
OrderScript CloseTask(const InvestorPosition_Lite& row, const CContractInfo& entry, bool stop, double trigger,
                      double trailing, int volume) {
    const bool longRow = row.Direction == DirectionCode::Long;
    const StopClosePricing pricing = StopClosePrice(stop, longRow, trigger, entry.PriceTick);
    OrderScript t = NewOrderTask();
    std::snprintf(t.Contract, sizeof(t.Contract), "%s", row.Contract);
    const char* side = longRow ? "买" : "卖";
    const char* part = row.PositionPart == POSITION_OLDER   ? ",昨仓"
                       : row.PositionPart == POSITION_TODAY ? ",今仓"
                                                            : "";
    char text[512];
    if (stop)
        std::snprintf(text, sizeof(text), "对 %s(%s%s) 执行止损（止损触发: %.3f，浮动: %.3f，方式: %d,%d）",
                      row.Contract, side, part, trigger, trailing, pricing.setting, pricing.offsetTicks);
    else
        std::snprintf(text, sizeof(text), "对 %s(%s%s) 执行止盈（止盈触发: %.3f，方式: %d,%d）", row.Contract,
                      side, part, trigger, pricing.setting, pricing.offsetTicks);
    std::snprintf(t.Text, sizeof(t.Text), "%s", GbkOf(text).c_str());
    t.Direction = longRow ? DirectionCode::Sell : DirectionCode::Buy;
    t.OffsetFlag = row.PositionPart == POSITION_TODAY ? OffsetCode::CloseToday : OffsetCode::Close;
    t.HedgeFlag = row.HedgeFlag;
    t.TaskKind = TASK_STOP;
    t.Volume = volume;
    // A close carries no stops for a new position: these fields keep the level that fired, so that a
    // refused close can come back as it was.
    (stop ? t.StopPrice : t.ProfitPrice) = trigger;
    t.TrailingStop = stop ? trailing : 0;
    t.PriceKind = pricing.priceKind;
    t.CancelAfter = pricing.cancelAfter;
    t.Price = pricing.priceKind == PRICE_FIXED          ? pricing.fixedPrice
              : pricing.priceKind == PRICE_OPPONENT_ADJ ? pricing.offsetTicks * entry.PriceTick
                                                        : 0;
    return t;
}

// Lots of close tasks of the row's position that are queued and not yet reported as orders: they are not
// available again, so a position is never closed twice.
int QueuedCloseLots(const InvestorPosition_Lite& row) {
    const char side = row.Direction == DirectionCode::Long ? DirectionCode::Sell : DirectionCode::Buy;
    int n = 0;
    const EArray<OrderScript>& q = OrderTasks();
    for (int i = 0; i < q.GetCount(); ++i) {
        const OrderScript& t = q.GetData()[i];
        if (t.SentOrder || t.OffsetFlag == OffsetCode::Open || t.Direction != side ||
            t.HedgeFlag != row.HedgeFlag || !SameContractCode(t.Contract, row.Contract))
            continue;
        const bool today = t.OffsetFlag == OffsetCode::CloseToday;
        if (today == (row.PositionPart == POSITION_TODAY)) n += t.Volume;
    }
    return n;
}

void LogFiring(const InvestorPosition_Lite& row, bool stop, const StopOrder& e, int lots) {
    const CTime32 t(e.SetTime);
    TradeLog(TLOG_STOP_ORDER,
             StopFiredText(!stop, row.Contract, row.Direction, row.HedgeFlag, row.PositionPart, lots,
                           stop ? e.StopPrice : 0, stop ? e.TrailingStop : 0, stop ? 0 : e.ProfitPrice,
                           t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute(), t.Second()));
}

// Trailing: the stop follows in whole steps and never back. True when the stop took its reference or moved.
// The steps are counted at once, so a reference far from the market (a stop file's value) costs nothing;
// a short row's stop stays a price above zero however far its reference lies.
bool TrailStop(StopOrder& e, bool longRow, double last) {
    if (!e.HasStop() || !(e.TrailingStop > 0.0001)) return false;
    if (!(e.TrailingRef > 0.0001)) {
        e.TrailingRef = last;
        return true;
    }
    const double d = e.TrailingStop;
    double steps = std::floor(((longRow ? last - e.TrailingRef : e.TrailingRef - last) + 1e-9) / d);
    if (!longRow) steps = std::min(steps, std::ceil(e.StopPrice / d) - 1);
    if (!(steps >= 1)) return false;
    e.TrailingRef += longRow ? steps * d : -steps * d;
    e.StopPrice += longRow ? steps * d : -steps * d;
    return true;
}

// Whether the quote reaches the entry's stop price or else its profit price; stop tells which.
bool EntryFires(const StopOrder& e, bool longRow, const Prices& p, bool* stop) {
    *stop = false;
    if (e.HasStop()) {
        const Source src = TriggerSource(TradeSettings.StopTriggerMethodL, longRow, p);
        *stop = Reached(p, src, TradeSettings.StopTrigger, e.StopPrice, longRow);
        if (*stop) return true;
    }
    if (!e.HasProfit()) return false;
    const Source src = TriggerSource(TradeSettings.StopTriggerMethodP, longRow, p);
    return Reached(p, src, TradeSettings.StopTriggerP, e.ProfitPrice, !longRow);
}

// A fired entry closes what its row has free (all of it when the entry alone holds the row's stops) and
// is removed or reduced by that. False when nothing is free for an entry that shares the row's stops.
bool FireEntry(InvestorPosition_Lite& row, StopOrder* e, const CContractInfo& entry, bool stop, bool alone,
               const STKQUOTE& q, const Prices& p) {
    const int available = row.Quantity - row.FrozenQty - row.StopTakenQty - QueuedCloseLots(row);
    if (available <= 0 && !alone) return false;
    LogQuoteRecord(entry.Contract, q, p.prev, p.divisor);
    const int lots = alone ? e->Quantity : std::min(e->Quantity, available);
    LogFiring(row, stop, *e, lots);
    if (alone && available < 1) {
        TradeLog(TLOG_MESSAGE, "1|可用数量为0，未能转让");
    } else if (alone && available < e->Quantity) {
        char msg[160];
        std::snprintf(msg, sizeof(msg),
                      stop ? "1|可用数量（%i）小于止损数量，以可用数量下单"
                           : "1|可用数量（%i）小于止盈数量，以可用数量下单",
                      available);
        TradeLog(TLOG_MESSAGE, msg);
    }
    if (available > 0) {
        const int volume = std::min(e->Quantity, available);
        OrderTasks().Add(
            CloseTask(row, entry, stop, stop ? e->StopPrice : e->ProfitPrice, e->TrailingStop, volume));
        row.StopTakenQty += volume;
    }
    if (alone || e->Quantity <= available)
        row.Stops->Remove(e);
    else
        e->Quantity -= available;
    return true;
}

// The stop entries of one row against the quote; the row's columns and stop file follow a change. The
// first firing of a quote clears what earlier firings took from every row.
void CheckRowStops(InvestorPosition_Lite& row, const CContractInfo& entry, const STKQUOTE& q, const Prices& p,
                   double last, bool* firstFiring) {
    const bool longRow = row.Direction == DirectionCode::Long;
    const bool alone = row.Stops->RefCount <= 1;
    bool touched = false;
    for (StopOrder* e = row.Stops->First; e;) {
        StopOrder* next = e->Next;
        if (TrailStop(*e, longRow, last)) touched = true;
        bool stop = false;
        if (EntryFires(*e, longRow, p, &stop)) {
            if (*firstFiring) {
                for (int k = 0; k < Positions.GetCount(); ++k)
                    Positions.GetData()[k].StopTakenQty = 0;
                *firstFiring = false;
            }
            if (FireEntry(row, e, entry, stop, alone, q, p)) touched = true;
        }
        e = next;
    }
    if (touched) {
        if (auto& f = OrderEntry().updatePositionStopColumns) f(row);
        SaveStopOrders(&row, true);
    }
}

} // namespace

StopClosePricing StopClosePrice(bool stop, bool longRow, double trigger, double tick) {
    StopClosePricing p;
    p.setting = stop ? TradeSettings.StopLPrice : TradeSettings.StopPPrice;
    p.offsetTicks = longRow ? TradeSettings.PriceOffsetSSell : TradeSettings.PriceOffsetS;
    switch (p.setting) {
    case 1:
        p.priceKind = PRICE_QUEUE;
        p.cancelAfter = -1;
        break;
    case 2:
        p.priceKind = longRow ? PRICE_LIMIT_DOWN : PRICE_LIMIT_UP;
        p.cancelAfter = -1;
        break;
    case 3:
        p.priceKind = PRICE_FIXED;
        p.cancelAfter = -1;
        p.fixedPrice = tick > 0 ? std::trunc(trigger / tick + 0.000001) * tick : trigger;
        break;
    default:
        p.priceKind = PRICE_OPPONENT_ADJ;
        p.cancelAfter = 0;
    }
    return p;
}

StopDialogPosition& OpenStopDialogPosition() {
    static StopDialogPosition p;
    return p;
}

bool HasArmedAutoOrders() {
    const EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    for (int i = 0; i < book.GetCount(); ++i)
        if (book.GetData()[i].OrderStatus == OrderStatusCode::OpenTrigger) return true;
    for (int i = 0; i < Positions.GetCount(); ++i)
        if (RowStopOrderCount(Positions.GetData()[i]) > 0) return true;
    if (auto& f = OrderEntry().hasConditionOrdersArmed) return f();
    return false;
}

void CheckAutoOrdersOnQuote(const STKPTR& s, const STKQUOTE* q, const STKINFO* info) {
    if (!s.IsValid() || s.market >= MarketTable.count || !q || !info) return;
    const TMarketData& md = *MarketTable.markets[s.market];
    if (!md.tradeCodes) return;
    const bool wasIdle = OrderTasks().IsEmpty();
    // While the trading link is down no order could go out: the stops and condition orders wait for it,
    // untouched, and fire on the first quote after it is back.
    const bool armed = AutoOrdersArmed && TradePanel().linkState >= 0;
    if (armed && HasTradeRight(RIGHT_STOP_ORDERS) && Raw(q->last) != 0) {
        const Prices p{q, md.prevQuotes ? &md.prevQuotes[s.index] : nullptr,
                       info->divisor ? static_cast<double>(info->divisor) : 1.0};
        const double last = Raw(q->last) / p.divisor;
        const StopDialogPosition& dlg = OpenStopDialogPosition();
        bool firstFiring = true;
        const CContractInfo* entry = nullptr; // the quote's contract, looked up at its first row
        bool entryLooked = false;
        // Only the rows of the quote's security, in list order; the span is looked up again for every row
        // since a firing may change the list.
        for (int sweep = 0; sweep < 2 && PositionRowsOf(s).count > 0; ++sweep) {
            for (int k = 0;; ++k) {
                const PositionRowSpan rows = PositionRowsOf(s);
                if (k >= rows.count) break;
                const int i = rows.rows[k];
                if (i >= Positions.GetCount()) break;
                InvestorPosition_Lite& row = Positions.GetData()[i];
                if ((row.PositionPart == POSITION_OLDER) != (sweep == 1)) continue;
                if (!SameStock(row.Security, s) || !row.Stops || !row.Stops->First || row.Quantity <= 0)
                    continue;
                if (dlg.open && SameStock(dlg.security, s) && dlg.direction == row.Direction &&
                    dlg.hedge == row.HedgeFlag)
                    continue;
                if (!entryLooked) {
                    entry = EntryOf(s);
                    entryLooked = true;
                }
                if (!entry) continue;
                CheckRowStops(row, *entry, *q, p, last, &firstFiring);
            }
        }
    }
    // The profit columns follow every quote, armed or not.
    UpdatePositionProfitColumns(s);
    if (auto& f = OrderEntry().conditionOrdersOnQuote; f && armed) f(s, q, info);
    if (AutoOrdersArmed && !OrderTasks().IsEmpty()) {
        if (wasIdle)
            StartOrderTasks();
        else
            RunOrderTasks();
    }
}
