// Drawing statements: the record, its parsing and its calculation.
#include "IndexDraw.h"

#include "IndexCompiler.h"
#include "IndexLexer.h"
#include "Qzindex.h"
#include "foundation/BaseLib.h"
#include "foundation/UtilData.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

// Compiles a drawing statement into a CQzIndexDraw and computes its per-bar results.
// ParseDrawStatement finds the kind by name, compiles the condition and arguments with
// ParseExpression, reads a quoted text or icon number and the modifiers, and passes the record to
// AddDraw. Calculate runs those expressions over a range of bars and writes into bits and values,
// which must already exist and hold the whole range. Argument n fills value buffer n, except for
// DRAWLINE's end condition, which is only tested, and DRAWGBK's arguments, which have no buffers.
// Deleting one statement deletes the ones chained after it.
CQzIndexDraw::~CQzIndexDraw() {
    delete condition;
    for (CQzIndexExpression*& a : arguments) {
        delete a;
        a = nullptr;
    }
    if (bits) MemFree(bits);
    for (double*& v : values)
        if (v) {
            MemFree(v);
            v = nullptr;
        }
    if (bitmap && bitmapFree) bitmapFree(bitmap);
    DestroyList(next);
}

// KLINE and BARLINE are parsed without a condition, and Calculate skips BKBMP and GBK, so none of
// them needs a bit per bar. A new kind gets bits unless it is listed here.
bool CQzIndexDraw::HasBits(uint32_t kind) {
    switch (kind) {
    case DRAW_BKBMP:
    case DRAW_GBK:
    case DRAW_KLINE:
    case DRAW_BARLINE:
    case DRAW_NONE:
        return false;
    default:
        return true;
    }
}

// The result also sets how many expressions the parser reads after the condition, so a change here
// changes the syntax of the kind. It must not exceed 4, the size of arguments and values.
int CQzIndexDraw::ValueCount(uint32_t kind) {
    switch (kind) {
    case DRAW_TEXT:
    case DRAW_ICON:
    case DRAW_BMP:
    case DRAW_PARTLINE:
    case DRAW_POLYLINE:
        return 1;
    case DRAW_FILLRGN:
        return 2;
    case DRAW_NUMBER:
        return 3;
    case DRAW_STICKLINE:
    case DRAW_KLINE:
    case DRAW_BARLINE:
    case DRAW_LINE:
    case DRAW_SL:
        return 4;
    default:
        return 0;
    }
}

// Walks the chain itself, so one call on the first statement covers the rest; UsesInstrument below
// answers for a single statement only.
void CQzIndexDraw::RequestData(plat::WndHandle window, uint8_t seriesKind, int32_t seriesParam) {
    for (CQzIndexDraw* d = this; d; d = d->next) {
        if (d->condition) d->condition->RequestData(window, seriesKind, seriesParam);
        for (CQzIndexExpression* a : d->arguments)
            if (a) a->RequestData(window, seriesKind, seriesParam);
    }
}

bool CQzIndexDraw::UsesInstrument(STKPTR instrument) const {
    if (condition && condition->UsesInstrument(instrument)) return true;
    for (CQzIndexExpression* a : arguments)
        if (a && a->UsesInstrument(instrument)) return true;
    return false;
}

// ---- Calculation.

namespace {

// Bar 10 lives in byte 10 >> 3 = 1 at bit 10 & 7 = 2, mask 4. Clearing matters as much as setting,
// since a recalculated bar may have lost its mark.
void SetBitAt(uint8_t* bits, uint32_t i, bool on) {
    if (on)
        bits[i >> 3] = static_cast<uint8_t>(bits[i >> 3] | (1u << (i & 7)));
    else
        bits[i >> 3] = static_cast<uint8_t>(bits[i >> 3] & ~(1u << (i & 7)));
}

// PARTLINE and FILLRGN are left out, so they get values at bars whose bit is clear too. KLINE and
// BARLINE have to be left out: without bits GetBit is false and every bar would be skipped.
// DRAWLINE does not get this far, as Calculate handles it first.
bool ValuesOnlyAtMarkedBars(uint32_t kind) {
    switch (kind) {
    case DRAW_TEXT:
    case DRAW_ICON:
    case DRAW_BMP:
    case DRAW_POLYLINE:
    case DRAW_NUMBER:
    case DRAW_STICKLINE:
    case DRAW_SL:
        return true;
    default:
        return false;
    }
}

} // namespace

