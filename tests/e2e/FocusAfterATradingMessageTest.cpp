// The keyboard comes back to the order panel after a message box of the trading lists: on the trading page
// 撤单 with no order chosen says so, and after 确定 the keys go to the keyboard panel's keypad (its 查可开
// key, so that the number keys order at once) or to the normal panel's contract box.
#include "E2eHarness.h"
#include "TradingSteps.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>

#include <string>

namespace {

using namespace e2e::trading;

struct PanelKind {
    const char* simpleUi;
    const char* target; // the control that has the keyboard afterwards
};

void TheKeyboardComesBackAfterTheMessage(const PanelKind& kind) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 150000});
    UseOrderInterface(s, kind.simpleUi);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        auto* cancel = Named<QPushButton>(d, "XPButton1");
        ASSERT_TRUE(cancel);
        ASSERT_TRUE(d.WaitFor("the orders list's 撤单", [&] { return cancel->isVisible(); }));
        d.ClickLater(cancel);
        EXPECT_EQ(AnswerBox(d), "请先选择需要撤单的委托。  ");
        QWidget* target = Named<QWidget>(d, kind.target);
        ASSERT_TRUE(target);
        // In the panel's window the keyboard goes to the order panel's control (the offscreen desktop makes no
        // window active again when the box has gone).
        EXPECT_TRUE(d.WaitFor("the keyboard back in the order panel", [&] {
            QWidget* f = target->window()->focusWidget();
            return f && (f == target || target->isAncestorOf(f));
        })) << d.Ui([&] {
            QWidget* f = target->window()->focusWidget();
            QWidget* a = QApplication::activeWindow();
            return (f ? f->objectName().toStdString() + " / " + f->metaObject()->className() : std::string("none")) +
                   " active " + (a ? a->metaObject()->className() : "none");
        });
    });
}

} // namespace

E2E_TEST(FocusAfterATradingMessage, KeyboardPanel) {
    TheKeyboardComesBackAfterTheMessage({"0", "XPButton39"});
}

E2E_TEST(FocusAfterATradingMessage, NormalPanel) {
    TheKeyboardComesBackAfterTheMessage({"1", "ComboBox1001"});
}
