// The trading panel's condition-order page (page 22: the tabs of active and fired condition orders with
// their buttons).
#pragma once

#include <vector>

// Builds the page into every new trading panel and refills the condition list after firings.
void InstallConditionOrderPages();
// TMFrame::XPButton50Click's arming from the trading connection (confirmed when page 9 shows).
void ArmAutoOrders();
// TMFrame::XPTabControl4Change: refills the list of the shown tab.
void RefillConditionOrderList();
// After a new condition order: the tab of active orders, refilled, with the keyboard on its list.
void ShowActiveConditionOrders();
// TMFrame::XPButtonCOPauseClick over the given list indexes (pause: true pauses, false resumes).
void PauseConditionOrders(const std::vector<int>& indexes, bool pause);
