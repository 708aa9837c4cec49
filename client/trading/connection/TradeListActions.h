// The actions of the orders and positions lists: cancel the selected or all working orders, modify an
// order (cancel it and load it into the order panel for entering again), and the quick close,
// reverse and lock of positions and of filled opening orders, which build order tasks. Selected rows are
// given as list row numbers; an orders row leads to the book entry of its item data, a positions row to
// the position with its index. The query throttle that every account query shares lives here too.
#pragma once

#include "trading/connection/TradeBooks.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One order task of a quick action: sent at the opponent price by the order-task runner.
struct QuickOrderTask {
    char Contract[32] = {};
    std::string Text; // UTF-8, "对 %s(%s) 快捷转让" and its sisters
    char Direction = '0';
    char OffsetFlag = '0';
    char HedgeFlag = '1';
    int32_t Volume = 0;
    uint8_t WaitPrevious = 0; // the opening half of a reverse waits for its close
};

enum QuickAction { QUICK_CLOSE = 0, QUICK_REVERSE = 1, QUICK_LOCK = 2 };

// The tasks a quick action builds for the selected positions / orders, in order; frozenTotal (may be null)
// gets the frozen lots of the selected long and short positions.
std::vector<QuickOrderTask> PositionQuickTasks(QuickAction action, const std::vector<int>& rows,
                                               int* frozenTotal);
std::vector<QuickOrderTask> OrderQuickTasks(QuickAction action, const std::vector<int>& rows);

// The list actions (rows: the selected rows in list order). positionsTabSelected: 持仓 (not 套利).
void CancelSelectedOrders(const std::vector<int>& rows);
void CancelAllOrders();
// Cancels the working orders of the book that which accepts (every one when which is empty), as 全部撤单.
void CancelOrdersWhere(const std::function<bool(const CXemoOrderField&)>& which);
void ModifyOrder(const std::vector<int>& rows);
void QuickPositionAction(QuickAction action, const std::vector<int>& rows, bool positionsTabSelected);
void QuickOrderAction(QuickAction action, const std::vector<int>& rows);

// The tasks go to the order-task runner when the order entry provides one; otherwise each task is sent
// at once at the opponent price (the opening half of a reverse after its close was accepted).
using QuickTaskRunner = std::function<void(const std::vector<QuickOrderTask>& tasks)>;
void SetQuickTaskRunner(QuickTaskRunner runner);
void RunQuickTasks(const std::vector<QuickOrderTask>& tasks);
// 全部转让 of the positions list: handled by the order entry when it is there.
void SetCloseAllHandler(std::function<void()> handler);
void CloseAllClick();

// The order the last modify loaded, for the order panel (empty reference when none). A modify loads the
// order once its cancel is asked for (or, after the user's 是, without one).
using OrderPanelLoader = std::function<void(const CXemoOrderField& order, int volumeLeft)>;
void SetOrderPanelLoader(OrderPanelLoader loader);
const CXemoOrderField& LastModifiedOrder();

// Record 3008 "2||..." of an open-trigger order the user deleted (cancel, cancel all, modify, double click).
void LogPendingOrderDeleted(const CXemoOrderField& o);

// TMFrame::ScrollToPosition: the position rows of a security brought into view (the last one wins).
void ScrollToPosition(const STKPTR& security);

// The query throttle: true when a query may go now (and the interval starts again); else false and the
// interval in whole seconds in *seconds. The interval is [UI] QueryInterval of the installation's
// Consign.ini, seconds.
bool QueryThrottlePasses(unsigned* seconds);
void ResetQueryThrottle(); // the link came back: the next query passes
int QueryIntervalMs();
