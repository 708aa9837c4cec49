// The quote list's keys, mouse and menu offscreen with synthetic input: wrapping moves and pages, the
// product jump of futures lists, Enter opening a chart with the browse list, the tab strip by keyboard,
// removing, hiding and appending securities with the files checked, and drops into a user block.
#include "ReportFixture.h"
#include "foundation/ColumnMenu.h"
#include "network/PushRecords.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "quotelist/ColumnLayout.h"
#include "quotelist/StockDrop.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <set>

namespace {

using namespace qlt;

// sendEvent runs the handlers before it returns, so the selection can be checked at once. The
// release is sent as well because the list posts its subscription update then; posted messages
// still need ProcessPendingMessages.
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// The held buttons follow Qt's rule: the press counts its own button as held, the release no
// longer does.
void Press(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), b, b, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), b, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Gives each test its own markets and files, two user blocks and two market blocks. The tests open
// pages on these block ids and then read the list, the block table and the files side by side.
class ReptformInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The futures list takes its four columns from this table; the column dragging test relies
        // on that number and order.
        markets.Folder().Write("prog/cfg/Setting.ini",
                               "[TableDef1]\nCount=4\nId=0,9,1,6\nColWidth=4,8,8,8\n");
        // One user block of two stocks.
        markets.Folder().Write(
            "user/blocks.ini",
            "[FileInfo]\r\nVersion=1\r\n\r\n[自选一]\r\nI1=SH 600000\r\nI2=SH 600600\r\n\r\n"
            "[自选二]\r\n",
            true);
        // The cached texts and settings are dropped before the blocks are reloaded, or the reload
        // could work from what an earlier test left.
        plat::IniFlushCache();
        ConfigureMgr::Instance()->ClearCaches();
        TBlockGroup::Reload();
        // User blocks stand in the order of the file's sections: the first holds two stocks, the
        // second is empty.
        user = TBlockGroup::GetUserGroup()->blockIds[0];
        user2 = TBlockGroup::GetUserGroup()->blockIds[1];
        futures = TBlockGroup::AddMarketBlock("SQS", kFutures);
        stocks = TBlockGroup::AddMarketBlock("SH", kStocks);
        // With every figure at zero, a test that needs active contracts sets just the ones it
        // compares.
        for (int i = 0; i < 4; ++i)
            Quote(kFutures, i) = STKQUOTE{};
    }
    std::string UserFile() const { return markets.Folder().Read("user/blocks.ini"); }
    // Grid row 0 holds the titles, so grid row n shows rows[n - 1]. A data row must be selected.
    static int SelectedIndex(const TReport& r) { return r.rows[r.DrawGrid1->Row() - 1].index; }

    QuoteListMarkets markets;
    int user = -1, user2 = -1, futures = -1, stocks = -1;
};

TEST_F(ReptformInputTest, UpAndDownWrapAndKeyReleasePostsOneSubscriptionUpdate) {
    ReportPage p({futures});
    TReport& r = *p.report;
    ASSERT_EQ(r.rowCount, 4);
    QWidget* grid = r.DrawGrid1;
    // Loading the page has already produced updates, so the test counts from here. The constructor
    // emptied the message queue, so none of those arrive late.
    const int before = p.subscriptionUpdates;
    Key(grid, Qt::Key_Up);
    EXPECT_EQ(r.DrawGrid1->Row(), 4) << "up from the first row goes to the last";
    EXPECT_EQ(r.attr.stock.index, r.rows[3].index);
    Key(grid, Qt::Key_Down);
    EXPECT_EQ(r.DrawGrid1->Row(), 1) << "down from the last row goes to the first";
    Key(grid, Qt::Key_Down);
    EXPECT_EQ(r.DrawGrid1->Row(), 2);
    EXPECT_EQ(r.DrawGrid1->RowHeights(1), r.DrawGrid1->RowHeights(3));
    // The updates are posted, not sent: the counter stands still until the queue is run.
    plat::ProcessPendingMessages();
    EXPECT_EQ(p.subscriptionUpdates - before, 3) << "one update per key release";
    EXPECT_EQ(StockPagingActive, 0);
}

