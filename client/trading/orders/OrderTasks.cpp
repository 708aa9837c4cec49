// The order-task runner.
#include "trading/orders/OrderTasks.h"

#include "platform/Clock.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/SysTime.h"
#include "platform/Text.h"
#include "trading/connection/TradeText.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/OrderEntryServices.h"
#include "trading/connection/TradeAccount.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeListActions.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TraderApi.h"
#include "trading/orders/ManualOrder.h"
#include "trading/orders/OrderPrices.h"
#include "trading/orders/StopRefusals.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Works through a queue of order tasks, pricing each from the current quote, sending it as a limit
// order and following it until it is filled, cancelled, refused or failed. StartOrderTasks opens a
// run and RunOrderTasks makes one pass over the queue; order reports, refusals, cancel errors and
// the timeout check find their task by order reference, settle it and start another pass when a
// successor is released or the queue is empty. The progress text, failure count and running flag
// are shared by all of them. Removing a task shifts the later ones, so a task reference must not
// be used after Complete or Fail.
std::function<uint32_t()> g_clock;
std::string g_progress;
int g_failures = 0;
bool g_running = false; // a run is shown on the task page

// A tick count of 0 is returned as 1, because a SentTick of 0 stands for a task with no order out.
uint32_t Now() {
    const uint32_t t = g_clock ? g_clock() : plat::TickCount();
    return t == 0 ? 1 : t;
}

// Text beyond 1535 bytes is cut off.
std::string Fmt(const char* fmt, ...) {
    char b[1536];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(b, sizeof(b), fmt, ap);
    va_end(ap);
    return b;
}

// A progress line with its time stamp (text UTF-8); an empty text writes an empty line.
void Line(const std::string& text) {
    if (!text.empty()) {
        const plat::SystemTime t = plat::GetLocalTime();
        g_progress += Fmt("<%u-%02u-%02u %02u:%02u:%02u.%03u> ", t.wYear, t.wMonth, t.wDay, t.wHour,
                          t.wMinute, t.wSecond, t.wMilliseconds) +
                      text;
    }
    g_progress += "\n";
    // The control is given the whole accumulated text each time, so g_progress is what has to be
    // cleared to start afresh.
    TradeView().SetText(TradeCtl::XPRichEdit1, g_progress);
}

// Callers pass stage 0 for ordinary steps, 1 for warnings and 2 for failures.
void Record(int kind, int stage, const std::string& utf8) {
    TradeLog(TLOG_TASK, Fmt("0|%i|%i|", kind, stage) + utf8);
}

std::string TaskText(const OrderScript& t) {
    return Utf8OfField(t.Text);
}

std::string RefOf(const OrderScript& t) {
    // The length is bounded by the field, so a reference that fills it without a terminator is
    // still read correctly.
    return std::string(t.OrderRef, strnlen(t.OrderRef, sizeof(t.OrderRef)));
}

// The same order reference, blanks and case aside.
bool SameRef(const char* a, const char* b) {
    const std::string left = StripSpaces(a);
    // An empty reference matches nothing; otherwise a task not yet sent, whose reference is empty,
    // could be paired with a report that has none.
    return !left.empty() && strcasecmp(left.c_str(), StripSpaces(b)) == 0;
}

const CXemoOrderField* SentOrderOf(const OrderScript& t) {
    // SentOrder is set by the first report of the order, so before that the book is not searched.
    // The result points into the book's own storage.
    if (!t.SentOrder) return nullptr;
    const EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    for (int i = 0; i < book.GetCount(); ++i)
        if (SameRef(book.GetData()[i].OrderRef, t.OrderRef)) return &book.GetData()[i];
    return nullptr;
}

void Remove(int i) {
    OrderTasks().RemoveAt(i, 1);
}

// The failure procedure: the task goes, and its one waiting successor with it.
void Fail(int i) {
    ++g_failures;
    Remove(i);
    EArray<OrderScript>& q = OrderTasks();
    // After the removal, index i names the task that stood behind. Only that one is withdrawn, and
    // it does not add to the failure count.
    if (i < q.GetCount() && q.GetData()[i].WaitPrevious) {
        // Copied because the text is still needed while the entry itself is about to be removed.
        const OrderScript next = q.GetData()[i];
        Line(Fmt("由于前一任务未能完成，[%s]已被撤销。", TaskText(next).c_str()));
        Record(next.TaskKind, 0, TaskText(next));
        Record(next.TaskKind, 2, "因前置任务未完成而撤销");
        Remove(i);
    }
}

// The task at i is done: it goes and a waiting successor is released; true when one was released.
bool Complete(int i) {
    Remove(i);
    EArray<OrderScript>& q = OrderTasks();
    if (i < q.GetCount() && q.GetData()[i].WaitPrevious) {
        // Clearing the mark only makes the successor eligible; it is sent by the next pass, which
        // the caller has to start or already be in.
        q.GetData()[i].WaitPrevious = 0;
        return true;
    }
    return false;
}

