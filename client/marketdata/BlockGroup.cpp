// Blocks: loading the block tables from the block files, the ini groups and the user market tree,
// look-ups, and writing the user's blocks back.
#include "marketdata/BlockGroup.h"

#include "foundation/BaseLib.h"
#include "foundation/DamagedFiles.h"
#include "foundation/UtilData.h"
#include "marketdata/StockLookup.h"
#include "marketdata/UserMarket.h"
#include "platform/Ini.h"
#include "platform/Paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Fills the tables of block groups and blocks and writes ini groups back to their files. Groups
// list block ids, blocks hold arrays of members given by market, class and index, and a block's id
// is its slot in g_Blocks. Reload empties everything and runs LoadAll: the typed blocks from the
// index files, the system ini, then the user's ini. What the tables cannot hold is noted in
// g_IniExtra and g_KeptSections, from which SaveIniGroup merges it back, so these two must be
// cleared together with the slots they belong to.
BLOCKGROUP g_BlockGroups[kMaxBlockGroups];
int g_BlockGroupCount = 0;
BLOCKINFO g_Blocks[kMaxBlocks];
// The end of the slots taken since the last clearing, not the number of live blocks: a slot below
// it may be unused, so loops up to it test inUse or enabled.
int g_BlockCount = 0;

namespace {

constexpr const char* kSystemIni = "..\\cfg\\blocks.ini";
constexpr const char* kBlockFolder = "..\\cfg\\Block\\";
constexpr const char* kWeightIni = "..\\cfg\\hs300w.ini";
// Captions and block names are GBK bytes in the tables, so these constants are spelled in GBK too
// and can be compared byte by byte.
constexpr const char kSystemCaption[] = "\xcf\xb5\xcd\xb3\xb0\xe5\xbf\xe9"; // 系统板块
constexpr const char kUserCaption[] = "\xd3\xc3\xbb\xa7\xb0\xe5\xbf\xe9";   // 用户板块
constexpr const char kBlockWord[] = "\xb0\xe5\xbf\xe9";                     // 板块
// The literal is split because a hex escape takes every hex digit that follows: "\xee300" would be
// read as one escape.
constexpr const char kHs300[] = "\xbb\xa6\xc9\xee"
                                "300"; // 沪深300

// What a block of an ini group keeps beside its slot so that saving loses nothing: the section name
// as the file spells it (the slot holds at most 16 bytes of it) and the entries whose security is
// not loaded now, each with the member position it stood before.
struct IniExtra {
    std::string sectionName;
    std::string shownName; // the slot's name as loaded: a renamed block is saved under its new name
    std::vector<std::pair<int, std::string>> unresolved;
};
// Indexed by block id; NewBlock resets the entry when it hands out the slot.
IniExtra g_IniExtra[kMaxBlocks];

// Sections of an ini group's file that found no room in the block table, with their entries as the
// file spells them: they are written back after the group's blocks, so that a save loses none of them.
struct KeptSection {
    std::string name;
    std::vector<std::string> entries;
};
std::vector<KeptSection> g_KeptSections[kMaxBlockGroups];

std::vector<std::string>& WarningList() {
    static std::vector<std::string> list;
    return list;
}

void Warn(const std::string& text) {
    WarningList().push_back(text);
}

// Copies text into a fixed field, cut at a GBK character boundary; NUL-terminated when shorter.
void SetField(char* field, size_t size, const std::string& text, size_t limit) {
    size_t n = 0;
    while (n < text.size()) {
        // A lead byte with a byte after it counts as one character of two bytes. With a limit of
        // 16 and 15 bytes taken, such a character does not fit and the copy ends at 15.
        size_t step = static_cast<unsigned char>(text[n]) >= 0x81 && n + 1 < text.size() ? 2 : 1;
        if (n + step > limit) break;
        n += step;
    }
    // When limit equals size, a full field has no NUL, so such fields must be read through
    // FieldText.
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), n);
}

