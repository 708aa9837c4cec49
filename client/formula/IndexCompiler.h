// Pieces of the compiler shared by the statement, expression and drawing-statement parsers:
// messages, and the modifiers that lines and drawing statements both take.
#pragma once

#include <cstdint>

class CQzIndex;

// The limit on calls nested inside call arguments, so that no formula can exhaust the stack of the
// compiler or of the evaluation.
inline constexpr int kMaxCallNesting = 64;

// GBK form of a compiler message written in UTF-8 (converted once per message).
const char* CompilerMessage(const char* utf8);

// The messages of one numeric modifier.
struct NumberModifierText {
    const char* firstNotDigit;
    const char* laterNotDigit;
    const char* tooLong;
    const char* outOfRange;
};
extern const NumberModifierText kPrecisText;
extern const NumberModifierText kLineThickText;
extern const NumberModifierText kAlignText;
extern const NumberModifierText kValignText;
extern const NumberModifierText kFontSizeText;

// The digits of a numeric modifier starting at p (right after its keyword), within lo .. hi. On
// success stores the value and returns the end of the digits; on failure sets the indicator's error
// (position relative to base) and returns null.
const char* ParseNumberModifier(CQzIndex* index, const char* base, const char* p, int lo, int hi,
                                const NumberModifierText& text, int* value);
// The colour word after COLOR (a colour name or six hexadecimal digits bbggrr).
const char* ParseColorWord(CQzIndex* index, const char* base, const char* p, uint32_t* color);
// The one or two digits after SYSCOLOR (slot 0 .. 63); word is where SYSCOLOR starts.
const char* ParseSysColorWord(CQzIndex* index, const char* base, const char* word, int* slot);
