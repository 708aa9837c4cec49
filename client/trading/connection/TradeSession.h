// The trading session as the panel runs it: closing the session (the panel's close and exit buttons, a
// failed step of the login), the panel's two stages (reset to the login page, prepared for an account),
// and the three query steps of the day's orders, fills and positions that the login and the refresh run.
#pragma once

#include <string>

// TMFrame::OnTradeCloseClick: logs out of the trading server and resets the panel. byUser: the close or
// an exit button (asks first on a logged-in page, hides the panel and resets it to its login page); false:
// a call of the program (no question).
void CloseTradeSession(bool byUser);
// TMFrame::InitTradePanel: stage 0 resets the panel to its login page, stage 1 prepares it for the account
// that has just logged in; other stages do nothing.
void InitTradePanel(int stage);
// A failed step of the login: logged out, the panel reset, the reason on the login page.
void EndLoginWithText(const std::string& textUtf8);

// The query steps (the orders, trades and positions refresh buttons without a sender): the list and its
// book are emptied and the day's orders / fills / positions asked for; a refusal is reported where the
// panel stands (on its login step: logged out with the reason).
void QueryDayOrders();
void QueryDayFills();
void QueryDayPositions();
// The end of the positions on the login's positions step: the bank stage of the login.
void StartBankStage();
