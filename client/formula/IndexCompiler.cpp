// The formula compiler: statements, reference lines and line modifiers, expressions in two passes
// (check and count, then postfix emission with an operator stack) and function calls. Every error
// is stored once, where it is found, with a position relative to the text that routine was given;
// each enclosing routine adds its own offset, so the final position is an offset into the formula.
#include "IndexCompiler.h"

#include "IndexDraw.h"
#include "IndexFunctions.h"
#include "IndexLexer.h"
#include "IndexRefother.h"
#include "Qzindex.h"
#include "foundation/BaseLib.h"
#include "platform/Text.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

// Turns formula text into the lists of lines and drawings, plus the reference lines, held by the
// index object. Compile copies the text into its own buffer, upper-cases it and feeds it to
// ParseStatement piece by piece; expressions go through ParseExpression, whose scanner calls
// ParseFunctionCall, which calls ParseExpression again for each argument. The int parsing routines
// return the bytes they consumed, with 0 for failure, except ParseLineModifiers, which uses -1.
// Names are looked up among what is already compiled, so a line can refer to earlier lines and to
// itself, but not to later ones.
const char* CompilerMessage(const char* utf8) {
    // The key is the pointer, not the characters, so callers must pass literals or other text with
    // static lifetime; a reused buffer would get the message cached for its earlier contents. Map
    // nodes do not move on insertion, so a returned c_str() stays valid while other messages are
    // added.
    static std::map<const char*, std::string> cache;
    auto it = cache.find(utf8);
    if (it == cache.end()) it = cache.emplace(utf8, plat::Utf8ToGbk(utf8)).first;
    return it->second.c_str();
}

// The constant false lets a failing routine end in "return Fail(...)" whatever its result type: it
// becomes 0 in the int parsers, which is their error value. ParseLineModifiers cannot use that
// form, because 0 is a valid length there.
bool CQzIndex::Fail(const char* messageUtf8, int32_t position, int32_t length) {
    SetError(CompilerMessage(messageUtf8), position, length);
    return false;
}

namespace {

constexpr const char* kSyntax = "语法错误。";

int32_t Off(const char* base, const char* at) {
    return static_cast<int32_t>(at - base);
}
// Length of a mark at p: one byte, or none at the end of the text.
int32_t MarkLen(const char* p) {
    return *p ? 1 : 0;
}

struct NamedColor {
    const char* name;
    uint32_t color;
};
// Values keep red in the lowest byte and blue in the third, so RED is 0x0000FF and BLUE 0xFF0000.
// ParseColorWord compares the whole word, so one name being the beginning of another does no harm
// and the order is free.
const NamedColor kColors[] = {
    {"RED", 0x0000FF},     {"BLUE", 0xFF0000},   {"GRAY", 0x808080},    {"LIME", 0x00FF00},
    {"NAVY", 0x800000},    {"TEAL", 0x808000},   {"CYAN", 0xFFFF00},    {"AQUA", 0xFFFF00},
    {"GREEN", 0x00FF00},   {"LIRED", 0x8484FF},  {"LIBLUE", 0xFFFF00},  {"WHITE", 0xFFFFFF},
    {"OLIVE", 0x008080},   {"BROWN", 0x000084},  {"YELLOW", 0x00FFFF},  {"SILVER", 0xC0C0C0},
    {"MAROON", 0x000080},  {"PURPLE", 0x800080}, {"MAGENTA", 0xFF00FF}, {"FUCHSIA", 0xFF00FF},
    {"LIGREEN", 0x00FF84},
};

// Only capitals are accepted because Compile has upper-cased the formula before the modifiers are
// read.
bool IsHexDigit(uint8_t c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F');
}

} // namespace

// These texts spell out the permitted range, while the check itself uses the lo and hi given to
// ParseNumberModifier. Change both together, or the message will contradict the check.
const NumberModifierText kPrecisText = {"语法错误。", "此处需要十进制整数，取值范围 0 - 6 。",
                                        "数值太长。此处取值范围为 0 - 6 。",
                                        "此处需要十进制整数，取值范围 0 - 6 。"};
const NumberModifierText kLineThickText = {
    "语法错误。此处需要十进制整数，取值范围 0 - 7 。", "此处需要十进制整数，取值范围 0 - 7 。",
    "数值太长。此处取值范围为 0 - 7 。", "此处需要十进制整数，取值范围 0 - 7 。"};
const NumberModifierText kAlignText = {"语法错误。", "此处需要十进制整数，取值范围 0 - 2 。",
                                       "数值太长。此处取值范围为 0 - 2 。",
                                       "此处需要十进制整数，取值范围 0 - 2 。"};
const NumberModifierText kValignText = {"语法错误。", "此处需要十进制整数，取值范围 0 - 3 。",
                                        "数值太长。此处取值范围为 0 - 3 。",
                                        "此处需要十进制整数，取值范围 0 - 3 。"};
const NumberModifierText kFontSizeText = {
    "语法错误。此处需要十进制整数，取值范围 8 - 72 。", "此处需要十进制整数，取值范围 8 - 72 。",
    "数值太长。此处取值范围为 8 - 72 。", "此处需要十进制整数，取值范围 8 - 72 。"};