std::string FieldText(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

std::string BlockName(const BLOCKINFO& b) {
    return FieldText(b.name, sizeof(b.name));
}

bool ReadCfg(const std::string& path, std::string* data) {
    return plat::ReadWholeFile(plat::ResolvePath(path), data);
}

// Takes the next group slot, or gives null when the table is full. The id is the slot's index,
// which g_KeptSections relies on. Name and path are cut one byte short of their fields, so both
// end in NUL.
BLOCKGROUP* AppendGroup(uint32_t kind, const char* caption, const std::string& iniPath = "") {
    if (g_BlockGroupCount >= kMaxBlockGroups) return nullptr;
    BLOCKGROUP& g = g_BlockGroups[g_BlockGroupCount];
    std::memset(&g, 0, sizeof(g));
    g.id = static_cast<int16_t>(g_BlockGroupCount);
    g.kind = kind;
    SetField(g.name, sizeof(g.name), caption, sizeof(g.name) - 1);
    SetField(g.iniPath, sizeof(g.iniPath), iniPath, sizeof(g.iniPath) - 1);
    ++g_BlockGroupCount;
    return &g;
}

// Lists the block in its group by id. Code that makes a block sets its position from the group's
// count first, so the append has to come before the next block of the group is started.
bool AppendToGroup(BLOCKGROUP& g, BLOCKINFO& b) {
    if (g.count >= kMaxBlocks) return false;
    g.blockIds[g.count++] = b.blockId;
    return true;
}

TMarketData* LoadedMarket(int index) {
    if (index < 0 || index >= MarketTable.count) return nullptr;
    return MarketTable.markets[index].get();
}

// Members hold indexes, not pointers, so each look-up checks them against the markets as they are
// loaded now. Null means that the security cannot be reached.
const STKINFO* MemberInfo(const BLOCKMEMBER& m) {
    TMarketData* md = LoadedMarket(m.market);
    if (!md || !md->stkInfo || m.index < 0 || m.index >= md->count) return nullptr;
    return &md->stkInfo[m.index];
}

// Fills a whole-market or class block; cls < 0 takes every class.
void FillMarketMembers(BLOCKINFO& b, TMarketData& md, int cls) {
    for (int i = 0; i < md.count && b.Count() < kMaxBlockMembers; ++i) {
        const STKINFO& s = md.stkInfo[i];
        if (cls >= 0 && s.classIndex != cls) continue;
        TBlockGroup::AddMember(b, s);
    }
}

// "SH 600000" -> the security, or null.
const STKINFO* ResolveEntry(const std::string& value) {
    size_t blank = value.find(' ');
    if (blank == std::string::npos) return nullptr;
    std::string shortName = value.substr(0, blank);
    // Further blanks before the code are skipped and anything after the code is dropped: "SH
    // 600000 x" gives market SH and code 600000.
    std::string code = value.substr(blank + 1);
    while (!code.empty() && code.front() == ' ')
        code.erase(code.begin());
    if (code.find(' ') != std::string::npos) code = code.substr(0, code.find(' '));
    TMarketData* md = FindMarketDataByName(shortName.c_str());
    return md ? md->FindStock(code.c_str()) : nullptr;
}

// An old-format line: a market short name and code, or a two-digit market index and the code
// from the fifth character on.
const STKINFO* ResolveOldLine(const std::string& line, bool* numeric) {
    *numeric = false;
    if (const STKINFO* s = ResolveEntry(line)) return s;
    size_t blank = line.find(' ');
    // A known market name with an unknown code is a named line whose security is missing; it must
    // not go on to be read as a market number.
    if (blank != std::string::npos && FindMarketDataByName(line.substr(0, blank).c_str())) return nullptr;
    if (line.size() < 5 || !std::isdigit(static_cast<unsigned char>(line[0])) ||
        !std::isdigit(static_cast<unsigned char>(line[1])))
        return nullptr;
    *numeric = true;
    // "01" in the first two places gives index 1. numeric is already set, even if the look-up then
    // fails: it tells the form of the line, not its success.
    int mi = (line[0] - '0') * 10 + (line[1] - '0');
    std::string code = line.substr(4);
    return FindStkInfoAny(code.c_str(), &mi, false);
}

// The inverse of ResolveEntry: market short name, one blank, code. What is written here has to be
// readable there.
std::string EntryText(const STKINFO& s) {
    TMarketData* md = LoadedMarket(s.marketIndex);
    return (md ? md->ShortName() : std::string()) + " " + FieldText(s.code, sizeof(s.code));
}

// Sections of an ini text with their raw lines, in file order (the old format has no keys).
std::vector<std::pair<std::string, std::vector<std::string>>> RawSections(const std::string& text) {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        line = line.substr(start);
        // Lines before the first section and lines starting with ';' are dropped. A '[' without
        // its ']' takes the rest of the line as the name.
        if (line[0] == '[') {
            size_t close = line.find(']');
            out.push_back({line.substr(1, close == std::string::npos ? std::string::npos : close - 1), {}});
        } else if (!out.empty() && line[0] != ';') {
            out.back().second.push_back(line);
        }
    }
    return out;
}

// Takes a slot for one section and fills in its head, but leaves it to the caller to append the
// block to the group once the members are loaded. Both names are noted after NewBlock, which has
// just reset the slot's IniExtra; SaveIniGroup compares the shown name with the current one to see
// whether the block was renamed.
BLOCKINFO* StartIniBlock(BLOCKGROUP& group, uint8_t kind, const std::string& section) {
    BLOCKINFO* b = TBlockGroup::NewBlock();
    if (!b) {
        Warn("block \"" + section + "\" cannot be made: the block table is full");
        return nullptr;
    }
    b->groupId = group.id;
    b->position = static_cast<int16_t>(group.count);
    b->kind = kind;
    b->memberCount = 0;
    SetField(b->name, sizeof(b->name), section, sizeof(b->name));
    if (section.size() > sizeof(b->name) && BlockName(*b) != section)
        Warn("block name \"" + section + "\" is longer than 16 bytes; it is shown shortened");
    g_IniExtra[b->blockId].sectionName = section;
    g_IniExtra[b->blockId].shownName = BlockName(*b);
    return b;
}

