// The calculator registry: one calculator per kind, made on first request and owned by the registry,
// and the general calculator with the quote-aware text splitter, the no-value test and prices.
#pragma once

#include "marketdata/MarketData.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

enum CalcKind : uint8_t {
    CALC_COMMON = 0,
    CALC_OPTIONS = 1,
    CALC_ARBITRAGE = 2,
};

class CommonCalculator {
public:
    CommonCalculator();
    virtual ~CommonCalculator() = default;

    // Appends the pieces of text between any of the delimiter characters; quoted text is one piece
    // (quotes dropped, a backslash escapes a quote) and empty pieces are never produced. False when
    // the text ends inside an open quote; the pieces found are still appended.
    bool Split(const char* text, const char* delimiters, std::vector<std::string>& out) const;
    // The value, or 0 when it holds the no-value mark.
    int32_t ValueOrZero(int32_t value) const { return value == NoValue ? 0 : value; }
    // The last price in raw units, the reference price before the first trade; 0 for a security the
    // store does not hold.
    int32_t GetPrice(STKPTR stock) const;
    int32_t GetStockPrice(const STKINFO& info) const;
    // The leading ASCII letters of a code; false (output emptied) for an empty code.
    bool GetLetterPrefix(const char* code, std::string& out) const;

    const int32_t NoValue;
};

class CalcCenter {
public:
    static CalcCenter* Instance();
    static void Release();
    ~CalcCenter();

    // The cached calculator of a kind, made on first request; null for an unknown kind.
    CommonCalculator* GetCalculator(uint8_t kind);
    void Clear();

private:
    CalcCenter() = default;
    std::map<uint32_t, std::unique_ptr<CommonCalculator>> Calculators;
};

class ArbitrageCalculator : public CommonCalculator {};
