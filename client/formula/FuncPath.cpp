// Parabolic stop, zigzag and signal shaping: values that depend on the path of the series. SAR and
// SAR_XEMO advance a state record bar by bar; ZIG, BACKSET and FILTER work out the whole series on
// their first call in a pass and then read it.
#include "IndexBodies.h"
#include "IndexExpression.h"
#include "IndexFunctions.h"
#include "foundation/BaseLib.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

IndexCacheList g_sar(&IndexStatePool);
IndexCacheList g_sarXemo(&IndexStatePool);
IndexCacheList g_zig(&IndexStatePool, true);
IndexCacheList g_backSet(&IndexStatePool, true);
IndexCacheList g_filter(&IndexStatePool, true);

// ---- Parabolic stop.

struct SarFrame {
    uint32_t start, prev; // Wprev = start .. prev
    uint32_t curFrom;     // Wcur = curFrom .. t
    double hhPrev, llPrev, hhCur, llCur;
};

double HighestHigh(const IndexCalcContext* ctx, uint32_t from, uint32_t to) {
    int32_t h = ctx->bars[from].high;
    for (uint32_t i = from + 1; i <= to; ++i)
        h = std::max(h, int32_t{ctx->bars[i].high});
    return BarPrice(ctx, h);
}

double LowestLow(const IndexCalcContext* ctx, uint32_t from, uint32_t to) {
    int32_t l = ctx->bars[from].low;
    for (uint32_t i = from + 1; i <= to; ++i)
        l = std::min(l, int32_t{ctx->bars[i].low});
    return BarPrice(ctx, l);
}

SarFrame Frame(const IndexCalcContext* ctx, uint32_t n) {
    const uint32_t t = ctx->bar;
    SarFrame f;
    f.start = n < t ? t - n : 0;
    f.prev = t == 0 ? 0 : t - 1;
    f.curFrom = f.start + 1 < t ? f.start + 1 : t;
    f.hhPrev = HighestHigh(ctx, f.start, f.prev);
    f.llPrev = LowestLow(ctx, f.start, f.prev);
    f.hhCur = HighestHigh(ctx, f.curFrom, t);
    f.llCur = LowestLow(ctx, f.curFrom, t);
    return f;
}

struct SarSteps {
    double s;   // step
    double mx;  // limit
    double af0; // first acceleration factor
};

SarSteps Steps(const IndexCalcContext* ctx, CQzIndexFunctionParam* arg) {
    double s = arg->next->Evaluate(ctx) * 0.01;
    double mx = arg->next->next->Evaluate(ctx) * 0.01;
    return {s, mx, std::min(s, mx)};
}

// The window N: 0 for N <= 0 or a whole number of 0.
uint32_t SarWindow(const IndexCalcContext* ctx, CQzIndexFunctionParam* arg) {
    double n = arg->Evaluate(ctx);
    if (!(n > 0)) return 0;
    int64_t w = WholeNumber(n);
    return w > static_cast<int64_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(w);
}

// What both stops need at a bar: false (value 0) when the window is none.
bool SarPrepare(const IndexCalcContext* ctx, CQzIndexFunctionParam* arg, SarFrame* f, SarSteps* st) {
    uint32_t n = SarWindow(ctx, arg);
    if (n == 0) return false;
    *f = Frame(ctx, n);
    *st = Steps(ctx, arg);
    return true;
}

// Keeps the state for the next bar, unless t is the last one.
void KeepSar(IndexCacheList& list, const IndexCalcContext* ctx, const void* site, SarState* rec,
             const SarState& v) {
    bool last = ctx->bar + 1 == ctx->barCount;
    if (!rec && !last) rec = static_cast<SarState*>(list.Take(ctx, site));
    if (!rec) return;
    rec->state = v.state;
    rec->extremePoint = v.extremePoint;
    rec->accelerationFactor = v.accelerationFactor;
    rec->sar = v.sar;
    rec->lastBar = ctx->bar;
    if (last) list.Release(rec);
}

// The record of the previous bar with a known state; any other record is released.
SarState* PreviousSar(IndexCacheList& list, const IndexCalcContext* ctx, const void* site) {
    auto* rec = static_cast<SarState*>(list.Find(site));
    if (!rec) return nullptr;
    bool known = rec->state == SAR_STATE_UP_START || rec->state == SAR_STATE_DOWN_START ||
                 rec->state == SAR_STATE_UP || rec->state == SAR_STATE_DOWN;
    if (ctx->bar == rec->lastBar + 1 && known) return rec;
    list.Release(rec);
    return nullptr;
}

} // namespace