void WriteWeights(const BLOCKINFO& b) {
    std::string path = plat::ResolvePath(kWeightIni);
    // Without the file the weights in the finance data stay as they are; with it, a member whose
    // code is not listed gets 0.
    if (!plat::FileExists(path)) return;
    for (int i = 0; i < b.Count(); ++i) {
        const BLOCKMEMBER& m = b.members[i];
        TMarketData* md = LoadedMarket(m.market);
        const STKINFO* s = MemberInfo(m);
        if (!md || !s || !md->HasFinance() || !md->finance) continue;
        char value[16];
        plat::IniReadString("WEIGHT", FieldText(s->code, sizeof(s->code)).c_str(), "0", value, sizeof(value),
                            path);
        // The file's number is divided by 100: "1.25" becomes 0.0125. finance is indexed like
        // stkInfo.
        md->finance[m.index].indexWeight = static_cast<float>(std::atof(value) * 0.01);
    }
}

// Reads the block's numbered .dat file: a head with a count, then entries of fixed size. A missing
// or too short file leaves the block empty, and a count beyond the data ends at the last whole
// entry. Entries whose market is not loaded or whose code is not found are passed over without a
// warning.
void LoadBlockMembers(BLOCKINFO& b, uint32_t number) {
    std::string data;
    char name[64];
    std::snprintf(name, sizeof(name), "%u.dat", number);
    if (!ReadCfg(std::string(kBlockFolder) + name, &data) || data.size() < sizeof(BLOCKDAT_HEAD)) return;
    BLOCKDAT_HEAD head;
    std::memcpy(&head, data.data(), sizeof(head));
    for (size_t i = 0; i < head.count && b.Count() < kMaxBlockMembers; ++i) {
        size_t off = sizeof(head) + i * sizeof(BLOCKDAT_ENTRY);
        if (off + sizeof(BLOCKDAT_ENTRY) > data.size()) break;
        BLOCKDAT_ENTRY e;
        // Copied out, since an entry may lie unaligned in the buffer. The code's last byte is then
        // set to NUL in case the file fills the field.
        std::memcpy(&e, data.data() + off, sizeof(e));
        e.code[sizeof(e.code) - 1] = '\0';
        int mi = GetMarketIndex(e.marketCode);
        if (!LoadedMarket(mi)) continue;
        if (const STKINFO* s = FindStkInfo(e.code, mi)) TBlockGroup::AddMember(b, *s);
    }
}

// The entries I1, I2, ... of a section of the current format, up to the first empty one.
std::vector<std::string> IniEntries(const std::string& section, const std::string& path) {
    std::vector<std::string> out;
    // Numbering starts at 1 and the first gap ends it: of I1, I2 and I4 only two are read, so
    // writers must number without gaps.
    for (int n = 1;; ++n) {
        char key[16], value[64];
        std::snprintf(key, sizeof(key), "I%d", n);
        plat::IniReadString(section.c_str(), key, "", value, sizeof(value), path);
        if (!value[0]) break;
        out.push_back(value);
    }
    return out;
}

void KeepSection(const BLOCKGROUP& group, const std::string& section, std::vector<std::string> entries) {
    Warn("block \"" + section + "\" finds no room in the block table; it is kept in the file");
    if (group.id >= 0 && group.id < kMaxBlockGroups)
        g_KeptSections[group.id].push_back({section, std::move(entries)});
}

// A block's entries beyond its room, kept in the file after its members.
void WarnOverflow(const std::string& section, size_t kept) {
    if (kept > 0)
        Warn("block \"" + section + "\" has more than " + std::to_string(kMaxBlockMembers) +
             " members: " + std::to_string(kept) + " of them are kept in the file but not shown");
}

// Digits alone (the ini reader has trimmed the blanks around them).
bool IsWholeNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

const std::vector<std::string>& TBlockGroup::Warnings() {
    return WarningList();
}

std::string UserBlocksIniPath() {
    return std::string(UserDataPath) + "blocks.ini";
}

// Takes the next string from a buffer of NUL-separated strings and returns where to go on, or null
// when none is left, with out untouched. Leading NULs and blanks are skipped, blanks inside a
// string are kept. With the 6 bytes "AB", NUL, blank, "CD" the first call gives "AB" and leaves 4,
// the second gives "CD" and leaves 0, the third returns null. remaining is tested before each
// read, so the buffer needs no final NUL.
const char* BlockNextString(const char* list, std::string* out, int* remaining) {
    while (*remaining > 0 && (*list == '\0' || *list == ' ')) {
        ++list;
        --*remaining;
    }
    if (*remaining <= 0) return nullptr;
    out->clear();
    while (*remaining > 0 && *list != '\0') {
        *out += *list++;
        --*remaining;
    }
    return list;
}

TBlockGroup::TBlockGroup() {
    CUserMarketMgr::Instance()->LoadDefault();
    Reload();
}

TBlockGroup::~TBlockGroup() {
    ClearAll(true);
    CUserMarketMgr::Release();
}

