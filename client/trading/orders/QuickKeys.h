// The quick order panel's keys in the frame's key handling. In the one-click display (一键下单) the
// account's fifteen quick-order keys (the option shortcuts 0 to 14, set on the trade parameters' key page)
// act from the keyboard wherever the main window or the trading panel has the keys: the direction and
// open/close keys choose the strip's side and offset, the four over-price keys send an order at once, the
// cancel keys cancel and the close keys close. 屏蔽行情快捷键 keeps the other keys from the views' hot keys
// and the keyboard search.
#pragma once

#include "trading/orders/OrderPrices.h"

#include <cstdint>
#include <string>

// The quick-order key items (option shortcut slots).
enum QuickKeyItem {
    QUICKKEY_BUY = 0,
    QUICKKEY_SELL = 1,
    QUICKKEY_OPEN = 2,
    QUICKKEY_CLOSE = 3,
    QUICKKEY_CLOSE_TODAY = 4,
    QUICKKEY_BUY_AT_ASK = 5,  // 卖价买进, row 1
    QUICKKEY_BUY_AT_BID = 6,  // 买价买进, row 2
    QUICKKEY_SELL_AT_BID = 7, // 买价卖出, row 1
    QUICKKEY_SELL_AT_ASK = 8, // 卖价卖出, row 2
    QUICKKEY_CANCEL_OPEN = 9,
    QUICKKEY_CANCEL_CLOSE = 10,
    QUICKKEY_CANCEL_ALL = 11,
    QUICKKEY_CLOSE_LONG = 12,
    QUICKKEY_CLOSE_SHORT = 13,
    QUICKKEY_CLOSE_ALL = 14,
    QUICKKEY_COUNT = 15
};

// The character a key stands for among the quick-order keys: '0' to '9' (main keyboard and numeric pad)
// and 'A' to 'Z'; 0 for any other key.
char QuickKeyCharacter(uint32_t vk);

// The one-click display takes the keys: the quick layout on a logged-in, unlocked trading page with
// 一键下单 ticked and the strip shown.
bool OneClickKeysActive();

// A key press while the one-click display takes the keys (no Ctrl or Alt held): true when the key is one
// of the account's quick-order keys; it acted then, unless it is a held key's repeat, which is taken and
// does nothing (a held key sends one order). The keys act on the contract the strip shows.
bool OneClickKey(uint32_t vk, bool repeat);

// The price of an over-price key: row 1 buys at the ask and sells at the bid, row 2 buys at the bid and
// sells at the ask, each the points' ticks further towards the other side (negative points: back from it);
// kept within the day's limits and on the tick grid by the rule of order prices. 0 when the quote has no
// price on that side, or when the rule can make no price (why, UTF-8, in refusal when given).
double OneClickPrice(int item, const QuotePrices& q, double tick, int points, std::string* refusal = nullptr);

// 屏蔽行情快捷键: in the quick layout on a logged-in, unlocked page with the box ticked, every key but 0,
// Enter, Esc, Page Up, Page Down and the arrows is kept from the views while the focus is outside the
// trading panel.
bool QuoteKeysBlocked(uint32_t vk, bool focusInTradePanel);
