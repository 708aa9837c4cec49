// Every text whole, at the screen sizes users have: the main window, the display options (each page),
// the docked trading panel and the dialogs a user opens from the lists, the charts and the trading panel,
// at 1280x800 and 1600x1000, each checked for labels, buttons, check boxes and column titles that are cut
// or covered, with a picture of each. The docked trading panel grows when the bar above it is dragged up,
// and keeps its height for the next start.
#include "ChartMenuSteps.h"
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "QuoteListSteps.h"
#include "TextFit.h"
#include "TradingSteps.h"

#include "chart/Techfm.h"
#include "controls/Xplistbox.h"
#include "formula/Indexparam.h"
#include "formula/Qzindex.h"
#include "formula/Indexrefline.h"
#include "info/Alarmodi.h"
#include "network/gui/Clntrght.h"
#include "mainframe/Mainform.h"
#include "mainframe/Quoteoption.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "quotelist/Selstock.h"
#include "trading/connection/TradePanelForm.h"
#include "trading/connection/Tojidlg.h"
#include "trading/orders/ConditionOrderDialog.h"
#include "trading/orders/OptionDlg.h"
#include "views/PageBar.h"

#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QTreeWidget>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <string>

namespace {

using namespace e2e::trading;

struct ScreenSize {
    int width, height;
};
constexpr ScreenSize kSizes[] = {{1280, 800}, {1600, 1000}};

std::string SizeName(const ScreenSize& z) {
    return std::to_string(z.width) + "x" + std::to_string(z.height);
}

// The frame as the user leaves it after sizing it.
void SizeFrame(e2e::Driver& d, TMFrame* f, const ScreenSize& z) {
    d.Ui([&] {
        f->showNormal();
        f->setGeometry(0, 0, z.width, z.height);
        return 0;
    });
    d.WaitFor("the frame sized", [&] { return f->width() == z.width && f->height() == z.height; });
}

// The faults of a window, with its picture saved.
void ExpectWhole(e2e::Driver& d, QWidget* w, const std::string& name) {
    d.SaveShot(w, "layout_" + name);
    const std::vector<e2e::TextFault> faults = d.Ui([&] { return e2e::TextFaults(w); });
    EXPECT_TRUE(faults.empty()) << name << ":\n" << e2e::Describe(faults);
}

// A window of the table: opened from the frame, checked, closed.
struct WindowCase {
    const char* name;
    std::function<void(e2e::Driver&, TMFrame*, const std::string& size)> walk;
};

void OptionsPages(e2e::Driver& d, TMFrame* f, const std::string& size) {
    ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "选项(&O)"}));
    TQuoteOptionDlg* dialog = nullptr;
    ASSERT_TRUE(d.WaitFor("the display options", [&] { return (dialog = d.Find<TQuoteOptionDlg>()) != nullptr; }));
    for (int page = 0; page < 4; ++page) {
        QListWidget* list = dialog->XPListBox1;
        const QRect r = d.Ui([&] { return list->visualItemRect(list->item(page)); });
        d.Click(list->viewport(), r.center());
        ExpectWhole(d, dialog, "options_page" + std::to_string(page) + "_" + size);
    }
    d.Key(dialog, Qt::Key_Escape);
    ASSERT_TRUE(d.WaitFor("the options closed", [&] { return d.Find<TQuoteOptionDlg>() == nullptr; }));
}

void MainWindow(e2e::Driver& d, TMFrame* f, const std::string& size) {
    ExpectWhole(d, f, "frame_" + size);
    // The page bar's captions are drawn by the bar: each button is wide (or, upright, tall) enough.
    const std::vector<std::string> cut = d.Ui([&] {
        std::vector<std::string> out;
        const QFontMetrics fm(f->PageBar->font());
        for (const TPageBar::Button& b : f->PageBar->Buttons()) {
            if (b.rect.isEmpty()) continue;
            const QString t = QString::fromStdString(plat::GbkToUtf8(b.caption));
            if (f->PageBar->Vertical() ? !f->PageBar->CaptionFits(b, false) : fm.horizontalAdvance(t) + 4 > b.rect.width())
                out.push_back(t.toStdString());
        }
        const QString other = QString::fromStdString(plat::GbkToUtf8(f->PageBar->Other().caption));
        if (!f->PageBar->Other().rect.isEmpty() && !f->PageBar->CaptionFits(f->PageBar->Other(), true))
            out.push_back(other.toStdString());
        return out;
    });
    for (const std::string& c : cut) ADD_FAILURE() << "page bar caption cut: " << c;
}

const WindowCase kWindows[] = {
    {"main window", MainWindow},
    {"display options", OptionsPages},
};

