// Ini files behave as the Windows profile functions did: defaults, truncation, integer parsing,
// deletion, section and key lists, case-insensitive names and files, GBK kept byte for byte.
#include "platform/Ini.h"
#include "platform/IniLines.h"
#include "platform/Text.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include <sys/stat.h>

using namespace plat;

namespace {

const char kSample[] =
    "; comment line\r\n"
    "[Server]\r\n"
    "Address = 127.0.0.1 \r\n"
    "Port=13792\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Hex=0x1F\r\n"
    "Neg=-42\r\n"
    "Junk=abc\r\n"
    "Lead=12abc\r\n"
    "Empty=\r\n"
    "\r\n"
    "[Other]\r\n"
    "Name=value\r\n";

class IniTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("Sample.ini", kSample);
        file = dir.File("Sample.ini");
    }
    TempDir dir;
    std::string file;
};

struct StringCase {
    const char* section;
    const char* key;
    const char* def;
    const char* expect;
};

} // namespace

TEST_F(IniTest, StringReadsFromATableOfCases) {
    const StringCase cases[] = {
        {"Server", "Address", "", "127.0.0.1"},      // blanks around the value trimmed
        {"server", "ADDRESS", "", "127.0.0.1"},      // names are case-insensitive
        {"Server", "Quoted", "", "  spaced  "},      // one pair of quotes removed, inner blanks kept
        {"Server", "Single", "", "x"},
        {"Server", "Missing", "dflt  ", "dflt"},      // default with trailing blanks removed
        {"Nowhere", "Port", "d", "d"},                // missing section gives the default
        {"Server", "Empty", "d", ""},                 // present but empty is not the default
        {"Other", "Name", "", "value"},
    };
    for (const auto& c : cases) {
        char buf[64];
        uint32_t n = IniReadString(c.section, c.key, c.def, buf, sizeof buf, file);
        EXPECT_STREQ(buf, c.expect) << c.section << "/" << c.key;
        EXPECT_EQ(n, std::strlen(c.expect));
    }
}

TEST_F(IniTest, ValueTooLongForTheBufferIsCutAndReturnsSizeMinusOne) {
    char buf[5];
    EXPECT_EQ(IniReadString("Server", "Address", "", buf, sizeof buf, file), 4u);
    EXPECT_STREQ(buf, "127.");
}

TEST_F(IniTest, IntegerReadsFromATableOfCases) {
    struct {
        const char* key;
        int def;
        int expect;
    } cases[] = {
        {"Port", 0, 13792}, {"Hex", 0, 31}, {"Neg", 0, -42}, {"Junk", 7, 0},
        {"Lead", 0, 12},    {"Empty", 9, 9}, {"Missing", -5, -5},
    };
    for (const auto& c : cases) EXPECT_EQ(IniReadInt("Server", c.key, c.def, file), c.expect) << c.key;
}

TEST_F(IniTest, SectionAndKeyListsAreDoubleNulTerminated) {
    char buf[256];
    uint32_t n = IniReadString(nullptr, nullptr, "", buf, sizeof buf, file);
    EXPECT_EQ(std::string(buf, n), std::string("Server\0Other\0", 13));
    EXPECT_EQ(buf[n], '\0');
    n = IniReadString("Other", nullptr, "", buf, sizeof buf, file);
    EXPECT_EQ(std::string(buf, n), std::string("Name\0", 5));
    EXPECT_EQ(IniSectionNames(file), (std::vector<std::string>{"Server", "Other"}));
}

TEST_F(IniTest, ListTooLongForTheBufferReturnsSizeMinusTwo) {
    char buf[8];
    uint32_t n = IniReadString(nullptr, nullptr, "", buf, sizeof buf, file);
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(buf[6], '\0');
    EXPECT_EQ(buf[7], '\0');
}

TEST_F(IniTest, WritingKeepsOtherLinesAndAddsKeysAtTheEndOfTheirSection) {
    ASSERT_TRUE(IniWriteString("server", "port", "1", file));
    ASSERT_TRUE(IniWriteString("Server", "NewKey", "new", file));
    ASSERT_TRUE(IniWriteString("Added", "K", "v", file));
    std::string text = dir.Read("Sample.ini");
    EXPECT_NE(text.find("; comment line\r\n"), std::string::npos);
    EXPECT_NE(text.find("Port=1\r\n"), std::string::npos); // the stored name keeps its spelling
    EXPECT_LT(text.find("NewKey=new"), text.find("[Other]"));
    EXPECT_GT(text.find("NewKey=new"), text.find("Empty="));
    EXPECT_NE(text.find("[Added]\r\nK=v\r\n"), std::string::npos);
    EXPECT_EQ(IniReadInt("Server", "Port", 0, file), 1);
}

namespace {
// The file's identity: a write through a temporary file gives it a new inode.
ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}
} // namespace