// A pane 110 pixels high cannot show the whole list, which leaves something to page through.
TEST_F(ReptformInputTest, PagesWrapAtBothEnds) {
    ReportPage p({stocks}, 640, 110);
    TReport& r = *p.report;
    const int visible = r.DrawGrid1->VisibleRowCount();
    ASSERT_GE(r.rowCount, 4);
    ASSERT_LT(visible, r.rowCount) << "the pane shows fewer rows than the list has";
    QWidget* grid = r.DrawGrid1;
    Key(grid, Qt::Key_PageUp);
    // Data rows count from 1: with four rows and two visible, the last page starts at 4 - 2 + 1 =
    // 3 and shows rows 3 and 4.
    EXPECT_EQ(r.DrawGrid1->TopRow(), r.rowCount - visible + 1) << "PageUp on the first page shows the last";
    Key(grid, Qt::Key_PageDown);
    EXPECT_EQ(r.DrawGrid1->TopRow(), 1) << "PageDown on the last page shows the first";
    Key(grid, Qt::Key_PageDown);
    // A full page further, but not beyond the last page: with four rows and three visible this is
    // min(4, 2) = 2.
    EXPECT_EQ(r.DrawGrid1->TopRow(), std::min(1 + visible, r.rowCount - visible + 1));
    EXPECT_GE(r.DrawGrid1->Row(), r.DrawGrid1->TopRow());
}

TEST_F(ReptformInputTest, PageKeysJumpToTheMostActiveContractOfTheNextProduct) {
    // cu2409 cu2410 cu2411 al2409 in member order; cu2410 is the most active copper contract.
    Quote(kFutures, kCu2409).volume = 10;
    // This contract has no volume; its open interest alone puts it ahead of volumes of 10 and 20.
    Quote(kFutures, kCu2410).openInterest = 500;
    Quote(kFutures, kCu2411).volume = 20;
    ReportPage p({futures});
    TReport& r = *p.report;
    // The key handler reads the flag at each press, so it can be switched on and off while the
    // list is open.
    r.attr.propertyFlags |= PROP_WHEEL_NEXT_PRODUCT;
    // In member order the contracts of one product stand together, which is what a jump from
    // product to product counts on.
    ASSERT_EQ(r.attr.sortColumn, COL_SEQ);
    QWidget* grid = r.DrawGrid1;
    Key(grid, Qt::Key_PageDown);
    EXPECT_EQ(SelectedIndex(r), kAl2409) << "the next product";
    Key(grid, Qt::Key_PageDown);
    EXPECT_EQ(SelectedIndex(r), kCu2410) << "wraps to the first product, its most active contract";
    Key(grid, Qt::Key_PageUp);
    EXPECT_EQ(SelectedIndex(r), kAl2409) << "from the first product back to the last";
    // Going backwards also lands on copper's most active contract, not on its last row, which is
    // the nearest one above aluminium.
    Key(grid, Qt::Key_PageUp);
    EXPECT_EQ(SelectedIndex(r), kCu2410);
    // Without the property the keys page.
    r.attr.propertyFlags &= ~PROP_WHEEL_NEXT_PRODUCT;
    Key(grid, Qt::Key_PageDown);
    EXPECT_EQ(r.DrawGrid1->TopRow(), 1);
}

TEST_F(ReptformInputTest, EnterAndDoubleClickOpenAChartWithTheListToBrowse) {
    ReportPage p({futures, user});
    TReport& r = *p.report;
    std::vector<VIEW_ATTR_15> opened;
    plat::WndHandle frame =
        plat::CreateReceiver([&](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
            // The message carries a pointer to the view's attributes. They are copied on arrival,
            // so the checks below do not depend on how long the sender keeps them.
            if (msg == WM_DATA_NOTIFY && w == DATA_OPEN_VIEW)
                opened.push_back(*reinterpret_cast<VIEW_ATTR_15*>(l));
            return plat::LResult(0);
        });
    // From here the page's own receiver gets no more messages through the hook, so its update
    // counter is of no use in this test.
    GetPaneFrameHooks().frame = frame;
    // Moves to grid row 2, which is why rows[1] and source index 1 are expected below.
    Key(r.DrawGrid1, Qt::Key_Down);
    Key(r.DrawGrid1, Qt::Key_Return);
    plat::ProcessPendingMessages();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].viewType, VIEW_TYPE_TECH);
    EXPECT_EQ(opened[0].stock.index, r.rows[1].index);
    EXPECT_EQ(opened[0].currentBlock, futures);
    // The chart gets a handle to a list of the block's four securities and the place of the opened
    // one in it, so it can browse on from there.
    const uint32_t list = opened[0].GetSourceList();
    ASSERT_NE(StkListItems(list), nullptr);
    EXPECT_EQ(StkListItems(list)->size(), 4u);
    EXPECT_EQ(opened[0].GetSourceIndex(), 1);

    // A double click on a data row acts as Enter; on the tab strip Right then Enter loads that tab.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, p.CellPoint(1, 3),
                    r.DrawGrid1->mapToGlobal(p.CellPoint(1, 3)), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(r.DrawGrid1, &dbl);
    plat::ProcessPendingMessages();
    EXPECT_EQ(opened.size(), 2u);
    Key(r.DrawGrid1, Qt::Key_Right);
    EXPECT_EQ(r.currentBlock->blockId, futures) << "the highlight moves, the tab is not loaded";
    EXPECT_EQ(r.Tabs->TabIndex(), 1);
    Key(r.DrawGrid1, Qt::Key_Down);
    EXPECT_EQ(r.Tabs->TabIndex(), 0) << "another key puts the strip back";
    // The strip was put back to tab 0, so one step to the right marks the user block again.
    Key(r.DrawGrid1, Qt::Key_Right);
    Key(r.DrawGrid1, Qt::Key_Return);
    EXPECT_EQ(r.currentBlock->blockId, user);
    EXPECT_EQ(opened.size(), 2u) << "Enter on a moved tab loads it and opens nothing";
    // The hook is cleared before the window goes, so that the page's destruction posts nothing to
    // a dead handle.
    GetPaneFrameHooks().frame = 0;
    plat::DestroyWindow(frame);
}

