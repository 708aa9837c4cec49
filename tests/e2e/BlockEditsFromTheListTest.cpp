// End-to-end: the quote list's own edits of blocks and tabs as a user makes them with the row menu. 加入自选
// of a contract the user block holds already still brings every list of the block up to date; a full user
// block refuses a contract without a word; 隐藏(&H) with a full hidden list takes the row out of the list
// without a word and leaves HideCode.ini as it was.
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "QuoteListSteps.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"
#include "marketdata/BlockGroup.h"
#include "platform/Text.h"
#include "quotelist/Reptform.h"
#include "views/Mvmain.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>

#include <string>

namespace {

using e2e::quotelist::AddRowToUserBlock;
using e2e::quotelist::ChooseFromRowMenu;
using e2e::quotelist::CodeAt;
using e2e::quotelist::Lists;
using e2e::quotelist::OpenRowMenu;

// A user block's line for the first contract of a product: "<market short name> <code>".
std::string BlockEntry(const e2e::Session& s, const std::string& product) {
    const sim::Universe u = sim::Universe::Build(sim::ToZone(s.ClockOffsetMs() + e2e::trading::NowMs(), 8).ymd);
    for (const sim::TradeContract& c : sim::TradeContractsOf(u))
        if (c.product == product && c.market && c.instrument) return c.market->shortName + " " + c.instrument->code;
    return std::string();
}

// Whether a message box came up: once the menus have closed and the command clicked has run (or is
// showing its box), a box shown is closed as the user would and its text returned; empty when none.
std::string BoxShown(e2e::Driver& d) {
    d.WaitFor("the menus closed", [] { return QApplication::activePopupWidget() == nullptr; });
    d.Ui([] { return 0; });
    if (!d.Find<QMessageBox>()) return std::string();
    const std::string text = e2e::trading::AnswerBox(d);
    return text.empty() ? std::string("(a box)") : text;
}

bool ShowMyBlock(e2e::Driver& d, TMFrame* f, TReport* list) {
    return e2e::quotelist::ShowUserBlock(d, f, list, "我的板块", 3);
}

} // namespace

// Two lists show 我的板块. A contract deleted in the first leaves the block and that list; the second still
// shows it until the block is next told about. 加入自选 of a contract the block holds already changes
// nothing in the block, yet every list of the block shows it as it stands: the second list drops the
// deleted contract.
E2E_TEST(BlockEditsFromTheList, AddingAContractTheBlockHoldsBringsEveryListOfTheBlockUpToDate) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TReport* first = nullptr;
        ASSERT_TRUE(d.WaitFor("a quote list", [&] {
            for (TMultiViewChild* p : d.Panes())
                if (auto* r = dynamic_cast<TReport*>(p); r && r->ready && r->isVisible() && r->rowCount > 2) first = r;
            return first != nullptr;
        }));
        TReport* second = e2e::quotelist::SecondQuoteList(d, f, first);
        ASSERT_NE(second, nullptr);
        ASSERT_TRUE(ShowMyBlock(d, f, second));
        ASSERT_TRUE(ShowMyBlock(d, f, first));
        const int block = d.Ui([&] { return first->currentBlock->blockId; });
        const int members = d.Ui([&] { return TBlockGroup::FindBlock(block)->Count(); });
        ASSERT_EQ(d.Ui([&] { return second->rowCount; }), members);

        // Delete on the first row of the first list.
        const std::string deleted = d.Ui([&] { return CodeAt(first, 0); });
        d.Click(first->DrawGrid1, d.Ui([&] { return QPoint(30, first->DrawGrid1->RowTop(1) + 4); }));
        d.Key(first->DrawGrid1, Qt::Key_Delete);
        ASSERT_TRUE(d.WaitFor("the contract gone from the block and the first list", [&] {
            return TBlockGroup::FindBlock(block)->Count() == members - 1 && !Lists(first, deleted);
        }));
        ASSERT_TRUE(d.Ui([&] { return Lists(second, deleted); })) << "the second list has not been told yet";

        // 加入自选 → 我的板块 of a contract the block holds.
        const std::string held = d.Ui([&] { return CodeAt(first, 0); });
        AddRowToUserBlock(d, first, 1, "我的板块");
        const bool upToDate = d.WaitFor("the second list showing the block as it stands", [&] {
            return second->rowCount == members - 1 && !Lists(second, deleted) && Lists(second, held);
        });
        EXPECT_TRUE(upToDate) << d.SaveShot(f, "add_held_contract_two_lists");
        EXPECT_EQ(d.Ui([&] { return TBlockGroup::FindBlock(block)->Count(); }), members - 1)
            << "the block holds the contract once";
        EXPECT_EQ(BoxShown(d), "");
    });
}

