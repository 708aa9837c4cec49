// Where the trading panel is, as every command that moves it leaves it: F12, the 交易 tool button, 交易 >
// 檀舟智析交易, the panel's own 退出, 关闭, 隐藏 and 浮动 / 停靠, and a press on the main window beside the
// floating panel (交易窗口自动隐藏). One table walked in order, before and after a trading login; after each
// step the panel's window on screen (docked in the main window, floating in a window of its own, or
// hidden: no empty docked place stays), the menu item's check and the tool button agree. The floating panel at
// its default size shows the quick-order layout with nothing drawn over anything and the lists' main columns.
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"
#include "platform/AppMessages.h"
#include "trading/connection/TradeListCells.h"
#include "quotelist/Smtkb.h"
#include "views/FrameServices.h"
#include "views/Mvchild.h"
#include "views/Mvmain.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitterHandle>
#include <QTreeWidget>

#include <functional>
#include <string>

namespace {

using namespace e2e::trading;

enum class Place { DockedShown, DockedHidden, FloatingShown, FloatingHidden };

const char* PlaceName(Place p) {
    switch (p) {
    case Place::DockedShown:
        return "docked, shown";
    case Place::DockedHidden:
        return "docked, hidden";
    case Place::FloatingShown:
        return "floating, shown";
    case Place::FloatingHidden:
        return "floating, hidden";
    }
    return "";
}

// What the screen, the menu and the tool bar say now (UI thread); empty when they agree with want.
std::string Disagreement(TMFrame* f, Place want) {
    TradePanelForm* panel = GetTradePanelForm();
    if (!panel) return "no panel";
    const bool floating = want == Place::FloatingShown || want == Place::FloatingHidden;
    const bool shown = want == Place::DockedShown || want == Place::FloatingShown;
    std::string out;
    auto check = [&](bool ok, const char* what) {
        if (!ok) out += std::string(out.empty() ? "" : "; ") + what;
    };
    check(panel->isWindow() == floating, floating ? "the panel is not a window of its own" : "the panel is not docked");
    check(panel->isVisible() == shown, shown ? "the panel is not on screen" : "the panel is on screen");
    // The docked place shows exactly while the docked panel does: never empty and grey.
    check(f->Panel7->isVisible() == (shown && !floating), "the docked place disagrees");
    check(f->Splitter2->isVisible() == (shown && !floating), "the bar above the docked place disagrees");
    if (!floating && shown) check(panel->parentWidget() == f->Panel7, "the panel is not in the docked place");
    check(f->N37->isChecked() == shown, "the menu item's check disagrees");
    const FrameToolButton* b = f->ToolBar1->Find("ToolButton17");
    check(b && b->down == shown, "the tool button disagrees");
    return out;
}

struct Step {
    const char* what;
    std::function<void(e2e::Driver&, TMFrame*)> act;
    Place after;
};

// The commands as a user gives them.
void PressF12(e2e::Driver& d, TMFrame* f) {
    QWidget* to = d.Ui([&]() -> QWidget* {
        QWidget* w = QApplication::focusWidget();
        return w && w->window() == f ? w : static_cast<QWidget*>(f);
    });
    d.Key(to, Qt::Key_F12);
}

void ClickToolButton(e2e::Driver& d, TMFrame* f) {
    const QRect r = d.Ui([&] { return f->ToolBar1->Find("ToolButton17")->rect; });
    d.Click(f->ToolBar1, r.center());
}

void ChooseMenu(e2e::Driver& d, TMFrame* f) {
    ASSERT_TRUE(d.ChooseMenuItem(f, {"交易", "檀舟智析交易"}));
}

void ClickPanelButton(e2e::Driver& d, const char* name) {
    auto* b = Named<QPushButton>(d, name);
    ASSERT_TRUE(b) << name;
    ASSERT_TRUE(d.Ui([&] { return b->isVisible(); })) << name << " is not on screen";
    d.Click(b);
}

// A press on the page beside the panel.
void PressOnThePage(e2e::Driver& d, TMFrame* f) {
    QWidget* pane = d.Ui([&]() -> QWidget* { return f->PageContainer ? f->PageContainer->activePane : nullptr; });
    ASSERT_TRUE(pane);
    d.Click(pane, d.Ui([&] { return QPoint(pane->width() / 2, pane->height() / 2); }));
}

// 关闭 on a logged-in page asks first; 是 logs out.
void CloseLoggedIn(e2e::Driver& d, TMFrame*) {
    auto* b = Named<QPushButton>(d, "TradeClose");
    ASSERT_TRUE(b);
    d.ClickLater(b);
    EXPECT_EQ(AnswerBox(d, QMessageBox::YesRole), "关闭交易系统？  ");
}

void Walk(e2e::Driver& d, TMFrame* f, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act(d, f);
        if (::testing::Test::HasFatalFailure()) return;
        const bool agree =
            d.WaitFor(std::string(s.what) + ": " + PlaceName(s.after), [&] { return Disagreement(f, s.after).empty(); });
        EXPECT_TRUE(agree) << d.Ui([&] { return Disagreement(f, s.after); });
        if (!agree) return;
    }
}

} // namespace

