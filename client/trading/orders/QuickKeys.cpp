// The quick order panel's keys.
#include "trading/orders/QuickKeys.h"

#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeListActions.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TraderApi.h"
#include "trading/orders/OrderPanels.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The key is upper-cased so it compares equal to what QuickKeyCharacter returns. An item for which
// the lookup leaves the key at 0 matches nothing, because OneClickKey turns away a 0 character
// before it compares.
char KeyOfItem(int item) {
    char key = 0;
    int number = 0;
    FindOptionShortcut(item, &key, &number);
    return static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
}

int NumberOfItem(int item) {
    char key = 0;
    int number = 0;
    FindOptionShortcut(item, &key, &number);
    return number;
}

// Shared gate of OneClickKeysActive and QuoteKeysBlocked: the quick layout is chosen, the panel
// has reached page 12 or beyond, and it is not locked.
bool LoggedInQuickLayout() {
    const TradePanelState& st = TradePanel();
    return OrderUiMode == 2 && st.page >= 12 && !st.locked;
}

// The contract-table entry of the contract the strip shows, or null.
const CContractInfo* StripContract() {
    const std::string text = TradeView().Text(TradeCtl::XPComboBoxF1);
    // Only the first 31 bytes of the box's text are looked up.
    return text.empty() ? nullptr : FindContract(text.substr(0, 31).c_str());
}

// Sends through the strip instead of directly: side and price are written into its controls, then
// its order click runs, so offset and quantity are whatever the strip shows.
void OverPriceOrder(int item, const CContractInfo& e) {
    TradePanelView& v = TradeView();
    const bool buy = item == QUICKKEY_BUY_AT_ASK || item == QUICKKEY_BUY_AT_BID;
    const QuotePrices q = ReadQuotePrices(e.Security);
    // The row's two keys share the points of the row's first record.
    const int row = item == QUICKKEY_BUY_AT_ASK || item == QUICKKEY_SELL_AT_BID ? 1 : 2;
    const int points = NumberOfItem(row == 1 ? QUICKKEY_BUY_AT_ASK : QUICKKEY_BUY_AT_BID);
    std::string refusal;
    // OneClickPrice gives 0 for a tick that is not positive, so an entry without one is priced
    // with a tick of 1.
    const double price = OneClickPrice(item, q, e.PriceTick > 0 ? e.PriceTick : 1, points, &refusal);
    if (!refusal.empty()) {
        // The points take the price where no exchange takes it: no order, told as a price error.
        TradeMessage(refusal + "，请手工设定下单价格。  ", "下单出错", plat::MB_ICONWARNING | plat::MB_TOPMOST);
        return;
    }
    v.Select(TradeCtl::XPComboBoxF9, buy ? 0 : 1);
    // The small addition lifts a price that floating point left just under its tick, such as
    // 3519.9999999, before it is formatted. A price of 0, meaning no usable quote, empties the
    // edit.
    v.SetText(TradeCtl::XPPriceEditF7, price > 0 ? FormatPrice(price + 0.000001, q.decimals) : std::string());
    // The strip's own order: its contract, side, offset and quantity, with its checks.
    QuickOrderClick();
}

void CancelOfContract(int item, const CContractInfo& e) {
    const std::string contract = e.Contract;
    CancelOrdersWhere([&](const CXemoOrderField& o) {
        if (!SameContractCode(o.Contract, contract.c_str())) return false;
        if (item == QUICKKEY_CANCEL_OPEN) return o.OffsetFlag == OffsetCode::Open;
        // Closing orders are those with any offset other than open, close-today included.
        if (item == QUICKKEY_CANCEL_CLOSE) return o.OffsetFlag != OffsetCode::Open;
        return true;
    });
}

// Collects indexes into Positions, so the list must not change before they are handed on. An item
// that is neither the long nor the short key takes both directions.
void CloseOfContract(int item, const CContractInfo& e) {
    std::vector<int> rows;
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const InvestorPosition_Lite& p = Positions.GetData()[i];
        if (!SameContractCode(p.Contract, e.Contract) || p.Quantity <= 0) continue;
        if (item == QUICKKEY_CLOSE_LONG && p.Direction != DirectionCode::Long) continue;
        if (item == QUICKKEY_CLOSE_SHORT && p.Direction != DirectionCode::Short) continue;
        rows.push_back(i);
    }
    if (!rows.empty()) QuickPositionAction(QUICK_CLOSE, rows, true);
}

} // namespace

