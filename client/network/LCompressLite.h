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
    // The codes as a bit position into the input.
    struct CodeReader;
    // One block of codes between dictionary resets: the code width, the next free code, the output
    // written, and the previous code with where its string stands in the output and its length.
    struct Block {
        int width = 9;
        uint32_t nextFree = FIRST_FREE_CODE;
        uint32_t len = 0;
        uint32_t prev = 0, prevAt = 0, prevLen = 0;
    };
    // Each returns RUN_ON (more codes follow), RUN_RESET (a new block), RUN_END (the stream's end code, or
    // the input ran out) or an error.
    enum : int { RUN_ON = -1, RUN_RESET = -2, RUN_END = -3 };
    // The block's first code, a literal.
    int StartBlock(CodeReader& bits, Block& b, uint8_t* out, uint32_t cap);
    // Codes while there is room for any string of the dictionary and 32 bits of input remain, and the
    // dictionary is within the plain limits: no code needs a check but its kind.
    int PlainRun(CodeReader& bits, Block& b, uint8_t* out, uint32_t cap);
    // One code with every check.
    int CheckedCode(CodeReader& bits, Block& b, uint8_t* out, uint32_t cap);
    Entry dict_[DICT_ENTRIES];

public:
    LCompressLite();
};
