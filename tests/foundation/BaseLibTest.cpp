// File wrapper modes, directories, strings, packed-date arithmetic and the guarded heap.
#include "foundation/BaseLib.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

// Checks the base helpers from outside, by return values and by the bytes they leave on disk. Each
// file test makes its own TempDir, puts content there, works through an integer handle and closes
// it before reading the file back, so no test relies on another's files. The string and date tests
// are plain calls on fixed values. The heap tests share one process-wide corruption hook and the
// global it records into, so they clear the global before the free they watch and set the hook
// back to null at the end.
TEST(FileWrapper, WriteModeDoesNotTruncateUntilFileTruncate) {
    TempDir dir;
    dir.Write("f.bin", std::string(100, 'x'));
    int32_t h = FileOpen(dir.File("f.bin").c_str(), "w");
    ASSERT_GT(h, 0);
    EXPECT_EQ(FileWrite(h, "0123456789", 1, 10), 10u);
    EXPECT_EQ(FileGetSize(h), 100u);
    EXPECT_EQ(FileTruncate(h, 10), 10);
    EXPECT_EQ(FileGetSize(h), 10u);
    FileClose(h);
    EXPECT_EQ(dir.Read("f.bin"), "0123456789");
}

TEST(FileWrapper, ModeCharactersTable) {
    TempDir dir;
    // The place of the plus matters: "w+b" gives both rights, while "wb+" gives writing alone. An
    // unknown letter such as "x" opens for reading.
    struct {
        const char* mode;
        bool canRead;
        bool canWrite;
    } cases[] = {{"r", true, false}, {"rb", true, false}, {"wb+", false, true}, {"w+b", true, true},
                 {"r+", true, true}, {"W", false, true},  {"x", true, false}};
    for (auto c : cases) {
        // Rewritten for each mode, since an earlier pass may have put a "z" over the first byte.
        dir.Write("m.bin", "abc");
        int32_t h = FileOpen(dir.File("m.bin").c_str(), c.mode);
        ASSERT_GT(h, 0) << c.mode;
        char buf[3];
        EXPECT_EQ(FileRead(h, buf, 1, 3) == 3, c.canRead) << c.mode;
        // A successful read leaves the position at the end, so the write is brought back to the
        // first byte.
        FileSeek(h, 0, FILE_BEGIN_POS);
        EXPECT_EQ(FileWrite(h, "z", 1, 1) == 1, c.canWrite) << c.mode;
        FileClose(h);
    }
}

TEST(FileWrapper, AppendWritesAfterExistingContent) {
    TempDir dir;
    dir.Write("a.txt", "abc");
    int32_t h = FileOpen(dir.File("a.txt").c_str(), "a");
    ASSERT_GT(h, 0);
    FileWrite(h, "def", 1, 3);
    FileClose(h);
    EXPECT_EQ(dir.Read("a.txt"), "abcdef");
}

TEST(FileWrapper, FailuresAreReportedByResult) {
    TempDir dir;
    EXPECT_EQ(FileOpen(nullptr, "r"), -1);
    EXPECT_EQ(FileOpen("", "r"), -1);
    EXPECT_EQ(FileOpen(dir.File("x").c_str(), ""), -1);
    EXPECT_EQ(FileOpen(dir.File("missing").c_str(), "r"), -1);
    EXPECT_EQ(FileOpen(dir.Path().c_str(), "r"), -1);
    EXPECT_EQ(FileRead(-1, nullptr, 1, 1), 0u);
    EXPECT_EQ(FileGetSize(-1), 0u);
    EXPECT_EQ(FileAccess(dir.File("missing").c_str(), 0), -1);
    // Closing an invalid handle has no result to check; the test only needs it to return.
    FileClose(-1);
}

