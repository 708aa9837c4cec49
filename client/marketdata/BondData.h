// Bond and treasury-futures reference data: the four treasury-futures contract slots, BondsInfo.dat
// and BondValue.dat placed into the markets' bond arrays, and the notional bond of each contract.
#pragma once

#include "marketdata/DateTime.h"

#include <cstdint>

inline constexpr int16_t MARKET_CFFEX = 2300;
inline constexpr int kTFSlots = 4; // TF03, TF06, TF09, TF12

void LoadTFContractCodes();
const char* GetTFContractCode(int slot); // "" for a slot out of range

// Both take today's local date when today is null. False when the file cannot be read.
bool LoadBondsInfo(const DATETIME* today = nullptr);
bool LoadBondValue();
void BuildNotionalBondInfo(int marketCode, const char* code, const DATETIME& today);

// The loader's bond step after all markets are in: the contract slots, then both files.
void LoadBondReferenceData();