// Reads an unsigned decimal between lo and hi at p and returns the position after it, or null with
// the error set relative to base. On failure *value is left untouched. Both limits must be
// non-negative, since they are compared as unsigned numbers. Leading zeros are allowed: "06" gives
// 6.
const char* ParseNumberModifier(CQzIndex* index, const char* base, const char* p, int lo, int hi,
                                const NumberModifierText& text, int* value) {
    const char* end = ScanWord(p);
    if (end == p) {
        index->SetError(CompilerMessage(text.firstNotDigit), Off(base, p), MarkLen(p));
        return nullptr;
    }
    for (const char* q = p; q < end; ++q) {
        if (IsDigit(ByteAt(q))) continue;
        index->SetError(CompilerMessage(q == p ? text.firstNotDigit : text.laterNotDigit), Off(base, q), 1);
        return nullptr;
    }
    int32_t n = static_cast<int32_t>(end - p);
    // Ten digits at most reach the conversion, and 9999999999 fits easily in 64 bits, so the sum
    // below cannot wrap round into the permitted range.
    if (n >= 11) {
        index->SetError(CompilerMessage(text.tooLong), Off(base, p), n);
        return nullptr;
    }
    uint64_t v = 0;
    for (const char* q = p; q < end; ++q)
        v = v * 10 + static_cast<uint64_t>(*q - '0');
    if (v < static_cast<uint64_t>(lo) || v > static_cast<uint64_t>(hi)) {
        index->SetError(CompilerMessage(text.outOfRange), Off(base, p), n);
        return nullptr;
    }
    *value = static_cast<int>(v);
    return end;
}

// Accepts a colour name or exactly six hexadecimal digits, and returns the position after the word
// or null with the error set. The digits are stored as read, in the same byte order as the table:
// "FF0000" gives 0xFF0000, which is the value of BLUE, not of RED.
const char* ParseColorWord(CQzIndex* index, const char* base, const char* p, uint32_t* color) {
    static constexpr const char* kBadColor = "颜色值格式不正确。";
    const char* end = ScanWord(p);
    uint32_t n = static_cast<uint32_t>(end - p);
    for (const NamedColor& c : kColors) {
        if (!SliceIs(p, n, c.name)) continue;
        *color = c.color;
        return end;
    }
    // Names have been tried first, so six-letter ones such as YELLOW never get here to be rejected
    // as bad digits.
    if (n == 6) {
        uint32_t v = 0;
        for (const char* q = p; q < end; ++q) {
            uint8_t c = ByteAt(q);
            if (!IsHexDigit(c)) {
                index->SetError(CompilerMessage(kBadColor), Off(base, q), 1);
                return nullptr;
            }
            v = v * 16 + (IsDigit(c) ? c - '0' : c - 'A' + 10);
        }
        *color = v;
        return end;
    }
    index->SetError(CompilerMessage(kBadColor), Off(base, p), n ? static_cast<int32_t>(n) : MarkLen(p));
    return nullptr;
}

// Expects word to point at "SYSCOLOR" itself, a prefix the caller has already matched, and reads
// the slot number behind it. Unlike the other helpers it marks the whole word, prefix included,
// when the number is bad.
const char* ParseSysColorWord(CQzIndex* index, const char* base, const char* word, int* slot) {
    const char* digits = word + std::strlen("SYSCOLOR");
    const char* end = ScanWord(digits);
    size_t n = static_cast<size_t>(end - digits);
    // One digit, or two with a value up to 63: "SYSCOLOR7" and "SYSCOLOR07" both give slot 7,
    // "SYSCOLOR64" fails because 6 * 10 + 4 exceeds 63.
    bool ok = n == 1 ? IsDigit(ByteAt(digits))
                     : n == 2 && IsDigit(ByteAt(digits)) && IsDigit(ByteAt(digits + 1)) &&
                           (digits[0] - '0') * 10 + (digits[1] - '0') <= 63;
    if (!ok) {
        index->SetError(CompilerMessage("颜色值格式不正确。"), Off(base, word), Off(word, end));
        return nullptr;
    }
    *slot = n == 1 ? digits[0] - '0' : (digits[0] - '0') * 10 + (digits[1] - '0');
    return end;
}

// ---- Compile and statements.

bool CQzIndex::Compile(const char* text, bool skipInstrumentCheck) {
    // Results of the previous compilation go first, even if the new text turns out to be empty, so
    // a failed call does not leave the old lines and drawings in place.
    refLineCount = 0;
    lineTable_.clear();
    DestroyList(lines);
    DestroyList(draws);
    currentLine = nullptr;
    errorText[0] = 0;
    errorPos = 0;
    errorLen = 0;
    nesting_ = 0;
    if (!text || !*SkipBlanksAndComments(text)) return Fail("指标公式不能为空。", 0, 0);

    size_t length = std::strlen(text);
    // A caller may pass the object's own buffer to compile it again; then there is nothing to copy
    // or allocate.
    if (text != formula) {
        // Blocks are at least 4096 bytes, so small edits to a formula usually reuse the same one.
        size_t need = std::max<size_t>(length + 1, 4096);
        if (!formula || MemSize(formula) < need) {
            // The old block is released only after the new one has been obtained, so running out
            // of memory leaves the formula pointer valid.
            char* block = static_cast<char*>(MemAlloc(need));
            if (!block) return Fail("内存不足。", 0, 0);
            if (formula) MemFree(formula);
            formula = block;
        }
        std::memmove(formula, text, length + 1);
    }
    // Upper case from the first significant character on; double-byte characters stay as they are.
    plat::GbkToUpperInPlace(const_cast<char*>(SkipBlanksAndComments(formula)));

    const char* p = formula;
    while (*p) {
        // Because *p is not zero here, a successful statement always consumes something: trailing
        // blanks alone return their length, a lone ";" returns 1. That keeps 0 free to mean an
        // error and makes the loop advance.
        int n = ParseStatement(p, skipInstrumentCheck);
        if (n == 0) {
            errorPos += Off(formula, p);
            currentLine = nullptr;
            Reset();
            return false;
        }
        p += n;
    }
    // One line or drawing marked as using future data is enough to mark the whole index, so both
    // loops stop at the first.
    bool future = false;
    for (CQzIndexVariable* l = lines; l && !future; l = l->next)
        future = (l->flags & LINE_FUTURE) != 0;
    for (CQzIndexDraw* d = draws; d && !future; d = d->next)
        future = (d->flags & DRAW_FLAG_FUTURE) != 0;
    if (future) flags |= INDEX_FUTURE;
    return true;
}

