// Column layouts: load, save and choice by block.
#include "quotelist/ColumnLayout.h"

#include "foundation/Configure.h"
#include "marketdata/QuoteColumnId.h"
#include "marketdata/StockLookup.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

std::unique_ptr<ColumnLayoutTableData> ColumnLayoutTable;
std::unique_ptr<ColumnLayoutTableData> OptionColumnLayoutTable;

namespace {

constexpr const char* kDefaultIds = "0,9,1,3,6,10,11,7,24,8,4,5,12,13,21,2";
constexpr const char* kDefaultWidths = "8,8,8,8,8,8,8,8,8,8,8,8,8,8,8,8";
constexpr const char* kOptionIds = "6,10,11,7,59,30,24,25,28,26,29";
constexpr const char* kOptionWidths = "8,8,8,8,8,6,6,6,6,7,8";
constexpr int kDefaultWidth = 8;

// The defaults of a layout that its settings leave out: the number of columns, their ids and widths.
struct LayoutDefaults {
    int count;
    const char* ids;
    const char* widths;
};
LayoutDefaults DefaultsOf(bool option) {
    return option ? LayoutDefaults{11, kOptionIds, kOptionWidths} : LayoutDefaults{16, kDefaultIds, kDefaultWidths};
}

ConfigureMgr& Cfg() {
    return *ConfigureMgr::Instance();
}

} // namespace

int AddedColumnWidth(int id) {
    const bool money = id == COL_AMOUNT || (id >= COL_NET_PROFIT && id <= COL_TOTAL_CAP);
    return money ? 14 : 8;
}

// Columns the settings leave without an id, or with one that names no column, take the layout's
// default column at that place; past the defaults they are left out. Widths below 1 take the default; the
// option board's 0 units are a column as wide as its title.
void RepairColumnLayout(ColumnLayout& l, bool option) {
    const char* defaultIds = DefaultsOf(option).ids;
    int32_t defaults[kMaxLayoutColumns];
    std::fill(std::begin(defaults), std::end(defaults), -1);
    int nDefaults = SplitIntList(defaultIds, defaults, kMaxLayoutColumns);
    int kept = 0;
    for (int i = 0; i < l.columnCount; ++i) {
        int32_t id = l.ids[i];
        if (id < 0 || id >= kQuoteColumnCount) {
            if (i >= nDefaults) continue;
            id = defaults[i];
        }
        int32_t width = l.widths[i] >= (option ? 0 : 1) ? l.widths[i] : kDefaultWidth;
        l.ids[kept] = id;
        l.widths[kept] = width;
        ++kept;
    }
    for (int i = kept; i < kMaxLayoutColumns; ++i)
        l.ids[i] = l.widths[i] = -1;
    l.columnCount = kept;
    l.fixedColumns = std::clamp(l.fixedColumns, 0, kept);
}

