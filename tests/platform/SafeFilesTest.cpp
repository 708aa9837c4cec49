// Files that another local user, a planted link or a crash cannot hurt: the private temporary folder,
// exclusive temporary files, and whole-file writes that keep permissions, write through links, reach
// the disk and clean up after writers that died.
#include "platform/SafeFiles.h"
#include "platform/Ini.h"
#include "platform/Paths.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Points the runtime and cache folders of the session into a test folder for the test's length.
class SessionFolders {
public:
    explicit SessionFolders(const TempDir& dir) {
        Save("XDG_RUNTIME_DIR", runtime_);
        Save("XDG_CACHE_HOME", cache_);
        std::filesystem::create_directories(dir.File("run"));
        std::filesystem::create_directories(dir.File("cache"));
        ::chmod(dir.File("run").c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", dir.File("run").c_str(), 1);
        setenv("XDG_CACHE_HOME", dir.File("cache").c_str(), 1);
    }
    ~SessionFolders() {
        Restore("XDG_RUNTIME_DIR", runtime_);
        Restore("XDG_CACHE_HOME", cache_);
    }

private:
    struct Saved {
        bool set = false;
        std::string value;
    };
    static void Save(const char* name, Saved& s) {
        const char* v = std::getenv(name);
        s.set = v != nullptr;
        if (v) s.value = v;
    }
    static void Restore(const char* name, const Saved& s) {
        if (s.set)
            setenv(name, s.value.c_str(), 1);
        else
            unsetenv(name);
    }
    Saved runtime_, cache_;
};

// A process id that is certainly not running any more.
pid_t EndedProcess() {
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(SafeFiles, PrivateTemporaryFolderIsTheUsersAloneAndNarrowedWhenWider) {
    TempDir dir;
    SessionFolders session(dir);
    const std::string folder = plat::PrivateTempFolder();
    EXPECT_EQ(folder, dir.File("run") + "/xemo/");
    EXPECT_EQ(ModeOf(folder), 0700u);
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(plat::PrivateTempFolder(), folder);
    EXPECT_EQ(ModeOf(folder), 0700u);
}

TEST(SafeFiles, PlantedOrForeignFoldersAreNotUsedAsTheTemporaryFolder) {
    TempDir dir;
    SessionFolders session(dir);
    std::filesystem::create_directories(dir.File("victim"));
    // A link planted where the runtime folder's private folder goes: the cache folder serves instead,
    // and nothing lands in the link's target.
    ASSERT_EQ(::symlink(dir.File("victim").c_str(), dir.File("run/xemo").c_str()), 0);
    EXPECT_EQ(plat::PrivateTempFolder(), dir.File("cache") + "/xemo/tmp/");
    EXPECT_TRUE(IsLink(dir.File("run/xemo")));
    EXPECT_EQ(ModeOf(dir.File("cache/xemo/tmp")), 0700u);
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("victim")));
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a folder of another user";
    // A folder of another user in the cache folder's place: the process's own folder serves instead.
    ASSERT_EQ(::chown(dir.File("cache/xemo").c_str(), 4242, 4242), 0);
    const std::string own = plat::PrivateTempFolder();
    EXPECT_EQ(own.rfind("/tmp/xemo-", 0), 0u) << own;
    // mkdtemp makes up the last six characters of the name: the whole name is "xemo-" and those six.
    EXPECT_EQ(own.size(), std::string("/tmp/xemo-123456/").size()) << own;
    EXPECT_EQ(ModeOf(own), 0700u);
    EXPECT_EQ(plat::PrivateTempFolder(), own);
}

TEST(SafeFiles, ExclusiveFilesHaveFreshNamesAndNeverFollowLinks) {
    TempDir dir;
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        std::string path;
        int fd = plat::CreateExclusiveFile(dir.Path(), "sortdata-", ".tmp", &path);
        ASSERT_GE(fd, 0);
        ::close(fd);
        EXPECT_EQ(ModeOf(path), 0600u);
        EXPECT_EQ(path.size(), dir.Path().size() + 1 + 9 + 16 + 4) << path;
        names.insert(path);
    }
    EXPECT_EQ(names.size(), 20u);
    dir.Write("victim", "keep");
    ASSERT_EQ(::symlink(dir.File("victim").c_str(), dir.File("planted").c_str()), 0);
    EXPECT_LT(plat::OpenForAppendNoFollow(dir.File("planted")), 0);
    EXPECT_EQ(dir.Read("victim"), "keep");
}

TEST(SafeFiles, WholeFileWritesKeepModesAndWriteThroughLinks) {
    TempDir dir;
    dir.Write("private.ini", "[A]\r\nk=1\r\n");
    ::chmod(dir.File("private.ini").c_str(), 0600);
    ASSERT_TRUE(plat::IniWriteString("A", "k", "2", dir.File("private.ini")));
    EXPECT_EQ(ModeOf(dir.File("private.ini")), 0600u);
    dir.Write("shared.dat", "old");
    ::chmod(dir.File("shared.dat").c_str(), 0664);
    ASSERT_TRUE(plat::WriteFileAtomic(dir.File("shared.dat"), "new"));
    EXPECT_EQ(ModeOf(dir.File("shared.dat")), 0664u);
    // A settings file kept elsewhere and linked into the folder stays linked; its target changes.
    std::filesystem::create_directories(dir.File("elsewhere"));
    dir.Write("elsewhere/Setting.ini", "[Parameter]\r\nDownEach=0\r\n");
    ASSERT_EQ(::symlink("elsewhere/Setting.ini", dir.File("Setting.ini").c_str()), 0);
    ASSERT_TRUE(plat::IniWriteString("Parameter", "DownEach", "1", dir.File("Setting.ini")));
    EXPECT_TRUE(IsLink(dir.File("Setting.ini")));
    EXPECT_EQ(dir.Read("elsewhere/Setting.ini"), "[Parameter]\r\nDownEach=1\r\n");
}

