// The order panels' mechanics.
#include "trading/orders/OrderPanels.h"
#include "foundation/TypedNumber.h"
#include "trading/orders/PanelCommands.h"

#include "foundation/PriceText.h"
#include "foundation/UtilData.h"
#include "platform/Clock.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "trading/connection/TradeText.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/PeerLink.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeListActions.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TraderApi.h"
#include "trading/orders/ContractTable.h"
#include "trading/orders/ManualOrder.h"
#include "trading/orders/OrderPrices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Keeps the controls of the order panels in step with one chosen contract and turns clicks into
// queries and orders, for the layout in OrderUiMode. A contract comes in by typing
// (ContractChanged, then ContractExit) or from a view (FillOrderPanelFromStock), is stored in
// OrderPanelStock through SetStock, and UpdateOrderPanelQuote then derives the price texts from
// it. Order buttons end in PlaceManualOrder, except on the quick panel, which calls OrderInsert
// itself. The quick-deal bar holds a second copy of the fields, copied either way by the two Sync
// functions. The globals below carry price words, hints and query timing between these calls.
int NormalPriceWord = 0;
// The word the keyboard panel's price edit falls back to when it holds no typed number, as an
// index KeyboardWord understands: 0 is 对手价, 1 is 挂单价. FillOrderPanelFromStock and the login reset
// load it from DefaultPrice; NormalPriceWord plays the same part for the normal panel and is
// reloaded by NormalReset.
int KeyboardPriceWord = 0;
// 0 means that no query has been stamped yet, which is why the code that stores a tick count turns
// a real 0 into 1.
uint32_t LastVolumeQueryTick = 0;
std::string LastVolumeQueryContract;
// In milliseconds; the messages divide it by 1000, so 3000 reads as 3 seconds.
// ApplyOrderPanelSettings replaces this starting value.
uint32_t VolumeQueryIntervalMs = 3000;
std::string BuyHint, SellHint;
// Null until some other code installs a handler; LinkViews tests it before the call.
void (*LinkViewsToStock)(const STKPTR& s) = nullptr;

namespace {

const char* const kExpressWarning = "警告: 按下买入或卖出将直接下单";
constexpr uint32_t kBox = plat::MB_ICONWARNING | plat::MB_TOPMOST;

TradePanelView& V() {
    return TradeView();
}

bool PanelHasStock() {
    return OrderPanelStock.IsValid();
}

// A linear search that returns a pointer into ContractTable, so the result is good only while that
// table stays as it is. The IsValid test keeps an empty security from matching an entry, whatever
// SameStock says of two empty ones.
const CContractInfo* EntryOfStock(const STKPTR& s) {
    for (int i = 0; i < ContractTable.count; ++i)
        if (SameStock(ContractTable.entries[i].Security, s) && s.IsValid()) return &ContractTable.entries[i];
    return nullptr;
}

// Moves the value a millionth away from zero before formatting. A number that binary floating
// point holds a hair too low, such as 0.29 * 100 = 28.999999999999996, thus reaches FormatPrice
// just above 29 and not just below it.
std::string Price(double p, int decimals) {
    return FormatPrice(p + (p >= 0 ? 0.000001 : -0.000001), decimals);
}

void SetStock(const STKPTR& s) {
    // The comparison has to come before the copy, since afterwards the two are the same. Storing
    // the same security again, or an empty one, leaves the subscription alone.
    const bool changed = !SameStock(s, OrderPanelStock);
    std::memcpy(static_cast<void*>(&OrderPanelStock), &s, sizeof(s));
    // The panel's contract joins the quotes the program subscribes.
    if (changed && s.IsValid()) TradeView().UpdateSubscription();
}

// BuyHint and SellHint keep their leading '^' while the controls get the text without it: "^3500"
// is shown as "3500". The empty test is needed because substr(1) throws on an empty string.
void SetHints(const std::string& buy, const std::string& sell) {
    BuyHint = buy;
    SellHint = sell;
    V().SetText(TradeCtl::Hint1032, buy.empty() ? "" : buy.substr(1));
    V().SetText(TradeCtl::Hint1033, sell.empty() ? "" : sell.substr(1));
}

// With the setting off the status line keeps its words, so a caller that wants it empty clears it
// first, as FillOrderPanelFromStock does. With the setting on, whatever the line said is
// overwritten.
void ExpressWarning() {
    if (!TradeSettings.ExpressOrder) return;
    V().SetTone(TradeCtl::Label1005, TradeTone::Red);
    V().SetText(TradeCtl::Label1005, kExpressWarning);
    V().SetVisible(TradeCtl::Label1005, true);
}

void WordHints(int word, const QuotePrices& q) {
    const bool fallback = TradeSettings.UseLastClose != 0;
    // A word outside 0 to 4 leaves the hints as they are; a caller that wants them gone calls
    // SetHints with empty texts.
    if (word < 0 || word > 4) return;
    const double b = PriceOfWord(word, true, q, fallback), s = PriceOfWord(word, false, q, fallback);
    SetHints("^" + Price(b, q.decimals), "^" + Price(s, q.decimals));
}

// Index 2 and every unknown index give 最新价, so the result is never null, unlike that of
// PriceWordText, which the callers test.
const char* KeyboardWord(int index) {
    switch (index) {
    case 0:
        return "对手价";
    case 1:
        return "挂单价";
    case 3:
        return "涨停价";
    case 4:
        return "跌停价";
    default:
        return "最新价";
    }
}

// One order button of the keyboard panel with the side and offset it stands for. '0' opens, '3'
// closes today's position and '1' is the plain close, matching the buttons LoadOrderIntoPanel
// picks for those offsets.
struct KeyDef {
    TradeCtl ctl;
    bool buy;
    char offset;
};
// The position is the key number less one, so the order of the rows matters: key 1 is kKeys[0],
// buy to open, and key 2 is kKeys[1], sell with '3'. KeyboardButtonKey and KeyboardOrderKey both
// count on it.
const KeyDef kKeys[6] = {{TradeCtl::XPButton32, true, '0'},  {TradeCtl::XPButton2, false, '3'},
                         {TradeCtl::XPButton35, false, '1'}, {TradeCtl::XPButton33, false, '0'},
                         {TradeCtl::XPButton34, true, '3'},  {TradeCtl::XPButton37, true, '1'}};
void EnableKeyboardButtons() {
    for (const KeyDef& k : kKeys)
        V().SetEnabled(k.ctl, true);
}

// The order buttons of the panel of the mode enabled again: the six of the keyboard panel, 买入 and 卖出 of
// the normal one (a double click on a list row may have left only one of them).
void EnableOrderButtons(int mode) {
    if (mode == 1) {
        EnableKeyboardButtons();
    } else if (mode == 0) {
        V().SetEnabled(TradeCtl::XPButton1032, true);
        V().SetEnabled(TradeCtl::XPButton1033, true);
    }
}

// In the arbitrage layout the positions list goes back to its 持仓 tab.
void ShowPositionsTabInArbitrage() {
    if (OrderUiMode == 3 && !V().Checked(TradeCtl::XPPushRadioButton1))
        V().SetChecked(TradeCtl::XPPushRadioButton1, true);
}

// Resets the quick-deal bar's copy of the panel when the contract is not one.
void EmptyPanelSecurity() {
    SetStock(STKPTR());
}

const char* const kNotTradable = "指定的商品不存在或不可交易。";

// The line of the mode's panel that tells of its contract: the normal panel's status line, the keyboard
// panel's openable line, the quick panel's openable figure.
TradeCtl ContractLineOfMode(int mode) {
    return mode == 1 ? TradeCtl::Label9 : mode == 2 ? TradeCtl::LabelF66 : TradeCtl::Label1005;
}

// A security the trading system does not trade was handed to the panel: its contract box shows the
// security's code, and the panel's line says that it cannot be traded.
void ShowNotTradable(const STKPTR& s) {
    TradePanelView& v = V();
    const OrderPanelControls c = OrderPanelOfMode(OrderUiMode);
    const STKTRADECODE* tc = s.GetTradeCode();
    const STKINFO* info = s.GetInfo();
    // The trading code is preferred, then the code of the security's info record; with neither,
    // the contract box is left empty.
    std::string code = tc && tc->code[0] ? Utf8OfField(tc->code) : info ? Utf8OfField(info->code) : std::string();
    v.SetText(c.contract, code);
    const TradeCtl line = ContractLineOfMode(OrderUiMode);
    v.SetTone(line, TradeTone::Red);
    v.SetText(line, OrderUiMode == 0 ? kNotTradable : "不可交易");
    v.SetVisible(line, true);
}

// The panels' lines back in their own colour for the contract that comes.
void PlainContractLines() {
    // Label1005 is not in this list because the places here that write words into it set its tone
    // as well.
    for (TradeCtl c : {TradeCtl::Label9, TradeCtl::LabelF66})
        V().SetTone(c, TradeTone::Plain);
}

// The peer trading program is asked to show the security too (its trading code; for the markets 2200
// and 2201 a six-character code also in its five-character form, the third character dropped).
void TellPeer(const STKPTR& s, uint8_t flag, double price) {
    // The market index is checked against the count before it is used on MarketTable. The tests
    // that follow drop securities without a trading code or of a class the market does not trade,
    // so the peer hears nothing of them.
    if (!s.IsValid() || s.market >= GetMarketCount()) return;
    const TMarketData* m = MarketTable.markets[s.market].get();
    const STKINFO* info = s.GetInfo();
    if (!m || !info || !m->tradeCodes || !m->IsTradableClass(info->classIndex)) return;
    const STKTRADECODE* tc = s.GetTradeCode();
    if (!tc || !tc->code[0]) return;
    char code[32] = {}, second[32] = {};
    // strnlen stops at the end of the field when the code fills it without a terminating zero; the
    // zeroed buffer then supplies the terminator.
    std::memcpy(code, tc->code, strnlen(tc->code, sizeof(tc->code)));
    // Worked through with "AB2409": the first two characters are kept, the third character "2" is
    // skipped and "409" follows, which gives "AB409". For other markets or lengths the second code
    // stays empty.
    if ((m->marketCode == 2200 || m->marketCode == 2201) && std::strlen(code) == 6) {
        std::memcpy(second, code, 2);
        std::memcpy(second + 2, code + 3, 3);
    }
    ThePeerLink().SendCode(code, second, flag, 0, price);
}

// True while the views follow the panel's contract: what they load back into the panel meanwhile (a
// quote list that changes its tab selects another row first) is the panel's own echo and is ignored.
bool g_linkingViews = false;

void LinkViews(const STKPTR& s) {
    // The flag is tested as well as set, so a view that leads back here during the callback does
    // not start a second round. FillOrderPanelFromStock looks at the same flag and then changes
    // nothing.
    if (!TradeSettings.SyncContract || !LinkViewsToStock || g_linkingViews) return;
    g_linkingViews = true;
    LinkViewsToStock(s);
    g_linkingViews = false;
}

// The option-shortcut record of a slot: its key character (0 when none) and its number.
char ShortcutKey(int slot, int* number = nullptr) {
    // Both values start at 0, which is what the caller gets if the lookup writes nothing.
    char key = 0;
    int n = 0;
    FindOptionShortcut(slot, &key, &n);
    if (number) *number = n;
    return key;
}

// A slot with the key B turns 买入 into "B.买入"; without a key the word stays bare. The quick panel
// reads its boxes by item index, so the prefix does not disturb the choice.
std::string ShortcutWord(int slot, const char* word) {
    const char key = ShortcutKey(slot);
    if (!key) return word;
    char text[32];
    std::snprintf(text, sizeof(text), "%c.%s", key, word);
    return text;
}

} // namespace

