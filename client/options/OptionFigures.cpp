// The option calculator's reads of the options data centre and the figures computed from it and
// from the market store. Nothing is cached: every figure reflects the current quotes and records.
#include "options/OptionsCalculator.h"

#include "options/OptionsDataCenter.h"

#include <algorithm>
#include <cstdio>

// Answers queries about an option, a security or a series by going back to the options data centre
// on each call. The chain getters pass the question on and give an empty value when there is no
// centre. The record getters copy a field out of the option's record, while the computed figures
// join that record with the prices of the option and its underlying. CalcIntrinsic is the common
// base of intrinsic value, time value and moneyness. Getters that fill an output argument return
// false when an input is missing and leave the argument as it was, so callers must test the
// result.
OptionsCalculator* GetOptionsCalculator() {
    return static_cast<OptionsCalculator*>(CalcCenter::Instance()->GetCalculator(CALC_OPTIONS));
}

OptionsDataCenter* OptionsCalculator::Center() {
    return GetOptionsDataCenter();
}

// A missing centre and a missing record both come back as null, so callers need a single test. The
// methods here read through the pointer at once and do not store it.
const OptionsData* OptionsCalculator::Record(STKPTR option) {
    const OptionsDataCenter* c = Center();
    return c ? c->GetOptionsData(option) : nullptr;
}

// Scales the stored price: 31500 with a divisor of 100 gives 315.0. A zero divisor gives 0, which
// the computed figures below take as having no price and refuse to work with.
double OptionsCalculator::PriceOf(const STKINFO& info) const {
    if (info.divisor == 0) return 0;
    return static_cast<double>(GetStockPrice(info)) / info.divisor;
}

// The member pointer picks the field, so one body serves the getters below. True means only that a
// record exists; the field's value is passed on unchecked.
template <typename T> bool OptionsCalculator::ReadField(STKPTR option, T OptionsData::*field, T& out) const {
    const OptionsData* d = Record(option);
    if (!d) return false;
    out = d->*field;
    return true;
}

// ---- chains

std::vector<std::string> OptionsCalculator::GetUnderlyingNamesOfCategory(int32_t category) const {
    const OptionsDataCenter* c = Center();
    return c ? c->GetUnderlyingNamesOfCategory(category) : std::vector<std::string>();
}

std::vector<std::string> OptionsCalculator::GetUnderlyingNames() const {
    const OptionsDataCenter* c = Center();
    return c ? c->GetUnderlyingNames() : std::vector<std::string>();
}

std::vector<std::string> OptionsCalculator::GetMonthsOf(const std::string& underlyingName) const {
    const OptionsDataCenter* c = Center();
    return c ? c->GetMonthsOf(underlyingName) : std::vector<std::string>();
}

std::vector<STKPTR> OptionsCalculator::GetSeriesOptions(const std::string& underlyingName,
                                                        const std::string& month) const {
    const OptionsDataCenter* c = Center();
    return c ? c->GetSeriesOptions(underlyingName, month) : std::vector<STKPTR>();
}

const STKINFO* OptionsCalculator::GetSeriesUnderlying(const std::string& underlyingName,
                                                      const std::string& month) const {
    const OptionsDataCenter* c = Center();
    return c ? c->GetSeriesUnderlying(underlyingName, month) : nullptr;
}

std::string OptionsCalculator::GetSeriesKey(STKPTR option) const {
    const OptionsDataCenter* c = Center();
    return c ? c->GetSeriesKey(option) : std::string();
}

std::vector<STKPTR> OptionsCalculator::GetOptionsOf(STKPTR underlying) const {
    const OptionsDataCenter* c = Center();
    return c ? c->GetOptionsOf(underlying) : std::vector<STKPTR>();
}

const STKINFO* OptionsCalculator::GetUnderlyingOf(STKPTR option) const {
    const OptionsDataCenter* c = Center();
    return c ? c->GetUnderlying(option) : nullptr;
}

bool OptionsCalculator::IsOption(STKPTR stock) const {
    const OptionsDataCenter* c = Center();
    return c && c->IsOption(stock);
}

bool OptionsCalculator::IsUnderlying(STKPTR stock) const {
    const OptionsDataCenter* c = Center();
    return c && c->IsUnderlying(stock);
}

// ---- record fields

