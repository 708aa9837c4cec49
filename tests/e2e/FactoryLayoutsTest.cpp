// End-to-end: the shipped column layouts fit the local servers' markets. Every tab of the start page's
// quote list is loaded with a click, then a block of every other layout the servers' markets use is added
// with 添加板块; every cell of every row, with the live quotes, is measured in the list's own fonts: a cell
// whose text does not fit is drawn as "***", so none may be too narrow.
#include "E2eHarness.h"
#include "QuoteListSteps.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/BondData.h"
#include "mainframe/Mainform.h"
#include "platform/Canvas.h"
#include "platform/Text.h"
#include "controls/Xpedit.h"
#include "controls/Xptabcontrol.h"
#include "quotelist/Adjtitle.h"
#include "quotelist/ColumnLayout.h"
#include "quotelist/Editblock.h"
#include "quotelist/QuoteColumns.h"
#include "quotelist/Reptform.h"

#include <QApplication>
#include <QTest>
#include <set>

#include <string>
#include <vector>

namespace {

using e2e::quotelist::CellsTooNarrow;

TReport* ListWithMostTabs(e2e::Driver& d) {
    TReport* best = nullptr;
    for (TMultiViewChild* p : d.Panes())
        if (auto* r = dynamic_cast<TReport*>(p); r && r->ready && r->isVisible() && r->rowCount > 0)
            if (!best || r->tabCount > best->tabCount) best = r;
    return best;
}

std::string Name(const char* gbk, size_t n) {
    return plat::GbkToUtf8(std::string(gbk, strnlen(gbk, n)));
}

// Logs in and widens the main window to width; the frame (null, with a failure, when it does not come).
TMFrame* LogInOnAWideFrame(e2e::Driver& d, int width) {
    d.Login("demo", "demo123");
    TMFrame* f = d.WaitForFrame();
    if (!f) return nullptr;
    d.Ui([&] {
        f->showNormal();
        f->setGeometry(0, 0, width, 900);
        return 0;
    });
    return f;
}

} // namespace

