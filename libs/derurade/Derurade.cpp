// The logger library behind the trade log: one file of records (code, time, text) per day and account,
// appended in write order. A file starts with "QHL1"; each record is a 32-bit length of what follows,
// the 32-bit record code, the local time of day as hhmmss (32 bits), then the text bytes (GBK).
// Open walks the records of an existing file: one whose records do not reach its end whole (cut inside a
// record, or damaged there) is not appended to, for a record after the damage could never be read; mode 2
// opens it cut back to its last whole record.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#define LOG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr char kMagic[4] = {'Q', 'H', 'L', '1'};
constexpr uint32_t kMaxText = 1 << 20;

enum ErrorCode : int {
    LOG_OK = 0,
    LOG_BAD_ARGUMENT = 1,
    LOG_CANNOT_OPEN = 2,
    LOG_NOT_A_LOG = 3,
    LOG_NO_MEMORY = 4,
    LOG_DAMAGED_TAIL = 5,
};

// Reads the records from offset 4 of f (of size bytes); the offset just past the last whole record.
long SoundLength(FILE* f, long size) {
    long at = 4;
    std::fseek(f, at, SEEK_SET);
    while (at + 12 <= size) {
        uint32_t head[3];
        if (std::fread(head, 4, 3, f) != 3) break;
        const uint32_t length = head[0], time = head[2];
        const bool timeOfDay = time / 10000 < 24 && time / 100 % 100 < 60 && time % 100 < 60;
        if (length < 8 || length > 8 + kMaxText || !timeOfDay ||
            static_cast<uint64_t>(at) + 4 + length > static_cast<uint64_t>(size))
            break;
        at += 4 + static_cast<long>(length);
        if (std::fseek(f, at, SEEK_SET) != 0) break;
    }
    return at;
}

struct LogFile {
    FILE* f = nullptr;
    std::mutex mutex;
};

uint32_t NowHhmmss() {
    time_t t = time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return static_cast<uint32_t>(tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec);
}

void Write(LogFile* log, int32_t code, const char* const* parts, int count) {
    if (!log || !log->f) return;
    std::string text;
    for (int i = 0; i < count; ++i)
        if (parts[i]) text += parts[i];
    if (text.size() > kMaxText) text.resize(kMaxText);
    uint32_t length = static_cast<uint32_t>(8 + text.size()), time = NowHhmmss();
    std::lock_guard<std::mutex> lock(log->mutex);
    std::fwrite(&length, 4, 1, log->f);
    std::fwrite(&code, 4, 1, log->f);
    std::fwrite(&time, 4, 1, log->f);
    std::fwrite(text.data(), 1, text.size(), log->f);
    std::fflush(log->f); // a record written is a record kept, whatever happens to the program next
}

} // namespace

LOG_EXPORT int GetDllVersion() {
    return 1;
}

LOG_EXPORT int Open(const char* path, int mode, uintptr_t* handle) {
    if (!handle) return LOG_BAD_ARGUMENT;
    *handle = 0;
    if (!path || !*path || (mode != 1 && mode != 2)) return LOG_BAD_ARGUMENT;
    FILE* f = std::fopen(path, "a+b");
    if (!f) return LOG_CANNOT_OPEN;
    // An existing file must be one of ours; a new one gets its mark.
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    if (size == 0) {
        if (std::fwrite(kMagic, 1, 4, f) != 4 || std::fflush(f) != 0) {
            std::fclose(f);
            return LOG_CANNOT_OPEN;
        }
    } else {
        char head[4] = {};
        std::fseek(f, 0, SEEK_SET);
        if (size < 4 || std::fread(head, 1, 4, f) != 4 || std::memcmp(head, kMagic, 4) != 0) {
            std::fclose(f);
            return LOG_NOT_A_LOG;
        }
        const long sound = SoundLength(f, size);
        if (sound != size) {
            if (mode != 2) {
                std::fclose(f);
                return LOG_DAMAGED_TAIL;
            }
            std::fflush(f);
            if (::truncate(path, sound) != 0) {
                std::fclose(f);
                return LOG_CANNOT_OPEN;
            }
        }
        std::fseek(f, 0, SEEK_END);
    }
    auto* log = new (std::nothrow) LogFile;
    if (!log) {
        std::fclose(f);
        return LOG_NO_MEMORY;
    }
    log->f = f;
    *handle = reinterpret_cast<uintptr_t>(log);
    return LOG_OK;
}

LOG_EXPORT void Close(uintptr_t handle) {
    auto* log = reinterpret_cast<LogFile*>(handle);
    if (!log) return;
    if (log->f) std::fclose(log->f);
    delete log;
}

// GBK texts of the error codes.
LOG_EXPORT const char* GetErrorMsg(int code) {
    switch (code) {
    case LOG_OK:
        return "\xb3\xc9\xb9\xa6"; // 成功
    case LOG_BAD_ARGUMENT:
        return "\xb2\xce\xca\xfd\xb4\xed\xce\xf3"; // 参数错误
    case LOG_CANNOT_OPEN:
        return "\xce\xde\xb7\xa8\xb4\xf2\xbf\xaa\xbb\xf2\xb4\xb4\xbd\xa8\xce\xc4\xbc\xfe"; // 无法打开或创建文件
    case LOG_NOT_A_LOG:
        return "\xce\xc4\xbc\xfe\xb2\xbb\xca\xc7\xbd\xbb\xd2\xd7\xc8\xd5\xd6\xbe"; // 文件不是交易日志
    case LOG_NO_MEMORY:
        return "\xc4\xda\xb4\xe6\xb2\xbb\xd7\xe3"; // 内存不足
    case LOG_DAMAGED_TAIL:
        return "\xce\xc4\xbc\xfe\xc4\xa9\xce\xb2\xb5\xc4\xbc\xc7\xc2\xbc\xd2\xd1\xcb\xf0\xbb\xb5"; // 文件末尾的记录已损坏
    default:
        return "\xce\xb4\xd6\xaa\xb4\xed\xce\xf3"; // 未知错误
    }
}

LOG_EXPORT void Log(uintptr_t handle, int32_t code, const char* text, int, int) {
    Write(reinterpret_cast<LogFile*>(handle), code, &text, 1);
}

LOG_EXPORT void Logs(uintptr_t handle, int32_t code, const char* const* texts, int count, int, int) {
    if (count < 0 || !texts) return;
    Write(reinterpret_cast<LogFile*>(handle), code, texts, count);
}
