// The frame's keys while a dialog, a message box or a menu of the program is up, and after a click in a
// pane or in the floating trading panel, as a user meets them. One table of what the program opens (the
// display options of every pane, the hot-key, period, indicator, line, alarm, block and trading dialogs,
// the trading panel's list menus, pages, stop dialogs and questions, docked and floating, the questions,
// the menus and the keyboard search), each opened as a user opens it; while it is up F5, F12, Ctrl+F4,
// Alt+F4 and a typed code are pressed where the keys go: the program lives, nothing of the frame changes
// (no pane goes or changes its view, the trading panel stays as it is, no question and no search comes),
// and once it is closed the frame's keys act again. A test per part of the table, so that each stays within
// its time. The login window's dialogs, before the frame is shown, have a test of their own.
#include "ChartMenuSteps.h"
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "KeySteps.h"
#include "PaneKindSteps.h"
#include "TradingSteps.h"

#include "chart/Bgamount.h"
#include "chart/Dynform.h"
#include "chart/Pricevolumesetting.h"
#include "chart/Techfm.h"
#include "chart/lines/Line.h"
#include "chart/lines/Lineproperty.h"
#include "chart/lines/Linetool.h"
#include "chart/lines/Textline.h"
#include "controls/Inputtext.h"
#include "controls/Xpbutton.h"
#include "formula/Indexeditor.h"
#include "formula/Indexfunction.h"
#include "formula/Indexmanager.h"
#include "info/F10form.h"
#include "info/Msgeform.h"
#include "mainframe/Mainform.h"
#include "network/gui/Clntrght.h"
#include "network/gui/Quotenetwork.h"
#include "network/gui/Srvspdtestdialog.h"
#include "options/gui/Repttstlform.h"
#include "quotelist/Adjtitle.h"
#include "quotelist/Reptform.h"
#include "quotelist/Selstock.h"
#include "trading/connection/Cfmmcform.h"
#include "trading/connection/TradeListCells.h"
#include "trading/orders/ConditionOrderDialog.h"
#include "trading/orders/ConditionOrders.h"
#include "trading/orders/StopOrderDialog.h"
#include "views/Mvchild.h"
#include "views/Mvmain.h"
#include "views/Pagemanager.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace e2e::keys;
using namespace e2e::panes;

constexpr int kDaySession = 100500;

// A pane of the kind, its view made.
bool IsReady(TMultiViewChild* p, Kind k) {
    return p && p->ready && IsKind(p, k);
}

TMultiViewChild* Active(e2e::Driver& d, TMFrame* f) {
    return d.Ui([&] { return f->PageContainer ? f->PageContainer->activePane : nullptr; });
}

// The active pane turned into the kind as a user turns it; false when it does not come.
bool Bring(e2e::Driver& d, TMFrame* f, Kind k) {
    if (d.Ui([&] { return IsReady(f->PageContainer->activePane, k); })) return true;
    if (!d.ChooseMenuItem(f, RecipeOf(k))) return false;
    return d.WaitFor(std::string("the ") + KindName(k) + " in the active pane",
                     [&] { return IsReady(f->PageContainer->activePane, k); });
}

// What is up after an opening step: the modal dialog or box, the menu, or a window of the program's own
// that took the keys.
QWidget* WhatIsUp(TMFrame* f) {
    if (QWidget* w = QApplication::activePopupWidget()) return w;
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() != f && focus->window()->isVisible()) return focus->window();
    return nullptr;
}

// Polls cond on the UI thread for up to ms; whether it held (no failure is recorded).
bool Within(e2e::Driver& d, int ms, const std::function<bool()>& cond) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (d.Ui(cond)) return true;
        d.Sleep(50);
    }
    return d.Ui(cond);
}

// Closes what is up as a user does: a message box with its cancelling button (its only one where it has
// no other), a menu and a dialog with Esc, a window with its close; true once it is gone.
bool CloseIt(e2e::Driver& d, QPointer<QWidget> up) {
    for (int attempt = 0; attempt < 4 && d.Ui([&] { return up && up->isVisible(); }); ++attempt) {
        d.Ui([&] {
            if (auto* box = qobject_cast<QMessageBox*>(up.data())) {
                QAbstractButton* cancel = box->escapeButton();
                for (QAbstractButton* b : box->buttons())
                    if (!cancel && (box->buttonRole(b) == QMessageBox::RejectRole ||
                                    box->buttonRole(b) == QMessageBox::NoRole))
                        cancel = b;
                if (!cancel && !box->buttons().isEmpty()) cancel = box->buttons().last();
                QPointer<QAbstractButton> button(cancel);
                QMetaObject::invokeMethod(
                    qApp,
                    [button] {
                        if (button) QTest::mouseClick(button, Qt::LeftButton);
                    },
                    Qt::QueuedConnection);
                return 0;
            }
            QMetaObject::invokeMethod(
                qApp,
                [up, attempt] {
                    if (!up) return;
                    if (attempt == 0 &&
                        (qobject_cast<QMenu*>(up.data()) || qobject_cast<QDialog*>(up.data()))) {
                        QWidget* focus = up->focusWidget() ? up->focusWidget() : up.data();
                        QTest::keyClick(focus, Qt::Key_Escape);
                    } else if (auto* dialog = qobject_cast<QDialog*>(up.data())) {
                        dialog->reject();
                    } else {
                        up->close();
                    }
                },
                Qt::QueuedConnection);
            return 0;
        });
        Within(d, 2000, [&] { return !up || !up->isVisible(); });
    }
    // A menu closes with its whole chain.
    d.Ui([] {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        return 0;
    });
    return d.Ui([&] { return !up || !up->isVisible(); });
}

// One entry of the table: what comes up, on which pane, and how the user opens it (queued: it runs a
// loop of its own).
struct Entry {
    std::string what;
    Kind pane;
    std::function<void(e2e::Driver&, TMFrame*)> open;
};

Entry Menu(std::vector<std::string> path, Kind pane = Kind::List) {
    std::string what = "menu";
    for (const std::string& p : path)
        what += " > " + p;
    return {what, pane, [path](e2e::Driver& d, TMFrame* f) { d.ChooseMenuItem(f, path); }};
}

// The middle of the active pane, on the child there: where the user's right click opens the pane's menu.
std::pair<QWidget*, QPoint> PaneMiddle(e2e::Driver& d, TMFrame* f) {
    return d.Ui([&]() -> std::pair<QWidget*, QPoint> {
        TMultiViewChild* p = f->PageContainer->activePane;
        if (!p) return {nullptr, QPoint()};
        const QPoint centre = p->rect().center();
        QWidget* child = p->childAt(centre);
        QWidget* target = child ? child : p;
        return {target, target->mapFrom(p, centre)};
    });
}

// An item of the active pane's own menu (opened with the right button over the pane's middle).
Entry PanePopup(std::vector<std::string> path, Kind pane) {
    std::string what = std::string(KindName(pane)) + "'s menu";
    for (const std::string& p : path)
        what += " > " + p;
    return {what, pane, [path](e2e::Driver& d, TMFrame* f) {
                const auto [target, at] = PaneMiddle(d, f);
                ASSERT_TRUE(target);
                QMenu* menu = e2e::chart::OpenPaneMenu(d, target, at);
                ASSERT_TRUE(menu) << "no menu with the right button";
                e2e::chart::ChooseMenuPath(d, menu, path);
            }};
}

// The pane's own menu itself, left open.
Entry PanePopupOpen(Kind pane) {
    return {std::string(KindName(pane)) + "'s menu, open", pane, [](e2e::Driver& d, TMFrame* f) {
                const auto [target, at] = PaneMiddle(d, f);
                ASSERT_TRUE(target);
                ASSERT_TRUE(e2e::chart::OpenPaneMenu(d, target, at)) << "no menu with the right button";
            }};
}

Entry HotKey(const char* what, Kind pane, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    return {std::string("hot key ") + what, pane,
            [key, modifiers](e2e::Driver& d, TMFrame* f) { d.KeyLater(KeyTarget(d, f), key, modifiers); }};
}

