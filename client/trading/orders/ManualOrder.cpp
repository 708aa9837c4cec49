// The manual order routine.
#include "trading/orders/ManualOrder.h"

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
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TraderApi.h"
#include "trading/orders/OrderPrices.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kErrorBox = plat::MB_ICONWARNING | plat::MB_TOPMOST;
const char* const kOrderErrorTitle = "下单出错";
const char* const kExpressWarning = "警告: 按下买入或卖出将直接下单";

// A message box takes the focus from the panel: the price edit gets it back after a price error, the
// order panel after the confirmation.
void PriceErrorRefocus(const OrderPanelControls& c) {
    TradePanelView& v = TradeView();
    if (v.PanelVisible()) v.Focus(c.price);
}
void ConfirmRefocus() {
    TradePanelView& v = TradeView();
    if (v.PanelVisible()) v.FocusOrderPanel();
}

int PriceError(const OrderPanelControls& c, const std::string& text) {
    TradeMessage(text, kOrderErrorTitle, kErrorBox);
    PriceErrorRefocus(c);
    return 0;
}

const char* WordMessage(int word, bool buy) {
    switch (word) {
    case PRICEWORD_OPPONENT:
        return buy ? "卖一价为 0 ，请手工设定下单价格。" : "买一价为 0 ，请手工设定下单价格。";
    case PRICEWORD_QUEUE:
        return buy ? "买一价为 0 ，请手工设定下单价格。" : "卖一价为 0 ，请手工设定下单价格。";
    case PRICEWORD_LAST:
        return "最新价为 0 ，请手工设定下单价格。";
    case PRICEWORD_LIMIT_UP:
        return "涨停价为 0 ，请手工设定下单价格。";
    default:
        return "跌停价为 0 ，请手工设定下单价格。";
    }
}

bool Contains(const std::string& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text.find(w) != std::string::npos) return true;
    return false;
}

// The order's price as the panel gives it: the market, a typed price on the tick grid, or a price word
// with the manual offset and the adjustment it brings, bounded by the rule of order prices.
struct ManualPrice {
    bool market = false;
    double price = 0;
};

// 0 after the error was shown.
int ReadManualPrice(const OrderPanelControls& c, bool buy, const QuotePrices& q, double tick,
                    ManualPrice* out) {
    TradePanelView& v = TradeView();
    out->market = c.hasPriceType && v.Selected(c.priceType) == 1;
    if (out->market) return 1;
    const std::string text = v.Text(c.price);
    const double typed = ParsePrice(text);
    if (typed > 0.0001) {
        if (!OnTick(typed, tick)) return PriceError(c, OffTickMessage(tick, q.decimals));
        out->price = typed;
        return 1;
    }
    const int word = PriceWordOfText(text);
    if (word < 0) return PriceError(c, "请填入正确的下单价格。  ");
    out->price = PriceOfWord(word, buy, q, TradeSettings.UseLastClose != 0);
    if (!(out->price > 0.0001)) return PriceError(c, WordMessage(word, buy));
    if (word <= PRICEWORD_LAST) {
        // The offset and the adjustment move the price off the quote: the price they make is the one
        // checked, within the day's limits and above 0, on the tick grid toward the safe side.
        double price = out->price;
        if (TradeSettings.ManualOffset != 0) price += (buy ? 1 : -1) * TradeSettings.ManualOffset * tick + 1e-7;
        price += (buy ? 1 : -1) * TradeSettings.AutoAdjustPrice * tick;
        const OrderPriceBound bound = BoundOrderPrice(price, buy, q, tick, PriceBasis::Computed);
        if (!bound.Ok()) return PriceError(c, bound.note + "，请手工设定下单价格。  ");
        if (bound.atLimit) TradeLog(TLOG_MESSAGE, "1|" + bound.note);
        out->price = bound.price;
    }
    return 1;
}

// The question before the order goes out; false (and logged) when the user declines.
bool ConfirmManualOrder(const CContractInfo& entry, bool buy, bool market, char offset, int volume,
                        double price) {
    char text[512];
    const char* side = buy ? "买入" : "卖出";
    if (market)
        std::snprintf(text, sizeof(text), "%s %s %s %i手 价格: 市价（任意价），确认吗？  ", entry.Contract,
                      side, OffsetFlagName(offset), volume);
    else
        std::snprintf(text, sizeof(text), "%s %s %s %i手 价格: %.3f，确认吗？  ", entry.Contract, side,
                      OffsetFlagName(offset), volume, price);
    const int answer =
        TradeMessage(text, plat::kTitleConfirm, plat::MB_ICONQUESTION | plat::MB_YESNO | plat::MB_TOPMOST);
    ConfirmRefocus();
    if (answer == plat::IDYES) return true;
    TradeLog(TLOG_MESSAGE, "0|用户放弃下单");
    return false;
}

