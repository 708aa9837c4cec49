// Whole-range evaluation. Work arrays come from one process-wide arena that grows to the largest
// calculation and is then reused, like the rest of the engine's state it is used by one
// calculation at a time.
#include "IndexSeries.h"

#include "IndexBodies.h"
#include "IndexFunctions.h"
#include "IndexQuotient.h"
#include "Qzindex.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

bool IndexSeriesEvaluation = true;

namespace {

class Arena {
public:
    struct Mark {
        size_t block;
        size_t used;
    };
    Mark GetMark() const { return {current_, blocks_.empty() ? 0 : blocks_[current_].used}; }
    void Release(Mark m) {
        for (size_t b = m.block + 1; b < blocks_.size(); ++b)
            blocks_[b].used = 0;
        if (!blocks_.empty()) blocks_[m.block].used = m.used;
        current_ = m.block;
    }
    double* Alloc(size_t n) {
        n = std::max<size_t>(n, 1);
        while (current_ < blocks_.size()) {
            Block& b = blocks_[current_];
            if (b.size - b.used >= n) {
                double* p = b.data.get() + b.used;
                b.used += n;
                return p;
            }
            if (current_ + 1 == blocks_.size()) break;
            ++current_;
            blocks_[current_].used = 0;
        }
        size_t size = std::max<size_t>(n, 1 << 16);
        blocks_.push_back(Block{std::make_unique<double[]>(size), size, n});
        current_ = blocks_.size() - 1;
        return blocks_.back().data.get();
    }

private:
    struct Block {
        std::unique_ptr<double[]> data;
        size_t size;
        size_t used;
    };
    std::vector<Block> blocks_;
    size_t current_ = 0;
};

Arena g_arena;

// Releases what was taken from the arena in a scope.
struct ArenaScope {
    Arena::Mark mark = g_arena.GetMark();
    ~ArenaScope() { g_arena.Release(mark); }
};

// The prices the evaluation of a line has taken, by field (close, open, high, low): valid for the
// range of the line's evaluation only, while it runs, and for the next lines over the same bars and
// range while the calculation that evaluates them is open (SeriesPass).
struct PriceCache {
    std::vector<double> values[4];
    bool taken[4] = {};
    // What they were taken for: the pass of the calculation (0: none open), the bars and the range.
    uint64_t pass = 0;
    const KLineBar* bars = nullptr;
    uint32_t lo = 0, hi = 0;
    int64_t divisor = 0;
};
PriceCache g_prices;
uint64_t g_openPass = 0, g_lastPass = 0;

class SeriesEval;
// Two calls of EMA or SMA that are recursions with fixed weights: both run side by side into out1
// and out2 (their additions interleaved); false when one is no such call (nothing evaluated) or
// when X cannot be evaluated (*failed set).
// With quotient, also out1 / out2 into it as the division operator takes it (0 where out2 is 0).
bool RecursionPair(SeriesEval& ev, CQzIndexExpressionFunction* f1, CQzIndexExpressionFunction* f2,
                   uint32_t lo, uint32_t hi, double* out1, double* out2, bool* failed, double* quotient);
bool IsRecursionCall(const CQzIndexExpressionFunction* f);
using SeriesBody = bool (*)(SeriesEval& ev, CQzIndexFunctionParam* arg, uint32_t lo, uint32_t hi,
                            double* out);
SeriesBody FindSeriesBody(IndexFunctionBody body);

// One operand of the evaluation stack: an array over the range, or one value for every bar.
struct Operand {
    const double* data;
    double scalar;
    bool isScalar;
    bool writable; // data is a work array of this evaluation
    double At(uint32_t i) const { return isScalar ? scalar : data[i]; }
};

class SeriesEval {
public:
    // lo and hi: the range of the line's evaluation.
    SeriesEval(const IndexCalcContext& ctx, int32_t self, uint32_t lo, uint32_t hi)
        : ctx_(ctx), self_(self), lo_(lo), hi_(hi) {
        PriceCache& c = g_prices;
        if (g_openPass != 0 && c.pass == g_openPass && c.bars == ctx.bars && c.lo == lo && c.hi == hi &&
            c.divisor == static_cast<int64_t>(ctx.priceDivisor))
            return;
        for (bool& t : c.taken)
            t = false;
        c.pass = g_openPass;
        c.bars = ctx.bars;
        c.lo = lo;
        c.hi = hi;
        c.divisor = static_cast<int64_t>(ctx.priceDivisor);
    }

    bool Eval(CQzIndexExpression* e, uint32_t lo, uint32_t hi, double* out);
    // The value of an expression that reads neither bars nor lines (constants and parameters).
    bool Constant(CQzIndexExpression* e, double* v);
    // Whether the expression is one of the bars' prices (CLOSE, OPEN, HIGH, LOW), and which.
    bool PriceColumnOf(CQzIndexExpression* e, PriceColumn* column) const;
    // The values of bars lo .. hi - 1 of the line that the expression is alone, where they can be
    // read in place; nullptr for any other expression.
    const double* LineValues(CQzIndexExpression* e, uint32_t lo, uint32_t hi);
    double* Alloc(size_t n) { return g_arena.Alloc(n); }
    const IndexCalcContext& Ctx() const { return ctx_; }

    // CachedPrices of an expression that is a lone call.
    const double* CachedPricesOf(CQzIndexExpression* e, uint32_t lo, uint32_t hi) {
        if (e->tokenCount != 1 || e->tokens[0].type != TOKEN_FUNCTION) return nullptr;
        CQzIndexExpressionFunction* f = e->GetFunction(e->tokens[0].index);
        return f ? CachedPrices(f, lo, hi) : nullptr;
    }

private:
    bool OperandOf(CQzIndexExpression* e, const IndexToken& t, uint32_t lo, uint32_t hi, Operand* out);
    // The prices of bars lo .. hi - 1 when the call is one of CLOSE, OPEN, HIGH and LOW: taken from the
    // bars once per evaluation of a line over its range, as in SMA(MAX(C-LC,0),6,1)/SMA(ABS(C-LC),6,1),
    // then read where they are (they are not to be written). Null for any other call or range.
    const double* CachedPrices(CQzIndexExpressionFunction* f, uint32_t lo, uint32_t hi);

