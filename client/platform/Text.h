// The program's text encoding: GBK (code page 936) in records, files and frames; UTF-8 at the edges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Conversions; bytes that do not convert become '?'.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
bool IsValidUtf8(std::string_view s);

inline bool IsGbkLeadByte(uint8_t b) {
    return b >= 0x81 && b <= 0xFE;
}
inline bool IsGbkTrailByte(uint8_t b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// Longest prefix of at most maxBytes that does not end inside a double-byte character.
size_t GbkTruncateLength(std::string_view s, size_t maxBytes);
// Copies src into a buffer of dstSize bytes, NUL-terminated, never splitting a character;
// returns the number of bytes copied (without the NUL). Nothing is copied when dstSize is 0.
size_t GbkCopy(char* dst, size_t dstSize, std::string_view src);
// Upper-cases ASCII letters only; the bytes of double-byte characters are left alone.
void GbkToUpperInPlace(char* s);
std::string GbkToUpper(std::string_view s);
// Equality ignoring the case of ASCII letters (names of files, sections and keys).
bool AsciiEqualNoCase(std::string_view a, std::string_view b);
// Case-insensitive comparison in the same sense.
int GbkCompareNoCase(std::string_view a, std::string_view b);
// The same as GbkCompareNoCase(a, b) == 0, without copies (the books compare contract codes often).
bool GbkEqualNoCase(std::string_view a, std::string_view b);

} // namespace plat

// A text written in the source as UTF-8 (a literal) as the GBK text the records, the canvas and the store
// use.
inline std::string G(std::string_view utf8) {
    return plat::Utf8ToGbk(utf8);
}
