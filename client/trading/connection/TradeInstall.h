// What the trading connection gives the program: the frame's seams of the trader library (binding at
// the trading panel's stage 0, the trade-event dispatcher, the end of the session at shut-down) and of
// the trade log (the quote link's records, the frame's flag of an open log).
#pragma once

void InstallTradingConnection();
