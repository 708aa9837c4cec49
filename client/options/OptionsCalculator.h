// The option calculator: option-code rules and underlying look-ups of each exchange, and the one
// facade through which quote lists, chart panels, the T-quote board and option screening read the
// options data centre and compute option figures.
#pragma once

#include "marketdata/DateTime.h"
#include "options/CalcCenter.h"

#include <cstdint>
#include <string>
#include <vector>

struct OptionsData;
class OptionsDataCenter;

inline constexpr int32_t OPTION_CALL = -1;
inline constexpr int32_t OPTION_PUT = 1;
inline constexpr int32_t OPTION_FUTURES = 110;
inline constexpr int32_t OPTION_STOCK = 111;
inline constexpr int32_t OPTION_INDEX = 112;
inline constexpr int32_t EXERCISE_EUROPEAN = 0;
inline constexpr int32_t EXERCISE_AMERICAN = 1;
inline constexpr int32_t EXERCISE_BERMUDAN = 2;

class OptionsCalculator : public CommonCalculator {
public:
    // ---- option codes (used while the data centre builds its maps)
    // True when one of the market's security classes holds futures or index options.
    bool IsOptionMarket(int16_t marketCode) const;
    // [underlying code, call/put letter, strike text], or empty when the option's trading code does
    // not follow the exchange's coding.
    std::vector<std::string> SplitPrefixOptionCode(STKPTR option) const; // C2500m1509
    std::vector<std::string> SplitDashOptionCode(STKPTR option) const;   // m1509-C-2500
    std::vector<std::string> SplitLetterOptionCode(STKPTR option) const; // SR509C6000
    std::vector<std::string> SplitIndexOptionCode(STKPTR option) const;  // IO1509-C-3500
    const STKINFO* FindPrefixOptionUnderlying(STKPTR option) const;
    const STKINFO* FindDashOptionUnderlying(STKPTR option) const;
    const STKINFO* FindLetterOptionUnderlying(STKPTR option) const;
    const STKINFO* FindIndexOptionUnderlying(STKPTR option) const;

    // ---- chains, as the data centre keeps them
    std::vector<std::string> GetUnderlyingNamesOfCategory(int32_t category) const;
    std::vector<std::string> GetUnderlyingNames() const;
    std::vector<std::string> GetMonthsOf(const std::string& underlyingName) const;
    std::vector<STKPTR> GetSeriesOptions(const std::string& underlyingName, const std::string& month) const;
    const STKINFO* GetSeriesUnderlying(const std::string& underlyingName, const std::string& month) const;
    std::string GetSeriesKey(STKPTR option) const;
    std::vector<STKPTR> GetOptionsOf(STKPTR underlying) const;
    const STKINFO* GetUnderlyingOf(STKPTR option) const;
    bool IsOption(STKPTR stock) const;
    bool IsUnderlying(STKPTR stock) const;

    // ---- fields of the option's record
    int32_t GetCallPut(STKPTR option) const;
    // The strike in the option's raw price units (divide by the option's price divisor).
    int32_t GetStrikePrice(STKPTR option) const;
    // The strike as a price: the raw strike over the option's own divisor. Every comparison of strikes
    // with prices, and every strike shown, uses this one unit.
    bool GetStrike(STKPTR option, double& strike) const;
    bool IsExpireDateConfirmed(STKPTR option) const;
    bool GetExpireDate(STKPTR option, PACKTIME& date) const;
    bool GetExerciseBeginDate(STKPTR option, PACKTIME& date) const;
    bool GetExerciseEndDate(STKPTR option, PACKTIME& date) const;
    bool GetExerciseStyle(STKPTR option, int32_t& style) const;
    bool GetExerciseRatio(STKPTR option, int32_t& ratio) const;
    bool GetHistoricalVolatility(STKPTR option, double& value) const;
    bool GetImpliedVolatility(STKPTR option, double& value) const;
    bool GetDelta(STKPTR option, double& value) const;
    bool GetGamma(STKPTR option, double& value) const;
    bool GetRho(STKPTR option, double& value) const;
    bool GetTheta(STKPTR option, double& value) const;
    bool GetVega(STKPTR option, double& value) const;

    // ---- computed figures; false (output untouched) when a figure cannot be formed
    bool CalcIntrinsic(STKPTR option, double& value) const; // signed
    bool GetIntrinsicValue(STKPTR option, double& value) const;
    bool GetTimeValue(STKPTR option, double& value) const;
    bool GetLeverageRatio(STKPTR option, double& value) const;
    bool GetPremiumRate(STKPTR option, double& value) const; // percent
    bool GetRealLeverage(STKPTR option, double& value) const;
    // 1 in the money, 0 at the money, -1 out of the money.
    bool GetMoneynessState(STKPTR option, int32_t& state) const;
    // C3500, P3500; index options carry the underlying month in front (09C3500); empty when unknown.
    std::string GetShortCode(STKPTR option) const;
    bool GetSeriesExpireDate(const std::string& underlyingName, const std::string& month,
                             PACKTIME& date) const;

private:
    static OptionsDataCenter* Center();
    static const OptionsData* Record(STKPTR option);
    // A security's price as a real number: raw price over its divisor; 0 when it has none.
    double PriceOf(const STKINFO& info) const;
    template <typename T> bool ReadField(STKPTR option, T OptionsData::*field, T& out) const;
};

// The option calculator of the registry.
OptionsCalculator* GetOptionsCalculator();