E2E_TEST(FactoryLayoutsE2e, EveryTabOfTheStartListShowsEveryCellInFull) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        // Wide enough for every column and every tab at once.
        ASSERT_NE(LogInOnAWideFrame(d, 3800), nullptr);
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("a quote list with tabs", [&] {
            return (list = ListWithMostTabs(d)) != nullptr && list->tabCount > 1 && list->width() > 3000;
        }));
        std::vector<std::string> narrow;
        int checked = 0;
        std::set<int> layouts;
        // The tab's securities with their quotes, measured (a market without quotes shows its names).
        auto measure = [&](const std::string& what) {
            d.WaitFor(
                "quotes in " + what,
                [&] {
                    for (int i = 0; i < list->rowCount; ++i)
                        if (const STKQUOTE* q = RowStock(list->rows[i]).GetQuote(); q && q->last > 0)
                            return true;
                    return false;
                },
                10000);
            EXPECT_TRUE(d.Ui([&] {
                return list->DrawGrid1->LeftCol() + list->DrawGrid1->VisibleColCount() >=
                       static_cast<int>(list->attr.columnCount) - 1;
            })) << "every column in view in " << what;
            const std::vector<std::string> found = d.Ui([&] { return CellsTooNarrow(list, &checked); });
            narrow.insert(narrow.end(), found.begin(), found.end());
            layouts.insert(d.Ui([&] { return GetColumnLayoutIndex(list->currentBlock); }));
        };
        const int tabs = d.Ui([&] { return list->tabCount; });
        for (int t = 0; t < tabs; ++t) {
            const int block = d.Ui([&] { return static_cast<int>(list->tabBlockIds[t]); });
            if (d.Ui([&] { return !list->currentBlock || list->currentBlock->blockId != block; })) {
                const QPoint at = d.Ui([&] {
                    plat::Rect r{};
                    list->Tabs->GetItemRect(t, &r);
                    return QPoint(r.left + 6, list->Tabs->height() / 2);
                });
                d.Click(list->Tabs, at);
            }
            ASSERT_TRUE(d.WaitFor("tab " + std::to_string(t) + " loaded", [&] {
                return list->currentBlock && list->currentBlock->blockId == block;
            }));
            measure("tab " + std::to_string(t));
            const std::string name = d.Ui([&] {
                return Name(list->currentBlock->name, sizeof list->currentBlock->name);
            });
            if (name == "中国金融期交所") d.SaveShot(list, "layout_cffex_names");
        }

        // One block of each further layout, chosen in 添加板块's block list.
        const std::vector<int> others = d.Ui([&] {
            std::vector<int> out;
            std::set<int> seen = layouts;
            for (int i = 0; i < kMaxBlocks; ++i) {
                const BLOCKINFO& b = g_Blocks[i];
                if (!b.inUse || !b.enabled || b.kind > 4 || b.kind == BLOCK_TYPED || b.Count() == 0) continue;
                if (seen.insert(GetColumnLayoutIndex(&b)).second) out.push_back(i);
            }
            return out;
        });
        for (int id : others) {
            const std::string what = "block " + d.Ui([&] { return Name(g_Blocks[id].name, sizeof g_Blocks[id].name); });
            SCOPED_TRACE(what);
            e2e::quotelist::ChooseFromRowMenu(d, list, 1, "N1", true);
            TEdtBlk* chooser = nullptr;
            ASSERT_TRUE(d.WaitFor("the block chooser", [&] {
                return (chooser = dynamic_cast<TEdtBlk*>(QApplication::activeModalWidget())) != nullptr;
            }));
            const int row = d.Ui([&] {
                for (size_t r = 0; r < chooser->ids.size(); ++r)
                    if (chooser->ids[r] == id) return static_cast<int>(r);
                return -1;
            });
            ASSERT_GE(row, 0) << "the block is offered";
            const QPoint at = d.Ui([&] {
                chooser->ListBox1->scrollToItem(chooser->ListBox1->item(row));
                return chooser->ListBox1->visualItemRect(chooser->ListBox1->item(row)).center();
            });
            d.Click(chooser->ListBox1->viewport(), at);
            ASSERT_EQ(d.Ui([&] { return chooser->ListBox1->currentRow(); }), row);
            d.Click(d.Ui([&] { return chooser->findChild<QPushButton*>(QStringLiteral("Button1")); }));
            ASSERT_TRUE(d.WaitFor("the block in the list", [&] {
                return list->currentBlock && list->currentBlock->blockId == g_Blocks[id].blockId &&
                       list->rowCount > 0;
            }));
            measure(what);
        }
        std::string covered;
        for (int l : layouts)
            covered += " " + std::to_string(l + 1);
        std::printf("e2e: layouts measured:%s\n", covered.c_str());
        EXPECT_GT(checked, 100);
        std::string report;
        for (size_t i = 0; i < narrow.size() && i < 25; ++i)
            report += "\n  " + narrow[i];
        EXPECT_TRUE(narrow.empty()) << narrow.size() << " cells drawn as ***:" << report;
    });
}

