// User data folder start-up, display settings, cycle order, hot keys and detail-item lists.
#include "foundation/UtilData.h"

#include "ProgramFolder.h"
#include "foundation/BaseLib.h"
#include "foundation/Configure.h"
#include "foundation/HotKey.h"
#include "foundation/LastPage.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Tests the user data start-up and the settings that it loads, on real files in a temporary
// program folder. Start() builds a TUtilData, which picks the user folder, seeds its files and
// reports problems through a callback into reports. Other tests call UseUserFolder and then a
// single load or save function. The loaded values land in globals such as UserDataPath,
// PeriodOrder and DisplaySettings, so a load has to come before the checks that read them. Free
// tests at the end cover hot key texts, price colours and the choice of a detail set.
struct Reported {
    StartupBoxKind kind;
    std::string text;
};

class UtilDataTest : public ::testing::Test {
protected:
    // Runs the start-up object once for the temporary program folder.
    void Start() {
        // The old object is destroyed before the new one is built. Plain assignment would
        // construct the new one first, and both would be alive at once.
        utilData.reset();
        reports.clear();
        utilData = std::make_unique<TUtilData>(pf.ProgramFile(),
                                               [this](StartupBoxKind kind, const std::string& text) {
                                                   reports.push_back({kind, text});
                                               });
    }
    std::vector<uint8_t> Order() { return std::vector<uint8_t>(PeriodOrder, PeriodOrder + kPeriodCount); }
    std::vector<uint8_t> Visible() {
        return std::vector<uint8_t>(PeriodVisible, PeriodVisible + kPeriodCount);
    }
    // The value goes straight into the user's Setting.ini, past SaveCycleOrder, so a test can load
    // texts that a save would not write. UseUserFolder comes first because it creates the folder
    // and sets the path that the load reads from.
    void SetCycleOrder(const std::string& value) {
        pf.UseUserFolder();
        plat::IniWriteString("Parameter", "CycleOrder", value.c_str(), pf.User() + "Setting.ini");
        LoadCycleOrder();
    }

    ProgramFolder pf;
    std::unique_ptr<TUtilData> utilData;
    std::vector<Reported> reports;
};

TEST_F(UtilDataTest, FirstStartCreatesDefaultUserFolderAndSeedFiles) {
    pf.Write("prog/cfg/qzpage0.qpg", "page");
    Start();
    // The path is relative to bin, the current directory: two levels up from prog/bin is the root,
    // where XemoUser is expected.
    EXPECT_STREQ(UserDataPath, "..\\..\\XemoUser\\");
    EXPECT_TRUE(std::filesystem::is_directory(pf.Root() + "/XemoUser"));
    EXPECT_EQ(plat::IniReadString("Path", "UserPath", "", pf.Cfg() + "UserPath.ini"), "..\\..\\XemoUser\\");
    EXPECT_EQ(plat::CurrentDirectory() + "/", std::filesystem::canonical(pf.Bin()).string() + "/");
    std::string blocks = pf.Read("XemoUser/blocks.ini");
    // The size is counted in GBK bytes with CRLF line ends: 12 + 11 + 2 for the first three lines
    // and 12 for the last, whose four characters take two bytes each.
    EXPECT_EQ(blocks.size(), 37u);
    EXPECT_EQ(blocks, plat::Utf8ToGbk("[FileInfo]\r\nVersion=1\r\n\r\n[我的板块]\r\n"));
    std::string lp3 = pf.Read("XemoUser/LP3.DAT");
    // The record has a fixed length of 260 bytes, and the path in it ends at the first zero byte.
    ASSERT_EQ(lp3.size(), 260u);
    EXPECT_STREQ(lp3.c_str(), "..\\cfg\\qzpage0.qpg");
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(std::filesystem::is_directory(pf.Cfg() + "backup"));
}

TEST_F(UtilDataTest, ExistingSeedFilesAreLeftAlone) {
    pf.Write("prog/cfg/qzpage0.qpg", "page");
    pf.Write("prog/cfg/UserPath.ini", "[Path]\nUserPath=" + pf.User() + "\n");
    pf.Write("user/blocks.ini", "[FileInfo]\nVersion=1\n[Mine]\nI1=a b\n");
    pf.Write("mypage.qpg", "p");
    std::string lp3 = pf.Root() + "/mypage.qpg";
    // The record is padded to its full 260 bytes and names a page that exists, so the start has no
    // reason to replace it.
    lp3.resize(260, '\0');
    pf.Write("user/LP3.DAT", lp3);
    Start();
    EXPECT_EQ(pf.Read("user/blocks.ini"), "[FileInfo]\nVersion=1\n[Mine]\nI1=a b\n");
    EXPECT_EQ(pf.Read("user/LP3.DAT"), lp3);
}