TEST_F(ReptformInputTest, DeleteRemovesTheMemberFromTheUserBlockFile) {
    ReportPage p({user});
    TReport& r = *p.report;
    ASSERT_EQ(r.rowCount, 2);
    EXPECT_NE(UserFile().find("SH 600000"), std::string::npos);
    // The first row is selected after loading, so this deletes SH 600000. List, block table and
    // file must all follow.
    Key(r.DrawGrid1, Qt::Key_Delete);
    EXPECT_EQ(r.rowCount, 1);
    EXPECT_EQ(TBlockGroup::FindBlock(user)->Count(), 1);
    EXPECT_EQ(UserFile().find("SH 600000"), std::string::npos) << "the file no longer holds it";
    EXPECT_NE(UserFile().find("600600"), std::string::npos);
    // The remaining row was second, with number 1; it is numbered again from 0.
    EXPECT_EQ(r.rows[0].seq, 0);
    // The selection passes to the security that moved up into the deleted row.
    EXPECT_EQ(r.attr.stock.index, kBrewer);
}

// Appending to a user block tells the views every time, whether the block took the security, held it
// already or was full; a full block refuses quietly.
TEST_F(ReptformInputTest, AppendingASecurityToAUserBlockAlwaysTellsTheViews) {
    ReportPage p({stocks});
    TReport& r = *p.report;
    int told = 0, boxes = 0;
    // This hook and the message box hook capture locals by reference, so both must be removed
    // before the test returns.
    GetFrameQueries().notifyAllViews = [&](int code, STKPTR, int param, intptr_t) {
        if (code == NOTIFY_BLOCK_CHANGED && param == user2) ++told;
    };
    plat::SetMessageBoxHook([&](const std::string&, const std::string&, uint32_t) {
        ++boxes;
        // Answers for the user, so an unexpected box would be counted and not hold up the test.
        return int(plat::IDOK);
    });
    Key(r.DrawGrid1, Qt::Key_Down); // 浦发银行
    r.AddSelectedToBlock(user2);
    EXPECT_EQ(TBlockGroup::FindBlock(user2)->Count(), 1);
    EXPECT_EQ(told, 1);
    r.AddSelectedToBlock(user2);
    EXPECT_EQ(TBlockGroup::FindBlock(user2)->Count(), 1) << "a member is not added twice";
    EXPECT_EQ(told, 2) << "a security the block holds already is told too";
    const std::string file = UserFile();
    // The first user block holds the same code, so the search starts at the second block's
    // heading. That heading is GBK in the file and is converted to match.
    EXPECT_NE(file.find("SH 600000", file.find(plat::Utf8ToGbk("自选二"))), std::string::npos);

    // A full block.
    BLOCKINFO* full = TBlockGroup::FindBlock(user2);
    // Copies of one member fill the block up to its limit. This changes the table in memory only;
    // the file is not written.
    for (int i = full->Count(); i < kMaxBlockMembers; ++i)
        full->members[i] = full->members[0];
    full->memberCount = static_cast<int16_t>(kMaxBlockMembers);
    Key(r.DrawGrid1, Qt::Key_Down);
    // The selected security must not be a member, or the append would be turned down as a
    // duplicate and the full block never tested.
    ASSERT_NE(r.attr.stock.index, full->members[0].index);
    r.AddSelectedToBlock(user2);
    EXPECT_EQ(full->Count(), kMaxBlockMembers) << "a full block takes no more";
    EXPECT_EQ(told, 3);
    EXPECT_EQ(boxes, 0) << "the refusal is quiet";
    plat::SetMessageBoxHook({});

    // The menu's 加入自选 lists the user blocks; 删除 shows only in a user block, 隐藏 only elsewhere.
    r.PopupMenu1Popup();
    QMenu* a1 = r.PopupMenu1->findChild<QMenu*>(QStringLiteral("A1Menu"));
    ASSERT_NE(a1, nullptr);
    // One entry for each of the two user blocks.
    EXPECT_EQ(a1->actions().size(), 2);
    EXPECT_FALSE(r.MenuItem("N9")->isVisible());
    EXPECT_TRUE(r.MenuItem("H1")->isVisible());
    EXPECT_FALSE(r.MenuItem("N3")->isEnabled()) << "one tab: nothing to close";
    GetFrameQueries().notifyAllViews = nullptr;
}

