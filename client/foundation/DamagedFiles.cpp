// Damaged files kept for the user, and the road of their messages to the owner.
#include "foundation/DamagedFiles.h"

#include "platform/Ini.h"
#include "platform/IniLines.h"
#include "platform/Paths.h"
#include "platform/SafeFiles.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace {

namespace fs = std::filesystem;

std::mutex& Lock() {
    static std::mutex m;
    return m;
}

// The files kept, by path: the image the program would write from what it read of them.
std::map<std::string, std::string>& Kept() {
    static std::map<std::string, std::string> m;
    return m;
}

std::function<void(const std::string&)>& Reporter() {
    static std::function<void(const std::string&)> f;
    return f;
}

std::set<std::string>& Told() {
    static std::set<std::string> s;
    return s;
}

// Copies beside a file are tried under this many names before giving up.
constexpr int kMaxCopyNames = 10000;

std::string CopyName(const std::string& path, int i) {
    return path + ".damaged" + (i ? std::to_string(i) : std::string());
}

// A path as the user finds it: absolute, without "." and ".." steps.
std::string FullPath(const std::string& path) {
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

// The copy of bytes beside path: the first free name gets them (never written over anything that holds a
// name), or the copy that already holds exactly these bytes is named (and *existed set). Empty when no
// copy can be made.
std::string CopyBeside(const std::string& path, const std::string& bytes, bool* existed = nullptr) {
    std::error_code ec;
    if (existed) *existed = false;
    for (int i = 0; i < kMaxCopyNames; ++i) {
        const std::string copy = CopyName(path, i);
        const fs::file_status st = fs::symlink_status(copy, ec);
        if (fs::exists(st)) {
            std::string held;
            if (fs::is_regular_file(st) && plat::ReadWholeFile(copy, &held) && held == bytes) {
                if (existed) *existed = true;
                return copy;
            }
            continue;
        }
        bool taken = false;
        if (plat::WriteNewFile(copy, bytes, &taken)) return copy;
        if (!taken) return std::string(); // the folder takes no file
    }
    return std::string();
}

std::string Opening(const std::string& path, const std::string& what) {
    return "文件 " + FullPath(path) + " " + what;
}

std::string Saved(const std::string& copy) {
    return copy.empty() ? "，原文件未能另存" : "，原文件已另存为 " + FullPath(copy);
}

} // namespace

std::string KeepDamagedFile(const std::string& path, const std::string& bytes, const std::string& what,
                            const std::string& list, const std::string& loadedImage) {
    {
        std::lock_guard<std::mutex> g(Lock());
        Kept()[path] = loadedImage;
    }
    return Opening(path, what) + Saved(CopyBeside(path, bytes)) + "。在修改" + list +
           "之前，该文件不会被改写。";
}

bool KeepsDamagedFile(const std::string& path, const std::string& image) {
    std::lock_guard<std::mutex> g(Lock());
    auto it = Kept().find(path);
    if (it == Kept().end()) return false;
    if (it->second == image) return true;
    Kept().erase(it);
    return false;
}

void ReleaseDamagedFile(const std::string& path) {
    std::lock_guard<std::mutex> g(Lock());
    Kept().erase(path);
}

std::string CopyDamagedFile(const std::string& path, const std::string& bytes, const std::string& what,
                            std::string* copy) {
    const std::string made = CopyBeside(path, bytes);
    if (copy) *copy = made;
    return Opening(path, what) + Saved(made) + "。";
}

std::string CopyDamagedDownloadOnce(const std::string& path, const std::string& bytes,
                                    const std::string& what) {
    bool existed = false;
    const std::string made = CopyBeside(path, bytes, &existed);
    if (existed) return std::string();
    return Opening(path, what) + Saved(made) + "。";
}

namespace {

std::string KeepIniFile(const std::string& path, int badValues, bool keyed,
                        const std::vector<IniBadValue>* mend) {
    const std::string native = plat::ResolvePath(path);
    const int lines = static_cast<int>(plat::IniUnreadableLines(native, keyed).size());
    std::string bytes;
    if (lines + badValues <= 0 || !plat::ReadWholeFile(native, &bytes)) return std::string();
    const std::string copy = CopyBeside(native, bytes);
    // Once the copy holds them, the lines that cannot be read leave the file, and the values that
    // cannot be used are mended there: it is told once.
    if (!copy.empty() && lines > 0) plat::IniDropUnreadableLines(native, keyed);
    if (!copy.empty() && mend && !mend->empty()) {
        plat::IniEdit edit(native);
        for (const IniBadValue& v : *mend)
            edit.Write(v.section.c_str(), v.key.c_str(), v.mended.empty() ? nullptr : v.mended.c_str());
        edit.Commit();
    }
    return Opening(native, "有 " + std::to_string(lines + badValues) + " 处无法读取，已改用默认设置") +
           Saved(copy) + "。";
}

} // namespace

std::string KeepDamagedIniFile(const std::string& path, int badValues, bool keyed) {
    return KeepIniFile(path, badValues, keyed, nullptr);
}

std::string KeepDamagedIniFile(const std::string& path, const std::vector<IniBadValue>& badValues,
                               bool keyed) {
    return KeepIniFile(path, static_cast<int>(badValues.size()), keyed, &badValues);
}

std::string MoveDamagedFileAside(const std::string& path, const std::string& what) {
    const std::string message = Opening(path, what);
    std::error_code ec;
    for (int i = 0; i < kMaxCopyNames; ++i) {
        const std::string copy = CopyName(path, i);
        if (fs::exists(fs::symlink_status(copy, ec))) continue;
        bool taken = false;
        if (plat::MoveFileNoReplace(path, copy, &taken)) {
            // The file is gone from its name: a message like this one told before was of another damage.
            const std::string moved = message + "，原文件已移至 " + FullPath(copy) + "。";
            std::lock_guard<std::mutex> g(Lock());
            Told().erase(moved);
            return moved;
        }
        if (!taken) break;
    }
    return message + "，原文件未能移开，仍在原处。";
}

std::vector<std::string> RestoreShippedFiles() {
    std::vector<std::string> told;
    std::error_code ec;
    const fs::path copies = plat::ResolvePath("..\\shipped\\cfg");
    if (!fs::is_directory(copies, ec)) return told;
    for (auto it = fs::recursive_directory_iterator(copies, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string relative = fs::relative(it->path(), copies, ec).string();
        if (ec || relative.empty()) continue;
        for (char& c : relative)
            if (c == '/') c = '\\';
        const std::string target = plat::ResolvePath("..\\cfg\\" + relative);
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        std::string bytes;
        if (!plat::ReadWholeFile(it->path().string(), &bytes)) continue;
        fs::create_directories(fs::path(target).parent_path(), ec);
        if (plat::WriteNewFile(target, bytes))
            told.push_back("文件 " + FullPath(target) + " 不存在，已从安装时的副本恢复。");
    }
    return told;
}

void SetDamagedFileReporter(std::function<void(const std::string& message)> reporter) {
    std::lock_guard<std::mutex> g(Lock());
    Reporter() = std::move(reporter);
    Told().clear();
}

void ReportDamagedFile(const std::string& message) {
    if (message.empty()) return;
    std::function<void(const std::string&)> report;
    {
        std::lock_guard<std::mutex> g(Lock());
        if (!Told().insert(message).second) return;
        report = Reporter();
    }
    if (report)
        report(message);
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}
