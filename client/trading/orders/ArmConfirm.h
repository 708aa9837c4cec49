// The confirmation of the local automatic orders after login (page 9): the open-trigger orders of the
// order book, the stop entries of the positions and the armed condition orders listed before any of them may
// act; an item is deleted from its row, or all of them at once.
#pragma once

#include "marketdata/MarketData.h"

// Row codes: group × 100000000 + index × 10000 + sub-index; group 1 open-trigger order (index into the
// order book), 2 stop entry (position row, place in its stop list), 3 condition order (index into the
// condition orders); separator rows carry 0.
inline constexpr int kArmGroupPending = 1;
inline constexpr int kArmGroupStop = 2;
inline constexpr int kArmGroupCondition = 3;

// TMFrame::FillAutoOrderConfirmList: the list filled anew from the books.
void FillAutoOrderConfirmList();
// The item behind a row's code deleted (logged, its file written), the list filled again.
void DeleteAutoOrder(int code);
// The security of the item behind a row's code (the handle of no security when none).
STKPTR AutoOrderSecurity(int code);
// 全部删除: every open-trigger order, stop entry and condition order deleted.
void DeleteAllAutoOrders();