    const IndexCalcContext& ctx_;
    int32_t self_;
    uint32_t lo_, hi_;
};

const double* SeriesEval::CachedPrices(CQzIndexExpressionFunction* f, uint32_t lo, uint32_t hi) {
    const IndexFunctionBody bodies[4] = {FnClose, FnOpen, FnHigh, FnLow};
    const size_t offsets[4] = {offsetof(KLineBar, close), offsetof(KLineBar, open), offsetof(KLineBar, high),
                               offsetof(KLineBar, low)};
    if (lo != lo_ || hi != hi_) return nullptr;
    for (int k = 0; k < 4; ++k) {
        if (f->body != bodies[k]) continue;
        std::vector<double>& v = g_prices.values[k];
        if (!g_prices.taken[k]) {
            v.resize(hi - lo);
            PriceColumn column;
            column.first = reinterpret_cast<const unsigned char*>(ctx_.bars + lo) + offsets[k];
            column.stride = sizeof(KLineBar);
            column.divisor = static_cast<double>(ctx_.priceDivisor);
            Prices(column, hi - lo, v.data());
            g_prices.taken[k] = true;
        }
        return v.data();
    }
    return nullptr;
}

bool SeriesEval::Constant(CQzIndexExpression* e, double* v) {
    for (uint32_t i = 0; i < e->tokenCount; ++i) {
        uint8_t t = e->tokens[i].type;
        if (t != TOKEN_CONSTANT && t != TOKEN_PARAM && t != TOKEN_OPERATOR) return false;
    }
    *v = e->Evaluate(&ctx_);
    return true;
}

const double* SeriesEval::LineValues(CQzIndexExpression* e, uint32_t lo, uint32_t hi) {
    if (e->tokenCount != 1 || e->tokens[0].type != TOKEN_LINE) return nullptr;
    Operand v;
    if (!OperandOf(e, e->tokens[0], lo, hi, &v) || v.isScalar) return nullptr;
    return v.data;
}

bool SeriesEval::PriceColumnOf(CQzIndexExpression* e, PriceColumn* column) const {
    if (e->tokenCount != 1 || e->tokens[0].type != TOKEN_FUNCTION) return false;
    CQzIndexExpressionFunction* f = e->GetFunction(e->tokens[0].index);
    if (!f) return false;
    size_t offset;
    if (f->body == FnClose)
        offset = offsetof(KLineBar, close);
    else if (f->body == FnOpen)
        offset = offsetof(KLineBar, open);
    else if (f->body == FnHigh)
        offset = offsetof(KLineBar, high);
    else if (f->body == FnLow)
        offset = offsetof(KLineBar, low);
    else
        return false;
    column->first = reinterpret_cast<const unsigned char*>(ctx_.bars) + offset;
    column->stride = sizeof(KLineBar);
    column->divisor = static_cast<double>(ctx_.priceDivisor);
    return true;
}

bool SeriesEval::OperandOf(CQzIndexExpression* e, const IndexToken& t, uint32_t lo, uint32_t hi,
                           Operand* out) {
    *out = Operand{nullptr, 0.0, true, false};
    switch (t.type) {
    case TOKEN_CONSTANT:
        out->scalar = t.number;
        return true;
    case TOKEN_PARAM:
    case TOKEN_TEXT:
        out->scalar = e->GetOperand(t, &ctx_);
        return true;
    case TOKEN_LINE: {
        if (t.index < 0 || t.index == self_ || !ctx_.index) return false;
        CQzIndexVariable* line = ctx_.index->GetVariable(t.index);
        if (!line || !line->values || line->capacity < hi) return false;
        if (line->style >= STYLE_KSTICK && line->style <= STYLE_POINTFIGURE) return true; // reads as 0
        out->data = static_cast<const double*>(line->values) + lo;
        out->isScalar = false;
        return true;
    }
    case TOKEN_FUNCTION: {
        CQzIndexExpressionFunction* f = e->GetFunction(t.index);
        SeriesBody body = f ? FindSeriesBody(f->body) : nullptr;
        if (!body) return false;
        if (const double* prices = CachedPrices(f, lo, hi)) {
            *out = Operand{prices, 0.0, false, false};
            return true;
        }
        double* data = Alloc(hi - lo);
        if (!body(*this, f->params, lo, hi, data)) return false;
        *out = Operand{data, 0.0, false, true};
        return true;
    }
    default:
        return false;
    }
}

template <typename F>
inline void CombineLoops(const Operand& l, const Operand& r, uint32_t n, double* out, F f) {
    if (l.isScalar && r.isScalar) {
        double v = f(l.scalar, r.scalar);
        std::fill(out, out + n, v);
    } else if (l.isScalar) {
        const double a = l.scalar;
        const double* b = r.data;
        for (uint32_t i = 0; i < n; ++i)
            out[i] = f(a, b[i]);
    } else if (r.isScalar) {
        const double* a = l.data;
        const double b = r.scalar;
        for (uint32_t i = 0; i < n; ++i)
            out[i] = f(a[i], b);
    } else {
        const double* a = l.data;
        const double* b = r.data;
        for (uint32_t i = 0; i < n; ++i)
            out[i] = f(a[i], b[i]);
    }
}

// The operators bar by bar; the loops are taken four values at a time where the processor has
// the wide registers (the values are those of the plain loops: each is one rounded operation).
struct Operators {
    template <typename F>
    static void Plain(const Operand& l, const Operand& r, uint32_t n, double* out, F f) {
        CombineLoops(l, r, n, out, f);
    }
    template <typename F>
    __attribute__((target("avx2"))) static void Wide(const Operand& l, const Operand& r, uint32_t n,
                                                     double* out, F f) {
        CombineLoops(l, r, n, out, f);
    }
};

template <typename F> void Combine(const Operand& l, const Operand& r, uint32_t n, double* out, F f) {
    if (QuotientKernelLevel() >= 1)
        Operators::Wide(l, r, n, out, f);
    else
        Operators::Plain(l, r, n, out, f);
}

// The four arithmetic operators, as ApplyOperator takes them.
struct Mul {
    double operator()(double a, double b) const { return a * b; }
};
struct Add {
    double operator()(double a, double b) const { return a + b; }
};
struct Sub {
    double operator()(double a, double b) const { return a - b; }
};
struct Div {
    double operator()(double a, double b) const {
        const double q = a / b;
        return b == 0.0 ? 0.0 : q;
    }
};

template <typename F1, typename F2>
void CombineThen(const Operand& l, const Operand& r, double c, uint32_t n, double* out) {
    Combine(l, r, n, out, [c](double a, double b) { return F2()(F1()(a, b), c); });
}

template <typename F1> bool CombineThen(uint8_t op2, const Operand& l, const Operand& r, double c, uint32_t n, double* out) {
    switch (op2) {
    case OP_MUL:
        CombineThen<F1, Mul>(l, r, c, n, out);
        return true;
    case OP_ADD:
        CombineThen<F1, Add>(l, r, c, n, out);
        return true;
    case OP_SUB:
        CombineThen<F1, Sub>(l, r, c, n, out);
        return true;
    case OP_DIV:
        CombineThen<F1, Div>(l, r, c, n, out);
        return true;
    default:
        return false;
    }
}

// (l op1 r) op2 c in one pass, both arithmetic operators, each value rounded as the two passes round
// it, as in MACD's (DIF-DEA)*2; false (nothing written) for other operators.
bool ApplyOperatorThen(uint8_t op1, uint8_t op2, const Operand& l, const Operand& r, double c, uint32_t n,
                       double* out) {
    switch (op1) {
    case OP_MUL:
        return CombineThen<Mul>(op2, l, r, c, n, out);
    case OP_ADD:
        return CombineThen<Add>(op2, l, r, c, n, out);
    case OP_SUB:
        return CombineThen<Sub>(op2, l, r, c, n, out);
    case OP_DIV:
        return CombineThen<Div>(op2, l, r, c, n, out);
    default:
        return false;
    }
}

bool ApplyOperator(uint8_t op, const Operand& l, const Operand& r, uint32_t n, double* out) {
    switch (op) {
    case OP_MUL:
        Combine(l, r, n, out, [](double a, double b) { return a * b; });
        return true;
    case OP_ADD:
        Combine(l, r, n, out, [](double a, double b) { return a + b; });
        return true;
    case OP_SUB:
        Combine(l, r, n, out, [](double a, double b) { return a - b; });
        return true;
    case OP_DIV:
        // The quotient is taken at every bar and dropped where the divisor is 0, so that the loop
        // takes several bars at a time.
        Combine(l, r, n, out, [](double a, double b) {
            const double q = a / b;
            return b == 0.0 ? 0.0 : q;
        });
        return true;
    case OP_LT:
        Combine(l, r, n, out, [](double a, double b) { return a < b ? 1.0 : 0.0; });
        return true;
    case OP_GT:
        Combine(l, r, n, out, [](double a, double b) { return a > b ? 1.0 : 0.0; });
        return true;
    case OP_LE:
        Combine(l, r, n, out, [](double a, double b) { return a <= b ? 1.0 : 0.0; });
        return true;
    case OP_GE:
        Combine(l, r, n, out, [](double a, double b) { return a >= b ? 1.0 : 0.0; });
        return true;
    case OP_EQ:
        Combine(l, r, n, out, [](double a, double b) { return a == b ? 1.0 : 0.0; });
        return true;
    case OP_NE:
        Combine(l, r, n, out, [](double a, double b) { return a != b ? 1.0 : 0.0; });
        return true;
    case OP_AND:
        Combine(l, r, n, out, [](double a, double b) { return a == 0.0 ? 0.0 : (b != 0.0 ? 1.0 : 0.0); });
        return true;
    case OP_OR:
        Combine(l, r, n, out, [](double a, double b) { return a != 0.0 ? 1.0 : (b != 0.0 ? 1.0 : 0.0); });
        return true;
    default:
        Combine(l, r, n, out, [](double, double) { return 0.0; });
        return true;
    }
}

bool SeriesEval::Eval(CQzIndexExpression* e, uint32_t lo, uint32_t hi, double* out) {
    const uint32_t n = hi - lo;
    const uint32_t count = e->tokenCount;
    if (count == 0 || n == 0) {
        std::fill(out, out + n, 0.0);
        return true;
    }
    if (count == 1 && e->tokens[0].type == TOKEN_FUNCTION) {
        // A lone call writes straight into the result.
        CQzIndexExpressionFunction* f = e->GetFunction(e->tokens[0].index);
        SeriesBody body = f ? FindSeriesBody(f->body) : nullptr;
        return body && body(*this, f->params, lo, hi, out);
    }
    ArenaScope scope;
    auto* stack =
        reinterpret_cast<Operand*>(Alloc((sizeof(Operand) * count + sizeof(double) - 1) / sizeof(double)));
    uint32_t sp = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const IndexToken& t = e->tokens[i];
        if (t.type != TOKEN_OPERATOR) {
            // Two recursions in a row, as in EMA(C,12)-EMA(C,26), run side by side.
            if (t.type == TOKEN_FUNCTION && i + 1 < count && e->tokens[i + 1].type == TOKEN_FUNCTION &&
                IsRecursionCall(e->GetFunction(t.index)) &&
                IsRecursionCall(e->GetFunction(e->tokens[i + 1].index))) {
                double* first = Alloc(n);
                double* second = Alloc(n);
                bool failed = false;
                // Followed by the division, as in RSI's SMA(..)/SMA(..): the quotients are taken with them.
                const bool divided = i + 2 < count && e->tokens[i + 2].type == TOKEN_OPERATOR &&
                                     e->tokens[i + 2].op == OP_DIV;
                double* quotient = !divided ? nullptr : i + 2 == count - 1 ? out : Alloc(n);
                if (RecursionPair(*this, e->GetFunction(t.index), e->GetFunction(e->tokens[i + 1].index), lo,
                                  hi, first, second, &failed, quotient)) {
                    if (divided) {
                        if (i + 2 == count - 1) return true;
                        stack[sp++] = Operand{quotient, 0.0, false, true};
                        i += 2;
                        continue;
                    }
                    stack[sp++] = Operand{first, 0.0, false, true};
                    stack[sp++] = Operand{second, 0.0, false, true};
                    ++i;
                    continue;
                }
                if (failed) return false;
            }
            if (!OperandOf(e, t, lo, hi, &stack[sp])) return false;
            ++sp;
            continue;
        }
        if (sp < 2) {
            std::fill(out, out + n, 0.0);
            return true;
        }
        Operand& l = stack[sp - 2];
        const Operand& r = stack[sp - 1];
        double* dst = i == count - 1 ? out
                      : l.writable   ? const_cast<double*>(l.data)
                      : r.writable   ? const_cast<double*>(r.data)
                                     : Alloc(n);
        if (l.isScalar && r.isScalar && i != count - 1) {
            Operand v = l;
            ApplyOperator(t.op, l, r, 1, &v.scalar);
            l = v;
            --sp;
            continue;
        }
        // An operator whose result meets a constant at once, as (DIF-DEA)*2: both in one pass.
        if (i + 2 < count && e->tokens[i + 1].type == TOKEN_CONSTANT && e->tokens[i + 2].type == TOKEN_OPERATOR) {
            double* to = i + 2 == count - 1 ? out : dst;
            if (ApplyOperatorThen(t.op, e->tokens[i + 2].op, l, r, e->tokens[i + 1].number, n, to)) {
                if (i + 2 == count - 1) return true;
                l = Operand{to, 0.0, false, true};
                --sp;
                i += 2;
                continue;
            }
        }
        ApplyOperator(t.op, l, r, n, dst);
        if (i == count - 1) return true;
        l = Operand{dst, 0.0, false, true};
        --sp;
    }
    if (sp == 1 && count == 1) {
        const Operand& v = stack[0];
        if (v.isScalar)
            std::fill(out, out + n, v.scalar);
        else if (v.data != out)
            std::copy(v.data, v.data + n, out);
        return true;
    }
    std::fill(out, out + n, 0.0);
    return true;
}