// Handles one statement including its ";" and returns its length. A name followed by ":" starts a
// reference line or a named line; a drawing function's name without a colon starts a drawing;
// otherwise the text is an unnamed line. The line object stays in the unique_ptr until it is
// complete, so an early return frees it.
int CQzIndex::ParseStatement(const char* text, bool skipInstrumentCheck) {
    const char* p = SkipBlanksAndComments(text);
    if (!*p) return Off(text, p);
    if (*p == ';') return Off(text, p) + 1;
    if (*p == ',') return Fail(kSyntax, Off(text, p), 1);

    const char* exprStart = p;
    std::unique_ptr<CQzIndexVariable> line(new CQzIndexVariable);
    // Unnamed lines and "NAME:" lines are drawn; "NAME:=" clears this again below, leaving a line
    // that only serves other expressions.
    line->flags = LINE_DRAWN;
    uint8_t c = ByteAt(p);
    if (IsLetter(c) || c == '_' || IsDoubleByteAt(p)) {
        const char* nameEnd = ScanName(p);
        int32_t nameLen = Off(p, nameEnd);
        const char* colon = SkipBlanksAndComments(nameEnd);
        if (*colon == ':') {
            // The limit is in bytes, not characters: a name of double-byte characters can have
            // seven of them, 14 bytes, while eight make 16 and fail.
            if (nameLen >= 16) return Fail("变量名太长，名称最长为 15 个字符。", Off(text, p), nameLen);
            // This comes before the checks for duplicate names because REFLINE defines no
            // variable; its values go to the reference lines and the unused line object is
            // dropped.
            if (SliceIs(p, static_cast<uint32_t>(nameLen), "REFLINE")) {
                if (refLineCount > 0) return Fail("参考线重复定义。", Off(text, p), nameLen);
                const char* values = colon + 1;
                int n = ParseRefLine(values);
                if (n == 0) {
                    errorPos += Off(text, values);
                    return 0;
                }
                return Off(text, values) + n;
            }
            if (FindParamInText(p, static_cast<uint32_t>(nameLen)) >= 0)
                return Fail("变量名称与参数名称重复，请使用其它名称。", Off(text, p), nameLen);
            if (FindVariableInText(p, static_cast<uint32_t>(nameLen)) >= 0)
                return Fail("变量名称与已有变量相同，请使用其它名称。", Off(text, p), nameLen);
            const char* after = colon + 1;
            if (*after == '=') {
                line->flags = 0;
                ++after;
            }
            exprStart = SkipBlanksAndComments(after);
            // The name is marked rather than the empty place behind the colon, so the error has
            // visible text to point at.
            if (!*exprStart || *exprStart == ',' || *exprStart == ';')
                return Fail("变量的表达式不能为空。", Off(text, p), nameLen);
            line->SetName(p, static_cast<uint32_t>(nameLen));
        } else if (IsDrawFunctionName(p, static_cast<uint32_t>(nameLen))) {
            // Only an unnamed drawing gets here. With a name and colon in front, the drawing
            // function reaches the expression scanner, which rejects it with a message of its own.
            int n = ParseDrawStatement(p, skipInstrumentCheck);
            if (n == 0) {
                errorPos += Off(text, p);
                return 0;
            }
            return Off(text, p) + n;
        }
    }

    line->expression = new CQzIndexExpression;
    // While this is set, the expression may name the line being defined, which is not yet in the
    // list of lines. It is cleared right after parsing because the line may be destroyed on the
    // error paths.
    currentLine = line.get();
    bool future = false;
    int n = ParseExpression(exprStart, line->expression, skipInstrumentCheck, &future);
    currentLine = nullptr;
    if (n == 0) {
        // Zero without an error means an empty expression: a statement starting with ")" stops the
        // scan at its first byte. The error is then made here, since the scanner reported none.
        if (HasError())
            errorPos += Off(text, exprStart);
        else
            Fail(kSyntax, Off(text, exprStart), MarkLen(exprStart));
        return 0;
    }
    if (future) line->flags |= LINE_FUTURE;
    const char* q = exprStart + n;
    int m = ParseLineModifiers(q, line.get());
    // Zero is a normal answer here, for a line without modifiers, so only a negative result is an
    // error.
    if (m < 0) {
        errorPos += Off(text, q);
        return 0;
    }
    q += m;
    // The modifier parser stops at the first thing that is not a comma; anything other than the
    // end of the statement at that point, such as an unmatched ")", is refused here.
    if (*q && *q != ';') return Fail(kSyntax, Off(text, q), 1);
    // Ownership passes to the list only now that the whole statement has been accepted, so later
    // statements can never find a half-built line.
    AddVariable(line.release());
    return Off(text, q) + (*q ? 1 : 0);
}

