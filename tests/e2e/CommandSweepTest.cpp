// Every command as a user reaches it, on every kind of pane: each item of every top menu, each tool
// button, each item of the active pane's own pop-up menu and each hot-key command, tried one after the
// other on a quote list, an intraday chart, a tick chart, a K-line chart, the T-quote board and the news
// pane. After each the program is alive and answers, and no box says the command is not provided; the
// dialogs and boxes a command opens are closed as a user closes them (Esc, or the box's cancelling
// button), windows it opens beside the frame are closed. One table of commands; a test per pane kind and
// per half of the table, so that each stays within its time.
#include "ChartMenuSteps.h"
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

constexpr int kDaySession = 100500;

// Commands left out of the sweep, by the menu item's or tool button's name: each ends or breaks the run
// itself, and has a test of its own.
const std::set<std::string> kLeftOut = {
    "MenuItem109", // 退出系统: ends the program
    "E1",          // 产生致命错误: the crash report's own test
    "C1",          // 连接主站: takes the program off the servers for the rest of the run
    "N24",         // 自动升级: hands the program folder to the updater and ends the program
};

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The pane that commands go to.
TMultiViewChild* Active(TMFrame* f) {
    return framecmd::ActivePane(*f);
}

// One entry of the table: what it is, and how the user gives it.
struct Command {
    std::string what;
    std::function<bool(e2e::Driver&, TMFrame*)> give; // false when it is not there on this pane
};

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
            const int64_t until = NowMs() + 8000;
            while (NowMs() < until) {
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
            const int64_t start = NowMs();
            ASSERT_EQ(d_.Ui([] { return 1; }), 1);
            EXPECT_LT(NowMs() - start, 5000) << "the program was slow to answer after " << c.what;
        }
    }

    // Opens the frame's menu through the title strip and clicks down the path; false when a step is not
    // there (nothing left open).
    bool ChooseQuietly(const std::vector<std::string>& path) {
        QWidget* bar = nullptr;
        QPoint at(-1, -1);
        d_.Ui([&] {
            bar = plat::GetWidget(f_->MenuBar->GetHandle());
            std::vector<QAction*> visible;
            for (QAction* a : f_->MainMenu()->actions())
                if (a->isVisible() && !a->isSeparator()) visible.push_back(a);
            for (int x = 0; bar && x < bar->width() && at.x() < 0; x += 3) {
                const int i = f_->MenuBar->HitTestMenuIndex(x, bar->height() / 2);
                if (i >= 0 && i < static_cast<int>(visible.size()) &&
                    visible[i]->text() == QString::fromStdString(path[0]))
                    at = QPoint(x + 6, bar->height() / 2);
            }
            return 0;
        });
        if (!bar || at.x() < 0) return false;
        d_.ClickLater(bar, at);
        return ClickDown(path, 1);
    }

    // Clicks down the items of the open pop-up menus from path[from] on.
    bool ClickDown(const std::vector<std::string>& path, size_t from) {
        for (size_t step = from; step < path.size(); ++step) {
            const QString caption = QString::fromStdString(path[step]);
            bool clicked = false;
            for (const int64_t until = NowMs() + 2000; !clicked && NowMs() < until;) {
                clicked = d_.Ui([&] { return e2e::ClickOpenMenuItem(caption, true); });
                if (!clicked) d_.Sleep(30);
            }
            if (!clicked) {
                CloseMenus();
                return false;
            }
        }
        return true;
    }

    void CloseMenus() {
        d_.Ui([] {
            for (QWidget* w : e2e::Driver::AllWidgets())
                if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) m->hide();
            return 0;
        });
    }

    // Closes what the command left open, as a user does, and reads the boxes it showed.
    void Settle(const std::string& what) {
        int quiet = 0;
        for (const int64_t until = NowMs() + 15000; NowMs() < until && quiet < 3;) {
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

// ---- the table

// The paths of the leaf items of a menu (captions from the top), a long list of like items (blocks,
// indicators, pages, links) by its first two and its last.
void CollectMenu(QMenu* m, std::vector<std::string> prefix, std::vector<std::vector<std::string>>* out) {
    std::vector<QAction*> leaves;
    for (QAction* a : m->actions()) {
        if (!a->isVisible() || a->isSeparator() || a->text().isEmpty()) continue;
        if (kLeftOut.count(a->objectName().toStdString())) continue;
        if (QMenu* sub = a->menu()) {
            auto p = prefix;
            p.push_back(a->text().toStdString());
            CollectMenu(sub, p, out);
        } else {
            leaves.push_back(a);
        }
    }
    for (size_t i = 0; i < leaves.size(); ++i) {
        if (leaves.size() > 8 && i >= 2 && i + 1 < leaves.size()) continue;
        auto p = prefix;
        p.push_back(leaves[i]->text().toStdString());
        out->push_back(p);
    }
}

// Whether the item at the end of a menu path is a check item that is not one of a group of choices.
bool IsToggle(QMenu* m, const std::vector<std::string>& path, size_t at) {
    for (QAction* a : m->actions()) {
        if (!a->isVisible() || a->text().toStdString() != path[at]) continue;
        if (at + 1 < path.size()) return a->menu() && IsToggle(a->menu(), path, at + 1);
        return a->isCheckable() && !a->actionGroup();
    }
    return false;
}

std::string Joined(const std::vector<std::string>& path) {
    std::string out;
    for (const std::string& s : path)
        out += (out.empty() ? "" : " > ") + s;
    return out;
}

std::vector<Command> ToolButtonCommands(e2e::Driver& d, TMFrame* f) {
    const std::vector<std::string> names = d.Ui([&] {
        std::vector<std::string> out;
        for (const FrameToolButton& b : f->ToolBar1->Buttons())
            if (b.visible && !b.separator && !kLeftOut.count(b.name)) out.push_back(b.name);
        return out;
    });
    std::vector<Command> out;
    for (const std::string& name : names)
        out.push_back({"tool button " + name, [name](e2e::Driver& dr, TMFrame* fr) {
                           const QRect r = dr.Ui([&] {
                               const FrameToolButton* b = fr->ToolBar1->Find(name.c_str());
                               return b && b->visible ? b->rect : QRect();
                           });
                           if (r.isEmpty() || !fr->ToolBar1->isVisible()) return false;
                           dr.ClickLater(fr->ToolBar1, r.center());
                           return true;
                       }});
    return out;
}

// Opens the active pane's own pop-up menu as the right mouse button does, at the pane's middle (on the
// child there); the menu, or null.
QMenu* OpenPanePopup(e2e::Driver& d, TMFrame* f) {
    QWidget* target = nullptr;
    QPoint at;
    d.Ui([&] {
        QWidget* pane = Active(f);
        if (!pane) return 0;
        const QPoint centre = pane->rect().center();
        QWidget* child = pane->childAt(centre);
        target = child ? child : pane;
        at = target->mapFrom(pane, centre);
        return 0;
    });
    if (!target) return nullptr;
    return e2e::chart::OpenPaneMenu(d, target, at);
}

std::vector<std::vector<std::string>> PopupPaths(e2e::Driver& d, TMFrame* f) {
    QMenu* menu = OpenPanePopup(d, f);
    std::vector<std::vector<std::string>> paths;
    if (!menu) return paths;
    d.Ui([&] {
        CollectMenu(menu, {}, &paths);
        menu->hide();
        return 0;
    });
    return paths;
}

// The keys of the hot-key commands (the frame's hot keys of the command's entry); the end of the
// program is left out.
struct HotKey {
    int command;
    std::string name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

Qt::Key KeyOf(const HotkeyEntry& e) {
    static const std::pair<uint32_t, Qt::Key> kFlags[] = {
        {HKF_TAB, Qt::Key_Tab},       {HKF_BACKSPACE, Qt::Key_Backspace}, {HKF_INSERT, Qt::Key_Insert},
        {HKF_DELETE, Qt::Key_Delete}, {HKF_HOME, Qt::Key_Home},           {HKF_END, Qt::Key_End},
        {HKF_PAGEUP, Qt::Key_PageUp}, {HKF_PAGEDOWN, Qt::Key_PageDown},   {HKF_UP, Qt::Key_Up},
        {HKF_LEFT, Qt::Key_Left},     {HKF_DOWN, Qt::Key_Down},           {HKF_RIGHT, Qt::Key_Right},
        {HKF_SPACE, Qt::Key_Space}};
    for (auto [flag, key] : kFlags)
        if (e.keyFlags & flag) return key;
    for (int n = 0; n < 12; ++n)
        if (e.keyFlags & (HKF_F1 << n)) return static_cast<Qt::Key>(Qt::Key_F1 + n);
    const size_t len = strnlen(e.key, sizeof e.key);
    if (len != 1) return Qt::Key_unknown;
    const char c = e.key[0];
    if (c >= 'A' && c <= 'Z') return static_cast<Qt::Key>(Qt::Key_A + (c - 'A'));
    if (c >= '0' && c <= '9') return static_cast<Qt::Key>(Qt::Key_0 + (c - '0'));
    switch (c) {
    case '-':
        return Qt::Key_Minus;
    case '/':
        return Qt::Key_Slash;
    case '*':
        return Qt::Key_Asterisk;
    default:
        return Qt::Key_unknown;
    }
}

std::vector<HotKey> HotKeys(e2e::Driver& d) {
    return d.Ui([] {
        std::vector<HotKey> out;
        for (int c = 1; c <= kHotkeyCount; ++c) {
            const HotkeyEntry& e = DisplaySettings.hotkeys[c - 1];
            const std::string name = plat::GbkToUtf8(std::string(e.name, strnlen(e.name, sizeof e.name)));
            if (name == "退出" || (e.keyFlags & HKF_ENTER)) continue;
            const Qt::Key key = KeyOf(e);
            if (key == Qt::Key_unknown) continue;
            Qt::KeyboardModifiers mods;
            if (e.keyFlags & HKF_CTRL) mods |= Qt::ControlModifier;
            if (e.keyFlags & HKF_SHIFT) mods |= Qt::ShiftModifier;
            if (e.keyFlags & HKF_ALT) mods |= Qt::AltModifier;
            out.push_back({c, name, key, mods});
        }
        return out;
    });
}

// Every command a typed text gives (a text followed by Enter) or that has no key in the shipped settings
// gets one of its own for the sweep, as the user sets keys in 热键定义: SHIFT+ALT, then CTRL+ALT, with a
// letter or digit (no shipped key uses either pair).
std::string SweepHotKeyFile() {
    std::string ini = "[HotKey]\r\n";
    const std::string keys = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    size_t next = 0;
    for (int c = 1; c <= kHotkeyCount; ++c) {
        const BuiltinHotkey* b = GetBuiltinHotkey(c);
        if (!b || std::string(b->name) == "退出") continue;
        const std::string key = b->key;
        if (!key.empty() && key.find("+ENTER") == std::string::npos) continue;
        if (next >= 2 * keys.size()) break;
        const char* pair = next < keys.size() ? "SHIFT+ALT+" : "CTRL+ALT+";
        ini += "h" + std::to_string(c) + "=" + pair + keys[next % keys.size()] + "\r\n";
        ++next;
    }
    return ini;
}

enum class Half { MenusAndButtons, PopupAndKeys };

void RunSweep(Kind kind, Half half) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 170000});
    s.WriteFile("user/HotKey.ini", SweepHotKeyFile());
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
            std::vector<std::vector<std::string>> paths;
            d.Ui([&] {
                for (QAction* top : f->MainMenu()->actions())
                    if (top->isVisible() && top->menu() && top->text() != QStringLiteral("-"))
                        CollectMenu(top->menu(), {top->text().toStdString()}, &paths);
                return 0;
            });
            for (const auto& path : paths)
                table.push_back({"menu " + Joined(path), [&sweep, path](e2e::Driver& dr, TMFrame* fr) {
                                     const bool toggle = dr.Ui([&] { return IsToggle(fr->MainMenu(), path, 0); });
                                     if (!sweep.ChooseQuietly(path)) return false;
                                     // A switch (工具栏, 全屏显示, 预警开关) is turned back as the user turns it.
                                     if (toggle) {
                                         sweep.Settle(Joined(path));
                                         sweep.ChooseQuietly(path);
                                     }
                                     return true;
                                 }});
            for (Command& c : ToolButtonCommands(d, f))
                table.push_back(std::move(c));
            // 期权筛选 and 青禾伴服务 are among the tool buttons tried.
            for (const char* name : {"tool button ToolButton8", "tool button ToolButton18"})
                EXPECT_TRUE(std::any_of(table.begin(), table.end(), [name](const Command& c) { return c.what == name; }))
                    << name;
        } else {
            for (const auto& path : PopupPaths(d, f))
                table.push_back({"pop-up " + Joined(path), [&sweep, path](e2e::Driver& dr, TMFrame* fr) {
                                     if (!OpenPanePopup(dr, fr)) return false;
                                     return sweep.ClickDown(path, 0);
                                 }});
            for (const HotKey& k : HotKeys(d))
                table.push_back({"hot key " + std::to_string(k.command) + " " + k.name, [k](e2e::Driver& dr, TMFrame* fr) {
                                     QWidget* target = dr.Ui([&]() -> QWidget* {
                                         TMultiViewChild* p = Active(fr);
                                         if (!p) return nullptr;
                                         QWidget* focus = QApplication::focusWidget();
                                         return focus && p->isAncestorOf(focus) ? focus : p;
                                     });
                                     if (!target) return false;
                                     dr.KeyLater(target, k.key, k.modifiers);
                                     return true;
                                 }});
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