int32_t OptionsCalculator::GetCallPut(STKPTR option) const {
    // The sign carries the side: below 0 is a call, above 0 a put. Without a record the answer is
    // 0, which the figures below treat as neither.
    const OptionsData* d = Record(option);
    return d ? d->CallPut : 0;
}

int32_t OptionsCalculator::GetStrikePrice(STKPTR option) const {
    // This is the unscaled strike, and 0 can also mean that there is no record. GetStrike scales
    // it and reports that case as false.
    const OptionsData* d = Record(option);
    return d ? d->StrikePrice : 0;
}

bool OptionsCalculator::GetStrike(STKPTR option, double& strike) const {
    const OptionsData* d = Record(option);
    const STKINFO* info = option.GetInfo();
    // The strike is scaled by the option's own divisor, not the underlying's. A stored strike of 0
    // counts as unset.
    if (!d || !info || d->StrikePrice == 0 || info->divisor == 0) return false;
    strike = static_cast<double>(d->StrikePrice) / info->divisor;
    return true;
}

bool OptionsCalculator::IsExpireDateConfirmed(STKPTR option) const {
    // False covers two cases: no record, and a date that is not confirmed.
    const OptionsData* d = Record(option);
    return d && d->ExpireDateConfirmed;
}

bool OptionsCalculator::GetExpireDate(STKPTR option, PACKTIME& date) const {
    return ReadField(option, &OptionsData::ExpireDate, date);
}

bool OptionsCalculator::GetExerciseBeginDate(STKPTR option, PACKTIME& date) const {
    return ReadField(option, &OptionsData::ExerciseBeginDate, date);
}

bool OptionsCalculator::GetExerciseEndDate(STKPTR option, PACKTIME& date) const {
    return ReadField(option, &OptionsData::ExerciseEndDate, date);
}

bool OptionsCalculator::GetExerciseStyle(STKPTR option, int32_t& style) const {
    return ReadField(option, &OptionsData::ExerciseStyle, style);
}

bool OptionsCalculator::GetExerciseRatio(STKPTR option, int32_t& ratio) const {
    return ReadField(option, &OptionsData::ExerciseRatio, ratio);
}

bool OptionsCalculator::GetHistoricalVolatility(STKPTR option, double& value) const {
    return ReadField(option, &OptionsData::HistoricalVolatility, value);
}

bool OptionsCalculator::GetImpliedVolatility(STKPTR option, double& value) const {
    return ReadField(option, &OptionsData::ImpliedVolatility, value);
}

bool OptionsCalculator::GetDelta(STKPTR option, double& value) const {
    return ReadField(option, &OptionsData::Delta, value);
}

bool OptionsCalculator::GetGamma(STKPTR option, double& value) const {
    return ReadField(option, &OptionsData::Gamma, value);
}

bool OptionsCalculator::GetRho(STKPTR option, double& value) const {
    return ReadField(option, &OptionsData::Rho, value);
}

bool OptionsCalculator::GetTheta(STKPTR option, double& value) const {
    return ReadField(option, &OptionsData::Theta, value);
}

bool OptionsCalculator::GetVega(STKPTR option, double& value) const {
    return ReadField(option, &OptionsData::Vega, value);
}

// ---- computed figures

bool OptionsCalculator::CalcIntrinsic(STKPTR option, double& value) const {
    // The result keeps its sign: with the underlying at 105 and a strike of 100, a call gives 5
    // and a put -5. GetMoneynessState needs the negative side, while GetIntrinsicValue cuts it off
    // at 0.
    const STKINFO* underlying = GetUnderlyingOf(option);
    if (!underlying) return false;
    const double s = PriceOf(*underlying);
    // Without this test an unpriced underlying would make a put look worth its whole strike.
    if (s == 0) return false;
    double k = 0;
    if (!GetStrike(option, k)) return false;
    const int32_t cp = GetCallPut(option);
    // A side of 0 would otherwise fall into the put branch of the next step.
    if (cp == 0) return false;
    value = cp < 0 ? s - k : k - s;
    return true;
}

bool OptionsCalculator::GetIntrinsicValue(STKPTR option, double& value) const {
    double v = 0;
    if (!CalcIntrinsic(option, v)) return false;
    value = std::max(0.0, v);
    return true;
}