// ---- Series bodies.

uint32_t WindowStart(uint32_t t, uint32_t n) {
    return t + 1 < n ? 0 : t + 1 - n;
}

template <size_t Offset>
bool SeriesPrice(SeriesEval& ev, CQzIndexFunctionParam*, uint32_t lo, uint32_t hi, double* out) {
    PriceColumn column;
    column.first = reinterpret_cast<const unsigned char*>(ev.Ctx().bars + lo) + Offset;
    column.stride = sizeof(KLineBar);
    column.divisor = static_cast<double>(ev.Ctx().priceDivisor);
    Prices(column, hi - lo, out);
    return true;
}

bool SeriesVol(SeriesEval& ev, CQzIndexFunctionParam*, uint32_t lo, uint32_t hi, double* out) {
    const KLineBar* bars = ev.Ctx().bars;
    for (uint32_t t = lo; t < hi; ++t)
        out[t - lo] = bars[t].volume;
    return true;
}

// N of a windowed function: a fixed whole number (false when it varies, or is too long for the ring
// of the bar-by-bar form, whose running sums this form must repeat exactly); -1 when negative.
bool FixedWindow(SeriesEval& ev, CQzIndexFunctionParam* nArg, uint32_t ring, int64_t* n) {
    double v = 0;
    if (!ev.Constant(nArg, &v)) return false;
    if (!(v >= 0)) {
        *n = -1;
        return true;
    }
    *n = WholeNumber(v);
    return *n <= static_cast<int64_t>(ring);
}

