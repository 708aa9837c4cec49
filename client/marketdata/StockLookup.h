// Look-ups of the market table by index, code and name, and the mapping of trading-system codes
// to securities with the rules of Trading.ini.
#pragma once

#include "marketdata/MarketData.h"

#include <vector>

TMarketData* GetMarketData(int index); // market 0 for an index out of range
int16_t GetMarketCode(int index);      // 0 when out of range
int GetMarketIndex(int code);          // 255 when none
TMarketData* FindMarketData(int code);
TMarketData* FindMarketDataByName(const char* shortName);
int FindClassIndexByName(int marketIndex, const char* name);
bool IsMainIndex(int marketIndex, const char* code);

const STKINFO* FindStkInfo(const char* code, int marketIndex);
// A code in the market of a market code (MARKET_SH ...), wherever that market stands in the table.
const STKINFO* FindStkInfoOfMarket(const char* code, int marketCode);
// The CSI 300 index (沪深300, 000300 of Shanghai), which the stock-index futures go with.
const STKINFO* FindCsi300Index();
const STKINFO* FindStkInfoFrom(const char* code, int* marketIndex);
bool FindSecurityRef(const char* code, int* marketIndex, STKPTR* out, bool searchAll);
const STKINFO* FindStkInfoAny(const char* code, int* marketIndex, bool searchAll);

const STKINFO* FindStkInfoByTradeCode(const char* tradeCode, int marketIndex);
const STKINFO* FindStkInfoByTradeCodeAll(const char* tradeCode);
// Rules: 0 equal ignoring case, 1 four-digit year-month cut to three, 2 cut to two.
bool MatchTradeCode(const char* a, const char* b, const std::vector<int>& rules);
bool MatchYearMonthCode(const char* a, const char* b, int full, int n);
// The [MarketCodeMapRule] rules of a market code.
std::vector<int> MarketCodeMapRules(int marketCode);
