// Two-layer settings: reads, writes, start-up reconciliation, lists, caches and damaged files.
#include "foundation/Configure.h"

#include "ProgramFolder.h"
#include "foundation/UtilData.h"

#include "platform/Ini.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Drives the settings manager through real ini files: defaults in prog/cfg, their backups in
// prog/cfg/backup and the user's own values in user. A typical test writes those files, calls a
// read, a write or SyncWithDefaults, and then inspects the returned value or what is left on disk.
// SetUp selects the user folder before the test body runs, and the manager itself is reached
// through its Instance() singleton. Table-driven tests rewrite the files between rows, which works
// because GetInt and GetString see the new content on the next call. The list splitter and the
// buffer copy are tested without the fixture, as they need no files.
class ConfigureTest : public ::testing::Test {
protected:
    void SetUp() override { pf.UseUserFolder(); }
    ConfigureMgr& cm() { return *ConfigureMgr::Instance(); }
    // Returns the raw file text, for checks on exact bytes that a key lookup could not make.
    std::string UserFile(const char* name) { return pf.Read(std::string("user/") + name); }

    // Googletest builds a new fixture object for each test, so each one starts with its own
    // program folder.
    ProgramFolder pf;
};

struct ReadCase {
    const char* what;
    const char* defaults; // ..\cfg\Setting.ini, null for none
    const char* user;     // user Setting.ini, null for none
    // Passed on to the read; when true the user file is skipped even if it holds the key.
    bool defaultOnly;
    int expected;
};

// "Absent" means missing or empty: "SortTime=" falls through to the default 30. The text "abc" is
// present, so it wins over 30 and then converts to 0 instead of falling back.
const ReadCase kReadCases[] = {
    {"value only in the defaults", "[Parameter]\nSortTime=30\n", nullptr, false, 30},
    {"value only in the user file", nullptr, "[Parameter]\nSortTime=45\n", false, 45},
    {"empty user value counts as absent", "[Parameter]\nSortTime=30\n", "[Parameter]\nSortTime=\n", false,
     30},
    {"user value wins", "[Parameter]\nSortTime=30\n", "[Parameter]\nSortTime=45\n", false, 45},
    {"default only ignores the user", "[Parameter]\nSortTime=30\n", "[Parameter]\nSortTime=45\n", true, 30},
    {"neither file gives the caller's default", "[Parameter]\nOther=1\n", "[Other]\nSortTime=5\n", false, 77},
    {"non-numeric user value still wins", "[Parameter]\nSortTime=30\n", "[Parameter]\nSortTime=abc\n", false,
     0},
    {"section and key names ignore case", "[parameter]\nsorttime=31\n", nullptr, false, 31},
};

TEST_F(ConfigureTest, LayeredReadsTakeUserValueThenDefaultThenCallerDefault) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.what);
        // A null entry is written as an empty file, which also wipes what the previous row left
        // there.
        pf.Write("prog/cfg/Setting.ini", c.defaults ? c.defaults : "");
        pf.Write("user/Setting.ini", c.user ? c.user : "");
        EXPECT_EQ(cm().GetInt(CFG_SETTING, "Parameter", "SortTime", 77, c.defaultOnly), c.expected);
        // CFG_TABLEDEF maps to the same Setting.ini as CFG_SETTING, so the string read must find
        // the same value through another kind.
        std::string s = cm().GetString(CFG_TABLEDEF, "Parameter", "SortTime", "77", c.defaultOnly);
        // An expected 0 stands for the "abc" row, where the string read returns the text
        // unconverted. In the other rows the string is the number in decimal, including the
        // caller's 77.
        EXPECT_EQ(s, c.expected == 0 ? "abc" : std::to_string(c.expected));
    }
}

struct WriteCase {
    const char* what;
    const char* defaults;
    bool isInt;
    // Held as text for both kinds of write; integer rows convert it just before the call.
    const char* value;
    const char* expectedUserValue; // null: the user file has no key
};