E2E_TEST(TradingPanelPlace, EveryCommandLeavesThePanelWhereMenuAndButtonSay) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 220000});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.WaitFor("the trading panel made", [] { return GetTradePanelForm() != nullptr; }));
        // The start leaves it as the settings say: shown docked, or hidden.
        ASSERT_TRUE(d.WaitFor("the start's place", [&] {
            return Disagreement(f, Place::DockedShown).empty() || Disagreement(f, Place::DockedHidden).empty();
        })) << d.Ui([&] { return Disagreement(f, Place::DockedShown); });
        if (d.Ui([&] { return f->N37->isChecked(); })) PressF12(d, f);

        // Before a login: the frame's three commands and the login page's 退出.
        const std::vector<Step> loggedOut = {
            {"F12", PressF12, Place::DockedShown},
            {"the tool button", ClickToolButton, Place::DockedHidden},
            {"the menu item", ChooseMenu, Place::DockedShown},
            {"the menu item again", ChooseMenu, Place::DockedHidden},
            {"the tool button again", ClickToolButton, Place::DockedShown},
            {"退出 of the login page", [](e2e::Driver& dr, TMFrame*) { ClickPanelButton(dr, "XPButton6"); },
             Place::DockedHidden},
            {"F12 after 退出", PressF12, Place::DockedShown},
        };
        Walk(d, f, loggedOut);
        if (::testing::Test::HasFailure()) return;
        EXPECT_EQ(d.Ui([] { return GetTradePanelForm()->ShownPage(); }), 0) << "the login page";

        TypeLogin(d, "demo", "demo123");
        ASSERT_TRUE(PassTextPages(d, nullptr));
        auto floatButton = [](e2e::Driver& dr, TMFrame*) { ClickPanelButton(dr, "TradeFloat"); };
        auto hideButton = [](e2e::Driver& dr, TMFrame*) { ClickPanelButton(dr, "TradeHide"); };
        // Logged in: floating and docking, each way of hiding and showing in both places, the press
        // beside the panel (it hides only a floating one), and 关闭.
        const std::vector<Step> loggedIn = {
            {"浮动", floatButton, Place::FloatingShown},
            {"a press on the page", PressOnThePage, Place::FloatingHidden},
            {"F12 shows the floating panel", PressF12, Place::FloatingShown},
            {"the tool button hides it", ClickToolButton, Place::FloatingHidden},
            {"the menu item shows it", ChooseMenu, Place::FloatingShown},
            {"隐藏", hideButton, Place::FloatingHidden},
            {"the tool button shows it", ClickToolButton, Place::FloatingShown},
            {"F12 hides it", PressF12, Place::FloatingHidden},
            {"the menu item shows it again", ChooseMenu, Place::FloatingShown},
            {"the menu item hides it", ChooseMenu, Place::FloatingHidden},
            {"F12 shows it again", PressF12, Place::FloatingShown},
            {"停靠", floatButton, Place::DockedShown},
            {"a press on the page leaves the docked panel", PressOnThePage, Place::DockedShown},
            {"隐藏 of the docked panel", hideButton, Place::DockedHidden},
            {"F12 shows it docked", PressF12, Place::DockedShown},
            {"浮动 again", floatButton, Place::FloatingShown},
            {"关闭 of the floating panel", CloseLoggedIn, Place::DockedHidden},
            {"F12 after 关闭", PressF12, Place::DockedShown},
        };
        Walk(d, f, loggedIn);
        if (::testing::Test::HasFailure()) return;
        // After 关闭 the panel shows its login page, nothing of the session it closed.
        EXPECT_EQ(d.Ui([] { return GetTradePanelForm()->ShownPage(); }), 0);
        EXPECT_EQ(Page(d), 0);
        d.SaveShot(f, "trading_panel_after_close");
    });
}

namespace {

// [UI] key of a Consign.ini, or empty.
std::string UiValue(const std::string& ini, const std::string& key) {
    const size_t ui = ini.find("[UI]");
    if (ui == std::string::npos) return {};
    const size_t end = ini.find("\n[", ui);
    const size_t at = ini.find("\n" + key + "=", ui);
    if (at == std::string::npos || (end != std::string::npos && at > end)) return {};
    const size_t from = at + key.size() + 2;
    const size_t eol = ini.find_first_of("\r\n", from);
    return ini.substr(from, eol == std::string::npos ? std::string::npos : eol - from);
}

} // namespace

