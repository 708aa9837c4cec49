// Where the logged-in account's own trading files live: <UserDataPath><investor>\, the investor id being
// the one the trader library reports.
#pragma once

#include <string>

// The investor id of the logged-in account (GetInvestor), empty when there is none.
std::string TradeInvestorId();
// The investor's name the trading server gave at login (GBK), empty without a session.
std::string TradeInvestorName();
// <UserDataPath><investor>\ (ends with a backslash); empty without an investor or when the id is not one
// plain file name (plat::IsPlainFileName), so that nothing a server sends walks out of the user folder.
std::string TradeAccountFolder();
// <UserDataPath><investor>\<name>; empty when TradeAccountFolder is.
std::string TradeAccountFile(const std::string& name);