// The modifiers after a line's expression; returns the bytes up to the terminating ";" or the end
// of the text (the caller checks what stands there), -1 on error.
int CQzIndex::ParseLineModifiers(const char* text, CQzIndexVariable* line) {
    struct StyleWord {
        const char* word;
        uint8_t style;
    };
    static const StyleWord kStyles[] = {
        {"KSTICK", STYLE_KSTICK},
        {"BARSTICK", STYLE_BARSTICK},
        {"TOWERSTICK", STYLE_TOWERSTICK},
        {"VOLSTICK", STYLE_VOLSTICK},
        {"COLORSTICK", STYLE_COLORSTICK},
        {"CIRCLEDOT", STYLE_CIRCLEDOT},
        {"CROSSDOT", STYLE_CROSSDOT},
        {"POINTDOT", STYLE_POINTDOT},
        {"STICK", STYLE_STICK},
        {"POINTFIGURE", STYLE_POINTFIGURE},
        {"SSL_XEMOINTERNAL", STYLE_SSL_XEMOINTERNAL},
    };
    const char* p = SkipBlanksAndComments(text);
    while (*p == ',') {
        p = SkipBlanksAndComments(p + 1);
        const StyleWord* style = nullptr;
        // Style words have to be tried before the modifiers with a value: COLORSTICK begins with
        // COLOR and would otherwise be read as a colour named STICK.
        for (const StyleWord& s : kStyles)
            if (StartsWith(p, s.word)) {
                style = &s;
                break;
            }
        if (style) {
            p += std::strlen(style->word);
            // StartsWith matches a prefix only, so the next byte has to end the modifier; without
            // this test "STICKS" would pass as STICK.
            if (*p && *p != ',' && *p != ';') {
                Fail(kSyntax, Off(text, p), 1);
                return -1;
            }
            line->style = style->style;
            continue;
        }
        const char* end = nullptr;
        if (StartsWith(p, "PRECIS")) {
            int v = 0;
            end = ParseNumberModifier(this, text, p + 6, 0, 6, kPrecisText, &v);
            if (end) {
                line->precision = v;
                line->flags |= LINE_OWN_PRECISION;
            }
        } else if (StartsWith(p, "COLOR")) {
            uint32_t color = 0;
            end = ParseColorWord(this, text, p + 5, &color);
            if (end) {
                line->color = color;
                // The field now holds a real colour, so the scheme mark of an earlier SYSCOLOR on
                // the same line must go. With several colour modifiers the last one wins.
                line->flags = (line->flags | LINE_OWN_COLOR) & ~LINE_SCHEME_COLOR;
            }
        } else if (StartsWith(p, "SYSCOLOR")) {
            int slot = 0;
            end = ParseSysColorWord(this, text, p, &slot);
            if (end) {
                // With LINE_SCHEME_COLOR set, the colour field holds a slot number from 0 to 63
                // instead of a colour value; readers must test the flag before using it.
                line->color = static_cast<uint32_t>(slot);
                line->flags |= LINE_OWN_COLOR | LINE_SCHEME_COLOR;
            }
        } else if (StartsWith(p, "LINETHICK")) {
            int v = 0;
            end = ParseNumberModifier(this, text, p + 9, 0, 7, kLineThickText, &v);
            if (end) line->thickness = v;
        } else {
            const char* w = ScanWord(p);
            Fail("控制符不可识别或不可在此使用。", Off(text, p), w > p ? Off(p, w) : MarkLen(p));
            return -1;
        }
        // The helper has already stored the error, relative to text because text was passed as its
        // base, so no offset is added here.
        if (!end) return -1;
        p = SkipBlanksAndComments(end);
    }
    return Off(text, p);
}

// Reads the values up to and including the closing ";" or up to the end of the text. Each value
// takes its own trailing comma but leaves the ";" to this loop, so "20,80;" is read as "20,", then
// "80", then ";".
int CQzIndex::ParseRefLine(const char* text) {
    const char* p = text;
    for (;;) {
        const char* q = SkipBlanksAndComments(p);
        if (!*q) return Off(text, q);
        if (*q == ';') return Off(text, q) + 1;
        int n = ParseRefLineValue(p);
        if (n == 0) {
            errorPos += Off(text, p);
            return 0;
        }
        p += n;
    }
}

// Reads one signed number and its comma, adds the reference line and returns the length. Blanks
// and comments may stand between the sign and the digits, so "- 20" is -20.
int CQzIndex::ParseRefLineValue(const char* text) {
    static constexpr const char* kBadNumber = "语法错误，数值格式不正确。";
    const char* p = SkipBlanksAndComments(text);
    if (!*p || *p == ';') return Off(text, p);
    uint8_t c = ByteAt(p);
    if (c != '+' && c != '-' && c != '.' && !IsDigit(c))
        return Fail("设置参考线时必须使用数值。", Off(text, p), 1);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        p = SkipBlanksAndComments(p + 1);
    }
    const char* number = p;
    // Digits and points are gathered without counting the points; a run such as "1.2.3" is left
    // for IsNumberText to judge as a whole.
    while (IsDigit(ByteAt(p)) || *p == '.')
        ++p;
    const char* numberEnd = p;
    const char* q = SkipBlanksAndComments(p);
    // A wrong byte after the number is reported at that byte, before the number itself is
    // examined.
    if (*q && *q != ';' && *q != ',') return Fail(kBadNumber, Off(text, q), 1);
    uint32_t n = static_cast<uint32_t>(numberEnd - number);
    if (!IsNumberText(number, n)) return Fail(kBadNumber, Off(text, number), static_cast<int32_t>(n));
    const char* point = static_cast<const char*>(std::memchr(number, '.', n));
    // The decimals are counted as written, trailing zeros included: "0.50" has its point at offset
    // 1 of 4 bytes, so 4 - 1 - 1 = 2 decimals.
    int32_t decimals = point ? static_cast<int32_t>(numberEnd - point - 1) : 0;
    double value = ParseNumberText(number, n);
    AddRefLine(negative ? -value : value, decimals);
    return Off(text, q) + (*q == ',' ? 1 : 0);
}

// ---- Expressions.

// One scan of an expression: the checking pass (counting tokens) or the emitting pass, which runs
// the same checks (they hold, the first pass found every error) and writes the postfix tokens.
class IndexExpressionScanner {
public:
    IndexExpressionScanner(CQzIndex* index, const char* text, bool skipInstrumentCheck, bool* usesFuture)
        : idx_(index), text_(text), skip_(skipInstrumentCheck), future_(usesFuture) {}

    // Bytes of the expression, 0 with the error set. With a target, tokens are emitted.
    int Scan(CQzIndexExpression* target);
    uint32_t Count() const { return count_; }

private:
    int Error(const char* message, const char* at, int32_t length) {
        idx_->Fail(message, Off(text_, at), length);
        return 0;
    }
    // An operand may stand here.
    bool OperandAllowed() const { return !operandSeen_ || pending_; }
    void TakeOperand() {
        operandSeen_ = true;
        pending_ = false;
        ++count_;
    }
    void EmitOperand(const IndexToken& t) {
        // In the checking pass there is no target and nothing is written, while the flags and the
        // count advance exactly as they do in the emitting pass.
        if (target_) target_->tokens[out_++] = t;
    }
    void EmitOperator(uint8_t op);
    bool IsUnarySign(const char* p) const;
    int ScanName(const char*& p);
    int ScanNumber(const char*& p);
    int ScanText(const char*& p);
    int ScanCrossReference(const char*& p);
    void OpenParenthesis();
    void CloseParenthesis();
    int ScanOperator(const char*& p);
    // The operators left on the stack go out; the bytes of the expression, or 0 with the error set.
    int Finish(const char* p);

