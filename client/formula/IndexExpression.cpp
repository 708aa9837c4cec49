// Compiled expressions and their evaluation. The postfix tokens are reduced left to right on a
// scratch copy in the expression's own buffer: each operator takes the two operands before it and
// evaluates them only when it needs them (the right one first for "/", the left one first for AND
// and OR, so that a zero divisor or a decided condition leaves the other operand unevaluated).
#include "IndexExpression.h"

#include "IndexFunctions.h"
#include "IndexRefother.h"
#include "Qzindex.h"
#include "foundation/BaseLib.h"

#include <cstring>

// Keeps a formula as postfix tokens and works out its value for the bar in a calculation context.
// Tokens name calls and cross references by number; AddFunction and AddRefother append each object
// to a linked list, through which it is destroyed, and to a table that turns the number into the
// object. Evaluate reduces the tokens and has GetOperand fetch each operand when an operator needs
// it. ReserveTokens must come first, because Evaluate also works in the second half of that block.
// RequestData, UsesInstrument and ReadsLine go down into call arguments as well.
CQzIndexExpression::~CQzIndexExpression() {
    Clear();
    if (tokens) MemFree(tokens);
    tokens = nullptr;
}

// The token block is kept for reuse. The tables go with the lists because they hold plain pointers
// into them.
void CQzIndexExpression::Clear() {
    tokenCount = 0;
    DestroyList(functions);
    DestroyList(refothers);
    callTable_.clear();
    refTable_.clear();
}

// The first call added becomes number 0, the next 1, and the index in a TOKEN_FUNCTION token
// relies on that order. The table's last entry gives the tail, so no walk is needed.
void CQzIndexExpression::AddFunction(CQzIndexExpressionFunction* call) {
    if (!call) return;
    if (callTable_.empty()) {
        functions = call;
    } else {
        callTable_.back()->next = call;
    }
    callTable_.push_back(call);
}

void CQzIndexExpression::AddRefother(CQzIndexRefother* ref) {
    if (!ref) return;
    if (refTable_.empty()) {
        refothers = ref;
    } else {
        refTable_.back()->next = ref;
    }
    refTable_.push_back(ref);
}

CQzIndexExpressionFunction* CQzIndexExpression::GetFunction(int n) const {
    return n >= 0 && n < static_cast<int>(callTable_.size()) ? callTable_[static_cast<size_t>(n)] : nullptr;
}

CQzIndexRefother* CQzIndexExpression::GetRefother(int n) const {
    return n >= 0 && n < static_cast<int>(refTable_.size()) ? refTable_[static_cast<size_t>(n)] : nullptr;
}

// Room for twice count tokens: 5 tokens need 10 slots, 0 to 4 for the formula and 5 to 9 for the
// stack. A new block does not take over the old tokens, so reserve before filling; if the
// allocation fails the old block stays.
bool CQzIndexExpression::ReserveTokens(uint32_t count) {
    size_t need = sizeof(IndexToken) * 2 * (count ? count : 1);
    if (tokens && MemSize(tokens) >= need) return true;
    auto* block = static_cast<IndexToken*>(MemAlloc(need));
    if (!block) return false;
    if (tokens) MemFree(tokens);
    tokens = block;
    return true;
}

// Whatever cannot be resolved, such as a bad index or a missing indicator, counts as 0.
double CQzIndexExpression::GetOperand(const IndexToken& token, const IndexCalcContext* ctx) {
    switch (token.type) {
    case TOKEN_CONSTANT:
        return token.number;
    case TOKEN_FUNCTION: {
        CQzIndexExpressionFunction* f = GetFunction(token.index);
        return f ? f->Call(ctx) : 0.0;
    }
    case TOKEN_PARAM: {
        CQzIndex* idx = ctx->index;
        if (!idx || token.index < 0 || static_cast<uint32_t>(token.index) >= idx->paramCount) return 0.0;
        return idx->params[token.index].value;
    }
    case TOKEN_LINE: {
        CQzIndex* idx = ctx->index;
        if (!idx) return 0.0;
        CQzIndexVariable* line = idx->GetVariable(token.index);
        return line ? line->GetValue(ctx->bar) : 0.0;
    }
    case TOKEN_REFOTHER: {
        CQzIndexRefother* r = GetRefother(token.index);
        return r ? r->GetValue(ctx) : 0.0;
    }
    default:
        return 0.0;
    }
}

