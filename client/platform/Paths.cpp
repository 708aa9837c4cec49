// Path resolution with case-insensitive look-up, and whole-file helpers.
#include "Paths.h"

#include "Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plat {
namespace {

bool Exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

int64_t Nanoseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Names of the folders looked into, kept while a folder is unchanged: a look-up of a name that is
// missing (a user file not written yet) lists its folder once, not at every read.
struct Listing {
    int64_t mtimeNs = 0, ctimeNs = 0;
    std::vector<std::string> names;
};
// Never destroyed: objects torn down at exit (the market data saving a snapshot) still resolve paths.
std::mutex& g_listingMutex = *new std::mutex;
std::map<std::string, Listing>& g_listings = *new std::map<std::string, Listing>;

// The folder's entry spelled as part is, ignoring ASCII case; empty when there is none.
std::string FindNoCase(const std::string& folder, const std::string& part) {
    // Kept by absolute name: the current folder can change between look-ups.
    char cwd[4096];
    const std::string dirPath =
        folder[0] == '/' ? folder : std::string(::getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + folder;
    struct stat st;
    if (::stat(dirPath.c_str(), &st) != 0) return {};
    const int64_t mtime = Nanoseconds(st.st_mtim), ctime = Nanoseconds(st.st_ctim);
    std::lock_guard<std::mutex> lock(g_listingMutex);
    auto it = g_listings.find(dirPath);
    if (it == g_listings.end() || it->second.mtimeNs != mtime || it->second.ctimeNs != ctime) {
        Listing listing;
        if (DIR* d = ::opendir(dirPath.c_str())) {
            while (dirent* ent = ::readdir(d))
                listing.names.emplace_back(ent->d_name);
            ::closedir(d);
        }
        // A folder's times move in clock ticks: a listing is kept only once the folder's last change
        // lies a second back, so that a change after the listing always gives the folder other times.
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        if (Nanoseconds(now) - std::max(mtime, ctime) < 1000000000) {
            g_listings.erase(dirPath);
            for (const std::string& name : listing.names)
                if (AsciiEqualNoCase(name, part)) return name;
            return {};
        }
        listing.mtimeNs = mtime;
        listing.ctimeNs = ctime;
        if (g_listings.size() > 256) g_listings.clear();
        it = g_listings.insert_or_assign(dirPath, std::move(listing)).first;
    }
    for (const std::string& name : it->second.names)
        if (AsciiEqualNoCase(name, part)) return name;
    return {};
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
                std::string found = FindNoCase(cur.empty() ? "." : cur, part);
                if (found.empty())
                    onDisk = false;
                else
                    name = std::move(found);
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

bool SetCurrentDirectory(std::string_view path) {
    return ::chdir(ResolvePath(path).c_str()) == 0;
}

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
    while (!out.empty() && out.back() == '/')
        out.pop_back();
    size_t skip = 0;
    while (skip < b.size() && b[skip] == '/')
        ++skip;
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
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (ok && data) *data = std::move(out);
    return ok;
}

} // namespace plat
