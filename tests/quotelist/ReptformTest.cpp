// The quote list pane offscreen: rows and tabs from the page, the 16-tick highlight on pixels,
// local sorts and stale server results, zoom limits, deleted blocks and printing to a PDF file.
#include "ReportFixture.h"
#include "TempDir.h"
#include "controls/Painttick.h"
#include "controls/Xemotabset.h"
#include "foundation/ColumnMenu.h"
#include "network/InfoDispatch.h"
#include "network/PushRecords.h"
#include "network/RequestQueue.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

namespace {

using namespace qlt;

class ReptformTest : public ::testing::Test {
protected:
    void SetUp() override {
        markets.Folder().Write("prog/cfg/Setting.ini", "[TableDef1]\nCount=8\nId=0,9,1,6,24,7,25,26\n"
                                                       "ColWidth=4,8,8,8,6,8,8,8\n");
        plat::IniFlushCache();
        ConfigureMgr::Instance()->ClearCaches();
        futures = TBlockGroup::AddMarketBlock("SQS", kFutures);
        stocks = QuoteListMarkets::ListBlock("自选", {{kStocks, kBrewer}, {kStocks, kBank}});
        for (int i = 0; i < 4; ++i) {
            STKQUOTE& q = Quote(kFutures, i);
            q = STKQUOTE{};
            q.prevSettle = 700000 + 1000 * i;
            q.last = q.prevSettle + (i % 2 ? -500 : 500);
            q.volume = 100 * (i + 1);
        }
    }
    int RowIndex(const ReportPage& p, int gridRow) const { return p.report->rows[gridRow - 1].index; }

