// The detail-panel item list of a security: the set its class and market choose, loaded and saved.
#pragma once

#include "marketdata/MarketData.h"

#include <cstdint>

// The set 0 to 8 of the security (0 for a reference that names none).
int GetDetailItemSet(const STKPTR& security);
// The list of the security's set into a 128-byte buffer (a zero byte ends it).
void LoadDetailItemsFor(const STKPTR& security, uint8_t* items, bool defaultOnly);
void SaveDetailItemsFor(const STKPTR& security, const uint8_t* items);
