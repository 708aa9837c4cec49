// "WMC15" LZW decoding with every index into the dictionary and the buffers checked. Each code's
// string is copied forward from where it already stands (the output, or the table of the 256 literals),
// so a literal and a dictionary code take the same path; codes are read straight from the input at a
// bit position, without a refill loop.
#include "LCompressLite.h"

#include <cstring>

bool LCompressLite::ReadCode(BitState& bits, int width, const uint8_t* in, int inLen, int* pos,
                             uint32_t* code) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        if (bits.mask == 0x80) {
            if (*pos >= inLen) return false;
            bits.byte = in[(*pos)++];
        }
        value <<= 1;
        if (bits.byte & bits.mask) value |= 1;
        bits.mask >>= 1;
        if (bits.mask == 0) bits.mask = 0x80;
    }
    *code = value;
    return true;
}

namespace {

// The 256 literals, each a string of one byte, with room behind the last for a 32-byte read.
struct Literals {
    uint8_t bytes[256 + 32];
    constexpr Literals() : bytes() {
        for (int i = 0; i < 256; ++i)
            bytes[i] = static_cast<uint8_t>(i);
    }
};
constexpr Literals kLiterals;

// While the dictionary holds no more than this many codes, every string is within the decoder's limits
// (its prefixes are at most MAX_PREFIX and its length is far below the stack size), so no code needs the
// checks of those limits.
constexpr uint32_t kPlainDictionary = LCompressLite::MAX_PREFIX + 1;

} // namespace

// The codes as a bit position into the input: a code of up to 24 bits is read with one 4-byte load
// wherever 4 bytes remain. The bytes a code uses are consumed when they are reached, as the stream's
// own bit reader counts them.
struct LCompressLite::CodeReader {
    const uint8_t* in;  // the first byte of the codes
    uint64_t totalBits; // bits of the input after the signature
    uint64_t at = 0;    // bits consumed

    // An unconsumed byte remains.
    bool More() const { return at + 8 <= totalBits; }
    // Four bytes remain from the current one: Next reads any code.
    bool Ample() const { return at + 32 <= totalBits; }
    uint32_t Next(int width) {
        uint32_t word;
        std::memcpy(&word, in + (at >> 3), 4);
        const uint32_t code = (__builtin_bswap32(word) << (at & 7)) >> (32 - width);
        at += static_cast<uint64_t>(width);
        return code;
    }
    bool Read(int width, uint32_t* code) {
        if (Ample()) {
            *code = Next(width);
            return true;
        }
        if (at + static_cast<uint64_t>(width) > totalBits) return false;
        uint32_t value = 0;
        for (int i = 0; i < width; ++i, ++at)
            value = (value << 1) | ((in[at >> 3] >> (7 - (at & 7))) & 1u);
        *code = value;
        return true;
    }
};

namespace {

inline void Copy16(uint8_t* to, const uint8_t* from) {
    uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + 8, &b, 8);
}

// A string of up to 32 bytes in one unconditional copy (the bytes behind it are scratch); longer
// ones, rare in quote frames, continue in 16-byte blocks.
inline void Copy32(uint8_t* to, const uint8_t* from) {
    uint64_t a, b, c, d;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + 8, 8);
    std::memcpy(&c, from + 16, 8);
    std::memcpy(&d, from + 24, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + 8, &b, 8);
    std::memcpy(to + 16, &c, 8);
    std::memcpy(to + 24, &d, 8);
}

// Copies n bytes that stand before `to` (from + n <= to, or another buffer) to `to`, in 16-byte blocks
// when the output has room for the rounded-up length: the bytes past n are scratch and are overwritten
// by what follows (a block never reads a byte of the string that a block before it wrote).
inline void CopyString(uint8_t* to, const uint8_t* from, uint32_t n, uint32_t room) {
    if (room >= ((n + 15) & ~15u)) {
        for (uint32_t i = 0; i < n; i += 16)
            Copy16(to + i, from + i);
        return;
    }
    std::memcpy(to, from, n);
}

} // namespace

LCompressLite::LCompressLite() {
    for (uint32_t c = 0; c < 256; ++c)
        dict_[c] = Entry{kLiterals.bytes + c, 1};
}

int LCompressLite::StartBlock(CodeReader& bits, Block& b, uint8_t* out, uint32_t cap) {
    b.width = 9;
    b.nextFree = FIRST_FREE_CODE;
    uint32_t code = 0;
    if (!bits.Read(b.width, &code)) return LZW_BAD_CODE;
    if (code == CODE_END) return RUN_END;
    if (code > 255) return LZW_BAD_CODE; // a block starts with a literal
    if (b.len >= cap) return LZW_OUTPUT_FULL;
    out[b.len++] = static_cast<uint8_t>(code);
    b.prev = code;
    b.prevAt = b.len - 1;
    b.prevLen = 1;
    return RUN_ON;
}

