// Quote list sorts: stable sorts by key, code and static values (the order of the bidirectional bubble
// sort they stand for), gap passes over server values, the sort-result file reader and hidden codes.
#include "quotelist/QuoteSort.h"

#include "foundation/BaseLib.h"
#include "marketdata/BondCalc.h"
#include "marketdata/BondData.h"
#include "marketdata/StockLookup.h"
#include "quotelist/QuoteColumns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The cocktail shaker of the local sorts: outOfOrder(a, b) says that a must not stand before b.
// Returns false when outOfOrder reports a failure (the sort stops where it is).
template <class Swap, class OutOfOrder> void Shake(int count, OutOfOrder outOfOrder, Swap swapAt) {
    // A count of 0 or 1 gives hi <= lo, so nothing is compared.
    int lo = 0, hi = count - 1;
    while (lo < hi) {
        int last = lo;
        for (int i = lo; i < hi; ++i) {
            int o = outOfOrder(i, i + 1);
            // A negative answer ends the sort at once and leaves the rows as swapped so far. A
            // bool comparison converts to 0 or 1 and so cannot trigger this.
            if (o < 0) return;
            if (o) {
                swapAt(i);
                last = i;
            }
        }
        // No pair beyond the last swap was out of order, so the range shrinks to that point, not
        // just by one. Keys 2,1,3,4,5 ascending swap only at i = 0: hi becomes 0, the backward
        // walk has nothing to do and the sort ends after one pass.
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

void SwapRows(ReportRow* rows, int i) {
    std::swap(rows[i], rows[i + 1]);
}

// Group and code of a row's security; false when it cannot be found.
bool CodeKey(const ReportRow& r, uint32_t* group, const char** code) {
    // The group puts the market above the class: market 1, class 2 gives 65536 + 510 + 128 =
    // 66174. Markets stay apart as long as classIndex is at most 256. The code pointer refers to
    // the security's own record, so it is usable only while that record stays in place.
    const STKINFO* s = RowStock(r).GetInfo();
    if (!s) return false;
    *group = static_cast<uint32_t>(r.market) * 65536u + static_cast<uint32_t>(s->classIndex) * 255u + 128u;
    *code = s->code;
    return true;
}

// Compares bytes as unsigned, so bytes from 0x80 up sort after ASCII. It stops at a shared
// terminator or after 21 bytes, and codes that agree that far count as equal.
int CompareCodes(const char* a, const char* b) {
    for (size_t i = 0; i < 21; ++i) {
        auto x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}

// Record fields lie at packed offsets, such as a double at byte 4, so they are copied out instead
// of being read through a cast pointer that may be misaligned.
int32_t I32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
double F64(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

// Turns a packed date into a number that sorts by calendar day: year 2024, month 3, day 15 gives
// 20240315. The bits below the day are dropped, so two times on one day compare equal.
double Ymd(PACKTIME t) {
    return ((t >> 20) & 0xFFF) * 10000.0 + ((t >> 16) & 0xF) * 100.0 + ((t >> 11) & 0x1F);
}

// Replaces infinities and NaN with the direction's no-value mark. A NaN let through would also
// push StableSortByValue onto its slow path.
double Checked(double v, bool descending) {
    return std::isfinite(v) ? v : SortSentinel(descending);
}

} // namespace

namespace {

// The order the shaker gives, in O(n log n): a bubble sort that swaps only strictly misordered
// neighbours ends in exactly the order of a stable sort by the same comparison.
template <class Key, class Before>
void StableSortRows(ReportRow* rows, int count, const std::vector<Key>& keys, Before before) {
    // Indices are sorted instead of rows, so keys keep matching the original positions throughout.
    // Keys 5,2,5 ascending give the order 1,0,2: the two 5s do not pass each other.
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[static_cast<size_t>(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return before(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]);
    });
    std::vector<ReportRow> sorted(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        sorted[static_cast<size_t>(i)] = rows[order[static_cast<size_t>(i)]];
    // A raw byte copy, so ReportRow has to stay trivially copyable.
    std::memcpy(rows, sorted.data(), sizeof(ReportRow) * static_cast<size_t>(count));
}

// Rows and their parallel values, stable by value. A NaN compares false both ways, so it stops the
// rows around it in the shaker: such an array keeps the shaker itself, whose order is the rule.
void StableSortByValue(ReportRow* rows, double* values, int count, bool descending) {
    if (count < 2) return;
    // std::stable_sort needs a strict weak ordering, which NaN breaks. In the shaker, 3,NaN,1
    // ascending stays as it is, because neither neighbouring pair compares as misordered.
    if (std::any_of(values, values + count, [](double v) { return std::isnan(v); })) {
        Shake(
            count, [&](int a, int b) { return descending ? values[a] < values[b] : values[a] > values[b]; },
            [&](int i) {
                std::swap(values[i], values[i + 1]);
                SwapRows(rows, i);
            });
        return;
    }
    // One permutation is worked out from the values and then applied to both arrays, so each row
    // keeps its value. Callers can rely on values being reordered too.
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[static_cast<size_t>(i)] = i;
    if (descending)
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return values[a] > values[b]; });
    else
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return values[a] < values[b]; });
    std::vector<ReportRow> sortedRows(static_cast<size_t>(count));
    std::vector<double> sortedValues(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        sortedRows[static_cast<size_t>(i)] = rows[order[static_cast<size_t>(i)]];
        sortedValues[static_cast<size_t>(i)] = values[order[static_cast<size_t>(i)]];
    }
    std::memcpy(rows, sortedRows.data(), sizeof(ReportRow) * static_cast<size_t>(count));
    std::memcpy(values, sortedValues.data(), sizeof(double) * static_cast<size_t>(count));
}

