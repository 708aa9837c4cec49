// Drawing statements: every statement compiled from a table with its modifiers, the argument errors
// of each form, and the calculation of their marks and values, incremental as in full.
#include "FormulaFixture.h"

#include "formula/IndexDraw.h"
#include "foundation/UtilData.h"

namespace {

// One statement and what its compile should leave. The text is held in UTF-8 here and compared
// after converting back from GBK; arguments counts only the expressions stored, not the condition
// or a literal.
struct DrawCase {
    const char* formula;
    uint32_t kind;
    bool hasCondition;
    int arguments;
    std::string text;
};

TEST(DrawStatements, EveryStatementCompilesWithItsArguments) {
    // Quoted texts and the icon number go into the text field, so DRAWTEXT and DRAWICON keep one
    // argument. Text is put in capitals ('up' becomes UP). The icon number is stored as a binary
    // integer: 20 has the bytes 14 00 00 00 in hex, which read as a string of one character.
    const DrawCase cases[] = {
        {"DRAWTEXT(C>O,L,'up');", DRAW_TEXT, true, 1, "UP"},
        {"DRAWICON(C>O,L,20);", DRAW_ICON, true, 1, "\x14"},
        {"DRAWBMP(C>O,L,'pic.bmp');", DRAW_BMP, true, 1, "PIC.BMP"},
        {"DRAWBKBMP(C>O,'back');", DRAW_BKBMP, true, 0, "BACK"},
        {"DRAWGBK(C>O,COLORRGB(255,0,0),COLORRGB(0,0,255),1);", DRAW_GBK, true, 3, ""},
        {"DRAWNUMBER(C>O,H,C,2);", DRAW_NUMBER, true, 3, ""},
        {"FILLRGN(C>O,H,L);", DRAW_FILLRGN, true, 2, ""},
        {"STICKLINE(C>O,C,O,4,0);", DRAW_STICKLINE, true, 4, ""},
        {"DRAWKLINE(H,O,L,C);", DRAW_KLINE, false, 4, ""},
        {"PARTLINE(C>O,C);", DRAW_PARTLINE, true, 1, ""},
        {"POLYLINE(C>O,C);", DRAW_POLYLINE, true, 1, ""},
        {"DRAWBARLINE(H,O,L,C);", DRAW_BARLINE, false, 4, ""},
        {"DRAWLINE(C>O,H,C<O,L,1);", DRAW_LINE, true, 4, ""},
        {"DRAWSL(C>O,C,0.5,10,2);", DRAW_SL, true, 4, ""},
        {"VERTLINE(C>O);", DRAW_VERTLINE, true, 0, ""},
        {" { head } drawtext ( c>o , l , '收盘' ) ;", DRAW_TEXT, true, 1, "收盘"},
    };
    for (const DrawCase& c : cases) {
        CQzIndex idx;
        // The compiler works on GBK text, so the UTF-8 literals are converted first; the Chinese
        // text in the last row depends on it.
        ASSERT_TRUE(idx.Compile(plat::Utf8ToGbk(c.formula).c_str(), true))
            << c.formula << ": " << ErrorOf(idx);
        ASSERT_NE(idx.draws, nullptr) << c.formula;
        const CQzIndexDraw& d = *idx.draws;
        EXPECT_EQ(d.kind, c.kind) << c.formula;
        EXPECT_EQ(d.condition != nullptr, c.hasCondition) << c.formula;
        // Arguments fill their slots from 0 without gaps and the rest stay null, so the number of
        // filled slots equals the count.
        for (int a = 0; a < 4; ++a)
            EXPECT_EQ(d.arguments[a] != nullptr, a < c.arguments) << c.formula << " argument " << a;
        EXPECT_EQ(plat::GbkToUtf8(d.text), c.text) << c.formula;
        // These are the defaults of a statement without modifiers. Painting can tell from
        // kDrawNoColor that no colour was written.
        EXPECT_EQ(d.color, kDrawNoColor);
        EXPECT_EQ(d.hAlign, 1);
        EXPECT_EQ(d.vAlign, 1);
        EXPECT_EQ(d.thickness, 1);
        EXPECT_EQ(d.fontSize, 0);
        EXPECT_EQ(d.flags, 0u);
        // A drawing statement alone adds no line to the indicator.
        EXPECT_EQ(idx.lines, nullptr);
    }
    CQzIndex icon;
    ASSERT_TRUE(icon.Compile("DRAWICON(C>O,L,20);", true));
    int32_t n = 0;
    // The text field is a character array, so the number is copied out instead of being read
    // through a cast pointer.
    std::memcpy(&n, icon.draws->text, sizeof(n));
    EXPECT_EQ(n, 20) << "stored as written; painting clamps it";
}

TEST(DrawStatements, ModifiersOfEachKind) {
    // Must be set before compiling, because SYSCOLOR3 takes entry 3 of the scheme at that moment.
    DisplaySettings.colors[3] = 0x123456;
    CQzIndex idx;
    const char* formula =
        "STICKLINE(C>O,C,O,4,0),COLORRED;DRAWTEXT(C>O,L,'A'),ALIGN2,VALIGN0,SYSCOLOR3,FONTSIZE72;"
        "PARTLINE(C>O,C),CIRCLEDOT;PARTLINE(C>O,C),CROSSDOT;PARTLINE(C>O,C),POINTDOT,LINETHICK3;"
        "VERTLINE(C>O),LINETHICK0 ,COLOR00FF00 {green};DRAWNUMBER(C>O,H,C,2),FONTSIZE8,ALIGN0;"
        "X:C;DRAWLINE(C>O,H,C<O,L,1),COLORBLUE,LINETHICK7;DRAWSL(C>O,C,1,2,0),LINETHICK2;"
        "POLYLINE(C>O,C),LINETHICK5,COLORLIRED";
    ASSERT_TRUE(idx.Compile(formula, true)) << ErrorOf(idx);
    std::vector<const CQzIndexDraw*> d;
    // Statements are chained in the order they were written. X:C goes to the lines instead, so
    // d[7] is the DRAWLINE that follows it.
    for (const CQzIndexDraw* p = idx.draws; p; p = p->next)
        d.push_back(p);
    ASSERT_EQ(d.size(), 10u);
    EXPECT_EQ(idx.GetVariableCount(), 1);
    // Colours hold red in the low byte and blue in the high one: COLORRED is 0x0000FF and
    // COLORBLUE is 0xFF0000.
    EXPECT_EQ(d[0]->color, 0x0000FFu);
    EXPECT_EQ(d[1]->hAlign, 2);
    EXPECT_EQ(d[1]->vAlign, 0);
    EXPECT_EQ(d[1]->color, 0x123456u) << "the scheme colour at compile time";
    EXPECT_EQ(d[1]->fontSize, 72);
    EXPECT_EQ(d[2]->dotStyle, STYLE_CIRCLEDOT);
    EXPECT_EQ(d[3]->dotStyle, STYLE_CROSSDOT);
    EXPECT_EQ(d[4]->dotStyle, STYLE_POINTDOT);
    EXPECT_EQ(d[4]->thickness, 3);
    // A thickness of 0 is kept as written and not replaced by the default of 1. The blank before
    // the next comma is accepted too.
    EXPECT_EQ(d[5]->thickness, 0);
    EXPECT_EQ(d[5]->color, 0x00FF00u);
    EXPECT_EQ(d[6]->fontSize, 8);
    EXPECT_EQ(d[6]->hAlign, 0);
    EXPECT_EQ(d[7]->color, 0xFF0000u);
    EXPECT_EQ(d[7]->thickness, 7);
    EXPECT_EQ(d[8]->thickness, 2);
    EXPECT_EQ(d[9]->thickness, 5);
    EXPECT_EQ(d[9]->color, 0x8484FFu);
}

// The formula is a std::string because some rows are put together with kLongText. Position and
// length count as in the compiled text, from zero.
struct DrawError {
    std::string formula;
    const char* message;
    int32_t position;
    int32_t length;
};

// Each row runs as a test of its own, so one wrong mark does not hide the rows after it.
class DrawErrors : public ::testing::TestWithParam<DrawError> {};

TEST_P(DrawErrors, ArgumentErrorsAreMarked) {
    const DrawError& c = GetParam();
    CQzIndex idx;
    EXPECT_FALSE(idx.Compile(c.formula.c_str(), true)) << c.formula;
    EXPECT_EQ(ErrorOf(idx), c.message) << c.formula;
    EXPECT_EQ(idx.errorPos, c.position) << c.formula;
    EXPECT_EQ(idx.errorLen, c.length) << c.formula;
    // A statement that failed must not stay in the list, even half built.
    EXPECT_EQ(idx.draws, nullptr);
}

// One character more than the longest text accepted, which the test of the text field below
// compiles with 259.
const std::string kLongText(260, 'A');

// An empty text marks its two quotes (15, 2), one that is too long marks only its content (16,
// 260), and one left open marks everything from the quote to the end. In a number a wrong
// character is marked alone (the X of 1X), but too many digits are marked together. A missing
// argument marks the closing bracket. A formula that simply stops has nothing left to mark, so its
// length is 0.
INSTANTIATE_TEST_SUITE_P(
    DrawStatements, DrawErrors,
    ::testing::Values(
        DrawError{"DRAWTEXT(C>O,L,UP);", "此处应使用字符串。", 15, 1},
        DrawError{"DRAWTEXT(C>O,L,'');", "文字不能为空。", 15, 2},
        DrawError{"DRAWTEXT(C>O,L,'" + kLongText + "');", "文字长度不能超过256（128个汉字）。", 16, 260},
        DrawError{"DRAWTEXT(C>O,L,'ABC);", "表达式意外结束。", 15, 6},
        DrawError{"DRAWBMP(C>O,L,'');", "图片路径不能为空。", 14, 2},
        DrawError{"DRAWBKBMP(C>O,'');", "图片路径不能为空。", 14, 2},
        DrawError{"DRAWBKBMP(C>O,'" + kLongText + "');", "图片路径长度不能超过 256。", 15, 260},
        DrawError{"DRAWBKBMP(C>O,B);", "此处应使用字符串。", 14, 1},
        DrawError{"DRAWICON(C>O,L,1X);", "此处需要十进制整数，取值范围 1 - 14 。", 16, 1},
        DrawError{"DRAWICON(C>O,L,12345678901);", "数值太长。此处取值范围为 1 - 14 。", 15, 11},
        DrawError{"STICKLINE(C>O,C,O,4);", "函数缺少参数。", 19, 1},
        DrawError{"STICKLINE(C>O,C,O,4,0),FONTSIZE12;", "控制符不可识别或不可在此使用。", 23, 10},
        DrawError{"STICKLINE(C>O,C,O,4,0),CIRCLEDOT;", "控制符不可识别或不可在此使用。", 23, 9},
        DrawError{"STICKLINE(C>O,C,O,4,0),LINETHICK2;", "控制符不可识别或不可在此使用。", 23, 10},
        DrawError{"DRAWTEXT(C>O,L,'A'),FONTSIZE7;", "此处需要十进制整数，取值范围 8 - 72 。", 28, 1},
        DrawError{"DRAWTEXT(C>O,L,'A'),FONTSIZE73;", "此处需要十进制整数，取值范围 8 - 72 。", 28, 2},
        DrawError{"DRAWTEXT(C>O,L,'A'),FONTSIZE;", "语法错误。此处需要十进制整数，取值范围 8 - 72 。", 28, 1},
        DrawError{"DRAWTEXT(C>O,L,'A'),FONTSIZE123456789012;", "数值太长。此处取值范围为 8 - 72 。", 28, 12},
        DrawError{"DRAWTEXT(C>O,L,'A'),ALIGN3;", "此处需要十进制整数，取值范围 0 - 2 。", 25, 1},
        DrawError{"DRAWTEXT(C>O,L,'A'),VALIGN4;", "此处需要十进制整数，取值范围 0 - 3 。", 26, 1},
        DrawError{"DRAWTEXT(C>O,L,'A'),ALIGN;", "语法错误。", 25, 1},
        DrawError{"DRAWTEXT(C>O,L,'A'),COLORXYZ;", "颜色值格式不正确。", 25, 3},
        DrawError{"DRAWTEXT(C>O,L,'A') X;", "语法错误。", 20, 1},
        DrawError{"PARTLINE(C>O,C),CIRCLEDOT ;", "语法错误。", 25, 1},
        DrawError{"DRAWTEXT C>O;", "语法错误。", 9, 1}, DrawError{"DRAWTEXT();", "语法错误。", 9, 1},
        DrawError{"DRAWTEXT(C>O);", "函数缺少参数。", 12, 1},
        DrawError{"DRAWTEXT(C>O,);", "语法错误。", 13, 1}, DrawError{"DRAWTEXT(C>O,L;", "语法错误。", 14, 1},
        DrawError{"DRAWTEXT(C>O,Q,'A');", "变量未定义。", 13, 1},
        DrawError{"VERTLINE(C>O,1);", "语法错误。", 12, 1},
        DrawError{"DRAWKLINE(H,O,L);", "函数缺少参数。", 15, 1},
        DrawError{"DRAWLINE(C>O,H,C<O,L);", "函数缺少参数。", 20, 1},
        DrawError{"X:C;DRAWGBK(C>O,1,2);", "函数缺少参数。", 19, 1},
        DrawError{"DRAWNUMBER(C>O,H,C", "语法错误。", 18, 0}));

// Bars whose close marks where lines start (1) and end (2).
std::vector<KLineBar> LineBars() {
    // High and low move away from the close by 10 plus the bar's index, so a price shows which bar
    // it came from: bar 2 has a high of 1 + 10 + 2 = 13, bar 3 a low of 2 - 10 - 3 = -11.
    std::vector<KLineBar> bars = BarsFromCloses({0, 0, 1, 2, 2, 1, 2});
    for (size_t i = 0; i < bars.size(); ++i) {
        bars[i].high = bars[i].close + 10 + static_cast<int32_t>(i);
        bars[i].low = bars[i].close - 10 - static_cast<int32_t>(i);
    }
    return bars;
}

TEST(DrawStatements, DrawLineMarksAlternateStartsAndEnds) {
    std::vector<KLineBar> bars = LineBars();
    STKINFO info = TestInstrument();
    CQzIndex idx;
    ASSERT_TRUE(idx.Compile("DRAWLINE(C=1,H,C=2,L,7);", true));
    ASSERT_TRUE(idx.Calculate(0, info.code, SERIES_DAY, 1, &info, bars.data(), 7, false, false));
    const CQzIndexDraw& d = *idx.draws;
    // Bar 2 starts a line and bar 3 ends it. Bar 4 meets the end condition too, but no line is
    // open, so it stays unmarked. Bar 5 starts the next line and bar 6 ends it.
    const bool marks[] = {false, false, true, true, false, true, true};
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(d.GetBit(i), marks[i]) << i;
    // Slot 0 holds the price at a start, slot 2 the price at an end, and slot 3 the last argument.
    // Slot 1 belongs to the end condition, which is used for marking and not stored.
    EXPECT_EQ(d.GetValue(0, 2), 13.0);
    EXPECT_EQ(d.GetValue(0, 5), 16.0);
    EXPECT_EQ(d.GetValue(2, 3), -11.0);
    EXPECT_EQ(d.GetValue(2, 6), -14.0);
    EXPECT_EQ(d.GetValue(3, 6), 7.0);
    // The low of bar 4 is 2 - 10 - 4 = -12, but an unmarked bar reads 0.
    EXPECT_EQ(d.GetValue(2, 4), 0.0);
    EXPECT_EQ(d.GetValue(1, 3), 0.0) << "never written";
}

TEST(DrawStatements, ValuesAtMarkedBarsOrAtEveryBarByKind) {
    // C>3 holds at bars 1 and 3 only, which separates the kinds that store values at their marks
    // from those that store them throughout.
    std::vector<KLineBar> bars = BarsFromCloses({1, 5, 2, 6});
    STKINFO info = TestInstrument();
    CQzIndex idx;
    ASSERT_TRUE(idx.Compile("DRAWTEXT(C>3,C*10,'A');FILLRGN(C>3,C,C*2);DRAWKLINE(H,O,L,C);VERTLINE(C>3);"
                            "DRAWBKBMP(C>3,'X');DRAWGBK(1,2,3,0);",
                            true));
    ASSERT_TRUE(idx.Calculate(0, info.code, SERIES_DAY, 1, &info, bars.data(), 4, false, false));
    const CQzIndexDraw* text = idx.draws;
    const CQzIndexDraw* fill = text->next;
    const CQzIndexDraw* kline = fill->next;
    const CQzIndexDraw* vert = kline->next;
    const CQzIndexDraw* bk = vert->next;
    const CQzIndexDraw* gbk = bk->next;
    // C*10 gives 50 and 60 at the two marked bars. The others read 0 and not 10 or 20.
    ExpectValues({text->GetValue(0, 0), text->GetValue(0, 1), text->GetValue(0, 2), text->GetValue(0, 3)},
                 {0, 50, 0, 60}, "DRAWTEXT at its marks only");
    // A filled region has values at unmarked bars as well: C*2 gives 2, 10, 4 and 12, while the
    // condition is kept in the bits.
    ExpectValues({fill->GetValue(1, 0), fill->GetValue(1, 1), fill->GetValue(1, 2), fill->GetValue(1, 3)},
                 {2, 10, 4, 12}, "FILLRGN at every bar");
    EXPECT_TRUE(fill->GetBit(1));
    EXPECT_FALSE(fill->GetBit(2));
    // DRAWKLINE has no condition, so no bits are allocated, and its values cover the unmarked bars
    // too.
    EXPECT_EQ(kline->bits, nullptr);
    EXPECT_EQ(kline->GetValue(3, 2), 2.0);
    EXPECT_TRUE(vert->GetBit(3));
    EXPECT_EQ(vert->values[0], nullptr);
    // The background kinds go without the per-bar arrays checked here: DRAWBKBMP has a condition
    // but keeps no bits, and DRAWGBK has three arguments but no array for the first.
    EXPECT_EQ(bk->bits, nullptr);
    EXPECT_EQ(gbk->values[0], nullptr);
}

// Every kind, with a line that stays open across the start of an incremental calculation.
TEST(DrawStatements, IncrementalCalculationMarksWhatTheFullOneMarks) {
    // Mixes conditions that look at one bar with others that look back (MA, HHV, BARSLAST, CROSS),
    // so an incremental run has to pick up earlier state. The last DRAWLINE uses one condition for
    // both start and end, and T adds tower records to compare.
    const char* formula =
        "DRAWTEXT(C>O,L,'A');DRAWICON(C<O,H,3);DRAWNUMBER(C>REF(C,1),H,C,2);FILLRGN(C>O,H,L);"
        "STICKLINE(C>O,C,O,4,0);DRAWKLINE(H,O,L,C);PARTLINE(C>MA(C,5),C);POLYLINE(BARSLAST(C>O)=2,C);"
        "DRAWBARLINE(H,O,L,C);DRAWLINE(CROSS(C,MA(C,20)),H,CROSS(MA(C,20),C),L,1);DRAWSL(C>O,C,0.5,10,2);"
        "VERTLINE(C>HHV(C,30)-100);DRAWLINE(C>O,H,C>O,L,0);T:C,TOWERSTICK;";
    std::vector<KLineBar> bars = GeneratedBars(400, 17);
    STKINFO info = TestInstrument(100);
    for (bool series : {true, false}) {
        // Both indicators are calculated under the same setting, once for each of the two.
        SeriesMode mode(series);
        CQzIndex full;
        ASSERT_TRUE(full.Compile(formula, true)) << ErrorOf(full);
        ASSERT_TRUE(full.Calculate(0, info.code, SERIES_DAY, 1, &info, bars.data(), 400, false, false));
        // Three bars are fewer than the averages need, and 398 leaves only two bars to add. The
        // starts between them cut lines and windows at different places.
        for (uint32_t from : {3u, 50u, 137u, 250u, 398u}) {
            CQzIndex inc;
            ASSERT_TRUE(inc.Compile(formula, true));
            ASSERT_TRUE(inc.Calculate(0, info.code, SERIES_DAY, 1, &info, bars.data(), from, false, false));
            // The steps vary from 1 to 37 bars: from 3 the lengths run 4, 9, 19, 39, 42 and so on.
            // Single bars and larger batches are both covered.
            for (uint32_t n = from + 1; n <= 400; n += 1 + n % 37)
                ASSERT_TRUE(inc.Calculate(0, info.code, SERIES_DAY, 1, &info, bars.data(), n, false, true));
            // The loop can jump past 400, so the last length is calculated explicitly. If the loop
            // did reach 400, this repeats the same length, which must change nothing.
            ASSERT_TRUE(inc.Calculate(0, info.code, SERIES_DAY, 1, &info, bars.data(), 400, false, true));
            const CQzIndexDraw* a = full.draws;
            const CQzIndexDraw* b = inc.draws;
            for (int s = 0; a && b; a = a->next, b = b->next, ++s)
                for (uint32_t i = 0; i < 400; ++i) {
                    // Compared exactly, without a tolerance: an incremental run must arrive at the
                    // same numbers as a full one.
                    ASSERT_EQ(a->GetBit(i), b->GetBit(i))
                        << "statement " << s << " bar " << i << " from " << from;
                    for (int v = 0; v < 4; ++v)
                        ASSERT_EQ(a->GetValue(v, i), b->GetValue(v, i))
                            << "statement " << s << " value " << v << " bar " << i << " from " << from;
                }
            EXPECT_EQ(
                std::memcmp(full.lines->GetTowers(), inc.lines->GetTowers(), 400 * sizeof(IndexTowerRecord)),
                0)
                << "towers from " << from;
        }
    }
}

TEST(DrawStatements, NumbersAndTextsStayWithinTheTextField) {
    std::vector<KLineBar> bars = BarsFromCloses({1, 2, 3});
    STKINFO info = TestInstrument();
    CQzIndex idx;
    // Each bar takes another extreme. Bar 0 formats 1e300 with a billion decimals, bar 1 formats
    // 2e300 with -5 decimals, and bar 2 formats 1.5 with 2.7 decimals.
    ASSERT_TRUE(
        idx.Compile("DRAWNUMBER(1,1,IF(C=3,1.5,POW(10,300)*C),IF(C=1,1000000000,IF(C=2,0-5,2.7)));", true));
    ASSERT_TRUE(idx.Calculate(0, info.code, SERIES_DAY, 1, &info, bars.data(), 3, false, false));
    CQzIndexDraw& d = *idx.draws;
    for (uint32_t bar = 0; bar < 3; ++bar) {
        // Filled without a terminator, so a length below the field's size shows that FormatNumber
        // wrote its own.
        std::memset(d.text, 'Z', sizeof(d.text));
        d.FormatNumber(bar);
        EXPECT_LT(std::strlen(d.text), sizeof(d.text)) << bar;
    }
    d.FormatNumber(1);
    EXPECT_EQ(std::string(d.text).find('.'), std::string::npos) << "a negative count of decimals gives none";
    // The fraction in the count is cut off, not rounded: three decimals would have given 1.500.
    d.FormatNumber(2);
    EXPECT_STREQ(d.text, "1.50") << "2.7 gives two decimals";
    // The longest accepted text fills the field with its terminator.
    std::string f = "DRAWTEXT(1,C,'" + std::string(259, 'Q') + "');";
    ASSERT_TRUE(idx.Compile(f.c_str(), true)) << ErrorOf(idx);
    // Read through idx.draws again, because d refers to the statement of the earlier compile.
    EXPECT_EQ(std::strlen(idx.draws->text), 259u);
}

TEST(DrawStatements, FutureFunctionsInAStatementMarkTheIndicator) {
    CQzIndex idx;
    // ZIG depends on bars that come later. Using it in the condition is enough to flag the
    // statement, and the flag is passed on to the whole indicator even though the line X is free
    // of it.
    ASSERT_TRUE(idx.Compile("X:C;DRAWTEXT(C>ZIG(3,5),L,'A');", true));
    EXPECT_EQ(idx.draws->flags, DRAW_FLAG_FUTURE);
    EXPECT_TRUE(idx.flags & INDEX_FUTURE);
    // The counterpart without such a function: neither the statement nor the indicator may carry
    // the flag.
    CQzIndex plain;
    ASSERT_TRUE(plain.Compile("STICKLINE(C>O,C,O,4,0);", true));
    EXPECT_EQ(plain.draws->flags, 0u);
    EXPECT_FALSE(plain.flags & INDEX_FUTURE);
}

} // namespace
