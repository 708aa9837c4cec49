// The bodies of the built-in functions, by family; the function table refers to them.
#pragma once

#include "formula/IndexTypes.h"

// Gives the functions that compute the formula built-ins one common prototype, declared through a
// single macro: a read-only calculation context, a pointer to the call's arguments, and a double
// as the result. Because the signature is shared, a table can hold these functions as plain
// pointers of one type and call them all alike. A change to the macro therefore changes the
// prototype of each declaration below, and both the definitions and the pointer type in the table
// have to follow it. The context is const, so a body cannot alter it through that pointer, while
// the arguments arrive through a non-const one.
#define INDEX_BODY(name) double name(const IndexCalcContext* ctx, CQzIndexFunctionParam* arg)

// Quote, time and instrument functions.
INDEX_BODY(FnClose);
INDEX_BODY(FnOpen);
INDEX_BODY(FnHigh);
INDEX_BODY(FnLow);
INDEX_BODY(FnSettle);
INDEX_BODY(FnVol);
INDEX_BODY(FnAmount);
INDEX_BODY(FnIsUp);
INDEX_BODY(FnIsDown);
INDEX_BODY(FnIsEqual);
INDEX_BODY(FnIsLastBar);
INDEX_BODY(FnBarPos);
INDEX_BODY(FnBarStatus);
INDEX_BODY(FnBarsCount);
INDEX_BODY(FnDataCount);
INDEX_BODY(FnDate);
INDEX_BODY(FnTime);
INDEX_BODY(FnTime0);
INDEX_BODY(FnYear);
INDEX_BODY(FnMonth);
INDEX_BODY(FnDay);
INDEX_BODY(FnHour);
INDEX_BODY(FnMinute);
INDEX_BODY(FnWeekday);
INDEX_BODY(FnCurrentDate);
INDEX_BODY(FnCurrentTime);
INDEX_BODY(FnT0ToTime);
INDEX_BODY(FnTimeToT0);
INDEX_BODY(FnDataPeriod);
INDEX_BODY(FnStkType);
INDEX_BODY(FnIsContract);

// Arithmetic, mathematical and logical functions.
INDEX_BODY(FnAbs);
INDEX_BODY(FnAcos);
INDEX_BODY(FnAsin);
INDEX_BODY(FnAtan);
INDEX_BODY(FnCeiling);
INDEX_BODY(FnCos);
INDEX_BODY(FnExp);
INDEX_BODY(FnFloor);
INDEX_BODY(FnFracPart);
INDEX_BODY(FnIntPart);
INDEX_BODY(FnLn);
INDEX_BODY(FnLog);
INDEX_BODY(FnMod);
INDEX_BODY(FnPow);
INDEX_BODY(FnReverse);
INDEX_BODY(FnSgn);
INDEX_BODY(FnSin);
INDEX_BODY(FnSqrt);
INDEX_BODY(FnTan);
INDEX_BODY(FnMax);
INDEX_BODY(FnMin);
INDEX_BODY(FnIf);
INDEX_BODY(FnNot);
INDEX_BODY(FnRange);
INDEX_BODY(FnBetween);
INDEX_BODY(FnColorRgb);

// Moving-window statistics.
INDEX_BODY(FnSum);
INDEX_BODY(FnCount);
INDEX_BODY(FnMa);
INDEX_BODY(FnWma);
INDEX_BODY(FnHhv);
INDEX_BODY(FnLlv);
INDEX_BODY(FnAveDev);
INDEX_BODY(FnDevSq);
INDEX_BODY(FnVar);
INDEX_BODY(FnVarP);
INDEX_BODY(FnStd);
INDEX_BODY(FnStdP);

// Reference, recursive and crossing functions.
INDEX_BODY(FnRef);
INDEX_BODY(FnRefX);
INDEX_BODY(FnEma);
INDEX_BODY(FnSma);
INDEX_BODY(FnDma);
INDEX_BODY(FnValueWhen);
INDEX_BODY(FnBarsLast);
INDEX_BODY(FnBarsSince);
INDEX_BODY(FnCross);
INDEX_BODY(FnLongCross);

// Parabolic stop, zigzag and signal shaping.
INDEX_BODY(FnSar);
INDEX_BODY(FnSarXemo);
INDEX_BODY(FnZig);
INDEX_BODY(FnBackSet);
INDEX_BODY(FnFilter);

// Bond, contract and expiry functions.
INDEX_BODY(FnBondsInfo);
INDEX_BODY(FnBondsInfo2);
INDEX_BODY(FnBondYield);
INDEX_BODY(FnDaysToExpired);
INDEX_BODY(FnExpireDate);
INDEX_BODY(FnHisExpDate);
INDEX_BODY(FnHisExpDays);
