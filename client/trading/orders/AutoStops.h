// Automatic stops: an opening fill takes the stop settings its order carried (scriptorder.ini) or else the
// automatic stops of its product; closing fills trim the stops to what is left; the trade log records the
// products' automatic stop settings.
#pragma once

#include "trading/connection/TradeBooks.h"

// An opening fill of v lots at p went to an existing row: its stops are attached; true when added.
bool AttachFillStops(InvestorPosition_Lite& row, const Trade_Lite& fill, int v, double p);
// A row born of an opening fill: it shares its position's list and takes the fill's stops.
void StopsOnRowAdded(InvestorPosition_Lite& row, const Trade_Lite& fill);
void StopsOnClosingFill(InvestorPosition_Lite& row);
void StopsOnRowEmptied(InvestorPosition_Lite& row);
// TMFrame::LoadAutoStops: the 3018 records of every product's automatic stops.
void LoadAutoStops();
