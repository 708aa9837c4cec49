// The calculator registry and the general calculator.
#include "options/CalcCenter.h"

#include "options/OptionsCalculator.h"

#include <cstring>
#include <limits>

namespace {

// Keeps one shared registry that creates calculators on demand and owns them, along with the
// general calculator's text and price helpers. Instance builds the registry on first use, and
// GetCalculator caches one object per kind. Returned pointers stay valid until Clear or Release.
CalcCenter*& Singleton() {
    static CalcCenter* instance = nullptr;
    return instance;
}

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

// The smallest 32-bit integer serves as the no-value mark, so it can't be used as a real value.
CommonCalculator::CommonCalculator() : NoValue(std::numeric_limits<int32_t>::min()) {}

bool CommonCalculator::Split(const char* text, const char* delimiters, std::vector<std::string>& out) const {
    if (!text) return true;
    // Without delimiters the whole text forms one piece.
    if (!delimiters) delimiters = "";
    std::string piece;
    char quote = 0;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        // Inside quotes delimiters are plain text and only the same quote character closes. Quotes
        // don't end a piece: a,"b,c"d split at commas gives a and b,cd.
        if (quote) {
            if (c == '\\' && p[1] == quote) {
                piece += quote;
                ++p;
            } else if (c == quote) {
                quote = 0;
            } else {
                piece += c;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '\\' && (p[1] == '"' || p[1] == '\'')) {
            piece += p[1];
            ++p;
        } else if (std::strchr(delimiters, c)) {
            if (!piece.empty()) out.push_back(std::move(piece));
            // A moved-from string has unspecified content, so it is cleared before reuse.
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) out.push_back(std::move(piece));
    return quote == 0;
}

int32_t CommonCalculator::GetPrice(STKPTR stock) const {
    const STKQUOTE* q = stock.GetQuote();
    if (!q || !stock.GetInfo()) return 0;
    int32_t last = ValueOrZero(static_cast<int32_t>(q->last));
    if (last != 0) return last;
    return ValueOrZero(static_cast<int32_t>(GetRefPriceOf(stock)));
}

int32_t CommonCalculator::GetStockPrice(const STKINFO& info) const {
    return GetPrice(STKPTR(&info));
}

// "IF2406" gives "IF"; "600000" gives true with an empty output.
bool CommonCalculator::GetLetterPrefix(const char* code, std::string& out) const {
    out.clear();
    if (!code || !*code) return false;
    for (const char* p = code; IsAsciiLetter(*p); ++p)
        out += *p;
    return true;
}

CalcCenter* CalcCenter::Instance() {
    if (!Singleton()) Singleton() = new CalcCenter();
    return Singleton();
}

void CalcCenter::Release() {
    delete Singleton();
    // Resetting the pointer lets a later Instance call build a new registry.
    Singleton() = nullptr;
}

CalcCenter::~CalcCenter() {
    Clear();
}

CommonCalculator* CalcCenter::GetCalculator(uint8_t kind) {
    auto it = Calculators.find(kind);
    if (it != Calculators.end()) return it->second.get();
    std::unique_ptr<CommonCalculator> made;
    switch (kind) {
    case CALC_COMMON:
        made = std::make_unique<CommonCalculator>();
        break;
    case CALC_OPTIONS:
        made = std::make_unique<OptionsCalculator>();
        break;
    case CALC_ARBITRAGE:
        made = std::make_unique<ArbitrageCalculator>();
        break;
    default:
        return nullptr;
    }
    // Taken before the move below empties made.
    CommonCalculator* raw = made.get();
    Calculators[kind] = std::move(made);
    return raw;
}

void CalcCenter::Clear() {
    Calculators.clear();
}
