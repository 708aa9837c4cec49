// The indicator model's plain operations and its calculation, full and incremental.
#include "Qzindex.h"

#include "IndexDraw.h"
#include "IndexFunctions.h"
#include "IndexRefother.h"
#include "IndexScale.h"
#include "IndexSeries.h"
#include "foundation/BaseLib.h"
#include "foundation/UtilData.h"
#include "platform/Text.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

// Keeps an indicator's definition and computes its results over a series of bars. A CQzIndex owns
// its output lines and draws as linked lists, with parameters and reference lines in fixed arrays.
// Calculate sizes the result buffers, rebuilds the table of lines, runs the lines in list order
// and then the draws, and can pass the same bars on to the next indicator in the chain. An
// incremental call keeps the earlier results and recomputes from shortly before the old end.
// Replacing a definition goes through Reset, which destroys the lines and draws with their
// results.
int32_t IndexPassCounter = 1;

namespace {

// Atomic, so the reporter can be set while another thread reports an error.
std::atomic<IndexErrorReporter> g_reporter{nullptr};

// b need not be terminated, hence its length. The byte lengths are compared first, so "MA" does
// not match "MA5".
bool SameNoCase(const char* a, const char* b, uint32_t bLength) {
    if (std::strlen(a) != bLength) return false;
    return plat::GbkCompareNoCase(std::string_view(a, bLength), std::string_view(b, bLength)) == 0;
}

// A formula or notes block of at least max(length + 1, 4096) bytes holding text.
bool StoreText(char*& block, const char* text) {
    size_t length = std::strlen(text);
    size_t need = std::max<size_t>(length + 1, 4096);
    // An existing block is reused when it is large enough. Otherwise the new one is allocated
    // before the old one is freed, so a failed allocation leaves the old text intact. A text of 10
    // bytes gets 4096 bytes, one of 5000 gets 5001.
    if (!block || MemSize(block) < need) {
        char* fresh = static_cast<char*>(MemAlloc(need));
        if (!fresh) return false;
        if (block) MemFree(block);
        block = fresh;
    }
    // memmove allows text to point into the block itself, as when an indicator's own notes are
    // stored again.
    std::memmove(block, text, length + 1);
    return true;
}

void CopyField(char* dst, size_t size, const char* src) {
    std::memset(dst, 0, size);
    plat::GbkCopy(dst, size, src);
}

} // namespace

void SetIndexErrorReporter(IndexErrorReporter reporter) {
    g_reporter.store(reporter);
}

// The pointer is loaded once, so the one tested is the one called. Without a reporter the message
// is dropped.
void ReportIndexError(const char* textUtf8, const char* titleUtf8, uint32_t style) {
    if (IndexErrorReporter r = g_reporter.load()) r(textUtf8, titleUtf8, style);
}

// Gathers what an expression needs for its evaluation. A divisor of 0 becomes 1, and serial 0
// stands for a context without an indicator, since CQzIndex::Calculate skips 0 when its counter
// wraps. bars and info are kept as pointers and must outlive the context.
IndexCalcContext MakeCalcContext(CQzIndex* index, const char* code, uint8_t seriesKind, int32_t seriesParam,
                                 const STKINFO* info, const KLineBar* bars, uint32_t barCount,
                                 uint32_t priceDivisor) {
    IndexCalcContext ctx;
    ctx.seriesKind = seriesKind;
    ctx.seriesParam = seriesParam;
    if (code) plat::GbkCopy(ctx.code, sizeof(ctx.code), code);
    ctx.info = info;
    ctx.bars = bars;
    ctx.barCount = barCount;
    ctx.priceDivisor = priceDivisor ? priceDivisor : 1;
    ctx.index = index;
    ctx.serial = index ? index->CalcSerial() : 0;
    return ctx;
}

// ---- CQzIndexVariable.

CQzIndexVariable::~CQzIndexVariable() {
    delete expression;
    if (values) MemFree(values);
    // Destroying a line takes the lines after it along, so one that is to go alone must first be
    // unlinked.
    DestroyList(next);
}

// text need not be terminated; bytes beyond kIndexNameMax are dropped.
void CQzIndexVariable::SetName(const char* text, uint32_t length) {
    std::memset(name, 0, sizeof(name));
    std::memcpy(name, text, std::min<uint32_t>(length, kIndexNameMax));
}

