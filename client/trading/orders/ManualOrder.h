// The one routine behind every manual buy and sell of the order panels: contract, price and quantity from
// the panel of the order-entry mode, checked, a price word turned into a price from the live quote,
// confirmed, sent with OrderInsert and logged; a refusal while the market is closed may be kept as an
// open-trigger order.
#pragma once

#include "trading/connection/TradePanelView.h"

// The controls of the panel of an order-entry mode (0 and 3 normal, 1 keyboard, 2 quick).
struct OrderPanelControls {
    TradeCtl contract, priceType, quantity, updown, price;
    bool hasPriceType = true;
};
OrderPanelControls OrderPanelOfMode(int mode);

// TMFrame::PlaceManualOrder: 1 when the library took the order or it was kept for the open, else 0.
// offsetFlag is the order's OffsetFlag; volumeOverride, when not 0, replaces the panel's quantity.
int PlaceManualOrder(bool buy, char offsetFlag, int volumeOverride);

// TMFrame::NextPendingSerial: the next serial of an open-trigger order ([Config] Pending of the account).
unsigned NextPendingSerial();
// Who kept an order for the open: the user's manual order or the order-task runner (the log tells them
// apart).
enum class OpenTriggerMaker { Manual, OrderTask };
// Appends an open-trigger order to the order book ('p', "开盘后自动申报"); false when the book cannot grow.
// The book is re-sorted by reference and the orders list refilled.
bool AppendOpenTriggerOrder(const char* contract, const char* exchange, char direction, char offset,
                            char hedge, char priceType, double price, int volume, unsigned serial,
                            OpenTriggerMaker maker);
