// The built-in functions on small fixed series, with the values worked out by hand from each
// function's definition. Every case runs with the whole-range and with the bar-by-bar evaluation,
// and, for the series functions, incrementally from each bar on as well as in full.
#include "FormulaFixture.h"

#include <cctype>
#include <set>

namespace {

enum class Series { Closes, Quotes, Swing };

// The fields from series on have defaults, so a plain row stops after want. Initialisation goes by
// position, so a row that sets the divisor must also spell out series and incremental.
struct BuiltinCase {
    const char* formula; // the expression of one line
    std::vector<double> closes;
    std::vector<double> want;
    Series series = Series::Closes;
    bool incremental = true; // false for values that depend on the bar count or the clock
    // Bars hold prices as whole numbers, so a fractional close needs a divisor: with 10, the 11.2
    // of the ZIG rows is stored as 112.
    uint32_t divisor = 1;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the formula as the
// parameter, where it would otherwise dump the bytes of the struct.
void PrintTo(const BuiltinCase& c, std::ostream* os) {
    *os << c.formula;
}

// Raw prices with divisor 100: closes 11, 10, 10.
std::vector<KLineBar> QuoteSeries() {
    uint32_t t0 = MakePackedTime(2026, 3, 2, 9, 5);
    // Against their opens the closes go up, down and flat, so ISUP, ISDOWN and ISEQUAL are true on
    // one bar each. The flat bar also brings zero volume, amount and settlement price.
    return {MakeKBar(t0, 1000, 1200, 900, 1100, 50, 300, 7.5f, 1050),
            MakeKBar(t0 + 1, 1100, 1150, 1000, 1000, 60, 310, 8.0f, 1020),
            MakeKBar(t0 + 2, 1000, 1000, 1000, 1000, 0, 320, 0.0f, 0)};
}

// A rise, a turn and a fall (open, high, low, close) for the parabolic stops.
std::vector<KLineBar> SwingSeries() {
    const int32_t ohlc[][4] = {{10, 12, 9, 11}, {11, 13, 10, 12}, {12, 14, 11, 13},
                               {13, 13, 8, 9},  {9, 10, 7, 8},    {8, 9, 6, 7}};
    std::vector<KLineBar> bars;
    uint32_t t = MakePackedTime(2021, 6, 1);
    for (auto& b : ohlc) {
        bars.push_back(MakeKBar(t, b[0], b[1], b[2], b[3]));
        t = PackedDateAddDay(t);
    }
    return bars;
}

// Must stay in step with DivisorOf: bars scaled by one divisor and calculated under another would
// give prices wrong by the ratio of the two.
std::vector<KLineBar> BarsOf(const BuiltinCase& c) {
    switch (c.series) {
    case Series::Quotes:
        return QuoteSeries();
    case Series::Swing:
        return SwingSeries();
    default:
        return BarsFromCloses(c.closes, c.divisor);
    }
}

uint32_t DivisorOf(const BuiltinCase& c) {
    return c.series == Series::Quotes ? 100 : c.divisor;
}

// DATE is (year - 1900) * 10000 + month * 100 + day. TIME0 counts seconds from midnight: 9 * 3600
// + 5 * 60 = 32700. The time conversions work on a 32-bit unsigned whole number: 3661.9 is cut to
// 3661 and gives 10101, and -1 becomes 4294967295 seconds, or 1193046 hours, 28 minutes and 15
// seconds, hence 11930462815. Rows marked false have values on earlier bars that change when a bar
// is added.
const BuiltinCase kQuoteCases[] = {
    {"C", {}, {11, 10, 10}, Series::Quotes},
    {"CLOSE", {}, {11, 10, 10}, Series::Quotes},
    {"O", {}, {10, 11, 10}, Series::Quotes},
    {"OPEN", {}, {10, 11, 10}, Series::Quotes},
    {"H", {}, {12, 11.5, 10}, Series::Quotes},
    {"HIGH", {}, {12, 11.5, 10}, Series::Quotes},
    {"L", {}, {9, 10, 10}, Series::Quotes},
    {"LOW", {}, {9, 10, 10}, Series::Quotes},
    {"SETTLE", {}, {10.5, 10.2, 0}, Series::Quotes},
    {"V", {}, {50, 60, 0}, Series::Quotes},
    {"VOL", {}, {50, 60, 0}, Series::Quotes},
    {"AMOUNT", {}, {7.5, 8, 0}, Series::Quotes},
    {"ISUP", {}, {1, 0, 0}, Series::Quotes},
    {"ISDOWN", {}, {0, 1, 0}, Series::Quotes},
    {"ISEQUAL", {}, {0, 0, 1}, Series::Quotes},
    {"ISLASTBAR", {}, {0, 0, 1}, Series::Quotes, false},
    {"ISLASTPERIOD", {}, {0, 0, 1}, Series::Quotes, false},
    {"BARPOS", {}, {1, 2, 3}, Series::Quotes},
    {"BARSTATUS", {}, {1, 0, 2}, Series::Quotes, false},
    {"BARSTATUS", {7}, {1}},
    {"DATACOUNT", {}, {3, 3, 3}, Series::Quotes, false},
    {"BARSCOUNT", {}, {3, 3, 3}, Series::Quotes, false},
    {"BARSCOUNT(C)", {}, {3, 3, 3}, Series::Quotes, false},
    {"DATE", {}, {1260302, 1260302, 1260302}, Series::Quotes},
    {"TIME", {}, {90500, 90600, 90700}, Series::Quotes},
    {"TIME0", {}, {32700, 32760, 32820}, Series::Quotes},
    {"YEAR", {}, {2026, 2026, 2026}, Series::Quotes},
    {"MONTH", {}, {3, 3, 3}, Series::Quotes},
    {"DAY", {}, {2, 2, 2}, Series::Quotes},
    {"HOUR", {}, {9, 9, 9}, Series::Quotes},
    {"MINUTE", {}, {5, 6, 7}, Series::Quotes},
    {"WEEKDAY", {}, {1, 1, 1}, Series::Quotes},
    {"T0TOTIME(46860)", {1}, {130100}},
    {"TIMETOT0(130100)", {1}, {46860}},
    {"T0TOTIME(TIMETOT0(235959))", {1}, {235959}},
    {"T0TOTIME(-1)", {1}, {11930462815.0}},
    {"TIMETOT0(-1)", {1}, {1546190015.0}},
    {"T0TOTIME(3661.9)", {1}, {10101}},
};

// Arguments outside a function's domain give 0 and not NaN, as in SQRT(-4), LN(0) and MOD(5,0).
// MOD keeps the sign of the dividend, so -13 by 10 is -3. INTPART cuts toward zero where FLOOR
// goes down. BETWEEN accepts its bounds in either order. COLORRGB puts red in the low byte: 1 + 2
// * 256 + 3 * 65536 = 197121. A component is rounded and cut to eight bits, so 254.6 becomes 255
// and 300 becomes 44.
const BuiltinCase kMathCases[] = {
    {"ABS(-2.5)", {1}, {2.5}},
    {"ABS(C-3)", {1, 5}, {2, 2}},
    {"SQRT(-4)", {1}, {0}},
    {"SQRT(9)", {1}, {3}},
    {"LN(0)", {1}, {0}},
    {"LN(EXP(2))", {1}, {2}},
    {"LOG(-1)", {1}, {0}},
    {"LOG(100)", {1}, {2}},
    {"EXP(1)", {1}, {2.718281828459045}},
    {"SIN(0)+COS(0)", {1}, {1}},
    {"TAN(ATAN(0.5))", {1}, {0.5}},
    {"ASIN(1)", {1}, {1.5707963267948966}},
    {"ACOS(1)", {1}, {0}},
    {"ATAN(1)", {1}, {0.7853981633974483}},
    {"ASIN(2)+ACOS(-2)", {1}, {0}},
    {"CEILING(-2.8)", {1}, {-2}},
    {"CEILING(2.1)", {1}, {3}},
    {"FLOOR(-2.8)", {1}, {-3}},
    {"FLOOR(2.8)", {1}, {2}},
    {"INTPART(-2.8)", {1}, {-2}},
    {"INTPART(2.8)", {1}, {2}},
    {"FRACPART(-2.8)", {1}, {-0.8}},
    {"FRACPART(2.25)", {1}, {0.25}},
    {"REVERSE(3)", {1}, {-3}},
    {"SGN(0-2)", {1}, {-1}},
    {"SGN(0)", {1}, {0}},
    {"SGN(5)", {1}, {1}},
    {"NOT(0)", {1}, {1}},
    {"NOT(C)", {0, 2}, {1, 0}},
    {"MOD(13,10)", {1}, {3}},
    {"MOD(0-13,10)", {1}, {-3}},
    {"MOD(5,0)", {1}, {0}},
    {"MOD(7.5,2)", {1}, {1.5}},
    {"POW(0,-1)", {1}, {0}},
    {"POW(0,0)", {1}, {1}},
    {"POW(2,10)", {1}, {1024}},
    {"POW(0-8,1/3)", {1}, {0}},
    {"MAX(1,3,2)", {1}, {3}},
    {"MAX(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)", {1}, {16}},
    {"MAX(C,2)", {1, 5}, {2, 5}},
    {"MIN(4,2,3)", {1}, {2}},
    {"MIN(C,2)", {1, 5}, {1, 2}},
    {"IF(C>2,C,0-C)", {1, 2, 3, 4}, {-1, -2, 3, 4}},
    {"IF(0,1/0,2)", {1, 2}, {2, 2}},
    {"IFELSE(C>2,1,2)", {1, 5}, {2, 1}},
    {"RANGE(5,5,7)", {1}, {1}},
    {"RANGE(7,5,7)", {1}, {1}},
    {"RANGE(4,5,7)", {1}, {0}},
    {"RANGE(8,5,7)", {1}, {0}},
    {"BETWEEN(5,7,5)", {1}, {1}},
    {"BETWEEN(6,5,7)", {1}, {1}},
    {"BETWEEN(8,5,7)", {1}, {0}},
    {"COLORRGB(255,0,0)", {1}, {255}},
    {"COLORRGB(0,0,255)", {1}, {16711680}},
    {"COLORRGB(254.6,0,0)", {1}, {255}},
    {"COLORRGB(256,0,0)", {1}, {0}},
    {"COLORRGB(300,0,0)", {1}, {44}},
    {"COLORRGB(1,2,3)", {1}, {197121}},
};

// A window length is cut to a whole number, 0 reaches back to the first bar, and a negative length
// gives 0. Until the window is full, the bars at hand are used: MA(C,3) of 1 and 2 is 1.5. WMA
// weights the newest bar most: (1 * 1 + 2 * 2 + 3 * 3) / 6 = 14 / 6. For 1, 2, 6 the squared
// deviations from the mean 3 add up to 14, so DEVSQ is 14, VAR 14 / 2 and VARP 14 / 3.
const BuiltinCase kWindowCases[] = {
    {"SUM(C,3)", {1, 2, 3, 4}, {1, 3, 6, 9}},
    {"SUM(C,0)", {1, 2, 3, 4}, {1, 3, 6, 10}},
    {"SUM(C,-1)", {1, 2, 3, 4}, {0, 0, 0, 0}},
    {"SUM(C,2.9)", {1, 2, 3, 4}, {1, 3, 5, 7}},
    {"SUM(C,2000)", {1, 2, 3, 4}, {1, 3, 6, 10}},
    {"COUNT(C>2,2)", {1, 3, 4, 1}, {0, 1, 2, 1}},
    {"COUNT(C>2,0)", {1, 3, 4, 1}, {0, 1, 2, 2}},
    {"MA(C,3)", {1, 2, 3, 4}, {1, 1.5, 2, 3}},
    {"MA(C,0)", {1, 2, 3, 4}, {1, 1.5, 2, 2.5}},
    {"MA(C,-5)", {1, 2, 3, 4}, {0, 0, 0, 0}},
    {"MA(C,2.9)", {1, 2, 3, 4}, {1, 1.5, 2.5, 3.5}},
    {"MA(C,2000)", {1, 2, 3, 4}, {1, 1.5, 2, 2.5}},
    {"MA(C,BARPOS)", {2, 4, 6, 8}, {2, 3, 4, 5}},
    {"WMA(C,3)", {1, 2, 3, 4}, {1, 5.0 / 3, 14.0 / 6, 20.0 / 6}},
    {"WMA(C,0)", {1, 2, 3, 4}, {1, 5.0 / 3, 14.0 / 6, 3}},
    {"EMA2(C,3)", {1, 2, 3, 4}, {1, 5.0 / 3, 14.0 / 6, 20.0 / 6}},
    {"HHV(C,2)", {3, 1, 4, 1, 5}, {3, 3, 4, 4, 5}},
    {"HHV(C,0)", {3, 1, 4, 1, 5}, {3, 3, 4, 4, 5}},
    {"HHV(C,1500)", {3, 1, 4, 1, 5}, {3, 3, 4, 4, 5}},
    {"LLV(C,2)", {3, 1, 4, 1, 5}, {3, 1, 1, 1, 1}},
    {"LLV(C,0)", {3, 5, 4, 2, 6}, {3, 3, 3, 2, 2}},
    {"AVEDEV(C,3)", {1, 2, 6}, {0, 0.5, 2}},
    {"AVEDEV(C,0)", {1, 2, 6, 1}, {0, 0.5, 2, 1.75}},
    {"DEVSQ(C,3)", {1, 2, 6}, {0, 0.5, 14}},
    {"DEVSQ(C,2)", {1, 2, 6}, {0, 0.5, 8}},
    {"VAR(C,1)", {1, 3, 7}, {0, 0, 0}},
    {"VAR(C,2)", {1, 3}, {0, 2}},
    {"VAR(C,0)", {1, 2, 6}, {0, 0.5, 7}},
    {"VARP(C,2)", {1, 3}, {0, 1}},
    {"VARP(C,0)", {1, 2, 6}, {0, 0.25, 42.0 / 9}},
    {"STD(C,2)", {1, 3}, {0, 1.4142135623730951}},
    {"STD(C,-2)", {1, 3}, {0, 0}},
    {"STDP(C,2)", {1, 3}, {0, 1}},
    {"STDP(C,0)",
     {2, 4, 4, 4, 5, 5, 7, 9},
     {0, 1, 0.9428090415820634, 0.8660254037844386, 0.9797958971132712, 1, 1.3997084244475302, 2}},
};

// EMA weighs the new value by 2 / (n + 1): for n = 3, 0.5 * 3 + 0.5 * 1.5 = 2.25. SMA(C,3,1) is (1
// * 6 + 2 * 3) / 3 = 4. A REF reaching before the first bar reads that bar, and a REFX past the
// end reads the last. CROSS passes over bars where both sides are equal: 1, 2, 2, 2, 3 crosses 2
// on the final bar. BARSSINCE counts the first hit itself as 1, whereas BARSLAST restarts at 0 on
// a hit.
const BuiltinCase kReferenceCases[] = {
    {"REF(C,1)", {1, 2, 3, 4}, {1, 1, 2, 3}},
    {"REF(C,0)", {1, 2, 3, 4}, {1, 2, 3, 4}},
    {"REF(C,-1)", {1, 2, 3, 4}, {0, 0, 0, 0}},
    {"REF(C,10)", {1, 2, 3, 4}, {1, 1, 1, 1}},
    {"REF(C,1.9)", {1, 2, 3, 4}, {1, 1, 2, 3}},
    {"REFX(C,1)", {1, 2, 3, 4}, {2, 3, 4, 4}},
    {"REFX(C,5)", {1, 2, 3}, {3, 3, 3}},
    {"REFX(C,-1)", {1, 2, 3}, {0, 0, 0}},
    {"EMA(C,3)", {1, 2, 3}, {1, 1.5, 2.25}},
    {"EMA(C,1)", {1, 2, 3}, {1, 2, 3}},
    {"EMA(C,0)", {1, 2, 3}, {1, 3, 3}},
    {"EMA(C,-1)", {1, 2, 3}, {1, 0, 0}},
    {"EMA(C,2.7)", {1, 4}, {1, 3}},
    {"SMA(C,3,1)", {3, 6}, {3, 4}},
    {"SMA(C,2,2)", {3, 6}, {3, 6}},
    {"SMA(C,3,4)", {3, 6}, {0, 0}},
    {"SMA(C,0,1)", {3, 6}, {0, 0}},
    {"SMA(C,-2,1)", {3, 6}, {0, 0}},
    {"SMA(C,3,0)", {3, 6}, {0, 0}},
    {"DMA(C,0)", {3, 6, 9}, {3, 3, 3}},
    {"DMA(C,0.5)", {2, 4, 8}, {2, 3, 5.5}},
    {"DMA(C,1)", {2, 4, 8}, {2, 4, 8}},
    {"DMA(C,1.5)", {2, 4, 8}, {2, 2, 2}},
    {"VALUEWHEN(C>5,C)", {6, 3, 7}, {6, 6, 7}},
    {"VALUEWHEN(C>5,C)", {3, 7, 2}, {0, 7, 7}},
    {"BARSLAST(C>5)", {6, 3, 3}, {0, 1, 2}},
    {"BARSLAST(C>5)", {3, 3}, {0, 1}},
    {"BARSLAST(C>5)", {3, 6, 3}, {0, 0, 1}},
    {"BARSSINCE(C>5)", {3, 6, 3}, {0, 1, 2}},
    {"BARSSINCE(C>5)", {6, 3}, {1, 2}},
    {"BARSSINCE(C>5)", {3, 3}, {0, 0}},
    {"CROSS(C,5)", {4, 5, 6}, {0, 0, 1}},
    {"CROSS(C,5)", {6, 7}, {0, 0}},
    {"CROSS(C,2.5)", {1, 2, 3, 4}, {0, 0, 1, 0}},
    {"CROSS(C,2)", {3, 1, 3}, {0, 0, 1}},
    {"CROSS(C,2)", {1, 2, 2, 2, 3}, {0, 0, 0, 0, 1}},
    {"CROSS(2,C)", {1, 3, 1}, {0, 0, 1}},
    {"LONGCROSS(C,5,2)", {4, 4, 6}, {0, 0, 1}},
    {"LONGCROSS(C,5,2)", {4, 6, 4, 6}, {0, 0, 0, 0}},
    {"LONGCROSS(C,5,2)", {4, 5, 4, 6}, {0, 0, 0, 1}},
    {"LONGCROSS(C,5,0)", {4, 5, 6}, {0, 0, 1}},
    {"LONGCROSS(C,5,3)", {4, 4, 6, 4, 4, 4, 6}, {0, 0, 0, 0, 0, 0, 1}},
};

// SAR(2,10,20) starts at the first low and moves toward the highest high by 10 percent, then by
// its ceiling of 20: 9 + 0.1 * (12 - 9) = 9.3, then 9.3 + 0.2 * (13 - 9.3) = 10.04. After the fall
// the stop restarts from the high of 14. ZIG draws straight lines between turning points, so the
// bar between 12 and 10.5 gets 11.25 and not its close of 11.2. BACKSET with 3 marks the hit and
// two bars before it; FILTER with 2 drops hits in the next two bars.
const BuiltinCase kPathCases[] = {
    {"SAR(2,10,20)", {}, {9, 9.3, 10.04, 10.832, 14, 13.3}, Series::Swing},
    {"SAR(2,30,20)", {}, {9, 9.6, 10.28, 10.28 + 0.2 * (14 - 10.28), 14, 14 + 0.2 * (7 - 14)}, Series::Swing},
    {"SAR(0,2,20)", {}, {0, 0, 0, 0, 0, 0}, Series::Swing},
    {"SAR_XEMO(2,10,20)", {}, {9.3, 9.84, 10.472, 11.1776, 14, 13.8}, Series::Swing},
    {"SAR_XEMO(-1,10,20)", {}, {0, 0, 0, 0, 0, 0}, Series::Swing},
    {"ZIG(3,5)", {10, 11, 12, 11.2, 10.5, 11}, {10, 11, 12, 11.25, 10.5, 11}, Series::Closes, true, 10},
    {"ZIG(9,5)", {10, 11, 12, 11.2, 10.5, 11}, {10, 11, 12, 11.25, 10.5, 11}, Series::Closes, true, 10},
    {"ZIG(1,5)", {10, 11, 12, 11.2, 10.5, 11}, {10, 11, 12, 11.25, 10.5, 11}, Series::Closes, true, 10},
    {"ZIG(3,5)", {5, 7}, {5, 7}},
    {"ZIG(4,5)", {5, 7}, {5, 7}},
    {"ZIG(3,5)", {0, 0, 5, 0}, {0, 2.5, 5, 0}},
    {"BACKSET(C>10,3)", {1, 1, 1, 1, 1, 11, 1, 1}, {0, 0, 0, 1, 1, 1, 0, 0}},
    {"BACKSET(C>10,0)", {1, 11, 1}, {0, 0, 0}},
    {"BACKSET(C>10,-1)", {1, 11, 1, 11}, {1, 1, 1, 1}},
    {"BACKSET(C>10,2)", {11, 11, 1, 1, 11}, {1, 1, 0, 1, 1}},
    {"FILTER(C>0,2)", {1, 2, 3, 4, 5, 6}, {1, 0, 0, 1, 0, 0}},
    {"FILTER(C>0,0)", {1, 2, 3}, {1, 1, 1}},
    {"FILTER(C>0,-1)", {1, 2, 3}, {0, 0, 0}},
    {"FILTER(C>3,1)", {1, 4, 5, 6, 1, 7}, {0, 1, 0, 1, 0, 1}},
};

// Check is separate from the test body because a failed ASSERT returns from the function it stands
// in: one evaluation mode ends, and the other still runs.
class Builtins : public ::testing::TestWithParam<BuiltinCase> {
protected:
    void Check(const BuiltinCase& c);
};

TEST_P(Builtins, GiveTheHandWorkedValuesAlsoIncrementally) {
    for (bool series : {true, false}) {
        SCOPED_TRACE(series ? "whole-range evaluation" : "bar by bar");
        SeriesMode mode(series);
        Check(GetParam());
    }
}

void Builtins::Check(const BuiltinCase& c) {
    std::vector<KLineBar> bars = BarsOf(c);
    STKINFO info = TestInstrument(DivisorOf(c));
    std::string formula = std::string("X:") + c.formula + ";";
    CQzIndex full;
    ASSERT_TRUE(CompileAndCalc(full, formula, bars, info)) << formula << ": " << ErrorOf(full);
    const uint32_t n = static_cast<uint32_t>(bars.size());
    ExpectValues(LineValues(full, 0, n), c.want, formula);
    // An incremental run does not recalculate a formula that reads later bars. REFX(C,1) over 1,
    // 2, 3, 4, first calculated on one bar, would keep 1 there where the full run gives 2.
    if (!c.incremental || (full.flags & INDEX_FUTURE)) return;
    // Four bars give the starting lengths 1, 2 and 3; a one-bar case has no shorter start and
    // skips the loop.
    for (uint32_t from = 1; from < n; ++from) {
        CQzIndex inc;
        ASSERT_TRUE(inc.Compile(formula.c_str(), true));
        ASSERT_TRUE(inc.Calculate(0, info.code, SERIES_DAY, 1, &info, bars.data(), from, false, false));
        // The last two arguments are chain and incremental. The same indicator goes on from its
        // first bars to all n and must end with the values of the full run.
        ASSERT_TRUE(inc.Calculate(0, info.code, SERIES_DAY, 1, &info, bars.data(), n, false, true));
        ExpectValues(LineValues(inc, 0, n), c.want, formula + " incremental after " + std::to_string(from));
    }
}

INSTANTIATE_TEST_SUITE_P(QuoteAndTime, Builtins, ::testing::ValuesIn(kQuoteCases));
INSTANTIATE_TEST_SUITE_P(Mathematics, Builtins, ::testing::ValuesIn(kMathCases));
INSTANTIATE_TEST_SUITE_P(Windows, Builtins, ::testing::ValuesIn(kWindowCases));
INSTANTIATE_TEST_SUITE_P(References, Builtins, ::testing::ValuesIn(kReferenceCases));
INSTANTIATE_TEST_SUITE_P(Paths, Builtins, ::testing::ValuesIn(kPathCases));

// Names covered by the tests of this file that need an instrument, a clock or a series kind.
const char* const kCoveredElsewhere[] = {
    "STKTYPE",    "ISCONTRACT", "ISSTOCK",       "DATAPERIOD", "CURRENTDATE", "CURRENTTIME", "BONDSINFO",
    "BONDSINFO2", "BONDYIELD",  "DAYSTOEXPIRED", "EXPIREDATE", "HISEXPDATE",  "HISEXPDAYS"};

// A function added to the calculator's table without a row here or an entry in the list above
// fails this test. The check goes by name, so a function counts wherever it appears in a formula,
// as EXP does inside LN(EXP(2)).
TEST(Builtins, EveryFunctionOfTheTableHasHandWorkedCases) {
    std::set<std::string> used(std::begin(kCoveredElsewhere), std::end(kCoveredElsewhere));
    auto collect = [&used](const BuiltinCase& c) {
        std::string f = c.formula;
        for (size_t i = 0; i < f.size();) {
            if (!std::isalpha(static_cast<unsigned char>(f[i]))) {
                ++i;
                continue;
            }
            // A word runs on over digits and underscores, so T0TOTIME stays whole and SAR_XEMO
            // does not count as a use of SAR.
            size_t j = i;
            while (j < f.size() && (std::isalnum(static_cast<unsigned char>(f[j])) || f[j] == '_'))
                ++j;
            used.insert(f.substr(i, j - i));
            i = j;
        }
    };
    // A new table needs its own loop here, or functions that appear in it alone are reported as
    // having no case.
    for (const BuiltinCase& c : kQuoteCases)
        collect(c);
    for (const BuiltinCase& c : kMathCases)
        collect(c);
    for (const BuiltinCase& c : kWindowCases)
        collect(c);
    for (const BuiltinCase& c : kReferenceCases)
        collect(c);
    for (const BuiltinCase& c : kPathCases)
        collect(c);
    for (uint32_t i = 0; i < GetFunctionCount(); ++i) {
        IndexFunctionInfo info{};
        GetFunctionByIndex(i, &info);
        EXPECT_TRUE(used.count(info.name)) << info.name << " has no case";
    }
}

// A cross is seen at most 511 bars back: a series that leaves B only once, 600 bars earlier.
TEST(Builtins, CrossLooksBackAtMost511Bars) {
    std::vector<double> closes(700, 5.0);
    closes[0] = 4;
    closes[699] = 6;
    std::vector<double> v = Values("X:CROSS(C,5);", BarsFromCloses(closes));
    // Bar 0, the one bar below 5, lies 699 bars back and out of reach. The 4 set next at bar 300
    // is 399 bars back, so the same rise then counts.
    EXPECT_EQ(v[699], 0.0);
    closes[300] = 4;
    v = Values("X:CROSS(C,5);", BarsFromCloses(closes));
    EXPECT_EQ(v[699], 1.0);
}

TEST(Builtins, DatesCountTheYearFrom1900) {
    std::vector<KLineBar> bars = {MakeKBar(MakePackedTime(1999, 12, 31), 1, 1, 1, 1),
                                  MakeKBar(MakePackedTime(2006, 1, 2, 13, 1), 1, 1, 1, 1)};
    // 1999 is 99 * 10000 + 1231 = 991231 and 2006 is 106 * 10000 + 102 = 1060102, so the numbers
    // still sort by date across the century.
    ExpectValues(Values("X:DATE;", bars), {991231, 1060102}, "DATE");
    ExpectValues(Values("X:TIME0;", bars), {0, 46860}, "TIME0");
    ExpectValues(Values("X:WEEKDAY;", bars), {5, 1}, "WEEKDAY");
}

TEST(Builtins, DataPeriodFollowsTheSeriesKind) {
    struct Case {
        uint8_t kind;
        int32_t param;
        double want;
    };
    const Case cases[] = {{6, 1, 1},   {6, 5, 2},   {6, 15, 3},  {6, 30, 4}, {6, 60, 5},
                          {6, 3, 11},  {7, 1, 6},   {7, 2, 10},  {8, 1, 7},  {9, 1, 8},
                          {10, 1, 10}, {11, 1, 9},  {1, 0, 0},   {3, 1, 12}, {5, 1, 13},
                          {5, 5, 14},  {5, 15, 15}, {5, 30, 16}, {5, 7, 17}, {2, 0, 50}};
    std::vector<KLineBar> bars = BarsFromCloses({1});
    STKINFO info = TestInstrument();
    // The kind is printed as an int because a uint8_t would be streamed as a character.
    for (const Case& c : cases)
        EXPECT_EQ(ValuesFor("X:DATAPERIOD;", bars, info, c.kind, c.param)[0], c.want)
            << int(c.kind) << " " << c.param;
}

// The market is told by its code and kind, not by its place in the table: here the futures markets come
// first and the stock exchanges last, as the operator lists them.
TEST(Builtins, StockTypeFollowsTheMarketAndClass) {
    TestMarkets markets;
    const int shfe = markets.AddMarket(2000, MARKET_TYPE_FUTURES, "SQS", {100});
    const int options = markets.AddMarket(2001, MARKET_TYPE_FUTURES, "SQSO", {100});
    const int lme = markets.AddMarket(3000, MARKET_TYPE_FOREIGN_FUTURES, "LME", {100});
    const int fx = markets.AddMarket(4000, MARKET_TYPE_FOREX, "WH", {100});
    const int sh = markets.AddMarket(MARKET_SH, MARKET_TYPE_STOCK, "SH", {10, 20, 30, 40});
    const int sz = markets.AddMarket(MARKET_SZ, MARKET_TYPE_STOCK, "SZ", {10, 20, 30});
    struct Case {
        int market, cls;
        double want;
    };
    // The last class listed for each stock market gives 1, although it is index 3 in one and 2 in
    // the other. Index 9 lies beyond the six markets added here and expects 5, like the foreign
    // futures market.
    const Case cases[] = {{sh, 0, 0},      {sz, 0, 0}, {sh, 3, 1},  {sz, 2, 1}, {shfe, 0, 7},
                          {options, 0, 7}, {fx, 0, 6}, {lme, 0, 5}, {9, 0, 5}};
    std::vector<KLineBar> bars = BarsFromCloses({1});
    for (const Case& c : cases) {
        STKINFO info = TestInstrument();
        info.marketIndex = c.market;
        info.classIndex = c.cls;
        EXPECT_EQ(ValuesFor("X:STKTYPE;", bars, info)[0], c.want) << int(c.market) << "/" << int(c.cls);
    }
}

TEST(Builtins, IsContractMatchesTheCodeAndItsDigits) {
    struct Case {
        const char* formula;
        const char* code;
        double want;
    };
    // The code must be the given text, upper or lower case, followed by nothing but digits: 'c'
    // accepts C1009 and rejects CS1009 because of the S. Extra digits are allowed, so '600100'
    // also accepts 6001001. An argument that is not quoted text gives 0.
    const Case cases[] = {
        {"ISCONTRACT('c')", "CS1009", 0},    {"ISCONTRACT('c')", "C1009", 1},
        {"ISCONTRACT('cu')", "CU", 1},       {"ISCONTRACT('cu')", "CU1009", 1},
        {"ISCONTRACT('cu')", "CUX1", 0},     {"ISSTOCK('600100')", "600100", 1},
        {"ISSTOCK('600100')", "6001001", 1}, {"ISCONTRACT('cu1009')", "CU1009", 1},
        {"ISCONTRACT(1)", "1", 0},           {"ISCONTRACT(C)", "CU", 0},
        {"ISCONTRACT('')", "CU", 0},         {"ISCONTRACT('')", "", 1},
    };
    std::vector<KLineBar> bars = BarsFromCloses({1});
    STKINFO info = TestInstrument();
    for (const Case& c : cases)
        EXPECT_EQ(ValuesFor(std::string("X:") + c.formula + ";", bars, info, SERIES_DAY, 1, c.code)[0],
                  c.want)
            << c.formula << " on " << c.code;
}

TEST(Builtins, AmountIsTheOpenInterestInFuturesLikeMarkets) {
    TestMarkets markets;
    int stocks = markets.AddMarket(1000, MARKET_TYPE_STOCK, "SH", {0});
    int futures = markets.AddMarket(2000, MARKET_TYPE_FUTURES, "SHFE", {100});
    int foreign = markets.AddMarket(3000, MARKET_TYPE_FOREIGN_FUTURES, "CME", {100});
    int spot = markets.AddMarket(4000, MARKET_TYPE_SPOT, "SGE", {100});
    // The first bar has an amount of 7.5 and an open interest of 300, so the result shows which
    // field was read.
    std::vector<KLineBar> bars = QuoteSeries();
    struct Case {
        int market;
        double want;
    };
    for (Case c : {Case{stocks, 7.5}, Case{futures, 300}, Case{foreign, 300}, Case{spot, 300}}) {
        const STKINFO* s = markets.AddStock(c.market, "X1", 0, 100);
        EXPECT_EQ(ValuesFor("X:AMOUNT;", bars, *s)[0], c.want) << c.market;
    }
}

TEST(Builtins, TheWallClockGivesTheCurrentDateAndTime) {
    std::vector<KLineBar> bars = BarsFromCloses({1, 2});
    STKINFO info = TestInstrument();
    std::vector<double> date, time;
    {
        WallClockAt clock(2027, 5, 6, 13, 14, 15);
        date = ValuesFor("X:CURRENTDATE;", bars, info);
        time = ValuesFor("X:CURRENTTIME;", bars, info);
    }
    EXPECT_EQ(date[1], 1270506);
    // The seconds may run on between setting the clock and evaluating, so two of them are allowed.
    EXPECT_GE(time[1], 131415);
    EXPECT_LE(time[1], 131417);
}

TEST(Builtins, AverageDeviationOverMoreBarsThanItsRingHolds) {
    std::vector<KLineBar> bars = GeneratedBars(8200, 3);
    std::vector<double> v = Values("X:AVEDEV(C,0);", bars, 100);
    // Bar 8191 averages exactly 8192 values and bar 8192 one more; the others are an early bar and
    // the last.
    for (uint32_t t : {100u, 8191u, 8192u, 8199u}) {
        // The reference value takes two passes over bars 0 to t, because the deviations need the
        // finished mean.
        double mean = 0;
        for (uint32_t i = 0; i <= t; ++i)
            mean += bars[i].close / 100.0;
        mean /= t + 1;
        double dev = 0;
        for (uint32_t i = 0; i <= t; ++i)
            dev += std::fabs(bars[i].close / 100.0 - mean);
        EXPECT_NEAR(v[t], dev / (t + 1), 1e-9) << t;
    }
}

// Too many arguments are refused like too few: MAX compiles with 16 in the tables above but not
// with 17.
TEST(Builtins, FunctionsThatNeedMoreArgumentsDoNotCompile) {
    for (const char* f :
         {"X:MAX(1);", "X:MIN(2);", "X:IF(1,2);", "X:SMA(C,3);", "X:LONGCROSS(C,O);",
          "X:MAX(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17);", "X:ABS();", "X:BARSCOUNT(C,1);"}) {
        CQzIndex idx;
        EXPECT_FALSE(idx.Compile(f, true)) << f;
    }
}

} // namespace
