// Blocks from the server's block files, the system and user ini groups and the user market tree;
// look-ups; the user's blocks written back without losing entries the markets do not hold now.
#include "marketdata/BlockGroup.h"
#include "MarketFixture.h"
#include "foundation/UtilData.h"
#include "marketdata/UserMarket.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Appends the object's raw bytes, so a test file has exactly the structure's memory layout and
// byte order. T must be trivially copyable, without pointers or strings inside.
template <typename T> void Put(std::string& out, const T& v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof(v));
}

class BlockGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::snprintf(UserDataPath, sizeof(UserDataPath), "%s/user/", stage_.Path().c_str());
        // The tests rely on both numbers of a market: its index (0 for SH, 1 for SQS) appears in
        // members and STKPTR, its code (1000, 2000) in the server files.
        InstallMarkets({MakeMarketInfo(1000, 0, "SH", 8, 570, 900, {{10, "SHIDX", {}}, {20, "SHSE2", {}}}),
                        MakeMarketInfo(2000, 1, "SQS", 8, 1260, 2340, {{100, "SQS1", {}}})},
                       true);
        // The number beside each code is its class within the market, and its place in the list
        // becomes its security index: 600036 is class 1 (SHSE2), index 2. Several tests depend on
        // this order.
        Fill(0, {{"000300", 0}, {"600000", 1}, {"600036", 1}});
        Fill(1, {{"CU2605", 0}, {"AU2606", 0}});
        TBlockGroup::ClearAll(true);
    }
    void TearDown() override {
        TBlockGroup::ClearAll(true);
        CUserMarketMgr::Release();
        ClearMarkets();
        UserDataPath[0] = '\0';
        plat::IniFlushCache();
    }
    // The market must already be installed, since the stocks are written straight into its table.
    // Market and security index are set by hand to agree with the slot, and count is set to the
    // number of filled slots.
    void Fill(int market, std::vector<std::pair<const char*, int>> secs) {
        TMarketData& m = *MarketTable.markets[market];
        for (size_t i = 0; i < secs.size(); ++i) {
            m.stkInfo[i] = MakeStock(secs[i].first, secs[i].first, secs[i].second);
            m.stkInfo[i].marketIndex = static_cast<uint8_t>(market);
            m.stkInfo[i].securityIndex = static_cast<uint16_t>(i);
        }
        m.count = static_cast<uint16_t>(secs.size());
    }
    void WriteUser(const std::string& text) {
        plat::WriteFileAtomic(stage_.Path() + "/user/blocks.ini", text);
    }
    std::string ReadUser() const { return stage_.Read(stage_.Path() + "/user/blocks.ini"); }
    // The tests rewrite one and the same path, so the ini cache is dropped first; otherwise the
    // load could work from the text read earlier.
    void Reload() {
        plat::IniFlushCache();
        TBlockGroup::Reload();
    }
    // A name that fills all 16 bytes has no terminator, hence strnlen. A null block gives an empty
    // string, so a failed look-up shows as a name mismatch instead of a crash.
    static std::string Name(const BLOCKINFO* b) {
        return b ? std::string(b->name, strnlen(b->name, 16)) : "";
    }
    // Takes the place within the user group, which follows the order of sections in the file, and
    // goes through the block id to the block. Null when there is no group or i is past its end.
    static BLOCKINFO* UserBlock(int i) {
        BLOCKGROUP* g = TBlockGroup::GetUserGroup();
        return g && i < g->count ? TBlockGroup::FindBlock(g->blockIds[i]) : nullptr;
    }
    StageDir stage_;
};

