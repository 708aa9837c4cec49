// The compiler: postfix order and precedence, statements, modifiers, reference lines, parameters and
// comments, every error with its message, position and length, and GBK text kept intact.
#include "FormulaFixture.h"

#include "formula/IndexCompiler.h"
#include "formula/IndexLexer.h"

#include <sstream>

namespace {

// The postfix tokens of an expression, written out with the names the formula used.
std::string Postfix(const CQzIndex& idx, const CQzIndexExpression& e) {
    // Indexed by the token's op value, so the order here must match the operator constants. A "?"
    // in a result means that the value has no text of its own in this table.
    static const char* const kOps[] = {"(", "?", "?",  "?",  "*", "/",  "+",   "-",
                                       "<", ">", "<=", ">=", "=", "<>", "AND", "OR"};
    std::ostringstream out;
    for (uint32_t i = 0; i < e.tokenCount; ++i) {
        const IndexToken& t = e.tokens[i];
        if (i) out << ' ';
        switch (t.type) {
        case TOKEN_OPERATOR:
            out << kOps[t.op];
            break;
        case TOKEN_CONSTANT:
            out << t.number;
            break;
        case TOKEN_PARAM:
            out << idx.params[t.index].name;
            break;
        case TOKEN_FUNCTION:
            // Only the name is written. The arguments are compiled into expressions of their own
            // that hang off the function, which is why MA(C,5)*2 reads "MA 2 *".
            out << e.GetFunction(t.index)->name;
            break;
        case TOKEN_LINE:
            // A negative index stands for the line being defined, which is how X:X+1 gives "SELF 1
            // +". Other indexes refer to lines of the same indicator.
            out << (t.index < 0 ? std::string("SELF") : std::string(idx.GetVariable(t.index)->name));
            break;
        case TOKEN_TEXT:
            out << '\'' << t.text << '\'';
            break;
        default:
            out << '#';
        }
    }
    return out.str();
}

CQzIndexParam Param(const char* name, double value) {
    CQzIndexParam p;
    // Copies at most one byte less than the field holds, so the last byte keeps what the
    // constructor put there.
    std::strncpy(p.name, name, sizeof(p.name) - 1);
    p.value = p.defaultValue = value;
    p.maximum = 1000;
    return p;
}

// An indicator with the parameters A, B, C, D and N.
void AddTestParams(CQzIndex& idx) {
    // C is not registered, so in the cases below it resolves to the price series, while A, B, D
    // and N become parameter tokens.
    for (const char* n : {"A", "B", "D", "N"})
        ASSERT_TRUE(idx.AddParam(Param(n, 1)));
}

struct PostfixCase {
    const char* formula;
    const char* postfix; // of the last line
};

class PostfixOrder : public ::testing::TestWithParam<PostfixCase> {};

TEST_P(PostfixOrder, ExpressionsCompileToPostfixWithThePrecedenceOfTheLanguage) {
    const PostfixCase& c = GetParam();
    CQzIndex idx;
    AddTestParams(idx);
    ASSERT_TRUE(idx.Compile(c.formula, true)) << c.formula << ": " << ErrorOf(idx);
    // Taking the last line lets a case define helpers first: in X:C;Y:X*2; it is Y that is
    // compared.
    CQzIndexVariable* line = idx.GetVariable(idx.GetVariableCount() - 1);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(Postfix(idx, *line->expression), c.postfix) << c.formula;
}

// A leading sign is compiled as a subtraction from zero with the precedence of a binary minus:
// -C*2 becomes "0 C 2 * -", that is 0-(C*2). A leading plus leaves no token. Operators of equal
// rank group from the left, so A-B-D is "A B - D -", and AND binds tighter than OR. Quoted text
// keeps seven characters, so 'LONGTEXT' comes out as 'LONGTEX'.
INSTANTIATE_TEST_SUITE_P(
    Compiler, PostfixOrder,
    ::testing::Values(
        PostfixCase{"1+2*3", "1 2 3 * +"}, PostfixCase{"(1+2)*3", "1 2 + 3 *"},
        PostfixCase{"A-B-D", "A B - D -"}, PostfixCase{"A<B=D", "A B < D ="},
        PostfixCase{"A AND B OR D AND N", "A B AND D N AND OR"}, PostfixCase{"A OR B AND D", "A B D AND OR"},
        PostfixCase{"A+B*D>N", "A B D * + N >"}, PostfixCase{"A/B*D", "A B / D *"},
        PostfixCase{"A<>B", "A B <>"}, PostfixCase{"A<=B+1", "A B 1 + <="}, PostfixCase{"A>=B", "A B >="},
        PostfixCase{"-C*2", "0 C 2 * -"}, PostfixCase{"C*(-2)", "C 0 2 - *"},
        PostfixCase{"C>-1", "C 0 1 - >"}, PostfixCase{"+C", "C"}, PostfixCase{"-A+B", "0 A - B +"},
        PostfixCase{"-.5", "0 0.5 -"}, PostfixCase{".5*C", "0.5 C *"}, PostfixCase{"A AND -B", "A 0 B - AND"},
        PostfixCase{"(-(A))", "0 A -"}, PostfixCase{"CLOSE+C", "CLOSE C +"}, PostfixCase{"MA(C,N)", "MA"},
        PostfixCase{"X:MA(C,5)*2;", "MA 2 *"}, PostfixCase{"X:C;Y:X*2;", "X 2 *"},
        PostfixCase{"X:REF(X,1)+1;", "REF 1 +"}, PostfixCase{"X:X+1;", "SELF 1 +"},
        PostfixCase{"X:C{close} + {one}1 ;", "C 1 +"}, PostfixCase{"'ab'", "'AB'"},
        PostfixCase{"'LONGTEXT'+1", "'LONGTEX' 1 +"}, PostfixCase{"DATACOUNT", "DATACOUNT"},
        PostfixCase{"BARSCOUNT(C)", "BARSCOUNT"}, PostfixCase{"3.25", "3.25"}));

// Position and length count bytes of the GBK text handed to Compile, starting from zero, not
// characters of the UTF-8 literal.
struct ErrorCase {
    const char* formula; // UTF-8
    const char* message; // UTF-8
    int32_t position;
    int32_t length;
};

class CompileErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CompileErrors, TheFirstErrorIsReportedWithItsPositionAndLength) {
    const ErrorCase& c = GetParam();
    CQzIndex idx;
    AddTestParams(idx);
    std::string gbk = plat::Utf8ToGbk(c.formula);
    EXPECT_FALSE(idx.Compile(gbk.c_str(), true)) << c.formula;
    EXPECT_EQ(ErrorOf(idx), c.message) << c.formula;
    EXPECT_EQ(idx.errorPos, c.position) << c.formula;
    EXPECT_EQ(idx.errorLen, c.length) << c.formula;
    EXPECT_LE(idx.errorPos + idx.errorLen, static_cast<int32_t>(gbk.size())) << c.formula;
    // A failed compile leaves no lines behind, not even those that were complete before the error,
    // as in X:C;Y:O;Z:H,PRECIS9;.
    EXPECT_EQ(idx.lines, nullptr);
}

