// The actions of the trading lists.
#include "trading/connection/TradeText.h"
#include "trading/connection/TradeListActions.h"

#include "platform/Clock.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/OrderEntryServices.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TraderApi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Turns selected list rows into cancels, re-entries of an order and quick order tasks, and rations
// account queries. An orders row is resolved through its item data to an index in the order book,
// and a positions row is used directly as an index into Positions. Cancels mark open-trigger
// orders in the book and send the others to the trader library; the marked ones are removed after
// the walk, because removing them earlier would shift the indices still to be visited. Quick
// actions first build a task list, then hand it to the installed runner or send it from here.
QuickTaskRunner g_runner;
OrderPanelLoader g_loader;
// A copy, not a pointer into the book, so it outlives the removal of the order it was taken from.
// It is zeroed until the first modify.
CXemoOrderField g_modified{};
// Tick of the last query let through; 0 is reserved for "none yet", which lets the next query pass
// at once.
uint32_t g_lastQueryTick = 0;

// The length is bounded by the array size, so a field filled to its last byte without a terminator
// is still read correctly.
template <size_t N> std::string Field(const char (&f)[N]) {
    return std::string(f, strnlen(f, N));
}

void Info(const std::string& text, const char* title, uint32_t icon) {
    TradeMessage(text, title, icon | plat::MB_TOPMOST);
}

// The format must hold exactly two %s. Text beyond 255 bytes is cut off by the buffer.
std::string Format2(const char* format, const char* a, const char* b) {
    char text[256];
    std::snprintf(text, sizeof(text), format, a, b);
    return text;
}

bool IsOpenTrigger(const CXemoOrderField& o) {
    return o.OrderStatus == OrderStatusCode::OpenTrigger;
}

// The marked open-trigger orders leave the book (their list rows with them).
void RemoveCancelledPendingOrders() {
    EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    bool removed = false;
    // Walks backwards so that RemoveAt shifts just the entries already looked at.
    for (int i = book.GetCount() - 1; i >= 0; --i) {
        const CXemoOrderField& o = book.GetData()[i];
        // SubmitStatus '1' is the mark that CancelOne and ModifyOrder set on an open-trigger
        // order; both conditions are needed, so other orders with that status stay in the book.
        if (IsOpenTrigger(o) && o.SubmitStatus == '1') {
            // Logged before the removal, since o refers to the entry about to go.
            LogPendingOrderDeleted(o);
            book.RemoveAt(i, 1);
            removed = true;
        }
    }
    // Without a removal the list is not refilled and the pending orders are not saved again.
    if (!removed) return;
    TradeView().RefillList(TradeList::Orders);
    // Pending.dat follows the book, so a cancelled one does not come back at the next login.
    if (auto& f = OrderEntry().savePendingOrders) f();
}

// The item data is checked against the book's present size, so a row that leads outside it gives
// null and callers skip it. The pointer goes into the book's own storage: use it before anything
// adds or removes entries.
CXemoOrderField* OrderOfRow(int row) {
    EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    const intptr_t i = TradeView().ListData(TradeList::Orders, row);
    if (i < 0 || i >= book.GetCount()) return nullptr;
    return &book.GetData()[i];
}

bool HasNumber(const CXemoOrderField& o) {
    return o.ExchangeOrderNo[0] || (o.OrderRef[0] && IsOrderCancellable(o));
}

// One order of a cancel walk: 0 passed, 1 attempted, -r refused by the library with r.
int CancelOne(CXemoOrderField& o, int* attempts, int* failures, const char* how) {
    if (IsOpenTrigger(o)) {
        // An open-trigger order is cancelled by marking alone, with no call to the library. The
        // caller must run RemoveCancelledPendingOrders afterwards to take it out of the book.
        o.SubmitStatus = '1';
        ++*attempts;
        return 0;
    }
    if (HasNumber(o) && IsOrderCancellable(o)) {
        TradeLog(TLOG_CANCEL_REQUEST, Field(o.OrderRef) + "|" + how);
        ++*attempts;
        // The library's result is handed back unchanged, so callers test for nonzero. A library
        // without OrderAction yields -1 and is treated as a refusal.
        const int r =
            TraderApi().OrderAction ? TraderApi().OrderAction(&o, GbkOf("手工撤单").c_str()) : -1;
        return r;
    }
    // Counted for the selected-rows cancel, which reports it; the walk over the whole book passes
    // null and skips such orders silently.
    if (failures) ++*failures;
    return 0;
}