void EndRun() {
    TradePanelState& st = TradePanel();
    g_running = false;
    // A locked panel keeps its page, here as in StartOrderTasks; only the running flag changes.
    if (!st.locked) {
        // Any remembered page other than 12 or 15 leads back to page 12.
        st.page = st.returnPage == 12 || st.returnPage == 15 ? st.returnPage : 12;
        st.returnPage = 0;
        TradeView().LayOut();
    }
}

const char* OffsetWord(char offset) {
    switch (offset) {
    case OffsetCode::Open:
        return "订立";
    case OffsetCode::CloseToday:
        return "转今";
    case OffsetCode::CloseTodayFirst:
        return "转今优先";
    case OffsetCode::CloseYesterday:
        return "转昨";
    default:
        return OffsetFlagName(OffsetCode::Close);
    }
}

bool MarketClosedText(const std::string& text) {
    // The refusal is recognised by its wording alone, so the text must already be converted to
    // UTF-8 when it comes here.
    for (const char* w : {"未处于开盘状态", "不是交易时间", "交易状态是"})
        if (text.find(w) != std::string::npos) return true;
    return false;
}

} // namespace

int OrderScript::PriceOffset() const {
    // Stop tasks have their own set of settings, the ones ending in S; all other kinds share the
    // general set. The values are read at each call, so a changed setting also affects tasks
    // already queued.
    return TaskKind == TASK_STOP ? TradeSettings.PriceOffsetS : TradeSettings.PriceOffset;
}
int OrderScript::CancelTimeOut() const {
    return TaskKind == TASK_STOP ? TradeSettings.TimeOutS : TradeSettings.TimeOut;
}
bool OrderScript::ReInputOrder() const {
    if (TaskKind == TASK_STOP) return TradeSettings.ReInputOrderS != 0;
    // A condition order carries its own choice of resending after a cancel instead of taking it
    // from the settings.
    if (TaskKind == TASK_CONDITION) return ReInput != 0;
    return TradeSettings.ReInputOrder != 0;
}
bool OrderScript::ActionOnLimit() const {
    return (TaskKind == TASK_STOP ? TradeSettings.ActionOnLimitS : TradeSettings.ActionOnLimit) != 0;
}

EArray<OrderScript>& OrderTasks() {
    static EArray<OrderScript> tasks(16);
    return tasks;
}

OrderScript NewOrderTask() {
    OrderScript t;
    // The zeros are meaningful defaults: no order reference, no wait for a previous task, no stop
    // prices, and a CancelAfter of 0, which means the timeout from the settings.
    std::memset(&t, 0, sizeof(t));
    return t;
}

void SetOrderTaskClock(std::function<uint32_t()> clock) {
    // An empty function puts the platform's tick count back in use.
    g_clock = std::move(clock);
}

const std::string& OrderTaskProgress() {
    return g_progress;
}
int OrderTaskFailures() {
    return g_failures;
}

// Drops the run without touching the page or the progress text; StartOrderTasks clears the text
// when the next run begins.
void ClearOrderTasks() {
    OrderTasks().Clear();
    ForgetUnwatchedStopTasks();
    g_failures = 0;
    g_running = false;
}

void StartOrderTasks() {
    if (OrderTasks().IsEmpty()) return;
    g_progress.clear();
    TradePanelView& v = TradeView();
    v.SetText(TradeCtl::XPRichEdit1, "");
    v.SetText(TradeCtl::XPButton19, "中止");
    g_failures = 0;
    // Set before the pass, because EndRunWhenDone does nothing without it and a run whose tasks
    // all finish at once ends inside the call below.
    g_running = true;
    TradePanelState& st = TradePanel();
    if (!st.locked) {
        // A run started while the task page is already showing keeps the earlier return page;
        // otherwise the end of the run would lead back to the task page itself.
        if (st.page != kTaskPage) st.returnPage = st.page;
        st.page = kTaskPage;
        v.LayOut();
    }
    RunOrderTasks();
}

void RunQuickOrderTasks(const std::vector<QuickOrderTask>& tasks) {
    for (const QuickOrderTask& q : tasks) {
        OrderScript t = NewOrderTask();
        std::snprintf(t.Contract, sizeof(t.Contract), "%s", q.Contract);
        // The task's text field holds GBK, and TaskText converts it back for display. A longer
        // text is cut to the field.
        std::snprintf(t.Text, sizeof(t.Text), "%s", GbkOf(q.Text).c_str());
        t.Direction = q.Direction;
        t.OffsetFlag = q.OffsetFlag;
        t.HedgeFlag = q.HedgeFlag;
        t.Volume = q.Volume;
        // The caller's mark ties a task to the one before it, such as an opening that may go out
        // only after a close has been filled. Tasks are appended behind whatever is already
        // queued.
        t.WaitPrevious = q.WaitPrevious;
        t.TaskKind = TASK_GENERAL;
        t.PriceKind = PRICE_OPPONENT;
        OrderTasks().Add(t);
    }
    StartOrderTasks();
}