    QuoteListMarkets markets;
    int futures = -1, stocks = -1;
};

TEST_F(ReptformTest, LoadsTheTabsRowsAndLayoutOfTheCurrentBlock) {
    ReportPage p({futures, stocks});
    TReport& r = *p.report;
    ASSERT_EQ(r.tabCount, 2);
    EXPECT_EQ(r.Tabs->Tabs.size(), 2);
    EXPECT_EQ(r.currentBlock->blockId, futures);
    EXPECT_EQ(r.rowCount, 4);
    EXPECT_EQ(r.DrawGrid1->RowCount(), 5);
    EXPECT_EQ(r.attr.columnCount, 8u);
    EXPECT_EQ(r.attr.columnIds[3], COL_LAST);
    EXPECT_EQ(r.DrawGrid1->Row(), 1);
    EXPECT_EQ(r.attr.stock.index, r.rows[0].index);

    bool allow = false;
    r.TabsChange(true, 1, allow);
    EXPECT_TRUE(allow);
    EXPECT_EQ(r.rowCount, 2);
    EXPECT_EQ(r.attr.columnCount, 16u) << "user blocks take layout 6 with its defaults";
    EXPECT_GT(p.subscriptionUpdates, 0);
}

TEST_F(ReptformTest, ChangedCellsStayHighlightedForSixteenTicks) {
    ReportPage p({futures});
    TReport& r = *p.report;
    const int lastCol = p.ColumnOf(COL_LAST), volCol = p.ColumnOf(COL_VOLUME);
    const int row = 2;
    const STKPTR s = RowStock(r.rows[row - 1]);
    r.Notify(NOTIFY_QUOTE, s, 0, 0x01);
    EXPECT_TRUE(r.IsCellHighlighted(COL_LAST, row));
    EXPECT_FALSE(r.IsCellHighlighted(COL_VOLUME, row)) << "only the changed field";
    QImage shot = p.Shot();
    shot.save(QStringLiteral(XEMO_SHOT_DIR "/highlight.png"));
    EXPECT_EQ(shot.pixel(p.CellPoint(lastCol, row)), Px(Colour(25))) << "the changed last price is filled";
    EXPECT_NE(shot.pixel(p.CellPoint(volCol, row)), Px(Colour(25)));
    for (int tick = 0; tick < 15; ++tick)
        r.Timer1Timer();
    EXPECT_TRUE(r.IsCellHighlighted(COL_LAST, row)) << "15 ticks later";
    r.Timer1Timer();
    EXPECT_FALSE(r.IsCellHighlighted(COL_LAST, row)) << "16 ticks later";
    EXPECT_EQ(r.rows[row - 1].flags, 0u);
    EXPECT_NE(p.Shot().pixel(p.CellPoint(lastCol, row)), Px(Colour(25)));

    r.Notify(NOTIFY_QUOTE, s, 0, 0); // flags 0: redrawn, not highlighted
    EXPECT_FALSE(r.IsRowHighlighted(row));

    // Across the wrap of the tick counter.
    r.HighlightTick = 64990;
    r.Notify(NOTIFY_QUOTE, s, 0, 0x80);
    for (int tick = 0; tick < 15; ++tick)
        r.Timer1Timer();
    EXPECT_EQ(r.HighlightTick, 5);
    EXPECT_TRUE(r.IsCellHighlighted(COL_VOLUME, row));
    r.Timer1Timer();
    EXPECT_FALSE(r.IsCellHighlighted(COL_VOLUME, row));
}

// A quote's first figures (after the start or a market's reset) fill the cells without lighting them;
// only the next change lights the cell it changed.
TEST_F(ReptformTest, FirstFiguresOfAQuoteAreNotLit) {
    ReportPage p({futures});
    TReport& r = *p.report;
    const int lastCol = p.ColumnOf(COL_LAST);
    for (int row = 1; row <= r.rowCount; ++row) {
        r.Notify(NOTIFY_QUOTE, RowStock(r.rows[row - 1]), 0,
                 QUOTE_FIRST_VALUE | QUOTE_CHG_LAST | QUOTE_CHG_BID1 | QUOTE_CHG_ASK1 | QUOTE_CHG_TRADE);
        EXPECT_EQ(r.rows[row - 1].flags, 0u) << row;
        EXPECT_FALSE(r.IsCellHighlighted(COL_LAST, row)) << row;
    }
    EXPECT_NE(p.Shot().pixel(p.CellPoint(lastCol, 1)), Px(Colour(25))) << "the 最新 column is not lit";
    r.Notify(NOTIFY_QUOTE, RowStock(r.rows[0]), 0, QUOTE_CHG_LAST);
    EXPECT_TRUE(r.IsCellHighlighted(COL_LAST, 1)) << "a later change is lit";
    EXPECT_FALSE(r.IsCellHighlighted(COL_LAST, 2));
}

// The quotes of a turn handed over at once (each security once: every change bit, and the bits of its
// last quote that carried any) leave a row lit as the same quotes one by one do (the stamp of a row that
// is not lit is never read).
TEST_F(ReptformTest, ATurnsQuotesLightARowAsTheyDoOneByOne) {
    ReportPage p({futures});
    TReport& r = *p.report;
    const int row = 2;
    const STKPTR s = RowStock(r.rows[row - 1]);
    const std::vector<std::vector<uint32_t>> turns = {
        {QUOTE_CHG_LAST},
        {QUOTE_CHG_LAST, 0},
        {0, QUOTE_CHG_VOLUME},
        {QUOTE_FIRST_VALUE | QUOTE_CHG_LAST, QUOTE_CHG_BID1},
        {QUOTE_CHG_LAST, QUOTE_FIRST_VALUE},
        {QUOTE_CHG_ASK1, QUOTE_CHG_LAST | QUOTE_CHG_VOLUME, 0},
        {0},
    };
    for (size_t k = 0; k < turns.size(); ++k) {
        auto start = [&] {
            r.rows[row - 1].flags = QUOTE_CHG_BIDVOL1;
            r.rows[row - 1].stamp = 3;
            r.HighlightTick = 9;
        };
        start();
        QuoteChange turn{s, 0, 0};
        for (uint32_t f : turns[k]) {
            r.Notify(NOTIFY_QUOTE, s, 0, f);
            turn.flags |= f;
            if (f) turn.last = f;
        }
        const ReportRow oneByOne = r.rows[row - 1];
        start();
        r.NotifyQuotes(QuoteTurn(&turn, 1));
        EXPECT_EQ(r.rows[row - 1].flags, oneByOne.flags) << "turn " << k;
        if (oneByOne.flags) EXPECT_EQ(r.rows[row - 1].stamp, oneByOne.stamp) << "turn " << k; // read when lit
    }
}

TEST_F(ReptformTest, LocalSortsAndStaleServerResults) {
    ReportPage p({futures});
    TReport& r = *p.report;
    plat::SendMessage(r.Handle(), WM_SORT_BY_COLUMN, COL_CODE, 0);
    EXPECT_EQ(r.sortDescending, 1);
    std::vector<int> order;
    for (int i = 1; i <= r.rowCount; ++i)
        order.push_back(RowIndex(p, i));
    EXPECT_EQ(order, (std::vector<int>{kAl2409, kCu2409, kCu2410, kCu2411})) << "codes ascending";
    EXPECT_EQ(r.DrawGrid1->Row(), 1) << "the selection goes to the first row";

    TempDir temp;
    SetNetTempFolder(temp.Path() + "/");
    r.attr.sortColumn = COL_LAST;
    std::string record(8, '\0');
    int32_t price = 900000;
    std::memcpy(&record[4], &price, 4);
    temp.Write("77.tmp", std::string(8, '\0') + std::string(8, '\0') + record + std::string(8, '\0'));
    plat::SendMessage(r.Handle(), WM_SORT_RESULT, 77, r.requestCounter - 1);
    EXPECT_FALSE(plat::PathExists(temp.File("77.tmp"))) << "a stale result is deleted";
    EXPECT_EQ(RowIndex(p, 1), kAl2409) << "and not read";
    // The client hands results on under random numbers of up to 31 bits.
    temp.Write("305419896.tmp", std::string(8, '\0') + std::string(8, '\0') + record + std::string(8, '\0'));
    plat::SendMessage(r.Handle(), WM_SORT_RESULT, 305419896, r.requestCounter);
    EXPECT_FALSE(plat::PathExists(temp.File("305419896.tmp")));
    EXPECT_EQ(RowIndex(p, 1), r.currentBlock->members[2].index) << "the one member with a price first";
    SetNetTempFolder("");
}

TEST_F(ReptformTest, ZoomStopsAtItsLimitsAndAnEmptyBlockKeepsTwoGridRows) {
    int empty = QuoteListMarkets::ListBlock("空", {});
    ReportPage p({futures, empty});
    TReport& r = *p.report;
    for (int i = 0; i < 12; ++i)
        r.Notify(NOTIFY_ZOOM, STKPTR(), 1, 0);
    EXPECT_EQ(r.attr.zoom, 10);
    for (int i = 0; i < 12; ++i)
        r.Notify(NOTIFY_ZOOM, STKPTR(), -1, 0);
    EXPECT_EQ(r.attr.zoom, 1);
    bool allow = false;
    r.TabsChange(true, 1, allow);
    EXPECT_EQ(r.rowCount, 0);
    EXPECT_EQ(r.DrawGrid1->RowCount(), 2);
}

TEST_F(ReptformTest, DeletingTheOnlyTabsBlockFallsBackToTheFirstSystemBlock) {
    int sys = TBlockGroup::AddMarketBlock(plat::Utf8ToGbk("上海期货交易所").c_str(), kFutures);
    ReportPage p({stocks});
    TReport& r = *p.report;
    ASSERT_NE(TBlockGroup::FindBlockByName(plat::Utf8ToGbk("上海期货交易所").c_str()), nullptr);
    r.OnBlockDeleted(stocks);
    EXPECT_EQ(r.tabCount, 1);
    EXPECT_EQ(r.tabBlockIds[0], sys);
    EXPECT_EQ(r.currentBlock->blockId, sys);
    EXPECT_EQ(r.rowCount, 4);
}

// A tab's caption: the block's name without a closing 市场, "^" before a drop-down group's block.
TEST_F(ReptformTest, ATabsCaptionComesFromItsBlock) {
    struct Case {
        const char* name;
        uint8_t kind;
        const char* caption;
    };
    const Case cases[] = {
        {"上海证券市场", BLOCK_MARKET, "上海证券"},
        {"测试市场", BLOCK_USER, "测试"},
        {"市场", BLOCK_USER, "市场"},
        {"有色金属", BLOCK_TYPED, "^有色金属"},
        {"有色市场", BLOCK_TYPED, "^有色"},
        {"^品种板块", BLOCK_INI, "^品种板块"},
        {"我的板块", BLOCK_USER, "我的板块"},
        {"市场部", BLOCK_USER, "市场部"},
    };
    for (const Case& c : cases) {
        BLOCKINFO b{};
        std::strncpy(b.name, plat::Utf8ToGbk(c.name).c_str(), sizeof(b.name) - 1);
        b.kind = c.kind;
        EXPECT_EQ(plat::GbkToUtf8(TReport::TabCaption(b)), c.caption) << c.name;
    }
}

namespace {

void Rename(int block, const char* utf8) {
    BLOCKINFO* b = TBlockGroup::FindBlock(block);
    std::memset(b->name, 0, sizeof(b->name));
    std::strncpy(b->name, plat::Utf8ToGbk(utf8).c_str(), sizeof(b->name) - 1);
}

std::vector<std::string> Captions(const TReport& r) {
    std::vector<std::string> out;
    for (const QString& t : r.Tabs->Tabs)
        out.push_back(t.toStdString());
    return out;
}

std::vector<int> TabBlocks(const TReport& r, bool attribute) {
    std::vector<int> out;
    for (int i = 0; i < r.tabCount; ++i)
        out.push_back(attribute ? r.attr.tabBlockIds[i] : r.tabBlockIds[i]);
    return out;
}

} // namespace

// Blocks renamed and given members, each change told to the list: every tab stays on its block, with the
// caption of the block as it stands (a user block named ...市场 and a drop-down group's block included);
// the tab shown, when its block changed, shows the block's members.
TEST_F(ReptformTest, ABlockChangeKeepsEveryTabOnItsBlock) {
    const int mine = QuoteListMarkets::ListBlock("我的板块", {{kFutures, kCu2409}});
    const int market = QuoteListMarkets::ListBlock("测试市场", {{kFutures, kAl2409}});
    TBlockGroup::FindBlock(mine)->kind = BLOCK_USER;
    TBlockGroup::FindBlock(market)->kind = BLOCK_USER;
    const std::vector<int> group = AddDropDownGroup(3, futures);
    ReportPage p({futures, mine, market, group[1]});
    TReport& r = *p.report;
    const std::vector<int> tabs{futures, mine, market, group[1]};
    ASSERT_EQ(TabBlocks(r, false), tabs);
    EXPECT_EQ(Captions(r), (std::vector<std::string>{"SQS", "我的板块", "测试", "^T02"}));

    struct Step {
        const char* what;
        int shownTab;       // the tab shown while the block changes
        int block;          // the block that changes
        const char* rename; // its new name, or null
        bool addMember;     // it takes a member
        std::vector<std::string> captions;
    };
    const Step steps[] = {
        {"renamed while another tab is shown",
         0,
         mine,
         "我的自选",
         false,
         {"SQS", "我的自选", "测试", "^T02"}},
        {"a member added to another block", 2, mine, nullptr, true, {"SQS", "我的自选", "测试", "^T02"}},
        {"the shown block renamed and given a member",
         1,
         mine,
         "自选二",
         true,
         {"SQS", "自选二", "测试", "^T02"}},
        {"a block named ...市场 given a member", 2, market, nullptr, true, {"SQS", "自选二", "测试", "^T02"}},
        {"the drop-down group's block shown and renamed",
         3,
         group[1],
         "T02X",
         false,
         {"SQS", "自选二", "测试", "^T02X"}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        bool allow = true;
        r.Tabs->SetTabIndex(st.shownTab);
        r.TabsChange(false, st.shownTab, allow);
        ASSERT_TRUE(allow);
        if (st.rename) Rename(st.block, st.rename);
        BLOCKINFO* b = TBlockGroup::FindBlock(st.block);
        if (st.addMember) {
            ASSERT_TRUE(TBlockGroup::AddMember(*b, Info(kStocks, b->Count() % 2 ? kBank : kBrewer)));
        }
        r.Notify(NOTIFY_BLOCK_CHANGED, STKPTR(), st.block, 0);
        EXPECT_EQ(TabBlocks(r, false), tabs);
        EXPECT_EQ(TabBlocks(r, true), tabs) << "the page keeps the same blocks";
        EXPECT_EQ(Captions(r), st.captions);
        EXPECT_EQ(r.Tabs->TabIndex(), st.shownTab);
        EXPECT_EQ(r.currentBlock->blockId, tabs[static_cast<size_t>(st.shownTab)]);
        EXPECT_EQ(r.rowCount, r.currentBlock->Count()) << "the shown tab lists its block as it stands";
    }
}

// With 64 tabs, a security only the last tab holds, and then one that no tab holds, are found: the strip
// shows the tab that lists it, scrolled to it.
TEST_F(ReptformTest, ALocatedSecurityBringsItsTabIntoTheStrip) {
    std::vector<int> tabs;
    for (int i = 0; i < 63; ++i)
        tabs.push_back(QuoteListMarkets::ListBlock(("B" + std::to_string(i)).c_str(), {{kFutures, kCu2409}}));
    tabs.push_back(QuoteListMarkets::ListBlock("铝", {{kFutures, kAl2409}}));
    const int cffex = TBlockGroup::AddMarketBlock("ZJS", kCffex);
    ReportPage p(tabs);
    TReport& r = *p.report;
    ASSERT_EQ(r.tabCount, 64);
    ASSERT_EQ(r.Tabs->TabIndex(), 0);
    struct Case {
        int market, index;
        int block; // the block of the tab that shows it
    };
    const Case cases[] = {
        {kFutures, kAl2409, tabs.back()}, {kCffex, kIf2409, cffex}, {kFutures, kCu2410, futures}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.market) + "/" + std::to_string(c.index));
        r.LocateStock(STKPTR(&Info(c.market, c.index)));
        const int t = r.Tabs->TabIndex();
        ASSERT_GE(t, 0);
        EXPECT_EQ(r.tabBlockIds[t], c.block);
        EXPECT_EQ(r.tabCount, 64);
        plat::Rect shown{};
        EXPECT_TRUE(r.Tabs->GetItemRect(t, &shown)) << "tab " << t << " is in the strip; first shown "
                                                    << r.Tabs->FFirstVisible << ", width " << r.Tabs->width();
        EXPECT_EQ(r.attr.stock.market, c.market);
        EXPECT_EQ(r.attr.stock.index, c.index);
    }
    p.Shot().save(QStringLiteral(XEMO_SHOT_DIR "/list-64-tabs-located.png"));
}