void TBlockGroup::Reload() {
    WarningList().clear();
    // What of the user market tree could not be used stays told at every reload.
    if (!CUserMarketMgr::Instance()->LastError().empty()) Warn(CUserMarketMgr::Instance()->LastError());
    // Member arrays are freed here and allocated anew by NewBlock, so pointers into them taken
    // before a reload must not be used after it.
    ClearAll(true);
    CUserMarketMgr::Instance()->Refresh();
    LoadAll();
}

void TBlockGroup::ClearAll(bool freeBuffers) {
    std::memset(g_BlockGroups, 0, sizeof(g_BlockGroups));
    for (int i = 0; i < kMaxBlocks; ++i) {
        // When freeBuffers is false the member array stays with its slot for NewBlock to use
        // again. The pointer is put back after the memset, or the array would leak.
        BLOCKMEMBER* keep = g_Blocks[i].members;
        if (freeBuffers && keep) {
            MemFree(keep);
            keep = nullptr;
        }
        std::memset(&g_Blocks[i], 0, sizeof(BLOCKINFO));
        g_Blocks[i].members = keep;
        g_IniExtra[i] = IniExtra();
    }
    for (auto& kept : g_KeptSections)
        kept.clear();
    g_BlockGroupCount = 0;
    g_BlockCount = 0;
}

// Takes the first unused slot below g_BlockCount, or the next one after it; null when the table is
// full or memory runs out. The count is raised only once the member array is there, so a failed
// allocation leaves no half-made block. The block starts enabled, as a user block without members,
// named by its id (7 gives 板块07). No group lists it yet: callers set group, position and name and
// append it.
BLOCKINFO* TBlockGroup::NewBlock() {
    int id = -1;
    for (int i = 0; i < g_BlockCount; ++i)
        if (!g_Blocks[i].inUse) {
            id = i;
            break;
        }
    if (id < 0) {
        if (g_BlockCount >= kMaxBlocks) return nullptr;
        id = g_BlockCount;
    }
    BLOCKINFO& b = g_Blocks[id];
    if (!b.members) {
        b.members = static_cast<BLOCKMEMBER*>(MemAlloc(sizeof(BLOCKMEMBER) * kMaxBlockMembers));
        if (!b.members) return nullptr;
    }
    if (id == g_BlockCount) ++g_BlockCount;
    BLOCKMEMBER* members = b.members;
    std::memset(&b, 0, sizeof(b));
    b.members = members;
    b.blockId = static_cast<uint16_t>(id);
    b.inUse = 1;
    b.enabled = 1;
    b.kind = BLOCK_USER;
    char name[32];
    std::snprintf(name, sizeof(name), "%s%02d", kBlockWord, id);
    SetField(b.name, sizeof(b.name), name, sizeof(b.name));
    g_IniExtra[id] = IniExtra();
    return &b;
}

// Writes the member at the end and raises the count; false when the block is full or has no array.
// Duplicates are not looked for, so a security added twice stands there twice.
bool TBlockGroup::AddMember(BLOCKINFO& b, const STKINFO& s) {
    int n = b.Count();
    if (n >= kMaxBlockMembers || !b.members) return false;
    BLOCKMEMBER& m = b.members[n];
    std::memset(&m, 0, sizeof(m));
    m.market = s.marketIndex;
    m.cls = s.classIndex;
    m.index = static_cast<int16_t>(s.securityIndex);
    m.position = static_cast<uint16_t>(n);
    b.memberCount = static_cast<int16_t>(n + 1);
    return true;
}

// Made on first need. GROUP_SYSTEM_INI is a kind of its own, although it bears the same caption,
// so that group is not found here.
BLOCKGROUP* TBlockGroup::GetSystemGroup() {
    for (int i = g_BlockGroupCount - 1; i >= 0; --i)
        if (g_BlockGroups[i].kind == GROUP_SYSTEM) return &g_BlockGroups[i];
    return AppendGroup(GROUP_SYSTEM, kSystemCaption);
}

int TBlockGroup::AddListBlock(const char* name, const BlockTriple* members, int count) {
    BLOCKGROUP* g = nullptr;
    for (int i = 0; i < g_BlockGroupCount && !g; ++i)
        if (g_BlockGroups[i].kind == GROUP_LIST) g = &g_BlockGroups[i];
    if (!g) g = AppendGroup(GROUP_LIST, kSystemCaption);
    // The group's room is checked before a slot is taken, or the block would be in use without
    // being listed in its group.
    if (!g || g->count >= kMaxBlocks) return -1;
    BLOCKINFO* b = NewBlock();
    if (!b) return -1;
    // A negative count makes an empty block and one above the maximum is cut. members may be null
    // only when count is not above 0.
    count = std::min(std::max(count, 0), kMaxBlockMembers);
    b->groupId = g->id;
    b->kind = BLOCK_LIST;
    b->position = static_cast<int16_t>(g->count);
    SetField(b->name, sizeof(b->name), name ? name : "", sizeof(b->name));
    for (int i = 0; i < count; ++i) {
        BLOCKMEMBER& m = b->members[i];
        std::memset(&m, 0, sizeof(m));
        m.market = static_cast<uint16_t>(members[i].market);
        m.cls = static_cast<uint8_t>(members[i].cls);
        m.index = static_cast<int16_t>(members[i].index);
        m.position = static_cast<uint16_t>(i);
    }
    b->memberCount = static_cast<int16_t>(count);
    if (count > 0) {
        b->market = static_cast<int16_t>(members[0].market);
        b->cls = static_cast<uint8_t>(members[0].cls);
    }
    AppendToGroup(*g, *b);
    return b->blockId;
}

