// The contract table, the order defaults and the trading timer.
#include "trading/orders/ContractTable.h"

#include "foundation/BaseLib.h"
#include "marketdata/StockLookup.h"
#include "platform/Text.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/OrderEntryServices.h"
#include "trading/connection/TradeAccount.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TraderApi.h"
#include "trading/orders/OrderPanels.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

// Builds the contract table from the last instrument list and keeps what depends on it in step:
// the handles of the positions and the order panel, the proposed quantity and the hedge boxes.
// RebuildContractTable replaces the table first and then looks the handles up again. For the
// quantity, SetDefaultOrderVolume gathers the active panel's controls into an OrderDefaultsInput,
// and DefaultOrderVolume decides from that and Positions. Hedge changes pass through
// ComboBoxHedge2Change, which stores CurrentHedgeFlag and proposes a new quantity when the flag
// changed. OnTradeTimer drives the periodic checks.
STKPTR OrderPanelStock;
int PositionRequeryTicks = 0;
int HedgeChoiceKept = 0;

namespace {

bool IsFuturesMarketIndex(int m) {
    for (int i = 0; i < GetFuturesMarketCount(); ++i)
        if (GetFuturesMarketIndex(i) == m) return true;
    return false;
}

// Overwrites the handle byte for byte, so no assignment operator of STKPTR takes part.
void SetSecurity(STKPTR& slot, const STKPTR& value) {
    std::memcpy(static_cast<void*>(&slot), &value, sizeof(value));
}

// The closable quantity c capped by the product's default close quantity; -1 for no value.
int Capped(const CContractInfo* entry, int c) {
    // Zero counts as no value, so a fully frozen row sends the caller to its fallback. With
    // DefCloseVol 3, c = 5 gives 3 and c = 2 gives 2; DefCloseVol 0 means no cap.
    if (c <= 0) return -1;
    return entry->DefCloseVol != 0 && entry->DefCloseVol < c ? entry->DefCloseVol : c;
}

bool IsCloseWord(const std::string& w) {
    return w == "转今优先" || w == "转让" || w == "转今" || w == "转昨";
}

// The capped closable of a double-clicked completed opening order, -1 for no value.
int ClosableOfOrder(const OrderDefaultsInput& in) {
    const CXemoOrderField* o = in.order;
    if (!o || !TradeSettings.ClickOrderToClose || o->OffsetFlag != OffsetCode::Open) return -1;
    bool done = o->OrderStatus == OrderStatusCode::AllTraded ||
                (o->OrderStatus == OrderStatusCode::Canceled && o->VolumeTraded > 0);
    if (!done || !SameContractCode(o->Contract, in.entry->Contract)) return -1;
    // A bought opening order built a long position, so the row to close has the order's own side,
    // not the opposite one.
    char side = o->Direction == DirectionCode::Buy ? DirectionCode::Long : DirectionCode::Short;
    int c = ClosableVolume(in.entry, side, in.hedge, POSITION_TODAY, true);
    // Only a missing today row (-1) leads on to the whole or older one. A today row with all lots
    // frozen returns 0, which Capped turns into no value.
    if (c == -1) c = ClosableVolume(in.entry, side, in.hedge, POSITION_WHOLE, true);
    return Capped(in.entry, c);
}

// A selected row of another contract gives -1, since the list selection and the contract box can
// differ.
int ClosableOfPosition(const OrderDefaultsInput& in) {
    const InvestorPosition_Lite* p = in.position;
    if (!p || !SameContractCode(p->Contract, in.entry->Contract)) return -1;
    return Capped(in.entry, p->Quantity - p->FrozenQty);
}

struct PanelControls {
    TradeCtl contract, quantity, updown, hedge;
};

// Modes other than 1 and 2 use the normal panel's controls. The hedge comes from ComboBoxHedge or
// ComboBoxHedge2 depending on the mode, so both boxes have to show the same item.
PanelControls ControlsOfMode(int mode) {
    if (mode == 1)
        return {TradeCtl::ComboBox1, TradeCtl::XPEdit1, TradeCtl::UpDown1, TradeCtl::ComboBoxHedge};
    if (mode == 2)
        return {TradeCtl::XPComboBoxF1, TradeCtl::XPEditF19, TradeCtl::XPUpDownF13, TradeCtl::ComboBoxHedge};
    return {TradeCtl::ComboBox1001, TradeCtl::XPEdit1001, TradeCtl::UpDown1001, TradeCtl::ComboBoxHedge2};
}

// Only the first two characters count, so IF2406 matches as IF does. With anyCase the mixed form
// If matches too; IH counts only when withIH is set.
bool ArbitrageOffered(const char* code, bool anyCase, bool withIH) {
    std::string two(code, strnlen(code, 2));
    if (anyCase)
        for (char& c : two)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (two == "IF" || two == "TF" || (withIH && two == "IH")) return true;
    return !anyCase && (two == "if" || two == "tf");
}

// 套利 joins both hedge boxes, or leaves them.
void OfferArbitrage(bool offered, bool resetSelection) {
    TradePanelView& view = TradeView();
    for (TradeCtl box : {TradeCtl::ComboBoxHedge, TradeCtl::ComboBoxHedge2}) {
        // The item count is the state: a third item is 套利 at index 2, so repeated calls neither
        // add it twice nor delete another item.
        const int n = view.ItemCount(box);
        if (offered && n < 3) view.AddItem(box, "套利");
        if (!offered && n > 2) {
            // The selection moves to item 0 while item 2 still exists; without resetSelection it
            // is left to the caller.
            if (resetSelection) view.Select(box, 0);
            view.DeleteItem(box, 2);
        }
    }
}

} // namespace

