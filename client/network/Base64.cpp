// Base64 with the standard alphabet and "=" padding.
#include "Base64.h"

#include <cstring>

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

void Base64EncodeGroup(const unsigned char* group, int count, char* output) {
    // Bytes beyond count are not read and count as zero bits. For "Ma" (77, 97) the indexes are
    // 19, 22 and 4, giving "TWE=".
    unsigned b0 = group[0];
    unsigned b1 = count > 1 ? group[1] : 0;
    unsigned b2 = count > 2 ? group[2] : 0;
    output[0] = kAlphabet[b0 >> 2];
    output[1] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    output[2] = count > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
    output[3] = count > 2 ? kAlphabet[b2 & 63] : '=';
}

void Base64Encode(const char* text, char* output) {
    // Unsigned bytes keep characters above 127 from turning into negative values and wrong table
    // indexes.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t len = std::strlen(text);
    size_t o = 0;
    for (size_t i = 0; i < len; i += 3) {
        // Only the last group can be short: 4 bytes make groups of 3 and 1.
        int count = static_cast<int>(len - i < 3 ? len - i : 3);
        Base64EncodeGroup(p + i, count, output + o);
        o += 4;
    }
    output[o] = 0;
}