INDEX_BODY(FnSar) {
    g_sar.BeginCall(ctx);
    SarFrame f;
    SarSteps st;
    if (!SarPrepare(ctx, arg, &f, &st)) return 0.0;
    const uint32_t t = ctx->bar;
    const double high = BarPrice(ctx, ctx->bars[t].high), low = BarPrice(ctx, ctx->bars[t].low);
    SarState* rec = PreviousSar(g_sar, ctx, arg);
    SarState v{};
    if (rec) {
        v = *rec;
        switch (rec->state) {
        case SAR_STATE_UP_START:
            v.sar = f.llPrev;
            if (v.sar <= low) {
                v.state = SAR_STATE_UP, v.accelerationFactor = st.af0, v.extremePoint = f.hhCur;
            } else {
                v.state = SAR_STATE_DOWN_START;
            }
            break;
        case SAR_STATE_DOWN_START:
            v.sar = f.hhPrev;
            if (high <= v.sar) {
                v.state = SAR_STATE_DOWN, v.accelerationFactor = st.af0, v.extremePoint = f.llCur;
            } else {
                v.state = SAR_STATE_UP_START;
            }
            break;
        case SAR_STATE_UP:
            v.sar = rec->sar + rec->accelerationFactor * (rec->extremePoint - rec->sar);
            if (v.sar <= low) {
                if (high > rec->extremePoint)
                    v.accelerationFactor = std::min(rec->accelerationFactor + st.s, st.mx);
                v.extremePoint = f.hhCur;
            } else {
                v.state = SAR_STATE_DOWN_START;
            }
            break;
        default: // SAR_STATE_DOWN
            v.sar = rec->sar + rec->accelerationFactor * (rec->extremePoint - rec->sar);
            if (high <= v.sar) {
                if (low < rec->extremePoint)
                    v.accelerationFactor = std::min(rec->accelerationFactor + st.s, st.mx);
                v.extremePoint = f.llCur;
            } else {
                v.state = SAR_STATE_UP_START;
            }
            break;
        }
    } else if (ctx->bars[f.prev].close < ctx->bars[f.start].open) {
        v.sar = f.hhPrev;
        if (high <= v.sar) {
            v.state = SAR_STATE_DOWN, v.accelerationFactor = st.af0, v.extremePoint = f.llCur;
        } else {
            v.state = SAR_STATE_UP_START;
        }
    } else {
        v.sar = f.llPrev;
        if (v.sar <= low) {
            v.state = SAR_STATE_UP, v.accelerationFactor = st.af0, v.extremePoint = f.hhCur;
        } else {
            v.state = SAR_STATE_DOWN_START;
        }
    }
    KeepSar(g_sar, ctx, arg, rec, v);
    return v.sar;
}

// The traditional variant: tests against the close, extremes always over Wprev, and the stop moves
// toward the highest high in either trend.
INDEX_BODY(FnSarXemo) {
    g_sarXemo.BeginCall(ctx);
    SarFrame f;
    SarSteps st;
    if (!SarPrepare(ctx, arg, &f, &st)) return 0.0;
    const uint32_t t = ctx->bar;
    const KLineBar* b = ctx->bars;
    const double close = BarPrice(ctx, b[t].close);
    SarState* rec = PreviousSar(g_sarXemo, ctx, arg);
    SarState v{};
    // The fresh path sets the factor in both branches, so that no state goes on from an unset one.
    v.accelerationFactor = st.af0;
    auto rising = [&] { v.state = v.sar <= close ? SAR_STATE_UP : SAR_STATE_DOWN_START; };
    auto falling = [&] { v.state = close <= v.sar ? SAR_STATE_DOWN : SAR_STATE_UP_START; };
    if (rec) {
        v = *rec;
        switch (rec->state) {
        case SAR_STATE_UP_START:
            v.accelerationFactor = st.af0;
            v.sar = f.llPrev + v.accelerationFactor * (f.hhPrev - f.llPrev);
            rising();
            break;
        case SAR_STATE_DOWN_START:
            v.accelerationFactor = st.af0;
            v.sar = f.hhPrev;
            falling();
            break;
        case SAR_STATE_UP:
            if (t == 0 || b[t].high > b[t - 1].high)
                v.accelerationFactor = std::min(rec->accelerationFactor + st.s, st.mx);
            v.sar = rec->sar + v.accelerationFactor * (f.hhPrev - rec->sar);
            rising();
            break;
        default: // SAR_STATE_DOWN
            if (t == 0 || b[t].low < b[t - 1].low)
                v.accelerationFactor = std::min(rec->accelerationFactor + st.s, st.mx);
            v.sar = rec->sar + v.accelerationFactor * (f.hhPrev - rec->sar);
            falling();
            break;
        }
    } else if (b[f.prev].close < b[f.start].open) {
        v.sar = f.hhPrev;
        falling();
    } else {
        v.sar = f.llPrev + v.accelerationFactor * (f.hhPrev - f.llPrev);
        rising();
    }
    KeepSar(g_sarXemo, ctx, arg, rec, v);
    return v.sar;
}