TEST_F(IniTest, AWriteThatChangesNothingLeavesTheFileAlone) {
    const ino_t before = InodeOf(file);
    ASSERT_NE(before, 0u);
    EXPECT_TRUE(IniWriteString("Server", "Port", "13792", file)); // the value it holds
    EXPECT_TRUE(IniWriteString("SERVER", "port", "13792", file)); // names match in any case
    EXPECT_TRUE(IniWriteString("Server", "Missing", nullptr, file));
    EXPECT_EQ(InodeOf(file), before);
    EXPECT_EQ(dir.Read("Sample.ini"), kSample);
    // The same text written differently spaced is a change of the file and is written.
    EXPECT_TRUE(IniWriteString("Server", "Address", "127.0.0.1", file));
    EXPECT_NE(InodeOf(file), before);
    EXPECT_NE(dir.Read("Sample.ini").find("Address=127.0.0.1\r\n"), std::string::npos);
}

TEST_F(IniTest, AnEditAppliesItsWritesInOrderAndReplacesTheFileOnce) {
    IniEdit edit(file);
    edit.WriteInt("Server", "Port", 1);
    edit.Write("Server", "Port", "2"); // the later write wins
    edit.Write("Added", "K", "v");
    edit.Write("Other", nullptr, nullptr);
    edit.Write("Server", "Junk", nullptr);
    // Nothing reaches the file before the commit; a change made beside the edit meanwhile is kept.
    EXPECT_EQ(dir.Read("Sample.ini"), kSample);
    ASSERT_TRUE(IniWriteString("Server", "Beside", "b", file));
    ASSERT_TRUE(edit.Commit());
    EXPECT_EQ(IniReadInt("Server", "Port", 0, file), 2);
    EXPECT_EQ(IniReadString("Server", "Beside", "", file), "b");
    EXPECT_EQ(IniReadString("Added", "K", "", file), "v");
    EXPECT_EQ(IniSectionNames(file), (std::vector<std::string>{"Server", "Added"}));
    EXPECT_FALSE(IniHasKey("Server", "Junk", file));
    // An edit whose writes change nothing does not touch the file; a committed edit is empty.
    const ino_t after = InodeOf(file);
    IniEdit same(file);
    same.WriteInt("Server", "Port", 2);
    EXPECT_TRUE(same.Commit());
    EXPECT_TRUE(edit.Commit());
    EXPECT_EQ(InodeOf(file), after);
}

// Writes key by key within a batch reach each file once, at the end of the outermost batch; reads see
// them meanwhile (on another thread too); a file the writes leave as it stood, a section removed and
// written again as it was among them, is not touched; a new file is made; a file that cannot be
// written makes the end fail and loses the batch's writes to it only.
TEST_F(IniTest, ABatchWritesEachFileOnceAtItsEndAndReadsSeeItsWrites) {
    dir.Write("Same.ini", "[RIGHT]\r\nsvraddr0=1.2.3.4\r\ncompany0=A\r\n");
    const std::string same = dir.File("Same.ini"), fresh = dir.File("Fresh.ini"),
                      nowhere = dir.File("no-such-folder/x.ini");
    const ino_t before = InodeOf(file), sameBefore = InodeOf(same);
    {
        IniWriteBatch outer;
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(IniWriteInt("Keys", ("K" + std::to_string(i)).c_str(), i, file));
        {
            IniWriteBatch inner;
            ASSERT_TRUE(IniWriteString("Server", "Port", "1", file));
            IniEdit edit(same);
            edit.Write("RIGHT", nullptr, nullptr);
            edit.Write("RIGHT", "svraddr0", "1.2.3.4");
            edit.Write("RIGHT", "company0", "A");
            ASSERT_TRUE(edit.Commit());
            ASSERT_TRUE(IniWriteString("New", "K", "v", fresh));
            ASSERT_TRUE(IniWriteString("Lost", "K", "v", nowhere));
            EXPECT_TRUE(inner.End()); // not the outermost: nothing is written yet
        }
        EXPECT_EQ(InodeOf(file), before);
        EXPECT_EQ(dir.Read("Sample.ini"), kSample);
        EXPECT_EQ(IniReadInt("Keys", "K7", -1, file), 7);
        EXPECT_EQ(IniReadInt("Server", "Port", -1, file), 1);
        int seen = -1;
        std::thread([&] { seen = IniReadInt("Keys", "K19", -1, file); }).join();
        EXPECT_EQ(seen, 19);
        IniFlushCache(); // what waits stays
        EXPECT_EQ(IniReadString("New", "K", "", fresh), "v");
        EXPECT_FALSE(outer.End()) << "the file in a missing folder";
    }
    EXPECT_NE(InodeOf(file), before);
    EXPECT_EQ(IniReadInt("Keys", "K19", -1, file), 19);
    EXPECT_EQ(IniReadInt("Server", "Port", -1, file), 1);
    EXPECT_EQ(IniReadString("Other", "Name", "", file), "value");
    EXPECT_EQ(InodeOf(same), sameBefore);
    EXPECT_EQ(dir.Read("Fresh.ini"), "[New]\r\nK=v\r\n");
    EXPECT_EQ(IniReadString("Lost", "K", "", nowhere), "");
    // A write after the batch goes to the file at once.
    const ino_t after = InodeOf(file);
    ASSERT_TRUE(IniWriteString("Server", "Port", "2", file));
    EXPECT_NE(InodeOf(file), after);
}

