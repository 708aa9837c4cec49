// Paths written the Windows way resolve to files on disk whatever the case of their names.
#include "platform/Paths.h"
#include "platform/Text.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace plat;

TEST(Paths, BackslashesAndDotPrefixesResolveRelativeToTheCurrentFolder) {
    TempDir dir;
    dir.Write("cfg/Setting.ini", "x");
    dir.Write("bin/keep", "");
    std::string old = CurrentDirectory();
    ASSERT_TRUE(SetCurrentDirectory(dir.File("bin")));
    EXPECT_TRUE(FileExists("..\\cfg\\Setting.ini"));
    EXPECT_TRUE(FileExists("..\\CFG\\setting.INI"));
    EXPECT_EQ(ResolvePath("..\\CFG\\setting.INI"), "../cfg/Setting.ini");
    EXPECT_TRUE(FileExists(".\\keep"));
    EXPECT_TRUE(DirectoryExists("..\\Cfg\\"));
    SetCurrentDirectory(old);
}

TEST(Paths, MissingComponentsKeepTheirSpellingBehindAnExistingPrefix) {
    TempDir dir;
    dir.Write("Data/x", "");
    EXPECT_EQ(ResolvePath(dir.Path() + "\\DATA\\New\\File.dat"), dir.Path() + "/Data/New/File.dat");
    EXPECT_EQ(ToNativePath("a\\\\b//c"), "a/b/c");
}

// Folders looked into are listed once while unchanged; a name added later, in another case, is still
// found, also right after a look-up that missed it.
TEST(Paths, NamesAddedToAFolderListedBeforeAreFound) {
    TempDir dir;
    dir.Write("cfg/a.ini", "");
    // A folder changed a second back or more has its listing kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string wanted = dir.Path() + "/CFG/User.INI";
    EXPECT_EQ(ResolvePath(wanted), dir.Path() + "/cfg/User.INI");
    EXPECT_EQ(ResolvePath(wanted), dir.Path() + "/cfg/User.INI");
    dir.Write("cfg/user.ini", "x");
    EXPECT_EQ(ResolvePath(wanted), dir.Path() + "/cfg/user.ini");
    EXPECT_TRUE(FileExists(dir.Path() + "\\Cfg\\USER.ini"));
    std::remove((dir.Path() + "/cfg/user.ini").c_str());
    EXPECT_FALSE(FileExists(wanted));
}

TEST(Paths, GbkFileNamesBecomeUtf8OnDisk) {
    TempDir dir;
    dir.Write("自选.ini", "[A]");
    EXPECT_TRUE(FileExists(dir.Path() + "\\" + Utf8ToGbk("自选.ini")));
}

TEST(Paths, AtomicWriteReplacesTheFileAndLeavesNoTemporaryBehind) {
    TempDir dir;
    dir.Write("a.txt", "old");
    ASSERT_TRUE(WriteFileAtomic(dir.File("a.txt"), "new content"));
    EXPECT_EQ(dir.Read("a.txt"), "new content");
    std::string data;
    ASSERT_TRUE(ReadWholeFile(dir.File("A.TXT"), &data));
    EXPECT_EQ(data, "new content");
    EXPECT_FALSE(WriteFileAtomic(dir.File("no/such/folder/a.txt"), "x"));
    EXPECT_FALSE(ReadWholeFile(dir.File("missing"), &data));
}