namespace {

// The openable-quantity query a contract change started before the contract's quote had a price: it is
// asked again, once, when the panel's quote brings one (a contract no view shows has no quote until the
// subscription brings it). One at a time; a newer query of any kind takes its place.
struct PendingVolumeQuery {
    bool set = false;
    // The layout is kept with the query so that a quote arriving after a change of layout does not
    // ask it on the wrong panel's controls.
    int mode = 0;
    char direction = '0';
} PendingQuery;

void AskAgainWithTheQuote(int mode, char direction) {
    PendingQuery = {true, mode, direction};
}

} // namespace

// False while the panel is empty, even for an empty s.
bool IsOrderPanelStock(const STKPTR& s) {
    return OrderPanelStock.IsValid() && SameStock(s, OrderPanelStock);
}

// Redraws the price edit and the price texts of the current layout, then the bar's price. The
// panel is compared with OrderPanelStock, so a new contract must go through SetStock before this
// is called with it. A quote of another security changes no panel field; with an empty panel any
// call, usually one with an empty STKPTR, draws the empty state. The quote may be null and is
// simply passed on to ReadQuotePrices.
void UpdateOrderPanelQuote(const STKPTR& s, const STKQUOTE* quote) {
    if (!ContractTable.entries) return;
    TradePanelView& v = V();
    const bool mine = PanelHasStock() && SameStock(s, OrderPanelStock);
    if (OrderUiMode == 0 || OrderUiMode == 3) {
        if (!PanelHasStock()) {
            // Without a contract the price edit keeps the panel's price word, as the login puts it there
            // (a typed price went with its contract); the buttons show no price.
            const char* word = PriceWordText(NormalPriceWord);
            v.SetText(TradeCtl::XPEdit1002, word && v.Selected(TradeCtl::ComboBox1005) != 1 ? word : "");
            SetHints("", "");
        } else if (mine) {
            const QuotePrices q = ReadQuotePrices(s, quote);
            const std::string text = v.Text(TradeCtl::XPEdit1002);
            // The order of the cases matters. Market type (item 1) writes 市价 whatever was typed. A
            // typed number of a contract in the table stays in the edit and feeds both hints, so
            // 3500 without decimals gives "^3500" twice. Anything else is replaced by the panel's
            // price word, and the hints then differ by side.
            if (v.Selected(TradeCtl::ComboBox1005) == 1) {
                v.SetText(TradeCtl::XPEdit1002, "市价");
                SetHints("", "");
            } else if (ParsePrice(text) > 0.0001 && EntryOfStock(s)) {
                const std::string h = "^" + Price(ParsePrice(text), q.decimals);
                SetHints(h, h);
            } else if (NormalPriceWord >= 0 && NormalPriceWord <= 4) {
                v.SetText(TradeCtl::XPEdit1002, PriceWordText(NormalPriceWord));
                WordHints(NormalPriceWord, q);
            }
        }
    } else if (OrderUiMode == 1) {
        if (!PanelHasStock()) {
            v.SetText(TradeCtl::XPEdit2, "");
            v.SetText(TradeCtl::Label20, "");
            v.SetText(TradeCtl::Label36, "");
        } else if (mine) {
            const QuotePrices q = ReadQuotePrices(s, quote);
            const std::string text = v.Text(TradeCtl::XPEdit2);
            const double typed = ParsePrice(text);
            const int word = PriceWordOfText(text);
            const bool fallback = TradeSettings.UseLastClose != 0;
            // A typed price, or a word that has one price for both sides, puts the same figure on
            // both labels. For other texts Label20 gets the queue price and Label36 the opponent
            // price, both worked out for a buy.
            if (typed > 0) {
                v.SetText(TradeCtl::Label20, FormatPrice(typed, q.decimals));
                v.SetText(TradeCtl::Label36, FormatPrice(typed, q.decimals));
            } else if (word == PRICEWORD_LAST || word == PRICEWORD_LIMIT_UP || word == PRICEWORD_LIMIT_DOWN) {
                const std::string p = Price(PriceOfWord(word, true, q, fallback), q.decimals);
                v.SetText(TradeCtl::Label20, p);
                v.SetText(TradeCtl::Label36, p);
            } else {
                v.SetText(TradeCtl::Label20,
                          Price(PriceOfWord(PRICEWORD_QUEUE, true, q, fallback), q.decimals));
                v.SetText(TradeCtl::Label36,
                          Price(PriceOfWord(PRICEWORD_OPPONENT, true, q, fallback), q.decimals));
            }
            // Market type shows 市价 whatever was typed. Otherwise a typed price is left alone and
            // only an edit without one gets the panel's word back.
            if (v.Selected(TradeCtl::ComboBox5) == 1)
                v.SetText(TradeCtl::XPEdit2, "市价");
            else if (!(typed > 0.0001) && KeyboardPriceWord >= 0 && KeyboardPriceWord <= 4)
                v.SetText(TradeCtl::XPEdit2, PriceWordText(KeyboardPriceWord));
        }
    } else if (OrderUiMode == 2) {
        if (!PanelHasStock()) {
            v.SetText(TradeCtl::XPPriceEditF7, "");
        } else if (mine) {
            const QuotePrices q = ReadQuotePrices(s, quote);
            // Any selection but item 1 counts as a buy. With bid 100 and ask 101 a buy shows 101
            // and a sell 100, and every update for the contract writes the edit anew, over a typed
            // price too.
            const bool buy = v.Selected(TradeCtl::XPComboBoxF9) != 1;
            v.SetText(TradeCtl::XPPriceEditF7, Price(buy ? q.ask1 : q.bid1, q.decimals));
        }
    }
    SyncQuickDealBar(false, false, true);
    // Runs the query that was waiting for a price, now that the edit and the quote have been
    // brought up to date above. The flag is cleared first because the query may set it again
    // through AskAgainWithTheQuote when there is still no price; clearing it afterwards would lose
    // that request.
    if (mine && PendingQuery.set && PendingQuery.mode == OrderUiMode) {
        const char direction = PendingQuery.direction;
        PendingQuery.set = false;
        if (OrderUiMode == 2)
            QuickQueryClick(false);
        else
            QueryOpenableVolume(false, direction);
    }
}

// Changes only the hints and leaves the edit to the user. UpdateOrderPanelQuote would put the
// panel's word over a text that is not yet a number, so it cannot serve while a price is being
// typed.
void UpdateNormalHintsFromText() {
    if (!PanelHasStock() || V().Selected(TradeCtl::ComboBox1005) == 1) return;
    const std::string text = V().Text(TradeCtl::XPEdit1002);
    const QuotePrices q = ReadQuotePrices(OrderPanelStock);
    const double typed = ParsePrice(text);
    if (typed > 0.0001 && EntryOfStock(OrderPanelStock)) {
        const std::string h = "^" + Price(typed, q.decimals);
        SetHints(h, h);
        return;
    }
    const int word = PriceWordOfText(text);
    if (word >= 0)
        WordHints(word, q);
    else
        SetHints("", "");
}

