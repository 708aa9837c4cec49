// A bounded fuzz of the compiler: random texts and mutations of working formulas never crash it or
// stall it, every failure carries a message and a mark inside the text, and whatever compiles also
// calculates.
#include "FormulaFixture.h"

#include <random>

namespace {

// Starting points for Mutate. Between them they hold named and hidden lines, modifiers, a comment,
// quoted text, REFLINE and drawing calls, so a few small edits land in many different parts of the
// grammar.
const char* const kSeeds[] = {
    "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;",
    "RSV:=(C-LLV(L,9))/(HHV(H,9)-LLV(L,9))*100;K:SMA(RSV,3,1);D:SMA(K,3,1);J:3*K-2*D;REFLINE:20,80;",
    "MID:MA(C,20);UPPER:MID+2*STD(C,20);LOWER:MID-2*STD(C,20),COLORRED,LINETHICK2;",
    "X:IF(CROSS(MA(C,5),MA(C,10)),1,0) AND C>O OR NOT(ISUP);{comment}Y:REF(X,1)+.5;",
    "A:=\"CU2701$CLOSE\";B:VALUEWHEN(C>REF(C,1),H),PRECIS2;Z:SUM(V,0)/BARSCOUNT,SYSCOLOR7;",
    "DRAWTEXT(C>O,L,'UP');STICKLINE(C>O,C,O,4,0),COLORRED;",
};

const char kAlphabet[] = "ABCDEHILMOPRSVXZ0123456789.,;:=()+-*/<>{}'\"$ _\x81\xb0\xc4\x40\x7f\xff";

std::string RandomText(std::mt19937& rng, size_t maxLen) {
    std::uniform_int_distribution<size_t> len(0, maxLen);
    // The upper bound is inclusive and sizeof counts the terminating NUL, hence the minus 2. A NUL
    // inside the text would end it early for Compile, which gets a C string, while text.size()
    // would still count the rest and loosen the bound on the error mark.
    std::uniform_int_distribution<size_t> pick(0, sizeof(kAlphabet) - 2);
    std::string s(len(rng), ' ');
    for (char& c : s)
        c = kAlphabet[pick(rng)];
    return s;
}

// Applies one to four edits to its own copy of the text, so the seed stays as it was. The loop
// stops once the text is empty, because the modulo by s.size() would then divide by zero.
std::string Mutate(std::mt19937& rng, std::string s) {
    std::uniform_int_distribution<int> op(0, 3);
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !s.empty(); ++e) {
        size_t at = rng() % s.size();
        switch (op(rng)) {
        case 0:
            s.erase(at, 1 + rng() % 3);
            break;
        case 1:
            s.insert(at, 1, kAlphabet[rng() % (sizeof(kAlphabet) - 1)]);
            break;
        case 2:
            s[at] = kAlphabet[rng() % (sizeof(kAlphabet) - 1)];
            break;
        default:
            // Repeats a slice of one to eight bytes at another place. substr stops at the end of
            // the text and yields a separate string, so inserting it into its own source is no
            // problem.
            s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 8));
            break;
        }
    }
    return s;
}

// Returns void because the ASSERT macros leave a function with a plain return. That ends only this
// helper, so the callers wrap it in ASSERT_NO_FATAL_FAILURE to stop at the first bad text.
void CheckOne(const std::string& text, const std::vector<KLineBar>& bars, const STKINFO& info,
              int* compiled) {
    CQzIndex idx;
    CQzIndexParam p;
    std::strcpy(p.name, "N");
    p.value = 5;
    idx.AddParam(p);
    bool ok = idx.Compile(text.c_str(), true);
    if (!ok) {
        ASSERT_NE(idx.errorText[0], 0) << "no message for: " << text;
        ASSERT_GE(idx.errorPos, 0) << text;
        ASSERT_GE(idx.errorLen, 0) << text;
        // The mark may touch the end of the text but not pass it: an error at the end has errorPos
        // equal to the size and errorLen 0.
        ASSERT_LE(idx.errorPos + idx.errorLen, static_cast<int32_t>(text.size())) << text;
        return;
    }
    ++*compiled;
    ASSERT_TRUE(idx.Calculate(0, info.code, SERIES_DAY, 1, &info, bars.data(),
                              static_cast<uint32_t>(bars.size()), false, false));
}

TEST(CompilerFuzz, RandomTextsNeverCrashAndFailuresAreMarkedInsideTheText) {
    std::mt19937 rng(20260101);
    std::vector<KLineBar> bars = GeneratedBars(40);
    STKINFO info = TestInstrument(100);
    int compiled = 0;
    for (int i = 0; i < 20000; ++i)
        ASSERT_NO_FATAL_FAILURE(CheckOne(RandomText(rng, 60), bars, info, &compiled));
    // Without one compiled text the Calculate branch of CheckOne would never have run, and the
    // test would prove less than it seems to.
    EXPECT_GT(compiled, 0);
}

TEST(CompilerFuzz, MutatedFormulasNeverCrashAndWhatCompilesCalculates) {
    std::mt19937 rng(7);
    std::vector<KLineBar> bars = GeneratedBars(40);
    STKINFO info = TestInstrument(100);
    int compiled = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string seed = kSeeds[i % std::size(kSeeds)];
        ASSERT_NO_FATAL_FAILURE(CheckOne(Mutate(rng, seed), bars, info, &compiled));
    }
    // At least 201 of the 20000 mutations, about one percent, must compile, so a compiler that
    // refuses nearly everything can't pass.
    EXPECT_GT(compiled, 200);
}

TEST(CompilerFuzz, PathologicalShapes) {
    std::vector<KLineBar> bars = GeneratedBars(10);
    STKINFO info = TestInstrument(100);
    int compiled = 0;
    const std::string shapes[] = {
        std::string(20000, '('),
        std::string(20000, ')'),
        "X:" + std::string(3000, '-') + "1;",
        "X:MA(" + std::string(500, '(') + "C",
        std::string(3000, ';'),
        "{" + std::string(3000, 'A'),
        "X:'" + std::string(3000, 'A'),
        "\"" + std::string(100, '$'),
        std::string(4000, '\x81'),
        "X:" + std::string(5000, 'A') + ";",
        "REFLINE:" + std::string(100, '.'),
        "X:C," + std::string(200, ','),
    };
    // No shape is required to compile or to fail. Each must only return and satisfy CheckOne,
    // which rules out unbounded recursion on the long runs of brackets and signs.
    for (const std::string& s : shapes)
        ASSERT_NO_FATAL_FAILURE(CheckOne(s, bars, info, &compiled));
    std::string manyLines;
    for (int i = 0; i < 1000; ++i)
        manyLines += "C+" + std::to_string(i) + ";";
    ASSERT_NO_FATAL_FAILURE(CheckOne(manyLines, bars, info, &compiled));
    EXPECT_GE(compiled, 1);
}

} // namespace
