// The replies of the account's day and of its queries.
#include "trading/connection/TradeText.h"
#include "trading/connection/TradeReplies.h"

#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Sound.h"
#include "platform/SysTime.h"
#include "platform/Text.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/OrderBooks.h"
#include "trading/connection/OrderEntryServices.h"
#include "trading/connection/TradeAccount.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeListCells.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TradeSession.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TraderApi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr const char* kOrdersLost = "内存不足，部分委托未能保存";
constexpr const char* kTradesLost = "内存不足，部分成交未能保存";
constexpr const char* kTradesLostLong = "内存不足，部分成交未能保存，程序可能无法正常运行。";

// The read stops at the array's end, so a field filled to its last byte without a terminating zero
// still gives a proper string.
template <size_t N> std::string Field(const char (&f)[N]) {
    return std::string(f, strnlen(f, N));
}

// At most N - 1 bytes are copied and the rest of the array is zeroed, so the result is terminated
// and keeps no remains of an older, longer value. "09:30:15" fits InsertTime[9] exactly; a longer
// text is cut by bytes, not by characters.
template <size_t N> void PutField(char (&dst)[N], const std::string& s) {
    size_t n = std::min(s.size(), N - 1);
    std::memcpy(dst, s.data(), n);
    std::memset(dst + n, 0, N - n);
}

// The event's text (the library's GBK as UTF-8), or the fallback when it carries none.
std::string TextOr(const TradeEvent& e, const char* fallback) {
    // A null text and an empty one both give the fallback. The result is a copy of its own, which
    // is why callers build it before they call Return on the event.
    const char* t = e.Text();
    return t && *t ? Utf8Of(t) : std::string(fallback);
}

// The format must hold exactly one int conversion; output beyond 255 bytes is cut.
std::string Format(const char* format, int v) {
    char text[256];
    std::snprintf(text, sizeof(text), format, v);
    return text;
}

std::string Money(double v) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f", v);
    return text;
}

// List cells and combo boxes hold UTF-8, so both sides are turned back into GBK for the case-blind
// comparison.
bool SameText(const std::string& a, const std::string& b) {
    return plat::GbkEqualNoCase(GbkOf(a), GbkOf(b));
}

void Box(const std::string& text, const char* title, uint32_t icon) {
    TradeMessage(text, title, icon | plat::MB_TOPMOST);
}

void SetStatus(TradeCtl c, TradeTone tone, const std::string& text) {
    TradeView().SetTone(c, tone);
    TradeView().SetText(c, text);
}

// The red notice over the trades list.
void ShowTradesNotice(const std::string& text) {
    TradePanelView& view = TradeView();
    SetStatus(TradeCtl::Label15, TradeTone::Red, text);
    view.SetVisible(TradeCtl::Label15, true);
}

// The path may be empty; both the reader and the writer of the file test for that before they use
// it.
std::string OrderTimesIni() {
    return TradeAccountFile("ordrtime.ini");
}

// The insert time an order was first reported with, from ordrtime.ini.
std::string StoredInsertTime(const CXemoOrderField& o) {
    // The key is the order reference without spaces, the same key OnOrderReport writes. The result
    // is empty when there is no ini path or no entry, and is cut to the eight characters of
    // hh:mm:ss.
    std::string ini = OrderTimesIni();
    if (ini.empty()) return std::string();
    return plat::IniReadString("Insert", StripSpaces(o.OrderRef), "", ini).substr(0, 8);
}

// Normalises the offset of a fill as the trade book keeps it.
void NormalizeFillOffset(Trade_Lite& t) {
    // Close-yesterday and forced close are always folded into plain close. Close-today is folded
    // only when the contract is known and its exchange does not need it told apart: '3' becomes
    // '1' there, but stays '3' for a contract missing from the table.
    if (t.OffsetFlag == OffsetCode::CloseYesterday || t.OffsetFlag == OffsetCode::ForceClose)
        t.OffsetFlag = OffsetCode::Close;
    if (t.OffsetFlag == OffsetCode::CloseToday) {
        const CContractInfo* entry = FindContract(t.Contract);
        if (entry && !ExchangeNeedsCloseToday(entry->ExchangeId)) t.OffsetFlag = OffsetCode::Close;
    }
}

// The fill is already in the trade book (the same trade number of the same order): a notice repeated,
// or a notice and a fill report of one fill.
bool FillKnown(const Trade_Lite& t) {
    // A fill without a trade number cannot be recognised again, so it passes as new each time.
    if (!t.TradeNo[0]) return false;
    const EArray<Trade_Lite>& book = GetTradeBooks().TradeBook;
    for (int i = 0; i < book.GetCount(); ++i) {
        const Trade_Lite& k = book.GetData()[i];
        // All three fields must agree, since a trade number alone is not taken as unique. The
        // comparisons are bounded by the field sizes and so do not rely on a terminating zero.
        if (std::strncmp(k.TradeNo, t.TradeNo, sizeof(k.TradeNo)) == 0 &&
            std::strncmp(k.OrderRef, t.OrderRef, sizeof(k.OrderRef)) == 0 &&
            std::strncmp(k.Contract, t.Contract, sizeof(k.Contract)) == 0)
            return true;
    }
    return false;
}

// Only these two states end an order here. OnOrderReport uses the test to stop a late report from
// reopening a finished order.
bool FinalStatus(char s) {
    return s == OrderStatusCode::AllTraded || s == OrderStatusCode::Canceled;
}

// The fill record a fill notice announces.
CXemoTradeField FillOfNotice(const CXemoOrderField& r) {
    CXemoTradeField f;
    // Each copy below leaves out the last byte of its target, so this zeroing is what terminates
    // the text fields.
    std::memset(&f, 0, sizeof(f));
    std::memcpy(f.Contract, r.Contract, 31);
    std::memcpy(f.OrderRef, r.OrderRef, 12);
    std::memcpy(f.TradeNo, r.TradeNo, 20);
    std::memcpy(f.ExchangeOrderNo, r.ExchangeOrderNo, 20);
    // In a fill notice the order's time and price fields describe the fill: InsertTime becomes the
    // trade time, LimitPrice the trade price and VolumeTraded the volume of this one fill. The
    // record must therefore be built while the notice is still as received, before any merge with
    // the book.
    std::memcpy(f.TradeTime, r.InsertTime, 8);
    f.Direction = r.Direction;
    f.OffsetFlag = r.OffsetFlag;
    f.HedgeFlag = r.HedgeFlag;
    f.TradePrice = r.LimitPrice;
    f.TradeVolume = r.VolumeTraded;
    return f;
}