void QueryOpenableVolume(bool byUser, char direction) {
    // Cleared before any early return, so a request that ends below without a query still cancels
    // the one that was waiting.
    PendingQuery.set = false;
    TradePanelView& v = V();
    std::string code;
    TradeCtl priceCtl, typeCtl;
    if (OrderUiMode == 0) {
        // Only an opening offset has an openable quantity; for the others UpdateClosableLabel
        // fills the line. The keyboard panel has no offset box to test.
        if (OffsetCodeOfWord(v.ItemText(TradeCtl::ComboBox1002, v.Selected(TradeCtl::ComboBox1002))) != 0)
            return;
        code = v.Text(TradeCtl::ComboBox1001);
        priceCtl = TradeCtl::XPEdit1002;
        typeCtl = TradeCtl::ComboBox1005;
    } else if (OrderUiMode == 1) {
        code = v.Text(TradeCtl::ComboBox1);
        priceCtl = TradeCtl::XPEdit2;
        typeCtl = TradeCtl::ComboBox5;
    } else {
        return;
    }
    if (code.empty()) return;
    // The installation may forbid the query ([Option] AllowQuaryMaxVol).
    if (!v.Enabled(OrderUiMode == 0 ? TradeCtl::XPButton1026 : TradeCtl::XPButton39)) return;
    code = code.substr(0, 31);
    // Only queries the user asks for are held to the interval and stamped here. An automatic one
    // passes freely and does not delay the user's next click.
    if (byUser) {
        uint32_t now = plat::TickCount();
        if (now == 0) now = 1;
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
        // 0x00000100 it is 512 ms, which is under 3000 and refused. Another contract may be asked
        // at once, and the codes are compared without regard to case.
        if (LastVolumeQueryTick != 0 && now - LastVolumeQueryTick < VolumeQueryIntervalMs &&
            strcasecmp(code.c_str(), LastVolumeQueryContract.c_str()) == 0) {
            char msg[160];
            if (OrderUiMode == 0) {
                std::snprintf(msg, sizeof(msg), "两次查询之间应间隔 %u 秒。", VolumeQueryIntervalMs / 1000);
                v.SetTone(TradeCtl::Label1005, TradeTone::Red);
                v.SetText(TradeCtl::Label1005, msg);
            } else {
                std::snprintf(msg, sizeof(msg), "为减轻对交易服务器的压力，两次查询之间应间隔 %u 秒。  ",
                              VolumeQueryIntervalMs / 1000);
                TradeMessage(msg, plat::kTitleInfo, kBox);
                v.Focus(TradeCtl::XPButton39);
            }
            return;
        }
        LastVolumeQueryTick = now;
        LastVolumeQueryContract = code;
    }
    const CContractInfo* e = FindContract(code.c_str());
    if (!e) return;
    const QuotePrices q = ReadQuotePrices(e->Security);
    // The price stays 0 for the market type and goes to the library like that. In limit type a 0
    // never gets that far: it ends in a postponed query or a message.
    double price = 0;
    if (v.Selected(typeCtl) != 1) {
        const std::string text = v.Text(priceCtl);
        price = ParsePrice(text);
        if (!(price > 0.0001)) {
            const int word = PriceWordOfText(text);
            // Direction '0' is the buy side, so the word is priced for the side the query asks
            // about.
            price = word >= 0 ? PriceOfWord(word, direction == '0', q, TradeSettings.UseLastClose != 0) : 0;
            if (price == 0) {
                // The query a contract change starts stays silent: it is asked when the quote comes.
                if (!byUser) {
                    AskAgainWithTheQuote(OrderUiMode, direction);
                    return;
                }
                if (OrderUiMode == 0) {
                    v.SetTone(TradeCtl::Label1005, TradeTone::Red);
                    v.SetText(TradeCtl::Label1005, "请填入正确的价格。");
                } else {
                    TradeMessage("请填入正确的价格。  ", plat::kTitleInfo, kBox);
                    v.Focus(TradeCtl::XPEdit2);
                }
                return;
            }
        }
    }
    const TraderApiTable& api = TraderApi();
    // A library without this function counts as a failure with -1. A result of 0 means only that
    // the query is under way; the quantity itself is not returned here.
    const int r = api.QueryMaxOrderVolume ? api.QueryMaxOrderVolume(code.c_str(), e->ExchangeId, price,
                                                                    direction, '0', CurrentHedgeFlag)
                                          : -1;
    char msg[160];
    if (OrderUiMode == 0) {
        if (r != 0) {
            std::snprintf(msg, sizeof(msg), "查询可开数量失败 (%i) ", r);
            v.SetTone(TradeCtl::Label1005, TradeTone::Red);
            v.SetText(TradeCtl::Label1005, msg);
        } else if (direction == '0') {
            // The waiting text appears for the buy direction only, while a failure is shown for
            // either one.
            v.SetTone(TradeCtl::Label1005, TradeTone::Blue);
            v.SetText(TradeCtl::Label1005, "正在查询可开数量...");
        }
    } else if (r != 0 && byUser) {
        std::snprintf(msg, sizeof(msg), "查询可开数量失败(%i)。  ", r);
        TradeMessage(msg, plat::kTitleInfo, kBox);
        v.RefocusTradePanel();
    }
}

// Moves the price of the given mode by d ticks, starting from the typed number or, without one,
// from the price the word stands for. Nothing happens in market type, without a contract, or when
// the contract is not in the table.
void PriceSpin(int mode, int d) {
    TradePanelView& v = V();
    if (!OrderPanelStock.IsValid()) return;
    const OrderPanelControls c = OrderPanelOfMode(mode);
    // The quick panel is looked up by its security, the other two by the text in their contract
    // box.
    const CContractInfo* e =
        mode == 2 ? EntryOfStock(OrderPanelStock) : FindContract(v.Text(c.contract).substr(0, 31).c_str());
    if (!e) return;
    if (c.hasPriceType && v.Selected(c.priceType) == 1) return;
    // A contract without a usable tick steps by 1, which also keeps the division below from
    // dividing by zero.
    const double tick = e->PriceTick > 0 ? e->PriceTick : 1;
    const QuotePrices q = ReadQuotePrices(OrderPanelStock);
    const std::string text = v.Text(c.price);
    double p = ParsePrice(text);
    if (!(p > 0.0001)) {
        if (mode == 2) {
            p = q.last;
        } else if (text == "最新价") {
            p = q.last ? q.last : q.prevClose;
        } else if (text == "涨停价") {
            p = q.limitUp ? q.limitUp : q.prevClose;
        } else if (text == "跌停价") {
            p = q.limitDown ? q.limitDown : q.prevClose;
        } else if (d > 0) {
            p = q.ask1 ? q.ask1 - tick : q.bid1 ? q.bid1 - tick : 0;
        } else {
            p = q.bid1 ? q.bid1 + tick : q.ask1 ? q.ask1 + tick : 0;
        }
    }
    if (p > 0.0001) {
        // Brings the result onto the tick grid: 100.3 with tick 0.5 and d = 1 gives 100.8 / 0.5 =
        // 201.6, cut to 201, so 100.5. The small addend saves a quotient such as 0.3 / 0.1, which
        // is 2.9999999999999996, from being cut to 2.
        const double n = std::trunc((p + d * tick) / tick + 0.000001);
        p = n * tick;
        // Stepping down stops at one tick: from 1 with tick 1 the result would be 0 and is set
        // back to 1.
        if (d < 0 && !(p > tick)) p = tick;
    }
    // Without a price to start from, the normal and keyboard edits keep their text; the quick
    // panel's edit is written all the same.
    if (!(p > 0.0001) && mode != 2) return;
    v.Focus(c.price);
    v.SetText(c.price, FormatPrice(p + 0.00001, q.decimals));
}

void PriceEditExit(int mode) {
    TradePanelView& v = V();
    const TradeCtl price = mode == 1 ? TradeCtl::XPEdit2 : TradeCtl::XPEdit1002;
    const std::string text = v.Text(price);
    // A usable number is kept. Below this point the text is empty, a word, or something that
    // cannot be read as a price.
    if (ParsePrice(text) > 0.0001) return;
    // Pasted text that is no price and no price word stays, for the order to refuse it with its
    // message: putting a word in its place would send the order at another price than the user's.
    double number = 0;
    if (text.find_first_not_of(" \t") != std::string::npos && !ReadPriceText(text, &number) &&
        PriceWordOfText(text) < 0 && text != "市价")
        return;
    // The keyboard panel's edit stays empty without a contract; the normal panel's shows its word.
    if (!PanelHasStock() && mode == 1) {
        v.SetText(price, "");
        return;
    }
    // KeyboardWord always has a word to offer, while PriceWordText may return null; the normal
    // edit then keeps its text.
    if (mode == 1) {
        v.SetText(price, KeyboardWord(KeyboardPriceWord));
    } else if (const char* w = PriceWordText(NormalPriceWord)) {
        v.SetText(price, w);
    }
}