// An option in the list brings its underlying into the subscription under the underlying's own class: an
// account whose rights cover that class, and not the option's, still gets the underlying's quotes.
TEST_F(ReptformTest, AnOptionsUnderlyingIsSubscribedUnderItsOwnClass) {
    TMarketData& md = *MarketTable.markets[kCffex];
    const uint8_t treasury = md.info.classes[0].classCode;
    md.info.classes[0].classCode = 110; // the class of the first contract taken for options
    GetOptionQueries().underlyingOf = [](STKPTR) -> const STKINFO* { return &Info(kCffex, kIf2409); };
    const MARKETRIGHT rights{2300, 0x40000000u}; // class 1 of the exchange only
    SetAccountRights(&rights, 1, nullptr);
    const int block = QuoteListMarkets::ListBlock("期权", {{kCffex, kTreasury}});
    ReportPage p({block});
    EArray<STKMS> list(64);
    p.report->CollectSubscriptions(&list);
    ClearAccountRights();
    md.info.classes[0].classCode = treasury;
    ASSERT_EQ(list.GetCount(), 1) << "the underlying alone: the option's class is not the account's";
    EXPECT_TRUE(list.GetAt(0) == STKMS(kCffex, kIf2409));
}

TEST_F(ReptformTest, HotkeyCaptions) {
    struct Case {
        uint32_t flags;
        const char* key;
        const char* text;
    } cases[] = {{0x1, "M", "CTRL+M"},
                 {0x8, "60", "60"},
                 {0x8, "", "ENTER"},
                 {0x9, "", "CTRL"},
                 {0x4 | 0x10000000, "", "ALT+F12"},
                 {0x10 | 0x20000, "", "TAB"}};
    for (const Case& c : cases) {
        HotkeyEntry e{};
        e.keyFlags = c.flags;
        std::strncpy(e.key, c.key, sizeof(e.key) - 1);
        EXPECT_EQ(HotkeyToText(e), c.text);
    }
}

