// What the trading connection gives the program: the frame's seams of the trader library (binding at
// the trading panel's stage 0, the trade-event dispatcher, the end of the session at shut-down) and of
// the trade log (the quote link's records, the frame's flag of an open log).
#pragma once

#include "marketdata/MarketData.h"

#include <string>

void InstallTradingConnection();
// The account windows: the trade and account report behind the navigation's 交易统计 (with the settlement
// replies it takes while it is open) and the margin monitoring centre form of the event-35 reply (called by
// InstallTradingConnection).
void InstallAccountWindows();

// The peer link's seams: start after the quote login, stop at the frame's close, its quote list in the
// subscription (each answered with a snapshot), its notices, and a snapshot of every quote update while a
// peer is linked (after the quote check installed before, which it keeps).
void InstallPeerLink();

// The security of a peer's contract request (the 62 bytes after its tag, the trading code at 12); the
// handle of no security when none of the futures markets lists it.
STKPTR PeerCodeSecurity(const std::string& body);
