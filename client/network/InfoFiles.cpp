// File helpers of the info client.
#include "InfoFiles.h"

#include "foundation/BaseLib.h"
#include "marketdata/MarketData.h"
#include "platform/Paths.h"
#include "platform/SafeFiles.h"

#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <utime.h>

namespace {
// Guards g_refusals, which the three refusal functions below share; LogNetRefusal also holds it
// while it writes to stderr.
std::mutex g_logMutex;
std::vector<std::string> g_refusals;
} // namespace

bool IsSafeFileName(std::string_view name) {
    return name.size() < 64 && plat::IsPlainFileName(name);
}

std::string FieldText(const char* field, size_t width) {
    // strnlen stops at width, so a field filled to its last byte with no NUL is taken whole and
    // nothing past it is read.
    return std::string(field, strnlen(field, width));
}

std::string SecurityFile(const TMarketData& md, const char* folder, std::string_view code, const char* suffix,
                         bool create) {
    std::string base = md.DataFolder();
    // An empty result is the failure signal: the open, read, write and remove helpers below all
    // fail on an empty path.
    if (base.empty()) {
        LogNetRefusal("market folder name refused: " + md.ShortName());
        return std::string();
    }
    // The code is checked before it is joined to a path and before a folder is created, so a
    // refused code leaves nothing on disk.
    if (!IsSafeFileName(code)) {
        LogNetRefusal("security code refused as a file name: " + std::string(code));
        return std::string();
    }
    std::string dir = base + folder;
    if (create) MakePath(plat::ResolvePath(dir).c_str());
    return dir + "\\" + std::string(code) + suffix;
}

bool NameTableReplyFits(uint16_t first, uint16_t count, uint16_t total, int64_t held, std::string* why) {
    // Both a gap and an overlap are refused: with 40 records held, only a reply starting at 40
    // goes on.
    if (first != held) {
        *why = "name-table reply from record " + std::to_string(first) + " where record " +
               std::to_string(held) + " was asked for";
        return false;
    }
    // The sum is an int, so 65535 + 1 gives 65536 and does not wrap to 0. With a total of 150, 50
    // records from 100 fit and 51 do not.
    if (static_cast<int>(first) + count > total) {
        *why = "name-table reply of records " + std::to_string(first) + " to " +
               std::to_string(static_cast<int>(first) + count - 1) + " past its total of " +
               std::to_string(total);
        return false;
    }
    return true;
}

void LogNetRefusal(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    // Once 1000 entries are held, further refusals go to stderr only, until ClearNetRefusals
    // empties the list.
    if (g_refusals.size() < 1000) g_refusals.push_back(text);
    std::fprintf(stderr, "info client: %s\n", text.c_str());
}

std::vector<std::string> NetRefusals() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_refusals;
}

void ClearNetRefusals() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_refusals.clear();
}

FilePtr OpenFile(const std::string& path, const char* mode) {
    if (path.empty()) return FilePtr();
    return FilePtr(std::fopen(plat::ResolvePath(path).c_str(), mode));
}

bool ReadFileData(const std::string& path, std::string* data) {
    return !path.empty() && plat::ReadWholeFile(plat::ResolvePath(path), data);
}

bool WriteFileData(const std::string& path, std::string_view data) {
    if (path.empty()) return false;
    MakeFolderOf(path);
    return plat::WriteFileAtomic(plat::ResolvePath(path), data, false);
}

bool RemoveFile(const std::string& path) {
    return !path.empty() && std::remove(plat::ResolvePath(path).c_str()) == 0;
}

int64_t FileSizeOf(const std::string& path) {
    struct stat st {};
    // Anything but a regular file, such as a folder, also gives -1, while an empty file gives 0.
    if (path.empty() || stat(plat::ResolvePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool FileMTime(const std::string& path, int64_t* unixSeconds) {
    struct stat st {};
    // On failure *unixSeconds keeps its old value. Unlike FileSizeOf, this accepts folders too.
    if (path.empty() || stat(plat::ResolvePath(path).c_str(), &st) != 0) return false;
    *unixSeconds = static_cast<int64_t>(st.st_mtime);
    return true;
}

bool SetFileMTime(const std::string& path, int64_t unixSeconds) {
    utimbuf t{static_cast<time_t>(unixSeconds), static_cast<time_t>(unixSeconds)};
    return !path.empty() && utime(plat::ResolvePath(path).c_str(), &t) == 0;
}

bool MakeFolderOf(const std::string& path) {
    std::string native = plat::ResolvePath(path);
    size_t slash = native.rfind('/');
    // A bare file name has no folder part to create, which counts as success.
    if (slash == std::string::npos) return true;
    return MakePath(native.substr(0, slash).c_str());
}
