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

} // namespace

std::string KeepDamagedFile(const std::string& path, const std::string& bytes, const std::string& what,
                            const std::string& list, const std::string& loadedImage) {
    {
        std::lock_guard<std::mutex> g(Lock());
        Kept()[path] = loadedImage;
    }
    const std::string aside = path + ".damaged";
    std::string message = "文件 " + path + " " + what;
    if (plat::WriteFileAtomic(aside, bytes)) message += "，原文件已另存为 " + aside;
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
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string message = "文件 " + path + " " + what;
    for (int i = 0; i < 100; ++i) {
        const std::string aside = path + ".damaged" + (i ? std::to_string(i) : std::string());
        if (fs::exists(fs::symlink_status(aside, ec))) continue;
        fs::rename(path, aside, ec);
        if (!ec) return message + "，原文件已移至 " + aside + "。";
        break;
    }
    return message + "。";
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
