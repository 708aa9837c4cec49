// Column layouts: defaults and fallbacks when loading, what saving writes, the choice of a layout for
// a block, the integer lists, and the column layout editor's editing rules.
#include "quotelist/ColumnLayout.h"
#include "QuoteListFixture.h"
#include "controls/Xpedit.h"
#include "controls/Xplistbox.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "quotelist/Adjtitle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace qlt;

// The ids in use in layout n; entries past columnCount are left out.
std::vector<int> Ids(int n) {
    ColumnLayout l = ColumnLayoutTable->Get(n);
    return std::vector<int>(l.ids, l.ids + l.columnCount);
}

class ColumnLayoutTest : public ::testing::Test {
protected:
    // The table is global and loading keeps one that already exists, so each test must start
    // without it to read its own settings.
    void SetUp() override { FreeColumnLayouts(); }
    void TearDown() override {
        FreeColumnLayouts();
        OptionColumnLayoutTable.reset();
    }
    // Replaces the settings file and then drops both the ini cache and the configuration manager's
    // caches; otherwise the next load could see the earlier text.
    void WriteSettings(const std::string& text) {
        markets.Folder().Write("prog/cfg/Setting.ini", text);
        plat::IniFlushCache();
        ConfigureMgr::Instance()->ClearCaches();
    }
    std::string UserSetting(const char* section, const char* key) {
        return plat::IniReadString(section, key, "<none>", ConfigureMgr::GetUserPath(CFG_TABLEDEF));
    }
    QuoteListMarkets markets;
};

TEST_F(ColumnLayoutTest, LoadingFallsBackToDefaultsAndTheListsColumns) {
    // Sections count from 1 and table indexes from 0: [TableDef1] is Get(0).
    WriteSettings("[TableDef1]\nCount=3\nFixedCol=1\nId=6,,10\nColWidth=9,abc,7\n"
                  "[TableDef2]\nCount=0\n"
                  "[TableDef3]\n"
                  "[TableDef4]\nCount=5\nId=1,2,300\nColWidth=-4\n"
                  "[TableDef5]\nCount=500\nId=3,4\n");
    const uint8_t listColumns[3] = {COL_NAME, COL_LAST, COL_VOLUME};
    LoadColumnLayouts(FallbackColumns{3, 1, listColumns});
    ASSERT_TRUE(ColumnLayoutTable);

    ColumnLayout a = ColumnLayoutTable->Get(0);
    // "6,,10" gives two ids for a Count of 3. The third position takes the default of that same
    // position, which is 1 in the list 0, 9, 1, 3, 6 and so on.
    EXPECT_EQ(Ids(0), (std::vector<int>{6, 10, 1}))
        << "an empty piece is skipped; the missing id is the default";
    EXPECT_EQ(a.widths[0], 9);
    // "abc" reads as 0, and a width must be at least 1.
    EXPECT_EQ(a.widths[1], 8) << "a width of 0 takes the default";
    EXPECT_EQ(a.fixedColumns, 1);
    EXPECT_EQ(Ids(1), (std::vector<int>{COL_NAME, COL_LAST, COL_VOLUME}))
        << "Count 0 copies the list's columns";
    EXPECT_EQ(ColumnLayoutTable->Get(1).widths[2], 8);
    EXPECT_EQ(Ids(2), (std::vector<int>{0, 9, 1, 3, 6, 10, 11, 7, 24, 8, 4, 5, 12, 13, 21, 2}));
    ColumnLayout d = ColumnLayoutTable->Get(3);
    // 300 names no column and the last two ids are missing, so positions 2 to 4 take their
    // defaults 1, 3 and 6.
    EXPECT_EQ(Ids(3), (std::vector<int>{1, 2, 1, 3, 6}))
        << "ids that are missing or name no column take the defaults";
    for (int i = 0; i < d.columnCount; ++i)
        EXPECT_EQ(d.widths[i], 8) << i;
    // Of the 500 columns asked for, two come from the file and fourteen from the defaults at
    // positions 2 to 15.
    EXPECT_EQ(ColumnLayoutTable->Get(4).columnCount, 16) << "past the defaults missing ids are left out";
    for (int n = 0; n < kColumnLayoutCount; ++n)
        for (int i = 0; i < ColumnLayoutTable->columnCount[n]; ++i) {
            EXPECT_GE(ColumnLayoutTable->ids[n][i], 0);
            EXPECT_LT(ColumnLayoutTable->ids[n][i], kQuoteColumnCount);
            EXPECT_GE(ColumnLayoutTable->widths[n][i], 1);
        }

    LoadColumnLayouts(FallbackColumns{}); // later calls keep the table
    EXPECT_EQ(Ids(1), (std::vector<int>{COL_NAME, COL_LAST, COL_VOLUME}));
}

