// The private temporary folder, exclusive temporary files and the atomic file writer.
#include "SafeFiles.h"

#include "Paths.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

// Accepts a bare name of 1 to 64 bytes, so that joining it to a folder cannot lead out of that
// folder. Two dots in a row are refused anywhere, which covers ".." itself but also turns down
// "a..b"; a single leading dot, as in ".x", passes.
bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name == "." || name.find("..") != std::string_view::npos)
        return false;
    for (char ch : name) {
        // Compared as unsigned: where char is signed, bytes of non-ASCII text would be negative,
        // fall below 0x20 and be refused as control characters.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
            c == '>' || c == '|')
            return false;
    }
    return true;
}

namespace {

// A folder of the user's that nobody else may enter; made when missing, narrowed when wider.
bool OwnPrivateFolder(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    // EEXIST from mkdir says only that something has the name. lstat does not follow a link, so a
    // link, a plain file or another user's folder is refused here, before chmod can touch it.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // 077 covers every group and other bit: a folder of mode 0755 leaves 055 and is narrowed to
    // 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
    return true;
}

// A folder to build the private one in: absolute, a real folder, and either the user's or one that
// others cannot change.
bool UsableBase(const std::string& dir) {
    if (dir.empty() || dir[0] != '/') return false;
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // 022 is the write bit of group and others. A folder of another owner passes with mode 0755
    // and fails with 0775.
    return st.st_uid == ::geteuid() || (st.st_mode & 022) == 0;
}

// An unset variable reads as an empty one, which UsableBase refuses, so callers need no separate
// test.
std::string EnvText(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The folder part without its slash: "/a/b" gives "/a", "/b" gives "/", and "b" gives "." so that
// the result can always be opened as a folder.
std::string Parent(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Empty when the path ends with a slash; the writers below take that as a path without a file name
// and fail.
std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr const char kTempMark[] = ".tmp~";

// Temporaries "<name>.tmp~<pid>..." of processes that have ended, found once per target and process.
void RemoveStaleTemps(const std::string& dir, const std::string& name) {
    // Never destroyed: static objects of other units write files while the program ends.
    static auto* mutex = new std::mutex;
    static auto* done = new std::set<std::string>;
    {
        std::lock_guard<std::mutex> lock(*mutex);
        // Marked as done before the scan, and the lock is released first, so a second thread
        // writing the same target goes on without waiting for the folder to be read.
        if (!done->insert(dir + '/' + name).second) return;
    }
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const std::string prefix = name + kTempMark;
    while (dirent* e = ::readdir(d)) {
        std::string_view entry(e->d_name);
        if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) continue;
        char* end = nullptr;
        // strtol stops at the dot after the process id: for the target "a.ini", the entry
        // "a.ini.tmp~812.3f" gives 812. Entries without a number there are left alone, and so are
        // this process's own, which another thread may still be writing.
        long pid = std::strtol(e->d_name + prefix.size(), &end, 10);
        if (end == e->d_name + prefix.size() || pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 delivers nothing and only asks whether the process exists. EPERM means that it
        // runs under another user, so ESRCH alone counts as ended.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string path = dir + '/' + std::string(entry);
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(path.c_str());
    }
    ::closedir(d);
}

// write may take only part of the data, so the loop moves on by what was taken and repeats after a
// signal. A return of zero counts as failure, otherwise the loop could spin forever.
bool WriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A new or renamed entry is part of the folder's own data, so syncing the file alone does not make
// its name last through a power loss.
bool SyncFolder(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// Tries the runtime folder, then the cache folder, then a fresh one under /tmp, and returns the
// first that can be had, ending with a slash. The result is empty when all three fail, and callers
// must check for that.
std::string PrivateTempFolder() {
    const std::string runtime = EnvText("XDG_RUNTIME_DIR");
    if (UsableBase(runtime)) {
        std::string dir = JoinPath(runtime, "xemo");
        if (OwnPrivateFolder(dir)) return dir + '/';
    }
    std::string cache = EnvText("XDG_CACHE_HOME");
    // A relative value is treated like a missing one. If HOME gives no absolute path either, cache
    // stays unusable and UsableBase turns it down below.
    if (cache.empty() || cache[0] != '/') {
        const std::string home = EnvText("HOME");
        if (!home.empty() && home[0] == '/') {
            cache = JoinPath(home, ".cache");
            ::mkdir(cache.c_str(), 0700);
        }
    }
    if (UsableBase(cache)) {
        std::string dir = JoinPath(cache, "xemo");
        // mkdir makes one level at a time, so the outer folder has to be in place before its
        // "tmp".
        if (OwnPrivateFolder(dir) && OwnPrivateFolder(dir + "/tmp")) return dir + "/tmp/";
    }
    // Without a home: a folder of the process's own under the system's temporary folder, which mkdtemp
    // creates with mode 0700 and a name nobody can guess.
    static auto* mutex = new std::mutex;
    static auto* made = new std::string;
    std::lock_guard<std::mutex> lock(*mutex);
    // The folder is made once and its name kept for later calls. After a failed mkdtemp the name
    // stays empty, so the next call tries again.
    if (made->empty()) {
        char pattern[] = "/tmp/xemo-XXXXXX";
        if (::mkdtemp(pattern)) *made = std::string(pattern) + '/';
    }
    return *made;
}

// Returns two lower-case digits per random byte, so RandomHex(8) is 16 characters long; the byte
// 0xA7 becomes "a7".
std::string RandomHex(int bytes) {
    std::string raw(static_cast<size_t>(bytes), '\0');
    size_t got = 0;
    while (got < raw.size()) {
        // getrandom may be interrupted or give fewer bytes than asked for, so the rest is
        // requested until raw is full.
        ssize_t n = ::getrandom(raw.data() + got, raw.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) std::abort(); // a system without a random source cannot make safe names
        got += static_cast<size_t>(n);
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(raw.size() * 2);
    for (unsigned char c : raw) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

uint64_t RandomNumber() {
    // Eight bytes make 16 hex digits, exactly the 64 bits that strtoull can return without
    // overflow.
    return std::strtoull(RandomHex(8).c_str(), nullptr, 16);
}

// Returns a descriptor open for writing, which the caller must close, or -1. The file stays on
// disk until the caller removes it, and path is set only on success.
int CreateExclusiveFile(std::string_view folder, std::string_view prefix, std::string_view suffix,
                        std::string* path) {
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = JoinPath(folder, std::string(prefix) + RandomHex(8) + std::string(suffix));
        // O_EXCL makes the check and the creation one step: a name already present, even as a
        // link, gives EEXIST and another random name is tried. Any other error would recur, so it
        // ends the search.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (path) *path = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// Opens an existing file only, since there is no O_CREAT, and refuses a link as the last
// component. The type is checked on the open descriptor, so the answer concerns the very file that
// will be written.
int OpenForAppendNoFollow(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Resolves links in the last component only, and also returns a target that does not exist yet, so
// a file can be created where a dangling link points. After 40 hops, as in a loop of links, it
// gives back the path reached.
std::string FollowLinks(const std::string& path) {
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        // One byte more than the link's reported length: if readlink fills the whole buffer, the
        // link has grown since lstat and the text may be cut short, so it is not used. A reported
        // size of zero gets 4096 bytes.
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1, '\0');
        ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size()) return p;
        link.resize(static_cast<size_t>(n));
        // A relative link counts from the folder that holds it: "/a/b" pointing to "c" becomes
        // "/a/c".
        p = link[0] == '/' ? link : JoinPath(Parent(p), link);
    }
    return p;
}

// Moves from to to without ever replacing what is there; taken tells an occupied name apart from
// other failures.
bool MoveFileNoReplace(const std::string& from, const std::string& to, bool* taken) {
    if (taken) *taken = false;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) {
        if (taken) *taken = true;
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a second link under the new name, which nothing can hold, then
    // the old name goes.
    struct stat st;
    // The fallback is for regular files alone, as a folder cannot be given a second hard link.
    if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST && taken) *taken = true;
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

// Creates path with the full contents or not at all, and never overwrites. The data goes to a
// temporary file in the same folder, is synced, and only then gets its final name, so no reader
// finds a half-written file under path.
bool WriteNewFile(const std::string& path, std::string_view bytes, bool* taken) {
    if (taken) *taken = false;
    struct stat st;
    // An early way out that saves writing the data; lstat makes a dangling link count as taken
    // too. The name can still be taken after this, which the link call below detects.
    if (::lstat(path.c_str(), &st) == 0) {
        if (taken) *taken = true;
        return false;
    }
    const std::string dir = Parent(path), name = BaseName(path);
    if (name.empty()) return false;
    RemoveStaleTemps(dir, name);
    std::string temp;
    int fd = -1;
    for (int tries = 0; tries < 100 && fd < 0; ++tries) {
        temp = JoinPath(dir, name + kTempMark + std::to_string(::getpid()) + "." + RandomHex(6));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return false;
    const bool written = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    bool ok = false;
    if (written) {
        // link fails with EEXIST instead of replacing, unlike rename. On success the file has two
        // names until the temporary one is unlinked below.
        ok = ::link(temp.c_str(), path.c_str()) == 0;
        if (!ok && errno == EEXIST) {
            if (taken) *taken = true;
        } else if (!ok) {
            ok = MoveFileNoReplace(temp, path, taken); // a file system without hard links
        }
    }
    ::unlink(temp.c_str());
    if (ok) SyncFolder(dir);
    return ok;
}

AtomicFile::~AtomicFile() {
    Abort();
}

bool AtomicFile::Open(std::string_view nativePath, uint32_t newFileMode) {
    // Drops an unfinished earlier write, so one object can be opened again. Commit must follow for
    // the target to change; the destructor discards whatever was not committed.
    Abort();
    failed_ = false;
    // The link itself survives: the temporary is made beside the file it points to, which also
    // keeps the later rename within one folder.
    target_ = FollowLinks(std::string(nativePath));
    const std::string dir = Parent(target_), name = BaseName(target_);
    if (name.empty()) return false;
    RemoveStaleTemps(dir, name);
    struct stat old;
    const bool exists = ::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    for (int tries = 0; tries < 100 && fd_ < 0; ++tries) {
        temp_ = JoinPath(dir, name + kTempMark + std::to_string(::getpid()) + "." + RandomHex(6));
        // Over an existing file the temporary starts at 0600, so it is never more open than the
        // old file before fchmod copies the mode. For a new file, open itself applies the umask to
        // newFileMode.
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     exists ? 0600 : static_cast<mode_t>(newFileMode & 0777));
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        temp_.clear();
        return false;
    }
    if (exists) {
        // The replacement keeps what the user set on the file: its mode and, where the user may set it,
        // its group.
        [[maybe_unused]] int group = ::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
        // Comes after fchown, because a change of owner or group can clear the set-id bits that
        // 07777 includes.
        if (::fchmod(fd_, old.st_mode & 07777) != 0) {
            Abort();
            return false;
        }
    }
    return true;
}

bool AtomicFile::Write(const void* data, size_t size) {
    if (fd_ < 0 || failed_) return false;
    // A failure sticks: later writes are refused and Commit gives up, so a file with a gap never
    // replaces the old one.
    if (size > 0 && !WriteAll(fd_, data, size)) failed_ = true;
    return !failed_;
}

bool AtomicFile::Commit(bool flush) {
    if (fd_ < 0) return false;
    // The data is synced before the rename; otherwise a crash could leave the new name on a file
    // whose contents never reached the disk.
    if (failed_ || (flush && ::fsync(fd_) != 0)) {
        Abort();
        return false;
    }
    int fd = fd_;
    // Cleared before close, so that a later Abort cannot close the same number again after another
    // open has been given it.
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) {
        ::unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    // The temporary name no longer exists, and with temp_ empty the destructor has nothing to
    // unlink.
    temp_.clear();
    // The new file is already in place, so a failed folder sync does not turn the result into
    // false.
    if (flush) SyncFolder(Parent(target_));
    return true;
}

// May be called at any time and repeatedly, since both members are reset; the target is not
// touched.
void AtomicFile::Abort() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

bool WriteFileAtomic(std::string_view path, std::string_view data, bool flush) {
    return WriteFileAtomic(path, data, flush, 0644);
}

bool WriteFileAtomic(std::string_view path, std::string_view data, bool flush, uint32_t newFileMode) {
    AtomicFile file;
    // The steps stop at the first failure, and the destructor of file then removes the temporary.
    return file.Open(ResolvePath(path), newFileMode) && file.Write(data.data(), data.size()) &&
           file.Commit(flush);
}

} // namespace plat