// Does nothing without an investor id or for a market that is not a futures market. The new table
// has to be in place before the lookups below, because FindContract reads it.
void RebuildContractTable(int marketIndex) {
    if (TradeInvestorId().empty() || !IsFuturesMarketIndex(marketIndex)) return;
    const std::string ini = TradeAccountFile("Consign.ini");
    const std::vector<CXemoInstrumentField>& instruments = GetTradeBooks().Instruments;
    std::vector<CContractInfo> entries;
    entries.reserve(instruments.size());
    for (const CXemoInstrumentField& in : instruments) {
        CContractInfo e;
        if (MakeContractInfo(in, ini, &e)) entries.push_back(e);
    }
    // Pointers into the old table, such as a kept FindContract result, must not be used past this
    // call.
    FreeContractTable();
    // Room for at least one entry is requested, so an empty list still gets a block and becomes a
    // table of count 0. When MemAlloc fails no table is set, yet the steps below still run.
    auto* block =
        static_cast<CContractInfo*>(MemAlloc(sizeof(CContractInfo) * std::max<size_t>(1, entries.size())));
    if (block) {
        std::memcpy(static_cast<void*>(block), entries.data(), sizeof(CContractInfo) * entries.size());
        SetContractTable(block, static_cast<int>(entries.size()));
    }
    if (auto& f = OrderEntry().loadAutoStops) f();
    RefreshContractLists();
    // Every handle held is looked up again by its contract's code: the reloaded market's indexes belong to
    // its new list, and a contract no market lists any more (it has ended) gets no handle, so that nothing
    // shows another security's prices under its name.
    for (int i = 0; i < Positions.GetCount(); ++i) {
        InvestorPosition_Lite& row = Positions.GetData()[i];
        SetSecurity(row.Security, FindTradeCodeSecurity(row.Contract));
    }
    PositionsChanged();
    if (auto& f = OrderEntry().refreshConditionOrderSecurities) f();
    // The order panel's contract is the one in its box: looked up there again, or none.
    if (OrderPanelStock.IsValid()) {
        const std::string text = TradeView().Text(ControlsOfMode(OrderUiMode).contract);
        const CContractInfo* e = text.empty() ? nullptr : FindContract(text.substr(0, 31).c_str());
        SetSecurity(OrderPanelStock, e ? e->Security : STKPTR());
        UpdateOrderPanelQuote(OrderPanelStock, nullptr);
    }
    TradeView().RefillList(TradeList::Positions);
    TradeView().UpdateSubscription();
}