// Hiding the panel keeps where it was for the account: docked, its height in the account's Consign.ini and
// in the user folder's; floating, its rectangle over the main window; both the lists' split. 关闭 stores
// it for the account it has just logged out.
E2E_TEST(TradingPanelPlace, HidingThePanelKeepsItsPlaceForTheAccount) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 220000});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        const std::string account = "user/demo/Consign.ini", user = "user/Consign.ini";
        const int height = d.Ui([&] { return f->TradePanelHeight(); });
        // Docked, hidden by F12.
        PressF12(d, f);
        ASSERT_TRUE(d.WaitFor("hidden", [&] { return Disagreement(f, Place::DockedHidden).empty(); }));
        EXPECT_EQ(UiValue(s.ReadFile(account), "WndHeight"), std::to_string(height));
        EXPECT_EQ(UiValue(s.ReadFile(user), "WndHeight"), std::to_string(height)) << "the user folder's height";
        EXPECT_FALSE(UiValue(s.ReadFile(account), "PPercentWidth").empty());
        // Floating, hidden by 隐藏: its rectangle over the main window.
        PressF12(d, f);
        ClickPanelButton(d, "TradeFloat");
        ASSERT_TRUE(d.WaitFor("floating", [&] { return Disagreement(f, Place::FloatingShown).empty(); }));
        const std::string rect = d.Ui([&] {
            const QRect p = GetTradePanelForm()->geometry(), m = f->geometry();
            return std::to_string(p.x() - m.x()) + "," + std::to_string(p.y() - m.y()) + "," +
                   std::to_string(p.width()) + "," + std::to_string(p.height());
        });
        ClickPanelButton(d, "TradeHide");
        ASSERT_TRUE(d.WaitFor("floating hidden", [&] { return Disagreement(f, Place::FloatingHidden).empty(); }));
        EXPECT_EQ(UiValue(s.ReadFile(account), "FloatPos"), rect);
        // 关闭 (from the floating panel) docks and hides it: the height goes to the account just logged out.
        PressF12(d, f);
        s.EditFile(account, [](std::string t) {
            const size_t at = t.find("WndHeight=");
            if (at != std::string::npos) t.erase(at, t.find('\n', at) + 1 - at);
            return t;
        });
        ASSERT_TRUE(UiValue(s.ReadFile(account), "WndHeight").empty());
        CloseLoggedIn(d, f);
        ASSERT_TRUE(d.WaitFor("closed", [&] { return Disagreement(f, Place::DockedHidden).empty(); }));
        EXPECT_EQ(UiValue(s.ReadFile(account), "WndHeight"), std::to_string(height));
    });
}

// The floating panel hidden with its 隐藏, then the main window moved: the place stored at the hiding is the
// one the program leaves at its end (a hidden panel's place is not stored again over it).
E2E_TEST(TradingPanelPlace, AHiddenPanelsPlaceStaysAsStoredWhenTheProgramEnds) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    const std::string account = "user/demo/Consign.ini";
    std::string rect;
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ClickPanelButton(d, "TradeFloat");
        ASSERT_TRUE(d.WaitFor("floating", [&] { return Disagreement(f, Place::FloatingShown).empty(); }));
        ClickPanelButton(d, "TradeHide");
        ASSERT_TRUE(d.WaitFor("floating hidden", [&] { return Disagreement(f, Place::FloatingHidden).empty(); }));
        rect = UiValue(s.ReadFile(account), "FloatPos");
        ASSERT_FALSE(rect.empty());
        // The window system moves the main window.
        const QRect before = d.Ui([&] { return f->geometry(); });
        d.Ui([&] {
            f->setWindowState(Qt::WindowNoState);
            f->setGeometry(before.adjusted(60, 40, -60, -40));
            return 0;
        });
        ASSERT_TRUE(d.WaitFor("the main window moved", [&] { return f->geometry().topLeft() != before.topLeft(); }));
    });
    EXPECT_EQ(UiValue(s.ReadFile(account), "FloatPos"), rect);
}

