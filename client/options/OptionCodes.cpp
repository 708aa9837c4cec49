// Option-code rules of the exchanges and the look-up of each option's underlying.
#include "options/OptionsCalculator.h"

#include "marketdata/StockLookup.h"

#include <cstring>

namespace {

// Exchanges whose option codes a splitter reads, each with the futures market that lists the
// underlying contracts first and the option market second.
constexpr int kPrefixMarkets[2] = {2000, 2001}; // C2500m1509
constexpr int kDashMarkets[2] = {2100, 2101};   // m1509-C-2500
constexpr int kLetterMarkets[2] = {2200, 2201}; // SR509C6000
constexpr int kIndexMarket = 1000;
// An underlying code this long is no contract code.
constexpr size_t kMaxLetterUnderlying = 19;

std::string TradeCodeOf(STKPTR option) {
    const STKTRADECODE* t = option.GetTradeCode();
    if (!t) return std::string();
    return std::string(t->code, strnlen(t->code, sizeof(t->code)));
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

const STKINFO* FindInMarkets(const std::string& tradeCode, const int (&markets)[2]) {
    for (int code : markets)
        if (const STKINFO* s = FindStkInfoByTradeCode(tradeCode.c_str(), GetMarketIndex(code))) return s;
    return nullptr;
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i) {
        if (i >= s.size()) return false;
        char c = s[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i]) return false;
    }
    return true;
}

// IO or HO and a digit: a CSI 300 or SSE 50 index option month.
bool IsIndexOptionMonth(const std::string& s, const char* letters) {
    return StartsWithNoCase(s, letters) && s.size() >= 3 && IsDigit(s[2]);
}

} // namespace

bool OptionsCalculator::IsOptionMarket(int16_t marketCode) const {
    const TMarketData* md = FindMarketData(marketCode);
    if (!md) return false;
    for (int c = 0; c < md->info.classCount && c < kMaxClasses; ++c) {
        const int code = md->info.classes[c].classCode;
        if (code == OPTION_FUTURES || code == OPTION_INDEX) return true;
    }
    return false;
}

std::vector<std::string> OptionsCalculator::SplitPrefixOptionCode(STKPTR option) const {
    const std::string code = TradeCodeOf(option);
    if (code.empty()) return {};
    const char first = code[0];
    const bool call = first == 'C' || first == 'c';
    if (!call && first != 'P' && first != 'p') return {};
    // The strike runs from the second character to the last digit before the underlying code; it has
    // at least two digits.
    size_t p = 2;
    for (; p + 3 <= code.size(); ++p)
        if (IsDigit(code[p]) && !IsDigit(code[p + 1])) break;
    if (p + 3 > code.size()) return {};
    std::vector<std::string> parts = {code.substr(p + 1), call ? "C" : "P", code.substr(1, p + 1)};
    if (!FindInMarkets(parts[0], kPrefixMarkets)) return {};
    return parts;
}

std::vector<std::string> OptionsCalculator::SplitDashOptionCode(STKPTR option) const {
    const std::string code = TradeCodeOf(option);
    if (code.empty()) return {};
    std::vector<std::string> parts;
    Split(code.c_str(), "-", parts);
    if (parts.size() != 3 || !FindInMarkets(parts[0], kDashMarkets)) return {};
    return parts;
}

std::vector<std::string> OptionsCalculator::SplitLetterOptionCode(STKPTR option) const {
    const std::string code = TradeCodeOf(option);
    if (code.empty()) return {};
    // The call or put letter stands between the underlying's month digits and the strike, which has at
    // least two characters.
    size_t p = 2;
    for (; p + 3 <= code.size(); ++p) {
        const char c = code[p];
        if ((c == 'C' || c == 'c' || c == 'P' || c == 'p') && IsDigit(code[p - 1]) && IsDigit(code[p + 1]))
            break;
    }
    if (p + 3 > code.size()) return {};
    std::vector<std::string> parts = {code.substr(0, p), code.substr(p, 1), code.substr(p + 1)};
    if (parts[0].size() >= kMaxLetterUnderlying || !FindInMarkets(parts[0], kLetterMarkets)) return {};
    return parts;
}

std::vector<std::string> OptionsCalculator::SplitIndexOptionCode(STKPTR option) const {
    const std::string code = TradeCodeOf(option);
    if (code.empty()) return {};
    std::vector<std::string> parts;
    Split(code.c_str(), "-", parts);
    if (parts.empty()) return {};
    if (!IsIndexOptionMonth(parts[0], "IO") && !IsIndexOptionMonth(parts[0], "HO")) return {};
    return parts;
}

const STKINFO* OptionsCalculator::FindPrefixOptionUnderlying(STKPTR option) const {
    std::vector<std::string> parts = SplitPrefixOptionCode(option);
    return parts.size() >= 3 ? FindInMarkets(parts[0], kPrefixMarkets) : nullptr;
}

const STKINFO* OptionsCalculator::FindDashOptionUnderlying(STKPTR option) const {
    std::vector<std::string> parts = SplitDashOptionCode(option);
    return parts.size() >= 3 ? FindInMarkets(parts[0], kDashMarkets) : nullptr;
}

const STKINFO* OptionsCalculator::FindLetterOptionUnderlying(STKPTR option) const {
    std::vector<std::string> parts = SplitLetterOptionCode(option);
    return parts.size() >= 3 ? FindInMarkets(parts[0], kLetterMarkets) : nullptr;
}

const STKINFO* OptionsCalculator::FindIndexOptionUnderlying(STKPTR option) const {
    std::vector<std::string> parts = SplitIndexOptionCode(option);
    if (parts.size() < 3) return nullptr;
    if (IsIndexOptionMonth(parts[0], "IO")) return FindStkInfo("000300", GetMarketIndex(kIndexMarket));
    if (IsIndexOptionMonth(parts[0], "HO")) return FindStkInfo("000016", GetMarketIndex(kIndexMarket));
    return nullptr;
}
