// File, directory, string, packed-date and guarded-heap helpers of the base library.
#include "BaseLib.h"

#include "platform/Paths.h"
#include "platform/SysTime.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- File wrapper.

namespace {

struct FileMode {
    bool read = false;
    bool write = false;
    bool append = false;
};

// Only the first two characters count here: the letter picks the base mode, any letter other than
// w or a means read, and a '+' right behind it turns on both directions.
FileMode ParseFileMode(const char* mode) {
    FileMode m;
    switch (mode[0]) {
    case 'w': case 'W': m.write = true; break;
    case 'a': case 'A': m.write = true; m.append = true; break;
    default: m.read = true; break;
    }
    if (mode[0] && mode[1] == '+') {
        m.read = true;
        m.write = true;
    }
    return m;
}

} // namespace

int32_t FileOpen(const char* path, const char* mode, int) {
    if (!path || !*path || !mode || !*mode) return -1;
    FileMode m = ParseFileMode(mode);
    int flags = O_CLOEXEC;
    // Every '+' mode lands here, so "r+" also creates a missing file. O_TRUNC is not passed in any
    // mode; a caller that wants to drop old contents calls FileTruncate.
    if (m.read && m.write) flags |= O_RDWR | O_CREAT;
    else if (m.write) flags |= O_WRONLY | O_CREAT;
    else flags |= O_RDONLY;
    std::string native = plat::ResolvePath(path);
    int fd = ::open(native.c_str(), flags, 0644);
    if (fd < 0) return -1;
    struct stat st;
    // A read-only open() succeeds on a directory, so the type has to be checked on the open
    // descriptor.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    // The move to the end happens once, at opening. O_APPEND is not set, so a later FileSeek
    // decides where the next write lands.
    if (m.append) ::lseek(fd, 0, SEEK_END);
    return fd;
}

void FileClose(int32_t handle) {
    if (handle > 0) ::close(handle);
}

int64_t FileSeek(int32_t handle, int64_t distance, int origin) {
    if (handle <= 0) return -1;
    // An unknown origin counts from the start of the file.
    int whence = origin == FILE_CURRENT_POS ? SEEK_CUR : (origin == FILE_END_POS ? SEEK_END : SEEK_SET);
    return ::lseek(handle, distance, whence);
}

// Returns bytes, not items as fread does. End of file gives a short count, while a read error
// gives 0 even when earlier passes had already filled part of the buffer.
uint32_t FileRead(int32_t handle, void* buffer, uint32_t size, uint32_t count) {
    if (handle <= 0 || !buffer) return 0;
    // Multiplied in 64 bits: 65536 items of 65536 bytes would wrap to 0 in 32 bits. A total that
    // the 32-bit result cannot hold is refused before any transfer.
    uint64_t want = static_cast<uint64_t>(size) * count;
    if (want > 0xFFFFFFFFu) return 0;
    uint64_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < want) {
        ssize_t n = ::read(handle, p + done, want - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 0;
        if (n == 0) break;
        done += static_cast<uint64_t>(n);
    }
    return static_cast<uint32_t>(done);
}

uint32_t FileWrite(int32_t handle, const void* buffer, uint32_t size, uint32_t count) {
    if (handle <= 0 || !buffer) return 0;
    uint64_t want = static_cast<uint64_t>(size) * count;
    if (want > 0xFFFFFFFFu) return 0;
    uint64_t done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (done < want) {
        ssize_t n = ::write(handle, p + done, want - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure too; otherwise the loop could spin without
        // progress.
        if (n <= 0) return 0;
        done += static_cast<uint64_t>(n);
    }
    return static_cast<uint32_t>(done);
}

// The result 0 stands for an empty file as well as for a bad handle or a failed fstat.
uint32_t FileGetSize(int32_t handle) {
    struct stat st;
    if (handle <= 0 || ::fstat(handle, &st) != 0) return 0;
    return static_cast<uint32_t>(st.st_size);
}

int64_t FileTruncate(int32_t handle, int64_t length) {
    if (handle <= 0) return -1;
    // Seeking first leaves the file position at the new end, which is also the return value, and a
    // negative length fails here before the file is touched.
    off_t pos = ::lseek(handle, length, SEEK_SET);
    if (pos < 0) return -1;
    if (::ftruncate(handle, length) != 0) return -1;
    return pos;
}

int FileAccess(const char* path, int mode) {
    if (!path) return -1;
    // The mask keeps the write (2) and read (4) bits and drops the execute bit; mode 0 remains a
    // plain test for existence.
    return ::access(plat::ResolvePath(path).c_str(), mode & 6);
}

// ---- Directories.

bool MakePath(const char* path) {
    if (!path || !*path) return false;
    if (plat::PathExists(path)) return true;
    if (std::strlen(path) > 1019) return false;
    std::string p = plat::ResolvePath(path);
    // The loop creates a directory at each slash it meets, so the closing slash is what gets the
    // last component made: "/a/b/" yields "/a", then "/a/b". Starting at index 1 skips the root
    // slash.
    if (p.back() != '/') p += '/';
    for (size_t i = 1; i < p.size(); ++i) {
        if (p[i] != '/') continue;
        std::string prefix = p.substr(0, i);
        if (::access(prefix.c_str(), F_OK) != 0) ::mkdir(prefix.c_str(), 0755);
    }
    return true;
}

bool IsDirectoryPath(const char* path) { return path && plat::DirectoryExists(path); }

// Empties the directory depth first, because rmdir takes only an empty one. Single failures inside
// are not reported; they show up as a failed rmdir and the result 0. A missing directory also
// gives 0.
int DeleteDirectory(const char* path) {
    if (!path) return 0;
    std::string dir = plat::ResolvePath(path);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* ent = ::readdir(d)) {
            if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
            std::string child = dir + "/" + ent->d_name;
            struct stat st;
            // lstat does not follow links, so a link to a directory is unlinked itself and its
            // target keeps its contents.
            if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                DeleteDirectory(child.c_str());
            else
                ::unlink(child.c_str());
        }
        ::closedir(d);
    }
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) return 0;
    return ::rmdir(dir.c_str()) == 0 ? 1 : 0;
}