// Takes the first matching row and does not add rows up: Quantity 5 with FrozenQty 2 returns 3. A
// result of 0 means a row with nothing free, -1 no row at all, and ClosableOfOrder relies on the
// difference.
int ClosableVolume(const CContractInfo* entry, char direction, char hedge, int partKind,
                   bool matchDirection) {
    if (!entry) return -1;
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const InvestorPosition_Lite& r = Positions.GetData()[i];
        if (!SameContractCode(r.Contract, entry->Contract) || r.HedgeFlag != hedge) continue;
        if (matchDirection && r.Direction != direction) continue;
        const bool today = r.PositionPart == POSITION_TODAY;
        if (today == (partKind == POSITION_TODAY)) return r.Quantity - r.FrozenQty;
    }
    return -1;
}

// The reason picks the rule and -1 marks a rule that gave nothing. In mode 1 with reason 3, a
// selected row of 4 lots with 1 frozen and DefCloseVol 2 gives min(3, 2) = 2.
int DefaultOrderVolume(const OrderDefaultsInput& in) {
    if (!in.entry || in.mode == 2) return 1;
    const CContractInfo* e = in.entry;
    int q = -1;
    if (in.mode == 1) {
        switch (in.reason) {
        case 3:
            q = in.position ? ClosableOfPosition(in) : e->DefVol;
            // A row was selected but is of another contract or fully frozen: a close is still
            // meant, so the close default applies and not DefVol.
            if (in.position && q < 0) q = e->DefCloseVol;
            break;
        case 4:
            q = ClosableOfOrder(in);
            if (q < 0) q = e->DefVol;
            break;
        default:
            q = e->DefVol;
        }
    } else {
        const bool closeWord = IsCloseWord(in.offsetWord);
        switch (in.reason) {
        case 3:
            q = closeWord ? ClosableOfPosition(in) : e->DefVol;
            if (closeWord && q < 0) q = e->DefCloseVol;
            break;
        case 4:
            q = closeWord ? ClosableOfOrder(in) : e->DefVol;
            if (closeWord && q < 0) q = e->DefCloseVol;
            break;
        default: {
            const bool today = in.offsetWord == "转今";
            if (today || in.offsetWord == OffsetFlagName(OffsetCode::Close)) {
                // The direction passed as 0 is ignored because matchDirection is false: the first
                // row of the contract, hedge and part counts, long or short.
                q = Capped(e, ClosableVolume(e, 0, in.hedge, today ? POSITION_TODAY : POSITION_WHOLE, false));
                if (q < 0) q = e->DefCloseVol;
            } else {
                q = e->DefVol;
            }
        }
        }
    }
    // Also catches product defaults of 0, so the panel is never given less than 1.
    return q > 0 ? q : 1;
}

// Works from what the controls and lists show at the moment of the call, so a caller sets
// contract, offset and hedge first.
void SetDefaultOrderVolume(int reason) {
    TradePanelView& view = TradeView();
    const PanelControls c = ControlsOfMode(OrderUiMode);
    OrderDefaultsInput in;
    in.mode = OrderUiMode;
    in.reason = reason;
    in.hedge = HedgeFlagOfItem(view.Selected(c.hedge));
    in.entry = FindContract(view.Text(c.contract).substr(0, 31).c_str());
    const int offset = view.Selected(TradeCtl::ComboBox1002);
    in.offsetWord = offset >= 0 ? view.ItemText(TradeCtl::ComboBox1002, offset) : std::string();
    const int row = view.ListSelected(TradeList::Positions);
    if (row >= 0 && row < Positions.GetCount()) in.position = &Positions.GetData()[row];
    const int selected = view.ListSelected(TradeList::Orders);
    // The list item carries the order's index in the order book; the row number is not that index.
    // An index outside the book leaves in.order null.
    const intptr_t order = selected >= 0 ? view.ListData(TradeList::Orders, selected) : -1;
    const EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    if (order >= 0 && order < book.GetCount()) in.order = &book.GetData()[order];
    const std::string q = std::to_string(DefaultOrderVolume(in));
    view.SetText(c.quantity, q);
    view.SetText(c.updown, q);
}