// An order the trade system refused: the reason shown, with what helps where a close was too large; out of
// hours the order may be kept to go out at the open (1 when kept).
int ManualOrderRefused(const CContractInfo& entry, std::string reason, char direction, char offset,
                       char priceType, double price, int volume) {
    if (size_t at = reason.find("Server message:"); at != std::string::npos) reason.resize(at);
    TradeLogPair(TLOG_ORDER_RESULT, "1||", reason);
    if (offset != OffsetCode::Open &&
        Contains(reason, {"过转让", "超过可转让数量", "超过可转今数量", "大于可转让数量", "超过可平数量"}))
        reason +=
            "\r\n\r\n解决方法：\r\n1. 如持仓数量显示不正确，请在持仓列表中点击鼠标右键，选择“刷新”；\r\n2. "
            "对于上海期货交易所商品，今仓请使用“转今”，昨仓请使用“转让”；\r\n3. "
            "登录交易时，电信用户请选择电信站点，联通用户请选择联通站点。";
    // Out of hours.
    int result = 0;
    if (TradeSettings.Autopending1 != 2 &&
        Contains(reason, {"未处于开盘状态", "不是交易时间", "交易状态是"})) {
        reason += "\r\n\r\n是否将该委托保存，待开盘后自动发出？";
        bool save = TradeSettings.Autopending1 == 1;
        if (!save)
            save = TradeMessage(reason, kOrderErrorTitle,
                                plat::MB_ICONQUESTION | plat::MB_YESNO | plat::MB_TOPMOST) == plat::IDYES;
        if (save) {
            if (AppendOpenTriggerOrder(entry.Contract, entry.ExchangeId, direction, offset, CurrentHedgeFlag,
                                       priceType, price, volume, NextPendingSerial(),
                                       OpenTriggerMaker::Manual)) {
                if (auto& f = OrderEntry().savePendingOrders) f();
                result = 1;
            } else {
                TradeLog(TLOG_MESSAGE, "2|内存不足，添加开盘触发单失败");
                TradeMessage("内存不足，保存委托失败。  ", plat::kTitleError,
                             plat::MB_ICONERROR | plat::MB_TOPMOST);
            }
        }
    } else {
        TradeMessage(reason, plat::kTitleError, kErrorBox);
    }
    return result;
}

} // namespace

OrderPanelControls OrderPanelOfMode(int mode) {
    if (mode == 1)
        return {TradeCtl::ComboBox1, TradeCtl::ComboBox5, TradeCtl::XPEdit1,
                TradeCtl::UpDown1,   TradeCtl::XPEdit2,   true};
    if (mode == 2)
        return {TradeCtl::XPComboBoxF1, TradeCtl::Count,         TradeCtl::XPEditF19,
                TradeCtl::XPUpDownF13,  TradeCtl::XPPriceEditF7, false};
    return {TradeCtl::ComboBox1001, TradeCtl::ComboBox1005, TradeCtl::XPEdit1001,
            TradeCtl::UpDown1001,   TradeCtl::XPEdit1002,   true};
}

unsigned NextPendingSerial() {
    const std::string ini = AccountConsignIni();
    const unsigned n = static_cast<unsigned>(plat::IniReadInt("Config", "Pending", 10000001, ini));
    plat::IniWriteInt("Config", "Pending", static_cast<int>(n + 1), ini);
    return n;
}

