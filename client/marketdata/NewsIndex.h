// The process-wide, time-ordered list of news headlines, saved to data\info\news.ntl at exit.
#pragma once

#include "marketdata/MarketFileRecords.h"

#include <cstdint>
#include <string>

inline constexpr int kNewsSaveMax = 5000;
inline constexpr char kNewsMagic[6] = {'q', 'z', 'n', 'i', '0', '1'};

class TNewsIndex {
public:
    TNewsIndex() = default;
    ~TNewsIndex();
    TNewsIndex(const TNewsIndex&) = delete;
    TNewsIndex& operator=(const TNewsIndex&) = delete;

    // Writes the newest entries to <user folder>data\info\news.ntl when changed since the last save.
    bool Save();
    bool SaveTo(const std::string& path);
    bool FindByTitle(int type, const char* title, NEWS_ENTRY* out) const;
    // The newest n entries of a type (0: any), oldest of them first.
    int GetLatest(int type, NEWS_ENTRY* buffer, int n) const;
    static int FindInsertPos(const NEWS_ENTRY* entries, int count, const NEWS_ENTRY& entry);
    // Puts an entry in sort-key order; false when no room can be had.
    bool Insert(const NEWS_ENTRY& entry);

    int Count() const { return static_cast<int>(count); }
    const NEWS_ENTRY* Entries() const { return entries; }

    uint8_t dirty = 0;
    uint8_t completing = 0; // the news view shows its waiting text while set

private:
    NEWS_ENTRY* entries = nullptr;
    uint32_t capacity = 0;
    uint32_t count = 0;
};

extern TNewsIndex NewsIndex;