int TBlockGroup::AddMarketBlock(const char* name, int marketIndex) {
    TMarketData* md = LoadedMarket(marketIndex);
    if (!md) return -1;
    BLOCKGROUP* g = GetSystemGroup();
    if (!g || g->count >= kMaxBlocks) return -1;
    BLOCKINFO* b = NewBlock();
    if (!b) return -1;
    b->groupId = g->id;
    b->kind = BLOCK_MARKET;
    b->market = static_cast<int16_t>(marketIndex);
    b->position = static_cast<int16_t>(g->count);
    SetField(b->name, sizeof(b->name), name ? name : "", sizeof(b->name));
    // -1 takes every class. A market without its security table gives an empty block, not a
    // failure.
    if (md->stkInfo) FillMarketMembers(*b, *md, -1);
    AppendToGroup(*g, *b);
    return b->blockId;
}

int TBlockGroup::AddClassBlock(const char* name, int marketIndex, int classIndex) {
    TMarketData* md = LoadedMarket(marketIndex);
    // Valid classes run from 0 to classCount - 1; a failure here takes no slot and makes no system
    // group.
    if (!md || classIndex < 0 || classIndex >= md->info.classCount) return -1;
    BLOCKGROUP* g = GetSystemGroup();
    if (!g || g->count >= kMaxBlocks) return -1;
    BLOCKINFO* b = NewBlock();
    if (!b) return -1;
    b->groupId = g->id;
    b->kind = BLOCK_CLASS;
    b->market = static_cast<int16_t>(marketIndex);
    b->cls = static_cast<uint8_t>(classIndex);
    b->position = static_cast<int16_t>(g->count);
    SetField(b->name, sizeof(b->name), name ? name : "", sizeof(b->name));
    if (md->stkInfo) FillMarketMembers(*b, *md, classIndex);
    AppendToGroup(*g, *b);
    return b->blockId;
}

// Null until LoadAll has appended the group; unlike the system group it is not made here.
BLOCKGROUP* TBlockGroup::GetUserGroup() {
    for (int i = g_BlockGroupCount - 1; i >= 0; --i)
        if (g_BlockGroups[i].kind == GROUP_USER) return &g_BlockGroups[i];
    return nullptr;
}

BLOCKGROUP* TBlockGroup::FindGroupByType(int typeId) {
    for (int i = 0; i < g_BlockGroupCount; ++i)
        if (g_BlockGroups[i].kind == GROUP_TYPED && g_BlockGroups[i].type == typeId) return &g_BlockGroups[i];
    return nullptr;
}

BLOCKINFO* TBlockGroup::FindBlock(int blockId) {
    if (blockId < 0 || blockId >= g_BlockCount || !g_Blocks[blockId].inUse) return nullptr;
    return &g_Blocks[blockId];
}

// Compares GBK bytes with the stored name, which is cut to its field: a name longer than the field
// never matches, and of equal names the lowest slot wins.
BLOCKINFO* TBlockGroup::FindBlockByName(const char* name) {
    if (!name || !*name) return nullptr;
    for (int i = 0; i < g_BlockCount; ++i)
        if (g_Blocks[i].inUse && BlockName(g_Blocks[i]) == name) return &g_Blocks[i];
    return nullptr;
}

BLOCKINFO* TBlockGroup::FindClassBlock(int marketIndex, int classIndex) {
    for (int i = 0; i < g_BlockCount; ++i) {
        BLOCKINFO& b = g_Blocks[i];
        if (b.inUse && b.kind == BLOCK_CLASS && b.market == marketIndex && b.cls == classIndex) return &b;
    }
    return nullptr;
}

BLOCKINFO* TBlockGroup::FindClassBlockByName(int marketCode, const char* className) {
    int mi = GetMarketIndex(marketCode);
    int cls = FindClassIndexByName(mi, className);
    if (mi == 255 || cls < 0) return nullptr;
    return FindClassBlock(mi, cls);
}

int TBlockGroup::GetClassBlockId(int marketCode, const char* className) {
    BLOCKINFO* b = FindClassBlockByName(marketCode, className);
    return b ? b->blockId : -1;
}