// A user block of 7168 members takes no further contract from 加入自选, and says nothing: its members and
// its file stay as they were.
E2E_TEST(BlockEditsFromTheList, AFullUserBlockRefusesAContractQuietly) {
    e2e::Session s({.chinaTime = 101500});
    const std::string entry = BlockEntry(s, "cu");
    ASSERT_FALSE(entry.empty());
    std::string full = "\r\n[" + plat::Utf8ToGbk("满的板块") + "]\r\n";
    for (int n = 1; n <= kMaxBlockMembers; ++n)
        full += "I" + std::to_string(n) + "=" + entry + "\r\n";
    s.EditFile("user/blocks.ini", [&](std::string text) { return text + full; });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        const std::string name = plat::Utf8ToGbk("满的板块");
        const BLOCKINFO* block = d.Ui([&] { return TBlockGroup::FindBlockByName(name.c_str()); });
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(d.Ui([&] { return block->Count(); }), kMaxBlockMembers);
        const std::string before = s.ReadFile("user/blocks.ini");
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("the futures list", [&] { return (list = e2e::chart::FuturesList(d)) != nullptr; }));
        // A row whose contract the block does not hold.
        const int row = d.Ui([&] {
            for (int i = 0; i < list->rowCount && i < list->DrawGrid1->VisibleRowCount() - 1; ++i) {
                const ReportRow& r = list->rows[i];
                if (r.market != block->members[0].market || r.index != static_cast<uint16_t>(block->members[0].index))
                    return i + 1;
            }
            return -1;
        });
        ASSERT_GE(row, 1);
        d.Click(list->DrawGrid1, d.Ui([&] { return QPoint(30, list->DrawGrid1->RowTop(row) + 4); }));
        AddRowToUserBlock(d, list, row, "满的板块");
        EXPECT_EQ(BoxShown(d), "") << "the refusal is quiet";
        EXPECT_EQ(d.Ui([&] { return block->Count(); }), kMaxBlockMembers);
        EXPECT_EQ(s.ReadFile("user/blocks.ini"), before);
    });
}

// The exchange's hidden list in HideCode.ini has no room for another code: 隐藏(&H) still takes the row out
// of the list, says nothing, and the file stays as it was.
E2E_TEST(BlockEditsFromTheList, HidingWithAFullHiddenListTakesTheRowOutQuietly) {
    e2e::Session s({.chinaTime = 101500});
    // Codes no market has, 4090 bytes of them, for each exchange the futures list may open on.
    std::string filler;
    for (int n = 0; filler.size() + 6 <= 4090; ++n) {
        char code[16];
        std::snprintf(code, sizeof code, "%sZ%04d", filler.empty() ? "" : ",", n);
        filler += code;
    }
    filler.resize(4090, '9');
    std::string ini = "[Hide]\r\n";
    for (const char* exchange : {"上海期货交易所", "大连商品期交所", "郑州商品期交所", "中国金融期交所", "上海国际能源交易中心",
                                 "广州期货交易所"})
        ini += plat::Utf8ToGbk(exchange) + "=" + filler + "\r\n";
    s.WriteFile("user/HideCode.ini", ini);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("the futures list", [&] { return (list = e2e::chart::FuturesList(d)) != nullptr; }));
        const std::string blockName = d.Ui([&] {
            return std::string(list->currentBlock->name, strnlen(list->currentBlock->name, sizeof list->currentBlock->name));
        });
        ASSERT_NE(ini.find(blockName + "=" + filler), std::string::npos)
            << plat::GbkToUtf8(blockName) << " has a full hidden list";
        const int rows = d.Ui([&] { return list->rowCount; });
        const std::string code = d.Ui([&] { return CodeAt(list, 2); });
        d.Click(list->DrawGrid1, d.Ui([&] { return QPoint(40, list->DrawGrid1->RowTop(3) + 3); }));
        ChooseFromRowMenu(d, list, 3, "H1", true);
        bool boxUp = false;
        const bool gone = d.WaitFor("the contract gone from the list", [&] {
            boxUp = boxUp || d.Find<QMessageBox>() != nullptr;
            return boxUp || (list->rowCount == rows - 1 && !Lists(list, code));
        });
        EXPECT_EQ(BoxShown(d), "") << "the full list is passed over quietly";
        EXPECT_TRUE(gone && !boxUp);
        EXPECT_TRUE(d.WaitFor("the contract gone from the list",
                              [&] { return list->rowCount == rows - 1 && !Lists(list, code); }));
        EXPECT_EQ(s.ReadFile("user/HideCode.ini"), ini);
        d.SaveShot(list, "hide_with_full_list");
    });
}

