// Column layouts: the fifteen named layouts the quote lists share, the option board's layout, their
// sections in Setting.ini, and the rule that picks a layout for a block.
#pragma once

#include "marketdata/BlockGroup.h"

#include <cstdint>
#include <memory>
#include <string>

inline constexpr int kColumnLayoutCount = 15;
inline constexpr int kMaxLayoutColumns = 128;

struct ColumnLayout {
    int32_t columnCount;
    int32_t ids[kMaxLayoutColumns];
    int32_t widths[kMaxLayoutColumns]; // in digits
    int32_t sortColumn;
    int32_t fixedColumns;
};

// Five parallel arrays, as the table is kept: counts, ids, widths, initial sort columns, fixed counts.
struct ColumnLayoutTableData {
    int32_t columnCount[kColumnLayoutCount];
    int32_t ids[kColumnLayoutCount][kMaxLayoutColumns];
    int32_t widths[kColumnLayoutCount][kMaxLayoutColumns];
    int32_t sortColumn[kColumnLayoutCount];
    int32_t fixedColumns[kColumnLayoutCount];

    ColumnLayout Get(int n) const;
    void Set(int n, const ColumnLayout& layout);
};

// Null until the first quote list loads it, and after the frame frees it.
extern std::unique_ptr<ColumnLayoutTableData> ColumnLayoutTable;
extern std::unique_ptr<ColumnLayoutTableData> OptionColumnLayoutTable;

// The column set of the quote list being built, taken by layouts whose Count is below 1.
struct FallbackColumns {
    int32_t columnCount = 0;
    int32_t fixedColumns = 0;
    const uint8_t* ids = nullptr; // columnCount entries
};

// Builds ColumnLayoutTable on its first call; later calls do nothing.
void LoadColumnLayouts(const FallbackColumns& fallback);
// Writes every layout but its name to Setting.ini; nothing when the table was never built.
void SaveColumnLayouts();
void FreeColumnLayouts();
// The option board's layout: section OpCTableDef, only layout 0 (the board writes it at the program's close).
void LoadOptionColumnLayouts();

// Layout n (the option board's with option) as the installation's settings give it, before any choice of
// the user: count, fixed count, ids and widths, with the defaults of what they leave out (not repaired).
ColumnLayout FactoryColumnLayout(int n, bool option);

// Ids that are missing or name no column take the layout's default at their place (left out past the
// defaults); widths below 1 take the default width (the option board's 0 units stay: a column as wide as
// its title); the fixed count stays within the columns.
void RepairColumnLayout(ColumnLayout& layout, bool option);

// The width in digits a column added in the column editor starts with: room for its figures (the
// amounts of a futures day run to a dozen digits), 8 for most columns.
int AddedColumnWidth(int id);

// The section of layout n (TableDef<n+1>), or OpCTableDef for the option layout.
std::string ColumnLayoutSection(int n, bool option);

// 0 to 14 for a block.
int GetColumnLayoutIndex(const BLOCKINFO* block);

// Splits at every ",", each piece read as the number at its start (0 when none); empty pieces between
// commas are skipped; at most n values are stored and the rest of the array is left as it was.
int SplitIntList(const std::string& text, int32_t* values, int n);
std::string JoinIntList(const int32_t* values, int n);