TEST_F(ReptformInputTest, HiddenCodesLeaveTheListUntilShownAgain) {
    ReportPage p({stocks});
    TReport& r = *p.report;
    ASSERT_EQ(r.rowCount, 4);
    // Selects row 2. After the first hide the next security moves up into that row, so the second
    // call hides a different one without another key.
    Key(r.DrawGrid1, Qt::Key_Down);
    r.H1Click(); // 浦发银行
    EXPECT_EQ(r.rowCount, 3);
    r.H1Click(); // 青岛啤酒, now in the same row
    const std::string ini = markets.Folder().Read("user/HideCode.ini");
    // The codes are written in the order they were hidden, joined by a comma.
    EXPECT_NE(ini.find("=600000,600600"), std::string::npos) << ini;
    bool allow = true;
    r.TabsChange(true, 0, allow);
    EXPECT_EQ(r.rowCount, 2) << "a reload leaves them out";
    // Another list of the same block leaves them out too.
    ReportPage other({stocks});
    EXPECT_EQ(other.report->rowCount, 2);
    // Clears the block's hidden list and loads the rows again, which brings all four back.
    r.W1Click();
    EXPECT_EQ(r.rowCount, 4);

    std::string list;
    bool full = false;
    EXPECT_EQ(AppendHiddenCode("600000", "600000", &full), "600000") << "not written twice";
    // The text 600000 occurs inside 1600000, so a plain substring search would wrongly take it as
    // listed already.
    EXPECT_EQ(AppendHiddenCode("1600000", "600000", &full), "1600000,600000") << "whole items only";
    // A comma and six digits would bring 4090 characters to 4097. The list comes back at its old
    // length and the flag is set.
    EXPECT_EQ(AppendHiddenCode(std::string(4090, 'x'), "600000", &full).size(), 4090u);
    EXPECT_TRUE(full) << "a full list is reported, not extended";
}

// A block whose hidden list is full: the row leaves the list all the same, the file stays as it was and
// nothing is shown.
TEST_F(ReptformInputTest, HidingWithAFullHiddenListRemovesTheRowQuietly) {
    const BLOCKINFO* block = TBlockGroup::FindBlock(stocks);
    // The name may fill its array without a closing null, so its length is bounded. It is turned
    // from GBK to UTF-8 to join the rest of the file text.
    const std::string name = plat::GbkToUtf8(std::string(block->name, strnlen(block->name, sizeof block->name)));
    const std::string listed = std::string(4090, 'x');
    markets.Folder().Write("user/HideCode.ini", "[Hide]\n" + name + "=" + listed + "\n", true);
    // Without this the list could be read from cached text that lacks the entry just written.
    plat::IniFlushCache();
    const std::string before = markets.Folder().Read("user/HideCode.ini");
    int boxes = 0;
    plat::SetMessageBoxHook([&](const std::string&, const std::string&, uint32_t) {
        ++boxes;
        return int(plat::IDOK);
    });
    ReportPage p({stocks});
    TReport& r = *p.report;
    ASSERT_EQ(r.rowCount, 4);
    Key(r.DrawGrid1, Qt::Key_Down);
    // Noted before hiding, because the selection then moves on to another security.
    const int hidden = r.attr.stock.index;
    r.H1Click();
    EXPECT_EQ(r.rowCount, 3);
    for (int i = 0; i < r.rowCount; ++i)
        EXPECT_NE(r.rows[i].index, hidden);
    EXPECT_EQ(markets.Folder().Read("user/HideCode.ini"), before);
    EXPECT_EQ(boxes, 0);
    plat::SetMessageBoxHook({});
}