// Looks in three rounds, lists first, then whole markets, then all other kinds, so a security in
// both a list and a class block is found in the list. Without a match it returns the first enabled
// block, or 0 when there is none, so the result does not prove membership.
int TBlockGroup::FindBlockOfStock(STKPTR p) {
    auto matches = [&](const BLOCKINFO& b) {
        for (int i = 0; i < b.Count(); ++i) {
            const BLOCKMEMBER& m = b.members[i];
            if (m.market == p.market && m.cls == p.cls && m.index == static_cast<int16_t>(p.index))
                return true;
        }
        return false;
    };
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < g_BlockCount; ++i) {
            const BLOCKINFO& b = g_Blocks[i];
            if (!b.enabled || !b.members) continue;
            bool kindFits = pass == 0   ? b.kind == BLOCK_LIST
                            : pass == 1 ? b.kind == BLOCK_MARKET
                                        : b.kind != BLOCK_LIST && b.kind != BLOCK_MARKET;
            if (kindFits && matches(b)) return i;
        }
    }
    for (int i = 0; i < g_BlockCount; ++i)
        if (g_Blocks[i].enabled) return i;
    return 0;
}

// The order sets the ids and who gets room first: the user's group comes last, and sections that
// then find no slot are set aside by KeepSection.
void TBlockGroup::LoadAll() {
    LoadTypedBlocks();
    if (BLOCKGROUP* g = AppendGroup(GROUP_SYSTEM_INI, kSystemCaption, kSystemIni))
        LoadIniGroup(*g, BLOCK_INI);
    if (BLOCKGROUP* g = AppendGroup(GROUP_USER, kUserCaption, UserBlocksIniPath()))
        LoadIniGroup(*g, BLOCK_USER);
}

void TBlockGroup::LoadTypedBlocks() {
    std::string types;
    if (!ReadCfg(std::string(kBlockFolder) + "BlockType.idx", &types) || types.size() <= 4) return;
    // The entries start after 4 bytes; the division leaves out a broken entry at the end.
    size_t typeCount = (types.size() - 4) / sizeof(BLOCKTYPE_ENTRY);
    std::vector<BLOCKTYPE_ENTRY> typeList(typeCount);
    std::memcpy(typeList.data(), types.data() + 4, typeCount * sizeof(BLOCKTYPE_ENTRY));
    struct Entry {
        uint8_t type;
        BLOCKINDEX_ENTRY e;
    };
    // The index files are all read before a block is made. A group is then made at the first entry
    // of its type, so a type without blocks gets no group.
    std::vector<Entry> entries;
    bool seen[256] = {};
    for (const BLOCKTYPE_ENTRY& t : typeList) {
        // A type listed twice would bring its blocks twice.
        if (seen[t.typeId]) continue;
        seen[t.typeId] = true;
        std::string data;
        char name[64];
        std::snprintf(name, sizeof(name), "Block%u.idx", t.typeId);
        if (!ReadCfg(std::string(kBlockFolder) + name, &data) || data.size() < sizeof(BLOCKINDEX_HEAD))
            continue;
        BLOCKINDEX_HEAD head;
        std::memcpy(&head, data.data(), sizeof(head));
        size_t whole = (data.size() - sizeof(head)) / sizeof(BLOCKINDEX_ENTRY);
        // The loop below stops at the smaller number: a count of 10 over data for 8 gives 8 blocks
        // and this warning.
        if (head.count > whole) {
            Warn(std::string(name) + " lists " + std::to_string(head.count) + " blocks but holds " +
                 std::to_string(whole));
        }
        for (size_t i = 0; i < head.count && i < whole; ++i) {
            Entry en{t.typeId, {}};
            std::memcpy(&en.e, data.data() + sizeof(head) + i * sizeof(BLOCKINDEX_ENTRY), sizeof(en.e));
            en.e.name[sizeof(en.e.name) - 1] = '\0';
            entries.push_back(en);
        }
    }
    for (const Entry& en : entries) {
        BLOCKGROUP* g = FindGroupByType(en.type);
        if (!g) {
            std::string typeName;
            for (const BLOCKTYPE_ENTRY& t : typeList)
                if (t.typeId == en.type) {
                    typeName = FieldText(t.name, sizeof(t.name));
                    break;
                }
            std::string caption = BlockNameWithWordGbk(typeName);
            // 15 bytes leave one for the "^" put before the caption in the head block's name,
            // which takes 16 at most.
            if (caption.size() > 15) {
                char cut[16];
                SetField(cut, sizeof(cut), caption, 15);
                caption = cut;
            }
            g = AppendGroup(GROUP_TYPED, caption.c_str());
            if (!g) {
                Warn("block type " + typeName + " is left out: 32 block groups are in use");
                continue;
            }
            g->type = en.type;
            // The group opens with a head block without members, its name marked by "^". If there
            // is no slot for it, the group goes on without one.
            if (BLOCKINFO* head = NewBlock()) {
                head->groupId = g->id;
                head->kind = BLOCK_INI;
                head->position = static_cast<int16_t>(g->count);
                SetField(head->name, sizeof(head->name), "^" + caption, 16);
                AppendToGroup(*g, *head);
            }
        }
        if (g->count >= kMaxBlocks) continue;
        BLOCKINFO* b = NewBlock();
        if (!b) continue;
        b->groupId = g->id;
        b->position = static_cast<int16_t>(g->count);
        b->kind = BLOCK_TYPED;
        SetField(b->name, sizeof(b->name), FieldText(en.e.name, sizeof(en.e.name)), 15);
        AppendToGroup(*g, *b);
        LoadBlockMembers(*b, en.e.blockNumber);
        // The block is of the market and class of its first member, as a list block is: the quote list
        // picks its columns by them (an index's constituents are shares, not contracts of market 0).
        if (b->Count() > 0) {
            b->market = static_cast<int16_t>(b->members[0].market);
            b->cls = b->members[0].cls;
        }
        if (BlockName(*b) == kHs300) WriteWeights(*b);
    }
}

