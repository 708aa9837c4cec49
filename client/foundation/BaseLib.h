// The base library's free helpers: file wrapper, directories, strings, packed-date arithmetic,
// tick intervals and the guarded heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// ---- File wrapper. A file is an integer handle; an open file is greater than 0, a failed open -1.
enum FileOrigin : int { FILE_BEGIN_POS = 0, FILE_CURRENT_POS = 1, FILE_END_POS = 2 };

// Modes: first character r (default), w (open or create, no truncation) or a (write at the end);
// a '+' in second place opens for reading and writing; 'b' anywhere in the first three is ignored.
int32_t FileOpen(const char* path, const char* mode, int unused = 64);
void FileClose(int32_t handle);
int64_t FileSeek(int32_t handle, int64_t distance, int origin);
uint32_t FileRead(int32_t handle, void* buffer, uint32_t size, uint32_t count);
uint32_t FileWrite(int32_t handle, const void* buffer, uint32_t size, uint32_t count);
uint32_t FileGetSize(int32_t handle);
int64_t FileTruncate(int32_t handle, int64_t length);
int FileAccess(const char* path, int mode); // 0 when accessible (mode 0 exists, 2 write, 4 read)

// ---- Directories.
bool MakePath(const char* path);
int DeleteDirectory(const char* path);
bool IsDirectoryPath(const char* path);

// ---- Strings.
int CopyAnsiString(std::string_view str, char* buffer, int size);
const char* AnsiStringToStatic(std::string_view str);
char* TrimLeft(char* s);
char* TrimRight(char* s);
char* Trim(char* s);
std::string EscapeAmpersands(std::string_view str);

// ---- Numbers and packed date-times (PACKTIME words: minute 0-5, hour 6-10, day 11-15, month 16-19,
// year 20-31).
double ScaleRatioToRef(double a, double b, double c);
int CompareDateTime(uint32_t a, uint32_t b);
int CompareDate(uint32_t a, uint32_t b);
bool TimeElapsed(uint32_t start, uint32_t now, uint32_t interval);
int DayOfWeek(uint32_t t);
uint32_t PackedDateAddDay(uint32_t t);
uint32_t PackedWeekEnd(uint32_t t);
bool IsSameWeek(uint32_t a, uint32_t b);
bool IsSameMonth(uint32_t a, uint32_t b);
bool IsSameQuarter(uint32_t a, uint32_t b);

inline constexpr uint32_t MakePackedTime(int year, int month, int day, int hour = 0, int minute = 0) {
    return (static_cast<uint32_t>(minute) & 0x3F) | ((static_cast<uint32_t>(hour) & 0x1F) << 6) |
           ((static_cast<uint32_t>(day) & 0x1F) << 11) | ((static_cast<uint32_t>(month) & 0xF) << 16) |
           ((static_cast<uint32_t>(year) & 0xFFF) << 20);
}
inline constexpr int PackedMinute(uint32_t t) { return static_cast<int>(t & 0x3F); }
inline constexpr int PackedHour(uint32_t t) { return static_cast<int>((t >> 6) & 0x1F); }
inline constexpr int PackedDay(uint32_t t) { return static_cast<int>((t >> 11) & 0x1F); }
inline constexpr int PackedMonth(uint32_t t) { return static_cast<int>((t >> 16) & 0xF); }
inline constexpr int PackedYear(uint32_t t) { return static_cast<int>(t >> 20); }

// ---- Guarded heap: zero-filled blocks with the guard word "$$$$" directly before and after the
// caller's area. MemFree checks both guards and reports an overwritten one.
void* MemAlloc(size_t size);
void MemFree(void* p);
size_t MemSize(const void* p);
bool MemCheck(const void* p); // both guards intact

// Test hooks: make MemAlloc fail when the hook returns true; receive guard violations.
using MemFailHook = bool (*)(size_t size);
using MemCorruptionHook = void (*)(const void* block);
void SetMemFailHook(MemFailHook hook);
void SetMemCorruptionHook(MemCorruptionHook hook);