TEST_F(ReptformInputTest, LocateStockSwitchesToOrAddsATabThatHoldsIt) {
    // Puts a block in the table that no tab shows, for the last of the three searches.
    TBlockGroup::AddMarketBlock("ZJS", kCffex);
    ReportPage p({futures, user});
    TReport& r = *p.report;
    // The current tab holds this contract, so only the selection moves.
    r.LocateStock(STKPTR(kFutures, 0, kCu2411));
    EXPECT_EQ(SelectedIndex(r), kCu2411);
    // The market block of shares holds this stock too, but an open tab is preferred to adding a
    // new one.
    r.LocateStock(STKPTR(kStocks, 1, kBrewer));
    EXPECT_EQ(r.currentBlock->blockId, user) << "a tab that holds it";
    EXPECT_EQ(SelectedIndex(r), kBrewer);
    r.LocateStock(STKPTR(kCffex, 1, kIf2409));
    EXPECT_EQ(r.tabCount, 3) << "a tab of a block that holds it is added";
    EXPECT_EQ(r.attr.stock.market, kCffex);
    EXPECT_EQ(SelectedIndex(r), kIf2409);
}

// With 64 tabs open a security no tab holds takes the last tab's place; the first tab, a drop-down
// group's, is shown meanwhile without offering the group's blocks.
TEST_F(ReptformInputTest, LocateStockWithEveryTabOpenReplacesTheLastTabWithoutABlockMenu) {
    // No open tab has this block. It is the one that must be found for the last search.
    const int cffex = TBlockGroup::AddMarketBlock("ZJS", kCffex);
    const BLOCKINFO* shares = TBlockGroup::FindBlock(stocks);
    const std::vector<int> group = AddDropDownGroup(2, futures);
    ASSERT_EQ(group.size(), 2u);
    // The first tab's block holds only the first futures contract, so cu2411 is found in the
    // second tab alone.
    std::vector<int> tabs = {group[0], futures};
    while (tabs.size() < 64) {
        BLOCKINFO* b = TBlockGroup::NewBlock();
        ASSERT_NE(b, nullptr);
        // Each filler block holds the same share, so none of them can answer either of the two
        // searches below.
        b->members[0] = shares->members[0];
        b->memberCount = 1;
        tabs.push_back(b->blockId);
    }
    ReportPage p(tabs);
    TReport& r = *p.report;
    ASSERT_EQ(r.tabCount, 64);
    // Moves the list off the first tab, so that the second search starts from a tab other than the
    // drop-down group's.
    r.LocateStock(STKPTR(kFutures, 0, kCu2411));
    ASSERT_EQ(r.currentBlock->blockId, futures);
    // A block menu runs its own loop: one that comes up is noted and closed.
    int menus = 0;
    // Timers keep firing inside a menu's own loop, so a menu that opened would be closed from here
    // and the test could not hang.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* menu = dynamic_cast<CColumnMenu*>(QApplication::activePopupWidget())) {
            ++menus;
            menu->close();
        }
    });
    poll.start(20);
    r.LocateStock(STKPTR(kCffex, 1, kIf2409));
    poll.stop();
    EXPECT_EQ(menus, 0) << "no block menu";
    EXPECT_EQ(r.tabCount, 64);
    // The tab count is kept by the list, by its saved attributes and by the strip; all three must
    // agree after the replacement.
    EXPECT_EQ(r.attr.tabCount, 64u);
    EXPECT_EQ(r.Tabs->Tabs.size(), 64);
    EXPECT_EQ(r.tabBlockIds[63], cffex) << "the last tab makes room";
    EXPECT_EQ(r.tabBlockIds[62], tabs[62]);
    EXPECT_EQ(r.tabBlockIds[0], tabs[0]) << "the first tab keeps its block";
    EXPECT_EQ(r.Tabs->TabIndex(), 63);
    EXPECT_EQ(r.currentBlock->blockId, cffex);
    EXPECT_EQ(SelectedIndex(r), kIf2409);
}