// The pop-up menu's items show the keys the user gave their commands; 加入预警 without a key shows its
// accelerator instead.
TEST_F(ReptformTest, MenuCaptionsFollowTheUsersHotKeys) {
    ReportPage p({futures});
    TReport& r = *p.report;
    const HotkeyEntry saved[] = {DisplaySettings.hotkeys[43], DisplaySettings.hotkeys[62], DisplaySettings.hotkeys[63],
                                 DisplaySettings.hotkeys[64], DisplaySettings.hotkeys[80]};
    auto setKey = [](int command, uint32_t flags, const char* key) {
        HotkeyEntry& e = DisplaySettings.hotkeys[command - 1];
        e.keyFlags = flags;
        std::memset(e.key, 0, sizeof(e.key));
        std::strncpy(e.key, key, sizeof(e.key) - 1);
    };
    auto text = [&r](const char* item) {
        QAction* a = r.PopupMenu1->findChild<QAction*>(QString::fromLatin1(item));
        return a ? a->text().toStdString() : std::string("(none)");
    };
    struct Case {
        int command;
        const char* item;
        const char* caption;
    } cases[] = {{44, "N6", "新闻资讯      CTRL+N"},
                 {63, "N1", "添加板块      CTRL+B"},
                 {64, "N3", "关闭板块      CTRL+D"},
                 {65, "A1", "加入自选      CTRL+Y"},
                 {81, "N8", "加入预警      CTRL+J"}};
    const char* keys[] = {"N", "B", "D", "Y", "J"};
    for (size_t i = 0; i < std::size(cases); ++i)
        setKey(cases[i].command, 0x1, keys[i]);
    r.UpdateHotkeyCaptions();
    for (const Case& c : cases)
        EXPECT_EQ(text(c.item), c.caption) << c.item;
    setKey(81, 0, "");
    r.UpdateHotkeyCaptions();
    EXPECT_EQ(text("N8"), "加入预警(&A)");
    const int commands[] = {44, 63, 64, 65, 81};
    for (size_t i = 0; i < std::size(commands); ++i)
        DisplaySettings.hotkeys[commands[i] - 1] = saved[i];
}

// Dark pixel rows of an image, grouped into bands of text.
int TextBands(const QImage& img, QRect area) {
    int bands = 0;
    bool inBand = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int dark = 0;
        for (int x = area.left(); x <= area.right(); ++x)
            dark += qGray(img.pixel(x, y)) < 128;
        bool text = dark > 0 && dark < area.width() / 2;
        if (text && !inBand) ++bands;
        inBand = text;
    }
    return bands;
}

// The first columns of a printed list, inside the frame that surrounds it at 5 % of the page.
QRect FirstColumns(const QImage& img) {
    return QRect(img.width() * 6 / 100, 0, img.width() * 9 / 100, img.height());
}