// Opens the entry, presses the frame's keys while it is up, closes it (and what comes up after it: a
// question may lead to a window), and tries the frame's keys.
void Try(e2e::Driver& d, TMFrame* f, const Entry& e) {
    SCOPED_TRACE(e.what);
    std::fprintf(stderr, "keys under: %s\n", e.what.c_str());
    ASSERT_TRUE(Bring(d, f, e.pane));
    // The pane takes the keys first, as after the user's click on it.
    QWidget* pane = Active(d, f);
    const std::set<QWidget*> shown = d.Ui([&] {
        QApplication::setActiveWindow(f);
        pane->setFocus();
        std::set<QWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) out.insert(w);
        return out;
    });
    e.open(d, f);
    if (::testing::Test::HasFatalFailure()) return;
    QPointer<QWidget> up;
    ASSERT_TRUE(d.WaitFor(e.what + " up", [&] { return (up = WhatIsUp(f)) != nullptr; }));
    for (int round = 0; round < 3 && up; ++round) {
        // A dialog opened on a delay (屏幕截图) or a window that shows late settles before the keys.
        Settle(d);
        const FrameLook before = LookAt(d, f);
        PressTheFrameKeys(d, f);
        ASSERT_TRUE(e2e::ProgramAlive()) << "the program ended under " << e.what;
        FrameLook after = LookAt(d, f);
        EXPECT_TRUE(after == before) << "a key reached the frame under " << e.what
                                     << ":\n  before: " << before.Text() << "\n  after:  " << after.Text();
        EXPECT_TRUE(d.Ui([&] { return up && up->isVisible(); })) << e.what << " went under the keys";
        // Alt+F4 last: its Alt closes a menu (then nothing is up, and no question comes either).
        const bool menu = d.Ui([&] { return qobject_cast<QMenu*>(up.data()) != nullptr; });
        PressAltF4(d, f);
        ASSERT_TRUE(e2e::ProgramAlive()) << "the program ended under " << e.what;
        after = LookAt(d, f);
        if (menu && !after.popup) after.popup = before.popup;
        EXPECT_TRUE(after == before) << "Alt+F4 reached the frame under " << e.what
                                     << ":\n  before: " << before.Text() << "\n  after:  " << after.Text();
        if (menu && !d.Ui([&] { return up && up->isVisible(); })) break;
        ASSERT_TRUE(CloseIt(d, up)) << e.what << " did not close";
        Settle(d);
        up = d.Ui([&] { return WhatIsUp(f); });
    }
    // What the entry opened beside the frame (a list window, a report) goes too, and the frame has the keys.
    d.Ui([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !shown.count(w) && w != f && !qobject_cast<QMenu*>(w)) w->close();
        QApplication::setActiveWindow(f);
        if (f->PageContainer && f->PageContainer->activePane) f->PageContainer->activePane->setFocus();
        return 0;
    });
    EXPECT_TRUE(TheFrameKeysAct(d, f, e.what, false));
}

void RunTable(const std::vector<Entry>& table, int scriptTimeoutMs = 200000,
              const std::function<void(e2e::Session&)>& prepare = nullptr) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = scriptTimeoutMs});
    if (prepare) prepare(s);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(e2e::panes::WaitForAQuoteList(d));
        for (const Entry& e : table) {
            Try(d, f, e);
            if (::testing::Test::HasFatalFailure()) return;
        }
        // Every key acts at the end: Alt+F4 asks (否 stays), F5 switches the chart, Ctrl+F4 closes a pane (of
        // two: the page is split first).
        ASSERT_TRUE(Bring(d, f, Kind::List));
        EXPECT_TRUE(TheFrameKeysAct(d, f, "the table"));
        const int panes = d.Ui([&] { return f->PageContainer->panes.GetCount(); });
        ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "横切(&H)"}));
        ASSERT_TRUE(
            d.WaitFor("the page split", [&] { return f->PageContainer->panes.GetCount() == panes + 1; }));
        ASSERT_TRUE(Bring(d, f, Kind::List));
        const FrameLook before = LookAt(d, f);
        d.KeyLater(KeyTarget(d, f), Qt::Key_F5);
        // The list's chart is the kind last chosen for it (a K-line chart after the charts' table).
        EXPECT_TRUE(d.WaitFor("F5 switched the list to its chart", [&] {
            TMultiViewChild* p = f->PageContainer->activePane;
            return IsReady(p, Kind::Trend) || IsReady(p, Kind::Tick) || IsReady(p, Kind::KLine);
        }));
        d.KeyLater(KeyTarget(d, f), Qt::Key_F4, Qt::ControlModifier);
        EXPECT_TRUE(d.WaitFor("Ctrl+F4 closed the pane",
                              [&] { return f->PageContainer->panes.GetCount() == before.panes - 1; }));
    });
}

} // namespace

// The reported crash: the intraday chart's 属性 is up when F5, Ctrl+F4 or Alt+F4 (then 是) is pressed. The
// keys are the dialog's: the chart stays, the dialog stays, nothing asks; closed, F5 switches the chart.
E2E_TEST(KeysUnderDialogs, TheIntradayChartsPropertiesOutliveItsHotKeys) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(e2e::panes::WaitForAQuoteList(d));
        ASSERT_TRUE(Bring(d, f, Kind::Trend));
        QPointer<TMultiViewChild> chart = Active(d, f);
        PanePopup({"属性(&O)"}, Kind::Trend).open(d, f);
        QPointer<QWidget> dialog;
        ASSERT_TRUE(
            d.WaitFor("the display options", [&] { return (dialog = QApplication::activeModalWidget()); }));
        for (auto [key, modifiers] : {std::pair{Qt::Key_F5, Qt::KeyboardModifiers(Qt::NoModifier)},
                                      std::pair{Qt::Key_F4, Qt::KeyboardModifiers(Qt::ControlModifier)},
                                      std::pair{Qt::Key_F4, Qt::KeyboardModifiers(Qt::AltModifier)}}) {
            d.KeyLater(KeyTarget(d, f), key, modifiers);
            Settle(d);
            ASSERT_TRUE(e2e::ProgramAlive());
            EXPECT_TRUE(d.Ui([&] { return chart && f->PageContainer->activePane == chart.data(); }))
                << "a hot key took the chart from under its dialog";
            EXPECT_EQ(d.Ui([&] { return QApplication::activeModalWidget(); }), dialog.data())
                << "a hot key reached the frame (a question, a closed dialog)";
        }
        ASSERT_TRUE(CloseIt(d, dialog));
        d.KeyLater(KeyTarget(d, f), Qt::Key_F5);
        EXPECT_TRUE(d.WaitFor("F5 switched the chart",
                              [&] { return IsReady(f->PageContainer->activePane, Kind::KLine); }));
    });
}

E2E_TEST(KeysUnderDialogs, TheFramesDialogsAndQuestions) {
    RunTable({
        Menu({"工具", "选项(&O)"}),
        Menu({"工具", "热键定义(&H)"}),
        Menu({"工具", "周期设置(&Y)"}),
        Menu({"工具", "板块设置(&B)"}),
        Menu({"工具", "报价栏目(&E)"}),
        Menu({"页面", "页面管理(&M)"}),
        Menu({"帮助", "关于(&A)"}),
        Menu({"帮助", "用户信息(&U)"}),
        Menu({"系统", "修改密码(&P)"}),
        Menu({"系统", "退出系统"}),
        Menu({"系统", "屏幕截图(&B)"}),
    });
}

E2E_TEST(KeysUnderDialogs, TheChartsDialogs) {
    RunTable({
        PanePopup({"属性(&O)"}, Kind::Trend),
        PanePopup({"历史回忆(&H)", "选择日期(&D)"}, Kind::Trend),
        PanePopup({"属性(&O)"}, Kind::Tick),
        PanePopup({"属性(&O)"}, Kind::KLine),
        Menu({"分析", "指标参数(&P)"}, Kind::KLine),
        Menu({"分析", "参考线(&R)"}, Kind::KLine),
        Menu({"分析", "区间统计(&Q)"}, Kind::KLine),
        Menu({"分析", "变换周期(&C)", "任意分"}, Kind::KLine),
        HotKey("指标管理 Ctrl+F", Kind::KLine, Qt::Key_F, Qt::ControlModifier),
        PanePopup({"属性(&O)"}, Kind::TQuote),
    });
}

E2E_TEST(KeysUnderDialogs, TheListsBlocksAlarmsMenusAndSearch) {
    RunTable({
        PanePopup({"属性(&O)"}, Kind::List),
        PanePopup({"加入预警(&A)"}, Kind::List),
        HotKey("加入自选 Ctrl+Z", Kind::List, Qt::Key_Z, Qt::ControlModifier),
        HotKey("添加板块 Ctrl+M", Kind::List, Qt::Key_M, Qt::ControlModifier),
        PanePopupOpen(Kind::List),
        PanePopupOpen(Kind::KLine),
        {"the 系统 menu, open", Kind::List,
         [](e2e::Driver& d, TMFrame* f) { d.ChooseMenuItem(f, {"系统"}); }},
        {"the keyboard search", Kind::List,
         [](e2e::Driver& d, TMFrame* f) { d.TypeLater(KeyTarget(d, f), QStringLiteral("r")); }},
    });
}