// The floating panel hidden from inside its own window (F12 typed there, or its 隐藏) gives the keys back to
// the main window: a letter typed next opens the keyboard search.
E2E_TEST(TradingPanelPlace, KeysGoBackToTheMainWindowWhenTheFloatingPanelHides) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 220000});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ClickPanelButton(d, "TradeFloat");
        ASSERT_TRUE(d.WaitFor("floating", [&] { return Disagreement(f, Place::FloatingShown).empty(); }));
        struct Way {
            const char* what;
            std::function<void()> hide;
        };
        const std::vector<Way> ways = {
            {"F12 in the panel",
             [&] { d.Key(d.Ui([] { return QApplication::focusWidget(); }), Qt::Key_F12); }},
            {"隐藏", [&] { ClickPanelButton(d, "TradeHide"); }},
        };
        for (const Way& w : ways) {
            SCOPED_TRACE(w.what);
            if (d.Ui([&] { return !f->N37->isChecked(); })) PressF12(d, f);
            ASSERT_TRUE(d.WaitFor("shown", [&] { return Disagreement(f, Place::FloatingShown).empty(); }));
            // The keys are in the panel's window: a click on its positions list.
            QWidget* list = d.Ui([] { return GetTradePanelForm()->findChild<QWidget*>("XPListView3"); });
            ASSERT_TRUE(list);
            d.Click(list, QPoint(10, 30));
            ASSERT_TRUE(d.WaitFor("the keys in the panel", [] {
                QWidget* w = QApplication::focusWidget();
                return w && w->window() == GetTradePanelForm();
            }));
            w.hide();
            ASSERT_TRUE(d.WaitFor("hidden", [&] { return Disagreement(f, Place::FloatingHidden).empty(); }));
            ASSERT_TRUE(d.WaitFor("the keys in the main window", [&] {
                QWidget* k = QApplication::focusWidget();
                return k && k->window() == f;
            }));
            d.TypeLater(d.Ui([] { return QApplication::focusWidget(); }), QStringLiteral("c"));
            TSmartKB* kb = nullptr;
            ASSERT_TRUE(d.WaitFor("the keyboard search", [&] { return (kb = KeyboardSearchPopup()) && kb->isVisible(); }));
            d.Key(kb->Edit1, Qt::Key_Escape);
            ASSERT_TRUE(d.WaitFor("the search closed", [&] { return !kb->isVisible(); }));
        }
    });
}

// In the floating panel the function keys the panel does not take reach their commands, as from an edit
// box of the main window: F10 (基本面资料) opens the company information of the active pane's security;
// a typed letter stays the panel's (no keyboard search).
E2E_TEST(TradingPanelPlace, FunctionKeysInTheFloatingPanelReachTheirCommands) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ClickPanelButton(d, "TradeFloat");
        ASSERT_TRUE(d.WaitFor("floating", [&] { return Disagreement(f, Place::FloatingShown).empty(); }));
        QWidget* quantity = d.Ui([] { return GetTradePanelForm()->findChild<QWidget*>("XPEdit1001"); });
        ASSERT_TRUE(quantity);
        d.Click(quantity);
        ASSERT_TRUE(d.WaitFor("the keys in the panel's quantity", [&] { return quantity->hasFocus(); }));
        d.Type(quantity, QStringLiteral("c"));
        EXPECT_FALSE(d.Ui([] { return KeyboardSearchPopup() && KeyboardSearchPopup()->isVisible(); }))
            << "a letter typed in the floating panel opened the keyboard search";
        d.Key(quantity, Qt::Key_F10);
        EXPECT_TRUE(d.WaitFor("the company information", [&] {
            for (TMultiViewChild* p : d.Panes())
                if (p->isVisible() && p->attr.viewType == VIEW_TYPE_F10) return true;
            return false;
        }));
    });
}

// The floating panel goes with the main window: minimised, it leaves the screen with it; restored, it is
// back where it was, its menu check and tool button as before.
E2E_TEST(TradingPanelPlace, FloatingPanelGoesWithTheMinimisedMainWindow) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 220000});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ClickPanelButton(d, "TradeFloat");
        ASSERT_TRUE(d.WaitFor("floating", [&] { return Disagreement(f, Place::FloatingShown).empty(); }));
        const QRect where = d.Ui([] { return GetTradePanelForm()->geometry(); });
        d.Ui([&] {
            f->showMinimized();
            return 0;
        });
        EXPECT_TRUE(d.WaitFor("the panel off the screen", [] { return !GetTradePanelForm()->isVisible(); }));
        EXPECT_TRUE(d.Ui([&] { return f->N37->isChecked(); })) << "the menu still says shown";
        d.Ui([&] {
            f->showNormal();
            return 0;
        });
        EXPECT_TRUE(d.WaitFor("back", [&] { return Disagreement(f, Place::FloatingShown).empty(); }))
            << d.Ui([&] { return Disagreement(f, Place::FloatingShown); });
        EXPECT_EQ(d.Ui([] { return GetTradePanelForm()->geometry(); }), where);
        // Hidden while minimised stays hidden after the restore.
        PressF12(d, f);
        ASSERT_TRUE(d.WaitFor("hidden", [&] { return Disagreement(f, Place::FloatingHidden).empty(); }));
        d.Ui([&] {
            f->showMinimized();
            return 0;
        });
        d.WaitFor("minimised", [&] { return f->isMinimized(); });
        d.Ui([&] {
            f->showNormal();
            return 0;
        });
        d.WaitFor("restored", [&] { return !f->isMinimized(); });
        EXPECT_EQ(d.Ui([&] { return Disagreement(f, Place::FloatingHidden); }), "");
    });
}

