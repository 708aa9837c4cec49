// The text rules of the formula language shared by every part of the compiler: blanks, comments,
// names, numbers and the byte classes they are made of. Formula text is GBK and upper-cased.
#pragma once

#include <cstdint>

inline bool IsBlankChar(uint8_t c) {
    return (c >= 1 && c <= 32) || c == 127 || c == 255;
}
inline bool IsUpperLetter(uint8_t c) {
    return c >= 'A' && c <= 'Z';
}
inline bool IsLetter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}
inline bool IsLeadByte(uint8_t c) {
    return c >= 129;
}
// A double-byte character: a lead byte of 129 or more and a trail byte of 64 or more that is
// neither 127 nor 255.
inline bool IsDoubleByteAt(const char* p) {
    uint8_t a = static_cast<uint8_t>(p[0]), b = static_cast<uint8_t>(p[1]);
    return a >= 129 && b >= 64 && b != 127 && b != 255;
}
inline uint8_t ByteAt(const char* p) {
    return static_cast<uint8_t>(*p);
}

const char* SkipBlanks(const char* p);
const char* SkipBlanksAndComments(const char* p);
// Steps back from p over blanks and whole comments (a "}" back to its "{", or to begin); returns
// the position reached, which is before begin when nothing but blanks and comments lies there.
const char* SkipBlanksBackward(const char* p, const char* begin);
// After blanks and comments, the position of c, or null when another byte stands there.
const char* ExpectChar(const char* p, char c);
bool IsNumberText(const char* text, uint32_t length);
double ParseNumberText(const char* text, uint32_t length);
// The word that ends at end (name bytes, "." and double-byte characters, at most 62 bytes back, not
// before begin), or the single byte at end when it is none of them; copied into out (64 bytes).
// Returns its length.
int ScanNameBackward(const char* end, const char* begin, char* out);
// End of a name starting at p: letters, digits, "_" and double-byte characters.
const char* ScanName(const char* p);
// End of a run of bytes up to ",", ";", a blank or the end of the text.
const char* ScanWord(const char* p);
bool IsDrawFunctionName(const char* text, uint32_t length);
// The slice equals the upper-case keyword.
bool SliceIs(const char* text, uint32_t length, const char* keyword);
bool StartsWith(const char* text, const char* keyword);
