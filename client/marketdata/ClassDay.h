// The trading day of a class of a night market whose first segment opens after the market does (a class
// without a night session): it stands in the day before while the market's new day has begun, in its
// quotes, trends and bars, and takes its new day when its first segment opens.
#pragma once

#include "marketdata/MarketData.h"

#include <vector>

// Whether the class still stands in the trading day before while its market's new one has begun.
bool KeepsDayBefore(const TMarketData& m, int classIndex);
// The trade date (the market clock's form, as TMarketData::tradeDate) the class stands in, and its
// trading day.
DATETIME ClassTradeDate(const TMarketData& m, int classIndex);
DATETIME NightTradeDayOfClass(const TMarketData& m, int classIndex);
// The class's securities take their new day's reference (TMarketData::BeginTradingDay's rule for one class).
void BeginClassTradingDay(TMarketData& m, int classIndex);
// After the market clock moved: the classes that stood in the day before and whose own day has begun now
// (not with the market's own turn, which turns them itself). Their securities have taken the new day's
// reference (TMarketData::BeginTradingDay's rule).
std::vector<int> TurnClassesDue(TMarketData& m, bool marketTurned);