void ReportCancelRefused(int r) {
    // Open-trigger orders marked before the refusal are still taken out, although the walk ends
    // here.
    RemoveCancelledPendingOrders();
    TradeLog(TLOG_CANCEL_RESULT, "1|" + std::to_string(r));
    if (TradePanel().page == 12) {
        char text[64];
        std::snprintf(text, sizeof(text), "撤单出错 (%i) ", r);
        Info(text, plat::kTitleInfo, plat::MB_ICONERROR);
        TradeView().FocusOrderPanel();
    }
}

QuickOrderTask NewTask(const char* contract, const char* format, bool ownSideBuy, char direction, char offset,
                       char hedge, int volume) {
    QuickOrderTask t;
    // Copies at most 31 bytes; the task's zeroed array supplies the terminator.
    std::strncpy(t.Contract, contract, sizeof(t.Contract) - 1);
    // ownSideBuy is the side of the position or order acted on, not of the new task. Closing a
    // long therefore reads 买 in the text while Direction is a sell.
    t.Text = Format2(format, Field(t.Contract).c_str(), ownSideBuy ? "买" : "卖");
    t.Direction = direction;
    t.OffsetFlag = offset;
    t.HedgeFlag = hedge;
    t.Volume = volume;
    return t;
}

double Price(uint32_t value, uint32_t divisor) {
    if (value == 0x80000000u || divisor == 0) return 0;
    return static_cast<double>(value) / divisor;
}

// The opponent price of a buy or sell of the contract: the other side's best, else the last price, else
// the limit in the order's direction.
double OpponentPrice(const CContractInfo* entry, bool buy) {
    if (!entry) return 0;
    const STKINFO* info = entry->Security.GetInfo();
    const STKQUOTE* q = entry->Security.GetQuote();
    if (!info || !q) return 0;
    // A buy looks at the best ask and a sell at the best bid. With a divisor of 10, an ask of
    // 35120 gives 3512.0; an empty ask falls through to the last price, and an empty last price to
    // the upper limit for a buy or the lower limit for a sell.
    double p = Price(buy ? q->ask[0].price : q->bid[0].price, info->divisor);
    if (p <= 0) p = Price(q->last, info->divisor);
    if (p <= 0) p = Price(buy ? q->limitUp : q->limitDown, info->divisor);
    return p;
}

void SendTaskDirectly(const QuickOrderTask& t) {
    if (!TraderApi().OrderInsert) return;
    const CContractInfo* entry = FindContract(t.Contract);
    const double price = OpponentPrice(entry, t.Direction == DirectionCode::Buy);
    char ref[kOrderRefSize] = {};
    TradeLog(TLOG_ORDER_REQUEST, t.Text);
    char text[1024];
    // The library gets the task text in GBK, in a writable buffer of its own; text over 1023 bytes
    // is cut.
    std::snprintf(text, sizeof(text), "%s", GbkOf(t.Text).c_str());
    const int r = TraderApi().OrderInsert(t.Contract, entry ? entry->ExchangeId : "", price, t.Volume,
                                          t.Direction, t.OffsetFlag, t.HedgeFlag, PriceTypeCode::Limit, ref, text);
    TradeLog(TLOG_ORDER_RESULT, std::to_string(r) + "|" + Field(ref));
}

} // namespace

// ---- quick tasks

