// NewsType.INI: filter, type names and branches.
#include "info/NewsTypes.h"

#include "platform/Ini.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstring>

namespace {

// Turns the settings of the news type file into a filter, type records with branches, and tab
// lists. LoadNewsTypes, BuildNewsTypeTabs and ListNewsTypes each read the filter afresh from the
// file. Only LoadNewsTypes fills this shared list, so NewsTypeRecords and FindNewsTypeRecord see
// nothing before its first call. Each reload clears the list, which invalidates record and branch
// pointers taken from it earlier.
std::vector<cls_msg_search> g_records;

std::string ReadName(const char* section, int type, uint32_t room) {
    char key[16], buf[256] = {};
    std::snprintf(key, sizeof(key), "ID%d", type);
    plat::IniReadString(section, key, "", buf, room < sizeof(buf) ? room : sizeof(buf), kNewsTypeFile);
    return buf;
}

} // namespace

bool NewsFilter::Has(int type) const {
    if (type < 1 || type > kNewsTypeCount) return false;
    // Type 33 is bit 0 of word 1 and type 128 is bit 31 of word 3; the unsigned cast keeps a
    // negative word from shifting in sign bits.
    return (static_cast<uint32_t>(words[(type - 1) / 32]) >> ((type - 1) % 32)) & 1u;
}

void NewsFilter::Set(int type, bool on) {
    if (type < 1 || type > kNewsTypeCount) return;
    uint32_t w = static_cast<uint32_t>(words[(type - 1) / 32]);
    const uint32_t bit = 1u << ((type - 1) % 32);
    w = on ? (w | bit) : (w & ~bit);
    words[(type - 1) / 32] = static_cast<int32_t>(w);
}

NewsFilter ReadNewsFilter() {
    NewsFilter f;
    char buf[128] = {};
    plat::IniReadString("NEWSTYPE", "Filter", "0,0,0,0", buf, sizeof(buf), kNewsTypeFile);
    const char* p = buf;
    // A value with fewer than four fields leaves the remaining words zero.
    for (int i = 0; i < 4 && *p; ++i) {
        char field[32] = {};
        p += CopyCommaField(field, sizeof(field), p);
        // Parsed wide and then narrowed, so 4294967295 and -1 both set all 32 bits.
        f.words[i] = static_cast<int32_t>(std::strtoll(field, nullptr, 10));
    }
    return f;
}

bool WriteNewsFilter(const NewsFilter& f) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%d,%d,%d,%d", f.words[0], f.words[1], f.words[2], f.words[3]);
    return plat::IniWriteString("NEWSTYPE", "Filter", buf, kNewsTypeFile);
}

int CopyCommaField(char* dst, int size, const char* text) {
    int n = 0;
    // The whole field is measured even when the copy is cut, so the caller's pointer still lands
    // on the next field. For "ab,cd" the result is 3, then 2 at the end of the text.
    while (text[n] && text[n] != ',')
        ++n;
    if (dst && size > 0) {
        const int copy = n < size - 1 ? n : size - 1;
        std::memcpy(dst, text, static_cast<size_t>(copy));
        dst[copy] = '\0';
    }
    return text[n] == ',' ? n + 1 : n;
}

bool ReadNewsBranch(NEWS_BRANCH* branch, int type, int index) {
    char key[32], value[255] = {};
    std::snprintf(key, sizeof(key), "ID%d_BRANCH%d", type, index);
    plat::IniReadString("NEWSTYPE", key, "", value, sizeof(value), kNewsTypeFile);
    // Cleared before the early return, so a missing branch leaves the all-zero entry that ends a
    // record's list.
    std::memset(branch, 0, sizeof(*branch));
    if (!value[0]) return false;
    const char* p = value;
    // Nine characters at most: with the two spaces and the terminator they fill the 12 bytes of
    // branch->name.
    char name[10] = {};
    p += CopyCommaField(name, sizeof(name), p);
    std::snprintf(branch->name, sizeof(branch->name), " %s ", name);
    int k = 0;
    // From "ab,x,y,,z" the branch is named "ab" with keywords "x" and "y"; "z" is not reached.
    while (k < kNewsKeywordMax && *p) {
        char word[16] = {};
        const int used = CopyCommaField(word, sizeof(word), p);
        if (!word[0]) break; // two commas in a row end the keywords
        std::memcpy(branch->keywords[k++], word, sizeof(word));
        p += used;
    }
    if (k == 0) std::memset(branch, 0, sizeof(*branch)); // no branch: the list ends at an empty entry
    return k > 0;
}

bool ReadNewsType(cls_msg_search* record, int type) {
    std::memset(record, 0, sizeof(*record));
    record->typeId = static_cast<uint8_t>(type);
    const std::string name = ReadName("NEWSTYPE", type, 12);
    if (name.empty()) return false;
    // Eleven bytes at most, so the last byte stays zero from the memset and ends the name.
    std::memcpy(record->name, name.data(), name.size() < 11 ? name.size() : 11);
    // Numbering must have no gaps: without ID5_BRANCH2, ID5_BRANCH3 is not read.
    for (int m = 0; m < kNewsBranchMax; ++m)
        if (!ReadNewsBranch(&record->branches[m], type, m + 1)) break;
    return true;
}

void LoadNewsTypes() {
    const NewsFilter f = ReadNewsFilter();
    g_records.clear();
    // Type 128 gets its record like the others: a record has room for it.
    for (int n = 1; n <= kNewsTypeCount; ++n) {
        if (!f.Has(n)) continue;
        cls_msg_search r;
        if (ReadNewsType(&r, n)) g_records.push_back(r);
    }
}

const std::vector<cls_msg_search>& NewsTypeRecords() {
    return g_records;
}

const cls_msg_search* FindNewsTypeRecord(int type) {
    for (const cls_msg_search& r : g_records)
        if (r.typeId == type) return &r;
    return nullptr;
}

std::vector<NewsTypeTab> BuildNewsTypeTabs() {
    std::vector<NewsTypeTab> tabs{{plat::Utf8ToGbk("所有类型"), 0}};
    const NewsFilter f = ReadNewsFilter();
    // A type named in both sections gets two tabs. The size limit counts the first tab too,
    // leaving 127 for named types.
    for (const char* section : {"OEMNEWS", "NEWSTYPE"})
        for (int n = 1; n <= kNewsTypeCount && tabs.size() < kNewsTypeCount; ++n) {
            if (!f.Has(n)) continue;
            std::string name = ReadName(section, n, 256);
            if (!name.empty()) tabs.push_back({name, n});
        }
    return tabs;
}

void ListNewsTypes(std::vector<NewsTypeTab>* selected, std::vector<NewsTypeTab>* available) {
    const NewsFilter f = ReadNewsFilter();
    selected->clear();
    available->clear();
    for (const char* section : {"OEMNEWS", "NEWSTYPE"})
        for (int n = 1; n <= kNewsTypeCount; ++n) {
            std::string name = ReadName(section, n, 256);
            if (name.empty()) continue;
            auto* list = f.Has(n) ? selected : available;
            // A full list drops further names while the loop goes on, since the other list may
            // still have room.
            if (list->size() < kNewsTypeCount) list->push_back({name, n});
        }
}