// Copies the chosen fields from the panel to the bar. Only the normal and keyboard layouts take
// part; in the others the bar keeps what it shows.
void SyncQuickDealBar(bool contract, bool quantity, bool price) {
    if (OrderUiMode != 0 && OrderUiMode != 1) return;
    TradePanelView& v = V();
    const OrderPanelControls c = OrderPanelOfMode(OrderUiMode);
    if (contract) v.SetText(TradeCtl::XPComboBox8, v.Text(c.contract));
    if (quantity) {
        v.SetText(TradeCtl::XPEdit12, v.Text(c.quantity));
        // The up-down gets the number and not the text, so "007" becomes 7 and an empty edit 0.
        v.SetText(TradeCtl::XPUpDown1, std::to_string(std::atoi(v.Text(c.quantity).c_str())));
    }
    if (price) {
        // The enabled state is copied along with the text because it stands for the price type:
        // SyncOrderPanelFromQuickDealBar reads a disabled bar edit as market.
        v.SetEnabled(TradeCtl::XPPriceEdit2, v.Enabled(c.price));
        v.SetText(TradeCtl::XPPriceEdit2, v.Text(c.price));
    }
}

// The way back, from the bar to the panel. It must run before a panel routine works on behalf of
// the bar, since those routines read the panel's controls. The flag priceType covers the type, the
// enabled state and the price text together.
void SyncOrderPanelFromQuickDealBar(bool contract, bool quantity, bool priceType) {
    if (OrderUiMode != 0 && OrderUiMode != 1) return;
    TradePanelView& v = V();
    const OrderPanelControls c = OrderPanelOfMode(OrderUiMode);
    if (contract) v.SetText(c.contract, v.Text(TradeCtl::XPComboBox8));
    if (quantity) {
        v.SetText(c.quantity, v.Text(TradeCtl::XPEdit12));
        v.SetText(c.updown, std::to_string(std::atoi(v.Text(TradeCtl::XPEdit12).c_str())));
    }
    if (priceType) {
        const bool enabled = v.Enabled(TradeCtl::XPPriceEdit2);
        // The bar's edit tells the type by being enabled: enabled selects item 0, disabled item 1,
        // which the rest of the code treats as the market type.
        v.Select(c.priceType, enabled ? 0 : 1);
        v.SetEnabled(c.price, enabled);
        v.SetText(c.price, v.Text(TradeCtl::XPPriceEdit2));
    }
}

bool FillOrderPanelFromStock(const STKPTR& s, bool peerNotice) {
    // While the views are being linked this only answers whether the security is in the contract
    // table; the panel, its hedge choice and the peer are left alone.
    if (g_linkingViews) return EntryOfStock(s) != nullptr;
    if (peerNotice) TellPeer(s, 0, 0);
    if (!ContractTable.entries) return false;
    TradePanelView& v = V();
    ShowPositionsTabInArbitrage();
    const CContractInfo* e = EntryOfStock(s);
    ApplyContractHedge(e, true);
    // The security already shown: the panel stays as the user left it, the positions list shows its rows.
    if (e && SameStock(s, OrderPanelStock)) {
        // An early return, so a typed price, quantity and offset survive a second click on the
        // same contract.
        ScrollToPosition(OrderPanelStock);
        return true;
    }
    v.SetText(TradeCtl::XPEdit6, "");
    PlainContractLines();
    v.SetText(TradeCtl::Label9, "可 开: ");
    v.SetText(TradeCtl::Label1005, "");
    v.SetText(TradeCtl::LabelF65, "");
    v.SetText(TradeCtl::LabelF66, "");
    if (e) {
        // Keeps the default quantity within 1 to 32767: a stored 0 becomes 1.
        const int vol = std::clamp(int32_t{e->DefVol}, 1, 32767);
        if (OrderUiMode == 1) {
            v.SetText(TradeCtl::ComboBox1, e->Contract);
            v.SetText(TradeCtl::XPEdit1, std::to_string(vol));
            v.SetText(TradeCtl::UpDown1, std::to_string(vol));
            SetStock(s);
            UpdateOrderPanelQuote(s, nullptr);
        } else if (OrderUiMode == 2) {
            v.SetText(TradeCtl::XPComboBoxF1, e->Contract);
            v.SetText(TradeCtl::XPEditF19, std::to_string(e->DefVol));
            v.Select(TradeCtl::XPComboBoxF9, 0);
            v.Select(TradeCtl::XPComboBoxF10, 0);
            v.SetText(TradeCtl::XPPriceEditF7, "");
            SetStock(s);
            UpdateOrderPanelQuote(s, nullptr);
        } else {
            v.SetText(TradeCtl::ComboBox1001, e->Contract);
            // Both the contract box and the panel's security must be in place before NormalReset,
            // which reads the box for the hedge default and the security for the prices.
            SetStock(s);
            NormalReset();
            ExpressWarning();
        }
        SetDefaultOrderVolume(2);
        if (OrderUiMode == 0) UpdateClosableLabel();
        ScrollToPosition(OrderPanelStock);
    } else {
        const OrderPanelControls c = OrderPanelOfMode(OrderUiMode);
        v.SetText(c.contract, "");
        v.SetText(c.quantity, "1");
        v.SetText(c.updown, "1");
        if (OrderUiMode == 2) {
            v.Select(TradeCtl::XPComboBoxF9, 0);
            v.Select(TradeCtl::XPComboBoxF10, 0);
            v.SetText(TradeCtl::XPPriceEditF7, "");
        }
        EmptyPanelSecurity();
        UpdateOrderPanelQuote(STKPTR(), nullptr);
        // A security of a view that the trading system does not trade (an index, an option or a
        // contract it does not list): the panel says so.
        if (s.IsValid()) ShowNotTradable(s);
    }
    KeyboardPriceWord = TradeSettings.DefaultPrice;
    v.SetText(TradeCtl::XPEdit2, TradeSettings.DefaultPrice ? "挂单价" : "对手价");
    // A second update is needed because the one further up worked from the old text of XPEdit2;
    // now that the default word is in it, the two price labels can follow.
    if (OrderUiMode == 1 && e) UpdateOrderPanelQuote(s, nullptr);
    SyncQuickDealBar(true, true, true);
    return e != nullptr;
}

// Takes a contract together with a clicked price. The peer is told here, with the price, so the
// fill below is called without its own notice and the peer hears of it once. The quick layout
// takes the contract but not the price.
bool FillOrderPanelWithPrice(const STKPTR& s, double price, char peerFlag) {
    TellPeer(s, static_cast<uint8_t>(peerFlag), price);
    if (OrderUiMode == 0) {
        // With prices taken by a single click, a panel prepared for a close (a closing offset, only the
        // closing button left) keeps its offset and buttons.
        const int offset = V().Selected(TradeCtl::ComboBox1002);
        // Mode 0 resets every time. Mode 1 resets when no offset is selected, or when one of the
        // first three items is and both buttons are enabled; item 3, or one disabled button, keeps
        // the panel as it is. Other modes do not reset here.
        if (GrapPriceMode == 0 ||
            (GrapPriceMode == 1 &&
             (offset < 0 || (offset < 3 && V().Enabled(TradeCtl::XPButton1032) &&
                             V().Enabled(TradeCtl::XPButton1033)))))
            NormalReset();
    }
    if (!FillOrderPanelFromStock(s, false)) return false;
    const QuotePrices q = ReadQuotePrices(s);
    const std::string text = FormatPrice(price, q.decimals);
    if (OrderUiMode == 0) {
        // The price is written after the fill, because for a new contract the fill passes through
        // NormalReset, which puts the default word into this edit.
        V().SetText(TradeCtl::XPEdit1002, text);
        UpdateNormalHintsFromText();
    } else if (OrderUiMode == 1) {
        V().SetText(TradeCtl::XPEdit2, text);
        UpdateOrderPanelQuote(s, nullptr);
    }
    SyncQuickDealBar(true, true, true);
    return true;
}

// Prepares the panel to enter an order like o again, without sending anything. The contract, the
// side and the offset are taken over and the price goes back to the panel's word. The volume is
// used by the keyboard panel only.
void LoadOrderIntoPanel(const CXemoOrderField& o, int volume) {
    const int mode = OrderUiMode;
    if (mode != 0 && mode != 1) return;
    TradePanelView& v = V();
    const bool buy = o.Direction == DirectionCode::Buy;
    const bool shown = TradePanel().orderPanelCollapsed == 0;
    const std::string contract(o.Contract, strnlen(o.Contract, sizeof(o.Contract)));
    if (mode == 0) {
        const char* word = o.OffsetFlag == OffsetCode::Open              ? "订立"
                           : o.OffsetFlag == OffsetCode::CloseToday      ? "转今"
                           : o.OffsetFlag == OffsetCode::CloseTodayFirst ? "转今优先"
                           : o.OffsetFlag == OffsetCode::CloseYesterday  ? "转昨"
                                                                         : OffsetFlagName(OffsetCode::Close);
        // The offset box may not list the word; the selection then stays as it was, and
        // ApplyOffsetChoice brings the panel in line with whatever is selected.
        if (const int item = FindOffsetItem(word); item >= 0) v.Select(TradeCtl::ComboBox1002, item);
        ApplyOffsetChoice();
        v.SetText(TradeCtl::ComboBox1001, contract);
        ContractExit(0, false);
        // Emptying the edit and going back to type 0 must come before the quote update, which then
        // fills in the price word; with the market type still selected it would write 市价.
        v.SetText(TradeCtl::XPEdit1002, "");
        v.Select(TradeCtl::ComboBox1005, 0);
        v.SetEnabled(TradeCtl::XPEdit1002, true);
        UpdateOrderPanelQuote(OrderPanelStock, nullptr);
        if (shown) {
            v.Focus(TradeCtl::XPEdit1002);
            // Focus and cursor only make the matching button ready; the user still has to press
            // it.
            v.PutCursorOn(buy ? TradeCtl::XPButton1032 : TradeCtl::XPButton1033);
        }
    } else {
        v.SetText(TradeCtl::ComboBox1, contract);
        ContractExit(1, false);
        v.SetText(TradeCtl::XPEdit1, std::to_string(volume));
        v.SetText(TradeCtl::UpDown1, std::to_string(volume));
        v.SetText(TradeCtl::XPEdit2, "");
        v.Select(TradeCtl::ComboBox5, 0);
        v.SetEnabled(TradeCtl::XPEdit2, true);
        UpdateOrderPanelQuote(STKPTR(), nullptr);
        if (shown) {
            v.Focus(TradeCtl::XPEdit2);
            const char off = o.OffsetFlag;
            v.PutCursorOn(buy ? (off == OffsetCode::CloseToday ? TradeCtl::XPButton34
                                 : off == OffsetCode::Open     ? TradeCtl::XPButton32
                                                               : TradeCtl::XPButton37)
                              : (off == OffsetCode::CloseToday ? TradeCtl::XPButton2
                                 : off == OffsetCode::Open     ? TradeCtl::XPButton33
                                                               : TradeCtl::XPButton35));
        }
    }
    SyncQuickDealBar(true, true, true);
    // This acts only while the order panel is collapsed, the case in which the focus calls above
    // were skipped, so just one of the two places takes the focus.
    FocusQuickDealBarButton(buy, o.OffsetFlag);
}