// 成交金额 added to the futures layout in 编辑栏目: the list shows the day's amounts in full in every row, and
// dragging the column title's right edge widens the column.
E2E_TEST(FactoryLayoutsE2e, AnAmountColumnAddedInTheEditorShowsItsFiguresAndItsTitleEdgeWidensIt) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_NE(LogInOnAWideFrame(d, 3800), nullptr);
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("a futures list with its quotes", [&] {
            list = ListWithMostTabs(d);
            if (!list || !list->currentBlock || list->width() < 3000) return false;
            if (GetColumnLayoutIndex(list->currentBlock) != 0) return false;
            for (int i = 0; i < list->rowCount; ++i)
                if (const STKQUOTE* q = RowStock(list->rows[i]).GetQuote(); q && q->amount > 1e9) return true;
            return false;
        }));
        auto amountColumn = [&] {
            return d.Ui([&] {
                for (int c = 0; c < static_cast<int>(list->attr.columnCount); ++c)
                    if (list->attr.columnIds[c] == COL_AMOUNT) return c;
                return -1;
            });
        };
        ASSERT_EQ(amountColumn(), -1) << "the futures layout starts without 成交金额";
        // 编辑栏目 from the row's menu; 成交金额 picked with the keys in the candidates, 添加, 确定.
        e2e::quotelist::ChooseFromRowMenu(d, list, 1, "N10", true);
        TAdjTitle* editor = nullptr;
        ASSERT_TRUE(d.WaitFor("the column editor", [&] { return (editor = d.Find<TAdjTitle>()) != nullptr; }));
        d.Click(editor->ListBox2, QPoint(10, 5));
        d.Key(editor->ListBox2, Qt::Key_Home);
        const QString amount = QString::fromStdString(plat::GbkToUtf8(QuoteColumnTitle(COL_AMOUNT)));
        for (int i = 0; i < 100 && d.Ui([&] {
                            return !editor->ListBox2->currentItem() || editor->ListBox2->currentItem()->text() != amount;
                        });
             ++i)
            d.Key(editor->ListBox2, Qt::Key_Down);
        ASSERT_EQ(d.Ui([&] { return editor->ListBox2->currentItem()->text(); }), amount);
        d.Click(editor->Button3);
        d.SaveShot(editor, "column_editor_amount_added");
        d.Click(editor->Button5);
        ASSERT_TRUE(d.WaitFor("the editor closed and the list with 成交金额",
                              [&] { return d.Find<TAdjTitle>() == nullptr && amountColumn() >= 0; }));
        const int c = amountColumn();
        // Every row's amount in full: a whole number (0 for a contract not traded yet), never *** or ---.
        int checked = 0;
        std::vector<std::string> narrow;
        int figures = 0;
        ASSERT_TRUE(d.WaitFor("the amounts in every row", [&] {
            narrow.clear();
            for (const std::string& cell : CellsTooNarrow(list, &checked))
                if (cell.find("column id " + std::to_string(COL_AMOUNT) + ":") != std::string::npos) narrow.push_back(cell);
            figures = 0;
            for (int row = 1; row <= list->rowCount; ++row) {
                CellLook look;
                list->BuildCellLook(c, row, plat::Rect{0, 0, list->DrawGrid1->ColWidths(c), 20}, &look);
                figures += !look.text.empty() && look.text.find_first_not_of("0123456789") == std::string::npos;
            }
            return narrow.empty() && figures == list->rowCount;
        })) << (narrow.empty() ? std::to_string(figures) + " figures of " + std::to_string(list->rowCount) : narrow[0]);
        d.SaveShot(list, "list_amount_column");
        // The title's right edge dragged 40 pixels to the right.
        const plat::Rect title = d.Ui([&] { return list->DrawGrid1->CellRect(c, 0); });
        const int before = d.Ui([&] { return list->DrawGrid1->ColWidths(c); });
        const QPoint from(title.right, (title.top + title.bottom) / 2), to = from + QPoint(40, 0);
        d.Ui([&] {
            QTest::mouseMove(list->DrawGrid1, from);
            QTest::mousePress(list->DrawGrid1, Qt::LeftButton, {}, from);
            QTest::mouseMove(list->DrawGrid1, from + QPoint(20, 0));
            QTest::mouseMove(list->DrawGrid1, to);
            QTest::mouseRelease(list->DrawGrid1, Qt::LeftButton, {}, to);
            return 0;
        });
        EXPECT_TRUE(d.WaitFor("the column 40 pixels wider",
                              [&] { return list->DrawGrid1->ColWidths(c) >= before + 35; }))
            << before << " -> " << d.Ui([&] { return list->DrawGrid1->ColWidths(c); });
        d.SaveShot(list, "list_amount_column_widened");
    });
}

