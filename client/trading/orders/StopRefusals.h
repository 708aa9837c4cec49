// A stop or take-profit whose close the trading system refuses (or cancels untraded) has already left its
// position's stop list: the position is unprotected. The user is told so, and the stop comes back as a
// paused condition order ("暂停" in the condition-order list) that closes the same lots when the price
// reaches the same level, armed again by one press of 启用.
#pragma once

#include "trading/connection/TradeRecords.h"

#include <functional>
#include <string>

struct OrderScript;

// The task closes a position for one of its stops or take-profits: a stop task, or a fired condition order
// that keeps a stop whose close was refused before. Its refusal brings the stop back.
bool ClosesForAStop(const OrderScript& task);

// The close of a stop task went nowhere: volume lots of it were refused or cancelled by the trading system
// (reason: its text, UTF-8). The paused condition order is stored and the user told; the index of the new
// condition order, -1 when none could be made (the user is still told).
int StopCloseRefused(const OrderScript& task, int volume, const std::string& reason);

// A stop task that left the queue when its order was taken (a fixed price, or never cancelled) is
// remembered until its order ends: a refusal or a cancel by the trading system then still brings it back.
void RememberUnwatchedStopTask(const OrderScript& task);
// An order report: a remembered task whose order ended untraded in part or whole comes back.
void UnwatchedStopOrderReported(const CXemoOrderField& order);
// The trading system refused the order of the reference after taking it: a remembered task comes back;
// true when the order was one of theirs.
bool UnwatchedStopOrderRefused(const std::string& orderRef, const std::string& reason);
// A new session: nothing is remembered.
void ForgetUnwatchedStopTasks();

// Where the user is told (UTF-8); the owner shows it. Without a reporter the text goes to the trade view's
// message seam.
void SetUnprotectedPositionReporter(std::function<void(const std::string& message)> reporter);
