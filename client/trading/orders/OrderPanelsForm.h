// The order panels on the trading page: the normal panel (普通), the keyboard panel (键盘下单) with its
// keypad, the quick order strip and the quick-deal bar. The widgets only carry the user's input to the
// order panels' mechanics and show what they write.
#pragma once

class TradePanelForm;

// Builds the panels into a new trading panel form (its hook).
void BuildOrderPanels(TradePanelForm* form);
// Shows the panel of the order-entry mode and the bar while the panel floats (its layout hook).
void LayOutOrderPanels(TradePanelForm* form);
// The quick panel's background and button faces by [Script] OrderColor.
void ApplyQuickPanelColour(TradePanelForm* form);
// After each login: the panels take the account's settings (the quick panel's words, keys and colours,
// its one-click display in the quick layout).
void AfterTradeLogin(TradePanelForm* form);
// The one-second trading tick: in the keyboard layout the keypad takes the focus back after
// FocusInputOrder seconds without input.
void KeyboardFocusTick(TradePanelForm* form);

struct STKPTR;
// The active pane is an intraday or K-line chart of the security with its quote side panel showing: the
// mouse cursor goes onto the side panel's bid 1 cell (bid1) or its ask 1 cell, where a click takes that
// price.
void PointAtChartQuoteCell(const STKPTR& s, bool bid1);

namespace plat {
class Canvas;
struct Rect;
} // namespace plat
class QColor;

// The caption of order button `number` of the quick-deal bar (0 买订立, 1 卖订立, 2 买转今, 3 卖转今,
// 4 买转让, 5 卖转让), taken from the number and not from the control: 宋体 14 pixels bold on a
// transparent background, the side character red (buy) or green (sell) and the offset word red (订立),
// blue (转今) or green (转让), centred in the button's rectangle by the extent of one character; all of it
// in the disabled grey for a disabled button.
void DrawBarButtonCaption(plat::Canvas* dc, int number, const plat::Rect& r, bool enabled = true);

// The ink of an order button's caption (the normal, keyboard and quick panels' and the quick-deal bar's):
// the caption's own colour, or the grey 0x99A8AC while the button is disabled.
QColor OrderCaptionInk(bool enabled, const QColor& own);
