// End-to-end: a quote list's tabs stay on their blocks through everything that changes the blocks, and
// the page keeps them. The start list takes 我的板块 (板块 → 自选板块), a user block named 测试市场 made in
// 板块设置 (添加板块, tab 测试) and the drop-down group's block 有色金属 (tab ^有色金属); then 我的板块 is
// renamed 我的自选 in 板块设置 → 修改 (the 板块 menu then offers 我的自选), a block made before 测试市场 is
// deleted, a contract goes 加入自选 into 我的自选, and the exchange's tables are loaded anew (测试工具 →
// 模拟市场开盘) with ^有色金属 shown, which numbers the user's blocks anew. Each tab keeps its block and
// shows the block's caption after every step, and no block menu comes up. Another block made before 测试市场
// is deleted and 测试 is shown when the program is left (退出系统): at the restart, which numbers the blocks
// anew again, the list shows the same tabs with 测试 shown.
#include "E2eHarness.h"
#include "FrameSteps.h"
#include "QuoteListSteps.h"

#include "foundation/ColumnMenu.h"
#include "mainframe/Mainform.h"
#include "marketdata/BlockGroup.h"
#include "platform/Text.h"
#include "quotelist/Editblock.h"
#include "quotelist/Reptform.h"
#include "quotelist/Selstock.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using e2e::quotelist::BlockName;
using e2e::quotelist::TabsShown;

constexpr int kDaySession = 101500;
constexpr const char* kTabsLeft = "e2e-block-tabs.txt";

template <class T> T* WaitModal(e2e::Driver& d, const std::string& what) {
    T* w = nullptr;
    d.WaitFor(what, [&] { return (w = dynamic_cast<T*>(QApplication::activeModalWidget())) != nullptr; });
    return w;
}

QPushButton* ButtonOf(e2e::Driver& d, QWidget* dialog, const char* name) {
    return d.Ui([&] { return dialog->findChild<QPushButton*>(QString::fromUtf8(name)); });
}

// The quote list of the start page: the visible list with the most tabs, with rows.
TReport* StartList(e2e::Driver& d) {
    TReport* best = nullptr;
    for (TMultiViewChild* p : d.Panes())
        if (auto* r = dynamic_cast<TReport*>(p); r && r->ready && r->isVisible() && r->rowCount > 0)
            if (!best || r->tabCount > best->tabCount) best = r;
    return best;
}

// Clicks the item of a block list (TEdtBlk) that shows the name.
bool ClickBlockItem(e2e::Driver& d, TEdtBlk* blocks, const char* utf8) {
    const QPoint at = d.Ui([&] {
        for (int i = 0; i < blocks->ListBox1->count(); ++i)
            if (blocks->ListBox1->item(i)->text() == QString::fromUtf8(utf8)) {
                blocks->ListBox1->scrollToItem(blocks->ListBox1->item(i));
                return blocks->ListBox1->visualItemRect(blocks->ListBox1->item(i)).center();
            }
        return QPoint(-1, -1);
    });
    if (at.x() < 0) return false;
    d.Click(blocks->ListBox1->viewport(), at);
    return d.Ui([&] {
        return blocks->ListBox1->currentItem() &&
               blocks->ListBox1->currentItem()->text() == QString::fromUtf8(utf8);
    });
}

// 新建 in the block list: a block of the first contract of the editor's first futures block, named as given.
void NewBlock(e2e::Driver& d, TEdtBlk* blocks, const char* utf8) {
    d.ClickLater(ButtonOf(d, blocks, "Button3"));
    TModiBk* editor = WaitModal<TModiBk>(d, "the member editor");
    ASSERT_NE(editor, nullptr);
    const QRect node = d.Ui([&] {
        editor->XPTreeView1->expandAll();
        for (QTreeWidgetItemIterator it(editor->XPTreeView1); *it; ++it)
            if (BLOCKINFO* b = TBlockGroup::FindBlock((*it)->data(0, Qt::UserRole).toInt());
                b && b->Count() >= 1 && b->market >= 0 &&
                MarketTable.markets[b->market]->info.marketType == MARKET_TYPE_FUTURES) {
                editor->XPTreeView1->scrollToItem(*it);
                return editor->XPTreeView1->visualItemRect(*it);
            }
        return QRect();
    });
    ASSERT_FALSE(node.isNull());
    d.Click(editor->XPTreeView1->viewport(), node.center());
    ASSERT_TRUE(
        d.WaitFor("the block's contracts as candidates", [&] { return editor->ListBox2->count() >= 1; }));
    d.Click(editor->ListBox2->viewport(),
            d.Ui([&] { return editor->ListBox2->visualItemRect(editor->ListBox2->item(0)).center(); }));
    d.Click(ButtonOf(d, editor, "Button2"));
    ASSERT_EQ(d.Ui([&] { return editor->ListBox1->count(); }), 1);
    d.Ui([&] {
        editor->Edit1->selectAll();
        return 0;
    });
    d.Type(editor->Edit1, QString::fromUtf8(utf8));
    d.Click(ButtonOf(d, editor, "Button5"));
    ASSERT_TRUE(d.WaitFor(std::string("the block ") + utf8 + " listed", [&] {
        return blocks->ListBox1->count() > 0 &&
               blocks->ListBox1->item(blocks->ListBox1->count() - 1)->text() == QString::fromUtf8(utf8);
    }));
}

