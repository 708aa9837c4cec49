// Bond arithmetic on the bond reference records: last trading days of contracts from their codes,
// coupon schedules, 365-day day counts, accrued interest, price and yield, duration and convexity.
#pragma once

#include "marketdata/DateTime.h"
#include "marketdata/MarketRecords.h"

#include <cstdint>
#include <functional>
#include <string>

// Day counts in 365-day years (February always has 28 days).
int CountDaysBetween(PACKTIME a, PACKTIME b);   // 0 unless a < b
int DaysBetweenPacked(PACKTIME a, PACKTIME b);  // -1 when invalid or reversed
int16_t DaysBetweenYmd(uint32_t a, uint32_t b); // 0 unless a < b

PACKTIME PackedDateOfYmd(uint32_t ymd);
uint32_t YmdOfPacked(PACKTIME t);
// One calendar month later, the day cut to the month's length.
uint32_t AddOneMonth(uint32_t ymd);

// What CalcContractExpiry found.
enum class ExpiryStatus {
    Ok,
    BadCode, // no year-month in the code
    NoRule,  // the market or product has no rule for its last trading day
};

// The last trading day of a futures or option contract; 0 with a status other than Ok (and a text
// for the user in problem) when it cannot be told.
PACKTIME CalcContractExpiry(int marketCode, const char* code, bool option, ExpiryStatus* status = nullptr,
                            std::string* problem = nullptr);
// Whether a day trades, by the calendar of one market.
using TradingDayTest = std::function<bool(const DATETIME& day)>;
// The one rule of last trading days: that of a contract of the product (its letters, either case) in the
// year and month given, in the market of the code given, counted on the calendar given (the client's
// CalcContractExpiry counts on the market's own trading calendar, the local market on the same file's);
// 0 when the market or product has no rule.
PACKTIME ContractExpiryOn(int marketCode, const std::string& product, int year, int month, bool option,
                          const TradingDayTest& trading);
// Whether the market has expiry rules at all.
bool HasContractExpiryRule(int marketCode, bool option);

uint32_t GetPrevCouponDate(const STKBONDINFO& bond, PACKTIME today, bool asDate);
uint32_t GetNextCouponDate(uint32_t prev, const STKBONDINFO& bond, PACKTIME today, bool asDate);
// Coupon payments left from the previous coupon date on (the payment at maturity included).
int CountRemainingPayments(uint32_t prev, const STKBONDINFO& bond);
void UpdateBondDates(STKBONDINFO& bond, const DATETIME& now, bool full);

long double BondPriceAtYield(double face, double coupon, double yield, int daysToNext, int perYear,
                             int payments);
// The price of a notional bond of years yearly coupons (percent of the face) at a yield.
long double NotionalBondPrice(double face, double coupon, double yield, int years = 5);
double CalcBondYield(const STKBONDINFO& bond, double price, PACKTIME today);
double CalcBondYieldToday(const STKBONDINFO& bond, double price);
double SolveNotionalYield(double price, int years = 5, double coupon = 3);
// The notional bond a treasury-futures contract is priced against: the term and coupon its reference
// record carries (a 2-, 5-, 10- or 30-year bond), 5 years at 3 % where it carries none.
int NotionalYears(const STKBONDINFO& bond);
double NotionalCoupon(const STKBONDINFO& bond);
double CalcNotionalBondYield(const STKBONDINFO& bond, double price);
int CalcBondDurationAt(const STKBONDINFO& bond, double price, bool notional, PACKTIME today, double* duration,
                       double* convexity);
int CalcBondDuration(const STKBONDINFO& bond, double price, bool notional, double* duration,
                     double* convexity);

// The reference price of a bar (its close and settlement): the settlement for settlement classes,
// else the close, each falling back to the other when 0; 0 without a security.
uint32_t GetBarRefPrice(uint32_t close, uint32_t settle, const STKINFO* info);