// The orders list row of a book entry: rewritten, or removed when the list shows only cancellable orders.
void UpdateOrderRow(int index) {
    TradePanelView& view = TradeView();
    const CXemoOrderField& o = GetTradeBooks().OrderBook.GetData()[index];
    // Each row carries the index of its order in the book as its data, and the row is found by
    // that. Sorting the book makes these indexes stale, so a sort must be followed by a refill of
    // the list.
    for (int row = 0; row < view.ListCount(TradeList::Orders); ++row) {
        if (view.ListData(TradeList::Orders, row) != index) continue;
        // Only the row goes; the order stays in the book. The loop has to end here because the
        // deletion moves the rows below it.
        if (view.OrdersCancellableOnly() && !IsOrderCancellable(o)) {
            view.DeleteListRow(TradeList::Orders, row);
            return;
        }
        std::vector<std::string> cells = OrderRowCells(o);
        for (int c = 0; c < static_cast<int>(cells.size()); ++c)
            view.SetListCell(TradeList::Orders, row, c, cells[c]);
        return;
    }
}

// The trades list after a fill, in its summing mode.
void UpdateTradesList(const Trade_Lite& t, int index) {
    TradePanelView& view = TradeView();
    // In detail mode each fill gets a row of its own. In the summing modes the fill is added to
    // the first matching row: by order that means the same reference and contract, otherwise the
    // same contract, direction, offset and hedge.
    const int mode = view.TradesSummingMode();
    std::vector<std::string> cells = TradeRowCells(t);
    if (mode != TRADES_DETAIL) {
        for (int row = 0; row < view.ListCount(TradeList::Trades); ++row) {
            auto cell = [&](int c) { return view.ListCell(TradeList::Trades, row, c); };
            bool match = mode == TRADES_BY_ORDER
                             ? cell(TRADE_COL_ORDER_REF) == cells[TRADE_COL_ORDER_REF] &&
                                   SameText(cell(TRADE_COL_CONTRACT), cells[TRADE_COL_CONTRACT])
                             : SameText(cell(TRADE_COL_CONTRACT), cells[TRADE_COL_CONTRACT]) &&
                                   SameText(cell(TRADE_COL_DIRECTION), cells[TRADE_COL_DIRECTION]) &&
                                   SameText(cell(TRADE_COL_OFFSET), cells[TRADE_COL_OFFSET]) &&
                                   SameText(cell(TRADE_COL_HEDGE), cells[TRADE_COL_HEDGE]);
            if (!match) continue;
            // The old volume and price are read back from the cells, so the sum builds on the
            // figures as displayed. With 2 at 100 in the row and a new fill of 3 at 110, the row
            // becomes 5 at (200 + 330) / 5 = 106. A total of 0 takes the fill's own price to avoid
            // the division.
            const int v = std::atoi(cell(TRADE_COL_VOLUME).c_str());
            const double p = std::atof(cell(TRADE_COL_PRICE).c_str());
            const int total = v + t.TradeVolume;
            double price = total ? (v * p + t.TradeVolume * t.TradePrice) / total : t.TradePrice;
            view.SetListCell(TradeList::Trades, row, TRADE_COL_PRICE, PriceText(price));
            view.SetListCell(TradeList::Trades, row, TRADE_COL_VOLUME, std::to_string(total));
            view.SetListCell(TradeList::Trades, row, TRADE_COL_TIME, cells[TRADE_COL_TIME]);
            return;
        }
    }
    // Reached in detail mode, or when no row matched: the fill goes on top, with its index in the
    // trade book as the row's data.
    view.InsertListRow(TradeList::Trades, 0, index, cells);
}

int TradeDateNumber() {
    // The buffer is one byte longer than the date and starts zeroed, so it stays terminated.
    // Without the library function it is empty and the result is 0.
    char date[kTradeDateSize + 1] = {};
    if (TraderApi().GetTradeDate) TraderApi().GetTradeDate(date);
    return std::atoi(date);
}

// The funds go to the funds field of the active order panel.
void ShowAvailableFunds(double available) {
    TradePanelView& view = TradeView();
    switch (OrderUiMode) {
    case 1:
        view.SetText(TradeCtl::XPEdit6, Money(available));
        return;
    case 2:
        view.SetText(TradeCtl::LabelF65, Money(available));
        return;
    case 0: {
        // In this mode one label holds both the openable quantities and the funds. An old funds
        // part is cut off before the new one is appended: "可买开:5 可卖开:4 资金: 100.00" with 90 becomes
        // "可买开:5 可卖开:4 资金: 90.00". A line that starts differently is replaced as a whole.
        std::string text = view.Text(TradeCtl::Label1005);
        if (text.rfind("可买开:", 0) == 0) {
            size_t at = text.find(" 资金: ");
            if (at != std::string::npos) text.resize(at);
            view.SetText(TradeCtl::Label1005, text + " 资金: " + Money(available));
        } else {
            view.SetText(TradeCtl::Label1005, "资金: " + Money(available));
        }
        return;
    }
    default:
        return;
    }
}

// The bank notice and the futures funds of the bank page (or of the money in/out page).
void ShowBankFunds(double futuresFunds) {
    // The two modes have separate pages, so the notice and the amount must go to the controls of
    // the same mode.
    const bool platform = InOutPlatformMode();
    TradeView().SetText(platform ? TradeCtl::Label30 : TradeCtl::LabelBankNotice, WithdrawLimitNotice());
    TradeView().SetText(platform ? TradeCtl::Panel20 : TradeCtl::PanelBank2, Money(futuresFunds));
}

// The index serves for the bank combo box as well as for the list, because OnBankAccountChanged
// changes both at the same position. The result is -1 for an unknown bank.
int BankIndex(const char* bankId) {
    EArray<CXemoTransferBankField>& banks = GetTradeBooks().BankList;
    for (int i = 0; i < banks.GetCount(); ++i)
        if (std::strncmp(banks.GetData()[i].BankId, bankId, sizeof(banks.GetData()[i].BankId)) == 0) return i;
    return -1;
}

} // namespace

bool InOutPlatformMode() {
    // Only the value 2 selects the platform mode; a missing entry reads as 0 and leaves the bank
    // page in use.
    return plat::IniReadInt("InOut", "InOutPlatform", 0, "..\\cfg\\usersetting.ini") == 2;
}

std::string WithdrawLimitNotice() {
    // A limit of 0 gives an empty text, so writing the result to a label also clears an earlier
    // notice.
    int limit = TradePanel().withdrawLimit;
    return limit ? Format("交易期间，出金下限为%i元。", limit) : std::string();
}

// ---- 13: the day's orders

