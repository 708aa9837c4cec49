// The function table and its lookups, the buffer pools, and the call-site cache protocol.
#include "FormulaFixture.h"

#include "foundation/EBufferPool.h"
#include "formula/IndexHelp.h"

#include <iterator>
#include <set>

namespace {

// Walks the whole table by index and compares each name with the one before. Strict strcmp order
// rules out duplicates as well as misplaced names, and it is byte order: digits sort before
// capital letters and the underscore after them, so a new name has to be placed by that rule.
TEST(FunctionTable, HoldsOneHundredFunctionsSortedByName) {
    ASSERT_EQ(GetFunctionCount(), 100u);
    IndexFunctionInfo prev{}, info{};
    std::set<IndexFunctionBody> bodies;
    for (uint32_t i = 0; i < 100; ++i) {
        ASSERT_TRUE(GetFunctionByIndex(i, &info));
        // The first entry has no predecessor; prev is still zeroed there.
        if (i) {
            EXPECT_LT(std::strcmp(prev.name, info.name), 0) << info.name;
        }
        EXPECT_NE(info.body, nullptr) << info.name;
        EXPECT_LE(info.minArgs, info.maxArgs) << info.name;
        EXPECT_GE(info.category, 1);
        EXPECT_LE(info.category, 10);
        EXPECT_NE(info.help[0], 0) << info.name;
        // The set keeps each distinct body pointer once, so aliases collapse: 100 names less 91
        // bodies leaves the nine that reuse another's. CLOSE with C and EMA2 with WMA are two such
        // pairs, checked in the lookup test below.
        bodies.insert(info.body);
        prev = info;
    }
    EXPECT_EQ(bodies.size(), 91u) << "nine names share a body with another";
    // Index 100 is one past the last entry, 99, and must be refused.
    EXPECT_FALSE(GetFunctionByIndex(100, &info));
}

TEST(FunctionTable, FlagsAndArgumentCounts) {
    struct Want {
        const char* name;
        uint32_t flags;
        int32_t minArgs, maxArgs;
        uint8_t category;
    };
    // A sample covering each shape of argument count: none (C), fixed (SMA takes 3), optional
    // (BARSCOUNT takes 0 or 1) and variable (MAX and MIN take 2 to 16).
    const Want want[] = {
        {"BACKSET", 3, 2, 2, 8},     {"REFX", 3, 2, 2, 8},      {"ZIG", 3, 2, 2, 7}, {"FILTER", 2, 2, 2, 8},
        {"SAR", 2, 3, 3, 7},         {"SAR_XEMO", 2, 3, 3, 7},  {"MA", 0, 2, 2, 8},  {"MAX", 0, 2, 16, 2},
        {"MIN", 0, 2, 16, 2},        {"BARSCOUNT", 0, 0, 1, 8}, {"C", 0, 0, 0, 1},   {"COLORRGB", 0, 3, 3, 4},
        {"DATAPERIOD", 0, 0, 0, 10}, {"SMA", 0, 3, 3, 8},       {"IF", 0, 3, 3, 6},  {"T0TOTIME", 0, 1, 1, 5},
    };
    for (const Want& w : want) {
        IndexFunctionInfo info{};
        ASSERT_TRUE(FindFunction(w.name, &info)) << w.name;
        EXPECT_EQ(info.flags, w.flags) << w.name;
        EXPECT_EQ(info.minArgs, w.minArgs) << w.name;
        EXPECT_EQ(info.maxArgs, w.maxArgs) << w.name;
        EXPECT_EQ(info.category, w.category) << w.name;
    }
    // Counts the flag over the whole table, so a function that gains or loses it fails here even
    // when the sample above does not name it.
    int future = 0;
    for (uint32_t i = 0; i < 100; ++i) {
        IndexFunctionInfo info{};
        GetFunctionByIndex(i, &info);
        // Comparing with zero first makes each flagged function add exactly 1, whichever bit the
        // mask occupies.
        future += (info.flags & FUNC_FLAG_FUTURE) != 0;
    }
    EXPECT_EQ(future, 6);
}

TEST(FunctionTable, LookupsIgnoreCaseAndRejectWhatLiesBetweenOrBeyond) {
    IndexFunctionInfo info{};
    for (const char* n : {"SAR_XEMO", "sar_xemo", "Ma", "t0totime", "ABS", "ZIG", "emA2", "ifelse"})
        EXPECT_TRUE(FindFunction(n, &info)) << n;
    // A null record is allowed when the caller only asks whether the name exists.
    EXPECT_TRUE(FindFunction("ma", nullptr));
    // The comma operator runs the lookup first and then reads info.name, so this checks that the
    // record carries the table's spelling and not the caller's lower case.
    EXPECT_STREQ((FindFunction("sar_xemo", &info), info.name), "SAR_XEMO");
    // Each miss probes a different edge: AAA sorts before the first name ABS, ZZZ after the last
    // name ZIG, SAR_ and CLOS are mere beginnings of real names, MAA extends one, and the empty
    // string must match nothing.
    for (const char* n : {"SAR_", "ZZZ", "AAA", "", "MAA", "CLOS", "C_", "T0"})
        EXPECT_FALSE(FindFunction(n, &info)) << n;
    EXPECT_FALSE(FindFunction(nullptr, &info));
    // The length bounds the name, so the bracket that follows it in a formula is not read as part
    // of it.
    EXPECT_TRUE(FindFunctionInText("MAX(", 3, &info));
    EXPECT_STREQ(info.name, "MAX");
    // A 16-character word must fail outright and not be shortened until it matches MAX.
    EXPECT_FALSE(FindFunctionInText("MAXXXXXXXXXXXXXX", 16, &info));
    EXPECT_EQ(GetFunctionBody("close"), GetFunctionBody("C"));
    EXPECT_EQ(GetFunctionBody("nothing"), nullptr);
    EXPECT_EQ(GetFunctionBodyInText("EMA2", 4), GetFunctionBody("WMA"));
    EXPECT_EQ(GetFunctionBodyInText("ABCDEFGHIJKLMNOP", 16), nullptr);
    // The index is the position in the sorted table: 0 for the first name, 99 for the last of the
    // 100.
    EXPECT_EQ(FindFunctionIndex("ABS", 3), 0);
    EXPECT_EQ(FindFunctionIndex("ZIG", 3), 99);
}

TEST(FunctionTable, HelpTextsAreGbkWithTheirFirstLine) {
    IndexFunctionInfo info{};
    ASSERT_TRUE(FindFunction("LOG", &info));
    // Help is stored in GBK while the literals here are UTF-8, so it is converted before any
    // comparison.
    std::string help = plat::GbkToUtf8(info.help);
    EXPECT_EQ(help.substr(0, help.find('\n')), "求以10为底的对数。");
    EXPECT_NE(help.find("用法："), std::string::npos);
    ASSERT_TRUE(FindFunction("ZIG", &info));
    help = plat::GbkToUtf8(info.help);
    EXPECT_EQ(help.substr(0, help.find('\n')), "之字转向。注意：此函数为未来函数。");
}

// The picker's help table: each record in its place, with its first help line as the picker lists it.
TEST(FunctionTable, HelpTableRecordsInTheirOrderWithTheirFirstLine) {
    struct Row {
        const char* name;
        uint32_t flags;
        int32_t minArgs, maxArgs;
        int category;
        const char* firstLine;
    };
    // Position matters, because the loop below compares by index. There are 28 rows of category 4
    // and 15 of category 9; the picker shows 29 in category 4 because COLORRGB joins them from the
    // function table.
    const Row rows[] = {
        {"DRAWTEXT", 0, 3, 3, 4, "输出文字。"},
        {"DRAWICON", 0, 3, 3, 4, "输出图标。"},
        {"DRAWBMP", 0, 3, 3, 4, "输出图片。"},
        {"DRAWBKBMP", 0, 2, 2, 4, "设置背景图片。"},
        {"DRAWGBK", 0, 4, 4, 4, "设置渐变背景色。"},
        {"DRAWNUMBER", 0, 4, 4, 4, "输出数值。"},
        {"FILLRGN", 0, 3, 3, 4, "区间填充。"},
        {"PARTLINE", 0, 2, 2, 4, "分段画线。"},
        {"POLYLINE", 2, 2, 2, 4, "绘制折线。"},
        {"STICKLINE", 0, 5, 5, 4, "绘制柱线。"},
        {"DRAWLINE", 2, 5, 5, 4, "绘制直线。"},
        {"DRAWKLINE", 0, 4, 4, 4, "绘制K线。"},
        {"DRAWBARLINE", 0, 4, 4, 4, "绘制BAR线。"},
        {"DRAWSL", 0, 5, 5, 4, "绘制斜线。"},
        {"VERTLINE", 0, 1, 1, 4, "绘制垂直线。"},
        {"ALIGN", 0, 0, 0, 4, "水平对齐方式。"},
        {"VALIGN", 0, 0, 0, 4, "垂直对齐方式。"},
        {"FONTSIZE", 0, 0, 0, 4, "字体大小。"},
        {"LINETHICK", 0, 0, 0, 4, "输出线宽。"},
        {"CIRCLEDOT", 0, 0, 0, 4, "小圆圈线。"},
        {"COLORSTICK", 0, 0, 0, 4, "阴阳颜色柱线。"},
        {"CROSSDOT", 0, 0, 0, 4, "斜叉线。"},
        {"POINTDOT", 0, 0, 0, 4, "点线。"},
        {"STICK", 0, 0, 0, 4, "柱线。"},
        {"VOLSTICK", 0, 0, 0, 4, "成交量柱线。"},
        {"REFLINE", 0, 0, 0, 4, "设定指标参考线。"},
        {"PRECIS", 0, 0, 0, 4, "指定数值的输出精度（小数位数）。"},
        {"COLOR", 0, 0, 0, 4, "指定指标线的颜色。"},
        {"()", 0, 0, 0, 9, "括号。"},
        {"+", 0, 0, 0, 9, "加（正）。"},
        {"-", 0, 0, 0, 9, "减（负）。"},
        {"*", 0, 0, 0, 9, "乘。"},
        {"/", 0, 0, 0, 9, "除。"},
        {"<", 0, 0, 0, 9, "小于。"},
        {">", 0, 0, 0, 9, "大于。"},
        {"<=", 0, 0, 0, 9, "小于等于。"},
        {">=", 0, 0, 0, 9, "大于等于。"},
        {"=", 0, 0, 0, 9, "相等。"},
        {"<>", 0, 0, 0, 9, "不等。"},
        {"AND", 0, 0, 0, 9, "逻辑与。"},
        {"OR", 0, 0, 0, 9, "逻辑或。"},
        {"{}", 0, 0, 0, 9, "添加注释。"},
        {"\"\"", 0, 0, 0, 9, "跨品种引用数据。"},
    };
    ASSERT_EQ(GetIndexHelpCount(), std::size(rows));
    for (uint32_t i = 0; i < std::size(rows); ++i) {
        IndexFunctionInfo info{};
        ASSERT_TRUE(GetIndexHelpByIndex(i, &info)) << i;
        const std::string help = plat::GbkToUtf8(info.help);
        EXPECT_STREQ(info.name, rows[i].name) << i;
        EXPECT_EQ(info.flags, rows[i].flags) << rows[i].name;
        EXPECT_EQ(info.minArgs, rows[i].minArgs) << rows[i].name;
        EXPECT_EQ(info.maxArgs, rows[i].maxArgs) << rows[i].name;
        EXPECT_EQ(info.category, rows[i].category) << rows[i].name;
        EXPECT_EQ(help.substr(0, help.find('\n')), rows[i].firstLine) << rows[i].name;
    }
}

TEST(BufferPools, ExistBeforeTheProgramRunsAndHoldTheirRecords) {
    ASSERT_NE(IndexSeriesPool, nullptr);
    ASSERT_NE(IndexLongSeriesPool, nullptr);
    ASSERT_NE(IndexStatePool, nullptr);
    // One pool serves several record types, so its buffer must fit the largest of them. A record
    // that grows beyond the buffer size fails here.
    EXPECT_GE(IndexSeriesPool->GetBufferSize(), sizeof(IndexWindowRing));
    EXPECT_GE(IndexSeriesPool->GetBufferSize(), sizeof(CrossRingPair));
    EXPECT_GE(IndexLongSeriesPool->GetBufferSize(), sizeof(IndexLongWindowRing));
    EXPECT_GE(IndexStatePool->GetBufferSize(), sizeof(SarState));
    EXPECT_GE(IndexStatePool->GetBufferSize(), sizeof(WholeSeriesRecord));
    EXPECT_EQ(IndexSeriesPool->GetActiveCount(), 1u);
}

// Calls evaluated at a bar before the last one keep their records until the pass ends.
class CallSites : public ::testing::Test {
protected:
    // Evaluates every line at one bar and drops the values. The context is rebuilt on each call,
    // so whatever carries over from bar to bar lives in the call-site records, which are matched
    // by the pass id.
    void Evaluate(CQzIndex& idx, uint32_t bar, int32_t pass) {
        IndexCalcContext ctx;
        ctx.info = &info;
        ctx.bars = bars.data();
        ctx.barCount = static_cast<uint32_t>(bars.size());
        ctx.bar = bar;
        ctx.index = &idx;
        ctx.passId = pass;
        for (CQzIndexVariable* l = idx.lines; l; l = l->next)
            l->expression->Evaluate(&ctx);
    }
    // Ends any open pass: the new id makes older records stale, and at the last bar (49 of 0 to
    // 49) no record is kept for a following bar.
    void Finish(CQzIndex& idx) { Evaluate(idx, static_cast<uint32_t>(bars.size()) - 1, NextIndexPassId()); }
    std::vector<KLineBar> bars = GeneratedBars(50);
    STKINFO info = TestInstrument(100);
};

// A has one call and B has two, which makes three records although all three calls read the same.
// Sharing by text would give one.
TEST_F(CallSites, EveryCallOfAFunctionHasARecordOfItsOwn) {
    CQzIndex idx;
    ASSERT_TRUE(idx.Compile("A:SUM(C,5);B:SUM(C,5)+SUM(C,5);", true));
    Finish(idx); // whatever earlier passes left in these lists goes
    // The count is not tied to one index, so the tests work with differences from a baseline taken
    // after Finish.
    int before = IndexCacheRecordCount();
    int32_t pass = NextIndexPassId();
    Evaluate(idx, 10, pass);
    EXPECT_EQ(IndexCacheRecordCount() - before, 3);
    Evaluate(idx, 11, pass);
    EXPECT_EQ(IndexCacheRecordCount() - before, 3) << "the next bar advances the same records";
    Finish(idx);
    EXPECT_EQ(IndexCacheRecordCount(), before);
}

// The pass at bar 20 is never brought to the last bar, so its three records (MA, EMA, CROSS) stay
// behind. When the next pass starts at bar 0 the count must still be 3; 6 would mean the old ones
// had leaked.
TEST_F(CallSites, ARecordOfAnInterruptedPassIsDiscardedByTheNextPass) {
    CQzIndex idx;
    ASSERT_TRUE(idx.Compile("A:MA(C,5);B:EMA(C,5);C1:CROSS(C,O);", true));
    Finish(idx);
    int before = IndexCacheRecordCount();
    Evaluate(idx, 20, NextIndexPassId());
    EXPECT_EQ(IndexCacheRecordCount() - before, 3);
    Evaluate(idx, 0, NextIndexPassId());
    EXPECT_EQ(IndexCacheRecordCount() - before, 3) << "old records gone, new ones taken";
    Finish(idx);
    EXPECT_EQ(IndexCacheRecordCount(), before);
}

TEST_F(CallSites, ANonConsecutiveBarTakesTheFreshPathWithTheSameValue) {
    CQzIndex idx;
    ASSERT_TRUE(idx.Compile("A:MA(C,5);B:EMA(C,7);C1:HHV(H,4);", true));
    IndexCalcContext ctx;
    ctx.info = &info;
    ctx.bars = bars.data();
    ctx.barCount = 50;
    ctx.index = &idx;
    // One pass id serves all evaluations below, so only the jump between bars, and not a new pass,
    // can make a record unusable.
    ctx.passId = NextIndexPassId();
    std::vector<double> inOrder;
    for (uint32_t b = 0; b < 30; ++b) {
        ctx.bar = b;
        // Variable 1 is the second line, the EMA. Its value depends on the bars before it, so
        // continuing from the wrong bar's state would show in the result.
        inOrder.push_back(idx.GetVariable(1)->expression->Evaluate(&ctx));
    }
    // After bar 29 none of these is the next bar: 29 repeats, 7 and 3 go back, and 28 leaps ahead
    // from 3. Each must equal the value found in order.
    for (uint32_t b : {29u, 7u, 3u, 28u}) {
        ctx.bar = b;
        EXPECT_NEAR(idx.GetVariable(1)->expression->Evaluate(&ctx), inOrder[b], 1e-9) << b;
    }
    // Bar 28 is not the last of the 50, so the pass is closed here to leave no record for later
    // tests.
    Finish(idx);
}

} // namespace
