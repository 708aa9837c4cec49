// Version records of program files: found in their own note section only, through the section table.
#include "platform/FileVersion.h"

#include "ElfFile.h"
#include "TempDir.h"
#include "platform/System.h"

#include <gtest/gtest.h>

namespace {

using elftest::kNote;
using elftest::kProgbits;

TEST(FileVersionTest, ReadsTheRecordOfItsOwnSectionOnly) {
    TempDir dir;
    // Looks like a version record but is plain text, so a reader that merely searched the file for
    // the marker would report 9.9.9.9.
    const std::string decoy = "XEMO-FILE-VERSION=9.9.9.9";
    const std::string record = elftest::VersionNote("5.0.150.3");
    struct {
        const char* name;
        std::string content;
        bool ok;
        // The numbers are 16 bits wide. The case with 99999 exceeds 65535 and must be refused, not
        // wrapped to 99999-65536=34463.
        uint16_t major, minor, build, revision;
    } cases[] = {
        {"the record", elftest::ProgramWithVersion("5.0.150.3"), true, 5, 0, 150, 3},
        {"a fixture's text and a note of another section come first",
         elftest::File(
             {{".rodata", kProgbits, decoy + std::string(1, '\0') + elftest::VersionNote("9.9.9.9")},
              {".note.other", kNote, elftest::VersionNote("8.8.8.8")},
              {".note.xemo.version", kNote, elftest::Note("GNU", 1, "xx") + record}}),
         true, 5, 0, 150, 3},
        {"no version section", elftest::File({{".rodata", kProgbits, decoy + record}}), false, 0, 0, 0, 0},
        {"section of another type", elftest::File({{".note.xemo.version", kProgbits, record}}), false, 0, 0,
         0, 0},
        {"another owner", elftest::File({{".note.xemo.version", kNote, elftest::Note("XEMX", 1, "1.2.3.4")}}),
         false, 0, 0, 0, 0},
        {"three numbers", elftest::ProgramWithVersion("1.2.3"), false, 0, 0, 0, 0},
        {"a number too large", elftest::ProgramWithVersion("1.2.3.99999"), false, 0, 0, 0, 0},
        {"trailing text", elftest::ProgramWithVersion("1.2.3.4x"), false, 0, 0, 0, 0},
        {"note running past its section",
         elftest::File({{".note.xemo.version", kNote, record.substr(0, record.size() - 8)}}), false, 0, 0, 0,
         0},
        {"the text alone", decoy, false, 0, 0, 0, 0},
        {"empty", "", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file, so nothing of the one before remains.
        dir.Write("prog", c.content);
        plat::FileVersion v;
        ASSERT_EQ(plat::ReadFileVersion(dir.File("prog"), &v), c.ok) << c.name;
        // For a refused file only the return value is checked; what the version then holds is left
        // open.
        if (!c.ok) continue;
        EXPECT_EQ(v.major, c.major) << c.name;
        EXPECT_EQ(v.minor, c.minor) << c.name;
        EXPECT_EQ(v.build, c.build) << c.name;
        EXPECT_EQ(v.revision, c.revision) << c.name;
    }
    plat::FileVersion v;
    EXPECT_FALSE(plat::ReadFileVersion(dir.File("missing"), &v));
}

TEST(FileVersionTest, DamagedSectionTablesAreRefused) {
    TempDir dir;
    const std::string good = elftest::ProgramWithVersion("1.2.3.4");
    // Patches a fresh copy of the good file, so each case has a single kind of damage. The offset
    // plus the length must stay within the file.
    auto with = [&](size_t at, const void* bytes, size_t n) {
        std::string s = good;
        std::memcpy(&s[at], bytes, n);
        return s;
    };
    // The offsets used below are those of the 64-bit ELF header: 40 holds the position of the
    // section table, 58 the entry size, 60 the number of entries, 62 the index of the names
    // section, and byte 5 the byte order.
    const uint64_t farAway = uint64_t(1) << 40;
    // A 64-bit section entry takes 64 bytes, so 20 cannot hold one, and 200 lies beyond the few
    // sections of this file.
    const uint16_t zero = 0, tooSmall = 20, beyond = 200;
    const std::string cases[] = {
        good.substr(0, good.size() - 10), // the table cut short
        with(40, &farAway, 8),            // the table past the end
        with(60, &zero, 2),               // no sections
        with(58, &tooSmall, 2),           // entries too small
        with(62, &beyond, 2),             // the names section outside the table
        with(5, "\x02", 1),               // big-endian
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        dir.Write("prog", cases[i]);
        plat::FileVersion v;
        // The cases have no names, so the index tells which one failed.
        EXPECT_FALSE(plat::ReadFileVersion(dir.File("prog"), &v)) << i;
    }
}

TEST(FileVersionTest, TheRunningProgramCarriesItsOwnRecord) {
    plat::FileVersion v;
    // Reads the test program's own file from disk, so this depends on the version note having been
    // linked into it.
    ASSERT_TRUE(plat::ReadFileVersion(plat::ProgramPath(), &v));
    // Four numbers of up to five digits, three dots and the closing zero need 24 bytes.
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", v.major, v.minor, v.build, v.revision);
    // The record in the file and the text compiled into the program must agree.
    EXPECT_STREQ(text, plat::OwnFileVersionText());
}

} // namespace
