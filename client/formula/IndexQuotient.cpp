// The quotient q of t by a whole d is taken as t * (1/d), corrected once by the remainder
// r = t - q * d (a fused multiply-add gives it exactly), and kept only when the remainder proves it
// the correctly rounded quotient: |r| < d * g / 2, g the smaller of the gaps from q to its
// neighbours, puts t / d nearer q than any other number. Whatever is not proven that way (zeros,
// subnormal and non-finite values, the rare value near a rounding boundary) is divided as written,
// so every result is that of the division. The library is built without contraction of products
// and sums into fused operations, so that the sums here round as the plain code's do.
//
// The proof holds because, for d >= 2 (d = 1 gives q = t and r = 0), q is below t in magnitude, so t and q *
// d are whole multiples of ulp(q); a remainder below d * ulp(q) / 2 is then representable and computed
// exactly, and a larger one rounds to no less than the bound (rounding is monotonic) and fails it.
#include "IndexQuotient.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define XEMO_QUOTIENT_KERNELS 1
#endif

namespace {

inline double PlainRecursionStep(double y, double x, double a, double b, double d) {
    return (a * y + b * x) / d;
}

void PlainDivide(const double* a, double d, double* out, size_t n) {
    for (size_t i = 0; i < n; ++i)
        out[i] = a[i] / d;
}

void PlainRecursion(const double* x, size_t n, double y, double a, double b, double d, double* out) {
    for (size_t i = 0; i < n; ++i) {
        y = PlainRecursionStep(y, x[i], a, b, d);
        out[i] = y;
    }
}

#ifdef XEMO_QUOTIENT_KERNELS

constexpr uint64_t kExponent = 0x7FF0000000000000ULL;
constexpr uint64_t kMantissa = 0x000FFFFFFFFFFFFFULL;
constexpr uint64_t kUnit = 1ULL << 52;      // one step of the exponent field
constexpr uint64_t kLowest = 54ULL << 52;   // q below 2^-968 is left to the division
constexpr uint64_t kUlpShift = 52ULL << 52; // ulp(q) = 2^(exponent - 52)

// Whether q is the correctly rounded t / d, given the exact-or-large remainder r = t - q * d.
__attribute__((target("fma"))) inline bool Proven(double q, double r, double halfD) {
    uint64_t bits;
    std::memcpy(&bits, &q, sizeof(bits));
    const uint64_t e = bits & kExponent;
    if (e <= kLowest || e == kExponent) return false;
    uint64_t g = e - kUlpShift;
    if ((bits & kMantissa) == 0) g -= kUnit; // a power of two: the gap below is half the one above
    double gap;
    std::memcpy(&gap, &g, sizeof(gap));
    return std::fabs(r) < gap * halfD;
}

// Out of line, so that the loops do not divide ahead of need.
__attribute__((noinline)) double Divided(double t, double d) {
    return t / d;
}

__attribute__((target("fma"))) void FmaRecursion(const double* x, size_t n, double y, double a, double b,
                                                 double d, double* out) {
    const double k = 1.0 / d, halfD = d * 0.5;
    for (size_t i = 0; i < n; ++i) {
        double p = a * y;
        double s = b * x[i];
        double t = p + s;
        double q = t * k;
        double r = __builtin_fma(-q, d, t);
        q = __builtin_fma(r, k, q);
        r = __builtin_fma(-q, d, t);
        if (__builtin_expect(!Proven(q, r, halfD), 0)) q = Divided(t, d);
        y = q;
        out[i] = y;
    }
}

__attribute__((target("avx2,fma"))) void Avx2Divide(const double* a, double d, double* out, size_t n) {
    const double k = 1.0 / d;
    const __m256d vk = _mm256_set1_pd(k), vd = _mm256_set1_pd(d), vHalfD = _mm256_set1_pd(d * 0.5);
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
    const __m256i exponent = _mm256_set1_epi64x(static_cast<long long>(kExponent));
    const __m256i mantissa = _mm256_set1_epi64x(static_cast<long long>(kMantissa));
    const __m256i unit = _mm256_set1_epi64x(static_cast<long long>(kUnit));
    const __m256i lowest = _mm256_set1_epi64x(static_cast<long long>(kLowest));
    const __m256i ulpShift = _mm256_set1_epi64x(static_cast<long long>(kUlpShift));
    const __m256d zero = _mm256_setzero_pd();
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m256d t = _mm256_loadu_pd(a + i);
        __m256d q0 = _mm256_mul_pd(t, vk);
        __m256d r = _mm256_fnmadd_pd(q0, vd, t);
        __m256d q = _mm256_fmadd_pd(r, vk, q0);
        r = _mm256_fnmadd_pd(q, vd, t);
        __m256i bits = _mm256_castpd_si256(q);
        __m256i e = _mm256_and_si256(bits, exponent);
        __m256i powerOfTwo = _mm256_cmpeq_epi64(_mm256_and_si256(bits, mantissa), _mm256_setzero_si256());
        __m256i g = _mm256_sub_epi64(_mm256_sub_epi64(e, ulpShift), _mm256_and_si256(powerOfTwo, unit));
        __m256i inRange = _mm256_and_si256(_mm256_cmpgt_epi64(e, lowest), _mm256_cmpgt_epi64(exponent, e));
        __m256d bound = _mm256_mul_pd(_mm256_castsi256_pd(g), vHalfD);
        __m256d proven = _mm256_and_pd(_mm256_cmp_pd(_mm256_and_pd(r, absMask), bound, _CMP_LT_OQ),
                                       _mm256_castsi256_pd(inRange));
        // A zero quotient keeps the sign of t, as t * (1/d) does.
        __m256d isZero = _mm256_cmp_pd(t, zero, _CMP_EQ_OQ);
        _mm256_storeu_pd(out + i, _mm256_blendv_pd(q, q0, isZero));
        int done = _mm256_movemask_pd(_mm256_or_pd(proven, isZero));
        if (__builtin_expect(done != 0xF, 0)) {
            double held[4]; // out may be a
            _mm256_storeu_pd(held, t);
            for (int j = 0; j < 4; ++j)
                if (!(done >> j & 1)) out[i + j] = held[j] / d;
        }
    }
    PlainDivide(a + i, d, out + i, n - i);
}