// The window of a windowed function and X over every bar its windows over [lo, hi) read, from x's
// first bar on: the window start of lo, or bar 0 for the cumulative form (window 0).
struct WindowInput {
    int64_t window = 0;
    uint32_t from = 0;
    double* x = nullptr;
    // X is a price of the bars, evaluated into x only before this bar (hi when X is anything else).
    uint32_t pricesFrom = 0;
    PriceColumn prices;
};
enum class WindowPrep { Fail, Zero, Ready };

// Taken from the arena in the caller's scope. A negative window gives 0 at every bar. A caller
// that takes prices itself (splitPrices) gets an X that is a price of the bars evaluated only up
// to the first bar after lo whose window is full: from there on it reads the prices in step with
// its sums.
WindowPrep PrepareWindow(SeriesEval& ev, CQzIndexFunctionParam* arg, uint32_t ring, uint32_t lo, uint32_t hi,
                         double* out, WindowInput* in, bool splitPrices = false) {
    if (!FixedWindow(ev, arg->next, ring, &in->window)) return WindowPrep::Fail;
    if (in->window < 0) {
        std::fill(out, out + (hi - lo), 0.0);
        return WindowPrep::Zero;
    }
    in->from = in->window == 0 ? 0 : WindowStart(lo, static_cast<uint32_t>(in->window));
    in->x = ev.Alloc(hi - in->from);
    in->pricesFrom = hi;
    if (splitPrices && in->window > 0 && ev.PriceColumnOf(arg, &in->prices))
        in->pricesFrom = std::min(hi, std::max(lo + 1, static_cast<uint32_t>(in->window)));
    return ev.Eval(arg, in->from, in->pricesFrom, in->x) ? WindowPrep::Ready : WindowPrep::Fail;
}

enum class Running { Sum, Ma };