void FocusQuickDealBarButton(bool buy, char offset) {
    TradePanelView& v = V();
    if ((OrderUiMode != 0 && OrderUiMode != 1) || TradePanel().orderPanelCollapsed == 0 ||
        !v.Visible(TradeCtl::XPPriceEdit2))
        return;
    v.Focus(TradeCtl::XPPriceEdit2);
    static const TradeCtl bar[] = {TradeCtl::XPButton42, TradeCtl::XPButton43, TradeCtl::XPButton44,
                                   TradeCtl::XPButton45, TradeCtl::XPButton46, TradeCtl::XPButton47};
    // Each offset has a pair of buttons, buy first: a sell that closes today's position is 2 + 1 =
    // 3, XPButton45. BarOrderButton uses the same numbering.
    const int number = (offset == OffsetCode::Open ? 0 : offset == OffsetCode::CloseToday ? 2 : 4) + (buy ? 0 : 1);
    v.PutCursorOn(bar[number]);
}

// Follows the text as it changes. A known contract only reaches the bar and moves the focus on;
// the panel's security is not set until ContractExit. An unknown or empty text drops the security
// at once, so that no order or quote works on the former contract.
void ContractChanged(int mode) {
    TradePanelView& v = V();
    const OrderPanelControls c = OrderPanelOfMode(mode);
    // Whatever the text becomes, the order buttons a double click left disabled are enabled again.
    EnableOrderButtons(mode);
    std::string text = v.Text(c.contract);
    // A shortcut becomes its contract: the keyboard panel takes the first that matches, the normal and the
    // quick panel compare the later shortcuts with the text a match put in.
    for (int i = 0; !text.empty() && i < ShortcutNames.GetCount(); ++i) {
        const ShortContractName& sc = ShortcutNames.GetData()[i];
        if (strcasecmp(sc.Code, text.substr(0, 31).c_str()) != 0) continue;
        text = sc.Contract;
        v.SetText(c.contract, text);
        if (mode == 1) break;
    }
    if (!text.empty() && FindContract(text.substr(0, 31).c_str())) {
        if (mode != 2) SyncQuickDealBar(true, false, false);
        if (mode == 1) v.Focus(TradeCtl::XPEdit1);
        if (mode == 0 && !KeyboardPanelMode) v.Focus(TradeCtl::XPEdit1001);
        return;
    }
    EmptyPanelSecurity();
    // The quantity belonged to the contract that has just gone, so it starts again from 1.
    v.SetText(c.quantity, "1");
    v.SetText(c.updown, "1");
    if (mode == 0) v.SetText(TradeCtl::Label1005, "");
    if (mode != 2) {
        SyncQuickDealBar(true, true, false);
        UpdateOrderPanelQuote(STKPTR(), nullptr);
    }
}

namespace {

// A contract other than the panel's was validated in the contract box of the mode: it becomes the
// panel's security.
void NewPanelContract(int mode, const CContractInfo* e, bool byUser) {
    TradePanelView& v = V();
    ApplyContractHedge(e, false);
    EnableOrderButtons(mode);
    // Must come before the quote updates below, which draw prices only for the security held in
    // OrderPanelStock.
    SetStock(e->Security);
    PlainContractLines();
    if (mode == 1) {
        v.SetText(TradeCtl::Label9, "可 开: ");
        v.SetText(TradeCtl::LabelF66, "");
        v.SetText(TradeCtl::XPEdit2, "");
        UpdateOrderPanelQuote(STKPTR(), nullptr);
        UpdateOrderPanelQuote(e->Security, nullptr);
        if (byUser) KeyboardQueryClick(false);
    } else if (mode == 2) {
        // The quantity is replaced only when the user chose the contract; the quick panel is also
        // left out of SetDefaultOrderVolume at the end.
        if (byUser) v.SetText(TradeCtl::XPEditF19, std::to_string(e->DefVol));
        UpdateOrderPanelQuote(e->Security, nullptr);
        if (byUser && v.Selected(TradeCtl::XPComboBoxF10) == 0) QuickQueryClick(false);
    } else {
        // A user's new contract starts from the default offset and price word. Otherwise the
        // offset just chosen by the caller is kept, as LoadOrderIntoPanel needs, and only the old
        // contract's price goes.
        if (byUser)
            NormalReset();
        else
            v.SetText(TradeCtl::XPEdit1002, "");
        UpdateOrderPanelQuote(e->Security, nullptr);
        v.SetText(TradeCtl::Label1005, "");
        // Read after NormalReset, which may have changed the selection. Opening then asks the
        // library, closing counts the positions held; a load from an order with an opening offset
        // does neither.
        const bool open =
            OffsetCodeOfWord(v.ItemText(TradeCtl::ComboBox1002, v.Selected(TradeCtl::ComboBox1002))) == 0;
        if (byUser && open)
            QueryOpenableVolume(false, '0');
        else if (!open)
            UpdateClosableLabel();
    }
    // Comes after the panel is filled, since the views may call back; such a call is then ignored
    // through the linking flag.
    LinkViews(e->Security);
    if (mode != 2) SetDefaultOrderVolume(2);
}

} // namespace

// Settles the contract when its box is left. A known contract becomes the panel's security,
// anything else empties the panel. byUser decides whether defaults are loaded, a quantity query
// starts and the keyboard panel may open a message box.
void ContractExit(int mode, bool byUser) {
    TradePanelView& v = V();
    const OrderPanelControls c = OrderPanelOfMode(mode);
    const std::string text = v.Text(c.contract);
    const CContractInfo* e = text.empty() ? nullptr : FindContract(text.substr(0, 31).c_str());
    if (e) {
        // Leaving the box with the same contract keeps the typed price and quantity.
        if (!SameStock(e->Security, OrderPanelStock)) NewPanelContract(mode, e, byUser);
        // Changed or not, the positions list shows the contract's rows.
        ScrollToPosition(e->Security);
        return;
    }
    EmptyPanelSecurity();
    PlainContractLines();
    if (mode == 1) v.SetText(TradeCtl::Label9, "可 开: ");
    v.SetText(TradeCtl::LabelF66, "");
    UpdateOrderPanelQuote(STKPTR(), nullptr);
    if (mode == 0) {
        // The refusal is written only for a text that was actually entered, and only while the
        // panel is visible; otherwise the line is cleared.
        if (!text.empty() && v.PanelVisible()) {
            v.SetTone(TradeCtl::Label1005, TradeTone::Red);
            v.SetText(TradeCtl::Label1005, kNotTradable);
        } else {
            v.SetText(TradeCtl::Label1005, "");
        }
    } else if (mode == 1 && !text.empty() && byUser) {
        TradeMessage("指定的商品不存在或不可交易。  ", plat::kTitleInfo, kBox);
        v.Focus(TradeCtl::ComboBox1);
    }
}

// ---- keyboard panel


int KeyboardButtonKey(int ctl) {
    // Gives 1 to 6, or 0 for a control that is no order button. KeyboardOrderKey ignores 0, so the
    // result can be passed on without a test.
    for (int i = 0; i < 6; ++i)
        if (static_cast<int>(kKeys[i].ctl) == ctl) return i + 1;
    return 0;
}

void KeyboardOrderKey(int key) {
    if (key < 1 || key > 6) return;
    const KeyDef& k = kKeys[key - 1];
    // A refused order leaves everything as it stands, so the user can correct it; the resets below
    // follow only an order that went through.
    if (!PlaceManualOrder(k.buy, k.offset, 0)) return;
    EnableKeyboardButtons();
    // Market type is left out, because its edit shows 市价 and must not get a price word.
    if (TradeSettings.ResetToNow && V().Selected(TradeCtl::ComboBox5) != 1) {
        V().SetText(TradeCtl::XPEdit2, KeyboardWord(KeyboardPriceWord));
        UpdateOrderPanelQuote(OrderPanelStock, nullptr);
    }
    if (TradeSettings.ResetUI && TradePanel().page != 12 && TradePanel().page != 13) SetTradePage(12);
}

