// The order panels' mechanics, apart from their widgets: the prices behind the price words, the price
// spin, the openable-quantity query, the copies to and from the quick-deal bar, loading a security into
// the panel, the contract and offset boxes and the order buttons of the keyboard, normal and quick panels
// and the bar. Everything reads and writes the panel through TradeView().
#pragma once

#include "marketdata/MarketData.h"
#include "trading/connection/TradeRecords.h"

#include <cstdint>
#include <string>

// TMFrame::NormalPriceWord and TMFrame::KeyboardPriceWord (PriceWordIndex).
extern int NormalPriceWord;
extern int KeyboardPriceWord;
// The openable-quantity query's throttle.
extern uint32_t LastVolumeQueryTick;
extern std::string LastVolumeQueryContract;
extern uint32_t VolumeQueryIntervalMs;
// The prices the normal panel's 买入 and 卖出 show ("^" and the price, empty when none).
extern std::string BuyHint, SellHint;

// TMFrame::UpdateOrderPanelQuote: s the security of a quote (the handle of no security: a forced refresh).
void UpdateOrderPanelQuote(const STKPTR& s, const STKQUOTE* q);
// The normal panel's hints from its price edit's text.
void UpdateNormalHintsFromText();
// TMFrame::QueryOpenableVolume: byUser for a click (throttled), direction '0' buy or '1' sell.
void QueryOpenableVolume(bool byUser, char direction);
// TMFrame::XPUpDown3ChangingEx / XPUpDown1003ChangingEx / XPUpDownF12ChangingEx: the price spin of the
// panel of the mode, d +1 up or -1 down.
void PriceSpin(int mode, int d);
// TMFrame::XPEdit2Exit / XPEdit1002Exit.
void PriceEditExit(int mode);
// TMFrame::SyncQuickDealBar and TMFrame::SyncOrderPanelFromQuickDealBar.
void SyncQuickDealBar(bool contract, bool quantity, bool price);
void SyncOrderPanelFromQuickDealBar(bool contract, bool quantity, bool priceType);

// TMFrame::FillOrderPanelFromStock / FillOrderPanelWithPrice: true when s is a contract of the table.
bool FillOrderPanelFromStock(const STKPTR& s, bool peerNotice);
bool FillOrderPanelWithPrice(const STKPTR& s, double price, char peerFlag);
// A modified order goes into the panel of the mode (the normal or the keyboard one): contract, offset, an
// empty price at the limit type and, in the keyboard panel, the volume left; the focus on the price and the
// cursor on the button that sends it.
void LoadOrderIntoPanel(const CXemoOrderField& order, int volume);
// With the order panel collapsed and the quick-deal bar showing (normal and keyboard layouts): the bar's
// price takes the focus and the cursor goes onto the bar's button of the side and offset ('0' 订立, '3'
// 转今, any other 转让).
void FocusQuickDealBarButton(bool buy, char offset);
// The security is the order panels' (market byte and index).
bool IsOrderPanelStock(const STKPTR& s);

// The contract boxes: typed (change) and left (exit; byUser false when another part loaded it).
void ContractChanged(int mode);
void ContractExit(int mode, bool byUser);

// Keyboard panel: the order key 1..6 (button Tag); 查可开.
void KeyboardOrderKey(int key);
void KeyboardQueryClick(bool byUser);
// The keyboard panel's six order buttons by key (1..6) and back.
int KeyboardButtonKey(int ctl);

// Normal panel.
// TMFrame::OffsetCodeOfWord: 0 订立, 1 转今, 2 转让, 3 转今优先, 4 转昨, -1 any other word (a numbered
// word such as "1.订立" too).
int OffsetCodeOfWord(const std::string& word);
// The OffsetFlag of a code, 0 for a code the panel does not know.
char OffsetFlagOfCode(int code);
// TMFrame::FindOffsetItem: the first item of the normal panel's offset box whose text is the word, -1.
int FindOffsetItem(const std::string& word);
void ApplyOffsetChoice();
// The normal panel's background for an offset code (0xRRGGBB): white for 订立, light blue for 转今 and
// 转今优先, light grey for 转让 and 转昨; codes 1 and 2 by whether the selected item is the box's 转让 item.
uint32_t OffsetTint(int code, int selected, int closeItem);
void UpdateClosableLabel();
// The line of the account's quantities as it is now: the closable ones under a close word, else the
// openable ones and the funds (asked of the server).
void AskAccountLineAgain();
void NormalReset();
// Stage 1 of a login: the order panels start empty for the new account, with no security, no prices
// or hints of the last one, the price types and hedge choices at their first entries and the price
// words at the account's default.
void ResetOrderPanelsForLogin();
// TMFrame::XPButton1032Click: buy or sell; 1 when an order went out.
int NormalOrderButton(bool buy);

// Quick panel: 下单 and 查询; byUser false for the query after a contract change.
int QuickOrderClick();
void QuickQueryClick(bool byUser);

// Quick panel: TMFrame::UpdateQuickOrderLabels (the over-price points, the one-click keys and the
// direction and open/close words from the account's option shortcuts); 一键下单 ticked or cleared, with the
// security of the active view; the over-price spins and boxes of row 1 or 2 (records 5 and 7, 6 and 8;
// never below 0) and a double click on a row's "超价点数"; the quantity spin.
void UpdateQuickOrderLabels();
void QuickOneClick(bool on, const STKPTR& activeStock);
void QuickPointsSpin(int row, int d);
void QuickPointsEdited(int row);
void QuickPointsReset(int row);
void QuickQuantitySpin(int d);

// After the account's settings are loaded at login: the query interval, whether the openable volume may
// be queried ([Option] AllowQuaryMaxVol), the quick panel's words and, in the quick layout, its one-click
// display.
void ApplyOrderPanelSettings(const STKPTR& activeStock);

// The views follow the panel's contract when [Script] SyncContract is set; the program sets the link.
extern void (*LinkViewsToStock)(const STKPTR& s);

// Keyboard panel: the key marks are painted (KeyboardPanelMode or mode 1); the focus returns to the
// keypad after FocusInputOrder seconds without input (the one-second trading tick); true when it did.
bool KeyboardKeyMarks();
bool KeyboardFocusReturnDue(uint32_t now, uint32_t lastInput, bool keypadHasFocus, bool frameActive);

// Quick-deal bar: order button 0..5 (买订立, 卖订立, 买转今, 卖转今, 买转让, 卖转让).
int BarOrderButton(int number);
// The bar's contract box edited: a short name becomes its contract; a contract goes to the panel (and the
// focus to the bar's quantity outside the keyboard layout); anything else empties the panel's security.
void BarContractChanged();
void BarContractExit();
void BarPriceExit();
void BarPriceSpin(int d);