TEST_F(ReptformInputTest, DropsMoveAndInsertMembersOfAUserBlock) {
    ReportPage p({user, stocks});
    TReport& r = *p.report;
    // Stands in for a drag from another window: the text goes to a numbered hand-off file, then
    // the list is told the number and the place of the drop.
    auto drop = [&](const STKPTR& s, int gridRow) {
        uint32_t n = 7;
        EXPECT_TRUE(WriteStockDrop(StockDragText(s), &n, 64));
        // The list takes screen coordinates and finds the row under them itself.
        const QPoint at = r.DrawGrid1->mapToGlobal(p.CellPoint(1, gridRow));
        return r.DropStockIntoList(n, at.x(), at.y());
    };
    // A security of another list dropped on row 1 of the user block is inserted there, the file updated.
    EXPECT_EQ(drop(STKPTR(kStocks, 0, kIndex), 1), 0);
    // Refers to the live block, so the checks further down see what each later drop did to it.
    const BLOCKINFO& b = *TBlockGroup::FindBlock(user);
    ASSERT_EQ(b.Count(), 3);
    EXPECT_EQ(b.members[0].index, kIndex);
    EXPECT_NE(UserFile().find("I1=SH 000001"), std::string::npos) << UserFile();
    EXPECT_EQ(r.rowCount, 3);
    // Dropped on its own row nothing changes; on another row it moves there.
    EXPECT_EQ(drop(STKPTR(kStocks, 0, kIndex), 1), 0);
    EXPECT_EQ(b.members[0].index, kIndex);
    // Grid row 3 is member 2. The order index, bank, brewer becomes bank, brewer, index: the
    // others move up by one.
    EXPECT_EQ(drop(STKPTR(kStocks, 0, kIndex), 3), 0);
    EXPECT_EQ(b.members[2].index, kIndex);
    EXPECT_EQ(b.members[0].index, kBank);
    // The hand-off files are gone; a system block takes no drop.
    bool allow = true;
    // Setting the index moves only the strip's highlight; TabsChange is what loads the block.
    r.Tabs->SetTabIndex(1);
    r.TabsChange(true, 1, allow);
    EXPECT_EQ(drop(STKPTR(kFutures, 0, kCu2409), 1), -1);
    // The file must be gone after a refused drop as well, or its number would stay taken.
    EXPECT_FALSE(plat::FileExists(StockDropFile(7)));
    // A text without a comma or too long is no drop.
    uint32_t n = 9;
    EXPECT_FALSE(WriteStockDrop("SH600000", &n, 64));
    // This text has a comma but is 73 characters long.
    EXPECT_FALSE(WriteStockDrop("SH," + std::string(70, '6'), &n, 64));
}

// A security dropped onto a user block sorted by another column that already holds it: the member stays
// where it is, its row is selected, and the push subscription is brought up to the rows in view.
TEST_F(ReptformInputTest, ADropOfAMemberOnAListSortedByAnotherColumnUpdatesTheSubscription) {
    ReportPage p({user});
    TReport& r = *p.report;
    ASSERT_EQ(r.rowCount, 2);
    // Only the sort setting changes; the rows are not sorted again and keep member order, with the
    // brewer in row 2.
    r.attr.sortColumn = COL_LAST;
    plat::ProcessPendingMessages();
    const int before = p.subscriptionUpdates;
    uint32_t n = 7;
    ASSERT_TRUE(WriteStockDrop(StockDragText(STKPTR(kStocks, 0, kBrewer)), &n, 64));
    // The drop lands on row 1 while the member stands in row 2, so a changed selection shows that
    // the member was looked up and not the row under the pointer.
    const QPoint at = r.DrawGrid1->mapToGlobal(p.CellPoint(1, 1));
    // Zero means that the drop was accepted, even though the block gains no member.
    EXPECT_EQ(r.DropStockIntoList(n, at.x(), at.y()), 0);
    plat::ProcessPendingMessages();
    EXPECT_EQ(TBlockGroup::FindBlock(user)->Count(), 2);
    EXPECT_EQ(SelectedIndex(r), kBrewer);
    EXPECT_EQ(p.subscriptionUpdates - before, 1);
}

} // namespace

