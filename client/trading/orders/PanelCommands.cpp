// The split and close-all commands.
#include "trading/orders/PanelCommands.h"

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "trading/connection/TradeText.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TraderApi.h"
#include "trading/orders/ManualOrder.h"
#include "trading/orders/OrderPanels.h"
#include "trading/orders/OrderTasks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Works from one snapshot: closable lots are summed before the first order goes out, then used up
// in order. Buying 10 against 3 closable short lots of today and 4 older ones sends CloseToday 3,
// Close 4 and Open 3; buying 2 sends a single CloseToday 2.
void SplitOpenClose(bool buy) {
    TradePanelView& v = TradeView();
    // Empty or non-numeric text gives 0, and then neither the loop nor the final open sends
    // anything.
    int volume = std::atoi(v.Text(TradeCtl::XPEdit1001).c_str());
    const std::string contract = v.Text(TradeCtl::ComboBox1001).substr(0, 31);
    // The orders go with the current hedge flag: the rows of the other side held under that flag count,
    // today's and older ones, every row of a part, so the parts add up to the quantity.
    int today = 0, older = 0;
    const char side = buy ? DirectionCode::Short : DirectionCode::Long;
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const InvestorPosition_Lite& r = Positions.GetData()[i];
        if (contract != r.Contract || r.Direction != side || r.HedgeFlag != CurrentHedgeFlag) continue;
        // Frozen lots cannot be closed again, so only the free ones count; a fully frozen row is
        // skipped.
        const int closable = r.Quantity - r.FrozenQty;
        if (closable <= 0) continue;
        (r.PositionPart == POSITION_TODAY ? today : older) += closable;
    }
    for (const auto& [lots, offset] :
         {std::pair{today, OffsetCode::CloseToday}, std::pair{older, OffsetCode::Close}}) {
        if (lots <= 0 || volume <= 0) continue;
        // This part covers all that is left, so the function ends here and nothing is opened.
        if (lots >= volume) {
            PlaceManualOrder(buy, offset, volume);
            return;
        }
        // Going on after a part that was not placed would let the rest open a new position while
        // closable lots remain.
        if (!PlaceManualOrder(buy, offset, lots)) return;
        volume -= lots;
    }
    if (volume > 0) PlaceManualOrder(buy, OffsetCode::Open, volume);
}

void XPCheckBox2Click() {
    TradePanelView& v = TradeView();
    v.SetEnabled(TradeCtl::ComboBox1002, !v.Checked(TradeCtl::XPCheckBox2));
}

// Queues the tasks first and starts the runner once after the loop, so a single pass sees the
// whole set.
void CloseAllPositions() {
    if (Positions.IsEmpty()) return;
    if (TradeMessage("对所有持仓执行转让操作，是否确认？  ", plat::kTitleInfo,
                     plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_TOPMOST) != plat::IDYES)
        return;
    int frozen = 0;
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const InvestorPosition_Lite& r = Positions.GetData()[i];
        // A row with neither direction has no closing side; it is left out of the frozen count
        // too.
        if (r.Direction != DirectionCode::Long && r.Direction != DirectionCode::Short) continue;
        const int available = r.Quantity - r.FrozenQty;
        if (available > 0) {
            const bool longRow = r.Direction == DirectionCode::Long;
            // The zeroed task leaves CancelAfter at 0, so the time-out comes from the setting of
            // its kind, and OrderRef empty, which marks it as not sent.
            OrderScript t = NewOrderTask();
            std::snprintf(t.Contract, sizeof(t.Contract), "%s", r.Contract);
            char text[128];
            std::snprintf(text, sizeof(text), "对 %s(%s) 执行全部转让", r.Contract, longRow ? "买" : "卖");
            // The source text is UTF-8, while the task's Text has to be GBK.
            std::snprintf(t.Text, sizeof(t.Text), "%s", GbkOf(text).c_str());
            t.Direction = longRow ? DirectionCode::Sell : DirectionCode::Buy;
            t.OffsetFlag = r.PositionPart == POSITION_TODAY ? OffsetCode::CloseToday : OffsetCode::Close;
            t.HedgeFlag = r.HedgeFlag;
            t.Volume = available;
            t.TaskKind = TASK_GENERAL;
            t.PriceKind = PRICE_OPPONENT;
            OrderTasks().Add(t);
        }
        // Adds the row's frozen lots: with 5 held and 2 frozen, 3 go into the task and 2 are
        // counted here.
        frozen += r.Quantity - available;
    }
    if (!OrderTasks().IsEmpty())
        StartOrderTasks();
    else if (frozen > 0)
        TradeMessage("现有的转让委托还未成交，持仓被冻结，不可转让。", plat::kTitleInfo,
                     plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
}

void FollowConditionOrder(const std::string& contract) {
    if (contract.empty()) return;
    const int mode = OrderUiMode == 0 ? 0 : 1;
    const TradeCtl box = OrderPanelOfMode(mode).contract;
    TradePanelView& v = TradeView();
    // Stops here when the box already shows the contract, so selecting the same one again does not
    // reload the panel.
    if (v.Text(box) == contract) return;
    // The text must be in the box before ContractExit, which is given only the mode and not the
    // contract.
    v.SetText(box, contract);
    ContractExit(mode, true);
}

void PressOrderPanelButton() {
    TradePanelView& v = TradeView();
    const int code = OffsetCodeOfWord(v.ItemText(TradeCtl::ComboBox1002, v.Selected(TradeCtl::ComboBox1002)));
    if (code < 1 || code > 4) return;
    const bool buy = v.Enabled(TradeCtl::XPButton1032), sell = v.Enabled(TradeCtl::XPButton1033);
    // With both buttons enabled the side is ambiguous, so nothing is pressed.
    if (buy && sell) return;
    NormalOrderButton(buy);
}
