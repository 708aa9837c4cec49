// Drawing statements: calls of one of the fifteen drawing functions standing alone as a statement.
// Each becomes a CQzIndexDraw in the indicator's statement list, whose per-bar buffers the
// calculation fills and the painter reads.
#pragma once

#include "formula/IndexExpression.h"
#include "formula/IndexTypes.h"
#include "platform/Types.h"

#include <cstdint>

inline constexpr uint32_t DRAW_FLAG_FUTURE = 0x400;
inline constexpr uint32_t kDrawNoColor = 0xFFFFFFFF;
inline constexpr int32_t kDrawNoPoint = 2147483647;
inline constexpr int kDrawTextSize = 260;

class CQzIndexDraw {
public:
    CQzIndexDraw() = default;
    // Destroys the expressions, the buffers and the following statements.
    ~CQzIndexDraw();
    CQzIndexDraw(const CQzIndexDraw&) = delete;
    CQzIndexDraw& operator=(const CQzIndexDraw&) = delete;

    // Fills the condition bits and values of bars first .. first + count - 1.
    void Calculate(CQzIndex* index, const char* code, uint8_t seriesKind, int32_t seriesParam,
                   const STKINFO* info, const KLineBar* bars, uint32_t first, uint32_t count,
                   uint32_t priceDivisor);

    // Which buffers the kind has.
    static bool HasBits(uint32_t kind);
    static int ValueCount(uint32_t kind);

    bool GetBit(uint32_t bar) const { return bits && bar < capacity && (bits[bar >> 3] >> (bar & 7)) & 1; }
    double GetValue(int buffer, uint32_t bar) const {
        return buffer >= 0 && buffer < 4 && values[buffer] && bar < capacity ? values[buffer][bar] : 0.0;
    }
    // DRAWNUMBER: writes the number of a bar, with its decimals, into the text field.
    void FormatNumber(uint32_t bar);
    // Subscribes the cross references of the statement and of the following ones.
    void RequestData(plat::WndHandle window, uint8_t seriesKind, int32_t seriesParam);
    bool UsesInstrument(STKPTR instrument) const;

    CQzIndexDraw* next = nullptr; // owned
    uint32_t kind = DRAW_NONE;    // IndexDrawKind
    uint32_t flags = 0;
    CQzIndexExpression* condition = nullptr; // owned
    CQzIndexExpression* arguments[4] = {};   // owned
    uint8_t* bits = nullptr;                 // guarded-heap block: one bit per bar
    double* values[4] = {};                  // guarded-heap blocks
    uint32_t capacity = 0;                   // bars the buffers hold
    uint16_t hAlign = 1;                     // ALIGN0 .. ALIGN2
    uint16_t vAlign = 1;                     // VALIGN0 .. VALIGN3
    uint32_t color = kDrawNoColor;           // 0x00BBGGRR
    uint8_t dotStyle = 0;                    // PARTLINE: 0 line, 3 CIRCLEDOT, 9 POINTDOT, 10 CROSSDOT
    uint8_t thickness = 1;                   // 0 .. 7
    uint8_t fontSize = 0;                    // 8 .. 72 points, 0: the surface's font
    void* bitmap = nullptr;                  // loaded by the painter, owned through bitmapFree
    void (*bitmapFree)(void*) = nullptr;
    char text[kDrawTextSize] = {}; // text, picture name, or the icon number (i32)
    int32_t lastX = kDrawNoPoint;  // previous point of POLYLINE and DRAWLINE painting
    int32_t lastY = kDrawNoPoint;

private:
    void EvaluateBits(const IndexCalcContext& base, uint32_t first, uint32_t end);
    void EvaluateValues(const IndexCalcContext& base, int buffer, CQzIndexExpression* expr, uint32_t first,
                        uint32_t end, bool onlyMarked);
    void CalculateLine(const IndexCalcContext& base, uint32_t first, uint32_t end);
};