// The last-page file at start: a record naming a page file, or "Default" (the built-in default page),
// stays; one naming no file, or shorter than its 260 bytes, starts with the shipped start page.
TEST_F(UtilDataTest, LastPageFileNamingNoPageStartsWithTheShippedStartPage) {
    struct Case {
        const char* what;
        std::string record;
        std::string after; // the path the file holds after the start
    };
    // The padding makes this a full-length record. The same word without it is the last row below,
    // which is replaced by the start page.
    const std::string padded = [] {
        std::string r = "Default";
        r.resize(260, '\0');
        return r;
    }();
    const std::vector<Case> cases = {
        {"the built-in default page", padded, "Default"},
        {"a page file that is gone", std::string("..\\cfg\\gone.qpg").append(243, '\0'), "..\\cfg\\qzpage0.qpg"},
        {"a record cut short", "..\\cfg\\qzpage0.qpg", "..\\cfg\\qzpage0.qpg"},
        {"a short record of the default page", "Default", "..\\cfg\\qzpage0.qpg"},
    };
    pf.Write("prog/cfg/qzpage0.qpg", "page");
    pf.Write("prog/cfg/UserPath.ini", "[Path]\nUserPath=" + pf.User() + "\n");
    // Each pass overwrites the record and starts again in the same folder, so the result depends
    // on the record and not on the files seeded by an earlier pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pf.Write("user/LP3.DAT", c.record);
        Start();
        const std::string lp3 = pf.Read("user/LP3.DAT");
        ASSERT_EQ(lp3.size(), 260u);
        EXPECT_STREQ(lp3.c_str(), c.after.c_str());
        EXPECT_EQ(ReadLastPageRecord(), c.after);
    }
}

TEST_F(UtilDataTest, MissingDefaultPageIsReportedAndStartGoesOn) {
    Start();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, BOX_ERROR);
    EXPECT_EQ(reports[0].text, "文件 Qzpage0.qpg 不存在，页面无法正常显示。  ");
    // The record limit has its default after the report, which shows that the settings are in
    // place although the page was not found.
    EXPECT_EQ(MaxDataRecords, 15000);
}