void OnOrdersReply(TradeEvent& e) {
    // The reply comes as one event per order, then a closing event without data. Records are only
    // collected at first; sorting, frozen quantities and the list wait for the closing event,
    // which also starts the next query. Orders, fills and positions follow each other this way,
    // both at login (pages 3, 4, 5) and in a refresh.
    TradePanelState& st = TradePanel();
    TradePanelView& view = TradeView();
    if (!e.Succeeded()) {
        // The text is copied out before Return; no text or data of an event is read after that
        // call. The handlers below keep the same order.
        std::string text = TextOr(e, "查询当日委托失败，系统内存不足。");
        e.Return();
        // Clearing the flag ends a running refresh, so the failure does not lead on to the queries
        // for fills and positions.
        st.refreshing = 0;
        // On page 3 this query is a step of the login, so its failure ends the login with the
        // text. Page 13 gets no box, every other page does.
        if (st.page == 3) {
            EndLoginWithText(text);
        } else if (st.page != 13) {
            Box(text, plat::kTitleInfo, plat::MB_ICONERROR);
            view.FocusOrderPanel();
        }
        return;
    }
    EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    if (const auto* data = static_cast<const CXemoOrderField*>(e.Data())) {
        CXemoOrderField r;
        std::memcpy(&r, data, sizeof(r));
        e.Return();
        // The library may give an order without its insert time; the time noted from an earlier
        // report then stands in, if there is one.
        if (!r.InsertTime[0]) PutField(r.InsertTime, StoredInsertTime(r));
        if (AppendOrder(book, r) < 0) {
            // The loss is only marked here and logged once when the reply ends, instead of once
            // for each record.
            st.ordersLost = 1;
            if (st.page == 3)
                view.SetText(TradeCtl::Label10, "内存不足，部分委托未能保存，程序可能无法正常运行。");
        } else if (st.page == 3) {
            view.SetText(TradeCtl::Label10, Format("正在查询当日委托...%i", book.GetCount()));
        }
        return;
    }
    if (st.ordersLost) TradeLogMessage(TLOG_ERROR, kOrdersLost);
    // The order of these steps matters: list rows carry book indexes, so the refill has to come
    // after the sort and after the hook that loads the pending orders.
    SortRecords(book, CompareOrderRef);
    UpdateFrozenCloseQty();
    if (auto& f = OrderEntry().loadPendingOrders) f();
    view.RefillList(TradeList::Orders);
    // The page moves on before the next query starts, because the fills handler tells from page 4
    // that it is serving the login.
    if (st.page == 3) {
        SetTradePage(4);
        QueryDayFills();
    } else if (st.refreshing == 1) {
        QueryDayFills();
    }
    PostPeerNotify();
}

// ---- 21: an order report

void OnOrderReport(TradeEvent& e) {
    // An order report and a fill notice share this event. Either one is first reconciled with the
    // book, then given an insert time, then merged into the book and shown in the orders list.
    const auto* data = static_cast<const CXemoOrderField*>(e.Data());
    if (!data) {
        TradeLogMessage(TLOG_ERROR, kOrdersLost);
        return;
    }
    CXemoOrderField r;
    std::memcpy(&r, data, sizeof(r));
    EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    int known = FindOrder(book, r.OrderRef);
    // A volume of 0 marks a fill notice, where the volume fields mean something else; anything
    // else is a full report of the order.
    if (r.Volume != 0) {
        // A late report never moves an order back.
        if (known >= 0) {
            const CXemoOrderField& k = book.GetData()[known];
            // With 5 lots traded in the book, a report that tells of 3 is late, and so is a
            // queueing status for an order already canceled. The book's entry is then merged into
            // the report first, so the merge into the book further down does not undo anything.
            if (k.VolumeTraded > r.VolumeTraded ||
                (FinalStatus(k.OrderStatus) && !FinalStatus(r.OrderStatus)))
                MergeOrder(r, k);
        }
    } else {
        // Taken before r is merged with the book below, while its fields still describe this
        // single fill.
        CXemoTradeField fill = FillOfNotice(r);
        if (known >= 0) {
            CXemoOrderField& k = book.GetData()[known];
            // Both figures are the open volume before this fill, one by the book and one by the
            // notice. For an order of 10 with 4 traded the book says 6. A notice of 2 filled and 4
            // open also gives 6, so they agree and the traded volume becomes 6.
            const int left = k.Volume - k.VolumeTraded;
            const int n = r.VolumeLeft + r.VolumeTraded;
            // If the book has less open than the notice assumes, the notice is older than the book
            // and changes nothing: 2 filled with 6 still open gives 8 against the book's 6.
            if (left >= n) {
                k.OrderStatus = r.OrderStatus;
                k.SubmitStatus = r.SubmitStatus;
                std::memcpy(k.StatusText, r.StatusText, sizeof(k.StatusText));
                std::memcpy(k.ExchangeOrderNo, r.ExchangeOrderNo, sizeof(k.ExchangeOrderNo));
                // The book has more open than the notice assumes, so an earlier fill was missed.
                // With 2 filled and 1 open the notice gives 3 against 6, and the traded volume is
                // set from the open rest to 10 - 1 = 9 instead of adding 2.
                if (left > n)
                    k.VolumeTraded = k.Volume - r.VolumeLeft;
                else
                    k.VolumeTraded += r.VolumeTraded;
                // The book does not keep the open volume here; it is worked out as Volume less
                // VolumeTraded.
                k.VolumeLeft = 0;
            }
            // From here on r stands for the whole order and not for one fill, so the rest of the
            // method can treat it like an ordinary report.
            MergeOrder(r, k);
        } else {
            // A notice ahead of its order's first report: the order is entered with the volume the notice
            // tells (this fill and what is still open), never as an order of no volume.
            r.Volume = r.VolumeTraded + r.VolumeLeft;
        }
        // The fill is sent on as a client-built event. Should the library report the same fill as
        // well, FillKnown drops whichever comes second, by its trade number. The book index found
        // earlier is not used after this call; it is looked up again below.
        DispatchClientTradeReport(fill);
    }

    // A time that came with the report is stored under the order reference, so that a later query
    // lacking it can restore it. Otherwise the stored time is used, and failing that the local
    // clock; a clock time is not written to the ini here.
    if (r.InsertTime[0]) {
        std::string ini = OrderTimesIni();
        if (!ini.empty())
            plat::IniWriteString("Insert", StripSpaces(r.OrderRef), Field(r.InsertTime).c_str(), ini);
    } else {
        PutField(r.InsertTime, StoredInsertTime(r));
        if (!r.InsertTime[0]) {
            plat::SystemTime t = plat::GetLocalTime();
            char now[32];
            std::snprintf(now, sizeof(now), "%02u:%02u:%02u", unsigned(t.wHour), unsigned(t.wMinute),
                          unsigned(t.wSecond));
            PutField(r.InsertTime, now);
        }
    }

    NoteOrderReported(r.OrderRef);
    OrderEntryServices& services = OrderEntry();
    TradePanelView& view = TradeView();
    bool newWithNegative = false;
    // Searched again because the fill was dispatched in between.
    known = FindOrder(book, r.OrderRef);
    if (known >= 0) {
        CXemoOrderField& k = book.GetData()[known];
        MergeOrder(k, r);
        k.OrderReserved1 = 0;
        // r takes over the merged entry, so the frozen quantity below is worked out from the full
        // order and not just from what this report told.
        std::memcpy(&r, &k, sizeof(r));
        if (services.onTaskOrderStatus) services.onTaskOrderStatus(&k);
        UpdateOrderRow(known);
    } else if (r.VolumeTraded >= 0) {
        CXemoOrderField n;
        // Zeroed first, so that whatever the merge does not fill in is 0 or empty.
        std::memset(&n, 0, sizeof(n));
        MergeOrder(n, r);
        // A limit order reported without a price was entered at the market.
        if (r.LimitPrice == 0 && r.PriceType == PriceTypeCode::Limit) n.PriceType = PriceTypeCode::Market;
        int index = book.Add(n);
        // The hook is called even when the order could not be stored, and then gets a null
        // pointer.
        if (services.onTaskOrderStatus)
            services.onTaskOrderStatus(index >= 0 ? &book.GetData()[index] : nullptr);
        if (index < 0) {
            TradeLogMessage(TLOG_ERROR, kOrdersLost);
        } else if (services.hasPendingOrders && services.hasPendingOrders()) {
            // Pending orders share the book, so the new order is sorted in among them. That moves
            // indexes, which is why the whole list is refilled instead of one row inserted.
            SortRecords(book, CompareOrderRef);
            view.RefillList(TradeList::Orders);
        } else if (!view.OrdersCancellableOnly() || IsOrderCancellable(n)) {
            // The order was appended, so the existing indexes still hold and a single row on top
            // is enough.
            view.InsertListRow(TradeList::Orders, 0, index, OrderRowCells(n));
            view.MakeListRowVisible(TradeList::Orders, 0);
        }
    } else {
        newWithNegative = true;
    }
    if (!newWithNegative) UpdateFrozenCloseQtyForOrder(r);
    e.Return();
    PostPeerNotify();
}

