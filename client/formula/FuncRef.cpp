// Reference, recursive and crossing functions. The recursive averages and the condition trackers
// carry one value per call site from bar to bar; the crossing tests keep the last 512 pairs of
// their arguments. A record is only advanced by the next bar; any other call recomputes from the
// bars alone, so a calculation that starts anywhere gives the values of a full one.
#include "IndexBodies.h"
#include "IndexExpression.h"
#include "IndexFunctions.h"
#include "IndexQuotient.h"

#include <algorithm>
#include <cstdint>

namespace {

IndexCacheList g_ema(&IndexStatePool);
IndexCacheList g_sma(&IndexStatePool);
IndexCacheList g_dma(&IndexStatePool);
IndexCacheList g_valueWhen(&IndexStatePool);
IndexCacheList g_barsLast(&IndexStatePool);
IndexCacheList g_barsSince(&IndexStatePool);
IndexCacheList g_cross(&IndexSeriesPool);
IndexCacheList g_longCross(&IndexSeriesPool);

double EvalAt(const IndexCalcContext* ctx, CQzIndexExpression* x, uint32_t bar) {
    if (bar == ctx->bar) return x->Evaluate(ctx);
    IndexCalcContext c = *ctx;
    c.bar = bar;
    return x->Evaluate(&c);
}

// The record of this call site when it holds the previous bar; a stale record is released.
IndexStateRecord* Consecutive(IndexCacheList& list, const IndexCalcContext* ctx, const void* site) {
    auto* rec = static_cast<IndexStateRecord*>(list.Find(site));
    if (rec && ctx->bar == rec->lastBar + 1) return rec;
    if (rec) list.Release(rec);
    return nullptr;
}

// Stores the value of bar t: in the record that was advanced, or in a new one unless t is the last
// bar (the record would never be read again).
void Keep(IndexCacheList& list, const IndexCalcContext* ctx, const void* site, IndexStateRecord* rec,
          double v) {
    bool last = ctx->bar + 1 == ctx->barCount;
    if (!rec && !last) rec = static_cast<IndexStateRecord*>(list.Take(ctx, site));
    if (!rec) return;
    rec->value = v;
    rec->lastBar = ctx->bar;
    if (last) list.Release(rec);
}

// A body that carries one value from bar to bar: step(previous value) when the value of the bar
// before is at hand (the call site's record, or what the last calculation kept), else fresh() from
// the bars alone.
template <typename Step, typename Fresh>
double Tracker(IndexCacheList& list, const IndexCalcContext* ctx, CQzIndexFunctionParam* arg, Step step,
               Fresh fresh) {
    list.BeginCall(ctx);
    IndexStateRecord* rec = Consecutive(list, ctx, arg);
    double v = rec ? step(rec->value) : arg->checkpoint.Precedes(ctx) ? step(arg->checkpoint.value) : fresh();
    arg->checkpoint.Offer(ctx, ctx->bar, v);
    Keep(list, ctx, arg, rec, v);
    return v;
}

// One step of a recursive average from the previous value; the step of bar i.
using Step = double (*)(const IndexCalcContext* c, CQzIndexFunctionParam* arg, double prev, const void* data);

double Recursive(IndexCacheList& list, const IndexCalcContext* ctx, CQzIndexFunctionParam* arg, Step step,
                 const void* data) {
    return Tracker(
        list, ctx, arg, [&](double prev) { return step(ctx, arg, prev, data); },
        [&] {
            IndexCalcContext c = *ctx;
            c.bar = 0;
            double y = arg->Evaluate(&c);
            for (uint32_t i = 1; i <= ctx->bar; ++i) {
                arg->checkpoint.Offer(ctx, i - 1, y);
                c.bar = i;
                y = step(&c, arg, y, data);
            }
            return y;
        });
}

double EmaStep(const IndexCalcContext* c, CQzIndexFunctionParam* arg, double prev, const void*) {
    int64_t n = WholeNumber(arg->next->Evaluate(c));
    double x = arg->Evaluate(c);
    // N = -1 would divide by zero: the language gives such a bar 0.
    if (n == -1) return 0.0;
    return RecursionStep(prev, x, EmaWeights(static_cast<double>(n)));
}

double SmaStep(const IndexCalcContext* c, CQzIndexFunctionParam* arg, double prev, const void* data) {
    return RecursionStep(prev, arg->Evaluate(c), *static_cast<const RecursionWeights*>(data));
}

double DmaStep(const IndexCalcContext* c, CQzIndexFunctionParam* arg, double prev, const void*) {
    double a = arg->next->Evaluate(c);
    if (!(a > 0 && a <= 1)) return prev;
    return (1.0 - a) * prev + a * arg->Evaluate(c);
}

// ---- Crossing.

// Pairs of up to 512 consecutive bars ending at lastBar; bar b at slot (ringPos + b - oldest) % 512.
struct PairRing {
    double* a;
    double* b;
    uint32_t ringPos;
    uint32_t held;
    uint32_t lastBar;

