// The built-in functions on small fixed series, with the values worked out by hand from each
// function's definition; every case is also calculated incrementally from each bar on and must
// agree with the full calculation.
#include "FormulaFixture.h"

namespace {

// Prices are raw with divisor 100 in the quote series and divisor 1 in the close-only ones.
std::vector<KLineBar> QuoteSeries() {
    uint32_t t0 = MakePackedTime(2026, 3, 2, 9, 5);
    return {MakeKBar(t0, 1000, 1200, 900, 1100, 50, 300, 7.5f, 1050),
            MakeKBar(t0 + 1, 1100, 1150, 1000, 1000, 60, 310, 8.0f, 1020),
            MakeKBar(t0 + 2, 1000, 1000, 1000, 1000, 0, 320, 0.0f, 0)};
}

struct BuiltinCase {
    const char* formula;        // the expression of one line
    std::vector<double> closes; // empty: the quote series
    std::vector<double> want;
};

void PrintTo(const BuiltinCase& c, std::ostream* os) {
    *os << c.formula;
}

class Builtins : public ::testing::TestWithParam<BuiltinCase> {
protected:
    void Check(const BuiltinCase& c);
};

TEST_P(Builtins, GiveTheHandWorkedValuesAndTheSameIncrementally) {
    for (bool series : {true, false}) {
        SCOPED_TRACE(series ? "whole-range evaluation" : "bar by bar");
        SeriesMode mode(series);
        Check(GetParam());
    }
}

void Builtins::Check(const BuiltinCase& c) {
    const bool quotes = c.closes.empty();
    std::vector<KLineBar> bars = quotes ? QuoteSeries() : BarsFromCloses(c.closes);
    STKINFO info = TestInstrument(quotes ? 100 : 1);
    std::string formula = std::string("X:") + c.formula + ";";
    CQzIndex full;
    ASSERT_TRUE(CompileAndCalc(full, formula, bars, info)) << formula << ": " << ErrorOf(full);
    const uint32_t n = static_cast<uint32_t>(bars.size());
    ExpectValues(LineValues(full, 0, n), c.want, formula);
    if (full.flags & INDEX_FUTURE) return;
    // Incremental passes that start at every bar.
    for (uint32_t from = 1; from < n; ++from) {
        CQzIndex inc;
        ASSERT_TRUE(inc.Compile(plat::Utf8ToGbk(formula).c_str(), true));
        ASSERT_TRUE(inc.Calculate(0, info.code, SERIES_DAY, 1, &info, bars.data(), from, false, false));
        ASSERT_TRUE(inc.Calculate(0, info.code, SERIES_DAY, 1, &info, bars.data(), n, false, true));
        ExpectValues(LineValues(inc, 0, n), c.want, formula + " incremental after " + std::to_string(from));
    }
}

INSTANTIATE_TEST_SUITE_P(
    QuoteFields, Builtins,
    ::testing::Values(BuiltinCase{"C", {}, {11, 10, 10}}, BuiltinCase{"CLOSE", {}, {11, 10, 10}},
                      BuiltinCase{"O", {}, {10, 11, 10}}, BuiltinCase{"OPEN", {}, {10, 11, 10}},
                      BuiltinCase{"H", {}, {12, 11.5, 10}}, BuiltinCase{"HIGH", {}, {12, 11.5, 10}},
                      BuiltinCase{"L", {}, {9, 10, 10}}, BuiltinCase{"LOW", {}, {9, 10, 10}},
                      BuiltinCase{"SETTLE", {}, {10.5, 10.2, 0}}, BuiltinCase{"V", {}, {50, 60, 0}},
                      BuiltinCase{"VOL", {}, {50, 60, 0}}, BuiltinCase{"AMOUNT", {}, {7.5, 8, 0}}));

INSTANTIATE_TEST_SUITE_P(Averages, Builtins,
                         ::testing::Values(BuiltinCase{"MA(C,3)", {1, 2, 3, 4}, {1, 1.5, 2, 3}},
                                           BuiltinCase{"MA(C,0)", {1, 2, 3, 4}, {1, 1.5, 2, 2.5}},
                                           BuiltinCase{"MA(C,-5)", {1, 2, 3, 4}, {0, 0, 0, 0}},
                                           BuiltinCase{"MA(C,2.9)", {1, 2, 3, 4}, {1, 1.5, 2.5, 3.5}},
                                           BuiltinCase{"MA(C,1)", {1, 2, 3, 4}, {1, 2, 3, 4}},
                                           BuiltinCase{"MA(C,2000)", {1, 2, 3, 4}, {1, 1.5, 2, 2.5}},
                                           BuiltinCase{"MA(C,BARPOS)", {2, 4, 6, 8}, {2, 3, 4, 5}},
                                           BuiltinCase{"EMA(C,3)", {1, 2, 3}, {1, 1.5, 2.25}},
                                           BuiltinCase{"EMA(C,1)", {1, 2, 3}, {1, 2, 3}},
                                           BuiltinCase{"EMA(C,0)", {1, 2, 3}, {1, 3, 3}},
                                           BuiltinCase{"EMA(C,-1)", {1, 2, 3}, {1, 0, 0}},
                                           BuiltinCase{"EMA(C,2.7)", {1, 4}, {1, 3}}));

INSTANTIATE_TEST_SUITE_P(References, Builtins,
                         ::testing::Values(BuiltinCase{"REF(C,1)", {1, 2, 3, 4}, {1, 1, 2, 3}},
                                           BuiltinCase{"REF(C,0)", {1, 2, 3, 4}, {1, 2, 3, 4}},
                                           BuiltinCase{"REF(C,-1)", {1, 2, 3, 4}, {0, 0, 0, 0}},
                                           BuiltinCase{"REF(C,10)", {1, 2, 3, 4}, {1, 1, 1, 1}},
                                           BuiltinCase{"REF(C,1.9)", {1, 2, 3, 4}, {1, 1, 2, 3}},
                                           BuiltinCase{"IF(C>2,C,0-C)", {1, 2, 3, 4}, {-1, -2, 3, 4}},
                                           BuiltinCase{"IF(0,1/0,2)", {1, 2}, {2, 2}},
                                           BuiltinCase{"CROSS(C,5)", {4, 5, 6}, {0, 0, 1}},
                                           BuiltinCase{"CROSS(C,5)", {6, 7}, {0, 0}},
                                           BuiltinCase{"CROSS(C,2.5)", {1, 2, 3, 4}, {0, 0, 1, 0}},
                                           BuiltinCase{"CROSS(C,2)", {3, 1, 3}, {0, 0, 1}},
                                           BuiltinCase{"CROSS(C,2)", {1, 2, 2, 2, 3}, {0, 0, 0, 0, 1}},
                                           BuiltinCase{"CROSS(2,C)", {1, 3, 1}, {0, 0, 1}}));

// A cross is seen at most 511 bars back: a series that leaves B only once, 600 bars earlier.
TEST(Builtins, CrossLooksBackAtMost511Bars) {
    std::vector<double> closes(700, 5.0);
    closes[0] = 4;
    closes[699] = 6;
    std::vector<double> v = Values("X:CROSS(C,5);", BarsFromCloses(closes));
    EXPECT_EQ(v[699], 0.0);
    closes[300] = 4;
    v = Values("X:CROSS(C,5);", BarsFromCloses(closes));
    EXPECT_EQ(v[699], 1.0);
}

} // namespace