// A line with its own precision may show up to 6 decimals; otherwise the number follows from the
// value and stops at 4.
int32_t CQzIndexVariable::CaptionDecimals(double value) const {
    if (flags & LINE_OWN_PRECISION) return std::clamp(precision, 0, 6);
    return std::clamp(GetValueDecimals(value), 0, 4);
}

// Returns the line to its defaults and frees its results. It also destroys the lines linked after
// it.
void CQzIndexVariable::Clear() {
    flags = 0;
    style = STYLE_LINE;
    color = 0;
    thickness = 1;
    std::memset(name, 0, sizeof(name));
    delete expression;
    expression = nullptr;
    if (values) MemFree(values);
    values = nullptr;
    capacity = 0;
    DestroyList(next);
}

// Sizes the buffer in PrepareBuffers and must agree with what Calculate writes for the style.
// Capacity counts elements, not bytes, so a line's style has to stay the same for as long as it
// keeps its buffer.
uint32_t CQzIndexVariable::ElementSize(uint8_t style) {
    switch (style) {
    case STYLE_KSTICK:
    case STYLE_BARSTICK:
        return sizeof(KLineBar);
    case STYLE_TOWERSTICK:
        return sizeof(IndexTowerRecord);
    case STYLE_POINTFIGURE:
        return 16;
    default:
        return sizeof(double);
    }
}

// Returns null unless the style stores bars, so the untyped buffer is not read with the wrong
// layout.
const KLineBar* CQzIndexVariable::GetBars() const {
    return style == STYLE_KSTICK || style == STYLE_BARSTICK ? static_cast<const KLineBar*>(values) : nullptr;
}

const IndexTowerRecord* CQzIndexVariable::GetTowers() const {
    return style == STYLE_TOWERSTICK ? static_cast<const IndexTowerRecord*>(values) : nullptr;
}

void CQzIndexVariable::Calculate(CQzIndex* index, const char* code, uint8_t seriesKind, int32_t seriesParam,
                                 const STKINFO* info, const KLineBar* bars, uint32_t first, uint32_t count,
                                 uint32_t priceDivisor) {
    // The buffer is not grown here: PrepareBuffers must have made room for first + count elements,
    // otherwise the line is left as it is.
    if (count == 0 || !values || first + count > capacity) return;
    switch (style) {
    case STYLE_KSTICK:
    case STYLE_BARSTICK:
        std::memcpy(static_cast<KLineBar*>(values) + first, bars + first, sizeof(KLineBar) * count);
        return;
    case STYLE_POINTFIGURE:
        return;
    case STYLE_TOWERSTICK:
        CalculateTowers(bars, first, count);
        return;
    default:
        break;
    }
    if (!expression) return;
    // The context ends at first + count, the end of the range being calculated, while bars still
    // points at bar 0 so that formulas can look back before first.
    IndexCalcContext ctx =
        MakeCalcContext(index, code, seriesKind, seriesParam, info, bars, first + count, priceDivisor);
    ctx.passId = NextIndexPassId();
    auto* out = static_cast<double*>(values);
    // The line's own number in the indicator, counted from 0; it stays -1 when the line is not in
    // the list.
    int32_t self = -1;
    if (index) {
        int32_t i = 0;
        for (CQzIndexVariable* l = index->lines; l; l = l->next, ++i)
            if (l == this) self = i;
    }
    // The whole range is evaluated at once when the formula reads neither the current line (-1)
    // nor this line by its number, as such a formula needs its own earlier results. If
    // EvaluateSeries declines, the loop below does the work.
    if (IndexSeriesEvaluation && !expression->ReadsLine(-1) && (self < 0 || !expression->ReadsLine(self)) &&
        EvaluateSeries(expression, ctx, self, first, first + count, out + first))
        return;
    // Bars go in ascending order, so a formula that reads its own line finds the earlier bars
    // already stored.
    for (uint32_t b = first; b < first + count; ++b) {
        ctx.bar = b;
        out[b] = expression->Evaluate(&ctx);
    }
}

