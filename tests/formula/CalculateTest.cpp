// Evaluation and calculation: operators and their short cuts, full against incremental
// calculation, buffer growth, the future-data rule, tower records, default colours and failures.
#include "FormulaFixture.h"

#include "foundation/UtilData.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Written over calculated values to show which elements a later pass rewrites; the closes are
// positive prices, so it cannot be mistaken for one.
constexpr double kSentinel = -12345.0;

uint32_t Count(const std::vector<KLineBar>& bars) {
    return static_cast<uint32_t>(bars.size());
}

// The two flags come in the opposite order to Calculate, which takes chain before incremental. A
// count n below the size of the vector plays an earlier moment of the same series.
bool Calc(CQzIndex& idx, const STKINFO& info, const std::vector<KLineBar>& bars, uint32_t n, bool incremental,
          bool chain = false) {
    return idx.Calculate(0, info.code, SERIES_DAY, 1, &info, bars.data(), n, chain, incremental);
}

TEST(Evaluate, OperatorsGiveOneOrZeroAndDivisionByZeroGivesZero) {
    struct Case {
        const char* formula;
        double want;
    };
    // Some rows fix precedence and grouping. 1 OR 0 AND 0 is 1 because AND binds tighter; from
    // left to right it would be 0. 1<2=1 groups from the left as (1<2)=1, and 5-2>2 subtracts
    // before it compares.
    const Case cases[] = {
        {"7/2", 3.5},   {"7/0", 0},   {"C/(C-C)", 0}, {"0/0", 0},     {"2*3+4", 10},       {"2-3-4", -5},
        {"1<2", 1},     {"2<1", 0},   {"2>1", 1},     {"1<=1", 1},    {"2>=3", 0},         {"1=1", 1},
        {"1<>1", 0},    {"1<>2", 1},  {"2 AND 3", 1}, {"0 AND 3", 0}, {"0 OR 0", 0},       {"0 OR -2", 1},
        {"-2*-1+0", 0}, {"1<2=1", 1}, {"-(2+3)", -5}, {".5*4", 2},    {"'TEXT'", 0},       {"C", 10},
        {"-C*2", -20},  {"1+2*3", 7}, {"(1+2)*3", 9}, {"5-2>2", 1},   {"1 OR 0 AND 0", 1}, {"3", 3},
    };
    std::vector<KLineBar> bars = BarsFromCloses({10, 10});
    for (const Case& c : cases) {
        std::string f = std::string("X:") + c.formula + ";";
        CQzIndex idx;
        STKINFO info = TestInstrument();
        // This row is in the table for its failure to compile, so its expected value is not used.
        if (std::string(c.formula) == "-2*-1+0") {
            EXPECT_FALSE(idx.Compile(f.c_str(), true)) << "a sign after an operator needs parentheses";
            continue;
        }
        ASSERT_TRUE(CompileAndCalc(idx, f, bars, info)) << f << ": " << ErrorOf(idx);
        EXPECT_DOUBLE_EQ(idx.lines->GetValue(1), c.want) << f;
    }
}

TEST(Evaluate, OneConstantTokenAndAnEmptyExpression) {
    CQzIndexExpression e;
    // A context with nothing filled in is enough, since constant tokens need neither bars nor an
    // instrument.
    IndexCalcContext ctx;
    EXPECT_EQ(e.Evaluate(&ctx), 0.0);
    ASSERT_TRUE(e.ReserveTokens(1));
    e.tokens[0].type = TOKEN_CONSTANT;
    e.tokens[0].number = 4.25;
    e.tokenCount = 1;
    EXPECT_EQ(e.Evaluate(&ctx), 4.25);
    // Two operands without an operator give 0.
    ASSERT_TRUE(e.ReserveTokens(2));
    e.tokens[0].type = e.tokens[1].type = TOKEN_CONSTANT;
    e.tokens[0].number = e.tokens[1].number = 1;
    e.tokenCount = 2;
    EXPECT_EQ(e.Evaluate(&ctx), 0.0);
}