    CQzIndex* idx_;
    const char* text_;
    bool skip_;
    bool* future_;
    CQzIndexExpression* target_ = nullptr;
    // Set by the first operand and never cleared during a scan; together with pending_ it tells
    // whether an operand or an operator may come next.
    bool operandSeen_ = false;
    // True from a binary operator until its right operand has been read. An expression that ends
    // in this state is incomplete.
    bool pending_ = false;
    int depth_ = 0;
    // Counts operands, operators and opening parentheses. The parentheses never reach the output
    // but need a place on the operator stack, so this is an upper bound for the tokens written.
    uint32_t count_ = 0;
    uint32_t out_ = 0;
    uint32_t sp_ = 0; // operator stack in the second half of the token buffer
    uint32_t stackBase_ = 0;
};

namespace {

// Gives the rank of an operator, lower ranks binding tighter: multiplication before addition, then
// ordering, then equality. EmitOperator compares a rank with the raw codes on the stack, so a rank
// must be no lower than any code of its own family and below the codes of looser ones.
uint8_t Precedence(uint8_t op) {
    switch (op) {
    case OP_MUL:
    case OP_DIV:
        return 5;
    case OP_ADD:
    case OP_SUB:
        return 7;
    case OP_LT:
    case OP_GT:
    case OP_LE:
    case OP_GE:
        return 11;
    case OP_EQ:
    case OP_NE:
        return 13;
    default:
        // AND and OR come through here, so their codes are also their ranks; renumbering them
        // changes how they bind.
        return op;
    }
}

IndexToken MakeToken(uint8_t type) {
    IndexToken t;
    std::memset(&t, 0, sizeof(t));
    t.type = type;
    return t;
}

} // namespace

// Operands go straight to the output while operators wait on the stack until one that does not
// bind tighter arrives. A+B*C keeps + waiting under * and comes out as A B C * +.
void IndexExpressionScanner::EmitOperator(uint8_t op) {
    if (!target_) return;
    IndexToken* stack = target_->tokens + stackBase_;
    uint8_t p = Precedence(op);
    // Operators of equal rank are moved out as well, which makes them group from the left: A-B-C
    // becomes A B - C -. An opening parenthesis stops the loop, so operators outside it stay put.
    while (sp_ > 0 && stack[sp_ - 1].op != OP_OPEN_PAREN && stack[sp_ - 1].op <= p)
        target_->tokens[out_++] = stack[--sp_];
    IndexToken t = MakeToken(TOKEN_OPERATOR);
    t.op = op;
    stack[sp_++] = t;
}

// Decides whether + or - is a sign rather than a binary operator: an operand must follow, and the
// sign must open the expression or come after "(", a comparison, AND or OR. After * it is no sign,
// so A*-B is an error; since a minus is emitted as "0 -", treating it as one would push * out
// first and give A 0 * B -.
bool IndexExpressionScanner::IsUnarySign(const char* p) const {
    const char* q = SkipBlanksAndComments(p + 1);
    uint8_t c = ByteAt(q);
    bool operandNext = c == '(' || c == '_' || IsLetter(c) || IsDigit(c) || IsDoubleByteAt(q) ||
                       (c == '.' && IsDigit(ByteAt(q + 1)));
    if (!operandNext) return false;
    const char* before = SkipBlanksBackward(p - 1, text_);
    // Arguments are scanned from their own beginning, so a sign after a comma in a call lands here
    // too.
    if (before < text_) return true;
    char word[64];
    int n = ScanNameBackward(before, text_, word);
    uint32_t len = static_cast<uint32_t>(n);
    // One character is enough for the longer comparisons: "<=" and ">=" end in "=", and "<>" ends
    // in ">".
    return SliceIs(word, len, "(") || SliceIs(word, len, "=") || SliceIs(word, len, ">") ||
           SliceIs(word, len, "<") || SliceIs(word, len, "AND") || SliceIs(word, len, "OR");
}

