// The order-task runner: orders the system places on its own (stop closes, fired condition orders, the
// lists' quick close, reverse and lock, close all) are queued as tasks, priced from the live quote when
// they are sent, watched until filled, cancelled after their time-out with the untraded rest entered
// again, and reported line by line in the task page's progress box and in the trade log.
#pragma once

#include "foundation/EArray.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TradeRecords.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct QuickOrderTask;

enum OrderPriceKind : uint8_t {
    PRICE_OPPONENT = 0,
    PRICE_OPPONENT_ADJ = 1,
    PRICE_FIXED = 2,
    PRICE_QUEUE = 3,
    PRICE_LAST = 4,
    PRICE_LIMIT_UP = 5,
    PRICE_LIMIT_DOWN = 6,
};

enum OrderTaskKind : uint8_t { TASK_GENERAL = 0, TASK_STOP = 1, TASK_CONDITION = 2 };

// The task page of the trading panel.
inline constexpr int kTaskPage = kTradeTaskPage;

// One automatic order task (in memory only; owners zero it and set what they need).
struct OrderScript {
    char Contract[32];
    char Text[256]; // GBK: shown in the progress lines and given to OrderInsert
    char Direction;
    char OffsetFlag;
    char HedgeFlag;
    uint8_t CancelSent;
    char OrderRef[16]; // empty while not sent
    uint8_t WaitPrevious;
    uint8_t PriceKind; // OrderPriceKind
    uint8_t TaskKind;  // OrderTaskKind
    uint8_t ReInput;   // condition tasks: enter the rest again after an automatic cancel
    int32_t Volume;
    uint32_t SentTick;
    int32_t CancelAfter; // seconds; negative never; 0 the kind's setting
    double Price;
    double StopPrice;
    double ProfitPrice;
    double TrailingStop;
    // 1 once the first report of the task's order arrived; the order is then found in the order book by
    // OrderRef, which survives the book's growth and re-sorting.
    int32_t SentOrder;
    // 1 while an automatic task waits for the trading link: its last send went nowhere (the library
    // reported nothing sent), and it is tried again once a second from SentTick on.
    int32_t WaitingForLink;

    // The OrderScript:: settings accessors by the task's kind.
    int PriceOffset() const;
    int CancelTimeOut() const;
    bool ReInputOrder() const;
    bool ActionOnLimit() const;
};
static_assert(sizeof(OrderScript) == 368);

// TMFrame::OrderTasks.
EArray<OrderScript>& OrderTasks();
// A zeroed task.
OrderScript NewOrderTask();

// TMFrame::StartOrderTasks: the task page shows and a pass runs (nothing when the queue is empty).
void StartOrderTasks();
// The lists' quick close, reverse and lock: queued as general tasks at the opponent price, then started.
void RunQuickOrderTasks(const std::vector<QuickOrderTask>& tasks);
// TMFrame::RunOrderTasks: one pass over the queue.
void RunOrderTasks();
// TMFrame::OnTaskOrderStatus: an order report merged into the book (null: ignored).
void OnTaskOrderStatus(const CXemoOrderField* order);
// An order the trading system refused after taking it (its reference; the text, GBK): the task it belongs
// to fails (a stop's comes back paused); true when the user has been told of it that way (a stop's close),
// false when the refusal's own box is still to be shown.
bool OnTaskOrderRefused(const char* orderRef, const char* text);
// TMFrame::OnTaskCancelError: a refused cancel (reference, then the text at byte 13); true when a task
// owned the order.
bool OnTaskCancelError(const char* record);
// TMFrame::CheckOrderTaskTimeouts: once a second.
void CheckOrderTaskTimeouts();
// The task page's 中止 / 确认 button (XPButton19 on page 20).
void AbortOrderTasks();
// Empties the queue (the trading panel's reset).
void ClearOrderTasks();

// The progress box's text (UTF-8) and the failures of the current run.
const std::string& OrderTaskProgress();
int OrderTaskFailures();

// The millisecond tick count the runner reads (tests: a clock of their own; null: the system's).
void SetOrderTaskClock(std::function<uint32_t()> clock);