TEST_F(BlockGroupTest, CurrentFormatLoadsAndSavesBackByteForByte) {
    // Written just as the saver lays it out, with CRLF, a blank line between sections and keys
    // counted from I1, so the final comparison can be byte for byte. The section without entries
    // must survive too.
    std::string text = "[FileInfo]\r\nVersion=1\r\n\r\n[" + G("我的板块") +
                       "]\r\nI1=SH 600000\r\nI2=SQS CU2605\r\n\r\n[empty]\r\n";
    WriteUser(text);
    Reload();
    BLOCKINFO* b = UserBlock(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Name(b), G("我的板块"));
    EXPECT_EQ(b->kind, BLOCK_USER);
    ASSERT_EQ(b->Count(), 2);
    // Unary plus hands the check a plain value instead of a reference to the field. CU2605 has
    // security index 0, so the position of 1 expected next is the member's place in the block.
    EXPECT_EQ(+b->members[1].market, 1);
    EXPECT_EQ(b->members[1].position, 1);
    ASSERT_TRUE(TBlockGroup::SaveUserBlocks());
    EXPECT_EQ(ReadUser(), text);
}

TEST_F(BlockGroupTest, OldFormatIsConvertedAndNumericMarketsResolved) {
    // Without a FileInfo section the text counts as the old format: bare lines, with the market as
    // a name or as a two-digit index. Here 01 is SQS and 00 is SH.
    WriteUser("[Mine]\r\nSH 600000\r\n01  AU2606\r\nSH 999999\r\n\r\n[Other]\r\n00  600036\r\n");
    Reload();
    BLOCKINFO* b = UserBlock(0);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Count(), 2);
    EXPECT_EQ(+b->members[1].market, 1);
    // No save is called in this test: the load itself rewrites the file. The unlisted 999999 is no
    // member, yet it keeps its place as I3.
    EXPECT_EQ(ReadUser(),
              "[FileInfo]\r\nVersion=1\r\n\r\n[Mine]\r\nI1=SH 600000\r\nI2=SQS AU2606\r\nI3=SH 999999\r\n"
              "\r\n[Other]\r\nI1=SH 600036\r\n");
}

TEST_F(BlockGroupTest, BadEntriesAreKeptAndNothingIsLost) {
    // A gap in the keys ends the list; a security no longer listed and a name longer than the
    // 16-byte field stay in the file; two long names alike in their first 16 bytes stay apart.
    std::string longA = G("一二三四五六七八九十甲");
    // Ten shared characters take 20 bytes in GBK, so both names are cut to the same 16 bytes in
    // memory. Only the full section name can tell the two blocks apart at a save.
    std::string longB = G("一二三四五六七八九十乙");
    std::string text = "[FileInfo]\r\nVersion=1\r\n\r\n[gap]\r\nI1=SH 600000\r\nI3=SH 600036\r\n\r\n[" +
                       longA + "]\r\nI1=SH 999999\r\nI2=SH 600036\r\nI3=XX 1\r\n\r\n[" + longB +
                       "]\r\nI1=SQS CU2605\r\n";
    WriteUser(text);
    Reload();
    EXPECT_EQ(UserBlock(0)->Count(), 1);
    BLOCKINFO* a = UserBlock(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Name(a), longA.substr(0, 16));
    // Of three entries only 600036 loads: 999999 is not listed and XX is no installed market.
    EXPECT_EQ(a->Count(), 1);
    EXPECT_FALSE(TBlockGroup::Warnings().empty());
    ASSERT_TRUE(TBlockGroup::SaveUserBlocks());
    // Entries that were read but not resolved return to their old places, so 999999 stays ahead of
    // 600036. I3 of the gap section lies behind the missing I2, was never read, and is dropped by
    // the save.
    std::string expected = "[FileInfo]\r\nVersion=1\r\n\r\n[gap]\r\nI1=SH 600000\r\n\r\n[" + longA +
                           "]\r\nI1=SH 999999\r\nI2=SH 600036\r\nI3=XX 1\r\n\r\n[" + longB +
                           "]\r\nI1=SQS CU2605\r\n";
    EXPECT_EQ(ReadUser(), expected);
    // A block the user renames is saved under its new name.
    std::memcpy(a->name, "Renamed\0", 8);
    ASSERT_TRUE(TBlockGroup::SaveUserBlocks());
    EXPECT_NE(ReadUser().find("[Renamed]\r\nI1=SH 999999\r\n"), std::string::npos);
    EXPECT_EQ(ReadUser().find(longA), std::string::npos);
    // A name cut inside a double-byte character keeps whole characters only.
    WriteUser("[FileInfo]\r\nVersion=1\r\n\r\n[A" + longA + "]\r\n");
    Reload();
    // The A shifts the double-byte characters by one: 1 + 7 x 2 = 15 bytes fit whole, and the 16th
    // would be half a character, so it is left out.
    EXPECT_EQ(Name(UserBlock(0)), "A" + longA.substr(0, 14));
}