namespace {

// What one pass did with a task: it stays in the queue (the pass goes on to the next task), or it left.
enum class TaskStep { Stays, Left };

// With 涨跌停处理 on, a side without a book at its limit takes the other side's best price, fixed and
// never cancelled.
void UseBestPriceAtLimit(OrderScript& t, const QuotePrices& p, bool buy) {
    if (!t.ActionOnLimit()) return;
    // A sell with bid 1 at 0 and ask 1 at 95.2 becomes a fixed-price task at 95.2. This has to
    // happen before MissingPriceError, which would otherwise fail the task for its missing bid.
    if (!buy && p.bid1 == 0 && p.ask1 != 0) {
        Line("警告: 没有买盘，可能为跌停状态。使用卖一价下单（可能无法成交）。");
        Record(t.TaskKind, 1, "跌停状态，使用跌停价下单");
        t.PriceKind = PRICE_FIXED;
        t.Price = p.ask1;
        // A negative CancelAfter makes the task complete as soon as its order is sent, so the
        // timeout check never cancels it.
        t.CancelAfter = -1;
    } else if (buy && p.ask1 == 0 && p.bid1 != 0) {
        Line("警告: 没有卖盘，可能为涨停状态。使用买一价下单（可能无法成交）。");
        Record(t.TaskKind, 1, "涨停状态，使用涨停价下单");
        t.PriceKind = PRICE_FIXED;
        t.Price = p.bid1;
        t.CancelAfter = -1;
    }
}

// The error line when the quote lacks the price the task's price kind is taken from (recorded in the
// log); empty when the price is there.
std::string MissingPriceError(const OrderScript& t, const QuotePrices& p, bool buy) {
    // A fixed price needs nothing from the quote, so an empty book does not stop it.
    if (t.PriceKind == PRICE_FIXED) return {};
    const bool opponent = t.PriceKind == PRICE_OPPONENT || t.PriceKind == PRICE_OPPONENT_ADJ;
    // Taking the opponent's price needs the other side of the book, while queueing needs the
    // order's own side: a buy needs the ask for the first and the bid for the second.
    const bool needsBid = (opponent && !buy) || (t.PriceKind == PRICE_QUEUE && buy);
    const bool needsAsk = (opponent && buy) || (t.PriceKind == PRICE_QUEUE && !buy);
    if (needsBid && p.bid1 == 0) {
        TradeLogPair(TLOG_TASK, Fmt("0|%i|2|", t.TaskKind), "没有买盘，任务无法完成");
        return "错误: 没有买盘，任务无法完成。";
    }
    if (needsAsk && p.ask1 == 0) {
        TradeLogPair(TLOG_TASK, Fmt("0|%i|2|", t.TaskKind), "没有卖盘，任务无法完成");
        return "错误: 没有卖盘，任务无法完成。";
    }
    if (t.PriceKind == PRICE_LAST && p.last == 0) {
        Record(t.TaskKind, 2, "价位为0，任务无法完成");
        return "错误: 最新价为 0，任务无法完成。";
    }
    if (t.PriceKind == PRICE_LIMIT_UP && p.limitUp == 0) {
        Record(t.TaskKind, 2, "涨停价为0，任务无法完成");
        return "错误: 涨停价为 0，任务无法完成。";
    }
    if (t.PriceKind == PRICE_LIMIT_DOWN && p.limitDown == 0) {
        Record(t.TaskKind, 2, "跌停价为0，任务无法完成");
        return "错误: 跌停价为 0，任务无法完成。";
    }
    return {};
}

// The order price of the task's price kind, bounded by the one rule of order prices: a price moved off
// the quote comes back within the day's limits; the task's own fixed price only where that changes
// nothing. No price (at or below 0) means the task is not sent: a price of 0 is never a market order.
OrderPriceBound TaskOrderPrice(const OrderScript& t, const QuotePrices& p, bool buy, double tick) {
    double price = 0;
    switch (t.PriceKind) {
    case PRICE_OPPONENT:
        // The offset counts ticks and worsens the price to get a fill: with ask 1 at 100, tick 0.2
        // and offset 2 a buy goes at 100.4. With bid 1 at 99.8 a sell goes at 99.4.
        price = buy ? p.ask1 + t.PriceOffset() * tick : p.bid1 - t.PriceOffset() * tick;
        break;
    case PRICE_OPPONENT_ADJ:
        // Here the task's Price is an adjustment in price units, not in ticks.
        price = buy ? p.ask1 + t.Price : p.bid1 - t.Price;
        break;
    case PRICE_FIXED:
        price = t.Price;
        break;
    case PRICE_QUEUE:
        // The adjustment moves away from the market, below the bid for a buy and above the ask for
        // a sell, the reverse of the opponent kinds.
        price = buy ? p.bid1 - t.Price : p.ask1 + t.Price;
        break;
    case PRICE_LIMIT_UP:
        price = p.limitUp;
        break;
    case PRICE_LIMIT_DOWN:
        price = p.limitDown;
        break;
    default:
        // PRICE_LAST comes here; its adjustment goes towards the market, up for a buy and down for
        // a sell.
        price = buy ? p.last + t.Price : p.last - t.Price;
    }
    // Only a fixed price counts as given. A computed one that overshoots, such as an opponent
    // price plus its offset, is pulled back to the limit on either side.
    return BoundOrderPrice(price, buy, p, tick,
                           t.PriceKind == PRICE_FIXED ? PriceBasis::Given : PriceBasis::Computed);
}

// The order went out: its stops are kept for the position it opens; a task that waits for no fill is
// done.
TaskStep TaskOrderSent(int i, OrderScript& t) {
    const std::string ref = RefOf(t);
    // Stored under the order reference as stop, trailing stop and profit price: 95, 0 and 110 are
    // written as "95.000,0.000,110.000".
    if (t.OffsetFlag == OffsetCode::Open && (t.StopPrice > 0.0001 || t.ProfitPrice > 0.0001)) {
        plat::IniWriteString("Order", ref.c_str(),
                             Fmt("%.3f,%.3f,%.3f", t.StopPrice, t.TrailingStop, t.ProfitPrice).c_str(),
                             TradeAccountFile("scriptorder.ini"));
    }
    TradeLogPair(TLOG_ORDER_RESULT, "0|", ref);
    const bool fixed = t.PriceKind == PRICE_FIXED;
    // A CancelAfter of 5 keeps the order watched for five seconds, 0 uses the setting, and 0 with
    // no setting, a negative value or a fixed price ends the task here.
    if (fixed || t.CancelAfter < 0 || (t.CancelAfter == 0 && t.CancelTimeOut() <= 0)) {
        Line(Fmt(fixed ? "完成: 下单完毕，委托号-%s。" : "完成: 下单完毕（不保证成交），委托号-%s。",
                 ref.c_str()));
        // Once the task has left the queue, a later refusal would find nothing there. It is
        // remembered first, while t still refers to it, so OnTaskOrderRefused can fall back on the
        // remembered ones.
        if (ClosesForAStop(t)) RememberUnwatchedStopTask(t);
        // The result is not needed: the running pass looks at the same index next and finds the
        // released successor there.
        Complete(i);
        return TaskStep::Left;
    }
    Line(Fmt("下单完毕，委托号-%s。", ref.c_str()));
    // The reference now in OrderRef makes later passes skip the task until a report settles it.
    return TaskStep::Stays;
}

// A stop's or condition order's order refused while the market is closed becomes an open trigger
// order; a task that cannot be kept so fails.
TaskStep KeepAsOpenTrigger(int i, const OrderScript& t, const CContractInfo& entry, char priceType,
                           double price, const std::string& reason, bool* pendingAdded) {
    const unsigned serial = NextPendingSerial();
    if (AppendOpenTriggerOrder(t.Contract, entry.ExchangeId, t.Direction, t.OffsetFlag, t.HedgeFlag,
                               priceType, price, t.Volume, serial, OpenTriggerMaker::OrderTask)) {
        if (t.PriceKind == PRICE_FIXED)
            Line("下单出错，已添加为开盘触发单。" + reason);
        else
            Line(Fmt("下单出错，已添加为开盘触发单 %u。", serial) + reason);
        *pendingAdded = true;
        // Neither completed nor failed: no failure is counted and the following task is not
        // withdrawn.
        Remove(i);
        return TaskStep::Left;
    }
    Line("错误: 下单出错。内存不足，添加开盘触发单失败。" + reason);
    TradeLog(TLOG_MESSAGE, "2|内存不足，添加开盘触发单失败");
    Fail(i);
    return TaskStep::Left;
}

// The order did not go out (result r, the reason in buffer).
TaskStep TaskOrderRefused(int i, OrderScript& t, const CContractInfo& entry, char priceType, double price,
                          int r, char* buffer, size_t bufferSize, bool* pendingAdded) {
    buffer[bufferSize - 1] = 0;
    // A filled reference would make later passes take the task for one already sent.
    t.OrderRef[0] = 0;
    // A general task does not wait for the link; it goes on to the failure below.
    if (r == ORDER_LINK_DOWN && t.TaskKind != TASK_GENERAL) {
        // Nothing went out: a fired stop or condition order keeps its close or order in the queue
        // (its entry is already used up) and goes out once the link carries orders again.
        if (!t.WaitingForLink) {
            Line("交易连接中断，委托未发出；连接恢复后将再次下单。");
            Record(t.TaskKind, 1, "交易连接中断，等待连接恢复后下单");
        }
        // Together with SentTick, set just before, this holds the task back for a second, after
        // which the next pass tries again with a fresh price. The notice above is written only on
        // the first attempt.
        t.WaitingForLink = 1;
        return TaskStep::Stays;
    }
    std::string reason = Utf8Of(buffer);
    // The part from the server's own message on is dropped before the text is shown, logged and
    // compared with the market-closed phrases.
    if (size_t at = reason.find("Server message:"); at != std::string::npos) reason.resize(at);
    TradeLogPair(TLOG_ORDER_RESULT, "1||", reason);
    const TraderApiTable& api = TraderApi();
    // Without the function the kind counts as 0, which still allows the open trigger order below.
    const int systemKind = api.GetShortNameOfTradeSystem ? api.GetShortNameOfTradeSystem(nullptr) : 0;
    if (t.TaskKind != TASK_GENERAL && systemKind <= 1 && MarketClosedText(reason))
        return KeepAsOpenTrigger(i, t, entry, priceType, price, reason, pendingAdded);
    Line((t.PriceKind == PRICE_FIXED ? "错误: 下单出错，任务无法完成。" : "错误: 任务无法完成。") + reason);
    TradeLogPair(TLOG_TASK, Fmt("0|%i|2|", t.TaskKind), reason);
    // Must come before Fail, which removes the entry t refers to.
    if (ClosesForAStop(t)) StopCloseRefused(t, t.Volume, reason);
    Fail(i);
    return TaskStep::Left;
}

// One pass over the task at i: its price worked out from the quote and its order sent.
TaskStep RunOrderTask(int i, OrderScript& t, bool* pendingAdded) {
    // A copy, so the text stays usable whatever happens to the queue entry.
    const std::string text = TaskText(t);
    const CContractInfo* entry = FindContract(t.Contract);
    if (!entry) {
        Line(Fmt("错误: 商品不可交易，[%s]无法完成。", text.c_str()));
        Record(t.TaskKind, 0, text);
        Record(t.TaskKind, 2, "因商品不可交易而撤销");
        Fail(i);
        return TaskStep::Left;
    }
    Line("");
    Line(text + "。");
    Record(t.TaskKind, 0, text);
    // A security without a quote gives all zeros, and a task priced from the market then ends in
    // MissingPriceError.
    const QuotePrices p = ReadQuotePrices(entry->Security);
    const bool buy = t.Direction == DirectionCode::Buy;
    UseBestPriceAtLimit(t, p, buy);
    if (const std::string missing = MissingPriceError(t, p, buy); !missing.empty()) {
        Line(missing);
        Fail(i);
        return TaskStep::Left;
    }
    const OrderPriceBound bound = TaskOrderPrice(t, p, buy, entry->PriceTick);
    if (!bound.Ok()) {
        // No order at a price no exchange takes: the task fails, told in its line; a stop's close brings
        // its stop back as the other refusals do.
        Line("错误: " + bound.note + "，任务无法完成。");
        Record(t.TaskKind, 2, bound.note + "，任务无法完成");
        if (ClosesForAStop(t)) StopCloseRefused(t, t.Volume, bound.note);
        Fail(i);
        return TaskStep::Left;
    }
    if (bound.atLimit) {
        Line("警告: " + bound.note + "。");
        Record(t.TaskKind, 1, bound.note);
    }
    const double price = bound.price;
    Line(Fmt("自动下单: %s %s %s %i手 价格: %.3f。", t.Contract, buy ? "买入" : "卖出",
             OffsetWord(t.OffsetFlag), t.Volume, price));
    // The request record carries the hedge flag the order is sent with: the task's.
    TradeLog(TLOG_ORDER_REQUEST, Fmt("%s|%c|%c|%c|%.3f|%i|自动|%d|%.3f", t.Contract, t.Direction, t.OffsetFlag,
                                     t.HedgeFlag, price, t.Volume, t.PriceKind, t.Price));
    char buffer[1024];
    // The buffer serves both ways: it takes the task's text into the call and holds the reason
    // when the order is refused.
    std::memcpy(buffer, t.Text, sizeof(t.Text));
    buffer[sizeof(t.Text) - 1] = 0;
    // A task never goes at the market: its price is always above 0.
    const char priceType = PriceTypeCode::Limit;
    const TraderApiTable& api = TraderApi();
    // On success the call leaves the order's reference in t.OrderRef, which ties later reports to
    // this task. A missing function gives -1 and is handled like any other refusal.
    const int r = api.OrderInsert
                      ? api.OrderInsert(t.Contract, entry->ExchangeId, price, t.Volume, t.Direction,
                                        t.OffsetFlag, t.HedgeFlag, priceType, t.OrderRef, buffer)
                      : -1;
    // Set for either outcome: it starts the cancel timeout of a sent order and the one-second
    // pause of one waiting for the link.
    t.SentTick = Now();
    if (r == 0) return TaskOrderSent(i, t);
    return TaskOrderRefused(i, t, *entry, priceType, price, r, buffer, sizeof(buffer), pendingAdded);
}

// Once the queue is empty the run ends: with the count of failed tasks, or back to the page it came from.
void EndRunWhenDone() {
    // With g_running off, a pass over an empty queue writes no second closing line.
    if (!OrderTasks().IsEmpty() || !g_running) return;
    if (g_failures > 0) {
        Line("");
        Line(Fmt("所有任务均已结束，其中 %i 个任务失败。", g_failures));
        TradeLog(TLOG_TASK, Fmt("0||1|所有任务均已结束，其中%i个任务失败", g_failures));
        // After failures the task page stays up so the messages can be read, and only the button
        // changes; a run without failures goes straight back through EndRun.
        TradeView().SetText(TradeCtl::XPButton19, "确定");
        g_failures = 0;
        g_running = false;
        return;
    }
    TradeLog(TLOG_TASK, "0||0|所有任务均已结束");
    EndRun();
}

} // namespace

