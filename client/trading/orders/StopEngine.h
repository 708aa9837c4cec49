// The stop-loss, take-profit and trailing engine: every quote of a security moves the trailing stops of its
// positions and turns each stop or take-profit that the prices reach into a closing order task.
#pragma once

#include "marketdata/MarketData.h"

// TMFrame::AutoOrdersArmed: the user confirmed the local automatic orders after the login.
extern bool AutoOrdersArmed;

// TMFrame::CheckAutoOrdersOnQuote: one pass over the positions of the quote's security.
void CheckAutoOrdersOnQuote(const STKPTR& s, const STKQUOTE* q, const STKINFO* info);

// The open stop dialog's position (its security, direction and hedge), which the engine leaves alone.
struct StopDialogPosition {
    bool open = false;
    STKPTR security;
    char direction = 0, hedge = 0;
};
StopDialogPosition& OpenStopDialogPosition();

// TMFrame::HasArmedAutoOrders: an open-trigger order or a stop entry waits to be armed.
bool HasArmedAutoOrders();