// ---- 6 and 7: refused orders and cancels

void OnOrderRefused(TradeEvent& e) {
    if (e.Succeeded()) return;
    TradePanelView& view = TradeView();
    if (!e.Text()) {
        Box("系统内存不足。", plat::kTitleError, plat::MB_ICONERROR);
    } else {
        std::string gbk = e.Text();
        // The text is cut at the marker before conversion, so the log, the task hook and the box
        // all leave out what follows it.
        size_t marker = gbk.find("Server message:");
        if (marker != std::string::npos) gbk.resize(marker);
        std::string text = Utf8Of(gbk);
        TradeLogPair(TLOG_ORDER_RESULT, "1||", text);
        // The refusal of an order the program placed on its own goes to its task; a stop's close is told with
        // the stop it brings back, every other refusal in its own box.
        const std::string ref = TakeRefusedOrderRef();
        // A hook that returns true has dealt with the refusal, and no box appears. The call needs
        // an order reference; with an empty one the refusal is shown to the user like one of a
        // manual order.
        if (auto& f = OrderEntry().onTaskOrderRefused; f && !ref.empty() && f(ref.c_str(), gbk.c_str())) {
            e.Return();
            return;
        }
        e.Return();
        // Different wordings for closing more than is held all get the same advice. The loop stops
        // at the first match, so a text with two of them does not get the advice twice.
        for (const char* word :
             {"过转让", "超过可转让数量", "超过可转今数量", "大于可转让数量", "超过可平数量"}) {
            if (text.find(word) == std::string::npos) continue;
            text += "\r\n\r\n\r\n解决方法：\r\n1. "
                    "如持仓数量显示不正确，请在持仓列表中点击鼠标右键，选择“刷新”；\r\n"
                    "2. 对于上海期货交易所商品，今仓请使用“转今”，昨仓请使用“转让”；\r\n"
                    "3. 登录交易时，电信用户请选择电信站点，联通用户请选择联通站点。";
            break;
        }
        Box(text, plat::kTitleError, plat::MB_ICONWARNING);
    }
    if (view.PanelVisible()) view.RefocusTradePanel();
}

void OnCancelRefused(TradeEvent& e) {
    if (e.Succeeded()) return;
    const char* data = e.Text();
    // A task that recognises its own cancel returns true, which keeps the log line and the box
    // away.
    if (auto& f = OrderEntry().onTaskCancelError; f && data && f(data)) return;
    if (!data) {
        TradeLogPair(TLOG_CANCEL_RESULT, "1|", "系统内存不足");
        Box("撤单出错，系统内存不足。", plat::kTitleError, plat::MB_ICONERROR);
    } else {
        // The data starts with the order reference, which is logged from its fifth character on.
        // The length is bounded by the field, so a reference without a terminating zero does not
        // run into the refusal text behind it.
        TradeLogPair(TLOG_CANCEL_RESULT, "1|", Utf8Of(std::string_view(data + 4, strnlen(data + 4, kOrderRefSize - 4))));
        std::string text = Utf8Of(data + kCancelErrorTextOffset);
        e.Return();
        Box(text, plat::kTitleError, plat::MB_ICONERROR);
    }
    TradeView().RefocusTradePanel();
}

// ---- 12 and 22: fills

void OnFillsReply(TradeEvent& e) {
    // Works like the orders reply: one event per fill, then one without data that sorts, fills the
    // list and starts the positions query.
    TradePanelState& st = TradePanel();
    TradePanelView& view = TradeView();
    if (!e.Succeeded()) {
        std::string text = TextOr(e, "查询当日成交失败，系统内存不足。");
        e.Return();
        st.refreshing = 0;
        if (st.page == 4) {
            EndLoginWithText(text);
            return;
        }
        // Unlike the orders reply, a failure is also written over the trades list, so it remains
        // visible on the page that gets no box.
        ShowTradesNotice(text);
        if (st.page != 14) {
            Box(text, plat::kTitleInfo, plat::MB_ICONERROR);
            view.FocusOrderPanel();
        }
        return;
    }
    EArray<Trade_Lite>& book = GetTradeBooks().TradeBook;
    if (const auto* data = static_cast<const CXemoTradeField*>(e.Data())) {
        Trade_Lite t(*data);
        e.Return();
        // A fill that comes without the exchange's number gets it through its order reference.
        // During login the orders have been queried before the fills, so the order book is already
        // there.
        if (!t.ExchangeOrderNo[0]) OrderNumberOfRef(t.OrderRef, t.ExchangeOrderNo);
        NormalizeFillOffset(t);
        if (book.Add(t) < 0) {
            if (st.page == 4) view.SetText(TradeCtl::Label10, kTradesLostLong);
            st.tradesLost = 1;
            ShowTradesNotice(kTradesLostLong);
        } else if (st.page == 4) {
            view.SetText(TradeCtl::Label10, Format("正在查询当日成交...%i", book.GetCount()));
        }
        return;
    }
    // The notice over the list is cleared only when every fill was stored; otherwise it stays up
    // and the loss is logged.
    if (st.tradesLost) {
        TradeLogMessage(TLOG_ERROR, kTradesLost);
    } else {
        view.SetText(TradeCtl::Label15, std::string());
        view.SetVisible(TradeCtl::Label15, false);
    }
    // Sorted before the refill, since the rows carry indexes into the trade book.
    SortRecords(book, CompareTradeTime);
    view.RefillList(TradeList::Trades);
    if (st.page == 4) {
        SetTradePage(5);
        QueryDayPositions();
    } else if (st.refreshing == 1) {
        QueryDayPositions();
    }
}

