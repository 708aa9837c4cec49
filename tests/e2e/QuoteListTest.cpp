// End-to-end: the keyboard search typed over the futures list opens the contract's chart in the active
// pane; the user block dialogs create, change and delete a block with the block file checked after each;
// Enter in the member editor's code box adds a contract; PageDown to the next product.
#include "E2eHarness.h"
#include "QuoteListSteps.h"
#include "controls/Xpstringgrid.h"
#include "foundation/UtilData.h"
#include "mainframe/Mainform.h"
#include "mainframe/Sethotkey.h"
#include "marketdata/BlockGroup.h"
#include "platform/Text.h"
#include "quotelist/Editblock.h"
#include "quotelist/Reptform.h"
#include "quotelist/Smtkb.h"
#include "views/Mvmain.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTreeWidget>

namespace {

TReport* FuturesList(e2e::Driver& d) {
    for (TMultiViewChild* p : d.Panes()) {
        auto* r = dynamic_cast<TReport*>(p);
        if (!r || !r->isVisible() || !r->currentBlock || r->rowCount < 3) continue;
        const int m = r->currentBlock->market;
        if (m >= 0 && m < GetMarketCount() && MarketTable.markets[m]->info.marketType == MARKET_TYPE_FUTURES)
            return r;
    }
    return nullptr;
}

std::string CodeOf(const STKPTR& s) {
    const STKINFO* info = s.GetInfo();
    return info ? std::string(info->code, strnlen(info->code, sizeof info->code)) : std::string();
}

std::string Utf8(const QString& s) {
    return s.toStdString();
}

template <class T> T* WaitModal(e2e::Driver& d, const std::string& what) {
    T* w = nullptr;
    d.WaitFor(what, [&] { return (w = dynamic_cast<T*>(QApplication::activeModalWidget())) != nullptr; });
    return w;
}

// Answers the message box on top with its first button (Yes / OK).
void AnswerMessage(e2e::Driver& d) {
    QMessageBox* box = WaitModal<QMessageBox>(d, "a message box");
    if (box) d.Click(d.Ui([&] { return static_cast<QWidget*>(box->buttons().front()); }));
}

// Clicks, in the member editor's tree, the first futures block of two contracts or more; its node (null,
// with a failure, when there is none) once its contracts are the candidates.
QTreeWidgetItem* PickFuturesBlockNode(e2e::Driver& d, TModiBk* editor) {
    QTreeWidgetItem* node = d.Ui([&]() -> QTreeWidgetItem* {
        editor->XPTreeView1->expandAll();
        for (QTreeWidgetItemIterator it(editor->XPTreeView1); *it; ++it)
            if (BLOCKINFO* b = TBlockGroup::FindBlock((*it)->data(0, Qt::UserRole).toInt());
                b && b->Count() >= 2 && b->market >= 0 &&
                MarketTable.markets[b->market]->info.marketType == MARKET_TYPE_FUTURES)
                return *it;
        return nullptr;
    });
    EXPECT_NE(node, nullptr) << "a futures block in the tree";
    if (!node) return nullptr;
    d.Click(editor->XPTreeView1->viewport(), d.Ui([&] { return editor->XPTreeView1->visualItemRect(node).center(); }));
    if (!d.WaitFor("the block's contracts as candidates", [&] { return editor->ListBox2->count() >= 2; }))
        return nullptr;
    return node;
}

// Logs in and waits for the futures list; null (and a failure) when it does not come.
TReport* LogInToTheFuturesList(e2e::Driver& d, TMFrame** f) {
    d.Login("demo", "demo123");
    if (!(*f = d.WaitForFrame())) return nullptr;
    TReport* list = nullptr;
    d.WaitFor("the futures list", [&] { return (list = FuturesList(d)) != nullptr; });
    return list;
}

} // namespace

