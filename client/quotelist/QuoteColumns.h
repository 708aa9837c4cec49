// Quote columns: the titles of the 90 column ids, the value of a column for a security, the
// treasury-futures net basis and its annual yield, the tax-inclusive rate, and the option figures the
// options subsystem answers for the quote tables.
#pragma once

#include "marketdata/DateTime.h"
#include "marketdata/MarketData.h"
#include "marketdata/QuoteColumnId.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The 16-byte GBK title of a column id; "" for ids without a title.
const char* QuoteColumnTitle(int id);

// The column's value for the security; false when the column has no value for it (the cell shows a
// placeholder). The value slot may be written even when the answer is false. For COL_TIME the packed
// quote time fills the first four bytes of the slot.
bool GetQuoteColumnValue(STKPTR stock, int column, double* value);

// The net basis of a bond against a treasury-futures contract of market 2300, given by its code and
// the bond's conversion factor in millionths; 0 when it cannot be computed.
double CalcBondFuturesBasis(const STKINFO& bond, const STKQUOTE& quote, const STKBONDINFO& info,
                            const char* futuresCode, uint32_t factor);
// The annualised yield of that basis; 0 when it cannot be computed, also when the contract's last
// trading day has passed (the day count would be zero or negative).
double CalcBondFuturesAnnualYield(const STKINFO& bond, const STKQUOTE& quote, const STKBONDINFO& info,
                                  const char* futuresCode, uint32_t factor);

// Days counted by the basis: from today to the contract's last trading day, that day included (1 on
// the last trading day, 0 or less once it has passed); false when the contract has no valid last day.
bool BasisDayCount(const STKINFO& futures, int* days);

// The tax multiplier of a security key (trading code or code) from ..\cfg\CustomColumn.ini [TAXRATE];
// 1 when the key or the file is missing, 0 when the text does not start with a number.
double GetTaxRate(const char* key);

// The packed quote time of a market shown in the reference zone, "hh:mm:ss".
std::string QuoteTimeText(int marketIndex, TICKTIME time);

// The bond records of a security when its market keeps bond records and the bond's record is filled.
const STKBONDINFO* BondInfoOf(STKPTR stock);

// What the quote tables ask of the options subsystem. An empty entry answers "no data".
struct OptionQueries {
    // The option's underlying, or null when the security is no option.
    std::function<const STKINFO*(STKPTR option)> underlyingOf;
    // Intrinsic value (COL_INTRINSIC), time value, leverage, premium, historical and implied
    // volatility, Delta (COL_MONEYNESS) and real leverage, by column id.
    std::function<bool(STKPTR option, int column, double* value)> figure;
    // The strike as stored (scaled like the option's prices), 0 when the option has no data.
    std::function<uint32_t(STKPTR option)> strikePrice;
    // Expiry (0), exercise begin (1) or exercise end (2) date.
    std::function<bool(STKPTR option, int which, PACKTIME* date)> date;
    std::function<bool(STKPTR option, int* style)> exerciseStyle; // 0 European, 1 American, 2 Bermudan
    std::function<bool(STKPTR option, int* ratio)> exerciseRatio;
    // The security has a record in the options data.
    std::function<bool(STKPTR stock)> hasOptionsData;
    // Stores a Delta that the server computed into the option's record.
    std::function<void(STKPTR option, double delta)> setDelta;
    // The options whose underlying is the security, in the options data's order (empty when none).
    std::function<std::vector<STKPTR>(STKPTR underlying)> optionsOf;
    // The option's short label ("C%d", "P%d" with the strike; index options with the underlying's last two
    // characters first).
    std::function<std::string(STKPTR option)> shortCode;
    // Category 110 futures option, 111 stock option, 112 index option; call (<0) or put (>0).
    std::function<bool(STKPTR option, int* category, int* callPut)> kind;
    // Gamma (0), Rho (1), Theta (2) and Vega (3) of an option; false when they cannot be computed.
    std::function<bool(STKPTR option, int which, double* value)> greek;
};
OptionQueries& GetOptionQueries();

// Today's local date for the basis day count; tests set their own.
std::function<PACKTIME()>& QuoteListToday();

// A step of one column (how its value or its text is worked out).
template <class Step> struct ColumnStep {
    int column;
    Step step;
};
// The steps by column id, from a list that names each column once; null for a column not named.
template <class Step, size_t N>
constexpr std::array<Step, kQuoteColumnCount> ColumnStepTable(const ColumnStep<Step> (&steps)[N]) {
    std::array<Step, kQuoteColumnCount> table{};
    for (const ColumnStep<Step>& s : steps)
        table[s.column] = s.step;
    return table;
}

// The net basis and yield columns of the four treasury-futures months.
inline bool IsTreasuryBasisColumn(int c) {
    return c >= COL_TF03_BASIS && c <= COL_TF12_YIELD;
}
// Whether a treasury basis or yield column means anything for a security: a bond with bond information,
// or the treasury-futures contract of the column's month (whose figure is that of its cheapest bond to
// deliver). The cell of any other security stays blank.
bool TreasuryBasisApplies(STKPTR stock, int column);
// The bonds the month's treasury-futures contract can deliver (bond information and a conversion factor
// for the month), in the contract's market, else in the first market that lists such bonds; none for any
// other security. A list that shows the month's columns subscribes them for their prices.
std::vector<STKPTR> DeliverableBonds(STKPTR contract, int month);

// The no-value mark of stored prices reads as 0.
inline int32_t VZ(uint32_t field) {
    return field == 0x80000000u ? 0 : static_cast<int32_t>(field);
}
