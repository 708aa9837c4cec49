// A dialog of the program taken away by another client of the window system (xdotool windowclose: an
// XDestroyWindow of the dialog's window) ends as its Cancel would: the modal loop ends, the program goes
// on answering (its menus, its keys), the same dialog opens again and closes with Esc; a question taken
// away is answered as its Cancel (否) would, so the exit question leaves the program running.
#include "E2eHarness.h"
#include "KeySteps.h"

#include "mainframe/Mainform.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <string>
#include <vector>

namespace {

using namespace e2e::keys;

constexpr int kDaySession = 100500;

struct Case {
    const char* what;
    std::vector<std::string> menu; // opens the window, which runs a modal loop
    bool question = false;         // a message box (answered as its Cancel would)
};

QWidget* ModalUp() {
    return QApplication::activeModalWidget();
}

} // namespace

E2E_TEST(WindowTakenAway, AModalWindowDestroyedByAnotherXClientEndsAsItsCancel) {
    e2e::Session s({.chinaTime = kDaySession, .xDisplay = true});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        const std::vector<Case> cases = {
            {"关于", {"帮助", "关于(&A)"}},
            {"板块设置", {"工具", "板块设置(&B)"}},
            {"用户信息", {"帮助", "用户信息(&U)"}},
            {"the exit question", {"系统", "退出系统"}, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(d.ChooseMenuItem(f, c.menu));
            QPointer<QWidget> window;
            ASSERT_TRUE(d.WaitFor("the window up", [&] {
                window = ModalUp();
                return window && window->isVisible() && window->internalWinId() != 0;
            }));
            EXPECT_EQ(d.Ui([&] { return qobject_cast<QMessageBox*>(window.data()) != nullptr; }), c.question);
            const unsigned long long id =
                d.Ui([&] { return static_cast<unsigned long long>(window->winId()); });
            ASSERT_EQ(s.RunOnDisplay({"xdotool", "windowclose", std::to_string(id)}), 0)
                << "xdotool (scripts/setup.sh installs it) did not destroy the window";
            ASSERT_TRUE(d.WaitFor("its modal loop ended", [&] { return ModalUp() == nullptr; }));
            ASSERT_TRUE(e2e::ProgramAlive()) << "the program ended";
            EXPECT_TRUE(d.Ui([&] { return f->isVisible(); }));
            // The program answers: the same window opens again, on a window of its own, and Esc closes it.
            ASSERT_TRUE(d.ChooseMenuItem(f, c.menu));
            ASSERT_TRUE(d.WaitFor("the window up again", [&] {
                QWidget* again = ModalUp();
                return again && again->isVisible() && again->internalWinId() != 0 &&
                       static_cast<unsigned long long>(again->internalWinId()) != id;
            }));
            if (c.question)
                ASSERT_TRUE(AnswerTheBox(d, QMessageBox::NoRole));
            else
                d.KeyLater(KeyTarget(d, f), Qt::Key_Escape);
            ASSERT_TRUE(d.WaitFor("closed again", [&] { return ModalUp() == nullptr; }));
        }
        // The frame's own keys reach it.
        EXPECT_TRUE(TheFrameKeysAct(d, f, "the windows taken away"));
    });
}