E2E_TEST(QuoteListE2e, KeyboardSearchOverTheListOpensTheTypedContract) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* f = nullptr;
        TReport* list = LogInToTheFuturesList(d, &f);
        ASSERT_NE(list, nullptr);
        const STKPTR target = d.Ui([&] { return RowStock(list->rows[2]); });
        const std::string code = d.Ui([&] { return CodeOf(target); });
        ASSERT_GE(code.size(), 3u);
        d.Click(list->DrawGrid1, d.Ui([&] { return QPoint(30, list->DrawGrid1->RowTop(1) + 4); }));

        // Nothing matches: one blank row, the list disabled, Enter leaves the pop-up open.
        d.TypeLater(list->DrawGrid1, QStringLiteral("q"));
        TSmartKB* kb = nullptr;
        ASSERT_TRUE(d.WaitFor("the keyboard search", [&] {
            kb = KeyboardSearchPopup();
            return kb && kb->isVisible() && kb->Edit1->text() == QStringLiteral("q");
        }));
        d.Type(kb->Edit1, QStringLiteral("zzzx"));
        EXPECT_TRUE(d.Ui([&] { return !kb->DrawGrid1->isEnabled() && kb->found.entries.empty(); }));
        d.Key(kb->Edit1, Qt::Key_Return);
        EXPECT_TRUE(d.Ui([&] { return kb->isVisible() && kb->Edit1->text().isEmpty(); }));
        d.Key(kb->Edit1, Qt::Key_Escape);
        ASSERT_TRUE(d.WaitFor("the search closed", [&] { return !kb->isVisible(); }));

        // The contract's code: it is listed first; Enter shows its chart in the active pane.
        d.TypeLater(list->DrawGrid1, QString::fromStdString(code.substr(0, 1)));
        ASSERT_TRUE(d.WaitFor("the keyboard search again", [&] { return kb->isVisible(); }));
        d.Type(kb->Edit1, QString::fromStdString(code.substr(1)));
        ASSERT_TRUE(d.WaitFor("the contract first in the list", [&] {
            return !kb->found.stocks.empty() && kb->found.entries.front().kind == SMART_STOCK &&
                   CodeOf(STKPTR(&kb->found.stocks[kb->found.entries.front().index])) == code;
        })) << d.Ui([&] {
            std::string out = "typed " + Utf8(kb->Edit1->text()) + ", code " + code + ", " +
                              std::to_string(kb->found.entries.size()) + " entries:";
            for (const SmartEntry& e : kb->found.entries)
                out += " " + std::to_string(e.kind) + "/" + std::to_string(e.index);
            for (const STKINFO& i : kb->found.stocks)
                out += " " + CodeOf(STKPTR(&i));
            return out;
        });
        d.SaveShot(kb, "keyboard_search");
        d.Key(kb->Edit1, Qt::Key_Return);
        ASSERT_TRUE(d.WaitFor("a chart of the typed contract", [&] {
            for (TMultiViewChild* p : d.Panes())
                if ((p->attr.viewType == VIEW_TYPE_TECH || p->attr.viewType == VIEW_TYPE_TREND) && p->ready &&
                    p->attr.stock.market == target.market && p->attr.stock.index == target.index)
                    return true;
            return false;
        }));
        d.SaveShot(f, "keyboard_search_chart");
    });
}