namespace {

// The entry, waiting once it is opened for the dialog of the class it opens (so that the keys are tried
// under that one, not under whatever else came).
template <class T> Entry Bringing(Entry e) {
    e.open = [open = e.open, what = e.what](e2e::Driver& d, TMFrame* f) {
        open(d, f);
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(d.WaitFor(what + " brings its dialog",
                              [] { return dynamic_cast<T*>(QApplication::activeModalWidget()) != nullptr; }));
    };
    return e;
}

// The K-line chart of the active pane with its bars.
TTechForm* ChartWithBars(e2e::Driver& d, TMFrame* f) {
    auto* v = dynamic_cast<TTechForm*>(Active(d, f));
    if (!v || !d.WaitFor("the chart's bars", [&] { return v->ready && v->barCount > 20; })) return nullptr;
    return v;
}

// 画线工具's box up (the tool button shows it when it is not); null when it does not come.
TLineToolBox* LineToolsUp(e2e::Driver& d, TMFrame* f) {
    TLineToolBox* box = d.Find<TLineToolBox>();
    if (!box || !d.Ui([&] { return box->isVisible(); })) box = e2e::chart::ShowLineToolBox(d, f);
    return box;
}

// The line tool box's button of the kind (a tool, or a command of the box's).
QWidget* LineToolButton(e2e::Driver& d, TLineToolBox* box, int kind) {
    return d.Ui([&] { return static_cast<QWidget*>(box->Buttons[kind - 1]); });
}

// 画线工具's box up, its tool of the kind pressed and down (the chart's next click places the line).
void PressLineTool(e2e::Driver& d, TMFrame* f, int kind) {
    TLineToolBox* box = LineToolsUp(d, f);
    ASSERT_TRUE(box) << "no line tool box";
    d.Click(LineToolButton(d, box, kind));
    ASSERT_TRUE(d.WaitFor("the line tool down, armed for the chart's next click",
                          [&] { return box->ButtonDown(kind) && PlacingLineTool() == kind; }));
}

// A horizontal line drawn on the active K-line chart with the line tool, and where it lies (on its anchor).
QPoint DrawAHorizontalLine(e2e::Driver& d, TMFrame* f) {
    TTechForm* v = ChartWithBars(d, f);
    if (!v) return QPoint(-1, -1);
    const size_t lines = e2e::chart::StoredLines(d, v).size();
    PressLineTool(d, f, LINE_HORIZONTAL);
    // A click that reaches the chart before it has taken its drawn lines for the series lets the tool stay
    // armed (a user clicks again); the line is placed by the first click the chart takes.
    std::vector<LKEEPER> stored;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const plat::Rect plot = d.Ui([&] { return v->PaneGeometries()[0].plot; });
        d.Click(v, QPoint((plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2));
        for (int i = 0; i < 100 && (stored = e2e::chart::StoredLines(d, v)).size() <= lines; ++i)
            d.Sleep(100);
        if (stored.size() > lines || !d.Ui([] { return PlacingLineTool() == LINE_HORIZONTAL; })) break;
    }
    if (stored.size() <= lines) return QPoint(-1, -1);
    return e2e::chart::AnchorPoint(d, v, stored.back(), 0);
}

// A drawn line's own menu, opened with a right click on the line; its item of the name chosen, or the menu
// left open without one.
Entry DrawnLineMenu(const char* item, const char* what) {
    return {what, Kind::KLine, [item](e2e::Driver& d, TMFrame* f) {
                const QPoint on = DrawAHorizontalLine(d, f);
                ASSERT_GE(on.x(), 0) << "no line drawn";
                auto* v = dynamic_cast<TTechForm*>(Active(d, f));
                if (item)
                    ASSERT_TRUE(e2e::chart::ChooseInLineMenu(d, v, on, item))
                        << "no " << item << " in its menu";
                else
                    ASSERT_TRUE(e2e::chart::OpenLineMenu(d, v, on)) << "no menu of the line";
            }};
}

// The active chart's information panel, shown with its menu's 信息窗口 where it is hidden.
TDrawView* ChartWithItsPanel(e2e::Driver& d, TMFrame* f, Kind k) {
    auto* v = dynamic_cast<TDrawView*>(Active(d, f));
    if (!v) return nullptr;
    if (!d.Ui([&] { return v->Panel1->isVisibleTo(v); })) {
        PanePopup({"信息窗口"}, k).open(d, f);
        if (!d.WaitFor("the information panel", [&] { return v->Panel1->isVisibleTo(v); })) return nullptr;
    }
    return v;
}

// 大单提取 of the intraday chart's menu (it works on the information panel's trades).
Entry BigTradesFilter() {
    return {"intraday chart's menu > 大单提取", Kind::Trend, [](e2e::Driver& d, TMFrame* f) {
                ASSERT_TRUE(ChartWithItsPanel(d, f, Kind::Trend));
                PanePopup({"大单提取"}, Kind::Trend).open(d, f);
            }};
}

// The text box of the line tool's 文字: the tool pressed, then a click on the chart.
Entry TextToolsBox() {
    return {"文字's text box", Kind::KLine, [](e2e::Driver& d, TMFrame* f) {
                TTechForm* v = ChartWithBars(d, f);
                ASSERT_TRUE(v);
                PressLineTool(d, f, LINE_TEXT);
                const plat::Rect plot = d.Ui([&] { return v->PaneGeometries()[0].plot; });
                d.ClickLater(v, QPoint(plot.left + 120, plot.top + 60));
            }};
}

// 价量分布图设置: the information panel's 价 tab, then its price-volume box's 设置统计范围 link.
Entry PriceVolumeRange() {
    return {"价量分布图设置", Kind::Trend, [](e2e::Driver& d, TMFrame* f) {
                TDrawView* v = ChartWithItsPanel(d, f, Kind::Trend);
                ASSERT_TRUE(v);
                const QPoint tab = e2e::chart::TabCentre(d, v, "价");
                ASSERT_GE(tab.x(), 0) << "no 价 tab in the information panel";
                d.Click(v->TabChooser, tab);
                ASSERT_TRUE(d.WaitFor("the price-volume box", [&] { return v->PriceVolume->isVisible(); }));
                d.ClickLater(v->PriceVolume,
                             d.Ui([&] { return QPoint(v->PriceVolume->width() / 2 + 20, 9); }));
            }};
}

// The line tool box's 全部删除, which asks first.
Entry LineToolBoxDeleteAll() {
    return {"画线工具's 全部删除", Kind::KLine, [](e2e::Driver& d, TMFrame* f) {
                ASSERT_TRUE(ChartWithBars(d, f));
                TLineToolBox* box = LineToolsUp(d, f);
                ASSERT_TRUE(box) << "no line tool box";
                d.ClickLater(LineToolButton(d, box, LINE_TOOL_DELETE_ALL));
            }};
}

// 新建页面, and its empty pane's own menu's 变换画面 > Web页面, which asks for the page's address.
Entry WebAddressOfANewPagesPane() {
    return {"a new page's empty pane's menu > 变换画面 > Web页面", Kind::List,
            [](e2e::Driver& d, TMFrame* f) {
                ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "新建页面(&N)"}));
                ASSERT_TRUE(d.WaitFor("the new page's empty pane", [&] {
                    TMultiViewChild* p = Active(d, f);
                    return p && p->isVisible() && p->attr.viewType == VIEW_TYPE_NONE;
                }));
                const auto [target, at] = PaneMiddle(d, f);
                ASSERT_TRUE(target);
                QMenu* menu = e2e::chart::OpenPaneMenu(d, target, at);
                ASSERT_TRUE(menu) << "no menu of the empty pane";
                e2e::chart::ChooseMenuPath(d, menu, {"变换画面", "Web页面"});
            }};
}

// 指标管理, opened with Ctrl+F over the active chart; null (and a failure) when it does not come.
TIndexManagerDlg* OpenIndicatorManager(e2e::Driver& d, TMFrame* f) {
    d.KeyLater(KeyTarget(d, f), Qt::Key_F, Qt::ControlModifier);
    TIndexManagerDlg* manager = nullptr;
    d.WaitFor("指标管理",
              [&] { return (manager = dynamic_cast<TIndexManagerDlg*>(QApplication::activeModalWidget())); });
    return manager;
}

// 指标管理, its 新建, and in the formula editor the button of the name (插入函数 opens the function picker,
// 插入颜色 the colour picker): the picker comes over the editor, over the manager.
Entry FormulaEditorPicker(const char* what, controls::TXPButton* TIndexEditorDlg::*button) {
    return {std::string("指标管理 > 新建 > ") + what, Kind::KLine, [button](e2e::Driver& d, TMFrame* f) {
                TIndexManagerDlg* manager = OpenIndicatorManager(d, f);
                ASSERT_TRUE(manager);
                d.ClickLater(manager->Button3);
                TIndexEditorDlg* editor = nullptr;
                ASSERT_TRUE(d.WaitFor("the formula editor", [&] {
                    return (editor = dynamic_cast<TIndexEditorDlg*>(QApplication::activeModalWidget()));
                }));
                d.ClickLater(editor->*button);
            }};
}

