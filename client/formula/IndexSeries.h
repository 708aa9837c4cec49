// Whole-range evaluation of a line's expression: the values of all the bars of a calculation at
// once, array by array, for the expressions whose every part has a series form (the quote fields,
// the operators, and the common averages, extremes and references with fixed windows). The values
// are those of the bar-by-bar evaluation, computed in the same order with the same arithmetic; an
// expression with any other part is evaluated bar by bar.
#pragma once

#include "formula/IndexExpression.h"
#include "formula/IndexTypes.h"

#include <cstdint>

// Tests switch the series form off to compare it with the bar-by-bar evaluation.
extern bool IndexSeriesEvaluation;

// Values of bars [lo, hi) of the expression into out[0 .. hi - lo); false (out undefined) when the
// expression has a part without a series form or reads the line numbered self (-1 for none).
bool EvaluateSeries(CQzIndexExpression* expression, const IndexCalcContext& ctx, int32_t self, uint32_t lo,
                    uint32_t hi, double* out);

// Two lines in one pass where the first is the difference of two recursive averages of one bar price and
// the second a recursive average of the first alone, as MACD's DIF:EMA(C,12)-EMA(C,26) and DEA:EMA(DIF,9):
// the values of bars [0, hi) of both into out1 and out2, those of evaluating the two lines one after the
// other to the bit. False (nothing written) for any other pair of lines. first is the line numbered
// firstLine.
bool EvaluateSeriesFollowed(CQzIndexExpression* first, CQzIndexExpression* second, const IndexCalcContext& ctx,
                            int32_t firstLine, uint32_t hi, double* out1, double* out2);

// While one lives, the lines evaluated share the bar prices they take (the bars do not change meanwhile):
// one calculation of an indicator's lines.
struct SeriesPass {
    SeriesPass();
    ~SeriesPass();
    SeriesPass(const SeriesPass&) = delete;
    SeriesPass& operator=(const SeriesPass&) = delete;
};
