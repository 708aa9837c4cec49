// Figures written without printf must read exactly as printf writes them.
#include "views/Cview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

// Compares FixedFigure with snprintf, text for text, over picked and generated doubles. This
// helper gives the reference, where plus asks for a sign on positive figures too.
std::string Printf(double v, int decimals, bool plus) {
    // 1e300 has 301 digits before the point; with sign, point, six decimals and the NUL it takes
    // 310 bytes.
    char buf[800];
    std::snprintf(buf, sizeof(buf), plus ? "%+.*f" : "%.*f", decimals, v);
    return buf;
}

TEST(FiguresTest, FixedFiguresReadAsPrintfWritesThem) {
    // The fixed seed repeats the same values on every run, so a failure can be reproduced.
    std::mt19937_64 rng(5);
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  1.5,
                                  2.5,
                                  -2.5,
                                  0.125,
                                  0.375,
                                  1e-7,
                                  -1e-7,
                                  4120.5,
                                  -0.004,
                                  -0.005,
                                  0.015,
                                  123456.0,
                                  1e15,
                                  -1e15,
                                  1e300,
                                  -1e-300,
                                  2.675,
                                  1.005,
                                  99.995,
                                  35022.0,
                                  0.045,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::nan("")};
    for (int i = 0; i < 3000; ++i) {
        // Prices and changes as the lists show them: hundredths and thousandths around ties.
        double cents = static_cast<double>(static_cast<int64_t>(rng() % 2000000) - 1000000);
        values.push_back(cents / 100.0);
        // The added half thousandth puts the figure near a tie at three decimals: cents of 1234
        // gives 1.2345.
        values.push_back(cents / 1000.0 + 0.0005);
        // The shift leaves 53 bits, which a double holds exactly; the scaling then divides by a
        // power of two from 0 to 59.
        values.push_back(std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 60)));
    }
    // Comparing texts also covers NaN, which never equals itself as a number.
    for (double v : values)
        for (int decimals : {0, 1, 2, 3, 4, 6})
            for (bool plus : {false, true})
                EXPECT_EQ(FixedFigure(v, decimals, plus), Printf(v, decimals, plus)) << v << " " << decimals;
}

} // namespace
