// Refused stop closes come back as paused condition orders.
#include "trading/orders/StopRefusals.h"

#include "platform/MessageBox.h"
#include "platform/SysTime.h"
#include "platform/Text.h"
#include "trading/connection/TradeText.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TraderApi.h"
#include "trading/orders/ConditionOrders.h"
#include "trading/orders/OrderTasks.h"
#include "trading/orders/StopEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Once this many tasks are held, the oldest makes room for the next. FindUnwatched no longer finds
// a dropped task, so a later refusal of its order brings nothing back.
constexpr size_t kMaxUnwatched = 32;

std::vector<OrderScript>& Unwatched() {
    static std::vector<OrderScript> v;
    return v;
}

// Empty until SetUnprotectedPositionReporter fills it, and Tell tests for that on each message.
std::function<void(const std::string&)>& Reporter() {
    static std::function<void(const std::string&)> f;
    return f;
}

void Tell(const std::string& message) {
    if (auto& f = Reporter())
        f(message);
    else
        TradeMessage(message, plat::kTitleWarning, plat::MB_ICONWARNING | plat::MB_TOPMOST);
}

// Gives the index of the first match, or -1. Spaces and letter case do not count, and an empty
// reference matches nothing, so a report without one cannot hit a task whose own reference is
// blank.
int FindUnwatched(const char* orderRef) {
    const std::string ref = orderRef ? StripSpaces(orderRef) : "";
    for (size_t i = 0; !ref.empty() && i < Unwatched().size(); ++i) {
        const OrderScript& t = Unwatched()[i];
        // The length is bounded by the array, so a reference that fills it without a terminating
        // zero is still read correctly.
        const std::string mine(t.OrderRef, strnlen(t.OrderRef, sizeof(t.OrderRef)));
        if (strcasecmp(StripSpaces(mine.c_str()), ref.c_str()) == 0) return static_cast<int>(i);
    }
    return -1;
}

// The condition order that does what the fired entry did: the same lots closed the same way when the
// price the stop settings watch reaches the same level over as many quotes; paused.
ConditionOrder PausedCondition(const OrderScript& t, const CContractInfo& entry, bool stop, int volume) {
    const TradeSettingsData& s = TradeSettings;
    // The task's direction is that of the closing order, so a sell closes a long position. With
    // the trigger choice below, a long's stop at 3500 waits for a price below it, a short's stop
    // for one above, and a short's take-profit again for one below.
    const bool longRow = t.Direction == DirectionCode::Sell;
    const double level = stop ? t.StopPrice : t.ProfitPrice;
    ConditionOrder o;
    // Fields not assigned below stay zero.
    std::memset(static_cast<void*>(&o), 0, sizeof(o));
    std::snprintf(o.Contract, sizeof(o.Contract), "%s", t.Contract);
    o.Direction = t.Direction;
    o.Offset = t.OffsetFlag;
    o.Hedge = t.HedgeFlag;
    // A long position's stop waits for the price to fall to it, its take-profit for the price to rise.
    o.Trigger = stop == longRow ? COND_PRICE_BELOW : COND_PRICE_ABOVE;
    const int method = stop ? s.StopTriggerMethodL : s.StopTriggerMethodP;
    o.PriceSource = method == 1 ? (longRow ? 1 : 2) : 0;
    // The clamp also keeps the cast to one byte lossless: a setting of 0 becomes 1, and 9 becomes
    // 6.
    o.ConsecutiveTicks = static_cast<uint8_t>(std::clamp(stop ? s.StopTrigger : s.StopTriggerP, 1, 6));
    o.TriggerValue = level;
    o.Volume = volume;
    // Priced as the stop's own close: a cancel time of the stop tasks' setting is kept as seconds.
    const StopClosePricing pricing = StopClosePrice(stop, longRow, level, entry.PriceTick);
    o.PriceKind = pricing.priceKind;
    o.FixedPrice = pricing.fixedPrice;
    o.AdjustTicks = pricing.priceKind == PRICE_OPPONENT_ADJ ? pricing.offsetTicks : 0;
    // The pricing's own cancel time comes first, then a positive TimeOutS, else -1. With 0 from
    // the pricing and a TimeOutS of 5 the result is 5.
    o.CancelAfter = pricing.cancelAfter != 0 ? pricing.cancelAfter : s.TimeOutS > 0 ? s.TimeOutS : -1;
    o.ReOrder = s.ReInputOrderS;
    o.Flags = kCondPaused | kCondKeptStop;
    const plat::SystemTime now = plat::GetLocalTime();
    o.SetTime = {now.wYear, now.wMonth, now.wDayOfWeek, now.wDay, now.wHour, now.wMinute, now.wSecond,
                 now.wMilliseconds};
    o.Security = entry.Security;
    return o;
}

} // namespace

