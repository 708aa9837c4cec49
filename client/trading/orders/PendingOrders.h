// Open-trigger orders: orders the trading system refused because their market was not open, kept in the
// order book with the status 'p' and in Pending.dat, and sent once the user confirmed them after the
// login and again when their exchange opens.
#pragma once

#include "trading/connection/TradeRecords.h"

#include <cstdint>
#include <string>

inline constexpr char kPendingMagic[] = "QZPO03";

// <account folder>Pending.dat.
std::string PendingOrdersPath();

// TMFrame::LoadPendingOrders: the book's 'p' orders replaced by the file's. Orders of a file written on an
// earlier day are held back until the user confirms them.
void LoadPendingOrders();
// TMFrame::SavePendingOrders: every 'p' order of the book written safely, then the 3005 snapshot and the
// peer notice.
void SavePendingOrders();
// TMFrame::HasPendingOrders.
bool HasPendingOrders();
// TMFrame::SendPendingOrders: all (exchange null, after the confirmation) or those of one exchange; only
// while armed. Orders held back from an earlier day are never sent here.
void SendPendingOrders(const char* exchange);
// The day (yyyymmdd) for which an open-trigger order was saved when it lies before today, else 0.
int PendingOrderStaleDate(const CXemoOrderField& o);
// The user confirmed the listed orders: those of an earlier day may be sent from now on.
void ConfirmStalePendingOrders();
// The local date the day's file dates are compared with (tests: a date of their own; 0 the clock's).
void SetPendingToday(int yyyymmdd);
// TMFrame::XPButton50Click's arming: the snapshots logged, the automatic orders armed and the open-trigger
// orders sent. userConfirmed: the user pressed 确认 on the confirmation page, which also releases the
// orders of an earlier day; an automatic re-login or an empty page never sends those.
void ArmLocalAutoOrders(bool userConfirmed);
