// GBK and UTF-8 conversions through iconv, and GBK-aware byte-string helpers.
#include "Text.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <memory>

namespace plat {
namespace {

// One converter per thread and direction; iconv descriptors are not thread-safe.
class Converter {
public:
    // Asks for CP936 first and falls back to the name GBK, on whichever side it stands, when
    // iconv_open refuses the first name.
    Converter(const char* to, const char* from) {
        cd_ = iconv_open(to, from);
        if (cd_ == reinterpret_cast<iconv_t>(-1) && std::string_view(from) == "CP936")
            cd_ = iconv_open(to, "GBK");
        if (cd_ == reinterpret_cast<iconv_t>(-1) && std::string_view(to) == "CP936")
            cd_ = iconv_open("GBK", from);
    }
    ~Converter() {
        if (Ok()) iconv_close(cd_);
    }
    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // badStep is the longest stretch of bad input to skip at once: 2 for GBK, 1 for UTF-8. Without
    // a converter the input comes back unconverted.
    std::string Run(std::string_view in, size_t badStep) {
        std::string out;
        if (!Ok()) return std::string(in);
        // The descriptor is reused by later calls on the thread, so it is put back in its initial
        // state before each text.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // A first guess only: two GBK bytes usually become three in UTF-8, and the loop doubles
        // the buffer when it runs out.
        out.resize(in.size() * 2 + 8);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        size_t used = 0;
        while (srcLeft > 0) {
            // Worked out afresh each round, because a resize may have moved the buffer.
            char* dst = out.data() + used;
            size_t dstLeft = out.size() - used;
            size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            used = out.size() - dstLeft;
            if (r != static_cast<size_t>(-1)) break;
            // iconv has already moved src and srcLeft past what it converted, so the next round
            // carries on from there.
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // Invalid or truncated sequence: replace and step over it.
            if (out.size() - used < 1) out.resize(out.size() * 2);
            out[used++] = '?';
            // A double-byte character is skipped whole only when it has a plausible trail byte.
            size_t step = 1;
            // When the second byte fails the trail test, only the first is dropped and the second
            // is converted in its own right.
            if (badStep > 1 && srcLeft >= 2 && IsGbkLeadByte(static_cast<uint8_t>(src[0])) &&
                IsGbkTrailByte(static_cast<uint8_t>(src[1])))
                step = 2;
            src += step;
            srcLeft -= step;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(used);
        return out;
    }

private:
    iconv_t cd_;
};

bool AllAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<uint8_t>(c) >= 0x80) return false;
    return true;
}

} // namespace

std::string GbkToUtf8(std::string_view gbk) {
    // ASCII bytes are the same in both encodings, so such text needs no converter, and none is
    // opened for it.
    if (AllAscii(gbk)) return std::string(gbk);
    thread_local Converter conv("UTF-8", "CP936");
    return conv.Run(gbk, 2);
}

std::string Utf8ToGbk(std::string_view utf8) {
    if (AllAscii(utf8)) return std::string(utf8);
    thread_local Converter conv("CP936", "UTF-8");
    return conv.Run(utf8, 1);
}

// The lead byte gives n, the number of continuation bytes that must follow. C0 and C1 are refused
// because they could only encode ASCII in overlong form, and leads above F4 because they lie
// beyond U+10FFFF.
bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        uint8_t c = static_cast<uint8_t>(s[i]);
        size_t n;
        if (c < 0x80)
            n = 0;
        else if ((c & 0xE0) == 0xC0 && c >= 0xC2)
            n = 1;
        else if ((c & 0xF0) == 0xE0)
            n = 2;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
            n = 3;
        else
            return false;
        // The last continuation byte sits at i + n and must be inside the text: a two-byte lead at
        // index 4 of 5 bytes gives 5 >= 5 and fails.
        if (n > 0 && i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

// Walks from the start, since a byte in the middle cannot be told to be a lead or a trail by
// itself. Two double-byte characters cut at 3 bytes give 2: the second would end at 4.
size_t GbkTruncateLength(std::string_view s, size_t maxBytes) {
    size_t i = 0;
    size_t limit = std::min(maxBytes, s.size());
    while (i < limit) {
        uint8_t c = static_cast<uint8_t>(s[i]);
        // A lead byte that ends the text has no partner and counts as a single byte.
        size_t n = (IsGbkLeadByte(c) && i + 1 < s.size()) ? 2 : 1;
        if (i + n > limit) break;
        i += n;
    }
    return i;
}

// Copies up to the first NUL in src or as much as fits in whole characters, and ends dst with a
// NUL. The result excludes that NUL; with no buffer it is 0 and nothing is written.
size_t GbkCopy(char* dst, size_t dstSize, std::string_view src) {
    if (!dst || dstSize == 0) return 0;
    size_t nul = src.find('\0');
    if (nul != std::string_view::npos) src = src.substr(0, nul);
    size_t n = GbkTruncateLength(src, dstSize - 1);
    src.copy(dst, n);
    dst[n] = '\0';
    return n;
}

void GbkToUpperInPlace(char* s) {
    if (!s) return;
    for (size_t i = 0; s[i];) {
        uint8_t c = static_cast<uint8_t>(s[i]);
        // Pairs are stepped over whole because a GBK trail byte can have the value of an ASCII
        // letter, and changing it would make another character. The test of s[i + 1] keeps the
        // step from passing the terminating NUL.
        if (IsGbkLeadByte(c) && s[i + 1]) {
            i += 2;
            continue;
        }
        if (c >= 'a' && c <= 'z') s[i] = static_cast<char>(c - 'a' + 'A');
        ++i;
    }
}

std::string GbkToUpper(std::string_view s) {
    std::string out(s);
    for (size_t i = 0; i < out.size();) {
        uint8_t c = static_cast<uint8_t>(out[i]);
        if (IsGbkLeadByte(c) && i + 1 < out.size()) {
            i += 2;
            continue;
        }
        if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 'a' + 'A');
        ++i;
    }
    return out;
}

// Folds A to Z alone and knows nothing of double-byte characters; all other bytes must match
// exactly.
bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool GbkEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        uint8_t x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
        // Testing a alone is enough: b must hold the same two bytes, so both texts stay in step.
        // Their equal lengths make i + 1 valid in b as well.
        if (IsGbkLeadByte(x) && i + 1 < a.size()) {
            // A double-byte character compares exactly, its trail byte included.
            if (x != y || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        if (x >= 'a' && x <= 'z') x = static_cast<uint8_t>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<uint8_t>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

int GbkCompareNoCase(std::string_view a, std::string_view b) {
    // Orders by byte value after raising a to z, so ASCII sorts before double-byte characters; the
    // order is not a dictionary's.
    std::string ua = GbkToUpper(a), ub = GbkToUpper(b);
    int c = ua.compare(ub);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace plat
