// The previous LZW decoder, for timing beside the current one.
#include "LzwBefore.h"

#include <cstring>

using L = LCompressLite;

namespace {

// The bit reader of one call: the same bit order and byte consumption as ReadCode, a byte at a time.
struct FastBits {
    const uint8_t* in;
    int inLen;
    int pos;
    uint64_t acc = 0;
    int bits = 0;

    bool Read(int width, uint32_t* code) {
        while (bits < width) {
            if (pos >= inLen) return false;
            acc = (acc << 8) | in[pos++];
            bits += 8;
        }
        bits -= width;
        *code = static_cast<uint32_t>(acc >> bits) & ((1u << width) - 1);
        acc &= (uint64_t(1) << bits) - 1;
        return true;
    }
};

// Copies a string that the output already holds (from < to) to the end of the output. Short strings
// move as one 16-byte block when the output has room for it: the bytes past n are scratch and are
// overwritten by what follows.
inline void CopyForward(uint8_t* out, uint32_t from, uint32_t to, uint32_t n, uint32_t room) {
    if (n <= 16 && room >= 16) {
        uint64_t a, b;
        std::memcpy(&a, out + from, 8);
        std::memcpy(&b, out + from + 8, 8);
        std::memcpy(out + to, &a, 8);
        std::memcpy(out + to + 8, &b, 8);
        return;
    }
    std::memcpy(out + to, out + from, n);
}

} // namespace

int LzwBefore::Decompress(const uint8_t* in, int inLen, uint8_t* out, int outCap, int* outLen) {
    *outLen = 0;
    if (!in || inLen < 5 || std::memcmp(in, "WMC15", 5) != 0) return L::LZW_BAD_SIGNATURE;
    FastBits bits{in, inLen, 5};
    const int& pos = bits.pos;
    uint32_t len = 0;
    const uint32_t cap = outCap > 0 ? static_cast<uint32_t>(outCap) : 0;
    while (pos < inLen) {
        int width = 9;
        uint32_t nextFree = L::FIRST_FREE_CODE;
        uint32_t code = 0;
        if (!bits.Read(width, &code)) return L::LZW_BAD_CODE;
        if (code == L::CODE_END) break;
        if (code > 255) return L::LZW_BAD_CODE; // a block starts with a literal
        if (len >= cap) return L::LZW_OUTPUT_FULL;
        out[len++] = static_cast<uint8_t>(code);
        // The previous code's string: where it stands in the output and how long it is.
        uint32_t prev = code, prevAt = len - 1, prevLen = 1;
        bool reset = false;
        while (pos < inLen) {
            if (cap - len < 5) return L::LZW_OUTPUT_FULL;
            if (!bits.Read(width, &code)) return L::LZW_BAD_CODE;
            if (code == L::CODE_END) {
                *outLen = static_cast<int>(len);
                return L::LZW_OK;
            }
            if (code == L::CODE_RESET) {
                reset = true;
                break;
            }
            if (code == L::CODE_WIDEN) {
                if (++width > static_cast<int>(L::MAX_WIDTH)) return L::LZW_BAD_CODE;
                continue;
            }
            uint32_t n;
            if (code < 256) {
                n = 1;
                out[len] = static_cast<uint8_t>(code);
            } else if (code < nextFree) {
                const Entry& e = dict_[code];
                // The limits of a decode stack of L::STACK_SIZE bytes, which the strings never reach.
                if (code > L::MAX_CODE || !e.decodable || e.length > L::STACK_SIZE - 1)
                    return L::LZW_BAD_CODE;
                n = e.length;
                if (cap - len < n) return L::LZW_OUTPUT_FULL;
                CopyForward(out, e.offset, len, n, cap - len);
            } else if (code == nextFree) {
                // The string that repeats its own first byte: the previous string and its first byte.
                if (prev > L::MAX_CODE || (prev >= 256 && !dict_[prev].decodable) ||
                    prevLen > L::STACK_SIZE - 2)
                    return L::LZW_BAD_CODE;
                n = prevLen + 1;
                if (cap - len < n) return L::LZW_OUTPUT_FULL;
                CopyForward(out, prevAt, len, prevLen, cap - len);
                out[len + prevLen] = out[prevAt];
            } else {
                return L::LZW_BAD_CODE;
            }
            if (nextFree >= L::DICT_ENTRIES) return L::LZW_BAD_CODE;
            // The new entry is the previous string and the first byte of this one, which follows it.
            dict_[nextFree] = Entry{prevAt, prevLen + 1,
                                    prev <= L::MAX_PREFIX && (prev < 256 || dict_[prev].decodable) ? 1u : 0u};
            ++nextFree;
            prev = code;
            prevAt = len;
            prevLen = n;
            len += n;
        }
        if (!reset) break;
    }
    *outLen = static_cast<int>(len);
    return L::LZW_OK;
}