void KeyboardQueryClick(bool byUser) {
    EnableKeyboardButtons();
    QueryOpenableVolume(byUser, '0');
}

// ---- normal panel

int OffsetCodeOfWord(const std::string& word) {
    // The words exactly as the offset box offers them; anything else (a numbered word too) names no offset.
    if (word == "订立") return 0;
    if (word == "转今") return 1;
    if (word == "转让") return 2;
    if (word == "转今优先") return 3;
    if (word == "转昨") return 4;
    return -1;
}

// 转让 and 转昨 (codes 2 and 4) are both sent as the plain close. The returned 0 is a zero byte for an
// unknown word and not code 0, which means open; NormalOrderButton refuses the order on it.
char OffsetFlagOfCode(int code) {
    switch (code) {
    case 0:
        return OffsetCode::Open;
    case 1:
        return OffsetCode::CloseToday;
    case 2:
    case 4:
        return OffsetCode::Close;
    case 3:
        return OffsetCode::CloseTodayFirst;
    default:
        return 0;
    }
}

// The match is exact and the first one wins; -1 when the box does not list the word, which callers
// check before selecting.
int FindOffsetItem(const std::string& word) {
    TradePanelView& v = V();
    for (int i = 0; i < v.ItemCount(TradeCtl::ComboBox1002); ++i)
        if (v.ItemText(TradeCtl::ComboBox1002, i) == word) return i;
    return -1;
}

// Brings the panel in line with the selected offset: both buttons enabled, the tint, the query
// button and the status line. It has to be called after each selection made by code. An unknown
// word (code -1) changes neither the tint nor the query button.
void ApplyOffsetChoice() {
    TradePanelView& v = V();
    v.SetEnabled(TradeCtl::XPButton1032, true);
    v.SetEnabled(TradeCtl::XPButton1033, true);
    const int selected = v.Selected(TradeCtl::ComboBox1002);
    const int code = OffsetCodeOfWord(v.ItemText(TradeCtl::ComboBox1002, selected));
    const uint32_t tint = OffsetTint(code, selected, FindOffsetItem("转让"));
    if (code == 0) {
        v.SetBackground(TradeCtl::Panel1012, tint);
        ExpressWarning();
        v.SetVisible(TradeCtl::XPButton1026, true);
    } else if (code > 0) {
        v.SetBackground(TradeCtl::Panel1012, tint);
        v.SetVisible(TradeCtl::XPButton1026, false);
        UpdateClosableLabel();
    }
}

// Codes 1 and 2 share a branch and are told apart by the selected item: 转让 is itself the closeItem
// and gets the close tint, while 转今 sits at another index and gets the close-today tint. Codes 0
// and -1 are white.
uint32_t OffsetTint(int code, int selected, int closeItem) {
    constexpr uint32_t white = 0xFFFFFF, closeToday = 0xDFECFC, close = 0xECE9D8;
    switch (code) {
    case 1:
    case 2:
        return selected == closeItem ? close : closeToday;
    case 3:
        return closeToday;
    case 4:
        return close;
    default:
        return white;
    }
}

void UpdateClosableLabel() {
    if (OrderUiMode != 0) return;
    TradePanelView& v = V();
    const std::string word = v.ItemText(TradeCtl::ComboBox1002, v.Selected(TradeCtl::ComboBox1002));
    const int code = OffsetCodeOfWord(word);
    if (code == 0) return;
    // 转今 counts today's rows (every row where the exchange does not part them); the plain close (转让, or
    // 转昨 where the list names it) and 转今优先 count the other rows; any other word counts none.
    const bool closeToday = code == 1;
    // The word is compared as well as the code, so 转昨 counts here only where it is the name
    // OffsetFlagName gives the plain close.
    const bool closeOther = word == OffsetFlagName(OffsetCode::Close) || code == 3;
    const std::string text = v.Text(TradeCtl::ComboBox1001);
    const CContractInfo* e = text.empty() ? nullptr : FindContract(text.substr(0, 31).c_str());
    if (!e) {
        ExpressWarning();
        return;
    }
    const bool separate = ExchangeNeedsCloseToday(e->ExchangeId);
    int shortSum = 0, longSum = 0;
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const InvestorPosition_Lite& r = Positions.GetData()[i];
        if (!SameContractCode(r.Contract, e->Contract) || r.HedgeFlag != CurrentHedgeFlag) continue;
        bool counts = false;
        if (closeToday) counts = !separate || r.PositionPart == POSITION_TODAY;
        if (closeOther) counts = r.PositionPart != POSITION_TODAY;
        if (!counts) continue;
        (r.Direction == DirectionCode::Short ? shortSum : longSum) += r.Quantity - r.FrozenQty;
    }
    char msg[128];
    std::snprintf(msg, sizeof(msg),
                  separate && code == 1 ? "可买转今: %i  可卖转今: %i" : "可买平: %i  可卖平: %i", shortSum,
                  longSum);
    v.SetTone(TradeCtl::Label1005, TradeTone::Blue);
    v.SetText(TradeCtl::Label1005, msg);
}

// Refreshes the normal panel's status line for its current offset: a closing one is counted again
// from Positions, an opening one is asked from the library as an automatic query, outside the
// user's interval.
void AskAccountLineAgain() {
    if (OrderUiMode != 0) return;
    TradePanelView& v = V();
    if (OffsetCodeOfWord(v.ItemText(TradeCtl::ComboBox1002, v.Selected(TradeCtl::ComboBox1002))) != 0)
        UpdateClosableLabel();
    else
        QueryOpenableVolume(false, '0');
}

void ResetOrderPanelsForLogin() {
    TradePanelView& v = V();
    // The security goes first, so that nothing done to the controls afterwards is taken as
    // belonging to the former account's contract.
    EmptyPanelSecurity();
    v.SetText(TradeCtl::XPEdit6, "");
    v.SetText(TradeCtl::Label9, "可 开: ");
    for (TradeCtl c : {TradeCtl::Label1005, TradeCtl::LabelF66, TradeCtl::LabelF65, TradeCtl::Label20,
                       TradeCtl::Label36, TradeCtl::XPPriceEdit2})
        v.SetText(c, "");
    for (TradeCtl c : {TradeCtl::ComboBox1, TradeCtl::ComboBox1001, TradeCtl::XPComboBoxF1, TradeCtl::XPComboBox8}) {
        v.ClearItems(c);
        v.SetText(c, "");
    }
    for (TradeCtl c : {TradeCtl::ComboBox5, TradeCtl::ComboBoxHedge, TradeCtl::ComboBoxHedge2, TradeCtl::ComboBox1005})
        v.Select(c, 0);
    // The price type is back at item 0, and an earlier market choice may have left the edits
    // disabled, so they are enabled together with it.
    v.SetEnabled(TradeCtl::XPEdit2, true);
    v.SetEnabled(TradeCtl::XPEdit1002, true);
    SetHints("", "");
    NormalPriceWord = KeyboardPriceWord = TradeSettings.DefaultPrice;
    const char* word = TradeSettings.DefaultPrice ? "挂单价" : "对手价";
    v.SetText(TradeCtl::XPEdit1002, word);
    v.SetText(TradeCtl::XPEdit2, word);
}

// Puts the normal panel back to an opening limit order at the default price for the contract in
// its box. The contract itself is not changed. It needs OrderPanelStock to be set already, since
// the prices are drawn from it.
void NormalReset() {
    TradePanelView& v = V();
    v.SetEnabled(TradeCtl::XPButton1032, true);
    v.SetEnabled(TradeCtl::XPButton1033, true);
    const int open = FindOffsetItem("订立");
    if (open >= 0) v.Select(TradeCtl::ComboBox1002, open);
    ApplyOffsetChoice();
    v.SetText(TradeCtl::XPEdit1002, TradeSettings.DefaultPrice ? "挂单价" : "对手价");
    NormalPriceWord = TradeSettings.DefaultPrice;
    // The type returns to item 0 before the quote update; with market still selected the update
    // would replace the price word by 市价.
    v.Select(TradeCtl::ComboBox1005, 0);
    v.SetEnabled(TradeCtl::XPEdit1002, true);
    UpdateOrderPanelQuote(OrderPanelStock, nullptr);
    const std::string text = v.Text(TradeCtl::ComboBox1001);
    if (const CContractInfo* e = text.empty() ? nullptr : FindContract(text.substr(0, 31).c_str());
        e && e->DefaultHeage >= 0 && e->DefaultHeage < v.ItemCount(TradeCtl::ComboBoxHedge2)) {
        v.Select(TradeCtl::ComboBoxHedge, e->DefaultHeage);
        v.Select(TradeCtl::ComboBoxHedge2, e->DefaultHeage);
        ComboBoxHedge2Change();
    }
    ExpressWarning();
    SetDefaultOrderVolume(2);
}

