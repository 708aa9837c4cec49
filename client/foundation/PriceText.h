// The text of a price box read as a price, for the forms and for the models behind them (no Qt here).
#pragma once

#include <string>

// The whole text, blanks around it aside, as a finite decimal number: an optional "-", digits with at
// most one "." and at least one digit. False (and *price untouched) for an empty text and for anything
// else: "12abc", "1,5", "inf", "nan", "1e3".
bool ReadPriceText(const std::string& text, double* price);
