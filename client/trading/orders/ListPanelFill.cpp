// The lists fill the order panels.
#include "trading/orders/ListPanelFill.h"

#include "foundation/UtilData.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "trading/connection/TradeText.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeListActions.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TradeRights.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TraderApi.h"
#include "trading/orders/ContractTable.h"
#include "trading/orders/ManualOrder.h"
#include "trading/orders/OrderPanels.h"
#include "trading/orders/OrderPanelsForm.h"
#include "trading/orders/PendingOrders.h"
#include "trading/orders/StopOrderDialog.h"

#include <cstdio>
#include <cstring>

namespace {

// Carries a row of the position, order or trade list into the order panel of the current
// OrderUiMode. A single click loads the contract and lets ContractExit validate it. A double click
// on a position prepares its close, or sends it at once with FastClosePosition; a double click on
// an order prepares the close of a filled opening order or else cancels the order. When a close is
// prepared, the panel's boxes are filled before SetDefaultOrderVolume reads them, and the quick
// deal bar is synchronised last.
TradePanelView& V() {
    return TradeView();
}

// The length is bounded by the array, so a field filled to its last character without an end mark
// is still read correctly.
template <size_t N> std::string Field(const char (&f)[N]) {
    return std::string(f, strnlen(f, N));
}

bool StartsWith(const std::string& s, const char* head) {
    return s.rfind(head, 0) == 0;
}

bool Collapsed() {
    return TradePanel().orderPanelCollapsed != 0;
}

// The contract goes into the contract box of the mode (when it shows another text) and is validated as
// when another part loads it.
void LoadContract(int mode, const std::string& contract) {
    TradePanelView& v = V();
    if (mode == 1) {
        // A row of the contract already shown stops here, so clicking through such rows does not
        // run ContractExit again.
        if (v.Text(TradeCtl::ComboBox1) == contract) return;
        v.SetText(TradeCtl::ComboBox1, contract);
        ContractExit(1, false);
        return;
    }
    if (v.Text(TradeCtl::ComboBox1001) == contract) return;
    v.SetText(TradeCtl::ComboBox1001, contract);
    ContractExit(0, false);
}

// The quick panel takes the contract (its table entry) and validates it.
void LoadQuickContract(const std::string& contract) {
    // A contract missing from the table leaves the box as it was. ContractExit(2, false) is left
    // to the callers, which run it after this.
    if (!FindContract(contract.substr(0, 31).c_str())) return;
    V().SetText(TradeCtl::XPComboBoxF1, contract);
}

// The price edit emptied, the price type limit and applied (the panel of mode 0 or 1).
void LimitPriceEmpty(int mode) {
    TradePanelView& v = V();
    const TradeCtl price = mode == 1 ? TradeCtl::XPEdit2 : TradeCtl::XPEdit1002;
    const TradeCtl type = mode == 1 ? TradeCtl::ComboBox5 : TradeCtl::ComboBox1005;
    v.SetText(price, "");
    v.Select(type, 0);
    // Another price type may have left the edit disabled, so it is enabled explicitly along with
    // the limit type.
    v.SetEnabled(price, true);
    UpdateOrderPanelQuote(OrderPanelStock, nullptr);
}

// The reverse of HedgeFlagOfItem. Item 2 exists only while 套利 is offered, so each box is checked
// on its own and keeps its selection when the item is missing.
void SelectHedgeItem(char hedge) {
    const int item = hedge == HedgeCode::Speculation ? 0 : hedge == HedgeCode::Hedge ? 1 : 2;
    if (item < V().ItemCount(TradeCtl::ComboBoxHedge)) V().Select(TradeCtl::ComboBoxHedge, item);
    if (item < V().ItemCount(TradeCtl::ComboBoxHedge2)) V().Select(TradeCtl::ComboBoxHedge2, item);
}

void SelectOffsetWord(const std::string& word) {
    const int item = FindOffsetItem(word);
    // A word the box does not offer keeps the current item; ApplyOffsetChoice runs either way.
    if (item >= 0) V().Select(TradeCtl::ComboBox1002, item);
    ApplyOffsetChoice();
}

const TradeCtl kKeyboardButtons[] = {TradeCtl::XPButton32, TradeCtl::XPButton2,  TradeCtl::XPButton35,
                                     TradeCtl::XPButton33, TradeCtl::XPButton34, TradeCtl::XPButton37};

// Of the keyboard panel's six order buttons only one stays enabled.
void OnlyKeyboardButton(TradeCtl keep) {
    for (TradeCtl c : kKeyboardButtons)
        V().SetEnabled(c, c == keep);
}

} // namespace

