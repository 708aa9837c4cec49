// Every command as a user reaches it, on every kind of pane: each item of every top menu, each tool
// button, each item of the active pane's own pop-up menu and each hot-key command, tried one after the
// other on a quote list, an intraday chart, a tick chart, a K-line chart, the T-quote board and the news
// pane. After each the program is alive and answers, and no box says the command is not provided; the
// dialogs and boxes a command opens are closed as a user closes them (Esc, or the box's cancelling
// button), windows it opens beside the frame are closed. One table of commands; a test per pane kind and
// per half of the table, so that each stays within its time.
#include "CommandTable.h"
#include "E2eHarness.h"
#include "PaneKindSteps.h"

#include "chart/Dynform.h"
#include "foundation/FoundationRecords.h"
#include "foundation/HotKey.h"
#include "foundation/UtilData.h"
#include "mainframe/FrameCommands.h"
#include "mainframe/Mainform.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "views/Mvchild.h"
#include "views/Mvmain.h"
#include "views/PaneInterface.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace e2e::panes;

using namespace e2e::commands;

constexpr int kDaySession = 100500;

class Sweep {
public:
    Sweep(e2e::Driver& d, TMFrame* f, Kind k) : d_(d), f_(f), kind_(k) {}

    // Brings the active pane to the sweep's kind; false when the user's way there does not.
    bool Establish() {
        if (d_.Ui([&] { return IsKind(Active(f_), kind_); })) return true;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!ChooseQuietly(RecipeOf(kind_))) {
                Settle("");
                continue;
            }
            const int64_t until = SteadyMs() + 8000;
            while (SteadyMs() < until) {
                if (d_.Ui([&] { return IsKind(Active(f_), kind_); })) return true;
                d_.Sleep(100);
            }
            Settle("");
            // A page of the pane (the price-volume page, a tick report) goes with Esc.
            QWidget* pane = d_.Ui([&]() -> QWidget* { return Active(f_); });
            if (pane) d_.Key(pane, Qt::Key_Escape);
        }
        return d_.Ui([&] { return IsKind(Active(f_), kind_); });
    }

    void Run(const std::vector<Command>& commands) {
        for (const Command& c : commands) {
            ++tried_;
            if (!Establish()) {
                ADD_FAILURE() << "the " << KindName(kind_) << " could not be brought back before " << c.what;
                return;
            }
            topLevels_ = d_.Ui([] {
                std::set<QWidget*> out;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible()) out.insert(w);
                return out;
            });
            std::fprintf(stderr, "sweep: %s: %s\n", KindName(kind_), c.what.c_str());
            if (!c.give(d_, f_)) {
                ++missing_;
                std::fprintf(stderr, "sweep:   not there on this pane\n");
                Settle(c.what);
                continue;
            }
            Settle(c.what);
            ASSERT_TRUE(e2e::ProgramAlive()) << "the program ended after " << c.what << " on the " << KindName(kind_);
            const int64_t start = SteadyMs();
            ASSERT_EQ(d_.Ui([] { return 1; }), 1);
            EXPECT_LT(SteadyMs() - start, e2e::Scaled(5000))
                << "the program was slow to answer after " << c.what;
        }
    }

    bool ChooseQuietly(const std::vector<std::string>& path) {
        return e2e::commands::ChooseQuietly(d_, f_, path);
    }

    // Closes what the command left open, as a user does, and reads the boxes it showed.
    void Settle(const std::string& what) {
        int quiet = 0;
        for (const int64_t until = SteadyMs() + 15000; SteadyMs() < until && quiet < 3;) {
            std::string seen;
            const bool acted = d_.Ui([&] {
                if (QWidget* popup = QApplication::activePopupWidget()) {
                    popup->close();
                    return true;
                }
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal) return false;
                QPointer<QWidget> target(modal);
                if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                    seen = box->text().toStdString();
                    QAbstractButton* cancel = box->escapeButton();
                    for (QAbstractButton* b : box->buttons()) {
                        const auto role = box->buttonRole(b);
                        if (!cancel && (role == QMessageBox::RejectRole || role == QMessageBox::NoRole)) cancel = b;
                    }
                    if (!cancel && !box->buttons().isEmpty()) cancel = box->buttons().last();
                    QPointer<QAbstractButton> button(cancel);
                    QMetaObject::invokeMethod(
                        qApp,
                        [button, target] {
                            if (button)
                                QTest::mouseClick(button, Qt::LeftButton);
                            else if (target)
                                target->close();
                        },
                        Qt::QueuedConnection);
                } else {
                    seen = std::string("[") + typeid(*modal).name() + " \"" + modal->windowTitle().toStdString() +
                           "\"]";
                    const int tries = ++escapes_[modal];
                    QMetaObject::invokeMethod(
                        qApp,
                        [target, tries] {
                            if (!target) return;
                            if (tries <= 2) {
                                QWidget* focus = target->focusWidget() ? target->focusWidget() : target.data();
                                QTest::keyClick(focus, Qt::Key_Escape);
                            } else if (auto* dialog = qobject_cast<QDialog*>(target.data())) {
                                dialog->reject();
                            } else {
                                target->close();
                            }
                        },
                        Qt::QueuedConnection);
                }
                return true;
            });
            if (!seen.empty()) {
                std::fprintf(stderr, "sweep:   shown: %s\n", seen.c_str());
                EXPECT_EQ(seen.find("尚未提供"), std::string::npos)
                    << what << " on the " << KindName(kind_) << " says: " << seen;
            }
            quiet = acted ? 0 : quiet + 1;
            d_.Sleep(acted ? 60 : 40);
        }
        escapes_.clear();
        // Windows the command opened beside the frame (lists, reports, tool boxes) are closed.
        d_.Ui([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && !topLevels_.count(w) && !dynamic_cast<TMFrame*>(w) &&
                    !qobject_cast<QMenu*>(w) && w->isWindow())
                    w->close();
            return 0;
        });
    }

    int tried() const { return tried_; }
    int missing() const { return missing_; }

