// The exchanges' classes as a user meets them: the 板块 menu lists each exchange's groups of products
// (上期有色金属, 大商黑色系 …), a group opens as a quote list of its contracts, and the overlay picker's
// block tree names them alike; no class shows the market table's own name of it.
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "OnScreen.h"
#include "QuoteListSteps.h"

#include "chart/Techfm.h"
#include "foundation/ColumnMenu.h"
#include "mainframe/Mainform.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/MarketData.h"
#include "platform/Text.h"
#include "quotelist/Reptform.h"
#include "quotelist/Selstock.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QTreeWidgetItemIterator>

namespace {

using namespace e2e::chart;
using e2e::quotelist::ListShowing;

constexpr int kDaySession = 100500;

// A name as the market table spells a class: letters and digits only ("SQS1", "SHSE2").
bool LooksLikeAClassName(const QString& text) {
    static const QRegularExpression code(QStringLiteral("^[A-Za-z]+[0-9]*$"));
    return code.match(text).hasMatch();
}

// The captions of the open menu that holds an item with the caption given (UI thread).
QStringList OpenMenuHolding(const QString& caption, QMenu** menu) {
    for (QWidget* w : e2e::Driver::AllWidgets())
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) {
            QStringList items;
            for (QAction* a : m->actions())
                if (a->isVisible() && !a->isSeparator()) items << a->text();
            if (items.contains(caption)) {
                *menu = m;
                return items;
            }
        }
    return {};
}

} // namespace

E2E_TEST(BlockMenus, ClassesShowTheExchangesGroupsOfProducts) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);

        // 板块 → 国内期货 → 上海期货交易所: the whole market and the exchange's groups.
        ASSERT_TRUE(d.ChooseMenuItem(f, {"板块", "国内期货", "上海期货交易所"}));
        QMenu* shfe = nullptr;
        QStringList items;
        ASSERT_TRUE(d.WaitFor("the exchange's menu open", [&] {
            items = OpenMenuHolding(QStringLiteral("上期有色金属"), &shfe);
            return !items.isEmpty();
        }));
        EXPECT_EQ(items, (QStringList{QStringLiteral("所有品种"), QStringLiteral("上期有色金属"),
                                      QStringLiteral("上期贵金属"), QStringLiteral("上期黑色系"),
                                      QStringLiteral("上期能源化工")}));
        d.SaveShot(shfe, "block_menu_shfe");
        // Every exchange's menu in the tree: groups, never the market table's class names.
        const QStringList all = d.Ui([&] {
            QStringList captions;
            std::function<void(QMenu*)> walk = [&](QMenu* m) {
                for (QAction* a : m->actions()) {
                    if (a->isSeparator()) continue;
                    if (a->menu())
                        walk(a->menu());
                    else
                        captions << a->text();
                }
            };
            walk(f->N2);
            return captions;
        });
        EXPECT_TRUE(all.contains(QStringLiteral("大商黑色系")));
        EXPECT_TRUE(all.contains(QStringLiteral("郑商能源化工")));
        EXPECT_TRUE(all.contains(QStringLiteral("中金国债期货")));
        EXPECT_TRUE(all.contains(QStringLiteral("沪市A股")));
        for (const QString& caption : all)
            EXPECT_FALSE(LooksLikeAClassName(caption)) << caption.toStdString();
        for (int i = 0; i < 4; ++i)
            d.Ui([&] {
                for (QWidget* w : e2e::Driver::AllWidgets())
                    if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) m->close();
                return 0;
            });

        // A group opens as a quote list of the group's contracts: iron ore, coke and coking coal.
        ASSERT_TRUE(d.ChooseMenuItem(f, {"板块", "国内期货", "大连商品期交所", "大商黑色系"}));
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("a quote list of 大商黑色系", [&] {
            list = ListShowing(d, "大商黑色系");
            return list != nullptr && list->rowCount > 1;
        }));
        const std::set<std::string> products = d.Ui([&] {
            std::set<std::string> out;
            for (int i = 0; i < list->currentBlock->Count(); ++i) {
                const BLOCKMEMBER& m = list->currentBlock->members[i];
                const STKINFO* info = STKPTR(m.market, m.cls, m.index).GetInfo();
                std::string code(info->code, strnlen(info->code, sizeof(info->code)));
                out.insert(code.substr(0, code.find_first_of("0123456789")));
            }
            return out;
        });
        EXPECT_EQ(products, (std::set<std::string>{"I", "J", "JM"}));
        d.SaveShot(f, "block_list_dce_ferrous");

        // The overlay picker's block tree: the same groups under the exchange.
        STKPTR charted{};
        TTechForm* v = OpenDayChartOfAFuturesRow(d, f, &charted);
        ASSERT_NE(v, nullptr);
        d.KeyLater(v, Qt::Key_O, Qt::ControlModifier);
        TSelStockDlg* picker = nullptr;
        ASSERT_TRUE(
            d.WaitFor("the overlay picker", [&] { return (picker = d.Find<TSelStockDlg>()) != nullptr; }));
        const QStringList shfeNodes = d.Ui([&] {
            QStringList out;
            for (QTreeWidgetItemIterator it(picker->XPTreeView1); *it; ++it) {
                QTreeWidgetItem* item = *it;
                if (item->text(0) == QStringLiteral("上海期货交易所") && item->parent() &&
                    item->parent()->text(0) == QStringLiteral("国内期货")) {
                    for (int i = 0; i < item->childCount(); ++i)
                        out << item->child(i)->text(0);
                    picker->XPTreeView1->expandItem(item);
                    picker->XPTreeView1->setCurrentItem(item->child(1));
                    picker->XPTreeView1->scrollToItem(item->child(item->childCount() - 1));
                }
            }
            return out;
        });
        EXPECT_EQ(shfeNodes, items);
        const QStringList nodes = d.Ui([&] {
            QStringList out;
            for (QTreeWidgetItemIterator it(picker->XPTreeView1); *it; ++it)
                out << (*it)->text(0);
            return out;
        });
        for (const QString& node : nodes)
            EXPECT_FALSE(LooksLikeAClassName(node)) << node.toStdString();
        d.SaveShot(picker, "overlay_picker_groups");
        d.Click(picker->Button2);
    });
}

