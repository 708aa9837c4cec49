// The trading rights of the quote login.
#include "trading/connection/TradeRights.h"

#include "network/TNormalClnt.h"

bool HasTradeRight(uint8_t right) {
    return (InfoLogin().userRights[0] & right) != 0;
}