void RunOrderTasks() {
    EArray<OrderScript>& q = OrderTasks();
    bool pendingAdded = false;
    for (int i = 0; i < q.GetCount();) {
        OrderScript& t = q.GetData()[i];
        // A task is passed over while its order is out, while it waits behind another task, or
        // within a second of a link failure. With A sent, B waiting for A and C independent, the
        // pass sends only C. At the front of the queue the waiting mark no longer holds a task
        // back.
        const bool waits =
            t.OrderRef[0] || (t.WaitPrevious && i > 0) || (t.WaitingForLink && Now() - t.SentTick < 1000u);
        // When a task left, the next one has moved into index i, so the index advances only for a
        // task that stayed.
        if (waits || RunOrderTask(i, t, &pendingAdded) == TaskStep::Stays) ++i;
    }
    // Saved once after the pass, however many open trigger orders it added.
    if (pendingAdded)
        if (auto& f = OrderEntry().savePendingOrders) f();
    EndRunWhenDone();
}

void OnTaskOrderStatus(const CXemoOrderField* order) {
    EArray<OrderScript>& q = OrderTasks();
    // Stop closes that have left the queue are told first, even when the queue is empty.
    if (order) UnwatchedStopOrderReported(*order);
    if (!order || q.IsEmpty()) return;
    const std::string ref = StripSpaces(order->OrderRef);
    int i = 0;
    for (; i < q.GetCount(); ++i)
        if (q.GetData()[i].OrderRef[0] && SameRef(order->OrderRef, q.GetData()[i].OrderRef)) break;
    if (i == q.GetCount()) return;
    OrderScript& t = q.GetData()[i];
    // From the first report on, the timeout check and OnTaskCancelError act on this task, and
    // OnTaskOrderRefused no longer does.
    t.SentOrder = 1;
    const std::string text = TaskText(t);
    auto allTraded = [&] {
        Line(Fmt("委托 %s 已全部成交。", ref.c_str()));
        Record(t.TaskKind, 0, "全部成交");
        // A pass is needed to send the released successor, or to end the run when nothing is left.
        if (Complete(i) || q.IsEmpty()) RunOrderTasks();
    };
    switch (order->OrderStatus) {
    case OrderStatusCode::AllTraded:
        allTraded();
        return;
    case OrderStatusCode::Canceled:
        // CancelSent tells the task's own timeout cancel apart from a cancel that came from
        // elsewhere, which fails the task below.
        if (t.CancelSent) {
            // Only the unfilled rest goes on: of 10 lots with 4 traded, 6 are left.
            t.Volume = std::max(0, t.Volume - order->VolumeTraded);
            // Taken before the reference is wiped, as the messages below still name the cancelled
            // order.
            const std::string sentRef = RefOf(t);
            std::memset(t.OrderRef, 0, sizeof(t.OrderRef));
            t.SentOrder = 0;
            t.SentTick = 0;
            t.CancelSent = 0;
            // The order was filled while the cancel was on its way, so the task counts as done.
            if (t.Volume <= 0) {
                Line(Fmt("委托 %s 已全部成交。", sentRef.c_str()));
                Record(t.TaskKind, 0, "全部成交");
                if (Complete(i) || q.IsEmpty()) RunOrderTasks();
                return;
            }
            const bool again = t.ReInputOrder();
            Line(Fmt("委托 %s 撤单成功%s。", sentRef.c_str(), again ? "" : "，任务完成"));
            Record(t.TaskKind, 0, "撤单成功");
            if (again) {
                // With its reference cleared the task looks unsent, so the pass prices it again
                // from the current quote and sends the rest.
                RunOrderTasks();
            } else if (Complete(i) || q.IsEmpty()) {
                RunOrderTasks();
            }
            return;
        }
        Line(Utf8OfField(order->StatusText));
        Record(t.TaskKind, 2, Utf8OfField(order->StatusText));
        Line(Fmt("错误: 委托 %s 被系统撤销，[%s]无法完成。", ref.c_str(), text.c_str()));
        Record(t.TaskKind, 2, "委托被系统撤销，任务失败");
        // Only the part that was not traded is handed back to the stop.
        if (ClosesForAStop(t)) StopCloseRefused(t, t.Volume - order->VolumeTraded, Utf8OfField(order->StatusText));
        Fail(i);
        // Fail releases no successor, so a pass is needed only to end the run.
        if (q.IsEmpty()) RunOrderTasks();
        return;
    case OrderStatusCode::PartTradedNotQueueing:
    case OrderStatusCode::NoTradeNotQueueing:
        Line(Fmt("错误: 委托 %s 被系统挂起，[%s]无法完成。", ref.c_str(), text.c_str()));
        Record(t.TaskKind, 2, "委托被系统挂起，任务失败");
        Fail(i);
        if (q.IsEmpty()) RunOrderTasks();
        return;
    default:
        return;
    }
}

