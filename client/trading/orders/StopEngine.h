// The stop-loss, take-profit and trailing engine: every quote of a security moves the trailing stops of its
// positions and turns each stop or take-profit that the prices reach into a closing order task.
#pragma once

#include "marketdata/MarketData.h"

#include <cstdint>

// TMFrame::AutoOrdersArmed: the user confirmed the local automatic orders after the login.
extern bool AutoOrdersArmed;

// TMFrame::CheckAutoOrdersOnQuote: one pass over the positions of the quote's security.
void CheckAutoOrdersOnQuote(const STKPTR& s, const STKQUOTE* q, const STKINFO* info);

// How the close of a fired stop (or take-profit) of a long or short row is priced, by StopLPrice (or
// StopPPrice): the setting, the price kind, the cancel time (0: the stop tasks' TimeOutS; -1 never), the
// fixed price at the trigger cut to the tick, and the offset in ticks for the opponent price.
struct StopClosePricing {
    int setting = 0;
    uint8_t priceKind = 0;
    int32_t cancelAfter = 0;
    double fixedPrice = 0;
    int offsetTicks = 0;
};
StopClosePricing StopClosePrice(bool stop, bool longRow, double trigger, double tick);

// The open stop dialog's position (its security, direction and hedge), which the engine leaves alone.
struct StopDialogPosition {
    bool open = false;
    STKPTR security;
    char direction = 0, hedge = 0;
};
StopDialogPosition& OpenStopDialogPosition();

// TMFrame::HasArmedAutoOrders: an open-trigger order or a stop entry waits to be armed.
bool HasArmedAutoOrders();