// The mark covers the smallest part at fault. COLORPINK is marked at 9 for 4 bytes, just the word
// after COLOR, while SYSCOLOR64 is marked whole, at 4 for 10. In PRECIS1A the 1 is accepted and
// the A at 11 is marked. An empty expression has nothing to mark, so the line's name is marked
// instead. If the text ends too soon the length is 0: "X:C," gives 4 and 0, but "X:C,;" gives 4
// and 1 for the semicolon.
INSTANTIATE_TEST_SUITE_P(
    Statements, CompileErrors,
    ::testing::Values(ErrorCase{"", "指标公式不能为空。", 0, 0},
                      ErrorCase{" {only a comment} ", "指标公式不能为空。", 0, 0},
                      ErrorCase{"X:C,COLORSTICK ;", "语法错误。", 14, 1},
                      ErrorCase{"X:C,COLOR12345G;", "颜色值格式不正确。", 14, 1},
                      ErrorCase{"X:C,SYSCOLOR64;", "颜色值格式不正确。", 4, 10},
                      ErrorCase{"X:C,SYSCOLORA;", "颜色值格式不正确。", 4, 9},
                      ErrorCase{"X:C,COLORPINK;", "颜色值格式不正确。", 9, 4},
                      ErrorCase{"X:C,COLOR;", "颜色值格式不正确。", 9, 1},
                      ErrorCase{"REFLINE:20,80;REFLINE:50;", "参考线重复定义。", 14, 7},
                      ErrorCase{"ABCDEFGHIJKLMNOP:C;", "变量名太长，名称最长为 15 个字符。", 0, 16},
                      ErrorCase{"A1:=C; A1:O;", "变量名称与已有变量相同，请使用其它名称。", 7, 2},
                      ErrorCase{"n:C;", "变量名称与参数名称重复，请使用其它名称。", 0, 1},
                      ErrorCase{"X:C,PRECIS7;", "此处需要十进制整数，取值范围 0 - 6 。", 10, 1},
                      ErrorCase{"X:C,PRECISA;", "语法错误。", 10, 1},
                      ErrorCase{"X:C,PRECIS1A;", "此处需要十进制整数，取值范围 0 - 6 。", 11, 1},
                      ErrorCase{"X:C,PRECIS12345678901;", "数值太长。此处取值范围为 0 - 6 。", 10, 11},
                      ErrorCase{"X:C,LINETHICK8;", "此处需要十进制整数，取值范围 0 - 7 。", 13, 1},
                      ErrorCase{"X:C,LINETHICK;", "语法错误。此处需要十进制整数，取值范围 0 - 7 。", 13, 1},
                      ErrorCase{"X:C,LINETHICK", "语法错误。此处需要十进制整数，取值范围 0 - 7 。", 13, 0},
                      ErrorCase{"X:C,FOO;", "控制符不可识别或不可在此使用。", 4, 3},
                      ErrorCase{"X:C,;", "控制符不可识别或不可在此使用。", 4, 1},
                      ErrorCase{"X:C,", "控制符不可识别或不可在此使用。", 4, 0},
                      ErrorCase{"X:C,COLOR", "颜色值格式不正确。", 9, 0},
                      ErrorCase{"X:C;,Y:O;", "语法错误。", 4, 1},
                      ErrorCase{"X:;", "变量的表达式不能为空。", 0, 1},
                      ErrorCase{"X: {c} ,C;", "变量的表达式不能为空。", 0, 1},
                      ErrorCase{"X:1+2*3 C;", "语法错误。", 8, 1},
                      ErrorCase{"X:1+2*3 Y;", "变量未定义。", 8, 1}, ErrorCase{"X:C);", "语法错误。", 3, 1},
                      ErrorCase{"X:C,COLORRED Y;", "语法错误。", 13, 1},
                      ErrorCase{"REFLINE:A;", "设置参考线时必须使用数值。", 8, 1},
                      ErrorCase{"REFLINE:1 2;", "语法错误，数值格式不正确。", 10, 1},
                      ErrorCase{"REFLINE:1..2;", "语法错误，数值格式不正确。", 8, 4},
                      ErrorCase{"REFLINE:-;", "语法错误，数值格式不正确。", 9, 0},
                      ErrorCase{"X:C;Y:O;Z:H,PRECIS9;", "此处需要十进制整数，取值范围 0 - 6 。", 18, 1}));

