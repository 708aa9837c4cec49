// Older page files: records of every older version, built here from their layouts, open as current ones.
#include "views/PageUpgrade.h"
#include "ProgramFolder.h"
#include "foundation/Configure.h"
#include "foundation/UtilData.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Window.h"
#include "views/Mvmain.h"
#include "views/Mvpage.h"
#include "views/PageFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Bytes are copied, not written through a cast pointer, so an offset need not be aligned for T.
// The vector is not grown here: at + sizeof(T) must already lie inside it.
template <class T> void Put(std::vector<uint8_t>* v, size_t at, T x) {
    std::memcpy(v->data() + at, &x, sizeof(T));
}

// One row for each stored layout, with -1 for a field that the version lacks. BuildRecords adds
// base to the other attribute offsets it uses, but takes namesAt from the start of the file
// record; that is why row 14 spells out 568 + 504.
struct Version {
    int version;
    size_t base;   // in-memory record inside the file record
    bool wideIds;  // i32[16] tab ids
    size_t charts; // chartPaneCount
    int zoomAt;    // -1: none
    int detailAt;  // -1: none
    int flagsAt;   // -1: none
    int namesAt;   // -1: none
    int textAt;    // -1: none
    // state record
    size_t stColumns, stTrend, stFlagsByte;
    int stHeights, stFlags;
};

// The order matters: AVersion5ChartGetsZoomOneAndOneDay takes element 0 as the version 5 row.
const Version kVersions[] = {
    {5, 0, true, 160, -1, -1, -1, -1, -1, 72, 148, 3744, -1, -1},
    {7, 0, true, 160, -1, -1, -1, 268, -1, 72, 148, 3744, 3752, -1},
    {8, 0, true, 160, 268, -1, -1, 276, -1, 72, 148, 3744, 3752, -1},
    {9, 0, true, 160, 268, -1, -1, 276, -1, 72, 148, 3744, 3752, -1},
    {10, 0, true, 160, 268, -1, -1, 276, 532, 72, 148, 3744, 3752, -1},
    {11, 0, false, 224, 332, -1, -1, 340, 1364, 136, 212, 3808, 3812, 4120},
    {12, 0, false, 224, 332, 340, 372, 376, 1400, 136, 212, 3808, 3812, 4120},
    {13, 0, false, 224, 332, 340, 372, 504, 1528, 136, 212, 3808, 3812, 4120},
    {14, 568, false, 224, 332, 340, 372, 568 + 504, 568 + 1528, 136, 212, 3808, 3812, 4120},
    {15, 0, false, 284, 392, 400, 528, 660, 1684, 136, 276, 3872, 3876, 4152},
};