TEST_F(ColumnLayoutTest, SavingWritesExactlyCountValues) {
    WriteSettings("[TableDef2]\nId=1,2\nColWidth=8,8\n");
    LoadColumnLayouts(FallbackColumns{});
    ColumnLayout five = ColumnLayoutTable->Get(0);
    five.columnCount = 5;
    five.fixedColumns = 2;
    ColumnLayoutTable->Set(0, five);
    ColumnLayout none = ColumnLayoutTable->Get(1);
    none.columnCount = 0;
    ColumnLayoutTable->Set(1, none);
    ColumnLayout wide{};
    wide.columnCount = 100;
    // The ids repeat after 89 so that all hundred stay valid columns; the unused entries are -1.
    for (int i = 0; i < kMaxLayoutColumns; ++i) {
        wide.ids[i] = i < 100 ? i % 90 : -1;
        wide.widths[i] = i < 100 ? 10 : -1;
    }
    ColumnLayoutTable->Set(2, wide);
    SaveColumnLayouts();
    plat::IniFlushCache();
    EXPECT_EQ(UserSetting("TableDef1", "Id"), "0,9,1,3,6");
    EXPECT_EQ(UserSetting("TableDef1", "ColWidth"), "8,8,8,8,8");
    EXPECT_EQ(UserSetting("TableDef1", "FixedCol"), "2");
    EXPECT_EQ(UserSetting("TableDef1", "ver"), "1");
    EXPECT_EQ(UserSetting("TableDef2", "Id"), "");
    // The hundred ids alone take 180 digits and 99 commas, 279 characters, so neither writing nor
    // reading may stop at 256.
    EXPECT_EQ(UserSetting("TableDef3", "Id").size() > 256, true)
        << "all 128 entries when the cut lies too far";

    // Without freeing the table, the load below would keep it and the checks would never see the
    // saved file.
    FreeColumnLayouts();
    ConfigureMgr::Instance()->ClearCaches();
    LoadColumnLayouts(FallbackColumns{});
    EXPECT_EQ(ColumnLayoutTable->Get(0).columnCount, 5);
    ColumnLayout back = ColumnLayoutTable->Get(2);
    ASSERT_EQ(back.columnCount, 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(back.ids[i], i % 90) << i;
}

TEST_F(ColumnLayoutTest, LayoutFollowsTheBlocksMarketAndClass) {
    // The expected numbers are table indexes, so layout 9 is section [TableDef10]. A market block,
    // class blocks, a list block and a user's own block each lead to a different layout.
    int futures = TBlockGroup::AddMarketBlock("SQS", kFutures);
    int cffex = TBlockGroup::AddClassBlock("IF", kCffex, 1);
    int treasury = TBlockGroup::AddClassBlock("TF", kCffex, 0);
    int bonds = TBlockGroup::AddClassBlock("BOND", kStocks, 2);
    int stocks = TBlockGroup::AddClassBlock("A", kStocks, 1);
    int hs300 = QuoteListMarkets::ListBlock("沪深300", {{kStocks, kBank}});
    BLOCKINFO* user = TBlockGroup::NewBlock();
    ASSERT_TRUE(user);
    struct Case {
        int block, layout;
    } cases[] = {{futures, 0}, {cffex, 9},  {treasury, 12},    {bonds, 13},
                 {stocks, 1},  {hs300, 10}, {user->blockId, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(GetColumnLayoutIndex(TBlockGroup::FindBlock(c.block)), c.layout) << c.block;
}

TEST(IntLists, SplitSkipsEmptyPiecesAndReadsLeadingNumbers) {
    int32_t v[5] = {-1, -1, -1, -1, -1};
    // The result counts the values stored; entries past it keep what they held, here -1.
    EXPECT_EQ(SplitIntList("1,,2", v, 5), 2);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], -1);
    // "ab" counts as a piece and reads as 0, unlike an empty piece. Leading blanks and trailing
    // letters do not spoil -7.
    EXPECT_EQ(SplitIntList("1,ab,2, -7x", v, 5), 4);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[3], -7);
    // The limit of 2 drops the 6, so v[2] still holds the 2 from the call before and shows up in
    // the joined text.
    EXPECT_EQ(SplitIntList("4,5,6", v, 2), 2);
    EXPECT_EQ(JoinIntList(v, 3), "4,5,2");
}

class AdjTitleTest : public ColumnLayoutTest {
protected:
    // The order matters: the base class frees the old table, the settings are written and loaded,
    // and only then is the editor set up from the table.
    void SetUp() override {
        ColumnLayoutTest::SetUp();
        WriteSettings("[TableDef1]\nName=" + plat::Utf8ToGbk("国内期货") +
                      "\nCount=4\nId=0,9,1,6\nColWidth=8,8,8,8\n");
        LoadColumnLayouts(FallbackColumns{});
        editor = std::make_unique<TAdjTitle>(nullptr);
        editor->Setup(0, 0);
    }
    void Select(std::initializer_list<int> rows) {
        editor->ListBox1->clearSelection();
        for (int r : rows)
            editor->ListBox1->item(r)->setSelected(true);
        // NoUpdate moves the current row without touching the selection just made. The list of
        // rows must not be empty, since its first entry is read.
        editor->ListBox1->setCurrentRow(*rows.begin(), QItemSelectionModel::NoUpdate);
    }
    // Reads the editor's working copy, which differs from the table until it is stored.
    std::vector<int> WorkIds() {
        const auto& w = editor->Work(editor->CurrentIndex());
        return std::vector<int>(w.ids, w.ids + w.count);
    }
    std::unique_ptr<TAdjTitle> editor;
};