// Tower records chain from bar to bar. The chain is continued from the record the previous
// calculation left before first (the bars before first are unchanged), so an incremental
// calculation gives exactly the records of a full one.
void CQzIndexVariable::CalculateTowers(const KLineBar* bars, uint32_t first, uint32_t count) {
    auto* rec = static_cast<IndexTowerRecord*>(values);
    for (uint32_t i = first; i < first + count; ++i) {
        const int32_t c = bars[i].close, o = bars[i].open;
        IndexTowerRecord& r = rec[i];
        // Bar 0 has no predecessor, so its open and close form the box: kind 1 when it closes
        // higher, 4 when lower, 0 when unchanged.
        if (i == 0) {
            if (c > o) {
                r.kind = 1, r.a = c, r.a2 = o;
            } else if (c < o) {
                r.kind = 4, r.b = c, r.b2 = o;
            } else {
                r.kind = 0, r.a = r.b = c, r.a2 = r.b2 = o;
            }
            continue;
        }
        // The record starts as a copy of the previous one, so fields a branch does not set carry
        // over.
        const IndexTowerRecord p = rec[i - 1];
        r = p;
        int rule = p.kind;
        // Bar 0 can leave kind 0, 1 or 4. An unchanged first bar is continued like a rising one.
        if (i == 1) rule = p.kind == 0 || p.kind == 1 ? 1 : 4;
        // The box runs from a2 up to a. With a = 110 and a2 = 100, a close of 115 gives kind 1
        // with 115 and 110, a close of 95 gives kind 3 with b = 95 and b2 = 100, and a close of
        // 105 gives kind 2 with a2 = 105, which is the level the next bar has to break to turn
        // down.
        auto rising = [&] {
            if (c > p.a) {
                r.kind = 1, r.a = c, r.a2 = p.a;
            } else if (c < p.a2) {
                r.kind = 3, r.a = p.a, r.a2 = p.a2, r.b = c, r.b2 = p.a2;
            } else {
                r.kind = 2, r.a = p.a, r.a2 = c;
            }
        };
        // Turning up swaps the falling box: with b = 90, b2 = 100 and a close of 104, b becomes
        // 100, b2 becomes 90, a is 104 and a2 is 100. In kind 6, b is therefore the upper edge.
        auto upTurn = [&] { r.kind = 6, r.b = p.b2, r.b2 = p.b, r.a = c, r.a2 = p.b2; };
        // A new low extends the falling box, anything else stays inside it.
        auto fallOrInside = [&] {
            // With b = 90, a close of 85 gives kind 4 with b = 85 and b2 = 90. A close of 95 gives
            // kind 5 with b2 = 95, and a later close has to exceed 95 to turn up.
            if (c < p.b) {
                r.kind = 4, r.b = c, r.b2 = p.b;
            } else {
                r.kind = 5, r.b = p.b, r.b2 = c;
            }
        };
        switch (rule) {
        case 1:
        case 2:
            rising();
            break;
        case 4:
            if (c < p.b || !(c > p.b2))
                fallOrInside();
            else
                upTurn();
            break;
        case 3:
            // Kind 3 is stored with a2 equal to b2, so this is the same turning level that kinds 4
            // and 5 test through b2.
            if (c > p.a2)
                upTurn();
            else
                fallOrInside();
            break;
        case 5:
            if (c > p.b2)
                upTurn();
            else
                fallOrInside();
            break;
        case 6:
            // After an upward turn, a2 and a bound the box as in a rising one, and the three
            // outcomes are those of rising.
            if (c < p.a2) {
                r.kind = 3, r.a = p.a, r.a2 = p.a2, r.b = c, r.b2 = p.a2;
            } else if (c > p.a) {
                r.kind = 1, r.a = c, r.a2 = p.a;
            } else {
                r.kind = 2, r.a = p.a, r.a2 = c;
            }
            break;
        default:
            break; // the record stays as it was
        }
    }
}

// ---- CQzIndex: definition.

CQzIndex::~CQzIndex() {
    // An indicator owns the ones chained after it, so they are destroyed with it.
    DestroyList(next);
    Reset();
    // Reset empties the two texts but keeps their blocks, which are therefore freed here.
    if (formula) MemFree(formula);
    if (notes) MemFree(notes);
}