void CQzIndexDraw::EvaluateBits(const IndexCalcContext& base, uint32_t first, uint32_t end) {
    if (!bits || !condition) return;
    IndexCalcContext ctx = base;
    ctx.passId = NextIndexPassId();
    for (uint32_t i = first; i < end; ++i) {
        ctx.bar = i;
        SetBitAt(bits, i, condition->Evaluate(&ctx) != 0);
    }
}

void CQzIndexDraw::EvaluateValues(const IndexCalcContext& base, int buffer, CQzIndexExpression* expr,
                                  uint32_t first, uint32_t end, bool onlyMarked) {
    double* out = values[buffer];
    if (!out || !expr) return;
    IndexCalcContext ctx = base;
    ctx.passId = NextIndexPassId();
    for (uint32_t i = first; i < end; ++i) {
        // A skipped bar keeps whatever the buffer held, so for these kinds a value means something
        // only where GetBit is true.
        if (onlyMarked && !GetBit(i)) continue;
        ctx.bar = i;
        out[i] = expr->Evaluate(&ctx);
    }
}

// Marked bars alternate start and end. A calculation that starts after earlier bars continues from
// where they left the line (a start still open when their marks are odd in number), so that it
// marks the bars a full calculation marks. One context serves the five expressions: their calls
// keep their caches from bar to bar.
void CQzIndexDraw::CalculateLine(const IndexCalcContext& base, uint32_t first, uint32_t end) {
    if (!bits || !condition) return;
    // The bits before first must still be those of the earlier calculation. With marks at bars 3,
    // 8 and 12 and first = 20 the count is 3, so the line begun at 12 is open and the next mark is
    // an end.
    uint32_t marks = 0;
    for (uint32_t i = 0; i < first; ++i)
        marks += GetBit(i);
    bool open = marks % 2 == 1;
    IndexCalcContext ctx = base;
    ctx.passId = NextIndexPassId();
    auto eval = [&](CQzIndexExpression* e) { return e ? e->Evaluate(&ctx) : 0.0; };
    for (uint32_t i = first; i < end; ++i) {
        ctx.bar = i;
        if (open) {
            // While a line is open only the end condition is tested. A bar takes one mark at most:
            // after an end at bar 8 the next start can be bar 9 at the earliest.
            if (eval(arguments[1]) == 0) continue;
            open = false;
            SetBitAt(bits, i, true);
            if (values[2]) values[2][i] = eval(arguments[2]);
            if (values[3]) values[3][i] = eval(arguments[3]);
        } else {
            if (eval(condition) == 0) continue;
            open = true;
            SetBitAt(bits, i, true);
            if (values[0]) values[0][i] = eval(arguments[0]);
        }
    }
}

void CQzIndexDraw::Calculate(CQzIndex* index, const char* code, uint8_t seriesKind, int32_t seriesParam,
                             const STKINFO* info, const KLineBar* bars, uint32_t first, uint32_t count,
                             uint32_t priceDivisor) {
    if (count == 0 || kind == DRAW_BKBMP || kind == DRAW_GBK) return;
    const uint32_t end = first + count;
    // A range that does not fit is refused whole, not cut to the capacity, and the buffers stay as
    // they were.
    if (end > capacity) return;
    const IndexCalcContext base =
        MakeCalcContext(index, code, seriesKind, seriesParam, info, bars, end, priceDivisor);
    if (kind == DRAW_LINE) {
        CalculateLine(base, first, end);
        return;
    }
    // Bits come first: for the marked kinds EvaluateValues reads them to choose its bars.
    if (HasBits(kind)) EvaluateBits(base, first, end);
    const bool marked = ValuesOnlyAtMarkedBars(kind);
    for (int v = 0; v < ValueCount(kind); ++v)
        EvaluateValues(base, v, arguments[v], first, end, marked);
}

