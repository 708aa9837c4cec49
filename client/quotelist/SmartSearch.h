// What the keyboard search finds for a typed text: hot-key texts, indicators, pages and securities by
// code, trading code, name, short stock codes, futures codes without the year digit and the pinyin
// initials of GBK names. Plain C++ so it is tested headless; the pop-up TSmartKB shows the result.
#pragma once

#include "foundation/FoundationRecords.h"
#include "marketdata/MarketRecords.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kSmartMaxEntries = 1024;
inline constexpr int kSmartMaxStocks = 512;
inline constexpr int kInitialsPerLetter = 16;

enum SmartEntryKind : uint16_t { SMART_HOTKEY = 0, SMART_STOCK = 1, SMART_INDICATOR = 2, SMART_PAGE = 3 };

struct SmartEntry {
    uint16_t kind = SMART_STOCK;
    uint16_t index = 0;
};

// Extra GBK characters per pinyin initial (Setting.ini [PYLEVEL2] A to Z).
struct InitialsTable {
    char chars[26][kInitialsPerLetter][2] = {};
    uint8_t count[26] = {};
    bool loaded = false;
};
// Reads [PYLEVEL2] through the configuration manager.
void LoadInitials(InitialsTable* table);
// Fills one letter's row from a GBK value (pairs of bytes, both 0xA0 or above; at most 16 kept).
void AddInitials(InitialsTable* table, int letter, std::string_view value);

// True when text is at least as long as prefix and begins with it, letters compared without case.
bool StartsWithNoCase(std::string_view prefix, std::string_view text);
// The pinyin-initials match of a GBK name for a typed text ("." matches any character).
bool MatchInitials(std::string_view name, std::string_view typed, const InitialsTable& table);

// What the search looks through besides the market store.
struct SmartSources {
    const HotkeyEntry* hotkeys = nullptr;    // the 83 rows of the hot-key table
    std::vector<std::string> indicators;     // library order, GBK names
    std::vector<std::string> indicatorTexts; // their descriptions
    int pageCount = 0;
    std::vector<std::string> pageNames; // GBK
    int year = 0;                       // current local year, for futures codes typed without the year digit
};

struct SmartResult {
    std::vector<SmartEntry> entries; // at most kSmartMaxEntries
    std::vector<STKINFO> stocks;     // at most kSmartMaxStocks
};

// Securities for the typed text (short stock codes first, then futures markets, then the others).
void FindStocks(std::string_view typed, const InitialsTable& table, int year, std::vector<STKINFO>* out);
// Every match in the order hot keys, indicators, pages, securities; false when nothing matched.
bool SmartSearch(std::string_view typed, const SmartSources& src, const InitialsTable& table,
                 SmartResult* out);