// The definition of source without its formula: name, password, description, flags, parameters, notes.
void CQzIndex::TakeDefinition(const CQzIndex& source) {
    std::memcpy(name, source.name, sizeof(name));
    std::memcpy(password, source.password, sizeof(password));
    std::memcpy(description, source.description, sizeof(description));
    flags = source.flags;
    std::memcpy(params, source.params, sizeof(params));
    paramCount = source.paramCount;
    // SetNotes ignores an empty text, so the notes must already have been emptied by a reset;
    // otherwise the old ones would stay when the source has none.
    SetNotes(source.notes);
}

bool CQzIndex::CopyAndCompile(const CQzIndex& source) {
    // Copying an indicator onto itself must not reach Reset, which would erase the source; its own
    // formula is compiled again instead. An empty formula counts as success here and below.
    if (&source == this) return !formula || !*formula || Compile(formula, true);
    Reset();
    errorText[0] = 0;
    errorPos = errorLen = 0;
    TakeDefinition(source);
    if (!source.formula || !*source.formula) return true;
    if (Compile(source.formula, true)) return true;
    // The compile reset everything; the copy still names the indicator it was taken from.
    TakeDefinition(source);
    // INDEX_FUTURE came over with the source's flags, but this copy holds no compiled formula to
    // which it could apply.
    flags &= ~INDEX_FUTURE;
    return false;
}

// Takes the formula as text without compiling it, so the copy has no lines, draws or reference
// lines afterwards.
void CQzIndex::CopyDefinition(const CQzIndex& source) {
    if (&source == this) return;
    Reset();
    errorText[0] = 0;
    errorPos = errorLen = 0;
    TakeDefinition(source);
    if (source.formula) StoreText(formula, source.formula);
}

// Null or empty text leaves the present notes unchanged; it does not clear them.
void CQzIndex::SetNotes(const char* text) {
    if (!text || !*text) return;
    StoreText(notes, text);
}

void CQzIndex::SetError(const char* text, int32_t position, int32_t length) {
    CopyField(errorText, sizeof(errorText), text ? text : "");
    errorPos = position;
    errorLen = length;
}

// text must have room for the whole errorText array, as its full size is copied. Each pointer may
// be null.
void CQzIndex::GetError(char* text, int32_t* position, int32_t* length) const {
    if (text) std::memcpy(text, errorText, sizeof(errorText));
    if (position) *position = errorPos;
    if (length) *length = errorLen;
}

// Empties the definition and its results but leaves the chain link, the error text and the text
// blocks alone. CopyAndCompile and CopyDefinition clear the error themselves.
void CQzIndex::Reset() {
    name[0] = 0;
    password[0] = 0;
    description[0] = 0;
    if (formula) formula[0] = 0;
    if (notes) notes[0] = 0;
    flags = 0;
    paramCount = 0;
    refLineCount = 0;
    // The table holds plain pointers into the list, so it is cleared before the lines are
    // destroyed.
    lineTable_.clear();
    DestroyList(lines);
    DestroyList(draws);
    currentLine = nullptr;
    lastInfo = nullptr;
    calcCount = 0;
    selected = false;
    captionRect = plat::Rect{};
}

// Refuses a parameter when the array is full or the name is taken, ignoring case; the stored name
// is forced to end in a zero byte.
bool CQzIndex::AddParam(const CQzIndexParam& param) {
    if (paramCount >= kIndexMaxParams) return false;
    if (FindParam(param.name) >= 0) return false;
    params[paramCount] = param;
    params[paramCount].name[sizeof(params[0].name) - 1] = 0;
    ++paramCount;
    return true;
}

CQzIndexParam* CQzIndex::GetParam(uint32_t n) {
    return n < paramCount ? &params[n] : nullptr;
}

void CQzIndex::SetParam(uint32_t n, const CQzIndexParam& param) {
    if (n < paramCount) params[n] = param;
}

// A value already present counts as success and keeps its first decimals. This is tested before
// the limit, so a repeat succeeds even when the array is full.
bool CQzIndex::AddRefLine(double value, int32_t decimals) {
    for (uint32_t i = 0; i < refLineCount; ++i)
        if (refLines[i].value == value) return true;
    if (refLineCount >= kIndexMaxRefLines) return false;
    refLines[refLineCount].decimals = static_cast<uint32_t>(decimals);
    refLines[refLineCount].value = value;
    ++refLineCount;
    return true;
}

