// Where the trading panel is, as every command that moves it leaves it: F12, the 交易 tool button, 交易 >
// 檀舟智析交易, the panel's own 退出, 关闭, 隐藏 and 浮动 / 停靠, and a press on the main window beside the
// floating panel (交易窗口自动隐藏). One table walked in order, before and after a trading login; after each
// step the panel's window on screen (docked in the main window, floating in a window of its own, or
// hidden: no empty docked place stays), the menu item's check and the tool button agree.
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"
#include "views/Mvchild.h"
#include "views/Mvmain.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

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