// ---- the dialogs

// The modal window of type T on screen, else null (UI thread).
template <class T> T* Modal() {
    return dynamic_cast<T*>(QApplication::activeModalWidget());
}

// A dialog checked as it first shows, then page by page through each of its tab sets.
void ExpectDialogWhole(e2e::Driver& d, QWidget* dialog, const std::string& name) {
    ExpectWhole(d, dialog, name);
    const QList<QTabWidget*> tabSets = d.Ui([&] { return dialog->findChildren<QTabWidget*>(); });
    for (qsizetype t = 0; t < tabSets.size(); ++t) {
        QTabWidget* tabs = tabSets[t];
        if (!d.Ui([&] { return tabs->isVisible(); })) continue;
        const int count = d.Ui([&] { return tabs->count(); });
        for (int i = 0; i < count; ++i) {
            const QRect r = d.Ui([&] { return tabs->tabBar()->tabRect(i); });
            d.Click(tabs->tabBar(), r.center());
            ExpectWhole(d, dialog, name + "_tabs" + std::to_string(t) + "_" + std::to_string(i));
        }
    }
}

// Esc closes the modal dialog on screen.
void CloseModal(e2e::Driver& d, QWidget* dialog, const std::string& name) {
    d.Key(dialog, Qt::Key_Escape);
    EXPECT_TRUE(d.WaitFor(name + " closed", [] { return QApplication::activeModalWidget() == nullptr; }));
}

// Clicks a caption of the trading panel's navigation whose command opens a window of its own.
void NavigateLater(e2e::Driver& d, const char* caption) {
    auto* nav = Named<QTreeWidget>(d, "XPTreeView1");
    ASSERT_TRUE(nav);
    const QRect r = d.Ui([&] {
        QTreeWidgetItem* it = NavItem(nav, caption);
        return it ? nav->visualItemRect(it) : QRect();
    });
    ASSERT_FALSE(r.isNull()) << caption;
    d.ClickLater(nav->viewport(), r.center());
}

void ConditionOrderDialog(e2e::Driver& d, TMFrame*, const std::string& size) {
    // A contract of the futures list in the panel first: the dialog is for it.
    TReport* list = nullptr;
    ASSERT_TRUE(d.WaitFor("the futures list", [&] { return (list = e2e::chart::FuturesList(d)) != nullptr; }));
    d.Click(list->DrawGrid1, QPoint(40, d.Ui([&] { return list->DrawGrid1->RowTop(2) + 3; })));
    ASSERT_TRUE(d.WaitFor("a contract in the panel", [] { return !TradeView().Text(TradeCtl::ComboBox1001).empty(); }));
    d.ClickLater(Named<QPushButton>(d, "XPButton128"));
    TSetConditionOrderDlg* dialog = nullptr;
    ASSERT_TRUE(d.WaitFor("the condition-order dialog", [&] { return (dialog = Modal<TSetConditionOrderDlg>()); }));
    ExpectDialogWhole(d, dialog, "condition_order_" + size);
    // Its order section, shown by the button that widens it.
    if (!d.Ui([&] { return dialog->Advanced(); })) {
        d.Click(d.Ui([&] { return dialog->findChild<QPushButton*>("XPButton3"); }));
        ASSERT_TRUE(d.WaitFor("the order section", [&] { return dialog->Advanced(); }));
        ExpectDialogWhole(d, dialog, "condition_order_advanced_" + size);
    }
    CloseModal(d, dialog, "the condition-order dialog");
}

void TradingParameters(e2e::Driver& d, TMFrame*, const std::string& size) {
    NavigateLater(d, "参数设置");
    TOptionDlg* dialog = nullptr;
    ASSERT_TRUE(d.WaitFor("the trading parameters", [&] { return (dialog = Modal<TOptionDlg>()); }));
    ExpectDialogWhole(d, dialog, "trading_parameters_" + size);
    // Its pages, one by one through its own tab strip (自动止损止盈's sentence among them).
    QTabBar* tabs = d.Ui([&] { return dialog->findChild<QTabBar*>("XPTabControl1"); });
    ASSERT_NE(tabs, nullptr);
    const int count = d.Ui([&] { return tabs->count(); });
    for (int i = 1; i < count; ++i) {
        d.Click(tabs, d.Ui([&] { return tabs->tabRect(i).center(); }));
        ExpectWhole(d, dialog, "trading_parameters_page" + std::to_string(i) + "_" + size);
    }
    CloseModal(d, dialog, "the trading parameters");
}