namespace {

// *damaged counts a layout that its writer never writes: a count beyond the ids or widths it lists, or
// an id that names no column (the repair gives such columns their defaults). The option board reads its
// lists as they stand: the places they leave within the count are the row-number column 序 with no width
// units; one such column is a layout, more of them are a damaged one.
ColumnLayout ReadLayout(const ConfigureLayers& cfg, const std::string& section, int defaultCount,
                        const char* ids, const char* widths, bool factoryOnly, int* damaged = nullptr,
                        bool option = false) {
    ColumnLayout l;
    std::fill(std::begin(l.ids), std::end(l.ids), -1);
    std::fill(std::begin(l.widths), std::end(l.widths), -1);
    l.sortColumn = 0;
    l.columnCount = std::min(cfg.GetInt(section, "Count", defaultCount, factoryOnly), kMaxLayoutColumns);
    l.fixedColumns = cfg.GetInt(section, "FixedCol", 0, factoryOnly);
    const int idsGiven =
        SplitIntList(cfg.GetString(section, "Id", ids, factoryOnly), l.ids, kMaxLayoutColumns);
    const int widthsGiven =
        SplitIntList(cfg.GetString(section, "ColWidth", widths, factoryOnly), l.widths, kMaxLayoutColumns);
    bool bad = l.columnCount > idsGiven || l.columnCount > widthsGiven;
    if (option && l.columnCount - idsGiven <= 1) {
        bad = false;
        for (int i = std::max(idsGiven, 0); i < l.columnCount; ++i)
            l.ids[i] = COL_SEQ;
        for (int i = std::max(widthsGiven, 0); i < l.columnCount; ++i)
            l.widths[i] = 0;
    }
    for (int i = 0; i < l.columnCount && i < idsGiven; ++i)
        bad = bad || l.ids[i] < 0 || l.ids[i] >= kQuoteColumnCount;
    if (damaged && bad) ++*damaged;
    return l;
}

ColumnLayout ReadLayoutOf(const ConfigureLayers& cfg, int n, bool option, bool factoryOnly, int* damaged = nullptr) {
    const LayoutDefaults d = DefaultsOf(option);
    return ReadLayout(cfg, ColumnLayoutSection(n, option), d.count, d.ids, d.widths, factoryOnly, damaged, option);
}

// The layouts' file told and kept beside it when it holds layouts that cannot be read (its lines were
// looked at with the user's other settings files): the defaults stand in, and the frame's close writes
// the layouts again.
void KeepDamagedLayouts(int damaged) {
    ConfigureMgr::KeepDamagedUserFile(CFG_TABLEDEF, damaged);
}

// The joined list cut after the count-th value, when that comma lies within the first 256 characters.
std::string JoinCut(const int32_t* values, int count) {
    std::string all = JoinIntList(values, kMaxLayoutColumns);
    if (count <= 0) return std::string();
    size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        pos = all.find(',', pos);
        if (pos == std::string::npos) return all;
        if (i < count - 1) ++pos;
    }
    return pos < 256 ? all.substr(0, pos) : all;
}

void WriteLayout(const std::string& section, const ColumnLayout& l, bool withVersion) {
    if (withVersion) Cfg().SetString(CFG_TABLEDEF, section, "ver", "1");
    Cfg().SetInt(CFG_TABLEDEF, section, "Count", l.columnCount);
    Cfg().SetInt(CFG_TABLEDEF, section, "FixedCol", l.fixedColumns);
    Cfg().SetString(CFG_TABLEDEF, section, "Id", JoinCut(l.ids, l.columnCount));
    Cfg().SetString(CFG_TABLEDEF, section, "ColWidth", JoinCut(l.widths, l.columnCount));
}

} // namespace

ColumnLayout ColumnLayoutTableData::Get(int n) const {
    ColumnLayout l;
    l.columnCount = columnCount[n];
    std::memcpy(l.ids, ids[n], sizeof(l.ids));
    std::memcpy(l.widths, widths[n], sizeof(l.widths));
    l.sortColumn = sortColumn[n];
    l.fixedColumns = fixedColumns[n];
    return l;
}

void ColumnLayoutTableData::Set(int n, const ColumnLayout& l) {
    columnCount[n] = l.columnCount;
    std::memcpy(ids[n], l.ids, sizeof(l.ids));
    std::memcpy(widths[n], l.widths, sizeof(l.widths));
    sortColumn[n] = l.sortColumn;
    fixedColumns[n] = l.fixedColumns;
}

std::string ColumnLayoutSection(int n, bool option) {
    return option ? std::string("OpCTableDef") : "TableDef" + std::to_string(n + 1);
}

void LoadColumnLayouts(const FallbackColumns& fallback) {
    if (ColumnLayoutTable) return;
    auto table = std::make_unique<ColumnLayoutTableData>();
    std::memset(table.get(), 0xFF, sizeof(ColumnLayoutTableData));
    const ConfigureLayers cfg(CFG_TABLEDEF); // both files read once for the fifteen layouts
    int damaged = 0;
    for (int n = 0; n < kColumnLayoutCount; ++n) {
        std::string section = ColumnLayoutSection(n, false);
        ColumnLayout l;
        if (cfg.GetInt(section, "Count", 16) < 1 && fallback.columnCount >= 1 && fallback.ids) {
            std::fill(std::begin(l.ids), std::end(l.ids), -1);
            std::fill(std::begin(l.widths), std::end(l.widths), -1);
            l.columnCount = std::min(fallback.columnCount, kMaxLayoutColumns);
            for (int i = 0; i < l.columnCount; ++i) {
                l.ids[i] = fallback.ids[i];
                l.widths[i] = kDefaultWidth;
            }
            l.sortColumn = 0;
            l.fixedColumns = fallback.fixedColumns;
        } else {
            l = ReadLayoutOf(cfg, n, false, false, &damaged);
            if (l.columnCount < 1) l = ReadLayoutOf(cfg, n, false, true);
            if (l.columnCount < 1) l.columnCount = SplitIntList(kDefaultIds, l.ids, kMaxLayoutColumns);
        }
        RepairColumnLayout(l, false);
        table->Set(n, l);
    }
    ColumnLayoutTable = std::move(table);
    KeepDamagedLayouts(damaged);
}