// 指标管理, and an item of its menu bar (a click on the bar's menu, then down the path).
Entry IndicatorManagerMenu(std::vector<std::string> path) {
    std::string what = "指标管理's menu";
    for (const std::string& p : path)
        what += " > " + p;
    return {what, Kind::KLine, [path](e2e::Driver& d, TMFrame* f) {
                TIndexManagerDlg* manager = OpenIndicatorManager(d, f);
                ASSERT_TRUE(manager);
                const QRect r = d.Ui([&] {
                    for (QAction* a : manager->MainMenu1->actions())
                        if (a->text().startsWith(QString::fromStdString(path[0])))
                            return manager->MainMenu1->actionGeometry(a);
                    return QRect();
                });
                ASSERT_FALSE(r.isEmpty()) << "no " << path[0] << " in 指标管理's menu bar";
                d.Click(manager->MainMenu1, r.center());
                QMenu* menu = nullptr;
                ASSERT_TRUE(d.WaitFor("the menu " + path[0], [&] {
                    return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr;
                }));
                e2e::chart::ChooseMenuPath(d, menu, {path.begin() + 1, path.end()});
            }};
}

// The company information page of the list's security (F10), and its menu's item of the name (a right
// click on its text).
Entry CompanyPagePopup(const char* item) {
    return {std::string("F10's menu > ") + item, Kind::List, [item](e2e::Driver& d, TMFrame* f) {
                d.KeyLater(KeyTarget(d, f), Qt::Key_F10);
                ASSERT_TRUE(d.WaitFor("the company information page", [&] {
                    auto* page = dynamic_cast<TTextForm*>(f->PageContainer->activePane);
                    return page && page->isVisible();
                }));
                PanePopup({item}, Kind::List).open(d, f);
            }};
}

} // namespace

// The charts' 大单提取 and printing, a drawn line's menu and its 画线属性, the text box of the 文字 tool,
// the price-volume box's range settings of the intraday chart, and the formula editor's function and colour
// pickers.
E2E_TEST(KeysUnderDialogs, TheChartsLinesPickersAndFormulaEditorsDialogs) {
    RunTable({
        Bringing<TBigAmount>(BigTradesFilter()),
        Bringing<QPrintDialog>(PanePopup({"打印"}, Kind::KLine)),
        DrawnLineMenu(nullptr, "a drawn line's menu, open"),
        Bringing<TLinePropertyDlg>(DrawnLineMenu("N35", "a drawn line's menu > 画线属性")),
        Bringing<TTextLineDlg>(TextToolsBox()),
        Bringing<TPriceVolumeSettingDialog>(PriceVolumeRange()),
        Bringing<TIndexFunctionDlg>(FormulaEditorPicker("插入函数", &TIndexEditorDlg::Button4)),
        Bringing<QColorDialog>(FormulaEditorPicker("插入颜色", &TIndexEditorDlg::Button5)),
    });
}

// The news pane's type filter and printing, the company information page's 另存为 and printing, the quote
// list's and the T-quote board's printing, the board's column editor, the market chooser (of 测试工具) and
// 另存页面, and the web page's address asked for an empty pane. The news pane lists its news, the test tools
// are in the 工具 menu, and a pane may become a web page.
E2E_TEST(KeysUnderDialogs, TheNewsInformationPrintingMarketAndPageDialogs) {
    RunTable(
        {
            Bringing<TSelNewsTypes>(HotKey("新闻类型 Ctrl+A", Kind::News, Qt::Key_A, Qt::ControlModifier)),
            Bringing<QPrintDialog>(PanePopup({"打印"}, Kind::News)),
            Bringing<QFileDialog>(CompanyPagePopup("另存为")),
            Bringing<QPrintDialog>(CompanyPagePopup("打印")),
            Bringing<QPrintDialog>(Menu({"系统", "打印(&P)"})),
            Bringing<TAdjTitle>(PanePopup({"编辑栏目(&E)"}, Kind::TQuote)),
            Bringing<QPrintDialog>(PanePopup({"打印(&P)"}, Kind::TQuote)),
            Bringing<TMarketSelectDlg>(Menu({"工具", "测试工具", "模拟市场开盘(&O)"})),
            Bringing<TPageMngr>(Menu({"页面", "另存页面(&E)"})),
            // Last: a new page, whose empty pane's own menu turns it into a web page, asking its address.
            Bringing<TTSetNewsUrlForm>(WebAddressOfANewPagesPane()),
        },
        200000, [](e2e::Session& s) {
            s.EditFile("cfg/Setting.ini", [](std::string t) {
                const size_t at = t.find("[Debug]\r\n");
                t = at == std::string::npos ? t + "\r\n[Debug]\r\nEnableTestTools=1\r\n"
                                            : t.insert(at + 9, "EnableTestTools=1\r\n");
                return t + "\r\n[News]\r\nWebNews=0\r\n\r\n[Option]\r\nEnableCreateWebPage=1\r\n";
            });
        });
}

// The questions and boxes of the drawn lines and of the indicator library: 全部删除 from a line's menu,
// from the line tool box and from the frame's 画线工具 menu, 指标管理's 新建分组 and 导入, and 循环报价's
// time box.
E2E_TEST(KeysUnderDialogs, TheLineQuestionsAndTheIndicatorLibrarysBoxes) {
    RunTable({
        Bringing<QMessageBox>(DrawnLineMenu("A1", "a drawn line's menu > 全部删除")),
        Bringing<QMessageBox>(LineToolBoxDeleteAll()),
        Bringing<QMessageBox>(Menu({"分析", "画线工具", "全部删除"}, Kind::KLine)),
        Bringing<TInputTextDlg>(IndicatorManagerMenu({"分组管理", "新建分组"})),
        Bringing<QFileDialog>(IndicatorManagerMenu({"导入导出", "导入"})),
        Bringing<TInputTextDlg>(Menu({"工具", "循环报价"})),
    });
}

// 商品叠加 (Ctrl+O) on the K-line chart: under its security picker F5, F12, Ctrl+F4 and Alt+F4 leave the
// frame as it is and the picker up, while a typed code searches for the picker: the keyboard search comes
// over it, and its Enter overlays the security found on the chart, whose own security stays. Then every
// key of the frame acts again.
E2E_TEST(KeysUnderDialogs, TheOverlayPickerSearchesWithTypedCodesAndLeavesTheFrameKeysAlone) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(e2e::panes::WaitForAQuoteList(d));
        // The codes of the futures list's first rows, one of which the overlay will be.
        TReport* list = nullptr;
        ASSERT_TRUE(
            d.WaitFor("the futures list", [&] { return (list = e2e::chart::FuturesList(d)) != nullptr; }));
        const std::vector<std::pair<std::string, int>> rows = d.Ui([&] {
            std::vector<std::pair<std::string, int>> out;
            for (int i = 0; i < 3 && i < list->rowCount; ++i) {
                const ReportRow& r = list->rows[static_cast<size_t>(i)];
                const STKINFO* info = STKPTR(r.market, r.cls, r.index).GetInfo();
                if (info)
                    out.emplace_back(std::string(info->code, strnlen(info->code, sizeof info->code)),
                                     MarketTable.markets[r.market]->marketCode);
            }
            return out;
        });
        ASSERT_TRUE(Bring(d, f, Kind::KLine));
        TTechForm* v = ChartWithBars(d, f);
        ASSERT_TRUE(v);
        const STKPTR own = d.Ui([&] { return v->attr.stock; });
        std::pair<std::string, int> other;
        for (const auto& row : rows)
            if (!e2e::chart::Shows(v, row.first.c_str())) other = row;
        ASSERT_FALSE(other.first.empty()) << "no other security in the list";
        const int overlays = d.Ui([&] { return v->OverlayListCount(); });

        d.Ui([&] {
            QApplication::setActiveWindow(f);
            v->setFocus();
            return 0;
        });
        d.KeyLater(KeyTarget(d, f), Qt::Key_O, Qt::ControlModifier);
        QPointer<TSelStockDlg> picker;
        ASSERT_TRUE(d.WaitFor("the overlay picker", [&] {
            return (picker = dynamic_cast<TSelStockDlg*>(QApplication::activeModalWidget())) != nullptr;
        }));
        Settle(d);
        const FrameLook before = LookAt(d, f);
        for (auto [key, modifiers] : {std::pair{Qt::Key_F5, Qt::KeyboardModifiers(Qt::NoModifier)},
                                      std::pair{Qt::Key_F12, Qt::KeyboardModifiers(Qt::NoModifier)},
                                      std::pair{Qt::Key_F4, Qt::KeyboardModifiers(Qt::ControlModifier)},
                                      std::pair{Qt::Key_F4, Qt::KeyboardModifiers(Qt::AltModifier)}}) {
            d.KeyLater(KeyTarget(d, f), key, modifiers);
            Settle(d);
            ASSERT_TRUE(e2e::ProgramAlive()) << "the program ended under the overlay picker";
        }
        const FrameLook after = LookAt(d, f);
        EXPECT_TRUE(after == before) << "a key reached the frame under the overlay picker:\n  before: "
                                     << before.Text() << "\n  after:  " << after.Text();
        ASSERT_TRUE(d.Ui([&] { return picker && picker->isVisible(); })) << "the picker went under the keys";

        // A code typed into the picker: the security found goes to the picker, and from it onto the chart.
        ASSERT_TRUE(e2e::chart::SearchAndTake(d, KeyTarget(d, f), other.first.c_str(), other.second));
        EXPECT_TRUE(d.WaitFor("the picker closed with the security",
                              [&] { return !picker || !picker->isVisible(); }));
        EXPECT_TRUE(
            d.WaitFor("the security overlaid", [&] { return v->OverlayListCount() == overlays + 1; }));
        EXPECT_TRUE(d.Ui([&] {
            return f->PageContainer->activePane == v && v->attr.stock.GetKey() == own.GetKey();
        })) << "the typed code reached the chart itself";
        EXPECT_TRUE(TheFrameKeysAct(d, f, "the overlay picker"));
    });
}

