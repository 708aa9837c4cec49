// The security picker, the market chooser and the block editors offscreen: preselection and picking,
// nothing picked is no choice, market texts, the member editor's add, remove and move with a member
// that no longer resolves, the 已存在 name check, the block list's kinds and the lists' columns.
#include "QuoteListFixture.h"
#include "platform/MessageBox.h"
#include "quotelist/BlockTree.h"
#include "quotelist/Editblock.h"
#include "quotelist/Selstock.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <map>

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
    // The block holds the chart's security: the picker stays on it with its first member picked.
    dlg.SelectStock(STKPTR(kStocks, 1, kBrewer));
    EXPECT_EQ(BlockIdOf(dlg.XPTreeView1->currentItem()), user);
    EXPECT_EQ(dlg.picked.index, kBank);
    EXPECT_EQ(dlg.ListBox1->currentRow(), 0);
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

// The items of a list in columns: the columns share the list's width, the items run down the first column
// and on into the next, each name whole in its column; a picture of the dialog is kept.
void ExpectColumns(QDialog& dialog, controls::TXPListBox* box, int columns, int itemHeight,
                   const char* shot) {
    SCOPED_TRACE(shot);
    dialog.show();
    QApplication::processEvents();
    ASSERT_EQ(box->Columns(), columns);
    ASSERT_GT(box->count(), 2 * columns) << "more items than one screen's column holds";
    const int width = box->viewport()->width() / columns;
    std::map<int, int> perColumn; // left edge -> items shown
    QRect previous;
    for (int i = 0; i < box->count(); ++i) {
        const QRect r = box->visualItemRect(box->item(i));
        if (i > 0 && r.left() == previous.left()) {
            EXPECT_EQ(r.top(), previous.bottom() + 1) << "item " << i << " runs down its column";
        } else if (i > 0) {
            EXPECT_EQ(r.left(), previous.left() + width) << "item " << i << " starts the next column";
            EXPECT_EQ(r.top(), 0) << "item " << i;
        }
        previous = r;
        EXPECT_EQ(r.width(), width) << "item " << i;
        if (itemHeight > 0) {
            EXPECT_EQ(r.height(), itemHeight) << "item " << i;
        }
        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->item(i)->text()) + 8, width)
            << box->item(i)->text().toStdString();
        if (r.right() < box->viewport()->width()) ++perColumn[r.left()];
    }
    EXPECT_EQ(perColumn.size(), static_cast<size_t>(columns)) << "the columns the list shows at once";
    dialog.grab().save(QStringLiteral(XEMO_SHOT_DIR "/") + QString::fromUtf8(shot) + QStringLiteral(".png"));
    dialog.hide();
}

} // namespace

// The block list in four columns, the member editor's members in two and candidates in three, the
// picker's members in four of 18-pixel items; the longest names (eight Chinese characters) fit.
TEST_F(SelectionDialogsTest, TheListsRunInTheirColumns) {
    plat::GbkCopy(Info(kStocks, kBrewer).name, sizeof(Info(kStocks, kBrewer).name),
                  plat::Utf8ToGbk("青岛啤酒股份公司"));
    // A user block of 120 members (four securities in turn), and sixty blocks more to choose from.
    std::string ini = "[FileInfo]\r\nVersion=1\r\n\r\n[很多]\r\n";
    const char* entries[] = {"SH 600000", "SH 600600", "SQS cu2409", "SQS al2409"};
    for (int i = 1; i <= 120; ++i)
        ini += "I" + std::to_string(i) + "=" + entries[i % 4] + "\r\n";
    markets.Folder().Write("user/blocks.ini", ini, true);
    plat::IniFlushCache();
    TBlockGroup::Reload();
    const int many = TBlockGroup::GetUserGroup()->blockIds[0];
    ASSERT_EQ(TBlockGroup::FindBlock(many)->Count(), 120);
    for (int i = 0; i < 60; ++i)
        QuoteListMarkets::ListBlock(
            ("板块名称长长" + std::to_string(i % 10) + std::to_string(i / 10)).c_str(),
            {{kFutures, kCu2409}});
    {
        TEdtBlk choose(nullptr, 0, 0, 5);
        ExpectColumns(choose, choose.ListBox1, 4, 0, "block-list-columns");
    }
    {
        TModiBk editor(nullptr);
        editor.LoadBlock(many);
        ASSERT_EQ(editor.ListBox1->count(), 120);
        for (QTreeWidgetItemIterator it(editor.XPTreeView1); *it; ++it)
            if (BlockIdOf(*it) == many) editor.XPTreeView1->setCurrentItem(*it);
        ASSERT_EQ(editor.ListBox2->count(), 120);
        ExpectColumns(editor, editor.ListBox1, 2, 0, "member-editor-members");
        ExpectColumns(editor, editor.ListBox2, 3, 0, "member-editor-candidates");
    }
    {
        TSelStockDlg picker(nullptr, many, 0);
        ASSERT_EQ(picker.ListBox1->count(), 120);
        ExpectColumns(picker, picker.ListBox1, 4, 18, "picker-columns");
    }
}