// A name at p: an operator word, a function call or an operand. Returns 1 to go on, 0 on error.
int IndexExpressionScanner::ScanName(const char*& p) {
    const char* start = p;
    for (;;) {
        uint8_t b = ByteAt(p);
        if (IsLetter(b) || IsDigit(b) || b == '_') {
            ++p;
        } else if (b >= 129) {
            // The second byte of a double-byte character must lie in 64 to 254 and not be 127. A
            // zero byte fails this too, so the scan cannot step over the end of the text.
            uint8_t t = ByteAt(p + 1);
            if (t < 64 || t == 127 || t == 255) return Error("错误字符。", p, 1);
            p += 2;
        } else {
            break;
        }
    }
    uint32_t len = static_cast<uint32_t>(p - start);
    // The parenthesis decides how the name is looked up and which message an unknown one gets.
    bool call = *SkipBlanksAndComments(p) == '(';
    if (len >= 16) return Error(call ? "不支持此函数。" : "变量未定义。", start, static_cast<int32_t>(len));

    bool isAnd = SliceIs(start, len, "AND");
    // The operator words are tested before calls, because in "A AND (B)" the word is followed by a
    // parenthesis and would be looked up as a function.
    if (isAnd || SliceIs(start, len, "OR")) {
        if (!operandSeen_ || pending_) return Error(kSyntax, start, static_cast<int32_t>(len));
        pending_ = true;
        ++count_;
        EmitOperator(isAnd ? OP_AND : OP_OR);
        return 1;
    }
    if (call) {
        int fi = FindFunctionIndex(start, len);
        if (fi < 0)
            return Error(IsDrawFunctionName(start, len) ? "绘图函数应单独使用，且不能有名称。"
                                                        : "不支持此函数。",
                         start, static_cast<int32_t>(len));
        // A line or parameter with a function's name hides the function, and the call is refused
        // rather than resolved one way or the other.
        if (idx_->FindVariableInText(start, len) >= 0)
            return Error("由于已定义了同名的变量，此函数不再可用。请更改同名变量的名称。", start,
                         static_cast<int32_t>(len));
        if (idx_->FindParamInText(start, len) >= 0)
            return Error("由于已定义了同名的参数，此函数不再可用。请更改同名参数的名称。", start,
                         static_cast<int32_t>(len));
        if (!OperandAllowed()) return Error(kSyntax, start, 1);
        std::unique_ptr<CQzIndexExpressionFunction> f(target_ ? new CQzIndexExpressionFunction : nullptr);
        int n = idx_->ParseFunctionCall(start, f.get(), skip_, future_);
        if (n == 0) {
            // ParseFunctionCall was given start, so its position has to be moved by the distance
            // from this expression's beginning.
            idx_->errorPos += Off(text_, start);
            return 0;
        }
        p = start + n;
        if (target_) {
            IndexToken t = MakeToken(TOKEN_FUNCTION);
            // The token refers to the function by its place in the expression's list, so the count
            // has to be taken before the function is added.
            t.index = target_->GetFunctionCount();
            target_->AddFunction(f.release());
            EmitOperand(t);
        }
        TakeOperand();
        return 1;
    }
    // An operand name: a parameter, a line, a function taking no argument, or the line being compiled.
    int param = idx_->FindParamInText(start, len);
    // The order is parameter, finished line, function without arguments, and last the line being
    // compiled; each lookup runs only if the earlier ones failed.
    int line = param < 0 ? idx_->FindVariableInText(start, len) : -1;
    int fi = param < 0 && line < 0 ? FindFunctionIndex(start, len) : -1;
    bool bareFunction = fi >= 0 && GetFunctionMinArgs(fi) == 0;
    CQzIndexVariable* cur = idx_->currentLine;
    bool self = param < 0 && line < 0 && !bareFunction && cur && cur->name[0] &&
                plat::GbkCompareNoCase(std::string_view(cur->name), std::string_view(start, len)) == 0;
    if (param < 0 && line < 0 && !bareFunction && !self)
        return Error("变量未定义。", start, static_cast<int32_t>(len));
    if (!OperandAllowed()) return Error(kSyntax, start, 1);
    // Calls with parentheses report this inside ParseFunctionCall; a bare name never goes there,
    // so its flag is passed on here.
    if (bareFunction && future_ && (GetFunctionFlags(fi) & FUNC_FLAG_FUTURE)) *future_ = true;
    if (target_) {
        IndexToken t = MakeToken(param >= 0 ? TOKEN_PARAM : bareFunction ? TOKEN_FUNCTION : TOKEN_LINE);
        if (param >= 0) {
            t.index = param;
        } else if (line >= 0) {
            t.index = line;
        } else if (bareFunction) {
            auto* f = new CQzIndexExpressionFunction;
            f->SetName(start, len);
            t.index = target_->GetFunctionCount();
            target_->AddFunction(f);
        } else {
            // The line being compiled has no place in the list yet, so -1 stands for a reference
            // to itself.
            t.index = -1;
        }
        EmitOperand(t);
    }
    TakeOperand();
    return 1;
}

// A number of digits and at most one point, or a point followed by digits.
int IndexExpressionScanner::ScanNumber(const char*& p) {
    const char* start = p;
    bool leadingPoint = *p == '.';
    if (leadingPoint) {
        const char* digit = p + 1;
        if (!IsDigit(ByteAt(digit))) {
            // A point followed by a blank is marked itself; otherwise the mark goes to the byte
            // found where a digit was needed.
            const char* at = IsBlankChar(ByteAt(digit)) ? p : digit;
            return Error(kSyntax, at, MarkLen(at));
        }
        p = digit;
        while (IsDigit(ByteAt(p)))
            ++p;
        // A number beginning with a point can only be the first operand: after an operator it is
        // refused with this message, so A+.5 fails where A+0.5 is accepted.
        if (pending_) return Error("运算符使用有误。", start, 1);
        if (operandSeen_) return Error(kSyntax, start, 1);
    } else {
        bool point = false;
        while (IsDigit(ByteAt(p)) || *p == '.') {
            if (*p == '.') {
                if (point) return Error("语法错误，数值格式不正确。", p, 1);
                point = true;
            }
            ++p;
        }
    }
    int32_t len = Off(start, p);
    // At most 31 bytes remain, which with the leading "0" and the terminator take 33 of the 40 in
    // buf.
    if (len >= 32) return Error("数值太长。", start, len);
    if (!leadingPoint && !OperandAllowed()) return Error(kSyntax, start, 1);
    if (target_) {
        char buf[40] = "0";
        // Copying the number keeps strtod from reading on into the formula, where an E and digits
        // behind it would be taken as an exponent. The "0" in front turns ".5" into "0.5".
        std::memcpy(buf + 1, start, static_cast<size_t>(len));
        buf[len + 1] = 0;
        IndexToken t = MakeToken(TOKEN_CONSTANT);
        t.number = std::strtod(buf, nullptr);
        EmitOperand(t);
    }
    TakeOperand();
    return 1;
}

// A text in single quotes (at most 7 bytes of it kept). Returns 1 to go on, 0 on error.
int IndexExpressionScanner::ScanText(const char*& p) {
    const char* close = std::strchr(p + 1, '\'');
    if (!close) return Error("缺少对应的 ' 。", p, 1);
    // This is stricter than OperandAllowed: a text is refused even after an operator, so it can
    // only be the first operand of its expression.
    if (operandSeen_) return Error(kSyntax, p, 1);
    if (target_) {
        IndexToken t = MakeToken(TOKEN_TEXT);
        // Longer texts are cut without an error; MakeToken has zeroed the token, so shorter ones
        // are padded with zeros.
        size_t n = std::min<size_t>(static_cast<size_t>(close - p - 1), 7);
        std::memcpy(t.text, p + 1, n);
        EmitOperand(t);
    }
    TakeOperand();
    p = close + 1;
    return 1;
}