int LCompressLite::PlainRun(CodeReader& bits, Block& b, uint8_t* out, uint32_t cap) {
    // The output cursor and the previous string as pointers while nothing needs a check.
    uint8_t* op = out + b.len;
    uint8_t* const roomEnd = out + cap - 32;
    const uint8_t* prevStr = out + b.prevAt;
    const uint8_t* const in = bits.in;
    const uint64_t ample = bits.totalBits - 32;
    uint64_t at = bits.at;
    int width = b.width;
    uint32_t nextFree = b.nextFree, prev = b.prev, prevLen = b.prevLen, code = 0;
    int stop = 0;
    do {
        uint32_t word;
        std::memcpy(&word, in + (at >> 3), 4);
        code = (__builtin_bswap32(word) << (at & 7)) >> (32 - width);
        at += static_cast<uint64_t>(width);
        uint32_t n;
        if (code < nextFree && code - CODE_END > CODE_RESET - CODE_END) {
            const Entry e = dict_[code];
            n = e.length;
            Copy32(op, e.at);
            if (n > 32) [[unlikely]] {
                uint32_t i = 32;
                do {
                    Copy16(op + i, e.at + i);
                    i += 16;
                } while (i < n);
            }
        } else if (code == nextFree) {
            Copy32(op, prevStr);
            if (prevLen > 32) [[unlikely]] {
                uint32_t i = 32;
                do {
                    Copy16(op + i, prevStr + i);
                    i += 16;
                } while (i < prevLen);
            }
            op[prevLen] = *prevStr;
            n = prevLen + 1;
        } else if (code == CODE_WIDEN) {
            if (++width > static_cast<int>(MAX_WIDTH)) return LZW_BAD_CODE;
            continue;
        } else {
            stop = 1;
            break;
        }
        dict_[nextFree] = Entry{prevStr, prevLen + 1};
        ++nextFree;
        prev = code;
        prevStr = op;
        prevLen = n;
        op += n;
    } while (at <= ample && op + nextFree <= roomEnd && nextFree <= kPlainDictionary);
    b.len = static_cast<uint32_t>(op - out);
    b.prevAt = static_cast<uint32_t>(prevStr - out);
    b.prev = prev;
    b.prevLen = prevLen;
    b.nextFree = nextFree;
    b.width = width;
    bits.at = at;
    if (!stop) return RUN_ON;
    return code == CODE_END ? RUN_END : code == CODE_RESET ? RUN_RESET : LZW_BAD_CODE;
}

int LCompressLite::CheckedCode(CodeReader& bits, Block& b, uint8_t* out, uint32_t cap) {
    if (cap - b.len < 5) return LZW_OUTPUT_FULL;
    uint32_t code = 0;
    if (!bits.Read(b.width, &code)) return LZW_BAD_CODE;
    uint32_t n;
    if (code < b.nextFree && code - CODE_END > CODE_RESET - CODE_END) {
        // A literal or a dictionary string.
        const Entry& e = dict_[code];
        n = e.length;
        if (b.nextFree > kPlainDictionary && (code > MAX_CODE || n > STACK_SIZE - 1))
            return LZW_BAD_CODE; // past the stack's limits (or marked so)
        if (cap - b.len < n) return LZW_OUTPUT_FULL;
        CopyString(out + b.len, e.at, n, cap - b.len);
    } else if (code == b.nextFree) {
        // The string that repeats its own first byte: the previous string and its first byte.
        if (b.nextFree > kPlainDictionary &&
            (b.prev > MAX_CODE || (dict_[b.prev].length & UNDECODABLE) || b.prevLen > STACK_SIZE - 2))
            return LZW_BAD_CODE;
        n = b.prevLen + 1;
        if (cap - b.len < n) return LZW_OUTPUT_FULL;
        CopyString(out + b.len, out + b.prevAt, b.prevLen, cap - b.len);
        out[b.len + b.prevLen] = out[b.prevAt];
    } else if (code == CODE_END) {
        return RUN_END;
    } else if (code == CODE_RESET) {
        return RUN_RESET;
    } else if (code == CODE_WIDEN) {
        return ++b.width > static_cast<int>(MAX_WIDTH) ? LZW_BAD_CODE : RUN_ON;
    } else {
        return LZW_BAD_CODE;
    }
    if (b.nextFree >= DICT_ENTRIES) return LZW_BAD_CODE;
    // The new entry is the previous string and the first byte of this one, which follows it.
    uint32_t mark = 0;
    if (b.nextFree > kPlainDictionary && (b.prev > MAX_PREFIX || (dict_[b.prev].length & UNDECODABLE)))
        mark = UNDECODABLE;
    dict_[b.nextFree] = Entry{out + b.prevAt, (b.prevLen + 1) | mark};
    ++b.nextFree;
    b.prev = code;
    b.prevAt = b.len;
    b.prevLen = n;
    b.len += n;
    return RUN_ON;
}

int LCompressLite::Decompress(const uint8_t* in, int inLen, uint8_t* out, int outCap, int* outLen) {
    *outLen = 0;
    if (!in || inLen < 5 || std::memcmp(in, "WMC15", 5) != 0) return LZW_BAD_SIGNATURE;
    CodeReader bits{in + 5, static_cast<uint64_t>(inLen - 5) * 8};
    const uint32_t cap = outCap > 0 ? static_cast<uint32_t>(outCap) : 0;
    Block b;
    while (bits.More()) {
        int r = StartBlock(bits, b, out, cap);
        while (r == RUN_ON) {
            if (bits.Ample() && cap - b.len >= b.nextFree + 32 && b.nextFree <= kPlainDictionary)
                r = PlainRun(bits, b, out, cap);
            else
                r = bits.More() ? CheckedCode(bits, b, out, cap) : RUN_END;
        }
        if (r == RUN_END) break;
        if (r != RUN_RESET) return r;
    }
    *outLen = static_cast<int>(b.len);
    return LZW_OK;
}
