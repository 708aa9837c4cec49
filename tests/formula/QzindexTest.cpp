// The indicator definition model: parameters, reference lines, lines, notes, errors, copies.
#include "FormulaFixture.h"

namespace {

// Exercises CQzIndex as a plain in-memory definition, with no bars or calculation involved. The
// tests fill the object through its setters or through Compile, then read the public fields and
// lookups back. Out-of-range lookups yield null or -1, and additions to a full table return false.
// Compile can replace the whole content, so what survives a failure is checked separately for a
// direct compile and for a compile of a copy.
CQzIndexParam Param(const char* name, double value = 1) {
    CQzIndexParam p;
    std::strncpy(p.name, name, sizeof(p.name) - 1);
    p.value = value;
    return p;
}

TEST(Qzindex, ANewIndicatorIsEmpty) {
    CQzIndex idx;
    EXPECT_EQ(idx.name[0], 0);
    EXPECT_EQ(idx.formula, nullptr);
    EXPECT_EQ(idx.paramCount, 0u);
    EXPECT_EQ(idx.refLineCount, 0u);
    EXPECT_EQ(idx.lines, nullptr);
    EXPECT_EQ(idx.draws, nullptr);
    EXPECT_EQ(idx.calcCount, 0u);
    EXPECT_EQ(idx.GetVariable(-1), nullptr);
    EXPECT_EQ(idx.GetVariable(0), nullptr);
    EXPECT_EQ(idx.GetParam(0), nullptr);
    EXPECT_EQ(idx.GetRefLine(0), nullptr);
}

TEST(Qzindex, ParametersAreUniqueWithoutRegardToCaseAndAtMostSixteen) {
    CQzIndex idx;
    ASSERT_TRUE(idx.AddParam(Param("MA")));
    EXPECT_FALSE(idx.AddParam(Param("ma")));
    // MA sits in slot 0, so P1 to P15 fill slots 1 to 15 and the number in each name equals its
    // index; that is why p7 is found at 7.
    for (int i = 1; i < 16; ++i)
        ASSERT_TRUE(idx.AddParam(Param(("P" + std::to_string(i)).c_str())));
    EXPECT_FALSE(idx.AddParam(Param("P16")));
    EXPECT_EQ(idx.paramCount, 16u);
    EXPECT_EQ(idx.FindParam("p7"), 7);
    // The length bounds the name, so only "P7" of "P7X" is compared.
    EXPECT_EQ(idx.FindParamInText("P7X", 2), 7);
    EXPECT_EQ(idx.FindParamInText("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFG", 32), -1);
    idx.SetParam(3, Param("Q", 9));
    EXPECT_STREQ(idx.GetParam(3)->name, "Q");
    // Index 16 is one past the last slot, and the call must leave the table unchanged.
    idx.SetParam(16, Param("NONE"));
    EXPECT_EQ(idx.FindParam("NONE"), -1);
}

TEST(Qzindex, ReferenceLinesKeepOneOfEachValueAndAtMostSixteen) {
    CQzIndex idx;
    EXPECT_TRUE(idx.AddRefLine(50, 0));
    // The same value with another second argument is accepted but takes no new slot.
    EXPECT_TRUE(idx.AddRefLine(50, 2));
    EXPECT_EQ(idx.refLineCount, 1u);
    for (int i = 1; i < 16; ++i)
        ASSERT_TRUE(idx.AddRefLine(i, 0));
    // 50 and 1 to 15 fill the sixteen slots, so a new value is refused.
    EXPECT_FALSE(idx.AddRefLine(99, 0));
    EXPECT_TRUE(idx.AddRefLine(7, 0)) << "an existing value is still accepted";
    EXPECT_EQ(idx.refLineCount, 16u);
}

TEST(Qzindex, NotesAndErrors) {
    CQzIndex idx;
    idx.SetNotes("first");
    // Neither an empty nor a null text replaces notes that are already set.
    idx.SetNotes("");
    idx.SetNotes(nullptr);
    EXPECT_STREQ(idx.notes, "first");
    EXPECT_GE(MemSize(idx.notes), 4096u);
    std::string longText(70, 'E');
    idx.SetError(longText.c_str(), 12, 3);
    char text[64];
    int32_t pos = 0, len = 0;
    // No buffer size is passed: of the 70 characters, 63 and a terminator must come back to fit
    // the 64 bytes here.
    idx.GetError(text, &pos, &len);
    EXPECT_EQ(std::strlen(text), 63u);
    EXPECT_EQ(pos, 12);
    EXPECT_EQ(len, 3);
    // Each output pointer may be null.
    idx.GetError(nullptr, nullptr, nullptr);
    idx.Reset();
    EXPECT_EQ(idx.errorPos, 12) << "the error survives a reset";
    EXPECT_EQ(idx.notes[0], 0);
}

TEST(Qzindex, AFailedCompileEmptiesTheDefinitionButKeepsTheError) {
    CQzIndex idx;
    std::strcpy(idx.name, "KDJ");
    ASSERT_TRUE(idx.AddParam(Param("N", 9)));
    EXPECT_FALSE(idx.Compile("X:C;Y:Q;", true));
    EXPECT_EQ(idx.name[0], 0);
    EXPECT_EQ(idx.paramCount, 0u);
    // Offsets count from zero in the formula text: in "X:C;Y:Q;" the unknown Q is at 6.
    EXPECT_EQ(idx.errorPos, 6);
    EXPECT_EQ(ErrorOf(idx), "变量未定义。");
}

TEST(Qzindex, CopyAndCompileTakesTheDefinitionAndCompilesIt) {
    CQzIndex lib;
    std::strcpy(lib.name, "MACD");
    std::strcpy(lib.description, "desc");
    lib.flags = INDEX_SYSTEM | 2;
    ASSERT_TRUE(lib.AddParam(Param("SHORT", 12)));
    lib.CopyDefinition(lib); // a copy onto itself changes nothing
    lib.formula = static_cast<char*>(MemAlloc(4096));
    std::strcpy(lib.formula, "dif:ema(c,short)-ema(c,26);refline:0;");
    lib.SetNotes("notes");

    CQzIndex copy;
    ASSERT_TRUE(copy.CopyAndCompile(lib)) << ErrorOf(copy);
    EXPECT_STREQ(copy.name, "MACD");
    EXPECT_STREQ(copy.description, "desc");
    EXPECT_EQ(copy.flags, INDEX_SYSTEM | 2u);
    EXPECT_EQ(copy.paramCount, 1u);
    EXPECT_STREQ(copy.notes, "notes");
    // DIF is the only line; the REFLINE statement goes to the reference lines instead.
    EXPECT_EQ(copy.GetVariableCount(), 1);
    EXPECT_EQ(copy.refLineCount, 1u);
    EXPECT_STREQ(copy.formula, "DIF:EMA(C,SHORT)-EMA(C,26);REFLINE:0;");
    EXPECT_STREQ(lib.formula, "dif:ema(c,short)-ema(c,26);refline:0;") << "the source stays as it was";

    CQzIndex def;
    // CopyDefinition alone does not compile, so the text keeps its lower case and no lines exist.
    def.CopyDefinition(lib);
    EXPECT_STREQ(def.formula, lib.formula);
    EXPECT_EQ(def.lines, nullptr);
    EXPECT_EQ(def.paramCount, 1u);
}

TEST(Qzindex, AFailedCompileOfACopyReportsFailureAndKeepsTheName) {
    CQzIndex lib;
    std::strcpy(lib.name, "BROKEN");
    lib.flags = 1;
    ASSERT_TRUE(lib.AddParam(Param("N", 5)));
    lib.formula = static_cast<char*>(MemAlloc(4096));
    std::strcpy(lib.formula, "X:MA(C,N);Y:NOSUCH;");
    CQzIndex copy;
    // Unlike a failed direct Compile, this keeps the name, flags and parameters and drops only the
    // lines.
    EXPECT_FALSE(copy.CopyAndCompile(lib));
    EXPECT_STREQ(copy.name, "BROKEN");
    EXPECT_EQ(copy.flags, 1u);
    EXPECT_EQ(copy.paramCount, 1u);
    EXPECT_EQ(copy.lines, nullptr);
    EXPECT_EQ(ErrorOf(copy), "变量未定义。");
    // NOSUCH starts at offset 12, after the ten characters of "X:MA(C,N);" and the two of "Y:".
    EXPECT_EQ(copy.errorPos, 12);
    // A later good copy clears the error.
    std::strcpy(lib.formula, "X:MA(C,N);");
    EXPECT_TRUE(copy.CopyAndCompile(lib));
    EXPECT_EQ(copy.errorText[0], 0);
}

TEST(Qzindex, LinesAreFoundByNameWithoutRegardToCase) {
    CQzIndex idx;
    ASSERT_TRUE(idx.Compile("Fast:C;Slow:O;", true));
    EXPECT_EQ(idx.FindVariable("slow"), 1);
    EXPECT_EQ(idx.FindVariable("none"), -1);
    EXPECT_EQ(idx.FindVariableInText("FASTER", 4), 0);
    EXPECT_EQ(idx.FindVariableInText("ABCDEFGHIJKLMNOP", 16), -1);
    CQzIndexVariable* l = idx.GetVariable(1);
    // Lookups must follow the current name, so a renamed line is found at once under its new one.
    l->SetName("RENAMED", 7);
    EXPECT_EQ(idx.FindVariable("renamed"), 1);
    l->Clear();
    EXPECT_EQ(l->name[0], 0);
    EXPECT_EQ(l->expression, nullptr);
    // A cleared line goes back to a thickness of 1, not 0.
    EXPECT_EQ(l->thickness, 1);
}

TEST(Qzindex, AChainOfIndicatorsGoesWithItsHead) {
    auto* head = new CQzIndex;
    head->next = new CQzIndex;
    head->next->next = new CQzIndex;
    for (CQzIndex* i = head; i; i = i->next)
        ASSERT_TRUE(i->Compile("A:MA(C,5);B:EMA(A,3);", true));
    // Only the head is deleted; the nodes behind it belong to it, so they must come from new and
    // must not be deleted separately.
    delete head; // the sanitizer run finds anything left behind
    SUCCEED();
}

} // namespace
