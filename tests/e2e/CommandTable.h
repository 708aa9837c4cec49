// The table of every command as a user reaches it on the active pane: each item of every top menu (a long
// list of like items by its first two and its last), each tool button, each item of the active pane's own
// pop-up menu and each hot-key command, with the steps that give them (the frame's menu opened through its
// title strip and clicked down, the pop-up opened as the right mouse button does, the key sent to the
// pane). The command sweep tries each in turn; the monkey picks from it at random.
#pragma once

#include "ChartMenuSteps.h"
#include "E2eHarness.h"

#include "foundation/FoundationRecords.h"
#include "foundation/HotKey.h"
#include "foundation/UtilData.h"
#include "mainframe/FrameCommands.h"
#include "mainframe/Mainform.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "views/Mvchild.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace e2e::commands {

// Commands left out, by the menu item's or tool button's name: each ends or breaks the run itself, and
// has a test of its own.
inline const std::set<std::string>& LeftOut() {
    static const std::set<std::string> names = {
        "MenuItem109", // 退出系统: ends the program
        "E1",          // 产生致命错误: the crash report's own test
        "C1",          // 连接主站: takes the program off the servers for the rest of the run
        "N24",         // 自动升级: hands the program folder to the updater and ends the program
    };
    return names;
}

inline int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The pane that commands go to.
inline TMultiViewChild* Active(TMFrame* f) {
    return framecmd::ActivePane(*f);
}

// One entry of the table: what it is, and how the user gives it.
struct Command {
    std::string what;
    std::function<bool(e2e::Driver&, TMFrame*)> give; // false when it is not there on this pane
};

// Hides every open pop-up menu.
inline void CloseMenus(e2e::Driver& d) {
    d.Ui([] {
        for (QWidget* w : e2e::Driver::AllWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) m->hide();
        return 0;
    });
}

// Clicks down the items of the open pop-up menus from path[from] on; false (the menus closed) when a step
// is not there.
inline bool ClickDown(e2e::Driver& d, const std::vector<std::string>& path, size_t from) {
    for (size_t step = from; step < path.size(); ++step) {
        const QString caption = QString::fromStdString(path[step]);
        bool clicked = false;
        for (const int64_t until = SteadyMs() + 2000; !clicked && SteadyMs() < until;) {
            clicked = d.Ui([&] { return e2e::ClickOpenMenuItem(caption, true); });
            if (!clicked) d.Sleep(30);
        }
        if (!clicked) {
            CloseMenus(d);
            return false;
        }
    }
    return true;
}

// Opens the frame's menu through the title strip and clicks down the path; false when a step is not
// there (nothing left open).
inline bool ChooseQuietly(e2e::Driver& d, TMFrame* f, const std::vector<std::string>& path) {
    QWidget* bar = nullptr;
    const QPoint at = d.MenuTitlePoint(f, path[0], &bar);
    if (!bar || at.x() < 0) return false;
    d.ClickLater(bar, at);
    return ClickDown(d, path, 1);
}

