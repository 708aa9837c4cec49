// Shared types of the indicator formula engine: postfix tokens and operators, line styles, drawing
// kinds, the evaluation context every body receives, the body signature and the function record.
#pragma once

#include "marketdata/MarketFileRecords.h"
#include "marketdata/MarketRecords.h"

#include <cstdint>

// The bar record of every K-line series the engine calculates over.
using KLineBar = BAR;

class CQzIndex;
class CQzIndexFunctionParam;

enum IndexTokenType : uint8_t {
    TOKEN_OPERATOR = 0,
    TOKEN_CONSTANT = 1,
    TOKEN_PARAM = 2,
    TOKEN_FUNCTION = 3,
    TOKEN_LINE = 4,
    TOKEN_REFOTHER = 5,
    TOKEN_TEXT = 6,
};

// Operator codes; in the compiler's operator stack code 0 marks an open parenthesis.
enum IndexOperator : uint8_t {
    OP_OPEN_PAREN = 0,
    OP_MUL = 4,
    OP_DIV = 5,
    OP_ADD = 6,
    OP_SUB = 7,
    OP_LT = 8,
    OP_GT = 9,
    OP_LE = 10,
    OP_GE = 11,
    OP_EQ = 12,
    OP_NE = 13,
    OP_AND = 14,
    OP_OR = 15,
};

// One postfix token. For a line, index -1 is the line being compiled or calculated.
struct IndexToken {
    uint8_t type; // IndexTokenType
    union {
        uint8_t op;    // TOKEN_OPERATOR
        double number; // TOKEN_CONSTANT
        int32_t index; // TOKEN_PARAM, TOKEN_FUNCTION, TOKEN_LINE, TOKEN_REFOTHER
        char text[8];  // TOKEN_TEXT: up to 7 characters of a quoted text, NUL-terminated
    };
};

enum IndexLineStyle : uint8_t {
    STYLE_LINE = 0,
    STYLE_COLORSTICK = 1,
    STYLE_VOLSTICK = 2,
    STYLE_CIRCLEDOT = 3,
    STYLE_KSTICK = 4,
    STYLE_BARSTICK = 5,
    STYLE_TOWERSTICK = 6,
    STYLE_POINTFIGURE = 7,
    STYLE_STICK = 8,
    STYLE_POINTDOT = 9,
    STYLE_CROSSDOT = 10,
    STYLE_SSL_XEMOINTERNAL = 11,
};

enum IndexDrawKind : uint32_t {
    DRAW_NONE = 0,
    DRAW_TEXT = 1,
    DRAW_ICON = 2,
    DRAW_BMP = 3,
    DRAW_BKBMP = 4,
    DRAW_GBK = 5,
    DRAW_NUMBER = 7,
    DRAW_FILLRGN = 8,
    DRAW_STICKLINE = 9,
    DRAW_KLINE = 10,
    DRAW_PARTLINE = 12,
    DRAW_POLYLINE = 13,
    DRAW_BARLINE = 14,
    DRAW_LINE = 15,
    DRAW_SL = 16,
    DRAW_VERTLINE = 17,
};

// Series kinds of the data agents, as the context carries them.
enum IndexSeriesKind : uint8_t {
    SERIES_TICK = 1,
    SERIES_TREND = 3,
    SERIES_MINUTE = 6,
    SERIES_DAY = 7,
    SERIES_WEEK = 8,
    SERIES_MONTH = 9,
    SERIES_QUARTER = 10,
};

// The context of one evaluation pass over a range of bars; built on the stack and passed by pointer
// to every evaluation and every built-in body. A body that evaluates an argument at another bar
// copies the whole context and changes the copy's bar.
struct IndexCalcContext {
    uint8_t seriesKind = 0;
    int32_t seriesParam = 0;
    char code[32] = {};             // upper-case code of the instrument the bars belong to
    const STKINFO* info = nullptr;  // the instrument's record
    const KLineBar* bars = nullptr; // ascending time
    uint32_t barCount = 0;          // bars at and beyond it are not read
    uint32_t bar = 0;               // the current bar
    uint32_t priceDivisor = 1;      // of the raw i32 prices of the bars
    CQzIndex* index = nullptr;      // the indicator being calculated
    int32_t passId = 0;             // from IndexPassCounter
    // The indicator's calculation serial: it changes with every full calculation and stays through
    // the incremental ones, whose earlier bars are unchanged; 0 where nothing may be carried over.
    uint32_t serial = 0;
};

// Every place that builds a context takes the counter's value as its pass id and increments it.
extern int32_t IndexPassCounter;
inline int32_t NextIndexPassId() {
    int32_t id = IndexPassCounter;
    IndexPassCounter = static_cast<int32_t>(static_cast<uint32_t>(id) + 1); // wraps without overflow
    return id;
}

// A built-in body: the value at ctx->bar of the function applied to its arguments (the first one
// given, the others chained through their next pointers; null when the call has none).
using IndexFunctionBody = double (*)(const IndexCalcContext* ctx, CQzIndexFunctionParam* first);

enum IndexFunctionCategory : uint8_t {
    FUNC_CAT_QUOTE = 1,    // 行情
    FUNC_CAT_ARITH = 2,    // 算术
    FUNC_CAT_MATH = 3,     // 数学
    FUNC_CAT_DRAW = 4,     // 绘图
    FUNC_CAT_TIME = 5,     // 时间
    FUNC_CAT_LOGIC = 6,    // 逻辑
    FUNC_CAT_STAT = 7,     // 统计
    FUNC_CAT_REF = 8,      // 引用
    FUNC_CAT_OPERATOR = 9, // 运算符 (help table only)
    FUNC_CAT_OTHER = 10,   // 其它
};

// Function flags: 2 marks a formula that calls the function as using future data; 1 (set together
// with 2) marks the functions whose help calls them future functions.
inline constexpr uint32_t FUNC_FLAG_FUTURE_HELP = 0x1;
inline constexpr uint32_t FUNC_FLAG_FUTURE = 0x2;

// One record of the built-in function table (and of the editor's help table).
struct IndexFunctionInfo {
    char name[16]; // upper case, NUL-padded
    uint32_t flags;
    int32_t minArgs; // 0: the name may also be written without parentheses
    int32_t maxArgs;
    IndexFunctionBody body;
    uint8_t category; // IndexFunctionCategory
    char help[1027];  // GBK, lines separated by line feeds, NUL-padded
};
