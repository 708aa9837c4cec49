// End-to-end: a contract hidden with the quote list's 隐藏(&H) leaves the list and is written to the user's
// HideCode.ini; a second quote list opened on the same exchange's tab does not list it either; 取消隐藏(&W)
// brings it back and empties the exchange's hidden list.
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "QuoteListSteps.h"
#include "foundation/ColumnMenu.h"
#include "mainframe/Mainform.h"
#include "marketdata/BlockGroup.h"
#include "platform/Text.h"
#include "quotelist/Reptform.h"

#include <string>

namespace {

using e2e::quotelist::ChooseFromRowMenu;
using e2e::quotelist::CodeAt;
using e2e::quotelist::Lists;

} // namespace

E2E_TEST(HiddenCodesE2e, AHiddenContractLeavesEveryListUntilShownAgain) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("the futures list", [&] { return (list = e2e::chart::FuturesList(d)) != nullptr; }));
        const int block = d.Ui([&] { return list->currentBlock->blockId; });
        ASSERT_LE(d.Ui([&] { return static_cast<int>(list->currentBlock->kind); }), 4) << "an exchange's block";
        const std::string blockName = d.Ui([&] {
            return std::string(list->currentBlock->name, strnlen(list->currentBlock->name, sizeof list->currentBlock->name));
        });
        const int rows = d.Ui([&] { return list->rowCount; });
        const std::string code = d.Ui([&] { return CodeAt(list, 2); });
        ASSERT_FALSE(code.empty());
        d.Click(list->DrawGrid1, d.Ui([&] { return QPoint(40, list->DrawGrid1->RowTop(3) + 3); }));

        // 隐藏(&H) on the third row.
        ChooseFromRowMenu(d, list, 3, "H1");
        ASSERT_TRUE(d.WaitFor("the contract gone from the list",
                              [&] { return list->rowCount == rows - 1 && !Lists(list, code); }));
        std::string ini = s.ReadFile("user/HideCode.ini");
        EXPECT_NE(ini.find(blockName + "=" + code), std::string::npos) << ini;
        d.SaveShot(list, "hidden_code_list");

        // A second quote list beside it, on the same exchange's tab.
        TReport* second = e2e::quotelist::SecondQuoteList(d, f, list);
        ASSERT_NE(second, nullptr);
        const int tab = d.Ui([&] {
            for (int i = 0; i < second->tabCount; ++i)
                if (second->tabBlockIds[i] == block) return i;
            return -1;
        });
        ASSERT_GE(tab, 0) << "the second list has the exchange's tab";
        if (d.Ui([&] { return !second->currentBlock || second->currentBlock->blockId != block; })) {
            const QPoint at = d.Ui([&] {
                plat::Rect r{};
                second->Tabs->GetItemRect(tab, &r);
                return QPoint(r.left + 6, second->Tabs->height() / 2);
            });
            d.Click(second->Tabs, at);
        }
        ASSERT_TRUE(d.WaitFor("the exchange's contracts in the second list", [&] {
            return second->currentBlock && second->currentBlock->blockId == block && second->rowCount > 2;
        }));
        EXPECT_EQ(d.Ui([&] { return second->rowCount; }), rows - 1);
        EXPECT_FALSE(d.Ui([&] { return Lists(second, code); })) << code << " hidden in the second list too";
        d.SaveShot(f, "hidden_code_two_lists");

        // 取消隐藏(&W) in the first list: the contract is back and the hidden list is empty.
        ChooseFromRowMenu(d, list, 1, "W1");
        ASSERT_TRUE(d.WaitFor("the contract back in the list",
                              [&] { return list->rowCount == rows && Lists(list, code); }));
        ini = s.ReadFile("user/HideCode.ini");
        EXPECT_EQ(ini.find(code), std::string::npos) << ini;
    });
}

// 取消隐藏(&W) on the tab of a drop-down group's block (品种板块 → 黑色系): the list shows every code of the
// block again at once, without offering the group's blocks, and the block's hidden list is empty.
E2E_TEST(HiddenCodesE2e, ShowingAgainOnADropDownGroupsTabReloadsItWithEveryCode) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.ChooseMenuItem(f, {"板块", "品种板块", "黑色系"}));
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("a quote list of 黑色系", [&] {
            list = e2e::quotelist::ListShowing(d, "黑色系");
            return list != nullptr && list->rowCount > 3;
        }));
        const int rows = d.Ui([&] { return list->rowCount; });
        const std::string code = d.Ui([&] { return CodeAt(list, 2); });
        ChooseFromRowMenu(d, list, 3, "H1");
        ASSERT_TRUE(d.WaitFor("the contract gone from the list",
                              [&] { return list->rowCount == rows - 1 && !Lists(list, code); }));
        EXPECT_NE(s.ReadFile("user/HideCode.ini").find(plat::Utf8ToGbk("黑色系") + "=" + code), std::string::npos);

        ChooseFromRowMenu(d, list, 1, "W1", true);
        const bool back = d.WaitFor(
            "the contract back in the list, no block menu offered",
            [&] { return list->rowCount == rows && Lists(list, code) && !d.Find<CColumnMenu>(); }, 10000);
        EXPECT_TRUE(back) << d.SaveShot(f, "unhide_drop_down_group");
        // A block menu left open would hold the program: it is closed as the user would.
        if (CColumnMenu* menu = d.Find<CColumnMenu>()) d.Key(menu, Qt::Key_Escape);
        const std::string ini = s.ReadFile("user/HideCode.ini");
        EXPECT_NE(ini.find(plat::Utf8ToGbk("黑色系") + "="), std::string::npos) << ini;
        EXPECT_EQ(ini.find(code), std::string::npos) << ini;
    });
}