// More blocks than the table has room for, and a block with more members than a block holds: what
// could not be loaded stays in the file at the next save, in its place, and is told.
TEST_F(BlockGroupTest, BlocksAndMembersBeyondTheTablesRoomStayInTheFile) {
    struct Case {
        const char* what;
        bool current; // the current format, else the old one (converted at its load)
    } cases[] = {{"current format", true}, {"old format", false}};
    // The surplus of 40 members is the number the warning must quote below; change both together.
    const int sections = kMaxBlocks + 6, members = kMaxBlockMembers + 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.current ? "[FileInfo]\r\nVersion=1\r\n" : "";
        for (int i = 0; i < sections; ++i) {
            text += std::string(c.current ? "\r\n" : "") + "[b" + std::to_string(i) + "]\r\n";
            // Only block 1 is oversized. It repeats the same two securities, so duplicates must
            // load as separate members for it to reach kMaxBlockMembers.
            const int n = i == 1 ? members : 2;
            for (int k = 0; k < n; ++k)
                text += (c.current ? "I" + std::to_string(k + 1) + "=" : std::string()) +
                        (k % 2 ? "SQS CU2605" : "SH 600000") + "\r\n";
        }
        WriteUser(text);
        Reload();
        BLOCKGROUP* user = TBlockGroup::GetUserGroup();
        ASSERT_NE(user, nullptr);
        EXPECT_LT(user->count, sections);
        ASSERT_NE(UserBlock(1), nullptr);
        EXPECT_EQ(UserBlock(1)->Count(), kMaxBlockMembers);
        bool roomTold = false, membersTold = false;
        for (const std::string& w : TBlockGroup::Warnings()) {
            roomTold = roomTold || w.find("finds no room in the block table") != std::string::npos;
            membersTold = membersTold || w.find("40 of them are kept in the file") != std::string::npos;
        }
        EXPECT_TRUE(roomTold);
        EXPECT_TRUE(membersTold);
        ASSERT_TRUE(TBlockGroup::SaveUserBlocks());
        const std::string saved = ReadUser();
        // The old format comes back converted and cannot equal its input, so the checks below look
        // at the structure for both formats.
        if (c.current) EXPECT_EQ(saved, text);
        // Every section, and every entry of the big block, is there after the save.
        size_t at = 0;
        int found = 0;
        // Stepping one byte past each hit keeps the search from finding the same heading again.
        // FileInfo is not counted because its heading does not begin with b.
        while ((at = saved.find("\r\n[b", at)) != std::string::npos) {
            ++found;
            ++at;
        }
        EXPECT_EQ(found, sections);
        EXPECT_NE(saved.find("[b" + std::to_string(sections - 1) + "]\r\nI1=SH 600000\r\nI2=SQS CU2605\r\n"),
                  std::string::npos);
        // The last entry is CU2605 only if members is even, so this needs an even
        // kMaxBlockMembers. The [b2] right behind it shows the surplus was put back inside its own
        // section, not at the file's end.
        EXPECT_NE(saved.find("I" + std::to_string(members) + "=SQS CU2605\r\n\r\n[b2]"), std::string::npos);
        EXPECT_EQ(saved.find("I" + std::to_string(members + 1) + "="), std::string::npos);
    }
}

