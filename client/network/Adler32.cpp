// Adler-32: a scalar routine and an SSSE3 one chosen at run time.
#include "Adler32.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define XEMO_ADLER_SSSE3 1
#endif

namespace {

constexpr uint32_t kBase = 65521; // the largest prime below 2^16
constexpr size_t kMaxRun = 5552;  // the most bytes before s2 could pass 2^32 - 1

} // namespace

uint32_t Adler32Scalar(uint32_t adler, const uint8_t* data, size_t len) {
    if (!data) return 1;
    uint32_t s1 = adler & 0xFFFF, s2 = adler >> 16;
    if (s1 >= kBase) s1 %= kBase; // a start value no sum can hold, reduced as zlib reduces it
    if (s2 >= kBase) s2 %= kBase;
    while (len > 0) {
        size_t run = len < kMaxRun ? len : kMaxRun;
        len -= run;
        for (; run >= 8; run -= 8, data += 8) {
            s1 += data[0];
            s2 += s1;
            s1 += data[1];
            s2 += s1;
            s1 += data[2];
            s2 += s1;
            s1 += data[3];
            s2 += s1;
            s1 += data[4];
            s2 += s1;
            s1 += data[5];
            s2 += s1;
            s1 += data[6];
            s2 += s1;
            s1 += data[7];
            s2 += s1;
        }
        for (; run > 0; --run) {
            s1 += *data++;
            s2 += s1;
        }
        s1 %= kBase;
        s2 %= kBase;
    }
    return (s2 << 16) | s1;
}

#ifdef XEMO_ADLER_SSSE3
namespace {

// Blocks of 32 bytes: s1 gains the bytes' sum (SAD against zero), s2 gains 32 times the s1 before the
// block plus the bytes weighted 32..1 (multiply-add of bytes by weights).
__attribute__((target("ssse3"))) uint32_t Adler32Ssse3(uint32_t adler, const uint8_t* data, size_t len) {
    uint32_t s1 = adler & 0xFFFF, s2 = adler >> 16;
    if (s1 >= kBase) s1 %= kBase;
    if (s2 >= kBase) s2 %= kBase;
    constexpr size_t kBlock = 32;
    size_t blocks = len / kBlock;
    len -= blocks * kBlock;
    const __m128i weightsHigh = _mm_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17);
    const __m128i weightsLow = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    while (blocks > 0) {
        size_t n = kMaxRun / kBlock;
        if (n > blocks) n = blocks;
        blocks -= n;
        __m128i prevS1 = _mm_set_epi32(0, 0, 0, static_cast<int>(s1 * n)); // s1 before each block
        __m128i sumS2 = _mm_set_epi32(0, 0, 0, static_cast<int>(s2));
        __m128i sumS1 = zero;
        do {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16));
            prevS1 = _mm_add_epi32(prevS1, sumS1);
            sumS1 = _mm_add_epi32(sumS1, _mm_sad_epu8(a, zero));
            sumS2 = _mm_add_epi32(sumS2, _mm_madd_epi16(_mm_maddubs_epi16(a, weightsHigh), ones));
            sumS1 = _mm_add_epi32(sumS1, _mm_sad_epu8(b, zero));
            sumS2 = _mm_add_epi32(sumS2, _mm_madd_epi16(_mm_maddubs_epi16(b, weightsLow), ones));
            data += kBlock;
        } while (--n);
        sumS2 = _mm_add_epi32(sumS2, _mm_slli_epi32(prevS1, 5));
        sumS1 = _mm_add_epi32(sumS1, _mm_shuffle_epi32(sumS1, _MM_SHUFFLE(2, 3, 0, 1)));
        sumS1 = _mm_add_epi32(sumS1, _mm_shuffle_epi32(sumS1, _MM_SHUFFLE(1, 0, 3, 2)));
        s1 += static_cast<uint32_t>(_mm_cvtsi128_si32(sumS1));
        sumS2 = _mm_add_epi32(sumS2, _mm_shuffle_epi32(sumS2, _MM_SHUFFLE(2, 3, 0, 1)));
        sumS2 = _mm_add_epi32(sumS2, _mm_shuffle_epi32(sumS2, _MM_SHUFFLE(1, 0, 3, 2)));
        s2 = static_cast<uint32_t>(_mm_cvtsi128_si32(sumS2));
        s1 %= kBase;
        s2 %= kBase;
    }
    return len ? Adler32Scalar((s2 << 16) | s1, data, len) : (s2 << 16) | s1;
}

const bool kHasSsse3 = [] {
    __builtin_cpu_init(); // this may run before the runtime's own set-up of the processor flags
    return __builtin_cpu_supports("ssse3") != 0;
}();

} // namespace
#endif

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t len) {
    if (!data) return 1; // as zlib: no data asks for the start value
#ifdef XEMO_ADLER_SSSE3
    if (kHasSsse3 && len >= 64) return Adler32Ssse3(adler, data, len);
#endif
    return Adler32Scalar(adler, data, len);
}