// Main keyboard and numeric pad digits give the same character: VK_NUMPAD0 + 7 becomes '7'. The
// result 0 means the key cannot be a shortcut.
char QuickKeyCharacter(uint32_t vk) {
    if (vk >= '0' && vk <= '9') return static_cast<char>(vk);
    if (vk >= 'A' && vk <= 'Z') return static_cast<char>(vk);
    if (vk >= plat::VK_NUMPAD0 && vk <= plat::VK_NUMPAD0 + 9) return static_cast<char>('0' + vk - plat::VK_NUMPAD0);
    return 0;
}

bool OneClickKeysActive() {
    TradePanelView& v = TradeView();
    return LoggedInQuickLayout() && v.Checked(TradeCtl::XPCheckBoxF5) && v.Visible(TradeCtl::PanelF25);
}

// Moves the quote by points ticks in the direction that favours a fill, then bounds it. With ask
// 3520, tick 1 and 2 points, a buy at the ask starts from 3522; a sell at the ask starts from
// 3518.
double OneClickPrice(int item, const QuotePrices& q, double tick, int points, std::string* refusal) {
    const bool buy = item == QUICKKEY_BUY_AT_ASK || item == QUICKKEY_BUY_AT_BID;
    const bool atAsk = item == QUICKKEY_BUY_AT_ASK || item == QUICKKEY_SELL_AT_ASK;
    const double base = atAsk ? q.ask1 : q.bid1;
    // The negated comparisons also catch NaN. This exit leaves refusal untouched, so the caller
    // sees a missing quote as price 0 without a message.
    if (!(base > 0.0001) || !(tick > 0)) return 0;
    const OrderPriceBound bound =
        BoundOrderPrice(base + (buy ? 1 : -1) * points * tick, buy, q, tick, PriceBasis::Computed);
    if (refusal && !bound.Ok()) *refusal = bound.note;
    return bound.price;
}

// True means the key is used up, even when nothing is sent; false leaves it to the caller.
bool OneClickKey(uint32_t vk, bool repeat) {
    if (!OneClickKeysActive()) return false;
    const char c = QuickKeyCharacter(vk);
    if (!c) return false;
    bool matched = false;
    int fast = -1;
    int direction = -1, offset = -1;
    // The scan does not stop at the first match, since one character may be assigned to several
    // items. For side and offset the last match wins, for orders the first.
    for (int item = 0; item < QUICKKEY_COUNT; ++item) {
        if (KeyOfItem(item) != c) continue;
        matched = true;
        switch (item) {
        case QUICKKEY_BUY:
        case QUICKKEY_SELL:
            direction = item == QUICKKEY_BUY ? 0 : 1;
            break;
        case QUICKKEY_OPEN:
            offset = 0;
            break;
        case QUICKKEY_CLOSE_TODAY:
            offset = 1;
            break;
        case QUICKKEY_CLOSE:
            offset = 2;
            break;
        default:
            if (fast < 0) fast = item;
        }
    }
    if (!matched) return false;
    // A held key is swallowed without acting, so auto-repeat cannot send further orders.
    if (repeat) return true;
    TradePanelView& v = TradeView();
    // A key may stand for a side or an offset and for an order too: the choice comes first, the order
    // goes out with it.
    if (direction >= 0) v.Select(TradeCtl::XPComboBoxF9, direction);
    if (offset >= 0) v.Select(TradeCtl::XPComboBoxF10, offset);
    if (fast < 0) return true;
    const CContractInfo* e = StripContract();
    // Without a known contract the side and offset chosen above stay selected, but no order,
    // cancel or close follows.
    if (!e) return true;
    // The dispatch relies on the numeric order of the items: priced orders up to
    // QUICKKEY_SELL_AT_ASK, then cancels up to QUICKKEY_CANCEL_ALL, then closes. A new item must
    // be placed in its group.
    if (fast <= QUICKKEY_SELL_AT_ASK)
        OverPriceOrder(fast, *e);
    else if (fast <= QUICKKEY_CANCEL_ALL)
        CancelOfContract(fast, *e);
    else
        CloseOfContract(fast, *e);
    return true;
}

// True keeps the key from the quotes. It applies only while the focus is outside the trading panel
// and the strip's check box is set.
bool QuoteKeysBlocked(uint32_t vk, bool focusInTradePanel) {
    if (vk == 0 || focusInTradePanel || !LoggedInQuickLayout()) return false;
    if (!TradeView().Checked(TradeCtl::XPCheckBoxF4)) return false;
    // Zero, Enter, Escape, paging and the arrows still get through; other digits and letters are
    // held back.
    switch (vk) {
    case '0':
    case plat::VK_NUMPAD0:
    case plat::VK_RETURN:
    case plat::VK_ESCAPE:
    case plat::VK_PRIOR:
    case plat::VK_NEXT:
    case plat::VK_LEFT:
    case plat::VK_UP:
    case plat::VK_RIGHT:
    case plat::VK_DOWN:
        return false;
    default:
        return true;
    }
}