TEST(FileWrapper, WindowsPathsAreFoundCaseInsensitively) {
    TempDir dir;
    dir.Write("Data/Name.tbl", "12");
    int32_t h = FileOpen((dir.Path() + "\\data\\NAME.TBL").c_str(), "rb");
    ASSERT_GT(h, 0);
    EXPECT_EQ(FileGetSize(h), 2u);
    FileClose(h);
    EXPECT_EQ(FileAccess((dir.Path() + "\\DATA\\name.tbl").c_str(), 0), 0);
}

TEST(Directories, MakePathCreatesEveryLevelAndRefusesOverlongPaths) {
    TempDir dir;
    std::string p = dir.Path() + "\\a\\b\\c";
    EXPECT_TRUE(MakePath(p.c_str()));
    // Looking with forward slashes proves that the backslashes became real directory levels and
    // not part of one name.
    EXPECT_TRUE(IsDirectoryPath((dir.Path() + "/a/b/c").c_str()));
    EXPECT_TRUE(MakePath(p.c_str()));
    // Built too long and then cut, so the path is exactly 1020 characters whatever the length of
    // the temporary directory's name.
    std::string longPath = dir.Path() + "/" + std::string(1020, 'x');
    longPath.resize(1020);
    EXPECT_FALSE(MakePath(longPath.c_str()));
}

TEST(Directories, DeleteDirectoryRemovesTheWholeTree) {
    TempDir dir;
    dir.Write("t/a/1.txt", "1");
    dir.Write("t/a/b/2.txt", "2");
    dir.Write("t/3.txt", "3");
    EXPECT_EQ(DeleteDirectory(dir.File("t").c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.File("t")));
    // The tree is already gone, so a second delete reports 0.
    EXPECT_EQ(DeleteDirectory(dir.File("t").c_str()), 0);
}

TEST(Strings, CopyAndTrim) {
    char buf[4];
    // Four bytes of room hold three characters and the terminator, and the result counts the
    // characters alone.
    EXPECT_EQ(CopyAnsiString("ABCDEF", buf, 4), 3);
    EXPECT_STREQ(buf, "ABC");
    EXPECT_EQ(CopyAnsiString("ABCDEF", buf, 0), 0);
    char s[] = " \tabc \r\n";
    EXPECT_STREQ(Trim(s), "abc");
    // Both high bytes must survive although they are negative where char is signed; the space and
    // the 0x7f after them are trimmed.
    char gbk[] = "\xD6\xD0 \x7f";
    EXPECT_STREQ(Trim(gbk), "\xD6\xD0");
    char blanks[] = "   ";
    EXPECT_STREQ(Trim(blanks), "");
    EXPECT_EQ(EscapeAmpersands("A&B&&"), "A&&B&&&&");
    // 600 characters come back as 511, so longer text is cut without an error.
    EXPECT_STREQ(AnsiStringToStatic(std::string(600, 'q')), std::string(511, 'q').c_str());
}

TEST(PackedDates, DayOfWeekAndDayStepping) {
    EXPECT_EQ(DayOfWeek(MakePackedTime(2000, 1, 1)), 6);
    EXPECT_EQ(DayOfWeek(MakePackedTime(2024, 5, 6)), 1);
    // 2 January 2000 is a Sunday and its week ends on Saturday the 8th, so weeks run from Sunday
    // to Saturday.
    EXPECT_EQ(PackedWeekEnd(MakePackedTime(2000, 1, 2)), MakePackedTime(2000, 1, 8));
    // 2000 is a leap year and 1900 is not, by the 400 and 100 year rules. The third row shows that
    // the time of day is carried over.
    struct {
        uint32_t from, to;
    } steps[] = {
        {MakePackedTime(2000, 2, 28), MakePackedTime(2000, 2, 29)},
        {MakePackedTime(1900, 2, 28), MakePackedTime(1900, 3, 1)},
        {MakePackedTime(1999, 12, 31, 21, 30), MakePackedTime(2000, 1, 1, 21, 30)},
        {MakePackedTime(2023, 4, 30), MakePackedTime(2023, 5, 1)},
    };
    for (auto s : steps) EXPECT_EQ(PackedDateAddDay(s.from), s.to);
}

