// Damaged files kept for the user, and the road of their messages to the owner.
#include "foundation/DamagedFiles.h"

#include "platform/Paths.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

namespace {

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

// The copy's name beside path: <path>.damaged, or .damaged1, .damaged2, ... when an earlier copy of other
// bytes holds the name (an earlier copy is never written over). *same: the name already holds bytes.
std::string AsideName(const std::string& path, const std::string* bytes, bool* same) {
    namespace fs = std::filesystem;
    std::error_code ec;
    *same = false;
    for (int i = 0; i < 100; ++i) {
        const std::string aside = path + ".damaged" + (i ? std::to_string(i) : std::string());
        if (!fs::exists(fs::symlink_status(aside, ec))) return aside;
        std::string held;
        if (bytes && fs::is_regular_file(fs::symlink_status(aside, ec)) && plat::ReadWholeFile(aside, &held) &&
            held == *bytes) {
            *same = true;
            return aside;
        }
    }
    return std::string();
}

} // namespace

std::string KeepDamagedFile(const std::string& path, const std::string& bytes, const std::string& what,
                            const std::string& list, const std::string& loadedImage) {
    {
        std::lock_guard<std::mutex> g(Lock());
        Kept()[path] = loadedImage;
    }
    // The same damage read again finds its copy; another damage gets a copy of its own.
    bool same = false;
    const std::string aside = AsideName(path, &bytes, &same);
    std::string message = "文件 " + path + " " + what;
    if (!aside.empty() && (same || plat::WriteFileAtomic(aside, bytes))) message += "，原文件已另存为 " + aside;
    return message + "。在修改" + list + "之前，该文件不会被改写。";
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

std::string MoveDamagedFileAside(const std::string& path, const std::string& what) {
    std::error_code ec;
    const std::string message = "文件 " + path + " " + what;
    bool same = false;
    const std::string aside = AsideName(path, nullptr, &same);
    if (!aside.empty()) std::filesystem::rename(path, aside, ec);
    return message + (!aside.empty() && !ec ? "，原文件已移至 " + aside + "。" : "。");
}

void SetDamagedFileReporter(std::function<void(const std::string& message)> reporter) {
    std::lock_guard<std::mutex> g(Lock());
    Reporter() = std::move(reporter);
}

void ReportDamagedFile(const std::string& message) {
    if (message.empty()) return;
    std::function<void(const std::string&)> report;
    {
        std::lock_guard<std::mutex> g(Lock());
        report = Reporter();
    }
    if (report)
        report(message);
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}
