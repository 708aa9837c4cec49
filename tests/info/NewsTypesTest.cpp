// NewsType.INI: the filter bits, branch values cut and ended as the file's readers expect, the tabs in
// their order, and type 128 with its record.
#include "info/NewsTypes.h"
#include "ProgramFolder.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class NewsTypesTest : public ::testing::Test {
protected:
    // Replaces the whole INI file and drops the cached copy, so a test can call it again with
    // other contents and have the readers see them.
    void Use(const std::string& ini) {
        folder.Write("prog/cfg/NewsType.INI", ini, true);
        plat::IniFlushCache();
    }
    // The readers hand out GBK text while the literals here are UTF-8, so names are converted
    // before they are compared.
    static std::string U(const std::string& gbk) { return plat::GbkToUtf8(gbk); }
    ProgramFolder folder;
};

TEST_F(NewsTypesTest, CopyCommaFieldCutsAndConsumesTheComma) {
    // The size counts the terminator, and the return value counts what was consumed, comma
    // included. With size 4, "abcdefghij,k" keeps "abc" but uses 11 characters, so the next read
    // starts at "k" and not inside the cut field.
    struct Case {
        const char* text;
        int size;
        const char* field;
        int used;
    } cases[] = {
        {"abc,def", 16, "abc", 4},      {"abc", 16, "abc", 3}, {",x", 16, "", 1},
        {"abcdefghij,k", 4, "abc", 11}, {"", 8, "", 0},
    };
    for (const Case& c : cases) {
        char buf[32] = {};
        EXPECT_EQ(CopyCommaField(buf, c.size, c.text), c.used) << c.text;
        EXPECT_STREQ(buf, c.field) << c.text;
    }
}

TEST_F(NewsTypesTest, FilterBitsFromTheFourNumbers) {
    // Type n is bit (n - 1) % 32 of number (n - 1) / 32. 5 is binary 101, types 1 and 3; the
    // lowest signed value has only bit 31 set, which in the fourth number is type 3 * 32 + 32 =
    // 128.
    Use("[NEWSTYPE]\nFilter=5,0,0,-2147483648\n");
    NewsFilter f = ReadNewsFilter();
    EXPECT_TRUE(f.Has(1));
    EXPECT_FALSE(f.Has(2));
    EXPECT_TRUE(f.Has(3));
    EXPECT_TRUE(f.Has(128));
    EXPECT_FALSE(f.Has(127));
    // Clearing type 3 turns 5 into 1, and type 33 is the lowest bit of the second number, which
    // gives "1,1,0,-2147483648".
    f.Set(3, false);
    f.Set(33, true);
    ASSERT_TRUE(WriteNewsFilter(f));
    plat::IniFlushCache();
    EXPECT_EQ(plat::IniReadString("NEWSTYPE", "Filter", "", kNewsTypeFile), "1,1,0,-2147483648");
}

TEST_F(NewsTypesTest, BranchesAreCutAndEndAtTheFirstWithoutKeywords) {
    // Filter 3 admits types 1 and 2, but the empty name drops type 2. Branch 4 is complete and
    // still has to stay unread, because branch 3 before it has no keywords.
    Use("[NEWSTYPE]\nFilter=3,0,0,0\nID1=要闻\nID1_BRANCH1=金属,铜,铝\n"
        "ID1_BRANCH2=abcdefghijklm,0123456789abcdefghij,,ignored\nID1_BRANCH3=能源,,\nID1_BRANCH4=后面,原油\n"
        "ID2=\nID2_BRANCH1=x,y\n");
    LoadNewsTypes();
    ASSERT_EQ(NewsTypeRecords().size(), 1u) << "type 2 has no name";
    const cls_msg_search& r = NewsTypeRecords()[0];
    EXPECT_EQ(r.typeId, 1);
    EXPECT_EQ(U(r.name), "要闻");
    // Branch names are stored with a blank on each side; the 9 characters kept of a long name do
    // not include these.
    EXPECT_EQ(U(r.branches[0].name), " 金属 ");
    EXPECT_EQ(U(r.branches[0].keywords[0]), "铜");
    EXPECT_EQ(U(r.branches[0].keywords[1]), "铝");
    EXPECT_EQ(r.branches[0].keywords[2][0], 0);
    EXPECT_STREQ(r.branches[1].name, " abcdefghi ") << "a branch name keeps 9 characters";
    EXPECT_STREQ(r.branches[1].keywords[0], "0123456789abcde") << "a keyword keeps 15";
    EXPECT_EQ(r.branches[1].keywords[1][0], 0) << "two commas end the keywords";
    EXPECT_EQ(r.branches[2].name[0], 0) << "a branch without keywords ends the list";
    EXPECT_EQ(r.branches[3].name[0], 0);
}

TEST_F(NewsTypesTest, TabsListTheOperatorsNamesFirstAndType128HasItsRecord) {
    // 6 is binary 110, so types 2 and 3 pass along with 128, while type 1 has a name but no bit.
    // Type 3 is named in both sections and therefore gets two tabs.
    Use("[NEWSTYPE]\nFilter=6,0,0,-2147483648\nID1=不在过滤中\nID2=期货\nID3=债券\nID128=其他\n"
        "ID128_BRANCH1=分支,词\n[OEMNEWS]\nID3=自有债券\n");
    std::vector<std::string> names;
    std::vector<int> types;
    for (const NewsTypeTab& t : BuildNewsTypeTabs()) {
        names.push_back(U(t.name));
        types.push_back(t.type);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"所有类型", "自有债券", "期货", "债券", "其他"}));
    EXPECT_EQ(types, (std::vector<int>{0, 3, 2, 3, 128}));
    LoadNewsTypes();
    ASSERT_NE(FindNewsTypeRecord(128), nullptr) << "type 128 gets its record like the others";
    EXPECT_EQ(U(FindNewsTypeRecord(128)->branches[0].name), " 分支 ");
    std::vector<NewsTypeTab> in, out;
    // The first list has the four tabs without the one for all types; the second has the named
    // types whose bit is not set, here type 1.
    ListNewsTypes(&in, &out);
    EXPECT_EQ(in.size(), 4u) << "a type named twice is listed twice";
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, 1);
}

TEST_F(NewsTypesTest, AnEmptyFilterGivesOnlyAllTypes) {
    Use("[NEWSTYPE]\nFilter=0,0,0,0\nID1=要闻\n");
    EXPECT_EQ(BuildNewsTypeTabs().size(), 1u);
    Use("");
    EXPECT_EQ(BuildNewsTypeTabs().size(), 1u) << "a missing file reads as empty";
}

} // namespace