bool OnTaskOrderRefused(const char* orderRef, const char* text) {
    std::string reason = Utf8Of(text);
    if (size_t at = reason.find("Server message:"); at != std::string::npos) reason.resize(at);
    EArray<OrderScript>& q = OrderTasks();
    for (int i = 0; orderRef && i < q.GetCount(); ++i) {
        OrderScript& t = q.GetData()[i];
        // Only a task whose order has a reference but no report yet can be refused here.
        if (!t.OrderRef[0] || t.SentOrder || !SameRef(orderRef, t.OrderRef)) continue;
        Line(Fmt("错误: 委托 %s 被拒绝，[%s]无法完成。", RefOf(t).c_str(), TaskText(t).c_str()) + reason);
        TradeLogPair(TLOG_TASK, Fmt("0|%i|2|", t.TaskKind), reason);
        // A stop's close is told with the stop it brings back; any other refusal keeps its own box.
        const bool told = ClosesForAStop(t);
        if (told) StopCloseRefused(t, t.Volume, reason);
        Fail(i);
        if (q.IsEmpty()) RunOrderTasks();
        return told;
    }
    // The order may belong to a stop close that completed on sending and is no longer in the
    // queue.
    return orderRef && UnwatchedStopOrderRefused(orderRef, reason);
}

