// The cell texts of the three report lists of the trading panel (orders, trades, positions): the words
// of the codes, prices and money as the lists write them. UTF-8.
#pragma once

#include "trading/connection/TradeBooks.h"

#include <string>
#include <vector>

// "买　" / "　卖" of an order or fill direction ('0'/'1') or a position direction ('2'/'3').
const char* DirectionWord(char direction);
// The offset word of the lists (订立, 转让 or 转昨, 强转, 转今, 转昨, 转今优先, 指定转让).
const char* OffsetWord(char offset);
// "%.3f" shortened; money "%.2f" shortened.
std::string PriceText(double price);
std::string MoneyText(double money);

// The 13 cells of an order row and the 8 cells of a fill row.
std::vector<std::string> OrderRowCells(const CXemoOrderField& order);
std::vector<std::string> TradeRowCells(const Trade_Lite& fill);

// Column indexes of the lists.
enum TradeListColumn {
    TRADE_COL_TIME = 0,
    TRADE_COL_CONTRACT = 1,
    TRADE_COL_DIRECTION = 2,
    TRADE_COL_OFFSET = 3,
    TRADE_COL_PRICE = 4,
    TRADE_COL_VOLUME = 5,
    TRADE_COL_HEDGE = 6,
    TRADE_COL_ORDER_REF = 7,
    POSITION_COL_QUANTITY = 3,
    POSITION_COL_AVAILABLE = 4,
    POSITION_COL_OPEN_AVG = 5,
    POSITION_COL_HOLD_AVG = 6,
    POSITION_COL_FLOATING = 7,
    POSITION_COL_HOLDING = 8,
    POSITION_COL_STOP = 9,
    POSITION_COL_PROFIT = 10,
};

// Columns 3 to 8 (quantity, available, open and holding averages, floating and holding profit) of a
// position row: the mark price is the last price, else the previous close (after a fill, a quote or a
// position detail) or the previous settlement price (refilling the list); the floating profit is net of
// the tax rate of the installation's usersetting.ini.
std::vector<std::string> PositionFigureCells(const InvestorPosition_Lite& row, bool settlementStandsIn = false);
// A quote of the security: columns 7 and 8 of every list row of a held position of it rewritten from its
// mark price (whose contract is traded and whose row the list shows).
void UpdatePositionProfitColumns(const STKPTR& security);

// Columns 9 and 10 of a position row: the nearest stop and take-profit price with the lots set at it
// ("price/lots" with the security's decimals, 2 when it is not in the market store), each empty when no lot
// is set at it. Empty both while the order entry keeps no stops.
std::vector<std::string> PositionStopCells(const InvestorPosition_Lite& row);
// TMFrame::UpdatePositionStopColumns: rewrites columns 9 and 10 of every list row (or only the list row
// listRow) whose position has the same security, direction and hedge as position.
void UpdatePositionStopColumns(const InvestorPosition_Lite& position, int listRow = -1);

// The trading system's words: for positions 订货量 (购货量 for the systems ZHENGDA and SSEFC), and the
// captions of the positions list's available quantity, 可转 (可用), and average price, 订货均价 (订立均价).
std::string HoldingVolumeCaption();
std::string AvailableVolumeCaption();
std::string AveragePriceCaption();