namespace {

// The controls of a window that a user sees as one (labels, buttons, boxes, lists; a list or a box counts
// whole): those drawn over one another or cut by what holds them, empty when none (UI thread).
std::string OverlappingControls(QWidget* top) {
    std::vector<QWidget*> leaves;
    std::function<void(QWidget*)> walk = [&](QWidget* w) {
        for (QObject* o : w->children()) {
            auto* c = qobject_cast<QWidget*>(o);
            // A splitter's handle reaches over its neighbours to be easier to grab; it draws nothing there.
            if (!c || !c->isVisible() || c->isWindow() || qobject_cast<QSplitterHandle*>(c)) continue;
            const bool whole = qobject_cast<QAbstractItemView*>(c) || qobject_cast<QComboBox*>(c) ||
                               qobject_cast<QAbstractSpinBox*>(c) || qobject_cast<QAbstractButton*>(c);
            bool inner = false;
            for (QObject* g : c->children())
                if (auto* gw = qobject_cast<QWidget*>(g); gw && gw->isVisible() && !gw->isWindow()) inner = true;
            if (whole || !inner)
                leaves.push_back(c);
            else
                walk(c);
        }
    };
    walk(top);
    auto name = [](QWidget* w) {
        std::string n = w->objectName().toStdString();
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) n += "\"" + l->text().toStdString() + "\"";
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty())
            n += "\"" + b->text().toStdString() + "\"";
        return n.empty() ? std::string(w->metaObject()->className()) : n;
    };
    std::string out;
    std::vector<QRect> rects;
    for (QWidget* w : leaves) {
        const QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
        rects.push_back(r);
        for (QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
            if (!QRect(p->mapTo(top, QPoint(0, 0)), p->size()).contains(r)) {
                out += name(w) + " cut by " + name(p) + "; ";
                break;
            }
    }
    for (size_t i = 0; i < leaves.size(); ++i)
        for (size_t j = i + 1; j < leaves.size(); ++j)
            if (rects[i].intersects(rects[j])) out += name(leaves[i]) + " over " + name(leaves[j]) + "; ";
    return out;
}

// The columns of a list up to the last one named that do not show whole in its view.
std::string ColumnsOutOfView(QTreeWidget* list, int last) {
    std::string out;
    for (int c = 0; c <= last; ++c) {
        if (list->isColumnHidden(c)) continue;
        if (list->header()->sectionPosition(c) + list->header()->sectionSize(c) > list->viewport()->width())
            out += list->headerItem()->text(c).toStdString() + " ";
    }
    return out;
}

// The top of a control in the panel (UI thread).
int TopIn(QWidget* w, QWidget* panel) {
    return w->mapTo(panel, QPoint(0, 0)).y();
}

// Where the account's name and id stand in the positions container: the faults, empty when none (UI
// thread). The name at half the container's width + 20 or right of the buttons where they reach further,
// the id at + 60 or after the name, both whole inside the container and over no button; where they have
// no room beside the buttons, neither is shown.
std::string AccountMisplaced(e2e::Driver& d) {
    auto* box = Named<QWidget>(d, "Panel16");
    auto* name = Named<QLabel>(d, "Label14");
    auto* id = Named<QLabel>(d, "Label28");
    if (!box || !name || !id) return "no positions container or labels";
    const int w = box->width();
    int left = 0;
    std::vector<QWidget*> buttons;
    for (QPushButton* b : box->findChildren<QPushButton*>())
        if (b->isVisible() && b->geometry().top() < 30) {
            buttons.push_back(b);
            left = std::max(left, b->geometry().right() + 1 + 6);
        }
    std::string out;
    auto at = [](QWidget* l) {
        return std::to_string(l->x()) + ".." + std::to_string(l->geometry().right() + 1);
    };
    const int nameX = std::max(w / 2 + 20, left);
    if (!name->isVisible() || !id->isVisible()) {
        if (nameX + name->sizeHint().width() + 6 + id->sizeHint().width() <= w) out += "not shown though there is room; ";
    } else {
        if (name->x() != nameX) out += "name at " + at(name) + "; ";
        if (id->x() < w / 2 + 60) out += "id at " + at(id) + "; ";
        for (QLabel* l : {name, id}) {
            if (!box->rect().contains(l->geometry())) out += l->objectName().toStdString() + " cut at " + at(l) + "; ";
            for (QWidget* b : buttons)
                if (b->geometry().intersects(l->geometry()))
                    out += l->objectName().toStdString() + " over " + b->objectName().toStdString() + "; ";
        }
    }
    if (!out.empty()) out = "in a container " + std::to_string(w) + " wide: " + out;
    return out;
}

} // namespace