// A call evaluated before the last bar leaves its cache record in place, which shows whether the
// operand was evaluated at all.
TEST(Evaluate, ADecidedConditionOrAZeroDivisorLeavesTheOtherOperandUnevaluated) {
    std::vector<KLineBar> bars = BarsFromCloses({1, 2, 3, 4, 5, 6});
    STKINFO info = TestInstrument();
    struct Case {
        const char* formula;
        int records;
    };
    // The last two rows show that a division looks at its divisor first: with 0 the SUM in front
    // of it is not evaluated either.
    const Case cases[] = {{"0 AND SUM(C,3)", 0}, {"1 AND SUM(C,3)", 1}, {"1 OR SUM(C,3)", 0},
                          {"0 OR SUM(C,3)", 1},  {"SUM(C,3)/0", 0},     {"SUM(C,3)/2", 1}};
    for (const Case& c : cases) {
        CQzIndex idx;
        std::string f = std::string("X:") + c.formula + ";";
        ASSERT_TRUE(idx.Compile(f.c_str(), true));
        IndexCalcContext ctx;
        ctx.info = &info;
        ctx.bars = bars.data();
        ctx.barCount = Count(bars);
        ctx.bar = 2;
        ctx.index = &idx;
        ctx.passId = NextIndexPassId();
        // Records already in the cache must not count, so the case measures the difference across
        // one evaluation.
        int before = IndexCacheRecordCount();
        idx.lines->expression->Evaluate(&ctx);
        EXPECT_EQ(IndexCacheRecordCount() - before, c.records) << c.formula;
        // A later pass discards what this one left.
        ctx.passId = NextIndexPassId();
        // Evaluating at the last bar under a new pass clears the record, so it does not pile up
        // from case to case.
        ctx.bar = ctx.barCount - 1;
        idx.lines->expression->Evaluate(&ctx);
    }
}

// Full and incremental calculation agree on every bar, after bars are appended and after the last
// bar changes as real-time quotes do.
class FullEqualsIncremental : public ::testing::TestWithParam<const char*> {
protected:
    void Check(const std::string& formula);
};

TEST_P(FullEqualsIncremental, OnAppendedAndUpdatedBars) {
    for (bool series : {true, false}) {
        SCOPED_TRACE(series ? "whole-range evaluation" : "bar by bar");
        SeriesMode mode(series);
        Check(GetParam());
    }
}

// One indicator lives through the whole test: a full calculation of 600 bars, then steps of 1, 4,
// 45 and 50 bars. An error that one step leaves behind is therefore carried into the next ones and
// seen there too.
void FullEqualsIncremental::Check(const std::string& formula) {
    std::vector<KLineBar> bars = GeneratedBars(700, 99);
    STKINFO info = TestInstrument(100);
    CQzIndex inc;
    ASSERT_TRUE(inc.Compile(formula.c_str(), true)) << formula << ": " << ErrorOf(inc);
    ASSERT_TRUE(Calc(inc, info, bars, 600, false));
    for (uint32_t n : {601u, 605u, 650u, 700u}) {
        ASSERT_TRUE(Calc(inc, info, bars, n, true));
        // The last bar changes while it is being traded.
        std::vector<KLineBar> live = bars;
        live[n - 1].close += 137;
        // The high goes up by more than the close, 200 against 137, so a bar whose high covered
        // its close still does.
        live[n - 1].high += 200;
        ASSERT_TRUE(Calc(inc, info, live, n, true));
        // The original last bar comes back at the same length, so a running total such as SUM(C,0)
        // must replace the contribution of the changed close, not add to it.
        ASSERT_TRUE(Calc(inc, info, bars, n, true));
        // A fresh indicator: a line that reads itself sees the previous calculation's values.
        CQzIndex full;
        ASSERT_TRUE(full.Compile(formula.c_str(), true));
        ASSERT_TRUE(Calc(full, info, bars, n, false));
        for (int l = 0; l < full.GetVariableCount(); ++l) {
            ExpectValues(LineValues(inc, l, n), LineValues(full, l, n),
                         formula + " line " + std::to_string(l), 1e-9);
            if (const IndexTowerRecord* t = full.GetVariable(l)->GetTowers()) {
                // The records are compared as raw bytes over all n bars. A line without tower
                // records returns null and skips this check.
                EXPECT_EQ(std::memcmp(t, inc.GetVariable(l)->GetTowers(), n * sizeof(*t)), 0)
                    << "towers " << n;
            }
            if (const KLineBar* b = full.GetVariable(l)->GetBars()) {
                EXPECT_EQ(std::memcmp(b, inc.GetVariable(l)->GetBars(), n * sizeof(*b)), 0) << "bars " << n;
            }
        }
    }
}