// A drop-down block group of forty blocks: a click on its tab offers them sixteen to a column (items 17
// and 33 start the second and third columns), the current one checked; the one clicked becomes the tab's.
TEST_F(ReptformTest, TheBlockMenuOfADropDownGroupRunsInColumnsOfSixteen) {
    const std::vector<int> ids = AddDropDownGroup(40, futures);
    ASSERT_EQ(ids.size(), 40u);
    ReportPage p({ids[0]});
    TReport& r = *p.report;
    ASSERT_EQ(r.attr.currentBlock, ids[0]);
    plat::Rect tab{};
    r.Tabs->GetItemRect(0, &tab);
    // The menu runs its own loop: it is read and clicked from a timer while it is up.
    std::vector<QRect> items;
    std::vector<int> hot;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = dynamic_cast<CColumnMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) return;
        poll.stop();
        for (int i = 0; i < menu->Count(); ++i)
            items.push_back(menu->ItemRect(i));
        QTest::mouseMove(menu, menu->ItemRect(20).center());
        hot.push_back(menu->HotItem());
        menu->grab().save(QStringLiteral(XEMO_SHOT_DIR "/block-menu.png"));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->ItemRect(20).center());
    });
    poll.start(20);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activePopupWidget()) w->close();
    });
    giveUp.start(5000);
    QTest::mouseClick(r.Tabs, Qt::LeftButton, {}, QPoint((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2));
    poll.stop();
    ASSERT_EQ(items.size(), 40u) << "the group's blocks offered";
    for (int i = 1; i < 40; ++i) {
        const bool newColumn = i % 16 == 0;
        if (newColumn) {
            EXPECT_EQ(items[static_cast<size_t>(i)].top(), items[0].top()) << "item " << i + 1 << " starts a column";
            EXPECT_GT(items[static_cast<size_t>(i)].left(), items[static_cast<size_t>(i) - 1].right()) << i + 1;
        } else {
            EXPECT_EQ(items[static_cast<size_t>(i)].left(), items[static_cast<size_t>(i) - 1].left()) << i + 1;
            EXPECT_GT(items[static_cast<size_t>(i)].top(), items[static_cast<size_t>(i) - 1].top()) << i + 1;
        }
    }
    EXPECT_EQ(hot, std::vector<int>{20});
    EXPECT_EQ(r.attr.currentBlock, ids[20]) << "the block clicked";
    EXPECT_EQ(r.Tabs->Tabs[0].toStdString(), "^T21");
    EXPECT_EQ(r.rowCount, 1);
}

// A column's title edge dragged to the right widens the column; the last column's edge too, whose
// grip lies partly right of every cell.
TEST_F(ReptformTest, DraggingATitleEdgeWidensTheColumn) {
    ReportPage p({futures}, 900, 300);
    TReport& r = *p.report;
    for (int c : {3, r.DrawGrid1->ColCount() - 1}) {
        const plat::Rect title = r.DrawGrid1->CellRect(c, 0);
        ASSERT_FALSE(title.IsEmpty()) << c;
        const int before = r.DrawGrid1->ColWidths(c);
        const QPoint from(title.right, (title.top + title.bottom) / 2), to = from + QPoint(40, 0);
        QTest::mouseMove(r.DrawGrid1, from);
        QTest::mousePress(r.DrawGrid1, Qt::LeftButton, {}, from);
        QTest::mouseMove(r.DrawGrid1, from + QPoint(20, 0));
        QTest::mouseMove(r.DrawGrid1, to);
        QTest::mouseRelease(r.DrawGrid1, Qt::LeftButton, {}, to);
        EXPECT_EQ(r.DrawGrid1->ColWidths(c), before + 40) << "column " << c;
    }
}

TEST_F(ReptformTest, PrintsTheListsRowsToAPdfFile) {
    ReportPage p({futures}, 640, 300);
    TReport& r = *p.report;
    // On an image: black text on white for every row, the title row included.
    QImage page(1000, 1400, QImage::Format_RGB32);
    page.fill(Qt::white);
    ASSERT_TRUE(r.PrintTo(page));
    QImage upright = page.transformed(QTransform().rotate(-90));
    EXPECT_GE(TextBands(upright, FirstColumns(upright)), r.rowCount + 1) << "rows on the image";

    TempDir out;
    const std::string pdf = out.File("list.pdf");
    GetReportFrameHooks().runPrintDialog = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    };
    plat::SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) {
        ADD_FAILURE() << "printing reported a failure";
        return 1;
    });
    r.Print();
    plat::SetMessageBoxHook({});
    std::string bytes;
    ASSERT_TRUE(plat::ReadWholeFile(pdf, &bytes));
    ASSERT_EQ(bytes.substr(0, 4), "%PDF");
    // The page rendered back: the printed list shows one band of text per row and the title.
    const std::string png = out.File("page");
    std::string command = "pdftoppm -r 60 -png -singlefile '" + pdf + "' '" + png + "'";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "pdftoppm is not installed";
    QImage rendered(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(rendered.isNull());
    // The pane is wider than tall and the page is portrait, so the image is turned; turned back, the
    // first columns show one band of text per row and one for the titles.
    QImage turned = rendered.transformed(QTransform().rotate(-90));
    EXPECT_GE(TextBands(turned, FirstColumns(turned)), r.rowCount + 1) << "rows on the printed page";
    turned.save(QString::fromStdString(std::string(XEMO_SHOT_DIR) + "/printed.png"));
}

