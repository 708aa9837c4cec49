// The page list: system and user pages in the order of the page bar, kept in qzpage.idx.
#pragma once

#include "views/ViewRecords.h"

#include <string>

constexpr int kMaxPageListEntries = 128;
constexpr int kMaxPageFiles = 64; // numbers 0 to 63 in each page folder

struct PageList {
    CPageData entries[kMaxPageListEntries];
    int count = 0;
};
PageList& GetPageList();

// Rebuilds the list: the index file's order, then system pages, then user pages not yet listed. Files
// that are not sound pages are set aside; paths outside the page folders are dropped.
void LoadPageList();
// Writes qzpage.idx (version 1, then the 260-byte paths) through a temporary file; false when it fails.
bool WritePageIndex();

bool IsSystemPage(const CPageData& e);
// The manager's delete: 0 deleted (file and entry), 1 a system page, 2 the page on screen, -1 no entry.
int DeletePageEntry(int i, const std::string& currentPath);
// Swaps entry i with its neighbour above (-1) or below (+1); false at either end.
bool MovePageEntry(int i, int direction);
// True when an entry has exactly this name (GBK).
bool PageNameTaken(const std::string& name);
// The path of the first free user page number, empty when all 64 exist or the list is full.
std::string NextUserPagePath();