bool OnTaskCancelError(const char* record) {
    EArray<OrderScript>& q = OrderTasks();
    if (!record || q.IsEmpty()) return false;
    // The first kCancelErrorTextOffset bytes of the record hold the reference and the text
    // follows. The extra zeroed byte ends a reference that fills its part, and SameRef ignores the
    // padding blanks.
    char ref[kCancelErrorTextOffset + 1] = {0};
    std::memcpy(ref, record, strnlen(record, kCancelErrorTextOffset));

    // A record that ends within the reference part has no text, so the reason stays empty.
    const std::string reason =
        strlen(record) > size_t(kCancelErrorTextOffset) ? Utf8Of(record + kCancelErrorTextOffset) : std::string();
    for (int i = 0; i < q.GetCount(); ++i) {
        OrderScript& t = q.GetData()[i];
        if (!t.SentOrder || !SameRef(ref, t.OrderRef)) continue;
        // The cancel came too late because the order was already filled. The task is left in place
        // for the all-traded report to complete it.
        if (reason.find("不允许撤销全部成交状态的委托单") != std::string::npos ||
            reason.find("委托已全部成交，不可撤单") != std::string::npos)
            return true;
        Line(Fmt("错误: 撤单出错，%s，[%s]无法完成。", reason.c_str(), TaskText(t).c_str()));
        TradeLog(TLOG_CANCEL_RESULT, "1|" + reason);
        Record(t.TaskKind, 2, "撤单出错，" + reason);
        Fail(i);
        if (q.IsEmpty()) RunOrderTasks();
        return true;
    }
    return false;
}

