// The lexer routines of the formula language.
#include "IndexLexer.h"

#include <cstdlib>
#include <cstring>

// Scans formula text byte by byte and returns positions inside the caller's text or copies of
// words, keeping no state. The forward routines rely on the terminating zero to stop, while the
// backward ones have no such mark and take begin as their limit. Tests on slices take a length,
// since a slice is not terminated.
const char* SkipBlanks(const char* p) {
    while (*p && IsBlankChar(ByteAt(p)))
        ++p;
    return p;
}

// Takes turns until neither a blank nor a comment follows: "{a} {b}X" ends at X. Comments do not
// nest, as the first "}" closes.
const char* SkipBlanksAndComments(const char* p) {
    p = SkipBlanks(p);
    while (*p == '{') {
        const char* close = std::strchr(p, '}');
        // An unclosed comment runs to the end of the text.
        p = close ? SkipBlanks(close + 1) : p + std::strlen(p);
    }
    return p;
}

const char* SkipBlanksBackward(const char* p, const char* begin) {
    for (;;) {
        while (p >= begin && IsBlankChar(ByteAt(p)))
            --p;
        // The limit is tested first, so no byte before begin is read.
        if (p < begin || *p != '}') return p;
        while (p >= begin && *p != '{')
            --p;
        // With no "{" found, p already stands before begin and steps back once more; callers must
        // test for p < begin, not for begin - 1.
        --p;
    }
}

const char* ExpectChar(const char* p, char c) {
    p = SkipBlanksAndComments(p);
    return *p == c ? p : nullptr;
}

bool IsNumberText(const char* text, uint32_t length) {
    // 31 digits and a terminator just fill the buffer of ParseNumberText.
    if (length == 0 || length > 31) return false;
    int points = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (text[i] == '.') {
            if (++points > 1) return false;
        } else if (!IsDigit(ByteAt(text + i))) {
            return false;
        }
    }
    // A lone point is no number.
    return length > 1 || points == 0;
}

// Text that is no number gives 0.0, the same as "0". The copy ends strtod at the slice: "12E3"
// with length 2 gives 12, not 12000.
double ParseNumberText(const char* text, uint32_t length) {
    if (!IsNumberText(text, length)) return 0.0;
    char buf[32];
    std::memcpy(buf, text, length);
    buf[length] = 0;
    return std::strtod(buf, nullptr);
}

namespace {

// Bytes of 128 and more are taken as parts of double-byte characters: the word found is only ever
// compared with operators and keywords, which a Chinese name never equals.
bool IsNameByteBackward(uint8_t c) {
    return IsLetter(c) || IsDigit(c) || c == '_' || c == '.' || c >= 128;
}

} // namespace

int ScanNameBackward(const char* end, const char* begin, char* out) {
    if (end < begin) {
        out[0] = 0;
        return 0;
    }
    const char* p = end;
    // At most 62 bytes are taken, which with the terminator fit the 64 of out.
    while (p >= begin && end - p < 62 && IsNameByteBackward(ByteAt(p)))
        --p;
    int n = static_cast<int>(end - p);
    if (n == 0) {
        out[0] = *end;
        out[1] = 0;
        return 1;
    }
    std::memcpy(out, p + 1, static_cast<size_t>(n));
    out[n] = 0;
    return n;
}

const char* ScanName(const char* p) {
    for (;;) {
        uint8_t c = ByteAt(p);
        if (IsLetter(c) || IsDigit(c) || c == '_') {
            ++p;
        } else if (IsDoubleByteAt(p)) {
            // Both bytes are passed together, as a trail byte may look like a letter or another
            // ASCII sign.
            p += 2;
        } else {
            return p;
        }
    }
}

const char* ScanWord(const char* p) {
    while (*p && *p != ',' && *p != ';' && !IsBlankChar(ByteAt(p)))
        ++p;
    return p;
}

bool SliceIs(const char* text, uint32_t length, const char* keyword) {
    // The length is compared first, so memcmp stays inside the keyword.
    return std::strlen(keyword) == length && std::memcmp(text, keyword, length) == 0;
}

bool StartsWith(const char* text, const char* keyword) {
    return std::strncmp(text, keyword, std::strlen(keyword)) == 0;
}

// The same 15 names as the help rows with arguments; a new drawing statement needs both.
bool IsDrawFunctionName(const char* text, uint32_t length) {
    static const char* const kNames[] = {"DRAWTEXT",  "DRAWICON",  "DRAWBMP",     "DRAWBKBMP",  "DRAWGBK",
                                         "STICKLINE", "DRAWKLINE", "DRAWBARLINE", "DRAWNUMBER", "FILLRGN",
                                         "PARTLINE",  "POLYLINE",  "DRAWLINE",    "DRAWSL",     "VERTLINE"};
    for (const char* n : kNames)
        if (SliceIs(text, length, n)) return true;
    return false;
}