// Too few arguments mark the function's name, too many mark the first surplus one: in X:MA(C,5,1);
// that is the 1 at 9. Within nested calls the inner culprit is marked, such as the Q at 12 in
// X:MA(C,MA(C,Q));. A sign is refused straight after a star, though C*(-2) and C>-1 compile in the
// cases above. A line named MA takes the function away from later statements.
INSTANTIATE_TEST_SUITE_P(
    Expressions, CompileErrors,
    ::testing::Values(
        ErrorCase{"X:C*-2;", "语法错误。", 4, 1}, ErrorCase{"X:C*.5;", "运算符使用有误。", 4, 1},
        ErrorCase{"X:C .5;", "语法错误。", 4, 1}, ErrorCase{"X:MA(C);", "函数缺少参数。", 2, 2},
        ErrorCase{"X:MA(C,5,1);", "函数参数过多。", 9, 1},
        ErrorCase{"X:MA(C,5, 1 );", "函数参数过多。", 10, 1}, ErrorCase{"X:MA(C,);", "语法错误。", 7, 1},
        ErrorCase{"X:MA(,C);", "语法错误。", 5, 1}, ErrorCase{"X:MA(C;5);", "语法错误。", 6, 1},
        ErrorCase{"X:MA(C,5", "语法错误。", 8, 0}, ErrorCase{"X:MA(C,'A');", "语法错误。", 7, 1},
        ErrorCase{"X:MA;", "变量未定义。", 2, 2}, ErrorCase{"X:Q;", "变量未定义。", 2, 1},
        ErrorCase{"MA:C; X:MA(C,5);", "由于已定义了同名的变量，此函数不再可用。请更改同名变量的名称。", 8, 2},
        ErrorCase{"X:N(C);", "不支持此函数。", 2, 1}, ErrorCase{"X:C+;", "表达式意外结束。", 4, 1},
        ErrorCase{"X:C+", "表达式意外结束。", 4, 0}, ErrorCase{"X:(C+1;", "括号不匹配。", 6, 1},
        ErrorCase{"X:((C);", "括号不匹配。", 6, 1},
        ErrorCase{"X:ABCDEFGHIJKLMNOP(C);", "不支持此函数。", 2, 16},
        ErrorCase{"X:ABCDEFGHIJKLMNOP;", "变量未定义。", 2, 16},
        ErrorCase{"X:FOO(C);", "不支持此函数。", 2, 3},
        ErrorCase{"X:DRAWTEXT(C>O,L,'A');", "绘图函数应单独使用，且不能有名称。", 2, 8},
        ErrorCase{"X:C#;", "错误字符。", 3, 1}, ErrorCase{"X:1.2.3;", "语法错误，数值格式不正确。", 5, 1},
        ErrorCase{"X:C+'A';", "语法错误。", 4, 1}, ErrorCase{"X:'AB;", "缺少对应的 ' 。", 2, 1},
        ErrorCase{"X:C. ;", "语法错误。", 3, 1}, ErrorCase{"X:.A;", "语法错误。", 3, 1},
        ErrorCase{"X:1234567890123456789012345678901234;", "数值太长。", 2, 34},
        ErrorCase{"X:AND C;", "语法错误。", 2, 3}, ErrorCase{"X:C AND;", "表达式意外结束。", 7, 1},
        ErrorCase{"X:C>=>1;", "语法错误。", 5, 1}, ErrorCase{"X:C<=*1;", "语法错误。", 5, 1},
        ErrorCase{"X:C C;", "语法错误。", 4, 1}, ErrorCase{"X:C MA(C,2);", "语法错误。", 4, 1},
        ErrorCase{"X:MA(C,MA(C,Q));", "变量未定义。", 12, 1},
        ErrorCase{"X:MA(C,2)+MA(C);", "函数缺少参数。", 10, 2},
        ErrorCase{"X:C\x81\x20;", "错误字符。", 3, 1}));