template <Running K>
bool SeriesRunning(SeriesEval& ev, CQzIndexFunctionParam* arg, uint32_t lo, uint32_t hi, double* out) {
    ArenaScope scope;
    WindowInput in;
    WindowPrep prep = PrepareWindow(ev, arg, kRingSize, lo, hi, out, &in, K == Running::Ma);
    if (prep != WindowPrep::Ready) return prep == WindowPrep::Zero;
    double* x = in.x;
    double acc = 0;
    if (in.window == 0) {
        for (uint32_t t = 0; t < hi; ++t) {
            acc += x[t];
            if (t >= lo) out[t - lo] = K == Running::Ma ? acc / (static_cast<double>(t) + 1.0) : acc;
        }
        return true;
    }
    const uint32_t n = static_cast<uint32_t>(in.window);
    const uint32_t from = in.from;
    for (uint32_t t = from; t <= lo; ++t)
        acc += x[t - from];
    out[0] = K == Running::Ma ? acc / (lo - from + 1) : acc;
    uint32_t t = lo + 1;
    for (; t < hi && t < n; ++t) {
        acc += x[t - from];
        out[t - lo] = K == Running::Ma ? acc / (t + 1) : acc;
    }
    if (K == Running::Ma) {
        if (t >= hi) return true;
        if (t == in.pricesFrom) {
            PriceColumn prices = in.prices;
            prices.first += t * prices.stride;
            PriceMeans(prices, hi - t, n, acc, x + (t - from), out + (t - lo));
        } else {
            SlidingMean(x + (t - from), hi - t, n, acc, out + (t - lo));
        }
        return true;
    }
    for (; t < hi; ++t) {
        acc += x[t - from] - x[t - n - from];
        out[t - lo] = acc;
    }
    return true;
}

// The extreme of each window of n of x (bars from, from + m), for the bars lo to hi, as the rescan of the
// window oldest first gives it (the oldest of equal extremes, -0.0 and 0.0 told apart as the rescan does),
// in three steps per bar whatever n: x cut into blocks of n from its first bar, each block's extremes
// from each place to its end (back to front) and from its start to each place; a window of n spans the
// end of one block and the start of the next. x holds no NaN.
template <bool High>
void BlockExtremes(const double* x, uint32_t m, uint32_t n, uint32_t from, uint32_t lo, uint32_t hi, double* out) {
    auto better = [](double a, double b) { return High ? a > b : a < b; };
    ArenaScope scope;
    double* tail = g_arena.Alloc(m); // from each place to the end of its block
    for (uint32_t b = 0; b < m; b += n) {
        const uint32_t e = std::min(m, b + n);
        double r = x[e - 1];
        tail[e - 1] = r;
        for (uint32_t j = e - 1; j-- > b;) {
            r = better(r, x[j]) ? r : x[j]; // the older of equal extremes
            tail[j] = r;
        }
    }
    double head = 0; // from the start of the block to the place
    for (uint32_t j = (lo - from) / n * n; j < hi - from; ++j) {
        head = j % n == 0 || better(x[j], head) ? x[j] : head;
        const uint32_t t = from + j;
        if (t < lo) continue;
        if (t + 1 < n) {
            out[t - lo] = head; // the first bars: their window starts at bar 0, the start of the first block
            continue;
        }
        const double older = tail[t + 1 - n - from];
        out[t - lo] = better(head, older) ? head : older;
    }
}

template <bool High>
bool SeriesExtreme(SeriesEval& ev, CQzIndexFunctionParam* arg, uint32_t lo, uint32_t hi, double* out) {
    ArenaScope scope;
    WindowInput in;
    WindowPrep prep = PrepareWindow(ev, arg, kRingSize, lo, hi, out, &in);
    if (prep != WindowPrep::Ready) return prep == WindowPrep::Zero;
    const double* x = in.x;
    if (in.window == 0) {
        double acc = 0;
        for (uint32_t t = 0; t < hi; ++t) {
            if (t == 0 || (High ? x[t] > acc : x[t] < acc)) acc = x[t];
            if (t >= lo) out[t - lo] = acc;
        }
        return true;
    }
    const uint32_t n = static_cast<uint32_t>(in.window);
    const uint32_t m = hi - in.from;
    if (n >= 4 && !std::any_of(x, x + m, [](double v) { return std::isnan(v); })) {
        BlockExtremes<High>(x, m, n, in.from, lo, hi, out);
        return true;
    }
    for (uint32_t t = lo; t < hi; ++t) {
        const double* w = x + (WindowStart(t, n) - in.from);
        uint32_t k = t - WindowStart(t, n) + 1;
        double r = w[0];
        for (uint32_t i = 1; i < k; ++i)
            if (High ? w[i] > r : w[i] < r) r = w[i];
        out[t - lo] = r;
    }
    return true;
}

// VAR and VARP over the stored window, summed oldest first as the bar-by-bar form does.
template <bool Sample>
bool SeriesVariance(SeriesEval& ev, CQzIndexFunctionParam* arg, uint32_t lo, uint32_t hi, double* out,
                    bool root) {
    ArenaScope scope;
    WindowInput in;
    WindowPrep prep = PrepareWindow(ev, arg, UINT32_MAX, lo, hi, out, &in);
    if (prep != WindowPrep::Ready) return prep == WindowPrep::Zero;
    auto value = [root](uint32_t m, double sum, double sumSq) {
        double md = m;
        double v = Sample ? (m == 1 ? 0.0 : (md * sumSq - sum * sum) / (md * (md - 1)))
                          : (md * sumSq - sum * sum) / (md * md);
        return root ? (v > 0 ? std::sqrt(v) : 0.0) : v;
    };
    // The bars whose window is full take their sums from the window kernel.
    const uint32_t full = in.window == 0 ? hi : std::max(lo, std::min(hi, static_cast<uint32_t>(in.window) - 1));
    for (uint32_t t = lo; t < full; ++t) {
        uint32_t n = in.window == 0 ? t + 1 : static_cast<uint32_t>(in.window);
        uint32_t s = WindowStart(t, n);
        uint32_t m = t - s + 1;
        const double* w = in.x + (s - in.from);
        double sum = 0, sumSq = 0;
        for (uint32_t i = 0; i < m; ++i) {
            sum += w[i];
            sumSq += w[i] * w[i];
        }
        out[t - lo] = value(m, sum, sumSq);
    }
    if (full >= hi) return true;
    const uint32_t n = static_cast<uint32_t>(in.window);
    double* sums = ev.Alloc(hi - full);
    double* squares = ev.Alloc(hi - full);
    WindowSums(in.x + (full + 1 - n - in.from), hi - full, n, sums, squares);
    for (uint32_t t = full; t < hi; ++t)
        out[t - lo] = value(n, sums[t - full], squares[t - full]);
    return true;
}