void TradingReport(e2e::Driver& d, TMFrame*, const std::string& size) {
    NavigateLater(d, "交易统计");
    TTongJiDlg* dialog = nullptr;
    ASSERT_TRUE(d.WaitFor("the report window", [&] { return (dialog = TTongJiDlg::Current()) != nullptr; }));
    ExpectDialogWhole(d, dialog, "trading_report_" + size);
    d.Key(dialog, Qt::Key_Escape);
    EXPECT_TRUE(d.WaitFor("the report window closed", [] { return TTongJiDlg::Current() == nullptr; }));
}

void AlarmCondition(e2e::Driver& d, TMFrame*, const std::string& size) {
    TReport* list = nullptr;
    ASSERT_TRUE(d.WaitFor("the futures list", [&] { return (list = e2e::chart::FuturesList(d)) != nullptr; }));
    e2e::quotelist::ChooseFromRowMenu(d, list, 2, "N8", true);
    TModifyAlert* dialog = nullptr;
    ASSERT_TRUE(d.WaitFor("the alarm condition dialog", [&] { return (dialog = Modal<TModifyAlert>()); }));
    ExpectDialogWhole(d, dialog, "alarm_condition_" + size);
    CloseModal(d, dialog, "the alarm condition dialog");
}

// The K-line chart's dialogs: 参考线 and 指标参数 from its menus, the 商品叠加 picker from Ctrl+O; the pane
// goes back to its quote list afterwards.
void ChartDialogs(e2e::Driver& d, TMFrame* f, const std::string& size) {
    STKPTR picked{};
    TTechForm* v = e2e::chart::OpenDayChartOfAFuturesRow(d, f, &picked);
    ASSERT_NE(v, nullptr);
    ExpectWhole(d, f, "frame_with_chart_" + size);
    const QPoint inMain = d.Ui([&] {
        const plat::Rect& r = v->paneRects[0];
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    });
    ASSERT_TRUE(e2e::chart::ChooseTechMenuItem(d, v, inMain, {"技术分析", "参考线"}));
    TIndexRefLineDlg* lines = nullptr;
    ASSERT_TRUE(d.WaitFor("the reference lines", [&] { return (lines = Modal<TIndexRefLineDlg>()); }));
    ExpectDialogWhole(d, lines, "reference_lines_" + size);
    CloseModal(d, lines, "the reference lines");
    // The main pane's indicator picked by a click on its caption, then 指标参数 from its own menu.
    const QPoint caption = d.Ui([&] {
        const plat::Rect r = v->Chain(0)->captionRect;
        return QPoint(r.left + 5, (r.top + r.bottom) / 2);
    });
    d.Click(v, caption);
    ASSERT_TRUE(d.WaitFor("the indicator picked", [&] { return v->SelectedIndicator() == v->Chain(0); }));
    ASSERT_TRUE(e2e::chart::ChooseTechMenuItem(d, v, caption, {"指标参数"}));
    TIndexParamDlg* parameters = nullptr;
    ASSERT_TRUE(d.WaitFor("the indicator parameters", [&] { return (parameters = Modal<TIndexParamDlg>()); }));
    ExpectDialogWhole(d, parameters, "indicator_parameters_" + size);
    CloseModal(d, parameters, "the indicator parameters");
    d.KeyLater(v, Qt::Key_O, Qt::ControlModifier);
    TSelStockDlg* picker = nullptr;
    ASSERT_TRUE(d.WaitFor("the overlay picker", [&] { return (picker = d.Find<TSelStockDlg>()) != nullptr; }));
    ExpectDialogWhole(d, picker, "overlay_picker_" + size);
    d.Key(picker, Qt::Key_Escape);
    ASSERT_TRUE(d.WaitFor("the picker closed", [&] { return d.Find<TSelStockDlg>() == nullptr; }));
    // 报价 brings the pane's quote list back.
    e2e::chart::PressPeriod(d, f, "CycleReport");
    ASSERT_TRUE(d.WaitFor("the futures list again", [&] { return e2e::chart::FuturesList(d) != nullptr; }));
}

// Each window of a table walked at the frame's present size.
template <size_t N> void WalkTheTable(e2e::Driver& d, TMFrame* f, const WindowCase (&table)[N], const std::string& size) {
    for (const WindowCase& w : table) {
        SCOPED_TRACE(std::string(w.name) + " at " + size);
        w.walk(d, f, size);
    }
}

const WindowCase kDialogs[] = {
    {"condition order", ConditionOrderDialog},
    {"trading parameters", TradingParameters},
    {"trading report", TradingReport},
    {"alarm condition", AlarmCondition},
    {"chart dialogs", ChartDialogs},
};

} // namespace