TEST(Compiler, AParameterNamedLikeAFunctionHidesIt) {
    CQzIndex idx;
    ASSERT_TRUE(idx.AddParam(Param("MA", 5)));
    EXPECT_FALSE(idx.Compile("X:MA(C,5);", true));
    EXPECT_EQ(ErrorOf(idx), "由于已定义了同名的参数，此函数不再可用。请更改同名参数的名称。");
    EXPECT_EQ(idx.errorPos, 2);
    EXPECT_EQ(idx.errorLen, 2);
    // The same parameter is legal when used without brackets; only the call is refused.
    CQzIndex bare;
    ASSERT_TRUE(bare.AddParam(Param("MA", 5)));
    ASSERT_TRUE(bare.Compile("X:C*MA;", true)) << ErrorOf(bare);
    EXPECT_EQ(Postfix(bare, *bare.lines->expression), "C MA *");
    // The postfix text can't tell a parameter named MA from the function MA, as both print the
    // bare name, so the token type is checked too.
    EXPECT_EQ(bare.lines->expression->tokens[1].type, TOKEN_PARAM);
}

TEST(Compiler, FormulaTextIsUpperCasedAndALineNamedAndDrawn) {
    CQzIndex idx;
    ASSERT_TRUE(idx.Compile("ma5:ma(close,5);", true)) << ErrorOf(idx);
    EXPECT_STREQ(idx.formula, "MA5:MA(CLOSE,5);");
    ASSERT_EQ(idx.GetVariableCount(), 1);
    EXPECT_STREQ(idx.lines->name, "MA5");
    // Compared as a whole value: the default precision and thickness must not set the flags that
    // mark a line's own settings.
    EXPECT_EQ(idx.lines->flags, LINE_DRAWN);
    EXPECT_EQ(idx.lines->precision, 4);
    EXPECT_EQ(idx.lines->thickness, 1);
    EXPECT_EQ(idx.GetVariable(-1), nullptr);
    // The buffer is far larger than this short text needs, and its size must not shrink to fit the
    // formula.
    EXPECT_GE(MemSize(idx.formula), 4096u);
}