// The tabs expected from those shown before, with a block's name and caption changed ("name = caption").
std::vector<std::string> Replaced(std::vector<std::string> tabs, const std::string& from,
                                  const std::string& to) {
    for (std::string& t : tabs)
        if (t == from) t = to;
    return tabs;
}

std::string Joined(const std::vector<std::string>& tabs) {
    std::string out;
    for (const std::string& t : tabs)
        out += t + "\n";
    return out;
}

// The list shows the tabs expected, the one named shown with its block's members, and no block menu is up.
void ExpectTabs(e2e::Driver& d, TReport* list, const std::vector<std::string>& tabs, const std::string& shown,
                const std::string& step) {
    SCOPED_TRACE(step);
    const bool ok = d.WaitFor(
        step + ": every tab on its block",
        [&] {
            if (d.Find<CColumnMenu>()) return false;
            const int t = list->Tabs->TabIndex();
            return TabsShown(list) == tabs && t >= 0 && t < list->tabCount &&
                   tabs[static_cast<size_t>(t)] == shown && list->currentBlock &&
                   list->currentBlock->blockId == list->tabBlockIds[t] &&
                   list->rowCount == list->currentBlock->Count();
        },
        10000);
    EXPECT_TRUE(ok) << "tabs:\n"
                    << d.Ui([&] { return Joined(TabsShown(list)); }) << "expected:\n"
                    << Joined(tabs) << "shown " << d.Ui([&] { return list->Tabs->TabIndex(); })
                    << ", expected " << shown;
    // A block menu left open would hold the program: it is closed as the user would.
    if (CColumnMenu* menu = d.Find<CColumnMenu>()) {
        ADD_FAILURE() << "a block menu came up";
        d.Key(menu, Qt::Key_Escape);
    }
    EXPECT_TRUE(d.Ui([&] {
        for (int i = 0; i < list->tabCount; ++i)
            if (list->attr.tabBlockIds[i] != list->tabBlockIds[i]) return false;
        return static_cast<int>(list->attr.tabCount) == list->tabCount;
    })) << "the page keeps the tabs' blocks";
}

} // namespace

