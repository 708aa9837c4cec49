// File helpers of the info client: names that come from the server checked before they become file
// names, the per-security files of a market, whole-file reads and writes, and the refusal log.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TMarketData;

// A plain file name: not empty, shorter than 64 bytes, no path separator, drive colon, "..", control
// character, and not "." alone.
bool IsSafeFileName(std::string_view name);
// The text of a fixed-width field up to its first NUL.
std::string FieldText(const char* field, size_t width);

// <user>data\<market>\<folder>\<code><suffix>, or empty (and logged) when the code is not a plain name
// or the market has no safe folder. The folder is created when create is set.
std::string SecurityFile(const TMarketData& md, const char* folder, std::string_view code, const char* suffix,
                         bool create);

// A name-table reply (or one packet of one) is taken only when it goes on where the records held so far
// end (the range asked for) and stays within the total it gives itself; otherwise why tells the refusal.
bool NameTableReplyFits(uint16_t first, uint16_t count, uint16_t total, int64_t held, std::string* why);

// Refusals of server input (bad names, malformed replies): kept for the status and tests, also on stderr.
void LogNetRefusal(const std::string& text);
std::vector<std::string> NetRefusals();
void ClearNetRefusals();

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
// Opens a program path (backslash form) with an fopen mode.
FilePtr OpenFile(const std::string& path, const char* mode);
bool ReadFileData(const std::string& path, std::string* data);
bool WriteFileData(const std::string& path, std::string_view data);
bool RemoveFile(const std::string& path);
int64_t FileSizeOf(const std::string& path); // -1 when missing
// Last-write time as Unix seconds; false when missing.
bool FileMTime(const std::string& path, int64_t* unixSeconds);
bool SetFileMTime(const std::string& path, int64_t unixSeconds);
bool MakeFolderOf(const std::string& path);