void CQzIndexDraw::FormatNumber(uint32_t bar) {
    // Buffer 1 holds the number and buffer 2 its decimals. The cap at 15 comes before the cast,
    // which would be undefined for a huge double, and a NaN fails the test and gives 0. With
    // 3.14159 and 2.7 the cast leaves 2 and the text is 3.14.
    double decimals = GetValue(2, bar);
    // Whatever the figures, the text stays within its field.
    int n = decimals > 0 ? static_cast<int>(std::min(decimals, 15.0)) : 0;
    std::snprintf(text, sizeof(text), "%.*f", n, GetValue(1, bar));
}

// ---- Parsing.

namespace {

struct DrawName {
    const char* name;
    uint32_t kind;
};
const DrawName kDrawNames[] = {
    {"DRAWTEXT", DRAW_TEXT},     {"DRAWICON", DRAW_ICON},       {"DRAWBMP", DRAW_BMP},
    {"DRAWBKBMP", DRAW_BKBMP},   {"DRAWGBK", DRAW_GBK},         {"DRAWNUMBER", DRAW_NUMBER},
    {"FILLRGN", DRAW_FILLRGN},   {"STICKLINE", DRAW_STICKLINE}, {"DRAWKLINE", DRAW_KLINE},
    {"PARTLINE", DRAW_PARTLINE}, {"POLYLINE", DRAW_POLYLINE},   {"DRAWBARLINE", DRAW_BARLINE},
    {"DRAWLINE", DRAW_LINE},     {"DRAWSL", DRAW_SL},           {"VERTLINE", DRAW_VERTLINE},
};

// Expression arguments after the condition (or in place of it for the bar kinds): one per value
// buffer, and DRAWGBK's two colours and direction, which are evaluated when painting.
int FurtherArguments(uint32_t kind) {
    return kind == DRAW_GBK ? 3 : CQzIndexDraw::ValueCount(kind);
}

bool TakesLineThickness(uint32_t kind) {
    return kind == DRAW_PARTLINE || kind == DRAW_POLYLINE || kind == DRAW_LINE || kind == DRAW_SL ||
           kind == DRAW_VERTLINE;
}

bool TakesText(uint32_t kind) {
    return kind == DRAW_TEXT || kind == DRAW_BMP || kind == DRAW_BKBMP;
}

bool EndsArgument(char c) {
    return !c || c == ',' || c == ';' || c == ')';
}

} // namespace

