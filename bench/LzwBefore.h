// The LZW decoder as it stood before the one-pass decoder: each code's string copied forward from the
// output, a bit reader refilled a byte at a time. Kept to time the two side by side on the same bodies.
#pragma once

#include "network/LCompressLite.h"

#include <cstdint>

class LzwBefore {
public:
    int Decompress(const uint8_t* in, int inLen, uint8_t* out, int outCap, int* outLen);

private:
    struct Entry {
        uint32_t offset;
        uint32_t length;
        uint32_t decodable;
    };
    Entry dict_[LCompressLite::DICT_ENTRIES];
};