// The program's own windows beside the main window (快捷键说明, 预警设置, 预警系统), opened as a user opens
// them and holding the keys: the keys they work with stay theirs (Ctrl+F4 closes no pane, Alt+F4 asks
// nothing), while the frame's function keys and typed codes reach the frame (F5 switches the list to its
// chart, F12 shows and hides the trading panel, a typed code opens the keyboard search), the window staying
// up and keeping the keys.
E2E_TEST(KeysUnderDialogs, TheProgramsOwnWindowsLeaveTheFunctionKeysAndTypedCodesToTheFrame) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(e2e::panes::WaitForAQuoteList(d));
        const std::pair<const char*, std::vector<std::string>> windows[] = {
            {"快捷键说明", {"帮助", "快捷键(&K)"}},
            {"预警设置", {"工具", "行情预警(&W)", "预警设置"}},
            {"预警系统", {"工具", "行情预警(&W)", "预警列表(&L)"}},
        };
        for (const auto& entry : windows) {
            const char* const title = entry.first;
            const std::vector<std::string>& path = entry.second;
            SCOPED_TRACE(title);
            ASSERT_TRUE(Bring(d, f, Kind::List));
            ASSERT_TRUE(d.ChooseMenuItem(f, path));
            QPointer<QWidget> window;
            ASSERT_TRUE(d.WaitFor(std::string(title) + " with the keys", [&] {
                QWidget* up = WhatIsUp(f);
                if (up && up->windowTitle() == QString::fromUtf8(title)) window = up;
                return window && QApplication::activeWindow() == window.data();
            }));
            Settle(d);
            // Its own keys.
            const FrameLook before = LookAt(d, f);
            d.KeyLater(KeyTarget(d, f), Qt::Key_F4, Qt::ControlModifier);
            Settle(d);
            PressAltF4(d, f);
            EXPECT_TRUE(LookAt(d, f) == before) << "Ctrl+F4 or Alt+F4 reached the frame from " << title;
            // The frame's.
            d.KeyLater(KeyTarget(d, f), Qt::Key_F5);
            EXPECT_TRUE(d.WaitFor(std::string("F5 from ") + title + " switched the list to its chart", [&] {
                TMultiViewChild* p = f->PageContainer->activePane;
                return IsReady(p, Kind::Trend) || IsReady(p, Kind::Tick) || IsReady(p, Kind::KLine);
            }));
            for (int turn = 0; turn < 2; ++turn) {
                const bool shown = d.Ui([&] { return f->TradePanelShown(); });
                d.KeyLater(KeyTarget(d, f), Qt::Key_F12);
                EXPECT_TRUE(d.WaitFor(std::string("F12 from ") + title,
                                      [&] { return f->TradePanelShown() != shown; }));
            }
            EXPECT_TRUE(d.Ui([&] { return window && window->isVisible(); })) << title << " went";
            ASSERT_TRUE(d.WaitFor(std::string("the keys back in ") + title, [&] {
                if (!window) return false;
                if (QApplication::activeWindow() != window.data()) window->activateWindow();
                return QApplication::activeWindow() == window.data();
            }));
            d.TypeLater(KeyTarget(d, f), QStringLiteral("6"));
            TSmartKB* kb = nullptr;
            EXPECT_TRUE(d.WaitFor(std::string("the keyboard search from ") + title,
                                  [&] { return (kb = KeyboardSearchPopup()) && kb->isVisible(); }));
            if (kb) {
                d.KeyLater(kb->Edit1, Qt::Key_Escape);
                EXPECT_TRUE(d.WaitFor("the search closed", [&] { return !kb->isVisible(); }));
            }
            EXPECT_TRUE(d.Ui([&] { return window && window->isVisible(); })) << title << " went";
            ASSERT_TRUE(CloseIt(d, window));
        }
    });
}

// Logged in to trading: the trading dialogs, then a click in the floating panel, whose keys are its own
// (its order list's Ctrl+C is no 关闭板块, F5 no 图形切换); F12, the key of the panel's own command, hides
// it, and the keys are the main window's again.
E2E_TEST(KeysUnderDialogs, TheTradingDialogsAndTheFloatingPanel) {
    using namespace e2e::trading;
    e2e::Session s({.chinaTime = e2e::trading::kDaySession, .scriptTimeoutMs = 220000});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        const std::vector<Entry> table = {
            {"条件单", Kind::List,
             [](e2e::Driver& dr, TMFrame*) {
                 TReport* list = nullptr;
                 ASSERT_TRUE(dr.WaitFor("the futures list",
                                        [&] { return (list = e2e::chart::FuturesList(dr)) != nullptr; }));
                 dr.Click(list->DrawGrid1, QPoint(40, dr.Ui([&] { return list->DrawGrid1->RowTop(2) + 3; })));
                 ASSERT_TRUE(dr.WaitFor("a contract in the panel",
                                        [] { return !TradeView().Text(TradeCtl::ComboBox1001).empty(); }));
                 dr.ClickLater(Named<QPushButton>(dr, "XPButton128"));
             }},
            {"参数设置", Kind::List,
             [](e2e::Driver& dr, TMFrame*) {
                 auto* nav = Named<QTreeWidget>(dr, "XPTreeView1");
                 ASSERT_TRUE(nav);
                 dr.ClickLater(nav->viewport(), NavItemRect(dr, nav, "参数设置").center());
             }},
            {"交易统计", Kind::List,
             [](e2e::Driver& dr, TMFrame*) {
                 auto* nav = Named<QTreeWidget>(dr, "XPTreeView1");
                 ASSERT_TRUE(nav);
                 dr.ClickLater(nav->viewport(), NavItemRect(dr, nav, "交易统计").center());
             }},
        };
        for (const Entry& e : table) {
            Try(d, f, e);
            if (::testing::Test::HasFatalFailure()) return;
        }
        // The floating panel.
        ASSERT_TRUE(Bring(d, f, Kind::List));
        auto* list = dynamic_cast<TReport*>(Active(d, f));
        ASSERT_TRUE(list);
        if (!d.Ui([&] { return f->TradePanelShown(); })) d.Key(KeyTarget(d, f), Qt::Key_F12);
        ASSERT_TRUE(d.WaitFor("the panel shown", [&] { return f->TradePanelShown(); }));
        d.Click(Named<QPushButton>(d, "TradeFloat"));
        ASSERT_TRUE(d.WaitFor("the panel floating", [] { return GetTradePanelForm()->isWindow(); }));
        QWidget* orders = d.Ui([] { return GetTradePanelForm()->findChild<QWidget*>("XPListView1"); });
        ASSERT_TRUE(orders);
        d.Click(orders, QPoint(10, 30));
        ASSERT_TRUE(d.WaitFor("the keys in the panel", [] {
            QWidget* w = QApplication::focusWidget();
            return w && w->window() == GetTradePanelForm();
        }));
        const int tabs = d.Ui([&] { return list->tabCount; });
        const FrameLook before = LookAt(d, f);
        for (auto [key, modifiers] : {std::pair{Qt::Key_C, Qt::KeyboardModifiers(Qt::ControlModifier)},
                                      std::pair{Qt::Key_F5, Qt::KeyboardModifiers(Qt::NoModifier)},
                                      std::pair{Qt::Key_F4, Qt::KeyboardModifiers(Qt::ControlModifier)},
                                      std::pair{Qt::Key_F4, Qt::KeyboardModifiers(Qt::AltModifier)}}) {
            d.KeyLater(KeyTarget(d, f), key, modifiers);
            Settle(d);
        }
        d.TypeLater(KeyTarget(d, f), QStringLiteral("81"));
        Settle(d);
        EXPECT_EQ(d.Ui([&] { return list->tabCount; }), tabs)
            << "Ctrl+C in the panel closed a tab of the list";
        const FrameLook after = LookAt(d, f);
        EXPECT_TRUE(after == before) << "a key of the floating panel reached the frame:\n  before: "
                                     << before.Text() << "\n  after:  " << after.Text();
        d.KeyLater(KeyTarget(d, f), Qt::Key_F12);
        ASSERT_TRUE(
            d.WaitFor("F12 hid the floating panel", [] { return !GetTradePanelForm()->isVisible(); }));
        ASSERT_TRUE(d.WaitFor("the keys in the main window", [&] {
            QWidget* w = QApplication::focusWidget();
            return w && w->window() == f;
        }));
        EXPECT_TRUE(TheFrameKeysAct(d, f, "the floating panel"));
    });
}

