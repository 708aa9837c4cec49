// A price box's text read as a price: only a whole finite decimal number is one.
#include "foundation/PriceText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds a table of texts to ReadPriceText and checks both the returned flag and the number left in
// the out parameter. Blanks around the digits are accepted, while blanks between digits,
// exponents, a leading plus and values too large for a double are refused.
TEST(PriceText, OnlyAWholeFiniteDecimalNumberIsAPrice) {
    struct Case {
        std::string text;
        bool price;
        double value;
    } cases[] = {
        {"3500", true, 3500},
        {"3500.5", true, 3500.5},
        {" 82400 ", true, 82400},
        {"\t0.25", true, 0.25},
        {"-12.5", true, -12.5},
        {"5.", true, 5},
        {".5", true, 0.5},
        {"0", true, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"12abc", false, 0},
        {"abc12", false, 0},
        {"1,5", false, 0},
        {"1.2.3", false, 0},
        {"--5", false, 0},
        {"5-", false, 0},
        {"+5", false, 0},
        {"-", false, 0},
        {".", false, 0},
        {"inf", false, 0},
        {"-inf", false, 0},
        {"nan", false, 0},
        {"1e3", false, 0},
        {"0x10", false, 0},
        {"1 2", false, 0},
        {"对手价", false, 0},
        {std::string(400, '9'), false, 0}, // beyond a double
    };
    for (const Case& c : cases) {
        // No row has the value -7, so it shows whether a refused text left v untouched.
        double v = -7;
        EXPECT_EQ(ReadPriceText(c.text, &v), c.price) << '"' << c.text << '"';
        EXPECT_EQ(v, c.price ? c.value : -7) << '"' << c.text << '"';
    }
}

} // namespace
