// The stop dialog's model.
#include "trading/orders/StopDialogModel.h"

#include "foundation/Time64.h"
#include "platform/Ini.h"
#include "platform/SysTime.h"
#include "platform/Text.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradeSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Not owned. The destructor clears it only when it points to the model being destroyed, so another
// model registered in the meantime stays reachable.
StopDialogModel* g_open = nullptr;

std::string Fmt(double v, int decimals) {
    char b[48];
    std::snprintf(b, sizeof(b), "%.*f", decimals, v);
    return b;
}

} // namespace

const char* StopDialogWarningText(int warning) {
    switch (warning) {
    case STOPWARN_STOP_BELOW:
        return "止损价必须低于该商品的最新价，请重新设置。  ";
    case STOPWARN_STOP_ABOVE:
        return "止损价必须高于该商品的最新价，请重新设置。  ";
    case STOPWARN_PROFIT_ABOVE:
        return "止盈价必须高于该商品的最新价，请重新设置。  ";
    case STOPWARN_PROFIT_BELOW:
        return "止盈价必须低于该商品的最新价，请重新设置。  ";
    case STOPWARN_NO_LAST:
        return "最新价为 0 时，浮动止损无效。  ";
    case STOPWARN_TRIMMED:
        return "转让成交导致持仓数量变化，最接近现价的止损止盈已被修改数量或删除。  ";
    case STOPWARN_ADDED:
        return "订立成交，已自动添加止损止盈设置。  ";
    default:
        return "";
    }
}

StopDialogModel* OpenStopDialog() {
    return g_open;
}
void SetOpenStopDialog(StopDialogModel* model) {
    g_open = model;
}

StopDialogModel::StopDialogModel() : copy_(new StopOrderPointer) {}

StopDialogModel::~StopDialogModel() {
    delete copy_;
    if (g_open == this) g_open = nullptr;
}

// The unit goes back to automatic before the top-up, so all uncovered lots are added as one chunk.
// A null row empties the copy's source and counts as a position of zero lots.
void StopDialogModel::SetPosition(InvestorPosition_Lite* row) {
    row_ = row;
    copy_->Assign(row ? row->Stops : nullptr);
    unit = STOPUNIT_AUTO;
    TopUp(true);
}

// One position can be spread over several rows, because the position part is not compared: 3 older
// lots and 2 of today count as 5.
int StopDialogModel::PositionQuantity() const {
    if (!row_) return 0;
    int n = 0;
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const InvestorPosition_Lite& r = Positions.GetData()[i];
        if (r.Quantity > 0 && SameStock(r.Security, row_->Security) && r.Direction == row_->Direction &&
            r.HedgeFlag == row_->HedgeFlag)
            n += r.Quantity;
    }
    return n;
}

double StopDialogModel::LastPrice() const {
    const STKQUOTE* q = row_ && row_->Security.IsValid() ? row_->Security.GetQuote() : nullptr;
    const STKINFO* info = row_ && row_->Security.IsValid() ? row_->Security.GetInfo() : nullptr;
    // Zero stands for "no usable price", and 0x80000000 is the quote's mark for an absent value.
    // Callers skip their price checks on zero. Otherwise the raw integer is scaled: 35125 with
    // divisor 10 gives 3512.5.
    if (!q || !info || q->last == 0 || q->last == 0x80000000u) return 0;
    return static_cast<double>(q->last) / (info->divisor ? info->divisor : 1);
}

int StopDialogModel::Decimals() const {
    const STKINFO* info = row_ && row_->Security.IsValid() ? row_->Security.GetInfo() : nullptr;
    return info ? info->decimals : 2;
}

// With 5 lots held and 2 in the copy, 3 are uncovered: automatic adds one chunk of 3, the one-lot
// unit three of 1, and a default unit of 2 adds 2 and then 1. When the copy already covers the
// position or more, nothing is added or cut.
void StopDialogModel::TopUp(bool removeEmpty) {
    if (removeEmpty) copy_->RemoveEmpty(-1);
    int uncovered = PositionQuantity() - copy_->TotalQty();
    // The first uncovered count becomes the default unit and stays until someone sets another; a
    // count of zero leaves it open for the next call.
    if (defaultUnit == 0) defaultUnit = uncovered;
    while (uncovered > 0) {
        int chunk = unit == STOPUNIT_ONE ? 1 : unit == STOPUNIT_DEFAULT ? defaultUnit : uncovered;
        // A unit below one lot covers the rest at once, so the loop always ends.
        if (chunk < 1 || chunk > uncovered) chunk = uncovered;
        MergeStopOrder(copy_, row_ ? row_->Security : STKPTR(), chunk, 0, 0, 0, 0,
                       TradeSettings.StopExpiredDefault);
        uncovered -= chunk;
    }
}

