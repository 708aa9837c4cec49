// The contract table as the order entry keeps it: rebuilt when a futures market of the store is loaded
// again, the security of a contract, the order defaults the panels apply (default quantity, closable
// quantity, hedge choice) and the trading panel's one-second timer.
#pragma once

#include "trading/connection/TradeBooks.h"

#include <string>

// TMFrame::OrderPanelStock: the security of the contract the order panels show.
extern STKPTR OrderPanelStock;
// Ticks counted by the re-query of estimated positions.
extern int PositionRequeryTicks;

// TMFrame::RebuildContractTable: after the tables of the market with that index were reloaded, while an
// account is logged in and the market is a futures market: the table from the last contract list, its
// derived lists, and the security handles of the table, the positions and the condition orders.
void RebuildContractTable(int marketIndex);

// TMFrame::ClosableVolume: Quantity - FrozenQty of the first row of the entry's contract and the hedge (and
// the direction when asked) of the part kind (0/1: the whole or older part, 2: today's); -1 when none.
int ClosableVolume(const CContractInfo* entry, char direction, char hedge, int partKind, bool matchDirection);

// What the default quantity depends on.
struct OrderDefaultsInput {
    int mode = 0;                                    // OrderUiMode
    int reason = 2;                                  // 1 offset/hedge, 2 contract/reset, 3 position, 4 order
    const CContractInfo* entry = nullptr;            // of the contract box, null when not in the table
    char hedge = '1';                                // of the hedge box
    std::string offsetWord;                          // of the normal panel's offset box
    const InvestorPosition_Lite* position = nullptr; // selected in the positions list
    const CXemoOrderField* order = nullptr;          // selected in the orders list
};
// The quantity the panel proposes (1 when the rules give none).
int DefaultOrderVolume(const OrderDefaultsInput& in);
// TMFrame::SetDefaultOrderVolume: the active panel's quantity and up-down from the default quantity.
void SetDefaultOrderVolume(int reason);

// The hedge boxes: the flag of an item ('1' 投机, '3' 保值, '2' any other); TMFrame::ComboBoxHedge2Change.
char HedgeFlagOfItem(int item);
void ComboBoxHedge2Change();
// TMFrame::SetHedgeChoice: the hedge of a double-clicked position or order, kept over the product default.
void SetHedgeChoice(char hedge, const char* contract);
// The hedge default of a contract chosen in a contract box (fromStock: by TMFrame::FillOrderPanelFromStock,
// where a security that is no contract, entry null, takes 套利 out of the boxes).
void ApplyContractHedge(const CContractInfo* entry, bool fromStock);
// Tag of ComboBoxHedge2: 1 while a double-clicked hedge choice is to be kept.
extern int HedgeChoiceKept;

// TMFrame::OnTradeTimer: once a second (order-task time-outs, the estimated positions' re-query every 3
// seconds on a logged-in page, timed condition orders).
void OnTradeTimer();
void RequeryEstimatedPositions();