    uint32_t Slot(uint32_t bar) const { return (ringPos + bar - (lastBar + 1 - held)) % kCrossRingSize; }
    bool Unequal(uint32_t bar) const { return a[Slot(bar)] != b[Slot(bar)]; }
    bool Below(uint32_t bar) const { return a[Slot(bar)] < b[Slot(bar)]; }
};

// A above B at t after staying at or below it over the n - 1 bars before, and below it at the first
// unequal bar from t - max(n, 1) back (at most 511 bars back from t).
double CrossResult(const PairRing& r, uint32_t t, uint32_t n) {
    uint32_t span = std::max<uint32_t>(n, 1);
    if (!(r.a[r.Slot(t)] > r.b[r.Slot(t)])) return 0.0;
    if (t < span) return 0.0;
    for (uint32_t i = 1; i < span; ++i)
        if (r.a[r.Slot(t - i)] > r.b[r.Slot(t - i)]) return 0.0;
    uint32_t lookBack = std::min<uint32_t>(t, kCrossRingSize - 1);
    for (uint32_t i = span; i <= lookBack; ++i)
        if (r.Unequal(t - i)) return r.Below(t - i) ? 1.0 : 0.0;
    return 0.0;
}

double Crossing(IndexCacheList& list, const IndexCalcContext* ctx, CQzIndexFunctionParam* arg, uint32_t n) {
    const uint32_t t = ctx->bar;
    const bool last = t + 1 == ctx->barCount;
    CQzIndexFunctionParam* a = arg;
    CQzIndexFunctionParam* b = arg->next;
    const uint32_t span = std::max<uint32_t>(n, 1);
    auto* rec = static_cast<CrossRingPair*>(list.Find(arg));
    if (rec && rec->span == span && t == rec->lastBar + 1) {
        double va = a->Evaluate(ctx), vb = b->Evaluate(ctx);
        uint32_t slot;
        if (rec->held < kCrossRingSize) {
            slot = (rec->ringPos + rec->held) % kCrossRingSize;
            ++rec->held;
        } else {
            slot = rec->ringPos;
            rec->ringPos = (rec->ringPos + 1) % kCrossRingSize;
        }
        rec->a[slot] = va;
        rec->b[slot] = vb;
        rec->lastBar = t;
        double r = CrossResult(PairRing{rec->a, rec->b, rec->ringPos, rec->held, t}, t, n);
        if (last) list.Release(rec);
        return r;
    }
    if (rec) list.Release(rec);
    rec = last ? nullptr : static_cast<CrossRingPair*>(list.Take(ctx, arg));
    double localA[kCrossRingSize], localB[kCrossRingSize];
    double* ra = rec ? rec->a : localA;
    double* rb = rec ? rec->b : localB;
    const uint32_t oldest = t >= kCrossRingSize - 1 ? t - (kCrossRingSize - 1) : 0;
    // Every bar the condition reads at t or any later bar may read: the span, and from below it down
    // to the first unequal pair. Later pairs below that one are never looked at.
    IndexCalcContext c = *ctx;
    for (uint32_t bar = t + 1; bar-- > oldest;) {
        c.bar = bar;
        double va = a->Evaluate(&c), vb = b->Evaluate(&c);
        ra[bar - oldest] = va;
        rb[bar - oldest] = vb;
        if (t - bar >= span && va != vb) break;
    }
    if (rec) {
        rec->ringPos = 0;
        rec->held = t - oldest + 1;
        rec->span = span;
        rec->lastBar = t;
    }
    return CrossResult(PairRing{ra, rb, 0, t - oldest + 1, t}, t, n);
}

} // namespace