// A click in a pane of every kind leaves every key of the frame acting.
E2E_TEST(KeysUnderDialogs, AClickInEveryKindOfPane) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(e2e::panes::WaitForAQuoteList(d));
        for (Kind k : {Kind::List, Kind::Trend, Kind::Tick, Kind::KLine, Kind::TQuote, Kind::News}) {
            SCOPED_TRACE(KindName(k));
            ASSERT_TRUE(Bring(d, f, k));
            QWidget* pane = Active(d, f);
            // Where the pane's middle is: a child of it (a grid, a page) or the pane itself.
            QWidget* target = d.Ui([&]() -> QWidget* {
                QWidget* child = pane->childAt(pane->rect().center());
                return child ? child : pane;
            });
            d.Click(target, d.Ui([&] { return target->rect().center(); }));
            Settle(d);
            // A click may open what the pane opens for it (an article of the news): the pane stays its kind.
            ASSERT_TRUE(Bring(d, f, k));
            EXPECT_TRUE(TheFrameKeysAct(d, f, std::string("a click in the ") + KindName(k)));
        }
    });
}

namespace {

using e2e::trading::Named;

// Each entry of the table in turn; a fatal failure ends the run.
void TryEach(e2e::Driver& d, TMFrame* f, const std::vector<Entry>& table) {
    for (const Entry& e : table) {
        Try(d, f, e);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// What the modal window that is up says about itself, for a failure: its class and, for a box, its text.
std::string WhatIsModal(e2e::Driver& d) {
    return d.Ui([]() -> std::string {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return "nothing";
        std::string out = w->metaObject()->className();
        if (auto* box = qobject_cast<QMessageBox*>(w)) out += " \"" + box->text().toStdString() + "\"";
        return out;
    });
}

// The entry, waiting once it is opened for the message box whose text holds the words (the question or
// the message it asks), so that the keys are tried under that one.
Entry Asking(const char* words, Entry e) {
    e.open = [open = e.open, what = e.what, words = std::string(words)](e2e::Driver& d, TMFrame* f) {
        open(d, f);
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(d.WaitFor(what + " asks " + words, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && box->text().contains(QString::fromStdString(words));
        })) << "up instead: " << WhatIsModal(d);
    };
    return e;
}

// The trading panel's list once it shows a row that matches (any row for a null match); null (and a
// failure) when it does not.
QTreeWidget* PanelList(e2e::Driver& d, TradeList which, const std::function<bool(QTreeWidgetItem*)>& row) {
    QTreeWidget* list = d.Ui([&] { return GetTradePanelForm()->ListWidget(which); });
    if (!list) return nullptr;
    const bool shown = d.WaitFor("the trading panel's list with its row", [&] {
        if (!list->isVisible()) return false;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (!row || row(list->topLevelItem(i))) return true;
        return false;
    });
    return shown ? list : nullptr;
}

// A row of a list whose cell of the column holds the text.
std::function<bool(QTreeWidgetItem*)> RowWith(int column, std::string text) {
    return [column, text](QTreeWidgetItem* it) { return it->text(column).toStdString() == text; };
}

// A button of the trading panel clicked (once it shows): what its handler asks or opens is up then.
Entry PanelButton(std::string what, const char* name) {
    return {std::move(what), Kind::List, [name](e2e::Driver& d, TMFrame*) {
                ASSERT_TRUE(PanelList(d, TradeList::Positions, nullptr)) << "no position listed";
                auto* button = Named<QPushButton>(d, name);
                ASSERT_TRUE(button) << "no " << name << " in the trading panel";
                ASSERT_TRUE(d.WaitFor(std::string(name) + " shown", [&] { return button->isVisible(); }));
                d.ClickLater(button);
            }};
}

// The menu of a list of the trading panel, opened with the right button on the row that matches (on the
// empty part under the rows for a null match); the item of the path chosen, or the menu left open.
Entry PanelListMenu(std::string what, TradeList which, std::function<bool(QTreeWidgetItem*)> row,
                    std::vector<std::string> path) {
    for (const std::string& p : path)
        what += " > " + p;
    return {std::move(what), Kind::List, [which, row, path](e2e::Driver& d, TMFrame*) {
                QTreeWidget* list = PanelList(d, which, row);
                ASSERT_TRUE(list) << "the list does not show the row";
                const QPoint at = row ? e2e::trading::CellOf(d, list, row, 0) : d.Ui([&] {
                    return QPoint(8, list->viewport()->height() - 4);
                });
                ASSERT_GE(at.x(), 0);
                if (!row) {
                    ASSERT_FALSE(d.Ui([&] { return list->itemAt(at) != nullptr; })) << "no room under the rows";
                }
                QMenu* menu = e2e::chart::OpenPaneMenu(d, list->viewport(), at);
                ASSERT_TRUE(menu) << "no menu with the right button";
                if (!path.empty()) {
                    ASSERT_TRUE(e2e::chart::ChooseMenuPath(d, menu, path));
                }
            }};
}

// The session of the trading tables: the account demo holds an older long of cu and has a buy of rb
// working far below the market; a cancel asks first.
struct TradingSession {
    e2e::Session s{e2e::Options{.chinaTime = e2e::trading::kDaySession, .scriptTimeoutMs = 220000}};
    std::string cu, rb;
    TradingSession() {
        cu = e2e::trading::FirstContract(s, "cu");
        rb = e2e::trading::FirstContract(s, "rb");
        s.EditFile("bin/tradeserver.ini", [&](std::string t) {
            return e2e::trading::AddToSection(t, "Account:demo",
                                              "Position1=" + cu + ",2,1,70000\nOrder1=" + rb +
                                                  ",0,0,1360,1,0,091000\n");
        });
        std::filesystem::create_directories(s.Path("user/demo"));
        s.WriteFile("user/demo/Consign.ini", "[Script]\r\nDirectCancelOrder=0\r\n");
    }
    // Logged in to trading (the panel floated with its 浮动 where floating), the table's entries in turn.
    void Run(const std::function<std::vector<Entry>()>& table, bool floating = false) {
        ASSERT_FALSE(cu.empty());
        ASSERT_FALSE(rb.empty());
        s.StartServers();
        s.Run([&](e2e::Driver& d) {
            ASSERT_TRUE(e2e::trading::LogInToTrading(d));
            TMFrame* f = d.WaitForFrame();
            ASSERT_NE(f, nullptr);
            if (floating) {
                d.Click(Named<QPushButton>(d, "TradeFloat"));
                ASSERT_TRUE(d.WaitFor("the panel floating", [] { return GetTradePanelForm()->isWindow(); }));
            }
            TryEach(d, f, table());
        });
    }
};

} // namespace

// Logged in to trading with a position: the positions list's buttons (止损止盈 with no row chosen, 全部转让)
// and their questions, its menu, the stop dialog from the menu, from the button and from a click into the
// position's stop column, and the stop dialog's 全部删除 question.
E2E_TEST(KeysUnderDialogs, ThePositionsListsMenuQuestionsAndStopDialogs) {
    TradingSession t;
    const std::string cu = t.cu;
    t.Run([&] {
        const auto cuRow = RowWith(0, cu);
        return std::vector<Entry>{
            Asking("请先选中需要修改止损止盈价的商品", PanelButton("止损止盈 with no position chosen", "XPButton31")),
            Asking("对所有持仓执行转让操作", PanelButton("全部转让", "XPButton60")),
            PanelListMenu("the positions list's menu, open", TradeList::Positions, cuRow, {}),
            Bringing<TSetStopOrderDlg>(
                PanelListMenu("the positions list's menu", TradeList::Positions, cuRow, {"止损止盈(&S)"})),
            Asking("删除所有的止损止盈设置",
                   {"the stop dialog's 全部删除", Kind::List,
                    [cuRow](e2e::Driver& d, TMFrame*) {
                        QTreeWidget* list = PanelList(d, TradeList::Positions, cuRow);
                        ASSERT_TRUE(list);
                        d.Click(list->viewport(), e2e::trading::CellOf(d, list, cuRow, 0));
                        d.ClickLater(Named<QPushButton>(d, "XPButton31"));
                        TSetStopOrderDlg* stops = nullptr;
                        ASSERT_TRUE(d.WaitFor("the stop dialog", [&] {
                            return (stops = dynamic_cast<TSetStopOrderDlg*>(QApplication::activeModalWidget()));
                        })) << "up instead: " << WhatIsModal(d);
                        d.ClickLater(d.Ui([&] { return stops->findChild<QPushButton*>("XPButton1"); }));
                    }}),
            Bringing<TSetStopOrderDlg>({"a click into the position's stop column", Kind::List,
                                        [cuRow](e2e::Driver& d, TMFrame*) {
                                            QTreeWidget* list = PanelList(d, TradeList::Positions, cuRow);
                                            ASSERT_TRUE(list);
                                            d.ClickLater(list->viewport(), e2e::trading::CellOf(d, list, cuRow,
                                                                                                POSITION_COL_STOP));
                                        }}),
        };
    });
}

// Logged in to trading with a working order: the orders list's menu (on an empty spot its 撤单 says that no
// order is chosen; on the order's row), the menu of its tab strip, the question of a double click on the
// order (撤销选中的委托吗？) and the order panel's question before a buy goes out.
E2E_TEST(KeysUnderDialogs, TheOrdersListsMenusAndTheOrderQuestions) {
    TradingSession t;
    const std::string cu = t.cu, rb = t.rb;
    t.Run([&] {
        const auto rbRow = RowWith(1, rb);
        return std::vector<Entry>{
            Asking("请先选择需要撤单的委托",
                   PanelListMenu("the orders list's menu under its rows", TradeList::Orders, nullptr, {"撤单(&Q)"})),
            {"the orders list's tab strip's menu, open", Kind::List,
             [](e2e::Driver& d, TMFrame*) {
                 auto* strip = Named<QWidget>(d, "OrdersTabStrip");
                 ASSERT_TRUE(strip);
                 ASSERT_TRUE(d.WaitFor("the orders list's tab strip", [&] { return strip->isVisible(); }));
                 ASSERT_TRUE(e2e::chart::OpenPaneMenu(d, strip, d.Ui([&] { return strip->rect().center(); })))
                     << "no menu with the right button";
             }},
            PanelListMenu("the orders list's menu on the order, open", TradeList::Orders, rbRow, {}),
            Asking("撤销选中的委托吗",
                   {"a double click on the working order", Kind::List,
                    [rbRow](e2e::Driver& d, TMFrame*) {
                        QTreeWidget* list = PanelList(d, TradeList::Orders, rbRow);
                        ASSERT_TRUE(list);
                        d.DoubleClickLater(list->viewport(), e2e::trading::CellOf(d, list, rbRow, 0));
                    }}),
            Asking("确认吗", {"the order panel's 买入", Kind::List,
                              [cu](e2e::Driver& d, TMFrame*) {
                                  e2e::trading::FillPanel(d, cu, "70000");
                                  if (::testing::Test::HasFatalFailure()) return;
                                  d.ClickLater(Named<QPushButton>(d, "XPButton1032"));
                              }}),
        };
    });
}

// The same from the floating panel, a window of its own: its positions list's menu and the stop dialog of
// the menu, its orders list's menu, the question of a double click on the order and that of its 关闭.
E2E_TEST(KeysUnderDialogs, TheFloatingPanelsListMenusStopDialogAndQuestion) {
    TradingSession t;
    const std::string cu = t.cu, rb = t.rb;
    t.Run(
        [&] {
            const auto cuRow = RowWith(0, cu), rbRow = RowWith(1, rb);
            return std::vector<Entry>{
                PanelListMenu("the floating positions list's menu, open", TradeList::Positions, cuRow, {}),
                Bringing<TSetStopOrderDlg>(PanelListMenu("the floating positions list's menu", TradeList::Positions,
                                                         cuRow, {"止损止盈(&S)"})),
                PanelListMenu("the floating orders list's menu on the order, open", TradeList::Orders, rbRow, {}),
                Asking("撤销选中的委托吗",
                       {"a double click on the floating panel's working order", Kind::List,
                        [rbRow](e2e::Driver& d, TMFrame*) {
                            QTreeWidget* list = PanelList(d, TradeList::Orders, rbRow);
                            ASSERT_TRUE(list);
                            d.DoubleClickLater(list->viewport(), e2e::trading::CellOf(d, list, rbRow, 0));
                        }}),
                Asking("关闭交易系统", PanelButton("the floating panel's 关闭", "TradeClose")),
            };
        },
        true);
}

// A stop kept from before: the login stops on its confirmation page, whose list's menu (删除, 全部删除) is
// tried there; confirmed, the docked panel's 关闭 asks whether to close the trading system.
E2E_TEST(KeysUnderDialogs, TheConfirmationPagesListMenuAndThePanelsClosingQuestion) {
    TradingSession t;
    e2e::trading::KeptStopOfALong(t.s, t.cu, 100);
    t.s.StartServers();
    t.s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(e2e::trading::LogInTo(d, true));
        ASSERT_EQ(e2e::trading::Page(d), PAGE_ARM_CONFIRM);
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TryEach(d, f,
                {PanelListMenu("the confirmation page's list's menu, open", TradeList::ArmConfirm,
                               [](QTreeWidgetItem*) { return true; }, {})});
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_EQ(e2e::trading::Page(d), PAGE_ARM_CONFIRM);
        d.Click(Named<QPushButton>(d, "XPButton50"));
        ASSERT_TRUE(d.WaitFor("the trading page", [] { return TradePanel().page >= PAGE_TRADING; }));
        TryEach(d, f, {Asking("关闭交易系统", PanelButton("the docked panel's 关闭", "TradeClose"))});
    });
}