// A pane taller than wide prints upright on a portrait page. The list prints, not the bars around it:
// the shaded faces of the tab strip, the scroll bars and the command box leave no dark band or block
// along an edge of the printed picture.
TEST_F(ReptformTest, AnUprightPrintHasNoBandAlongItsEdges) {
    ReportPage p({futures}, 300, 500);
    TReport& r = *p.report;
    TempDir out;
    const std::string pdf = out.File("upright.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    ASSERT_TRUE(r.PrintTo(printer));
    const std::string png = out.File("upright");
    std::string command = "pdftoppm -r 60 -png -singlefile '" + pdf + "' '" + png + "'";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "pdftoppm is not installed";
    QImage page(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(page.isNull());
    page.save(QString::fromStdString(std::string(XEMO_SHOT_DIR) + "/printed-upright.png"));
    // Dark pixels in each strip along the edges of the picture, inside the frame at 5 % of the page.
    auto darkShare = [&](const QRect& strip) {
        int dark = 0, all = 0;
        for (int y = strip.top(); y <= strip.bottom(); ++y)
            for (int x = strip.left(); x <= strip.right(); ++x, ++all)
                dark += qGray(page.pixel(x, y)) < 128;
        return all ? dark * 100 / all : 0;
    };
    const int left = page.width() / 20 + 3, top = page.height() / 20 + 3;
    const int right = page.width() - page.width() / 20 - 3, bottom = page.height() - page.height() / 20 - 3;
    // The title row's texts stand at the top: the top strip is not judged.
    const QRect corner(right - 25, top, 25, 25);
    struct Edge {
        const char* name;
        QRect strip;
    } edges[] = {{"bottom", QRect(left, bottom - 25, right - left, 25)},
                 {"right", QRect(right - 25, top + 30, 25, bottom - top - 30)},
                 {"top right corner", corner}};
    for (const Edge& e : edges)
        EXPECT_LT(darkShare(e.strip), 20) << "dark along the " << e.name << " edge";
    EXPECT_GT(r.rowCount, 2);
}

} // namespace

namespace {

// Quotes redrawn in place paint only the cells whose look changed, and leave the kept image exactly
// as a full repaint would paint it: changed figures, change highlights that come and go, the limit
// fill, grid lines and the selected row's border.
TEST_F(ReptformTest, InPlaceRedrawsPaintOnlyChangedCellsAndMatchAFullRepaint) {
    ReportPage p({futures});
    SelectedRowParam = 1 | 2 | 4;
    TReport& r = *p.report;
    r.gridLines = 1;
    r.DrawGrid1->Invalidate();
    plat::ProcessPendingMessages();
    TReportGrid& g = *r.DrawGrid1;
    ASSERT_FALSE(g.KeptImage().isNull());
    // Rows redrawn in place reach the screen on the next paint tick, not on the next turn.
    auto paintTick = [&] {
        EXPECT_TRUE(plat::RunUntil([] { return !controls::TickedUpdatesPending(); }, 2000));
        plat::ProcessPendingMessages();
    };
    auto matchesFullRepaint = [&](const char* step) {
        paintTick();
        const QImage inPlace = g.KeptImage().copy();
        g.RepaintKept();
        EXPECT_TRUE(inPlace == g.KeptImage()) << step;
    };
    const int columns = static_cast<int>(r.attr.columnCount);
    for (int row = 1; row <= 2; ++row) { // row 1 is the selected row, with its border
        const STKPTR s = RowStock(r.rows[row - 1]);
        STKQUOTE& q = *s.GetQuote();
        int64_t before = g.CellsPainted();
        r.Notify(NOTIFY_QUOTE, s, 0, 0);
        paintTick();
        EXPECT_EQ(g.CellsPainted(), before) << "nothing changed, nothing painted";

        q.last += 10;
        q.volume += 5;
        before = g.CellsPainted();
        r.Notify(NOTIFY_QUOTE, s, 0, 0x01 | 0x80);
        EXPECT_TRUE(controls::TickedUpdatesPending()) << "the row waits for the paint tick";
        paintTick();
        const int64_t painted = g.CellsPainted() - before;
        EXPECT_GE(painted, 2) << "the last price and the volume";
        EXPECT_LT(painted, columns) << "not the whole row";
        matchesFullRepaint("changed figures, highlighted");

        for (int tick = 0; tick < 16; ++tick)
            r.Timer1Timer();
        matchesFullRepaint("highlights over");

        q.limitUp = q.last;
        r.Notify(NOTIFY_QUOTE, s, 0, 0x01);
        matchesFullRepaint("at the limit");
    }
    // Quotes of any row with any fields, highlights expiring between them, with and without lines.
    std::mt19937 rng(3);
    for (int step = 0; step < 60; ++step) {
        if (step == 30) {
            r.gridLines = 0;
            g.Invalidate();
            plat::ProcessPendingMessages();
        }
        const int row = 1 + static_cast<int>(rng() % static_cast<unsigned>(r.rowCount));
        const STKPTR s = RowStock(r.rows[row - 1]);
        STKQUOTE& q = *s.GetQuote();
        const uint32_t flags = rng() % 256;
        if (flags & 0x01) q.last += static_cast<int32_t>(rng() % 41) - 20;
        if (flags & 0x08) q.bid[0].price = q.last - static_cast<uint32_t>(rng() % 5);
        if (flags & 0x10) q.ask[0].price = q.last + static_cast<uint32_t>(rng() % 5);
        if (flags & 0x80) q.volume += rng() % 100;
        r.Notify(NOTIFY_QUOTE, s, 0, flags);
        for (int tick = static_cast<int>(rng() % 6); tick > 0; --tick)
            r.Timer1Timer();
        matchesFullRepaint(step < 30 ? "random quotes with lines" : "random quotes without lines");
    }
}

} // namespace

namespace {

// A double click on a title sorts by its column; the arrow then tells the order the rows stand in,
// for the codes (which stand ascending while the flag is set) as for the figures, which without an
// info client are ordered by the values the cells show.
TEST_F(ReptformTest, TheTitleArrowTellsTheOrderOfTheRows) {
    const int32_t lasts[4] = {701000, 699000, 705000, 0}; // the last has no price yet
    for (int i = 0; i < 4; ++i)
        Quote(kFutures, i).last = static_cast<uint32_t>(lasts[i]);
    ReportPage p({futures, stocks});
    TReport& r = *p.report;
    auto doubleClickTitle = [&](int id) {
        const int col = p.ColumnOf(id);
        ASSERT_GE(col, 0);
        r.DrawGrid1->OnDoubleClick(r.DrawGrid1->ColLeft(col) + 3, 3);
    };
    auto codes = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < r.rowCount; ++i)
            out.push_back(RowStock(r.rows[i]).GetInfo()->code);
        return out;
    };
    for (int click = 0; click < 2; ++click) {
        doubleClickTitle(COL_CODE);
        ASSERT_EQ(r.attr.sortColumn, COL_CODE);
        std::vector<std::string> got = codes(), want = got;
        if (r.TitleShowsDescending())
            std::sort(want.rbegin(), want.rend());
        else
            std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "click " << click;
    }
    EXPECT_TRUE(r.TitleShowsDescending()) << "the second click turns the codes round";

    for (int click = 0; click < 2; ++click) {
        doubleClickTitle(COL_LAST);
        ASSERT_EQ(r.attr.sortColumn, COL_LAST);
        std::vector<double> shown;
        for (int i = 0; i < r.rowCount; ++i) {
            double v = 0;
            if (GetQuoteColumnValue(RowStock(r.rows[i]), COL_LAST, &v)) shown.push_back(v);
        }
        EXPECT_EQ(shown.size(), 3u);
        EXPECT_EQ(RowStock(r.rows[3]).index, 3) << "the row without a price last, click " << click;
        if (r.TitleShowsDescending())
            EXPECT_TRUE(std::is_sorted(shown.rbegin(), shown.rend())) << "click " << click;
        else
            EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << "click " << click;
    }

    EXPECT_FALSE(r.IsSortableByTitle(COL_TIME));
    EXPECT_FALSE(r.IsSortableByTitle(COL_BID_ASK));
    EXPECT_FALSE(r.IsSortableByTitle(COL_LS_BALANCE)) << "no order the server gives";
    EXPECT_TRUE(r.IsSortableByTitle(COL_PRE_SETTLE)) << "a futures market";
    bool allow = false;
    r.TabsChange(true, 1, allow);
    EXPECT_FALSE(r.IsSortableByTitle(COL_PRE_SETTLE)) << "a stock market";
}

} // namespace