TEST_F(AdjTitleTest, WidthAndFixedEditsAreLimited) {
    Select({1});
    editor->Edit1->setText("25");
    // Typing is corrected in the field itself: 25 becomes 20, and text without a number becomes 9.
    EXPECT_EQ(editor->Edit1->text(), "20");
    EXPECT_EQ(editor->Work(0).widths[1], 20);
    editor->Edit1->setText("ab");
    EXPECT_EQ(editor->Edit1->text(), "9");
    editor->Edit2->setText("-3");
    EXPECT_EQ(editor->Edit2->text(), "0");
    editor->ListBox1->clearSelection();
    editor->Edit1->setText("15");
    EXPECT_EQ(editor->Edit1->text(), "15") << "no column selected: kept as typed";
    EXPECT_EQ(editor->Work(0).widths[1], 9);
}

TEST_F(AdjTitleTest, MovingAddingRemovingAndNaming) {
    Select({0, 1});
    editor->Button7Click();
    EXPECT_EQ(WorkIds(), (std::vector<int>{0, 9, 1, 6})) << "a run at the top does not move";
    // The selected 9 and 1 move up together past 0, which turns 0,9,1,6 into 9,1,0,6.
    Select({1, 2});
    editor->Button7Click();
    EXPECT_EQ(WorkIds(), (std::vector<int>{9, 1, 0, 6}));
    Select({0});
    editor->Button8Click();
    EXPECT_EQ(WorkIds(), (std::vector<int>{1, 9, 0, 6}));

    editor->ListBox2->clearSelection();
    editor->ListBox2->item(0)->setSelected(true); // the first candidate: id 2
    editor->Button3Click();
    EXPECT_EQ(WorkIds(), (std::vector<int>{1, 9, 0, 6, 2}));
    Select({0});
    editor->Button4Click();
    EXPECT_EQ(WorkIds(), (std::vector<int>{9, 0, 6, 2}));
    // A removed column goes back to the end of the candidates, here id 1.
    EXPECT_EQ(editor->ListBox2->item(editor->ListBox2->count() - 1)->data(Qt::UserRole).toInt(), 1);

    editor->Edit4->setText("");
    EXPECT_EQ(plat::GbkToUtf8(editor->Work(0).name), "国内期货") << "an empty name changes nothing";
    editor->Edit4->setText(QString::fromUtf8("我的期货"));
    // Writes the working copy to both the table and the user's file.
    editor->StoreToTable();
    EXPECT_EQ(Ids(0), (std::vector<int>{9, 0, 6, 2}));
    plat::IniFlushCache();
    EXPECT_EQ(plat::GbkToUtf8(UserSetting("TableDef1", "Name")), "我的期货");
}

TEST_F(AdjTitleTest, ResetThenCancelLeavesTheLayouts) {
    std::vector<int> before = Ids(0);
    Select({0});
    editor->Button4Click();
    EXPECT_EQ(WorkIds().size(), before.size() - 1);
    editor->ResetToDefaults();
    EXPECT_EQ(WorkIds(), before) << "the factory file's layout";
    // Closing with 2 cancels: removal and reset touched the working copy alone, so the table still
    // holds the layout from before.
    editor->done(2);
    EXPECT_EQ(Ids(0), before);
}

TEST_F(AdjTitleTest, OptionModeOffersOnlyOptionBoardColumns) {
    TAdjTitle option(nullptr);
    option.Setup(0, 1);
    // The dialog is never shown, so isVisible would be false in any case; isVisibleTo tells
    // whether the field would appear with its dialog.
    EXPECT_FALSE(option.Edit4->isVisibleTo(&option));
    const std::vector<int> never = {13, 14, 15, 16, 17, 18, 19, 21, 22, 23,
                                    34, 38, 41, 44, 46, 58, 62, 73, 88, 89};
    for (int i = 0; i < option.ListBox2->count(); ++i) {
        int id = option.ListBox2->item(i)->data(Qt::UserRole).toInt();
        EXPECT_EQ(std::count(never.begin(), never.end(), id), 0) << id;
    }
    const auto& w = option.Work(0);
    EXPECT_EQ(std::vector<int>(w.ids, w.ids + w.count),
              (std::vector<int>{6, 10, 11, 7, 59, 30, 24, 25, 28, 26, 29}));
}

} // namespace
