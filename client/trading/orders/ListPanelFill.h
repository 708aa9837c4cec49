// The orders, trades and positions lists fill the order panel of the order-entry mode: a selected row
// loads its contract, a double click on a position prepares its close (or closes it at once with
// FastClosePosition), a double click on an order prepares the close of a filled opening order or cancels
// a working one, and a click into a position's stop columns opens its stop dialog.
#pragma once

#include <string>

// A positions row became selected (its contract, direction and part words); only while the positions tab
// (持仓) is chosen.
void PositionRowSelected(const std::string& contract, const std::string& direction, const std::string& part);
// An orders or trades row became selected (its contract).
void OrderOrTradeRowSelected(const std::string& contract);
// TMFrame::XPListView3LButtonDblClk: index, the row's index in Positions.
void PositionDoubleClicked(int index);
// TMFrame::XPListView3MouseDown inside the stop columns: index, the row's index in Positions.
void PositionStopsClicked(int index);
// TMFrame::XPListView1LButtonDblClk: index, the row's index in the order book.
void OrderDoubleClicked(int index);
