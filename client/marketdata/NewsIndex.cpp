// News headline index: ordered insert, look-ups for the news view and the ticker, save at exit.
#include "marketdata/NewsIndex.h"

#include "foundation/BaseLib.h"
#include "foundation/UtilData.h"
#include "platform/Paths.h"

#include <cstring>
#include <strings.h>

// Keeps news entries in one growing array in ascending sort-key order, so the newest entry stands
// at the end. Insert finds the place by binary search and sets the dirty mark; the look-ups walk
// back from the end; saving writes the tail of the array and clears the mark. The destructor of
// this global object makes the last save before it frees the array.
TNewsIndex NewsIndex;

namespace {

// The lowest bit is not part of the type: stored values 6 and 7 both give 3.
int TypeOf(const NEWS_ENTRY& e) {
    return e.type >> 1;
}

// A title may fill its field without a terminator, so it is compared through a copy that is one
// byte longer.
bool SameTitle(const NEWS_ENTRY& e, const char* title) {
    char own[sizeof(e.title) + 1] = {};
    std::memcpy(own, e.title, sizeof(e.title));
    return strcasecmp(own, title) == 0;
}

} // namespace

TNewsIndex::~TNewsIndex() {
    Save();
    if (entries) MemFree(entries);
}

bool TNewsIndex::Save() {
    return SaveTo(std::string(UserDataPath) + "data\\info\\news.ntl");
}

bool TNewsIndex::SaveTo(const std::string& path) {
    if (!dirty || !entries) return false;
    // The array is ascending, so with 6000 entries the write starts at index 1000 and the oldest
    // 1000 are left out.
    uint32_t n = count < kNewsSaveMax ? count : kNewsSaveMax;
    std::string data(kNewsMagic, sizeof(kNewsMagic));
    data.append(reinterpret_cast<const char*>(entries + (count - n)), n * sizeof(NEWS_ENTRY));
    size_t cut = path.find_last_of("\\/");
    if (cut != std::string::npos) MakePath(path.substr(0, cut).c_str());
    // After a failed write the dirty mark stays set, so a later save tries again.
    if (!plat::WriteFileAtomic(plat::ResolvePath(path), data, false)) return false;
    dirty = 0;
    return true;
}

bool TNewsIndex::FindByTitle(int type, const char* title, NEWS_ENTRY* out) const {
    if (!entries || !title) return false;
    for (uint32_t i = count; i-- > 0;) {
        const NEWS_ENTRY& e = entries[i];
        if ((type == 0 || TypeOf(e) == type) && SameTitle(e, title)) {
            if (out) *out = e;
            return true;
        }
    }
    return false;
}

int TNewsIndex::GetLatest(int type, NEWS_ENTRY* buffer, int n) const {
    if (!entries || !buffer || n <= 0) return 0;
    int found = 0;
    uint32_t i = count;
    // With types 1, 2, 1, 1 and a request for two of type 1, the walk back stops at index 2.
    while (i > 0 && found < n) {
        --i;
        if (type == 0 || TypeOf(entries[i]) == type) ++found;
    }
    // i is now the oldest of the newest matching entries; copy forward from it.
    int copied = 0;
    for (uint32_t j = i; j < count && copied < found; ++j)
        if (type == 0 || TypeOf(entries[j]) == type) buffer[copied++] = entries[j];
    return copied;
}

int TNewsIndex::FindInsertPos(const NEWS_ENTRY* e, int count, const NEWS_ENTRY& entry) {
    if (!e || count <= 0 || e[0].sortKey >= entry.sortKey) return 0;
    if (e[count - 1].sortKey < entry.sortKey) return count;
    // Keys 10, 20, 30, 40 and a new 25: mid 1 moves lo to 2, mid 2 moves hi to 2, and the result
    // is 2. An equal key puts the new entry in front of the one found.
    int lo = 0, hi = count - 1;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (e[mid].sortKey == entry.sortKey) return mid;
        if (e[mid].sortKey < entry.sortKey)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool TNewsIndex::Insert(const NEWS_ENTRY& entry) {
    if (count == capacity) {
        uint32_t grown = capacity ? capacity * 2 : 256;
        auto* bigger = static_cast<NEWS_ENTRY*>(MemAlloc(grown * sizeof(NEWS_ENTRY)));
        // The old array is still untouched here, so a failed allocation loses no entry.
        if (!bigger) return false;
        if (entries) {
            std::memcpy(bigger, entries, count * sizeof(NEWS_ENTRY));
            MemFree(entries);
        }
        entries = bigger;
        capacity = grown;
    }
    int pos = FindInsertPos(entries, static_cast<int>(count), entry);
    std::memmove(entries + pos + 1, entries + pos, (count - static_cast<uint32_t>(pos)) * sizeof(NEWS_ENTRY));
    entries[pos] = entry;
    entries[pos].title[sizeof(entry.title) - 1] = '\0';
    ++count;
    dirty = 1;
    return true;
}