void CheckOrderTaskTimeouts() {
    EArray<OrderScript>& q = OrderTasks();
    if (q.IsEmpty()) return;
    const uint32_t now = Now();
    // Noted during the walk and acted on after it, because a pass changes the queue that is being
    // walked.
    bool released = false, settled = false;
    for (int i = 0; i < q.GetCount();) {
        OrderScript& t = q.GetData()[i];
        const CXemoOrderField* order = SentOrderOf(t);
        // Without a reported order there is nothing to cancel, and a cancel already sent must not
        // be repeated.
        if (!order || t.CancelSent) {
            ++i;
            continue;
        }
        if (t.SentTick == 0) t.SentTick = 1;
        const std::string ref = RefOf(t);
        const std::string text = TaskText(t);
        // The same test as after sending, repeated because the timeout setting may have been
        // switched off since.
        if (t.CancelAfter < 0 || (t.CancelAfter == 0 && t.CancelTimeOut() <= 0)) {
            Line(Fmt("完成: [%s]下单完毕（不保证成交），委托号-%s。", text.c_str(), ref.c_str()));
            Record(t.TaskKind, 0, "下单完毕（不保证成交）");
            released |= Complete(i);
            settled = true;
            continue;
        }
        const int timeout = t.CancelAfter > 0 ? t.CancelAfter : t.CancelTimeOut();
        // Unsigned subtraction stays right when the tick count wraps: sent at 0xFFFFFF00 and
        // checked at 0x100 gives 512 ms.
        const uint32_t elapsed = now - t.SentTick;
        if (elapsed < static_cast<uint32_t>(timeout) * 1000u) {
            ++i;
            continue;
        }
        // Used only in the messages. An order that cannot be cancelled is given up after the
        // longer of its timeout and 20 seconds.
        const int limit = std::max(timeout, 20);
        if (!order->ExchangeOrderNo[0]) {
            // With a timeout of 5, every check between 5 and 20 seconds writes the notice and
            // waits for the number; the first check after that fails the task. A timeout of 20 or
            // more fails at once.
            if (elapsed < 20000u) {
                Line(Fmt("异常: %d 秒内未全部成交，但委托号为空，无法撤单。", timeout));
                Record(t.TaskKind, 1, Fmt("%i秒内未全部成交，但委托号为空，无法撤单", timeout));
                ++i;
                continue;
            }
            Line(Fmt("错误: 由于委托号为空，%i 秒内未能撤单。[%s]无法完成。", limit, text.c_str()));
            Record(t.TaskKind, 2, Fmt("委托号为空，%i秒内未能撤单，任务失败", limit));
            Fail(i);
            settled = true;
            continue;
        }
        if (IsOrderCancellable(*order)) {
            Line(Fmt("%d 秒内未全部成交，撤单。", timeout));
            Record(t.TaskKind, 0, Fmt("%d秒内未全部成交，撤单", timeout));
            TradeLog(TLOG_CANCEL_REQUEST, ref + "|自动");
            const TraderApiTable& api = TraderApi();
            const int r = api.OrderAction ? api.OrderAction(order, GbkOf("自动撤单").c_str()) : -1;
            if (r != 0) {
                Line(Fmt("错误: 撤单出错 (%i)，[%s]无法完成。", r, text.c_str()));
                TradeLog(TLOG_CANCEL_RESULT, Fmt("1|%i", r));
                Record(t.TaskKind, 2, Fmt("撤单出错，%i", r));
                Fail(i);
                settled = true;
                continue;
            }
            // Besides stopping a second request, this makes the later cancelled report resend the
            // rest or complete the task.
            t.CancelSent = 1;
            ++i;
            continue;
        }
        if (elapsed < 20000u) {
            Line(Fmt("异常: %d 秒内未全部成交，但委托不可撤销。", timeout));
            Record(t.TaskKind, 1, Fmt("%i秒内未全部成交，但委托不可撤销", timeout));
            ++i;
            continue;
        }
        Line(Fmt("错误: %i 秒内未能撤单。[%s]无法完成。", limit, text.c_str()));
        Record(t.TaskKind, 2, Fmt("%i秒内未能撤单，任务失败", limit));
        Fail(i);
        settled = true;
    }
    // A released successor needs a pass to go out; a task that merely ended needs one only when
    // the queue is empty, to close the run.
    if (released || (settled && q.IsEmpty())) RunOrderTasks();
}

void AbortOrderTasks() {
    EArray<OrderScript>& q = OrderTasks();
    if (!q.IsEmpty()) {
        // Reports and timeouts may change the queue while the question is open, so it is looked at
        // again after the answer.
        if (TradeMessage("中止所有的任务吗？  ", plat::kTitleConfirm,
                         plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
            return;
        // The run may have ended while the question was up: it was not stopped then, and its end stands.
        if (q.IsEmpty()) return;
        // Only the tasks are dropped; no cancel is sent for orders already out.
        q.Clear();
        TradeLog(TLOG_TASK, "0||1|用户中止了所有任务");
    }
    g_progress.clear();
    TradeView().SetText(TradeCtl::XPRichEdit1, "");
    TradeView().SetText(TradeCtl::XPButton19, "确认");
    // EndRun leaves the count alone, so it is reset here.
    g_failures = 0;
    EndRun();
}