// The byte 0x61 is an ASCII "a" when alone, but here it follows the lead byte 0xB0. Upper-casing
// byte by byte would turn it into 0x41 and so into another character, which is why the conversion
// has to step over pairs. The name, the comment and the quoted text are each checked.
TEST(Compiler, ChineseTextSurvivesUpperCasing) {
    // Trail bytes that read as lower-case letters belong to their characters and stay.
    std::string formula =
        "\xb0\x61:c;" + plat::Utf8ToGbk("收盘价:c, colorred;{注释 abc}") + "x:'\xb0\x61'+1;";
    CQzIndex idx;
    ASSERT_TRUE(idx.Compile(formula.c_str(), true)) << ErrorOf(idx);
    EXPECT_STREQ(idx.GetVariable(0)->name, "\xb0\x61");
    EXPECT_EQ(plat::GbkToUtf8(idx.GetVariable(1)->name), "收盘价");
    // Comments stay in the stored formula and their Latin letters are upper-cased along with the
    // rest.
    std::string want = "\xb0\x61:C;" + plat::Utf8ToGbk("收盘价:C, COLORRED;{注释 ABC}") + "X:'\xb0\x61'+1;";
    EXPECT_EQ(std::string(idx.formula), want);
    EXPECT_EQ(Postfix(idx, *idx.GetVariable(2)->expression), "'\xb0\x61' 1 +");
}

TEST(Compiler, LineKindsAndModifiers) {
    CQzIndex idx;
    // Where modifiers of one kind repeat, the last wins: D1 ends up blue rather than 00FF80, and J
    // becomes POINTDOT. Blanks and comments may stand around a modifier, as in " PRECIS0 " and
    // after COLOR0000FF.
    const char* formula = "A:C,COLORSTICK;B:=O;C1:H,PRECIS2,LINETHICK3,COLORRED;D1:L,COLOR00FF80,COLORBLUE;"
                          "E:C,SYSCOLOR5;F:C,SYSCOLOR63, PRECIS0 ;G:C,KSTICK;H1:C,STICK;I:C,TOWERSTICK;"
                          "J:C,CIRCLEDOT,POINTDOT;K:C,SSL_XEMOINTERNAL;M:C,COLOR0000FF {red};C*2,VOLSTICK;";
    ASSERT_TRUE(idx.Compile(formula, true)) << ErrorOf(idx);
    struct Want {
        const char* name;
        uint32_t flags;
        uint8_t style;
        int32_t precision;
        int32_t thickness;
        uint32_t color;
    };
    // LINETHICK changes the thickness without setting a flag, unlike colour and PRECIS. With
    // SYSCOLOR the color field holds the scheme index, 5 or 63, and LINE_SCHEME_COLOR tells it
    // apart from a real colour. B, defined with :=, is not drawn and has no flags at all. The last
    // line has no name.
    const Want want[] = {
        {"A", LINE_DRAWN, STYLE_COLORSTICK, 4, 1, 0},
        {"B", 0, STYLE_LINE, 4, 1, 0},
        {"C1", LINE_DRAWN | LINE_OWN_COLOR | LINE_OWN_PRECISION, STYLE_LINE, 2, 3, 0x0000FF},
        {"D1", LINE_DRAWN | LINE_OWN_COLOR, STYLE_LINE, 4, 1, 0xFF0000},
        {"E", LINE_DRAWN | LINE_OWN_COLOR | LINE_SCHEME_COLOR, STYLE_LINE, 4, 1, 5},
        {"F", LINE_DRAWN | LINE_OWN_COLOR | LINE_SCHEME_COLOR | LINE_OWN_PRECISION, STYLE_LINE, 0, 1, 63},
        {"G", LINE_DRAWN, STYLE_KSTICK, 4, 1, 0},
        {"H1", LINE_DRAWN, STYLE_STICK, 4, 1, 0},
        {"I", LINE_DRAWN, STYLE_TOWERSTICK, 4, 1, 0},
        {"J", LINE_DRAWN, STYLE_POINTDOT, 4, 1, 0},
        {"K", LINE_DRAWN, STYLE_SSL_XEMOINTERNAL, 4, 1, 0},
        {"M", LINE_DRAWN | LINE_OWN_COLOR, STYLE_LINE, 4, 1, 0x0000FF},
        {"", LINE_DRAWN, STYLE_VOLSTICK, 4, 1, 0},
    };
    // Has to be fatal, since the loop below runs over the indicator's own count and would read
    // past the table if that were larger.
    ASSERT_EQ(idx.GetVariableCount(), static_cast<int>(std::size(want)));
    for (int i = 0; i < idx.GetVariableCount(); ++i) {
        CQzIndexVariable* l = idx.GetVariable(i);
        const Want& w = want[i];
        EXPECT_STREQ(l->name, w.name);
        EXPECT_EQ(l->flags, w.flags) << w.name;
        EXPECT_EQ(l->style, w.style) << w.name;
        EXPECT_EQ(l->precision, w.precision) << w.name;
        EXPECT_EQ(l->thickness, w.thickness) << w.name;
        EXPECT_EQ(l->color, w.color) << w.name;
    }
    EXPECT_TRUE(idx.GetVariable(4)->flags & LINE_SCHEME_COLOR);
    // A scheme colour is not in itself a background colour; index 5 must answer false.
    EXPECT_FALSE(idx.GetVariable(4)->IsBackgroundColor());
}