// The floating panel at its default size, 800 x 269, in the quick-order layout with 一键下单: no control is
// drawn over another or cut, and the positions and orders lists show their main columns without scrolling.
E2E_TEST(TradingPanelPlace, TheFloatingPanelAtItsDefaultSizeShowsTheQuickOrderLayoutWhole) {
    e2e::Session s({.chinaTime = kDaySession});
    UseOrderInterface(s, "2");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        d.Click(Named<QPushButton>(d, "TradeFloat"));
        ASSERT_TRUE(d.WaitFor("the panel floats at 800 x 269", [&] {
            return panel->Floating() && panel->isVisible() && panel->size() == QSize(800, 269);
        })) << d.Ui([&] { return std::to_string(panel->width()) + " x " + std::to_string(panel->height()); });
        auto* oneClick = Named<QCheckBox>(d, "XPCheckBoxF5");
        ASSERT_TRUE(oneClick);
        EXPECT_TRUE(d.Ui([&] { return oneClick->isChecked() && Named<QWidget>(d, "PanelF25")->isVisible(); }));
        auto* positions = Named<QTreeWidget>(d, "XPListView3");
        auto* orders = Named<QTreeWidget>(d, "XPListView1");
        ASSERT_TRUE(positions && orders);
        ASSERT_TRUE(d.WaitFor("both lists shown", [&] { return positions->isVisible() && orders->isVisible(); }));
        EXPECT_TRUE(d.WaitFor("no control over another", [&] { return OverlappingControls(panel).empty(); }))
            << d.Ui([&] { return OverlappingControls(panel); });
        // The positions up to 止盈/数量, the orders up to 状态.
        EXPECT_EQ(d.Ui([&] { return ColumnsOutOfView(positions, POSITION_COL_PROFIT); }), "");
        EXPECT_EQ(d.Ui([&] { return ColumnsOutOfView(orders, 8); }), "");
        d.SaveShot(panel, "trading_floating_default_quick");
        // Without 一键下单 the strip shows its price again: still nothing over another.
        d.Click(oneClick);
        EXPECT_TRUE(d.WaitFor("no control over another without 一键下单", [&] { return OverlappingControls(panel).empty(); }))
            << d.Ui([&] { return OverlappingControls(panel); });
        d.SaveShot(panel, "trading_floating_default_quick_entry");
    });
}

// The normal order panel and the lists start at the top of the content: docked at the panel's top,
// floating under the tab strip at 47. The account's name and id stand right of the middle of the
// positions container, docked and in the floating panel at its default size.
E2E_TEST(TradingPanelPlace, TheContentStartsAtTheTopAndTheAccountRightOfTheMiddle) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* frame = d.WaitForFrame();
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        auto* order = Named<QWidget>(d, "Panel1012");
        auto* lists = Named<QWidget>(d, "XPListView3");
        ASSERT_TRUE(order && lists);
        d.Ui([&] {
            frame->showNormal();
            frame->setGeometry(0, 0, 1280, 800);
            return 0;
        });
        auto tops = [&] {
            return d.Ui([&] {
                return "order panel at " + std::to_string(TopIn(order, panel)) + ", lists at " +
                       std::to_string(TopIn(Named<QWidget>(d, "Panel4"), panel));
            });
        };
        EXPECT_TRUE(d.WaitFor("docked, the content at 0", [&] {
            return order->isVisible() && TopIn(order, panel) == 0 && TopIn(Named<QWidget>(d, "Panel4"), panel) == 0;
        })) << tops();
        EXPECT_TRUE(d.WaitFor("docked, the account placed", [&] {
            return Named<QLabel>(d, "Label14")->text() == QStringLiteral("演示客户") && AccountMisplaced(d).empty();
        })) << d.Ui([&] { return AccountMisplaced(d); });
        d.SaveShot(panel, "trading_docked_normal_top");
        d.Click(Named<QPushButton>(d, "TradeFloat"));
        ASSERT_TRUE(d.WaitFor("the panel floats at 800 x 269", [&] {
            return panel->Floating() && panel->isVisible() && panel->size() == QSize(800, 269);
        }));
        EXPECT_TRUE(d.WaitFor("floating, the content at 47", [&] {
            return order->isVisible() && TopIn(order, panel) == 47 && TopIn(Named<QWidget>(d, "Panel4"), panel) == 47;
        })) << tops();
        EXPECT_TRUE(d.WaitFor("floating, the account placed", [&] { return AccountMisplaced(d).empty(); }))
            << d.Ui([&] { return AccountMisplaced(d); });
        d.SaveShot(panel, "trading_floating_normal_top");
    });
}