// The formulas differ in how far back they depend: a fixed window, all bars from the first (length
// 0), their own previous result as in EMA and REF(X,1), other lines, and records kept in place of
// numbers.
INSTANTIATE_TEST_SUITE_P(
    Calculate, FullEqualsIncremental,
    ::testing::Values("X:MA(C,5);", "X:MA(C,60);", "X:EMA(C,12);",
                      "DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;", "X:REF(C,3);",
                      "X:IF(C>O,H,L);", "X:CROSS(MA(C,5),MA(C,10));", "X:REF(X,1)+1;",
                      "X:SUM(C,0);Y:MA(C,0);Z:HHV(H,0);W:LLV(L,0);", "X:SUM(V,10)/COUNT(C>O,10);",
                      "X:WMA(C,7);Y:HHV(H,20)-LLV(L,20);", "X:MA(MA(C,3),4);Y:EMA(REF(C,2),5);",
                      "X:VAR(C,10);Y:STDP(C,20);Z:AVEDEV(C,5);W:DEVSQ(C,6);", "X:SMA(C,6,1);Y:DMA(C,0.3);",
                      "X:VALUEWHEN(C>O,H);Y:BARSLAST(C>O);Z:BARSSINCE(C>REF(C,1)+500);",
                      "X:LONGCROSS(C,MA(C,20),3);Y:CROSS(C,O);", "X:C,TOWERSTICK;Y:C,KSTICK;"));

// The whole-range evaluation repeats the bar-by-bar arithmetic: the values are identical, not merely close.
TEST(Calculate, WholeRangeAndBarByBarEvaluationGiveIdenticalValues) {
    // Besides common indicators, the list holds odd parameters such as EMA(C,-1), SMA(C,3,4) and
    // REF(C,2.5), a division by 0, window lengths on both sides of 1024, and an EMA whose length
    // changes from bar to bar.
    const char* formulas[] = {
        "X:MA(C,5);Y:MA(C,0);Z:SUM(V,7);W:SUM(C,0);",
        "DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2;",
        "RSV:=(C-LLV(L,9))/(HHV(H,9)-LLV(L,9))*100;K:SMA(RSV,3,1);D:SMA(K,3,1);J:3*K-2*D;",
        "LC:=REF(C,1);RSI:SMA(MAX(C-LC,0),6,1)/SMA(ABS(C-LC),6,1)*100;",
        "MID:MA(C,20);UPPER:MID+2*STD(C,20);LOWER:MID-2*STDP(C,20);V1:VAR(C,0);V2:VARP(H,30);",
        "X:IF(C>O AND H-L>5,MIN(C,O,H),MAX(L,O)/0);Y:HHV(H,0)-LLV(L,0);Z:REF(C,-1)+REF(C,2.5);",
        "X:EMA(C,-1);Y:EMA(C,0);Z:SMA(C,3,4);W:MA(C,-2);U:HHV(C,1024);T:MA(C,1025);",
        "X:MA(C,5)+COUNT(C>O,3);Y:EMA(REF(C,1),BARPOS);Z:X*2<>Y OR X>=Y;",
    };
    std::vector<KLineBar> bars = GeneratedBars(3000, 5);
    STKINFO info = TestInstrument(100);
    for (const char* f : formulas) {
        CQzIndex a, b;
        ASSERT_TRUE(a.Compile(f, true)) << f << ": " << ErrorOf(a);
        ASSERT_TRUE(b.Compile(f, true));
        {
            SeriesMode on(true);
            ASSERT_TRUE(Calc(a, info, bars, Count(bars), false));
        }
        {
            SeriesMode off(false);
            ASSERT_TRUE(Calc(b, info, bars, Count(bars), false));
        }
        for (int l = 0; l < a.GetVariableCount(); ++l)
            for (uint32_t i = 0; i < Count(bars); ++i) {
                double x = a.GetVariable(l)->GetValue(i), y = b.GetVariable(l)->GetValue(i);
                // NaN is unequal to itself, so x != x tests for it, and two NaN count as agreeing.
                // This comparison still takes 0.0 and -0.0 as the same; the next test does not.
                ASSERT_TRUE(x == y || (x != x && y != y))
                    << f << " line " << l << " bar " << i << ": " << x << " vs " << y;
            }
    }
}