// A value is stored only when it differs from the default. Writing 30 over a default of 30 deletes
// the user key, so a later change of the default will reach this user. With no default to compare,
// 30 is stored, yet an empty string still deletes the key.
const WriteCase kWriteCases[] = {
    {"int equal to the default removes the user key", "[Parameter]\nSortTime=30\n", true, "30", nullptr},
    {"int differing from the default is written", "[Parameter]\nSortTime=30\n", true, "45", "45"},
    {"int without a default is always written", "[Parameter]\nOther=1\n", true, "30", "30"},
    {"string equal to the default removes the user key", "[Parameter]\nSortTime=abc\n", false, "abc",
     nullptr},
    {"string comparison is case-sensitive", "[Parameter]\nSortTime=abc\n", false, "ABC", "ABC"},
    {"empty string without a default removes the user key", "[Parameter]\nOther=1\n", false, "", nullptr},
};

TEST_F(ConfigureTest, WritesKeepOnlyDifferencesInTheUserFile) {
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.what);
        pf.Write("prog/cfg/Setting.ini", c.defaults);
        // The old 999 tells a removed key from a write that did nothing. Keep must come through,
        // since removing one key may not disturb its neighbour.
        pf.Write("user/Setting.ini", "[Parameter]\nSortTime=999\nKeep=1\n");
        if (c.isInt)
            cm().SetInt(CFG_SETTING, "Parameter", "SortTime", std::atoi(c.value));
        else
            cm().SetString(CFG_SETTING, "Parameter", "SortTime", c.value);
        std::string user =
            ConfigureMgr::ReadString("Parameter", "SortTime", "<none>", pf.User() + "Setting.ini");
        EXPECT_EQ(user, c.expectedUserValue ? c.expectedUserValue : "<none>");
        EXPECT_EQ(ConfigureMgr::ReadString("Parameter", "Keep", "", pf.User() + "Setting.ini"), "1");
    }
}

struct SyncCase {
    const char* what;
    const char* defaults;
    const char* backup; // null: no backup file
    const char* user;
    const char* expectedUser;   // value of [UI] ZoomLevel left in the user file, null for none
    const char* expectedBackup; // value in the backup afterwards
};

// The backup holds the defaults as of the last run, and comparing it with the current ones shows
// what changed. In the first row 16 became 12, so the user's 20 is dropped and the backup moves to
// 12. In the third row 16 equals 16, so the user's 20 stays. Without a usable backup no change can
// be detected, so the user file is left alone and a backup is made.
const SyncCase kSyncCases[] = {
    {"changed default drops the user's value", "[UI]\nZoomLevel=12\n", "[UI]\nZoomLevel=16\n",
     "[UI]\nZoomLevel=20\n", nullptr, "12"},
    {"user value equal to an unchanged default is dropped", "[UI]\nZoomLevel=16\n", "[UI]\nZoomLevel=16\n",
     "[UI]\nZoomLevel=16\n", nullptr, "16"},
    {"user value differing from an unchanged default stays", "[UI]\nZoomLevel=16\n", "[UI]\nZoomLevel=16\n",
     "[UI]\nZoomLevel=20\n", "20", "16"},
    {"no backup: backup made, user untouched", "[UI]\nZoomLevel=16\n", nullptr, "[UI]\nZoomLevel=16\n", "16",
     "16"},
    {"empty backup counts as missing", "[UI]\nZoomLevel=12\n", "", "[UI]\nZoomLevel=20\n", "20", "12"},
    {"damaged backup counts as missing", "[UI]\nZoomLevel=12\n", "\x01\x02garbage\xff\n",
     "[UI]\nZoomLevel=20\n", "20", "12"},
};