namespace {

int32_t Off(const char* base, const char* at) {
    return static_cast<int32_t>(at - base);
}

// Sets the error at a position of the statement: null, for the callers' return.
const char* DrawError(CQzIndex* index, const char* base, const char* message, const char* at,
                      int32_t length) {
    index->SetError(CompilerMessage(message), Off(base, at), length);
    return nullptr;
}

// The quoted text of DRAWTEXT, DRAWBMP and DRAWBKBMP, or the icon number of DRAWICON, at p: what follows
// it, or null with the error set.
const char* ParseDrawText(CQzIndex* index, const char* base, const char* p, CQzIndexDraw& d) {
    if (TakesText(d.kind)) {
        const bool isText = d.kind == DRAW_TEXT;
        if (*p != '\'') return DrawError(index, base, "此处应使用字符串。", p, 1);
        const char* close = std::strchr(p + 1, '\'');
        if (!close)
            return DrawError(index, base, "表达式意外结束。", p, static_cast<int32_t>(std::strlen(p)));
        // Both quotes are excluded: for 'AB' the closing one is 3 bytes on, so len is 2.
        const int32_t len = Off(base, close) - Off(base, p) - 1;
        if (len == 0) return DrawError(index, base, isText ? "文字不能为空。" : "图片路径不能为空。", p, 2);
        if (len > kDrawTextSize - 1)
            return DrawError(index, base,
                             isText ? "文字长度不能超过256（128个汉字）。" : "图片路径长度不能超过 256。",
                             p + 1, len);
        // No terminator is written; the zeroed field of the new record and the limit of 259 bytes
        // above supply it.
        std::memcpy(d.text, p + 1, static_cast<size_t>(len));
        p = close + 1;
    } else if (d.kind == DRAW_ICON) {
        const char* q = p;
        while (*q && !IsBlankChar(ByteAt(q)) && *q != ',' && *q != ';' && *q != ')') {
            if (!IsDigit(ByteAt(q)))
                return DrawError(index, base, "此处需要十进制整数，取值范围 1 - 14 。", q, 1);
            ++q;
        }
        // At most ten digits pass, so v stays far inside 64 bits; 9999999999 is then capped at
        // INT32_MAX before it is narrowed.
        if (q - p >= 11)
            return DrawError(index, base, "数值太长。此处取值范围为 1 - 14 。", p,
                             Off(base, q) - Off(base, p));
        int64_t v = 0;
        for (const char* r = p; r < q; ++r)
            v = v * 10 + (*r - '0');
        int32_t icon = static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
        // The number is stored as four raw bytes, so for this kind text is not a string.
        std::memcpy(d.text, &icon, sizeof(icon));
        p = q;
    }
    return p;
}

// The modifiers after the statement's closing parenthesis (",ALIGN1", ",COLORRED" ...) from p: what
// follows them, or null with the error set.
const char* ParseDrawModifiers(CQzIndex* index, const char* base, const char* p, CQzIndexDraw& d) {
    static constexpr const char* kSyntax = "语法错误。";
    // Modifiers may come in any order, and a repeated one overwrites the earlier; COLOR and
    // SYSCOLOR write the same field, so the later of them wins.
    while (*p == ',') {
        p = SkipBlanksAndComments(p + 1);
        const char* end = nullptr;
        int v = 0;
        if (StartsWith(p, "ALIGN")) {
            end = ParseNumberModifier(index, base, p + 5, 0, 2, kAlignText, &v);
            if (end) d.hAlign = static_cast<uint16_t>(v);
        } else if (StartsWith(p, "VALIGN")) {
            end = ParseNumberModifier(index, base, p + 6, 0, 3, kValignText, &v);
            if (end) d.vAlign = static_cast<uint16_t>(v);
        } else if (StartsWith(p, "COLOR")) {
            uint32_t color = 0;
            end = ParseColorWord(index, base, p + 5, &color);
            if (end) d.color = color;
        } else if (StartsWith(p, "SYSCOLOR")) {
            end = ParseSysColorWord(index, base, p, &v);
            // The setting's colour is copied now, so a later change of DisplaySettings does not
            // reach a statement already compiled.
            if (end) d.color = static_cast<uint32_t>(DisplaySettings.colors[v]);
        } else if (StartsWith(p, "LINETHICK") && TakesLineThickness(d.kind)) {
            end = ParseNumberModifier(index, base, p + 9, 0, 7, kLineThickText, &v);
            if (end) d.thickness = static_cast<uint8_t>(v);
        } else if (StartsWith(p, "FONTSIZE") && (d.kind == DRAW_TEXT || d.kind == DRAW_NUMBER)) {
            end = ParseNumberModifier(index, base, p + 8, 8, 72, kFontSizeText, &v);
            if (end) d.fontSize = static_cast<uint8_t>(v);
        } else if (d.kind == DRAW_PARTLINE &&
                   (StartsWith(p, "CIRCLEDOT") || StartsWith(p, "CROSSDOT") || StartsWith(p, "POINTDOT"))) {
            const bool circle = StartsWith(p, "CIRCLEDOT"), cross = StartsWith(p, "CROSSDOT");
            d.dotStyle = circle ? STYLE_CIRCLEDOT : cross ? STYLE_CROSSDOT : STYLE_POINTDOT;
            // The keyword has 9 letters or 8. The continue below is needed because end is still
            // null here and the check after the chain would take that for a failure.
            p += circle ? 9 : 8;
            if (*p && *p != ',' && *p != ';') return DrawError(index, base, kSyntax, p, 1);
            continue;
        } else {
            const char* w = ScanWord(p);
            return DrawError(index, base, "控制符不可识别或不可在此使用。", p,
                             w > p ? Off(base, w) - Off(base, p) : (*p ? 1 : 0));
        }
        if (!end) return nullptr;
        p = SkipBlanksAndComments(end);
    }
    return p;
}

} // namespace