// A quote list of the given version with known values in every field the upgrade maps.
void BuildRecords(const Version& v, std::vector<uint8_t>* attr, std::vector<uint8_t>* state) {
    uint32_t as, ss;
    // A failed ASSERT_TRUE returns from this function alone and needs a void return type, so the
    // two records come back through pointers.
    ASSERT_TRUE(PageLeafSizes(v.version, &as, &ss));
    attr->assign(as, 0);
    state->assign(ss, 0);
    // A reader that took the first image by mistake would get 0x7F7F as the view type instead of
    // 0x2001.
    if (v.base) std::memset(attr->data(), 0x7F, v.base); // the version-14 image that is not used
    size_t b = v.base;
    Put<int16_t>(attr, b + 0, 0x2001);
    Put<uint32_t>(attr, b + 8, 7);
    Put<int32_t>(attr, b + 16, 3);
    for (int i = 0; i < 3; ++i)
        (*attr)[b + 20 + i] = static_cast<uint8_t>(i + 1);
    // The one-byte column ids start at 20. They end at 20 + 64 = 84 in the older layouts and at 20
    // + 128 = 148 in version 15, and the tab fields follow.
    size_t tabs = v.version == 15 ? 148 : 84;
    Put<uint32_t>(attr, b + tabs, 1);
    // The same number as the tab id below, so the current block has a tab to follow when the names
    // are resolved.
    Put<int32_t>(attr, b + tabs + 4, 5);
    if (v.wideIds)
        Put<int32_t>(attr, b + 92, 0x10005); // cut to 16 bits
    else
        Put<uint16_t>(attr, b + tabs + 8, 5);
    // For version 15 the three writes land on 284, 384 and 388: the pane count, the period and the
    // view flags.
    Put<uint32_t>(attr, b + v.charts, 2);
    (*attr)[b + v.charts + 100] = 6;
    Put<uint32_t>(attr, b + v.charts + 104, 0x11);
    if (v.zoomAt >= 0) {
        Put<int32_t>(attr, b + v.zoomAt, 3);
        Put<int32_t>(attr, b + v.zoomAt + 4, 9);
    }
    // Just 32 bytes are set even where the version 15 list is longer, so item 32 must come out as
    // 0 for every row.
    if (v.detailAt >= 0) std::memset(attr->data() + b + v.detailAt, 0x21, 32);
    if (v.flagsAt >= 0) Put<uint32_t>(attr, b + v.flagsAt, 0x55);
    // The 11 characters go in without a terminator, which the zeroed record supplies. Versions 13
    // and 14 carry an address as well, but the expected result takes the configured one for them;
    // version 15 alone keeps its own.
    if (v.version >= 13) std::memcpy(attr->data() + b + (v.version == 15 ? 532 : 376), "http://own/", 11);
    if (v.namesAt >= 0) std::memcpy(attr->data() + v.namesAt, "BLK", 3);

    Put<uint32_t>(state, 0, 1);
    Put<int32_t>(state, 4, 4);
    Put<uint32_t>(state, v.stColumns, 7);
    // 540 - 276 = 264 is the distance of the field from stTrend, the same in each layout: 148 +
    // 264 = 412 for version 5, 276 + 264 = 540 for version 15.
    Put<int32_t>(state, v.stTrend + (540 - 276), 123); // arbitrageParam
    (*state)[v.stFlagsByte + 2] = 1;                   // linked
    if (v.stHeights >= 0) Put<float>(state, v.stHeights, 0.25f);
    if (v.stFlags >= 0) Put<uint32_t>(state, v.stFlags, 0x66);
}

std::string PageBytes(int version, const std::vector<uint8_t>& attr, const std::vector<uint8_t>& state) {
    PageFileHeader h{};
    // Size 9 leaves room for eight characters and the terminator; %02d pads version 5 to
    // "qzpage05".
    std::snprintf(h.magic, 9, "qzpage%02d", version);
    PageNode n{0, 0, 1, 1, 1.0f};
    // The length covers the node and both records, but not the header itself.
    h.bodyLength = static_cast<uint32_t>(sizeof(n) + attr.size() + state.size());
    std::string s(reinterpret_cast<const char*>(&h), sizeof(h));
    s.append(reinterpret_cast<const char*>(&n), sizeof(n));
    s.append(attr.begin(), attr.end());
    s.append(state.begin(), state.end());
    return s;
}

class PageUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.UseUserFolder();
        auto* cfg = ConfigureMgr::Instance();
        // 0x44 and the address below differ from the values put into the records, so a result
        // shows whether it came from the file or from the settings.
        cfg->SetInt(CFG_DEFUI, "UI", "Property", 0x44);
        cfg->SetString(CFG_DEFUI, "News", "WebURL1", "http://setting/");
        // The services are shared by the whole process; this copy must be taken before the
        // override so that TearDown can put them back.
        saved = GetViewServices();
        // Only "BLK" is known and gets 9, while the records store 5. A 9 in a result therefore
        // proves a look-up by name.
        GetViewServices().findBlockByName = [](const std::string& name, int32_t* id) {
            if (name != "BLK") return false;
            *id = 9;
            return true;
        };
        // Answers any message box at once, so that no dialog waits for a user.
        plat::SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) { return plat::IDOK; });
    }
    void TearDown() override {
        GetViewServices() = saved;
        TMultiViewMain::ReadPageFileHook() = nullptr;
        plat::SetMessageBoxHook({});
    }
    ProgramFolder folder;
    ViewServices saved;
};

