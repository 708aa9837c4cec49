// Rows of a quote list and their sorts: the local sorts by key, code and static column values, the
// value sorts of server results, the sort-result file, hidden codes and the ranking's partial sort.
#pragma once

#include "marketdata/MarketData.h"
#include "marketdata/QuoteColumnId.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#pragma pack(push, 1)
// One row of a quote list; the layout of a block member.
struct ReportRow {
    uint16_t market;
    uint8_t cls;
    uint16_t index;
    uint16_t seq;   // position of the member in its block when the block was loaded
    uint16_t stamp; // highlight tick of the last quote change
    uint32_t flags; // change flags of the last change; 0 when not highlighted
};
static_assert(sizeof(ReportRow) == 13);
static_assert(offsetof(ReportRow, seq) == 5 && offsetof(ReportRow, stamp) == 7 &&
              offsetof(ReportRow, flags) == 9);
#pragma pack(pop)

inline constexpr int kMaxReportRows = 7168;
// The sort value of a row without a value: signed so that such rows sort last in either direction.
inline constexpr double SORT_SENTINEL = 1e15;
inline double SortSentinel(bool descending) {
    return descending ? -SORT_SENTINEL : SORT_SENTINEL;
}

inline STKPTR RowStock(const ReportRow& r) {
    return STKPTR(r.market, r.cls, r.index);
}

// Local sorts of rows. Neighbours swap only when strictly out of order, so equal keys keep their order.
void SortRowsByKey(ReportRow* rows, int count, bool ascending);
// Grouped by market and class, ordered by code within a group; stops at the first row whose security
// cannot be found, leaving the order reached so far.
void SortRowsByCode(ReportRow* rows, int count, bool ascending);
// By the static and option values of columns 46 to 53, 57, 63, 74 and 76 to 81; other columns leave
// the rows as they are.
void SortRowsByColumn(ReportRow* rows, int count, bool descending, int column);
// The local sort value of a row for SortRowsByColumn, at full precision.
double LocalSortValue(const ReportRow& row, int column, bool descending);
// True for the columns SortRowsByColumn sorts.
bool IsLocalValueColumn(int column);

void ShellSortRowsByValue(ReportRow* rows, double* values, int count, bool descending);
void CocktailSortRowsByValue(ReportRow* rows, double* values, int count, bool descending);
// Orders stocks until their first n places hold the n best values in order.
void SortStocksByValue(STKPTR* stocks, double* values, int count, int n, bool descending);

// The column a server sort asks for in place of the sort column.
int ServerSortColumn(int column);
// Bytes per record of a sort-result file for the sort column; 0 when it has no record form.
int SortResultRecordSize(int column);

// Reads a sort-result file over the members of a block: rows get the members (stamps and flags
// cleared) in the order of the values, values get the sort values. False when the file cannot be
// opened or the column has no record form (rows and values are not touched then). Records that are
// missing or fail their condition give the row SORT_SENTINEL, so it sorts last.
bool ReadSortResultFile(const std::string& path, int column, bool descending, const ReportRow* members,
                        int memberCount, ReportRow* rows, double* values);

// Removes the rows whose security code is one of the comma-separated entries of hidden (whole
// entries only); the other rows keep their order. Returns the new row count.
int RemoveHiddenRows(ReportRow* rows, int count, std::string_view hidden);
