// View attribute records: layouts, end marks, name resolution, the file form and the default attributes.
#include "ProgramFolder.h"
#include "foundation/Configure.h"
#include "platform/Text.h"
#include "views/PaneInterface.h"
#include "views/ViewRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

// The name serves only to identify the row when an offset differs.
struct Field {
    const char* name;
    size_t offset;
    size_t expected;
};

// A block directory of a few named blocks for the name look-ups.
class Blocks {
public:
    // The callbacks keep a pointer to this object, so it must stay in place for as long as the
    // services use it.
    Blocks() {
        auto& s = GetViewServices();
        s.findBlock = [this](int32_t id, std::string* name) {
            // A linear search, as the map is keyed by name. The comma expression stores the result
            // before true is returned.
            for (auto& [n, b] : blocks)
                if (b.first == id) return *name = n, true;
            return false;
        };
        s.findBlockByName = [this](const std::string& name, int32_t* id) {
            auto it = blocks.find(name);
            if (it == blocks.end()) return false;
            *id = it->second.first;
            return true;
        };
        // A known block without members gives true and an empty list, which differs from the false
        // for a missing block.
        s.blockMembers = [this](int32_t id, std::vector<STKPTR>* m) {
            for (auto& [n, b] : blocks)
                if (b.first == id) return *m = b.second, true;
            return false;
        };
    }
    // Resets all the services, so a callback that a test installed beside this object is gone as
    // well.
    ~Blocks() { GetViewServices() = ViewServices(); }
    // Look-ups arrive with GBK names, so the key is converted here and the tests can write UTF-8.
    // A name added twice keeps the later entry.
    void Add(const std::string& utf8, int32_t id, std::vector<STKPTR> members = {}) {
        blocks[plat::Utf8ToGbk(utf8)] = {id, std::move(members)};
    }
    std::map<std::string, std::pair<int32_t, std::vector<STKPTR>>> blocks;
};

// Bytes in stored order, the index with its low byte first: Raw(4, 2, 77) reads back as market 4
// and index 77.
STKPTR Raw(uint8_t m, uint8_t c, uint16_t i) {
    STKPTR s;
    uint8_t b[4] = {m, c, static_cast<uint8_t>(i & 0xFF), static_cast<uint8_t>(i >> 8)};
    std::memcpy(static_cast<void*>(&s), b, 4);
    return s;
}

class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override { pf.UseUserFolder(); }
    ProgramFolder pf;
};

} // namespace

