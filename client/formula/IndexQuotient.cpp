// The quotient q of t by a whole d is taken as t * k + t * kLo, k + kLo being 1/d to about 2^-106
// (one fused multiply-add after one product), and kept only when the remainder r = t - q * d (a
// fused multiply-add gives it exactly) proves it the correctly rounded quotient: |r| < d * g / 2,
// g the smaller of the gaps from q to its neighbours, puts t / d nearer q than any other number.
// Whatever is not proven that way (zeros, subnormal and non-finite values, a quotient within about
// 2^-105 of a rounding boundary) is divided as written, so every result is that of the division.
// The library is built without contraction of products and sums into fused operations, so that the
// sums here round as the plain code's do.
//
// The proof holds because, for d >= 2 (d = 1 gives q = t and r = 0), q is below t in magnitude, so
// t and q * d are whole multiples of ulp(q); a remainder below d * ulp(q) / 2 is then representable
// and computed exactly, and a larger one rounds to no less than the bound (rounding is monotonic)
// and fails it.
#include "IndexQuotient.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define XEMO_QUOTIENT_KERNELS 1
#endif

namespace {

// The element n places before i of an array whose pointer stands at least n elements into its buffer
// (the window sums read the value leaving the window there): a signed offset, never a wrapped one.
inline ptrdiff_t Back(size_t i, uint32_t n) {
    return static_cast<ptrdiff_t>(i) - static_cast<ptrdiff_t>(n);
}

void PlainDivide(const double* a, double d, double* out, size_t n) {
    for (size_t i = 0; i < n; ++i)
        out[i] = a[i] / d;
}

// Prices i .. n - 1 of the column.
void PlainPrices(const PriceColumn& col, size_t i, size_t n, double* out) {
    for (; i < n; ++i)
        out[i] = static_cast<double>(col.Raw(i)) / col.divisor;
}

// Values i .. count - 1 of PriceMeans.
void PlainPriceMeans(const PriceColumn& col, size_t i, size_t count, uint32_t n, double acc, double* x,
                     double* out) {
    const double m = n;
    for (; i < count; ++i) {
        x[i] = static_cast<double>(col.Raw(i)) / col.divisor;
        acc += x[i] - x[Back(i, n)];
        out[i] = acc / m;
    }
}

void PlainRecursion(const double* x, size_t n, double y, RecursionWeights w, double* out) {
    for (size_t i = 0; i < n; ++i) {
        y = RecursionStep(y, x[i], w);
        out[i] = y;
    }
}

void PlainRecursionPair(const double* x1, const double* x2, size_t n, double y1, double y2,
                        RecursionWeights w1, RecursionWeights w2, double* out1, double* out2) {
    for (size_t i = 0; i < n; ++i) {
        y1 = RecursionStep(y1, x1[i], w1);
        y2 = RecursionStep(y2, x2[i], w2);
        out1[i] = y1;
        out2[i] = y2;
    }
}

// Windows k .. count - 1 of WindowSums.
void PlainWindowSums(const double* x, size_t k, size_t count, uint32_t n, double* sum, double* sumSq) {
    for (; k < count; ++k) {
        double s = 0, q = 0;
        for (uint32_t i = 0; i < n; ++i) {
            s += x[k + i];
            q += x[k + i] * x[k + i];
        }
        sum[k] = s;
        sumSq[k] = q;
    }
}

void PlainRecursionPairQuotient(const double* x1, const double* x2, size_t n, double y1, double y2,
                                RecursionWeights w1, RecursionWeights w2, double* out1, double* out2,
                                double* quotient) {
    for (size_t i = 0; i < n; ++i) {
        y1 = RecursionStep(y1, x1[i], w1);
        y2 = RecursionStep(y2, x2[i], w2);
        out1[i] = y1;
        out2[i] = y2;
        const double q = y1 / y2;
        quotient[i] = y2 == 0.0 ? 0.0 : q;
    }
}

#ifdef XEMO_QUOTIENT_KERNELS

__attribute__((target("fma"))) void FmaRecursionPairQuotient(const double* x1, const double* x2, size_t n,
                                                             double y1, double y2, RecursionWeights w1,
                                                             RecursionWeights w2, double* out1, double* out2,
                                                             double* quotient) {
    for (size_t i = 0; i < n; ++i) {
        y1 = __builtin_fma(w1.a, y1, w1.b * x1[i]);
        y2 = __builtin_fma(w2.a, y2, w2.b * x2[i]);
        out1[i] = y1;
        out2[i] = y2;
        const double q = y1 / y2;
        quotient[i] = y2 == 0.0 ? 0.0 : q;
    }
}

// Sixteen windows at a time in Lanes-wide vectors (16 / Lanes of them, so that the additions of one
// wait for none of the others'), then the rest one by one.
#define XEMO_WINDOW_SUMS(Lanes)                                                                              \
    typedef double Vec __attribute__((vector_size(Lanes * 8)));                                            \
    constexpr size_t kVecs = 16 / Lanes;                                                                     \
    size_t k = 0;                                                                                            \
    for (; k + 16 <= count; k += 16) {                                                                       \
        Vec s[kVecs] = {}, q[kVecs] = {};                                                                    \
        for (uint32_t i = 0; i < n; ++i)                                                                     \
            for (size_t v = 0; v < kVecs; ++v) {                                                             \
                Vec a;                                                                                       \
                std::memcpy(&a, x + k + i + v * Lanes, sizeof(a));                                           \
                s[v] += a;                                                                                   \
                q[v] += a * a;                                                                               \
            }                                                                                                \
        for (size_t v = 0; v < kVecs; ++v) {                                                                 \
            std::memcpy(sum + k + v * Lanes, &s[v], sizeof(Vec));                                            \
            std::memcpy(sumSq + k + v * Lanes, &q[v], sizeof(Vec));                                          \
        }                                                                                                    \
    }                                                                                                        \
    _mm256_zeroupper();                                                                                      \
    PlainWindowSums(x, k, count, n, sum, sumSq)

__attribute__((target("avx2"))) void Avx2WindowSums(const double* x, size_t count, uint32_t n, double* sum,
                                                    double* sumSq) {
    XEMO_WINDOW_SUMS(4);
}

__attribute__((target("avx512f"))) void Avx512WindowSums(const double* x, size_t count, uint32_t n,
                                                         double* sum, double* sumSq) {
    XEMO_WINDOW_SUMS(8);
}

#undef XEMO_WINDOW_SUMS

constexpr uint64_t kExponent = 0x7FF0000000000000ULL;
constexpr uint64_t kMantissa = 0x000FFFFFFFFFFFFFULL;
constexpr uint64_t kUnit = 1ULL << 52;      // one step of the exponent field
constexpr uint64_t kLowest = 54ULL << 52;   // q below 2^-968 is left to the division
constexpr uint64_t kUlpShift = 52ULL << 52; // ulp(q) = 2^(exponent - 52)

// 1/d as the sum of two numbers: k, the rounded reciprocal, and kLo, the rounded rest.
struct Reciprocal {
    double k, kLo;
    __attribute__((target("fma"))) explicit Reciprocal(double by)
        : k(1.0 / by), kLo(__builtin_fma(-k, by, 1.0) / by) {}
};

// The recursions with the processor's fused multiply-add in place of the library's.
__attribute__((target("fma"))) void FmaRecursion(const double* x, size_t n, double y, RecursionWeights w,
                                                 double* out) {
    for (size_t i = 0; i < n; ++i) {
        y = __builtin_fma(w.a, y, w.b * x[i]);
        out[i] = y;
    }
}

__attribute__((target("fma"))) void FmaRecursionPair(const double* x1, const double* x2, size_t n, double y1,
                                                     double y2, RecursionWeights w1, RecursionWeights w2,
                                                     double* out1, double* out2) {
    for (size_t i = 0; i < n; ++i) {
        y1 = __builtin_fma(w1.a, y1, w1.b * x1[i]);
        y2 = __builtin_fma(w2.a, y2, w2.b * x2[i]);
        out1[i] = y1;
        out2[i] = y2;
    }
}

// The raw fields of bars i .. i + 7 of the column in one gather (the column's stride is below 2^28 bytes,
// see TakesGathers).
__attribute__((target("avx2"), always_inline)) inline __m256i Gather(const PriceColumn& col, size_t i) {
    const __m256i offsets =
        _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(static_cast<int>(col.stride)));
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(col.first + i * col.stride), offsets, 1);
}

