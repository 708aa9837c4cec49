// Quotients by a whole number that are those of the division to the last bit, computed with
// multiplications and fused multiply-adds where the processor has them: divisions are slow and the
// averages of the whole-range evaluation divide at every bar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Whether the divisor is a whole number the multiplying forms take: 1 .. 2^31. Any other divisor
// is divided as written.
bool IsWholeDivisor(double d);

// out[i] = a[i] / d for i < n; out may be a.
void DivideByWhole(const double* a, double d, double* out, size_t n);

// The means of a window of n values sliding over x: out[i] = (acc += x[i] - x[i - n]) / n for
// i < count, acc the sum of the n values before x[0] to begin with (x[-n] .. x[count - n - 1] are
// read); out does not overlap x.
void SlidingMean(const double* x, size_t count, uint32_t n, double acc, double* out);

// A field of the bars as prices: price i is Raw(i) / divisor.
struct PriceColumn {
    const unsigned char* first = nullptr; // the field of bar 0
    size_t stride = 0;                    // bytes from one bar to the next
    double divisor = 1;

    int32_t Raw(size_t i) const {
        int32_t v;
        std::memcpy(&v, first + i * stride, sizeof(v));
        return v;
    }
};

// out[i] = price i of the column for i < n.
void Prices(const PriceColumn& col, size_t n, double* out);

// SlidingMean over the prices of col, which also go into x: x[i] = price i, out[i] = (acc += x[i]
// - x[i - n]) / n for i < count (x[-n] .. x[-1] hold the prices before).
void PriceMeans(const PriceColumn& col, size_t count, uint32_t n, double acc, double* x, double* out);

// The recursion y = (a * y + b * x[i]) / d over the n values of x, from the value y before x[0]:
// out[i] is y after x[i], each step rounded as written (a product, a product, their sum, the
// quotient); out may be x.
void LinearRecursion(const double* x, size_t n, double y, double a, double b, double d, double* out);

// Two such recursions side by side, weights w = {a, b, d} each: the additions of one run while the
// other's wait.
void LinearRecursionPair(const double* x1, const double* x2, size_t n, double y1, double y2,
                         const double w1[3], const double w2[3], double* out1, double* out2);

// The kernels in use: 0 the division, 1 four quotients at a time, 2 eight at a time. Tests limit
// them to compare every kind the processor has with the division.
int QuotientKernelLevel();
void LimitQuotientKernels(int level);
