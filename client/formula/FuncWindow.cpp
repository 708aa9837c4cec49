// Moving-window statistics. Each call site keeps a ring of the window's values (one record per call
// site and pass), so that while the bars come in order X is evaluated once per bar: SUM, COUNT and
// MA keep a running sum, WMA, HHV, LLV and the deviation family rescan the stored values.
#include "IndexBodies.h"
#include "IndexExpression.h"
#include "IndexFunctions.h"

#include <cmath>
#include <cstdint>

namespace {

// Functions at the bottom pass a kind and a cache list of their own to Windowed or Deviation,
// which read N at the current bar and look up the call site's record. If that record has the same
// window and ends at the previous bar, it is advanced by one value; otherwise it is released and
// the window is evaluated again from the bars. The refill goes into a new record when the window
// fits the ring and a later bar can use it, else into locals. N = 0 means all bars so far:
// Windowed hands it to Cumulative, while Deviation treats it as a growing window.
enum class Win { Sum, Count, Ma, Wma, Hhv, Llv };
enum class Dev { AveDev, DevSq, Var, VarP };

// Windowed and Cumulative cast records of the first six lists to IndexWindowRing, and Deviation
// casts those of the last four to IndexLongWindowRing, so a list's pool has to match the routine
// it is passed to.
IndexCacheList g_sum(&IndexSeriesPool);
IndexCacheList g_count(&IndexSeriesPool);
IndexCacheList g_ma(&IndexSeriesPool);
IndexCacheList g_wma(&IndexSeriesPool);
IndexCacheList g_hhv(&IndexSeriesPool);
IndexCacheList g_llv(&IndexSeriesPool);
IndexCacheList g_aveDev(&IndexLongSeriesPool);
IndexCacheList g_devSq(&IndexLongSeriesPool);
IndexCacheList g_var(&IndexLongSeriesPool);
IndexCacheList g_varP(&IndexLongSeriesPool);

// The window length: N truncated, saturated to 32 bits; false for a negative (or NaN) N.
bool WindowLength(double n, uint32_t* out) {
    if (!(n >= 0)) return false;
    // A fraction below one truncates to 0 and so selects the whole-series form: 0.5 acts as N = 0,
    // while -0.5 has already been refused.
    int64_t w = WholeNumber(n);
    *out = w > static_cast<int64_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(w);
    return true;
}

// First bar of the n-bar window ending at t, cut off at bar 0: t = 9, n = 4 gives 6, and t = 2, n
// = 4 gives 0. The comparison comes first because the unsigned subtraction would wrap.
uint32_t WindowStart(uint32_t t, uint32_t n) {
    return t + 1 < n ? 0 : t + 1 - n;
}

// m(m+1)/2 without overflow.
double TriangleNumber(uint64_t m) {
    // The even one of the two factors is halved before multiplying: m = 4 gives 5 * 2 = 10, m = 5
    // gives 5 * 2 + 5 = 15.
    return static_cast<double>(m % 2 == 0 ? (m + 1) * (m / 2) : m * ((m - 1) / 2) + m);
}

// COUNT stores 1 or 0 instead of X, so the running sum is the count and a leaving value subtracts
// exactly what it added.
double StoredValue(Win k, double x) {
    return k == Win::Count ? (x != 0 ? 1.0 : 0.0) : x;
}

// The result over m values read oldest first through at(i).
template <typename At> double WindowResult(Win k, uint32_t m, double acc, At at) {
    switch (k) {
    case Win::Sum:
    case Win::Count:
        return acc;
    case Win::Ma:
        return m ? acc / m : 0.0;
    case Win::Wma: {
        // The oldest value weighs 1 and the newest m: 10, 20, 30 give (10 + 40 + 90) / 6 = 23.33.
        double s = 0;
        for (uint32_t i = 0; i < m; ++i)
            s += (i + 1) * at(i);
        return m ? s / TriangleNumber(m) : 0.0;
    }
    case Win::Hhv: {
        // Reads at(0) unconditionally, so m must be at least 1; Windowed ensures this by sending n
        // = 0 elsewhere.
        double r = at(0);
        for (uint32_t i = 1; i < m; ++i)
            if (at(i) > r) r = at(i);
        return r;
    }
    case Win::Llv: {
        double r = at(0);
        for (uint32_t i = 1; i < m; ++i)
            if (at(i) < r) r = at(i);
        return r;
    }
    }
    return 0.0;
}

// The cumulative forms (N = 0): acc over bars 0 .. t, advanced by one bar at a time.
double Accumulate(Win k, double acc, double x, uint32_t t) {
    switch (k) {
    case Win::Sum:
    case Win::Ma:
        return acc + x;
    case Win::Count:
        return acc + (x != 0 ? 1.0 : 0.0);
    case Win::Wma:
        // With the window anchored at bar 0 a bar's weight never changes, so earlier terms stay
        // valid. In a moving window every weight shifts, which is why that form rescans.
        return acc + (static_cast<double>(t) + 1.0) * x;
    case Win::Hhv:
        // Bar 0 seeds the extreme; the initial acc of 0 would otherwise win over a series of
        // negative values.
        return t == 0 || x > acc ? x : acc;
    case Win::Llv:
        return t == 0 || x < acc ? x : acc;
    }
    return acc;
}

// Division happens only here, so the stored acc remains a plain sum that the next bar can extend.
double CumulativeResult(Win k, double acc, uint32_t t) {
    switch (k) {
    case Win::Ma:
        return acc / (static_cast<double>(t) + 1.0);
    case Win::Wma:
        return acc / TriangleNumber(static_cast<uint64_t>(t) + 1);
    default:
        return acc;
    }
}

double Cumulative(Win k, IndexCacheList& list, const IndexCalcContext* ctx, CQzIndexFunctionParam* x,
                  IndexWindowRing* rec) {
    const uint32_t t = ctx->bar;
    const bool last = t + 1 == ctx->barCount;
    double acc;
    // A record left by a nonzero N holds a sum over a limited window, so it cannot be continued
    // here even if its bar is the previous one.
    if (rec && rec->window == 0 && t == rec->lastBar + 1) {
        acc = Accumulate(k, rec->acc, x->Evaluate(ctx), t);
    } else {
        if (rec) list.Release(rec);
        rec = nullptr;
        acc = 0;
        IndexCalcContext c = *ctx;
        for (uint32_t i = 0; i <= t; ++i) {
            c.bar = i;
            acc = Accumulate(k, acc, x->Evaluate(&c), i);
        }
        if (!last) rec = static_cast<IndexWindowRing*>(list.Take(ctx, x));
        if (rec) rec->window = 0;
    }
    if (rec) {
        rec->acc = acc;
        rec->lastBar = t;
        if (last) list.Release(rec);
    }
    return CumulativeResult(k, acc, t);
}

double Windowed(Win k, IndexCacheList& list, const IndexCalcContext* ctx, CQzIndexFunctionParam* x) {
    list.BeginCall(ctx);
    uint32_t n = 0;
    if (!WindowLength(x->next->Evaluate(ctx), &n)) return 0.0;
    auto* rec = static_cast<IndexWindowRing*>(list.Find(x));
    if (n == 0) return Cumulative(k, list, ctx, x, rec);

    const uint32_t t = ctx->bar;
    const bool last = t + 1 == ctx->barCount;
    const uint32_t s = WindowStart(t, n);
    // Near the start m is smaller than n, and results cover just the bars there are: at t = 2 with
    // n = 5, MA divides by 3.
    const uint32_t m = t - s + 1;
    if (rec && rec->window == n && t == rec->lastBar + 1) {
        // One new value: into the next free slot while the window fills, over the oldest once full.
        double v = StoredValue(k, x->Evaluate(ctx));
        // The fill level follows from lastBar and is not stored: lastBar = 2 and n = 5 give 3 held
        // values, so the new one goes 3 slots after ringPos.
        uint32_t held = rec->lastBar - WindowStart(rec->lastBar, n) + 1;
        if (held < n) {
            rec->ring[(rec->ringPos + held) % kRingSize] = v;
            rec->acc += v;
        } else {
            // Read before the write below: when n equals kRingSize, the new value lands in this
            // same slot.
            double leaving = rec->ring[rec->ringPos];
            rec->ringPos = (rec->ringPos + 1) % kRingSize;
            rec->ring[(rec->ringPos + n - 1) % kRingSize] = v;
            rec->acc += v - leaving;
        }
        rec->lastBar = t;
        const uint32_t pos = rec->ringPos;
        double r =
            WindowResult(k, m, rec->acc, [rec, pos](uint32_t i) { return rec->ring[(pos + i) % kRingSize]; });
        // Release comes after the result, since WindowResult reads the ring.
        if (last) list.Release(rec);
        return r;
    }
    if (rec) list.Release(rec);
    rec = nullptr;
    if (n <= kRingSize && !last) rec = static_cast<IndexWindowRing*>(list.Take(ctx, x));
    if (rec) {
        rec->ringPos = 0;
        rec->window = n;
        double acc = 0;
        IndexCalcContext c = *ctx;
        for (uint32_t i = 0; i < m; ++i) {
            c.bar = s + i;
            double v = StoredValue(k, x->Evaluate(&c));
            rec->ring[i] = v;
            acc += v;
        }
        rec->acc = acc;
        return WindowResult(k, m, acc, [rec](uint32_t i) { return rec->ring[i]; });
    }
    // Without a record the window is evaluated afresh; its values are streamed, not stored.
    IndexCalcContext c = *ctx;
    double acc = 0, weighted = 0, extreme = 0;
    for (uint32_t i = 0; i < m; ++i) {
        c.bar = s + i;
        double v = StoredValue(k, x->Evaluate(&c));
        acc += v;
        weighted += (i + 1) * v;
        // The first value seeds the extreme, whatever its sign.
        if (i == 0 || (k == Win::Hhv ? v > extreme : v < extreme)) extreme = v;
    }
    switch (k) {
    case Win::Wma:
        return weighted / TriangleNumber(m);
    case Win::Hhv:
    case Win::Llv:
        return extreme;
    default:
        // Just Sum, Count and Ma get here, and they use acc alone, so the dummy accessor is not
        // called.
        return WindowResult(k, m, acc, [](uint32_t) { return 0.0; });
    }
}

// ---- Deviation family.

double DevResult(Dev k, uint32_t m, double sum, double sumSq, double absDev, double sqDev) {
    // Taken as double so that the products below cannot wrap in 32 bits.
    double md = m;
    switch (k) {
    case Dev::AveDev:
        return absDev / md;
    case Dev::DevSq:
        return sqDev;
    case Dev::Var:
        // Divides by m - 1, hence the separate answer for one value. For 1, 2, 3: (3 * 14 - 36) /
        // (3 * 2) = 1, where VarP gives 6 / 9 = 0.67.
        return m == 1 ? 0.0 : (md * sumSq - sum * sum) / (md * (md - 1));
    case Dev::VarP:
        return (md * sumSq - sum * sum) / (md * md);
    }
    return 0.0;
}

template <typename At> double DevOverValues(Dev k, uint32_t m, At at) {
    double sum = 0, sumSq = 0;
    for (uint32_t i = 0; i < m; ++i) {
        double v = at(i);
        sum += v;
        sumSq += v * v;
    }
    double absDev = 0, sqDev = 0;
    // Deviations need the finished mean, so they take a second pass; the variances work from the
    // sums alone. For 1, 2, 6 the mean is 3, absDev 6 and sqDev 14.
    if (k == Dev::AveDev || k == Dev::DevSq) {
        double mean = sum / m;
        for (uint32_t i = 0; i < m; ++i) {
            double d = at(i) - mean;
            absDev += std::fabs(d);
            sqDev += d * d;
        }
    }
    return DevResult(k, m, sum, sumSq, absDev, sqDev);
}

double Deviation(Dev k, IndexCacheList& list, const IndexCalcContext* ctx, CQzIndexFunctionParam* x) {
    list.BeginCall(ctx);
    uint32_t given = 0;
    if (!WindowLength(x->next->Evaluate(ctx), &given)) return 0.0;
    const uint32_t t = ctx->bar;
    const bool last = t + 1 == ctx->barCount;
    // N = 0: the whole series up to t, a window that grows by one every bar.
    const uint32_t n = given == 0 ? t + 1 : given;
    const uint32_t s = WindowStart(t, n);
    const uint32_t m = t - s + 1;
    auto* rec = static_cast<IndexLongWindowRing*>(list.Find(x));
    // The record is matched on the N given, because for N = 0 the effective n differs at each bar.
    // Once that growing window exceeds kLongRingSize, the record is dropped and later bars are
    // evaluated without a ring.
    if (rec && n <= kLongRingSize && rec->window == given && t == rec->lastBar + 1) {
        double v = x->Evaluate(ctx);
        // For N = 0 the previous window was one bar shorter, so held comes out as n - 1 and the
        // value is appended; nothing leaves.
        uint32_t prevN = given == 0 ? rec->lastBar + 1 : n;
        uint32_t held = rec->lastBar - WindowStart(rec->lastBar, prevN) + 1;
        if (held < n) {
            rec->ring[(rec->ringPos + held) % kLongRingSize] = v;
        } else {
            rec->ringPos = (rec->ringPos + 1) % kLongRingSize;
            rec->ring[(rec->ringPos + n - 1) % kLongRingSize] = v;
        }
        rec->lastBar = t;
        const uint32_t pos = rec->ringPos;
        double r =
            DevOverValues(k, m, [rec, pos](uint32_t i) { return rec->ring[(pos + i) % kLongRingSize]; });
        if (last) list.Release(rec);
        return r;
    }
    if (rec) list.Release(rec);
    rec = nullptr;
    if (n <= kLongRingSize && !last) rec = static_cast<IndexLongWindowRing*>(list.Take(ctx, x));
    IndexCalcContext c = *ctx;
    if (rec) {
        rec->ringPos = 0;
        rec->window = given;
        for (uint32_t i = 0; i < m; ++i) {
            c.bar = s + i;
            rec->ring[i] = x->Evaluate(&c);
        }
        return DevOverValues(k, m, [rec](uint32_t i) { return rec->ring[i]; });
    }
    // No ring: one pass for the sums, a second one over the bars for the deviations.
    double sum = 0, sumSq = 0;
    for (uint32_t i = 0; i < m; ++i) {
        c.bar = s + i;
        double v = x->Evaluate(&c);
        sum += v;
        sumSq += v * v;
    }
    double absDev = 0, sqDev = 0;
    if (k == Dev::AveDev || k == Dev::DevSq) {
        double mean = sum / m;
        // X is evaluated a second time for each bar here, as no values were stored.
        for (uint32_t i = 0; i < m; ++i) {
            c.bar = s + i;
            double d = x->Evaluate(&c) - mean;
            absDev += std::fabs(d);
            sqDev += d * d;
        }
    }
    return DevResult(k, m, sum, sumSq, absDev, sqDev);
}

} // namespace