namespace {

// The 条件单 page (from the navigation) with its first order selected, and a click on its button of the name.
Entry ConditionPageButton(std::string what, const char* button) {
    return {std::move(what), Kind::List, [button](e2e::Driver& d, TMFrame*) {
                e2e::trading::Navigate(d, "条件单");
                auto* list = Named<QTreeWidget>(d, "XPListViewConditionOrder");
                ASSERT_TRUE(list);
                ASSERT_TRUE(d.WaitFor("the condition page with its order",
                                      [&] { return list->isVisible() && list->topLevelItemCount() == 1; }));
                const QRect r = d.Ui([&] { return list->visualItemRect(list->topLevelItem(0)); });
                d.Click(list->viewport(), QPoint(std::min(r.center().x(), 40), r.center().y()));
                ASSERT_TRUE(d.WaitFor("the order selected", [&] { return list->topLevelItem(0)->isSelected(); }));
                d.ClickLater(Named<QPushButton>(d, button));
            }};
}

} // namespace

// A condition order made in its dialog far above the market: the 条件单 page's 删除 and 立即下单 ask first,
// and its 修改 opens the order's dialog.
E2E_TEST(KeysUnderDialogs, TheConditionPagesQuestionsAndItsOrdersDialog) {
    TradingSession t;
    const std::string cu = t.cu;
    t.s.StartServers();
    t.s.Run([&](e2e::Driver& d) {
        using namespace e2e::trading;
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        FillPanel(d, cu, "3000");
        ASSERT_TRUE(d.WaitFor("the contract's quote", [&] { return LastPrice(d, cu) > 0; }, 60000));
        d.ClickLater(Named<QPushButton>(d, "XPButton128"));
        ASSERT_TRUE(d.WaitFor("the condition-order dialog", [] { return OpenConditionDialog() != nullptr; }));
        TSetConditionOrderDlg* dialog = d.Ui([] { return OpenConditionDialog(); });
        Edit(d, d.Ui([&] { return dialog->findChild<QLineEdit*>("XPPriceEdit2"); }),
             Price(std::round(LastPrice(d, cu) / 10) * 10 + 500));
        d.ClickLater(d.Ui([&] { return dialog->findChild<QPushButton*>("XPButton1"); }));
        ASSERT_TRUE(d.WaitFor("the order kept", [] {
            return OpenConditionDialog() == nullptr && ConditionOrders().GetCount() == 1;
        })) << "up: " << WhatIsModal(d);
        TryEach(d, f,
                {
                    Asking("删除选中的条件单", ConditionPageButton("the condition page's 删除", "Button5")),
                    Asking("立即触发选中的条件单", ConditionPageButton("the condition page's 立即下单", "XPButton29")),
                    Bringing<TSetConditionOrderDlg>(ConditionPageButton("the condition page's 修改", "Button6")),
                });
        EXPECT_EQ(d.Ui([] { return ConditionOrders().GetCount(); }), 1) << "the questions' 否 kept the order";
    });
}

