// The typed-number rule: how a typed text reads as a limited or a checked number, and never wraps.
#include "foundation/TypedNumber.h"

#include <gtest/gtest.h>

#include <climits>

// Covers four ways to turn typed text into a number, each with a table of texts and ranges.
// LimitedNumber and LeadingNumber give a number in the range whatever the text, while NumberWithin
// and AmountWithin give an empty result for a text they refuse. Texts with ten and twenty digits
// go past 32 and 64 bits, so a wrapped value would show.
TEST(TypedNumber, ATypedTextReadsAsANumberWithinItsRangeAndNeverWraps) {
    struct Case {
        const char* text;
        int lo, hi, expected;
    } cases[] = {
        {"12000", 1, 9999, 9999},
        {"99999", 1, 32767, 32767},
        {"9999999999", 1, 32767, 32767},
        {"99999999999999999999", 0, INT_MAX, INT_MAX},
        {"-5", 1, 9999, 1},
        {"", 1, 9999, 1},
        {"abc", 1, 9999, 1},
        {"3x5", 1, 9999, 1},
        {" 42 ", 1, 9999, 42},
        {"+7", 1, 9999, 7},
        {"0", 0, 1440, 0},
        {"-", 0, 10, 0},
        {"1e3", 0, 32767, 0},
        {"12\n34", 0, 32767, 0},
        {"-9999999999", -5, 5, -5},
    };
    // A number outside the range moves to the nearer end, as 12000 becomes 9999 in 1 to 9999. Text
    // that is no whole number, such as 3x5, gives the lower end here and not its leading digits.
    for (const Case& c : cases)
        EXPECT_EQ(LimitedNumber(c.text, c.lo, c.hi), c.expected) << c.text;
}

// Both ends belong to the range: 1000 is taken in 1 to 1000 and 1001 is refused instead of being
// cut to 1000.
TEST(TypedNumber, ARefusingBoxTakesOnlyAWholeNumberInsideItsRange) {
    struct Case {
        const char* text;
        int lo, hi;
        bool taken;
        int value;
    } cases[] = {{"15", 1, 1000, true, 15}, {"1000", 1, 1000, true, 1000},     {"1001", 1, 1000, false, 0},
                 {"0", 1, 1000, false, 0},  {"9999999999", 1, 1000, false, 0}, {"abc", 1, 1000, false, 0},
                 {"", 1, 1000, false, 0},   {"-3", 1, 1000, false, 0},         {"7.5", 1, 1000, false, 0}};
    for (const Case& c : cases) {
        const auto v = NumberWithin(c.text, c.lo, c.hi);
        EXPECT_EQ(v.has_value(), c.taken) << c.text;
        if (v) EXPECT_EQ(*v, c.value) << c.text;
    }
}

// The last two rows are well-formed numbers that fall outside 0 to 1e12; most of the others fail
// on their form.
TEST(TypedNumber, AnAmountIsAFiniteNumberInDigitsWithinItsRange) {
    struct Case {
        const char* text;
        bool taken;
    } cases[] = {{"100", true},
                 {"0.5", true},
                 {"1e39", false},
                 {"inf", false},
                 {"nan", false},
                 {"-inf", false},
                 {"0x10", false},
                 {"1.2.3", false},
                 {"", false},
                 {".", false},
                 {"12 34", false},
                 {"-1", false},
                 {"999999999999999999", false}};
    for (const Case& c : cases)
        EXPECT_EQ(AmountWithin(c.text, 0, 1e12).has_value(), c.taken) << c.text;
}

// Reading stops at the first character that is no digit, so 12abc gives 12. Without leading digits
// the result is 0 in these rows, and the range is applied afterwards, so 9999999999 gives 86400.
TEST(TypedNumber, ALeadingNumberReadsTheDigitsBeforeAnythingElse) {
    struct Case {
        const char* text;
        int lo, hi, expected;
    } cases[] = {{"12abc", 0, 86400, 12},
                 {"abc", 0, 86400, 0},
                 {"", 0, 86400, 0},
                 {"9999999999", 0, 86400, 86400},
                 {"-5", 0, 86400, 0},
                 {" 30", 0, 86400, 30},
                 {"9999999999", 0, 9999, 9999},
                 {"0", 0, 9999, 0},
                 {"+8x", 0, 9999, 8},
                 {"99999999999999999999", INT_MIN, INT_MAX, INT_MAX}};
    for (const Case& c : cases)
        EXPECT_EQ(LeadingNumber(c.text, c.lo, c.hi), c.expected) << c.text;
}
