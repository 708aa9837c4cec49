// Decompressor of "WMC15" LZW bodies: 9-bit codes growing on request, dictionary resets in-stream.
#pragma once

#include <cstdint>

class LCompressLite {
public:
    enum : int {
        LZW_OK = 0,
        LZW_OUTPUT_FULL = 201,
        LZW_BAD_SIGNATURE = 203,
        LZW_BAD_CODE = 206,
    };
    enum : uint32_t {
        CODE_END = 256,
        CODE_WIDEN = 257,
        CODE_RESET = 258,
        FIRST_FREE_CODE = 259,
        STACK_SIZE = 35024,
        DICT_ENTRIES = 35072,
        MAX_CODE = 35022,
        MAX_PREFIX = 32767,
        MAX_WIDTH = 24,
    };

    struct BitState {
        uint32_t mask = 0x80;
        uint32_t byte = 0;
    };

    // Returns LZW_OK with *outLen the decoded length, or an error code. Never reads past the input or
    // writes past the output capacity; a code whose bits run past the end of the input, a code beyond
    // the dictionary and a stream that would overflow the dictionary give LZW_BAD_CODE. Bytes of out
    // between *outLen and outCap are scratch space of the decoder.
    int Decompress(const uint8_t* in, int inLen, uint8_t* out, int outCap, int* outLen);

    // The next code of width bits; false when the input ends inside it.
    static bool ReadCode(BitState& bits, int width, const uint8_t* in, int inLen, int* pos, uint32_t* code);

private:
    // A dictionary string is a run of bytes already written: a literal's is its byte in a fixed table,
    // every other entry is its prefix's string followed by the first byte of the next code's string,
    // which is where the decoder wrote them in the output; the decoder copies it from there. The top bit
    // of length marks a string whose prefix chain passes MAX_PREFIX (the limits of a decode stack that
    // such strings would reach).
    struct Entry {
        const uint8_t* at;
        uint32_t length;
    };
    enum : uint32_t { UNDECODABLE = 0x80000000u };
    Entry dict_[DICT_ENTRIES];

public:
    LCompressLite();
};