// ---- Strings.

int CopyAnsiString(std::string_view str, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // One byte is kept back for the terminator: size 8 copies at most 7 bytes. Longer text is cut
    // by bytes, and the count returned leaves out the terminator.
    size_t n = std::min(str.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, str.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// All calls share one buffer, so the result holds only until the next call; text beyond 511 bytes
// is cut.
const char* AnsiStringToStatic(std::string_view str) {
    static char buffer[512];
    CopyAnsiString(str, buffer, sizeof buffer);
    return buffer;
}

namespace {
// Bytes from 128 up, as in UTF-8 text, are not trimmed.
bool IsTrimmed(unsigned char c) { return (c >= 1 && c <= 32) || c == 127; }
} // namespace

char* TrimLeft(char* s) {
    if (!s) return s;
    size_t i = 0;
    while (s[i] && IsTrimmed(static_cast<unsigned char>(s[i]))) ++i;
    // Source and target overlap, hence memmove; the extra byte carries the terminator along.
    if (i) std::memmove(s, s + i, std::strlen(s + i) + 1);
    return s;
}

char* TrimRight(char* s) {
    if (!s) return s;
    size_t n = std::strlen(s);
    while (n > 0 && IsTrimmed(static_cast<unsigned char>(s[n - 1]))) s[--n] = '\0';
    return s;
}

// The right end goes first, so TrimLeft has fewer bytes to move.
char* Trim(char* s) { return TrimLeft(TrimRight(s)); }

std::string EscapeAmpersands(std::string_view str) {
    std::string out;
    out.reserve(str.size() + 4);
    for (char c : str) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

// ---- Numbers and packed dates.

double ScaleRatioToRef(double a, double b, double c) {
    // Written as a negated condition so that a NaN in any argument also returns c.
    if (!(a >= 0.1 && b >= 0.1 && c >= 0.0001 && b <= 1e15)) return c;
    // Shifts b / a by powers of ten until it lies within 0.5 to 5 times c. With a = 2, b = 600, c
    // = 4 the ratio 300 becomes 30, then 3, and 3 / 4 = 0.75 ends the loop.
    double r = b / a;
    // Bounded: the ratio moves by a factor of ten each step and the range 0.5..5 spans one decade.
    for (int i = 0; i < 64; ++i) {
        double q = r / c;
        if (q < 0.5) r *= 10;
        else if (q > 5) r *= 0.1;
        else return r;
    }
    // Reached when scaling cannot help, such as a ratio of 0 from an infinite a.
    return c;
}

// The fields sit in the word from year down to minute, so plain unsigned order is order in time.
int CompareDateTime(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The low 11 bits are hour and minute. Giving a those of b makes two times on one day compare
// equal.
int CompareDate(uint32_t a, uint32_t b) { return CompareDateTime((a & ~0x7FFu) | (b & 0x7FFu), b); }

// Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it gives
// 32.
bool TimeElapsed(uint32_t start, uint32_t now, uint32_t interval) { return now - start >= interval; }

// Returns 0 for Sunday to 6 for Saturday. March counts as month 1, and January and February as
// months 11 and 12 of the year before, which puts the leap day last. For 2024-01-01, m = 11, k =
// 23 and j = 20 give 22, and 22 % 7 = 1, a Monday.
int DayOfWeek(uint32_t t) {
    int year = PackedYear(t), month = PackedMonth(t), day = PackedDay(t);
    int m, y;
    if (month > 2) {
        m = month - 2;
        y = year;
    } else {
        m = month + 10;
        y = year - 1;
    }
    int k = y % 100, j = y / 100;
    int w = ((13 * m - 1) / 5 + day + k + k / 4 + j / 4 - 2 * j) % 7;
    // The term -2 * j can make the sum negative and % keeps the sign: 2000-03-01 gives -32, then
    // -4, then 3, a Wednesday.
    return w < 0 ? w + 7 : w;
}

namespace {
// Days of the month; an invalid month counts 31 so that stepping never stalls.
int MonthLength(int year, int month) { return month >= 1 && month <= 12 ? plat::DaysInMonth(year, month) : 31; }
} // namespace

// Hour and minute are carried over unchanged; December 31 becomes January 1 of the next year.
uint32_t PackedDateAddDay(uint32_t t) {
    int year = PackedYear(t), month = PackedMonth(t), day = PackedDay(t) + 1;
    if (day > MonthLength(year, month)) {
        day = 1;
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    return MakePackedTime(year, month, day, PackedHour(t), PackedMinute(t));
}

// Weeks run from Sunday to Saturday: a Sunday moves on six days, a Saturday stays as it is.
uint32_t PackedWeekEnd(uint32_t t) {
    for (int n = 6 - DayOfWeek(t); n > 0; --n) t = PackedDateAddDay(t);
    return t;
}

// Two days of one week reach the same Saturday even across a month or year end; the shift drops
// the time of day.
bool IsSameWeek(uint32_t a, uint32_t b) { return (PackedWeekEnd(a) >> 11) == (PackedWeekEnd(b) >> 11); }

bool IsSameMonth(uint32_t a, uint32_t b) { return (a >> 16) == (b >> 16); }

bool IsSameQuarter(uint32_t a, uint32_t b) {
    // Maps months 1-3 to 1, 4-6 to 2, 7-9 to 3 and 10-12 to 4.
    return PackedYear(a) == PackedYear(b) && (PackedMonth(a) + 2) / 3 == (PackedMonth(b) + 2) / 3;
}

// ---- Guarded heap. Layout: [u64 size][u32 unused]["$$$$"][user area]["$$$$"].

namespace {

// MemAlloc, BlockOf and MemCheck all rely on this distance between block start and user area; 16
// bytes also keep calloc's alignment for the caller.
constexpr size_t kHead = 16;
constexpr char kGuard[4] = {'$', '$', '$', '$'};
std::atomic<MemFailHook> g_failHook{nullptr};
std::atomic<MemCorruptionHook> g_corruptionHook{nullptr};

unsigned char* BlockOf(const void* p) { return const_cast<unsigned char*>(static_cast<const unsigned char*>(p)) - kHead; }

} // namespace

void* MemAlloc(size_t size) {
    MemFailHook hook = g_failHook.load();
    if (hook && hook(size)) return nullptr;
    // Without this the sum below could wrap and yield a block smaller than asked for.
    if (size > SIZE_MAX - kHead - 4) return nullptr;
    auto* block = static_cast<unsigned char*>(std::calloc(1, kHead + size + 4));
    if (!block) return nullptr;
    uint64_t sz = size;
    std::memcpy(block, &sz, sizeof sz);
    std::memcpy(block + kHead - 4, kGuard, 4);
    // This guard follows the last user byte directly, at any alignment, so it is copied and
    // compared bytewise. For size 5 it fills block offsets 21 to 24.
    std::memcpy(block + kHead + size, kGuard, 4);
    return block + kHead;
}

size_t MemSize(const void* p) {
    if (!p) return 0;
    uint64_t sz;
    std::memcpy(&sz, BlockOf(p), sizeof sz);
    return static_cast<size_t>(sz);
}

bool MemCheck(const void* p) {
    if (!p) return true;
    const unsigned char* block = BlockOf(p);
    // The stored size locates the rear guard, so p must be a pointer that MemAlloc returned and
    // that is not yet freed.
    size_t size = MemSize(p);
    return std::memcmp(block + kHead - 4, kGuard, 4) == 0 && std::memcmp(block + kHead + size, kGuard, 4) == 0;
}

void MemFree(void* p) {
    if (!p) return;
    // The report comes before the free, so the hook can still read the block. A damaged block is
    // released all the same.
    if (!MemCheck(p)) {
        if (MemCorruptionHook hook = g_corruptionHook.load())
            hook(p);
        else
            std::fprintf(stderr, "guarded heap: block %p of %zu bytes was written past its bounds\n", p, MemSize(p));
    }
    std::free(BlockOf(p));
}

// Passing null removes a hook; the atomics let one be exchanged while other threads use the heap.
void SetMemFailHook(MemFailHook hook) { g_failHook.store(hook); }
void SetMemCorruptionHook(MemCorruptionHook hook) { g_corruptionHook.store(hook); }