// Four quotients by d at a time.
struct Avx2Quotients {
    __m256d k, kLo, d, halfD;
    __m256i exponent, mantissa, unit, lowest, ulpShift;
    double divisor;

    __attribute__((target("avx2,fma"))) explicit Avx2Quotients(double by)
        : k(_mm256_set1_pd(Reciprocal(by).k)), kLo(_mm256_set1_pd(Reciprocal(by).kLo)), d(_mm256_set1_pd(by)),
          halfD(_mm256_set1_pd(by * 0.5)), exponent(_mm256_set1_epi64x(static_cast<long long>(kExponent))),
          mantissa(_mm256_set1_epi64x(static_cast<long long>(kMantissa))),
          unit(_mm256_set1_epi64x(static_cast<long long>(kUnit))),
          lowest(_mm256_set1_epi64x(static_cast<long long>(kLowest))),
          ulpShift(_mm256_set1_epi64x(static_cast<long long>(kUlpShift))), divisor(by) {}

    // out[0 .. 3] = t / d.
    __attribute__((target("avx2,fma"), always_inline)) inline void Four(__m256d t, double* out) const {
        const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
        __m256d q = _mm256_fmadd_pd(t, k, _mm256_mul_pd(t, kLo));
        __m256d r = _mm256_fnmadd_pd(q, d, t);
        __m256i bits = _mm256_castpd_si256(q);
        __m256i e = _mm256_and_si256(bits, exponent);
        __m256i powerOfTwo = _mm256_cmpeq_epi64(_mm256_and_si256(bits, mantissa), _mm256_setzero_si256());
        __m256i g = _mm256_sub_epi64(_mm256_sub_epi64(e, ulpShift), _mm256_and_si256(powerOfTwo, unit));
        __m256i inRange = _mm256_and_si256(_mm256_cmpgt_epi64(e, lowest), _mm256_cmpgt_epi64(exponent, e));
        __m256d bound = _mm256_mul_pd(_mm256_castsi256_pd(g), halfD);
        __m256d proven = _mm256_and_pd(_mm256_cmp_pd(_mm256_and_pd(r, absMask), bound, _CMP_LT_OQ),
                                       _mm256_castsi256_pd(inRange));
        // A zero t is its own quotient, sign and all.
        __m256d isZero = _mm256_cmp_pd(t, _mm256_setzero_pd(), _CMP_EQ_OQ);
        _mm256_storeu_pd(out, _mm256_blendv_pd(q, t, isZero));
        int done = _mm256_movemask_pd(_mm256_or_pd(proven, isZero));
        if (__builtin_expect(done != 0xF, 0)) {
            double held[4];
            _mm256_storeu_pd(held, t);
            for (int j = 0; j < 4; ++j)
                if (!(done >> j & 1)) out[j] = held[j] / divisor;
        }
    }
    // t / d for whole numbers t below 2^31 in magnitude, which need no proof (see Prices below).
    __attribute__((target("avx2,fma"), always_inline)) inline __m256d WholeQuotients(__m256d t) const {
        return _mm256_fmadd_pd(t, k, _mm256_mul_pd(t, kLo));
    }
    // out[0 .. 7] = a[0 .. 7] / d; out may be a.
    __attribute__((target("avx2,fma"), always_inline)) inline void Eight(const double* a, double* out) const {
        Four(_mm256_loadu_pd(a), out);
        Four(_mm256_loadu_pd(a + 4), out + 4);
    }
    // out[0 .. 7] = the prices of bars 0 .. 7 of the column, taken in registers.
    __attribute__((target("avx2,fma"), always_inline)) inline void Prices(const PriceColumn& col, size_t i,
                                                                          double* out) const {
        const __m256i raw = Gather(col, i);
        __m256d lo = _mm256_cvtepi32_pd(_mm256_castsi256_si128(raw));
        __m256d hi = _mm256_cvtepi32_pd(_mm256_extracti128_si256(raw, 1));
        if (divisor == 1.0) {
            _mm256_storeu_pd(out, lo);
            _mm256_storeu_pd(out + 4, hi);
        } else {
            _mm256_storeu_pd(out, WholeQuotients(lo));
            _mm256_storeu_pd(out + 4, WholeQuotients(hi));
        }
    }
};

