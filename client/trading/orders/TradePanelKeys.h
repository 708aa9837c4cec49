// The trading panel's part of the frame's key routing: the frame's message hook hands it every key press
// first, docked or floating, and goes on with the key when the panel leaves it. In this order: the trading
// navigation's function keys, the order panels' tables with their one-key commands, the quick order panel's
// table, the login page's table, the one-click display's quick-order keys, and the floating panel's key of
// the trading command (网上交易), which hides it.
#pragma once

#include <cstdint>

class QWidget;

struct TradePanelKeyPress {
    bool ctrl = false, shift = false, alt = false;
    bool repeat = false; // a held key's repeat
};

// A key press (virtual key *vk) going to focus, the widget it is for: true when the panel took it (*vk is
// then 0 and the key goes no further).
bool TradePanelKeyDown(QWidget* focus, uint32_t* vk, const TradePanelKeyPress& press);