INDEX_BODY(FnRef) {
    double nv = arg->next->Evaluate(ctx);
    if (nv < 0) return 0.0;
    uint32_t n = WholeNumberUnsigned(nv);
    return EvalAt(ctx, arg, n >= ctx->bar ? 0 : ctx->bar - n);
}

INDEX_BODY(FnRefX) {
    double nv = arg->next->Evaluate(ctx);
    if (nv < 0) return 0.0;
    uint64_t target = static_cast<uint64_t>(ctx->bar) + WholeNumberUnsigned(nv);
    uint32_t bar = target >= ctx->barCount ? ctx->barCount - 1 : static_cast<uint32_t>(target);
    return EvalAt(ctx, arg, bar);
}

INDEX_BODY(FnEma) {
    return Recursive(g_ema, ctx, arg, EmaStep, nullptr);
}

INDEX_BODY(FnSma) {
    g_sma.BeginCall(ctx);
    double nv = arg->next->Evaluate(ctx);
    double m = arg->next->next->Evaluate(ctx);
    if (!(nv > 0)) return 0.0;
    int64_t n = WholeNumber(nv);
    if (n == 0 || !(m > 0) || m > static_cast<double>(n)) return 0.0;
    const RecursionWeights w = SmaWeights(static_cast<double>(n), m);
    return Recursive(g_sma, ctx, arg, SmaStep, &w);
}

INDEX_BODY(FnDma) {
    return Recursive(g_dma, ctx, arg, DmaStep, nullptr);
}

INDEX_BODY(FnValueWhen) {
    return Tracker(
        g_valueWhen, ctx, arg,
        [&](double prev) { return arg->Evaluate(ctx) != 0 ? arg->next->Evaluate(ctx) : prev; },
        [&] {
            IndexCalcContext c = *ctx;
            for (uint32_t i = ctx->bar + 1; i-- > 0;) {
                c.bar = i;
                if (arg->Evaluate(&c) != 0) return arg->next->Evaluate(&c);
            }
            return 0.0;
        });
}

INDEX_BODY(FnBarsLast) {
    return Tracker(
        g_barsLast, ctx, arg, [&](double prev) { return arg->Evaluate(ctx) != 0 ? 0.0 : prev + 1.0; },
        [&] {
            // Bar 0 itself is not tested: a condition that never held gives the bars since the first.
            uint32_t i = ctx->bar;
            IndexCalcContext c = *ctx;
            for (; i > 0; --i) {
                c.bar = i;
                if (arg->Evaluate(&c) != 0) break;
            }
            return static_cast<double>(ctx->bar - i);
        });
}

INDEX_BODY(FnBarsSince) {
    return Tracker(
        g_barsSince, ctx, arg,
        [&](double prev) { return prev == 0 ? (arg->Evaluate(ctx) != 0 ? 1.0 : 0.0) : prev + 1.0; },
        [&] {
            IndexCalcContext c = *ctx;
            for (uint32_t f = 0; f <= ctx->bar; ++f) {
                c.bar = f;
                if (arg->Evaluate(&c) != 0) return static_cast<double>(ctx->bar - f + 1);
            }
            return 0.0;
        });
}

INDEX_BODY(FnCross) {
    g_cross.BeginCall(ctx);
    return Crossing(g_cross, ctx, arg, 0);
}

INDEX_BODY(FnLongCross) {
    g_longCross.BeginCall(ctx);
    uint32_t n = std::min<uint32_t>(WholeNumberUnsigned(arg->next->next->Evaluate(ctx)), kCrossRingSize - 1);
    return Crossing(g_longCross, ctx, arg, n);
}