void OnFillReport(TradeEvent& e) {
    // Two sources lead here: the library's report, and a fill OnOrderReport built from a notice.
    // They keep their record in different places, and only the library's event is handed back with
    // Return.
    const bool clientBuilt = e.Status() == TRADE_STATUS_CLIENT_BUILT;
    const CXemoTradeField* record =
        clientBuilt ? e.ClientTrade() : static_cast<const CXemoTradeField*>(e.Data());
    if (!record) {
        ShowTradesNotice(kTradesLostLong);
        TradeLogMessage(TLOG_ERROR, kTradesLost);
        return;
    }
    Trade_Lite t(*record);
    if (!clientBuilt) e.Return();
    // A fill counts once, however often it is announced.
    if (t.TradeVolume > 0 && !FillKnown(t)) {
        TradePanelView& view = TradeView();
        // The fill has changed what can be opened, so the quantities and funds shown by the panels
        // no longer hold and are blanked until they are asked for again.
        view.SetText(TradeCtl::Label9, "可 开: ");
        view.SetText(TradeCtl::LabelF66, std::string());
        view.SetText(TradeCtl::XPEdit6, std::string());
        view.SetText(TradeCtl::LabelF65, std::string());
        if (TradeSettings.PlayDealSound && !TradeSettings.DealSound.empty())
            plat::PlaySoundFile(Utf8Of(TradeSettings.DealSound));
        // Done after the check for a repeated fill, which does not compare offsets, and before the
        // fill enters the book, the list and OnTradeReport, so all three see the same offset.
        NormalizeFillOffset(t);
        EArray<Trade_Lite>& book = GetTradeBooks().TradeBook;
        int index = book.Add(t);
        if (index < 0) {
            ShowTradesNotice(kTradesLostLong);
            TradeLogMessage(TLOG_ERROR, kTradesLost);
        } else {
            UpdateTradesList(t, index);
        }
        // Called even when the book had no room, so that a lost list entry does not also keep the
        // fill from OnTradeReport.
        OnTradeReport(t);
        // The normal panel's line of the account's quantities follows the account: a fill changes them,
        // so whichever form the line shows (openable quantities and funds, closable or close-today
        // quantities) is asked for again.
        const std::string line = view.Text(TradeCtl::Label1005);
        // True only when the line starts with the given head; a match further inside does not
        // count.
        auto shows = [&](const char* head) { return line.rfind(head, 0) == 0; };
        if (OrderUiMode == 0 &&
            (shows("可买开:") || shows("资金: ") || shows("可买平:") || shows("可买转今:"))) {
            view.SetText(TradeCtl::Label1005, std::string());
            if (auto& f = OrderEntry().queryOpenableAfterFill) f();
        }
    }
    PostPeerNotify();
}

// ---- 11 and 16: positions

void OnPositionsReply(TradeEvent& e) {
    TradePanelState& st = TradePanel();
    TradePanelView& view = TradeView();
    // The caption is used in the failure text and in the message about lost rows.
    const std::string word = HoldingVolumeCaption();
    if (!e.Succeeded()) {
        char fallback[128];
        std::snprintf(fallback, sizeof(fallback), "查询%s失败，系统内存不足.", word.c_str());
        std::string text = TextOr(e, fallback);
        e.Return();
        st.refreshing = 0;
        if (st.page == 5) {
            EndLoginWithText(text);
        } else if (st.page != 15) {
            Box(text, plat::kTitleInfo, plat::MB_ICONERROR);
            view.FocusOrderPanel();
        }
        return;
    }
    if (const auto* data = static_cast<const CXemoPositionField*>(e.Data())) {
        CXemoPositionField rec;
        std::memcpy(&rec, data, sizeof(rec));
        e.Return();
        // An empty position gets no row; this also keeps q0 at 1 or more in the divisions below.
        if (rec.Quantity < 1) return;
        InvestorPosition_Lite x(rec);
        const CContractInfo* entry = FindContract(x.Contract);
        // The record may give prices, amounts or a profit, depending on PriceForm. They must be
        // turned into prices before o and h are read, as all the sums below work on averages.
        ApplyPositionPriceForm(x, rec, entry);
        const int q0 = x.Quantity;
        const double o = x.OpenAvgPrice, h = x.HoldAvgPrice;
        const bool side = x.Direction == DirectionCode::Long || x.Direction == DirectionCode::Short;
        bool lost = false;
        // The position is split only if its direction is valid, the contract is known and its
        // exchange treats today's positions apart. In every other case it stays one row.
        bool split = side && entry && ExchangeNeedsCloseToday(entry->ExchangeId);
        if (split) {
            int q = 0;
            double p = 0;
            // Yields q, the part held from today's open fills, and p, their price. The fills must
            // already be in the trade book, which is why the positions are queried after them.
            HeldTodayOpenFills(x.Contract, x.Direction, x.HedgeFlag, true, &x, &q, &p);
            q = std::min(q, q0); // today's part is never more than the position
            InvestorPosition_Lite today;
            // The copy is taken before x is reduced to the older part, so both rows share the
            // contract, direction and hedge flag.
            std::memcpy(static_cast<void*>(&today), &x, sizeof(x));
            today.PositionPart = POSITION_TODAY;
            today.Quantity = q;
            today.OpenAvgPrice = today.HoldAvgPrice = today.OpenAvgPriceRef = today.HoldAvgPriceRef = p;
            x.PositionPart = POSITION_OLDER;
            x.Quantity = q0 - q;
            // The older part is what is left after taking today's cost out of the total. For 10 at
            // 100 with 4 from today at 103 that is (1000 - 412) / 6 = 98. If all of it is from
            // today, nothing is left to divide by and the prices are set to 0.
            if (x.Quantity == 0) {
                x.OpenAvgPrice = x.HoldAvgPrice = 0;
            } else {
                x.OpenAvgPrice = (q0 * o - q * p) / (q0 - q);
                x.HoldAvgPrice = (q0 * h - q * p) / (q0 - q);
            }
            x.OpenAvgPriceRef = x.OpenAvgPrice;
            x.HoldAvgPriceRef = x.HoldAvgPrice;
            // A part without quantity gets no row, so a split position gives one or two rows.
            if (x.Quantity > 0 && Positions.Add(x) < 0) lost = true;
            if (today.Quantity > 0 && Positions.Add(today) < 0) lost = true;
        } else {
            int q = 0;
            double p = 0;
            HeldTodayOpenFills(x.Contract, x.Direction, x.HedgeFlag, false, &x, &q, &p);
            // One row keeps the averages as given, and only the reference prices are those of the
            // older part: for 5 at 100 with 2 from today at 103, (500 - 206) / 3 = 98. When
            // today's fills cover the whole position the division is skipped and the references
            // stay as they were.
            if (q < q0) {
                x.OpenAvgPriceRef = (q0 * o - q * p) / (q0 - q);
                x.HoldAvgPriceRef = (q0 * h - q * p) / (q0 - q);
            }
            if (Positions.Add(x) < 0) lost = true;
        }
        PositionsChanged();
        if (lost) {
            if (st.page == 5) {
                char text[160];
                std::snprintf(text, sizeof(text), "内存不足，部分%s未能保存，程序可能无法正常运行。",
                              split ? word.c_str() : "持仓");
                view.SetText(TradeCtl::Label10, text);
            }
            st.positionsLost = 1;
        }
        return;
    }
    // The closing event. Rows are sorted before the list is refilled, and the stop orders are
    // loaded through the hook only now that the positions are complete. Clearing the refresh flag
    // here ends the chain that began with the orders query.
    if (st.positionsLost) TradeLogMessage(TLOG_ERROR, "内存不足，部分持仓未能保存");
    SortPositions();
    UpdateFrozenCloseQty();
    if (auto& f = OrderEntry().loadStopOrders) f(TradeDateNumber());
    view.RefillList(TradeList::Positions);
    view.UpdateSubscription();
    st.refreshing = 0;
    // At login the positions are the last of the three queries, and the bank stage follows.
    if (st.page == 5) StartBankStage();
    PostPeerNotify();
}