// A block of a drop-down group (品种板块, the server's block types) opens from the 板块 menu as a "^" tab;
// a click on that tab, selected, offers the group's blocks with the shown one checked, and the one
// chosen takes the tab. The program asks for the types' block lists again at every login: the lists the
// program folder holds from the last one must come back whole.
E2E_TEST(BlockMenus, ADropDownGroupsTabOffersItsBlocks) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.ChooseMenuItem(f, {"板块", "品种板块", "有色金属"}));
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("a quote list of 有色金属", [&] {
            list = ListShowing(d, "有色金属");
            return list != nullptr && list->rowCount > 1;
        }));
        const int tab = d.Ui([&] { return list->Tabs->TabIndex(); });
        ASSERT_GE(tab, 0);
        EXPECT_EQ(d.Ui([&] { return list->Tabs->Tabs[tab]; }), QStringLiteral("^有色金属"));
        const QPoint onTab = d.Ui([&] {
            plat::Rect r{};
            list->Tabs->GetItemRect(tab, &r);
            return QPoint(r.left + 6, list->Tabs->height() / 2);
        });
        d.ClickLater(list->Tabs, onTab);
        CColumnMenu* menu = nullptr;
        ASSERT_TRUE(d.WaitFor("the group's blocks offered", [&] { return (menu = d.Find<CColumnMenu>()) != nullptr; }));
        const QStringList names = d.Ui([&] {
            QStringList out;
            for (int i = 0; i < menu->Count(); ++i)
                out << menu->ItemText(i) + (menu->ItemChecked(i) ? QStringLiteral("✓") : QString());
            return out;
        });
        EXPECT_EQ(names, (QStringList{QStringLiteral("有色金属✓"), QStringLiteral("贵金属"), QStringLiteral("黑色系"),
                                      QStringLiteral("能源化工"), QStringLiteral("农产品"),
                                      QStringLiteral("股指期货"), QStringLiteral("国债期货")}));
        d.SaveShot(menu, "drop_down_group_menu");
        d.Click(menu, d.Ui([&] { return menu->ItemRect(2).center(); }));
        ASSERT_TRUE(d.WaitFor("黑色系 in the tab", [&] {
            return ListShowing(d, "黑色系") == list && list->Tabs->Tabs[tab] == QStringLiteral("^黑色系") &&
                   list->rowCount > 1;
        }));
        // The window shows the tab's new caption at once, not only when the strip is next painted.
        const QRect tabArea = d.Ui([&] {
            plat::Rect r{};
            list->Tabs->GetItemRect(tab, &r);
            return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
        });
        EXPECT_TRUE(d.WaitFor(
            "the tab's new caption on the screen",
            [&] {
                const QImage shown = e2e::OnScreen(list->Tabs).copy(tabArea);
                const QImage painted =
                    list->Tabs->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(tabArea);
                return shown == painted;
            },
            3000))
            << d.Ui([&] { return e2e::OnScreen(list->Tabs).save(QString::fromStdString(e2e::ShotsFolder() + "/drop_down_group_tab_on_screen.png")); });
        d.SaveShot(f, "drop_down_group_chosen");
    });
}

