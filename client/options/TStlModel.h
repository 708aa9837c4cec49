// The data side of the T-quote board: one row per strike of an option series, its display order (by
// strike, by code, by local figures or by the info server's answer), and the change marks that live
// quotes leave on the options for a few timer ticks.
#pragma once

#include "marketdata/MarketData.h"
#include "options/OptionsRecords.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum StlSortKind : int32_t {
    STL_SORT_CALL = 0,   // by one of the columns, taken from the calls
    STL_SORT_PUT = 1,    // by one of the columns, taken from the puts
    STL_SORT_STRIKE = 2, // by strike
};

enum RebuildReason : int32_t {
    REBUILD_LOAD = 0,
    REBUILD_SERIES = 1,
    REBUILD_HEADER = 2,
    REBUILD_TIMER = 3,
};

// The sort keys a board keeps room for at first; the buffer grows beyond it with the strikes.
inline constexpr int kStlSortKeyCapacity = 7168;
inline constexpr double kStlMissingKey = 1e15;
inline constexpr int kStlChangeTickWrap = 65000;
// A change stays marked while its age is at most this many ticks (16 ticks of 100 ms).
inline constexpr int kStlRecentAge = 15;

struct StlSort {
    int32_t columnId = 0;
    int32_t kind = STL_SORT_STRIKE;
    bool descending = false;
};

// The change flag that marks a cell of the column; 0 for columns that are never marked.
uint32_t StlChangeFlagOf(int columnId);

class TStlModel {
public:
    TStlModel();

    // ---- rows
    // Rows from the series' options in the calculator's order: one per strike, the strike taken as a
    // price (the option's raw strike over its own divisor). Options that are neither call nor put are
    // left out; a later option of the same kind and strike replaces the earlier one.
    void BuildRows(const std::vector<STKPTR>& options);
    int RowCount() const { return static_cast<int>(rowOrder.size()); }
    // The row shown on grid row r (1 is the first strike); null outside the rows.
    TStlStk* RowAt(int gridRow);
    const TStlStk* RowAt(int gridRow) const;
    // The strike of grid row r; 0 outside the rows.
    double StrikeAt(int gridRow) const;
    // The row's call or put for the sort kind (its call for STL_SORT_CALL, its put for STL_SORT_PUT);
    // null when that side is absent or the kind is the strike.
    static BLKSTKPTR* ChosenOf(TStlStk& row, int kind);

    // ---- order
    enum class OrderResult {
        Ignored,   // the column has no order of its own
        Empty,     // no rows
        Ordered,   // ordered here; the pending sort is ready to commit
        Requested, // the info server orders: the request list is filled
        NotSorted, // no info client, or not one of the board's columns
    };
    // Orders the rows by the pending sort. Columns that only the server can sort fill the request list
    // (market index | security index << 16 per entry, the chosen sides in ascending strike order).
    OrderResult OrderRows(bool haveInfoClient, const std::vector<int>& boardColumns,
                          std::vector<uint32_t>* requestList);
    // Reads the info server's answer for the pending sort and orders the rows by it; false (rows and
    // order untouched) when it cannot be read or the column has no record form.
    bool ReadAnswer(const std::string& path);
    // The pending sort becomes the committed one.
    void CommitSort() { committed = pending; }
    // The key of a row without a value: last in either direction.
    double Missing() const { return pending.descending ? -kStlMissingKey : kStlMissingKey; }
    // Bytes per answer record of a server-sorted column; 0 for a column without a record form.
    static int AnswerRecordSize(int column);
    // Columns that may be sorted on a side at all.
    static bool IsSortableColumn(int column);
    // Columns whose keys are found here.
    static bool IsLocalColumn(int column);
    double LocalKey(int column, const BLKSTKPTR* entry) const;

    // Gap passes, then the shaker passes; keys and row keys move together. Equal keys never swap.
    static void SortRowKeys(double* rowKeys, double* keys, int count, bool descending);
    static void ShakerSortRowKeys(double* rowKeys, double* keys, int count, bool descending);
    // By market, class and code: ascending with the flag set, descending without (the reverse sense of
    // SortRowKeys). Stops where it is when a security cannot be found.
    static void SortRowsByCode(double* rowKeys, BLKSTKPTR* entries, int count, bool descending);

    // ---- change marks
    void TickChangeCounter();
    void MarkChange(BLKSTKPTR& entry, uint32_t flags) const;
    bool IsChangeRecent(BLKSTKPTR& entry) const;
    bool IsCellChanged(int columnId, BLKSTKPTR& entry) const;

    // Room for the keys of n rows; grows, never shrinks below its first size.
    double* KeyBuffer(size_t n);
    size_t KeyCapacity() const { return sortKeys_.size(); }

    std::map<double, TStlStk> rowMap;
    std::vector<double> rowOrder;
    BLKSTKPTR underlying{};
    StlSort committed, pending;
    int32_t requestCounter = 0;
    int32_t rebuildReason = REBUILD_LOAD;
    uint16_t changeTick = 0;

private:
    std::vector<double> sortKeys_;
};