bool TBlockGroup::LoadIniGroup(BLOCKGROUP& group, uint8_t kind) {
    std::string path = FieldText(group.iniPath, sizeof(group.iniPath));
    // 0 stands for the old format; a file without the key ends there, as does a written 0.
    int version = plat::IniReadInt("FileInfo", "Version", 0, path);
    // A version word that is there but no number is damage, never the mark of an old file: the file is
    // read as the current format and its word mended once the copy holds it.
    const bool versionDamaged = version <= 0 && plat::IniHasKey("FileInfo", "Version", path) &&
                                !IsWholeNumber(plat::IniReadString("FileInfo", "Version", "", path));
    if (versionDamaged) version = 1;
    // Lines of the user's file that cannot be read are passed over; the file is told and kept beside it
    // before it is written again (an old one is rewritten at once).
    if (kind == BLOCK_USER) {
        std::vector<IniBadValue> bad;
        if (versionDamaged) bad.push_back({"FileInfo", "Version", "1"});
        ReportDamagedFile(KeepDamagedIniFile(path, bad, version != 0));
    }
    // A file that is not there is no error and leaves the group empty. An old one is read and
    // saved at once in the current format, so that the next load finds a version in it.
    if (version == 0) {
        if (!plat::FileExists(plat::ResolvePath(path))) return true;
        LoadOldIniGroup(group, kind);
        return SaveIniGroup(group);
    }
    for (const std::string& section : plat::IniSectionNames(path)) {
        if (strcasecmp(section.c_str(), "FileInfo") == 0) continue;
        BLOCKINFO* b = group.count < kMaxBlocks && g_BlockCount < kMaxBlocks
                           ? StartIniBlock(group, kind, section)
                           : nullptr;
        if (!b) {
            KeepSection(group, section, IniEntries(section, path));
            continue;
        }
        IniExtra& extra = g_IniExtra[b->blockId];
        size_t overflow = 0;
        for (const std::string& value : IniEntries(section, path)) {
            // Entries beyond the block's room stay in the file, after its members.
            const bool room = b->Count() < kMaxBlockMembers;
            // In a full block the entry is not looked up; it joins the unresolved ones at the
            // position of the maximum, which puts it after all members on saving.
            const STKINFO* s = room ? ResolveEntry(value) : nullptr;
            if (s)
                AddMember(*b, *s);
            else
                extra.unresolved.push_back({b->Count(), value});
            if (!room) ++overflow;
        }
        // unresolved holds both kinds of entries: of 5, with 3 beyond the block's room, 2 are
        // reported as not loaded.
        if (extra.unresolved.size() > overflow)
            Warn("block \"" + section + "\": " + std::to_string(extra.unresolved.size() - overflow) +
                 " securities are not in the loaded markets; they are kept in the file");
        WarnOverflow(section, overflow);
        AppendToGroup(group, *b);
    }
    return true;
}

bool TBlockGroup::LoadOldIniGroup(BLOCKGROUP& group, uint8_t kind) {
    std::string path = FieldText(group.iniPath, sizeof(group.iniPath));
    std::string text;
    if (!ReadCfg(path, &text)) return false;
    bool numericSeen = false;
    for (const auto& [section, lines] : RawSections(text)) {
        BLOCKINFO* b = group.count < kMaxBlocks && g_BlockCount < kMaxBlocks
                           ? StartIniBlock(group, kind, section)
                           : nullptr;
        if (!b) {
            KeepSection(group, section, lines);
            continue;
        }
        b->position = static_cast<int16_t>(group.count);
        IniExtra& extra = g_IniExtra[b->blockId];
        size_t overflow = 0;
        for (const std::string& line : lines) {
            const bool room = b->Count() < kMaxBlockMembers;
            bool numeric = false;
            const STKINFO* s = room ? ResolveOldLine(line, &numeric) : nullptr;
            numericSeen = numericSeen || numeric;
            if (s)
                AddMember(*b, *s);
            else
                extra.unresolved.push_back({b->Count(), line});
            if (!room) ++overflow;
        }
        WarnOverflow(section, overflow);
        AppendToGroup(group, *b);
    }
    if (numericSeen && kind == BLOCK_USER) {
        // The lines with market numbers are rewritten with market names before the conversion.
        std::string out;
        // The text built here is still in the old format, without keys or version. Unresolved
        // lines follow the members in it; SaveIniGroup later puts them back in their places from
        // memory.
        for (int i = 0; i < group.count; ++i) {
            const BLOCKINFO* b = FindBlock(group.blockIds[i]);
            if (!b) continue;
            out += "[" + g_IniExtra[b->blockId].sectionName + "]\r\n";
            for (int m = 0; m < b->Count(); ++m)
                if (const STKINFO* s = MemberInfo(b->members[m])) out += EntryText(*s) + "\r\n";
            for (const auto& entry : g_IniExtra[b->blockId].unresolved)
                out += entry.second + "\r\n";
        }
        for (const KeptSection& kept : g_KeptSections[group.id]) {
            out += "[" + kept.name + "]\r\n";
            for (const std::string& line : kept.entries)
                out += line + "\r\n";
        }
        plat::WriteFileAtomic(plat::ResolvePath(path), out);
        plat::IniFlushCache();
    }
    return true;
}