namespace {

// The rectangles on the screen of the items of the open menu that shows the blocks named, in their order;
// empty while no open menu shows them all (UI thread).
std::vector<QRect> ShownItems(const QStringList& names, QWidget** shown) {
    std::vector<QRect> out;
    for (QWidget* w : e2e::Driver::AllWidgets()) {
        if (!w->isVisible()) continue;
        out.clear();
        if (auto* m = qobject_cast<QMenu*>(w)) {
            for (const QString& name : names)
                for (QAction* a : m->actions())
                    if (a->isVisible() && a->text() == name)
                        out.push_back(m->actionGeometry(a).translated(m->mapToGlobal(QPoint(0, 0))));
        } else if (auto* c = dynamic_cast<CColumnMenu*>(w)) {
            for (int i = 0; i < c->Count() && i < names.size(); ++i)
                if (c->ItemText(i) == names[i]) out.push_back(c->ItemRect(i).translated(c->mapToGlobal(QPoint(0, 0))));
        }
        if (out.size() == static_cast<size_t>(names.size())) {
            *shown = w;
            return out;
        }
    }
    out.clear();
    return out;
}

// Items 17, 33, 49 ... start a column at the top, right of the one before; the others run down below it.
void ExpectColumnsOfSixteen(const std::vector<QRect>& items, const std::string& menu) {
    for (size_t i = 1; i < items.size(); ++i) {
        if (i % 16 == 0) {
            EXPECT_EQ(items[i].top(), items[0].top()) << menu << ": item " << i + 1 << " starts a column";
            EXPECT_GT(items[i].left(), items[i - 1].right()) << menu << ": item " << i + 1;
        } else {
            EXPECT_EQ(items[i].left(), items[i - 1].left()) << menu << ": item " << i + 1 << " in the column";
            EXPECT_GT(items[i].top(), items[i - 1].top()) << menu << ": item " << i + 1;
        }
    }
}

} // namespace

// A drop-down group of more blocks than a column holds (商品板块, a block of each commodity product): the 板块
// menu shows its blocks in columns of sixteen, a block chosen there opens in a quote list, and the block
// menu of the group's tab shows them in the same columns.
E2E_TEST(BlockMenus, AGroupOfManyBlocksShowsThemInColumnsOfSixteen) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        const QStringList blocks = d.Ui([] {
            QStringList out;
            if (const BLOCKGROUP* g = TBlockGroup::FindGroupByType(3))
                for (int i = 0; i < g->count; ++i)
                    if (const BLOCKINFO* b = TBlockGroup::FindBlock(g->blockIds[i]); b && b->kind == BLOCK_TYPED)
                        out << QString::fromStdString(plat::GbkToUtf8(std::string(b->name, strnlen(b->name, sizeof b->name))));
            return out;
        });
        ASSERT_GT(blocks.size(), 32) << "a block of each commodity product";

        ASSERT_TRUE(d.ChooseMenuItem(f, {"板块", "商品板块"}));
        QWidget* shown = nullptr;
        std::vector<QRect> items;
        ASSERT_TRUE(d.WaitFor("the group's blocks shown", [&] { return !(items = ShownItems(blocks, &shown)).empty(); }));
        ExpectColumnsOfSixteen(items, "板块 > 商品板块");
        d.SaveShot(d.Ui([&] { return shown->window(); }), "block_menu_columns");
        {
            // The whole 板块 menu beside it, as the screen shows the two.
            const QRect both = d.Ui([&] {
                QRect r = shown->window()->frameGeometry();
                for (QWidget* w : e2e::Driver::AllWidgets())
                    if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) r |= m->frameGeometry();
                return r;
            });
            d.Ui([&] {
                return f->screen()->grabWindow(0, both.x(), both.y(), both.width(), both.height())
                    .save(QString::fromStdString(e2e::ShotsFolder() + "/block_menu_columns_screen.png"));
            });
        }

        // The first block of the second column opens in a quote list.
        ASSERT_TRUE(d.Ui([&] { return e2e::ClickOpenMenuItem(blocks[16], false); }));
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("a quote list of " + blocks[16].toStdString(), [&] {
            list = ListShowing(d, blocks[16].toStdString());
            return list != nullptr && list->rowCount > 1;
        }));
        const int tab = d.Ui([&] { return list->Tabs->TabIndex(); });
        ASSERT_GE(tab, 0);
        EXPECT_EQ(d.Ui([&] { return list->Tabs->Tabs[tab]; }), "^" + blocks[16]);

        // The selected tab offers the group's blocks in the same columns; the one chosen takes the tab.
        const QPoint onTab = d.Ui([&] {
            plat::Rect r{};
            list->Tabs->GetItemRect(tab, &r);
            return QPoint(r.left + 6, list->Tabs->height() / 2);
        });
        d.ClickLater(list->Tabs, onTab);
        CColumnMenu* menu = nullptr;
        ASSERT_TRUE(d.WaitFor("the group's blocks offered", [&] { return (menu = d.Find<CColumnMenu>()) != nullptr; }));
        items = d.Ui([&] { return ShownItems(blocks, &shown); });
        ASSERT_EQ(items.size(), static_cast<size_t>(blocks.size()));
        ExpectColumnsOfSixteen(items, "the tab's block menu");
        EXPECT_TRUE(d.Ui([&] { return menu->ItemChecked(16); })) << "the block shown is checked";
        d.SaveShot(menu, "tab_block_menu_columns");
        d.Click(menu, d.Ui([&] { return menu->ItemRect(32).center(); }));
        ASSERT_TRUE(d.WaitFor(blocks[32].toStdString() + " in the tab", [&] {
            return ListShowing(d, blocks[32].toStdString()) == list && list->Tabs->Tabs[tab] == "^" + blocks[32] &&
                   list->rowCount > 1;
        }));
    });
}