private:
    e2e::Driver& d_;
    TMFrame* f_;
    Kind kind_;
    std::set<QWidget*> topLevels_;
    std::map<QWidget*, int> escapes_;
    int tried_ = 0, missing_ = 0;
};

enum class Half { MenusAndButtons, PopupAndKeys };

void RunSweep(Kind kind, Half half) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 170000});
    s.WriteFile("user/HotKey.ini", AllCommandsHotKeyFile());
    // An installation with an online service: 青禾伴服务 stands in the menu and on the tool bar.
    s.EditFile("cfg/usersetting.ini", [](std::string t) {
        const size_t at = t.find("OnlineSrvMode=3");
        return at == std::string::npos ? t : t.replace(at, 15, "OnlineSrvMode=0");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(e2e::panes::WaitForAQuoteList(d));
        Sweep sweep(d, f, kind);
        ASSERT_TRUE(sweep.Establish()) << "the " << KindName(kind) << " in the active pane";
        d.SaveShot(f, std::string("sweep_") + (kind == Kind::List    ? "list"
                                               : kind == Kind::Trend ? "trend"
                                               : kind == Kind::Tick  ? "tick"
                                               : kind == Kind::KLine ? "kline"
                                               : kind == Kind::TQuote ? "tquote"
                                                                       : "news"));
        std::vector<Command> table;
        if (half == Half::MenusAndButtons) {
            table = MenuCommands(d, f, [&sweep](const std::string& what) { sweep.Settle(what); });
            for (Command& c : ToolButtonCommands(d, f))
                table.push_back(std::move(c));
            // 期权筛选 and 青禾伴服务 are among the tool buttons tried.
            for (const char* name : {"tool button ToolButton8", "tool button ToolButton18"})
                EXPECT_TRUE(std::any_of(table.begin(), table.end(), [name](const Command& c) { return c.what == name; }))
                    << name;
        } else {
            table = PopupCommands(d, f);
            for (Command& c : HotKeyCommands(d))
                table.push_back(std::move(c));
        }
        ASSERT_FALSE(table.empty());
        sweep.Run(table);
        std::fprintf(stderr, "sweep: %s: %d commands tried, %d not there\n", KindName(kind), sweep.tried(),
                     sweep.missing());
        EXPECT_LT(sweep.missing(), sweep.tried() / 4) << "most commands of the table are reachable";
    });
}

} // namespace

E2E_TEST(CommandSweep, MenusAndToolButtonsOnAQuoteList) {
    RunSweep(Kind::List, Half::MenusAndButtons);
}
E2E_TEST(CommandSweep, PopUpAndHotKeysOnAQuoteList) {
    RunSweep(Kind::List, Half::PopupAndKeys);
}
E2E_TEST(CommandSweep, MenusAndToolButtonsOnAnIntradayChart) {
    RunSweep(Kind::Trend, Half::MenusAndButtons);
}
E2E_TEST(CommandSweep, PopUpAndHotKeysOnAnIntradayChart) {
    RunSweep(Kind::Trend, Half::PopupAndKeys);
}
E2E_TEST(CommandSweep, MenusAndToolButtonsOnATickChart) {
    RunSweep(Kind::Tick, Half::MenusAndButtons);
}
E2E_TEST(CommandSweep, PopUpAndHotKeysOnATickChart) {
    RunSweep(Kind::Tick, Half::PopupAndKeys);
}
E2E_TEST(CommandSweep, MenusAndToolButtonsOnAKLineChart) {
    RunSweep(Kind::KLine, Half::MenusAndButtons);
}
E2E_TEST(CommandSweep, PopUpAndHotKeysOnAKLineChart) {
    RunSweep(Kind::KLine, Half::PopupAndKeys);
}
E2E_TEST(CommandSweep, MenusAndToolButtonsOnTheTQuoteBoard) {
    RunSweep(Kind::TQuote, Half::MenusAndButtons);
}
E2E_TEST(CommandSweep, PopUpAndHotKeysOnTheTQuoteBoard) {
    RunSweep(Kind::TQuote, Half::PopupAndKeys);
}
E2E_TEST(CommandSweep, MenusAndToolButtonsOnTheNewsPane) {
    RunSweep(Kind::News, Half::MenusAndButtons);
}
E2E_TEST(CommandSweep, PopUpAndHotKeysOnTheNewsPane) {
    RunSweep(Kind::News, Half::PopupAndKeys);
}