// The list's price cells show each security in its own price decimals, whatever its kind; volumes
// show no decimals.
TEST(ReptformPriceTexts, EachKindInItsOwnDecimals) {
    QuoteListMarkets markets;
    markets.Folder().Write("prog/cfg/Setting.ini", "[TableDef1]\nCount=6\nId=0,9,6,25,26,7\n"
                                                   "ColWidth=4,8,10,10,10,8\n");
    plat::IniFlushCache();
    ConfigureMgr::Instance()->ClearCaches();
    struct Case {
        const char* kind;
        int market, index;
        uint32_t divisor;
        int decimals;
        uint32_t last, bid, ask, volume;
        const char *lastText, *bidText, *askText, *volumeText;
    };
    const Case cases[] = {
        {"futures", kFutures, kCu2409, 10, 1, 715650, 715600, 715700, 12345, "71565.0", "71560.0", "71570.0", "12345"},
        {"futures, whole prices", kFutures, kAl2409, 1, 0, 19560, 19555, 19565, 804, "19560", "19555", "19565", "804"},
        {"stock option", kStocks, kBrewer, 10000, 4, 1234, 1230, 1240, 56, "0.1234", "0.1230", "0.1240", "56"},
        {"index", kStocks, kIndex, 100, 2, 312345, 0, 0, 987654, "3123.45", "---", "---", "987654"},
        {"bond", kStocks, kBond, 1000, 3, 100125, 100120, 100130, 30, "100.125", "100.120", "100.130", "30"},
        {"treasury futures", kCffex, kTreasury, 1000, 3, 102345, 102340, 102350, 7001, "102.345", "102.340", "102.350", "7001"},
        {"index futures", kCffex, kIf2409, 10, 1, 35672, 35670, 35674, 15, "3567.2", "3567.0", "3567.4", "15"},
    };
    std::vector<std::pair<int, int>> members;
    for (const Case& c : cases) {
        STKINFO& info = Info(c.market, c.index);
        info.divisor = c.divisor;
        info.decimals = static_cast<uint8_t>(c.decimals);
        STKQUOTE& q = Quote(c.market, c.index);
        q = STKQUOTE{};
        q.prevSettle = q.prevClose = c.last;
        q.last = c.last;
        q.bid[0].price = c.bid;
        q.ask[0].price = c.ask;
        q.volume = c.volume;
    }
    const int block = QuoteListMarkets::ListBlock(
        "自选", {{kFutures, kCu2409}, {kFutures, kAl2409}, {kStocks, kBrewer}, {kStocks, kIndex},
                 {kStocks, kBond}, {kCffex, kTreasury}, {kCffex, kIf2409}});
    ReportPage p({block}, 900);
    TReport& r = *p.report;
    ASSERT_EQ(r.rowCount, static_cast<int>(std::size(cases)));
    for (int row = 1; row <= r.rowCount; ++row) {
        const Case& c = cases[row - 1];
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(r.rows[row - 1].market, c.market);
        ASSERT_EQ(r.rows[row - 1].index, c.index);
        auto text = [&](int id) {
            const int col = p.ColumnOf(id);
            EXPECT_GE(col, 0) << id;
            CellLook look;
            r.BuildCellLook(col, row, plat::Rect{0, 0, r.DrawGrid1->ColWidths(col), r.DrawGrid1->RowHeights(row)},
                            &look);
            return look.text;
        };
        EXPECT_EQ(text(COL_LAST), c.lastText);
        EXPECT_EQ(text(COL_BID), c.bidText);
        EXPECT_EQ(text(COL_ASK), c.askText);
        EXPECT_EQ(text(COL_VOLUME), c.volumeText);
    }
}