TEST_F(ConfigureTest, StartUpReconciliationFollowsChangedDefaults) {
    for (const SyncCase& c : kSyncCases) {
        SCOPED_TRACE(c.what);
        // Each sync leaves a backup behind, so without this the "no backup" row would be compared
        // with the one from the row before.
        std::filesystem::remove_all(pf.Cfg() + "backup");
        pf.Write("prog/cfg/usersetting.ini", c.defaults);
        if (c.backup) pf.Write("prog/cfg/backup/usersetting.ini", c.backup);
        // Adds a key that the defaults lack, to show that the sync removes only keys it can match
        // with a default.
        pf.Write("user/usersetting.ini", std::string(c.user) + "[Mine]\nOnlyMine=7\n");
        cm().SyncWithDefaults();
        std::string userFile = pf.User() + "usersetting.ini";
        EXPECT_EQ(ConfigureMgr::ReadString("UI", "ZoomLevel", "<none>", userFile),
                  c.expectedUser ? c.expectedUser : "<none>");
        EXPECT_EQ(ConfigureMgr::ReadString("Mine", "OnlyMine", "", userFile), "7")
            << "user-only keys survive";
        // The backup must match the new defaults after the sync, or the next start would see the
        // same change again and drop a value the user has set since.
        EXPECT_EQ(ConfigureMgr::ReadString("UI", "ZoomLevel", "", pf.Cfg() + "backup/usersetting.ini"),
                  c.expectedBackup);
    }
}

TEST_F(ConfigureTest, ChangedDefaultTakesEffectAfterReconciliation) {
    pf.Write("prog/cfg/clrfont.ini", "[Parameter]\nZoomLevel=12\n");
    pf.Write("prog/cfg/backup/clrfont.ini", "[Parameter]\nZoomLevel=16\n");
    pf.Write("user/clrfont.ini", "[Parameter]\nZoomLevel=20\n");
    // Until the sync runs, the user's 20 hides the new default. Afterwards the user key is gone
    // and the same read falls through to 12.
    EXPECT_EQ(cm().GetInt(CFG_CHART, "Parameter", "ZoomLevel", 16), 20);
    cm().SyncWithDefaults();
    EXPECT_EQ(cm().GetInt(CFG_CHART, "Parameter", "ZoomLevel", 16), 12);
}

TEST_F(ConfigureTest, SharedFileSecondPassDropsValuesEqualToDefaults) {
    // Setting.ini serves kinds 0 and 4: the first pass makes the backup, the second compares.
    pf.Write("prog/cfg/Setting.ini", "[Parameter]\nSortTime=30\nPageTime=15\n");
    pf.Write("user/Setting.ini", "[Parameter]\nSortTime=30\nPageTime=20\n");
    cm().SyncWithDefaults();
    // SortTime is 30 on both sides and goes; PageTime is 20 against a default of 15 and stays.
    // Asking for the key itself makes sure it was removed and not just emptied.
    EXPECT_FALSE(plat::IniHasKey("Parameter", "SortTime", pf.User() + "Setting.ini"));
    EXPECT_EQ(ConfigureMgr::ReadString("Parameter", "PageTime", "", pf.User() + "Setting.ini"), "20");
}

TEST_F(ConfigureTest, MissingOrEmptyDefaultFileTouchesNothing) {
    // The first pass has no default file, the second an empty one. The cast gives both list
    // entries one type, which the compiler needs to deduce the list.
    for (const char* defaults : {static_cast<const char*>(nullptr), ""}) {
        std::filesystem::remove_all(pf.Cfg() + "backup");
        std::filesystem::remove(pf.Cfg() + "Trading.ini");
        if (defaults) pf.Write("prog/cfg/Trading.ini", defaults);
        pf.Write("user/Trading.ini", "[Option]\nGrapPriceMode=1\n");
        cm().SyncWithDefaults();
        EXPECT_FALSE(pf.Exists("prog/cfg/backup/Trading.ini"));
        // Compares the whole text, so even a rewrite that kept the same values but changed the
        // layout would show.
        EXPECT_EQ(UserFile("Trading.ini"), "[Option]\nGrapPriceMode=1\n");
    }
}

