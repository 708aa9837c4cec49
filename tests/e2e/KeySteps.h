// Steps of the end-to-end tests of the keys: the frame's keys pressed where the user's keys go now (the
// focused control of the active window, a dialog or a menu that is up), what the frame shows before and
// after them, and the frame's keys tried as a user tries them (a typed letter opens the keyboard search,
// F12 shows and hides the trading panel, Alt+F4 asks whether to leave).
#pragma once

#include "E2eHarness.h"

#include "mainframe/Mainform.h"
#include "quotelist/Smtkb.h"
#include "views/Mvchild.h"
#include "views/Mvmain.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <string>

namespace e2e::keys {

// Where a key the user presses now goes: the focused control when it is in the window that has the keys
// (the dialog or menu that is up, else the active window), else that window itself.
inline QWidget* KeyTarget(e2e::Driver& d, TMFrame* f) {
    return d.Ui([&]() -> QWidget* {
        QWidget* window = QApplication::activePopupWidget();
        if (!window) window = QApplication::activeModalWidget();
        if (!window) window = QApplication::activeWindow();
        if (!window) window = f;
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window() == window) return focus;
        return window;
    });
}

// Lets what the keys queued run: a few turns of the program's loop (messages a key posted go in a later
// turn than the key).
inline void Settle(e2e::Driver& d) {
    for (int i = 0; i < 4; ++i) {
        d.Ui([] { return 0; });
        d.Sleep(30);
    }
}

// What the frame shows that a key reaching it would change.
struct FrameLook {
    const void* activePane = nullptr;
    int activeType = 0;
    int panes = 0;
    bool tradePanel = false;
    bool search = false;
    const void* modal = nullptr;
    const void* popup = nullptr;

    bool operator==(const FrameLook&) const = default;
    std::string Text() const {
        return "pane " + std::to_string(reinterpret_cast<uintptr_t>(activePane)) + " of type " +
               std::to_string(activeType) + ", " + std::to_string(panes) + " panes, trading panel " +
               (tradePanel ? "shown" : "hidden") + (search ? ", the keyboard search up" : "") + ", modal " +
               std::to_string(reinterpret_cast<uintptr_t>(modal)) + ", pop-up " +
               std::to_string(reinterpret_cast<uintptr_t>(popup));
    }
};

inline FrameLook LookAt(e2e::Driver& d, TMFrame* f) {
    return d.Ui([&] {
        FrameLook l;
        if (f->PageContainer) {
            l.activePane = f->PageContainer->activePane;
            l.activeType = f->PageContainer->activePane ? f->PageContainer->activePane->attr.viewType : 0;
            l.panes = f->PageContainer->panes.GetCount();
        }
        l.tradePanel = f->TradePanelShown();
        l.search = KeyboardSearchPopup() && KeyboardSearchPopup()->isVisible();
        l.modal = QApplication::activeModalWidget();
        l.popup = QApplication::activePopupWidget();
        return l;
    });
}

// A character typed that opens nothing in a menu: a digit no item of the menu has for its key.
inline QChar TypedCode(e2e::Driver& d) {
    return d.Ui([] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        for (char c = '9'; c >= '0'; --c) {
            bool taken = false;
            if (menu)
                for (QAction* a : menu->actions())
                    taken |= a->text().contains(QString("&") + QChar(c));
            if (!taken) return QChar(c);
        }
        return QChar('9');
    });
}

// F5, F12, Ctrl+F4 and a typed code, pressed where the keys go now; each is queued, since a key that reached
// the frame could open a loop of its own (a question), and what they queued has run on return.
inline void PressTheFrameKeys(e2e::Driver& d, TMFrame* f) {
    const QChar code = TypedCode(d);
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_F5, Qt::NoModifier}, {Qt::Key_F12, Qt::NoModifier}, {Qt::Key_F4, Qt::ControlModifier}};
    for (auto [key, modifiers] : keys) {
        d.KeyLater(KeyTarget(d, f), key, modifiers);
        Settle(d);
    }
    d.TypeLater(KeyTarget(d, f), QString(code) + code);
    Settle(d);
}

// Alt+F4 pressed where the keys go now (queued, as above). Alt alone closes a menu that is up, as on every
// desktop.
inline void PressAltF4(e2e::Driver& d, TMFrame* f) {
    d.KeyLater(KeyTarget(d, f), Qt::Key_F4, Qt::AltModifier);
    Settle(d);
}

// Clicks the button of the role in the message box that is up; false when none is.
inline bool AnswerTheBox(e2e::Driver& d, QMessageBox::ButtonRole role) {
    QMessageBox* box = nullptr;
    if (!d.WaitFor("a question",
                   [&] { return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())); }))
        return false;
    QWidget* button = d.Ui([&]() -> QWidget* {
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == role) return b;
        return nullptr;
    });
    if (!button) return false;
    d.ClickLater(button);
    return d.WaitFor("the question answered", [&] { return QApplication::activeModalWidget() != box; });
}

// The frame's keys act: a typed letter opens the keyboard search (Esc closes it), F12 shows and hides the
// trading panel and Alt+F4 asks whether to leave (否 stays). Each is pressed where the user's keys go, as
// the user presses it. False (with failures naming the key) when one does not act.
inline bool TheFrameKeysAct(e2e::Driver& d, TMFrame* f, const std::string& after, bool askToLeave = true) {
    bool ok = true;
    d.TypeLater(KeyTarget(d, f), QStringLiteral("c"));
    TSmartKB* kb = nullptr;
    if (d.WaitFor("the keyboard search after " + after,
                  [&] { return (kb = KeyboardSearchPopup()) && kb->isVisible(); })) {
        d.KeyLater(kb->Edit1, Qt::Key_Escape);
        ok &= d.WaitFor("the search closed", [&] { return !kb->isVisible(); });
    } else {
        ok = false;
    }
    for (int turn = 0; turn < 2; ++turn) {
        const bool shown = d.Ui([&] { return f->TradePanelShown(); });
        d.KeyLater(KeyTarget(d, f), Qt::Key_F12);
        ok &= d.WaitFor("F12 after " + after, [&] { return f->TradePanelShown() != shown; });
    }
    if (askToLeave) {
        d.KeyLater(KeyTarget(d, f), Qt::Key_F4, Qt::AltModifier);
        QMessageBox* box = nullptr;
        if (d.WaitFor("Alt+F4's question after " + after, [&] {
                return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
            })) {
            const bool threeWay = d.Ui([&] { return box->buttons().size() == 3; });
            ok &= AnswerTheBox(d, threeWay ? QMessageBox::RejectRole : QMessageBox::NoRole);
        } else {
            ok = false;
        }
    }
    return ok;
}

} // namespace e2e::keys
