// What the order, trade and position books do when orders and fills are reported: the quantities that
// working close orders freeze on the position rows, the rows' quantities and average prices after each
// fill, today's part kept apart from the older part where the exchange does so, the birth and death of
// rows, and the positions list's texts of a changed row. All on the UI thread; linear scans of the books.
#pragma once

#include "trading/connection/TradeBooks.h"

// The offset an order or fill acts with: forced close, close yesterday and designated close act as a
// close; close today acts as a close unless the exchange keeps today's positions apart (sep).
char EffectiveCloseOffset(char offset, bool sep);
// The exchange of the contract's table entry keeps today's positions apart; false for a contract missing
// from the table.
bool ContractKeepsTodayApart(const char* contract);

// TMFrame::UpdateFrozenCloseQty: FrozenQty of every row from the whole order book; the available column.
void UpdateFrozenCloseQty();
// TMFrame::UpdateFrozenCloseQtyForOrder: FrozenQty of the rows the order closes, from the working orders
// of its contract, hedge and direction, by the same rule as the full recount; their available column and
// the closable label of the normal panel.
void UpdateFrozenCloseQtyForOrder(const CXemoOrderField& order);

// TMFrame::OrderNumberOfRef: the exchange order number of the first book order with the reference
// (ignoring case) into out (21 bytes); out unchanged and false when none.
bool OrderNumberOfRef(const char* orderRef, char* out);

// TMFrame::HeldTodayOpenFills: quantity and average price of today's opening fills the position still
// holds: the latest opening fills of its side, the earliest skipped by the close-today fills (todayPart)
// or by what the row no longer holds.
void HeldTodayOpenFills(const char* contract, char positionDirection, char hedge, bool todayPart,
                        const InvestorPosition_Lite* row, int* qty, double* price);

// TMFrame::OnTradeReport: one fill (already in the trade book) applied to the position rows.
void OnTradeReport(const Trade_Lite& fill);

// Positions sorted by contract (ignoring case), direction and part.
void SortPositions();
// Index of the first row of the contract, position direction, hedge and part (part -1: any), or -1.
int FindPositionRow(const char* contract, char direction, char hedge, int part);
// TMFrame::OnPositionDetail: one record of a position-detail reply refreshes the prices of the row it
// describes (the older part where the exchange keeps today apart, else the whole position) and that row's
// figures in the positions list; a record whose quantity disagrees with the rows, or of a contract
// outside the table, changes nothing.
void OnPositionDetail(const CXemoPositionField& record);
