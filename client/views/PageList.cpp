// The page list and its order file; every path taken from the index is checked to be a page file.
#include "views/PageList.h"

#include "foundation/UtilData.h"
#include "platform/Paths.h"
#include "views/PageFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

namespace {

// Goes through unsigned char because tolower is undefined for negative values, and a byte above
// 127 may be negative as a plain char.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string IndexPath() {
    return plat::ResolvePath(std::string(UserDataPath) + "qzpage.idx");
}

// Appends a sound page file; one that exists but is not sound goes aside.
bool TakePage(const std::string& path) {
    PageList& l = GetPageList();
    // 259 bytes is the longest path taken, so the 260-byte path field keeps its closing NUL. The
    // count is checked here because the slot is claimed further down without another test.
    if (l.count >= kMaxPageListEntries || path.size() >= 260 || !IsPageFilePath(path)) return false;
    std::string native = plat::ResolvePath(path);
    std::string bytes;
    if (!plat::ReadWholeFile(native, &bytes)) return false;
    DecodedPage d;
    std::string why;
    if (!DecodePageFile(bytes, &d, &why)) {
        SetAsidePageFile(native);
        return false;
    }
    // The slot is claimed only after the file has decoded, so a rejected file leaves no
    // half-filled entry. The zeroing supplies the NUL after both copied strings.
    CPageData& e = l.entries[l.count++];
    std::memset(&e, 0, sizeof(e));
    std::memcpy(e.name, d.name.data(), std::min<size_t>(d.name.size(), 63));
    std::memcpy(e.path, path.data(), path.size());
    return true;
}

// Ignores letter case, so a file the index spells differently is not added a second time by
// ScanFolder.
bool Listed(const std::string& path) {
    const PageList& l = GetPageList();
    for (int i = 0; i < l.count; ++i)
        if (Lower(l.entries[i].path) == Lower(path)) return true;
    return false;
}

bool ScanFolder(const std::string& prefix) {
    bool added = false;
    // Numbers may have gaps: a missing file is skipped and the scan goes on to 63 or until the
    // list is full.
    for (int n = 0; n < kMaxPageFiles && GetPageList().count < kMaxPageListEntries; ++n) {
        std::string path = prefix + "qzpage" + std::to_string(n) + ".qpg";
        if (!plat::FileExists(plat::ResolvePath(path)) || Listed(path)) continue;
        added |= TakePage(path);
    }
    return added;
}

} // namespace

PageList& GetPageList() {
    static PageList list;
    return list;
}

void LoadPageList() {
    PageList& l = GetPageList();
    l.count = 0;
    std::string idx;
    uint32_t version = 0;
    // The version stays 0 when the index is missing or shorter than 4 bytes. The list then comes
    // from the folder scans alone and a new index is written at the end.
    if (plat::ReadWholeFile(IndexPath(), &idx) && idx.size() >= 4) std::memcpy(&version, idx.data(), 4);
    if (version == 1) {
        // Only whole 260-byte fields are read. An index of 624 bytes yields the fields at 4 and
        // 264, and the 100 bytes left over are ignored.
        for (size_t at = 4; at + 260 <= idx.size() && l.count < kMaxPageListEntries; at += 260) {
            std::string path(idx.data() + at, strnlen(idx.data() + at, 260));
            if (!path.empty()) TakePage(path);
        }
    }
    bool added = ScanFolder("..\\cfg\\");
    added |= ScanFolder(UserDataPath);
    if (added || version != 1) WritePageIndex();
}

bool WritePageIndex() {
    const PageList& l = GetPageList();
    std::string out(4, '\0');
    uint32_t one = 1;
    std::memcpy(out.data(), &one, 4);
    for (int i = 0; i < l.count; ++i) {
        char field[260] = {};
        // At most 259 bytes are copied into the zeroed field, so each stored path ends with a NUL
        // and is padded with zeros.
        std::memcpy(field, l.entries[i].path, strnlen(l.entries[i].path, 259));
        out.append(field, sizeof(field));
    }
    return plat::WriteFileAtomic(IndexPath(), out);
}

bool IsSystemPage(const CPageData& e) {
    return std::string(e.path, strnlen(e.path, 260)).find("..\\cfg\\qzpage") != std::string::npos;
}

int DeletePageEntry(int i, const std::string& currentPath) {
    PageList& l = GetPageList();
    if (i < 0 || i >= l.count) return -1;
    const CPageData& e = l.entries[i];
    std::string path(e.path, strnlen(e.path, 260));
    if (IsSystemPage(e) || IsProtectedPagePath(path)) return 1;
    if (Lower(path) == Lower(currentPath)) return 2;
    if (IsPageFilePath(path)) std::remove(plat::ResolvePath(path).c_str());
    // With 5 entries and i = 1, three entries move down. From here on e refers to the page that
    // followed the deleted one. The index file is not rewritten by this call.
    std::memmove(&l.entries[i], &l.entries[i + 1], sizeof(CPageData) * static_cast<size_t>(l.count - i - 1));
    --l.count;
    return 0;
}

bool MovePageEntry(int i, int direction) {
    PageList& l = GetPageList();
    int j = i + (direction < 0 ? -1 : 1);
    if (i < 0 || i >= l.count || j < 0 || j >= l.count) return false;
    std::swap(l.entries[i], l.entries[j]);
    return true;
}

bool PageNameTaken(const std::string& name) {
    const PageList& l = GetPageList();
    for (int i = 0; i < l.count; ++i)
        if (std::string(l.entries[i].name, strnlen(l.entries[i].name, 64)) == name) return true;
    return false;
}

std::string NextUserPagePath() {
    if (GetPageList().count >= kMaxPageListEntries) return {};
    // The files on disk decide, not the list, so the lowest free number is reused after a deletion
    // and an unlisted file is not overwritten.
    for (int n = 0; n < kMaxPageFiles; ++n) {
        std::string path = std::string(UserDataPath) + "qzpage" + std::to_string(n) + ".qpg";
        if (!plat::FileExists(plat::ResolvePath(path))) return path;
    }
    return {};
}