// HHV and LLV over windows of every length, on values with long flat runs, zeros of both signs and NaN:
// the whole-range form (blocks of the window's length) gives the bar-by-bar rescan's values bit for bit,
// the first bars' shorter windows among them, also when it starts within the bars.
TEST(Calculate, HighestAndLowestOfEveryWindowLengthAreTheRescansBitForBit) {
    std::vector<KLineBar> bars = GeneratedBars(700, 9);
    // The first three bars of every seven share one close: bars 14, 15 and 16 all take that of bar
    // 14.
    for (size_t i = 0; i < bars.size(); ++i)
        if (i % 7 < 3) bars[i].close = bars[i - i % 7].close; // flat runs
    STKINFO info = TestInstrument(100);
    // Inputs the whole-range form evaluates itself (every function with a whole-range body), each after
    // the statements it needs.
    struct Input {
        const char* before;
        const char* x;
    };
    // Zero times -1 is -0.0, which is how the second and third inputs come by both zeros. In the
    // last one B is C to the hundredth power, which overflows to infinity once C passes about
    // 1209, and B-B is then NaN.
    const Input inputs[] = {
        {"", "C"},
        // -0.0 and 0.0 side by side as the highest (among smaller values) and as the lowest
        {"", "IF(C>O,(C-C)*(0-1),IF(C<O,C-C,0-H))"},
        {"", "IF(C>O,(C-C)*(0-1),IF(C<O,C-C,H))"},
        // NaN now and then: infinity less infinity
        {"A:=C*C*C*C*C*C*C*C*C*C;B:=A*A*A*A*A*A*A*A*A*A;", "IF(C>O AND H-C<C-O,B-B,C)"},
    };
    // The inputs hold what they are meant to: zeros of both signs, NaN.
    auto holds = [&](const Input& in, const std::function<bool(double)>& what) {
        CQzIndex idx;
        const std::string f = std::string(in.before) + "X:" + in.x + ";";
        // EXPECT is used because ASSERT needs a function that returns void, and this lambda
        // returns bool.
        EXPECT_TRUE(idx.Compile(f.c_str(), true)) << f;
        EXPECT_TRUE(Calc(idx, info, bars, Count(bars), false));
        for (uint32_t i = 0; i < Count(bars); ++i)
            if (what(idx.GetVariable(idx.GetVariableCount() - 1)->GetValue(i))) return true;
        return false;
    };
    // Both zeros compare equal to 0, so the sign bit has to tell them apart.
    auto negativeZero = [](double v) { return v == 0 && std::signbit(v); };
    auto positiveZero = [](double v) { return v == 0 && !std::signbit(v); };
    for (int k : {1, 2}) {
        EXPECT_TRUE(holds(inputs[k], negativeZero)) << inputs[k].x;
        EXPECT_TRUE(holds(inputs[k], positiveZero)) << inputs[k].x;
    }
    EXPECT_TRUE(holds(inputs[3], [](double v) { return std::isnan(v); })) << inputs[3].x;
    for (const Input& in : inputs)
        for (int n = 1; n <= 40; ++n) {
            const std::string x = in.x, w = std::to_string(n);
            const std::string f = in.before + ("X:HHV(" + x + "," + w + ");Y:LLV(" + x + "," + w + ");");
            for (uint32_t previous : {0u, 300u}) { // a whole calculation, and one that goes on from bar 298
                CQzIndex a, b;
                ASSERT_TRUE(a.Compile(f.c_str(), true)) << f;
                ASSERT_TRUE(b.Compile(f.c_str(), true));
                {
                    SeriesMode on(true);
                    if (previous) ASSERT_TRUE(Calc(a, info, bars, previous, false));
                    // With a previous count of 300 this run is incremental and the window blocks
                    // begin in the middle of the bars; with 0 it is a full one.
                    ASSERT_TRUE(Calc(a, info, bars, Count(bars), previous != 0));
                }
                {
                    SeriesMode off(false);
                    ASSERT_TRUE(Calc(b, info, bars, Count(bars), false));
                }
                // X and Y are the last two lines; the helper lines A and B, where an input has
                // them, come before and are not compared.
                for (int l = a.GetVariableCount() - 2; l < a.GetVariableCount(); ++l)
                    for (uint32_t i = 0; i < Count(bars); ++i) {
                        double p = a.GetVariable(l)->GetValue(i), q = b.GetVariable(l)->GetValue(i);
                        // Comparing bytes tells -0.0 from 0.0 and accepts NaN against the same
                        // NaN, neither of which == would do.
                        ASSERT_EQ(std::memcmp(&p, &q, sizeof(p)), 0)
                            << f << " from " << previous << " line " << l << " bar " << i << ": " << p << " vs " << q;
                    }
            }
        }
}