E2E_TEST(ScreenLayout, EveryTextWholeAtTheCommonScreenSizes) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        for (const ScreenSize& z : kSizes) {
            SizeFrame(d, f, z);
            const std::string size = SizeName(z);
            WalkTheTable(d, f, kWindows, size);
            SCOPED_TRACE("docked trading panel at " + size);
            TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
            ASSERT_NE(panel, nullptr);
            ExpectWhole(d, panel, "trading_panel_" + size);
        }
    });
}

E2E_TEST(ScreenLayout, DockedTradingPanelSizedByItsBarAndKept) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    int grown = 0;
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        SizeFrame(d, f, kSizes[0]);
        const int before = d.Ui([&] { return f->Panel7->height(); });
        // The bar above the panel dragged 80 pixels down, then 50 up again.
        QWidget* bar = f->Splitter2;
        ASSERT_TRUE(d.Ui([&] { return bar->isVisible(); }));
        for (const int dy : {80, -50})
            d.Ui([&] {
                const QPoint at = bar->rect().center();
                QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, at);
                QTest::mouseMove(bar, at + QPoint(0, dy));
                QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, at + QPoint(0, dy));
                return 0;
            });
        ASSERT_TRUE(d.WaitFor("the panel lower", [&] { return f->Panel7->height() == before - 30; }))
            << d.Ui([&] { return f->Panel7->height(); }) << " from " << before;
        grown = d.Ui([&] { return f->Panel7->height(); });
        d.SaveShot(f, "trading_panel_grown");
    });
    // The next start shows it as tall.
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        SizeFrame(d, f, kSizes[0]);
        EXPECT_TRUE(d.WaitFor("the panel as tall as it was left", [&] { return f->Panel7->height() == grown; }))
            << d.Ui([&] { return f->Panel7->height(); });
    });
}

// The docked login page after the main window was made small and large again: every field and button at its
// full height inside the panel, nothing cut, the panel as tall as before.
E2E_TEST(ScreenLayout, TheLoginPanelIsWholeAgainAfterASmallWindow) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TradePanelForm* panel = ShowTradingPanel(d, f);
        ASSERT_NE(panel, nullptr);
        const ScreenSize large = kSizes[1];
        SizeFrame(d, f, large);
        const int height = d.Ui([&] { return f->Panel7->height(); });
        SizeFrame(d, f, {480, 320});
        d.SaveShot(f, "trading_login_small_window");
        SizeFrame(d, f, large);
        ASSERT_TRUE(d.WaitFor("the panel as tall as before", [&] { return f->Panel7->height() == height; }))
            << d.Ui([&] { return f->Panel7->height(); }) << " of " << height;
        const std::string cut = d.Ui([&] {
            std::string out;
            const QRect inside = panel->rect();
            for (const char* name : {"XPListBox1", "XPComboBox1", "XPEdit5", "XPComboBoxSecurityType", "XPEditSK1",
                                     "XPButton5", "XPButton6", "Label10"}) {
                auto* w = panel->findChild<QWidget*>(QString::fromLatin1(name));
                if (!w || !w->isVisible()) {
                    out += std::string(name) + " not shown; ";
                    continue;
                }
                const QRect r(w->mapTo(panel, QPoint(0, 0)), w->size());
                if (w->height() < w->minimumSizeHint().height() || !inside.contains(r))
                    out += std::string(name) + " " + std::to_string(w->height()) + " px high at " +
                           std::to_string(r.y()) + "; ";
            }
            return out;
        });
        EXPECT_TRUE(cut.empty()) << cut;
        ExpectWhole(d, panel, "trading_login_after_small_window");
        d.SaveShot(f, "trading_login_large_again");
    });
}