// Sort key of one row, filled by CodeKey. The code is borrowed from the security record, not
// owned.
struct CodeSortKey {
    uint32_t group;
    const char* code;
};

} // namespace

// Orders rows by their seq number. Rows with equal seq keep their current order in both
// directions, so descending is not simply the reverse of ascending.
void SortRowsByKey(ReportRow* rows, int count, bool ascending) {
    if (count < 2) return;
    std::vector<uint16_t> keys(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        keys[static_cast<size_t>(i)] = rows[i].seq;
    if (ascending)
        StableSortRows(rows, count, keys, [](uint16_t a, uint16_t b) { return a < b; });
    else
        StableSortRows(rows, count, keys, [](uint16_t a, uint16_t b) { return a > b; });
}

// Orders by market and class group first, then by code. Keys are collected up front; the fast sort
// runs only if every row yields one.
void SortRowsByCode(ReportRow* rows, int count, bool ascending) {
    if (count < 2) return;
    std::vector<CodeSortKey> keys(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        CodeSortKey& k = keys[static_cast<size_t>(i)];
        // Only keys has been written up to here, so when a row fails, the shaker starts from the
        // untouched original order.
        if (CodeKey(rows[i], &k.group, &k.code)) continue;
        // A row without its security stops the shaker part-way; only the shaker knows where.
        Shake(
            count,
            [&](int a, int b) -> int {
                uint32_t ga = 0, gb = 0;
                const char *ca = nullptr, *cb = nullptr;
                // Keys are looked up again from the rows on each comparison because the swaps move
                // rows but not the keys vector. The -1 makes Shake stop.
                if (!CodeKey(rows[a], &ga, &ca) || !CodeKey(rows[b], &gb, &cb)) return -1;
                int cmp = ga != gb ? (ga < gb ? -1 : 1) : CompareCodes(ca, cb);
                return ascending ? cmp > 0 : cmp < 0;
            },
            [&](int j) { SwapRows(rows, j); });
        return;
    }
    auto compare = [](const CodeSortKey& a, const CodeSortKey& b) {
        return a.group != b.group ? (a.group < b.group ? -1 : 1) : CompareCodes(a.code, b.code);
    };
    if (ascending)
        StableSortRows(rows, count, keys,
                       [&](const CodeSortKey& a, const CodeSortKey& b) { return compare(a, b) < 0; });
    else
        StableSortRows(rows, count, keys,
                       [&](const CodeSortKey& a, const CodeSortKey& b) { return compare(a, b) > 0; });
}

// The range tests depend on the order of the column ids. An id added inside a range is accepted
// here, and it also needs handling in LocalSortValue.
bool IsLocalValueColumn(int c) {
    return (c >= COL_NET_ASSETS && c <= COL_TOTAL_LIAB) || c == COL_WEIGHT || c == COL_INTEREST ||
           c == COL_INTRINSIC || (c >= COL_EXPIRY && c <= COL_STRIKE);
}

// Works out one row's sort key from local data. Most failures give the no-value mark for the
// direction, but missing finance data gives 0, so such rows sort among the real figures.
double LocalSortValue(const ReportRow& row, int c, bool descending) {
    const double none = SortSentinel(descending);
    STKPTR s = RowStock(row);
    TMarketData* md = row.market < GetMarketCount() ? MarketTable.markets[row.market].get() : nullptr;
    if ((c >= COL_NET_ASSETS && c <= COL_TOTAL_LIAB) || c == COL_WEIGHT) {
        if (!md || !md->finance || row.index >= md->count) return 0;
        const STKFINANCE& f = md->finance[row.index];
        // The array follows the column ids from COL_NET_ASSETS on, since c - COL_NET_ASSETS is the
        // index. Reordering either side alone would sort by the wrong figure. The weight sits
        // apart in slot 8.
        const float v[9] = {f.netAssetsPerShare, f.earningsPerShare, f.estEarningsPerShare,
                            f.netProfit,         f.totalShares,      f.floatShares,
                            f.totalAssets,       f.totalLiabilities, f.indexWeight};
        return Checked(c == COL_WEIGHT ? v[8] : v[c - COL_NET_ASSETS], descending);
    }
    if (c == COL_INTEREST) {
        const STKBONDINFO* b = BondInfoOf(s);
        return b ? Checked(b->accrued, descending) : none;
    }
    const STKINFO* info = s.GetInfo();
    if (!info) return none;
    const OptionQueries& o = GetOptionQueries();
    switch (c) {
    case COL_INTRINSIC: {
        double v = 0;
        // Written as !(v > 0) so that NaN is refused together with zero and negative values.
        if (!o.figure || !o.figure(s, COL_INTRINSIC, &v) || !(v > 0)) return none;
        return Checked(v, descending);
    }
    case COL_EXPIRY:
    case COL_EXERCISE_BEGIN:
    case COL_EXERCISE_END: {
        PACKTIME t = 0;
        // c - COL_EXPIRY yields the 0, 1 or 2 that the date query expects, so the three date
        // columns must keep consecutive ids in this order.
        if (!o.date || !o.date(s, c - COL_EXPIRY, &t) || !IsValidPackedDate(t)) return none;
        return Ymd(t);
    }
    case COL_OPTION_TYPE: {
        int style = 0;
        if (!o.exerciseStyle || !o.exerciseStyle(s, &style)) return none;
        return style;
    }
    case COL_EXERCISE_RATIO: {
        int ratio = 0;
        if (!o.exerciseRatio || !o.exerciseRatio(s, &ratio) || ratio <= 0) return none;
        return ratio;
    }
    case COL_STRIKE: {
        uint32_t strike = o.strikePrice ? o.strikePrice(s) : 0;
        // Read as signed, the stored no-value mark 0x80000000 is negative, so this one test
        // refuses it along with 0.
        if (static_cast<int32_t>(strike) <= 0) return none;
        return static_cast<int32_t>(strike);
    }
    default:
        return none;
    }
}

// Columns that IsLocalValueColumn does not accept leave the rows untouched.
void SortRowsByColumn(ReportRow* rows, int count, bool descending, int c) {
    if (!IsLocalValueColumn(c) || count < 2) return;
    // Each row's value once: the values do not change during a sort.
    std::vector<double> values(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        values[static_cast<size_t>(i)] = LocalSortValue(rows[i], c, descending);
    StableSortByValue(rows, values.data(), count, descending);
}

void CocktailSortRowsByValue(ReportRow* rows, double* values, int count, bool descending) {
    StableSortByValue(rows, values, count, descending);
}

void ShellSortRowsByValue(ReportRow* rows, double* values, int count, bool descending) {
    // One walk per start and gap, as the server results have always been ordered: the walks decide
    // the order of equal values, which the stable finish keeps.
    for (int gap = count / 2; gap >= 1; gap /= 2)
        for (int start = 0; start < gap; ++start)
            for (int c = gap + start; c < count; c += gap) {
                // Each walk is a single pass that never steps back, so the gap passes alone may
                // not finish the job. Values 1,2,3 descending start with gap 1, become 2,1,3 and
                // then 2,3,1, which is still unsorted.
                bool swap = descending ? values[c] > values[c - gap] : values[c] < values[c - gap];
                if (!swap) continue;
                std::swap(values[c], values[c - gap]);
                std::swap(rows[c], rows[c - gap]);
            }
    // Completes the order that the gap passes leave partly done. Equal values keep whatever order
    // those passes gave them, so changing the passes would change how ties are shown.
    StableSortByValue(rows, values, count, descending);
}

// Sorts only the first n places: each pass carries the best remaining value from the end up to
// place p. With n = 1, values 3,1,2 ascending become 1,3,2. Entries after the first n are kept but
// in no promised order.
void SortStocksByValue(STKPTR* stocks, double* values, int count, int n, bool descending) {
    for (int p = 0; p < n && p < count; ++p)
        for (int i = count - 1; i > p; --i) {
            bool swap = descending ? values[i] > values[i - 1] : values[i] < values[i - 1];
            if (!swap) continue;
            std::swap(values[i], values[i - 1]);
            std::swap(stocks[i], stocks[i - 1]);
        }
}

// Maps columns that are ordered through another column's server result: turnover uses volume, and
// the five ratio and value columns use change. Any other id is returned as it is.
int ServerSortColumn(int c) {
    if (c == COL_TURNOVER) return COL_VOLUME;
    if (c == COL_PE || c == COL_FLOAT_CAP || c == COL_TOTAL_CAP || c == COL_PRICE_BOOK || c == COL_CONTRIB)
        return COL_CHANGE;
    return c;
}

// Size of one record in bytes. A record opens with a 2-byte market code and a 2-byte index, and
// the payload follows: one 32-bit integer (8), two integers or one double (12), three integers
// (16) or two doubles (20). 0 means the column has no record format.
int SortResultRecordSize(int c) {
    if (IsPriceRecordColumn(c) || c == COL_OPEN_INT || c == COL_PRE_OPEN_INT || c == COL_LAST_TAX ||
        c == COL_AVG_TAX)
        return 8;
    if (IsTreasuryBasisColumn(c)) return 12;
    switch (c) {
    case COL_AMPLITUDE:
        return 16;
    case COL_VOLUME_RATIO:
    case COL_ORDER_RATIO:
    case COL_REAL_LEVERAGE:
        return 20;
    case COL_VOLUME:
    case COL_LAST_VOL:
    case COL_BID_VOL:
    case COL_ASK_VOL:
    case COL_AMOUNT:
    case COL_CHANGE:
    case COL_CHANGE_PCT:
    case COL_STRENGTH:
    case COL_SPEED:
    case COL_OI_CHANGE:
    case COL_RATE:
    case COL_FULL_PRICE:
    case COL_BP:
    case COL_TIME_VALUE:
    case COL_LEVERAGE:
    case COL_PREMIUM:
    case COL_HIST_VOL:
    case COL_IMPL_VOL:
    case COL_MONEYNESS:
        return 12;
    default:
        return 0;
    }
}

namespace {

// Computes the basis or its yield from prices in a server record instead of the bond's quote. a is
// the preferred bond price and b the fallback when a is 0; month selects both the conversion
// factor and the futures contract.
double BasisSortValue(const STKINFO* bond, int32_t a, int32_t b, int month, bool yield, bool descending) {
    const double none = SortSentinel(descending);
    if (!bond || bond->divisor == 0) return none;
    STKPTR s(bond);
    const STKBONDINFO* info = BondInfoOf(s);
    TMarketData* md = MarketTable.markets[bond->marketIndex].get();
    // A market without bond values gives factor 0, which the check below turns into no value.
    uint32_t factor =
        md && md->bondValue ? static_cast<uint32_t>(md->bondValue[bond->securityIndex].factor[month]) : 0;
    TMarketData* cffex = FindMarketData(MARKET_CFFEX);
    const STKINFO* fut = cffex ? cffex->FindStock(GetTFContractCode(month)) : nullptr;
    if (factor == 0 || !fut || !info || fut->divisor == 0) return none;
    const STKQUOTE* fq = STKPTR(fut).GetQuote();
    uint32_t futRef = GetRefPrice(fut);
    if (!fq || (fq->last == 0 && futRef == 0)) return none;
    int days = 0;
    if (!BasisDayCount(*fut, &days)) return none;
    double bondPrice = (a ? a : b) / static_cast<double>(bond->divisor);
    double futPrice = static_cast<int32_t>(fq->last ? fq->last : futRef) / static_cast<double>(fut->divisor);
    // The factor is in millionths. Bond 101.5, futures 100.2, factor 1012500, 73 days and coupon
    // 3.65 give 101.5 - 101.4525 - 0.73 = -0.6825.
    double basis =
        bondPrice - futPrice * factor * 1e-6 - days * static_cast<double>(info->rec.coupon) / 365.0;
    if (!yield) return basis;
    // The yield divides by the day count, so it needs at least one day left; the basis above is
    // returned without that condition.
    if (days <= 0) return none;
    // A negative basis becomes a positive yield: -0.6825 over 73 days gives 0.6825 / 73 * 365 =
    // 3.4125.
    return (0 - basis) / days * 365.0;
}

// Percent changes of the Shanghai and Shenzhen reference records, which COL_STRENGTH subtracts.
// They stay 0 when their record cannot be read.
struct RefChanges {
    double sh = 0, sz = 0;
};

// The change of the first price against the second in percent: 3030 against 3000 gives 1. A zero
// on either side gives 0, which also avoids the division.
double RefChange(const uint8_t* rec) {
    int32_t a = I32(rec + 4), b = I32(rec + 8);
    return a && b ? (static_cast<double>(a) - b) * 100.0 / b : 0.0;
}

// The sort value of one member from its record; SORT_SENTINEL (signed) when its condition fails.
double RecordValue(int c, const uint8_t* rec, const ReportRow& member, const RefChanges& refs,
                   bool descending) {
    const double none = SortSentinel(descending);
    STKPTR s = RowStock(member);
    const STKINFO* info = s.GetInfo();
    if (!info) return none;
    TMarketData* md = MarketTable.markets[member.market].get();
    // A volume unit of 0 is replaced by 1, but D may still be 0, so each case that divides by it
    // has to test it first.
    const double D = info->divisor, U = info->volumeUnit ? info->volumeUnit : 1;
    // The same bytes are read both as integers and as doubles, and the column decides which
    // reading counts. For 8-byte records only A is meaningful, because B and F1 reach past the
    // record's end.
    const int32_t A = I32(rec + 4), B = I32(rec + 8), C = c == COL_AMPLITUDE ? I32(rec + 12) : 0;
    const double F1 = F64(rec + 4), F2 = SortResultRecordSize(c) >= 20 ? F64(rec + 12) : 0;
    const OptionQueries& o = GetOptionQueries();
    auto vz = [](int32_t x) { return static_cast<double>(VZ(static_cast<uint32_t>(x))); };
    if (IsTreasuryBasisColumn(c)) {
        if (A == 0 && B == 0) return none;
        // The modulo requires four basis ids in month order followed directly by four yield ids:
        // offset 6 is month 2, yield.
        return Checked(BasisSortValue(info, A, B, (c - COL_TF03_BASIS) % 4, c >= COL_TF03_YIELD, descending),
                       descending);
    }
    if (IsPriceRecordColumn(c)) {
        // A stored 0 means no value, whereas the no-value mark passes this test and sorts as 0
        // through vz.
        if (D == 0 || A == 0) return none;
        return vz(A) / D;
    }
    switch (c) {
    case COL_LAST_TAX:
    case COL_AVG_TAX:
        if (D == 0 || A == 0) return none;
        return Checked(GetTaxRate(info->code) * vz(A) / D, descending);
    case COL_VOLUME:
    case COL_LAST_VOL:
    case COL_BID_VOL:
    case COL_ASK_VOL:
        return Checked(F1 / U, descending);
    case COL_AMOUNT:
        return Checked(F1, descending);
    case COL_CHANGE:
        if (A == 0 || D == 0) return none;
        return (vz(A) - vz(B)) / D;
    case COL_CHANGE_PCT:
        // B is tested twice because the no-value mark is not 0 as stored but becomes 0 in vz, and
        // it is the divisor here.
        if (A == 0 || B == 0 || vz(B) == 0) return none;
        return (vz(A) - vz(B)) * 100.0 / vz(B);
    case COL_AMPLITUDE:
        if (A == 0 || B == 0 || C == 0 || vz(C) == 0) return none;
        return (vz(A) - vz(B)) * 100.0 / vz(C);
    case COL_VOLUME_RATIO: {
        // The negated comparisons also refuse a NaN divisor.
        if (!(F2 > 0.01) || !(F2 < 1e8)) return none;
        const STKCLASS* k = md->GetClass(info);
        double total = k ? k->totalMinutes : 0, minute = k ? k->currentIndex : 0;
        // Scales the volume so far to a full session: 240 minutes, F1 500, F2 1000 and minute
        // index 59 give 240 * 500 / 1000 / 60 = 2. The + 1 keeps index 0 from dividing by zero.
        return Checked(total * F1 / F2 / (minute + 1), descending);
    }
    case COL_STRENGTH: {
        if (A == 0 || B == 0 || vz(B) == 0) return none;
        // Only the two markets with a reference change get a strength; a security of another
        // market gets 0, not the no-value mark. In Shanghai, a rise of 3.0 against a reference of
        // 1.2 gives 1.8.
        if (md->marketCode != MARKET_SH && md->marketCode != MARKET_SZ) return 0;
        return (vz(A) - vz(B)) * 100.0 / vz(B) - (md->marketCode == MARKET_SH ? refs.sh : refs.sz);
    }
    case COL_ORDER_RATIO:
        if (F1 + F2 == 0) return none;
        // Runs from -100 to 100 for non-negative volumes: 300 against 100 gives 50.
        return Checked((F1 - F2) * 100.0 / (F1 + F2), descending);
    case COL_SPEED: {
        // Missing prices count as a speed of 0, so such a row sorts among the others and also
        // stores 0 below.
        double v = A && B && vz(B) != 0 ? (vz(A) - vz(B)) * 100.0 / vz(B) : 0.0;
        int16_t code;
        uint16_t index;
        std::memcpy(&code, rec, 2);
        std::memcpy(&index, rec + 2, 2);
        int m = GetMarketIndex(code);
        // Besides giving the sort value, this case stores the speed in the live quote. The
        // record's own market code and index choose that quote, not the member row.
        if (m < GetMarketCount() && MarketTable.markets[m] && index < MarketTable.markets[m]->count &&
            MarketTable.markets[m]->quotes)
            MarketTable.markets[m]->quotes[index].riseSpeed = static_cast<float>(v);
        return v;
    }
    case COL_OI_CHANGE: {
        int t = md->info.marketType;
        if (t != MARKET_TYPE_FUTURES && t != MARKET_TYPE_FOREIGN_FUTURES && t != MARKET_TYPE_SPOT)
            return none;
        // Converted before subtracting, so the difference cannot overflow 32 bits.
        return static_cast<double>(A) - B;
    }
    case COL_OPEN_INT:
    case COL_PRE_OPEN_INT:
        return A;
    case COL_RATE:
    case COL_FULL_PRICE:
    case COL_BP: {
        const STKBONDINFO* bond = BondInfoOf(s);
        if (D == 0 || !bond || (A == 0 && B == 0)) return none;
        bool notional = md->ClassCode(info->classIndex) == 102;
        auto yieldOf = [&](double p) {
            return notional ? CalcNotionalBondYield(*bond, p) : CalcBondYieldToday(*bond, p);
        };
        // Falls back to the second price when the first is 0. For COL_BP both yields then come
        // from the same price and the result is 0.
        double p = vz(A ? A : B) / D;
        if (c == COL_RATE) return Checked(yieldOf(p), descending);
        if (c == COL_FULL_PRICE) return Checked(p + bond->accrued, descending);
        // The yield difference is scaled by 10000, so 0.0005 counts as 5.
        return Checked((yieldOf(p) - yieldOf(vz(B) / D)) * 10000.0, descending);
    }
    case COL_TIME_VALUE:
    case COL_LEVERAGE:
    case COL_PREMIUM:
    case COL_REAL_LEVERAGE: {
        if (A == 0 && B == 0) return none;
        // The record's non-zero prices go into the option's live quote, and for real leverage the
        // Delta into its options record, before the figure is asked for. Reading a result file
        // therefore changes shared data, even for rows that end up without a value.
        if (STKQUOTE* q = s.GetQuote()) {
            if (A) q->last = static_cast<uint32_t>(A);
            if (B) q->prevSettle = static_cast<uint32_t>(B);
        }
        if (c == COL_REAL_LEVERAGE && o.setDelta) o.setDelta(s, F2);
        double v = 0;
        if (!o.figure || !o.figure(s, c, &v) || !std::isfinite(v)) return none;
        if (c == COL_TIME_VALUE && !(v > 0)) return none;
        return v;
    }
    case COL_HIST_VOL:
    case COL_IMPL_VOL:
    case COL_MONEYNESS:
        if (!o.hasOptionsData || !o.hasOptionsData(s)) return none;
        return Checked(F1, descending);
    default:
        return none;
    }
}

struct FileCloser {
    // unique_ptr does not call its deleter for a null pointer, so a failed open never reaches
    // fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

// Pairs the i-th record with the i-th member, so members must be in the order the server's records
// follow. rows and values need room for memberCount entries. When false is returned, neither array
// has been touched.
bool ReadSortResultFile(const std::string& path, int c, bool descending, const ReportRow* members,
                        int memberCount, ReportRow* rows, double* values) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    RefChanges refs;
    // These two records stand before the member records, Shanghai first. Skipping them would shift
    // every member onto the wrong record.
    if (c == COL_STRENGTH) {
        uint8_t rec[12];
        if (std::fread(rec, 1, 12, f.get()) == 12) refs.sh = RefChange(rec);
        if (std::fread(rec, 1, 12, f.get()) == 12) refs.sz = RefChange(rec);
    }
    const int size = SortResultRecordSize(c);
    if (size == 0) return false;
    // Holds the largest size that SortResultRecordSize returns; a longer record format needs a
    // larger buffer here.
    uint8_t rec[20];
    bool more = true;
    for (int i = 0; i < memberCount; ++i) {
        rows[i] = members[i];
        rows[i].stamp = 0;
        rows[i].flags = 0;
        values[i] = SortSentinel(descending);
        if (!more) continue;
        if (std::fread(rec, 1, static_cast<size_t>(size), f.get()) != static_cast<size_t>(size)) {
            // After a short read, the remaining members are still copied out but keep the no-value
            // mark. An empty file therefore yields all rows without values, and the answer is
            // still true.
            more = false;
            continue;
        }
        values[i] = RecordValue(c, rec, rows[i], refs, descending);
    }
    ShellSortRowsByValue(rows, values, memberCount, descending);
    return true;
}

// Takes a comma-separated list of codes, closes the gaps in place and returns the new count.
// Entries at or beyond that count are leftovers.
int RemoveHiddenRows(ReportRow* rows, int count, std::string_view hidden) {
    if (hidden.empty()) return count;
    std::vector<std::string_view> entries;
    for (size_t start = 0; start <= hidden.size();) {
        size_t comma = hidden.find(',', start);
        if (comma == std::string_view::npos) comma = hidden.size();
        // Empty entries are dropped, so "A1,,B2" gives two. Blanks are not trimmed and become part
        // of the code to match.
        if (comma > start) entries.push_back(hidden.substr(start, comma - start));
        start = comma + 1;
    }
    // Runs from the end so that a removal shifts only rows that were already checked.
    for (int i = count - 1; i >= 0; --i) {
        const STKINFO* s = RowStock(rows[i]).GetInfo();
        // A row whose security cannot be found has no code to match and stays in the list.
        if (!s) continue;
        // strnlen bounds the length, as a code that fills its field may have no terminator. The
        // comparison is on the whole code: "60" does not hide "600".
        std::string_view code(s->code, strnlen(s->code, sizeof(s->code)));
        bool hide = false;
        for (std::string_view e : entries)
            hide = hide || e == code;
        if (!hide) continue;
        std::memmove(&rows[i], &rows[i + 1], sizeof(ReportRow) * static_cast<size_t>(count - i - 1));
        --count;
    }
    return count;
}