bool SeriesVar(SeriesEval& ev, CQzIndexFunctionParam* arg, uint32_t lo, uint32_t hi, double* out) {
    return SeriesVariance<true>(ev, arg, lo, hi, out, false);
}
bool SeriesVarP(SeriesEval& ev, CQzIndexFunctionParam* arg, uint32_t lo, uint32_t hi, double* out) {
    return SeriesVariance<false>(ev, arg, lo, hi, out, false);
}
bool SeriesStd(SeriesEval& ev, CQzIndexFunctionParam* arg, uint32_t lo, uint32_t hi, double* out) {
    return SeriesVariance<true>(ev, arg, lo, hi, out, true);
}
bool SeriesStdP(SeriesEval& ev, CQzIndexFunctionParam* arg, uint32_t lo, uint32_t hi, double* out) {
    return SeriesVariance<false>(ev, arg, lo, hi, out, true);
}

// A recursion over bars [lo, hi): from the value at lo - 1 that an earlier calculation left, or
// from bar 0; step(y, x) gives the next value. Keeps the value at hi - 3 for the next calculation.
template <typename Step>
bool SeriesRecursion(SeriesEval& ev, CQzIndexFunctionParam* arg, uint32_t lo, uint32_t hi, double* out,
                     Step step) {
    const IndexCalcContext& ctx = ev.Ctx();
    IndexCheckpoint& cp = arg->checkpoint;
    const bool resume = lo > 0 && cp.serial != 0 && cp.serial == ctx.serial && cp.bar + 1 == lo;
    const uint32_t from = resume ? lo : 0;
    ArenaScope scope;
    double* x = ev.Alloc(hi - from);
    if (!ev.Eval(arg, from, hi, x)) return false;
    double y = 0;
    for (uint32_t t = from; t < hi; ++t) {
        double xv = x[t - from];
        y = t != from ? step(y, xv) : resume ? step(cp.value, xv) : xv;
        if (t >= lo) out[t - lo] = y;
        if (ctx.serial && t + 3 == hi) cp = IndexCheckpoint{ctx.serial, t, y};
    }
    return true;
}

// Whether the call is one of EMA and SMA (the pair's arrays are taken only for them).
bool IsRecursionCall(const CQzIndexExpressionFunction* f) {
    return f && (f->body == FnEma || f->body == FnSma);
}

// The weights of the recursion that an EMA or SMA call runs: false for other calls and for EMA
// with N = -1 (zeros) or an SMA whose N and M give zeros.
bool CallWeights(SeriesEval& ev, CQzIndexExpressionFunction* f, RecursionWeights* w) {
    if (!f || !f->params || !f->params->next) return false;
    CQzIndexFunctionParam* arg = f->params;
    double nv = 0;
    if (!ev.Constant(arg->next, &nv)) return false;
    if (f->body == FnEma) {
        const int64_t n = WholeNumber(nv);
        if (n == -1) return false;
        *w = EmaWeights(static_cast<double>(n));
        return true;
    }
    double m = 0;
    if (f->body != FnSma || !arg->next->next || !ev.Constant(arg->next->next, &m)) return false;
    int64_t n = nv > 0 ? WholeNumber(nv) : 0;
    if (n == 0 || !(m > 0) || m > static_cast<double>(n)) return false;
    *w = SmaWeights(static_cast<double>(n), m);
    return true;
}

// A recursion over bars [lo, hi) as SeriesRecursion runs it, made ready: X over the bars from on
// (from the value at lo - 1 that an earlier calculation left, or from bar 0).
struct Recursion {
    CQzIndexFunctionParam* arg = nullptr;
    bool resume = false;
    uint32_t from = 0;
    const double* x = nullptr; // bars from .. hi - 1, or nullptr where the steps take the prices
    double* y = nullptr;       // the values of those bars: out when from is lo, else over x
    bool prices = false;       // X is a bar price that the steps take themselves (from is lo)
    PriceColumn column;        // then the price of bar 0

    // Taken from the arena in the caller's scope. X is not evaluated first where the values do not
    // go over it (from is lo): a bar price is taken by the steps, a line of the indicator is read in
    // place.
    bool Prepare(SeriesEval& ev, CQzIndexFunctionParam* a, uint32_t lo, uint32_t hi, double* out) {
        const IndexCalcContext& ctx = ev.Ctx();
        arg = a;
        IndexCheckpoint& cp = arg->checkpoint;
        resume = lo > 0 && cp.serial != 0 && cp.serial == ctx.serial && cp.bar + 1 == lo;
        from = resume ? lo : 0;
        y = from == lo ? out : nullptr;
        if (y) {
            prices = ev.PriceColumnOf(arg, &column);
            if (prices) {
                if (!resume) y[0] = static_cast<double>(column.Raw(from)) / column.divisor;
                return true;
            }
            x = ev.LineValues(arg, from, hi);
        }
        if (!x) {
            double* own = ev.Alloc(hi - from);
            if (!ev.Eval(arg, from, hi, own)) return false;
            x = own;
            if (!y) y = own;
        }
        if (!resume) y[0] = x[0];
        return true;
    }
    // The prices of the recursion proper, from its first step on.
    PriceColumn Prices() const {
        PriceColumn c = column;
        c.first += (from + (resume ? 0 : 1)) * c.stride;
        return c;
    }
    // The input, the value before it and the output of the recursion proper.
    const double* In() const { return resume ? x : x + 1; }
    double Before() const { return resume ? arg->checkpoint.value : y[0]; }
    double* Out() const { return resume ? y : y + 1; }
    size_t Steps(uint32_t hi) const { return hi - from - (resume ? 0 : 1); }
    // The recursion proper.
    void Run(uint32_t hi, RecursionWeights w) const {
        if (prices)
            PriceRecursion(Prices(), Steps(hi), Before(), w, Out());
        else
            LinearRecursion(In(), Steps(hi), Before(), w, Out());
    }
    // The values of bars lo .. hi - 1 into out, and the value at hi - 3 kept for the next calculation.
    void Finish(const IndexCalcContext& ctx, uint32_t lo, uint32_t hi, double* out) const {
        if (y != out) std::copy(y + (lo - from), y + (hi - from), out);
        if (ctx.serial && hi >= from + 3)
            arg->checkpoint = IndexCheckpoint{ctx.serial, hi - 3, y[hi - 3 - from]};
    }
};