bool TBlockGroup::SaveIniGroup(const BLOCKGROUP& group) {
    std::string path = FieldText(group.iniPath, sizeof(group.iniPath));
    if (path.empty()) return false;
    std::string out = "[FileInfo]\r\nVersion=1\r\n";
    for (int i = 0; i < group.count; ++i) {
        const BLOCKINFO* b = FindBlock(group.blockIds[i]);
        if (!b) continue;
        const IniExtra& extra = g_IniExtra[b->blockId];
        // The name as the file spelled it, unless the block has been renamed since.
        std::string section = extra.sectionName;
        // A block whose name was cut to 16 bytes but not renamed keeps its full section name in
        // the file; a renamed one is written under the new name.
        if (section.empty() || extra.shownName != BlockName(*b)) section = BlockName(*b);
        out += "\r\n[" + section + "]\r\n";
        int n = 0;
        size_t u = 0;
        // One counter for members and unresolved entries keeps the numbers without gaps, since
        // IniEntries stops at the first missing one.
        auto put = [&](const std::string& value) {
            char key[16];
            std::snprintf(key, sizeof(key), "I%d=", ++n);
            out += key + value + "\r\n";
        };
        for (int m = 0; m < b->Count(); ++m) {
            // Puts each unresolved entry before the member it preceded. In a file with A, X, B,
            // where X was not found, X is noted at 1: A goes out as I1, X as I2 and B as I3.
            for (; u < extra.unresolved.size() && extra.unresolved[u].first <= m; ++u)
                put(extra.unresolved[u].second);
            if (const STKINFO* s = MemberInfo(b->members[m])) put(EntryText(*s));
        }
        // What stood after the last member, or lies beyond the end of a block that has become
        // shorter since loading.
        for (; u < extra.unresolved.size(); ++u)
            put(extra.unresolved[u].second);
    }
    if (group.id >= 0 && group.id < kMaxBlockGroups)
        for (const KeptSection& kept : g_KeptSections[group.id]) {
            out += "\r\n[" + kept.name + "]\r\n";
            for (size_t i = 0; i < kept.entries.size(); ++i)
                out += "I" + std::to_string(i + 1) + "=" + kept.entries[i] + "\r\n";
        }
    std::string native = plat::ResolvePath(path);
    size_t slash = native.rfind('/');
    if (slash != std::string::npos) MakePath(native.substr(0, slash).c_str());
    bool ok = plat::WriteFileAtomic(native, out);
    plat::IniFlushCache();
    if (!ok) Warn("the blocks cannot be written to " + path);
    return ok;
}

bool TBlockGroup::SaveUserBlocks() {
    BLOCKGROUP* g = GetUserGroup();
    return g ? SaveIniGroup(*g) : true;
}

std::string BlockNameWithWord(const std::string& utf8Name) {
    static const std::string word = "板块";
    // Comparing bytes is enough in UTF-8, where the first byte of a character cannot be taken for
    // the inside of another.
    const bool ends = utf8Name.size() >= word.size() &&
                      utf8Name.compare(utf8Name.size() - word.size(), word.size(), word) == 0;
    return ends ? utf8Name : utf8Name + word;
}

std::string BlockNameWithWordGbk(const std::string& gbkName) {
    const std::string word = kBlockWord;
    // The word must end the name on a character boundary: count the name's characters from the start.
    size_t i = 0, lastStart = 0, secondLastStart = std::string::npos;
    // In GBK a second byte can look like a first one, so equal bytes at the end might begin inside
    // a character. The word is two characters of two bytes: in the 8 bytes of 沪深板块 characters
    // start at 0, 2, 4 and 6, and the second last start, 4, equals 8 - 4.
    while (i < gbkName.size()) {
        secondLastStart = lastStart;
        lastStart = i;
        i += static_cast<unsigned char>(gbkName[i]) >= 0x81 && i + 1 < gbkName.size() ? 2 : 1;
    }
    const bool ends = gbkName.size() >= word.size() && secondLastStart == gbkName.size() - word.size() &&
                      gbkName.compare(gbkName.size() - word.size(), word.size(), word) == 0;
    return ends ? gbkName : gbkName + word;
}
