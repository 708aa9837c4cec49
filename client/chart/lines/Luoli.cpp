/*
 * Computes and paints a table of the dates that lie fixed day offsets after one bar's date.
 * LuoliOffsetDate adds an offset to the packed date without normalising it and parks whole
 * hundreds of days in LuoliCarry; FormatLuoliDate takes them back, clears the carry and rolls the
 * days over into months and years. The two therefore have to run as a pair, with no other offset
 * computed in between, and DrawLuoliTable does so cell by cell.
 */
#include "chart/lines/Luoli.h"

#include "chart/lines/Line.h"
#include "foundation/UtilData.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

int LuoliCarry = 0;

bool LeapYear(int year) {
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

int MonthLength(int month, int year) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

} // namespace

double LuoliOffsetDate(double x, int r, int j) {
    if (r < 0 || r > 8) r = 0;
    if (j < 0 || j > 3) j = 0;
    const double a = std::sqrt(static_cast<double>(LUOLI_FIBONACCI[r])) * LUOLI_PERIODS[j];
    const long long whole = static_cast<long long>(std::trunc(x));
    // Days beyond 99 would spill into the month digits, so their hundreds are held apart. For
    // 20240325, row 8 and column 2, a is about 652.4: 25 + 652.4 gives a carry of 6, and the
    // result is about 20240377.4.
    LuoliCarry = static_cast<int>(std::trunc((static_cast<double>(whole % 100) + a) * 0.01));
    return x + a - LuoliCarry * 100.0;
}

std::string FormatLuoliDate(int n) {
    const int c = LuoliCarry;
    LuoliCarry = 0;
    const int m = (n % 10000) / 100;
    int month = 0, year = 0;
    // For December m % 12 is 0, which would index kDays at -1, so month 12 is set and the extra
    // year from m / 12 is taken back.
    if (m % 12 == 0) {
        month = 12;
        year = (n / 10000) % 100 + m / 12 - 1;
    } else {
        month = m % 12;
        year = (n / 10000) % 100 + m / 12;
    }
    // With 20240377 and a carry of 6 the day is 677, which the loop brings from March 2024 to
    // 26-01-06.
    int day = n % 100 + c * 100;
    while (day > MonthLength(month, year)) {
        day -= MonthLength(month, year);
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%02d-%02d-%02d", year % 100, month, day);
    return text;
}

plat::Rect DrawLuoliTable(plat::Canvas* dc, int left, int top, double date) {
    const FontEntry& f = DisplaySettings.fonts[9]; // FONT10
    const int s = f.size > 0 ? f.size : 12;
    const int q = 4 * s + 5, h = s + 1;
    const plat::Rect box{left, top, left + 4 * q - 2, top + 11 * h};
    // A null canvas still yields the rectangle, so the box can be measured without drawing; at s =
    // 12 it is 210 by 143.
    if (!dc) return box;
    plat::FontSpec spec;
    spec.face = std::string(f.face, strnlen(f.face, sizeof(f.face)));
    if (spec.face.empty()) spec.face = "宋体";
    spec.height = -s;
    spec.weight = f.style & 1 ? 700 : 400;
    spec.italic = f.style & 2;
    spec.underline = f.style & 4;
    spec.strikeOut = f.style & 8;
    dc->SaveDC();
    dc->SelectFont(plat::CreateFont(spec));
    // The columns are sized for a face whose figures are half a character wide (a date of eight of them
    // is 4 x s pixels); an installed face with wider figures is taken smaller until a date fits, so that
    // neighbouring dates never run into each other.
    while (spec.height < -6 && dc->GetTextExtent("00-00-00").cx > 4 * s) {
        ++spec.height;
        dc->SelectFont(plat::CreateFont(spec));
    }
    dc->SetBrush(LineColorSlot(1));
    dc->SetPen(LineColorSlot(13), 1, plat::PS_SOLID);
    dc->SetTextColor(LineColorSlot(30));
    dc->SetBkMode(plat::BK_TRANSPARENT);
    dc->Rectangle(box);
    dc->TextOut(left + static_cast<int>(1.5 * q), top + 1,
                FormatLuoliDate(static_cast<int>(std::trunc(date))));
    for (int j = 0; j < 4; ++j)
        dc->TextOut(left + s + j * q, top + h, LUOLI_PERIOD_NAMES[j]);
    for (int r = 0; r < 9; ++r)
        for (int j = 0; j < 4; ++j)
            dc->TextOut(left + 2 + j * q, top + (2 + r) * h,
                        FormatLuoliDate(static_cast<int>(std::trunc(LuoliOffsetDate(date, r, j)))));
    dc->RestoreDC();
    return box;
}