// A reference to another security's data in double quotes. Returns 1 to go on, 0 on error.
int IndexExpressionScanner::ScanCrossReference(const char*& p) {
    std::unique_ptr<CQzIndexRefother> ref(target_ ? new CQzIndexRefother : nullptr);
    int n = idx_->ParseCrossReference(p, ref.get(), skip_);
    if (n == 0) {
        idx_->errorPos += Off(text_, p);
        return 0;
    }
    if (!OperandAllowed()) return Error(kSyntax, p, 1);
    if (target_) {
        IndexToken t = MakeToken(TOKEN_REFOTHER);
        t.index = target_->GetRefotherCount();
        target_->AddRefother(ref.release());
        EmitOperand(t);
    }
    TakeOperand();
    p += n;
    return 1;
}

void IndexExpressionScanner::OpenParenthesis() {
    ++depth_;
    // Counted although it never becomes an output token, because it occupies a slot on the
    // operator stack.
    ++count_;
    if (target_) {
        IndexToken t = MakeToken(TOKEN_OPERATOR);
        t.op = OP_OPEN_PAREN;
        target_->tokens[stackBase_ + sp_++] = t;
    }
}

// The operators since the matching opening parenthesis go out (depth_ is above 0).
void IndexExpressionScanner::CloseParenthesis() {
    --depth_;
    if (target_) {
        IndexToken* stack = target_->tokens + stackBase_;
        while (sp_ > 0 && stack[sp_ - 1].op != OP_OPEN_PAREN)
            target_->tokens[out_++] = stack[--sp_];
        // The opening parenthesis is dropped, not written: the order of the postfix tokens already
        // expresses the grouping.
        if (sp_ > 0) --sp_;
    }
}

// An operator, or a sign before an operand (a minus becomes 0 - operand). Returns 1 to go on, 0 on error.
int IndexExpressionScanner::ScanOperator(const char*& p) {
    const uint8_t c = ByteAt(p);
    uint8_t op = 0;
    int32_t opLen = 1;
    switch (c) {
    case '*':
        op = OP_MUL;
        break;
    case '/':
        op = OP_DIV;
        break;
    case '=':
        op = OP_EQ;
        break;
    case '<':
        // Looking at p[1] is within bounds even at the end of the formula, where it is the
        // terminating zero.
        op = p[1] == '=' ? OP_LE : p[1] == '>' ? OP_NE : OP_LT;
        opLen = op == OP_LT ? 1 : 2;
        break;
    case '>':
        op = p[1] == '=' ? OP_GE : OP_GT;
        opLen = op == OP_GE ? 2 : 1;
        break;
    case '+':
        op = OP_ADD;
        break;
    case '-':
        op = OP_SUB;
        break;
    default:
        return Error("错误字符。", p, 1);
    }
    // Signs must be sorted out before the test for a missing left operand below, which would
    // refuse "-A" at its first byte.
    if ((c == '+' || c == '-') && IsUnarySign(p)) {
        if (!OperandAllowed()) return Error(kSyntax, p, 1);
        if (c == '-') {
            // Two tokens for one character, the zero and the subtraction; the emitting pass relies
            // on this count for its space. A>-B comes out as A 0 B - >. The flags stay as they
            // were, so the real operand is still allowed to follow.
            count_ += 2;
            if (target_) {
                IndexToken zero = MakeToken(TOKEN_CONSTANT);
                zero.number = 0.0;
                EmitOperand(zero);
                EmitOperator(OP_SUB);
            }
        }
        ++p;
        return 1;
    }
    // A binary operator needs a finished operand on its left. This also refuses the second "=" in
    // "A==B", as equality is written with a single one.
    if (!operandSeen_ || pending_) return Error(kSyntax, p, opLen);
    pending_ = true;
    ++count_;
    EmitOperator(op);
    p += opLen;
    return 1;
}

int IndexExpressionScanner::Finish(const char* p) {
    // A missing operand is reported in preference to a missing parenthesis, so "(A+" gives the
    // first message.
    if (pending_) return Error("表达式意外结束。", p, MarkLen(p));
    if (depth_ > 0) return Error("括号不匹配。", p, MarkLen(p));
    if (target_) {
        IndexToken* stack = target_->tokens + stackBase_;
        while (sp_ > 0) {
            IndexToken t = stack[--sp_];
            if (t.op != OP_OPEN_PAREN) target_->tokens[out_++] = t;
        }
        // Replaces the reserved capacity by the tokens really written. For (A+B)*C the checking
        // pass counted 6 with the parenthesis, and 5 are left: A B + C *.
        target_->tokenCount = out_;
    }
    return Off(text_, p);
}

// Runs one pass from the start of the text and picks a routine by the first byte of each element.
// It resets the pass state itself, and must do so in both modes, since the two passes have to walk
// the text identically for the count to match the tokens.
int IndexExpressionScanner::Scan(CQzIndexExpression* target) {
    target_ = target;
    operandSeen_ = pending_ = false;
    depth_ = 0;
    count_ = out_ = sp_ = 0;
    stackBase_ = target ? target->tokenCount : 0; // the caller put the capacity there
    const char* p = text_;
    for (;;) {
        uint8_t c = ByteAt(p);
        // Separators end the expression at any depth; Finish then reports an open parenthesis, so
        // "(A,B)" fails. Whether the separator is welcome here is for the caller to decide.
        if (c == 0 || c == ',' || c == ';') break;
        // A ")" without a partner belongs to the enclosing function call and is left unread for
        // it.
        if (c == ')' && depth_ == 0) break;
        int goOn = 1;
        if (IsBlankChar(c) || c == '{') {
            p = SkipBlanksAndComments(p);
        } else if (IsLetter(c) || c == '_' || c >= 129) {
            goOn = ScanName(p);
        } else if (IsDigit(c) || c == '.') {
            goOn = ScanNumber(p);
        } else if (c == '\'') {
            goOn = ScanText(p);
        } else if (c == '"') {
            goOn = ScanCrossReference(p);
        } else if (c == '(') {
            OpenParenthesis();
            ++p;
        } else if (c == ')') {
            CloseParenthesis();
            ++p;
        } else {
            goOn = ScanOperator(p);
        }
        if (!goOn) return 0;
    }
    return Finish(p);
}