// Direction and part are the words shown in the list, matched by their first character. Only the
// quick panel uses them; the other modes take just the contract, with mode 3 sharing the normal
// panel's box.
void PositionRowSelected(const std::string& contract, const std::string& direction, const std::string& part) {
    if (contract.empty()) return;
    if (OrderUiMode == 2) {
        TradePanelView& v = V();
        LoadQuickContract(contract);
        // The first box takes item 1 for a 买 row and 0 otherwise, the second item 1 for a 今 part
        // and 2 otherwise: a long row of today's part gives 1 and 1.
        v.Select(TradeCtl::XPComboBoxF9, StartsWith(direction, "买") ? 1 : 0);
        v.Select(TradeCtl::XPComboBoxF10, StartsWith(part, "今") ? 1 : 2);
        ContractExit(2, false);
        if (const CContractInfo* e = FindContract(contract.substr(0, 31).c_str()))
            v.SetText(TradeCtl::XPEditF19, std::to_string(e->DefVol));
        return;
    }
    LoadContract(OrderUiMode == 1 ? 1 : 0, contract);
}

void OrderOrTradeRowSelected(const std::string& contract) {
    // Unlike a position row, an order or trade row changes nothing in mode 3.
    if (contract.empty() || OrderUiMode == 3) return;
    if (OrderUiMode == 2) {
        LoadQuickContract(contract);
        ContractExit(2, false);
        return;
    }
    LoadContract(OrderUiMode, contract);
}