// At 1600 x 1000 the docked panel as it first opens shows five rows and more of the positions and of the
// orders, in the program's list font.
E2E_TEST(ScreenLayout, TheDockedPanelShowsFiveRowsOfEachList) {
    e2e::Session s({.chinaTime = kDaySession});
    std::string positions, orders;
    int n = 0;
    for (const char* product : {"cu", "rb", "al", "zn", "au", "ag", "ru"}) {
        const std::string c = FirstContract(s, product);
        if (c.empty()) continue;
        ++n;
        positions += "Position" + std::to_string(n) + "=" + c + ",2,1,1000\n";
        orders += "Order" + std::to_string(n) + "=" + c + ",0,0,1,1,0,091000\n";
    }
    ASSERT_GE(n, 6);
    s.EditFile("bin/tradeserver.ini", [&](std::string t) { return AddToSection(t, "Account:demo", positions + orders); });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        SizeFrame(d, f, kSizes[1]);
        auto* positionsList = Named<QTreeWidget>(d, "XPListView3");
        auto* ordersList = Named<QTreeWidget>(d, "XPListView1");
        ASSERT_TRUE(positionsList && ordersList);
        ASSERT_TRUE(d.WaitFor("the rows in", [&] {
            return positionsList->topLevelItemCount() >= 6 && ordersList->topLevelItemCount() >= 6 &&
                   positionsList->isVisible() && ordersList->isVisible();
        })) << d.Ui([&] { return std::to_string(positionsList->topLevelItemCount()) + " positions, " +
                                std::to_string(ordersList->topLevelItemCount()) + " orders"; });
        auto wholeRows = [](QTreeWidget* t) {
            int rows = 0;
            for (int i = 0; i < t->topLevelItemCount(); ++i)
                if (t->viewport()->rect().contains(t->visualItemRect(t->topLevelItem(i)))) ++rows;
            return rows;
        };
        d.SaveShot(f, "trading_panel_first_height");
        EXPECT_GE(d.Ui([&] { return wholeRows(positionsList); }), 5);
        EXPECT_GE(d.Ui([&] { return wholeRows(ordersList); }), 5);
        // The lists draw in the program's font, not in a stand-in of another kind.
        EXPECT_EQ(d.Ui([&] { return QFontInfo(positionsList->font()).family().toStdString(); }),
                  d.Ui([&] { return QFontInfo(f->font()).family().toStdString(); }));
    });
}

// The login window as it first shows, then the dialogs of the table at each size.
E2E_TEST(ScreenLayout, EveryDialogWholeAtTheCommonScreenSizes) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 240000});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TClientRight* login = nullptr;
        ASSERT_TRUE(d.WaitFor("the login window", [&] { return (login = d.Find<TClientRight>()) != nullptr; }));
        ExpectDialogWhole(d, login, "login");
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        for (const ScreenSize& z : kSizes) {
            SizeFrame(d, f, z);
            WalkTheTable(d, f, kDialogs, SizeName(z));
        }
    });
}

// A small main window: the status bar's index strip keeps its quotes whole beside the page-name box, and
// a K-line chart's title row ends before the command boxes at its top right (the quote line leaves out the
// fields that would run under them), with the page split so that the chart takes half the width.
E2E_TEST(ScreenLayout, ASmallWindowKeepsTheIndexStripAndTheChartTitleWhole) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        STKPTR picked{};
        TTechForm* v = e2e::chart::OpenDayChartOfAFuturesRow(d, f, &picked);
        ASSERT_NE(v, nullptr);
        const ScreenSize small[] = {{1024, 700}, {1280, 800}, {800, 600}};
        // The chart alone in the page, then beside an empty pane.
        for (int split = 0; split < 2; ++split) {
            if (split == 1) {
                d.Click(v, QPoint(100, 100));
                ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "竖切(&V)"}));
                ASSERT_TRUE(d.WaitFor("the page split", [&] { return d.Panes().size() >= 2; }));
            }
            for (const ScreenSize& z : small) {
                SizeFrame(d, f, z);
                const std::string name = SizeName(z) + (split ? "_split" : "");
                SCOPED_TRACE(name);
                ASSERT_TRUE(d.WaitFor("the chart with its bars", [&] { return v->ready && v->barCount > 20; }));
                // (The picture paints the window as it stands, title row included.)
                d.SaveShot(f, "small_window_" + name);
                // Index strip: whole quotes only, left of the page name.
                const auto strip = d.Ui([&] {
                    return std::make_pair(f->Panel2->geometry(), f->Panel3->geometry());
                });
                EXPECT_LE(strip.first.right(), strip.second.left() - 1)
                    << "the index strip runs under the page name";
                EXPECT_TRUE(strip.first.width() >= 686 || strip.first.width() % 228 == 0)
                    << "a quote of the index strip is cut at " << strip.first.width();
                // The title row: the quote line and the links end before the command boxes.
                const auto title = d.Ui([&] {
                    struct {
                        int lineEnd, overlayRight, optionRight, right;
                    } t{v->chartRect.left + 180 + v->quoteWidth - 8, v->overlayLink.right, v->optionLink.right,
                        v->TitleRowRight()};
                    return t;
                });
                EXPECT_LE(title.lineEnd, title.right) << "the quote line runs under the command boxes";
                EXPECT_LE(title.overlayRight, title.right) << "商品叠加 lies under the command boxes";
                EXPECT_LE(title.optionRight, title.right) << "查看期权 lies under the command boxes";
            }
        }
    });
}
