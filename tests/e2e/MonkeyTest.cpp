// A seeded monkey over the whole program: logged in to quotes and to the local trading server (order
// confirmations on), it takes random steps for a while — keys, clicks, right clicks, the wheel, commands of
// the command table (menus, tool buttons, the pane's pop-up, hot keys), the pane turned into another kind,
// the trading panel's controls — and leaves every pop-up menu by one of its items or Esc and every dialog
// and box (the keyboard search too, which holds the input as a modal dialog does) by OK, Cancel, Esc or (on
// an X display) its window taken away by another X client. It never
// answers 是 to a box that asks. After each step the program answers through its event loop within a few
// seconds, is alive, has no modal loop left without its window, its memory stays within a bound, and (now
// and then, and at the end) the trading server holds no order the program sent: an order goes out only
// after the user's 是, which the monkey never gives.
//
// The seed and the length of a run: XEMO_MONKEY_SEED (default kCiSeed) and XEMO_MONKEY_SECONDS (default 60,
// the suite's run); XEMO_MONKEY_X=1 runs the program on an X display of its own so that windows can be taken
// away. scripts/monkey.sh runs it with seeds of its own for longer. A failure names the seed and the last
// steps; each step is printed as it is taken, so a crash's output ends with them too.
#include "CommandTable.h"
#include "E2eHarness.h"
#include "PaneKindSteps.h"
#include "TradeServerProbe.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"
#include "platform/InputHolder.h"
#include "platform/UiThread.h"
#include "trading/connection/TradePanelForm.h"
#include "trading/connection/TradeSettings.h"
#include "views/Mvchild.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace e2e::commands;
using e2e::panes::Kind;

// The seed of the suite's run.
constexpr uint64_t kCiSeed = 20261217;
// How long the program may take to run a task posted to its event loop (a busy machine included).
constexpr int kAnswerBoundMs = 5000;
// How far the program's memory may grow over what it held once logged in.
constexpr long kMemoryGrowthBoundKb = 768 * 1024;

uint64_t EnvNumber(const char* name, uint64_t fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, 10);
    return end && *end == 0 ? n : fallback;
}