// Anything but 0 and 1 gives arbitrage, a negative item included.
char HedgeFlagOfItem(int item) {
    if (item == 0) return HedgeCode::Speculation;
    if (item == 1) return HedgeCode::Hedge;
    return HedgeCode::Arbitrage;
}

void ComboBoxHedge2Change() {
    TradePanelView& view = TradeView();
    const int item = view.Selected(TradeCtl::ComboBoxHedge2);
    const char flag = HedgeFlagOfItem(item);
    // An unchanged flag ends here, so a quantity already in the panel is not replaced.
    if (flag == CurrentHedgeFlag) return;
    CurrentHedgeFlag = flag;
    view.Select(TradeCtl::ComboBoxHedge, item);
    SetDefaultOrderVolume(2);
}

void SetHedgeChoice(char hedge, const char* contract) {
    TradePanelView& view = TradeView();
    const int index = hedge == HedgeCode::Arbitrage ? 2 : hedge == HedgeCode::Hedge ? 1 : 0;
    // 套利 has to be offered first, or index 2 would not exist for an arbitrage position in IF, TF
    // or IH. For other contracts the count check below then leaves the selection alone.
    OfferArbitrage(ArbitrageOffered(contract, true, true), false);
    if (index < view.ItemCount(TradeCtl::ComboBoxHedge2)) {
        view.Select(TradeCtl::ComboBoxHedge, index);
        view.Select(TradeCtl::ComboBoxHedge2, index);
    }
    ComboBoxHedge2Change();
    // While this is 1, ApplyContractHedge returns early for a contract chosen in a box, so the
    // product default does not replace the choice.
    HedgeChoiceKept = 1;
}

void ApplyContractHedge(const CContractInfo* entry, bool fromStock) {
    // A security loaded from a view that is no contract counts as a contract without 套利.
    if ((!entry && !fromStock) || (!fromStock && HedgeChoiceKept != 0)) return;
    TradePanelView& view = TradeView();
    OfferArbitrage(entry && ArbitrageOffered(entry->Contract, false, false), fromStock);
    // A default outside the box is skipped: DefaultHeage 2 with only two items keeps the current
    // selection.
    if (entry && entry->DefaultHeage >= 0 && entry->DefaultHeage < view.ItemCount(TradeCtl::ComboBoxHedge2)) {
        view.Select(TradeCtl::ComboBoxHedge, entry->DefaultHeage);
        view.Select(TradeCtl::ComboBoxHedge2, entry->DefaultHeage);
    }
    ComboBoxHedge2Change();
    if (!fromStock) HedgeChoiceKept = 0;
}

void RequeryEstimatedPositions() {
    if (TradePanel().page < 12) return;
    // Counts only on pages from 12 on; the calls go 1, 2, 3 and the third one queries and starts
    // again from 0.
    if (++PositionRequeryTicks < 3) return;
    PositionRequeryTicks = 0;
    const TraderApiTable& api = TraderApi();
    if (!api.QuerySinglePosition) return;
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const InvestorPosition_Lite& r = Positions.GetData()[i];
        if (r.PositionEstimated) api.QuerySinglePosition(r.Contract, r.Direction, r.HedgeFlag, 1);
    }
}

// The two services are optional and skipped while unset; the position re-query between them does
// its own counting.
void OnTradeTimer() {
    OrderEntryServices& services = OrderEntry();
    if (services.checkOrderTaskTimeouts) services.checkOrderTaskTimeouts();
    RequeryEstimatedPositions();
    if (services.checkTimedConditionOrders) services.checkTimedConditionOrders();
}