TEST_F(RecordsTest, LayoutsMatchTheStoredForms) {
    EXPECT_EQ(sizeof(VIEW_ATTR_15), 660u);
    // The sizes add up: 660 for the attribute, 1024 for the block names and 32 for the security
    // text make 1716. The pane data ends with names as well: 4160 + 1024 = 5184.
    EXPECT_EQ(sizeof(VIEW_ATTR_FILE_VERSION_15), 1716u);
    EXPECT_EQ(sizeof(MVCDATA_16), 5184u);
    EXPECT_EQ(sizeof(CQzIndexRefLine), 16u);
    // These records are read and written as raw bytes, so a moved member would shift stored pages
    // without any compile error. The distances also show widths: columnIds runs from 20 to 148,
    // which is 128 one-byte ids.
    const Field fields[] = {
        {"viewType", offsetof(VIEW_ATTR_15, viewType), 0},
        {"stock", offsetof(VIEW_ATTR_15, stock), 2},
        {"columnCount", offsetof(VIEW_ATTR_15, columnCount), 8},
        {"sortColumn", offsetof(VIEW_ATTR_15, sortColumn), 16},
        {"columnIds", offsetof(VIEW_ATTR_15, columnIds), 20},
        {"tabCount", offsetof(VIEW_ATTR_15, tabCount), 148},
        {"tabBlockIds", offsetof(VIEW_ATTR_15, tabBlockIds), 156},
        {"chartPaneCount", offsetof(VIEW_ATTR_15, chartPaneCount), 284},
        {"period", offsetof(VIEW_ATTR_15, period), 384},
        {"viewFlags", offsetof(VIEW_ATTR_15, viewFlags), 388},
        {"topRowOrDays", offsetof(VIEW_ATTR_15, topRowOrDays), 396},
        {"detailItems", offsetof(VIEW_ATTR_15, detailItems), 400},
        {"propertyFlags", offsetof(VIEW_ATTR_15, propertyFlags), 528},
        {"webUrl", offsetof(VIEW_ATTR_15, webUrl), 532},
        {"file.tabBlockNames", offsetof(VIEW_ATTR_FILE_VERSION_15, tabBlockNames), 660},
        {"file.stockText", offsetof(VIEW_ATTR_FILE_VERSION_15, stockText), 1684},
        {"mvc.overlays", offsetof(MVCDATA_16, overlays), 508},
        {"mvc.paneRefLines", offsetof(MVCDATA_16, paneRefLines), 544},
        {"mvc.paneParamValues", offsetof(MVCDATA_16, paneParamValues), 2080},
        {"mvc.mainChartParamValues", offsetof(MVCDATA_16, mainChartParamValues), 2848},
        {"mvc.arbitrageFlag", offsetof(MVCDATA_16, arbitrageFlag), 3872},
        {"mvc.linked", offsetof(MVCDATA_16, linked), 3874},
        {"mvc.paneHeights", offsetof(MVCDATA_16, paneHeights), 3876},
        {"mvc.overlayTexts", offsetof(MVCDATA_16, overlayTexts), 3896},
        {"mvc.propertyFlags", offsetof(MVCDATA_16, propertyFlags), 4152},
        {"mvc.tabBlockNames", offsetof(MVCDATA_16, tabBlockNames), 4160},
    };
    for (const Field& f : fields)
        EXPECT_EQ(f.offset, f.expected) << f.name;
}

TEST_F(RecordsTest, SourceListSlotHoldsAHandleNotAnAddress) {
    VIEW_ATTR_15 a;
    a.viewType = VIEW_TYPE_TECH;
    a.webUrl[0] = 'x';
    uint32_t list = StkListCreate({Raw(0, 0, 1), Raw(0, 0, 2)});
    a.SetSource(list, 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&a);
    // The handle takes the four bytes at 280, the end of the tab id array; chartPaneCount starts
    // right after it at 284 and must stay 0.
    uint32_t slot;
    std::memcpy(&slot, bytes + 280, 4);
    EXPECT_EQ(slot, list);
    EXPECT_EQ(a.GetSourceIndex(), 1);
    EXPECT_EQ(a.chartPaneCount, 0u) << "the hand-over stays inside tabBlockIds";
    EXPECT_EQ(a.webUrl[0], 'x');

    // The file form keeps no trace of the transient hand-over.
    VIEW_ATTR_FILE_VERSION_15 f;
    f.Assign(a);
    uint8_t zero[8] = {};
    // Bytes 276 to 283 cover the handle and the four bytes before it. A handle means nothing in
    // another run, so neither may reach the disk.
    EXPECT_EQ(std::memcmp(f.attr + 276, zero, 8), 0);
    // One AddRef and one Release are enough to free the list. Creating it and passing it to
    // SetSource therefore hold no reference of their own.
    StkListAddRef(list);
    StkListRelease(list);
    EXPECT_EQ(StkListRefCount(list), -1) << "the last holder frees the list";
}