TEST(SafeFiles, NewServerFilesAreReadableByTheirOwnerAlone) {
    TempDir dir;
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(plat::IniWriteString("Server", "UserName", "demo", dir.File("Server.ini")));
    ASSERT_TRUE(plat::IniWriteString("Server", "UserName", "demo", dir.File("demoSERVER.INI")));
    ASSERT_TRUE(plat::IniWriteString("Parameter", "DownEach", "1", dir.File("Setting.ini")));
    ::umask(mask);
    EXPECT_EQ(ModeOf(dir.File("Server.ini")), 0600u);
    EXPECT_EQ(ModeOf(dir.File("Setting.ini")), 0644u);
    // A file that only ends with the name is not a server file.
    EXPECT_EQ(ModeOf(dir.File("demoSERVER.INI")), 0644u);
}

TEST(SafeFiles, PlantedLinksAtTemporaryNamesLeaveTheirTargetsUntouched) {
    TempDir dir;
    dir.Write("victim", "keep");
    dir.Write("Server.ini", "[Server]\r\nUserName=demo\r\n");
    // The names the writer once used, and names of every writer of this process: none is opened.
    for (const std::string& name : {"Server.ini.tmp~" + std::to_string(::getpid()),
                                    std::string("Server.ini.tmp"), std::string("updt.tmp")})
        ASSERT_EQ(::symlink(dir.File("victim").c_str(), dir.File(name).c_str()), 0);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(
            plat::IniWriteString("Server", "Port", std::to_string(i).c_str(), dir.File("Server.ini")));
    EXPECT_EQ(dir.Read("victim"), "keep");
    EXPECT_EQ(plat::IniReadInt("Server", "Port", -1, dir.File("Server.ini")), 19);
}

TEST(SafeFiles, UnfinishedWritesLeaveTheOldFileAndTemporariesOfEndedWritersGo) {
    TempDir dir;
    dir.Write("a.ini", "old");
    {
        plat::AtomicFile f;
        ASSERT_TRUE(f.Open(dir.File("a.ini")));
        ASSERT_TRUE(f.Write("new", 3));
    } // not committed, as when the program fails half-way
    EXPECT_EQ(dir.Read("a.ini"), "old");
    // Leftovers of a writer that was killed go at the next write of the same file; those of a running
    // process and of other files stay.
    const std::string dead = std::to_string(EndedProcess());
    dir.Write("b.ini", "b");
    dir.Write("b.ini.tmp~" + dead + ".0a1b2c", "stale");
    dir.Write("b.ini.tmp~" + dead, "stale, older form");
    dir.Write("b.ini.tmp~1.0a1b2c", "pid 1 is running");
    dir.Write("c.ini.tmp~" + dead + ".0a1b2c", "another file's");
    ASSERT_TRUE(plat::WriteFileAtomic(dir.File("b.ini"), "b2"));
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"a.ini", "b.ini", "b.ini.tmp~1.0a1b2c",
                                           "c.ini.tmp~" + dead + ".0a1b2c"}));
    EXPECT_EQ(dir.Read("b.ini"), "b2");
}

TEST(SafeFiles, OnlyAPlainNameFromOutsideMayNameAFile) {
    const std::string longest(64, 'a');
    const struct {
        std::string name;
        bool plain;
    } cases[] = {
        {"cu2606", true},
        {"cu260621.sto", true},
        {"SR609C5500", true},
        {longest, true},
        {longest + "a", false},
        {"", false},
        {".", false},
        {"..", false},
        {"..\\..\\..\\x", false},
        {"../x", false},
        {"a..b", false},
        {"a/b", false},
        {"a\\b", false},
        {"c:x", false},
        {"a*b", false},
        {"a?b", false},
        {"a|b", false},
        {"a\"b", false},
        {"a<b>", false},
        {"a\tb", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::IsPlainFileName(c.name), c.plain) << c.name;
}

} // namespace

// A new name never takes what is there: a file, a folder, a link (even one pointing nowhere); the file
// that was to move stays where it was.
TEST(SafeFiles, NewNamesNeverTakeWhatIsThere) {
    TempDir dir;
    dir.Write("old", "the file");
    dir.Write("taken", "someone else's");
    std::filesystem::create_directory(dir.File("folder"));
    ASSERT_EQ(::symlink(dir.File("nowhere").c_str(), dir.File("link").c_str()), 0);
    for (const char* name : {"taken", "folder", "link"}) {
        SCOPED_TRACE(name);
        bool taken = false;
        EXPECT_FALSE(plat::WriteNewFile(dir.File(name), "new bytes", &taken));
        EXPECT_TRUE(taken);
        taken = false;
        EXPECT_FALSE(plat::MoveFileNoReplace(dir.File("old"), dir.File(name), &taken));
        EXPECT_TRUE(taken);
        EXPECT_EQ(dir.Read("old"), "the file");
    }
    EXPECT_EQ(dir.Read("taken"), "someone else's");
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("folder")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere")));

    EXPECT_TRUE(plat::WriteNewFile(dir.File("copy"), "new bytes"));
    EXPECT_EQ(dir.Read("copy"), "new bytes");
    EXPECT_TRUE(plat::MoveFileNoReplace(dir.File("old"), dir.File("moved")));
    EXPECT_EQ(dir.Read("moved"), "the file");
    EXPECT_FALSE(std::filesystem::exists(dir.File("old")));
    // Nothing of the writing is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path()))
        ++entries;
    EXPECT_EQ(entries, 5); // taken, folder, link, copy and moved: no temporary
}