// The paths of the leaf items of a menu (captions from the top), a long list of like items (blocks,
// indicators, pages, links) by its first two and its last.
inline void CollectMenu(QMenu* m, std::vector<std::string> prefix,
                        std::vector<std::vector<std::string>>* out) {
    std::vector<QAction*> leaves;
    for (QAction* a : m->actions()) {
        if (!a->isVisible() || a->isSeparator() || a->text().isEmpty()) continue;
        if (LeftOut().count(a->objectName().toStdString())) continue;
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
inline bool IsToggle(QMenu* m, const std::vector<std::string>& path, size_t at) {
    for (QAction* a : m->actions()) {
        if (!a->isVisible() || a->text().toStdString() != path[at]) continue;
        if (at + 1 < path.size()) return a->menu() && IsToggle(a->menu(), path, at + 1);
        return a->isCheckable() && !a->actionGroup();
    }
    return false;
}

inline std::string Joined(const std::vector<std::string>& path) {
    std::string out;
    for (const std::string& s : path)
        out += (out.empty() ? "" : " > ") + s;
    return out;
}

// The items of the frame's top menus. A switch (工具栏, 全屏显示, 预警开关) is turned back as the user turns
// it: settle closes what the first turn left open before the second.
inline std::vector<Command> MenuCommands(e2e::Driver& d, TMFrame* f,
                                         std::function<void(const std::string&)> settle) {
    std::vector<std::vector<std::string>> paths;
    d.Ui([&] {
        for (QAction* top : f->MainMenu()->actions())
            if (top->isVisible() && top->menu() && top->text() != QStringLiteral("-"))
                CollectMenu(top->menu(), {top->text().toStdString()}, &paths);
        return 0;
    });
    std::vector<Command> out;
    for (const auto& path : paths)
        out.push_back({"menu " + Joined(path), [settle, path](e2e::Driver& dr, TMFrame* fr) {
                           const bool toggle = dr.Ui([&] { return IsToggle(fr->MainMenu(), path, 0); });
                           if (!ChooseQuietly(dr, fr, path)) return false;
                           if (toggle) {
                               settle(Joined(path));
                               ChooseQuietly(dr, fr, path);
                           }
                           return true;
                       }});
    return out;
}

inline std::vector<Command> ToolButtonCommands(e2e::Driver& d, TMFrame* f) {
    const std::vector<std::string> names = d.Ui([&] {
        std::vector<std::string> out;
        for (const FrameToolButton& b : f->ToolBar1->Buttons())
            if (b.visible && !b.separator && !LeftOut().count(b.name)) out.push_back(b.name);
        return out;
    });
    std::vector<Command> out;
    for (const std::string& name : names)
        out.push_back({"tool button " + name, [name](e2e::Driver& dr, TMFrame* fr) {
                           const QRect r = dr.Ui([&] {
                               const FrameToolButton* b = fr->ToolBar1->Find(name.c_str());
                               return b && b->visible && fr->ToolBar1->isVisible() ? b->rect : QRect();
                           });
                           if (r.isEmpty()) return false;
                           dr.ClickLater(fr->ToolBar1, r.center());
                           return true;
                       }});
    return out;
}

// Opens the active pane's own pop-up menu as the right mouse button does, at the pane's middle (on the
// child there); the menu, or null.
inline QMenu* OpenPanePopup(e2e::Driver& d, TMFrame* f) {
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

// The items of the active pane's own pop-up menu.
inline std::vector<Command> PopupCommands(e2e::Driver& d, TMFrame* f) {
    std::vector<std::vector<std::string>> paths;
    if (QMenu* menu = OpenPanePopup(d, f))
        d.Ui([&] {
            CollectMenu(menu, {}, &paths);
            menu->hide();
            return 0;
        });
    std::vector<Command> out;
    for (const auto& path : paths)
        out.push_back({"pop-up " + Joined(path), [path](e2e::Driver& dr, TMFrame* fr) {
                           if (!OpenPanePopup(dr, fr)) return false;
                           return ClickDown(dr, path, 0);
                       }});
    return out;
}

// The keys of the hot-key commands (the frame's hot keys of the command's entry); the end of the
// program is left out.
struct HotKey {
    int command;
    std::string name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

inline Qt::Key KeyOf(const HotkeyEntry& e) {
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

inline std::vector<HotKey> HotKeys(e2e::Driver& d) {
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

// The hot-key commands, each key sent to the focused widget of the active pane (or the pane).
inline std::vector<Command> HotKeyCommands(e2e::Driver& d) {
    std::vector<Command> out;
    for (const HotKey& k : HotKeys(d))
        out.push_back(
            {"hot key " + std::to_string(k.command) + " " + k.name, [k](e2e::Driver& dr, TMFrame* fr) {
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
    return out;
}

// Every command a typed text gives (a text followed by Enter) or that has no key in the shipped settings
// gets one of its own, as the user sets keys in 热键定义: SHIFT+ALT, then CTRL+ALT, with a letter or digit
// (no shipped key uses either pair). Written to user/HotKey.ini before the program starts.
inline std::string AllCommandsHotKeyFile() {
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

} // namespace e2e::commands
