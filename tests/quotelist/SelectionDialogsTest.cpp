// The security picker, the market chooser and the block editors offscreen: preselection and picking,
// nothing picked is no choice, market texts, the member editor's add, remove and move with a member
// that no longer resolves, the 已存在 name check and the block list's kinds.
#include "QuoteListFixture.h"
#include "platform/MessageBox.h"
#include "quotelist/BlockTree.h"
#include "quotelist/Editblock.h"
#include "quotelist/Selstock.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using namespace qlt;

class SelectionDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        markets.Folder().Write("user/blocks.ini",
                               "[FileInfo]\r\nVersion=1\r\n\r\n[自选一]\r\nI1=SH 600000\r\nI2=SH 600600\r\n",
                               true);
        plat::IniFlushCache();
        ConfigureMgr::Instance()->ClearCaches();
        TBlockGroup::Reload();
        user = TBlockGroup::GetUserGroup()->blockIds[0];
        futures = TBlockGroup::AddMarketBlock("SQS", kFutures);
    }
    QuoteListMarkets markets;
    int user = -1, futures = -1;
};

TEST_F(SelectionDialogsTest, PickerListsTheBlockAndPicksItsMembers) {
    TSelStockDlg dlg(nullptr, user, 0);
    EXPECT_EQ(OpenStockPicker(), &dlg);
    EXPECT_EQ(BlockIdOf(dlg.XPTreeView1->currentItem()), user);
    ASSERT_EQ(dlg.ListBox1->count(), 2);
    EXPECT_EQ(dlg.picked.index, kBank) << "the first member is picked";
    // The block holds the chart's security: the picker stays on it with that security picked.
    dlg.SelectStock(STKPTR(kStocks, 1, kBrewer));
    EXPECT_EQ(BlockIdOf(dlg.XPTreeView1->currentItem()), user);
    EXPECT_EQ(dlg.picked.index, kBrewer);
    EXPECT_EQ(dlg.ListBox1->currentRow(), 1);
    dlg.ListBox1->setCurrentRow(0);
    // Another security: the first node that holds it.
    // A security no node of the tree holds (market blocks stay out of it): the node stays.
    dlg.SelectStock(STKPTR(kFutures, 0, kCu2410));
    EXPECT_EQ(BlockIdOf(dlg.XPTreeView1->currentItem()), user);
    dlg.ListBox1->setCurrentRow(1);
    EXPECT_EQ(dlg.picked.index, kBrewer);
    dlg.Button1Click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(SelectionDialogsTest, NothingPickedIsNoChoiceAndTheLayoutFollowsTheKind) {
    TSelStockDlg dlg(nullptr, -1, 0);
    EXPECT_FALSE(dlg.picked.IsValid()) << "no node: no security, never market 0 security 0";
    dlg.Button1Click();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    for (int kind : {0, 1, 2, 3}) {
        TSelStockDlg k(nullptr, futures, kind);
        EXPECT_EQ(!k.Panel3->isHidden(), kind == 1) << kind;
        EXPECT_EQ(!k.Panel2->isHidden(), kind == 2) << kind;
        EXPECT_EQ(!k.Panel1->isHidden(), kind == 2) << kind;
        EXPECT_TRUE(k.RadioButton2->isChecked() && k.RadioButton7->isChecked() &&
                    k.RadioButton3->isChecked());
        EXPECT_EQ(k.height(), k.Button1->geometry().bottom() + 1 + 10);
    }
}

TEST_F(SelectionDialogsTest, MarketChooserTexts) {
    EXPECT_STREQ(MarketTypeText(1), "国内期货");
    EXPECT_STREQ(MarketTypeText(9), "未知");
    EXPECT_STREQ(MarketStatusText(2), "转码");
    EXPECT_STREQ(MarketStatusText(3), "未知");
    TMarketSelectDlg dlg(nullptr);
    ASSERT_EQ(dlg.XPListView1->topLevelItemCount(), 3);
    EXPECT_EQ(dlg.XPListView1->topLevelItem(0)->text(2), QStringLiteral("国内期货"));
}

TEST_F(SelectionDialogsTest, MemberEditorActsOnThePickedMemberWhenOthersNoLongerResolve) {
    // The block's first member names a security the store no longer has.
    BLOCKINFO& b = *TBlockGroup::FindBlock(user);
    BLOCKMEMBER gone = b.members[0];
    gone.index = 900;
    std::memmove(&b.members[1], &b.members[0], sizeof(BLOCKMEMBER) * 2);
    b.members[0] = gone;
    b.memberCount = 3;
    TModiBk editor(nullptr);
    editor.LoadBlock(user);
    ASSERT_EQ(editor.ListBox1->count(), 2) << "the lost member is kept but not listed";
    // 下移 of 浦发银行 swaps the two listed members, the lost one stays first.
    editor.ListBox1->item(0)->setSelected(true);
    editor.MoveSelected(1);
    EXPECT_EQ(editor.members[0].index, 900);
    EXPECT_EQ(editor.members[1].index, kBrewer);
    EXPECT_EQ(editor.members[2].index, kBank);
    EXPECT_TRUE(editor.ListBox1->item(1)->isSelected()) << "the selection follows";
    // 删除 removes 浦发银行, not the member at its list position.
    editor.Button3Click();
    ASSERT_EQ(editor.members.size(), 2u);
    EXPECT_EQ(editor.members[1].index, kBrewer);
    // Adding the same security twice keeps one member.
    BLOCKMEMBER again = editor.members[1];
    editor.AddMember(again);
    EXPECT_EQ(editor.members.size(), 2u);
}

TEST_F(SelectionDialogsTest, MemberEditorRefusesATakenNameAndAnEmptyList) {
    std::vector<std::string> boxes;
    plat::SetMessageBoxHook([&](const std::string& text, const std::string&, uint32_t) {
        boxes.push_back(text);
        return plat::IDOK;
    });
    TModiBk editor(nullptr);
    editor.LoadBlock(-1);
    EXPECT_EQ(editor.Edit1->text(), QStringLiteral("新板块"));
    editor.Button5Click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "请先选择商品。  ");
    editor.AddMember(TBlockGroup::FindBlock(futures)->members[0]);
    editor.Edit1->setText(QStringLiteral("SQS")); // the futures block's name, in another case too
    editor.Edit1->setText(QStringLiteral("sqs"));
    editor.Button5Click();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "板块“sqs”已存在，请使用其它的板块名称。  ");
    EXPECT_FALSE(editor.accepted);
    editor.Edit1->setText(QStringLiteral("新的"));
    editor.Button5Click();
    EXPECT_TRUE(editor.accepted);
    plat::SetMessageBoxHook({});
}

TEST_F(SelectionDialogsTest, BlockListKindsAndChoice) {
    TEdtBlk choose(nullptr, 0, 0, 5);
    EXPECT_EQ(choose.windowTitle(), QStringLiteral("选择板块"));
    EXPECT_EQ(choose.ids.size(), 2u) << "the user block and the futures block";
    TEdtBlk users(nullptr, 1, 0, 5);
    EXPECT_EQ(users.windowTitle(), QStringLiteral("编辑板块"));
    ASSERT_EQ(users.ids.size(), 1u) << "editing lists user blocks only";
    users.Button1Click();
    EXPECT_TRUE(users.chosen);
    EXPECT_EQ(users.chosenBlockId, user);
}

} // namespace