void SaveColumnLayouts() {
    if (!ColumnLayoutTable) return;
    for (int n = 0; n < kColumnLayoutCount; ++n)
        WriteLayout(ColumnLayoutSection(n, false), ColumnLayoutTable->Get(n), true);
}

void FreeColumnLayouts() {
    ColumnLayoutTable.reset();
}

void LoadOptionColumnLayouts() {
    if (OptionColumnLayoutTable) return;
    auto table = std::make_unique<ColumnLayoutTableData>();
    std::memset(table.get(), 0xFF, sizeof(ColumnLayoutTableData));
    const ConfigureLayers cfg(CFG_TABLEDEF);
    int damaged = 0;
    ColumnLayout l = ReadLayoutOf(cfg, 0, true, false, &damaged);
    if (l.columnCount < 1) l = ReadLayoutOf(cfg, 0, true, true);
    RepairColumnLayout(l, true);
    // The board keeps its sort and first scrolled column in one packed word.
    l.sortColumn = cfg.GetInt(ColumnLayoutSection(0, true), "ver", 0);
    table->Set(0, l);
    OptionColumnLayoutTable = std::move(table);
    KeepDamagedLayouts(damaged);
}

ColumnLayout FactoryColumnLayout(int n, bool option) {
    const ConfigureLayers cfg(CFG_TABLEDEF);
    return ReadLayoutOf(cfg, n, option, true);
}

int GetColumnLayoutIndex(const BLOCKINFO* block) {
    if (!block) return 6;
    if (block->kind == BLOCK_INI || block->kind == BLOCK_USER) return 6;
    int m = block->market;
    TMarketData* md = m >= 0 && m < GetMarketCount() ? MarketTable.markets[m].get() : nullptr;
    int type = md ? md->info.marketType : -1;
    int code = md ? md->marketCode : 0;
    int cls = md ? md->ClassCode(block->cls) : -1;
    const BLOCKGROUP* bondGroup = TBlockGroup::FindGroupByType(4);
    if (cls >= 110 && cls <= 112) return 14;
    if (cls == 102) return 12;
    if (cls == 202 || (bondGroup && bondGroup->id == block->groupId)) return 13;
    if (cls == 204) return 7;
    if (cls == 203 || cls == 205) return 8;
    if (type == MARKET_TYPE_HK_STOCK) return 4;
    if (type == MARKET_TYPE_STOCK && cls != 100 && cls != 201)
        return std::strncmp(block->name, plat::Utf8ToGbk("沪深300").c_str(), sizeof(block->name)) == 0 ? 10
                                                                                                       : 1;
    if (type == MARKET_TYPE_FUTURES || cls == 100)
        return code == 2300 || code == 2310 || code == 21004 ? 9 : 0;
    if (cls == 201 || type == MARKET_TYPE_FOREX) return 2;
    if (type == MARKET_TYPE_GLOBAL_INDEX) return 3;
    if (type == MARKET_TYPE_FOREIGN_FUTURES) return cls == 130 ? 5 : 11;
    return 6;
}

int SplitIntList(const std::string& text, int32_t* values, int n) {
    int stored = 0;
    size_t start = 0;
    while (start <= text.size() && stored < n) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        if (comma > start) {
            std::string piece = text.substr(start, comma - start);
            values[stored++] = static_cast<int32_t>(std::strtol(piece.c_str(), nullptr, 10));
        }
        start = comma + 1;
    }
    return stored;
}

std::string JoinIntList(const int32_t* values, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        out += std::to_string(values[i]);
    }
    return out;
}
