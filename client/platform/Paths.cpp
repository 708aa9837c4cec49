// Path resolution with case-insensitive look-up, and whole-file helpers.
#include "Paths.h"

#include "Text.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plat {
namespace {

bool Exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

} // namespace

std::string ToNativePath(std::string_view path) {
    std::string p(path);
    bool ascii = true;
    for (char& c : p) {
        if (c == '\\') c = '/';
        if (static_cast<uint8_t>(c) >= 0x80) ascii = false;
    }
    if (!ascii && !IsValidUtf8(p)) p = GbkToUtf8(p);
    // Collapse doubled separators ("dir//name" is accepted as one separator).
    std::string out;
    out.reserve(p.size());
    for (char c : p) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    return out;
}

std::string ResolvePath(std::string_view path) {
    std::string p = ToNativePath(path);
    if (p.empty()) return p;
    if (Exists(p)) return p;

    std::string base;
    size_t pos = 0;
    if (p[0] == '/') {
        base = "/";
        pos = 1;
    }
    std::vector<std::string> parts;
    while (pos <= p.size()) {
        size_t next = p.find('/', pos);
        if (next == std::string::npos) next = p.size();
        parts.emplace_back(p.substr(pos, next - pos));
        pos = next + 1;
    }
    std::string cur = base;
    bool onDisk = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string name = part;
        if (onDisk && !part.empty() && part != "." && part != "..") {
            std::string candidate = cur + part;
            if (!Exists(candidate)) {
                std::string dirPath = cur.empty() ? "." : cur;
                bool found = false;
                if (DIR* d = ::opendir(dirPath.c_str())) {
                    while (dirent* ent = ::readdir(d)) {
                        if (AsciiEqualNoCase(ent->d_name, part)) {
                            name = ent->d_name;
                            found = true;
                            break;
                        }
                    }
                    ::closedir(d);
                }
                if (!found) onDisk = false;
            }
        }
        cur += name;
        if (i + 1 < parts.size()) cur += '/';
    }
    return cur;
}

bool FileExists(std::string_view path) {
    struct stat st;
    return ::stat(ResolvePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::string_view path) {
    struct stat st;
    return ::stat(ResolvePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(std::string_view path) {
    struct stat st;
    return ::stat(ResolvePath(path).c_str(), &st) == 0;
}

std::string CurrentDirectory() {
    std::vector<char> buf(4096);
    if (!::getcwd(buf.data(), buf.size())) return ".";
    return std::string(buf.data());
}

bool SetCurrentDirectory(std::string_view path) { return ::chdir(ResolvePath(path).c_str()) == 0; }

std::string ExecutableFolder() {
    std::vector<char> buf(4096);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return "./";
    std::string p(buf.data(), static_cast<size_t>(n));
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "./" : p.substr(0, slash + 1);
}

std::string JoinPath(std::string_view a, std::string_view b) {
    std::string out(a);
    if (out.empty()) return std::string(b);
    while (!out.empty() && out.back() == '/') out.pop_back();
    size_t skip = 0;
    while (skip < b.size() && b[skip] == '/') ++skip;
    out += '/';
    out.append(b.substr(skip));
    return out;
}

bool ReadWholeFile(std::string_view path, std::string* data) {
    std::string p = ResolvePath(path);
    FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return false;
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (ok && data) *data = std::move(out);
    return ok;
}

} // namespace plat