// Eight quotients by d at a time.
struct Avx512Quotients {
    __m512d k, kLo, d, halfD;
    __m512i exponent, mantissa, unit, lowest, ulpShift;
    double divisor;

    __attribute__((target("avx512f"))) explicit Avx512Quotients(double by)
        : k(_mm512_set1_pd(Reciprocal(by).k)), kLo(_mm512_set1_pd(Reciprocal(by).kLo)), d(_mm512_set1_pd(by)),
          halfD(_mm512_set1_pd(by * 0.5)), exponent(_mm512_set1_epi64(static_cast<long long>(kExponent))),
          mantissa(_mm512_set1_epi64(static_cast<long long>(kMantissa))),
          unit(_mm512_set1_epi64(static_cast<long long>(kUnit))),
          lowest(_mm512_set1_epi64(static_cast<long long>(kLowest))),
          ulpShift(_mm512_set1_epi64(static_cast<long long>(kUlpShift))), divisor(by) {}

    // out[0 .. 7] = a[0 .. 7] / d; out may be a.
    __attribute__((target("avx512f"), always_inline)) inline void Eight(const double* a, double* out) const {
        Eight(_mm512_loadu_pd(a), out);
    }
    // out[0 .. 7] = the prices of bars 0 .. 7 of the column, taken in registers.
    __attribute__((target("avx512f"), always_inline)) inline void Prices(const PriceColumn& col, size_t i,
                                                                         double* out) const {
        __m512d t = _mm512_maskz_cvtepi32_pd(0xFF, Gather(col, i));
        if (divisor == 1.0)
            _mm512_storeu_pd(out, t);
        else
            _mm512_storeu_pd(out, _mm512_fmadd_pd(t, k, _mm512_mul_pd(t, kLo)));
    }
    // out[0 .. 7] = t / d.
    __attribute__((target("avx512f"), always_inline)) inline void Eight(__m512d t, double* out) const {
        __m512d q = _mm512_fmadd_pd(t, k, _mm512_mul_pd(t, kLo));
        __m512d r = _mm512_fnmadd_pd(q, d, t);
        __m512i bits = _mm512_castpd_si512(q);
        __m512i e = _mm512_and_si512(bits, exponent);
        __mmask8 powerOfTwo = _mm512_testn_epi64_mask(bits, mantissa);
        __m512i g = _mm512_sub_epi64(e, ulpShift);
        g = _mm512_mask_sub_epi64(g, powerOfTwo, g, unit);
        __mmask8 inRange = _mm512_cmpgt_epi64_mask(e, lowest) & _mm512_cmplt_epi64_mask(e, exponent);
        __m512d bound = _mm512_mul_pd(_mm512_castsi512_pd(g), halfD);
        __mmask8 proven = _mm512_mask_cmp_pd_mask(inRange, _mm512_abs_pd(r), bound, _CMP_LT_OQ);
        // A zero t is its own quotient, sign and all.
        __mmask8 isZero = _mm512_cmp_pd_mask(t, _mm512_setzero_pd(), _CMP_EQ_OQ);
        _mm512_storeu_pd(out, _mm512_mask_blend_pd(isZero, q, t));
        unsigned done = static_cast<unsigned>(proven | isZero);
        if (__builtin_expect(done != 0xFF, 0)) {
            double held[8];
            _mm512_storeu_pd(held, t);
            for (int j = 0; j < 8; ++j)
                if (!(done >> j & 1)) out[j] = held[j] / divisor;
        }
    }
};

