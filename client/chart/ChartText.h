// Small helpers the chart views' files share: texts between UTF-8 literals, GBK and Qt, a number through
// a printf pattern, and the display colours by number (1-based) and by slot (0-based, as the price
// colour functions count them). The market look-ups of the models come with them.
#pragma once

#include "chart/TrendSupport.h"
#include "platform/Text.h"
#include "views/Cview.h"

#include <QString>

#include <cstdio>
#include <string>

// A UTF-8 text for a Qt control.
inline QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}
inline QString Q(const std::string& utf8) {
    return QString::fromUtf8(utf8.c_str());
}
// One number through a printf pattern.
inline std::string Fmt(const char* pattern, double v) {
    char b[96];
    std::snprintf(b, sizeof(b), pattern, v);
    return b;
}
// A count rounded to a whole number ("%.0f"); a value that rounds to zero shows "0", never "-0".
inline std::string WholeNumberText(double v) {
    char b[64];
    std::snprintf(b, sizeof(b), "%.0f", v);
    return b[0] == '-' && b[1] == '0' && b[2] == '\0' ? std::string("0") : std::string(b);
}
// Display colour n (COLOR n).
inline plat::Color C(int n) {
    return DisplayColor(n);
}
// Colour slot n (COLOR n + 1), as GetPriceColorIndex numbers them.
inline plat::Color Slot(int n) {
    return DisplayColor(n + 1);
}