// The financial futures exchange's tab: each treasury-futures contract of a delivery month shows the net
// basis and yield of its cheapest bond to deliver in that month's columns, from the local bond data and
// the prices of the bonds; the index futures leave those columns blank.
E2E_TEST(FactoryLayoutsE2e, TheTreasuryFuturesShowTheirCheapestBondsBasis) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_NE(LogInOnAWideFrame(d, 1900), nullptr);
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("a quote list with tabs", [&] { return (list = ListWithMostTabs(d)) && list->tabCount > 1; }));
        // The tab whose block is the exchange's market (code 2300).
        const int tab = d.Ui([&] {
            for (int t = 0; t < list->tabCount; ++t)
                if (const BLOCKINFO* b = TBlockGroup::FindBlock(list->tabBlockIds[t]);
                    b && b->market >= 0 && b->market < GetMarketCount() &&
                    MarketTable.markets[b->market]->marketCode == 2300)
                    return t;
            return -1;
        });
        ASSERT_GE(tab, 0) << "no tab of the financial futures exchange";
        const QPoint at = d.Ui([&] {
            plat::Rect r{};
            list->Tabs->GetItemRect(tab, &r);
            return QPoint(r.left + 6, list->Tabs->height() / 2);
        });
        d.Click(list->Tabs, at);
        // Each row's texts in the treasury columns: the month's contract a signed figure, the securities the
        // columns do not concern (index futures, the other months' contracts) nothing.
        std::string why;
        ASSERT_TRUE(d.WaitFor("figures in the treasury-futures rows", [&] {
            if (!list->currentBlock || list->currentBlock->blockId != list->tabBlockIds[tab]) return false;
            int figures = 0;
            why.clear();
            for (int row = 1; row <= list->rowCount; ++row) {
                const STKPTR stock = RowStock(list->rows[row - 1]);
                const std::string code = stock.GetInfo()->code;
                for (int c = 0; c < static_cast<int>(list->attr.columnCount); ++c) {
                    const int id = list->attr.columnIds[c];
                    if (!IsTreasuryBasisColumn(id)) continue;
                    CellLook look;
                    list->BuildCellLook(c, row, plat::Rect{0, 0, list->DrawGrid1->ColWidths(c), 20}, &look);
                    if (look.content == CellLook::NOTHING) continue;
                    const bool month = code == GetTFContractCode((id - COL_TF03_BASIS) % 4);
                    if (!TreasuryBasisApplies(stock, id) && !look.text.empty()) why = code + " shows " + look.text;
                    figures += month && !look.text.empty() && (look.text[0] == '+' || look.text[0] == '-');
                }
            }
            return why.empty() && figures >= 2;
        })) << why;
        d.SaveShot(list, "cffex_treasury_basis");
    });
}

namespace {

// The tabs of the editor that cannot be seen whole or that a click at their middle does not reach, with
// the reason (UI thread).
std::vector<std::string> TabsOutOfReach(TAdjTitle* editor) {
    std::vector<std::string> out;
    controls::TXPTabControl* tabs = editor->XPTabControl1;
    for (int i = 0; i < tabs->Tabs().size(); ++i) {
        const plat::Rect r = tabs->TabRect(i);
        const QRect area(r.left, r.top, r.right - r.left, r.bottom - r.top);
        const std::string name = tabs->Tabs()[i].toStdString();
        if (!tabs->rect().contains(area)) {
            out.push_back(name + " lies outside the tab control");
            continue;
        }
        const QPoint middle = tabs->mapTo(editor, area.center());
        if (editor->childAt(middle) != tabs) out.push_back(name + " is covered");
    }
    return out;
}

} // namespace