TEST(Calculate, IncrementalStartsTwoBarsBeforeThePreviousEnd) {
    std::vector<KLineBar> bars = GeneratedBars(20);
    STKINFO info = TestInstrument(100);
    // The start is the previous count less 2: 10 bars give 8 and 3 give 1, while 2 give 0, so that
    // everything is recalculated.
    for (auto [previous, firstRecalculated] : {std::pair<uint32_t, uint32_t>{2, 0}, {10, 8}, {3, 1}}) {
        CQzIndex idx;
        ASSERT_TRUE(idx.Compile("X:C;", true));
        ASSERT_TRUE(Calc(idx, info, bars, previous, false));
        for (uint32_t i = 0; i < previous; ++i)
            idx.lines->SetValue(i, kSentinel);
        ASSERT_TRUE(Calc(idx, info, bars, 20, true));
        EXPECT_EQ(idx.calcCount, 20u);
        for (uint32_t i = 0; i < 20; ++i) {
            double want = i < firstRecalculated ? kSentinel : bars[i].close / 100.0;
            EXPECT_EQ(idx.lines->GetValue(i), want) << "previous " << previous << " bar " << i;
        }
    }
}

TEST(Calculate, GrowingPastABlockKeepsTheEarlierValues) {
    std::vector<KLineBar> bars = GeneratedBars(2049);
    STKINFO info = TestInstrument(100);
    CQzIndex idx;
    ASSERT_TRUE(idx.Compile("X:C;Y:C,KSTICK;", true));
    ASSERT_TRUE(Calc(idx, info, bars, 2048, false));
    EXPECT_EQ(idx.lines->capacity, 2048u);
    // Kept for the address comparison further down; it may no longer be read once the buffer has
    // grown.
    void* before = idx.lines->values;
    for (uint32_t i = 0; i < 2048; ++i)
        idx.lines->SetValue(i, kSentinel);
    ASSERT_TRUE(Calc(idx, info, bars, 2049, true));
    // The 2048 elements were exactly used up, so one more bar adds a second block of the same
    // size.
    EXPECT_EQ(idx.lines->capacity, 4096u);
    EXPECT_NE(idx.lines->values, before);
    EXPECT_EQ(idx.lines->GetValue(0), kSentinel);
    EXPECT_EQ(idx.lines->GetValue(2045), kSentinel);
    // Bar 2046 is the first one recalculated, 2048 - 2. The markers at 0 and 2045 can have
    // survived only by being copied into the new buffer.
    EXPECT_EQ(idx.lines->GetValue(2046), bars[2046].close / 100.0);
    EXPECT_EQ(idx.lines->GetValue(2048), bars[2048].close / 100.0);
    EXPECT_EQ(idx.lines->GetValue(4095), 0.0) << "new elements are zero";
    const KLineBar* copies = idx.GetVariable(1)->GetBars();
    ASSERT_NE(copies, nullptr);
    EXPECT_EQ(std::memcmp(copies, bars.data(), sizeof(KLineBar) * 2049), 0);
    EXPECT_EQ(idx.GetVariable(1)->GetValue(5), 0.0) << "record styles have no f64 value";
}