__attribute__((target("avx512f"))) void Avx512Divide(const double* a, double d, double* out, size_t n) {
    const double k = 1.0 / d;
    const __m512d vk = _mm512_set1_pd(k), vd = _mm512_set1_pd(d), vHalfD = _mm512_set1_pd(d * 0.5);
    const __m512i exponent = _mm512_set1_epi64(static_cast<long long>(kExponent));
    const __m512i mantissa = _mm512_set1_epi64(static_cast<long long>(kMantissa));
    const __m512i unit = _mm512_set1_epi64(static_cast<long long>(kUnit));
    const __m512i lowest = _mm512_set1_epi64(static_cast<long long>(kLowest));
    const __m512i ulpShift = _mm512_set1_epi64(static_cast<long long>(kUlpShift));
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m512d t = _mm512_loadu_pd(a + i);
        __m512d q0 = _mm512_mul_pd(t, vk);
        __m512d r = _mm512_fnmadd_pd(q0, vd, t);
        __m512d q = _mm512_fmadd_pd(r, vk, q0);
        r = _mm512_fnmadd_pd(q, vd, t);
        __m512i bits = _mm512_castpd_si512(q);
        __m512i e = _mm512_and_si512(bits, exponent);
        __mmask8 powerOfTwo = _mm512_testn_epi64_mask(bits, mantissa);
        __m512i g = _mm512_sub_epi64(e, ulpShift);
        g = _mm512_mask_sub_epi64(g, powerOfTwo, g, unit);
        __mmask8 inRange = _mm512_cmpgt_epi64_mask(e, lowest) & _mm512_cmplt_epi64_mask(e, exponent);
        __m512d bound = _mm512_mul_pd(_mm512_castsi512_pd(g), vHalfD);
        __mmask8 proven = _mm512_mask_cmp_pd_mask(inRange, _mm512_abs_pd(r), bound, _CMP_LT_OQ);
        // A zero quotient keeps the sign of t, as t * (1/d) does.
        __mmask8 isZero = _mm512_cmp_pd_mask(t, _mm512_setzero_pd(), _CMP_EQ_OQ);
        _mm512_storeu_pd(out + i, _mm512_mask_blend_pd(isZero, q, q0));
        unsigned done = static_cast<unsigned>(proven | isZero);
        if (__builtin_expect(done != 0xFF, 0)) {
            double held[8]; // out may be a
            _mm512_storeu_pd(held, t);
            for (int j = 0; j < 8; ++j)
                if (!(done >> j & 1)) out[i + j] = held[j] / d;
        }
    }
    PlainDivide(a + i, d, out + i, n - i);
}

int DetectedLevel() {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("fma")) return 0;
    if (__builtin_cpu_supports("avx512f")) return 2;
    return __builtin_cpu_supports("avx2") ? 1 : 0;
}

#else

int DetectedLevel() {
    return 0;
}

#endif

int g_limit = 2;

int Level() {
    static const int detected = DetectedLevel();
    return detected < g_limit ? detected : g_limit;
}

} // namespace

int QuotientKernelLevel() {
    return Level();
}

void LimitQuotientKernels(int level) {
    g_limit = level;
}

bool IsWholeDivisor(double d) {
    return d >= 1.0 && d <= 2147483648.0 && d == std::floor(d);
}

void DivideByWhole(const double* a, double d, double* out, size_t n) {
#ifdef XEMO_QUOTIENT_KERNELS
    if (IsWholeDivisor(d)) {
        switch (Level()) {
        case 2:
            Avx512Divide(a, d, out, n);
            return;
        case 1:
            Avx2Divide(a, d, out, n);
            return;
        default:
            break;
        }
    }
#endif
    PlainDivide(a, d, out, n);
}

void LinearRecursion(const double* x, size_t n, double y, double a, double b, double d, double* out) {
#ifdef XEMO_QUOTIENT_KERNELS
    if (IsWholeDivisor(d) && Level() >= 1) {
        FmaRecursion(x, n, y, a, b, d, out);
        return;
    }
#endif
    PlainRecursion(x, n, y, a, b, d, out);
}

void SlidingMean(const double* x, size_t count, uint32_t n, double acc, double* out) {
    // The sums carry from one to the next; the quotients are then taken side by side.
    for (size_t i = 0; i < count; ++i) {
        acc += x[i] - x[i - n];
        out[i] = acc;
    }
    DivideByWhole(out, n, out, count);
}