TEST_F(RecordsTest, FreshPaneDataStartsEveryListWithItsEndMark) {
    MVCDATA_16 d;
    EXPECT_TRUE(IsOverlayEnd(d.overlays[0]));
    const auto* raw = reinterpret_cast<const uint8_t*>(&d.overlays[0]);
    // All four bytes are 0xFF, so clearing the record to zero would not be enough to mark an empty
    // overlay list.
    EXPECT_EQ(raw[0], 255);
    EXPECT_EQ(raw[1], 255);
    EXPECT_EQ(raw[2], 0xFF);
    EXPECT_EQ(raw[3], 0xFF);
    for (int r = 0; r < 6; ++r) {
        EXPECT_TRUE(IsValueEnd(d.paneRefLines[r][0].value)) << r;
        EXPECT_EQ(d.paneRefLines[r][0].decimals, 0u);
        EXPECT_TRUE(IsValueEnd(d.paneParamValues[r][0])) << r;
        // Only the first slot carries the mark. Code that appends a value must write the mark
        // again behind it.
        EXPECT_FALSE(IsValueEnd(d.paneParamValues[r][1]));
    }
    for (int r = 0; r < 8; ++r)
        EXPECT_TRUE(IsValueEnd(d.mainChartParamValues[r][0])) << r;
    EXPECT_EQ(d.relativeAxis, 0);
    // Indicator names need no special mark: an empty string ends their list.
    EXPECT_EQ(d.mainChartIndicators[0][0], 0);
}

TEST_F(RecordsTest, TabBlocksGoByNameAndMissingOnesCollapse) {
    Blocks blocks;
    blocks.Add("上海期货交易所", 3);
    blocks.Add("自选一", 7);
    VIEW_ATTR_15 a;
    a.viewType = VIEW_TYPE_REPORT;
    a.tabCount = 3;
    a.tabBlockIds[0] = 7;
    a.tabBlockIds[1] = 99; // gone
    a.tabBlockIds[2] = 3;
    VIEW_ATTR_FILE_VERSION_15 f;
    // Names are looked up at this moment. Id 99 has no block, so its slot stays empty but keeps
    // its position.
    f.Assign(a);
    EXPECT_EQ(plat::GbkToUtf8(f.tabBlockNames[0]), "自选一");
    EXPECT_EQ(f.tabBlockNames[1][0], 0);
    EXPECT_EQ(plat::GbkToUtf8(f.tabBlockNames[2]), "上海期货交易所");

    // Ids change between runs: the names decide.
    blocks.blocks[plat::Utf8ToGbk("自选一")].first = 17;
    VIEW_ATTR_15 back = ConvertFileAttr15(f);
    // The empty second slot is dropped and the third tab moves up: 7, 99, 3 comes back as 17, 3.
    EXPECT_EQ(back.tabCount, 2u);
    EXPECT_EQ(back.tabBlockIds[0], 17);
    EXPECT_EQ(back.tabBlockIds[1], 3);

    blocks.blocks.clear();
    back = ConvertFileAttr15(f);
    EXPECT_EQ(back.tabCount, 1u) << "a list whose blocks were all deleted reopens with one tab";
    EXPECT_EQ(back.tabBlockIds[0], 0);

    // Other panes store zero name slots.
    a.viewType = VIEW_TYPE_TECH;
    // The record still holds the names from the quote list, so Assign has to clear them and may
    // not just skip them.
    f.Assign(a);
    for (auto& slot : f.tabBlockNames)
        EXPECT_EQ(slot[0], 0);
}