__attribute__((target("avx2,fma"))) void Avx2Divide(const double* a, double d, double* out, size_t n) {
    const Avx2Quotients by(d);
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        by.Four(_mm256_loadu_pd(a + i), out + i);
    _mm256_zeroupper(); // the plain code after this runs without penalty only so
    PlainDivide(a + i, d, out + i, n - i);
}

__attribute__((target("avx512f"))) void Avx512Divide(const double* a, double d, double* out, size_t n) {
    const Avx512Quotients by(d);
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        by.Eight(a + i, out + i);
    _mm256_zeroupper(); // the plain code after this runs without penalty only so
    PlainDivide(a + i, d, out + i, n - i);
}

// Prices and their window means in blocks of eight. The running sum alone carries from value to
// value; the prices of the block two ahead and the means of the block two behind are taken side by
// side meanwhile, so that the sum reads prices and the means read sums whose stores have left the
// store queue.
#define XEMO_PRICE_MEANS(Quotients)                                                                          \
    const Quotients byDivisor(col.divisor), byN(static_cast<double>(n));                                     \
    constexpr size_t kLag = 16;                                                                              \
    for (size_t j = 0; j < kLag && j + 8 <= count; j += 8)                                                   \
        byDivisor.Prices(col, j, x + j);                                                                     \
    size_t i = 0;                                                                                            \
    for (; i + 8 <= count; i += 8) {                                                                         \
        if (i + kLag + 8 <= count) byDivisor.Prices(col, i + kLag, x + i + kLag);                            \
        for (size_t j = i; j < i + 8; ++j) {                                                                 \
            acc += x[j] - x[Back(j, n)];                                                                     \
            out[j] = acc;                                                                                    \
        }                                                                                                    \
        if (i >= kLag) byN.Eight(out + (i - kLag), out + (i - kLag));                                        \
    }                                                                                                        \
    for (size_t j = i >= kLag ? i - kLag : 0; j < i; j += 8)                                                 \
        byN.Eight(out + j, out + j);                                                                         \
    _mm256_zeroupper();                                                                                      \
    PlainPriceMeans(col, i, count, n, acc, x, out)

