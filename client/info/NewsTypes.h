// The news types of ..\CFG\NewsType.INI: the type filter, the names of the types (the operator's own
// news first) and the branches of each type (a tab name and its title keywords).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kNewsTypeCount = 128;
inline constexpr int kNewsBranchMax = 16;
inline constexpr int kNewsKeywordMax = 16;
inline constexpr const char* kNewsTypeFile = "..\\CFG\\NewsType.INI";

#pragma pack(push, 1)
struct NEWS_BRANCH {
    char name[12];                      // " %s ": the branch's tab text
    char keywords[kNewsKeywordMax][16]; // up to 15 characters each, zero-filled; the first empty ends them
};
static_assert(sizeof(NEWS_BRANCH) == 268);

struct cls_msg_search {
    uint8_t typeId;
    char name[12];
    NEWS_BRANCH branches[kNewsBranchMax]; // entries without a branch are all zero
};
static_assert(sizeof(cls_msg_search) == 1 + 12 + 16 * 268);
#pragma pack(pop)

// The filter: bit (n - 1) mod 32 of word (n - 1) div 32 is set when type n (1..128) is in it.
struct NewsFilter {
    int32_t words[4] = {};
    bool Has(int type) const;
    void Set(int type, bool on);
};
NewsFilter ReadNewsFilter();
bool WriteNewsFilter(const NewsFilter& f);

// Copies the text up to the next comma (cut to size - 1 bytes) into dst; the length consumed, with the
// comma when there is one.
int CopyCommaField(char* dst, int size, const char* text);
// [NEWSTYPE] ID<n> into the record with its branches; false when the type has no name.
bool ReadNewsType(cls_msg_search* record, int type);
// [NEWSTYPE] ID<n>_BRANCH<m> (m from 1); false when missing or without a keyword.
bool ReadNewsBranch(NEWS_BRANCH* branch, int type, int index);
// Rebuilds the one list of records: the named types of the filter, 1 to 128.
void LoadNewsTypes();
const std::vector<cls_msg_search>& NewsTypeRecords();
const cls_msg_search* FindNewsTypeRecord(int type);

// One tab of the type tab bar: its GBK name and its type (0 for "所有类型").
struct NewsTypeTab {
    std::string name;
    int type = 0;
};
// The tabs a news pane shows: "所有类型", then the filter's [OEMNEWS] names, then its [NEWSTYPE] names.
std::vector<NewsTypeTab> BuildNewsTypeTabs();
// Every named type in the filter's order of sections, split into those in the filter and the others
// (the type dialog's two lists).
void ListNewsTypes(std::vector<NewsTypeTab>* selected, std::vector<NewsTypeTab>* available);
