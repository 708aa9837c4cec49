// The trading rights of the logged-in user: bits of byte 0 of the 100-byte rights block of the quote
// login (bit n is bit n mod 8 of byte n / 8).
#pragma once

#include <cstdint>

inline constexpr uint8_t RIGHT_STOP_ORDERS = 0x04;      // stop-loss, take-profit and trailing stops
inline constexpr uint8_t RIGHT_CONDITION_ORDERS = 0x08; // condition orders
inline constexpr uint8_t RIGHT_QUICK_ORDER_UI = 0x10;   // the quick-order panel layout (迅指板)
inline constexpr uint8_t RIGHT_ARBITRAGE_UI = 0x20;     // the arbitrage panel layout

// The right is granted by the rights block of the quote login.
bool HasTradeRight(uint8_t right);
// Bit n of a 100-byte rights block.
inline bool UserRightBit(const uint8_t* rights, int n) {
    return n >= 0 && n < 800 && (rights[n / 8] >> (n % 8)) & 1;
}
