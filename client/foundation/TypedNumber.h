// The one rule for a number a user types into a box, as the dialog or the order reads its text (no Qt
// here; what a box takes while typing is controls::DigitsOnly).
#pragma once

#include <optional>
#include <string_view>

// A whole number typed into a box, limited to lo..hi: blanks around it are ignored, an optional sign is
// read, digits of any length saturate (never wrap). A text that is no whole number (empty, letters, "3x5",
// "1e3", two lines) reads as 0 limited to lo..hi.
int LimitedNumber(std::string_view text, int lo, int hi);

// The leading whole number of a text, as a box that reads "12abc" as 12 takes it: blanks before it are
// ignored, an optional sign, then the digits up to the first other character (0 when there are none),
// saturated (never wrapped) and limited to lo..hi.
int LeadingNumber(std::string_view text, int lo, int hi);

// The same text as a whole number only when it is one and lies within lo..hi; nothing otherwise, for a
// box whose value is refused rather than limited.
std::optional<int> NumberWithin(std::string_view text, int lo, int hi);

// A decimal amount (a transfer, a limit of an alarm): a finite number within lo..hi written as digits
// with at most one point and an optional sign; nothing otherwise ("inf", "nan", "1e39", "0x10" are none).
std::optional<double> AmountWithin(std::string_view text, double lo, double hi);