bool OptionsCalculator::GetTimeValue(STKPTR option, double& value) const {
    double intrinsic = 0;
    if (!GetIntrinsicValue(option, intrinsic)) return false;
    const STKINFO* info = option.GetInfo();
    const double p = info ? PriceOf(*info) : 0;
    // Having no option price is reported as a failure, to keep it apart from a real time value of
    // 0.
    if (p == 0) return false;
    // A price of 7 over an intrinsic value of 5 leaves 2; a price of 4 gives 0 rather than -1.
    value = std::max(0.0, p - intrinsic);
    return true;
}

bool OptionsCalculator::GetLeverageRatio(STKPTR option, double& value) const {
    const STKINFO* underlying = GetUnderlyingOf(option);
    if (!underlying) return false;
    const double s = PriceOf(*underlying);
    const OptionsData* d = Record(option);
    const STKINFO* info = option.GetInfo();
    if (s == 0 || !d || d->ExerciseRatio == 0 || !info) return false;
    const double p = PriceOf(*info);
    if (p == 0) return false;
    value = s / (p * d->ExerciseRatio);
    return true;
}

bool OptionsCalculator::GetPremiumRate(STKPTR option, double& value) const {
    const STKINFO* underlying = GetUnderlyingOf(option);
    if (!underlying) return false;
    const double s = PriceOf(*underlying);
    const OptionsData* d = Record(option);
    double k = 0;
    if (s == 0 || !d || !GetStrike(option, k) || d->ExerciseRatio == 0) return false;
    // GetStrike has already failed for an option without info, so its call must stay ahead of this
    // dereference.
    const double p = PriceOf(*option.GetInfo());
    if (p == 0) return false;
    const double perUnit = p / d->ExerciseRatio;
    // The rate is the percentage the underlying must move for the holder to break even. With the
    // underlying at 100, a ratio of 1 and a price of 2, a call struck at 105 gives (107 / 100 - 1)
    // * 100 = 7, and a put struck at 95 gives (1 - 93 / 100) * 100 = 7. It turns negative when the
    // option costs less than its intrinsic value.
    if (d->CallPut < 0)
        value = ((k + perUnit) / s - 1) * 100;
    else if (d->CallPut > 0)
        value = (1 - (k - perUnit) / s) * 100;
    else
        return false;
    return true;
}

bool OptionsCalculator::GetRealLeverage(STKPTR option, double& value) const {
    double leverage = 0, delta = 0;
    if (!GetLeverageRatio(option, leverage) || !GetDelta(option, delta)) return false;
    value = leverage * delta;
    return true;
}

bool OptionsCalculator::GetMoneynessState(STKPTR option, int32_t& state) const {
    double v = 0;
    if (!CalcIntrinsic(option, v)) return false;
    // Only an exact difference of 0 counts as at the money; there is no tolerance around the
    // strike.
    state = v > 0 ? 1 : v < 0 ? -1 : 0;
    return true;
}

std::string OptionsCalculator::GetShortCode(STKPTR option) const {
    const OptionsData* d = Record(option);
    const STKINFO* info = option.GetInfo();
    if (!d || !info || info->divisor == 0 || d->CallPut == 0) return std::string();
    // The fraction is dropped: 31550 with a divisor of 100 prints as 315.
    const unsigned strike = static_cast<uint32_t>(d->StrikePrice) / info->divisor;
    std::string prefix;
    if (d->Category == OPTION_INDEX) {
        // Only the last two characters of the code go in front, so a code ending in 09 with a call
        // struck at 3200 gives 09C3200. Other categories get no prefix, as in C2500.
        const std::string& u = d->UnderlyingCode;
        prefix = u.size() > 2 ? u.substr(u.size() - 2) : u;
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%s%c%u", prefix.c_str(), d->CallPut < 0 ? 'C' : 'P', strike);
    return text;
}

bool OptionsCalculator::GetSeriesExpireDate(const std::string& underlyingName, const std::string& month,
                                            PACKTIME& date) const {
    std::vector<STKPTR> options = GetSeriesOptions(underlyingName, month);
    if (options.empty()) return false;
    STKPTR chosen = options.front();
    // The first option with a confirmed date speaks for the whole series. If none is confirmed,
    // the front option's date is used as it stands, and the call still fails if that option has no
    // record.
    for (const STKPTR& o : options)
        if (IsExpireDateConfirmed(o)) {
            chosen = o;
            break;
        }
    return GetExpireDate(chosen, date);
}
