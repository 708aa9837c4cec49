// The drawn-line file linerec.dat (lines per security and period) and the reference-line file
// RefLine.dat (reference lines of the main chart's indicator per security) in the user data folder.
// Both are rewritten whole through a temporary file. A damaged file is kept by the keeper of damaged
// files: its whole records are used, its bytes copied beside it, the user told, and the file left as it
// is until the lines it holds change.
#pragma once

#include "chart/lines/Line.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct LKEEPER {
    char IndexName[16]; // first indicator of the pane that holds the line
    int32_t Period;     // ChartCycle
    char Market[9];     // market short name
    char Code[21];
    uint16_t Type;
    PACKTIME Times[2];
    float Prices[2];
    char Text[256];
    int32_t FontSize;
    uint32_t Color;
    uint32_t FontStyle;
    char FontName[32];
};
static_assert(sizeof(LKEEPER) == 368);

struct REFLINEREC {
    char Market[9];
    char Code[21];
    uint8_t Decimals[16];
    uint8_t Reserved[2];
    double Values[16]; // a NaN ends the list
};
static_assert(sizeof(REFLINEREC) == 176);
#pragma pack(pop)

inline constexpr char kLineFileMagic[4] = {'Q', 'S', 'L', '6'};
inline constexpr char kRefLineFileMagic[4] = {'Q', 'S', 'R', '1'};

// Which records belong to a chart: market short name and code (both without regard to ASCII case) and,
// for drawn lines, the period.
struct LineFileKey {
    std::string market;
    std::string code; // GBK
    int32_t period = 0;
};

// The two files' paths in the user data folder (native paths).
std::string DrawnLineFilePath();
std::string RefLineFilePath();

// ---- linerec.dat. Each returns false (with *error) only when the file could not be written.
bool RemoveDrawnLines(const std::string& path, const LineFileKey& key, std::string* error);
// Replaces the key's records by these (none: the key's records are removed).
bool SaveDrawnLines(const std::string& path, const LineFileKey& key, const std::vector<LKEEPER>& lines,
                    std::string* error);
// The key's records in file order, at most limit.
std::vector<LKEEPER> LoadDrawnLines(const std::string& path, const LineFileKey& key,
                                    size_t limit = kMaxDrawnLines);

// A line as stored, and a new placed line from a record (null for a kind without a line class). The
// line's context is left for the chart to set.
LKEEPER MakeLineRecord(const TLine& line, const char* indexName, const LineFileKey& key);
std::unique_ptr<TLine> LineFromRecord(const LKEEPER& record);

// ---- RefLine.dat: value and decimals of up to 16 reference lines per security.
struct RefLineValue {
    double value = 0;
    uint8_t decimals = 0;
};
bool RemoveRefLines(const std::string& path, const LineFileKey& key, std::string* error);
// Replaces the security's record; with no lines only removes it.
bool SaveRefLines(const std::string& path, const LineFileKey& key, const std::vector<RefLineValue>& lines,
                  std::string* error);
std::vector<RefLineValue> LoadRefLines(const std::string& path, const LineFileKey& key);
