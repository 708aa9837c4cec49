// The typed-number rule shared by every box that takes a number.
#include "foundation/TypedNumber.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Turns typed text into numbers under two rules. LimitedNumber and NumberWithin share WholeNumber,
// which refuses the text at the first stray character; LeadingNumber stops there and keeps what it
// has read. The integer readers work in long long and narrow to int only after the range is
// settled. The clamping ones need lo to be no greater than hi.
std::string_view Trimmed(std::string_view t) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!t.empty() && blank(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && blank(t.back()))
        t.remove_suffix(1);
    return t;
}

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

// The whole number of the text, saturated at 2^40; nothing when it is none.
std::optional<long long> WholeNumber(std::string_view text) {
    const std::string_view t = Trimmed(text);
    size_t at = 0;
    const bool negative = !t.empty() && t.front() == '-';
    if (negative || (!t.empty() && t.front() == '+')) at = 1;
    // Empty text and a lone sign end here.
    if (at >= t.size()) return std::nullopt;
    long long n = 0;
    for (; at < t.size(); ++at) {
        if (!Digit(t[at])) return std::nullopt;
        // The cap is applied after each digit, so the next multiplication stays far below the long
        // long limit, while 2^40 is still beyond an int and ends up limited or refused.
        n = std::min(n * 10 + (t[at] - '0'), 1LL << 40);
    }
    return negative ? -n : n;
}

} // namespace

int LimitedNumber(std::string_view text, int lo, int hi) {
    return static_cast<int>(std::clamp<long long>(WholeNumber(text).value_or(0), lo, hi));
}

int LeadingNumber(std::string_view text, int lo, int hi) {
    std::string_view t = text;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    const bool negative = !t.empty() && t.front() == '-';
    if (negative || (!t.empty() && t.front() == '+')) t.remove_prefix(1);
    long long n = 0;
    for (; !t.empty() && Digit(t.front()); t.remove_prefix(1))
        n = std::min(n * 10 + (t.front() - '0'), 1LL << 40);
    return static_cast<int>(std::clamp<long long>(negative ? -n : n, lo, hi));
}

std::optional<int> NumberWithin(std::string_view text, int lo, int hi) {
    const std::optional<long long> n = WholeNumber(text);
    if (!n || *n < lo || *n > hi) return std::nullopt;
    return static_cast<int>(*n);
}

std::optional<double> AmountWithin(std::string_view text, double lo, double hi) {
    const std::string_view t = Trimmed(text);
    int points = 0, digits = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '.')
            ++points;
        else if (Digit(t[i]))
            ++digits;
        else if (!(i == 0 && (t[i] == '-' || t[i] == '+')))
            return std::nullopt;
    }
    // Leading zeros count towards the 15 digits, a length a double can hold without changing the
    // decimal value.
    if (digits == 0 || digits > 15 || points > 1) return std::nullopt;
    // The copy supplies the terminating zero that strtod needs and a string_view lacks.
    const double v = std::strtod(std::string(t).c_str(), nullptr);
    if (!std::isfinite(v) || v < lo || v > hi) return std::nullopt;
    return v;
}