E2E_TEST_RUNS(BlockTabs, EveryTabKeepsItsBlockThroughRenamesAdditionsAReloadAndARestart, 2) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 240000});
    // 测试工具 in the 工具 menu.
    s.EditFile("cfg/Setting.ini", [](std::string t) {
        const size_t at = t.find("[Debug]\r\n");
        return at == std::string::npos ? t + "\r\n[Debug]\r\nEnableTestTools=1\r\n"
                                       : t.insert(at + 9, "EnableTestTools=1\r\n");
    });
    s.StartServers();
    const bool first = e2e::RunNumber() == 0;
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("the start list", [&] { return (list = StartList(d)) != nullptr; }));
        if (!first) {
            // The restart: the tabs as they were left, 测试市场 shown.
            const std::string left = s.ReadFile(kTabsLeft);
            ASSERT_FALSE(left.empty());
            std::vector<std::string> tabs;
            for (size_t at = 0; at < left.size();) {
                const size_t nl = left.find('\n', at);
                tabs.push_back(left.substr(at, nl - at));
                at = nl + 1;
            }
            ExpectTabs(d, list, tabs, "测试市场 = 测试", "after the restart");
            d.SaveShot(f, "block_tabs_after_restart");
            return;
        }

        // 我的板块, 测试市场 (made with a block before it) and 有色金属 in the list.
        ASSERT_TRUE(e2e::quotelist::ShowUserBlock(d, f, list, "我的板块", 1));
        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "板块设置(&B)"}));
        TEdtBlk* blocks = WaitModal<TEdtBlk>(d, "the block list");
        ASSERT_NE(blocks, nullptr);
        NewBlock(d, blocks, "临时");
        NewBlock(d, blocks, "临时二");
        NewBlock(d, blocks, "测试市场");
        d.Click(ButtonOf(d, blocks, "Button1"));
        ASSERT_TRUE(d.WaitFor("the block list closed", [&] { return d.Find<TEdtBlk>() == nullptr; }));
        e2e::quotelist::ChooseFromRowMenu(d, list, 1, "N1", true);
        TEdtBlk* chooser = WaitModal<TEdtBlk>(d, "the block chooser of 添加板块");
        ASSERT_NE(chooser, nullptr);
        ASSERT_TRUE(ClickBlockItem(d, chooser, "测试市场"));
        d.Click(ButtonOf(d, chooser, "Button1"));
        ASSERT_TRUE(d.WaitFor("测试市场 in the list", [&] {
            return list->currentBlock && BlockName(*list->currentBlock) == "测试市场";
        }));
        ASSERT_TRUE(d.ChooseMenuItem(f, {"板块", "品种板块", "有色金属"}));
        ASSERT_TRUE(d.WaitFor("有色金属 in the list", [&] {
            return list->currentBlock && BlockName(*list->currentBlock) == "有色金属" && list->rowCount > 1;
        }));
        const std::vector<std::string> opened = d.Ui([&] { return TabsShown(list); });
        for (const char* tab : {"我的板块 = 我的板块", "测试市场 = 测试", "有色金属 = ^有色金属"})
            ASSERT_NE(std::find(opened.begin(), opened.end(), tab), opened.end()) << tab << "\n"
                                                                                  << Joined(opened);
        ExpectTabs(d, list, opened, "有色金属 = ^有色金属", "the blocks opened");
        d.SaveShot(list, "block_tabs_opened");

        // 板块设置: 我的板块 renamed 我的自选 (修改), 临时 deleted.
        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "板块设置(&B)"}));
        blocks = WaitModal<TEdtBlk>(d, "the block list again");
        ASSERT_NE(blocks, nullptr);
        ASSERT_TRUE(ClickBlockItem(d, blocks, "我的板块"));
        d.ClickLater(ButtonOf(d, blocks, "Button4"));
        TModiBk* editor = WaitModal<TModiBk>(d, "the member editor of 我的板块");
        ASSERT_NE(editor, nullptr);
        d.Ui([&] {
            editor->Edit1->selectAll();
            return 0;
        });
        d.Type(editor->Edit1, QStringLiteral("我的自选"));
        d.Click(ButtonOf(d, editor, "Button5"));
        ASSERT_TRUE(d.WaitFor("the block renamed", [&] {
            return d.Find<TModiBk>() == nullptr &&
                   blocks->ListBox1->findItems(QStringLiteral("我的自选"), Qt::MatchExactly).size() == 1;
        }));
        std::vector<std::string> tabs = Replaced(opened, "我的板块 = 我的板块", "我的自选 = 我的自选");
        ExpectTabs(d, list, tabs, "有色金属 = ^有色金属", "我的板块 renamed");
        ASSERT_TRUE(ClickBlockItem(d, blocks, "临时"));
        d.ClickLater(ButtonOf(d, blocks, "Button5"));
        QMessageBox* box = WaitModal<QMessageBox>(d, "the question before the deletion");
        ASSERT_NE(box, nullptr);
        d.Click(d.Ui([&] { return static_cast<QWidget*>(box->buttons().front()); }));
        ASSERT_TRUE(d.WaitFor("临时 deleted", [&] {
            return blocks->ListBox1->findItems(QStringLiteral("临时"), Qt::MatchExactly).isEmpty();
        }));
        d.Click(ButtonOf(d, blocks, "Button1"));
        ASSERT_TRUE(d.WaitFor("the block list closed", [&] { return d.Find<TEdtBlk>() == nullptr; }));
        ExpectTabs(d, list, tabs, "有色金属 = ^有色金属", "临时 deleted");
        // The 板块 menu names the renamed block, and opens it in its tab.
        ASSERT_TRUE(d.ChooseMenuItem(f, {"板块", "自选板块", "我的自选"}));
        ExpectTabs(d, list, tabs, "我的自选 = 我的自选", "我的自选 from the 板块 menu");

        // 加入自选 → 我的自选 of a contract of the exchange's tab.
        ASSERT_TRUE(e2e::quotelist::ClickTabNumber(d, list, 0));
        const std::string exchange = opened.front();
        ASSERT_TRUE(d.WaitFor("the exchange's tab shown",
                              [&] { return list->Tabs->TabIndex() == 0 && list->rowCount > 2; }));
        const int mine =
            d.Ui([&] { return TBlockGroup::FindBlockByName(plat::Utf8ToGbk("我的自选").c_str())->Count(); });
        e2e::quotelist::AddRowToUserBlock(d, list, 2, "我的自选");
        ASSERT_TRUE(d.WaitFor("the contract in 我的自选", [&] {
            return TBlockGroup::FindBlockByName(plat::Utf8ToGbk("我的自选").c_str())->Count() == mine + 1;
        }));
        ExpectTabs(d, list, tabs, exchange, "a contract added to 我的自选");

        // 有色金属 shown again (a click left of its mark loads it as it stands), then the exchange's tables
        // loaded anew: the user's blocks are numbered anew without 临时.
        ASSERT_TRUE(d.Ui([&] { return list->Tabs->Tabs.indexOf(QStringLiteral("^有色金属")) >= 0; }));
        const int groupTab =
            d.Ui([&] { return static_cast<int>(list->Tabs->Tabs.indexOf(QStringLiteral("^有色金属"))); });
        ASSERT_TRUE(e2e::quotelist::ClickTabNumber(d, list, groupTab, 4));
        ExpectTabs(d, list, tabs, "有色金属 = ^有色金属", "有色金属 shown again");
        const int testBefore = d.Ui(
            [&] { return int{TBlockGroup::FindBlockByName(plat::Utf8ToGbk("测试市场").c_str())->blockId}; });
        const int market = d.Ui([&] {
            const BLOCKINFO* b = TBlockGroup::FindBlockByName(plat::Utf8ToGbk("有色金属").c_str());
            return b && b->Count() > 0 ? int{b->members[0].market} : -1;
        });
        ASSERT_GE(market, 0);
        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "测试工具", "模拟市场开盘(&O)"}));
        TMarketSelectDlg* markets = nullptr;
        ASSERT_TRUE(d.WaitFor("the market chooser",
                              [&] { return (markets = d.Find<TMarketSelectDlg>()) != nullptr; }));
        const QRect row = d.Ui([&] {
            for (int i = 0; i < markets->XPListView1->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = markets->XPListView1->topLevelItem(i);
                if (item->data(0, Qt::UserRole).toInt() == market)
                    return markets->XPListView1->visualItemRect(item);
            }
            return QRect();
        });
        ASSERT_FALSE(row.isNull());
        d.Click(markets->XPListView1->viewport(), row.center());
        // A block menu coming up would hold the click: the click is left to run.
        d.ClickLater(markets->findChild<QPushButton*>(QStringLiteral("XPButton1")));
        ASSERT_TRUE(d.WaitFor("the blocks numbered anew", [&] {
            const BLOCKINFO* b = TBlockGroup::FindBlockByName(plat::Utf8ToGbk("测试市场").c_str());
            return d.Find<TMarketSelectDlg>() == nullptr && b && b->blockId != testBefore;
        }));
        ExpectTabs(d, list, tabs, "有色金属 = ^有色金属", "the exchange's tables loaded anew");
        d.SaveShot(f, "block_tabs_after_reload");

        // 临时二 deleted, 测试 shown, and the program left.
        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "板块设置(&B)"}));
        blocks = WaitModal<TEdtBlk>(d, "the block list a third time");
        ASSERT_NE(blocks, nullptr);
        ASSERT_TRUE(ClickBlockItem(d, blocks, "临时二"));
        d.ClickLater(ButtonOf(d, blocks, "Button5"));
        box = WaitModal<QMessageBox>(d, "the question before the second deletion");
        ASSERT_NE(box, nullptr);
        d.Click(d.Ui([&] { return static_cast<QWidget*>(box->buttons().front()); }));
        ASSERT_TRUE(d.WaitFor("临时二 deleted", [&] {
            return blocks->ListBox1->findItems(QStringLiteral("临时二"), Qt::MatchExactly).isEmpty();
        }));
        d.Click(ButtonOf(d, blocks, "Button1"));
        ASSERT_TRUE(d.WaitFor("the block list closed", [&] { return d.Find<TEdtBlk>() == nullptr; }));
        ASSERT_TRUE(e2e::quotelist::ClickTab(d, list, "测试"));
        ExpectTabs(d, list, tabs, "测试市场 = 测试", "测试 shown");
        s.WriteFile(kTabsLeft, d.Ui([&] { return Joined(TabsShown(list)); }));
        e2e::frame::QuitThroughTheMenu(d, f);
    });
}