TEST(PackedDates, ComparisonsAndPeriods) {
    EXPECT_EQ(CompareDate(MakePackedTime(2024, 3, 1, 9, 0), MakePackedTime(2024, 3, 1, 23, 59)), 0);
    EXPECT_EQ(CompareDate(MakePackedTime(2024, 3, 1), MakePackedTime(2024, 3, 2)), -1);
    EXPECT_EQ(CompareDateTime(MakePackedTime(2024, 3, 2), MakePackedTime(2024, 3, 1, 23, 0)), 1);
    EXPECT_FALSE(IsSameQuarter(MakePackedTime(2024, 3, 1), MakePackedTime(2024, 4, 1)));
    EXPECT_TRUE(IsSameQuarter(MakePackedTime(2024, 4, 1), MakePackedTime(2024, 6, 30)));
    EXPECT_TRUE(IsSameMonth(MakePackedTime(2024, 4, 1), MakePackedTime(2024, 4, 30, 15, 0)));
    EXPECT_TRUE(IsSameWeek(MakePackedTime(2024, 5, 5), MakePackedTime(2024, 5, 11)));
    EXPECT_FALSE(IsSameWeek(MakePackedTime(2024, 5, 11), MakePackedTime(2024, 5, 12)));
    // The start is 256 below 2^32, so unsigned subtraction across the wrap gives 256 + 256 = 512
    // elapsed: enough for 512, one short of 513.
    EXPECT_TRUE(TimeElapsed(4294967040u, 256, 512));
    EXPECT_FALSE(TimeElapsed(4294967040u, 256, 513));
}

TEST(PackedDates, ScaleRatioToReference) {
    // 30 over 10 gives 3 directly. The 1 to 1000 and 100 to 1 pairs both land on the reference 1,
    // and a zero first value yields the reference itself.
    EXPECT_DOUBLE_EQ(ScaleRatioToRef(10, 30, 1), 3);
    EXPECT_NEAR(ScaleRatioToRef(1, 1000, 1), 1, 1e-9);
    EXPECT_NEAR(ScaleRatioToRef(100, 1, 1), 1, 1e-9);
    EXPECT_DOUBLE_EQ(ScaleRatioToRef(0, 1, 2), 2);
}

namespace {
const void* g_corrupt = nullptr;
void RecordCorruption(const void* p) { g_corrupt = p; }
} // namespace

TEST(GuardedHeap, BlocksAreZeroedSizedAndGuarded) {
    auto* p = static_cast<unsigned char*>(MemAlloc(100));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MemSize(p), 100u);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
    // The guards touch the block on both sides: the rear one starts right at the requested size,
    // with no padding that could hide an overrun.
    EXPECT_EQ(std::memcmp(p - 4, "$$$$", 4), 0);
    EXPECT_EQ(std::memcmp(p + 100, "$$$$", 4), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    EXPECT_TRUE(MemCheck(p));
    g_corrupt = nullptr;
    SetMemCorruptionHook(&RecordCorruption);
    MemFree(p);
    EXPECT_EQ(g_corrupt, nullptr);
    SetMemCorruptionHook(nullptr);
}

TEST(GuardedHeap, WritingPastEitherEndIsReportedOnFree) {
    SetMemCorruptionHook(&RecordCorruption);
    // Offset 16 hits the first rear guard byte and -1 the last front one; writing 0 changes
    // either, since both hold '$'.
    for (int offset : {16, -1}) {
        auto* p = static_cast<unsigned char*>(MemAlloc(16));
        p[offset] = 0; // one byte past the end, or just before the start
        EXPECT_FALSE(MemCheck(p));
        g_corrupt = nullptr;
        MemFree(p);
        // The hook receives the caller's pointer. It is only compared here, as the block has
        // already been freed.
        EXPECT_EQ(g_corrupt, p) << offset;
    }
    SetMemCorruptionHook(nullptr);
    MemFree(nullptr);
}
