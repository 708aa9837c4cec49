// zlib's uncompress with the caller's bounds.
#include "ZlibBody.h"

#include <zlib.h>

int InflateZlibBody(const uint8_t* in, int inLen, uint8_t* out, int outCap, int* outLen) {
    *outLen = 0;
    if (!in || !out || inLen <= 0 || outCap <= 0) return -1;
    uLongf n = static_cast<uLongf>(outCap);
    if (uncompress(out, &n, in, static_cast<uLong>(inLen)) != Z_OK) return -1;
    *outLen = static_cast<int>(n);
    return 0;
}