void PositionDoubleClicked(int index) {
    if (index < 0 || index >= Positions.GetCount()) return;
    TradePanelView& v = V();
    // A copy, so the steps below keep working with one state of the row whatever they do to
    // Positions.
    const InvestorPosition_Lite p = Positions.GetData()[index];
    const int closable = p.Quantity - p.FrozenQty;
    // Lots already tied up in close orders cannot be closed twice: Quantity 3 with FrozenQty 3
    // leaves 0 and ends with the message, also for the fast close below.
    if (closable <= 0) {
        TradeMessage("现有的转让委托还未成交，持仓被冻结，不可转让。", plat::kTitleInfo,
                     plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
        v.RefocusTradePanel();
        return;
    }
    const bool isLong = p.Direction == DirectionCode::Long;
    if (!isLong && p.Direction != DirectionCode::Short) return;
    // The fast close bypasses the panel entirely: no box is filled and no quantity proposed.
    if (TradeSettings.FastClosePosition) {
        RunQuickTasks(PositionQuickTasks(QUICK_CLOSE, {index}, nullptr));
        return;
    }
    const std::string contract = Field(p.Contract);
    const bool today = p.PositionPart == POSITION_TODAY;
    const int mode = OrderUiMode;
    if (mode == 0 || mode == 3) {
        // The flag is set before the boxes, so when ComboBoxHedge2Change later finds the same flag
        // in the box it returns without proposing a quantity for a half-filled panel.
        CurrentHedgeFlag = p.HedgeFlag;
        SelectHedgeItem(p.HedgeFlag);
        // The older part closes with 转昨 where the box offers it, else with the plain close.
        const bool yesterday = p.PositionPart == POSITION_OLDER && FindOffsetItem("转昨") >= 0;
        SelectOffsetWord(today ? "转今" : yesterday ? "转昨" : OffsetFlagName(OffsetCode::Close));
        v.SetText(TradeCtl::ComboBox1001, contract);
        // Comes before ContractExit so that HedgeChoiceKept is already 1 and a later
        // ApplyContractHedge for a box contract keeps the position's hedge.
        SetHedgeChoice(p.HedgeFlag, p.Contract);
        ContractExit(0, false);
        LimitPriceEmpty(0);
        if (!Collapsed()) {
            v.Focus(TradeCtl::XPEdit1002);
            // Only the button that closes stays enabled: XPButton1033 for a long position,
            // XPButton1032 for a short one.
            v.SetEnabled(TradeCtl::XPButton1032, !isLong);
            v.SetEnabled(TradeCtl::XPButton1033, isLong);
        }
    } else if (mode == 1) {
        CurrentHedgeFlag = p.HedgeFlag;
        SelectHedgeItem(p.HedgeFlag);
        v.SetText(TradeCtl::ComboBox1, contract);
        LimitPriceEmpty(1);
        if (!Collapsed()) {
            v.Focus(TradeCtl::XPEdit2);
            // The part decides as well as the side: a long row of today's part keeps XPButton2, an
            // older or whole long row XPButton35; for a short row it is XPButton34 or XPButton37.
            OnlyKeyboardButton(isLong ? (today ? TradeCtl::XPButton2 : TradeCtl::XPButton35)
                                      : (today ? TradeCtl::XPButton34 : TradeCtl::XPButton37));
        }
        SetHedgeChoice(p.HedgeFlag, p.Contract);
        ContractExit(1, false);
    }
    // Has to follow the offset, contract and hedge, which the rule reads. In the normal panel with
    // 转今, a selected row of 5 lots with 1 frozen and DefCloseVol 3 proposes 3.
    SetDefaultOrderVolume(3);
    SyncQuickDealBar(true, true, true);
    // The first argument is the side of the closing order, so a long position passes false for
    // buy.
    FocusQuickDealBarButton(!isLong, today ? OffsetCode::CloseToday : OffsetCode::Close);
    // Where a single click in a chart's quote takes its price, the cursor waits on the price that closes:
    // the bid for a long position, the ask for a short one.
    if (GrapPriceMode == 1) PointAtChartQuoteCell(p.Security, isLong);
}

void PositionStopsClicked(int index) {
    if (index < 0 || index >= Positions.GetCount()) return;
    if (!HasTradeRight(RIGHT_STOP_ORDERS)) {
        TradeMessage("您没有使用止损止盈的权限。  ", plat::kTitleWarning, plat::MB_ICONWARNING | plat::MB_TOPMOST);
        V().RefocusTradePanel();
        return;
    }
    // The editor gets the live row of Positions, not a copy.
    EditPositionStops(&Positions.GetData()[index]);
}

// The index counts in the order book. The checks run in a fixed order: an order without any
// number, then a filled opening order to close, then whether it can be cancelled, then the
// confirmation.
void OrderDoubleClicked(int index) {
    EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    if (index < 0 || index >= book.GetCount()) return;
    TradePanelView& v = V();
    const CXemoOrderField o = book.GetData()[index];
    const bool openTrigger = o.OrderStatus == OrderStatusCode::OpenTrigger;
    // One of the two numbers is enough to cancel by. An OpenTrigger order is exempt because it is
    // only removed from the book here and needs neither.
    if (!openTrigger && !o.ExchangeOrderNo[0] && !o.OrderRef[0]) {
        TradeMessage("由于委托号为空，撤单失败。  ", "失败", plat::MB_ICONERROR | plat::MB_TOPMOST);
        v.RefocusTradePanel();
        return;
    }
    // A filled opening order: its close is prepared.
    const bool filledOpen =
        o.OffsetFlag == OffsetCode::Open && (o.OrderStatus == OrderStatusCode::AllTraded ||
                                              (o.OrderStatus == OrderStatusCode::Canceled && o.VolumeTraded > 0));
    // An order cancelled after 2 of 5 lots traded counts as filled, since those 2 can be closed.
    // With the setting off, the order goes on to the cancel path.
    if (TradeSettings.ClickOrderToClose && filledOpen) {
        const CContractInfo* e = FindContract(o.Contract);
        // What the order opened is treated as today's position, so exchanges that separate it get
        // 转今. A contract missing from the table falls back to the plain close.
        const bool separate = e && ExchangeNeedsCloseToday(e->ExchangeId);
        const bool buy = o.Direction == DirectionCode::Buy;
        const std::string contract = Field(o.Contract);
        if (OrderUiMode == 0) {
            SelectOffsetWord(separate ? "转今" : OffsetFlagName(OffsetCode::Close));
            v.SetText(TradeCtl::ComboBox1001, contract);
            SetHedgeChoice(o.HedgeFlag, o.Contract);
            ContractExit(0, false);
            LimitPriceEmpty(0);
            if (!Collapsed()) {
                v.Focus(TradeCtl::XPEdit1002);
                // The cursor is only placed on the closing button; the other buttons stay as they
                // are, unlike after a double click on a position.
                v.PutCursorOn(buy ? TradeCtl::XPButton1033 : TradeCtl::XPButton1032);
            }
        } else if (OrderUiMode == 1) {
            v.SetText(TradeCtl::ComboBox1, contract);
            SetHedgeChoice(o.HedgeFlag, o.Contract);
            ContractExit(1, false);
            LimitPriceEmpty(1);
            if (!Collapsed()) {
                v.Focus(TradeCtl::XPEdit2);
                v.PutCursorOn(buy ? (separate ? TradeCtl::XPButton2 : TradeCtl::XPButton35)
                                  : (separate ? TradeCtl::XPButton34 : TradeCtl::XPButton37));
            }
        }
        // The proposal comes from the position row's free lots, not from VolumeTraded: with 3 lots
        // in today's row, 2 more just bought and DefCloseVol 0, it is 5.
        SetDefaultOrderVolume(4);
        SyncQuickDealBar(true, true, true);
        FocusQuickDealBarButton(!buy, separate ? OffsetCode::CloseToday : OffsetCode::Close);
        return;
    }
    if (!IsOrderCancellable(o) && !openTrigger) {
        TradeMessage("撤单失败，委托处于不可撤状态。  ", "失败", plat::MB_ICONERROR | plat::MB_TOPMOST);
        v.RefocusTradePanel();
        return;
    }
    // The question is asked only while DirectCancelOrder is off; any answer but yes leaves the
    // order untouched.
    if (!TradeSettings.DirectCancelOrder &&
        TradeMessage("撤销选中的委托吗？  ", plat::kTitleConfirm,
                     plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_TOPMOST) != plat::IDYES) {
        v.RefocusTradePanel();
        return;
    }
    if (openTrigger) {
        // The order is logged before it leaves the book, and the file is saved after that, so the
        // saved list no longer contains it. No request goes to the trading interface.
        LogPendingOrderDeleted(o);
        book.RemoveAt(index, 1);
        v.RefillList(TradeList::Orders);
        SavePendingOrders();
    } else {
        TradeLog(TLOG_CANCEL_REQUEST, Field(o.OrderRef) + "|手动");
        // OrderAction takes a pointer to a modifiable order, and o is const.
        CXemoOrderField order = o;
        const int r =
            TraderApi().OrderAction ? TraderApi().OrderAction(&order, GbkOf("手工撤单").c_str()) : -1;
        // An unset OrderAction counts as -1 and is handled like a refused request. The result is
        // logged in either case, while the message appears only on page 12.
        if (r != 0) {
            TradeLog(TLOG_CANCEL_RESULT, "1|" + std::to_string(r));
            if (TradePanel().page == 12) {
                char text[64];
                std::snprintf(text, sizeof(text), "撤单出错 (%i) ", r);
                TradeMessage(text, plat::kTitleInfo, plat::MB_ICONERROR | plat::MB_TOPMOST);
            }
            v.RefocusTradePanel();
            return;
        }
    }
    v.RefocusTradePanel();
}