// A shipped page moved aside (its damaged copy beside it) comes back from the installation's copy at the
// next start, and the box says so; a page the program or the user put there is never replaced, and a
// name held by a folder stays as it is.
TEST_F(UtilDataTest, AShippedFileThatHasGoneComesBackFromTheInstallationsCopy) {
    // The folder shipped/cfg mirrors cfg. Three names are prepared: one with no file in cfg, one
    // with a different file there, and one in a subfolder whose place is taken by a folder. The
    // first alone is restored, so there is one report.
    pf.Write("prog/shipped/cfg/qzpage0.qpg", "shipped page");
    pf.Write("prog/shipped/cfg/Default.qpg", "shipped default");
    pf.Write("prog/shipped/cfg/sub/Icon1.bmp", "icon");
    pf.Write("prog/cfg/qzpage0.qpg.damaged", "the damaged page");
    pf.Write("prog/cfg/Default.qpg", "the user's own default");
    std::filesystem::create_directories(pf.Cfg() + "sub/Icon1.bmp");
    Start();
    EXPECT_EQ(pf.Read("prog/cfg/qzpage0.qpg"), "shipped page");
    EXPECT_EQ(pf.Read("prog/cfg/qzpage0.qpg.damaged"), "the damaged page");
    EXPECT_EQ(pf.Read("prog/cfg/Default.qpg"), "the user's own default");
    EXPECT_TRUE(std::filesystem::is_directory(pf.Cfg() + "sub/Icon1.bmp"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, BOX_WARNING);
    // The message carries the resolved path of the folder, so the expected text is built from the
    // canonical form.
    const std::string page = std::filesystem::canonical(pf.Cfg()).string() + "/qzpage0.qpg";
    EXPECT_EQ(reports[0].text, "文件 " + page + " 不存在，已从安装时的副本恢复。");
    // The next start finds it there.
    reports.clear();
    Start();
    EXPECT_TRUE(reports.empty());
}

TEST_F(UtilDataTest, UserPathWithoutTrailingSeparatorGetsOne) {
    pf.Write("prog/cfg/qzpage0.qpg", "page");
    std::string data = pf.Root() + "/data";
    pf.Write("prog/cfg/UserPath.ini", "[Path]\nUserPath=" + data + "\n");
    Start();
    // The added separator is a backslash even though the configured path uses forward slashes.
    EXPECT_EQ(std::string(UserDataPath), data + "\\");
    EXPECT_TRUE(std::filesystem::is_directory(data));
    EXPECT_TRUE(reports.empty());
}

TEST_F(UtilDataTest, UserFolderThatCannotBeCreatedFallsBackForThisRunOnly) {
    pf.Write("prog/cfg/qzpage0.qpg", "page");
    // A plain file stands where the parent folder should be, so the configured folder cannot be
    // created.
    pf.Write("blocker", "a file where a folder should be");
    std::string wanted = pf.Root() + "/blocker/data";
    std::string ini = "[Path]\nUserPath=" + wanted + "\n";
    pf.Write("prog/cfg/UserPath.ini", ini);
    Start();
    // The last name of the configured path is kept and placed two levels above bin:
    // root/blocker/data becomes root/data.
    EXPECT_STREQ(UserDataPath, "..\\..\\data\\");
    EXPECT_TRUE(std::filesystem::is_directory(pf.Root() + "/data"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, BOX_WARNING);
    EXPECT_NE(reports[0].text.find(wanted), std::string::npos);
    EXPECT_EQ(pf.Read("prog/cfg/UserPath.ini"), ini) << "the configured folder is kept for the next start";
    EXPECT_EQ(pf.Read("blocker"), "a file where a folder should be");
}

TEST_F(UtilDataTest, OverLongUserPathIsReportedAndKept) {
    pf.Write("prog/cfg/qzpage0.qpg", "page");
    // The name of 300 characters makes the path too long to use. Here the start falls back to the
    // default XemoUser and does not keep the configured last name, and the ini file stays as it
    // was.
    std::string ini = "[Path]\nUserPath=" + pf.Root() + "/" + std::string(300, 'd') + "\n";
    pf.Write("prog/cfg/UserPath.ini", ini);
    Start();
    EXPECT_STREQ(UserDataPath, "..\\..\\XemoUser\\");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, BOX_WARNING);
    EXPECT_EQ(pf.Read("prog/cfg/UserPath.ini"), ini);
}

TEST_F(UtilDataTest, StartUpReconcilesAndReadsTradingSettings) {
    pf.Write("prog/cfg/qzpage0.qpg", "page");
    pf.Write("prog/cfg/UserPath.ini", "[Path]\nUserPath=" + pf.User() + "\n");
    // The three files hold three different values. The default in cfg is 1 while its backup holds
    // 2, so the default counts as changed and 1 replaces the user's 0.
    pf.Write("prog/cfg/usersetting.ini", "[Parameter]\nOnlineSrvMode=1\n");
    pf.Write("prog/cfg/backup/usersetting.ini", "[Parameter]\nOnlineSrvMode=2\n");
    pf.Write("user/usersetting.ini", "[Parameter]\nOnlineSrvMode=0\n");
    pf.Write("prog/cfg/Trading.ini", "[Option]\nGrapPriceMode=1\n");
    pf.Write("prog/cfg/NightTrade.ini", "[Option]\nResortTrade=0\nBeginMinute=1230\n");
    Start();
    EXPECT_EQ(OnlineSrvMode, 1) << "the changed default replaced the user's value";
    EXPECT_EQ(GrapPriceMode, 1);
    EXPECT_FALSE(ResortTrade);
    EXPECT_EQ(NightBeginMinute, 1230);
}

TEST_F(UtilDataTest, ColourAndFontSchemesOfTheCurrentTheme) {
    pf.UseUserFolder();
    // LastTheme=1 selects the sections Color1 and Font1 of clrfont.ini. The negative record limit
    // is there to trigger the fallback checked below.
    pf.Write("prog/cfg/Setting.ini", "[Parameter]\nLastTheme=1\nMaxDataRecords=-5\n");
    pf.Write("prog/cfg/clrfont.ini",
             "[Color1]\nCOLOR01=255\nCOLOR68=16777215\n[Font1]\nFONT01=1,14,Courier New\n"
             "FONT02=0,12,Microsoft YaHei UI\nFONT03=garbage\nFONT04=2,-9,  Tahoma  \n");
    LoadDisplaySettings();
    EXPECT_EQ(LastTheme, 1);
    EXPECT_EQ(MaxDataRecords, 15000) << "a record limit below 1 falls back to the default";
    EXPECT_EQ(DisplaySettings.colors[0], 255);
    // The keys count from 1 and the array from 0, so COLOR01 is colors[0] and COLOR68 is
    // colors[67]. COLOR02 is not in the file and reads as 0.
    EXPECT_EQ(DisplaySettings.colors[1], 0);
    EXPECT_EQ(DisplaySettings.colors[67], 16777215);
    // A font value is style, size and face, separated by commas: 1,14,Courier New gives bold, 14
    // and the name. Blanks around the face are dropped, and a negative size is kept as it is.
    const FontEntry* f = DisplaySettings.fonts;
    EXPECT_EQ(f[0].style, FONT_BOLD);
    EXPECT_EQ(f[0].size, 14);
    EXPECT_STREQ(f[0].face, "Courier New");
    EXPECT_STREQ(f[1].face, "Microsoft YaHe") << "cut to 14 bytes";
    EXPECT_EQ(f[2].size, 12);
    EXPECT_EQ(std::string(f[2].face), plat::Utf8ToGbk("宋体"))
        << "an unreadable value gives the default font";
    EXPECT_EQ(f[3].style, FONT_ITALIC);
    EXPECT_EQ(f[3].size, -9);
    EXPECT_STREQ(f[3].face, "Tahoma");
    // FONT17 has no line in the file, so the entry gets the default face, as the unreadable FONT03
    // does.
    EXPECT_EQ(std::string(f[16].face), plat::Utf8ToGbk("宋体"));
}

TEST_F(UtilDataTest, DefaultCycleOrder) {
    pf.UseUserFolder();
    LoadCycleOrder();
    EXPECT_EQ(Order(), (std::vector<uint8_t>{0, 1, 2, 4, 5, 6, 7, 13, 14, 3, 8, 9, 10, 11, 12}));
    // The flags follow the positions of the order and not the period codes: the 0 at position 9
    // hides code 3, which stands at that position.
    EXPECT_EQ(Visible(), (std::vector<uint8_t>{0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0}));
}

TEST_F(UtilDataTest, CycleOrderDropsRepeatsAndAppendsMissingCodesHidden) {
    // A token is a visibility digit followed by a period name. 1D shows code 8, its repeat is
    // dropped, and 0T places code 0 second and hidden. The codes not named follow in rising order,
    // hidden, so the array holds all 15 codes once.
    SetCycleOrder("1D,1D,0T");
    EXPECT_EQ(Order(), (std::vector<uint8_t>{8, 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(Visible(), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(UtilDataTest, UnknownPeriodTokenKeepsTheKnownOnes) {
    // Q and zz are no periods and are skipped without ending the read. D, 240 and 60 remain as
    // codes 8, 14 and 7, with 240 hidden by its leading 0.
    SetCycleOrder("1Q,1D,0240,1zz,160");
    EXPECT_EQ(Order(), (std::vector<uint8_t>{8, 14, 7, 0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13}));
    EXPECT_EQ(Visible(), (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(UtilDataTest, SavedCycleOrderEqualToDefaultLeavesNoUserKey) {
    pf.Write("prog/cfg/Setting.ini",
             "[Parameter]\nCycleOrder=0T,11,13,15,115,130,160,1120,1240,0Y,1D,1W,1M,1S,0X\n");
    SetCycleOrder("1D,1T");
    SaveCycleOrder();
    // The save writes the complete order, including the hidden periods that the load appended, so
    // the text is longer than the one that was set.
    EXPECT_EQ(plat::IniReadString("Parameter", "CycleOrder", "", pf.User() + "Setting.ini"),
              "1D,1T,01,03,0Y,05,015,030,060,0W,0M,0S,0X,0120,0240");
    // SetCycleOrder writes the user key itself, so the key exists before the save. Its absence
    // afterwards shows that saving a value equal to the default in cfg removes it.
    SetCycleOrder("0T,11,13,15,115,130,160,1120,1240,0Y,1D,1W,1M,1S,0X");
    SaveCycleOrder();
    EXPECT_FALSE(plat::IniHasKey("Parameter", "CycleOrder", pf.User() + "Setting.ini"));
}

TEST(HotKeyTextTest, EveryBuiltInTextRoundTrips) {
    for (int id = 1; id <= kHotkeyCount; ++id) {
        HotkeyEntry e{};
        ParseHotkey(e, GetBuiltinHotkey(id)->key);
        // The one built-in text with its modifiers out of the written order comes back in that order.
        const std::string expected = id == 75 ? "CTRL+SHIFT+S" : GetBuiltinHotkey(id)->key;
        EXPECT_EQ(FormatHotkey(e), expected) << id;
        // Parsing the formatted text must give the same entry again, which also covers the text
        // whose modifiers change places.
        HotkeyEntry again{};
        ParseHotkey(again, FormatHotkey(e));
        EXPECT_EQ(again.keyFlags, e.keyFlags) << id;
        EXPECT_STREQ(again.key, e.key) << id;
    }
}

TEST(HotKeyTextTest, ParsesFlagsAndKeyText) {
    // Each row gives a text, the flags and key it parses to, and the text written back. A text
    // that gives no binding leaves flags 0 and an empty key. Function keys are neighbouring flag
    // bits, so F4 is HKF_F1 shifted by 3. Key words match at the start of the rest, so F1X still
    // reads as F1.
    struct {
        const char* text;
        uint32_t flags;
        const char* key;
        const char* formatted;
    } cases[] = {
        // modifiers in any order and case, spaces ignored
        {"ctrl + p", HKF_CTRL, "P", "CTRL+P"},
        {"SHIFT+CTRL+S", HKF_SHIFT | HKF_CTRL, "S", "CTRL+SHIFT+S"},
        {"SHIFT+ALT+CTRL+Q", HKF_SHIFT | HKF_CTRL | HKF_ALT, "Q", "CTRL+ALT+SHIFT+Q"},
        {"CTRL++", HKF_CTRL, "+", "CTRL++"},
        {"shift+/", HKF_SHIFT, "/", "SHIFT+/"},
        // F-keys and key words; F12 before F1
        {"F12", HKF_F12, "", "F12"},
        {"ALT+F12", HKF_ALT | HKF_F12, "", "ALT+F12"},
        {"CTRL+F4", HKF_CTRL | (HKF_F1 << 3), "", "CTRL+F4"},
        {"F1X", HKF_F1, "", "F1"},
        {"pagedown", HKF_PAGEDOWN, "", "PAGEDOWN"},
        {"TAB+ENTER", HKF_TAB, "", "TAB"},
        // typed codes: digits with ENTER, at most 15 characters, no modifier
        {"81+enter", HKF_ENTER, "81", "81+ENTER"},
        {"0+ENTER", HKF_ENTER, "0", "0+ENTER"},
        {"12345678901234567890+ENTER", HKF_ENTER, "123456789012345", "123456789012345+ENTER"},
        {"CTRL+1+ENTER", HKF_CTRL, "1", "CTRL+1"},
        // single keys are one character
        {"AB", 0, "A", "A"},
        {"ESC", 0, "E", "E"},
        {"ENTER", 0, "E", "E"},
        // texts that give no binding
        {"CTRL+ENTER", 0, "", ""},
        {"CTRL+", 0, "", ""},
        {"+ENTER", 0, "", ""},
        {"\xC8\xC8\xBC\xFC", 0, "", ""},
        {"", 0, "", ""},
    };
    for (const auto& c : cases) {
        HotkeyEntry e{};
        ParseHotkey(e, c.text);
        EXPECT_EQ(e.keyFlags, c.flags) << c.text;
        EXPECT_STREQ(e.key, c.key) << c.text;
        EXPECT_EQ(FormatHotkey(e), c.formatted) << c.text;
    }
}

TEST(HotKeyTextTest, FormatsModifierAndEnterCombinationsInOneWord) {
    // Such entries come only from a hand-edited table, never from text: each has one written form.
    struct {
        uint32_t flags;
        const char* key;
        const char* formatted;
    } cases[] = {
        {HKF_CTRL | HKF_ALT | HKF_SHIFT | HKF_ENTER, "", "CTRL+ALT+SHIFT+ENTER"},
        {HKF_CTRL | HKF_ALT | HKF_ENTER, "", "CTRL+ALT+ENTER"},
        {HKF_CTRL | HKF_SHIFT | HKF_ENTER, "", "CTRL+SHIFT+ENTER"},
        {HKF_ALT | HKF_SHIFT | HKF_ENTER, "", "ALT+SHIFT+ENTER"},
        {HKF_CTRL | HKF_ENTER, "", "CTRL+ENTER"},
        {HKF_ALT | HKF_ENTER, "", "ALT+ENTER"},
        {HKF_SHIFT | HKF_ENTER, "", "SHIFT+ENTER"},
        {HKF_ENTER, "", "ENTER"},
        {HKF_ESCAPE, "", "ESC"},
        {HKF_CTRL | HKF_ESCAPE, "", "CTRL+ESC"},
    };
    for (const auto& c : cases) {
        HotkeyEntry e{};
        e.keyFlags = c.flags;
        std::strcpy(e.key, c.key);
        EXPECT_EQ(FormatHotkey(e), c.formatted) << c.formatted;
    }
}

TEST(HotKeyTextTest, DisplayRowsArePermutationWithFiveMoves) {
    std::vector<int> rows;
    for (int id = 1; id <= kHotkeyCount; ++id)
        rows.push_back(GetBuiltinHotkey(id)->row);
    // Sorted, the rows must be 0, 1, 2 and so on without a gap or repeat, so each command has a
    // display row of its own.
    std::vector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < kHotkeyCount; ++i)
        EXPECT_EQ(sorted[i], i);
    // Command ids count from 1 and rows from 0. Without the moves a command would stand in row id
    // - 1. Command 82 in row 1 pushes the later ones down, so command 3 stands in row 3, and
    // command 62, with four commands moved ahead of it, in row 65.
    EXPECT_EQ(rows[82 - 1], 1);
    EXPECT_EQ(rows[74 - 1], 44);
    EXPECT_EQ(rows[83 - 1], 49);
    EXPECT_EQ(rows[75 - 1], 64);
    EXPECT_EQ(rows[76 - 1], 82);
    // The ids just below and above the range 1 to 83 give a null pointer.
    EXPECT_EQ(GetBuiltinHotkey(0), nullptr);
    EXPECT_EQ(GetBuiltinHotkey(84), nullptr);
}

TEST_F(UtilDataTest, HotKeyTableRoundTripsThroughHotKeyIni) {
    pf.UseUserFolder();
    // No HotKey.ini exists in the folder yet, so this load gives the built-in table.
    LoadHotKeys();
    const HotkeyEntry& first = DisplaySettings.hotkeys[0];
    EXPECT_EQ(first.commandId, 1);
    EXPECT_EQ(first.row, 0);
    EXPECT_EQ(first.keyFlags, static_cast<uint32_t>(HKF_ENTER));
    EXPECT_STREQ(first.key, "0");
    EXPECT_EQ(std::string(first.name), plat::Utf8ToGbk("闪电图"));
    EXPECT_EQ(std::string(DisplaySettings.hotkeys[56].name), plat::Utf8ToGbk("深国债综合排名"));
    EXPECT_EQ(DisplaySettings.hotkeys[kHotkeyCount].commandId, 0) << "the table ends after 83 entries";

    // Index 58 holds command 59, which is saved under h59. The modifiers are given out of order on
    // purpose, and the file must hold them in the written order.
    ParseHotkey(DisplaySettings.hotkeys[58], "SHIFT+ALT+Q");
    SaveHotKeys();
    std::string file = pf.User() + "HotKey.ini";
    EXPECT_EQ(plat::IniReadString("HotKey", "h59", "", file), "ALT+SHIFT+Q");
    EXPECT_EQ(plat::IniReadString("HotKey", "h22", "", file), "61+ENTER");
    EXPECT_EQ(plat::IniReadString("HotKey", "h3", "<none>", file), "");
    EXPECT_EQ(plat::IniKeyNames("HotKey", file).size(), 83u);

    // The copy keeps the table as it was saved, because the reload overwrites the global.
    // Comparing whole memory also covers the bytes after the end of each text, so a reload must
    // leave those equal too.
    DisplaySettingsBlock saved = DisplaySettings;
    LoadHotKeys();
    EXPECT_EQ(std::memcmp(saved.hotkeys, DisplaySettings.hotkeys, sizeof saved.hotkeys), 0);
}

// One key press and the command it should find. The key is a virtual key code, the four flags give
// the state of the keyboard, and an expected value of 0 means that no entry matches.
struct MatchCase {
    const char* what;
    uint32_t vk;
    bool ctrl, shift, alt, numLock;
    int expected;
};

// The modifiers must match exactly: Ctrl+P finds command 59, but adding Shift or Alt finds
// nothing. The main minus key and the keypad one are two codes for the same binding, and with Num
// Lock off a keypad digit acts as its navigation key, as 7 does for Home.
const MatchCase kMatchCases[] = {
    {"Ctrl+P", 'P', true, false, false, true, 59},
    {"Ctrl+Shift+P asks for more than command 59", 'P', true, true, false, true, 0},
    {"Ctrl+Alt+P", 'P', true, false, true, true, 0},
    {"P alone", 'P', false, false, false, true, 0},
    {"F8", 119, false, false, false, true, 42},
    {"Shift+F8", 119, false, true, false, true, 74},
    {"Shift+Ctrl+S", 'S', true, true, false, true, 75},
    {"Alt+F4", 115, false, false, true, true, 76},
    {"Ctrl+F4", 115, true, false, false, true, 60},
    {"F11", 122, false, false, false, true, 83},
    {"F12", 123, false, false, false, true, 48},
    {"Alt+F12", 123, false, false, true, true, 69},
    {"minus key", 189, false, false, false, true, 58},
    {"keypad minus", 109, false, false, false, true, 58},
    {"keypad slash", 111, false, false, false, true, 77},
    {"keypad star", 106, false, false, false, true, 79},
    {"Home", 36, false, false, false, true, 78},
    {"End", 35, false, false, false, true, 80},
    {"typed sequence 61+ENTER never matches", '6', false, false, false, true, 0},
    {"Enter matches no single-key entry", 13, false, false, false, true, 0},
    {"keypad 7 with Num Lock off is Home", 103, false, false, false, false, 78},
    {"keypad 1 with Num Lock off is End", 97, false, false, false, false, 80},
    {"keypad 5 with Num Lock off", 101, false, false, false, false, 0},
    {"unknown key", 250, false, false, false, true, 0},
};

TEST_F(UtilDataTest, MatchHotKeyFindsSingleKeyEntries) {
    pf.UseUserFolder();
    LoadHotKeys();
    for (const MatchCase& c : kMatchCases) {
        HotkeyState st;
        st.ctrl = c.ctrl;
        st.shift = c.shift;
        st.alt = c.alt;
        st.numLock = c.numLock;
        EXPECT_EQ(MatchHotKey(c.vk, st), c.expected) << c.what;
    }
}

TEST_F(UtilDataTest, MatchHotKeyTriesEntriesInDisplayRowOrder) {
    pf.UseUserFolder();
    std::string file = pf.User() + "HotKey.ini";
    plat::IniWriteString("HotKey", "h62", "UP", file); // row 65
    plat::IniWriteString("HotKey", "h3", "F1", file);  // row 3, before command 28 (row 28)
    // Three commands now share F1: 82 in row 1, 3 in row 3 and 28 in row 28. The lowest row wins,
    // so 82 is found, although 3 has the lowest id.
    plat::IniWriteString("HotKey", "h82", "F1", file); // row 1
    plat::IniWriteString("HotKey", "h81", "Q", file);  // row 81
    LoadHotKeys();
    HotkeyState off;
    off.numLock = false;
    EXPECT_EQ(MatchHotKey(104, off), 62) << "keypad 8 with Num Lock off is Up";
    EXPECT_EQ(MatchHotKey(112, HotkeyState{}), 82);
    EXPECT_EQ(MatchHotKey('Q', HotkeyState{}), 81);
    // A default state has Num Lock on, so the same key code 104 that gave Up above is now a digit,
    // and no entry is bound to that.
    HotkeyState on;
    EXPECT_EQ(MatchHotKey(104, on), 0) << "keypad 8 with Num Lock on is the digit 8";
}

TEST_F(UtilDataTest, DetailItemListsRoundTrip) {
    pf.UseUserFolder();
    pf.Write("prog/cfg/defui.ini", "[UI]\nDetailItem32=31,30,29\n");
    // A list is a row of item numbers ended by a 0. Set 0 has no line in the file and gets a
    // built-in list of 26 items, with the end mark at index 26.
    uint8_t items[128];
    LoadDetailItems(0, items, false);
    EXPECT_EQ(items[0], 31);
    EXPECT_EQ(items[25], 14);
    EXPECT_EQ(items[26], 0);
    LoadDetailItems(2, items, false);
    // Set 2 is stored under DetailItem32, and its three items are followed by the end mark.
    EXPECT_EQ(std::vector<uint8_t>(items, items + 4), (std::vector<uint8_t>{31, 30, 29, 0}));

    // The remaining elements are zero, which ends the list after 200.
    uint8_t mine[128] = {5, 6, 200};
    SaveDetailItems(2, mine);
    EXPECT_EQ(plat::IniReadString("UI", "DetailItem32", "", pf.User() + "defui.ini"), "5,6,200");
    LoadDetailItems(2, items, false);
    EXPECT_EQ(std::vector<uint8_t>(items, items + 4), (std::vector<uint8_t>{5, 6, 200, 0}));
    // With the last argument true the user's list is passed over, and the list from cfg comes back
    // although the user's file still holds its own.
    LoadDetailItems(2, items, true);
    EXPECT_EQ(items[0], 31) << "default only";
    // Saving a list equal to the default in cfg removes the user's key, so that a later change of
    // the default reaches the user.
    uint8_t same[128] = {31, 30, 29};
    SaveDetailItems(2, same);
    EXPECT_FALSE(plat::IniHasKey("UI", "DetailItem32", pf.User() + "defui.ini"));
}

TEST(PriceColourTest, RisingFallingAndLevel) {
    // This is the lowest 32-bit number, so a plain comparison would call it falling against 100;
    // the table expects level, 19.
    const int32_t none = static_cast<int32_t>(0x80000000u);
    struct {
        int32_t price, ref;
        // A higher price gives 20, a lower one 18 and an equal one 19. A price of 0 is level
        // against 100 too, while a negative price is compared as usual: -5 against 0 gives 18.
        int expected;
    } cases[] = {{105, 100, 20},  {95, 100, 18},    {100, 100, 19}, {0, 100, 19},
                 {none, 100, 19}, {none, none, 19}, {5, none, 20},  {-5, 0, 18}};
    for (const auto& c : cases)
        EXPECT_EQ(GetPriceColorIndex(c.price, c.ref), c.expected) << c.price << " " << c.ref;
}

} // namespace

namespace {

TEST_F(UtilDataTest, ShippedConfigurationGivesTheBuiltInDefaults) {
    pf.UseUserFolder();
    LoadHotKeys();
    // The built-in hot keys are copied before any shipped file is in place, so that they can be
    // compared with what the shipped files give.
    DisplaySettingsBlock builtIn = DisplaySettings;
    for (const auto& e : std::filesystem::directory_iterator(XEMO_CFG_DIR))
        if (e.is_regular_file())
            std::filesystem::copy_file(e.path(), pf.Cfg() + e.path().filename().string());
    // Hot keys are read from the user folder, so the shipped table is copied there. Without this
    // step the comparison below would set the built-in table against itself.
    std::filesystem::copy_file(pf.Cfg() + "HotKey.ini", pf.User() + "HotKey.ini");
    // This one call fills the hot keys, the cycle order, the record limit, the theme and the fonts
    // that are checked below.
    LoadDisplaySettings();
    EXPECT_EQ(std::memcmp(builtIn.hotkeys, DisplaySettings.hotkeys, sizeof builtIn.hotkeys), 0);
    EXPECT_EQ(Order(), (std::vector<uint8_t>{0, 1, 2, 4, 5, 6, 7, 13, 14, 3, 8, 9, 10, 11, 12}));
    EXPECT_EQ(MaxDataRecords, 15000);
    EXPECT_EQ(LastTheme, 0);
    // Every shipped font reads (the quote board's price fonts are larger than the list font).
    for (const FontEntry& f : DisplaySettings.fonts) {
        EXPECT_GT(std::strlen(f.face), 0u);
        EXPECT_GE(f.size, 12);
    }
    EXPECT_EQ(std::string(DisplaySettings.fonts[0].face), plat::Utf8ToGbk("宋体"));
    EXPECT_GT(DisplaySettings.fonts[10].size, DisplaySettings.fonts[0].size);
    // Text and background of the classic scheme differ everywhere the lists draw text on their grid.
    for (int text : {18, 19, 20, 21, 22, 47, 48, 49}) EXPECT_NE(DisplaySettings.colors[text - 1], DisplaySettings.colors[16]);
    EXPECT_EQ(ConfigureMgr::Instance()->GetString(CFG_USERSETTING, "AppTitle", "Title", ""),
              plat::Utf8ToGbk("檀舟智析"));
    // The fallback passed here is 1, so a result of 0 must come from the shipped file and not from
    // the call.
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(CFG_SETTING, "Debug", "SaveCrashDump", 1), 0);
    EXPECT_EQ(plat::IniReadString("Path", "UserPath", "<none>", pf.Cfg() + "UserPath.ini"), "..\\user\\");
    uint8_t items[128];
    LoadDetailItems(8, items, false);
    EXPECT_EQ(items[0], 31);
}

} // namespace

namespace {

// The detail-panel set of a class code in a market type; the first rule that holds decides.
TEST(DetailItemSet, ClassAndMarketTypeChooseTheSet) {
    // Some rows differ in one number to show which one decides. In market type 1, class 102 gives
    // set 8 and class 100 gives set 0; for class 5, market type 2 gives set 2 and market type 3
    // gives set 3.
    struct Case {
        int classCode, marketType, set;
    };
    const Case cases[] = {
        {202, 0, 7}, {102, 1, 8}, {204, 1, 6}, {10, 6, 4},  {0, 0, 1},   {100, 0, 0},
        {201, 0, 2}, {5, 2, 2},   {5, 3, 3},   {130, 4, 5}, {100, 1, 0}, {110, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDetailItemSet(c.classCode, c.marketType), c.set) << c.classCode << "/" << c.marketType;
}

} // namespace