// A caption shows a line's value with the formula's PRECIS, else with the value's own decimals (at most
// four), so whole figures such as prices of whole-number futures and volumes show none.
TEST(Compiler, CaptionDecimalsFollowPrecisElseTheValue) {
    struct Case {
        const char* formula;
        double value;
        int32_t decimals;
        const char* text; // the caption's figure
    };
    // An explicit PRECIS is used as given, even above the cap of four: 0.5 with PRECIS6 shows
    // 0.500000, and 4451.25 with PRECIS0 loses its fraction. Without PRECIS the decimals come from
    // the value, not from the line's default precision of 4, so 83344 shows none.
    const Case cases[] = {
        {"MA1:MA(C,5);", 83344.0, 0, "83344"},       // whole-number futures price
        {"VOLUME:VOL;", 28232.0, 0, "28232"},        // volume
        {"MA1:MA(C,5);", 4451.2, 1, "4451.2"},       // one fraction digit
        {"MA1:MA(C,3);", 4451.333333, 4, "4451.3333"}, // the scale's cap
        {"MA1:MA(C,5);", 0.0, 0, "0"},
        {"MA1:MA(C,5);", -12.5, 1, "-12.5"},
        {"MA1:MA(C,5);", 3000.0, 0, "3000"},         // trailing whole zeros give no decimals
        {"MA1:MA(C,5),PRECIS2;", 83344.0, 2, "83344.00"},
        {"MA1:MA(C,5),PRECIS0;", 4451.25, 0, "4451"},
        {"MA1:MA(C,5),PRECIS6;", 0.5, 6, "0.500000"},
        {"X:C,PRECIS3,COLORRED;", 2.5, 3, "2.500"},
    };
    for (const Case& c : cases) {
        CQzIndex idx;
        ASSERT_TRUE(idx.Compile(c.formula, true)) << ErrorOf(idx);
        // The count depends on the value passed in, so the same line can show 0 decimals for one
        // bar and 1 for the next.
        const int32_t d = idx.lines->CaptionDecimals(c.value);
        EXPECT_EQ(d, c.decimals) << c.formula << " " << c.value;
        char text[64];
        std::snprintf(text, sizeof(text), "%.*f", d, c.value);
        EXPECT_STREQ(text, c.text) << c.formula;
    }
}

TEST(Compiler, EveryNamedColour) {
    struct NamedColour {
        const char* word;
        uint32_t color;
    };
    // Values are laid out as 0xBBGGRR, so RED is 0x0000FF. Six hex digits are taken over in the
    // order written, which means COLOR0000FF is red as well. Several words share a value: GREEN
    // equals LIME, and LIBLUE equals CYAN and AQUA.
    const NamedColour colours[] = {
        {"RED", 0x0000FF},     {"BLUE", 0xFF0000},   {"GRAY", 0x808080},    {"LIME", 0x00FF00},
        {"NAVY", 0x800000},    {"TEAL", 0x808000},   {"CYAN", 0xFFFF00},    {"AQUA", 0xFFFF00},
        {"GREEN", 0x00FF00},   {"LIRED", 0x8484FF},  {"LIBLUE", 0xFFFF00},  {"WHITE", 0xFFFFFF},
        {"OLIVE", 0x008080},   {"BROWN", 0x000084},  {"YELLOW", 0x00FFFF},  {"SILVER", 0xC0C0C0},
        {"MAROON", 0x000080},  {"PURPLE", 0x800080}, {"MAGENTA", 0xFF00FF}, {"FUCHSIA", 0xFF00FF},
        {"LIGREEN", 0x00FF84}, {"123456", 0x123456}, {"ABCDEF", 0xABCDEF},
    };
    for (const NamedColour& c : colours) {
        CQzIndex idx;
        std::string f = std::string("X:C,COLOR") + c.word + ";";
        ASSERT_TRUE(idx.Compile(f.c_str(), true)) << f << ": " << ErrorOf(idx);
        EXPECT_EQ(idx.lines->color, c.color) << c.word;
    }
}