int NormalOrderButton(bool buy) {
    TradePanelView& v = V();
    ShowPositionsTabInArbitrage();
    // With this box checked, SplitOpenClose works out the offsets itself and the offset box is not
    // read. The 1 returned here says that the click was handed over, not how the order ended.
    if (v.Checked(TradeCtl::XPCheckBox2)) {
        SplitOpenClose(buy);
        return 1;
    }
    const int code = OffsetCodeOfWord(v.ItemText(TradeCtl::ComboBox1002, v.Selected(TradeCtl::ComboBox1002)));
    const char offset = OffsetFlagOfCode(code);
    // A word the panel does not know is never sent as an opening order.
    if (offset == 0) {
        v.SetTone(TradeCtl::Label1005, TradeTone::Red);
        v.SetText(TradeCtl::Label1005, "请选择正确的开平方式。");
        return 0;
    }
    if (!PlaceManualOrder(buy, offset, 0)) return 0;
    v.SetEnabled(TradeCtl::XPButton1032, true);
    v.SetEnabled(TradeCtl::XPButton1033, true);
    // Back to opening after an order that went through, so that the next press does not repeat the
    // close. ApplyOffsetChoice must follow the selection, or the tint and the query button would
    // still show closing.
    if (TradeSettings.ResetToOpen) {
        const int open = FindOffsetItem("订立");
        if (open >= 0) v.Select(TradeCtl::ComboBox1002, open);
        ApplyOffsetChoice();
        SetDefaultOrderVolume(2);
    }
    if (TradeSettings.ResetToNow && v.Selected(TradeCtl::ComboBox1005) != 1) {
        if (const char* w = PriceWordText(NormalPriceWord)) v.SetText(TradeCtl::XPEdit1002, w);
        UpdateOrderPanelQuote(OrderPanelStock, nullptr);
    }
    if (TradeSettings.ResetUI && TradePanel().page != 12 && TradePanel().page != 13) SetTradePage(12);
    return 1;
}

// ---- quick panel

int QuickOrderClick() {
    TradePanelView& v = V();
    const std::string text = v.Text(TradeCtl::XPComboBoxF1);
    const CContractInfo* e = text.empty() ? nullptr : FindContract(text.substr(0, 31).c_str());
    if (!e) return 0;
    const bool buy = v.Selected(TradeCtl::XPComboBoxF9) == 0;
    const int oc = v.Selected(TradeCtl::XPComboBoxF10);
    // The items stand in the order UpdateQuickOrderLabels adds them: 0 opens, 1 is 转今 ('3') and 2
    // is 转让 ('1'). A change there needs the same change here.
    const char offset = oc == 0 ? '0' : oc == 2 ? '1' : '3';
    const double price = ParsePrice(v.Text(TradeCtl::XPPriceEditF7));
    const int volume = std::atoi(v.Text(TradeCtl::XPEditF19).c_str());
    int result = 0;
    // The quick panel sends limit orders only: a price of 0, off the tick grid or a quantity below one
    // is refused before anything goes out.
    if (!(price > 0.0001)) {
        TradeMessage("请填入正确的下单价格。  ", "下单出错", plat::MB_ICONERROR | plat::MB_TOPMOST);
    } else if (!OnTick(price, e->PriceTick)) {
        TradeMessage(OffTickMessage(e->PriceTick, ReadQuotePrices(e->Security).decimals), "下单出错",
                     plat::MB_ICONERROR | plat::MB_TOPMOST);
    } else if (volume < 1) {
        TradeMessage("请填入正确的下单数量。  ", "下单出错", plat::MB_ICONERROR | plat::MB_TOPMOST);
    } else if (const TraderApiTable& api = TraderApi(); api.OrderInsert) {
        char ref[32] = {0};
        char buffer[1024] = {0};
        const int r = api.OrderInsert(e->Contract, e->ExchangeId, price, volume, buy ? '0' : '1', offset,
                                      CurrentHedgeFlag, PriceTypeCode::Limit, ref, buffer);
        if (r != 0) {
            // Ends the text even if the library filled the whole buffer.
            buffer[sizeof(buffer) - 1] = 0;
            TradeMessage(Utf8Of(buffer), "下单出错", plat::MB_ICONERROR | plat::MB_TOPMOST);
        } else {
            result = 1;
        }
    }
    // These two resets also run after a refused order, unlike those of the normal and keyboard
    // panels.
    if (TradeSettings.ResetToNow) {
        const QuotePrices q = ReadQuotePrices(e->Security);
        // With DefaultPrice 0 the price is that of the other side, otherwise that of the own side.
        // With bid 100 and ask 101, a buy gets 101 in the first case and 100 in the second.
        const double p = TradeSettings.DefaultPrice == 0 ? (buy ? q.ask1 : q.bid1) : (buy ? q.bid1 : q.ask1);
        v.SetText(TradeCtl::XPPriceEditF7, Price(p, q.decimals));
    }
    if (TradeSettings.ResetToOpen) v.Select(TradeCtl::XPComboBoxF10, 0);
    return result;
}

void QuickQueryClick(bool byUser) {
    PendingQuery.set = false;
    TradePanelView& v = V();
    // Item 0 is opening; there is no openable quantity to ask for when closing.
    if (v.Selected(TradeCtl::XPComboBoxF10) != 0) return;
    std::string code = v.Text(TradeCtl::XPComboBoxF1);
    if (code.empty()) return;
    code = code.substr(0, 31);
    uint32_t now = plat::TickCount();
    if (now == 0) now = 1;
    if (byUser && LastVolumeQueryTick != 0 && now - LastVolumeQueryTick < VolumeQueryIntervalMs &&
        strcasecmp(code.c_str(), LastVolumeQueryContract.c_str()) == 0) {
        char msg[96];
        std::snprintf(msg, sizeof(msg), "两次查询之间应间隔 %u 秒。", VolumeQueryIntervalMs / 1000);
        TradeMessage(msg, plat::kTitleInfo, kBox);
        v.FocusOrderPanel();
        return;
    }
    // Automatic queries are stamped here too, so a click shortly after a contract change can be
    // refused. The stamp is shared with QueryOpenableVolume.
    LastVolumeQueryTick = now;
    LastVolumeQueryContract = code;
    const CContractInfo* e = FindContract(code.c_str());
    if (!e) return;
    // The query asks for the side chosen in the panel.
    const bool buy = v.Selected(TradeCtl::XPComboBoxF9) != 1;
    double price = ParsePrice(v.Text(TradeCtl::XPPriceEditF7));
    // Without a typed price the opposite side of the quote is used. If that is missing as well,
    // the user is told, while an automatic query waits for the quote.
    if (!(price > 0.0001)) {
        const QuotePrices q = ReadQuotePrices(e->Security);
        price = buy ? q.ask1 : q.bid1;
    }
    if (!(price > 0.0001)) {
        if (byUser) {
            TradeMessage("请填入正确的价格。", plat::kTitleInfo, kBox);
            v.FocusOrderPanel();
        } else {
            AskAgainWithTheQuote(2, buy ? '0' : '1');
        }
        return;
    }
    const TraderApiTable& api = TraderApi();
    const int r = api.QueryMaxOrderVolume ? api.QueryMaxOrderVolume(e->Contract, e->ExchangeId, price,
                                                                    buy ? '0' : '1', '0', CurrentHedgeFlag)
                                          : -1;
    if (r != 0) {
        if (byUser) {
            char msg[96];
            std::snprintf(msg, sizeof(msg), "查询可开数量失败 (%i) ", r);
            TradeMessage(msg, plat::kTitleInfo, kBox);
            v.FocusOrderPanel();
        }
        return;
    }
    // The former figure is removed once the new query is accepted, so it cannot be taken for the
    // answer.
    v.SetText(TradeCtl::LabelF65, "");
    v.SetText(TradeCtl::LabelF66, "");
}

// ---- quick-deal bar

int BarOrderButton(int number) {
    if (number < 0 || number > 5) return 0;
    static const char offsets[] = {'0', '0', '3', '3', '1', '1'};
    const bool buy = number % 2 == 0;
    // PlaceManualOrder is handed only the side and the offset, so the contract, quantity and price
    // must be in the panel before the call.
    SyncOrderPanelFromQuickDealBar(true, true, true);
    const int r = PlaceManualOrder(buy, offsets[number], 0);
    if (r == 0) return 0;
    TradePanelView& v = V();
    if (TradeSettings.ResetToNow && v.Enabled(TradeCtl::XPPriceEdit2)) {
        if (const char* w = PriceWordText(NormalPriceWord)) {
            // The word goes into the bar, from there into the panel, and the quote update then
            // brings the price texts in line and copies the result back to the bar.
            v.SetText(TradeCtl::XPPriceEdit2, w);
            SyncOrderPanelFromQuickDealBar(false, false, true);
            UpdateOrderPanelQuote(OrderPanelStock, nullptr);
        }
    }
    if (TradeSettings.ResetUI && TradePanel().page != 12 && TradePanel().page != 13) SetTradePage(12);
    if (!v.PanelVisible()) v.ShowPanel();
    return r;
}

void BarContractChanged() {
    TradePanelView& v = V();
    std::string text = v.Text(TradeCtl::XPComboBox8);
    if (!text.empty()) {
        // A short name becomes its contract.
        const std::string key = text.substr(0, 31);
        for (int i = 0; i < ShortcutNames.GetCount(); ++i) {
            const ShortContractName& sc = ShortcutNames.GetData()[i];
            if (strcasecmp(sc.Code, key.c_str()) != 0) continue;
            text = sc.Contract;
            v.SetText(TradeCtl::XPComboBox8, text);
        }
    }
    if (!text.empty() && FindContract(text.substr(0, 31).c_str())) {
        // Only the text is passed on here; the panel's security follows in BarContractExit.
        SyncOrderPanelFromQuickDealBar(true, false, false);
        if (!KeyboardPanelMode) v.Focus(TradeCtl::XPEdit12);
        return;
    }
    EmptyPanelSecurity();
    v.SetText(TradeCtl::XPEdit12, "1");
    v.SetText(TradeCtl::XPUpDown1, "1");
    SyncOrderPanelFromQuickDealBar(true, true, false);
    UpdateOrderPanelQuote(STKPTR(), nullptr);
    if (OrderUiMode == 0) ExpressWarning();
}