// In the keyboard layout the lists stand left of the keypad: the account's name and id stay whole right
// of the middle of the positions container.
E2E_TEST(TradingPanelPlace, TheKeyboardLayoutShowsTheAccountWhole) {
    e2e::Session s({.chinaTime = kDaySession});
    UseOrderInterface(s, "0");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* frame = d.WaitForFrame();
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        d.Ui([&] {
            frame->showNormal();
            frame->setGeometry(0, 0, 1280, 800);
            return 0;
        });
        auto* keys = Named<QWidget>(d, "Panel12");
        ASSERT_TRUE(keys);
        EXPECT_TRUE(d.WaitFor("the keypad at the top", [&] { return keys->isVisible() && TopIn(keys, panel) == 0; }))
            << d.Ui([&] { return TopIn(keys, panel); });
        EXPECT_TRUE(d.WaitFor("the account placed", [&] {
            return Named<QLabel>(d, "Label28")->text() == QLatin1String("demo") && AccountMisplaced(d).empty();
        })) << d.Ui([&] { return AccountMisplaced(d); });
        d.SaveShot(panel, "trading_docked_keyboard_account");
    });
}

namespace {

// Drags the floating panel's bottom-right corner by (dx, dy) with the mouse.
void DragFloatingCorner(e2e::Driver& d, TradePanelForm* panel, QPoint delta) {
    d.Ui([&] {
        const QPointF from(panel->width() - 1, panel->height() - 1);
        const QPointF to = from + QPointF(delta);
        QMouseEvent press(QEvent::MouseButtonPress, from, panel->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(panel, &press);
        QMouseEvent move(QEvent::MouseMove, to, panel->mapToGlobal(to), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(panel, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, panel->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(panel, &release);
        return 0;
    });
}

// A widget's rectangle in the panel (UI thread).
QRect RectIn(QWidget* w, QWidget* panel) {
    return QRect(w->mapTo(panel, QPoint(0, 0)), w->size());
}

// Where the order panel and the collapse button stand against the sizes the panel's client size gives:
// the faults, empty when none (UI thread). The order panel is P x Q, the collapse button Q high on the same
// top and bottom lines beside it, every control of the order panel whole inside it and inside the panel.
std::string OrderPanelMisplaced(TradePanelForm* panel, QWidget* order, QWidget* collapse) {
    const QSize want = TradePanelForm::OrderPanelExtent(panel->width(), panel->height(), !panel->Floating());
    const QRect o = RectIn(order, panel), c = RectIn(collapse, panel);
    std::string out;
    auto size = [](QSize s) { return std::to_string(s.width()) + " x " + std::to_string(s.height()); };
    if (order->size() != want) out += "order panel " + size(order->size()) + ", not " + size(want) + "; ";
    if (c.height() != want.height() || c.bottom() != o.bottom())
        out += "collapse button " + std::to_string(c.top()) + ".." + std::to_string(c.bottom()) + " beside " +
               std::to_string(o.top()) + ".." + std::to_string(o.bottom()) + "; ";
    const QRect content = panel->contentsRect();
    if (!content.contains(o)) out += "order panel out of the panel; ";
    const std::string inner = OverlappingControls(order);
    if (!inner.empty()) out += inner;
    return out;
}

} // namespace

// The normal order panel takes the width left beside the navigation, the command column and the collapse
// button, at most 287, and the content's height, at most 218: in the floating panel at its least size,
// 320 x 265, it is 284 x 215 and shows 条件单 and 卖出 whole; docked in a wide window it is 287 x 218. The
// collapse button beside it is as high and ends on its bottom line.
E2E_TEST(TradingPanelPlace, TheNormalOrderPanelTakesTheWidthLeftBesideTheLists) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* frame = d.WaitForFrame();
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        auto* order = Named<QWidget>(d, "Panel1012");
        auto* collapse = Named<QWidget>(d, "XPButton48");
        ASSERT_TRUE(order && collapse);
        d.Ui([&] {
            frame->showNormal();
            frame->setGeometry(0, 0, 1280, 800);
            return 0;
        });
        auto misplaced = [&] { return d.Ui([&] { return OrderPanelMisplaced(panel, order, collapse); }); };
        EXPECT_TRUE(d.WaitFor("docked, 287 x 218", [&] {
            return order->isVisible() && order->size() == QSize(287, 218) && misplaced().empty();
        })) << misplaced();
        d.SaveShot(panel, "trading_docked_normal_panel_size");
        d.Click(Named<QPushButton>(d, "TradeFloat"));
        ASSERT_TRUE(d.WaitFor("the panel floats", [&] { return panel->Floating() && panel->isVisible(); }));
        DragFloatingCorner(d, panel, QPoint(-2000, -2000));
        ASSERT_TRUE(d.WaitFor("the panel at its least size", [&] { return panel->size() == QSize(320, 265); }));
        EXPECT_TRUE(d.WaitFor("floating, 284 x 215", [&] {
            return order->isVisible() && order->size() == QSize(284, 215) && misplaced().empty();
        })) << misplaced();
        for (const char* name : {"XPButton128", "XPButton1033"}) {
            QWidget* b = Named<QWidget>(d, name);
            ASSERT_TRUE(b);
            EXPECT_TRUE(d.Ui([&] { return b->isVisible() && panel->contentsRect().contains(RectIn(b, panel)); }))
                << name << " cut off";
        }
        d.SaveShot(panel, "trading_floating_least_normal_panel");
    });
}