// Amounts and volumes as the list shows them: amounts (and the share counts and values of the finance
// columns) in 万, 亿 and 万亿 in a share market, whole numbers in the security's volume units elsewhere;
// volumes, open interest and the book's volumes always whole, in volume units (a unit of 0 counts as 1).
TEST(ReptformAmountTexts, EachMarketInItsOwnUnits) {
    QuoteListMarkets markets;
    markets.Folder().Write("prog/cfg/Setting.ini",
                           "[TableDef1]\nCount=18\nId=0,9,7,8,24,28,29,30,33,49,50,51,52,53,54,55,59,61\n"
                           "ColWidth=4,8,12,12,12,12,12,12,12,12,12,12,12,12,12,12,12,12\n");
    plat::IniFlushCache();
    ConfigureMgr::Instance()->ClearCaches();
    using Set = std::function<void(STKQUOTE&, STKFINANCE&)>;
    struct Case {
        const char* what;
        int market, index;
        uint16_t unit;
        int column;
        Set set;
        const char* text;
        const char* text2 = nullptr; // the second half of a paired cell
    };
    const Case cases[] = {
        {"a futures day's amount", kFutures, kCu2409, 1, COL_AMOUNT,
         [](STKQUOTE& q, STKFINANCE&) { q.amount = 10980595450.0; }, "10980595450"},
        {"a small futures amount", kFutures, kCu2409, 1, COL_AMOUNT,
         [](STKQUOTE& q, STKFINANCE&) { q.amount = 9999; }, "9999"},
        {"a futures amount in units of 10", kFutures, kCu2409, 10, COL_AMOUNT,
         [](STKQUOTE& q, STKFINANCE&) { q.amount = 2e9; }, "200000000"},
        {"a futures open interest change", kFutures, kCu2409, 1, COL_OI_CHANGE,
         [](STKQUOTE& q, STKFINANCE&) {
             q.openInterest = 1500;
             q.prevOpenInterest = 2000;
         },
         "-500"},
        {"a futures volume, unit 0", kFutures, kCu2409, 0, COL_VOLUME,
         [](STKQUOTE& q, STKFINANCE&) { q.volume = 123456; }, "123456"},
        {"a futures open interest", kFutures, kCu2409, 1, COL_OPEN_INT,
         [](STKQUOTE& q, STKFINANCE&) { q.openInterest = 1500; }, "1500"},
        {"a futures previous open interest", kFutures, kCu2409, 1, COL_PRE_OPEN_INT,
         [](STKQUOTE& q, STKFINANCE&) { q.prevOpenInterest = 98765432; }, "98765432"},
        {"a futures market has no finance", kFutures, kCu2409, 1, COL_NET_PROFIT,
         [](STKQUOTE&, STKFINANCE&) {}, "---"},
        {"a share amount below 10000", kStocks, kBank, 100, COL_AMOUNT,
         [](STKQUOTE& q, STKFINANCE&) { q.amount = 9999.5; }, "9999.50"},
        {"a share amount of 10000", kStocks, kBank, 100, COL_AMOUNT,
         [](STKQUOTE& q, STKFINANCE&) { q.amount = 10000; }, "1.00万"},
        {"a share amount just below 1e8", kStocks, kBank, 100, COL_AMOUNT,
         [](STKQUOTE& q, STKFINANCE&) { q.amount = 99999999; }, "10000.00万"},
        {"a share amount in 亿", kStocks, kBank, 100, COL_AMOUNT,
         [](STKQUOTE& q, STKFINANCE&) { q.amount = 123456789; }, "1.23亿"},
        {"an index amount in 万亿", kStocks, kIndex, 100, COL_AMOUNT,
         [](STKQUOTE& q, STKFINANCE&) { q.amount = 1.5e12; }, "1.50万亿"},
        {"a share market has no open interest change", kStocks, kBank, 100, COL_OI_CHANGE,
         [](STKQUOTE&, STKFINANCE&) {}, "---"},
        {"a share volume in lots", kStocks, kBank, 100, COL_VOLUME,
         [](STKQUOTE& q, STKFINANCE&) { q.volume = 1234500; }, "12345"},
        {"a bid volume in lots", kStocks, kBank, 100, COL_BID_VOL,
         [](STKQUOTE& q, STKFINANCE&) { q.bid[0].volume = 300; }, "3"},
        {"an ask volume in lots", kStocks, kBank, 100, COL_ASK_VOL,
         [](STKQUOTE& q, STKFINANCE&) { q.ask[0].volume = 700; }, "7"},
        {"a last trade volume in lots", kStocks, kBank, 100, COL_LAST_VOL,
         [](STKQUOTE& q, STKFINANCE&) { q.lastVolume = 500; }, "5"},
        {"bid and ask volumes in lots", kStocks, kBank, 100, COL_BID_ASK_VOL,
         [](STKQUOTE& q, STKFINANCE&) {
             q.bid[0].volume = 300;
             q.ask[0].volume = 1200;
         },
         "3", "12"},
        {"a net profit in 亿", kStocks, kBank, 100, COL_NET_PROFIT,
         [](STKQUOTE&, STKFINANCE& f) { f.netProfit = 12345; }, "1.23亿"},
        {"a loss in 亿", kStocks, kBank, 100, COL_NET_PROFIT,
         [](STKQUOTE&, STKFINANCE& f) { f.netProfit = -20000; }, "-2.00亿"},
        {"a small share count", kStocks, kBank, 100, COL_TOTAL_SHARES,
         [](STKQUOTE&, STKFINANCE& f) { f.totalShares = 0.5f; }, "5000.00"},
        {"float shares in 万", kStocks, kBank, 100, COL_FLOAT_SHARES,
         [](STKQUOTE&, STKFINANCE& f) { f.floatShares = 3; }, "3.00万"},
        {"total assets in 万亿", kStocks, kBank, 100, COL_TOTAL_ASSETS,
         [](STKQUOTE&, STKFINANCE& f) { f.totalAssets = 300000000; }, "3.00万亿"},
        {"total liabilities in 亿", kStocks, kBank, 100, COL_TOTAL_LIAB,
         [](STKQUOTE&, STKFINANCE& f) { f.totalLiabilities = 25000; }, "2.50亿"},
        {"a float market value in 亿", kStocks, kBank, 100, COL_FLOAT_CAP,
         [](STKQUOTE& q, STKFINANCE& f) {
             q.last = 1000;
             f.floatShares = 50000;
         },
         "50.00亿"},
        {"a total market value in 亿", kStocks, kBank, 100, COL_TOTAL_CAP,
         [](STKQUOTE& q, STKFINANCE& f) {
             q.last = 1000;
             f.totalShares = 80000;
         },
         "80.00亿"},
    };
    const int block =
        QuoteListMarkets::ListBlock("自选", {{kFutures, kCu2409}, {kStocks, kBank}, {kStocks, kIndex}});
    ReportPage p({block}, 3000);
    TReport& r = *p.report;
    ASSERT_EQ(r.rowCount, 3);
    ASSERT_EQ(r.DrawGrid1->LeftCol() + r.DrawGrid1->VisibleColCount(), static_cast<int>(r.attr.columnCount))
        << "every column in view";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int row = 0;
        for (int i = 0; i < r.rowCount; ++i)
            if (r.rows[i].market == c.market && r.rows[i].index == c.index) row = i + 1;
        ASSERT_GE(row, 1);
        STKQUOTE& q = Quote(c.market, c.index);
        q = STKQUOTE{};
        STKFINANCE none{};
        TMarketData& md = *MarketTable.markets[c.market];
        STKFINANCE& f = md.finance ? md.finance[c.index] : none;
        f = STKFINANCE{};
        Info(c.market, c.index).volumeUnit = c.unit;
        c.set(q, f);
        const int col = p.ColumnOf(c.column);
        ASSERT_GE(col, 0);
        CellLook look;
        r.BuildCellLook(col, row, plat::Rect{0, 0, r.DrawGrid1->ColWidths(col), r.DrawGrid1->RowHeights(row)},
                        &look);
        EXPECT_EQ(plat::GbkToUtf8(look.text), c.text);
        if (c.text2) {
            EXPECT_EQ(look.content, CellLook::PAIR);
            EXPECT_EQ(plat::GbkToUtf8(look.text2), c.text2);
        }
    }
}
