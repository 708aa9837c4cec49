// The exchanges' classes as a user meets them: the 板块 menu lists each exchange's groups of products
// (上期有色金属, 大商黑色系 …), a group opens as a quote list of its contracts, and the overlay picker's
// block tree names them alike; no class shows the market table's own name of it.
#include "ChartSteps.h"
#include "E2eHarness.h"

#include "chart/Techfm.h"
#include "mainframe/Mainform.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/MarketData.h"
#include "platform/Text.h"
#include "quotelist/Reptform.h"
#include "quotelist/Selstock.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QTreeWidgetItemIterator>

namespace {

using namespace e2e::chart;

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

TReport* ListShowing(e2e::Driver& d, const std::string& blockUtf8) {
    for (TMultiViewChild* p : d.Panes())
        if (auto* r = dynamic_cast<TReport*>(p);
            r && r->isVisible() && r->currentBlock &&
            plat::GbkToUtf8(std::string(r->currentBlock->name,
                                        strnlen(r->currentBlock->name, sizeof(r->currentBlock->name)))) ==
                blockUtf8)
            return r;
    return nullptr;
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