// The keyboard order panel is as wide as the normal one, P x Q, right of the lists; the collapse button
// stands right of it, just left of the command column, as high as the panel.
E2E_TEST(TradingPanelPlace, TheKeyboardPanelStandsLeftOfTheCollapseButton) {
    e2e::Session s({.chinaTime = kDaySession});
    UseOrderInterface(s, "0");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* frame = d.WaitForFrame();
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        auto* keys = Named<QWidget>(d, "Panel12");
        auto* collapse = Named<QWidget>(d, "XPButton48");
        auto* lists = Named<QWidget>(d, "Panel4");
        ASSERT_TRUE(keys && collapse && lists);
        d.Ui([&] {
            frame->showNormal();
            frame->setGeometry(0, 0, 1280, 800);
            return 0;
        });
        auto misplaced = [&] {
            return d.Ui([&] {
                std::string out = OrderPanelMisplaced(panel, keys, collapse);
                const QRect k = RectIn(keys, panel), c = RectIn(collapse, panel), l = RectIn(lists, panel);
                const int commands = panel->CommandColumn()->mapTo(panel, QPoint(0, 0)).x();
                if (l.right() >= k.left()) out += "the lists reach over the keyboard panel; ";
                if (c.left() <= k.right()) out += "the collapse button left of the keyboard panel; ";
                if (c.right() + 1 != commands)
                    out += "the collapse button ends at " + std::to_string(c.right()) + ", the command column at " +
                           std::to_string(commands) + "; ";
                return out;
            });
        };
        EXPECT_TRUE(d.WaitFor("docked, the keyboard panel 287 x 218 left of the collapse button",
                              [&] { return keys->isVisible() && misplaced().empty(); }))
            << misplaced();
        d.SaveShot(panel, "trading_docked_keyboard_panel_size");
        d.Click(Named<QPushButton>(d, "TradeFloat"));
        ASSERT_TRUE(d.WaitFor("the panel floats", [&] { return panel->Floating() && panel->isVisible(); }));
        EXPECT_TRUE(d.WaitFor("floating, the keyboard panel placed", [&] { return keys->isVisible() && misplaced().empty(); }))
            << misplaced();
        d.SaveShot(panel, "trading_floating_keyboard_panel_size");
    });
}

// Every layout of the trading panel asks the main window to bring the real-time subscription up to date
// (WM_UPDATE_SUBSCRIPTION, posted): each page the user goes to posts one.
E2E_TEST(TradingPanelPlace, EachPageOfThePanelAsksForTheSubscription) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        // The frame's own hook goes on handling every message; this one only counts.
        int asked = 0;
        const plat::AppMessageHook frames = [frame](plat::AppMessage& m, bool& handled) { frame->OnAppMessage(m, handled); };
        d.Ui([&] {
            plat::SetAppMessageHook([&, frames](plat::AppMessage& m, bool& handled) {
                if (m.posted && m.message == WM_UPDATE_SUBSCRIPTION && m.wnd == frame->Handle()) ++asked;
                frames(m, handled);
            });
            return 0;
        });
        struct Step {
            const char* caption;
            int page;
        };
        for (const Step& step : {Step{"当日委托", 13}, Step{"当日成交", 14}, Step{"持仓", 15}, Step{"交易", 12}}) {
            const int before = d.Ui([&] { return asked; });
            Navigate(d, step.caption);
            EXPECT_TRUE(d.WaitFor(std::string("page ") + std::to_string(step.page) + " and a subscription update",
                                  [&] { return TradePanel().page == step.page && asked > before; }, 10000))
                << step.caption;
        }
        d.Ui([&] {
            plat::SetAppMessageHook(frames);
            return 0;
        });
    });
}