// 编辑栏目 shows a tab for every one of the fifteen layouts: each can be seen whole and chosen with a click,
// and so can they when a layout's name is made as long as the name box takes.
E2E_TEST(FactoryLayoutsE2e, EveryLayoutOfTheColumnEditorHasATabToChooseItWith) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ASSERT_NE(d.WaitForFrame(), nullptr);
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("a quote list", [&] { return (list = ListWithMostTabs(d)) != nullptr; }));
        e2e::quotelist::ChooseFromRowMenu(d, list, 1, "N10", true);
        TAdjTitle* editor = nullptr;
        ASSERT_TRUE(d.WaitFor("the column editor", [&] { return (editor = d.Find<TAdjTitle>()) != nullptr; }));
        ASSERT_EQ(d.Ui([&] { return editor->XPTabControl1->Tabs().size(); }), kColumnLayoutCount);

        auto chooseEveryTab = [&](const std::string& shot) {
            const std::vector<std::string> hidden = d.Ui([&] { return TabsOutOfReach(editor); });
            EXPECT_TRUE(hidden.empty()) << hidden.size() << " tabs out of reach, the first: " << hidden[0] << " "
                                        << d.SaveShot(editor, shot);
            for (int i = kColumnLayoutCount - 1; i >= 0; --i) {
                const QPoint at = d.Ui([&] {
                    const plat::Rect r = editor->XPTabControl1->TabRect(i);
                    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                });
                d.Click(editor->XPTabControl1, at);
                EXPECT_EQ(d.Ui([&] { return editor->XPTabControl1->TabIndex(); }), i) << "tab " << i + 1;
                EXPECT_EQ(d.Ui([&] { return editor->Edit4->text(); }),
                          d.Ui([&] { return editor->XPTabControl1->Tabs()[i]; }))
                    << "the name of layout " << i + 1;
            }
            // The layout's own controls stand below the tabs, on the tab control's page.
            EXPECT_TRUE(d.Ui([&] {
                const plat::Rect page = editor->XPTabControl1->DisplayRect();
                const QRect pageArea(editor->XPTabControl1->mapTo(editor, QPoint(page.left, page.top)),
                                     QSize(page.right - page.left, page.bottom - page.top));
                for (QWidget* w : {static_cast<QWidget*>(editor->Edit4), static_cast<QWidget*>(editor->ListBox1),
                                   static_cast<QWidget*>(editor->ListBox2), static_cast<QWidget*>(editor->Edit2)})
                    if (!pageArea.contains(QRect(w->mapTo(editor, QPoint(0, 0)), w->size()))) return false;
                return true;
            })) << "the page below the tabs holds the layout's controls " << d.SaveShot(editor, shot);
            d.SaveShot(editor, shot);
        };
        chooseEveryTab("column_editor_tabs");

        // The first layout renamed with eight characters, as many as the name box takes; the name keeps
        // its first 15 bytes, seven of them.
        d.Ui([&] {
            editor->Edit4->selectAll();
            return 0;
        });
        d.Type(editor->Edit4, QString::fromUtf8("期权合约报价栏目"));
        ASSERT_EQ(d.Ui([&] { return editor->XPTabControl1->Tabs()[0]; }), QString::fromUtf8("期权合约报价栏"));
        chooseEveryTab("column_editor_long_name");
        d.Click(editor->Button2);
        EXPECT_TRUE(d.WaitFor("the editor closed", [&] { return d.Find<TAdjTitle>() == nullptr; }));
    });
}

// 板块 → 指数板块 → 沪深300 (a block of the server's block types) shows the layout of the index's shares,
// "沪深 300", not the futures layout of market 0; a product block of 品种板块 keeps the futures layout.
E2E_TEST(FactoryLayoutsE2e, ABlockOfTheServersTypesTakesTheLayoutOfItsSecurities) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* f = LogInOnAWideFrame(d, 1600);
        ASSERT_NE(f, nullptr);
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("a quote list with tabs", [&] { return (list = ListWithMostTabs(d)) != nullptr; }));
        struct Case {
            std::vector<std::string> menu;
            int layout;
        };
        for (const Case& c : {Case{{"板块", "指数板块", "沪深300"}, 10}, Case{{"板块", "品种板块", "有色金属"}, 0}}) {
            SCOPED_TRACE(c.menu.back());
            d.Click(list->DrawGrid1, d.Ui([&] { return QPoint(30, list->DrawGrid1->RowTop(1) + 4); }));
            ASSERT_TRUE(d.ChooseMenuItem(f, c.menu));
            ASSERT_TRUE(d.WaitFor("the list showing the block", [&] {
                return list->currentBlock && list->currentBlock->kind == BLOCK_TYPED &&
                       e2e::quotelist::BlockName(*list->currentBlock) == c.menu.back() && list->rowCount > 0;
            }));
            EXPECT_EQ(d.Ui([&] { return GetColumnLayoutIndex(list->currentBlock); }), c.layout);
            d.Ui([&] {
                const ColumnLayout& want = ColumnLayoutTable->Get(c.layout);
                EXPECT_EQ(static_cast<int>(list->attr.columnCount), want.columnCount);
                for (int i = 0; i < want.columnCount && i < static_cast<int>(list->attr.columnCount); ++i)
                    EXPECT_EQ(list->attr.columnIds[i], want.ids[i]) << "column " << i;
                return 0;
            });
        }
        d.SaveShot(list, "layout_of_a_typed_block");
    });
}