// The answer of the query page's 持仓明细, once the reply has ended: the position rows the details have
// priced, and the status line reset; a failure in red. Only while the page waits for it.
void AnswerPositionDetailQuery(const TradeEvent& e) {
    TradePanelView& view = TradeView();
    // The text of the status line is itself the mark that an answer is awaited, so it must stay
    // identical to the text set when the query starts. Both outcomes below overwrite it, which
    // ends the wait.
    if (TradePanel().page != 16 || view.Text(TradeCtl::Label22) != "正在查询持仓明细...") return;
    if (!e.Succeeded()) {
        SetStatus(TradeCtl::Label22, TradeTone::Red, TextOr(e, "查询持仓明细失败。"));
        return;
    }
    std::string text = "持仓明细\n合约 买卖 投保 手数 开仓均价 持仓均价\n";
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const InvestorPosition_Lite& r = Positions.GetData()[i];
        // Rows whose quantity has dropped below 1 are left out of the table.
        if (r.Quantity < 1) continue;
        char row[160];
        std::snprintf(row, sizeof(row), "%.31s %s %s %d %.3f %.3f\n", r.Contract,
                      r.Direction == DirectionCode::Short ? "卖" : "买", r.HedgeFlag == '3' ? "保值" : "投机",
                      static_cast<int>(r.Quantity), r.OpenAvgPrice, r.HoldAvgPrice);
        text += row;
    }
    view.SetText(TradeCtl::XPMemo3, text);
    view.SetText(TradeCtl::Label22, std::string());
}

void OnPositionDetailReply(TradeEvent& e) {
    const auto* data = static_cast<const CXemoPositionField*>(e.Data());
    // An event without data closes the reply, and a failure ends it too; both go to the query
    // page. Each event before that prices one position through OnPositionDetail.
    if (!e.Succeeded() || !data) {
        AnswerPositionDetailQuery(e);
        return;
    }
    if (data->Quantity < 1) return;
    CXemoPositionField rec;
    std::memcpy(&rec, data, sizeof(rec));
    e.Return();
    OnPositionDetail(rec);
}

// ---- the account queries

bool OnStatementQueryReply(TradeEvent& e) {
    OrderEntryServices& services = OrderEntry();
    TradePanelView& view = TradeView();
    // An open report window comes before the query page. The result tells whether anyone took the
    // reply: false means no window was open and the page was not showing.
    if (services.reportWindowOpen && services.reportWindowOpen()) {
        const char* t = e.Text();
        std::string data = t ? t : "";
        std::string utf8 = Utf8Of(data);
        e.Return();
        // A failure that says the statement is not published or not generated yet counts as an
        // answer and is passed on like a statement. The search runs on the UTF-8 text, while the
        // window receives the bytes as they came.
        bool take = (e.Succeeded() && !data.empty()) || utf8.find("未发布") != std::string::npos ||
                    utf8.find("未生成") != std::string::npos;
        if (take) {
            if (services.reportTakeStatement) services.reportTakeStatement(data.c_str());
        } else if (services.reportQueryFailed) {
            services.reportQueryFailed(utf8);
        }
        return true;
    }
    if (TradePanel().page != 16) return false;
    // On success the event's text is the path of a temporary file, not the statement itself.
    if (e.Succeeded() && e.Text()) {
        std::string content;
        TakeLibraryTempFile(e.Text(), &content);
        e.Return();
        view.SetText(TradeCtl::XPMemo3, Utf8Of(content));
        view.XPRadioButton6Click();
        return true;
    }
    SetStatus(TradeCtl::Label22, TradeTone::Red, TextOr(e, "查询结算单失败，系统内存不足。"));
    return true;
}

void OnFundsReply(TradeEvent& e) {
    TradePanelView& view = TradeView();
    const char* path = e.Text();
    if (!e.Succeeded() || !path) {
        SetStatus(TradeCtl::Label22, TradeTone::Red, TextOr(e, "查询失败，系统内存不足。"));
        return;
    }
    CXemoFundsReply funds;
    // The two figures stand right behind the zero that ends the path: after a path of 20
    // characters they start at byte 21. They are copied out because such an address need not be
    // aligned for a double.
    std::memcpy(&funds, path + std::strlen(path) + 1, sizeof(funds));
    std::string content;
    TakeLibraryTempFile(path, &content);
    view.SetText(TradeCtl::XPMemo3, Utf8Of(content));
    // A figure of 0 leaves the order panel as it is.
    if (funds.Available != 0) ShowAvailableFunds(funds.Available);
    ShowBankFunds(funds.FuturesFunds);
    // Return comes only after the file has been read, since path still points into the event.
    e.Return();
    // The status line goes back to the date hint if either of these labels is visible, and is
    // cleared otherwise.
    if (view.Visible(TradeCtl::Label6) || view.Visible(TradeCtl::Label16))
        SetStatus(TradeCtl::Label22, TradeTone::Blue, "日期格式为YYYYMMDD，如20070801。");
    else
        view.SetText(TradeCtl::Label22, std::string());
}

void OnPasswordChanged(TradeEvent& e) {
    if (e.Succeeded()) {
        // The event's value tells which password was changed: 0 the trading password, anything
        // else the funds password.
        Box(e.Value() == 0 ? "修改交易密码成功，下次登录请使用新密码。  "
                           : "修改资金密码成功，下次请使用新密码。",
            "修改密码成功", plat::MB_ICONINFORMATION);
    } else {
        std::string text = TextOr(e, "系统内存不足。  ");
        e.Return();
        Box(text, "修改密码失败", plat::MB_ICONERROR);
    }
    TradeView().RefocusTradePanel();
}