bool SeriesLinearRecursion(SeriesEval& ev, CQzIndexFunctionParam* arg, uint32_t lo, uint32_t hi, double* out,
                           RecursionWeights w) {
    ArenaScope scope;
    Recursion r;
    if (!r.Prepare(ev, arg, lo, hi, out)) return false;
    r.Run(hi, w);
    r.Finish(ev.Ctx(), lo, hi, out);
    return true;
}

double Quotient(double a, double b) {
    const double q = a / b;
    return b == 0.0 ? 0.0 : q;
}

bool RecursionPair(SeriesEval& ev, CQzIndexExpressionFunction* f1, CQzIndexExpressionFunction* f2,
                   uint32_t lo, uint32_t hi, double* out1, double* out2, bool* failed, double* quotient) {
    RecursionWeights w1, w2;
    if (!CallWeights(ev, f1, &w1) || !CallWeights(ev, f2, &w2)) return false;
    ArenaScope scope;
    Recursion r1, r2;
    if (!r1.Prepare(ev, f1->params, lo, hi, out1) || !r2.Prepare(ev, f2->params, lo, hi, out2)) {
        *failed = true;
        return false;
    }
    if (r1.from != r2.from) {
        r1.Run(hi, w1);
        r2.Run(hi, w2);
    } else if (r1.prices && r2.prices && r1.column.first == r2.column.first) {
        // Two averages of the same price, as in EMA(C,12)-EMA(C,26), read each price once.
        PriceRecursionPair(r1.Prices(), r1.Steps(hi), r1.Before(), r2.Before(), w1, w2, r1.Out(), r2.Out());
    } else if (!r1.prices && !r2.prices && quotient && r1.y == out1 && r2.y == out2) {
        // The quotients step with the averages (they wait for nothing the averages wait for).
        const size_t head = r1.resume ? 0 : 1;
        if (head) quotient[0] = Quotient(out1[0], out2[0]);
        LinearRecursionPairQuotient(r1.In(), r2.In(), r1.Steps(hi), r1.Before(), r2.Before(), w1, w2, r1.Out(),
                                    r2.Out(), quotient + head);
        quotient = nullptr;
    } else if (!r1.prices && !r2.prices) {
        LinearRecursionPair(r1.In(), r2.In(), r1.Steps(hi), r1.Before(), r2.Before(), w1, w2, r1.Out(),
                            r2.Out());
    } else {
        r1.Run(hi, w1);
        r2.Run(hi, w2);
    }
    r1.Finish(ev.Ctx(), lo, hi, out1);
    r2.Finish(ev.Ctx(), lo, hi, out2);
    if (quotient)
        for (uint32_t i = 0; i < hi - lo; ++i)
            quotient[i] = Quotient(out1[i], out2[i]);
    return true;
}

bool SeriesEma(SeriesEval& ev, CQzIndexFunctionParam* arg, uint32_t lo, uint32_t hi, double* out) {
    double nv = 0;
    if (!ev.Constant(arg->next, &nv)) return false;
    const int64_t n = WholeNumber(nv);
    if (n != -1) return SeriesLinearRecursion(ev, arg, lo, hi, out, EmaWeights(static_cast<double>(n)));
    return SeriesRecursion(ev, arg, lo, hi, out, [](double, double) { return 0.0; });
}

bool SeriesSma(SeriesEval& ev, CQzIndexFunctionParam* arg, uint32_t lo, uint32_t hi, double* out) {
    double nv = 0, m = 0;
    if (!ev.Constant(arg->next, &nv) || !ev.Constant(arg->next->next, &m)) return false;
    int64_t n = nv > 0 ? WholeNumber(nv) : 0;
    if (n == 0 || !(m > 0) || m > static_cast<double>(n)) {
        std::fill(out, out + (hi - lo), 0.0);
        return true;
    }
    return SeriesLinearRecursion(ev, arg, lo, hi, out, SmaWeights(static_cast<double>(n), m));
}

bool SeriesRef(SeriesEval& ev, CQzIndexFunctionParam* arg, uint32_t lo, uint32_t hi, double* out) {
    double nv = 0;
    if (!ev.Constant(arg->next, &nv)) return false;
    if (nv < 0) {
        std::fill(out, out + (hi - lo), 0.0);
        return true;
    }
    const uint32_t n = WholeNumberUnsigned(nv);
    const uint32_t from = n >= lo ? 0 : lo - n;
    ArenaScope scope;
    const double* x = ev.CachedPricesOf(arg, from, hi);
    if (!x) {
        double* own = ev.Alloc(hi - from);
        if (!ev.Eval(arg, from, hi, own)) return false;
        x = own;
    }
    // The bars up to n take the first value; the rest read n bars back, a plain copy.
    uint32_t t = lo;
    for (; t < hi && n >= t; ++t)
        out[t - lo] = x[0 - from];
    if (t < hi) std::copy(x + (t - n - from), x + (hi - n - from), out + (t - lo));
    return true;
}

// Point-wise functions: every argument over the range, then combined bar by bar.
bool SeriesIf(SeriesEval& ev, CQzIndexFunctionParam* arg, uint32_t lo, uint32_t hi, double* out) {
    ArenaScope scope;
    const uint32_t n = hi - lo;
    double* c = ev.Alloc(n);
    double* a = ev.Alloc(n);
    if (!ev.Eval(arg, lo, hi, c) || !ev.Eval(arg->next, lo, hi, a) || !ev.Eval(arg->next->next, lo, hi, out))
        return false;
    for (uint32_t i = 0; i < n; ++i)
        if (c[i] != 0) out[i] = a[i];
    return true;
}

