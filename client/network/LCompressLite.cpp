// "WMC15" LZW decoding with every index into the stack, the dictionary and the buffers checked.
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

} // namespace

uint32_t LCompressLite::DecodeString(uint32_t stackPos, uint32_t code) {
    if (code > MAX_CODE || stackPos >= STACK_SIZE) return STACK_SIZE;
    while (code >= 256) {
        stack_[stackPos++] = static_cast<uint8_t>(dict_[code].byte);
        if (stackPos >= STACK_SIZE - 1) return STACK_SIZE;
        code = dict_[code].prefix;
        if (code > MAX_PREFIX) return STACK_SIZE;
    }
    stack_[stackPos++] = static_cast<uint8_t>(code);
    return stackPos;
}

int LCompressLite::Decompress(const uint8_t* in, int inLen, uint8_t* out, int outCap, int* outLen) {
    *outLen = 0;
    if (!in || inLen < 5 || std::memcmp(in, "WMC15", 5) != 0) return LZW_BAD_SIGNATURE;
    FastBits bits{in, inLen, 5};
    int& pos = bits.pos;
    int len = 0;
    while (pos < inLen) {
        // Only entries below the next free code are ever read (a code above it is refused), so the
        // block's entries need no clearing beyond the three control codes.
        std::memset(&dict_[CODE_END], 0, 3 * sizeof(Entry));
        int width = 9;
        uint32_t nextFree = FIRST_FREE_CODE;
        uint32_t code = 0;
        if (!bits.Read(width, &code)) return LZW_BAD_CODE;
        if (code == CODE_END) break;
        if (code > 255) return LZW_BAD_CODE; // a block starts with a literal
        if (len >= outCap) return LZW_OUTPUT_FULL;
        out[len++] = static_cast<uint8_t>(code);
        uint32_t prev = code;
        uint8_t first = static_cast<uint8_t>(code);
        bool reset = false;
        while (pos < inLen) {
            if (outCap - len < 5) return LZW_OUTPUT_FULL;
            if (!bits.Read(width, &code)) return LZW_BAD_CODE;
            if (code == CODE_END) {
                *outLen = len;
                return LZW_OK;
            }
            if (code == CODE_RESET) {
                reset = true;
                break;
            }
            if (code == CODE_WIDEN) {
                if (++width > static_cast<int>(MAX_WIDTH)) return LZW_BAD_CODE;
                continue;
            }
            uint32_t depth;
            if (code < nextFree) {
                depth = DecodeString(0, code);
            } else if (code == nextFree) {
                stack_[0] = first; // the string that repeats its own first byte
                depth = DecodeString(1, prev);
            } else {
                return LZW_BAD_CODE;
            }
            if (depth >= STACK_SIZE) return LZW_BAD_CODE;
            first = stack_[depth - 1];
            if (static_cast<uint32_t>(outCap - len) < depth) return LZW_OUTPUT_FULL;
            while (depth > 0)
                out[len++] = stack_[--depth];
            if (nextFree >= DICT_ENTRIES) return LZW_BAD_CODE;
            dict_[nextFree].prefix = prev;
            dict_[nextFree].byte = first;
            ++nextFree;
            prev = code;
        }
        if (!reset) break;
    }
    *outLen = len;
    return LZW_OK;
}