std::vector<QuickOrderTask> PositionQuickTasks(QuickAction action, const std::vector<int>& rows,
                                               int* frozenTotal) {
    std::vector<QuickOrderTask> tasks;
    int frozen = 0;
    for (int row : rows) {
        if (row < 0 || row >= Positions.GetCount()) continue;
        const InvestorPosition_Lite& p = Positions.GetData()[row];
        const bool isLong = p.Direction == DirectionCode::Long;
        if (!isLong && p.Direction != DirectionCode::Short) continue;
        // Frozen lots are summed even for rows that yield no task, so the caller can explain an
        // empty result. A lock does not need free lots and leaves the sum at 0.
        if (action != QUICK_LOCK) frozen += p.FrozenQty;
        const char close = isLong ? DirectionCode::Sell : DirectionCode::Buy;
        // Example: a long of 5 lots with 2 frozen has 3 free. Close gives one sell of 3; reverse
        // gives a closing sell of 3 and then an opening sell of 3; lock gives an opening sell of
        // all 5.
        const int free = p.Quantity - p.FrozenQty;
        const char offset = p.PositionPart == POSITION_TODAY ? OffsetCode::CloseToday : OffsetCode::Close;
        if (action == QUICK_CLOSE && free > 0) {
            tasks.push_back(
                NewTask(p.Contract, "对 %s(%s) 快捷转让", isLong, close, offset, p.HedgeFlag, free));
        } else if (action == QUICK_REVERSE && free > 0) {
            tasks.push_back(
                NewTask(p.Contract, "对 %s(%s) 快捷反手（转让）", isLong, close, offset, p.HedgeFlag, free));
            // Both halves have the same direction: the first sell ends the long, the second opens
            // the short. The closing task must come directly before this one, because WaitPrevious
            // refers to its predecessor.
            QuickOrderTask open = NewTask(p.Contract, "对 %s(%s) 快捷反手（反向订立）", isLong, close,
                                          OffsetCode::Open, p.HedgeFlag, free);
            open.WaitPrevious = 1;
            tasks.push_back(open);
        } else if (action == QUICK_LOCK && p.Quantity > 0) {
            tasks.push_back(NewTask(p.Contract, "对 %s(%s) 快捷锁仓", isLong, close, OffsetCode::Open,
                                    p.HedgeFlag, p.Quantity));
        }
    }
    if (frozenTotal) *frozenTotal = frozen;
    return tasks;
}

std::vector<QuickOrderTask> OrderQuickTasks(QuickAction action, const std::vector<int>& rows) {
    std::vector<QuickOrderTask> tasks;
    for (int row : rows) {
        const CXemoOrderField* o = OrderOfRow(row);
        if (!o || o->OffsetFlag != OffsetCode::Open) continue;
        // An order cancelled after a partial fill counts too, with its traded lots: a buy of 10
        // cancelled after 4 gives tasks of 4 lots. An order still working is passed over.
        const bool done = o->OrderStatus == OrderStatusCode::AllTraded ||
                          (o->OrderStatus == OrderStatusCode::Canceled && o->VolumeTraded > 0);
        if (!done) continue;
        const bool buy = o->Direction == DirectionCode::Buy;
        const char close = buy ? DirectionCode::Sell : DirectionCode::Buy;
        const CContractInfo* entry = FindContract(o->Contract);
        // An order carries no today/earlier split as a position row does, so the exchange decides
        // the offset. A contract not found gets the plain close.
        const char offset =
            entry && ExchangeNeedsCloseToday(entry->ExchangeId) ? OffsetCode::CloseToday : OffsetCode::Close;
        const int v = o->VolumeTraded;
        if (action == QUICK_CLOSE) {
            tasks.push_back(NewTask(o->Contract, "对 %s(%s) 快捷转让", buy, close, offset, o->HedgeFlag, v));
        } else if (action == QUICK_REVERSE) {
            tasks.push_back(
                NewTask(o->Contract, "对 %s(%s) 快捷反手（转让）", buy, close, offset, o->HedgeFlag, v));
            QuickOrderTask open = NewTask(o->Contract, "对 %s(%s) 快捷反手（反向订立）", buy, close,
                                          OffsetCode::Open, o->HedgeFlag, v);
            open.WaitPrevious = 1;
            tasks.push_back(open);
        } else {
            tasks.push_back(
                NewTask(o->Contract, "对 %s(%s) 快捷锁仓", buy, close, OffsetCode::Open, o->HedgeFlag, v));
        }
    }
    return tasks;
}

// A function-local static is built at first use, so the handler can be set before this file's
// globals are constructed.
std::function<void()>& CloseAllHandler() {
    static std::function<void()> h;
    return h;
}

void SetCloseAllHandler(std::function<void()> handler) {
    CloseAllHandler() = std::move(handler);
}

void CloseAllClick() {
    if (auto& h = CloseAllHandler()) h();
}

// Setting an empty runner brings back the direct sending in RunQuickTasks.
void SetQuickTaskRunner(QuickTaskRunner runner) {
    g_runner = std::move(runner);
}

void RunQuickTasks(const std::vector<QuickOrderTask>& tasks) {
    if (tasks.empty()) return;
    if (g_runner) {
        g_runner(tasks);
        return;
    }
    for (const QuickOrderTask& t : tasks)
        SendTaskDirectly(t);
}

// ---- cancels