template <bool Max>
bool SeriesMaxMin(SeriesEval& ev, CQzIndexFunctionParam* arg, uint32_t lo, uint32_t hi, double* out) {
    ArenaScope scope;
    const uint32_t n = hi - lo;
    if (!ev.Eval(arg, lo, hi, out)) return false;
    double* v = ev.Alloc(n);
    for (CQzIndexFunctionParam* a = arg->next; a; a = a->next) {
        double c = 0;
        if (ev.Constant(a, &c)) {
            // A constant, as the 0 of MAX(X,0), is compared without an array of it.
            for (uint32_t i = 0; i < n; ++i)
                out[i] = (Max ? c > out[i] : c < out[i]) ? c : out[i];
            continue;
        }
        if (!ev.Eval(a, lo, hi, v)) return false;
        // The same choice as taking v[i] when it is beyond out[i], without a branch (MAXPD/MINPD).
        for (uint32_t i = 0; i < n; ++i)
            out[i] = (Max ? v[i] > out[i] : v[i] < out[i]) ? v[i] : out[i];
    }
    return true;
}

bool SeriesAbs(SeriesEval& ev, CQzIndexFunctionParam* arg, uint32_t lo, uint32_t hi, double* out) {
    if (!ev.Eval(arg, lo, hi, out)) return false;
    for (uint32_t i = 0; i < hi - lo; ++i)
        out[i] = std::fabs(out[i]);
    return true;
}

struct SeriesEntry {
    IndexFunctionBody body;
    SeriesBody series;
};

const SeriesEntry kSeriesBodies[] = {
    {FnClose, SeriesPrice<offsetof(KLineBar, close)>},
    {FnOpen, SeriesPrice<offsetof(KLineBar, open)>},
    {FnHigh, SeriesPrice<offsetof(KLineBar, high)>},
    {FnLow, SeriesPrice<offsetof(KLineBar, low)>},
    {FnVol, SeriesVol},
    {FnSum, SeriesRunning<Running::Sum>},
    {FnMa, SeriesRunning<Running::Ma>},
    {FnHhv, SeriesExtreme<true>},
    {FnLlv, SeriesExtreme<false>},
    {FnVar, SeriesVar},
    {FnVarP, SeriesVarP},
    {FnStd, SeriesStd},
    {FnStdP, SeriesStdP},
    {FnEma, SeriesEma},
    {FnSma, SeriesSma},
    {FnRef, SeriesRef},
    {FnIf, SeriesIf},
    {FnMax, SeriesMaxMin<true>},
    {FnMin, SeriesMaxMin<false>},
    {FnAbs, SeriesAbs},
};

SeriesBody FindSeriesBody(IndexFunctionBody body) {
    for (const SeriesEntry& e : kSeriesBodies)
        if (e.body == body) return e.series;
    return nullptr;
}

} // namespace

bool EvaluateSeries(CQzIndexExpression* expression, const IndexCalcContext& ctx, int32_t self, uint32_t lo,
                    uint32_t hi, double* out) {
    if (!expression || hi <= lo || !ctx.bars) return false;
    SeriesEval ev(ctx, self, lo, hi);
    ArenaScope scope;
    return ev.Eval(expression, lo, hi, out);
}

bool EvaluateSeriesFollowed(CQzIndexExpression* first, CQzIndexExpression* second, const IndexCalcContext& ctx,
                            int32_t firstLine, uint32_t hi, double* out1, double* out2) {
    if (!first || !second || hi == 0 || !ctx.bars || first->tokenCount != 3 || second->tokenCount != 1)
        return false;
    const IndexToken* t = first->tokens;
    if (t[0].type != TOKEN_FUNCTION || t[1].type != TOKEN_FUNCTION || t[2].type != TOKEN_OPERATOR ||
        t[2].op != OP_SUB || second->tokens[0].type != TOKEN_FUNCTION)
        return false;
    CQzIndexExpressionFunction* f1 = first->GetFunction(t[0].index);
    CQzIndexExpressionFunction* f2 = first->GetFunction(t[1].index);
    CQzIndexExpressionFunction* f3 = second->GetFunction(second->tokens[0].index);
    if (!IsRecursionCall(f1) || !IsRecursionCall(f2) || !IsRecursionCall(f3)) return false;
    SeriesEval ev(ctx, firstLine, 0, hi);
    RecursionWeights w1, w2, w3;
    PriceColumn c1, c2;
    if (!CallWeights(ev, f1, &w1) || !CallWeights(ev, f2, &w2) || !CallWeights(ev, f3, &w3) ||
        !ev.PriceColumnOf(f1->params, &c1) || !ev.PriceColumnOf(f2->params, &c2) || c1.first != c2.first)
        return false;
    const CQzIndexFunctionParam* x3 = f3->params;
    if (x3->tokenCount != 1 || x3->tokens[0].type != TOKEN_LINE || x3->tokens[0].index != firstLine) return false;
    ArenaScope scope;
    double* y1 = ev.Alloc(hi);
    double* y2 = ev.Alloc(hi);
    // Bar 0 starts each recursion, as Recursion::Prepare starts it; the rest in one pass.
    y1[0] = y2[0] = static_cast<double>(c1.Raw(0)) / c1.divisor;
    out1[0] = y1[0] - y2[0];
    out2[0] = out1[0];
    PriceColumn rest = c1;
    rest.first += rest.stride;
    PriceRecursionPairFollowed(rest, hi - 1, y1[0], y2[0], out2[0], w1, w2, w3, y1 + 1, y2 + 1, out1 + 1, out2 + 1);
    if (ctx.serial && hi >= 3) {
        f1->params->checkpoint = IndexCheckpoint{ctx.serial, hi - 3, y1[hi - 3]};
        f2->params->checkpoint = IndexCheckpoint{ctx.serial, hi - 3, y2[hi - 3]};
        f3->params->checkpoint = IndexCheckpoint{ctx.serial, hi - 3, out2[hi - 3]};
    }
    return true;
}

SeriesPass::SeriesPass() {
    g_openPass = ++g_lastPass;
}

SeriesPass::~SeriesPass() {
    g_openPass = 0;
}
