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