// A price is a whole number t (|t| < 2^31) over a whole divisor d (d <= 2^31), and for those the
// quotient t * k + t * kLo is always the rounded t / d without the remainder's proof: it is off
// from t / d by about 2^-105 of it, while t / d is never nearer than 2^-85 of it to a point
// halfway between two doubles. (Such a point M has 54 significant bits; t - M * d is a whole
// multiple of ulp(M) / 2 that is not 0, so |t / d - M| >= ulp(M) / (2 * d). It is never 0: t / d
// equal to M would make t / d a binary fraction, so d's odd part would divide t and t / d would
// have no more than 31 significant bits.) A zero t gives +0, as the division does.
__attribute__((target("avx2,fma"))) void Avx2Prices(const PriceColumn& col, size_t n, double* out) {
    const Avx2Quotients byDivisor(col.divisor);
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        byDivisor.Prices(col, i, out + i);
    _mm256_zeroupper();
    PlainPrices(col, i, n, out);
}

__attribute__((target("avx512f"))) void Avx512Prices(const PriceColumn& col, size_t n, double* out) {
    const Avx512Quotients byDivisor(col.divisor);
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        byDivisor.Prices(col, i, out + i);
    _mm256_zeroupper();
    PlainPrices(col, i, n, out);
}

__attribute__((target("avx2,fma"))) void Avx2PriceMeans(const PriceColumn& col, size_t count, uint32_t n,
                                                        double acc, double* x, double* out) {
    XEMO_PRICE_MEANS(Avx2Quotients);
}

__attribute__((target("avx512f"))) void Avx512PriceMeans(const PriceColumn& col, size_t count, uint32_t n,
                                                         double acc, double* x, double* out) {
    XEMO_PRICE_MEANS(Avx512Quotients);
}

#undef XEMO_PRICE_MEANS

// Recursions over the prices of a column, the prices taken into out two blocks of eight ahead of
// the steps that read them and write the values over them: the steps' chain alone carries from
// bar to bar, and the prices fill the time it leaves idle. Two recursions read the same price.
#define XEMO_PRICE_RECURSIONS(Quotients, Steps)                                                              \
    const Quotients byDivisor(col.divisor);                                                                  \
    constexpr size_t kLag = 16;                                                                              \
    size_t filled = 0;                                                                                       \
    for (; filled < kLag && filled + 8 <= n; filled += 8)                                                    \
        byDivisor.Prices(col, filled, out1 + filled);                                                        \
    size_t i = 0;                                                                                            \
    for (; i + 8 <= n; i += 8) {                                                                             \
        if (filled + 8 <= n) {                                                                               \
            byDivisor.Prices(col, filled, out1 + filled);                                                    \
            filled += 8;                                                                                     \
        }                                                                                                    \
        for (size_t j = i; j < i + 8; ++j) {                                                                 \
            Steps;                                                                                           \
        }                                                                                                    \
    }                                                                                                        \
    _mm256_zeroupper();                                                                                      \
    for (size_t j = i; j < n; ++j) {                                                                         \
        if (j >= filled) out1[j] = static_cast<double>(col.Raw(j)) / col.divisor;                            \
        Steps;                                                                                               \
    }

#define XEMO_ONE_STEP                                                                                        \
    y1 = __builtin_fma(w1.a, y1, w1.b * out1[j]);                                                            \
    out1[j] = y1
#define XEMO_TWO_STEPS                                                                                       \
    const double p = out1[j];                                                                                \
    y1 = __builtin_fma(w1.a, y1, w1.b * p);                                                                  \
    y2 = __builtin_fma(w2.a, y2, w2.b * p);                                                                  \
    out1[j] = y1;                                                                                            \
    out2[j] = y2

