// Compiled expressions: a postfix token array with the function calls and cross-instrument
// references it uses; the arguments of a call are expressions in their turn. Evaluation of one
// expression at one bar.
#pragma once

#include "formula/IndexTypes.h"
#include "marketdata/MarketData.h"
#include "platform/Types.h"

#include <cstdint>
#include <vector>

class CQzIndexRefother;
class CQzIndexExpressionFunction;

class CQzIndexExpression {
public:
    CQzIndexExpression() = default;
    virtual ~CQzIndexExpression();
    CQzIndexExpression(const CQzIndexExpression&) = delete;
    CQzIndexExpression& operator=(const CQzIndexExpression&) = delete;

    // Token count 0, calls and references destroyed; the token buffer stays for reuse.
    void Clear();
    void AddFunction(CQzIndexExpressionFunction* call);
    void AddRefother(CQzIndexRefother* ref);
    CQzIndexExpressionFunction* GetFunction(int n) const;
    CQzIndexRefother* GetRefother(int n) const;
    int GetFunctionCount() const { return static_cast<int>(callTable_.size()); }
    int GetRefotherCount() const { return static_cast<int>(refTable_.size()); }
    // Room for 2 x count tokens (the second half is the compiler's operator stack and the
    // evaluator's scratch); false when the block cannot be had.
    bool ReserveTokens(uint32_t count);

    // The value at ctx->bar. Division by zero gives 0; nothing is allocated.
    double Evaluate(const IndexCalcContext* ctx);
    double GetOperand(const IndexToken& token, const IndexCalcContext* ctx);

    // Subscribes the cross references of the expression and of every call argument, at any depth.
    void RequestData(plat::WndHandle window, uint8_t seriesKind, int32_t seriesParam);
    bool UsesInstrument(STKPTR instrument) const;
    // True when any token, at any depth, is a line reference (index, or -1 for the current line).
    bool ReadsLine(int32_t line) const;

    IndexToken* tokens = nullptr; // guarded-heap block
    uint32_t tokenCount = 0;
    CQzIndexExpressionFunction* functions = nullptr; // owned list
    CQzIndexRefother* refothers = nullptr;           // owned list

private:
    // Direct access by token index to the entries of the two lists.
    std::vector<CQzIndexExpressionFunction*> callTable_;
    std::vector<CQzIndexRefother*> refTable_;
};

// The value a recursive body had at a bar, kept from one calculation for the incremental ones that
// follow it (the bars up to that one are then unchanged), so that they need not recurse from bar 0.
struct IndexCheckpoint {
    uint32_t serial = 0; // IndexCalcContext::serial of the calculation that made it; 0 none
    uint32_t bar = 0;
    double value = 0;

    bool Precedes(const IndexCalcContext* ctx) const {
        return serial != 0 && serial == ctx->serial && bar + 1 == ctx->bar;
    }
    // Kept for the bar before the next incremental calculation's first one.
    void Offer(const IndexCalcContext* ctx, uint32_t at, double v) {
        if (ctx->serial == 0 || at + 3 != ctx->barCount) return;
        serial = ctx->serial;
        bar = at;
        value = v;
    }
};

// One argument of a call. The first argument of a call identifies the call site.
class CQzIndexFunctionParam : public CQzIndexExpression {
public:
    ~CQzIndexFunctionParam() override;

    CQzIndexFunctionParam* next = nullptr; // owned
    IndexCheckpoint checkpoint;            // of the call whose first argument this is
};

class CQzIndexFunction {
public:
    CQzIndexFunction() = default;
    virtual ~CQzIndexFunction();
    CQzIndexFunction(const CQzIndexFunction&) = delete;
    CQzIndexFunction& operator=(const CQzIndexFunction&) = delete;

    // Zero-fills the name, copies the slice and looks the body up in the function table.
    void SetName(const char* text, uint32_t length);
    void AddParam(CQzIndexFunctionParam* argument);
    void Clear();
    int GetParamCount() const;
    // The body applied to the context and the first argument; 0 without a body.
    double Call(const IndexCalcContext* ctx) { return body ? body(ctx, params) : 0.0; }

    IndexFunctionBody body = nullptr;
    char name[32] = {};
    CQzIndexFunctionParam* params = nullptr; // owned list
};

// One call of an expression's call list.
class CQzIndexExpressionFunction : public CQzIndexFunction {
public:
    ~CQzIndexExpressionFunction() override;

    CQzIndexExpressionFunction* next = nullptr; // owned
};

// Destroys an owned list without recursing once per element.
template <typename T> void DestroyList(T*& head) {
    T* p = head;
    head = nullptr;
    while (p) {
        T* n = p->next;
        p->next = nullptr;
        delete p;
        p = n;
    }
}