TEST_F(PageUpgradeTest, EveryOlderVersionMapsItsFieldsIntoTheCurrentRecords) {
    for (const Version& v : kVersions) {
        SCOPED_TRACE("version " + std::to_string(v.version));
        std::vector<uint8_t> attr, state;
        BuildRecords(v, &attr, &state);
        VIEW_ATTR_15 a;
        MVCDATA_16 d;
        ASSERT_TRUE(UpgradePageLeaf(v.version, attr, state, &a, &d));
        EXPECT_EQ(a.viewType, 0x2001);
        EXPECT_EQ(a.columnCount, 7u);
        EXPECT_EQ(a.sortColumn, 3);
        EXPECT_EQ(a.columnIds[2], 3);
        EXPECT_EQ(a.columnIds[64], 0);
        // the current block was the tab's, and follows it to the block found by name
        EXPECT_EQ(a.currentBlock, v.version == 5 ? 5 : 9);
        EXPECT_EQ(a.chartPaneCount, 2u);
        EXPECT_EQ(a.period, 6);
        EXPECT_EQ(a.viewFlags, 0x11u);
        // version 5 keeps its stored tab ids; the others find their blocks again by name
        EXPECT_EQ(a.tabCount, 1u);
        EXPECT_EQ(a.tabBlockIds[0], v.version == 5 ? 5 : 9);
        EXPECT_EQ(a.zoom, v.zoomAt < 0 ? 1 : 3);
        // Version 8 stores 9 here like its neighbours, yet the upgrade must give -1 for it, as for
        // the versions without the field.
        EXPECT_EQ(a.topRowOrDays, v.zoomAt < 0 || v.version == 8 ? -1 : 9);
        EXPECT_EQ(a.detailItems[0], v.detailAt >= 0 ? 0x21 : 0);
        EXPECT_EQ(a.detailItems[32], 0);
        EXPECT_EQ(a.propertyFlags, v.flagsAt >= 0 ? 0x55u : 0x44u);
        EXPECT_STREQ(a.webUrl, v.version == 15 ? "http://own/" : "http://setting/");

        EXPECT_EQ(d.columnCount, 7u);
        EXPECT_EQ(d.arbitrageParam, 123);
        EXPECT_EQ(d.linked, 1);
        EXPECT_EQ(d.currentBlock, 4);
        EXPECT_FLOAT_EQ(d.paneHeights[0], v.stHeights >= 0 ? 0.25f : 0.0f);
        EXPECT_EQ(d.propertyFlags, v.stFlags >= 0 ? 0x66u : 0x44u);
    }
}

TEST_F(PageUpgradeTest, AVersion5ChartGetsZoomOneAndOneDay) {
    std::vector<uint8_t> attr, state;
    BuildRecords(kVersions[0], &attr, &state);
    // Only the view type changes; it turns the default for the missing field from -1 into 1.
    Put<int16_t>(&attr, 0, 0x1002);
    VIEW_ATTR_15 a;
    MVCDATA_16 d;
    ASSERT_TRUE(UpgradePageLeaf(5, attr, state, &a, &d));
    EXPECT_EQ(a.zoom, 1);
    EXPECT_EQ(a.topRowOrDays, 1);
}

TEST_F(PageUpgradeTest, OlderPageFilesOpenAsPagesAndStayOnDisk) {
    InstallPageFileReader();
    for (const Version& v : kVersions) {
        SCOPED_TRACE("version " + std::to_string(v.version));
        std::vector<uint8_t> attr, state;
        BuildRecords(v, &attr, &state);
        std::string path = std::string(UserDataPath) + "qzpage" + std::to_string(v.version) + ".qpg";
        std::string bytes = PageBytes(v.version, attr, state);
        ASSERT_TRUE(plat::WriteFileAtomic(plat::ResolvePath(path), bytes));
        TMultiViewMain page(nullptr, 0, path);
        // Runs what the page posted while it opened, before its panes are counted.
        plat::ProcessPendingMessages();
        ASSERT_EQ(page.panes.GetCount(), 1);
        EXPECT_EQ(page.pagePath, path);
        EXPECT_EQ(page.panes.GetAt(0)->attr.viewType, 0x2001);
        std::string after;
        ASSERT_TRUE(plat::ReadWholeFile(plat::ResolvePath(path), &after));
        EXPECT_EQ(after, bytes); // nothing is written in an old layout
    }
}

TEST_F(PageUpgradeTest, WrongRecordSizesAreRefused) {
    VIEW_ATTR_15 a;
    MVCDATA_16 d;
    // Version 7 keeps its block names from offset 268 on, so an attribute record of 268 bytes is
    // too short for it.
    EXPECT_FALSE(UpgradePageLeaf(7, std::vector<uint8_t>(268), std::vector<uint8_t>(3776), &a, &d));
    // Version 6 has no row in kVersions and must be refused as well.
    EXPECT_FALSE(UpgradePageLeaf(6, std::vector<uint8_t>(268), std::vector<uint8_t>(3752), &a, &d));
}

} // namespace