E2E_TEST(QuoteListE2e, UserBlocksAreCreatedChangedAndDeletedThroughTheBlockDialogs) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.WaitFor("the futures list", [&] { return FuturesList(d) != nullptr; }));
        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "板块设置(&B)"}));
        TEdtBlk* blocks = WaitModal<TEdtBlk>(d, "the block list");
        ASSERT_NE(blocks, nullptr);
        EXPECT_EQ(Utf8(d.Ui([&] { return blocks->windowTitle(); })), "编辑板块");
        auto button = [&](QWidget* dlg, const char* name) {
            return d.Ui([&] { return dlg->findChild<QPushButton*>(QString::fromUtf8(name)); });
        };

        // 新建: a block of the first futures block's first two contracts, named 测试板块.
        d.ClickLater(button(blocks, "Button3"));
        TModiBk* editor = WaitModal<TModiBk>(d, "the member editor");
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(PickFuturesBlockNode(d, editor), nullptr);
        for (int i = 0; i < 2; ++i) {
            d.Click(editor->ListBox2->viewport(), d.Ui([&] {
                return editor->ListBox2->visualItemRect(editor->ListBox2->item(i)).center();
            }));
            d.Click(button(editor, "Button2"));
        }
        EXPECT_EQ(d.Ui([&] { return editor->ListBox1->count(); }), 2);
        d.Ui([&] {
            editor->Edit1->selectAll();
            return 0;
        });
        d.Type(editor->Edit1, QStringLiteral("测试板块"));
        d.SaveShot(editor, "block_member_editor");
        const std::vector<std::string> names = d.Ui([&] {
            return std::vector<std::string>{Utf8(editor->ListBox1->item(0)->text()),
                                            Utf8(editor->ListBox1->item(1)->text())};
        });
        d.Click(button(editor, "Button5"));
        ASSERT_TRUE(d.WaitFor("the new block listed", [&] {
            return blocks->ListBox1->count() > 0 &&
                   blocks->ListBox1->item(blocks->ListBox1->count() - 1)->text() ==
                       QStringLiteral("测试板块");
        }));
        const std::string gbkName = plat::Utf8ToGbk("测试板块");
        std::string file = s.ReadFile("user/blocks.ini");
        const size_t at = file.find("[" + gbkName + "]");
        ASSERT_NE(at, std::string::npos) << "the block file holds the new block";
        EXPECT_NE(file.find("I2=", at), std::string::npos) << "with two members";
        d.SaveShot(blocks, "block_list");

        // 修改: the second member moves up and the block is renamed.
        d.Ui([&] {
            blocks->ListBox1->setCurrentRow(blocks->ListBox1->count() - 1);
            return 0;
        });
        d.ClickLater(button(blocks, "Button4"));
        editor = WaitModal<TModiBk>(d, "the member editor of the block");
        ASSERT_NE(editor, nullptr);
        d.Click(editor->ListBox1->viewport(),
                d.Ui([&] { return editor->ListBox1->visualItemRect(editor->ListBox1->item(1)).center(); }));
        d.Click(button(editor, "Button7"));
        EXPECT_EQ(Utf8(d.Ui([&] { return editor->ListBox1->item(0)->text(); })), names[1]);
        d.Ui([&] {
            editor->Edit1->selectAll();
            return 0;
        });
        d.Type(editor->Edit1, QStringLiteral("测试二"));
        d.Click(button(editor, "Button5"));
        ASSERT_TRUE(d.WaitFor("the renamed block", [&] {
            return blocks->ListBox1->item(blocks->ListBox1->count() - 1)->text() == QStringLiteral("测试二");
        }));
        const std::string renamed = plat::Utf8ToGbk("测试二");
        file = s.ReadFile("user/blocks.ini");
        EXPECT_EQ(file.find("[" + gbkName + "]"), std::string::npos);
        ASSERT_NE(file.find("[" + renamed + "]"), std::string::npos);
        const BLOCKINFO* b = d.Ui([&] { return TBlockGroup::FindBlockByName(renamed.c_str()); });
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(d.Ui([&] {
            const STKINFO* i = STKPTR(b->members[0].market, b->members[0].cls, b->members[0].index).GetInfo();
            return plat::GbkToUtf8(std::string(i->name, strnlen(i->name, sizeof i->name)));
        }),
                  names[1]);

        // 修改 again: 删除 -> takes the member picked (the second) out of the block and its file.
        d.Ui([&] {
            blocks->ListBox1->setCurrentRow(blocks->ListBox1->count() - 1);
            return 0;
        });
        d.ClickLater(button(blocks, "Button4"));
        editor = WaitModal<TModiBk>(d, "the member editor for a removal");
        ASSERT_NE(editor, nullptr);
        d.Click(editor->ListBox1->viewport(),
                d.Ui([&] { return editor->ListBox1->visualItemRect(editor->ListBox1->item(1)).center(); }));
        d.Click(button(editor, "Button3"));
        ASSERT_EQ(d.Ui([&] { return editor->ListBox1->count(); }), 1);
        EXPECT_EQ(Utf8(d.Ui([&] { return editor->ListBox1->item(0)->text(); })), names[1]);
        d.Click(button(editor, "Button5"));
        ASSERT_TRUE(d.WaitFor("one member left in the block file", [&] {
            const std::string text = s.ReadFile("user/blocks.ini");
            const size_t section = text.find("[" + renamed + "]");
            if (section == std::string::npos) return false;
            const size_t next = text.find("\n[", section + 1);
            const std::string body = text.substr(section, next == std::string::npos ? std::string::npos : next - section);
            return body.find("I1=") != std::string::npos && body.find("I2=") == std::string::npos;
        })) << s.ReadFile("user/blocks.ini");
        EXPECT_EQ(d.Ui([&] { return TBlockGroup::FindBlockByName(renamed.c_str())->Count(); }), 1);

        // 删除 after the confirmation: the block leaves the file.
        d.ClickLater(button(blocks, "Button5"));
        AnswerMessage(d);
        ASSERT_TRUE(d.WaitFor("the block gone from the file", [&] {
            return s.ReadFile("user/blocks.ini").find("[" + renamed + "]") == std::string::npos;
        }));
        d.Click(button(blocks, "Button1"));
    });
}