// Leaving the bar's contract box is handled by the panel's own routine: the bar is copied into the
// panel, ContractExit works there, and the result is copied back. The bar thus follows the same
// rules as the panel. BarPriceExit and BarPriceSpin work the same way.
void BarContractExit() {
    SyncOrderPanelFromQuickDealBar(true, false, false);
    if (OrderUiMode == 0 || OrderUiMode == 1) ContractExit(OrderUiMode, true);
    SyncQuickDealBar(true, true, true);
}

void BarPriceExit() {
    SyncOrderPanelFromQuickDealBar(true, true, true);
    if (OrderUiMode == 0 || OrderUiMode == 1) PriceEditExit(OrderUiMode);
    SyncQuickDealBar(false, false, true);
}

// In layouts other than normal and keyboard all three steps do nothing, as both Sync functions
// return at once.
void BarPriceSpin(int d) {
    SyncOrderPanelFromQuickDealBar(true, true, true);
    if (OrderUiMode == 0 || OrderUiMode == 1) PriceSpin(OrderUiMode, d);
    SyncQuickDealBar(false, false, true);
}

// ---- quick panel: one-click display and over-price points

void UpdateQuickOrderLabels() {
    TradePanelView& v = V();
    // Slot 5 speaks for the first row and slot 6 for the second; StorePoints writes the same
    // number to the partners 7 and 8, so these are not read.
    int points = 0;
    ShortcutKey(5, &points);
    v.SetText(TradeCtl::XPEditF20, std::to_string(points));
    ShortcutKey(6, &points);
    v.SetText(TradeCtl::XPEditF21, std::to_string(points));
    const TradeCtl keys[] = {TradeCtl::LabelKey5, TradeCtl::LabelKey6, TradeCtl::LabelKey7,
                             TradeCtl::LabelKey8};
    for (int i = 0; i < 4; ++i) {
        const char key = ShortcutKey(5 + i);
        v.SetText(keys[i], key ? std::string(1, key) : std::string("---"));
    }
    v.ClearItems(TradeCtl::XPComboBoxF9);
    v.AddItem(TradeCtl::XPComboBoxF9, ShortcutWord(SHORTCUT_BUY, "买入"));
    v.AddItem(TradeCtl::XPComboBoxF9, ShortcutWord(SHORTCUT_SELL, "卖出"));
    // QuickOrderClick and QuickQueryClick go by these positions, so the order open, close today,
    // close must stay. Clearing the boxes loses the selection, hence the two Select calls at the
    // end.
    v.ClearItems(TradeCtl::XPComboBoxF10);
    v.AddItem(TradeCtl::XPComboBoxF10, ShortcutWord(SHORTCUT_OPEN, "订立"));
    v.AddItem(TradeCtl::XPComboBoxF10, ShortcutWord(SHORTCUT_CLOSE_TODAY, "转今"));
    v.AddItem(TradeCtl::XPComboBoxF10, ShortcutWord(SHORTCUT_CLOSE, "转让"));
    v.Select(TradeCtl::XPComboBoxF9, 0);
    v.Select(TradeCtl::XPComboBoxF10, 0);
}

// Switches the quick panel between typed entry and one-click orders. While on, the entry controls
// are disabled, the side, offset, price and XPButtonF53 are hidden and PanelF25 is shown.
// Switching off restores them and keeps the contract and price last shown.
void QuickOneClick(bool on, const STKPTR& activeStock) {
    TradePanelView& v = V();
    if (on) v.SetChecked(TradeCtl::XPCheckBoxF4, true);
    v.SetEnabled(TradeCtl::XPCheckBoxF4, !on);
    for (TradeCtl c : {TradeCtl::XPComboBoxF1, TradeCtl::XPComboBoxF9, TradeCtl::XPComboBoxF10,
                       TradeCtl::XPPriceEditF7, TradeCtl::XPEditF19})
        v.SetEnabled(c, !on);
    v.SetEnabled(TradeCtl::XPEditF20, !on);
    v.SetEnabled(TradeCtl::XPEditF21, !on);
    v.SetVisible(TradeCtl::PanelF25, on);
    for (TradeCtl c :
         {TradeCtl::XPComboBoxF9, TradeCtl::XPComboBoxF10, TradeCtl::XPPriceEditF7, TradeCtl::XPButtonF53})
        v.SetVisible(c, !on);
    if (!on) {
        v.Focus(TradeCtl::XPComboBoxF1);
        return;
    }
    UpdateQuickOrderLabels();
    const CContractInfo* e = activeStock.IsValid() ? EntryOfStock(activeStock) : nullptr;
    if (!e) {
        v.SetText(TradeCtl::XPComboBoxF1, "");
        return;
    }
    v.Select(TradeCtl::XPComboBoxF9, 0);
    v.Select(TradeCtl::XPComboBoxF10, 0);
    v.SetText(TradeCtl::XPComboBoxF1, e->Contract);
    const QuotePrices q = ReadQuotePrices(e->Security);
    // The side was just set to item 0, a buy, so DefaultPrice 0 shows the ask and any other value
    // the bid.
    v.SetText(TradeCtl::XPPriceEditF7, Price(TradeSettings.DefaultPrice == 0 ? q.ask1 : q.bid1, q.decimals));
    v.SetText(TradeCtl::XPEditF19, std::to_string(e->DefVol));
    // The keys act on the contract shown, so its prices follow the quotes.
    SetStock(e->Security);
    v.Focus(TradeCtl::XPComboBoxF1);
}

namespace {
void StorePoints(int row, int points) {
    // Each row's buy and sell keys share one number.
    const int slots[2] = {row == 1 ? 5 : 6, row == 1 ? 7 : 8};
    // A slot's key and number are stored together, so the present key is read back and written
    // again; otherwise changing the points would lose it. Row 1 goes to slots 5 and 7, row 2 to 6
    // and 8.
    for (int slot : slots)
        SetOptionShortcut(slot, ShortcutKey(slot), points);
}
TradeCtl PointsBox(int row) {
    return row == 1 ? TradeCtl::XPEditF20 : TradeCtl::XPEditF21;
}
} // namespace

void QuickPointsSpin(int row, int d) {
    // The points are signed: below 0 the one-click orders stay that many ticks behind the other side.
    const int points = std::atoi(V().Text(PointsBox(row)).c_str()) + d;
    V().SetText(PointsBox(row), std::to_string(points));
    StorePoints(row, points);
}

void QuickPointsEdited(int row) {
    // The limit applies to the stored number, while the box keeps what was typed.
    StorePoints(row, LimitedNumber(V().Text(PointsBox(row)), -32767, 32767));
}

void QuickPointsReset(int row) {
    V().SetText(PointsBox(row), "0");
    StorePoints(row, 0);
}

void QuickQuantitySpin(int d) {
    // The quantity stays within 1 to 32767: at 1 a step down changes nothing, and an empty box
    // counts as 0, so a step up gives 1.
    const int q = std::clamp(std::atoi(V().Text(TradeCtl::XPEditF19).c_str()) + d, 1, 32767);
    V().SetText(TradeCtl::XPEditF19, std::to_string(q));
}

void ApplyOrderPanelSettings(const STKPTR& activeStock) {
    TradePanelView& v = V();
    VolumeQueryIntervalMs = static_cast<uint32_t>(QueryIntervalMs());
    // Without the entry the query is allowed. QueryOpenableVolume looks at the button's enabled
    // state, so disabling the two buttons stops the automatic queries of these panels as well.
    const bool query = plat::IniReadInt("Option", "AllowQuaryMaxVol", 1, "..\\cfg\\Trading.ini") != 0;
    v.SetEnabled(TradeCtl::XPButton1026, query);
    v.SetEnabled(TradeCtl::XPButton39, query);
    UpdateQuickOrderLabels();
    // The quick layout starts with one-click orders on, for the contract of the active view.
    if (OrderUiMode == 2) {
        v.SetChecked(TradeCtl::XPCheckBoxF5, true);
        QuickOneClick(true, activeStock);
    }
}

// ---- keyboard panel: key marks and the focus return

bool KeyboardKeyMarks() {
    return KeyboardPanelMode || OrderUiMode == 1;
}

// True when the focus should go back to the keypad: the keyboard layout and mode are on, a page
// from 12 to 15 is shown, the panel is open, visible and not locked, the frame is active, and
// there was no input for the set time.
bool KeyboardFocusReturnDue(uint32_t now, uint32_t lastInput, bool keypadHasFocus, bool frameActive) {
    const TradePanelState& st = TradePanel();
    if (OrderUiMode != 1 || !KeyboardPanelMode || st.page < 12 || st.page > 15 || st.locked ||
        st.orderPanelCollapsed || !frameActive || keypadHasFocus || !V().PanelVisible())
        return false;
    // The setting is in seconds: 5 gives 5000 ms. A negative one counts as 0, which makes the
    // return due at once. The unsigned subtraction below stays right when the tick counter wraps.
    const uint32_t idle = static_cast<uint32_t>(std::max(0, TradeSettings.FocusInputOrder)) * 1000u;
    return now - lastInput >= idle;
}