// An index past the end runs off the list and gives null; a negative one skips the loop and needs
// the check in the return.
StopOrder* StopDialogModel::EntryAt(int index) const {
    StopOrder* e = copy_->First;
    for (int i = 0; e && i < index; ++i)
        e = e->Next;
    return index >= 0 ? e : nullptr;
}

std::vector<std::string> StopDialogModel::Cells(const StopOrder& e) const {
    const CTime32 t(e.SetTime);
    char when[40];
    std::snprintf(when, sizeof(when), "%u-%02u-%02u %02u:%02u", static_cast<unsigned>(t.Year()),
                  static_cast<unsigned>(t.Month()), static_cast<unsigned>(t.Day()),
                  static_cast<unsigned>(t.Hour()), static_cast<unsigned>(t.Minute()));
    const int d = Decimals();
    return {when,
            std::to_string(e.Quantity),
            e.HasStop() ? Fmt(e.StopPrice, d) : "",
            e.HasStop() && e.TrailingStop > 0.0001 ? Fmt(e.TrailingStop, d) : "",
            e.HasProfit() ? Fmt(e.ProfitPrice, d) : "",
            e.TradeDate ? "当日" : "永久"};
}

std::string StopDialogModel::Title() const {
    if (!row_) return std::string();
    const char* side = row_->Direction == DirectionCode::Long ? "买入" : "卖出";
    char b[160];
    if (SpeculationOnly())
        std::snprintf(b, sizeof(b), "为 %s （%s）设置止损止盈。", row_->Contract, side);
    else
        std::snprintf(b, sizeof(b), "为 %s （%s,%s）设置止损止盈。", row_->Contract, side,
                      HedgeFlagWord(row_->HedgeFlag));
    return b;
}

// The entry's own lots are added back so that an edit can keep what it holds: 10 lots held, 7
// armed and a valid entry of 3 allow 3 + 10 - 7 = 6.
int StopDialogModel::MaxQuantity(int index) const {
    const StopOrder* e = EntryAt(index);
    return (e && e->Valid() ? e->Quantity : 0) + PositionQuantity() - copy_->ArmedQty();
}

void StopDialogModel::SetQuantity(int index, int quantity) {
    StopOrder* e = EntryAt(index);
    if (!e) return;
    e->Quantity = quantity;
    // Rows may disappear or be added here, so entry pointers and indexes taken before the call may
    // no longer fit.
    copy_->RemoveEmpty(quantity > 0 ? index : -1);
    TopUp(false);
}

// The stop must lie strictly on the losing side: for a long row with the last at 3500, 3500 is
// refused and 3499 taken. A refused price also clears the earlier one. Without a last price it is
// taken unchecked.
int StopDialogModel::SetStop(int index, double price) {
    StopOrder* e = EntryAt(index);
    if (!e) return STOPWARN_NONE;
    const double last = LastPrice();
    if (price > 0.0001 && last > 0) {
        if (row_->Direction == DirectionCode::Long && price >= last) {
            e->StopPrice = 0;
            return STOPWARN_STOP_BELOW;
        }
        if (row_->Direction == DirectionCode::Short && price <= last) {
            e->StopPrice = 0;
            return STOPWARN_STOP_ABOVE;
        }
    }
    e->StopPrice = price > 0.0001 ? price : 0;
    return STOPWARN_NONE;
}

int StopDialogModel::SetTrailing(int index, double distance) {
    StopOrder* e = EntryAt(index);
    if (!e) return STOPWARN_NONE;
    if (distance > 0.0001) {
        const double last = LastPrice();
        if (!(last > 0)) {
            e->TrailingStop = 0;
            return STOPWARN_NO_LAST;
        }
        // The stop engine counts whole trailing steps from this reference: set at 100 with a
        // distance of 5, a long row's stop first moves when the last reaches 105.
        e->TrailingRef = last;
    }
    e->TrailingStop = distance > 0.0001 ? distance : 0;
    return STOPWARN_NONE;
}

// Mirror of SetStop: a long row's profit price must be above the last, a short row's below it, and
// equality is refused.
int StopDialogModel::SetProfit(int index, double price) {
    StopOrder* e = EntryAt(index);
    if (!e) return STOPWARN_NONE;
    const double last = LastPrice();
    if (price > 0.0001 && last > 0) {
        if (row_->Direction == DirectionCode::Long && price <= last) {
            e->ProfitPrice = 0;
            return STOPWARN_PROFIT_ABOVE;
        }
        if (row_->Direction == DirectionCode::Short && price >= last) {
            e->ProfitPrice = 0;
            return STOPWARN_PROFIT_BELOW;
        }
    }
    e->ProfitPrice = price > 0.0001 ? price : 0;
    return STOPWARN_NONE;
}

