// Arithmetic, mathematical and logical functions: point-wise, each argument evaluated at most once
// at the current bar, guarded so that no domain error reaches the calculation.
#include "IndexBodies.h"
#include "IndexExpression.h"
#include "IndexFunctions.h"

#include <cmath>

namespace {

double X(const IndexCalcContext* ctx, CQzIndexFunctionParam* arg) {
    return arg->Evaluate(ctx);
}

// Rounds toward zero: -2.7 goes through ceil to -2, 2.7 through floor to 2.
double IntPart(double x) {
    return x < 0 ? std::ceil(x) : std::floor(x);
}

// Where the mathematics has no value (ASIN, ACOS outside [-1, 1], a negative base with a fractional
// exponent, TAN at its poles) the calculation goes on with 0.
double Finite(double v) {
    // Infinities are caught as well as NaN, so an overflowing power also becomes 0.
    return std::isfinite(v) ? v : 0.0;
}

} // namespace

INDEX_BODY(FnAbs) {
    return std::fabs(X(ctx, arg));
}
INDEX_BODY(FnSqrt) {
    double x = X(ctx, arg);
    // The test is also false for NaN, so that gives 0 too.
    return x > 0 ? std::sqrt(x) : 0.0;
}
INDEX_BODY(FnLn) {
    double x = X(ctx, arg);
    // Zero is excluded along with the negatives, since its logarithm is minus infinity.
    return x > 0 ? std::log(x) : 0.0;
}
INDEX_BODY(FnLog) {
    double x = X(ctx, arg);
    return x > 0 ? std::log10(x) : 0.0;
}
INDEX_BODY(FnExp) {
    return std::exp(X(ctx, arg));
}
INDEX_BODY(FnSin) {
    return std::sin(X(ctx, arg));
}
INDEX_BODY(FnCos) {
    return std::cos(X(ctx, arg));
}
INDEX_BODY(FnTan) {
    return Finite(std::tan(X(ctx, arg)));
}
INDEX_BODY(FnAsin) {
    return Finite(std::asin(X(ctx, arg)));
}
INDEX_BODY(FnAcos) {
    return Finite(std::acos(X(ctx, arg)));
}
INDEX_BODY(FnAtan) {
    return std::atan(X(ctx, arg));
}
INDEX_BODY(FnCeiling) {
    return std::ceil(X(ctx, arg));
}
INDEX_BODY(FnFloor) {
    return std::floor(X(ctx, arg));
}
INDEX_BODY(FnIntPart) {
    return IntPart(X(ctx, arg));
}
INDEX_BODY(FnFracPart) {
    double x = X(ctx, arg);
    // The fraction keeps the sign of the argument: -2.75 - (-2) = -0.75.
    return x - IntPart(x);
}
INDEX_BODY(FnReverse) {
    // Subtracting from 0.0 turns a zero into +0, where a unary minus would give -0.
    return 0.0 - X(ctx, arg);
}
INDEX_BODY(FnSgn) {
    double x = X(ctx, arg);
    return x == 0 ? 0.0 : x < 0 ? -1.0 : 1.0;
}
INDEX_BODY(FnNot) {
    return X(ctx, arg) == 0 ? 1.0 : 0.0;
}

// B first: a zero divisor leaves A unevaluated.
INDEX_BODY(FnMod) {
    double b = arg->next->Evaluate(ctx);
    if (b == 0) return 0.0;
    // The remainder takes the sign of A, not of B: A = -7, B = 3 gives -1.
    return std::fmod(arg->Evaluate(ctx), b);
}
INDEX_BODY(FnPow) {
    double a = arg->Evaluate(ctx);
    double b = arg->next->Evaluate(ctx);
    if (a == 0 && b < 0) return 0.0;
    return Finite(std::pow(a, b));
}

INDEX_BODY(FnMax) {
    double r = arg->Evaluate(ctx);
    // Walks the argument chain to its end, so the number of arguments is open; the first one must
    // exist.
    for (CQzIndexFunctionParam* a = arg->next; a; a = a->next) {
        double v = a->Evaluate(ctx);
        if (v > r) r = v;
    }
    return r;
}
INDEX_BODY(FnMin) {
    double r = arg->Evaluate(ctx);
    for (CQzIndexFunctionParam* a = arg->next; a; a = a->next) {
        double v = a->Evaluate(ctx);
        if (v < r) r = v;
    }
    return r;
}

INDEX_BODY(FnIf) {
    CQzIndexFunctionParam* a = arg->next;
    // Only the chosen branch is evaluated; a function that keeps state from bar to bar, such as
    // SAR, is not advanced by this call when it sits in the other one.
    return arg->Evaluate(ctx) != 0 ? a->Evaluate(ctx) : a->next->Evaluate(ctx);
}

INDEX_BODY(FnRange) {
    double a = arg->Evaluate(ctx);
    double b = arg->next->Evaluate(ctx);
    // A below the lower bound settles the result, and the third argument stays unevaluated. Both
    // bounds are inclusive.
    if (b > a) return 0.0;
    return a <= arg->next->next->Evaluate(ctx) ? 1.0 : 0.0;
}

INDEX_BODY(FnBetween) {
    double a = arg->Evaluate(ctx);
    double b = arg->next->Evaluate(ctx);
    double c = arg->next->next->Evaluate(ctx);
    // The bounds may come in either order: A = 5, B = 8, C = 2 passes by the second half.
    return (b <= a && a <= c) || (c <= a && a <= b) ? 1.0 : 0.0;
}

INDEX_BODY(FnColorRgb) {
    auto component = [&](CQzIndexFunctionParam* p) {
        // Adding 0.5 rounds to nearest; the mask then wraps instead of clamping, so 300 becomes
        // 44.
        return static_cast<uint32_t>(static_cast<uint64_t>(WholeNumber(p->Evaluate(ctx) + 0.5)) & 0xFF);
    };
    uint32_t r = component(arg);
    uint32_t g = component(arg->next);
    uint32_t b = component(arg->next->next);
    // Red is the low byte: (255, 128, 0) gives 255 + 32768 = 33023.
    return static_cast<double>(r + g * 256 + b * 65536);
}