__attribute__((target("avx2,fma"))) void Avx2PriceRecursion(const PriceColumn& col, size_t n, double y1,
                                                            RecursionWeights w1, double* out1) {
    XEMO_PRICE_RECURSIONS(Avx2Quotients, XEMO_ONE_STEP)
}

__attribute__((target("avx512f"))) void Avx512PriceRecursion(const PriceColumn& col, size_t n, double y1,
                                                             RecursionWeights w1, double* out1) {
    XEMO_PRICE_RECURSIONS(Avx512Quotients, XEMO_ONE_STEP)
}

__attribute__((target("avx2,fma"))) void Avx2PriceRecursionPair(const PriceColumn& col, size_t n, double y1,
                                                                double y2, RecursionWeights w1,
                                                                RecursionWeights w2, double* out1,
                                                                double* out2) {
    XEMO_PRICE_RECURSIONS(Avx2Quotients, XEMO_TWO_STEPS)
}

__attribute__((target("avx512f"))) void Avx512PriceRecursionPair(const PriceColumn& col, size_t n, double y1,
                                                                 double y2, RecursionWeights w1,
                                                                 RecursionWeights w2, double* out1,
                                                                 double* out2) {
    XEMO_PRICE_RECURSIONS(Avx512Quotients, XEMO_TWO_STEPS)
}

#define XEMO_FOLLOWED_STEPS                                                                                  \
    const double p = out1[j];                                                                                \
    y1 = __builtin_fma(w1.a, y1, w1.b * p);                                                                  \
    y2 = __builtin_fma(w2.a, y2, w2.b * p);                                                                  \
    out1[j] = y1;                                                                                            \
    out2[j] = y2;                                                                                            \
    const double d = y1 - y2;                                                                                \
    dif[j] = d;                                                                                              \
    y3 = __builtin_fma(w3.a, y3, w3.b * d);                                                                  \
    follow[j] = y3

__attribute__((target("avx2,fma"))) void Avx2PriceRecursionPairFollowed(
    const PriceColumn& col, size_t n, double y1, double y2, double y3, RecursionWeights w1, RecursionWeights w2,
    RecursionWeights w3, double* out1, double* out2, double* dif, double* follow) {
    XEMO_PRICE_RECURSIONS(Avx2Quotients, XEMO_FOLLOWED_STEPS)
}

__attribute__((target("avx512f"))) void Avx512PriceRecursionPairFollowed(
    const PriceColumn& col, size_t n, double y1, double y2, double y3, RecursionWeights w1, RecursionWeights w2,
    RecursionWeights w3, double* out1, double* out2, double* dif, double* follow) {
    XEMO_PRICE_RECURSIONS(Avx512Quotients, XEMO_FOLLOWED_STEPS)
}

#undef XEMO_FOLLOWED_STEPS
#undef XEMO_TWO_STEPS
#undef XEMO_ONE_STEP
#undef XEMO_PRICE_RECURSIONS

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

// The kernels take eight fields of a column in one gather, their offsets as 32-bit numbers.
bool TakesGathers(const PriceColumn& col) {
    return col.stride < (size_t(1) << 28);
}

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

void LinearRecursion(const double* x, size_t n, double y, RecursionWeights w, double* out) {
#ifdef XEMO_QUOTIENT_KERNELS
    if (Level() >= 1) {
        FmaRecursion(x, n, y, w, out);
        return;
    }
#endif
    PlainRecursion(x, n, y, w, out);
}

void WindowSums(const double* x, size_t count, uint32_t n, double* sum, double* sumSq) {
#ifdef XEMO_QUOTIENT_KERNELS
    switch (Level()) {
    case 2:
        Avx512WindowSums(x, count, n, sum, sumSq);
        return;
    case 1:
        Avx2WindowSums(x, count, n, sum, sumSq);
        return;
    default:
        break;
    }
#endif
    PlainWindowSums(x, 0, count, n, sum, sumSq);
}

void SlidingMean(const double* x, size_t count, uint32_t n, double acc, double* out) {
    // The sums carry from one to the next; the quotients are then taken side by side.
    for (size_t i = 0; i < count; ++i) {
        acc += x[i] - x[Back(i, n)];
        out[i] = acc;
    }
    DivideByWhole(out, n, out, count);
}