void StopDialogModel::SetValidity(int index, bool dayOnly) {
    if (StopOrder* e = EntryAt(index)) e->TradeDate = dayOnly ? CurrentTradeDate() : 0;
}

double StopDialogModel::Step(double v, int d, bool fromLast) const {
    const double t = tick > 0 ? tick : 1;
    if (v < 0.01 && fromLast) {
        const double last = LastPrice();
        // Starting one tick off makes the first step from an empty cell land on the last price
        // itself, whichever way it goes.
        v = last > 0 ? last + (d > 0 ? -t : t) : 0;
    }
    // Cuts the result down to the tick grid: 100.3 with tick 0.5 goes up to 100.5 and down to
    // 99.5. The small addend keeps a quotient such as 200.9999999 from losing a whole tick.
    const double n = std::trunc((v + d * t) / t + 0.000001);
    return std::max(0.0, n * t);
}

// Needs a bound row. On a price error it returns before touching the shared list, so the copy
// stays available for correction.
std::string StopDialogModel::Save() {
    copy_->RemoveEmpty(-1);
    const double last = LastPrice();
    bool error = false;
    const bool longRow = row_->Direction == DirectionCode::Long;
    for (StopOrder* e = copy_->First; e; e = e->Next) {
        if (last > 0) {
            if (longRow &&
                ((e->HasStop() && last <= e->StopPrice) || (e->HasProfit() && last >= e->ProfitPrice)))
                error = true;
            if (row_->Direction == DirectionCode::Short &&
                ((e->HasStop() && last >= e->StopPrice) || (e->HasProfit() && last <= e->ProfitPrice)))
                error = true;
            // Trailing restarts from the price at saving, not from the one at editing; a distance
            // without a stop price has nothing to move and is dropped.
            if (e->TrailingStop > 0.0001) {
                if (e->HasStop())
                    e->TrailingRef = last;
                else
                    e->TrailingStop = 0;
            }
        }
    }
    if (error)
        return longRow
                   ? "止损止盈设置有误：\n\n止损价必须低于该商品的最新价，止盈价必须高于该商品的最新价。  "
                   : "止损止盈设置有误：\n\n止损价必须高于该商品的最新价，止盈价必须低于该商品的最新价。  ";
    // A row without a list gets one through a throwaway entry, whose content the copy then
    // replaces.
    if (!row_->Stops) AddStopOrder(*row_, 1, 1.0, 0, 0, 0, 0);
    if (!row_->Stops) return std::string();
    row_->Stops->Assign(copy_);
    copy_->Clear();
    TradeLog(TLOG_STOP_ORDER, "1|");
    SortRowStopOrders(*row_);
    TrimRowStopOrders(*row_);
    // Written last, so that the file receives the sorted and trimmed list.
    SaveStopOrders(row_, true);
    return std::string();
}

// Only the copy is emptied; the shared list keeps its entries until Save.
void StopDialogModel::DeleteAll() {
    copy_->Clear();
    TopUp(false);
}

bool StopDialogModel::FillList(const InvestorPosition_Lite& row, const StopOrder* added, bool* close,
                               int* warning, bool* refill) {
    *close = false;
    *warning = STOPWARN_NONE;
    bool changed = false;
    if (!refill) refill = &changed;
    *refill = false;
    // Matched by security, direction and hedge, not by row pointer, so a fill in another part of
    // the same position counts too.
    if (!row_ || !SameStock(row.Security, row_->Security) || row.Direction != row_->Direction ||
        row.HedgeFlag != row_->HedgeFlag)
        return false;
    // Trimming comes first and ends the call, so an added entry is not merged in that case.
    if (TrimStopOrders(copy_, row_->Security, row_->Direction, row_->HedgeFlag)) {
        if (copy_->First) {
            TopUp(true);
            *warning = STOPWARN_TRIMMED;
            *refill = true;
        } else {
            *close = true;
        }
        return true;
    }
    if (PositionQuantity() <= 0) {
        *close = true;
        return true;
    }
    // The total includes placeholder rows: with 2 priced lots and 3 placeholders, a position
    // falling to 4 has its placeholders rebuilt as 2.
    if (PositionQuantity() < copy_->TotalQty()) {
        TopUp(true);
        *refill = true;
        return true;
    }
    if (added && added->Quantity > 0) {
        MergeStopOrder(copy_, row_->Security, added->Quantity, added->StopPrice, added->TrailingStop,
                       added->ProfitPrice, added->TrailingRef, added->TradeDate ? 1 : 0);
        SortStopOrders(copy_, row_->Direction);
        TrimStopOrders(copy_, row_->Security, row_->Direction, row_->HedgeFlag);
        // Placeholders are rebuilt last, once the merged and trimmed entries show how many lots
        // remain uncovered.
        TopUp(true);
        *warning = STOPWARN_ADDED;
        *refill = true;
    }
    return true;
}