// Whether the program's event loop runs a task posted now within timeoutMs (a modal loop runs it too); never
// waits longer. False when it did not in time or the program has ended.
bool Answers(int timeoutMs) {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    if (!e2e::ProgramAlive()) return false;
    plat::PostToUiThread([ran] { *ran = true; });
    for (const int64_t until = SteadyMs() + timeoutMs; !*ran && SteadyMs() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return *ran;
}

// The window that has the user's input to itself: the modal dialog or box, else the window that holds the
// input as a modal one does (the keyboard search); null for none. It is left as a dialog is (UI thread).
QWidget* InputTaker() {
    if (QWidget* m = QApplication::activeModalWidget()) return m;
    QWidget* holder = plat::InputHolder();
    return holder && holder->isVisible() ? holder : nullptr;
}

// The resident memory of the program process (kB).
long ResidentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// A button's caption without its mnemonic and blanks.
std::string Caption(QAbstractButton* b) {
    return b->text().remove('&').trimmed().toStdString();
}

bool IsOk(const std::string& c) {
    static const std::set<std::string> oks = {"确定", "确认", "OK", "Ok", "保存", "应用", "完成"};
    return oks.count(c) > 0;
}
bool IsCancel(const std::string& c) {
    static const std::set<std::string> cancels = {"取消", "关闭", "Cancel", "否", "No", "放弃", "返回"};
    return cancels.count(c) > 0;
}

const Qt::Key kKeys[] = {
    Qt::Key_A,         Qt::Key_B,      Qt::Key_C,        Qt::Key_D,     Qt::Key_E,      Qt::Key_F,
    Qt::Key_G,         Qt::Key_H,      Qt::Key_I,        Qt::Key_J,     Qt::Key_K,      Qt::Key_L,
    Qt::Key_M,         Qt::Key_N,      Qt::Key_O,        Qt::Key_P,     Qt::Key_Q,      Qt::Key_R,
    Qt::Key_S,         Qt::Key_T,      Qt::Key_U,        Qt::Key_V,     Qt::Key_W,      Qt::Key_X,
    Qt::Key_Y,         Qt::Key_Z,      Qt::Key_0,        Qt::Key_1,     Qt::Key_2,      Qt::Key_3,
    Qt::Key_4,         Qt::Key_5,      Qt::Key_6,        Qt::Key_7,     Qt::Key_8,      Qt::Key_9,
    Qt::Key_F1,        Qt::Key_F2,     Qt::Key_F3,       Qt::Key_F4,    Qt::Key_F5,     Qt::Key_F6,
    Qt::Key_F7,        Qt::Key_F8,     Qt::Key_F9,       Qt::Key_F10,   Qt::Key_F11,    Qt::Key_F12,
    Qt::Key_Up,        Qt::Key_Down,   Qt::Key_Left,     Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown,
    Qt::Key_Home,      Qt::Key_End,    Qt::Key_Return,   Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Tab,
    Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Insert,   Qt::Key_Space, Qt::Key_Plus,   Qt::Key_Minus,
    Qt::Key_Period,    Qt::Key_Slash,  Qt::Key_Asterisk,
};

const Kind kKinds[] = {Kind::List, Kind::Trend, Kind::Tick, Kind::KLine, Kind::TQuote, Kind::News};

class Monkey {
public:
    Monkey(e2e::Session& s, e2e::Driver& d, TMFrame* f, uint64_t seed, bool onX)
        : s_(s), d_(d), f_(f), seed_(seed), onX_(onX), rng_(seed) {}

    void Run(int seconds) {
        baselineKb_ = ResidentKb();
        ordersAtStart_ = OrdersAtTheServer();
        ASSERT_GE(ordersAtStart_, 0) << "the trading server's orders";
        fixed_ = MenuCommands(d_, f_, [this](const std::string&) { Settle(); });
        for (Command& c : ToolButtonCommands(d_, f_))
            fixed_.push_back(std::move(c));
        for (Command& c : HotKeyCommands(d_))
            fixed_.push_back(std::move(c));
        std::fprintf(stderr, "monkey: seed %llu, %d s, %zu commands in the table, %ld kB at the start\n",
                     static_cast<unsigned long long>(seed_), seconds, fixed_.size(), baselineKb_);
        const int64_t until = SteadyMs() + seconds * 1000LL;
        int step = 0;
        while (SteadyMs() < until && !failed_) {
            ++step;
            TakeAStep(step);
            if (failed_) break;
            Settle();
            if (failed_) break;
            Check(step, step % 25 == 0);
        }
        if (!failed_) {
            Settle();
            Check(step, true);
        }
        std::fprintf(stderr, "monkey: seed %llu: %d steps, %d 是 given, %s\n",
                     static_cast<unsigned long long>(seed_), step, yesGiven_, failed_ ? "FAILED" : "passed");
    }

private:
    int Pick(int n) { return n <= 0 ? 0 : static_cast<int>(rng_() % static_cast<uint64_t>(n)); }
    bool Chance(int percent) { return Pick(100) < percent; }

    void Note(const std::string& what) {
        last_.push_back(what);
        if (last_.size() > 40) last_.pop_front();
        std::fprintf(stderr, "monkey: %s\n", what.c_str());
    }

    void Fail(const std::string& why) {
        failed_ = true;
        std::string steps;
        for (const std::string& s : last_)
            steps += "\n  " + s;
        ADD_FAILURE() << why << "\nseed " << seed_ << " (run again: XEMO_MONKEY_SEED=" << seed_
                      << " with the same XEMO_MONKEY_SECONDS); the last steps:" << steps;
    }

    // ---- the steps

    void TakeAStep(int step) {
        const int r = Pick(100);
        std::ostringstream what;
        what << "#" << step << " ";
        if (r < 24)
            PressAKey(what);
        else if (r < 42)
            ClickSomewhere(what);
        else if (r < 50)
            TurnTheWheel(what);
        else if (r < 72)
            GiveACommand(what);
        else if (r < 80)
            ChangeThePaneKind(what);
        else if (r < 92)
            WorkTheTradingPanel(what);
        else
            CloseAToolWindow(what);
    }

    // The widget that keys go to: the focused one, else the active window, else the frame.
    QWidget* KeyTarget() {
        return d_.Ui([&]() -> QWidget* {
            if (QWidget* w = QApplication::focusWidget()) return w;
            if (QWidget* w = QApplication::activeWindow()) return w;
            return f_;
        });
    }

    void PressAKey(std::ostringstream& what) {
        const Qt::Key key = kKeys[Pick(std::size(kKeys))];
        Qt::KeyboardModifiers mods;
        const int m = Pick(100);
        if (m >= 70 && m < 80)
            mods = Qt::ShiftModifier;
        else if (m >= 80 && m < 90)
            mods = Qt::ControlModifier;
        else if (m >= 90 && m < 95)
            mods = Qt::AltModifier;
        else if (m >= 95)
            mods = Qt::ShiftModifier | Qt::AltModifier;
        QWidget* target = KeyTarget();
        const std::string name = d_.Ui([&] {
            return QKeySequence(static_cast<int>(mods) | key).toString().toStdString() + " to " +
                   typeid(*target).name();
        });
        what << "key " << name;
        Note(what.str());
        d_.KeyLater(target, key, mods);
    }

    // A visible top-level window other than a pop-up menu, picked at random (the frame most of the time).
    QWidget* SomeWindow() {
        return d_.Ui([&]() -> QWidget* {
            std::vector<QWidget*> windows;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && !qobject_cast<QMenu*>(w) && w->width() > 4 && w->height() > 4)
                    windows.push_back(w);
            if (windows.empty()) return nullptr;
            if (Chance(60)) return f_;
            return windows[Pick(static_cast<int>(windows.size()))];
        });
    }

    // Where a click at a point of a window lands: the deepest child there and the point in it; null where
    // the click would end the program or break the run (the title strip's buttons and what is not a menu
    // on it, a tool button left out of the table).
    QWidget* LandingOf(QWidget* window, QPoint at, QPoint* inChild) {
        return d_.Ui([&]() -> QWidget* {
            QWidget* child = window->childAt(at);
            QWidget* target = child ? child : window;
            *inChild = target->mapFrom(window, at);
            if (f_->MenuBar && target == plat::GetWidget(f_->MenuBar->GetHandle()) &&
                f_->MenuBar->HitTest(inChild->x(), inChild->y()) < 0)
                return nullptr;
            if (target == f_->ToolBar1)
                for (const FrameToolButton& b : f_->ToolBar1->Buttons())
                    if (LeftOut().count(b.name) && b.rect.contains(*inChild)) return nullptr;
            return target;
        });
    }

    void ClickSomewhere(std::ostringstream& what) {
        QWidget* window = SomeWindow();
        if (!window) {
            Note(what.str() + "click: no window");
            return;
        }
        const QSize size = d_.Ui([&] { return window->size(); });
        const QPoint at(Pick(size.width()), Pick(size.height()));
        QPoint local;
        QWidget* target = LandingOf(window, at, &local);
        if (!target) {
            Note(what.str() + "click left out (a button that ends the run)");
            return;
        }
        const int how = Pick(100);
        const char* kind = how < 60 ? "click" : how < 80 ? "right click" : "double click";
        what << kind << " at " << local.x() << "," << local.y() << " on " << d_.Ui([&] {
            return std::string(typeid(*target).name()) + " " + target->objectName().toStdString();
        });
        Note(what.str());
        QPointer<QWidget> t(target);
        d_.Ui([&] {
            QMetaObject::invokeMethod(
                qApp,
                [t, local, how] {
                    if (!t) return;
                    if (how < 60) {
                        QTest::mouseClick(t, Qt::LeftButton, Qt::NoModifier, local);
                    } else if (how < 80) {
                        QTest::mousePress(t, Qt::RightButton, Qt::NoModifier, local);
                        if (!t) return;
                        QTest::mouseRelease(t, Qt::RightButton, Qt::NoModifier, local);
                        if (!t || QApplication::activePopupWidget()) return;
                        QContextMenuEvent e(QContextMenuEvent::Mouse, local, t->mapToGlobal(local));
                        QApplication::sendEvent(t, &e);
                    } else {
                        QTest::mouseDClick(t, Qt::LeftButton, Qt::NoModifier, local);
                    }
                },
                Qt::QueuedConnection);
            return 0;
        });
    }

    void TurnTheWheel(std::ostringstream& what) {
        QWidget* window = SomeWindow();
        if (!window) return;
        const QSize size = d_.Ui([&] { return window->size(); });
        const QPoint at(Pick(size.width()), Pick(size.height()));
        QPoint local;
        QWidget* target = LandingOf(window, at, &local);
        if (!target) return;
        const int notches = (Pick(2) ? 1 : -1) * (1 + Pick(3));
        const Qt::KeyboardModifiers mods = Chance(20) ? Qt::ControlModifier : Qt::NoModifier;
        what << "wheel " << notches << " at " << local.x() << "," << local.y() << " on "
             << d_.Ui([&] { return std::string(typeid(*target).name()); });
        Note(what.str());
        QPointer<QWidget> t(target);
        d_.Ui([&] {
            QMetaObject::invokeMethod(
                qApp,
                [t, local, notches, mods] {
                    if (!t) return;
                    QWheelEvent e(QPointF(local), QPointF(t->mapToGlobal(local)), QPoint(),
                                  QPoint(0, notches * 120), Qt::NoButton, mods, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(t, &e);
                },
                Qt::QueuedConnection);
            return 0;
        });
    }

    Kind ActiveKind(bool* known) {
        return d_.Ui([&] {
            TMultiViewChild* p = Active(f_);
            for (Kind k : kKinds)
                if (e2e::panes::IsKind(p, k)) {
                    *known = true;
                    return k;
                }
            *known = false;
            return Kind::List;
        });
    }

    void GiveACommand(std::ostringstream& what) {
        // A third of the time the active pane's own pop-up, the table of its kind read once.
        bool known = false;
        const Kind kind = ActiveKind(&known);
        if (known && Chance(33)) {
            auto it = popups_.find(kind);
            if (it == popups_.end()) it = popups_.emplace(kind, PopupCommands(d_, f_)).first;
            if (!it->second.empty()) {
                const Command& c = it->second[Pick(static_cast<int>(it->second.size()))];
                what << c.what << " on the " << e2e::panes::KindName(kind);
                Note(what.str());
                if (!c.give(d_, f_)) Note("  not there");
                return;
            }
        }
        if (fixed_.empty()) return;
        const Command& c = fixed_[Pick(static_cast<int>(fixed_.size()))];
        what << c.what;
        Note(what.str());
        if (!c.give(d_, f_)) Note("  not there");
    }

    void ChangeThePaneKind(std::ostringstream& what) {
        const Kind k = kKinds[Pick(std::size(kKinds))];
        what << "the active pane to a " << e2e::panes::KindName(k);
        Note(what.str());
        const bool modal = d_.Ui([] { return InputTaker() != nullptr; });
        if (ChooseQuietly(d_, f_, e2e::panes::RecipeOf(k))) {
            menuFailures_ = 0;
            return;
        }
        Note("  the menu did not open");
        // The frame's menus open whenever no dialog is up.
        if (!modal && ++menuFailures_ >= 3) Fail("the frame's menus no longer open");
    }

    // A click on a visible control of the trading panel (its buttons, lists, boxes, the navigation tree).
    void WorkTheTradingPanel(std::ostringstream& what) {
        QWidget* target = nullptr;
        QPoint at;
        std::string name;
        d_.Ui([&] {
            TradePanelForm* panel = GetTradePanelForm();
            if (!panel || !panel->isVisible()) return 0;
            std::vector<QWidget*> controls;
            for (QWidget* w : panel->findChildren<QWidget*>())
                if (w->isVisible() && w->isEnabled() && w->width() > 2 && w->height() > 2 &&
                    (w->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton*>(w)))
                    controls.push_back(w);
            if (controls.empty()) return 0;
            target = controls[Pick(static_cast<int>(controls.size()))];
            at = QPoint(Pick(target->width()), Pick(target->height()));
            name = std::string(typeid(*target).name()) + " " + target->objectName().toStdString();
            if (auto* b = qobject_cast<QAbstractButton*>(target)) name += " \"" + Caption(b) + "\"";
            return 0;
        });
        if (!target) {
            // The panel put away: F12 brings it.
            what << "F12 for the trading panel";
            Note(what.str());
            d_.KeyLater(f_, Qt::Key_F12);
            return;
        }
        const bool twice = Chance(20);
        what << (twice ? "double click" : "click") << " on the trading panel's " << name;
        Note(what.str());
        if (twice)
            d_.DoubleClickLater(target, at);
        else
            d_.ClickLater(target, at);
    }

    void CloseAToolWindow(std::ostringstream& what) {
        QPointer<QWidget> w = d_.Ui([&]() -> QWidget* {
            std::vector<QWidget*> tools;
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->isVisible() && t != f_ && !qobject_cast<QMenu*>(t) && !t->isModal() &&
                    t != GetTradePanelForm() && !(t->windowFlags() & Qt::ToolTip))
                    tools.push_back(t);
            return tools.empty() ? nullptr : tools[Pick(static_cast<int>(tools.size()))];
        });
        if (!w) {
            what << "Esc to the frame";
            Note(what.str());
            d_.KeyLater(f_, Qt::Key_Escape);
            return;
        }
        const bool byEsc = Chance(50);
        what << (byEsc ? "Esc to" : "close") << " the window " << d_.Ui([&] {
            return std::string(typeid(*w.data()).name()) + " \"" + w->windowTitle().toStdString() + "\"";
        });
        Note(what.str());
        if (byEsc)
            d_.KeyLater(w, Qt::Key_Escape);
        else
            d_.Ui([&] {
                QMetaObject::invokeMethod(
                    qApp,
                    [w] {
                        if (w) w->close();
                    },
                    Qt::QueuedConnection);
                return 0;
            });
    }

    // ---- leaving what a step opened

    // A pop-up menu is left by one of its items (a sub-menu opened on the way) or Esc; a box by a button
    // that does not say yes, Esc or its window closed; a dialog by OK, Cancel, Esc or its window closed
    // (taken away by another X client on a display). Never 是.
    void Settle() {
        int quiet = 0;
        std::map<QWidget*, int> rounds;
        bool settled = false;
        for (const int64_t until = SteadyMs() + 20000; SteadyMs() < until && !failed_;) {
            if (!e2e::ProgramAlive()) return;
            if (!Answers(kAnswerBoundMs)) {
                Fail("the program did not answer within " + std::to_string(kAnswerBoundMs) + " ms");
                return;
            }
            std::string note;
            std::string takeAway;
            const bool acted = d_.Ui([&] { return LeaveOne(&note, &takeAway, &rounds); });
            if (!note.empty()) Note("  " + note);
            if (!takeAway.empty()) {
                const QPointer<QWidget> gone = d_.Ui([] { return QPointer<QWidget>(InputTaker()); });
                const int status = s_.RunOnDisplay({"xdotool", "windowclose", takeAway}, 10000);
                if (status != 0) Note("  xdotool windowclose: " + std::to_string(status));
                // A modal window taken away ends its modal loop as its Cancel would.
                const auto over = [&] {
                    return d_.Ui([&] { return gone.isNull() || InputTaker() != gone.data(); });
                };
                for (const int64_t by = SteadyMs() + kAnswerBoundMs; !over() && SteadyMs() < by;)
                    d_.Sleep(50);
                if (status == 0 && !over()) {
                    Fail("a modal window taken away by another X client left its modal loop running");
                    return;
                }
            }
            quiet = acted ? 0 : quiet + 1;
            // Quiet for a while: done, unless a window came up meanwhile (a command may open its dialog a
            // moment later, from a timer: 屏幕截图); that is left too.
            if (quiet >= 3 && !d_.Ui([] { return InputTaker() || QApplication::activePopupWidget(); })) {
                settled = true;
                break;
            }
            d_.Sleep(acted ? 80 : 40);
        }
        if (failed_ || settled) return;
        // What is still up after all that would not go.
        const std::string stuck = d_.Ui([&] {
            if (QWidget* m = InputTaker())
                return std::string(typeid(*m).name()) + " \"" + m->windowTitle().toStdString() + "\"";
            return std::string();
        });
        if (!stuck.empty()) Fail("a dialog that would not close: " + stuck);
    }

    // One round of Settle on the UI thread; whether there was something to leave.
    bool LeaveOne(std::string* note, std::string* takeAway, std::map<QWidget*, int>* rounds) {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            std::vector<QAction*> items;
            for (QAction* a : menu->actions())
                if (a->isVisible() && a->isEnabled() && !a->isSeparator() &&
                    !LeftOut().count(a->objectName().toStdString()))
                    items.push_back(a);
            QPointer<QMenu> m(menu);
            if (items.empty() || Chance(25) || ++(*rounds)[menu] > 4) {
                *note = "Esc to the menu";
                QMetaObject::invokeMethod(
                    qApp,
                    [m] {
                        if (m) QTest::keyClick(m, Qt::Key_Escape);
                        if (m && m->isVisible()) m->hide();
                    },
                    Qt::QueuedConnection);
            } else {
                QAction* a = items[Pick(static_cast<int>(items.size()))];
                *note = "menu item \"" + a->text().toStdString() + "\"";
                const QPoint at = menu->actionGeometry(a).center();
                QMetaObject::invokeMethod(
                    qApp,
                    [m, at] {
                        if (m) QTest::mouseClick(m, Qt::LeftButton, Qt::NoModifier, at);
                    },
                    Qt::QueuedConnection);
            }
            return true;
        }
        if (QWidget* popup = QApplication::activePopupWidget()) {
            *note = std::string("closed the pop-up ") + typeid(*popup).name();
            popup->close();
            return true;
        }
        QWidget* modal = InputTaker();
        if (!modal) return false;
        if (!modal->isVisible()) {
            Fail(std::string("a modal loop without its window: ") + typeid(*modal).name() + " \"" +
                 modal->windowTitle().toStdString() + "\"");
            return false;
        }
        const int round = ++(*rounds)[modal];
        QPointer<QWidget> target(modal);
        const std::string name =
            std::string(typeid(*modal).name()) + " \"" + modal->windowTitle().toStdString() + "\"";
        if (round > 8) {
            Fail("a dialog that would not close: " + name);
            return false;
        }
        QPointer<QAbstractButton> press;
        std::string how;
        const int choice = round > 3 ? 99 : Pick(100);
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // A box that asks is answered with its other button; one with a single button by it.
            std::vector<QAbstractButton*> others;
            for (QAbstractButton* b : box->buttons()) {
                const auto role = box->buttonRole(b);
                if (box->buttons().size() == 1 ||
                    (role != QMessageBox::YesRole && role != QMessageBox::AcceptRole &&
                     role != QMessageBox::ApplyRole && Caption(b) != "是"))
                    others.push_back(b);
            }
            *note = "box \"" + box->text().left(60).replace('\n', ' ').toStdString() + "\": ";
            if (choice < 60 && !others.empty()) {
                press = others[Pick(static_cast<int>(others.size()))];
                how = "pressed " + Caption(press);
            }
        } else {
            std::vector<QAbstractButton*> oks, cancels;
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>()) {
                if (!b->isVisible() || !b->isEnabled()) continue;
                const std::string c = Caption(b);
                if (c == "是") continue;
                if (IsOk(c)) oks.push_back(b);
                if (IsCancel(c)) cancels.push_back(b);
            }
            *note = "dialog " + name + ": ";
            if (choice < 35 && !oks.empty()) {
                press = oks[Pick(static_cast<int>(oks.size()))];
                how = "OK (" + Caption(press) + ")";
            } else if (choice < 65 && !cancels.empty()) {
                press = cancels[Pick(static_cast<int>(cancels.size()))];
                how = "Cancel (" + Caption(press) + ")";
            }
        }
        if (press) {
            QMetaObject::invokeMethod(
                qApp,
                [press] {
                    if (press) QTest::mouseClick(press, Qt::LeftButton);
                },
                Qt::QueuedConnection);
        } else if (onX_ && choice >= 85 && choice < 99) {
            how = "its window taken away";
            *takeAway = std::to_string(modal->winId());
        } else if (round <= 4 && choice < 99) {
            how = "Esc";
            QMetaObject::invokeMethod(
                qApp,
                [target] {
                    if (!target) return;
                    QWidget* focus = target->focusWidget() ? target->focusWidget() : target.data();
                    QTest::keyClick(focus, Qt::Key_Escape);
                },
                Qt::QueuedConnection);
        } else {
            how = "its window closed";
            QMetaObject::invokeMethod(
                qApp,
                [target] {
                    if (!target) return;
                    if (auto* dialog = qobject_cast<QDialog*>(target.data()))
                        dialog->reject();
                    else
                        target->close();
                },
                Qt::QueuedConnection);
        }
        *note += how;
        return true;
    }

    // ---- after each step

    void Check(int step, bool orders) {
        if (!e2e::ProgramAlive()) {
            Fail("the program ended after step " + std::to_string(step));
            return;
        }
        if (!Answers(kAnswerBoundMs)) {
            Fail("the program did not answer within " + std::to_string(kAnswerBoundMs) + " ms after step " +
                 std::to_string(step));
            return;
        }
        const long kb = ResidentKb();
        if (kb > baselineKb_ + kMemoryGrowthBoundKb) {
            Fail("the program's memory grew from " + std::to_string(baselineKb_) + " kB to " +
                 std::to_string(kb) + " kB");
            return;
        }
        if (!orders) return;
        const int n = OrdersAtTheServer();
        if (n < 0) {
            Note("  the trading server did not answer the count of orders");
            return;
        }
        if (n - ordersAtStart_ > yesGiven_)
            Fail("the trading server holds " + std::to_string(n - ordersAtStart_) +
                 " orders the program sent, " + "with " + std::to_string(yesGiven_) + " 是 given");
    }

    // The orders of the account at the trading server; -1 when it did not answer.
    int OrdersAtTheServer() {
        e2e::TradeServerProbe probe;
        if (!probe.Login(s_.Trade().Port(), "demo", "demo123")) return -1;
        return static_cast<int>(probe.Orders().size());
    }

    e2e::Session& s_;
    e2e::Driver& d_;
    TMFrame* f_;
    const uint64_t seed_;
    const bool onX_;
    std::mt19937_64 rng_;
    std::vector<Command> fixed_;
    std::map<Kind, std::vector<Command>> popups_;
    std::deque<std::string> last_;
    long baselineKb_ = 0;
    int ordersAtStart_ = 0;
    int yesGiven_ = 0;
    int menuFailures_ = 0;
    bool failed_ = false;
};

} // namespace

E2E_TEST(Monkey, RandomStepsOverTheWholeProgram) {
    const uint64_t seed = EnvNumber("XEMO_MONKEY_SEED", kCiSeed);
    const int seconds = static_cast<int>(EnvNumber("XEMO_MONKEY_SECONDS", 60));
    const bool onX = EnvNumber("XEMO_MONKEY_X", 0) != 0;
    e2e::Session s({.chinaTime = e2e::trading::kDaySession,
                    .scriptTimeoutMs = seconds * 1000 + 150000,
                    .xDisplay = onX});
    s.WriteFile("user/HotKey.ini", AllCommandsHotKeyFile());
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(e2e::trading::LogInToTrading(d)) << "seed " << seed;
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(e2e::panes::WaitForAQuoteList(d));
        ASSERT_FALSE(d.Ui([] { return TradeSettings.ExpressOrder; })) << "order confirmations on";
        Monkey(s, d, f, seed, onX).Run(seconds);
    });
}