void OnMaxVolumeReply(TradeEvent& e) {
    TradePanelView& view = TradeView();
    const auto* data = static_cast<const CXemoMaxVolumeField*>(e.Data());
    if (!e.Succeeded() || !data) {
        // The normal panel has a line of its own for the failure; the other two panels report it
        // in a box.
        if (OrderUiMode == 0) {
            SetStatus(TradeCtl::Label1005, TradeTone::Red, TextOr(e, "查询可订转数量失败，系统内存不足。"));
        } else if (OrderUiMode == 1 || OrderUiMode == 2) {
            std::string text = TextOr(e, "查询可开数量失败，系统内存不足。  ");
            e.Return();
            Box(text, plat::kTitleInfo, plat::MB_ICONWARNING);
            view.RefocusTradePanel();
        }
        return;
    }
    CXemoMaxVolumeField m;
    std::memcpy(&m, data, sizeof(m));
    e.Return();
    const std::string contract = Field(m.Contract);
    std::string base;
    TradeCtl target = TradeCtl::Label1005;
    if (OrderUiMode == 0) {
        // The user may have changed the panel since the query was sent. The quantity is shown only
        // if contract, offset and hedge flag still match what the panel shows; otherwise base
        // stays empty and the label is left alone.
        const int sel = view.Selected(TradeCtl::ComboBox1002);
        const std::string word = sel >= 0 ? view.ItemText(TradeCtl::ComboBox1002, sel) : std::string();
        bool offset = (m.OffsetFlag == OffsetCode::Open && word == "订立") ||
                      (m.OffsetFlag == OffsetCode::Close && word == OffsetFlagName(OffsetCode::Close)) ||
                      (m.OffsetFlag == OffsetCode::CloseTodayFirst && word == "转今优先");
        if (SameText(contract, view.Text(TradeCtl::ComboBox1001)) && offset &&
            m.HedgeFlag == CurrentHedgeFlag) {
            view.SetTone(TradeCtl::Label1005, TradeTone::Blue);
            base = view.Text(TradeCtl::Label1005);
        }
    } else if (OrderUiMode == 1) {
        target = TradeCtl::Label9;
        if (SameText(contract, view.Text(TradeCtl::ComboBox1)) && m.OffsetFlag == OffsetCode::Open &&
            m.HedgeFlag == CurrentHedgeFlag)
            base = view.Text(TradeCtl::Label9);
    } else if (OrderUiMode == 2) {
        // The quick panel asks the side it shows: the quantity goes to its 可开 label, then the funds.
        if (SameText(contract, view.Text(TradeCtl::XPComboBoxF1)) && m.OffsetFlag == OffsetCode::Open &&
            m.HedgeFlag == CurrentHedgeFlag)
            view.SetText(TradeCtl::LabelF66, Format("%i", m.Quantity));
    }
    // Buy and sell quantities arrive in separate replies and share one line. An open-buy reply of
    // 5 starts it afresh as "可买开:5", and a sell reply of 4 is appended to make "可买开:5 可卖开:4". The
    // buy reply therefore has to come first.
    const bool openBuy = m.OffsetFlag == OffsetCode::Open && m.Direction == DirectionCode::Buy;
    if (!base.empty()) {
        std::string text;
        if (openBuy)
            text = Format("可买开:%i", m.Quantity);
        else if (m.OffsetFlag == OffsetCode::Open)
            text = base + Format(" 可卖开:%i", m.Quantity);
        else if (m.OffsetFlag == OffsetCode::CloseToday)
            text = Format("可转今: %i", m.Quantity);
        else
            text = Format("可平: %i", m.Quantity);
        view.SetText(target, text);
    }
    // After the buy quantity the next query is started through the hook and the funds wait for a
    // later reply. The quick panel asks for one side only, so it goes straight on to the funds.
    if (openBuy && OrderUiMode != 2) {
        if (auto& f = OrderEntry().queryOpenableVolume) f();
        return;
    }
    char date[kTradeDateSize + 1] = {};
    const TraderApiTable& api = TraderApi();
    if (api.GetTradeDate) api.GetTradeDate(date);
    // The funds come back as an event of their own, from which OnFundsReply updates the panel. A
    // missing library function counts as failure code -1; in the normal panel a failure to send
    // shows no box.
    int code = api.QueryTradingAccount ? api.QueryTradingAccount(date, 1) : -1;
    if (code != 0 && (OrderUiMode == 1 || OrderUiMode == 2)) {
        Box(Format("查可用资金失败 (%i) ", code), plat::kTitleInfo, plat::MB_ICONWARNING);
        view.RefocusTradePanel();
    }
}

void OnCfmmcReply(TradeEvent& e) {
    TradePanelView& view = TradeView();
    const auto* data = static_cast<const CXemoCfmmcField*>(e.Data());
    if (!e.Succeeded()) {
        // The failure is shown only while the tab it belongs to is open.
        if (TradePanel().page == 16 && view.Selected(TradeCtl::XPTabControl2) == 1)
            SetStatus(TradeCtl::Label22, TradeTone::Red, TextOr(e, "系统内存不足。"));
        return;
    }
    if (!data) return;
    CXemoCfmmcField field;
    std::memcpy(&field, data, sizeof(field));
    e.Return();
    if (auto& f = OrderEntry().showCfmmcForm) f(field);
}

// ---- the bank transfer

void OnBankBalanceReply(TradeEvent& e) {
    TradePanelView& view = TradeView();
    const auto* data = static_cast<const CXemoBankBalanceField*>(e.Data());
    // Three outcomes: a balance, a success without data, which is only noted in red, and a
    // failure, which also opens a box.
    if (e.Succeeded() && data) {
        double balance = data->Balance;
        e.Return();
        view.SetTone(TradeCtl::LabelBankNotice, TradeTone::Plain);
        view.SetText(TradeCtl::LabelBankNotice, WithdrawLimitNotice());
        view.SetText(TradeCtl::PanelBank3, Money(balance));
        return;
    }
    if (e.Succeeded()) {
        SetStatus(TradeCtl::LabelBankNotice, TradeTone::Red, "查银行资金失败，系统内存不足。");
        return;
    }
    std::string text = TextOr(e, "查银行资金失败，系统内存不足。");
    e.Return();
    SetStatus(TradeCtl::LabelBankNotice, TradeTone::Red, text);
    Box(text, plat::kTitleError, plat::MB_ICONERROR);
}