TEST_F(IniTest, AnEditOfAFileThatCannotBeWrittenFails) {
    IniEdit edit(dir.File("no-such-folder/x.ini"));
    edit.Write("A", "B", "c");
    EXPECT_FALSE(edit.Commit());
}

TEST_F(IniTest, DeletingKeysAndSections) {
    ASSERT_TRUE(IniWriteString("Server", "Port", nullptr, file));
    EXPECT_EQ(IniReadInt("Server", "Port", -1, file), -1);
    ASSERT_TRUE(IniWriteString("Server", nullptr, nullptr, file));
    EXPECT_EQ(IniSectionNames(file), (std::vector<std::string>{"Other"}));
    EXPECT_EQ(IniReadString("Other", "Name", "", file), "value");
    // Deleting what is not there succeeds and changes nothing.
    EXPECT_TRUE(IniWriteString("Nowhere", "x", nullptr, file));
}

TEST_F(IniTest, FileNamesAreCaseInsensitiveAndMissingFilesAreCreated) {
    EXPECT_EQ(IniReadInt("Server", "Port", 0, dir.File("SAMPLE.INI")), 13792);
    std::string fresh = dir.File("Fresh.ini");
    EXPECT_EQ(IniReadString("A", "B", "none", fresh), "none");
    ASSERT_TRUE(IniWriteString("A", "B", "c", fresh));
    EXPECT_EQ(dir.Read("Fresh.ini"), "[A]\r\nB=c\r\n");
}

TEST_F(IniTest, GbkValuesAndNamesArePreservedByteForByte) {
    std::string section = Utf8ToGbk("行情");
    std::string value = Utf8ToGbk("上海期货交易所");
    ASSERT_TRUE(IniWriteString(section.c_str(), "Name", value.c_str(), file));
    EXPECT_EQ(IniReadString(section, "Name", "", file), value);
    std::string text = dir.Read("Sample.ini");
    EXPECT_NE(text.find("[" + section + "]\r\nName=" + value + "\r\n"), std::string::npos);
}

TEST_F(IniTest, ChangesMadeBehindTheCacheAreSeen) {
    EXPECT_EQ(IniReadInt("Other", "N", 0, file), 0);
    dir.Write("Sample.ini", "[Other]\nN=5\n");
    EXPECT_EQ(IniReadInt("Other", "N", 0, file), 5);
}

TEST_F(IniTest, UnixLineEndsAreKeptWhenWriting) {
    dir.Write("Unix.ini", "[A]\nx=1\n");
    ASSERT_TRUE(IniWriteString("A", "y", "2", dir.File("Unix.ini")));
    EXPECT_EQ(dir.Read("Unix.ini"), "[A]\nx=1\ny=2\n");
}

TEST_F(IniTest, DamagedFilesReadWithoutCrashing) {
    static const char kBad[] = "[Unclosed\r\n=novalue\r\nkey\r\n\0\0\xff\xfe[]\r\nk=v";
    dir.Write("Bad.ini", std::string(kBad, sizeof(kBad) - 1)); // the NULs inside included
    std::string bad = dir.File("Bad.ini");
    EXPECT_EQ(IniReadString("Unclosed", "key", "d", bad), "");
    EXPECT_EQ(IniReadString("Unclosed", "", "d", bad), "novalue");
    char buf[4];
    EXPECT_EQ(IniReadString(nullptr, nullptr, "", buf, 0, bad), 0u);
    EXPECT_EQ(IniReadString(nullptr, nullptr, "", buf, 1, bad), 0u);
}

// The lines of a damaged file that cannot be read are found, and a file rewritten without them keeps
// every line that can (comments and blank lines included).
TEST_F(IniTest, UnreadableLinesAreFoundAndLeaveTheFileWhole) {
    static const char kBad[] =
        "orphan=1\r\n; note\r\n[Unclosed\r\n=novalue\r\nkey\r\n\x01\xff\xfegarbage\r\n\r\n"
        "[S]\r\nk=v\r\nold line\r\n";
    dir.Write("Bad.ini", std::string(kBad, sizeof(kBad) - 1));
    const std::string bad = dir.File("Bad.ini");
    EXPECT_EQ(IniUnreadableLines(bad), (std::vector<int>{1, 4, 5, 6, 10}));
    // Sections of plain lines: only a line outside every section and the bytes count.
    EXPECT_EQ(IniUnreadableLines(bad, false), (std::vector<int>{1, 6}));
    EXPECT_TRUE(IniUnreadableLines(file).empty());
    EXPECT_TRUE(IniUnreadableLines(dir.File("missing.ini")).empty());

    ASSERT_TRUE(IniDropUnreadableLines(bad));
    EXPECT_EQ(dir.Read("Bad.ini"), "; note\r\n[Unclosed\r\n\r\n[S]\r\nk=v\r\n");
    EXPECT_TRUE(IniUnreadableLines(bad).empty());
    EXPECT_EQ(IniReadString("S", "k", "", bad), "v");
}
