// Quotients by a whole number that are those of the division to the last bit, computed with
// multiplications and fused multiply-adds where the processor has them: divisions are slow and the
// averages of the whole-range evaluation divide at every bar. And the recursive averages' steps.
#pragma once

#include <cmath>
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

// The weights of a recursive average y = a * y' + b * x, each taken once from the average's
// parameters: EMA(X,N) is (2 * X + (N - 1) * Y') / (N + 1), SMA(X,N,M) is (M * X + (N - M) * Y') / N.
struct RecursionWeights {
    double a;
    double b;
};
inline RecursionWeights EmaWeights(double n) {
    return {(n - 1.0) / (n + 1.0), 2.0 / (n + 1.0)};
}
inline RecursionWeights SmaWeights(double n, double m) {
    return {(n - m) / n, m / n};
}

// One step of the recursion: a * y + (b * x) rounded once (a fused multiply-add), so the value is
// the same whether the processor fuses it or the library does, in the whole-range evaluation and
// in the bar-by-bar one.
inline double RecursionStep(double y, double x, RecursionWeights w) {
    return std::fma(w.a, y, w.b * x);
}

// The recursion over the n values of x from the value y before x[0]: out[i] is y after x[i], each
// step a RecursionStep; out may be x.
void LinearRecursion(const double* x, size_t n, double y, RecursionWeights w, double* out);

// Two such recursions side by side: the steps of one run while the other's wait.
void LinearRecursionPair(const double* x1, const double* x2, size_t n, double y1, double y2,
                         RecursionWeights w1, RecursionWeights w2, double* out1, double* out2);

// LinearRecursionPair that also divides the first by the second as it goes (RSI's
// SMA(..)/SMA(..)): quotient[i] = out1[i] / out2[i], 0 where out2[i] is 0, the division operator's value.
void LinearRecursionPairQuotient(const double* x1, const double* x2, size_t n, double y1, double y2,
                                 RecursionWeights w1, RecursionWeights w2, double* out1, double* out2,
                                 double* quotient);

// The recursion over the n prices of col (LinearRecursion with x[i] = price i), and two of them
// over the same prices.
void PriceRecursion(const PriceColumn& col, size_t n, double y, RecursionWeights w, double* out);
void PriceRecursionPair(const PriceColumn& col, size_t n, double y1, double y2, RecursionWeights w1,
                        RecursionWeights w2, double* out1, double* out2);

// The sums of each window of n values of x and of their squares, each added oldest first from 0 as
// a plain loop adds them (every square rounded before it is added): sum[k] = x[k] + .. + x[k + n - 1]
// and sumSq[k] likewise for k < count; x[0] .. x[count + n - 2] are read. The windows are taken
// several at a time where the processor has the wide registers, each in its own lane with the same
// operations in the same order, so every sum is that of the plain loop to the bit.
void WindowSums(const double* x, size_t count, uint32_t n, double* sum, double* sumSq);

// Two recursions over the n prices of col, their difference and a third recursion over it, in one
// pass (MACD's DIF and DEA): out1[i] and out2[i] the first two after price i (from y1 and y2),
// dif[i] = out1[i] - out2[i], and follow[i] the third after dif[i] (from y3). Each value is that of
// PriceRecursionPair, the subtraction and LinearRecursion over dif taken one after the other.
void PriceRecursionPairFollowed(const PriceColumn& col, size_t n, double y1, double y2, double y3,
                                RecursionWeights w1, RecursionWeights w2, RecursionWeights w3, double* out1,
                                double* out2, double* dif, double* follow);

// The kernels in use: 0 the division, 1 four quotients at a time, 2 eight at a time. Tests limit
// them to compare every kind the processor has with the division.
int QuotientKernelLevel();
void LimitQuotientKernels(int level);