void CancelSelectedOrders(const std::vector<int>& rows) {
    if (rows.empty()) {
        Info("请先选择需要撤单的委托。  ", plat::kTitleInfo, plat::MB_ICONINFORMATION);
        TradeView().RefocusTradePanel();
        return;
    }
    int attempts = 0, failures = 0;
    for (int row : rows) {
        // The book keeps its size during this loop, which is what keeps the item data of the
        // remaining rows valid.
        CXemoOrderField* o = OrderOfRow(row);
        if (!o) continue;
        const int r = CancelOne(*o, &attempts, &failures, "手动");
        // The first refusal ends the walk; the rows after it are not tried.
        if (r != 0) {
            ReportCancelRefused(r);
            return;
        }
    }
    RemoveCancelledPendingOrders();
    if (failures == 0) return;
    // Attempts include marked open-trigger orders. Three rows with one not cancellable report a
    // partial failure; if none of them could be attempted, the text says the cancel failed.
    Info(attempts > 0 ? "部分委托撤单失败，委托号为空或处于不可撤状态。  "
                      : "撤单失败，委托号为空或处于不可撤状态。  ",
         "失败", plat::MB_ICONERROR);
    TradeView().RefocusTradePanel();
}

void CancelAllOrders() {
    CancelOrdersWhere(nullptr);
}

// An empty filter accepts the whole book. Orders that cannot be cancelled are passed without a
// message, while a refusal by the library stops the walk.
void CancelOrdersWhere(const std::function<bool(const CXemoOrderField&)>& which) {
    EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    int attempts = 0;
    for (int i = 0; i < book.GetCount(); ++i) {
        if (which && !which(book.GetData()[i])) continue;
        const int r = CancelOne(book.GetData()[i], &attempts, nullptr, "手动");
        if (r != 0) {
            ReportCancelRefused(r);
            return;
        }
    }
    RemoveCancelledPendingOrders();
}

// ---- modify

void SetOrderPanelLoader(OrderPanelLoader loader) {
    g_loader = std::move(loader);
}

const CXemoOrderField& LastModifiedOrder() {
    return g_modified;
}

namespace {

// Keeps the copy, offers the order to the panel and clears marked open-trigger orders, in that
// order. The parameter refers into the book, so it must not be used after the last step.
void LoadModified(const CXemoOrderField& o) {
    g_modified = o;
    // Lots still open: 10 ordered and 4 traded load as 6. A fully traded order leaves 0 and takes
    // the contract's default volume instead, held within 1 to 32767, or 1 when the contract is not
    // found.
    int left = o.Volume - o.VolumeTraded;
    if (left < 1) {
        const CContractInfo* entry = FindContract(o.Contract);
        left = entry ? std::clamp(int32_t{entry->DefVol}, 1, 32767) : 1;
    }
    if (g_loader) g_loader(o, left);
    RemoveCancelledPendingOrders();
}

bool GoOnModifying(const char* question, uint32_t icon) {
    return TradeMessage(question, " 确认", plat::MB_YESNO | icon | plat::MB_TOPMOST) == plat::IDYES;
}

} // namespace

void ModifyOrder(const std::vector<int>& rows) {
    if (rows.empty()) {
        Info("请先选择需要修改的委托。  ", plat::kTitleInfo, plat::MB_ICONINFORMATION);
        TradeView().RefocusTradePanel();
        return;
    }
    // Just the first selected row is modified, whatever else is selected.
    CXemoOrderField* o = OrderOfRow(rows.front());
    if (!o) return;
    // A finished order has nothing left to cancel, so it goes straight to the panel as a template
    // for a new one.
    if (o->OrderStatus == OrderStatusCode::AllTraded || o->OrderStatus == OrderStatusCode::Canceled) {
        LoadModified(*o);
        return;
    }
    if (IsOpenTrigger(*o)) {
        // The mark must be set before LoadModified, whose last step removes marked orders from the
        // book.
        o->SubmitStatus = '1';
        LoadModified(*o);
        return;
    }
    // An order without a number or not cancellable may still be entered again when the user says so; its
    // cancel is asked for all the same.
    if (!o->ExchangeOrderNo[0] && !o->OrderRef[0] &&
        !GoOnModifying("需要修改的委托编号为空，无法撤单。是否继续修改？  ", plat::MB_ICONWARNING))
        return;
    if (!IsOrderCancellable(*o) &&
        !GoOnModifying("需要修改的委托处于不可撤状态。是否继续修改？  ", plat::MB_ICONWARNING))
        return;
    TradeLog(TLOG_CANCEL_REQUEST, Field(o->OrderRef) + "|手动改单");
    const int r =
        TraderApi().OrderAction ? TraderApi().OrderAction(o, GbkOf("手工撤单").c_str()) : -1;
    // After a refusal the user may still load the order, in which case the old one has not been
    // withdrawn by this call.
    if (r != 0) {
        TradeLog(TLOG_CANCEL_RESULT, "1|" + std::to_string(r));
        if (!GoOnModifying("需要修改的委托撤单失败。是否继续修改？  ", plat::MB_ICONERROR)) return;
    }
    LoadModified(*o);
}

