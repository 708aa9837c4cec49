// The list's sorts as bidirectional bubble sorts with shrinking bounds, step by step: the reference
// whose order the quote list's sorts must give, for tests and for the benchmark that runs beside them.
#pragma once

#include "marketdata/MarketData.h"
#include "quotelist/QuoteSort.h"

#include <cstddef>
#include <utility>

namespace bubble {

// outOfOrder(a, b): 1 when a must not stand before b, 0 when it may, -1 to stop where the sort is.
template <class OutOfOrder, class Swap> void Shake(int count, OutOfOrder outOfOrder, Swap swapAt) {
    int lo = 0, hi = count - 1;
    while (lo < hi) {
        int last = lo;
        for (int i = lo; i < hi; ++i) {
            int o = outOfOrder(i, i + 1);
            if (o < 0) return;
            if (o) {
                swapAt(i);
                last = i;
            }
        }
        hi = last;
        last = hi;
        for (int i = hi; i > lo; --i) {
            int o = outOfOrder(i - 1, i);
            if (o < 0) return;
            if (o) {
                swapAt(i - 1);
                last = i;
            }
        }
        lo = last;
    }
}

inline void ByKey(ReportRow* rows, int count, bool ascending) {
    Shake(
        count,
        [&](int a, int b) { return ascending ? rows[a].seq > rows[b].seq : rows[a].seq < rows[b].seq; },
        [&](int i) { std::swap(rows[i], rows[i + 1]); });
}

inline int CompareCodes(const char* a, const char* b) {
    for (size_t i = 0; i < 21; ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}

inline void ByCode(ReportRow* rows, int count, bool ascending) {
    Shake(
        count,
        [&](int a, int b) -> int {
            const STKINFO* x = RowStock(rows[a]).GetInfo();
            const STKINFO* y = RowStock(rows[b]).GetInfo();
            if (!x || !y) return -1;
            uint32_t gx = rows[a].market * 65536u + x->classIndex * 255u + 128u;
            uint32_t gy = rows[b].market * 65536u + y->classIndex * 255u + 128u;
            int cmp = gx != gy ? (gx < gy ? -1 : 1) : CompareCodes(x->code, y->code);
            return ascending ? cmp > 0 : cmp < 0;
        },
        [&](int i) { std::swap(rows[i], rows[i + 1]); });
}

// Values computed at each comparison, as the static columns are.
inline void ByColumn(ReportRow* rows, int count, bool descending, int column) {
    if (!IsLocalValueColumn(column)) return;
    Shake(
        count,
        [&](int a, int b) {
            double x = LocalSortValue(rows[a], column, descending),
                   y = LocalSortValue(rows[b], column, descending);
            return descending ? x < y : x > y;
        },
        [&](int i) { std::swap(rows[i], rows[i + 1]); });
}

inline void Cocktail(ReportRow* rows, double* values, int count, bool descending) {
    Shake(
        count, [&](int a, int b) { return descending ? values[a] < values[b] : values[a] > values[b]; },
        [&](int i) {
            std::swap(values[i], values[i + 1]);
            std::swap(rows[i], rows[i + 1]);
        });
}

// Gap passes halving from n / 2, one walk per start, then the bubble sort.
inline void Shell(ReportRow* rows, double* values, int count, bool descending) {
    for (int gap = count / 2; gap >= 1; gap /= 2)
        for (int start = 0; start < gap; ++start)
            for (int c = gap + start; c < count; c += gap) {
                bool swap = descending ? values[c] > values[c - gap] : values[c] < values[c - gap];
                if (!swap) continue;
                std::swap(values[c], values[c - gap]);
                std::swap(rows[c], rows[c - gap]);
            }
    Cocktail(rows, values, count, descending);
}

} // namespace bubble