// Checks the text, then writes the tokens if there is a target; without one it only measures.
// Since the emitting pass parses calls with targets of their own, the arguments of a nested call
// are checked again before their tokens are written.
int CQzIndex::ParseExpression(const char* text, CQzIndexExpression* target, bool skipInstrumentCheck,
                              bool* usesFuture) {
    bool future = false;
    IndexExpressionScanner check(this, text, skipInstrumentCheck, &future);
    int n = check.Scan(nullptr);
    if (n == 0) return 0;
    // The flag is only ever raised, never lowered, so one variable can collect the answer over
    // several arguments.
    if (usesFuture && future) *usesFuture = true;
    // A nested call met during a checking pass ends here, having built nothing.
    if (!target) return n;
    target->Clear();
    if (!target->ReserveTokens(check.Count())) return Fail("内存不足。", 0, 0);
    // Must be set before the emitting scan, which takes it as the start of the operator stack;
    // output grows from index 0 and the stack from this index, so the two do not collide.
    target->tokenCount = check.Count(); // where the emitting pass keeps its operator stack
    IndexExpressionScanner emit(this, text, skipInstrumentCheck, &future);
    if (emit.Scan(target) == 0) {
        target->Clear();
        if (!HasError()) Fail("内部错误。", 0, 0);
        return 0;
    }
    return n;
}

// Parses a name and its parenthesised arguments, returning the length through the closing ")".
// With a target, the arguments are built and handed to it; without one, the same rules are only
// checked.
int CQzIndex::ParseFunctionCall(const char* text, CQzIndexFunction* target, bool skipInstrumentCheck,
                                bool* usesFuture) {
    const char* name = SkipBlanksAndComments(text);
    const char* p = name;
    if (IsUpperLetter(ByteAt(p)) || *p == '_') {
        while (IsLetter(ByteAt(p)) || IsDigit(ByteAt(p)) || *p == '_')
            ++p;
    }
    uint32_t nameLen = static_cast<uint32_t>(p - name);
    const char* open = SkipBlanksAndComments(p);
    if (nameLen == 0 || *open != '(') {
        const char* at = nameLen == 0 ? name : open;
        return Fail(kSyntax, Off(text, at), MarkLen(at));
    }
    int fi = nameLen >= 16 ? -1 : FindFunctionIndex(name, nameLen);
    if (fi < 0) return Fail("不支持此函数。", Off(text, name), static_cast<int32_t>(nameLen));
    // Calls within arguments recurse through ParseExpression and the scanner, so this limit bounds
    // the depth of the C++ stack that a formula can demand.
    if (nesting_ >= kMaxCallNesting)
        return Fail("函数嵌套层数过多。", Off(text, name), static_cast<int32_t>(nameLen));
    if ((GetFunctionFlags(fi) & FUNC_FLAG_FUTURE) && usesFuture) *usesFuture = true;
    if (target) target->SetName(name, nameLen);

    // The destructor lowers the count on each way out, including the many error returns; a missed
    // decrement would make later, flat calls look deeply nested.
    struct Nesting {
        int& n;
        explicit Nesting(int& v) : n(v) { ++n; }
        ~Nesting() { --n; }
    } nesting(nesting_);
    auto fail = [&](const char* message, const char* at, int32_t length) {
        if (target) target->Clear();
        return Fail(message, Off(text, at), length);
    };

    int32_t minArgs = GetFunctionMinArgs(fi), maxArgs = GetFunctionMaxArgs(fi);
    int32_t argc = 0;
    p = SkipBlanksAndComments(open + 1);
    for (;;) {
        // Reached after "(" and after each argument, but not straight after a comma, so "()"
        // passes here when the function needs no arguments.
        if (*p == ')') {
            if (argc >= minArgs) return Off(text, p) + 1;
            return fail("函数缺少参数。", name, static_cast<int32_t>(nameLen));
        }
        std::unique_ptr<CQzIndexFunctionParam> arg(target ? new CQzIndexFunctionParam : nullptr);
        int n = ParseExpression(p, arg.get(), skipInstrumentCheck, usesFuture);
        if (n == 0) {
            if (target) target->Clear();
            if (HasError()) {
                errorPos += Off(text, p);
                return 0;
            }
            // An argument of length zero sets no error of its own, as in "MA(,5)", where the scan
            // stops at the comma immediately.
            return Fail(kSyntax, Off(text, p), MarkLen(p));
        }
        // Tested after parsing the surplus argument, because its length is needed to mark it; an
        // error inside it is therefore reported first. Trailing blanks are left out of the mark.
        if (argc >= maxArgs) {
            const char* end = SkipBlanksBackward(p + n - 1, p);
            return fail("函数参数过多。", p, static_cast<int32_t>(end - p + 1));
        }
        if (target) target->AddParam(arg.release());
        ++argc;
        p += n;
        if (*p == ',') {
            p = SkipBlanksAndComments(p + 1);
            uint8_t c = ByteAt(p);
            // Something that can start an argument must follow a comma. Without this check
            // "MA(CLOSE,)" would return to the top of the loop, meet the ")" and pass as a call
            // with one argument.
            bool ok = IsLetter(c) || IsDigit(c) || c == '_' || c == '+' || c == '-' || c == '(' || c == '.' ||
                      IsDoubleByteAt(p);
            if (!ok) return fail(kSyntax, p, MarkLen(p));
            continue;
        }
        if (*p == ')') continue;
        // The expression stopped at ";" or at the end of the text, so the call was never closed.
        return fail(kSyntax, p, MarkLen(p));
    }
}