CQzIndexRefLine* CQzIndex::GetRefLine(uint32_t n) {
    return n < refLineCount ? &refLines[n] : nullptr;
}

CQzIndexVariable* CQzIndex::GetVariable(int n) const {
    // -1 means the line now being calculated; outside a line's calculation currentLine is null.
    if (n == -1) return currentLine;
    if (n < 0) return nullptr;
    // After a calculation has built the table, a number is looked up directly; otherwise the list
    // is walked.
    if (!lineTable_.empty()) return static_cast<size_t>(n) < lineTable_.size() ? lineTable_[n] : nullptr;
    CQzIndexVariable* l = lines;
    for (; l && n > 0; --n)
        l = l->next;
    return l;
}

int CQzIndex::GetVariableCount() const {
    int n = 0;
    for (CQzIndexVariable* l = lines; l; l = l->next)
        ++n;
    return n;
}

// Appends at the end, because the position in the list is the line's number for GetVariable and
// FindVariable and also the order of calculation. The indicator owns the line from here on.
void CQzIndex::AddVariable(CQzIndexVariable* line) {
    if (!line) return;
    CQzIndexVariable** p = &lines;
    while (*p)
        p = &(*p)->next;
    *p = line;
}

// Owned like the lines; Reset destroys the list.
void CQzIndex::AddDraw(CQzIndexDraw* draw) {
    if (!draw) return;
    CQzIndexDraw** p = &draws;
    while (*p)
        p = &(*p)->next;
    *p = draw;
}

int CQzIndex::FindParam(const char* text) const {
    return text ? FindParamInText(text, static_cast<uint32_t>(std::strlen(text))) : -1;
}

// Lengths are in bytes. text may point into a longer formula, as the length alone marks its end.
int CQzIndex::FindParamInText(const char* text, uint32_t length) const {
    if (length > kParamNameMax) return -1;
    for (uint32_t i = 0; i < paramCount; ++i)
        if (SameNoCase(params[i].name, text, length)) return static_cast<int>(i);
    return -1;
}

int CQzIndex::FindVariable(const char* text) const {
    return text ? FindVariableInText(text, static_cast<uint32_t>(std::strlen(text))) : -1;
}

// The result is the line's number as GetVariable takes it; of several lines with the same name the
// first is found.
int CQzIndex::FindVariableInText(const char* text, uint32_t length) const {
    if (length > kIndexNameMax) return -1;
    int i = 0;
    for (CQzIndexVariable* l = lines; l; l = l->next, ++i)
        if (SameNoCase(l->name, text, length)) return i;
    return -1;
}

// ---- Calculation.

namespace {

// Rounds up to whole blocks: with blocks of 2048, 2048 bars stay 2048, 2049 become 4096 and 0
// stays 0.
uint32_t RoundToBlock(uint32_t bars) {
    return (bars + kBarBlock - 1) / kBarBlock * kBarBlock;
}

// A zeroed buffer for capacity elements; in an incremental calculation the old content is kept.
bool GrowBuffer(void*& buffer, uint32_t& capacity, uint32_t barCount, uint32_t elementSize, bool keep) {
    if (buffer && capacity >= barCount) return true;
    // At least one block is requested, so a line has a buffer even for 0 bars.
    uint32_t fresh = RoundToBlock(std::max<uint32_t>(barCount, 1));
    void* block = MemAlloc(static_cast<size_t>(fresh) * elementSize);
    // Returning here leaves the old buffer and capacity as they were, since the old block is freed
    // after a successful allocation.
    if (!block) return false;
    if (buffer) {
        if (keep) std::memcpy(block, buffer, static_cast<size_t>(capacity) * elementSize);
        MemFree(buffer);
    }
    buffer = block;
    capacity = fresh;
    return true;
}

} // namespace