bool AppendOpenTriggerOrder(const char* contract, const char* exchange, char direction, char offset,
                            char hedge, char priceType, double price, int volume, unsigned serial,
                            OpenTriggerMaker maker) {
    CXemoOrderField o;
    std::memset(&o, 0, sizeof(o));
    std::strncpy(o.ExchangeId, exchange, sizeof(o.ExchangeId) - 1);
    std::strncpy(o.Contract, contract, sizeof(o.Contract) - 1);
    std::strncpy(o.StatusText, GbkOf("开盘后自动申报").c_str(), sizeof(o.StatusText) - 1);
    std::snprintf(o.OrderRef, sizeof(o.OrderRef), "%u", serial);
    o.Direction = direction;
    o.OffsetFlag = offset;
    o.HedgeFlag = hedge;
    o.SubmitStatus = SubmitStatusCode::InsertSubmitted;
    o.OrderStatus = OrderStatusCode::OpenTrigger;
    o.PriceType = priceType;
    o.LimitPrice = price;
    o.Volume = volume;
    const plat::SystemTime t = plat::GetLocalTime();
    std::snprintf(o.InsertTime, sizeof(o.InsertTime), "%02u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
    EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    if (AppendOrder(book, o) < 0) return false;
    TradeLog(TLOG_PENDING_ORDER,
             std::string(maker == OpenTriggerMaker::OrderTask ? "0|自动|" : "0|手动|") +
                 OrderLogArgs(o.OrderRef, contract, price, direction, offset, hedge, volume));
    SortRecords(book, CompareOrderRef);
    TradeView().RefillList(TradeList::Orders);
    return true;
}

int PlaceManualOrder(bool buy, char offsetFlag, int volumeOverride) {
    TradePanelView& v = TradeView();
    const OrderPanelControls c = OrderPanelOfMode(OrderUiMode);
    // 1. Contract.
    const std::string code = v.Text(c.contract);
    if (code.empty()) return 0;
    const CContractInfo* entry = FindContract(code.substr(0, 31).c_str());
    if (!entry) {
        // A contract the trading server does not list (ended, or not listed yet) takes no order: say so.
        TradeMessage("指定的商品不存在或不可交易。", kOrderErrorTitle, kErrorBox);
        return 0;
    }
    const QuotePrices q = ReadQuotePrices(entry->Security);
    const double tick = entry->PriceTick;
    // 2. Price.
    ManualPrice mp;
    if (!ReadManualPrice(c, buy, q, tick, &mp)) return 0;
    const bool market = mp.market;
    double price = mp.price;
    // 3. Express warning.
    if (TradeSettings.ExpressOrder) {
        v.SetTone(TradeCtl::Label1005, TradeTone::Red);
        v.SetText(TradeCtl::Label1005, kExpressWarning);
        v.SetVisible(TradeCtl::Label1005, true);
    }
    // 4. Quantity.
    int quantity = std::atoi(v.Text(c.quantity).c_str());
    if (quantity < 1) quantity = 1;
    if (quantity <= 32767) v.SetText(c.updown, std::to_string(quantity));
    const int volume = volumeOverride != 0 ? volumeOverride : quantity;
    // 5. The adjustment is in the price of step 2, checked there with the offset.
    // 6. Request log.
    TradeLog(TLOG_ORDER_REQUEST,
             OrderRequestText(entry->Contract, buy ? DirectionCode::Buy : DirectionCode::Sell, offsetFlag,
                              CurrentHedgeFlag, price, volume, "手动"));
    // 7. Close today where the exchange does not keep today's positions apart.
    char offset = offsetFlag;
    if (offset == OffsetCode::CloseToday && !ExchangeNeedsCloseToday(entry->ExchangeId)) {
        TradeLog(TLOG_MESSAGE, std::string("0|市场") + entry->ExchangeId + "无需使用转今，以转让代替");
        offset = OffsetCode::Close;
    }
    // 8. Confirmation.
    if (!TradeSettings.ExpressOrder && !ConfirmManualOrder(*entry, buy, market, offset, volume, price))
        return 0;
    // 9. Send.
    const TraderApiTable& api = TraderApi();
    if (!api.OrderInsert) return 0;
    char ref[32] = {0};
    char buffer[1024] = {0};
    std::snprintf(buffer, sizeof(buffer), "%s", GbkOf("手工下单").c_str());
    const char direction = buy ? DirectionCode::Buy : DirectionCode::Sell;
    // The market only when the user chose it: any other price is above 0 here.
    const char priceType = market ? PriceTypeCode::Market : PriceTypeCode::Limit;
    const int r = api.OrderInsert(entry->Contract, entry->ExchangeId, price, volume, direction, offset,
                                  CurrentHedgeFlag, priceType, ref, buffer);
    // 10. Accepted.
    if (r == 0) {
        TradeLogPair(TLOG_ORDER_RESULT, "0|", ref);
        return 1;
    }
    // 11. Refused; out of hours the order may be kept.
    buffer[sizeof(buffer) - 1] = 0;
    const int result =
        ManualOrderRefused(*entry, Utf8Of(buffer), direction, offset, priceType, price, volume);
    // 12. The focus back to the trading panel.
    if (v.PanelVisible()) v.RefocusTradePanel();
    return result;
}