TEST(Calculate, AFutureIndicatorIsNotRecalculatedIncrementallyButItsChainIs) {
    std::vector<KLineBar> bars = GeneratedBars(30);
    STKINFO info = TestInstrument(100);
    CQzIndex head;
    ASSERT_TRUE(head.Compile("X:REFX(C,2);", true));
    ASSERT_TRUE(head.flags & INDEX_FUTURE);
    head.next = new CQzIndex;
    ASSERT_TRUE(head.next->Compile("Y:C;", true));
    ASSERT_TRUE(Calc(head, info, bars, 20, false, true));
    EXPECT_EQ(head.lines->GetValue(17), bars[19].close / 100.0);
    // Two bars on from bar 19 would be bar 21, past the end, so the last bar's close is used.
    EXPECT_EQ(head.lines->GetValue(19), bars[19].close / 100.0);
    head.lines->SetValue(5, kSentinel);
    ASSERT_TRUE(Calc(head, info, bars, 30, true, true));
    // The marker and the count of 20 show that the head was passed over, although the call
    // succeeds and its neighbour in the chain goes on to 30 bars.
    EXPECT_EQ(head.lines->GetValue(5), kSentinel);
    EXPECT_EQ(head.calcCount, 20u);
    EXPECT_EQ(head.next->calcCount, 30u);
    EXPECT_EQ(head.next->lines->GetValue(29), bars[29].close / 100.0);
}

TEST(Calculate, NothingIsCalculatedWithoutAnInstrument) {
    std::vector<KLineBar> bars = GeneratedBars(10);
    CQzIndex idx;
    ASSERT_TRUE(idx.Compile("X:C;", true));
    idx.next = new CQzIndex;
    ASSERT_TRUE(idx.next->Compile("Y:C;", true));
    // A missing instrument is no error: the call returns true, yet no buffer is allocated and the
    // chained indicator stays uncalculated as well.
    EXPECT_TRUE(idx.Calculate(0, "X", SERIES_DAY, 1, nullptr, bars.data(), 10, true, false));
    EXPECT_EQ(idx.calcCount, 0u);
    EXPECT_EQ(idx.lines->values, nullptr);
    EXPECT_EQ(idx.next->calcCount, 0u);
}