// 热键定义: the user gives 添加板块, 加入自选 and 加入预警 keys of their own in the dialog's grid; the quote list's
// menu then shows those keys beside the three items.
E2E_TEST(QuoteListE2e, TheListsMenuShowsTheKeysTheUserGaveInTheHotKeyDialog) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* f = nullptr;
        TReport* list = LogInToTheFuturesList(d, &f);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "热键定义(&H)"}));
        TSetHotkeyDlg* dialog = WaitModal<TSetHotkeyDlg>(d, "the hot-key dialog");
        ASSERT_NE(dialog, nullptr);
        controls::TXPStringGrid* grid = dialog->XPStringGrid1;
        struct Change {
            int command;
            const char* typed;
            const char* caption;
        };
        const Change changes[] = {{63, "ctrl+alt+b", "添加板块      CTRL+ALT+B"},
                                  {65, "shift+f7", "加入自选      SHIFT+F7"},
                                  {81, "ctrl+shift+y", "加入预警      CTRL+SHIFT+Y"}};
        for (const Change& c : changes) {
            // The row of the command's key: click the key column of the top row, walk down to it, F2 edits.
            const int row = d.Ui([&] { return int{DisplaySettings.hotkeys[c.command - 1].row}; });
            const QPoint top = d.Ui([&] {
                const plat::Rect r = grid->CellRect(1, grid->TopRow());
                return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            });
            d.Click(grid, top);
            ASSERT_TRUE(d.WaitFor("the key column selected", [&] { return grid->Col() == 1; }));
            for (int guard = 0; guard < 100 && d.Ui([&] { return grid->Row(); }) != row; ++guard)
                d.Key(grid, d.Ui([&] { return grid->Row(); }) < row ? Qt::Key_Down : Qt::Key_Up);
            ASSERT_EQ(d.Ui([&] { return grid->Row(); }), row) << "command " << c.command;
            d.Key(grid, Qt::Key_F2);
            QLineEdit* editor = nullptr;
            ASSERT_TRUE(d.WaitFor("the cell's editor", [&] {
                return (editor = qobject_cast<QLineEdit*>(QApplication::focusWidget())) != nullptr;
            }));
            d.Key(editor, Qt::Key_A, Qt::ControlModifier);
            d.Type(editor, QString::fromUtf8(c.typed));
            d.Key(editor, Qt::Key_Return);
            EXPECT_TRUE(d.WaitFor("the typed key in the grid", [&] {
                return grid->Cells(1, row) == QString::fromUtf8(c.typed);
            }));
        }
        d.Click(dialog->XPButton1);
        ASSERT_TRUE(d.WaitFor("the dialog closed", [&] { return d.Find<TSetHotkeyDlg>() == nullptr; }));

        QMenu* menu = e2e::quotelist::OpenRowMenu(d, list, 2);
        ASSERT_NE(menu, nullptr);
        auto caption = [&](const char* item) {
            return d.Ui([&] {
                for (QAction* a : menu->actions())
                    if (a->objectName() == QLatin1String(item) ||
                        (a->menu() && a->menu()->objectName() == QLatin1String(item) + QLatin1String("Menu")))
                        return a->text().toStdString();
                return std::string("(none)");
            });
        };
        EXPECT_EQ(caption("N1"), changes[0].caption);
        EXPECT_EQ(caption("A1"), changes[1].caption);
        EXPECT_EQ(caption("N8"), changes[2].caption);
        d.SaveShot(menu, "list_menu_user_keys");
        d.Ui([&] {
            menu->hide();
            return 0;
        });
    });
}

