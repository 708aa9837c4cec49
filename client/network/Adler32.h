// Adler-32 as zlib streams carry it (RFC 1950), with the same results as zlib's adler32: 16-byte
// vector steps where the processor has SSSE3, sums reduced once per 5552 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// The checksum of len bytes continuing from adler (1 for a fresh sum); 1 when data is null, as zlib.
uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t len);
// The portable routine alone (tests compare both routes).
uint32_t Adler32Scalar(uint32_t adler, const uint8_t* data, size_t len);