double CQzIndexExpression::Evaluate(const IndexCalcContext* ctx) {
    const uint32_t n = tokenCount;
    // More than a shortcut: the loop returns a computed value only at an operator, so a lone
    // operand has to be answered here.
    if (n == 1) return GetOperand(tokens[0], ctx);
    if (n == 0) return 0.0;
    // Operands wait on the scratch stack as tokens until their operator needs them.
    IndexToken* stack = tokens + n;
    // 2 3 + 4 * runs as: push 2 and 3, reduce to 5, push 4, and the last operator returns 20. The
    // stack belongs to the expression, so two evaluations of the same one must not overlap.
    uint32_t sp = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const IndexToken& t = tokens[i];
        if (t.type != TOKEN_OPERATOR) {
            stack[sp++] = t;
            continue;
        }
        if (sp < 2) return 0.0;
        const IndexToken& lt = stack[sp - 2];
        const IndexToken& rt = stack[sp - 1];
        double r;
        switch (t.op) {
        case OP_MUL: {
            double l = GetOperand(lt, ctx);
            r = l * GetOperand(rt, ctx);
            break;
        }
        case OP_ADD: {
            double l = GetOperand(lt, ctx);
            r = l + GetOperand(rt, ctx);
            break;
        }
        case OP_SUB: {
            double l = GetOperand(lt, ctx);
            r = l - GetOperand(rt, ctx);
            break;
        }
        case OP_DIV: {
            double d = GetOperand(rt, ctx);
            // Division by zero gives 0, so 6 / 0 yields no infinity.
            r = d == 0.0 ? 0.0 : GetOperand(lt, ctx) / d;
            break;
        }
        case OP_LT:
        case OP_GT:
        case OP_LE:
        case OP_GE:
        case OP_EQ:
        case OP_NE: {
            double l = GetOperand(lt, ctx);
            double v = GetOperand(rt, ctx);
            // Compared exactly, without a tolerance: 0.1 + 0.2 = 0.3 does not hold.
            bool holds = t.op == OP_LT   ? l < v
                         : t.op == OP_GT ? l > v
                         : t.op == OP_LE ? l <= v
                         : t.op == OP_GE ? l >= v
                         : t.op == OP_EQ ? l == v
                                         : l != v;
            r = holds ? 1.0 : 0.0;
            break;
        }
        case OP_AND:
            r = GetOperand(lt, ctx) == 0.0 ? 0.0 : (GetOperand(rt, ctx) != 0.0 ? 1.0 : 0.0);
            break;
        case OP_OR:
            r = GetOperand(lt, ctx) != 0.0 ? 1.0 : (GetOperand(rt, ctx) != 0.0 ? 1.0 : 0.0);
            break;
        default:
            r = 0.0;
            break;
        }
        if (i == n - 1) return r;
        // The result takes the left operand's slot as a constant, so a later operator does not
        // evaluate it again.
        --sp;
        stack[sp - 1].type = TOKEN_CONSTANT;
        stack[sp - 1].number = r;
    }
    return 0.0;
}

void CQzIndexExpression::RequestData(plat::WndHandle window, uint8_t seriesKind, int32_t seriesParam) {
    for (CQzIndexExpressionFunction* f = functions; f; f = f->next)
        for (CQzIndexFunctionParam* a = f->params; a; a = a->next)
            a->RequestData(window, seriesKind, seriesParam);
    if (refothers) refothers->RequestData(window, seriesKind, seriesParam);
}

bool CQzIndexExpression::UsesInstrument(STKPTR instrument) const {
    for (CQzIndexRefother* r = refothers; r; r = r->next)
        if (SameStock(r->instrument, instrument)) return true;
    for (CQzIndexExpressionFunction* f = functions; f; f = f->next)
        for (CQzIndexFunctionParam* a = f->params; a; a = a->next)
            if (a->UsesInstrument(instrument)) return true;
    return false;
}

bool CQzIndexExpression::ReadsLine(int32_t line) const {
    for (uint32_t i = 0; i < tokenCount; ++i)
        if (tokens[i].type == TOKEN_LINE && tokens[i].index == line) return true;
    for (CQzIndexExpressionFunction* f = functions; f; f = f->next)
        for (CQzIndexFunctionParam* a = f->params; a; a = a->next)
            if (a->ReadsLine(line)) return true;
    return false;
}

// Deletes the arguments after it too, so one cannot be removed alone while others are still linked
// to it.
CQzIndexFunctionParam::~CQzIndexFunctionParam() {
    DestroyList(next);
}

CQzIndexFunction::~CQzIndexFunction() {
    DestroyList(params);
}

// The length is cut before the lookup, so body is found by the same characters that name keeps;
// the cleared field supplies the terminator.
void CQzIndexFunction::SetName(const char* text, uint32_t length) {
    std::memset(name, 0, sizeof(name));
    if (length > sizeof(name) - 1) length = sizeof(name) - 1;
    std::memcpy(name, text, length);
    body = GetFunctionBodyInText(text, length);
}

void CQzIndexFunction::AddParam(CQzIndexFunctionParam* argument) {
    if (!argument) return;
    // p points at the link itself, so an empty list needs no separate case.
    CQzIndexFunctionParam** p = &params;
    while (*p)
        p = &(*p)->next;
    *p = argument;
}

void CQzIndexFunction::Clear() {
    body = nullptr;
    std::memset(name, 0, sizeof(name));
    DestroyList(params);
}

int CQzIndexFunction::GetParamCount() const {
    int n = 0;
    for (CQzIndexFunctionParam* a = params; a; a = a->next)
        ++n;
    return n;
}

CQzIndexExpressionFunction::~CQzIndexExpressionFunction() {
    DestroyList(next);
}