// ---- quick actions

void QuickPositionAction(QuickAction action, const std::vector<int>& rows, bool positionsTabSelected) {
    // Indexed by the QuickAction value, so the texts must keep the order close, reverse, lock.
    static const char* kChoose[] = {"请先选中需要转让的商品。按住 Ctrl 键可进行多选。  ",
                                    "请先选中需要反手的商品。按住 Ctrl 键可进行多选。  ",
                                    "请先选中需要锁仓的商品。按住 Ctrl 键可进行多选。  "};
    if (rows.empty()) {
        // With an empty positions list there is nothing to select, so no hint is shown.
        if (TradeView().ListCount(TradeList::Positions) > 0) {
            Info(kChoose[action], plat::kTitleInfo, plat::MB_ICONINFORMATION);
            TradeView().RefocusTradePanel();
        }
        return;
    }
    if (!positionsTabSelected) return;
    int frozen = 0;
    std::vector<QuickOrderTask> tasks = PositionQuickTasks(action, rows, &frozen);
    if (!tasks.empty()) {
        RunQuickTasks(tasks);
    } else if (action != QUICK_LOCK && frozen > 0) {
        Info("现有的转让委托还未成交，持仓被冻结，不可转让。", plat::kTitleInfo, plat::MB_ICONINFORMATION);
    }
}

void QuickOrderAction(QuickAction action, const std::vector<int>& rows) {
    static const char* kChoose[] = {"请先选中需要转让的“已成交订立委托”。按住 Ctrl 键可进行多选。  ",
                                    "请先选中需要反手的“已成交订立委托”。按住 Ctrl 键可进行多选。  ",
                                    "请先选中需要锁仓的“已成交订立委托”。按住 Ctrl 键可进行多选。  "};
    std::vector<QuickOrderTask> tasks = OrderQuickTasks(action, rows);
    if (tasks.empty()) {
        Info(kChoose[action], plat::kTitleInfo, plat::MB_ICONINFORMATION);
        TradeView().RefocusTradePanel();
        return;
    }
    RunQuickTasks(tasks);
}

void LogPendingOrderDeleted(const CXemoOrderField& o) {
    TradeLog(TLOG_PENDING_ORDER, "2||" + OrderLogArgs(Field(o.OrderRef).c_str(), Field(o.Contract).c_str(),
                                                      o.LimitPrice, o.Direction, o.OffsetFlag, o.HedgeFlag,
                                                      o.Volume));
}

// The position index serves as the list row here, so the list must be in the same order as
// Positions.
void ScrollToPosition(const STKPTR& security) {
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const STKPTR& s = Positions.GetData()[i].Security;
        if (SameStock(s, security))
            TradeView().MakeListRowVisible(TradeList::Positions, i);
    }
}

// ---- the query throttle

int QueryIntervalMs() {
    // A missing key means 10 seconds, or 10000 ms. A negative value becomes 0, which switches the
    // throttle off.
    return std::max(0, plat::IniReadInt("UI", "QueryInterval", 10, InstallConsignIni())) * 1000;
}

bool QueryThrottlePasses(unsigned* seconds) {
    uint32_t now = plat::TickCount();
    // A real tick of 0 is stored as 1, so it is not mistaken for "no query yet".
    if (now == 0) now = 1;
    const uint32_t interval = static_cast<uint32_t>(QueryIntervalMs());
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 is
    // 512 ms. With an interval of 10000 ms, a query 5000 ms after the last is refused and *seconds
    // gets 10, the full interval rather than the time left. A refusal does not restart the
    // interval.
    if (g_lastQueryTick != 0 && now - g_lastQueryTick < interval) {
        if (seconds) *seconds = interval / 1000;
        return false;
    }
    g_lastQueryTick = now;
    return true;
}

void ResetQueryThrottle() {
    g_lastQueryTick = 0;
}