// Gives the lines and draws room for barCount bars. False means an allocation failed; buffers
// grown before that stay grown.
bool CQzIndex::PrepareBuffers(uint32_t barCount, uint32_t start, bool incremental) {
    for (CQzIndexVariable* l = lines; l; l = l->next)
        if (!GrowBuffer(l->values, l->capacity, barCount, CQzIndexVariable::ElementSize(l->style),
                        incremental))
            return false;
    for (CQzIndexDraw* d = draws; d; d = d->next) {
        bool bits = CQzIndexDraw::HasBits(d->kind);
        int nv = CQzIndexDraw::ValueCount(d->kind);
        if (!bits && nv == 0) continue;
        if (d->capacity < barCount) {
            uint32_t fresh = RoundToBlock(barCount);
            if (bits) {
                // One bit per bar: 256 bytes per block of 2048 bars.
                auto* block = static_cast<uint8_t*>(MemAlloc(fresh / 8));
                if (!block) return false;
                if (d->bits) {
                    if (incremental) std::memcpy(block, d->bits, d->capacity / 8);
                    MemFree(d->bits);
                }
                d->bits = block;
            }
            for (int v = 0; v < nv; ++v) {
                void* buf = d->values[v];
                // One capacity covers the bits and all value arrays of a draw. Each array is grown
                // from a copy of the old figure, and d->capacity is raised after the last has
                // succeeded; raising it earlier would make the remaining arrays look large enough.
                uint32_t cap = d->capacity;
                if (!GrowBuffer(buf, cap, barCount, sizeof(double), incremental)) return false;
                d->values[v] = static_cast<double*>(buf);
            }
            d->capacity = fresh;
        }
        // A draw's results from here on are wiped before they are calculated again; in an
        // incremental pass those before start are kept.
        uint32_t from = incremental ? start : 0;
        // Bits are cleared singly because start may fall inside a byte: bar 10 is bit 2 of byte 1,
        // and bars 8 and 9 in the same byte must survive.
        if (d->bits)
            for (uint32_t i = from; i < barCount; ++i)
                d->bits[i >> 3] &= static_cast<uint8_t>(~(1u << (i & 7)));
        for (int v = 0; v < nv; ++v)
            if (d->values[v] && barCount > from)
                std::memset(d->values[v] + from, 0, sizeof(double) * (barCount - from));
    }
    return true;
}

// Tries to calculate a line together with the one after it over all bars. On false the caller
// calculates l in the ordinary way.
bool CQzIndex::CalculateFollowed(CQzIndexVariable* l, int32_t number, const char* code, uint8_t seriesKind,
                                 int32_t seriesParam, const STKINFO* info, const KLineBar* bars, uint32_t barCount,
                                 uint32_t divisor) {
    CQzIndexVariable* m = l->next;
    // Both lines must store plain doubles with room for all bars, since the evaluator writes
    // straight into their buffers.
    auto plain = [barCount](const CQzIndexVariable* v) {
        return v->expression && v->values && v->capacity >= barCount &&
               CQzIndexVariable::ElementSize(v->style) == sizeof(double) && v->style != STYLE_POINTFIGURE;
    };
    if (!IndexSeriesEvaluation || barCount == 0 || !m || !plain(l) || !plain(m)) return false;
    IndexCalcContext ctx = MakeCalcContext(this, code, seriesKind, seriesParam, info, bars, barCount, divisor);
    ctx.passId = NextIndexPassId();
    return EvaluateSeriesFollowed(l->expression, m->expression, ctx, number, barCount,
                                  static_cast<double*>(l->values), static_cast<double*>(m->values));
}