// 商品代码 of the member editor: a code typed there and Enter put the one contract found into the block and
// empty the box; the editor stays open for the next code (the same code again adds nothing), and the block
// is made only with 确定.
E2E_TEST(QuoteListE2e, EnterInTheMemberEditorsCodeBoxAddsTheContractAndKeepsTheEditorOpen) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "板块设置(&B)"}));
        TEdtBlk* blocks = WaitModal<TEdtBlk>(d, "the block list");
        ASSERT_NE(blocks, nullptr);
        const int listed = d.Ui([&] { return blocks->ListBox1->count(); });
        d.ClickLater(d.Ui([&] { return blocks->findChild<QPushButton*>(QStringLiteral("Button3")); }));
        TModiBk* editor = WaitModal<TModiBk>(d, "the member editor");
        ASSERT_NE(editor, nullptr);
        // A futures block, then a code of it typed.
        QTreeWidgetItem* node = PickFuturesBlockNode(d, editor);
        ASSERT_NE(node, nullptr);
        const BLOCKINFO* b = d.Ui([&] { return TBlockGroup::FindBlock(node->data(0, Qt::UserRole).toInt()); });
        const QString code = QString::fromStdString(
            d.Ui([&] { return CodeOf(STKPTR(b->members[1].market, b->members[1].cls, b->members[1].index)); }));
        for (int round = 0; round < 2; ++round) {
            d.Click(editor->Edit2);
            d.Type(editor->Edit2, code);
            ASSERT_TRUE(d.WaitFor("one contract found", [&] { return editor->ListBox2->count() == 1; }));
            d.KeyLater(editor->Edit2, Qt::Key_Return);
            ASSERT_TRUE(d.WaitFor("the code box emptied", [&] { return editor->Edit2->text().isEmpty(); }));
            d.Sleep(300); // a dialog closed by the key would be gone by now
            ASSERT_EQ(d.Ui([&] { return QApplication::activeModalWidget(); }), editor)
                << "Enter in the code box closed the member editor";
            EXPECT_EQ(d.Ui([&] { return editor->ListBox1->count(); }), 1) << "round " << round;
        }
        EXPECT_EQ(d.Ui([&] { return blocks->ListBox1->count(); }), listed) << "no block before 确定";
        d.Click(d.Ui([&] { return editor->findChild<QPushButton*>(QStringLiteral("Button5")); }));
        ASSERT_TRUE(d.WaitFor("the new block listed", [&] { return blocks->ListBox1->count() == listed + 1; }));
        d.Click(d.Ui([&] { return blocks->findChild<QPushButton*>(QStringLiteral("Button1")); }));
    });
}

// With 市场翻页 (the next-product page keys) on, the list scrolled a row down with its scroll bar's arrow:
// PageDown picks the most active contract of the next product, which is in view while the product's
// later contracts are not, and brings it to the middle of the list.
E2E_TEST(QuoteListE2e, PageDownToAProductPartlyInViewBringsItsContractToTheMiddle) {
    e2e::Session s({.chinaTime = 101500});
    s.EditFile("cfg/defui.ini", [](std::string t) {
        const size_t at = t.find("[UI]\r\n");
        if (at != std::string::npos) t.insert(at + 6, "Property=256\r\n");
        return t;
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* f = nullptr;
        TReport* list = LogInToTheFuturesList(d, &f);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(d.Ui([&] { return (list->attr.propertyFlags & PROP_WHEEL_NEXT_PRODUCT) != 0; }));
        d.Click(list->DrawGrid1, d.Ui([&] { return QPoint(30, list->DrawGrid1->RowTop(1) + 4); }));
        // The product after the first one and the row PageDown is to choose in it.
        auto prefix = [&](int i) { return CodeOf(RowStock(list->rows[i])).substr(0, 4); };
        const int visible = d.Ui([&] { return list->DrawGrid1->VisibleRowCount(); });
        const auto [first, last] = d.Ui([&] {
            int a = 1;
            while (a < list->rowCount && prefix(a) == prefix(0))
                ++a;
            int b = a;
            while (b + 1 < list->rowCount && prefix(b + 1) == prefix(a))
                ++b;
            return std::pair<int, int>(a + 1, b + 1); // grid rows
        });
        ASSERT_LT(first, visible) << "the next product starts in view";
        ASSERT_GE(last, visible + 1) << "and ends out of view";
        // One row down with the scroll bar's lower arrow: the product's first contract stays in view.
        QWidget* bar = list->ScrollBar2;
        d.Click(bar, d.Ui([&] { return QPoint(bar->width() / 2, bar->height() - 4); }));
        ASSERT_TRUE(d.WaitFor("one row scrolled", [&] { return list->DrawGrid1->TopRow() == 2; }));
        d.Key(list->DrawGrid1, Qt::Key_PageDown);
        const int chosen = d.Ui([&] { return list->DrawGrid1->Row(); });
        ASSERT_GE(chosen, first);
        ASSERT_LE(chosen, last);
        EXPECT_EQ(d.Ui([&] { return list->DrawGrid1->TopRow(); }), std::max(1, chosen - visible / 2));
        d.SaveShot(list, "list_next_product_in_the_middle");
    });
}