TEST_F(ConfigureTest, DamagedUserFileKeepsItsBytesAndStillTakesWrites) {
    // The length must be given because the text starts with a zero byte, which would otherwise end
    // it at once. The 30 bytes include a section line without its closing bracket and a key
    // without an equals sign.
    std::string garbage("\x00\xff[\x01=\n==\r\n[Parameter\nSortTime\n", 30);
    pf.Write("prog/cfg/Setting.ini", "[Parameter]\nSortTime=30\n");
    pf.Write("user/Setting.ini", garbage);
    // SortTime stands in the damaged file without a value, so the read takes the default 30 and
    // not the caller's 1.
    EXPECT_EQ(cm().GetInt(CFG_SETTING, "Parameter", "SortTime", 1), 30);
    cm().SyncWithDefaults();
    cm().SetInt(CFG_SETTING, "Parameter", "PageTime", 20);
    EXPECT_EQ(cm().GetInt(CFG_SETTING, "Parameter", "PageTime", 15), 20);
    // Position 1 is right after the leading zero byte, so the write put nothing ahead of the old
    // bytes. The search text starts at the second byte, since a leading zero would make it empty.
    EXPECT_EQ(UserFile("Setting.ini").find("\xff[\x01="), 1u) << "the damaged bytes are kept";
}

TEST_F(ConfigureTest, LongValueIsReadWhole) {
    std::string value(5000, 'x');
    // The marker sits past 5000 characters, so a read through a fixed buffer that cut the value
    // would lose it.
    value += "END";
    pf.Write("prog/cfg/Setting.ini", "[Parameter]\nLong=" + value + "\n");
    EXPECT_EQ(cm().GetString(CFG_SETTING, "Parameter", "Long", ""), value);
}

// Kinds 10 and 255 have no entry in the kind table, so their file name is empty. Reads must return
// the caller's default, and writes must stop before they create a file in the user folder.
TEST_F(ConfigureTest, KindsWithoutAFileReadCallerDefaultsAndWriteNothing) {
    EXPECT_EQ(ConfigureMgr::GetFileName(10), "");
    EXPECT_EQ(ConfigureMgr::GetDefaultPath(10), "");
    EXPECT_EQ(cm().GetInt(10, "A", "B", 5), 5);
    cm().SetInt(10, "A", "B", 6);
    cm().SetString(255, "A", "B", "x");
    EXPECT_TRUE(std::filesystem::is_empty(pf.User()));
}

TEST_F(ConfigureTest, WithoutUserFolderOnlyDefaultsAreReadAndNothingIsWritten) {
    pf.Write("prog/cfg/Setting.ini", "[Parameter]\nSortTime=30\n");
    // A decoy: default paths start with "..\cfg", so prog/bin is where a bare file name would
    // lead. If an empty user folder were simply joined with "Setting.ini", the read would give 45
    // and the write would change this file.
    pf.Write("prog/bin/Setting.ini", "[Parameter]\nSortTime=45\n");
    // A zero first character makes the path an empty string, which stands for having no user
    // folder.
    UserDataPath[0] = 0;
    EXPECT_EQ(ConfigureMgr::GetUserPath(CFG_SETTING), "");
    EXPECT_EQ(cm().GetInt(CFG_SETTING, "Parameter", "SortTime", 1), 30);
    cm().SetInt(CFG_SETTING, "Parameter", "SortTime", 50);
    EXPECT_EQ(pf.Read("prog/bin/Setting.ini"), "[Parameter]\nSortTime=45\n");
}

