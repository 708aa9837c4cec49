// The time-cycle table (螺历): for nine Fibonacci numbers F and four periods P in days, the dates lying
// sqrt(F) x P days after a bar's date, drawn as a small box over the chart's main pane.
#pragma once

#include "platform/Canvas.h"
#include "platform/Types.h"

#include <string>

inline constexpr int LUOLI_FIBONACCI[9] = {1, 2, 3, 5, 8, 13, 21, 34, 55};
inline constexpr double LUOLI_PERIODS[4] = {25.2, 29.53, 87.97, 58.6};
inline constexpr const char* LUOLI_PERIOD_NAMES[4] = {"Sun", "Moon", "Mer2", "Mer1"};

// Dates are year * 10000 + month * 100 + day. The offset date keeps its year and month and may carry a
// day field up to 99; the whole hundreds it took out are kept for the FormatLuoliDate that follows.
double LuoliOffsetDate(double date, int row, int column);
// "yy-mm-dd" of a date whose day field may run past its month (normalised first).
std::string FormatLuoliDate(int date);
// Draws the box at (left, top) for a date and returns its rectangle.
plat::Rect DrawLuoliTable(plat::Canvas* dc, int left, int top, double date);