// Positions are relative to the function name. Every failure destroys the statement.
int CQzIndex::ParseDrawStatement(const char* text, bool skipInstrumentCheck) {
    static constexpr const char* kSyntax = "语法错误。";
    auto off = [text](const char* at) { return static_cast<int32_t>(at - text); };
    auto markLen = [](const char* at) { return *at ? 1 : 0; };
    auto fail = [&](const char* message, const char* at, int32_t length) {
        Fail(message, off(at), length);
        return 0;
    };
    const char* nameEnd = ScanName(text);
    auto d = std::make_unique<CQzIndexDraw>();
    for (const DrawName& n : kDrawNames)
        if (SliceIs(text, static_cast<uint32_t>(nameEnd - text), n.name)) d->kind = n.kind;
    if (d->kind == DRAW_NONE) return fail(kSyntax, text, 1);

    const char* p = SkipBlanksAndComments(nameEnd);
    if (*p != '(') return fail(kSyntax, p, markLen(p));
    p = SkipBlanksAndComments(p + 1);
    if (EndsArgument(*p)) return fail(kSyntax, p, markLen(p));

    bool future = false;
    // One expression argument at p; followed by a "," and the start of another argument unless last.
    auto argument = [&](CQzIndexExpression*& slot, bool last) -> bool {
        // The record owns the expression before it is parsed, so a failure frees it with the
        // record.
        slot = new CQzIndexExpression;
        int n = ParseExpression(p, slot, skipInstrumentCheck, &future);
        if (n == 0) {
            // ParseExpression reports positions from p, and they have to count from text: error 4
            // in an argument starting at 9 becomes 13.
            if (HasError())
                errorPos += off(p);
            else
                Fail(kSyntax, off(p), markLen(p));
            return false;
        }
        p += n;
        if (last) return true;
        if (*p != ',') {
            Fail(*p == ')' ? "函数缺少参数。" : kSyntax, off(p), markLen(p));
            return false;
        }
        p = SkipBlanksAndComments(p + 1);
        if (EndsArgument(*p)) {
            Fail(kSyntax, off(p), markLen(p));
            return false;
        }
        return true;
    };

    const int further = FurtherArguments(d->kind);
    const bool barKind = d->kind == DRAW_KLINE || d->kind == DRAW_BARLINE;
    const bool quotedOrNumber = TakesText(d->kind) || d->kind == DRAW_ICON;
    // The comma is demanded only if something follows. For DRAWTEXT(C>O,L,'A') neither expression
    // is last, so each consumes its comma and p ends on the quote; VERTLINE has the condition
    // alone.
    if (!barKind && !argument(d->condition, d->kind == DRAW_VERTLINE || (further == 0 && !quotedOrNumber)))
        return 0;
    for (int a = 0; a < further; ++a)
        if (!argument(d->arguments[a], a + 1 == further && !quotedOrNumber)) return 0;

    if (TakesText(d->kind) || d->kind == DRAW_ICON) {
        p = ParseDrawText(this, text, p, *d);
        if (!p) return 0;
    }
    p = SkipBlanksAndComments(p);
    if (*p != ')') return fail(kSyntax, p, markLen(p));
    p = ParseDrawModifiers(this, text, SkipBlanksAndComments(p + 1), *d);
    if (!p) return 0;
    if (*p && *p != ';') return fail(kSyntax, p, 1);
    d->flags = future ? DRAW_FLAG_FUTURE : 0;
    AddDraw(d.release());
    // Counts the closing semicolon when there is one. The name was matched, so success is never 0,
    // the failure value.
    return off(p) + (*p ? 1 : 0);
}
