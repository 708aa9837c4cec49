// Starting programs by argument vector, disk space, write probes and the program's own path.
#include "platform/System.h"

#include "TempDir.h"
#include "platform/Window.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(SystemTest, ArgumentsReachTheProgramLiterallyWithoutAShell) {
    TempDir dir;
    std::string odd = dir.File("a; touch injected $(id) `x` *");
    ASSERT_TRUE(plat::StartProcess("/usr/bin/touch", {odd}));
    EXPECT_TRUE(plat::RunUntil([&] { return std::filesystem::exists(odd); }, 5000));
    EXPECT_FALSE(std::filesystem::exists("injected"));
}

TEST(SystemTest, MissingOrNonExecutableProgramDoesNotStart) {
    TempDir dir;
    dir.Write("plain", "not a program");
    std::filesystem::permissions(dir.File("plain"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(plat::StartProcess(dir.File("missing"), {}));
    EXPECT_FALSE(plat::StartProcess(dir.File("plain"), {}));
    EXPECT_FALSE(plat::StartProcess("", {}));
}

TEST(SystemTest, DiskFreeBytesOfAnExistingFolder) {
    TempDir dir;
    uint64_t freeBytes = 0;
    EXPECT_TRUE(plat::DiskFreeBytes(dir.Path(), &freeBytes));
    EXPECT_GT(freeBytes, 0u);
    EXPECT_FALSE(plat::DiskFreeBytes(dir.File("no/such/folder"), &freeBytes));
}

// The volume of a folder is the folder its file system is mounted on: a leading part of the folder's path,
// on the folder's device, whose parent (unless it is the root) lies on another device.
TEST(SystemTest, VolumeOfAFolderIsTheMountPointItLiesUnder) {
    TempDir dir;
    dir.Write("a/b/file", "x");
    struct Case {
        std::string path;
    } cases[] = {{dir.Path()}, {dir.File("a/b")}, {dir.File("a/b/file")}, {"/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string v = plat::VolumeOfPath(c.path);
        ASSERT_FALSE(v.empty());
        const std::string real = std::filesystem::canonical(c.path).string();
        EXPECT_EQ(real.compare(0, v.size(), v), 0) << v;
        struct stat in {}, at {}, up {};
        ASSERT_EQ(::stat(real.c_str(), &in), 0);
        ASSERT_EQ(::stat(v.c_str(), &at), 0);
        EXPECT_EQ(in.st_dev, at.st_dev);
        if (v != "/") {
            ASSERT_EQ(::stat(std::filesystem::path(v).parent_path().c_str(), &up), 0);
            EXPECT_NE(up.st_dev, at.st_dev);
        }
    }
    EXPECT_EQ(plat::VolumeOfPath("/"), "/");
    EXPECT_EQ(plat::VolumeOfPath(dir.File("no/such/folder")), "");
}

TEST(SystemTest, WriteProbeLeavesNothingBehind) {
    TempDir dir;
    EXPECT_TRUE(plat::ProbeWriteAccess(dir.File("___wt___.dat")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("___wt___.dat")));
    EXPECT_FALSE(plat::ProbeWriteAccess(dir.File("no/such/folder/x.dat")));
}

// Whatever stands under the probe's name (a link to a file, a dangling link, a folder, a file) is left as
// it was, and the probe still proves the folder writable; nothing of the probe's own stays behind.
TEST(SystemTest, WriteProbeFollowsNoLinkAndTouchesNothingThere) {
    struct Case {
        const char* what;
        std::function<void(TempDir&)> plant;
    } cases[] = {
        {"a link to a file", [](TempDir& d) { std::filesystem::create_symlink(d.File("target.txt"), d.File("p.dat")); }},
        {"a dangling link", [](TempDir& d) { std::filesystem::create_symlink(d.File("gone.txt"), d.File("p.dat")); }},
        {"a folder", [](TempDir& d) { std::filesystem::create_directory(d.File("p.dat")); }},
        {"a file", [](TempDir& d) { std::ofstream(d.File("p.dat")) << "mine"; }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::ofstream(dir.File("target.txt")) << "keep me";
        c.plant(dir);
        const auto before = std::filesystem::symlink_status(dir.File("p.dat")).type();
        EXPECT_TRUE(plat::ProbeWriteAccess(dir.File("p.dat"))) << c.what;
        EXPECT_EQ(dir.Read("target.txt"), "keep me") << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir.File("gone.txt"))) << c.what;
        EXPECT_EQ(std::filesystem::symlink_status(dir.File("p.dat")).type(), before) << c.what;
        int entries = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path()))
            ++entries;
        EXPECT_EQ(entries, 2) << c.what; // the target and what was planted
    }
}

TEST(SystemTest, ProgramPathIsTheRunningExecutable) {
    std::string path = plat::ProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

} // namespace

TEST(SystemTest, OnlyWebAndMailAddressesAreOpened) {
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"http://127.0.0.1/news", true},
        {"https://example.invalid/a?b=1", true},
        {"mailto:support@example.invalid", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"ftp://example.invalid/x", false},
        {"http://", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::IsOpenableUrl(c.url), c.ok) << c.url;
    EXPECT_FALSE(plat::OpenUrl("file:///etc/passwd"));
}

TEST(SystemTest, AFolderIsOpenedByItsAbsoluteAddress) {
    TempDir dir;
    const std::filesystem::path user = std::filesystem::path(dir.Path()) / "user";
    std::filesystem::create_directories(user / "sub");
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(user / "sub");
    // A folder named relative to the current one, as the user folder is: the address names it absolutely.
    const std::string relative = plat::FolderAddress("../");
    std::filesystem::current_path(was);
    EXPECT_EQ(relative, "file://" + std::filesystem::canonical(user).string());
    EXPECT_EQ(plat::FolderAddress((user / "sub").string()), "file://" + (user / "sub").lexically_normal().string());
    // A file or nothing at all is no folder.
    std::ofstream(user / "file.txt") << "x";
    EXPECT_EQ(plat::FolderAddress((user / "file.txt").string()), "");
    EXPECT_EQ(plat::FolderAddress((user / "missing").string()), "");
    EXPECT_EQ(plat::FolderAddress(""), "");
}