TEST(Compiler, ReferenceLinesParametersAndNames) {
    CQzIndex idx;
    ASSERT_TRUE(idx.AddParam(Param("LONG", 26)));
    // Four values give three lines because the second 80 is dropped as a duplicate. Signs, blanks,
    // a comment between values and a number ending in a point are all accepted.
    ASSERT_TRUE(idx.Compile("REFLINE:-0.50, 80 {upper}, 80, +3.;X:MA(C,long);", true)) << ErrorOf(idx);
    ASSERT_EQ(idx.refLineCount, 3u);
    EXPECT_DOUBLE_EQ(idx.refLines[0].value, -0.5);
    // Decimals are counted from the text, not the value: -0.50 keeps its trailing zero and gives
    // 2.
    EXPECT_EQ(idx.refLines[0].decimals, 2u);
    EXPECT_DOUBLE_EQ(idx.refLines[1].value, 80);
    EXPECT_EQ(idx.refLines[1].decimals, 0u);
    EXPECT_DOUBLE_EQ(idx.refLines[2].value, 3);
    EXPECT_EQ(idx.paramCount, 1u);
    EXPECT_EQ(Postfix(idx, *idx.lines->expression), "MA");
    // The second argument of MA is its own expression. Its first token must be a parameter, which
    // also shows that the lower-case "long" was matched to LONG.
    EXPECT_EQ(idx.lines->expression->GetFunction(0)->params->next->tokens[0].type, TOKEN_PARAM);

    CQzIndex ok;
    // Fifteen letters is the longest name allowed; the error cases refuse sixteen. An empty
    // REFLINE is valid and adds nothing.
    ASSERT_TRUE(ok.Compile("ABCDEFGHIJKLMNO:C;REFLINE:;", true)) << ErrorOf(ok);
    EXPECT_STREQ(ok.lines->name, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(ok.refLineCount, 0u);

    // Values beyond the sixteenth are dropped without a message.
    std::string many = "REFLINE:";
    // The numbers 0 to 19 are all different, so the count of 16 comes from the limit and not from
    // dropping duplicates.
    for (int i = 0; i < 20; ++i)
        many += std::to_string(i) + (i < 19 ? "," : ";");
    CQzIndex refs;
    ASSERT_TRUE(refs.Compile(many.c_str(), true)) << ErrorOf(refs);
    EXPECT_EQ(refs.refLineCount, 16u);
}

TEST(Compiler, FunctionCallsNestUpToALimit) {
    auto nested = [](int depth) {
        std::string f = "X:";
        for (int i = 0; i < depth; ++i)
            f += "ABS(";
        f += "C";
        for (int i = 0; i < depth; ++i)
            f += ")";
        return f + ";";
    };
    CQzIndex idx;
    EXPECT_TRUE(idx.Compile(nested(kMaxCallNesting).c_str(), true)) << ErrorOf(idx);
    EXPECT_FALSE(idx.Compile(nested(kMaxCallNesting + 1).c_str(), true));
    EXPECT_EQ(ErrorOf(idx), "函数嵌套层数过多。");
    // Each "ABS(" takes four bytes after the two of "X:", so the call with zero-based number k
    // starts at 2+4*k. The one marked is number kMaxCallNesting, the first beyond the limit.
    EXPECT_EQ(idx.errorPos, 2 + 4 * kMaxCallNesting);
    // Parentheses alone may nest as deep as the text goes.
    std::string deep = "X:" + std::string(5000, '(') + "C" + std::string(5000, ')') + ";";
    // Brackets must therefore not count towards the call limit, nor use up the call stack as they
    // deepen.
    EXPECT_TRUE(idx.Compile(deep.c_str(), true)) << ErrorOf(idx);
}

TEST(Compiler, FutureFunctionsMarkTheLineAndTheIndicator) {
    CQzIndex idx;
    ASSERT_TRUE(idx.Compile("A:C;B:REFX(C,1);", true));
    // The mark belongs to the line that uses the function; A is untouched by REFX in B, while the
    // indicator as a whole is marked.
    EXPECT_FALSE(idx.GetVariable(0)->flags & LINE_FUTURE);
    EXPECT_TRUE(idx.GetVariable(1)->flags & LINE_FUTURE);
    EXPECT_TRUE(idx.flags & INDEX_FUTURE);
    // Here the future function sits inside an argument of MA, so the check has to reach nested
    // expressions too.
    ASSERT_TRUE(idx.Compile("A:MA(C,ZIG(3,5));", true));
    EXPECT_TRUE(idx.flags & INDEX_FUTURE);
    // A fresh object, so the clear flag can't depend on what the earlier compiles left behind.
    CQzIndex plain;
    ASSERT_TRUE(plain.Compile("A:MA(C,5);", true));
    EXPECT_FALSE(plain.flags & INDEX_FUTURE);
}

TEST(Compiler, ACompileAfterAnotherReplacesItsLinesAndClearsTheError) {
    CQzIndex idx;
    // The failure comes first on purpose: the next compile has to clear its message as well as
    // build the lines.
    EXPECT_FALSE(idx.Compile("X:Q;", true));
    ASSERT_TRUE(idx.Compile("Y:C;Z:O;", true));
    EXPECT_EQ(idx.errorText[0], 0);
    EXPECT_EQ(idx.GetVariableCount(), 2);
    // The argument points into the indicator's own buffer, so Compile must not free or overwrite
    // that text before it has finished reading it.
    ASSERT_TRUE(idx.Compile(idx.formula, true)) << "compiling its own text";
    EXPECT_EQ(idx.GetVariableCount(), 2);
}

TEST(Lexer, BlanksCommentsNumbersAndWords) {
    EXPECT_TRUE(IsBlankChar(1));
    EXPECT_TRUE(IsBlankChar(' '));
    EXPECT_TRUE(IsBlankChar(127));
    EXPECT_TRUE(IsBlankChar(255));
    // The terminator must not count as blank, or skipping blanks would run past the end of the
    // text.
    EXPECT_FALSE(IsBlankChar(0));
    EXPECT_FALSE(IsBlankChar('A'));
    const char* t = "  {a}{b} {c  X";
    // The comment opened before "c" is never closed, so it swallows the X and the scan ends on the
    // terminator.
    EXPECT_EQ(*SkipBlanksAndComments(t), 0);
    const char* u = "  {a} X";
    EXPECT_EQ(*SkipBlanksAndComments(u), 'X');
    const char* v = "AB {x} ";
    // Starts on the last blank at 6, steps back over it, the comment at 3 to 5 and the blank at 2,
    // and stops on the B at 1. Starting on the B itself, as in the next check, doesn't move. The
    // second argument is the start of the text, the limit for going back.
    EXPECT_EQ(SkipBlanksBackward(v + 6, v), v + 1);
    EXPECT_EQ(SkipBlanksBackward(v + 1, v), v + 1);
    EXPECT_NE(ExpectChar("  (", '('), nullptr);
    EXPECT_EQ(ExpectChar("  )", '('), nullptr);
    EXPECT_TRUE(IsNumberText("12.5", 4));
    EXPECT_FALSE(IsNumberText("1.2.", 4));
    EXPECT_FALSE(IsNumberText("", 0));
    // The digits are all valid; 32 characters are simply too long for a number.
    EXPECT_FALSE(IsNumberText("12345678901234567890123456789012", 32));
    EXPECT_DOUBLE_EQ(ParseNumberText("12.5", 4), 12.5);
    // The text has to be a number as a whole. A valid start such as the 1 is not used, and the
    // result is 0.
    EXPECT_DOUBLE_EQ(ParseNumberText("1x", 2), 0.0);
    char out[64];
    const char* w = "(A AND";
    // Reads back from the D at 5 to the blank at 2 and returns the length 3, yet out holds the
    // word in reading order. A bracket forms a name of one character by itself.
    EXPECT_EQ(ScanNameBackward(w + 5, w, out), 3);
    EXPECT_STREQ(out, "AND");
    EXPECT_EQ(ScanNameBackward(w, w, out), 1);
    EXPECT_STREQ(out, "(");
    EXPECT_TRUE(IsDrawFunctionName("STICKLINE", 9));
    // The whole name has to match: STICK is a line modifier and only the beginning of STICKLINE.
    EXPECT_FALSE(IsDrawFunctionName("STICK", 5));
}

} // namespace