// The blocks numbered anew at the next start (two blocks' numbers swapped): the list's current block is
// the block of the tab it was, in the attribute and in the pane data alike.
TEST_F(RecordsTest, TheCurrentBlockFollowsItsTabByName) {
    Blocks blocks;
    blocks.Add("上海期货交易所", 3);
    blocks.Add("自选一", 7);
    blocks.Add("测试市场", 9);
    VIEW_ATTR_15 a;
    a.viewType = VIEW_TYPE_REPORT;
    a.tabCount = 3;
    a.tabBlockIds[0] = 3;
    a.tabBlockIds[1] = 7;
    a.tabBlockIds[2] = 9;
    MVCDATA_16 d;
    // The pane data gets the same three tabs, since it resolves its names by a path of its own.
    d.tabCount = 3;
    std::memcpy(d.tabBlockIds, a.tabBlockIds, 3 * sizeof(uint16_t));
    struct Case {
        int32_t current, expected;
    };
    // With 3 and 7 swapped, 7 must become 3 and stop there; replacing numbers one tab after the
    // other could turn it back into 7. Block 9 becomes 8, and 42, which belongs to no tab, stays.
    for (const Case c : {Case{7, 3}, Case{3, 7}, Case{9, 8}, Case{42, 42}}) {
        SCOPED_TRACE(c.current);
        // Numbers before the new start.
        blocks.blocks[plat::Utf8ToGbk("上海期货交易所")].first = 3;
        blocks.blocks[plat::Utf8ToGbk("自选一")].first = 7;
        blocks.blocks[plat::Utf8ToGbk("测试市场")].first = 9;
        a.currentBlock = c.current;
        d.currentBlock = c.current;
        VIEW_ATTR_FILE_VERSION_15 f;
        f.Assign(a);
        // Both forms must take the names before the numbers change below, or they would record the
        // wrong blocks.
        d.StoreTabBlockNames();
        // The new start's numbers.
        blocks.blocks[plat::Utf8ToGbk("上海期货交易所")].first = 7;
        blocks.blocks[plat::Utf8ToGbk("自选一")].first = 3;
        blocks.blocks[plat::Utf8ToGbk("测试市场")].first = 8;
        const VIEW_ATTR_15 back = ConvertFileAttr15(f);
        EXPECT_EQ(back.currentBlock, c.expected);
        // Works on a copy, because d has to keep the old ids 3, 7 and 9 for the next case.
        MVCDATA_16 restored = d;
        restored.ResolveTabBlockNames();
        EXPECT_EQ(restored.currentBlock, c.expected);
        EXPECT_EQ(restored.tabBlockIds[0], 7);
        EXPECT_EQ(restored.tabBlockIds[1], 3);
        EXPECT_EQ(restored.tabBlockIds[2], 8);
    }
}

TEST_F(RecordsTest, UnresolvableSecurityTextsKeepTheStoredSecurity) {
    VIEW_ATTR_15 a;
    a.viewType = VIEW_TYPE_TECH;
    a.stock = Raw(4, 2, 77);
    VIEW_ATTR_FILE_VERSION_15 f;
    f.Assign(a);
    EXPECT_EQ(f.stockText[0], 0) << "no market table: nothing to name";
    // An empty text, a market without a code and an unknown market: none can be resolved, so
    // market 4 and index 77 from the binary record stay.
    for (const char* text : {"", "SHFE", "NOMKT cu2501"}) {
        // Clears the whole field, so a shorter text is not followed by remains of a longer one.
        std::memset(f.stockText, 0, 32);
        std::strcpy(f.stockText, text);
        VIEW_ATTR_15 b = ConvertFileAttr15(f);
        EXPECT_EQ(b.stock.market, 4) << text;
        EXPECT_EQ(b.stock.index, 77) << text;
    }

    MVCDATA_16 d;
    // A valid overlay is set on purpose: unlike the main security, it is not kept when its text
    // cannot be resolved.
    d.overlays[0] = Raw(1, 0, 5);
    std::strcpy(d.overlayTexts[0], "NOMKT a");
    d.SyncOverlayTexts(0);
    EXPECT_TRUE(IsOverlayEnd(d.overlays[0])) << "the first text not found ends the list";
}

