// Treasury bonds of the simulated market: the deliverable book-entry bonds of the treasury futures
// listed on the Shanghai exchange (and beside the futures on the financial futures exchange), their
// BondsInfo.dat records and the BondValue.dat conversion factors against the four delivery months of
// the five-year contract.
#pragma once

#include "Universe.h"
#include "marketdata/MarketRecords.h"

#include <string>
#include <vector>

namespace sim {

struct TreasuryBond {
    std::string code; // quote code on the Shanghai exchange
    std::string name; // UTF-8
    int termYears = 0;
    int valueDate = 0; // yyyymmdd
    int maturityDate = 0;
    double coupon = 0; // percent
    int perYear = 1;
    double price = 100; // clean price level of the generator
};

// The bonds outstanding on a date that the treasury futures listed then can deliver.
std::vector<TreasuryBond> TreasuryBonds(int ymd);
// The class of the bonds in the SH market definition (added to the market by the universe).
ClassDef TreasuryBondClass();

// The exchange's conversion factor of a bond for a contract on the notional 3 % bond, delivered in
// the month deliveryYm (yyyymm): rounded to four decimals.
double ConversionFactor(const TreasuryBond& b, int deliveryYm);
// Whether the five-year contract of that delivery month can deliver the bond (4 to 5.25 years left
// on the first day of the month, issued for at most 7 years).
bool DeliverableForFiveYear(const TreasuryBond& b, int deliveryYm);
// The next delivery month (yyyymm) with that calendar month on or after the date's month.
int NextDeliveryMonth(int ymd, int month);

// The bonds' records (on both exchanges), followed by the records of the treasury futures' notional
// bonds: a 3 % bond of the product's term (2, 5, 10 or 30 years) from the contract's last trading day.
std::vector<BONDINFO_RECORD> BuildBondsInfo(const Universe& u);
std::vector<BONDINFO_RECORD> BuildNotionalBonds(const Universe& u);
std::vector<STKBONDVALUE> BuildBondValue(const Universe& u);
bool WriteBondSet(const Universe& u, const std::string& cfgDir, std::string* error);

} // namespace sim