TEST_F(BlockGroupTest, TypedBlocksFromTheServerFiles) {
    std::string types(4, '\0');
    // Type 1 comes twice; the first name must win, which the group name checked below confirms.
    for (auto [id, name] : std::vector<std::pair<int, const char*>>{{1, "行业"}, {2, "指数"}, {1, "重复"}}) {
        BLOCKTYPE_ENTRY e{};
        e.typeId = static_cast<uint8_t>(id);
        std::string n = G(name);
        std::memcpy(e.name, n.data(), n.size());
        Put(types, e);
    }
    MakePath((stage_.Path() + "/cfg/Block").c_str());
    stage_.WriteCfg("Block/BlockType.idx", types);
    auto index = [](std::vector<std::pair<uint32_t, const char*>> blocks) {
        std::string out(5, '\0');
        Put(out, static_cast<uint32_t>(blocks.size()));
        for (auto [number, name] : blocks) {
            BLOCKINDEX_ENTRY e{};
            e.blockNumber = number;
            std::string n = G(name);
            std::memcpy(e.name, n.data(), std::min<size_t>(n.size(), 16));
            Put(out, e);
        }
        return out;
    };
    // A count of -1 writes the true number of members; another value lets the header disagree with
    // the entries that follow.
    auto dat = [](uint32_t number, std::vector<std::pair<int, const char*>> members, int count = -1) {
        std::string out;
        BLOCKDAT_HEAD h{1, number, static_cast<uint16_t>(count < 0 ? members.size() : count)};
        Put(out, h);
        for (auto [market, code] : members) {
            BLOCKDAT_ENTRY e{};
            e.marketCode = static_cast<int16_t>(market);
            std::strcpy(e.code, code);
            Put(out, e);
        }
        return out;
    };
    // Block 12 is indexed but gets no dat file: it must still appear in its group, with no
    // members.
    stage_.WriteCfg("Block/Block1.idx", index({{11, "银行"}, {12, "缺文件"}}));
    stage_.WriteCfg("Block/Block2.idx", index({{21, "沪深300"}}));
    // The unknown code NOPE and the unknown market 9999 are skipped without ending the read, so
    // two of the four entries remain.
    stage_.WriteCfg("Block/11.dat",
                    dat(11, {{1000, "600000"}, {1000, "NOPE"}, {9999, "600036"}, {1000, "600036"}}));
    stage_.WriteCfg("Block/21.dat", dat(21, {{1000, "600000"}, {1000, "600036"}, {1000, "000300"}}, 5));
    // Weights are in percent here and become fractions on loading: 0.35 gives 0.0035. 000300 has
    // no line and stays at 0.
    stage_.WriteCfg("hs300w.ini", "[WEIGHT]\r\n600000=0.35\r\n600036=1.2\r\n");
    Reload();
    BLOCKGROUP* g1 = TBlockGroup::FindGroupByType(1);
    ASSERT_NE(g1, nullptr);
    EXPECT_EQ(std::string(g1->name), G("行业板块"));
    ASSERT_EQ(g1->count, 3); // heading, 银行, 缺文件
    EXPECT_EQ(Name(TBlockGroup::FindBlock(g1->blockIds[0])), "^" + G("行业板块"));
    BLOCKINFO* bank = TBlockGroup::FindBlock(g1->blockIds[1]);
    EXPECT_EQ(bank->kind, BLOCK_TYPED);
    EXPECT_EQ(bank->Count(), 2);
    EXPECT_EQ(TBlockGroup::FindBlock(g1->blockIds[2])->Count(), 0);
    BLOCKINFO* hs = TBlockGroup::FindBlockByName(G("沪深300").c_str());
    ASSERT_NE(hs, nullptr);
    EXPECT_EQ(hs->Count(), 3); // the header's count of 5 stops at the file's end
    // The finance array is indexed by security index, so 1 is 600000, 2 is 600036 and 0 is 000300,
    // as Fill placed them.
    const STKFINANCE* fin = MarketTable.markets[0]->finance;
    ASSERT_NE(fin, nullptr);
    EXPECT_FLOAT_EQ(fin[1].indexWeight, 0.0035f);
    EXPECT_FLOAT_EQ(fin[2].indexWeight, 0.012f);
    EXPECT_FLOAT_EQ(fin[0].indexWeight, 0.0f);
}