TEST_F(ConfigureTest, PathsFollowTheKindTable) {
    EXPECT_EQ(ConfigureMgr::GetDefaultPath(CFG_TABLEDEF), "..\\cfg\\Setting.ini");
    EXPECT_EQ(ConfigureMgr::GetBackupPath(CFG_DEFUI), "..\\cfg\\backup\\defui.ini");
    EXPECT_EQ(ConfigureMgr::GetUserPath(CFG_F10INFO), pf.User() + "F10Info.ini");
    // The key starts with the default file's path, so equal section and key names in different
    // files do not collide in the cache.
    EXPECT_EQ(ConfigureMgr::MakeCacheKey(CFG_TRADING, "Option", "ContractMapByQZCode"),
              "..\\cfg\\Trading.ini\\Option\\ContractMapByQZCode");
}

TEST_F(ConfigureTest, IntListIsCachedForTheRun) {
    // The empty item between the commas is dropped, the blank before 1001 does no harm, and x7
    // converts to 0. The list is therefore 1000, 1001, 0.
    pf.Write("prog/cfg/usersetting.ini", "[MktID]\nMarketId=1000,, 1001,x7\n");
    EXPECT_TRUE(cm().IntListContains(CFG_USERSETTING, "MktID", "MarketId", "", 1001, ","));
    EXPECT_TRUE(cm().IntListContains(CFG_USERSETTING, "MktID", "MarketId", "", 0, ",")) << "x7 reads as 0";
    EXPECT_EQ(cm().GetIntList(CFG_USERSETTING, "MktID", "MarketId", "", ","),
              (std::vector<int32_t>{1000, 1001, 0}));
    // The file changes but the answers do not: the first call fixed the list, so 1000 is still
    // found and 2000 is not. Code that needs fresh values has to use the uncached reads.
    pf.Write("prog/cfg/usersetting.ini", "[MktID]\nMarketId=2000\n");
    EXPECT_TRUE(cm().IntListContains(CFG_USERSETTING, "MktID", "MarketId", "", 1000, ","));
    EXPECT_FALSE(cm().IntListContains(CFG_USERSETTING, "MktID", "MarketId", "", 2000, ","));

    pf.Write("prog/cfg/Trading.ini", "[CodeMapping]\nIF=A\n");
    EXPECT_EQ(cm().GetStringCached(CFG_TRADING, "CodeMapping", "IF", ""), "A");
    pf.Write("prog/cfg/Trading.ini", "[CodeMapping]\nIF=B\n");
    EXPECT_EQ(cm().GetStringCached(CFG_TRADING, "CodeMapping", "IF", ""), "A");
}

// Empty items vanish, even a quoted one, while blanks are kept, as in " b". Quotes of either kind
// protect a separator and are then removed. A backslash makes the next quote an ordinary character
// both inside and outside quotes, so 'it\'s' gives it's.
TEST(SettingListTest, SplitsOnSeparatorsOutsideQuotes) {
    struct {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {",a,,b,", {"a", "b"}},        {"a, b", {"a", " b"}}, {"\"x,y\",z", {"x,y", "z"}},
        {"'it\\'s',q", {"it's", "q"}}, {"a\\\"b", {"a\"b"}},  {"\"\",,", {}},
    };
    for (const auto& c : cases) {
        // Starts empty for each row, so the comparison does not rest on the splitter clearing its
        // output.
        std::vector<std::string> items;
        SplitSettingList(c.text, ",", items);
        EXPECT_EQ(items, c.items) << c.text;
    }
}

TEST(CopyToBufferTest, CutsAndTerminates) {
    char buf[16];
    // The filler leaves no zero byte in the buffer, so a copy that forgot the terminator would
    // show.
    std::memset(buf, 'z', sizeof buf);
    ConfigureMgr::CopyToBuffer(buf, sizeof buf, "abcdefghijklmnopqrst");
    // Twenty letters meet sixteen bytes: fifteen are kept and the last byte is the terminator.
    EXPECT_STREQ(buf, "abcdefghijklmno");
    ConfigureMgr::CopyToBuffer(buf, sizeof buf, "short");
    EXPECT_STREQ(buf, "short");
}

} // namespace