namespace {

// The ground colours of the tab strip's bottom rows under a tab.
std::set<QRgb> TabBottomColours(TReport& r, int tab) {
    // The rectangle is in the strip's own coordinates, the same as those of the picture grabbed
    // below.
    plat::Rect rect{};
    r.Tabs->GetItemRect(tab, &rect);
    const QImage shot = r.Tabs->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> out;
    // Two pixels are left out at each side to keep clear of the neighbouring tabs' edges. The
    // colours are stored without alpha.
    for (int x = rect.left + 2; x < rect.right - 2; ++x)
        out.insert(shot.pixel(x, r.Tabs->height() - 2) & 0xFFFFFF);
    return out;
}

TEST_F(ReptformInputTest, KeyboardMovedTabShowsTealAndTabClicksLoadTheirBlock) {
    ReportPage p({futures, user, stocks});
    TReport& r = *p.report;
    // qRgb sets alpha to 255; it is masked off here because the collected colours have none and
    // would otherwise never match.
    const QRgb teal = qRgb(0, 128, 128) & 0xFFFFFF;
    EXPECT_FALSE(TabBottomColours(r, 0).count(teal));
    // Moves the highlight to the second tab while the list still shows the first one's block; teal
    // marks that difference.
    Key(r.DrawGrid1, Qt::Key_Right);
    EXPECT_TRUE(TabBottomColours(r, 1).count(teal)) << "a tab other than the list's";
    Key(r.DrawGrid1, Qt::Key_Left);
    EXPECT_FALSE(TabBottomColours(r, 0).count(teal)) << "back on the list's own tab";
    Key(r.DrawGrid1, Qt::Key_Right);
    Key(r.DrawGrid1, Qt::Key_Down);
    EXPECT_EQ(r.Tabs->TabIndex(), 0);
    EXPECT_FALSE(TabBottomColours(r, 0).count(teal)) << "another key puts the strip back";
    r.Tabs->grab().save(QString::fromUtf8(XEMO_SHOT_DIR "/tabs_after_keys.png"));

    // A press on another tab loads its block; on the list's own tab nothing changes.
    plat::Rect third{};
    r.Tabs->GetItemRect(2, &third);
    // Four pixels in from the tab's left edge and halfway down the strip, well within the third
    // tab.
    Press(r.Tabs, QPoint(third.left + 4, r.Tabs->height() / 2));
    EXPECT_EQ(r.currentBlock->blockId, stocks);
    EXPECT_EQ(r.Tabs->TabIndex(), 2);
    Press(r.Tabs, QPoint(third.left + 4, r.Tabs->height() / 2));
    EXPECT_EQ(r.currentBlock->blockId, stocks);
    EXPECT_TRUE(r.active) << "a tab press activates the pane";
}

TEST_F(ReptformInputTest, ATitleDraggedOntoAnotherMovesTheColumnInTheListAndItsLayout) {
    ReportPage p({futures});
    TReport& r = *p.report;
    ASSERT_EQ(r.attr.columnCount, 4u);
    const std::vector<int> before(r.attr.columnIds, r.attr.columnIds + 4);
    // Lists of the same kind share a layout, so a moved column must be changed there too and not
    // only in this pane.
    const int k = GetColumnLayoutIndex(r.currentBlock);
    const int width1 = ColumnLayoutTable->widths[k][1];
    // Well inside the titles, away from the column edges where a press sizes the column.
    const QPoint from = p.CellPoint(1, 0) + QPoint(8, 0), to = p.CellPoint(3, 0) + QPoint(8, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, r.DrawGrid1->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(r.DrawGrid1, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, to + QPoint(0, 40), r.DrawGrid1->mapToGlobal(to),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(r.DrawGrid1, &release);
    const std::vector<int> after(r.attr.columnIds, r.attr.columnIds + 4);
    // The title is taken out and put at the target's place, so those between move left by one: 0,
    // 9, 1, 6 becomes 0, 1, 6, 9.
    EXPECT_EQ(after, (std::vector<int>{before[0], before[2], before[3], before[1]}));
    EXPECT_EQ(ColumnLayoutTable->ids[k][3], before[1]) << "the layout follows";
    EXPECT_EQ(ColumnLayoutTable->widths[k][3], width1);
    // Another list of that layout shows the new order.
    r.ApplyColumnLayout();
    EXPECT_EQ(std::vector<int>(r.attr.columnIds, r.attr.columnIds + 4), after);
    EXPECT_EQ(r.DrawGrid1->Row(), 1) << "a title press selects no row";
}

TEST_F(ReptformInputTest, ScrollBarStepsMoveByRowsAndColumns) {
    // Eight wide columns do not fit into 300 pixels, so the horizontal bar has somewhere to go.
    // This replaces the table written in SetUp.
    markets.Folder().Write("prog/cfg/Setting.ini",
                           "[TableDef1]\nCount=8\nId=0,9,1,6,24,7,25,26\nColWidth=12,12,12,12,12,12,12,12\n");
    // The old table may be held as file text, as settings and as built layouts; all three are
    // dropped so that the new one is read.
    plat::IniFlushCache();
    ConfigureMgr::Instance()->ClearCaches();
    FreeColumnLayouts();
    ReportPage p({futures, stocks}, 300, 110);
    TReport& r = *p.report;
    ASSERT_EQ(r.rowCount, 4);
    ASSERT_LT(r.DrawGrid1->VisibleRowCount(), 4) << "the rows need the bar";
    // triggerAction acts like a click on the bar's arrow, so the list's own scroll handling runs.
    r.ScrollBar2->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(r.DrawGrid1->TopRow(), 2);
    // The first step goes from row 2 to row 1, the second has nowhere left to go.
    r.ScrollBar2->triggerAction(QAbstractSlider::SliderSingleStepSub);
    r.ScrollBar2->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(r.DrawGrid1->TopRow(), 1) << "not above the first data row";
    r.ScrollBar2->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // The row count includes the titles: with five grid rows and two visible, the last top row is
    // 3.
    EXPECT_EQ(r.DrawGrid1->TopRow(), std::max(1, r.DrawGrid1->RowCount() - r.DrawGrid1->VisibleRowCount()));
    const int top = r.DrawGrid1->TopRow();
    r.ScrollBar2->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(r.DrawGrid1->TopRow(), top) << "the jump to an end is ignored";
    const int left = r.DrawGrid1->LeftCol();
    r.ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(r.DrawGrid1->LeftCol(), left + 1);
    r.ScrollBar1->triggerAction(QAbstractSlider::SliderPageStepSub);
    r.ScrollBar1->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(r.DrawGrid1->LeftCol(), left) << "not before the first scrolling column";
    // Twenty steps are more than the eight columns, so the stop must come from the list and not
    // from the number of clicks.
    for (int i = 0; i < 20; ++i)
        r.ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_LT(r.DrawGrid1->LeftCol(), r.DrawGrid1->ColCount()) << "stops once the last column shows";
    EXPECT_GT(r.DrawGrid1->LeftCol(), left + 1);
}

} // namespace

namespace {

// Posted events wait in the queue in order, so the moves and the release are still delivered if
// handling an earlier one starts a loop of its own, as a drag does. Qt takes ownership of a posted
// event and deletes it.
void PostMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QCoreApplication::postEvent(
        w, new QMouseEvent(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier));
}

// The pointer pressed on a row, moved with the button held onto another row and let go there: the row's
// security travels as drag text and the user block takes it at the drop row, its file updated.
TEST_F(ReptformInputTest, ARowDraggedWithTheMouseMovesWithinItsUserBlock) {
    ReportPage p({user, stocks});
    TReport& r = *p.report;
    ASSERT_EQ(r.rowCount, 2);
    // Noted before the drag, since the rows change places during it.
    const int first = r.rows[0].index, second = r.rows[1].index;
    QWidget* grid = r.DrawGrid1;
    PostMouse(grid, QEvent::MouseButtonPress, p.CellPoint(1, 1), Qt::LeftButton);
    // A short first move, still on the starting row, comes before the pointer reaches the other
    // one.
    PostMouse(grid, QEvent::MouseMove, p.CellPoint(1, 1) + QPoint(3, 0), Qt::LeftButton);
    PostMouse(grid, QEvent::MouseMove, p.CellPoint(1, 2), Qt::LeftButton);
    PostMouse(grid, QEvent::MouseButtonRelease, p.CellPoint(1, 2), Qt::NoButton);
    const BLOCKINFO& b = *TBlockGroup::FindBlock(user);
    // Nothing has been handled so far: the queued events run only inside this wait, which ends
    // once the member has moved or after three seconds.
    plat::RunUntil([&] { return b.members[1].index == first; }, 3000);
    EXPECT_EQ(b.members[0].index, second);
    EXPECT_EQ(b.members[1].index, first);
    // The file must carry the new order with its entries numbered again from I1.
    EXPECT_LT(UserFile().find("I1=SH 600600"), UserFile().find("I2=SH 600000")) << UserFile();
}

} // namespace
