// Version records of program files.
#include "platform/FileVersion.h"

#include "TempDir.h"
#include "platform/System.h"

#include <gtest/gtest.h>

namespace {

TEST(FileVersionTest, ReadsTheRecordOfAFile) {
    TempDir dir;
    struct {
        std::string content;
        bool ok;
        uint16_t major, minor, build, revision;
    } cases[] = {
        {std::string("\x7f"
                     "ELF...XEMO-FILE-VERSION=5.0.150.3\0more",
                     38),
         true, 5, 0, 150, 3},
        {std::string("XEMO-FILE-VERSION=\0XEMO-FILE-VERSION=1.2.3.4", 44), true, 1, 2, 3, 4},
        {"XEMO-FILE-VERSION=1.2.3", false, 0, 0, 0, 0},
        {"XEMO-FILE-VERSION=1.2.3.99999", false, 0, 0, 0, 0},
        {"XEMO-FILE-VERSION=1.2.3.4x", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        dir.Write("prog", c.content);
        plat::FileVersion v;
        ASSERT_EQ(plat::ReadFileVersion(dir.File("prog"), &v), c.ok) << c.content;
        if (!c.ok) continue;
        EXPECT_EQ(v.major, c.major);
        EXPECT_EQ(v.minor, c.minor);
        EXPECT_EQ(v.build, c.build);
        EXPECT_EQ(v.revision, c.revision);
    }
    plat::FileVersion v;
    EXPECT_FALSE(plat::ReadFileVersion(dir.File("missing"), &v));
}

TEST(FileVersionTest, TheRunningProgramCarriesItsOwnRecord) {
    plat::FileVersion v;
    ASSERT_TRUE(plat::ReadFileVersion(plat::ProgramPath(), &v));
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", v.major, v.minor, v.build, v.revision);
    EXPECT_STREQ(text, plat::OwnFileVersionText());
}

} // namespace