// Calculates this indicator and, with chain, those after it. A full calculation also requests data
// and raises the serial; an incremental one relies on the buffers and calcCount left by the
// previous call.
bool CQzIndex::Calculate(plat::WndHandle window, const char* code, uint8_t seriesKind, int32_t seriesParam,
                         const STKINFO* info, const KLineBar* bars, uint32_t barCount, bool chain,
                         bool incremental) {
    bool ok = true;
    // An indicator with INDEX_FUTURE keeps its last results in an incremental call, but the chain
    // after it still runs.
    if (!(incremental && (flags & INDEX_FUTURE))) {
        if (!incremental) RequestData(window, seriesKind, seriesParam);
        lastInfo = info;
        // The last two bars calculated before are done again along with the new ones: after 100
        // bars, start is 98. With fewer than 3 it starts over at 0.
        uint32_t start = incremental && calcCount >= 3 ? calcCount - 2 : 0;
        // Held at 0 until the buffers are ready, so an early return does not leave a count of
        // valid results.
        calcCount = 0;
        if (!info) return true;
        if (!PrepareBuffers(barCount, start, incremental)) {
            ReportIndexError("内存不足，无法计算指标。  ", "错误", INDEX_BOX_ERROR);
            return false;
        }
        calcCount = barCount;
        // 0 is skipped on wrapping because MakeCalcContext uses it for a context without an
        // indicator.
        if (!incremental && ++serial_ == 0) serial_ = 1;
        // The table of lines is built afresh for each pass: a recompile replaces the lines.
        lineTable_.clear();
        for (CQzIndexVariable* l = lines; l; l = l->next)
            lineTable_.push_back(l);
        // The series may have become shorter: with start at 98 and 90 bars, the unsigned barCount
        // - start would wrap to a huge count.
        if (barCount >= start) {
            uint32_t divisor = info->divisor ? info->divisor : 1;
            SeriesPass pass;
            int32_t number = 0;
            for (CQzIndexVariable* l = lines; l; l = l->next, ++number) {
                // MACD's DIF and DEA in one pass, where the two lines allow it.
                if (start == 0 && CalculateFollowed(l, number, code, seriesKind, seriesParam, info, bars, barCount,
                                                    divisor)) {
                    // The following line is already done too, so list and number both advance once
                    // more here and then again in the loop header.
                    l = l->next;
                    ++number;
                    continue;
                }
                // Set for the duration of the call, so that GetVariable(-1) finds this line.
                currentLine = l;
                l->Calculate(this, code, seriesKind, seriesParam, info, bars, start, barCount - start,
                             divisor);
                currentLine = nullptr;
            }
            // Draws come after all lines, whose results are then complete for this pass.
            for (CQzIndexDraw* d = draws; d; d = d->next)
                d->Calculate(this, code, seriesKind, seriesParam, info, bars, start, barCount - start,
                             divisor);
        }
    }
    if (chain && next)
        ok = next->Calculate(window, code, seriesKind, seriesParam, info, bars, barCount, true, incremental);
    return ok;
}

// Gives palette colors to drawn lines without a color of their own and returns the next slot, so a
// caller can carry the sequence on to another indicator. Styles not listed below neither take a
// color nor use up a slot.
int CQzIndex::AssignDefaultColors(int slot) {
    for (CQzIndexVariable* l = lines; l; l = l->next) {
        if (!(l->flags & LINE_DRAWN) || (l->flags & LINE_OWN_COLOR)) continue;
        switch (l->style) {
        case STYLE_LINE:
        case STYLE_CIRCLEDOT:
        case STYLE_STICK:
        case STYLE_POINTDOT:
        case STYLE_CROSSDOT:
        case STYLE_SSL_XEMOINTERNAL:
            break;
        default:
            continue;
        }
        if (slot < 0 || slot >= kColorCount) slot = 3;
        l->color = static_cast<uint32_t>(DisplaySettings.colors[slot]);
        l->flags &= ~(LINE_OWN_COLOR | LINE_SCHEME_COLOR);
        // Slots run from 3 to 10 and begin again at 3. With kColorCount above 10 and a start at 9,
        // three lines take 9, 10 and 3, and 4 is returned.
        slot = slot >= 10 ? 3 : slot + 1;
    }
    return slot;
}

// Calculate calls this before a full calculation and not before an incremental one.
void CQzIndex::RequestData(plat::WndHandle window, uint8_t seriesKind, int32_t seriesParam) {
    for (CQzIndexVariable* l = lines; l; l = l->next)
        if (l->expression) l->expression->RequestData(window, seriesKind, seriesParam);
    if (draws) draws->RequestData(window, seriesKind, seriesParam);
}

// Stops at the first line or draw that uses the instrument; without chain, only this indicator is
// searched.
bool CQzIndex::UsesInstrument(STKPTR instrument, bool chain) const {
    for (const CQzIndex* idx = this; idx; idx = chain ? idx->next : nullptr) {
        for (CQzIndexVariable* l = idx->lines; l; l = l->next)
            if (l->expression && l->expression->UsesInstrument(instrument)) return true;
        for (CQzIndexDraw* d = idx->draws; d; d = d->next)
            if (d->UsesInstrument(instrument)) return true;
    }
    return false;
}
