/*
 * Turns typed text into a number in two passes: a character check that fixes the accepted form,
 * then a conversion that must use up the whole trimmed text.
 */
#include "PriceText.h"

#include <charconv>
#include <cmath>

bool ReadPriceText(const std::string& text, double* price) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return false;
    const size_t end = text.find_last_not_of(" \t") + 1;
    const std::string s = text.substr(begin, end - begin);
    size_t i = s[0] == '-' ? 1 : 0;
    int digits = 0, points = 0;
    for (; i < s.size(); ++i) {
        // A second point fails the count and ends in the refusal, as in "1.2.3".
        if (s[i] >= '0' && s[i] <= '9')
            ++digits;
        else if (s[i] == '.' && ++points == 1)
            continue;
        else
            return false;
    }
    if (digits == 0) return false;
    // Read without the locale: the decimal point of a price box is always ".".
    double v = 0;
    // This call alone would also take "1e3" or "inf", which the loop has already refused; a number
    // too large for a double comes back as an error in ec.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
    *price = v;
    return true;
}