// ---- Whole-series bodies.

namespace {

// The record of this call site for the pass, its arrays made by build() on the first call; null
// (with the message on bar 0) when the memory cannot be had.
template <typename Build>
WholeSeriesRecord* WholeSeries(IndexCacheList& list, const IndexCalcContext* ctx, const void* site,
                               Build build) {
    list.BeginCall(ctx);
    auto* rec = static_cast<WholeSeriesRecord*>(list.Find(site));
    if (rec) return rec;
    rec = static_cast<WholeSeriesRecord*>(list.Take(ctx, site));
    if (!rec || !build(rec)) {
        if (rec) list.Release(rec);
        ReportWholeSeriesMemoryError(ctx);
        return nullptr;
    }
    return rec;
}

// The value at the current bar read from the record; released at the last bar.
double ReadAndRelease(IndexCacheList& list, const IndexCalcContext* ctx, WholeSeriesRecord* rec, double v) {
    if (ctx->bar + 1 == ctx->barCount) list.Release(rec);
    return v;
}

uint8_t* BitArray(uint32_t bars) {
    return static_cast<uint8_t*>(MemAlloc((bars + 7) / 8));
}

bool Bit(const uint8_t* bits, uint32_t i) {
    return (bits[i >> 3] >> (i & 7)) & 1;
}

void SetBit(uint8_t* bits, uint32_t i) {
    bits[i >> 3] = static_cast<uint8_t>(bits[i >> 3] | (1u << (i & 7)));
}

// ZIG prices by K; with K = 4 the extreme of a leg and its extension use the high in a rise and the
// low in a fall, a reversal candidate the other one.
struct ZigPrices {
    uint32_t k;
    const KLineBar* bars;
    int32_t Of(uint32_t i) const {
        switch (k) {
        case 0:
            return bars[i].open;
        case 1:
            return bars[i].high;
        case 2:
            return bars[i].low;
        default:
            return bars[i].close;
        }
    }
    int32_t Extreme(uint32_t i, bool rising) const {
        return k == 4 ? (rising ? bars[i].high : bars[i].low) : Of(i);
    }
    int32_t Reversal(uint32_t i, bool rising) const {
        return k == 4 ? (rising ? bars[i].low : bars[i].high) : Of(i);
    }
};

// The relative move from ext to cur; a zero base measures no move.
double Move(int32_t from, int32_t to) {
    return from == 0 ? 0.0
                     : (static_cast<double>(to) - static_cast<double>(from)) / static_cast<double>(from);
}

uint32_t BuildZigPivots(const ZigPrices& z, uint32_t count, double p, ZigPivot* out) {
    const KLineBar* b = z.bars;
    uint32_t n = 0;
    if (count < 3) {
        for (uint32_t i = 0; i < count; ++i)
            out[n++] = ZigPivot{i, z.k == 4 ? b[i].close : z.Of(i)};
        return n;
    }
    uint32_t r0 = 0, r1 = 1;
    bool rising = b[r0].close <= b[r1].close;
    out[n++] = ZigPivot{0, z.Reversal(0, rising)};
    out[n++] = ZigPivot{1, z.Extreme(1, rising)};
    for (uint32_t i = 2; i < count; ++i) {
        rising = b[r0].close <= b[r1].close;
        int32_t ext = z.Extreme(r1, rising);
        int32_t cur = z.Reversal(i, rising);
        bool reversal = rising ? -Move(ext, cur) >= p : Move(ext, cur) >= p;
        if (reversal) {
            out[n++] = ZigPivot{i, cur};
            r0 = r1;
            r1 = i;
            continue;
        }
        int32_t extension = z.Extreme(i, rising);
        bool extends = rising ? extension >= ext : extension <= ext;
        if (i + 1 == count) {
            if (extends)
                out[n - 1] = ZigPivot{i, cur};
            else
                out[n++] = ZigPivot{i, cur};
        } else if (extends) {
            out[n - 1] = ZigPivot{i, extension};
            r1 = i;
        }
    }
    return n;
}

double ZigValue(const WholeSeriesRecord* rec, uint32_t t) {
    const ZigPivot* v = rec->pivots;
    const uint32_t n = rec->pivotCount;
    if (n == 0) return 0.0;
    if (t <= v[0].bar) return v[0].price;
    if (t >= v[n - 1].bar) return v[n - 1].price;
    uint32_t lo = 0, hi = n - 1; // v[lo].bar < t < v[hi].bar
    while (hi - lo > 1) {
        uint32_t mid = (lo + hi) / 2;
        if (v[mid].bar == t) return v[mid].price;
        if (v[mid].bar < t)
            lo = mid;
        else
            hi = mid;
    }
    return v[lo].price + (static_cast<double>(t) - v[lo].bar) *
                             (static_cast<double>(v[hi].price) - v[lo].price) /
                             (static_cast<double>(v[hi].bar) - v[lo].bar);
}

} // namespace