namespace {

// The query page (查询 of the navigation) on its tab of the caption, and a click on its button of the name.
Entry QueryPageButton(std::string what, const char* tab, const char* button) {
    return {std::move(what), Kind::List, [tab, button](e2e::Driver& d, TMFrame*) {
                e2e::trading::Navigate(d, "查询");
                ASSERT_TRUE(d.WaitFor("the query page", [] { return TradePanel().page == 16; }));
                auto* tabs = Named<QTabBar>(d, "XPTabControl2Tabs");
                ASSERT_TRUE(tabs);
                const int at = d.Ui([&] {
                    for (int i = 0; i < tabs->count(); ++i)
                        if (tabs->tabText(i) == QString::fromUtf8(tab)) return i;
                    return -1;
                });
                ASSERT_GE(at, 0) << "no tab " << tab << " on the query page";
                d.Click(tabs, d.Ui([&] { return tabs->tabRect(at).center(); }));
                auto* b = Named<QPushButton>(d, button);
                ASSERT_TRUE(b) << "no " << button << " on the query page";
                ASSERT_TRUE(d.WaitFor(std::string(button) + " shown", [&] { return b->isVisible(); }));
                d.ClickLater(b);
            }};
}

} // namespace

// Logged in to trading: the query page's printing, its password change's message (修改 with nothing typed)
// and the margin monitoring centre's form of its 监控中心结算单 (the centre named at a local port nothing
// answers on).
E2E_TEST(KeysUnderDialogs, TheQueryPagesDialogsAndTheMarginCentre) {
    TradingSession t;
    t.s.EditFile("cfg/Setting.ini", [](std::string text) {
        return e2e::trading::AddToSection(text, "CFMMC", "URL=https://127.0.0.1:9/loginByKey.do\n");
    });
    t.Run([] {
        return std::vector<Entry>{
            Bringing<QPrintDialog>(QueryPageButton("the query page's 打印", "结算单", "XPButton36")),
            Asking("请输入当前密码", QueryPageButton("修改密码's 修改 with nothing typed", "修改密码", "XPButton25")),
            Bringing<TQueryCFMMCForm>(QueryPageButton("监控中心结算单", "结算单", "XPButtonCFMMC")),
        };
    });
}

namespace {

// The login window once its controls take input; null (and a failure) when it does not come.
TClientRight* TheLoginWindow(e2e::Driver& d) {
    TClientRight* login = nullptr;
    d.WaitFor("the login window", [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* l = dynamic_cast<TClientRight*>(w); l && l->isVisible()) login = l;
        return login && login->LoginEnabled();
    });
    return login;
}

// The button of the caption in the window that is up (blanks in the caption left out); null when none.
QPushButton* ButtonUp(e2e::Driver& d, const char* caption) {
    return d.Ui([&]() -> QPushButton* {
        QWidget* up = QApplication::activeModalWidget();
        if (!up) return nullptr;
        for (QPushButton* b : up->findChildren<QPushButton*>())
            if (b->isVisible() && b->text().remove(' ') == QString::fromUtf8(caption)) return b;
        return nullptr;
    });
}

// The main window shown (it is made before the login, and shown once the login is through).
bool FrameShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (dynamic_cast<TMFrame*>(w) && w->isVisible()) return true;
    return false;
}

// One step of the login window's table: the buttons clicked down the path, from the login window on (each
// click queued: the dialog it opens runs its own loop), what comes up last, and what the user does in it
// before the keys (nothing when empty).
struct LoginEntry {
    std::string what;
    std::vector<const char*> clicks;
    std::function<bool(QWidget*)> isUp;
    std::function<void(e2e::Driver&, QWidget*)> then;
};

// 配置's proxy turned on (使用代理服务器), and the user in its address box.
void InTheProxysAddress(e2e::Driver& d, QWidget* up) {
    auto* network = dynamic_cast<TQuoteNetworkDlg*>(up);
    ASSERT_TRUE(network);
    if (!d.Ui([&] { return network->useProxy->isChecked(); })) d.Click(network->useProxy);
    ASSERT_TRUE(
        d.WaitFor("the proxy's address open to input", [&] { return network->proxyAddress->isEnabled(); }));
    d.Click(network->proxyAddress);
    ASSERT_TRUE(d.WaitFor("the keys in the proxy's address", [&] { return network->proxyAddress->hasFocus(); }));
}

template <class T> std::function<bool(QWidget*)> Is() {
    return [](QWidget* w) { return dynamic_cast<T*>(w) != nullptr; };
}

std::function<bool(QWidget*)> AQuestion(const char* words) {
    return [words](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        return box && box->text().contains(QString::fromUtf8(words));
    };
}

} // namespace

// Before the main window, in the login window and under each of its dialogs (测速, 配置 with the server list
// and the proxy, its 添加, 修改 and 删除): F5, F12, Ctrl+F4, Alt+F4 and a typed code leave the program
// running, the dialog up over the login window and the main window unshown. Then the login goes through,
// and the frame's keys act.
E2E_TEST(KeysUnderDialogs, TheLoginWindowAndItsDialogsBeforeTheFrame) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TClientRight* login = TheLoginWindow(d);
        ASSERT_NE(login, nullptr);
        const std::vector<LoginEntry> table = {
            {"the login window", {}, Is<TClientRight>()},
            {"测速", {"测速"}, Is<TSrvSpdTestDlg>()},
            {"配置", {"配置"}, Is<TQuoteNetworkDlg>()},
            {"配置 > 使用代理服务器, the keys in the proxy's address", {"配置"}, Is<TQuoteNetworkDlg>(),
             InTheProxysAddress},
            {"配置 > 添加", {"配置", "添加"}, Is<TForm_AddSrv>()},
            {"配置 > 修改", {"配置", "修改"}, Is<TForm_AddSrv>()},
            {"配置 > 删除", {"配置", "删除"}, AQuestion("删除选中的服务器")},
        };
        for (const LoginEntry& e : table) {
            SCOPED_TRACE(e.what);
            std::fprintf(stderr, "keys under: %s\n", e.what.c_str());
            for (const char* caption : e.clicks) {
                QPushButton* b = nullptr;
                ASSERT_TRUE(d.WaitFor(std::string("the button ") + caption, [&] {
                    return (b = ButtonUp(d, caption)) != nullptr;
                })) << "up instead: " << WhatIsModal(d);
                QWidget* under = d.Ui([] { return QApplication::activeModalWidget(); });
                d.ClickLater(b);
                ASSERT_TRUE(d.WaitFor(std::string(caption) + " opens", [&] {
                    QWidget* up = QApplication::activeModalWidget();
                    return up && up != under && up->isVisible();
                })) << "up instead: " << WhatIsModal(d);
            }
            QPointer<QWidget> up = d.Ui([] { return QPointer<QWidget>(QApplication::activeModalWidget()); });
            ASSERT_TRUE(d.Ui([&] { return up && e.isUp(up.data()); })) << "up instead: " << WhatIsModal(d);
            if (e.then) e.then(d, up.data());
            if (::testing::Test::HasFatalFailure()) return;
            Settle(d);
            // Where the keys go before the frame: the focused control of the window that is up (no frame to
            // fall back on).
            PressTheFrameKeys(d, nullptr);
            PressAltF4(d, nullptr);
            ASSERT_TRUE(e2e::ProgramAlive()) << "the program ended under " << e.what;
            EXPECT_TRUE(d.Ui([&] { return up && up->isVisible() && QApplication::activeModalWidget() == up; }))
                << e.what << " went under the keys; up now: " << WhatIsModal(d);
            EXPECT_TRUE(d.Ui([&] { return login->isVisible(); })) << "the login window went under " << e.what;
            EXPECT_FALSE(d.Ui([] { return FrameShown(); })) << "the main window came under " << e.what;
            // Closed as a user closes them, down to the login window.
            for (int step = 0; step < 4; ++step) {
                QPointer<QWidget> top = d.Ui([] { return QPointer<QWidget>(QApplication::activeModalWidget()); });
                if (!top || top.data() == login) break;
                ASSERT_TRUE(CloseIt(d, top)) << "what " << e.what << " opened did not close";
                Settle(d);
            }
            ASSERT_EQ(d.Ui([] { return QApplication::activeModalWidget(); }), login);
        }
        // The login goes through, and the frame's keys are its own.
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(e2e::panes::WaitForAQuoteList(d));
        ASSERT_TRUE(Bring(d, f, Kind::List));
        EXPECT_TRUE(TheFrameKeysAct(d, f, "the login window's dialogs"));
    });
}