TEST_F(RecordsTest, QuoteListDefaultsFollowTheSystemBlocks) {
    Blocks blocks;
    blocks.Add("上海期货交易所", 3);
    // The first block has no members, so the search for a starting security goes on to this one.
    // The current block becomes 4 and the security index 9, although tab 0 shows block 3.
    blocks.Add("大连商品期交所", 4, {Raw(2, 0, 9), Raw(2, 0, 10)});
    VIEW_ATTR_15 a;
    ASSERT_EQ(SetDefaultViewAttr(VIEW_TYPE_REPORT, &a), 1);
    EXPECT_EQ(a.tabCount, 2u);
    EXPECT_EQ(a.tabBlockIds[0], 3);
    EXPECT_EQ(a.tabBlockIds[1], 4);
    EXPECT_EQ(a.currentBlock, 4) << "the first block with members gives the starting security";
    EXPECT_EQ(a.stock.index, 9);
    EXPECT_EQ(a.columnCount, 16u);
    const uint8_t columns[16] = {0, 1, 6, 24, 25, 26, 28, 29, 7, 10, 59, 30, 3, 4, 5, 11};
    EXPECT_EQ(std::memcmp(a.columnIds, columns, 16), 0);
    EXPECT_EQ(a.zoom, 1);
    EXPECT_EQ(a.topRowOrDays, -1);

    blocks.blocks.clear();
    // The same record is used again and still holds two tabs; the defaults must replace them with
    // a single tab for block 0.
    SetDefaultViewAttr(VIEW_TYPE_REPORT, &a);
    EXPECT_EQ(a.tabCount, 1u);
    EXPECT_EQ(a.tabBlockIds[0], 0);
    EXPECT_EQ(a.currentBlock, 0);
}

TEST_F(RecordsTest, BlockNameWalkDropsShortWordsAndJoinsWordsOfOneName) {
    Blocks blocks;
    blocks.Add("ab", 1);
    blocks.Add("cde", 2);
    blocks.Add("big block", 5);
    // "ab" is dropped for its length although a block has that name. "cde" gives 2. "big" names no
    // block, so the next word is joined to it and "big block" gives 5.
    ConfigureMgr::Instance()->SetString(CFG_SETTING, "Parameter", "SysBlocks", "ab cde big block");
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_REPORT, &a);
    ASSERT_EQ(a.tabCount, 2u);
    EXPECT_EQ(a.tabBlockIds[0], 2);
    EXPECT_EQ(a.tabBlockIds[1], 5);
}

TEST_F(RecordsTest, DefaultsPerViewType) {
    VIEW_ATTR_15 a;
    // The result 0 reports that this type has no defaults, yet the view type is still set and the
    // remaining fields are cleared.
    EXPECT_EQ(SetDefaultViewAttr(VIEW_TYPE_TSTL, &a), 0);
    EXPECT_EQ(a.viewType, VIEW_TYPE_TSTL);
    EXPECT_EQ(a.columnCount, 0u);

    // Without an indicator library only the plain K-line pane is known.
    EXPECT_EQ(SetDefaultViewAttr(VIEW_TYPE_TECH, &a), 1);
    EXPECT_STREQ(a.paneIndicators[0], "K");
    EXPECT_EQ(a.chartPaneCount, 1u);
    EXPECT_EQ(a.period, 8);

    // "K" gets a placement of its own, and 0 lets the letters through as sub-charts. With K in
    // slot 0 and A to E behind it there are 6 panes, so slot 5 holds "E".
    GetViewServices().indexPlacement = [](const std::string& n) { return n == "K" ? 2 : 0; };
    ConfigureMgr::Instance()->SetString(CFG_DEFUI, "UI", "SubGraph", "A,B,C,D,E,F,G");
    SetDefaultViewAttr(VIEW_TYPE_TECH, &a);
    EXPECT_EQ(a.chartPaneCount, 6u) << "seven sub-chart names store the first five";
    EXPECT_STREQ(a.paneIndicators[5], "E");
    // No Blocks object is present here to reset the services, so it is done by hand before the
    // remaining checks.
    GetViewServices() = ViewServices();

    // The address is set before the call because a news view keeps the one already in the record,
    // whereas the trend view below clears it.
    std::strcpy(a.webUrl, "http://127.0.0.1/news");
    SetDefaultViewAttr(VIEW_TYPE_NEWS, &a);
    EXPECT_STREQ(a.webUrl, "http://127.0.0.1/news");
    SetDefaultViewAttr(VIEW_TYPE_TREND, &a);
    EXPECT_EQ(a.webUrl[0], 0);
}