void PriceMeans(const PriceColumn& col, size_t count, uint32_t n, double acc, double* x, double* out) {
#ifdef XEMO_QUOTIENT_KERNELS
    if (n >= 1 && IsWholeDivisor(col.divisor) && TakesGathers(col)) {
        switch (Level()) {
        case 2:
            Avx512PriceMeans(col, count, n, acc, x, out);
            return;
        case 1:
            Avx2PriceMeans(col, count, n, acc, x, out);
            return;
        default:
            break;
        }
    }
#endif
    PlainPriceMeans(col, 0, count, n, acc, x, out);
}

void LinearRecursionPair(const double* x1, const double* x2, size_t n, double y1, double y2,
                         RecursionWeights w1, RecursionWeights w2, double* out1, double* out2) {
#ifdef XEMO_QUOTIENT_KERNELS
    if (Level() >= 1) {
        FmaRecursionPair(x1, x2, n, y1, y2, w1, w2, out1, out2);
        return;
    }
#endif
    PlainRecursionPair(x1, x2, n, y1, y2, w1, w2, out1, out2);
}

void Prices(const PriceColumn& col, size_t n, double* out) {
#ifdef XEMO_QUOTIENT_KERNELS
    if (IsWholeDivisor(col.divisor) && TakesGathers(col)) {
        switch (Level()) {
        case 2:
            Avx512Prices(col, n, out);
            return;
        case 1:
            Avx2Prices(col, n, out);
            return;
        default:
            break;
        }
    }
#endif
    PlainPrices(col, 0, n, out);
}

void PriceRecursion(const PriceColumn& col, size_t n, double y, RecursionWeights w, double* out) {
#ifdef XEMO_QUOTIENT_KERNELS
    if (IsWholeDivisor(col.divisor) && TakesGathers(col)) {
        switch (Level()) {
        case 2:
            Avx512PriceRecursion(col, n, y, w, out);
            return;
        case 1:
            Avx2PriceRecursion(col, n, y, w, out);
            return;
        default:
            break;
        }
    }
#endif
    PlainPrices(col, 0, n, out);
    LinearRecursion(out, n, y, w, out);
}

void PriceRecursionPair(const PriceColumn& col, size_t n, double y1, double y2, RecursionWeights w1,
                        RecursionWeights w2, double* out1, double* out2) {
#ifdef XEMO_QUOTIENT_KERNELS
    if (IsWholeDivisor(col.divisor) && TakesGathers(col)) {
        switch (Level()) {
        case 2:
            Avx512PriceRecursionPair(col, n, y1, y2, w1, w2, out1, out2);
            return;
        case 1:
            Avx2PriceRecursionPair(col, n, y1, y2, w1, w2, out1, out2);
            return;
        default:
            break;
        }
    }
#endif
    PlainPrices(col, 0, n, out1);
    LinearRecursionPair(out1, out1, n, y1, y2, w1, w2, out1, out2);
}

void PriceRecursionPairFollowed(const PriceColumn& col, size_t n, double y1, double y2, double y3,
                                RecursionWeights w1, RecursionWeights w2, RecursionWeights w3, double* out1,
                                double* out2, double* dif, double* follow) {
#ifdef XEMO_QUOTIENT_KERNELS
    if (IsWholeDivisor(col.divisor) && TakesGathers(col)) {
        switch (Level()) {
        case 2:
            Avx512PriceRecursionPairFollowed(col, n, y1, y2, y3, w1, w2, w3, out1, out2, dif, follow);
            return;
        case 1:
            Avx2PriceRecursionPairFollowed(col, n, y1, y2, y3, w1, w2, w3, out1, out2, dif, follow);
            return;
        default:
            break;
        }
    }
#endif
    PriceRecursionPair(col, n, y1, y2, w1, w2, out1, out2);
    for (size_t i = 0; i < n; ++i)
        dif[i] = out1[i] - out2[i];
    LinearRecursion(dif, n, y3, w3, follow);
}

void LinearRecursionPairQuotient(const double* x1, const double* x2, size_t n, double y1, double y2,
                                 RecursionWeights w1, RecursionWeights w2, double* out1, double* out2,
                                 double* quotient) {
#ifdef XEMO_QUOTIENT_KERNELS
    if (Level() >= 1) {
        FmaRecursionPairQuotient(x1, x2, n, y1, y2, w1, w2, out1, out2, quotient);
        return;
    }
#endif
    PlainRecursionPairQuotient(x1, x2, n, y1, y2, w1, w2, out1, out2, quotient);
}