INDEX_BODY(FnSum) {
    return Windowed(Win::Sum, g_sum, ctx, arg);
}
INDEX_BODY(FnCount) {
    return Windowed(Win::Count, g_count, ctx, arg);
}
INDEX_BODY(FnMa) {
    return Windowed(Win::Ma, g_ma, ctx, arg);
}
INDEX_BODY(FnWma) {
    return Windowed(Win::Wma, g_wma, ctx, arg);
}
INDEX_BODY(FnHhv) {
    return Windowed(Win::Hhv, g_hhv, ctx, arg);
}
INDEX_BODY(FnLlv) {
    return Windowed(Win::Llv, g_llv, ctx, arg);
}
INDEX_BODY(FnAveDev) {
    return Deviation(Dev::AveDev, g_aveDev, ctx, arg);
}
INDEX_BODY(FnDevSq) {
    return Deviation(Dev::DevSq, g_devSq, ctx, arg);
}
INDEX_BODY(FnVar) {
    return Deviation(Dev::Var, g_var, ctx, arg);
}
INDEX_BODY(FnVarP) {
    return Deviation(Dev::VarP, g_varP, ctx, arg);
}
INDEX_BODY(FnStd) {
    double v = FnVar(ctx, arg);
    // Rounding in the difference of two large products can leave a variance slightly below zero;
    // the test turns that, and NaN, into 0 before the root.
    return v > 0 ? std::sqrt(v) : 0.0;
}
INDEX_BODY(FnStdP) {
    double v = FnVarP(ctx, arg);
    return v > 0 ? std::sqrt(v) : 0.0;
}
