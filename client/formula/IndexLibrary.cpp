// The indicator library and its two files. Both files are deciphered into memory and built in memory
// before they are enciphered, so no formula ever stands in a plain file on disk; each is written through
// a temporary file and a rename. The user file is written first, so a read-only program folder costs the
// user nothing, and the system file is written only when its content changed.
#include "IndexLibrary.h"

#include "foundation/Configure.h"
#include "foundation/DamagedFiles.h"
#include "foundation/DesEnc.h"
#include "foundation/UtilData.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <cstring>
#include <ctime>
#include <random>

// Keeps the indicators in one owned list of groups and turns that list into two enciphered files,
// split by the INDEX_SYSTEM flag. Load deciphers each file, checks its header and lets ReadPlain
// rebuild the records, the system groups first and the user's merged into them by name. Save
// builds both images anew from the same list and compares them with what is remembered to decide
// which file to write. Only the thread of SaveAsync takes lock_ by itself, so code that changes
// the list while a save may run must hold it.
CQzIndexManager IndexLibrary;

namespace {

// Seven bytes without a terminator, so sizeof gives 7 and the whole header, with the version, is
// 11 bytes.
constexpr char kMagic[7] = {'Q', 'z', 'I', 'n', 'd', 'e', 'x'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kErrorBox = INDEX_BOX_ERROR | 0x40000; // error icon, topmost

// Lowest byte first whatever the machine's order: 0x01020304 is stored as 04 03 02 01, which
// ReadU32 puts together again.
void PutU32(std::string* out, uint32_t v) {
    char b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>(v >> (8 * i));
    out->append(b, 4);
}

// A null text is stored like an empty one, as length 0 with no bytes. No terminator is written.
void PutText(std::string* out, const char* text) {
    const uint32_t n = text ? static_cast<uint32_t>(std::strlen(text)) : 0;
    PutU32(out, n);
    if (n) out->append(text, n);
}

// A field of a record cut to max bytes without splitting a character.
void CutField(char* field, size_t size, size_t max) {
    // A field read from a file may be full to its last byte; this ends it, at the cost of that
    // byte.
    field[size - 1] = 0;
    const size_t n = strnlen(field, size);
    const size_t keep = plat::GbkTruncateLength(std::string_view(field, n), max);
    // Clears stray bytes behind the text as well, so equal names give equal images when Save
    // compares them.
    std::memset(field + keep, 0, size - keep);
}

} // namespace

std::string IndexLibraryKey() {
    return ConfigureMgr::Instance()->GetString(CFG_SETTING, kIndexKeySection, kIndexLibraryKeyName,
                                               kIndexLibraryKeyDefault);
}

std::string IndexExportKey() {
    return ConfigureMgr::Instance()->GetString(CFG_SETTING, kIndexKeySection, kIndexExportKeyName,
                                               kIndexExportKeyDefault);
}

// ---- records

void AppendGroupName(std::string* out, const char name[32]) {
    char field[32] = {};
    // Reads all 32 bytes, so name must be a full field and not a short string. The cut is made on
    // the copy and leaves the group's own name alone.
    std::memcpy(field, name, 32);
    CutField(field, sizeof(field), kGroupNameMax);
    out->append(field, 32);
}

// The order of fields must match ReadIndexRecord. An indicator without texts or parameters takes
// 68 bytes: 48 for name and password, and five numbers of 4.
void AppendIndexRecord(std::string* out, const CQzIndex& index) {
    out->append(index.name, 16);
    out->append(index.password, 32);
    PutText(out, index.description);
    PutU32(out, index.paramCount);
    // Parameters are stored as they lie in memory, so the size and layout of CQzIndexParam are
    // part of the file format; changing the struct makes existing files unreadable.
    out->append(reinterpret_cast<const char*>(index.params), sizeof(CQzIndexParam) * index.paramCount);
    PutText(out, index.formula);
    PutText(out, index.notes);
    PutU32(out, index.flags);
}

bool IndexRecordReader::Read(void* out, size_t n) {
    // Compared with what is left instead of adding n to pos_, so a huge length from a damaged file
    // cannot wrap round. A failed read moves nothing. pos_ must not start beyond the data, or
    // Left() itself would wrap.
    if (n > Left()) return false;
    std::memcpy(out, data_.data() + pos_, n);
    pos_ += n;
    return true;
}

bool IndexRecordReader::ReadU32(uint32_t* v) {
    uint8_t b[4];
    if (!Read(b, 4)) return false;
    *v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

bool IndexRecordReader::Skip(size_t n) {
    if (n > Left()) return false;
    pos_ += n;
    return true;
}

IndexRecordReader::Result IndexRecordReader::ReadIndexRecord(CQzIndex* index) {
    index->Reset();
    index->SetError("", 0, 0);
    uint32_t n = 0;
    if (!Read(index->name, 16) || !Read(index->password, 32) || !ReadU32(&n)) return RECORD_DAMAGED;
    CutField(index->name, sizeof(index->name), kIndexNameMax);
    CutField(index->password, sizeof(index->password), 31);
    // A description the field cannot hold, or a count over 16, was never written by this program.
    if (n >= sizeof(index->description) || !Read(index->description, n)) return RECORD_DAMAGED;
    // The length was checked to be below the field size, so at least one zero follows the text.
    std::memset(index->description + n, 0, sizeof(index->description) - n);
    uint32_t count = 0;
    // The limit on count is tested before the product, which therefore stays small. It also
    // ensures that the reads in the loop below have their bytes.
    if (!ReadU32(&count) || count > kIndexMaxParams || count * sizeof(CQzIndexParam) > Left())
        return RECORD_DAMAGED;
    for (uint32_t i = 0; i < count; ++i) {
        CQzIndexParam p;
        Read(&p, sizeof(p));
        CutField(p.name, sizeof(p.name), kParamNameMax);
        index->AddParam(p); // a repeated name is dropped
    }
    if (!ReadU32(&n) || n > Left()) return RECORD_DAMAGED;
    const std::string formula(data_.substr(pos_, n));
    pos_ += n;
    // The result is only kept for now. Notes and flags must still be read, so that after a failed
    // formula the reader stands at the next record's marker.
    const bool compiled = index->Compile(formula.c_str(), true);
    if (!ReadU32(&n) || n > Left()) return RECORD_DAMAGED;
    const std::string notes(data_.substr(pos_, n));
    pos_ += n;
    uint32_t flags = 0;
    if (!ReadU32(&flags)) return RECORD_DAMAGED;
    if (!compiled) return RECORD_NOT_COMPILED;
    index->SetNotes(notes.c_str());
    index->flags = flags;
    return RECORD_OK;
}

// ---- groups

CQzIndexGroup::~CQzIndexGroup() {
    // Iteratively, so a long list does not recurse.
    while (next) {
        CQzIndexGroup* rest = next->next;
        // Cut off from its successors first, so the destructor run by the delete finds no next and
        // does not recurse.
        next->next = nullptr;
        delete next;
        next = rest;
    }
    delete first;
}

void CQzIndexGroup::SetName(std::string_view text) {
    // All 32 bytes are cleared because AppendGroupName copies the whole field, not just the text.
    std::memset(name, 0, sizeof(name));
    plat::GbkCopy(name, kGroupNameMax + 1, text.substr(0, std::min<size_t>(text.size(), 64)));
}

// Counts each node of the chain given: a group of 2 that takes a chain of 3 holds 5. The indicator
// must not be in the group already, or the links would form a ring and the loops would not end.
void CQzIndexGroup::AddIndex(CQzIndex* index) {
    if (!index) return;
    CQzIndex** tail = &first;
    while (*tail)
        tail = &(*tail)->next;
    *tail = index;
    for (CQzIndex* i = index; i; i = i->next)
        ++count;
}

// Suits a rearranged chain of the same nodes; nodes left out of it belong to the caller from then
// on. Null empties the group.
void CQzIndexGroup::SetIndexList(CQzIndex* list) {
    first = list;
    count = 0;
    for (CQzIndex* i = list; i; i = i->next)
        ++count;
}

// ---- the library

CQzIndexManager::CQzIndexManager() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

CQzIndexManager::~CQzIndexManager() {
    // Must come before Clear, since a running save walks the groups and uses lock_, both of which
    // are about to go.
    WaitForSave();
    Clear();
}

bool CQzIndexManager::Initialize() {
    return Load();
}

void CQzIndexManager::Clear() {
    // The destructor of the first group deletes the ones after it. Pointers got from FindGroup,
    // FindIndex or GetIndexAt are invalid afterwards.
    delete firstGroup;
    firstGroup = nullptr;
}

// Takes ownership and does not look for an equal name; FindGroup would go on returning the earlier
// group.
void CQzIndexManager::AddGroup(CQzIndexGroup* group) {
    CQzIndexGroup** tail = &firstGroup;
    while (*tail)
        tail = &(*tail)->next;
    *tail = group;
}

CQzIndexGroup* CQzIndexManager::FindGroup(const char* name) const {
    if (!name) return nullptr;
    for (CQzIndexGroup* g = firstGroup; g; g = g->next)
        if (plat::GbkCompareNoCase(std::string_view(g->name, strnlen(g->name, 32)), name) == 0) return g;
    return nullptr;
}

// The first match in display order wins, so an equal name in a later group is hidden. The library
// keeps ownership of the result.
CQzIndex* CQzIndexManager::FindIndex(const char* name) const {
    if (!name) return nullptr;
    for (CQzIndexGroup* g = firstGroup; g; g = g->next)
        for (CQzIndex* i = g->first; i; i = i->next)
            if (plat::GbkCompareNoCase(std::string_view(i->name, strnlen(i->name, 16)), name) == 0) return i;
    return nullptr;
}

// Numbers the indicators through all groups: with groups of 3 and 2, n = 4 becomes 1 in the second
// group, its last indicator. Relies on count matching the chain's length.
CQzIndex* CQzIndexManager::GetIndexAt(uint32_t n) const {
    for (CQzIndexGroup* g = firstGroup; g; g = g->next) {
        if (n < g->count) {
            CQzIndex* i = g->first;
            while (n-- && i)
                i = i->next;
            return i;
        }
        n -= g->count;
    }
    return nullptr;
}

uint32_t CQzIndexManager::GetIndexCount() const {
    uint32_t total = 0;
    for (CQzIndexGroup* g = firstGroup; g; g = g->next)
        total += g->count;
    return total;
}

bool CQzIndexManager::GetIndexCopy(const char* name, CQzIndex* target) const {
    const CQzIndex* source = FindIndex(name);
    if (!source) {
        target->SetError(plat::Utf8ToGbk("指标未定义").c_str(), 0, 0);
        return false;
    }
    target->CopyAndCompile(*source);
    return true;
}

void CQzIndexManager::SetFilePaths(std::string systemPath, std::string userPath) {
    systemPath_ = std::move(systemPath);
    userPath_ = std::move(userPath);
}

std::string CQzIndexManager::SystemPath() const {
    return systemPath_.empty() ? std::string("..\\cfg\\QzIndexS.dat") : systemPath_;
}

std::string CQzIndexManager::UserPath() const {
    return userPath_.empty() ? std::string(UserDataPath) + "qzindexu.dat" : userPath_;
}

// After the header each group is its 32-byte name, a 1 before each record and a closing 0. A group
// without matching indicators is still written, so one such group alone gives 11 + 32 + 1 = 44
// bytes.
std::string CQzIndexManager::BuildPlain(bool system) const {
    std::string out(kMagic, sizeof(kMagic));
    PutU32(&out, kVersion);
    for (const CQzIndexGroup* g = firstGroup; g; g = g->next) {
        AppendGroupName(&out, g->name);
        for (const CQzIndex* i = g->first; i; i = i->next) {
            if (((i->flags & INDEX_SYSTEM) != 0) != system) continue;
            out.push_back(1);
            AppendIndexRecord(&out, *i);
        }
        out.push_back(0);
    }
    return out;
}

bool CQzIndexManager::ReadPlain(std::string_view plain, bool merge, int* notCompiled) {
    // Starts behind the header without testing it, so HasHeader must have accepted the text
    // before.
    IndexRecordReader in(plain, sizeof(kMagic) + 4);
    bool whole = true;
    // A rest of fewer than 32 bytes cannot hold a group name; it ends the loop and makes the final
    // AtEnd test fail.
    while (whole && in.Left() >= 32) {
        char name[33] = {};
        in.Read(name, 32);
        CutField(name, 32, kGroupNameMax);
        // Without merge, repeated names become separate groups. With it, groups added earlier in
        // this same pass are found too.
        CQzIndexGroup* group = merge ? FindGroup(name) : nullptr;
        CQzIndexGroup* fresh = nullptr;
        if (!group) {
            fresh = group = new CQzIndexGroup;
            std::memcpy(group->name, name, 32);
        }
        for (;;) {
            uint8_t marker = 0;
            if (!in.ReadByte(&marker)) {
                whole = false; // the group's end marker is missing
                break;
            }
            if (marker == 0) break;
            auto* index = new CQzIndex;
            const auto result = in.ReadIndexRecord(index);
            if (result == IndexRecordReader::RECORD_OK) {
                index->SetError("", 0, 0);
                group->AddIndex(index);
                continue;
            }
            delete index;
            // The reader stands behind the record here, so the next marker can be read. After a
            // damaged one the start of the next is unknown and reading stops.
            if (result == IndexRecordReader::RECORD_NOT_COMPILED) {
                if (notCompiled) ++*notCompiled;
                continue;
            }
            whole = false;
            break;
        }
        // Done even when the group broke off, so the indicators read before the damage stay in the
        // library.
        if (fresh) AddGroup(fresh);
    }
    return whole && in.AtEnd();
}

namespace {
bool HasHeader(std::string_view plain) {
    // The size is tested first, so memcmp does not read past a short text.
    if (plain.size() < sizeof(kMagic) + 4 || std::memcmp(plain.data(), kMagic, sizeof(kMagic)) != 0)
        return false;
    IndexRecordReader r(plain, sizeof(kMagic));
    uint32_t v = 0;
    return r.ReadU32(&v) && v == kVersion;
}
} // namespace

// Adds to whatever the list holds, so loading again needs Clear first. The result is false when
// the user file is missing, cannot be deciphered or has a wrong header, but true when part of its
// records could be read.
bool CQzIndexManager::Load() {
    std::string plain;
    // Set before the first return, so whichever way reading the system file fails, Save leaves
    // that file alone.
    systemUnread_ = true;
    const std::string systemFile = plat::ResolvePath(SystemPath());
    ReleaseDamagedFile(systemFile);
    std::string systemBytes;
    if (!plat::ReadWholeFile(systemFile, &systemBytes) ||
        !CDesEnc(IndexLibraryKey()).DecryptBuffer(systemBytes, &plain)) {
        ReportIndexError("读取系统指标配置文件时出现错误，请重新安装本软件。  ", "错误", kErrorBox);
        return false;
    }
    if (!HasHeader(plain)) {
        ReportIndexError("系统指标配置文件出错，请重新安装本软件。  ", "错误", kErrorBox);
        return false;
    }
    int notCompiled = 0;
    // A system file damaged part-way keeps what was read; its bytes are kept beside it, and it is written
    // over only once the system indicators change (the copy keeps what could not be read).
    const bool systemWhole = ReadPlain(plain, false, &notCompiled);
    // Built from the list and not taken from the file's bytes, so an indicator left out at loading
    // does not count as a change. Group names are part of the image: a new or renamed group counts
    // as one.
    savedSystemPlain_ = BuildPlain(true);
    systemUnread_ = false;

    // The user's file: missing is the usual first start. One that cannot be read whole is kept as it is,
    // with a copy beside it, until the user's indicators change; what could be read of it is used.
    bool ok = true;
    const std::string userFile = plat::ResolvePath(UserPath());
    ReleaseDamagedFile(userFile);
    std::string enciphered;
    // BuildPlain runs when keep is called, so after a partial ReadPlain it includes the user
    // indicators just read.
    auto keep = [&](const char* what) {
        ReportDamagedFile(KeepDamagedFile(userFile, enciphered, what, "自定义指标", BuildPlain(false)));
    };
    if (!plat::ReadWholeFile(userFile, &enciphered)) {
        ok = false;
    } else if (!CDesEnc(IndexLibraryKey()).DecryptBuffer(enciphered, &plain)) {
        keep("无法解密，未能读取其中的自定义指标");
        ok = false;
    } else if (!HasHeader(plain)) {
        keep("格式不对，未能读取其中的自定义指标");
        ok = false;
    } else if (!ReadPlain(plain, true, &notCompiled)) {
        keep("已损坏，只读取了其中完好的自定义指标");
    }
    // Kept against what a save would write now, the user's groups included.
    if (!systemWhole)
        ReportDamagedFile(KeepDamagedFile(systemFile, systemBytes, "已损坏，只读取了其中完好的系统指标",
                                          "系统指标", BuildPlain(true)));
    // The count runs through both files, so the user sees one message at most for them together.
    if (notCompiled > 0)
        ReportIndexError("部分技术分析指标未能导入，这些指标可能是由较新版本的软件所生成。  ", "提示",
                         INDEX_BOX_WARNING_TOPMOST);
    return ok;
}

bool CQzIndexManager::Save() {
    CDesEnc cipher(IndexLibraryKey());
    std::string enciphered;
    const std::string user = BuildPlain(false);
    // A damaged user file waits for the user's indicators to change.
    const bool userWaits = KeepsDamagedFile(plat::ResolvePath(UserPath()), user);
    // The file is written only after enciphering succeeded. A failure returns here, before the
    // system file is touched.
    if (!userWaits && (!cipher.EncryptBuffer(user, &enciphered) ||
                       !plat::WriteFileAtomic(plat::ResolvePath(UserPath()), enciphered))) {
        ReportIndexError("保存指标时出现错误：无法写入文件。  ", "错误", kErrorBox);
        return false;
    }
    const std::string system = BuildPlain(true);
    // Each of these leaves the system file as it is, yet the save counts as done, since the user's
    // part is settled.
    if (systemUnread_ || system == savedSystemPlain_ ||
        KeepsDamagedFile(plat::ResolvePath(SystemPath()), system))
        return true;
    if (!cipher.EncryptBuffer(system, &enciphered) ||
        !plat::WriteFileAtomic(plat::ResolvePath(SystemPath()), enciphered)) {
        ReportIndexError("保存指标时出现错误：打开文件失败。  ", "错误", kErrorBox);
        return false;
    }
    // Set only after the write succeeded, so the next save tries again after a failure.
    savedSystemPlain_ = system;
    return true;
}

bool CQzIndexManager::SaveAsync() {
    // Threads of earlier saves are joined once none runs; the caller may hold the lock, so a running
    // save is never waited for here.
    if (savesRunning_.load() == 0) WaitForSave();
    try {
        // Raised before the thread starts, so a quick save cannot lower it first; the handler
        // below takes it back when no thread came up.
        ++savesRunning_;
        saveThreads_.emplace_back([this] {
            // Waits until the caller lets go of the lock, so the save writes the list as it stands
            // then. The result of Save is not passed on; its failures show only through
            // ReportIndexError.
            lock_.Lock();
            Save();
            lock_.Unlock();
            // Lowered after the unlock, so a count of 0 means that no save thread still needs the
            // lock and joining is brief.
            --savesRunning_;
        });
    } catch (const std::system_error&) {
        --savesRunning_;
        return false;
    }
    return true;
}

// saveThreads_ is changed here and in SaveAsync without the lock, so both must be called from the
// same thread.
void CQzIndexManager::WaitForSave() {
    for (std::thread& t : saveThreads_)
        if (t.joinable()) t.join();
    saveThreads_.clear();
}