bool ClosesForAStop(const OrderScript& t) {
    if (t.TaskKind == TASK_STOP) return true;
    // A condition order counts only if it does not open a position and carries a stop or
    // take-profit price. The limit 0.0001 is the one StopOrder uses for a price that is set.
    return t.TaskKind == TASK_CONDITION && t.OffsetFlag != OffsetCode::Open &&
           (t.StopPrice > 0.0001 || t.ProfitPrice > 0.0001);
}

int StopCloseRefused(const OrderScript& t, int volume, const std::string& reason) {
    // Nothing is left to protect, so no order is stored and no message is shown.
    if (volume <= 0) return -1;
    // The stop wins when both prices are set. With neither, the text speaks of a stop loss but no
    // condition order is made.
    const bool stop = t.StopPrice > 0.0001;
    const bool profit = !stop && t.ProfitPrice > 0.0001;
    const char* kind = profit ? "止盈" : "止损";
    const std::string contract(t.Contract, strnlen(t.Contract, sizeof(t.Contract)));
    const CContractInfo* entry = FindContract(contract.c_str());
    int index = -1;
    std::string kept;
    // Without a contract entry there is no price tick or security to build the order from; index
    // stays -1 and the message asks the user to set the stop again.
    if ((stop || profit) && entry) {
        const ConditionOrder o = PausedCondition(t, *entry, stop, volume);
        index = ConditionOrders().Add(o);
        if (index >= 0) {
            TradeLog(TLOG_CONDITION_ORDER, "0|");
            SaveConditionOrders();
            NotifyConditionListChanged();
            kept = ConditionConfirmText(o, ConditionDecimals(o));
        }
    }
    char head[512];
    std::snprintf(head, sizeof(head), "%s %s %i 手的%s平仓委托被拒绝：%s\n\n该持仓现在没有%s。", contract.c_str(),
                  t.Direction == DirectionCode::Sell ? "多头" : "空头", volume, kind,
                  reason.empty() ? "（无说明）" : reason.c_str(), kind);
    std::string message = head;
    if (index >= 0)
        message += std::string("该") + kind + "已作为暂停的条件单保留（" + kept +
                   "）：在条件单列表中选中它，点击“启用”即可重新生效。";
    else
        message += std::string("请重新设置") + kind + "。";
    TradeLog(TLOG_MESSAGE, std::string("2|") + kind + "平仓被拒绝，" +
                               (index >= 0 ? "已保留为暂停的条件单" : "持仓没有" + std::string(kind)));
    Tell(message);
    return index;
}

void RememberUnwatchedStopTask(const OrderScript& task) {
    auto& v = Unwatched();
    if (v.size() >= kMaxUnwatched) v.erase(v.begin());
    v.push_back(task);
}

void UnwatchedStopOrderReported(const CXemoOrderField& order) {
    const int i = FindUnwatched(order.OrderRef);
    if (i < 0) return;
    // Any other status leaves the task remembered for a later report.
    if (order.OrderStatus != OrderStatusCode::AllTraded && order.OrderStatus != OrderStatusCode::Canceled)
        return;
    // Copied because the erase destroys the element. Erasing before the refusal is handled means a
    // repeated report finds no task and cannot store a second condition order.
    const OrderScript t = Unwatched()[i];
    Unwatched().erase(Unwatched().begin() + i);
    // Only the untraded lots come back: 5 lots with 2 traded give 3. A fully traded order is just
    // forgotten.
    if (order.OrderStatus == OrderStatusCode::Canceled)
        StopCloseRefused(t, t.Volume - order.VolumeTraded,
                         Utf8OfField(order.StatusText));
}

bool UnwatchedStopOrderRefused(const std::string& orderRef, const std::string& reason) {
    const int i = FindUnwatched(orderRef.c_str());
    if (i < 0) return false;
    const OrderScript t = Unwatched()[i];
    Unwatched().erase(Unwatched().begin() + i);
    // No traded count comes with this refusal, so the task's whole volume is restored.
    StopCloseRefused(t, t.Volume, reason);
    return true;
}

void ForgetUnwatchedStopTasks() {
    Unwatched().clear();
}

void SetUnprotectedPositionReporter(std::function<void(const std::string& message)> reporter) {
    // Replaces any earlier reporter; an empty function brings back the message box in Tell.
    Reporter() = std::move(reporter);
}