void OnTransferHistoryReply(TradeEvent& e) {
    TradePanelView& view = TradeView();
    if (!e.Succeeded()) {
        const std::string text = TextOr(e, "查转帐记录失败，系统内存不足。");
        e.Return();
        // The in/out page has no history text: its notice line says it.
        if (InOutPlatformMode())
            SetStatus(TradeCtl::Label30, TradeTone::Red, text);
        else
            view.SetText(TradeCtl::XPMemoBank, text);
        return;
    }
    // On the bank page the whole history is one text file. In the platform mode it comes as one
    // record per event, followed by an event without data.
    if (!InOutPlatformMode()) {
        if (!e.Text()) return;
        std::string content;
        TakeLibraryTempFile(e.Text(), &content);
        e.Return();
        view.SetText(TradeCtl::XPMemoBank, Utf8Of(content));
        return;
    }
    EArray<CXemoTransferDetailField>& history = GetTradeBooks().TransferHistory;
    if (const auto* data = static_cast<const CXemoTransferDetailField*>(e.Data())) {
        history.Add(*data);
        return;
    }
    // Each row is inserted on top, so the list ends up in the reverse of the sorted order, with
    // the last record first.
    SortRecords(history, CompareTransferTime);
    for (int i = 0; i < history.GetCount(); ++i) {
        const CXemoTransferDetailField& d = history.GetData()[i];
        std::vector<std::string> cells = {Field(d.SerialNo),  Field(d.InOut),     Field(d.InOutType),
                                          Field(d.Amount),    Field(d.PayMethod), Field(d.Status),
                                          Field(d.Applicant), Field(d.ApplyTime), Field(d.Remark)};
        for (std::string& c : cells)
            c = Utf8Of(c);
        // The row's data is the record's serial number, not an index into the history as it would
        // be in the orders and trades lists.
        view.InsertListRow(TradeList::InOut, 0, std::atoi(cells[0].c_str()), cells);
    }
    if (history.GetCount() == 0) {
        SetStatus(TradeCtl::Label30, TradeTone::Blue, "无转账记录");
    } else {
        SetStatus(TradeCtl::Label30, TradeTone::Blue, std::string());
        view.MakeListRowVisible(TradeList::InOut, 0);
    }
    PostPeerNotify();
}

void OnTransferReply(TradeEvent& e) {
    TradePanelView& view = TradeView();
    // Both directions share this handler; they differ in the texts and, in the platform mode, in
    // the input field that is cleared.
    const bool toFutures = e.Type() == TRADE_EVT_BANK_TO_FUTURE;
    const bool platform = InOutPlatformMode();
    if (!e.Succeeded()) {
        std::string text = TextOr(e, toFutures ? "转帐（银行转期货）失败，系统内存不足。"
                                               : "转帐（期货转银行）失败，系统内存不足。");
        e.Return();
        SetStatus(platform ? TradeCtl::Label30 : TradeCtl::LabelBankNotice, TradeTone::Red, text);
        Box(text, plat::kTitleError, plat::MB_ICONERROR);
        return;
    }
    std::string text = TextOr(e, toFutures ? "转帐（银行转期货）成功。" : "转帐（期货转银行）成功。");
    e.Return();
    if (platform) {
        view.SetText(toFutures ? TradeCtl::XPEdit7 : TradeCtl::XPPriceEdit1, std::string());
        SetStatus(TradeCtl::Label30, TradeTone::Blue, text);
        // The transfer has changed both balances, so they are marked as still to be queried
        // instead of keeping the old amounts.
        view.SetText(TradeCtl::Panel20, "待查");
        view.SetText(TradeCtl::Panel23, "待查");
    } else {
        view.SetText(TradeCtl::XPPriceEditBank2, std::string());
        SetStatus(TradeCtl::LabelBankNotice, TradeTone::Blue, text);
        view.SetText(TradeCtl::PanelBank2, "待查");
        view.SetText(TradeCtl::PanelBank3, "待查");
    }
}

void OnBankAccountChanged(TradeEvent& e) {
    const auto* data = static_cast<const CXemoTransferBankField*>(e.Data());
    if (!data) return;
    CXemoTransferBankField b;
    std::memcpy(&b, data, sizeof(b));
    e.Return();
    TradePanelView& view = TradeView();
    EArray<CXemoTransferBankField>& banks = GetTradeBooks().BankList;
    // Bank list and combo box run in parallel: one index addresses both, and whatever is added or
    // removed must change in both.
    int i = BankIndex(b.BankId);
    if (i >= 0) {
        CXemoTransferBankField& known = banks.GetData()[i];
        // For a known bank a filled account number replaces the old one, and an empty one means
        // the bank is to be removed.
        if (b.BankAccount[0]) {
            std::memcpy(known.BankAccount, b.BankAccount, sizeof(known.BankAccount));
            view.SetItem(TradeCtl::XPComboBoxBank, i, Utf8Of(FormatBankItem(known)));
            return;
        }
        banks.RemoveAt(i, 1);
        view.DeleteItem(TradeCtl::XPComboBoxBank, i);
        // Removing the selected bank can leave nothing selected; the first one is then chosen if
        // there is any.
        if (view.Selected(TradeCtl::XPComboBoxBank) < 0 && view.ItemCount(TradeCtl::XPComboBoxBank) > 0)
            view.Select(TradeCtl::XPComboBoxBank, 0);
        return;
    }
    std::string key = "B" + Field(b.BankId);
    // The bank's name is looked up in the ini under "B" and its id. PutField keeps 47 bytes of it,
    // leaving room for the terminating zero.
    PutField(b.BankName, plat::IniReadString("Bank", key, "", AccountConsignIni()).substr(0, 48));
    // If the list cannot take the bank, the combo box must not get it either, or their indexes
    // would drift apart.
    if (banks.Add(b) < 0) return;
    view.AddItem(TradeCtl::XPComboBoxBank, Utf8Of(FormatBankItem(b)));
    if (view.ItemCount(TradeCtl::XPComboBoxBank) == 1) view.Select(TradeCtl::XPComboBoxBank, 0);
}

void InstallTradeReplies() {
    SetTradeEventHandler(TRADE_EVT_ORDERS, OnOrdersReply);
    SetTradeEventHandler(TRADE_EVT_ORDER_REPORT, OnOrderReport);
    SetTradeEventHandler(TRADE_EVT_ORDER_ERROR, OnOrderRefused);
    SetTradeEventHandler(TRADE_EVT_CANCEL_ERROR, OnCancelRefused);
    SetTradeEventHandler(TRADE_EVT_TRADES, OnFillsReply);
    SetTradeEventHandler(TRADE_EVT_TRADE_REPORT, OnFillReport);
    SetTradeEventHandler(TRADE_EVT_POSITIONS, OnPositionsReply);
    SetTradeEventHandler(TRADE_EVT_POSITION_DETAIL, OnPositionDetailReply);
    // OnStatementQueryReply returns whether the reply was taken; as an event handler that result
    // is not needed, so the wrapper drops it.
    SetTradeEventHandler(TRADE_EVT_SETTLEMENT, [](TradeEvent& e) { OnStatementQueryReply(e); });
    SetTradeEventHandler(TRADE_EVT_FUNDS, OnFundsReply);
    SetTradeEventHandler(TRADE_EVT_PASSWORD_CHANGED, OnPasswordChanged);
    SetTradeEventHandler(TRADE_EVT_MAX_VOLUME, OnMaxVolumeReply);
    SetTradeEventHandler(TRADE_EVT_CFMMC, OnCfmmcReply);
    SetTradeEventHandler(TRADE_EVT_BANK_BALANCE, OnBankBalanceReply);
    SetTradeEventHandler(TRADE_EVT_TRANSFER_HISTORY, OnTransferHistoryReply);
    SetTradeEventHandler(TRADE_EVT_BANK_TO_FUTURE, OnTransferReply);
    SetTradeEventHandler(TRADE_EVT_FUTURE_TO_BANK, OnTransferReply);
    SetTradeEventHandler(TRADE_EVT_BANK_ACCOUNT_CHANGED, OnBankAccountChanged);
}