INDEX_BODY(FnZig) {
    if (ctx->barCount == 0) return 0.0;
    WholeSeriesRecord* rec = WholeSeries(g_zig, ctx, arg, [&](WholeSeriesRecord* r) {
        uint32_t k = WholeNumberUnsigned(arg->Evaluate(ctx));
        double p = arg->next->Evaluate(ctx) * 0.01;
        r->pivots = static_cast<ZigPivot*>(MemAlloc(sizeof(ZigPivot) * ctx->barCount));
        if (!r->pivots) return false;
        r->pivotCount = BuildZigPivots(ZigPrices{k > 4 ? 3 : k, ctx->bars}, ctx->barCount, p, r->pivots);
        return true;
    });
    if (!rec) return 0.0;
    return ReadAndRelease(g_zig, ctx, rec, ZigValue(rec, ctx->bar) / static_cast<double>(ctx->priceDivisor));
}

INDEX_BODY(FnBackSet) {
    if (ctx->barCount == 0) return 0.0;
    WholeSeriesRecord* rec = WholeSeries(g_backSet, ctx, arg, [&](WholeSeriesRecord* r) {
        r->bits = BitArray(ctx->barCount);
        if (!r->bits) return false;
        const uint32_t n = WholeNumberUnsigned(arg->next->Evaluate(ctx));
        IndexCalcContext c = *ctx;
        for (uint32_t i = 0; i < ctx->barCount; ++i) {
            c.bar = i;
            if (arg->Evaluate(&c) == 0) continue;
            // Earlier signals set whole runs ending at their bar: a set bit means the rest is set.
            for (uint32_t k = 0; k < n && k <= i && !Bit(r->bits, i - k); ++k)
                SetBit(r->bits, i - k);
        }
        return true;
    });
    if (!rec) return 0.0;
    return ReadAndRelease(g_backSet, ctx, rec, Bit(rec->bits, ctx->bar) ? 1.0 : 0.0);
}

INDEX_BODY(FnFilter) {
    if (ctx->barCount == 0) return 0.0;
    WholeSeriesRecord* rec = WholeSeries(g_filter, ctx, arg, [&](WholeSeriesRecord* r) {
        r->bits = BitArray(ctx->barCount);
        if (!r->bits) return false;
        // A negative window has no meaning: it would step the scan backwards; no bar passes then.
        const int64_t n = WholeNumber(arg->next->Evaluate(ctx));
        if (n < 0) return true;
        IndexCalcContext c = *ctx;
        for (uint64_t i = 0; i < ctx->barCount; ++i) {
            c.bar = static_cast<uint32_t>(i);
            if (arg->Evaluate(&c) != 0) {
                SetBit(r->bits, static_cast<uint32_t>(i));
                i += static_cast<uint64_t>(n);
            }
        }
        return true;
    });
    if (!rec) return 0.0;
    return ReadAndRelease(g_filter, ctx, rec, Bit(rec->bits, ctx->bar) ? 1.0 : 0.0);
}