TEST_F(BlockGroupTest, LookupsAndSlotReuse) {
    int market = TBlockGroup::AddMarketBlock("SH", 0);
    BlockTriple list[] = {{0, 1, 2}};
    int listed = TBlockGroup::AddListBlock("list", list, 1);
    int cls = TBlockGroup::AddClassBlock("A", 0, 1);
    // A class or market index out of range gives -1 instead of a block id.
    EXPECT_EQ(TBlockGroup::AddClassBlock("bad", 0, 5), -1);
    EXPECT_EQ(TBlockGroup::AddMarketBlock("bad", 9), -1);
    EXPECT_EQ(TBlockGroup::FindBlock(cls)->Count(), 2);
    // This look-up takes the market's code, not its index, and ignores the case of the class name.
    EXPECT_EQ(TBlockGroup::GetClassBlockId(1000, "shse2"), cls);
    // The stock at index 2 is in both the list and the class block, and the list block is
    // returned. The one at index 1 is not in the list, and the market block comes before the class
    // block.
    EXPECT_EQ(TBlockGroup::FindBlockOfStock(STKPTR(0, 1, 2)), listed);
    EXPECT_EQ(TBlockGroup::FindBlockOfStock(STKPTR(0, 1, 1)), market);
    EXPECT_EQ(TBlockGroup::FindBlockByName(""), nullptr);

    BLOCKINFO* fresh = TBlockGroup::NewBlock();
    ASSERT_NE(fresh, nullptr);
    int id = fresh->blockId;
    // The default name ends in the id as two digits, so id 7 would give 07.
    EXPECT_EQ(Name(fresh), G("板块") + std::to_string(id / 10) + std::to_string(id % 10));
    // Clearing inUse is enough to free the slot, and the next new block takes over its id.
    fresh->inUse = 0;
    EXPECT_EQ(TBlockGroup::NewBlock()->blockId, id);
}

TEST_F(BlockGroupTest, UnwritableUserFolderIsReportedAndBlocksStay) {
    WriteUser("[FileInfo]\r\nVersion=1\r\n\r\n[m]\r\nI1=SH 600000\r\n");
    Reload();
    std::snprintf(UserDataPath, sizeof(UserDataPath), "%s", "/proc/xemo-no-such/");
    BLOCKGROUP* g = TBlockGroup::GetUserGroup();
    // The group holds its own path to the ini file, so changing UserDataPath alone would not
    // redirect the save.
    std::snprintf(g->iniPath, sizeof(g->iniPath), "%s", "/proc/xemo-no-such/blocks.ini");
    EXPECT_FALSE(TBlockGroup::SaveUserBlocks());
    EXPECT_EQ(UserBlock(0)->Count(), 1);
}

} // namespace

// A message names a block with the word 板块 once: appended to a name without it, never repeated.
TEST(BlockNameWord, AppendedOnlyWhenTheNameLacksIt) {
    struct Case {
        const char* name;
        const char* shown;
    };
    // Only the word at the end counts: 板块01 begins with it and still gets it appended. An empty
    // name becomes the word alone.
    const Case cases[] = {
        {"我的板块", "我的板块"},     {"近月平值购", "近月平值购板块"}, {"板块", "板块"},
        {"自选1", "自选1板块"},       {"", "板块"},                     {"板块01", "板块01板块"},
        {"行业板块", "行业板块"},     {"ABC", "ABC板块"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BlockNameWithWord(c.name), c.shown) << c.name;
        EXPECT_EQ(BlockNameWithWordGbk(G(c.name)), G(c.shown)) << c.name;
    }
    // GBK bytes that hold the word's bytes across a character boundary (a character whose trail byte is
    // 0xB0, then 0xE5 0xBF and a lone 0xE9) do not end in the word.
    const std::string odd = std::string("\xc1\xb0") + "\xe5\xbf\xe9";
    // The last four bytes equal the word's GBK bytes, so a plain suffix comparison would match;
    // character boundaries have to be followed from the start of the name.
    EXPECT_EQ(BlockNameWithWordGbk(odd), odd + G("板块"));
}