TEST(Calculate, ABufferThatCannotBeHadStopsTheCalculationWithAMessage) {
    // Static, so that the reporter lambda can reach it without a capture. It outlives the test,
    // which is why it is emptied first when the tests are repeated in one process.
    static std::vector<std::string> reports;
    reports.clear();
    SetIndexErrorReporter([](const char* text, const char* title, uint32_t style) {
        reports.push_back(std::string(title) + "|" + text + "|" + std::to_string(style));
    });
    std::vector<KLineBar> bars = GeneratedBars(10);
    STKINFO info = TestInstrument(100);
    CQzIndex idx;
    ASSERT_TRUE(idx.Compile("X:C;", true));
    idx.next = new CQzIndex;
    ASSERT_TRUE(idx.next->Compile("Y:C;", true));
    // Refuses requests from 2048 * sizeof(double) bytes up, the size of the first block of values,
    // and lets smaller ones through.
    SetMemFailHook([](size_t size) { return size >= 2048 * sizeof(double); });
    bool ok = Calc(idx, info, bars, 10, false, true);
    // Both hooks are taken out before the first check, so a failed assertion cannot leave them in
    // force for later tests.
    SetMemFailHook(nullptr);
    SetIndexErrorReporter(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(idx.calcCount, 0u);
    EXPECT_EQ(idx.next->calcCount, 0u);
    // One message for a chain of two: the head's failure ends the calculation before the next
    // indicator is tried.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "错误|内存不足，无法计算指标。  |16");
}

TEST(Calculate, ALineReadsItsOwnEarlierValuesOfThisPass) {
    std::vector<KLineBar> bars = BarsFromCloses({5, 5, 5, 5});
    // On the first bar REF(X,1) has no earlier bar and reads X's own element, still 0, which gives
    // 1; each later bar adds 1 to the one before.
    ExpectValues(Values("X:REF(X,1)+1;", bars), {1, 2, 3, 4}, "self reference");
    // A later line reads every value of the lines before it.
    ExpectValues(Values("A:C*2;B:REF(A,1)+A;", bars, 1, 1), {20, 20, 20, 20}, "earlier line");
}

// One indicator object compiled again (a chart pane taking another indicator of the library): its lines
// read the lines of the new formula, also after many passes of the old one.
TEST(Calculate, ARecompiledIndicatorReadsItsNewLines) {
    std::vector<KLineBar> bars = BarsFromCloses({5, 6, 7, 8});
    STKINFO info = TestInstrument();
    CQzIndex idx;
    ASSERT_TRUE(CompileAndCalc(idx, "A:C+100;B:A+1;", bars, info));
    // Repeated passes give the indicator time to settle on its old lines, so a reference held over
    // from them would show after the next compile.
    for (int pass = 0; pass < 3; ++pass)
        ASSERT_TRUE(Calc(idx, info, bars, Count(bars), false));
    EXPECT_DOUBLE_EQ(idx.lines->next->GetValue(3), 109.0);
    ASSERT_TRUE(CompileAndCalc(idx, "X:C*2;Y:X*3;Z:Y+X;", bars, info)) << ErrorOf(idx);
    // The new X is 10, 12, 14, 16, so Y is three times that; values built on the old A, which was
    // 105 and up, would stand out.
    ExpectValues(LineValues(idx, 1, Count(bars)), {30, 36, 42, 48}, "Y from the new X");
    ExpectValues(LineValues(idx, 2, Count(bars)), {40, 48, 56, 64}, "Z from the new X and Y");
}

TEST(Calculate, TowerRecordsChainFromBarToBar) {
    std::vector<KLineBar> bars = BarsFromCloses({10, 12, 11, 9, 13});
    bars[0].open = 9;
    STKINFO info = TestInstrument();
    CQzIndex idx;
    ASSERT_TRUE(idx.Compile("T:C,TOWERSTICK;", true));
    ASSERT_TRUE(Calc(idx, info, bars, 5, false));
    const IndexTowerRecord* t = idx.lines->GetTowers();
    ASSERT_NE(t, nullptr);
    const int32_t kinds[] = {1, 1, 2, 3, 6};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(t[i].kind, kinds[i]) << i;
    // The last bar rises from 9 to 13 across the 11 of the bar before the fall, and its record
    // holds two parts, 11 to 13 and 9 to 11.
    EXPECT_EQ(t[4].a, 13);
    EXPECT_EQ(t[4].a2, 11);
    EXPECT_EQ(t[4].b, 11);
    EXPECT_EQ(t[4].b2, 9);
    EXPECT_EQ(idx.lines->GetValue(4), 0.0);
}

TEST(Calculate, DefaultColoursGoRoundTheSchemeSlots) {
    // Every slot gets a different colour, so the colour of a line tells which slot it came from.
    for (int i = 0; i < kColorCount; ++i)
        DisplaySettings.colors[i] = 0x100 + i;
    CQzIndex idx;
    ASSERT_TRUE(idx.Compile(
        "A:C;B:C;C1:C;D:C;E:C;F:C;G:C;H:C;I:C;J:=C;K:C,COLORRED;L:C,VOLSTICK;M:C,CIRCLEDOT;", true));
    int next = idx.AssignDefaultColors(3);
    const int slots[] = {3, 4, 5, 6, 7, 8, 9, 10, 3};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(idx.GetVariable(i)->color, static_cast<uint32_t>(0x100 + slots[i])) << i;
    EXPECT_EQ(idx.GetVariable(9)->color, 0u) << "intermediate lines keep theirs";
    EXPECT_EQ(idx.GetVariable(10)->color, 0x0000FFu) << "own colours stay";
    EXPECT_EQ(idx.GetVariable(11)->color, 0u) << "sticks are not given one";
    EXPECT_EQ(idx.GetVariable(12)->color, 0x100u + 4);
    // The returned slot comes after the last one given out, so a further indicator can go on from
    // it without repeating M's colour.
    EXPECT_EQ(next, 5);
    EXPECT_EQ(idx.GetVariable(0)->flags & (LINE_OWN_COLOR | LINE_SCHEME_COLOR), 0u);
}

} // namespace
