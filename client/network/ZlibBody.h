// zlib-compressed frame bodies of the push link, inflated into a bounded buffer.
#pragma once

#include <cstdint>

// 0 and *outLen on success; -1 when the body is not a complete zlib stream or does not fit.
int InflateZlibBody(const uint8_t* in, int inLen, uint8_t* out, int outCap, int* outLen);
