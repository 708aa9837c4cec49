// The trading client's text boundary: what comes in from the trader library, its records and the trading
// files (GBK) arrives as the UTF-8 the engines and the panel hold, and what goes out arrives in GBK, each
// crossing once: a readable text stays the same text both ways, a record's field is read up to its end,
// and a settings file keeps its texts in GBK.
#include "ProgramFolder.h"
#include "platform/Ini.h"
#include "trading/connection/TradeText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// The GBK bytes of a text, written out.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b)
        s += static_cast<char>(c);
    return s;
}

struct Crossing {
    const char* name;
    std::string gbk;  // the bytes on the GBK side (library, record, file)
    std::string utf8; // the text on the UTF-8 side (engines, panel, boxes)
};

// Both ways, each text crosses to the other side's form of the same text.
TEST(TradeText, EachTextCrossesOnceToTheSameTextOnTheOtherSide) {
    const Crossing cases[] = {
        {"a refusal of the library", Bytes({0xB1, 0xA8, 0xB5, 0xA5, 0xCA, 0xA7, 0xB0, 0xDC}), "报单失败"},
        {"the reason of a cancel", Bytes({0xCA, 0xD6, 0xB9, 0xA4, 0xB3, 0xB7, 0xB5, 0xA5}), "手工撤单"},
        {"a contract code", "cu2606", "cu2606"},
        {"an account's name", Bytes({0xD1, 0xDD, 0xCA, 0xBE, 0xBF, 0xCD, 0xBB, 0xA7}), "演示客户"},
        {"mixed text", "IF" + Bytes({0xC6, 0xDA, 0xBB, 0xF5}) + " 1", "IF期货 1"},
        {"nothing", "", ""},
    };
    for (const Crossing& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8Of(c.gbk), c.utf8);
        EXPECT_EQ(GbkOf(c.utf8), c.gbk);
        EXPECT_EQ(Utf8Of(c.gbk.c_str()), c.utf8);
    }
    // A text of the library that is not there comes in empty; bytes that are no GBK come in as '?'.
    EXPECT_EQ(Utf8Of(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(Utf8Of(Bytes({0x81})), "?");
}

// A record's text field is read up to its first NUL, or whole when it fills the field.
TEST(TradeText, ARecordsFieldIsReadUpToItsEnd) {
    struct Record {
        char full[4];     // 买入 fills it: no NUL
        char ended[16];   // 已撤单, then NULs
        char empty[8];
    } r{};
    const std::string buy = GbkOf("买入");
    ASSERT_EQ(buy.size(), 4u);
    std::memcpy(r.full, buy.data(), 4);
    const std::string done = GbkOf("已撤单");
    std::memcpy(r.ended, done.data(), done.size());
    EXPECT_EQ(Utf8OfField(r.full), "买入");
    EXPECT_EQ(Utf8OfField(r.ended), "已撤单");
    EXPECT_EQ(Utf8OfField(r.empty), "");
}

// A text setting: the file holds GBK, the program reads and writes UTF-8; a missing key gives the default.
TEST(TradeText, ASettingsFileKeepsItsTextsInGbk) {
    ProgramFolder folder;
    const std::string file = folder.Root() + "/Consign.ini";
    struct Case {
        const char* name;
        const char* key;
        const char* written; // UTF-8, null: the key is left missing
        const char* read;
    } cases[] = {
        {"an account saved", "Account0", "张三", "张三"},
        {"a plain account", "Account1", "demo", "demo"},
        {"a missing key", "Account2", nullptr, "檀舟智析"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.written) {
            ASSERT_TRUE(WriteIniText("XEMO", c.key, c.written, file));
        }
        EXPECT_EQ(IniText("XEMO", c.key, "檀舟智析", file), c.read);
        if (c.written) {
            EXPECT_EQ(plat::IniReadString("XEMO", c.key, "", file), GbkOf(c.written));
        }
    }
    // What another program wrote in GBK is read as the same text.
    folder.Write("OffsetWords.ini", "[UI]\nOffsetFlagList=订立,转昨,转今\n", true);
    EXPECT_EQ(IniText("UI", "OffsetFlagList", "", folder.Root() + "/OffsetWords.ini"), "订立,转昨,转今");
}

} // namespace
